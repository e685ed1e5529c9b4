// The curve-fitting set-up panel.
#include "fitting/setuppanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>

#include "app/runcontrol.h"
#include "app/startup.h"
#include "batch/batchavail.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "fitting/fitcalc.h"
#include "fitting/fitrun.h"
#include "fitting/fitsearch.h"
#include "fitting/measlist.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

// Builds one parameter row of control ids by pasting the row digit into the names. The order has
// to match the P_ constants further down: the four key fields take columns 0 to 3, then MIN 4, MAX
// 5, LINLOG 6, START 7 and ACTUAL 8. The argument must be a literal digit, because ## pastes the
// text and not a value.
#define CF_PROW(i)                                                                                             \
    std::array<int, CF_PARAMETER_COLUMNS>                                                                      \
    {                                                                                                          \
        PANEL_CURVEFITTING_P##i##_KEY1, PANEL_CURVEFITTING_P##i##_KEY2, PANEL_CURVEFITTING_P##i##_KEY3,       \
            PANEL_CURVEFITTING_P##i##_KEY4, PANEL_CURVEFITTING_P##i##_MIN, PANEL_CURVEFITTING_P##i##_MAX,      \
            PANEL_CURVEFITTING_P##i##_LINLOG, PANEL_CURVEFITTING_P##i##_START, PANEL_CURVEFITTING_P##i##_ACTUAL \
    }
// Same idea for a measurement row of seventeen controls, in the order of the M_ constants: ADD is
// 0, RING1 to RING4 are 8 to 11 and WEIGHT is 16. Moving an entry here without moving its constant
// makes a callback act on the wrong control.
#define CF_MROW(i)                                                                                                 \
    std::array<int, CF_MEASUREMENT_COLUMNS>                                                                        \
    {                                                                                                              \
        PANEL_CURVEFITTING_M##i##_ADD, PANEL_CURVEFITTING_M##i##_SELECT, PANEL_CURVEFITTING_M##i##_FILE,          \
            PANEL_CURVEFITTING_M##i##_TYPE, PANEL_CURVEFITTING_M##i##_LIGHT, PANEL_CURVEFITTING_M##i##_SHOW,       \
            PANEL_CURVEFITTING_M##i##_FIXED, PANEL_CURVEFITTING_M##i##_FIXVALUE, PANEL_CURVEFITTING_M##i##_RING1,  \
            PANEL_CURVEFITTING_M##i##_RING2, PANEL_CURVEFITTING_M##i##_RING3, PANEL_CURVEFITTING_M##i##_RING4,     \
            PANEL_CURVEFITTING_M##i##_FIXINT, PANEL_CURVEFITTING_M##i##_FIXFILE,                                   \
            PANEL_CURVEFITTING_M##i##_FIXFILEBUTTON, PANEL_CURVEFITTING_M##i##_LINLOG,                             \
            PANEL_CURVEFITTING_M##i##_WEIGHT                                                                       \
    }

// The rows are written out by hand, nine here and nine in the next table. If MAX_FIT_PARAMETERS or
// MAX_FIT_MEASUREMENTS grows, the extra rows compile as zeros instead of control ids, so a row
// must be added to the table at the same time.
const std::array<std::array<int, CF_PARAMETER_COLUMNS>, MAX_FIT_PARAMETERS> CurveFitParameterControls = {
    CF_PROW(0), CF_PROW(1), CF_PROW(2), CF_PROW(3), CF_PROW(4), CF_PROW(5), CF_PROW(6), CF_PROW(7), CF_PROW(8)};
const std::array<std::array<int, CF_MEASUREMENT_COLUMNS>, MAX_FIT_MEASUREMENTS> CurveFitMeasurementControls = {
    CF_MROW(0), CF_MROW(1), CF_MROW(2), CF_MROW(3), CF_MROW(4), CF_MROW(5), CF_MROW(6), CF_MROW(7), CF_MROW(8)};

