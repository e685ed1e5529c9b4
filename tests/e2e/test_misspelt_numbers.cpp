// Every number read is the number written: a misspelt number ("1,5", "1.0,06", "1,000,000", "1'000",
// "3/4", "1e400", "nan", "inf") is never read as the part of it that looks like a number, on any road in:
// it is reported with its file and line (or its script line), its value is not taken, and the run
// ends with 1. What a data line holds after its last number is not the number's ("400 1.5;").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

namespace fs = std::filesystem;

// ("1e" is not among them: the roads that take the number a text begins with take 1 from it.)
const char* const kMisspelt[] = {"1,5", "1.0,06", "1,000,000", "1'000", "3/4", "1e400", "nan", "inf"};

std::string ShippedCell() { return ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def"); }

// Where the first line of the text that begins with `start` begins, or npos.
std::size_t LineStart(const std::string& text, const std::string& start)
{
    if (text.rfind(start, 0) == 0) return 0;
    const std::size_t at = text.find("\n" + start);
    return at == std::string::npos ? at : at + 1;
}

// The text with the first line that begins with `start` replaced by `by`.
std::string Replaced(std::string text, const std::string& start, const std::string& by)
{
    const std::size_t at = LineStart(text, start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at != std::string::npos) text.replace(at, text.find('\n', at) - at, by);
    return text;
}

// The first line of the text that begins with `start`, or "".
std::string LineOf(const std::string& text, const std::string& start)
{
    const std::size_t at = LineStart(text, start);
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

double Labelled(const std::string& text, const std::string& label)
{
    const auto at = text.find(label + "\t");
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 1);
}

class MisspeltNumbers : public ScriptRunTest {};

}  // namespace

// Through `set`, a definition file, an action list and an all-settings file: each misspelt number is
// reported where it stands, and the quantity keeps the value it had.
TEST_F(MisspeltNumbers, AKeyLineValueIsReportedAndNotTakenOnEveryRoad)
{
    const std::string cell = ShippedCell();
    const std::string thickness = LineOf(cell, "d : ");
    ASSERT_EQ(thickness, "d : 4.000e-06 [m]");
    const std::string load = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n";
    ASSERT_EQ(run(load + "save setting.action ./good.act\nsave setting.allvorna ./good.all\n"), 0) << log;
    const std::string action = ReadFile(dir / "good.act"), all = ReadFile(dir / "good.all");
    const std::string frequency = LineOf(action, "Frequency :");
    const std::string voltageKey = "maximum voltage for the recording of solar cell characteristics (V) :";
    const std::string recording = LineOf(all, voltageKey);
    ASSERT_FALSE(frequency.empty());
    ASSERT_FALSE(recording.empty());
    const std::string saves = "save setting.definition ./out.def\nsave setting.allvorna ./out.all\n";
    for (const char* bad : kMisspelt) {
        SCOPED_TRACE(bad);
        const std::string text = bad;
        {
            SCOPED_TRACE("set");
            EXPECT_EQ(run(load + "set layer1.thickness " + text + "\n" + saves), 1) << log;
            EXPECT_NE(log.find("set layer1.thickness " + text), std::string::npos) << log;
            EXPECT_NE(log.find("line 3"), std::string::npos) << log;
            EXPECT_EQ(LineOf(ReadFile(dir / "out.def"), "d : "), thickness);
        }
        {
            SCOPED_TRACE("definition file");
            write("bad.def", Replaced(cell, "d : ", "d : " + text + " [m]"));
            EXPECT_EQ(run(load + "load definition ./bad.def\n" + saves), 1) << log;
            EXPECT_NE(log.find("The value of \"d\""), std::string::npos) << log;
            EXPECT_NE(log.find("\"" + text + "\""), std::string::npos) << log;
            EXPECT_NE(log.find("line 22"), std::string::npos) << log;
            EXPECT_EQ(LineOf(ReadFile(dir / "out.def"), "d : "), thickness);
        }
        {
            SCOPED_TRACE("action list");
            write("bad.act", Replaced(action, "Frequency :", "Frequency : " + text + " Hz"));
            EXPECT_EQ(run(load + "load action ./bad.act\n" + saves), 1) << log;
            EXPECT_NE(log.find("\"Frequency\""), std::string::npos) << log;
            EXPECT_NE(log.find("line 3"), std::string::npos) << log;
            EXPECT_EQ(LineOf(ReadFile(dir / "out.all"), "Frequency :"), frequency);
        }
        {
            SCOPED_TRACE("all-settings file, its definition and its general settings");
            std::string changed = Replaced(all, "d : ", "d : " + text + " [m]");
            changed = Replaced(changed, voltageKey, voltageKey + " " + text);
            write("bad.all", changed);
            EXPECT_EQ(run(load + "load allvorna ./bad.all\n" + saves), 1) << log;
            EXPECT_NE(log.find("The value of \"d\""), std::string::npos) << log;
            EXPECT_NE(log.find(text), std::string::npos) << log;
            const std::string out = ReadFile(dir / "out.all");
            EXPECT_EQ(LineOf(out, "d : "), thickness);
            EXPECT_EQ(LineOf(out, voltageKey), recording);
        }
    }
}

