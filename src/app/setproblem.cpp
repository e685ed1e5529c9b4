// The set-problem dialog: the device edited on the cell definition panel becomes the committed
// problem, from which every calculation starts.
#include <algorithm>

#include "app/panels.h"
#include "app/records_panels.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "app/workpoint_record.h"
#include "model/conversion.h"
#include "model/parameters.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/flatband.h"
#include "problemfile/contactupdate.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "problemfile/problem_globals.h"
#include "model/globals.h"

namespace {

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
        if (event == EVENT_COMMIT && panel == PanelHandle(PanelId::cell) &&
            (control == PANEL_CELL_ACCEPT || control == PANEL_CELL_CANCEL))
            return control;
    }
}

// A batch over definition files needs two files: while the batch has fewer, it holds the present
// problem twice, so that switching the batch over definition files on offers a runnable list.
void SeedBatchDefinitionFileList() {
    std::vector<std::string>& paths = theBatch.deffilepaths;
    if (static_cast<int>(paths.size()) < MIN_BATCH_DEFINITION_FILES) {
        paths.assign(2, parameterset1.problempath);
        const int list = PanelHandle(PanelId::batchdeffile);
        ClearListCtrl(list, PANEL_BATCHDEFFILE_DEFFILES);
        for (const std::string& path : paths)
            InsertListItem(list, PANEL_BATCHDEFFILE_DEFFILES, -1, parameterset1.problemname, path);
    }
    theBatch.numberOfDeffiles = static_cast<int>(paths.size());
    SetCtrlVal(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, theBatch.numberOfDeffiles);
}

}  // namespace

int SetProblem(int, int, int event, void*, int, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    // The committed device must not change under a running calculation (also not inside its pause).
    if (RefuseWhileCalculating("Set problem")) return 0;

    GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, &Rfront);
    GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, &Tfront);
    HidePanel(PanelHandle(PanelId::actie));
    current_cell = zonnecel;
    // The panel shows the edit copy, not what an earlier, cancelled dialog left on it.
    if (problemLifecycleHooks.prepareCelldefPanel) problemLifecycleHooks.prepareCelldefPanel(current_cell, nullptr);

    int ending = 0;
    TakeDialogLoadMark();
    if (eventData2 >= 0) {
        if (problemLifecycleHooks.sideIllumination)
            problemLifecycleHooks.sideIllumination(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, EVENT_COMMIT, nullptr,
                                                   0, 0);
        DisplayPanel(PanelHandle(PanelId::cell));
        ending = WaitForDialogEnd();
        HidePanel(PanelHandle(PanelId::cell));
    }

    // A file loaded in the dialog is the problem, whichever button ends it: Cancel drops the edits made
    // after the load, and the loaded problem is set as Set (accept) sets it (its contacts checked against
    // its layers), so that it is calculated as the device the panels name.
    if (ending == PANEL_CELL_CANCEL && TakeDialogLoadMark()) {
        current_cell = zonnecel;
        ending = PANEL_CELL_ACCEPT;
    }
    if (ending == PANEL_CELL_ACCEPT) {
        // The check examines the device that is about to be committed, so that what it corrects
        // (browsed files, fall-backs) is what gets committed.
        {
            CheckedCellScope scope(current_cell);
            AllFilesFound = CanAllFilesBeFound(CHECKFILES_INTERACTIVE);
        }
        if (AllFilesFound != 0) {
            zonnecel = current_cell;
            GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, &Rfront);
            zonnecel.voltageAppliedTo = CellReferenceRecord().voltageAppliedTo;
            zonnecel.cellReference = CellReferenceRecord().cellReference;
            DeriveAndConvert(zonnecel);
            ShowConvertedCell();
            if (problemLifecycleHooks.solutionsInvalidated) problemLifecycleHooks.solutionsInvalidated();
        }
        BringContactsInLine(zonnecel);
    }

    SeedBatchDefinitionFileList();
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP, CtrlAttr::Dimmed, 1);
    // The calculate controls and the status follow the problem as it is now set: also without the
    // dialog (the command line), a loaded device can be calculated at once.
    if (problemLifecycleHooks.dimUnDimActionButtons) problemLifecycleHooks.dimUnDimActionButtons();
    ProcessDrawEvents();
    DisplayPanel(PanelHandle(PanelId::actie));
    return 0;
}
