// The action command never changes a value behind the user's back: a value outside its quantity's
// range or its control's range, or a step that asks for more points than a sweep can have, is
// refused with its reason, the run fails and the setting keeps its value. What it takes, the
// action-list writer writes in lines its own reader reads.
#include <cmath>
#include <string>

#include "app/sweep_record.h"
#include "panel_ids.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

struct Refused {
    const char* command;
    int panel;      // 0 the action panel, 1 the initial-state panel
    int control;
    const char* why;   // part of the report
};

double Value(int panel, int control)
{
    double d = 0.0;
    GetCtrlVal(panel, control, &d);
    return d;
}

}  // namespace

TEST_F(ScriptTest, ActionValuesOutOfRangeAreRefusedNotClamped)
{
    // The start and stop of the sweeps as the steps below are judged from.
    run("action iv.startV 0\naction iv.stopV 1\naction cf.startf 100\naction cf.stopf 1e8\n");
    ASSERT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    const Refused cases[] = {
        {"action workingpoint.temperature 0", 0, PANEL_ACTIE_TEMPERATURE, "lies outside its range"},
        {"action workingpoint.temperature 1e308", 0, PANEL_ACTIE_TEMPERATURE, "lies outside its range"},
        {"action workingpoint.kT 0", 0, PANEL_ACTIE_TEMPERATURE, "lies outside its range"},
        {"action initialwp.temperature 0", 1, PANEL_SECONDWP_TEMPERATURE, "lies outside its range"},
        {"action workingpoint.voltage 1e308", 0, PANEL_ACTIE_VOLTAGE, "lies outside its range"},
        {"action workingpoint.voltage -1e105", 0, PANEL_ACTIE_VOLTAGE, "lies outside its range"},
        {"action initialwp.voltage 1e200", 1, PANEL_SECONDWP_VOLTAGE, "lies outside its range"},
        {"action workingpoint.frequency 0", 0, PANEL_ACTIE_FREQUENCY, "lies outside its range"},
        {"action workingpoint.frequency 1e308", 0, PANEL_ACTIE_FREQUENCY, "lies outside its range"},
        {"action intensity.ND -400", 0, PANEL_ACTIE_ND, "lies outside its range"},
        {"action intensity.ND 400", 0, PANEL_ACTIE_ND, "lies outside its range"},
        {"action initialwp.intensity.ND -1", 1, PANEL_SECONDWP_ND, "lies outside its range"},
        {"action intensity.T 1e308", 0, PANEL_ACTIE_TRANSMISSION, "lies outside its range"},
        {"action generationfromfile.attenuation 1e308", 0, PANEL_ACTIE_ATTENUATION, "lies outside its range"},
        {"action spectrumcutoff.longlambda 1e308", 0, PANEL_ACTIE_CUTOFFLONG, "lies outside its range"},
        {"action iv.stopV 1e308", 0, PANEL_ACTIE_IV_STOP, "lies outside its range"},
        {"action cv.startV -1e105", 0, PANEL_ACTIE_CV_START, "lies outside its range"},
        {"action cf.stopf 1e308", 0, PANEL_ACTIE_CF_STOP, "lies outside its range"},
        {"action qe.stoplambda 1e308", 0, PANEL_ACTIE_QE_STOP, "lies outside its range"},
        // 0 V to 1 V in steps of 1 uV would be a million points.
        {"action iv.increment 1e-6", 0, PANEL_ACTIE_IV_STEP, "a sweep has at most 2001"},
        {"action iv.increment 0", 0, PANEL_ACTIE_IV_STEP, "must be more than 0"},
        {"action cv.increment -0.1", 0, PANEL_ACTIE_CV_STEP, "must be more than 0"},
        // Six decades at 1000 points a decade.
        {"action cf.pointsperdecade 1000", 0, PANEL_ACTIE_CF_PERDECADE, "a sweep has at most 2001"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.command);
        const int panel = c.panel == 0 ? PanelHandle(PanelId::actie) : PanelHandle(PanelId::secondwp);
        const double before = Value(panel, c.control);
        ResetWorstOutcome();
        reports.clear();
        run(std::string(c.command) + "\n");
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
        EXPECT_TRUE(reported(c.why)) << allReports();
        EXPECT_EQ(Value(panel, c.control), before);
    }
}

