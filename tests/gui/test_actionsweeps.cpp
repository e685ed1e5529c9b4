// The action panel's sweeps worked by hand on Qt's offscreen platform: what a person types and ticks is
// what the next calculation takes, a value out of range is refused and leaves the calculation as it was,
// and after a script the panel shows what the script gave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <string>

#include "app/runstate.h"
#include "app/sweep_record.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/actionsweeps.h"
#include "model/datalist.h"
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

// Beside the I-V sweep the panel says which way it will run when that is not from its start up to its stop:
// the calculation begins a sweep at the end next to a state it knows (0 V or the working point), or runs
// outward from such a state in two legs. Typed as a person types them; a run then computes its points in
// the order the panel said.
TEST_F(ActionSweepsByHand, ThePanelSaysWhichWayTheIVSweepRunsAndTheRunGoesThatWay)
{
    const int a = PanelHandle(PanelId::actie);
    auto* said = Field<QLabel>(a, PANEL_ACTIE_IV_RUN);
    ASSERT_NE(said, nullptr);
    Type(a, PANEL_ACTIE_IV_STEP, "0.2");
    struct Case {
        const char *workPoint, *start, *stop;
        std::string text;
        double first, last;   // the first and last voltage computed; equal when the case is not run
    };
    const Case cases[] = {
        {"0", "0", "1", "", 0, 0},
        // The stop lies at the short-circuit state: the sweep begins there.
        {"0", "1", "0.2", "runs up from 0.2 V", 0.2, 1},
        {"0", "0", "-0.4", "runs down from 0 V", 0, -0.4},
        {"0", "-0.2", "-1", "runs down from -0.2 V", -0.2, -1},
        // A known state inside the range: two legs outward from it.
        {"0", "0.6", "-0.4", "runs up from 0 V, then down from 0 V", 0, 0},
        {"0.5", "0.8", "0.2", "runs up from 0.5 V, then down from 0.5 V", 0, 0},
        {"0.9", "0.2", "1", "runs up from 0.9 V, then down from 0.9 V", 0, 0},
        // The working point moved out of the range again: one leg, up from the end next to 0 V.
        {"0", "0.8", "0.2", "runs up from 0.2 V", 0, 0},
    };
    ASSERT_EQ(zonnecel.voltageSign, 1) << "the cases are worked out for the shipped cell's reference";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.stop + " V, working point " + c.workPoint + " V");
        Type(a, PANEL_ACTIE_VOLTAGE, c.workPoint);
        Type(a, PANEL_ACTIE_IV_START, c.start);
        Type(a, PANEL_ACTIE_IV_STOP, c.stop);
        EXPECT_EQ(said->text().toStdString(), c.text);
        if (c.first == c.last) continue;
        Click(a, PANEL_ACTIE_SINGLESHOT);
        ASSERT_NE(pointer_naar_huidige, nullptr);
        const DataListElement& run = *pointer_naar_huidige;
        const int n = run.actions.sweep[SWEEP_IV].pointsComputed;
        ASSERT_GE(n, 2);
        EXPECT_NEAR(run.iv_as[0], c.first, 1e-9);
        EXPECT_NEAR(run.iv_as[n - 1], c.last, 1e-9);
        if (!::Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    }
}

}  // namespace
