// The cell definition panel: its preparation from a device, the layer-stack picture, the light
// side and the front reflection, the layer and interface buttons with their menu, the split
// dialog and the inversion of the structure.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/runstate.h"
#include "app/solvestage.h"
#include "app/workpoint_record.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "editors/structureops.h"
#include "model/errors.h"
#include "model/conversion.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/editgrading.h"
#include "problemfile/problem_globals.h"
#include "platform/numbertext.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"

DefectEditBuffers editBuffers;

namespace {

constexpr std::array<int, MAX_LAYERS> kLayerControls = {PANEL_CELL_LAYER1, PANEL_CELL_LAYER2, PANEL_CELL_LAYER3,
                                                        PANEL_CELL_LAYER4, PANEL_CELL_LAYER5, PANEL_CELL_LAYER6,
                                                        PANEL_CELL_LAYER7};
constexpr std::array<int, MAX_INTERFACES> kInterfaceControls = {PANEL_CELL_INTERFACE1, PANEL_CELL_INTERFACE2,
                                                                PANEL_CELL_INTERFACE3, PANEL_CELL_INTERFACE4,
                                                                PANEL_CELL_INTERFACE5, PANEL_CELL_INTERFACE6};

int LayersOf(const CellParameters& cell)
{
    return std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
}

std::string JoinedName(const CellParameters& cell, int j)
{
    // As much of it as a definition file's interface line gives back, never cut inside a character.
    const std::string joined = Fmt("%s / %s", cell.layer[j].name.c_str(), cell.layer[j + 1].name.c_str());
    const std::string name(FirstCharacters(joined, kInterfaceNameSlot.maxCharacters));
    // Nor a name that would not read back for another reason (a section word, a blank at its start).
    if (NameReadBackFault(name, kInterfaceNameSlot, "")) return Fmt("interface %i", j + 1);
    return name;
}

bool InterfaceInUse(const InterfaceParameters& f)
{
    return f.numberOfDefects > 0 || f.intrabandTunneling != 0;
}

}  // namespace

// ---- control maps ------------------------------------------------------------------------------------

int layercontrol(int layer)
{
    return layer >= 0 && layer < MAX_LAYERS ? kLayerControls[layer] : -1;
}

int interfacecontrol(int interface)
{
    return interface >= 0 && interface < MAX_INTERFACES ? kInterfaceControls[interface] : -1;
}

int interface_defect_control(int defect)
{
    switch (defect) {
    case 0: return PANEL_IF_DEFECT1;
    case 1: return PANEL_IF_DEFECT2;
    case 2: return PANEL_IF_DEFECT3;
    default: return -1;
    }
}

int defect_control(int defect, int* removeControl)
{
    static constexpr std::array<std::pair<int, int>, MAX_BULK_DEFECTS> map = {{
        {PANEL_LAYERDEF_DEFECT1, PANEL_LAYERDEF_REMOVEDEFECT1},
        {PANEL_LAYERDEF_DEFECT2, PANEL_LAYERDEF_REMOVEDEFECT2},
        {PANEL_LAYERDEF_DEFECT3, PANEL_LAYERDEF_REMOVEDEFECT3},
        {PANEL_LAYERDEF_DEFECT4, PANEL_LAYERDEF_REMOVEDEFECT4},
        {PANEL_LAYERDEF_DEFECT5, PANEL_LAYERDEF_REMOVEDEFECT5},
        {PANEL_LAYERDEF_DEFECT6, PANEL_LAYERDEF_REMOVEDEFECT6},
        {PANEL_LAYERDEF_DEFECT7, PANEL_LAYERDEF_REMOVEDEFECT7},
    }};
    if (defect < 0 || defect >= MAX_BULK_DEFECTS) return -1;
    if (removeControl) *removeControl = map[defect].second;
    return map[defect].first;
}

int LayerOfControl(int control)
{
    for (int i = 0; i < MAX_LAYERS; ++i)
        if (kLayerControls[i] == control) return i;
    return -1;
}

int InterfaceOfControl(int control)
{
    for (int j = 0; j < MAX_INTERFACES; ++j)
        if (kInterfaceControls[j] == control) return j;
    return -1;
}

// ---- preparation -----------------------------------------------------------------------------------

