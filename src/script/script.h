// The script language and the command line: the script state shared by every command, the
// interpreter that runs a script file line by line, the command handlers, the access to device
// fields by dotted argument paths, the command line of the program and the action-list and
// initial-state working-point settings files.
//
// A script runs on the one user-interface thread, inside the callback or start-up step that
// started it; its commands act on the panels and global records mostly by calling the same
// callbacks that the panel controls call. A script never stops on an error: every handler
// reports its own errors through the error reporter and the script goes on with its next line.
// What went wrong is remembered all the same (the error reporter's WorstOutcome), so that a run
// from the command line can tell its caller by its exit status.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/errors.h"

struct DeviceQuantity;

// ---------------------------------------------------------------------------------------------
// Script state

inline constexpr int SCRIPT_VECTORS = 6;           // x y z u v w
inline constexpr int SCRIPT_LINE_LENGTH = 119;     // characters of a script or settings line
inline constexpr int SCRIPT_WORD_LENGTH = 67;      // command word, argument part
inline constexpr int SCRIPT_PATH_LENGTH = 259;     // file names (without terminating place)
inline constexpr int SCRIPT_SYSTEM_COMMAND_LENGTH = 263;
inline constexpr int COMMAND_LINE_LENGTH = 1300;   // the joined command line
inline constexpr int SCRIPT_NESTING_LIMIT = 32;    // scripts running scripts
// The most elements a script vector holds. The vectors take in curves and profiles (a sweep of at
// most 2001 points, a data file of at most 2500 lines, a mesh of at most 1000 points) and values
// that a loop collects pass by pass; a longer vector is refused, not clamped.
inline constexpr int SCRIPT_VECTOR_CAPACITY = 100000;

// One curve of the script graph: a copy of one or two script vectors as they were when plotted.
// Its position in the list is the position of its item in the script plot panel's curve list.
struct ScriptPlot {
    int index = 0;           // position in the list, from 0
    int plotHandle = 0;      // the curve on the script graph; 0 until first drawn
    std::vector<double> x;   // as many values as y, at least one
    std::vector<double> y;
    std::string xName;       // "index" or the name of the vector that gave x
    std::string yName;
    std::string label;       // "<y name> vs. <x name>"
};

struct ScriptVariables {
    int status = 0;          // result of the last user-function call
    int mode = 0;
    int loopcounter = 0;
    int maxiteration = 25;
    std::array<int, SCRIPT_VECTORS> dimension{};   // always the size of the matching svector
    std::array<int, SCRIPT_VECTORS> index{};
    std::array<double, SCRIPT_VECTORS> value{};
    std::array<std::vector<double>, SCRIPT_VECTORS> svector;
    double looperror = 1e30;
    double maxerror = 0.001;
    std::string filename = "defaultfilename";
    std::array<std::string, SCRIPT_VECTORS> name;
    // The curves of the script graph, in the order plotted; kept until the graph is cleared.
    std::vector<ScriptPlot> plotlist;
};

extern ScriptVariables theScript;
// Default names of the six vectors: "xvector" ... "wvector".
extern const std::array<const char*, SCRIPT_VECTORS> SCRname;

// 1 when a script named on the command line asked the program to end after it (a global of the
// application, which reads it once after the command line).
extern int QuitScriptMode;

// Resets every field but plotlist to its default (six vectors of three zeros) and dims the
// action panel's script-graph (53) and script-variables (41) controls.
void InitialiseScriptVariables(ScriptVariables& script);
// Resizes vector i (0..5) to n elements (n < 0 counts as 0); kept elements keep their values,
// new ones are 0. A length beyond SCRIPT_VECTOR_CAPACITY leaves the vector as it was and returns
// false (the caller reports it).
bool ResizeScriptVector(ScriptVariables& script, int i, int n);

// ---------------------------------------------------------------------------------------------
// Interpreter

