// The overview of graded absorption: the alpha-interpolation law of a graded layer written as a
// table of eleven compositions over the wavelengths of the grading panel's graph.
#include "editor_fixture.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "editors/gradingeditor.h"

namespace {

class AlphaOverview : public EditorShell {};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(AlphaOverview, TableHoldsElevenCompositionsAndThePureEndsAtTheGraphsWavelengths)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    current_layer = zonnecel.layer[0];
    LayerParameters& L = current_layer;
    L.composition.law = 1;
    L.composition.left = 0.0;
    L.composition.right = 1.0;
    L.material.Eg.valueA = 1.2;
    L.material.Eg.valueB = 2.4;
    Absorption& a = L.material.absorption;
    a.sourcePureA = a.sourcePureB = 0;
    a.A_pureA = a.A_pureB = 1e5;
    a.B_pureA = a.B_pureB = 0.0;
    a.profile.law = 7;
    a.profile.par1 = 300;
    a.profile.par2 = 420;
    prepare_layerdef_panel(current_layer, 0);
    GradingInfo info = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ABSORPTIONLAW, current_layer);
    PrepareGradingPanel(info, current_layer);
    ShowAlphaData(PanelHandle(PanelId::grading), PANEL_GRADING_ALPHAOVERVIEW, EVENT_COMMIT, &current_layer, 0, 0);
    const std::vector<std::string> lines = Lines(StdOutText());
    ASSERT_GE(lines.size(), 9u + 101u);
    EXPECT_EQ(lines[1], " Overview of graded absorption constants");
    EXPECT_EQ(lines[2], "problem definition file :\t");
    std::string columns = "lambda(nm)";
    for (int k = 0; k < 11; ++k) columns += "\talpha (1/cm)";
    EXPECT_EQ(lines[6], columns);
    EXPECT_EQ(lines[8], "composition y\t0.0\t0.1\t0.2\t0.3\t0.4\t0.5\t0.6\t0.7\t0.8\t0.9\t1.0");
    // 101 rows from the graph's lowest wavelength to its highest, 300 to 1050 nm.
    std::vector<std::vector<double>> rows;
    for (std::size_t k = 9; k < 9 + 101; ++k) {
        std::istringstream row(lines[k]);
        std::vector<double> v;
        for (double x; row >> x;) v.push_back(x);
        ASSERT_EQ(v.size(), 12u) << lines[k];
        rows.push_back(v);
    }
    EXPECT_DOUBLE_EQ(rows.front()[0], 300.0);
    EXPECT_DOUBLE_EQ(rows.back()[0], 1050.0);
    // Beyond the absorption edge of the smaller gap (1239.977 / 1.2 = 1033 nm) next to nothing
    // absorbs, compared with the absorption well above the gap.
    const double above = rows.front()[1];
    ASSERT_GT(above, 0.0) << "pure A absorbs at 300 nm";
    for (const auto& r : rows) {
        if (r[0] > 1239.977 / 1.2 + 1.0) {
            for (std::size_t k = 1; k < r.size(); ++k) EXPECT_LT(r[k], 1e-6 * above) << r[0];
        }
    }
}

}  // namespace
