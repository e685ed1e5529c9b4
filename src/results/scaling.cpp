/*
 * Lets the user rescale the axes of the result graphs, through one modal dialog or through lin/log
 * switches on the panels themselves. The callbacks at the end bind each button or switch to a
 * graph; buttons pass through ScaleButton to Scale, switches through SwitchX or SwitchY to
 * ScaleGraphX or ScaleGraphY. Scale fills the controls of the scale panel from the graph, runs its
 * own event loop, and on OK reads the same controls back and applies them. Those controls are the
 * only storage of the entered values, so filling, editing and applying must follow in that order.
 */
#include "results/scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "panel_ids.h"
#include "platform/ui.h"
#include "results/axisscaling.h"
#include "results/curvesources.h"
#include "results/ivcurve.h"
#include "results/occupation.h"
#include "results/panelhandles.h"

namespace {

// Which axes the dialog presents. An axis that is not offered is hidden, not filled and not
// applied, so a graph whose x scale is shared can be protected from being changed on its own.
enum class Offer { Both, XOnly, YOnly };

// What TitlesFor finds out about a request: two texts for display, and the offer that steers
// Scale. Both axes are offered unless a branch restricts them.
struct Titles {
    std::string panel, graph;
    Offer offer = Offer::Both;
};

// The value starts at 0, so a read that stores nothing counts as "off" in the comparisons with 1
// made throughout.
int IntCtrl(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The title follows the current mode and the absolute switch as they stand when the dialog opens.
// Mode 1 with the switch on gives "|J/Jsc| vs. V"; a mode other than 1 or 2 gives the plain J
// titles.
std::string IVTitle() {
    const int mode = IntCtrl(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE);
    const bool absolute = IntCtrl(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ) == 1;
    if (mode == 1) return absolute ? "|J/Jsc| vs. V" : "J/Jsc vs. V";
    if (mode == 2) return absolute ? "|J+Jsc| vs. V" : "J+Jsc vs. V";
    return absolute ? "|J| vs. V" : "J vs. V";
}

// Finds the titles and the offered axes by comparing the panel handle with the known panels and
// then the graph with that panel's graphs. The button matters too: on the energy-band and ac
// panels the same graph is used for a position button and for an ordinary one, and only the
// control tells them apart.
Titles TitlesFor(int panel, int control, int graph) {
    Titles t;
    // Only a positive handle can match, so a panel that has no valid handle is not mistaken for
    // the one that asked.
    auto is = [&](int handle) { return handle > 0 && panel == handle; };
    if (is(PanelHandle(PanelId::iv))) {
        t.panel = "I-V panel";
        if (graph == PANEL_IV_JVGRAPH) t.graph = "Current vs. voltage: " + IVTitle();
        else if (graph == PANEL_IV_IVGRAPH) t.graph = "Recombination vs. voltage";
        else t.graph = "graph not recognised";
    } else if (is(PanelHandle(PanelId::cv))) {
        t.panel = "C-V panel";
        if (graph == PANEL_CV_MOTTSCHOTTKYGRAPH) t.graph = "Mott-Schottky plot (1/C^2 vs. V)";
        else if (graph == PANEL_CV_CAPACITANCEGRAPH) t.graph = "Capacitance vs. voltage";
        else if (graph == PANEL_CV_CONDUCTANCEGRAPH) t.graph = "Conductance vs. voltage";
        else if (graph == PANEL_CV_DOPINGGRAPH) t.graph = "Doping profile (N vs. W)";
        else t.graph = "graph not recognised";
    } else if (is(PanelHandle(PanelId::cf))) {
        t.panel = "C-f panel";
        if (graph == PANEL_CF_NYQUISTGRAPH) t.graph = "Nyquist plot (-imaginary vs. real part of Z)";
        else if (graph == PANEL_CF_CONDUCTANCEGRAPH) t.graph = "Conductance vs. frequency";
        else if (graph == PANEL_CF_CAPACITANCEGRAPH) t.graph = "Capacitance vs. frequency";
        else if (graph == PANEL_CF_GOVERFGRAPH) t.graph = "Conductance/frequency vs. frequency";
        else t.graph = "graph not recognised";
    } else if (is(PanelHandle(PanelId::qe))) {
        t.panel = "Quantum efficiency (QE) panel";
        if (graph == PANEL_QE_QEGRAPH) {
            // The axes of this graph carry changing names, so the title is built from what they
            // show now, with y first: names "QE" and "wavelength" would give "QE vs. wavelength".
            std::string x, y;
            GetAxisName(panel, graph, Axis::X, &x);
            GetAxisName(panel, graph, Axis::Y, &y);
            t.graph = y + " vs. " + x;
        } else {
            t.graph = "graph not recognised";
        }
    } else if (is(PanelHandle(PanelId::eb))) {
        t.panel = "Energy bands panel";
        // ScaleEB and ScaleEBdistance both pass PANEL_EB_BANDGRAPH. With the position button this
        // flag is true and only x is offered; with the other button the test below fails and the
        // band graph's own branch offers only y.
        const bool position = control == PANEL_EB_SCALEPOSITION;
        if (graph == PANEL_EB_FTGRAPH ||
            (position && (graph == PANEL_EB_BANDGRAPH || graph == PANEL_EB_DENSITYGRAPH || graph == PANEL_EB_CURRENTGRAPH))) {
            t.graph = "position scale for all 4 plots in this panel";
            t.offer = Offer::XOnly;
        } else if (graph == PANEL_EB_BANDGRAPH) {
            t.graph = "Energy bands vs. position (only energy scale!)";
            t.offer = Offer::YOnly;
        } else if (graph == PANEL_EB_DENSITYGRAPH) {
            t.graph = "Carrier density vs. position (only density scale!)";
            t.offer = Offer::YOnly;
        } else if (graph == PANEL_EB_CURRENTGRAPH) {
            t.graph = "Current vs. position (only current scale!)";
            t.offer = Offer::YOnly;
        } else {
            t.graph = "graph not recognised";
        }
    } else if (is(PanelHandle(PanelId::generation))) {
        t.panel = "generation-recombination panel";
        if (graph == PANEL_GENERATION_FTGRAPH) {
            t.graph = "position scale for both plots in this panel";
            t.offer = Offer::XOnly;
        } else if (graph == PANEL_GENERATION_PROFILEGRAPH) {
            t.graph = "Gen - Rec vs. position (only G-R scale!)";
            t.offer = Offer::YOnly;
        } else {
            t.graph = "graph not recognised";
        }
    } else if (is(PanelHandle(PanelId::ac))) {
        t.panel = "ac energy bands panel";
        const bool position = control == PANEL_AC_SCALEPOSITION;
        // The phase graphs are tested first and without regard to the button; the amplitude graphs
        // after them depend on it.
        if (graph == PANEL_AC_CURRENTPHASEGRAPH || graph == PANEL_AC_POTENTIALPHASEGRAPH) {
            t.graph = "|Psiac| and |EFac| vs. position (only potential/energy scale!)";
            t.offer = Offer::YOnly;
        } else if ((graph == PANEL_AC_CURRENTAMPLITUDEGRAPH || graph == PANEL_AC_POTENTIALAMPLITUDEGRAPH) && position) {
            // This branch must come before the two amplitude branches below, which would otherwise
            // take the position button for a request to scale y.
            t.graph = "position scale for all 4 plots in this panel";
            t.offer = Offer::XOnly;
        } else if (graph == PANEL_AC_CURRENTAMPLITUDEGRAPH) {
            t.graph = "|Jac| vs. position (only current scale!)";
            t.offer = Offer::YOnly;
        } else if (graph == PANEL_AC_POTENTIALAMPLITUDEGRAPH) {
            t.graph = "|Psiac| and |EFac| vs. position (only potential/energy scale!)";
            t.offer = Offer::YOnly;
        } else {
            t.graph = "graph not recognised";
        }
    } else if (is(PanelHandle(PanelId::recresult))) {
        t.panel = "results of recording panel";
        t.graph = graph == PANEL_RECRESULT_RESULTSGRAPH ? "results of recording" : "graph not recognised";
    } else if (is(PanelHandle(PanelId::AS))) {
        t.panel = "results of Admittance Spectroscopy panel";
        t.graph = graph == PANEL_AS_RESULTSGRAPH ? "results of Admittance Spectroscopy" : "graph not recognised";
    } else if (is(PanelHandle(PanelId::viewgrading))) {
        t.panel = "View Grading Data";
        if (graph == PANEL_VIEWGRADING_GRADINGGRAPH) GetCtrlAttribute(panel, graph, CtrlAttr::LabelText, &t.graph);
        else t.graph = "graph not recognised";
    } else {
        t.panel = "panel not recognised";
    }
    return t;
}

// The graphs that share the x scaling set through a position button.
std::vector<int> SharedPositionGraphs(int panel, int control, int graph) {
    // Both the panel and the control have to match: a control number has meaning only within its
    // own panel. The graph that was asked for is itself in the list, so it is scaled along with
    // the others.
    if (panel == PanelHandle(PanelId::eb) && control == PANEL_EB_SCALEPOSITION)
        return {PANEL_EB_BANDGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_FTGRAPH};
    if (panel == PanelHandle(PanelId::ac) && control == PANEL_AC_SCALEPOSITION)
        return {PANEL_AC_CURRENTAMPLITUDEGRAPH, PANEL_AC_CURRENTPHASEGRAPH, PANEL_AC_POTENTIALAMPLITUDEGRAPH,
                PANEL_AC_POTENTIALPHASEGRAPH};
    if (panel == PanelHandle(PanelId::generation) && control == PANEL_GENERATION_SCALEPOSITION)
        return {PANEL_GENERATION_PROFILEGRAPH, PANEL_GENERATION_FTGRAPH};
    // An ordinary button scales just its own graph.
    return {graph};
}

// The panel switch that shows an axis's map mode, or 0.
struct AxisSwitch {
    // Stored as an id and not as a handle, because the table is constant while handles are looked
    // up at the time of use.
    PanelId panel;
    int graph;
    Axis axis;
    int control;
};
// One row for each pairing of a graph axis with the switch that displays its map mode. Two graphs
// may share a switch, as PANEL_CF_LOGG does for the conductance and the conductance/frequency
// graph. An axis without a row, such as those of the Nyquist graph, has no switch to keep in step.
// A new lin/log switch needs a row here, or the dialog will change the axis while the switch keeps
// showing the old state.
const AxisSwitch kAxisSwitches[] = {
    {PanelId::eb, PANEL_EB_DENSITYGRAPH, Axis::Y, PANEL_EB_LOGDENSITY},
    {PanelId::eb, PANEL_EB_CURRENTGRAPH, Axis::Y, PANEL_EB_LOGCURRENT},
    {PanelId::eb, PANEL_EB_FTGRAPH, Axis::Y, PANEL_EB_FTLOG},
    {PanelId::generation, PANEL_GENERATION_PROFILEGRAPH, Axis::Y, PANEL_GENERATION_PROFILELOG},
    {PanelId::generation, PANEL_GENERATION_FTGRAPH, Axis::Y, PANEL_GENERATION_FTLOG},
    {PanelId::ac, PANEL_AC_CURRENTAMPLITUDEGRAPH, Axis::Y, PANEL_AC_LOGCURRENT},
    {PanelId::ac, PANEL_AC_POTENTIALAMPLITUDEGRAPH, Axis::Y, PANEL_AC_LOGPOTENTIAL},
    {PanelId::iv, PANEL_IV_JVGRAPH, Axis::Y, PANEL_IV_LOGJ},
    {PanelId::iv, PANEL_IV_JVGRAPH, Axis::X, PANEL_IV_LOGV},
    {PanelId::iv, PANEL_IV_IVGRAPH, Axis::Y, PANEL_IV_LOGREC},
    {PanelId::cv, PANEL_CV_CAPACITANCEGRAPH, Axis::Y, PANEL_CV_LOGC},
    {PanelId::cv, PANEL_CV_CAPACITANCEGRAPH, Axis::X, PANEL_CV_LOGVC},
    {PanelId::cv, PANEL_CV_CONDUCTANCEGRAPH, Axis::Y, PANEL_CV_LOGG},
    {PanelId::cv, PANEL_CV_CONDUCTANCEGRAPH, Axis::X, PANEL_CV_LOGVG},
    {PanelId::cv, PANEL_CV_DOPINGGRAPH, Axis::Y, PANEL_CV_LOGN},
    {PanelId::cf, PANEL_CF_CAPACITANCEGRAPH, Axis::Y, PANEL_CF_LOGC},
    {PanelId::cf, PANEL_CF_CONDUCTANCEGRAPH, Axis::Y, PANEL_CF_LOGG},
    {PanelId::cf, PANEL_CF_GOVERFGRAPH, Axis::Y, PANEL_CF_LOGG},
    {PanelId::qe, PANEL_QE_QEGRAPH, Axis::Y, PANEL_QE_LOGQE},
    {PanelId::viewgrading, PANEL_VIEWGRADING_GRADINGGRAPH, Axis::Y, PANEL_VIEWGRADING_LOGGRADING},
    {PanelId::recresult, PANEL_RECRESULT_RESULTSGRAPH, Axis::X, PANEL_RECRESULT_LOGX},
    {PanelId::recresult, PANEL_RECRESULT_RESULTSGRAPH, Axis::Y, PANEL_RECRESULT_LOGY},
    {PanelId::AS, PANEL_AS_RESULTSGRAPH, Axis::X, PANEL_AS_LOGX},
    {PanelId::AS, PANEL_AS_RESULTSGRAPH, Axis::Y, PANEL_AS_LOGY},
    {PanelId::scriptplot, PANEL_SCRIPTPLOT_RESULTSGRAPH, Axis::X, PANEL_SCRIPTPLOT_LOGX},
    {PanelId::scriptplot, PANEL_SCRIPTPLOT_RESULTSGRAPH, Axis::Y, PANEL_SCRIPTPLOT_LOGY},
};

// The switches of the panel follow a map mode set in the dialog.
void SyncSwitches(int panel, int graph, Axis axis, int log) {
    // The whole table is searched without stopping at a match; an axis that is not listed simply
    // changes no switch.
    for (const AxisSwitch& s : kAxisSwitches)
        if (PanelHandle(s.panel) == panel && s.graph == graph && s.axis == axis) SetCtrlVal(panel, s.control, log);
    // The curve-fit graph is not a constant but comes from CurveFitGraph(), so it is compared here
    // and not in the constant table.
    if (panel == PanelHandle(PanelId::curvefitplot) && graph == CurveFitGraph())
        SetCtrlVal(panel, axis == Axis::X ? PANEL_CURVEFITPLOT_LOGX : PANEL_CURVEFITPLOT_LOGY, log);
}

// Reads the manual switch of the axis and greys out the minimum, maximum and range controls unless
// it is 1. The switch must therefore be set before the call, as FillAxis and the smallest-positive
// button do.
void DimRange(bool xAxis) {
    const int sw = xAxis ? PANEL_SCALE_XMANUAL : PANEL_SCALE_YMANUAL;
    const int dim = IntCtrl(PanelHandle(PanelId::scale), sw) == 1 ? 0 : 1;
    const int controls[3] = {xAxis ? PANEL_SCALE_XMIN : PANEL_SCALE_YMIN, xAxis ? PANEL_SCALE_XMAX : PANEL_SCALE_YMAX,
                             xAxis ? PANEL_SCALE_XRANGE : PANEL_SCALE_YRANGE};
    for (int c : controls) SetCtrlAttribute(PanelHandle(PanelId::scale), c, CtrlAttr::Dimmed, dim);
}

// Shows or hides an axis's controls together with its frame. The smallest-positive button belongs
// to the y group only, so it disappears when just x is offered.
void ShowGroup(bool xAxis, bool visible) {
    static const int kX[] = {PANEL_SCALE_XFRAME, PANEL_SCALE_XNAME, PANEL_SCALE_XMANUAL, PANEL_SCALE_XRANGE,
                             PANEL_SCALE_XMIN,   PANEL_SCALE_XMAX,  PANEL_SCALE_XLOG};
    static const int kY[] = {PANEL_SCALE_YFRAME, PANEL_SCALE_YNAME, PANEL_SCALE_YMANUAL, PANEL_SCALE_YRANGE,
                             PANEL_SCALE_YMIN,   PANEL_SCALE_YMAX,  PANEL_SCALE_SMALLESTPOSITIVE, PANEL_SCALE_YLOG};
    if (xAxis)
        for (int c : kX) SetCtrlAttribute(PanelHandle(PanelId::scale), c, CtrlAttr::Visible, visible ? 1 : 0);
    else
        for (int c : kY) SetCtrlAttribute(PanelHandle(PanelId::scale), c, CtrlAttr::Visible, visible ? 1 : 0);
}

// The range an automatic axis shows: the extent of the visible curves' data, else what the axis holds.
void DisplayedRange(int panel, int graph, Axis axis, double* lo, double* hi) {
    // The output arguments are also inputs here: they keep their values when no finite data are
    // found, so the caller must fill them first.
    std::vector<int> plots;
    GetGraphPlots(panel, graph, &plots);
    // The bounds start crossed, at +infinity and -infinity, so that the first finite value
    // replaces both. Values 3, NaN and -2 end as a = -2 and b = 3.
    double a = std::numeric_limits<double>::infinity(), b = -a;
    std::vector<double> xs, ys;
    for (int plot : plots) {
        int visible = 1;
        GetPlotAttribute(panel, graph, plot, PlotAttr::Visible, &visible);
        // Hidden curves do not count towards the range, and a plot whose data cannot be read is
        // passed over without giving up on the rest.
        if (!visible || GetPlotData(panel, graph, plot, &xs, &ys) < 0) continue;
        for (double v : axis == Axis::X ? xs : ys) {
            // A single NaN or infinity would otherwise spoil the range offered for editing.
            if (!std::isfinite(v)) continue;
            a = std::min(a, v);
            b = std::max(b, v);
        }
    }
    // Still crossed if nothing finite was seen; then the caller's values stand. One value, or
    // several equal ones, gives a == b and is accepted as a range of zero width, which ReadRange
    // widens later.
    if (a <= b) {
        *lo = a;
        *hi = b;
    }
}

// Copies the state of one axis into the dialog. A manual axis shows its stored limits; an
// automatic one shows the extent of its data, so that switching to manual starts from what is on
// display.
void FillAxis(int panel, int graph, Axis axis) {
    const bool x = axis == Axis::X;
    std::string name;
    GetAxisName(panel, graph, axis, &name);
    int mode = VAL_AUTOSCALE, map = VAL_LINEAR;
    // Fallback of 0 to 1, kept if neither the axis nor the curves supply a range.
    double lo = 0.0, hi = 1.0;
    GetAxisScalingMode(panel, graph, axis, &mode, &lo, &hi);
    GetAxisMapMode(panel, graph, axis, &map);
    // Must follow GetAxisScalingMode, whose limits remain in force when there are no usable data.
    if (mode != VAL_MANUAL) DisplayedRange(panel, graph, axis, &lo, &hi);
    SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XNAME : PANEL_SCALE_YNAME, name);
    SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMANUAL : PANEL_SCALE_YMANUAL, mode == VAL_MANUAL ? 1 : 0);
    SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMIN : PANEL_SCALE_YMIN, lo);
    SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XMAX : PANEL_SCALE_YMAX, hi);
    SetCtrlVal(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XLOG : PANEL_SCALE_YLOG, map == VAL_LOG ? 1 : 0);
    // Comes last because it reads the manual switch that was set just above.
    DimRange(x);
}