namespace {

// Colours of the simultaneous groups, in group order: blue, magenta, cyan, red.
int GroupColour(int g)
{
    // The order has to agree with the GROUP1 to GROUP4 legends that MarkGroups colours through
    // this function.
    static const int rgb[4][3] = {{0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 0, 0}};
    // The remainder makes the colours repeat after four groups: g = 4 gives index 0, blue again. g
    // must not be negative, so callers handle ungrouped parameters (-1) themselves.
    return MakeColor(rgb[g % 4][0], rgb[g % 4][1], rgb[g % 4][2]);
}

// Parameter columns.
enum { P_KEY1 = 0, P_MIN = 4, P_MAX = 5, P_LINLOG = 6, P_START = 7, P_ACTUAL = 8 };
// The width of the column of a parameter's batch row, up to its minimum.
constexpr int kKeyColumnWidth = 455;
// Measurement columns.
enum {
    // The four rings have consecutive numbers, so M_RING1 + 1 and M_RING1 + 2 reach rings 2 and 3,
    // which have no names of their own. M_VALUE to M_FILEBUTTON (7 to 14) is the block
    // ChangeFixedParameter hides in one loop.
    M_ADD = 0, M_SELECT = 1, M_FILE = 2, M_TYPE = 3, M_LIGHT = 4, M_SHOW = 5, M_FIXED = 6, M_VALUE = 7, M_RING1 = 8,
    M_RING4 = 11, M_INT = 12, M_FILETEXT = 13, M_FILEBUTTON = 14, M_LINLOG = 15, M_WEIGHT = 16
};

// ReadCurveFitStartValues takes a handle of 0 or less to mean that there is no panel to read.
int Panel() { return PanelHandle(PanelId::curvefitting); }

void SetShown(int control, int on) { SetCtrlAttribute(Panel(), control, CtrlAttr::Visible, on); }

// Callbacks receive just a control id; this searches one column of the table to find the row it
// belongs to. A hit therefore also confirms what sort of control it is.
int ParameterRowOf(int control, int column)
{
    for (int i = 0; i < MAX_FIT_PARAMETERS; ++i)
        if (CurveFitParameterControls[i][column] == control) return i;
    // Not in this column. The callbacks turn this into their own return code -2.
    return -1;
}

// The measurement counterpart of ParameterRowOf. ChangeFixedParameter and
// ChangeFixedParameterValue call it for several columns in turn and rely on the -1 to go on to the
// next one.
int MeasurementRowOf(int control, int column)
{
    for (int i = 0; i < MAX_FIT_MEASUREMENTS; ++i)
        if (CurveFitMeasurementControls[i][column] == control) return i;
    return -1;
}

double ReadDouble(int control)
{
    // GetCtrlVal writes through the pointer, so the variable's type has to suit the control:
    // double here, int in ReadInt. The zero is what the caller gets if nothing is written.
    double v = 0.0;
    GetCtrlVal(Panel(), control, &v);
    return v;
}

int ReadInt(int control)
{
    int v = 0;
    GetCtrlVal(Panel(), control, &v);
    return v;
}

// The label texts on this panel double as state: "Add" against "Remove" on a measurement row,
// "Linear" against "Log." on a parameter row. Rewording or translating a label changes what the
// callbacks do, so the texts set and the words tested must be changed together.
bool LabelBeginsWith(int control, const char* word)
{
    std::string label;
    GetCtrlAttribute(Panel(), control, CtrlAttr::LabelText, &label);
    return BeginsWithNoCase(label, word);
}

// Wraps the four levels of a key in an otherwise freshly initialised batch row, so that the batch
// text routines can be used for a fixed parameter that has no row in the batch.
BatchParameter RowOfKey(const FitKey& key)
{
    BatchParameter row;
    InitialiseBatchParameters(row);
    row.label1 = key[0];
    row.label2 = key[1];
    row.label3 = key[2];
    row.label4 = key[3];
    return row;
}

// Converts the master's minimum, maximum and start one by one to the slave's scale and writes them
// in the slave's row. The values are read from the panel and written to the panel; the arrays in
// the fitter are not touched here, so the slave's start reaches them when the panel is next read.
void AdaptSlaveValuesToMasterValuesInGUI(int slave, int master)
{
    CurveFitter& f = theCurveFitter;
    const auto& m = CurveFitParameterControls[master];
    const auto& s = CurveFitParameterControls[slave];
    const double lo = AdaptSlaveParameterValueToMasterParameterValue(f, theBatch, slave, master, ReadDouble(m[P_MIN]));
    const double hi = AdaptSlaveParameterValueToMasterParameterValue(f, theBatch, slave, master, ReadDouble(m[P_MAX]));
    const double start =
        AdaptSlaveParameterValueToMasterParameterValue(f, theBatch, slave, master, ReadDouble(m[P_START]));
    SetCtrlVal(Panel(), s[P_MIN], lo);
    SetCtrlVal(Panel(), s[P_MAX], hi);
    SetCtrlVal(Panel(), s[P_START], start);
    SetCtrlVal(Panel(), s[P_ACTUAL], ReadInt(m[P_ACTUAL]));
    // The last argument is 0, so a slave start outside its converted range is coloured but left as
    // it is. Forcing it to a bound would break its relation to the master. Bounds that the
    // conversion has reversed do no harm, since the check swaps them.
    CheckRangeWithWarningColor(Panel(), s[P_START], lo, hi, 0);
}

void PossiblyAdaptSlavesToMasterInGUI(int row)
{
    const CurveFitter& f = theCurveFitter;
    // Status 2 marks the master of a group and 1 a slave, whose master's row is in f.master. For a
    // slave or an independent parameter there is nothing to pass on.
    if (f.simultaneousStatus[row] != 2) return;
    for (int j = 0; j < f.numberOfParameters; ++j)
        if (j != row && f.master[j] == row) AdaptSlaveValuesToMasterValuesInGUI(j, row);
}

// Gives the parameters of a group the same text colour, shows as many legends as there are groups,
// makes the slaves read-only and brings their values in line with their masters. It reads the
// status and master arrays, so those must have been determined first.
void MarkGroups()
{
    const CurveFitter& f = theCurveFitter;
    int groups = 0;
    std::array<int, MAX_FIT_PARAMETERS> groupOf{};
    // The masters are numbered in a pass of their own because a slave may stand above its master
    // in the list. If parameter 0 is a slave of parameter 2, the first pass gives groupOf[2] = 0
    // and the second copies that to groupOf[0]; in one pass, parameter 0 would still find an unset
    // entry.
    for (int i = 0; i < f.numberOfParameters; ++i) {
        groupOf[i] = -1;
        if (f.simultaneousStatus[i] == 2) groupOf[i] = groups++;
    }
    for (int i = 0; i < f.numberOfParameters; ++i)
        if (f.simultaneousStatus[i] == 1 && f.master[i] >= 0) groupOf[i] = groupOf[f.master[i]];
    SetShown(PANEL_CURVEFITTING_GROUPTITLE, groups > 0 ? 1 : 0);
    const int legends[4] = {PANEL_CURVEFITTING_GROUP1, PANEL_CURVEFITTING_GROUP2, PANEL_CURVEFITTING_GROUP3,
                            PANEL_CURVEFITTING_GROUP4};
    // Legends beyond the number of groups are hidden as well as the others shown, because an
    // earlier set-up may have had more groups.
    for (int g = 0; g < 4; ++g) {
        SetShown(legends[g], g < groups ? 1 : 0);
        SetCtrlAttribute(Panel(), legends[g], CtrlAttr::TextColor, GroupColour(g));
    }
    for (int i = 0; i < f.numberOfParameters; ++i) {
        const auto& c = CurveFitParameterControls[i];
        const int colour = groupOf[i] >= 0 ? GroupColour(groupOf[i]) : 0;
        // Stops before P_ACTUAL, so the key fields up to the start value are coloured and the tick
        // box keeps its colour. Ungrouped parameters are set back to 0, which removes a colour
        // left from an earlier grouping.
        for (int k = 0; k < P_ACTUAL; ++k) SetCtrlAttribute(Panel(), c[k], CtrlAttr::TextColor, colour);
        const int slave = f.simultaneousStatus[i] == 1;
        // A slave's start value and tick box become indicators, since what they show is copied
        // from the master and a typed value would be overwritten. The other rows are set back to
        // hot, as a row may have held a slave before.
        SetCtrlAttribute(Panel(), c[P_START], CtrlAttr::CtrlMode, slave ? CTRL_MODE_INDICATOR : CTRL_MODE_HOT);
        SetCtrlAttribute(Panel(), c[P_ACTUAL], CtrlAttr::CtrlMode, slave ? CTRL_MODE_INDICATOR : CTRL_MODE_HOT);
        if (slave && f.master[i] >= 0) AdaptSlaveValuesToMasterValuesInGUI(i, f.master[i]);
    }
}

void HideMeasurementRow(int r)
{
    // Hides the whole row, so code that builds up a row can start from here and show just what it
    // needs.
    for (int c : CurveFitMeasurementControls[r]) SetShown(c, 0);
}

// Selects the stored code of one level in its freshly filled ring; a code the ring does not
// offer (the device or the action settings changed, or settings were loaded) is reported and
// replaced by the ring's first item.
void CheckFixedLevel(int r, int ring, int level)
{
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    // Levels count from 1 and the key array from 0, so level 3 is fixedKey[2]. This is a
    // reference: a replacement found below goes straight into the stored measurement.
    int& code = m.fixedKey[static_cast<std::size_t>(level - 1)];
    int index = -1, items = 0;
    GetNumListItems(Panel(), ring, &items);
    // The index is set to -1 beforehand and both the return value and the index are tested, so a
    // failing call and a code that is not in the ring are handled alike.
    if (GetIndexFromValue(Panel(), ring, &index, code) < 0 || index < 0) {
        if (items > 0) {
            VORNAErrorMessage("Error whilst setting a fixed parameter for a measurement: GetAndCheckParameter()",
                              Fmt("fixed parameter for measurement %i[w2]", r) +
                                  "\nnot compatible with actual definition file(s) or action settings\nasked: " +
                                  BP_constantToBatchKeyWord(m.fixedKey[0], 1) + "; " +
                                  BP_constantToBatchKeyWord(m.fixedKey[1], 2) + "; " +
                                  BP_constantToBatchKeyWord(m.fixedKey[2], 3) + "; " +
                                  BP_constantToBatchKeyWord(m.fixedKey[3], 4) +
                                  "\nFixed parameter replaced with an available one");
            GetValueFromIndex(Panel(), ring, 0, &code);
        }
    }
    // Selecting happens after a possible replacement, so the ring shows the code that is stored.
    // An empty ring has nothing to select and is skipped; both callers make sure that there are
    // items before they call.
    if (items > 0) SetCtrlVal(Panel(), ring, code);
    SetShown(ring, 1);
}

// Rings 3 and 4 share one slot of the row: ring 4 alone fills it, both split it.
constexpr int kRingSlotLeft = 850;
// Two halves of 68 fit in the slot of 138 with a gap of 2 between them. The three numbers belong
// together: a wider half makes the rings overlap.
constexpr int kRingSlotWidth = 138;
constexpr int kRingHalfWidth = 68;

// Ring 3: the third level of the illumination's cut-off and monochromator. 1 when in use.
int PopulateCurvefitFixedParameterRing3(int r)
{
    // Levels 1 and 2 must have their final values by now, because they decide which items are
    // offered. For any other pair the ring is hidden and the stored third level is left alone; the
    // caller gets 0 and passes that on to ring 4.
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    const int ring = CurveFitMeasurementControls[r][M_RING1 + 2];
    ClearListCtrl(Panel(), ring);
    if (m.fixedKey[0] == BP1_ILLUMINATION && m.fixedKey[1] == BP2_CUTOFF) {
        InsertListItem(Panel(), ring, -1, "off/on", BP3_CUTOFF_ON);
        InsertListItem(Panel(), ring, -1, "short lambda [nm]", BP3_SHORT_LAMBDA);
        InsertListItem(Panel(), ring, -1, "long lambda [nm]", BP3_LONG_LAMBDA);
    } else if (m.fixedKey[0] == BP1_ILLUMINATION && m.fixedKey[1] == BP2_MONOCHROMATOR) {
        InsertListItem(Panel(), ring, -1, "photon flux [#/cm2.s]", BP3_PHOTON_FLUX);
        InsertListItem(Panel(), ring, -1, "photon power [W/cm2]", BP3_PHOTON_POWER);
    } else {
        SetShown(ring, 0);
        return 0;
    }
    CheckFixedLevel(r, ring, 3);
    return 1;
}

// Ring 4: the side, end material or profile parameter of a graded layer quantity, and the
// working point a temperature, voltage or illumination belongs to. Texts follow the quantity's
// grading law. 1 when in use.
int PopulateCurvefitFixedParameterRing4(int r, int ring3Used)
{
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    const auto& c = CurveFitMeasurementControls[r];
    const int ring = c[M_RING4], ring3 = c[M_RING1 + 2];
    ClearListCtrl(Panel(), ring);
    // These are the texts for quantities without a special law. The switch below replaces some of
    // them for the current profile, so the map is made anew at each call.
    std::map<int, std::string> text = {{BP4_PURE_A, "pure A (y=0)"},    {BP4_PURE_B, "pure B (y=1)"},
                                       {BP4_PAR3, "profile par 3"},     {BP4_PAR4, "profile par 4"},
                                       {BP4_PAR5, "profile par 5"},     {BP4_LEFT, "left side"},
                                       {BP4_RIGHT, "right side"},       {BP4_MEASUREMENT_WP, "measurement workpoint"},
                                       {BP4_INITIAL_WP, "initial workpoint"}, {BP4_BOTH_MATERIALS, "both materials"}};
    // Any negative second level is passed on as -1. The third level counts only when ring 3 is in
    // use; otherwise it may be left over from another choice, and -1 takes its place in the
    // availability check.
    const int c1 = m.fixedKey[0], c2 = ring3Used || m.fixedKey[1] >= 0 ? m.fixedKey[1] : -1;
    const int c3 = ring3Used ? m.fixedKey[2] : -1;
    bool levels = false;
    // The layer code is used directly as index in the layer list. The comparison with
    // numberOfLayers guards against a key stored for a device with more layers than the present
    // one; the ring then stays empty and is hidden.
    if (c1 >= BP1_LAYER1 && c1 <= BP1_LAYER7 && c1 < zonnecel.numberOfLayers) {
        const MaterialParameters& mat = zonnecel.layer[static_cast<std::size_t>(c1)].material;
        // Just these five layer quantities have a profile that is looked at here. For another one,
        // such as the thickness, the pointer stays null, levels stays false and ring 4 is not
        // used.
        const Profile* profile = c2 == BP2_ND                ? &mat.Nd
                                 : c2 == BP2_NA              ? &mat.Na
                                 : c2 == BP2_MU_N            ? &mat.mu_n
                                 : c2 == BP2_MU_P            ? &mat.mu_p
                                 : c2 == BP2_COMPOSITION     ? &zonnecel.layer[static_cast<std::size_t>(c1)].composition
                                                             : nullptr;
        if (profile) {
            levels = true;
            // Chooses texts only. An emptied text does not take its item out of the ring:
            // CheckAvailability below decides that. Laws not listed keep the general texts, and a
            // law may change some of them and leave the rest, as law 8 does with parameter 5.
            switch (profile->law) {
            case 1: case 3: case 6: case 12: text[BP4_PAR3] = ""; text[BP4_PAR4] = ""; break;
            case 2: text[BP4_PAR3] = "bowing factor"; text[BP4_PAR4] = "minimal value"; break;
            case 4:
                text[BP4_PAR3] = "back ground";
                text[BP4_PAR4] = "charact. length left";
                text[BP4_PAR5] = "charact. length right";
                break;
            case 5: text[BP4_PAR3] = "a"; text[BP4_PAR4] = "b"; break;
            case 7:
                text[BP4_PURE_A] = "cut-off lambda A (nm)";
                text[BP4_PURE_B] = "cut-off lambda B (nm)";
                text[BP4_PAR3] = "short lambda peak A (nm)";
                text[BP4_PAR4] = "short lambda peak B (nm)";
                break;
            case 8: text[BP4_PAR3] = "exponent"; text[BP4_PAR4] = ""; break;
            case 9: text[BP4_PAR3] = "x min"; text[BP4_PAR4] = "y min"; break;
            default: break;
            }
            if (c2 == BP2_COMPOSITION && profile->law == 11) text[BP4_LEFT] = "uniform value";
        }
    } else if (c1 == BP1_TEMPERATURE || c1 == BP1_VOLTAGE || c1 == BP1_ILLUMINATION) {
        levels = true;
    }
    // The order of this list is the order in the ring, and the first code that is available is
    // also what CheckFixedLevel falls back on when the stored level is not offered.
    if (levels)
        for (int code : {BP4_PURE_A, BP4_PURE_B, BP4_BOTH_MATERIALS, BP4_LEFT, BP4_RIGHT, BP4_PAR3, BP4_PAR4, BP4_PAR5,
                         BP4_MEASUREMENT_WP, BP4_INITIAL_WP})
            if (CheckAvailability(0, c1, c2, c3, code)) InsertListItem(Panel(), ring, -1, text[code], code);
    int items = 0;
    GetNumListItems(Panel(), ring, &items);
    // With nothing to choose at level 4, the ring is hidden and ring 3 gets the full width of the
    // shared slot back, which an earlier choice may have halved.
    if (items == 0) {
        SetShown(ring, 0);
        SetCtrlAttribute(Panel(), ring3, CtrlAttr::Width, kRingSlotWidth);
        return 0;
    }
    if (!ring3Used) {
        SetCtrlAttribute(Panel(), ring, CtrlAttr::Left, kRingSlotLeft);
        SetCtrlAttribute(Panel(), ring, CtrlAttr::Width, kRingSlotWidth);
    } else {
        // Ring 4 is placed against the right end of the slot: 850 + 138 - 68 = 920, so it runs
        // from 920 to 988. Ring 3 is narrowed to 68 in the same branch to make room for it.
        SetCtrlAttribute(Panel(), ring, CtrlAttr::Left, kRingSlotLeft + kRingSlotWidth - kRingHalfWidth);
        SetCtrlAttribute(Panel(), ring, CtrlAttr::Width, kRingHalfWidth);
        SetCtrlAttribute(Panel(), ring3, CtrlAttr::Width, kRingHalfWidth);
    }
    CheckFixedLevel(r, ring, 4);
    return 1;
}

// Ring 1 of a fixed parameter: the places and quantities a measurement can have of its own. A level
// the ring does not offer is replaced by its first entry (the lower levels then start afresh). 1.
int PopulateCurvefitFixedParameterRing1(int r)
{
    // The filling depends on the device and the availability rules of the moment, so the ring is
    // emptied and built again at each call.
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    const int ring1 = CurveFitMeasurementControls[r][M_RING1];
    ClearListCtrl(Panel(), ring1);
    auto offer1 = [&](const std::string& text, int code) {
        if (CheckAvailability(0, code, BP_ANY, BP_ANY, BP_ANY)) InsertListItem(Panel(), ring1, -1, text, code);
    };
    offer1("left contact...", BP1_LEFT_CONTACT);
    // The code of a layer is its index from 0, while the text counts from 1: the third layer has
    // code 2 and "(L3)" behind its name. Code elsewhere uses the stored value as an index, so the
    // two must not be mixed up.
    for (int i = 0; i < std::min(zonnecel.numberOfLayers, MAX_LAYERS); ++i)
        offer1(zonnecel.layer[i].name + " (L" + std::to_string(i + 1) + ")", i);
    offer1("right contact...", BP1_RIGHT_CONTACT);
    offer1("T [K]", BP1_TEMPERATURE);
    offer1("V [V] (for C-f and QE)", BP1_VOLTAGE);
    offer1("f [Hz] (for CV)", BP1_FREQUENCY);
    offer1("Rs [Ohm.cm2]", BP1_RS);
    offer1("Rsh [Ohm.cm2]", BP1_RSH);
    offer1("Gsh [S/cm2]", BP1_GSH);
    offer1("illumination...", BP1_ILLUMINATION);
    int index = -1;
    if (GetIndexFromValue(Panel(), ring1, &index, m.fixedKey[0]) < 0 || index < 0) {
        // This preset is what remains if the ring has no first item to give.
        int first = BP1_TEMPERATURE;
        GetValueFromIndex(Panel(), ring1, 0, &first);
        // The lower levels belonged to the place that has just been dropped, so they are cleared
        // with it. Ring 2 then fills in its first item if it does not offer the cleared code.
        m.fixedKey = {first, BP_NONE, BP_NONE, BP_NONE};
    }
    SetCtrlVal(Panel(), ring1, m.fixedKey[0]);
    SetShown(ring1, 1);
    return 1;
}

// Ring 2: the quantity of the place chosen in ring 1. Not 0 when the ring is in use.
int PopulateCurvefitFixedParameterRing2(int r)
{
    // Reads level 1 as ring 1 left it, so it must run after ring 1. The list depends on the sort
    // of place: layer, contact or illumination. For other places, such as temperature or series
    // resistance, nothing is inserted and the ring is hidden.
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    const int ring2 = CurveFitMeasurementControls[r][M_RING1 + 1];
    ClearListCtrl(Panel(), ring2);
    auto offer2 = [&](const std::string& text, int code) {
        if (CheckAvailability(0, m.fixedKey[0], code, BP_ANY, BP_ANY)) InsertListItem(Panel(), ring2, -1, text, code);
    };
    const int l1 = m.fixedKey[0];
    if (l1 >= BP1_LAYER1 && l1 <= BP1_LAYER7) {
        InsertListItem(Panel(), ring2, -1, "thickness[\u00b5m]", BP2_THICKNESS);
        InsertListItem(Panel(), ring2, -1, "shallow donor density[1/cm\u00b3]", BP2_ND);
        InsertListItem(Panel(), ring2, -1, "shallow acceptor density[1/cm\u00b3]", BP2_NA);
        // Either the composition or the composition file is offered, not both: the file is tried
        // when the composition itself is not available for this layer.
        if (CheckAvailability(0, l1, BP2_COMPOSITION, BP_ANY, BP_ANY))
            InsertListItem(Panel(), ring2, -1, "composition...", BP2_COMPOSITION);
        else
            offer2("composition file", BP2_COMPOSITION_FILE);
    } else if (l1 == BP1_LEFT_CONTACT || l1 == BP1_RIGHT_CONTACT) {
        offer2("Metal work function[eV]", BP2_WORKFUNCTION);
        offer2("filter file", BP2_FILTER_FILE);
        if (CheckAvailability(0, l1, BP2_FILTER, BP_ANY, BP_ANY)) {
            // The filter of a contact is given as transmission or as reflection. The codes are the
            // same in both cases and only the texts differ, so a stored key keeps its code when
            // the contact's setting changes, while the quantity it is shown as follows that
            // setting.
            const ContactParameters& contact = l1 == BP1_LEFT_CONTACT ? zonnecel.leftContact : zonnecel.rightContact;
            const bool transmission = contact.filterTransmission == 1;
            InsertListItem(Panel(), ring2, -1, transmission ? "Transmission T" : "Reflection R", BP2_FILTER);
            InsertListItem(Panel(), ring2, -1, transmission ? "1 - T" : "1 - R", BP2_FILTER_COMPLEMENT);
        }
    } else if (l1 == BP1_ILLUMINATION && Generation_Mode == 0) {
        InsertListItem(Panel(), ring2, -1, "left/right", BP2_SIDE);
        InsertListItem(Panel(), ring2, -1, "ND filter", BP2_ND_FILTER);
        InsertListItem(Panel(), ring2, -1, "ND filter transmission [-]", BP2_ND_TRANSMISSION);
        InsertListItem(Panel(), ring2, -1, "Spectrum cut-off", BP2_CUTOFF);
        InsertListItem(Panel(), ring2, -1, "Monochromator (for QE)", BP2_MONOCHROMATOR);
        InsertListItem(Panel(), ring2, -1, "Spectrum file", BP2_SPECTRUM_FILE);
    } else if (l1 == BP1_ILLUMINATION) {
        InsertListItem(Panel(), ring2, -1, "left/right (for QE only)", BP2_SIDE);
        InsertListItem(Panel(), ring2, -1, "Generation file", BP2_GENERATION_FILE);
        InsertListItem(Panel(), ring2, -1, "Transmission attenuation filter [%]", BP2_ATTENUATION);
    }
    int items = 0, index = -1;
    GetNumListItems(Panel(), ring2, &items);
    SetShown(ring2, items > 0 ? 1 : 0);
    if (items > 0) {
        // Unlike CheckFixedLevel this replaces a missing code without a message. Levels 3 and 4
        // are given defaults at once, because the old ones belonged to the old quantity. The order
        // matters: the default of level 4 is derived from the new level 3.
        if (GetIndexFromValue(Panel(), ring2, &index, m.fixedKey[1]) < 0 || index < 0) {
            GetValueFromIndex(Panel(), ring2, 0, &m.fixedKey[1]);
            SetDefaultBP3(m.fixedKey[2], m.fixedKey[0], m.fixedKey[1]);
            SetDefaultBP4(m.fixedKey[3], m.fixedKey[0], m.fixedKey[1], m.fixedKey[2]);
        }
        SetCtrlVal(Panel(), ring2, m.fixedKey[1]);
    } else {
        // A place without a second level still needs a complete key, since the availability checks
        // and the text routines use the four levels together. The defaults are set from the top
        // down, each from the ones before it.
        SetDefaultBP2(m.fixedKey[1], m.fixedKey[0]);
        SetDefaultBP3(m.fixedKey[2], m.fixedKey[0], m.fixedKey[1]);
        SetDefaultBP4(m.fixedKey[3], m.fixedKey[0], m.fixedKey[1], m.fixedKey[2]);
    }
    return items > 0 ? 1 : 0;
}

// The four rings of a fixed parameter, each filled for the levels above it.
void PopulateCurvefitFixedParameterRings(int r)
{
    // The order from top to bottom is needed: ring 1 may reset the whole key and ring 2 may
    // rewrite levels 2 to 4, and each later ring chooses its items from the levels above it.
    PopulateCurvefitFixedParameterRing1(r);
    const int ring2Used = PopulateCurvefitFixedParameterRing2(r);
    const int ring3Used = ring2Used && PopulateCurvefitFixedParameterRing3(r);
    PopulateCurvefitFixedParameterRing4(r, ring3Used);
}

// The kind of value of the fixed key, its control shown and its display text made.
void DetermineFixedParameterType(int r)
{
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    const auto& c = CurveFitMeasurementControls[r];
    const BatchParameterKey key{m.fixedKey[0], m.fixedKey[1], m.fixedKey[2], m.fixedKey[3]};
    // 1 is a switch, 2 a number and 3 a file. The file test comes first, so a key that takes a
    // file is not looked at as a switch. Exactly one kind of entry control is shown below as a
    // result.
    m.fixedType = KeyTakesFile(key) ? 3 : KeyIsSwitch(key) ? 1 : 2;
    SetShown(c[M_VALUE], m.fixedType == 2);
    SetShown(c[M_INT], m.fixedType == 1);
    SetShown(c[M_FILETEXT], m.fixedType == 3);
    SetShown(c[M_FILEBUTTON], m.fixedType == 3);
    const double value = m.fixedType == 1 ? m.fixedInt : m.fixedType == 2 ? m.fixedValue : 0.0;
    BatchParameter row = RowOfKey(m.fixedKey);
    // A file-valued parameter is presented as a batch list that holds this one file, with the step
    // at its first entry, so that the text routine finds a file name where a number would
    // otherwise be. The value passed along is then just 0.
    if (m.fixedType == 3) {
        row.fromList = row.valuesAreFileNames = 1;
        row.valuelistChartype = {m.fixedFile};
        row.numberOfFileNames = 1;
        row.stepindex = 0;
    }
    MakeBatchParasString(m.fixedName, row, value, zonnecel, 1);
}

// The file kind of a file-valued fixed key, from its first two levels; any other key leaves `kind`
// as it was.
void DetermineFixedParameterFileType(int& kind, int c1, int c2)
{
    const bool layer = c1 >= BP1_LAYER1 && c1 <= BP1_LAYER7;
    const bool contact = c1 == BP1_LEFT_CONTACT || c1 == BP1_RIGHT_CONTACT;
    // Tests the key against the pairs that name a file. The variable is written only on a match,
    // so the caller has to preset it; SetFixedParameterPathName uses -1.
    if (layer && c2 == BP2_COMPOSITION_FILE) kind = FILEKIND_GRADING;
    if (layer && c2 == BP2_MATERIAL_FILE) kind = FILEKIND_MATERIAL;
    if (contact && c2 == BP2_FILTER_FILE) kind = FILEKIND_FILTER;
    if (c1 == BP1_ILLUMINATION && c2 == BP2_SPECTRUM_FILE) kind = FILEKIND_SPECTRUM;
    if (c1 == BP1_ILLUMINATION && c2 == BP2_GENERATION_FILE) kind = FILEKIND_GENERATION;
}

// Asks for the file of a file-valued fixed parameter of row r, in the folder of its kind; 1 when an
// existing file was chosen (the row keeps its path, the panel shows its name), 0 when not.
int SetFixedParameterPathName(int r)
{
    CurveFitMeasurement& m = theCurveFitter.measurement[r];
    int kind = -1;
    DetermineFixedParameterFileType(kind, m.fixedKey[0], m.fixedKey[1]);
    const struct {
        int kind;
        const char *filter, *folder;
    } kFiles[] = {
        {FILEKIND_GRADING, "*.grd", "grading"},   {FILEKIND_MATERIAL, "*.material", "materials"},
        {FILEKIND_FILTER, "*.ftr", "filter"},     {FILEKIND_SPECTRUM, "*.spe", "spectrum"},
        {FILEKIND_GENERATION, "*.gen", "generation"},
    };
    // These remain in force when the kind is not in the table: all files are listed and no
    // subfolder is named.
    const char *filter = "*.*", *folder = "";
    for (const auto& f : kFiles)
        if (f.kind == kind) filter = f.filter, folder = f.folder;
    std::string path;
    if (FileSelectPopup(MakePathname(GetProjectDir(), folder), filter, "",
                        Fmt("%s<Select a %s as a fixed parameter to simulate a measurement", folder), VAL_LOAD_BUTTON,
                        0, 1, 1, 0, &path) != VAL_EXISTING_FILE_SELECTED)
        return 0;
    m.fixedFile = path;
    SetCtrlVal(Panel(), CurveFitMeasurementControls[r][M_FILETEXT], SplitPath(path).name);
    return 1;
}

}  // namespace

