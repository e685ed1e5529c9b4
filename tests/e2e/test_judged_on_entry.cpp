// Every value is judged as it enters: a file whose switch, number, key or end the program cannot take
// is refused whole by its reader, with words that name the file and the line, the run ends with 1, and
// the settings are those from before (an all-settings file saved before and after the load is the
// same). Each table holds one row per way a value used to be taken without a word.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The text with its first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The number of the line of `text` on which `what` first stands.
int LineOf(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? 0
                                   : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The settings an all-settings file holds, without the comment lines that carry the time of the save.
std::string Settings(const std::string& saved)
{
    std::string body;
    std::size_t at = 0;
    while (at < saved.size()) {
        std::size_t end = saved.find('\n', at);
        if (end == std::string::npos) end = saved.size();
        if (saved[at] != '>') body += saved.substr(at, end + 1 - at);
        at = end + 1;
    }
    return body;
}

// One file a reader must refuse: what it holds, the line the report names (0: no line) and the
// reader's words the report must hold.
struct Refused {
    const char* what;
    std::string content;
    int line;
    const char* words;
};

const std::string kShippedCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

}  // namespace

class JudgedOnEntry : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        cell = ReadFile(kShippedCell);
        ASSERT_FALSE(cell.empty());
        const std::string good = write("good.def", cell);
        const std::string batch = write("good.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\n"
                                                    "Label 4 : nihil\nstartvalue : 290\nstopvalue : 310\n"
                                                    "number of steps : 3\n");
        const std::string recorder =
            write("good.srf", "Recorder parameter 0 :\nrecorder type :general\nrecorder property :general current\n");
        prelude = "set errorhandling.overwritefile\nload definition " + good + "\nload batch " + batch +
                  "\nload record " + recorder + "\n";
        ASSERT_EQ(run(prelude + Save("before.vor")), 0) << log;
        before = Settings(ReadFile(dir / "before.vor"));
        ASSERT_NE(before.find("startvalue :   2.90000000e+02"), std::string::npos) << before;
    }

    std::string Save(const std::string& name) const { return "save setting.allvorna " + (dir / name).string() + "\n"; }

    // Loads each file with "load <word> FILE" over the set-up of SetUp: refused, named with its line,
    // in the reader's words, and nothing changed.
    void CheckRefused(const std::string& word, const std::string& extension, const std::vector<Refused>& cases)
    {
        for (const Refused& c : cases) {
            SCOPED_TRACE(word + ": " + c.what);
            const std::string file = write("input." + extension, c.content);
            EXPECT_EQ(run(prelude + "load " + word + " " + file + "\n" + Save("after.vor")), 1) << log;
            EXPECT_NE(log.find(file), std::string::npos) << log;
            if (c.line > 0) {
                std::string lower = log;
                std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
                EXPECT_NE(lower.find("line " + std::to_string(c.line)), std::string::npos) << log;
            }
            EXPECT_NE(log.find(c.words), std::string::npos) << log;
            EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
        }
    }

    std::string cell;
    std::string prelude;
    std::string before;
};

// 1. A switch of a definition file takes its values and no other number or word.
TEST_F(JudgedOnEntry, SwitchLinesOfADefinitionFile)
{
    const std::string flatband = Replaced(cell, "flatband : 0 (", "flatband : 5 (");
    const std::string recalculate = Replaced(cell, "recalculate : 1 (", "recalculate : 2 (");
    const std::string tunnelling = Replaced(cell, "Tunneling to contact: 0 (", "Tunneling to contact: 9 (");
    const std::string layer = Replaced(cell, "Tunneling in layer: 0 (", "Tunneling in layer: -1 (");
    const std::string applied = cell + "\nvoltage V applied to :  0 (+1: right contact; -1: left contact)";
    const std::string reference =
        cell + "\nvoltage V applied to : -1 (+1: right contact; -1: left contact)\ncell reference system :  7";
    const std::string word = Replaced(cell, "flatband : 0 (", "flatband : yes (");
    CheckRefused("definition", "def",
                 {{"flatband 5", flatband, LineOf(flatband, "flatband : 5"), "must be 0 or 1 (read 5)"},
                  {"recalculate 2", recalculate, LineOf(recalculate, "recalculate : 2"), "must be 0 or 1 (read 2)"},
                  {"tunnelling to a contact 9", tunnelling, LineOf(tunnelling, "contact: 9"), "must be 0 or 1 (read 9)"},
                  {"tunnelling in a layer -1", layer, LineOf(layer, "layer: -1"), "must be 0 or 1 (read -1)"},
                  {"voltage applied to 0", applied, LineOf(applied, "applied to :  0"), "must be -1 or 1 (read 0)"},
                  {"cell reference system 7", reference, LineOf(reference, "system :  7"), "must be 0 or 1 (read 7)"},
                  {"a word for a switch", word, LineOf(word, "flatband : yes"), "cannot be read as a number"}});
}

