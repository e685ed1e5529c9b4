/*
 * Supplies what the script commands share: keyword tests that ignore case, readers that turn text
 * into numbers, calls to panel callbacks, and the reporting of failures. ReportCommandFailure
 * issues the message and passes on to NoteScriptFailure, which raises the exit outcome and the
 * failure count; ReportTakenNumber raises the outcome but leaves the count alone. Messages find
 * their place in the script through ScriptPlace, which reads the running path and line kept here
 * as shared state. The number readers build on NumberAtStart, so a spelling it refuses is refused
 * by LeadingInteger too.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/errors.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "script/script.h"
#include "script/script_internal.h"

namespace script_detail {

int scriptDepth = 0;
// ScriptPlace reads this and the line number at the moment a message is built, so both must be up
// to date before a command runs that may fail.
std::string runningScriptPath;
int runningScriptLine = 0;

namespace {
int scriptFailureCount = 0;   // failures noted in this run; only grows

}  // namespace

// Text after the keyword does not prevent a match: "ivx" begins with "iv". Where one keyword
// begins another, the longer one has to be tested first.
bool Begins(std::string_view text, std::string_view keyword) { return BeginsWithNoCase(text, keyword); }

bool BeginsExact(std::string_view text, std::string_view keyword) { return text.starts_with(keyword); }

std::size_t FindNoCase(std::string_view text, std::string_view pattern)
{
    // An empty pattern is found at the start, even in an empty text.
    if (pattern.empty()) return 0;
    if (text.size() < pattern.size()) return std::string_view::npos;
    for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i)
        if (Begins(text.substr(i), pattern)) return i;
    return std::string_view::npos;
}

// Equal lengths turn the prefix test into a test of the whole text.
bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && Begins(a, b); }

bool LeadingInteger(std::string_view text, long long* value, std::string* misspelt)
{
    // On false, *value keeps its old content. A misspelling is described in *misspelt when the
    // caller supplies it, whatever the return value.
    const WrittenNumber n = NumberAtStart(text);
    if (n.Misspelt() && misspelt) *misspelt = MisspeltText(n);
    if (!n.Read()) return false;
    const double d = n.value;
    // Beyond 2^62 a double holds no whole number a script could mean one by one.
    if (d != std::trunc(d) || std::fabs(d) > 4.6e18) return false;
    *value = static_cast<long long>(d);
    return true;
}

int FirstInteger(std::string_view text)
{
    // Skips to the first digit anywhere in the text; a minus sign before it is skipped as well, so
    // "a-12b3" gives 12. Without a digit the result is -1.
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return -1;
    long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Digits are no longer added once v has reached 100000000, so v stays below 1000000000 and
        // fits an int. "12345678901" gives 123456789; the remaining digits are stepped over.
        if (v < 100000000) v = v * 10 + (text[i] - '0');
        ++i;
    }
    return static_cast<int>(v);
}

WrittenNumber NumberAtStart(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    WrittenNumber n = ReadWrittenNumber(text, i);
    // A semicolon between digits ("2;5") is a slip for another mark as a comma is: read up to it, the
    // value would be another number than the one meant, and a script value has no second column.
    const std::size_t after = n.end;
    // A digit must follow the semicolon directly: "2;5" is refused, while "2; 5" still reads as 2.
    if (n.Read() && after + 1 < text.size() && text[after] == ';' &&
        std::isdigit(static_cast<unsigned char>(text[after + 1]))) {
        // The quoted text runs on to the next white space, so that the message shows the whole
        // "2;5" and not just its first number.
        std::size_t e = after;
        while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
        n.status = WrittenNumber::Status::Misspelt;
        n.kind = WrittenNumber::Kind::Malformed;
        n.problem = "a semicolon between digits";
        n.text = std::string(text.substr(n.begin, e - n.begin));
        n.end = n.begin;
    }
    return n;
}

namespace {
// Holds the bare pointer, one per thread; the unit's text must outlive the ScriptValueUnit that
// set it.
thread_local const char* valueUnit = nullptr;
}  // namespace

// Units nest: the constructor remembers the unit in force and the destructor puts it back, so the
// objects must end in the reverse order of their creation.
ScriptValueUnit::ScriptValueUnit(const char* unit) : outer_(valueUnit) { valueUnit = unit; }
ScriptValueUnit::~ScriptValueUnit() { valueUnit = outer_; }
const char* ScriptValueUnit::Current() { return valueUnit; }

std::string ScriptTakenNumberText(const WrittenNumber& n)
{
    return "the number is misspelt: " + TakenNumberText(n, valueUnit ? valueUnit : "");
}

std::string PathPartsPast(std::string_view path, int used)
{
    int depth = 0, part = 1;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // Dots inside brackets do not separate parts. For "a.b[1.2].c" with used 2, the dot in the
        // brackets is passed over, the next one ends part 2, and "c" is returned.
        if (c == '[') ++depth;
        else if (c == ']' && depth > 0) --depth;
        else if (c == '.' && depth == 0 && part++ == used) return std::string(path.substr(i + 1));
    }
    return {};
}

void ReportPartsPassedOver(const std::string& title, const std::string& line, std::string_view path, int used)
{
    const std::string past = PathPartsPast(path, used);
    if (past.empty()) return;
    // Takes off the rest and the dot before it: "a.b[1.2].c" with the rest "c" leaves "a.b[1.2]".
    const std::string named(path.substr(0, path.size() - past.size() - 1));
    ReportTakenNumber(title, "Script command: " + line + "\nArgument: " + past + " follows the path of a setting (" +
                                 named + ") and is passed over\n" + ScriptPlace());
}

void ReportTakenNumber(const std::string& title, const std::string& text)
{
    VORNAErrorMessage(title, text);
    RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
}

bool CommitCallback(int panel, int control, void* callbackData, int eventData1, int eventData2, int* result)
{
    CtrlCallback callback = nullptr;
    void* bound = nullptr;
    // Without an installed callback the answer is false and *result stays as it was. The callback
    // receives the caller's callbackData, not the data bound to the control.
    if (GetCtrlCallback(panel, control, &callback, &bound) < 0 || !callback) return false;
    const int r = callback(panel, control, EVENT_COMMIT, callbackData, eventData1, eventData2);
    if (result) *result = r;
    return true;
}

bool LeftClickCallback(int panel, int control)
{
    CtrlCallback callback = nullptr;
    void* bound = nullptr;
    if (GetCtrlCallback(panel, control, &callback, &bound) < 0 || !callback) return false;
    callback(panel, control, EVENT_LEFT_CLICK, nullptr, 0, 0);
    return true;
}

void ReportNotAvailable(const std::string& title, const std::string& line, const std::string& what)
{
    ReportCommandFailure(title, "Script command: " + line + "\n" + what + " is not available in this build of VORNA");
}

void ReportCommandFailure(const std::string& title, const std::string& text)
{
    VORNAErrorMessage(title, text);
    NoteScriptFailure(VORNA_EXIT_COMMAND_FAILED);
}

void ReportOutOfMemory(const std::string& title, const std::string& what)
{
    ReportCommandFailure(title, "Not enough memory for " + what);
}

bool VectorLengthAllowed(int vector, double length, const std::string& commandLine)
{
    // The length is a double so that a count too large for an int can be tested before it is
    // converted. Not-a-number fails this comparison and is refused as well.
    if (length <= SCRIPT_VECTOR_CAPACITY) return true;
    char asked[32];
    std::snprintf(asked, sizeof asked, "%.6g", length);
    ReportCommandFailure("Error in the length of a script vector",
                         commandLine + "\nA script vector holds at most " + std::to_string(SCRIPT_VECTOR_CAPACITY) +
                             " elements; " + SCRname[static_cast<std::size_t>(vector)] + " would hold " + asked +
                             ": not done\n" + ScriptPlace());
    return false;
}

void NoteScriptFailure(int status)
{
    RaiseWorstOutcome(status);
    ++scriptFailureCount;
}

// A caller that reads the count before and after a step can tell from a rise that something in it
// failed.
int ScriptFailureCount() { return scriptFailureCount; }

std::string ScriptPlace() { return "script file " + runningScriptPath + ", line " + std::to_string(runningScriptLine); }

}  // namespace script_detail