// Colours the background of a value outside its range and, with coerce set, replaces the value by
// the nearest bound. Returns 1 only if it changed the value; without coerce the result is 0 even
// for a value out of range. For example 12 in a range of 2 to 10 gets the warning colour, and with
// coerce becomes 10 and gives 1.
int CheckRangeWithWarningColor(int panel, int control, double low, double high, int coerce)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    // Callers may pass the bounds in either order, as happens when a conversion from master to
    // slave reverses them.
    if (high < low) std::swap(low, high);
    int result = 0;
    int colour = MakeColor(255, 255, 255);
    if (v < low || v > high) {
        colour = MakeColor(255, 192, 255);
        if (coerce) {
            SetCtrlVal(panel, control, v < low ? low : high);
            result = 1;
        }
    }
    // The colour was chosen from the value as it was found, so a corrected value keeps the warning
    // colour and shows that it was changed. The next check with a value in range makes the field
    // white again.
    SetCtrlAttribute(panel, control, CtrlAttr::TextBgColor, colour);
    return result;
}

namespace {

// The batch rows a fit varies: its numeric rows, not those that name files or switch something.
bool FittedRow(const BatchParameter& row)
{
    if (row.fromList && row.valuesAreFileNames) return false;
    return !KeyIsSwitch(KeyOf(row));
}

}  // namespace

