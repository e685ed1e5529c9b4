// Run dispatcher, two-pass calculation, pause and the action buttons at the end of a run.
#include "app/runcontrol.h"

#include <string>
#include <vector>

#include "app/panels.h"
#include "app/remarks_panels.h"
#include "platform/ctrlvalues.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "problemfile/lifecycle.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/sweepcounts.h"
#include "app/workpoint_panels.h"
#include "model/batchrecords.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/remarks.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/problem_globals.h"
#include "problemfile/shell.h"
#include "results/genrec.h"
#include "results/resultpanels.h"
#include "model/calcrecords.h"
#include "model/globals.h"

CalculationServices calculationServices;
int QuitRequested = 0;
int StopRequested = 0;
int WaitingInPause = 0;

namespace {

// 1 while a batch, a recording or a curve fit runs its steps: between two steps Stop stays usable and the
// run controls stay dimmed, so that a click on Stop never falls into the gap between one step's end and
// the next one's start.
int multiStepRun = 0;
struct MultiStepRun {
    MultiStepRun() { multiStepRun = 1; }
    ~MultiStepRun() { multiStepRun = 0; }
};

void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }

// The two stops of a run: the action panel's, and the fit's own on its results panel.
bool IsStop(int panel, int control)
{
    return (panel == PanelHandle(PanelId::actie) && control == PANEL_ACTIE_STOP) ||
           (panel == PanelHandle(PanelId::curvefitplot) && control == PANEL_CURVEFITPLOT_STOP);
}

// A stop asked for while the calculation ran: it ends here, and the status says so. 0, the stop of Pause.
int EndByStop()
{
    StatusMessage(6);
    DimAndUndimButtonsAfterCalculationsAreDone();
    ProcessDrawEvents();
    return 0;
}

// Sets CalculationInProgress for the length of a run; nested runs (a batch step's calculation) keep it.
// For the whole run the user's input reaches only stop, continue, quit, the panel switches and popups; a
// stop asked for holds until the run ends.
struct RunGuard {
    int previous;
    // What the run has to tell that is no error waits for its end: no popup stops it on the way.
    HoldNotices notices{UserCanAnswer()};
    RunGuard() : previous(CalculationInProgress) {
        CalculationInProgress = 1;
        if (previous) return;
        StopRequested = 0;
        userSwitchedPanelsDuringRun = 0;
        StartRunStatus();
        SetUserInputBusy(true);
    }
    ~RunGuard() {
        CalculationInProgress = previous;
        if (previous) return;
        SetUserInputBusy(false);
        StopRequested = 0;
        userSwitchedPanelsDuringRun = 0;
        // What the user did during the run was taken then (or dropped); nothing is left for later.
        int p = 0, c = 0;
        while (GetUserEvent(0, &p, &c) > 0) {
        }
    }
};

void ShowRunTitle(const std::string& title)
{
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, CtrlAttr::LabelText, title);
    SetCtrlAttribute(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, CtrlAttr::LabelText, title);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, CtrlAttr::Visible, 1);
    SetCtrlAttribute(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, CtrlAttr::Visible, 1);
}
void HideRunTitle()
{
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, CtrlAttr::Visible, 0);
    SetCtrlAttribute(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, CtrlAttr::Visible, 0);
}

std::string DoneLine()
{
    int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(h, m, s);
    return Fmt("%s[w80]<simulation done on: %i-%i-%i at %i:%i:%i", day, month, year, h, m, s);
}

// The batch set-up panel's number-of-steps, simultaneous and list controls of rows 1..9.
constexpr int kSimultaneous[9] = {PANEL_BATCH_SIMULTANEOUS1, PANEL_BATCH_SIMULTANEOUS2, PANEL_BATCH_SIMULTANEOUS3,
                                  PANEL_BATCH_SIMULTANEOUS4, PANEL_BATCH_SIMULTANEOUS5, PANEL_BATCH_SIMULTANEOUS6,
                                  PANEL_BATCH_SIMULTANEOUS7, PANEL_BATCH_SIMULTANEOUS8, PANEL_BATCH_SIMULTANEOUS9};
