// The layer editor's load and save material commands and the options popup they share: which
// material of the edited layer is meant (pure A, pure B, both, or the material at a composition
// y when saving) and which optional parts go with it (thickness, doping, bulk defects).
#include <string>

#include "app/panels.h"
#include "app/problem_commands.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "problemfile/material.h"
#include "model/globals.h"

namespace {

constexpr int kListControl = PANEL_MATERIALSAVE_MATCHOICE;
constexpr int kPrescanLineLength = 120;
constexpr const char* kSaveMaterialErrorTitle = "Error whilst saving the material file";

struct ChoiceRow {
    const char* label;
    int value;
};

// Refills the material list with the rows that fit the composition of the edited layer; the
// first row is then the selected one.
void FillMaterialList(int panel, bool saving) {
    const int law = current_layer.composition.law;
    ClearListCtrl(panel, kListControl);
    auto add = [&](const ChoiceRow& row) { InsertListItem(panel, kListControl, -1, row.label, row.value); };
    if (law == 0) {
        add({saving ? "pure A" : "pure A material", MATERIAL_PURE_A});
    } else if (law == 10) {
        add({saving ? "pure B" : "pure B material", MATERIAL_PURE_B});
    } else if (saving) {
        add({"both materials", MATERIAL_BOTH});
        add({"pure A", MATERIAL_PURE_A});
        add({"pure B", MATERIAL_PURE_B});
        add({"pure Y", MATERIAL_AT_Y});
    } else {
        add({"pure A material", MATERIAL_PURE_A});
        add({"pure B material", MATERIAL_PURE_B});
        add({"both materials (A and B)", MATERIAL_BOTH});
    }
    SetCtrlIndex(panel, kListControl, 0);
    UpdateMatchoice(panel, kListControl, EVENT_VAL_CHANGED, nullptr, 0, 0);
}

void ShowFileNameControls(int panel, int visible) {
    SetCtrlAttribute(panel, PANEL_MATERIALSAVE_FILENAME, CtrlAttr::Visible, visible);
    SetCtrlAttribute(panel, PANEL_MATERIALSAVE_FILENAMELABEL, CtrlAttr::Visible, visible);
}

constexpr int kOptionBoxes[3] = {PANEL_MATERIALSAVE_THICKNESS, PANEL_MATERIALSAVE_DOPING, PANEL_MATERIALSAVE_DEFECTS};

// Shows the popup modally until its OK or Cancel button is committed; commits of other controls
// are ignored (the list's callback still runs). True for OK. When no event can come any more the
// popup counts as cancelled.
bool WaitForOkOrCancel(int panel) {
    InstallPopup(panel);
    bool ok = false;
    for (;;) {
        int eventPanel = 0;
        int control = 0;
        const int event = GetUserEvent(1, &eventPanel, &control);
        if (event < 0) break;
        if (event != EVENT_COMMIT || eventPanel != panel) continue;
        if (control == PANEL_MATERIALSAVE_OK) {
            ok = true;
            break;
        }
        if (control == PANEL_MATERIALSAVE_CANCEL) break;
    }
    RemovePopup(panel);
    return ok;
}

std::string MaterialsFolder() { return MakePathname(GetProjectDir(), "materials"); }

// Which optional parts a material file holds, judged by the first characters of its lines
// (letter case significant). False when the file cannot be opened.
bool PrescanMaterialFile(const std::string& path, int present[3]) {
    const int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) return false;
    std::string line;
    while (!(present[0] && present[1] && present[2])) {
        if (ReadLine(file, line, kPrescanLineLength) < 0) break;   // end of the file or a read error
        if (line.empty()) continue;
        if (line.rfind("d :", 0) == 0) present[0] = 1;
        if (line.rfind("Na(", 0) == 0 || line.rfind("Nd(", 0) == 0) present[1] = 1;
        if (line.rfind("srhrecombination", 0) == 0) present[2] = 1;
    }
    CloseFile(file);
    return true;
}

}  // namespace

int UpdateMatchoice(int panel, int control, int event, void* /*callbackData*/, int /*eventData1*/,
                    int /*eventData2*/) {
    if (event != EVENT_VAL_CHANGED) return 0;
    int choice = 0;
    GetCtrlVal(panel, control, &choice);
    SetCtrlAttribute(panel, PANEL_MATERIALSAVE_YVALUE, CtrlAttr::Visible, choice == MATERIAL_AT_Y ? 1 : 0);
    return 0;
}

