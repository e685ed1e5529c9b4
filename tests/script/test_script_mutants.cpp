// The script interpreter fed with a few hundred damaged versions of the shipped example script
// (without its calculation, so that each run takes milliseconds) and of a few more commands of
// the language. A damaged script, run headless, must end: the interpreter back at depth 0 with
// the error mode it started with, the script message gone, a defined outcome, every panel value
// finite, and every line that is no command reported with the script file and the line.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/workpoint_panels.h"
#include "../problemfile/mutants.h"
#include "panel_ids.h"
#include "script/script_internal.h"
#include "script_fixture.h"
#include "model/globals.h"

using scripttest::Report;
using scripttest::ScriptTest;

namespace {

// The lines of a script as the interpreter takes them: each ends at a LF, a CR LF or a CR alone.
std::vector<std::string> ScriptFileLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    lines.push_back(line);
    return lines;
}

// The first word of a script line, or "" for a line the interpreter passes over (a comment or a
// blank line).
std::string CommandWord(const std::string& line)
{
    if (line.empty()) return "";
    const char c = line[0];
    if (c == '!' || c == '*' || c == '/' || c == '<' || c == '>' || c == '\\') return "";
    std::size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    return line.substr(i, j - i);
}

// Whether the interpreter knows the first word as a command of the language.
bool IsCommand(const std::string& word)
{
    if (word.size() > static_cast<std::size_t>(SCRIPT_WORD_LENGTH)) return false;
    for (const char* k : {"load", "save", "set", "get", "action", "math", "plot", "calculate", "loop", "clear", "run",
                          "show"})
        if (script_detail::Begins(word, k)) return true;
    return false;
}

class ScriptMutants : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        const std::filesystem::path data = std::filesystem::path(VORNA_SOURCE_DIR) / "data";
        std::filesystem::copy_file(data / "def" / "CdTe_SnO2_CdS_CdTe.def", path("def/CdTe_SnO2_CdS_CdTe.def"));
        // The shipped spectrum at every 50th wavelength: the runs read it several times each, and
        // what is tested here is the script, not the reading of 2000 lines.
        std::string spectrum;
        int k = 0;
        for (const std::string& line : mutants::Lines(read((data / "spectrum" / "AM1_5G 1 sun.spe").string())))
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || k++ % 50 == 0)
                spectrum += line + "\n";
        write("spectrum/AM1_5G 1 sun.spe", spectrum);
        InitialiseWorkPoint(wp);
        InitialiseWorkPoint(secondwp);
        TakeWorkPointDefaults();   // as the program starts
    }

    // The shipped example without its calculation and what needs one, and without the error mode
    // that sends the reports to the log (the test reads them as they are made), with more of the
    // language: the
    // device, script variables, a loop, the settings files and the clear command.
    static std::string Seed()
    {
        const std::string example = read(std::string(VORNA_SOURCE_DIR) + "/data/script/cdte_example.script");
        std::string seed;
        for (const std::string& line : mutants::Lines(example)) {
            if (line.rfind("calculate", 0) == 0 || line.rfind("set errorhandling", 0) == 0) continue;
            // What needs a calculation: the results and the solar-cell parameters.
            if (line.rfind("save result", 0) == 0 || line.rfind("get characteristics", 0) == 0) continue;
            seed += line + "\n";
        }
        seed +=
            "set layer1.thickness 0.5\n"
            "get layer1.thickness xvalue\n"
            "set scriptvariable.yvalue 2.5e-3\n"
            "set scriptvariable.nx 4\n"
            "set scriptvariable.xvector[1] 7.25\n"
            "loop maxiteration 4\n"
            "loop start\n"
            "set scriptvariable.xvector[-1] loopcounter\n"
            "loop stop\n"
            "action initialwp.temperature 280\n"
            "action initialwp.spectrumfile AM1_5G 1 sun.spe\n"
            "set external.Rs 0.5\n"
            "save setting.action mutant.act\n"
            "load action mutant.act\n"
            "clear scriptvariables.all\n";
        return seed;
    }

    // Runs the text as a script and checks how the run ended.
    void RunAndCheck(const std::string& text)
    {
        reports.clear();
        ResetWorstOutcome();
        QuitScriptMode = 0;
        const std::string file = path("script/mutant.script");
        std::filesystem::remove(file);
        run(text, "mutant.script");

        EXPECT_EQ(script_detail::scriptDepth, 0);
        EXPECT_EQ(ErrorMessageMode, 0);
        const int status = WorstOutcome();
        EXPECT_TRUE(status == VORNA_EXIT_SUCCESS || status == VORNA_EXIT_COMMAND_FAILED) << status;
        int visible = 1;
        GetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_SCRIPTMESSAGE, CtrlAttr::Visible, &visible);
        EXPECT_EQ(visible, 0);
        for (int panel = GetFirstPanel(); panel != 0; panel = GetNextPanel(panel)) {
            for (int control : GetPanelControls(panel)) {
                if (GetCtrlKind(panel, control) != CtrlKind::Numeric) continue;
                double d = 0.0;
                if (GetCtrlVal(panel, control, &d) < 0) continue;
                ASSERT_TRUE(std::isfinite(d)) << panel << ":" << control;
            }
        }
        for (int i = 0; i < SCRIPT_VECTORS; ++i) {
            EXPECT_EQ(theScript.dimension[i], static_cast<int>(theScript.svector[i].size()));
            EXPECT_LE(theScript.dimension[i], SCRIPT_VECTOR_CAPACITY);
        }

        // A script holding a NUL byte is not run at all: a command cut there would run with
        // another value. Otherwise every line that is no command is reported with the script and
        // its number.
        if (text.find('\0') != std::string::npos) {
            EXPECT_NE(allReports().find("NUL"), std::string::npos) << allReports();
            return;
        }
        const std::vector<std::string> lines = ScriptFileLines(text);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            std::string line = lines[n];
            if (n == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);   // a byte-order mark is no text
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > static_cast<std::size_t>(SCRIPT_LINE_LENGTH)) continue;   // refused as too long
            const std::string word = CommandWord(line);
            if (word.empty() || IsCommand(word)) continue;
            const std::string place = "script file " + file + ", line " + std::to_string(n + 1);
            bool named = false;
            for (const Report& r : reports)
                named = named || (r.message.find("Command line not recoognised") != std::string::npos &&
                                  r.message.find(place) != std::string::npos);
            EXPECT_TRUE(named) << place << ": " << line << "\n" << allReports();
        }
    }
};

