// VORNA - one-dimensional thin-film device simulator
#include "solver/outer_stops.h"

#include <algorithm>
#include <cmath>

#include "model/calcrecords.h"
#include "model/parameters.h"

double OuterCurrentTolerance(const ConvergenceParameters& c, double J)
{
    const double tolerance = c.currentTolRel * std::fabs(J);
    return tolerance >= c.currentTolAbs ? tolerance : c.currentTolAbs;
}

bool CurrentCycle::repeats(double J, double tolerance, double floor)
{
    int period = 0;
    if (seen_ > 0 && std::fabs(J - back(1)) > tolerance)
        for (int p = 2; p <= kLongestCycle && p <= seen_; ++p)
            if (std::fabs(J - back(p)) <= kCycleRepeat * std::max(std::fabs(J), floor)) {
                period = p;
                break;
            }
    run_ = period != 0 && period == period_ ? run_ + 1 : (period != 0 ? 1 : 0);
    period_ = period;
    ring_[next_] = J;
    next_ = (next_ + 1) % kRing;
    if (seen_ < kRing) ++seen_;
    return period_ != 0 && run_ >= std::max(kCycleChecks, 2 * period_);
}

namespace {

// The rule ends the loop with `ending`.
bool Ends(SolveOutcome ending, SolveOutcome& outcome)
{
    outcome = ending;
    return true;
}

}  // namespace

bool TimeLimitReached(const SolveSettings& s, SolveOutcome& outcome)
{
    return StageTimeExceeded(s) && Ends(SolveOutcome::TimeLimit, outcome);
}

bool LoopFailed(bool ran, SolveOutcome& outcome) { return !ran && Ends(SolveOutcome::LoopFailed, outcome); }

bool IterationLimitReached(int iteration, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return iteration >= c.maxiter && Ends(SolveOutcome::IterationLimit, outcome);
}

bool CurrentSettled(double J, double before, bool uniform, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return std::fabs(J - before) < OuterCurrentTolerance(c, J) && uniform && Ends(SolveOutcome::Converged, outcome);
}

bool NothingMoved(const Moves& m, SolveOutcome& outcome) { return !m.any() && Ends(SolveOutcome::Converged, outcome); }

bool CurrentsCycled(CurrentCycle& cycle, double J, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return cycle.repeats(J, OuterCurrentTolerance(c, J), c.currentTolAbs) && Ends(SolveOutcome::CurrentCycle, outcome);
}
