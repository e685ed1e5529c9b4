// The N(W) analysis popup driven as a user would: opened from the C-V panel it edits the fit
// window and orders; opened from the admittance-spectroscopy panel it also picks the analysed
// defect and level, kept within the present device; where nobody answers it changes nothing.
#include <gtest/gtest.h>

#include "app/records_panels.h"
#include "model/conversion.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "results/panelhandles.h"
#include "shell_fixture.h"

class NWPopup : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        // Three layers; layer 3 has permittivity 9 at its left and 11 at its right edge; layer 2
        // has two defects, the second with three levels and charged, the first neutral.
        InitialiseParameterset2(zonnecel);
        zonnecel.numberOfLayers = 3;
        for (int l = 1; l < 3; ++l) zonnecel.layer[l] = zonnecel.layer[0];
        zonnecel.layer[2].material.eps.left = 9.0;
        zonnecel.layer[2].material.eps.right = 11.0;
        LayerParameters& two = zonnecel.layer[1];
        two.srhteller = 2;
        two.srh[0][0].numberOfLevels = 1;
        two.srh[0][0].aard = 0;
        two.srh[1][0].numberOfLevels = 3;
        two.srh[1][0].aard = 1;
        zonnecel.layer[2].srhteller = 0;
        parameterset2_to_1(zonnecel);   // refreshes the popup's layer table
        DefaultParameters.mottSchottkySettingsUnchanged = 1;
        DefaultParameters.numericalSettingsUnchanged = 1;
    }
    static int Max(int control)
    {
        double v = 0;
        GetCtrlAttribute(PanelHandle(PanelId::NWanalysis), control, CtrlAttr::MaxValue, &v);
        return int(v);
    }
    static std::string Text(int control)
    {
        std::string s;
        GetCtrlVal(PanelHandle(PanelId::NWanalysis), control, &s);
        return s;
    }
};

TEST_F(NWPopup, FromTheCVPanelItEditsWindowOrdersAndSide)
{
    const int p = PanelHandle(PanelId::NWanalysis);
    NW.defect = 1;
    NW.level = 2;
    NW.dopingType = 0;
    PushUserAction([p] {
        SimulateCommit(p, PANEL_NWANALYSIS_SIDERIGHT2);   // the right side of layer 3
        SimulateCommit(p, PANEL_NWANALYSIS_WINDOW, 5);
        SimulateCommit(p, PANEL_NWANALYSIS_ORDEREDGES, 2);
        SimulateCommit(p, PANEL_NWANALYSIS_CLOSE);
    });
    SimulateCommit(PanelHandle(PanelId::cv), PANEL_CV_NWSETTINGS);
    EXPECT_EQ(Visible(p, PANEL_NWANALYSIS_ASDEFECT), 0);   // no defect part from here
    EXPECT_EQ(NW.sheet, 2);
    EXPECT_EQ(NW.sheetSide, +1);
    EXPECT_DOUBLE_EQ(NW.epsilon, 11.0);
    EXPECT_EQ(Text(PANEL_NWANALYSIS_SIDETEXT), "right side");
    EXPECT_EQ(I(p, PANEL_NWANALYSIS_SHEET), 3);
    EXPECT_EQ(NW.msPoints, 5);
    EXPECT_EQ(NW.polyOrderMiddle, 2);
    EXPECT_EQ(NW.polyOrderEdges, 2);
    EXPECT_EQ(DefaultParameters.mottSchottkySettingsUnchanged, 0);
    EXPECT_EQ(DefaultParameters.numericalSettingsUnchanged, 0);
    // The defect part kept what it had.
    EXPECT_EQ(NW.defect, 1);
    EXPECT_EQ(NW.level, 2);
    EXPECT_EQ(NW.dopingType, 0);

    // The left side of the same layer takes its left permittivity.
    PushUserAction([p] {
        SimulateCommit(p, PANEL_NWANALYSIS_SIDELEFT2);
        SimulateCommit(p, PANEL_NWANALYSIS_CLOSE);
    });
    SimulateCommit(PanelHandle(PanelId::cv), PANEL_CV_NWSETTINGS);
    EXPECT_EQ(NW.sheetSide, -1);
    EXPECT_DOUBLE_EQ(NW.epsilon, 9.0);
    EXPECT_EQ(Text(PANEL_NWANALYSIS_SIDETEXT), "left side");
}

