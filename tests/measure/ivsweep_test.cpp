// The I-V sweep driven by a model DC solver: the solver's step puts the device at the asked
// voltage and the refresh gives it a known current J(V), so that the order of the steps, the
// legs, the cuts and the stored curve can be checked point by point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "measure/ivsweep.h"
#include "measure/pointcurrents.h"
#include "platform/fmtio.h"
#include "solver/steady_state.h"
#include "sweep_fixture.h"

using namespace sweep_test;

namespace {

// What the model solver was asked to do, in order: "step from to" or "restore V".
struct Call {
    std::string what;
    double from = 0.0, to = 0.0;
};

struct ModelSolver {
    std::vector<Call> calls;
    std::set<long> failing;                 // voltages (in mV) at which a step fails
    std::function<double(double)> current;  // J(V), mA/cm2, internal convention
    int pauseAnswer = 1;
    int pauses = 0;
};
ModelSolver* model = nullptr;

long Millivolt(double V) { return std::lround(V * 1000.0); }

void Step(CalculationVariables& cv, double from, double to, int n) {
    EXPECT_EQ(n, 2);
    model->calls.push_back({"step", from, to});
    if (cv.iter_total == -1) {
        CONVERGENTIEFALING = 1;
        return;
    }
    cv.V = to;
    CONVERGENTIEFALING = model->failing.count(Millivolt(to)) ? 1 : 0;
    if (CONVERGENTIEFALING == 1) cv.iter_total = -1;
}
void Restore(CalculationVariables& cv, const CalculationVariables& known, int light) {
    EXPECT_EQ(light, 1);
    model->calls.push_back({"restore", known.V, known.V});
    cv.V = known.V;
    cv.iter_total = known.iter_total;
}
void Refresh(CalculationVariables* cv, int) {
    const double J = model->current(cv->V);
    for (int j = 0; j < cv->mesh.n_points; ++j) {
        j_tot[j] = J;
        j_n[j] = J;
        j_p[j] = 0.0;
    }
}
int Pausing() { return 1; }
int Pause(int) {
    ++model->pauses;
    return model->pauseAnswer;
}

class IVSweep : public SweepGlobals {
protected:
    ModelSolver solver;
    CalculationVariables savedShortCircuit, savedWorkingPoint;
    void SetUp() override {
        SweepGlobals::SetUp();
        model = &solver;
        solver.current = [](double V) { return 20.0 * (V - 0.55); };   // open circuit at 0.55 V
        sweepSolverHooks.volgende_iv_punt = Step;
        sweepSolverHooks.ReturnToAKnownStartingPoint = Restore;
        sweepSolverHooks.update_eb_panel = Refresh;
        sweepControlHooks = SweepControlHooks{};
        savedShortCircuit.V = kortsluitcv.V;
        savedWorkingPoint.V = werkpuntcv.V;
        kortsluitcv.V = 0.0;
        kortsluitcv.iter_total = 1;
        cv->iter_total = 1;
        CONVERGENTIEFALING = 0;
        SetCtrlVal(actiepanelhandle, 37, 0);
    }
    void TearDown() override {
        kortsluitcv.V = savedShortCircuit.V;
        werkpuntcv.V = savedWorkingPoint.V;
        model = nullptr;
        SweepGlobals::TearDown();
    }
    ActionSweeps Sweep(double start, double stop, int points) {
        ActionSweeps a;
        a.sweep[SWEEP_IV].on = 1;
        a.sweep[SWEEP_IV].start = start;
        a.sweep[SWEEP_IV].stop = stop;
        a.sweep[SWEEP_IV].pointsRequested = points;
        return a;
    }
    // The voltages stepped to, in order, and where the state was restored.
    std::vector<std::string> Trace() const {
        std::vector<std::string> out;
        for (const Call& c : solver.calls)
            out.push_back(c.what == "step" ? Fmt("%s<%f[p1]>%f[p1]", c.from, c.to) : Fmt("%s<R%f[p1]", c.from));
        return out;
    }
    std::vector<double> Stored(const std::vector<double>& a, int count) {
        return std::vector<double>(a.begin(), a.begin() + count);
    }
};

void ExpectVoltages(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "point " << i;
}

TEST_F(IVSweep, OneLegStepsFromPointToPointAndStoresTheCurve) {
    DataListElement& e = NewElement();
    ActionSweeps a = Sweep(0.0, 1.0, 11);
    cv->V = 0.0;
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(IVConvergenceFailure, 0);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 11);
    EXPECT_EQ(e.actions.sweep[SWEEP_IV].pointsRequested, 11);
    ASSERT_EQ(solver.calls.size(), 10u);   // point 0 is the caller's
    EXPECT_NEAR(solver.calls[0].from, 0.0, 1e-12);
    EXPECT_NEAR(solver.calls[9].to, 1.0, 1e-12);
    ASSERT_EQ(e.iv_as.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(e.iv_as[i], 0.1 * i, 1e-12);
        EXPECT_NEAR(e.ivcurrent[i], 20.0 * (0.1 * i - 0.55), 1e-9);
    }
    // The straight-line curve is listed with its parameters: Voc 0.55 V, Jsc 11 mA/cm2.
    EXPECT_NEAR(e.solarcell.Voc, 0.55, 1e-9);
    EXPECT_NEAR(e.solarcell.Jsc, 11.0, 1e-9);
    int items = 0;
    GetNumListItems(ivpanelhandle, 46, &items);
    EXPECT_EQ(items, 1);
    std::vector<int> plots;
    GetGraphPlots(ivpanelhandle, 3, &plots);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(e.plothandles[2], plots[0]);
}

