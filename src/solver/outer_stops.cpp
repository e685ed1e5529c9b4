// VORNA - one-dimensional thin-film device simulator
#include "solver/outer_stops.h"

#include <algorithm>
#include <cmath>

#include "model/calcrecords.h"
#include "model/parameters.h"

// Decides when the outer iteration of a solve ends, and with which outcome. Plain rules compare
// the state with limits and tolerances; three detectors keep recent terminal currents in ring
// buffers and recognise iterations that repeat, swing or wander instead of settling. Taking in a
// current changes a detector's history, so each should see one current per iteration, in order.
// The wrappers at the end turn a detector's verdict into an outcome, written only when the rule
// holds.
double OuterCurrentTolerance(const ConvergenceParameters& c, double J)
{
    const double tolerance = c.currentTolRel * std::fabs(J);
    // A comparison with NaN is false, so a NaN current falls through to the absolute tolerance;
    // std::max(tolerance, c.currentTolAbs) would return the NaN.
    return tolerance >= c.currentTolAbs ? tolerance : c.currentTolAbs;
}

int CurrentCycle::rounded_period(double J, double floor) const
{
    // J is not in the ring yet, so back(1) is the iteration before. Searching upwards finds the
    // shortest period: a two-state cycle gives 2, not 4.
    for (int p = 2; p <= kLongestCycle && p <= seen_; ++p)
        if (std::fabs(J - back(p)) <= kCycleRepeat * std::max(std::fabs(J), floor)) return p;
    return 0;
}

int CurrentCycle::flip_period(double J, double& difference) const
{
    double flip = 0.0;  // the largest difference from the currents of the period between
    for (int p = 2; p <= kLongestCycle && p <= seen_; ++p) {
        // With currents 12, 10.001 and then J = 12.001, p = 2 gives a flip of 2 and a difference
        // of 0.001, within 1e-3 * 2 = 0.002, so the period is 2.
        flip = std::max(flip, std::fabs(J - back(p - 1)));
        difference = std::fabs(J - back(p));
        if (difference <= kFlipShare * flip) return p;
    }
    // The caller stores this value in the history, so the difference of the last period tried must
    // not remain in it.
    difference = 0.0;
    return 0;
}

bool CurrentCycle::kept_states(double J, double difference, int period) const
{
    // At most 4 * 16 = 64 iterations, which the ring of 65 still holds.
    const int span = kDriftPeriods * period;
    if (seen_ < span) return false;
    // The largest repeat difference of this state of the cycle (J's own, and those of the currents
    // whole periods back): the other states may be scattered far more widely.
    double largest = difference;
    for (int k = period; k < span; k += period) largest = std::max(largest, repeat_back(k));
    // A steady drift of d per period moves 4d over the span and exceeds 3d, so it is rejected;
    // scatter about a fixed state stays within the bound.
    return std::fabs(J - back(span)) <= kScatter * largest;
}

bool CurrentCycle::repeats(double J, double tolerance, double floor)
{
    const bool step = seen_ > 0 && std::fabs(J - back(1)) > tolerance;
    const int period = step ? rounded_period(J, floor) : 0;
    double difference = 0.0;
    const int flip = step ? flip_period(J, difference) : 0;
    // A run counts consecutive iterations with the same period: another period restarts it at 1,
    // no period clears it.
    run_ = period != 0 && period == period_ ? run_ + 1 : (period != 0 ? 1 : 0);
    period_ = period;
    flip_run_ = flip != 0 && flip == flip_period_ ? flip_run_ + 1 : (flip != 0 ? 1 : 0);
    flip_period_ = flip;
    // Every state of the cycle in turn, a whole period in a row: one state restored exactly while
    // the other drifts is no cycle.
    const bool state_kept = flip_period_ != 0 &&
                            flip_run_ >= std::max(kCycleChecks, kDriftPeriods * flip_period_) &&
                            kept_states(J, difference, flip_period_);
    kept_run_ = state_kept ? kept_run_ + 1 : 0;
    const bool kept = flip_period_ != 0 && kept_run_ >= flip_period_;
    // Stored only after all the tests above, which count back from the current before J.
    ring_[next_] = J;
    repeat_[next_] = difference;
    next_ = (next_ + 1) % kRing;
    if (seen_ < kRing) ++seen_;
    return (period_ != 0 && run_ >= std::max(kCycleChecks, 2 * period_)) || kept;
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
    // Here J is stored first, so back(0) is J itself.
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
        // A small step leaves `way` alone, so a pause within the tolerance neither counts as a
        // turn nor hides the next one.
        if (std::fabs(step) <= back(k).tolerance) continue;
        const int now = step > 0.0 ? 1 : -1;
        if (way != 0 && now != way) ++turns;
        way = now;
    }
    constexpr int half = kSwingWindow / 2;
    // Sixteen currents make 15 steps and at most 14 turns. Alternating between 10 and 4 spans 6,
    // above 0.5 * 10; the newer eight must then span at least 0.9 of the older eight.
    return turns >= kSwingTurns && span(0, kSwingWindow - 1) > kSwingWide * largest &&
           span(0, half - 1) >= kSwingKept * span(half, kSwingWindow - 1);
}

