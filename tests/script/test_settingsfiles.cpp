// The action-list file and the initial-state working-point file: their line formats and the
// round trip through the panels.
#include "script/script_internal.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

class SettingsFileTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The referred files exist, so the check of files after reading finds them all.
        write("spectrum/sun.spe", "x\n");
        write("generation/g.gen", "x\n");
    }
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
        if (GetCtrlVal(panel, control, &d) < 0) {
            int i = 0;
            GetCtrlVal(panel, control, &i);
            d = i;
        }
        return d;
    }
};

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

}  // namespace

TEST_F(SettingsFileTest, ActionListLinesInTheirFormats)
{
    using namespace actionctrl;
    const int a = actiepanelhandle;
    SetCtrlVal(a, TEMPERATURE, 310.5);
    SetCtrlVal(a, VOLTAGE, -0.25);
    SetCtrlVal(a, FREQUENCY, 12345.0);
    SetCtrlVal(a, SPECTRUMFILE, path("spectrum/sun.spe"));
    SetCtrlVal(a, IV_INCREMENT, 0.02);
    SetCtrlVal(a, CF_PERDECADE, 3.6);
    const std::vector<std::string> lines = LinesOf(save(true));
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0], "Temperature :   310.50 K");
    EXPECT_EQ(lines[1], "Voltage :    -0.2500 V");
    EXPECT_EQ(lines[2], "Frequency :   1.2345e+04 Hz");
    EXPECT_EQ(lines[6], "spectrum file :sun.spe");
    EXPECT_EQ(lines[27].rfind("pause :", 0), 0u);
    EXPECT_EQ(lines[31], "IV_increment :     0.020000 V");
    EXPECT_EQ(lines[43], "Cf_points per decade :   4");
    EXPECT_EQ(lines[49].rfind("QE_calculate :", 0), 0u);
}

TEST_F(SettingsFileTest, ActionListRoundTrip)
{
    using namespace actionctrl;
    const int a = actiepanelhandle;
    const int s = secondwppanelhandle;
    struct Value {
        int panel, control;
        double value;
    };
    const Value values[] = {
        {a, TEMPERATURE, 280.25}, {a, VOLTAGE, 0.125},      {a, FREQUENCY, 2000.0}, {a, WP_POINTS, 7},
        {a, DARK, 0},             {a, CUTOFF_SWITCH, 1},    {a, CUTOFF_SHORT, 350}, {a, CUTOFF_LONG, 1100},
        {a, PAUSE, 1},            {a, IV_START, -0.2},      {a, IV_STOP, 0.9},      {a, IV_SWITCH, 1},
        {a, STOP_AFTER_VOC, 1},   {a, CV_START, -1},        {a, CV_STOP, 0.5},      {a, CV_SWITCH, 0},
        {a, CF_START, 100},       {a, CF_STOP, 1e7},        {a, QE_START, 400},     {a, QE_STOP, 800},
        {s, secondctrl::TEMPERATURE, 250}, {s, secondctrl::VOLTAGE, 0.3}, {s, secondctrl::WP_POINTS, 9},
        {s, secondctrl::DARK, 1},
        // Steps that agree with the ranges and the 21 points: the step read last sets the count.
        {a, IV_INCREMENT, 0.055}, {a, CV_INCREMENT, 0.075}, {a, CF_PERDECADE, 4},
    };
    for (const Value& v : values) {
        if (SetCtrlVal(v.panel, v.control, v.value) == UIE_WrongDataType)
            SetCtrlVal(v.panel, v.control, static_cast<int>(v.value));
    }
    SetCtrlVal(a, SPECTRUMFILE, path("spectrum/sun.spe"));
    const std::string text = save(true);
    // Everything back to something else, then read.
    for (const Value& v : values) {
        if (SetCtrlVal(v.panel, v.control, v.value + 1.0) == UIE_WrongDataType)
            SetCtrlVal(v.panel, v.control, static_cast<int>(v.value) + 1);
    }
    SetCtrlVal(a, SPECTRUMFILE, "elsewhere.spe");
    std::string p = "out.act";
    EXPECT_EQ(SetActionPanelFromFile(p), 0);
    EXPECT_EQ(p, path("def/out.act"));
    for (const Value& v : values) EXPECT_NEAR(number(v.panel, v.control), v.value, 1e-9) << v.control;
    std::string spectrum;
    GetCtrlVal(a, SPECTRUMFILE, &spectrum);
    EXPECT_EQ(spectrum, path("spectrum/sun.spe"));
    EXPECT_EQ(wp.spectrumName, "sun.spe");
    // Saving again gives the same file.
    EXPECT_EQ(save(true), text);
}