// 2. A line of a data file that does not begin with two numbers is passed over, as a title is: a title
// that begins with a number run into letters or dashes, above the shipped AM1.5G rows, loads with nothing
// said. A number that cannot be read whole is never read in part: its line is reported and left out.
TEST_F(JudgedOnEntry, TitlesAndOddLinesOfDataFiles)
{
    const std::string rows = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe");
    for (const char* line : {"300K lamp, 1sun", "2006-03-15 measured at the roof"}) {
        SCOPED_TRACE(line);
        const std::string file = write("input.spe", std::string(line) + "\n" + rows);
        EXPECT_EQ(run(prelude + "load spectrum " + file + "\n"), 0) << log;
    }
    for (const char* line : {"600 1.0,06", "600,1.0 and 2"}) {
        SCOPED_TRACE(line);
        const std::string file = write("input.spe", std::string(line) + "\n" + rows);
        EXPECT_EQ(run(prelude + "load spectrum " + file + "\n"), 1) << log;
        EXPECT_NE(log.find("input.spe, line 1: \""), std::string::npos) << log;
        EXPECT_NE(log.find("(a decimal comma) cannot be read as a number; the line is not taken."), std::string::npos)
            << log;
    }
}

// 5. A series resistance or shunt conductance has one range in one unit, whichever way it enters: what
// `set` takes, the definition file saved from it gives back; what `set` refuses, a file is refused.
TEST_F(JudgedOnEntry, ResistancesHaveOneRangeInOneUnit)
{
    for (const char* value : {"external.Rs 1e-100", "external.Rs 1e100", "external.Gsh 1e100", "external.Gsh 1e-100"}) {
        SCOPED_TRACE(value);
        const std::string saved = (dir / "saved.def").string();
        EXPECT_EQ(run(prelude + "set " + value + "\nsave setting.definition " + saved + "\n" + Save("set.vor") +
                      "load definition " + saved + "\n" + Save("loaded.vor")),
                  0)
            << log;
        EXPECT_EQ(Settings(ReadFile(dir / "loaded.vor")), Settings(ReadFile(dir / "set.vor")));
    }
    for (const char* value : {"external.Rs 1e103", "external.Gsh 1e-103", "external.Rs -1"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run(prelude + "set " + value + "\n" + Save("after.vor")), 1) << log;
        EXPECT_NE(log.find("outside its range"), std::string::npos) << log;
        EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    }
    const auto series = [&](const std::string& rs) {
        return cell + "\nSeries resistance :  1 (1: Rs enabled; 0: Rs disabled)\nRs [Ohm.m2] : " + rs;
    };
    const auto shunt = [&](const std::string& gsh) {
        return cell + "\nShunt conductance :  1 (1: Gsh enabled; 0: Gsh disabled)\nGsh [S/m2] : " + gsh;
    };
    const std::string large = series("1e99"), tiny = shunt("1e-105"), negative = shunt("-1e-3");
    CheckRefused("definition", "def",
                 {{"Rs of 1e103 Ohm cm2", large, LineOf(large, "Rs [Ohm.m2]"),
                   "lies outside its range (0, or 1e-100 to 1e100 Ohm.cm2): read 1e+103 Ohm.cm2"},
                  {"Gsh of 1e-109 S/cm2", tiny, LineOf(tiny, "Gsh [S/m2]"),
                   "lies outside its range (0, or 1e-100 to 1e100 S/cm2): read 1e-109 S/cm2"},
                  {"a negative Gsh", negative, LineOf(negative, "Gsh [S/m2]"), "must not be negative"}});
}

