// The measurement sweeps a script, an action list and the panel give reach the calculation as given: the
// sweep record is what the calculation takes, and the action panel shows it.
#include <cmath>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "app/sweep_record.h"
#include "app/sweepcounts.h"
#include "model/actionsweeps.h"
#include "panel_ids.h"
#include "script_fixture.h"
#include "model/globals.h"

using namespace scripttest;

namespace {

class SweepSettingsTest : public ScriptTest {
protected:
    // The sweeps as a calculation takes them now.
    static ActionSweeps Taken()
    {
        ActionSweeps taken;
        FillActionSweeps(taken, zonnecel.voltageSign, MIS_mode);
        return taken;
    }
    static double Shown(int control)
    {
        double d = 0.0;
        if (GetCtrlVal(PanelHandle(PanelId::actie), control, &d) >= 0) return d;
        int i = 0;
        GetCtrlVal(PanelHandle(PanelId::actie), control, &i);
        return i;
    }
};

struct SweepCase {
    const char* what;
    const char* script;
    int sweep;
    int on;
    double start, stop;
    int points;
    int startControl, stopControl, pointsControl;
};

// The sweep values given by "action" lines, and what the calculation then takes. Where a step and a
// number of points disagree, the one given last decides.
const SweepCase kSweepCases[] = {
    {"I-V by points", "action iv.doiv 1\naction iv.startV -0.2\naction iv.stopV 0.8\naction iv.points 11\n", SWEEP_IV, 1,
     -0.2, 0.8, 11, PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_NPOINTS_IV},
    {"I-V: points given after the increment decide",
     "action iv.startV 0\naction iv.stopV 1\naction iv.increment 0.02\naction iv.points 10\n", SWEEP_IV, 1, 0.0, 1.0,
     10, PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_NPOINTS_IV},
    {"I-V: an increment given after the points decides",
     "action iv.startV 0\naction iv.stopV 1\naction iv.points 10\naction iv.increment 0.02\n", SWEEP_IV, 1, 0.0, 1.0,
     51, PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_NPOINTS_IV},
    {"I-V switched off", "action iv.doiv 0\naction iv.startV 0\naction iv.stopV 1\naction iv.points 21\n", SWEEP_IV, 0,
     0.0, 1.0, 21, PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP,
     PANEL_ACTIE_NPOINTS_IV},
    {"C-V", "action cv.docv 1\naction cv.startV -1\naction cv.stopV 0.6\naction cv.increment 0.1\n", SWEEP_CV, 1, -1.0,
     0.6, 17, PANEL_ACTIE_CV_START, PANEL_ACTIE_CV_STOP, PANEL_ACTIE_NPOINTS_CV},
    {"C-f by total points", "action cf.docf 1\naction cf.startf 1e2\naction cf.stopf 1e8\naction cf.totalpoints 13\n",
     SWEEP_CF, 1, 1e2, 1e8, 13, PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_NPOINTS_CF},
    {"C-f by points per decade", "action cf.docf 0\naction cf.startf 1e3\naction cf.stopf 1e6\naction cf.pointsperdecade 10\n", SWEEP_CF, 0,
     1e3, 1e6, 31, PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_NPOINTS_CF},
    {"QE", "action qe.doqe 1\naction qe.startlambda 300\naction qe.stoplambda 900\naction qe.increment 10\n", SWEEP_QE,
     1, 300.0, 900.0, 61, PANEL_ACTIE_QE_START, PANEL_ACTIE_QE_STOP, PANEL_ACTIE_NPOINTS_QE},
};

TEST_F(SweepSettingsTest, WhatAScriptGivesIsWhatTheCalculationTakesAndThePanelShows)
{
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.what);
        run(c.script);
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
        const SweepAction s = Taken().sweep[c.sweep];
        EXPECT_EQ(s.on, c.on);
        EXPECT_DOUBLE_EQ(s.start, c.start);
        EXPECT_DOUBLE_EQ(s.stop, c.stop);
        EXPECT_EQ(s.pointsRequested, c.points);
        EXPECT_EQ(s.pointsComputed, 0);
        // The panel, opened now, shows what the script gave.
        EXPECT_DOUBLE_EQ(Shown(c.startControl), c.start);
        EXPECT_DOUBLE_EQ(Shown(c.stopControl), c.stop);
        EXPECT_EQ(Shown(c.pointsControl), c.points);
    }
}

