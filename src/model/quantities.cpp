#include "model/quantities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "model/batchcodes.h"
#include "model/batchrecords.h"
#include "model/units.h"
#include "platform/fmtio.h"
#include "model/defects.h"
#include "model/physical_constants.h"
#include "model/quantitylines.h"
#include "panel_ids.h"
#include "platform/numbertext.h"

namespace {

using M = MaterialParameters;
using B = BulkRecombinationParameters;
using T = MetaStableDefectParameters;
using I = InterfaceRecombinationParameters;
using R = QuantityRecord;
using C = CalculationParameters;

// One constructor per record, so that a row names only what its record has.
constexpr DeviceQuantity Graded(const char* name, const char* key, const char* unit, double factor, ValueRange range,
                                Profile M::*member, std::array<Profile, MAX_LAYERS> CalculationParameters::*copy,
                                int code, const char* script)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Material, code};
    q.scriptKey = script;
    q.profile = member;
    q.solverProfile = copy;
    return q;
}
// A row whose file key is matched with its case.
constexpr DeviceQuantity Exact(DeviceQuantity q)
{
    q.fileKeyExact = true;
    return q;
}
constexpr DeviceQuantity Contact(const char* name, const char* key, const char* unit, double factor,
                                 ValueRange range, double ContactParameters::*member, int code, const char* script)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Contact, code};
    q.scriptKey = script;
    q.contact = member;
    return q;
}
constexpr DeviceQuantity Level(const char* name, const char* key, const char* unit, double factor, ValueRange range,
                               double B::*member, int code = BP_NONE, const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::BulkDefect, code};
    q.scriptKey = script;
    q.level = member;
    return q;
}
constexpr DeviceQuantity Energy(R record, const char* name, const char* key, ValueRange range,
                                double EnergyType::*member, int code, const char* script)
{
    DeviceQuantity q{name, key, "eV", 1.0, range, record, code};
    q.scriptKey = script;
    q.energy = member;
    return q;
}
constexpr DeviceQuantity Transition(const char* name, const char* key, const char* unit, double factor,
                                    ValueRange range, double T::*member, int code = BP_NONE,
                                    const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::Metastable, code};
    q.scriptKey = script;
    q.meta = member;
    return q;
}
constexpr DeviceQuantity IfDefect(const char* name, const char* key, const char* unit, double factor,
                                  ValueRange range, double I::*member, int code = BP_NONE,
                                  const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, factor, range, R::InterfaceDefect, code};
    q.scriptKey = script;
    q.ifDefect = member;
    return q;
}
constexpr DeviceQuantity Interface(const char* name, const char* key, double InterfaceParameters::*member, int code,
                                   const char* script)
{
    DeviceQuantity q{name, key, "", 1.0, ValueRange::Positive, R::Interface, code};
    q.scriptKey = script;
    q.iface = member;
    return q;
}
constexpr DeviceQuantity Working(const char* name, const char* key, const char* unit, double factor,
                                 ValueRange range, double WorkPoint::*member, int code)
{
    DeviceQuantity q{name, key, unit, factor, range, R::WorkPoint, code};
    q.workPoint = member;
    return q;
}

// The composition of a layer and the grading of its absorption edge: profiles of the layer.
constexpr DeviceQuantity Composition()
{
    DeviceQuantity q{"composition", "composition grading", "", 1.0, ValueRange::Fraction, R::Material, BP2_COMPOSITION};
    q.scriptKey = "composition";
    q.layerProfile = &LayerParameters::composition;
    return q;
}
constexpr DeviceQuantity AbsorptionEdge()
{
    DeviceQuantity q{"absorption grading", "absorption grading", "nm", 1.0, ValueRange::Positive, R::Material,
                     BP2_ABS_INTERPOLATION};
    q.fileKeyExact = true;
    q.absorptionProfile = &Absorption::profile;
    return q;
}
// A constant of the absorption model of a pure material.
constexpr DeviceQuantity AbsorptionConstant(const char* name, const char* key, const char* unit,
                                            double Absorption::*member, int code, const char* script = nullptr)
{
    DeviceQuantity q{name, key, unit, FACTOR_ABSORPTION, ValueRange::NotNegative, R::Material, code};
    q.fileKeyExact = true;
    q.scriptKey = script;
    q.absorptionNumber = member;
    return q;
}
// A parameter of the optical-capture model of a level for one carrier.
constexpr DeviceQuantity OpticalCapture(const char* name, const char* key, const char* unit, ValueRange range,
                                        OpticalCaptureProperties BulkRecombinationParameters::*carrier,
                                        double OpticalCaptureProperties::*parameter, int code)
{
    DeviceQuantity q{name, key, unit, 1.0, range, R::BulkDefect, code};
    q.fileKeyExact = true;
    q.carrier = carrier;
    q.optical = parameter;
    return q;
}

