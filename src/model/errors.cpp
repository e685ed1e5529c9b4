#include "model/errors.h"
#include "model/run_reports.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"

int ErrorMessageMode = 0;
int ErrorMessageNumber = 0;
int VORNAErrorLogFileHandle = 0;
int ActionListMode = 0;

namespace {

// The context lines of a log entry, chosen by the title: reports while handling set-up files,
// reports about a calculation stage (no context) and all others.
std::string context_of(const std::string& title)
{
    static const char* const kFilePhrases[] = {"whilst reading", "whilst setting", "whilst opening",
                                               "during reading", "during setting", "whilst saving",
                                               "during saving",  "during opening"};
    const bool calculation_stage =
        ContainsNoCase(title, "short circuit") || ContainsNoCase(title, "working point");
    for (const char* phrase : kFilePhrases)
        if (ContainsNoCase(title, phrase))
            return "VORNA error message whilst reading set-up files \n"
                   "(def, action, spectrum, generation, filter, abs, batch, recorder, script)\n";
    if (calculation_stage) return "";
    return "Unsepcified VORNA error message\n";
}

// A log entry. A notice (what the user asked to be shown, a setting changed as asked) is logged as
// every report is; that it is no failure shows in the run's outcome, which it leaves as it was.
std::string log_entry(const std::string& title, const std::string& text)
{
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    std::string entry =
        Fmt("%s<VORNA error message #%i written on\t%i[w2p0]-%i[w2p0]-%i[w4] at %i[w2p0]:%i[w2p0]:%i[w2p0]",
            ErrorMessageNumber, day, month, year, hours, minutes, seconds);
    entry += '\n';
    entry += context_of(title);
    entry += title;
    entry += '\n';
    entry += text;
    entry += "\n\n";
    return entry;
}

// The copy a report must not name and the user's file it names instead (empty: none).
std::string copyNamed, userNamed;

std::string NamingUserFile(std::string text)
{
    if (copyNamed.empty()) return text;
    std::string copyName = SplitPath(copyNamed).name;
    for (const std::string& from : {copyNamed, copyName}) {
        if (from.empty()) continue;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + userNamed.size()))
            text.replace(at, from.size(), userNamed);
    }
    return text;
}

// The place in a script of the command that is running ("" outside a script).
std::string scriptPlace;

// Whether the text names the place: "line 1" is not named by "line 12".
bool NamesPlace(const std::string& text, const std::string& place)
{
    for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + 1)) {
        const std::size_t end = at + place.size();
        if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))) return true;
    }
    return false;
}

// The reports given once in this run (ReportOnceInRun).
std::set<std::string>& reportedOnce()
{
    static std::set<std::string> keys;
    return keys;
}

int inputRefusals = 0;
int worstOutcome = VORNA_EXIT_SUCCESS;
int noticesUnderWay = 0;   // notices being delivered (a popup's responder may report in turn)

// The reports held for the end of the run, the same one of several steps gathered under it.
struct HeldReport {
    std::string title, text;
    std::vector<std::string> steps;
    bool error = false;
};
int holdsStanding = 0;        // holds of notices (every hold holds them)
int errorHoldsStanding = 0;   // of these, the holds that hold errors too
std::vector<HeldReport> heldReports;
std::string noticeStep;

bool PopupShown(int mode) { return mode != ERROR_MODE_APPEND && mode != ERROR_MODE_OVERWRITE; }

void Deliver(const std::string& title, const std::string& text, bool popup = true);

void Hold(const std::string& title, const std::string& text, bool error)
{
    for (HeldReport& n : heldReports)
        if (n.title == title && n.text == text && n.error == error) {
            if (!noticeStep.empty()) n.steps.push_back(noticeStep);
            return;
        }
    heldReports.push_back({title, text, {}, error});
    if (!noticeStep.empty()) heldReports.back().steps.push_back(noticeStep);
}

std::string StepsText(const std::vector<std::string>& steps)
{
    std::string s;
    for (std::size_t i = 0; i < steps.size(); ++i) s += (i == 0 ? "" : i + 1 == steps.size() ? " and " : ", ") + steps[i];
    return s;
}

// The held reports of one kind, each with its title (when `titled`) and the steps it came from.
std::string HeldText(const std::vector<HeldReport>& held, bool errors, bool titled)
{
    std::string text;
    for (const HeldReport& n : held) {
        if (n.error != errors) continue;
        if (!text.empty()) text += "\n\n";
        if (titled) text += n.title + "\n";
        if (!n.steps.empty()) text += StepsText(n.steps) + ":\n";
        text += n.text;
    }
    return text;
}

// The held reports, shown in one popup at the end of the run: first the steps that had an error, each
// with its values, then the errors and then the notices, each with the steps it came from.
void ShowHeldReports()
{
    std::vector<HeldReport> held;
    held.swap(heldReports);
    if (held.empty()) return;
    std::vector<std::string> failedSteps;
    bool errors = false, oneTitle = true;
    for (const HeldReport& n : held) {
        oneTitle = oneTitle && n.title == held.front().title;
        if (!n.error) continue;
        errors = true;
        for (const std::string& step : n.steps)
            if (std::find(failedSteps.begin(), failedSteps.end(), step) == failedSteps.end()) failedSteps.push_back(step);
    }
    std::string text;
    if (!failedSteps.empty()) {
        text = "The run went on to its end. Errors came in these steps:\n";
        for (const std::string& step : failedSteps) text += "   " + step + "\n";
    }
    for (const bool kind : {true, false}) {
        const std::string part = HeldText(held, kind, !oneTitle || errors);
        if (part.empty()) continue;
        if (!text.empty()) text += "\n";
        if (errors) text += kind ? "Errors:\n" : "Notices:\n";
        text += part + "\n";
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string title = errors ? std::string("Errors of the run") : oneTitle ? held.front().title
                                                                               : std::string("Notices of the run");
    ++noticesUnderWay;
    MessagePopup(title, text);
    --noticesUnderWay;
}

} // namespace

