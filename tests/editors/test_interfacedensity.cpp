// The interface defect panel keeps its peak and total density in step through the peak-to-total
// ratio of the energy distribution: a Gaussian of characteristic energy W holds its total in
// sqrt(pi) W, a uniform band of width W in W; a single level has no peak.
#include "editor_fixture.h"

#include <cmath>

namespace {

class InterfaceDensity : public EditorShell {};

TEST_F(InterfaceDensity, PeakAndTotalFollowTheDistribution)
{
    InterfaceRecombinationParameters x;
    x.N = x.Ntot = 1e11;
    x.energy.distribution = 0;
    x.energy.Ekar = 0.1;
    prepare_ifrdef_panel(x);
    const int p = PanelHandle(PanelId::defectdef2);
    int shown = 1;
    GetCtrlAttribute(p, PANEL_DEFECTDEF2_NPEAK, CtrlAttr::Visible, &shown);
    EXPECT_EQ(shown, 0) << "a single level has no peak density";
    EXPECT_EQ(Dimmed(p, PANEL_DEFECTDEF2_EKAR), 1);
    struct Case {
        int distribution;
        double ratio;
    } cases[] = {{2, 1.0 / (std::sqrt(M_PI) * 0.1)}, {1, 10.0}, {4, 10.0}};
    for (const Case& c : cases) {
        SetCtrlVal(p, PANEL_DEFECTDEF2_DISTRIBUTION, c.distribution);
        SimulateEvent(p, PANEL_DEFECTDEF2_DISTRIBUTION, EVENT_VAL_CHANGED);
        EXPECT_NEAR(D(p, PANEL_DEFECTDEF2_NPEAK), 1e11 * c.ratio, 1e-9 * 1e11 * c.ratio) << c.distribution;
        Type(p, PANEL_DEFECTDEF2_NPEAK, 5e12);
        EXPECT_NEAR(D(p, PANEL_DEFECTDEF2_NTOTAL), 5e12 / c.ratio, 1e-9 * 5e12 / c.ratio) << c.distribution;
        Type(p, PANEL_DEFECTDEF2_NTOTAL, 1e11);
    }
    // A wider band holds the same total at a lower peak.
    Type(p, PANEL_DEFECTDEF2_EKAR, 0.2);
    EXPECT_NEAR(D(p, PANEL_DEFECTDEF2_NPEAK), 1e11 * 5.0, 1e-3);
}

}  // namespace