TEST_F(SweepSettingsTest, TheRunSaysWhichStepItsPointsMake)
{
    // 0 to 1 V in 10 points is a step of 1/9 V, whatever increment was given before the points.
    run("action iv.doiv 1\naction iv.startV 0\naction iv.stopV 1\naction iv.increment 0.02\naction iv.points 10\n");
    EXPECT_EQ(SweepDescription(SWEEP_IV), "I-V: 10 points from 0 to 1 V, step 0.111111 V");
    run("action cf.startf 1e3\naction cf.stopf 1e6\naction cf.totalpoints 31\n");
    EXPECT_EQ(SweepDescription(SWEEP_CF), "C-f: 31 points from 1000 to 1e+06 Hz, 10 points per decade");
}

TEST_F(SweepSettingsTest, TheCalculationTakesTheVoltagesInTheDevicesOwnReference)
{
    run("action iv.startV -0.2\naction iv.stopV 0.8\naction cv.startV -1\naction cv.stopV 0.5\naction qe.startlambda 400\n");
    ActionSweeps reversed;
    FillActionSweeps(reversed, -1, 0);
    EXPECT_DOUBLE_EQ(reversed.sweep[SWEEP_IV].start, 0.2);
    EXPECT_DOUBLE_EQ(reversed.sweep[SWEEP_IV].stop, -0.8);
    EXPECT_DOUBLE_EQ(reversed.sweep[SWEEP_CV].start, 1.0);
    EXPECT_DOUBLE_EQ(reversed.sweep[SWEEP_CV].stop, -0.5);
    // A wavelength has no voltage reference.
    EXPECT_DOUBLE_EQ(reversed.sweep[SWEEP_QE].start, 400.0);
}

TEST_F(SweepSettingsTest, SwitchesReachTheCalculation)
{
    run("action iv.stopafterVoc\n");
    EXPECT_EQ(SweepRecord().stopAfterVoc, 1);
    EXPECT_EQ(Shown(PANEL_ACTIE_STOPAFTERVOC), 1);
    run("action iv.continueafterVoc\n");
    EXPECT_EQ(SweepRecord().stopAfterVoc, 0);
    // In the MIS mode the C-V sweep runs on the MIS switch, not its own.
    run("action cv.docv 1\n");
    SweepRecord().misOn = 0;
    EXPECT_EQ(Taken().sweep[SWEEP_CV].on, 1);
    MIS_mode = 1;
    EXPECT_EQ(Taken().sweep[SWEEP_CV].on, 0);
    MIS_mode = 0;
}

// A value refused on one road is refused on every road, in the same words, and changes nothing.
TEST_F(SweepSettingsTest, AnOutOfRangeValueIsRefusedAlikeByAScriptAndAnActionList)
{
    struct Case {
        const char* script;
        const char* listLine;
        const char* words;
    } cases[] = {
        {"action iv.points 5000\n", "IV_points : 5000\n", "I-V points: 5000 lies outside its range (a whole number 2 to 2001)"},
        {"action iv.stopV 2000\n", "IV_stopV : 2000 V\n", "I-V stop: 2000 lies outside its range (-1000 to 1000 V)"},
        {"action qe.startlambda 200000\n", "QE_startlambda : 200000 nm\n",
         "QE start: 200000 lies outside its range (0 to 100000 nm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const SweepSettings before = SweepRecord();
        reports.clear();
        run(c.script);
        EXPECT_TRUE(reported(c.words)) << allReports();
        reports.clear();
        write("def/refused.act", c.listLine);
        std::string p = "refused.act";
        SetActionPanelFromFile(p);
        EXPECT_TRUE(reported(c.words)) << allReports();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(SweepRecord().sweep[i].points, before.sweep[i].points);
            EXPECT_EQ(SweepRecord().sweep[i].start, before.sweep[i].start);
            EXPECT_EQ(SweepRecord().sweep[i].stop, before.sweep[i].stop);
        }
    }
}

}  // namespace