// Tells if the parameter list still matches the batch, by walking through the rows in the way
// UpdateCurveFitting does. With a numeric row 0, a file row 1 and a numeric row 2, the parameters
// must be two, with batchIndex 0 and 2.
bool FitParametersFollowBatch(const CurveFitter& f, const Batch& batch)
{
    int p = 0;
    for (int r = 0; r < std::min(batch.nbp, MAX_BATCH_PARAMETERS) && p < MAX_FIT_PARAMETERS; ++r) {
        const BatchParameter& row = batch.bp[r];
        if (!FittedRow(row)) continue;
        if (p >= f.numberOfParameters || f.batchIndex[p] != r) return false;
        // The row number alone is not enough: the row may have been given another quantity since,
        // so its four levels are compared too.
        if (f.key[p] != FitKey{row.label1, row.label2, row.label3, row.label4}) return false;
        ++p;
    }
    // Catches the remaining case: the batch has fewer rows to fit than the fitter has parameters,
    // so the loop ended without a mismatch.
    return p == f.numberOfParameters;
}

// Fills the whole panel from the fitter and the batch. The parameter list is thrown away and built
// again from the batch rows, with start values in the middle of their ranges; the measurements are
// kept and only written again.
void UpdateCurveFitting(const Batch& batch)
{
    CurveFitter& f = theCurveFitter;
    SetCtrlVal(Panel(), PANEL_CURVEFITTING_MAXSTEPS, f.maxSteps);
    SetCtrlVal(Panel(), PANEL_CURVEFITTING_MAXSTEPSIZE, f.maxStepSize);
    SetCtrlVal(Panel(), PANEL_CURVEFITTING_STEPCRITERION, f.stepCriterion);
    SetCtrlVal(Panel(), PANEL_CURVEFITTING_CHISQCRITERION, f.chiSquareCriterion);
    SetCtrlVal(Panel(), PANEL_CURVEFITTING_KEEP, f.keepFittedState);
    for (const auto& row : CurveFitParameterControls)
        for (int c : row) SetShown(c, 0);
    SetShown(PANEL_CURVEFITTING_NOPARAMETERS, 0);
    InitialiseCurveFitParameters(f);
    int p = 0;
    for (int r = 0; r < std::min(batch.nbp, MAX_BATCH_PARAMETERS) && p < MAX_FIT_PARAMETERS; ++r) {
        const BatchParameter& row = batch.bp[r];
        if (!FittedRow(row)) continue;
        const auto& c = CurveFitParameterControls[p];
        // p counts the fitted rows and r the batch rows. They differ as soon as a row is skipped,
        // so batchIndex is the way back from a parameter to its batch row.
        f.batchIndex[p] = r;
        f.key[p] = {row.label1, row.label2, row.label3, row.label4};
        std::string texts[4], shortLabel;
        MakeSeperateBatchParasStrings(texts[0], texts[1], texts[2], texts[3], row, zonnecel, shortLabel);
        // The row's levels in one text across the whole column ("where and what"): in four fields of
        // their own a long level ("total defect density [1/cm3]" in the third) was cut by its narrow field.
        std::string where;
        for (const std::string& t : texts)
            if (!t.empty()) where += (where.empty() ? "" : ", ") + t;
        SetCtrlAttribute(Panel(), c[P_KEY1], CtrlAttr::Width, kKeyColumnWidth);
        SetCtrlVal(Panel(), c[P_KEY1], DisplayText(where));
        SetShown(c[P_KEY1], 1);
        for (int k = 1; k < 4; ++k) SetShown(c[P_KEY1 + k], 0);
        for (int k = P_MIN; k <= P_ACTUAL; ++k) SetShown(c[k], 1);
        f.logarithmic[p] = row.logarithmic ? 1 : 0;
        SetCtrlAttribute(Panel(), c[P_LINLOG], CtrlAttr::LabelText, f.logarithmic[p] ? "Log." : "Linear");
        double lo = row.startvalue, hi = row.stopvalue;
        if (row.fromList && row.numberOfValues > 0 && !row.valuelist.empty()) {
            // The count is limited to the length of the list, so that a count that is too large
            // does not run past its end. The range of a list is its smallest and largest value: 3,
            // 1, 2 gives 1 to 3.
            const int n = std::min(row.numberOfValues, static_cast<int>(row.valuelist.size()));
            lo = *std::min_element(row.valuelist.begin(), row.valuelist.begin() + n);
            hi = *std::max_element(row.valuelist.begin(), row.valuelist.begin() + n);
        } else if (hi < lo) {
            std::swap(lo, hi);
        }
        f.minimum[p] = lo;
        f.maximum[p] = hi;
        SetCtrlVal(Panel(), c[P_MIN], lo);
        SetCtrlVal(Panel(), c[P_MAX], hi);
        SetCtrlVal(Panel(), c[P_ACTUAL], 0);
        // The count is held at p on purpose during the next call. StartCFParameterFromActualValue
        // searches only the rows below the count, does not find this one and then takes row p as
        // the one being added. The label, minimum, maximum and tick box of the row must be set by
        // now, because the callback reads them from the panel.
        f.numberOfParameters = p;
        StartCFParameterFromActualValue(Panel(), c[P_ACTUAL], EVENT_COMMIT, nullptr, 0, 0);
        f.startValue[p] = ReadDouble(c[P_START]);
        f.numberOfParameters = ++p;
    }
    if (p == 0) SetShown(PANEL_CURVEFITTING_NOPARAMETERS, 1);
    // Every row is hidden first, since fewer measurements than last time would otherwise leave old
    // rows standing.
    for (int r = 0; r < MAX_FIT_MEASUREMENTS; ++r) HideMeasurementRow(r);
    for (int r = 0; r < f.numberOfMeasurements; ++r) WriteCurvefitMeasurement(r, f.measurement[r]);
    // The first row after the used ones offers "Add". With a full list there is no such row.
    if (f.numberOfMeasurements < MAX_FIT_MEASUREMENTS) AddEmptyCurvefitMeasurement(f.numberOfMeasurements);
    // Comes after the loop because it needs the finished parameter list, and before MarkGroups,
    // which uses the statuses and masters it determines.
    SetSimultaneousPropertiesOfCurvefitParameters(f, batch);
    MarkGroups();
}

