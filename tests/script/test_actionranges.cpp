// The action command never changes a value behind the user's back: a value outside its quantity's
// range or its control's range is refused with its reason, the run fails and the setting keeps its
// value; a step that asks for more points than a sweep can have gives the sweep its largest number
// of points, with the warning that says so. What it takes, the action-list writer writes in lines
// its own reader reads.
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
        {"action iv.increment 0", 0, PANEL_ACTIE_IV_STEP, "must be more than 0"},
        {"action cv.increment -0.1", 0, PANEL_ACTIE_CV_STEP, "must be more than 0"},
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

// A step that asks for more points than a sweep can have gives the sweep its largest number of points
// the same way whether a script, an action list or an all-settings file gives it: 2001 points, the
// step they make from start to stop, and the warning that the points are limited. A step that asks for
// exactly the largest number is taken as given, without a word.
TEST_F(ScriptTest, AStepBeyondTheLargestSweepGivesItsLargestOnEveryWayIn)
{
    const struct {
        int sweep;
        const char* ends;        // the script lines that set start and stop
        const char* scriptKey;   // the action command's name of the step
        const char* fileKey;     // its line in an action list
        const char* beyond;      // a step that asks for more than 2001 points
        const char* largest;     // one that asks for exactly 2001
        double largestStep;      // the step 2001 points make
    } cases[] = {
        {SWEEP_IV, "action iv.startV 0\naction iv.stopV 1\n", "iv.increment", "IV_increment :", "1e-7", "0.0005",
         1.0 / 2000.0},
        {SWEEP_CV, "action cv.startV -0.25\naction cv.stopV 0.25\n", "cv.increment", "CV_increment :", "1e-9",
         "0.00025", 0.5 / 2000.0},
        {SWEEP_QE, "action qe.startlambda 300\naction qe.stoplambda 900\n", "qe.increment", "QE_increment :",
         "0.001", "0.3", 600.0 / 2000.0},
        // Six decades: 2000 intervals are 333.33 per decade.
        {SWEEP_CF, "action cf.startf 100\naction cf.stopf 1e8\n", "cf.pointsperdecade", "Cf_points per decade :",
         "1000", "333.3333333333333", 2000.0 / 6.0},
    };
    const std::string warning = "Number of calculation points is limited to 2001!";
    for (const auto& c : cases) {
        for (const bool beyond : {true, false}) {
            const std::string step = beyond ? c.beyond : c.largest;
            const std::string line = std::string(c.fileKey) + " " + step + "\n";
            write("def/step.act", line);
            write("def/step.vorna", ">> begin of action list file\n" + line + ">> end of action list file\n");
            const std::string ways[] = {std::string("action ") + c.scriptKey + " " + step + "\n",
                                        "load action step.act\n", "load allvorna step.vorna\n"};
            for (const std::string& way : ways) {
                SCOPED_TRACE(way);
                run(c.ends + std::string("action iv.points 11\naction cv.points 11\naction qe.points 11\n"
                                         "action cf.totalpoints 11\n"));
                ASSERT_EQ(SweepRecord().sweep[c.sweep].points, 11);
                ResetWorstOutcome();
                reports.clear();
                run(way);
                EXPECT_EQ(SweepRecord().sweep[c.sweep].points, 2001);
                EXPECT_NEAR(SweepRecord().sweep[c.sweep].step, c.largestStep, 1e-12 * c.largestStep);
                EXPECT_EQ(reported(warning), beyond) << allReports();
                // (An all-settings file of one section is said to lack the others.)
                if (!beyond && way.find("allvorna") == std::string::npos) {
                    EXPECT_TRUE(reports.empty()) << allReports();
                    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
                }
            }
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
