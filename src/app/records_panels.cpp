#include "app/records_panels.h"

#include <array>
#include <string>

#include "app/panels.h"
#include "app/runcontrol.h"
#include "model/conversion.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "model/globals.h"

namespace {

// One row of the N(W) panel's sheet table per layer: left permittivity, left-side marker,
// layer name, right-side marker, right permittivity.
struct SheetRow {
    int epsLeft, sideLeft, name, sideRight, epsRight;
};
constexpr std::array<SheetRow, MAX_LAYERS> kSheetRows = {{
    {PANEL_NWANALYSIS_EPSLEFT0, PANEL_NWANALYSIS_SIDELEFT0, PANEL_NWANALYSIS_LAYERNAME0, PANEL_NWANALYSIS_SIDERIGHT0,
     PANEL_NWANALYSIS_EPSRIGHT0},
    {PANEL_NWANALYSIS_EPSLEFT1, PANEL_NWANALYSIS_SIDELEFT1, PANEL_NWANALYSIS_LAYERNAME1, PANEL_NWANALYSIS_SIDERIGHT1,
     PANEL_NWANALYSIS_EPSRIGHT1},
    {PANEL_NWANALYSIS_EPSLEFT2, PANEL_NWANALYSIS_SIDELEFT2, PANEL_NWANALYSIS_LAYERNAME2, PANEL_NWANALYSIS_SIDERIGHT2,
     PANEL_NWANALYSIS_EPSRIGHT2},
    {PANEL_NWANALYSIS_EPSLEFT3, PANEL_NWANALYSIS_SIDELEFT3, PANEL_NWANALYSIS_LAYERNAME3, PANEL_NWANALYSIS_SIDERIGHT3,
     PANEL_NWANALYSIS_EPSRIGHT3},
    {PANEL_NWANALYSIS_EPSLEFT4, PANEL_NWANALYSIS_SIDELEFT4, PANEL_NWANALYSIS_LAYERNAME4, PANEL_NWANALYSIS_SIDERIGHT4,
     PANEL_NWANALYSIS_EPSRIGHT4},
    {PANEL_NWANALYSIS_EPSLEFT5, PANEL_NWANALYSIS_SIDELEFT5, PANEL_NWANALYSIS_LAYERNAME5, PANEL_NWANALYSIS_SIDERIGHT5,
     PANEL_NWANALYSIS_EPSRIGHT5},
    {PANEL_NWANALYSIS_EPSLEFT6, PANEL_NWANALYSIS_SIDELEFT6, PANEL_NWANALYSIS_LAYERNAME6, PANEL_NWANALYSIS_SIDERIGHT6,
     PANEL_NWANALYSIS_EPSRIGHT6},
}};

void ColourRow(const SheetRow& row, int side, int colour)
{
    const int panel = NWanalysispanelhandle;
    if (side == -1) {
        SetCtrlAttribute(panel, row.epsLeft, CtrlAttr::TextColor, colour);
        SetCtrlAttribute(panel, row.name, CtrlAttr::TextColor, colour);
        SetCtrlAttribute(panel, row.sideLeft, CtrlAttr::LabelColor, colour);
    } else if (side == +1) {
        SetCtrlAttribute(panel, row.name, CtrlAttr::TextColor, colour);
        SetCtrlAttribute(panel, row.epsRight, CtrlAttr::TextColor, colour);
        SetCtrlAttribute(panel, row.sideRight, CtrlAttr::LabelColor, colour);
    }
}

void ResetRowColours(const SheetRow& row)
{
    const int panel = NWanalysispanelhandle;
    for (int control : {row.epsLeft, row.name, row.epsRight}) {
        SetCtrlAttribute(panel, control, CtrlAttr::TextColor, VAL_BLACK);
    }
    SetCtrlAttribute(panel, row.sideLeft, CtrlAttr::LabelColor, VAL_BLACK);
    SetCtrlAttribute(panel, row.sideRight, CtrlAttr::LabelColor, VAL_BLACK);
}

void CellDefinitionInitialised()
{
    for (int control : {PANEL_CELL_GRADINGINFO_A, PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C}) {
        SetCtrlAttribute(cellpanelhandle, control, CtrlAttr::Visible, 0);
    }
    SetCtrlVal(cellpanelhandle, PANEL_CELL_GRADINGINFO, "Info on graded parameters only available after a calculation");
}

// The cell panel's two overview buttons: "show" writes to the window, "save" to a chosen file.
int GradingDataButton(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !calculationServices.ShowGradingData) return 0;
    calculationServices.ShowGradingData(control == PANEL_CELL_GRADINGINFO_C);
    return 0;
}

void CellDefinitionFreed()
{
    for (int control : {PANEL_LAYERDEF_META1_A, PANEL_LAYERDEF_META1_B, PANEL_LAYERDEF_META2_A,
                        PANEL_LAYERDEF_META2_B, PANEL_LAYERDEF_META2_C}) {
        SetCtrlAttribute(layerdefpanelhandle, control, CtrlAttr::Visible, 0);
    }
}

