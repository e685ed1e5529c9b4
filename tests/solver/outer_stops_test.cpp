// VORNA - one-dimensional thin-film device simulator
// The rules that end the outer iteration of a DC solve, each deciding both ways: a rule that ends
// the loop sets the outcome the solve reports, one that does not leaves it as it was.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "model/calcrecords.h"
#include "model/parameters.h"
#include "solver/outer_stops.h"
#include "solver/solve_report.h"

namespace {

// Feeds the currents to a fresh cycle watch at tolerance `tolerance` (floor 1e-6): the number of
// the current at which it first told a cycle (1 for the first), 0 when it never did.
int CycleToldAt(const std::vector<double>& currents, double tolerance = 1e-4)
{
    CurrentCycle cycle;
    for (std::size_t k = 0; k < currents.size(); ++k)
        if (cycle.repeats(currents[k], tolerance, 1e-6)) return static_cast<int>(k) + 1;
    return 0;
}

// `count` currents that repeat `period` values, every other period's off by `jitter` of themselves.
std::vector<double> Cycling(int period, int count, double jitter = 0.0)
{
    std::vector<double> J;
    for (int k = 0; k < count; ++k) J.push_back((10.0 + (k % period)) * (1.0 + ((k / period) % 2 == 1 ? jitter : 0.0)));
    return J;
}

// `count` currents that swing about 50 between two states: the swing `amplitude` (of 50) shrinks
// by `ratio` each iteration, and both states drift by `drift` of themselves each iteration, so that
// no current repeats another.
std::vector<double> Swinging(int count, double ratio, double drift, double amplitude = 0.5)
{
    std::vector<double> J;
    double a = amplitude;
    for (int k = 0; k < count; ++k, a *= ratio) J.push_back(50.0 * (1.0 + (k % 2 == 0 ? a : -a)) * (1.0 + drift * k));
    return J;
}

ConvergenceParameters Tolerances()
{
    ConvergenceParameters c;
    c.maxiter = 100;
    c.currentTolRel = 1e-5;
    c.currentTolAbs = 1e-6;
    return c;
}

SolveSettings StartedAgo(double seconds, double timeLimit)
{
    SolveSettings s;
    s.timeLimit = timeLimit;
    using Clock = std::chrono::steady_clock;
    s.stageStart = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    return s;
}

Moves Moved(bool psi, bool u, bool v, bool ft, int remesh)
{
    Moves m;
    m.psi = psi;
    m.u = u;
    m.v = v;
    m.ft = ft;
    m.remesh = remesh;
    return m;
}

}  // namespace

