// The action-list file and the initial-state working-point file: their line formats and the
// round trip through the panels.
#include "../common/workpoint_entry.h"
#include "app/sweepcounts.h"
#include "app/workpoint_panels.h"
#include "script/script_internal.h"
#include "panel_ids.h"
#include "script_fixture.h"
#include "model/globals.h"

using scripttest::ScriptTest;

namespace {

// Saves the settings held by the action and initial-state panels to text files, checks the written
// lines, then changes the panels and loads the files to see the saved values return. Tests put
// values in through the panel controls or the entry functions, call save() for the file text, and
// read the controls back with number(). The panels and files are shared state, so a test must save
// before it changes what it wants to get back.
class SettingsFileTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The referred files exist, so the check of files after reading finds them all.
        write("spectrum/sun.spe", "x\n");
        write("generation/g.gen", "x\n");
    }
    // Writes the action list when action is true, else the initial-state file, and returns its
    // text. The names are fixed, so a test can load out.act or out.wp2 afterwards. The file is
    // closed before it is read back.
    std::string save(bool action)
    {
        const std::string file = path(action ? "def/out.act" : "def/out.wp2");
        const int f = OpenFile(file, FileAccess::Write);
        EXPECT_GT(f, 0);
        if (action) SaveActionPanelInFile(f, 0);
        else SaveWP2InFile(f, 0);
        CloseFile(f);
        return read(file);
    }
    static double number(int panel, int control)
    {
        double d = 0.0;
        // A negative result is taken to mean that the control does not hold a double, so the value
        // is read again as an int and widened. That lets one table mix switches and counts with
        // real-valued controls.
        if (GetCtrlVal(panel, control, &d) < 0) {
            int i = 0;
            GetCtrlVal(panel, control, &i);
            d = i;
        }
        return d;
    }
};

// A line counts only once its newline is seen: "a\nb" gives just "a". The line counts checked
// below are therefore counts of newlines.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string l;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(l);
            l.clear();
        } else {
            l += c;
        }
    }
    return lines;
}

// A value put on a control: typed by a user into a working-point or sweep control (which puts it into its
// record), set from code on any other.
void Enter(int panel, int control, double value)
{
    CtrlCallback callback = nullptr;
    void* data = nullptr;
    GetCtrlCallback(panel, control, &callback, &data);
    // A control that holds an int refuses the double, so the value is given again as an int, which
    // drops any fraction.
    if (SetCtrlVal(panel, control, value) == UIE_WrongDataType) SetCtrlVal(panel, control, static_cast<int>(value));
    // Setting a control from code does not run its callback, so the commit event is sent here by
    // hand, and only for the callbacks that carry a value on into the records.
    if (callback == &WorkPointChanged || callback == &DimCutoffWavelength || callback == &UpdateNumberOfPoints ||
        callback == &SetMISMode || callback == &SweepSwitchChanged)
        callback(panel, control, EVENT_COMMIT, data, 0, 0);
}

}  // namespace

TEST_F(SettingsFileTest, ActionListLinesInTheirFormats)
{
    const int a = PanelHandle(PanelId::actie);
    EnterWorkPointValue(a, PANEL_ACTIE_TEMPERATURE, 310.5);
    EnterWorkPointValue(a, PANEL_ACTIE_VOLTAGE, -0.25);
    EnterWorkPointValue(a, PANEL_ACTIE_FREQUENCY, 12345.0);
    ChooseSpectrum(false, path("spectrum/sun.spe"));
    EnterWorkPointValue(a, PANEL_ACTIE_IV_STEP, 0.02);
    EnterWorkPointValue(a, PANEL_ACTIE_CF_PERDECADE, 3.6);
    const std::vector<std::string> lines = LinesOf(save(true));
    // An assertion rather than an expectation, because the fixed indexes below would run past the
    // end of a shorter list.
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "Temperature :   310.50 K");
    EXPECT_EQ(lines[1], "Voltage :    -0.2500 V");
    EXPECT_EQ(lines[2], "Frequency :   1.2345e+04 Hz");
    // The spectrum was chosen by its full path, but the line carries the bare name.
    EXPECT_EQ(lines[6], "spectrum file :sun.spe");
    EXPECT_EQ(lines[27].rfind("pause :", 0), 0u);
    EXPECT_EQ(lines[31], "IV_increment :     0.020000 V");
    // The 3.6 entered above shows as 4, since this line has no decimals.
    EXPECT_EQ(lines[43], "Cf_points per decade :   4");
    EXPECT_EQ(lines[49].rfind("QE_calculate :", 0), 0u);
}

