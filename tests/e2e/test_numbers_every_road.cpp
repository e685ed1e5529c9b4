// A number that runs straight into another character without a blank ("2..5", "7,5", "7e+", "0x10",
// "1_000", "2.5x", "3OO" with the letter O, "5e-7m", "1,000,000") is misspelt on every road the program
// reads: script and action values, batch values, recorder files, the curve-fitting and general sections
// of the all-settings file, the indices of file-name lists and data lines. Each is reported with its
// line and the run ends with 1. One with a mark between its digits ("7,5", "1'000", "3/4") leaves the
// setting as that road keeps it (a batch or recorder row that holds one is not run); the roads that
// take the number a text begins with take it from one that runs into text ("2.5x"). A number followed
// by a blank and more text ("300 K", "2.5 7") is read silently as the number.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/absorption_file_cell.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/settings_text.h"

namespace {

namespace fs = std::filesystem;

const char* const kRunOn[] = {"2..5", "7,5", "7e+", "0x10", "1_000", "2.5x", "3OO", "5e-7m", "1,000,000"};
// Misspelt numbers whose first part is another number than the one meant: no road takes it.
const char* const kBetweenDigits[] = {"2..5", "7,5", "1_000", "1,000,000", "1'000", "3/4", "2*3", "10^3",
                                     "1'.5", "1,.5", "1'e2", "1'.000e+05"};

const std::string kShippedCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

// Whether the log reports `what` with "line N" (N the given line) in the same report.
bool ReportedAt(const std::string& log, const std::string& what, int line)
{
    const std::string place = "line " + std::to_string(line);
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
        const std::size_t from = log.rfind("\n\n", at) == std::string::npos ? 0 : log.rfind("\n\n", at);
        const std::size_t to = log.find("\n\n", at);
        const std::string report = log.substr(from, to == std::string::npos ? std::string::npos : to - from);
        for (std::size_t p = report.find(place); p != std::string::npos; p = report.find(place, p + 1)) {
            const std::size_t after = p + place.size();
            if (after >= report.size() || report[after] < '0' || report[after] > '9') return true;
        }
    }
    return false;
}

// The line of the text that begins with `start`, or "".
std::string LineOf(const std::string& text, const std::string& start)
{
    const std::size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos) return "";
    const std::size_t begin = at == 0 ? 0 : at + 1;
    return text.substr(begin, text.find('\n', begin) - begin);
}

double Labelled(const std::string& text, const std::string& label)
{
    const auto at = text.find(label + "\t");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 1);
}

class NumbersOnEveryRoad : public ScriptRunTest {
protected:
    std::string Save(const std::string& name) const { return "save setting.allvorna " + (dir / name).string() + "\n"; }

    // The cell loaded, with a batch and a recorder: what every road's file is loaded over.
    std::string Prelude()
    {
        const std::string batch = write("good.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\n"
                                                    "Label 4 : nihil\nstartvalue : 290\nstopvalue : 310\n"
                                                    "number of steps : 3\n");
        const std::string recorder = write("good.srf", "Recorder parameter 0 :\nrecorder type :general\n"
                                                       "recorder property :general current\n");
        return "set errorhandling.overwritefile\nload definition " + kShippedCell + "\nload batch " + batch +
               "\nload record " + recorder + "\n";
    }
};

}  // namespace

// `set` and `action` values: each misspelt one is reported with its script line and the setting stays
// as it was, so the settings saved after all of them are the settings saved before. ("2..5" is not
// among them: in a script value two equal marks begin a comment, so it is 2 and a comment.)
TEST_F(NumbersOnEveryRoad, ScriptAndActionValuesKeepTheSetting)
{
    const char* const commands[] = {
        "set external.Rs",           "set external.Rsh",           "set qe.photonflux",
        "set layer1.thickness",      "action workingpoint.temperature", "action workingpoint.voltage",
        "action iv.points",          "action iv.stopV",            "action iv.doiv",
        "action cf.pointsperdecade", "action qe.startlambda",      "set numerical.recalculate_mesh.max_ratio",
    };
    const std::string prelude = Prelude();
    ASSERT_EQ(run(prelude + Save("before.all")), 0) << log;
    const std::string before = Settings(ReadFile(dir / "before.all"));
    std::string lines = prelude;
    int line = 1 + static_cast<int>(std::count(prelude.begin(), prelude.end(), '\n'));
    struct Given {
        std::string command;
        int line;
    };
    std::vector<Given> given;
    for (const char* command : commands)
        for (const char* bad : kBetweenDigits) {
            if (std::string(bad) == "2..5") continue;
            const std::string text = std::string(command) + " " + bad;
            lines += text + "\n";
            given.push_back({text, line++});
        }
    EXPECT_EQ(run(lines + Save("after.all")), 1) << log;
    for (const Given& g : given) EXPECT_TRUE(ReportedAt(log, g.command, g.line)) << g.command << " at line " << g.line;
    EXPECT_EQ(Settings(ReadFile(dir / "after.all")), before);

    // A number followed by a blank and more text is the number, read without a word.
    ASSERT_EQ(run(prelude + "action workingpoint.temperature 310 K\naction iv.points 7 points\nset external.Rs 2.5 7\n" +
                  Save("good.all")),
              0)
        << log;
    const std::string good = ReadFile(dir / "good.all");
    EXPECT_NE(good, ReadFile(dir / "before.all"));
    EXPECT_NE(LineOf(good, "Temperature :").find("310"), std::string::npos) << LineOf(good, "Temperature :");
}

