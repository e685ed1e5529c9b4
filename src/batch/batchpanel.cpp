// The batch set-up panel: rings, rows and callbacks.
#include "batch/batchpanel.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/panels.h"
#include "app/startup.h"
#include "batch/batchavail.h"
#include "batch/batchfiles.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "batch/listfiles.h"
#include "batch/listpanels.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

const std::array<std::array<int, BC_COLUMNS>, MAX_BATCH_PARAMETERS> batchControls = {{
    {2, 3, 91, 100, 109, 4, 24, 25, 5, 120, 118, 69, 73, 82},
    {8, 16, 90, 99, 108, 26, 27, 28, 51, 121, 117, 68, 72, 81},
    {9, 17, 89, 98, 107, 29, 30, 31, 52, 122, 116, 67, 71, 80},
    {10, 18, 88, 97, 106, 32, 33, 34, 53, 123, 115, 66, 136, 79},
    {11, 19, 87, 96, 105, 35, 36, 37, 54, 124, 114, 65, 135, 78},
    {12, 20, 86, 95, 104, 38, 39, 40, 55, 125, 113, 64, 134, 77},
    {13, 21, 85, 94, 103, 41, 42, 43, 56, 126, 112, 63, 133, 76},
    {14, 22, 84, 93, 102, 44, 45, 46, 57, 127, 111, 62, 132, 75},
    {15, 23, 83, 92, 101, 47, 48, 50, 58, 131, 110, 61, 70, 74},
}};

// The table holds the identifiers the panel file gives these controls.
static_assert(PANEL_BATCH_ADD1 == 2 && PANEL_BATCH_PARAMETER1 == 91 && PANEL_BATCH_LEVEL4_1 == 118 &&
              PANEL_BATCH_VALUES9 == 74 && PANEL_BATCH_LISTBUTTON4 == 136 && PANEL_BATCH_RANGE9 == 131);

namespace {

const char* const kSeparator = "\x1Bm-";

int BatchPanel() { return PanelHandle(PanelId::batch); }
int Ctrl(int r, int column) { return batchControls[r][column]; }
void Show(int r, int column, int on) { SetCtrlAttribute(BatchPanel(), Ctrl(r, column), CtrlAttr::Visible, on); }
void Dim(int r, int column, int on) { SetCtrlAttribute(BatchPanel(), Ctrl(r, column), CtrlAttr::Dimmed, on); }

void Add(int ring, const std::string& label, int code) { InsertListItem(BatchPanel(), ring, -1, DisplayText(label), code); }
bool Avail(int l1, int l2 = BP_ANY, int l3 = BP_ANY, int l4 = BP_ANY) { return CheckAvailability(1, l1, l2, l3, l4); }

// The entry of a quantity in the list of keys, as its row names it (a layer's unless said).
const char* Entry(int code, QuantityRecord record = QuantityRecord::Material)
{
    const DeviceQuantity* q = QuantityOfBatchCode(record, code);
    return q && q->batchEntry ? q->batchEntry : "";
}

const char* PeakText(int distribution)
{
    switch (distribution) {
    case 1: case 2: return "central energy level Et";
    case 3: case 4: return "peak energy level Et";
    default: return "single energy level Et";
    }
}
const char* WidthText(int distribution)
{
    switch (distribution) {
    case 1: return "total width Ekar [eV]";
    case 2: return "std. deviation Ekar [eV]";
    case 3: case 4: return "characteristic tail energy Ekar [eV]";
    default: return "(characteristic energy not applicable)";
    }
}

int DefinitionFileSwitch() { return theBatch.deffileswitch; }

// The field of the batch set-up a number column of a row gives.
std::optional<BatchField> FieldOfColumn(int column)
{
    switch (column) {
    case BC_START: return BatchField::Start;
    case BC_STOP: return BatchField::Stop;
    case BC_STEPS: return BatchField::Steps;
    default: return std::nullopt;
    }
}

// The grading law of the quantity a layer key names, or -1 when the quantity has no part to choose.
int LawOf(int l1, int l2, int l3)
{
    const LayerParameters& L = cell_for_batch.layer[l1];
    if (l2 == BP2_MATERIAL_FILE) return 0;
    if (const Profile* p = LayerProfile(L, l2)) return p->law;
    if (l2 >= BP2_DEFECT1 && l2 < MAX_BULK_DEFECTS) {
        if (l3 == BP3_NT_TOTAL || l3 == BP3_NT_PEAK) return L.srh[l2][0].Nt.law;
        // The level of a quantity of one level, where the defect has more than one.
        const bool ofLevel = (l3 >= BP3_SIGMA_N && l3 <= BP3_ET) || (l3 >= BP3_OPT_N_E && l3 <= BP3_OPT_CUTOFF_H);
        if (ofLevel) return L.srh[l2][0].numberOfLevels > 1 ? 0 : -1;
        return -1;
    }
    if ((l2 == BP2_META1 || l2 == BP2_META2) && l3 == BP3_META_NT) return L.metadefect[l2 - BP2_META1].Ntotal.law;
    return -1;
}

}  // namespace

void GetBatchParasNumberAndType(int control, int* row, int* column)
{
    for (int r = 0; r < MAX_BATCH_PARAMETERS; ++r)
        for (int c = 0; c < BC_COLUMNS; ++c)
            if (batchControls[r][c] == control) {
                if (row) *row = r;
                if (column) *column = c;
                return;
            }
}

