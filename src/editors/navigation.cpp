/*
 * Keeps track of which device editors are open and moves the user between them. Opening an editor
 * fills its one live panel, pushes an entry on the service stack, stores a dimmed duplicate of the
 * panel whose handle marks the object as open, and copies the edited record into its per-object
 * buffer; closing undoes the stack entry and the duplicate. From that shared session state the
 * code derives which buttons take clicks, what the navigation tree lists and which window goes to
 * the front. The tree popup maps a chosen item back to a stack index and brings that editor up,
 * editable or just for viewing. Because the button states are computed from the stack, the stack
 * has to be updated before the buttons are refreshed.
 */
#include "editors/navigation.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/limits.h"
#include "model/quantities.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/keys.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

// Shared by all the functions below. The newest editor is entry 0 of service_stack, and
// servicenumber is the index of the eldest one, so -1 means that no editor is open and 2 means
// three open editors. In the handle tables 0 means closed, and the last... fields are -1 while no
// object has been shown on the live panel.
EditorSession editorSession;

namespace {

constexpr const char* kTemporaryFolderTitle = "The temporary folder";
// One state file serves all objects of a kind: the layer states go into a single file and are told
// apart by the index passed to SavePanelState and RecallPanelState. The live panel is shared in
// the same way, which is why its contents have to be saved before another object takes it over.
constexpr const char* kLayerState = "LayerPanelState.panel";
constexpr const char* kInterfaceState = "InterfacePanelState.panel";
constexpr const char* kIFDefectState = "IFDefectPanelState.panel";

// The first call also creates the folder, through the static in PanelStateFolder, so any error
// message about the temporary folder appears when an editor first needs a state file.
std::string StateFile(const char* name)
{
    return (std::filesystem::path(PanelStateFolder()) / name).string();
}

ServiceStackEntry FreeEntry()
{
    return ServiceStackEntry{};
}

// Several kinds can map to one panel: a layer and a new layer share layerdef, and a density
// grading and a parameter grading share the grading panel. An unknown kind gives 0, which the
// callers treat as "no panel", as they do any handle that is not positive.
int LivePanelOfKind(int kind)
{
    switch (kind) {
    case SERVICE_LAYER:
    case SERVICE_NEWLAYER: return PanelHandle(PanelId::layerdef);
    case SERVICE_BULKDEFECT: return PanelHandle(PanelId::defectdef);
    case SERVICE_NTGRADING:
    case SERVICE_PARAMETER: return PanelHandle(PanelId::grading);
    case SERVICE_INTERFACE: return PanelHandle(PanelId::ifac);
    case SERVICE_IFDEFECT: return PanelHandle(PanelId::defectdef2);
    case SERVICE_METASTABLE: return PanelHandle(PanelId::metadefect);
    default: return 0;
    }
}

// Handles of 0 or less are skipped, so callers can pass whole lists of panels without checking
// which of them are loaded.
void DimPanel(int panel, int dim)
{
    if (panel > 0) SetPanelAttribute(panel, PanelAttr::Dimmed, dim);
}

// A duplicate of the live panel at its own place, kept dimmed while its editor is open.
int TakeSnapshot(int live, int& slot)
{
    // The position is read before duplicating, used for the copy, and then written back to the
    // live panel, so that both end at the place the user last gave the window.
    int top = 0, left = 0;
    GetPanelAttribute(live, PanelAttr::Top, &top);
    GetPanelAttribute(live, PanelAttr::Left, &left);
    // An object opened again replaces its earlier duplicate; without the discard the old panel
    // would stay behind with no handle left to reach it.
    if (slot > 0) DiscardPanel(slot);
    slot = DuplicatePanel(0, live, "", top, left);
    // A failed duplication is stored as 0, the same value as a closed object, so the tests for a
    // positive handle elsewhere do not take an error code for a panel.
    if (slot < 0) slot = 0;
    SetPanelAttribute(live, PanelAttr::Top, top);
    SetPanelAttribute(live, PanelAttr::Left, left);
    return slot;
}

// The snapshots are dimmed but never shown: on a desktop whose window manager stacks windows as the user
// clicks them, a dead copy behind the live editor only hides it. The open editors stay reachable through
// the navigation panel.
void DimSnapshots(const int* table, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
        if (table[k] > 0) SetPanelAttribute(table[k], PanelAttr::Dimmed, 1);
}

// Tells whether any object of the table other than the closing one is still open. Leaving out the
// closing index makes the answer independent of whether its own duplicate has been discarded yet.
// The result is 1 or 0 because it is passed straight on as the state of a blue button.
int OtherSnapshotHeld(const int* table, std::size_t count, std::size_t closing)
{
    for (std::size_t k = 0; k < count; ++k)
        if (k != closing && table[k] > 0) return 1;
    return 0;
}

// Setting the slot to 0 is what marks the object as closed, and it also makes a second call on the
// same slot harmless.
void DiscardSnapshot(int& slot)
{
    if (slot > 0) DiscardPanel(slot);
    slot = 0;
}

// A new folder of this run's own in the temporary folder: made new under a random name (never one
// that another run, in another process-ID namespace with the same process number, also uses).
// The folder that holds `path`, without a trailing separator.
std::string FolderOf(const std::string& path)
{
    std::string folder = SplitPath(path).dir;
    // The length test keeps the root folder intact: "/tmp/" becomes "/tmp", but "/" stays "/"
    // instead of turning into an empty string.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The exit handler below captures nothing, since std::atexit takes a plain function pointer, so
// the path it needs is kept here in a function-local static.
std::string& OwnPanelStatePath()
{
    static std::string folder;
    return folder;
}

}  // namespace

std::string PanelStateFolder()
{
    // Saved states of this run only: a file left by another run or another user is never recalled, and
    // the folder goes with the run (every run would otherwise leave one behind in the temporary folder).
    static const std::string folder = [] {
        std::string refused;
        std::string made = CreatePrivateFolder("vorna_panelstate_", refused);
        const char* named = std::getenv("TMPDIR");
        // A refusal does not mean that there is no folder: `made` can still name one created
        // elsewhere, and the message then says where. Both messages appear when `refused` is set
        // and `made` is empty.
        if (!refused.empty())
            VORNAErrorMessage(kTemporaryFolderTitle,
                              Fmt("%s<The temporary folder that TMPDIR names, \"%s\", cannot serve: %s.\n", named,
                                  refused) +
                                  (made.empty() ? std::string() : "The editors keep their saved states in " +
                                                                      FolderOf(made) + " instead."));
        if (made.empty()) {
            // Nowhere to keep them: the editors' saved states cannot be written, and each says so.
            VORNAErrorMessage(kTemporaryFolderTitle,
                              "No temporary folder can take the editors' saved states (neither /tmp nor the program "
                              "folder " + ExecutableFolder() + "): the editors cannot keep them in this run.");
            // Callers still get a non-empty path, so StateFile can build names from it. The
            // process number keeps the name apart from that of another run in the same process-ID
            // namespace.
            made = MakePathname(ExecutableFolder(), "vorna_panelstate_" + std::to_string(static_cast<long>(getpid())));
        }
        // This call must come before std::atexit. Statics and exit handlers are undone in reverse
        // order, so a string constructed before the registration is still alive when the handler
        // reads it; constructed later, it would be destroyed first.
        OwnPanelStatePath() = made;
        std::atexit([] {
            // The error_code overload keeps a failed removal from throwing, since an exception
            // leaving an exit handler would terminate the program.
            std::error_code ignored;
            std::filesystem::remove_all(OwnPanelStatePath(), ignored);
        });
        return made;
    }();
    return folder;
}

// ---- the stack -----------------------------------------------------------------------------------

void IncrementServiceStack(int kind, int layer, int defect, int ntgrading, int parameter, int interface, int ifdefect,
                           int metastable)
{
    // A full stack does not grow: servicenumber stays at the last index and the shift below
    // overwrites the eldest entry. With a capacity of 3, entries A, B, C and a new N become N, A,
    // B, and C is lost.
    if (editorSession.servicenumber >= SERVICE_STACK_CAPACITY - 1) {
        MessagePopup("From IncrementServiceStack",
                     Fmt("the service-stack is full: %i requested services\neldest service will be discarded\this can "
                         "cause malfunctioning of the blue button management",
                         SERVICE_STACK_CAPACITY + 1));
    } else {
        ++editorSession.servicenumber;
    }
    // The shift runs from the eldest end down, so each entry is copied before it is overwritten.
    // Going upwards would spread entry 0 over the whole stack.
    for (int k = editorSession.servicenumber; k >= 1; --k)
        editorSession.service_stack[k] = editorSession.service_stack[k - 1];
    // The numbers in an entry count from 1, so 0 can stand for "does not apply". Callers pass
    // index + 1 for layers, interfaces and defects.
    editorSession.service_stack[0] =
        ServiceStackEntry{kind, layer, defect, ntgrading, parameter, interface, ifdefect, metastable};
}

// Removes the newest entry, so the editor that closes must be the one on top. Its live panel is
// hidden unless another entry of the same kind is still waiting for that panel.
void DecrementServiceStack()
{
    if (editorSession.servicenumber < 0) return;
    // A new layer counts as a layer here because both use the layerdef panel: closing one while
    // the other is still open must not hide it.
    const auto same = [](int k) { return k == SERVICE_NEWLAYER ? SERVICE_LAYER : k; };
    const int kind = same(editorSession.service_stack[0].kind);
    bool remains = false;
    for (int k = 1; k <= editorSession.servicenumber; ++k)
        if (same(editorSession.service_stack[k].kind) == kind) remains = true;
    if (!remains && LivePanelOfKind(kind) > 0) HidePanel(LivePanelOfKind(kind));
    for (int k = 0; k < editorSession.servicenumber; ++k)
        editorSession.service_stack[k] = editorSession.service_stack[k + 1];
    // The vacated last place is cleared while servicenumber still points at it, so that no stale
    // entry remains behind the end of the stack.
    editorSession.service_stack[editorSession.servicenumber] = FreeEntry();
    --editorSession.servicenumber;
}

// Finds the stack index of an open editor by building the entry it would have and comparing whole
// entries. Indices come in counting from 0 and are raised by 1 here; `metastable` is taken as it
// is. Layer index 1 with defect index 0 is thus sought as layernr 2 and defectnr 1.
int FindServiceCodes(int kind, int layer, int defect, int parameter, int interface, int ifdefect, int metastable)
{
    // Fields that the kind does not use stay 0, whatever the caller passed for them. An entry has
    // to be pushed with the same fields set, or the comparison below will not find it.
    ServiceStackEntry sought{kind, 0, 0, 0, 0, 0, 0, 0};
    switch (kind) {
    case SERVICE_LAYER:
    case SERVICE_NEWLAYER: sought.layernr = layer + 1; break;
    case SERVICE_BULKDEFECT:
        sought.layernr = layer + 1;
        sought.defectnr = defect + 1;
        break;
    case SERVICE_NTGRADING:
        sought.layernr = layer + 1;
        sought.defectnr = defect + 1;
        // Density gradings carry ntgrading 1, so the code that pushes such an entry has to set it
        // to 1 as well.
        sought.ntgrading = 1;
        sought.metastable = metastable;
        break;
    case SERVICE_PARAMETER:
        sought.layernr = layer + 1;
        sought.parameternr = parameter + 1;
        break;
    case SERVICE_INTERFACE: sought.interfacenr = interface + 1; break;
    case SERVICE_IFDEFECT:
        sought.interfacenr = interface + 1;
        sought.ifdefectnr = ifdefect + 1;
        break;
    case SERVICE_METASTABLE:
        sought.layernr = layer + 1;
        sought.metastable = metastable;
        break;
    default: break;
    }
    for (int k = 0; k <= editorSession.servicenumber; ++k)
        if (editorSession.service_stack[k] == sought) return k;
    // Reached when nothing matched. The report lists the sought entry and then the whole stack,
    // and the caller gets -1, an index that SetActiveInputPanel turns down without changing
    // anything.
    std::string report = "Inputtypes do not agree: found index = -1\nactual input stack: ";
    const auto fields = [](const ServiceStackEntry& e) {
        return Fmt(" %i; %i; %i; %i; %i; %i; %i; %i;", e.kind, e.layernr, e.defectnr, e.ntgrading, e.parameternr,
                   e.interfacenr, e.ifdefectnr, e.metastable);
    };
    report += fields(sought) + "\nto be compared with service stack ";
    for (int k = 0; k <= editorSession.servicenumber; ++k)
        report += Fmt("\ni = %i; ", k) + fields(editorSession.service_stack[k]);
    MessagePopup("Error from FindServiceCodes", report);
    return -1;
}

namespace {

// The live panel of the editor on top of the stack: the editor whose loop runs and takes the user's input.
int LiveEditorPanel()
{
    if (editorSession.servicenumber < 0) return 0;
    const ServiceStackEntry& top = editorSession.service_stack[0];
    // The entry counts from 1, so an absent layer or defect becomes -1 here; the range tests that
    // follow keep it from being used as an index into temppaneltype.
    const int layer = top.layernr - 1, defect = top.defectnr - 1;
    if (top.kind == SERVICE_BULKDEFECT && layer >= 0 && layer < MAX_LAYERS && defect >= 0 &&
        defect < MAX_BULK_DEFECTS && temppaneltype[layer][defect] == DEFPANEL_MULTIWHOLE) {
        // A multi-level defect is edited in the level editor while its levels are open; once they are
        // accepted the defect editor takes the whole defect again and the level editor is gone.
        int shown = 0;
        GetPanelAttribute(PanelHandle(PanelId::multileveldef), PanelAttr::Visible, &shown);
        if (shown) return PanelHandle(PanelId::multileveldef);
    }
    return LivePanelOfKind(top.kind);
}

// Brings a panel to the front. A dimmed panel is there to be looked at: the live editor stays in front of
// it, so that the user never faces a window that takes no input with the one that does hidden behind it.
void BringToFront(int panel)
{
    if (panel <= 0) return;
    // The requested panel is raised first and the live editor after it, which leaves the live
    // editor in front and the requested one directly behind it.
    SetActivePanel(panel);
    int dimmed = 0, visible = 0;
    GetPanelAttribute(panel, PanelAttr::Dimmed, &dimmed);
    const int live = LiveEditorPanel();
    // `visible` stays 0 when there is no live editor, and a hidden live panel is not raised
    // either, so the second activation happens just for a window the user can see.
    if (live > 0) GetPanelAttribute(live, PanelAttr::Visible, &visible);
    if (dimmed && live != panel && visible) SetActivePanel(live);
}

}  // namespace

// Brings up the editor at a stack index and returns its panel, or 0 if nothing was shown. With
// `dimmed` 0 the editor becomes the editable one of its kind; with 1 it is shown for viewing and
// the stack order stays as it is. An index of -1, as the tree holds for items without an entry, is
// refused at once.
int SetActiveInputPanel(int index, int dimmed)
{
    if (index < 0 || index > editorSession.servicenumber) return 0;
    // Taken as a copy because the reordering below overwrites this place in the stack.
    const ServiceStackEntry chosen = editorSession.service_stack[index];
    // Entries of one kind rotate among the places that this kind already holds, while other kinds
    // stay where they are. With layer 1, a defect and layer 2 at indices 0, 1 and 2, choosing
    // index 2 moves layer 1 to index 2 and layer 2 to index 0. The chosen entry therefore reaches
    // the top if the top entry is of its kind.
    if (index > 0 && dimmed == 0) {
        int freed = index;
        for (int k = index - 1; k >= 0; --k) {
            if (editorSession.service_stack[k].kind == chosen.kind) {
                editorSession.service_stack[freed] = editorSession.service_stack[k];
                freed = k;
            }
        }
        editorSession.service_stack[freed] = chosen;
    }
    const int layer = chosen.layernr - 1, interface = chosen.interfacenr - 1, ifdefect = chosen.ifdefectnr - 1;
    int shown = 0;
    switch (chosen.kind) {
    case SERVICE_LAYER:
    case SERVICE_NEWLAYER:
        // An entry out of range leaves `shown` at 0, so the function returns 0 without displaying
        // a panel. The other cases rely on the same path.
        if (layer < 0 || layer >= MAX_LAYERS) break;
        // The buffer stored for this layer is loaded into current_layer first, because the panel
        // functions work on current_layer and it may still hold another layer.
        current_layer = current_layers[layer];
        GetLayerPanel(current_layer, layer);
        shown = PanelHandle(PanelId::layerdef);
        DimPanel(PanelHandle(PanelId::defectdef2), 1);
        break;
    case SERVICE_INTERFACE:
        if (interface < 0 || interface >= MAX_INTERFACES) break;
        current_interface = current_interfaces[interface];
        GetInterfacePanel(current_interface, interface);
        shown = PanelHandle(PanelId::ifac);
        DimPanel(PanelHandle(PanelId::defectdef), 1);
        DimPanel(PanelHandle(PanelId::grading), 1);
        break;
    case SERVICE_IFDEFECT:
        if (interface < 0 || interface >= MAX_INTERFACES || ifdefect < 0 || ifdefect >= MAX_INTERFACE_DEFECTS) break;
        // An interface defect belongs to an interface, so both working records are switched
        // together; switching just the defect would leave it paired with whichever interface was
        // edited last.
        current_interface = current_interfaces[interface];
        editBuffers.current_ifdefect = editBuffers.current_ifdefects[ifdefect];
        GetIFdefectPanel(editBuffers.current_ifdefect, ifdefect);
        shown = PanelHandle(PanelId::defectdef2);
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::grading)}) DimPanel(p, 1);
        break;
    case SERVICE_BULKDEFECT: {
        const int defect = chosen.defectnr - 1;
        if (layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS) break;
        current_layer = current_layers[layer];
        editBuffers.current_defect = editBuffers.current_defects[defect];
        GetDefectPanel(editBuffers.current_defect, defect);
        // A bulk defect is edited on one of two panels, depending on its panel type. The other one
        // is hidden, so that the same defect does not appear in two windows.
        const bool multi = temppaneltype[layer][defect] == DEFPANEL_MULTIWHOLE;
        shown = multi ? PanelHandle(PanelId::multileveldef) : PanelHandle(PanelId::defectdef);
        if (PanelHandle(PanelId::multileveldef) > 0 && !multi) HidePanel(PanelHandle(PanelId::multileveldef));
        if (PanelHandle(PanelId::defectdef) > 0 && multi) HidePanel(PanelHandle(PanelId::defectdef));
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::grading), PanelHandle(PanelId::metadefect)}) DimPanel(p, 1);
        break;
    }
    case SERVICE_NTGRADING:
        if (layer < 0 || layer >= MAX_LAYERS) break;
        current_layer = current_layers[layer];
        // An entry with defectnr 0 names no defect, and current_defect is then left as it is.
        // Otherwise the number, which counts from 1, is turned into the buffer's index.
        if (chosen.defectnr > 0 && chosen.defectnr <= MAX_BULK_DEFECTS)
            editBuffers.current_defect = editBuffers.current_defects[chosen.defectnr - 1];
        PrepareGradingPanel(gradingSession.Nt, current_layer);
        gradingSession.lastparameter = -1;
        shown = PanelHandle(PanelId::grading);
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::metadefect)})
            DimPanel(p, 1);
        break;
    case SERVICE_PARAMETER: {
        // parameternr is a slot number plus one, in the numbering of
        // NumericValue_to_GradingParameterValue, and it is checked against the number of buffered
        // slot parameters before use.
        const int slot = chosen.parameternr - 1;
        if (layer < 0 || layer >= MAX_LAYERS || slot < 0 || slot >= static_cast<int>(SlotParameters().size()))
            break;
        current_layer = current_layers[layer];
        gradingSession.parameter = SlotParameters()[static_cast<std::size_t>(slot)];
        GetParameterPanel(gradingSession.parameter, slot);
        shown = PanelHandle(PanelId::grading);
        break;
    }
    case SERVICE_METASTABLE:
        if (layer < 0 || layer >= MAX_LAYERS) break;
        current_layer = current_layers[layer];
        shown = PanelHandle(PanelId::metadefect);
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::grading)}) DimPanel(p, 1);
        break;
    default:
        // An entry of no known kind hides all the editor panels, and since `shown` stays 0 the
        // caller gets 0.
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::grading), PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef2),
                      PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::metadefect)})
            if (p > 0) HidePanel(p);
        break;
    }
    if (shown <= 0) return 0;
    // The dimming must be set before BringToFront, which reads it from the panel to decide whether
    // the live editor has to be raised in front.
    SetPanelAttribute(shown, PanelAttr::Dimmed, dimmed);
    DisplayPanel(shown);
    BringToFront(shown);
    return shown;
}

