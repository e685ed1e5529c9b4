// Device fields by dotted argument path: 'contactleft.work', 'layer2.Eg', 'layer1.defect1.Ntotal',
// 'interface1.IFdefect2.Et'. The whole vocabulary is closed; every path acts on the committed
// device zonnecel in the units of the device panels, with no conversion.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "model/datafile_fault.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/quantities.h"
#include "model/records.h"
#include "physics/energygrid.h"
#include "physics/gradinglaws.h"
#include "platform/fmtio.h"
#include "platform/util.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/globals.h"

using namespace script_detail;

namespace {

void Refuse(const std::string& title, const std::string& scriptLine, const std::string& detail)
{
    ReportCommandFailure(title, "Script command: " + scriptLine + "\n" + detail);
}

CellFieldRef IntField(int& kind, int* field)
{
    kind = CELLPAR_INT;
    CellFieldRef r;
    r.i = field;
    return r;
}
CellFieldRef RealField(int& kind, double* field)
{
    kind = CELLPAR_REAL;
    CellFieldRef r;
    r.d = field;
    return r;
}
CellFieldRef TextField(int& kind, std::string* field, int length)
{
    kind = CELLPAR_TEXT;
    CellFieldRef r;
    r.s = field;
    r.textLength = length;
    return r;
}
CellFieldRef None(int& kind)
{
    kind = CELLPAR_NONE;
    return {};
}

// The field, with a switch that its value, once stored, sets to `on`.
CellFieldRef Switching(CellFieldRef field, int* flag, int on)
{
    for (std::size_t k = 0; k < field.switches.size(); ++k) {
        if (field.switches[k] != nullptr) continue;
        field.switches[k] = flag;
        field.switchValues[k] = on;
        break;
    }
    return field;
}

// The value of a Profile: its left value when graded along the position, else its pure-A value.
double& ProfileValue(Profile& p) { return p.gradedOn == 1 ? p.left : p.valueA; }

// The part after a graded quantity's key that names one of its forms, "file" (its grading file) or
// "uniform" (its value): the whole part, in any case. A part that only begins with one ("uniformx",
// "files") is a part past the setting like any other, passed over with a report on a set.
bool GradedForm(std::string_view part, std::string_view form)
{
    return part.size() == form.size() && BeginsWithNoCase(part, form);
}

// A graded quantity: its value, or with the third part "file" its grading file.
CellFieldRef GradedField(int& kind, Profile& p, const std::string& third, int pathMode)
{
    if (GradedForm(third, "file")) {
        CellFieldRef field = TextField(kind, &p.gradingFile, MAX_PATH_LENGTH);
        field.fileKind = FILEKIND_GRADING;
        field.gradingLaw = &p.law;
        // A file named anew is read as the definition file's reader reads it: its name completed
        // and its header keys (with the quantity's defaults) applied when it is first evaluated.
        return Switching(Switching(field, &p.law, 12), &p.fileState, 0);
    }
    const CellFieldRef field = RealField(kind, &ProfileValue(p));
    return pathMode == PATH_SET && p.law == 12 ? Switching(field, &p.law, 0) : field;
}

// A total density stored into a density Profile, following a uniform composition of the layer.
void StoreDensity(Profile& density, const LayerParameters& layer, double d)
{
    ProfileValue(density) = d;
    if (layer.composition.law == 0) density.valueA = d;
    if (layer.composition.law == 10) density.valueB = d;
}

// How many parts of the path ('second.third.fourth') the row's script key names, each path part
// beginning with the key's part; 0 when the key does not name the path or the row has none.
int KeyParts(const DeviceQuantity& q, const std::string& second, const std::string& third,
             const std::string& fourth)
{
    if (q.scriptKey == nullptr) return 0;
    const std::string* parts[] = {&second, &third, &fourth};
    std::string_view key = q.scriptKey;
    int used = 0;
    while (used < 3) {
        const std::size_t dot = key.find('.');
        if (!Begins(*parts[used], key.substr(0, dot))) return 0;
        ++used;
        if (dot == std::string_view::npos) return used;
        key.remove_prefix(dot + 1);
    }
    return 0;
}

// The row of the record whose script key names the path, and how many parts it names.
const DeviceQuantity* ScriptQuantity(QuantityRecord record, const std::string& second, const std::string& third,
                                     const std::string& fourth, int* used = nullptr)
{
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.record != record) continue;
        if (const int n = KeyParts(q, second, third, fourth)) {
            if (used) *used = n;
            return &q;
        }
    }
    return nullptr;
}

// A number of a record that set and get reach as it stands, held to its row's range.
CellFieldRef RowField(int& kind, double* member, const DeviceQuantity& q)
{
    CellFieldRef field = RealField(kind, member);
    field.quantity = &q;
    return field;
}

double Evaluate(const std::string& valueText, const std::string& scriptLine)
{
    std::string v = valueText;
    RemoveCommentsFromValue(v);
    return ScriptNeededNumber(v, theScript, scriptLine);
}

void ReportNotSet(const std::string& scriptLine, const std::string& refusal)
{
    ReportCommandFailure("Error whilst processing set command in script",
                         "Script command: " + scriptLine + "\n" + refusal + ": not set\n" + ScriptPlace());
}

