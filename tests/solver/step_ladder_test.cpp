// VORNA - one-dimensional thin-film device simulator
// The ladder of ways that solves a DC step: when each way applies (both ways), the order they are
// asked in, each way alone taking a step to the one solution there is, and the ladder in order
// taking a step whose first solve fails further, naming the way that reached it or the ways tried.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "lit_junction.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/coupled_iteration.h"
#include "solver/currents.h"
#include "solver/dc_driver.h"
#include "solver/initial_mesh.h"
#include "solver/iterate_ft.h"
#include "solver/solution_check.h"
#include "solver/steady_state.h"
#include "solver/step_ladder.h"
#include "solver/unknowns.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;

namespace {


// A lit p-n junction of the device fixture, solved in equilibrium and under its light.
using testdevice::LitJunction;

unsigned bit(SolveWay w) { return 1u << unsigned(w); }

std::array<int, kSolveHolds> counts(const SolveHolds& h)
{
    return {h.count(SolveHold::FixedMesh), h.count(SolveHold::CallerResolvesCurrent),
            h.count(SolveHold::AttemptsUnreported), h.count(SolveHold::RemeshCarriesLevels)};
}

// Occupation stages that throw from within a solve under a hold the ladder raised: that of a way's
// unreported failures (above the one hold the test raises itself), that of the cold way's re-mesh.
int throw_in_attempt(CalculationVariables& cv)
{
    if (cv.cp->holds.count(SolveHold::AttemptsUnreported) > 1) throw std::runtime_error("out of an attempt");
    return IterateFt(cv);
}

int throw_where_levels_carried(CalculationVariables& cv)
{
    if (cv.cp->holds.on(SolveHold::RemeshCarriesLevels)) throw std::runtime_error("out of the cold way");
    return IterateFt(cv);
}

// The lit junction solved to 0.2 V, then taught the coupled scheme by a step that, each loop held
// to one outer iteration, the settings' scheme cannot take and the coupled one can.
void TeachCoupledScheme(LitJunction& j)
{
    ASSERT_TRUE(onder_belichting(j.cv()).converged());
    ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.2, 3).converged());
    j.set3().convergence.maxiter = 1;
    ASSERT_EQ(volgende_iv_punt(j.cv(), 0.2, 0.5, 2).way, SolveWay::CoupledFromBefore);
    ASSERT_TRUE(Taught(j.cv()).coupledReaches);
}

}  // namespace

TEST(StepLadder, EachWayAppliesWhereItsConditionsHoldAndNowhereElse)
{
    const auto with = [](auto set) {
        WayConditions c;
        set(c);
        return c;
    };
    const WayConditions plain;  // a step, nothing taught, settings' scheme not coupled, room temperature
    struct Case {
        const char* name;
        SolveWay way;
        WayConditions conditions;
        bool applies;
    };
    const Case cases[] = {
        {"taught: carried estimate formed", SolveWay::Taught, with([](WayConditions& c) { c.carriedFormed = true; }),
         true},
        {"taught: coupled reaches", SolveWay::Taught, with([](WayConditions& c) { c.taughtCoupled = true; }), true},
        {"taught: nothing taught", SolveWay::Taught, plain, false},
        {"taught: carried taught but not formed", SolveWay::Taught,
         with([](WayConditions& c) { c.taughtCarried = true; }), false},
        {"taught: coupled taught, settings coupled already", SolveWay::Taught, with([](WayConditions& c) {
             c.taughtCoupled = true;
             c.settingsCoupled = true;
         }),
         false},
        {"settings: always", SolveWay::Settings, plain, true},
        {"settings: no step", SolveWay::Settings, with([](WayConditions& c) { c.step = false; }), true},
        {"carried: a step, nothing taught", SolveWay::Carried, plain, true},
        {"carried: taught already", SolveWay::Carried, with([](WayConditions& c) { c.taughtCarried = true; }), false},
        {"carried: no step", SolveWay::Carried, with([](WayConditions& c) { c.step = false; }), false},
        {"coupled from before: always", SolveWay::CoupledFromBefore, with([](WayConditions& c) { c.step = false; }),
         true},
        {"from ended: always", SolveWay::FromEnded, with([](WayConditions& c) { c.settingsCoupled = true; }), true},
        {"coupled from ended", SolveWay::CoupledFromEnded, plain, true},
        {"coupled from ended: settings coupled", SolveWay::CoupledFromEnded,
         with([](WayConditions& c) { c.settingsCoupled = true; }), false},
        {"cold: below room", SolveWay::Cold, with([](WayConditions& c) { c.belowRoom = true; }), true},
        {"cold: at room", SolveWay::Cold, plain, false},
        {"sub-steps", SolveWay::SubSteps, plain, true},
        {"sub-steps: no step", SolveWay::SubSteps, with([](WayConditions& c) { c.step = false; }), false},
        {"finer sub-steps: coarser stalled", SolveWay::FinerSubSteps,
         with([](WayConditions& c) { c.stalledScheme = true; }), false},
        {"finer sub-steps: the coupled ones stalled", SolveWay::FinerSubSteps,
         with([](WayConditions& c) { c.stalledCoupled = true; }), true},
        {"coupled sub-steps: the scheme's stalled", SolveWay::CoupledSubSteps,
         with([](WayConditions& c) { c.stalledScheme = true; }), true},
        {"coupled finer sub-steps: coarser stalled", SolveWay::CoupledFinerSubSteps,
         with([](WayConditions& c) { c.stalledCoupled = true; }), false},
        {"coupled sub-steps: no step", SolveWay::CoupledSubSteps, with([](WayConditions& c) { c.step = false; }),
         false},
        {"none: never", SolveWay::None, plain, false},
    };
    for (const Case& c : cases) EXPECT_EQ(WayApplies(c.way, c.conditions), c.applies) << c.name;
}

