// Helpers shared by the script files: keyword tests and panel callback calls. Not for use outside
// the script folder. The controls that scripts and the settings files read and write are named by
// the constants generated from the panel file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/numbertext.h"
#include "script/script.h"

struct ScriptVariables;

namespace script_detail {

// Keyword tests: the text begins with the keyword, ignoring case (or with the case as written).
bool Begins(std::string_view text, std::string_view keyword);
bool BeginsExact(std::string_view text, std::string_view keyword);
// Position of the first occurrence of pattern, ignoring case; npos when absent (ContainsNoCase,
// platform/numbertext.h, says whether it stands there at all).
std::size_t FindNoCase(std::string_view text, std::string_view pattern);
// Equal as whole words, ignoring case.
bool EqualNoCase(std::string_view a, std::string_view b);
// The whole number at the start of text (after optional white space), read by the one rule of
// numbers: true and *value when one stands there ("3", "-2", "1e3", "3]"); false when none does, when
// it is no whole number ("7.5"), or when it is misspelt ("7,5", "7e", "1_0", "0x1"), which `misspelt`
// then names.
bool LeadingInteger(std::string_view text, long long* value, std::string* misspelt = nullptr);
// The first integer found in text ('layer3' -> 3); -1 when it holds no digit.
int FirstInteger(std::string_view text);
// The number a value text begins with (after white space), by the one rule of numbers
// (platform/numbertext.h): read whole ("300", "300 K", "3]"); taken though it runs into what follows
// (`leading`: "2.5abc", "300K", "4.5eV"), which the caller reports (ScriptTakenNumberText) while it
// takes it; misspelt otherwise (a mark between its digits, too large, not finite), or none.
WrittenNumber NumberAtStart(std::string_view text);
// Whether a number is taken from it: read whole, or the number a run-on text begins with.
inline bool NumberTaken(const WrittenNumber& n) { return n.Read() || n.leading; }
// The report of a number taken from a value that runs on, in the unit of the value being read
// (ScriptValueUnit): "the number is misspelt: \"5e-7m\" (...); the number it begins with is taken: 5e-07 um".
std::string ScriptTakenNumberText(const WrittenNumber& n);
// The unit in which the value of the command in hand is given (a quantity's user unit), named by a
// report of a number taken from a value that runs on; none outside one.
class ScriptValueUnit {
public:
    explicit ScriptValueUnit(const char* unit);
    ~ScriptValueUnit();
    ScriptValueUnit(const ScriptValueUnit&) = delete;
    ScriptValueUnit& operator=(const ScriptValueUnit&) = delete;
    static const char* Current();

private:
    const char* outer_;
};

// What a path holds past its first `used` parts ("foo" of 'layer1.Eg.foo' past 2), a dot in an
// index ('xvector[1.5]') being no separator; "" when it holds no more.
std::string PathPartsPast(std::string_view path, int used);
// A path that names its setting in its first `used` parts and holds more ('external.Rs.foo'): the
// setting is set as those parts name it, and the parts passed over are reported (the run ends with
// 1, as for a number taken from text). Nothing when the path holds no more.
void ReportPartsPassedOver(const std::string& title, const std::string& line, std::string_view path, int used);

// Calls the callback bound to a panel control as a commit, as the user's entry would. Returns
// false (and calls nothing) when the control has no callback.
bool CommitCallback(int panel, int control, void* callbackData, int eventData1, int eventData2,
                    int* result = nullptr);
// Same, for the left-click event of the settings buttons.
bool LeftClickCallback(int panel, int control);

// Reports that a command needs a part of the program that this build does not hold; the
// command counts as refused.
void ReportNotAvailable(const std::string& title, const std::string& line, const std::string& what);
// Reports an error of a command through the error reporter; the command counts as failed.
void ReportCommandFailure(const std::string& title, const std::string& text);
// Reports a value that was read all the same (the number at the start of a text that runs on): the
// run ends with 1, but the command goes on with what it read, unlike a failure.
void ReportTakenNumber(const std::string& title, const std::string& text);
// Reports that a command could not get the memory it needed (what: the thing it was doing, and
// where); the command counts as failed.
void ReportOutOfMemory(const std::string& title, const std::string& what);
// True when a script vector may hold `length` elements (at most SCRIPT_VECTOR_CAPACITY); else
// reports the refusal of the command (commandLine: how the report quotes it) and gives false.
bool VectorLengthAllowed(int vector, double length, const std::string& commandLine);
// Raises the run's outcome (WorstOutcome) to at least status and counts the failure.
void NoteScriptFailure(int status);
// The number of failures noted so far (grows with every NoteScriptFailure): a caller that compares
// it before and after a step learns whether the step failed.
int ScriptFailureCount();
// Dims (1) or undims (0) a control of the action panel as the panel's controls are built (see
// LoadPanel): while they are not, only the last word on each control waits.
void DimActionControl(int control, int dimmed);
// "script file <path>, line <n>": where the command being run stands.
std::string ScriptPlace();
// The curves of the script graph whose items the curve list has checked, in list order.
std::vector<const ScriptPlot*> CheckedCurves(const ScriptVariables& script);

// Completes a file name of a command with the folder of its kind (CheckVORNAPaths); a completed
// name too long for its buffer refuses the command (reported with the script and line) and
// gives false.
bool ResolveScriptFileName(std::string& path, const std::string& name, int kind, const std::string& title,
                           const std::string& line);
// Loads a definition file through the panels' loader; false when it was not loaded (the loader
// has said why).
bool LoadDefinitionFile(const std::string& path);

// The get command's curve and profile families (generation profile, measured curves, curves of
// the last calculation, recorder, band diagram) into the vector pair the value names. False when
// the first part names none of them.
bool ProcessGetCurveCommand(const std::string& first, const std::string& second, const std::string& argument,
                            const std::string& value, ScriptVariables& s);

// Depth of the running scripts (1 while the outermost runs).
extern int scriptDepth;
// Path of the innermost running script file (for the output head).
extern std::string runningScriptPath;
// Number (from 1, counting every line of the file) of the line the innermost script runs.
extern int runningScriptLine;

}  // namespace script_detail