TEST(OuterStops, EachRuleDecidesBothWaysAndWordsTheOutcome)
{
    const ConvergenceParameters c = Tolerances();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<bool(SolveOutcome&)> rule;
        std::optional<SolveOutcome> ends;  // the outcome it ends the loop with; none: it goes on
    };
    using O = SolveOutcome;
    const std::optional<O> goesOn;
    // Feeds the currents to a fresh cycle watch: whether the last of them ended the loop.
    const auto cycled = [&](const std::vector<double>& currents, O& o) {
        CurrentCycle cycle;
        bool ends = false;
        for (const double J : currents) ends = CurrentsCycled(cycle, J, c, o);
        return ends;
    };
    // Feeds the currents to a fresh swing watch: whether the last of them ended the loop.
    const auto swung = [&](const std::vector<double>& currents, O& o) {
        CurrentSwing swing;
        bool ends = false;
        for (const double J : currents) ends = CurrentsSwung(swing, J, c, o);
        return ends;
    };
    std::vector<double> settling;
    for (int k = 0; k < 40; ++k) settling.push_back(10.0 + std::pow(0.5, k));
    const Case cases[] = {
        {"run past the time limit", [](O& o) { return TimeLimitReached(StartedAgo(2.0, 1.0), o); }, O::TimeLimit},
        {"within the time limit", [](O& o) { return TimeLimitReached(StartedAgo(0.0, 3600.0), o); }, goesOn},
        {"no time limit", [](O& o) { return TimeLimitReached(StartedAgo(1e6, 0.0), o); }, goesOn},
        {"a loop failed", [](O& o) { return LoopFailed(false, o); }, O::LoopFailed},
        {"the loops ran", [](O& o) { return LoopFailed(true, o); }, goesOn},
        {"the last iteration allowed", [&](O& o) { return IterationLimitReached(100, c, o); }, O::IterationLimit},
        {"an iteration before it", [&](O& o) { return IterationLimitReached(99, c, o); }, goesOn},
        // The tolerance at 10 mA/cm2 is 1e-4: relative.
        {"a current within the tolerance of the one before",
         [&](O& o) { return CurrentSettled(10.0, 10.0 + 0.9e-4, true, c, o); }, O::Converged},
        {"a current beyond it", [&](O& o) { return CurrentSettled(10.0, 10.0 + 1.1e-4, true, c, o); }, goesOn},
        {"a current within it that the device does not carry throughout",
         [&](O& o) { return CurrentSettled(10.0, 10.0, false, c, o); }, goesOn},
        // Near zero the absolute tolerance, 1e-6, holds.
        {"a current near zero within the absolute tolerance",
         [&](O& o) { return CurrentSettled(1e-9, 0.9e-6, true, c, o); }, O::Converged},
        {"a current near zero beyond it", [&](O& o) { return CurrentSettled(1e-9, 1.1e-6, true, c, o); }, goesOn},
        {"a current that is not a number", [&](O& o) { return CurrentSettled(nan, nan, true, c, o); }, goesOn},
        {"nothing moved", [](O& o) { return NothingMoved(Moved(false, false, false, false, 0), o); }, O::Converged},
        {"the holes moved", [](O& o) { return NothingMoved(Moved(false, false, true, false, 0), o); }, goesOn},
        {"the occupations moved", [](O& o) { return NothingMoved(Moved(false, false, false, true, 0), o); }, goesOn},
        {"the mesh changed", [](O& o) { return NothingMoved(Moved(false, false, false, false, 1), o); }, goesOn},
        {"currents in a cycle of three", [&](O& o) { return cycled(Cycling(3, 40), o); }, O::CurrentCycle},
        {"currents settling", [&](O& o) { return cycled(settling, o); }, goesOn},
        {"currents swinging wide", [&](O& o) { return swung(Swinging(40, 1.0, 0.0), o); }, O::CurrentCycle},
        {"currents settling from a swing", [&](O& o) { return swung(Swinging(40, 0.8, 0.0), o); }, goesOn},
        {"currents swinging narrowly", [&](O& o) { return swung(Swinging(40, 1.0, 0.0, 0.2), o); }, goesOn},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // An outcome no rule sets: a rule that does not end the loop leaves it.
        SolveOutcome outcome = SolveOutcome::StartedFailed;
        EXPECT_EQ(t.rule(outcome), t.ends.has_value());
        EXPECT_EQ(outcome, t.ends.value_or(SolveOutcome::StartedFailed));
    }
}