bool CurrentWander::wanders(double J)
{
    ring_[next_] = J;
    next_ = (next_ + 1) % kRing;
    if (seen_ < kRing) ++seen_;
    if (seen_ < kRing) return false;
    double lo = back(0), hi = lo, before_lo = back(kWanderWindow), before_hi = before_lo, largest = 0.0;
    int turns = 0, way = 0;  // way: the sign of the last step
    // Runs from the newest current to the oldest; the number of turns is the same in either
    // direction. The window before only supplies its span.
    for (int k = 0; k < kWanderWindow; ++k) {
        if (!std::isfinite(back(k)) || !std::isfinite(back(k + kWanderWindow))) return false;
        lo = std::min(lo, back(k));
        hi = std::max(hi, back(k));
        before_lo = std::min(before_lo, back(k + kWanderWindow));
        before_hi = std::max(before_hi, back(k + kWanderWindow));
        largest = std::max(largest, std::fabs(back(k)));
        if (k == 0) continue;
        const double step = back(k - 1) - back(k);
        const int now = step > 0.0 ? 1 : (step < 0.0 ? -1 : 0);
        if (now == 0) continue;
        if (way != 0 && now != way) ++turns;
        way = now;
    }
    const double span = hi - lo;
    return turns >= kWanderTurns && span > kWanderWide * largest &&
           span >= CurrentSwing::kSwingKept * (before_hi - before_lo);
}

CycleAnswer AnswerToCycle(bool cycled, bool swung, bool coupled, bool coupled_reaches, bool smallest_part)
{
    // A cycle takes precedence over a swing.
    if (cycled) return coupled || smallest_part ? CycleAnswer::End : CycleAnswer::Relax;
    return swung && !coupled && coupled_reaches ? CycleAnswer::End : CycleAnswer::GoOn;
}

namespace {

// The rule ends the loop with `ending`.
bool Ends(SolveOutcome ending, SolveOutcome& outcome)
{
    outcome = ending;
    // Being true, it can follow a condition with &&, whose short circuit leaves the outcome
    // untouched when the condition fails.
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
    // An untested iteration leaves the stored current alone, so the next test compares with the
    // last tested one.
    if (seen.tested) before_ = seen.current;
    return false;
}

bool CurrentsCycled(CurrentCycle& cycle, double J, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    // The detector stands first so that it takes in J on every call, whether or not the loop ends.
    return cycle.repeats(J, OuterCurrentTolerance(c, J), c.currentTolAbs) && Ends(SolveOutcome::CurrentCycle, outcome);
}

bool CurrentsSwung(CurrentSwing& swing, double J, const ConvergenceParameters& c, SolveOutcome& outcome)
{
    return swing.swings(J, OuterCurrentTolerance(c, J)) && Ends(SolveOutcome::CurrentCycle, outcome);
}

bool CurrentsWandered(CurrentWander& wander, double J, SolveOutcome& outcome)
{
    return wander.wanders(J) && Ends(SolveOutcome::CurrentCycle, outcome);
}