// The order is the ladder's: what the device taught first, then the settings' scheme; the ways taken
// further from the cheapest start to the dearest, the coarser sub-steps before the finer, the
// settings' scheme before the coupled one. Each way stands once and has a name.
TEST(StepLadder, TheWaysStandInTheOrderTheyAreAsked)
{
    const SolveWay order[] = {SolveWay::Taught,          SolveWay::Settings,        SolveWay::Carried,
                              SolveWay::CoupledFromBefore, SolveWay::FromEnded,     SolveWay::CoupledFromEnded,
                              SolveWay::Cold,            SolveWay::SubSteps,        SolveWay::FinerSubSteps,
                              SolveWay::CoupledSubSteps, SolveWay::CoupledFinerSubSteps};
    const auto& ladder = StepLadder();
    ASSERT_EQ(ladder.size(), std::size(order));
    std::set<std::string> names;
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        EXPECT_EQ(ladder[i].way, order[i]) << i;
        EXPECT_EQ(ladder[i].stage, i < 2 ? LadderStage::First : LadderStage::Further) << i;
        EXPECT_EQ(ladder[i].subSteps > 0, ladder[i].start == WayStart::SubSteps) << i;
        names.insert(SolveWayText(ladder[i].way));
    }
    EXPECT_EQ(names.size(), ladder.size());
    // The finer sub-steps divide the step more than the coarser.
    EXPECT_GT(ladder[8].subSteps, ladder[7].subSteps);
    EXPECT_GT(ladder[10].subSteps, ladder[9].subSteps);
    // The ways tried are told in the ladder's order.
    EXPECT_EQ(WaysTriedText(bit(SolveWay::SubSteps) | bit(SolveWay::Settings)),
              std::string("Ways tried: ") + SolveWayText(SolveWay::Settings) + "; " +
                  SolveWayText(SolveWay::SubSteps) + ".");
    EXPECT_EQ(WaysTriedText(0), "");
}

// There is one solution at a bias: each way alone takes the step to it, with the same terminal
// current as the ladder, on a state that holds the laws of a solution, and names itself.
TEST(StepLadder, EachWayAloneTakesTheStepToTheOneSolution)
{
    constexpr double V1 = 0.2, V2 = 0.3;
    LitJunction reference;
    ASSERT_TRUE(onder_belichting(reference.cv()).converged());
    ASSERT_TRUE(volgende_iv_punt(reference.cv(), 0.0, V1, 3).converged());
    StateUnknowns before;
    KeepUnknowns(reference.cv(), before);
    CurrentProfiles profiles;
    ASSERT_TRUE(volgende_iv_punt(reference.cv(), V1, V2, 2).converged());
    ExtractCurrentProfiles(reference.cv(), profiles);
    const double J = profiles.current;
    ASSERT_TRUE(std::isfinite(J));

    for (const LadderWay& way : StepLadder()) {
        SCOPED_TRACE(SolveWayText(way.way));
        LitJunction j;
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        // The carried estimate needs a last step that ends where this one starts.
        ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, V1, 3).converged());
        StateUnknowns from;
        KeepUnknowns(j.cv(), from);
        const SolveReport r = SolveStepByWay(j.cv(), from, V1, V2, way.way);
        ASSERT_TRUE(r.converged()) << SolveOutcomeText(r.outcome);
        EXPECT_EQ(r.way, way.way);
        EXPECT_NE(r.waysTried & bit(way.way), 0u);
        EXPECT_NEAR(j.cv().V, V2, 1e-12);
        ExtractCurrentProfiles(j.cv(), profiles);
        EXPECT_NEAR(profiles.current, J, 1e-3 * std::fabs(J));
        EXPECT_TRUE(CheckSolution(j.cv(), &profiles).holds());
    }
}