// The stops asked in their order over whole solves: each case a sequence of outer iterations, the
// one that ends the loop and how. A state that settles on the last iteration allowed is settled;
// the limit ends only an iteration that did not settle.
TEST(OuterStops, ASolveSettledOnItsLastAllowedIterationIsSettled)
{
    struct Iteration {
        bool moved = true;
        bool tested = false;  // its current is tested
        double J = 0.0;
        bool uniform = true;
        bool resolved = false;  // the corrections resolved its current
    };
    const Iteration moving, still{false};
    const Iteration resolved{true, false, 0.0, true, true};
    const auto tested = [](double J, bool moved = true, bool uniform = true) {
        return Iteration{moved, true, J, uniform, false};
    };
    using O = SolveOutcome;
    struct Case {
        const char* what;
        int maxiter;
        std::vector<Iteration> iterations;
        int endsAt;  // the iteration that ends the loop; 0: none of them
        O outcome;
    };
    // The tolerance at 10 mA/cm2 is 1e-4.
    const Case cases[] = {
        {"nothing moved before the limit", 100, {moving, moving, still}, 3, O::Converged},
        {"nothing moved on the last iteration allowed", 3, {moving, moving, still}, 3, O::Converged},
        {"still moving on the last iteration allowed", 3, {moving, moving, moving}, 3, O::IterationLimit},
        {"one iteration allowed, nothing moved", 1, {still}, 1, O::Converged},
        {"one iteration allowed, moved", 1, {moving}, 1, O::IterationLimit},
        {"the current repeated before the limit", 100, {tested(10.0), tested(10.0 + 0.5e-4)}, 2, O::Converged},
        {"the current repeated on the last iteration allowed", 3,
         {tested(10.0), tested(11.0), tested(11.0 + 0.5e-4)}, 3, O::Converged},
        {"the current repeated on the last iteration, not carried through the device", 3,
         {tested(10.0), tested(11.0), tested(11.0, true, false)}, 3, O::IterationLimit},
        {"the current repeats only the one of two iterations back", 4,
         {tested(10.0), tested(11.0), tested(10.0), tested(11.0)}, 4, O::IterationLimit},
        {"the current steps beyond the tolerance up to the limit", 3,
         {tested(10.0), tested(10.0 + 2e-4), tested(10.0 + 4e-4)}, 3, O::IterationLimit},
        {"the first tested current is compared with none but zero", 100, {moving, tested(10.0), tested(10.0)}, 3,
         O::Converged},
        {"a current near zero at the first tested iteration", 3, {tested(1e-7)}, 1, O::Converged},
        {"nothing moved while the current still changes", 100, {tested(10.0), tested(12.0, false)}, 2, O::Converged},
        {"the corrections resolved the current before the limit", 100, {moving, resolved}, 2, O::Converged},
        {"the corrections resolved the current on the last iteration allowed", 2, {moving, resolved}, 2,
         O::Converged},
        {"moving before the limit", 100, {moving, moving, tested(10.0), tested(11.0)}, 0, O::StartedFailed},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ConvergenceParameters c = Tolerances();
        c.maxiter = t.maxiter;
        OuterStops stops;
        // An outcome no stop sets: the iterations that do not end the loop leave it.
        SolveOutcome outcome = SolveOutcome::StartedFailed;
        int endsAt = 0;
        for (std::size_t k = 0; k < t.iterations.size() && endsAt == 0; ++k) {
            const Iteration& i = t.iterations[k];
            const IterationSeen seen{static_cast<int>(k) + 1, i.resolved, i.tested, i.J, i.uniform,
                                     Moved(i.moved, i.moved, i.moved, false, 0)};
            if (stops.end(seen, c, outcome)) endsAt = static_cast<int>(k) + 1;
        }
        EXPECT_EQ(endsAt, t.endsAt);
        EXPECT_EQ(outcome, t.outcome);
    }
}

// Both forms of the tolerance agree: relative to the current, never below the absolute one, which
// a current that is not a number takes.
TEST(OuterStops, TheCurrentToleranceIsRelativeAboveItsFloor)
{
    const ConvergenceParameters c = Tolerances();
    EXPECT_DOUBLE_EQ(OuterCurrentTolerance(c, 10.0), 1e-4);
    EXPECT_DOUBLE_EQ(OuterCurrentTolerance(c, -10.0), 1e-4);
    EXPECT_DOUBLE_EQ(OuterCurrentTolerance(c, 1e-3), 1e-6);
    EXPECT_DOUBLE_EQ(OuterCurrentTolerance(c, std::numeric_limits<double>::quiet_NaN()), 1e-6);
}