// The range as entered, made usable: ordered, never empty, and for y never narrower than the zero band.
void ReadRange(bool xAxis, int* mode, double* lo, double* hi) {
    *mode = IntCtrl(PanelHandle(PanelId::scale), xAxis ? PANEL_SCALE_XMANUAL : PANEL_SCALE_YMANUAL) == 1 ? VAL_MANUAL : VAL_AUTOSCALE;
    GetCtrlVal(PanelHandle(PanelId::scale), xAxis ? PANEL_SCALE_XMIN : PANEL_SCALE_YMIN, lo);
    GetCtrlVal(PanelHandle(PanelId::scale), xAxis ? PANEL_SCALE_XMAX : PANEL_SCALE_YMAX, hi);
    // The exchange comes first, since the tests below and the axis expect lo <= hi: 5 and 2 become
    // 2 and 5.
    if (*hi < *lo) std::swap(*lo, *hi);
    // Tested before the check for equal limits, so that a y range of 0 to 0 becomes the narrow
    // band round zero and not 0 to 1. It also turns an automatic axis into a manual one. Outside
    // this case equal limits are widened by 1: an x range of 3 to 3 becomes 3 to 4.
    if (!xAxis && std::fabs(*lo) <= AXIS_ZERO_THRESHOLD && std::fabs(*hi) <= AXIS_ZERO_THRESHOLD) {
        *lo = -AXIS_ZERO_THRESHOLD;
        *hi = AXIS_ZERO_THRESHOLD;
        *mode = VAL_MANUAL;
    } else if (*lo == *hi) {
        *hi = *lo + 1.0;
    }
}