// A step whose first solve settles within the outer limit (on its last allowed iteration included) is
// reached by the settings' scheme alone. One whose first solve cannot is taken further in the ladder's
// order: the ways that apply are tried until one reaches the state, and the report names it (a
// coupled way that reached a state the settings' scheme did not teaches the calculation so). Where
// none does (every loop held to one step), the report is the first solve's failure with every way
// that applied tried, and the state is marked failed. The step of 0.3 V is longer than the last
// (0.1 V): no carried estimate.
TEST(StepLadder, AFailedFirstSolveIsTakenFurtherInOrder)
{
    const unsigned firstThenCoupled = bit(SolveWay::Settings) | bit(SolveWay::CoupledFromBefore);
    // At room temperature: no cold way; the finer sub-steps left out where the coarser failed at
    // their first.
    const unsigned everyWay = firstThenCoupled | bit(SolveWay::FromEnded) | bit(SolveWay::CoupledFromEnded) |
                              bit(SolveWay::SubSteps) | bit(SolveWay::CoupledSubSteps);
    struct Case {
        int maxiter;
        int subLoopMaxiter;  // each loop's own limit
        SolveWay reached;    // None: no way reached the state
        unsigned tried;
    };
    for (const Case& c : {Case{3, 1000, SolveWay::Settings, bit(SolveWay::Settings)},
                          Case{1, 1000, SolveWay::CoupledFromBefore, firstThenCoupled},
                          Case{1, 1, SolveWay::None, everyWay}}) {
        SCOPED_TRACE(testing::Message() << c.maxiter << " / " << c.subLoopMaxiter);
        LitJunction j;
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.2, 3).converged());
        ASSERT_FALSE(Taught(j.cv()).coupledReaches);
        j.set3().convergence.maxiter = c.maxiter;
        j.set3().convergence.subLoopMaxiter.fill(c.subLoopMaxiter);
        const SolveReport r = volgende_iv_punt(j.cv(), 0.2, 0.5, 2);
        EXPECT_EQ(r.converged(), c.reached != SolveWay::None) << SolveOutcomeText(r.outcome);
        EXPECT_EQ(r.way, c.reached);
        EXPECT_EQ(r.waysTried, c.tried) << WaysTriedText(r.waysTried);
        EXPECT_EQ(Taught(j.cv()).coupledReaches, c.reached == SolveWay::CoupledFromBefore);
        if (c.reached == SolveWay::None) EXPECT_EQ(j.cv().iter_total, -1);
        else EXPECT_NEAR(j.cv().V, 0.5, 1e-12);
    }
}

// Under the hold that keeps the ladder to its first stage, a first solve that fails is the step's
// failure as it stands: no way of taking it further is tried, and nothing is taught. Without the hold
// the same step (each potential loop held to one outer iteration) is reached by the coupled scheme
// from the state before it.
TEST(StepLadder, AFirstStageOnlyHoldLeavesAFailedFirstSolveToItsCaller)
{
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "not held");
        LitJunction j;
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.2, 3).converged());
        j.set3().convergence.maxiter = 1;
        SolveReport r;
        {
            const SolveHoldScope attempt(&j.set3().holds, SolveHold::AttemptsUnreported);
            const SolveHoldScope firstStage(held ? &j.set3().holds : nullptr, SolveHold::FirstStageOnly);
            r = volgende_iv_punt(j.cv(), 0.2, 0.5, 2);
        }
        EXPECT_EQ(r.converged(), !held) << SolveOutcomeText(r.outcome);
        EXPECT_EQ(r.waysTried, held ? bit(SolveWay::Settings) : bit(SolveWay::Settings) | bit(SolveWay::CoupledFromBefore))
            << WaysTriedText(r.waysTried);
        EXPECT_EQ(Taught(j.cv()).coupledReaches, !held);
        EXPECT_EQ(j.set3().holds.count(SolveHold::FirstStageOnly), 0);
    }
}

