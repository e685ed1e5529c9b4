// The batch loop and the upkeep of the batch set-up.
#include "batch/batchrun.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/deffile_panels.h"
#include "app/records_panels.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/status.h"
#include "app/workpoint_panels.h"
#include "batch/batchavail.h"
#include "batch/batchkeys.h"
#include "batch/batchpanel.h"
#include "batch/batchtext.h"
#include "batch/recorder.h"
#include "batch/recordpanel.h"
#include "model/errors.h"
#include "model/conversion.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/contactupdate.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "problemfile/defsections.h"
#include "problemfile/shortcell.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "app/startup.h"

BatchRecordHooks batchRecordHooks;
BatchLoopHooks batchLoopHooks;

namespace {

int stepFailures = 0;

int DefinitionFileSwitch() { return theBatch.deffileswitch; }

// The problem name of a path: the file name without drive and folder.
std::string NameOf(const std::string& path)
{
    const std::size_t k = path.find_last_of("/\\");
    return k == std::string::npos ? path : path.substr(k + 1);
}

void ShowStatus(const std::string& text)
{
    ResetTextBox(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, text);
    ResetTextBox(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, text);
}

// A stop or quit the user asked for during the step (also one clicked after its last sweep point) ends the
// batch; SHIFT held at the end of a step asks whether to stop; a run nobody can answer is never asked. A
// batch ended by the user says "STOPPED".
bool UserStops()
{
    const int interrupted = RunInterrupted();
    if (interrupted == 2) return true;
    bool stop = interrupted == 0;
    if (!stop && UserCanAnswer() && IsShiftHeld())
        stop = ConfirmPopup("Stop batch assignment", "Are you sure you want to stop this batch assignment?") == 1;
    if (stop) StatusMessage(6);
    return stop;
}

// The step in hand as a notice names it: its number and the values of its rows.
std::string StepName(const Batch& batch)
{
    std::string name = Fmt("%s<%s step %i of %i", Calculationmode == 2 ? "recording" : "batch", batch.batchstep,
                           batch.batchsteps);
    std::string values;
    for (int j = 0; j < batch.nbp && j < MAX_BATCH_PARAMETERS; ++j) {
        std::string d = batch.rowdescription[j];
        std::replace(d.begin(), d.end(), '\t', ' ');
        std::size_t k = 0;
        while ((k = d.find("  ", k)) != std::string::npos) d.erase(k, 1);
        if (!d.empty()) values += (values.empty() ? "" : "; ") + d;
    }
    return values.empty() ? name : name + " (" + values + ")";
}

// The steps under one value of row `level` that are left out keep their numbers: the steps after them
// are numbered as in the whole batch, so that a curve or a result head names the step that made it.
// A recording notes why each of them holds nothing.
void SkipSteps(Batch* batch, int level, const std::string& why)
{
    int steps = 1;
    for (int j = level + 1; j < batch->nbp && j < MAX_BATCH_PARAMETERS; ++j)
        if (!batch->bp[j].simultaneous) steps *= batch->bp[j].numberOfSteps;
    for (int k = 0; k < steps; ++k) {
        ++batch->batchstep;
        if (Calculationmode == 2 && batchRecordHooks.noteFailedStep) batchRecordHooks.noteFailedStep(batch, why);
    }
}

int OneStep(Batch* batch)
{
    ++batch->batchstep;
    const int deffiles = DefinitionFileSwitch();
    batch->status = BatchStatusText(*batch, deffiles, simulationNumbers.BatchSimulationNumber);
    // Two lines: one would be cut at the width of the progress column.
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, CtrlAttr::LabelText,
                     Fmt("Batch calculation # %i:\nhold SHIFT pressed to stop", simulationNumbers.BatchSimulationNumber));
    SetCtrlAttribute(PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, CtrlAttr::LabelText,
                     Fmt("Batch calculation # %i:\nhold SHIFT pressed to stop", simulationNumbers.BatchSimulationNumber));
    ShowStatus(batch->status);
    if (Calculationmode == 2 && batchRecordHooks.prepareRecordingSweeps) batchRecordHooks.prepareRecordingSweeps();
    // A pause says which step it interrupts; in a recording the measurements the action panel then shows
    // are the recorder's, set for its items, not the user's (they come back when the recording ends).
    SetPauseNote(Calculationmode == 2
                     ? Fmt("%s<recording step %i of %i: the measurements shown are the recorder's", batch->batchstep,
                           batch->batchsteps)
                     : Fmt("%s<batch step %i of %i", batch->batchstep, batch->batchsteps));
    NameNoticeStep(StepName(*batch));
    std::string failure;
    runOutcome.stoppedInPause = 0;
    if (batchLoopHooks.calculate) {
        batchLoopHooks.calculate(batch, nullptr);
        if (batchLoopHooks.failure) failure = batchLoopHooks.failure();
    } else {
        calculate_withMeta(batch, nullptr);
        failure = CalculationFailure();
    }
    // A step the user stopped did not fail; the batch ends after it. A step stopped in one of its pauses
    // is left out on purpose: nothing of it is recorded.
    if (QuitRequested || StopRequested) failure.clear();
    const bool leftOut = runOutcome.stoppedInPause != 0;
    if (leftOut) {
        ShowStatus(Fmt("%s<Stopped in a pause of batch step %i of %i: that step is left out.\n", batch->batchstep,
                       batch->batchsteps) +
                   batch->status);
    } else if (!failure.empty()) {
        // Said with the step's number and values, so that a failed step is never mistaken for one
        // left out on purpose, and counted for the status of the run.
        ++stepFailures;
        RaiseWorstOutcome(VORNA_EXIT_CALCULATION_FAILED);
        VORNAErrorMessage("Batch step failed", Fmt("%s<Batch step %i of %i failed: %s.\n", batch->batchstep,
                                                   batch->batchsteps, failure) +
                                                   batch->status);
        if (Calculationmode == 2 && batchRecordHooks.noteFailedStep) batchRecordHooks.noteFailedStep(batch, failure);
    } else if (Calculationmode == 2 && batchRecordHooks.saveCalculationRecord) {
        batchRecordHooks.saveCalculationRecord(batch);
    }
    return UserStops() ? -1 : 0;
}

