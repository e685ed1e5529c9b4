// Grading modes of the densities (doping of the layer panel, defect density of the bulk,
// multi-level and metastable panels): the entries of their graded-on rings, the handlers that
// switch a density between composition, position and uniform, the visibility of the grading
// controls, the "uniform" rule of the law rings and the warning before a pure composition changes
// the grading of densities.
#include <algorithm>
#include <string>

#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

// Composition laws 0 and 10 are the two pure materials: y is 0 (pure A) or 1 (pure B) throughout
// the layer. With no varying y to grade on, the callers withhold the "on composition" entry for
// these laws.
bool Pure(int law) { return law == 0 || law == 10; }

// Colours are 0xRRGGBB values. They tell the user what a density depends on: blue for composition,
// red for position, black for uniform.
const int kBlue = 0x0000FF, kRed = 0xFF0000, kBlack = 0x000000;

int ModeColour(int mode) { return mode == 0 ? kBlue : mode == 1 ? kRed : kBlack; }

// The density controls of one defect panel.
struct NtSet {
    // Control ids that let the same code drive three panels. An id of -1 marks a control the panel
    // does not have, so go through Set() unless the panel is known to have the control.
    int panel, ring, law, totalA, totalB, peakA, peakB, peakCaption, densityCaption, note, distribution, ekar;
};

// Fills in the control ids of a defect panel, found by comparing its handle with those of the
// three panels. For any other handle it returns false and leaves *s untouched, so callers must
// test the result before using the set.
bool NtSetOf(int panel, NtSet* s)
{
    // Rejects a non-positive handle before the comparisons, as it could otherwise equal the handle
    // of a panel that is not there.
    if (panel <= 0) return false;
    if (panel == PanelHandle(PanelId::defectdef)) {
        *s = {panel, PANEL_DEFECTDEF_GRADEDON, PANEL_DEFECTDEF_DENSITYLAW, PANEL_DEFECTDEF_NTOTALA,
              PANEL_DEFECTDEF_NTOTALB, PANEL_DEFECTDEF_NPEAKA, PANEL_DEFECTDEF_NPEAKB, PANEL_DEFECTDEF_PEAKCAPTION,
              PANEL_DEFECTDEF_DENSITYCAPTION, PANEL_DEFECTDEF_METANOTE, PANEL_DEFECTDEF_DISTRIBUTION,
              PANEL_DEFECTDEF_EKAR};
        return true;
    }
    if (panel == PanelHandle(PanelId::multileveldef)) {
        *s = {panel, PANEL_MULTILEVELDEF_GRADEDON, PANEL_MULTILEVELDEF_DENSITYLAW, PANEL_MULTILEVELDEF_NTOTALA,
              PANEL_MULTILEVELDEF_NTOTALB, PANEL_MULTILEVELDEF_NPEAKA, PANEL_MULTILEVELDEF_NPEAKB,
              PANEL_MULTILEVELDEF_PEAKCAPTION, PANEL_MULTILEVELDEF_DENSITYCAPTION, PANEL_MULTILEVELDEF_METANOTE,
              PANEL_MULTILEVELDEF_DISTRIBUTION, PANEL_MULTILEVELDEF_EKAR};
        return true;
    }
    // The metastable panel edits a total density only: it has no peak fields, no note and no
    // distribution controls, hence the -1 entries.
    if (panel == PanelHandle(PanelId::metadefect)) {
        *s = {panel, PANEL_METADEFECT_GRADEDON, PANEL_METADEFECT_DENSITYLAW, PANEL_METADEFECT_NTOTALA,
              PANEL_METADEFECT_NTOTALB, -1, -1, -1, PANEL_METADEFECT_DENSITYCAPTION, -1, -1, -1};
        return true;
    }
    return false;
}

// Skips ids that are not positive, so that one list of controls can be applied to panels lacking
// some of them.
void Set(int panel, int control, CtrlAttr attr, int value)
{
    if (control > 0) SetCtrlAttribute(panel, control, attr, value);
}

// "effective medium" is offered to a density graded on the composition only.
void EffectiveMedium(int panel, int law, bool offered)
{
    // The entry is looked up by its value 6, not by its position, because AllowUniform adds and
    // removes the "uniform" entry and so shifts the positions. Calling this twice with the same
    // choice changes nothing the second time.
    int index = -1;
    const bool present = GetIndexFromValue(panel, law, &index, 6) >= 0 && index >= 0;
    if (offered && !present) {
        int items = 0;
        GetNumListItems(panel, law, &items);
        // The position is capped at the length of the list: with 5 entries the new one goes to
        // index 5, the end, and with 8 entries to index 6.
        InsertListItem(panel, law, std::min(6, items), "effective medium", 6);
    } else if (!offered && present) {
        DeleteListItem(panel, law, index, 1);
    }
}