// Carries the dialog's values for one axis over to the graph, or to all graphs that share its
// position scale. `control` is the button on the calling panel, not one of the dialog's.
void ApplyAxis(int panel, int control, int graph, Axis axis) {
    const bool x = axis == Axis::X;
    int mode = VAL_AUTOSCALE;
    double lo = 0.0, hi = 1.0;
    // Read once, before the loop, so every graph in the list gets identical limits.
    ReadRange(x, &mode, &lo, &hi);
    const int log = IntCtrl(PanelHandle(PanelId::scale), x ? PANEL_SCALE_XLOG : PANEL_SCALE_YLOG) == 1 ? VAL_LOG : VAL_LINEAR;
    // The y axis is never shared; a position button gives its x scaling to all position graphs.
    const std::vector<int> graphs = x ? SharedPositionGraphs(panel, control, graph) : std::vector<int>{graph};
    for (int g : graphs) {
        SetAxisScalingMode(panel, g, axis, mode, lo, hi);
        SetAxisMapMode(panel, g, axis, log);
        // The switch is matched for each graph separately, because graphs sharing a scale may have
        // different switches or none.
        SyncSwitches(panel, g, axis, log);
    }
}

// Other events on the button, such as focus changes, are ignored; only a commit opens the dialog.
// Returning 0 is common to all callbacks here.
int ScaleButton(int panel, int control, int event, int graph) {
    if (event == EVENT_COMMIT) Scale(panel, control, graph);
    return 0;
}