// A value set for a device quantity of a defect or contact: nothing when it could not be read
// (reported already) or lies outside the quantity's range (reported here), so that nothing is
// stored. A quantity of a defect is judged for the defect's energy distribution when given.
std::optional<double> RangedValue(const std::string& valueText, const std::string& scriptLine,
                                  const DeviceQuantity& q, const EnergyType* energy = nullptr)
{
    const int failures = ScriptFailureCount();
    const double v = Evaluate(valueText, scriptLine);
    if (ScriptFailureCount() != failures) return std::nullopt;
    if (std::optional<std::string> refusal = energy ? QuantityRefusal(q, v, *energy) : QuantityRefusal(q, v)) {
        ReportNotSet(scriptLine, *refusal);
        return std::nullopt;
    }
    return v;
}

std::optional<double> RangedValue(const std::string& valueText, const std::string& scriptLine, QuantityRow quantity)
{
    return RangedValue(valueText, scriptLine, Quantity(quantity));
}

// True when the defect's width suits the distribution it is to take: a distribution needs a
// width of more than 0, which a single level's width of 0 is not (reported here).
bool WidthSuitsDistribution(EnergyType energy, int distribution, QuantityRow width, const std::string& scriptLine)
{
    energy.distribution = distribution;
    const std::optional<std::string> refusal = QuantityRefusal(Quantity(width), energy.Ekar, energy);
    if (refusal) ReportNotSet(scriptLine, *refusal + " for the distribution");
    return !refusal;
}

// A level or trap that would capture no carrier at all is refused, as the definition reader
// refuses it: its occupation would be 0/0.
void RefuseNoCapture(const std::string& scriptLine, const std::string& what)
{
    ReportCommandFailure("Error whilst processing set command in script",
                         "Script command: " + scriptLine + "\n" + what +
                             " would capture no carrier (all its capture cross sections 0): not set\n" +
                             ScriptPlace());
}

// A peak density read by the get command (recomputed from the density at each get).
double peakDensityHolder = 0.0;

// The optical filter of a contact: its switch, its kind, its wavelength-independent value (held
// to its row's range) or its file.
CellFieldRef ContactFilterPath(ContactParameters& c, int& kind, const std::string& third, int& preset,
                               int pathMode, const std::string& scriptLine)
{
    if (third.empty()) {
        preset = c.filterOn;
        return IntField(kind, &c.filterOn);
    }
    if (Begins(third, "off")) { preset = 0; return IntField(kind, &c.filterOn); }
    // A filter switched on that takes its values from a file needs the file now: a run would
    // otherwise fall back to the value with an error. Choosing the filter's kind ("trans", "refl")
    // switches it on as well, but is taken before its value or file is given: a back reflector is made
    // by its kind and then its value.
    const bool switchingOn = Begins(third, "on");
    if (pathMode == PATH_SET && switchingOn && c.wavelengthIndependent == 0) {
        std::string file = c.filterfile;
        if (!IsFileFound(file, FILEKIND_FILTER) || FolderExists(ToPlatformPath(file))) {
            Refuse("Error whilst processing set contact.optical command in script", scriptLine,
                   (c.filterfile.empty() ? std::string("No filter file is given")
                                         : "Filter file not found: " + c.filterfile) +
                       "\nThe optical filter is left as it was\n" + ScriptPlace());
            return None(kind);
        }
        if (const DataFileFault fault = JudgeDataFile(file, FILEKIND_FILTER);
            TakesFallBack(FILEKIND_FILTER, fault.kind)) {
            Refuse("Error whilst processing set contact.optical command in script", scriptLine,
                   "Filter file cannot be used: " + c.filterfile + " (" + fault.why +
                       ")\nThe optical filter is left as it was\n" + ScriptPlace());
            return None(kind);
        }
    }
    if (Begins(third, "on")) { preset = 1; return IntField(kind, &c.filterOn); }
    if (Begins(third, "trans") || Begins(third, "refl")) {
        preset = Begins(third, "trans") ? 1 : 0;
        return Switching(IntField(kind, &c.filterTransmission), &c.filterOn, 1);
    }
    if (Begins(third, "value")) {
        const CellFieldRef field =
            RowField(kind, &c.filterValue, Quantity(QuantityRow::contact_filter));
        return Switching(Switching(field, &c.filterOn, 1), &c.wavelengthIndependent, 1);
    }
    if (Begins(third, "file")) {
        CellFieldRef field = TextField(kind, &c.filterfile, MAX_PATH_LENGTH);
        field.fileKind = FILEKIND_FILTER;
        field.nameSlot = &FilterFileSlot(&c == &zonnecel.rightContact);
        return Switching(Switching(field, &c.filterOn, 1), &c.wavelengthIndependent, 0);
    }
    Refuse("Error whilst processing set/get contact.optical command in script", scriptLine,
           "Argument not recognised: " + third);
    return None(kind);
}