// A cycle is told once the currents repeat a period's values, to the loops' rounding, for two
// whole periods and at least ten iterations in a row, each step between two currents beyond the
// tolerance; the number of the current at which it is told follows.
TEST(CurrentCycle, IsToldAfterTwoWholePeriodsAndTenRepeats)
{
    struct Case {
        const char* what;
        std::vector<double> currents;
        int toldAt;  // 0: never
    };
    std::vector<double> steps;  // currents within the tolerance of each other that repeat
    for (int k = 0; k < 60; ++k) steps.push_back(10.0 + 0.5e-4 * (k % 2));
    std::vector<double> drifting;  // two states moving apart by 1e-7 of themselves each iteration
    for (int k = 0; k < 60; ++k) drifting.push_back(10.0 + (k % 2) + 1e-6 * k);
    std::vector<double> changed = Cycling(2, 8);  // two then three values: the count starts again
    // Two or three states each set only to some 1e-6 of itself, by amounts that repeat no period:
    // the separate loops flipping where contact tunnelling ties the carriers to the potential.
    std::vector<double> terminated, terminated3;
    for (int k = 0; k < 60; ++k) {
        const double scatter = 1.0 + 1e-6 * std::sin(2.4 * k);
        terminated.push_back((k % 2 == 0 ? 6.8 : 5.5e-3) * scatter);
        terminated3.push_back((k % 3 == 0 ? 6.8 : (k % 3 == 1 ? 5.5e-3 : 1.0)) * scatter);
    }
    // A flip about 1 whose amplitude shrinks by 2e-4 each iteration: each repeat differs by some
    // 4e-4 of the flip, and the currents of four periods apart by four such repeats.
    std::vector<double> closing;
    for (int k = 0; k < 60; ++k) closing.push_back(1.0 + (k % 2 == 0 ? 1.0 : -1.0) * std::pow(0.9998, k));
    // One state exact, the other moving by 1e-6 of itself each period.
    std::vector<double> half_drifting;
    for (int k = 0; k < 60; ++k) half_drifting.push_back(k % 2 == 0 ? 10.0 : 11.0 * (1.0 + 1e-6 * (k / 2)));
    // Two states scattered by 1e-6 of themselves that also move apart by that much each period.
    std::vector<double> drifting_apart;
    for (int k = 0; k < 60; ++k)
        drifting_apart.push_back((k % 2 == 0 ? 10.0 : 11.0) * (1.0 + 1e-6 * (k / 2) + 2e-7 * std::sin(2.4 * k)));
    for (const double J : Cycling(3, 30)) changed.push_back(J);
    const Case cases[] = {
        // The third current is the first to repeat the one two back: ten repeats end at the twelfth.
        {"two states", Cycling(2, 30), 12},
        {"three states", Cycling(3, 30), 13},
        // Sixteen states, the longest cycle watched: two whole periods (32 repeats) after the first.
        {"sixteen states", Cycling(16, 60), 48},
        {"seventeen states, longer than any cycle watched", Cycling(17, 80), 0},
        {"two states repeated to the loops' rounding", Cycling(2, 30, 1e-10), 12},
        // Each repeat off beyond the rounding but far within the flip, every other one exact:
        // told as the cycle of two it is once both states kept to themselves over four periods.
        {"two states off beyond the rounding", Cycling(2, 30, 1e-6), 13},
        {"two states set to the terminations", terminated, 13},
        // Four whole periods (twelve repeats after the first), then each state kept in turn.
        {"three states set to the terminations", terminated3, 17},
        {"one state restored exactly while the other drifts", half_drifting, 0},
        {"two states whose repeats differ by a tenth of the flip", Cycling(2, 30, 0.1), 0},
        {"two states closing slowly on the solution", closing, 0},
        {"two states drifting by the scatter of their repeats", drifting_apart, 0},
        {"two states drifting", drifting, 0},
        {"steps within the tolerance", steps, 0},
        {"a cycle of two that becomes one of three", changed, 8 + 13},
        {"too few currents", Cycling(2, 11), 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(CycleToldAt(t.currents), t.toldAt);
    }
}

// A swing is told once the last sixteen currents turn back at least twelve times, beyond the
// tolerance, span more than half the largest of them, and the later eight span at least 0.9 of
// what the earlier eight span: the number of the current at which it is first told follows.
TEST(CurrentSwing, IsToldOfAWideSwingThatDoesNotShrink)
{
    struct Case {
        const char* what;
        std::vector<double> currents;
        int toldAt;  // 0: never
    };
    const auto told_at = [](const std::vector<double>& currents, double tolerance) {
        CurrentSwing swing;
        for (std::size_t k = 0; k < currents.size(); ++k)
            if (swing.swings(currents[k], tolerance)) return static_cast<int>(k) + 1;
        return 0;
    };
    // Between 10 and 4100, a period of four whose states drift by 1e-6 of themselves each
    // iteration: what the separate loops of a CdTe cell with a blocking back contact did.
    std::vector<double> wandering;
    const double period[] = {10.5, 4109.0, 11.0, 4049.0};
    for (int k = 0; k < 40; ++k) wandering.push_back(period[k % 4] * (1.0 + 1e-6 * k));
    // One way by a steady ratio: a slow mode, no turn.
    std::vector<double> slow;
    for (int k = 0; k < 40; ++k) slow.push_back(10.0 + 5.0 * std::pow(0.999, k));
    // A slow mode that re-meshes kick back four times in sixteen, spanning 3e-2 of the current:
    // the short circuit of a tandem whose junction recombines, at terminations of 1e-7 kT.
    const std::vector<double> kicked = {-16.5332284, -16.5285012, -16.5237777, -16.5190577, -16.5143411,
                                        -16.5096277, -16.5049173, -16.4491058, -16.4127107, -16.2490307,
                                        -16.3646648, -16.2407956, -16.2366688, -16.1137010, -16.2284211,
                                        -16.1060528};
    // A cycle of four turning back every other step.
    std::vector<double> every_other;
    for (int k = 0; k < 40; ++k) every_other.push_back(k % 4 < 2 ? 10.0 + k % 2 : 30.0 - k % 2);
    // Turns within the tolerance: 50 +- 2.5e-5, steps of 5e-5 at a tolerance of 1e-4.
    const std::vector<double> within = Swinging(40, 1.0, 0.0, 5e-7);
    std::vector<double> not_a_number = Swinging(40, 1.0, 0.0);
    not_a_number[10] = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        // Sixteen currents are needed, and the sixteenth tells the swing.
        {"two states", Swinging(40, 1.0, 0.0), 16},
        {"two states drifting apart", Swinging(40, 1.0, 1e-6), 16},
        {"a cycle of four drifting", wandering, 16},
        // 0.993 an iteration: 0.945 over eight, still kept.
        {"a swing shrinking too slowly to settle", Swinging(40, 0.993, 0.0), 16},
        {"a swing growing", Swinging(40, 1.01, 0.0), 16},
        {"too few currents", Swinging(15, 1.0, 0.0), 0},
        // 0.98 an iteration: 0.85 over eight, settling within some 500 iterations.
        {"a swing shrinking", Swinging(40, 0.98, 0.0), 0},
        // Between 40 and 60: a span of a third of the largest current.
        {"a narrower swing", Swinging(40, 1.0, 0.0, 0.2), 0},
        {"a swing within the tolerance", within, 0},
        {"a slow mode", slow, 0},
        {"a slow mode that re-meshes kick", kicked, 0},
        {"a cycle of four that turns back at every other step", every_other, 0},
        // Told from the sixteenth current that follows it.
        {"a current that is not a number", not_a_number, 27},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(told_at(t.currents, 1e-4), t.toldAt);
    }
}

