// The multi-level defect editor: one row per level of a defect (charge transition, energy,
// cross sections), the properties all levels share, inserting and removing levels of a custom
// defect, the correlation energy that ties level 2 to level 1, and the checks that the charge
// transitions and energies of the levels are ordered as one defect's levels must be.
#include <algorithm>
#include <string>

#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "editors/navigation.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "physics/energygrid.h"
#include "physics/profile_conversions.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/editgrading.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"

namespace {

// The control ids of one row of the panel: transition type, energy, the text box with the cross
// sections and the insert button.
struct LevelRow {
    int aard, energy, text, insert;
};
// Row r shows level r. The callbacks search this table for the control they were given, so its
// order ties the panel to the level numbers.
constexpr LevelRow kRows[MAX_DEFECT_LEVELS] = {
    {PANEL_MULTILEVELDEF_AARD1, PANEL_MULTILEVELDEF_ET1, PANEL_MULTILEVELDEF_SIGMA1, PANEL_MULTILEVELDEF_INSERT1},
    {PANEL_MULTILEVELDEF_AARD2, PANEL_MULTILEVELDEF_ET2, PANEL_MULTILEVELDEF_SIGMA2, PANEL_MULTILEVELDEF_INSERT2},
    {PANEL_MULTILEVELDEF_AARD3, PANEL_MULTILEVELDEF_ET3, PANEL_MULTILEVELDEF_SIGMA3, PANEL_MULTILEVELDEF_INSERT3},
    {PANEL_MULTILEVELDEF_AARD4, PANEL_MULTILEVELDEF_ET4, PANEL_MULTILEVELDEF_SIGMA4, PANEL_MULTILEVELDEF_INSERT4},
};

int LevelsPanel() { return PanelHandle(PanelId::multileveldef); }
int DefectPanel() { return PanelHandle(PanelId::defectdef); }

// The count is read from level 0, and the clamp keeps loops over the levels inside the array
// whatever the record holds.
int Levels() { return std::clamp(editBuffers.current_defect[0].numberOfLevels, 0, MAX_DEFECT_LEVELS); }

// The count is written into each record, so it is still right after levels are shifted and another
// record becomes level 0.
void SetLevels(int n)
{
    for (auto& r : editBuffers.current_defect) r.numberOfLevels = n;
}

int LayerIndex() { return std::clamp(current_layer.layernumber, 0, MAX_LAYERS - 1); }
int DefectIndex() { return std::clamp(editBuffers.current_defect[0].defectnumber, 0, MAX_BULK_DEFECTS - 1); }

// The insert button is left out, because its visibility follows other rules, set in
// refresh_multideflev_panel.
void ShowRow(int r, int visible)
{
    for (int c : {kRows[r].aard, kRows[r].energy, kRows[r].text}) SetCtrlAttribute(LevelsPanel(), c, CtrlAttr::Visible, visible);
}

void DimRow(int r, int dim)
{
    for (int c : {kRows[r].aard, kRows[r].energy, kRows[r].text}) SetCtrlAttribute(LevelsPanel(), c, CtrlAttr::Dimmed, dim);
}

// One level of the defect on the bulk defect panel as a popup, until accepted or cancelled.
int EditOneLevel(int level)
{
    const int layer = LayerIndex(), defect = DefectIndex();
    // The panel type set here must differ from DEFPANEL_MULTIWHOLE, or DefineLevel would return 0
    // at once without waiting for the user.
    editBuffers.paneltype =
        prepare_bulkrecombinationdef_panel(editBuffers.current_defect, CtrlInt(LevelsPanel(), PANEL_MULTILEVELDEF_TYPE), level);
    temppaneltype[layer][defect] = editBuffers.paneltype;
    HidePanel(LevelsPanel());
    InstallPopup(DefectPanel());
    SetPanelAttribute(DefectPanel(), PanelAttr::Dimmed, 0);
    int r = DefineLevel(editBuffers.current_defect, level, 0);
    // A negative result means the input was refused, so the panel stays open and the wait starts
    // again; 0 (cancelled) and 1 (stored) end it.
    while (r < 0) {
        // A refused file name has already been reported by DefineLevel, so a second message is
        // left out.
        if (r != kLevelNameRefused)
            MessagePopup("Warning", "Please choose an optical capture data file, or uncheck the corresponding checkbox!");
        r = DefineLevel(editBuffers.current_defect, level, 0);
    }
    return r;
}

// Ends what EditOneLevel started. It is a separate step because callers first refresh the level
// panel, which is displayed again here.
void BackToMultiPanel()
{
    RemovePopup(DefectPanel());
    temppaneltype[LayerIndex()][DefectIndex()] = DEFPANEL_MULTIWHOLE;
    editBuffers.paneltype = DEFPANEL_MULTIWHOLE;
    DisplayPanel(LevelsPanel());
}

}  // namespace

