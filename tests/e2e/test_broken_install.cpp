// A program folder without the panel file or without the front-end module: the start says what is
// missing and ends with 1 at once, headless or on a display, never 0 and never a process left
// running with no window.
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

struct Start {
    const char* what;
    bool panelFile;
    const char* environment;   // how the run is started
    const char* said;          // what standard error must hold
    bool script;               // a script that quits is named (else: the start of a session)
};

class BrokenInstall : public WorkingFolderTest {};

}  // namespace

TEST_F(BrokenInstall, AStartWithoutItsFilesEndsWithOneAndSaysWhy)
{
    const Start starts[] = {
        {"headless script without the panel file", false, "QT_QPA_PLATFORM=offscreen", "the panel file could not be read", true},
        // The display is never opened: the front end is not there to open it.
        {"display without the panel file", false, "env -u QT_QPA_PLATFORM DISPLAY=:99", "the panel file could not be read", false},
        {"display without the front-end module", true, "env -u QT_QPA_PLATFORM DISPLAY=:99",
         "the user interface could not be started", false},
    };
    write("quit.script", "set quitscript.quitvorna\n");
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        const fs::path folder = dir / "program";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna", folder / "vorna");
        if (s.panelFile) fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna.panels", folder / "vorna.panels");
        const std::string command = "cd '" + dir.string() + "' && " + s.environment + " timeout 60 '" +
                                    (folder / "vorna").string() + "' " +
                                    (s.script ? "'" + (dir / "quit.script").string() + "'" : std::string()) +
                                    " >/dev/null 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(ReadFile(dir / "err.txt").find(s.said), std::string::npos) << ReadFile(dir / "err.txt");
    }
}

// A temporary folder that cannot serve (one that is not there, a relative name, a plain file) is said at
// the start, with the folder taken instead, and the run calculates as ever: never an abort.
TEST_F(BrokenInstall, ATemporaryFolderThatCannotServeIsSaidAndTheExampleCalculates)
{
    const std::string program = OwnProgram(dir / "program");
    write("plain_file", "not a folder\n");
    const struct {
        std::string tmpdir, why;
    } cases[] = {
        {(dir / "no_such_folder").string(), "there is no such folder"},
        {"relative_name", "it is not a full path"},
        {(dir / "plain_file").string(), "it is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        fs::remove(dir / "program" / "results" / "cdte_example.iv");
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen TMPDIR='" + c.tmpdir +
                                    "' timeout 240 '" + program + "' cdte_example.script >/dev/null 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << ReadFile(dir / "err.txt");
        // Said (exit status 1): the example itself asks for a log started anew, and keeps the report.
        EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFile(dir / "err.txt");
        const std::string log = ReadFile(dir / "VORNAErrorLogFile.log");
        EXPECT_NE(log.find("The temporary folder that TMPDIR names, \"" + c.tmpdir + "\", cannot serve: " + c.why),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("The editors keep their saved states in /tmp instead."), std::string::npos) << log;
        EXPECT_NE(ReadFile(dir / "program" / "results" / "cdte_example.iv").find("Voc =\t    0.874584\tVolt"),
                  std::string::npos);
    }
}

// Reports of the start (here: the script language's description is missing) stay in the log when the
// script's first line asks for a log started anew; the script's own reports follow them.
TEST_F(BrokenInstall, StartUpReportsSurviveALogStartedAnewByTheScript)
{
    const std::string program = OwnProgram(dir / "program");
    fs::remove(dir / "program" / "scriptdescription3303.txt");
    for (const char* mode : {"overwritefile", "appendtofile"}) {
        SCOPED_TRACE(mode);
        fs::remove(dir / "VORNAErrorLogFile.log");
        write("run.script", std::string("set errorhandling.") + mode +
                                "\nload definition no_such_cell.def\nset quitscript.quitvorna\n");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 60 '" + program +
                                    "' '" + (dir / "run.script").string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string log = ReadFile(dir / "VORNAErrorLogFile.log");
        const std::size_t start = log.find("Could not find or open the languagedescriptionfile");
        const std::size_t script = log.find("no_such_cell.def");
        EXPECT_NE(start, std::string::npos) << log;
        EXPECT_NE(script, std::string::npos) << log;
        EXPECT_LT(start, script) << log;
        EXPECT_NE(log.find("VORNA error message #2"), std::string::npos) << log;
    }
}
