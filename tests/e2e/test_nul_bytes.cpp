// A NUL byte inside a number would cut it ("1.0<NUL>e-04" read as 1.0), and a file that ends in the
// middle of a line holds a number cut short: every reader of the program refuses such a file, the
// run ends with 1, and what the file would have set keeps its value.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class DamagedNumbers : public WorkingFolderTest {
protected:
    // Runs the lines as a script in the working folder (a fresh error log each time); returns the
    // exit status, with the log in `log`.
    int run(const std::string& lines)
    {
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string script = write("run.script", lines + "set quitscript.quitvorna\n");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(dir / "program") + "' '" + script + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log;
};

// The text with its first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Each damaged file is loaded over a shipped cell; the definition saved afterwards is the one saved
// before, byte for byte below its version and date lines.
TEST_F(DamagedNumbers, EveryReaderRefusesANulInANumberAndLeavesTheSettings)
{
    const std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    const std::string good = write("good.def", def);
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
        const char* logged = "NUL";
    } cases[] = {
        {"definition: a thickness", "definition", "def", thin},
        {"definition: a doping", "definition", "def", doped},
        {"all settings: a thickness", "allvorna", "vor", section(thin)},
        {"action list", "action", "act", "Temperature :   2.0\0e+02 K\nVoltage :     0.1000 V\n"s},
        {"measured data", "measurement.iv", "iv", "0 -20\n0.5 -1\0e+01\n0.8 10\n"s, "line 2: binary content"},
        {"generation", "generation", "gen", "0 1e20\n1e-6 1\0e+22\n"s},
        // A file cut in the middle of a number, its last line without an end.
        {"definition cut short", "definition", "def", def.substr(0, def.find("d : 4.000e-06") + 7), "incomplete"},
        {"all settings cut short", "allvorna", "vor",
         ">> begin of problem definition file\n" + def.substr(0, def.find("d : 4.000e-06") + 7), "incomplete"},
    };
    const auto save = [&](const std::string& name) {
        return "save setting.definition " + (dir / name).string() + "\n";
    };
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition " + good + "\n" + save("before.def")), 0) << log;
    const std::string before = ReadFile(dir / "before.def");
    ASSERT_FALSE(before.empty());
    const auto body = [](const std::string& text) {
        std::size_t pos = 0;
        for (int line = 0; line < 2 && pos != std::string::npos; ++line) pos = text.find('\n', pos) + 1;
        return pos == std::string::npos ? std::string() : text.substr(pos);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write(std::string("damaged.") + c.extension, c.content);
        EXPECT_EQ(run("set errorhandling.overwritefile\nload definition " + good + "\nload " + c.word + " " + file +
                      "\n" + save("after.def")),
                  1)
            << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        if (std::string(c.logged) != "incomplete") EXPECT_NE(log.find(file), std::string::npos) << log;
        EXPECT_EQ(body(ReadFile(dir / "after.def")), body(before));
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
