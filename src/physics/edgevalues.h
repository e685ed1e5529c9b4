#pragma once

// End values of the graded quantities of a layer in user units: the values at the
// layer's left and right sides and, for quantities graded on composition, in pure
// A and pure B material.

#include "model/records.h"
#include "physics/grading.h"

// quantity < 0: all sixteen material profiles; 10..26 except 21: that profile;
// any other id: nothing. The layer belongs to
// the device given.
void RecalculateLeftRightValues(LayerParameters& layer, int quantity, const GradingDevice& device);
// The same for every material profile whose end values follow from its law alone: a profile read
// from a grading file, or graded on a composition read from one, keeps its end values (no file is
// read, so nothing is reported about one that is missing).
void RecalculateLeftRightValuesFromLaws(LayerParameters& layer, const GradingDevice& device);
// The same for the density profile of one bulk defect level of the layer.
void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer, const GradingDevice& device);