// Both arguments count from 0, while the stack entries count from 1. The defect number alone would
// not do, since each interface numbers its own defects.
int isInterfaceDefectOnStack(int ifdefect, int interface)
{
    for (int k = 0; k <= editorSession.servicenumber; ++k)
        if (editorSession.service_stack[k].kind == SERVICE_IFDEFECT &&
            editorSession.service_stack[k].interfacenr == interface + 1 &&
            editorSession.service_stack[k].ifdefectnr == ifdefect + 1)
            return 1;
    return 0;
}

namespace {

// The quantity id of each slot: the graded quantities of a layer that a grading editor edits, by
// rising profile id (the composition first), then the defect density, whose editor is opened
// from a defect's panel.
std::vector<int> SlotQuantities()
{
    std::vector<int> ids;
    // Quantities without a profile id are left out, as no grading editor could be addressed by
    // them.
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == QuantityRecord::Material && q.profileId != QUANTITY_NONE) ids.push_back(q.profileId);
    // Sorting makes the slot numbers independent of the order in which DeviceQuantities lists its
    // entries. The defect density is added after the sort, so it takes the last slot whatever its
    // id is.
    std::sort(ids.begin(), ids.end());
    ids.push_back(QUANTITY_NT);
    return ids;
}

}  // namespace

