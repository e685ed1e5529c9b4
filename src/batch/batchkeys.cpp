// Batch-parameter keys: keywords, applying a value by key, reading the present value by key.
#include "batch/batchkeys.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/workpoint_panels.h"
#include "model/datafile_fault.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/numerical_settings.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "physics/energygrid.h"
#include "physics/profile_conversions.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "problemfile/material.h"
#include "problemfile/problem_globals.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"

// Translates the four-part keys of batch parameters between keywords and codes, and moves single
// numbers between batch rows and the global device, working-point and settings records.
// ChangeValue judges a value first, then PutValue hands it, by the first label, to the writer of a
// layer, interface, contact, illumination or tunnelling switch. BP_To_Value takes the matching
// route through the readers, so a change in a writer usually needs its twin in a reader. Plain
// numbers are located through the quantity table, while the switch statements treat files, on/off
// settings and coupled values. Writers signal a refusal through the shared flag valueRefused, not
// through their return value.
BatchKeyHooks batchKeyHooks;

namespace {

// Reading text considers all rows of a table, while writing a keyword and listing the codes skip
// the readOnly ones. A code may therefore have several spellings on input but must have just one
// row that is not readOnly, or BatchKeyCodes would list it twice.
struct KeyWord {
    int code;
    const char* word;
    bool readOnly;   // a second reading keyword of a code; never written
};

// The keywords of the codes that name no quantity of the table: where, the defects and
// transitions, the files, the switches, the illumination's settings and the parts. A quantity's
// keyword is its row's (DeviceQuantity::batchKeyword).
const KeyWord kLevel1[] = {
    {BP1_LEFT_CONTACT, "left contact", false},
    {BP1_LAYER1, "layer 1", false},
    {BP1_LAYER1 + 1, "layer 2", false},
    {BP1_LAYER1 + 2, "layer 3", false},
    {BP1_LAYER1 + 3, "layer 4", false},
    {BP1_LAYER1 + 4, "layer 5", false},
    {BP1_LAYER1 + 5, "layer 6", false},
    {BP1_LAYER7, "layer 7", false},
    {BP1_INTERFACE1, "interface 1", false},
    {BP1_INTERFACE1 + 1, "interface 2", false},
    {BP1_INTERFACE1 + 2, "interface 3", false},
    {BP1_INTERFACE1 + 3, "interface 4", false},
    {BP1_INTERFACE1 + 4, "interface 5", false},
    {BP1_INTERFACE6, "interface 6", false},
    {BP1_RIGHT_CONTACT, "right contact", false},
    {BP1_TUNNELPROCESSES, "tunnelprocesses", false},
    {BP1_ILLUMINATION, "illumination", false},
    {BP1_INITIAL_WP, "initial work", true},
};

// BP2_SIDE stands here twice: "QE left/right" is read as the same code as
// "illuminationleft/right", and it is the latter that gets written.
const KeyWord kLevel2[] = {
    {BP_NONE, "nihil", false},
    {BP2_COMPOSITION_FILE, "composition file", false},
    {BP2_ABSFILE_A, "pureA absorption file", false},
    {BP2_ABSFILE_B, "pureB absorption file", false},
    {BP2_MATERIAL_FILE, "material file", false},
    {BP2_FILTER_FILE, "filter file", false},
    {BP2_TUNNEL_IF, "Intra-band tunneling at IF off/on", false},
    {BP2_DARK, "illumination off/on", false},
    {BP2_SIDE, "illuminationleft/right", false},
    {BP2_ND_FILTER, "illumination filter_ND", false},
    {BP2_ND_TRANSMISSION, "illumination filter_T", false},
    {BP2_CUTOFF, "spectrum cutoff", false},
    {BP2_SPECTRUM_FILE, "spectrum file", false},
    {BP2_GENERATION_FILE, "generation file", false},
    {BP2_ATTENUATION, "attenuation filter_T", false},
    {BP2_MONOCHROMATOR, "monochromator", false},
    {BP2_SIDE, "QE left/right", true},
    {BP2_DEFECT1, "defect 1", false},
    {BP2_DEFECT1 + 1, "defect 2", false},
    {BP2_DEFECT1 + 2, "defect 3", false},
    {BP2_DEFECT1 + 3, "defect 4", false},
    {BP2_DEFECT1 + 4, "defect 5", false},
    {BP2_DEFECT1 + 5, "defect 6", false},
    {BP2_DEFECT7, "defect 7", false},
    {BP2_IFDEFECT1, "interface defect 1", false},
    {BP2_IFDEFECT1 + 1, "interface defect 2", false},
    {BP2_IFDEFECT3, "interface defect 3", false},
    {BP2_META1, "metastable transition 1", false},
    {BP2_META2, "metastable transition 2", false},
    {BP2_TUNNEL_CONTACT, "Intra-band tunneling at contact off/on", false},
    {BP2_TUNNEL_LAYER, "Intra-band tunneling in layer off/on", false},
    {BP2_TUNNEL_BTOB, "general band to band tunneling", false},
    {BP2_TUNNEL_INTRABAND, "general intraband tunneling", false},
    {BP2_TUNNEL_IFACE, "general interface defect tunneling", false},
    {BP2_TUNNEL_CONTACT_ALL, "general contact tunneling", false},
};

// A bulk defect's peak density is a part of its density's row, so it has a keyword of its own here.
const KeyWord kLevel3[] = {
    {BP_NONE, "nihil", false},
    {BP3_NT_PEAK, "Nt peak", false},
    {BP3_OPTFILE_N, "optical sigma_n file", false},
    {BP3_OPTFILE_P, "optical sigma_p file", false},
    {BP3_CUTOFF_ON, "cutoff off/on", false},
    {BP3_SHORT_LAMBDA, "short lambda", false},
    {BP3_LONG_LAMBDA, "long lambda", false},
    {BP3_PHOTON_FLUX, "photon flux", false},
    {BP3_PHOTON_POWER, "photon power", false},
    {BP3_IF_TUNNEL, "tunneling IF-traps off/on", false},
    {BP3_META_ALLOW, "Meta allow", false},
};

// Label 4 has several roles, told apart by the labels before it: a part of a graded profile, a
// level of a bulk defect, or the choice between the measurement and the initial working point.
// "number of levels of defect" is read as BP4_LEVEL4 and written back as "level 4 of defect".
const KeyWord kLevel4[] = {
    {BP_NONE, "nihil", false},
    {BP4_PURE_A, "pure A material", false},
    {BP4_PURE_B, "pure B material", false},
    {BP4_BOTH_MATERIALS, "both materials", false},
    {BP4_PAR3, "profile parameter 3", false},
    {BP4_PAR4, "profile parameter 4", false},
    {BP4_PAR5, "profile parameter 5", false},
    {BP4_GRADING_FILE, "grading file", false},
    {BP4_LEFT, "left side", false},
    {BP4_RIGHT, "right side", false},
    {BP4_LEVEL1, "level 1 of defect", false},
    {BP4_LEVEL1 + 1, "level 2 of defect", false},
    {BP4_LEVEL1 + 2, "level 3 of defect", false},
    {BP4_LEVEL4, "level 4 of defect", false},
    {BP4_LEVEL4, "number of levels of defect", true},
    {BP4_MEASUREMENT_WP, "measurement workpoint", false},
    {BP4_INITIAL_WP, "initial workpoint", false},
};

// The array is taken by reference so that its length is deduced; a row added to a table is counted
// without further change, and a plain pointer does not compile.
template <std::size_t N>
constexpr int Count(const KeyWord (&)[N]) { return static_cast<int>(N); }

// Gives the fixed keyword table of a level and its length. A level outside 1 to 4 gives null and a
// length of 0, which the callers use as their test for an invalid level.
const KeyWord* Table(int level, int* n)
{
    switch (level) {
    case 1: *n = Count(kLevel1); return kLevel1;
    case 2: *n = Count(kLevel2); return kLevel2;
    case 3: *n = Count(kLevel3); return kLevel3;
    case 4: *n = Count(kLevel4); return kLevel4;
    default: *n = 0; return nullptr;
    }
}

bool BeginsWith(const std::string& text, const char* word) { return BeginsWithNoCase(text, word); }


// Set by Refuse while ChangeValue puts a value in place: the value was refused.
bool valueRefused = false;

// Reports the refusal with the key spelled out and sets the flag that makes ChangeValue return -1.
// It does not end the caller's work: each writer must itself return or break before it stores the
// value.
void Refuse(const BatchParameterKey& key, const std::string& why)
{
    valueRefused = true;
    ReportInputRefused("Batch value not applied",
                      Fmt("%s<The value for the key (%s; %s; %s; %s) was not applied: %s",
                          BP_constantToBatchKeyWord(key.label1, 1), BP_constantToBatchKeyWord(key.label2, 2),
                          BP_constantToBatchKeyWord(key.label3, 3), BP_constantToBatchKeyWord(key.label4, 4), why));
}

// The file-name entry a value stands for, completed for its kind; false (reported) when the index is
// outside the row's list. An absorption file that cannot serve is refused as the check of referenced
// files refuses it: the step keeps the file it had. A grading file that is missing or cannot serve is
// named all the same, reported, and `fallBack` (where given) says that its profile takes the linear
// grading between its end values, as the check of referenced files gives it.
bool FileEntry(const BatchParameter& row, double value, int kind, std::string& path, std::string* name = nullptr,
               const DeviceQuantity* quantity = nullptr, bool* fallBack = nullptr)
{
    const int n = static_cast<int>(row.valuelistChartype.size());
    // The test stands before the cast to int below, because converting a NaN or a number too large
    // for an int is undefined. With 3 names, 0, 1 and 2 are valid, 1.7 is cut to entry 1, and 3 is
    // refused.
    if (!std::isfinite(value) || value < 0.0 || value >= n) {
        Refuse(KeyOf(row), Fmt("%s<the file index %f[p0] lies outside the %i names of its list", value, n));
        return false;
    }
    const std::string& entry = row.valuelistChartype[static_cast<int>(value)];
    if (CheckVORNAPaths(&path, name, entry, kind) != 0) return false;
    // A file whose name a definition file writes must give that name back when it is read.
    std::optional<NameSlot> slot;
    // The slot describes where the name will be written, and so which names can be read back.
    // Kinds without a slot here, such as a material or spectrum file, leave it empty and skip the
    // test of the name.
    if (kind == FILEKIND_ABSORPTION) slot = kAbsorptionFileSlot;
    else if (kind == FILEKIND_GRADING) slot = GradingFileSlot(quantity);
    else if (kind == FILEKIND_FILTER) slot = FilterFileSlot(row.label1 == BP1_RIGHT_CONTACT);
    else if (kind == FILEKIND_OPTCAPT) slot = kOpticalCaptureFileSlot;
    // An optical-capture file is judged by its whole path, the other kinds by the bare file name
    // without its folder.
    if (const auto fault = slot ? NameReadBackFault(kind == FILEKIND_OPTCAPT ? path : FileNamePart(path), *slot, "The file name") : std::nullopt) {
        Refuse(KeyOf(row), *fault + "; the step keeps the file it had");
        return false;
    }
    // The content is judged here for absorption and grading files alone; for the other kinds a
    // completed path with an acceptable name is enough.
    if (kind != FILEKIND_ABSORPTION && kind != FILEKIND_GRADING) return true;
    // The judgement works on a copy, so that the path given back to the caller stays as it was
    // completed above.
    std::string found = path;
    const DataFileFault fault = JudgeDataFile(found, kind, quantity);
    if (!TakesFallBack(kind, fault.kind)) return true;
    // A caller that passes no fallBack pointer gets a refusal for an unusable grading file, just
    // as for an absorption file, because it could not learn that the law has to change.
    if (kind == FILEKIND_GRADING && fallBack != nullptr) {
        *fallBack = true;
        const BatchParameterKey key = KeyOf(row);
        // This reports without calling Refuse, so valueRefused stays false and ChangeValue counts
        // the step as applied. The caller still stores the file name and must set the law to 1
        // itself.
        ReportFileFaultOnce("Batch value applied with a fall-back",
                               Fmt("%s<The grading file %s for the key (%s; %s; %s; %s) %s; grading set to Linear",
                                   entry, BP_constantToBatchKeyWord(key.label1, 1),
                                   BP_constantToBatchKeyWord(key.label2, 2), BP_constantToBatchKeyWord(key.label3, 3),
                                   BP_constantToBatchKeyWord(key.label4, 4), FileStateText(fault)));
        return true;
    }
    Refuse(KeyOf(row), "the file " + entry + " " + FileStateText(fault) + "; the step keeps the file it had");
    return false;
}

// A layer's code is used directly as its index in zonnecel.layer, so this test is the bounds check
// for that array as well.
bool IsLayer(int l1) { return l1 >= 0 && l1 < MAX_LAYERS; }
// Interface codes do not start at the array's first index: subtract BP1_INTERFACE1 before indexing
// zonnecel.interface.
bool IsInterface(int l1) { return l1 >= BP1_INTERFACE1 && l1 <= BP1_INTERFACE6; }
// As with layers, the code of a bulk defect is its index in the layer's srh array.
bool IsBulkDefect(int l2) { return l2 >= 0 && l2 < MAX_BULK_DEFECTS; }
// Interface defects are counted from BP2_IFDEFECT1, which has to be subtracted before indexing
// ifdefect.
bool IsIfDefect(int l2) { return l2 >= BP2_IFDEFECT1 && l2 <= BP2_IFDEFECT3; }
// Turns the level parts of label 4 into an index from 0 to 3. Any other part, such as "nihil" or a
// side of a profile, gives 0, the first level.
int LevelOf(int l4) { return (l4 >= BP4_LEVEL1 && l4 <= BP4_LEVEL4) ? l4 - BP4_LEVEL1 : 0; }

}  // namespace