// For the types with a fixed set of levels, writes the transition types and the level count into
// the edit buffer. A custom defect, an unknown type or a type without levels leaves the buffer
// unchanged.
void DetermineLevelAards(int type)
{
    std::array<int, 2> aard{};
    if (type < 0 || type >= NDEFECTTYPE || type == DEFECTTYPE_CUSTOM) return;
    const int n = LevelsOfDefectType(type, aard);
    if (n <= 0) return;
    for (int k = 0; k < n; ++k) editBuffers.current_defect[k].aard = aard[k];
    SetLevels(n);
}

// Tells which way energies count for a reference: 1 when a higher level has the larger number, 0
// (references 2 and 4) when it has the smaller one. The correlation energy and the order check on
// accept both depend on it.
int bepaalAboveBelow(int reference) { return reference == 2 || reference == 4 ? 0 : 1; }

void update_defectlevel_text(int level)
{
    if (level < 0 || level >= MAX_DEFECT_LEVELS) return;
    const BulkRecombinationParameters& r = editBuffers.current_defect[level];
    std::string a = Fmt("Electrons:Capture cross section = %f[e2] cm\xc2\xb2", r.sigma_n);
    std::string b = Fmt("Holes:    Capture cross section = %f[e2] cm\xc2\xb2", r.sigma_p);
    // Each line is cut at 119 bytes before the two are joined, so the text has a fixed upper
    // length.
    if (a.size() > 119) a.resize(119);
    if (b.size() > 119) b.resize(119);
    ResetTextBox(LevelsPanel(), kRows[level].text, a + "\n" + b);
}

// Copies the edit buffer to the controls. The density and the energy distribution are taken from
// level 0, which stands for the whole defect. Which rows are visible is left to
// refresh_multideflev_panel.
void fillin_multideflev_panel()
{
    const int p = LevelsPanel();
    const int type = editBuffers.current_defect[0].type;
    SetCtrlVal(p, PANEL_MULTILEVELDEF_TYPE, std::clamp(type, 0, NDEFECTTYPE - 1));
    // Must run before Levels() is read, since it sets the count for the fixed types.
    DetermineLevelAards(type);
    const int n = Levels();
    for (int r = 0; r < MAX_DEFECT_LEVELS; ++r) {
        if (r < n) {
            update_defectlevel_text(r);
            SetCtrlVal(p, kRows[r].aard, std::clamp(editBuffers.current_defect[r].aard, 0, NDEFLEVTYPE - 1));
            SetCtrlVal(p, kRows[r].energy, editBuffers.current_defect[r].energy.Et);
        } else {
            // Unused rows are emptied, because saveMultipanelToDefect reads the type and energy of
            // the rows beyond the count too.
            SetCtrlVal(p, kRows[r].aard, 0);
            SetCtrlVal(p, kRows[r].energy, 0.0);
            ResetTextBox(p, kRows[r].text, "");
        }
    }
    // The grading controls edit this copy; saveMultipanelToDefect later gives it to the levels.
    gradedEdit.Nt = editBuffers.current_defect[0].Nt;
    SetProfileScaleParameters(gradedEdit.Nt);
    InstallCtrlCallback(p, PANEL_MULTILEVELDEF_DENSITYLAW, SetGradingParameters, &current_layer);
    SetVisibilityGradingControls(current_layer.composition.law);
    SetEnergyPropertiesOnPanels(editBuffers.current_defect[0].energy);
    SetCtrlVal(p, PANEL_MULTILEVELDEF_DENSITYLAW, gradedEdit.Nt.law);
    SetNtGradingMode(p, PANEL_MULTILEVELDEF_GRADEDON, EVENT_COMMIT, nullptr, 0, -1);
}

