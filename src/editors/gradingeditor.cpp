// The grading editor: a law ring of the layer, defect or metastable panel opens the grading
// panel for its quantity; the panel is laid out for the quantity and its law, the profile is
// drawn at every change, and OK writes it back into the layer edit buffer and onto the panel
// underneath. Values outside a law's domain are refused there, with the reason, and the panel
// stays open.
#include "editors/gradingeditor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/editorfiles.h"
#include "app/runstate.h"
#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "model/datafile_fault.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/remarks.h"
#include "model/version.h"
#include "panel_ids.h"
#include "physics/absorption.h"
#include "physics/energygrid.h"
#include "physics/profile_conversions.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/editgrading.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"

// Clicking a law ring enters at SetGradingParameters: IdentifyGradedVariable builds a GradingInfo
// from the panel that owns the ring, PrepareGradingPanel fills the grading panel from it, and a
// loop waits for OK. Meanwhile each change runs through SetInterpolationLaw or RecalculateGrading
// into CalculateGrading, which draws a working copy. WriteGradingInfoToMaterial then stores the
// accepted profile. These steps share gradingSession, whose gradingtype and editgradedon must be
// set before the panel is filled, gradedEdit with the edit buffers, and the index controls on the
// panel that tell a redraw which profile it is for.
GradedEditCopy gradedEdit;
GradingSession gradingSession;

// Sized on use: a row added to the table of quantities brings a slot of its own.
std::vector<GradingInfo>& SlotParameters()
{
    // Slots are added and never removed here, so stored entries keep their place. Growing moves
    // the storage, so a reference to a slot must not be kept across a call that adds slots.
    const auto n = static_cast<std::size_t>(GradingSlotCount());
    if (gradingSession.parameters.size() < n) gradingSession.parameters.resize(n);
    return gradingSession.parameters;
}
std::vector<int>& SlotSnapshots()
{
    // New slots start at 0, which the opening and closing code reads as no snapshot; a positive
    // number is the handle of a duplicated panel that must be discarded.
    const auto n = static_cast<std::size_t>(GradingSlotCount());
    if (gradingSession.snapshots.size() < n) gradingSession.snapshots.resize(n, 0);
    return gradingSession.snapshots;
}

namespace {

// Both ends of the axis are points of the grid, so it has 500 equal steps: 0.002 apart on a
// composition axis from 0 to 1. CalculateGrading reads this many values from the pointer it is
// given.
constexpr int kGridPoints = 501;

// The handle is looked up at each use instead of being stored; callers treat 0 or less as a panel
// that is not there.
int GradingPanel() { return PanelHandle(PanelId::grading); }
int LayerPanel() { return PanelHandle(PanelId::layerdef); }

// One graded quantity as the grading panel shows it: the ring that opens it, its two value
// fields, names, format, buffer and the four labels of the panel's value controls.
struct GradedEntry {
    // The quantity code, not unique among the entries: the defect density has one entry per panel
    // that edits it, so a lookup by id needs the panel as well.
    int id;
    int panel;   // 0 layer, 1 bulk defect, 2 multi-level, 3 metastable
    // Control ids on the source panel. A modeRing of 0 means that the quantity has no choice
    // between grading on composition and on position; fieldA and fieldB are 0 where the source
    // panel has no pair of value fields.
    int ring, fieldA, fieldB, modeRing;
    std::string yname;
    std::string yunit;
    bool scientific;
    int precision;
    // Points to an edit buffer owned elsewhere, and is null for the absorption, so it has to be
    // tested before it is written through.
    Profile* buffer;
    // In the order of the panel's controls: value A, value B, left value, right value.
    std::array<std::string, 4> labels;
    std::array<std::string, 4> labelsX;   // graded on x (doping and densities); empty: as labels
};

// The quantities that are not a graded material row of the layer panel: the composition, the
// absorption and the density of a defect on each of the three panels that edit it.
struct OwnEntry {
    int id;
    int panel;
    int ring, fieldA, fieldB, modeRing;
    const char* yname;
    const char* yunit;
    bool scientific;
    int precision;
    Profile* buffer;
    const char* labels[4];
    // Left empty for a quantity without labels of its own for position grading; Entry recognises
    // this by the first pointer being null.
    const char* labelsX[4];
};

// The three density rows share the buffer gradedEdit.Nt and differ in their controls. Their
// labels, format and precision are the same, so LabelGradingPanel can use the bulk defect row for
// the multi-level panel too.
const OwnEntry kOwnQuantities[] = {
    {QUANTITY_COMPOSITION, 0, PANEL_LAYERDEF_COMPOSITIONLAW, 0, 0, 0, "composition y(x)", " ", false, 4, &gradedEdit.composition,
     {"composition left: y(x=0)", "composition right: y(x=d)", "composition left: y(x=0)", "composition right: y(x=d)"},
     {}},
    {QUANTITY_ABSORPTION, 0, PANEL_LAYERDEF_ABSORPTIONLAW, 0, 0, 0, "absorption alpha", "1/cm", true, 1, nullptr,
     {"Cut-off lambda for pure A material y=0, [nm]", "Cut-off lambda for pure B material y=1, [nm]",
      "Cut-off lambda at left  side x=0, [nm]", "Cut-off lambda at right side x=d, [nm]"},
     {}},
    {QUANTITY_NT, 1, PANEL_DEFECTDEF_DENSITYLAW, PANEL_DEFECTDEF_NTOTALA, PANEL_DEFECTDEF_NTOTALB, PANEL_DEFECTDEF_GRADEDON,
     "defect density Nt", "1/cm3", true, 3, &gradedEdit.Nt,
     {"Nt(total) pure A material y=0, [1/cm3]", "Nt(total) pure B material y=1, [1/cm3]",
      "Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]"},
     {"Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]", "Nt(total) left  x=0, [1/cm3]",
      "Nt(total) right x=d, [1/cm3]"}},
    {QUANTITY_NT, 2, PANEL_MULTILEVELDEF_DENSITYLAW, PANEL_MULTILEVELDEF_NTOTALA, PANEL_MULTILEVELDEF_NTOTALB,
     PANEL_MULTILEVELDEF_GRADEDON, "defect density Nt", "1/cm3", true, 3, &gradedEdit.Nt,
     {"Nt(total) pure A material y=0, [1/cm3]", "Nt(total) pure B material y=1, [1/cm3]",
      "Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]"},
     {"Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]", "Nt(total) left  x=0, [1/cm3]",
      "Nt(total) right x=d, [1/cm3]"}},
    {QUANTITY_NT, 3, PANEL_METADEFECT_DENSITYLAW, PANEL_METADEFECT_NTOTALA, PANEL_METADEFECT_NTOTALB, PANEL_METADEFECT_GRADEDON,
     "defect density Nt", "1/cm3", true, 3, &gradedEdit.Nt,
     {"Nt(total) pure A material y=0, [1/cm3]", "Nt(total) pure B material y=1, [1/cm3]",
      "Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]"},
     {"Nt(total) left  x=0, [1/cm3]", "Nt(total) right x=d, [1/cm3]", "Nt(total) left  x=0, [1/cm3]",
      "Nt(total) right x=d, [1/cm3]"}},
};

// Turns the panel number of an entry into the current handle. Numbers other than 0, 1 and 2 give
// the metastable panel.
int SourcePanel(int which)
{
    switch (which) {
    case 0: return PanelHandle(PanelId::layerdef);
    case 1: return PanelHandle(PanelId::defectdef);
    case 2: return PanelHandle(PanelId::multileveldef);
    default: return PanelHandle(PanelId::metadefect);
    }
}

GradedEntry Entry(const OwnEntry& e)
{
    GradedEntry q{e.id, e.panel, e.ring, e.fieldA, e.fieldB, e.modeRing, e.yname, e.yunit, e.scientific,
                  e.precision, e.buffer, {}, {}};
    for (int k = 0; k < 4; ++k) {
        q.labels[k] = e.labels[k];
        // The first pointer decides for all four: position labels are given as a complete set or
        // not at all, and a null pointer must not reach the string assignment.
        if (e.labelsX[0] != nullptr) q.labelsX[k] = e.labelsX[k];
    }
    return q;
}

// A graded material quantity of the layer panel, shown as its row says: its property and unit, its
// values labelled by its symbol at the pure materials and at the layer's ends, and a quantity that
// may be graded on position (the doping) by its values at the layer's sides. A row that says
// nothing is shown by its name and unit.
GradedEntry Entry(const DeviceQuantity& row)
{
    const DeviceQuantity::GradingEditorTexts& t = row.gradingEditor;
    const DeviceQuantity::LayerEditorControls& c = row.layerEditor;
    // The texts fall back in steps: the symbol to the row's name, the label name to the symbol.
    // With symbol S, label name N and unit u shown in the labels, the first label reads "N of pure
    // A material: S(y=0), [u]".
    const std::string symbol = t.symbol != nullptr ? t.symbol : row.name;
    const std::string name = t.labelName != nullptr ? t.labelName : symbol;
    GradedEntry q{row.profileId, 0, c.law, c.pureA, c.pureB, c.mode,
                  t.property != nullptr ? t.property : row.name, t.unit != nullptr ? t.unit : row.userUnit,
                  t.scientific, t.precision, &EditBuffer(row), {}, {}};
    const std::string unit = t.unitInLabels ? ", [" + q.yunit + "]" : "";
    q.labels = {name + " of pure A material: " + symbol + "(y=0)" + unit,
                name + " of pure B material: " + symbol + "(y=1)" + unit, name + " left:  " + symbol + "(x=0)" + unit,
                name + " right: " + symbol + "(x=d)" + unit};
    // Only rows with a mode ring can be graded on position. For the others labelsX stays empty,
    // and LabelGradingPanel then keeps the general labels.
    if (c.mode != 0)
        q.labelsX = {name + " at left  side of layer: " + symbol + "(x=0)" + unit,
                     name + " at right side of layer: " + symbol + "(x=d)" + unit, q.labels[2], q.labels[3]};
    return q;
}

// A control id means something only together with its panel, so both are compared. The material
// rows are searched for the layer panel alone; a ring that belongs to no graded quantity gives an
// empty result.
std::optional<GradedEntry> QuantityOfRing(int panel, int ring)
{
    for (const OwnEntry& q : kOwnQuantities)
        if (SourcePanel(q.panel) == panel && q.ring == ring) return Entry(q);
    if (panel == SourcePanel(0))
        for (const DeviceQuantity* row : LayerEditorRows())
            if (row->layerEditor.law == ring) return Entry(*row);
    return std::nullopt;
}

// The entry of a quantity id that writes back onto a source panel (the density: by `defectindex`).
std::optional<GradedEntry> QuantityOfId(int id, int sourcePanel = 0)
{
    // For the density the caller must pass 1, 2 or 3: the default source panel 0 matches none of
    // its entries in this table. For other ids the panel is ignored.
    for (const OwnEntry& q : kOwnQuantities)
        if (q.id == id && (id != QUANTITY_NT || q.panel == sourcePanel)) return Entry(q);
    for (const DeviceQuantity* row : LayerEditorRows())
        if (row->profileId == id) return Entry(*row);
    return std::nullopt;
}

Profile* LayerProfile(LayerParameters& layer, int quantity)
{
    // Null when the code belongs to no row of the quantity table, so the result needs a test
    // wherever the code may be another kind of quantity.
    const DeviceQuantity* q = QuantityOfProfile(quantity);
    return q ? LayerQuantityProfile(layer, *q) : nullptr;
}

double ShownThickness()
{
    // The thickness typed on the layer panel counts even before it is accepted, so the position
    // axis fits what the user sees. The edit buffer's value serves when that panel is not there.
    double d = current_layer.material.thickness;
    if (LayerPanel() > 0) GetThicknessFromInterface(LayerPanel(), PANEL_LAYERDEF_THICKNESS, PANEL_LAYERDEF_THICKNESSUNIT, &d);
    return d;
}

// Where a position-graded profile of the layer is calculated from: the calculation evaluates it at the
// positions of the device (um from its left contact), and "parabolic 2" places its extremum there, not in
// the layer. The panel draws the layer's 0..d, shifted by this, so that it shows what is calculated.
double ExtremumOrigin(const Profile& w, const LayerParameters& layer)
{
    if (w.law != GRADING_PARABOLIC2 || w.gradedOn != 1) return 0.0;
    // The inner clamp keeps the number of layers within the array and the outer one keeps the
    // layer number within the stack, so the sum below cannot run past either.
    const int before = std::clamp(layer.layernumber, 0, std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS));
    double start = 0.0;
    // Adds the layers to the left of this one, without the layer itself. For layer number 2 behind
    // layers of 0.5 and 2.0 um the origin is 2.5 um; for layer number 0 it is 0.
    for (int k = 0; k < before; ++k) start += current_cell.layer[k].material.thickness;
    return start;
}