constexpr DeviceQuantity NotEdited(DeviceQuantity q)
{
    q.editorControl = false;
    return q;
}

constexpr DeviceQuantity WidthOfDistribution(DeviceQuantity q)
{
    q.widthOfDistribution = true;
    return q;
}

constexpr DeviceQuantity Thickness()
{
    DeviceQuantity q{"thickness", "d", "um", FACTOR_THICKNESS, ValueRange::Positive, R::Material, BP2_THICKNESS};
    q.scriptKey = "thickness";
    q.number = &M::thickness;
    q.editorBand = {1e-5, 1e6};
    return q;
}
constexpr DeviceQuantity Absorption()
{
    // The absorption coefficients of a file or a model; no member of its own (a table of them,
    // or the model's four constants, each with a batch code of its own).
    return {"absorption", "absorption", "/cm", FACTOR_ABSORPTION, ValueRange::NotNegative};
}
constexpr DeviceQuantity TotalDensity()
{
    DeviceQuantity q{"Nt", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, R::BulkDefect, BP3_NT_TOTAL};
    q.scriptKey = "Ntotal";
    q.levelProfile = &B::Nt;
    return q;
}
constexpr DeviceQuantity TransitionDensity()
{
    DeviceQuantity q{"Ntotal", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, R::Metastable, BP3_META_NT};
    q.scriptKey = "Ntotal";
    q.metaProfile = &T::Ntotal;
    return q;
}

// The lines of the files. The formats are those the files have always had, and a file written
// again must stay the same to the byte, so rows of one kind may differ in their formats.
constexpr NumberFormat Fixed(int width, int precision) { return {width, precision, false}; }
constexpr NumberFormat Exponent(int width, int precision) { return {width, precision, true}; }

constexpr QuantityFileLine kThicknessLine{"[m]", "[\xB5m]", Exponent(9, 3)};
constexpr QuantityFileLine kRelativeLine{"[-]", "[-]", Fixed(13, 6)};
constexpr QuantityFileLine kEnergyProfileLine{"[eV]", "[eV]", Fixed(10, 6)};
constexpr QuantityFileLine kDensityOfStatesLine{"[/m^3]", "[/cm^3]", Exponent(13, 6)};
constexpr QuantityFileLine kMobilityLine{"[m^2/Vs]", "[cm^2/Vs]", Exponent(13, 6)};
constexpr QuantityFileLine kDopingLine{"[/m^3]", "[/cm^3]", Exponent(13, 6), {}, {}, nullptr,
                                       GradingInKey::XYOrUniform};
constexpr QuantityFileLine kThermalVelocityLine{"[m/s]", "[cm/s]", Exponent(10, 3)};
constexpr QuantityFileLine kLayerMassLine{"[-]", "[-]", Exponent(13, 6), Exponent(12, 4)};
constexpr QuantityFileLine kRadiativeLine{"[m^3/s]", "[cm^3/s]", Exponent(13, 6)};
constexpr QuantityFileLine kAugerLine{"[m^6/s]", "[cm^6/s]", Exponent(13, 6)};

constexpr QuantityFileLine kSurfaceVelocityLine{"[m/s]", nullptr, Exponent(10, 3), {}, Exponent(9, 3)};
constexpr QuantityFileLine kWorkFunctionLine{"[eV]", nullptr, Fixed(8, 4), {}, Fixed(5, 2)};
constexpr QuantityFileLine kContactMassLine{"", nullptr, Exponent(9, 2), Exponent(12, 4)};

constexpr QuantityFileLine kDefectDensityLine{"[/m^3]", "[/cm^3]", Exponent(13, 6), {}, {}, nullptr,
                                              GradingInKey::XYOrUniform};