// The graded Profile of a layer quantity by its row (a material quantity, the composition or the
// absorption's grading), or null.
Profile* LayerProfile(LayerParameters& layer, int l2)
{
    // Codes that have no row among the material quantities give null here, so a caller with an
    // arbitrary key has to test the result.
    const DeviceQuantity* q = QuantityOfBatchCode(QuantityRecord::Material, l2);
    return q ? LayerQuantityProfile(layer, *q) : nullptr;
}

const Profile* LayerProfile(const LayerParameters& layer, int l2)
{
    // Borrows the lookup of the other overload; the result is const again, so that a reader cannot
    // write through it.
    return LayerProfile(const_cast<LayerParameters&>(layer), l2);
}

namespace {

// The number a row of the record holds for the batch code, or null.
template <class Record>
double* NumberOf(Record& r, QuantityRecord record, int code)
{
    // Null comes back both for a code without a row and for a row that holds no plain number in
    // this record. Where a writer dereferences the result untested, as for the tunnelling masses,
    // it depends on the table having a number for that code.
    const DeviceQuantity* q = QuantityOfBatchCode(record, code);
    return q ? QuantityNumber(r, *q) : nullptr;
}
template <class Record>
double ReadNumber(const Record& r, QuantityRecord record, int code)
{
    // A code that leads to no number reads as 0.0, which the caller cannot tell from a stored
    // zero.
    const DeviceQuantity* q = QuantityOfBatchCode(record, code);
    const double* x = q ? QuantityNumber(r, *q) : nullptr;
    return x ? *x : 0.0;
}

// Writes one value of a bulk defect. The density and the width belong to the defect and go into
// its first level; cross sections, energies and optical files go into the level that label 4
// names. The return value is 0 on refusal too, since ChangeValue looks at the flag.
int ChangeBulkDefect(BatchParameter& row, LayerParameters& layer, double v)
{
    const BatchParameterKey key = KeyOf(row);
    auto& defect = layer.srh[key.label2];
    // For "level 1 of defect", or any part that names no level, level and first are the same
    // object.
    BulkRecombinationParameters& level = defect[LevelOf(key.label4)];
    BulkRecombinationParameters& first = defect[0];
    switch (key.label3) {
    // For the densities label 4 names a part of the profile, not a level, which is why it is
    // passed on with the row.
    case BP3_NT_TOTAL: SetBatchParaInProfile(first.Nt, v, row); break;
    case BP3_NT_PEAK: {
        const double r = first.energy.peakToTotal;
        // Written as a negation so that a NaN is refused along with zero and negative ratios; the
        // conversions below depend on this ratio.
        if (!(r > 0.0)) {
            Refuse(key, "the defect has no peak-to-total ratio");
            return 0;
        }
        // Only one part of the profile is replaced, but the given value is a peak density while
        // the profile stores totals. The whole profile is therefore turned into peaks, the part is
        // set, and everything is turned back with the same ratio, so that the other parts keep
        // their totals. The conversion back must also run when SetBatchParaInProfile refuses a
        // grading file, or the profile would be left holding peaks.
        ConvertTotalProfile_to_PeakProfile(first.Nt, r);
        SetBatchParaInProfile(first.Nt, v, row);
        ConvertPeakProfile_to_TotalProfile(first.Nt, r);
        break;
    }
    // The width of the distribution is the defect's, held by its first level.
    case BP3_EKAR: first.energy.Ekar = v; break;
    case BP3_OPTFILE_N:
    case BP3_OPTFILE_P: {
        // An entry with a folder is used as it stands; a bare name lies in the optical-capture folder.
        std::string path;
        if (!FileEntry(row, v, FILEKIND_OPTCAPT, path)) return 0;
        (key.label3 == BP3_OPTFILE_N ? level.optCaptElectrons : level.optCaptHoles).filename = path;
        break;
    }
    // Reached by label 3 codes that need no special treatment; a code without a number in the
    // table changes nothing.
    default:
        // A quantity of the level (its cross sections, its energy, its optical-capture model).
        if (double* x = NumberOf(level, QuantityRecord::BulkDefect, key.label3)) *x = v;
        break;
    }
    return 0;
}

// The order of the tests decides: the density is a profile, the other quantities are found as
// numbers through the table, and whatever is left is taken as the on/off switch, cut to an int.
// ReadLayer tests in the same order.
int ChangeMeta(BatchParameter& row, MetaStableDefectParameters& t, double v)
{
    if (row.label3 == BP3_META_NT) SetBatchParaInProfile(t.Ntotal, v, row);
    else if (double* x = NumberOf(t, QuantityRecord::Metastable, row.label3)) *x = v;
    else t.allowmeta = static_cast<int>(v);
    return 0;
}

int ChangeLayer(BatchParameter& row, double v)
{
    const BatchParameterKey key = KeyOf(row);
    LayerParameters& layer = zonnecel.layer[key.label1];
    MaterialParameters& m = layer.material;
    // Label 2 holds defect numbers as well as quantity codes, so defects are taken out before the
    // switch below looks at it.
    if (IsBulkDefect(key.label2)) return ChangeBulkDefect(row, layer, v);
    switch (key.label2) {
    case BP2_COMPOSITION:
        // This write may change the law itself: a grading-file part turns it into 12 or 1. The
        // test for law 11 must therefore come after it, so that a file index is not written a
        // second time as a right-side value.
        SetBatchParaInProfile(layer.composition, v, row);
        // A uniform composition at one y is held as its right-side value; the row names that part
        // from now on, so that the value read back is the one written.
        if (layer.composition.law == 11) {
            // This changes the caller's row, not a copy. The labels were copied into key before,
            // so anything below that needs the new part must read it from the row.
            row.label4 = BP4_RIGHT;
            SetBatchParaInProfile(layer.composition, v, row);
        }
        return 0;
    case BP2_MASS_E_LAYER:
    case BP2_MASS_H_LAYER:
        // Giving a mass switches tunnelling on for this layer and allows it globally. The layer's
        // own switch and the global one can also be set by keys of their own, so when one step
        // applies several such rows, the last one applied decides.
        m.tunnelingInLayer = 1;
        parameterset1.conv.TunnelBtoB_allowed = 1;
        SetBatchParaInProfile(*LayerProfile(layer, key.label2), v, row);
        return 0;
    case BP2_TUNNEL_LAYER: m.tunnelingInLayer = static_cast<int>(v); return 0;
    case BP2_ABSFILE_A:
    case BP2_ABSFILE_B: {
        std::string path;
        // On a refusal the layer keeps the absorption file it had, because the path is stored only
        // after FileEntry has accepted it.
        if (!FileEntry(row, v, FILEKIND_ABSORPTION, path)) return 0;
        (key.label2 == BP2_ABSFILE_A ? m.absorption.filePureA : m.absorption.filePureB) = path;
        return 0;
    }
    case BP2_COMPOSITION_FILE: {
        std::string path;
        bool fallBack = false;
        // The composition's row is passed along because both the test of the name and the
        // judgement of the file's content depend on which quantity the file grades.
        if (!FileEntry(row, v, FILEKIND_GRADING, path, nullptr, &Quantity(QuantityRow::composition), &fallBack))
            return 0;
        layer.composition.gradingFile = path;
        layer.composition.fileState = 0;
        // A usable file leaves the law as it is, unlike SetBatchParaInProfile, which sets law 12
        // along with the name. Only an unusable file changes the law here, to 1, the linear
        // grading.
        if (fallBack) layer.composition.law = 1;
        return 0;
    }
    case BP2_META1:
    case BP2_META2: return ChangeMeta(row, layer.metadefect[key.label2 - BP2_META1], v);
    case BP2_MATERIAL_FILE: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_MATERIAL, path)) return 0;
        // Any part other than pure A or pure B, "nihil" included, reads the file for both
        // materials.
        const int choice = key.label4 == BP4_PURE_A   ? MATERIAL_PURE_A
                           : key.label4 == BP4_PURE_B ? MATERIAL_PURE_B
                                                      : MATERIAL_BOTH;
        // A file that could not be read into the layer (missing, refused, no material in it) leaves
        // the layer's previous material: a step calculated with it would carry this file's name.
        if (ReadMaterialFromFile(path, choice, layer, 1, 1, 1) < 0)
            Refuse(key, "the material file " + path + " could not be read");
        return 0;
    }
    default: break;
    }
    // A number of the material (its thickness, a constant of its absorption model) or a graded
    // quantity, by its row.
    if (const DeviceQuantity* q = QuantityOfBatchCode(QuantityRecord::Material, key.label2))
        if (double* x = QuantityNumber(m, *q)) *x = v;
    // The number above and the profile here are looked up independently, and a code that has
    // neither is passed over without a report.
    if (Profile* p = LayerProfile(layer, key.label2)) SetBatchParaInProfile(*p, v, row);
    return 0;
}