void prepare_celldef_panel(CellParameters& cell, GradingFileReads* reads)
{
    const int n = LayersOf(cell);
    // The panel's own updates (layer numbers, end values, generated interface names) go into the
    // record before the edit copy is taken, so that a later accept does not write them back stale.
    for (int i = 0; i < MAX_LAYERS; ++i) cell.layer[i].layernumber = i;
    for (int i = 0; i < n; ++i) RecalculateLeftRightValues(cell.layer[i], -1, reads);
    // An interface in use gets a name from its layers when it has none. The name of one not in use
    // is kept (a definition file may give it) and only not shown.
    for (int j = 0; j + 1 < n; ++j) {
        InterfaceParameters& f = cell.interface[j];
        if (InterfaceInUse(f) && f.interfacename.empty()) f.interfacename = JoinedName(cell, j);
    }
    if (&current_cell != &cell) current_cell = cell;
    if (PanelHandle(PanelId::cell) <= 0) return;

    for (int i = 0; i < MAX_LAYERS; ++i) {
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(i), CtrlAttr::LabelText, "");
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(i), CtrlAttr::Dimmed, 1);
    }
    for (int j = 0; j < MAX_INTERFACES; ++j) {
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(j), CtrlAttr::LabelText, "");
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(j), CtrlAttr::Dimmed, 1);
    }
    for (int i = 0; i < n; ++i) {
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(i), CtrlAttr::LabelText, cell.layer[i].name);
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(i), CtrlAttr::Dimmed, 0);
    }
    // An interface without defects or tunnelling is shown without its name, yet its button opens its
    // editor: it says which interface it is, as a blank button would not.
    for (int j = 0; j + 1 < n; ++j) {
        const InterfaceParameters& f = cell.interface[j];
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(j), CtrlAttr::LabelText,
                         InterfaceInUse(f) && !f.interfacename.empty() ? f.interfacename : Fmt("interface %i", j + 1));
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(j), CtrlAttr::Dimmed, 0);
    }
    if (n < MAX_LAYERS) {
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(n), CtrlAttr::LabelText, "add layer");
        SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(n), CtrlAttr::Dimmed, 0);
    }
    Calc_Graph(cell, PanelHandle(PanelId::cell), PANEL_CELL_PICTURE);
    SideIllumination(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, EVENT_COMMIT, nullptr, 0, -1);
    SetDimmingOfLayerAndInterfaceButtons();
}

// ---- light side and front reflection ------------------------------------------------------------------

int SideIllumination(int panel, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    if (panel != PanelHandle(PanelId::actie) && panel != PanelHandle(PanelId::cell)) return 0;
    // A user's choice goes into the working point; a call from code shows the working point's side.
    if (eventData2 >= 0) {
        int chosen = 1;
        GetCtrlVal(panel, control, &chosen);
        wp.illuminatedFrom = chosen != 0 ? 1 : 0;
    }
    const int side = wp.illuminatedFrom;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE, wp.illuminatedFrom);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, wp.illuminatedFrom);
    generatieparameters.illuminationSide = side != 0 ? +1 : -1;
    runOutcome.ShortCircuitConvergenceFailure = 1;   // the stored short-circuit solution no longer applies

    const bool fromLeft = generatieparameters.illuminationSide == -1;
    SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT, CtrlAttr::LabelText,
                     fromLeft ? "left contact (front)" : "left contact (back)");
    SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_RIGHTCONTACT, CtrlAttr::LabelText,
                     fromLeft ? "right contact (back)" : "right contact (front)");
    const std::array<int, 3> group = {PANEL_CELL_REFLECTIONGROUP, PANEL_CELL_RFRONT, PANEL_CELL_TFRONT};
    // The group stands below the front contact's button, on the side the light enters.
    const std::array<int, 3> tops = {295, 317, 370};
    const int left = fromLeft ? 10 : 870;
    const int visible = fromLeft ? current_cell.rightContact.filterOn : current_cell.leftContact.filterOn;
    for (int k = 0; k < 3; ++k) {
        SetCtrlAttribute(PanelHandle(PanelId::cell), group[k], CtrlAttr::Top, tops[k]);
        SetCtrlAttribute(PanelHandle(PanelId::cell), group[k], CtrlAttr::Left, left);
        SetCtrlAttribute(PanelHandle(PanelId::cell), group[k], CtrlAttr::Visible, visible ? 1 : 0);
    }
    for (int c : {PANEL_CELL_LIGHTLEFT_A, PANEL_CELL_LIGHTLEFT_B})
        SetCtrlAttribute(PanelHandle(PanelId::cell), c, CtrlAttr::Visible, fromLeft ? 1 : 0);
    for (int c : {PANEL_CELL_LIGHTRIGHT_A, PANEL_CELL_LIGHTRIGHT_B})
        SetCtrlAttribute(PanelHandle(PanelId::cell), c, CtrlAttr::Visible, fromLeft ? 0 : 1);
    Calc_Graph(current_cell, PanelHandle(PanelId::cell), PANEL_CELL_PICTURE);
    return 0;
}

