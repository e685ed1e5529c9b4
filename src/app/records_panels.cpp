/*
 * Carries settings and device data to the controls of several panels, and takes the choices made
 * in the N(W) popup back into NW. The display functions copy from the globals, so those must be up
 * to date first; some of the work is put off with WhenControlsBuilt until the controls exist.
 * NWAnalysis fills the popup and waits for its close control, while SelectEpsilon stores layer,
 * side, permittivity, defect and level in NW. Layer, defect and level count from 0 in NW and from
 * 1 on the panel. Changed settings clear the "unchanged" marks in DefaultParameters.
 */
#include "app/records_panels.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/panels.h"
#include "app/runcontrol.h"
#include "app/sweepcounts.h"
#include "measure/mottschottky.h"
#include "model/conversion.h"
#include "model/parameters.h"
#include "model/records.h"
#include "app/remarks_panels.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "results/panelhandles.h"
#include "platform/ui.h"
#include "model/globals.h"

namespace {

// One row of the N(W) panel's sheet table per layer: left permittivity, left-side marker,
// layer name, right-side marker, right permittivity.
struct SheetRow {
    // These are control identifiers, not values. The permittivities and the name are coloured
    // through their text, the two side markers through their label.
    int epsLeft, sideLeft, name, sideRight, epsRight;
};
// The index is the layer number counted from 0. If MAX_LAYERS is raised, rows must be added here
// too: the array would still compile, but its extra rows would hold control identifier 0.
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

// Side is -1 for left and +1 for right; another value colours nothing. The layer name is coloured
// for both sides. The opposite side keeps its colour, so a caller that moves the selection must
// call ResetRowColours first.
void ColourRow(const SheetRow& row, int side, int colour)
{
    const int panel = PanelHandle(PanelId::NWanalysis);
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

// Blackens both sides, so the caller need not know which one was marked.
void ResetRowColours(const SheetRow& row)
{
    const int panel = PanelHandle(PanelId::NWanalysis);
    for (int control : {row.epsLeft, row.name, row.epsRight}) {
        SetCtrlAttribute(panel, control, CtrlAttr::TextColor, VAL_BLACK);
    }
    SetCtrlAttribute(panel, row.sideLeft, CtrlAttr::LabelColor, VAL_BLACK);
    SetCtrlAttribute(panel, row.sideRight, CtrlAttr::LabelColor, VAL_BLACK);
}

void CellDefinitionInitialised()
{
    // Shown as the panel's controls are built (see LoadPanel).
    WhenControlsBuilt(PanelHandle(PanelId::cell), [] {
        // ReadyGradingView makes these three controls visible again and replaces the text below.
        for (int control : {PANEL_CELL_GRADINGINFO_A, PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C}) {
            SetCtrlAttribute(PanelHandle(PanelId::cell), control, CtrlAttr::Visible, 0);
        }
        SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO, "Info on graded parameters only available after a calculation");
    }, "grading info");
}

// The cell panel's two overview buttons: "show" writes to the window, "save" to a chosen file.
int GradingDataButton(int, int control, int event, void*, int, int)
{
    // The service may not be set, so it is tested before the call.
    if (event != EVENT_COMMIT || !calculationServices.ShowGradingData) return 0;
    // The argument is true for the save button and false for the show button, which share this
    // callback.
    calculationServices.ShowGradingData(control == PANEL_CELL_GRADINGINFO_C);
    return 0;
}

void CellDefinitionFreed()
{
    for (int control : {PANEL_LAYERDEF_META1_A, PANEL_LAYERDEF_META1_B, PANEL_LAYERDEF_META2_A,
                        PANEL_LAYERDEF_META2_B, PANEL_LAYERDEF_META2_C}) {
        SetCtrlAttribute(PanelHandle(PanelId::layerdef), control, CtrlAttr::Visible, 0);
    }
}

void ConvergenceInitialised()
{
    // Shown as the panels' controls are built (see LoadPanel), with the settings of now.
    WhenControlsBuilt(PanelHandle(PanelId::numerical), [] {
        SetCtrlAttribute(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_SETDEFAULTS, CtrlAttr::Dimmed, 1);
    }, "convergence settings");
    WhenControlsBuilt(PanelHandle(PanelId::morenumerical), [] {
        SetCtrlVal(PanelHandle(PanelId::morenumerical), PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 1);
    }, "convergence settings");
    // Defect, level and type are copied into the closure, so the panel shows the values of this
    // call even if NW changes before the controls are built. The marked row is the first layer's
    // left side and is not taken from NW.
    WhenControlsBuilt(PanelHandle(PanelId::NWanalysis), [defect = NW.defect, level = NW.level, type = NW.dopingType] {
        ColourRow(kSheetRows[0], -1, VAL_RED);
        // Defect and level are shown counted from 1.
        SetCtrlVal(PanelHandle(PanelId::NWanalysis), PANEL_NWANALYSIS_ASDEFECT, defect + 1);
        SetCtrlVal(PanelHandle(PanelId::NWanalysis), PANEL_NWANALYSIS_ASLEVEL, level + 1);
        SetCtrlVal(PanelHandle(PanelId::NWanalysis), PANEL_NWANALYSIS_DOPINGTYPE, type);
    }, "convergence settings");
}

// A null name is passed on as an empty text, because a std::string may not be made from a null
// pointer.
void RemarksReset(const char* problemName)
{
    InitializeRemarks(problemName != nullptr ? problemName : "");
}

void MetaModeChanged(int metaMode)
{
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_META, CtrlAttr::Visible, metaMode == 1 ? 1 : 0);
}

