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

double CurrentSwing::span(int from, int to) const
{
    double lo = back(from).J, hi = lo;
    for (int k = from + 1; k <= to; ++k) {
        lo = std::min(lo, back(k).J);
        hi = std::max(hi, back(k).J);
    }
    return hi - lo;
}

bool CurrentSwing::swings(double J, double tolerance)
{
    ring_[next_] = Taken{J, tolerance};
    next_ = (next_ + 1) % kSwingWindow;
    if (seen_ < kSwingWindow) ++seen_;
    if (seen_ < kSwingWindow) return false;
    int turns = 0, way = 0;  // way: the sign of the last step beyond the tolerance
    double largest = 0.0;
    for (int k = kSwingWindow - 1; k >= 0; --k) {
        if (!std::isfinite(back(k).J)) return false;
        largest = std::max(largest, std::fabs(back(k).J));
        if (k == kSwingWindow - 1) continue;
        const double step = back(k).J - back(k + 1).J;
        if (std::fabs(step) <= back(k).tolerance) continue;
        const int now = step > 0.0 ? 1 : -1;
        if (way != 0 && now != way) ++turns;
        way = now;
    }
    constexpr int half = kSwingWindow / 2;
    return turns >= kSwingTurns && span(0, kSwingWindow - 1) > kSwingWide * largest &&
           span(0, half - 1) >= kSwingKept * span(half, kSwingWindow - 1);
}

CycleAnswer AnswerToCycle(bool cycled, bool swung, bool coupled, bool coupled_reaches, bool smallest_part)
{
    if (cycled) return coupled || smallest_part ? CycleAnswer::End : CycleAnswer::Relax;
    return swung && !coupled && coupled_reaches ? CycleAnswer::End : CycleAnswer::GoOn;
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

bool OuterStops::end(const IterationSeen& seen, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    if (seen.resolved) return Ends(SolveOutcome::Converged, outcome);
    if (seen.tested && CurrentSettled(seen.current, before_, seen.uniform, c, outcome)) return true;
    if (NothingMoved(seen.moves, outcome)) return true;
    if (IterationLimitReached(seen.iteration, c, outcome)) return true;
    if (seen.tested) before_ = seen.current;
    return false;
}

bool CurrentsCycled(CurrentCycle& cycle, double J, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return cycle.repeats(J, OuterCurrentTolerance(c, J), c.currentTolAbs) && Ends(SolveOutcome::CurrentCycle, outcome);
}

bool CurrentsSwung(CurrentSwing& swing, double J, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return swing.swings(J, OuterCurrentTolerance(c, J)) && Ends(SolveOutcome::CurrentCycle, outcome);
}