// Tells whether the defect being edited takes part in a metastable transition of the current
// layer, as donor or as acceptor state. Only transitions with allowmeta equal to 1 count.
// SetVisibilityNtControls then replaces the density controls by a note.
bool PartOfMeta()
{
    const int d = editBuffers.current_defect[0].defectnumber;
    for (const MetaStableDefectParameters& t : current_layer.metadefect)
        if (t.allowmeta == 1 && (t.DonorDefect == d || t.AcceptorDefect == d)) return true;
    return false;
}

// The two fields of a pair (pure A / pure B, or left / right) in the grading mode's colour, with
// their captions and values.
void ShowFieldPair(int panel, int a, int b, int colour, const std::string& labelA, const std::string& labelB,
                   double valueA, double valueB)
{
    // Only colour, label and value are set here; visibility and dimming are left to
    // SetVisibilityNtControls and SetDimmingABControls.
    for (int f : {a, b}) {
        SetCtrlAttribute(panel, f, CtrlAttr::LabelColor, colour);
        SetCtrlAttribute(panel, f, CtrlAttr::TextColor, colour);
    }
    SetCtrlAttribute(panel, a, CtrlAttr::LabelText, labelA);
    SetCtrlAttribute(panel, b, CtrlAttr::LabelText, labelB);
    SetCtrlVal(panel, a, valueA);
    SetCtrlVal(panel, b, valueB);
}

}  // namespace

// ---- graded-on rings --------------------------------------------------------------------------------

void PossibleDopingGradingModes(int law)
{
    // Rebuilds both doping rings for a composition law. The shown modes have to be read before the
    // lists are cleared, since clearing loses them. Only the rings change here, not the edit
    // buffers: SetDopingGradingMode reads the ring and carries the mode into the profile.
    const int p = PanelHandle(PanelId::layerdef);
    if (p <= 0) return;
    // The rings keep the mode they show where the new entries still offer it.
    const int shownND = CtrlInt(p, PANEL_LAYERDEF_NDGRADEDON), shownNA = CtrlInt(p, PANEL_LAYERDEF_NAGRADEDON);
    // On a pure layer the composition entry is missing, so mode 0 falls back to uniform: law 10
    // with the ring at 0 gives 2. Modes 1 and 2 exist for every law and are kept.
    const auto restore = [p, law](int ring, int mode) { SetCtrlVal(p, ring, Pure(law) && mode == 0 ? 2 : mode); };
    for (int ring : {PANEL_LAYERDEF_NDGRADEDON, PANEL_LAYERDEF_NAGRADEDON}) ClearListCtrl(p, ring);
    // The second letter tells the two names apart and so selects the ring. Index -1 appends, which
    // gives the order uniform, composition, position; the values 2, 0 and 1 identify the entries,
    // not their places.
    for (const char* s : {"ND", "NA"}) {
        const int ring = s[1] == 'D' ? PANEL_LAYERDEF_NDGRADEDON : PANEL_LAYERDEF_NAGRADEDON;
        InsertListItem(p, ring, -1, Fmt("no %s grading (uniform)", s), 2);
    }
    if (!Pure(law))
        for (const char* s : {"ND", "NA"})
            InsertListItem(p, s[1] == 'D' ? PANEL_LAYERDEF_NDGRADEDON : PANEL_LAYERDEF_NAGRADEDON, -1,
                           Fmt("%s grading dependent: on composition y: %s (y)", s, s), 0);
    for (const char* s : {"ND", "NA"})
        InsertListItem(p, s[1] == 'D' ? PANEL_LAYERDEF_NDGRADEDON : PANEL_LAYERDEF_NAGRADEDON, -1,
                       Fmt("%s grading dependent: on position x: %s (x)", s, s), 1);
    restore(PANEL_LAYERDEF_NDGRADEDON, shownND);
    restore(PANEL_LAYERDEF_NAGRADEDON, shownNA);
}

// Does the same for the density rings of the bulk and multi-level panels, each keeping its own
// shown mode. The metastable panel's ring is not handled here; its entries are rebuilt by
// AllowCompositionGrading.
void PossibleNtGradingModes(int law)
{
    const int rings[2][2] = {{PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_GRADEDON},
                             {PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_GRADEDON}};
    for (const auto& r : rings) {
        // Either panel may be absent; the other is still updated.
        if (r[0] <= 0) continue;
        const int shown = CtrlInt(r[0], r[1]);
        ClearListCtrl(r[0], r[1]);
        InsertListItem(r[0], r[1], -1, "no Nt grading (uniform)", 2);
        if (!Pure(law)) InsertListItem(r[0], r[1], -1, "Nt grading dependent: on composition y: Nt (y)", 0);
        InsertListItem(r[0], r[1], -1, "Nt grading dependent: on position x: Nt (x)", 1);
        SetCtrlVal(r[0], r[1], Pure(law) && shown == 0 ? 2 : shown);
    }
}