TEST_F(ScriptTest, ActionValuesAtTheEndsOfTheirRangesAreTakenAndWrittenReadably)
{
    run("action workingpoint.temperature 2000\naction workingpoint.voltage -1000\n"
        "action workingpoint.frequency 1e18\naction intensity.ND 30\naction spectrumcutoff.longlambda 100000\n"
        "action iv.startV -1000\naction iv.stopV 1000\naction iv.points 2001\n"
        "action qe.startlambda 300\naction qe.stoplambda 900\naction qe.increment 0.3\n");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    EXPECT_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 2000.0);
    EXPECT_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE), -1000.0);
    int n = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_QE, &n);
    EXPECT_EQ(n, 2001);
    // Every line the writer gives is one the reader takes, and reading them back changes nothing.
    const std::string file = path("def/edges.act");
    const int f = OpenFile(file, FileAccess::Write);
    ASSERT_GT(f, 0);
    SaveActionPanelInFile(f, 1);
    ASSERT_EQ(CloseFile(f), 0);
    const std::string text = read(file);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        EXPECT_LE(end - at, static_cast<std::size_t>(SCRIPT_LINE_LENGTH)) << text.substr(at, end - at);
        at = end + 1;
    }
    reports.clear();
    ResetWorstOutcome();
    run("load action edges.act\n");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    EXPECT_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE), -1000.0);
    EXPECT_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY), 1e18);
}

// A step that asks for more points than a sweep can have is refused the same way whether a script,
// an action list or an all-settings file gives it: the same words, a failed run, and the sweep as
// it was (never cut to 2001 points behind the user's back).
TEST_F(ScriptTest, AStepBeyondTheLargestSweepIsRefusedOnEveryWayIn)
{
    const struct {
        int sweep;
        const char* ends;        // the script lines that set start and stop
        const char* scriptKey;   // the action command's name of the step
        const char* fileKey;     // its line in an action list
        const char* step;
        const char* words;       // the refusal, the same on every way in
    } cases[] = {
        {SWEEP_IV, "action iv.startV 0\naction iv.stopV 1\n", "iv.increment", "IV_increment :", "1e-7",
         "I-V increment: 1e-07 asks for 10000001 points from 0 to 1 V; a sweep has at most 2001"},
        {SWEEP_CV, "action cv.startV -0.25\naction cv.stopV 0.25\n", "cv.increment", "CV_increment :", "1e-9",
         "C-V increment: 1e-09 asks for 500000001 points from -0.25 to 0.25 V; a sweep has at most 2001"},
        {SWEEP_QE, "action qe.startlambda 300\naction qe.stoplambda 900\n", "qe.increment", "QE_increment :",
         "0.001", "QE increment: 0.001 asks for 600001 points from 300 to 900 nm; a sweep has at most 2001"},
        {SWEEP_CF, "action cf.startf 100\naction cf.stopf 1e8\n", "cf.pointsperdecade", "Cf_points per decade :",
         "1000", "C-f points per decade: 1000 asks for 6001 points from 100 to 1e+08 Hz; a sweep has at most 2001"},
    };
    for (const auto& c : cases) {
        const std::string line = std::string(c.fileKey) + " " + c.step + "\n";
        write("def/step.act", line);
        write("def/step.vorna", ">> begin of action list file\n" + line + ">> end of action list file\n");
        const std::string ways[] = {std::string("action ") + c.scriptKey + " " + c.step + "\n",
                                    "load action step.act\n", "load allvorna step.vorna\n"};
        for (const std::string& way : ways) {
            SCOPED_TRACE(way);
            run(c.ends);
            const SweepSetting before = SweepRecord().sweep[c.sweep];
            ResetWorstOutcome();
            reports.clear();
            run(way);
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
            EXPECT_TRUE(reported(c.words)) << allReports();
            EXPECT_EQ(SweepRecord().sweep[c.sweep].step, before.step);
            EXPECT_EQ(SweepRecord().sweep[c.sweep].points, before.points);
        }
    }
}

// A sweep of 2001 points is taken, and the action list written for it reads back although its
// step is written to a few digits only: 1.0009 V in 2000 steps of 0.00050045 V is written as
// 0.000500, which taken alone would ask for 2003 points.
TEST_F(ScriptTest, TheLargestSweepReadsBackFromItsOwnActionList)
{
    run("action iv.startV 0\naction iv.stopV 1.0009\naction iv.points 2001\n"
        "action qe.startlambda 300\naction qe.stoplambda 900.5\naction qe.points 2001\n");
    ASSERT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    const std::string file = path("def/largest.act");
    const int f = OpenFile(file, FileAccess::Write);
    ASSERT_GT(f, 0);
    SaveActionPanelInFile(f, 1);
    ASSERT_EQ(CloseFile(f), 0);
    ASSERT_NE(read(file).find("IV_increment :     0.000500 V"), std::string::npos) << read(file);
    run("action iv.points 11\naction qe.points 11\n");
    ResetWorstOutcome();
    reports.clear();
    run("load action largest.act\n");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    EXPECT_EQ(SweepRecord().sweep[SWEEP_IV].points, 2001);
    EXPECT_EQ(SweepRecord().sweep[SWEEP_QE].points, 2001);
}
