// The table of device quantities, row by row: a value written through a definition file reads
// back, and so does one written through a material file where the row has a line there (a
// working-point row with a line of its own goes through the definition file to the action panel);
// the batch key of the row reads the same number in the row's user unit; a value set by
// script through the row's path is what the batch key reads and what the solver's input holds
// in SI (and, for a graded material quantity, the solver's own copy); a value outside the row's
// range is refused by set and leaves the field as it was, and a file holding it is refused too.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../problemfile/deffixtures.h"
#include "app/deffile_panels.h"
#include "batch/batchkeys.h"
#include "model/conversion.h"
#include "model/defects.h"
#include "model/quantities.h"
#include "model/quantitylines.h"
#include "problemfile/deffile.h"
#include "problemfile/material.h"
#include "problemfile/shell.h"
#include "script_fixture.h"
#include "solver/normalisation.h"

namespace {

// Writes the device as a definition file at `file` with the given writer; false when the file
// cannot be opened.
bool WriteDefinition(const std::string& file, InputParameters& set,
                     DefWriterKind kind = DefWriterKind::SaveProblem)
{
    const int handle = OpenFile(file, FileAccess::Write);
    if (handle <= 0) return false;
    WriteDefinitionFile(handle, set, kind);
    CloseFile(handle);
    return true;
}

// The graded fixture with every line of a row written: the second defect of layer 1 uses a
// correlation energy and the optical-capture model for both carriers, and the left contact's
// filter is one value for all wavelengths.
InputParameters RowFixture()
{
    InputParameters set = deftest::GradedFixture();
    for (BulkRecombinationParameters& level : set.cellParas.layer[0].srh[1]) {
        level.energy.useCorrelationEnergy = 1;
        level.energy.Ecor = 0.125;
        for (OpticalCaptureProperties* o : {&level.optCaptElectrons, &level.optCaptHoles}) {
            o->enabled = 1;
            o->fromModel = 1;
            o->filename = "model.opt";
        }
    }
    set.cellParas.leftContact.wavelengthIndependent = 1;
    return set;
}

// Where a row's value lies in the fixture device: a graded profile or a number. The value of a
// profile graded on position is its left one, of another its pure-A one.
struct Place {
    Profile* profile = nullptr;
    double* number = nullptr;
    bool found() const { return profile || number; }
    double value() const
    {
        if (!profile) return *number;
        return profile->gradedOn == 1 ? profile->left : profile->valueA;
    }
    void set(double v) const
    {
        if (profile) *profile = deftest::Uniform(v, profile->quantity);
        else *number = v;
    }
};

// The graded fixture's first layer, its left contact, the second (one-level) defect and the
// second metastable transition of layer 1, the first interface and its first defect.
Place PlaceOf(CellParameters& cell, const DeviceQuantity& q)
{
    LayerParameters& layer = cell.layer[0];
    switch (q.record) {
    case QuantityRecord::Material:
        if (double* x = QuantityNumber(layer.material, q)) return {nullptr, x};
        return {LayerQuantityProfile(layer, q)};
    case QuantityRecord::Contact: return {nullptr, QuantityNumber(cell.leftContact, q)};
    case QuantityRecord::BulkDefect:
        if (q.levelProfile) return {&(layer.srh[1][0].*q.levelProfile)};
        return {nullptr, QuantityNumber(layer.srh[1][0], q)};
    case QuantityRecord::Metastable:
        if (q.metaProfile) return {&(layer.metadefect[1].*q.metaProfile)};
        return {nullptr, QuantityNumber(layer.metadefect[1], q)};
    case QuantityRecord::InterfaceDefect: return {nullptr, QuantityNumber(cell.interface[0].ifdefect[0], q)};
    case QuantityRecord::Interface: return {nullptr, QuantityNumber(cell.interface[0], q)};
    case QuantityRecord::WorkPoint: return {};
    }
    return {};
}

// The number of a working-point row: a member of the working point, or the front reflection or
// transmission; nullptr for the shunt resistance, which the action panel alone holds.
double* WorkPointNumber(const DeviceQuantity& q)
{
    if (q.workPoint) return &(wp.*q.workPoint);
    const std::string name = q.name;
    if (name == "Rfront") return &Rfront;
    if (name == "Tfront") return &Tfront;
    return nullptr;
}
// Gives a working-point row its value; the front reflection and transmission stay complements.
void SetWorkPointNumber(const DeviceQuantity& q, double value)
{
    *WorkPointNumber(q) = value;
    const std::string name = q.name;
    if (name == "Rfront") Tfront = 1.0 - value;
    if (name == "Tfront") Rfront = 1.0 - value;
}

// The range of the row at its place: a defect's width is judged by the defect's distribution.
ValueRange RangeAt(CellParameters& cell, const DeviceQuantity& q)
{
    if (q.record == QuantityRecord::BulkDefect) return QuantityRange(q, cell.layer[0].srh[1][0].energy);
    if (q.record == QuantityRecord::InterfaceDefect) return QuantityRange(q, cell.interface[0].ifdefect[0].energy);
    return q.range;
}
// A value just outside the range.
double Outside(ValueRange range) { return range == ValueRange::Positive ? 0.0 : -1.0; }

// The script path and the batch key of the same place.
std::string ScriptPath(const DeviceQuantity& q)
{
    const char* prefix = "";
    switch (q.record) {
    case QuantityRecord::Material: prefix = "layer1."; break;
    case QuantityRecord::Contact: prefix = "contactleft."; break;
    case QuantityRecord::BulkDefect: prefix = "layer1.defect2."; break;
    case QuantityRecord::Metastable: prefix = "layer1.metadefect2."; break;
    case QuantityRecord::InterfaceDefect: prefix = "interface1.IFdefect1."; break;
    case QuantityRecord::Interface: prefix = "interface1."; break;
    case QuantityRecord::WorkPoint: break;
    }
    return std::string(prefix) + q.scriptKey;
}

BatchParameterKey BatchKey(const DeviceQuantity& q)
{
    switch (q.record) {
    case QuantityRecord::Material: return {BP1_LAYER1, q.batchCode, BP_NONE, BP_NONE};
    case QuantityRecord::Contact: return {BP1_LEFT_CONTACT, q.batchCode, BP_NONE, BP_NONE};
    case QuantityRecord::BulkDefect: return {BP1_LAYER1, BP2_DEFECT1 + 1, q.batchCode, BP4_LEVEL1};
    case QuantityRecord::Metastable: return {BP1_LAYER1, BP2_META2, q.batchCode, BP_NONE};
    case QuantityRecord::InterfaceDefect: return {BP1_INTERFACE1, BP2_IFDEFECT1, q.batchCode, BP_NONE};
    case QuantityRecord::Interface: return {BP1_INTERFACE1, q.batchCode, BP_NONE, BP_NONE};
    case QuantityRecord::WorkPoint: return {q.batchCode, BP_NONE, BP_NONE, BP4_MEASUREMENT_WP};
    }
    return {};
}

// A value in the row's user unit of a size the quantity has, with few enough digits to be
// written exactly by every number format of the definition file.
double TypicalValue(const DeviceQuantity& q)
{
    const std::string unit = q.userUnit;
    if (unit == "/cm3") return 2.5e16;
    if (unit == "/cm2") return 2.5e11;
    if (unit == "cm2") return 2.5e-15;
    if (unit == "cm/s") return 2.5e6;
    if (unit == "cm2/Vs") return 37.5;
    if (unit == "cm3/s") return 2.5e-10;
    if (unit == "cm6/s") return 2.5e-30;
    if (unit == "um") return 2.5;
    if (unit == "nm") return 625.0;
    if (unit == "/(cm sqrt(eV))") return 2.5e5;
    if (unit == "Hz") return 2.5e12;
    if (unit == "K") return 275.0;
    return 0.25;   // eV, V, Ohm.cm2, S/cm2 and the relative quantities
}

// The factor to SI of a user unit, from the powers of a centimetre in it (1 cm = 1e-2 m).
double SIFactorOfUnit(const std::string& unit)
{
    struct Unit {
        const char* name;
        int cmPower;
    };
    static const Unit units[] = {{"", 0},      {"eV", 0},       {"K", 0},      {"V", 0},      {"Hz", 0},
                                 {"/cm", -1},  {"/cm2", -2},    {"/cm3", -3},  {"cm2", 2},    {"cm/s", 1},
                                 {"cm2/Vs", 2}, {"cm3/s", 3},   {"cm6/s", 6},  {"Ohm.cm2", 2}, {"S/cm2", -2},
                                 {"/(cm sqrt(eV))", -1}, {"sqrt(eV)/cm", -1}};
    if (unit == "um") return 1e-6;
    // The wavelengths of the absorption edge are kept in nm by both unit systems.
    if (unit == "nm") return 1.0;
    for (const Unit& u : units)
        if (unit == u.name) return std::pow(10.0, -2 * u.cmPower);
    ADD_FAILURE() << "unknown unit " << unit;
    return 0.0;
}

// The lines of the definition file that do not hold a row's value as it stands: the older
// density lines give way to the density profile (and Nright follows Nleft on conversion), and
// an interface defect's total density is read back from its peak density.
bool FileHoldsIt(const DeviceQuantity& q)
{
    const std::string name = q.name;
    if (q.record == QuantityRecord::BulkDefect) return name != "Nleft" && name != "Nright" && name != "Lkar";
    if (q.record == QuantityRecord::InterfaceDefect) return name != "Ntotal";
    return true;
}
// The get command reads no interface-defect energy level; set alone reaches it.
bool GetReadsIt(const DeviceQuantity& q)
{
    return !(q.record == QuantityRecord::InterfaceDefect && std::string(q.name) == "Et");
}
bool ConversionKeepsIt(const DeviceQuantity& q)
{
    return !(q.record == QuantityRecord::BulkDefect && std::string(q.name) == "Nright");
}

void ExpectSame(double actual, double expected, const std::string& where)
{
    EXPECT_NEAR(actual, expected, 1e-12 * std::fabs(expected)) << where;
}

// The rows that hold a value of their own (absorption is a table, sigma_opt the range of six older
// cross sections), and those of them that set can refuse.
std::vector<std::size_t> RowsWithAMember()
{
    std::vector<std::size_t> rows;
    CellParameters cell;
    for (std::size_t i = 0; i < DeviceQuantities().size(); ++i) {
        const DeviceQuantity& q = DeviceQuantities()[i];
        if (q.record == QuantityRecord::WorkPoint || PlaceOf(cell, q).found()) rows.push_back(i);
    }
    return rows;
}
std::vector<std::size_t> RowsThatSetCanRefuse()
{
    std::vector<std::size_t> rows;
    for (std::size_t i : RowsWithAMember()) {
        const DeviceQuantity& q = DeviceQuantities()[i];
        if (q.scriptKey && q.range != ValueRange::Any && q.record != QuantityRecord::WorkPoint) rows.push_back(i);
    }
    return rows;
}

// The rows whose value a definition file holds as it stands, with a range its reader can refuse.
std::vector<std::size_t> RowsThatFilesCanRefuse()
{
    std::vector<std::size_t> rows;
    for (std::size_t i : RowsWithAMember()) {
        const DeviceQuantity& q = DeviceQuantities()[i];
        if (q.fileLine && q.range != ValueRange::Any && q.record != QuantityRecord::WorkPoint && FileHoldsIt(q))
            rows.push_back(i);
    }
    return rows;
}
// Those of them a material file holds too.
std::vector<std::size_t> RowsThatMaterialFilesCanRefuse()
{
    std::vector<std::size_t> rows;
    for (std::size_t i : RowsThatFilesCanRefuse())
        if (FileLine(DeviceQuantities()[i]).userUnit) rows.push_back(i);
    return rows;
}

class QuantityRowTest : public scripttest::ScriptTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    const DeviceQuantity& q = DeviceQuantities()[GetParam()];

