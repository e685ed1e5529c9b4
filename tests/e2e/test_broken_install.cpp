// A program folder without the panel file or without the front-end module: the start says what is
// missing and ends with 1 at once, headless or on a display, never 0 and never a process left
// running with no window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
