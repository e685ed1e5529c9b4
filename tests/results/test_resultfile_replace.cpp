// A result file saved over an older one through the save dialog: a complete save replaces it; a
// save whose writing fails (the disk fills up) keeps the older file byte for byte, leaves nothing
// beside it and is reported with the writer's title, naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "model/records.h"
#include "results/resultout.h"
#include "results/sweepfiles.h"
#include "results_test_util.h"
#include "model/globals.h"

using namespace results_test;

namespace {

class ResultFileReplace : public ::testing::Test {
protected:
    std::string dir;
    DataListElement element;

    void SetUp() override {
        dir = TempDir("replace");
        VERSION = "VORNA test version line";
        SetSystemClock(FixedTime);
        ErrorMessageMode = ERROR_MODE_SCREEN;
        ActionListMode = 0;
        element = DataListElement{};
        element.workpoint.dark = 1;
        element.actions.sweep[SWEEP_IV].on = 1;
        element.actions.sweep[SWEEP_IV].pointsRequested = 2;
        element.actions.sweep[SWEEP_IV].pointsComputed = 2;
        element.iv_as = {0.0, 0.1};
        element.ivcurrent = {-20.0, -19.5};
        pointer_naar_eerste = pointer_naar_huidige = &element;
    }
    void TearDown() override {
        FailNthFileWriteForTesting(0);
        SetSystemClock({});
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    void PutOld(const std::string& path) { std::ofstream(path, std::ios::binary) << kOld; }
    static constexpr const char* kOld = "an older result\r\nwhich must survive";
};

TEST_F(ResultFileReplace, AResultFileIsReplacedOnlyWhenWrittenCompletely) {
    PopupCapture popups;
    popups.savePath = dir + "/chosen.iv";

    PutOld(popups.savePath);
    iv_naar_file(WRITER_MODE_USERFILE, 0);
    EXPECT_EQ(ReadAll(popups.savePath).rfind("VORNA test version line\n", 0), 0u);
    EXPECT_EQ(Entries(), std::set<std::string>{"chosen.iv"});

    for (int failing : {1, 10}) {
        SCOPED_TRACE(failing);
        PutOld(popups.savePath);
        popups.shown.clear();
        FailNthFileWriteForTesting(failing);
        iv_naar_file(WRITER_MODE_USERFILE, 0);
        FailNthFileWriteForTesting(0);
        EXPECT_EQ(ReadAll(popups.savePath), kOld);
        EXPECT_EQ(Entries(), std::set<std::string>{"chosen.iv"});
        ASSERT_EQ(popups.shown.size(), 2u);   // the dialog, then the report
        EXPECT_EQ(popups.shown[1].kind, PopupKind::Message);
        EXPECT_EQ(popups.shown[1].title, "Function Save or Show");
        EXPECT_NE(popups.shown[1].message.find(popups.savePath + " could not be written: No space left on device"),
                  std::string::npos)
            << popups.shown[1].message;
    }
}

}  // namespace