// What the device taught is the calculation's, not a state's. A step that a coupled way alone
// reached teaches it, and the next step of the same leg starts with the coupled scheme (the taught
// way). A leg that starts again from a kept state, even one kept after the lesson, starts with what
// the stages before the legs taught: with nothing, its step goes first by the settings' scheme and
// learns anew; with the lesson taught there, by the taught way. A calculation set up anew starts
// knowing nothing.
TEST(TaughtRecord, ALessonSteersItsOwnLegAndNoOther)
{
    LitJunction j;
    ASSERT_NO_FATAL_FAILURE(TeachCoupledScheme(j));
    const TaughtRecord& taught = Taught(j.cv());
    ASSERT_NE(taught.lastStep, nullptr);
    auto kept = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*kept, j.cv());

    // The same leg goes on as taught.
    EXPECT_EQ(volgende_iv_punt(j.cv(), 0.5, 0.6, 2).way, SolveWay::Taught);

    // A leg from the state kept at 0.5 V after the lesson learns it anew ...
    ASSERT_EQ(ReturnToAKnownStartingPoint(j.cv(), *kept, 0), 0);
    EXPECT_FALSE(taught.coupledReaches);
    EXPECT_EQ(taught.lastStep, nullptr);
    const SolveReport leg = volgende_iv_punt(j.cv(), 0.5, 0.6, 2);
    EXPECT_EQ(leg.way, SolveWay::CoupledFromBefore);
    EXPECT_NE(leg.waysTried & bit(SolveWay::Settings), 0u) << WaysTriedText(leg.waysTried);
    EXPECT_TRUE(taught.coupledReaches);

    // ... unless the stages before the legs taught it.
    EndStagesBeforeLegs(*j.set3().taught);
    ASSERT_EQ(ReturnToAKnownStartingPoint(j.cv(), *kept, 0), 0);
    EXPECT_TRUE(taught.coupledReaches);
    EXPECT_EQ(taught.lastStep, nullptr);
    EXPECT_EQ(volgende_iv_punt(j.cv(), 0.5, 0.6, 2).way, SolveWay::Taught);

    CreateCalculationVariables(j.cv(), j.gp.get(), &j.set3(), 0, 1);
    EXPECT_FALSE(taught.coupledReaches);
    EXPECT_FALSE(j.set3().taught->beforeLegs.coupledReaches);
    EXPECT_EQ(taught.lastStep, nullptr);
}

// The coupled scheme failed on this very step: the step's separate loops no longer hand a swing of
// the currents to it, in a device without tunnelling as in one with it; what the device taught
// before the step is back when the step ends. The loops are scripted to fail at every call, each
// call noting its scheme and what the calculation takes as taught then.
namespace {

struct LoopCall {
    int method;
    bool taught;
};
std::vector<LoopCall> loopCalls;

int failing_loops(CalculationVariables& cv, int method)
{
    loopCalls.push_back({method, Taught(cv).coupledReaches});
    return -1;
}

}  // namespace

TEST(TaughtRecord, ACoupledFailureOnAStepUnteachesTheSeparateLoopsOfThatStepOnly)
{
    LitJunction j;
    ASSERT_NO_FATAL_FAILURE(TeachCoupledScheme(j));
    ASSERT_FALSE(BandToBandRates(j.cv()));

    loopCalls.clear();
    j.set3().settings.dcIterationHooks.OuterLoops = failing_loops;
    SolveReport r;
    {
        const SolveHoldScope unreported(&j.set3().holds, SolveHold::AttemptsUnreported);
        r = volgende_iv_punt(j.cv(), 0.5, 0.6, 2);
    }
    j.set3().settings.dcIterationHooks.OuterLoops = nullptr;
    EXPECT_FALSE(r.converged());
    // The taught coupled scheme goes first; the separate loops run only after it failed, untaught.
    ASSERT_GE(loopCalls.size(), 2u);
    EXPECT_EQ(loopCalls.front().method, ITERATION_COUPLED);
    EXPECT_TRUE(loopCalls.front().taught);
    int separate = 0;
    for (const LoopCall& c : loopCalls) {
        if (c.method == ITERATION_COUPLED) continue;
        ++separate;
        EXPECT_FALSE(c.taught);
    }
    EXPECT_GT(separate, 0);
    EXPECT_TRUE(Taught(j.cv()).coupledReaches);
}

