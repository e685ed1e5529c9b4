// The life cycle of a problem as the problem files see it: the operations of the application and
// the editors it calls (installed by them), and the check of the data files a problem refers to
// (spectra, generation files, filters, grading, absorption and optical-capture files) with the
// lines of its check-of-files panel. The commands themselves (load, new, set problem) are the
// application's (app/problem_commands.h).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/records.h"
#include "model/workpoint.h"

struct GradingFileReads;

// ---- what the life cycle needs of the application shell and of the structure editors --------
//
// These operations belong to the application shell (working-point panels, calculation buttons,
// solution flags) and to the editors (cell and layer panels, navigation). They are installed at
// start-up by their owners; an operation left empty is skipped. Those of the application shell
// default to its own functions.
using PanelCallbackFunction = std::function<int(int panel, int control, int event, void* callbackData,
                                                int eventData1, int eventData2)>;

struct ProblemLifecycleHooks {
    // The equilibrium, short-circuit and working-point solutions no longer count as computed.
    std::function<void()> solutionsInvalidated;
    // Light-source controls of the action panel or of the initial-state working-point panel
    // dimmed for the generation mode (0 internal calculation, 1 generation file).
    std::function<void(int generationMode, int panel)> dimLightSourceBlocks;
    // The illumination callbacks of the two working-point panels (dark / cut-off switches and
    // the generation-from-file switch); a negative event data 2 is the mode of their file check.
    PanelCallbackFunction dimCutoffWavelength;
    PanelCallbackFunction dimGenerationFile;
    // Enables or dims the calculation buttons of the action panel from AllFilesFound.
    std::function<void()> dimUnDimActionButtons;
    // Ideal light current of a working point from its generation file, shown on its panel.
    std::function<void(int panel, WorkPoint& point)> calculateIdealCurrentFromGenerationFile;
    // The generation mode of the initial-state working point.
    std::function<void(int mode)> setSecondGenerationMode;
    // The cell definition panel shows the given cell (its edit copy becomes that cell); a load hands
    // in the grading files it reads (`reads`, else null).
    std::function<void(CellParameters& cell, GradingFileReads* reads)> prepareCelldefPanel;
    // Navigation of open editors emptied, editor panels hidden.
    std::function<void()> initialiseBlueButton;
    // The illumination-side callback of the cell panel.
    PanelCallbackFunction sideIllumination;
    // The layer panel shows the layer with the given index.
    std::function<void(LayerParameters& layer, int index)> prepareLayerdefPanel;
    // The material values shown on the layer panel taken into the layer (flag: copy the edited
    // layer into it first).
    std::function<void(LayerParameters& layer, int flag)> acknowledgeMaterial;
};
extern ProblemLifecycleHooks problemLifecycleHooks;

// ---- the check of referenced files --------------------------------------------------------

// Modes of the check.
inline constexpr int CHECKFILES_INTERACTIVE = 1;
inline constexpr int CHECKFILES_SILENT_FALLBACK = 2;
inline constexpr int CHECKFILES_COUNT_ONLY = 3;

// The standard spectrum that replaces a missing one (sought in the spectrum folder).
inline constexpr const char* STANDARD_SPECTRUM_FILE = "AM1_5G 1 sun.spe";

// One line of the check-of-files panel. The pointers lead into the device or working point
// whose file is missing; they stay valid for the whole run.
struct UnfoundFileLine {
    int lineNumber = 0;
    int fileKind = 0;
    int* modeSwitch = nullptr;
    int fallbackValue = 0;
    std::string* fileName = nullptr;
};

// Roles of the four controls of a line, indices into FileNotFoundControls.
inline constexpr int FILELINE_DESCRIPTION = 0;
inline constexpr int FILELINE_TEXTBOX = 1;
inline constexpr int FILELINE_BROWSE = 2;
inline constexpr int FILELINE_ACTION = 3;
// Lines a button is sought among.
inline constexpr int MAX_UNFOUND_FILE_LINES = 37;

extern int AllFilesFound;
extern int NumberOfFilesNotFound;
extern int NumberOfFilesNotFoundLines;
extern std::vector<UnfoundFileLine> FileNotFoundData;
extern std::array<std::vector<int>, 4> FileNotFoundControls;

// Examines every data file that the device and both working points use, in the given mode,
// and returns (and stores in AllFilesFound) 1 when all were found or dealt with, else 0.
// The device examined is the committed one, or the edit copy while the set-problem dialog
// checks what it is about to commit.
int CanAllFilesBeFound(int mode);

// A device loaded by name (the command line, a script, an all-settings file), which no check of files
// examines before it is calculated: each grading file it names that is missing or cannot serve gives way
// to linear grading between the end values of its line, as the check's silent fall-back gives it. Each
// such file is reported once; the file's name stays in the device. Each calculation judges the device's
// files so again: one that went or changed since the load falls back alike. A load hands in the grading
// files it reads (`reads`); a calculation judges each file afresh (null).
void FallBackUnservedGradingFiles(CellParameters& cell, GradingFileReads* reads = nullptr);
// The same for the filter file of a contact: one that is missing or cannot serve (no point, wavelengths
// that do not rise) gives way to the contact's filter value at every wavelength, as the check's silent
// fall-back gives it, reported; the file's name stays in the device.
void FallBackUnservedFilterFiles(CellParameters& cell);

// Callback of the action panel's status box: commit or double click runs the interactive check.
int CheckUnfoundFiles(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// One missing grading file of a layer (count, position and heading flag are the running state).
void FileNotFoundAction(int& count, int layerIndex, int mode, int& position, int& headingShown,
                        const std::string& layerName, std::string& gradingFile, int& law,
                        const std::string& description);

// Adds a line for one missing file to the check-of-files panel, or counts it as not listed when
// the panel has no room left at `top`.
void InsertFileNotFoundLine(const std::string& description, int fileKind, std::string* fileName,
                            const std::string& actionText, int top, const int* count, int* modeSwitch,
                            int fallbackValue);
// The line (from 0) whose Browse or action button is `control`, or -1.
int DetermineNumberOfUnknownFile(int control);

// The buttons of a line.
int BrowseForFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetToModel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int StandardSpectrumToWP(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int StandardSpectrumToWP2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Shows a file name in a control of a working-point panel, a text box or a text field alike.
void ShowFileNameText(int panel, int control, const std::string& text);

// The device that the check examines: the committed cell unless the set-problem dialog points
// it at the edit copy for the duration of its check.
CellParameters& CellUnderFileCheck();
void SetCellUnderFileCheck(CellParameters* cell);   // null: the committed cell
