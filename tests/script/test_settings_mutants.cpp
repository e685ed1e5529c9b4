// The readers of the action list (".act") and of the initial-state working point (".wp2") fed
// with a few hundred damaged versions of files the program saved. A reader applies each line it
// can read; a damaged file must leave every control of the two panels with a finite value, a key
// line whose value is no number changes nothing and is reported with the file, the line and the
// key, and a file that holds a NUL byte changes nothing at all.
#include "app/workpoint_panels.h"
#include "../common/workpoint_entry.h"
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../problemfile/mutants.h"
#include "problemfile/linereader.h"
#include "panel_ids.h"
#include "script/script_internal.h"
#include "script_fixture.h"
#include "model/globals.h"

// The generation mode of the initial-state working point (a global of the application).
extern int secondGeneration_Mode;

using scripttest::Report;
using scripttest::ScriptTest;

namespace {

class SettingsMutants : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        InitialiseWorkPoint(wp);
        InitialiseWorkPoint(secondwp);
        TakeWorkPointDefaults();   // as the program starts
        // The referred files exist, so that only the damage decides what the check of files finds.
        write("spectrum/sun.spe", "400 1\n800 1\n");
        write("spectrum/AM1_5G 1 sun.spe", "400 1\n800 1\n");
        write("generation/g.gen", "0 1e27\n2 1e27\n");
    }

    // Every control value of the two panels the files set, with the working points' file fields.
    static std::map<std::string, std::string> State()
    {
        std::map<std::string, std::string> s;
        for (int panel : {PanelHandle(PanelId::actie), PanelHandle(PanelId::secondwp)}) {
            for (int control : GetPanelControls(panel)) {
                const std::string key = std::to_string(panel) + ":" + std::to_string(control);
                double d = 0.0;
                int i = 0;
                std::string text;
                if (GetCtrlVal(panel, control, &d) >= 0) s[key] = std::to_string(d) + "|" + std::to_string(d * 1e12);
                else if (GetCtrlVal(panel, control, &i) >= 0) s[key] = std::to_string(i);
                else if (GetCtrlVal(panel, control, &text) >= 0) s[key] = text;
            }
        }
        for (const WorkPoint* w : {&wp, &secondwp}) {
            const std::string k = w == &wp ? "wp." : "secondwp.";
            s[k + "spectrum"] = w->spectrumFile + "|" + w->spectrumName;
            s[k + "generation"] = w->generationFile + "|" + w->generationName;
            s[k + "fromFile"] = std::to_string(w->generationFromFile);
        }
        s["Generation_Mode"] = std::to_string(Generation_Mode);
        s["secondGeneration_Mode"] = std::to_string(secondGeneration_Mode);
        return s;
    }

    // The entries of two states that differ, for the failure message.
    static std::string Differences(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b)
    {
        std::string d;
        for (const auto& [key, value] : a) {
            const auto other = b.find(key);
            if (other == b.end() || other->second != value)
                d += key + ": " + value + " / " + (other == b.end() ? "-" : other->second) + "\n";
        }
        return d;
    }

    // Every numeric control of the two panels holds a finite value (a control with a range keeps
    // what it is given inside it by itself).
    static void ExpectControlsHoldValues()
    {
        for (int panel : {PanelHandle(PanelId::actie), PanelHandle(PanelId::secondwp)}) {
            for (int control : GetPanelControls(panel)) {
                if (GetCtrlKind(panel, control) != CtrlKind::Numeric) continue;
                double d = 0.0;
                int i = 0;
                if (GetCtrlVal(panel, control, &d) < 0) {
                    if (GetCtrlVal(panel, control, &i) < 0) continue;
                    d = i;
                }
                ASSERT_TRUE(std::isfinite(d)) << panel << ":" << control;
            }
        }
    }

    // Values away from the defaults on both panels, the referred files given, and the file saved
    // as the program saves it; an older action list also holds the resistance lines.
    std::string Seed(bool actionList)
    {
        const int a = PanelHandle(PanelId::actie);
        const int s = PanelHandle(PanelId::secondwp);
        EnterWorkPointValue(a, PANEL_ACTIE_TEMPERATURE, 310.5);
        EnterWorkPointValue(a, PANEL_ACTIE_VOLTAGE, -0.25);
        EnterWorkPointValue(a, PANEL_ACTIE_FREQUENCY, 12345.0);
        EnterWorkPointValue(a, PANEL_ACTIE_DARK, 0);
        EnterWorkPointValue(a, PANEL_ACTIE_CUTOFF, 1);
        EnterWorkPointValue(a, PANEL_ACTIE_CUTOFFSHORT, 350.0);
        EnterWorkPointValue(a, PANEL_ACTIE_CUTOFFLONG, 1100.0);
        ChooseFile(false, true, path("spectrum/sun.spe"));
        ChooseFile(false, false, path("generation/g.gen"));
        SetCtrlVal(a, PANEL_ACTIE_IV_STOP, 0.9);
        SetCtrlVal(a, PANEL_ACTIE_IV_STEP, 0.045);
        SetCtrlVal(a, PANEL_ACTIE_CF_PERDECADE, 4.0);
        EnterWorkPointValue(s, PANEL_SECONDWP_TEMPERATURE, 250.0);
        EnterWorkPointValue(s, PANEL_SECONDWP_VOLTAGE, 0.3);
        EnterWorkPointValue(s, PANEL_SECONDWP_ND, 0.5);
        ChooseFile(true, true, path("spectrum/sun.spe"));
        ChooseFile(true, false, path("generation/g.gen"));
        if (actionList) {
            run("save setting.action seed.act\n");
            EXPECT_TRUE(reports.empty()) << allReports();
            return read(path("def/seed.act")) +
                   "Rs present :  1\nRs :     0.5000\nRsh present :  1\nRsh :   200.0000\n";
        }
        const std::string file = path("def/seed.wp2");
        const int f = OpenFile(file, FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveWP2InFile(f, 0);
        CloseFile(f);
        return read(file);
    }

    int Load(bool actionList, const std::string& file)
    {
        std::string p = file;
        return actionList ? SetActionPanelFromFile(p) : SetWP2FromFile(p);
    }

    void DamagedFilesOf(bool actionList, unsigned randomSeed)
    {
        const std::string seed = Seed(actionList);
        ASSERT_GT(mutants::Lines(seed).size(), actionList ? 50u : 13u);
        const std::string seedPath = write(actionList ? "def/seed.act" : "def/seed.wp2", seed);
        reports.clear();
        ASSERT_EQ(Load(actionList, seedPath), 0);
        ASSERT_TRUE(reports.empty()) << allReports();
        ExpectControlsHoldValues();
        const std::map<std::string, std::string> seeded = State();

        int checkedValues = 0, refusedWhole = 0;
        const std::string file = path(actionList ? "def/damaged.act" : "def/damaged.wp2");
        // Reads a text onto the panels as the seed left them.
        const auto loadOnSeed = [&](const std::string& text) {
            Load(actionList, seedPath);
            std::filesystem::remove(file);
            write(actionList ? "def/damaged.act" : "def/damaged.wp2", text);
            reports.clear();
            return Load(actionList, file);
        };
        for (const mutants::Mutant& m : mutants::Make(seed, randomSeed, 300)) {
            SCOPED_TRACE(m.what);
            // A file holding a NUL cannot be read to its end: it sets nothing, not even the lines
            // before the one that holds it, and its one report names it.
            if (m.text.find('\0') != std::string::npos) {
                ASSERT_EQ(loadOnSeed(m.text), kSettingsFileRefused);
                EXPECT_EQ(Differences(seeded, State()), "");
                ASSERT_EQ(reports.size(), 1u) << allReports();
                EXPECT_NE(reports[0].message.find("holds a NUL byte"), std::string::npos) << reports[0].message;
                EXPECT_NE(reports[0].message.find(file), std::string::npos) << reports[0].message;
                ++refusedWhole;
                continue;
            }
            ASSERT_EQ(loadOnSeed(m.text), 0);
            ExpectControlsHoldValues();
            if (HasFatalFailure()) return;
            // Every report of the reader names the file it is about: this one, or a spectrum or
            // generation file it refers to that the check of files did not find. (The panels'
            // refresh callbacks warn about a value as they do when it is typed.)
            for (const Report& r : reports)
                EXPECT_TRUE(r.title == "Warning !" || r.message.find(file) != std::string::npos || r.message.find(root()) != std::string::npos)
                    << r.title << "\n" << r.message;
            if (m.valueLine == 0 || !mutants::Unreadable(m.valueText)) continue;
            // A key line whose value is no number does what the file without it does, and the one
            // report says where it stands.
            std::vector<std::string> lines = mutants::Lines(m.text);
            const std::string line = lines[static_cast<std::size_t>(m.valueLine) - 1];
            const bool read = actionList || script_detail::Begins(line, "Secondworkpoint");
            if (!read) continue;
            const std::map<std::string, std::string> damaged = State();
            const std::vector<Report> damagedReports = reports;
            lines.erase(lines.begin() + (m.valueLine - 1));
            loadOnSeed(mutants::Join(lines));
            EXPECT_EQ(Differences(damaged, State()), "") << line;
            reports = damagedReports;
            ASSERT_EQ(reports.size(), 1u) << line << "\n" << allReports();
            EXPECT_NE(reports[0].message.find("File: " + file + ", line " + std::to_string(m.valueLine) + "\n"),
                      std::string::npos)
                << reports[0].message;
            EXPECT_NE(reports[0].message.find("\"" + line.substr(0, line.find(" :")) + "\""), std::string::npos)
                << reports[0].message;
            ++checkedValues;
        }
        EXPECT_GT(checkedValues, 5);
        EXPECT_GT(refusedWhole, 0);
    }
};

}  // namespace