// Common body of the x switches: `control` is the switch itself, and ScaleGraphX reads its new
// value.
int SwitchX(int panel, int control, int event, int graph) {
    if (event == EVENT_COMMIT) ScaleGraphX(panel, control, graph);
    return 0;
}
// Counterpart of SwitchX for the y axis.
int SwitchY(int panel, int control, int event, int graph) {
    if (event == EVENT_COMMIT) ScaleGraphY(panel, control, graph);
    return 0;
}

}  // namespace

// Runs the dialog from opening to closing. Nothing in the graph is touched inside the loop; edits
// live in the dialog's controls until OK, which is what makes Cancel free of effects.
void Scale(int panel, int control, int graph) {
    const Titles t = TitlesFor(panel, control, graph);
    // "Not y only" covers both Both and XOnly, so at least one of the two flags is true for every
    // offer.
    const bool offerX = t.offer != Offer::YOnly, offerY = t.offer != Offer::XOnly;
    SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_PANELTITLE, t.panel);
    SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_GRAPHTITLE, t.graph);
    ShowGroup(true, offerX);
    ShowGroup(false, offerY);
    // Filled before the popup is installed, so the user does not see values left from an earlier
    // graph.
    if (offerX) FillAxis(panel, graph, Axis::X);
    if (offerY) FillAxis(panel, graph, Axis::Y);

    InstallPopup(PanelHandle(PanelId::scale));
    bool apply = false;
    for (;;) {
        int eventPanel = 0, eventControl = 0;
        // The first argument asks to wait for an event, so the loop does not spin while the user
        // thinks.
        const int e = GetUserEvent(1, &eventPanel, &eventControl);
        if (e < 0) break;   // nobody can answer: the graph keeps its scaling
        // Control numbers are unique only within a panel; an event from another panel could
        // otherwise be taken for OK or Cancel.
        if (eventPanel != PanelHandle(PanelId::scale)) continue;
        if (eventControl == PANEL_SCALE_SMALLESTPOSITIVE && e == EVENT_COMMIT) {
            // Puts the smallest positive y value of the plot into the minimum, a limit that a
            // logarithmic axis can use. The axis is set to manual as well, since an automatic one
            // would ignore the minimum, and DimRange then makes the fields editable.
            double smallest = 0.0;
            GetSmallestPositiveNumberOnPlot(panel, graph, PLOT_DATA_Y, &smallest);
            SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMIN, smallest);
            SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMANUAL, 1);
            DimRange(false);
        } else if (eventControl == PANEL_SCALE_OK) {
            // The event kind is not tested for OK: a click arrives as EVENT_COMMIT, but the Enter
            // key arrives as the EVENT_USER that ScalePanelOK queues.
            apply = true;
            break;
        } else if (eventControl == PANEL_SCALE_CANCEL && e == EVENT_COMMIT) {
            break;
        }
    }
    // Closes the popup on every way out of the loop. ApplyAxis reads the controls after this, so
    // the panel has to stay loaded with its values once it is off the screen.
    RemovePopup(PanelHandle(PanelId::scale));
    if (apply) {
        // Only offered axes are applied: the fields of the other one were not filled for this
        // graph and may hold values of an earlier one.
        if (offerX) ApplyAxis(panel, control, graph, Axis::X);
        if (offerY) ApplyAxis(panel, control, graph, Axis::Y);
    }
    ProcessDrawEvents();
}

