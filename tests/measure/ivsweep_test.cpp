// The I-V sweep driven by a model DC solver: the solver's step puts the device at the asked
// voltage and the extraction gives it a known current J(V), so that the order of the steps, the
// legs, the cuts, what the sweep reports through its control and the curve it hands back can be
// checked point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "measure/ivsweep.h"
#include "measure/pointcurrents.h"
#include "platform/fmtio.h"
#include "solver/currents.h"
#include "solver/voltage_stepping.h"
#include "sweep_fixture.h"

using namespace sweep_test;

namespace {

// The model device: what it was asked to do, in order ("step from>to", "restore V", and the
// control's and the extraction's calls in the one log), where it fails and its current.
struct ModelDevice {
    std::vector<std::string> log;
    int steps = 0;
    std::set<long> failing;                 // voltages (in mV) at which a step fails
    std::function<double(double)> current;  // J(V), mA/cm2, internal convention
};
ModelDevice* model = nullptr;

long Millivolt(double V) { return std::lround(V * 1000.0); }

SolveReport Step(CalculationVariables& cv, double from, double to, int n) {
    EXPECT_EQ(n, 2);
    model->log.push_back(Fmt("%s<%f[p1]>%f[p1]", from, to));
    ++model->steps;
    SolveReport report;
    report.solves = 1;
    if (cv.iter_total == -1) {
        report.outcome = SolveOutcome::StartedFailed;
        return report;
    }
    cv.V = to;
    if (model->failing.count(Millivolt(to)) != 0) {
        cv.iter_total = -1;
        report.outcome = SolveOutcome::IterationLimit;
    }
    return report;
}
void Restore(CalculationVariables& cv, const CalculationVariables& known, int light) {
    EXPECT_EQ(light, 1);
    model->log.push_back(Fmt("%s<R%f[p1]", known.V));
    cv.V = known.V;
    cv.iter_total = known.iter_total;
}
void Extract(const CalculationVariables& cv, CurrentProfiles& out) {
    model->log.push_back(Fmt("%s<extract %f[p1]", cv.V));
    const double J = model->current(cv.V);
    for (int j = 0; j < cv.mesh.n_points; ++j) {
        out.j_tot[j] = J;
        out.j_n[j] = J;
        out.j_p[j] = 0.0;
    }
    out.current = J;
}

// Records what the sweep reports in the model device's log; answers the pause with `answer` from point `pauseAt` on.
class RecordingControl : public SweepControl {
public:
    int pauseAt = -1;
    int answer = 1;
    int points = 0;
    std::vector<std::string> progressLines;
    int beforePoint() override {
        model->log.push_back("before");
        return points++ == pauseAt ? answer : 1;
    }
    void status(int calculating) override { model->log.push_back(Fmt("%s<status %i", calculating)); }
    void progress(const std::string& line) override { progressLines.push_back(line); }
    void pointSolved(CalculationVariables& cv) override { model->log.push_back(Fmt("%s<solved %f[p1]", cv.V)); }
};

SweepSolver ModelSolver() {
    SweepSolver s;
    s.step = Step;
    s.reorder = ReorderVoltagesAroundStartVoltage;   // the DC solver's own two-leg order
    s.restore = Restore;
    s.extract = Extract;
    return s;
}

class IVSweep : public SweepGlobals {
protected:
    ModelDevice device;
    RecordingControl control;
    IVSweepSetup setup;
    IVSweepResult result;
    std::unique_ptr<CalculationVariables> shortCircuit = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> workingPoint = std::make_unique<CalculationVariables>();