// A damaged line must never become a command that runs the system or a calculation: the seed holds
// none, and no edit of the mutator writes letters, but the guard costs nothing. Nor may a damaged
// loop limit ask for millions of passes: that is what such a line says, no fault, and it would
// only make the test slow.
std::string Guarded(const std::string& text)
{
    std::vector<std::string> lines = mutants::Lines(text);
    for (std::string& line : lines) {
        const std::string word = CommandWord(line);
        if (script_detail::Begins(word, "run") || script_detail::Begins(word, "calc")) line = "! " + line;
        if (script_detail::Begins(word, "loop") && ContainsNoCase(line, "maxiteration")) {
            const std::size_t digits = line.find_first_of("0123456789");
            if (digits != std::string::npos && line.find_first_not_of("0123456789", digits) - digits > 2)
                line = "! " + line;
        }
    }
    return mutants::Join(lines);
}

}  // namespace

TEST_F(ScriptMutants, TheSeedRunsCleanly)
{
    RunAndCheck(Seed());
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    EXPECT_TRUE(reports.empty()) << allReports();
    // It did what it says: the device is loaded, the light set and the action list written.
    EXPECT_EQ(zonnecel.numberOfLayers, 3);
    EXPECT_EQ(wp.spectrumName, "AM1_5G 1 sun.spe");
    EXPECT_EQ(secondwp.spectrumName, "AM1_5G 1 sun.spe");
    EXPECT_TRUE(std::filesystem::exists(path("def/mutant.act")));
}

TEST_F(ScriptMutants, DamagedScriptsEndCleanlyAndNameTheirLines)
{
    int k = 0;
    for (const mutants::Mutant& m : mutants::Make(Seed(), 20261308u, 250)) {
        SCOPED_TRACE(m.what);
        RunAndCheck(Guarded(m.text));
        if (HasFatalFailure()) return;
        ++k;
    }
    EXPECT_EQ(k, 250);
}

// The faults the damaged scripts showed, one each: a byte-order mark made the first line
// unrecognisable, an unrecognised line was reported without saying where it stands, and a
// number too large for a double reached the panels as infinity.
TEST_F(ScriptMutants, TheFaultsTheDamagedScriptsShowed)
{
    const std::string file = path("script/faults.script");
    run("\xEF\xBB\xBFset scriptvariable.xvalue 7\n", "faults.script");
    EXPECT_DOUBLE_EQ(theScript.value[0], 7.0);
    EXPECT_TRUE(reports.empty()) << allReports();

    reports.clear();
    run("set scriptvariable.xvalue 1\nsxt scriptvariable.yvalue 2\n", "faults.script");
    EXPECT_TRUE(reported("Command line not recoognised\nsxt scriptvariable.yvalue 2\nscript file " + file + ", line 2"))
        << allReports();

    reports.clear();
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.8);
    run("set scriptvariable.xvalue 1e999\naction iv.stopV -1e999\n", "faults.script");
    EXPECT_TRUE(std::isfinite(theScript.value[0]));
    double stop = 0.0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, &stop);
    EXPECT_TRUE(std::isfinite(stop));
    EXPECT_TRUE(reported("value not recognised: value = 1e999\nscript file " + file + ", line 1")) << allReports();
    EXPECT_TRUE(reported("value not recognised: value = -1e999\nscript file " + file + ", line 2")) << allReports();
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
}
