// The table of device quantities, row by row: a value written through a definition file reads
// back; the batch key of the row reads the same number in the row's user unit; a value set by
// script through the row's path is what the batch key reads and what the solver's input holds
// in SI (and, for a graded material quantity, the solver's own copy); a value outside the row's
// range is refused by set and leaves the field as it was, and a file holding it is refused too.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../problemfile/deffixtures.h"
#include "batch/batchkeys.h"
#include "model/conversion.h"
#include "model/quantities.h"
#include "problemfile/deffile.h"
#include "script_fixture.h"
#include "solver/normalisation.h"

namespace {

// Where a row's value lies in the fixture device: a graded profile or a number.
struct Place {
    Profile* profile = nullptr;
    double* number = nullptr;
    bool found() const { return profile || number; }
    double value() const { return profile ? profile->valueA : *number; }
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
        if (q.number) return {nullptr, &(layer.material.*q.number)};
        return {MaterialProfile(layer.material, q)};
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
                                 {"cm2/Vs", 2}, {"cm3/s", 3},   {"cm6/s", 6},  {"Ohm.cm2", 2}, {"S/cm2", -2}};
    if (unit == "um") return 1e-6;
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
    if (q.record == QuantityRecord::BulkDefect) return name != "Nleft" && name != "Nright";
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
        // The working point lives in the action panel: the batch key writes and reads it there.
        BatchParameter parameter;
        SetKey(parameter, BatchKey(q));
        ChangeValue(parameter, w);
        ExpectSame(BP_To_Value(BatchKey(q)), w, "batch key of " + row);
        return;
    }

    InputParameters written = deftest::GradedFixture();
    const Place place = PlaceOf(written.cellParas, q);
    ASSERT_TRUE(place.found()) << row;

    // Through a definition file, in SI units, by either writer (their number formats differ).
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    place.set(v * q.userToSI);
    auto read = std::make_unique<InputParameters>();
    for (const DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        const std::string file = path("def/row.def");
        const int handle = OpenFile(file, FileAccess::Write);
        ASSERT_GT(handle, 0);
        WriteDefinitionFile(handle, written, kind);
        CloseFile(handle);
        *read = deftest::Fresh();
        ASSERT_EQ(lees_structuurfile(file, *read), 1) << allReports();
        if (FileHoldsIt(q)) ExpectSame(PlaceOf(read->cellParas, q).value(), v * q.userToSI, "file of " + row);
    }

    // In user units, where the batch keys and the script work.
    parameterset1_to_2(zonnecel, *read);
    const Place user = PlaceOf(zonnecel, q);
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
    InputParameters device = deftest::GradedFixture();
    parameterset1_to_2(zonnecel, device);
    const Place place = PlaceOf(zonnecel, q);
    const double before = place.value();
    reports.clear();
    setByScript(ScriptPath(q), q.range == ValueRange::Positive ? 0.0 : -1.0);
    EXPECT_TRUE(reported("outside its range")) << q.name << "\n" << allReports();
    EXPECT_EQ(place.value(), before) << q.name;
}

// The definition reader judges a value by the same row as set: a file that holds a value outside
// the row's range is refused whole, with a report, and the device read before stays.
TEST_P(QuantityRangeTest, TheDefinitionReaderRefusesItToo)
{
    if (!FileHoldsIt(q)) GTEST_SKIP() << "the file does not hold " << q.name << " as it stands";
    InputParameters written = deftest::GradedFixture();
    const Place place = PlaceOf(written.cellParas, q);
    ASSERT_TRUE(place.found()) << q.name;
    write("filter/glass.flt", "1 1\n");
    write("absorption/cigs.abs", "1 1\n");
    place.set(q.range == ValueRange::Positive ? 0.0 : -1.0);
    const std::string file = path("def/outside.def");
    const int handle = OpenFile(file, FileAccess::Write);
    ASSERT_GT(handle, 0);
    WriteDefinitionFile(handle, written, DefWriterKind::SaveProblem);
    CloseFile(handle);
    auto read = std::make_unique<InputParameters>();
    *read = deftest::Fresh();
    const auto fresh = std::make_unique<InputParameters>(*read);
    reports.clear();
    EXPECT_EQ(lees_structuurfile(file, *read), -1) << q.name;
    EXPECT_FALSE(reports.empty()) << q.name;
    EXPECT_TRUE(read->cellParas == fresh->cellParas) << q.name;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, QuantityRowTest, ::testing::ValuesIn(RowsWithAMember()), RowName);
INSTANTIATE_TEST_SUITE_P(EveryRangedRow, QuantityRangeTest, ::testing::ValuesIn(RowsThatSetCanRefuse()), RowName);