constexpr QuantityFileLine kCrossSectionLine{"[m^2]", "[cm^2]", Exponent(9, 3)};
constexpr QuantityFileLine kLevelEnergyLine{"[eV]", "[eV]", Fixed(7, 3)};
constexpr QuantityFileLine kWidthLine{"[eV]", "[eV]", Fixed(7, 4)};
constexpr QuantityFileLine kOlderDensityLine{"[/m^3]", nullptr, Exponent(9, 3), {}, {}, "[/m^3 eV]"};

constexpr QuantityFileLine kTransitionDensityLine{"[1/m3]", "[1/cm3]", Exponent(10, 3), {}, {}, nullptr,
                                                  GradingInKey::XOrY};
constexpr QuantityFileLine kActivationEnergyLine{"[eV]", "[eV]", Fixed(7, 3)};
constexpr QuantityFileLine kFrequencyLine{"[Hz]", "[Hz]", Exponent(9, 3)};

constexpr QuantityFileLine kSheetDensityLine{"[/m^2]", nullptr, Exponent(9, 3), {}, {}, "[/m^2.eV]"};
constexpr QuantityFileLine kInterfaceCrossSectionLine{"[m^2]", nullptr, Exponent(9, 3)};
constexpr QuantityFileLine kInterfaceEnergyLine{"[eV]", nullptr, Fixed(5, 2)};
constexpr QuantityFileLine kInterfaceMassLine{"", nullptr, Exponent(9, 2), Fixed(5, 2)};

constexpr QuantityFileLine kWorkingPointLine{"", nullptr, Exponent(14, 6)};
constexpr QuantityFileLine kFrontReflectionLine{"", nullptr, Fixed(12, 8)};
constexpr QuantityFileLine kFrontTransmissionLine{"", nullptr, Exponent(11, 4)};

constexpr QuantityFileLine kCompositionLine{"[-]", nullptr, Fixed(9, 5)};
constexpr QuantityFileLine kAbsorptionEdgeLine{"[nm]", "[nm]", Fixed(8, 2)};
constexpr QuantityFileLine kAbsorptionALine{"[/(m*sqrt(eV))]", "[1/(cm*sqrt(eV))]", Exponent(9, 3)};
constexpr QuantityFileLine kAbsorptionBLine{"[sqrt(eV)/m]", "[sqrt(eV)/cm]", Exponent(9, 3)};
constexpr QuantityFileLine kFilterLine{"", nullptr, Exponent(14, 8), {}, {}, nullptr, GradingInKey::No, ": "};
constexpr QuantityFileLine kOlderLengthLine{"[m]", nullptr, Exponent(9, 3)};
constexpr QuantityFileLine kOpticalCaptureLine{"", "", Fixed(0, 0), {}, {}, nullptr, GradingInKey::No, ": "};
constexpr QuantityFileLine kInitialFractionLine{"", "", Exponent(9, 2), {}, {}, nullptr, GradingInKey::No, " :  "};

constexpr DeviceQuantity Written(DeviceQuantity q, const QuantityFileLine& line)
{
    q.fileLine = &line;
    return q;
}

// A graded material quantity's places among a layer's lines in a definition and a material file.
constexpr DeviceQuantity Lines(DeviceQuantity q, FilePlace<DefinitionRun> definition, FilePlace<MaterialRun> material)
{
    q.definitionPlace = definition;
    q.materialPlace = material;
    return q;
}
// A quantity's keyword in the files that store batch keys.
constexpr DeviceQuantity Keyword(DeviceQuantity q, const char* keyword)
{
    q.batchKeyword = keyword;
    return q;
}
// How the batch names a quantity: its keyword in the files, its entry in the set-up's list, its
// row's description and its column's heading.
constexpr DeviceQuantity Batch(DeviceQuantity q, const char* keyword, const char* entry, const char* text,
                               const char* label)
{
    q.batchKeyword = keyword;
    q.batchEntry = entry;
    q.batchText = text;
    q.batchLabel = label;
    return q;
}
// A material quantity the batch set-up lists for a layer, at its place in that list.
constexpr DeviceQuantity Listed(DeviceQuantity q, int place)
{
    q.batchListPlace = place;
    return q;
}
constexpr auto BEFORE_MASSES = DefinitionRun::BeforeMasses;
constexpr auto MASSES = DefinitionRun::TunnellingMasses;
constexpr auto AFTER_MASSES = DefinitionRun::AfterMasses;
constexpr auto BEFORE_DOPING = MaterialRun::BeforeDoping;
constexpr auto DOPING = MaterialRun::Doping;
constexpr auto AFTER_TUNNELLING = MaterialRun::AfterTunnelling;