// Batch values: each misspelt start, stop, step count or list value is reported with its line. One
// with a mark between its digits is not taken, and its row is not run; one that runs into text is the
// number it begins with.
TEST_F(NumbersOnEveryRoad, BatchValuesAreReportedWithTheirLines)
{
    const std::string prelude = Prelude();
    ASSERT_EQ(run(prelude + Save("before.all")), 0) << log;
    const std::string before = Settings(ReadFile(dir / "before.all"));
    const std::string head = "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                             "startvalue : 290\nstopvalue : 310\nnumber of steps : 3\n";
    std::string text = head;
    std::vector<int> lines;
    int line = 9;
    for (const char* key : {"startvalue : ", "stopvalue : ", "number of steps : "})
        for (const char* bad : kBetweenDigits) {
            text += std::string(key) + bad + "\n";
            lines.push_back(line++);
        }
    const std::string file = write("bad.sbf", text);
    EXPECT_EQ(run(prelude + "load batch " + file + "\n" + Save("after.all")), 1) << log;
    for (int l : lines) EXPECT_TRUE(ReportedAt(log, "(line " + std::to_string(l) + ")", l)) << l << "\n" << log;
    EXPECT_NE(log.find("\"1'000\" (an apostrophe between digits)"), std::string::npos) << log;
    EXPECT_NE(log.find("Batch parameter 0 discarded: it holds a number that cannot be read"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(dir / "after.all").find("Batch parameter 0"), std::string::npos);

    // Values that run into text: the last of each key is taken, as its number begins.
    text = head;
    lines.clear();
    line = 9;
    for (const char* key : {"startvalue : ", "stopvalue : ", "number of steps : "})
        for (const char* bad : {"0x10", "2.5x", "3OO", "7e+", "5e-7m", "295K", "305K", "4x"}) {
            text += std::string(key) + bad + "\n";
            lines.push_back(line++);
        }
    write("runs.sbf", text);
    EXPECT_EQ(run(prelude + "load batch " + (dir / "runs.sbf").string() + "\n" + Save("runs.all")), 1) << log;
    for (int l : lines) EXPECT_TRUE(ReportedAt(log, "(line " + std::to_string(l) + ")", l)) << l << "\n" << log;
    EXPECT_NE(log.find("\"0x10\" (no blank between the number and what follows it); the number it begins with "
                       "is taken: 0"),
              std::string::npos)
        << log;
    const std::string runs = ReadFile(dir / "runs.all");
    EXPECT_NE(runs.find("startvalue :   4.00000000e+00"), std::string::npos) << runs;
    EXPECT_NE(runs.find("stopvalue :   4.00000000e+00"), std::string::npos) << runs;
    EXPECT_NE(runs.find("number of steps :    4"), std::string::npos) << runs;
}

// Recorder files: a misspelt layer, defect or level number is reported with its line. The item that
// holds one with a mark between its digits is not recorded; one that runs into text is the number it
// begins with.
TEST_F(NumbersOnEveryRoad, RecorderNumbersAreReportedWithTheirLines)
{
    const std::string prelude = Prelude();
    const std::string head = "Recorder parameter 0 :\nrecorder type :general\nrecorder property :general current\n";
    std::string text = head;
    std::vector<int> lines;
    int line = 4;
    for (const char* key : {"recorder layer :", "recorder defect :", "recorder level :"})
        for (const char* bad : kBetweenDigits) {
            text += std::string(key) + bad + "\n";
            lines.push_back(line++);
        }
    for (const char* bad : {"1e400", "0..5"}) {
        text += std::string("recorder defect :") + bad + "\n";
        lines.push_back(line++);
    }
    const std::string file = write("bad.srf", text);
    EXPECT_EQ(run(prelude + "load record " + file + "\n" + Save("after.all")), 1) << log;
    for (int l : lines) EXPECT_TRUE(ReportedAt(log, "(line " + std::to_string(l) + ")", l)) << l << "\n" << log;
    EXPECT_NE(log.find("Recorder parameter 0 holds a number that cannot be read: discarded"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(dir / "after.all").find("recorder property :general current"), std::string::npos);

    // Runs into text: reported, and taken.
    text = "Recorder parameter 0 :\nrecorder type :occupation of defects\n"
           "recorder property :occupation probability with electrons\n";
    lines.clear();
    line = 4;
    for (const char* bad : {"7e+", "1x"}) {
        text += std::string("recorder layer :") + bad + "\n";
        lines.push_back(line++);
    }
    for (const char* bad : {"3OO", "0e", "0x10"}) {
        text += std::string("recorder defect :") + bad + "\n";
        lines.push_back(line++);
    }
    text += "recorder level :0z\n";
    lines.push_back(line++);
    write("runs.srf", text);
    EXPECT_EQ(run(prelude + "load record " + (dir / "runs.srf").string() + "\n" + Save("runs.all")), 1) << log;
    for (int l : lines) EXPECT_TRUE(ReportedAt(log, "(line " + std::to_string(l) + ")", l)) << l << "\n" << log;
    const std::string runs = ReadFile(dir / "runs.all");
    EXPECT_NE(runs.find("recorder layer :  1\nrecorder defect :  0\nrecorder level :  0"), std::string::npos) << runs;
}

// The general section of the all-settings file: a misspelt number is reported with the file and its
// line, and the setting keeps its value.
TEST_F(NumbersOnEveryRoad, GeneralSettingsKeepTheirValue)
{
    const std::string prelude = Prelude();
    ASSERT_EQ(run(prelude + Save("before.all")), 0) << log;
    const std::string all = ReadFile(dir / "before.all");
    const std::string before = Settings(all);
    const char* const keys[] = {"handling of error messages :",
                                "minimum voltage increment for the recording of solar cell characteristics (V) :",
                                "maximum voltage for the recording of solar cell characteristics (V) :",
                                "width of gaussian energy distribution (multiple of Echar) :"};
    const std::size_t end = all.find(">> end of general VORNA settings file");
    ASSERT_NE(end, std::string::npos);
    std::string added;
    for (const char* key : keys)
        for (const char* bad : kBetweenDigits) added += std::string(key) + " " + bad + "\n";
    for (const char* bad : {"-", "nan"}) added += std::string(keys[0]) + " " + bad + "\n";
    std::string changed = all;
    changed.insert(end, added);
    const int first = 1 + static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(end), '\n'));
    const std::string file = write("bad.all", changed);
    EXPECT_EQ(run(prelude + "load allvorna " + file + "\n" + Save("after.all")), 1) << log;
    const int count = static_cast<int>(std::count(added.begin(), added.end(), '\n'));
    for (int l = first; l < first + count; ++l) EXPECT_TRUE(ReportedAt(log, "line " + std::to_string(l), l)) << l << "\n" << log;
    EXPECT_EQ(Settings(ReadFile(dir / "after.all")), before);
}