namespace {

// A row of a batch settings file.
std::string BatchRow(int index, const std::string& key, const std::string& body)
{
    std::string labels[4] = {"nihil", "nihil", "nihil", "nihil"};
    std::size_t at = 0;
    for (int k = 0; k < 4 && at <= key.size(); ++k) {
        const std::size_t end = std::min(key.find(';', at), key.size());
        labels[k] = key.substr(at, end - at);
        at = end + 1;
    }
    std::string row = "\nBatch parameter " + std::to_string(index) + " :\n\n";
    for (int k = 0; k < 4; ++k) row += "Label " + std::to_string(k + 1) + " : " + labels[k] + "\n";
    return row + body;
}

std::string Range(double start, double stop, int steps, bool logarithmic = false, bool simultaneous = false)
{
    return "simultaneous : " + std::string(simultaneous ? " 1" : " 0") + "\nvalues from a list :  0\n" +
           "logarithmic variation : " + (logarithmic ? " 1" : " 0") + "\nstartvalue : " + std::to_string(start) +
           "\nstopvalue : " + std::to_string(stop) + "\nnumber of steps : " + std::to_string(steps) + "\n";
}

}  // namespace

// 3. A batch that cannot run as it stands is refused whole, naming the row and the line of its block.
TEST_F(JudgedOnEntry, TheBatchCheck)
{
    const std::string logFromZero = BatchRow(0, "V", Range(0, 0.5, 4, true));
    const std::string layerOnly = BatchRow(0, "T", Range(290, 310, 3)) + BatchRow(1, "layer 1", Range(1, 2, 2));
    const std::string twice = BatchRow(0, "T", Range(290, 310, 3)) + BatchRow(1, "T", Range(250, 260, 3));
    const std::string lengths =
        BatchRow(0, "T", Range(290, 310, 3)) + BatchRow(1, "V", Range(0, 0.5, 5, false, true));
    const std::string emptyList = BatchRow(0, "V", "simultaneous :  0\nvalues from a list :  1\nlogarithmic variation :  0\n"
                                                   "values are file names :  0\nnumber of parameters :    0\n");
    CheckRefused("batch", "sbf",
                 {{"a logarithmic range from 0", logFromZero, LineOf(logFromZero, "Batch parameter 0"),
                   "a logarithmic range must lie above 0"},
                  {"a key naming no quantity", layerOnly, LineOf(layerOnly, "Batch parameter 1"), "names no quantity"},
                  {"the same key in two blocks", twice, LineOf(twice, "Batch parameter 1"),
                   "varies the quantity that batch parameter 0"},
                  {"simultaneous blocks of different lengths", lengths, LineOf(lengths, "Batch parameter 1"),
                   "simultaneous parameters take the same number of steps"},
                  {"an empty value list", emptyList, LineOf(emptyList, "Batch parameter 0"),
                   "takes its values from a list that holds none"}});
}