constexpr int kSteps[9] = {PANEL_BATCH_STEPS1, PANEL_BATCH_STEPS2, PANEL_BATCH_STEPS3,
                           PANEL_BATCH_STEPS4, PANEL_BATCH_STEPS5, PANEL_BATCH_STEPS6,
                           PANEL_BATCH_STEPS7, PANEL_BATCH_STEPS8, PANEL_BATCH_STEPS9};
constexpr int kListBox[9] = {PANEL_BATCH_VALUES1, PANEL_BATCH_VALUES2, PANEL_BATCH_VALUES3, PANEL_BATCH_VALUES4,
                             PANEL_BATCH_VALUES5, PANEL_BATCH_VALUES6, PANEL_BATCH_VALUES7, PANEL_BATCH_VALUES8,
                             PANEL_BATCH_VALUES9};

// A row's number of steps and list, plain (black on white) or marked for a step-count mismatch (bold red on
// cyan).
void MarkStepRow(int r, bool marked)
{
    const int text = marked ? MakeColor(255, 0, 0) : MakeColor(0, 0, 0);
    const int background = marked ? MakeColor(0, 255, 255) : MakeColor(255, 255, 255);
    SetCtrlAttribute(PanelHandle(PanelId::batch), kSteps[r], CtrlAttr::TextColor, text);
    SetCtrlAttribute(PanelHandle(PanelId::batch), kSteps[r], CtrlAttr::TextBgColor, background);
    SetCtrlAttribute(PanelHandle(PanelId::batch), kSteps[r], CtrlAttr::TextBold, marked ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::batch), kListBox[r], CtrlAttr::TextColor, text);
    SetCtrlAttribute(PanelHandle(PanelId::batch), kListBox[r], CtrlAttr::TextBgColor, background);
}

// The action panel set back to its state before a run shows the working point of then: the action
// record takes again what the panel shows of it (its file names stay as the run left them).
void TakeShownWorkPoint(const WorkPoint& before)
{
    WorkPoint& w = wp;
    w.temperature = before.temperature;
    w.voltage = before.voltage;
    w.steps = before.steps;
    w.frequency = before.frequency;
    w.neutralDensity = before.neutralDensity;
    w.dark = before.dark;
    w.illuminatedFrom = before.illuminatedFrom;
    w.cutoffOn = before.cutoffOn;
    w.cutoffShort = before.cutoffShort;
    w.cutoffLong = before.cutoffLong;
    w.lampPower = before.lampPower;
    w.powerAfterCutoff = before.powerAfterCutoff;
    w.powerInCell = before.powerInCell;
    w.generationFromFile = before.generationFromFile;
    w.attenuation = before.attenuation;
    w.genFilePower = before.genFilePower;
    w.seriesResistanceOn = before.seriesResistanceOn;
    w.seriesResistance = before.seriesResistance;
    w.shuntOn = before.shuntOn;
    w.shuntConductance = before.shuntConductance;
    ShowWorkPoint(false);
}

// The sweeps as they were before a recording or a fit, which set their own: back in the record, and
// shown (the pause switch stays as the calculation state left it).
void RestoreSweeps(const SweepSettings& before)
{
    const int pause = SweepRecord().pause;
    SweepRecord() = before;
    SweepRecord().pause = pause;
    ShowSweeps();
}

// Keeps the action panel's settings for the end of a run, which sets them back.
void SaveActionPanelBeforeRun(const std::string& path)
{
    if (SavePanelState(PanelHandle(PanelId::actie), path, 0) != 0)
        VORNAErrorMessage("Error whilst saving the action panel settings",
                          "The settings of the action panel could not be saved in the file " + path +
                              ":\nthey may not be set back as they are now after this run.");
}