void PopulateRing1(int ring)
{
    ClearListCtrl(BatchPanel(), ring);
    Add(ring, "left contact...", BP1_LEFT_CONTACT);
    const int n = cell_for_batch.numberOfLayers;
    if (n >= 1 && n <= MAX_LAYERS) {
        for (int k = 1; k <= n; ++k) {
            const bool layer = Avail(k - 1);
            if (layer) Add(ring, Fmt("%s<%s (L%i)", cell_for_batch.layer[k - 1].name, k), k - 1);
            if (k < n && Avail(k) && Avail(10 + k))
                Add(ring, Fmt("%s<%s (I%i)", cell_for_batch.interface[k - 1].interfacename, k), 10 + k);
        }
    }
    Add(ring, "right contact...", BP1_RIGHT_CONTACT);
    Add(ring, kSeparator, -1);
    constexpr auto kWorkPoint = QuantityRecord::WorkPoint;
    Add(ring, Entry(BP1_RFRONT, kWorkPoint), BP1_RFRONT);
    Add(ring, Entry(BP1_TFRONT, kWorkPoint), BP1_TFRONT);
    Add(ring, "allow tunneling processes", BP1_TUNNELPROCESSES);
    Add(ring, kSeparator, -1);
    for (int code : {BP1_TEMPERATURE, BP1_VOLTAGE, BP1_FREQUENCY, BP1_RS, BP1_RSH, BP1_GSH})
        Add(ring, Entry(code, kWorkPoint), code);
    Add(ring, "illumination...", BP1_ILLUMINATION);
    if (Avail(BP1_INITIAL_WP)) {
        Add(ring, kSeparator, -1);
        Add(ring, "complete initial workpoint", BP1_INITIAL_WP);
    }
}

int PopulateRing2(int ring, int l1)
{
    ClearListCtrl(BatchPanel(), ring);
    auto maybe = [&](const char* label, int code) {
        if (Avail(l1, code)) Add(ring, label, code);
    };
    if (l1 >= 0 && l1 < MAX_LAYERS) {
        bool graded = false;
        if (Avail(l1, BP2_COMPOSITION)) {
            Add(ring, Entry(BP2_COMPOSITION), BP2_COMPOSITION);
            graded = true;
        } else if (Avail(l1, BP2_COMPOSITION_FILE)) {
            Add(ring, "composition file", BP2_COMPOSITION_FILE);
            graded = true;
        }
        Add(ring, Entry(BP2_THICKNESS), BP2_THICKNESS);
        for (int d = 0; d < MAX_BULK_DEFECTS; ++d) maybe(Fmt("%s<defect %i", d + 1).c_str(), d);
        maybe("metastable transition 1", BP2_META1);
        maybe("metastable transition 2", BP2_META2);
        // The quantities of the material in the list's order, each named by its row; the switch
        // of tunnelling in the layer is no quantity and stands before the tunnelling masses. The
        // tunnelling entries only where the layer allows tunnelling, as the availability of the
        // key says: a row the set-up offers must survive its own settings file.
        bool tunnelSwitch = false;
        for (const DeviceQuantity* q : ListedLayerQuantities()) {
            if (!tunnelSwitch && OfferedWithTunnelling(*q)) {
                maybe("Intra-band tunneling off/on", BP2_TUNNEL_LAYER);
                tunnelSwitch = true;
            }
            maybe(q->batchEntry ? q->batchEntry : "", q->batchCode);
        }
        if (Avail(l1, BP2_ABS_A_PUREA)) {
            Add(ring, Entry(BP2_ABS_A_PUREA), BP2_ABS_A_PUREA);
            Add(ring, Entry(BP2_ABS_B_PUREA), BP2_ABS_B_PUREA);
        }
        maybe("pure A (y=0) absorption file", BP2_ABSFILE_A);
        if (graded && Avail(l1, BP2_ABS_INTERPOLATION)) {
            if (Avail(l1, BP2_ABS_A_PUREB)) {
                Add(ring, Entry(BP2_ABS_A_PUREB), BP2_ABS_A_PUREB);
                Add(ring, Entry(BP2_ABS_B_PUREB), BP2_ABS_B_PUREB);
            }
            maybe("pure B (y=1) absorption file", BP2_ABSFILE_B);
            Add(ring, Entry(BP2_ABS_INTERPOLATION), BP2_ABS_INTERPOLATION);
        }
        Add(ring, "material file", BP2_MATERIAL_FILE);
        return 1;
    }
    if (l1 == BP1_LEFT_CONTACT || l1 == BP1_RIGHT_CONTACT) {
        const ContactParameters& c = l1 == BP1_LEFT_CONTACT ? cell_for_batch.leftContact : cell_for_batch.rightContact;
        constexpr auto kContact = QuantityRecord::Contact;
        Add(ring, Entry(BP2_SN, kContact), BP2_SN);
        Add(ring, Entry(BP2_SP, kContact), BP2_SP);
        maybe("Intra-band tunneling off/on", BP2_TUNNEL_CONTACT);
        maybe(Entry(BP2_MASS_E_CONTACT, kContact), BP2_MASS_E_CONTACT);
        maybe(Entry(BP2_MASS_H_CONTACT, kContact), BP2_MASS_H_CONTACT);
        maybe(Entry(BP2_WORKFUNCTION, kContact), BP2_WORKFUNCTION);
        maybe("filter file", BP2_FILTER_FILE);
        if (Avail(l1, BP2_FILTER)) {
            Add(ring, c.filterTransmission == 1 ? "Transmission T" : "Reflection R", BP2_FILTER);
            Add(ring, c.filterTransmission == 1 ? "1 - T" : "1 - R", BP2_FILTER_COMPLEMENT);
        }
        return 1;
    }
    if (l1 >= BP1_INTERFACE1 && l1 <= BP1_INTERFACE6) {
        for (int j = 0; j < MAX_INTERFACE_DEFECTS; ++j) maybe(Fmt("%s<IF defect %i", j + 1).c_str(), 200 + j);
        maybe("Intra-band tunneling off/on", BP2_TUNNEL_IF);
        maybe(Entry(BP2_MASS_E_IF, QuantityRecord::Interface), BP2_MASS_E_IF);
        maybe(Entry(BP2_MASS_H_IF, QuantityRecord::Interface), BP2_MASS_H_IF);
        return 1;
    }
    if (l1 == BP1_ILLUMINATION) {
        Add(ring, "off/on", BP2_DARK);
        if (Generation_Mode == 0) {
            Add(ring, "left/right", BP2_SIDE);
            Add(ring, "ND filter", BP2_ND_FILTER);
            Add(ring, "ND filter transmission [-]", BP2_ND_TRANSMISSION);
            Add(ring, "Spectrum cut-off", BP2_CUTOFF);
            Add(ring, "Monochromator (for QE)", BP2_MONOCHROMATOR);
            Add(ring, "Spectrum file", BP2_SPECTRUM_FILE);
        } else {
            Add(ring, "left/right (for QE only)", BP2_SIDE);
            Add(ring, "Generation file", BP2_GENERATION_FILE);
            Add(ring, "Transmission attenuation filter [%]", BP2_ATTENUATION);
        }
        return 1;
    }
    if (l1 == BP1_TUNNELPROCESSES) {
        Add(ring, "Band to Band", BP2_TUNNEL_BTOB);
        Add(ring, "Intraband", BP2_TUNNEL_INTRABAND);
        Add(ring, "Interface defect", BP2_TUNNEL_IFACE);
        Add(ring, "Contact", BP2_TUNNEL_CONTACT_ALL);
        return 1;
    }
    return 0;
}

