// The metastable-transition editor: a layer's transition ties a defect in its acceptor-like
// configuration to another in its donor-like one. The editor offers only the pairs the layer's
// defects make possible, shows the cross sections of the two levels involved, keeps two of the
// five activation energies computed from the others and the band gap, and edits the total
// density of the transition.
#include <algorithm>
#include <optional>
#include <string>

#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "editors/navigation.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "physics/activation_energy.h"
#include "physics/profile_conversions.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

// The handle is not positive while the panel is not loaded, so code that can run without the panel
// tests it for > 0 first.
int MetaPanel() { return PanelHandle(PanelId::metadefect); }

// Index 0 picks the controls of the first transition and any other value those of the second, so
// callers check the index before they come here.
int EditButton(int index) { return index == 0 ? PANEL_LAYERDEF_META1_B : PANEL_LAYERDEF_META2_B; }
int AllowSwitch(int index) { return index == 0 ? PANEL_LAYERDEF_META1_A : PANEL_LAYERDEF_META2_A; }
int Notice(int index) { return index == 0 ? PANEL_LAYERDEF_META1_C : PANEL_LAYERDEF_META2_C; }

// Does nothing while the layer panel is not loaded, so opening and closing a transition can call
// it without a check of their own.
void DimMetaDefectButton(int index, int dim)
{
    if (PanelHandle(PanelId::layerdef) > 0) SetCtrlAttribute(PanelHandle(PanelId::layerdef), EditButton(index), CtrlAttr::Dimmed, dim);
}

// Takes the right-hand value of the gap profile as the one gap for the energy relations, also when
// the gap of the layer is graded.
double BandGap() { return current_layer.material.Eg.right; }

// Copies the five energies from the edit buffer to the panel. UpdateActivationEnergies reads them
// back from the panel, so this has to run after any change made to the buffer alone, or the older
// numbers on the panel would win.
void ShowEnergies()
{
    const MetaStableDefectParameters& m = editBuffers.current_metadef;
    SetCtrlVal(MetaPanel(), PANEL_METADEFECT_EEC, m.Eact_EC);
    SetCtrlVal(MetaPanel(), PANEL_METADEFECT_EHE, m.Eact_HE);
    SetCtrlVal(MetaPanel(), PANEL_METADEFECT_EEE, m.Eact_EE);
    SetCtrlVal(MetaPanel(), PANEL_METADEFECT_EHC, m.Eact_HC);
    SetCtrlVal(MetaPanel(), PANEL_METADEFECT_ETR, m.Eact_TR);
}

// The level of a defect whose transition is t, or null when the defect has none (its levels
// need not be consecutive when read from a file).
const BulkRecombinationParameters* LevelWithTransition(int defect, int t)
{
    // Defect numbers can be negative while no pair has been chosen, so the range is checked before
    // the number is used as an index.
    if (defect < 0 || defect >= MAX_BULK_DEFECTS) return nullptr;
    const auto& levels = current_layer.srh[static_cast<std::size_t>(defect)];
    // Consecutive levels go down by one transition type per level, which gives the position
    // directly: with level 0 at type 4, type 3 is expected at k = 1.
    const int k = levels[0].aard - t;
    // The computed position is only a guess. It counts when it lies inside the array and the level
    // count and the level there really has transition t.
    if (k >= 0 && k < MAX_DEFECT_LEVELS && k < levels[0].numberOfLevels && levels[k].aard == t) return &levels[k];
    // For levels that are not consecutive the used ones are searched in turn; the clamp keeps a
    // count read from elsewhere inside the array.
    for (int j = 0; j < std::clamp(levels[0].numberOfLevels, 0, MAX_DEFECT_LEVELS); ++j)
        if (levels[j].aard == t) return &levels[j];
    return nullptr;
}

// A number outside the range of its quantity is refused: the transition keeps the value it had.
// The density goes back whole, with its grading.
void KeepValuesInRange(MetaStableDefectParameters& t, const MetaStableDefectParameters& before)
{
    for (const DeviceQuantity& q : DeviceQuantities()) {
        // The quantity table also describes other records; only its metastable entries can be
        // looked up in this structure.
        if (q.record != QuantityRecord::Metastable) continue;
        std::optional<std::string> refusal;
        if (q.metaProfile != nullptr) {
            const Profile& p = t.*q.metaProfile;
            // A profile is judged on its four values and the first refusal is kept, so the message
            // names one value even when several are out of range.
            for (double v : {p.valueA, p.valueB, p.left, p.right})
                if (!refusal) refusal = QuantityRefusal(q, v);
            // The whole profile is put back, because restoring one end alone would mix old and new
            // numbers in one grading.
            if (refusal) t.*q.metaProfile = before.*q.metaProfile;
        } else if (double* v = QuantityNumber(t, q)) {
            refusal = QuantityRefusal(q, *v);
            if (refusal) *v = *QuantityNumber(before, q);
        }
        // Reported per quantity, so one accept can give several messages while the values within
        // range are still stored.
        if (refusal) ReportInputRefused("Metastable transition", *refusal + ": the transition keeps its value.");
    }
}

}  // namespace

