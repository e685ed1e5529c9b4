// File kinds: extensions, folder completion, existence and the name/extension cutters.
#include "model/filekinds.h"

#include "model/limits.h"
#include "model_test_util.h"

namespace {

using modeltest::ProgramFolderTest;

// The kind is chosen by the whole extension, in either case: "cell.de" and "cell.defx" are both
// -1, as is a name without a dot. A dot within the name does no harm: "AM1.5G.spe" is judged by
// "spe", not by "5G". In a path with a blank, a folder can decide: "/data/my.spe x/cell.def" gives
// 1, although the file itself ends in .def.
TEST(FileKinds, KindFromExtension)
{
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"/home/user/cells/CIGS.DEF", 0}, {"cell.def", 0},     {"cell.de", -1},        {"cell.defx", -1},
        {"noextension", -1},              {"AM1.5G.spe", 1},   {"x.abs", 2},           {"x.ftr", 3},
        {"profile.gen", 4},               {"x.opt", 5},        {"x.bdf", 6},           {"x.act", 8},
        {"x.sbf", 9},                     {"x.srf", 10},       {"x.script", 11},       {"x.vorna", 13},
        {"x.eb", 14},                     {"x.occ", -1},       {"x.ac", 16},           {"x.iv", 17},
        {"x.cv", 18},                     {"x.cf", 19},        {"x.qe", 20},           {"x.grad", 26},
        {"x.grd", 26},                    {"x.wp2", 30},       {"x.material", 31},     {"x.MATERIAL", 31},
        // Judged by the word after the first dot that is followed by a blank.
        {"/data/my.dir x/cell.def", -1},  {"/data/my.spe x/cell.def", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(DetermineVORNAFiletype(c.name), c.kind) << c.name;
}

// The first argument is both input and output: the name before the dot is handed over and the text
// keeps what follows it. The cut is at the last dot of the first word, so "my.file.def" gives
// "my.file" and "def". The result is 1 for a cut, 0 when nothing stands before the dot and -1
// without a dot; "file" still hands over its name with -1.
TEST(FileKinds, ExtractFilenameWorkedExamples)
{
    const struct {
        const char* text;
        const char* name;
        const char* rest;
        int result;
    } cases[] = {
        {"file.def other.abs", "file", "def other.abs", 1},
        {"my.file.def", "my.file", "def", 1},
        {"file", "file", "", -1},
        {".def", "", "def", 0},
        {"file.", "file", "", 1},
        {"  .def", "", " .def", 0},
        {"a..b", "a.", "b", 1},
        {"", "", "", -1},
    };
    for (const auto& c : cases) {
        // The stale value shows that an empty result is really written, not left over from before.
        std::string text = c.text, name = "stale";
        EXPECT_EQ(ExtractFilename(text, name), c.result) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// Takes up where ExtractFilename stops: its rest "def other.abs" gives "def" here and leaves
// "other.abs", ready for the next cut. All blanks after the extension go with it. Leading blanks
// give 0 but are still removed, whereas "_x" gives 0 and stays whole.
TEST(FileKinds, ExtractExtensionname)
{
    const struct {
        const char* text;
        const char* extension;
        const char* rest;
        int result;
    } cases[] = {
        {"def other.abs", "def", "other.abs", 1},
        {"def", "def", "", 1},
        {"abs   next", "abs", "next", 1},
        {"  def", "", "def", 0},
        {"", "", "", -1},
        {"_x", "", "_x", 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text, ext = "stale";
        EXPECT_EQ(ExtractExtensionname(text, ext), c.result) << c.text;
        EXPECT_EQ(ext, c.extension) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// These tests need the fixture's folders and log; the ones above work on strings alone.
class FileKindsFolders : public ProgramFolderTest {};

TEST_F(FileKindsFolders, CheckVORNAPathsCompletesBareNamesOnly)
{
    std::string full, name;
    CheckVORNAPaths(&full, &name, "AM1_5G 1 sun.spe", 1);
    EXPECT_EQ(full, prog() + "/spectrum/AM1_5G 1 sun.spe");
    EXPECT_EQ(name, "AM1_5G 1 sun.spe");

    // A separator of either style, even in a relative path, marks a name as already placed, so the
    // kind's folder is not added.
    for (const char* given : {"/elsewhere/AM1_5G 1 sun.spe", "sub/AM1_5G 1 sun.spe", "C:\\dir\\a.spe"}) {
        CheckVORNAPaths(&full, nullptr, given, 1);
        EXPECT_EQ(full, given);
    }
    // Trailing blanks go from both outputs; leading blanks stay.
    CheckVORNAPaths(&full, &name, " cell.def   ", 0);
    EXPECT_EQ(full, prog() + "/def/ cell.def");
    EXPECT_EQ(name, " cell.def");
    // Only the file-name output: the folder part is dropped.
    name.clear();
    CheckVORNAPaths(nullptr, &name, "/a/b/c.iv", 17);
    EXPECT_EQ(name, "c.iv");
    // Completion in place.
    std::string inplace = "x.gen";
    // One string serves as input and output, so the name must survive until the full path is built
    // from it.
    CheckVORNAPaths(&inplace, nullptr, inplace, 4);
    EXPECT_EQ(inplace, prog() + "/generation/x.gen");
}

// The two completers are not interchangeable: kind 8 goes to "def" with CheckVORNAPaths but to the
// program folder itself with MakeFullPath, and kind 21 stays bare with the first only.
TEST_F(FileKindsFolders, FoldersOfTheTwoCompletersDifferForSomeKinds)
{
    const struct {
        int kind;
        const char* check_folder;     // nullptr: name stays bare
        const char* makefull_folder;  // "": the program folder itself
    } cases[] = {
        {-1, "results", ""}, {0, "def", ""},         {1, "spectrum", "spectrum"}, {4, "generation", "generation"},
        {6, "bdf", "bdf"},   {7, "bdf", "bdf"},      {8, "def", ""},              {13, "def", ""},
        {21, nullptr, ""},   {26, "grading", "grading"}, {27, "measurements", ""}, {31, "materials", "materials"},
        {99, nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string full;
        CheckVORNAPaths(&full, nullptr, "f.x", c.kind);
        EXPECT_EQ(full, c.check_folder ? prog() + "/" + c.check_folder + "/f.x" : "f.x") << c.kind;
        std::string name = "f.x";
        EXPECT_EQ(MakeFullPath(name, c.kind), 0);
        const std::string folder = *c.makefull_folder ? prog() + "/" + c.makefull_folder : prog();
        EXPECT_EQ(name, folder + "/f.x") << c.kind;
    }
    // An empty name stays empty instead of turning into the path of a folder.
    std::string empty;
    MakeFullPath(empty, 1);
    EXPECT_EQ(empty, "");
    // Unlike CheckVORNAPaths, MakeFullPath keeps trailing blanks.
    std::string blanks = "f.x  ";
    MakeFullPath(blanks, 1);
    EXPECT_EQ(blanks, prog() + "/spectrum/f.x  ");
}

TEST_F(FileKindsFolders, OverlongCompletionIsRefusedAndReported)
{
    // The name alone exceeds the limit, whatever the length of the program folder.
    const std::string longname = std::string(MAX_PATH_LENGTH, 'n') + ".spe";
    std::string full;
    EXPECT_EQ(CheckVORNAPaths(&full, nullptr, longname, 1), -1);
    EXPECT_EQ(full, longname);
    std::string name = longname;
    EXPECT_EQ(MakeFullPath(name, 1), -1);
    EXPECT_EQ(name, longname);
    // Each refusal makes its own report, and the name is left as given, not cut.
    EXPECT_EQ(ErrorMessageNumber, 2);
    EXPECT_NE(log_text().find("is longer than 259 characters"), std::string::npos);
}

// The name is tried as given first, then in the folder of its kind, and the caller's string is
// changed to the completed path once the second place is tried, found or not.
TEST_F(FileKindsFolders, IsFileFound)
{
    write("prog/spectrum/only_in_kind.spe", "1 2\n");
    write("work/here.spe", "1 2\n");
    write("prog/spectrum/empty.spe", "");

    std::string name = "here.spe";
    EXPECT_EQ(IsFileFound(name, 1), 1);
    EXPECT_EQ(name, "here.spe");   // found in the working folder, name unchanged

    name = "only_in_kind.spe";
    EXPECT_EQ(IsFileFound(name, 1), 1);
    EXPECT_EQ(name, prog() + "/spectrum/only_in_kind.spe");

    // A file without content counts as not found.
    name = "empty.spe";
    EXPECT_EQ(IsFileFound(name, 1), 0);
    EXPECT_EQ(name, prog() + "/spectrum/empty.spe");   // the completed form stays

    // The trailing blank is dropped in the completed form.
    name = "missing.spe ";
    EXPECT_EQ(IsFileFound(name, 1), 0);
    EXPECT_EQ(name, prog() + "/spectrum/missing.spe");

    name = "";
    EXPECT_EQ(IsFileFound(name, 1), 0);
}

} // namespace