// 4. The search settings of the curve fitter and the largest recorded voltage of an all-settings file
// are judged by the ranges the panels offer.
TEST_F(JudgedOnEntry, CurveFittingAndRecordingSettingsOfAnAllSettingsFile)
{
    const auto fitting = [](const std::string& line) {
        return ">> begin of curve fitting settings file\n\n" + line +
               "\n\n>> end of curve fitting settings file\n";
    };
    const auto general = [](const std::string& value) {
        return ">> begin of general VORNA settings file\n\nmaximum voltage for the recording of solar cell "
               "characteristics (V) : " + value + "\n\n>> end of general VORNA settings file\n";
    };
    CheckRefused("allvorna", "vorna",
                 {{"a step size that is no number", fitting("Max step size whilst curve fitting : nan"), 1,
                   "\"Max step size\" is not a finite number (\"nan\")"},
                  {"an infinite chi-square criterion", fitting("Stop criterion for Chi square :  inf"), 1,
                   "\"Stop criterion for Chi square\" is not a finite number (\"inf\")"},
                  {"a word for a step size", fitting("Max step size whilst curve fitting : big"), 1,
                   "\"Max step size\" is not a number"},
                  {"a step count of 7.5", fitting("Max number of steps whilst curve fitting :  7.5"), 1,
                   "\"Max number of steps\" must be a whole number from 1 to 10000 (read 7.5)"},
                  {"a negative step criterion", fitting("Stop criterion for step size :  -1"), 1,
                   "\"Stop criterion for step size\" must be a number from 0 to 1 (read -1)"},
                  {"no steps", fitting("Max number of steps whilst curve fitting :    0"), 1,
                   "\"Max number of steps\" must be a whole number from 1 to 10000 (read 0)"},
                  {"a step size of 1e308", fitting("Max step size whilst curve fitting :  1e308"), 1,
                   "\"Max step size\" must be a number from 1e-06 to 1 (read 1e+308)"},
                  {"a recording up to -1 V", general("-1.000000"), 1, "maximum voltage for the recording"},
                  {"a recording up to 0 V", general("0.000000"), 1, "maximum voltage for the recording"}});
}

// 6. A file that ends early is read as far as it goes and the cut is said (exit 1): an all-settings file
// cut inside any section after its definition section, and a definition file cut right after its
// working-point line.
TEST_F(JudgedOnEntry, FilesCutShortAreReadAsFarAsTheyGo)
{
    const std::string all = ReadFile(dir / "before.vor");
    struct Cut {
        const char* what;
        std::string content;
        const char* extension;
        const char* word;
        const char* words;
    };
    std::vector<Cut> cases;
    const auto cutAfter = [&](const char* what, const std::string& marker) {
        const std::size_t at = all.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        cases.push_back({what, all.substr(0, at + marker.size()), "vorna", "allvorna", "the file is incomplete (cut short)"});
    };
    cutAfter("inside the action list", "Temperature :");
    cutAfter("inside the recorder section", "recorder type :");
    cutAfter("inside the general section", "maximum voltage for the recording of solar cell characteristics (V) :");
    cutAfter("before the last end marker", "(multiple of Echar) :");
    cases.push_back({"a definition file right after its working-point line",
                     cell.substr(0, cell.find("working point") + std::string("working point\n").size()), "def",
                     "definition", "The def-file is empty or incomplete"});
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(std::string("input.") + c.extension, c.content);
        EXPECT_EQ(run(prelude + "load " + c.word + " " + file + "\n" + Save("after.vor")), 1) << log;
        EXPECT_NE(log.find(file), std::string::npos) << log;
        EXPECT_NE(log.find(c.words), std::string::npos) << log;
        // The device of the file was loaded.
        const std::string after = ReadFile(dir / "after.vor");
        EXPECT_NE(after.find("layer"), std::string::npos);
    }
}

// 7. A script is run as its lines stand, whatever ends them: CR alone, CR LF or LF.
TEST_F(JudgedOnEntry, ScriptLinesEndedByCR)
{
    const std::string saved = (dir / "saved.act").string();
    for (const char* end : {"\r", "\r\n", "\n"}) {
        SCOPED_TRACE(end == std::string("\r") ? "CR" : end == std::string("\n") ? "LF" : "CR LF");
        fs::remove(saved);
        const std::string inner = write("inner.script", std::string("* a comment first") + end +
                                                            "set errorhandling.overwritefile" + end +
                                                            "save setting.action " + saved + end);
        EXPECT_EQ(run("run script " + inner + "\n"), 0) << log;
        EXPECT_TRUE(fs::exists(saved));
    }
}

