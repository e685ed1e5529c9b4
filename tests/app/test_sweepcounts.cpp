// Number of points of the sweeps on the action panel, the arrow step of numeric controls, and the MIS mode.
#include <cmath>
#include <string>

#include "app/runstate.h"
#include "app/sweepcounts.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/ui_runtimectrl.h"
#include "problemfile/lifecycle.h"
#include "shell_fixture.h"
#include "model/globals.h"

namespace {

constexpr const char* kLimitText = "Number of calculation points is limited to 2001!";

class SweepCounts : public StartedShell {
protected:
    // Sets start, stop, step and points of a sweep, then commits the given control as the user would.
    void Edit(int start, int stop, int step, int points, double s, double e, double d, int n, int committed)
    {
        const int a = PanelHandle(PanelId::actie);
        SetCtrlVal(a, start, s);
        SetCtrlVal(a, stop, e);
        SetCtrlVal(a, step, d);
        SetCtrlVal(a, points, n);
        UpdateNumberOfPoints(a, committed, EVENT_COMMIT, nullptr, 0, 0);
    }
    int LimitWarnings() const
    {
        int n = 0;
        for (const PopupRequest& p : popups) {
            EXPECT_EQ("Warning !", p.title);
            EXPECT_EQ(kLimitText, p.message);
            ++n;
        }
        return n;
    }
};

TEST_F(SweepCounts, LinearRuleHoldsTheIncrementOrThePoints)
{
    struct Case {
        double start, stop, step;
        int points, committed;   // the control the user changed
        int expectPoints;
        double expectStep;
        int warnings;
    } cases[] = {
        {0, 1, 0.1, 5, PANEL_ACTIE_IV_STEP, 11, 0.1, 0},
        {0, 1, 0.3, 5, PANEL_ACTIE_IV_STEP, 4, 1.0 / 3.0, 0},
        {0, 1, 0.1, 5, PANEL_ACTIE_IV_STOP, 11, 0.1, 0},
        {1, 0, 0.1, 5, PANEL_ACTIE_IV_START, 11, 0.1, 0},   // falling sweep: same count, positive step
        {0, 1000, 0.1, 5, PANEL_ACTIE_IV_STEP, 2001, 0.5, 1},
        {0, 1, 0.1, 1, PANEL_ACTIE_NPOINTS_IV, 2, 1.0, 0},
        {-0.4, 0.6, 0.1, 6, PANEL_ACTIE_NPOINTS_IV, 6, 0.2, 0},
        {0.5, 0.5, 0.1, 9, PANEL_ACTIE_IV_STEP, 2, 0.0, 0},    // start equal to stop
        {0.5, 0.5, 0.1, 9, PANEL_ACTIE_NPOINTS_IV, 2, 0.0, 0},
        {0.0, 0.0, 0.1, 9, PANEL_ACTIE_NPOINTS_IV, 2, 0.0, 0},  // both zero count as equal too
        {0, 1, 0.0, 7, PANEL_ACTIE_IV_STEP, 7, 1.0 / 6.0, 0},   // no usable step: the points stand
        {0, 1, -0.25, 7, PANEL_ACTIE_IV_STEP, 7, 1.0 / 6.0, 0},
    };
    for (const Case& c : cases) {
        popups.clear();
        Edit(PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_IV_STEP, PANEL_ACTIE_NPOINTS_IV, c.start, c.stop,
             c.step, c.points, c.committed);
        const std::string what = std::to_string(c.start) + ".." + std::to_string(c.stop) + " by " +
                                 std::to_string(c.step) + " n " + std::to_string(c.points);
        EXPECT_EQ(c.expectPoints, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV)) << what;
        EXPECT_NEAR(c.expectStep, D(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP), 1e-12) << what;
        EXPECT_EQ(c.warnings, LimitWarnings()) << what;
        // Start and stop are never moved by the rule.
        EXPECT_EQ(c.start, D(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_START)) << what;
        EXPECT_EQ(c.stop, D(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP)) << what;
    }
}