int GradingSlotCount() { return static_cast<int>(SlotQuantities().size()); }

// Turns a slot into a quantity id. If the layer's profile ids were 2, 5 and 9, slots 0 to 2 would
// give these and slot 3 would give QUANTITY_NT. A slot out of range gives -2, which differs from
// the -1 that the reverse function returns.
int NumericValue_to_GradingParameterValue(int slot)
{
    const std::vector<int> ids = SlotQuantities();
    if (slot < 0 || slot >= static_cast<int>(ids.size())) return -2;
    return ids[static_cast<std::size_t>(slot)];
}

// The reverse lookup: with ids 2, 5 and 9, quantity 5 gives slot 1. Unknown ids and QUANTITY_NONE
// give -1; the condition groups both tests before the question mark, so either one is enough.
int GradingParameterValue_to_NumericValue(int quantity)
{
    const std::vector<int> ids = SlotQuantities();
    const auto at = std::find(ids.begin(), ids.end(), quantity);
    return at == ids.end() || quantity == QUANTITY_NONE ? -1 : static_cast<int>(at - ids.begin());
}

// ---- showing an object on a live panel -------------------------------------------------------------

void GetLayerPanel(LayerParameters& layer, int index)
{
    // The live panel still shows the layer of lastlayer, so its fields are saved under that index
    // before anything overwrites them. Saving after the panel has been refilled would store the
    // new layer's values under the old layer's index.
    if (editorSession.lastlayer >= 0)
        SavePanelState(PanelHandle(PanelId::layerdef), StateFile(kLayerState), editorSession.lastlayer);
    // A positive handle means that this layer's editor is already open and that a state can be
    // recalled for it. Otherwise the panel is built from the layer record.
    if (index < 0 || index >= MAX_LAYERS || editorSession.layerdefpanelhandles[index] <= 0) {
        prepare_layerdef_panel(layer, index);
    } else {
        const int p = PanelHandle(PanelId::layerdef);
        // Set explicitly because the live panel is shared, and the button may still carry the text
        // for a layer of the other sort.
        SetCtrlAttribute(p, PANEL_LAYERDEF_ACCEPT, CtrlAttr::LabelText, layer.newLayer == 1 ? "Add" : "Accept");
        RecallPanelState(p, StateFile(kLayerState), index);
        // A saved state holds the values the user left in the fields, not what the panel showed with them:
        // the panel may have shown another layer since. The defects live in the layer's buffer (an accepted
        // defect is in no field), so its buttons, summaries and metastable transitions come from there; the
        // masses' fields follow the tunnelling switch as it was left.
        std::string heading = Fmt("LAYER %i", index + 1);
        SetCtrlAttribute(p, PANEL_LAYERDEF_HEADING, CtrlAttr::LabelText, heading);
        FillDefectSummaryRings(p, layer, DEFECTACTION_NONE, 0);
        update_defect_text(p, layer, 0);
        // The control callbacks are called directly, as if the user had operated the switches, so
        // that the fields depending on them are brought in line with the recalled values.
        AllowMeta(p, PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
        AllowMeta(p, PANEL_LAYERDEF_META2_A, EVENT_COMMIT, nullptr, 0, 0);
        SwitchLayerTunneling(p, PANEL_LAYERDEF_TUNNELLING, EVENT_COMMIT, nullptr, 0, 0);
        SetPanelAttribute(p, PanelAttr::Dimmed, 0);
    }
    // Has to follow the save above. From here on the live panel holds this layer, and the next
    // call will save it under this index.
    editorSession.lastlayer = index;
}

void GetInterfacePanel(InterfaceParameters& interface, int index)
{
    // Works as GetLayerPanel does: save the interface shown so far, then build the panel or recall
    // its state, then remember the new index.
    if (editorSession.lastinterface >= 0)
        SavePanelState(PanelHandle(PanelId::ifac), StateFile(kInterfaceState), editorSession.lastinterface);
    if (index < 0 || index >= MAX_INTERFACES || editorSession.ifpanelhandles[index] <= 0) {
        prepare_interfacedef_panel(interface, index);
    } else {
        RecallPanelState(PanelHandle(PanelId::ifac), StateFile(kInterfaceState), index);
        SetPanelAttribute(PanelHandle(PanelId::ifac), PanelAttr::Dimmed, 0);
    }
    editorSession.lastinterface = index;
}

void GetIFdefectPanel(InterfaceRecombinationParameters& defect, int index)
{
    if (editorSession.lastifdefect >= 0)
        SavePanelState(PanelHandle(PanelId::defectdef2), StateFile(kIFDefectState), editorSession.lastifdefect);
    // The interface panel is saved as well, under its own index, so the fields of the interface
    // editor can be recalled later. lastinterface is left unchanged, since that panel keeps
    // showing the same interface.
    if (editorSession.lastinterface >= 0)
        SavePanelState(PanelHandle(PanelId::ifac), StateFile(kInterfaceState), editorSession.lastinterface);
    if (index < 0 || index >= MAX_INTERFACE_DEFECTS || editorSession.defectdef2panelhandles[index] <= 0) {
        prepare_ifrdef_panel(defect);
    } else {
        RecallPanelState(PanelHandle(PanelId::defectdef2), StateFile(kIFDefectState), index);
        SetPanelAttribute(PanelHandle(PanelId::defectdef2), PanelAttr::Dimmed, 0);
    }
    editorSession.lastifdefect = index;
}

// ---- opening and closing -----------------------------------------------------------------------------

void AssignActiveLayerPanel(int layer, int newLayer)
{
    if (layer < 0 || layer >= MAX_LAYERS) return;
    // Must come before TakeSnapshot: while the handle is still 0, GetLayerPanel builds the panel
    // from the record. With the duplicate already made, it would try to recall a state for an
    // editor that is just opening.
    GetLayerPanel(current_layer, layer);
    // Pushed before the blue button is set, since SetBlueButtonCell recomputes the cell's buttons
    // from the stack.
    IncrementServiceStack(newLayer == 1 ? SERVICE_NEWLAYER : SERVICE_LAYER, layer + 1, 0, 0, 0, 0, 0, 0);
    TakeSnapshot(PanelHandle(PanelId::layerdef), editorSession.layerdefpanelhandles[layer]);
    // The working record is stored in the layer's own buffer, from which SetActiveInputPanel loads
    // it when the user comes back to this layer.
    current_layers[layer] = current_layer;
    DimSnapshots(editorSession.layerdefpanelhandles.data(), MAX_LAYERS);
    editorSession.bluebuttoncell = 1;
    SetBlueButtonCell(1);
    editorSession.activeinputpanelhandle = PanelHandle(PanelId::layerdef);
    // The live panel is freed and the other editor panels are dimmed, so input goes to the editor
    // just opened. They stay loaded and come back through SetActiveInputPanel.
    SetPanelAttribute(PanelHandle(PanelId::layerdef), PanelAttr::Dimmed, 0);
    for (int p : {PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::defectdef2), PanelHandle(PanelId::grading)}) DimPanel(p, 1);
    DisplayPanel(PanelHandle(PanelId::layerdef));
    SetActivePanel(PanelHandle(PanelId::layerdef));
    SetDimmingOfLayerAndInterfaceButtons();
}