// Rebuilds one graded-on ring and selects the given mode; returns 0, or -1 if the panel or ring
// carries no density mode. The mode is written as given, without the fallback to uniform that the
// two functions above apply, so it should be one the law offers.
int AllowCompositionGrading(int panel, int ring, int law, int mode)
{
    std::string y, x, u;
    if (panel <= 0) return -1;
    if (panel == PanelHandle(PanelId::layerdef) && (ring == PANEL_LAYERDEF_NAGRADEDON || ring == PANEL_LAYERDEF_NDGRADEDON)) {
        const char* s = ring == PANEL_LAYERDEF_NAGRADEDON ? "NA" : "ND";
        y = Fmt("%s grading dependent: on composition y: %s (y)", s, s);
        x = Fmt("%s grading dependent on position x: %s (x)", s, s);
        u = Fmt("no %s grading (uniform)", s);
    } else if (panel == PanelHandle(PanelId::defectdef) || panel == PanelHandle(PanelId::multileveldef) || panel == PanelHandle(PanelId::metadefect)) {
        y = "Nt grading dependent: on composition y: Nt (y)";
        x = "Nt grading dependent on position x: Nt (x)";
        u = "no Nt grading (uniform)";
    } else {
        return -1;
    }
    ClearListCtrl(panel, ring);
    int at = 0;
    // The running index closes the gap when the composition entry is left out: position is at 0
    // and uniform at 1 on a pure layer, otherwise they are at 1 and 2.
    if (!Pure(law)) InsertListItem(panel, ring, at++, y, 0);
    InsertListItem(panel, ring, at++, x, 1);
    InsertListItem(panel, ring, at, u, 2);
    SetCtrlVal(panel, ring, mode);
    return 0;
}

// ---- the handlers ------------------------------------------------------------------------------------

