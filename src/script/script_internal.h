// Helpers shared by the script files: keyword tests and panel callback calls. Not for use outside
// the script folder. The controls that scripts and the settings files read and write are named by
// the constants generated from the panel file.
#pragma once

#include <string>
#include <string_view>

namespace script_detail {

// Keyword tests: the text begins with the keyword, ignoring case (or with the case as written).
bool Begins(std::string_view text, std::string_view keyword);
bool BeginsExact(std::string_view text, std::string_view keyword);
// Position of the first occurrence of pattern, ignoring case; npos when absent.
std::size_t FindNoCase(std::string_view text, std::string_view pattern);
bool Contains(std::string_view text, std::string_view pattern);
// Equal as whole words, ignoring case.
bool EqualNoCase(std::string_view a, std::string_view b);
// The integer at the start of text (after optional white space): true and *value when there is
// one (optional sign, at least one digit).
bool LeadingInteger(std::string_view text, long long* value);
// The first integer found in text ('layer3' -> 3); -1 when it holds no digit.
int FirstInteger(std::string_view text);
// A number at the start of text (after optional white space); false when none can be read.
bool LeadingNumber(std::string_view text, double* value);

// Calls the callback bound to a panel control as a commit, as the user's entry would. Returns
// false (and calls nothing) when the control has no callback.
bool CommitCallback(int panel, int control, void* callbackData, int eventData1, int eventData2,
                    int* result = nullptr);
// Same, for the left-click event of the settings buttons.
bool LeftClickCallback(int panel, int control);

// Reports that a command needs a part of the program that this build does not hold.
void ReportNotAvailable(const std::string& title, const std::string& line, const std::string& what);

// Depth of the running scripts (1 while the outermost runs).
extern int scriptDepth;
// Path of the innermost running script file (for the output head).
extern std::string runningScriptPath;
// Set when a calculation started by a script did not complete; read by the command line.
extern int scriptCalculationFailed;

}  // namespace script_detail
