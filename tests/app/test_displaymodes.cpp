// The display forms of the I-V graph, on the started shell: which curves are drawn in which form and
// colour, the exact warning texts when Jsc is missing or extrapolated, and curves of any length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/displaymodes.h"
#include "app/runstate.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "results/curvesources.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"
#include "shell_fixture.h"

namespace {

constexpr double kVt = 0.025852;   // V, kT/q at 300 K

class DisplayModes : public StartedShell {
protected:
    // An ideal diode under light: J(V) = J0 (exp(V/Vt) - 1) - JL, in mA/cm2, over n points from -0.2 V.
    DataListElement& Diode(int n, double JL, int jscDetermined, int jscExtrapolated) {
        DataListElement* e = AppendDataListElement();
        e->plothandles.fill(-2);
        e->actions.sweep[SWEEP_IV].on = 1;
        e->actions.sweep[SWEEP_IV].pointsComputed = n;
        const double J0 = 1e-9;
        for (int i = 0; i < n; ++i) {
            const double V = -0.2 + 0.9 * i / std::max(n - 1, 1);
            e->iv_as.push_back(V);
            e->ivcurrent.push_back(J0 * std::expm1(V / kVt) - JL);
        }
        e->solarcell.Jsc = JL;
        e->solarcell.Jsc_determined = jscDetermined;
        e->solarcell.Jsc_extrapolated = jscExtrapolated;
        return *e;
    }
    void Choose(int mode, int absoluteJ = 0) {
        SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, mode);
        SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ, absoluteJ);
        SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, mode);
    }
    std::vector<int> Plots() {
        std::vector<int> plots;
        GetGraphPlots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, &plots);
        return plots;
    }
};

const char* kMissing =
    "Not all Jsc-values are determined:\n  not all (J/Jsc) or (J+Jsc) plots visible\n  choose direct J-mode to show all plots";
const char* kExtrapolated = "\n\nSome of the Jsc-values are obtained by extrapolation !";

TEST_F(DisplayModes, ShiftedCurveOfAnIdealDiodeIsItsDarkCurve) {
    // J + Jsc of an ideal diode is J0 (exp(V/Vt) - 1): zero at V = 0 and e-fold per Vt in forward bias.
    DataListElement& e = Diode(91, 25.0, 1, 0);
    Choose(2);
    const int plot = e.plothandles[2];
    ASSERT_GT(plot, 0);
    std::vector<double> V, J;
    GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plot, &V, &J);
    ASSERT_EQ(V.size(), 91u);
    for (std::size_t i = 0; i < V.size(); ++i) {
        if (std::fabs(V[i]) < 1e-12) {
            EXPECT_NEAR(J[i], 0.0, 1e-9);
        }
        if (V[i] > 0.3 && i + 1 < V.size()) {
            const double slope = std::log(J[i + 1] / J[i]) / (V[i + 1] - V[i]);
            EXPECT_NEAR(slope, 1.0 / kVt, 1e-3 / kVt);
        }
    }
    std::string y;
    GetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, &y);
    EXPECT_EQ(y, "J+Jsc (mA/cm2)");
    // J/Jsc of the lit diode is -1 at short circuit.
    Choose(1);
    GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, e.plothandles[2], &V, &J);
    for (std::size_t i = 0; i < V.size(); ++i)
        if (std::fabs(V[i]) < 1e-12) {
            EXPECT_NEAR(J[i], -1.0, 1e-9);
        }
}

struct WarningCase {
    const char* name;
    int mode;
    std::vector<std::pair<int, int>> elements;   // Jsc determined, Jsc extrapolated
    std::size_t drawn;
    std::string warning;
};