std::string Fixed29(std::string s)
{
    // Pads with blanks or cuts to exactly 29 bytes. The micro sign takes two bytes, so "position
    // in layer: x [µm]" counts as 26 and gets three blanks.
    s.resize(29, ' ');
    return s;
}

// The graph title, formats, labels, editability and hints of the grading panel for a quantity.
void LabelGradingPanel(const GradingInfo& info, const std::string& layerName)
{
    const int g = GradingPanel();
    // A defect index of 100 or more marks a metastable transition, so its entry is taken from
    // panel 3. The panel number matters for the density only.
    const std::optional<GradedEntry> q = QuantityOfId(info.quantity, info.defectindex >= 100 ? 3 : 1);
    if (!q || g <= 0) return;
    const int gradedOn = info.profile.gradedOn;
    // The layer as the user names it in the open layer editor, which may differ from the name it had when
    // the editor opened.
    std::string shownName;
    if (LayerPanel() > 0) GetCtrlVal(LayerPanel(), PANEL_LAYERDEF_NAME, &shownName);
    std::string title = Fmt("Layer \"%s\" : ", (shownName.empty() ? layerName : shownName).c_str());
    // The end values can be typed here only for the composition and for grading on position.
    // Graded on composition, the values belong to the pure materials and are typed on the panel
    // underneath, so they are shown here as indicators.
    int editable = 0;
    if (info.quantity == QUANTITY_COMPOSITION) {
        title += "setting the grading of the composition y(x)";
        editable = 1;
    } else if (info.quantity == QUANTITY_ABSORPTION) {
        title += "setting the composition dependence of the absorption constant alpha(lambda, y)";
    } else if (gradedOn == 1) {
        title += Fmt("setting the property %s(x) as a function of position x", info.yname.c_str());
        editable = 1;
    } else {
        title += Fmt("setting the property %s(y) as a function of composition y", info.yname.c_str());
    }
    const int format = q->scientific ? FMT_SCIENTIFIC : FMT_FLOATING;
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::LabelText, title);
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::YFormat, format);
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::YPrecision, q->precision);
    // Position labels are used only if the entry brought them; otherwise the general four serve
    // for both modes.
    const bool x = gradedOn == 1 && !q->labelsX[0].empty();
    const int values[4] = {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_LEFTVALUE,
                           PANEL_GRADING_RIGHTVALUE};
    for (int k = 0; k < 4; ++k) SetCtrlAttribute(g, values[k], CtrlAttr::LabelText, x ? q->labelsX[k] : q->labels[k]);
    // Graded on position (the composition always), the value A and B fields hold the values at x = 0 and
    // x = d themselves: a second row of the same two values would only echo what is typed above it.
    const bool valuesAtTheEnds = info.quantity == QUANTITY_COMPOSITION || (gradedOn == 1 && info.quantity != QUANTITY_ABSORPTION);
    for (int c : {PANEL_GRADING_LEFTVALUE, PANEL_GRADING_RIGHTVALUE})
        SetCtrlAttribute(g, c, CtrlAttr::Visible, valuesAtTheEnds ? 0 : 1);
    // The peak fields follow the same rule as the value fields, because they show the same two
    // densities multiplied by the peak-to-total ratio.
    for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_PEAKA, PANEL_GRADING_PEAKB}) {
        SetCtrlAttribute(g, c, CtrlAttr::CtrlMode, editable ? CTRL_MODE_HOT : CTRL_MODE_INDICATOR);
        SetCtrlAttribute(g, c, CtrlAttr::TextBgColor, editable ? 0xFFFFFF : 0xC0C0C0);
    }
    for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_LEFTVALUE, PANEL_GRADING_RIGHTVALUE,
                  PANEL_GRADING_PAR1, PANEL_GRADING_PAR2, PANEL_GRADING_PAR3}) {
        SetCtrlAttribute(g, c, CtrlAttr::Format, format);
        SetCtrlAttribute(g, c, CtrlAttr::Precision, q->precision);
    }
    const std::string hint = editable ? "Change value here !"
                             : info.quantity == QUANTITY_ABSORPTION ? "Change in Cell Panel (band gaps)!"
                                                   : "Change in Cell Panel !";
    for (int c : {PANEL_GRADING_HINTA, PANEL_GRADING_HINTB}) {
        SetCtrlVal(g, c, hint);
        SetCtrlAttribute(g, c, CtrlAttr::LabelText, hint);
        SetCtrlAttribute(g, c, CtrlAttr::TextBgColor, editable ? 0xFFFFFF : 0xC0C0C0);
        // Not the last word for most quantities: PrepareGradingPanel sets the visibility of the
        // hints again, except for the absorption when its law is not a file.
        SetCtrlAttribute(g, c, CtrlAttr::Visible, info.profile.law == 12 ? 0 : 1);
    }
}

const char* ReferenceName(int reference)
{
    // Codes other than 1 and 2 read as a level above the valence band, so 0 needs no case of its
    // own.
    return reference == 1 ? "above Ei" : reference == 2 ? "below EC" : "above EV";
}

// Returns the event that came with the OK button, or 0 when GetUserEvent reports a negative event.
// SetGradingParameters treats a result other than EVENT_COMMIT as leaving the editor, so it does
// not ask again for better values.
int WaitForOK()
{
    for (;;) {
        int p = 0, c = 0;
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) return 0;
        if (p == GradingPanel() && c == PANEL_GRADING_OK) return e;
    }
}

// Overwrites only what the panel shows. The other members of the profile, such as its quantity and
// mode, keep what info held, and the file name is replaced only when the law is a file.
void ReadPanelInto(GradingInfo& info)
{
    const int g = GradingPanel();
    Profile& p = info.profile;
    p.law = CtrlInt(g, PANEL_GRADING_LAW);
    p.par1 = CtrlReal(g, PANEL_GRADING_PAR1);
    p.par2 = CtrlReal(g, PANEL_GRADING_PAR2);
    p.par3 = CtrlReal(g, PANEL_GRADING_PAR3);
    if (p.law == 12) {
        std::string file;
        // The text can end in line breaks or blanks, which would make the name differ from that of
        // the file. PrepareGradingPanel and RecalculateGrading trim it in the same way.
        GetCtrlVal(g, PANEL_GRADING_GRADINGFILE, &file);
        while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
        p.gradingFile = file;
    }
    // Graded on position, the value A and B fields hold the values at the layer's ends, so they go
    // into left and right, and the pure-material values stay as they were.
    if (p.gradedOn == 1) {
        p.left = CtrlReal(g, PANEL_GRADING_VALUEA);
        p.right = CtrlReal(g, PANEL_GRADING_VALUEB);
    } else {
        p.valueA = CtrlReal(g, PANEL_GRADING_VALUEA);
        p.valueB = CtrlReal(g, PANEL_GRADING_VALUEB);
        p.left = CtrlReal(g, PANEL_GRADING_LEFTVALUE);
        p.right = CtrlReal(g, PANEL_GRADING_RIGHTVALUE);
    }
}

}  // namespace

// ---- domain of a law -------------------------------------------------------------------------------------

std::string GradingDomainError(const Profile& p)
{
    const bool x = p.gradedOn == 1;
    // The two numbers the law works with: the end values when graded on position, else the
    // pure-material values. A uniform law on composition has one value, so valueA stands in for
    // both and a leftover valueB cannot cause a refusal.
    const double a = x ? p.left : p.valueA, b = x ? p.right : (p.law == 0 ? p.valueA : p.valueB);
    // Must come before the range tests: comparisons with NaN are false, so NaN would pass all of
    // them. The three parameters are tested under each law, including those the law does not use.
    for (double v : {a, b, p.par1, p.par2, p.par3})
        if (!std::isfinite(v)) return "A value of the grading is not a number.";
    const bool density = p.quantity == QUANTITY_ND || p.quantity == QUANTITY_NA || p.quantity == QUANTITY_NT;
    // With a profile from file the end values are derived from the file and not typed, so the sign
    // and range tests on them are left out here and for the composition.
    if (p.law != 12 && density && (a < 0.0 || b < 0.0)) return "A density cannot be negative.";
    if (p.quantity == QUANTITY_COMPOSITION && p.law != 12 && (a < 0.0 || a > 1.0 || b < 0.0 || b > 1.0))
        return "The composition y must lie between 0 and 1.";
    switch (p.law) {
    case 3:
        // Zero is refused here because its logarithm does not exist, whereas the effective-medium
        // and power laws below accept an end value of 0.
        if (a <= 0.0 || b <= 0.0) return "The logarithmic law needs two positive end values.";
        break;
    case 4:
        // The background value par1 only has to be finite; the two lengths must be above 0.
        if (p.par2 <= 0.0 || p.par3 <= 0.0) return "The characteristic lengths of the exponential law must be positive.";
        break;
    case 5:
        if (p.par1 <= 0.0 || p.par2 <= 0.0) return "The parameters a and b of the Beta function must be positive.";
        break;
    case 6:
        if (a < 0.0 || b < 0.0) return "The effective-medium law needs end values of 0 or more.";
        break;
    case 8:
        if (p.par1 <= 0.0) return "The exponent m of the power law must be positive.";
        if (a < 0.0 || b < 0.0) return "The power law needs end values of 0 or more.";
        break;
    case 12: {
        if (p.gradingFile.empty()) return "No grading file is chosen.";
        // The bare file name is tested first, then the path is resolved, and the file itself is
        // judged last, so the reason returned is the first that applies. RecalculateGrading comes
        // through here too, so a file is judged again at each redraw.
        if (const auto fault = NameReadBackFault(FileNamePart(p.gradingFile), GradingFileSlot(QuantityOfProfile(p.quantity)), "The grading file name")) return *fault;
        std::string path = p.gradingFile;
        CheckVORNAPaths(&path, nullptr, p.gradingFile, FILEKIND_GRADING);
        // Judged as every road judges it: a file that cannot serve is not taken where it is chosen.
        const DataFileFault fault = JudgeDataFile(path, FILEKIND_GRADING, QuantityOfProfile(p.quantity));
        if (TakesFallBack(FILEKIND_GRADING, fault.kind))
            return Fmt("%s<The grading file %s %s.", path, FileStateText(fault));
        break;
    }
    default: break;
    }
    return "";
}

// ---- identification --------------------------------------------------------------------------------------

void InitialiseGradinginfo(GradingInfo& info) { info = GradingInfo{}; }

// The layer does not matter: the answer is that of the quantity last identified or brought back, 0
// for the composition and 1 for the others.
int GetGradingType(const LayerParameters&) { return gradingSession.gradingtype; }

