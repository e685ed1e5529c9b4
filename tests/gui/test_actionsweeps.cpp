// The action panel's sweeps worked by hand on Qt's offscreen platform: what a person types and ticks is
// what the next calculation takes, a value out of range is refused and leaves the calculation as it was,
// and after a script the panel shows what the script gave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <string>

#include "app/runstate.h"
#include "app/sweep_record.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/actionsweeps.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"

namespace {

class ActionSweepsByHand : public ShippedCellByHand<FrontEndTest> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results", "script"});
    }

    // The sweeps as the next calculation takes them.
    static ActionSweeps Taken()
    {
        ActionSweeps taken;
        FillActionSweeps(taken, zonnecel.voltageSign, MIS_mode);
        return taken;
    }
    static std::string Shown(int control)
    {
        auto* edit = Field<QLineEdit>(PanelHandle(PanelId::actie), control);
        return edit ? edit->text().trimmed().toStdString() : std::string();
    }
};

TEST_F(ActionSweepsByHand, TypedAndTickedValuesAreWhatTheNextCalculationTakes)
{
    const int a = PanelHandle(PanelId::actie);
    Type(a, PANEL_ACTIE_IV_START, "0");
    Type(a, PANEL_ACTIE_IV_STOP, "1");
    Type(a, PANEL_ACTIE_IV_STEP, "0.02");
    SweepAction iv = Taken().sweep[SWEEP_IV];
    EXPECT_DOUBLE_EQ(iv.start * zonnecel.voltageSign, 0.0);
    EXPECT_DOUBLE_EQ(iv.stop * zonnecel.voltageSign, 1.0);
    EXPECT_EQ(iv.pointsRequested, 51);   // 1 V in steps of 0.02 V
    EXPECT_EQ(Shown(PANEL_ACTIE_NPOINTS_IV), "51");

    // The points typed last decide the step.
    Type(a, PANEL_ACTIE_NPOINTS_IV, "10");
    EXPECT_EQ(Taken().sweep[SWEEP_IV].pointsRequested, 10);

    // A tick on the C-V switch: the next calculation runs the C-V sweep; a second tick takes it off again.
    const int before = Taken().sweep[SWEEP_CV].on;
    Click(a, PANEL_ACTIE_CV_ON);
    EXPECT_EQ(Taken().sweep[SWEEP_CV].on, 1 - before);
    Click(a, PANEL_ACTIE_CV_ON);
    EXPECT_EQ(Taken().sweep[SWEEP_CV].on, before);

    // More points than a sweep can have are refused: nothing the calculation takes changes.
    popups.clear();
    Type(a, PANEL_ACTIE_NPOINTS_IV, "5000");
    EXPECT_EQ(Taken().sweep[SWEEP_IV].pointsRequested, 10);
    EXPECT_FALSE(popups.empty());
}

TEST_F(ActionSweepsByHand, ThePanelShowsWhatAScriptGave)
{
    const std::string script = (dir / "script" / "sweeps.script").string();
    std::ofstream(script) << "action iv.startV -0.25\naction iv.stopV 0.75\naction iv.points 11\n"
                             "action qe.startlambda 350\naction qe.stoplambda 850\naction qe.increment 25\n";
    std::string path = script;
    int flag = 1;   // the script runs while this stays 1
    RunScriptFile(path, &flag);
    Settle();
    EXPECT_EQ(Shown(PANEL_ACTIE_IV_START), "-0.25");
    EXPECT_EQ(Shown(PANEL_ACTIE_IV_STOP), "0.75");
    EXPECT_EQ(Shown(PANEL_ACTIE_NPOINTS_IV), "11");
    EXPECT_EQ(Shown(PANEL_ACTIE_NPOINTS_QE), "21");
    EXPECT_EQ(Taken().sweep[SWEEP_QE].pointsRequested, 21);
}

}  // namespace