int ChangeContact(BatchParameter& row, ContactParameters& c, double v)
{
    switch (row.label2) {
    // The stored value is the complement of the key's: 0.05 is kept as 0.95, and ReadContact turns
    // it back into 0.05.
    case BP2_FILTER_COMPLEMENT: c.filterValue = 1.0 - v; break;
    case BP2_MASS_E_CONTACT:
    case BP2_MASS_H_CONTACT:
        // A tunnelling mass given switches the contact's tunnelling on.
        c.tunnelingToContact = 1;
        // The contact needs its own switch and this global permission together with the mass; the
        // mass is written last, through a table row that must exist for both codes.
        parameterset1.conv.Tunnelcontact_allowed = 1;
        *NumberOf(c, QuantityRecord::Contact, row.label2) = v;
        break;
    case BP2_TUNNEL_CONTACT: c.tunnelingToContact = static_cast<int>(v); break;
    case BP2_FILTER_FILE: {
        std::string path;
        // A refused file leaves the previous filter file in place.
        if (FileEntry(row, v, FILEKIND_FILTER, path)) c.filterfile = path;
        break;
    }
    default:
        if (double* x = NumberOf(c, QuantityRecord::Contact, row.label2)) *x = v;
        break;
    }
    return 0;
}

// Writes one value of an interface or of one of its defects. For a defect, the total density Ntot
// and the peak density N are both stored, and every case that touches one of them or the width has
// to keep N equal to Ntot times peakToTotal.
int ChangeInterface(BatchParameter& row, InterfaceParameters& f, double v)
{
    if (IsIfDefect(row.label2)) {
        InterfaceRecombinationParameters& d = f.ifdefect[row.label2 - BP2_IFDEFECT1];
        switch (row.label3) {
        // One key sets the cross section on both sides of the interface at once, so values that
        // differed between left and right are made equal.
        case BP3_IF_SIGMA_N: d.sigma_nleft = d.sigma_nright = v; break;
        case BP3_IF_SIGMA_P: d.sigma_pleft = d.sigma_pright = v; break;
        case BP3_IF_NT_TOTAL:
            // The ratio is worked out afresh from the energy distribution before it is used, since
            // the stored one might not match the present energy. With a ratio of 10, a total of
            // 1e10 gives a peak of 1e11.
            DeterminePeakToTotal(&d.energy);
            d.Ntot = v;
            d.N = v * d.energy.peakToTotal;
            break;
        case BP3_IF_NT_PEAK:
            DeterminePeakToTotal(&d.energy);
            // The total is found by dividing by the ratio, so zero, negative and NaN ratios are
            // refused. The break leaves both densities as they were.
            if (!(d.energy.peakToTotal > 0.0)) {
                Refuse(KeyOf(row), "the interface defect has no peak-to-total ratio");
                break;
            }
            d.N = v;
            // The reverse of the total's case: a peak of 1e11 with a ratio of 10 gives a total of
            // 1e10.
            d.Ntot = v / d.energy.peakToTotal;
            break;
        case BP3_IF_EKAR:
            // The width has to be stored before the ratio is worked out from it. The total is held
            // and the peak follows: with a total of 1e10 and a ratio that falls from 10 to 5, the
            // peak goes from 1e11 to 5e10.
            d.energy.Ekar = v;
            DeterminePeakToTotal(&d.energy);
            d.N = d.Ntot * d.energy.peakToTotal;
            break;
        case BP3_IF_M_E:
        case BP3_IF_M_H:
            // As for layers and contacts, a tunnelling mass turns on the defect's own switch and
            // the global permission.
            d.tunnelingToTrap = 1;
            parameterset1.conv.Tunneliface_allowed = 1;
            *NumberOf(d, QuantityRecord::InterfaceDefect, row.label3) = v;
            break;
        case BP3_IF_TUNNEL: d.tunnelingToTrap = static_cast<int>(v); break;
        default:
            if (double* x = NumberOf(d, QuantityRecord::InterfaceDefect, row.label3)) *x = v;
            break;
        }
        // Defect keys end here, so the switch below sees only keys of the interface itself.
        return 0;
    }
    switch (row.label2) {
    case BP2_MASS_E_IF:
    case BP2_MASS_H_IF:
        f.intrabandTunneling = 1;
        parameterset1.conv.Tunnelintraband_allowed = 1;
        *NumberOf(f, QuantityRecord::Interface, row.label2) = v;
        break;
    case BP2_TUNNEL_IF: f.intrabandTunneling = static_cast<int>(v); break;
    default: break;
    }
    return 0;
}

