#pragma once

// Energy grids of defect levels spread over energy, the peak-to-total ratio of a
// distribution, and the recombination input data of one energy point of a bulk
// level, of an interface defect and of a metastable transition.

#include "model/calcrecords.h"

// The grid of N points (1..100) of a level's distribution; entries beyond N are 0.
EnergyGrid bereken_energie_as(EnergyType energy, int N, double widthtail, double widthgauss);

// Sets the peak density per eV of a unit total density of the distribution.
void DeterminePeakToTotal(EnergyType* energy);

// The shape of a distribution at x (eV above Ev) for a centre or edge x0, without
// the peak-to-total factor: 1 for single and uniform levels.
double DistributionShape(const EnergyType& energy, double x, double x0);

void r_input_energie(CalculationVariables& cv, double E, BulkRecombinationParameters& level, RecData& rd);
void ifr_input_energie(CalculationVariables& cv, double E, InterfaceRecombinationParameters& defect, IFRecData& ifrd);
void mr_input_energie(CalculationVariables& cv, MetaStableDefectParameters& transition, MetaRecData& mrd,
                      int layer);
