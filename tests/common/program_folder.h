// A program folder of a test's own. The program writes into its program folder (the temporary copy
// of a definition that an all-settings file carries, results and settings saved by a bare name), so
// a test that runs the built program runs a copy laid in its own working folder: what one run writes
// there meets no other test's, however many run side by side.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/filekinds.h"

// Lays the program folder at `folder` (once; a second call finds it laid): the executable, the files
// beside it, the data sub-folders as the repository holds them and the folder of every file kind, as
// the build lays them. The path of the executable.
inline std::string OwnProgram(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path executable = folder / "vorna";
    if (fs::exists(executable)) return executable.string();
    const fs::path build = VORNA_BINARY_DIR;
    fs::create_directories(folder);
    for (const char* f : {"vorna.panels", "scriptdescription3303.txt", "vorna_frontend.so", "vorna"})
        if (fs::exists(build / f)) fs::copy_file(build / f, folder / f, fs::copy_options::overwrite_existing);
    for (const auto& e : fs::directory_iterator(fs::path(VORNA_SOURCE_DIR) / "data"))
        if (e.is_directory()) fs::copy(e.path(), folder / e.path().filename(), fs::copy_options::recursive);
    for (int kind = -1; kind <= 31; ++kind)
        if (!VORNAKindFolder(kind).empty()) fs::create_directories(folder / VORNAKindFolder(kind));
    return executable.string();
}

// Runs `program` on `script` in `folder`, as a user starts it headless (Qt's offscreen platform, what
// it prints dropped), for at most `seconds`: its exit status, or -1 where it did not exit by itself.
inline int RunProgramIn(const std::filesystem::path& folder, const std::string& program,
                        const std::filesystem::path& script, int seconds = 600)
{
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout " +
                                std::to_string(seconds) + " '" + program + "' '" + script.string() +
                                "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