// Writes one setting of the illumination into the measurement or the initial working point, as
// label 4 says. Filter values switch the light on only once they have been accepted, so a refused
// one leaves a dark point dark.
int ChangeIllumination(BatchParameter& row, double v)
{
    using F = WorkPointField;
    const BatchParameterKey key = KeyOf(row);
    const bool initial = key.label4 == BP4_INITIAL_WP;
    WorkPoint& w = WorkPointRecord(initial);
    // A value outside its range is refused with the words of every other path; the working point
    // keeps its value.
    const auto set = [&](F field, double value) {
        // The result tells the caller whether the value was stored; the refusal has been reported
        // by then.
        if (const auto why = SetWorkPointValue(initial, field, value)) {
            Refuse(key, *why);
            return false;
        }
        return true;
    };
    auto lightOn = [&] { w.dark = 0; };
    switch (key.label2) {
    case BP2_DARK: w.dark = static_cast<int>(v); break;
    case BP2_SIDE:
        // The initial state takes its side from the action panel: there is no side of its own to set.
        if (initial) {
            Refuse(key, "the initial working point is lit from the side of the action panel");
            break;
        }
        lightOn();
        w.illuminatedFrom = static_cast<int>(v);
        break;
    case BP2_ND_FILTER:
        if (set(F::NeutralDensity, v)) lightOn();
        break;
    case BP2_ND_TRANSMISSION:
        // The key's value is a transmission fraction.
        if (!(v > 0.0 && v <= 1.0)) {
            // The range must be checked before the logarithm below, which gives infinity at 0 and
            // has no value for negative numbers.
            Refuse(key, Fmt("%s<a filter transmission of %f[p3e2] (a fraction above 0 and at most 1 is needed)", v));
            break;
        }
        // The working point keeps a neutral density, not a transmission: 0.01 becomes 2, and 1
        // becomes 0. ReadIllumination gives the transmission back as a fraction.
        if (set(F::NeutralDensity, -std::log10(v))) lightOn();
        break;
    case BP2_CUTOFF:
        lightOn();
        if (key.label3 == BP3_CUTOFF_ON) {
            w.cutoffOn = static_cast<int>(v);
        } else if (key.label3 == BP3_SHORT_LAMBDA) {
            // The two limits must not coincide. A short limit within 1e-4 of the long one is set 1
            // lower: with the long limit at 800, a value of 800 is stored as 799.
            w.cutoffOn = 1;
            set(F::CutoffShort, std::fabs(w.cutoffLong - v) < 1e-4 ? v - 1.0 : v);
        } else if (key.label3 == BP3_LONG_LAMBDA) {
            // The mirror case moves the long limit up: with the short limit at 400, a value of 400
            // is stored as 401.
            w.cutoffOn = 1;
            set(F::CutoffLong, std::fabs(w.cutoffShort - v) < 1e-4 ? v + 1.0 : v);
        }
        break;
    case BP2_MONOCHROMATOR: {
        // The key's units are per cm2; the generation record keeps per m2. The QE light is judged
        // by the one check of the settings that hold it, as wherever else it enters: a probe the
        // sweep cannot resolve is refused here, and the record keeps its light.
        if (key.label3 != BP3_PHOTON_FLUX && key.label3 != BP3_PHOTON_POWER) break;
        GenerationParameters& g = initial ? secondgeneratieparameters : generatieparameters;
        // The change is made on a collected copy of the settings. SetQEProbe judges and alters
        // this copy, and PutNumericalSettings writes it back only after acceptance, so a refusal
        // leaves the global records untouched.
        NumericalSettings s = NumericalSettingsOf(parameterset1.conv, g);
        const NumericalField field = key.label3 == BP3_PHOTON_FLUX ? NumericalField::QEPhotons : NumericalField::QEPower;
        // Converts from per cm2 to per m2, a factor of 1e4: a flux of 1e15 per cm2 is judged and
        // kept as 1e19 per m2.
        if (const auto why = SetQEProbe(s, field, v * kPerSquareCentimetreToPerSquareMetre)) {
            Refuse(key, *why);
            break;
        }
        PutNumericalSettings(s, parameterset1.conv, g);
        break;
    }
    case BP2_ATTENUATION:
        if (set(F::Attenuation, v)) lightOn();
        break;
    case BP2_SPECTRUM_FILE:
    case BP2_GENERATION_FILE: {
        const bool spectrum = key.label2 == BP2_SPECTRUM_FILE;
        std::string path, name;
        // Both the full path and the name are filled in, and they have to be stored together below
        // so that the name shown belongs to the file used. Choosing a file does not switch the
        // light on.
        if (!FileEntry(row, v, spectrum ? FILEKIND_SPECTRUM : FILEKIND_GENERATION, path, &name)) break;
        // This w hides the outer one within the block.
        WorkPoint& w = initial ? secondwp : wp;
        (spectrum ? w.spectrumFile : w.generationFile) = path;
        (spectrum ? w.spectrumName : w.generationName) = name;
        break;
    }
    default: break;
    }
    // Cases leave the switch by break and not by return, so the panel is brought up to date after
    // each of them, also when a value was refused.
    ShowWorkPoint(initial);
    return 0;
}