int SetNtGradingMode(int panel, int control, int event, void*, int, int eventData2)
{
    // Switches a defect density to the mode its ring shows. It settles the two end values and the
    // law, stores them in the edit buffer, then brings the fields, colours, law ring and
    // visibility into line. The bulk and multi-level panels show the same density and are updated
    // together; the metastable panel is updated alone.
    if (event != EVENT_COMMIT) return 0;
    NtSet s;
    if (!NtSetOf(panel, &s)) return 0;
    // The ring of an open layer panel takes precedence over the layer record, so that a
    // composition law chosen there but not yet stored already counts.
    const int compositionLaw = PanelHandle(PanelId::layerdef) > 0 ? CtrlInt(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW)
                                                       : current_layer.composition.law;
    const bool pureA = compositionLaw == 0, pureB = compositionLaw == 10;
    const int mode = CtrlInt(panel, control);
    AllowCompositionGrading(panel, control, compositionLaw, mode);
    // A negative eventData2 is the caller's sign that the profile in the edit buffer is leading
    // and the fields must follow it. Otherwise the fields and the law ring are leading.
    const bool fromProfile = eventData2 < 0;
    // One buffer serves all three panels, so it must hold the density of the panel that is
    // calling.
    Profile& P = gradedEdit.Nt;
    double A = 0.0, Bv = 0.0;
    int law = 0;
    std::string labelA, labelB;
    if (mode == 0 || mode == 1) {
        labelA = mode == 0 ? "pure A (y=0)" : "Left (x=0)";
        labelB = mode == 0 ? "pure B (y=1)" : "Right (x=1)";
        P.gradedOn = mode;
        // The profile keeps separate pairs for the two modes: valueA and valueB at y=0 and y=1,
        // left and right at x=0 and x=1. The mode decides which pair the fields show.
        if (fromProfile) {
            A = mode == 0 ? P.valueA : P.left;
            Bv = mode == 0 ? P.valueB : P.right;
        } else {
            A = CtrlReal(panel, s.totalA);
            Bv = CtrlReal(panel, s.totalB);
            P.law = CtrlInt(panel, s.law);
        }
        law = P.law;
        EffectiveMedium(panel, s.law, mode == 0);
    } else {
        labelA = "uniform Nt";
        labelB = "";
        const bool both = panel == PanelHandle(PanelId::defectdef) || panel == PanelHandle(PanelId::multileveldef);
        if (both) {
            SetCtrlVal(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_DENSITYLAW, 0);
            SetCtrlVal(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_DENSITYLAW, 0);
        } else {
            SetCtrlVal(panel, s.law, 0);
        }
        law = 0;
        if (!fromProfile) {
            A = CtrlReal(panel, s.totalA);
            Bv = CtrlReal(panel, s.totalB);
            P.gradedOn = 2;
            P.law = 0;
        } else {
            // For pure A only the first value is needed, as the law 0 step further on copies it to
            // the second. Pure B uses valueB for both, any other composition valueA.
            if (pureA) A = P.valueA;
            else if (pureB) A = Bv = P.valueB;
            else {
                A = Bv = P.valueA;
                P.gradedOn = 2;
                P.law = 0;
            }
        }
        // A uniform density on a pure-B layer is entered in its second field.
        const double v = pureB ? (fromProfile ? P.valueB : Bv) : A;
        // A uniform density has the same value at both positions. The pure values are overwritten
        // only when the fields are leading: a pure-B layer with 1e15 in its second field gets 1e15
        // in all four members. When the profile is leading, its valueA and valueB survive.
        P.left = P.right = v;
        if (!fromProfile) {
            P.valueA = P.valueB = v;
        }
    }
    // Law 0 means one value, so both fields must agree. The first field wins, except for a uniform
    // density on pure B, where the second is the visible one. For example, A = 1e14 and B = 3e14
    // in mode 1 become 1e14 twice.
    if (law == 0) {
        if (mode == 2 && pureB) A = Bv;
        else Bv = A;
    }
    P.gradedOn = mode;
    P.law = law;
    const int colour = ModeColour(mode);
    if (panel == PanelHandle(PanelId::defectdef) || panel == PanelHandle(PanelId::multileveldef)) {
        for (int q : {PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef)}) {
            NtSet t;
            if (!NtSetOf(q, &t)) continue;
            SetCtrlAttribute(q, t.law, CtrlAttr::TextColor, colour);
            ShowFieldPair(q, t.totalA, t.totalB, colour, labelA, labelB, A, Bv);
            SetDimmingABControls(q, t.totalA, t.totalB, P);
            SetCtrlVal(q, t.ring, mode);
            SetCtrlVal(q, t.law, law);
        }
        // The levels of a defect share one density profile, so each gets a copy.
        for (auto& level : editBuffers.current_defect) level.Nt = P;
        // These are read from the panel that raised the event. Both panels in this branch have the
        // controls, so the ids are not -1.
        const int distribution = CtrlInt(panel, s.distribution);
        const double ekar = CtrlReal(panel, s.ekar);
        // The total fields must have been filled before this, because AllowUniform compares what
        // the fields show to decide whether the law ring offers "uniform". A panel that is absent
        // is ignored there.
        AllowUniform(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA, EVENT_COMMIT, nullptr, 0, 0);
        AllowUniform(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_NTOTALA, EVENT_COMMIT, nullptr, 0, 0);
        // Peak density is the total times this factor, which depends on the shape of the energy
        // distribution and its characteristic energy. The peak fields are derived from the totals
        // here, not read.
        const double r = PeakToTotal(distribution, ekar);
        for (int q : {PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef)}) {
            NtSet t;
            if (!NtSetOf(q, &t)) continue;
            SetCtrlAttribute(q, t.densityCaption, CtrlAttr::TextColor, colour);
            SetCtrlAttribute(q, t.peakCaption, CtrlAttr::TextColor, colour);
            ShowFieldPair(q, t.peakA, t.peakB, colour, labelA, labelB, A * r, Bv * r);
        }
        // Distribution 0 has no separate peak to show; any other value makes the peak fields
        // visible.
        const int distributed = distribution != 0 ? 1 : 0;
        const int meta = PartOfMeta() ? 1 : 0;
        SetVisibilityNtControls(compositionLaw, mode, law, distributed, meta, PanelHandle(PanelId::defectdef));
        SetVisibilityNtControls(compositionLaw, mode, law, distributed, meta, PanelHandle(PanelId::multileveldef));
    } else {
        SetCtrlAttribute(panel, s.law, CtrlAttr::TextColor, colour);
        SetCtrlAttribute(panel, s.densityCaption, CtrlAttr::TextColor, colour);
        ShowFieldPair(panel, s.totalA, s.totalB, colour, labelA, labelB, A, Bv);
        SetDimmingABControls(panel, s.totalA, s.totalB, P);
        SetCtrlVal(panel, s.ring, mode);
        SetCtrlVal(panel, s.law, law);
        editBuffers.current_metadef.Ntotal = P;
        AllowUniform(panel, s.totalA, EVENT_COMMIT, nullptr, 0, 0);
        // AllowUniform may have changed the law or the values in the edit buffer, so the
        // metastable copy is taken again after it.
        editBuffers.current_metadef.Ntotal = P;
        SetVisibilityNtControls(compositionLaw, mode, law, 0, 0, panel);
    }
    return 0;
}