int BatchRoad(int control, int eventData2)
{
    CalculationServices& s = calculationServices;
    if (!s.ChangeBatchParameters || (control == PANEL_ACTIE_RECORD && !s.InitialiseRecordResults)) {
        VORNAErrorMessage(control == PANEL_ACTIE_RECORD ? "Recording" : "Batch calculation",
                          "Batch calculations and recordings are not available in this build.");
        return 0;
    }
    const int recording = control == PANEL_ACTIE_RECORD;
    if (recording && eventData2 >= 0 && s.recordedSteps && s.recordedSteps() > 0 &&
        ConfirmPopup("Reset old recording?",
                     "This will delete the previous recorded results.\nAre you sure you want to continue?") != 1)
        return 0;
    int dark = 0;
    if (recording && s.recorderHasCellCharacteristics && s.recorderHasCellCharacteristics()) dark = wp.dark;
    if (recording && dark == 1)
        VORNANotice("Recording Batch simulations: cell characteristics are asked, whilst illumination is off",
                    "The illumination will be switched on temporarilly during this whole batch calculation");
    const WorkPoint shownBefore = wp;
    const SweepSettings sweepsBefore = SweepRecord();
    if (recording) {
        SaveActionPanelBeforeRun("ActionPanelWhileRecording");
        if (dark == 1) {
            wp.dark = 0;
            SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
        }
    }
    ++simulationNumbers.BatchSimulationNumber;
    CalculationState state;
    SaveCurrentCalculationState(&state);
    // A batch over definition files loads each file as the working problem, its name and remarks into
    // the cell panel. The problem put back after the run gets its own back: the panel would name the
    // last file, and a Save problem would give that file's remarks to this one.
    const std::vector<std::string> remarksBefore = GetRemarksBoxLines();
    pausestatus = 0;

    const int n = theBatch.nbp;
    for (int r = 0; r < n && r < 9; ++r) {
        MarkStepRow(r, false);
        SetCtrlAttribute(PanelHandle(PanelId::batch), kSimultaneous[r], CtrlAttr::BackColor, MakeColor(0, 0, 0));
    }
    int mismatch = -1;
    for (int k = 1; k < n && k < 9; ++k) {
        if (!theBatch.bp[k].simultaneous) continue;
        const int a = theBatch.bp[k - 1].numberOfSteps, b = theBatch.bp[k].numberOfSteps;
        if (a == b) continue;
        for (int r : {k - 1, k}) MarkStepRow(r, true);
        SetCtrlAttribute(PanelHandle(PanelId::batch), kSimultaneous[k], CtrlAttr::BackColor, MakeColor(255, 0, 0));
        VORNAErrorMessage(
            "Error in the number of steps of simultaneous batch parameters",
            Fmt("This batch-assignment cannot be performed!\n\t\t\t\t\t\t           Batchparameter %i is varied in %i "
                "steps, but batchparameter %i is varied in %i steps\n\t\t\t\t\t\t           The number of steps "
                "should be equal in both, as they are varied simultaneously.\n\t\t\t\t\t\t           This should "
                "be corrected before a batch calculation can be performed",
                k, a, k + 1, b));
        mismatch = k;
        break;
    }
    theBatch.batchstep = 0;
    const int deffiles = theBatch.deffileswitch;
    if (deffiles) {
        theBatch.batchsteps = theBatch.numberOfDeffiles;
    } else {
        theBatch.batchsteps = 1;
    }
    for (int r = 0; r < n && r < 9; ++r)
        if (!theBatch.bp[r].simultaneous) theBatch.batchsteps *= theBatch.bp[r].numberOfSteps;
    ShowRunTitle("Batch simulation:\nhold SHIFT pressed to stop");
    if (recording) s.InitialiseRecordResults();
    if (mismatch < 0) {
        MultiStepRun steps;
        s.ChangeBatchParameters(&theBatch, deffiles ? -1 : 0, 0);
    }
    SetPauseNote("");
    HideRunTitle();
    RestoreCalculationState(&state);
    if (deffiles) {
        ClearRemarksBox();
        for (const std::string& line : remarksBefore) AppendRemarksBoxLine(line);
        InitializeRemarks(wp.problemname);
    }
    if (recording) {
        const std::string line = DoneLine();
        ChangeTextBoxLine(PanelHandle(PanelId::recresult), PANEL_RECRESULT_REMARKS, 2, line);
        ChangeTextBoxLine(PanelHandle(PanelId::AS), PANEL_AS_REMARKS, 2, line);
        RecallPanelState(PanelHandle(PanelId::actie), "ActionPanelWhileRecording", 0);
        TakeShownWorkPoint(shownBefore);
        RestoreSweeps(sweepsBefore);
        // The recalled panel holds the status from before the run: say again how this one ended.
        StatusMessage(0);
    }
    DimAndUndimButtonsAfterCalculationsAreDone();
    return 0;
}