    void SetUp() override {
        SweepGlobals::SetUp();
        model = &device;
        device.current = [](double V) { return 20.0 * (V - 0.55); };   // open circuit at 0.55 V
        shortCircuit->V = 0.0;
        shortCircuit->iter_total = 1;
        workingPoint->iter_total = 1;
        setup.voltageSign = 1.0;
        setup.shortCircuit = shortCircuit.get();
        setup.workPoint = workingPoint.get();
        setup.stopAfterVoc = 0;
        setup.solver = ModelSolver();
        cv->iter_total = 1;
    }
    void TearDown() override {
        model = nullptr;
        SweepGlobals::TearDown();
    }
    static SweepAction Sweep(double start, double stop, int points) {
        SweepAction a;
        a.on = 1;
        a.start = start;
        a.stop = stop;
        a.pointsRequested = points;
        return a;
    }
    int Run(SweepAction& a, int startCode) { return calciv(*cv, a, startCode, setup, control, result); }
    // What the application does with a sweep that ran: the curve into the current element.
    void Store() { StoreIVCurve(result.s, result.n, result.nc, gp.idealLightCurrent); }
    // The solver's part of the log: steps and restores, in order.
    std::vector<std::string> Trace() const {
        std::vector<std::string> out;
        for (const std::string& e : device.log)
            if (e.find('>') != std::string::npos || e[0] == 'R') out.push_back(e);
        return out;
    }
    std::vector<double> First(const std::vector<double>& a, int count) const {
        return std::vector<double>(a.begin(), a.begin() + std::min<std::size_t>(count, a.size()));
    }
};

void ExpectVoltages(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "point " << i;
}

TEST_F(IVSweep, OneLegStepsFromPointToPointAndHandsBackTheCurve) {
    DataListElement& e = NewElement();
    SweepAction a = Sweep(0.0, 1.0, 11);
    cv->V = 0.0;
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(result.failed, 0);
    EXPECT_TRUE(result.last.converged());
    EXPECT_EQ(a.pointsComputed, 11);
    EXPECT_EQ(result.n, 11);
    EXPECT_EQ(result.nc, 11);
    ASSERT_EQ(device.steps, 10);   // point 0 is the caller's
    EXPECT_EQ(Trace().front(), "0.0>0.1");
    EXPECT_EQ(Trace().back(), "0.9>1.0");
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(result.s.v_as[i], 0.1 * i, 1e-12);
        EXPECT_NEAR(result.s.dcstroom[i], 20.0 * (0.1 * i - 0.55), 1e-9);
    }
    // Stored as the application stores it, the straight-line curve is listed with its
    // parameters (Voc 0.55 V, Jsc 11 mA/cm2) and drawn.
    Store();
    ASSERT_EQ(e.iv_as.size(), 11u);
    EXPECT_NEAR(e.iv_as[10], 1.0, 1e-12);
    EXPECT_NEAR(e.solarcell.Voc, 0.55, 1e-9);
    EXPECT_NEAR(e.solarcell.Jsc, 11.0, 1e-9);
    int items = 0;
    GetNumListItems(PanelHandle(PanelId::iv), 46, &items);
    EXPECT_EQ(items, 1);
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::iv), 3, &plots);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(e.plothandles[2], plots[0]);
}

// A one-leg sweep from the higher voltage down keeps its descending order; its parameters are
// those of the same curve in ascending order.
TEST_F(IVSweep, DescendingSweepKeepsItsOrderAndIsEvaluated) {
    DataListElement& e = NewElement();
    SweepAction a = Sweep(1.0, 0.0, 11);
    cv->V = 1.0;
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_NEAR(result.s.v_as[0], 1.0, 1e-12);
    EXPECT_NEAR(result.s.v_as[10], 0.0, 1e-12);
    Store();
    EXPECT_NEAR(e.iv_as[0], 1.0, 1e-12);
    EXPECT_NEAR(e.iv_as[10], 0.0, 1e-12);
    EXPECT_EQ(e.solarcell.Voc_determined, 1);
    EXPECT_NEAR(e.solarcell.Voc, 0.55, 1e-9);
    EXPECT_NEAR(e.solarcell.Jsc, 11.0, 1e-9);
    EXPECT_EQ(e.solarcell.Jsc_extrapolated, 0);
}