// A one-leg sweep from the higher voltage down stores a descending curve; its parameters are
// those of the same curve in ascending order.
TEST_F(IVSweep, DescendingSweepKeepsItsOrderAndIsEvaluated) {
    DataListElement& e = NewElement();
    ActionSweeps a = Sweep(1.0, 0.0, 11);
    cv->V = 1.0;
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_NEAR(e.iv_as[0], 1.0, 1e-12);
    EXPECT_NEAR(e.iv_as[10], 0.0, 1e-12);
    EXPECT_EQ(e.solarcell.Voc_determined, 1);
    EXPECT_NEAR(e.solarcell.Voc, 0.55, 1e-9);
    EXPECT_NEAR(e.solarcell.Jsc, 11.0, 1e-9);
    EXPECT_EQ(e.solarcell.Jsc_extrapolated, 0);
}

// The worked example of a two-leg sweep around short circuit: list -0.5 .. 1.0 V in 6 points.
TEST_F(IVSweep, TwoLegsAroundShortCircuitRestartFromTheStoredStateAndEndSorted) {
    DataListElement& e = NewElement();
    ActionSweeps a = Sweep(-0.5, 1.0, 6);
    cv->V = 0.7;   // whatever the present state is, the sweep starts from the stored one
    ASSERT_EQ(calciv(*cv, a, START_CODE_SHORT_CIRCUIT), 1);
    const std::vector<std::string> want = {"R0.0",     "0.0>0.1",  "0.1>0.4", "0.4>0.7", "0.7>1.0",
                                           "R0.0",     "0.0>-0.2", "-0.2>-0.5"};
    EXPECT_EQ(Trace(), want);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 6);
    ExpectVoltages(Stored(e.iv_as, 6), {-0.5, -0.2, 0.1, 0.4, 0.7, 1.0});
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(e.ivcurrent[i], 20.0 * (e.iv_as[i] - 0.55), 1e-9);
}

TEST_F(IVSweep, StopAfterVocInTheFirstLegGoesOnWithTheSecondLeg) {
    DataListElement& e = NewElement();
    SetCtrlVal(actiepanelhandle, 37, 1);
    ActionSweeps a = Sweep(-0.5, 1.0, 6);
    ASSERT_EQ(calciv(*cv, a, START_CODE_SHORT_CIRCUIT), 1);
    // The current changes sign between 0.4 and 0.7 V: 1.0 V is dropped, -0.2 V follows at once
    // from the short-circuit state, and 0.7 V against -0.2 V is no sign change.
    const std::vector<std::string> want = {"R0.0", "0.0>0.1", "0.1>0.4", "0.4>0.7", "R0.0", "0.0>-0.2", "-0.2>-0.5"};
    EXPECT_EQ(Trace(), want);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 5);
    EXPECT_EQ(e.actions.sweep[SWEEP_IV].pointsRequested, 5);
    ExpectVoltages(Stored(e.iv_as, 5), {-0.5, -0.2, 0.1, 0.4, 0.7});
}

TEST_F(IVSweep, StopAfterVocEndsAOneLegSweepAtTheSignChange) {
    DataListElement& e = NewElement();
    SetCtrlVal(actiepanelhandle, 37, 1);
    ActionSweeps a = Sweep(0.0, 1.0, 11);
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 7);   // 0.6 V is the first point past 0.55 V
    EXPECT_EQ(e.actions.sweep[SWEEP_IV].pointsRequested, 7);
    EXPECT_EQ(e.iv_as.size(), 7u);
}

TEST_F(IVSweep, ZeroCurrentIsNoSignChange) {
    NewElement();
    SetCtrlVal(actiepanelhandle, 37, 1);
    solver.current = [](double V) { return 20.0 * (V - 0.5); };   // exactly 0 at the 0.5 V point
    ActionSweeps a = Sweep(0.0, 1.0, 5);
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 5);
}