TEST_F(SettingsMutants, DamagedActionListsLeaveFiniteValuesAndReportDamagedLines)
{
    DamagedFilesOf(true, 20261306u);
}

TEST_F(SettingsMutants, DamagedInitialStateFilesLeaveFiniteValuesAndReportDamagedLines)
{
    DamagedFilesOf(false, 20261307u);
}

// The faults the damaged files showed, one line each: a value with a mark between its digits was
// read as its first digits, a number too large for a double reached the panel as infinity, a line cut at the
// line limit was read as a shorter number, and a byte-order mark hid the first line's key.
TEST_F(SettingsMutants, DamagedKeyLinesAreReportedAndKeepTheirSetting)
{
    const int a = PanelHandle(PanelId::actie);
    const std::string longStop = "IV_stopV :     0.9" + std::string(300, '9') + " V";
    const struct {
        const char* what;
        std::string line;
        int control;
        const char* reason;
    } cases[] = {
        {"a mark between digits", "QE_calculate :  1'0", PANEL_ACTIE_QE_ON, "\"QE_calculate\""},
        {"a number too large for a double", "Voltage :  1e999 V", PANEL_ACTIE_VOLTAGE, "\"Voltage\""},
        {"a line beyond the line limit", longStop, PANEL_ACTIE_IV_STOP, "longer than 119 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCtrlVal(a, PANEL_ACTIE_QE_ON, 0);
        EnterWorkPointValue(a, PANEL_ACTIE_VOLTAGE, 0.25);
        SetCtrlVal(a, PANEL_ACTIE_IV_STOP, 0.5);
        double before = 0.0;
        int beforeInt = 0;
        GetCtrlVal(a, c.control, &before);
        GetCtrlVal(a, c.control, &beforeInt);
        const std::string file = write("def/line.act", "Temperature :   280.00 K\n" + c.line + "\npause :  1\n");
        reports.clear();
        ASSERT_EQ(Load(true, file), 0);
        double after = 0.0;
        int afterInt = 0;
        GetCtrlVal(a, c.control, &after);
        GetCtrlVal(a, c.control, &afterInt);
        EXPECT_EQ(after, before);
        EXPECT_EQ(afterInt, beforeInt);
        ASSERT_EQ(reports.size(), 1u) << allReports();
        EXPECT_NE(reports[0].message.find(c.reason), std::string::npos) << reports[0].message;
        EXPECT_NE(reports[0].message.find("File: " + file + ", line 2\n"), std::string::npos) << reports[0].message;
        // The lines around it are read.
        double t = 0.0;
        int pause = 0;
        GetCtrlVal(a, PANEL_ACTIE_TEMPERATURE, &t);
        GetCtrlVal(a, PANEL_ACTIE_PAUSE, &pause);
        EXPECT_EQ(t, 280.0);
        EXPECT_EQ(pause, 1);
    }
    // A byte-order mark before the first key line.
    EnterWorkPointValue(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE, 300.0);
    reports.clear();
    ASSERT_EQ(Load(false, write("def/marked.wp2", "\xEF\xBB\xBFSecondworkpoint Temperature :   275.00 K\n")), 0);
    double t = 0.0;
    GetCtrlVal(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE, &t);
    EXPECT_EQ(t, 275.0);
    EXPECT_TRUE(reports.empty()) << allReports();
}