int PopulateRing3(int ring, int l1, int l2)
{
    ClearListCtrl(BatchPanel(), ring);
    auto maybe = [&](const std::string& label, int code) {
        if (Avail(l1, l2, code)) Add(ring, label, code);
    };
    if (l1 >= 0 && l1 < MAX_LAYERS && l2 >= 0 && l2 < MAX_BULK_DEFECTS) {
        const EnergyType& e = cell_for_batch.layer[l1].srh[l2][0].energy;
        const char* ref = e.energyReference == 1 ? "above Ei [eV]" : e.energyReference == 2 ? "below EC [eV]" : "above EV [eV]";
        const auto row = [](int code) { return std::string(Entry(code, QuantityRecord::BulkDefect)); };
        maybe(row(BP3_NT_TOTAL), BP3_NT_TOTAL);
        maybe("peak defect density [1/cm\xB3.eV]", BP3_NT_PEAK);
        maybe(std::string(PeakText(e.distribution)) + " " + ref, BP3_ET);
        maybe(WidthText(e.distribution), BP3_EKAR);
        Add(ring, row(BP3_SIGMA_N), BP3_SIGMA_N);
        Add(ring, row(BP3_SIGMA_P), BP3_SIGMA_P);
        maybe("file (opt. capt. of el.)", BP3_OPTFILE_N);
        maybe("file (opt. capt. of hol.)", BP3_OPTFILE_P);
        if (Avail(l1, l2, BP3_OPT_N_E))
            for (int code : {BP3_OPT_N_E, BP3_OPT_M_E, BP3_OPT_FIELD_E, BP3_OPT_CUTOFF_E}) Add(ring, row(code), code);
        if (Avail(l1, l2, BP3_OPT_N_H))
            for (int code : {BP3_OPT_N_H, BP3_OPT_M_H, BP3_OPT_FIELD_H, BP3_OPT_CUTOFF_H}) Add(ring, row(code), code);
        return 1;
    }
    if (l1 >= 0 && l1 < MAX_LAYERS && (l2 == BP2_META1 || l2 == BP2_META2)) {
        maybe("allow metastable transition", BP3_META_ALLOW);
        for (int code : {BP3_META_E_EE, BP3_META_E_HC, BP3_META_E_EC, BP3_META_E_HE, BP3_META_E_TR, BP3_META_NT})
            maybe(Entry(code, QuantityRecord::Metastable), code);
        return 1;
    }
    if (l1 >= BP1_INTERFACE1 && l1 <= BP1_INTERFACE6 && l2 >= BP2_IFDEFECT1 && l2 <= BP2_IFDEFECT3) {
        const EnergyType& e = cell_for_batch.interface[l1 - BP1_INTERFACE1].ifdefect[l2 - BP2_IFDEFECT1].energy;
        static const char* const refs[] = {"above highest EV [eV]", "below lowest EC [eV]", "above Ei left [eV]",
                                           "above Ei right [eV]",   "above EV left [eV]",   "above EV right [eV]",
                                           "above middle IF gap [eV]"};
        const char* ref = (e.energyReference >= 3 && e.energyReference <= 9) ? refs[e.energyReference - 3] : refs[0];
        const auto row = [](int code) { return std::string(Entry(code, QuantityRecord::InterfaceDefect)); };
        if (Avail(l1, l2, BP3_IF_NT_TOTAL)) {
            if (Avail(l1, l2, BP3_IF_NT_PEAK)) Add(ring, row(BP3_IF_NT_PEAK), BP3_IF_NT_PEAK);
            Add(ring, row(BP3_IF_NT_TOTAL), BP3_IF_NT_TOTAL);
        }
        maybe(WidthText(e.distribution), BP3_IF_EKAR);
        Add(ring, std::string(PeakText(e.distribution)) + " " + ref, BP3_IF_ET);
        Add(ring, row(BP3_IF_SIGMA_N), BP3_IF_SIGMA_N);
        Add(ring, row(BP3_IF_SIGMA_P), BP3_IF_SIGMA_P);
        Add(ring, "Tunneling to IF-traps off/on", BP3_IF_TUNNEL);
        Add(ring, row(BP3_IF_M_E), BP3_IF_M_E);
        Add(ring, row(BP3_IF_M_H), BP3_IF_M_H);
        return 1;
    }
    if (l1 == BP1_ILLUMINATION && l2 == BP2_CUTOFF) {
        Add(ring, "off/on", BP3_CUTOFF_ON);
        Add(ring, "short lambda [nm]", BP3_SHORT_LAMBDA);
        Add(ring, "long lambda [nm]", BP3_LONG_LAMBDA);
        return 1;
    }
    if (l1 == BP1_ILLUMINATION && l2 == BP2_MONOCHROMATOR) {
        Add(ring, "photon flux [#/cm2.s]", BP3_PHOTON_FLUX);
        Add(ring, "photon power [W/cm2]", BP3_PHOTON_POWER);
        return 1;
    }
    return 0;
}

