// The device quantities a user can give (in a definition or material file, with the script's set
// command, in an editor or as a batch key), described once: a row per quantity with its name, its
// key in a definition file, its unit there and the factor from that unit to SI, the range a value
// must lie in, the member of its record that holds it, its batch code and its part of a script
// path. Every place where such a value enters checks it against its row, so a value is judged the
// same way wherever it comes from, and a value outside the range is refused with the field, the
// value and the range, never stored. The unit conversion, the normalisation's copies, the batch
// keys and the script paths find a quantity's member through its row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/calcrecords.h"
#include "model/records.h"
#include "model/workpoint.h"

struct QuantityFileLine;   // how its line is written in the files (model/quantitylines.h)

// The size of a device quantity's value in its user unit: at most kLargestQuantityValue, and at
// least kSmallestQuantityValue unless it is 0. Within these sizes the value stays a normal number
// in every unit it is written in (the factors between the units lie within 1e-12 and 1e12) and in
// the fixed form its line stays within what a reader reads whole, so a file the program writes
// reads back what it took.
inline constexpr double kLargestQuantityValue = 1e100;
inline constexpr double kSmallestQuantityValue = 1e-100;

// The range of a quantity. Every value must be a finite number besides.
enum class ValueRange {
    Finite,        // any finite number: a number read before its quantity is known
    Any,           // -1e100 to 1e100: energies, affinities
    NotNegative,   // 0, or 1e-100 to 1e100: doping densities, recombination constants, absorption
    Positive,      // 1e-100 to 1e100: thicknesses, band gaps, permittivities, densities of states,
                   // mobilities, masses, velocities (quantities that are divided by)
    Fraction,      // 0 to 1: compositions, reflectances and transmissions, occupied fractions
    // The working point's own bands, the ranges its panels offer:
    Temperature,   // 1 to 2000 (K): below 1 K the Boltzmann factors of any gap underflow; above
                   // 2000 K no cell material is solid
    Bias,          // -1000 to 1000 (V)
    Frequency,     // more than 0 (a conductance is divided by the angular frequency), at most 1e18 (Hz)
};

// The record a quantity belongs to. Records share key names ("Relative electron mass" of a layer
// and of a contact), so a quantity is looked up within its record.
enum class QuantityRecord {
    Material,         // a layer's material (with the layer's composition and absorption)
    Contact,          // a front or back contact
    BulkDefect,       // a defect of a layer (each of its levels)
    Metastable,       // a metastable transition between two defects of a layer
    InterfaceDefect,  // a defect at an interface between two layers
    Interface,        // an interface between two layers (its intraband tunnelling)
    WorkPoint,        // the working point of a calculation (a record of the application)
};

// The runs of a layer's graded material lines in the files: each run stands between lines of
// another kind, so a new graded quantity names its run and its place in it.
enum class DefinitionRun {
    None,
    BeforeMasses,       // after the composition
    TunnellingMasses,   // after the line "Tunneling in layer"
    AfterMasses,        // before the absorption
};
enum class MaterialRun {
    None,
    BeforeDoping,       // after the thickness
    Doping,             // written only when the doping is
    AfterTunnelling,    // after the line "Tunneling in layer"
};
template <class Run>
struct FilePlace {
    Run run = Run::None;
    int place = 0;   // lines of one run are written by rising place
};

// A row of the table. At most one member pointer is set, the one of the row's record; a row
// without any (absorption, the working point, the front reflection) has its value elsewhere. A
// defect's energies are members of its EnergyType (`energy`); a layer's composition is a member
// of the layer, its absorption's grading and model constants members of its Absorption; a level's
// optical-capture model parameters members of the level's record of either carrier.
struct DeviceQuantity {
    const char* name;       // the quantity, as reports name it
    const char* fileKey;    // the key of its line in a definition file (SI units) or material file (user units)
    const char* userUnit;   // the unit in which editors, batch keys and the script give it ("" none)
    double userToSI;        // a value in userUnit times this is the value in SI units
    ValueRange range;
    QuantityRecord record = QuantityRecord::Material;
    // Its batch code: level 2 for a quantity of a material, contact or interface, level 3 for one
    // of a defect, transition or interface defect, level 1 for the working point; -1 none.
    int batchCode = -1;
    // True when its definition-file key is matched with its case ("Na" is not "NA" or "name").
    bool fileKeyExact = false;
    // True for the width of a defect's energy distribution: its range holds for a distribution,
    // while a single level has no width, so any width of 0 or more is taken there.
    bool widthOfDistribution = false;
    // Its part of a script path after the record's own ("Eg" of 'layer1.Eg', "tunneling.me" of
    // 'contactleft.tunneling.me'); matched part by part from the start, case ignored; null none.
    const char* scriptKey = nullptr;
    // False for a row no editor shows (an older field derived from another); an editor judges
    // the rows of its record that it shows when its panel is accepted.
    bool editorControl = true;
    // The narrower band an editor's field gives the quantity, in the user unit (both 0: none but
    // the range). What a person sets up (an editor, the batch and recorder set-ups) lies within it;
    // files and scripts take the whole range, so that a file read once is read as it was.
    struct Band {
        double least = 0.0, most = 0.0;
    } editorBand{};

