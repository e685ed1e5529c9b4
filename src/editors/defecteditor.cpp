// The bulk defect editor of the layer panel: add, edit, duplicate and remove a defect, the bulk
// defect panel filled from a level record and laid out by its kind, the defect buttons and
// summary rings of the layer panel, the energy-distribution and peak/total callbacks, and the
// opening and closing of a defect editor among the other open editors.
#include "editors/defecteditor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "app/editorfiles.h"
#include "app/sweepcounts.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "editors/navigation.h"
#include "model/conversion.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "physics/energygrid.h"
#include "physics/profile_conversions.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/editgrading.h"
#include "results/panelhandles.h"

namespace {

// Control ids of the bulk defect panel that are shown and dimmed together. This group and the next
// are hidden when the panel stands for a whole multi-level defect, whose levels carry these values
// one by one.
constexpr int kElectronGroup[] = {24, 23, 22, 20, 17, 34, 33, 32, 31, 7, 49, 8};
constexpr int kHoleGroup[] = {6, 15, 13, 11, 4, 30, 29, 28, 27, 25, 47, 26};
// Stays visible for every panel type, but can be edited only for a single-level defect.
constexpr int kWholeGroup[] = {16, 18, 21, 36, 37, 41, 9, 35, 50, 52, 51, 48, 45, 44};
// Hidden for a whole multi-level defect and open for editing in the other two panel types.
constexpr int kLevelGroup[] = {12, 14, 19, 38, 39, 40};

// One carrier's optical-capture controls: switch, from-model switch, file box and its button, the
// four model parameters with their companions.
struct OpticalGroup {
    int on, fromModel, file, browse;
    // Entries with the same index belong together: model[k] and companion[k] are dimmed as a pair.
    // The order is also that of the model array in fillin_bulkrecombinationdef_panel (n, mRatio,
    // EeffRatio, Emax), so reordering one side puts numbers in the wrong fields.
    int model[4];
    int companion[4];
};
constexpr OpticalGroup kElectrons = {PANEL_DEFECTDEF_OPTCAPTN, PANEL_DEFECTDEF_FROMMODELN, PANEL_DEFECTDEF_FILEN,
                                     PANEL_DEFECTDEF_BROWSEN,
                                     {PANEL_DEFECTDEF_MODELNN, PANEL_DEFECTDEF_MODELMN, PANEL_DEFECTDEF_MODELEN,
                                      PANEL_DEFECTDEF_MODELXN},
                                     {PANEL_DEFECTDEF_UNITNN, PANEL_DEFECTDEF_UNITMN, PANEL_DEFECTDEF_UNITEN,
                                      PANEL_DEFECTDEF_UNITXN}};
constexpr OpticalGroup kHoles = {PANEL_DEFECTDEF_OPTCAPTP, PANEL_DEFECTDEF_FROMMODELP, PANEL_DEFECTDEF_FILEP,
                                 PANEL_DEFECTDEF_BROWSEP,
                                 {PANEL_DEFECTDEF_MODELNP, PANEL_DEFECTDEF_MODELMP, PANEL_DEFECTDEF_MODELEP,
                                  PANEL_DEFECTDEF_MODELXP},
                                 {PANEL_DEFECTDEF_UNITNP, PANEL_DEFECTDEF_UNITMP, PANEL_DEFECTDEF_UNITEP,
                                  PANEL_DEFECTDEF_UNITXP}};

// Looked up at each call instead of being stored, so it follows a panel that is loaded later.
// Callers test for a value above 0 before they rely on the panel.
int DefectPanel() { return PanelHandle(PanelId::defectdef); }
int LevelsPanel() { return PanelHandle(PanelId::multileveldef); }

template <std::size_t N>
void Group(int panel, const int (&ids)[N], int visible, int dimmed)
{
    // Both attributes are written for each id, so a group leaves no trace of its former state.
    // Calls that free single controls must therefore come after it.
    for (int id : ids) {
        SetCtrlAttribute(panel, id, CtrlAttr::Visible, visible);
        SetCtrlAttribute(panel, id, CtrlAttr::Dimmed, dimmed);
    }
}

int Visible(int panel, int control)
{
    int v = 0;
    GetCtrlAttribute(panel, control, CtrlAttr::Visible, &v);
    return v;
}

int PanelVisible(int panel)
{
    int v = 0;
    GetPanelAttribute(panel, PanelAttr::Visible, &v);
    return v;
}

// One state file for each of the two panels, holding the states of several defects under the
// defect index. GetDefectPanel writes and recalls them and ResetDefectEditors deletes them.
constexpr const char* kDefectState = "DefectPanelState.panel";
constexpr const char* kMultiState = "MultiDefectPanelState.panel";

std::string StateFile(const char* name) { return (std::filesystem::path(PanelStateFolder()) / name).string(); }

// Waits for one of the given controls on one panel and drops other events. It returns 0 when
// GetUserEvent fails: DefDefect then leaves the menu without acting, or closes the editor without
// storing.
int WaitFor(int panel, std::initializer_list<int> controls)
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p != panel) continue;
        for (int k : controls)
            if (c == k) return c;
    }
}

// The density edit buffer's value at one side, in the field the grading mode uses.
void StoreDensity(Profile& p, bool sideA, double total)
{
    // Mode 2 is a uniform density: both sides, and the values at the left and right edges, take
    // the same number whichever field was changed.
    if (p.gradedOn == 2) {
        p.valueA = p.valueB = p.left = p.right = total;
        return;
    }
    // In mode 1 the edge value is set along with the profile value of that side, so a change at
    // side B writes right and valueB and leaves side A alone. In other modes only valueA or valueB
    // is written, and the edges follow from RecalculateLeftRightNtValue.
    if (p.gradedOn == 1) (sideA ? p.left : p.right) = total;
    (sideA ? p.valueA : p.valueB) = total;
}