int PopulateRing4(int ring, int l1, int l2, int l3)
{
    ClearListCtrl(BatchPanel(), ring);
    int law = 0;
    if (l1 >= 0 && l1 < MAX_LAYERS) {
        law = LawOf(l1, l2, l3);
        if (law < 0) return 0;
    } else if (l1 != BP1_TEMPERATURE && l1 != BP1_VOLTAGE && l1 != BP1_ILLUMINATION) {
        return 0;
    }
    std::string label[105];
    label[1] = "pure A (y=0)";
    label[2] = "pure B (y=1)";
    label[12] = "both materials";
    label[5] = "left side";
    label[6] = "right side";
    label[3] = "profile par 3";
    label[4] = "profile par 4";
    label[7] = "profile par 5";
    label[8] = "grading file";
    label[10] = "measurement workpoint";
    label[11] = "initial workpoint";
    for (int k = 1; k <= 4; ++k) label[100 + k] = Fmt("%s<Level %i", k);
    switch (law) {
    case 1: case 3: case 6: case 12: label[3] = label[4] = ""; break;
    case 2: label[3] = "bowing factor", label[4] = "minimal value"; break;
    case 4: label[3] = "back ground", label[4] = "charact. length left", label[7] = "charact. length right"; break;
    case 5: label[3] = "a", label[4] = "b"; break;
    case 7:
        label[1] = "cut-off lambda A (nm)", label[2] = "cut-off lambda B (nm)";
        label[3] = "short lambda peak A (nm)", label[4] = "short lambda peak B (nm)";
        break;
    case 8: label[3] = "exponent", label[4] = ""; break;
    case 9: label[3] = "x min", label[4] = "y min"; break;
    default: break;
    }
    if (l2 == BP2_COMPOSITION && law == 11) label[BP4_LEFT] = "uniform value";
    int n = 0;
    for (int c : {1, 2, 12, 5, 6, 3, 4, 7, 8, 10, 11, 101, 102, 103, 104})
        if (Avail(l1, l2, l3, c)) {
            Add(ring, label[c], c);
            ++n;
        }
    return n > 0 ? 1 : 0;
}

std::string ListDescription(const BatchParameter& row)
{
    if (row.valuesAreFileNames == 1) {
        std::string kind;
        switch (row.listfilekind) {
        case 1: kind = "spectrum files"; break;
        case 2: kind = "absorption files"; break;
        case 3: kind = "filter files"; break;
        case 4: kind = "generation files"; break;
        case 5: case 21: case 22: kind = "optical capture files"; break;
        case 26: kind = "composition files"; break;
        case 30: kind = "initial workpoint files"; break;
        case 31: kind = "material files"; break;
        default: kind = "files of unknown type"; break;
        }
        const int n = static_cast<int>(row.valuelistChartype.size());
        if (n == 0) return "Empty file list; edit or load from .bdf file";
        return row.listSaved == 1 ? Fmt("%s<%i %s saved in %s", n, kind, row.listname)
                                  : Fmt("%s<unsaved list of %i %s", n, kind);
    }
    const int n = static_cast<int>(row.valuelist.size());
    return row.listSaved == 1 ? Fmt("%s<list of %i values saved in %s", n, row.listname)
                              : Fmt("%s<unsaved list of %i parameter values", n);
}

void HideBatchRow(int r)
{
    if (r < 0 || r >= MAX_BATCH_PARAMETERS) return;
    for (int c = 0; c < BC_COLUMNS; ++c) Show(r, c, 0);
}