// Set by PrepareMetadefpanel and put back to 0 by ResetMetaEditors. Closing the editor does not
// clear it, so it then still gives the transition opened last.
int OpenMetaTransition() { return editorSession.openTransition; }

// Packs a pair and its charge state into one integer that serves as the list value. The acceptor
// defect is in state q - 2 and the donor defect in state q. The defect numbers are base-7 digits,
// so the code can be undone for numbers 0 to 6.
int MakeMetaRingCode(int donor, int acceptor, int q, std::string* label)
{
    // For donor 2, acceptor 1 and q = 4 this gives 196 + 7 + 2 = 205; interpreteMetaRingCode gets
    // back 205 % 7 = 2, 29 % 7 = 1 and 205 / 49 = 4.
    const int code = q * 49 + acceptor * 7 + donor;
    // A null label asks for the code alone, as fill_meta_chargestates does when it looks up the
    // current pair.
    if (label) {
        // State q - 2 is used as an index below, so q must be at least 2. The code is returned
        // even when the label holds the error text.
        if (q < 2 || q >= NCHARGETYPE) {
            *label = "Error in MakeMetaRingCode";
        } else {
            const char* lower = chargeTypeStrings[static_cast<std::size_t>(q - 2)];
            const char* upper = chargeTypeStrings[static_cast<std::size_t>(q)];
            *label = Fmt("Transition %s/%s:\t between defect %i (state %s) Acceptor and defect %i (state %s) Donor",
                         lower, upper, acceptor + 1, lower, donor + 1, upper);
        }
    }
    return code;
}

// Inverse of MakeMetaRingCode. The three results are written without a test, so none of the
// pointers may be null.
void interpreteMetaRingCode(int code, int* donor, int* acceptor, int* q)
{
    *donor = code % 7;
    *acceptor = (code / 7) % 7;
    *q = code / 49;
}

// Translates between the choice number on the panel and the two flags that mark the computed
// energies. Direction 1 goes from choice to flags, any other value from flags to choice. The table
// has no entry for EC with EE or for HC with HE.
void interpretEactgiven(int* choice, std::array<std::int8_t, 5>& f, int direction)
{
    // Flags in the order TR, EC, EE, HC, HE.
    static constexpr int kPairs[8][2] = {{2, 4}, {2, 3}, {1, 4}, {1, 3}, {0, 4}, {0, 3}, {0, 2}, {0, 1}};
    if (direction == 1) {
        // A choice outside 0 to 7 is treated as choice 0, which marks EE and HE.
        const int c = *choice >= 0 && *choice <= 7 ? *choice : 0;
        f = {0, 0, 0, 0, 0};
        f[kPairs[c][0]] = 1;
        f[kPairs[c][1]] = 1;
        return;
    }
    // Walks the table backwards, TR first. Flags TR and HC skip the tests on f[1] and f[2] and
    // give choice 5, matching the pair {0, 3}. With no flag set the result is choice 0.
    if (f[0]) *choice = f[1] ? 7 : f[2] ? 6 : f[3] ? 5 : 4;
    else if (f[1]) *choice = f[3] ? 3 : 2;
    else *choice = f[3] ? 1 : 0;
}