// Fills and shows the rows of layers in use and hides the others, whose old contents stay in the
// hidden controls. With three layers, rows 0 to 2 are refreshed and rows 3 and up disappear.
void SheetTableRefresh(const CellParameters& device, const NWSettings& settings)
{
    const int panel = PanelHandle(PanelId::NWanalysis);
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const SheetRow& row = kSheetRows[i];
        const bool inUse = i < device.numberOfLayers;
        if (inUse) {
            const Profile& eps = device.layer[i].material.eps;
            SetCtrlVal(panel, row.epsLeft, eps.left);
            SetCtrlVal(panel, row.epsRight, eps.right);
            SetCtrlVal(panel, row.name, device.layer[i].name);
            // Removes the mark of an earlier selection; the present one is coloured after the
            // loop, or this reset would wipe it out.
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
    // The stored sheet indexes the row table directly, so it must lie within the table; otherwise
    // no row is marked.
    if (settings.sheet >= 0 && settings.sheet < MAX_LAYERS) {
        ColourRow(kSheetRows[settings.sheet], settings.sheetSide == -1 ? -1 : +1, VAL_RED);
    }
}

// The action panel's problem box holds the line "Problem file: <name>".
std::string GetProblemName()
{
    // Takes the first line, drops the prefix and then trims the end. "Problem file: cell.def
    // \r\nmore" becomes "Problem file: cell.def \r", then "cell.def \r", and finally "cell.def".
    std::string text;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, &text);
    const std::string::size_type end = text.find('\n');
    if (end != std::string::npos) {
        text.resize(end);
    }
    // Must stay equal to the text ShowProblemName puts in front of the name. A box without it is
    // accepted as well, since Laad_data_uit_file writes the bare name; a text shorter than the
    // prefix simply does not match.
    constexpr std::string_view prefix = "Problem file: ";
    if (text.compare(0, prefix.size(), prefix) == 0) {
        text.erase(0, prefix.size());
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Shows or hides the admittance-spectroscopy part of the N(W) popup.
void ShowDefectPart(int shown)
{
    for (int c : {PANEL_NWANALYSIS_ASFRAME, PANEL_NWANALYSIS_SHEET, PANEL_NWANALYSIS_SIDETEXT, PANEL_NWANALYSIS_ASDEFECT,
                  PANEL_NWANALYSIS_MESSAGE, PANEL_NWANALYSIS_ASLEVEL, PANEL_NWANALYSIS_DOPINGTYPE})
        SetCtrlAttribute(PanelHandle(PanelId::NWanalysis), c, CtrlAttr::Visible, shown);
}

// The result is 0 if the control delivers nothing. SelectEpsilon therefore clamps the layer,
// defect and level it reads, and NWAnalysis has its three numbers checked before they are stored.
int GetInt(int panel, int control)
{
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

// Reads from the action panel only, unlike GetInt, which is told the panel.
std::string GetText(int control)
{
    std::string text;
    GetCtrlVal(PanelHandle(PanelId::actie), control, &text);
    return text;
}

} // namespace

// NW must already hold the new settings, because ConvergenceInitialised copies defect, level and
// doping type from it at the moment of this call.
void ShowNewSettings()
{
    RemarksReset("new problem");
    ConvergenceInitialised();
    CellDefinitionInitialised();
}

void ShowConvergenceDefaults() { ConvergenceInitialised(); }

void ShowCellDefinitionInitialised() { CellDefinitionInitialised(); }

void ShowCellDefinitionFreed() { CellDefinitionFreed(); }

// Reads parameter set 1, not the edit copy, so the conversion has to come first; data_naar_file
// calls DeriveAndConvert just before this.
void ShowConvertedCell()
{
    MetaModeChanged(META_Mode);
    SheetTableRefresh(parameterset1.cellParas, NW);
    // The cell's voltage reference decides which way the I-V sweep runs.
    ShowIVRun();
}

WorkPointFileNames ShownWorkPointFileNames()
{
    // The order is problem, spectrum, generation. Only the problem name is stripped of its prefix
    // and further lines; the other two texts are passed on as they stand in their boxes.
    return {GetProblemName(), GetText(PANEL_ACTIE_SPECTRUMFILE), GetText(PANEL_ACTIE_GENERATIONFILE)};
}

void InitialiseShownWorkPoint(WorkPoint& workPoint)
{
    // The names on the panel go in as input, and the result tells which of them gave way to
    // another. Only those boxes are rewritten from the working point; the others keep their text.
    const WorkPointFallbacks fallbacks = InitialiseWorkPoint(workPoint, ShownWorkPointFileNames());
    if (fallbacks.problem) ShowProblemName(workPoint.problemname);
    if (fallbacks.spectrum) SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, workPoint.spectrumFile);
    if (fallbacks.generation) SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENERATIONFILE, workPoint.generationFile);
}