void UnAssignActiveLayerPanel(int layer)
{
    if (layer < 0 || layer >= MAX_LAYERS) return;
    // Pops the top entry whatever layer it is for, so the layer given here must be the one on top.
    // It goes first because SetBlueButtonCell below reads the stack to decide which buttons take
    // clicks.
    DecrementServiceStack();
    const int flag =
        OtherSnapshotHeld(editorSession.layerdefpanelhandles.data(), MAX_LAYERS, static_cast<std::size_t>(layer));
    DiscardSnapshot(editorSession.layerdefpanelhandles[layer]);
    DimLayerButton(layer, 0);
    // With another layer still open the flag is 1 and the cell keeps its blue button; with none
    // left it is 0, and the cell's Accept, Cancel and Invert buttons become available again.
    editorSession.bluebuttoncell = flag;
    SetBlueButtonCell(flag);
}

void AssignActiveInterfacePanel(int interface)
{
    if (interface < 0 || interface >= MAX_INTERFACES) return;
    // The same order as for a layer: fill the live panel while the handle is still 0, push the
    // entry, then make the duplicate that marks the interface as open.
    GetInterfacePanel(current_interface, interface);
    DimInterfaceButton(interface, 1);
    IncrementServiceStack(SERVICE_INTERFACE, 0, 0, 0, 0, interface + 1, 0, 0);
    TakeSnapshot(PanelHandle(PanelId::ifac), editorSession.ifpanelhandles[interface]);
    current_interfaces[interface] = current_interface;
    DimSnapshots(editorSession.ifpanelhandles.data(), MAX_INTERFACES);
    editorSession.bluebuttoncell = 1;
    SetBlueButtonCell(1);
    editorSession.activeinputpanelhandle = PanelHandle(PanelId::ifac);
    SetPanelAttribute(PanelHandle(PanelId::ifac), PanelAttr::Dimmed, 0);
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::defectdef2), PanelHandle(PanelId::grading)}) DimPanel(p, 1);
    DisplayPanel(PanelHandle(PanelId::ifac));
    SetActivePanel(PanelHandle(PanelId::ifac));
}