// A wander is told once the last sixteen currents of a relaxed iteration turn back at least four
// times, span more than a hundredth of the largest of them, and span at least 0.9 of what the
// sixteen before spanned: the number of the current at which it is first told follows.
TEST(CurrentWander, IsToldOfARelaxedIterationThatDoesNotSettle)
{
    struct Case {
        const char* what;
        std::vector<double> currents;
        int toldAt;  // 0: never
    };
    const auto told_at = [](const std::vector<double>& currents) {
        CurrentWander wander;
        for (std::size_t k = 0; k < currents.size(); ++k)
            if (wander.wanders(currents[k])) return static_cast<int>(k) + 1;
        return 0;
    };
    // The currents of a CIGS cell's separate loops at half of each move, where contact tunnelling
    // ties its holes to the potential across a 0.6 eV back barrier: some ten states a pass,
    // each pass off the one before by up to a percent.
    const double pass[] = {1.0620, 1.0813, 1.1000, 1.2415, 1.3919, 1.0410, 1.1167, 1.2193, 1.2161, 1.4405};
    std::vector<double> wandering;
    for (int k = 0; k < 60; ++k) wandering.push_back(pass[k % 10] * (1.0 + 0.01 * std::sin(0.7 * k)));
    // The same states closing on the solution: the span shrinks by 0.97 an iteration.
    std::vector<double> settling;
    for (int k = 0; k < 60; ++k) settling.push_back(1.0 + (pass[k % 10] - 1.0) * std::pow(0.97, k));
    // One way, by a steady ratio: a slow mode, which turns back nowhere.
    std::vector<double> slow;
    for (int k = 0; k < 60; ++k) slow.push_back(1.0 + std::pow(0.999, k));
    // A wander of a thousandth of the current: within what the loops' steps leave.
    std::vector<double> narrow;
    for (const double J : wandering) narrow.push_back(1.0 + 1e-3 * (J - 1.0));
    std::vector<double> not_a_number = wandering;
    not_a_number[20] = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"states that repeat no period", wandering, 32},
        {"too few currents", std::vector<double>(wandering.begin(), wandering.begin() + 31), 0},
        {"a relaxed iteration that settles", settling, 0},
        {"a slow mode", slow, 0},
        {"a narrow wander", narrow, 0},
        // Told once 32 currents after it are numbers.
        {"a current that is not a number", not_a_number, 53},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(told_at(t.currents), t.toldAt);
    }
}