void ShowProblemName(const std::string& name)
{
    ChangeTextBoxLine(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, 0, "Problem file: " + name);
}

void ReadyGradingView()
{
    // Without a loaded cell panel or a service to call, the buttons stay as they are, so no button
    // is offered that could do nothing.
    if (PanelHandle(PanelId::cell) <= 0 || !calculationServices.ShowGradingData) return;
    for (int control : {PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C}) {
        InstallCtrlCallback(PanelHandle(PanelId::cell), control, GradingDataButton, nullptr);
        SetCtrlAttribute(PanelHandle(PanelId::cell), control, CtrlAttr::Visible, 1);
    }
    // The graph of the graded variables opens from the same place.
    SetCtrlAttribute(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_A, CtrlAttr::Visible, 1);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO, "All grading data:");
}

// The user picks the layer side whose permittivity the Mott-Schottky analysis uses, and (for the
// admittance analysis) the layer, defect and level. Layer, defect and level are checked against
// the present device: a stored index that an edit has made stale is never handed on.
int SelectEpsilon(int panel, int control, int event, void*, int, int)
{
    // The close control is left to the waiting loop of NWAnalysis and must not change the
    // selection here.
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::NWanalysis) || control == PANEL_NWANALYSIS_CLOSE) return 0;
    // At least 1, even for a device without layers, so that the clamps below have a valid range
    // and the layer index comes out as 0 rather than -1.
    const int layers = std::clamp(zonnecel.numberOfLayers, 1, MAX_LAYERS);
    if (control == PANEL_NWANALYSIS_SHEET || control == PANEL_NWANALYSIS_ASDEFECT ||
        control == PANEL_NWANALYSIS_ASLEVEL || control == PANEL_NWANALYSIS_DOPINGTYPE) {
        // The layer number is read again whichever of these four controls was used, so defect and
        // level are always judged for the layer shown. With three layers, an entry of 5 becomes 3
        // and is stored as 2.
        NW.sheet = std::clamp(GetInt(panel, PANEL_NWANALYSIS_SHEET), 1, layers) - 1;
    }
    for (int r = 0; r < MAX_LAYERS; ++r) {
        const SheetRow& row = kSheetRows[static_cast<std::size_t>(r)];
        if (control != row.sideLeft && control != row.sideRight) continue;
        // Clears the whole table, since the row marked before is not looked up.
        for (const SheetRow& other : kSheetRows) ResetRowColours(other);
        const int side = control == row.sideLeft ? -1 : +1;
        ColourRow(row, side, VAL_RED);
        // Starts from the stored value, so that a read that delivers nothing leaves the
        // permittivity unchanged.
        double eps = NW.epsilon;
        GetCtrlVal(panel, side == -1 ? row.epsLeft : row.epsRight, &eps);
        NW.epsilon = eps;
        NW.sheetSide = side;
        NW.sheet = r;
        SetCtrlVal(panel, PANEL_NWANALYSIS_SIDETEXT, side == -1 ? "left side" : "right side");
    }
    // Shows the number really stored, which may differ from the entry after clamping or come from
    // a side marker in the table.
    SetCtrlVal(panel, PANEL_NWANALYSIS_SHEET, NW.sheet + 1);

    // The defect part, for the layer now stored.
    const int layer = std::clamp(NW.sheet, 0, layers - 1);
    const LayerParameters& lp = zonnecel.layer[static_cast<std::size_t>(layer)];
    // Bounds the count by the size of the defect array before it serves as a limit for the index.
    const int defects = std::clamp(lp.srhteller, 0, MAX_BULK_DEFECTS);
    // Without defects there is nothing to choose, so both choices are hidden; the defect and level
    // in NW keep their values.
    if (defects == 0) {
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASDEFECT, CtrlAttr::Visible, 0);
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASLEVEL, CtrlAttr::Visible, 0);
        SetCtrlVal(panel, PANEL_NWANALYSIS_MESSAGE, "This layer has no defects!");
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_MESSAGE, CtrlAttr::Visible, 1);
    } else {
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASDEFECT, CtrlAttr::Visible, 1);
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASDEFECT, CtrlAttr::MaxValue, defects);
        // Hides a message left by an earlier choice. This has to come before the test for a
        // neutral defect, which may show the message again.
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_MESSAGE, CtrlAttr::Visible, 0);
        // The number may date from a layer with more defects. If 4 is shown and the layer has 2,
        // the result is 2, stored as index 1 and written back to the control.
        const int defect = std::clamp(GetInt(panel, PANEL_NWANALYSIS_ASDEFECT), 1, defects) - 1;
        SetCtrlVal(panel, PANEL_NWANALYSIS_ASDEFECT, defect + 1);
        // Entry 0 of the defect supplies its number of levels and its aard.
        const BulkRecombinationParameters& first = lp.srh[static_cast<std::size_t>(defect)][0];
        const int levels = std::clamp(first.numberOfLevels, 1, MAX_DEFECT_LEVELS);
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASLEVEL, CtrlAttr::MaxValue, levels);
        SetCtrlAttribute(panel, PANEL_NWANALYSIS_ASLEVEL, CtrlAttr::Visible, levels > 1 ? 1 : 0);
        NW.defect = defect;
        NW.dopingType = GetInt(panel, PANEL_NWANALYSIS_DOPINGTYPE);
        if (first.aard == 0) {
            SetCtrlVal(panel, PANEL_NWANALYSIS_MESSAGE, "This is a neutral defect (no charge!)");
            SetCtrlAttribute(panel, PANEL_NWANALYSIS_MESSAGE, CtrlAttr::Visible, 1);
        }
        // The level control is read only when there is a choice. With a single level it is hidden,
        // and a stored level of 1 or more goes back to 0.
        if (levels > 1) {
            NW.level = std::clamp(GetInt(panel, PANEL_NWANALYSIS_ASLEVEL), 1, levels) - 1;
            SetCtrlVal(panel, PANEL_NWANALYSIS_ASLEVEL, NW.level + 1);
        } else if (NW.level >= levels) {
            NW.level = 0;   // a level the defect no longer has
        }
    }

    // Compares with the defaults and only ever clears the mark: choosing the default values again
    // does not set it back. Defect, level and doping type do not count here.
    const NWSettings& d = DefaultParameters.nw;
    if (NW.sheet != d.sheet || NW.sheetSide != d.sheetSide || NW.epsilon != d.epsilon)
        DefaultParameters.mottSchottkySettingsUnchanged = 0;
    // The Mott-Schottky settings are part of the numerical settings, so a change in the first also
    // marks the second as changed.
    if (DefaultParameters.mottSchottkySettingsUnchanged == 0) DefaultParameters.numericalSettingsUnchanged = 0;
    return 0;
}