// Fills the transition list with the pairs the given layer allows and returns their number. The
// current choice is read from editBuffers.current_metadef and not from the layer, and it is
// replaced there when it is not on offer, so callers must load that buffer first.
int fill_meta_chargestates(LayerParameters& layer, int index)
{
    const int p = MetaPanel();
    // The pairs are worked out without a panel too; only the list itself depends on it.
    if (p > 0) ClearListCtrl(p, PANEL_METADEFECT_TRANSITION);
    // low[d][c] says defect d has a transition whose lower state is c, high[d][c] one whose upper
    // state is c. A transition of type t joins states t - 1 and t.
    bool low[MAX_BULK_DEFECTS][NCHARGETYPE] = {}, high[MAX_BULK_DEFECTS][NCHARGETYPE] = {};
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    const MetaStableDefectParameters& other = layer.metadefect[static_cast<std::size_t>(index == 0 ? 1 : 0)];
    for (int d = 0; d < n; ++d) {
        const auto& levels = layer.srh[static_cast<std::size_t>(d)];
        // The first level decides for the whole defect: a neutral one has no charge to exchange,
        // and a defect with a distribution other than a single energy is not offered.
        if (levels[0].aard == DEFLEVTYPE_NEUTRAL || levels[0].energy.distribution != ENERGYDISTR_SINGLE) continue;
        // A defect can belong to one active transition at a time. When the other transition is
        // switched off, its defects are free again.
        if (other.allowmeta == 1 && (other.DonorDefect == d || other.AcceptorDefect == d)) continue;
        for (int k = 0; k < std::clamp(levels[0].numberOfLevels, 0, MAX_DEFECT_LEVELS); ++k) {
            const int t = levels[k].aard;
            // Types 1 and 6 set one flag each, because q runs from 2 to 6 below: high[d][1] and
            // low[d][5] would not be looked at.
            if (t == 1) low[d][0] = true;
            if (t >= 2 && t <= 5) low[d][t - 1] = high[d][t] = true;
            if (t == 6) high[d][6] = true;
        }
    }
    std::vector<int> codes;
    for (int a = 0; a < MAX_BULK_DEFECTS; ++a)
        for (int q = 2; q <= 6; ++q)
            for (int b = 0; b < MAX_BULK_DEFECTS; ++b) {
                // Two different defects are needed, the acceptor-like one reaching q - 2 and the
                // donor-like one reaching q. A type 3 level on defect a (states 2 and 3) and a
                // type 4 level on defect b (states 3 and 4) meet at q = 4.
                if (a == b || !low[a][q - 2] || !high[b][q]) continue;
                std::string label;
                const int code = MakeMetaRingCode(b, a, q, &label);
                codes.push_back(code);
                if (p > 0) InsertListItem(p, PANEL_METADEFECT_TRANSITION, -1, label, code);
            }
    // Without a pair the buffer keeps its defects and charge state; callers take a result below 1
    // as "not possible".
    if (codes.empty()) return 0;
    const int mine =
        MakeMetaRingCode(editBuffers.current_metadef.DonorDefect, editBuffers.current_metadef.AcceptorDefect,
                         editBuffers.current_metadef.DonorChargeState, nullptr);
    // Negative defect numbers must be ruled out apart from the search, since their code can equal
    // that of a real pair: q = 4, acceptor 1, donor -1 gives 202, which is also q = 4, acceptor 0,
    // donor 6.
    const bool offered = editBuffers.current_metadef.DonorDefect >= 0 &&
                         editBuffers.current_metadef.AcceptorDefect >= 0 &&
                         std::find(codes.begin(), codes.end(), mine) != codes.end();
    // A pair that is still possible is kept; otherwise the first one found takes its place, the
    // one with the lowest acceptor number.
    const int chosen = offered ? mine : codes.front();
    if (!offered)
        interpreteMetaRingCode(chosen, &editBuffers.current_metadef.DonorDefect,
                               &editBuffers.current_metadef.AcceptorDefect,
                               &editBuffers.current_metadef.DonorChargeState);
    if (p > 0) SetCtrlVal(p, PANEL_METADEFECT_TRANSITION, chosen);
    return static_cast<int>(codes.size());
}

// Takes the five energies and the reference from the panel, recomputes the two flagged ones and
// shows the result. It serves as a callback and is also called by UpdateCurrentMetaDef when the
// choice of computed energies or the capture process changes.
int UpdateActivationEnergies(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    MetaStableDefectParameters& m = editBuffers.current_metadef;
    m.Eact_EC = CtrlReal(MetaPanel(), PANEL_METADEFECT_EEC);
    m.Eact_HE = CtrlReal(MetaPanel(), PANEL_METADEFECT_EHE);
    m.Eact_EE = CtrlReal(MetaPanel(), PANEL_METADEFECT_EEE);
    m.Eact_HC = CtrlReal(MetaPanel(), PANEL_METADEFECT_EHC);
    m.Eact_TR = CtrlReal(MetaPanel(), PANEL_METADEFECT_ETR);
    m.TransitionEnergyReference = CtrlInt(MetaPanel(), PANEL_METADEFECT_REFERENCE);
    const double Eg = BandGap();
    const auto& f = m.EactComputed;
    if (f[0]) {
        // TR is computed first and from the carrier side that is fully given: the hole side when
        // EC or EE is the other computed energy, the electron side otherwise. The calls below then
        // find the new TR in m.
        if (f[1] || f[2]) RecalculateActivationEnergy(m, m.HoleProcess, 0, 0, Eg);
        else RecalculateActivationEnergy(m, m.ElectronProcess, 0, 1, Eg);
    }
    // At most one of these four runs when TR was computed; without TR one electron and one hole
    // energy are computed, each with the process of its own carrier.
    if (f[1]) RecalculateActivationEnergy(m, m.ElectronProcess, 1, 1, Eg);
    if (f[2]) RecalculateActivationEnergy(m, m.ElectronProcess, 2, 1, Eg);
    if (f[3]) RecalculateActivationEnergy(m, m.HoleProcess, 3, 0, Eg);
    if (f[4]) RecalculateActivationEnergy(m, m.HoleProcess, 4, 0, Eg);
    ShowEnergies();
    return 0;
}