void ReadCurveFitStartValues(CurveFitter& f)
{
    if (Panel() <= 0) return;
    // Includes the slaves, whose start values are changed on the panel when their master changes;
    // this read brings them into the fitter.
    for (int i = 0; i < f.numberOfParameters; ++i) f.startValue[i] = ReadDouble(CurveFitParameterControls[i][P_START]);
}

void AddEmptyCurvefitMeasurement(int row)
{
    if (row < 0 || row >= MAX_FIT_MEASUREMENTS) return;
    HideMeasurementRow(row);
    // AddCurveFitMeasurement looks at this label to decide between adding and removing, so it is
    // more than a caption.
    SetCtrlAttribute(Panel(), CurveFitMeasurementControls[row][M_ADD], CtrlAttr::LabelText, "Add");
    SetShown(CurveFitMeasurementControls[row][M_ADD], 1);
}

// Shows a measurement on the panel without storing it. The final call works on the fitter's own
// entry for this row, so m has to be that entry or already have been copied to it.
void WriteCurvefitMeasurement(int row, const CurveFitMeasurement& m)
{
    if (row < 0 || row >= MAX_FIT_MEASUREMENTS) return;
    const auto& c = CurveFitMeasurementControls[row];
    SetCtrlAttribute(Panel(), c[M_ADD], CtrlAttr::LabelText, "Remove");
    SetCtrlVal(Panel(), c[M_FILE], SplitPath(m.file).name);
    SetCtrlVal(Panel(), c[M_TYPE], MeasurementTypeToLabel(m.type));
    SetCtrlVal(Panel(), c[M_LIGHT], m.illumination);
    SetCtrlVal(Panel(), c[M_SHOW], m.show);
    SetCtrlVal(Panel(), c[M_FIXED], m.fixed);
    SetCtrlVal(Panel(), c[M_LINLOG], m.linlog);
    SetCtrlVal(Panel(), c[M_WEIGHT], m.weight);
    SetCtrlVal(Panel(), c[M_VALUE], m.fixedValue);
    // A switch may be stored as 1 and -1 instead of 1 and 0, as for the illuminated side. The box
    // knows only on and off, so -1 is shown as off.
    SetCtrlVal(Panel(), c[M_INT], m.fixedInt == 1 ? 1 : 0);
    SetCtrlVal(Panel(), c[M_FILETEXT], SplitPath(m.fixedFile).name);
    // The controls of the fixed parameter are left out of this list; which of them appear depends
    // on the key.
    for (int k : {M_ADD, M_SELECT, M_FILE, M_TYPE, M_LIGHT, M_SHOW, M_FIXED, M_LINLOG, M_WEIGHT}) SetShown(c[k], 1);
    // Calls the callback directly to show or hide the fixed-parameter controls. It reads the tick
    // box back from the panel, so the box must have been written before this line.
    ChangeFixedParameter(Panel(), c[M_FIXED], EVENT_COMMIT, nullptr, 0, 0);
}

