// Bulk recombination of a solved state: Shockley-Read-Hall through multi-level defects (each
// defect a chain of charge states, optionally spread over an energy distribution), radiative
// and Auger recombination, into the term records of the calculation variables.
#pragma once

#include "model/recombination_terms.h"
#include "model/calcrecords.h"

// Radiative and Auger recombination at every point of every layer. Each overwrites the layer
// points of `terms` and touches nothing else; both return the number of layers.
int rdcbijdrage_radiative(const CalculationVariables& cv, RecDCTerms& terms);
int rdcbijdrage_auger(const CalculationVariables& cv, RecDCTerms& terms);

// All levels of one defect at one energy point, over the points of its layer: stores the
// occupations of every level (f_t, een_min_f_t) and overwrites the terms at the layer's points.
// Returns 1.
int rdcbijdrage_een_niveau_multilevel(CalculationVariables& cv, int layer, int defect,
                                      int energyIndex, RecDCTerms& terms);

// One defect: its single energy point straight into `terms` (cleared by the caller), or, when
// distributed, the trapezoidal integral over its energy grid added to `terms`. Returns 1, or
// -(m+1) when energy point m failed.
int rdcbijdrage_distributie_multilevel(CalculationVariables& cv, int layer, int defect,
                                       const EnergyGrid& grid, int distributed, RecDCTerms& terms);

// Rebuilds rec_total (SRH of every defect plus radiative plus Auger) and its three copies
// rec_srh, rec_rad and rec_auger. Returns 1, or the negative result of a failed defect.
int totale_rdcbijdrage_multilevel(CalculationVariables& cv);

// Upper charge (elementary charges) of the first transition of a level type; `charged` is
// false for a neutral defect (or a level type outside the vocabulary).
int UpperChargeOfLevelType(int aard, bool& charged);
