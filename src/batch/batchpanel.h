// The batch set-up panel: nine rows of controls, one per batch row, with four cascaded rings that
// choose the row's key, its range or list, and the panel's callbacks.
#pragma once

#include <array>

#include "model/batchrecords.h"

// Columns of a row (the control kinds of one batch row, left to right).
enum BatchColumn : int {
    BC_BUTTON = 0, BC_SIMULTANEOUS = 1, BC_RING1 = 2, BC_RING2 = 3, BC_RING3 = 4, BC_START = 5, BC_STOP = 6,
    BC_STEPS = 7, BC_LOG = 8, BC_RANGE = 9, BC_RING4 = 10, BC_LIST = 11, BC_LISTBUTTON = 12, BC_LISTTEXT = 13,
    BC_COLUMNS = 14,
};
// The control identifiers of the batch set-up panel, per row and column.
extern const std::array<std::array<int, BC_COLUMNS>, MAX_BATCH_PARAMETERS> batchControls;
// Row and column of a control of the panel; either output may be null. Unknown controls leave them.
void GetBatchParasNumberAndType(int control, int* row, int* column);

// The rings of a row, filled from the batch's reference device and its summaries.
void PopulateRing1(int ring);
int PopulateRing2(int ring, int label1);
int PopulateRing3(int ring, int label1, int label2);
int PopulateRing4(int ring, int label1, int label2, int label3);

// Shows row r as the batch holds it (a row in use, the "Add" row, or nothing); hides all of row r.
void ShowBatchRow(const Batch& batch, int r);
void HideBatchRow(int r);
// The description of a row's list shown beside it.
std::string ListDescription(const BatchParameter& row);

// Binds the batch set-up's one check to the number controls of the rows.
void InstallBatchPanelCallbacks();

// Shows the batch's definition files (switch, count and list) on the two panels that edit them.
void ShowDefinitionFiles();
// Shows and hides the definition-file controls by the batch's switch; with the switch on and no
// list of the batch's own yet, takes the default list. Rebuilds the summaries and the rows.
void ApplyDefinitionFileSwitch();

int ShowBatch(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ChangeBatchParas(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CustomRangeCB(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AddBatchParas(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int HideBatchInput(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int BatchWithDefinitionFiles(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DefineBatchDefFiles(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SelectBatchFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