TEST_F(SettingsFileTest, ReaderSkipsUnknownLinesAndKeepsAbsentSettings)
{
    const int a = actiepanelhandle;
    SetCtrlVal(a, actionctrl::VOLTAGE, 0.4);
    write("def/part.act", "> comment header\n\nnonsense : 3\nTEMPERATURE :  275.00 K\nVoltage : none\n");
    std::string p = "part.act";
    SetActionPanelFromFile(p);
    EXPECT_DOUBLE_EQ(number(a, actionctrl::TEMPERATURE), 275.0);
    EXPECT_DOUBLE_EQ(number(a, actionctrl::VOLTAGE), 0.4);
    std::string missing = "nosuch.act";
    EXPECT_LT(SetActionPanelFromFile(missing), 0);
}

TEST_F(SettingsFileTest, InitialStateFileRoundTripAndActionListAsInitialState)
{
    using namespace secondctrl;
    const int s = secondwppanelhandle;
    const int a = actiepanelhandle;
    SetCtrlVal(s, TEMPERATURE, 320.0);
    SetCtrlVal(s, VOLTAGE, -0.5);
    SetCtrlVal(s, ND, 0.5);
    SetCtrlVal(s, SPECTRUMFILE, path("spectrum/sun.spe"));
    const std::vector<std::string> lines = LinesOf(save(false));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Secondworkpoint Temperature :   320.00 K");
    EXPECT_EQ(lines[5], "Secondworkpoint spectrum file :sun.spe");
    SetCtrlVal(s, TEMPERATURE, 100.0);
    std::string p = "out.wp2";
    SetWP2FromFile(p);
    EXPECT_DOUBLE_EQ(number(s, TEMPERATURE), 320.0);
    EXPECT_DOUBLE_EQ(number(s, VOLTAGE), -0.5);
    EXPECT_EQ(secondwp.spectrumName, "sun.spe");

    // An action list read as an initial-state file sets only the initial-state panel.
    SetCtrlVal(a, actionctrl::TEMPERATURE, 300.0);
    write("def/both.act", "Temperature :   333.00 K\nSecondworkpoint Temperature :   222.00 K\n");
    std::string both = "both.act";
    // A bare name is sought in the "def" folder for both kinds.
    SetWP2FromFile(both);
    EXPECT_DOUBLE_EQ(number(s, TEMPERATURE), 222.0);
    EXPECT_DOUBLE_EQ(number(a, actionctrl::TEMPERATURE), 300.0);
}

TEST_F(SettingsFileTest, GenerationFileLineCountsOnlyWithGenerationFromFile)
{
    const int s = secondwppanelhandle;
    SetCtrlVal(s, secondctrl::GENFROMFILE, 0);
    SetCtrlVal(s, secondctrl::GENERATIONFILE, "old.gen");
    write("def/g.wp2", "Secondworkpoint generation file :g.gen\n");
    std::string p = "g.wp2";
    SetWP2FromFile(p);
    std::string shown;
    GetCtrlVal(s, secondctrl::GENERATIONFILE, &shown);
    EXPECT_EQ(shown, "old.gen");
}

TEST_F(SettingsFileTest, ScriptSavesAndLoadsTheActionList)
{
    SetCtrlVal(actiepanelhandle, actionctrl::TEMPERATURE, 290.0);
    SetCtrlVal(actiepanelhandle, actionctrl::SPECTRUMFILE, path("spectrum/sun.spe"));
    run("save setting.action saved.act\naction workingpoint.temperature 350\nload action saved.act\n");
    EXPECT_DOUBLE_EQ(number(actiepanelhandle, actionctrl::TEMPERATURE), 290.0) << allReports();
    EXPECT_FALSE(read(path("def/saved.act")).empty());
}
