// VORNA - one-dimensional thin-film device simulator
#include "solver/dc_stages.h"

#include "model/calcrecords.h"
#include "solver/iterate_ft.h"
#include "solver/remesh.h"

int RunRemeshStage(CalculationVariables& cv, bool& full, bool refineFull)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.RecalculateIntervals : nullptr;
    if (!standIn && refineFull) return RecalculateIntervalsWithinCapacity(cv, full);
    const int r = standIn ? standIn(cv) : RecalculateIntervals(cv);
    full = r == -1;
    return r;
}

int RunOccupationStage(CalculationVariables& cv)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.IterateFt : nullptr;
    return standIn ? standIn(cv) : IterateFt(cv);
}
