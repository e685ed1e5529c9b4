// VORNA - one-dimensional thin-film device simulator
#include "solver/dc_stages.h"

#include "model/calcrecords.h"
#include "solver/iterate_ft.h"
#include "solver/remesh.h"

int RunRemeshStage(CalculationVariables& cv, bool& full, bool refineFull, bool coarsen)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.RecalculateIntervals : nullptr;
    if (!standIn && refineFull) return RecalculateIntervalsWithinCapacity(cv, full, coarsen);
    const int r = standIn ? standIn(cv) : RecalculateIntervals(cv, coarsen);
    full = r == -1;
    return r;
}

int RunOccupationStage(CalculationVariables& cv)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.IterateFt : nullptr;
    return standIn ? standIn(cv) : IterateFt(cv);
}