// A changed density field of the bulk or multi-level panel: the total goes into the density edit
// buffer and from there into every level of the defect being edited.
int DensityFieldChanged(int panel, int control, int, void*, int, int)
{
    if (panel == PanelHandle(PanelId::metadefect) && PanelHandle(PanelId::metadefect) > 0) {
        if (control == PANEL_METADEFECT_NTOTALA || control == PANEL_METADEFECT_NTOTALB)
            AllowUniform(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        return 0;
    }
    int ring = 0, width = 0;
    // The starting values describe the total at side A; the cases below change only what differs.
    // Any control that is not one of the four density fields leaves the buffer untouched.
    bool peak = false, sideA = true;
    if (panel == DefectPanel() && DefectPanel() > 0) {
        ring = PANEL_DEFECTDEF_DISTRIBUTION;
        width = PANEL_DEFECTDEF_EKAR;
        switch (control) {
        case PANEL_DEFECTDEF_NTOTALA: break;
        case PANEL_DEFECTDEF_NTOTALB: sideA = false; break;
        case PANEL_DEFECTDEF_NPEAKA: peak = true; break;
        case PANEL_DEFECTDEF_NPEAKB: peak = true, sideA = false; break;
        default: return 0;
        }
    } else if (panel == LevelsPanel() && LevelsPanel() > 0) {
        ring = PANEL_MULTILEVELDEF_DISTRIBUTION;
        width = PANEL_MULTILEVELDEF_EKAR;
        switch (control) {
        case PANEL_MULTILEVELDEF_NTOTALA: break;
        case PANEL_MULTILEVELDEF_NTOTALB: sideA = false; break;
        case PANEL_MULTILEVELDEF_NPEAKA: peak = true; break;
        case PANEL_MULTILEVELDEF_NPEAKB: peak = true, sideA = false; break;
        default: return 0;
        }
    } else {
        return 0;
    }
    // The buffer holds totals, so a typed peak is converted first. With a ratio of 4, a peak of
    // 2e15 is stored as a total of 5e14.
    const double ratio = PeakToTotal(CtrlInt(panel, ring), CtrlReal(panel, width));
    double value = CtrlReal(panel, control);
    if (peak) value /= ratio;
    StoreDensity(gradedEdit.Nt, sideA, value);
    // The edge values are recalculated in the buffer before it is copied, so that every level
    // receives the finished profile.
    RecalculateLeftRightNtValue(gradedEdit.Nt, current_layer);
    for (auto& level : editBuffers.current_defect) level.Nt = gradedEdit.Nt;
    return 0;
}

// A number outside the range of its quantity is refused: the defect keeps the value it had. The
// density is one for all levels and goes back whole, with its grading.
void KeepValuesInRange(DefectLevels& levels, const DefectLevels& before)
{
    // numberOfLevels of level 0 counts for the whole defect, and the clamp keeps the loops inside
    // the level array.
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    const auto refuse = [](const std::string& refusal) {
        ReportInputRefused("Defect parameters", refusal + ": the defect keeps its value.");
    };
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.record != QuantityRecord::BulkDefect || !q.editorControl) continue;
        if (q.levelProfile != nullptr) {
            // Checking level 0 is enough because the levels share one density. The loop stops at
            // the first refused value, so the user sees one message even when several of the four
            // numbers are out of range.
            const Profile& p = levels[0].*q.levelProfile;
            for (double v : {p.valueA, p.valueB, p.left, p.right}) {
                const std::optional<std::string> refusal = QuantityRefusal(q, v);
                if (!refusal) continue;
                refuse(*refusal);
                // Goes over the unused levels too, so that the shared density stays the same
                // throughout the array.
                for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) levels[k].*q.levelProfile = before[k].*q.levelProfile;
                break;
            }
            continue;
        }
        for (int k = 0; k < n; ++k) {
            double* v = QuantityNumber(levels[k], q);
            if (v == nullptr) continue;
            // The level is named only when there is more than one, counted from 1: index 1 is
            // reported as level 2.
            const std::string field = n > 1 ? Fmt("%s (level %i)", q.name, k + 1) : std::string(q.name);
            if (const std::optional<std::string> refusal = QuantityRefusal(q, *v, levels[k].energy, field)) {
                refuse(*refusal);
                *v = *QuantityNumber(before[k], q);
                // A width refused for a distribution keeps the distribution it had, which suits it.
                if (q.widthOfDistribution) levels[k].energy.distribution = before[k].energy.distribution;
            }
        }
    }
}

}  // namespace

// Gives the factor between the total density and the peak density of an energy distribution: peak
// = total * ratio, total = peak / ratio. It works on a temporary record, so callers can ask for
// the settings on a panel without touching the defect.
double PeakToTotal(int distribution, double ekar)
{
    EnergyType e;
    e.distribution = distribution;
    e.Ekar = ekar;
    e.peakToTotal = 1.0;
    DeterminePeakToTotal(&e);
    // A width of 0 would make every peak infinite: the fields keep their minimum above 0, and a
    // ratio that is not a finite positive number is taken as a single level's.
    return std::isfinite(e.peakToTotal) && e.peakToTotal > 0.0 ? e.peakToTotal : 1.0;
}

// Decides which form of the panel a defect type needs. Types outside 0 to 6, or not above
// DEFECTTYPE_DONOR, have a single level whatever the level argument says. For the others a
// negative level means the defect as a whole, and 0 or higher means one of its levels.
int givePaneltype(int type, int level)
{
    if (type < 0 || type > 6 || type <= DEFECTTYPE_DONOR) return DEFPANEL_SINGLELEVEL;
    return level < 0 ? DEFPANEL_MULTIWHOLE : DEFPANEL_MULTILEVEL;
}

// ---- the bulk defect panel ---------------------------------------------------------------------------