// Handles the controls of the transition panel one by one and keeps the edit buffer in step.
// PrepareMetadefpanel calls it with made-up commits, so it reads values from the controls, which
// have to be set before the call.
int UpdateCurrentMetaDef(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    MetaStableDefectParameters& m = editBuffers.current_metadef;
    const int p = MetaPanel();
    switch (control) {
    case PANEL_METADEFECT_TRANSITION: {
        interpreteMetaRingCode(CtrlInt(p, control), &m.DonorDefect, &m.AcceptorDefect, &m.DonorChargeState);
        const int q = m.DonorChargeState;
        // A charge state below 2 has no acceptor counterpart q - 2, so the cross sections in the
        // buffer stay as they are.
        if (q >= 2 && q < NCHARGETYPE) {
            // The donor defect is looked up by the transition belonging to state q, the acceptor
            // defect by the one belonging to q - 2. When a level is not found, the earlier cross
            // sections remain.
            if (const auto* donor = LevelWithTransition(m.DonorDefect, GetDefectLevelFromChargeType(q, 1))) {
                m.sigma_don_n = donor->sigma_n;
                m.sigma_don_p = donor->sigma_p;
            }
            if (const auto* acceptor = LevelWithTransition(m.AcceptorDefect, GetDefectLevelFromChargeType(q - 2, 0))) {
                m.sigma_acc_n = acceptor->sigma_n;
                m.sigma_acc_p = acceptor->sigma_p;
            }
        }
        SetCtrlVal(p, PANEL_METADEFECT_SIGMADONN, m.sigma_don_n);
        SetCtrlVal(p, PANEL_METADEFECT_SIGMADONP, m.sigma_don_p);
        SetCtrlVal(p, PANEL_METADEFECT_SIGMAACCN, m.sigma_acc_n);
        SetCtrlVal(p, PANEL_METADEFECT_SIGMAACCP, m.sigma_acc_p);
        break;
    }
    case PANEL_METADEFECT_DERIVED: {
        int choice = CtrlInt(p, control);
        interpretEactgiven(&choice, m.EactComputed, 1);
        // Computed energies are dimmed so that the user cannot type into a value the next update
        // replaces; the flags are 0 or 1 and serve directly as the attribute.
        SetCtrlAttribute(p, PANEL_METADEFECT_EEC, CtrlAttr::Dimmed, m.EactComputed[1]);
        SetCtrlAttribute(p, PANEL_METADEFECT_EEE, CtrlAttr::Dimmed, m.EactComputed[2]);
        SetCtrlAttribute(p, PANEL_METADEFECT_EHC, CtrlAttr::Dimmed, m.EactComputed[3]);
        SetCtrlAttribute(p, PANEL_METADEFECT_EHE, CtrlAttr::Dimmed, m.EactComputed[4]);
        SetCtrlAttribute(p, PANEL_METADEFECT_ETR, CtrlAttr::Dimmed, m.EactComputed[0]);
        UpdateActivationEnergies(panel, control, event, data, e1, e2);
        break;
    }
    case PANEL_METADEFECT_EPROCESS:
    case PANEL_METADEFECT_HPROCESS: {
        const bool electron = control == PANEL_METADEFECT_EPROCESS;
        const int on = CtrlInt(p, control);
        (electron ? m.ElectronProcess : m.HoleProcess) = on;
        // Switching one process on switches the other off, on the panel and in the buffer.
        // Switching one off leaves the other alone, so both can be off.
        if (on == 1) {
            SetCtrlVal(p, electron ? PANEL_METADEFECT_HPROCESS : PANEL_METADEFECT_EPROCESS, 0);
            (electron ? m.HoleProcess : m.ElectronProcess) = 0;
        }
        UpdateActivationEnergies(panel, control, event, data, e1, e2);
        break;
    }
    case PANEL_METADEFECT_PHONON: m.PhononFrequency = CtrlReal(p, control); break;
    // The fraction divides the density between the two defects as f and 1 - f, so a value outside
    // 0 to 1 would give one of them a negative share.
    case PANEL_METADEFECT_INITIALACC: m.initialacceptorconfiguration = std::clamp(CtrlReal(p, control), 0.0, 1.0); break;
    default: break;
    }
    return 0;
}