// The curve-fitting section: its search settings are judged before anything is set, so a misspelt one
// refuses the section with its line and the curve fitter stays as it was. The runs go side by side.
TEST_F(NumbersOnEveryRoad, CurveFittingSettingsAreRefusedWithTheirLine)
{
    const std::string prelude = Prelude();
    ASSERT_EQ(run(prelude + Save("before.all")), 0) << log;
    const std::string all = ReadFile(dir / "before.all");
    const std::string before = Settings(all);
    const char* const keys[] = {"Max number of steps whilst curve fitting :", "Stop criterion for step size :"};
    const std::string program = OwnProgram(dir / "program");
    struct Case {
        std::string key, bad;
        int line = 0;
    };
    std::vector<Case> cases;
    for (const char* key : keys)
        for (const char* bad : kBetweenDigits) cases.push_back({key, bad});
    std::vector<std::future<std::pair<int, std::string>>> runs;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Case& c = cases[k];
        const std::string line = LineOf(all, c.key);
        ASSERT_FALSE(line.empty()) << c.key;
        const std::size_t at = all.find(line);
        c.line = 1 + static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '\n'));
        std::string changed = all;
        changed.replace(at, line.size(), c.key + " " + c.bad);
        const std::string name = "f" + std::to_string(k);
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const std::string file = write(name + "/bad.all", changed);
        write(name + "/run.script", prelude + "load allvorna " + file + "\nsave setting.allvorna " +
                                        (folder / "after.all").string() + "\nset quitscript.quitvorna\n");
        runs.push_back(std::async(std::launch::async, [folder, program] {
            const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                        program + "' '" + (folder / "run.script").string() + "' >/dev/null 2>&1";
            const int status = std::system(command.c_str());
            return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                  ReadFile(folder / "VORNAErrorLogFile.log"));
        }));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.key + " " + c.bad);
        const auto [status, runLog] = runs[k].get();
        EXPECT_EQ(status, 1) << runLog;
        EXPECT_TRUE(ReportedAt(runLog, "\"" + c.bad + "\"", c.line)) << runLog;
        EXPECT_EQ(Settings(ReadFile(dir / ("f" + std::to_string(k)) / "after.all")), before);
    }
}

