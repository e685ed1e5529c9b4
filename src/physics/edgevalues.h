#pragma once

// End values of the graded quantities of a layer in user units: the values at the
// layer's left and right sides and, for quantities graded on composition, in pure
// A and pure B material. They follow from the grading alone (a law on the position,
// the composition, or a grading file): a stored copy is derived again, never trusted.

#include "model/records.h"
#include "physics/grading.h"

// quantity < 0: all sixteen material profiles; 10..26 except 21: that profile;
// any other id: nothing. The layer belongs to
// the device given.
void RecalculateLeftRightValues(LayerParameters& layer, int quantity, const GradingDevice& device);
// The same for the density profile of one bulk defect level of the layer.
void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer, const GradingDevice& device);

// The end values of every graded quantity of the layer: its composition when a grading file
// gives it, the sixteen material quantities, the absorption grading (at its own pure-material
// values, which the calculation takes from the band gap), the density of every bulk defect level in use and
// the total density of every metastable transition. A grading file that is not there is passed
// over without a word (the profile keeps its end values): the calculation, which reads the file
// for its mesh, reports it. A point table (set by the metastable update on the positions of a
// mesh) keeps its end values.
void DeriveLayerEndValues(LayerParameters& layer, const GradingDevice& device);