// Sets the heading and decides which rows and insert buttons can be used. The type comes from the
// bulk defect panel, so that panel has to show the right type first, which changeDefectType sees
// to.
void refresh_multideflev_panel()
{
    const int p = LevelsPanel();
    const int type = CtrlInt(DefectPanel(), PANEL_DEFECTDEF_TYPE);
    // The types below the double acceptor have one level and are edited on the bulk panel, so
    // nothing is done for them here.
    if (type < DEFECTTYPE_DOUBLEACCEPTOR || type >= NDEFECTTYPE) return;
    const int defect = editBuffers.current_defect[0].defectnumber + 1;
    const char* name = current_layer.name.c_str();
    std::string heading;
    SetCtrlAttribute(p, PANEL_MULTILEVELDEF_ECORSWITCH, CtrlAttr::Dimmed, 0);
    if (type != DEFECTTYPE_CUSTOM) {
        heading = type == DEFECTTYPE_DOUBLEACCEPTOR ? Fmt("Defect %i of %s is a Double Acceptor (-2/-/0)", defect, name)
                  : type == DEFECTTYPE_DOUBLEDONOR  ? Fmt("Defect %i of %s is a Double Donor (0/+/2+)", defect, name)
                                                    : Fmt("Defect %i of %s is an Amphoteric Defect (-/0/+)", defect, name);
        // A fixed type shows two rows whose transition type cannot be changed, as it follows from
        // the defect type; the energies stay editable.
        for (int r = 0; r < MAX_DEFECT_LEVELS; ++r) {
            SetCtrlAttribute(p, kRows[r].insert, CtrlAttr::Visible, 0);
            ShowRow(r, r < 2 ? 1 : 0);
            DimRow(r, 0);
            SetCtrlAttribute(p, kRows[r].aard, CtrlAttr::Dimmed, 1);
        }
    } else {
        const int n = Levels();
        heading = Fmt("Defect %i of %s has %i energylevels", defect, name, n);
        for (int r = 0; r < MAX_DEFECT_LEVELS; ++r) {
            ShowRow(r, 1);
            // Row 0 stays usable even when there are no levels, so that the first one can be
            // entered.
            DimRow(r, r == 0 || r < n ? 0 : 1);
            // With two levels the buttons of rows 0, 1 and 2 appear, allowing a new level before,
            // between or after them. A defect with the maximum number of levels shows none.
            const bool insert = n < MAX_DEFECT_LEVELS && (r <= 1 || r <= n);
            SetCtrlAttribute(p, kRows[r].insert, CtrlAttr::Visible, insert ? 1 : 0);
        }
    }
    SetCtrlVal(p, PANEL_MULTILEVELDEF_HEADING, heading);
    SetCtrlAttribute(p, PANEL_MULTILEVELDEF_HEADING, CtrlAttr::LabelText, heading);
    EnergyDistrCallBack(p, PANEL_MULTILEVELDEF_DISTRIBUTION, EVENT_VAL_CHANGED, nullptr, 0, 0);
    SetNtGradingMode(p, PANEL_MULTILEVELDEF_GRADEDON, EVENT_COMMIT, nullptr, 0, 0);
}

// The order is fixed: filling sets the level count that refreshing uses to show and dim the rows.
void prepare_multideflev_panel()
{
    fillin_multideflev_panel();
    refresh_multideflev_panel();
}

// Copies the panel into the levels: the shared properties and the density go to each of them, the
// transition type and the energy come from its own row. Cross sections, optical capture and the
// level count are not touched.
int saveMultipanelToDefect(DefectLevels& levels)
{
    const int p = LevelsPanel();
    gradedEdit.Nt.gradedOn = CtrlInt(p, PANEL_MULTILEVELDEF_GRADEDON);
    gradedEdit.Nt.law = CtrlInt(p, PANEL_MULTILEVELDEF_DENSITYLAW);
    // Runs over the whole array and not just the used levels, so the shared properties are already
    // right when a level is added later.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
        BulkRecombinationParameters& r = levels[k];
        // The left and right values are worked out again for the current layer before the density
        // is copied, so the levels do not receive values from an earlier grading.
        RecalculateLeftRightNtValue(gradedEdit.Nt, current_layer);
        r.Nt = gradedEdit.Nt;
        r.energy.distribution = CtrlInt(p, PANEL_MULTILEVELDEF_DISTRIBUTION);
        r.energy.energyReference = CtrlInt(p, PANEL_MULTILEVELDEF_REFERENCE);
        r.energy.Ekar = CtrlReal(p, PANEL_MULTILEVELDEF_EKAR);
        r.energy.Ecor = CtrlReal(p, PANEL_MULTILEVELDEF_ECOR);
        r.energy.degeneracyFactorsOne = CtrlInt(p, PANEL_MULTILEVELDEF_DEGENERACY);
        // Comes after the distribution and its width have been written, because it works on this
        // same energy record.
        DeterminePeakToTotal(&r.energy);
        r.type = CtrlInt(p, PANEL_MULTILEVELDEF_TYPE);
        r.aard = CtrlInt(p, kRows[k].aard);
        r.energy.Et = CtrlReal(p, kRows[k].energy);
    }
    return MAX_DEFECT_LEVELS;
}

