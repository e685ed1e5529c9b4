// What each road takes of a value that is not written as a plain number. A number that runs into text
// ("2.5abc", "300K", "1.5x") is the number it begins with, reported, and the run ends with 1; one with
// a mark between its digits ("1,5", "1'000", "3/4", "2*3", "10^3") is another number than the one
// meant: reported, and the setting stays as it was (a batch or recorder row holding one is not run).
// A set or get path that does not name a setting part by part changes nothing (parts past a setting's
// are passed over, said); a batch label whose
// number runs on names no key; a data line whose value is no number is reported; blanks and tabs
// after a file name and a byte-order mark at a file's start are passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/read_file.h"
#include "../common/absorption_file_cell.h"
#include "../common/script_run.h"
#include "../common/settings_text.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";
const std::string kOtherCell = std::string(VORNA_SOURCE_DIR) + "/data/def/Si_pn_homojunction.def";
const char* const kBetweenDigits[] = {"7,5", "1'000", "3/4", "2*3", "10^3", "1_000", "2..5",
                                     "1'.5", "1,.5", "1'e2"};
const std::string kBom = "\xEF\xBB\xBF";

// The line of the text that begins with `start`, or "".
std::string LineOf(const std::string& text, const std::string& start)
{
    const std::size_t at = text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos) return "";
    const std::size_t begin = at == 0 ? 0 : at + 1;
    return text.substr(begin, text.find('\n', begin) - begin);
}

// The number after the colon of the line that begins with `start`; NAN when there is none.
double ValueOf(const std::string& text, const std::string& start)
{
    const std::string line = LineOf(text, start);
    const std::size_t colon = line.find(':');
    return colon == std::string::npos ? NAN : std::atof(line.c_str() + colon + 1);
}

double Labelled(const std::string& text, const std::string& label)
{
    const auto at = text.find(label + "\t");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 1);
}

class ValuesAsRead : public ScriptRunTest {
protected:
    std::string Save(const std::string& name) const { return "save setting.allvorna " + (dir / name).string() + "\n"; }
    std::string Saved(const std::string& name) const { return ReadFile(dir / name); }
    static std::string Prelude() { return "set errorhandling.overwritefile\nload definition " + kCell + "\n"; }
};

}  // namespace

// Script values: a variable, a set and an action take the number the value begins with, each
// reported; a fractional number of points is cut to its whole part without a word.
TEST_F(ValuesAsRead, ScriptValuesTakeTheNumberTheyBeginWith)
{
    const std::string script = Prelude() +
                               "set scriptvariable.xvalue 2.5abc\n"
                               "action iv.stopV xvalue\n"
                               "set external.Rs 0.75abc\n"
                               "get external.Rs yvalue\n"
                               "action cv.stopV yvalue\n"
                               "action workingpoint.voltage 0.25V\n"
                               "action workingpoint.temperature 310K\n"
                               "action qe.points 20x\n" +
                               Save("after.all");
    EXPECT_EQ(run(script), 1) << log;
    const std::string after = Saved("after.all");
    EXPECT_DOUBLE_EQ(ValueOf(after, "IV_stopV :"), 2.5) << LineOf(after, "IV_stopV :");
    EXPECT_DOUBLE_EQ(ValueOf(after, "CV_stopV :"), 0.75) << LineOf(after, "CV_stopV :");
    EXPECT_DOUBLE_EQ(ValueOf(after, "Voltage :"), 0.25);
    EXPECT_DOUBLE_EQ(ValueOf(after, "Temperature :"), 310.0);
    EXPECT_DOUBLE_EQ(ValueOf(after, "QE_points :"), 20.0);
    for (const char* given : {"2.5abc", "0.75abc", "0.25V", "310K", "20x"})
        EXPECT_NE(log.find(std::string("\"") + given + "\""), std::string::npos) << given << "\n" << log;
    EXPECT_NE(log.find("the number it begins with is taken: 2.5"), std::string::npos) << log;

    // Points are whole: 20.5 is 20, as a person who typed it is told nowhere else to expect.
    ASSERT_EQ(run(Prelude() + "action iv.points 20.5\n" + Save("points.all")), 0) << log;
    EXPECT_DOUBLE_EQ(ValueOf(Saved("points.all"), "IV_points :"), 20.0);
}