void ShowBatchRow(const Batch& batch, int r)
{
    if (r < 0 || r >= MAX_BATCH_PARAMETERS) return;
    HideBatchRow(r);
    if (r >= batch.nbp) {
        if (r == batch.nbp) {
            SetCtrlAttribute(BatchPanel(), Ctrl(r, BC_BUTTON), CtrlAttr::LabelText, "Add");
            Show(r, BC_BUTTON, 1);
        }
        return;
    }
    const BatchParameter& row = batch.bp[r];
    SetCtrlAttribute(BatchPanel(), Ctrl(r, BC_BUTTON), CtrlAttr::LabelText, "Remove");
    Show(r, BC_BUTTON, 1);
    if (r > 0 || DefinitionFileSwitch()) {
        Show(r, BC_SIMULTANEOUS, 1);
        SetCtrlAttribute(BatchPanel(), PANEL_BATCH_SIMULTANEOUSHEAD, CtrlAttr::Visible, 1);
    }
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_SIMULTANEOUS), row.simultaneous);
    const BatchParameterKey key = KeyOf(row);
    const bool onOff = KeyIsSwitch(key) != 0;
    Dim(r, BC_SIMULTANEOUS, onOff ? 1 : 0);
    PopulateRing1(Ctrl(r, BC_RING1));
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_RING1), row.label1);
    Show(r, BC_RING1, 1);
    if (PopulateRing2(Ctrl(r, BC_RING2), row.label1)) {
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_RING2), row.label2);
        Show(r, BC_RING2, 1);
    }
    if (PopulateRing3(Ctrl(r, BC_RING3), row.label1, row.label2)) {
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_RING3), row.label3);
        Show(r, BC_RING3, 1);
    }
    if (PopulateRing4(Ctrl(r, BC_RING4), row.label1, row.label2, row.label3)) {
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_RING4), row.label4);
        Show(r, BC_RING4, 1);
    }
    // Scientific notation outside 0.1 .. 10000.
    const auto plain = [](double v) { return std::fabs(v) >= 0.1 && std::fabs(v) < 10000; };
    const int format = plain(row.startvalue) && plain(row.stopvalue) ? FMT_FLOATING : FMT_SCIENTIFIC;
    for (int c : {BC_START, BC_STOP}) {
        SetCtrlAttribute(BatchPanel(), Ctrl(r, c), CtrlAttr::Format, format);
        SetCtrlAttribute(BatchPanel(), Ctrl(r, c), CtrlAttr::Precision, 3);
    }
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_START), row.startvalue);
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_STOP), row.stopvalue);
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_STEPS), row.numberOfSteps);
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_LOG), row.logarithmic);
    SetCtrlVal(BatchPanel(), Ctrl(r, BC_LIST), row.fromList);
    Show(r, BC_LIST, 1);
    const bool fileRow = KeyTakesFile(key) != 0;
    for (int c : {BC_START, BC_STOP, BC_STEPS, BC_RANGE, BC_LOG}) Dim(r, c, onOff ? 1 : 0);
    Dim(r, BC_LIST, (onOff || fileRow) ? 1 : 0);
    if (row.fromList == 1) {
        Show(r, BC_LISTBUTTON, 1);
        Show(r, BC_LISTTEXT, 1);
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_LISTTEXT), ListDescription(row));
    } else {
        for (int c : {BC_START, BC_STOP, BC_STEPS, BC_RANGE, BC_LOG}) Show(r, c, 1);
    }
    if (row.simultaneous == 1) Dim(r, BC_STEPS, 1);
}