// Switches the donor or acceptor density to the mode its ring shows, and finally copies the edit
// buffer into the current layer's material. SetVisibilityGradingControls relies on that copy when
// it reads the modes back from the layer. Other panels, rings and events are ignored.
int SetDopingGradingMode(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::layerdef) || panel <= 0) return 0;
    const bool na = control == PANEL_LAYERDEF_NAGRADEDON;
    if (!na && control != PANEL_LAYERDEF_NDGRADEDON) return 0;
    Profile& P = na ? gradedEdit.Na : gradedEdit.Nd;
    const int law = na ? PANEL_LAYERDEF_NALAW : PANEL_LAYERDEF_NDLAW;
    const int fieldA = na ? PANEL_LAYERDEF_NAA : PANEL_LAYERDEF_NDA;
    const int fieldB = na ? PANEL_LAYERDEF_NAB : PANEL_LAYERDEF_NDB;
    const char* word = na ? "acceptor" : "donor";
    const char* symbol = na ? "NA" : "ND";
    const int compositionLaw = CtrlInt(panel, PANEL_LAYERDEF_COMPOSITIONLAW);
    const int mode = CtrlInt(panel, control);
    AllowCompositionGrading(panel, control, compositionLaw, mode);
    P.gradedOn = mode;
    std::string label;
    if (mode == 0) {
        label = Fmt("shallow %s density %s(y) (1/cm3)", word, symbol);
        EffectiveMedium(panel, law, true);
    } else if (mode == 1) {
        label = Fmt("shallow %s density %s(x) (1/cm3)", word, symbol);
        EffectiveMedium(panel, law, false);
    } else {
        // Uniform resets the law in both the ring and the buffer. The dimming is refreshed as
        // well, because a previous law 12 would have left the two fields dimmed.
        SetCtrlVal(panel, law, 0);
        label = Fmt("shallow uniform %s density %s (1/cm3)", word, symbol);
        P.gradedOn = 2;
        P.law = 0;
        SetCtrlVal(panel, control, 2);
        SetCtrlVal(panel, law, 0);
        SetDimmingABControls(panel, fieldA, fieldB, P);
    }
    // This looks at the composition law stored in the layer, not at the ring. If that composition
    // varies (not 0, 10 or 11) and the two fields differ, say 1e16 and 1e17, law 0 cannot describe
    // them, so law 1 takes its place.
    const int own = current_layer.composition.law;
    if (P.law == 0 && mode == 2 && own != 0 && own != 10 && own != 11 && CtrlReal(panel, fieldA) != CtrlReal(panel, fieldB)) {
        P.law = 1;
        SetCtrlVal(panel, law, 1);
    }
    // The caption of the two fields carries the mode: their label is the first field's.
    SetCtrlAttribute(panel, fieldA, CtrlAttr::LabelText, label);
    SetCtrlAttribute(panel, fieldA, CtrlAttr::LabelColor, ModeColour(mode));
    SetCtrlAttribute(panel, law, CtrlAttr::TextColor, ModeColour(mode));
    SetVisibilityDopingControls(compositionLaw, mode, CtrlInt(panel, law), panel, control);
    (na ? current_layer.material.Na : current_layer.material.Nd) = P;
    return 0;
}

// ---- visibility ----------------------------------------------------------------------------------------

void SetVisibilityNtControls(int compositionLaw, int mode, int law, int distributed, int partOfMeta, int panel)
{
    // Shows the density controls that make sense for a mode and composition, and dims the fields
    // that cannot be typed in. Ids of -1 are passed over by Set.
    NtSet s;
    if (!NtSetOf(panel, &s)) return;
    // The metastable panel edits the transition's own density and has no note to show in its
    // place, so the flag is dropped for it.
    if (panel == PanelHandle(PanelId::metadefect)) partOfMeta = 0;
    // The density of a defect that belongs to a transition is not edited here: everything about it
    // is hidden and the note takes its place.
    if (partOfMeta) {
        for (int c : {s.ring, s.law, s.totalA, s.totalB, s.peakA, s.peakB, s.peakCaption, s.densityCaption})
            Set(panel, c, CtrlAttr::Visible, 0);
        Set(panel, s.note, CtrlAttr::Visible, 1);
        return;
    }
    Set(panel, s.ring, CtrlAttr::Visible, 1);
    Set(panel, s.note, CtrlAttr::Visible, 0);
    Set(panel, s.densityCaption, CtrlAttr::Visible, 1);
    Set(panel, s.law, CtrlAttr::Visible, mode != 2 ? 1 : 0);
    // A uniform density needs one field: the second on pure B, the first on every other
    // composition. With mode 2 and law 10 this gives a = 0, b = 1; with mode 2 and law 0, a = 1, b
    // = 0. Graded densities show both.
    const int a = !(mode == 2 && compositionLaw == 10) ? 1 : 0;
    const int b = !(mode == 2 && compositionLaw != 10) ? 1 : 0;
    Set(panel, s.totalA, CtrlAttr::Visible, a);
    Set(panel, s.totalB, CtrlAttr::Visible, b);
    Set(panel, s.peakA, CtrlAttr::Visible, a && distributed);
    Set(panel, s.peakB, CtrlAttr::Visible, b && distributed);
    Set(panel, s.peakCaption, CtrlAttr::Visible, distributed);
    // Under law 12 the fields are for display only, the same rule as in SetDimmingABControls.
    const int dim = law == 12 ? 1 : 0;
    for (int c : {s.totalA, s.totalB, s.peakA, s.peakB}) Set(panel, c, CtrlAttr::Dimmed, dim);
}

// The ring tells which doping is meant; any other ring leaves the panel alone. The
// fourth-from-last law argument of the callers is not used, since visibility depends on mode and
// composition only.
void SetVisibilityDopingControls(int compositionLaw, int mode, int, int panel, int ring)
{
    int law = 0, a = 0, b = 0;
    if (ring == PANEL_LAYERDEF_NAGRADEDON) law = PANEL_LAYERDEF_NALAW, a = PANEL_LAYERDEF_NAA, b = PANEL_LAYERDEF_NAB;
    else if (ring == PANEL_LAYERDEF_NDGRADEDON) law = PANEL_LAYERDEF_NDLAW, a = PANEL_LAYERDEF_NDA, b = PANEL_LAYERDEF_NDB;
    else return;
    SetCtrlAttribute(panel, ring, CtrlAttr::Visible, 1);
    SetCtrlAttribute(panel, law, CtrlAttr::Visible, mode != 2 ? 1 : 0);
    SetCtrlAttribute(panel, a, CtrlAttr::Visible, !(mode == 2 && compositionLaw == 10) ? 1 : 0);
    SetCtrlAttribute(panel, b, CtrlAttr::Visible, !(mode == 2 && compositionLaw != 10) ? 1 : 0);
}