// 7. A script that exists but cannot be read runs nothing, and says so.
TEST_F(JudgedOnEntry, AScriptThatCannotBeRead)
{
    if (::geteuid() == 0) GTEST_SKIP() << "a file that cannot be read is read by the superuser";
    const std::string locked = write("locked.script", "set errorhandling.overwritefile\n");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(run(prelude + "run script " + locked + "\n" + Save("after.vor")), 1) << log;
    EXPECT_NE(log.find("The script file cannot be read"), std::string::npos) << log;
    EXPECT_NE(log.find(locked), std::string::npos) << log;
    EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
}

// 8. Readers open only files: a folder or a pipe is refused at once, never waited on, and a pipe
// without a writer never holds a run.
TEST_F(JudgedOnEntry, ReadersOpenOnlyFiles)
{
    const std::string fifo = (dir / "pipe.def").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir / "folder.def").string();
    fs::create_directories(folder);
    const struct {
        const char* what;
        std::string command;
    } cases[] = {
        {"a definition file that is a pipe", "load definition " + fifo},
        {"a definition file that is a folder", "load definition " + folder},
        {"an action list that is a pipe", "load action " + fifo},
        {"a batch file that is a pipe", "load batch " + fifo},
        {"a recorder file that is a pipe", "load record " + fifo},
        {"an all-settings file that is a pipe", "load allvorna " + fifo},
        {"a spectrum that is a pipe", "load spectrum " + fifo},
        {"a generation file that is a pipe", "load generation " + fifo},
        {"a measurement that is a pipe", "load measurement.iv " + fifo},
        {"a script that is a pipe", "run script " + fifo},
        {"a script that is a folder", "run script " + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(prelude + c.command + "\n" + Save("after.vor"), 20), 1) << log;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_NE(log.find(c.command.substr(c.command.rfind(' ') + 1)), std::string::npos) << log;
        EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    }

    // An absorption file that is a pipe is reported and replaced by the model, and never opened.
    const std::string abs = (dir / "pipe.abs").string();
    ASSERT_EQ(::mkfifo(abs.c_str(), 0600), 0);
    const std::size_t from = cell.find("absorptionmodel pure A material (y=0)");
    const std::size_t last = cell.find("pure B material (y=1), B :", from);
    ASSERT_NE(from, std::string::npos);
    std::string named = cell;
    named.replace(from, named.find('\n', last) - from, "absorptionmodel : from file\nabsorptionfile : " + abs);
    const std::string def = write("absorbing.def", named);
    const auto start = std::chrono::steady_clock::now();
    const int status = run("load definition " + def + "\ncalculate\n", 60);
    EXPECT_NE(status, -1) << log;
    EXPECT_NE(status, 124) << log;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
    EXPECT_NE(log.find(abs), std::string::npos) << log;
}

namespace {

// The general section of an all-settings file with the two recording voltages.
std::string Recording(const std::string& maximum, const std::string& increment)
{
    return ">> begin of general VORNA settings file\n\n"
           "maximum voltage for the recording of solar cell characteristics (V) : " + maximum + "\n"
           "minimum voltage increment for the recording of solar cell characteristics (V) : " + increment +
           "\n\n>> end of general VORNA settings file\n";
}

}  // namespace