TEST_F(NWPopup, AWindowOutsideTheAnalysisIsNeverTaken)
{
    const int p = PanelHandle(PanelId::NWanalysis);
    PushUserAction([p] {
        EXPECT_NE(SimulateCommit(p, PANEL_NWANALYSIS_WINDOW, 7), 0);        // refused by the control
        EXPECT_NE(SimulateCommit(p, PANEL_NWANALYSIS_ORDERMIDDLE, 3), 0);
        SimulateCommit(p, PANEL_NWANALYSIS_CLOSE);
    });
    SimulateCommit(PanelHandle(PanelId::cv), PANEL_CV_NWSETTINGS);
    EXPECT_EQ(NW.msPoints, 3);
    EXPECT_EQ(NW.polyOrderMiddle, 2);
    EXPECT_EQ(NW.polyOrderEdges, 1);
}

TEST_F(NWPopup, NobodyToAnswerChangesNothing)
{
    const NWSettings before = NW;
    ASSERT_EQ(PendingUserActions(), 0u);
    SimulateCommit(PanelHandle(PanelId::cv), PANEL_CV_NWSETTINGS);   // returns at once: no user, no scripted input
    SimulateCommit(PanelHandle(PanelId::AS), PANEL_AS_DEFECTCHOICE);
    EXPECT_EQ(NW.msPoints, before.msPoints);
    EXPECT_EQ(NW.sheet, before.sheet);
    EXPECT_EQ(NW.defect, before.defect);
    EXPECT_EQ(DefaultParameters.mottSchottkySettingsUnchanged, 1);
}

TEST_F(NWPopup, FromTheAdmittancePanelDefectAndLevelStayWithinTheLayer)
{
    const int p = PanelHandle(PanelId::NWanalysis);
    // Stale indices of an earlier device: layer 2 has two defects now, the second three levels.
    NW.sheet = 1;
    NW.defect = 5;
    NW.level = 3;
    PushUserAction([this, p] {
        EXPECT_EQ(Visible(p, PANEL_NWANALYSIS_ASDEFECT), 1);
        EXPECT_EQ(Max(PANEL_NWANALYSIS_ASDEFECT), 2);
        EXPECT_EQ(I(p, PANEL_NWANALYSIS_ASDEFECT), 2);       // the stale defect 6 brought within 1 .. 2
        EXPECT_EQ(Max(PANEL_NWANALYSIS_ASLEVEL), 3);
        EXPECT_EQ(I(p, PANEL_NWANALYSIS_ASLEVEL), 3);
        SimulateCommit(p, PANEL_NWANALYSIS_ASDEFECT, 1);       // the neutral one-level defect
        EXPECT_EQ(Visible(p, PANEL_NWANALYSIS_ASLEVEL), 0);
        EXPECT_EQ(Visible(p, PANEL_NWANALYSIS_MESSAGE), 1);
        EXPECT_EQ(Text(PANEL_NWANALYSIS_MESSAGE), "This is a neutral defect (no charge!)");
        SimulateCommit(p, PANEL_NWANALYSIS_ASDEFECT, 2);
        SimulateCommit(p, PANEL_NWANALYSIS_ASLEVEL, 2);
        SimulateCommit(p, PANEL_NWANALYSIS_DOPINGTYPE, 0);
        SimulateCommit(p, PANEL_NWANALYSIS_CLOSE);
    });
    SimulateCommit(PanelHandle(PanelId::AS), PANEL_AS_DEFECTCHOICE);
    EXPECT_EQ(NW.sheet, 1);
    EXPECT_EQ(NW.defect, 1);
    EXPECT_EQ(NW.level, 1);
    EXPECT_EQ(NW.dopingType, 0);

    // A layer without defects says so.
    PushUserAction([p] {
        SimulateCommit(p, PANEL_NWANALYSIS_SHEET, 3);
        EXPECT_EQ(Visible(p, PANEL_NWANALYSIS_ASDEFECT), 0);
        SimulateCommit(p, PANEL_NWANALYSIS_CLOSE);
    });
    SimulateCommit(PanelHandle(PanelId::AS), PANEL_AS_DEFECTCHOICE);
    EXPECT_EQ(Text(PANEL_NWANALYSIS_MESSAGE), "This layer has no defects!");
    EXPECT_EQ(NW.sheet, 2);
}
