// The numerical settings panel and the "more numerical settings" panel: editing the solver's settings of
// parameter set 1 and the QE model, their bounds, the comparison with the defaults and the reset to them.
#pragma once

#include "model/parameters.h"
#include "model/generation_record.h"
#include "model/numerical_settings.h"

// Bounds of the number of energy levels of a distributed defect, corrected on OK.
inline constexpr int DEFECT_DISCRETISATIONS_MIN = 2;
inline constexpr int DEFECT_DISCRETISATIONS_MAX = 100;

// ---- numerical settings panel ----------------------------------------------------------------------
// Callbacks act on the commit event only and return 0.

// Opens the panel as a modal popup; OK takes its settings into the records, Cancel takes nothing.
int Set_Convergence_Parameters(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Shows the records on the panel and brings the dimming and the unchanged-flags up to date.
void UpdateNumericalPanels();
// Shows one setting of the records on its controls of the two panels; nothing else changes.
void ShowNumericalSetting(NumericalField field);
// Compares the settings with their defaults: sets the three unchanged-flags of DefaultParameters and dims
// the set-to-defaults button when the convergence group equals its defaults. Returns the numerical flag.
int CheckNumericalParametersWithDefaultValues(const ConvergenceParameters* settings,
                                              const GenerationParameters* generation);
// 1 when every field of the two records is equal.
int ConvergenceParametersEqual(const ConvergenceParameters& a, const ConvergenceParameters& b);
int SetAllNumericalParametersToVORNADefaults(int panel, int control, int event, void* callbackData, int eventData1,
                                             int eventData2);
// Marks the numerical settings as changed.
int DimSetToVORNADefaultsButton(int panel, int control, int event, void* callbackData, int eventData1,
                                int eventData2);
int SetNumberOfIterations(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ToggleQECalculationModel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ToggleRecalculateMesh(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The panel's side of the re-meshing switch as the control shows it: its five settings dimmed while it is
// off, the settings marked as changed. The record is not touched.
void ShowRecalculateMesh(int panel, int control);
int dimundimmetaclamping(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CheckTunnelingInAllLayers(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Dims the four allowed-path switches for choice 1 (no tunnelling anywhere), enables them otherwise.
void DimUndimAllowedTunnelPaths(int choice);
// Keeps the mesh ratio limits in order and in range (maximum 1.1 .. 3.0, minimum 1.0 .. 1.3).
int GovernMaxMinMesh(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// On a commit they copy the error-handling choice into `ErrorMessageMode` and the output-list choice
// into `ActionListMode`, which the error reporter reads.
int ErrorHandling(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ActionList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Puts each setting's range check on its controls of both numerical panels (once the panels are loaded).
void InstallNumericalChecks();

// ---- more numerical settings panel ------------------------------------------------------------------

int MoreConvergenceSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int GummelCouplingScheme(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SameParametersForAllGummels(int panel, int control, int event, void* callbackData, int eventData1,
                                int eventData2);
int SetNumericalParameters2ToDefault(int panel, int control, int event, void* callbackData, int eventData1,
                                     int eventData2);
int SelectEquation_an_and_ap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShowEquation_an_ap(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Shows (1) or hides (0) the reference controls of the cell definition panel.
void SetVisibilityChangeOfReferences(int visible);
// 1 when the three Gummel loops share limits, clamps, terminations and actions, and the electron and hole
// loops their sparse handling.
int AreAllGummelParametersTheSame(const ConvergenceParameters* settings);
