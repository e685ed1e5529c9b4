// The structure editors: the cell definition panel with its layer-stack picture, the layer,
// contact and interface editors, the interface-defect editor, and the navigation of editors
// opened on top of one another.
//
// Every editor works on the edit copy `current_cell` (user units); accepting the cell dialog
// commits it to `zonnecel`. An editor is a modal loop inside the callback that opened it: it
// reads user events until its own accept or cancel control is committed, while the panels below
// stay usable.
#pragma once

#include <array>
#include <string>

#include "model/limits.h"
#include "model/records.h"
#include "editors/structureops.h"

struct GradingFileReads;

// ---- installation --------------------------------------------------------------------------------

// Fills the hooks the problem life cycle, the material files and the start-up leave for the
// editors. Called once at start-up, before the panels are prepared.
void InstallEditorHooks();

// ---- edit buffers (besides current_layer(s) and current_interface(s) of the shell) ---------------

using DefectLevels = std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>;

// The edit copies of the defects whose editors are open (user units): the bulk defect being
// edited (four level records) with the layout of its panel, the parked bulk defects, the
// metastable transition, and the interface defect with the parked interface defects.
struct DefectEditBuffers {
    int paneltype = DEFPANEL_SINGLELEVEL;
    DefectLevels current_defect{};
    DefectBuffers current_defects{};
    MetaStableDefectParameters current_metadef{};
    InterfaceRecombinationParameters current_ifdefect;
    std::array<InterfaceRecombinationParameters, MAX_INTERFACE_DEFECTS> current_ifdefects{};
};
extern DefectEditBuffers editBuffers;

// ---- control maps -------------------------------------------------------------------------------

int layercontrol(int layer);
int interfacecontrol(int interface);
int interface_defect_control(int defect);
// The defect's button on the layer panel (or -1); its remove control into *removeControl.
int defect_control(int defect, int* removeControl);
// Inverse maps of the cell panel's buttons: -1 for any other control.
int LayerOfControl(int control);
int InterfaceOfControl(int control);

// ---- cell panel ---------------------------------------------------------------------------------

// `current_cell` becomes a copy of `cell`, whose end values and generated interface names are
// brought up to date first, and the cell panel shows it. A load hands in the grading files it reads
// (`reads`).
void prepare_celldef_panel(CellParameters& cell, GradingFileReads* reads = nullptr);
// Draws the stack of `cell` into a graph; on the cell panel's picture it also derives the signs
// from the reference rings and draws the references.
void Calc_Graph(CellParameters& cell, int panel, int graph);
void PlotFrontBackText(int side, int panel, int graph);
void DrawReferences(int voltageAppliedTo, int cellReference);

int SideIllumination(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ChangeReflectionAtFront(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetReferences(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Editlayers(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int InvertStructure(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SplitThickness(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- layer editor -------------------------------------------------------------------------------

void prepare_layerdef_panel(LayerParameters& layer, int index);
// The absorption file buttons of the layer panel (pure A, pure B): the file popup for the matching
// text box. Act on commit and left click; return 1, so that a click that opened a popup goes no
// further. Callback data: the layer being edited.
int SetAbsorptionPath(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The model/file switches of the two materials' absorption: dim the side not in use; switching to
// file while the layer holds no file name for that material opens the file popup at once.
int ToggleAbsorptionModel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The modal loop of the layer panel: 1 on accept (the panel read into current_layer), 0 on
// cancel; *index receives the layer number of current_layer.
int EditLayerParameters(LayerParameters& layer, int* index);
void AcknowledgeMaterial(LayerParameters& layer, int copyFirst);
void SetThicknessToInterface(int panel, int valueControl, int unitControl, double thickness);
void GetThicknessFromInterface(int panel, int valueControl, int unitControl, double* thickness);
// The bulk-defect summaries of the layer panel: which 1 the first, 2 the second, 0 both.
void update_defect_text(int panel, const LayerParameters& layer, int which);
// The seven lines of the summary of bulk defect h (exposed for tests and the defect editors).
std::array<std::string, 7> BulkDefectSummary(const LayerParameters& layer, int h, double thermalVoltage);

int ThicknessUnit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FunctionalLayer(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RefreshDefectText(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Callback of the thermal-velocity and mobility fields of the layer panel: reads the eight fields into the
// layer being edited and refreshes both defect summaries.
int UpdateDefects(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- contact editor -----------------------------------------------------------------------------

int EditContact(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Toggleflatband(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Togglefilter(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ChangeReflectionAtContact(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- interface editor ---------------------------------------------------------------------------

void prepare_interfacedef_panel(InterfaceParameters& interface, int index);
void prepare_ifrdef_panel(InterfaceRecombinationParameters& defect);
void update_interface_defect_text(const InterfaceParameters& interface, int defect, int interfaceIndex, int panel);
int DefInterfaceDefect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- tunnelling switches ------------------------------------------------------------------------

int SwitchLayerTunneling(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SwitchIntrabandTunneling(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SwitchContactTunneling(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The interface defect panel's density: the peak per eV and the total follow each other through
// the distribution's peak-to-total ratio; a single level has no peak field.
int IFEnergyDistrCallBack(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NiPeak_Total(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int IFTunnelingToTraps(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
