// The batch loop: every combination of the values of the batch rows (definition files outermost,
// the first row next, the last row innermost; a simultaneous row steps with the row before it), one
// calculation per combination, and the upkeep of the batch set-up around it.
#pragma once

#include <string>

#include "model/batchrecords.h"

// Level -1 runs over the definition files of the batch's list, level 0 starts with the first row;
// index is the step of the enclosing level. Returns -1 when the user stopped the run or a definition
// file could not be read, else 0. The steps done are kept.
int ChangeBatchParameters(Batch* batch, int level, int index);

// The status text of the present step (at most 255 characters).
std::string BatchStatusText(const Batch& batch, int definitionFiles, int simulationNumber);

// The services a recording adds to each step (set by the recorder; unset, a step records nothing).
struct BatchRecordHooks {
    void (*prepareRecordingSweeps)() = nullptr;      // switch on the sweeps the recorded items need
    int (*saveCalculationRecord)(Batch* batch) = nullptr;
    // A step whose calculation failed: the record keeps why, in place of its results.
    void (*noteFailedStep)(Batch* batch, const std::string& why) = nullptr;
};
extern BatchRecordHooks batchRecordHooks;

// The calculation of one step (the full calculation sequence unless a test puts a model in its place).
struct BatchLoopHooks {
    int (*calculate)(Batch* batch, void* fitter) = nullptr;   // null: calculate_withMeta
    // What the step's calculation left undone (empty: nothing); null: CalculationFailure with the
    // full sequence, nothing with a model in its place.
    std::string (*failure)() = nullptr;
};
extern BatchLoopHooks batchLoopHooks;

// The steps of batches and recordings whose calculation failed, counted since the program started;
// each was reported with its number and values.
int BatchStepFailures();

// Installs the batch services of the calculation sequence, the result heads and the action panel.
void InstallBatchServices();

// The summaries the keys are checked against: of the definition files of the batch when it runs over
// definition files, else of the present cell; also the batch's reference device `cell_for_batch`.
void SetShortCellInfoForBatch();
// Removes row r: the rows below move up, the last used row is emptied.
int RemoveBatchParameter(Batch& batch, int r);
// Brings the rows of the set-up panel in line with the batch, dropping (with a report) rows whose key
// the present definition files no longer offer, and giving simultaneous rows their leader's steps.
void UpdateBatch(Batch& batch);
// 1 when row r is valid and kept; -1 when it was removed (the next row took its place).
int UpdateBatchParameters(Batch& batch, int r);

// Default codes of the lower levels of a key after a higher level changed.
void SetDefaultBP2(int& out, int label1);
void SetDefaultBP3(int& out, int label1, int label2);
void SetDefaultBP4(int& out, int label1, int label2, int label3);