// Stores the bulk panel into one level. Returns 1 when stored, 0 when cancelled or not applicable,
// -1 when an optical-capture file is missing and kLevelNameRefused when a file name is refused.
// With accepted nonzero it stores at once instead of waiting for the buttons.
int DefineLevel(DefectLevels& levels, int level, int accepted)
{
    if (editBuffers.paneltype == DEFPANEL_MULTIWHOLE || level < 0 || level >= MAX_DEFECT_LEVELS) return 0;
    const int p = DefectPanel();
    if (accepted == 0) {
        for (;;) {
            int panel = 0, control = 0;
            const int e = GetUserEvent(1, &panel, &control);
            if (e < 0) return 0;
            // Leaving all editors ends this wait as a cancel; an event meant for another editor is
            // passed on to the loop that waits for it.
            if (e == EVENT_EXIT_EDITOR) {
                // The exit event is put back in the queue when it names another panel, otherwise
                // the loop waiting for it would go on waiting.
                if (panel != p) QueueUserEvent(e, panel, control);
                return 0;
            }
            if (panel != p) continue;
            if (control == PANEL_DEFECTDEF_CANCEL) return 0;
            if (control == PANEL_DEFECTDEF_ACCEPT) break;
        }
    }
    // True when optical capture is switched on, does not come from the model and has no file name,
    // so there would be no data to use.
    const auto wantsFile = [p](int on, int model, int file) {
        std::string name;
        GetCtrlVal(p, file, &name);
        return CtrlInt(p, on) == 1 && CtrlInt(p, model) == 0 && name.empty();
    };
    // The checks come before the first write to the level, so a refused panel leaves the stored
    // level as it was.
    if (wantsFile(PANEL_DEFECTDEF_OPTCAPTP, PANEL_DEFECTDEF_FROMMODELP, PANEL_DEFECTDEF_FILEP) ||
        wantsFile(PANEL_DEFECTDEF_OPTCAPTN, PANEL_DEFECTDEF_FROMMODELN, PANEL_DEFECTDEF_FILEN))
        return -1;
    // The name of an optical-capture file that the definition file would not give back is refused;
    // the editor stays open with what was entered.
    for (const int file : {PANEL_DEFECTDEF_FILEP, PANEL_DEFECTDEF_FILEN}) {
        std::string name;
        GetCtrlVal(p, file, &name);
        if (const auto fault = NameReadBackFault(name, kOpticalCaptureFileSlot, "The optical capture file name")) {
            ReportInputRefused("Defect parameters", *fault + "\nThe level is not accepted; choose another file.");
            return kLevelNameRefused;
        }
    }
    BulkRecombinationParameters& r = levels[level];
    r.sigma_n = CtrlReal(p, PANEL_DEFECTDEF_SIGMAN);
    r.sigma_p = CtrlReal(p, PANEL_DEFECTDEF_SIGMAP);
    r.levelnumber = level;
    r.energy.energyReference = CtrlInt(p, PANEL_DEFECTDEF_REFERENCE);
    r.energy.Et = CtrlReal(p, PANEL_DEFECTDEF_ET);
    r.energy.Ekar = CtrlReal(p, PANEL_DEFECTDEF_EKAR);
    // Reads the optical-capture settings of one carrier. The four ids in m must be given in the
    // order n, mRatio, EeffRatio, Emax; both calls below keep to it.
    const auto optical = [p](OpticalCaptureProperties& o, int on, int model, int file, const int (&m)[4]) {
        o.enabled = CtrlInt(p, on);
        o.n = CtrlReal(p, m[0]);
        o.mRatio = CtrlReal(p, m[1]);
        o.EeffRatio = CtrlReal(p, m[2]);
        o.Emax = CtrlReal(p, m[3]);
        o.fromModel = CtrlInt(p, model);
        GetCtrlVal(p, file, &o.filename);
    };
    optical(r.optCaptHoles, PANEL_DEFECTDEF_OPTCAPTP, PANEL_DEFECTDEF_FROMMODELP, PANEL_DEFECTDEF_FILEP,
            {PANEL_DEFECTDEF_MODELNP, PANEL_DEFECTDEF_MODELMP, PANEL_DEFECTDEF_MODELEP, PANEL_DEFECTDEF_MODELXP});
    optical(r.optCaptElectrons, PANEL_DEFECTDEF_OPTCAPTN, PANEL_DEFECTDEF_FROMMODELN, PANEL_DEFECTDEF_FILEN,
            {PANEL_DEFECTDEF_MODELNN, PANEL_DEFECTDEF_MODELMN, PANEL_DEFECTDEF_MODELEN, PANEL_DEFECTDEF_MODELXN});
    return 1;
}

// Removes level i from the edit buffer by moving the later ones down, then redraws the panel. A
// number outside the used levels is ignored, so a right click on an unused row removes nothing.
void remove_level_from_defect(int i)
{
    const int n = Levels();
    if (i < 0 || i >= n) return;
    const int last = n - 1;
    ResetTextBox(LevelsPanel(), kRows[last].text, "");
    SetCtrlVal(LevelsPanel(), kRows[last].energy, 0.0);
    SetCtrlVal(LevelsPanel(), kRows[last].aard, 0);
    // With three levels and i = 0, level 1 moves to 0 and level 2 to 1. Record 2 keeps its old
    // content but falls outside the new count.
    for (int j = i + 1; j < n; ++j) editBuffers.current_defect[j - 1] = editBuffers.current_defect[j];
    // The moved records bring their old numbers with them, so number and count are written again
    // over the whole array.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
        editBuffers.current_defect[k].numberOfLevels = n - 1;
        editBuffers.current_defect[k].levelnumber = k;
    }
    prepare_multideflev_panel();
}