void fillin_bulkrecombinationdef_panel(BulkRecombinationParameters& r)
{
    const int p = DefectPanel();
    DetermineLevelAards(r.type);
    SetCtrlVal(p, PANEL_DEFECTDEF_TYPE, r.type);
    SetCtrlVal(p, PANEL_DEFECTDEF_SIGMAN, r.sigma_n);
    SetCtrlVal(p, PANEL_DEFECTDEF_SIGMAP, r.sigma_p);
    // The ring values are clamped to the choices offered, so a record with an index out of range
    // still selects a valid entry.
    SetCtrlVal(p, PANEL_DEFECTDEF_DISTRIBUTION, std::clamp(r.energy.distribution, 0, NENERGYDISTRTYPE - 1));
    SetCtrlVal(p, PANEL_DEFECTDEF_REFERENCE, std::clamp(r.energy.energyReference, 0, 2));
    SetCtrlVal(p, PANEL_DEFECTDEF_ET, r.energy.Et);
    // A width of 0 or less is shown as 0.1, because the peak of a distribution without width would
    // be infinite.
    SetCtrlVal(p, PANEL_DEFECTDEF_EKAR, r.energy.Ekar > 0.0 ? r.energy.Ekar : 0.1);
    // A profile with neither a grading mode nor a law becomes uniform, mode 2. All levels in use
    // are changed with the record being shown, since they share one density.
    if (r.Nt.gradedOn == 0 && r.Nt.law == 0) {
        const int n = std::clamp(editBuffers.current_defect[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
        for (int k = 0; k < n; ++k) editBuffers.current_defect[k].Nt.gradedOn = 2;
        r.Nt.gradedOn = 2;
    }
    SetCtrlVal(p, PANEL_DEFECTDEF_GRADEDON, r.Nt.gradedOn);
    SetCtrlVal(p, PANEL_DEFECTDEF_DENSITYLAW, r.Nt.law);
    // The density edit buffer is loaded before the grading callbacks below run, because from here
    // on the density fields are edited in that buffer and not in the record.
    gradedEdit.Nt = r.Nt;
    SetProfileScaleParameters(gradedEdit.Nt);
    gradedEdit.energy = r.energy;
    // The callback receives the address of the global current_layer, so it sees the layer that is
    // current when it fires and not the one from the moment of installation.
    InstallCtrlCallback(p, PANEL_DEFECTDEF_DENSITYLAW, SetGradingParameters, &current_layer);
    SetNtGradingMode(p, PANEL_DEFECTDEF_GRADEDON, EVENT_COMMIT, nullptr, 0, -1);
    SetVisibilityGradingControls(CtrlInt(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW));
    // Outside IPV_Mode 1 the switches are shown off whatever the record says.
    SetCtrlVal(p, PANEL_DEFECTDEF_OPTCAPTN, IPV_Mode == 1 ? r.optCaptElectrons.enabled : 0);
    SetCtrlVal(p, PANEL_DEFECTDEF_OPTCAPTP, IPV_Mode == 1 ? r.optCaptHoles.enabled : 0);
    // Fills one carrier's file and model fields. The from-model switch must be set before
    // ToggleOpticalCapture runs, since that reads it to choose between the file box and the model
    // parameters.
    const auto optical = [p](const OpticalGroup& g, const OpticalCaptureProperties& o) {
        SetCtrlVal(p, g.file, o.filename);
        const double model[4] = {o.n, o.mRatio, o.EeffRatio, o.Emax};
        for (int k = 0; k < 4; ++k) SetCtrlVal(p, g.model[k], model[k]);
        SetCtrlVal(p, g.fromModel, o.fromModel);
    };
    optical(kHoles, r.optCaptHoles);
    optical(kElectrons, r.optCaptElectrons);
    ToggleOpticalCapture(p, PANEL_DEFECTDEF_OPTCAPTP, EVENT_COMMIT, nullptr, 0, 0);
    ToggleOpticalCapture(p, PANEL_DEFECTDEF_OPTCAPTN, EVENT_COMMIT, nullptr, 0, 0);
    // Comes last because it works from the panel: it copies the distribution to the levels panel
    // and to all levels of the defect, then derives the peak fields from the totals and the width
    // set above.
    EnergyDistrCallBack(p, PANEL_DEFECTDEF_DISTRIBUTION, EVENT_VAL_CHANGED, nullptr, 0, 0);
}

// Lays the panel out for its type from what the controls and the given levels hold, without
// refilling the level's numbers. GetDefectPanel can therefore call it alone after recalling a
// saved panel, while prepare_bulkrecombinationdef_panel fills the panel first. It returns the
// panel type.
int refresh_bulkrecombinationdef_panel(DefectLevels& levels, int type, int level)
{
    const int p = DefectPanel();
    editBuffers.paneltype = givePaneltype(type, level);
    const int d = levels[0].defectnumber;
    // True when an allowed metastable pair uses this defect as its donor or its acceptor; the
    // visibility of the density controls depends on it.
    bool meta = false;
    for (const MetaStableDefectParameters& t : current_layer.metadefect)
        if (t.allowmeta == 1 && (t.DonorDefect == d || t.AcceptorDefect == d)) meta = true;
    const bool multiLevel = editBuffers.paneltype == DEFPANEL_MULTILEVEL;
    const bool whole = editBuffers.paneltype == DEFPANEL_MULTIWHOLE;
    // The level control doubles as a memory: GetDefectPanel reads it after a recall to learn which
    // form to lay out. It holds the level index, -1 for a whole multi-level defect, or 0 for a
    // single level.
    SetCtrlVal(p, PANEL_DEFECTDEF_LEVEL, multiLevel ? level : whole ? -1 : 0);
    // The type belongs to the defect and not to one level, so it cannot be changed while one level
    // of several is shown.
    SetCtrlAttribute(p, PANEL_DEFECTDEF_TYPE, CtrlAttr::Dimmed, multiLevel ? 1 : 0);
    SetCtrlAttribute(p, PANEL_DEFECTDEF_TYPECAPTION, CtrlAttr::Dimmed, multiLevel ? 1 : 0);
    if (whole) {
        Group(p, kElectronGroup, 0, 1);
        Group(p, kHoleGroup, 0, 1);
    } else {
        // Both groups start shown but dimmed; the two capture switches are freed at once, and
        // ToggleOpticalCapture below frees the controls that the switches allow.
        Group(p, kElectronGroup, 1, 1);
        Group(p, kHoleGroup, 1, 1);
        SetCtrlAttribute(p, PANEL_DEFECTDEF_OPTCAPTN, CtrlAttr::Dimmed, 0);
        SetCtrlAttribute(p, PANEL_DEFECTDEF_OPTCAPTP, CtrlAttr::Dimmed, 0);
    }
    Group(p, kWholeGroup, 1, editBuffers.paneltype == DEFPANEL_SINGLELEVEL ? 0 : 1);
    SetVisibilityNtControls(current_layer.composition.law, levels[0].Nt.gradedOn, levels[0].Nt.law,
                            levels[0].energy.distribution != ENERGYDISTR_SINGLE ? 1 : 0, meta ? 1 : 0, p);
    Group(p, kLevelGroup, whole ? 0 : 1, 0);
    std::string title;
    if (multiLevel) {
        // Both indices are clamped, as the result selects an entry of deflevTypeStrings. In the
        // title, level and defect count from 1: level index 1 of defect index 0 reads as Level 2
        // of Defect 1.
        const int aard = std::clamp(levels[std::clamp(level, 0, MAX_DEFECT_LEVELS - 1)].aard, 0, NDEFLEVTYPE - 1);
        title = Fmt("Level %i (%s) of Defect %i of %s", level + 1, deflevTypeStrings[aard], d + 1,
                    current_layer.name.c_str());
    } else {
        title = Fmt("Defect %i of %s", d + 1, current_layer.name.c_str());
    }
    SetCtrlAttribute(p, PANEL_DEFECTDEF_TITLE, CtrlAttr::TextBgColor,
                     multiLevel ? MakeColor(255, 255, 0) : MakeColor(255, 255, 255));
    SetNtGradingMode(p, PANEL_DEFECTDEF_GRADEDON, EVENT_COMMIT, nullptr, 0, 0);
    // An index equal to the count is one not stored yet: in a layer with 2 defects, index 2 is new
    // and the button reads "add", while indices 0 and 1 read "accept". For one level of a defect
    // the count is its number of levels.
    bool existing = multiLevel ? level < editBuffers.current_defect[0].numberOfLevels : d < current_layer.srhteller;
    SetCtrlAttribute(p, PANEL_DEFECTDEF_ACCEPT, CtrlAttr::LabelText, existing ? "accept" : "add");
    SetCtrlVal(p, PANEL_DEFECTDEF_TITLE, title);
    SetCtrlAttribute(p, PANEL_DEFECTDEF_TITLE, CtrlAttr::LabelText, title);
    SetCtrlVal(p, PANEL_DEFECTDEF_TYPE, type);
    ToggleOpticalCapture(p, PANEL_DEFECTDEF_OPTCAPTP, EVENT_COMMIT, nullptr, 0, 0);
    ToggleOpticalCapture(p, PANEL_DEFECTDEF_OPTCAPTN, EVENT_COMMIT, nullptr, 0, 0);
    EnergyDistrCallBack(p, PANEL_DEFECTDEF_DISTRIBUTION, EVENT_VAL_CHANGED, nullptr, 0, 0);
    // Must follow EnergyDistrCallBack, which sets the dimming of the width from the distribution
    // alone and would open the field again.
    if (multiLevel) {
        SetCtrlAttribute(p, PANEL_DEFECTDEF_EKAR, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(p, PANEL_DEFECTDEF_EKARNOTE, CtrlAttr::Dimmed, 1);
    }
    return editBuffers.paneltype;
}

// Opens the panel on a record: fills it and then lays it out. Only the one-level form starts from
// the requested level; the other two are filled from level 0.
int prepare_bulkrecombinationdef_panel(DefectLevels& levels, int type, int level)
{
    editBuffers.paneltype = givePaneltype(type, level);
    const int k = editBuffers.paneltype == DEFPANEL_MULTILEVEL ? std::clamp(level, 0, MAX_DEFECT_LEVELS - 1) : 0;
    fillin_bulkrecombinationdef_panel(levels[k]);
    return refresh_bulkrecombinationdef_panel(levels, type, level);
}

int ToggleOpticalCapture(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || DefectPanel() <= 0) return 0;
    const int p = DefectPanel();
    // Both switches are read whichever one was used, so one call brings both carriers' controls in
    // line.
    int electrons = CtrlInt(p, PANEL_DEFECTDEF_OPTCAPTN), holes = CtrlInt(p, PANEL_DEFECTDEF_OPTCAPTP);
    // Only switching one on asks whether generation from a file is to give way.
    const bool switchedOn = (control == PANEL_DEFECTDEF_OPTCAPTN && electrons == 1) ||
                            (control == PANEL_DEFECTDEF_OPTCAPTP && holes == 1);
    // A refusal switches off both carriers, not only the one just clicked. The value is written
    // back to the switches below, so the panel shows the refusal.
    if (switchedOn && !AllowOpticalCapture(true)) electrons = holes = 0;
    for (const auto& [g, on] : {std::pair{kElectrons, electrons}, std::pair{kHoles, holes}}) {
        SetCtrlVal(p, g.on, on);
        const int model = CtrlInt(p, g.fromModel);
        SetCtrlAttribute(p, g.fromModel, CtrlAttr::Dimmed, on ? 0 : 1);
        // With capture on, the from-model switch chooses between the file with its browse button
        // and the four model parameters. With capture off, both sets and the switch itself are
        // dimmed.
        SetCtrlAttribute(p, g.file, CtrlAttr::Dimmed, on && !model ? 0 : 1);
        SetCtrlAttribute(p, g.browse, CtrlAttr::Dimmed, on && !model ? 0 : 1);
        for (int k = 0; k < 4; ++k) {
            SetCtrlAttribute(p, g.model[k], CtrlAttr::Dimmed, on && model ? 0 : 1);
            SetCtrlAttribute(p, g.companion[k], CtrlAttr::Dimmed, on && model ? 0 : 1);
        }
    }
    return 0;
}

// ---- defect buttons and summary rings of the layer panel ---------------------------------------------

void FillDefectSummaryRings(int panel, const LayerParameters& layer, int action, int defect)
{
    if (panel <= 0) return;
    // The clamp makes n usable as a bound for the buttons as well as for the ring entries.
    const int n = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int k = 0; k < MAX_BULK_DEFECTS; ++k) {
        int remove = 0;
        const int button = defect_control(k, &remove);
        // Each button is first reset to an empty, dimmed one, then changed if it is in use. With 2
        // defects, buttons 0 and 1 edit, button 2 adds and the rest stay blank. With
        // MAX_BULK_DEFECTS defects, k never equals n and no add button appears.
        SetCtrlAttribute(panel, button, CtrlAttr::BackColor, MakeColor(255, 255, 255));
        SetCtrlAttribute(panel, button, CtrlAttr::LabelText, "");
        SetCtrlAttribute(panel, button, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(panel, button, CtrlAttr::Visible, 1);
        SetCtrlAttribute(panel, remove, CtrlAttr::Visible, 0);
        SetCtrlAttribute(panel, remove, CtrlAttr::Dimmed, 0);
        SetCtrlAttribute(panel, remove, CtrlAttr::LabelText, Fmt("remove defect %i", k + 1));
        if (k == n) {
            SetCtrlAttribute(panel, button, CtrlAttr::LabelText, Fmt("Add a\nDefect %i", n + 1));
            SetCtrlAttribute(panel, button, CtrlAttr::BackColor, MakeColor(255, 204, 102));
            SetCtrlAttribute(panel, button, CtrlAttr::Dimmed, 0);
        } else if (k < n) {
            SetCtrlAttribute(panel, button, CtrlAttr::LabelText, Fmt("Edit\nDefect %i", k + 1));
            SetCtrlAttribute(panel, button, CtrlAttr::BackColor, MakeColor(255, 255, 152));
            SetCtrlAttribute(panel, button, CtrlAttr::Dimmed, 0);
            SetCtrlAttribute(panel, remove, CtrlAttr::Visible, 1);
        }
    }
    const int rings[2] = {PANEL_LAYERDEF_SUMMARYRING1, PANEL_LAYERDEF_SUMMARYRING2};
    const int boxes[2] = {PANEL_LAYERDEF_SUMMARY1, PANEL_LAYERDEF_SUMMARY2};
    for (int k = 0; k < 2; ++k) {
        // The second summary needs a second defect, so with one defect only the first ring and box
        // are shown.
        SetCtrlAttribute(panel, rings[k], CtrlAttr::Visible, k < n ? 1 : 0);
        SetCtrlAttribute(panel, boxes[k], CtrlAttr::Visible, k < n ? 1 : 0);
    }
    if (n == 0) return;
    // With one or two defects the choice is fixed. From three on, the user's choice is kept as far
    // as possible, and the rules below keep the two rings on different defects in rising order.
    int sel[2] = {0, 1};
    if (n >= 3) {
        for (int k = 0; k < 2; ++k) {
            int items = 0;
            GetNumListItems(panel, rings[k], &items);
            // The old selection has to be read before the lists are cleared further down. An empty
            // ring has none, so its own index is used, and the clamp catches a selection whose
            // defect has since been removed.
            sel[k] = items > 0 ? CtrlInt(panel, rings[k]) : k;
            sel[k] = std::clamp(sel[k], 0, n - 1);
        }
        // Sorts the pair and then separates equal entries: 0 and 0 become 0 and 1, while 2 and 2
        // become 1 and 2. With at least three defects, both results exist.
        if (sel[1] < sel[0]) std::swap(sel[0], sel[1]);
        if (sel[0] == sel[1]) {
            if (sel[0] == 0) sel[1] = 1;
            else sel[0] -= 1;
        }
        // A new defect is the last one, so the second ring shows it. The first ring is already
        // lower and can stay.
        if (action == DEFECTACTION_ADD) {
            sel[1] = n - 1;
        } else if (action == DEFECTACTION_REMOVE || action == DEFECTACTION_EDIT) {
            // The defect worked on replaces the entry that keeps the order. With 1 and 3 shown,
            // defect index 2 gives 2 and 3, and index 4 gives 1 and 4. An index of -1, left after
            // the last defect is removed, changes nothing.
            if (defect >= 0 && defect < n) (defect < sel[1] ? sel[0] : sel[1]) = defect;
        }
    }
    // The lists are rebuilt because the number of defects may have changed. Item values are
    // indices from 0 while the labels count from 1, so DefDefect can use a ring's value directly
    // as an index.
    for (int k = 0; k < std::min(n, 2); ++k) {
        ClearListCtrl(panel, rings[k]);
        for (int j = 0; j < n; ++j) InsertListItem(panel, rings[k], -1, Fmt("Defect %i", j + 1), j);
        SetCtrlVal(panel, rings[k], sel[k]);
    }
}

// ---- energy distribution and peak/total ---------------------------------------------------------------

int EnergyDistrCallBack(int panel, int, int event, void*, int, int)
{
    // Both panels must be loaded, since a change on one is always copied to the other.
    if (event != EVENT_VAL_CHANGED || DefectPanel() <= 0 || LevelsPanel() <= 0) return 0;
    const bool bulk = panel == DefectPanel();
    const int d = bulk ? CtrlInt(DefectPanel(), PANEL_DEFECTDEF_DISTRIBUTION) : CtrlInt(LevelsPanel(), PANEL_MULTILEVELDEF_DISTRIBUTION);
    SetCtrlVal(bulk ? LevelsPanel() : DefectPanel(), bulk ? PANEL_MULTILEVELDEF_DISTRIBUTION : PANEL_DEFECTDEF_DISTRIBUTION, d);
    const int single = d == ENERGYDISTR_SINGLE ? 1 : 0;
    for (int c : {PANEL_DEFECTDEF_EKAR, PANEL_DEFECTDEF_EKARNOTE}) SetCtrlAttribute(DefectPanel(), c, CtrlAttr::Dimmed, single);
    for (int c : {PANEL_MULTILEVELDEF_EKAR, PANEL_MULTILEVELDEF_EKARNOTE})
        SetCtrlAttribute(LevelsPanel(), c, CtrlAttr::Dimmed, single);
    // All levels share one distribution, including those beyond the number in use.
    for (auto& level : editBuffers.current_defect) level.energy.distribution = d;
    // The control passed on is not a peak field in either case, so NtPeak_Total keeps the totals
    // and recalculates the peaks for the new distribution.
    if (bulk) NtPeak_Total(DefectPanel(), PANEL_DEFECTDEF_NTOTALA, EVENT_COMMIT, nullptr, 0, 0);
    else NtPeak_Total(LevelsPanel(), PANEL_MULTILEVELDEF_DISTRIBUTION, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

// Keeps the total and peak fields of one panel consistent and decides whether the peaks are shown.
// It serves both the bulk and the levels panel by choosing the matching control ids first, and
// ignores other panels. A changed peak sets the totals; any other control, the distribution or
// width included, sets the peaks.
int NtPeak_Total(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if ((event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) || DefectPanel() <= 0 || LevelsPanel() <= 0) return 0;
    const bool bulk = panel == DefectPanel();
    if (!bulk && panel != LevelsPanel()) return 0;
    const int totalA = bulk ? PANEL_DEFECTDEF_NTOTALA : PANEL_MULTILEVELDEF_NTOTALA;
    const int totalB = bulk ? PANEL_DEFECTDEF_NTOTALB : PANEL_MULTILEVELDEF_NTOTALB;
    const int peakA = bulk ? PANEL_DEFECTDEF_NPEAKA : PANEL_MULTILEVELDEF_NPEAKA;
    const int peakB = bulk ? PANEL_DEFECTDEF_NPEAKB : PANEL_MULTILEVELDEF_NPEAKB;
    const int ring = bulk ? PANEL_DEFECTDEF_DISTRIBUTION : PANEL_MULTILEVELDEF_DISTRIBUTION;
    const int width = bulk ? PANEL_DEFECTDEF_EKAR : PANEL_MULTILEVELDEF_EKAR;
    const double ratio = PeakToTotal(CtrlInt(panel, ring), CtrlReal(panel, width));
    if (bulk) AllowUniform(panel, totalA, EVENT_COMMIT, nullptr, 0, 0);
    // Runs before the conversion, so that the partner field is derived from the value this call
    // leaves in the changed one.
    if (control == totalA || control == totalB || control == peakA || control == peakB)
        LogarithmicIncrement(panel, control, EVENT_COMMIT, nullptr, 0, 0);
    if (control == peakA || control == peakB) {
        AllowUniform(panel, peakA, EVENT_COMMIT, nullptr, 0, 0);
        // Both sides are converted even when one was typed. With a ratio of 4, a peak of 2e15
        // gives a total of 5e14.
        SetCtrlVal(panel, totalA, CtrlReal(panel, peakA) / ratio);
        SetCtrlVal(panel, totalB, CtrlReal(panel, peakB) / ratio);
    } else {
        if (control == totalA || control == totalB) AllowUniform(panel, totalA, EVENT_COMMIT, nullptr, 0, 0);
        // The inverse of the branch above: a total of 5e14 with a ratio of 4 gives a peak of 2e15.
        SetCtrlVal(panel, peakA, CtrlReal(panel, totalA) * ratio);
        SetCtrlVal(panel, peakB, CtrlReal(panel, totalB) * ratio);
    }
    // For a single level, peak and total are the same idea, so the peak fields disappear.
    // Otherwise a peak shows only where its total does; for the levels panel, too, the visibility
    // is read from the bulk panel's total fields.
    const bool spread = CtrlInt(panel, ring) != ENERGYDISTR_SINGLE;
    const bool shownA = Visible(DefectPanel(), PANEL_DEFECTDEF_NTOTALA) != 0, shownB = Visible(DefectPanel(), PANEL_DEFECTDEF_NTOTALB) != 0;
    if (bulk) {
        SetCtrlAttribute(DefectPanel(), PANEL_DEFECTDEF_NPEAKA, CtrlAttr::Visible, spread && shownA);
        SetCtrlAttribute(DefectPanel(), PANEL_DEFECTDEF_NPEAKB, CtrlAttr::Visible, spread && shownB);
        SetCtrlAttribute(DefectPanel(), PANEL_DEFECTDEF_PEAKCAPTION, CtrlAttr::Visible, spread);
    } else {
        SetCtrlAttribute(LevelsPanel(), PANEL_MULTILEVELDEF_NPEAKA, CtrlAttr::Visible, spread && shownA);
        SetCtrlAttribute(LevelsPanel(), PANEL_MULTILEVELDEF_NPEAKB, CtrlAttr::Visible, spread && shownB);
        SetCtrlAttribute(LevelsPanel(), PANEL_MULTILEVELDEF_PEAKCAPTION, CtrlAttr::Visible, spread);
    }
    if (event == EVENT_VAL_CHANGED)
        LogarithmicIncrement(panel, control, EVENT_VAL_CHANGED, callbackData, eventData1, eventData2);
    return 0;
}

// ---- the editor ----------------------------------------------------------------------------------------

int DefDefect(int panel, int control, int event, void*, int, int)
{
    if (panel != PanelHandle(PanelId::layerdef) || PanelHandle(PanelId::layerdef) <= 0) return 0;
    if (event != EVENT_LEFT_CLICK && event != EVENT_LEFT_DOUBLE_CLICK && event != EVENT_RIGHT_CLICK) return 0;
    enum { NONE, BUTTON, REMOVE, EDIT, MENU } state = NONE;
    int defect = -1;
    // One callback serves all defect buttons, so the control id is looked up here to find the
    // defect and whether its edit or remove button was clicked. The loop ends at the first match.
    for (int k = 0; k < MAX_BULK_DEFECTS && state == NONE; ++k) {
        int remove = 0;
        const int button = defect_control(k, &remove);
        if (event == EVENT_LEFT_CLICK && control == button) state = BUTTON, defect = k;
        if (event == EVENT_LEFT_CLICK && control == remove) state = REMOVE, defect = k;
    }
    // A summary box shows whatever defect its ring selects, so the defect comes from the ring and
    // not from the box.
    if (control == PANEL_LAYERDEF_SUMMARY1 || control == PANEL_LAYERDEF_SUMMARY2) {
        const int ring = control == PANEL_LAYERDEF_SUMMARY1 ? PANEL_LAYERDEF_SUMMARYRING1 : PANEL_LAYERDEF_SUMMARYRING2;
        if (event == EVENT_LEFT_DOUBLE_CLICK) state = EDIT, defect = CtrlInt(panel, ring);
        else if (event == EVENT_RIGHT_CLICK) state = MENU, defect = CtrlInt(panel, ring);
    }
    if (state == NONE || defect < 0 || defect >= MAX_BULK_DEFECTS) return 0;
    LayerParameters& L = current_layer;
    const int n = std::clamp(L.srhteller, 0, MAX_BULK_DEFECTS);
    // Only the numbered buttons may point past the last defect, because one of them adds.
    if (state != BUTTON && defect >= n) return 0;
    // A defect below others that are open in their editors is not removed or duplicated: their
    // editors would then edit a different defect.
    const int layer = std::clamp(L.layernumber, 0, MAX_LAYERS - 1);
    // The same button edits or adds, depending on whether its defect exists. The menu has no
    // action until a choice is made below.
    int action = state == BUTTON ? (defect < n ? DEFECTACTION_EDIT : DEFECTACTION_ADD)
                 : state == REMOVE ? DEFECTACTION_REMOVE
                 : state == EDIT   ? DEFECTACTION_EDIT
                                   : DEFECTACTION_NONE;
    // Defects are stored without gaps, so only the first free index can be added.
    if (action == DEFECTACTION_ADD && defect != n) return 0;
    // From here on the editor works on this buffer; the layer's own record changes only when the
    // edit is accepted.
    editBuffers.current_defect = L.srh[static_cast<std::size_t>(defect)];

    if (state == MENU) {
        const int m = PanelHandle(PanelId::editmenu2);
        SetCtrlAttribute(m, PANEL_EDITMENU2_REMOVE, CtrlAttr::LabelText, Fmt("Remove defect %i[w2]", defect + 1));
        // A full layer has no slot for a copy, so the entry is dimmed and its label gives the
        // reason.
        if (n < MAX_BULK_DEFECTS) {
            SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::LabelText, Fmt("Duplicate defect %i[w2]", defect + 1));
            SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::Dimmed, 0);
        } else {
            SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::LabelText, "No space for duplicating a defect");
            SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::Dimmed, 1);
        }
        InstallPopup(m);
        const int choice = WaitFor(m, {PANEL_EDITMENU2_DUPLICATE, PANEL_EDITMENU2_REMOVE, PANEL_EDITMENU2_CLOSE});
        RemovePopup(m);
        if (choice == PANEL_EDITMENU2_DUPLICATE) action = DEFECTACTION_DUPLICATE;
        else if (choice == PANEL_EDITMENU2_REMOVE) action = DEFECTACTION_REMOVE;
        else return 0;
    }
    // The -1 asks about any defect of the layer, not just the one clicked, because removal shifts
    // the later ones.
    if ((action == DEFECTACTION_REMOVE || action == DEFECTACTION_DUPLICATE) && isDefectOnStack(-1, layer)) {
        MessagePopup("Warning", "A defect of this layer is being edited.\nClose its editor before removing or "
                                "duplicating a defect.");
        editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
        return 1;
    }
    if (action == DEFECTACTION_REMOVE) {
        remove_defect_from_layer(L, defect, &editBuffers.current_defects);
        // After removing the last defect, the index moves to the new last one: removing index 2 of
        // three leaves index 1. With none left it becomes -1, which FillDefectSummaryRings copes
        // with.
        if (defect >= L.srhteller) defect = L.srhteller - 1;
        // L refers to current_layer, the layer being edited; the entry in current_layers is
        // brought in line so that both hold the same defects.
        current_layers[layer] = L;
        AllowMeta(panel, PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
        AllowMeta(panel, PANEL_LAYERDEF_META2_A, EVENT_COMMIT, nullptr, 0, 0);
    } else if (action == DEFECTACTION_DUPLICATE) {
        duplicate_defect_in_layer(L, defect, &editBuffers.current_defects);
        current_layers[layer] = L;
    } else {
        if (action == DEFECTACTION_ADD) {
            // Initialises every entry of the level array and not just the first, so the type can
            // later be changed to one with more levels without meeting leftovers. The density gets
            // its quantity, layer and thickness here.
            for (auto& level : editBuffers.current_defect) {
                InitialiseBulkRecombinationParameters(level, layer, defect);
                BulkRecombinationParameters1_to_2(level);
                level.Nt.quantity = QUANTITY_NT;
                level.Nt.layer = layer;
                level.Nt.thickness = L.material.thickness;
            }
            temppaneltype[layer][defect] = DEFPANEL_SINGLELEVEL;
        }
        // Shows the editor and puts it on the service stack; UnAssignActiveBulkDefectPanel below
        // takes it off again, on accept and on cancel alike.
        AssignActiveBulkDefectPanel(layer, defect);
        AllowMeta(panel, PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
        AllowMeta(panel, PANEL_LAYERDEF_META2_A, EVENT_COMMIT, nullptr, 0, 0);
        editBuffers.paneltype = temppaneltype[layer][defect];
        // Blocks until the bulk panel's accept or cancel arrives. Other callbacks run during the
        // wait, so layer, defect and panel type are all read again afterwards.
        int ending = WaitFor(DefectPanel(), {PANEL_DEFECTDEF_ACCEPT, PANEL_DEFECTDEF_CANCEL});
        // The navigation may have swapped the buffers meanwhile: take the indices afresh.
        LayerParameters& E = current_layer;
        const int editedLayer = std::clamp(E.layernumber, 0, MAX_LAYERS - 1);
        defect = std::clamp(editBuffers.current_defect[0].defectnumber, 0, MAX_BULK_DEFECTS - 1);
        // The density was edited in gradedEdit, so it is fetched back before anything is checked
        // or stored.
        editBuffers.current_defect[0].Nt = gradedEdit.Nt;
        editBuffers.paneltype = temppaneltype[editedLayer][defect];
        // When the editor closes while one level is shown, the defect is still handled as a whole.
        if (editBuffers.paneltype == DEFPANEL_MULTILEVEL) editBuffers.paneltype = DEFPANEL_MULTIWHOLE;
        gradedEdit.Nt.gradedOn = CtrlInt(DefectPanel(), PANEL_DEFECTDEF_GRADEDON);
        gradedEdit.Nt.law = CtrlInt(DefectPanel(), PANEL_DEFECTDEF_DENSITYLAW);
        SetCtrlVal(LevelsPanel(), PANEL_MULTILEVELDEF_GRADEDON, gradedEdit.Nt.gradedOn);
        SetCtrlVal(LevelsPanel(), PANEL_MULTILEVELDEF_DENSITYLAW, gradedEdit.Nt.law);
        if (PanelVisible(LevelsPanel())) {
            int unphysical = 0;
            // An open levels panel is accepted first so that its edits reach the buffer. Its
            // verdict comes back through the callback data pointer in unphysical, and an accept is
            // then turned into a cancel. The panel type is read again because this call may change
            // it.
            acceptMultilevelPanel(LevelsPanel(), PANEL_MULTILEVELDEF_ACCEPT, EVENT_COMMIT, &unphysical, 1, 0);
            editBuffers.paneltype = temppaneltype[editedLayer][defect];
            if (unphysical && ending == PANEL_DEFECTDEF_ACCEPT) {
                MessagePopup("Warning", Fmt("The properties of defect %i of %s are not physical.\nThis definition "
                                            "window will be exited with CANCEL instead of ACCEPT.",
                                            defect + 1, E.name.c_str()));
                ending = PANEL_DEFECTDEF_CANCEL;
            }
        }
        if (ending == PANEL_DEFECTDEF_ACCEPT) {
            bool accepted = true;
            if (editBuffers.paneltype == DEFPANEL_SINGLELEVEL) {
                // A negative result means that the level cannot be taken over yet, so the call is
                // repeated with a last argument of 0 until the result is no longer negative. The
                // message about the capture file is skipped for kLevelNameRefused. Only a result
                // of 1 counts as accepted.
                int r = DefineLevel(editBuffers.current_defect, 0, 1);
                while (r < 0) {
                    if (r != kLevelNameRefused)
                        MessagePopup("Warning", "Please choose an optical capture data file, or uncheck the "
                                                "corresponding checkbox!");
                    r = DefineLevel(editBuffers.current_defect, 0, 0);
                }
                accepted = r == 1;
                if (accepted) {
                    // A single-level defect also passes through the levels panel, which is filled
                    // from the buffer and saved back, so that both forms end up with the same
                    // data. The level count is set to 1 afterwards, as the last word on it.
                    prepare_multideflev_panel();
                    SetCtrlVal(LevelsPanel(), PANEL_MULTILEVELDEF_DENSITYLAW, gradedEdit.Nt.law);
                    saveMultipanelToDefect(editBuffers.current_defect);
                    for (auto& level : editBuffers.current_defect) level.numberOfLevels = 1;
                }
            }
            if (accepted) {
                // The density of level 0 stands for all levels. A grading that its domain does not
                // allow rejects the whole edit, and the stored defect stays as it was.
                const std::string refused = GradingDomainError(editBuffers.current_defect[0].Nt);
                if (!refused.empty()) {
                    MessagePopup("Warning", refused + "\nThe defect is not stored.");
                    accepted = false;
                }
            }
            if (accepted) {
                // Has to run before the loop below, which overwrites E.srh, the source of the
                // values that replace refused numbers.
                KeepValuesInRange(editBuffers.current_defect, E.srh[defect]);
                // Every level is stored, with its indices renewed and its derived values (edge
                // densities and peak-to-total ratio) recalculated, since a refused number may just
                // have been replaced.
                for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                    BulkRecombinationParameters& r = editBuffers.current_defect[k];
                    r.layernumber = editedLayer;
                    r.defectnumber = defect;
                    r.Nt.layer = editedLayer;
                    RecalculateLeftRightNtValue(r.Nt, E);
                    DeterminePeakToTotal(&r.energy);
                    E.srh[defect][k] = r;
                    CopyNtProfile_to_VORNA27Data(E.srh[defect][k], 1.0);
                }
                // Only an added defect has an index equal to the count: with 2 defects, accepting
                // index 2 makes 3. Accepting an edit leaves the count alone, and a cancelled
                // addition never gets here.
                if (defect == E.srhteller) ++E.srhteller;
                current_layers[editedLayer] = E;
            }
        }
        UnAssignActiveBulkDefectPanel(editedLayer, defect);
        AllowMeta(panel, PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
        AllowMeta(panel, PANEL_LAYERDEF_META2_A, EVENT_COMMIT, nullptr, 0, 0);
    }
    FillDefectSummaryRings(PanelHandle(PanelId::layerdef), current_layer, action, defect);
    update_defect_text(PanelHandle(PanelId::layerdef), current_layer, 0);
    editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    return 1;
}

// ---- opening and closing ------------------------------------------------------------------------------

void GetDefectPanel(DefectLevels& levels, int defect)
{
    // All defects share the same two panels, so the state of the defect shown before is saved
    // under its index before the panels are used for another. A lastdefect of -1 means there is
    // nothing to save.
    if (editorSession.lastdefect >= 0) {
        SavePanelState(DefectPanel(), StateFile(kDefectState), editorSession.lastdefect);
        SavePanelState(LevelsPanel(), StateFile(kMultiState), editorSession.lastdefect);
    }
    const int layer = std::clamp(current_layer.layernumber, 0, MAX_LAYERS - 1);
    defect = std::clamp(defect, 0, MAX_BULK_DEFECTS - 1);
    PossibleNtGradingModes(current_layer.composition.law);
    // A saved state is used only if this defect has a snapshot and the snapshots belong to this
    // layer. The extra last entry of the array holds that layer's index and not a panel handle.
    if (editorSession.defectdefpanelhandles[static_cast<std::size_t>(defect)] > 0 &&
        editorSession.defectdefpanelhandles[MAX_BULK_DEFECTS] == layer) {
        // The panels come back as they were left; their layout is laid again from what they show.
        RecallPanelState(DefectPanel(), StateFile(kDefectState), defect);
        RecallPanelState(LevelsPanel(), StateFile(kMultiState), defect);
        // The density buffer is not part of the recalled panel state, so it is loaded again from
        // the defect.
        gradedEdit.Nt = levels[0].Nt;
        refresh_bulkrecombinationdef_panel(levels, CtrlInt(DefectPanel(), PANEL_DEFECTDEF_TYPE), CtrlInt(DefectPanel(), PANEL_DEFECTDEF_LEVEL));
        if (temppaneltype[layer][defect] == DEFPANEL_MULTIWHOLE) refresh_multideflev_panel();
    } else {
        // Without a usable state the panel is filled from the record. The level of -1 asks for the
        // defect as a whole, and the resulting type is remembered because it decides which of the
        // two panels is shown.
        temppaneltype[layer][defect] = prepare_bulkrecombinationdef_panel(levels, levels[0].type, -1);
        if (temppaneltype[layer][defect] == DEFPANEL_MULTIWHOLE) prepare_multideflev_panel();
    }
    editorSession.lastdefect = defect;
}

// Makes the editor of one defect the active panel. The order matters: GetDefectPanel compares the
// layer stored with the snapshots before this method overwrites it, and it sets the panel type
// that selects the panel shown. Indices out of range leave everything unchanged.
void AssignActiveBulkDefectPanel(int layer, int defect)
{
    if (layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS) return;
    GetDefectPanel(editBuffers.current_defect, defect);
    // Layer and defect go on the stack counted from 1, and isDefectOnStack adds 1 when it
    // compares.
    IncrementServiceStack(SERVICE_BULKDEFECT, layer + 1, defect + 1, 0, 0, 0, 0, 0);
    editorSession.defectdefpanelhandles[MAX_BULK_DEFECTS] = layer;
    const bool multi = temppaneltype[layer][defect] == DEFPANEL_MULTIWHOLE;
    const int shown = multi ? LevelsPanel() : DefectPanel();
    int top = 0, left = 0;
    GetPanelAttribute(shown, PanelAttr::Top, &top);
    GetPanelAttribute(shown, PanelAttr::Left, &left);
    int& slot = editorSession.defectdefpanelhandles[static_cast<std::size_t>(defect)];
    // The old snapshot is discarded before its slot is reused, or its panel would remain without a
    // handle. A failed duplication is stored as 0, which the other methods read as no snapshot.
    if (slot > 0) DiscardPanel(slot);
    slot = DuplicatePanel(0, DefectPanel(), "", top, left);
    if (slot < 0) slot = 0;
    // The buffer and the layer are also saved in their arrays, so that the present state is on
    // record when the editors change over.
    editBuffers.current_defects[static_cast<std::size_t>(defect)] = editBuffers.current_defect;
    current_layers[layer] = current_layer;
    // Snapshots are kept dimmed, not shown (see DimSnapshots).
    for (int k = 0; k < MAX_BULK_DEFECTS; ++k)
        if (editorSession.defectdefpanelhandles[k] > 0)
            SetPanelAttribute(editorSession.defectdefpanelhandles[k], PanelAttr::Dimmed, 1);
    editorSession.bluebuttoncell = editorSession.bluebuttonlayer = 1;
    SetBlueButtonCell(1);
    SetBlueButtonLayer(1);
    // The panels beneath are dimmed so that input goes to the defect editor; the shown panel is
    // freed afterwards, as it must stay usable.
    for (int p : {PanelHandle(PanelId::layerdef), PanelHandle(PanelId::ifac), PanelHandle(PanelId::defectdef2), PanelHandle(PanelId::grading)})
        if (p > 0) SetPanelAttribute(p, PanelAttr::Dimmed, 1);
    if (multi) HidePanel(DefectPanel());
    else HidePanel(LevelsPanel());
    editorSession.activeinputpanelhandle = shown;
    SetPanelAttribute(shown, PanelAttr::Dimmed, 0);
    DisplayPanel(shown);
    SetActivePanel(shown);
}

// Closes what AssignActiveBulkDefectPanel opened: the stack entry goes first, then the snapshot
// and both panels. With lastdefect at -1, the next GetDefectPanel does not save the hidden panels
// as if they still showed a defect.
void UnAssignActiveBulkDefectPanel(int layer, int defect)
{
    if (defect < 0 || defect >= MAX_BULK_DEFECTS) return;
    DecrementServiceStack();
    int& slot = editorSession.defectdefpanelhandles[static_cast<std::size_t>(defect)];
    if (slot > 0) DiscardPanel(slot);
    slot = 0;
    if (LevelsPanel() > 0) HidePanel(LevelsPanel());
    if (DefectPanel() > 0) HidePanel(DefectPanel());
    editorSession.lastdefect = -1;
    (void)layer;
    // Looks at the stack after the entry is gone, so the layer panel's accept and cancel buttons
    // open again only if no other editor of the layer remains.
    UpdateBlueButtonLayer();
    if (PanelHandle(PanelId::layerdef) > 0) SetPanelAttribute(PanelHandle(PanelId::layerdef), PanelAttr::Dimmed, 0);
}

// Tells whether a defect of the given layer has an open editor; its density grading editor counts
// as well. A negative defect matches any. Both arguments are indices from 0, while the stack
// counts from 1: layer 0 with defect 2 matches an entry of 1 and 3.
int isDefectOnStack(int defect, int layer)
{
    for (int k = 0; k <= editorSession.servicenumber; ++k) {
        const ServiceStackEntry& e = editorSession.service_stack[static_cast<std::size_t>(k)];
        if ((e.kind == SERVICE_BULKDEFECT || e.kind == SERVICE_NTGRADING) && e.layernr == layer + 1 &&
            (defect < 0 || e.defectnr == defect + 1))
            return 1;
    }
    return 0;
}

// Derives the layer panel's marker from the whole stack instead of counting openings and closings,
// so it stays right with several editors above one another. servicenumber is the index of the top
// entry, hence the inclusive bound.
void UpdateBlueButtonLayer()
{
    int open = 0;
    for (int k = 0; k <= editorSession.servicenumber; ++k) {
        const int kind = editorSession.service_stack[static_cast<std::size_t>(k)].kind;
        if (kind == SERVICE_BULKDEFECT || kind == SERVICE_NTGRADING || kind == SERVICE_PARAMETER ||
            kind == SERVICE_METASTABLE)
            open = 1;
    }
    editorSession.bluebuttonlayer = open;
    SetBlueButtonLayer(open);
}

// While an editor is open above the layer panel, its accept and cancel are dimmed, so the layer
// cannot be closed beneath that editor. Only the value 1 counts as on.
void SetBlueButtonLayer(int on)
{
    if (PanelHandle(PanelId::layerdef) <= 0) return;
    SetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_BLUEBUTTON, CtrlAttr::Visible, on == 1 ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT, CtrlAttr::Dimmed, on == 1 ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL, CtrlAttr::Dimmed, on == 1 ? 1 : 0);
    // No layer or interface editor opens above a defect, grading or metastable editor.
    SetDimmingOfLayerAndInterfaceButtons();
}

// Returns the defect editors to their starting state: snapshots, remembered panel types, visible
// panels and saved panel states all go, so nothing of an earlier problem is recalled under the
// same defect index.
void ResetDefectEditors()
{
    for (int& h : editorSession.defectdefpanelhandles) {
        // The last entry is a layer index, so it is reset but not passed to DiscardPanel, which
        // would close whatever panel has that number as its handle.
        if (h > 0 && &h != &editorSession.defectdefpanelhandles[MAX_BULK_DEFECTS]) DiscardPanel(h);
        h = 0;
    }
    for (int& h : editorSession.multidefpanelhandles) h = 0;
    editorSession.lastdefect = -1;
    for (auto& row : temppaneltype) row.fill(DEFPANEL_SINGLELEVEL);
    for (int p : {PanelHandle(PanelId::defectdef), PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::metadefect)})
        if (p > 0) HidePanel(p);
    for (const char* f : {kDefectState, kMultiState}) {
        std::error_code ec;
        // The overload with an error code does not throw, so a state file that was never written
        // is no obstacle.
        std::filesystem::remove(StateFile(f), ec);
    }
    if (PanelHandle(PanelId::layerdef) > 0) SetBlueButtonLayer(0);
}