int ChangeReflectionAtFront(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (control == PANEL_CELL_RFRONT) {
        GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, &Rfront);
        Tfront = 1.0 - Rfront;
        SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, Tfront);
    } else if (control == PANEL_CELL_TFRONT) {
        GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT, &Tfront);
        Rfront = 1.0 - Tfront;
        SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT, Rfront);
    }
    return 0;
}

// ---- layer-stack picture ------------------------------------------------------------------------------

void PlotFrontBackText(int side, int panel, int graph)
{
    PlotText(panel, graph, 15, 8, side == 1 ? "back" : "front", VAL_BLACK);
    PlotText(panel, graph, 65, 8, side == 1 ? "front" : "back", VAL_BLACK);
}

void Calc_Graph(CellParameters& cell, int panel, int graph)
{
    if (panel <= 0) return;
    DeleteGraphPlot(panel, graph, -1, VAL_IMMEDIATE_DRAW);
    // A drawing, not a plot: fixed coordinates without scales.
    SetAxisRange(panel, graph, VAL_MANUAL, 0.0, 100.0, VAL_MANUAL, 0.0, 85.0);
    SetCtrlAttribute(panel, graph, CtrlAttr::XLabelVisible, 0);
    SetCtrlAttribute(panel, graph, CtrlAttr::YLabelVisible, 0);
    const int n = LayersOf(cell);
    double D = 0.0;
    for (int i = 0; i < n; ++i) D += cell.layer[i].material.thickness;
    if (n > 0 && D > 0.0) {
        constexpr double x0 = 25.0, W = 50.0;
        double x = x0;
        for (int i = 0; i < n; ++i) {
            const double w = cell.layer[i].material.thickness * W / D;
            const double na = cell.layer[i].material.Na.valueA, nd = cell.layer[i].material.Nd.valueA;
            const int fill = na < nd ? MakeColor(0, 0, 255) : na == nd ? MakeColor(0, 255, 0) : MakeColor(255, 0, 0);
            PlotRectangle(panel, graph, x, 25.0, x + w, 75.0, VAL_BLACK, fill);
            x += w;
        }
        PlotRectangle(panel, graph, 24.0, 20.0, 25.0, 80.0, VAL_BLACK, VAL_BLACK);
        PlotText(panel, graph, 15, 15, "left contact", VAL_BLACK);
        PlotFrontBackText(wp.illuminatedFrom, panel, graph);
        PlotRectangle(panel, graph, 75.0, 20.0, 76.0, 80.0, VAL_BLACK, VAL_BLACK);
        PlotText(panel, graph, 65, 15, "right contact", VAL_BLACK);

        const CellReferences& references = CellReferenceRecord();
        const int shown = references.shown;
        wp.referencesShown = shown ? 1 : 0;
        if (panel == PanelHandle(PanelId::cell) && graph == PANEL_CELL_PICTURE && shown) {
            const int va = references.voltageAppliedTo, cr = references.cellReference;
            cell.voltageSign = va == -1 ? 1 : -1;
            cell.currentSign = cr == 1 ? cell.voltageSign : -cell.voltageSign;
            cell.voltageAppliedTo = va;
            cell.cellReference = cr;
            wp.voltageAppliedTo = va;
            wp.cellReference = cr;
            DrawReferences(va, cr);
        }
    }
    ProcessDrawEvents();
}