// Besides building the result, this sets gradingtype and editgradedon, refreshes the quantity's
// edit buffer and relabels the grading panel, so it has to run before PrepareGradingPanel. A ring
// without a quantity gives a default GradingInfo before any of that happens; the caller must find
// this out through QuantityOfRing.
GradingInfo IdentifyGradedVariable(int panel, int control, LayerParameters& layer)
{
    GradingInfo info;
    InitialiseGradinginfo(info);
    const std::optional<GradedEntry> q = QuantityOfRing(panel, control);
    if (!q) return info;
    info.profile.law = CtrlInt(panel, control);
    info.quantity = q->id;
    info.yname = q->yname;
    info.yunit = q->yunit;
    const double d = ShownThickness();
    if (q->id == QUANTITY_COMPOSITION) {
        info.profile = layer.composition;
        info.profile.quantity = 0;
        gradingSession.gradingtype = 0;
        info.xname = "position in layer: x";
        info.xunit = "\xc2\xb5m";
        info.xmin = 0.0;
        info.xmax = d;
        // The effective-medium law (6) and the alpha interpolation (7) are not offered for the
        // composition; the uniform laws 0, 10 and 11 are.
        for (int k = 0; k <= 12; ++k) info.allowedlaws[k] = k == 6 || k == 7 ? 0 : 1;
        // Read from the ring again, because copying the layer's composition has just replaced the
        // law taken from it above.
        info.profile.law = CtrlInt(panel, control);
        // A uniform composition has one value, so two different ends are replaced by their mean:
        // 0.2 and 0.6 both become 0.4.
        if (info.profile.law == 11) info.profile.left = info.profile.right = 0.5 * (info.profile.left + info.profile.right);
        info.profile.gradedOn = 1;
        gradedEdit.composition = info.profile;
    } else if (q->id == QUANTITY_ABSORPTION) {
        gradingSession.gradingtype = 1;
        info.xname = "lambda";
        info.xunit = "nm";
        info.allowedlaws[7] = 1;
        const Profile& abs = layer.material.absorption.profile;
        info.profile.law = abs.law;
        info.profile.gradedOn = 0;
        // For the absorption the end values are cut-off wavelengths, found by dividing hc/q by the
        // band gap: 1.5 eV gives about 827 nm. A gap that is not positive gives 0 instead of a
        // division by zero.
        info.profile.valueA = layer.material.Eg.valueA > 0.0 ? kHcOverQ / layer.material.Eg.valueA : 0.0;
        info.profile.valueB = layer.material.Eg.valueB > 0.0 ? kHcOverQ / layer.material.Eg.valueB : 0.0;
        // The axis ends at the next multiple of 50 nm above the longer cut-off: 827 nm gives 800 +
        // 50 = 850. A cut-off of exactly 800 also gives 850, so it does not fall on the edge.
        info.xmax = 50.0 * std::trunc(std::max(info.profile.valueA, info.profile.valueB) / 50.0) + 50.0;
        // The axis starts at the shorter anchor rounded down to a multiple of 50 nm, but not below
        // 150: an anchor of 280 gives 250, one of 120 gives 150.
        info.xmin = std::max(150.0, 50.0 * std::trunc(std::min(abs.par1, abs.par2) / 50.0));
        info.profile.par1 = abs.par1;
        info.profile.par2 = abs.par2;
        gradedEdit.absorption = layer.material.absorption;
        gradedEdit.absorption.profile = info.profile;
    } else {
        gradingSession.gradingtype = 1;
        // Laws 10 and 11 are the other uniform forms of the composition and 7 belongs to the
        // absorption, so they are not offered here.
        for (int k = 0; k <= 12; ++k) info.allowedlaws[k] = k == 7 || k == 10 || k == 11 ? 0 : 1;
        const int source = SourcePanel(q->panel);
        if (q->modeRing == 0) {
            // Without a mode ring the quantity is graded on composition only. The layer's profile
            // supplies the parameters, and the values and law now on the source panel replace the
            // stored ones, which may be older.
            info.profile = *LayerProfile(layer, q->id);
            info.profile.quantity = q->id;
            info.profile.valueA = CtrlReal(source, q->fieldA);
            info.profile.valueB = CtrlReal(source, q->fieldB);
            info.profile.law = CtrlInt(source, q->ring);
            info.profile.gradedOn = 0;
        } else {
            // Starts from the edit buffer, so that the values of the mode not now chosen are kept;
            // only the pair that belongs to the current mode is read from the panel below.
            info.profile = *q->buffer;
            info.profile.quantity = q->id;
            info.profile.law = CtrlInt(source, q->ring);
            info.profile.gradedOn = CtrlInt(source, q->modeRing);
            if (info.profile.gradedOn == 1) {
                info.profile.left = CtrlReal(source, q->fieldA);
                info.profile.right = CtrlReal(source, q->fieldB);
                if (q->id != QUANTITY_NT || q->panel == 1) info.allowedlaws[6] = 0;
            } else if (info.profile.gradedOn == 0 || q->panel != 1) {
                info.profile.valueA = CtrlReal(source, q->fieldA);
                info.profile.valueB = CtrlReal(source, q->fieldB);
            }
            if (q->id == QUANTITY_NT) {
                if (q->panel == 3) {
                    // A metastable transition is handled as a single level, and distribution 0
                    // makes PrepareGradingPanel hide the peak fields.
                    gradedEdit.energy.distribution = 0;
                } else {
                    const int p = source;
                    const bool bulk = q->panel == 1;
                    gradedEdit.energy.distribution =
                        CtrlInt(p, bulk ? PANEL_DEFECTDEF_DISTRIBUTION : PANEL_MULTILEVELDEF_DISTRIBUTION);
                    gradedEdit.energy.energyReference =
                        CtrlInt(p, bulk ? PANEL_DEFECTDEF_REFERENCE : PANEL_MULTILEVELDEF_REFERENCE);
                    gradedEdit.energy.Et = bulk ? CtrlReal(p, PANEL_DEFECTDEF_ET) : CtrlReal(p, PANEL_MULTILEVELDEF_ET1);
                    gradedEdit.energy.Ekar = CtrlReal(p, bulk ? PANEL_DEFECTDEF_EKAR : PANEL_MULTILEVELDEF_EKAR);
                    // The ratio follows from the distribution and width just read, so it must be
                    // calculated after them. The peak fields of the grading panel use it as their
                    // only link to the total density.
                    gradedEdit.energy.peakToTotal = PeakToTotal(gradedEdit.energy.distribution,
                                                                   gradedEdit.energy.Ekar);
                }
            }
        }
        if (q->buffer) *q->buffer = info.profile;
    }
    // Kept for the redraw callbacks, which work from the panel's controls and have no other record
    // of the mode.
    gradingSession.editgradedon = info.profile.gradedOn;
    if (q->id != QUANTITY_COMPOSITION && q->id != QUANTITY_ABSORPTION) {
        if (info.profile.gradedOn == 1) {
            info.xname = "position in layer: x";
            info.xunit = "\xc2\xb5m";
            info.xmin = 0.0;
            info.xmax = d;
        } else {
            info.xname = "composition y";
            info.xunit = " ";
            info.xmin = 0.0;
            info.xmax = 1.0;
        }
    }
    info.layerindex = layer.layernumber;
    // Two numbers tell bulk defects and transitions apart. Bulk defect 2 gets defectindex 2 and
    // metaindex -1; transition 1 gets defectindex 101 and metaindex 1. GetProfileFromLayer and
    // WriteGradingInfoToMaterial rely on the boundary at 100.
    if (q->id == QUANTITY_NT) {
        // The indices come from the edit buffers, not from a heading that may show another level.
        if (q->panel == 3) {
            info.metaindex = std::clamp(OpenMetaTransition(), 0, MAX_METASTABLE - 1);
            info.defectindex = 100 + info.metaindex;
        } else {
            info.defectindex = editBuffers.current_defect[0].defectnumber;
            info.metaindex = -1;
        }
    }
    LabelGradingPanel(info, layer.name);
    return info;
}

// ---- the panel ------------------------------------------------------------------------------------------