// Command codes of InterpretScriptLine.
enum ScriptCommandCode : int {
    SCRIPT_NOT_RECOGNISED = -1,
    SCRIPT_LOAD = 1, SCRIPT_SAVE = 2, SCRIPT_SET = 3, SCRIPT_GET = 4, SCRIPT_ACTION = 5,
    SCRIPT_CALCULATE = 6, SCRIPT_LOOP = 7, SCRIPT_CLEAR = 8, SCRIPT_RUNDLL = 9, SCRIPT_RUNSYSTEM = 10,
    SCRIPT_SHOW = 11, SCRIPT_MATH = 12, SCRIPT_PLOT = 13, SCRIPT_RUNSCRIPT = 15, SCRIPT_RUN = 16,
};

// Runs the script file named by path (a bare name is sought in the "script" folder; path is
// completed in place) while *runFlag is 1. A missing or unreadable file does nothing. A
// byte-order mark before the first line is passed over. A line longer than SCRIPT_LINE_LENGTH is
// refused, not cut, and a line that is no command is refused; both are reported with the script
// and its line number. A command that runs out of memory is reported as failed and the script
// goes on.
void RunScriptFile(std::string& path, int* runFlag);
// Splits line in place: the first word goes, the second goes into *argument, the rest into
// *value (either may be null); *code receives the command code of the first word (null: only
// split). The line keeps what followed the second word.
void InterpretScriptLine(std::string& line, int* code, std::string* argument, std::string* value);
// Cuts the first word (up to white space) from text into *word (may be null); text keeps the
// rest without its leading white space.
void ReadFirstWord(std::string& text, std::string* word);
// Cuts a trailing comment (the first pair of equal punctuation characters other than "]]")
// and trailing blanks from a value text, in place.
void RemoveCommentsFromValue(std::string& value);
void TurnOnScriptMessage(const std::string& path);
void TurnOffScriptMessage();
// The four-line head of every file that a script's save line writes.
std::string ScriptOutputHead(const std::string& scriptPath, const std::string& line);

// ---------------------------------------------------------------------------------------------
// Arguments and values

// Cuts an argument at its dots into four parts (missing parts empty, a fifth and later ignored).
// Why a set, get or action path cannot name a setting part by part ("external..Rs", "external.Rs.",
// ".Rs"); empty when its form can. A dot within brackets ("xvector[1.5]") parts nothing. Parts past
// those a setting takes are the caller's (ReportPartsPassedOver).
std::string PathFormFault(const std::string& argument);
void InterpretScriptVariable(const std::string& argument, std::string& part1, std::string& part2,
                             std::string& part3, std::string& part4);
// 0..5 for x y z u v w (either case), -1 otherwise.
int GetSCRmode(char letter);
// The number a value text stands for; -1 after a reported error (and for an empty text).
double ScriptValueToNumerical(const std::string& value, ScriptVariables& script, const std::string& line);
// The same for a command that needs a number: an empty text is -1 too, but reported, since the
// command goes on with a number nobody gave. (The math command reads an empty word as a number not
// given, and asks ScriptValueToNumerical.)
double ScriptNeededNumber(const std::string& value, ScriptVariables& script, const std::string& line);
// The number of a value text that sets a setting: nothing when it was given but could not be read
// (reported already), so that the setting stays as it was rather than taking the -1 of a failed value;
// a value not given at all is -1, reported.
std::optional<double> ScriptSettingNumber(const std::string& value, ScriptVariables& script, const std::string& line);
// Up to four white-space separated words of text.
void SplitInWords(int count, const std::string& text, std::string& w1, std::string& w2, std::string& w3,
                  std::string& w4);
// 1: part does not select a file-name list; 0: a name was taken (into value and path); -1: error.
int PickFileFromFilenamelistFile(const std::string& command, const std::string& argument, std::string& value,
                                 const std::string& part, std::string& path);
// Stores a number the get command obtained in the target its value text names.
void PostProcesValue(double number, const std::string& target, ScriptVariables& script,
                     const std::string& argument);

// ---------------------------------------------------------------------------------------------
// Device fields by argument path

enum CellParameterKind : int { CELLPAR_NONE = 0, CELLPAR_INT = 1, CELLPAR_REAL = 2, CELLPAR_TEXT = 3 };
enum ScriptPathMode : int { PATH_SET = 0, PATH_GET = 1 };

struct NameSlot;

