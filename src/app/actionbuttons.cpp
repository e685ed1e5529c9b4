// Availability of the calculate controls, clear all and quit.
#include <string>

#include "app/panels.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/sweepcounts.h"
#include "model/version.h"
#include "results/occupation.h"
#include "results/ivlist.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "model/globals.h"

namespace {

// A value of 1 dims the control and 0 enables it, so callers pass the reverse of "possible".
void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }
void Show(int panel, int control, int visible) { SetCtrlAttribute(panel, control, CtrlAttr::Visible, visible); }

// The MIS setting is held in the sweep record, the panel switch and MIS_mode, and all three are
// cleared together so that they agree. Hiding the MIS controls is left to the caller.
void SwitchMISOff()
{
    SweepRecord().misOn = 0;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_MIS_ON, 0);
    MIS_mode = 0;
}

}  // namespace

// Works out what can be started from the files found, the number of layers, the batch settings and
// the installed services. The status is decided in steps and sent once at the end: 4 when files
// are missing, 3 when there is no layer, 0 otherwise. The batch test comes after the others and
// can still turn 3 or 4 into 0.
void DimUnDimActionButtons()
{
    const int a = PanelHandle(PanelId::actie);
    const int d = theBatch.deffileswitch, n = static_cast<int>(theBatch.deffilepaths.size());
    int b1 = 0;
    // The visibility of the first batch parameter stands for "a batch parameter is set up". A
    // negative answer is counted as not visible, because the test below takes b1 as true for any
    // nonzero value.
    GetCtrlAttribute(PanelHandle(PanelId::batch), PANEL_BATCH_PARAMETER1, CtrlAttr::Visible, &b1);
    if (b1 < 0) b1 = 0;
    const bool f = AllFilesFound != 0, l = zonnecel.numberOfLayers >= 1;
    const CalculationServices& s = calculationServices;
    // Services are optional callables, so each is tested before use. Without a recorder service
    // the count is 0 and the record button stays dimmed.
    const int r = s.recorderItems ? s.recorderItems() : 0;
    int status = 0;
    if (!f) {
        Dim(a, PANEL_ACTIE_SINGLESHOT, 1);
        status = 4;
    } else if (l) {
        Dim(a, PANEL_ACTIE_SINGLESHOT, 0);
        status = 0;
        // Where MIS is not allowed, hiding its controls is not enough: a switch left on would stay
        // in the sweep record, so it is turned off too.
        if (IsMISModeAllowed()) {
            Show(a, PANEL_ACTIE_MIS_ON, 1);
            Show(a, PANEL_ACTIE_MISBLOCK, 1);
        } else {
            Show(a, PANEL_ACTIE_MISBLOCK, 0);
            Show(a, PANEL_ACTIE_MIS_ON, 0);
            Show(a, PANEL_ACTIE_MISLED, 0);
            SwitchMISOff();
        }
    } else {
        Dim(a, PANEL_ACTIE_SINGLESHOT, 1);
        status = 3;
        SwitchMISOff();
        Show(a, PANEL_ACTIE_MIS_ON, 0);
        Show(a, PANEL_ACTIE_MISLED, 0);
    }
    // Batches, recordings and curve fits wait for their subsystems: their controls stay dimmed until
    // those are installed.
    const bool batchPossible = s.ChangeBatchParameters && ((f && l && b1) || (d && n >= 2));
    // A batch over definition files needs neither a layer nor the file check. With no layer, the
    // switch on and 2 paths, single shot stays dimmed, batch is enabled and the status goes from 3
    // to 0; with 1 path it stays 3.
    if (batchPossible) {
        Dim(a, PANEL_ACTIE_BATCH, 0);
        status = 0;
        Dim(a, PANEL_ACTIE_RECORD, (r >= 1 && s.InitialiseRecordResults) ? 0 : 1);
    } else {
        Dim(a, PANEL_ACTIE_BATCH, 1);
        Dim(a, PANEL_ACTIE_RECORD, 1);
    }
    // The batch set-up opens whenever there is a cell to vary: it is where the first batch row is made.
    Dim(a, PANEL_ACTIE_PARAMETERBATCH, l ? 0 : 1);
    // The order of the tests matters: curveFitReady is called only after it is known to be
    // installed and the cell can be calculated.
    const bool fitPossible = f && l && s.DoCurveFittingCalculations && s.curveFitReady && s.curveFitReady();
    Dim(a, PANEL_ACTIE_CURVEFIT, fitPossible ? 0 : 1);
    StatusMessage(status);
    // The stored count is derived from the path list, and is renewed here together with the field
    // that shows it.
    theBatch.numberOfDeffiles = n;
    SetCtrlVal(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, n);
}