int CurveFitRoad()
{
    CalculationServices& s = calculationServices;
    if (!s.ResetCurveFitRunTime || !s.DoCurveFittingCalculations) {
        VORNAErrorMessage("Curve fitting", "Curve fitting is not available in this build.");
        return 0;
    }
    s.ResetCurveFitRunTime();
    Dim(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP, 0);
    ++simulationNumbers.CurveFitSimulationNumber;
    SaveActionPanelBeforeRun("ActionPanelWhileCurveFitting");
    const WorkPoint shownBefore = wp;
    const SweepSettings sweepsBefore = SweepRecord();
    CalculationState state;
    SaveCurrentCalculationState(&state);
    pausestatus = 0;
    {
        MultiStepRun steps;
        s.DoCurveFittingCalculations();
    }
    HideRunTitle();
    if (!(s.keepFittedProblem && s.keepFittedProblem())) RestoreCalculationState(&state);
    RecallPanelState(PanelHandle(PanelId::actie), "ActionPanelWhileCurveFitting", 0);
    TakeShownWorkPoint(shownBefore);
    RestoreSweeps(sweepsBefore);
    StatusMessage(0);   // as after a recording
    DimAndUndimButtonsAfterCalculationsAreDone();
    return 0;
}

}  // namespace

namespace {
std::string pauseNote;
}  // namespace

void SetPauseNote(const std::string& note) { pauseNote = note; }

int Pause(int panel)
{
    // A stop or quit asked for while the calculation ran, before this pause, is not an answer to it.
    const int before = RunInterrupted();
    if (before != 1) return before == 0 ? EndByStop() : 2;
    StatusMessage(2);
    if (!pauseNote.empty()) ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, "PAUSE\n" + pauseNote);
    Dim(PanelHandle(PanelId::eb), PANEL_EB_CONTINUE, 0);
    Dim(PanelHandle(PanelId::ac), PANEL_AC_CONTINUE, 0);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE, 0);
    ProcessDrawEvents();
    int p = 0, c = 0;
    WaitingInPause = 1;
    for (;;) {
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) {
            // Nothing can answer the pause (a run without a user): the run ends as at a stop while it
            // calculates (a batch or fit would only meet the same pause at every step), and the error
            // log says why the calculation ended there.
            VORNAErrorMessage("Pause", "Nobody can answer the pause: the calculation is stopped.");
            StopRequested = 1;
            p = PanelHandle(PanelId::actie);
            c = PANEL_ACTIE_STOP;
            break;
        }
        if ((p == PanelHandle(PanelId::eb) && c == PANEL_EB_CONTINUE) || (p == PanelHandle(PanelId::ac) && c == PANEL_AC_CONTINUE) ||
            (p == PanelHandle(PanelId::actie) && (c == PANEL_ACTIE_CONTINUE || c == PANEL_ACTIE_QUIT)) || IsStop(p, c))
            break;
    }
    WaitingInPause = 0;
    StatusMessage(0);
    if (IsStop(p, c)) {
        // A stop in the pause ends this calculation. In a batch or recording it ends the whole run, as a
        // Stop while a step calculates does: the step in hand is left out and no further step runs. A
        // fit leaves its measurement out and goes on; its own "Stop fitting" ends the fit.
        runOutcome.stoppedInPause = 1;
        if (multiStepRun && (Calculationmode == 1 || Calculationmode == 2)) StopRequested = 1;
        StatusMessage(6);
        DimAndUndimButtonsAfterCalculationsAreDone();
        ProcessDrawEvents();
        return 0;
    }
    if (p == PanelHandle(PanelId::actie) && c == PANEL_ACTIE_QUIT) {
        QuitRequested = 1;
        QuitUserInterface(0);
        return 2;
    }
    HidePanel(p);
    DisplayPanel(panel);
    Dim(PanelHandle(PanelId::eb), PANEL_EB_CONTINUE, 1);
    Dim(PanelHandle(PanelId::ac), PANEL_AC_CONTINUE, 1);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE, 1);
    ProcessDrawEvents();
    return 1;
}

