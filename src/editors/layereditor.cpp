// The layer editor: the layer panel filled from a layer record and read back, the thickness in
// its display unit, the layer kind, band-to-band tunnelling in the layer and the summaries of the
// layer's bulk defects.
#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include <filesystem>

#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "editors/navigation.h"
#include "model/conversion.h"
#include "model/defects.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/contactupdate.h"
#include "model/errors.h"
#include "model/quantities.h"
#include "problemfile/editgrading.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"
#include "app/editorfiles.h"
#include "app/numpanels.h"

namespace {

// The value given for a graded material quantity lies in the range of its row.
bool InRange(const DeviceQuantity& q, double value) { return !QuantityRefusal(q, value); }

// True (after a report naming the field, the value and the range) when the value given for the
// material quantity lies outside the range of its row in the table of device quantities.
bool RefusedByRange(const DeviceQuantity& q, double value, const char* side)
{
    // QuantityRefusal gives a text only for a value it refuses, so an empty optional means the
    // value is accepted. ReportInputRefused only reports; EditLayerParameters learns of the
    // refusal because InputRefusals() has changed between two readings.
    const std::optional<std::string> refusal = QuantityRefusal(q, value, std::string(q.name) + " (" + side + ")");
    if (!refusal) return false;
    ReportInputRefused("Layer parameters", *refusal + ": the layer keeps its value.");
    return true;
}

// Reduces the composition law of the panel to the coarser mode stored twice in the layer, in
// compositionMode and material.compositionMode. Laws 0, 10 and 11 map to 0, 20 and 21; every other
// law, for example 3 or 12, becomes 1.
int CompositionKind(int law)
{
    switch (law) {
    case 0: return 0;
    case 10: return 20;
    case 11: return 21;
    default: return 1;
    }
}

// The thickness a layer may be given, in um: the band of its row, which the batch set-up keeps too.
const DeviceQuantity::Band& ThicknessBand() { return Quantity(QuantityRow::thickness).editorBand; }

// Picks the display factor from the size of the thickness in um; the number shown is the thickness
// divided by this factor. A thickness of 0.005 gives 0.001 and shows as 5, 2 gives 1 and stays 2,
// and 5000 gives 1000 and shows as 5. Both limits, 0.01 and 1000, still belong to the factor 1,
// and zero falls to 0.001.
double UnitFactorFor(double thickness)
{
    const double t = std::fabs(thickness);
    if (t < 0.01) return 0.001;
    if (t <= 1000.0) return 1.0;
    return 1000.0;
}

// Brings colour, precision and limits of the thickness field in line with the unit. The factor
// must not be zero, since the limits are divided by it. Callers run this before they write the
// value, so that the field already has the limits of the new unit when the number arrives.
void ApplyUnitLook(int panel, int valueControl, int unitControl, double factor)
{
    // Black marks the plain um unit; any other factor turns both controls magenta, so that a
    // thickness in another unit is not misread.
    const int colour = factor == 1.0 ? VAL_BLACK : MakeColor(255, 0, 255);
    SetCtrlVal(panel, unitControl, factor);
    SetCtrlAttribute(panel, valueControl, CtrlAttr::TextColor, colour);
    SetCtrlAttribute(panel, unitControl, CtrlAttr::TextColor, colour);
    SetCtrlAttribute(panel, valueControl, CtrlAttr::Precision, factor == 1e-4 ? 1 : factor == 1e-3 ? 2 : 3);
    // The band is held in um and the field in the display unit: with a factor of 0.001 both limits
    // become a thousand times larger numbers.
    SetCtrlAttribute(panel, valueControl, CtrlAttr::MinValue, ThicknessBand().least / factor);
    SetCtrlAttribute(panel, valueControl, CtrlAttr::MaxValue, ThicknessBand().most / factor);
}

// Reads from the layer panel whatever panel the caller works with. The start value 0.0 is what the
// caller gets if the read stores nothing.
double Field(int control)
{
    double v = 0.0;
    GetCtrlVal(PanelHandle(PanelId::layerdef), control, &v);
    return v;
}

int IntField(int control)
{
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::layerdef), control, &v);
    return v;
}

std::string TextField(int control)
{
    std::string v;
    GetCtrlVal(PanelHandle(PanelId::layerdef), control, &v);
    return v;
}

// Waits for the layer panel's accept or cancel (or the event that ends every editor).
int WaitForLayerEnd()
{
    for (;;) {
        int p = 0, c = 0;
        // A negative result ends the wait with 0, which is not the accept control, so
        // EditLayerParameters leaves as it does on cancel. Events from other controls or panels
        // fall through and the loop waits again.
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::layerdef) && (c == PANEL_LAYERDEF_ACCEPT || c == PANEL_LAYERDEF_CANCEL)) return c;
    }
}

// The doping of the panel read into a doping profile by its grading mode.
void ReadDoping(Profile& p, int lawRing, int modeRing, int fieldA, int fieldB, int compositionLaw)
{
    // The mode decides which pair of the profile the two fields fill: the edge values left and
    // right for mode 1, the pure-material values valueA and valueB otherwise. The pair not filled
    // here keeps what it held.
    p.law = IntField(lawRing);
    p.gradedOn = IntField(modeRing);
    if (p.gradedOn == 1) {
        p.left = Field(fieldA);
        p.right = Field(fieldB);
        return;
    }
    p.valueA = Field(fieldA);
    p.valueB = Field(fieldB);
    // Mode 2 makes the doping uniform: the law is forced to 0 whatever the ring says, and one of
    // the two values is copied over the other.
    if (p.gradedOn == 2) {
        p.law = 0;
        // Composition law 10 takes the B value, every other law the A value. With fields of 1e16
        // and 2e17, law 10 leaves both values at 2e17 and law 0 leaves both at 1e16.
        if (compositionLaw == 10) p.valueA = p.valueB;
        else p.valueB = p.valueA;
    }
}

}  // namespace