// ---- events of the panel -------------------------------------------------------------------------------

int correlationEnergy(int panel, int control, int event, void*, int, int)
{
    // Keeps E1, E2 and the correlation energy consistent. With the switch on, one level follows
    // the other at the distance Ecor; with it off, Ecor is computed from the two energies.
    if (event != EVENT_VAL_CHANGED || panel != LevelsPanel()) return 0;
    const int p = LevelsPanel();
    const int on = CtrlInt(p, PANEL_MULTILEVELDEF_ECORSWITCH);
    // With the references that count downwards, level 2 has the smaller number, so the sign of the
    // correlation energy is turned round.
    const int down = bepaalAboveBelow(CtrlInt(p, PANEL_MULTILEVELDEF_REFERENCE)) == 0;
    const double E1 = CtrlReal(p, PANEL_MULTILEVELDEF_ET1), E2 = CtrlReal(p, PANEL_MULTILEVELDEF_ET2);
    const double Ecor = CtrlReal(p, PANEL_MULTILEVELDEF_ECOR);
    // When the user changes level 2, level 1 has to follow, or the new value would be overwritten.
    // Counting down with Ecor = 0.2 and E2 = 0.3, E1 becomes 0.5.
    if (on == 1 && control == PANEL_MULTILEVELDEF_ET2) SetCtrlVal(p, PANEL_MULTILEVELDEF_ET1, down ? E2 + Ecor : E2 - Ecor);
    else if (on == 1) SetCtrlVal(p, PANEL_MULTILEVELDEF_ET2, down ? E1 - Ecor : E1 + Ecor);
    else SetCtrlVal(p, PANEL_MULTILEVELDEF_ECOR, down ? E1 - E2 : E2 - E1);
    // The buffer is filled from the controls after the change, so it also holds the energy of the
    // level that was moved.
    editBuffers.current_defect[0].energy.Et = CtrlReal(p, PANEL_MULTILEVELDEF_ET1);
    editBuffers.current_defect[1].energy.Et = CtrlReal(p, PANEL_MULTILEVELDEF_ET2);
    editBuffers.current_defect[0].energy.Ecor = editBuffers.current_defect[1].energy.Ecor =
        CtrlReal(p, PANEL_MULTILEVELDEF_ECOR);
    return 0;
}

int ToggleECorr(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    const int on = CtrlInt(LevelsPanel(), PANEL_MULTILEVELDEF_ECORSWITCH);
    SetCtrlAttribute(LevelsPanel(), PANEL_MULTILEVELDEF_ECOR, CtrlAttr::Dimmed, on == 1 ? 0 : 1);
    SetCtrlAttribute(LevelsPanel(), PANEL_MULTILEVELDEF_ECORNOTE, CtrlAttr::Dimmed, on == 1 ? 0 : 1);
    for (auto& r : editBuffers.current_defect) r.energy.useCorrelationEnergy = on;
    // Switching on applies the stored correlation energy at once. The control passed on is
    // normally the switch and not the level 2 energy, so level 2 moves and level 1 stays.
    if (on == 1) correlationEnergy(LevelsPanel(), control, EVENT_VAL_CHANGED, data, e1, e2);
    (void)panel;
    return 0;
}

