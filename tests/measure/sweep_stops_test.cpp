// VORNA - one-dimensional thin-film device simulator
// The rules that end a sweep, each deciding both ways: a rule that ends the sweep words what it says
// (the code it returns, where it is cut and why), one that does not leaves both as they were.
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "measure/sweep_stops.h"
#include "solver/solve_report.h"

namespace {

SolveReport Ended(SolveOutcome outcome)
{
    SolveReport r;
    r.outcome = outcome;
    return r;
}

// A probe as its solve left it: converged or not, known or not, known to `uncertainty` (mA/cm2), on
// a state whose current resolves `resolution` (mA/cm2).
ProbeSolved Probe(SolveOutcome outcome, bool known, double uncertainty, double resolution = 1e-6)
{
    ProbeSolved p;
    p.report = Ended(outcome);
    p.known = known;
    p.uncertainty = uncertainty;
    p.resolution = resolution;
    return p;
}

}  // namespace

TEST(SweepStops, TheUsersAnswerEndsTheSweepUnlessItIsToGoOn)
{
    const struct {
        int answer;
        bool ends;
        int code;  // what the sweep returns; the code handed in stays when it goes on
    } cases[] = {{1, false, 7}, {0, true, 0}, {2, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        int code = 7;
        EXPECT_EQ(UserEndsSweep(c.answer, code), c.ends);
        EXPECT_EQ(code, c.code);
    }
}

TEST(SweepStops, EachFailedPointEndsTheSweepAndSaysWhereItIsCut)
{
    using O = SolveOutcome;
    const std::vector<double> lambda{400.0, 500.0};
    // The probe's photon current: 1 mA/cm2, so a difference must be known to 1e-3 mA/cm2 at least,
    // on a state whose current resolves 1e-4 mA/cm2 (0.01 points of QE).
    const double photon = 1.0;
    struct Case {
        const char* what;
        std::function<bool(std::string&)> rule;
        std::optional<std::string> says;  // the start of its words; none: the sweep goes on
    };
    const std::optional<std::string> goesOn;
    const Case cases[] = {
        {"a voltage point that converged",
         [](std::string& f) { return VoltagePointFailed(Ended(O::Converged), "I(V)", 0.5, 0.4, 1.0, f); }, goesOn},
        {"a voltage point that did not converge",
         [](std::string& f) { return VoltagePointFailed(Ended(O::IterationLimit), "I(V)", 0.5, 0.4, 1.0, f); },
         "Convergence failure at V = 0.500000 Volt.\nI(V) calculation cut at V = 0.400000 Volt."},
        {"a voltage point whose currents cycled, said in the terminal convention",
         [](std::string& f) { return VoltagePointFailed(Ended(O::CurrentCycle), "C(V)", 0.3, 0.2, -1.0, f); },
         "Convergence failure at V = -0.300000 Volt.\nC(V) calculation cut at V = -0.200000 Volt."},
        {"a frequency solved", [](std::string& f) { return FrequencyFailed(0, 1e3, f); }, goesOn},
        {"a frequency not solved", [](std::string& f) { return FrequencyFailed(1, 1e3, f); },
         "No small-signal solution at f = "},
        {"a probe known well enough",
         [&](std::string& f) { return WavelengthFailed(Probe(O::Converged, true, 1e-4), lambda, 1, photon, 1.0, f); },
         goesOn},
        {"a probe known to just the least accuracy",
         [&](std::string& f) { return WavelengthFailed(Probe(O::Converged, true, 1e-3), lambda, 1, photon, 1.0, f); },
         goesOn},
        {"a probe known only beyond the least accuracy",
         [&](std::string& f) { return WavelengthFailed(Probe(O::Converged, true, 2e-3), lambda, 1, photon, 1.0, f); },
         "Convergence failure at lambda = 500.00 nm.\nQE calculation cut at lambda = 400.00 nm.\nIts current "
         "difference is known only to"},
        {"a probe on a state that resolves just the accuracy asked",
         [&](std::string& f) {
             return WavelengthFailed(Probe(O::Converged, true, 1e-4, 1e-4), lambda, 1, photon, 1.0, f);
         },
         goesOn},
        // 0.02 points of QE: a probe whose steps settled there was given before, with nothing said.
        {"a probe on a state that resolves less than the accuracy asked",
         [&](std::string& f) {
             return WavelengthFailed(Probe(O::Converged, true, 1e-4, 2e-4), lambda, 1, photon, 1.0, f);
         },
         "Convergence failure at lambda = 500.00 nm.\nQE calculation cut at lambda = 400.00 nm.\nIts state "
         "resolves the current only to 0.0002 mA/cm2, more than 1e-4 of the probe's photon current"},
        {"a probe whose difference is not known",
         [&](std::string& f) { return WavelengthFailed(Probe(O::Converged, false, 1e-4), lambda, 1, photon, 1.0, f); },
         "Convergence failure at lambda = 500.00 nm.\nQE calculation cut at lambda = 400.00 nm.\nIts current "
         "difference is not known"},
        {"the first probe, not converged",
         [&](std::string& f) { return WavelengthFailed(Probe(O::LoopFailed, true, 1e-4), lambda, 0, photon, 1.0, f); },
         "Convergence failure at lambda = 400.00 nm.\nNo QE calculation was done"},
        {"a probe whose uncertainty is not a number",
         [&](std::string& f) {
             return WavelengthFailed(Probe(O::Converged, true, std::numeric_limits<double>::quiet_NaN()), lambda, 1,
                                     photon, 1.0, f);
         },
         "Convergence failure at lambda = 500.00 nm."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure = "as it was";
        EXPECT_EQ(c.rule(failure), c.says.has_value());
        if (c.says) EXPECT_EQ(failure.rfind(*c.says, 0), 0u) << failure;
        else EXPECT_EQ(failure, "as it was");
    }
}

// A probe whose solve failed says why, whatever way it failed: the equation that does not hold and
// where (a dark QE probe on a cell with strong band tails failed with its loops, and said only where
// the sweep was cut), else how the solve ended; and the ways of the stepping tried. A probe solved
// but not known well enough says nothing of a failed solve.
TEST(SweepStops, AFailedProbeSaysWhichEquationFailsWhere)
{
    using O = SolveOutcome;
    const std::vector<double> lambda{475.0, 500.0};
    ProbeSolved departs = Probe(O::LoopFailed, true, 1e-4);
    departs.report.check.rows[int(SolutionEquation::Holes)] = RowDeparture{2.5e-2, 120, 0.75, 2};
    departs.report.waysTried = 1u << int(SolveWay::Settings);
    const ProbeSolved limit = Probe(O::IterationLimit, true, 1e-4);
    const ProbeSolved unresolved = Probe(O::Converged, true, 2e-3);
    const struct {
        const char* what;
        ProbeSolved probe;
        std::vector<std::string> says, saysNot;
    } cases[] = {
        {"loops failed where the hole equation departs", departs,
         {"QE calculation cut at lambda = 475.00 nm.", "hole continuity equation", "x = 0.75 um", "Ways tried"},
         {"ended without a solution"}},
        {"the iteration limit on a state that breaks no law", limit,
         {"ended without a solution", SolveOutcomeText(O::IterationLimit)}, {"continuity equation"}},
        {"a probe solved, known too coarsely", unresolved, {"known only to"}, {"ended without", "Ways tried"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string failure;
        ASSERT_TRUE(WavelengthFailed(c.probe, lambda, 1, 1.0, 1.0, failure));
        for (const std::string& w : c.says) EXPECT_NE(failure.find(w), std::string::npos) << w << "\n" << failure;
        for (const std::string& w : c.saysNot) EXPECT_EQ(failure.find(w), std::string::npos) << w << "\n" << failure;
    }
}

// A probe stronger than the whole bias light is named as such where its wavelength failed, with both
// currents; a weaker probe, and any probe in the dark (no bias light to measure against), adds nothing.
TEST(SweepStops, AProbeStrongerThanTheBiasLightIsNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        double photon, bias;  // mA/cm2
        bool named;
    } cases[] = {
        {"the default probe on a tandem", 481.0, 35.7, true},
        {"a probe just above the bias light", 36.0, 35.7, true},
        {"a probe equal to the bias light", 35.7, 35.7, false},
        {"a probe of 0.1 mW/cm2", 0.0886, 35.7, false},
        {"in the dark", 481.0, 0.0, false},
        {"a bias current that is not a number", 481.0, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = ProbeBeyondBiasLight(c.photon, c.bias);
        EXPECT_EQ(!said.empty(), c.named) << said;
        if (!c.named) continue;
        EXPECT_NE(said.find("no small signal"), std::string::npos) << said;
        EXPECT_NE(said.find(fmt::format("{:.3g} mA/cm2", c.photon)), std::string::npos) << said;
        EXPECT_NE(said.find(fmt::format("{:.3g} mA/cm2", c.bias)), std::string::npos) << said;
    }
}

// The stop after Voc ends a leg where the current changes sign within it: the first of two legs
// (points 0..3, the second from 4), or the sweep. A change between the two legs is none.
TEST(SweepStops, TheStopAfterVocEndsTheLegWhereTheCurrentChangesSign)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<double> J;
        int i, startIndex;
        OpenCircuit stop;
    } cases[] = {
        {"no change in one leg", {-3, -2, -1}, 2, -1, OpenCircuit::NotPassed},
        {"a change in one leg", {-3, -2, 1}, 2, -1, OpenCircuit::SweepEnds},
        {"a current of zero is no change", {-3, 0, 1}, 1, -1, OpenCircuit::NotPassed},
        {"a current that is not a number", {-3, nan}, 1, -1, OpenCircuit::NotPassed},
        {"the first point", {1}, 0, -1, OpenCircuit::NotPassed},
        {"a change in the first of two legs", {-3, 1, 2, 3, -4}, 1, 4, OpenCircuit::LegEnds},
        {"a change from the first leg to the second", {-3, -2, -1, -1, 4}, 4, 4, OpenCircuit::NotPassed},
        {"a change in the second leg", {-3, -2, -1, -1, -4, 5}, 5, 4, OpenCircuit::SweepEnds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenCircuitPassed(c.J, c.i, c.startIndex), c.stop);
    }
}

// A probe's current is known once two successive solves agree to the tolerance, the later having
// stepped; a solve that took no step counts only at the finest termination, and the first solve never.
TEST(SweepStops, AProbesCurrentIsKnownWhenTwoStepsAgree)
{
    const struct {
        const char* what;
        bool first;
        int iterations;
        bool finest;
        double before, now;
        bool known;
    } cases[] = {
        {"two stepped solves that agree", false, 5, false, 10.0, 10.0 + 1e-7, true},
        {"two stepped solves that differ", false, 5, false, 10.0, 10.0 + 1e-5, false},
        {"agreeing at the tolerance itself", false, 5, false, 0.0, 1e-6, true},
        {"the first solve", true, 5, false, 0.0, 0.0, false},
        {"a solve that took no step", false, 1, false, 10.0, 10.0, false},
        {"a solve without a step at the finest termination", false, 1, true, 10.0, 10.0, true},
        {"a current that is not a number", false, 5, false, 10.0, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CurrentKnownAcrossTerminations(c.first, c.iterations, c.finest, c.before, c.now, 1e-6), c.known);
    }
    EXPECT_TRUE(FinestTerminationReached(1e-9, 1e-9));
    EXPECT_TRUE(FinestTerminationReached(1e-10, 1e-9));
    EXPECT_FALSE(FinestTerminationReached(1e-8, 1e-9));
}

// A probe's solve whose loops ended on a state that is no solution goes on at a tighter termination
// while one is left; every other failure ends the point where it is.
TEST(SweepStops, OnlyAStateThatIsNoSolutionGoesOnAtTighterTerminations)
{
    const struct {
        SolveOutcome outcome;
        bool finest, goesOn;
    } cases[] = {
        {SolveOutcome::NotASolution, false, true},     {SolveOutcome::NotASolution, true, false},
        {SolveOutcome::IterationLimit, false, false},  {SolveOutcome::CurrentCycle, false, false},
        {SolveOutcome::LoopFailed, false, false},      {SolveOutcome::Unrepresentable, false, false},
        {SolveOutcome::TimeLimit, false, false},       {SolveOutcome::StartedFailed, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContinuesAtTighterTerminations(c.outcome, c.finest), c.goesOn)
            << "outcome " << int(c.outcome) << (c.finest ? " at the finest" : "");
}