// Does not close the dialog itself. It queues an event that names the OK control, and the loop in
// Scale picks it up as if the button had been used. Both carriage return and line feed count as
// Enter.
int ScalePanelOK(int panel, int event, void*, int eventData1, int) {
    if (event == EVENT_KEYPRESS && (eventData1 == '\r' || eventData1 == '\n'))
        QueueUserEvent(EVENT_USER, panel, PANEL_SCALE_OK);
    return 0;
}

// Runs while Scale waits in its loop, so the range fields react as soon as the switch is changed.
int xScalingMode(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) DimRange(true);
    return 0;
}
int yScalingMode(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) DimRange(false);
    return 0;
}

// Changes the map mode only; the range and the manual or automatic mode stay as they are.
void ScaleGraphX(int panel, int control, int graph) {
    SetAxisMapMode(panel, graph, Axis::X, IntCtrl(panel, control) == 1 ? VAL_LOG : VAL_LINEAR);
    ProcessDrawEvents();
}
void ScaleGraphY(int panel, int control, int graph) {
    SetAxisMapMode(panel, graph, Axis::Y, IntCtrl(panel, control) == 1 ? VAL_LOG : VAL_LINEAR);
    ProcessDrawEvents();
}

int OrdinaatGf(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The two visibilities are set from one flag as opposites, so one of the graphs is shown and
    // the other hidden.
    const bool overF = IntCtrl(PanelHandle(PanelId::cf), control) == 1;
    SetCtrlAttribute(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, CtrlAttr::Visible, overF ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, CtrlAttr::Visible, overF ? 0 : 1);
    ProcessDrawEvents();
    return 0;
}

