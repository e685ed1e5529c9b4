// The error reporter: delivery by mode, the log file byte for byte, numbering, contexts and
// the fallback when the log cannot be opened.
#include "model/errors.h"
#include "model/run_reports.h"

#include <ctime>
#include <filesystem>

#include "model_test_util.h"
#include "panel_ids.h"

namespace {

class ErrorReporter : public modeltest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ErrorMessageMode = 0;
        at(7, 4, 2011, 9, 5, 41);
    }

    // Fixes the clock at a local date and time.
    static void at(int day, int month, int year, int hours, int minutes, int seconds)
    {
        std::tm tm{};
        tm.tm_mday = day;
        tm.tm_mon = month - 1;
        tm.tm_year = year - 1900;
        tm.tm_hour = hours;
        tm.tm_min = minutes;
        tm.tm_sec = seconds;
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        SetSystemClock([t] { return t; });
    }

    // Closes the log and resets the reporter, as a new run of the program would.
    static void new_run() { ResetErrorReporter(); }
};

const char* const kSetUpContext = "VORNA error message whilst reading set-up files \n"
                                  "(def, action, spectrum, generation, filter, abs, batch, recorder, script)\n";

TEST_F(ErrorReporter, GoldenLogOfOneRun)
{
    ErrorMessageMode = 2;
    VORNAErrorMessage("Error whilst opening the def-file !", "File not found.");
    VORNAErrorMessage("Warning", "first line\nsecond line");
    at(5, 3, 2011, 9, 5, 7);
    VORNAErrorMessage("Calculating working point", "No convergence");
    new_run();

    const std::string expected =
        "VORNA error message #1 written on\t07-04-2011 at 09:05:41\n"
        "VORNA error message whilst reading set-up files \n"
        "(def, action, spectrum, generation, filter, abs, batch, recorder, script)\n"
        "Error whilst opening the def-file !\n"
        "File not found.\n"
        "\n"
        "VORNA error message #2 written on\t07-04-2011 at 09:05:41\n"
        "Unsepcified VORNA error message\n"
        "Warning\n"
        "first line\n"
        "second line\n"
        "\n"
        "VORNA error message #3 written on\t05-03-2011 at 09:05:07\n"
        "Calculating working point\n"
        "No convergence\n"
        "\n";
    EXPECT_EQ(log_text(), expected);
    EXPECT_TRUE(popups.empty());
}

// While a script command runs, each report names its line: added as the last line where the text does
// not name it, kept as it is where it does; scopes nest and give back the outer place; "line 1" is not
// named by a text that names "line 12".
TEST_F(ErrorReporter, ReportsOfAScriptCommandNameItsLine)
{
    ErrorMessageMode = 2;
    const std::string outer = "script file /p/a.script, line 1", inner = "script file /p/b.script, line 7";
    VORNAErrorMessage("Warning", "before any script");
    {
        const ReportsNameScriptLine place(outer);
        VORNAErrorMessage("Warning", "a file is missing");
        VORNAErrorMessage("Warning", "named already\n" + outer);
        VORNAErrorMessage("Warning", "another line: script file /p/a.script, line 12");
        {
            const ReportsNameScriptLine nested(inner);
            VORNAErrorMessage("Warning", "ends with a line end\n");
        }
        VORNAErrorMessage("Warning", "back outside");
    }
    VORNAErrorMessage("Warning", "after the script");
    const std::string log = log_text();
    for (const std::string& entry :
         {std::string("before any script\n\n"), "a file is missing\n" + outer + "\n\n", "named already\n" + outer + "\n\n",
          "line 12\n" + outer + "\n\n", "ends with a line end\n" + inner + "\n\n", "back outside\n" + outer + "\n\n",
          std::string("after the script\n\n")})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n---\n" << log;
    EXPECT_EQ(log.find(outer + "\n" + outer), std::string::npos);
}

// A report kept once is given once in a run; a new run gives it again.
TEST_F(ErrorReporter, ReportsGivenOnceAreForgottenByANewRun)
{
    EXPECT_TRUE(ReportOnceInRun("file a: cause x"));
    EXPECT_FALSE(ReportOnceInRun("file a: cause x"));
    EXPECT_TRUE(ReportOnceInRun("file a: cause y"));
    EXPECT_TRUE(ReportOnceInRun("file b: cause x"));
    ResetWorstOutcome();
    EXPECT_TRUE(ReportOnceInRun("file a: cause x"));
    ResetWorstOutcome();
}