TEST_F(IVSweep, ConvergenceFailureCutsTheSweepAndKeepsThePointsBefore) {
    DataListElement& e = NewElement();
    ActionSweeps a = Sweep(0.0, 1.9, 20);   // 0.1 V apart
    solver.failing = {500};
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(IVConvergenceFailure, 1);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 5);
    EXPECT_EQ(e.actions.sweep[SWEEP_IV].pointsRequested, 20);
    ASSERT_EQ(e.iv_as.size(), 20u);
    EXPECT_NEAR(e.iv_as[4], 0.4, 1e-12);
    EXPECT_EQ(e.iv_as[5], 0.0);
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].title, "While calculating I(V) ...");
    EXPECT_EQ(popups[0].message,
              "Convergence failure at V = 0.500000 Volt.\nI(V) calculation cut at V = 0.400000 Volt.");
}

TEST_F(IVSweep, FailureInTheFirstLegEndsTheWholeSweep) {
    DataListElement& e = NewElement();
    ActionSweeps a = Sweep(-0.5, 1.0, 6);
    solver.failing = {700};
    ASSERT_EQ(calciv(*cv, a, START_CODE_SHORT_CIRCUIT), 1);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 2);   // 0.1 and 0.4 V
    for (const Call& c : solver.calls) EXPECT_GE(c.to, 0.0);
    ExpectVoltages(Stored(e.iv_as, 2), {0.1, 0.4});
}

TEST_F(IVSweep, PointCountLimits) {
    NewElement();
    ActionSweeps a = Sweep(0.0, 1.0, MAX_SWEEP_POINTS + 1);
    a.sweep[SWEEP_IV].pointsComputed = 9;
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error from function calciv()");
    EXPECT_EQ(popups[0].message, "There are more than MAX_NUM_CALCULATION_STEPS = 2001 I(V) points to calculate");
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, 9);
    EXPECT_TRUE(solver.calls.empty());
    // One point has no voltage step: refused with a message as well.
    a = Sweep(0.0, 1.0, 1);
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 0);
    EXPECT_EQ(popups.size(), 2u);
    a = Sweep(0.0, 1.0, MAX_SWEEP_POINTS);
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(a.sweep[SWEEP_IV].pointsComputed, MAX_SWEEP_POINTS);
}

TEST_F(IVSweep, WithoutADCSolverTheSweepIsRefused) {
    sweepSolverHooks.volgende_iv_punt = nullptr;
    ActionSweeps a = Sweep(0.0, 1.0, 3);
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 0);
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(IVSweep, StopOrQuitInThePauseStoresNothing) {
    DataListElement& e = NewElement();
    sweepControlHooks.pausestatus = Pausing;
    sweepControlHooks.Pause = Pause;
    solver.pauseAnswer = 0;
    ActionSweeps a = Sweep(0.0, 1.0, 5);
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 0);
    EXPECT_TRUE(e.iv_as.empty());
    solver.pauseAnswer = 2;
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 2);
    solver.pauseAnswer = 1;
    EXPECT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    EXPECT_EQ(solver.pauses, 2 + 5);
}

// A device whose user convention is the mirror of the internal one: the list and the steps are
// internal, the messages and the stored curve are the user's.
TEST_F(IVSweep, NegativeVoltageSignShowsAndStoresTheUsersVoltages) {
    DataListElement& e = NewElement();
    zonnecel.voltageSign = -1;
    zonnecel.currentSign = -1;
    ActionSweeps a = Sweep(0.0, 1.0, 11);   // internal
    solver.failing = {300};
    ASSERT_EQ(calciv(*cv, a, START_CODE_PRESENT), 1);
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups[0].message,
              "Convergence failure at V = -0.300000 Volt.\nI(V) calculation cut at V = -0.200000 Volt.");
    EXPECT_NEAR(e.iv_as[2], -0.2, 1e-12);
    EXPECT_NEAR(e.ivcurrent[2], -20.0 * (0.2 - 0.55), 1e-9);
}

// With a working-point state at one of the list's voltages, that voltage opens the second leg
// and is the restored state itself (a step of zero length).
TEST_F(IVSweep, TwoLegsAroundTheWorkingPoint) {
    DataListElement& e = NewElement();
    wp.voltage = 0.4;
    werkpuntcv.V = 0.4;
    werkpuntcv.iter_total = 1;
    ActionSweeps a = Sweep(0.1, 1.0, 4);   // 0.1, 0.4, 0.7, 1.0
    ASSERT_EQ(calciv(*cv, a, START_CODE_WORKING_POINT), 1);
    const std::vector<std::string> want = {"R0.4", "0.4>0.7", "0.7>1.0", "R0.4", "0.4>0.4", "0.4>0.1"};
    EXPECT_EQ(Trace(), want);
    ExpectVoltages(Stored(e.iv_as, 4), {0.1, 0.4, 0.7, 1.0});
}

}  // namespace
