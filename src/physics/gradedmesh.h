#pragma once

// Graded material quantities on the mesh: every material quantity, the doping and
// the carrier density factors at every mesh point, normalised, and the densities
// of defect levels and metastable transitions per mesh point.

#include "model/calcrecords.h"

// Fills the composition of the mesh and every per-point material array of the
// calculation parameters cv.cp; updates left and right of the material profiles
// of parameter set 3.
void Full_x_Dependence(CalculationVariables& cv);

// Nt of the record at the points of the level's layer: shape x density x the
// peak-to-total ratio of the level's energy distribution.
void Full_Nt_x_Dependence(CalculationVariables& cv, BulkRecombinationParameters& level, RecData& rd,
                          double shape);

// Total density of a metastable transition at the points of its layer.
void Full_MetaNt_x_Dependence(CalculationVariables& cv, MetaStableDefectParameters& transition,
                              MetaRecData& mrd);