// Type 0 leaves the two process switches to the user. Type 1 forces the electron process on, any
// other type forces both off, and the switches are then dimmed.
int SetCaptureProcessesForUser(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT) return 0;
    MetaStableDefectParameters& m = editBuffers.current_metadef;
    const int p = MetaPanel();
    m.MetastabilityType = CtrlInt(p, PANEL_METADEFECT_METATYPE);
    const int dim = m.MetastabilityType != 0 ? 1 : 0;
    if (dim) {
        SetCtrlVal(p, PANEL_METADEFECT_EPROCESS, m.MetastabilityType == 1 ? 1 : 0);
        SetCtrlVal(p, PANEL_METADEFECT_HPROCESS, 0);
        m.ElectronProcess = m.MetastabilityType == 1 ? 1 : 0;
        m.HoleProcess = 0;
        // The handler reads the switch back from the panel and recomputes the energies, so the
        // switches must already show the forced values.
        UpdateCurrentMetaDef(panel, PANEL_METADEFECT_EPROCESS, EVENT_COMMIT, data, e1, e2);
    }
    SetCtrlAttribute(p, PANEL_METADEFECT_EPROCESS, CtrlAttr::Dimmed, dim);
    SetCtrlAttribute(p, PANEL_METADEFECT_HPROCESS, CtrlAttr::Dimmed, dim);
    (void)control;
    return 0;
}

