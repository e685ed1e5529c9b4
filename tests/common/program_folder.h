// A program folder of a test's own. The program writes into its program folder (the temporary copy
// of a definition that an all-settings file carries, results and settings saved by a bare name), so
// a test that runs the built program runs a copy laid in its own working folder: what one run writes
// there meets no other test's, however many run side by side.
#pragma once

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