// Either of the two switches may have fired. Its value is copied to both, and then both graphs are
// set: turning on the energy-band switch also turns on the one on the generation panel, and both y
// axes become logarithmic.
int Schaalft(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int value = IntCtrl(panel, control);
    // Both switches must be set before the ScaleGraphY calls, which take the map mode from the
    // switches and not from `value`.
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTLOG, value);
    SetCtrlVal(PanelHandle(PanelId::generation), PANEL_GENERATION_FTLOG, value);
    ScaleGraphY(PanelHandle(PanelId::generation), PANEL_GENERATION_FTLOG, PANEL_GENERATION_FTGRAPH);
    ScaleGraphY(PanelHandle(PanelId::eb), PANEL_EB_FTLOG, PANEL_EB_FTGRAPH);
    // Called after both axes have their new map mode, with the limits currently held in ftTables.
    SetftAxisFormat(ftTables.min, ftTables.max);
    return 0;
}

int I_ModeWarning(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) MessagePopup("IV-plot current mode", J_ModeWarningText);
    return 0;
}

// Buttons that open the dialog. Each fixes the graph, while the panel and the control pass through
// unchanged, because TitlesFor and SharedPositionGraphs need the control to recognise a position
// button.
int ScaleIV(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_IV_JVGRAPH); }
int ScaleRecombination(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_IV_IVGRAPH); }
int ScaleAC_J(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_AC_CURRENTAMPLITUDEGRAPH); }
int ScaleAC_Psi(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_AC_POTENTIALAMPLITUDEGRAPH); }
// Passes the same graph as ScaleAC_J; the control is what makes this a request for the shared
// position scale.
int ScaleACdistance(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_AC_CURRENTAMPLITUDEGRAPH); }
int ScaleCV(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CV_CAPACITANCEGRAPH); }
int ScaleGV(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CV_CONDUCTANCEGRAPH); }
int ScaleMott(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CV_MOTTSCHOTTKYGRAPH); }
int ScaleNW(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CV_DOPINGGRAPH); }
int ScaleCf(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CF_CAPACITANCEGRAPH); }
int ScaleGf(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CF_CONDUCTANCEGRAPH); }
int ScaleGf_w(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CF_GOVERFGRAPH); }
int ScaleNyquist(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_CF_NYQUISTGRAPH); }
int ScaleEB(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_EB_BANDGRAPH); }
// The band graph stands for all four here: its x range is shown in the dialog, and ApplyAxis gives
// the result to the other three as well.
int ScaleEBdistance(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_EB_BANDGRAPH); }
int ScaleNx(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_EB_DENSITYGRAPH); }
int ScaleJx(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_EB_CURRENTGRAPH); }
int ScaleQE(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_QE_QEGRAPH); }
int ScaleGeneration(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_GENERATION_PROFILEGRAPH); }
int ScaleGendistance(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_GENERATION_FTGRAPH); }
int ScaleRecord(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_RECRESULT_RESULTSGRAPH); }
int ScaleAS(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_AS_RESULTSGRAPH); }
int ScaleViewGrading(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_VIEWGRADING_GRADINGGRAPH); }
int ScaleScript(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, PANEL_SCRIPTPLOT_RESULTSGRAPH); }
// The graph is asked for at each call because it is not a fixed control number.
int ScaleCurveFit(int p, int c, int e, void*, int, int) { return ScaleButton(p, c, e, CurveFitGraph()); }