CellFieldRef ContactPath(int& kind, const std::string& first, const std::string& second, const std::string& third,
                         int& preset, int pathMode, const std::string& scriptLine)
{
    const char side = first.size() > 7 ? first[7] : '\0';
    ContactParameters* c = nullptr;
    if (side == 'l' || side == 'L') c = &zonnecel.leftContact;
    else if (side == 'r' || side == 'R') c = &zonnecel.rightContact;
    if (!c) {
        Refuse("Error whilst processing set/get contact command in script", scriptLine,
               "contact side not recognised" + first);
        return None(kind);
    }
    if (Begins(second, "optical")) return ContactFilterPath(*c, kind, third, preset, pathMode, scriptLine);
    // The contact's numbers: its recombination velocities, work function and tunnelling masses.
    if (const DeviceQuantity* q = ScriptQuantity(QuantityRecord::Contact, second, third, ""))
        return RowField(kind, QuantityNumber(*c, *q), *q);
    if (Begins(second, "flat")) {
        if (third.empty()) {
            preset = c->flatband;
            return IntField(kind, &c->flatband);
        }
        if (Begins(third, "off")) { preset = 0; return IntField(kind, &c->flatband); }
        if (Begins(third, "on")) { preset = 1; return IntField(kind, &c->flatband); }
        if (Begins(third, "always")) { preset = 1; return IntField(kind, &c->recalculate); }
        if (Begins(third, "first")) { preset = 0; return IntField(kind, &c->recalculate); }
        Refuse("Error whilst processing set/get flatband command in script", scriptLine,
               "Argument not recognised: " + third);
        return None(kind);
    }
    if (Begins(second, "tunneling")) {
        if (Begins(third, "off")) { preset = 0; return IntField(kind, &c->tunnelingToContact); }
        if (Begins(third, "on")) { preset = 1; return IntField(kind, &c->tunnelingToContact); }
        Refuse("Error whilst processing set/get contact tunneling command in script", scriptLine,
               "Argument not recognised: " + third);
        return None(kind);
    }
    Refuse("Error whilst processing set/get contact command in script", scriptLine,
           "Argument not recognised" + second + "." + third);
    return None(kind);
}

CellFieldRef DefectPath(LayerParameters& layer, int& kind, const std::string& second, const std::string& third,
                        const std::string& fourth, int pathMode, const std::string& scriptLine,
                        const std::string& valueText)
{
    const int m = FirstInteger(second);
    if (m < 1 || m > layer.srhteller || m > MAX_BULK_DEFECTS) {
        Refuse("Error whilst processing set/get command in script", scriptLine,
               Fmt("Defect number %i out of range (should be >0 and <= %i)", m, layer.srhteller));
        return None(kind);
    }
    auto& levels = layer.srh[static_cast<std::size_t>(m - 1)];
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    const bool set = pathMode == PATH_SET;
    const auto each = [&](auto&& f) {
        for (int k = 0; k < n; ++k) f(levels[static_cast<std::size_t>(k)]);
    };
    const char* distributions[] = {"singlelevel", "uniform", "gauss", "CBtail", "VBtail"};
    for (int d = 0; d < 5; ++d) {
        if (set && Begins(third, distributions[d])) {
            if (!WidthSuitsDistribution(levels[0].energy, d, QuantityRow::defect_Echar, scriptLine)) return None(kind);
            each([&](BulkRecombinationParameters& l) {
                l.energy.distribution = d;
                DeterminePeakToTotal(&l.energy);
            });
            return None(kind);
        }
    }
    if (!set && Begins(third, "energydistribution")) return IntField(kind, &levels[0].energy.distribution);
    if (set) {
        if (Begins(third, "neutral")) {
            each([](BulkRecombinationParameters& l) { l.aard = 0; l.type = 0; });
            return None(kind);
        }
        if (Begins(third, "singledonor")) {
            each([](BulkRecombinationParameters& l) { l.aard = 4; l.type = 2; });
            return None(kind);
        }
        if (Begins(third, "doubledonor")) {
            each([](BulkRecombinationParameters& l) { l.type = 4; });
            levels[0].aard = 4;
            levels[1].aard = 5;
            return None(kind);
        }
        if (Begins(third, "singleacceptor")) {
            each([](BulkRecombinationParameters& l) { l.aard = 3; l.type = 1; });
            return None(kind);
        }
        if (Begins(third, "doubleacceptor")) {
            each([](BulkRecombinationParameters& l) { l.type = 3; });
            levels[0].aard = 2;
            levels[1].aard = 3;
            return None(kind);
        }
        if (Begins(third, "amphoteric")) {
            each([](BulkRecombinationParameters& l) { l.type = 5; });
            levels[0].aard = 3;
            levels[1].aard = 4;
            return None(kind);
        }
    }
    if (!set && Begins(third, "chargetype")) return IntField(kind, &levels[0].type);
    if (set) {
        const char* references[] = {"aboveEV", "belowEC", "aboveEi"};
        const int codes[] = {0, 2, 1};
        for (int r = 0; r < 3; ++r) {
            if (Begins(third, references[r])) {
                each([&](BulkRecombinationParameters& l) { l.energy.energyReference = codes[r]; });
                return None(kind);
            }
        }
    }
    if (!set && Begins(third, "referencelevel")) return IntField(kind, &levels[0].energy.energyReference);
    // The energy and the width of the defect, given to every level; the peak-to-total ratio of a
    // distribution is 1 / Echar, so it follows the width.
    const DeviceQuantity* energy = ScriptQuantity(QuantityRecord::BulkDefect, third, "", "");
    if (energy && energy->energy) {
        if (!set) return RealField(kind, QuantityNumber(levels[0], *energy));
        const std::optional<double> v = RangedValue(valueText, scriptLine, *energy, &levels[0].energy);
        if (!v) return None(kind);
        each([&](BulkRecombinationParameters& l) {
            *QuantityNumber(l, *energy) = *v;
            if (energy->energy == &EnergyType::Ekar) DeterminePeakToTotal(&l.energy);
        });
        return None(kind);
    }
    if (Begins(third, "capture")) {
        const bool electron = Begins(fourth, "electron");
        const bool hole = Begins(fourth, "hole");
        if (!electron && !hole) {
            Refuse("Error whilst processing set/get command in script", scriptLine,
                   "Argument not recognised: " + fourth + " (electron or hole)");
            return None(kind);
        }
        if (!set) {
            if (electron) return RealField(kind, &levels[0].sigma_n);
            if (hole) return RealField(kind, &levels[0].sigma_p);
            return None(kind);
        }
        if (electron || hole) {
            const std::optional<double> v =
                RangedValue(valueText, scriptLine, electron ? QuantityRow::defect_sigma_n : QuantityRow::defect_sigma_p);
            if (!v) return None(kind);
            for (int k = 0; k < n; ++k) {
                const BulkRecombinationParameters& l = levels[static_cast<std::size_t>(k)];
                if (*v == 0.0 && (electron ? l.sigma_p : l.sigma_n) == 0.0) {
                    RefuseNoCapture(scriptLine, Fmt("level %i", k + 1));
                    return None(kind);
                }
            }
            each([&](BulkRecombinationParameters& l) { (electron ? l.sigma_n : l.sigma_p) = *v; });
        }
        return None(kind);
    }
    if (Begins(third, "Ntotal")) {
        if (!set) return RealField(kind, &ProfileValue(levels[0].Nt));
        const std::optional<double> v = RangedValue(valueText, scriptLine, QuantityRow::defect_Nt);
        if (!v) return None(kind);
        each([&](BulkRecombinationParameters& l) { StoreDensity(l.Nt, layer, *v); });
        return None(kind);
    }
    if (Begins(third, "Npeak")) {
        if (!set) {
            peakDensityHolder = levels[0].energy.peakToTotal * ProfileValue(levels[0].Nt);
            return RealField(kind, &peakDensityHolder);
        }
        const std::optional<double> peak = RangedValue(valueText, scriptLine, QuantityRow::defect_Nt);
        if (!peak) return None(kind);
        const double v = *peak;
        for (int k = 0; k < n; ++k) {
            if (!(levels[static_cast<std::size_t>(k)].energy.peakToTotal > 0.0)) {
                Refuse("Error whilst processing set/get bulkdefect command in script", scriptLine,
                       Fmt("level %i has no peak-to-total ratio: Npeak cannot be converted", k + 1));
                return None(kind);
            }
        }
        each([&](BulkRecombinationParameters& l) { StoreDensity(l.Nt, layer, v / l.energy.peakToTotal); });
        return None(kind);
    }
    Refuse("Error whilst processing set/get bulkdefect command in script", scriptLine,
           "Argument not recognised: " + third);
    return None(kind);
}

