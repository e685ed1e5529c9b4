// Running calculations: the run dispatcher of the action panel's calculate controls, the two-pass
// calculation with metastable transitions, the calculation sequence (set-up, equilibrium, short circuit,
// working point, the measurement sweeps), the convergence check of a stage, the starting point of a
// voltage sweep, the pause, and the action buttons at the end of a run.
#pragma once

#include <string>

#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "solver/solve_report.h"

struct Batch;
struct DataListElement;
struct CalculationVariables;

// What the sequence needs of subsystems that are built apart from it. An entry left empty makes the
// stage or road that needs it fail with a report (solves) or be refused with a report (runs, sweeps);
// nothing pretends to have run.
struct CalculationServices {
    // One full DC solve at the record's voltage under its present generation; sets runOutcome.CONVERGENTIEFALING
    // and gives its report (the stage keeps where the mesh was first full).
    SolveReport (*onder_belichting)(CalculationVariables& cv) = nullptr;
    // Walks the solution from one voltage to another in n - 1 solves; sets runOutcome.CONVERGENTIEFALING and
    // gives the walk's report. When unset the sweeps' DC step (sweepSolverHooks) is used.
    SolveReport (*volgende_iv_punt)(CalculationVariables& cv, double from, double to, int n) = nullptr;
    // The C-V, C-f and QE sweeps (result as the I-V sweep's: 1 ran, 0 refused or stopped, 2 quit).
    int (*calccv)(CalculationVariables& cv, int startCode) = nullptr;
    int (*calccf)(CalculationVariables& cv) = nullptr;
    int (*calcqe)(CalculationVariables& cv, int qeSign) = nullptr;
    // Batch and recording runs: the whole batch loop (level -1 for a batch over definition files).
    int (*ChangeBatchParameters)(Batch* batch, int level, int index) = nullptr;
    void (*InitialiseRecordResults)() = nullptr;
    int (*recorderItems)() = nullptr;          // items of the recorder
    int (*recordedSteps)() = nullptr;          // steps held by the last recording
    int (*recorderHasCellCharacteristics)() = nullptr;
    int (*recordingHasResults)() = nullptr;    // a first step stored, items and steps present
    // Curve fits.
    void (*ResetCurveFitRunTime)() = nullptr;
    int (*DoCurveFittingCalculations)() = nullptr;
    int (*curveFitStepCounter)() = nullptr;
    int (*keepFittedProblem)() = nullptr;      // the curve fitter's keep-state setting
    // 1 when the curve fitter has a parameter and a measurement to fit.
    int (*curveFitReady)() = nullptr;
    // Fills the curve-fitting fields of the results element a fit's calculation has just appended (the
    // fitter is the one handed to calculate), so that the element carries its fit step before its curves
    // are listed and drawn under its name.
    void (*labelCurveFitElement)(DataListElement& element, void* fitter) = nullptr;
    // The overview of the graded variables of the present calculation: to a file the user chooses
    // (the window when none is chosen) or to the window.
    void (*ShowGradingData)(bool toFile) = nullptr;
};
extern CalculationServices calculationServices;

// Set by a quit in a pause or by the quit control: a running batch or fit calculates no further step.
extern int QuitRequested;
// Set when the user pressed stop while a calculation went on (not in a pause); holds until the run ends,
// so that a batch or fit around the calculation ends too.
extern int StopRequested;
// 1 while Pause waits for the user: a Stop then ends the calculation in hand (and a batch or recording
// around it).
extern int WaitingInPause;
// What a pause says, under "PAUSE" on the action panel, of the run it interrupts (the step of a batch or
// recording, and whose measurements the panel shows); empty outside such a run.
void SetPauseNote(const std::string& note);

// The snapshot of the working problem taken around batch, recording and curve-fit runs.
struct CalculationState {
    CellParameters cell;
    InputParameters parameterSet1;
    WorkPoint actionWorkPoint;
    WorkPoint initialWorkPoint;
    int pauseStatus = 0;
    int qeMode = 1;
    double qePhotons = 0.0;
    double qePower = 0.0;
    double frontReflection = 0.0;
    double frontTransmission = 1.0;
    int ifIntrabandTunneling[MAX_INTERFACES] = {};
    int ifTrapTunneling[MAX_INTERFACES][MAX_INTERFACE_DEFECTS] = {};
};
void SaveCurrentCalculationState(CalculationState* state);
void RestoreCalculationState(const CalculationState* state);

int Simulate(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int calculate_withMeta(Batch* batch, void* fitter);
// Mode 0: at the action panel's working point with its sweeps; mode 1: the first pass of a two-pass
// calculation at the initial-state working point, without sweeps. 0 completed, -1 ended early.
int calculate(Batch* batch, void* fitter, int mode);
// What the calculation just made left undone, from its stage flags: the working point not reached,
// the I-V sweep cut by a convergence failure, or another sweep asked for without a point. Empty
// when it did all it was asked to.
std::string CalculationFailure();
// Raises the run's outcome to VORNA_EXIT_CALCULATION_FAILED when the calculation that just ended left
// something undone (CalculationFailure) and the user did not stop it. calculate_withMeta calls it at
// its end, for a single shot, a batch or recording step and a fit step alike.
void NoteCalculationOutcome();
int CheckConvergenceFailure(const std::string& name, int dark, double failureVoltage, double shownVoltage,
                            CalculationVariables* state);
int CalculateStartingPoint(double* first, double* last, CalculationVariables* state,
                           CalculationVariables* shortCircuitState, CalculationVariables* workPointState,
                           const std::string& name);
// 1 continue, 0 stop, 2 quit. A stop or quit asked for before the pause began is taken first, as in
// PauseOrStop.
int Pause(int panel);
// Between two steps of a run: the stop or quit the user asked for meanwhile (stop shows "STOPPED" and puts
// the buttons back), else the pause when the pause option is on. 1 continue, 0 stop, 2 quit.
int PauseOrStop(int panel);
// Looks at what the user did during the run (the commits of the action panel's stop and of the fit's own
// stop) without waiting: 1 go on, 0 stop, 2 quit.
int RunInterrupted();
// Marks the controls the user may operate while a calculation runs: stop, continue, quit and the panel
// switches. Called once the panels are loaded.
void MarkRunControls();
void DimAndUndimButtonsAfterCalculationsAreDone();