void PrepareGradingPanel(GradingInfo& info, LayerParameters& layer)
{
    const int g = GradingPanel();
    if (g <= 0) return;
    ClearAllGradingPlots(g, PANEL_GRADING_CLEARALL, EVENT_COMMIT, nullptr, 0, 0);
    gradingSession.gradingcolorindex = 0;
    const int law = info.profile.law, gradedOn = info.profile.gradedOn;
    Profile& p = info.profile;
    ClearListCtrl(g, PANEL_GRADING_LAW);
    const bool composition = info.quantity == QUANTITY_COMPOSITION;
    // The ring's value is the law number itself, not its place in the list, so leaving out laws
    // that are not allowed does not shift the others.
    const auto add = [&](const char* text, int value, bool when) {
        if (when) InsertListItem(g, PANEL_GRADING_LAW, -1, text, value);
    };
    const auto& ok = info.allowedlaws;
    add("uniform pure A(y=0)", 0, composition && ok[0]);
    add("uniform pure B(y=1)", 10, composition && ok[10]);
    add("uniform y, 0<y<1", 11, composition && ok[11]);
    // Outside the composition, "uniform" is offered only when the two values of the current mode
    // are already equal: 1.1 and 1.1 show it, 1.1 and 1.7 do not. Mode 2 does not offer it.
    const bool equalEnds = gradedOn == 0 ? p.valueA == p.valueB : gradedOn == 1 ? p.left == p.right : false;
    add("uniform", 0, !composition && ok[0] && equalEnds);
    add("linear", 1, ok[1]);
    add("parabolic", 2, ok[2]);
    add("parabolic 2", 9, ok[9]);
    add("logarithmic", 3, ok[3]);
    add("exponential", 4, ok[4]);
    add("Beta function", 5, ok[5]);
    add("effective medium", 6, ok[6]);
    add("alpha interpolation", 7, ok[7]);
    add("power law", 8, ok[8]);
    add("from file", 12, ok[12]);
    SetCtrlVal(g, PANEL_GRADING_LAW, law);
    // Red marks grading on position, blue grading on composition.
    const int colour = gradedOn == 1 ? 0xFF0000 : 0x0000FF;
    SetCtrlAttribute(g, PANEL_GRADING_LAW, CtrlAttr::LabelColor, colour);
    SetCtrlAttribute(g, PANEL_GRADING_LAW, CtrlAttr::TextColor, colour);
    // The callbacks keep the address of the layer, not a copy, so the layer must stay where it is
    // as long as they are installed.
    void* data = &layer;
    InstallCtrlCallback(g, PANEL_GRADING_LAW, SetInterpolationLaw, data);
    for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_LEFTVALUE, PANEL_GRADING_RIGHTVALUE,
                  PANEL_GRADING_PEAKA, PANEL_GRADING_PEAKB, PANEL_GRADING_PAR1, PANEL_GRADING_PAR2, PANEL_GRADING_PAR3,
                  PANEL_GRADING_SYMMETRIC})
        InstallCtrlCallback(g, c, RecalculateGrading, data);
    InstallCtrlCallback(g, PANEL_GRADING_CLEARPREVIOUS, ClearPreviousGradingPlots, data);
    // This is more than display: RecalculateGrading reads the range of this axis back and spreads
    // its grid over it, so a wrong range here would also calculate the profile in the wrong place.
    SetAxisScalingMode(g, PANEL_GRADING_GRADINGGRAPH, Axis::X, VAL_MANUAL, info.xmin, info.xmax);
    SetAxisScalingMode(g, PANEL_GRADING_GRADINGGRAPH, Axis::Y, VAL_AUTOSCALE, 0.0, 0.0);
    const int hints = composition ? 0 : (gradedOn == 1 || info.quantity == QUANTITY_NT) ? 0 : 1;
    if (info.quantity != QUANTITY_ABSORPTION) {
        SetCtrlAttribute(g, PANEL_GRADING_HINTA, CtrlAttr::Visible, hints);
        SetCtrlAttribute(g, PANEL_GRADING_HINTB, CtrlAttr::Visible, hints);
    }
    SetCtrlAttribute(g, PANEL_GRADING_ALPHAOVERVIEW, CtrlAttr::Visible, info.quantity == QUANTITY_ABSORPTION ? 1 : 0);
    if (law == 12) {
        SetCtrlAttribute(g, PANEL_GRADING_HINTA, CtrlAttr::Visible, 0);
        SetCtrlAttribute(g, PANEL_GRADING_HINTB, CtrlAttr::Visible, 0);
        SetCtrlVal(g, PANEL_GRADING_LAW, 12);
        ResetTextBox(g, PANEL_GRADING_GRADINGFILE, p.gradingFile);
        int lines = 0;
        GetNumTextBoxLines(g, PANEL_GRADING_GRADINGFILE, &lines);
        // The -1 in this call tells SetGradingPath not to recalculate after a file is chosen,
        // because the panel's values and index controls are not filled yet.
        if (lines == 0 || p.gradingFile.empty())
            SetGradingPath(g, PANEL_GRADING_GRADINGFILEBUTTON, EVENT_COMMIT, data, -1, 0);
        std::string file;
        GetCtrlVal(g, PANEL_GRADING_GRADINGFILE, &file);
        while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
        std::string path = file;
        if (!file.empty()) CheckVORNAPaths(&path, nullptr, file, FILEKIND_GRADING);
        // The name is kept as the user gave it; the resolved path serves only for this test.
        // Without an existing file the profile falls back to linear, which also keeps the file
        // branch further down from running.
        if (!file.empty() && std::filesystem::exists(path)) p.gradingFile = file;
        else p.law = 1;
    }
    if (composition) {
        SetCtrlVal(g, PANEL_GRADING_VALUEA, p.left);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, p.right);
    } else {
        if (info.quantity == QUANTITY_ABSORPTION) {
            // The band gaps as typed on the layer panel decide, so a change not yet accepted
            // already moves the cut-offs. A gap of 0 or less leaves the earlier cut-off.
            const double EgA = CtrlReal(LayerPanel(), PANEL_LAYERDEF_EGA), EgB = CtrlReal(LayerPanel(), PANEL_LAYERDEF_EGB);
            if (EgA > 0.0) p.valueA = kHcOverQ / EgA;
            if (EgB > 0.0) p.valueB = kHcOverQ / EgB;
        }
        SetCtrlVal(g, PANEL_GRADING_VALUEA, gradingSession.editgradedon == 1 ? p.left : p.valueA);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, gradingSession.editgradedon == 1 ? p.right : p.valueB);
        if (info.quantity == QUANTITY_NT) {
            SetCtrlVal(g, PANEL_GRADING_PEAKLEFT, p.left * gradedEdit.energy.peakToTotal);
            SetCtrlVal(g, PANEL_GRADING_PEAKRIGHT, p.right * gradedEdit.energy.peakToTotal);
        }
    }
    SetCtrlVal(g, PANEL_GRADING_LEFTVALUE, p.left);
    SetCtrlVal(g, PANEL_GRADING_RIGHTVALUE, p.right);
    SetCtrlVal(g, PANEL_GRADING_PAR1, p.par1);
    SetCtrlVal(g, PANEL_GRADING_PAR2, p.par2);
    SetCtrlVal(g, PANEL_GRADING_PAR3, p.par3);
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::XName, Fixed29(Fmt("%s [%s]", info.xname.c_str(),
                                                                                  info.xunit.c_str())));
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::YName, Fixed29(Fmt("%s [%s]", info.yname.c_str(),
                                                                                  info.yunit.c_str())));
    // One value above 1000 is enough for a logarithmic axis: densities such as 1e15 get it, a band
    // gap of 1.1 eV does not. The logarithm switch is set along with the axis so that the two
    // agree.
    const bool log = p.left > 1000.0 || p.right > 1000.0 || p.valueA > 1000.0 || p.valueB > 1000.0;
    SetAxisMapMode(g, PANEL_GRADING_GRADINGGRAPH, Axis::Y, log ? VAL_LOG : VAL_LINEAR);
    SetCtrlVal(g, PANEL_GRADING_LOGY, log ? 1 : 0);
    std::string text;
    bool peaks = false;
    if (info.quantity == QUANTITY_NT) {
        const EnergyType& e = gradedEdit.energy;
        const char* ref = ReferenceName(e.energyReference);
        const double Et = e.Et, W = e.Ekar;
        switch (e.distribution) {
        // The width is spread evenly around the level: Et 0.6 eV and width 0.2 eV give 0.5 to 0.7
        // eV.
        case 1:
            text = Fmt("Energy distribution of traps: uniform from %f[w6p3] eV to %f[w6p3] %s", Et - W / 2, Et + W / 2,
                       ref);
            break;
        // The characteristic energy is the square root of 2 times the standard deviation, so 0.100
        // eV is shown as a deviation of 0.071 eV.
        case 2:
            text = Fmt("Energy distribution of traps: gaussian with peak at %f[w6p3] eV %s and with standard deviation "
                       "%f[w6p3] eV (E_kar = %f[w6p3] eV)",
                       Et, ref, W / std::sqrt(2.0), W);
            break;
        case 3:
            text = Fmt("Energy distribution of traps: conduction band tail from %f[w6p3] eV %s downwards with decay "
                       "energy %f[w6p3] eV",
                       Et, ref, W);
            break;
        case 4:
            text = Fmt("Energy distribution of traps: valence band tail from %f[w6p3] eV %s upwards with decay energy "
                       "%f[w6p3] eV",
                       Et, ref, W);
            break;
        default: text = Fmt("Energy distribution of traps: single level at %f[w6p3] eV %s", Et, ref); break;
        }
        // A single level has no width, so there is no peak density per eV and the peak fields are
        // hidden.
        peaks = e.distribution != 0;
        if (peaks) {
            SetCtrlVal(g, PANEL_GRADING_PEAKA, p.left * e.peakToTotal);
            SetCtrlVal(g, PANEL_GRADING_PEAKB, p.right * e.peakToTotal);
        }
    }
    for (int c : {PANEL_GRADING_PEAKA, PANEL_GRADING_PEAKB, PANEL_GRADING_PEAKLEFT, PANEL_GRADING_PEAKRIGHT,
                  PANEL_GRADING_PEAKCAPTION, PANEL_GRADING_PEAKDISPLAYCAPTION})
        SetCtrlAttribute(g, c, CtrlAttr::Visible, peaks ? 1 : 0);
    SetCtrlVal(g, PANEL_GRADING_EDISTRIBUTION, text);
    SetCtrlAttribute(g, PANEL_GRADING_EDISTRIBUTION, CtrlAttr::LabelText, text);
    SetCtrlAttribute(g, PANEL_GRADING_EDISTRIBUTION, CtrlAttr::Visible, info.quantity == QUANTITY_NT ? 1 : 0);
    // The recalculating functions take the layer's own profile, so the file name, law and mode are
    // entered there at once, before OK. The profile with its new end values is then copied back
    // for the panel to show.
    if (p.law == 12) {
        Profile* source = nullptr;
        if (info.quantity == QUANTITY_NT) {
            // For a bulk defect the density is taken from level 0, whichever level the user is
            // editing; for a transition it is the profile Ntotal.
            if (info.defectindex >= 0 && info.defectindex < 100 && info.metaindex < 0)
                source = &layer.srh[std::clamp(info.defectindex, 0, MAX_BULK_DEFECTS - 1)][0].Nt;
            else if (info.metaindex >= 0 && info.defectindex >= 100)
                source = &layer.metadefect[std::clamp(info.metaindex, 0, MAX_METASTABLE - 1)].Ntotal;
        } else {
            source = LayerProfile(layer, info.quantity);
        }
        if (source) {
            const std::string file = p.gradingFile;
            source->gradingFile = file;
            source->law = 12;
            source->gradedOn = gradedOn;
            if ((info.quantity >= 10 && info.quantity <= 20) || (info.quantity >= 22 && info.quantity <= 26))
                RecalculateLeftRightValues(layer, info.quantity);
            else if (info.quantity == QUANTITY_NT)
                RecalculateLeftRightNtValue(*source, layer);
            p = *source;
            // The whole profile has just been replaced by the layer's, so the law and mode the
            // panel was opened with are set once more.
            p.law = law;
            p.gradedOn = gradedOn;
        }
    }
    // RecalculateGrading reads these controls to find the stored profile. The absorption is
    // entered as -1, and the level index carries the number of the transition, which is -1 for a
    // bulk defect.
    SetCtrlVal(g, PANEL_GRADING_LAYERINDEX, info.layerindex);
    SetCtrlVal(g, PANEL_GRADING_QUANTITY, info.quantity == QUANTITY_ABSORPTION ? -1 : info.quantity);
    SetCtrlVal(g, PANEL_GRADING_DEFECTINDEX, info.quantity == QUANTITY_NT ? info.defectindex : -1);
    SetCtrlVal(g, PANEL_GRADING_LEVELINDEX, info.quantity == QUANTITY_NT ? info.metaindex : -1);
    // Must stay last: it reads the ring and values set above, arranges the parameters for the law
    // and draws the first curve.
    SetInterpolationLaw(g, PANEL_GRADING_LAW, EVENT_COMMIT, data, 0, 0);
}

// Serves the file button and the calls made when a file law has no file yet. A negative eventData1
// means choose but do not draw, as PrepareGradingPanel needs while it is filling the panel.
int SetGradingPath(int panel, int control, int event, void* data, int eventData1, int)
{
    if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK) return 0;
    std::string title;
    // The graph's title already names the layer and the quantity, so it is reused as the title of
    // the file popup.
    GetCtrlAttribute(GradingPanel(), PANEL_GRADING_GRADINGGRAPH, CtrlAttr::LabelText, &title);
    if (SelectGradingFile(GradingPanel(), PANEL_GRADING_GRADINGFILE, title) == 1 && eventData1 >= 0)
        RecalculateGrading(panel, control, EVENT_COMMIT, data ? data : &current_layer, 0, 0);
    return 1;
}