CellFieldRef MetaDefectPath(LayerParameters& layer, int& kind, const std::string& second, const std::string& third,
                            int pathMode, const std::string& scriptLine, const std::string& valueText)
{
    // Both transitions of a layer are reachable.
    const int m = FirstInteger(second);
    if (m < 1 || m > MAX_METASTABLE) {
        Refuse("Error whilst processing set/get command in script", scriptLine,
               Fmt("metadefect number %i out of range (should be >0 and <= %i)", m, MAX_METASTABLE));
        return None(kind);
    }
    MetaStableDefectParameters& t = layer.metadefect[static_cast<std::size_t>(m - 1)];
    const bool set = pathMode == PATH_SET;
    if (Begins(third, "allowmeta")) {
        if (!set) return IntField(kind, &t.allowmeta);
        const int failures = ScriptFailureCount();
        const double v = Evaluate(valueText, scriptLine);
        if (ScriptFailureCount() != failures) return None(kind);
        t.allowmeta = std::isfinite(v) ? static_cast<int>(v) : 0;
        return None(kind);
    }
    if (set) {
        const char* references[] = {"aboveEV", "belowEC", "aboveEi"};
        const int codes[] = {0, 2, 1};
        for (int r = 0; r < 3; ++r) {
            if (Begins(third, references[r])) {
                t.TransitionEnergyReference = codes[r];
                return None(kind);
            }
        }
    }
    if (!set && Begins(third, "referencelevel")) return IntField(kind, &t.TransitionEnergyReference);
    // The activation energies of the transition's processes.
    const DeviceQuantity* energy = ScriptQuantity(QuantityRecord::Metastable, third, "", "");
    if (energy && energy->meta) {
        if (!set) return RealField(kind, QuantityNumber(t, *energy));
        const std::optional<double> v = RangedValue(valueText, scriptLine, *energy);
        if (v) *QuantityNumber(t, *energy) = *v;
        return None(kind);
    }
    if (Begins(third, "Ntotal")) {
        if (!set) return RealField(kind, &ProfileValue(t.Ntotal));
        const std::optional<double> v = RangedValue(valueText, scriptLine, QuantityRow::meta_Ntotal);
        if (v) StoreDensity(t.Ntotal, layer, *v);
        return None(kind);
    }
    Refuse("Error whilst processing set/get bulkdefect command in script", scriptLine,
           "Argument not recognised: " + third);
    return None(kind);
}

