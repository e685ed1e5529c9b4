// The grading editor: the grading panel opened from a law ring of the layer, defect or
// metastable panel, the identification of the quantity it edits, the law controls with the
// profile drawn as it is edited, the write-back into the layer edit buffer, the grading modes of
// the densities, the "uniform" rule of the law rings and the view of the graded variables of the
// last calculation.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/quantities.h"
#include "model/records.h"

// The edit state of one graded quantity while the grading panel is open.
struct GradingInfo {
    Profile profile;
    int layerindex = -1;
    int defectindex = -1;   // bulk defect, or 100 + metastable transition; -1 for other quantities
    int metaindex = -1;
    int quantity = 0;
    std::string xname, xunit;
    double xmin = 0.0, xmax = 0.0;
    std::string yname, yunit;
    std::array<int, 13> allowedlaws{};
};

// The edit copy of the graded quantities of the layer whose editors are open: what the value
// fields of the layer, defect and metastable panels and the grading panel change, taken from the
// layer when its panel is prepared and written back into it on OK. The material's graded
// quantities are a material record, so a quantity's buffer is found by its row's member.
struct GradedEditCopy : MaterialParameters {
    Profile composition, Nt;
    EnergyType energy;   // energy distribution of the defect being edited
};
extern GradedEditCopy gradedEdit;
// The edit buffer of a graded material quantity of the layer editor.
inline Profile& EditBuffer(const DeviceQuantity& q) { return gradedEdit.*(q.profile); }

// The grading editors of the open layer: the quantity the grading panel edits at present, that of
// the density editor, the graded parameters parked behind their snapshots by slot, and how the
// panel is laid out.
struct GradingSession {
    GradingInfo parameter, Nt;
    // The graded parameters by slot (navigation.h); reached through SlotParameters.
    std::vector<GradingInfo> parameters;
    int lastparameter = -1;   // slot the live grading panel shows, -1 since the last reset
    int gradingtype = 1;      // 0 the composition itself, 1 another quantity
    int editgradedon = 0;     // graded-on kind of that quantity
    // Snapshots of the open grading editors, by slot of the graded parameter (the density editor's
    // is the last slot); reached through SlotSnapshots.
    std::vector<int> snapshots;
    int gradingcolorindex = 0;   // the colour of the latest profile drawn: an index into kleur
};
extern GradingSession gradingSession;
// The session's parameters and snapshots, one per slot of the table's graded quantities.
std::vector<GradingInfo>& SlotParameters();
std::vector<int>& SlotSnapshots();

void InitialiseGradinginfo(GradingInfo& info);
GradingInfo IdentifyGradedVariable(int panel, int control, LayerParameters& layer);
int GetGradingType(const LayerParameters& layer);
void PrepareGradingPanel(GradingInfo& info, LayerParameters& layer);
void WriteGradingInfoToMaterial(GradingInfo& info, LayerParameters& layer);
// Why a profile cannot be stored as the panel shows it (a value outside its law's domain, a
// grading file that is missing, empty or not sorted), in the user's words; empty when it can.
std::string GradingDomainError(const Profile& profile);

int SetGradingParameters(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetInterpolationLaw(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RecalculateGrading(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ClearAllGradingPlots(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ClearPreviousGradingPlots(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ScaleGrading(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void CalculateGrading(Profile& profile, const double* grid, LayerParameters& layer);
void GetProfileFromLayer(Profile& out, const LayerParameters* layer, int quantity, int defect, int level);
void ReadAbsorptionSpecificationsFromPanel(LayerParameters& layer);
int SetGradingPath(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShowAlphaData(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Grading modes of the densities.
int SetNtGradingMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetDopingGradingMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void PossibleDopingGradingModes(int compositionLaw);
void PossibleNtGradingModes(int compositionLaw);
int AllowCompositionGrading(int panel, int ring, int compositionLaw, int mode);
void SetVisibilityGradingControls(int compositionLaw);
void SetVisibilityNtControls(int compositionLaw, int mode, int law, int distributed, int partOfMeta, int panel);
void SetVisibilityDopingControls(int compositionLaw, int mode, int law, int panel, int ring);
void SetDimmingABControls(int panel, int fieldA, int fieldB, const Profile& profile);
void SetEnergyPropertiesOnPanels(EnergyType energy);

// The uniform rule of the law rings and the warning before a pure composition changes densities.
int AllowUniform(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The edit buffer (a member of gradedEdit) of a material quantity's value field of
// the layer panel, pure A or pure B; nullptr for any other control.
Profile* LayerFieldProfileBuffer(int control);
int WarnForImplicitChanges(GradingInfo& info, const Profile& old, LayerParameters& layer);

// Opening and closing the grading editor (navigation).
void AssignActiveNtPanel(int layer, int defect);
void UnAssignActiveNtPanel(int layer, int defect);
void AssignActiveParameterPanel(int layer, int quantity);
void UnAssignActiveParameterPanel(int layer, int quantity);
void GetParameterPanel(GradingInfo& info, int slot);
void ResetGradingEditors();