// Shows the parameters the chosen law uses, with names and number formats to match, and then
// redraws. PrepareGradingPanel and GetParameterPanel also call it directly, so it must work from
// the state of the controls alone.
int SetInterpolationLaw(int panel, int, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int g = GradingPanel();
    const int law = CtrlInt(g, PANEL_GRADING_LAW);
    // The value fields already have the quantity's format from LabelGradingPanel. Parameters in
    // the quantity's own unit take it over, while exponents, lengths and positions keep a plain
    // floating format.
    int format = FMT_FLOATING, precision = 4;
    GetCtrlAttribute(g, PANEL_GRADING_VALUEA, CtrlAttr::Format, &format);
    GetCtrlAttribute(g, PANEL_GRADING_VALUEA, CtrlAttr::Precision, &precision);
    int f[3] = {FMT_FLOATING, FMT_FLOATING, FMT_FLOATING}, pr[3] = {2, 2, 2};
    // The previous law may have dimmed these fields, so they are released first and dimmed again
    // only by the laws that fix them.
    for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB}) SetCtrlAttribute(g, c, CtrlAttr::Dimmed, 0);
    // For the composition a uniform law of a pure material fixes both values: 1 for pure B, 0 for
    // pure A.
    if (gradingSession.gradingtype == 0 && law == 10) {
        SetCtrlVal(g, PANEL_GRADING_VALUEA, 1.0);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, 1.0);
    } else if (gradingSession.gradingtype == 0 && law == 0) {
        SetCtrlVal(g, PANEL_GRADING_VALUEA, 0.0);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, 0.0);
    } else if (gradingSession.gradingtype == 1 && law == 0) {
        // A uniform profile needs one value, so both fields get the mean: 1.0 and 2.0 become 1.5.
        const double mean = 0.5 * (CtrlReal(g, PANEL_GRADING_VALUEA) + CtrlReal(g, PANEL_GRADING_VALUEB));
        SetCtrlVal(g, PANEL_GRADING_VALUEA, mean);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, mean);
    }
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGFILE, CtrlAttr::Visible, 0);
    SetCtrlAttribute(g, PANEL_GRADING_GRADINGFILEBUTTON, CtrlAttr::Visible, 0);
    const auto show = [g](int c, int v) { SetCtrlAttribute(g, c, CtrlAttr::Visible, v); };
    const auto label = [g](int c, const char* t) { SetCtrlAttribute(g, c, CtrlAttr::LabelText, t); };
    if (law >= 0 && law <= 12) {
        int p1 = 0, p2 = 0, p3 = 0;
        switch (law) {
        case 0:
        case 10:
            for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB}) SetCtrlAttribute(g, c, CtrlAttr::Dimmed, 1);
            break;
        case 2:
            p1 = p2 = 1;
            label(PANEL_GRADING_PAR1, "bowingparameter");
            label(PANEL_GRADING_PAR2, "minimal value");
            f[0] = f[1] = format, pr[0] = pr[1] = precision;
            break;
        case 4:
            // Only the exponential law uses the third parameter, which also brings up the switch
            // for equal lengths. The lengths are in um on a position axis and are plain
            // composition differences otherwise.
            p1 = p2 = p3 = 1;
            label(PANEL_GRADING_PAR1, "back ground value");
            f[0] = format, pr[0] = precision, pr[1] = pr[2] = 4;
            label(PANEL_GRADING_PAR2, gradingSession.editgradedon == 1 ? "charact. length left (\xc2\xb5m)" : "charact. decay compo. left (-)");
            label(PANEL_GRADING_PAR3,
                  gradingSession.editgradedon == 1 ? "charact. length right (\xc2\xb5m)" : "charact. decay compo. right (-)");
            break;
        case 5:
            p1 = p2 = 1;
            label(PANEL_GRADING_PAR1, "a (parameter Beta function)");
            label(PANEL_GRADING_PAR2, "b (parameter Beta function)");
            pr[0] = pr[1] = 4;
            break;
        case 7:
            p1 = p2 = 1;
            label(PANEL_GRADING_PAR1, "short wavelength ancor left  (nm)");
            label(PANEL_GRADING_PAR2, "short wavelength ancor right (nm)");
            f[0] = f[1] = format, pr[0] = pr[1] = precision;
            break;
        case 8:
            p1 = 1;
            label(PANEL_GRADING_PAR1, "exponent m");
            pr[0] = 4;
            break;
        case 9: {
            p1 = p2 = 1;
            label(PANEL_GRADING_PAR1, "x min (or max)");
            label(PANEL_GRADING_PAR2, "y min (or max)");
            // The first parameter is a place on the axis and the second a value of the quantity,
            // so only the second takes the quantity's format.
            pr[0] = 2, f[1] = format, pr[1] = precision;
            // The range indicator: the recalculation below knows where the extremum lies in the device.
            break;
        }
        case 12: {
            for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB}) SetCtrlAttribute(g, c, CtrlAttr::Dimmed, 1);
            show(PANEL_GRADING_GRADINGFILE, 1);
            show(PANEL_GRADING_GRADINGFILEBUTTON, 1);
            int lines = 0;
            GetNumTextBoxLines(g, PANEL_GRADING_GRADINGFILE, &lines);
            std::string file;
            GetCtrlVal(g, PANEL_GRADING_GRADINGFILE, &file);
            // An empty file box opens the popup at once. The 0 passed here lets SetGradingPath
            // draw right after a choice, unlike the -1 from PrepareGradingPanel.
            if (lines == 0 || file.empty())
                SetGradingPath(g, PANEL_GRADING_GRADINGFILEBUTTON, EVENT_COMMIT, data, 0, 0);
            break;
        }
        default: break;
        }
        show(PANEL_GRADING_PAR1, p1);
        show(PANEL_GRADING_PAR2, p2);
        show(PANEL_GRADING_PAR3, p3);
        show(PANEL_GRADING_SYMMETRIC, p3);
        // Cleared for each law, so that the warning of an earlier law does not remain; the
        // recalculation shows it again if it applies.
        show(PANEL_GRADING_OUTOFRANGE, 0);
    }
    const int pars[3] = {PANEL_GRADING_PAR1, PANEL_GRADING_PAR2, PANEL_GRADING_PAR3};
    for (int k = 0; k < 3; ++k) {
        SetCtrlAttribute(g, pars[k], CtrlAttr::Format, f[k]);
        SetCtrlAttribute(g, pars[k], CtrlAttr::Precision, pr[k]);
    }
    // Passing the law ring as the control means that no value field counts as just edited, so none
    // is copied over another.
    RecalculateGrading(panel, PANEL_GRADING_LAW, EVENT_COMMIT, data, 0, 0);
    return 0;
}

// Leaves out untouched when there is no layer, the indices fit neither a bulk defect nor a
// transition, or the quantity has no profile. The caller therefore has to pass a profile that is
// already initialised.
void GetProfileFromLayer(Profile& out, const LayerParameters* layer, int quantity, int defect, int level)
{
    if (!layer) return;
    // LayerProfile takes a layer it could change, hence the cast; the layer is only read from
    // here.
    LayerParameters& l = const_cast<LayerParameters&>(*layer);
    if (quantity == QUANTITY_NT) {
        // The two conditions mirror the numbering of IdentifyGradedVariable: below 100 with level
        // -1 is a bulk defect, from 100 on with a level of 0 or more is a transition.
        if (defect >= 0 && defect < 100 && level < 0) out = l.srh[std::min(defect, MAX_BULK_DEFECTS - 1)][0].Nt;
        else if (defect >= 100 && level >= 0) out = l.metadefect[std::min(level, MAX_METASTABLE - 1)].Ntotal;
        return;
    }
    if (quantity == QUANTITY_ABSORPTION) {
        out = l.material.absorption.profile;
        return;
    }
    if (Profile* p = LayerProfile(l, quantity)) out = *p;
}

// Builds a working profile from the stored one and the panel's current numbers and draws it. The
// profile itself is not stored here; that waits for OK.
int RecalculateGrading(int panel, int control, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int g = GradingPanel();
    LayerParameters& layer = data ? *static_cast<LayerParameters*>(data) : current_layer;
    Profile w;
    w.gradedOn = gradingSession.editgradedon;
    const int quantity = CtrlInt(g, PANEL_GRADING_QUANTITY), defect = CtrlInt(g, PANEL_GRADING_DEFECTINDEX),
              level = CtrlInt(g, PANEL_GRADING_LEVELINDEX);
    GetProfileFromLayer(w, &layer, quantity, defect, level);
    if (quantity >= 0) w.quantity = quantity;
    // Copying the stored profile replaced the mode, and the mode being edited is the one that
    // counts.
    w.gradedOn = gradingSession.editgradedon;
    w.thickness = ShownThickness();
    w.law = CtrlInt(g, PANEL_GRADING_LAW);
    if (w.law == 12) {
        std::string file;
        GetCtrlVal(g, PANEL_GRADING_GRADINGFILE, &file);
        while (!file.empty() && (file.back() == '\n' || file.back() == ' ')) file.pop_back();
        // Only this working copy gets the resolved path; ReadPanelInto keeps the name as it stands
        // in the box, and that is what gets stored.
        CheckVORNAPaths(&w.gradingFile, nullptr, file, FILEKIND_GRADING);
        w.fileState = 0;
    } else {
        w.gradingFile.clear();
    }
    // A ratio that is not positive becomes 1, so the divisions below cannot fail. With a ratio of
    // 5 per eV, a typed peak of 1e16 gives a total of 2e15.
    const double ratio = gradedEdit.energy.peakToTotal > 0.0 ? gradedEdit.energy.peakToTotal : 1.0;
    if (gradingSession.gradingtype == 0) {
        w.left = CtrlReal(g, PANEL_GRADING_VALUEA);
        w.right = CtrlReal(g, PANEL_GRADING_VALUEB);
        // The field just edited decides: typing 0.3 in B also sets A to 0.3. After another control
        // both fields are taken as they stand, and SetGradingParameters makes them equal at OK.
        if (w.law == 11) {
            if (control == PANEL_GRADING_VALUEA) {
                w.right = w.left;
                SetCtrlVal(g, PANEL_GRADING_VALUEB, w.right);
            } else if (control == PANEL_GRADING_VALUEB) {
                w.left = w.right;
                SetCtrlVal(g, PANEL_GRADING_VALUEA, w.left);
            }
        }
    } else if (w.gradedOn == 1) {
        // The edited peak is turned into a total, and the peak of the other side is shown again
        // from its own total. The total is the value that is kept; the peak is derived from it.
        if (control == PANEL_GRADING_PEAKA) {
            w.left = CtrlReal(g, PANEL_GRADING_PEAKA) / ratio;
            SetCtrlVal(g, PANEL_GRADING_VALUEA, w.left);
            w.right = CtrlReal(g, PANEL_GRADING_VALUEB);
            SetCtrlVal(g, PANEL_GRADING_PEAKB, w.right * ratio);
        } else if (control == PANEL_GRADING_PEAKB) {
            w.right = CtrlReal(g, PANEL_GRADING_PEAKB) / ratio;
            SetCtrlVal(g, PANEL_GRADING_VALUEB, w.right);
            w.left = CtrlReal(g, PANEL_GRADING_VALUEA);
            SetCtrlVal(g, PANEL_GRADING_PEAKA, w.left * ratio);
        } else {
            w.left = CtrlReal(g, PANEL_GRADING_VALUEA);
            w.right = CtrlReal(g, PANEL_GRADING_VALUEB);
            SetCtrlVal(g, PANEL_GRADING_PEAKA, w.left * ratio);
            SetCtrlVal(g, PANEL_GRADING_PEAKB, w.right * ratio);
        }
    } else {
        w.valueA = CtrlReal(g, PANEL_GRADING_VALUEA);
        w.valueB = CtrlReal(g, PANEL_GRADING_VALUEB);
        w.left = CtrlReal(g, PANEL_GRADING_LEFTVALUE);
        w.right = CtrlReal(g, PANEL_GRADING_RIGHTVALUE);
    }
    w.par1 = CtrlReal(g, PANEL_GRADING_PAR1);
    w.par2 = CtrlReal(g, PANEL_GRADING_PAR2);
    // With the symmetric switch on, the second parameter is copied into the third, and its field
    // is dimmed so that a typed value cannot seem to count.
    if (CtrlInt(g, PANEL_GRADING_SYMMETRIC) == 1) {
        w.par3 = w.par2;
        SetCtrlVal(g, PANEL_GRADING_PAR3, w.par3);
        SetCtrlAttribute(g, PANEL_GRADING_PAR3, CtrlAttr::Dimmed, 1);
    } else {
        w.par3 = CtrlReal(g, PANEL_GRADING_PAR3);
        SetCtrlAttribute(g, PANEL_GRADING_PAR3, CtrlAttr::Dimmed, 0);
    }
    int mode = 0;
    double xmin = 0.0, xmax = 1.0;
    // The horizontal axis set by PrepareGradingPanel is the only source of the range, so drawing
    // and calculation cover the same interval. For a 2 um layer the points lie 0.004 um apart.
    GetAxisScalingMode(g, PANEL_GRADING_GRADINGGRAPH, Axis::X, &mode, &xmin, &xmax);
    std::array<double, kGridPoints> grid{};
    for (int i = 0; i < kGridPoints; ++i) grid[i] = xmin + (xmax - xmin) * i / (kGridPoints - 1);
    // The flags mark the parameters given in the quantity's own unit: bowing and minimal value for
    // the parabolic law, the background for the exponential law, and the extremum's value but not
    // its position for parabolic 2.
    switch (w.law) {
    case 2: w.par1Scales = 1, w.par2Scales = 1; break;
    case 4: w.par1Scales = 1, w.par2Scales = 0; break;
    case 9: {
        w.par1Scales = 0, w.par2Scales = 1;
        const double origin = ExtremumOrigin(w, layer);
        SetCtrlAttribute(g, PANEL_GRADING_OUTOFRANGE, CtrlAttr::Visible,
                         w.par1 < xmin + origin || w.par1 > xmax + origin ? 1 : 0);
        break;
    }
    case 10:
    case 11: break;
    default: w.par1Scales = w.par2Scales = 0; break;
    }
    // A profile the law cannot take is not drawn: the panel says why instead.
    const std::string refused = GradingDomainError(w);
    if (!refused.empty()) {
        // The reason takes the place of the legend, in red, and the curves drawn earlier stay.
        // Returning here keeps CalculateGrading from receiving values outside the law's domain.
        SetCtrlVal(g, PANEL_GRADING_LEGEND, refused);
        SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::LabelText, refused);
        SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::TextColor, 0xFF0000);
        return 0;
    }
    CalculateGrading(w, grid.data(), layer);
    // Runs after the calculation, which has set the left and right fields itself, so that they
    // repeat the value just typed above them.
    if (control == PANEL_GRADING_VALUEA) SetCtrlVal(g, PANEL_GRADING_LEFTVALUE, CtrlReal(g, PANEL_GRADING_VALUEA));
    if (control == PANEL_GRADING_VALUEB) SetCtrlVal(g, PANEL_GRADING_RIGHTVALUE, CtrlReal(g, PANEL_GRADING_VALUEB));
    (void)panel;
    return 0;
}