constexpr auto NN = ValueRange::NotNegative;
constexpr auto POS = ValueRange::Positive;
constexpr auto ANY = ValueRange::Any;
constexpr auto FRACTION = ValueRange::Fraction;

// How the grading editor shows a quantity: its property, unit and symbol, its numbers in fixed
// notation with 4 digits or in scientific notation with 3.
using GradingTexts = DeviceQuantity::GradingEditorTexts;
constexpr GradingTexts Fixed4(const char* property, const char* unit, const char* symbol)
{
    return {property, unit, symbol};
}
constexpr GradingTexts Scientific3(const char* property, const char* unit, const char* symbol)
{
    GradingTexts t{property, unit, symbol};
    t.scientific = true;
    t.precision = 3;
    return t;
}
// Labels of its values that begin with another name than the symbol, or that show no unit.
constexpr GradingTexts LabelledAs(GradingTexts t, const char* name)
{
    t.labelName = name;
    return t;
}
constexpr GradingTexts UnitlessLabels(GradingTexts t)
{
    t.unitInLabels = false;
    return t;
}

// A graded material quantity the layer editor shows, with its fields and law ring and how its
// grading editor shows it; the doping also with the ring that grades it on the composition or on
// position.
constexpr DeviceQuantity Edited(DeviceQuantity q, int pureA, int pureB, int law, GradingTexts shown, int mode = 0)
{
    q.layerEditor = {pureA, pureB, law, mode};
    q.gradingEditor = shown;
    return q;
}
// A graded quantity of a layer with a grading editor, and how the list of open editors names it.
constexpr DeviceQuantity GradingNamed(DeviceQuantity q, const char* name)
{
    q.gradingName = name;
    return q;
}
// A layer profile whose grading file the check of referenced files examines: the text that names
// a missing one and its place among the layer's lines.
constexpr DeviceQuantity Checked(DeviceQuantity q, int place, const char* text)
{
    q.gradingFilePlace = place;
    q.gradingFileText = text;
    return q;
}
#define LAYER_FIELDS(k) PANEL_LAYERDEF_##k##A, PANEL_LAYERDEF_##k##B, PANEL_LAYERDEF_##k##LAW

// A row with a profile id and, maybe, a short-cell slot.
constexpr DeviceQuantity Profiled(DeviceQuantity q, int profileId, int shortSlot)
{
    q.profileId = profileId;
    q.shortSlot = shortSlot;
    return q;
}

#define SHORT_SLOT_SHORT(name) SHORT_##name
#define SHORT_SLOT_NO_SHORT(name) -1
constexpr DeviceQuantity kQuantities[] = {
#define QUANTITY_ROW(handle, ...) __VA_ARGS__,
#define PROFILE_ROW(handle, name, id, slot, ...) Profiled(__VA_ARGS__, QUANTITY_##name, SHORT_SLOT_##slot(name)),
#include "model/quantity_rows.h"
#undef PROFILE_ROW
#undef QUANTITY_ROW
};
#undef SHORT_SLOT_SHORT
#undef SHORT_SLOT_NO_SHORT
#undef LAYER_FIELDS

// The table the lookups walk: the built rows, then room for rows a test fixture adds for a while
// (AddedQuantityRow). The built rows are copied in before the program starts and never move, so a
// reference to a row stays valid while rows come and go behind them.
constexpr std::size_t kBuiltRows = std::size(kQuantities);
constexpr std::size_t kRoomForAddedRows = 4;
constexpr std::size_t kTableCapacity = kBuiltRows + kRoomForAddedRows;
constinit std::array<DeviceQuantity, kTableCapacity> gTable = [] {
    std::array<DeviceQuantity, kTableCapacity> table{};
    for (std::size_t i = 0; i < kBuiltRows; ++i) table[i] = kQuantities[i];
    return table;
}();
std::size_t gAddedRows = 0;

std::span<const DeviceQuantity> Rows() { return {gTable.data(), kBuiltRows + gAddedRows}; }

