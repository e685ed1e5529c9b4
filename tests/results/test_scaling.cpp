// The scaling dialog and the linear/logarithmic switches of the result graphs. The user's answers to
// the dialog are scripted actions that run while it waits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "results/axisscaling.h"
#include "results/scaling.h"

using namespace display_test;

namespace {

// Fixture for tests that open the dialog from a result panel. The dialog waits inside the commit
// that opens it, so its answers have to be queued first; the axis of the graph is read back only
// after that commit has returned.
class Scaling : public DisplayPanels {
protected:
    // Queues one action that runs fill and then presses the button, OK unless told otherwise.
    // Nothing runs here: fill is called later, while the dialog waits, so whatever it captures by
    // reference must still exist when the opening commit runs.
    void Answer(std::function<void()> fill, int button = PANEL_SCALE_OK) {
        PushUserAction([fill, button] {
            fill();
            SimulateCommit(PanelHandle(PanelId::scale), button);
        });
    }
    struct AxisState {
        int mode = -1, map = -1;
        double lo = 0, hi = 0;
    };
    // Gathers the scaling mode with its limits and the linear or logarithmic map, which come from
    // two separate calls, so that a test can compare them as one snapshot.
    static AxisState State(int panel, int graph, Axis axis) {
        AxisState s;
        GetAxisScalingMode(panel, graph, axis, &s.mode, &s.lo, &s.hi);
        GetAxisMapMode(panel, graph, axis, &s.map);
        return s;
    }
    // Reads the dialog at the moment of the call. To learn what the user sees, call this and the
    // two readers below from within a scripted action, not after the dialog has been answered.
    static int Dimmed(int control) {
        int v = 0;
        GetCtrlAttribute(PanelHandle(PanelId::scale), control, CtrlAttr::Dimmed, &v);
        return v;
    }
    static int Shown(int control) {
        int v = 0;
        GetCtrlAttribute(PanelHandle(PanelId::scale), control, CtrlAttr::Visible, &v);
        return v;
    }
    static std::string Value(int control) {
        std::string s;
        GetCtrlVal(PanelHandle(PanelId::scale), control, &s);
        return s;
    }
};

// The fields manual, lo and hi are what the user enters; mode, appliedLo and appliedHi are what
// the graph must have afterwards.
struct RangeCase {
    const char* name;
    Axis axis;
    int manual;
    double lo, hi;
    int mode;
    double appliedLo, appliedHi;
};

TEST_F(Scaling, OkAppliesTheRangeMadeUsable) {
    // Limits for y that both lie within this threshold of zero count as zero. The entry 1e-16 to
    // -1e-16 is therefore expected as -z to z and not merely swapped, while 3 to 3 is widened to 3
    // to 4 on either axis.
    const double z = AXIS_ZERO_THRESHOLD;
    const RangeCase cases[] = {
        {"reversed x", Axis::X, 1, 5, 2, VAL_MANUAL, 2, 5},
        {"empty x", Axis::X, 1, 3, 3, VAL_MANUAL, 3, 4},
        {"zero x gets width 1", Axis::X, 1, 0, 0, VAL_MANUAL, 0, 1},
        {"zero y is the fixed band, even automatic", Axis::Y, 0, 0, 0, VAL_MANUAL, -z, z},
        {"tiny reversed y", Axis::Y, 1, 1e-16, -1e-16, VAL_MANUAL, -z, z},
        {"empty y", Axis::Y, 1, 3, 3, VAL_MANUAL, 3, 4},
        {"automatic y", Axis::Y, 0, 1, 2, VAL_AUTOSCALE, 1, 2},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool x = c.axis == Axis::X;
        // Capturing the loop variables by reference works because the action is used up by the
        // commit just below, in the same iteration. Only the axis under test is filled in; the
        // other keeps what the dialog showed on opening.
        Answer([&] {
            SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMANUAL : PANEL_SCALE_YMANUAL, c.manual);
            SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMIN : PANEL_SCALE_YMIN, c.lo);
            SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMAX : PANEL_SCALE_YMAX, c.hi);
        });
        SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
        const AxisState s = State(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, c.axis);
        EXPECT_EQ(s.mode, c.mode);
        // The limits are compared for a manual axis only, so the 1 and 2 expected in the automatic
        // row are not checked.
        if (c.mode == VAL_MANUAL) {
            EXPECT_DOUBLE_EQ(s.lo, c.appliedLo);
            EXPECT_DOUBLE_EQ(s.hi, c.appliedHi);
        }
    }
    // Starts at 1 so that the check can pass only if the attribute was really read as 0, that is,
    // if the dialog no longer is a popup after the last answer.
    int popup = 1;
    GetPanelAttribute(PanelHandle(PanelId::scale), PanelAttr::IsPopup, &popup);
    EXPECT_EQ(popup, 0);
}