int editLevelProperties(int panel, int control, int event, void* data, int e1, int e2)
{
    // One callback for the type, energy and text box of the rows: value changes go to the buffer,
    // a left click on the text box opens the level, and a right click offers to remove it.
    if (panel != LevelsPanel()) return 0;
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED && event != EVENT_LEFT_CLICK && event != EVENT_RIGHT_CLICK)
        return 0;
    const int type = CtrlInt(LevelsPanel(), PANEL_MULTILEVELDEF_TYPE);
    int row = -1, column = -1;
    // Finds row and column from the control id; a control outside the table leaves row at -1 and
    // is ignored.
    for (int r = 0; r < MAX_DEFECT_LEVELS; ++r) {
        if (control == kRows[r].aard) row = r, column = 0;
        if (control == kRows[r].energy) row = r, column = 1;
        if (control == kRows[r].text) row = r, column = 2;
    }
    if (row < 0) return 0;
    // The correlation energy ties the first two levels only. It runs before the energy is stored
    // below, where rows 2 and up get their single update.
    if (event == EVENT_VAL_CHANGED && column == 1 && row < 2) correlationEnergy(panel, control, event, data, e1, e2);
    if (event == EVENT_VAL_CHANGED && column == 0) editBuffers.current_defect[row].aard = CtrlInt(LevelsPanel(), control);
    if (event == EVENT_VAL_CHANGED && column == 1) editBuffers.current_defect[row].energy.Et = CtrlReal(LevelsPanel(), control);
    if (event == EVENT_LEFT_CLICK && column == 2) {
        const int r = EditOneLevel(row);
        // Clicking the first unused row and accepting adds a level: with two levels that is row 2,
        // and the count becomes 3. A cancel leaves the count as it was.
        if (row == Levels() && r == 1) SetLevels(Levels() + 1);
        prepare_multideflev_panel();
        // The energy may have been changed on the bulk panel, so the change is passed through this
        // function again to let the other level follow. The rows must show the new value first,
        // hence the order.
        editLevelProperties(LevelsPanel(), kRows[row].energy, EVENT_VAL_CHANGED, data, e1, e2);
        BackToMultiPanel();
    }
    if (event == EVENT_RIGHT_CLICK && Levels() > 0 && type == DEFECTTYPE_CUSTOM) {
        const int m = PanelHandle(PanelId::editmenu2);
        InstallPopup(m);
        // The labels are set each time the menu opens, since its text is chosen for what is being
        // removed.
        SetCtrlAttribute(m, PANEL_EDITMENU2_REMOVE, CtrlAttr::LabelText, "Remove Level");
        SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::LabelText, "Duplicating LevelProperties not supported");
        SetCtrlAttribute(m, PANEL_EDITMENU2_DUPLICATE, CtrlAttr::Dimmed, 1);
        int choice = 0;
        for (;;) {
            int p = 0, c = 0;
            if (GetUserEvent(1, &p, &c) < 0) break;
            if (p == m && (c == PANEL_EDITMENU2_REMOVE || c == PANEL_EDITMENU2_CLOSE)) {
                choice = c;
                break;
            }
        }
        RemovePopup(m);
        // Done after the popup is gone, because removing a level redraws the panel beneath it.
        if (choice == PANEL_EDITMENU2_REMOVE) remove_level_from_defect(row);
    }
    return 0;
}

// Inserts a level before row i, or after the last one when i equals the count. The level is put in
// the buffer first and edited there; a cancel takes it out again.
int InsertNewLevel(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != LevelsPanel()) return 0;
    int i = -1;
    for (int r = 0; r < MAX_DEFECT_LEVELS; ++r)
        if (control == kRows[r].insert) i = r;
    const int n = Levels();
    // Refuses a full defect and a position that would leave a gap behind the last level.
    if (i < 0 || n >= MAX_DEFECT_LEVELS || i > n) return 0;
    // Runs from the top down so that no record is overwritten before it has been copied. The new
    // level starts as a copy of its predecessor, or at i = 0 of the former first level.
    for (int j = n; j >= i && j >= 1; --j) editBuffers.current_defect[j] = editBuffers.current_defect[j - 1];
    int& aard = editBuffers.current_defect[i].aard;
    // A copy would repeat the transition type, so it is moved one step: up at the front, down
    // elsewhere. Appending to types 3, 2 gives 1, inserting before them gives 4. At the end of the
    // range the type stays as copied, and neutral levels stay neutral.
    if (aard != DEFLEVTYPE_NEUTRAL) {
        if (i == 0 && aard < DEFLEVTYPE_3PLUS_2PLUS) ++aard;
        else if (i > 0 && aard > DEFLEVTYPE_2MIN_3MIN) --aard;
    }
    const int r = EditOneLevel(i);
    if (r == 1) {
        // The count goes up only after the accept; until then the defect counts as having n
        // levels.
        for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
            editBuffers.current_defect[k].levelnumber = k;
            editBuffers.current_defect[k].numberOfLevels = n + 1;
        }
    } else {
        // Moves the later levels back over the refused one. At i = 0 this also restores the
        // original first level, whose type had been changed.
        for (int j = i; j < n; ++j) editBuffers.current_defect[j] = editBuffers.current_defect[j + 1];
    }
    prepare_multideflev_panel();
    BackToMultiPanel();
    return 0;
}