void SetDimmingABControls(int panel, int fieldA, int fieldB, const Profile& p)
{
    if (panel <= 0) return;
    // Law 12 makes the fields read-only. When graded on composition they are first refreshed from
    // the profile's pure values; in the other modes they keep what they show.
    if (p.law == 12) {
        if (p.gradedOn == 0) {
            SetCtrlVal(panel, fieldA, p.valueA);
            SetCtrlVal(panel, fieldB, p.valueB);
        }
        SetCtrlAttribute(panel, fieldA, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(panel, fieldB, CtrlAttr::Dimmed, 1);
    } else {
        SetCtrlAttribute(panel, fieldA, CtrlAttr::Dimmed, 0);
        SetCtrlAttribute(panel, fieldB, CtrlAttr::Dimmed, 0);
    }
}

namespace {

// The layer panel's controls besides the graded quantities' that show only for pure A or pure B:
// the absorption of either pure material and the composition at either side.
constexpr int kPureAOnly[] = {PANEL_LAYERDEF_ABSFROMFILEA, PANEL_LAYERDEF_ABSAA, PANEL_LAYERDEF_ABSAB,
                              PANEL_LAYERDEF_ABSFILEA,     PANEL_LAYERDEF_C114, PANEL_LAYERDEF_COMPOSITIONLEFT};
constexpr int kPureBOnly[] = {PANEL_LAYERDEF_ABSFROMFILEB, PANEL_LAYERDEF_ABSBA, PANEL_LAYERDEF_ABSBB,
                              PANEL_LAYERDEF_ABSFILEB,     PANEL_LAYERDEF_C38,  PANEL_LAYERDEF_COMPOSITIONRIGHT};

}  // namespace

void SetVisibilityGradingControls(int law)
{
    // Adapts the whole layer panel, and the density controls of the defect panels, to a
    // composition law.
    const int p = PanelHandle(PanelId::layerdef);
    if (p <= 0) return;
    // The doping handlers run first: they reread the graded-on rings and store the modes in the
    // layer, which the visibility calls at the end of this function use.
    SetDopingGradingMode(p, PANEL_LAYERDEF_NDGRADEDON, EVENT_COMMIT, nullptr, 0, 0);
    SetDopingGradingMode(p, PANEL_LAYERDEF_NAGRADEDON, EVENT_COMMIT, nullptr, 0, 0);
    // a, b and g stand for pure-A controls, pure-B controls and law rings. Law 0 gives 1, 0, 0;
    // law 10 gives 0, 1, 0; any other law, including the uniform mixture 11, shows all three.
    const int a = law == 10 ? 0 : 1, b = law == 0 ? 0 : 1, g = Pure(law) ? 0 : 1;
    int colour = kBlack;
    std::string text;
    if (law == 0) {
        text = "The layer is pure A: y = 0, uniform";
        SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONLEFT, 0.0);
    } else if (law == 10) {
        text = "The layer is pure B: y = 1, uniform";
        SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONRIGHT, 1.0);
    } else if (law == 11) {
        text = "Uniform composition y =";
        // A uniform mixture has one y, so the right side takes over the left: 0.3 on the left puts
        // 0.3 on the right.
        SetCtrlVal(p, PANEL_LAYERDEF_COMPOSITIONRIGHT, CtrlReal(p, PANEL_LAYERDEF_COMPOSITIONLEFT));
    } else {
        text = "Composition y at left and right side of layer";
        colour = kRed;
    }
    for (int c : {PANEL_LAYERDEF_COMPOSITIONLEFT, PANEL_LAYERDEF_COMPOSITIONRIGHT})
        SetCtrlAttribute(p, c, CtrlAttr::TextColor, colour);
    SetCtrlAttribute(p, PANEL_LAYERDEF_COMPOSITIONLAW, CtrlAttr::LabelText, "composition y: " + text);
    SetCtrlAttribute(p, PANEL_LAYERDEF_COMPOSITIONLAW, CtrlAttr::LabelColor, colour);
    for (int c : kPureAOnly) SetCtrlAttribute(p, c, CtrlAttr::Visible, a);
    for (int c : kPureBOnly) SetCtrlAttribute(p, c, CtrlAttr::Visible, b);
    SetCtrlAttribute(p, PANEL_LAYERDEF_ABSORPTIONLAW, CtrlAttr::Visible, g);
    // The doping's controls follow its own grading mode (SetVisibilityDopingControls below).
    for (const DeviceQuantity* q : LayerEditorRows()) {
        if (q->layerEditor.mode != 0) continue;
        SetCtrlAttribute(p, q->layerEditor.pureA, CtrlAttr::Visible, a);
        SetCtrlAttribute(p, q->layerEditor.pureB, CtrlAttr::Visible, b);
        SetCtrlAttribute(p, q->layerEditor.law, CtrlAttr::Visible, g);
    }
    // The first level stands for the whole defect, as the density is the same for its levels.
    const int distributed = editBuffers.current_defect[0].energy.distribution != 0 ? 1 : 0;
    const int meta = PartOfMeta() ? 1 : 0;
    SetVisibilityNtControls(law, editBuffers.current_defect[0].Nt.gradedOn, editBuffers.current_defect[0].Nt.law,
                            distributed, meta, PanelHandle(PanelId::defectdef));
    SetVisibilityNtControls(law, editBuffers.current_defect[0].Nt.gradedOn, editBuffers.current_defect[0].Nt.law,
                            distributed, meta, PanelHandle(PanelId::multileveldef));
    SetVisibilityNtControls(law, editBuffers.current_metadef.Ntotal.gradedOn, editBuffers.current_metadef.Ntotal.law, 0,
                            0, PanelHandle(PanelId::metadefect));
    SetVisibilityDopingControls(law, current_layer.material.Na.gradedOn, current_layer.material.Na.law, p,
                                PANEL_LAYERDEF_NAGRADEDON);
    SetVisibilityDopingControls(law, current_layer.material.Nd.gradedOn, current_layer.material.Nd.law, p,
                                PANEL_LAYERDEF_NDGRADEDON);
}

