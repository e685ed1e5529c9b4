// The script editor: the tables built from the language description file, the model of a script
// line and the proposals that follow the caret, and the editor panel's callbacks.
//
// Only the editor reads the tables; the interpreter runs every line whether the description
// lists it or not.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/keys.h"

// Value types of a command-argument combination.
enum ScriptValueType : int {
    VALUE_TYPE_NONE = 0, VALUE_TYPE_BINARY = 1, VALUE_TYPE_INTEGER = 2, VALUE_TYPE_NUMBER = 3, VALUE_TYPE_NAME = 4,
    VALUE_TYPE_FILENAME = 5, VALUE_TYPE_PNG_FILENAME = 6, VALUE_TYPE_SCRIPT_SCALAR = 7, VALUE_TYPE_SCRIPT_VECTORS = 8,
    VALUE_TYPE_SCRIPT_INDEX = 9, VALUE_TYPE_MATH_V = 10, VALUE_TYPE_MATH_VV = 11, VALUE_TYPE_MATH_VVs = 12,
    VALUE_TYPE_MATH_VVii = 13, VALUE_TYPE_MATH_VVV = 14, VALUE_TYPE_MATH_Vxn = 15, VALUE_TYPE_MATH_Vxxn = 16,
    VALUE_TYPE_MATH_ss = 17, VALUE_TYPE_MATH_sss = 18, VALUE_TYPE_MATH_sV = 19, VALUE_TYPE_MATH_sVsV = 20,
    VALUE_TYPE_MATH_sVVVV = 21, VALUE_TYPE_MATH_sVV = 22, VALUE_TYPE_MATH_sxx = 23, VALUE_TYPE_MATH_i = 24,
    VALUE_TYPE_MATH_isV = 25, VALUE_TYPE_SYSTEMCOMMAND = 26, VALUE_TYPE_MATH_VVVVVVn = 27,
    VALUE_TYPE_MATH_VVVVVVnxx = 28, VALUE_TYPE_FILENAMELISTFILE = 29,
};

// The caret of the script text box, a line index and a column in that line, as the front end keeps
// it; the key codes of a key press (event data 1).
inline constexpr int SCRIPT_CARET_LINE_ATTRIBUTE = TEXTBOX_CARET_LINE_ATTRIBUTE;
inline constexpr int SCRIPT_CARET_COLUMN_ATTRIBUTE = TEXTBOX_CARET_COLUMN_ATTRIBUTE;

inline constexpr const char* SCRIPT_DESCRIPTION_FILE = "scriptdescription3303.txt";
inline constexpr int MAX_SCRIPT_COMBINATIONS = 600;
inline constexpr int MAX_INDEX_FORMATS = 30;

struct ScriptIndexFormat {
    int value = 0;      // 1: an argument part follows; 0: the value follows; < 0: shown inactive
    std::string text;   // without its quotes
};

// The tables, built when the editor first proposes (their sizes are the counts).
extern std::vector<std::string> ScriptCommands;
extern std::array<std::vector<std::string>, 4> ScriptArguments;
// Six rows, one column per combination line: the command's position, the four parts' positions
// (-1: none) and the value type.
extern std::array<std::vector<int>, 6> AllowedCommandArgumentCombinations;
extern std::vector<ScriptIndexFormat> ScriptIndex;
extern int Argument_Leftcontact, Argument_Layer1, Argument_Interface1, Argument_Defect1, Argument_IFDefect1;
// The internal script file that the action panel's execute-script control runs.
extern std::string uirscriptfile;

// Creates the internal script file and empties the tables; the description file beside the program
// is read into them when the editor first proposes. Without the file it reports at once and the
// tables stay empty.
void InitialiseScriptEditor();
// Builds the tables from the lines of a description (the start-up reads them from the file).
void BuildScriptLanguageTables(const std::vector<std::string>& lines);
int InterpretCommandArgumentCombination(const std::string& line, std::string& command, std::string& first,
                                        std::string& second, std::string& third, std::string& fourth);
void InterpretIndexFormat(const std::string& line, ScriptIndexFormat& format);
// The position of a numbered member's family (its first member) in argument part `part` (0..3).
int ReduceToFirst(int part, int position);

// ---------------------------------------------------------------------------------------------
// Line model and proposals

struct ScriptLineParts {
    std::string command;
    std::array<std::string, 4> parts;
    std::string value;
};
ScriptLineParts DecomposeScriptLine(const std::string& line);

struct Proposal {
    std::string label;
    int value = 0;   // 1 an argument part follows, 0 the value follows, < 0 inactive
    bool operator==(const Proposal&) const = default;
};

// The six lists after a refill. `argumentsExamined`: false when the argument and value lists keep
// the dimming they had (an incomplete command).
struct ScriptProposals {
    std::vector<Proposal> commands;
    std::array<std::vector<Proposal>, 4> arguments;
    std::vector<Proposal> values;
    bool commandDimmed = true;
    bool argumentsExamined = false;
    std::array<bool, 4> argumentDimmed{true, true, true, true};
    bool valueDimmed = true;
};

// The proposals for a line; `typing`: the refill comes from a change of the text, so only the text
// before the caret column counts.
ScriptProposals ProposeForScriptLine(const std::string& line, int caret, bool typing);
// Refills the six lists of the editor panel for the line.
void PopulateScriptEditLists(const std::string& line, int caret, int event);

// A name that stands for a script vector ("xvector[index]"): its vector name up to and including
// "vector" and the rest.
bool isScriptVector(const std::string& name, std::string* vectorName, std::string* rest);

// ---------------------------------------------------------------------------------------------
// Editor operations and callbacks

void RemoveDoubleSpacesAndPunctuation(std::string& text);
void ConvertTabsToSpace(std::string& text);
// The separator a completed part of the line needs: ".", " " or "".
std::string TerminatorCharacter(const std::string& line);
void ReplaceCommand(const std::string& command);
void ReplaceArgument(const std::string& name, int part);
void ReplaceValue(const std::string& value);

int SciptEditAccept(int panel, int event, void* callbackData, int eventData1, int eventData2);
int EditScript(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InsertCommand(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InsertArgument(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InsertValue(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadScript(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveScript(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseScriptEditor(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CheckScriptSyntax(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShowScript(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ExecuteScript(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