CellFieldRef LayerPath(int& kind, const std::string& first, const std::string& second, const std::string& third,
                       const std::string& fourth, int& preset, int pathMode, const std::string& scriptLine,
                       const std::string& valueText, int& refresh)
{
    const int n = FirstInteger(first);
    if (n < 1 || n > zonnecel.numberOfLayers) {
        Refuse("Error whilst processing set/get command in script", scriptLine,
               Fmt("Layer number %i should be positive and < %i", n, zonnecel.numberOfLayers + 1));
        return None(kind);
    }
    LayerParameters& layer = zonnecel.layer[static_cast<std::size_t>(n - 1)];
    MaterialParameters& mat = layer.material;
    if (Begins(second, "defect")) return DefectPath(layer, kind, second, third, fourth, pathMode, scriptLine, valueText);
    if (Begins(second, "metadefect"))
        return MetaDefectPath(layer, kind, second, third, pathMode, scriptLine, valueText);
    if (Begins(second, "name")) {
        refresh = 1;
        CellFieldRef field = TextField(kind, &layer.name, MAX_NAME_LENGTH);
        field.nameSlot = &kLayerNameSlot;
        return field;
    }
    if (Begins(second, "composition")) {
        const DeviceQuantity& y = Quantity(QuantityRow::composition);
        Profile& composition = layer.composition;
        // A uniform composition y is held on both sides, as the batch holds it: the grading
        // takes the left one, the band edges the mean of the two.
        if (pathMode == PATH_SET && composition.law == 11 && !Begins(third, "file")) {
            if (const std::optional<double> v = RangedValue(valueText, scriptLine, y))
                composition.left = composition.right = *v;
            return None(kind);
        }
        CellFieldRef field = GradedField(kind, composition, third, pathMode);
        field.quantity = &y;
        return field;
    }
    if (Begins(second, "absorption")) {
        Absorption& a = mat.absorption;
        // The constants of pure A's model, by their rows; giving one chooses the model.
        if (Begins(third, "A") || Begins(third, "B")) {
            const DeviceQuantity& q = Quantity(Begins(third, "A") ? QuantityRow::A_pureA : QuantityRow::B_pureA);
            return Switching(RowField(kind, QuantityNumber(mat, q), q), &a.sourcePureA, 0);
        }
        if (Begins(third, "file")) {
            CellFieldRef field = TextField(kind, &a.filePureA, MAX_PATH_LENGTH);
            field.fileKind = FILEKIND_ABSORPTION;
            field.nameSlot = &kAbsorptionFileSlot;
            return Switching(field, &a.sourcePureA, 1);
        }
        Refuse("Error whilst processing set/get layer.absorptioncommand in script", scriptLine,
               "Argument not recognised" + third);
        return None(kind);
    }
    // A material quantity by its row: a number, or a graded one whose value is its left or pure-A
    // value and whose next part "file" names its grading file (a key of one part); the field
    // carries its row, so that a value set is held to its range.
    int used = 0;
    if (const DeviceQuantity* q = ScriptQuantity(QuantityRecord::Material, second, third, fourth, &used)) {
        CellFieldRef field = q->number        ? RealField(kind, &(mat.*q->number))
                             : used == 1      ? GradedField(kind, *MaterialProfile(mat, *q), third, pathMode)
                                              : RealField(kind, &ProfileValue(*MaterialProfile(mat, *q)));
        field.quantity = q;
        return field;
    }
    if (Begins(second, "tunneling")) {
        if (Begins(third, "off")) { preset = 0; return IntField(kind, &mat.tunnelingInLayer); }
        if (Begins(third, "on")) { preset = 1; return IntField(kind, &mat.tunnelingInLayer); }
        Refuse("Error whilst processing set/get layer tunneling command in script", scriptLine,
               "Argument not recognised: " + third);
        return None(kind);
    }
    Refuse("Error whilst processing set/get layer command in script", scriptLine, "Argument not recognised: " + second);
    return None(kind);
}

