// A working folder with a program folder of its own, in which a test runs the built program on a script
// written for it, as a user runs it from the command line.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_folder.h"
#include "read_file.h"
#include "working_folder.h"

class ScriptRunTest : public WorkingFolderTest {
protected:
    // Runs the lines, and then quits, as the script "run.script" of the working folder, with a fresh
    // error log; the exit status, with what the run logged in `log`.
    int run(const std::string& lines, int timeoutSeconds = 120)
    {
        std::filesystem::remove(dir / "VORNAErrorLogFile.log");
        const std::string script = write("run.script", lines + "set quitscript.quitvorna\n");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout " +
                                    std::to_string(timeoutSeconds) + " '" + OwnProgram(dir / "program") + "' '" +
                                    script + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log;
};
