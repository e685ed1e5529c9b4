#include "app/startup.h"

#include <cstdio>
#include <string>

#include "app/deffile_panels.h"
#include "app/panels.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/status.h"
#include "app/sweepcounts.h"
#include "app/workpoint_panels.h"
#include "app/solvestage.h"

#include "results/occupation.h"
#include "results/ivlist.h"
#include "model/batchrecords.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "app/records_panels.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "model/generation_record.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/currents.h"
#include "solver/calcvars.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"
#include "measure/sweephooks.h"
#include "results/aspanel.h"
#include "results/resultpanels.h"
#include "problemfile/lifecycle.h"
#include "solver/normalisation.h"
#include "model/globals.h"

StartupServices startupServices;

DiagnosticSwitches diagnosticSwitches;

namespace {

struct DiagnosticSwitch {
    int* value;
    int control;
    int initial;
};
const DiagnosticSwitch kSwitches[] = {
    {&diagnosticSwitches.teken_Jn, PANEL_CDIAGNOSE_TEKEN_JN, 1},
    {&diagnosticSwitches.teken_Jp, PANEL_CDIAGNOSE_TEKEN_JP, 1},
    {&diagnosticSwitches.teken_Jdisplacement, PANEL_CDIAGNOSE_TEKEN_JDISP, 1},
    {&versieschatting, PANEL_CDIAGNOSE_VERSIESCHATTING, 0},
    {&calculation_of_current, PANEL_CDIAGNOSE_CURRENTPLACEMENT, 1},
    {&diagnosticSwitches.VersieJacobiaan, PANEL_CDIAGNOSE_VERSIEJACOBIAAN, 0},
    {&diagnosticSwitches.coef_dc, PANEL_CDIAGNOSE_COEF_DC, 0},
    {&diagnosticSwitches.coef_dc_if, PANEL_CDIAGNOSE_COEF_DC_IF, 0},
    {&diagnosticSwitches.coef_thermionic, PANEL_CDIAGNOSE_COEF_THERMIONIC, 1},
    {&diagnosticSwitches.coef_Bern, PANEL_CDIAGNOSE_COEF_BERN, 1},
    {&diagnosticSwitches.VersieRecombinatie, PANEL_CDIAGNOSE_VERSIERECOMBINATIE, 0},
    {&diagnosticSwitches.VersieKD, PANEL_CDIAGNOSE_VERSIEKD, 1},
    {&diagnosticSwitches.exclude_lines1, PANEL_CDIAGNOSE_EXCLUDELINES, 0},
    {&diagnosticSwitches.VersieJac, PANEL_CDIAGNOSE_VERSIEJAC, 0},
};

}  // namespace

void InitialiseDiagnostics()
{
    for (const DiagnosticSwitch& s : kSwitches) *s.value = s.initial;
    diagnosticSwitches.NumericalDiagnosticsEnable = 0;
    // Shown as the panels' controls are built (see LoadPanel).
    WhenControlsBuilt(PanelHandle(PanelId::CDiagnose), [] {
        for (const DiagnosticSwitch& s : kSwitches)
            if (s.value != &diagnosticSwitches.VersieKD) SetCtrlVal(PanelHandle(PanelId::CDiagnose), s.control, s.initial);
    }, "diagnostics");
    WhenControlsBuilt(PanelHandle(PanelId::morenumerical), [] {
        SetCtrlAttribute(PanelHandle(PanelId::morenumerical), PANEL_MORENUMERICAL_DIAGNOSTICS, CtrlAttr::Visible, 0);
    }, "diagnostics");
}

int CDiagnostics(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    for (const DiagnosticSwitch& s : kSwitches) SetCtrlVal(PanelHandle(PanelId::CDiagnose), s.control, *s.value);
    InstallPopup(PanelHandle(PanelId::CDiagnose));
    for (;;) {
        int p = 0, c = 0;
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) break;   // nothing can answer the popup: it closes as it stands
        if (p == PanelHandle(PanelId::CDiagnose) && c == PANEL_CDIAGNOSE_CLOSE) break;
    }
    RemovePopup(PanelHandle(PanelId::CDiagnose));
    for (const DiagnosticSwitch& s : kSwitches) GetCtrlVal(PanelHandle(PanelId::CDiagnose), s.control, s.value);
    return 0;
}