// Opens the N(W) popup modally and takes its window and orders back when it is closed. The defect
// part is shown only when it was opened from the admittance-spectroscopy panel. Where nobody can
// answer (headless, no scripted input) no popup opens and nothing changes.
int NWAnalysis(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // No popup where nobody could ever close it.
    if (!UserCanAnswer() && PendingUserActions() == 0) return 0;
    const int p = PanelHandle(PanelId::NWanalysis);
    // The layer table shows the device as it is now, whatever converted or loaded it last.
    SheetTableRefresh(parameterset1.cellParas, NW);
    // Filled from NW at each opening, so that entries left from a popup that ended without its
    // close control are not taken over.
    SetCtrlVal(p, PANEL_NWANALYSIS_WINDOW, NW.msPoints);
    SetCtrlVal(p, PANEL_NWANALYSIS_ORDERMIDDLE, NW.polyOrderMiddle);
    SetCtrlVal(p, PANEL_NWANALYSIS_ORDEREDGES, NW.polyOrderEdges);
    // Both panel and control must match, as control numbers are meaningful only within their own
    // panel.
    const int defectPart = panel == PanelHandle(PanelId::AS) && control == PANEL_AS_DEFECTCHOICE ? 1 : 0;
    ShowDefectPart(defectPart);
    if (defectPart) {
        SetCtrlVal(p, PANEL_NWANALYSIS_SHEET, std::clamp(NW.sheet, 0, MAX_LAYERS - 1) + 1);
        SetCtrlVal(p, PANEL_NWANALYSIS_ASDEFECT, NW.defect + 1);
        SetCtrlVal(p, PANEL_NWANALYSIS_ASLEVEL, NW.level + 1);
        // ShowDefectPart has just made all the defect controls visible. This call, made as if the
        // layer had been chosen by hand, sets the maxima for that layer and hides the level choice
        // or message where it does not apply, so it must come after.
        SelectEpsilon(p, PANEL_NWANALYSIS_SHEET, EVENT_COMMIT, nullptr, 0, 0);
    }
    InstallPopup(p);
    bool closed = false;
    for (;;) {
        int eventPanel = 0, eventControl = 0;
        if (GetUserEvent(1, &eventPanel, &eventControl) < 0) break;   // nobody can answer
        if (eventPanel == p && eventControl == PANEL_NWANALYSIS_CLOSE) {
            closed = true;
            break;
        }
    }
    RemovePopup(p);
    // Only the close control takes over the window and the orders. What SelectEpsilon stored in NW
    // while the popup was open remains.
    if (!closed) return 0;
    // The analysis's scratch holds these ranges; the controls keep to them, and a value outside
    // is not taken.
    NWSettings next = NW;
    next.msPoints = GetInt(p, PANEL_NWANALYSIS_WINDOW);
    next.polyOrderMiddle = GetInt(p, PANEL_NWANALYSIS_ORDERMIDDLE);
    next.polyOrderEdges = GetInt(p, PANEL_NWANALYSIS_ORDEREDGES);
    // An empty result means the settings are accepted. The three values are taken together or not
    // at all: one bad order also leaves the window as it was.
    if (CheckNWSettings(next).empty()) {
        // The comparison needs the old values, so it comes before they are overwritten. It is made
        // against the previous settings, not against the defaults as in SelectEpsilon.
        if (next.msPoints != NW.msPoints || next.polyOrderMiddle != NW.polyOrderMiddle ||
            next.polyOrderEdges != NW.polyOrderEdges) {
            DefaultParameters.mottSchottkySettingsUnchanged = 0;
            DefaultParameters.numericalSettingsUnchanged = 0;
        }
        NW.msPoints = next.msPoints;
        NW.polyOrderMiddle = next.polyOrderMiddle;
        NW.polyOrderEdges = next.polyOrderEdges;
    }
    // Layer, defect, level and n-type as the popup shows them, defect and level kept within the
    // present layer's.
    if (defectPart) SelectEpsilon(p, PANEL_NWANALYSIS_ASDEFECT, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}
