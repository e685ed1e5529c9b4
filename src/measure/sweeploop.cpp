// VORNA - one-dimensional thin-film device simulator
#include "measure/sweeploop.h"

#include <memory>

#include "measure/sweep_stops.h"
#include "model/calcrecords.h"
#include "solver/currents.h"

SolveReport StepToSweepPoint(const SweepSolver& solver, CalculationVariables& cv, double from, double to,
                             const CalculationVariables* restartFrom)
{
    constexpr int kSingleStep = 2;   // volgende_iv_punt: straight to the next voltage
    if (restartFrom != nullptr && solver.restore != nullptr) solver.restore(cv, *restartFrom, 1);
    return solver.step(cv, from, to, kSingleStep);
}

SweepWalk WalkSweepPoints(CalculationVariables& cv, const SweepSolver& solver, SweepControl& control, SweepPoints& p,
                          SweepPointWork& work)
{
    SweepWalk walk;
    const bool twoLeg = p.stored != nullptr;
    const auto profiles = std::make_unique<CurrentProfiles>();
    SolveReport report;
    bool stepped = false;
    if (twoLeg) {
        report = StepToSweepPoint(solver, cv, p.V0, p.v[0], p.stored);
        stepped = true;
    }
    for (int i = 0; i < p.n; ++i) {
        if (UserEndsSweep(control.beforePoint(), walk.answer)) return walk;
        control.status(1);
        work.before(i);
        if (i > 0) {
            // The second leg starts again from the stored state, not from the end of the first.
            const bool restart = twoLeg && i == p.startIndex;
            report = StepToSweepPoint(solver, cv, restart ? p.V0 : p.v[i - 1], p.v[i], restart ? p.stored : nullptr);
            stepped = true;
        }
        // The first point of a sweep from the present state is the state handed in.
        if (!stepped && cv.iter_total == -1) report.outcome = SolveOutcome::StartedFailed;
        walk.meshFull.note(report.meshFull);
        walk.last = report;
        if (VoltagePointFailed(report, p.sweep, p.v[i], i > 0 ? p.v[i - 1] : p.v[i], p.voltageSign, walk.failure)) {
            walk.failed = 1;
            break;
        }
        walk.computed = i + 1;
        if (p.computed != nullptr) *p.computed = walk.computed;
        control.pointSolved(cv);
        solver.extract(cv, *profiles);
        work.solved(i, cv, *profiles);
    }
    return walk;
}