// Returns 0 whether the results were cleared, the user declined or a calculation was running, so a
// caller cannot tell these apart by the result.
int wis_alles(int, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    // This comes before the event data is looked at, so the script's clear command is refused
    // during a calculation as well.
    if (RefuseWhileCalculating("Clear all")) return 0;
    // Every simulated result goes: the user is asked first (code that calls with event data 2 = -1, the
    // script's clear command, shows no dialog).
    if (eventData2 >= 0 && pointer_naar_eerste != nullptr &&
        ConfirmPopup("Clear all", "This will delete all simulated results.\nAre you sure you want to continue?") != 1)
        return 0;
    ClearDataList();
    // The colour index and the simulation numbers start again with the emptied list.
    kleurindex = 0;
    simulationNumbers = SimulationNumbers{};
    if (startupServices.ClearScriptGraph) startupServices.ClearScriptGraph();
    if (startupServices.InitialiseScript) startupServices.InitialiseScript();
    // Each panel is paired with its own graphs, so a new result graph needs an entry here to be
    // emptied. The braced lists live as long as the table, since they initialise its members
    // directly.
    const struct {
        int panel;
        std::initializer_list<int> graphs;
    } graphs[] = {
        {PanelHandle(PanelId::eb), {PANEL_EB_BANDGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_FTGRAPH}},
        {PanelHandle(PanelId::ac),
         {PANEL_AC_POTENTIALPHASEGRAPH, PANEL_AC_CURRENTPHASEGRAPH, PANEL_AC_CURRENTAMPLITUDEGRAPH,
          PANEL_AC_POTENTIALAMPLITUDEGRAPH}},
        {PanelHandle(PanelId::iv), {PANEL_IV_JVGRAPH, PANEL_IV_IVGRAPH}},
        {PanelHandle(PanelId::cv),
         {PANEL_CV_MOTTSCHOTTKYGRAPH, PANEL_CV_CAPACITANCEGRAPH, PANEL_CV_CONDUCTANCEGRAPH, PANEL_CV_DOPINGGRAPH}},
        {PanelHandle(PanelId::cf),
         {PANEL_CF_NYQUISTGRAPH, PANEL_CF_CAPACITANCEGRAPH, PANEL_CF_CONDUCTANCEGRAPH, PANEL_CF_GOVERFGRAPH}},
        {PanelHandle(PanelId::qe), {PANEL_QE_QEGRAPH}},
        {PanelHandle(PanelId::generation), {PANEL_GENERATION_PROFILEGRAPH, PANEL_GENERATION_FTGRAPH}},
        {PanelHandle(PanelId::recresult), {PANEL_RECRESULT_RESULTSGRAPH}},
        {PanelHandle(PanelId::AS), {PANEL_AS_RESULTSGRAPH}}};
    for (const auto& g : graphs)
        for (int c : g.graphs) DeleteGraphPlot(g.panel, c, -1, VAL_IMMEDIATE_DRAW);
    const int a = PanelHandle(PanelId::actie);
    // With no results left, the buttons that open them are dimmed, here and in the result panels'
    // links to one another below.
    for (int c : {PANEL_ACTIE_CLEARALL, PANEL_ACTIE_RESULTS, PANEL_ACTIE_RECORDRESULTS, PANEL_ACTIE_CURVEFITRESULTS})
        Dim(a, c, 1);
    Dim(a, PANEL_ACTIE_SETPROBLEM, 0);
    Dim(a, PANEL_ACTIE_SINGLESHOT, 0);
    for (int c : {PANEL_ACTIE_OPENEB, PANEL_ACTIE_OPENGEN, PANEL_ACTIE_OPENAC, PANEL_ACTIE_OPENIV, PANEL_ACTIE_OPENCV,
                  PANEL_ACTIE_OPENCF, PANEL_ACTIE_OPENQE})
        Dim(a, c, 1);
    for (int c : {PANEL_EB_OPENGEN, PANEL_EB_OPENIV, PANEL_EB_OPENAC, PANEL_EB_OPENCV, PANEL_EB_OPENCF, PANEL_EB_OPENQE,
                  PANEL_EB_RECORDRESULTS})
        Dim(PanelHandle(PanelId::eb), c, 1);
    for (int c : {PANEL_AC_RECORDRESULTS, PANEL_AC_OPENEB, PANEL_AC_OPENGEN, PANEL_AC_OPENIV, PANEL_AC_OPENCV,
                  PANEL_AC_OPENCF, PANEL_AC_OPENQE})
        Dim(PanelHandle(PanelId::ac), c, 1);
    for (int c :
         {PANEL_IV_OPENEB, PANEL_IV_OPENGEN, PANEL_IV_OPENAC, PANEL_IV_OPENCV, PANEL_IV_OPENCF, PANEL_IV_OPENQE})
        Dim(PanelHandle(PanelId::iv), c, 1);
    for (int c :
         {PANEL_QE_OPENEB, PANEL_QE_OPENGEN, PANEL_QE_OPENIV, PANEL_QE_OPENAC, PANEL_QE_OPENCV, PANEL_QE_OPENCF})
        Dim(PanelHandle(PanelId::qe), c, 1);
    for (int c : {PANEL_GENERATION_OPENEB, PANEL_GENERATION_OPENIV, PANEL_GENERATION_OPENAC, PANEL_GENERATION_OPENCV,
                  PANEL_GENERATION_OPENCF, PANEL_GENERATION_OPENQE})
        Dim(PanelHandle(PanelId::generation), c, 1);
    ClearOccupationRange();
    ClearListCtrl(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST);
    // The list's own callback is run by hand with a commit, after the list has been emptied, so
    // that it works on the empty list.
    SelectSimulatedIVParameters(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, EVENT_COMMIT, nullptr, 0, 0);
    ClearListCtrl(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST);
    if (startupServices.HideAllMeasurements) startupServices.HideAllMeasurements();
    return 0;
}