TEST_F(SweepCounts, EachSweepUsesItsOwnControls)
{
    // C-V and QE follow the linear rule on their own controls; the I-V controls are left alone.
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, 21);
    Edit(PANEL_ACTIE_CV_START, PANEL_ACTIE_CV_STOP, PANEL_ACTIE_CV_STEP, PANEL_ACTIE_NPOINTS_CV, -1, 1, 0.25, 3,
         PANEL_ACTIE_CV_STEP);
    EXPECT_EQ(9, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CV));
    Edit(PANEL_ACTIE_QE_START, PANEL_ACTIE_QE_STOP, PANEL_ACTIE_QE_STEP, PANEL_ACTIE_NPOINTS_QE, 300, 900, 10, 3,
         PANEL_ACTIE_QE_STOP);
    EXPECT_EQ(61, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_QE));
    EXPECT_EQ(21, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV));
    // Events other than commit and controls outside the sweeps change nothing.
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_QE_STEP, 100.0);
    UpdateNumberOfPoints(PanelHandle(PanelId::actie), PANEL_ACTIE_QE_STEP, EVENT_VAL_CHANGED, nullptr, 0, 0);
    UpdateNumberOfPoints(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(61, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_QE));
    EXPECT_TRUE(popups.empty());
}

TEST_F(SweepCounts, LogarithmicRuleHoldsThePointsPerDecade)
{
    struct Case {
        double start, stop, perDecade;
        int points, committed, expectPoints;
        double expectPerDecade;
        int warnings;
    } cases[] = {
        {1e3, 1e6, 10, 5, PANEL_ACTIE_CF_PERDECADE, 31, 10, 0},
        {1e6, 1e3, 10, 5, PANEL_ACTIE_CF_START, 31, 10, 0},
        {1, 1e9, 300, 5, PANEL_ACTIE_CF_STOP, 2001, 2000.0 / 9.0, 1},
        {1e2, 1e8, 3, 13, PANEL_ACTIE_NPOINTS_CF, 13, 2, 0},
        {1e4, 1e4, 7, 13, PANEL_ACTIE_CF_PERDECADE, 2, 7, 0},   // equal ends: 2 points, per decade kept
        {0, 1e4, 7, 13, PANEL_ACTIE_CF_START, 13, 7, 0},        // no logarithm of 0: nothing recomputed
    };
    for (const Case& c : cases) {
        popups.clear();
        Edit(PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_CF_PERDECADE, PANEL_ACTIE_NPOINTS_CF, c.start,
             c.stop, c.perDecade, c.points, c.committed);
        const std::string what = std::to_string(c.start) + ".." + std::to_string(c.stop);
        EXPECT_EQ(c.expectPoints, I(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CF)) << what;
        EXPECT_NEAR(c.expectPerDecade, D(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_PERDECADE), 1e-9) << what;
        EXPECT_EQ(c.warnings, LimitWarnings()) << what;
    }
    // A new start or stop frequency also sets its arrow step.
    Edit(PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_CF_PERDECADE, PANEL_ACTIE_NPOINTS_CF, 5e3, 1e6, 10, 5,
         PANEL_ACTIE_CF_START);
    double step = 0;
    GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_START, CtrlAttr::Increment, &step);
    EXPECT_DOUBLE_EQ(1e3, step);
}

