// A grading file that is missing takes the end values of its line on every road a definition file comes
// by: a script's `load definition` after another cell, the command line, an all-settings file. The file is
// reported once, the run ends with 1, and the calculation runs and saves its band file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The absorber's acceptor density comes from a file that is not there; its line holds the end values.
const char* const kMissingGrading =
    "back contact\nflatband : 1\n\nlayer\nname : absorber\nd : 2.0e-06 [m]\n"
    "Na(x) :\t0\t0\t0\t0\t0\t1.0e23\t1.0e21\t12\t1\tno_such_file.grd\t[/m^3]\n"
    "Nd(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n\nlayer\nname : window\nd : 1.0e-07 [m]\n"
    "Eg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\nNa(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n"
    "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\n"
    "front contact\nflatband : 1\n\nworking point\nilluminated from : right\n";

const char* const kDarkNoSweeps = "action dark\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";

class GradingRoads : public WorkingFolderTest {
protected:
    fs::path program;

    void SetUp() override
    {
        WorkingFolderTest::SetUp();
        program = dir / "program";
        OwnProgram(program);
        std::ofstream(program / "def" / "grading_missing.def") << kMissingGrading;
    }

    // Runs the program with these arguments in the working folder; its exit status.
    int Run(const std::string& args) const
    {
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    (program / "vorna").string() + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Script(const std::string& name, const std::string& lines) const
    {
        return write(name, lines + "set quitscript.quitvorna\n");
    }
    std::string Log() const { return ReadFile(dir / "VORNAErrorLogFile.log"); }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(GradingRoads, AMissingGradingFileTakesItsLinesEndValuesOnEveryRoad)
{
    // An all-settings file of the shipped cell whose definition section is the cell above.
    ASSERT_EQ(Run("'" + Script("save.script", "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                                               "save setting.allvorna shipped.vorna\n") + "'"),
              0)
        << Log();
    std::string all = ReadFile(program / "def" / "shipped.vorna");
    const std::string begin = ">> begin of problem definition file", end = ">> end of problem definition file";
    const std::size_t from = all.find(begin), to = all.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << all;
    const std::size_t body = all.find('\n', from) + 1;
    all.replace(body, to - body, kMissingGrading);
    std::ofstream(program / "def" / "grading_missing.vorna") << all;

    const std::string calculate = "calculate\nsave result.eb roads.eb\n";
    const struct {
        const char* road;
        std::string args;
    } roads[] = {
        {"load definition after another cell",
         "'" + Script("after.script", std::string("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n") +
                                          kDarkNoSweeps + "load definition grading_missing.def\n" + calculate) + "'"},
        {"the command line", "grading_missing.def '" +
                                 Script("cl.script", std::string("set errorhandling.overwritefile\n") + calculate) + "'"},
        {"an all-settings file",
         "'" + Script("all.script", std::string("set errorhandling.overwritefile\n") + kDarkNoSweeps +
                                        "load allvorna grading_missing.vorna\n" + kDarkNoSweeps + calculate) + "'"},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        fs::remove(program / "results" / "roads.eb");
        EXPECT_EQ(Run(r.args), 1) << Log();
        const std::string log = Log();
        EXPECT_EQ(Count(log, "no_such_file.grd"), 1) << log;
        EXPECT_NE(log.find("grading set to Linear"), std::string::npos) << log;
        EXPECT_EQ(log.find("No calculation"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(program / "results" / "roads.eb")) << log;
    }
}

}  // namespace
