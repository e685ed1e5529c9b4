// The one error reporter of the system. `VORNAErrorMessage` shows a report in a popup that
// waits for the user, writes it to the error log "VORNAErrorLogFile.log" in the current
// working folder, or both, as `ErrorMessageMode` says. Runs without a user (scripts, the
// command line) set a log-only mode so that no report ever waits for an answer.
#pragma once

#include <string>

// How reports are delivered: 0 popup only; 1 log only, appended; 2 log only, overwritten;
// any other value popup and log, overwritten. 0 at the start of a run.
extern int ErrorMessageMode;
// Reports logged in this run (the number of the last entry); 0 while the log is not open.
extern int ErrorMessageNumber;
// Handle of the open log file; 0 (or negative) while none is open.
extern int VORNAErrorLogFileHandle;
// How a result list is completed when a sweep stops at a convergence error:
// 0 truncate, 1 fill with zeros, 2 fill with white space.
extern int ActionListMode;

inline constexpr int ERROR_MODE_SCREEN = 0;
inline constexpr int ERROR_MODE_APPEND = 1;
inline constexpr int ERROR_MODE_OVERWRITE = 2;

inline constexpr const char* VORNA_ERROR_LOG_FILE_NAME = "VORNAErrorLogFile.log";

// The outcome of a run, worst first kept: the program ends with it. Every report of an error raises
// it to at least VORNA_EXIT_COMMAND_FAILED, a calculation stage that failed to
// VORNA_EXIT_CALCULATION_FAILED, a wrong command line to VORNA_EXIT_COMMAND_LINE. No path chooses
// the exit status on its own, so no path can report an error and end with success.
inline constexpr int VORNA_EXIT_SUCCESS = 0;             // everything asked for was done
inline constexpr int VORNA_EXIT_COMMAND_FAILED = 1;      // a load or a command failed or was refused
inline constexpr int VORNA_EXIT_CALCULATION_FAILED = 2;  // a calculation failed or a sweep was cut
inline constexpr int VORNA_EXIT_COMMAND_LINE = 3;        // unknown option, missing file, name too long

// Raises the run's outcome to at least `outcome` (it never falls during a run).
void RaiseWorstOutcome(int outcome);
// The worst outcome since the start of the run.
int WorstOutcome();
// A new run starts with nothing gone wrong: the program's start (and tests that stand for one). It
// also forgets which reports the run has given once (ReportOnceInRun, model/run_reports.h).
void ResetWorstOutcome();

// The delivery the user chose (a script's error handling, an all-settings file). A log that is
// rewritten (mode 2, or popup and log) is removed at once when this run has not opened it yet, so that
// a run that reports nothing leaves no earlier run's reports behind as if they were its own.
void SetErrorMessageMode(int mode);

// Reports an error or warning. The title names the place and kind of failure; it is the
// popup's title and decides the context line of a log entry. Never fails towards its caller:
// when the log cannot be opened the entry goes to standard error and opening is tried again
// at the next report. The run's outcome becomes at least VORNA_EXIT_COMMAND_FAILED: something
// asked for was not done as asked.
void VORNAErrorMessage(const std::string& title, const std::string& text);
// Delivered as a report is, for what is no failure: what the user asked to be shown, or a
// setting the program changed for the run as it was asked to. The outcome stays as it was.
void VORNANotice(const std::string& title, const std::string& text);
// True while a notice is being delivered: a popup it shows is no failure either.
bool DeliveringNotice();

// Notices held for the end of a run. A popup waits for its answer, and a calculation, batch, recording or
// fit that showed one would stand still until somebody answered it; a notice tells of nothing that went
// wrong, so it need not stop the work. While a hold stands, a notice is logged as ever (by the mode), but
// its popup is kept back; when the outermost hold ends, the notices kept are shown in one popup, the same
// notice of several steps once with the steps named. A hold made with `errorsToo` holds errors as well
// (a batch, recording or fit left to run overnight runs to its end): they are logged at once and shown
// in that popup first, after the list of the steps they came from. A hold made with `hold` false (nobody
// can answer a popup, so none would wait) holds nothing.
class HoldNotices {
public:
    explicit HoldNotices(bool hold, bool errorsToo = false);
    ~HoldNotices();
    HoldNotices(const HoldNotices&) = delete;
    HoldNotices& operator=(const HoldNotices&) = delete;

private:
    bool holding_;
    bool errors_;
};
// The step of the run that the notices given from now on belong to ("batch step 2 of 3: ..."), named in
// the notice shown at the run's end and in the log; empty where the run has no steps.
void NameNoticeStep(const std::string& step);

// Input refused: a reader that refuses a line or a file, or falls back to a default for it, and a
// value check that refuses a value, note it here, also where they go on with the value kept. The
// run's outcome becomes at least VORNA_EXIT_COMMAND_FAILED (the count only grows).
void NoteInputRefused();
int InputRefusals();
// Reports the refusal (as VORNAErrorMessage does) and notes it.
void ReportInputRefused(const std::string& title, const std::string& text);

// While a part of a user's file is read from a private copy of it, reports name the user's file: the
// copy's path and its file name, wherever a report's title or text holds them, are replaced by the
// user's path. The copy keeps each line of the part at the number it has in the user's file, so the
// line numbers of the reports hold as they are.
class ReportsNameUserFile {
public:
    ReportsNameUserFile(const std::string& copy, const std::string& user);
    ~ReportsNameUserFile();
    ReportsNameUserFile(const ReportsNameUserFile&) = delete;
    ReportsNameUserFile& operator=(const ReportsNameUserFile&) = delete;
};

// Reports a file that could not be written (opened or closed without success) with the reason
// of the last file failure (GetFmtIOError). Such a file is left on the disk as it was before.
void ReportFileNotWritten(const std::string& title, const std::string& path);
// The text of that report.
std::string FileNotWrittenText(const std::string& path);