// ---- thickness -----------------------------------------------------------------------------------------

void SetThicknessToInterface(int panel, int valueControl, int unitControl, double thickness)
{
    // The unit comes from the global current_layer, not from the layer whose thickness is passed
    // in. Zero means that no unit has been set yet: one is then chosen by size and stored, so
    // later calls keep it even when the thickness has moved into another size class.
    double factor = current_layer.material.thicknessUnit;
    if (factor == 0.0) factor = UnitFactorFor(thickness);
    current_layer.material.thicknessUnit = factor;
    ApplyUnitLook(panel, valueControl, unitControl, factor);
    SetCtrlVal(panel, valueControl, FromSI(thickness, factor));
}

// Reverse of SetThicknessToInterface: the factor is read from the ring itself rather than from the
// stored unit, so value and unit are the pair the user sees.
void GetThicknessFromInterface(int panel, int valueControl, int unitControl, double* thickness)
{
    double value = 0.0, factor = 1.0;
    GetCtrlVal(panel, valueControl, &value);
    GetCtrlVal(panel, unitControl, &factor);
    *thickness = ToSI(value, factor);
}

// Callback of the unit ring: the physical thickness stays the same and only its number changes.
// With 0.5 in the field at factor 1, choosing 0.001 rewrites the field as 500.
int ThicknessUnit(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    double value = 0.0, factor = 1.0;
    GetCtrlVal(panel, PANEL_LAYERDEF_THICKNESS, &value);
    // The ring already shows the new unit while the field still holds a number in the old one, and
    // only thicknessUnit remembers the old. It must therefore be read before it is overwritten
    // below; a value that is not positive counts as 1.
    const double old = current_layer.material.thicknessUnit > 0.0 ? current_layer.material.thicknessUnit : 1.0;
    const double thickness = ToSI(value, old);
    GetCtrlVal(panel, PANEL_LAYERDEF_THICKNESSUNIT, &factor);
    // Zero, a negative factor or NaN stops here, before the stored unit is changed and before
    // ApplyUnitLook and FromSI use the factor.
    if (!(factor > 0.0)) return 0;
    current_layer.material.thicknessUnit = factor;
    ApplyUnitLook(panel, PANEL_LAYERDEF_THICKNESS, PANEL_LAYERDEF_THICKNESSUNIT, factor);
    SetCtrlVal(panel, PANEL_LAYERDEF_THICKNESS, FromSI(thickness, factor));
    return 0;
}

// Stores the chosen layer kind at once, not at Accept, both in the edited copy and in the layer's
// slot of current_layers.
int FunctionalLayer(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int kind = 0;
    GetCtrlVal(panel, control, &kind);
    current_layer.layerFunction = kind;
    const int i = current_layer.layernumber;
    // The check keeps a layer number outside the array, negative or too large, from writing beyond
    // current_layers; the edited copy has the kind in either case.
    if (i >= 0 && i < MAX_LAYERS) current_layers[i].layerFunction = kind;
    return 0;
}

// ---- tunnelling in the layer ------------------------------------------------------------------------

int SwitchLayerTunneling(int, int, int event, void*, int, int)
{
    // Panel and control arguments are ignored in favour of the layer panel's handle, so
    // prepare_layerdef_panel can call this directly to apply the switch it has just set. Without
    // an open layer panel nothing happens.
    if (event != EVENT_COMMIT || PanelHandle(PanelId::layerdef) <= 0) return 0;
    int on = 0;
    GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_TUNNELLING, &on);
    for (int c : {PANEL_LAYERDEF_MEA, PANEL_LAYERDEF_MEB, PANEL_LAYERDEF_MELAW, PANEL_LAYERDEF_MHA, PANEL_LAYERDEF_MHB,
                  PANEL_LAYERDEF_MHLAW})
        SetCtrlAttribute(PanelHandle(PanelId::layerdef), c, CtrlAttr::Dimmed, on ? 0 : 1);
    // These parameters are shared by the whole problem, so a switch in one layer acts beyond that
    // layer.
    ConvergenceParameters& c = parameterset1.conv;
    if (on) {
        // Switching on also raises the global permission; switching off does not lower it again,
        // so the permission stays up for other layers that tunnel.
        c.TunnelBtoB_allowed = 1;
        if (c.applyTunnelPaths == 1) c.applyTunnelPaths = 2;
    } else if (c.applyTunnelPaths == 0) {
        // Reached only when the switch is off. A path setting of 0 becomes 2 here, while in the
        // branch above it is 1 that becomes 2; other settings pass unchanged to
        // DimUndimAllowedTunnelPaths.
        c.applyTunnelPaths = 2;
    }
    DimUndimAllowedTunnelPaths(c.applyTunnelPaths);
    return 0;
}

// ---- the panel -------------------------------------------------------------------------------------------

int SetAbsorptionPath(int panel, int control, int event, void*, int, int)
{
    // Both a commit and a left click open the choice of a file. ToggleAbsorptionModel relies on
    // the commit case when it calls this function itself.
    if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK) return 1;
    // The last argument, 0 or 1, tells the two pure materials apart and must agree with the text
    // control passed beside it.
    if (control == PANEL_LAYERDEF_C114) SelectAbsorptionFile(panel, PANEL_LAYERDEF_ABSFILEA, 0);
    if (control == PANEL_LAYERDEF_C38) SelectAbsorptionFile(panel, PANEL_LAYERDEF_ABSFILEB, 1);
    return 1;
}