// What the outer loop does once its currents cycled or swung: a cycle is relaxed until the
// smallest part of a move, or ends a coupled iteration; a swing of the separate loops ends the
// solve where the coupled scheme reaches the device, and is otherwise left to the cycle watch.
TEST(CycleAnswer, EndsACycleOnlyAtTheSmallestPartAndASwingOnlyWhereTheCoupledSchemeTakesOver)
{
    struct Case {
        const char* what;
        bool cycled, swung, coupled, coupledReaches, smallestPart;
        CycleAnswer answer;
    };
    using A = CycleAnswer;
    const Case cases[] = {
        {"nothing seen", false, false, false, false, false, A::GoOn},
        {"nothing seen, whatever else holds", false, false, true, true, true, A::GoOn},
        {"a cycle of the separate loops", true, false, false, false, false, A::Relax},
        {"a cycle, where the coupled scheme reaches the device", true, false, false, true, false, A::Relax},
        {"a cycle and a swing", true, true, false, true, false, A::Relax},
        {"a cycle at the smallest part", true, false, false, false, true, A::End},
        {"a cycle of the coupled iteration", true, false, true, false, false, A::End},
        {"a swing the coupled scheme takes on", false, true, false, true, false, A::End},
        {"a swing at the smallest part that it takes on", false, true, false, true, true, A::End},
        {"a swing the coupled scheme does not reach", false, true, false, false, false, A::GoOn},
        {"a swing at the smallest part", false, true, false, false, true, A::GoOn},
        {"a swing of the coupled iteration", false, true, true, true, false, A::GoOn},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(AnswerToCycle(t.cycled, t.swung, t.coupled, t.coupledReaches, t.smallestPart), t.answer);
    }
}
