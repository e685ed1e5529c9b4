// The executable's exit status: a headless run tells its caller whether the command line did its
// job. 0 every command succeeded; 1 a load or a command failed or was refused; 2 a calculation
// failed or a sweep was cut; 3 the command line itself was wrong.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The shipped cell: its file, and its name as a script gives it (sought in the "def" folder).
const std::string kExampleDefinition = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";
const std::string kExampleName = "CdTe_SnO2_CdS_CdTe.def";

// Each test runs a program of its own in a working folder of its own, offscreen, with a time limit.
class ExitStatus : public WorkingFolderTest {
protected:
    std::string out;   // what the run wrote to standard output

    // A script in the working folder, named by its full path (a name with a folder is taken as it
    // is), that ends the program after its lines.
    std::string script(const std::string& lines) const
    {
        return write("run.script", lines + "set quitscript.quitvorna\n");
    }

    int run(const std::string& args)
    {
        const std::string output = (dir / "stdout.txt").string();
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 240 '" +
                                    OwnProgram(dir / "program") + "' " + args + " >'" + output + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        out = ReadFile(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The working point and an I-V sweep of the shipped cell under the standard spectrum.
std::string IVScript(const std::string& definition, double start, double stop, int points)
{
    return "set errorhandling.overwritefile\nload definition " + definition +
           "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
           "action spectrumfile AM1_5G 1 sun.spe\naction illumination.fromright\naction iv.doiv 1\n"
           "action iv.startV " + std::to_string(start) + "\naction iv.stopV " + std::to_string(stop) +
           "\naction iv.points " + std::to_string(points) + "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
           "calculate\n";
}

}  // namespace

TEST_F(ExitStatus, NothingToDoEndsCleanly)
{
    EXPECT_EQ(run(""), 0);
}

TEST_F(ExitStatus, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h", "cdte_example.script --help"}) {
        EXPECT_EQ(run(option), 0) << option;
        EXPECT_NE(out.find("Usage: vorna"), std::string::npos) << option << "\n" << out;
        EXPECT_NE(out.find("Exit status"), std::string::npos) << option;
        // The usage asks for nothing else: the script beside it did not run.
        EXPECT_FALSE(fs::exists(dir / "VORNAErrorLogFile.log")) << option;
    }
}

TEST_F(ExitStatus, TheShippedExampleSucceeds)
{
    ASSERT_EQ(run("cdte_example.script"), 0);
    const std::string iv = ReadFile((dir / "program" / "results" / "cdte_example.iv").string());
    EXPECT_NE(iv.find("solar cell parameters"), std::string::npos);
    const std::string qe = ReadFile((dir / "program" / "results" / "cdte_example.qe").string());
    EXPECT_NE(qe.find("  lambda(nm)\t      QE(%)\tphoton energy (eV)"), std::string::npos);
}

TEST_F(ExitStatus, WrongCommandLines)
{
    const std::string longName = std::string(253, 'a') + ".script";
    ASSERT_EQ(longName.size(), 260u);
    for (const std::string& args : {std::string("nosuch.def"), std::string("no_such_example.script"), longName,
                                    std::string("--bogus cdte_example.script")})
        EXPECT_EQ(run(args), 3) << args;
}

TEST_F(ExitStatus, FailedCommandsOfAScript)
{
    const std::string definition = ReadFile(kExampleDefinition);
    ASSERT_GT(definition.size(), 3000u);
    const std::string truncated = write("truncated.def", definition.substr(0, 3000));
    struct Case {
        const char* what;
        std::string lines;
    };
    const Case cases[] = {
        {"a load that fails", "load definition " + truncated + "\n"},
        {"a line too long", "save setting.definition " + std::string(189, 'x') + "\n"},
        {"a vector beyond its capacity", "set scriptvariable.nx 1e30\n"},
        {"a command not recognised", "calculat\n"},
    };
    // The same lines within their bounds succeed.
    EXPECT_EQ(run(script("load definition " + kExampleName + "\nset scriptvariable.nx 100\ncalculate\n")), 0);
    for (const Case& c : cases)
        EXPECT_EQ(run(script(c.lines)), 1) << c.what;
    // Nothing cut to fit was written.
    EXPECT_FALSE(fs::exists(dir / "program" / "def" / std::string(95, 'x')));
}

TEST_F(ExitStatus, FailedCalculations)
{
    // Two outer iterations cannot bring the cell to equilibrium: the calculation stops there.
    const std::string stiff = write("stiff.def", "convergence\nmaxiter : 2\n" + ReadFile(kExampleDefinition));
    EXPECT_EQ(run(script(IVScript(stiff, 0.0, 1.0, 6))), 2);
    // The cell as shipped sweeps to 1 V.
    EXPECT_EQ(run(script(IVScript(kExampleName, 0.0, 1.0, 6))), 0);
    // The sweep reaches its first point; the step from there to 40 V forward bias is beyond any
    // solution (the diode current would overflow): the sweep is cut with one point.
    EXPECT_EQ(run(script(IVScript(kExampleName, 0.0, 40.0, 2))), 2);
    EXPECT_NE(ReadFile((dir / "VORNAErrorLogFile.log").string()).find("I(V) calculation cut"), std::string::npos);
}

// What a script asks to be shown is delivered as a report is (to the log when nobody can see it),
// and is no failure; the same run with a failed command in it ends 1.
TEST_F(ExitStatus, ShowingTheScriptVariablesIsNoFailure)
{
    for (const char* handling : {"", "set errorhandling.overwritefile\n", "set errorhandling.appendtofile\n"}) {
        EXPECT_EQ(run(script(std::string(handling) + "set scriptvariable.xvalue 7\nshow\n")), 0) << handling;
        EXPECT_NE(ReadFile((dir / "VORNAErrorLogFile.log").string()).find("7.0000"), std::string::npos) << handling;
        EXPECT_EQ(run(script(std::string(handling) + "set scriptvariable.xvalue 7\nshow\ncalculat\n")), 1) << handling;
        fs::remove(dir / "VORNAErrorLogFile.log");
    }
}

// A log the run rewrites holds this run's reports only: after a clean run it holds none of an
// earlier run's, in whatever mode the earlier run wrote it.
TEST_F(ExitStatus, ARewrittenLogHoldsNoReportOfAnEarlierRun)
{
    const std::string log = (dir / "VORNAErrorLogFile.log").string();
    for (const char* earlier : {"set errorhandling.overwritefile\ncalculat\n", "set errorhandling.appendtofile\ncalculat\n"}) {
        ASSERT_EQ(run(script(earlier)), 1);
        ASSERT_NE(ReadFile(log).find("calculat"), std::string::npos) << earlier;
        EXPECT_EQ(run(script("set errorhandling.overwritefile\nset scriptvariable.xvalue 1\n")), 0);
        EXPECT_EQ(ReadFile(log).find("calculat"), std::string::npos) << earlier << "\n" << ReadFile(log);
    }
    // Appending keeps what was there.
    ASSERT_EQ(run(script("set errorhandling.overwritefile\ncalculat\n")), 1);
    EXPECT_EQ(run(script("set errorhandling.appendtofile\nset scriptvariable.xvalue 1\n")), 0);
    EXPECT_NE(ReadFile(log).find("calculat"), std::string::npos);
}