// The coupled scheme the device taught starts a step from the estimate that carries the last step
// on, which lies within its Newton steps' reach: it reaches the state in fewer of them than the same
// scheme from the estimate that spreads the step over the device, and both reach the one state.
TEST(TaughtRecord, TheTaughtCoupledSchemeStartsFromTheCarriedEstimate)
{
    LitJunction j;
    ASSERT_NO_FATAL_FAILURE(TeachCoupledScheme(j));
    ASSERT_EQ(volgende_iv_punt(j.cv(), 0.5, 0.6, 2).way, SolveWay::Taught);
    ASSERT_TRUE(Taught(j.cv()).coupledReaches);
    ASSERT_FALSE(Taught(j.cv()).extrapolationReaches);
    StateUnknowns before;
    KeepUnknowns(j.cv(), before);
    auto currents = std::make_unique<CurrentProfiles>();
    struct Reached {
        int newtonSteps;
        double current;
    };
    const auto reach = [&](SolveWay way) {
        const SolveReport r = SolveStepByWay(j.cv(), before, 0.6, 0.7, way);
        EXPECT_TRUE(r.converged()) << SolveWayText(way) << ": " << SolveOutcomeText(r.outcome);
        EXPECT_EQ(r.way, way);
        const int steps = j.cv().iter_psi;
        extraheer_stroom_into(j.cv(), *currents);
        return Reached{steps, currents->current};
    };
    const Reached carried = reach(SolveWay::Taught);
    const Reached spread = reach(SolveWay::CoupledFromBefore);
    EXPECT_LT(carried.newtonSteps, spread.newtonSteps);
    EXPECT_NEAR(carried.current, spread.current, 1e-4 * std::fabs(spread.current));
}

// A failure report names why on every road: the equation and place that do not hold where the state
// breaks one, else how the solve ended; then the ways tried, in the ladder's order. A converged
// report has none.
TEST(StepLadder, AFailureReportNamesWhyAndTheWaysTried)
{
    SolveReport converged;
    converged.waysTried = bit(SolveWay::Settings);
    EXPECT_EQ(FailureReport(converged, 1.0), "");

    SolveReport ended;
    ended.outcome = SolveOutcome::IterationLimit;
    ended.voltage = 0.5;
    EXPECT_EQ(FailureReport(ended, -1.0),
              std::string("The solve at V = -0.5000 Volt ended without a solution: ") +
                  SolveOutcomeText(SolveOutcome::IterationLimit));

    SolveReport broken = ended;
    broken.check.voltage = 0.5;
    broken.check.rows[int(SolutionEquation::Holes)].departure = 1.0;
    broken.check.rows[int(SolutionEquation::Holes)].at = 0.25;
    broken.waysTried = bit(SolveWay::CoupledFromBefore) | bit(SolveWay::Settings);
    const std::string text = FailureReport(broken, 1.0);
    EXPECT_EQ(text.rfind(SolutionVerdict(broken.check, 1.0), 0), 0u) << text;
    EXPECT_NE(text.find("x = 0.25 um"), std::string::npos) << text;
    EXPECT_NE(text.find(WaysTriedText(broken.waysTried)), std::string::npos) << text;
}

