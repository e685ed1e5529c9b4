// The view of graded variables after a calculation of the shipped CdTe cell: each group draws the
// quantities of the device as it was entered, layer by layer across the mesh, in the unit of its
// axis.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../app/shell_fixture.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "batch/viewgrading.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"

namespace {

class ViewGrading : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
        // The view shows the device as it entered the calculation: a solve that only accepts its
        // start will do.
        calculationServices.onder_belichting = [](CalculationVariables& cv) -> SolveReport {
            runOutcome.CONVERGENTIEFALING = 0;
            cv.iter_total = 1;
            return {};
        };
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
            SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
        ASSERT_EQ(calculate(nullptr, nullptr, 0), 0);
        ASSERT_GT(currentCalcVars.mesh.n_points, 10);
    }
    static std::vector<int> Plots()
    {
        std::vector<int> plots;
        GetGraphPlots(PanelHandle(PanelId::viewgrading), PANEL_VIEWGRADING_GRADINGGRAPH, &plots);
        return plots;
    }
    static std::string Legend(int plot)
    {
        std::string s;
        GetPlotAttribute(PanelHandle(PanelId::viewgrading), PANEL_VIEWGRADING_GRADINGGRAPH, plot, PlotAttr::LegendText, &s);
        return s;
    }
    // Every point of layer L on the curve carries `value` (relative tolerance).
    static void LayerValue(const std::vector<double>& y, int L, double value, const char* what)
    {
        const Mesh& m = currentCalcVars.mesh;
        for (int j = m.first_point[L]; j <= m.last_point[L]; ++j)
            ASSERT_NEAR(y[static_cast<std::size_t>(j)], value, 1e-9 * std::fabs(value) + 1e-12)
                << what << " layer " << L << " point " << j;
    }
};

TEST_F(ViewGrading, GroupsDrawTheDeviceAsEnteredAcrossTheMesh)
{
    const int v = PanelHandle(PanelId::viewgrading), g = PANEL_VIEWGRADING_GRADINGGRAPH;
    // Opened from the cell panel: the energies, band gap and electron affinity.
    UpdateGradingGraph(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_A, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(I(v, PANEL_VIEWGRADING_GROUP), 2);
    std::vector<int> plots = Plots();
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(Legend(plots[0]), "band gap Eg");
    EXPECT_EQ(Legend(plots[1]), "electron affinity Chi");
    std::vector<double> x, y;
    ASSERT_EQ(GetPlotData(v, g, plots[0], &x, &y), 0);
    ASSERT_EQ(static_cast<int>(x.size()), currentCalcVars.mesh.n_points);
    // x in nm: the device ends at its total thickness.
    double total = 0.0;
    for (int L = 0; L < zonnecel.numberOfLayers; ++L) total += zonnecel.layer[L].material.thickness;
    EXPECT_NEAR(x.back(), 1000.0 * total, 1e-6 * total);
    for (int L = 0; L < zonnecel.numberOfLayers; ++L) LayerValue(y, L, zonnecel.layer[L].material.Eg.valueA, "Eg");

    // The affinity lowered by a reference energy, and x in um.
    SetCtrlVal(v, PANEL_VIEWGRADING_E0, 0.5);
    SetCtrlVal(v, PANEL_VIEWGRADING_XUNIT, 1);
    UpdateGradingGraph(v, PANEL_VIEWGRADING_E0, EVENT_COMMIT, nullptr, 0, 0);
    plots = Plots();
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(Legend(plots[1]), "electron affinity - 0.500 eV");
    ASSERT_EQ(GetPlotData(v, g, plots[1], &x, &y), 0);
    EXPECT_NEAR(x.back(), total, 1e-6 * total);
    for (int L = 0; L < zonnecel.numberOfLayers; ++L)
        LayerValue(y, L, zonnecel.layer[L].material.chi.valueA - 0.5, "chi - E0");

    // Densities on a logarithmic axis from the lower limit: the doping of each layer, and the
    // absorber's defect only where it is.
    SetCtrlVal(v, PANEL_VIEWGRADING_LOWERLIMIT, 1e10);
    SetCtrlVal(v, PANEL_VIEWGRADING_SHOWDOPING, 1);
    SetCtrlVal(v, PANEL_VIEWGRADING_SHOWDOS, 0);
    SetCtrlVal(v, PANEL_VIEWGRADING_SHOWDEFECTS, 1);
    UpdateGradingGraph(v, PANEL_VIEWGRADING_DENSITIES, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(I(v, PANEL_VIEWGRADING_GROUP), 3);
    EXPECT_EQ(I(v, PANEL_VIEWGRADING_LOGINDICATOR), 1);
    plots = Plots();
    ASSERT_GE(plots.size(), 3u);
    EXPECT_EQ(Legend(plots[0]), "shallow acceptors NA");
    ASSERT_EQ(GetPlotData(v, g, plots[0], &x, &y), 0);
    for (int L = 0; L < zonnecel.numberOfLayers; ++L) LayerValue(y, L, zonnecel.layer[L].material.Na.valueA, "NA");
    EXPECT_EQ(Legend(plots[2]), "defect 1");
    int mode = 0;
    double ymin = 0.0, ymax = 0.0;
    GetAxisScalingMode(v, g, Axis::Y, &mode, &ymin, &ymax);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(ymin, 1e10);

    // Mobilities come back from the diffusion constants by Einstein's relation.
    UpdateGradingGraph(v, PANEL_VIEWGRADING_MOBILITIES, EVENT_COMMIT, nullptr, 0, 0);
    plots = Plots();
    ASSERT_EQ(plots.size(), 2u);
    ASSERT_EQ(GetPlotData(v, g, plots[1], &x, &y), 0);
    for (int L = 0; L < zonnecel.numberOfLayers; ++L)
        LayerValue(y, L, zonnecel.layer[L].material.mu_n.valueA, "mu_n");
    CloseViewGrading(v, PANEL_VIEWGRADING_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace
