// Navigation of the editors opened on top of one another: the stack of open editors, the
// snapshots that stand for them behind the shared live panels, the saved panel states, the
// editor buttons that open editors and end them, leaving all editors at once, and the tree from
// which the user jumps between them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/limits.h"

// Kinds of open editor.
enum ServiceKind : int {
    SERVICE_NONE = 0,
    SERVICE_LAYER = 1,
    SERVICE_BULKDEFECT = 2,
    SERVICE_NTGRADING = 3,
    SERVICE_PARAMETER = 4,
    SERVICE_INTERFACE = 5,
    SERVICE_IFDEFECT = 6,
    SERVICE_METASTABLE = 7,
    SERVICE_NEWLAYER = 8,
};

// One open editor; indices are stored plus one, 0 where a field does not apply.
struct ServiceStackEntry {
    int kind = 0;
    int layernr = -1;
    int defectnr = -1;
    int ntgrading = -1;
    int parameternr = -1;
    int interfacenr = -1;
    int ifdefectnr = -1;
    int metastable = -1;

    bool operator==(const ServiceStackEntry&) const = default;
};

// Room for every editor that can be open at once: 7 layers, 6 interfaces, 18 graded
// parameters, 7 bulk defects, 3 interface defects, a density and a metastable transition, with
// a margin.
inline constexpr int SERVICE_STACK_CAPACITY = 48;

// The session of the structure editors: the stack of open editors, the snapshots that stand for
// them behind the shared live panels, the object each live panel shows, the editor buttons and
// the navigation tree. InitialiseBlueButton empties it.
struct EditorSession {
    std::array<ServiceStackEntry, SERVICE_STACK_CAPACITY> service_stack{};
    int servicenumber = -1;   // index of the eldest entry, -1 when empty
    int activeinputpanelhandle = 0;
    int bluebuttoncell = 0, bluebuttonlayer = 0, bluebuttoninterface = 0;

    // Snapshots of the open editors by the index of the object they edit, 0 where none is open;
    // the defect tables end with the layer, the interface-defect table with the interface and the
    // metastable table with the layer of the open editors.
    std::array<int, MAX_LAYERS> layerdefpanelhandles{};
    std::array<int, MAX_INTERFACES> ifpanelhandles{};
    std::array<int, MAX_INTERFACE_DEFECTS + 1> defectdef2panelhandles{};
    std::array<int, MAX_BULK_DEFECTS + 1> defectdefpanelhandles{};
    std::array<int, MAX_BULK_DEFECTS> multidefpanelhandles{};
    std::array<int, MAX_METASTABLE + 1> metadefpanelhandles{};

    // The object each live panel shows at present, -1 since the last reset; the metastable
    // transition of the open metastable editor.
    int lastlayer = -1, lastinterface = -1, lastifdefect = -1, lastdefect = -1;
    int openTransition = 0;

    // The navigation tree: stack index of the editor of each tree item, and the item of the eldest.
    std::vector<int> itemMap;
    int topItem = -1;
};
extern EditorSession editorSession;

// The user event that ends an editor's loop as if its accept or cancel control were committed.
inline constexpr int EVENT_EXIT_EDITOR = 2000;

void IncrementServiceStack(int kind, int layer, int defect, int ntgrading, int parameter, int interface, int ifdefect,
                           int metastable);
void DecrementServiceStack();
int FindServiceCodes(int kind, int layer, int defect, int parameter, int interface, int ifdefect, int metastable);
int SetActiveInputPanel(int index, int dimmed);
int isInterfaceDefectOnStack(int ifdefect, int interface);
// The slots of the graded quantities a layer's grading editors edit (the stack's parameter numbers
// and the grading editors' snapshots count by them): the graded quantities of the table by rising
// profile id, the composition's first, and the defect density's last. The quantity id of a slot
// (-2 outside them), the slot of a quantity id (-1 for none), and how many there are.
int NumericValue_to_GradingParameterValue(int slot);
int GradingParameterValue_to_NumericValue(int quantity);
int GradingSlotCount();

// Opening and closing the editors of this folder.
void AssignActiveLayerPanel(int layer, int newLayer);
void UnAssignActiveLayerPanel(int layer);
void AssignActiveInterfacePanel(int interface);
void UnAssignActiveInterfacePanel(int interface);
void AssignActiveIFDefectPanel(int interface, int ifdefect);
void UnAssignActiveIFDefectPanel(int interface, int ifdefect);
void GetLayerPanel(struct LayerParameters& layer, int index);
void GetInterfacePanel(struct InterfaceParameters& interface, int index);
void GetIFdefectPanel(struct InterfaceRecombinationParameters& defect, int index);

// Everything closed: stack emptied, snapshots discarded, saved panel states removed, flags 0.
void InitialiseBlueButton();
// The folder of this run that holds the saved panel states.
std::string PanelStateFolder();

// Editor buttons.
void SetBlueButtonCell(int on);
void SetBlueButtonInterface(int on);
void DimAllLayerAndInterfaceButtons(int dim);
void DimLayerButton(int layer, int dim);
void DimInterfaceButton(int interface, int dim);
// Sets every layer, interface and contact button and the problem commands of the cell panel by the rules
// below.
void SetDimmingOfLayerAndInterfaceButtons();
// Whether the cell panel's button of a layer ("add layer" for the index of the cell's count) or of an
// interface opens its editor now: never for a slot the cell does not fill, nor for an object whose
// editor is open, nor at all while an editor is open above a layer or interface editor or a layer is
// being added.
bool CellLayerButtonTakesClicks(int layer);
bool CellInterfaceButtonTakesClicks(int interface);
// The contact buttons by the same rule as the layer buttons (a contact has no editor of its own on the stack);
// Load, New and Save problem only while no editor is open at all.
bool CellContactButtonsTakeClicks();
bool CellProblemCommandsTakeClicks();
void DimIFDefectButton(int ifdefect, int dim);

// Leaving all editors: the panel and control whose commit ends an editor of the kind.
int GetBlueButtonFakeEventPanelAndControl(int kind, int accept, int* panel, int* control);
void BlueButtonExitAllRequests(int accept);
int BlueButtonExitAll(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int BlueButtonEmergencyCall(int panel, int event, void* callbackData, int eventData1, int eventData2);
// The navigation tree of the open editors.
int BlueButton(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
void MakeBlueButtonTree();
// The name of a graded parameter by its slot, as the tree shows it: its row's.
std::string GradedParameterName(int slot);
