/*
 * Binds the grading and end-value routines of physics/ to current_cell; each wrapper only adds the
 * edit copy to its arguments.
 */
#include "problemfile/editgrading.h"

#include "model/globals.h"
#include "physics/edgevalues.h"

GradingDevice EditGradingDevice(GradingFileReads* reads)
{
    // Takes the address of current_cell, not a copy of it.
    return GradingDevice{&current_cell, 1.0, &current_cell, nullptr, reads};
}

void interpolation(Profile& par, const double* x, double* y, int setEnds, int n)
{
    // The extra argument selects the physics/ overload; without it this function would call itself
    // endlessly.
    interpolation(par, x, y, setEnds, n, EditGradingDevice());
}

Profile* SelectGradingProfile(int layerIndex, int quantity)
{
    return SelectGradingProfile(current_cell, layerIndex, quantity);
}

void SetSharedGradingFileParameters(Profile& p) { SetSharedGradingFileParameters(p, EditGradingDevice()); }

void RecalculateLeftRightValues(LayerParameters& layer, int quantity, GradingFileReads* reads)
{
    // `layer` should belong to current_cell, the device passed whatever the layer.
    RecalculateLeftRightValues(layer, quantity, EditGradingDevice(reads));
}

void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer)
{
    RecalculateLeftRightNtValue(density, layer, EditGradingDevice());
}

void DeriveLayerEndValues(LayerParameters& layer) { DeriveLayerEndValues(layer, EditGradingDevice()); }
