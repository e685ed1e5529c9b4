// The bulk-defect editors of the layer panel: the single-level defect panel, the multi-level
// defect panel with its level rows, the energy-distribution and peak/total callbacks shared by
// both, and the metastable-transition editor that ties two defects of a layer together.
//
// They work on the defect edit buffer `editBuffers.current_defect` (four level records, user units) and the
// density edit buffer `gradedEdit.Nt`; accepting a defect copies it into `current_layer` and
// its stacked copy. Nothing here writes into the cell edit copy.
#pragma once

#include <array>
#include <string>

#include "editors/editors.h"
#include "editors/structureops.h"
#include "model/limits.h"
#include "model/records.h"

// Which panel shows the bulk defect being edited: DEFPANEL_SINGLELEVEL (model/records.h), the
// bulk defect panel with a single-level defect; a multi-level defect as a whole (multi-level
// panel); the bulk defect panel showing one level of a multi-level defect.
inline constexpr int DEFPANEL_MULTIWHOLE = 1;
inline constexpr int DEFPANEL_MULTILEVEL = 2;

// What one use of the bulk defect editor did.
enum DefectEditAction : int {
    DEFECTACTION_NONE = -1,
    DEFECTACTION_REMOVE = 0,
    DEFECTACTION_ADD = 1,
    DEFECTACTION_EDIT = 2,
    DEFECTACTION_DUPLICATE = 5,
};


int givePaneltype(int type, int level);

// ---- bulk defect editor ----------------------------------------------------------------------------

int DefDefect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int prepare_bulkrecombinationdef_panel(DefectLevels& levels, int type, int level);
void fillin_bulkrecombinationdef_panel(BulkRecombinationParameters& level);
int refresh_bulkrecombinationdef_panel(DefectLevels& levels, int type, int level);
void FillDefectSummaryRings(int panel, const LayerParameters& layer, int action, int defect);
int ToggleOpticalCapture(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- energy distribution and peak/total ------------------------------------------------------------

int EnergyDistrCallBack(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NtPeak_Total(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The peak-to-total ratio (1/eV) of a distribution of width ekar: what a peak density is per
// unit of total density.
double PeakToTotal(int distribution, double ekar);

// ---- multi-level defect editor ---------------------------------------------------------------------

void DetermineLevelAards(int type);
int bepaalAboveBelow(int reference);
void prepare_multideflev_panel();
void fillin_multideflev_panel();
void refresh_multideflev_panel();
int saveMultipanelToDefect(DefectLevels& levels);
// DefineLevel's result when a file name of the level was refused (reported): the level waits again.
inline constexpr int kLevelNameRefused = -2;
// Reads one level from the bulk defect panel: -1 optical capture wants a file, kLevelNameRefused,
// 0 cancelled, 1 stored.
int DefineLevel(DefectLevels& levels, int level, int accepted);
void remove_level_from_defect(int level);
void update_defectlevel_text(int level);
// The first rule the charge transitions of the levels break, in the user's words; empty when they
// are ordered as a defect's levels must be.
std::string ChargeOrderError(const std::array<int, MAX_DEFECT_LEVELS>& aard, int levels);
int editLevelProperties(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InsertNewLevel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int changeDefectType(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int acceptMultilevelPanel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ToggleECorr(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int correlationEnergy(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- metastable transitions ------------------------------------------------------------------------

int MakeMetaRingCode(int donorDefect, int acceptorDefect, int donorChargeState, std::string* label);
void interpreteMetaRingCode(int code, int* donorDefect, int* acceptorDefect, int* donorChargeState);
void interpretEactgiven(int* choice, std::array<std::int8_t, 5>& flags, int direction);
int fill_meta_chargestates(LayerParameters& layer, int index);
int PrepareMetadefpanel(int index);
int AssignActiveMetaDefPanel(int layer, int index);
void UnAssignActiveMetaDefPanel(int layer, int index);
// The metastable transition whose editor is open (0 or 1), 0 when none is.
int OpenMetaTransition();
int AllowMeta(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int EditMetaDefect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateCurrentMetaDef(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateActivationEnergies(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetCaptureProcessesForUser(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- opening and closing (navigation) --------------------------------------------------------------

void AssignActiveBulkDefectPanel(int layer, int defect);
void UnAssignActiveBulkDefectPanel(int layer, int defect);
void GetDefectPanel(DefectLevels& levels, int defect);
int isDefectOnStack(int defect, int layer);
void SetBlueButtonLayer(int on);
// The layer panel's blue button, shown while an editor opened from the layer panel is open.
void UpdateBlueButtonLayer();
// Installs the callbacks of the layer panel that the defect and grading editors own.
void InstallLayerPanelEditorCallbacks();
// Forgets the open defect and transition editors (with the rest of the navigation).
void ResetDefectEditors();
void ResetMetaEditors();
