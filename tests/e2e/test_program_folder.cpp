// The built program folder: every sub-folder a file kind lives in is there, also those that ship no file,
// so that each file dialog opens on its kind's folder rather than on the bare program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/filekinds.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramFolder, HoldsTheFolderOfEveryFileKind)
{
    // Kinds -1 .. 31: the whole table of kinds.
    for (int kind = -1; kind <= 31; ++kind) {
        const std::string folder = VORNAKindFolder(kind);
        if (folder.empty()) continue;
        EXPECT_TRUE(fs::is_directory(fs::path(VORNA_BINARY_DIR) / folder)) << "kind " << kind << ": " << folder;
    }
}

}  // namespace
