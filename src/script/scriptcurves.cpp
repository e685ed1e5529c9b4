/*
 * Links the script graph to the curve lookups of the result graphs by setting two hooks in
 * curveSourceHooks. One searches theScript.plotlist for a plot handle, the other reads the label
 * chosen in the panel's curve list.
 */
#include "script/scriptcurves.h"

#include <algorithm>
#include <string>

#include "panel_ids.h"
#include "platform/ui.h"
#include "results/curvesources.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace {

bool FindScriptCurve(int plot, ListedCurve* out) {
    // Handle 0 marks a curve not drawn yet, so it must not match.
    if (plot <= 0 || !out) return false;
    for (const ScriptPlot& c : theScript.plotlist) {
        if (c.plotHandle != plot) continue;
        out->points = static_cast<int>(std::min(c.x.size(), c.y.size()));
        // Borrowed pointers: they hold only until plotlist changes.
        out->x = &c.x;
        out->y = &c.y;
        out->xname = c.xName;
        out->yname = c.yName;
        return true;
    }
    return false;
}

// The label of the curve chosen in the script graph's list.
std::string ScriptItemLabel() {
    int index = -1;
    std::string label;
    if (GetCtrlIndex(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, &index) >= 0 && index >= 0)
        GetLabelFromIndex(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, index, &label);
    return label;
}

}  // namespace

void InstallScriptCurveSources() {
    curveSourceHooks.findScriptCurve = FindScriptCurve;
    curveSourceHooks.scriptItemLabel = ScriptItemLabel;
}