int LoadMaterial(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                 int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    const int popup = PanelHandle(PanelId::materialsave);
    if (popup <= 0) return 0;

    std::string path;
    if (FileSelectPopup(MaterialsFolder(), "*.material", "*.material", "Select a VORNA material-file", VAL_LOAD_BUTTON,
                        0, 0, 1, 1, &path) <= 0)
        return 0;

    SetCtrlVal(popup, PANEL_MATERIALSAVE_FILENAME, SplitPath(path).name);
    ShowFileNameControls(popup, 1);
    SetPanelAttribute(popup, PanelAttr::Title, "Options for loading a material");
    SetCtrlAttribute(popup, kListControl, CtrlAttr::LabelText, "Load the material properties into:");
    FillMaterialList(popup, false);

    int present[3] = {0, 0, 0};
    if (!PrescanMaterialFile(path, present)) return 0;

    SetCtrlAttribute(popup, PANEL_MATERIALSAVE_OPTIONS, CtrlAttr::Visible, 0);
    for (int box : kOptionBoxes) SetCtrlAttribute(popup, box, CtrlAttr::Visible, 0);
    if (present[0] || present[1] || present[2]) {
        SetCtrlVal(popup, PANEL_MATERIALSAVE_OPTIONS, "Load also information on:");
        SetCtrlAttribute(popup, PANEL_MATERIALSAVE_OPTIONS, CtrlAttr::Visible, 1);
        for (int i = 0; i < 3; ++i) {
            if (!present[i]) continue;
            SetCtrlVal(popup, kOptionBoxes[i], 1);
            SetCtrlAttribute(popup, kOptionBoxes[i], CtrlAttr::Visible, 1);
        }
    }

    if (!WaitForOkOrCancel(popup)) return 0;

    int choice = MATERIAL_PURE_A;
    GetCtrlVal(popup, kListControl, &choice);
    int flags[3] = {0, 0, 0};   // an absent part stays 0; a present one as the user left its box
    for (int i = 0; i < 3; ++i)
        if (present[i]) GetCtrlVal(popup, kOptionBoxes[i], &flags[i]);

    // What the file does not replace keeps the values the layer panel shows.
    if (problemLifecycleHooks.acknowledgeMaterial) problemLifecycleHooks.acknowledgeMaterial(current_layer, flags[2]);
    ReadMaterialFromFile(path, choice, current_layer, flags[0], flags[1], flags[2]);
    if (problemLifecycleHooks.prepareLayerdefPanel)
        problemLifecycleHooks.prepareLayerdefPanel(current_layer, current_layer.layernumber);
    return 0;
}

int SaveMaterial(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                 int /*eventData2*/) {
    if (event != EVENT_COMMIT) return 0;
    const int popup = PanelHandle(PanelId::materialsave);
    if (popup <= 0) return 0;

    SetPanelAttribute(popup, PanelAttr::Title, "Options for saving a material");
    SetCtrlVal(popup, PANEL_MATERIALSAVE_OPTIONS, "Save also information on:");
    SetCtrlAttribute(popup, PANEL_MATERIALSAVE_OPTIONS, CtrlAttr::Visible, 1);
    for (int box : kOptionBoxes) SetCtrlAttribute(popup, box, CtrlAttr::Visible, 1);
    ShowFileNameControls(popup, 0);
    SetCtrlAttribute(popup, kListControl, CtrlAttr::LabelText, "Which material do you want to save?");
    FillMaterialList(popup, true);
    for (int box : kOptionBoxes) SetCtrlVal(popup, box, 0);

    if (!WaitForOkOrCancel(popup)) return 0;

    int choice = MATERIAL_BOTH;
    double y = 0.0;
    int flags[3] = {0, 0, 0};
    GetCtrlVal(popup, kListControl, &choice);
    GetCtrlVal(popup, PANEL_MATERIALSAVE_YVALUE, &y);
    for (int i = 0; i < 3; ++i) GetCtrlVal(popup, kOptionBoxes[i], &flags[i]);

    std::string path;
    if (FileSelectPopup(MaterialsFolder(), "*.material", "*.material", "Select a file to save the VORNA material",
                        VAL_SAVE_BUTTON, 0, 1, 1, 1, &path) <= 0)
        return 0;

    const int file = OpenFile(path, FileAccess::Write);
    if (file <= 0) {
        ReportFileNotWritten(kSaveMaterialErrorTitle, path);
        return 0;
    }
    SaveMaterialInFile(file, 1, choice, y, flags[0], flags[1], flags[2], SplitPath(path).name);
    if (CloseFile(file) != 0) ReportFileNotWritten(kSaveMaterialErrorTitle, path);
    return 0;
}