namespace {

// Why a row cannot take a number for one of its fields: the batch set-up's own rule, as a file's
// number is judged; a start or stop value besides by the quantity the row varies, as that
// quantity's editor judges it (a thickness not above 0, a negative doping). A row of file names or
// of a value list counts entries there, which the quantity's range does not judge.
std::optional<std::string> RowValueRefusal(const BatchParameter& row, BatchField field, double v)
{
    if (auto why = BatchRefusal(field, v)) return why;
    if (field != BatchField::Start && field != BatchField::Stop) return std::nullopt;
    if (row.fromList == 1 || row.valuesAreFileNames == 1) return std::nullopt;
    return BatchSetUpRefusal(KeyOf(row), v);
}

// The numbers a row holds for its target: start and stop, or the entries of its list of values (a
// list of file names and a switch hold none).
std::vector<std::pair<std::string, double>> RowValues(const BatchParameter& row)
{
    const BatchParameterKey key = KeyOf(row);
    if (row.valuesAreFileNames == 1 || KeyTakesFile(key) || KeyIsSwitch(key)) return {};
    if (row.fromList != 1) return {{"start value", row.startvalue}, {"stop value", row.stopvalue}};
    std::vector<std::pair<std::string, double>> values;
    for (std::size_t i = 0; i < row.valuelist.size(); ++i)
        values.push_back({Fmt("%s<value %i of the list", static_cast<int>(i) + 1), row.valuelist[i]});
    return values;
}

// Why the values of row r do not fit its target, one line each; empty when they all do.
std::string RowRefusals(int r)
{
    const BatchParameter& row = theBatch.bp[r];
    std::string lines;
    for (const auto& [what, v] : RowValues(row))
        if (auto why = BatchSetUpRefusal(KeyOf(row), v)) lines += Fmt("%s<Batch parameter %i, %s: %s\n", r + 1, what, *why);
    return lines;
}

// The fewest file names a row of file names steps through, as the list panel's Close asks.
constexpr int MIN_BATCH_FILE_NAMES = 2;

// Why the file list of row r cannot be run: a row of file names steps through two of them at least.
std::string FileListRefusal(int r)
{
    const BatchParameter& row = theBatch.bp[r];
    if (row.fromList != 1 || row.valuesAreFileNames != 1) return "";
    const int n = static_cast<int>(row.valuelistChartype.size());
    if (n >= MIN_BATCH_FILE_NAMES) return "";
    return Fmt("%s<Batch parameter %i: its list holds %i file names; choose at least two with its list button.\n",
               r + 1, n);
}

// Row r has just been made or given another target: a start or stop value its target cannot take
// becomes the target's present value, which it can, and, when `tell`, the user is told so. A list
// the target cannot take is told of (Done refuses it until it is mended).
void FitRowToTarget(int r, bool tell)
{
    BatchParameter& row = theBatch.bp[r];
    const BatchParameterKey key = KeyOf(row);
    std::string told;
    if (row.fromList == 1) {
        told = RowRefusals(r);
    } else if (!RowValues(row).empty()) {
        const double present = BP_To_Value(key);
        const bool presentFits = !BatchSetUpRefusal(key, present);
        for (auto [value, what] : {std::pair{&row.startvalue, "start value"}, std::pair{&row.stopvalue, "stop value"}}) {
            const auto why = BatchSetUpRefusal(key, *value);
            if (!why) continue;
            if (presentFits) {
                told += fmt::format("Batch parameter {}, {}: {}; it takes the present value {:g}.\n", r + 1, what,
                                    *why, present);
                *value = present;
            } else {
                told += Fmt("%s<Batch parameter %i, %s: %s\n", r + 1, what, *why);
            }
        }
    }
    if (tell && !told.empty()) ReportInputRefused("Batch set-up", told + "The values of a row are those of its target.");
}

// Row r now varies another quantity: the numbers it held were numbers of the other one (a work function
// in eV is no temperature in K), so its range starts and stops at the new quantity's present value, which
// the user then widens. A list keeps its entries (they are judged as a list's are), and a present value
// the quantity could not take leaves the numbers to FitRowToTarget.
void StartRowAtPresentValue(BatchParameter& row)
{
    if (row.fromList == 1 || RowValues(row).empty()) return;
    const BatchParameterKey key = KeyOf(row);
    const double present = BP_To_Value(key);
    if (BatchSetUpRefusal(key, present)) return;
    row.startvalue = row.stopvalue = present;
}

// The name of a number field of a row, as the set-up's other refusals name it.
const char* RowFieldName(BatchField field)
{
    switch (field) {
    case BatchField::Start: return "start value";
    case BatchField::Stop: return "stop value";
    case BatchField::Steps: return "number of steps";
    case BatchField::ListEntries: return "number of list entries";
    }
    return "value";
}

// A number typed into a row is judged as it is typed. The panel may be loaded after the batch's
// services are installed: showing it installs the checks again.
void InstallBatchNumberChecks()
{
    if (BatchPanel() <= 0) return;
    WhenControlsBuilt(BatchPanel(), [] {
        for (int r = 0; r < MAX_BATCH_PARAMETERS; ++r)
            for (int column : {BC_START, BC_STOP, BC_STEPS}) {
                const BatchField field = *FieldOfColumn(column);
                SetUserNumberCheck(BatchPanel(), Ctrl(r, column),
                                   [field, r](double v) { return RowValueRefusal(theBatch.bp[r], field, v); });
                // A misspelt number is refused naming its row and field: the captions "start:" and
                // "steps:" stand over nine rows alike.
                SetCtrlAttribute(BatchPanel(), Ctrl(r, column), CtrlAttr::ValueName,
                                 Fmt("%s<Batch parameter %i, %s", r + 1, RowFieldName(field)));
            }
    }, "batch set-up checks");
}

}  // namespace

void InstallBatchPanelCallbacks() { InstallBatchNumberChecks(); }

void ShowDefinitionFiles()
{
    const int list = PanelHandle(PanelId::batchdeffile);
    ClearListCtrl(list, PANEL_BATCHDEFFILE_DEFFILES);
    for (const std::string& path : theBatch.deffilepaths)
        InsertListItem(list, PANEL_BATCHDEFFILE_DEFFILES, -1, SplitPath(path).name, path);
    SetCtrlVal(BatchPanel(), PANEL_BATCH_DEFFILESWITCH, theBatch.deffileswitch);
    SetCtrlVal(BatchPanel(), PANEL_BATCH_NUMBEROFDEFFILES, theBatch.numberOfDeffiles);
}

int ShowBatch(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(PanelHandle(PanelId::actie));
    InstallBatchNumberChecks();
    ApplyDefinitionFileSwitch();
    DisplayPanel(BatchPanel());
    return 0;
}

int CustomRangeCB(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT) return 0;
    return ChangeBatchParas(panel, control, event, data, e1, e2);
}

