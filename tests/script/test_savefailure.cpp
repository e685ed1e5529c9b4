// Saving over an existing file from a script: a complete save replaces the file; a save whose
// writing fails (the disk fills up) keeps the old file byte for byte, leaves nothing beside it,
// is reported naming the file and makes the run fail.
#include <filesystem>
#include <set>
#include <string>

#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;
namespace fs = std::filesystem;

struct SaveCase {
    const char* line;
    const char* file;   // where it lands, relative to the program folder
    int laterWrite;     // a write in the middle of the file (the variables go out in one)
};
const SaveCase kSaves[] = {
    {"save setting.definition cell.def\n", "def/cell.def", 40},
    {"save setting.action run.act\n", "def/run.act", 4},
    {"save scriptvars vars.xls\n", "results/vars.xls", 1},
};

const std::string kOld = "an older file\r\nwhich must survive\n";

class SaveFailureTest : public ScriptTest {
protected:
    void TearDown() override {
        FailNthFileWriteForTesting(0);
        ScriptTest::TearDown();
    }
    std::set<std::string> Entries(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path(folder))) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(SaveFailureTest, ACompleteSaveReplacesTheOldFile) {
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.line);
        write(c.file, kOld);
        ResetWorstOutcome();
        run(c.line);
        const std::string text = read(path(c.file));
        EXPECT_NE(text, kOld);
        EXPECT_GT(text.size(), 20u);
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
        for (const std::string& n : Entries(fs::path(c.file).parent_path().string()))
            EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    }
}

TEST_F(SaveFailureTest, ASaveThatFailsMidwayKeepsTheOldFileAndIsReported) {
    for (const SaveCase& c : kSaves) {
        for (int failing : {1, c.laterWrite}) {
            SCOPED_TRACE(std::string(c.line) + " failing write " + std::to_string(failing));
            write(c.file, kOld);
            const std::set<std::string> before = Entries(fs::path(c.file).parent_path().string());
            reports.clear();
            ResetWorstOutcome();
            FailNthFileWriteForTesting(failing);
            run(c.line);
            FailNthFileWriteForTesting(0);
            EXPECT_EQ(read(path(c.file)), kOld);
            EXPECT_EQ(Entries(fs::path(c.file).parent_path().string()), before);
            EXPECT_TRUE(reported(path(c.file))) << allReports();
            EXPECT_TRUE(reported("No space left on device")) << allReports();
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
        }
    }
}

}  // namespace