void ConvergenceInitialised()
{
    SetCtrlAttribute(numericalpanelhandle, PANEL_NUMERICAL_SETDEFAULTS, CtrlAttr::Dimmed, 1);
    SetCtrlVal(morenumericalpanelhandle, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 1);
    ColourRow(kSheetRows[0], -1, VAL_RED);
    SetCtrlVal(NWanalysispanelhandle, PANEL_NWANALYSIS_ASDEFECT, NW.defect);
    SetCtrlVal(NWanalysispanelhandle, PANEL_NWANALYSIS_ASLEVEL, NW.level);
    SetCtrlVal(NWanalysispanelhandle, PANEL_NWANALYSIS_DOPINGTYPE, NW.dopingType);
}

void RemarksReset(const char* problemName)
{
    InitializeRemarks(problemName != nullptr ? problemName : "");
}

void MetaModeChanged(int metaMode)
{
    SetCtrlAttribute(actiepanelhandle, PANEL_ACTIE_META, CtrlAttr::Visible, metaMode == 1 ? 1 : 0);
}

void SheetTableRefresh(const CellParameters& device, const NWSettings& settings)
{
    const int panel = NWanalysispanelhandle;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const SheetRow& row = kSheetRows[i];
        const bool inUse = i < device.numberOfLayers;
        if (inUse) {
            const Profile& eps = device.layer[i].material.eps;
            SetCtrlVal(panel, row.epsLeft, eps.left);
            SetCtrlVal(panel, row.epsRight, eps.right);
            SetCtrlVal(panel, row.name, device.layer[i].name);
            ResetRowColours(row);
        }
        for (int control : {row.epsLeft, row.sideLeft, row.name, row.sideRight, row.epsRight}) {
            SetCtrlAttribute(panel, control, CtrlAttr::Visible, inUse ? 1 : 0);
        }
    }
    SetCtrlVal(panel, PANEL_NWANALYSIS_SHEET, settings.sheet + 1);
    SetCtrlVal(panel, PANEL_NWANALYSIS_DOPINGTYPE, settings.dopingType);
    const char* sideText = settings.sheetSide == -1   ? "left side"
                           : settings.sheetSide == +1 ? "right side"
                                                      : "side not specified";
    SetCtrlVal(panel, PANEL_NWANALYSIS_SIDETEXT, sideText);
    if (settings.sheet >= 0 && settings.sheet < MAX_LAYERS) {
        ColourRow(kSheetRows[settings.sheet], settings.sheetSide == -1 ? -1 : +1, VAL_RED);
    }
}

// The action panel's problem box holds the line "Problem file: <name>".
std::string GetProblemName()
{
    std::string text;
    GetCtrlVal(actiepanelhandle, PANEL_ACTIE_PROBLEM, &text);
    const std::string::size_type end = text.find('\n');
    if (end != std::string::npos) {
        text.resize(end);
    }
    static const std::string prefix = "Problem file: ";
    if (text.compare(0, prefix.size(), prefix) == 0) {
        text.erase(0, prefix.size());
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

void SetProblemName(const std::string& name)
{
    ChangeTextBoxLine(actiepanelhandle, PANEL_ACTIE_PROBLEM, 0, "Problem file: " + name);
}

std::string GetText(int control)
{
    std::string text;
    GetCtrlVal(actiepanelhandle, control, &text);
    return text;
}

} // namespace

void InstallRecordPanelHooks()
{
    deviceEditorHooks.cellDefinitionInitialised = CellDefinitionInitialised;
    deviceEditorHooks.cellDefinitionFreed = CellDefinitionFreed;
    settingsPanelHooks.convergenceInitialised = ConvergenceInitialised;
    settingsPanelHooks.remarksReset = RemarksReset;
    conversionPanelHooks.metaModeChanged = MetaModeChanged;
    conversionPanelHooks.sheetTableRefresh = SheetTableRefresh;
    workPointPanelHooks.getProblemName = GetProblemName;
    workPointPanelHooks.setProblemName = SetProblemName;
    workPointPanelHooks.getSpectrumFile = [] { return GetText(PANEL_ACTIE_SPECTRUMFILE); };
    workPointPanelHooks.setSpectrumFile = [](const std::string& s) {
        SetCtrlVal(actiepanelhandle, PANEL_ACTIE_SPECTRUMFILE, s);
    };
    workPointPanelHooks.getGenerationFile = [] { return GetText(PANEL_ACTIE_GENERATIONFILE); };
    workPointPanelHooks.setGenerationFile = [](const std::string& s) {
        SetCtrlVal(actiepanelhandle, PANEL_ACTIE_GENERATIONFILE, s);
    };
}

void ReadyGradingView()
{
    if (cellpanelhandle <= 0 || !calculationServices.ShowGradingData) return;
    for (int control : {PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C}) {
        InstallCtrlCallback(cellpanelhandle, control, GradingDataButton, nullptr);
        SetCtrlAttribute(cellpanelhandle, control, CtrlAttr::Visible, 1);
    }
    SetCtrlVal(cellpanelhandle, PANEL_CELL_GRADINGINFO, "All grading data:");
}