// A mark between digits leaves every script setting as it was, on every command that takes a number.
TEST_F(ValuesAsRead, AMarkBetweenDigitsKeepsTheScriptSetting)
{
    ASSERT_EQ(run(Prelude() + Save("before.all")), 0) << log;
    const std::string before = Settings(Saved("before.all"));
    std::string lines = Prelude();
    for (const char* command : {"set external.Rs", "set layer1.thickness", "action workingpoint.temperature",
                                "action iv.points", "action iv.stopV", "set scriptvariable.xvalue"})
        for (const char* bad : kBetweenDigits) {
            if (std::string(bad) == "2..5") continue;   // two equal marks begin a script comment
            lines += std::string(command) + " " + bad + "\n";
        }
    // A variable given a misspelt number is -1, which no setting takes from it here.
    EXPECT_EQ(run(lines + Save("after.all")), 1) << log;
    EXPECT_EQ(Settings(Saved("after.all")), before);
    EXPECT_NE(log.find("(an apostrophe between digits)"), std::string::npos) << log;
    EXPECT_NE(log.find("(a slash between digits)"), std::string::npos) << log;
    EXPECT_NE(log.find("(a star between digits)"), std::string::npos) << log;
    EXPECT_NE(log.find("(a caret between digits)"), std::string::npos) << log;
}

// A file-name list's index is the integer part of its number: [1.5] loads entry 1.
TEST_F(ValuesAsRead, AFractionalListIndexLoadsItsWholePart)
{
    write("cells.txt", kOtherCell + "\n" + kCell + "\n");
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition.filenamelist cells.txt[1.5]\n"
                  "save setting.definition ./out.def\n"),
              0)
        << log;
    EXPECT_NE(ReadFile(dir / "out.def").find("name : CdTe"), std::string::npos);
    // One that runs into text is the number it begins with, reported.
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition.filenamelist cells.txt[1x]\n"
                  "save setting.definition ./out2.def\n"),
              1)
        << log;
    EXPECT_NE(ReadFile(dir / "out2.def").find("name : CdTe"), std::string::npos);
    // A list written by an editor: a byte-order mark before its first name and a tab after it.
    write("marked.txt", kBom + kCell + "\t \n" + kOtherCell + "\n");
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition.filenamelist marked.txt[0]\n"
                  "save setting.definition ./out3.def\n"),
              0)
        << log;
    EXPECT_NE(ReadFile(dir / "out3.def").find("name : CdTe"), std::string::npos);
}