int RunInterrupted()
{
    int p = 0, c = 0;
    while (GetUserEvent(0, &p, &c) > 0)
        if (IsStop(p, c)) StopRequested = 1;
    if (QuitRequested) return 2;
    return StopRequested ? 0 : 1;
}

int PauseOrStop(int panel)
{
    const int r = RunInterrupted();
    if (r == 0) return EndByStop();
    if (r == 2) return 2;
    return pausestatus ? Pause(panel) : 1;
}

void MarkRunControls()
{
    // Stop (also the fit's own on its results panel), the three continue controls and quit, and every
    // panel switch of every panel; a panel whose controls are not built yet is marked as they are built.
    const std::pair<int, int> fixed[] = {{PanelHandle(PanelId::actie), PANEL_ACTIE_STOP},
                                         {PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE},
                                         {PanelHandle(PanelId::actie), PANEL_ACTIE_QUIT},
                                         {PanelHandle(PanelId::eb), PANEL_EB_CONTINUE},
                                         {PanelHandle(PanelId::ac), PANEL_AC_CONTINUE},
                                         {PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP}};
    for (const auto& [panel, control] : fixed)
        WhenControlsBuilt(panel, [panel, control] {
            SetCtrlAttribute(panel, control, CtrlAttr::OperableWhileBusy, 1);
        });
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p))
        WhenControlsBuilt(p, [p] {
            const CtrlCallback switches[] = {&show_action_panel, &show_eb_panel, &show_ac_panel, &show_cf_panel,
                                             &show_cv_panel,     &show_iv_panel, &show_qe_panel, &show_gen_panel};
            for (int c : GetPanelControls(p)) {
                CtrlCallback cb = nullptr;
                void* data = nullptr;
                if (GetCtrlCallback(p, c, &cb, &data) != 0 || !cb) continue;
                for (CtrlCallback s : switches)
                    if (cb == s) SetCtrlAttribute(p, c, CtrlAttr::OperableWhileBusy, 1);
            }
        });
}

void DimAndUndimButtonsAfterCalculationsAreDone()
{
    // Within a batch, recording or fit a calculation's end is not the run's: Stop stays at hand and no
    // new run can be asked for until the last step is done.
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP, multiStepRun ? 0 : 1);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, multiStepRun ? 1 : 0);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, multiStepRun ? 1 : 0);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE, 1);
    Dim(PanelHandle(PanelId::eb), PANEL_EB_CONTINUE, 1);
    Dim(PanelHandle(PanelId::ac), PANEL_AC_CONTINUE, 1);
    const CalculationServices& s = calculationServices;
    if (Calculationmode == 2) {
        const int on = (s.recordingHasResults && s.recordingHasResults()) ? 0 : 1;
        Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS, on);
        Dim(PanelHandle(PanelId::eb), PANEL_EB_RECORDRESULTS, on);
        Dim(PanelHandle(PanelId::ac), PANEL_AC_RECORDRESULTS, on);
    } else if (Calculationmode == 3) {
        const int steps = s.curveFitStepCounter ? s.curveFitStepCounter() : 0;
        Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFITRESULTS, steps > 0 ? 0 : 1);
    }
}