// The worked example of a two-leg sweep around short circuit: list -0.5 .. 1.0 V in 6 points.
TEST_F(IVSweep, TwoLegsAroundShortCircuitRestartFromTheStoredStateAndEndSorted) {
    SweepAction a = Sweep(-0.5, 1.0, 6);
    cv->V = 0.7;   // whatever the present state is, the sweep starts from the stored one
    ASSERT_EQ(Run(a, START_CODE_SHORT_CIRCUIT), 1);
    const std::vector<std::string> want = {"R0.0",     "0.0>0.1",  "0.1>0.4", "0.4>0.7", "0.7>1.0",
                                           "R0.0",     "0.0>-0.2", "-0.2>-0.5"};
    EXPECT_EQ(Trace(), want);
    EXPECT_EQ(a.pointsComputed, 6);
    EXPECT_EQ(result.nc, 6);
    ExpectVoltages(First(result.s.v_as, 6), {-0.5, -0.2, 0.1, 0.4, 0.7, 1.0});
    // The currents travel with their voltages through the sort.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(result.s.dcstroom[i], 20.0 * (result.s.v_as[i] - 0.55), 1e-9);
}

TEST_F(IVSweep, StopAfterVocInTheFirstLegGoesOnWithTheSecondLeg) {
    setup.stopAfterVoc = 1;
    SweepAction a = Sweep(-0.5, 1.0, 6);
    ASSERT_EQ(Run(a, START_CODE_SHORT_CIRCUIT), 1);
    // The current changes sign between 0.4 and 0.7 V: 1.0 V is dropped, -0.2 V follows at once
    // from the short-circuit state, and 0.7 V against -0.2 V is no sign change.
    const std::vector<std::string> want = {"R0.0", "0.0>0.1", "0.1>0.4", "0.4>0.7", "R0.0", "0.0>-0.2", "-0.2>-0.5"};
    EXPECT_EQ(Trace(), want);
    EXPECT_EQ(a.pointsComputed, 5);
    EXPECT_EQ(result.n, 5);   // the shortened count is what gets stored
    EXPECT_EQ(result.nc, 5);
    ExpectVoltages(First(result.s.v_as, 5), {-0.5, -0.2, 0.1, 0.4, 0.7});
}

TEST_F(IVSweep, StopAfterVocEndsAOneLegSweepAtTheSignChange) {
    DataListElement& e = NewElement();
    setup.stopAfterVoc = 1;
    SweepAction a = Sweep(0.0, 1.0, 11);
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.pointsComputed, 7);   // 0.6 V is the first point past 0.55 V
    EXPECT_EQ(result.n, 7);
    EXPECT_EQ(device.steps, 6);
    Store();
    EXPECT_EQ(e.iv_as.size(), 7u);
    EXPECT_NEAR(e.iv_as[6], 0.6, 1e-12);
}

TEST_F(IVSweep, ZeroCurrentIsNoSignChange) {
    setup.stopAfterVoc = 1;
    device.current = [](double V) { return 20.0 * (V - 0.5); };   // exactly 0 at the 0.5 V point
    SweepAction a = Sweep(0.0, 1.0, 5);
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.pointsComputed, 5);
    EXPECT_EQ(result.n, 5);
}

TEST_F(IVSweep, ConvergenceFailureCutsTheSweepAndKeepsThePointsBefore) {
    DataListElement& e = NewElement();
    SweepAction a = Sweep(0.0, 1.9, 20);   // 0.1 V apart
    device.failing = {500};
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.last.outcome, SolveOutcome::IterationLimit);
    EXPECT_EQ(a.pointsComputed, 5);
    EXPECT_EQ(result.n, 20);
    EXPECT_EQ(result.nc, 5);
    EXPECT_EQ(device.steps, 5);   // nothing is tried after the failure
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, "While calculating I(V) ...");
    EXPECT_EQ(popups[0].message,
              "Convergence failure at V = 0.500000 Volt.\nI(V) calculation cut at V = 0.400000 Volt.");
    // Stored, the element keeps room for the points asked for and the computed ones only.
    Store();
    ASSERT_EQ(e.iv_as.size(), 20u);
    EXPECT_NEAR(e.iv_as[4], 0.4, 1e-12);
    EXPECT_EQ(e.iv_as[5], 0.0);
    EXPECT_EQ(e.ivcurrent[5], 0.0);
}

