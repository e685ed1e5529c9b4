// The comment header of settings files: the prepared lines, and what the popup's two ending
// controls (or a run with nobody to answer) leave in the file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/working_folder.h"
#include "app/panels.h"
#include "model/version.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "model/globals.h"

namespace {

class CommentHeader : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUserInterface();
        SetPanelHandle(PanelId::AddComment, LoadPanel(0, std::string(VORNA_SOURCE_DIR) + "/data/vorna.panels", PANEL_ADDCOMMENT));
        ASSERT_GT(PanelHandle(PanelId::AddComment), 0);
        // 5 June 2021, 09:07:02 local time.
        std::tm t{};
        t.tm_year = 121;
        t.tm_mon = 5;
        t.tm_mday = 5;
        t.tm_hour = 9;
        t.tm_min = 7;
        t.tm_sec = 2;
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        SetSystemClock([when] { return when; });
        VERSION = "VORNA 3.3.03 BRENNIX: Version /opt/vorna/vorna, dated 05-06-2021, 09:07:02";
        path_ = OwnTestPath("vorna_header_").string();
        // The header names the problem loaded: none, unless the test loads one (a test run before
        // this one in the same process may have left its problem's name).
        wp.problemname.clear();
    }
    void TearDown() override {
        DiscardPanel(PanelHandle(PanelId::AddComment));
        SetPanelHandle(PanelId::AddComment, 0);
        SetSystemClock(nullptr);
        ResetUserInterface();
        std::filesystem::remove(path_);
        wp.problemname.clear();
    }
    std::string WriteWith(const std::string& title) {
        int f = OpenFile(path_, FileAccess::Write);
        WriteCommentLinesInFile(f, title);
        WriteLine(f, "Temperature : 300");
        CloseFile(f);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path_;
};

TEST_F(CommentHeader, ConfirmWritesTheEditedLinesAndAnEmptyLine) {
    wp.problemname = "new problem";
    PushUserAction([] {
        InsertTextBoxLine(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_TEXT, -1, "<my remark");
        SimulateCommit(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM);
    });
    EXPECT_EQ(WriteWith("Action List file"),
              "> VORNA 3.3.03 BRENNIX: Version /opt/vorna/vorna, dated 05-06-2021, 09:07:02\n"
              "> VORNA Action List file, saved on \t05-06-2021 at 09:07:02\n"
              "> problem definition file loaded :\n"
              "> new problem\n"
              "> last saved: \t05-06-2021 at 09:07:02\n"
              "> <my remark\n"
              "\n"
              "Temperature : 300\n");
}

TEST_F(CommentHeader, WithoutAProblemTheThirdLineSaysSo) {
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); });
    const std::string text = WriteWith("Scale settings file");
    EXPECT_NE(text.find("\n> no problem definition file loaded \n\nTemperature"), std::string::npos);
}

TEST_F(CommentHeader, CancelAndNoAnswerWriteNothing) {
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CANCEL); });
    EXPECT_EQ(WriteWith("Batch Settings file"), "Temperature : 300\n");
    // Nothing queued and no user: the wait ends at once, without a header.
    EXPECT_EQ(WriteWith("Batch Settings file"), "Temperature : 300\n");
}

}  // namespace