// 9. The recording's maximum voltage and increment are taken as they are given, each in its own range: an
// increment above the maximum leaves the recording the sweep's own step, and a sweep asked for more points
// than it can have is cut to 2001 with a warning when the recording sets it up. A maximum below the cell's
// open-circuit voltage is said when the recording runs, with its step.
TEST_F(JudgedOnEntry, TheRecordingVoltagesAreTakenAndTheSweepCut)
{
    CheckRefused("allvorna", "vorna",
                 {{"a maximum that is no finite number", Recording("nan", "0.02000000"), 1,
                   "is not a finite number (\"nan\")"}});
    for (const auto& [maximum, increment] :
         {std::pair<std::string, std::string>{"2.000000", "10.00000000"}, {"100.000000", "0.02000000"},
          {"40.000000", "0.10000000"}}) {
        SCOPED_TRACE(maximum + " V in steps of " + increment + " V");
        // A file of the general settings alone is read whole, and the other sections keep their settings.
        ASSERT_EQ(run(prelude + "load allvorna " + write("pair.vorna", Recording(maximum, increment)) + "\n" +
                      Save("pair.vor")),
                  0)
            << log;
        EXPECT_EQ(log, "");
        const std::string saved = ReadFile(dir / "pair.vor");
        EXPECT_NE(saved.find("characteristics (V) : " + std::string(12 - maximum.size(), ' ') + maximum),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("characteristics (V) : " + std::string(12 - increment.size(), ' ') + increment),
                  std::string::npos)
            << saved;
    }

    const std::string recorder = write("voc.srf", "Recorder parameter 0 :\nrecorder type :cell characterisctics\n"
                                                  "recorder property :open circuit voltage\n");
    const std::string one = write("one.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\n"
                                             "Label 4 : nihil\nstartvalue : 300\nstopvalue : 300\nnumber of steps : 1\n");
    const std::string recorded = (dir / "voc.txt").string();
    EXPECT_EQ(run(prelude + "load definition " + write("lit.def", cell) + "\naction light\n" +
                  "load allvorna " + write("wide.vorna", Recording("100.000000", "0.02000000")) + "\nload batch " +
                  one + "\nload record " + recorder + "\ncalculate record\nsave result.record " + recorded + "\n"),
              1)
        << log;
    EXPECT_NE(log.find("Number of calculation points is limited to 2001!"), std::string::npos) << log;
    const std::string table = ReadFile(recorded);
    EXPECT_NE(table.find("Stepsize for IV-simulation:\t 5.000e-02\tV"), std::string::npos) << table;
    EXPECT_NE(table.find("1\t  3.00000000e+02\t  8.7"), std::string::npos) << table;
    EXPECT_EQ(run(prelude + "load allvorna " + write("low.vorna", Recording("0.100000", "0.02000000")) +
                  "\nload batch " + one + "\nload record " + recorder + "\ncalculate record\n"),
              2)
        << log;
    EXPECT_NE(log.find("Step 1: the I-V sweep up to 0.100 V (the maximum voltage for the recording) did not give the "
                       "open-circuit voltage"),
              std::string::npos)
        << log;
}

// 10. A script value that is missing where a command needs a number is said, and the command goes on
// with -1, as with a value that cannot be read.
TEST_F(JudgedOnEntry, AMissingScriptValueIsSaid)
{
    for (const char* line : {"action workingpoint.voltage", "action workingpoint.voltage  ", "set external.Rs",
                             "set numerical.recalculate_mesh.max_ratio", "set layer1.Eg"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(prelude + line + "\n" + Save("after.vor")), 1) << log;
        EXPECT_NE(log.find("no value given: the command needs a number and goes on with -1"), std::string::npos) << log;
    }
    EXPECT_EQ(run(prelude + "action workingpoint.voltage\n" + Save("after.vor")), 1) << log;
    EXPECT_NE(ReadFile(dir / "after.vor").find("Voltage :    -1.0000 V"), std::string::npos);
    // The mesh switch takes the -1 as any number not above 0: re-meshing off.
    EXPECT_EQ(run(prelude + "set numerical.recalculate_mesh\n" + Save("after.vor")), 1) << log;
    EXPECT_NE(ReadFile(dir / "after.vor").find("recalculate mesh :  0 ("), std::string::npos);
}