// Sets the global permissions for tunnelling, the same flags that the mass keys of layers,
// contacts and interfaces turn on. The value is cut to an int, so 1.0 gives 1 and 0.4 gives 0.
int ChangeTunnelling(const BatchParameter& row, double v)
{
    ConvergenceParameters& c = parameterset1.conv;
    const int on = static_cast<int>(v);
    switch (row.label2) {
    case BP2_TUNNEL_BTOB: c.TunnelBtoB_allowed = on; break;
    case BP2_TUNNEL_INTRABAND: c.Tunnelintraband_allowed = on; break;
    case BP2_TUNNEL_IFACE: c.Tunneliface_allowed = on; break;
    case BP2_TUNNEL_CONTACT_ALL: c.Tunnelcontact_allowed = on; break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading.

double ReadBulkDefect(const BatchParameterKey& key, const LayerParameters& layer)
{
    const auto& defect = layer.srh[key.label2];
    const BulkRecombinationParameters& level = defect[LevelOf(key.label4)];
    const BulkRecombinationParameters& first = defect[0];
    switch (key.label3) {
    case BP3_NT_TOTAL: return GetParaFromProfile(first.Nt, key.label4);
    case BP3_NT_PEAK: {
        // The conversion works in place, so it is done on a copy; reading must not turn the
        // device's totals into peaks.
        Profile copy = first.Nt;
        ConvertTotalProfile_to_PeakProfile(copy, first.energy.peakToTotal);
        return GetParaFromProfile(copy, key.label4);
    }
    case BP3_EKAR: return first.energy.Ekar;
    // A quantity of a level, read from the level that label 4 names, as ChangeBulkDefect writes
    // it.
    default: return ReadNumber(level, QuantityRecord::BulkDefect, key.label3);
    }
}

double ReadLayer(const BatchParameterKey& key)
{
    LayerParameters& layer = zonnecel.layer[key.label1];
    MaterialParameters& m = layer.material;
    if (IsBulkDefect(key.label2)) return ReadBulkDefect(key, layer);
    switch (key.label2) {
    case BP2_COMPOSITION:
        // Under law 11 the value lives in the right side, where ChangeLayer puts it, whatever part
        // the key still names.
        return GetParaFromProfile(layer.composition, layer.composition.law == 11 ? BP4_RIGHT : key.label4);
    case BP2_TUNNEL_LAYER: return m.tunnelingInLayer;
    case BP2_META1:
    case BP2_META2: {
        const MetaStableDefectParameters& t = layer.metadefect[key.label2 - BP2_META1];
        if (key.label3 == BP3_META_NT) return GetParaFromProfile(t.Ntotal, key.label4);
        if (const DeviceQuantity* q = QuantityOfBatchCode(QuantityRecord::Metastable, key.label3))
            if (const double* x = QuantityNumber(t, *q)) return *x;
        // The remaining keys of a transition are its switch, matching the last branch of
        // ChangeMeta.
        return t.allowmeta;
    }
    default: break;
    }
    // A number of the material or a graded quantity, by its row.
    if (const DeviceQuantity* q = QuantityOfBatchCode(QuantityRecord::Material, key.label2))
        if (const double* x = QuantityNumber(m, *q)) return *x;
    if (const Profile* p = LayerProfile(layer, key.label2)) return GetParaFromProfile(*p, key.label4);
    // Keys that have neither a number nor a profile read as 0.0.
    return 0.0;
}

double ReadContact(const BatchParameterKey& key, const ContactParameters& c)
{
    switch (key.label2) {
    // Undoes the complement that ChangeContact stores: 0.95 reads as 0.05.
    case BP2_FILTER_COMPLEMENT: return 1.0 - c.filterValue;
    case BP2_TUNNEL_CONTACT: return c.tunnelingToContact;
    default: return ReadNumber(c, QuantityRecord::Contact, key.label2);
    }
}

double ReadInterface(const BatchParameterKey& key, const InterfaceParameters& f)
{
    if (IsIfDefect(key.label2)) {
        const InterfaceRecombinationParameters& d = f.ifdefect[key.label2 - BP2_IFDEFECT1];
        if (key.label3 == BP3_IF_TUNNEL) return d.tunnelingToTrap;
        // The densities are stored side by side for an interface defect, so no conversion is
        // needed here, unlike the peak density of a bulk defect.
        return ReadNumber(d, QuantityRecord::InterfaceDefect, key.label3);
    }
    if (key.label2 == BP2_TUNNEL_IF) return f.intrabandTunneling;
    return ReadNumber(f, QuantityRecord::Interface, key.label2);
}

double ReadIllumination(const BatchParameterKey& key)
{
    using F = WorkPointField;
    const bool initial = key.label4 == BP4_INITIAL_WP;
    const WorkPoint& w = WorkPointRecord(initial);
    switch (key.label2) {
    case BP2_DARK: return w.dark;
    // Read from the measurement working point even for a key of the initial one, because
    // ChangeIllumination allows no side of its own there.
    case BP2_SIDE: return wp.illuminatedFrom;
    case BP2_ND_FILTER: return w.neutralDensity;
    // The working point gives the transmission in percent while the key uses a fraction: 10 reads
    // as 0.1.
    case BP2_ND_TRANSMISSION: return WorkPointValue(initial, F::Transmission) / 100.0;
    case BP2_CUTOFF:
        if (key.label3 == BP3_CUTOFF_ON) return w.cutoffOn;
        if (key.label3 == BP3_SHORT_LAMBDA) return w.cutoffShort;
        if (key.label3 == BP3_LONG_LAMBDA) return w.cutoffLong;
        return 0.0;
    case BP2_MONOCHROMATOR: {
        const GenerationParameters& g = initial ? secondgeneratieparameters : generatieparameters;
        // Back from per m2 to the key's per cm2; the factor must stay the one used in
        // ChangeIllumination.
        if (key.label3 == BP3_PHOTON_FLUX) return g.qePhotons / kPerSquareCentimetreToPerSquareMetre;
        if (key.label3 == BP3_PHOTON_POWER) return g.qePower / kPerSquareCentimetreToPerSquareMetre;
        return 0.0;
    }
    case BP2_ATTENUATION: return w.attenuation;
    default: return 0.0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int BatchKeyWordToBP_constant(const std::string& text, int level, std::size_t* matched)
{
    // The longest keyword that begins the text decides, so that of two keywords where one begins
    // the other ("T" and "tunnelprocesses", "Rs" and "Rsh", "composition" and "composition
    // file") the longer is read whenever it fits, whichever row or table holds either.
    int n = 0;
    const KeyWord* t = Table(level, &n);
    // The value returned when no keyword begins the text; *matched is then 0.
    int code = -1;
    std::size_t longest = 0;
    const auto consider = [&](const char* word, int c) {
        const std::size_t length = std::strlen(word);
        // For "composition file" the fixed table gives a match of length 16, and the quantity's
        // "composition" with length 11 cannot replace it. The strict comparison means that, of two
        // keywords of equal length, the one considered first wins, so the fixed table goes before
        // the quantities.
        if (length > longest && BeginsWith(text, word)) {
            longest = length;
            code = c;
        }
    };
    for (int i = 0; i < n; ++i) consider(t[i].word, t[i].code);
    // A level outside 1 to 4 has no table and gets no match from the quantities either.
    if (t != nullptr)
        for (const DeviceQuantity& q : DeviceQuantities())
            if (q.batchKeyword != nullptr && BatchKeyLevel(q) == level) consider(q.batchKeyword, q.batchCode);
    // The matched length lets a caller continue with the text behind the keyword; the pointer may
    // be null.
    if (matched) *matched = longest;
    return code;
}

void BP_constantToBatchKeyWord(int code, int level, std::string& out)
{
    int n = 0;
    const KeyWord* t = Table(level, &n);
    // For an invalid level out is left untouched, so the overload that returns a string gives an
    // empty one.
    if (t == nullptr) return;
    // Tested before the tables because level 1 has no "nihil" row of its own to find.
    if (code == -1) {
        out = "nihil";
        return;
    }
    // Skipping readOnly rows makes the written spelling definite; the quantities are searched only
    // when no fixed row fits.
    for (int i = 0; i < n; ++i)
        if (t[i].code == code && !t[i].readOnly) {
            out = t[i].word;
            return;
        }
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.batchKeyword != nullptr && q.batchCode == code && BatchKeyLevel(q) == level) {
            out = q.batchKeyword;
            return;
        }
    // Level 1 has no written keyword of its own for 24 but the long form.
    if (level == 1 && code == BP1_INITIAL_WP) {
        // This longer form can be read back because the reading row "initial work" is the
        // beginning of it.
        out = "initial workingpoint";
        return;
    }
    // An unknown code still yields a text, so that a message built from it, as in Refuse, shows
    // that something is wrong with the key.
    out = Fmt("%s<invalid BP%i_constant (should not occur)", level);
}

std::string BP_constantToBatchKeyWord(int code, int level)
{
    std::string s;
    BP_constantToBatchKeyWord(code, level, s);
    return s;
}

// Lists the codes a level can take: the writable fixed rows first, then the quantities, in table
// order and not sorted by code.
std::vector<int> BatchKeyCodes(int level)
{
    int n = 0;
    const KeyWord* t = Table(level, &n);
    std::vector<int> codes;
    if (t == nullptr) return codes;
    // Level 1 has no "nihil" row, whereas the other tables begin with one, so its empty choice is
    // added by hand.
    if (level == 1) codes.push_back(BP_NONE);
    for (int i = 0; i < n; ++i)
        if (!t[i].readOnly) codes.push_back(t[i].code);
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.batchKeyword != nullptr && BatchKeyLevel(q) == level) codes.push_back(q.batchCode);
    // The table holds this code only as a readOnly row, which the loop above skips, so it is added
    // here.
    if (level == 1) codes.push_back(BP1_INITIAL_WP);
    return codes;
}

BatchParameterKey KeyOf(const BatchParameter& row) { return {row.label1, row.label2, row.label3, row.label4}; }

void SetKey(BatchParameter& row, const BatchParameterKey& key)
{
    row.label1 = key.label1;
    row.label2 = key.label2;
    row.label3 = key.label3;
    row.label4 = key.label4;
}

// Puts a value into the part of a graded profile that the row names. Depending on the law, the
// same number is a value, a law parameter or an index into the row's list of grading files;
// WritesProfileValue and LawParameterOfPart must draw these lines in the same way.
void SetBatchParaInProfile(Profile& profile, double value, const BatchParameter& row)
{
    int part = row.label4;
    // A uniform profile has one value, held in left when gradedOn is 1 and otherwise in valueA. A
    // key that names another part, such as the right side, is led to that value, and
    // GetParaFromProfile does the same when reading.
    if (profile.law == 0) part = profile.gradedOn == 1 ? BP4_LEFT : BP4_PURE_A;
    // Once the law is 12, every value for this profile is taken as a file index, whatever part the
    // key names.
    if (profile.law == 12 || part == BP4_GRADING_FILE) {
        std::string path;
        bool fallBack = false;
        if (!FileEntry(row, value, FILEKIND_GRADING, path, nullptr, QuantityOfProfile(profile.quantity), &fallBack))
            return;
        profile.gradingFile = path;
        // The law follows the judgement of the file: 12 uses the grading file, 1 is the linear
        // grading between the end values. The file name is kept in both cases.
        profile.law = fallBack ? 1 : 12;
        profile.fileState = 0;
        return;
    }
    switch (part) {
    // The parts numbered 3 to 5 in the keywords are par1 to par3 of the profile; any part not
    // listed, "nihil" included, means valueA.
    case BP4_PURE_B: profile.valueB = value; break;
    case BP4_PAR3: profile.par1 = value; break;
    case BP4_PAR4: profile.par2 = value; break;
    case BP4_PAR5: profile.par3 = value; break;
    case BP4_LEFT: profile.left = value; break;
    case BP4_RIGHT: profile.right = value; break;
    default: profile.valueA = value; break;
    }
}

double GetParaFromProfile(const Profile& profile, int part)
{
    if (profile.law == 0) part = profile.gradedOn == 1 ? BP4_LEFT : BP4_PURE_A;
    switch (part) {
    case BP4_PURE_B: return profile.valueB;
    case BP4_PAR3: return profile.par1;
    case BP4_PAR4: return profile.par2;
    case BP4_PAR5: return profile.par3;
    case BP4_LEFT: return profile.left;
    case BP4_RIGHT: return profile.right;
    // A file has no number to give back, so 0.0 stands for it.
    case BP4_GRADING_FILE: return 0.0;
    default: return profile.valueA;
    }
}

namespace {

bool IsContact(int l1) { return l1 == BP1_LEFT_CONTACT || l1 == BP1_RIGHT_CONTACT; }
bool IsMeta(int l2) { return l2 == BP2_META1 || l2 == BP2_META2; }

// The row of the quantity table that a key's value goes into, or null (a switch, a file, the
// illumination). A peak density of a bulk defect is judged as its total density.
const DeviceQuantity* RowOfKey(const BatchParameterKey& key)
{
    if (IsLayer(key.label1)) {
        if (IsBulkDefect(key.label2))
            return QuantityOfBatchCode(QuantityRecord::BulkDefect, key.label3 == BP3_NT_PEAK ? BP3_NT_TOTAL : key.label3);
        // Within a transition the quantity is named by label 3; label 2 only says which transition
        // it is.
        if (IsMeta(key.label2)) return QuantityOfBatchCode(QuantityRecord::Metastable, key.label3);
        return QuantityOfBatchCode(QuantityRecord::Material, key.label2);
    }
    if (IsInterface(key.label1))
        return IsIfDefect(key.label2) ? QuantityOfBatchCode(QuantityRecord::InterfaceDefect, key.label3)
                                      : QuantityOfBatchCode(QuantityRecord::Interface, key.label2);
    if (IsContact(key.label1)) return QuantityOfBatchCode(QuantityRecord::Contact, key.label2);
    // For the remaining keys label 1 is itself the quantity, for example the temperature or the
    // voltage, so it serves as the code here.
    return QuantityOfBatchCode(QuantityRecord::WorkPoint, key.label1);
}

// The graded profile a layer key writes into, or null when its quantity is a plain number.
const Profile* ProfileOfKey(const BatchParameterKey& key)
{
    // Only layers have graded quantities, so interfaces, contacts and working points give null and
    // are treated as plain numbers.
    if (!IsLayer(key.label1)) return nullptr;
    const LayerParameters& layer = zonnecel.layer[key.label1];
    if (IsBulkDefect(key.label2))
        return key.label3 == BP3_NT_TOTAL || key.label3 == BP3_NT_PEAK ? &layer.srh[key.label2][0].Nt : nullptr;
    if (IsMeta(key.label2))
        return key.label3 == BP3_META_NT ? &layer.metadefect[key.label2 - BP2_META1].Ntotal : nullptr;
    return LayerProfile(layer, key.label2);
}

// The energy distribution of the defect a key names, or null for a key of no defect.
const EnergyType* EnergyOfKey(const BatchParameterKey& key)
{
    // Every level of a bulk defect is judged with the distribution of the first level, where
    // ChangeBulkDefect keeps the width.
    if (IsLayer(key.label1) && IsBulkDefect(key.label2)) return &zonnecel.layer[key.label1].srh[key.label2][0].energy;
    if (IsInterface(key.label1) && IsIfDefect(key.label2))
        return &zonnecel.interface[key.label1 - BP1_INTERFACE1].ifdefect[key.label2 - BP2_IFDEFECT1].energy;
    return nullptr;
}

// True when the value lands on a value of the profile (a pure material, a side, a uniform value)
// rather than on a law parameter (a length, an exponent) or a grading-file index.
bool WritesProfileValue(const Profile& p, int part)
{
    // Must come first: under law 0 SetBatchParaInProfile redirects every part to the uniform
    // value, so even "profile parameter 3" is a value there.
    if (p.law == 0) return true;
    if (p.law == 12 || part == BP4_GRADING_FILE) return false;
    return part != BP4_PAR3 && part != BP4_PAR4 && part != BP4_PAR5;
}

// The law whose first parameter is a background value, not a length or an exponent;
// BatchValueRefusal judges that parameter like the quantity itself.
constexpr int kExponentialLaw = 4;

// The law parameter (1 to 3) a part of a key names, or 0 for a value or a grading file.
int LawParameterOfPart(const Profile& p, int part)
{
    // The same cases as in WritesProfileValue. When that function returns false and this one gives
    // 0, the value is a grading-file index.
    if (p.law == 0 || p.law == 12 || part == BP4_GRADING_FILE) return 0;
    return part == BP4_PAR3 ? 1 : part == BP4_PAR4 ? 2 : part == BP4_PAR5 ? 3 : 0;
}

}  // namespace

// A stricter check than BatchValueRefusal: a value that passes there must also lie within the band
// that the editor accepts. It only judges and neither reports nor changes anything.
std::optional<std::string> BatchSetUpRefusal(const BatchParameterKey& key, double v)
{
    if (auto why = BatchValueRefusal(key, v)) return why;
    const DeviceQuantity* q = RowOfKey(key);
    if (q == nullptr) return std::nullopt;
    // The band holds for values of the quantity, so law parameters and file indices are let
    // through once the check above has passed.
    if (const Profile* p = ProfileOfKey(key); p && !WritesProfileValue(*p, key.label4)) return std::nullopt;
    return EditorBandRefusal(*q, v);
}

// Gives the unit of a key's value, or an empty string when the key has no table row, its quantity
// has no unit, or the value is not one of the profile's values.
std::string BatchKeyUnit(const BatchParameterKey& key)
{
    const DeviceQuantity* q = RowOfKey(key);
    if (q == nullptr || q->userUnit == nullptr) return {};
    // A law parameter of a graded quantity (a decay length, an exponent) is not in the quantity's unit.
    if (const Profile* p = ProfileOfKey(key); p && !WritesProfileValue(*p, key.label4)) return {};
    return q->userUnit;
}

std::optional<std::string> BatchValueRefusal(const BatchParameterKey& key, double v)
{
    // Comes first because it holds for every key, switches and files included; the later casts to
    // int need a finite number.
    if (!std::isfinite(v)) return std::string("the value is not a finite number");
    const DeviceQuantity* q = RowOfKey(key);
    // Switches, files and illumination settings have no row, so nothing more is checked here;
    // FileEntry and ChangeIllumination judge them while the value is being applied.
    if (q == nullptr) return std::nullopt;
    if (const Profile* p = ProfileOfKey(key); p && !WritesProfileValue(*p, key.label4)) {
        // A law parameter: a decay length or an exponent of its law must be more than 0, and the
        // background of the exponential law is a value of the quantity.
        const int parameter = LawParameterOfPart(*p, key.label4);
        // Zero means a file index, whose range FileEntry checks against the length of the row's
        // list.
        if (parameter == 0) return std::nullopt;
        // With law 4, "profile parameter 3" is parameter 1 and is judged as a value of the
        // quantity, while "profile parameter 4" is parameter 2 and is judged by the range of that
        // law's parameter.
        if (p->law == kExponentialLaw && parameter == 1)
            return QuantityRefusal(*q, v, std::string(q->name) + " (background)");
        return ValueRefusal(v, ProfileParameterRange(p->law, parameter),
                            std::string(q->name) + " (law parameter " + std::to_string(parameter) + ")");
    }
    // For a quantity of a defect, the energy distribution goes into the judgement with the value.
    if (const EnergyType* e = EnergyOfKey(key)) return QuantityRefusal(*q, v, *e);
    return QuantityRefusal(*q, v);
}

namespace {

// A number of a working point into its record, shown on its panel; false when refused.
bool PutWorkPointValue(const BatchParameterKey& key, bool initial, WorkPointField field, double v)
{
    if (const auto why = SetWorkPointValue(initial, field, v)) {
        Refuse(key, *why);
        return false;
    }
    // Reached only after the record has accepted the value, so the panel shows what is really
    // stored.
    ShowWorkPoint(initial);
    return true;
}

// Sends the value to its record by label 1. The result is 1 when the next solution may start from
// the previous step's working point, and 0 when the change calls for a fresh start or nothing was
// done. Refusals are told through valueRefused.
int PutValue(BatchParameter& row, double v)
{
    const BatchParameterKey key = KeyOf(row);
    const bool initial = key.label4 == BP4_INITIAL_WP;
    if (IsLayer(key.label1)) return ChangeLayer(row, v);
    if (IsInterface(key.label1)) return ChangeInterface(row, zonnecel.interface[key.label1 - BP1_INTERFACE1], v);
    switch (key.label1) {
    case BP1_LEFT_CONTACT: return ChangeContact(row, zonnecel.leftContact, v);
    case BP1_RIGHT_CONTACT: return ChangeContact(row, zonnecel.rightContact, v);
    case BP1_RFRONT:
        Rfront = v;
        // Reflection and transmission are kept adding up to 1: a reflection of 0.1 sets the
        // transmission to 0.9. The case below does the reverse, so neither may be written alone.
        Tfront = 1.0 - v;
        return 0;
    case BP1_TFRONT:
        Tfront = v;
        Rfront = 1.0 - v;
        return 0;
    case BP1_TEMPERATURE:
        PutWorkPointValue(key, initial, WorkPointField::Temperature, v);
        return 0;
    // The result is 1 only when the value was accepted and belongs to the measurement point;
    // changing the voltage of the initial state gives 0.
    case BP1_VOLTAGE:
        // A step of V, f, Rs or Gsh alone may start from the working point of the step before.
        return PutWorkPointValue(key, initial, WorkPointField::Voltage, v) && !initial ? 1 : 0;
    // Frequency and resistances are set on the measurement point whatever label 4 says, and
    // BP_To_Value reads them from there.
    case BP1_FREQUENCY: return PutWorkPointValue(key, false, WorkPointField::Frequency, v) ? 1 : 0;
    case BP1_RS:
        wp.seriesResistanceOn = 1;
        return PutWorkPointValue(key, false, WorkPointField::SeriesResistance, v) ? 1 : 0;
    case BP1_RSH:
    case BP1_GSH:
        // Shunt resistance and shunt conductance share this switch, so either key brings the shunt
        // into use.
        wp.shuntOn = 1;
        return PutWorkPointValue(key, false,
                                 key.label1 == BP1_RSH ? WorkPointField::ShuntResistance
                                                       : WorkPointField::ShuntConductance,
                                 v)
                   ? 1
                   : 0;
    case BP1_ILLUMINATION: return ChangeIllumination(row, v);
    case BP1_INITIAL_WP: {
        std::string path;
        if (!FileEntry(row, v, FILEKIND_WORKPOINT, path)) return 0;
        // Reading the file is left to a hook set from elsewhere; without one the value is refused
        // instead of being dropped silently.
        if (batchKeyHooks.readInitialWorkPointFile)
            batchKeyHooks.readInitialWorkPointFile(path);
        else
            Refuse(key, "initial working-point files cannot be read in this build");
        return 0;
    }
    case BP1_TUNNELPROCESSES: return ChangeTunnelling(row, v);
    default: return 0;
    }
}

}  // namespace

// Applies one step's value to the device. Returns -1 when the value is refused, otherwise the
// result of PutValue: 1 if the next step may start from the previous working point, 0 if not. The
// row is not const because a composition of law 11 can change its label 4.
int ChangeValue(BatchParameter& row, double v)
{
    // Cleared at each call, or a refusal from an earlier one would make this step look refused.
    valueRefused = false;
    // Checked before anything is written, so a value out of range leaves the device untouched.
    if (std::optional<std::string> why = BatchValueRefusal(KeyOf(row), v)) {
        Refuse(KeyOf(row), *why);
        return -1;
    }
    const int r = PutValue(row, v);
    // Some refusals only appear while the value is put in place, such as an unusable file or a
    // missing peak-to-total ratio; the flag then overrides the writer's result.
    return valueRefused ? -1 : r;
}

// Reads the present value in the units that ChangeValue takes, following the same division by
// label 1.
double BP_To_Value(const BatchParameterKey& key)
{
    const bool initial = key.label4 == BP4_INITIAL_WP;
    if (IsLayer(key.label1)) return ReadLayer(key);
    if (IsInterface(key.label1)) return ReadInterface(key, zonnecel.interface[key.label1 - BP1_INTERFACE1]);
    switch (key.label1) {
    case BP1_LEFT_CONTACT: return ReadContact(key, zonnecel.leftContact);
    case BP1_RIGHT_CONTACT: return ReadContact(key, zonnecel.rightContact);
    case BP1_RFRONT: return Rfront;
    case BP1_TFRONT: return Tfront;
    case BP1_TEMPERATURE: return WorkPointValue(initial, WorkPointField::Temperature);
    case BP1_VOLTAGE: return WorkPointValue(initial, WorkPointField::Voltage);
    case BP1_FREQUENCY: return WorkPointValue(false, WorkPointField::Frequency);
    case BP1_RS: return WorkPointValue(false, WorkPointField::SeriesResistance);
    case BP1_RSH: return WorkPointValue(false, WorkPointField::ShuntResistance);
    case BP1_GSH: return WorkPointValue(false, WorkPointField::ShuntConductance);
    case BP1_ILLUMINATION: return ReadIllumination(key);
    case BP1_TUNNELPROCESSES: {
        const ConvergenceParameters& c = parameterset1.conv;
        switch (key.label2) {
        case BP2_TUNNEL_BTOB: return c.TunnelBtoB_allowed;
        case BP2_TUNNEL_INTRABAND: return c.Tunnelintraband_allowed;
        case BP2_TUNNEL_IFACE: return c.Tunneliface_allowed;
        case BP2_TUNNEL_CONTACT_ALL: return c.Tunnelcontact_allowed;
        default: return 0.0;
        }
    }
    // Keys without a readable number, such as the initial working-point file, give 0.0.
    default: return 0.0;
    }
}

double BP_To_Value(const BatchParameter& row) { return BP_To_Value(KeyOf(row)); }

// Computes the value of step i, counted from 0. The last step, i = n - 1, gives the stop value on
// both the linear and the logarithmic scale.
double GetParaValue(const BatchParameter& row, int i)
{
    const int n = row.numberOfSteps;
    const double s = row.startvalue, e = row.stopvalue;
    // A single step has no interval to divide, and the formulas below would divide by n - 1 = 0;
    // an index outside the steps also gives the start value.
    if (i < 0 || i >= n || n < 2) return s;
    // The logarithmic formula needs the ratio of two positive ends, so otherwise the start value
    // is used for each step.
    if (row.logarithmic == 1 && (s <= 0.0 || e <= 0.0)) return s;
    // The value is the position in the list of names, which FileEntry later turns back into a
    // file.
    if (row.valuesAreFileNames == 1) return i;
    // A list shorter than the number of steps is filled up with the start value.
    if (row.fromList == 1) return i < static_cast<int>(row.valuelist.size()) ? row.valuelist[i] : s;
    // A weighted mean of the two ends: from 0 to 1 in 5 steps, i = 1 gives (0 * 3 + 1 * 1) / 4 =
    // 0.25.
    if (row.logarithmic == 0) return (s * (n - 1 - i) + i * e) / (n - 1);
    // Equal ratios between steps: from 1e14 to 1e18 in 5 steps, i = 1 gives 1e14 * 10000^(1/4) =
    // 1e15. The cast matters, because an integer division would give 0 for every step before the
    // last.
    return s * std::pow(e / s, static_cast<double>(i) / (n - 1));
}

// Tells from the key alone whether its value is an index into a list of file names; the present
// law of the profile is not looked at.
int KeyTakesFile(const BatchParameterKey& k)
{
    if (k.label1 == BP1_INITIAL_WP) return 1;
    if (IsLayer(k.label1)) {
        if (k.label2 == BP2_ABSFILE_A || k.label2 == BP2_ABSFILE_B || k.label2 == BP2_COMPOSITION_FILE ||
            k.label2 == BP2_MATERIAL_FILE)
            return 1;
        if (IsBulkDefect(k.label2) && (k.label3 == BP3_OPTFILE_N || k.label3 == BP3_OPTFILE_P)) return 1;
        // Holds for any quantity of a layer, since the grading file is a part of a profile and not
        // a quantity.
        if (k.label4 == BP4_GRADING_FILE) return 1;
        return 0;
    }
    if (k.label1 == BP1_LEFT_CONTACT || k.label1 == BP1_RIGHT_CONTACT) return k.label2 == BP2_FILTER_FILE;
    if (k.label1 == BP1_ILLUMINATION) return k.label2 == BP2_SPECTRUM_FILE || k.label2 == BP2_GENERATION_FILE;
    return 0;
}

// Tells whether the key's value is an on/off or left/right choice, which the writers cut to an
// int. A new switch in a writer has to be added here as well.
int KeyIsSwitch(const BatchParameterKey& k)
{
    // For a transition, label 3 codes from 32 to 37 are not switches; the others are, matching the
    // last branch of ChangeMeta.
    if (IsLayer(k.label1))
        return k.label2 == BP2_TUNNEL_LAYER ||
               ((k.label2 == BP2_META1 || k.label2 == BP2_META2) && (k.label3 < 32 || k.label3 > 37));
    if (k.label1 == BP1_LEFT_CONTACT || k.label1 == BP1_RIGHT_CONTACT) return k.label2 == BP2_TUNNEL_CONTACT;
    if (IsInterface(k.label1)) return k.label2 == BP2_TUNNEL_IF || (IsIfDefect(k.label2) && k.label3 == BP3_IF_TUNNEL);
    if (k.label1 == BP1_ILLUMINATION)
        return k.label2 == BP2_DARK || k.label2 == BP2_SIDE || (k.label2 == BP2_CUTOFF && k.label3 == BP3_CUTOFF_ON);
    // A range test, so the codes of the four global tunnelling switches must stay together, with
    // no other code between them.
    if (k.label1 == BP1_TUNNELPROCESSES) return k.label2 >= BP2_TUNNEL_BTOB && k.label2 <= BP2_TUNNEL_CONTACT_ALL;
    return 0;
}