// Connects the layer panel's controls to their callbacks; without a loaded panel it does nothing.
// The defect buttons, remove buttons and summary boxes share DefDefect, which tells them apart by
// control id and event.
void InstallLayerPanelEditorCallbacks()
{
    const int p = PanelHandle(PanelId::layerdef);
    if (p <= 0) return;
    for (int k = 0; k < MAX_BULK_DEFECTS; ++k) {
        int remove = 0;
        const int button = defect_control(k, &remove);
        InstallCtrlCallback(p, button, DefDefect, nullptr);
        InstallCtrlCallback(p, remove, DefDefect, nullptr);
    }
    // The summaries only show text, yet a double click edits their defect and a right click
    // opens its menu: they take clicks without taking the commit of a modal loop, and no typing.
    for (int box : {PANEL_LAYERDEF_SUMMARY1, PANEL_LAYERDEF_SUMMARY2}) {
        SetCtrlAttribute(p, box, CtrlAttr::CtrlMode, CTRL_MODE_NORMAL);
        SetCtrlAttribute(p, box, CtrlAttr::NoEditText, 1);
        InstallCtrlCallback(p, box, DefDefect, nullptr);
    }
    InstallCtrlCallback(p, PANEL_LAYERDEF_META1_A, AllowMeta, nullptr);
    InstallCtrlCallback(p, PANEL_LAYERDEF_META2_A, AllowMeta, nullptr);
    InstallCtrlCallback(p, PANEL_LAYERDEF_META1_B, EditMetaDefect, nullptr);
    InstallCtrlCallback(p, PANEL_LAYERDEF_META2_B, EditMetaDefect, nullptr);
    InstallCtrlCallback(p, PANEL_LAYERDEF_NDGRADEDON, SetDopingGradingMode, nullptr);
    InstallCtrlCallback(p, PANEL_LAYERDEF_NAGRADEDON, SetDopingGradingMode, nullptr);
    // All the law rings share one callback, which gets the global current_layer as its data.
    for (int ring : {PANEL_LAYERDEF_COMPOSITIONLAW, PANEL_LAYERDEF_ABSORPTIONLAW, PANEL_LAYERDEF_EGLAW,
                     PANEL_LAYERDEF_CHILAW, PANEL_LAYERDEF_EPSLAW, PANEL_LAYERDEF_NCLAW, PANEL_LAYERDEF_NVLAW,
                     PANEL_LAYERDEF_VTHNLAW, PANEL_LAYERDEF_VTHPLAW, PANEL_LAYERDEF_MUNLAW, PANEL_LAYERDEF_MUPLAW,
                     PANEL_LAYERDEF_MELAW, PANEL_LAYERDEF_MHLAW, PANEL_LAYERDEF_KRADLAW, PANEL_LAYERDEF_AUGNLAW,
                     PANEL_LAYERDEF_AUGPLAW, PANEL_LAYERDEF_NDLAW, PANEL_LAYERDEF_NALAW})
        InstallCtrlCallback(p, ring, SetGradingParameters, &current_layer);
    // Hooks the density fields into the logarithmic increment, so that a value changed that way
    // also reaches the edit buffer and the levels of the defect.
    logarithmicIncrementDensityUpdate = DensityFieldChanged;
}