int ChangeBatchParas(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT) return 0;
    int r = -1, column = -1;
    GetBatchParasNumberAndType(control, &r, &column);
    if (r < 0 || r >= theBatch.nbp) return 0;
    BatchParameter& row = theBatch.bp[r];
    int l[4] = {row.label1, row.label2, row.label3, row.label4};
    int from = 4;   // the first level to fit to the levels above it
    auto value = [&](int c) {
        int v = 0;
        GetCtrlVal(panel, Ctrl(r, c), &v);
        return v;
    };
    switch (column) {
    case BC_SIMULTANEOUS: row.simultaneous = value(column); break;
    case BC_RING1:
        l[0] = value(column);
        if (l[0] < 0 || !Avail(l[0])) l[0] = BP1_ILLUMINATION;
        from = 1;
        break;
    case BC_RING2: l[1] = value(column); from = 1; break;
    case BC_RING3: l[2] = value(column); from = 2; break;
    case BC_RING4: l[3] = value(column); from = 3; break;
    case BC_START:
    case BC_STOP:
    case BC_STEPS: {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        // A value given without the control's own check (a call from code) is judged here; a refused
        // one leaves the row, and the refresh below shows the row's value again.
        const BatchField field = *FieldOfColumn(column);
        auto why = RowValueRefusal(row, field, v);
        if (!why) why = SetBatchRowValue(row, field, v);
        if (why) ReportInputRefused("Batch set-up", Fmt("%s<Batch parameter %i: %s", r + 1, *why));
        break;
    }
    case BC_LOG: row.logarithmic = value(column); break;
    case BC_LIST: row.fromList = value(column); break;
    default: break;
    }
    // The lower levels keep their codes where the new context offers them, else take their defaults.
    if (from <= 1 && (l[1] < 0 || !Avail(l[0], l[1]))) SetDefaultBP2(l[1], l[0]);
    if (from <= 2 && (l[2] < 0 || !Avail(l[0], l[1], l[2]))) SetDefaultBP3(l[2], l[0], l[1]);
    if (from <= 3 && (l[3] < 0 || !Avail(l[0], l[1], l[2], l[3]))) SetDefaultBP4(l[3], l[0], l[1], l[2]);
    if (from <= 3) {
        const BatchParameterKey before = KeyOf(row);
        row.label1 = l[0];
        row.label2 = l[1];
        row.label3 = l[2];
        row.label4 = l[3];
        const BatchParameterKey key = KeyOf(row);
        if (key != before) StartRowAtPresentValue(row);
        if (KeyIsSwitch(key)) {
            row.startvalue = 1;
            row.stopvalue = 0;
            row.numberOfSteps = 2;
            row.logarithmic = 0;
        }
        const bool fileRow = KeyTakesFile(key) != 0;
        row.valuesAreFileNames = fileRow ? 1 : 0;
        if (fileRow) row.fromList = 1;
        // The numbers the row carries over are judged by the target they now belong to.
        FitRowToTarget(r, true);
    }
    if (row.fromList == 1) SelectBatchFile(panel, Ctrl(r, BC_LIST), EVENT_COMMIT, data, e1, e2);
    UpdateBatch(theBatch);
    return 0;
}

int AddBatchParas(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int r = -1;
    GetBatchParasNumberAndType(control, &r, nullptr);
    if (r < 0) return 0;
    if (r < theBatch.nbp) {
        RemoveBatchParameter(theBatch, r);
    } else if (theBatch.nbp < MAX_BATCH_PARAMETERS) {
        r = theBatch.nbp++;
        BatchParameter& row = theBatch.bp[r];
        InitialiseBatchParameters(row);
        row.valuelist.clear();
        row.valuelistChartype.clear();
        if (Avail(0)) {
            row.label1 = BP1_LAYER1;
            row.label2 = BP2_THICKNESS;
        } else {
            row.label1 = BP1_TEMPERATURE;
        }
        row.label3 = row.label4 = -1;
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_LISTTEXT), "Empty file list; edit or load from .bdf file");
        SetCtrlVal(BatchPanel(), Ctrl(r, BC_LIST), 0);
        // A new row starts from what its target holds now, never from a value it cannot take.
        FitRowToTarget(r, false);
    }
    UpdateBatch(theBatch);
    return 0;
}

int HideBatchInput(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The set-up is left only holding values its targets can take: the run would refuse the others
    // one step after the other.
    std::string refused;
    for (int r = 0; r < theBatch.nbp && r < MAX_BATCH_PARAMETERS; ++r) {
        refused += RowRefusals(r);
        refused += FileListRefusal(r);
    }
    if (!refused.empty()) {
        ReportInputRefused("Batch set-up", refused + "Mend these values before the set-up is done.");
        return 0;
    }
    // The committed device stays as the editors left it: the batch set-up changes nothing of it.
    DimUnDimActionButtons();
    HidePanel(BatchPanel());
    DisplayPanel(PanelHandle(PanelId::actie));
    return 0;
}

int BatchWithDefinitionFiles(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int on = 0;
    GetCtrlVal(panel, control, &on);
    theBatch.deffileswitch = on ? 1 : 0;
    ApplyDefinitionFileSwitch();
    return 0;
}

void ApplyDefinitionFileSwitch()
{
    const int on = DefinitionFileSwitch();
    SetCtrlVal(BatchPanel(), PANEL_BATCH_DEFFILESWITCH, on);
    for (int c : {PANEL_BATCH_NUMBEROFDEFFILES, PANEL_BATCH_DEFFILES, PANEL_BATCH_DEFFILELEAD})
        SetCtrlAttribute(BatchPanel(), c, CtrlAttr::Visible, on);
    if (!on) {
        // Row 1 steps together with the definition files only while there are any.
        theBatch.bp[0].simultaneous = 0;
        SetCtrlAttribute(BatchPanel(), PANEL_BATCH_SIMULTANEOUS1, CtrlAttr::Visible, 0);
        SetCtrlAttribute(BatchPanel(), PANEL_BATCH_SIMULTANEOUSHEAD, CtrlAttr::Visible, 0);
    } else if (theBatch.deffilenamelist.empty()) {
        LoadFileNameList(PanelHandle(PanelId::batchdeffile), PANEL_BATCHDEFFILE_LOAD, EVENT_COMMIT, nullptr, 0, -1);
    }
    // A default list taken from the folder is not yet the batch's list: the rows are checked against
    // the definition files once the user has closed or loaded the list.
    if (!on || !theBatch.deffilenamelist.empty()) {
        SetShortCellInfoForBatch();
        UpdateBatch(theBatch);
    }
    DimUnDimActionButtons();
}

int DefineBatchDefFiles(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(BatchPanel());
    DisplayPanel(PanelHandle(PanelId::batchdeffile));
    return 0;
}

