/*
 * Redraws the I-V graph in the form chosen on its panel. A commit on one of three controls reaches
 * SetCurrentMode, which wipes the graph, walks the linked list of results and plots each curve it
 * can convert, storing the new plot handle in the element. Measured curves belong to hooks, which
 * are told of the wipe and later asked to draw again. What was left out or extrapolated on the way
 * becomes the warning text, and that text decides whether the warning button shows.
 */
#include "app/displaymodes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/runstate.h"
#include "app/status.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/curvesources.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"

namespace {

constexpr int kThickLine = 5;
constexpr int kIVSlot = 3;   // plothandles[kIVSlot - 1] is the element's I-V curve

// The value starts at 0, which stands for direct J and for signed axes.
int IntCtrl(int control) {
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::iv), control, &v);
    return v;
}

}  // namespace

// Mode 0 or below is direct J, which needs no Jsc and so gives no warning. Both parts can appear
// together, the missing one first.
std::string ComposeCurrentModeWarning(int mode, bool missingJsc, bool extrapolatedJsc) {
    std::string text;
    if (mode <= 0) return text;
    if (missingJsc) {
        text += "Not all Jsc-values are determined:";
        text += "\n  not all (J/Jsc) or (J+Jsc) plots visible";
        text += "\n  choose direct J-mode to show all plots";
    }
    if (extrapolatedJsc) text += "\n\nSome of the Jsc-values are obtained by extrapolation !";
    return text;
}

int SetCurrentMode(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int mode = IntCtrl(PANEL_IV_CURRENTMODE);
    const bool absoluteJ = IntCtrl(PANEL_IV_ABSOLUTEJ) == 1;
    const bool absoluteV = IntCtrl(PANEL_IV_ABSOLUTEV) == 1;

    DeleteGraphPlot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, VAL_ALL_OBJECTS, VAL_IMMEDIATE_DRAW);
    // The wipe takes the measured curves too, so the handles kept for them no longer name a plot.
    if (curveSourceHooks.forgetMeasuredPlots) curveSourceHooks.forgetMeasuredPlots(MEASURED_IV);

    bool missing = false, extrapolated = false;
    int drawn = 0;
    // Working arrays sized to each curve: an I-V curve holds as many points as its sweep computed.
    std::vector<double> x, y;
    for (DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        const SweepAction& iv = e->actions.sweep[SWEEP_IV];
        const SweepAction& cv = e->actions.sweep[SWEEP_CV];
        // The count is limited by both arrays as well as by the sweep's own figure, so the loop
        // below cannot read past either: 50 points computed with 48 currents stored gives 48.
        const int n = std::min({iv.pointsComputed, static_cast<int>(e->iv_as.size()),
                                static_cast<int>(e->ivcurrent.size())});
        if (!(iv.on || cv.on) || n <= 0) continue;
        // The old handle died with the wipe. It is set to -2 before any curve is skipped, so a
        // curve left out keeps no stale handle.
        e->plothandles[kIVSlot - 1] = -2;
        SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X, absoluteV ? "|V| (Volt)" : "V (Volt)");
        const SolarCellParameters& r = e->solarcell;
        // J/Jsc also needs a Jsc other than zero, since it divides by it; J+Jsc accepts a
        // determined Jsc of 0.
        if ((mode == 1 || mode == 2) && (r.Jsc_determined == 0 || (mode == 1 && r.Jsc == 0.0))) {
            missing = true;
            continue;
        }
        const char* name = mode == 1 ? (absoluteJ ? "|J/Jsc| (-)" : "J/Jsc (-)")
                           : mode == 2 ? (absoluteJ ? "|J+Jsc| (mA/cm2)" : "J+Jsc (mA/cm2)")
                                       : (absoluteJ ? "|J| (mA/cm2)" : "J (mA/cm2)");
        SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, name);
        SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, CtrlAttr::YFormat, mode == 1 ? FMT_FLOATING : FMT_SCIENTIFIC);
        if ((mode == 1 || mode == 2) && r.Jsc_extrapolated == 1) extrapolated = true;
        x.assign(static_cast<std::size_t>(n), 0.0);
        y.assign(static_cast<std::size_t>(n), 0.0);
        for (int i = 0; i < n; ++i) {
            const double v = e->iv_as[static_cast<std::size_t>(i)];
            double j = e->ivcurrent[static_cast<std::size_t>(i)];
            // With J = -30 and Jsc = 30, mode 1 gives -1 and mode 2 gives 0. The magnitude is
            // taken after this conversion, so |J/Jsc| is 1.
            if (mode == 1) j /= r.Jsc;
            else if (mode == 2) j += r.Jsc;
            x[static_cast<std::size_t>(i)] = absoluteV ? std::fabs(v) : v;
            y[static_cast<std::size_t>(i)] = absoluteJ ? std::fabs(j) : j;
        }
        // Colours run from 1 to 15 and repeat: the first curve takes 1, the fifteenth 15, the
        // sixteenth 1 again. Curves left out use up no colour.
        const int colour = kleur[static_cast<std::size_t>(drawn % 15 + 1)];
        ++drawn;
        const int plot = PlotXY(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, x.data(), y.data(), n, kThickLine, 0, 0, colour);
        e->plothandles[kIVSlot - 1] = plot > 0 ? plot : -2;
    }
    if (pointer_naar_eerste != nullptr) IlluminationMessage(PanelHandle(PanelId::iv), wp.dark);
    if (curveSourceHooks.showAllMeasurements) curveSourceHooks.showAllMeasurements();

    J_ModeWarningText = ComposeCurrentModeWarning(mode, missing, extrapolated);
    const bool warn = !J_ModeWarningText.empty();
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING, CtrlAttr::Visible, warn ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING, CtrlAttr::Dimmed, warn ? 0 : 1);
    ProcessDrawEvents();
    return 0;
}

void InstallDisplayModeCallbacks() {
    if (PanelHandle(PanelId::iv) <= 0) return;
    // Installation waits until the panel's controls are built, and the handle is looked up again
    // at that time.
    WhenControlsBuilt(PanelHandle(PanelId::iv), [] {
        for (int c : {PANEL_IV_CURRENTMODE, PANEL_IV_ABSOLUTEV, PANEL_IV_ABSOLUTEJ})
            InstallCtrlCallback(PanelHandle(PanelId::iv), c, SetCurrentMode, nullptr);
    });
}