// A reference to one field of zonnecel (at most one pointer is set).
struct CellFieldRef {
    int* i = nullptr;
    double* d = nullptr;
    std::string* s = nullptr;
    int textLength = 0;   // longest text the field holds
    // For a text naming a file: the kind of file, which must be there before the name is taken
    // (-1: any text).
    int fileKind = -1;
    // For a name that a definition file writes: how it is written and read back, so that a name
    // that would not read back whole is refused (null: a grading file's, that of its quantity).
    const NameSlot* nameSlot = nullptr;
    // For the name of a grading file: the law of its profile, which falls back to the linear grading
    // between the profile's end values when the file is missing or cannot serve.
    int* gradingLaw = nullptr;
    // The device quantity the field holds, whose range a value set must lie in (nullptr: none).
    const DeviceQuantity* quantity = nullptr;
    // Switches that a value given to the field turns (a filter value switches the filter on): each
    // is set to its value only once the value is stored, so that a refused value changes nothing.
    std::array<int*, 2> switches{};
    std::array<int, 2> switchValues{};
    bool found() const { return i || d || s; }
};

// How many parts of a device path its setting takes ('layer1.Eg' 2, 'layer1.Eg.file' 3,
// 'layer1.defect1.capture.electron' 4); 4 for a path that names no setting. A part past them names
// nothing: a set passes it over with a report, a get returns nothing.
int CellPathPartsTaken(const std::string& first, const std::string& second, const std::string& third,
                       const std::string& fourth);
CellFieldRef ArgumentToCellParameter(int& kind, const std::string& first, const std::string& second,
                                     const std::string& third, const std::string& fourth, int& preset,
                                     int pathMode, const std::string& scriptLine, const std::string& value,
                                     int& refresh);
void SetValueToCellparameter(int kind, const CellFieldRef& field, int preset, const std::string& value,
                             const std::string& scriptLine, int refresh);
void CellparameterToGetVariable(int kind, const CellFieldRef& field, const std::string& argument,
                                const std::string& value, ScriptVariables& script);

// ---------------------------------------------------------------------------------------------
// Command handlers

void ProcessLoadCommand(const std::string& argument, std::string value);
void ProcessSaveCommand(const std::string& argument, std::string value, const std::string& head,
                        ScriptVariables& script);
void ProcessSetCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                       const std::string& line);
void ProcessSetIlluminationCommand(const std::string& second, const std::string& value, ScriptVariables& script,
                                   const std::string& line);
void ProcessGetCommand(const std::string& argument, const std::string& value, ScriptVariables& script);
// Structure operations of the set command on the committed device (the editors' operations).
void AddDuplicateSplitRemoveLayer(const std::string& first, const std::string& second, const std::string& third,
                                  const std::string& value);
void AddDuplicateRemoveDefect(const std::string& first, const std::string& second, const std::string& third);
void AddDuplicateRemoveIFDefect(const std::string& first, const std::string& second, const std::string& third);
void ProcessActionCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                          const std::string& line);
void ProcessCalculateCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                             const std::string& line);
// position: the index of the next line to read (read and written); rewind: the loop's start.
void ProcessLoopCommand(const std::string& argument, const std::string& value, int& position, int& rewind,
                        ScriptVariables& script, const std::string& line, int& passCounter);
// The "math" command: operation text (the argument) and operand text (letters, then up to three
// numbers). Changes only the script variables (and the efficiency label of the I-V panel through
// the characteristics); a failure is reported once, naming the command and where the script stands.
void ProcessMathCommand(const std::string& operation, const std::string& operand, ScriptVariables& script,
                        const std::string& line);
// Writes the vector numbers of the first count characters of text into letters (-1 for a
// character that is no vector letter); 1 when all are letters (or count is 0), else 0. A negative
// count or a text shorter than count gives 0 and writes nothing.
int checkMathValue(const std::string& text, int count, int* letters);
void ProcessClearScriptCommand(const std::string& argument, ScriptVariables& script);
int ProcessRunDLLCommand(ScriptVariables& script);
void ProcessRunSystemCommand(const std::string& argument, const std::string& value);
void ProcessRunScriptCommand(const std::string& argument, const std::string& value, int* runFlag);
// The script variables on their panel (file < 0) and the wait for continue (0) or stop (< 0);
// with nobody to answer, or an error mode other than 0, they go to the error reporter at once.
int ShowScriptVariables(ScriptVariables& script, int file, int option);