CellFieldRef InterfaceDefectPath(InterfaceParameters& iface, int& kind, const std::string& second,
                                 const std::string& third, const std::string& fourth, int& preset, int pathMode,
                                 const std::string& scriptLine, const std::string& valueText)
{
    const int m = FirstInteger(second);
    if (m < 1 || m > iface.numberOfDefects || m > MAX_INTERFACE_DEFECTS) {
        Refuse("Error whilst processing set/get interface defect command in script", scriptLine,
               Fmt("IF defect number %i out of range (should be >0 and <= %i)", m, iface.numberOfDefects));
        return None(kind);
    }
    InterfaceRecombinationParameters& d = iface.ifdefect[static_cast<std::size_t>(m - 1)];
    const bool set = pathMode == PATH_SET;
    const char* distributions[] = {"singlelevel", "uniform", "gauss", "CBtail", "VBtail"};
    for (int k = 0; k < 5; ++k) {
        if (set && Begins(third, distributions[k])) {
            if (!WidthSuitsDistribution(d.energy, k, QuantityRow::ifdefect_Echar, scriptLine)) return None(kind);
            d.energy.distribution = k;
            DeterminePeakToTotal(&d.energy);
            return None(kind);
        }
    }
    if (!set && Begins(third, "energydistribution")) return IntField(kind, &d.energy.distribution);
    if (set) {
        const char* types[] = {"neutral", "singledonor", "singleacceptor"};
        const int codes[] = {0, 2, 1};
        for (int k = 0; k < 3; ++k) {
            if (Begins(third, types[k])) {
                d.type = codes[k];
                return None(kind);
            }
        }
    }
    if (!set && Begins(third, "chargetype")) return IntField(kind, &d.type);
    if (set) {
        const char* references[] = {"aboveHighestEV", "aboveEVLEFT", "aboveEVRIGHT", "belowLowestEC",
                                    "aboveEiLeft",    "aboveEiRight", "aboveEiGap"};
        const int codes[] = {3, 7, 8, 4, 5, 6, 9};
        for (int k = 0; k < 7; ++k) {
            if (Begins(third, references[k])) {
                d.energy.energyReference = codes[k];
                return None(kind);
            }
        }
    }
    if (!set && Begins(third, "referencelevel")) return IntField(kind, &d.energy.energyReference);
    // The energy of the defect (set only: get reads no interface-defect energy) and the width of
    // its distribution (the peak-to-total ratio follows).
    const DeviceQuantity* energy = ScriptQuantity(QuantityRecord::InterfaceDefect, third, "", "");
    const bool level = energy && energy->energy == &EnergyType::Et;
    if (level && set) return RowField(kind, QuantityNumber(d, *energy), *energy);
    if (energy && energy->energy && !level) {
        if (!set) return RowField(kind, QuantityNumber(d, *energy), *energy);
        const std::optional<double> v = RangedValue(valueText, scriptLine, *energy, &d.energy);
        if (!v) return None(kind);
        *QuantityNumber(d, *energy) = *v;
        DeterminePeakToTotal(&d.energy);
        return None(kind);
    }
    if (Begins(third, "capture")) {
        const bool electron = Begins(fourth, "electron");
        const bool hole = Begins(fourth, "hole");
        if (!electron && !hole) {
            Refuse("Error whilst processing set/get command in script", scriptLine,
                   "Argument not recognised: " + fourth + " (electron or hole)");
            return None(kind);
        }
        if (!set) {
            if (electron) return RealField(kind, &d.sigma_nright);
            if (hole) return RealField(kind, &d.sigma_pright);
            return None(kind);
        }
        if (electron || hole) {
            const std::optional<double> v =
                RangedValue(valueText, scriptLine, electron ? QuantityRow::ifdefect_sigma_n : QuantityRow::ifdefect_sigma_p);
            if (!v) return None(kind);
            const bool otherCaptures = electron ? (d.sigma_pleft != 0.0 || d.sigma_pright != 0.0)
                                                : (d.sigma_nleft != 0.0 || d.sigma_nright != 0.0);
            if (*v == 0.0 && !otherCaptures) {
                RefuseNoCapture(scriptLine, "the interface defect");
                return None(kind);
            }
            if (electron) d.sigma_nleft = d.sigma_nright = *v;
            else d.sigma_pleft = d.sigma_pright = *v;
        }
        return None(kind);
    }
    if (Begins(third, "Ntotal")) {
        if (!set) return RealField(kind, &d.Ntot);
        const std::optional<double> v = RangedValue(valueText, scriptLine, QuantityRow::ifdefect_N);
        if (!v) return None(kind);
        d.Ntot = *v;
        d.N = d.energy.peakToTotal * *v;
        return None(kind);
    }
    if (Begins(third, "Npeak")) {
        if (!set) return RealField(kind, &d.N);
        const std::optional<double> peak = RangedValue(valueText, scriptLine, QuantityRow::ifdefect_N);
        if (!peak) return None(kind);
        const double v = *peak;
        if (!(d.energy.peakToTotal > 0.0)) {
            Refuse("Error whilst processing set/get IF defect command in script", scriptLine,
                   "the defect has no peak-to-total ratio: Npeak cannot be converted");
            return None(kind);
        }
        d.N = v;
        d.Ntot = v / d.energy.peakToTotal;
        return None(kind);
    }
    if (Begins(third, "tunneling")) {
        if (Begins(fourth, "off")) { preset = 0; return IntField(kind, &d.tunnelingToTrap); }
        if (Begins(fourth, "on")) { preset = 1; return IntField(kind, &d.tunnelingToTrap); }
        if (const DeviceQuantity* q = ScriptQuantity(QuantityRecord::InterfaceDefect, third, fourth, ""))
            return RowField(kind, QuantityNumber(d, *q), *q);
        Refuse("Error whilst processing set/get IF defect tunneling command in script", scriptLine,
               "Argument not recognised: " + fourth);
        return None(kind);
    }
    Refuse("Error whilst processing set/get IF defect command in script", scriptLine,
           "Argument not recognised: " + third);
    return None(kind);
}