// Set and get paths that do not name a setting part by part are refused: nothing changes, exit 1.
// Parts past a setting's path are passed over with a report.
TEST_F(ValuesAsRead, MisspeltPathsChangeNothing)
{
    ASSERT_EQ(run(Prelude() + Save("before.all")), 0) << log;
    const std::string before = Settings(Saved("before.all"));
    const char* const paths[] = {
        "set external.Rs. 2",   "set external..Rs 2",  "set external. 2",     "set external 2",
        "set internal 0.2",     "set layer1.Eg. 1.2",  "set layer1..Eg 1.2",  ".set layer1.Eg 1.2",
        "set .layer1.Eg 1.2",   "action iv.points. 9", "action iv..points 9",
    };
    for (const char* line : paths) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(Prelude() + line + "\n" + Save("after.all")), 1) << log;
        EXPECT_EQ(Settings(Saved("after.all")), before);
    }
    for (const char* line : {"get external..Rs xvalue", "get internal.R. xvalue"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(Prelude() + line + "\n"), 1) << log;
        EXPECT_NE(log.find("argument of get not recognised"), std::string::npos) << log;
    }
    // A get of a path with parts past its setting returns the setting's value, and says what it passed over.
    for (const char* line : {"get external.Rs.foo xvalue", "get layer1.Eg.foo xvalue"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(Prelude() + line + "\n"), 1) << log;
        EXPECT_NE(log.find("and is passed over"), std::string::npos) << log;
        EXPECT_EQ(log.find("argument of get not recognised"), std::string::npos) << log;
    }
    // Parts past those a setting takes are passed over and said: the setting is set, exit 1.
    for (const char* line : {"set external.Rs.foo 2", "set external.Rsh.foo.bar 2", "set layer1.Eg.foo 1.2",
                             "set layer1.defect1.capture.electron.foo 1e-19", "action iv.stopV.foo 2"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(Prelude() + line + "\n" + Save("after.all")), 1) << log;
        EXPECT_NE(log.find("and is passed over"), std::string::npos) << log;
        EXPECT_NE(Settings(Saved("after.all")), before);
    }
    // The well-formed paths still set.
    ASSERT_EQ(run(Prelude() + "set external.Rs 2\nget external.Rs xvalue\naction iv.stopV xvalue\n" + Save("ok.all")), 0)
        << log;
    EXPECT_DOUBLE_EQ(ValueOf(Saved("ok.all"), "IV_stopV :"), 2.0);
}

// A script gives an external resistance or conductance above 0 only: one of 0 or below is refused, and
// the lit cell is calculated as without the line.
TEST_F(ValuesAsRead, AnExternalResistanceNotAbove0ChangesNothing)
{
    const std::string sweep = "load definition " + kOtherCell +
                              "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                              "action spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 1\naction iv.startV 0\n"
                              "action iv.stopV 1.0\naction iv.increment 0.02\naction iv.stopafterVoc\n"
                              "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";
    const auto voc = [&](const std::string& name) {
        const std::string iv = ReadFile(dir / name);
        const std::size_t at = iv.find("\nVoc =");
        return at == std::string::npos ? std::string("(none)") : iv.substr(at, iv.find('\n', at + 1) - at);
    };
    ASSERT_EQ(run("set errorhandling.overwritefile\n" + sweep + "calculate\nsave result.iv " +
                  (dir / "plain.iv").string() + "\n"),
              0)
        << log;
    for (const char* line : {"set external.Rsh 0", "set external.Rs 0", "set external.Gsh -1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run("set errorhandling.overwritefile\n" + sweep + line + "\ncalculate\nsave result.iv " +
                      (dir / "refused.iv").string() + "\n"),
                  1)
            << log;
        EXPECT_NE(log.find("Value not recognised as a positive number"), std::string::npos) << log;
        EXPECT_EQ(voc("refused.iv"), voc("plain.iv"));
    }
    EXPECT_NE(voc("plain.iv"), "(none)");
}

// A number taken from a value that runs on is reported with all its digits, in one format on every
// road, and in the unit it is taken in where the road knows it.
TEST_F(ValuesAsRead, ANumberTakenIsReportedWithAllItsDigits)
{
    write("digits.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                        "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\n"
                        "startvalue : 290.123456789x\nstopvalue : 310\nnumber of steps :    3\n");
    EXPECT_EQ(run(Prelude() + "action workingpoint.temperature 300.123456789x\nset layer1.thickness 5e-7m\n" +
                  "load batch " + (dir / "digits.sbf").string() + "\n" + Save("digits.all")),
              1)
        << log;
    EXPECT_NE(log.find("the number it begins with is taken: 300.123456789 K"), std::string::npos) << log;
    EXPECT_NE(log.find("the number it begins with is taken: 5e-07 um"), std::string::npos) << log;
    EXPECT_NE(log.find("the number it begins with is taken: 290.123456789"), std::string::npos) << log;
    EXPECT_DOUBLE_EQ(ValueOf(Saved("digits.all"), "startvalue :"), 290.123456789);
}