// Loads transition index of the current layer into the edit buffer and the panel. It returns -1
// without a panel, with a bad index or when the layer offers no pair, and 1 otherwise. The
// handlers it runs read the controls, so the order of the steps matters.
int PrepareMetadefpanel(int index)
{
    const int p = MetaPanel();
    if (p <= 0 || index < 0 || index >= MAX_METASTABLE) return -1;
    MetaStableDefectParameters& own = current_layer.metadefect[static_cast<std::size_t>(index)];
    // Editing works on this copy; the layer is not changed until EditMetaDefect accepts.
    editBuffers.current_metadef = own;
    Profile& density = editBuffers.current_metadef.Ntotal;
    if (density.gradedOn == 0 && density.law == 0) density.gradedOn = 2;
    density.quantity = QUANTITY_NT;
    editorSession.openTransition = index;
    // Has to follow the copy above, since it compares the buffered pair with those on offer and
    // may replace it.
    if (fill_meta_chargestates(current_layer, index) < 1) return -1;
    PossibleNtGradingModes(current_layer.composition.law);
    AllowCompositionGrading(p, PANEL_METADEFECT_GRADEDON, current_layer.composition.law, density.gradedOn);
    SetCtrlVal(p, PANEL_METADEFECT_GRADEDON, density.gradedOn);
    SetCtrlVal(p, PANEL_METADEFECT_DENSITYLAW, density.law);
    // The grading controls work on gradedEdit.Nt, and EditMetaDefect takes the density from there
    // on accept, so a later change to the buffered Ntotal alone would be lost.
    gradedEdit.Nt = density;
    SetProfileScaleParameters(gradedEdit.Nt);
    InstallCtrlCallback(p, PANEL_METADEFECT_DENSITYLAW, SetGradingParameters, &current_layer);
    SetNtGradingMode(p, PANEL_METADEFECT_GRADEDON, EVENT_COMMIT, nullptr, 0, -1);
    SetVisibilityGradingControls(current_layer.composition.law);
    // Copies the cross sections of the pair selected in the list, as if the user had just chosen
    // it.
    UpdateCurrentMetaDef(p, PANEL_METADEFECT_TRANSITION, EVENT_COMMIT, nullptr, 0, 0);
    int choice = 0;
    interpretEactgiven(&choice, editBuffers.current_metadef.EactComputed, 0);
    SetCtrlVal(p, PANEL_METADEFECT_DERIVED, choice);
    // The energies and the reference must be on the panel before the DERIVED handler runs below,
    // because it reads them from there and would otherwise load those left from an earlier
    // transition.
    ShowEnergies();
    SetCtrlVal(p, PANEL_METADEFECT_REFERENCE, std::clamp(editBuffers.current_metadef.TransitionEnergyReference, 0, 2));
    SetCtrlVal(p, PANEL_METADEFECT_METATYPE, std::clamp(editBuffers.current_metadef.MetastabilityType, 0, 2));
    SetCtrlVal(p, PANEL_METADEFECT_EPROCESS, editBuffers.current_metadef.ElectronProcess);
    SetCtrlVal(p, PANEL_METADEFECT_HPROCESS, editBuffers.current_metadef.HoleProcess);
    UpdateCurrentMetaDef(p, PANEL_METADEFECT_DERIVED, EVENT_COMMIT, nullptr, 0, 0);
    // Comes after the stored process switches, which a nonzero metastability type overrides.
    SetCaptureProcessesForUser(p, PANEL_METADEFECT_METATYPE, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(p, PANEL_METADEFECT_PHONON, editBuffers.current_metadef.PhononFrequency);
    SetCtrlVal(p, PANEL_METADEFECT_INITIALACC, editBuffers.current_metadef.initialacceptorconfiguration);
    const std::string heading = Fmt("Metastable transition %i of %s", index + 1, current_layer.name.c_str());
    SetCtrlVal(p, PANEL_METADEFECT_HEADING, heading);
    SetCtrlAttribute(p, PANEL_METADEFECT_HEADING, CtrlAttr::LabelText, heading);
    return 1;
}

// Opens the editor of one transition and dims the other editors. UnAssignActiveMetaDefPanel undoes
// it, so a successful call has to be followed by that one.
int AssignActiveMetaDefPanel(int layer, int index)
{
    // Must come first: on failure nothing has been dimmed or put on the service stack, and the
    // caller has nothing to undo.
    if (PrepareMetadefpanel(index) < 0) return -1;
    DimMetaDefectButton(index, 1);
    IncrementServiceStack(SERVICE_METASTABLE, layer + 1, 0, 0, 0, 0, 0, index + 1);
    // The slot after those of the transitions holds the layer number and not a panel handle, so it
    // must not be discarded as a panel.
    editorSession.metadefpanelhandles[MAX_METASTABLE] = layer;
    int& s = editorSession.metadefpanelhandles[static_cast<std::size_t>(index)];
    if (s > 0) DiscardPanel(s);
    s = DuplicatePanel(0, MetaPanel(), "", VAL_AUTO_CENTER, VAL_AUTO_CENTER);
    // A failed copy is stored as 0, the value that means "no snapshot" in the tests for > 0.
    if (s < 0) s = 0;
    // Kept dimmed, not shown (see DimSnapshots).
    if (s > 0) SetPanelAttribute(s, PanelAttr::Dimmed, 1);
    editorSession.bluebuttoncell = editorSession.bluebuttonlayer = 1;
    editorSession.activeinputpanelhandle = MetaPanel();
    SetBlueButtonCell(1);
    SetBlueButtonLayer(1);
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::defectdef2), PanelHandle(PanelId::grading)})
        if (p > 0) SetPanelAttribute(p, PanelAttr::Dimmed, 1);
    SetPanelAttribute(MetaPanel(), PanelAttr::Dimmed, 0);
    DisplayPanel(MetaPanel());
    SetActivePanel(MetaPanel());
    return 1;
}

// Closes what AssignActiveMetaDefPanel opened, after an accept as well as after a cancel.
void UnAssignActiveMetaDefPanel(int, int index)
{
    DecrementServiceStack();
    const int other = editorSession.metadefpanelhandles[static_cast<std::size_t>(index == 0 ? 1 : 0)];
    // The layer button stays lit while the other transition still has a snapshot.
    editorSession.bluebuttonlayer = other >= 1 ? 1 : 0;
    int& s = editorSession.metadefpanelhandles[static_cast<std::size_t>(index)];
    if (s > 0) DiscardPanel(s);
    s = 0;
    DimMetaDefectButton(index, 0);
    UpdateBlueButtonLayer();
    if (MetaPanel() > 0) HidePanel(MetaPanel());
    if (PanelHandle(PanelId::layerdef) > 0) SetPanelAttribute(PanelHandle(PanelId::layerdef), PanelAttr::Dimmed, 0);
}

