// Availability of the calculate controls, clear all and quit.
#include <string>

#include "app/panels.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/sweepcounts.h"
#include "app/version.h"
#include "measure/ivlist.h"
#include "model/datalist.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "script/script.h"

namespace {

void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }
void Show(int panel, int control, int visible) { SetCtrlAttribute(panel, control, CtrlAttr::Visible, visible); }

void SwitchMISOff()
{
    SetCtrlVal(actiepanelhandle, PANEL_ACTIE_MIS_ON, 0);
    MIS_mode = 0;
}

}  // namespace

void DimUnDimActionButtons()
{
    const int a = actiepanelhandle;
    int d = 0, n = 0, b1 = 0;
    GetCtrlVal(batchpanelhandle, 119, &d);
    GetNumListItems(batchdeffilepanelhandle, 3, &n);
    GetCtrlAttribute(batchpanelhandle, 91, CtrlAttr::Visible, &b1);
    if (b1 < 0) b1 = 0;
    const bool f = AllFilesFound != 0, l = zonnecel.numberOfLayers >= 1;
    const CalculationServices& s = calculationServices;
    const int r = s.recorderItems ? s.recorderItems() : 0;
    int status = 0;
    if (!f) {
        Dim(a, PANEL_ACTIE_SINGLESHOT, 1);
        status = 4;
    } else if (l) {
        Dim(a, PANEL_ACTIE_SINGLESHOT, 0);
        status = 0;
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
    if (batchPossible) {
        Dim(a, PANEL_ACTIE_BATCH, 0);
        status = 0;
        Dim(a, PANEL_ACTIE_RECORD, (r >= 1 && s.InitialiseRecordResults) ? 0 : 1);
    } else {
        Dim(a, PANEL_ACTIE_BATCH, 1);
        Dim(a, PANEL_ACTIE_RECORD, 1);
    }
    Dim(a, 49, (f && l && b1) ? 0 : 1);
    Dim(a, PANEL_ACTIE_CURVEFIT, 1);
    StatusMessage(status);
    SetCtrlVal(batchpanelhandle, 49, n);
}

int wis_alles(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (RefuseWhileCalculating("Clear all")) return 0;
    ClearDataList();
    kleurindex = 0;
    SingleShotSimulationNumber = BatchSimulationNumber = CurveFitSimulationNumber = 0;
    if (startupServices.ClearScriptGraph) startupServices.ClearScriptGraph();
    InitialiseScriptVariables(theScript);
    const struct {
        int panel;
        std::initializer_list<int> graphs;
    } graphs[] = {{ebpanelhandle, {22, 10, 24, 25}}, {acpanelhandle, {15, 10, 16, 17}}, {ivpanelhandle, {3, 26}},
                  {cvpanelhandle, {2, 9, 15, 16}},   {cfpanelhandle, {10, 12, 11, 13}}, {qepanelhandle, {2}},
                  {generationpanelhandle, {13, 10}}, {recresultpanelhandle, {5}},      {ASpanelhandle, {5}}};
    for (const auto& g : graphs)
        for (int c : g.graphs) DeleteGraphPlot(g.panel, c, -1, VAL_IMMEDIATE_DRAW);
    const int a = actiepanelhandle;
    for (int c : {57, 28, 52, 51}) Dim(a, c, 1);
    Dim(a, PANEL_ACTIE_SETPROBLEM, 0);
    Dim(a, PANEL_ACTIE_SINGLESHOT, 0);
    for (int c : {58, 63, 62, 61, 60, 59, 44}) Dim(a, c, 1);
    for (int c : {43, 44, 47, 46, 45, 31, 42}) Dim(ebpanelhandle, c, 1);
    for (int c : {34, 25, 27, 21, 29, 28, 26}) Dim(acpanelhandle, c, 1);
    for (int c : {36, 38, 44, 40, 39, 37}) Dim(ivpanelhandle, c, 1);
    for (int c : {10, 12, 13, 20, 15, 14}) Dim(qepanelhandle, c, 1);
    for (int c : {29, 30, 38, 37, 36, 35}) Dim(generationpanelhandle, c, 1);
    OccupationMinimum = 1e30;
    OccupationMaximum = -1e30;
    ClearListCtrl(ivpanelhandle, 46);
    SelectSimulatedIVParameters(ivpanelhandle, 46, EVENT_COMMIT, nullptr, 0, 0);
    ClearListCtrl(ivpanelhandle, 59);
    return 0;
}

int stoppen(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const std::string title = Fmt("%s<Quit %s", PRODUCT_TEXT);
    const std::string question = Fmt("%s<Do you really want to quit %s ?", PRODUCT_TEXT);
    if (ConfirmPopup(title, question) == 1) {
        // A running batch or fit calculates no further step once the user has quit.
        QuitRequested = 1;
        QuitUserInterface(0);
    }
    return 0;
}