// Lin/log switches. These act at once, without the dialog, and change one axis each unless noted
// below.
int SchaalN(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_EB_DENSITYGRAPH); }
int SchaalI(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_EB_CURRENTGRAPH); }
int SchaalJ_AC(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_AC_CURRENTAMPLITUDEGRAPH); }
int SchaalPsi_AC(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_AC_POTENTIALAMPLITUDEGRAPH); }
int SchaalIV(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_IV_JVGRAPH); }
int SchaalIV_V(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_IV_JVGRAPH); }
int SchaalRecStroom(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_IV_IVGRAPH); }
int SchaalC_CV(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_CV_CAPACITANCEGRAPH); }
int SchaalV_CV(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_CV_CAPACITANCEGRAPH); }
int SchaalG_GV(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_CV_CONDUCTANCEGRAPH); }
int SchaalV_GV(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_CV_CONDUCTANCEGRAPH); }
int SchaalDop(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_CV_DOPINGGRAPH); }
int SchaalCf(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_CF_CAPACITANCEGRAPH); }
// One switch serves two graphs that take each other's place through OrdinaatGf. Setting the hidden
// one too means it already has the right map mode when it is shown.
int SchaalGf(int p, int c, int e, void*, int, int) {
    SwitchY(p, c, e, PANEL_CF_CONDUCTANCEGRAPH);
    return SwitchY(p, c, e, PANEL_CF_GOVERFGRAPH);
}
int SchaalQE(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_QE_QEGRAPH); }
int SchaalViewGrading(int p, int c, int e, void*, int, int) {
    // The panel's light says whether the y axis is logarithmic: it follows the switch.
    if (e == EVENT_COMMIT) SetCtrlVal(p, PANEL_VIEWGRADING_LOGINDICATOR, IntCtrl(p, c) == 1 ? 1 : 0);
    return SwitchY(p, c, e, PANEL_VIEWGRADING_GRADINGGRAPH);
}
int SchaalRecordX(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_RECRESULT_RESULTSGRAPH); }
int SchaalRecordY(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_RECRESULT_RESULTSGRAPH); }
int SchaalASX(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_AS_RESULTSGRAPH); }
int SchaalASY(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_AS_RESULTSGRAPH); }
int SchaalScriptX(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, PANEL_SCRIPTPLOT_RESULTSGRAPH); }
int SchaalScriptY(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, PANEL_SCRIPTPLOT_RESULTSGRAPH); }
int SchaalCurveFitX(int p, int c, int e, void*, int, int) { return SwitchX(p, c, e, CurveFitGraph()); }
int SchaalCurveFitY(int p, int c, int e, void*, int, int) { return SwitchY(p, c, e, CurveFitGraph()); }