TEST_F(SettingsFileTest, ActionListRoundTrip)
{
    const int a = PanelHandle(PanelId::actie);
    const int s = PanelHandle(PanelId::secondwp);
    struct Value {
        int panel, control;
        double value;
    };
    // The table is entered from top to bottom, so each range is in place before its step. With 21
    // points there are 20 intervals: I-V 1.1 / 20 = 0.055, C-V 1.5 / 20 = 0.075, QE 400 / 20 = 20,
    // and C-f has five decades, 20 / 5 = 4 per decade. A changed range needs its step worked out
    // again.
    const Value values[] = {
        {a, PANEL_ACTIE_TEMPERATURE, 280.25}, {a, PANEL_ACTIE_VOLTAGE, 0.125},     {a, PANEL_ACTIE_FREQUENCY, 2000.0},
        {a, PANEL_ACTIE_NPOINTS_MIS, 7},      {a, PANEL_ACTIE_DARK, 0},            {a, PANEL_ACTIE_CUTOFF, 1},
        {a, PANEL_ACTIE_CUTOFFSHORT, 350},    {a, PANEL_ACTIE_CUTOFFLONG, 1100},   {a, PANEL_ACTIE_PAUSE, 1},
        {a, PANEL_ACTIE_IV_START, -0.2},      {a, PANEL_ACTIE_IV_STOP, 0.9},       {a, PANEL_ACTIE_IV_ON, 1},
        {a, PANEL_ACTIE_STOPAFTERVOC, 1},     {a, PANEL_ACTIE_CV_START, -1},       {a, PANEL_ACTIE_CV_STOP, 0.5},
        {a, PANEL_ACTIE_CV_ON, 0},            {a, PANEL_ACTIE_CF_START, 100},      {a, PANEL_ACTIE_CF_STOP, 1e7},
        {a, PANEL_ACTIE_QE_START, 400},       {a, PANEL_ACTIE_QE_STOP, 800},
        {s, PANEL_SECONDWP_TEMPERATURE, 250}, {s, PANEL_SECONDWP_VOLTAGE, 0.3}, {s, PANEL_SECONDWP_POINTS, 9},
        {s, PANEL_SECONDWP_DARK, 1},
        // Steps that agree with the ranges and the 21 points: the step read last sets the count.
        {a, PANEL_ACTIE_IV_STEP, 0.055}, {a, PANEL_ACTIE_CV_STEP, 0.075}, {a, PANEL_ACTIE_CF_PERDECADE, 4},
        {a, PANEL_ACTIE_QE_STEP, 20},
    };
    for (const Value& v : values) Enter(v.panel, v.control, v.value);
    ChooseSpectrum(false, path("spectrum/sun.spe"));
    const std::string text = save(true);
    // Everything back to something else, then read.
    for (const Value& v : values) Enter(v.panel, v.control, v.value + 1.0);
    ChooseSpectrum(false, "elsewhere.spe");
    std::string p = "out.act";
    EXPECT_EQ(SetActionPanelFromFile(p), 0);
    // The load writes the full path it found back into its argument, which is why a named string
    // is passed.
    EXPECT_EQ(p, path("def/out.act"));
    for (const Value& v : values) EXPECT_NEAR(number(v.panel, v.control), v.value, 1e-9) << v.control;
    std::string spectrum;
    GetCtrlVal(a, PANEL_ACTIE_SPECTRUMFILE, &spectrum);
    EXPECT_EQ(spectrum, path("spectrum/sun.spe"));
    // The record keeps the bare name while the control shows the full path.
    EXPECT_EQ(wp.spectrumName, "sun.spe");
    // Saving again gives the same file.
    EXPECT_EQ(save(true), text);
}