    Profile MaterialParameters::*profile = nullptr;
    double MaterialParameters::*number = nullptr;
    double ContactParameters::*contact = nullptr;
    double BulkRecombinationParameters::*level = nullptr;
    Profile BulkRecombinationParameters::*levelProfile = nullptr;
    double EnergyType::*energy = nullptr;
    double MetaStableDefectParameters::*meta = nullptr;
    Profile MetaStableDefectParameters::*metaProfile = nullptr;
    double InterfaceRecombinationParameters::*ifDefect = nullptr;
    double InterfaceParameters::*iface = nullptr;
    double WorkPoint::*workPoint = nullptr;
    Profile LayerParameters::*layerProfile = nullptr;
    Profile Absorption::*absorptionProfile = nullptr;
    double Absorption::*absorptionNumber = nullptr;
    // A parameter of the model of a level's optical capture of one carrier.
    OpticalCaptureProperties BulkRecombinationParameters::*carrier = nullptr;
    double OpticalCaptureProperties::*optical = nullptr;
    // The copy of a graded material quantity in the calculation parameters, one per layer.
    std::array<Profile, MAX_LAYERS> CalculationParameters::*solverProfile = nullptr;
    // Its line in the definition and material files; nullptr when the writers write none.
    const QuantityFileLine* fileLine = nullptr;
    // The id its graded profile is known by (Profile::quantity, QUANTITY_EG ...); QUANTITY_NONE for
    // a row without one.
    int profileId = QUANTITY_NONE;
    // Its slot in a short layer's material profiles (ShortLayer::materialProfile, SHORT_EG ...);
    // -1 for a row the short summary does not keep.
    int shortSlot = -1;
    // Where a graded material quantity's line stands among a layer's lines in a definition file
    // (both writers) and in a material file.
    FilePlace<DefinitionRun> definitionPlace{};
    FilePlace<MaterialRun> materialPlace{};
    // Its keyword at its batch code's level in the batch, fit and all-settings files ("bandgap",
    // "sigma_p" and a tab); nullptr for a row without a batch code. Stored files hold these words,
    // so a row's keyword never changes.
    const char* batchKeyword = nullptr;
    // How the batch names it, each text with its unit as the batch has always shown it: its entry
    // in the set-up's list of keys, the description of a batch row and the heading of its column
    // in the results; nullptr where the batch shows none.
    const char* batchEntry = nullptr;
    const char* batchText = nullptr;
    const char* batchLabel = nullptr;
    // Its place in the batch set-up's list of a layer's material quantities (by rising place);
    // 0 for a row that list does not offer among them.
    int batchListPlace = 0;
    // The layer editor's controls of a graded material quantity: its pure-A and pure-B fields, its
    // law ring and, for a quantity that may be graded on position instead (the doping), the ring
    // that chooses; 0 where the editor has none.
    struct LayerEditorControls {
        int pureA = 0, pureB = 0, law = 0, mode = 0;
    } layerEditor{};
    // How the grading editor shows such a quantity: the property its graph is titled with ("band
    // gap Eg") and the unit of its axis (UTF-8, as shown); the symbol its four values are
    // labelled with ("Eg left:  Eg(x=0), [eV]") and the name that begins those labels where it
    // is not the symbol; whether the labels end with the unit; its numbers in fixed or
    // scientific notation and their digits. A row without them is shown by its name and unit.
    struct GradingEditorTexts {
        const char* property = nullptr;
        const char* unit = nullptr;
        const char* symbol = nullptr;
        const char* labelName = nullptr;
        bool unitInLabels = true;
        bool scientific = false;
        int precision = 4;
    } gradingEditor{};
    // How the list of open editors names the grading editor of a graded quantity of a layer ("band
    // gap Eg(y)"); nullptr for a row no grading editor edits.
    const char* gradingName = nullptr;
    // How the check of referenced files names a missing grading file of a layer's profile, and
    // the place of that line among the layer's grading-file lines (by rising place); nullptr for
    // a row whose grading file it does not examine.
    const char* gradingFileText = nullptr;
    int gradingFilePlace = 0;
};

// The graded material rows the layer editor shows, each with its controls, in the table's order.
std::span<const DeviceQuantity* const> LayerEditorRows();
// The rows of a layer's profiles whose grading files the check of referenced files examines, in
// the order it lists them.
std::span<const DeviceQuantity* const> GradingFileRows();

// The handle of each row, generated with the rows (model/quantity_rows.h): a row is reached by
// its handle, so a misspelt quantity does not compile.
enum class QuantityRow : int {
#define QUANTITY_ROW(handle, ...) handle,
#include "model/quantity_rows.h"
#undef QUANTITY_ROW
};

// Every row, in the table's order.
std::span<const DeviceQuantity> DeviceQuantities();
// The row of the handle.
const DeviceQuantity& Quantity(QuantityRow row);