void DrawReferences(int va, int cr)
{
    const int p = PanelHandle(PanelId::cell), g = PANEL_CELL_PICTURE;
    const double y = 35.0;
    const bool left = va == -1;
    const double groundX = left ? 85.0 : 8.0;
    PlotLine(p, g, left ? 76.0 : 24.0, y, groundX, y, VAL_BLACK);
    PlotLine(p, g, groundX, y, groundX, 10.0, VAL_BLACK);
    const double halves[4] = {4.0, 2.8, 1.6, 0.4};
    for (int k = 0; k < 4; ++k) PlotLine(p, g, groundX - halves[k], 10.0 - k, groundX + halves[k], 10.0 - k, VAL_BLACK);
    const double end = left ? 10.0 : 90.0;
    PlotLine(p, g, left ? 24.0 : 76.0, y, end, y, VAL_BLACK);
    PlotOval(p, g, end - 0.75, y - 1.35, end + 0.75, y + 1.35, VAL_BLACK, VAL_BLACK);
    PlotText(p, g, left ? 7.0 : 92.0, 32.0, "V", VAL_BLACK);
    double tip, tail;
    if (left) {
        tip = cr == 1 ? 18.0 : 16.0;
        tail = cr == 1 ? 16.0 : 18.0;
    } else {
        tip = cr == 1 ? 82.0 : 84.0;
        tail = cr == 1 ? 84.0 : 82.0;
    }
    PlotLine(p, g, tip, y, tail, y + 1.8, VAL_BLACK);
    PlotLine(p, g, tip, y, tail, y - 1.8, VAL_BLACK);
    PlotText(p, g, left ? 17.0 : 83.0, 27.0, "J", VAL_BLACK);
}

int SetReferences(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    CellReferences& r = CellReferenceRecord();
    GetCtrlVal(panel, PANEL_CELL_VOLTAGEAPPLIEDTO, &r.voltageAppliedTo);
    GetCtrlVal(panel, PANEL_CELL_REFERENCESYSTEM, &r.cellReference);
    Calc_Graph(current_cell, PanelHandle(PanelId::cell), PANEL_CELL_PICTURE);
    return 0;
}

// ---- layer and interface buttons ------------------------------------------------------------------------

namespace {

void SetMenuEntry(int control, bool refused, const char* refusal, const char* normal)
{
    SetCtrlAttribute(PanelHandle(PanelId::editmenu), control, CtrlAttr::Dimmed, refused ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::editmenu), control, CtrlAttr::LabelPointSize, refused ? 13 : 17);
    SetCtrlAttribute(PanelHandle(PanelId::editmenu), control, CtrlAttr::LabelText, refused ? refusal : normal);
}

// Waits for one of the menu's four controls; 0 when nothing can answer.
int WaitForMenu()
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::editmenu) &&
            (c == PANEL_EDITMENU_SPLIT || c == PANEL_EDITMENU_CANCEL || c == PANEL_EDITMENU_DUPLICATE ||
             c == PANEL_EDITMENU_REMOVE))
            return c;
    }
}

void Report(const StructureOutcome& outcome, const char* title)
{
    if (!outcome && !outcome.refusal.empty()) VORNAErrorMessage(title, outcome.refusal);
}

void LayerMenu(int i)
{
    const int n = LayersOf(current_cell);
    const bool full = n >= MAX_LAYERS;
    // Moving layers under an open editor would let it accept into the wrong place.
    const bool editorsOpen = editorSession.servicenumber >= 0;
    SetMenuEntry(PANEL_EDITMENU_DUPLICATE, full || editorsOpen,
                 full ? "No room for duplicating" : "Close the open editors first", "duplicate layer");
    const bool thin = current_cell.layer[i].material.thickness <= 3e-5;
    SetMenuEntry(PANEL_EDITMENU_SPLIT, full || thin || editorsOpen,
                 full ? "No room for splitting" : thin ? "Layer too thin to split" : "Close the open editors first",
                 "split layer");
    SetMenuEntry(PANEL_EDITMENU_REMOVE, (i == 0 && n == 1) || editorsOpen,
                 editorsOpen && n > 1 ? "Close the open editors first" : "cannot delete unique layer", "remove layer");
    InstallPopup(PanelHandle(PanelId::editmenu));
    const int choice = WaitForMenu();
    RemovePopup(PanelHandle(PanelId::editmenu));
    SetCtrlAttribute(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_REMOVE, CtrlAttr::Dimmed, 0);
    if (choice == PANEL_EDITMENU_SPLIT) {
        if (full) {
            VORNAErrorMessage("Warning from SplitLayer",
                              Fmt("There is no room to split layer %i: maximum number of %i layers already in use!",
                                  i + 1, MAX_LAYERS));
            return;
        }
        Report(split_layer_in_cell(current_cell, i, 0.5, 1), "Warning from SplitLayer");
    } else if (choice == PANEL_EDITMENU_DUPLICATE) {
        if (full) {
            VORNAErrorMessage("Warning from DuplicateLayer",
                              Fmt("There is no room to duplicate layer %i: maximum number of %i layers already in use!",
                                  i + 1, MAX_LAYERS));
            return;
        }
        Report(duplicate_layer_in_cell(current_cell, i), "Warning from DuplicateLayer");
    } else if (choice == PANEL_EDITMENU_REMOVE) {
        Report(remove_layer_from_cell(current_cell, i), "Warning from RemoveLayer");
    }
}