// Callback of the two switches between absorption model and absorption file. The layer arrives
// through the callback data, which prepare_layerdef_panel sets; a null pointer is allowed and
// simply counts as having no stored file.
int ToggleAbsorptionModel(int panel, int control, int event, void* data, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const auto* layer = static_cast<const LayerParameters*>(data);
    const struct {
        int sourceSwitch, modelA, modelB, fileText, browse;
        const std::string* storedFile;
    } sides[] = {
        {PANEL_LAYERDEF_ABSFROMFILEA, PANEL_LAYERDEF_ABSAA, PANEL_LAYERDEF_ABSAB, PANEL_LAYERDEF_ABSFILEA,
         PANEL_LAYERDEF_C114, layer ? &layer->material.absorption.filePureA : nullptr},
        {PANEL_LAYERDEF_ABSFROMFILEB, PANEL_LAYERDEF_ABSBA, PANEL_LAYERDEF_ABSBB, PANEL_LAYERDEF_ABSFILEB,
         PANEL_LAYERDEF_C38, layer ? &layer->material.absorption.filePureB : nullptr},
    };
    // The table pairs each switch with its own controls, so a commit on one side leaves the
    // dimming of the other side alone.
    for (const auto& side : sides) {
        if (control != side.sourceSwitch) continue;
        int fromFile = 0;
        GetCtrlVal(panel, side.sourceSwitch, &fromFile);
        for (int c : {side.modelA, side.modelB}) SetCtrlAttribute(panel, c, CtrlAttr::Dimmed, fromFile ? 1 : 0);
        for (int c : {side.fileText, side.browse}) SetCtrlAttribute(panel, c, CtrlAttr::Dimmed, fromFile ? 0 : 1);
        // Choosing the file source without a stored file leads straight to the file choice, as if
        // the browse button had been pressed. The test looks at the file name in the layer, not at
        // the text now on the panel.
        if (fromFile && (!side.storedFile || side.storedFile->empty()))
            SetAbsorptionPath(panel, side.browse, EVENT_COMMIT, data, 0, 0);
    }
    return 0;
}