TEST_F(ErrorReporter, ContextChosenByTitle)
{
    const struct {
        const char* title;
        std::string context;
    } cases[] = {
        {"Error whilst opening the def-file !", kSetUpContext},
        {"ERROR WHILST SAVING the batch", kSetUpContext},
        {"Something during Reading of a file", kSetUpContext},
        {"Warning", "Unsepcified VORNA error message\n"},
        {"Problem at the working point", ""},
        {"Short Circuit failed", ""},
        {"working point: error during reading", kSetUpContext},
    };
    ErrorMessageMode = 2;
    for (const auto& c : cases) VORNAErrorMessage(c.title, "text");
    const std::string log = log_text();
    int number = 0;
    for (const auto& c : cases) {
        ++number;
        const std::string entry = "VORNA error message #" + std::to_string(number) +
                                  " written on\t07-04-2011 at 09:05:41\n" + c.context + c.title + "\ntext\n\n";
        EXPECT_NE(log.find(entry), std::string::npos) << c.title;
    }
}

TEST_F(ErrorReporter, ModeZeroShowsAPopupAndTouchesNoFile)
{
    VORNAErrorMessage("Warning", "shown");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Warning");
    EXPECT_EQ(popups[0].message, "shown");
    EXPECT_FALSE(log_exists());
    EXPECT_EQ(ErrorMessageNumber, 0);

    // A later logged report creates the log and is number 1.
    ErrorMessageMode = 1;
    VORNAErrorMessage("Warning", "logged");
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(log_text().rfind("VORNA error message #1 written on", 0), 0u);
}

TEST_F(ErrorReporter, AppendModeKeepsEarlierRunsAndRestartsNumbering)
{
    write("work/VORNAErrorLogFile.log", "earlier run\n");
    ErrorMessageMode = 1;
    VORNAErrorMessage("Warning", "a");
    new_run();
    ErrorMessageMode = 1;
    VORNAErrorMessage("Warning", "b");
    const std::string text = log_text();
    EXPECT_EQ(text.rfind("earlier run\nVORNA error message #1 ", 0), 0u);
    const auto second = text.find("VORNA error message #1 ", 20);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find("\nb\n", second), std::string::npos);
}

TEST_F(ErrorReporter, OverwriteModeEmptiesOnceAndIsNotReopened)
{
    write("work/VORNAErrorLogFile.log", "earlier run\n");
    ErrorMessageMode = 2;
    VORNAErrorMessage("Warning", "a");
    ErrorMessageMode = 1;   // changing the mode does not reopen the log
    VORNAErrorMessage("Warning", "b");
    ErrorMessageMode = 0;   // not logged, but the log stays open and numbering goes on
    VORNAErrorMessage("Warning", "c");
    ErrorMessageMode = 2;
    VORNAErrorMessage("Warning", "d");
    const std::string text = log_text();
    EXPECT_EQ(text.find("earlier run"), std::string::npos);
    EXPECT_NE(text.find("#1 "), std::string::npos);
    EXPECT_NE(text.find("#2 "), std::string::npos);
    EXPECT_NE(text.find("#3 written on\t07-04-2011 at 09:05:41\nUnsepcified VORNA error message\nWarning\nd\n"),
              std::string::npos);
    EXPECT_EQ(text.find("\nc\n"), std::string::npos);
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(ErrorReporter, ModeThreeShowsAPopupAndOverwritesTheLog)
{
    write("work/VORNAErrorLogFile.log", "earlier run\n");
    ErrorMessageMode = 3;
    VORNAErrorMessage("Warning", "both");
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(log_text().rfind("VORNA error message #1 ", 0), 0u);
}

TEST_F(ErrorReporter, UnopenableLogFallsBackToStandardErrorAndIsRetried)
{
    // A folder in the way of the log file makes it impossible to open.
    std::filesystem::create_directory(std::filesystem::path(work()) / VORNA_ERROR_LOG_FILE_NAME);
    ErrorMessageMode = 2;
    testing::internal::CaptureStderr();
    VORNAErrorMessage("Warning", "not lost");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning\nnot lost\n"), std::string::npos);
    EXPECT_LE(VORNAErrorLogFileHandle, 0);

    std::filesystem::remove(std::filesystem::path(work()) / VORNA_ERROR_LOG_FILE_NAME);
    VORNAErrorMessage("Warning", "logged again");
    EXPECT_GT(VORNAErrorLogFileHandle, 0);
    EXPECT_NE(log_text().find("Warning\nlogged again\n"), std::string::npos);
}

TEST_F(ErrorReporter, AFailedLogWriteFallsBackToStandardErrorAndLoggingGoesOn)
{
    for (int mode : {ERROR_MODE_APPEND, ERROR_MODE_OVERWRITE}) {
        SCOPED_TRACE(mode);
        new_run();
        std::filesystem::remove(std::filesystem::path(work()) / VORNA_ERROR_LOG_FILE_NAME);
        ErrorMessageMode = mode;
        VORNAErrorMessage("Warning", "first");
        FailNthFileWriteForTesting(1);   // the disk is full for the next report
        testing::internal::CaptureStderr();
        VORNAErrorMessage("Warning", "not lost");
        const std::string err = testing::internal::GetCapturedStderr();
        FailNthFileWriteForTesting(0);
        EXPECT_NE(err.find("Warning\nnot lost\n"), std::string::npos);
        VORNAErrorMessage("Warning", "third");
        const std::string log = log_text();
        EXPECT_NE(log.find("\nfirst\n"), std::string::npos);
        EXPECT_EQ(log.find("not lost"), std::string::npos);
        EXPECT_NE(log.find("#3 written on"), std::string::npos);
        EXPECT_NE(log.find("\nthird\n"), std::string::npos);
    }
}

} // namespace