// A graded line that gives its quantity no value ("chi" alone, "chi :", "Eg :  [eV]") is reported with
// the file and the line and passed over: the rest of the file is the device loaded, the run ends with
// 1, and the quantity is what the file without that line gives it. A graded line whose value is
// misspelt is still refused with the file, and the cell loaded before stays.
TEST_F(MisspeltNumbers, AGradedLineWithNoValueIsReportedAndPassedOver)
{
    const std::string cell = ShippedCell();
    const std::string load = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n";
    // The first layer 3 um thick, not the 4 um of the cell loaded before: the file read is this one.
    const std::string other = Replaced(cell, "d : 4.000e-06 [m]", "d : 3.000e-06 [m]");
    const struct {
        const char* start;   // the line's beginning in the file
        const char* alone;   // the line without its value
        const char* key;
    } cases[] = {
        {"chi :\t", "chi", "chi"},
        {"chi :\t", "chi :", "chi"},
        {"Eg :\t", "Eg :\t[eV]", "Eg"},
        {"v_th_n :\t", "v_th_n", "v_th_n"},
        {"composition grading :\t", "composition grading :", "composition grading"},
        {"Nt(y) :\t", "Nt(y) :", "Nt(y)"},
    };
    // The layer part of a saved file: its head names the file it was read from.
    const auto device = [](const std::string& text) { return text.substr(text.find("\nlayer")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alone);
        const std::size_t at = LineStart(other, c.start);
        ASSERT_NE(at, std::string::npos);
        const long number = 1 + std::count(other.begin(), other.begin() + static_cast<long>(at), '\n');
        std::string without = other;
        without.erase(at, other.find('\n', at) + 1 - at);
        write("without.def", without);
        write("bad.def", Replaced(other, c.start, c.alone));
        ASSERT_EQ(run(load + "load definition ./without.def\nsave setting.definition ./expected.def\n"), 0) << log;
        EXPECT_EQ(run(load + "load definition ./bad.def\nsave setting.definition ./out.def\n"), 1) << log;
        EXPECT_NE(log.find("The value of \"" + std::string(c.key) + "\" is missing"), std::string::npos) << log;
        EXPECT_NE(log.find("bad.def, line " + std::to_string(number)), std::string::npos) << log;
        EXPECT_EQ(log.find("read -2"), std::string::npos) << log;
        const std::string out = ReadFile(dir / "out.def");
        EXPECT_EQ(LineOf(out, "d : "), "d : 3.000e-06 [m]");
        EXPECT_EQ(device(out), device(ReadFile(dir / "expected.def")));
    }
    {
        SCOPED_TRACE("a misspelt value");
        write("bad.def", Replaced(other, "chi :\t", "chi :\t1,5"));
        EXPECT_EQ(run(load + "load definition ./bad.def\nsave setting.definition ./out.def\n"), 1) << log;
        EXPECT_NE(log.find("The value of \"chi\""), std::string::npos) << log;
        EXPECT_EQ(LineOf(ReadFile(dir / "out.def"), "d : "), "d : 4.000e-06 [m]");
    }
}

namespace {

// A data file of a kind, named where a user names it, with the line whose value is misspelt.
struct DataFileCase {
    const char* kind;
    const char* extension;
    std::vector<std::string> lines;   // a good file
    std::size_t misspeltLine;         // 0-based: its second number is misspelt
};

// The shipped cell with the data file of the kind named in it (a spectrum is named by an action list).
std::string CellNaming(const std::string& kind, const std::string& file)
{
    std::string def = ShippedCell();
    if (kind == "grading") {
        def = Replaced(def, "Eg :\t", "Eg :\t 1.5\t 1.5\t 1.5\t 1\t 1\t 1.5\t 1.5\t12\t 2\t" + file + "\t[eV]");
    } else if (kind == "absorption") {
        const std::size_t from = def.find("absorptionmodel pure A material (y=0)");
        const std::size_t last = def.find("pure B material (y=1), B :", from);
        def.replace(from, def.find('\n', last) - from, "absorptionmodel : from file\nabsorptionfile : " + file);
    } else if (kind == "filter") {
        def = Replaced(def, "Sp :", "Sp :  1.000e+05 [m/s]\noptical filter : transmission\nwavelength independent: 0\n"
                                    "filterfile : " + file);
    }
    return def;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t without = std::string::npos)
{
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (k != without) text += lines[k] + "\n";
    return text;
}

}  // namespace

