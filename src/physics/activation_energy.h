// The five energies of a metastable transition (transition energy and four activation
// energies) are tied in pairs by the band gap; any one can be recomputed from the others.
#pragma once

#include "model/records.h"

// selector 0 Eact_TR (from the electron pair when pair is 1, else the hole pair), 1 Eact_EC,
// 2 Eact_EE, 3 Eact_HC, 4 Eact_HE; other selectors change nothing. process 0: the route moves
// two carriers of one kind; any other value: one electron and one hole. Eg in eV.
void RecalculateActivationEnergy(MetaStableDefectParameters& transition, int process, int selector, int pair,
                                 double Eg);