void UnAssignActiveInterfacePanel(int interface)
{
    if (interface < 0 || interface >= MAX_INTERFACES) return;
    // As with layers, the interface that closes has to be on top of the stack, and the entry must
    // be gone before the buttons are recomputed.
    DecrementServiceStack();
    const int flag =
        OtherSnapshotHeld(editorSession.ifpanelhandles.data(), MAX_INTERFACES, static_cast<std::size_t>(interface));
    DiscardSnapshot(editorSession.ifpanelhandles[interface]);
    DimInterfaceButton(interface, 0);
    editorSession.bluebuttoncell = flag;
    SetBlueButtonCell(flag);
}

void AssignActiveIFDefectPanel(int interface, int ifdefect)
{
    if (interface < 0 || interface >= MAX_INTERFACES || ifdefect < 0 || ifdefect >= MAX_INTERFACE_DEFECTS) return;
    GetIFdefectPanel(editBuffers.current_ifdefect, ifdefect);
    DimIFDefectButton(ifdefect, 1);
    IncrementServiceStack(SERVICE_IFDEFECT, 0, 0, 0, 0, interface + 1, ifdefect + 1, 0);
    // The table has one element more than there are defects. That last element is not a panel
    // handle but the index of the interface whose defects are open, and MakeBlueButtonTree uses it
    // to place them under the right interface.
    editorSession.defectdef2panelhandles[MAX_INTERFACE_DEFECTS] = interface;
    TakeSnapshot(PanelHandle(PanelId::defectdef2), editorSession.defectdef2panelhandles[ifdefect]);
    // The interface is stored along with the defect, so that SetActiveInputPanel can restore both
    // records when it returns to this editor.
    current_interfaces[interface] = current_interface;
    editBuffers.current_ifdefects[ifdefect] = editBuffers.current_ifdefect;
    DimSnapshots(editorSession.defectdef2panelhandles.data(), MAX_INTERFACE_DEFECTS);
    // Both levels are marked: the cell's buttons and the interface's Accept and Cancel are blocked
    // while one of its defects is being edited.
    editorSession.bluebuttoncell = editorSession.bluebuttoninterface = 1;
    SetBlueButtonCell(1);
    SetBlueButtonInterface(1);
    editorSession.activeinputpanelhandle = PanelHandle(PanelId::defectdef2);
    SetPanelAttribute(PanelHandle(PanelId::ifac), PanelAttr::Dimmed, 0);
    SetPanelAttribute(PanelHandle(PanelId::defectdef2), PanelAttr::Dimmed, 0);
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::grading)}) DimPanel(p, 1);
    DisplayPanel(PanelHandle(PanelId::defectdef2));
    SetActivePanel(PanelHandle(PanelId::defectdef2));
}

void UnAssignActiveIFDefectPanel(int, int ifdefect)
{
    // The interface argument is not needed: the closing entry is the top one, and the defect
    // tables are indexed by defect alone.
    if (ifdefect < 0 || ifdefect >= MAX_INTERFACE_DEFECTS) return;
    DecrementServiceStack();
    const int flag = OtherSnapshotHeld(editorSession.defectdef2panelhandles.data(), MAX_INTERFACE_DEFECTS,
                                       static_cast<std::size_t>(ifdefect));
    DiscardSnapshot(editorSession.defectdef2panelhandles[ifdefect]);
    DimIFDefectButton(ifdefect, 0);
    // Just the interface's flag changes. The cell's blue button stays as it is, because the
    // interface editor from which the defect was opened is still there.
    editorSession.bluebuttoninterface = flag;
    SetBlueButtonInterface(flag);
}

void InitialiseBlueButton()
{
    if (PanelHandle(PanelId::bluebutton) > 0) ClearListCtrl(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE);
    // With -1 in these fields, the next editor to open does not save the live panel under an index
    // of the former device.
    editorSession.lastlayer = editorSession.lastinterface = editorSession.lastifdefect = -1;
    editorSession.bluebuttoncell = editorSession.bluebuttonlayer = editorSession.bluebuttoninterface = 0;
    SetBlueButtonCell(0);
    SetBlueButtonInterface(0);
    editorSession.servicenumber = -1;
    editorSession.service_stack.fill(FreeEntry());
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::grading), PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef2)})
        if (p > 0) HidePanel(p);
    for (int& h : editorSession.layerdefpanelhandles) DiscardSnapshot(h);
    for (int& h : editorSession.ifpanelhandles) DiscardSnapshot(h);
    // The loop stops before the table's last element, which holds an interface index; discarding
    // that as a panel could close an unrelated one.
    for (int k = 0; k < MAX_INTERFACE_DEFECTS; ++k) DiscardSnapshot(editorSession.defectdef2panelhandles[k]);
    ResetDefectEditors();
    ResetGradingEditors();
    ResetMetaEditors();
    // Saved states belong to the editors of the device just replaced.
    for (const char* f : {kLayerState, kInterfaceState, kIFDefectState}) {
        // The error code is ignored on purpose: a file may not exist because no editor of that
        // kind saved a state, and this must not stop the reset.
        std::error_code ec;
        std::filesystem::remove(StateFile(f), ec);
    }
}