int DefinitionFiles(Batch* batch)
{
    batch->deffileindex = -1;
    // A copy: a step must not change the list it runs over.
    const std::vector<std::string> paths = batch->deffilepaths;
    for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
        workpointFromPreviousBatch = 0;
        const std::string& path = paths[static_cast<std::size_t>(i)];
        // The step's grading files are read once while it is loaded: each step of the load that
        // judges or evaluates one is handed these.
        GradingFileReads gradingFiles;
        auto read = std::make_unique<ProblemDefinition>();
        // A new device (its two contacts only) loads as a problem, but a batch step has nothing
        // to calculate in it. The steps of this file and of those after it are not calculated.
        const bool readWhole = lees_structuurfile(path, *read) == DEFFILE_READ_OK;
        if (!readWhole || read->set.cellParas.numberOfLayers < 1) {
            VORNAErrorMessage("Batch error:", Fmt("%s<Unable to read %s.", path) +
                                                  (readWhole ? std::string("\n") + kDefFileHoldsNoLayerText : ""));
            RaiseWorstOutcome(VORNA_EXIT_CALCULATION_FAILED);
            batch->deffileindex = -1;
            return -1;
        }
        ApplyProblemDefinition(*read, path, parameterset1);
        ShowProblemDefinition(*read);
        ShowCellDefinitionInitialised();
        parameterset1_to_2(zonnecel, parameterset1);
        // As every definition file loaded by name: a grading file that cannot serve gives way to its
        // line's end values, a filter file to its contact's filter value.
        FallBackUnservedGradingFiles(zonnecel, &gradingFiles);
        FallBackUnservedFilterFiles(zonnecel);
        if (startupServices.prepare_celldef_panel) startupServices.prepare_celldef_panel(zonnecel, &gradingFiles);
        if (IPV_Mode == 1) {
            Generation_Mode = 0;
            DimLightSourceBlocks(0, PanelHandle(PanelId::actie));
            secondGeneration_Mode = 0;
            DimLightSourceBlocks(0, PanelHandle(PanelId::secondwp));
            wp.generationFromFile = secondwp.generationFromFile = 0;
            SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, 0);
            SetCtrlVal(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, 0);
        }
        wp.problemname = path;
        parameterset1.problempath = path;
        parameterset1.problemname = NameOf(path);
        ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, parameterset1.problemname);
        // Each file is loaded as a named problem is: its contacts are brought into line with its
        // layers, also a flat-band contact that keeps the work function it first found.
        BringContactsInLine(zonnecel, &gradingFiles);
        batch->deffileindex = i;
        const int r = ChangeBatchParameters(batch, 0, i);
        if (r == -1) {
            batch->deffileindex = -1;
            return -1;
        }
    }
    batch->deffileindex = -1;
    return 0;
}