// Fills the panel from layer L, whose index i counts from 0, so index 0 is headed LAYER 1. It is
// not a pure display step: it can clear the tunnelling flag of L, sets the global edit buffers and
// may change the shared tunnelling parameters.
void prepare_layerdef_panel(LayerParameters& L, int i)
{
    if (PanelHandle(PanelId::layerdef) <= 0) return;
    const int p = PanelHandle(PanelId::layerdef);
    SetCtrlVal(p, PANEL_LAYERDEF_NAME, L.name);
    InstallLayerPanelEditorCallbacks();
    gradedEdit.Nd = L.material.Nd;
    gradedEdit.Na = L.material.Na;
    // The rings must be filled before the next call, because update_defect_text takes the defect
    // to describe from the ring's current value and skips an empty ring.
    FillDefectSummaryRings(p, L, DEFECTACTION_NONE, 0);
    update_defect_text(p, L, 0);
    std::string heading = Fmt("LAYER %i", i + 1);
    if (heading.size() > 64) heading.resize(64);
    SetCtrlVal(p, PANEL_LAYERDEF_HEADING, heading);
    SetCtrlAttribute(p, PANEL_LAYERDEF_HEADING, CtrlAttr::LabelText, heading);
    // Refreshes the edge values of the profiles; the quantities graded on position show left and
    // right further down and would otherwise show stale numbers.
    RecalculateLeftRightValues(L, -1);

    const Absorption& abs = L.material.absorption;
    const auto absorptionSide = [p](int source, int a, int b, int file, int browse, double A, double B,
                                    const std::string& name) {
        // Source 0 is the model: its two coefficients are open and the file controls dimmed. Any
        // other source reverses this. The coefficients are written in both cases, but the file
        // name is blanked while the model is in use.
        const bool model = source == 0;
        SetCtrlAttribute(p, a, CtrlAttr::Dimmed, model ? 0 : 1);
        SetCtrlAttribute(p, b, CtrlAttr::Dimmed, model ? 0 : 1);
        SetCtrlAttribute(p, file, CtrlAttr::Dimmed, model ? 1 : 0);
        SetCtrlAttribute(p, browse, CtrlAttr::Dimmed, model ? 1 : 0);
        SetCtrlVal(p, a, A);
        SetCtrlVal(p, b, B);
        SetCtrlVal(p, file, model ? std::string() : name);
    };
    absorptionSide(abs.sourcePureA, PANEL_LAYERDEF_ABSAA, PANEL_LAYERDEF_ABSAB, PANEL_LAYERDEF_ABSFILEA,
                   PANEL_LAYERDEF_C114, abs.A_pureA, abs.B_pureA, abs.filePureA);
    absorptionSide(abs.sourcePureB, PANEL_LAYERDEF_ABSBA, PANEL_LAYERDEF_ABSBB, PANEL_LAYERDEF_ABSFILEB,
                   PANEL_LAYERDEF_C38, abs.A_pureB, abs.B_pureB, abs.filePureB);
    // The callbacks keep the address of L, not a copy, so the layer passed in must outlive their
    // installation on this panel.
    InstallCtrlCallback(p, PANEL_LAYERDEF_C114, SetAbsorptionPath, &L);
    InstallCtrlCallback(p, PANEL_LAYERDEF_C38, SetAbsorptionPath, &L);
    InstallCtrlCallback(p, PANEL_LAYERDEF_ABSFROMFILEA, ToggleAbsorptionModel, &L);
    InstallCtrlCallback(p, PANEL_LAYERDEF_ABSFROMFILEB, ToggleAbsorptionModel, &L);

    SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONLAW, L.composition.law);
    SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONLEFT, L.composition.left);
    SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONRIGHT, L.composition.right);
    SetThicknessToInterface(p, PANEL_LAYERDEF_THICKNESS, PANEL_LAYERDEF_THICKNESSUNIT, L.material.thickness);
    SetCtrlVal(p, PANEL_LAYERDEF_ABSFROMFILEA, abs.sourcePureA);
    SetCtrlVal(p, PANEL_LAYERDEF_ABSFROMFILEB, abs.sourcePureB);
    for (const DeviceQuantity* row : LayerEditorRows()) {
        const DeviceQuantity::LayerEditorControls& r = row->layerEditor;
        // Each row carries a pointer to its member in the material, so this loop serves all
        // quantities without naming them.
        const Profile& q = L.material.*(row->profile);
        // A quantity that may be graded on position shows its values at the layer's edges then.
        const bool onPosition = r.mode != 0 && q.gradedOn == 1;
        if (onPosition) {
            SetCtrlVal(p, r.pureA, q.left);
            // Under law 0 the second field repeats the first value, whatever the profile holds for
            // its other end. The two fields are then equal, which AllowUniform needs to keep
            // offering the uniform law.
            SetCtrlVal(p, r.pureB, q.law == 0 ? q.left : q.right);
        } else {
            SetCtrlVal(p, r.pureA, q.valueA);
            SetCtrlVal(p, r.pureB, q.law == 0 ? q.valueA : q.valueB);
        }
        SetCtrlVal(p, r.law, q.law);
    }
    // Both values of a quantity stay open to typing unless a grading file gives them; a uniform quantity
    // that gets two different values becomes linear (the uniform rule, bound to every value field).
    SetDimmingABControls(p, PANEL_LAYERDEF_COMPOSITIONLEFT, PANEL_LAYERDEF_COMPOSITIONRIGHT, L.composition);
    for (const DeviceQuantity* row : LayerEditorRows())
        SetDimmingABControls(p, row->layerEditor.pureA, row->layerEditor.pureB, L.material.*(row->profile));
    SetCtrlVal(p, PANEL_LAYERDEF_ABSORPTIONLAW, abs.profile.law);
    // This must come before the switch is applied: a layer still flagged for tunnelling would
    // otherwise make SwitchLayerTunneling set the global permission back to 1. The flag is cleared
    // in the layer itself, not only on the panel.
    if (parameterset1.conv.TunnelBtoB_allowed == 0) L.material.tunnelingInLayer = 0;
    SetCtrlVal(p, PANEL_LAYERDEF_TUNNELLING, L.material.tunnelingInLayer);
    SwitchLayerTunneling(p, PANEL_LAYERDEF_TUNNELLING, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(p, PANEL_LAYERDEF_META1_A, L.metadefect[0].allowmeta);
    SetCtrlVal(p, PANEL_LAYERDEF_META2_A, L.metadefect[1].allowmeta);
    // Doping grading modes: a composition that is uniform cannot grade the doping.
    int ndMode = L.material.Nd.gradedOn, naMode = L.material.Na.gradedOn;
    // Laws 0 and 10 both count as uniform composition. Mode 0 is then shown as 2, the uniform
    // doping of ReadDoping; the change affects only the local copies, and the layer keeps its mode
    // until Accept.
    if ((L.composition.law == 0 || L.composition.law == 10)) {
        if (ndMode == 0) ndMode = 2;
        if (naMode == 0) naMode = 2;
    }
    PossibleDopingGradingModes(L.composition.law);
    SetCtrlVal(p, PANEL_LAYERDEF_NDGRADEDON, ndMode);
    SetCtrlVal(p, PANEL_LAYERDEF_NAGRADEDON, naMode);
    // The addresses are compared, not the contents: a copy of the edited layer does not count as
    // the edited layer and skips these steps.
    if (&L == &current_layer) {
        SetVisibilityGradingControls(L.composition.law);
        AllowMeta(p, PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
        AllowMeta(p, PANEL_LAYERDEF_META2_A, EVENT_COMMIT, nullptr, 0, 0);
    }
    SetCtrlAttribute(p, PANEL_LAYERDEF_ACCEPT, CtrlAttr::LabelText, L.newLayer == 1 ? "Add" : "Accept");
    // The thickness is typed in the unit the ring beside it shows: its range is told in that unit.
    SetUserNumberCheck(p, PANEL_LAYERDEF_THICKNESS, [p](double v) -> std::optional<std::string> {
        // The ring is read again at every check, so the limits follow a change of unit without the
        // check being installed anew. A factor that is not positive counts as 1.
        double factor = 1.0;
        GetCtrlVal(p, PANEL_LAYERDEF_THICKNESSUNIT, &factor);
        if (!(factor > 0.0)) factor = 1.0;
        const double kLeast = ThicknessBand().least / factor, kMost = ThicknessBand().most / factor;
        // NaN fails both comparisons and is therefore refused along with values outside the
        // limits.
        if (v >= kLeast && v <= kMost) return std::nullopt;
        int index = 0;
        std::string unit;
        GetCtrlIndex(p, PANEL_LAYERDEF_THICKNESSUNIT, &index);
        GetLabelFromIndex(p, PANEL_LAYERDEF_THICKNESSUNIT, index, &unit);
        auto g = [](double x) {
            std::ostringstream text;
            text << x;
            return text.str();
        };
        return "thickness: " + g(v) + " lies outside its range (" + g(kLeast) + " to " + g(kMost) + " " + unit + ")";
    });
    // A value outside its quantity's range is refused as it is typed, as the thickness is, not only at Accept.
    for (const DeviceQuantity* q : LayerEditorRows())
        for (auto [field, side] : {std::pair{q->layerEditor.pureA, "pure A"}, std::pair{q->layerEditor.pureB, "pure B"}})
            SetUserNumberCheck(p, field, [q, side = std::string(side)](double v) {
                // The label is built just as in RefusedByRange, so typing and Accept name the
                // field in the same way. The check keeps the pointer q, so the rows of
                // LayerEditorRows must outlive it.
                return QuantityRefusal(*q, v, std::string(q->name) + " (" + side + ")");
            });
    // Each quantity's edit buffer starts as the layer's profile, and its law ring offers
    // "uniform" only while its two values are equal.
    for (const DeviceQuantity* q : LayerEditorRows()) {
        // The buffer must hold the layer's profile before AllowUniform runs, which is called as
        // though the pure A field had just been committed.
        EditBuffer(*q) = L.material.*(q->profile);
        AllowUniform(p, q->layerEditor.pureA, EVENT_COMMIT, nullptr, 0, 0);
    }

    // The list is rebuilt each time because its entries depend on where the layer lies: the first
    // and last layers offer contact kinds, the others interlayer kinds.
    ClearListCtrl(p, PANEL_LAYERDEF_LAYERFUNCTION);
    InsertListItem(p, PANEL_LAYERDEF_LAYERFUNCTION, -1, "physical layer", 0);
    const bool edge = i == 0 || i == zonnecel.numberOfLayers - 1;
    const char* names[] = {"optical", "electrical", "electro-optical"};
    // The item values are the stored layer kinds: 11, 12 and 13 for an edge layer, 1, 2 and 3 for
    // an inner one, with 0 for the physical layer. So k = 2 in an inner layer adds "interlayer:
    // electro-optical" with value 3.
    for (int k = 0; k < 3; ++k)
        InsertListItem(p, PANEL_LAYERDEF_LAYERFUNCTION, -1,
                       Fmt(edge ? "contact layer: %s" : "interlayer: %s", names[k]), (edge ? 11 : 1) + k);
    int index = 0;
    // A stored kind that the list does not offer, such as 12 in a layer that is no longer at the
    // edge, selects the physical layer. L.layerFunction is not rewritten here.
    if (GetIndexFromValue(p, PANEL_LAYERDEF_LAYERFUNCTION, &index, L.layerFunction) < 0 || index < 0) index = 0;
    SetCtrlIndex(p, PANEL_LAYERDEF_LAYERFUNCTION, index);
    ProcessDrawEvents();
}

// Copies the panel into L value by value; a refused value is reported and the old one stays.
// EditLayerParameters runs it first on a trial copy to collect refusals and then on the real
// layer. A nonzero copyFirst starts L from current_layer.
void AcknowledgeMaterial(LayerParameters& L, int copyFirst)
{
    if (copyFirst != 0) L = current_layer;
    double thickness = L.material.thickness;
    GetThicknessFromInterface(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, PANEL_LAYERDEF_THICKNESSUNIT, &thickness);
    // Tested against the range of the row, whereas the check on the field while typing uses the
    // editor band of the same row.
    if (const DeviceQuantity* d = &Quantity(QuantityRow::thickness); !InValueRange(thickness, d->range))
        ReportInputRefused("Layer parameters", "thickness: " + std::to_string(thickness) + " lies outside its range (" +
                                                   ValueRangeText(d->range) + "): the layer keeps its value.");
    else
        L.material.thickness = thickness;
    for (const DeviceQuantity* row : LayerEditorRows()) {
        Profile& q = L.material.*(row->profile);
        const double a = Field(row->layerEditor.pureA), b = Field(row->layerEditor.pureB);
        const int law = IntField(row->layerEditor.law);
        // A value outside the quantity's range is refused and the layer keeps its value (the pure-B
        // value counts only where the quantity is graded).
        if (RefusedByRange(*row, a, "pure A") || (law != 0 && RefusedByRange(*row, b, "pure B"))) continue;
        // Reached only when no value of the row was refused, so values and law change together or
        // not at all. Since a refused pure A value ends the test at once, each quantity gives at
        // most one report per pass.
        q.valueA = a;
        q.valueB = b;
        q.law = law;
    }
    L.material.tunnelingInLayer = IntField(PANEL_LAYERDEF_TUNNELLING);
    Absorption& abs = L.material.absorption;
    abs.sourcePureA = IntField(PANEL_LAYERDEF_ABSFROMFILEA);
    abs.sourcePureB = IntField(PANEL_LAYERDEF_ABSFROMFILEB);
    abs.profile.law = IntField(PANEL_LAYERDEF_ABSORPTIONLAW);
    // The photon wavelength that belongs to the gap, hc/(q Eg): a gap twice as large gives half
    // the value. It follows the loop above so that it uses the gap the layer now holds, and a gap
    // of zero or less leaves the earlier value in place.
    if (L.material.Eg.valueA > 0.0) abs.profile.valueA = kHcOverQ / L.material.Eg.valueA;
    if (L.material.Eg.valueB > 0.0) abs.profile.valueB = kHcOverQ / L.material.Eg.valueB;
    // Keeps just one source per material: the model drops the file name, and a file sets both
    // coefficients to 0.
    const auto side = [](int source, int a, int b, int file, double& A, double& B, std::string& name) {
        if (source == 0) {
            A = Field(a);
            B = Field(b);
            name.clear();
        } else {
            GetCtrlVal(PanelHandle(PanelId::layerdef), file, &name);
            // The length is limited before MakeFullPath completes the name; the completed path is
            // what RefuseMissingAbsorptionFiles later looks for on disk.
            if (name.size() > static_cast<std::size_t>(MAX_PATH_LENGTH)) name.resize(MAX_PATH_LENGTH);
            MakeFullPath(name, FILEKIND_ABSORPTION);
            A = B = 0.0;
        }
    };
    side(abs.sourcePureA, PANEL_LAYERDEF_ABSAA, PANEL_LAYERDEF_ABSAB, PANEL_LAYERDEF_ABSFILEA, abs.A_pureA, abs.B_pureA,
         abs.filePureA);
    side(abs.sourcePureB, PANEL_LAYERDEF_ABSBA, PANEL_LAYERDEF_ABSBB, PANEL_LAYERDEF_ABSFILEB, abs.A_pureB, abs.B_pureB,
         abs.filePureB);
}

namespace {

// An absorption taken from a file that is not there (removed since it was chosen, or a name typed for none)
// is refused at Accept: the layer would otherwise hold an absorption nobody can read. Pure B counts only
// where the composition is graded.
void RefuseMissingAbsorptionFiles(const LayerParameters& trial)
{
    const Absorption& abs = trial.material.absorption;
    // The law is taken from the panel because AcknowledgeMaterial does not copy the composition,
    // so the trial layer still carries the earlier one.
    const bool pureBInUse = IntField(PANEL_LAYERDEF_COMPOSITIONLAW) != 0;
    const struct {
        bool fromFile;
        const std::string& file;
        const char* material;
    } sides[] = {{abs.sourcePureA != 0, abs.filePureA, "pure A"}, {pureBInUse && abs.sourcePureB != 0, abs.filePureB, "pure B"}};
    // Both sides are examined even when the first fails, so one Accept can report two files. An
    // empty name and a directory are refused too.
    for (const auto& side : sides)
        if (side.fromFile && (side.file.empty() || !std::filesystem::is_regular_file(side.file)))
            ReportInputRefused("Layer parameters", std::string("The absorption file of ") + side.material +
                                                       " was not found:\n" + side.file +
                                                       "\nChoose an existing file, or the absorption model.");
}

// A name the definition file would not give back (it holds a word that ends a section there) is
// refused at Accept, as are the absorption files' names that the file writes.
void RefuseNamesThatDoNotReadBack(const LayerParameters& trial)
{
    // Needs a trial layer that AcknowledgeMaterial has already filled, since the absorption
    // sources and paths are taken from there. The layer name comes from the panel instead, as
    // L.name is set only after acceptance.
    const Absorption& abs = trial.material.absorption;
    const bool pureBInUse = IntField(PANEL_LAYERDEF_COMPOSITIONLAW) != 0;
    const struct {
        bool written;
        std::string name;
        NameSlot slot;
        const char* what;
    } names[] = {{true, TextField(PANEL_LAYERDEF_NAME), kLayerNameSlot, "The layer name"},
                 {abs.sourcePureA != 0, FileNamePart(abs.filePureA), kAbsorptionFileSlot, "The absorption file name of pure A"},
                 {pureBInUse && abs.sourcePureB != 0, FileNamePart(abs.filePureB), kAbsorptionFileSlot,
                  "The absorption file name of pure B"}};
    // A name that will not be written, such as a file name while the model is in use, is skipped
    // and cannot block Accept.
    for (const auto& n : names)
        if (const auto fault = n.written ? NameReadBackFault(n.name, n.slot, n.what) : std::nullopt)
            ReportInputRefused("Layer parameters", *fault + "\nThe layer is not accepted; change the name.");
}

}  // namespace

// Runs the dialogue until the layer is accepted (1) or the editor is left (0). The layer argument
// is not used: the work is done on the global current_layer, which the panel must already show.
// The index is set in both cases.
int EditLayerParameters(LayerParameters&, int* index)
{
    LayerParameters& L = current_layer;
    for (;;) {
        const int ending = WaitForLayerEnd();
        *index = L.layernumber;
        // Leaving without Accept skips all the copying below. What the callbacks have already
        // stored in current_layer, such as the thickness unit or the layer kind, is not undone
        // here.
        if (ending != PANEL_LAYERDEF_ACCEPT) return 0;
        // A value the layer refuses keeps the editor open with everything the user entered, so that he can
        // put it right (its report said which); only a layer whose values are all taken is accepted.
        const int refusedBefore = InputRefusals();
        // The trial copy takes the panel's values first, so a refused value leaves the real layer
        // untouched while the loop goes back to waiting.
        LayerParameters trial = L;
        AcknowledgeMaterial(trial, 0);
        RefuseMissingAbsorptionFiles(trial);
        RefuseNamesThatDoNotReadBack(trial);
        if (InputRefusals() == refusedBefore) break;
    }

    // Judged whole above: it reads back as it is.
    L.name = TextField(PANEL_LAYERDEF_NAME);
    // Repeats on the real layer what the trial has just passed with the same panel contents.
    AcknowledgeMaterial(L, 0);
    const int compositionLaw = L.composition.law;
    ReadDoping(L.material.Nd, PANEL_LAYERDEF_NDLAW, PANEL_LAYERDEF_NDGRADEDON, PANEL_LAYERDEF_NDA, PANEL_LAYERDEF_NDB,
               compositionLaw);
    ReadDoping(L.material.Na, PANEL_LAYERDEF_NALAW, PANEL_LAYERDEF_NAGRADEDON, PANEL_LAYERDEF_NAA, PANEL_LAYERDEF_NAB,
               compositionLaw);
    L.composition.law = IntField(PANEL_LAYERDEF_COMPOSITIONLAW);
    // The mode is derived from the law just read and kept in two places, which must agree.
    L.compositionMode = CompositionKind(L.composition.law);
    L.material.compositionMode = L.compositionMode;
    // For the composition the end values and the pure-material values are the same numbers, so
    // both pairs are set from the same fields.
    L.composition.left = L.composition.valueA = Field(PANEL_LAYERDEF_COMPOSITIONLEFT);
    L.composition.right = L.composition.valueB = Field(PANEL_LAYERDEF_COMPOSITIONRIGHT);
    // The thickness and the profiles must already be in L at this point; the end values are
    // derived only after the thickness has been passed on.
    UpdateThicknessInProfiles_Layer(L);
    // Every end value follows from what was accepted (the doping's too, whose fields give its values in
    // the pure materials): the contacts below and whatever shows or saves the layer read them.
    DeriveLayerEndValues(L);

    const int n = std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS);
    // The contacts take their check last, when the end values are up to date. In a cell of one
    // layer, number 0 meets this condition and the next, so both contacts are checked; the >=
    // below also covers a layer added behind the present last one.
    if (L.layernumber == 0) CheckContactsWithActualLayerParameters(-1, current_cell.leftContact, L, 16);
    if (L.layernumber >= n - 1) CheckContactsWithActualLayerParameters(+1, current_cell.rightContact, L, 16);
    return 1;
}