int SetupCurveFitting(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(PanelHandle(PanelId::actie));
    // The rings offer what the present device (or the first definition file of the batch) offers.
    SetShortCellInfoForBatch();
    UpdateCurveFitting(theBatch);
    DisplayPanel(Panel());
    return 0;
}

int HideCurveFittingSetup(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // SetWeightsToUnity writes weights only on the panel, so they are read once more before the
    // panel closes. The start values are read for a similar reason on the line after the loop.
    for (int i = 0; i < theCurveFitter.numberOfMeasurements; ++i)
        SetCurvefitWeight(Panel(), CurveFitMeasurementControls[i][M_WEIGHT], EVENT_COMMIT, nullptr, 0, 0);
    ReadCurveFitStartValues(theCurveFitter);
    DimUnDimActionButtons();
    HidePanel(Panel());
    DisplayPanel(PanelHandle(PanelId::actie));
    return 0;
}

// Sets the start value of one parameter: the device's present value if the box is ticked,
// otherwise the middle of the range. Besides being the callback of the box it is called by
// UpdateCurveFitting for a new row and by SetNoneActual and SetAllActual for existing ones.
int StartCFParameterFromActualValue(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != Panel()) return 0;
    CurveFitter& f = theCurveFitter;
    int row = -1;
    for (int i = 0; i < f.numberOfParameters; ++i)
        if (CurveFitParameterControls[i][P_ACTUAL] == control) row = i;
    // Not found among the counted rows means that UpdateCurveFitting is adding a row, which is the
    // one just past the count. With a full list there is no such row.
    if (row < 0) {
        if (f.numberOfParameters >= MAX_FIT_PARAMETERS) return 0;
        row = f.numberOfParameters;
    }
    const auto& c = CurveFitParameterControls[row];
    f.startFromActual[row] = ReadInt(c[P_ACTUAL]);
    const double lo = ReadDouble(c[P_MIN]), hi = ReadDouble(c[P_MAX]);
    double start = 0.0;
    if (f.startFromActual[row]) {
        start = BP_To_Value(BatchParameterKey{f.key[row][0], f.key[row][1], f.key[row][2], f.key[row][3]});
    } else if (LabelBeginsWith(c[P_LINLOG], "lin")) {
        start = (lo + hi) * 0.5;
    } else {
        start = std::sqrt(lo * hi);
    }
    SetCtrlVal(Panel(), c[P_START], start);
    if (CheckRangeWithWarningColor(Panel(), c[P_START], lo, hi, 1) == 1) SetCtrlVal(Panel(), c[P_ACTUAL], 0);
    // Read back from the panel instead of taken from start, because the range check may have
    // replaced the value by a bound.
    f.startValue[row] = ReadDouble(c[P_START]);
    // If this parameter is a master, its slaves take over the new start value.
    PossiblyAdaptSlavesToMasterInGUI(row);
    return 0;
}

