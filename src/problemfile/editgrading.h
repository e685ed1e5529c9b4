// Grading on the edit copy of the device (current_cell, in um): the forms the editors and the
// material transfer use. A calculation passes its own device to the forms in physics/.
#pragma once

#include "model/records.h"
#include "physics/grading.h"

// Within a load, with the grading files the load reads (`reads`).
GradingDevice EditGradingDevice(GradingFileReads* reads = nullptr);
void interpolation(Profile& par, const double* x, double* y, int setEnds, int n);
// The profile of a quantity of a layer in the edit copy, or nullptr for an id that names no
// layer quantity.
Profile* SelectGradingProfile(int layerIndex, int quantity);
void SetSharedGradingFileParameters(Profile& p);
// End values of a layer of the edit copy (see physics/edgevalues.h).
void RecalculateLeftRightValues(LayerParameters& layer, int quantity, GradingFileReads* reads = nullptr);
void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer);
// Every end value of a layer of the edit copy (see physics/edgevalues.h).
void DeriveLayerEndValues(LayerParameters& layer);