int changeDefectType(int panel, int control, int event, void*, int, int)
{
    // The type can be chosen on both panels. The panel where it was changed supplies the width and
    // the reference, and the type is copied to the other so that they agree.
    const bool fromBulk = panel == DefectPanel();
    if (!fromBulk && panel != LevelsPanel()) return 0;
    // On the bulk panel only a commit counts; on the level panel a change of value is enough.
    if (!(event == EVENT_COMMIT || (event == EVENT_VAL_CHANGED && !fromBulk))) return 0;
    const int type = CtrlInt(panel, control);
    double ekar = 0.0;
    int reference = 0;
    if (fromBulk) {
        SetCtrlVal(LevelsPanel(), PANEL_MULTILEVELDEF_TYPE, type);
        ekar = CtrlReal(DefectPanel(), PANEL_DEFECTDEF_EKAR);
        reference = CtrlInt(DefectPanel(), PANEL_DEFECTDEF_REFERENCE);
    } else {
        SetCtrlVal(DefectPanel(), PANEL_DEFECTDEF_TYPE, type);
        ekar = CtrlReal(LevelsPanel(), PANEL_MULTILEVELDEF_EKAR);
        reference = CtrlInt(LevelsPanel(), PANEL_MULTILEVELDEF_REFERENCE);
    }
    for (auto& r : editBuffers.current_defect) {
        r.type = type;
        r.energy.Ekar = ekar;
        r.energy.energyReference = reference;
    }
    DetermineLevelAards(type);
    const int layer = LayerIndex(), defect = DefectIndex();
    if (type >= 0 && type <= DEFECTTYPE_DONOR) {
        if (!fromBulk) {
            // The count has to be 1 before accepting, otherwise the types and energies of the
            // former levels would be checked against each other.
            SetLevels(1);
            // Called with the type control and not the accept button, so the message about a
            // changed defect type does not appear.
            acceptMultilevelPanel(LevelsPanel(), control, EVENT_COMMIT, nullptr, 0, 0);
        } else {
            refresh_bulkrecombinationdef_panel(editBuffers.current_defect, type, 0);
        }
        temppaneltype[layer][defect] = DEFPANEL_SINGLELEVEL;
    } else if (type < NDEFECTTYPE) {
        prepare_multideflev_panel();
        if (fromBulk) {
            // The level editor takes the bulk-defect panel's place as the live editor: usable as that panel
            // was (not dimmed by an editor that was open before) and in front.
            int dimmed = 0;
            // Read before the bulk panel is hidden and handed on, so that the level panel does not
            // become usable while another editor keeps this one dimmed.
            GetPanelAttribute(DefectPanel(), PanelAttr::Dimmed, &dimmed);
            HidePanel(DefectPanel());
            SetPanelAttribute(LevelsPanel(), PanelAttr::Dimmed, dimmed);
            DisplayPanel(LevelsPanel());
            SetActivePanel(LevelsPanel());
        }
        temppaneltype[layer][defect] = DEFPANEL_MULTIWHOLE;
    }
    return 0;
}

// Returns an empty string when the first n transition types form one defect, and otherwise the
// message for the first fault. Neutral levels may only go with neutral ones; the others must go
// down by exactly one per level, so 4, 3, 2 passes while 4, 2 stops at level 2, where 3 is
// expected.
std::string ChargeOrderError(const std::array<int, MAX_DEFECT_LEVELS>& aard, int n)
{
    n = std::clamp(n, 0, MAX_DEFECT_LEVELS);
    if (n < 1) return "";
    // The clamp lets the messages name any number found on the panel without reading outside the
    // table.
    const auto name = [](int t) { return deflevTypeStrings[static_cast<std::size_t>(std::clamp(t, 0, NDEFLEVTYPE - 1))]; };
    if (aard[0] == DEFLEVTYPE_NEUTRAL) {
        for (int i = 1; i < n; ++i)
            if (aard[i] != DEFLEVTYPE_NEUTRAL)
                return "If one of the levels has a neutral charge type, all the others should be neutral as well.";
        return "";
    }
    for (int i = 1; i <= n - 1; ++i) {
        // Tested before the step itself, because below this type there is no further one that the
        // message could propose.
        if (aard[i - 1] == DEFLEVTYPE_2MIN_3MIN)
            return Fmt("The most negative charge state available in %s is %s.\nHence the chargestate of level %i "
                       "should be more positive.",
                       "VORNA 3.3.03", "2-/3-", i);
        if (aard[i] != aard[i - 1] - 1)
            return Fmt("The charge states of the different levels should be assigned in an increasing way.\nThe most "
                       "positive condition for level 1, the most negative for level %i\nIf the charge condition of "
                       "level %i equals %s, the one of level %i should be %s.",
                       n, i, name(aard[i - 1]), i + 1, name(aard[i - 1] - 1));
    }
    return "";
}