void EditExistingLayer(int& i)
{
    current_layer = current_cell.layer[i];
    current_layer.newLayer = 0;
    AssignActiveLayerPanel(i, 0);
    const int compositionLaw = current_layer.composition.law;
    const int opened = i;
    if (EditLayerParameters(current_layer, &i) == 1) {
        if (i >= 0 && i < LayersOf(current_cell)) current_cell.layer[i] = current_layer;
        for (int c : {PANEL_CELL_GRADINGINFO_A, PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C})
            SetCtrlAttribute(PanelHandle(PanelId::cell), c, CtrlAttr::Visible, 0);
        SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO, "Info on graded parameters only available after a calculation");
    } else {
        current_layer.composition.law = compositionLaw;
    }
    UnAssignActiveLayerPanel(i >= 0 ? i : opened);
}

void AddNewLayer(int i)
{
    FreshLayer(current_layer, i);
    current_layer.name = Fmt("layer %i", i + 1);
    AssignActiveLayerPanel(i, 1);
    int index = i;
    if (EditLayerParameters(current_layer, &index) == 1) {
        const StructureOutcome added = add_layer_to_cell(current_cell, current_layer, i);
        Report(added, "Warning from AddLayer");
    }
    UnAssignActiveLayerPanel(i);
}

// Waits for the interface panel's accept or cancel (or the event that ends every editor).
int WaitForInterfaceEnd()
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::ifac) && (c == PANEL_IF_ACCEPT || c == PANEL_IF_CANCEL)) return c;
    }
}

void EditInterface(int j)
{
    current_interface = current_cell.interface[j];
    if (current_interface.interfacename.empty()) current_interface.interfacename = JoinedName(current_cell, j);
    AssignActiveInterfacePanel(j);
    std::string name;
    int ending = 0;
    // A name the definition file would not give back keeps the editor open with what was entered.
    for (;;) {
        ending = WaitForInterfaceEnd();
        if (ending != PANEL_IF_ACCEPT) break;
        GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_NAME, &name);
        const auto fault = NameReadBackFault(name, kInterfaceNameSlot, "The interface name");
        if (!fault) break;
        ReportInputRefused("Interface parameters", *fault + "\nThe interface is not accepted; change the name.");
    }
    j = std::clamp(current_interface.interfacenumber, 0, MAX_INTERFACES - 1);
    if (ending == PANEL_IF_ACCEPT) {
        current_interface.interfacename = name;
        GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_TUNNELLING, &current_interface.intrabandTunneling);
        GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_ELECTRONMASS, &current_interface.relativeElectronMass);
        GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_HOLEMASS, &current_interface.relativeHoleMass);
        if (j + 1 < LayersOf(current_cell)) current_cell.interface[j] = current_interface;
    }
    UnAssignActiveInterfacePanel(j);
}

}  // namespace

int Editlayers(int, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK && event != EVENT_RIGHT_CLICK && event != EVENT_COMMIT) return 1;
    const bool right = event == EVENT_RIGHT_CLICK;
    int i = LayerOfControl(control);
    const int j = InterfaceOfControl(control);
    const int n = LayersOf(current_cell);
    // With editors open, a button that must not open one does nothing at all, however its click came: a
    // second editor of a layer being added, or one under a defect editor, would take the buffers of the
    // editors below and end them with another layer's data.
    if (editorSession.servicenumber >= 0 &&
        !(i >= 0 ? CellLayerButtonTakesClicks(i) : j >= 0 ? CellInterfaceButtonTakesClicks(j) : false))
        return 1;
    if (right && i >= 0 && i < n) {
        LayerMenu(i);
    } else if (!right && i >= 0) {
        SwitchLayerTunneling(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_TUNNELLING, EVENT_COMMIT, nullptr, 0, 0);
        if (i < n) EditExistingLayer(i);
        else if (i == n) AddNewLayer(i);
    } else if (!right && j >= 0 && j <= n - 2) {
        EditInterface(j);
    }
    prepare_celldef_panel(current_cell);
    UpdateDefectLayerNumbers(current_cell);
    editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    return 1;
}

// ---- inversion ---------------------------------------------------------------------------------------