// 11. `set numerical` and `set qe` judge a value as the files do, by the setting's row, and a refusal
// quotes what the script gave, in the unit it gave it in.
TEST_F(JudgedOnEntry, NumericalSettingsOfAScript)
{
    const struct {
        const char* line;
        const char* words;
    } cases[] = {
        {"set numerical.recalculate_mesh nan", "recalculate mesh: is not a finite number (\"nan\")"},
        {"set numerical.recalculate_mesh.points 0.5",
         "maximum mesh changes per iteration step: \"0.5\" (0) lies outside its range (a whole number 1 to 1000)"},
        {"set numerical.recalculate_mesh.points 1e-320",
         "maximum mesh changes per iteration step: \"1e-320\" (0) lies outside"},
        {"set numerical.recalculate_mesh.points 1e308",
         "maximum mesh changes per iteration step: 1e308 lies outside its range (a whole number 1 to 1000)"},
        {"set numerical.recalculate_mesh.max_ratio nan",
         "maximum ratio between neighbouring points: is not a finite number (\"nan\")"},
        {"set qe.photonflux nan", "number of photons of the QE light: is not a finite number (\"nan\")"},
        {"set qe.photonflux inf", "number of photons of the QE light: is not a finite number (\"inf\")"},
        {"set qe.photonflux 2e26",
         "number of photons of the QE light: 2e26 per cm2 and second lies outside its range (1e+06 to 1e+26 per "
         "cm2 and second)"},
        {"set qe.photonpower 0", "incident power of the QE light: 0 mW/cm2 lies outside its range (1e-09 to 1e+07 "
                                 "mW/cm2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(prelude + c.line + "\n" + Save("after.vor")), 1) << log;
        EXPECT_NE(log.find(c.words), std::string::npos) << log;
        EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    }
    // What is taken reads back from the definition file saved after it.
    const std::string saved = (dir / "set.def").string();
    ASSERT_EQ(run(prelude + "set numerical.recalculate_mesh.max_ratio 2.5\nset qe.photonflux 2e17\n"
                            "set numerical.CV-analysis.points 5\nsave setting.definition " + saved + "\n" +
                  Save("set.vor") + "load definition " + saved + "\n" + Save("loaded.vor")),
              0)
        << log;
    EXPECT_NE(Settings(ReadFile(dir / "set.vor")), before);
    EXPECT_EQ(Settings(ReadFile(dir / "loaded.vor")), Settings(ReadFile(dir / "set.vor")));
}

// 12. Every file the program writes loads back: a value its fixed format would write as 0 is refused
// where it enters, and "stop after Voc" given in the dark, where the action panel does not offer it, is
// kept through the files and does nothing there: the dark I-V sweep runs to its end.
TEST_F(JudgedOnEntry, WhatIsWrittenLoadsBack)
{
    const std::string narrow = Replaced(cell, "\nback contact\n", "\nconvergence\n\nwidthtail : 1e-5\n\nback contact\n");
    CheckRefused("definition", "def",
                 {{"a tail 1e-5 wide", narrow, LineOf(narrow, "widthtail : 1e-5"),
                   "width of a tail distribution: 1e-05 lies outside its range (0.0001 to 100)"}});
    CheckRefused("allvorna", "vorna",
                 {{"a recording up to 1e-7 V", Recording("0.0000001", "0.02000000"), 1,
                   "maximum voltage for the recording: 1e-07 lies outside its range (1e-06 to 100 V)"},
                  {"a recording increment of 1e-9 V", Recording("2.000000", "0.000000001"), 1,
                   "minimum voltage increment for the recording: 1e-09 lies outside its range (1e-08 to 10 V)"}});
    // The smallest values the file takes are written so that they read back.
    ASSERT_EQ(run(prelude + "load allvorna " + write("small.vorna", Recording("0.000001", "0.00000001")) + "\n" +
                  Save("small.vor") + "load allvorna " + (dir / "small.vor").string() + "\n" + Save("again.vor")),
              0)
        << log;
    EXPECT_EQ(log, "");
    EXPECT_EQ(Settings(ReadFile(dir / "again.vor")), Settings(ReadFile(dir / "small.vor")));

    const std::string actions = (dir / "dark.act").string(), iv = (dir / "dark.iv").string();
    ASSERT_EQ(run(prelude + "action dark\naction iv.stopafterVoc\n" + Save("dark.vor") + "save setting.actionlist " +
                  actions + "\naction iv.continueafterVoc\nload actionlist " + actions + "\n" + Save("act.vor") +
                  "action iv.continueafterVoc\nload allvorna " + (dir / "dark.vor").string() + "\n" +
                  Save("again.vor") + "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.4\n"
                  "action iv.increment 0.1\naction iv.points 5\ncalculate\nsave result.iv " + iv + "\n"),
              0)
        << log;
    const std::string dark = Settings(ReadFile(dir / "dark.vor"));
    EXPECT_NE(dark.find("dark :  1"), std::string::npos) << dark;
    EXPECT_NE(dark.find("stop after Voc :  1"), std::string::npos) << dark;
    EXPECT_NE(ReadFile(actions).find("stop after Voc :  1"), std::string::npos);
    EXPECT_EQ(Settings(ReadFile(dir / "act.vor")), dark);
    EXPECT_EQ(Settings(ReadFile(dir / "again.vor")), dark);
    // Five voltages from 0 V to 0.4 V, each a line of the curve that starts with its voltage.
    const std::string curve = ReadFile(iv);
    for (const char* v : {"\n   0.000000\t", "\n   0.100000\t", "\n   0.200000\t", "\n   0.300000\t", "\n   0.400000\t"})
        EXPECT_NE(curve.find(v), std::string::npos) << v << curve;
}

// 13. A batch block cut short is said, and what was read of it is what runs: a range block cut after its
// labels is the fresh row's 0 to 1 in 2 steps; a list block cut before its count holds no value and is
// refused with the file, so that what is saved after it loads back.
TEST_F(JudgedOnEntry, BatchBlocksCutShort)
{
    const std::string head = "Batch parameter 0 :\n\nLabel 1 : V\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n";
    const std::string range = write("range.sbf", head + "simultaneous :  0\nvalues from a list :  0\n"
                                                        "logarithmic variation :  0\nstartvalue : -0.4\nstopvalue : 0.4\n"
                                                        "number of steps :    3\n");
    const std::string cutRange = write("cutrange.sbf", head);
    const std::string saved = (dir / "saved.sbf").string();
    EXPECT_EQ(run(prelude + "load batch " + range + "\nsave setting.batch " + saved + "\n"), 0) << log;
    EXPECT_NE(ReadFile(saved).find("number of steps :    3"), std::string::npos);
    EXPECT_EQ(run(prelude + "load batch " + cutRange + "\nsave setting.batch " + saved + "\n"), 1) << log;
    EXPECT_NE(log.find("Batch parameter 0 is cut short: it ends before its \"number of steps :\" line; it is taken "
                       "as read, a range from 0 to 1 in 2 steps"),
              std::string::npos)
        << log;
    const std::string taken = ReadFile(saved);
    EXPECT_NE(taken.find("Label 1 : V"), std::string::npos) << taken;
    EXPECT_NE(taken.find("stopvalue :   1.00000000e+00\nnumber of steps :    2"), std::string::npos) << taken;

    const std::string cutLabels = write("cutlabels.sbf", "Batch parameter 0 :\n\nLabel 1 : T\nLabel 2 : nihil\n");
    EXPECT_EQ(run(prelude + "load batch " + cutLabels + "\n"), 1) << log;
    EXPECT_NE(log.find("ends before its \"Label 3 :\" line"), std::string::npos) << log;

    const std::string list = write("cutlist.sbf", "Batch parameter 0 :\n\nLabel 1 : T\nLabel 2 : nihil\n"
                                                  "Label 3 : nihil\nLabel 4 : nihil\nsimultaneous :  0\n"
                                                  "values from a list :  1\n");
    EXPECT_EQ(run(prelude + "load batch " + list + "\n" + Save("after.vor") + "save setting.batch " + saved + "\n" +
                  "load batch " + saved + "\nload allvorna " + (dir / "after.vor").string() + "\n"),
              1)
        << log;
    EXPECT_NE(log.find("ends before its \"number of parameters :\" line; it is taken as read, a list of the 0 entries "
                       "read"),
              std::string::npos)
        << log;
    EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    // Only the cut file was refused: what was saved after it loads back without a word.
    EXPECT_EQ(run(prelude + "load batch " + saved + "\nload allvorna " + (dir / "after.vor").string() + "\n"), 0)
        << log;
}