TEST_F(DisplayModes, CurvesWithoutJscAreLeftOutAndTheWarningSaysWhy) {
    const WarningCase cases[] = {
        {"J never warns", 0, {{0, 0}, {1, 1}}, 2, ""},
        {"J/Jsc, one missing, one extrapolated", 1, {{0, 0}, {1, 1}}, 1, std::string(kMissing) + kExtrapolated},
        {"J+Jsc, only missing", 2, {{0, 0}, {1, 0}}, 1, kMissing},
        {"J/Jsc, only extrapolated", 1, {{1, 1}}, 1, kExtrapolated},
        {"J+Jsc, all known", 2, {{1, 0}, {1, 0}}, 2, ""},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDataList();
        for (const auto& [determined, extrapolated] : c.elements) Diode(11, 20.0, determined, extrapolated);
        Choose(c.mode);
        EXPECT_EQ(Plots().size(), c.drawn);
        EXPECT_EQ(J_ModeWarningText, c.warning);
        EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING), c.warning.empty() ? 0 : 1);
        EXPECT_EQ(Dimmed(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING), c.warning.empty() ? 1 : 0);
        // Nothing is left holding the handle of a curve that was not drawn.
        for (DataListElement* e = pointer_naar_eerste; e; e = e->next)
            if (c.mode > 0 && e->solarcell.Jsc_determined == 0) {
                EXPECT_EQ(e->plothandles[2], -2);
            }
        // The warning button shows the text in its popup.
        if (c.warning.empty()) continue;
        popups.clear();
        SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups.back().title, "IV-plot current mode");
        EXPECT_EQ(popups.back().message, c.warning);
    }
}

TEST_F(DisplayModes, LongCurvesAreDrawnWholeInTheTableColours) {
    // Sixteen curves of the longest sweep: every point drawn, and the sixteenth takes colour 1 again.
    for (int i = 0; i < 16; ++i) Diode(2001, 20.0, 1, 0);
    Choose(0, 1);
    const std::vector<int> plots = Plots();
    ASSERT_EQ(plots.size(), 16u);
    std::vector<double> V, J;
    GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plots.back(), &V, &J);
    EXPECT_EQ(V.size(), 2001u);
    for (double j : J) EXPECT_GE(j, 0.0);   // |J|
    int first = 0, sixteenth = 0, second = 0;
    GetPlotAttribute(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plots[0], PlotAttr::Color, &first);
    GetPlotAttribute(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plots[1], PlotAttr::Color, &second);
    GetPlotAttribute(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plots[15], PlotAttr::Color, &sixteenth);
    EXPECT_EQ(first, kleur[1]);
    EXPECT_EQ(second, kleur[2]);
    EXPECT_EQ(sixteenth, kleur[1]);
}

TEST_F(DisplayModes, EmptyListEmptiesTheGraphAndRedrawsMeasurements) {
    static int measuredRedraws = 0, forgotten = -1;
    measuredRedraws = 0;
    curveSourceHooks.showAllMeasurements = [] { return ++measuredRedraws; };
    curveSourceHooks.forgetMeasuredPlots = [](int kind) { forgotten = kind; };
    const double x[2] = {0, 1}, y[2] = {1, 2};
    PlotXY(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, x, y, 2);
    SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, "before");
    Choose(1);
    curveSourceHooks = {};
    EXPECT_TRUE(Plots().empty());
    EXPECT_EQ(measuredRedraws, 1);
    EXPECT_EQ(forgotten, MEASURED_IV);
    std::string y1;
    GetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, &y1);
    EXPECT_EQ(y1, "before");
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING), 0);
}

TEST_F(DisplayModes, AnElementOfAC_VSweepIsDrawnFromItsIVPoints) {
    DataListElement& e = Diode(5, 20.0, 1, 0);
    e.actions.sweep[SWEEP_IV].on = 0;
    e.actions.sweep[SWEEP_CV].on = 1;
    Choose(0);
    EXPECT_EQ(Plots().size(), 1u);
    // An element whose arrays are shorter than its count draws only what it holds.
    e.actions.sweep[SWEEP_IV].pointsComputed = 50;
    Choose(0);
    std::vector<double> V, J;
    GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, e.plothandles[2], &V, &J);
    EXPECT_EQ(V.size(), 5u);
}

}  // namespace