// ---- editor buttons ----------------------------------------------------------------------------------

void DimAllLayerAndInterfaceButtons(int dim)
{
    // Sets all layer and interface buttons to one state without looking at the stack. The next
    // call of SetDimmingOfLayerAndInterfaceButtons replaces that state with the computed one.
    if (PanelHandle(PanelId::cell) <= 0) return;
    for (int i = 0; i < MAX_LAYERS; ++i) SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(i), CtrlAttr::Dimmed, dim);
    for (int j = 0; j < MAX_INTERFACES; ++j)
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(j), CtrlAttr::Dimmed, dim);
}

void DimLayerButton(int layer, int dim)
{
    if (layer >= 0 && layer < MAX_LAYERS) SetCtrlAttribute(PanelHandle(PanelId::cell), layercontrol(layer), CtrlAttr::Dimmed, dim);
}

void DimInterfaceButton(int interface, int dim)
{
    if (interface >= 0 && interface < MAX_INTERFACES)
        SetCtrlAttribute(PanelHandle(PanelId::cell), interfacecontrol(interface), CtrlAttr::Dimmed, dim);
}

namespace {

// True while an editor is open that the cell panel's buttons must not reach: one opened from a layer or an
// interface editor (a defect, a grading, a metastable transition), whose buffer belongs to the layer or
// interface below it, or the editor of a layer being added, which is not in the cell yet.
bool CellButtonsShut()
{
    // Plain layer and interface entries do not shut the buttons, so several layers and interfaces
    // can be open side by side. A single entry of another kind is enough to shut them.
    for (int k = 0; k <= editorSession.servicenumber; ++k) {
        const int kind = editorSession.service_stack[static_cast<std::size_t>(k)].kind;
        if (kind != SERVICE_LAYER && kind != SERVICE_INTERFACE) return true;
    }
    return false;
}

// Only the index that fits the kind is compared, and callers pass -1 for the other one. Layer
// index 2 is found through an entry with layernr 3.
bool OnStack(int kind, int layer, int interface)
{
    for (int k = 0; k <= editorSession.servicenumber; ++k) {
        const ServiceStackEntry& e = editorSession.service_stack[static_cast<std::size_t>(k)];
        if (e.kind == kind && (kind == SERVICE_INTERFACE ? e.interfacenr == interface + 1 : e.layernr == layer + 1))
            return true;
    }
    return false;
}

}  // namespace

bool CellLayerButtonTakesClicks(int layer)
{
    // The layer count is clamped before use, so an odd value in the cell record cannot widen the
    // range of buttons.
    const int n = std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS);
    // The button directly after the last layer is allowed, as it opens the editor of a layer to be
    // added. With 3 layers, indices 0 to 3 pass and 4 does not; in a full cell the last test stops
    // the index that lies past the end.
    if (layer < 0 || layer > n || layer >= MAX_LAYERS) return false;   // blank slots open nothing
    // A layer whose editor is already open refuses a second click, since both editors would share
    // one buffer and one panel handle.
    return !CellButtonsShut() && !OnStack(SERVICE_LAYER, layer, -1);
}

bool CellInterfaceButtonTakesClicks(int interface)
{
    const int n = std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS);
    // An interface needs a layer on both sides. With 3 layers, indices 0 and 1 pass, while index 2
    // fails because no fourth layer exists.
    if (interface < 0 || interface + 1 >= n || interface >= MAX_INTERFACES) return false;
    return !CellButtonsShut() && !OnStack(SERVICE_INTERFACE, -1, interface);
}

// Stricter than nothing but looser than the problem commands: open layer and interface editors do
// not block the contacts, while an editor opened from within one of them does.
bool CellContactButtonsTakeClicks() { return !CellButtonsShut(); }

bool CellProblemCommandsTakeClicks() { return editorSession.servicenumber < 0; }

// Every button of the cell panel that opens an editor or works on the whole problem, from the cell and the
// open editors alone: a button takes clicks only where its click opens an editor that can end without
// spoiling another one, or, for the problem commands, where no edit is in progress that they would pass
// over. Whatever opened or closed last, the buttons then say the same.
void SetDimmingOfLayerAndInterfaceButtons()
{
    const int cell = PanelHandle(PanelId::cell);
    if (cell <= 0) return;
    for (int i = 0; i < MAX_LAYERS; ++i) DimLayerButton(i, CellLayerButtonTakesClicks(i) ? 0 : 1);
    for (int j = 0; j < MAX_INTERFACES; ++j) DimInterfaceButton(j, CellInterfaceButtonTakesClicks(j) ? 0 : 1);
    for (int c : {PANEL_CELL_LEFTCONTACT, PANEL_CELL_RIGHTCONTACT})
        SetCtrlAttribute(cell, c, CtrlAttr::Dimmed, CellContactButtonsTakeClicks() ? 0 : 1);
    // The side the light comes from turns the whole cell around: it waits, as the problem commands do,
    // until no editor holds a part of the cell.
    for (int c : {PANEL_CELL_LOADPROBLEM, PANEL_CELL_NEWPROBLEM, PANEL_CELL_SAVEPROBLEM, PANEL_CELL_ILLUMINATIONSIDE})
        SetCtrlAttribute(cell, c, CtrlAttr::Dimmed, CellProblemCommandsTakeClicks() ? 0 : 1);
}

void DimIFDefectButton(int ifdefect, int dim)
{
    if (ifdefect < 0 || ifdefect >= MAX_INTERFACE_DEFECTS || PanelHandle(PanelId::ifac) <= 0) return;
    SetCtrlAttribute(PanelHandle(PanelId::ifac), interface_defect_control(ifdefect), CtrlAttr::Dimmed, dim);
    // The edit buttons are addressed by offset, so their control ids must be consecutive. Defect 0
    // uses offset 0, defect 1 offset 1, and every higher index offset 2.
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_EDITDEFECT1 + (ifdefect == 0 ? 0 : ifdefect == 1 ? 1 : 2), CtrlAttr::Dimmed,
                     dim);
}

// With 1 the blue button appears and Invert, Accept and Cancel are dimmed, so the cell cannot be
// closed or turned around under an open editor. With 0 these are released and both the layer and
// the interface panel are hidden.
void SetBlueButtonCell(int on)
{
    if (PanelHandle(PanelId::cell) <= 0) return;
    if (on == 0) {
        for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::ifac)})
            if (p > 0) HidePanel(p);
    }
    SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON, CtrlAttr::Visible, on == 1 ? 1 : 0);
    for (int c : {PANEL_CELL_INVERT, PANEL_CELL_ACCEPT, PANEL_CELL_CANCEL})
        SetCtrlAttribute(PanelHandle(PanelId::cell), c, CtrlAttr::Dimmed, on == 1 ? 1 : 0);
    // Loading, starting and saving a problem follow the open editors themselves, as the editor buttons do.
    SetDimmingOfLayerAndInterfaceButtons();
}