TEST_F(Scaling, OpeningShowsTheGraphAsItIs) {
    // The y data run from -25 to 40, unlike the manual range -30 to 50 set below, so the test can
    // tell whether the dialog takes its y limits from the axis or from the data.
    Plot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, {-0.2, 0.8}, {-25, 40});
    SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X, "V (Volt)");
    // The zeros passed along with automatic scaling must not turn up in the dialog, which is
    // expected to show -0.2 to 0.8 from the plot.
    SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X, VAL_AUTOSCALE, 0, 0);
    SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, VAL_MANUAL, -30, 50);
    // Both switches have to be set before the dialog opens, since the graph title expected below
    // reflects them as |J/Jsc|.
    SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, 1);
    SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ, 1);
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int xmanual = -1, ymanual = -1, xdim = -1, ydim = -1;
    std::string panelTitle, graphTitle, xname;
    // Copies the fields into locals before OK is pressed, so the expectations below judge the
    // dialog as it opened.
    Answer([&] {
        xmanual = Int(PanelHandle(PanelId::scale), PANEL_SCALE_XMANUAL);
        ymanual = Int(PanelHandle(PanelId::scale), PANEL_SCALE_YMANUAL);
        GetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_XMIN, &xmin);
        GetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_XMAX, &xmax);
        GetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMIN, &ymin);
        GetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMAX, &ymax);
        xdim = Dimmed(PANEL_SCALE_XMIN);
        ydim = Dimmed(PANEL_SCALE_YMIN);
        panelTitle = Value(PANEL_SCALE_PANELTITLE);
        graphTitle = Value(PANEL_SCALE_GRAPHTITLE);
        xname = Value(PANEL_SCALE_XNAME);
    });
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
    EXPECT_EQ(panelTitle, "I-V panel");
    EXPECT_EQ(graphTitle, "Current vs. voltage: |J/Jsc| vs. V");
    EXPECT_EQ(xname, "V (Volt)");
    // The automatic x axis shows the range on display and dimmed fields; OK without changes keeps it automatic.
    EXPECT_EQ(xmanual, 0);
    EXPECT_EQ(xdim, 1);
    EXPECT_DOUBLE_EQ(xmin, -0.2);
    EXPECT_DOUBLE_EQ(xmax, 0.8);
    EXPECT_EQ(ymanual, 1);
    EXPECT_EQ(ydim, 0);
    EXPECT_DOUBLE_EQ(ymin, -30);
    EXPECT_DOUBLE_EQ(ymax, 50);
    EXPECT_EQ(State(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X).mode, VAL_AUTOSCALE);
}

TEST_F(Scaling, CancelAndAnUnansweredDialogChangeNothing) {
    // A known manual range on a linear axis; the cancelled entries, a minimum of 1 and a
    // logarithmic scale, would both be visible against it.
    SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, VAL_MANUAL, -30, 50);
    Answer(
        [] {
            SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMIN, 1.0);
            SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YLOG, 1);
        },
        PANEL_SCALE_CANCEL);
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
    // No scripted answer at all: the wait ends at once and nothing is applied.
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
    // One reading after both dialogs is enough, because a change made by either would still show
    // here.
    const AxisState s = State(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y);
    EXPECT_EQ(s.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(s.lo, -30);
    EXPECT_DOUBLE_EQ(s.hi, 50);
    EXPECT_EQ(s.map, VAL_LINEAR);
}

TEST_F(Scaling, LogarithmicChoiceReachesTheGraphAndItsPanelSwitch) {
    Answer([] { SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YLOG, 1); });
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
    EXPECT_EQ(State(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y).map, VAL_LOG);
    EXPECT_EQ(Int(PanelHandle(PanelId::iv), PANEL_IV_LOGJ), 1);
}

TEST_F(Scaling, PositionButtonScalesAllPositionGraphsOfItsPanel) {
    int yShown = -1, xShown = -1;
    std::string graphTitle;
    Answer([&] {
        yShown = Shown(PANEL_SCALE_YMIN);
        xShown = Shown(PANEL_SCALE_XMIN);
        graphTitle = Value(PANEL_SCALE_GRAPHTITLE);
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_XMANUAL, 1);
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_XMIN, 0.5);
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_XMAX, 2.5);
    });
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_SCALEPOSITION);
    EXPECT_EQ(graphTitle, "position scale for all 4 plots in this panel");
    EXPECT_EQ(xShown, 1);
    EXPECT_EQ(yShown, 0);
    for (int g : {PANEL_EB_BANDGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_FTGRAPH}) {
        const AxisState s = State(PanelHandle(PanelId::eb), g, Axis::X);
        EXPECT_EQ(s.mode, VAL_MANUAL) << g;
        EXPECT_DOUBLE_EQ(s.lo, 0.5) << g;
        EXPECT_DOUBLE_EQ(s.hi, 2.5) << g;
    }
    // The band graph's own button scales its energy axis only.
    Answer([&] {
        // The expected values are the reverse of those left by the first dialog, so stale results
        // cannot pass if this action fails to run.
        xShown = Shown(PANEL_SCALE_XMIN);
        yShown = Shown(PANEL_SCALE_YMIN);
    });
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_SCALEBANDS);
    EXPECT_EQ(xShown, 0);
    EXPECT_EQ(yShown, 1);
}