// What the other subsystems call of the shell, and what the shell calls of them, connected once the
// panels are loaded.
void InstallShellHooks()
{
    calculationServices.onder_belichting = SolveAndNote;
    calculationServices.volgende_iv_punt = StepAndNote;
    resultPanelWriters.admittance = AS_naar_file;
    ProblemLifecycleHooks& h = problemLifecycleHooks;
    h.solutionsInvalidated = [] {
        runOutcome.EquilibriumConvergenceFailure = runOutcome.ShortCircuitConvergenceFailure = runOutcome.WorkPointConvergenceFailure = 1;
        workpointFromPreviousBatch = 0;
    };
    h.dimLightSourceBlocks = DimLightSourceBlocks;
    h.dimCutoffWavelength = DimCutoffWavelength;
    h.dimGenerationFile = DimGenerationFile;
    h.dimUnDimActionButtons = DimUnDimActionButtons;
    h.calculateIdealCurrentFromGenerationFile = [](int panel, WorkPoint& point) {
        CalculateIdealCurrentFromGenerationFile(panel, &point);
    };
    h.setSecondGenerationMode = [](int mode) { secondGeneration_Mode = mode; };
}

void Initialise()
{
    InitialisePanels();
    MarkRunControls();
    // A closed window never ends the program: when none is left on the screen the action panel returns.
    SetNothingShownHandler([] { DisplayPanel(PanelHandle(PanelId::actie)); });
    InstallShellHooks();
    InitialiseBatch(theBatch);
    // The start-up's reports go to the log, started anew; a log of an earlier start in this process is
    // done with. The log that the start-up opens stays open for the run: a script that asks for a log
    // started anew then adds to it rather than remove the reports of the start.
    if (VORNAErrorLogFileHandle > 0) CloseFile(VORNAErrorLogFileHandle);
    VORNAErrorLogFileHandle = 0;
    ErrorMessageNumber = 0;
    ErrorMessageMode = 2;
    if (startupServices.PrepareTemporaryFolder) startupServices.PrepareTemporaryFolder();
    if (startupServices.InitialiseScript) startupServices.InitialiseScript();
    if (startupServices.InitialiseScriptEditor) startupServices.InitialiseScriptEditor();
    if (startupServices.InitialiseCurveFitter) startupServices.InitialiseCurveFitter();
    ErrorMessageMode = 0;
    ActionListMode = 0;
    InitialiseDiagnostics();
    InitialiseShownWorkPoint(wp);
    InitialiseShownWorkPoint(secondwp);
    // The panel file holds the working points' first values; from here on the records are the
    // working points, and the panels show them.
    TakeWorkPointDefaults();
    TakeSweepDefaults();
    // The initial working point starts with the action panel's light files; its own panel shows
    // them, so that the settings written from the panels name files that exist.
    WhenControlsBuilt(PanelHandle(PanelId::secondwp), [spectrum = secondwp.spectrumFile, generation = secondwp.generationFile] {
        ShowFileNameText(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SPECTRUMFILE, spectrum);
        ShowFileNameText(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENERATIONFILE, generation);
    });
    InitialiseInputParameters(parameterset1);
    ShowNewSettings();
    InitialiseCalculationParameters(parameterset3, parameterset1, wp);
    InitialiseGenerationParameters(generatieparameters, nullptr);
    InitialiseGenerationParameters(secondgeneratieparameters, nullptr);
    for (CalculationVariables* cv : {&currentCalcVars, &evenwichtcv, &kortsluitcv, &werkpuntcv})
        InitialiseCalculationVariables(*cv);
    CreateCalculationVariables(currentCalcVars, &generatieparameters, &parameterset3, 1, 1);
    InitialiseParameterset2(zonnecel);
    ShowNewSettings();
    if (startupServices.prepare_celldef_panel) startupServices.prepare_celldef_panel(zonnecel, nullptr);
    ClearOccupationRange();
    kleurindex = 0;
    simulationNumbers = SimulationNumbers{};
    StatusMessage(3);
    DimCutoffWavelength(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, EVENT_COMMIT, nullptr, 1, -3);
    META_Mode = 0;
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_META, CtrlAttr::Visible, META_Mode);
    VisibilitySimulatedIVParameters(nullptr);
    AllFilesFound = 1;
    MIS_mode = 0;
}

void Terminate()
{
    FreeGenerationParameters(generatieparameters);
    FreeGenerationParameters(secondgeneratieparameters);
    FreeCalculationParameters(parameterset3);
    for (CalculationVariables* cv : {&currentCalcVars, &evenwichtcv, &kortsluitcv, &werkpuntcv})
        FreeRecdataStructures(*cv);
    for (CalculationVariables* cv : {&currentCalcVars, &evenwichtcv, &kortsluitcv, &werkpuntcv})
        FreeIFRecdataStructures(*cv);
}

