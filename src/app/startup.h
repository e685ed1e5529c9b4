// Start-up and shut-down of the program: initialisation of every subsystem in its order, the command
// line, the action panel and the event loop, and the release of the calculation records.
#pragma once

#include "model/records.h"

struct GradingFileReads;

// Services of subsystems that are built apart from the shell and called at start-up and by clear all.
// An entry left empty is skipped.
struct StartupServices {
    void (*InitialiseScriptEditor)() = nullptr;
    void (*InitialiseCurveFitter)() = nullptr;
    void (*prepare_celldef_panel)(CellParameters& cell, GradingFileReads* reads) = nullptr;
    void (*ClearScriptGraph)() = nullptr;
    // Resets the script's variables (start-up and clear all).
    void (*InitialiseScript)() = nullptr;
    // Clear all: the measured curves stay loaded but are no longer shown or drawn.
    void (*HideAllMeasurements)() = nullptr;
    // Makes the folder of the run's own temporary files, at the start, so that a temporary folder that
    // cannot serve is said among the start-up reports.
    void (*PrepareTemporaryFolder)() = nullptr;
};
extern StartupServices startupServices;

void InstallShellHooks();
void Initialise();
void Terminate();


// Numerical variant switches of the solver, the small-signal solver and the current extraction.
// (`versieschatting` is declared with the solve settings, in app/solvestage.h.)
// Kept as the diagnostics popup leaves them; InitialiseDiagnostics puts them back to these values.
struct DiagnosticSwitches {
    int teken_Jn = 1, teken_Jp = 1, teken_Jdisplacement = 1, VersieJacobiaan = 0, coef_dc = 0, coef_dc_if = 0,
        coef_thermionic = 1, coef_Bern = 1, VersieRecombinatie = 0, VersieKD = 1, exclude_lines1 = 0, VersieJac = 0,
        NumericalDiagnosticsEnable = 0;
};
extern DiagnosticSwitches diagnosticSwitches;
void InitialiseDiagnostics();
int CDiagnostics(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Action buttons, clear all and quit.
void DimUnDimActionButtons();
int wis_alles(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int stoppen(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The action panel's panel callback: closing its window asks the quit question.
int CloseActionPanel(int panel, int event, void* callbackData, int eventData1, int eventData2);
// The panel callback of the set-ups (batch, recorder, curve fitting): closing the window is pressing the
// set-up's own Done, which checks what the set-up holds and may keep it open until it is mended.
int CloseSetUpAsDone(int panel, int event, void* callbackData, int eventData1, int eventData2);