TEST_F(SettingsFileTest, ReaderSkipsUnknownLinesAndKeepsAbsentSettings)
{
    const int a = PanelHandle(PanelId::actie);
    EnterWorkPointValue(a, PANEL_ACTIE_VOLTAGE, 0.4);
    // The keys match without regard to case, so TEMPERATURE sets 275. The voltage line has no
    // number after its colon and must leave the 0.4 entered above.
    write("def/part.act", "> comment header\n\nnonsense : 3\nTEMPERATURE :  275.00 K\nVoltage : none\n");
    std::string p = "part.act";
    SetActionPanelFromFile(p);
    EXPECT_DOUBLE_EQ(number(a, PANEL_ACTIE_TEMPERATURE), 275.0);
    EXPECT_DOUBLE_EQ(number(a, PANEL_ACTIE_VOLTAGE), 0.4);
    std::string missing = "nosuch.act";
    EXPECT_LT(SetActionPanelFromFile(missing), 0);
}

TEST_F(SettingsFileTest, InitialStateFileRoundTripAndActionListAsInitialState)
{
    const int s = PanelHandle(PanelId::secondwp);
    const int a = PanelHandle(PanelId::actie);
    EnterWorkPointValue(s, PANEL_SECONDWP_TEMPERATURE, 320.0);
    EnterWorkPointValue(s, PANEL_SECONDWP_VOLTAGE, -0.5);
    EnterWorkPointValue(s, PANEL_SECONDWP_ND, 0.5);
    ChooseSpectrum(true, path("spectrum/sun.spe"));
    const std::vector<std::string> lines = LinesOf(save(false));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Secondworkpoint Temperature :   320.00 K");
    EXPECT_EQ(lines[5], "Secondworkpoint spectrum file :sun.spe");
    // Moved away from the saved 320, so that the value checked below can only come from the file.
    EnterWorkPointValue(s, PANEL_SECONDWP_TEMPERATURE, 100.0);
    std::string p = "out.wp2";
    SetWP2FromFile(p);
    EXPECT_DOUBLE_EQ(number(s, PANEL_SECONDWP_TEMPERATURE), 320.0);
    EXPECT_DOUBLE_EQ(number(s, PANEL_SECONDWP_VOLTAGE), -0.5);
    EXPECT_EQ(secondwp.spectrumName, "sun.spe");

    // An action list read as an initial-state file sets only the initial-state panel.
    EnterWorkPointValue(a, PANEL_ACTIE_TEMPERATURE, 300.0);
    // The two keys differ only in their prefix: 222 must arrive in the initial-state panel, while
    // the action panel keeps its 300 instead of taking 333.
    write("def/both.act", "Temperature :   333.00 K\nSecondworkpoint Temperature :   222.00 K\n");
    std::string both = "both.act";
    // A bare name is sought in the "def" folder for both kinds.
    SetWP2FromFile(both);
    EXPECT_DOUBLE_EQ(number(s, PANEL_SECONDWP_TEMPERATURE), 222.0);
    EXPECT_DOUBLE_EQ(number(a, PANEL_ACTIE_TEMPERATURE), 300.0);
}

TEST_F(SettingsFileTest, GenerationFileLineCountsOnlyWithGenerationFromFile)
{
    const int s = PanelHandle(PanelId::secondwp);
    EnterWorkPointValue(s, PANEL_SECONDWP_GENFROMFILE, 0);
    SetCtrlVal(s, PANEL_SECONDWP_GENERATIONFILE, "old.gen");
    // The file names a generation file but has no line that turns its use on, so the switch stays
    // 0 and the old name must remain. SetUp has made g.gen, so a file not found cannot be the
    // reason.
    write("def/g.wp2", "Secondworkpoint generation file :g.gen\n");
    std::string p = "g.wp2";
    SetWP2FromFile(p);
    std::string shown;
    GetCtrlVal(s, PANEL_SECONDWP_GENERATIONFILE, &shown);
    EXPECT_EQ(shown, "old.gen");
}

TEST_F(SettingsFileTest, ScriptSavesAndLoadsTheActionList)
{
    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 290.0);
    ChooseSpectrum(false, path("spectrum/sun.spe"));
    // The commands run in order: 290 is saved, 350 replaces it, and the load must bring 290 back.
    run("save setting.action saved.act\naction workingpoint.temperature 350\nload action saved.act\n");
    EXPECT_DOUBLE_EQ(number(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 290.0) << allReports();
    EXPECT_FALSE(read(path("def/saved.act")).empty());
}