int LeaderDefinitionFiles() { return theBatch.numberOfDeffiles; }

}  // namespace

int BatchStepFailures() { return stepFailures; }

std::string BatchStatusText(const Batch& batch, int definitionFiles, int)
{
    std::string s = Fmt("Batch calculation step # %i of %i total steps\n", batch.batchstep, batch.batchsteps);
    if (definitionFiles) s += Fmt("Problem definition file # %i: %s\n", batch.deffileindex + 1, parameterset1.problemname);
    s += "batch parameter value(s):";
    for (int j = 0; j < batch.nbp && j < MAX_BATCH_PARAMETERS; ++j) {
        const BatchParameter& r = batch.bp[j];
        const int i = r.stepindex;
        if (r.valuesAreFileNames == 1)
            s += (i >= 0 && i < static_cast<int>(r.valuelistChartype.size()) ? r.valuelistChartype[i] : std::string("?")) +
                 "; ";
        else
            s += Fmt("%f[w9p2e2]; ", r.presentvalue);
    }
    if (s.size() > MAX_SHORT_NAME_LENGTH) s.resize(MAX_SHORT_NAME_LENGTH);
    return s;
}

int ChangeBatchParameters(Batch* batch, int level, int index)
{
    if (level == -1) return DefinitionFiles(batch);
    if (level >= batch->nbp || level >= MAX_BATCH_PARAMETERS) return OneStep(batch);
    BatchParameter& row = batch->bp[level];
    const int first = row.simultaneous ? index : 0;
    const int last = row.simultaneous ? index : row.numberOfSteps - 1;
    for (int i = first; i <= last; ++i) {
        const double v = GetParaValue(row, i);
        row.presentvalue = v;
        const int r = ChangeValue(row, v);
        if (r < 0) {
            // The refusal has been reported; a step calculated with the value it replaced would carry
            // the refused value in its head, so the steps of this value are left out, and said so.
            const int k = static_cast<int>(v);
            const std::string value = row.valuesAreFileNames == 1 && k >= 0 &&
                                              k < static_cast<int>(row.valuelistChartype.size())
                                          ? row.valuelistChartype[k]
                                          : Fmt("%f[p3e2]", v);
            VORNAErrorMessage("Batch steps not calculated",
                              Fmt("%s<Batch parameter %i: the steps with the value %s are not calculated, as "
                                  "the value was refused.",
                                  level + 1, value));
            SkipSteps(batch, level, "the value " + value + " of batch parameter " + std::to_string(level + 1) +
                                        " was refused");
            continue;
        }
        workpointFromPreviousBatch = (workpointFromPreviousBatch != 0 && r != 0) ? 1 : 0;
        Recalculate_Workfunctions();
        row.stepindex = i;
        MakeBatchParasString(batch->rowdescription[level], row, v, zonnecel, 1);
        if (ChangeBatchParameters(batch, level + 1, i) == -1) return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Upkeep.

void SetShortCellInfoForBatch()
{
    const std::vector<std::string>& paths = theBatch.deffilepaths;
    const int on = DefinitionFileSwitch();
    const int count = std::min(theBatch.numberOfDeffiles, static_cast<int>(paths.size()));
    const int n = (on == 1 && count > 1) ? count : 1;
    cellinfo.assign(n, ShortCellDefinition{});
    for (ShortCellDefinition& s : cellinfo) InitialiseShortCellDefinition(s);
    if (on == 1 && count >= 1) {
        std::string path = paths[0];
        ReadCeldefVariableFromDefFile(path, cell_for_batch);
        ShowCellDefinitionInitialised();
        for (int i = 0; i < n; ++i) {
            path = paths[static_cast<std::size_t>(i)];
            ReadShortCeldefVariableFromDefFile(path, cellinfo[i]);
        }
    } else {
        CopyCellParameters(cell_for_batch, zonnecel);
        LongToShortCellDefinition(zonnecel, cellinfo[0]);
    }
    deffilenumber_for_batch = n;
}

int RemoveBatchParameter(Batch& batch, int r)
{
    if (r < 0 || r >= batch.nbp) return 0;
    for (int i = r + 1; i < batch.nbp; ++i) batch.bp[i - 1] = std::move(batch.bp[i]);
    InitialiseBatchParameters(batch.bp[batch.nbp - 1]);
    batch.bp[batch.nbp - 1].valuelist.clear();
    batch.bp[batch.nbp - 1].valuelistChartype.clear();
    batch.rowdescription[batch.nbp - 1].clear();
    --batch.nbp;
    HideBatchRow(r);
    return 0;
}

int UpdateBatchParameters(Batch& batch, int r)
{
    if (r < 0 || r >= MAX_BATCH_PARAMETERS) return 0;
    if (r >= batch.nbp) {
        ShowBatchRow(batch, r);
        return 0;
    }
    BatchParameter& row = batch.bp[r];
    if (r == 0 && !DefinitionFileSwitch()) row.simultaneous = 0;
    // Level by level, as the rings offer the codes: a level whose ring has nothing to offer takes -1, a
    // code no longer offered removes the row.
    const int codes[4] = {row.label1, row.label2, row.label3, row.label4};
    int asked[4] = {BP_ANY, BP_ANY, BP_ANY, BP_ANY};
    const ShortCellDefinition* first = cellinfo.empty() ? nullptr : &cellinfo[0];
    for (int k = 0; k < 4; ++k) {
        int list[BP2_LIST_SIZE];
        int status = 1;
        if (k == 1) status = AvailableBP2_Constants(first, list, asked[0]);
        if (k == 2) status = AvailableBP3_Constants(first, list, asked[0], asked[1]);
        if (k == 3) status = AvailableBP4_Constants(first, list, asked[0], asked[1], asked[2]);
        if (status == 0) {
            asked[k] = -1;
            continue;
        }
        asked[k] = codes[k];
        if (CheckAvailability(1, asked[0], asked[1], asked[2], asked[3])) continue;
        VORNAErrorMessage(Fmt("Error whilst updating the batch: UpdateBatchParameters(), ring %i", k + 1),
                          Fmt("value in batch set-up not compatible with actual definition file(s) or action "
                              "settings\nasked: value %i of label %i of batch parameter %i; available: value = %i\n"
                              "batch parameter %i is removed",
                              codes[k], k + 1, r, -1, r));
        RemoveBatchParameter(batch, r);
        return -1;
    }
    row.label1 = asked[0];
    row.label2 = asked[1];
    row.label3 = asked[2];
    row.label4 = asked[3];
    const BatchParameterKey key = KeyOf(row);
    if (KeyIsSwitch(key)) {
        const bool fromOne = (key.label1 == BP1_ILLUMINATION && (key.label2 == BP2_DARK || key.label2 == BP2_SIDE)) ||
                             key.label1 == BP1_TUNNELPROCESSES;
        row.startvalue = fromOne ? 1 : 0;
        row.stopvalue = fromOne ? 0 : 1;
        row.numberOfSteps = 2;
        row.logarithmic = 0;
        row.fromList = 0;
        row.simultaneous = 0;
    }
    if (KeyTakesFile(key)) {
        row.fromList = 1;
        row.valuesAreFileNames = 1;
    }
    if (row.fromList == 1) {
        if (row.valuesAreFileNames == 1) {
            row.numberOfFileNames = static_cast<int>(row.valuelistChartype.size());
            row.numberOfSteps = row.numberOfFileNames;
        } else {
            row.numberOfValues = static_cast<int>(row.valuelist.size());
            row.numberOfSteps = row.numberOfValues;
        }
    }
    // A simultaneous row takes the steps of its leader: the nearest range row above it (rows with lists
    // are passed over), or the definition-file list when the chain passes row 0.
    if (row.simultaneous == 1) {
        int k = r - 1;
        while (k >= 0 && batch.bp[k + 1].simultaneous == 1 && batch.bp[k].fromList == 1) --k;
        int n = -1;
        if (k >= 0 && batch.bp[k + 1].simultaneous == 1 && batch.bp[k].fromList == 0)
            n = batch.bp[k].numberOfSteps;
        else if (k < 0 && batch.bp[0].simultaneous == 1 && DefinitionFileSwitch())
            n = LeaderDefinitionFiles();
        if (n >= 1) {
            row.numberOfSteps = n;
            if (row.fromList == 1 && row.valuesAreFileNames == 0) {
                // A list that grows repeats its last value (the start value when it was empty).
                const double pad = row.valuelist.empty() ? row.startvalue : row.valuelist.back();
                row.valuelist.resize(n, pad);
                row.numberOfValues = row.numberOfListEntries = n;
            }
        }
    }
    ShowBatchRow(batch, r);
    return 0;
}

void UpdateBatch(Batch& batch)
{
    for (int r = 0; r < MAX_BATCH_PARAMETERS; ++r)
        while (UpdateBatchParameters(batch, r) == -1) {
        }
}

void SetDefaultBP2(int& out, int label1)
{
    if (label1 >= 0 && label1 < MAX_LAYERS) out = BP2_THICKNESS;
    else if (label1 == 7 || label1 == 8) out = BP2_SN;
    else if (label1 >= 11 && label1 <= 16) out = BP2_TUNNEL_IF;
    else if (label1 == 20) out = wp.generationFromFile ? BP2_ATTENUATION : BP2_ND_TRANSMISSION;
    else if (label1 == 25) out = BP2_TUNNEL_BTOB;
    else out = -1;
}

void SetDefaultBP3(int& out, int, int label2)
{
    if (label2 >= 0 && label2 < MAX_BULK_DEFECTS) out = BP3_SIGMA_N;
    else if (label2 == 30 || label2 == 31) out = BP3_META_ALLOW;
    else if (label2 >= 200 && label2 <= 202) out = BP3_IF_SIGMA_N;
    else if (label2 == 304) out = BP3_SHORT_LAMBDA;
    else if (label2 == 305) out = BP3_PHOTON_POWER;
    else out = -1;
}

void SetDefaultBP4(int& out, int label1, int label2, int label3)
{
    const int first = (label1 == 10 || label1 == 17 || label1 == 20) ? 10 : 1;
    for (int c : {first, 5, 8, 101, 102, 103, 104, 10, 11, 12, 2})
        if (CheckAvailability(1, label1, label2, label3, c)) {
            out = c;
            return;
        }
}

void InstallBatchServices()
{
    calculationServices.ChangeBatchParameters = ChangeBatchParameters;
    InstallBatchPanelCallbacks();
    InstallRecorderServices();
    InstallRecorderPanelServices();
}