TEST_F(ErrorReporter, EachReportIsOnDiskBeforeTheLogCloses)
{
    ErrorMessageMode = 2;
    VORNAErrorMessage("Calculating working point", "No convergence");
    // Read while the log is still open: a run that ends abnormally must not lose the report.
    EXPECT_GT(VORNAErrorLogFileHandle, 0);
    EXPECT_NE(log_text().find("No convergence\n\n"), std::string::npos);
}

// The run's outcome follows from what was reported: an error report, in whatever way it is
// delivered, fails the run; a notice of what the user asked to see does not; the worst outcome
// noted is kept whatever comes after it.
TEST_F(ErrorReporter, EveryErrorReportFailsTheRunAndTheWorstOutcomeIsKept)
{
    for (int mode : {ERROR_MODE_SCREEN, ERROR_MODE_APPEND, ERROR_MODE_OVERWRITE, 3}) {
        new_run();
        ResetWorstOutcome();
        ErrorMessageMode = mode;
        VORNANotice("Script variables", "x = 1");
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << "mode " << mode;
        VORNAErrorMessage("Warning", "not done as asked");
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED) << "mode " << mode;
    }
    // A failed calculation outranks a failed load, and neither a later report nor a notice lowers it.
    ResetWorstOutcome();
    RaiseWorstOutcome(VORNA_EXIT_CALCULATION_FAILED);
    VORNAErrorMessage("Warning", "later");
    VORNANotice("Script variables", "x = 1");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_CALCULATION_FAILED);
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_LINE);
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
    // A reader's refusal counts too, also where it only noted it (its report went out before).
    ResetWorstOutcome();
    NoteInputRefused();
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    ResetWorstOutcome();
}

// A notice's popup is answered by whatever answers popups; while it is delivered the responder can
// tell it from an error's, so that a run without a user logs it without failing.
TEST_F(ErrorReporter, ANoticeIsKnownAsOneWhileItsPopupIsAnswered)
{
    std::vector<bool> seen;
    SetPopupResponder([&seen](const PopupRequest&) {
        seen.push_back(DeliveringNotice());
        return PopupAnswer{};
    });
    VORNANotice("Script variables", "x = 1");
    VORNAErrorMessage("Warning", "an error");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0]);
    EXPECT_FALSE(seen[1]);
    EXPECT_FALSE(DeliveringNotice());
    ResetWorstOutcome();
}

// A notice is logged as every report is, headed and numbered alike; it fails nothing: a run whose log
// holds only notices ended 0.
TEST_F(ErrorReporter, ANoticeIsLoggedAsEveryReportAndFailsNothing)
{
    ResetWorstOutcome();
    ErrorMessageMode = 2;
    VORNANotice("Script variables", "x = 1");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
    VORNAErrorMessage("Warning", "not done as asked");
    EXPECT_EQ(log_text(),
              "VORNA error message #1 written on\t07-04-2011 at 09:05:41\n"
              "Unsepcified VORNA error message\n"
              "Script variables\nx = 1\n\n"
              "VORNA error message #2 written on\t07-04-2011 at 09:05:41\n"
              "Unsepcified VORNA error message\n"
              "Warning\nnot done as asked\n\n");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    ResetWorstOutcome();
}
