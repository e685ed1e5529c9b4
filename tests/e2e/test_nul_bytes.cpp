// A NUL byte inside a number would cut it ("1.0<NUL>e-04" read as 1.0), and a file that ends in the
// middle of a line holds a number cut short: every reader of the program refuses such a file, the
// run ends with 1, and what the file would have set keeps its value.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class DamagedNumbers : public ScriptRunTest {};

// The text with its first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The number of the line of `text` on which `what` first stands.
int Line(const std::string& text, const std::string& what)
{
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The settings a run holds as an all-settings file saves them (definition, action list, batch,
// recorder, fitting, general), without the comment lines that carry the time of the save.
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

}  // namespace

// Each damaged file is loaded over a shipped cell with a batch and a recorder set up; the settings
// saved afterwards are the ones saved before. A NUL on a later line of a file leaves the lines before
// it unread too: a refused file is never half taken.
TEST_F(DamagedNumbers, EveryReaderRefusesANulInANumberAndLeavesTheSettings)
{
    const std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    const std::string good = write("good.def", def);
    const std::string batch = write("good.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\n"
                                                "Label 4 : nihil\nstartvalue : 290\nstopvalue : 310\n"
                                                "number of steps : 3\n");
    const std::string recorder =
        write("good.srf", "Recorder parameter 0 :\nrecorder type :general\nrecorder property :general current\n");
    const auto section = [](const std::string& body) {
        return ">> begin of problem definition file\n" + body + "\n>> end of problem definition file\n";
    };
    const std::string thin = Replaced(def, "d : 4.000e-06 [m]", "d : 4.0\0e-04 [m]"s);
    const std::string doped = Replaced(def, "Na(uniform) :\t 2.000000e+20", "Na(uniform) :\t 2.0\0e+22"s);
    const struct {
        const char* what;
        const char* word;
        const char* extension;
        std::string content;
        int nulLine;              // the line holding the NUL, which the report names (0: none)
        const char* logged = "";  // what else the log must hold
    } cases[] = {
        {"definition: a thickness", "definition", "def", thin, Line(thin, "d : 4.0")},
        {"definition: a doping", "definition", "def", doped, Line(doped, "Na(uniform) :\t 2.0")},
        {"all settings: a thickness", "allvorna", "vor", section(thin), Line(thin, "d : 4.0") + 1},
        {"action list: the first line", "action", "act", "Temperature :   2.0\0e+02 K\nVoltage :     0.1000 V\n"s, 1},
        {"action list: after two good lines", "action", "act",
         "Temperature :   250.00 K\nIV_stopV :     0.7000 V\nVoltage :     0.1\0e+00 V\n"s, 3},
        {"initial state: after a good line", "initialwp", "wp2",
         "Secondworkpoint Temperature :   250.00 K\n\nSecondworkpoint Voltage :     0.1\0e+00 V\n"s, 3},
        {"batch: in the second row", "batch", "sbf",
         "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
         "startvalue : 250\nstopvalue : 350\nnumber of steps : 5\n"
         "Batch parameter 1 :\nLabel 1 : V\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
         "startvalue : 0.1\0e+00\nstopvalue : 0.5\nnumber of steps : 5\n"s,
         14},
        {"recorder: in the second item", "record", "srf",
         "Recorder parameter 0 :\nrecorder type :general\nrecorder property :general capacitance\n"
         "Recorder parameter 1 :\nrecorder type :occupation of defects\n"
         "recorder property :occupation probability with electrons\nrecorder layer :  1\0 0\n"s,
         7},
        {"measured data", "measurement.iv", "iv", "0 -20\n0.5 -1\0e+01\n0.8 10\n"s, 0, "line 2: binary content"},
        {"generation", "generation", "gen", "0 1e20\n1e-6 1\0e+22\n"s, 2},
        {"spectrum", "spectrum", "spe", "AM1.5G, cut\n280 1e-3\n600 1.\0e+00\n4000 1e-3\n"s, 3},
        // A file cut in the middle of a number, its last line without an end.
        {"definition cut short", "definition", "def", def.substr(0, def.find("d : 4.000e-06") + 7), 0, "incomplete"},
        {"all settings cut short", "allvorna", "vor",
         ">> begin of problem definition file\n" + def.substr(0, def.find("d : 4.000e-06") + 7), 0, "incomplete"},
    };
    const std::string prelude = "set errorhandling.overwritefile\nload definition " + good + "\nload batch " + batch +
                                "\nload record " + recorder + "\n";
    const auto save = [&](const std::string& name) {
        return "save setting.allvorna " + (dir / name).string() + "\n";
    };
    ASSERT_EQ(run(prelude + save("before.vor")), 0) << log;
    const std::string before = Settings(ReadFile(dir / "before.vor"));
    ASSERT_NE(before.find("general current"), std::string::npos) << before;
    ASSERT_NE(before.find("startvalue :   2.90000000e+02"), std::string::npos) << before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(std::string("damaged.") + c.extension, c.content);
        EXPECT_EQ(run(prelude + "load " + c.word + " " + file + "\n" + save("after.vor")), 1) << log;
        if (c.nulLine > 0) {
            const std::string named = "line " + std::to_string(c.nulLine) + " of ";
            const std::size_t at = log.find(named);
            EXPECT_NE(at, std::string::npos) << named << "\n---\n" << log;
            if (at != std::string::npos) {
                EXPECT_EQ(log.find("holds a NUL byte", at), at + named.size() + file.size() + 1) << log;
            }
        }
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (std::string(c.logged) != "incomplete") {
            EXPECT_NE(log.find(file), std::string::npos) << log;
        }
        EXPECT_EQ(Settings(ReadFile(dir / "after.vor")), before);
    }
}