// A sweep from a present state that is not a solution has nothing to start from.
TEST_F(IVSweep, FailedStartingStateComputesNothing) {
    cv->iter_total = -1;
    cv->V = 0.2;
    SweepAction a = Sweep(0.2, 1.0, 5);
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.last.outcome, SolveOutcome::StartedFailed);
    EXPECT_EQ(result.nc, 0);
    EXPECT_EQ(device.steps, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].message,
              "Convergence failure at V = 0.200000 Volt.\nI(V) calculation cut at V = 0.200000 Volt.");
}

TEST_F(IVSweep, FailureInTheFirstLegEndsTheWholeSweep) {
    SweepAction a = Sweep(-0.5, 1.0, 6);
    device.failing = {700};
    ASSERT_EQ(Run(a, START_CODE_SHORT_CIRCUIT), 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(a.pointsComputed, 2);   // 0.1 and 0.4 V
    for (const std::string& step : Trace()) EXPECT_EQ(step.find(">-"), std::string::npos) << step;
    ExpectVoltages(First(result.s.v_as, 2), {0.1, 0.4});
}

// With a working-point state at one of the list's voltages, that voltage opens the second leg
// and is the restored state itself (a step of zero length).
TEST_F(IVSweep, TwoLegsAroundTheWorkingPoint) {
    setup.workPointVoltage = 0.4;
    workingPoint->V = 0.4;
    SweepAction a = Sweep(0.1, 1.0, 4);   // 0.1, 0.4, 0.7, 1.0
    ASSERT_EQ(Run(a, START_CODE_WORKING_POINT), 1);
    const std::vector<std::string> want = {"R0.4", "0.4>0.7", "0.7>1.0", "R0.4", "0.4>0.4", "0.4>0.1"};
    EXPECT_EQ(Trace(), want);
    ExpectVoltages(First(result.s.v_as, 4), {0.1, 0.4, 0.7, 1.0});
}

// A device whose user convention is the mirror of the internal one: the list and the steps are
// internal, the messages and the stored curve are the user's.
TEST_F(IVSweep, NegativeVoltageSignShowsAndStoresTheUsersVoltages) {
    DataListElement& e = NewElement();
    setup.voltageSign = -1.0;
    zonnecel.voltageSign = -1;
    zonnecel.currentSign = -1;
    SweepAction a = Sweep(0.0, 1.0, 11);   // internal
    device.failing = {300};
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(Trace().back(), "0.2>0.3");
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].message,
              "Convergence failure at V = -0.300000 Volt.\nI(V) calculation cut at V = -0.200000 Volt.");
    ASSERT_FALSE(control.progressLines.empty());
    EXPECT_NE(control.progressLines.back().find("-0.300"), std::string::npos) << control.progressLines.back();
    // The handed-back curve is internal; storing turns it into the user's.
    EXPECT_NEAR(result.s.v_as[2], 0.2, 1e-12);
    Store();
    EXPECT_NEAR(e.iv_as[2], -0.2, 1e-12);
    EXPECT_NEAR(e.ivcurrent[2], -20.0 * (0.2 - 0.55), 1e-9);
}

// Every point is announced before it is stepped to; a converged point is handed to the control
// before its currents are taken; a failed point is not handed over.
TEST_F(IVSweep, ReportsThroughTheControlInOrder) {
    SweepAction a = Sweep(0.0, 1.0, 4);   // 0, 1/3, 2/3, 1
    device.failing = {1000};
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    const std::vector<std::string> want = {
        "before", "status 1", "solved 0.0", "extract 0.0",                //
        "before", "status 1", "0.0>0.3",    "solved 0.3", "extract 0.3",  //
        "before", "status 1", "0.3>0.7",    "solved 0.7", "extract 0.7",  //
        "before", "status 1", "0.7>1.0"};
    EXPECT_EQ(device.log, want);
    EXPECT_EQ(control.progressLines.size(), 4u);
    EXPECT_EQ(result.nc, 3);
}

// A stop or quit answered in the pause ends the sweep before its next point: nothing more is
// stepped and no curve is handed back.
class PausedSweep : public ::testing::WithParamInterface<int>, public IVSweep {};