// ---- bulk defect summaries ----------------------------------------------------------------------------

std::array<std::string, 7> BulkDefectSummary(const LayerParameters& layer, int h, double Vt)
{
    // Builds the seven lines of one defect: name, charge type, density, grading, energy, lifetimes
    // and diffusion lengths. The caller must pass an h that lies inside layer.srh, as it is not
    // limited here. The first level supplies the properties common to all levels; the others add
    // only their charge type, energy and cross sections.
    std::array<std::string, 7> lines;
    const auto& levels = layer.srh[static_cast<std::size_t>(h)];
    const BulkRecombinationParameters& first = levels[0];
    // At least one level is always described, so the loops below run at least once; the limits
    // here and on the type also keep the array and name table lookups in bounds.
    const int m = std::clamp(first.numberOfLevels, 1, MAX_DEFECT_LEVELS);
    const int type = std::clamp(first.type, 0, NDEFECTTYPE - 1);
    lines[0] = Fmt("Defect %i", h + 1);
    std::string levelsText;
    if (type != DEFECTTYPE_NEUTRAL) {
        levelsText = ": {";
        for (int j = 0; j < m; ++j) {
            if (j > 0) levelsText += ", ";
            levelsText += deflevTypeStrings[static_cast<std::size_t>(std::clamp(levels[j].aard, 0, NDEFLEVTYPE - 1))];
        }
        levelsText += "}";
    }
    const bool optical = first.optCaptElectrons.enabled != 0 || first.optCaptHoles.enabled != 0;
    lines[1] = "charge type : " + std::string(defectTypeStrings[static_cast<std::size_t>(type)]) + " " + levelsText +
               " " + (optical ? "; has optical capture properties (IPV)" : "");
    const Profile& Nt = first.Nt;
    std::string density = Nt.law == 0 ? Fmt("Uniform %f[w11p3e2]", Nt.left)
                                      : Fmt("Left %f[w11p3e2]; Right %f[w11p3e2]", Nt.left, Nt.right);
    lines[2] = "total density (1/cm3): " + density;
    // A defect that takes part in an allowed metastable transition shows its role instead of its
    // density. With h = 2 and the second transition naming it as donor, the line reads
    // "donor-configuration of metastable transition 2". The first match wins, and acceptor goes
    // before donor.
    for (int s = 0; s < MAX_METASTABLE; ++s) {
        const MetaStableDefectParameters& t = layer.metadefect[static_cast<std::size_t>(s)];
        if (t.allowmeta == 0) continue;
        if (t.AcceptorDefect == h || t.DonorDefect == h) {
            lines[2] = Fmt("%s-configuration of metastable transition %i", t.AcceptorDefect == h ? "acceptor" : "donor",
                           s + 1);
            break;
        }
    }
    // The position in this list is the law number, so entries must not be moved or removed. Law 12
    // is handled apart below because it shows its file.
    static const char* const lawNames[] = {"uniform",     "linear", "parabolic 1", "logarithmic", "exponential",
                                           "beta-function", "eff. medium", "unknown", "power law", "parabolic 2",
                                           "unknown",     "unknown", "unknown",    "metastable"};
    std::string law;
    if (Nt.law == 12) {
        std::string file;
        CheckVORNAPaths(nullptr, &file, Nt.gradingFile, FILEKIND_GRADING);
        // The name is shortened here so that the closing quote still fits within the 119
        // characters allowed per line.
        if (file.size() > 57) file.resize(57);
        law = "from grading file \"" + file + "\"";
    } else {
        law = Nt.law >= 0 && Nt.law <= 13 ? lawNames[Nt.law] : "unknown";
    }
    lines[3] = "grading " + std::string(Nt.gradedOn == 1 ? "Nt(x): " : "Nt(y): ") + law;
    std::string ets;
    // Several levels appear as one list in braces, for example {0.30; 0.60}, and share the energy
    // reference of the first level.
    for (int j = 0; j < m; ++j) ets += (j > 0 ? "; " : "") + Fmt("%f[w5p2]", levels[j].energy.Et);
    if (m > 1) ets = "{" + ets + "}";
    const int ref = first.energy.energyReference;
    const char* refText = ref == 1 ? "above Ei" : ref == 2 ? "below EC" : "above EV";
    const int distr = std::clamp(first.energy.distribution, 0, NENERGYDISTRTYPE - 1);
    lines[4] = "energydistribution: " + std::string(energyDistrTypeStrings[static_cast<std::size_t>(distr)]) + "; " +
               (distr == ENERGYDISTR_SINGLE ? Fmt("Et =%s eV %s", ets, refText)
                                            : Fmt("Et =%s eV %s; Ekar = %f[w4p2] eV", ets, refText, first.energy.Ekar));

    // Lifetimes and diffusion lengths at the side of the larger density.
    const bool right = Nt.right > Nt.left;
    // Equal densities count as left. Velocities and mobilities are then taken from the same edge
    // as the density, so the rates do not mix the two sides.
    const double N = right ? Nt.right : Nt.left;
    const auto at = [right](const Profile& q) { return right ? q.right : q.left; };
    const double vn = at(layer.material.v_th_n), vp = at(layer.material.v_th_p);
    const double mun = at(layer.material.mu_n), mup = at(layer.material.mu_p);
    // The start values lie beyond any realistic rate, so the first level replaces them all.
    double cnMin = 1e300, cnMax = -1e300, cpMin = 1e300, cpMax = -1e300;
    for (int j = 0; j < m; ++j) {
        // Capture rate per second, density times velocity times cross section: 1e15 * 1e7 * 1e-15
        // gives 1e7 per second, hence a lifetime of 100 ns.
        const double cn = N * vn * levels[j].sigma_n, cp = N * vp * levels[j].sigma_p;
        cnMin = std::min(cnMin, cn);
        cnMax = std::max(cnMax, cn);
        cpMin = std::min(cpMin, cp);
        cpMax = std::max(cpMax, cp);
    }
    const auto carrier = [Vt](const char* c, double cmin, double cmax, double mu, std::string& tau, std::string& L) {
        // A single level with a zero rate, from zero density or a zero cross section, is enough to
        // take this branch, so the divisions in the other two never meet zero.
        if (cmin <= 0.0) {
            tau = Fmt("tau_%s = +inf", c);
            L = Fmt("L_%s = 0", c);
        } else if (cmin == cmax) {
            tau = Fmt("tau_%s = %f[w8p1e2] ns", c, kSecondToNanosecond / cmin);
            // The diffusion length is the root of Vt * mu * lifetime. With Vt = 0.02585, mu = 100
            // and a rate of 1e7 it is about 5.1e-4 cm, shown as 5.1 um. The escape is the
            // single-byte micro sign of Latin-1, not UTF-8.
            L = Fmt("L%s = %f[w8p1e2] \xb5m", c, kCentimetreToMicrometre * std::sqrt(Vt * mu / cmin));
        } else {
            // The fastest capture gives the shortest lifetime, so cmax comes first and the range
            // rises: rates of 1e7 and 1e8 read as 10 to 100 ns.
            tau = Fmt("tau_%s = %f[w8p1e2] - %f[w8p1e2] ns", c, kSecondToNanosecond / cmax, kSecondToNanosecond / cmin);
            L = Fmt("L%s = %f[w8p1e2] - %f[w8p1e2] \xb5m", c, kCentimetreToMicrometre * std::sqrt(Vt * mu / cmax),
                    kCentimetreToMicrometre * std::sqrt(Vt * mu / cmin));
        }
    };
    std::string taun, Ln, taup, Lp;
    carrier("n", cnMin, cnMax, mun, taun, Ln);
    carrier("p", cpMin, cpMax, mup, taup, Lp);
    lines[5] = "this defect only, if active: " + taun + ", " + taup;
    lines[6] = "this defect only, if active: " + Ln + ", " + Lp;
    for (std::string& l : lines)
        if (l.size() > 119) l.resize(119);
    return lines;
}