// Profile ids are small numbers; a row's id is found through this index.
constexpr int kProfileIdLimit = 64;
static_assert([] {
    for (const DeviceQuantity& q : kQuantities)
        if (q.profileId >= kProfileIdLimit) return false;
    return true;
}());
// The sizes a value may have (kLargestQuantityValue) hold it a normal number in every unit only
// while the factors between a row's units stay within these.
static_assert([] {
    for (const DeviceQuantity& q : kQuantities)
        if (!(q.userToSI >= 1e-12 && q.userToSI <= 1e12)) return false;
    return true;
}());

// Stored files name a batch key by its keywords, so a row with a code has a keyword, and a row
// without a code none.
static_assert([] {
    for (const DeviceQuantity& q : kQuantities)
        if ((q.batchCode == BP_NONE) != (q.batchKeyword == nullptr)) return false;
    return true;
}());

// What is found once from the rows rather than by a walk on every call: the layer editor's rows,
// the rows whose grading files the file check examines (in the order of its lines) and the row of
// each profile id. Made again whenever a row is added or dropped.
struct RowIndex {
    bool made = false;
    std::array<const DeviceQuantity*, kTableCapacity> editorRows{};
    std::size_t editorRowCount = 0;
    std::array<const DeviceQuantity*, kTableCapacity> gradingFileRows{};
    std::size_t gradingFileRowCount = 0;
    std::array<const DeviceQuantity*, kProfileIdLimit> rowOfProfile{};
};
RowIndex gIndex;

const RowIndex& Index()
{
    if (!gIndex.made) {
        gIndex = RowIndex{};
        for (const DeviceQuantity& q : Rows()) {
            if (q.layerEditor.law != 0) gIndex.editorRows[gIndex.editorRowCount++] = &q;
            if (q.gradingFileText != nullptr) gIndex.gradingFileRows[gIndex.gradingFileRowCount++] = &q;
            if (q.profileId >= 0) gIndex.rowOfProfile[static_cast<std::size_t>(q.profileId)] = &q;
        }
        std::stable_sort(gIndex.gradingFileRows.begin(), gIndex.gradingFileRows.begin() + gIndex.gradingFileRowCount,
                         [](const DeviceQuantity* x, const DeviceQuantity* y) {
                             return x->gradingFilePlace < y->gradingFilePlace;
                         });
        gIndex.made = true;
    }
    return gIndex;
}