int InvertStructure(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (editorSession.servicenumber >= 0) {
        MessagePopup("Invert structure", "Close the open editors first: they edit layers that the inversion moves.");
        return 0;
    }
    InvertCell(current_cell);
    const int n = LayersOf(current_cell);
    for (int i = 0; i < n; ++i) current_layers[i] = current_cell.layer[i];
    for (int k = 0; k + 1 < n; ++k) current_interfaces[k] = current_cell.interface[k];
    prepare_celldef_panel(current_cell);
    runOutcome.EquilibriumConvergenceFailure = runOutcome.ShortCircuitConvergenceFailure = runOutcome.WorkPointConvergenceFailure = 1;
    return 0;
}

// ---- the split dialog -----------------------------------------------------------------------------------

namespace {

void ShowSplit(double d, double dleft)
{
    const double dright = d - dleft;
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTUM, dleft);
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_RIGHTUM, dright);
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTNM, FromSI(dleft, kNanometreToMicrometre));
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_RIGHTNM, FromSI(dright, kNanometreToMicrometre));
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTFRACTION, dleft / d);
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_RIGHTFRACTION, dright / d);
}

// The split dialog's window closed by the user (its title-bar close or Esc): the dialog is cancelled.
int SplitPanelClosed(int panel, int event, void*, int, int)
{
    if (event != EVENT_CLOSE) return 0;
    QueueUserEvent(EVENT_USER, panel, 0);
    return 1;
}

double RunSplitDialog(int layerIndex, const std::string& name, double d)
{
    const double lo = MIN_SPLIT_PART, hi = d - MIN_SPLIT_PART;
    for (int c : {PANEL_SPLIT_LEFTUM, PANEL_SPLIT_RIGHTUM}) {
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MinValue, lo);
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MaxValue, hi);
    }
    for (int c : {PANEL_SPLIT_LEFTNM, PANEL_SPLIT_RIGHTNM}) {
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MinValue, 0.01);
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MaxValue, 1000.0 * hi);
    }
    for (int c : {PANEL_SPLIT_LEFTFRACTION, PANEL_SPLIT_RIGHTFRACTION}) {
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MinValue, lo / d);
        SetCtrlAttribute(PanelHandle(PanelId::split), c, CtrlAttr::MaxValue, 1.0 - lo / d);
    }
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_TOTAL, d);
    double f = 0.5;
    GetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTFRACTION, &f);
    if (!(f >= lo / d && f <= 1.0 - lo / d)) f = 0.5;
    ShowSplit(d, f * d);
    std::string text = Fmt("Splitting layer %i in the cell: %s", layerIndex + 1, name.c_str());
    if (text.size() > 120) text.resize(120);
    SetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_TEXT, text);
    // Only OK splits. Closing the window cancels: the dialog has no Cancel of its own, and a close that
    // split the layer would leave a user who chose "split" by mistake no way out.
    InstallPanelCallback(PanelHandle(PanelId::split), SplitPanelClosed, nullptr);
    InstallPopup(PanelHandle(PanelId::split));
    bool cancelled = false;
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) break;   // nobody can answer: the dialog's values stand
        if (p == PanelHandle(PanelId::split) && c == PANEL_SPLIT_OK) break;
        if (p == PanelHandle(PanelId::split) && c == 0) {
            cancelled = true;
            break;
        }
    }
    RemovePopup(PanelHandle(PanelId::split));
    if (cancelled) return std::nan("");
    double dleft = f * d;
    GetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTUM, &dleft);
    return dleft;
}

}  // namespace

int SplitThickness(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::split)) return 0;
    double d = 0.0, v = 0.0;
    GetCtrlVal(PanelHandle(PanelId::split), PANEL_SPLIT_TOTAL, &d);
    if (!(d > 0.0)) return 0;
    GetCtrlVal(PanelHandle(PanelId::split), control, &v);
    double dleft;
    switch (control) {
    case PANEL_SPLIT_LEFTUM: dleft = v; break;
    case PANEL_SPLIT_RIGHTUM: dleft = d - v; break;
    case PANEL_SPLIT_LEFTNM: dleft = ToSI(v, kNanometreToMicrometre); break;
    case PANEL_SPLIT_RIGHTNM: dleft = d - ToSI(v, kNanometreToMicrometre); break;
    case PANEL_SPLIT_LEFTFRACTION: dleft = v * d; break;
    case PANEL_SPLIT_RIGHTFRACTION: dleft = (1.0 - v) * d; break;
    default: return 0;
    }
    ShowSplit(d, std::clamp(dleft, MIN_SPLIT_PART, d - MIN_SPLIT_PART));
    return 0;
}

void InstallSplitDialog()
{
    SetSplitDialog(RunSplitDialog);
}