void RaiseWorstOutcome(int outcome) { worstOutcome = std::max(worstOutcome, outcome); }

int WorstOutcome() { return worstOutcome; }

void ResetWorstOutcome()
{
    worstOutcome = VORNA_EXIT_SUCCESS;
    reportedOnce().clear();
}

bool ReportOnceInRun(const std::string& key) { return reportedOnce().insert(key).second; }

ReportsNameScriptLine::ReportsNameScriptLine(const std::string& place) : outer_(scriptPlace)
{
    scriptPlace = place;
}

ReportsNameScriptLine::~ReportsNameScriptLine() { scriptPlace = outer_; }

void NoteInputRefused()
{
    ++inputRefusals;
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
}

int InputRefusals() { return inputRefusals; }

void ReportInputRefused(const std::string& title, const std::string& text)
{
    VORNAErrorMessage(title, text);
    NoteInputRefused();
}

namespace {

// A report delivered at once, or, under a hold of its kind where it would pop up, logged at once (the
// log names the step) and kept for the popup at the run's end, which names it with the others.
void DeliverOrHold(const std::string& title, const std::string& text, bool error)
{
    const bool held = (error ? errorHoldsStanding : holdsStanding) > 0 && PopupShown(ErrorMessageMode);
    const std::string logged = holdsStanding > 0 && !noticeStep.empty() ? noticeStep + ": " + text : text;
    if (held) Hold(NamingUserFile(title), NamingUserFile(text), error);
    Deliver(title, logged, !held);
}

}  // namespace

void VORNAErrorMessage(const std::string& title, const std::string& text)
{
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
    if (scriptPlace.empty() || NamesPlace(text, scriptPlace)) {
        DeliverOrHold(title, text, true);
        return;
    }
    DeliverOrHold(title, text.empty() || text.back() == '\n' ? text + scriptPlace : text + '\n' + scriptPlace, true);
}

void VORNANotice(const std::string& title, const std::string& text)
{
    ++noticesUnderWay;
    DeliverOrHold(title, text, false);
    --noticesUnderWay;
}

HoldNotices::HoldNotices(bool hold, bool errorsToo) : holding_(hold), errors_(hold && errorsToo)
{
    if (holding_) ++holdsStanding;
    if (errors_) ++errorHoldsStanding;
}

HoldNotices::~HoldNotices()
{
    if (errors_) --errorHoldsStanding;
    if (!holding_) return;
    if (--holdsStanding > 0) return;
    noticeStep.clear();
    ShowHeldReports();
}

void NameNoticeStep(const std::string& step) { noticeStep = step; }

bool DeliveringNotice() { return noticesUnderWay > 0; }

void SetErrorMessageMode(int mode)
{
    ErrorMessageMode = mode;
    if (mode == ERROR_MODE_SCREEN || mode == ERROR_MODE_APPEND || VORNAErrorLogFileHandle > 0) return;
    // The earlier log goes; this run's first report makes it anew, so a clean run leaves none.
    std::remove(VORNA_ERROR_LOG_FILE_NAME);
}

namespace {

void Deliver(const std::string& givenTitle, const std::string& givenText, bool popup)
{
    const std::string title = NamingUserFile(givenTitle), text = NamingUserFile(givenText);
    const int mode = ErrorMessageMode;
    if (popup && PopupShown(mode)) MessagePopup(title, text);
    if (mode == ERROR_MODE_SCREEN) return;

    // The log is opened at the first logged report of a run and stays open. A failed opening
    // is tried again at the next report, so that a passing problem (a locked folder) does not
    // silence the rest of the run.
    if (VORNAErrorLogFileHandle <= 0) {
        // Written in place, never through a temporary file: a report must be on the disk at once.
        const FileAccess access = mode == ERROR_MODE_APPEND ? FileAccess::Append : FileAccess::Truncate;
        const int handle = OpenFile(VORNA_ERROR_LOG_FILE_NAME, access);
        VORNAErrorLogFileHandle = handle > 0 ? handle : 0;
    }
    ++ErrorMessageNumber;
    const std::string entry = log_entry(title, text);
    // Each report reaches the disk at once: a run that ends abnormally keeps what it reported.
    if (VORNAErrorLogFileHandle > 0 && WriteText(VORNAErrorLogFileHandle, entry) >= 0 &&
        FlushFile(VORNAErrorLogFileHandle) == 0)
        return;

    // Reports must never vanish: without a log they go to standard error.
    std::fputs("VORNA: the error log \"", stderr);
    std::fputs(VORNA_ERROR_LOG_FILE_NAME, stderr);
    std::fputs("\" cannot be written; the report follows.\n", stderr);
    std::fputs(entry.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

ReportsNameUserFile::ReportsNameUserFile(const std::string& copy, const std::string& user)
{
    copyNamed = copy;
    userNamed = user;
}

ReportsNameUserFile::~ReportsNameUserFile()
{
    copyNamed.clear();
    userNamed.clear();
}

std::string FileNotWrittenText(const std::string& path)
{
    return Fmt("The file %s could not be written: %s.\nThe file on disk was left as it was.", path,
               GetFmtIOErrorReason());
}

void ReportFileNotWritten(const std::string& title, const std::string& path)
{
    VORNAErrorMessage(title, FileNotWrittenText(path));
}