int Simulate(int panel, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::actie)) return 0;
    if (control != PANEL_ACTIE_SINGLESHOT && control != PANEL_ACTIE_BATCH && control != PANEL_ACTIE_RECORD &&
        control != PANEL_ACTIE_CURVEFIT) {
        Calculationmode = -1;
        return 0;
    }
    // A run asked for from inside a running one (a button enabled again during a pause) is refused.
    if (RefuseWhileCalculating("A new calculation")) return 0;
    RunGuard guard;
    QuitRequested = 0;
    Calculationmode = control == PANEL_ACTIE_SINGLESHOT ? 0
                      : control == PANEL_ACTIE_BATCH    ? 1
                      : control == PANEL_ACTIE_RECORD   ? 2
                                                        : 3;
    workpointFromPreviousBatch = 0;
    // A batch, recording or fit runs to its end without a click: its errors are logged as they come and
    // shown, with the steps they came from, in the one popup at its end.
    HoldNotices reports{UserCanAnswer() && Calculationmode != 0, true};
    if (Calculationmode == 1 || Calculationmode == 2) {
        if (theBatch.deffileswitch &&
            static_cast<int>(theBatch.deffilepaths.size()) < MIN_BATCH_DEFINITION_FILES) {
            MessagePopup("Warning", "When varying definition files in the batch, at least two definition files "
                                    "should be chosen!");
            return 0;
        }
        return BatchRoad(control, eventData2);
    }
    if (Calculationmode == 3) return CurveFitRoad();

    ++simulationNumbers.SingleShotSimulationNumber;
    // The step line of an earlier batch is not this run's.
    ResetTextBox(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, "");
    ResetTextBox(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, "");
    ShowRunTitle(Fmt("%s[qw*]<Single shot simulation number %i", 119, simulationNumbers.SingleShotSimulationNumber));
    calculate_withMeta(nullptr, nullptr);
    ResetTextBox(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, "");
    ResetTextBox(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, "");
    HideRunTitle();
    DimAndUndimButtonsAfterCalculationsAreDone();
    return 0;
}

namespace {

bool DefectNumberUsable(int d) { return d >= 0 && d < MAX_BULK_DEFECTS; }

}  // namespace

std::string CalculationFailure()
{
    // What the user stopped in a pause was left out on purpose: its stages and sweeps did not fail.
    if (runOutcome.stoppedInPause != 0) return "";
    // The calculation sets every stage flag to "failed" before its stages and clears each one that
    // completed: a calculation that did not reach its working point failed, with or without sweeps.
    if (runOutcome.WorkPointConvergenceFailure != 0) return "the working point was not calculated";
    // An I-V sweep failed when its first point could not be reached or its last point tried did not
    // converge: a sweep cut by a convergence failure is a failed calculation, whatever points it kept.
    if (actie.sweep[SWEEP_IV].on != 0 && (runOutcome.FirstIVPointConvergenceFailure != 0 || runOutcome.IVConvergenceFailure != 0))
        return "the I-V sweep was cut by a convergence failure";
    // So did a C-V sweep: its curve stops short of what was asked, whatever points it kept.
    if (actie.sweep[SWEEP_CV].on != 0 && (runOutcome.FirstCVPointConvergenceFailure != 0 || runOutcome.CVConvergenceFailure != 0))
        return "the C-V sweep was cut by a convergence failure";
    // So did a QE or C-f sweep, wherever it was cut: after its first point as much as at it.
    if (actie.sweep[SWEEP_QE].on != 0 && runOutcome.QEConvergenceFailure != 0)
        return "the QE sweep was cut by a convergence failure";
    if (actie.sweep[SWEEP_CF].on != 0 && runOutcome.CfConvergenceFailure != 0)
        return "the C-f sweep was cut by a convergence failure";
    // The other sweeps asked for must have computed their points.
    const struct {
        int sweep;
        const char* name;
    } others[] = {{SWEEP_CV, "C-V"}, {SWEEP_CF, "C-f"}, {SWEEP_QE, "QE"}};
    for (const auto& o : others) {
        const SweepAction& s = actie.sweep[static_cast<std::size_t>(o.sweep)];
        if (s.on && s.pointsComputed <= 0) return std::string("the ") + o.name + " sweep was not calculated";
    }
    return "";
}