TEST_F(SweepCounts, TheStepReadLastDecidesWhenAListSetsBoth)
{
    // An action list sets the points and then the step, calling the rule after each.
    const int a = PanelHandle(PanelId::actie);
    SetCtrlVal(a, PANEL_ACTIE_IV_START, 0.0);
    SetCtrlVal(a, PANEL_ACTIE_IV_STOP, 0.8);
    SetCtrlVal(a, PANEL_ACTIE_NPOINTS_IV, 5);
    UpdateNumberOfPoints(a, PANEL_ACTIE_NPOINTS_IV, EVENT_COMMIT, nullptr, 0, -1);
    SetCtrlVal(a, PANEL_ACTIE_IV_STEP, 0.05);
    UpdateNumberOfPoints(a, PANEL_ACTIE_IV_STEP, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_EQ(17, I(a, PANEL_ACTIE_NPOINTS_IV));
    EXPECT_NEAR(0.05, D(a, PANEL_ACTIE_IV_STEP), 1e-12);
}

TEST_F(SweepCounts, PointsBeyondTheLimitAreCutWithAWarning)
{
    // The action panel's points controls stop at 2001 themselves; the rule also bounds controls without a range
    // (values set by an action list or a script on any panel).
    const int a = PanelHandle(PanelId::actie);
    const int s = NewCtrl(a, CtrlKind::Numeric, "start", 0, 0), e = NewCtrl(a, CtrlKind::Numeric, "stop", 0, 0),
              d = NewCtrl(a, CtrlKind::Numeric, "step", 0, 0), n = NewCtrl(a, CtrlKind::Numeric, "points", 0, 0);
    SetCtrlVal(a, s, 0.0);
    SetCtrlVal(a, e, 1.0);
    SetCtrlVal(a, d, 0.3);
    SetCtrlVal(a, n, 5000);
    // An unknown field recomputes nothing and shows nothing.
    ChangeNumberOfPointsLin(a, s, e, d, n, 4);
    EXPECT_EQ(5000, I(a, n));
    EXPECT_DOUBLE_EQ(0.3, D(a, d));
    EXPECT_TRUE(popups.empty());
    ChangeNumberOfPointsLin(a, s, e, d, n, SWEEPFIELD_POINTS);
    EXPECT_EQ(2001, I(a, n));
    EXPECT_DOUBLE_EQ(1.0 / 2000.0, D(a, d));
    EXPECT_EQ(1, LimitWarnings());
    popups.clear();
    SetCtrlVal(a, e, 1e3);
    SetCtrlVal(a, d, 1000.0);   // points per decade
    SetCtrlVal(a, s, 1e-3);
    ChangeNumberOfPointsLog(a, s, e, d, n, SWEEPFIELD_START);
    EXPECT_EQ(2001, I(a, n));
    EXPECT_NEAR(2000.0 / 6.0, D(a, d), 1e-9);
    EXPECT_EQ(1, LimitWarnings());
}

TEST_F(SweepCounts, IntegerRuleMovesTheStopToWholeSteps)
{
    // No panel of the program uses the integer form yet: four plain numerics made for the test serve.
    const int a = PanelHandle(PanelId::actie);
    const int s = NewCtrl(a, CtrlKind::Numeric, "start", 0, 0), e = NewCtrl(a, CtrlKind::Numeric, "stop", 0, 0),
              d = NewCtrl(a, CtrlKind::Numeric, "step", 0, 0), n = NewCtrl(a, CtrlKind::Numeric, "points", 0, 0);
    struct Case {
        int start, stop, step, points, field;
        int expectStop, expectStep, expectPoints;
    } cases[] = {
        {10, 20, 3, 2, SWEEPFIELD_STEP, 19, 3, 4},
        {20, 10, 3, 2, SWEEPFIELD_STEP, 11, 3, 4},
        {10, 14, 1, 50, SWEEPFIELD_POINTS, 14, 1, 5},   // no more points than whole steps
        {10, 10, 1, 50, SWEEPFIELD_POINTS, 10, 0, 2},
    };
    for (const Case& c : cases) {
        SetCtrlVal(a, s, c.start);
        SetCtrlVal(a, e, c.stop);
        SetCtrlVal(a, d, c.step);
        SetCtrlVal(a, n, c.points);
        ChangeNumberOfPointsLinInt(a, s, e, d, n, c.field);
        EXPECT_EQ(c.expectStop, I(a, e)) << c.start << ".." << c.stop;
        EXPECT_EQ(c.expectStep, I(a, d)) << c.start << ".." << c.stop;
        EXPECT_EQ(c.expectPoints, I(a, n)) << c.start << ".." << c.stop;
    }
}

TEST_F(SweepCounts, ArrowStepIsAPowerOfTenBelowTheValue)
{
    struct Case {
        double value, step;
    } cases[] = {{5e15, 1e15}, {1.5e15, 1e14}, {100, 10}, {25, 10}, {0.05, 0.01}, {0.01, 0.001},
                 {0, 0.1},     {-3, 0.1},      {1, 0.1},  {2, 1}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.step, ArrowStepFor(c.value), c.step * 1e-12) << c.value;
        if (c.value > 0) {
            EXPECT_LT(ArrowStepFor(c.value), c.value) << c.value;
        }
    }
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, 5e15);
    LogarithmicIncrement(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, EVENT_COMMIT, nullptr, 0, 0);
    double step = 0;
    GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, CtrlAttr::Increment, &step);
    EXPECT_DOUBLE_EQ(1e15, step);
}

// ---- MIS mode ----