// Expects kGridPoints positions in grid and a profile that GradingDomainError has accepted. It
// also writes end values back into w and the panel. The alpha interpolation draws a family of
// curves and returns early.
void CalculateGrading(Profile& w, const double* grid, LayerParameters& layer)
{
    const int g = GradingPanel();
    if (w.law == 7) {
        // Curve i belongs to composition 0.1 times i. Curves 0 and 10 are the pure materials and
        // must be ready before the nine between them, which are interpolated from both.
        std::array<std::vector<double>, 11> alpha;
        for (auto& a : alpha) a.assign(kGridPoints, 0.0);
        // This writes the specifications from the two panels into the layer, so the layer's
        // absorption follows the panels even while the user is only looking at curves.
        ReadAbsorptionSpecificationsFromPanel(layer);
        // Each pure material gets its own copy of the wavelengths, because DetermineLayerAlpha
        // receives a pointer it may write through and returns its own number of points.
        std::vector<double> w0(grid, grid + kGridPoints), w1 = w0;
        const Absorption& abs = layer.material.absorption;
        const int nA = DetermineLayerAlpha(abs, w0.data(), alpha[0].data(), kGridPoints, 0, 1);
        const int nB = DetermineLayerAlpha(abs, w1.data(), alpha[10].data(), kGridPoints, 1, 1);
        Absorption used = abs;
        used.profile.valueA = w.valueA;
        used.profile.valueB = w.valueB;
        used.profile.par1 = w.par1;
        used.profile.par2 = w.par2;
        for (int i = 1; i <= 9; ++i)
            InterpolateAlpha(layer.material, layer.composition.law, used, grid, alpha[i].data(), kGridPoints, w0.data(),
                             alpha[0].data(), nA, w1.data(), alpha[10].data(), nB, 0.1 * i, EditGradingDevice());
        // The curves form one complete picture, so older plots are removed first; other laws add
        // their curve to those already drawn.
        DeleteGraphPlot(g, PANEL_GRADING_GRADINGGRAPH, VAL_ENTIRE_OBJECT);
        PlotXY(g, PANEL_GRADING_GRADINGGRAPH, grid, alpha[0].data(), kGridPoints, 1, 4, 0, 0xFF0000);
        PlotXY(g, PANEL_GRADING_GRADINGGRAPH, grid, alpha[10].data(), kGridPoints, 1, 4, 0, 0x0000FF);
        int colour = 2;
        for (int i = 1; i <= 9; ++i) {
            // The counter is raised before use, so y = 0.1 takes colour 3 and y = 0.9 takes colour
            // 11.
            if (++colour > 15) colour = 2;
            PlotXY(g, PANEL_GRADING_GRADINGGRAPH, grid, alpha[i].data(), kGridPoints, 0, 0, 0, kleur[colour]);
        }
        const std::string legend = "Composition y = 0 (red dots), y=1 (blue dots) and y = 0.1, 0.2, ... 0.9 (color lines)";
        SetCtrlVal(g, PANEL_GRADING_LEGEND, legend);
        SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::LabelText, legend);
        SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::TextColor, 0x000000);
        InstallCtrlCallback(g, PANEL_GRADING_ALPHAOVERVIEW, ShowAlphaData, &layer);
        return;
    }
    std::array<double, kGridPoints> y{}, inDevice{};
    const double origin = ExtremumOrigin(w, layer);
    // The law is evaluated at device positions but plotted against the positions in the layer.
    // With an origin of 2.5 um the point drawn at 0.4 um is calculated at 2.9 um.
    for (int i = 0; i < kGridPoints; ++i) inDevice[i] = grid[i] + origin;
    interpolation(w, inDevice.data(), y.data(), gradingSession.gradingtype, kGridPoints);
    // Values taken from a file need this conversion before they can be shown. The four end values
    // below are calculated separately and need the same step.
    if (w.law == 12) Convert_m_To_cm_Units(w, y.data(), kGridPoints);
    double r[4] = {w.left, w.left, w.right, w.right};
    if (gradingSession.gradingtype == 1) {
        // Four places are evaluated: pure A, the layer's left side, its right side and pure B.
        // With compositions 0.2 and 0.6 and a linear law from 1.0 to 2.0 the results are 1.0, 1.2,
        // 1.6 and 2.0, so left becomes 1.2 and right 1.6.
        double at[4] = {0.0, 0.0, 1.0, 1.0};
        if (w.gradedOn == 0) {
            at[1] = CtrlReal(LayerPanel(), PANEL_LAYERDEF_COMPOSITIONLEFT);
            at[2] = CtrlReal(LayerPanel(), PANEL_LAYERDEF_COMPOSITIONRIGHT);
        } else if (w.gradedOn == 1) {
            // Graded on position, the first two places fall together at x = 0 and the last two at
            // the layer's far side, so r[1] and r[2] are the end values in both modes.
            at[2] = at[3] = ShownThickness();
        }
        if (w.gradedOn == 0 || w.gradedOn == 1) {
            interpolation(w, at, r, 1, 4);
            if (w.law == 12) Convert_m_To_cm_Units(w, r, 4);
            if (w.gradedOn == 0 && w.law == 12) {
                w.valueA = r[0];
                w.valueB = r[3];
            }
            w.left = r[1];
            w.right = r[2];
            if (w.gradedOn == 1 && w.law == 12) {
                w.valueA = w.left;
                w.valueB = w.right;
            }
        }
        SetCtrlVal(g, PANEL_GRADING_LEFTVALUE, w.left);
        SetCtrlVal(g, PANEL_GRADING_RIGHTVALUE, w.right);
        if (w.law == 12) {
            SetCtrlVal(g, PANEL_GRADING_VALUEA, w.left);
            SetCtrlVal(g, PANEL_GRADING_VALUEB, w.right);
        }
        int peaks = 0;
        // The visibility set by PrepareGradingPanel serves as the record of whether the
        // distribution has a peak.
        GetCtrlAttribute(g, PANEL_GRADING_PEAKA, CtrlAttr::Visible, &peaks);
        if (peaks) {
            SetCtrlVal(g, PANEL_GRADING_PEAKLEFT, r[1] * gradedEdit.energy.peakToTotal);
            SetCtrlVal(g, PANEL_GRADING_PEAKRIGHT, r[2] * gradedEdit.energy.peakToTotal);
        }
    } else if (layer.composition.law == 12) {
        // A composition from file has no typed ends, so the first and last calculated points are
        // shown in both pairs of fields.
        SetCtrlVal(g, PANEL_GRADING_VALUEA, y[0]);
        SetCtrlVal(g, PANEL_GRADING_LEFTVALUE, y[0]);
        SetCtrlVal(g, PANEL_GRADING_VALUEB, y[kGridPoints - 1]);
        SetCtrlVal(g, PANEL_GRADING_RIGHTVALUE, y[kGridPoints - 1]);
    }
    // Raised before use, so the first curve after clearing takes colour 1; after 15 the count
    // returns to 0 and earlier colours come back.
    if (++gradingSession.gradingcolorindex > 15) gradingSession.gradingcolorindex = 0;
    const int gradingcolor = kleur[gradingSession.gradingcolorindex];
    const std::string legend = "Colour of last calculated grading profile";
    SetCtrlVal(g, PANEL_GRADING_LEGEND, legend);
    SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::LabelText, legend);
    SetCtrlAttribute(g, PANEL_GRADING_LEGEND, CtrlAttr::TextColor, gradingcolor);
    PlotXY(g, PANEL_GRADING_GRADINGGRAPH, grid, y.data(), kGridPoints, 5, 0, 0, gradingcolor);
    if (gradingSession.gradingtype == 1 && w.gradedOn != 2) {
        int mode = 0;
        double ymin = 0.0, ymax = 0.0;
        // Read after plotting, because the vertical axis scales itself to the curves and the lines
        // have to span the range as it is now.
        GetAxisScalingMode(g, PANEL_GRADING_GRADINGGRAPH, Axis::Y, &mode, &ymin, &ymax);
        // On a composition axis the red and blue lines mark the part the layer really uses, from
        // its left to its right composition. On a position axis they stand at the layer's two
        // sides.
        const double at1 = w.gradedOn == 0 ? CtrlReal(LayerPanel(), PANEL_LAYERDEF_COMPOSITIONLEFT) : 0.0;
        const double at2 = w.gradedOn == 0 ? CtrlReal(LayerPanel(), PANEL_LAYERDEF_COMPOSITIONRIGHT) : ShownThickness();
        PlotLine(g, PANEL_GRADING_GRADINGGRAPH, at1, ymin, at1, ymax, 0xFF0000);
        PlotLine(g, PANEL_GRADING_GRADINGGRAPH, at2, ymin, at2, ymax, 0x0000FF);
    }
}

int ClearAllGradingPlots(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    DeleteGraphPlot(GradingPanel(), PANEL_GRADING_GRADINGGRAPH, VAL_ENTIRE_OBJECT);
    gradingSession.gradingcolorindex = 0;
    return 0;
}

// Removes all curves and draws the current one anew. If the current values are refused, the graph
// stays empty and the legend gives the reason.
int ClearPreviousGradingPlots(int panel, int, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    DeleteGraphPlot(GradingPanel(), PANEL_GRADING_GRADINGGRAPH, VAL_ENTIRE_OBJECT);
    gradingSession.gradingcolorindex = 0;
    RecalculateGrading(panel, PANEL_GRADING_LAW, EVENT_COMMIT, data, 0, 0);
    return 0;
}

// Changes only the mapping of the vertical axis; the curves stay as drawn, so nothing is
// recalculated.
int ScaleGrading(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    SetAxisMapMode(GradingPanel(), PANEL_GRADING_GRADINGGRAPH, Axis::Y, CtrlInt(GradingPanel(), PANEL_GRADING_LOGY) == 1 ? VAL_LOG : VAL_LINEAR);
    return 0;
}

// ---- graded absorption ------------------------------------------------------------------------------

void ReadAbsorptionSpecificationsFromPanel(LayerParameters& layer)
{
    // Writes straight into the layer passed in. The cut-offs and anchors come from the grading
    // panel, the constants, sources and file names from the layer panel; without a layer panel the
    // second group keeps its stored values.
    Absorption& a = layer.material.absorption;
    a.profile.valueA = CtrlReal(GradingPanel(), PANEL_GRADING_VALUEA);
    a.profile.valueB = CtrlReal(GradingPanel(), PANEL_GRADING_VALUEB);
    a.profile.par1 = CtrlReal(GradingPanel(), PANEL_GRADING_PAR1);
    a.profile.par2 = CtrlReal(GradingPanel(), PANEL_GRADING_PAR2);
    if (LayerPanel() <= 0) return;
    a.A_pureA = CtrlReal(LayerPanel(), PANEL_LAYERDEF_ABSAA);
    a.B_pureA = CtrlReal(LayerPanel(), PANEL_LAYERDEF_ABSAB);
    a.A_pureB = CtrlReal(LayerPanel(), PANEL_LAYERDEF_ABSBA);
    a.B_pureB = CtrlReal(LayerPanel(), PANEL_LAYERDEF_ABSBB);
    a.sourcePureA = CtrlInt(LayerPanel(), PANEL_LAYERDEF_ABSFROMFILEA);
    a.sourcePureB = CtrlInt(LayerPanel(), PANEL_LAYERDEF_ABSFROMFILEB);
    GetCtrlVal(LayerPanel(), PANEL_LAYERDEF_ABSFILEA, &a.filePureA);
    GetCtrlVal(LayerPanel(), PANEL_LAYERDEF_ABSFILEB, &a.filePureB);
}

