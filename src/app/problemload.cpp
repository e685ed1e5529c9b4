// Loading and saving a problem definition file, starting a new problem, and the information popup.
#include <algorithm>
#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "app/panels.h"
#include "app/records_panels.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/workpoint_panels.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/parameters.h"
#include "model/records.h"
#include "app/remarks_panels.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "physics/flatband.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "problemfile/contactupdate.h"
#include "platform/ui.h"
#include "platform/fmtio.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "problemfile/problem_globals.h"
#include "problemfile/shell.h"
#include "model/globals.h"

namespace {

// Why a file could not be reached, for a person who must put it right.
std::string WhyNotReached(int status)
{
    switch (status) {
    case kFileNotFound: return "There is no such file or folder.";
    case kFileAccessDenied: return "Access to the file is denied.";
    case kFileInvalidPath: return "The path is not valid.";
    case kFileOutOfMemory: return "There was not enough memory.";
    default: return "The file could not be read.";
    }
}

// By default the life cycle works with the application's own working-point panels and
// calculation buttons; the editors install theirs when they exist.
ProblemLifecycleHooks DefaultLifecycleHooks() {
    ProblemLifecycleHooks h;
    h.dimLightSourceBlocks = [](int mode, int panel) { DimLightSourceBlocks(mode, panel); };
    h.dimCutoffWavelength = DimCutoffWavelength;
    h.dimGenerationFile = DimGenerationFile;
    h.dimUnDimActionButtons = [] { DimUnDimActionButtons(); };
    h.calculateIdealCurrentFromGenerationFile = [](int panel, WorkPoint& point) {
        CalculateIdealCurrentFromGenerationFile(panel, &point);
    };
    h.setSecondGenerationMode = [](int mode) { secondGeneration_Mode = mode; };
    return h;
}

}  // namespace

ProblemLifecycleHooks problemLifecycleHooks = DefaultLifecycleHooks();

namespace {

// The controls that only make sense once the problem has been solved, in the order in which
// they are dimmed.
struct SolvedProblemControl {
    PanelId panel;
    int control;
};
const SolvedProblemControl kSolvedProblemControls[] = {
    {PanelId::eb, PANEL_EB_OPENGEN},       {PanelId::iv, PANEL_IV_OPENGEN},
    {PanelId::cv, PANEL_CV_OPENGEN},       {PanelId::cf, PANEL_CF_OPENGEN},
    {PanelId::qe, PANEL_QE_OPENGEN},       {PanelId::ac, PANEL_AC_OPENGEN},
    {PanelId::actie, PANEL_ACTIE_OPENGEN}, {PanelId::generation, PANEL_GENERATION_OPENEB},
    {PanelId::iv, PANEL_IV_OPENEB},        {PanelId::cv, PANEL_CV_OPENEB},
    {PanelId::cf, PANEL_CF_OPENEB},        {PanelId::qe, PANEL_QE_OPENEB},
    {PanelId::ac, PANEL_AC_OPENEB},        {PanelId::actie, PANEL_ACTIE_OPENEB},
};

void InvalidateSolutions() {
    if (problemLifecycleHooks.solutionsInvalidated) problemLifecycleHooks.solutionsInvalidated();
}

void DimLightSources(int mode, int panel) {
    if (problemLifecycleHooks.dimLightSourceBlocks) problemLifecycleHooks.dimLightSourceBlocks(mode, panel);
}

}  // namespace

void DimControlsOfSolvedProblem() {
    // A panel whose control is not made yet is passed over; the model reports it and nothing else.
    for (const SolvedProblemControl& c : kSolvedProblemControls)
        SetCtrlAttribute(PanelHandle(c.panel), c.control, CtrlAttr::Dimmed, 1);
}

namespace {
bool loadedFromDialog = false;   // a file chosen in the cell panel's dialog became the problem
}  // namespace

bool TakeDialogLoadMark() {
    const bool loaded = loadedFromDialog;
    loadedFromDialog = false;
    return loaded;
}