void SetEnergyPropertiesOnPanels(EnergyType e)
{
    const int b = PanelHandle(PanelId::defectdef), m = PanelHandle(PanelId::multileveldef);
    // Both panels are filled from the same energy record, so nothing is done unless both exist.
    if (b <= 0 || m <= 0) return;
    // Limits the values to the range of entries accepted here, so that an out-of-range record
    // still selects one.
    const int d = std::clamp(e.distribution, 0, 4), ref = std::clamp(e.energyReference, 0, 2);
    SetCtrlVal(b, PANEL_DEFECTDEF_DISTRIBUTION, d);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_DISTRIBUTION, d);
    SetCtrlVal(b, PANEL_DEFECTDEF_REFERENCE, ref);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_REFERENCE, ref);
    // A zero or negative characteristic energy is shown as 0.1; the record itself is not changed,
    // as e is a copy.
    const double ekar = e.Ekar > 0.0 ? e.Ekar : 0.1;
    SetCtrlVal(b, PANEL_DEFECTDEF_EKAR, ekar);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_EKAR, ekar);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_ECOR, e.Ecor);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_ECORSWITCH, e.useCorrelationEnergy);
    SetCtrlVal(m, PANEL_MULTILEVELDEF_DEGENERACY, e.degeneracyFactorsOne);
    // Runs the switch's own handler, so the controls that depend on it follow the value just set.
    ToggleECorr(m, PANEL_MULTILEVELDEF_ECORSWITCH, EVENT_COMMIT, nullptr, 0, 0);
}

// ---- the uniform rule ----------------------------------------------------------------------------------

namespace {

// The graded material quantity whose pure-A or pure-B field on the layer panel is the control:
// the other field, the law ring and the edit buffer.
bool LayerRowOf(int control, int* partner, int* law, Profile** buffer)
{
    // Searches the rows of the quantity table. The buffer returned points into gradedEdit, so
    // writing through it changes the edit copy directly. On failure the three outputs are left as
    // they were.
    for (const DeviceQuantity* q : LayerEditorRows()) {
        const DeviceQuantity::LayerEditorControls& r = q->layerEditor;
        if (control == r.pureA || control == r.pureB) {
            *partner = control == r.pureA ? r.pureB : r.pureA;
            *law = r.law;
            *buffer = &EditBuffer(*q);
            return true;
        }
    }
    return false;
}

}  // namespace

Profile* LayerFieldProfileBuffer(int control)
{
    // The partner and law are needed only to call the lookup and are dropped.
    int partner = 0, law = 0;
    Profile* buffer = nullptr;
    return LayerRowOf(control, &partner, &law, &buffer) ? buffer : nullptr;
}

