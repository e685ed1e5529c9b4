// VORNA - one-dimensional thin-film device simulator
#include "solver/dc_stages.h"

#include "model/calcrecords.h"
#include "solver/iterate_ft.h"
#include "solver/remesh.h"

namespace {

// Picks, for each stage between outer iterations, the hook named in the settings or else the
// solver's own routine, and keeps listed removals to the solver's own re-mesh.
bool own_remesh(const CalculationVariables& cv)
{
    // Null parameters give false, so RunListedRemovals can dereference cv.cp after this test.
    return cv.cp != nullptr && cv.cp->settings.dcIterationHooks.RecalculateIntervals == nullptr;
}

}  // namespace

int RunRemeshStage(CalculationVariables& cv, bool& full, bool refineFull, PointRemovals removals)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.RecalculateIntervals : nullptr;
    if (!standIn && refineFull) return RecalculateIntervalsWithinCapacity(cv, full, removals);
    const int r = standIn ? standIn(cv) : RecalculateIntervals(cv, removals);
    // Only -1 marks the mesh full; 0 or 1 clears a flag left from an earlier call.
    full = r == -1;
    return r;
}

int RunOccupationStage(CalculationVariables& cv)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.IterateFt : nullptr;
    return standIn ? standIn(cv) : IterateFt(cv);
}

int RunListedRemovals(CalculationVariables& cv, bool list)
{
    if (!own_remesh(cv) || !RemeshOn(*cv.cp)) {
        // Dropped so that a later call cannot apply it to another state.
        cv.listedRemovals.clear();
        return 0;
    }
    if (!list) return RemoveListedPoints(cv);
    ListRemovals(cv);
    return 0;
}