// True when both words are there and equal, case ignored.
bool SameWord(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

const DeviceQuantity* FindDeviceQuantity(std::string_view name, QuantityRecord record)
{
    for (const DeviceQuantity& q : Rows())
        if (q.record == record && (name == q.name || name == q.fileKey)) return &q;
    return nullptr;
}

std::span<const DeviceQuantity> DeviceQuantities() { return Rows(); }

const DeviceQuantity& Quantity(QuantityRow row) { return gTable[static_cast<std::size_t>(row)]; }

std::span<const DeviceQuantity* const> LayerEditorRows()
{
    const RowIndex& index = Index();
    return {index.editorRows.data(), index.editorRowCount};
}
std::span<const DeviceQuantity* const> GradingFileRows()
{
    const RowIndex& index = Index();
    return {index.gradingFileRows.data(), index.gradingFileRowCount};
}

const DeviceQuantity* QuantityOfProfile(int profileId)
{
    if (profileId < 0 || profileId >= kProfileIdLimit) return nullptr;
    return Index().rowOfProfile[static_cast<std::size_t>(profileId)];
}

const DeviceQuantity* QuantityOfBatchCode(QuantityRecord record, int code)
{
    if (code == BP_NONE) return nullptr;
    for (const DeviceQuantity& q : Rows())
        if (q.record == record && q.batchCode == code) return &q;
    return nullptr;
}

const DeviceQuantity* GradedMaterialLine(std::string_view line, bool withMasses)
{
    const auto begins = [&](std::string_view key, bool exact) {
        return exact ? line.starts_with(key) : BeginsWithNoCase(line, key);
    };
    for (const DeviceQuantity& q : Rows()) {
        if (q.record != QuantityRecord::Material || q.profile == nullptr) continue;
        if (!withMasses && (q.profile == &M::m_e || q.profile == &M::m_h)) continue;
        if (begins(q.fileKey, q.fileKeyExact)) return &q;
    }
    return nullptr;
}

int BatchKeyLevel(const DeviceQuantity& q)
{
    switch (q.record) {
    case QuantityRecord::WorkPoint: return 1;
    case QuantityRecord::BulkDefect:
    case QuantityRecord::Metastable:
    case QuantityRecord::InterfaceDefect: return 3;
    default: return 2;
    }
}

AddedQuantityRow::AddedQuantityRow(const DeviceQuantity& row)
{
    if (gAddedRows == kRoomForAddedRows) throw std::length_error("the table of quantities has no room for another row");
    if (row.batchCode != BP_NONE && (row.batchKeyword == nullptr || *row.batchKeyword == '\0'))
        throw std::invalid_argument(std::string("a row with a batch code needs a keyword: ") + row.name);
    // A lookup by name, batch code or profile id finds the first row that fits: a row that
    // shares one of them with a row before it would never be found by it.
    for (const DeviceQuantity& q : Rows()) {
        const bool sameRecord = q.record == row.record;
        if (sameRecord && (std::string_view(q.name) == row.name || std::string_view(q.fileKey) == row.fileKey))
            throw std::invalid_argument(std::string("a row of that record already has the name or key of ") + row.name);
        // A batch key is written and read by its code and keyword at its level alone.
        const bool sameLevel = q.batchCode != BP_NONE && BatchKeyLevel(q) == BatchKeyLevel(row);
        if (sameLevel && row.batchCode != BP_NONE &&
            (q.batchCode == row.batchCode || SameWord(q.batchKeyword, row.batchKeyword)))
            throw std::invalid_argument(std::string("a row already has the batch code or keyword of ") + row.name);
        if (row.profileId >= 0 && q.profileId == row.profileId)
            throw std::invalid_argument(std::string("a row already has the profile id of ") + row.name);
    }
    if (row.profileId >= kProfileIdLimit) throw std::invalid_argument(std::string("too large a profile id for ") + row.name);
    index_ = kBuiltRows + gAddedRows;
    gTable[index_] = row;
    ++gAddedRows;
    gIndex.made = false;
}

AddedQuantityRow::~AddedQuantityRow()
{
    // Rows go in the reverse order of their coming, so that no row moves while another is held.
    if (index_ + 1 != kBuiltRows + gAddedRows) {
        std::fputs("AddedQuantityRow: rows must be dropped in the reverse order of their adding\n", stderr);
        std::abort();
    }
    gTable[index_] = DeviceQuantity{};
    --gAddedRows;
    gIndex.made = false;
}

const DeviceQuantity& AddedQuantityRow::Row() const { return gTable[index_]; }

bool IsGradedQuantity(const DeviceQuantity& q)
{
    return q.profile != nullptr || q.levelProfile != nullptr || q.metaProfile != nullptr;
}

Profile* MaterialProfile(MaterialParameters& m, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Material && q.profile ? &(m.*q.profile) : nullptr;
}
const Profile* MaterialProfile(const MaterialParameters& m, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Material && q.profile ? &(m.*q.profile) : nullptr;
}

Profile* LayerQuantityProfile(LayerParameters& layer, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::Material) return nullptr;
    if (q.layerProfile) return &(layer.*q.layerProfile);
    if (q.absorptionProfile) return &(layer.material.absorption.*q.absorptionProfile);
    return MaterialProfile(layer.material, q);
}
const Profile* LayerQuantityProfile(const LayerParameters& layer, const DeviceQuantity& q)
{
    return LayerQuantityProfile(const_cast<LayerParameters&>(layer), q);
}

double* QuantityNumber(MaterialParameters& m, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::Material) return nullptr;
    if (q.number) return &(m.*q.number);
    return q.absorptionNumber ? &(m.absorption.*q.absorptionNumber) : nullptr;
}

double* QuantityNumber(ContactParameters& c, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Contact && q.contact ? &(c.*q.contact) : nullptr;
}
double* QuantityNumber(BulkRecombinationParameters& level, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::BulkDefect) return nullptr;
    if (q.level) return &(level.*q.level);
    if (q.carrier && q.optical) return &(level.*q.carrier.*q.optical);
    return q.energy ? &(level.energy.*q.energy) : nullptr;
}
double* QuantityNumber(MetaStableDefectParameters& t, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Metastable && q.meta ? &(t.*q.meta) : nullptr;
}
double* QuantityNumber(InterfaceRecombinationParameters& d, const DeviceQuantity& q)
{
    if (q.record != QuantityRecord::InterfaceDefect) return nullptr;
    if (q.ifDefect) return &(d.*q.ifDefect);
    return q.energy ? &(d.energy.*q.energy) : nullptr;
}
double* QuantityNumber(InterfaceParameters& f, const DeviceQuantity& q)
{
    return q.record == QuantityRecord::Interface && q.iface ? &(f.*q.iface) : nullptr;
}

