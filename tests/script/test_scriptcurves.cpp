// A curve of the script graph as the curve information and the legend see it: found by its plot
// handle in the script's plot list, with the names of its vectors.
#include <string>
#include <vector>

#include "panel_ids.h"
#include "results/curveinfo.h"
#include "results/curvesources.h"
#include "results/findcurvedata.h"
#include "results/panelhandles.h"
#include "script/scriptcurves.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

void Set(int l, const std::vector<double>& v)
{
    ResizeScriptVector(theScript, l, static_cast<int>(v.size()));
    theScript.svector[static_cast<std::size_t>(l)] = v;
}

}  // namespace

TEST_F(ScriptTest, ClickedScriptCurveNamesItsVectorsAndPoint)
{
    InstallScriptCurveSources();
    Set(0, {1, 2, 3});
    Set(1, {10, 20, 30});
    run("plot draw xy\n");
    ASSERT_EQ(theScript.plotlist.size(), 1u);
    const int plot = theScript.plotlist[0].plotHandle;
    ASSERT_GT(plot, 0);
    SetCtrlIndex(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, 0);

    std::string title, xname, yname, curve, point;
    IdentifyGraph(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, title, xname, yname);
    EXPECT_EQ(title, "Visualisation of script variables\nyvector vs. xvector");
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, plot, 2, curve, "x", "y", point),
              CURVE_SCRIPT);
    EXPECT_EQ(curve, "script data:\nx-data: xvector\ny-data: yvector");
    EXPECT_EQ(point, "point # 2\n   3.0000e+00 x\n   3.0000e+01 y");
    // After the graph is cleared the old handle names no curve.
    run("plot clear\n");
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, plot, 2, curve, "x", "y", point),
              CURVE_NOT_FOUND);
    curveSourceHooks = {};
}