// Batch files: a value that runs into text is the number it begins with; a row holding a value with a
// mark between its digits is not run; a label whose layer or defect number runs on, or that names a
// layer the cell lacks, names no row.
TEST_F(ValuesAsRead, BatchRowsAsTheirValuesRead)
{
    const auto row = [](int p, const std::string& label1, const std::string& label2, const std::string& start) {
        return "Batch parameter " + std::to_string(p) + " :\nLabel 1 : " + label1 + "\nLabel 2 : " + label2 +
               "\nLabel 3 : nihil\nLabel 4 : nihil\nsimultaneous :  0\nvalues from a list :  0\n"
               "logarithmic variation :  0\nstartvalue : " + start + "\nstopvalue : 310\nnumber of steps :    3\n";
    };
    // A value that runs on: the row starts at 1.5, reported.
    write("runs.sbf", row(0, "Rs", "nihil", "1.5x"));
    EXPECT_EQ(run(Prelude() + "load batch " + (dir / "runs.sbf").string() + "\n" + Save("runs.all")), 1) << log;
    EXPECT_NE(log.find("the number it begins with is taken: 1.5"), std::string::npos) << log;
    EXPECT_DOUBLE_EQ(ValueOf(Saved("runs.all"), "startvalue :"), 1.5);

    // A mark between digits: that row is not run (never at 0); the other row stays.
    for (const char* bad : kBetweenDigits) {
        SCOPED_TRACE(bad);
        write("marks.sbf", row(0, "T", "nihil", "290") + row(1, "Rs", "nihil", bad));
        EXPECT_EQ(run(Prelude() + "load batch " + (dir / "marks.sbf").string() + "\n" + Save("marks.all")), 1) << log;
        const std::string saved = Saved("marks.all");
        EXPECT_NE(log.find("Batch parameter 1 discarded: it holds a number that cannot be read"), std::string::npos)
            << log;
        EXPECT_EQ(LineOf(saved, "Label 1 : Rs"), "");
        EXPECT_DOUBLE_EQ(ValueOf(saved, "startvalue :"), 290.0);
    }

    // Labels: the number of a layer or defect must end with its keyword; a layer the cell lacks names
    // no row either.
    for (const char* label : {"layer 21", "layer 12", "layer 2.5", "layer 2x", "layer 1,5", "layer 4", "layer 7"}) {
        SCOPED_TRACE(label);
        write("labels.sbf", row(0, "T", "nihil", "290") + row(1, label, "thickness", "1e-6"));
        EXPECT_EQ(run(Prelude() + "load batch " + (dir / "labels.sbf").string() + "\n" + Save("labels.all")), 1) << log;
        const std::string saved = Saved("labels.all");
        EXPECT_EQ(saved.find("Label 1 : layer"), std::string::npos) << saved;
        EXPECT_NE(saved.find("Label 1 : T"), std::string::npos);
    }
    write("good.sbf", row(0, "layer 2", "thickness", "1e-8"));
    EXPECT_EQ(run(Prelude() + "load batch " + (dir / "good.sbf").string() + "\n" + Save("good.all")), 0) << log;
    EXPECT_NE(Saved("good.all").find("Label 1 : layer 2"), std::string::npos);
}

