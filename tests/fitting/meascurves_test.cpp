// Measured curves as the result graphs see them: a click on a drawn measured curve finds its file, and
// the I-V display forms redraw the measured curves with the simulated ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/displaymodes.h"
#include "fit_fixture.h"
#include "panel_ids.h"
#include "results/panelhandles.h"
#include "results/findcurvedata.h"

namespace {

// Puts small I-V files into the measurement list and checks what the I-V graph and the curve
// lookup make of them. Both tests rest on the plot handle kept in each record's ivmeasdata, which
// ties a curve on the graph to its entry in metingen.
class MeasuredCurves : public FitShell {
protected:
    std::vector<int> Plots(int panel, int graph) {
        std::vector<int> plots;
        GetGraphPlots(panel, graph, &plots);
        return plots;
    }
};

TEST_F(MeasuredCurves, AClickedMeasuredCurveNamesItsFileAndPoint) {
    const std::string first = Write("first.iv", "VORNA\n0\t-20\n0.5\t-10\n0.8\t15\n");
    const std::string second = Write("second cell.iv", "VORNA\n0\t-21\n0.4\t-12\n0.8\t12\n");
    InsertMeasurementsInStack({first, second}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST, MEASUREMENT_IV);
    ASSERT_EQ(metingen.size(), 2u);
    const int plot = metingen[1].ivmeasdata->plot;
    ASSERT_GT(plot, 0);
    std::string curve, point;
    // Points count from 0, so index 1 is the second data row of the second file: 0.4 V and -12
    // mA/cm2.
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plot, 1, curve, "V (Volt)", "J (mA/cm2)", point),
              CURVE_MEASURED);
    // The text goes on with a date, which is cut off here because it depends on the run. List
    // entry 1 is shown as number 2.
    EXPECT_EQ(curve.substr(0, curve.find("\ndate: ")), "Measurement 2\nfile: second cell.iv");
    EXPECT_EQ(point, "point # 1\n   4.0000e-01 V (Volt)\n  -1.2000e+01 J (mA/cm2)");
    // A measurement that is not shown is never found.
    metingen[1].shown = 0;
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plot, 1, curve, "", "", point), CURVE_NOT_FOUND);
}

TEST_F(MeasuredCurves, DisplayFormsRedrawTheMeasuredCurvesToo) {
    InsertMeasurementsInStack({Write("m.iv", "VORNA\n0\t-20\n0.5\t-10\n0.8\t15\n")}, 0, MEASLIST_INSERT_BEFORE,
                              FITCODE_LIST, MEASUREMENT_IV);
    const int before = metingen[0].ivmeasdata->plot;
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ, 1);
    const std::vector<int> plots = Plots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0], metingen[0].ivmeasdata->plot);
    // A plot of -2 marks a curve that is not drawn, so this shows the curve was on the graph
    // before the redraw.
    EXPECT_NE(before, -2);
    std::vector<double> V, J;
    GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plots[0], &V, &J);
    for (double j : J) EXPECT_GE(j, 0.0);
}

}  // namespace