int IsStartValueInRange(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = ParameterRowOf(control, P_START);
    if (row < 0) return -2;
    const auto& c = CurveFitParameterControls[row];
    SetCtrlVal(panel, c[P_ACTUAL], 0);
    // A typed value outside the range is moved to the nearest bound, so the value stored on the
    // next line lies within it.
    CheckRangeWithWarningColor(panel, c[P_START], ReadDouble(c[P_MIN]), ReadDouble(c[P_MAX]), 1);
    theCurveFitter.startValue[row] = ReadDouble(c[P_START]);
    PossiblyAdaptSlavesToMasterInGUI(row);
    return 0;
}

// Switches a parameter between linear and logarithmic. The present state is taken from the label:
// if it contains "log" the new value is 0 and the label becomes "Linear", otherwise 1 and "Log.".
// The start value of the parameter itself is not computed again.
int LinLogToggleCurvefitParameter(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = ParameterRowOf(control, P_LINLOG);
    if (row < 0) return -2;
    std::string label;
    GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &label);
    std::string lower = label;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const int value = lower.find("log") != std::string::npos ? 0 : 1;
    SetCtrlAttribute(panel, control, CtrlAttr::LabelText, value ? "Log." : "Linear");
    CurveFitter& f = theCurveFitter;
    // The batch row is changed along with the fitter, so the choice also holds for the batch. This
    // goes through batchIndex and therefore needs a parameter list that still belongs to the
    // present batch.
    theBatch.bp[f.batchIndex[row]].logarithmic = value;
    f.logarithmic[row] = value;
    // A slave is converted from its master again and a master passes its values on, since the
    // scale has changed on one side of the relation.
    if (f.simultaneousStatus[row] == 1 && f.master[row] >= 0) AdaptSlaveValuesToMasterValuesInGUI(row, f.master[row]);
    if (f.simultaneousStatus[row] == 2) PossiblyAdaptSlavesToMasterInGUI(row);
    return 0;
}

int SetNoneActual(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK && event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    for (int i = 0; i < theCurveFitter.numberOfParameters; ++i) {
        // The box is written first because the callback reads it to choose between the actual
        // value and the middle of the range.
        SetCtrlVal(panel, CurveFitParameterControls[i][P_ACTUAL], 0);
        StartCFParameterFromActualValue(panel, CurveFitParameterControls[i][P_ACTUAL], EVENT_COMMIT, nullptr, 0, 0);
    }
    return 0;
}

int SetAllActual(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK && event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    for (int i = 0; i < theCurveFitter.numberOfParameters; ++i) {
        // An actual value outside a parameter's range is replaced by the nearest bound in the
        // callback, and the box of that row is then unticked again.
        SetCtrlVal(panel, CurveFitParameterControls[i][P_ACTUAL], 1);
        StartCFParameterFromActualValue(panel, CurveFitParameterControls[i][P_ACTUAL], EVENT_COMMIT, nullptr, 0, 0);
    }
    return 0;
}

// One callback for the numerical settings, told apart by control id; an id that is not listed is
// ignored.
int CurveFitNumerical(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != Panel()) return 0;
    CurveFitter& f = theCurveFitter;
    switch (control) {
    // The stored number of steps is kept from 1 to MAX_FIT_STEPS, so a typed 0 counts as 1. The
    // field on the panel is not corrected.
    case PANEL_CURVEFITTING_MAXSTEPS: f.maxSteps = std::clamp(ReadInt(control), 1, MAX_FIT_STEPS); break;
    case PANEL_CURVEFITTING_MAXSTEPSIZE: f.maxStepSize = ReadDouble(control); break;
    case PANEL_CURVEFITTING_STEPCRITERION: f.stepCriterion = ReadDouble(control); break;
    case PANEL_CURVEFITTING_CHISQCRITERION: f.chiSquareCriterion = ReadDouble(control); break;
    case PANEL_CURVEFITTING_KEEP: f.keepFittedState = ReadInt(control) ? 1 : 0; break;
    default: break;
    }
    return 0;
}

// The same button adds or removes, depending on its label. The used rows are kept together from
// row 0, followed by one row with "Add" if there is room.
int AddCurveFitMeasurement(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = MeasurementRowOf(control, M_ADD);
    if (row < 0) return -2;
    CurveFitter& f = theCurveFitter;
    if (LabelBeginsWith(control, "add")) {
        if (f.numberOfMeasurements >= MAX_FIT_MEASUREMENTS) return -5;
        // "Add" is shown on the first free row, so row equals the old count and becomes the last
        // used row once the count goes up.
        ++f.numberOfMeasurements;
        WriteCurvefitMeasurement(row, f.measurement[row]);
        if (f.numberOfMeasurements < MAX_FIT_MEASUREMENTS) AddEmptyCurvefitMeasurement(f.numberOfMeasurements);
        return 0;
    }
    // Closes the gap by moving the later rows up by one. With three measurements, removing row 0
    // puts row 1 in 0 and row 2 in 1, and row 2 becomes free. Going upwards matters: each row is
    // copied before it is overwritten itself.
    for (int j = row; j < f.numberOfMeasurements - 1; ++j) {
        CopyCurvefitMeasurement(f, f, j, j + 1);
        WriteCurvefitMeasurement(j, f.measurement[j]);
    }
    --f.numberOfMeasurements;
    // The row freed at the end starts empty: it must not come back holding another row's points.
    f.measurement[f.numberOfMeasurements] = CurveFitMeasurement{};
    AddEmptyCurvefitMeasurement(f.numberOfMeasurements);
    // The rows after the one that offers "Add" are hidden, including the row that offered it
    // before the removal.
    for (int j = f.numberOfMeasurements + 1; j < MAX_FIT_MEASUREMENTS; ++j) HideMeasurementRow(j);
    (void)panel;
    return 0;
}