namespace {

// The calculation of calculate_withMeta: one pass, or two where metastable transitions are on.
int CalculateInPasses(Batch* batch, void* fitter)
{
    if (CheckMETAMode(zonnecel) != 1) return calculate(batch, fitter, 0);
    workpointFromPreviousBatch = 0;
    // The first pass puts the initial-state working point into `wp`: the action record comes back after it.
    const WorkPoint kept = wp;
    const int first = calculate(batch, fitter, 1);
    wp = kept;
    if (first == -1) return -1;
    CellParameters saved;
    CopyCellParameters(saved, zonnecel);
    for (int l = 0; l < zonnecel.numberOfLayers && l < MAX_LAYERS; ++l) {
        const double factor = schaal.density[l] / kPerCubicCentimetreToPerCubicMetre;
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            const MetaStableDefectParameters& tr = zonnecel.layer[l].metadefect[t];
            if (tr.allowmeta != 1) continue;
            // A transition whose defects are not chosen yet has nothing to carry over.
            if (!DefectNumberUsable(tr.DonorDefect) || !DefectNumberUsable(tr.AcceptorDefect)) continue;
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k)
                for (int d : {tr.DonorDefect, tr.AcceptorDefect})
                    CopyProfile(zonnecel.layer[l].srh[d][k].Nt, parameterset3.srh[l][d][k].Nt, factor);
        }
    }
    const int second = calculate(batch, fitter, 0);
    zonnecel = saved;
    return second;
}

}  // namespace

int calculate_withMeta(Batch* batch, void* fitter)
{
    // After a quit the remaining steps of a batch or fit calculate nothing.
    if (QuitRequested) return -1;
    RunGuard guard;
    const int result = CalculateInPasses(batch, fitter);
    NoteCalculationOutcome();
    return result;
}

void NoteCalculationOutcome()
{
    // A calculation that did not give what was asked of it failed the run; one the user stopped did not.
    if (!StopRequested && !QuitRequested && !CalculationFailure().empty())
        RaiseWorstOutcome(VORNA_EXIT_CALCULATION_FAILED);
}

void SaveCurrentCalculationState(CalculationState* state)
{
    CopyCellParameters(state->cell, zonnecel);
    state->parameterSet1 = parameterset1;
    pausestatus = SweepRecord().pause;
    TakeCellReferences();
    state->actionWorkPoint = wp;
    state->initialWorkPoint = secondwp;
    state->pauseStatus = pausestatus;
    state->qeMode = generatieparameters.qeMode;
    state->qePhotons = generatieparameters.qePhotons;
    state->qePower = generatieparameters.qePower;
    state->frontReflection = Rfront;
    state->frontTransmission = Tfront;
    for (int i = 0; i < MAX_INTERFACES; ++i) {
        state->ifIntrabandTunneling[i] = zonnecel.interface[i].intrabandTunneling;
        for (int j = 0; j < MAX_INTERFACE_DEFECTS; ++j)
            state->ifTrapTunneling[i][j] = zonnecel.interface[i].ifdefect[j].tunnelingToTrap;
    }
}

void RestoreCalculationState(const CalculationState* state)
{
    CopyCellParameters(zonnecel, state->cell);
    parameterset1 = state->parameterSet1;
    // The globals shown with the working points go back first, so the panels show the saved values.
    pausestatus = state->pauseStatus;
    generatieparameters.qeMode = state->qeMode;
    generatieparameters.qePhotons = state->qePhotons;
    generatieparameters.qePower = state->qePower;
    Rfront = state->frontReflection;
    Tfront = state->frontTransmission;
    wp = state->actionWorkPoint;
    secondwp = state->initialWorkPoint;
    ShowWorkPoint(false);
    ShowWorkPoint(true);
    SweepRecord().pause = pausestatus;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, pausestatus);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, Rfront);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, Tfront);
    CellReferenceRecord().voltageAppliedTo = wp.voltageAppliedTo;
    CellReferenceRecord().cellReference = wp.cellReference;
    ShowCellReferences();
    for (int i = 0; i < MAX_INTERFACES; ++i) {
        zonnecel.interface[i].intrabandTunneling = state->ifIntrabandTunneling[i];
        for (int j = 0; j < MAX_INTERFACE_DEFECTS; ++j)
            zonnecel.interface[i].ifdefect[j].tunnelingToTrap = state->ifTrapTunneling[i][j];
    }
    if (startupServices.prepare_celldef_panel) startupServices.prepare_celldef_panel(zonnecel, nullptr);
    ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, parameterset1.problemname);
    ProcessDrawEvents();
}
