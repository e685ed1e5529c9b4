// The comment-skipping line reader: comments, blank lines, long lines, line ends, and what
// reaches the remarks box.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/working_folder.h"
#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/linereader.h"
#include "problemfile/shell.h"

namespace {

// Each test writes its text to a file of its own and reads it back through a real file handle. The
// remarks box outlives a single test, so it is emptied first; otherwise the exact comparisons of
// its lines would see remarks left by an earlier test.
class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = OwnTestPath("vorna_linereader_").string() + ".txt";
        ClearRemarksBox();
    }
    void TearDown() override {
        // The handle is still -1 in a test that never opened a file, and then there is nothing to
        // close.
        if (handle_ > 0) CloseFile(handle_);
        std::filesystem::remove(path_);
    }
    int Open(const std::string& content) {
        // Binary mode keeps the line ends exactly as the test spells them, so "\r\n" and "\n"
        // reach the reader unchanged on every platform.
        std::ofstream(path_, std::ios::binary) << content;
        handle_ = OpenFile(path_, FileAccess::Read);
        return handle_;
    }
    std::string path_;
    int handle_ = -1;
};

TEST_F(LineReaderTest, CommentsGoToTheRemarksBoxOnlyForDefinitionFiles) {
    int f = Open("> first remark\n!second\nvalue line\n");
    std::string line;
    EXPECT_EQ(ReadNonCommentLine(f, line, 255, kFileKindDefinition), 10);
    EXPECT_EQ(line, "value line");
    EXPECT_EQ(GetRemarksBoxLines(), (std::vector<std::string>{"first remark", "second"}));

    ClearRemarksBox();
    // Open overwrites both the file and the stored handle, and TearDown closes just the last one,
    // so the first is closed here.
    CloseFile(f);
    f = Open("> first remark\n!second\nvalue line\n");
    EXPECT_EQ(ReadNonCommentLine(f, line, 119, 13), 10);
    EXPECT_TRUE(GetRemarksBoxLines().empty());
}

TEST_F(LineReaderTest, EveryCommentCharacterAndTheBlankRule) {
    // A comment character counts only in the first column: the blank before the last ">" makes
    // that line a value of 15 characters. The bare ">" and the ">" followed by blanks each leave
    // an empty remark.
    int f = Open(">a\n<b\n*c\n!d\n/e\n\\f\n>\n>   \n >not a comment\n");
    std::string line;
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), 15);
    EXPECT_EQ(line, " >not a comment");
    EXPECT_EQ(GetRemarksBoxLines(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "", ""}));
}

TEST_F(LineReaderTest, EmptyAndBlankLinesAreSkippedAndNeverReachTheRemarks) {
    int f = Open("\n\t  \t\n\r\nkey : 1\r\nlast line without end");
    std::string line;
    EXPECT_EQ(ReadNonCommentLine(f, line, 255, 0), 0);  // the empty line itself
    // Skips the line of tabs and blanks and the one holding just a carriage return, then returns
    // the 7 characters of "key : 1".
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), 7);
    EXPECT_EQ(line, "key : 1");  // carriage return dropped
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), 21);
    EXPECT_EQ(line, "last line without end");
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 0), kLineEndOfFile);
    EXPECT_TRUE(GetRemarksBoxLines().empty());
}

TEST_F(LineReaderTest, LongLinesAreCutAndTheirRestSkipped) {
    std::string longComment = ">" + std::string(300, 'x') + "\n";
    std::string longValue = std::string(300, 'y') + "\nnext\n";
    int f = Open(longComment + longValue);
    std::string line;
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), 255);
    EXPECT_EQ(line, std::string(255, 'y'));
    ASSERT_EQ(GetRemarksBoxLines().size(), 1u);
    // The limit of 255 includes the comment character, so 254 of the 300 x's remain.
    EXPECT_EQ(GetRemarksBoxLines()[0], std::string(254, 'x'));
    // The 45 y's beyond the limit are dropped, not returned as a line of their own.
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), 4);
    EXPECT_EQ(line, "next");
}

TEST_F(LineReaderTest, OnlyCommentsGivesEndOfFileReportedOnce) {
    std::vector<PopupRequest> shown;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    SetPopupResponder([&](const PopupRequest& r) {
        shown.push_back(r);
        return PopupAnswer{};
    });
    int f = Open("> one\n\n> two\n   \n");
    std::string line;
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 1), kLineEndOfFile);
    EXPECT_EQ(GetRemarksBoxLines(), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, kLineReaderErrorTitle);
    EXPECT_EQ(shown[0].message, kLineReaderEofText);
    // Without the switch the end of the file is not reported.
    EXPECT_EQ(ReadNonEmptyNonCommentLine(f, line, 255, 0, 1, 0), kLineEndOfFile);
    EXPECT_EQ(shown.size(), 1u);
    // The responder holds a reference to the local list, so it must be removed before the test
    // returns.
    SetPopupResponder(nullptr);
}

TEST_F(LineReaderTest, ABadHandleIsAReadError) {
    std::string line;
    EXPECT_EQ(ReadNonEmptyNonCommentLine(9999, line, 255, 0, 0, 0), kLineReadError);
}

}  // namespace