namespace {

// A value at a limit, carried through a unit's factor and a number written to a few digits, may
// come back a few last bits beyond it; such a value is still the limit.
constexpr double kLimitSlack = 1e-9;

bool NotTooLarge(double value) { return std::fabs(value) <= kLargestQuantityValue * (1.0 + kLimitSlack); }
bool NotTooSmall(double value) { return std::fabs(value) >= kSmallestQuantityValue * (1.0 - kLimitSlack); }

}  // namespace

bool InValueRange(double value, ValueRange range)
{
    if (!std::isfinite(value)) return false;
    switch (range) {
    case ValueRange::Finite: return true;
    case ValueRange::Any: return NotTooLarge(value);
    case ValueRange::NotNegative: return value == 0.0 || (value > 0.0 && NotTooSmall(value) && NotTooLarge(value));
    case ValueRange::Positive: return value > 0.0 && NotTooSmall(value) && NotTooLarge(value);
    case ValueRange::Fraction: return value >= 0.0 && value <= 1.0;
    case ValueRange::Temperature: return value >= 1.0 && value <= 2000.0;
    case ValueRange::Bias: return value >= -1000.0 && value <= 1000.0;
    case ValueRange::Frequency: return value > 0.0 && value <= 1e18;
    }
    return false;
}

std::string ValueRangeText(ValueRange range)
{
    switch (range) {
    case ValueRange::Finite: return "any finite number";
    case ValueRange::Any: return "-1e100 to 1e100";
    case ValueRange::NotNegative: return "0, or 1e-100 to 1e100";
    case ValueRange::Positive: return "1e-100 to 1e100";
    case ValueRange::Fraction: return "0 to 1";
    case ValueRange::Temperature: return "1 to 2000";
    case ValueRange::Bias: return "-1000 to 1000";
    case ValueRange::Frequency: return "more than 0, at most 1e18";
    }
    return "";
}

ValueRange ProfileParameterRange(int law, int parameter)
{
    constexpr int kExponential = 4, kBeta = 5, kPower = 8;
    const bool shape = (law == kExponential && (parameter == 2 || parameter == 3)) ||
                       (law == kBeta && (parameter == 1 || parameter == 2)) || (law == kPower && parameter == 1);
    return shape ? ValueRange::Positive : ValueRange::Any;
}

std::optional<std::string> ValueRefusal(double value, ValueRange range, std::string_view field)
{
    if (InValueRange(value, range)) return std::nullopt;
    return std::string(field) + ": " + ShortNumber(value) + " lies outside its range (" + ValueRangeText(range) + ")";
}

ValueRange QuantityRange(const DeviceQuantity& q, const EnergyType& energy)
{
    return q.widthOfDistribution && energy.distribution == ENERGYDISTR_SINGLE ? ValueRange::NotNegative : q.range;
}

namespace {

std::optional<std::string> Refusal(const DeviceQuantity& q, double value, ValueRange range, std::string_view field)
{
    if (InValueRange(value, range) && std::isfinite(ToSI(value, q.userToSI))) return std::nullopt;
    std::string text = field.empty() ? std::string(q.name) : std::string(field);
    text += ": " + ShortNumber(value) + " lies outside its range (" + ValueRangeText(range);
    if (q.userUnit[0]) text += std::string(" ") + q.userUnit;
    return text + ")";
}

}  // namespace

std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, std::string_view field)
{
    return Refusal(q, value, q.range, field);
}

std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, const EnergyType& energy,
                                           std::string_view field)
{
    return Refusal(q, value, QuantityRange(q, energy), field);
}

std::optional<std::string> SetUpRefusal(const DeviceQuantity& q, double value, std::string_view field)
{
    if (auto why = QuantityRefusal(q, value, field)) return why;
    return EditorBandRefusal(q, value, field);
}