int AllowUniform(int panel, int control, int event, void*, int, int)
{
    // Keeps the "uniform" entry of a law ring in step with its two value fields: it is offered
    // only while they are equal. On the defect panels the value of the committed side is also
    // stored in the density buffer.
    if (event != EVENT_COMMIT || panel <= 0) return 0;
    int partner = 0, law = 0, store = 0;   // store: the field whose total is kept
    bool sideA = true;
    Profile* buffer = &gradedEdit.Nt;
    if (panel == PanelHandle(PanelId::layerdef)) {
        if (!LayerRowOf(control, &partner, &law, &buffer)) return 0;
        // The layer panel's values are not stored here; only the law ring and the buffer's law are
        // handled.
        store = -1;
    } else if (panel == PanelHandle(PanelId::defectdef)) {
        law = PANEL_DEFECTDEF_DENSITYLAW;
        switch (control) {
        case PANEL_DEFECTDEF_NTOTALA: partner = PANEL_DEFECTDEF_NTOTALB, store = control; break;
        case PANEL_DEFECTDEF_NTOTALB: partner = PANEL_DEFECTDEF_NTOTALA, store = control, sideA = false; break;
        // For a peak field the peaks are compared, but the total of the same side is stored, so
        // the total field must already be up to date when this is called.
        case PANEL_DEFECTDEF_NPEAKA: partner = PANEL_DEFECTDEF_NPEAKB, store = PANEL_DEFECTDEF_NTOTALA; break;
        case PANEL_DEFECTDEF_NPEAKB:
            partner = PANEL_DEFECTDEF_NPEAKA, store = PANEL_DEFECTDEF_NTOTALB, sideA = false;
            break;
        default: return 0;
        }
    } else if (panel == PanelHandle(PanelId::multileveldef)) {
        law = PANEL_MULTILEVELDEF_DENSITYLAW;
        switch (control) {
        case PANEL_MULTILEVELDEF_NTOTALA: partner = PANEL_MULTILEVELDEF_NTOTALB, store = control; break;
        case PANEL_MULTILEVELDEF_NTOTALB:
            partner = PANEL_MULTILEVELDEF_NTOTALA, store = control, sideA = false;
            break;
        case PANEL_MULTILEVELDEF_NPEAKA: partner = PANEL_MULTILEVELDEF_NPEAKB, store = PANEL_MULTILEVELDEF_NTOTALA; break;
        case PANEL_MULTILEVELDEF_NPEAKB:
            partner = PANEL_MULTILEVELDEF_NPEAKA, store = PANEL_MULTILEVELDEF_NTOTALB, sideA = false;
            break;
        default: return 0;
        }
    } else if (panel == PanelHandle(PanelId::metadefect)) {
        law = PANEL_METADEFECT_DENSITYLAW;
        if (control == PANEL_METADEFECT_NTOTALA) partner = PANEL_METADEFECT_NTOTALB, store = control;
        else if (control == PANEL_METADEFECT_NTOTALB) partner = PANEL_METADEFECT_NTOTALA, store = control, sideA = false;
        else return 0;
    } else {
        return 0;
    }
    // The comparison is exact, on the values in the fields. Law 12 never counts as equal, since
    // its fields do not define the profile.
    const bool equal = buffer->law != 12 && CtrlReal(panel, control) == CtrlReal(panel, partner);
    int items = 0, found = -1;
    GetNumListItems(panel, law, &items);
    for (int k = 0; k < items && found < 0; ++k) {
        int v = -1;
        GetValueFromIndex(panel, law, k, &v);
        if (v == 0) found = k;
    }
    // With unequal values, 1e15 and 2e15 for example, law 0 is no longer possible and becomes 1.
    // The ring is set again because the deleted entry may have been the selected one.
    if (found >= 0 && !equal) {
        DeleteListItem(panel, law, found, 1);
        if (buffer->law == 0) buffer->law = 1;
        SetCtrlVal(panel, law, buffer->law);
    } else if (found < 0 && equal) {
        // Equal values only make "uniform" available; the law in the buffer stays as it was and is
        // selected again after the insertion.
        InsertListItem(panel, law, 0, "uniform", 0);
        SetCtrlVal(panel, law, buffer->law);
    }
    if (store > 0) {
        const double v = CtrlReal(panel, store);
        (sideA ? buffer->valueA : buffer->valueB) = v;
        if (buffer->gradedOn == 1) (sideA ? buffer->left : buffer->right) = v;
        // In uniform mode the first field is the density everywhere, so it fills the other three
        // members too.
        if (buffer->gradedOn == 2 && sideA) buffer->valueB = buffer->left = buffer->right = v;
    }
    return 0;
}

int WarnForImplicitChanges(GradingInfo& info, const Profile& old, LayerParameters& layer)
{
    // Returns 1 only if the user was asked and agreed. It returns 0 both when no question was
    // needed and when the user refused; a refusal shows only in the profile being put back to the
    // old one.
    if (info.quantity != QUANTITY_COMPOSITION) return 0;
    const bool pure = info.profile.law == 0 || info.profile.law == 10;
    // Graded-on kind 0 is a dependence on y, which loses its meaning once the composition is pure.
    bool graded = layer.material.Na.gradedOn == 0 || layer.material.Nd.gradedOn == 0;
    // Keeps the count within the defect array. Checking level 0 is enough because the levels share
    // one density profile.
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int i = 0; i < n; ++i)
        if (layer.srh[i][0].Nt.gradedOn == 0) graded = true;
    for (const MetaStableDefectParameters& t : layer.metadefect)
        if (t.Ntotal.gradedOn == 0) graded = true;
    if (!pure || !graded) return 0;
    if (ConfirmPopup("Caution!", "This action will lead to implicit changes in the grading setting of defects/doping "
                                 "which cannot be undone.\nAre you sure you want to continue?") == 1)
        return 1;
    info.profile = old;
    return 0;
}
