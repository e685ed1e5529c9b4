// VORNA - one-dimensional thin-film device simulator
// The accelerators of the outer iteration of a DC solve, each alone (its rule decides both ways)
// and in their order in the loop, driven through scripted sequences of iterations: each acts
// where its sequence calls for it, stays out of the others, and the solve reports which acted.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "lit_junction.h"
#include "model/generation_record.h"
#include "solver/dc_driver.h"
#include "solver/outer_accelerators.h"
#include "solver/outer_stops.h"
#include "solver/psivar.h"
#include "solver/solver_settings.h"
#include "solver/steady_state.h"
#include "solver/unknowns.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;

namespace {

// ---- the rules alone ---------------------------------------------------------------------------

TEST(OuterAccelerators, TheOrderNamesEachOnce)
{
    unsigned seen = 0;
    for (const OuterAccelerator a : kAcceleratorOrder) {
        EXPECT_EQ(seen & AcceleratorBit(a), 0u) << OuterAcceleratorText(a);
        seen |= AcceleratorBit(a);
    }
    EXPECT_EQ(seen, (1u << kOuterAccelerators) - 1u);
}

TEST(OuterAccelerators, TheSchemeFallsBackToTheSeparateLoopsOnlyFromABlockLoopFoundUnreliable)
{
    struct Case {
        int method;
        bool unreliable;
        int expected;
    };
    const Case cases[] = {
        {ITERATION_LUMPED, true, ITERATION_GUMMEL},   {ITERATION_COUPLED, true, ITERATION_GUMMEL},
        {ITERATION_LUMPED, false, ITERATION_LUMPED},  {ITERATION_COUPLED, false, ITERATION_COUPLED},
        {ITERATION_GUMMEL, true, ITERATION_GUMMEL},   {ITERATION_GUMMEL, false, ITERATION_GUMMEL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemeAfterBlockFailures(c.method, c.unreliable), c.expected) << c.method << " " << c.unreliable;
}

TEST(OuterAccelerators, EachRuleActsWhereItShouldAndStaysOutElsewhere)
{
    // A failure goes back from a series only while the iterations after it are watched.
    EXPECT_TRUE(BackFromSeries(false, 1));
    EXPECT_FALSE(BackFromSeries(false, 0));
    EXPECT_FALSE(BackFromSeries(true, 3));
    // A part of a move below the whole, and only of the separate loops.
    EXPECT_TRUE(TakesPartOfMove(0.5, false));
    EXPECT_FALSE(TakesPartOfMove(1.0, false));
    EXPECT_FALSE(TakesPartOfMove(0.5, true));

    struct Near {
        const char* name;
        int iteration;
        bool gummel;
        int psi, u, v;
        bool moved, remeshed, occupations;
        bool expected;
    };
    const Near cases[] = {
        {"one step of each loop, after the first iteration", 2, true, 1, 1, 1, true, false, false, true},
        {"no step of the potential", 5, true, 0, 1, 0, true, false, false, true},
        {"the first iteration", 1, true, 1, 1, 1, true, false, false, false},
        {"a block scheme", 2, false, 1, 1, 1, true, false, false, false},
        {"two steps of the potential", 2, true, 2, 1, 1, true, false, false, false},
        {"two steps of the electrons", 2, true, 1, 2, 1, true, false, false, false},
        {"two steps of the holes", 2, true, 1, 1, 2, true, false, false, false},
        {"nothing moved: the stops end it", 2, true, 0, 0, 0, false, false, false, false},
        {"the mesh changed", 2, true, 1, 1, 1, true, true, false, false},
        {"the occupations moved", 2, true, 1, 1, 1, true, false, true, false},
    };
    for (const Near& c : cases)
        EXPECT_EQ(NearASolution(c.iteration, c.gummel, c.psi, c.u, c.v, c.moved, c.remeshed, c.occupations), c.expected)
            << c.name;
}

// Feeds the moves (cosine, ratio) to a fresh watch: the numbers of the moves (from 1) at which it
// told a series to take.
std::vector<int> SeriesTakenAt(const std::vector<std::pair<double, double>>& moves)
{
    SlowModeWatch watch;
    std::vector<int> at;
    for (std::size_t k = 0; k < moves.size(); ++k)
        if (watch.steady(moves[k].first, moves[k].second)) at.push_back(int(k) + 1);
    return at;
}

std::vector<std::pair<double, double>> Moves(int count, double cosine, double ratio)
{
    return std::vector<std::pair<double, double>>(count, {cosine, ratio});
}

TEST(SlowModeWatch, TellsASteadySeriesAndNothingElse)
{
    // A steady slow mode: the first move only sets the ratio to compare with, so the series is
    // taken at the move after kSteadyMoves repeats, and again kSteadyMoves moves later.
    EXPECT_EQ(SeriesTakenAt(Moves(30, 1.0, 0.95)), (std::vector<int>{kSteadyMoves + 1, 2 * kSteadyMoves + 1,
                                                                        3 * kSteadyMoves + 1}));
    // Moves that shrink fast, grow, keep their size, turn aside or back: no series.
    for (const auto& [cosine, ratio] : std::vector<std::pair<double, double>>{
             {1.0, 0.5}, {1.0, 0.89}, {1.0, 1.0}, {1.0, 1.05}, {0.99, 0.95}, {-1.0, 0.95}}) {
        EXPECT_TRUE(SeriesTakenAt(Moves(30, cosine, ratio)).empty()) << cosine << " " << ratio;
    }
    // A ratio that wanders by more than kSteadyRatio of what it lacks of 1: no series.
    std::vector<std::pair<double, double>> wandering;
    for (int k = 0; k < 30; ++k) wandering.push_back({1.0, k % 2 == 0 ? 0.95 : 0.93});
    EXPECT_TRUE(SeriesTakenAt(wandering).empty());
    // One move aside starts the count again.
    std::vector<std::pair<double, double>> broken = Moves(6, 1.0, 0.95);
    broken.push_back({0.5, 0.95});
    for (const auto& m : Moves(10, 1.0, 0.95)) broken.push_back(m);
    EXPECT_EQ(SeriesTakenAt(broken), (std::vector<int>{7 + kSteadyMoves}));
    // So does a move that could not be compared.
    SlowModeWatch watch;
    for (int k = 0; k < kSteadyMoves; ++k) EXPECT_FALSE(watch.steady(1.0, 0.95));
    watch.forget();
    EXPECT_FALSE(watch.steady(1.0, 0.95));
}

// ---- the loop driven through scripted iterations -------------------------------------------------


// A p-n junction of the device fixture with radiative recombination, lit by a uniform generation
// and solved there.
// The lit junction on the mesh it is given: the scripted iterations move the state point by point.
struct LitJunction : testdevice::LitJunction {
    LitJunction() { set3().convergence.recalculateMesh = 0; }
};

// What the scripted loops of each iteration do with the state they are handed: its distance from
// the solution (in each of the potential and the levels) becomes `ratio` times itself. A negative
// ratio over-corrects: the state lands on the other side of the solution.
struct Script {
    double ratio = 0.3;
    bool block_fails = false;       // the loops of a block scheme fail
    bool fail_after_series = false; // the loops fail on a state that a series took near the solution
    // The size of the ratio is off 1 by up to this much, by an amount that repeats no period: the
    // loops set each state only to their terminations.
    double unsteady = 0.0;
    std::vector<double> handed;     // the distance of each state handed to the loops
};
Script script;
StateUnknowns solution;
constexpr double kSolved = 1e-9;  // a distance the scripted loops take no step at

double distance_from_solution(const CalculationVariables& cv)
{
    double far = 0.0;
    for (int i = 0; i < cv.mesh.n_points; ++i)
        far = std::max({far, std::fabs(cv.psi[i] - solution.psi[i]), std::fabs(cv.phi_n[i] - solution.phi_n[i]),
                        std::fabs(cv.phi_p[i] - solution.phi_p[i])});
    return far;
}

// The state at `ratio` of its distance from the solution; the carrier variables follow the levels.
void towards_solution(CalculationVariables& cv, double ratio)
{
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        cv.psi[i] = solution.psi[i] + ratio * (cv.psi[i] - solution.psi[i]);
        cv.phi_n[i] = solution.phi_n[i] + ratio * (cv.phi_n[i] - solution.phi_n[i]);
        cv.phi_p[i] = solution.phi_p[i] + ratio * (cv.phi_p[i] - solution.phi_p[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    update_psivar(cv);
}

int scripted_loops(CalculationVariables& cv, int method)
{
    if (script.block_fails && method != ITERATION_GUMMEL) return -1;
    const double far = distance_from_solution(cv);
    // A state far nearer the solution than the one handed before came from a series taken at once.
    const bool after_series = !script.handed.empty() && far < 1e-3 * script.handed.back();
    script.handed.push_back(far);
    if (script.fail_after_series && after_series) return -1;
    const double k = double(script.handed.size());
    towards_solution(cv, script.ratio * (1.0 + script.unsteady * std::sin(2.4 * k)));
    return far > kSolved ? 2 : 0;
}

int occupations_settled(CalculationVariables& cv)
{
    cv.iter_Ft = 0;
    return 1;
}

// The lit junction solved, then moved off its solution by 0.2 (kT) in the potential and each
// level, its loops scripted.
void scripted_from_off_solution(LitJunction& j, const Script& s)
{
    ASSERT_TRUE(onder_belichting(j.cv()).converged());
    KeepUnknowns(j.cv(), solution);
    script = s;
    j.set3().settings.dcIterationHooks.OuterLoops = scripted_loops;
    j.set3().settings.dcIterationHooks.IterateFt = occupations_settled;
    j.set3().convergence.maxiter = 2000;
    towards_solution(j.cv(), 1.0);
    for (int i = 0; i < j.cv().mesh.n_points; ++i) {
        j.cv().psi[i] += 0.2;
        j.cv().phi_n[i] += 0.2;
        j.cv().phi_p[i] -= 0.2;
    }
    towards_solution(j.cv(), 1.0);
}

unsigned Bits(std::initializer_list<OuterAccelerator> acted)
{
    unsigned b = 0;
    for (const OuterAccelerator a : acted) b |= AcceleratorBit(a);
    return b;
}

std::string Named(unsigned bits)
{
    std::string s;
    for (const OuterAccelerator a : kAcceleratorOrder)
        if (bits & AcceleratorBit(a)) s += std::string(OuterAcceleratorText(a)) + "; ";
    return s;
}

// Each sequence of iterations calls for the accelerators it names and no other: the solve reaches
// the solution, reports those as having acted, and takes no more iterations than they allow.
TEST(OuterAccelerators, EachActsOnTheSequenceThatCallsForItAndOnNoOther)
{
    struct Case {
        const char* name;
        int method;
        Script script;
        unsigned acted;
        int most_iterations;
    };
    using A = OuterAccelerator;
    const Case cases[] = {
        {"loops that settle fast", ITERATION_GUMMEL, Script{0.3}, 0u, 25},
        {"loops that overshoot and settle", ITERATION_GUMMEL, Script{-0.3}, 0u, 25},
        {"block loops that settle fast", ITERATION_COUPLED, Script{0.3}, 0u, 25},
        // 0.95^k of 0.2 falls below kSolved only after some 370 iterations.
        {"a slow mode", ITERATION_GUMMEL, Script{0.95}, Bits({A::RestOfSeries}), 30},
        {"block loops that fail", ITERATION_COUPLED, Script{0.3, true}, Bits({A::SeparateLoops}), 25},
        {"lumped block loops that fail", ITERATION_LUMPED, Script{0.3, true}, Bits({A::SeparateLoops}), 25},
        // Each state the other side of the solution: the currents cycle from kCycleWatch on.
        {"loops that flip about the solution", ITERATION_GUMMEL, Script{-1.0},
         Bits({A::HalvedPart, A::PartOfMove}), kCycleWatch + 2 * CurrentCycle::kCycleChecks},
        // Their states repeat only to some 1e-6 of themselves, far above the rounding: the flip is
        // told by its size against that of the repeats.
        {"loops that flip about the solution to their terminations", ITERATION_GUMMEL,
         Script{-1.0, false, false, 1e-6}, Bits({A::HalvedPart, A::PartOfMove}),
         kCycleWatch + 2 * CurrentCycle::kCycleChecks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LitJunction j;
        scripted_from_off_solution(j, c.script);
        j.set3().convergence.iterationMethod = c.method;
        const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
        const SolveReport r = los_totaal_dc_stelsel_op_Gummel(j.cv());
        EXPECT_TRUE(r.converged()) << SolveOutcomeText(r.outcome);
        EXPECT_EQ(r.accelerated, c.acted) << Named(r.accelerated);
        EXPECT_LE(r.iterations, c.most_iterations);
        EXPECT_LE(distance_from_solution(j.cv()), kSolved);
    }
}

// A coupled loop that fails hands the iteration to the separate loops, unless the solve is held to
// the coupled scheme alone: then it fails at once, without a separate loop, and leaves the state
// where it set out. The lumped loop's failure is handed over either way.
TEST(OuterAccelerators, AFailedCoupledLoopIsHandedToTheSeparateLoopsUnlessHeldAlone)
{
    struct Case {
        int method;
        bool alone;
        bool handedOver;
    };
    const Case cases[] = {
        {ITERATION_COUPLED, true, false},
        {ITERATION_COUPLED, false, true},
        {ITERATION_LUMPED, true, true},
        {ITERATION_LUMPED, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << (c.alone ? " held to the coupled scheme" : " free"));
        LitJunction j;
        scripted_from_off_solution(j, Script{0.3, true});
        j.set3().convergence.iterationMethod = c.method;
        const double before = distance_from_solution(j.cv());
        const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
        const SolveHoldScope alone(c.alone ? &j.set3().holds : nullptr, SolveHold::CoupledAlone);
        const SolveReport r = los_totaal_dc_stelsel_op_Gummel(j.cv());
        EXPECT_EQ(r.converged(), c.handedOver) << SolveOutcomeText(r.outcome);
        EXPECT_EQ((r.accelerated & AcceleratorBit(OuterAccelerator::SeparateLoops)) != 0, c.handedOver);
        if (c.handedOver) EXPECT_LE(distance_from_solution(j.cv()), kSolved);
        else EXPECT_EQ(distance_from_solution(j.cv()), before);
    }
}

// A flip whose states come nearer the solution at each iteration, by less than the repeats of a
// cycle set to the terminations differ, is no cycle: no part of a move is taken, and the loops
// go on moving the state by the ratio they take, to the limit where it is too slow to settle.
TEST(OuterAccelerators, AFlipThatShrinksIsNoCycle)
{
    LitJunction j;
    scripted_from_off_solution(j, Script{-0.9998});
    j.set3().convergence.maxiter = 300;
    const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
    const SolveReport r = los_totaal_dc_stelsel_op_Gummel(j.cv());
    EXPECT_EQ(r.outcome, SolveOutcome::IterationLimit) << SolveOutcomeText(r.outcome);
    EXPECT_EQ(r.accelerated, 0u) << Named(r.accelerated);
    const std::vector<double>& d = script.handed;
    ASSERT_EQ(int(d.size()), 300);
    for (std::size_t k = 1; k < d.size(); ++k) EXPECT_NEAR(d[k], 0.9998 * d[k - 1], 1e-12) << k;
}

// In their order: a series taken at once lands the state on the solution of the slow mode, and the
// halved part of a flipping iteration lands it half way between the two states it flipped between,
// on the solution, at the very next iteration.
TEST(OuterAccelerators, EachLandsTheStateWhereItsRuleSays)
{
    for (const double ratio : {0.95, -1.0}) {
        SCOPED_TRACE(ratio);
        LitJunction j;
        scripted_from_off_solution(j, Script{ratio});
        const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
        const SolveReport r = los_totaal_dc_stelsel_op_Gummel(j.cv());
        ASSERT_TRUE(r.converged());
        // The states handed to the loops kept their distance (ratio^k of 0.2) up to the one the
        // accelerator acted on, which lies on the solution but for the rounding.
        const std::vector<double>& d = script.handed;
        std::size_t k = 1;
        while (k < d.size() && d[k] > 1e-6) {
            EXPECT_NEAR(d[k], std::fabs(ratio) * d[k - 1], 1e-9) << k;
            ++k;
        }
        ASSERT_LT(k, d.size());
        EXPECT_LE(d[k], 1e-9);
        if (ratio > 0.0) EXPECT_EQ(int(k), kSteadyMoves + kSteadyMoves + 2);  // watched from kSteadyMoves on
        else EXPECT_GT(int(k), kCycleWatch);
    }
}

// A series that leads the loops astray (they fail on the state it took them to) is undone: the
// state goes back to where it was taken and the solve goes on without a further series, reaching
// the solution the slow way. Both in order: the series acted before it was undone.
TEST(OuterAccelerators, ASeriesThatLedAstrayIsUndoneAndNotTakenAgain)
{
    LitJunction j;
    Script s{0.92};
    s.fail_after_series = true;
    scripted_from_off_solution(j, s);
    const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
    const SolveReport r = los_totaal_dc_stelsel_op_Gummel(j.cv());
    EXPECT_TRUE(r.converged()) << SolveOutcomeText(r.outcome);
    EXPECT_EQ(r.accelerated, Bits({OuterAccelerator::RestOfSeries, OuterAccelerator::BackFromSeries}))
        << Named(r.accelerated);
    // Back at the state the series was taken from, the loops went on from there one step at a time.
    const std::vector<double>& d = script.handed;
    const int series = kSteadyMoves + kSteadyMoves + 2;
    ASSERT_GT(int(d.size()), series + 2);
    EXPECT_LE(d[series], 1e-9);  // the state the series took, on which they failed
    // Back where it was taken from: the state the loops left on the iteration before.
    EXPECT_NEAR(d[series + 1], 0.92 * d[series - 1], 1e-12);
    for (std::size_t k = series + 2; k < d.size(); ++k) EXPECT_NEAR(d[k], 0.92 * d[k - 1], 1e-9) << k;
    // With no further series the loops settle the slow way, their current settling first.
    EXPECT_GT(r.iterations, 3 * series);
}

// The coupled finish acts on a solve whose current is to be resolved, near its solution (a step of
// 0.1 V at 0.7 V, past which the loops' steps settle within one of each loop), and not where the
// caller resolves the current itself.
TEST(OuterAccelerators, TheCoupledFinishActsOnlyWhereTheSolveResolvesItsCurrent)
{
    for (const bool caller_resolves : {false, true}) {
        SCOPED_TRACE(caller_resolves ? "the caller resolves the current" : "the solve does");
        LitJunction j;
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.6, 2).converged());
        std::unique_ptr<SolveHoldScope> scope;
        if (caller_resolves) scope = std::make_unique<SolveHoldScope>(&j.set3().holds, SolveHold::CallerResolvesCurrent);
        const SolveReport r = volgende_iv_punt(j.cv(), 0.6, 0.7, 1);
        ASSERT_TRUE(r.converged());
        EXPECT_EQ(r.accelerated, caller_resolves ? 0u : AcceleratorBit(OuterAccelerator::CoupledFinish))
            << Named(r.accelerated);
    }
}

}  // namespace