class MISMode : public StartedShell {
protected:
    // A device of the given layers; 'i' marks an insulating layer (electron mobility 0), 's' a semiconductor.
    void Device(const std::string& layers)
    {
        current_cell.numberOfLayers = static_cast<int>(layers.size());
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Profile& mu = current_cell.layer[i].material.mu_n;
            mu.left = mu.right = layers[i] == 'i' ? 0.0 : 100.0;
        }
    }
};

TEST_F(MISMode, OfferedOnlyForOneInsulatorAtAnEnd)
{
    struct Case {
        const char* layers;
        int allowed;
    } cases[] = {{"i", 0}, {"s", 0}, {"ss", 0}, {"is", 1}, {"si", 1}, {"sss", 0},
                 {"iss", 1}, {"ssi", 1}, {"sis", 0}, {"isi", 0}, {"iis", 0}, {"", 0}};
    for (const Case& c : cases) {
        Device(c.layers);
        EXPECT_EQ(c.allowed, IsMISModeAllowed()) << c.layers;
        for (std::size_t i = 0; i < std::string(c.layers).size(); ++i)
            EXPECT_EQ(c.layers[i] == 'i' ? 1 : 0, layerIsInsulator[i]) << c.layers << " layer " << i;
    }
    // A mobility above the limit at one side only is not an insulator.
    Device("is");
    current_cell.layer[0].material.mu_n.right = 1e-3;
    EXPECT_EQ(0, IsMISModeAllowed());
}

TEST_F(MISMode, ActionButtonsShowTheSwitchOnlyWhenAllowed)
{
    AllFilesFound = 1;
    zonnecel.numberOfLayers = 2;
    Device("si");
    DimUnDimActionButtons();
    EXPECT_EQ(1, Visible(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON));
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON, 1);
    MIS_mode = 1;
    Device("ss");
    DimUnDimActionButtons();
    EXPECT_EQ(0, Visible(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON));
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON));
    EXPECT_EQ(0, MIS_mode);
}

TEST_F(MISMode, TheMISSwitchExcludesTheOtherMeasurements)
{
    const int a = PanelHandle(PanelId::actie);
    const int others[] = {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON};
    for (int c : others) SetCtrlVal(a, c, 1);
    SetCtrlVal(a, PANEL_ACTIE_MIS_ON, 1);
    SetMISMode(a, PANEL_ACTIE_MIS_ON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(1, MIS_mode);
    for (int c : others) EXPECT_EQ(0, I(a, c)) << c;
    EXPECT_EQ(1, Visible(a, PANEL_ACTIE_MISLED));

    // A measurement switch turned off changes nothing; one turned on ends the MIS mode.
    SetMISMode(a, PANEL_ACTIE_CV_ON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(1, MIS_mode);
    SetCtrlVal(a, PANEL_ACTIE_CF_ON, 1);
    SetMISMode(a, PANEL_ACTIE_CF_ON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(0, MIS_mode);
    EXPECT_EQ(0, I(a, PANEL_ACTIE_MIS_ON));
    EXPECT_EQ(0, Visible(a, PANEL_ACTIE_MISLED));

    // The MIS switch turned off again; other panels and events are ignored.
    SetCtrlVal(a, PANEL_ACTIE_MIS_ON, 1);
    SetMISMode(a, PANEL_ACTIE_MIS_ON, EVENT_COMMIT, nullptr, 0, 0);
    SetMISMode(PanelHandle(PanelId::eb), PANEL_ACTIE_IV_ON, EVENT_COMMIT, nullptr, 0, 0);
    SetMISMode(a, PANEL_ACTIE_IV_ON, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_EQ(1, MIS_mode);
    SetCtrlVal(a, PANEL_ACTIE_MIS_ON, 0);
    SetMISMode(a, PANEL_ACTIE_MIS_ON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(0, MIS_mode);
    EXPECT_EQ(0, Visible(a, PANEL_ACTIE_MISLED));
}

TEST_F(MISMode, TheUserReachesItThroughThePanel)
{
    // The I-V switch carries the callback: switching it on as a user clears the MIS mode.
    MIS_mode = 1;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON, 1);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 1);
    EXPECT_EQ(0, MIS_mode);
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON));
    // Typing a number of points runs the rule.
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_START, 0.0);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 1.0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, 5);
    EXPECT_NEAR(0.25, D(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP), 1e-12);
}

}  // namespace
