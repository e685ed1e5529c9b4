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

// The notices held for the end of the run, the same one of several steps gathered under it.
struct HeldNotice {
    std::string title, text;
    std::vector<std::string> steps;
};
int holdsStanding = 0;
std::vector<HeldNotice> heldNotices;
std::string noticeStep;

bool PopupShown(int mode) { return mode != ERROR_MODE_APPEND && mode != ERROR_MODE_OVERWRITE; }

void Deliver(const std::string& title, const std::string& text, bool popup = true);

void Hold(const std::string& title, const std::string& text)
{
    for (HeldNotice& n : heldNotices)
        if (n.title == title && n.text == text) {
            if (!noticeStep.empty()) n.steps.push_back(noticeStep);
            return;
        }
    heldNotices.push_back({title, text, {}});
    if (!noticeStep.empty()) heldNotices.back().steps.push_back(noticeStep);
}

std::string StepsText(const std::vector<std::string>& steps)
{
    std::string s;
    for (std::size_t i = 0; i < steps.size(); ++i) s += (i == 0 ? "" : i + 1 == steps.size() ? " and " : ", ") + steps[i];
    return s;
}

// The held notices, shown in one popup at the end of the run.
void ShowHeldNotices()
{
    std::vector<HeldNotice> held;
    held.swap(heldNotices);
    if (held.empty()) return;
    bool oneTitle = true;
    for (const HeldNotice& n : held) oneTitle = oneTitle && n.title == held.front().title;
    std::string text;
    for (const HeldNotice& n : held) {
        if (!text.empty()) text += "\n\n";
        if (!oneTitle) text += n.title + "\n";
        if (!n.steps.empty()) text += StepsText(n.steps) + ":\n";
        text += n.text;
    }
    ++noticesUnderWay;
    MessagePopup(oneTitle ? held.front().title : std::string("Notices of the run"), text);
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

void VORNAErrorMessage(const std::string& title, const std::string& text)
{
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
    if (scriptPlace.empty() || NamesPlace(text, scriptPlace)) {
        Deliver(title, text);
        return;
    }
    Deliver(title, text.empty() || text.back() == '\n' ? text + scriptPlace : text + '\n' + scriptPlace);
}

void VORNANotice(const std::string& title, const std::string& text)
{
    ++noticesUnderWay;
    const bool held = holdsStanding > 0 && PopupShown(ErrorMessageMode);
    // The log names the step at once; the popup at the run's end names it with the others.
    const std::string logged = holdsStanding > 0 && !noticeStep.empty() ? noticeStep + ": " + text : text;
    if (held) Hold(NamingUserFile(title), NamingUserFile(text));
    Deliver(title, logged, !held);
    --noticesUnderWay;
}

HoldNotices::HoldNotices(bool hold) : holding_(hold)
{
    if (holding_) ++holdsStanding;
}

HoldNotices::~HoldNotices()
{
    if (!holding_) return;
    if (--holdsStanding > 0) return;
    noticeStep.clear();
    ShowHeldNotices();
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