std::optional<std::string> EditorBandRefusal(const DeviceQuantity& q, double value, std::string_view field)
{
    const DeviceQuantity::Band& band = q.editorBand;
    if (band.least == band.most || (value >= band.least && value <= band.most)) return std::nullopt;
    std::string text = field.empty() ? std::string(q.name) : std::string(field);
    text += ": " + ShortNumber(value) + " lies outside its range (" + ShortNumber(band.least) + " to " + ShortNumber(band.most);
    if (q.userUnit[0]) text += std::string(" ") + q.userUnit;
    return text + ")";
}

const QuantityFileLine& FileLine(const DeviceQuantity& q) { return *q.fileLine; }

const char* FileUnit(const DeviceQuantity& q, QuantityWriter writer, bool perEnergy)
{
    const QuantityFileLine& line = FileLine(q);
    if (writer == QuantityWriter::Material) return line.userUnit;
    return perEnergy && line.siUnitPerEnergy ? line.siUnitPerEnergy : line.siUnit;
}

NumberFormat FileNumberFormat(const DeviceQuantity& q, QuantityWriter writer, bool rightContact)
{
    const QuantityFileLine& line = FileLine(q);
    if (rightContact && line.rightContact.width > 0) return line.rightContact;
    if (writer == QuantityWriter::Settings && line.settings.width > 0) return line.settings;
    return line.number;
}

NumberFormat CarryingFormat(NumberFormat format, double value)
{
    if (format.width == 0 && format.precision == 0 && !format.exponent) format.precision = 6;
    if (!format.exponent && value != 0.0 && std::fabs(value) < 0.5 * std::pow(10.0, -format.precision))
        format.exponent = true;
    return format;
}

double AsSavedInSI(const DeviceQuantity& q, double value)
{
    const double si = ToSI(value, q.userToSI);
    if (q.userToSI == 1.0 || q.fileLine == nullptr || !std::isfinite(si)) return si;
    if (si == 0.0 && !std::signbit(si)) return si;  // every form writes +0 as digits that read back as it
    const NumberFormat f = CarryingFormat(FileNumberFormat(q, QuantityWriter::SavedProblem), si);
    // Where the form's digits do not stand for the value, the file holds digits that read back as it.
    const FormDigits saved = FormDigitsOf(si, f.width, f.precision, f.exponent, q.userToSI);
    if (!saved.stand) return si;
    const double held = std::strtod(saved.text.c_str(), nullptr);
    return std::isfinite(held) ? held : si;
}

std::string NumberFormatText(NumberFormat format)
{
    if (format.width == 0 && format.precision == 0 && !format.exponent) return "%f";
    return "%f[w" + std::to_string(format.width) + "p" + std::to_string(format.precision) +
           (format.exponent ? "e2]" : "]");
}

namespace {

template <class Run>
std::vector<const DeviceQuantity*> RowsOf(Run run, FilePlace<Run> DeviceQuantity::*column)
{
    std::vector<const DeviceQuantity*> rows;
    for (const DeviceQuantity& q : Rows())
        if ((q.*column).run == run) rows.push_back(&q);
    std::stable_sort(rows.begin(), rows.end(), [column](const DeviceQuantity* a, const DeviceQuantity* b) {
        return (a->*column).place < (b->*column).place;
    });
    return rows;
}

}  // namespace

std::vector<const DeviceQuantity*> RowsOfRun(DefinitionRun run)
{
    return run == DefinitionRun::None ? std::vector<const DeviceQuantity*>{}
                                      : RowsOf(run, &DeviceQuantity::definitionPlace);
}

std::vector<const DeviceQuantity*> RowsOfRun(MaterialRun run)
{
    return run == MaterialRun::None ? std::vector<const DeviceQuantity*>{} : RowsOf(run, &DeviceQuantity::materialPlace);
}

std::string FileLineKey(const DeviceQuantity& q, int gradedOn)
{
    switch (FileLine(q).gradingInKey) {
    case GradingInKey::No: break;
    case GradingInKey::XYOrUniform:
        return std::string(q.fileKey) + (gradedOn == 1 ? "(x)" : gradedOn == 0 ? "(y)" : "(uniform)");
    case GradingInKey::XOrY: return std::string(q.fileKey) + (gradedOn == 1 ? "(x)" : "(y)");
    }
    return q.fileKey;
}