TEST_F(Scaling, SmallestPositiveValueStartsTheYRange) {
    // The smallest positive value has to be sought over both plots: -1.0 and 0.0 are left out, and
    // of 0.003, 2.0 and 0.5 the first remains.
    Plot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, {0, 1, 2}, {-1.0, 0.003, 2.0});
    Plot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, {0, 1}, {0.0, 0.5});
    double ymin = -1;
    // Two actions serve one dialog, in this order: the first presses the button while the dialog
    // stays open, the second reads the resulting minimum and confirms with OK.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::scale), PANEL_SCALE_SMALLESTPOSITIVE); });
    Answer([&] { GetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMIN, &ymin); });
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV);
    EXPECT_DOUBLE_EQ(ymin, 0.003);
    const AxisState s = State(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y);
    // The script never touches the manual switch itself, yet the axis must end up manual for the
    // minimum to hold.
    EXPECT_EQ(s.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(s.lo, 0.003);
}

TEST_F(Scaling, SwitchesAreLogarithmicOnlyForOne) {
    // The order matters: 1 makes the axis logarithmic first, so the 2 that follows must actively
    // bring it back to linear.
    struct Case {
        int value, map;
    } cases[] = {{1, VAL_LOG}, {2, VAL_LINEAR}, {-1, VAL_LINEAR}, {0, VAL_LINEAR}};
    for (const Case& c : cases) {
        SetCtrlVal(PanelHandle(PanelId::cv), PANEL_CV_LOGVC, c.value);
        SchaalV_CV(PanelHandle(PanelId::cv), PANEL_CV_LOGVC, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(State(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, Axis::X).map, c.map) << c.value;
        // The switch concerns the x axis alone, so y has to stay linear at every step.
        EXPECT_EQ(State(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, Axis::Y).map, VAL_LINEAR);
    }
    // The conductance switch of the C-f panel sets both conductance graphs, so the choice keeps the scale.
    SimulateCommit(PanelHandle(PanelId::cf), PANEL_CF_LOGG, 1);
    EXPECT_EQ(State(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, Axis::Y).map, VAL_LOG);
    EXPECT_EQ(State(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, Axis::Y).map, VAL_LOG);
    // Choosing 1 swaps the visible graph from conductance to the other one, which was already made
    // logarithmic while not chosen.
    SimulateCommit(PanelHandle(PanelId::cf), PANEL_CF_GCHOICE, 1);
    int g = -1, gw = -1;
    GetCtrlAttribute(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, CtrlAttr::Visible, &g);
    GetCtrlAttribute(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, CtrlAttr::Visible, &gw);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(gw, 1);
}

// Tested in both directions: on from the generation panel, then off from the other, each time
// checking the switch and graph on the opposite side.
TEST_F(Scaling, OccupationGraphsShareOneLogarithmicState) {
    SimulateCommit(PanelHandle(PanelId::generation), PANEL_GENERATION_FTLOG, 1);
    EXPECT_EQ(Int(PanelHandle(PanelId::eb), PANEL_EB_FTLOG), 1);
    EXPECT_EQ(State(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, Axis::Y).map, VAL_LOG);
    EXPECT_EQ(State(PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, Axis::Y).map, VAL_LOG);
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_FTLOG, 0);
    EXPECT_EQ(Int(PanelHandle(PanelId::generation), PANEL_GENERATION_FTLOG), 0);
    EXPECT_EQ(State(PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, Axis::Y).map, VAL_LINEAR);
}

TEST_F(Scaling, QuickScaleFixesTheRangeOfTheQuantityShown) {
    // The fixed upper limit depends on the quantity selected: 100 for 0, but 1 for 5 and 6. The
    // lower limit is 0 throughout.
    struct Case {
        int mode;
        double top;
    } cases[] = {{0, 100.0}, {5, 1.0}, {6, 1.0}};
    for (const Case& c : cases) {
        SetCtrlVal(PanelHandle(PanelId::qe), PANEL_QE_QUANTITY, c.mode);
        SimulateCommit(PanelHandle(PanelId::qe), PANEL_QE_QEQUICKSCALE, 0);
        const AxisState s = State(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, Axis::Y);
        EXPECT_EQ(s.mode, VAL_MANUAL) << c.mode;
        EXPECT_DOUBLE_EQ(s.lo, 0.0);
        EXPECT_DOUBLE_EQ(s.hi, c.top) << c.mode;
    }
    // The loop leaves the axis manual, so finding it automatic here shows that the value 1
    // releases the fixed range.
    SimulateCommit(PanelHandle(PanelId::qe), PANEL_QE_QEQUICKSCALE, 1);
    EXPECT_EQ(State(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, Axis::Y).mode, VAL_AUTOSCALE);
}

}  // namespace