    void setByScript(const std::string& path, double v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v);
        ProcessSetCommand(path, text, theScript, "set " + path + " " + text);
    }
};

std::string RowName(const ::testing::TestParamInfo<std::size_t>& info)
{
    static const char* const records[] = {"Material", "Contact",   "BulkDefect", "Metastable",
                                          "InterfaceDefect", "Interface", "WorkPoint"};
    const DeviceQuantity& q = DeviceQuantities()[info.param];
    std::string name = std::string(records[static_cast<int>(q.record)]) + "_" + q.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace

TEST_P(QuantityRowTest, OneNumberFromFileToBatchKeyToScriptToSolver)
{
    const double v = TypicalValue(q);
    const double w = 2.0 * v;
    const std::string row = q.name;
    ExpectSame(q.userToSI, SIFactorOfUnit(q.userUnit), "factor of " + row);

    if (q.record == QuantityRecord::WorkPoint) {
        // A working-point quantity with a line of its own goes through a definition file in SI
        // units; reading it back shows it, in the user's unit, where the batch key reads it.
        if (q.fileLine) {
            write("filter/glass.flt", "1 1\n");
            write("absorption/cigs.abs", "1 1\n");
            InputParameters written = deftest::GradedFixture();
            deftest::SetGradedFixtureGlobals();
            wp.seriesResistanceOn = wp.shuntOn = 1;
            SetWorkPointNumber(q, v * q.userToSI);
            const std::string file = path("def/workpoint.def");
            ASSERT_TRUE(WriteDefinition(file, written));
            SetWorkPointNumber(q, 0.0);
            auto read = std::make_unique<ProblemDefinition>();
            ASSERT_EQ(lees_structuurfile(file, *read), 1) << allReports();
            auto applied = std::make_unique<InputParameters>(deftest::Fresh());
            ApplyProblemDefinition(*read, file, *applied);
            ShowProblemDefinition(*read);
            ExpectSame(*WorkPointNumber(q), v * q.userToSI, "file of " + row);
            ExpectSame(BP_To_Value(BatchKey(q)), v, "batch key of " + row);
        }
        // The working point lives in the action panel: the batch key writes and reads it there.
        BatchParameter parameter;
        SetKey(parameter, BatchKey(q));
        ChangeValue(parameter, w);
        ExpectSame(BP_To_Value(BatchKey(q)), w, "batch key of " + row);
        return;
    }

    InputParameters written = RowFixture();
    const Place place = PlaceOf(written.cellParas, q);
    ASSERT_TRUE(place.found()) << row;

    // Through a definition file, in SI units, by either writer (their number formats differ).
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    place.set(v * q.userToSI);
    auto read = std::make_unique<InputParameters>();
    for (const DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        const std::string file = path("def/row.def");
        ASSERT_TRUE(WriteDefinition(file, written, kind));
        *read = deftest::Fresh();
        ASSERT_EQ(LoadProblemDefinition(file, *read), 1) << allReports();
        if (FileHoldsIt(q)) ExpectSame(PlaceOf(read->cellParas, q).value(), v * q.userToSI, "file of " + row);
    }

    // In user units, where the batch keys and the script work.
    parameterset1_to_2(zonnecel, *read);
    const Place user = PlaceOf(zonnecel, q);

    // Through a material file, in user units, for a quantity of a layer's material, defects or
    // transitions; it is read into a layer that holds another value.
    if (q.fileLine && FileLine(q).userUnit && FileHoldsIt(q)) {
        std::filesystem::create_directories(path("materials"));
        const std::string material = path("materials/row.material");
        current_layer = zonnecel.layer[0];
        const int handle = OpenFile(material, FileAccess::Write);
        ASSERT_GT(handle, 0);
        SaveMaterialInFile(handle, 0, MATERIAL_BOTH, 0.0, 1, 1, 1, "row.material");
        CloseFile(handle);
        auto other = std::make_unique<CellParameters>(zonnecel);
        PlaceOf(*other, q).set(w);
        ASSERT_EQ(ReadMaterialFromFile(material, MATERIAL_BOTH, other->layer[0], 1, 1, 1), 1) << allReports();
        ExpectSame(PlaceOf(*other, q).value(), v, "material file of " + row);
    }
    if (FileHoldsIt(q) && q.batchCode != BP_NONE) ExpectSame(BP_To_Value(BatchKey(q)), v, "batch key of " + row);
    if (q.scriptKey) {
        reports.clear();
        setByScript(ScriptPath(q), w);
        EXPECT_TRUE(reports.empty()) << allReports();
        if (GetReadsIt(q)) {
            theScript.value[0] = 0.0;
            ProcessGetCommand(ScriptPath(q), "xvalue", theScript);
            ExpectSame(theScript.value[0], w, "script get of " + row);
        }
    } else {
        user.set(w);
    }
    ExpectSame(user.value(), w, "user units of " + row);
    if (q.batchCode != BP_NONE) ExpectSame(BP_To_Value(BatchKey(q)), w, "batch key of " + row);

    // At the solver: its input in SI, and its own copy of a graded material quantity.
    parameterset2_to_1(zonnecel);
    if (ConversionKeepsIt(q)) ExpectSame(PlaceOf(parameterset1.cellParas, q).value(), w * q.userToSI, "SI of " + row);
    if (q.solverProfile) {
        auto set3 = std::make_unique<CalculationParameters>();
        parameterset1_to_3(parameterset1, *set3, 300.0, nullptr, 0);
        ExpectSame(((*set3).*q.solverProfile)[0].valueA, w * q.userToSI, "solver copy of " + row);
    }
}

using QuantityRangeTest = QuantityRowTest;

TEST_P(QuantityRangeTest, SetRefusesAValueOutsideTheRange)
{
    InputParameters device = RowFixture();
    parameterset1_to_2(zonnecel, device);
    const Place place = PlaceOf(zonnecel, q);
    const double before = place.value();
    reports.clear();
    setByScript(ScriptPath(q), Outside(RangeAt(zonnecel, q)));
    EXPECT_TRUE(reported("outside its range")) << q.name << "\n" << allReports();
    EXPECT_EQ(place.value(), before) << q.name;
}

using QuantityFileRangeTest = QuantityRowTest;

// The definition reader judges a value by the same row as set: a file that holds a value outside
// the row's range is refused whole, with a report, and the device read before stays.
TEST_P(QuantityFileRangeTest, TheDefinitionReaderRefusesItToo)
{
    if (!FileHoldsIt(q)) GTEST_SKIP() << "the file does not hold " << q.name << " as it stands";
    InputParameters written = RowFixture();
    const Place place = PlaceOf(written.cellParas, q);
    ASSERT_TRUE(place.found()) << q.name;
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    place.set(Outside(RangeAt(written.cellParas, q)) * q.userToSI);
    const std::string file = path("def/outside.def");
    ASSERT_TRUE(WriteDefinition(file, written));
    auto read = std::make_unique<InputParameters>();
    *read = deftest::Fresh();
    const auto fresh = std::make_unique<InputParameters>(*read);
    reports.clear();
    EXPECT_EQ(LoadProblemDefinition(file, *read), -1) << q.name;
    EXPECT_FALSE(reports.empty()) << q.name;
    EXPECT_TRUE(read->cellParas == fresh->cellParas) << q.name;
}

// The material reader judges a value by its row as well: a material file that holds a value
// outside the range is refused with a report, and the layer it was read into stays as it was.
using QuantityMaterialRangeTest = QuantityRowTest;

TEST_P(QuantityMaterialRangeTest, TheMaterialReaderRefusesItToo)
{
    InputParameters device = RowFixture();
    parameterset1_to_2(zonnecel, device);
    PlaceOf(zonnecel, q).set(Outside(RangeAt(zonnecel, q)));
    current_layer = zonnecel.layer[0];
    std::filesystem::create_directories(path("materials"));
    const std::string material = path("materials/outside.material");
    const int handle = OpenFile(material, FileAccess::Write);
    ASSERT_GT(handle, 0);
    SaveMaterialInFile(handle, 0, MATERIAL_BOTH, 0.0, 1, 1, 1, "outside.material");
    CloseFile(handle);
    parameterset1_to_2(zonnecel, device);
    const auto before = std::make_unique<CellParameters>(zonnecel);
    reports.clear();
    EXPECT_EQ(ReadMaterialFromFile(material, MATERIAL_BOTH, zonnecel.layer[0], 1, 1, 1), -1) << q.name;
    EXPECT_FALSE(reports.empty()) << q.name;
    EXPECT_TRUE(zonnecel.layer[0] == before->layer[0]) << q.name;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, QuantityRowTest, ::testing::ValuesIn(RowsWithAMember()), RowName);
INSTANTIATE_TEST_SUITE_P(EveryRangedRow, QuantityRangeTest, ::testing::ValuesIn(RowsThatSetCanRefuse()), RowName);
INSTANTIATE_TEST_SUITE_P(EveryRangedFileRow, QuantityFileRangeTest, ::testing::ValuesIn(RowsThatFilesCanRefuse()),
                         RowName);
INSTANTIATE_TEST_SUITE_P(EveryRangedMaterialRow, QuantityMaterialRangeTest,
                         ::testing::ValuesIn(RowsThatMaterialFilesCanRefuse()), RowName);

// The width of a defect's energy distribution divides its peak density, so a distribution needs
// a width of more than 0; a single level has no width, and 0 is a fair value for it. One row
// serves both: the definition reader, the material reader and set judge a width by the defect's
// distribution alike, and set refuses a distribution that the defect's width does not suit.
namespace {

struct WidthCase {
    int distribution;
    double width;   // eV
    bool taken;
};
const WidthCase kWidthCases[] = {
    {ENERGYDISTR_SINGLE, 0.0, true},   {ENERGYDISTR_SINGLE, -0.05, false}, {ENERGYDISTR_UNIFORM, 0.0, false},
    {ENERGYDISTR_GAUSS, 0.0, false},   {ENERGYDISTR_CBTAIL, 0.0, false},   {ENERGYDISTR_GAUSS, 0.05, true},
};
const char* const kDistributionPaths[] = {"singlelevel", "uniform", "gauss", "CBtail", "VBtail"};

// The one-level second defect of layer 1, or the first defect of interface 1.
EnergyType& DefectEnergy(CellParameters& cell, bool interface)
{
    return interface ? cell.interface[0].ifdefect[0].energy : cell.layer[0].srh[1][0].energy;
}
void SetDefectEnergy(CellParameters& cell, bool interface, int distribution, double width)
{
    const auto give = [&](EnergyType& e) {
        e.distribution = distribution;
        e.Ekar = width;
    };
    if (interface) give(cell.interface[0].ifdefect[0].energy);
    else
        for (BulkRecombinationParameters& level : cell.layer[0].srh[1]) give(level.energy);
}

}  // namespace

class DistributionWidth : public scripttest::ScriptTest {
protected:
    void set(const std::string& path, const std::string& value)
    {
        ProcessSetCommand(path, value, theScript, "set " + path + " " + value);
    }
};

TEST_F(DistributionWidth, ReadersAndSetJudgeAWidthByTheDistribution)
{
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    for (const WidthCase& c : kWidthCases) {
        for (const bool interface : {false, true}) {
            const std::string where = std::string(interface ? "interface" : "bulk") + " defect, distribution " +
                                      kDistributionPaths[c.distribution] + ", width " + std::to_string(c.width);
            SCOPED_TRACE(where);
            const std::string defect = interface ? "interface1.IFdefect1." : "layer1.defect2.";

            // Through a definition file.
            InputParameters written = deftest::GradedFixture();
            SetDefectEnergy(written.cellParas, interface, c.distribution, c.width);
            const std::string file = path("def/width.def");
            ASSERT_TRUE(WriteDefinition(file, written));
            auto read = std::make_unique<InputParameters>(deftest::Fresh());
            reports.clear();
            EXPECT_EQ(LoadProblemDefinition(file, *read), c.taken ? 1 : -1) << allReports();
            if (c.taken) {
                EXPECT_EQ(DefectEnergy(read->cellParas, interface).Ekar, c.width);
            }

            // By set, on a defect of the distribution with a width that suits it.
            InputParameters device = deftest::GradedFixture();
            SetDefectEnergy(device.cellParas, interface, c.distribution, 0.1);
            parameterset1_to_2(zonnecel, device);
            reports.clear();
            set(defect + "Echar", std::to_string(c.width));
            EXPECT_EQ(DefectEnergy(zonnecel, interface).Ekar, c.taken ? c.width : 0.1);
            EXPECT_EQ(reported("outside its range"), !c.taken) << allReports();

            // A single level of the width takes the distribution when the width suits it.
            if (c.width < 0.0) continue;
            SetDefectEnergy(device.cellParas, interface, ENERGYDISTR_SINGLE, c.width);
            parameterset1_to_2(zonnecel, device);
            reports.clear();
            set(defect + kDistributionPaths[c.distribution], "");
            EXPECT_EQ(DefectEnergy(zonnecel, interface).distribution, c.taken ? c.distribution : ENERGYDISTR_SINGLE);
            EXPECT_EQ(reported("outside its range"), !c.taken) << allReports();

            // Through a material file, which holds the bulk defects of a layer.
            if (interface) continue;
            SetDefectEnergy(device.cellParas, interface, c.distribution, c.width);
            parameterset1_to_2(zonnecel, device);
            current_layer = zonnecel.layer[0];
            const std::string material = path("materials/width.material");
            std::filesystem::create_directories(path("materials"));
            const int m = OpenFile(material, FileAccess::Write);
            ASSERT_GT(m, 0);
            SaveMaterialInFile(m, 0, MATERIAL_BOTH, 0.0, 1, 1, 1, "width.material");
            CloseFile(m);
            LayerParameters layer = zonnecel.layer[0];
            EXPECT_EQ(ReadMaterialFromFile(material, MATERIAL_BOTH, layer, 1, 1, 1), c.taken ? 1 : -1);
        }
    }
}

// A width read before the distribution it is judged by is judged when the defect is complete.
TEST_F(DistributionWidth, AWidthBeforeItsDistributionIsJudgedByIt)
{
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    InputParameters written = deftest::GradedFixture();
    SetDefectEnergy(written.cellParas, false, ENERGYDISTR_GAUSS, 0.0);
    const std::string file = path("def/late.def");
    ASSERT_TRUE(WriteDefinition(file, written));
    // The distribution line moved after the width line.
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t ekar = text.find("Ekar :  0.0000 [eV]\n");
    ASSERT_NE(ekar, std::string::npos);
    const std::size_t gauss = text.rfind("energy distribution : gauss\n", ekar);
    ASSERT_NE(gauss, std::string::npos);
    const std::string line = "energy distribution : gauss\n";
    text.erase(gauss, line.size());
    text.insert(text.find('\n', text.find("Ekar :  0.0000 [eV]\n")) + 1, line);
    write("def/late.def", text);
    auto read = std::make_unique<InputParameters>(deftest::Fresh());
    reports.clear();
    EXPECT_EQ(LoadProblemDefinition(file, *read), -1);
    EXPECT_TRUE(reported("Ekar")) << allReports();
}

// The working point's lines are judged by their rows as well: a negative series resistance or
// shunt conductance in a file is refused with a report.
using WorkingPointLines = scripttest::ScriptTest;

TEST_F(WorkingPointLines, AValueOutsideItsRangeIsRefused)
{
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.record != QuantityRecord::WorkPoint || q.fileLine == nullptr) continue;
        SCOPED_TRACE(q.name);
        InputParameters written = deftest::GradedFixture();
        deftest::SetGradedFixtureGlobals();
        wp.seriesResistanceOn = wp.shuntOn = 1;
        Rfront = 0.0;
        Tfront = 1.0;
        *WorkPointNumber(q) = -1.0;
        const std::string file = path("def/negative.def");
        ASSERT_TRUE(WriteDefinition(file, written));
        auto read = std::make_unique<InputParameters>(deftest::Fresh());
        reports.clear();
        EXPECT_EQ(LoadProblemDefinition(file, *read), -1);
        EXPECT_TRUE(reported(q.fileKey)) << allReports();
    }
    // The globals of the front optics outlive the test.
    Rfront = 0.0;
    Tfront = 1.0;
}