// The counterpart of SetBlueButtonCell one level down: while a defect of the interface is open,
// the interface can be neither accepted nor cancelled. It also refreshes the cell's buttons, as
// the stack has changed by then.
void SetBlueButtonInterface(int on)
{
    if (PanelHandle(PanelId::ifac) <= 0) return;
    if (on == 0 && PanelHandle(PanelId::defectdef2) > 0) HidePanel(PanelHandle(PanelId::defectdef2));
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_BLUEBUTTON, CtrlAttr::Visible, on == 1 ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_ACCEPT, CtrlAttr::Dimmed, on == 1 ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL, CtrlAttr::Dimmed, on == 1 ? 1 : 0);
    SetDimmingOfLayerAndInterfaceButtons();
}

// ---- leaving all editors -------------------------------------------------------------------------------

int GetBlueButtonFakeEventPanelAndControl(int kind, int accept, int* panel, int* control)
{
    // Anything but 1 counts as cancelling. The two outputs are written just when the function
    // returns 1, so a caller must test the result before using them.
    const bool yes = accept == 1;
    switch (kind) {
    case SERVICE_LAYER:
    case SERVICE_NEWLAYER:
        *panel = PanelHandle(PanelId::layerdef);
        *control = yes ? PANEL_LAYERDEF_ACCEPT : PANEL_LAYERDEF_CANCEL;
        return 1;
    case SERVICE_BULKDEFECT:
        *panel = PanelHandle(PanelId::defectdef);
        *control = yes ? 5 : 43;
        return 1;
    // Both grading kinds get the same control whether the user accepts or cancels.
    case SERVICE_NTGRADING:
    case SERVICE_PARAMETER:
        *panel = PanelHandle(PanelId::grading);
        *control = 29;
        return 1;
    case SERVICE_INTERFACE:
        *panel = PanelHandle(PanelId::ifac);
        *control = yes ? PANEL_IF_ACCEPT : PANEL_IF_CANCEL;
        return 1;
    case SERVICE_IFDEFECT:
        *panel = PanelHandle(PanelId::defectdef2);
        *control = yes ? PANEL_DEFECTDEF2_ACCEPT : PANEL_DEFECTDEF2_CANCEL;
        return 1;
    case SERVICE_METASTABLE:
        *panel = PanelHandle(PanelId::metadefect);
        *control = yes ? 3 : 4;
        return 1;
    default: return 0;
    }
}

// Queues the clicks that would close each editor by hand, so each one leaves through its own
// accept or cancel path. The first event goes to the navigation popup, so that the loop in
// BlueButton ends before the editors' events are handled.
void BlueButtonExitAllRequests(int accept)
{
    QueueUserEvent(EVENT_EXIT_EDITOR, PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_EXITCANCEL);
    // Runs from the newest entry to the eldest, so a defect editor is asked to close before the
    // layer or interface below it. The stack does not shrink meanwhile, as the events are merely
    // queued here.
    for (int k = 0; k <= editorSession.servicenumber; ++k) {
        int panel = 0, control = 0;
        if (GetBlueButtonFakeEventPanelAndControl(editorSession.service_stack[k].kind, accept, &panel, &control))
            QueueUserEvent(EVENT_EXIT_EDITOR, panel, control);
    }
}

int BlueButtonExitAll(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (control == PANEL_BLUEBUTTON_EXITACCEPT) BlueButtonExitAllRequests(1);
    else if (control == PANEL_BLUEBUTTON_EXITCANCEL) BlueButtonExitAllRequests(0);
    return 0;
}

// Keyboard access to windows that may be covered: F1 raises the cell panel, F2 the panel from
// which the current sub-editor was opened, with the interface taking precedence over the layer.
// Nothing happens while the cell's blue button is off.
int BlueButtonEmergencyCall(int, int event, void*, int eventData1, int)
{
    if (event != EVENT_KEYPRESS || editorSession.bluebuttoncell != 1) return 0;
    if (eventData1 == VAL_F1_VKEY) {
        BringToFront(PanelHandle(PanelId::cell));
    } else if (eventData1 == VAL_F2_VKEY) {
        if (editorSession.bluebuttoninterface == 1)
            BringToFront(PanelHandle(PanelId::ifac));
        else if (editorSession.bluebuttonlayer == 1)
            BringToFront(PanelHandle(PanelId::layerdef));
    }
    return 0;
}

// ---- the navigation tree -------------------------------------------------------------------------------

namespace {

// Adds one line to the tree and records which stack entry it stands for. The editor kind is stored
// as the item's value, from which BlueButton reads it back after a choice.
int InsertItem(int relation, int relative, const std::string& label, int kind, int stackIndex)
{
    const int item = InsertTreeItem(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, relation, relative, VAL_LAST,
                                    label.substr(0, 65), kind);
    if (item < 0) return item;
    // Items of the same kind as the top entry get a colour of their own: these are the ones that
    // BlueButton opens for editing, while the others are shown dimmed.
    SetTreeItemAttribute(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, item, TreeItemAttr::LabelColor,
                         kind == editorSession.service_stack[0].kind ? 0xFF0000 : 0);
    // Item numbers are given out by the tree control, so the map grows on demand. Gaps are filled
    // with -1, which SetActiveInputPanel refuses.
    if (static_cast<int>(editorSession.itemMap.size()) <= item)
        editorSession.itemMap.resize(static_cast<std::size_t>(item) + 1, -1);
    editorSession.itemMap[static_cast<std::size_t>(item)] = stackIndex;
    if (stackIndex == 0) editorSession.topItem = item;
    return item;
}

// The name a layer's item shows: the committed cell's name of the layer. A layer being added, or one the
// committed cell does not hold (yet), is named as its editor opened it: the committed cell's layer at that
// place, if any, is another one.
std::string LayerItemName(int i, bool added)
{
    const int committed = std::clamp(zonnecel.numberOfLayers, 0, MAX_LAYERS);
    if (!added && i < committed) return zonnecel.layer[i].name;
    return current_layers[static_cast<std::size_t>(i)].name;
}

// The name an interface's item shows: the committed cell's name, else the name its editor shows (an
// interface without defects carries none in the cell, and its editor names it after its two layers).
std::string InterfaceItemName(int i)
{
    const int committed = std::clamp(zonnecel.numberOfLayers, 0, MAX_LAYERS);
    // Interface i lies between layers i and i + 1, so it exists in the committed cell just when i
    // + 1 is still a layer index there.
    if (i + 1 < committed && !zonnecel.interface[i].interfacename.empty()) return zonnecel.interface[i].interfacename;
    return current_interfaces[static_cast<std::size_t>(i)].interfacename;
}

}  // namespace

std::string GradedParameterName(int slot)
{
    // Goes from slot to quantity id to quantity record. A slot without a record, or a record
    // without a grading name, gets the fixed text, so the tree line is still readable.
    const DeviceQuantity* q = QuantityOfProfile(NumericValue_to_GradingParameterValue(slot));
    return q != nullptr && q->gradingName != nullptr ? q->gradingName : "parameter label not known";
}