// A row added after the built ones for as long as this guard lives, seen by every lookup and walk
// of the table as a built row is: how a test stands up a new quantity and sees each path obey its
// row. The built rows stay where they are. A row whose name or key a row of its record already
// has, whose profile id a row has, whose batch code or keyword (case ignored) a row has at the same
// level of a key, or that has a batch code but no keyword, is refused (std::invalid_argument), and
// so is a row beyond the table's room (std::length_error). Guards end in the reverse order of
// their making.
class AddedQuantityRow {
public:
    explicit AddedQuantityRow(const DeviceQuantity& row);
    ~AddedQuantityRow();
    AddedQuantityRow(const AddedQuantityRow&) = delete;
    AddedQuantityRow& operator=(const AddedQuantityRow&) = delete;
    // The row as the table holds it.
    const DeviceQuantity& Row() const;

private:
    std::size_t index_ = 0;
};

// The quantity of the given name or file key (exact) in the record; nullptr when none.
const DeviceQuantity* FindDeviceQuantity(std::string_view name, QuantityRecord record = QuantityRecord::Material);
// The row of the profile id (QUANTITY_EG ...); nullptr for QUANTITY_NONE or an unknown id.
const DeviceQuantity* QuantityOfProfile(int profileId);
// The quantity of the record with the batch code; nullptr when none.
const DeviceQuantity* QuantityOfBatchCode(QuantityRecord record, int code);
// The level of a batch key at which the row's code and keyword stand: 1 for the working point, 2
// for a quantity of a material, contact or interface, 3 for one of a defect, transition or
// interface defect.
int BatchKeyLevel(const DeviceQuantity& q);
// The graded material quantity whose file key begins a line of a definition or material file
// (with its case where the row says so; the tunnelling masses only when asked for); nullptr when
// none.
const DeviceQuantity* GradedMaterialLine(std::string_view line, bool withMasses);
// True when the row's value is a graded profile (it has parts a batch key can name, and a file).
bool IsGradedQuantity(const DeviceQuantity& q);

// The graded profile of a material row in a layer's material; nullptr for another row.
Profile* MaterialProfile(MaterialParameters& m, const DeviceQuantity& q);
const Profile* MaterialProfile(const MaterialParameters& m, const DeviceQuantity& q);
// The graded profile of a material row in a layer: its material's, its composition or its
// absorption's grading; nullptr for another row.
Profile* LayerQuantityProfile(LayerParameters& layer, const DeviceQuantity& q);
const Profile* LayerQuantityProfile(const LayerParameters& layer, const DeviceQuantity& q);
// The number a row holds in its record, nullptr when the row has none there (a graded row, or a
// row of another record). A defect's energies are found in its EnergyType.
double* QuantityNumber(MaterialParameters& m, const DeviceQuantity& q);
double* QuantityNumber(ContactParameters& c, const DeviceQuantity& q);
double* QuantityNumber(BulkRecombinationParameters& level, const DeviceQuantity& q);
double* QuantityNumber(MetaStableDefectParameters& t, const DeviceQuantity& q);
double* QuantityNumber(InterfaceRecombinationParameters& d, const DeviceQuantity& q);
double* QuantityNumber(InterfaceParameters& f, const DeviceQuantity& q);
template <class Record>
const double* QuantityNumber(const Record& r, const DeviceQuantity& q)
{
    return QuantityNumber(const_cast<Record&>(r), q);
}

// The range of law parameter 1, 2 or 3 of a graded profile under its law: the decay lengths of the
// exponential law, the two exponents of the Beta law and the exponent of the power law must be
// more than 0; any other parameter may be any finite number.
ValueRange ProfileParameterRange(int law, int parameter);
// Why the value given for the field is refused by the range, in the form of QuantityRefusal but
// without a unit ("Na (law parameter 2): 0 lies outside its range (more than 0)"); nothing when
// the value lies in it.
std::optional<std::string> ValueRefusal(double value, ValueRange range, std::string_view field);

// The range of a defect's row for a defect of the given energy distribution.
ValueRange QuantityRange(const DeviceQuantity& q, const EnergyType& energy);

// True when the value is finite and within the range.
bool InValueRange(double value, ValueRange range);
// "-1e100 to 1e100", "0, or 1e-100 to 1e100", "1e-100 to 1e100", "0 to 1" or a working point's band.
std::string ValueRangeText(ValueRange range);
// Why a value given in the user's unit is refused, naming the field, the value and the range ("Eg:
// -1 lies outside its range (more than 0 eV)"); nothing when the value is taken. A value whose SI
// value is no finite number (1e308 /cm3) is refused too: no file could hold it.
std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, std::string_view field = {});
// The same for a quantity of a defect of the given energy distribution.
std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, const EnergyType& energy,
                                           std::string_view field = {});
// Why a value a person sets up (an editor's field, a row of the batch set-up) is refused: the range,
// and the band an editor's field gives the quantity where it has one ("thickness: 1e-06 lies outside
// its range (1e-05 to 1e+06 um)").
std::optional<std::string> SetUpRefusal(const DeviceQuantity& q, double value, std::string_view field = {});
// The band alone: why a value within the range is refused by the band of an editor's field.
std::optional<std::string> EditorBandRefusal(const DeviceQuantity& q, double value, std::string_view field = {});