// In each kind of data file a line whose value is misspelt is reported with the file and the line
// and is not taken: the cell calculates as with the file without that line, and the run ends with 1.
TEST_F(MisspeltNumbers, ADataLineWithAMisspeltValueIsReportedAndNotTaken)
{
    const DataFileCase cases[] = {
        {"spectrum", "spe", {"AM1.5G, cut", "280 1e-3", "450 1.5e+00", "600 1.0e+00", "800 1.2e+00", "4000 1e-3"}, 3},
        {"absorption", "abs", {"300 1e7", "500 1.0e+06", "700 3e5", "900 1e3", "2000 1e2"}, 2},
        {"grading", "grd", {"interpolation: lin", "0 1.5", "0.3 1.45", "0.5 1.4e+00", "1 1.5"}, 3},
        {"filter", "ftr", {"200 0.9", "500 0.8", "600 0.5", "4000 0.9"}, 2},
        {"generation", "gen", {"generation rate (m^-3 s^-1) at positions (um)", "0 1e27", "1 8e26", "2 5e26", "5 1e26"},
         2},
    };
    const std::string calculation = "action light\naction iv.startV 0\naction iv.stopV 0.4\naction iv.points 3\n"
                                    "action iv.doiv 1\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                                    "calculate\nsave result.iv ./result.iv\n";
    std::size_t next = 0;
    for (const DataFileCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        const std::string named = std::string("./data.") + c.extension;
        std::string lines = "set errorhandling.overwritefile\nload definition ./cell.def\n";
        write("cell.def", CellNaming(kind, named));
        if (kind == "spectrum") {
            write("light.act", "dark :  0\ngeneration from file :  0\nspectrum file :" + named + "\n");
            lines += "load action ./light.act\n";
        } else if (kind == "generation") {
            write("light.act", "dark :  0\ngeneration from file :  1\ngeneration file :" + named + "\n");
            lines += "load action ./light.act\n";
        }
        // The file without the line: what the cell must calculate with.
        write(named.substr(2), Joined(c.lines, c.misspeltLine));
        fs::remove(dir / "result.iv");
        ASSERT_EQ(run(lines + calculation), 0) << log;
        const double without = Labelled(ReadFile(dir / "result.iv"), "Jsc =");
        ASSERT_TRUE(std::isfinite(without));
        // Two misspellings for each kind, so that the kinds go through all of them.
        for (int k = 0; k < 2; ++k) {
            const std::string bad = kMisspelt[next++ % std::size(kMisspelt)];
            SCOPED_TRACE(bad);
            std::vector<std::string> content = c.lines;
            std::string& line = content[c.misspeltLine];
            line = line.substr(0, line.find(' ') + 1) + bad;
            write(named.substr(2), Joined(content));
            fs::remove(dir / "result.iv");
            EXPECT_EQ(run(lines + calculation), 1) << log;
            EXPECT_NE(log.find(named + ", line " + std::to_string(c.misspeltLine + 1) + ": \"" + bad + "\""),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("cannot be read as a number; the line is not taken"), std::string::npos) << log;
            EXPECT_EQ(Labelled(ReadFile(dir / "result.iv"), "Jsc ="), without);
        }
    }
}

// "anything after the second number is ignored": the shipped spectrum with ";" after every third
// line gives the cell the same current as the spectrum itself, and nothing is reported.
TEST_F(MisspeltNumbers, WhatFollowsTheSecondNumberOfADataLineIsIgnored)
{
    const std::string spectrum = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe");
    std::string marked;
    int n = 0;
    for (std::size_t at = 0; at < spectrum.size();) {
        std::size_t end = spectrum.find('\n', at);
        if (end == std::string::npos) end = spectrum.size();
        std::string line = spectrum.substr(at, end - at);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9' && ++n % 3 == 0) line += ";";
        marked += line + "\n";
        at = end + 1;
    }
    ASSERT_GT(n, 100);
    write("marked.spe", marked);
    write("plain.spe", spectrum);
    double jsc[2] = {NAN, NAN};
    for (int k = 0; k < 2; ++k) {
        const std::string file = k == 0 ? "./plain.spe" : "./marked.spe";
        write("light.act", "dark :  0\ngeneration from file :  0\nspectrum file :" + file + "\n");
        fs::remove(dir / "result.iv");
        ASSERT_EQ(run("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                      "load action ./light.act\naction light\naction iv.startV 0\naction iv.stopV 0.1\n"
                      "action iv.points 2\naction iv.doiv 1\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                      "calculate\nsave result.iv ./result.iv\n"),
                  0)
            << log;
        jsc[k] = Labelled(ReadFile(dir / "result.iv"), "Jsc =");
    }
    EXPECT_TRUE(std::isfinite(jsc[0]));
    EXPECT_EQ(jsc[0], jsc[1]);
}