// Rebuilds the tree from the handle tables and the stack, going through the cell from the first
// layer on: layer i with its sub-editors, then the interface behind it. An object is listed if its
// duplicate's handle is positive.
void MakeBlueButtonTree()
{
    ClearListCtrl(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE);
    editorSession.itemMap.assign(64, -1);
    editorSession.topItem = -1;
    // Holds the last top-level item. The first one is inserted as a child of -1, the root, and
    // each later one as a sibling of the one before, which keeps them in the order of the cell.
    int lastTop = -1;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        if (editorSession.layerdefpanelhandles[i] > 0) {
            const bool added = current_layers[i].newLayer == 1;
            const int kind = added ? SERVICE_NEWLAYER : SERVICE_LAYER;
            const std::string label = Fmt(added ? "New layer %i: %s" : "Layer %i: %s", i + 1, LayerItemName(i, added).c_str());
            lastTop = InsertItem(lastTop < 0 ? VAL_CHILD : VAL_SIBLING, lastTop, label, kind,
                                 FindServiceCodes(kind, i, -1, -1, -1, -1, 0));
            // The editors opened from this layer's panel, eldest first.
            for (int k = editorSession.servicenumber; k >= 0; --k) {
                const ServiceStackEntry& e = editorSession.service_stack[static_cast<std::size_t>(k)];
                // Entries of interfaces and their defects have layernr 0, so they do not match any
                // layer and are left to the second half of the loop.
                if (e.layernr != i + 1) continue;
                std::string child;
                if (e.kind == SERVICE_BULKDEFECT) child = Fmt("Defect #%i", e.defectnr);
                else if (e.kind == SERVICE_NTGRADING && e.metastable > 0)
                    child = Fmt("Density of metastable transition %i", e.metastable);
                else if (e.kind == SERVICE_NTGRADING) child = Fmt("Density of defect #%i", e.defectnr);
                else if (e.kind == SERVICE_PARAMETER) child = "Grading of " + GradedParameterName(e.parameternr - 1);
                else if (e.kind == SERVICE_METASTABLE) child = Fmt("Metastable transition %i", e.metastable);
                else continue;
                InsertItem(VAL_CHILD, lastTop, child, e.kind, k);
            }
        }
        if (i < MAX_INTERFACES && editorSession.ifpanelhandles[i] > 0) {
            const std::string label = Fmt("Interface %i/%i: %s", i + 1, i + 2, InterfaceItemName(i).c_str());
            const int stackIndex = FindServiceCodes(SERVICE_INTERFACE, -1, -1, -1, i, -1, 0);
            lastTop = InsertItem(lastTop < 0 ? VAL_CHILD : VAL_SIBLING, lastTop, label, SERVICE_INTERFACE, stackIndex);
            int heading = -1;
            for (int m = 0; m < MAX_INTERFACE_DEFECTS; ++m) {
                // The handle alone does not tell to which interface a defect belongs; the table's
                // last element does. Without this test the open defects would appear under each
                // open interface.
                if (editorSession.defectdef2panelhandles[m] <= 0 ||
                    editorSession.defectdef2panelhandles[MAX_INTERFACE_DEFECTS] != i)
                    continue;
                // The heading is made once, when the first open defect is found. It carries the
                // stack index of the interface, so choosing it leads to the interface editor.
                if (heading < 0) heading = InsertItem(VAL_CHILD, lastTop, "Interface Defect", SERVICE_INTERFACE, stackIndex);
                InsertItem(VAL_CHILD, heading, Fmt("Defect #%i", m + 1), SERVICE_IFDEFECT,
                           FindServiceCodes(SERVICE_IFDEFECT, -1, -1, -1, i, m, 0));
            }
        }
    }
    // A check that tables and stack agree: with an editor open, one of the items must have been
    // entered for stack index 0. If none was, the top entry is reported and the tree stays without
    // a preselected item.
    if (editorSession.topItem < 0 && editorSession.servicenumber >= 0) {
        const ServiceStackEntry& e = editorSession.service_stack[0];
        MessagePopup("Error in MakeTree", Fmt("Item on top of stack not found ; stack[0] = %2i%2i%2i%2i%2i%2i%2i", e.kind,
                                              e.layernr, e.defectnr, e.ntgrading, e.parameternr, e.interfacenr,
                                              e.ifdefectnr));
    }
}

// Shows the navigation tree as a popup and acts on the user's choice. Go and a commit on the tree
// open the chosen editor, the two exit controls bring the top editor back, and Close leaves the
// panels as they were.
int BlueButton(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    const std::array<std::pair<int, int>, 3> blue = {{{PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON},
                                                      {PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_BLUEBUTTON},
                                                      {PanelHandle(PanelId::ifac), PANEL_IF_BLUEBUTTON}}};
    // The blue buttons are dimmed while the popup is open, so it cannot be opened a second time
    // from within. Their former states are kept and restored at the end, as some may have been
    // dimmed before.
    std::array<int, 3> dimmed{};
    for (std::size_t k = 0; k < blue.size(); ++k) {
        GetCtrlAttribute(blue[k].first, blue[k].second, CtrlAttr::Dimmed, &dimmed[k]);
        SetCtrlAttribute(blue[k].first, blue[k].second, CtrlAttr::Dimmed, 1);
    }
    MakeBlueButtonTree();
    // Read before SetActiveInputPanel runs, because that call may reorder the stack.
    const int topKind = editorSession.service_stack[0].kind;
    if (editorSession.topItem >= 0)
        SetActiveTreeItem(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, editorSession.topItem);
    InstallPopup(PanelHandle(PanelId::bluebutton));
    int ending = 0;
    // Events from other panels or controls are read and dropped here. A negative result ends the
    // loop with `ending` at 0, in which case no editor is brought up.
    for (;;) {
        int p = 0, c = 0;
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) break;
        if (p == PanelHandle(PanelId::bluebutton) &&
            (c == PANEL_BLUEBUTTON_EXITCANCEL || c == PANEL_BLUEBUTTON_EXITACCEPT || c == PANEL_BLUEBUTTON_GO ||
             c == PANEL_BLUEBUTTON_TREE || c == PANEL_BLUEBUTTON_CLOSE)) {
            ending = c;
            break;
        }
    }
    RemovePopup(PanelHandle(PanelId::bluebutton));
    if (ending == PANEL_BLUEBUTTON_GO || ending == PANEL_BLUEBUTTON_TREE) {
        int item = 0;
        GetActiveTreeItem(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, &item);
        if (item < 0) item = 0;
        int kind = 0;
        GetValueFromIndex(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, item, &kind);
        const int index = item < static_cast<int>(editorSession.itemMap.size())
                              ? editorSession.itemMap[static_cast<std::size_t>(item)]
                              : -1;
        // An editor of the same kind as the top one takes over its live panel and becomes
        // editable. Any other is shown dimmed: with a defect editor on top, choosing its layer
        // displays the layer panel for reading while the defect editor stays in front.
        editorSession.activeinputpanelhandle = SetActiveInputPanel(index, kind == topKind ? 0 : 1);
    } else if (ending == PANEL_BLUEBUTTON_EXITCANCEL || ending == PANEL_BLUEBUTTON_EXITACCEPT) {
        // Index 0 shows the newest editor again, undimmed. If no editor is open the call returns
        // 0, since index 0 then lies beyond servicenumber.
        editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    }
    for (std::size_t k = 0; k < blue.size(); ++k)
        SetCtrlAttribute(blue[k].first, blue[k].second, CtrlAttr::Dimmed, dimmed[k]);
    return 0;
}
