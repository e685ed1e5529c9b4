// The set-problem dialog: the device edited on the cell definition panel becomes the committed
// problem, from which every calculation starts.
#include <algorithm>

#include "app/panels.h"
#include "app/runstate.h"
#include "model/conversion.h"
#include "model/parameters.h"
#include "model/records.h"
#include "physics/flatband.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "problemfile/problem_globals.h"

namespace {

constexpr int kCellRfront = 9;
constexpr int kCellTfront = 8;
constexpr int kCellIlluminationSide = 5;
constexpr int kCellVoltageAppliedTo = 4;
constexpr int kCellReference = 3;
constexpr int kCellCancel = 40;
constexpr int kCellAccept = 41;

constexpr int kActionSetProblem = 39;
constexpr int kActionStop = 48;
constexpr int kBatchDefFileList = 3;
constexpr int kBatchNumberOfDefFiles = 49;

// Points the check of referenced files at a device for as long as it lives.
class CheckedCellScope {
public:
    explicit CheckedCellScope(CellParameters& cell) { SetCellUnderFileCheck(&cell); }
    ~CheckedCellScope() { SetCellUnderFileCheck(nullptr); }
    CheckedCellScope(const CheckedCellScope&) = delete;
    CheckedCellScope& operator=(const CheckedCellScope&) = delete;
};

// Waits for the accept or cancel control of the cell panel; every other event keeps the
// dialog open. Returns the ending control, or 0 when nothing can answer the wait.
int WaitForDialogEnd() {
    for (;;) {
        int panel = 0;
        int control = 0;
        int event = GetUserEvent(1, &panel, &control);
        if (event < 0) return 0;
        if (event == EVENT_COMMIT && panel == cellpanelhandle &&
            (control == kCellAccept || control == kCellCancel))
            return control;
    }
}

void SeedBatchDefinitionFileList() {
    int count = 0;
    GetNumListItems(batchdeffilepanelhandle, kBatchDefFileList, &count);
    if (count < 2) {
        ClearListCtrl(batchdeffilepanelhandle, kBatchDefFileList);
        InsertListItem(batchdeffilepanelhandle, kBatchDefFileList, 0, parameterset1.problemname,
                       parameterset1.problempath);
        InsertListItem(batchdeffilepanelhandle, kBatchDefFileList, 1, parameterset1.problemname,
                       parameterset1.problempath);
        count = 0;
        GetNumListItems(batchdeffilepanelhandle, kBatchDefFileList, &count);
    }
    SetCtrlVal(batchpanelhandle, kBatchNumberOfDefFiles, count);
}

}  // namespace

int SetProblem(int, int, int event, void*, int, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    // The committed device must not change under a running calculation (also not inside its pause).
    if (RefuseWhileCalculating("Set problem")) return 0;

    GetCtrlVal(cellpanelhandle, kCellRfront, &Rfront);
    GetCtrlVal(cellpanelhandle, kCellTfront, &Tfront);
    HidePanel(actiepanelhandle);
    current_cell = zonnecel;

    int ending = 0;
    if (eventData2 >= 0) {
        if (problemLifecycleHooks.sideIllumination)
            problemLifecycleHooks.sideIllumination(cellpanelhandle, kCellIlluminationSide, EVENT_COMMIT, nullptr,
                                                   0, 0);
        DisplayPanel(cellpanelhandle);
        ending = WaitForDialogEnd();
        HidePanel(cellpanelhandle);
    }

    if (ending == kCellAccept) {
        // The check examines the device that is about to be committed, so that what it corrects
        // (browsed files, fall-backs) is what gets committed.
        {
            CheckedCellScope scope(current_cell);
            AllFilesFound = CanAllFilesBeFound(CHECKFILES_INTERACTIVE);
        }
        if (AllFilesFound != 0) {
            zonnecel = current_cell;
            GetCtrlVal(cellpanelhandle, kCellRfront, &Rfront);
            GetCtrlVal(cellpanelhandle, kCellVoltageAppliedTo, &zonnecel.voltageAppliedTo);
            GetCtrlVal(cellpanelhandle, kCellReference, &zonnecel.cellReference);
            parameterset2_to_1(zonnecel);
            if (problemLifecycleHooks.solutionsInvalidated) problemLifecycleHooks.solutionsInvalidated();
        }
        const int n = std::clamp(zonnecel.numberOfLayers, 0, MAX_LAYERS);
        CheckContactsWithActualLayerParameters(-1, zonnecel.leftContact, zonnecel.layer[0], 16);
        if (n >= 1) CheckContactsWithActualLayerParameters(+1, zonnecel.rightContact, zonnecel.layer[n - 1], 16);
    }

    SeedBatchDefinitionFileList();
    SetCtrlAttribute(actiepanelhandle, kActionSetProblem, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(actiepanelhandle, kActionStop, CtrlAttr::Dimmed, 1);
    ProcessDrawEvents();
    DisplayPanel(actiepanelhandle);
    return 0;
}