// A script with a NUL inside a number runs none of its commands.
TEST_F(DamagedNumbers, AScriptHoldingANulIsNotRun)
{
    const std::string out = (dir / "out.def").string();
    const std::string inner = write("inner.script", "set errorhandling.overwritefile\nsave setting.definition " +
                                                        out + "\nset cell.temperature 3\0e+02\n"s);
    EXPECT_EQ(run("run script " + inner + "\n"), 1) << log;
    EXPECT_NE(log.find("NUL"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(out));
}

namespace {

// A data file that a definition file or an action list names, with the line that holds the NUL.
struct DataFileCase {
    const char* kind;
    const char* extension;
    std::string content;   // a good file; "<NUL>" marks the place of the NUL inside a number
    int nulLine;
};

// The shipped cell with one data file of the kind named where a user names it.
std::string CellNaming(const std::string& kind, const std::string& file)
{
    std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    const auto replaceLine = [&](const std::string& start, const std::string& by) {
        const std::size_t at = def.find(start);
        EXPECT_NE(at, std::string::npos) << start;
        if (at != std::string::npos) def.replace(at, def.find('\n', at) - at, by);
    };
    if (kind == "grading") {
        replaceLine("Eg :\t", "Eg :\t 1.5\t 1.5\t 1.5\t 1\t 1\t 1.5\t 1.5\t12\t 2\t" + file + "\t[eV]");
    } else if (kind == "absorption") {
        const std::size_t from = def.find("absorptionmodel pure A material (y=0)");
        const std::size_t last = def.find("pure B material (y=1), B :", from);
        def.replace(from, def.find('\n', last) - from, "absorptionmodel : from file\nabsorptionfile : " + file);
    } else if (kind == "filter") {
        replaceLine("Sp :", "Sp :  1.000e+05 [m/s]\noptical filter : transmission\nwavelength independent: 0\n"
                            "filterfile : " + file);
    } else if (kind == "optical capture") {
        replaceLine("leveltype : +/0", "leveltype : +/0\noptical capture data (electrons): " + file);
    }
    return def;
}

}  // namespace

// A data file with a NUL inside a number, in an otherwise good file, is refused by its reader,
// naming the file and the line; the calculation that needs it is not made (the run ends with 2)
// and no result is written as if it had been. The same file without the NUL is calculated with.
TEST_F(DamagedNumbers, ADataFileHoldingANulIsRefusedAndNothingIsCalculatedWithIt)
{
    const DataFileCase cases[] = {
        {"spectrum", "spe", "AM1.5G, cut\n280 1e-3\n600 1.<NUL>0e+00\n4000 1e-3\n", 3},
        {"absorption", "abs", "300 1e7\n500 1.<NUL>0e+06\n900 1e3\n2000 1e2\n", 2},
        {"grading", "grd", "interpolation: lin\n0 1.5\n0.5 1.<NUL>4e+00\n1 1.5\n", 3},
        {"filter", "ftr", "200 0.9\n600 0.<NUL>9\n4000 0.9\n", 2},
        {"optical capture", "opt", "300 1e-20\n800 1.<NUL>0e-21\n2000 1e-22\n", 2},
    };
    const std::string calculation = "action light\naction iv.startV 0\naction iv.stopV 0.4\naction iv.points 3\n"
                                    "action iv.doiv 1\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                                    "calculate\nsave result.iv ./result.iv\nsave result.eb ./result.eb\n";
    for (const DataFileCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Named by its place in the working folder: a script line holds at most 119 characters.
        const std::string named = std::string("./data.") + c.extension;
        std::string lines = "set errorhandling.overwritefile\nload definition ./cell.def\n";
        write("cell.def", CellNaming(c.kind, named));
        if (std::string(c.kind) == "spectrum") {
            write("light.act", "dark :  0\ngeneration from file :  0\nspectrum file :" + named + "\n");
            lines += "load action ./light.act\n";
        }
        const std::size_t at = c.content.find("<NUL>");
        ASSERT_NE(at, std::string::npos);
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(damaged ? "with the NUL" : "without the NUL");
            std::string content = c.content;
            content.replace(at, 5, damaged ? std::string(1, '\0') : std::string());
            write(named.substr(2), content);
            fs::remove(dir / "result.iv");
            fs::remove(dir / "result.eb");
            EXPECT_EQ(run(lines + calculation), damaged ? 2 : 0) << log;
            EXPECT_EQ(fs::exists(dir / "result.iv"), !damaged) << log;
            EXPECT_EQ(fs::exists(dir / "result.eb"), !damaged) << log;
            const std::string nul = "line " + std::to_string(c.nulLine) + " of " + named + " holds a NUL byte";
            EXPECT_EQ(log.find(nul) != std::string::npos, damaged) << nul << "\n---\n" << log;
        }
    }
}