// Serves two uses. Without callbackData the user picks a type and a file; with it, callbackData is
// the path as a C string and the type already stored in the row is used, without a dialog.
int SelectCurveFitMeasurement(int, int control, int event, void* callbackData, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = MeasurementRowOf(control, M_SELECT);
    if (row < 0) return -2;
    CurveFitMeasurement& m = theCurveFitter.measurement[row];
    int type = m.type;
    std::string path;
    if (callbackData == nullptr) {
        const int popup = PanelHandle(PanelId::curvefittingselectmeasurementtype);
        InstallPopup(popup);
        int p = 0, c = 0, accepted = 0;
        // Waits for events until the popup is accepted or cancelled; other events are passed over.
        // A negative result from GetUserEvent ends the loop too and counts as a cancel.
        for (;;) {
            if (GetUserEvent(1, &p, &c) < 0) break;
            if (p == popup && c == PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE_ACCEPT) {
                accepted = 1;
                break;
            }
            if (p == popup && c == PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE_CANCEL) break;
        }
        // The type is read while the popup is still there, and only after Accept.
        if (accepted) GetCtrlVal(popup, PANEL_CURVEFITTINGSELECTMEASUREMENTTYPE_TYPE, &type);
        RemovePopup(popup);
        if (!accepted) return -3;
        const int kind = CurveFitMeasurementTypeToSimulationMeasurementType(type);
        // Row and type are packed in one code: row 3 with type 2 adds 203 to FITCODE_CURVEFIT.
        // This can be taken apart again because row numbers stay below 100. When nothing was
        // chosen, the measurement is left as it was.
        if (kind < 0 || KiesCurveFitMeting(kind, path, FITCODE_CURVEFIT + row + 100 * type) == 0) return 0;
    } else {
        path = static_cast<const char*>(callbackData);
        const int kind = CurveFitMeasurementTypeToSimulationMeasurementType(type);
        if (kind < 0) return 0;
        InsertMeasurementsInStack({path}, 0, MEASLIST_INSERT_BEFORE, FITCODE_CURVEFIT + row + 100 * type, kind);
        // The file is inserted at the front of the list, so the front entry shows if reading gave
        // any points. Without points the row keeps its old contents.
        if (metingen.empty() || metingen.front().npoints < 1) return 0;
    }
    const auto& c = CurveFitMeasurementControls[row];
    m.file = path;
    m.type = type;
    // Even types are the illuminated ones and odd types the dark ones: type 4 gives 1 and type 3
    // gives 0. CurveFitIllumination depends on the same pairing.
    m.illumination = type % 2 == 0 ? 1 : 0;
    SetCtrlVal(Panel(), c[M_FILE], SplitPath(path).name);
    SetCtrlVal(Panel(), c[M_TYPE], MeasurementTypeToLabel(type));
    SetCtrlVal(Panel(), c[M_LIGHT], m.illumination);
    // A file picked by the user starts without display and without a fixed parameter, as the old
    // ones belonged to another measurement. With a given path the row's stored settings are kept.
    if (callbackData == nullptr) {
        m.show = m.fixed = 0;
        SetCtrlVal(Panel(), c[M_SHOW], 0);
        SetCtrlVal(Panel(), c[M_FIXED], 0);
        ChangeFixedParameter(Panel(), c[M_FIXED], EVENT_COMMIT, nullptr, 0, 0);
    }
    ShowCurveFitMeasurement(Panel(), c[M_SHOW], EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int CurveFitIllumination(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = MeasurementRowOf(control, M_LIGHT);
    if (row < 0) return -2;
    CurveFitMeasurement& m = theCurveFitter.measurement[row];
    GetCtrlVal(panel, control, &m.illumination);
    // Types come in pairs of dark (odd) and illuminated (even), such as 3 and 4. Ticking the box
    // turns 3 into 4 and unticking turns 4 back into 3; a type that already agrees, or lies
    // outside 1 to 20, is left alone.
    if (m.illumination == 1 && m.type >= 1 && m.type <= 19 && m.type % 2 == 1) ++m.type;
    if (m.illumination == 0 && m.type >= 2 && m.type <= 20 && m.type % 2 == 0) --m.type;
    SetCtrlVal(panel, CurveFitMeasurementControls[row][M_TYPE], MeasurementTypeToLabel(m.type));
    return 0;
}

int ShowCurveFitMeasurement(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = MeasurementRowOf(control, M_SHOW);
    if (row < 0) return -2;
    CurveFitter& f = theCurveFitter;
    GetCtrlVal(panel, control, &f.measurement[row].show);
    if (f.measurement[row].show == 1) {
        const int kind = CurveFitMeasurementTypeToSimulationMeasurementType(f.measurement[row].type);
        // At most one measurement of each simulation kind is shown, so showing this one switches
        // off the others of the same kind. Dark and illuminated types are compared through their
        // simulation kind and not by type number.
        for (int j = 0; j < f.numberOfMeasurements; ++j) {
            if (j == row || CurveFitMeasurementTypeToSimulationMeasurementType(f.measurement[j].type) != kind) continue;
            f.measurement[j].show = 0;
            SetCtrlVal(panel, CurveFitMeasurementControls[j][M_SHOW], 0);
        }
    }
    // Drawn again after unticking as well, so that a measurement that was switched off disappears.
    showAllMeasurements();
    return 0;
}

int MeasurementLinLog(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int row = MeasurementRowOf(control, M_LINLOG);
    if (row < 0) return -2;
    GetCtrlVal(panel, control, &theCurveFitter.measurement[row].linlog);
    return 0;
}

int SetCurvefitWeight(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (MeasurementRowOf(control, M_WEIGHT) < 0) return -2;
    // Reads the weights of all used rows, not only the one that was changed, so a single call
    // brings the fitter up to date. Negative weights are stored as 0, which leaves the number on
    // the panel as typed.
    for (int j = 0; j < theCurveFitter.numberOfMeasurements; ++j) {
        double w = 1.0;
        GetCtrlVal(panel, CurveFitMeasurementControls[j][M_WEIGHT], &w);
        theCurveFitter.measurement[j].weight = std::max(0.0, w);
    }
    return 0;
}

int SetWeightsToUnity(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Changes only the panel. The weights reach the fitter at the next SetCurvefitWeight, at the
    // latest when the panel is closed through HideCurveFittingSetup.
    for (const auto& c : CurveFitMeasurementControls) SetCtrlVal(panel, c[M_WEIGHT], 1.0);
    return 0;
}

int ChangeFixedParameter(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Finds out which control called: level stays 0 for the tick box and becomes 1 to 4 for the
    // rings. The loop ends as soon as a row is found, so level belongs to the ring that matched.
    int row = MeasurementRowOf(control, M_FIXED);
    int level = 0;
    for (int k = 0; k < 4 && row < 0; ++k) {
        row = MeasurementRowOf(control, M_RING1 + k);
        level = k + 1;
    }
    if (row < 0) return -2;
    CurveFitMeasurement& m = theCurveFitter.measurement[row];
    const auto& c = CurveFitMeasurementControls[row];
    if (level == 0) {
        GetCtrlVal(panel, c[M_FIXED], &m.fixed);
    } else {
        int code = BP_NONE;
        GetCtrlVal(panel, control, &code);
        m.fixedKey[level - 1] = code;
        // The levels below a changed level take their defaults.
        if (level <= 1) SetDefaultBP2(m.fixedKey[1], m.fixedKey[0]);
        // A change at level 1 renews levels 2, 3 and 4, a change at level 3 only level 4, and a
        // change at level 4 nothing. The calls go downwards because each default is derived from
        // the levels above it, including those just renewed.
        if (level <= 2) SetDefaultBP3(m.fixedKey[2], m.fixedKey[0], m.fixedKey[1]);
        if (level <= 3) SetDefaultBP4(m.fixedKey[3], m.fixedKey[0], m.fixedKey[1], m.fixedKey[2]);
    }
    if (m.fixed != 1) {
        // Only the controls are hidden; the key and the value stay stored and come back when the
        // box is ticked again.
        for (int k = M_VALUE; k <= M_FILEBUTTON; ++k) SetShown(c[k], 0);
        return 0;
    }
    // The rings go first, as filling them can replace codes the device does not offer; the kind of
    // value must be determined from the key that results.
    PopulateCurvefitFixedParameterRings(row);
    DetermineFixedParameterType(row);
    return 0;
}

int ChangeFixedParameterValue(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int row = MeasurementRowOf(control, M_VALUE);
    if (row < 0) row = MeasurementRowOf(control, M_INT);
    if (row < 0) row = MeasurementRowOf(control, M_FILEBUTTON);
    if (row < 0) return -2;
    CurveFitMeasurement& m = theCurveFitter.measurement[row];
    const auto& c = CurveFitMeasurementControls[row];
    if (control == c[M_VALUE]) GetCtrlVal(panel, control, &m.fixedValue);
    if (control == c[M_INT]) {
        int on = 0;
        GetCtrlVal(panel, control, &on);
        // The illuminated side is stored as 1 or -1, other switches as the 1 or 0 of the box.
        // WriteCurvefitMeasurement turns this back into on and off.
        m.fixedInt = m.fixedKey[1] == BP2_SIDE ? (on ? 1 : -1) : on;
    }
    // When no file was chosen nothing has changed, so the kind and the display text are left as
    // they are.
    if (control == c[M_FILEBUTTON] && SetFixedParameterPathName(row) == 0) return 0;
    DetermineFixedParameterType(row);
    return 0;
}

int SaveBestParameterSetInCellDefinition(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 1);
    CurveFitter& f = theCurveFitter;
    // A negative index means there is no set to store, and the definition is not changed.
    const int best = BestParameterSet(f);
    if (best < 0) return 0;
    for (int i = 0; i < f.numberOfParameters; ++i) ApplyCurveFitParameter(f, i, f.running.parameter[i][best]);
    return 0;
}

// The action panel's stop and the results panel's stop: the calculation in hand is stopped at its next
// step and the fit ends there, keeping the sets completed. The action panel's stop in a pause ends only
// the calculation in hand: the fit leaves that measurement out and goes on.
int StopCurveFitting(int panel, int, int event, void*, int, int)
{
    // A stop from the action panel during a pause leaves the request unset, while the results
    // panel's stop sets it even then. Outside a pause the two do the same.
    if (event == EVENT_COMMIT && !(WaitingInPause && panel == PanelHandle(PanelId::actie))) curveFitStopRequested = 1;
    return 0;
}