int ShowAlphaData(int, int, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Before an alpha-interpolation evaluation the button has no layer: the one being edited serves.
    LayerParameters& layer = data ? *static_cast<LayerParameters*>(data) : current_layer;
    Cls();
    std::string out = VERSION + "\n Overview of graded absorption constants\nproblem definition file :\t\n" +
                      wp.problemname + "\n";
    int day = 0, month = 0, year = 0, h = 0, m = 0, s = 0;
    // A problem that was never saved has no file to take a date from, so the present moment is
    // printed instead.
    if (wp.problemname == "new problem" || wp.problemname.empty()) {
        const std::time_t now = std::time(nullptr);
        const std::tm t = *std::localtime(&now);
        // The standard library counts months from 0 and years from 1900, hence the two
        // corrections.
        day = t.tm_mday, month = t.tm_mon + 1, year = t.tm_year + 1900, h = t.tm_hour, m = t.tm_min, s = t.tm_sec;
    } else {
        GetVORNAFileDate(wp.problemname, month, day, year);
        GetVORNAFileTime(wp.problemname, h, m, s);
    }
    out += Fmt("last saved: \t%i-%i-%i\tat\t%i:%i:%i\n\n", day, month, year, h, m, s);
    std::array<std::vector<double>, 11> alpha;
    for (auto& a : alpha) a.assign(101, 0.0);
    ReadAbsorptionSpecificationsFromPanel(layer);
    int mode = 0;
    double xmin = 0.0, xmax = 0.0;
    GetAxisScalingMode(GradingPanel(), PANEL_GRADING_GRADINGGRAPH, Axis::X, &mode, &xmin, &xmax);
    std::vector<double> w(101);
    // The table covers the range of the graph's axis in 101 rows: from 300 to 850 nm the rows are
    // 5.5 nm apart.
    for (int i = 0; i <= 100; ++i) w[i] = xmin + (xmax - xmin) * i / 100.0;
    // Separate copies for the two pure materials, so that w keeps the wavelengths printed in the
    // first column.
    std::vector<double> wA = w, wB = w;
    const Absorption& abs = layer.material.absorption;
    const int nA = DetermineLayerAlpha(abs, wA.data(), alpha[0].data(), 101, 0, 1);
    const int nB = DetermineLayerAlpha(abs, wB.data(), alpha[10].data(), 101, 1, 1);
    for (int i = 1; i <= 9; ++i)
        InterpolateAlpha(layer.material, layer.composition.law, abs, w.data(), alpha[i].data(), 101, wA.data(),
                         alpha[0].data(), nA, wB.data(), alpha[10].data(), nB, 0.1 * i, EditGradingDevice());
    out += "lambda(nm)";
    for (int k = 0; k < 11; ++k) out += "\talpha (1/cm)";
    out += "\n\ncomposition y";
    for (int k = 0; k <= 10; ++k) out += Fmt("\t%f[w3p1]", 0.1 * k);
    out += "\n";
    for (int i = 0; i <= 100; ++i) {
        out += Fmt("%f[w9p2]", w[i]);
        // One column per composition in the order of the heading above, y = 0.0 to 1.0; the first
        // index is the composition and the second the wavelength.
        for (int k = 0; k <= 10; ++k) out += Fmt("\t%f[w12e2p4]", alpha[k][i]);
        out += "\n";
    }
    StdOutWrite(out);
    return 0;
}

// ---- writing back ------------------------------------------------------------------------------------

void WriteGradingInfoToMaterial(GradingInfo& info, LayerParameters& layer)
{
    const Profile& p = info.profile;
    const auto copy = [&p](Profile& dest) {
        // The destination's file name survives when the new law is not a file, so choosing "from
        // file" again later finds the earlier name.
        const std::string file = dest.gradingFile;
        dest = p;
        if (p.law != 12) dest.gradingFile = file;
    };
    // The pair shown on the source panel depends on the mode: the end values for position, the
    // pure-material values for composition, and valueA twice for a uniform quantity of mode 2.
    const auto pair = [&p](double* a, double* b) {
        if (p.gradedOn == 1) *a = p.left, *b = p.right;
        else if (p.gradedOn == 0) *a = p.valueA, *b = p.valueB;
        else *a = *b = p.valueA;
    };
    const int l = LayerPanel();
    switch (info.quantity) {
    case QUANTITY_COMPOSITION:
        copy(layer.composition);
        // Laws 0, 10 and 11 become modes 0, 20 and 21, and the remaining laws become 1. The mode
        // is kept both in the layer and in its material, so the two must be set together.
        layer.compositionMode = p.law == 0 ? 0 : p.law == 10 ? 20 : p.law == 11 ? 21 : 1;
        layer.material.compositionMode = layer.compositionMode;
        if (l > 0) {
            SetCtrlVal(l, PANEL_LAYERDEF_COMPOSITIONLAW, p.law);
            SetCtrlVal(l, PANEL_LAYERDEF_COMPOSITIONLEFT, p.left);
            SetCtrlVal(l, PANEL_LAYERDEF_COMPOSITIONRIGHT, p.right);
        }
        break;
    case QUANTITY_NT: {
        // Only the edit buffer changes here; SetGradingParameters passes the density on to the
        // defect records.
        copy(gradedEdit.Nt);
        double a = 0.0, b = 0.0;
        pair(&a, &b);
        const auto show = [&](int panel, int ring, int fa, int fb) {
            if (panel <= 0) return;
            SetCtrlVal(panel, ring, p.law);
            SetCtrlVal(panel, fa, a);
            SetCtrlVal(panel, fb, b);
            // With a file law the numbers come from the file, so the fields are dimmed; another
            // law releases them again.
            SetCtrlAttribute(panel, fa, CtrlAttr::Dimmed, p.law == 12 ? 1 : 0);
            SetCtrlAttribute(panel, fb, CtrlAttr::Dimmed, p.law == 12 ? 1 : 0);
        };
        // The same defect can be shown on the single-level and the multi-level panel, so both are
        // updated; a transition concerns its own panel alone.
        if (info.defectindex < 100) {
            show(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_DENSITYLAW, PANEL_DEFECTDEF_NTOTALA, PANEL_DEFECTDEF_NTOTALB);
            show(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_DENSITYLAW, PANEL_MULTILEVELDEF_NTOTALA,
                 PANEL_MULTILEVELDEF_NTOTALB);
        } else {
            show(PanelHandle(PanelId::metadefect), PANEL_METADEFECT_DENSITYLAW, PANEL_METADEFECT_NTOTALA, PANEL_METADEFECT_NTOTALB);
        }
        break;
    }
    case QUANTITY_ABSORPTION:
        copy(layer.material.absorption.profile);
        layer.material.absorption.profile.quantity = QUANTITY_ABSORPTION;
        if (l > 0) SetCtrlVal(l, PANEL_LAYERDEF_ABSORPTIONLAW, p.law);
        break;
    default: {
        // A graded material quantity of the layer panel, found by its row.
        const DeviceQuantity* row = QuantityOfProfile(info.quantity);
        if (row == nullptr || row->profile == nullptr) break;
        copy(layer.material.*(row->profile));
        // The absorption edge follows the band gap.
        if (info.quantity == QUANTITY_EG) {
            // Recalculated from the new gaps so that the cut-offs do not lag behind. A gap that is
            // not positive leaves the earlier wavelength.
            if (p.valueA > 0.0) layer.material.absorption.profile.valueA = kHcOverQ / p.valueA;
            if (p.valueB > 0.0) layer.material.absorption.profile.valueB = kHcOverQ / p.valueB;
        }
        const DeviceQuantity::LayerEditorControls& c = row->layerEditor;
        if (l <= 0 || c.law == 0) break;
        SetCtrlVal(l, c.law, p.law);
        // A quantity that may be graded on position shows the values of its profile.
        if (c.mode != 0) {
            double a = 0.0, b = 0.0;
            pair(&a, &b);
            SetCtrlVal(l, c.pureA, a);
            SetCtrlVal(l, c.pureB, b);
            SetCtrlAttribute(l, c.pureA, CtrlAttr::Dimmed, p.law == 12 ? 1 : 0);
            SetCtrlAttribute(l, c.pureB, CtrlAttr::Dimmed, p.law == 12 ? 1 : 0);
        }
        break;
    }
    }
}

// ---- the modal editor ------------------------------------------------------------------------------------