// Recorder files: "1x" is layer 1, reported; "1,5" drops its item, reported.
TEST_F(ValuesAsRead, RecorderNumbersAsTheyRead)
{
    const auto item = [](const std::string& layer) {
        return "Recorder parameter   0 :\n\nrecorder type :occupation of defects\n"
               "recorder property :occupation probability with electrons\nrecorder layer :" +
               layer + "\nrecorder defect :  0\nrecorder level :  0\n";
    };
    write("runs.srf", item("1x"));
    EXPECT_EQ(run(Prelude() + "load record " + (dir / "runs.srf").string() + "\nsave setting.record ./runs_out.srf\n"), 1) << log;
    EXPECT_NE(log.find("the number it begins with is taken: 1"), std::string::npos) << log;
    EXPECT_NE(ReadFile(dir / "runs_out.srf").find("recorder layer :  1"), std::string::npos)
        << ReadFile(dir / "runs_out.srf");
    for (const char* bad : {"1,5", "1'0", "1/2"}) {
        SCOPED_TRACE(bad);
        write("marks.srf", item(bad));
        EXPECT_EQ(run(Prelude() + "load record " + (dir / "marks.srf").string() + "\nsave setting.record ./marks_out.srf\n"), 1) << log;
        EXPECT_NE(log.find("holds a number that cannot be read: discarded"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(dir / "marks_out.srf").find("recorder layer"), std::string::npos);
    }
    // A layer the cell lacks (the cell has three: 0, 1 and 2) records nothing: the item is refused.
    for (const char* layer : {"3", "6"}) {
        SCOPED_TRACE(layer);
        write("lacks.srf", item(layer));
        EXPECT_EQ(run(Prelude() + "load record " + (dir / "lacks.srf").string() + "\nsave setting.record ./lacks_out.srf\n"),
                  1)
            << log;
        EXPECT_NE(log.find("which the cell lacks: it has 3 layers"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(dir / "lacks_out.srf").find("recorder layer"), std::string::npos);
    }
    write("last.srf", item("2"));
    EXPECT_EQ(run(Prelude() + "load record " + (dir / "last.srf").string() + "\nsave setting.record ./last_out.srf\n"), 0)
        << log;
    EXPECT_NE(ReadFile(dir / "last_out.srf").find("recorder layer :  2"), std::string::npos);
}

// Definition files and action lists: a number with a mark between its digits is refused with its
// line, and the cell or action list keeps what it had.
TEST_F(ValuesAsRead, FilesRefuseAMarkBetweenDigits)
{
    const std::string cell = ReadFile(kCell);
    ASSERT_EQ(run(Prelude() + Save("before.all")), 0) << log;
    const std::string before = Settings(Saved("before.all"));
    for (const char* bad : kBetweenDigits) {
        SCOPED_TRACE(bad);
        std::string changed = cell;
        const std::size_t at = changed.find("d : 4.000e-06 [m]");
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, 17, std::string("d : ") + bad + "e-07 [m]");
        write("bad.def", changed);
        EXPECT_EQ(run(Prelude() + "load definition ./bad.def\n" + Save("after.all")), 1) << log;
        EXPECT_EQ(Settings(Saved("after.all")), before);

        std::string actions = Saved("before.all");
        const std::string temperature = LineOf(actions, "Temperature :");
        ASSERT_FALSE(temperature.empty());
        actions.replace(actions.find(temperature), temperature.size(), std::string("Temperature : ") + bad + " K");
        write("bad.all", actions);
        EXPECT_EQ(run(Prelude() + "load allvorna ./bad.all\n" + Save("after2.all")), 1) << log;
        EXPECT_EQ(Settings(Saved("after2.all")), before);
    }
}

// The report of the log that holds `text`, or "" when none does.
std::string ReportWith(const std::string& log, const std::string& text)
{
    const std::size_t at = log.find(text);
    if (at == std::string::npos) return "";
    const std::size_t from = log.rfind("\n\n", at);
    const std::size_t to = log.find("\n\n", at);
    return log.substr(from == std::string::npos ? 0 : from, to == std::string::npos ? std::string::npos : to - from);
}

// Files read by their key lines take a value that runs into text as the number it begins with, on
// every road: a definition file's layer and working-point lines, an action list's lines and the
// definition, action and working-point lines of an all-settings file. Each is said once, with the file
// and the line, and the run ends with 1. The same line with a mark between its digits is reported and
// the setting stays as it was.
TEST_F(ValuesAsRead, FilesTakeTheNumberARunOnValueBeginsWith)
{
    ASSERT_EQ(run(Prelude() + "save setting.action ./base.act\n" + Save("base.all")), 0) << log;
    const std::string base = Saved("base.all");
    const std::string files[] = {ReadFile(kCell), ReadFile(dir / "base.act"), base};
    const char* const loads[] = {"load definition ./road.def", "load action ./road.act", "load allvorna ./road.all"};
    const char* const names[] = {"road.def", "road.act", "road.all"};
    const struct {
        const char* what;
        int file;            // of `files`
        const char* key;     // the line that begins with it is changed
        const char* runOn;   // its value then
        double taken;
        const char* between;
    } roads[] = {
        {"a definition file's layer line", 0, "d :", "3.5e-06m [m]", 3.5e-6, "3'5e-06 [m]"},
        {"a definition file's working-point line", 0, "internal Tfront :", "0.75x", 0.75, "0,75"},
        {"an action list's line", 1, "IV_stopV :", "0.8V", 0.8, "0/8 V"},
        {"an action list's working-point line", 1, "Temperature :", "310K", 310.0, "3*10 K"},
        {"an all-settings file's definition line", 2, "d :", "3.5e-06m [m]", 3.5e-6, "3^5e-06 [m]"},
        {"an all-settings file's action line", 2, "IV_stopV :", "0.8V", 0.8, "0,8 V"},
        {"an all-settings file's working-point line", 2, "Temperature :", "310K", 310.0, "3'10 K"},
        {"an all-settings file's second working point", 2, "Secondworkpoint Voltage :", "0.1V", 0.1, "0,1 V"},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.what);
        const std::string line = LineOf(files[r.file], r.key);
        ASSERT_FALSE(line.empty());
        const double before = ValueOf(base, r.key);
        const auto changed = [&](const char* value) {
            std::string text = files[r.file];
            text.replace(text.find(line), line.size(), std::string(r.key) + " " + value);
            write(names[r.file], text);
            return text;
        };
        // The line's number in the file as written.
        const std::string text = changed(r.runOn);
        const std::string written = std::string(r.key) + " " + r.runOn;
        const long number = 1 + std::count(text.begin(), text.begin() + static_cast<long>(text.find(written)), '\n');
        EXPECT_EQ(run(Prelude() + loads[r.file] + "\n" + Save("after.all")), 1) << log;
        EXPECT_DOUBLE_EQ(ValueOf(Saved("after.all"), r.key), r.taken);
        const std::string quoted = "\"" + std::string(r.runOn).substr(0, std::string(r.runOn).find(' ')) + "\"";
        const std::string report = ReportWith(log, quoted);
        EXPECT_NE(report.find("the number it begins with is taken"), std::string::npos) << log;
        const std::string place = std::string(names[r.file]) + ", line " + std::to_string(number) + "\n";
        EXPECT_NE(report.find(place), std::string::npos) << report;
        EXPECT_EQ(log.find(quoted, log.find(quoted) + 1), std::string::npos) << "said more than once\n" << log;

        changed(r.between);
        EXPECT_EQ(run(Prelude() + loads[r.file] + "\n" + Save("kept.all")), 1) << log;
        EXPECT_DOUBLE_EQ(ValueOf(Saved("kept.all"), r.key), before);
        EXPECT_NE(log.find("cannot be read as a number"), std::string::npos) << log;
    }
}