// ---------------------------------------------------------------------------------------------
// Script graph and script results

// The "plot" command: "clear", "drawversusindex <letter>" or a draw of two vectors ("plot xy" is
// "plot draw xy"). Returns 1 when done; 0, -1 or -2 after a reported failure.
int ProcessPlotCommand(std::string argument, std::string value, ScriptVariables& script, const std::string& line);
// Empties the curve list, the graph and the plot list and dims the action panel's script
// controls; does nothing when there is no curve.
void ClearScriptGraph(ScriptVariables& script);
int RefreshScriptGraph(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_scriptresult_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_script_variables(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveScriptVariables(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The checked curves of the script graph as columns: mode 0 the standard output window, 1 a file
// the user chooses, 3 the open file handle (a script's save line). Other modes do nothing.
void scriptresults_naar_file(int mode, int handle);

// ---------------------------------------------------------------------------------------------
// Command line

// Loads the files named on the command line in their fixed order, runs a named script and sets
// up the problem without a dialog. Words that begin with "-" are options: the help option is
// answered by the program before this runs; any other is reported and nothing is loaded.
void ProcessCommandLine(int argc, char** argv);
// True when the command line asks for the usage ("-h" or "--help").
bool CommandLineAsksForHelp(int argc, char** argv);
// The first word of the command line that is an option other than help, or "" when none.
std::string UnknownCommandLineOption(int argc, char** argv);
// What the command line takes, the options and the exit status, as printed for --help.
std::string CommandLineUsage();
// The program after its version line: the script services of the shell, defaults, start-up, the
// command line and the action panel. Returns 1 when the event loop should run (no command-line
// script asked to quit, no unknown option, memory enough to start), else 0.
int StartVorna(int argc, char** argv);
// Sorts one file into its place by its extension (places: see CommandLinePlace).
enum CommandLinePlace : int {
    CL_DEFINITION = 0, CL_ACTION = 1, CL_ALLSETTINGS = 2, CL_SPECTRUM = 3, CL_GENERATION = 4, CL_BATCH = 5,
    CL_RECORD = 6, CL_SCRIPT = 7, CL_WP2 = 8, CL_PLACES = 9,
};
void AttributeFile(const std::string& name, const std::string& extension,
                   std::array<std::string, CL_PLACES>& places);
// The places of the last ProcessCommandLine (for tests and the start-up report).
const std::array<std::string, CL_PLACES>& CommandLinePlaces();

// ---------------------------------------------------------------------------------------------
// Settings files of the action panel and of the initial-state working point
//
// The readers read the whole file first: a file that cannot be read to its end (a line holding a
// NUL, a read failure) is reported and sets nothing (kSettingsFileRefused). Then they apply each key
// line in turn. A key line whose value cannot be read as a number or is not finite, or that is longer
// than SCRIPT_LINE_LENGTH, changes nothing and is reported with the file and its line; the lines
// after it are still read. Negative when the file does not exist or cannot be opened; 0 when read.

void SaveActionPanelInFile(int file, int header);
int SetActionPanelFromFile(std::string& path);
int LoadActionList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveActionList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

void SaveWP2InFile(int file, int header);
int SetWP2FromFile(std::string& path);
// The general settings (a section of the all-settings file) and the all-settings container.
void SaveGeneralVORNASettings(int file, int header);
int SetGeneralVORNASettingsFromFile(std::string& path);
void SaveAllVORNASettingsInFile(int file, int header);
int SetAllVORNASettingsFromFile(std::string& path);
int LoadAllVORNASettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveAllVORNASettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The scale settings file of the graph scaling panel (the mode, minimum and maximum of each axis).
void SaveScaleSettingsInFile(int file);
int SetScaleSettingsFromFile(std::string& path);
int SaveScaleSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadScaleSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

int SaveWP2Settings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadWP2Settings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