int Laad_data_uit_file(int, int, int event, void* callbackData, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileCalculating("Loading a problem")) return 0;

    const std::string defFolder = MakePathname(GetProjectDir(), VORNAKindFolder(FILEKIND_DEF));
    std::string path;
    const bool named = callbackData != nullptr;
    if (!named) {
        int chosen = FileSelectPopup(defFolder, "*.def", "", "Select a def-file with a VORNA problem",
                                     VAL_LOAD_BUTTON, 0, 1, 1, 0, &path);
        if (chosen != VAL_EXISTING_FILE_SELECTED) return 0;
    } else {
        const std::string given = static_cast<const char*>(callbackData);
        // A name whose completed path would not fit is reported by the completion itself.
        if (CheckVORNAPaths(&path, nullptr, given, FILEKIND_DEF) != 0) return 0;
        long long size = 0;
        if (const int status = GetFileSize(ToPlatformPath(path), size); status != kFileOk) {
            VORNAErrorMessage("Def file could not be loaded", path + "\n" + WhyNotReached(status));
            return 0;
        }
    }

    // Every grading file the device names is read once in the load, however often it is judged or
    // evaluated on the way: each step that judges or evaluates one is handed these.
    GradingFileReads gradingFiles;
    // A file that does not read leaves the problem, its settings and the panels as they were.
    auto read = std::make_unique<ProblemDefinition>();
    if (lees_structuurfile(path, *read) != DEFFILE_READ_OK) return 0;
    ApplyProblemDefinition(*read, path, parameterset1);
    ShowProblemDefinition(*read);
    ShowCellDefinitionInitialised();

    // The reader refuses a file with more layers than a cell holds; guard the indices anyway.
    const int n = std::clamp(parameterset1.cellParas.numberOfLayers, 0, MAX_LAYERS);

    // The derived values (end values of graded layers, flat-band work functions) are derived in the
    // committed device, as every later step and change derives them, so that a loaded cell and the
    // same cell in a batch step are one device; parameter set 1 then follows it.
    parameterset1_to_2(zonnecel, parameterset1);
    // A device loaded by name is calculated without a check of files in between: a grading file that
    // cannot serve gives way to its line's end values now, and a filter file to its contact's filter
    // value, on every road alike. The dialog's device is checked when it is set, where the user
    // chooses what takes the file's place.
    if (named) FallBackUnservedGradingFiles(zonnecel, &gradingFiles);
    if (named) FallBackUnservedFilterFiles(zonnecel);
    if (named) BringContactsInLine(zonnecel, &gradingFiles);
    DeriveAndConvert(zonnecel, &gradingFiles);
    if (problemLifecycleHooks.initialiseBlueButton) problemLifecycleHooks.initialiseBlueButton();

    current_cell = zonnecel;
    for (int i = 0; i < n; ++i) {
        current_layers[i] = zonnecel.layer[i];
        if (i < n - 1) current_interfaces[i] = zonnecel.interface[i];
    }
    if (problemLifecycleHooks.prepareCelldefPanel) problemLifecycleHooks.prepareCelldefPanel(current_cell, &gradingFiles);

    if (IPV_Mode == 1) {
        Generation_Mode = 0;
        if (problemLifecycleHooks.setSecondGenerationMode) problemLifecycleHooks.setSecondGenerationMode(0);
        DimLightSources(0, PanelHandle(PanelId::actie));
        DimLightSources(0, PanelHandle(PanelId::secondwp));
    }

    DimControlsOfSolvedProblem();

    wp.problemname = path;
    parameterset1.problempath = path;
    parameterset1.problemname = SplitPath(ToPlatformPath(path)).name;
    ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, parameterset1.problemname);
    ProcessDrawEvents();

    InvalidateSolutions();
    NumberOfFilesNotFound = 0;
    AllFilesFound = 1;
    if (!named) loadedFromDialog = true;
    return 0;
}

int CreateNewProblem(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileCalculating("A new problem")) return 0;

    // Records are values: the edit copy and the editors' buffers hold arrays of their own, so
    // releasing the committed cell's arrays cannot pull storage from under an open editor.
    FreeCellDefinition(zonnecel);
    ShowCellDefinitionFreed();
    InitialiseParameterset2(zonnecel);
    ShowNewSettings();
    if (problemLifecycleHooks.initialiseBlueButton) problemLifecycleHooks.initialiseBlueButton();
    current_cell = zonnecel;
    if (problemLifecycleHooks.prepareCelldefPanel) problemLifecycleHooks.prepareCelldefPanel(zonnecel, nullptr);
    // The identity boxes name the new problem; the remarks box keeps what the user wrote in it.
    InitializeRemarks(NEW_PROBLEM_NAME);
    DimControlsOfSolvedProblem();
    InvalidateSolutions();
    Generation_Mode = 0;
    wp.generationFromFile = Generation_Mode;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, Generation_Mode);
    DimLightSources(Generation_Mode, PanelHandle(PanelId::actie));
    DimLightSources(Generation_Mode, PanelHandle(PanelId::secondwp));
    IPV_Mode = 0;
    return 0;
}

int Informatie(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    InstallPopup(PanelHandle(PanelId::info));
    for (;;) {
        int panel = 0;
        int control = 0;
        // A wait that nothing can answer ends the popup as its close control would.
        if (GetUserEvent(1, &panel, &control) < 0) break;
        if (panel == PanelHandle(PanelId::info) && control == PANEL_INFO_CLOSE) break;
    }
    RemovePopup(PanelHandle(PanelId::info));
    return 0;
}

int data_naar_file(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    const std::string folder = MakePathname(GetProjectDir(), "def");
    const std::string defaultFile =
        (!wp.problemname.empty() && wp.problemname.find(".vorna") == std::string::npos) ? wp.problemname : "*.def";
    std::string path;
    const int chosen = FileSelectPopup(folder, defaultFile, "*.def", "Select a file to save this VORNA problem",
                                       VAL_SAVE_BUTTON, 0, 1, 1, 1, &path);
    if (chosen == VAL_NO_FILE_SELECTED) return 0;
    if (chosen < 0 || path.empty()) {
        MessagePopup("Error !", "An error occured during selection of the filename.");
        return 0;
    }
    DeriveAndConvert(current_cell);
    ShowConvertedCell();
    const std::string previousName = wp.problemname;
    wp.problemname = path;
    const int file = OpenFile(path, FileAccess::Write);
    if (file <= 0) {
        ReportProblemFileError("Function data_naar_file(): Error occured during opening selected filename !",
                               GetFmtIOErrorString(GetFmtIOError()));
        return 0;
    }
    WriteDefinitionFile(file, parameterset1, DefWriterKind::SaveProblem);
    if (CloseFile(file) != 0) {
        // Not saved: the file on disk and the current problem stay as they were.
        ReportFileNotWritten("Function data_naar_file(): Error occured during saving the problem !", path);
        wp.problemname = previousName;
        return 0;
    }
    // The file takes its place on the disk when it is closed: only then has it the date the boxes show.
    InitializeRemarks(path);
    parameterset1.problempath = path;
    parameterset1.problemname = SplitPath(path).name;
    ShowProblemName(parameterset1.problemname);
    InvalidateSolutions();
    return 0;
}