CellFieldRef InterfacePath(int& kind, const std::string& first, const std::string& second, const std::string& third,
                           const std::string& fourth, int& preset, int pathMode, const std::string& scriptLine,
                           const std::string& valueText, int& refresh)
{
    const int n = FirstInteger(first);
    if (n < 1 || n > zonnecel.numberOfLayers - 1) {
        Refuse("Error whilst processing set/get command in script", scriptLine,
               Fmt("Interface number %i should be positive and < %i", n, zonnecel.numberOfLayers));
        return None(kind);
    }
    InterfaceParameters& iface = zonnecel.interface[static_cast<std::size_t>(n - 1)];
    if (Begins(second, "name")) {
        refresh = 1;
        CellFieldRef field = TextField(kind, &iface.interfacename, MAX_NAME_LENGTH);
        field.nameSlot = &kInterfaceNameSlot;
        return field;
    }
    if (Begins(second, "IBtunneling")) {
        if (Begins(third, "off")) { preset = 0; return IntField(kind, &iface.intrabandTunneling); }
        if (Begins(third, "on")) { preset = 1; return IntField(kind, &iface.intrabandTunneling); }
        if (const DeviceQuantity* q = ScriptQuantity(QuantityRecord::Interface, second, third, ""))
            return RowField(kind, QuantityNumber(iface, *q), *q);
        Refuse("Error whilst processing set/get intraband tunneling command in script", scriptLine,
               "Argument not recognised: " + third);
        return None(kind);
    }
    if (Begins(second, "IFdefect"))
        return InterfaceDefectPath(iface, kind, second, third, fourth, preset, pathMode, scriptLine, valueText);
    Refuse("Error whilst processing set/get interface command in script", scriptLine,
           "Argument not recognised: " + second + "." + third);
    return None(kind);
}

}  // namespace

int CellPathPartsTaken(const std::string& first, const std::string& second, const std::string& third,
                       const std::string& fourth)
{
    int used = 0;
    if (Begins(first, "contact")) {
        if (Begins(second, "optical") || Begins(second, "flat") || Begins(second, "tunneling")) return 3;
        if (ScriptQuantity(QuantityRecord::Contact, second, third, "", &used)) return 1 + used;
        return 4;
    }
    // A graded quantity takes one part more after its key when it is "file" (its grading file) or
    // "uniform" (its value, 'layer1.NA.uniform'); another is passed over, the value set.
    const auto graded = [&] { return GradedForm(third, "file") || GradedForm(third, "uniform") ? 3 : 2; };
    if (Begins(first, "layer")) {
        if (Begins(second, "defect")) return Begins(third, "capture") ? 4 : 3;
        if (Begins(second, "metadefect")) return 3;
        if (Begins(second, "name")) return 2;
        if (Begins(second, "composition")) return graded();
        if (Begins(second, "absorption")) return 3;
        if (const DeviceQuantity* q = ScriptQuantity(QuantityRecord::Material, second, third, fourth, &used)) {
            const std::string& after = used == 1 ? third : fourth;
            const bool form = !q->number && (GradedForm(after, "file") || GradedForm(after, "uniform"));
            return 1 + used + (form ? 1 : 0);
        }
        if (Begins(second, "tunneling")) return 3;
        return 4;
    }
    if (Begins(first, "interface")) {
        if (Begins(second, "name")) return 2;
        if (Begins(second, "IBtunneling")) {
            if (Begins(third, "off") || Begins(third, "on")) return 3;
            if (ScriptQuantity(QuantityRecord::Interface, second, third, "", &used)) return 1 + used;
            return 3;
        }
        if (Begins(second, "IFdefect")) return Begins(third, "capture") || Begins(third, "tunneling") ? 4 : 3;
    }
    return 4;
}

CellFieldRef ArgumentToCellParameter(int& kind, const std::string& first, const std::string& second,
                                     const std::string& third, const std::string& fourth, int& preset,
                                     int pathMode, const std::string& scriptLine, const std::string& value,
                                     int& refresh)
{
    preset = -1;
    refresh = 0;
    kind = CELLPAR_NONE;
    // A get of a path that holds parts past those its setting takes returns the setting's value, and
    // says what it passed over, as a set sets it (its caller says that for a set).
    if (pathMode == PATH_GET) {
        std::string path = first;
        for (const std::string* part : {&second, &third, &fourth})
            if (!part->empty()) path += "." + *part;
        ReportPartsPassedOver("Script get command", scriptLine, path, CellPathPartsTaken(first, second, third, fourth));
    }
    if (Begins(first, "contact")) return ContactPath(kind, first, second, third, preset, pathMode, scriptLine);
    if (Begins(first, "layer"))
        return LayerPath(kind, first, second, third, fourth, preset, pathMode, scriptLine, value, refresh);
    if (Begins(first, "interface"))
        return InterfacePath(kind, first, second, third, fourth, preset, pathMode, scriptLine, value, refresh);
    return {};
}