namespace {

constexpr const char* kParameterState = "ParameterPanelState.panel";
// One file serves all quantities, which are told apart by the slot number given when saving and
// recalling. ResetGradingEditors deletes it.
std::string ParameterStateFile()
{
    return (std::filesystem::path(PanelStateFolder()) / kParameterState).string();
}

// The slot of the density editor's snapshot.
int NtSlot() { return GradingParameterValue_to_NumericValue(QUANTITY_NT); }

// With a pure composition there is nothing left to grade along y, so densities and doping graded
// on composition become uniform at the value of that material. Profiles graded on position keep
// their shape. It must run after the layer has its new composition.
void ImplicitChangesOfPureComposition(LayerParameters& layer, int law)
{
    const bool pure = law == 0 || law == 10;
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int i = 0; i < n; ++i) {
        const int levels = std::clamp(layer.srh[i][0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
        for (int k = 0; k < levels; ++k) {
            Profile& p = layer.srh[i][k].Nt;
            if (pure) {
                // Mode 2 marks the quantity as uniform. With pure B chosen, a density of 1e15 in A
                // and 3e15 in B becomes 3e15 in all four values.
                if (p.gradedOn == 0 || p.gradedOn == 2) {
                    p.gradedOn = 2;
                    p.law = 0;
                    const double v = law == 0 ? p.valueA : p.valueB;
                    p.valueA = p.valueB = p.left = p.right = v;
                } else if (law == 0) {
                    p.valueB = p.valueA;
                } else {
                    p.valueA = p.valueB;
                }
            }
            // Needed for a composition that is not pure as well: the end values depend on the
            // compositions at the layer's sides, which may just have changed.
            RecalculateLeftRightNtValue(p, layer);
        }
        if (LayerPanel() > 0) update_defect_text(LayerPanel(), layer, 0);
    }
    if (!pure) return;
    const auto doping = [&](Profile& own, const Profile& buffer, int fieldA, int fieldB, int lawRing, int modeRing) {
        // The value comes from the edit buffer and not from the layer's profile, which is the one
        // being rewritten.
        const double v = law == 0 ? buffer.valueA : buffer.valueB;
        if (own.gradedOn == 1) {
            own.valueA = own.valueB = v;
            if (LayerPanel() > 0) SetCtrlVal(LayerPanel(), fieldA, own.left), SetCtrlVal(LayerPanel(), fieldB, own.right);
        } else {
            own.gradedOn = 2;
            own.law = 0;
            own.valueA = own.valueB = own.left = own.right = v;
            if (LayerPanel() > 0) SetCtrlVal(LayerPanel(), fieldA, own.valueA), SetCtrlVal(LayerPanel(), fieldB, own.valueB);
        }
        if (LayerPanel() > 0) {
            SetCtrlVal(LayerPanel(), lawRing, own.law);
            SetCtrlVal(LayerPanel(), modeRing, own.gradedOn);
        }
    };
    // The quantities that may be graded on position (the doping).
    for (const DeviceQuantity* q : LayerEditorRows()) {
        const DeviceQuantity::LayerEditorControls& c = q->layerEditor;
        if (c.mode == 0) continue;
        Profile& own = layer.material.*(q->profile);
        doping(own, EditBuffer(*q), c.pureA, c.pureB, c.law, c.mode);
        // IdentifyGradedVariable starts from this buffer, so it has to take over the converted
        // profile; otherwise the next edit would bring back the old mode and values.
        EditBuffer(*q) = own;
    }
    for (MetaStableDefectParameters& t : layer.metadefect) {
        Profile& p = t.Ntotal;
        if (p.gradedOn != 0) continue;
        p.gradedOn = 2;
        p.law = 0;
        if (law == 0) p.valueB = p.valueA;
        else p.valueA = p.valueB;
    }
}

}  // namespace

// Runs the whole edit of one quantity and returns only when the grading panel is closed. The layer
// from the callback data is used to identify and prepare; the result is written to current_layer.
int SetGradingParameters(int panel, int control, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT || GradingPanel() <= 0) return 0;
    LayerParameters& layer = data ? *static_cast<LayerParameters*>(data) : current_layer;
    // Must come before identification, which relabels the grading panel: the parameter shown until
    // now could not be saved as it was after that.
    if (gradingSession.lastparameter >= 0) SavePanelState(GradingPanel(), ParameterStateFile(), gradingSession.lastparameter);
    GradingInfo info = IdentifyGradedVariable(panel, control, layer);
    const std::optional<GradedEntry> q = QuantityOfRing(panel, control);
    if (!q) return 0;
    // Kept from before the edit, so that WarnForImplicitChanges has the earlier composition to
    // compare with both now and after OK.
    const Profile old = current_layer.composition;
    if (WarnForImplicitChanges(info, old, current_layer) == 0) SetCtrlVal(panel, control, info.profile.law);
    if (info.quantity == QUANTITY_COMPOSITION) layer.composition.law = info.profile.law;
    const bool density = info.quantity == QUANTITY_NT;
    bool stored = true;
    // A pure composition has fixed values, 0 for law 0 and 1 for law 10, so there is nothing to
    // ask and the grading panel is not opened.
    if (info.quantity == QUANTITY_COMPOSITION && (info.profile.law == 0 || info.profile.law == 10)) {
        const double v = info.profile.law == 0 ? 0.0 : 1.0;
        info.profile.valueA = info.profile.valueB = info.profile.left = info.profile.right = v;
    } else {
        PrepareGradingPanel(info, layer);
        (density ? gradingSession.Nt : gradingSession.parameter) = info;
        // The info has to be in gradingSession before this, since AssignActiveParameterPanel
        // copies it from there into the quantity's slot.
        if (density) AssignActiveNtPanel(info.layerindex, info.defectindex);
        else AssignActiveParameterPanel(info.layerindex, info.quantity);
        for (;;) {
            const int e = WaitForOK();
            // Taken from the session again after the wait, so changes made to that copy in the
            // meantime count. The panel is read into a separate copy, and info therefore never
            // holds values the law refuses.
            info = density ? gradingSession.Nt : gradingSession.parameter;
            GradingInfo read = info;
            ReadPanelInto(read);
            if (read.quantity == QUANTITY_COMPOSITION && read.profile.law == 11) read.profile.right = read.profile.left;
            const std::string refused = GradingDomainError(read.profile);
            if (refused.empty()) {
                info = read;
                break;
            }
            // After a commit the user gets the reason and the panel stays open. Another event
            // means the editors are being left, so the loop ends without storing.
            if (e == EVENT_COMMIT) {
                MessagePopup("Grading not accepted", refused + "\nCorrect it, or choose another law.");
                continue;
            }
            // Leaving all editors at once: what the law cannot take is not stored.
            stored = false;
            break;
        }
        if (density) UnAssignActiveNtPanel(info.layerindex, info.defectindex);
        else UnAssignActiveParameterPanel(info.layerindex, info.quantity);
        // Asked a second time because the law may have been changed on the grading panel since the
        // ring was clicked.
        if (stored && WarnForImplicitChanges(info, old, current_layer) == 0) SetCtrlVal(panel, control, info.profile.law);
        if (info.quantity == QUANTITY_COMPOSITION) current_layer.composition.law = info.profile.law;
    }
    if (stored) {
        SetProfileScaleParameters(info.profile);
        (density ? gradingSession.Nt : gradingSession.parameter) = info;
        WriteGradingInfoToMaterial(info, current_layer);
        if (density) {
            gradedEdit.Nt = info.profile;
            // The level records of a bulk defect carry the same density profile, so it is copied
            // to each of them; a transition has a single one.
            if (info.defectindex >= 100) editBuffers.current_metadef.Ntotal = gradedEdit.Nt;
            else
                for (auto& level : editBuffers.current_defect) level.Nt = gradedEdit.Nt;
        }
        if (info.quantity == QUANTITY_COMPOSITION) SetVisibilityGradingControls(info.profile.law);
        // The doping has an edit buffer besides the layer's profile, and the next edit starts from
        // the buffer, so both must hold the same result.
        if (info.quantity == QUANTITY_ND) gradedEdit.Nd = info.profile;
        if (info.quantity == QUANTITY_NA) gradedEdit.Na = info.profile;
    } else {
        // Nothing was stored, so the ring that was clicked is set from the law held in the buffer
        // or the layer, not from the refused one.
        SetCtrlVal(panel, control, density ? gradedEdit.Nt.law : LayerProfile(current_layer, info.quantity)
                                                                         ? LayerProfile(current_layer, info.quantity)->law
                                                                         : info.profile.law);
    }
    const int li = std::clamp(current_layer.layernumber, 0, MAX_LAYERS - 1);
    current_layers[li] = current_layer;
    if (!density) {
        const int slot = GradingParameterValue_to_NumericValue(info.quantity);
        if (slot >= 0 && slot < static_cast<int>(SlotParameters().size()))
            SlotParameters()[static_cast<std::size_t>(slot)] = gradingSession.parameter;
    } else if (info.defectindex >= 0 && info.defectindex < 100) {
        // The defect being edited also has a parked copy, which is brought up to date so that
        // returning to it shows the new density.
        const int defect = std::clamp(editBuffers.current_defect[0].defectnumber, 0, MAX_BULK_DEFECTS - 1);
        editBuffers.current_defects[static_cast<std::size_t>(defect)] = editBuffers.current_defect;
    }
    if (info.quantity == QUANTITY_COMPOSITION && stored) {
        // Comes after the composition has been stored, because it recalculates end values from it.
        // It changes current_layer, so the copy in current_layers is made a second time.
        ImplicitChangesOfPureComposition(current_layer, info.profile.law);
        PossibleDopingGradingModes(info.profile.law);
        current_layers[li] = current_layer;
    }
    editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    if (info.quantity == QUANTITY_COMPOSITION) {
        SetVisibilityGradingControls(current_layer.composition.law);
        // The layer panel's callbacks are called as if the user had committed the two mode rings,
        // so their fields follow the new composition.
        SetDopingGradingMode(LayerPanel(), PANEL_LAYERDEF_NAGRADEDON, EVENT_COMMIT, nullptr, 0, 0);
        SetDopingGradingMode(LayerPanel(), PANEL_LAYERDEF_NDGRADEDON, EVENT_COMMIT, nullptr, 0, 0);
        SetDimmingABControls(LayerPanel(), PANEL_LAYERDEF_COMPOSITIONLEFT, PANEL_LAYERDEF_COMPOSITIONRIGHT, info.profile);
    } else if (!density && info.quantity != QUANTITY_ABSORPTION && q->fieldA > 0) {
        SetDimmingABControls(LayerPanel(), q->fieldA, q->fieldB, info.profile);
    }
    return 0;
}

// ---- opening and closing ------------------------------------------------------------------------------

namespace {

// Duplicates the prepared grading panel as the snapshot of this slot and then shows the real one
// on top. The panel must be filled before this call for the snapshot to match it.
void OpenGradingPanel(int slot)
{
    const int g = GradingPanel();
    int top = 0, left = 0;
    GetPanelAttribute(g, PanelAttr::Top, &top);
    GetPanelAttribute(g, PanelAttr::Left, &left);
    int& s = SlotSnapshots()[static_cast<std::size_t>(slot)];
    // A slot holds one snapshot, so the earlier one is discarded before its handle is overwritten
    // and lost.
    if (s > 0) DiscardPanel(s);
    s = DuplicatePanel(0, g, "", slot == NtSlot() ? VAL_AUTO_CENTER : top, slot == NtSlot() ? VAL_AUTO_CENTER : left);
    // A failed duplicate is stored as 0, the mark for no snapshot, so that it is never discarded
    // or dimmed as if it were a panel.
    if (s < 0) s = 0;
    // Snapshots are kept dimmed, not shown (see DimSnapshots).
    for (int h : SlotSnapshots())
        if (h > 0) SetPanelAttribute(h, PanelAttr::Dimmed, 1);
    editorSession.bluebuttoncell = editorSession.bluebuttonlayer = 1;
    SetBlueButtonCell(1);
    SetBlueButtonLayer(1);
    editorSession.activeinputpanelhandle = g;
    SetPanelAttribute(g, PanelAttr::Dimmed, 0);
    DisplayPanel(g);
    SetActivePanel(g);
}

// Undoes OpenGradingPanel for one slot: the snapshot is discarded and its entry set to 0, the
// grading panel is hidden and the layer panel can be used again.
void CloseGradingPanel(int slot)
{
    DecrementServiceStack();
    int& s = SlotSnapshots()[static_cast<std::size_t>(slot)];
    if (s > 0) DiscardPanel(s);
    s = 0;
    if (GradingPanel() > 0) HidePanel(GradingPanel());
    if (PanelHandle(PanelId::layerdef) > 0) SetPanelAttribute(PanelHandle(PanelId::layerdef), PanelAttr::Dimmed, 0);
    UpdateBlueButtonLayer();
}

}  // namespace

void AssignActiveNtPanel(int layer, int defect)
{
    // The density takes the grading panel: the parameter shown before keeps its saved state and
    // is not shown again from this panel's values.
    gradingSession.lastparameter = -1;
    // Layers, defects and transitions are entered counting from 1, so that 0 means none. Bulk
    // defect 2 gives 3 and no transition; defect index 101 gives no defect and transition 2.
    IncrementServiceStack(SERVICE_NTGRADING, layer + 1, defect >= 100 ? 0 : defect + 1, 1, 0, 0, 0,
                          defect >= 100 ? defect - 100 + 1 : 0);
    OpenGradingPanel(NtSlot());
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::metadefect)})
        if (p > 0) SetPanelAttribute(p, PanelAttr::Dimmed, 1);
}

void UnAssignActiveNtPanel(int, int) { CloseGradingPanel(NtSlot()); }

void AssignActiveParameterPanel(int layer, int quantity)
{
    // A quantity without a slot of its own falls back to slot 0, so the index cannot become
    // negative. UnAssignActiveParameterPanel uses the same rule and so closes the slot opened
    // here.
    const int slot = std::max(0, GradingParameterValue_to_NumericValue(quantity));
    IncrementServiceStack(SERVICE_PARAMETER, layer + 1, 0, 0, slot + 1, 0, 0, 0);
    SlotParameters()[static_cast<std::size_t>(slot)] = gradingSession.parameter;
    gradingSession.lastparameter = slot;
    OpenGradingPanel(slot);
    for (int p : {PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef2)})
        if (p > 0) SetPanelAttribute(p, PanelAttr::Dimmed, 1);
}

void UnAssignActiveParameterPanel(int, int quantity)
{
    const int slot = std::max(0, GradingParameterValue_to_NumericValue(quantity));
    // Forgotten only if this slot is still the one on the panel; another quantity shown since then
    // keeps its mark.
    if (gradingSession.lastparameter == slot) gradingSession.lastparameter = -1;
    CloseGradingPanel(slot);
}

// Brings a parked quantity back to the shared panel. The state of the quantity now shown is saved
// first, because the new layout overwrites the same controls.
void GetParameterPanel(GradingInfo& info, int slot)
{
    if (gradingSession.lastparameter >= 0 && gradingSession.lastparameter != slot)
        SavePanelState(GradingPanel(), ParameterStateFile(), gradingSession.lastparameter);
    // The panel is laid out again for this quantity, then shows what it showed when left.
    gradingSession.gradingtype = info.quantity == QUANTITY_COMPOSITION ? 0 : 1;
    gradingSession.editgradedon = info.profile.gradedOn;
    LabelGradingPanel(info, current_layer.name);
    // A copy, because PrepareGradingPanel may change the law and the end values; the caller's info
    // stays as it was.
    GradingInfo shown = info;
    PrepareGradingPanel(shown, current_layer);
    if (gradingSession.lastparameter != slot && SlotSnapshots()[static_cast<std::size_t>(slot)] > 0) {
        RecallPanelState(GradingPanel(), ParameterStateFile(), slot);
        // Recalling restores the controls but not the curve or the choice of visible parameters,
        // so both are brought up to date from them.
        SetInterpolationLaw(GradingPanel(), PANEL_GRADING_LAW, EVENT_COMMIT, &current_layer, 0, 0);
    }
    gradingSession.lastparameter = slot;
}

void ResetGradingEditors()
{
    for (int& h : SlotSnapshots()) {
        if (h > 0) DiscardPanel(h);
        h = 0;
    }
    gradingSession.lastparameter = -1;
    if (GradingPanel() > 0) HidePanel(GradingPanel());
    std::error_code ec;
    // The form with an error code is used because the file may not exist, and a failed removal
    // must not raise an exception.
    std::filesystem::remove(ParameterStateFile(), ec);
}