// Checks the levels, stores them and goes back to the bulk panel. Normally a fault is shown and
// the panel stays open. With quiet equal to 1 no fault message is shown: the fault is reported
// through out, if given, and the levels are stored all the same.
int acceptMultilevelPanel(int panel, int control, int event, void* out, int quiet, int)
{
    if (event != EVENT_COMMIT) return 0;
    int* flag = static_cast<int*>(out);
    // Cleared at the start, so the caller can read it after an accept without faults too.
    if (flag) *flag = 0;
    const int p = LevelsPanel();
    int type = CtrlInt(p, PANEL_MULTILEVELDEF_TYPE);
    const int n = Levels();
    // A custom defect with one level that is an acceptor, donor or neutral transition is the same
    // as that standard type and is turned into it. With another transition it stays custom.
    if (n == 1 && type == DEFECTTYPE_CUSTOM) {
        const int t = CtrlInt(p, PANEL_MULTILEVELDEF_AARD1);
        int derived = -1;
        if (t == DEFLEVTYPE_0_MIN) derived = DEFECTTYPE_ACCEPTOR;
        else if (t == DEFLEVTYPE_PLUS_0) derived = DEFECTTYPE_DONOR;
        else if (t == DEFLEVTYPE_NEUTRAL) derived = DEFECTTYPE_NEUTRAL;
        if (derived >= 0) {
            // The message is for a user who pressed the accept button; calls made from other code
            // pass a different control and change the type silently.
            if (control == PANEL_MULTILEVELDEF_ACCEPT)
                MessagePopup("Warning while accepting miltilevel defect properties",
                             Fmt("As you defined only one level, the defect type will be changed to %s.",
                                 defectTypeStrings[static_cast<std::size_t>(derived)]));
            type = derived;
        }
    } else {
        std::array<int, MAX_DEFECT_LEVELS> aard{};
        // The types are read from the controls rather than from the buffer, so the check sees what
        // saveMultipanelToDefect will store.
        for (int r = 0; r < MAX_DEFECT_LEVELS; ++r) aard[r] = CtrlInt(p, kRows[r].aard);
        const std::string error = ChargeOrderError(aard, n);
        if (!error.empty()) {
            if (quiet == 1) {
                if (flag) *flag = 1;
            } else {
                MessagePopup("ERROR", error);
                return 0;
            }
        }
        const int reference = CtrlInt(p, PANEL_MULTILEVELDEF_REFERENCE);
        int index = 0;
        std::string label;
        // The text of the chosen reference is looked up because the warnings below quote it.
        GetIndexFromValue(p, PANEL_MULTILEVELDEF_REFERENCE, &index, reference);
        GetLabelFromIndex(p, PANEL_MULTILEVELDEF_REFERENCE, index, &label);
        const int up = bepaalAboveBelow(reference);
        // i is the number of the upper level of each pair as the user counts, so its row is i - 1
        // and that of the level before it i - 2. Equal energies pass.
        for (int i = 2; i <= n; ++i) {
            const double below = CtrlReal(p, kRows[i - 2].energy), here = CtrlReal(p, kRows[i - 1].energy);
            std::string message;
            if (up == 1 && below > here)
                message = Fmt("Energylevels should be defined in descending order\nwhen the energyreference is set as "
                              "\"%s\".\n(Level 1 having the lowest energy and Level %i the highest)\nSo the energy of "
                              "Level %i can't be smaller than the energy of Level %i\nDo you still want to proceed?",
                              label.c_str(), n, i, i - 1);
            else if (up == 0 && below < here)
                message = Fmt("Energylevels should be defined in ascending order\nwhen the energyreference is set as "
                              "\"%s\".\n(Level 1 having the highest energy and Level %i the lowest)\nSo the energy of "
                              "Level %i can't be smaller than the energy of Level %i\nDo you still want to proceed?",
                              label.c_str(), n, i - 1, i);
            if (message.empty()) continue;
            if (quiet == 1) {
                if (flag) *flag = 1;
                continue;
            }
            // An energy order that looks wrong is a question and not an error. One "yes" covers
            // the remaining pairs as well; "no" leaves the panel open with nothing stored.
            if (ConfirmPopup("Warning!", message) == 1) break;
            return 0;
        }
        type = CtrlInt(p, PANEL_MULTILEVELDEF_TYPE);
    }
    saveMultipanelToDefect(editBuffers.current_defect);
    // The levels have just been given the type shown on the panel, so a type derived from a single
    // level reaches the bulk panel through this argument. The -1 asks for the defect as a whole,
    // where EditOneLevel passes a level number.
    editBuffers.paneltype = prepare_bulkrecombinationdef_panel(editBuffers.current_defect, type, -1);
    // Uses the panel type found on the line before, so that reopening this defect brings back the
    // same kind of panel.
    temppaneltype[LayerIndex()][DefectIndex()] = editBuffers.paneltype;
    HidePanel(p);
    SetPanelAttribute(DefectPanel(), PanelAttr::Dimmed, 0);
    DisplayPanel(DefectPanel());
    (void)panel;
    return 0;
}