TEST_P(PausedSweep, EndsWithThePauseAnswerAndHandsBackNothing) {
    const int answer = GetParam();
    control.pauseAt = 2;
    control.answer = answer;
    SweepAction a = Sweep(0.0, 0.8, 5);
    EXPECT_EQ(Run(a, START_CODE_PRESENT), answer);
    EXPECT_EQ(Trace(), std::vector<std::string>{"0.0>0.2"});
    EXPECT_EQ(control.points, 3);
    EXPECT_EQ(device.log.back(), "before");
    EXPECT_EQ(result.nc, 0);
    EXPECT_EQ(result.n, 0);
    EXPECT_TRUE(result.s.v_as.empty());
    EXPECT_TRUE(result.s.dcstroom.empty());
    EXPECT_TRUE(popups.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, PausedSweep, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? "Stop" : "Quit"; });

// Sweeps that are refused before anything is computed: the caller's counts stay, nothing is
// stepped or reported, and the refusal is reported once.
struct RefusalCase {
    const char* name;
    int points;
    int startCode;
    void (*change)(IVSweepSetup&);
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedSweep : public ::testing::WithParamInterface<RefusalCase>, public IVSweep {};

TEST_P(RefusedSweep, ReturnsZeroAndComputesNothing) {
    const RefusalCase& c = GetParam();
    if (c.change != nullptr) c.change(setup);
    SweepAction a = Sweep(-0.5, 1.0, c.points);
    a.pointsComputed = 9;
    result.nc = 7;
    EXPECT_EQ(Run(a, c.startCode), 0);
    EXPECT_EQ(a.pointsComputed, 9);
    EXPECT_EQ(result.nc, 0);
    EXPECT_EQ(result.n, 0);
    EXPECT_TRUE(result.s.v_as.empty());
    EXPECT_TRUE(device.log.empty());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error from function calciv()");
    EXPECT_EQ(popups[0].message, c.message);
}

constexpr const char* kNoSolver = "No DC solution can be stepped: the I(V) sweep is not calculated.";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSweep,
    ::testing::Values(
        RefusalCase{"TooManyPoints", MAX_SWEEP_POINTS + 1, START_CODE_PRESENT, nullptr,
                    "There are more than MAX_NUM_CALCULATION_STEPS = 2001 I(V) points to calculate"},
        // One point has no voltage step.
        RefusalCase{"OnePoint", 1, START_CODE_PRESENT, nullptr, "There must be at least 2 I(V) points to calculate, not 1"},
        RefusalCase{"NoPoints", 0, START_CODE_SHORT_CIRCUIT, nullptr,
                    "There must be at least 2 I(V) points to calculate, not 0"},
        RefusalCase{"NoShortCircuitState", 6, START_CODE_SHORT_CIRCUIT,
                    [](IVSweepSetup& s) { s.shortCircuit = nullptr; }, kNoSolver},
        RefusalCase{"NoWorkingPointState", 6, START_CODE_WORKING_POINT,
                    [](IVSweepSetup& s) { s.workPoint = nullptr; }, kNoSolver},
        RefusalCase{"NoStep", 6, START_CODE_PRESENT, [](IVSweepSetup& s) { s.solver.step = nullptr; }, kNoSolver},
        RefusalCase{"NoExtraction", 6, START_CODE_PRESENT, [](IVSweepSetup& s) { s.solver.extract = nullptr; },
                    kNoSolver}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit itself is allowed; a one-leg start without stored states needs none.
TEST_F(IVSweep, LargestSweepRunsWithoutStoredStates) {
    setup.shortCircuit = nullptr;
    setup.workPoint = nullptr;
    SweepAction a = Sweep(0.0, 1.0, MAX_SWEEP_POINTS);
    ASSERT_EQ(Run(a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.pointsComputed, MAX_SWEEP_POINTS);
    EXPECT_EQ(result.nc, MAX_SWEEP_POINTS);
    EXPECT_TRUE(popups.empty());
}

}  // namespace
