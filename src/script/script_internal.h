// Helpers shared by the script files: keyword tests, panel callback calls and the identifiers
// of the panel controls that scripts and the settings files read and write. Not for use outside
// the script folder.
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

// Controls of the action panel (actiepanelhandle) used by scripts and the settings files.
namespace actionctrl {
inline constexpr int MIS_SWITCH = 3, CV_SWITCH = 4, CF_SWITCH = 5, QE_SWITCH = 6, PAUSE = 9, IV_SWITCH = 10;
inline constexpr int SHUNT_SWITCH = 2, GSH = 23, RSH = 24, RS = 25, ND = 26, SIDE = 27, CUTOFF_SWITCH = 30;
inline constexpr int GENERATIONFILE = 33, GENFROMFILE = 34, DARK = 35, SPECTRUMFILE = 36, STOP_AFTER_VOC = 37;
inline constexpr int SETPROBLEM = 39, SCRIPTVARIABLES = 41, SCRIPTGRAPH = 53, AFTER_CALCULATE = 56;
inline constexpr int CLEARALL = 57, TEMPERATURE = 64, JIDEAL = 65, QE_START = 66, IV_STOP = 67;
inline constexpr int QE_INCREMENT = 71, CUTOFF_LONG = 86, POWER_LAMP = 89, CUTOFF_SHORT = 90;
inline constexpr int POWER_AFTER_CUTOFF = 91, POWER_IN_CELL = 92, TRANSMISSION = 94;
inline constexpr int IV_START = 98, CV_START = 99, CF_START = 100, QE_STOP = 101, CV_STOP = 102, CF_STOP = 103;
inline constexpr int CURVEFIT = 104, RECORD = 106, BATCH = 107, SINGLESHOT = 108, IV_INCREMENT = 109;
inline constexpr int IV_POINTS = 110, CV_POINTS = 111, CF_POINTS = 112, CF_PERDECADE = 113, QE_POINTS = 114;
inline constexpr int CV_INCREMENT = 115, RS_SWITCH = 116, WP_POINTS = 117, VOLTAGE = 118, FREQUENCY = 119;
inline constexpr int ATTENUATION = 121;
// Current after attenuation, shown beside the attenuation.
inline constexpr int JIDEAL_ATTENUATED = 120;
}  // namespace actionctrl

// Controls of the initial-state working-point panel (secondwppanelhandle).
namespace secondctrl {
inline constexpr int CUTOFF_SWITCH = 4, DARK = 7, SPECTRUMFILE = 10, GENERATIONFILE = 18, JIDEAL = 20;
inline constexpr int ATTENUATION = 21, GENFROMFILE = 23, WP_POINTS = 24, TEMPERATURE = 25, VOLTAGE = 26;
inline constexpr int ND = 27, CUTOFF_SHORT = 29, TRANSMISSION = 32, CUTOFF_LONG = 33;
}  // namespace secondctrl

// Controls of the cell panel (cellpanelhandle) and of the numerical settings panel.
namespace cellctrl {
inline constexpr int TRANSMISSION = 8, REFLECTION = 9, LOADDEFINITION = 39;
}
namespace numctrl {
inline constexpr int QEMODEL = 11, QEPOWER = 51, QEPHOTONS = 56;
}