// The editors' copy follows the committed device after a name change (the application
// refreshes the cell panel from it).
void SetValueToCellparameter(int kind, const CellFieldRef& field, int preset, const std::string& value,
                             const std::string& scriptLine, int refresh)
{
    const ScriptValueUnit unit(field.quantity ? field.quantity->userUnit : "");
    if (kind == CELLPAR_INT && field.i) {
        if (preset < 0) {
            // A value that could not be read (reported already) or is no whole number an int can
            // hold stores nothing.
            const int failures = ScriptFailureCount();
            const double d = ScriptNeededNumber(value, theScript, scriptLine);
            if (ScriptFailureCount() != failures) return;
            if (!std::isfinite(d) || std::fabs(d) >= 2e9) {
                ReportCommandFailure("Error whilst processing set command in script",
                                     "Script command: " + scriptLine + "\nthe value " + std::to_string(d) +
                                         " is no whole number of the field's range: not set\n" + ScriptPlace());
                return;
            }
            *field.i = static_cast<int>(d);
        } else {
            *field.i = preset;
        }
    } else if (kind == CELLPAR_REAL && field.d) {
        // A value that could not be read (reported already) or lies outside the quantity's range
        // stores nothing.
        const int failures = ScriptFailureCount();
        const double d = ScriptNeededNumber(value, theScript, scriptLine);
        if (ScriptFailureCount() != failures) return;
        std::optional<std::string> refusal;
        if (field.quantity) refusal = QuantityRefusal(*field.quantity, d);
        else if (!std::isfinite(d)) refusal = "the value is not a finite number (\"" + value + "\")";
        if (refusal) {
            ReportCommandFailure("Error whilst processing set command in script",
                                 "Script command: " + scriptLine + "\n" + *refusal + ": not set\n" + ScriptPlace());
            return;
        }
        *field.d = d;
    } else if (kind == CELLPAR_TEXT && field.s) {
        std::string text = value;
        RemoveCommentsFromValue(text);
        // A name the definition file would not give back whole (of a file, the name it writes) is refused,
        // never cut.
        std::optional<NameSlot> slot;
        if (field.fileKind == FILEKIND_GRADING) slot = GradingFileSlot(field.quantity);
        else if (field.nameSlot != nullptr) slot = *field.nameSlot;
        const std::string written = field.fileKind >= 0 ? FileNamePart(text) : text;
        std::optional<std::string> fault;
        if (slot) fault = NameReadBackFault(written, *slot, field.fileKind >= 0 ? "The file name" : "The name");
        // A name measured by the characters its reader keeps is not measured again in bytes.
        const bool measured = slot && slot->maxCharacters > 0;
        if (!fault && !measured && field.textLength > 0 && static_cast<int>(text.size()) > field.textLength)
            fault = (field.fileKind >= 0 ? "The file name \"" : "The name \"") + text + "\" is longer than " +
                    std::to_string(field.textLength) + " bytes, the most the setting holds.";
        if (fault) {
            ReportCommandFailure("Error whilst processing set command in script",
                                 "Script command: " + scriptLine + "\n" + *fault + "\nThe setting is left as it was\n" +
                                     ScriptPlace());
            return;
        }
        // A file that is not there (an empty name, a folder) is refused at once, as the load of
        // a spectrum refuses it: the field and its switches stay as they were. A grading file that
        // is missing or cannot serve is named all the same, and its profile falls back to the linear
        // grading between its end values, as a definition file that names it does.
        bool fallBack = false;
        if (field.fileKind >= 0) {
            std::string file = text;
            const DeviceQuantity* quantity = field.fileKind == FILEKIND_GRADING ? field.quantity : nullptr;
            DataFileFault fault = JudgeDataFile(file, field.fileKind, quantity);
            if (fault.kind == DataFileFaultKind::None && FolderExists(ToPlatformPath(file)))
                fault.kind = DataFileFaultKind::Missing;
            if (field.gradingLaw != nullptr && TakesFallBack(field.fileKind, fault.kind)) {
                ReportCommandFailure("Error whilst processing set command in script",
                                     "Script command: " + scriptLine + "\nGrading file " + text + " " +
                                         FileStateText(fault) + "; grading set to Linear\n" + ScriptPlace());
                fallBack = true;
            } else if (fault.kind == DataFileFaultKind::Missing) {
                ReportCommandFailure("Error whilst processing set command in script",
                                     "Script command: " + scriptLine + "\nFile not found: " + text +
                                         "\nThe setting is left as it was\n" + ScriptPlace());
                return;
            } else if (TakesFallBack(field.fileKind, fault.kind)) {
                // A file that is there but cannot serve its kind is refused as a missing one is.
                ReportCommandFailure("Error whilst processing set command in script",
                                     "Script command: " + scriptLine + "\nFile cannot be used: " + text + " (" +
                                         fault.why + ")\nThe setting is left as it was\n" + ScriptPlace());
                return;
            } else if (fault.kind == DataFileFaultKind::OutOfRange) {
                // Taken as its lines give it: said once.
                ReportFileFaultOnce("Error whilst processing set command in script", FilterValueHeldText(file, fault));
            }
        }
        *field.s = text;
        if (fallBack) {
            for (std::size_t k = 0; k < field.switches.size(); ++k)
                if (field.switches[k] != nullptr) *field.switches[k] = field.switchValues[k];
            *field.gradingLaw = GRADING_LINEAR;
            if (refresh == 1) current_cell = zonnecel;
            return;
        }
    } else {
        return;
    }
    for (std::size_t k = 0; k < field.switches.size(); ++k)
        if (field.switches[k] != nullptr) *field.switches[k] = field.switchValues[k];
    if (refresh == 1) current_cell = zonnecel;
}

void CellparameterToGetVariable(int kind, const CellFieldRef& field, const std::string& argument,
                                const std::string& value, ScriptVariables& script)
{
    if (kind == CELLPAR_INT && field.i) {
        PostProcesValue(static_cast<double>(*field.i), value, script, argument);
    } else if (kind == CELLPAR_REAL && field.d) {
        PostProcesValue(*field.d, value, script, argument);
    } else if (kind == CELLPAR_TEXT && field.s) {
        std::string text = field.s->substr(0, SCRIPT_PATH_LENGTH);
        RemoveCommentsFromValue(text);
        script.filename = text;
    }
}