// A solve that stopped (at its iteration limit, in a cycle) on a state whose rows all hold still
// names the equation and place where it came nearest to breaking: the largest departure as a part
// of its equation's tolerance, not the largest departure as such (Poisson's rows are allowed ten
// times more than the carriers'). A state whose rows were never judged names none.
TEST(StepLadder, AFailureOnAStateThatBreaksNoLawNamesTheEquationNearestToBreaking)
{
    struct Row {
        double departure;
        int point;  // -1: not judged
        double at;
    };
    struct Case {
        const char* what;
        std::array<Row, 3> rows;  // Poisson, electrons, holes
        const char* named;        // nullptr: no equation named
        const char* place;
    };
    const Case cases[] = {
        {"no row judged", {{{0.0, -1, 0.0}, {0.0, -1, 0.0}, {0.0, -1, 0.0}}}, nullptr, nullptr},
        {"the electrons nearest, the potential's departure larger",
         {{{4e-3, 10, 0.1}, {5e-4, 20, 0.2}, {1e-4, 30, 0.3}}},
         "nearest is the electron continuity equation, which departs by 0.0005",
         "x = 0.2 um (mesh point 21)"},
        {"the potential nearest", {{{9e-3, 10, 0.1}, {1e-4, 20, 0.2}, {2e-4, 30, 0.3}}},
         "nearest is Poisson's equation, which departs by 0.009", "x = 0.1 um (mesh point 11)"},
        {"only the potential judged", {{{1e-3, 4, 0.05}, {0.0, -1, 0.0}, {0.0, -1, 0.0}}},
         "nearest is Poisson's equation", "x = 0.05 um (mesh point 5)"},
    };
    // The potential's correction is named beside the rows where it comes nearer to its tolerance
    // than they do to theirs, and only there.
    const double corrections[] = {0.0, 0.5 * kPotentialCorrectionTolerance, 0.95 * kPotentialCorrectionTolerance};
    for (const Case& c : cases) {
        for (const double correction : corrections) {
            SCOPED_TRACE(std::string(c.what) + ", potential correction " + std::to_string(correction));
            SolveReport r;
            r.check.potentialCorrection = correction;
            r.outcome = SolveOutcome::IterationLimit;
            r.voltage = 0.0;
            r.check.voltage = 0.0;
            for (int e = 0; e < 3; ++e) {
                r.check.rows[e].departure = c.rows[e].departure;
                r.check.rows[e].point = c.rows[e].point;
                r.check.rows[e].at = c.rows[e].at;
            }
            r.waysTried = bit(SolveWay::Settings);
            ASSERT_TRUE(r.check.holds());
            const std::string text = FailureReport(r, 1.0);
            const std::string ended = std::string("The solve at V = 0.0000 Volt ended without a solution: ") +
                                      SolveOutcomeText(SolveOutcome::IterationLimit);
            EXPECT_EQ(text.rfind(ended, 0), 0u) << text;
            EXPECT_NE(text.find(WaysTriedText(r.waysTried)), std::string::npos) << text;
            if (c.named == nullptr) {
                EXPECT_EQ(text.find("nearest"), std::string::npos) << text;
                continue;
            }
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
            EXPECT_NE(text.find(c.place), std::string::npos) << text;
            double part = 0.0;
            for (int e = 0; e < 3; ++e)
                if (c.rows[e].point >= 0) part = std::max(part, c.rows[e].departure / EquationTolerance(e));
            EXPECT_EQ(text.find("from solving Poisson's equation") != std::string::npos,
                      correction / kPotentialCorrectionTolerance > part)
                << text;
            // The clause stands between how the solve ended and the ways tried.
            EXPECT_LT(text.find("nearest"), text.find(WaysTriedText(r.waysTried))) << text;
        }
    }
}

// The holds the ladder raises end with the step, however it ends, and the state solves with the
// calculation's settings again: after a step its first solve reached, one taken further and reached,
// one that no way reached, and one left by an exception from a solve under a hold the ladder raised
// (the unreported failures of its ways, the levels the cold way's re-mesh carries). A hold raised
// outside the step stays as it was.
TEST(StepLadder, TheHoldsOfAStepEndWithItHoweverItEnds)
{
    struct Case {
        const char* what;
        int maxiter;
        int subLoopMaxiter;
        std::optional<SolveWay> only;                // the one way to take; none: the ladder
        int (*occupations)(CalculationVariables&);  // throws from within a way; nullptr: the solver's own
        bool reached;
    };
    const Case cases[] = {
        {"reached by the first solve", 3, 1000, std::nullopt, nullptr, true},
        {"taken further and reached", 1, 1000, std::nullopt, nullptr, true},
        {"reached by no way", 1, 1, std::nullopt, nullptr, false},
        {"an exception from a way taken further", 1, 1000, std::nullopt, throw_in_attempt, false},
        {"an exception from the cold way", 1000, 1000, SolveWay::Cold, throw_where_levels_carried, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LitJunction j;
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        ASSERT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.2, 3).converged());
        const SolveHoldScope outside(&j.set3().holds, SolveHold::AttemptsUnreported);
        const auto before = counts(j.set3().holds);
        j.set3().convergence.maxiter = c.maxiter;
        j.set3().convergence.subLoopMaxiter.fill(c.subLoopMaxiter);
        j.set3().settings.dcIterationHooks.IterateFt = c.occupations;
        StateUnknowns from;
        KeepUnknowns(j.cv(), from);
        const auto step = [&]() {
            return c.only ? SolveStepByWay(j.cv(), from, 0.2, 0.5, *c.only) : volgende_iv_punt(j.cv(), 0.2, 0.5, 2);
        };
        if (c.occupations != nullptr) EXPECT_THROW(step(), std::runtime_error);
        else EXPECT_EQ(step().converged(), c.reached);
        EXPECT_EQ(j.cv().cp, &j.set3());
        EXPECT_EQ(counts(j.set3().holds), before);
    }
}