// Returns 0 after a yes and 1 after a no; events other than a commit return 0 and ask nothing.
int stoppen(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const std::string title = Fmt("%s<Quit %s", PRODUCT_TEXT);
    const std::string question = Fmt("%s<Do you really want to quit %s ?", PRODUCT_TEXT);
    if (ConfirmPopup(title, question) == 1) {
        // A running batch or fit calculates no further step once the user has quit.
        QuitRequested = 1;
        QuitUserInterface(0);
        return 0;
    }
    // Answered no: the commit goes no further, so a pause waiting for quit does not take it as one.
    return 1;
}

// The answer of stoppen is dropped and 0 is returned for every event.
int CloseActionPanel(int panel, int event, void*, int, int)
{
    // Closing the main window is asking to quit; the question decides, as for the quit control.
    if (event == EVENT_CLOSE) stoppen(panel, PANEL_ACTIE_QUIT, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

// Closing a set-up window acts as a click on its closing button, so that button's own handling
// runs. A panel outside the table gets no click, but its close event still returns 1.
int CloseSetUpAsDone(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE) return 0;
    const std::pair<int, int> kDone[] = {{PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE},
                                         {PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_RETURN},
                                         {PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_CLOSE}};
    for (const auto& [setUp, done] : kDone)
        if (panel == setUp) SimulateClick(panel, done);
    // The close is taken by Done alone: the window stays where Done refused.
    return 1;
}