// Data lines: a value with a mark between digits, or one that is no number at all, is reported and
// the line not taken, as a misspelt one is; the cell calculates as without those lines.
TEST_F(ValuesAsRead, DataLinesWhoseValueIsNoNumber)
{
    using namespace absorption_file_cell;
    const std::vector<std::string>& good = kGoodLines;
    const auto file = FileOf;
    write("cell.def", ReadingDataAbs(ReadFile(kCell), "\t "));
    const std::string& calculation = kShortLitIv;
    // A tab and a blank after the absorption file's name: the file is found.
    write("data.abs", file(good));
    ASSERT_EQ(run(calculation), 0) << log;
    const double plain = Labelled(ReadFile(dir / "result.iv"), "Jsc =");
    ASSERT_TRUE(std::isfinite(plain));
    // A byte-order mark before the first line: the same numbers.
    write("data.abs", kBom + file(good));
    fs::remove(dir / "result.iv");
    ASSERT_EQ(run(calculation), 0) << log;
    EXPECT_EQ(Labelled(ReadFile(dir / "result.iv"), "Jsc ="), plain);

    struct Case {
        const char* value;
        const char* problem;
    } const cases[] = {
        {"\xE2\x88\x92" "5e21", "not a number"},   // a typographic minus
        {"+-5e21", "not a number"},
        {".", "not a number"},
        {"-", "not a number"},
        {"\xEF\xBC\x95", "not a number"},           // a full-width 5
        {"1'000'000", "an apostrophe between digits"},
        {"1/2", "a slash between digits"},
        {"2*3", "a star between digits"},
        {"10^3", "a caret between digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::string> lines = good;
        lines.insert(lines.begin() + 2, std::string("600 ") + c.value);
        write("data.abs", file(lines));
        fs::remove(dir / "result.iv");
        EXPECT_EQ(run(calculation), 1) << log;
        EXPECT_NE(log.find("./data.abs, line 3: \"" + std::string(c.value) + "\" (" + c.problem + ")"), std::string::npos)
            << log;
        EXPECT_EQ(Labelled(ReadFile(dir / "result.iv"), "Jsc ="), plain);
    }
}

// Files an editor writes: a byte-order mark at the start and blanks or tabs after a file name are no
// part of what the reader takes, on the roads of settings files and batch files.
TEST_F(ValuesAsRead, ByteOrderMarksAndTrailingTabsArePassedOver)
{
    ASSERT_EQ(run(Prelude() + Save("before.all")), 0) << log;
    const std::string all = Saved("before.all");
    const std::string before = Settings(all);
    // An all-settings file with a mark at its start and a tab after its spectrum file's name.
    std::string edited = all;
    const std::string spectrum = LineOf(edited, "spectrum file :");
    ASSERT_FALSE(spectrum.empty());
    edited.replace(edited.find(spectrum), spectrum.size(), spectrum + "\t ");
    write("edited.all", kBom + edited);
    EXPECT_EQ(run(Prelude() + "load allvorna ./edited.all\n" + Save("after.all")), 0) << log;
    EXPECT_EQ(Settings(Saved("after.all")), before);

    // A batch file with a mark before its first row and a tab after a list file's name.
    write("values.txt", "290\n300\n");
    write("list.sbf", kBom +
                          "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                          "simultaneous :  0\nvalues from a list :  1\nlogarithmic variation :  0\n"
                          "values are file names :  0\nnumber of parameters :    2\nlist of parameters saved :  1\n"
                          "filename : " + (dir / "values.txt").string() + "\t\nparameter   0: 290\nparameter   1: 300\n");
    EXPECT_EQ(run(Prelude() + "load batch " + (dir / "list.sbf").string() + "\n" + Save("batch.all")), 0) << log;
    EXPECT_NE(Saved("batch.all").find("parameter   1:   3.00000000e+02"), std::string::npos) << Saved("batch.all");

    // A recorder file with a mark at its start.
    write("marked.srf", kBom + "Recorder parameter   0 :\n\nrecorder type :general\nrecorder property :general current\n");
    EXPECT_EQ(run(Prelude() + "load record " + (dir / "marked.srf").string() + "\nsave setting.record ./out.srf\n"), 0) << log;
    EXPECT_NE(ReadFile(dir / "out.srf").find("recorder property :general current"), std::string::npos);
}