namespace {

// The title of the file-name list of a key (the kind decides, except for grading files, whose title
// says whether the composition or another property is graded).
std::string ListTitle(const BatchParameterKey& k, int kind)
{
    switch (kind) {
    case 1: return "List of spectrum files";
    case 2: return "List of absorption files";
    case 3: return "List of filter files";
    case 4: return "List of generation files";
    case 5: case 21: case 22: return "List of optcapt files";
    case 26: return k.label4 == BP4_GRADING_FILE ? "List of parameter grading files" : "List of composition grading files";
    case 30: return "List of initial workpoint files";
    case 31: return "List of material files";
    default: return "List of files";
    }
}

// Fills the file-name list panel for row r of the given kind; false when the row's default list
// cannot be read.
bool PrepareFileList(int r, int kind, bool kindChanged)
{
    const int p = PanelHandle(PanelId::batchfilelist);
    BatchParameter& row = theBatch.bp[static_cast<std::size_t>(r)];
    ClearListCtrl(p, PANEL_BATCHFILELIST_FILES);
    SetCtrlVal(p, PANEL_BATCHFILELIST_FILEKIND, kind);
    SetPanelAttribute(p, PanelAttr::Title, "VORNA 3.3.03 " + ListTitle(KeyOf(row), kind));
    if (row.valuelistChartype.empty() || kindChanged) {
        row.valuelistChartype.assign(2, "");
        row.numberOfFileNames = row.numberOfListEntries = 2;
        std::string path, name;
        if (SetDefaultFileList(path, name, kind, r) != 0) return true;
        row.listpath = path;
        row.listname = name;
        const int n = ReadBDF(theBatch, r);
        if (n < 0) return false;
        SetCtrlVal(p, PANEL_BATCHFILELIST_LISTFILE, row.listname);
        FillNameList(p, PANEL_BATCHFILELIST_FILES, row.valuelistChartype, kind);
        row.numberOfFileNames = row.numberOfListEntries = n;
        row.listSaved = 1;
        SetCtrlAttribute(p, PANEL_BATCHFILELIST_SAVE, CtrlAttr::Dimmed, 1);
        return true;
    }
    SetCtrlVal(p, PANEL_BATCHFILELIST_LISTFILE, row.listname);
    FillNameList(p, PANEL_BATCHFILELIST_FILES, row.valuelistChartype, kind);
    SetCtrlAttribute(p, PANEL_BATCHFILELIST_SAVE, CtrlAttr::Dimmed, row.listSaved == 1 ? 1 : 0);
    return true;
}

// Fills the value table panel for row r: its values, or 1 and 2 when it has fewer than two.
void PrepareValueTable(int r)
{
    const int p = PanelHandle(PanelId::batchfiletable);
    BatchParameter& row = theBatch.bp[static_cast<std::size_t>(r)];
    if (row.numberOfValues < 2 || row.valuelist.size() < 2) {
        row.valuelist = {1.0, 2.0};
        row.numberOfValues = row.numberOfListEntries = 2;
    }
    FillValueTable(p, row.valuelist);
    std::string text;
    for (double v : row.valuelist) text += Fmt("%f[w16e2p8]\n", v);
    ResetTextBox(p, PANEL_BATCHFILETABLE_TEXT, text);
}

}  // namespace

int SelectBatchFile(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int r = -1, column = -1;
    GetBatchParasNumberAndType(control, &r, &column);
    if (r < 0 || r >= theBatch.nbp) return 0;
    const bool directTake = column == BC_LIST;
    BatchParameter& row = theBatch.bp[static_cast<std::size_t>(r)];
    const int kind = BatchListFileKind(KeyOf(row));
    const bool kindChanged = kind != row.listfilekind;
    row.listfilekind = kind;
    row.valuesAreFileNames = kind >= 0 ? 1 : 0;

    const bool names = kind >= 0;
    const int panel = names ? PanelHandle(PanelId::batchfilelist) : PanelHandle(PanelId::batchfiletable);
    if (names) {
        if (!PrepareFileList(r, kind, kindChanged)) return -1;
    } else {
        PrepareValueTable(r);
    }
    std::string description;
    MakeBatchParasString(description, row, 1.0, cell_for_batch, 0);
    ResetTextBox(panel, names ? PANEL_BATCHFILELIST_DESCRIPTION : PANEL_BATCHFILETABLE_DESCRIPTION, DisplayText(description));
    SetCtrlVal(panel, names ? PANEL_BATCHFILELIST_ROW : PANEL_BATCHFILETABLE_ROW, r);

    if (directTake) {
        int listed = 0;
        if (names) GetNumListItems(panel, PANEL_BATCHFILELIST_FILES, &listed);
        // A kind with no default list and fewer than two files in its folder (no material file ships)
        // leaves nothing to take yet: the row says so and its list button opens the list to fill; a
        // refusal here would come before the user saw any list.
        if (names && listed < MIN_BATCH_FILE_NAMES)
            SetCtrlVal(BatchPanel(), Ctrl(r, BC_LISTTEXT), ListDescription(row));
        else if (names)
            CloseBatchFilePanel(panel, PANEL_BATCHFILELIST_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
        else
            CloseBatchParameterInputPanel(panel, PANEL_BATCHFILETABLE_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    } else {
        // A modal popup until a close that succeeds: a refused close swallows its commit.
        InstallPopup(panel);
        for (;;) {
            int eventPanel = 0, eventControl = 0;
            const int e = GetUserEvent(1, &eventPanel, &eventControl);
            if (e < 0) break;
            if (e != EVENT_COMMIT || eventPanel != panel) continue;
            if (names ? eventControl == PANEL_BATCHFILELIST_CLOSE
                      : eventControl == PANEL_BATCHFILETABLE_CLOSE || eventControl == PANEL_BATCHFILETABLE_CLOSEWITHTEXT)
                break;
        }
        RemovePopup(panel);
    }
    UpdateBatch(theBatch);
    return 0;
}
