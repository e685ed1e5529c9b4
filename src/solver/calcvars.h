// VORNA - one-dimensional thin-film device simulator
#pragma once

// Life cycle of a CalculationVariables record (one solved state of the device): reset at
// start-up, set-up for a calculation (mesh, recombination structures, recdata.h), and deep copy
// between the stored stages.

#include "model/calcrecords.h"
#include "solver/recdata.h"

void InitialiseCalculationVariables(CalculationVariables& cv);
void CreateCalculationVariables(CalculationVariables& cv, GenerationParameters* gp, CalculationParameters* cp,
                                int make_mesh, int keep_fractions);
// The state of src into dst, its arrays sized to src's mesh; dst keeps its own initial mesh and
// the tunnelling terms of its interface and contact rows with their sparse lists, and its
// recombination records are formed again with src's occupations. A plain assignment of the
// record copies every value as it is, without forming anything again.
void CopyCalculationVariables(CalculationVariables& dst, const CalculationVariables& src);

// Clears the tunnelling results of carrier -1 (electrons), +1 (holes) or 0 (both), the
// band-to-band arrays, and the sparse lists of the carriers cleared.
void InitialiseTunnelCurrent(CalculationVariables& cv, int carrier);
// True when a tunnelling mechanism is switched on for cv (or cv has no parameters to tell).
bool TunnellingSwitchedOn(const CalculationVariables& cv);
void ClearSparseList(SparseList& list);