// The index of a file-name list: one with a mark between its digits names no entry, and nothing is
// loaded; a well-written one loads its entry.
TEST_F(NumbersOnEveryRoad, AMisspeltListIndexLoadsNothing)
{
    write("cells.txt", kShippedCell + "\n" + kShippedCell + "\n");
    const std::string prelude = "set errorhandling.overwritefile\n";
    std::string lines = prelude;
    std::vector<std::pair<std::string, int>> given;
    int line = 2;
    for (const char* bad : {"1,5", "1e400", "1_0", "1'0", "1/2", "1*2", "1^2"}) {
        const std::string command = std::string("load definition.filenamelist cells.txt[") + bad + "]";
        lines += command + "\n";
        given.push_back({command, line++});
    }
    EXPECT_EQ(run(lines + "save setting.definition ./out.def\n"), 1) << log;
    for (const auto& [command, l] : given) EXPECT_TRUE(ReportedAt(log, command, l)) << command << "\n" << log;
    EXPECT_NE(log.find("the number is misspelt: \"1'0\""), std::string::npos) << log;
    const std::string none = ReadFile(dir / "out.def");
    EXPECT_EQ(run(prelude + "load definition.filenamelist cells.txt[1]\nsave setting.definition ./out.def\n"), 0) << log;
    // The entry was loaded, where none of the misspelt indices loaded anything.
    const std::string loaded = ReadFile(dir / "out.def");
    EXPECT_NE(loaded.find("name : CdTe"), std::string::npos);
    EXPECT_EQ(none.find("name : CdTe"), std::string::npos);
}

// Data lines: a second number that runs on is misspelt (reported, the line not taken: the cell
// calculates as with the file without those lines); a first one that runs on makes a title.
TEST_F(NumbersOnEveryRoad, ADataLineWhoseNumberRunsOnIsNotTaken)
{
    using namespace absorption_file_cell;
    const std::vector<std::string>& good = kGoodLines;
    const auto file = FileOf;
    write("cell.def", ReadingDataAbs(ReadFile(kShippedCell)));
    const std::string& calculation = kShortLitIv;
    write("data.abs", file(good));
    ASSERT_EQ(run(calculation), 0) << log;
    const double plain = Labelled(ReadFile(dir / "result.iv"), "Jsc =");
    ASSERT_TRUE(std::isfinite(plain));

    std::vector<std::string> misspelt = good;
    for (const char* bad : kRunOn) misspelt.push_back("600 " + std::string(bad));
    misspelt.push_back("600 0x1p20");
    // Titles: a first number that runs into text.
    misspelt.insert(misspelt.begin(), "2006-03-15 measured");
    misspelt.insert(misspelt.begin(), "300K sample 1");
    write("data.abs", file(misspelt));
    fs::remove(dir / "result.iv");
    EXPECT_EQ(run(calculation), 1) << log;
    EXPECT_NE(log.find("./data.abs, line 8: \"2..5\""), std::string::npos) << log;
    EXPECT_NE(log.find("none of them taken: 10."), std::string::npos) << log;
    EXPECT_EQ(Labelled(ReadFile(dir / "result.iv"), "Jsc ="), plain);

    // Data lines that begin with a form feed, a vertical tab or a carriage return read as their numbers.
    std::vector<std::string> marked = good;
    const char* const marks[] = {"\f", "\v", "\r"};
    for (std::size_t k = 0; k < marked.size(); ++k) marked[k] = marks[k % 3] + marked[k];
    write("data.abs", file(marked));
    fs::remove(dir / "result.iv");
    EXPECT_EQ(run(calculation), 0) << log;
    EXPECT_EQ(Labelled(ReadFile(dir / "result.iv"), "Jsc ="), plain);
}