void update_defect_text(int panel, const LayerParameters& layer, int which)
{
    // which selects the summary: 0 for both, 1 or 2 for one of them. Any other value does nothing,
    // which RefreshDefectText uses by passing -1 for a control that is not a summary ring.
    if (which < 0 || which > 2 || panel <= 0) return;
    // Cross sections in cm2, velocities in cm/s, densities in 1/cm3: the rate in 1/s needs the
    // product as it stands; the diffusion length uses the thermal voltage of the temperature.
    const double Vt = kThermalEnergy300 * (wp.temperature > 0.0 ? wp.temperature : kReferenceTemperature) / kReferenceTemperature;
    // The number of defects also serves as the ring value for "none", so the valid choices run
    // from 0 to n inclusive.
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    const std::pair<int, int> slots[2] = {{PANEL_LAYERDEF_SUMMARYRING1, PANEL_LAYERDEF_SUMMARY1},
                                         {PANEL_LAYERDEF_SUMMARYRING2, PANEL_LAYERDEF_SUMMARY2}};
    for (int s = 0; s < 2; ++s) {
        if (which != 0 && which != s + 1) continue;
        int visible = 1, items = 0, h = -1;
        GetCtrlAttribute(panel, slots[s].first, CtrlAttr::Visible, &visible);
        GetNumListItems(panel, slots[s].first, &items);
        GetCtrlVal(panel, slots[s].first, &h);
        // A hidden or empty ring, or a value beyond the present number of defects, leaves the text
        // box as it was.
        if (!visible || items <= 0 || h < 0 || h > n) continue;
        if (h == n) {
            ResetTextBox(panel, slots[s].second, "\nnone");
            continue;
        }
        const auto lines = BulkDefectSummary(layer, h, Vt);
        std::string text;
        for (std::size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
        ResetTextBox(panel, slots[s].second, text);
    }
}

int RefreshDefectText(int panel, int control, int event, void*, int, int)
{
    // Both events are taken, so the text follows while the user moves through the ring and not
    // only once a choice is made.
    if (event != EVENT_VAL_CHANGED && event != EVENT_COMMIT) return 0;
    update_defect_text(panel, current_layer,
                       control == PANEL_LAYERDEF_SUMMARYRING1 ? 1 : control == PANEL_LAYERDEF_SUMMARYRING2 ? 2 : -1);
    return 0;
}

// Takes the four transport quantities into current_layer as soon as a field is committed, so that
// the summaries answer before Accept.
int UpdateDefects(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel <= 0) return 0;
    // The thermal velocities and mobilities set the lifetimes and diffusion lengths the summaries show.
    for (QuantityRow handle : {QuantityRow::v_th_n, QuantityRow::v_th_p, QuantityRow::mu_n, QuantityRow::mu_p}) {
        const DeviceQuantity& row = Quantity(handle);
        const DeviceQuantity::LayerEditorControls& r = row.layerEditor;
        // A value outside the quantity's range is not taken: accepting the panel refuses it, and the
        // layer keeps its value.
        Profile& q = current_layer.material.*(row.profile);
        const double a = CtrlReal(panel, r.pureA), b = CtrlReal(panel, r.pureB);
        // Each side is judged by itself, so a good A value is stored even if B is out of range;
        // AcknowledgeMaterial instead takes or refuses the row as a whole.
        if (InRange(row, a)) q.valueA = a;
        if (InRange(row, b)) q.valueB = b;
    }
    // The summaries read the edge values, not valueA and valueB, so these must be recalculated
    // before the text is rebuilt.
    RecalculateLeftRightValues(current_layer, -1);
    update_defect_text(panel, current_layer, 0);
    ProcessDrawEvents();
    // The callback can also run for another panel, whose controls do not belong to the layer
    // panel's uniform rule.
    if (panel == PanelHandle(PanelId::layerdef)) AllowUniform(panel, control, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}