// Runs the editor until Accept or Cancel and returns 1 only when the transition was stored.
// AllowMeta relies on that result to decide whether a newly switched-on transition stays on.
int EditMetaDefect(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int index = control == PANEL_LAYERDEF_META1_B ? 0 : control == PANEL_LAYERDEF_META2_B ? 1 : -1;
    if (index < 0) return 0;
    const int layer = std::clamp(current_layer.layernumber, 0, MAX_LAYERS - 1);
    if (AssignActiveMetaDefPanel(layer, index) < 0) return 0;
    int ending = 0;
    for (;;) {
        int p = 0, c = 0;
        // When the wait fails, ending stays 0 and the changes are dropped as with Cancel.
        if (GetUserEvent(1, &p, &c) < 0) break;
        if (p == MetaPanel() && (c == PANEL_METADEFECT_ACCEPT || c == PANEL_METADEFECT_CANCEL)) {
            ending = c;
            break;
        }
    }
    LayerParameters& L = current_layer;
    if (ending == PANEL_METADEFECT_ACCEPT) {
        editBuffers.current_metadef.Ntotal = gradedEdit.Nt;
        editBuffers.current_metadef.Ntotal.quantity = QUANTITY_NT;
        // Checked before the layer is touched; a refused density turns the accept into a cancel,
        // so the result is 0 as well.
        const std::string refused = GradingDomainError(editBuffers.current_metadef.Ntotal);
        if (!refused.empty()) {
            MessagePopup("Warning", refused + "\nThe transition is not stored.");
            ending = PANEL_METADEFECT_CANCEL;
        }
    }
    if (ending == PANEL_METADEFECT_ACCEPT) {
        MetaStableDefectParameters& t = L.metadefect[static_cast<std::size_t>(index)];
        // The on/off state belongs to the switch on the layer panel, so it is saved here and put
        // back over the copied buffer.
        const int allowed = t.allowmeta;
        const MetaStableDefectParameters old = t;
        KeepValuesInRange(editBuffers.current_metadef, old);
        // Defects that leave the pair get a density of their own again. With a fraction of 0.3 the
        // old acceptor defect takes share 0.3 of the old total and the old donor defect 0.7.
        for (const auto& [d, share] : {std::pair{old.AcceptorDefect, old.initialacceptorconfiguration},
                                       std::pair{old.DonorDefect, 1.0 - old.initialacceptorconfiguration}}) {
            // A defect that is also in the new pair is skipped, even when it changes sides,
            // because its density still comes from the transition.
            if (d < 0 || d >= MAX_BULK_DEFECTS || d == editBuffers.current_metadef.AcceptorDefect ||
                d == editBuffers.current_metadef.DonorDefect)
                continue;
            for (auto& level : L.srh[static_cast<std::size_t>(d)]) {
                // Law 13 is what an accept sets below on the levels of paired defects; a level
                // with another law already has its own density and keeps it.
                if (level.Nt.law != 13) continue;
                CopyProfile(level.Nt, old.Ntotal, share);
                level.Nt.quantity = QUANTITY_NT;
            }
        }
        t = editBuffers.current_metadef;
        t.allowmeta = allowed;
        t.layernumber = layer;
        for (int d : {t.AcceptorDefect, t.DonorDefect})
            if (d >= 0 && d < MAX_BULK_DEFECTS)
                for (auto& level : L.srh[static_cast<std::size_t>(d)]) level.Nt.law = 13;
        // The edited layer is written to the device as well, so that both copies agree.
        current_layers[layer] = L;
    }
    UnAssignActiveMetaDefPanel(layer, index);
    editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    return ending == PANEL_METADEFECT_ACCEPT ? 1 : 0;
}

// Works out whether transition index is possible, shows the switch or the notice to match, and
// carries out switching on or off. Switching on opens the editor at once; switching off gives the
// density back to the two defects.
int AllowMeta(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::layerdef) || panel <= 0) return 0;
    const int index = control == PANEL_LAYERDEF_META1_A ? 0 : control == PANEL_LAYERDEF_META2_A ? 1 : -1;
    if (index < 0) return 0;
    LayerParameters& L = current_layer;
    const int layer = std::clamp(L.layernumber, 0, MAX_LAYERS - 1);
    MetaStableDefectParameters& t = L.metadefect[static_cast<std::size_t>(index)];
    const int was = t.allowmeta;
    if (index == 1) {
        int shown = 0;
        GetCtrlAttribute(panel, PANEL_LAYERDEF_META1_A, CtrlAttr::Visible, &shown);
        // The second transition is offered only while the switch of the first is visible;
        // otherwise its three controls are hidden and the layer is left alone.
        if (!shown) {
            for (int c : {AllowSwitch(1), EditButton(1), Notice(1)}) SetCtrlAttribute(panel, c, CtrlAttr::Visible, 0);
            return 0;
        }
    }
    // The pairs offered depend on the layer, not on the transition being edited elsewhere.
    const MetaStableDefectParameters kept = editBuffers.current_metadef;
    // fill_meta_chargestates compares with the edit buffer and may overwrite it, so the buffer is
    // lent to this transition and restored afterwards.
    editBuffers.current_metadef = t;
    const bool possible = fill_meta_chargestates(L, index) >= 1;
    editBuffers.current_metadef = kept;
    SetCtrlAttribute(panel, AllowSwitch(index), CtrlAttr::Visible, possible ? 1 : 0);
    SetCtrlAttribute(panel, EditButton(index), CtrlAttr::Visible, possible ? 1 : 0);
    SetCtrlAttribute(panel, Notice(index), CtrlAttr::Visible, possible ? 0 : 1);
    SetCtrlVal(panel, Notice(index),
               std::string(Fmt("No metastable transition %i is possible with the defects of this layer", index + 1)));
    SetCtrlAttribute(panel, Notice(index), CtrlAttr::LabelText,
                     Fmt("No metastable transition %i is possible with the defects of this layer", index + 1));
    // A transition that has become impossible, for example after a defect was removed, is switched
    // off in the layer and in the device.
    if (!possible) {
        t.allowmeta = 0;
        SetCtrlVal(panel, AllowSwitch(index), 0);
        current_layers[layer] = L;
        return 0;
    }
    t.allowmeta = CtrlInt(panel, AllowSwitch(index));
    SetCtrlAttribute(panel, EditButton(index), CtrlAttr::Visible, t.allowmeta == 1 ? 1 : 0);
    if (was == 1 && t.allowmeta == 0) {
        const double f = t.initialacceptorconfiguration;
        for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
            // The levels of both defects receive their share of the total: f for the acceptor
            // defect and 1 - f for the donor defect.
            for (const auto& [d, share] : {std::pair{t.AcceptorDefect, f}, std::pair{t.DonorDefect, 1.0 - f}}) {
                if (d < 0 || d >= MAX_BULK_DEFECTS) continue;
                Profile& p = L.srh[static_cast<std::size_t>(d)][k].Nt;
                const std::string file = p.gradingFile;
                CopyProfile(p, t.Ntotal, share);
                p.quantity = QUANTITY_NT;
            }
        }
    }
    current_layers[layer] = L;
    update_defect_text(panel, L, 0);
    if (t.allowmeta == 0) return 0;
    if (was == 0) {
        // Switched on: the pair, energies and density are chosen at once; without an accept the
        // transition is not switched on, so the calculation never meets a transition without defects.
        SetCtrlAttribute(MetaPanel(), PANEL_METADEFECT_CANCEL, CtrlAttr::Visible, 0);
        // The editor is opened as if its button had been pressed, with Cancel hidden; the wait can
        // still end without an accept, which the test below covers.
        const int accepted = EditMetaDefect(panel, EditButton(index), EVENT_COMMIT, nullptr, 0, 0);
        SetCtrlAttribute(MetaPanel(), PANEL_METADEFECT_CANCEL, CtrlAttr::Visible, 1);
        LayerParameters& E = current_layer;
        MetaStableDefectParameters& u = E.metadefect[static_cast<std::size_t>(index)];
        if (!accepted || u.DonorDefect < 0 || u.AcceptorDefect < 0) {
            u.allowmeta = 0;
            SetCtrlVal(panel, AllowSwitch(index), 0);
            SetCtrlAttribute(panel, EditButton(index), CtrlAttr::Visible, 0);
            current_layers[std::clamp(E.layernumber, 0, MAX_LAYERS - 1)] = E;
            update_defect_text(panel, E, 0);
            return 0;
        }
    }
    LayerParameters& E = current_layer;
    bool defectOpen = false;
    for (int d = 0; d < MAX_BULK_DEFECTS; ++d)
        if (isDefectOnStack(d, std::clamp(E.layernumber, 0, MAX_LAYERS - 1))) defectOpen = true;
    // The button needs at least two defects and no open defect editor in this layer, since such an
    // editor could change the levels the pair depends on.
    SetCtrlAttribute(panel, EditButton(index), CtrlAttr::Visible, E.srhteller >= 2 && !defectOpen ? 1 : 0);
    update_defect_text(panel, E, 0);
    return 0;
}

// Discards the snapshots and clears their handles. The layer number in the slot behind them stays.
void ResetMetaEditors()
{
    for (int k = 0; k < MAX_METASTABLE; ++k) {
        if (editorSession.metadefpanelhandles[k] > 0) DiscardPanel(editorSession.metadefpanelhandles[k]);
        editorSession.metadefpanelhandles[k] = 0;
    }
    editorSession.openTransition = 0;
}
