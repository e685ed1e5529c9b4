// Every numerical setting, from its row, by every way it enters the program from outside: a definition
// file, an all-settings file and the set command. Each end of its range is taken and written back; a
// value one step beyond either end is refused with the words of its range, the run ends 1 and the
// settings stay as they were. The relation between the two mesh ratios and a whole number given as a
// fraction are refused the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "model/numerical_settings.h"

namespace {

namespace fs = std::filesystem;

std::string Number(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

// The line of the general section of an all-settings file that carries the field too, if one does.
const char* GeneralKey(NumericalField f)
{
    switch (f) {
    case NumericalField::DefectDiscretisations: return "number of energy levels in a distribution :";
    case NumericalField::WidthTail: return "width of tail-like energy distribution (multiple of Echar) :";
    case NumericalField::WidthGauss: return "width of gaussian energy distribution (multiple of Echar) :";
    case NumericalField::RecordVoltageMax:
        return "maximum voltage for the recording of solar cell characteristics (V) :";
    case NumericalField::RecordVoltageStep:
        return "minimum voltage increment for the recording of solar cell characteristics (V) :";
    default: return nullptr;
    }
}

// A setting and the values that test its range: the two ends it takes (a value just above the lowest
// where the lowest itself is refused) and one step beyond each.
struct Case {
    NumericalField field;
    double low, high, belowLow, aboveHigh;
};
void PrintTo(const Case& c, std::ostream* os) { *os << NumericalRowOf(c.field).member; }

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const NumericalRow& r : NumericalRows()) {
        if (r.fileKey == nullptr && GeneralKey(r.field) == nullptr && r.scriptPath == nullptr) continue;
        Case c{r.field, r.lowest, r.highest, 0, 0};
        const double step = r.whole ? 1.0 : 0.1 * (r.highest - r.lowest);
        if (r.aboveLowest) c.low = r.lowest + std::min(1e-3, 1e-3 * (r.highest - r.lowest));
        c.belowLow = r.aboveLowest ? r.lowest : r.lowest - step;
        c.aboveHigh = r.highest + step;
        cases.push_back(c);
    }
    return cases;
}

// The line of `text` that carries `key` (the key followed by a blank or a colon), or npos.
std::size_t LineOf(const std::string& text, const std::string& key)
{
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const char next = at + key.size() < text.size() ? text[at + key.size()] : '\n';
        if (starts && (next == ' ' || next == ':' || key.back() == ':')) return at;
    }
    return std::string::npos;
}

// The text with the line of `key` replaced by the key and `value`.
std::string WithLine(std::string text, const std::string& key, const std::string& value)
{
    const std::size_t at = LineOf(text, key);
    if (at == std::string::npos) return text;
    const std::size_t end = text.find('\n', at);
    const std::string line = key + (key.back() == ':' ? " " : " : ") + value;
    return text.replace(at, end - at, line);
}

// The number the line of `key` carries (after the key's colon), if there is such a line.
std::optional<double> ValueOf(const std::string& text, const std::string& key)
{
    const std::size_t at = LineOf(text, key);
    if (at == std::string::npos) return std::nullopt;
    std::size_t colon = text.find(':', at + (key.back() == ':' ? key.size() - 1 : key.size()));
    return std::strtod(text.c_str() + colon + 1, nullptr);
}

class NumericalSettingsWays : public ScriptRunTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        OwnProgram(dir / "program");
        cell = "CdTe_SnO2_CdS_CdTe.def";
        ASSERT_EQ(run("load definition " + cell + "\nsave setting.definition " + Path("base.def") +
                      "\nsave setting.allvorna " + Path("base.vorna") + "\n"),
                  0)
            << log;
        baseDef = ReadFile(File("base.def"));
        baseAll = ReadFile(File("base.vorna"));
    }
    // Files are named bare in the scripts (a script line is short): they stand in the program's folder of
    // definition and settings files.
    static std::string Path(const std::string& name) { return name; }
    fs::path File(const std::string& name) const { return dir / "program" / "def" / name; }
    std::size_t Count(const std::string& part) const
    {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    }
    // The file with the field's lines (its definition-file key and its general line) set to `value`. The
    // recording's voltages are a pair: the other one is given a value that the end fits (an increment a
    // hundredth of the maximum).
    static std::string Given(const std::string& text, const NumericalRow& r, double value)
    {
        std::string out = text;
        if (r.fileKey) out = WithLine(out, r.fileKey, Number(value));
        if (const char* general = GeneralKey(r.field)) out = WithLine(out, general, Number(value));
        if (r.field == NumericalField::RecordVoltageMax)
            out = WithLine(out, GeneralKey(NumericalField::RecordVoltageStep), Number(value / 100.0));
        if (r.field == NumericalField::RecordVoltageStep)
            out = WithLine(out, GeneralKey(NumericalField::RecordVoltageMax), Number(std::min(100.0, value * 100.0)));
        return out;
    }
    // The value the file carries for the field: its definition-file line, else its general line.
    static double Carried(const std::string& text, const NumericalRow& r)
    {
        std::optional<double> v;
        if (r.fileKey) v = ValueOf(text, r.fileKey);
        if (!v && GeneralKey(r.field)) v = ValueOf(text, GeneralKey(r.field));
        EXPECT_TRUE(v.has_value()) << r.member << " is not written";
        return v.value_or(NAN);
    }
    static void ExpectCarries(const std::string& text, const NumericalRow& r, double value, const char* way)
    {
        // The files write three or more significant digits; the test's values need no more.
        EXPECT_NEAR(Carried(text, r), value, 1e-9 * std::fabs(value) + 1e-12) << way;
    }

    std::string cell, baseDef, baseAll;
};

TEST_P(NumericalSettingsWays, EachEndIsTakenAndBeyondIsRefusedOnEveryWayIn)
{
    const Case& c = GetParam();
    const NumericalRow& r = NumericalRowOf(c.field);
    const double base = Carried(r.fileKey ? baseDef : baseAll, r);
    const std::string below = *NumericalRefusal(c.field, c.belowLow);
    const std::string above = *NumericalRefusal(c.field, c.aboveHigh);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(File(name), std::ios::binary) << text;
        return Path(name);
    };

    if (r.fileKey) {
        SCOPED_TRACE("definition file");
        const std::string low = write("low.def", Given(baseDef, r, c.low));
        const std::string high = write("high.def", Given(baseDef, r, c.high));
        ASSERT_EQ(run("load definition " + low + "\nsave setting.definition " + Path("low2.def") + "\nload definition " +
                      high + "\nsave setting.definition " + Path("high2.def") + "\n"),
                  0)
            << log;
        ExpectCarries(ReadFile(File("low2.def")), r, c.low, "low end");
        ExpectCarries(ReadFile(File("high2.def")), r, c.high, "high end");

        const std::string under = write("under.def", Given(baseDef, r, c.belowLow));
        const std::string over = write("over.def", Given(baseDef, r, c.aboveHigh));
        EXPECT_EQ(run("load definition " + cell + "\nload definition " + under + "\nload definition " + over +
                      "\nsave setting.definition " + Path("after.def") + "\n"),
                  1);
        EXPECT_EQ(Count(below), 1u) << log;
        EXPECT_EQ(Count(above), 1u) << log;
        ExpectCarries(ReadFile(File("after.def")), r, base, "kept");
    }
    if (r.fileKey || GeneralKey(c.field)) {
        SCOPED_TRACE("all-settings file");
        const std::string low = write("low.vorna", Given(baseAll, r, c.low));
        const std::string high = write("high.vorna", Given(baseAll, r, c.high));
        ASSERT_EQ(run("load allvorna " + low + "\nsave setting.allvorna " + Path("low2.vorna") + "\nload allvorna " +
                      high + "\nsave setting.allvorna " + Path("high2.vorna") + "\n"),
                  0)
            << log;
        ExpectCarries(ReadFile(File("low2.vorna")), r, c.low, "low end");
        ExpectCarries(ReadFile(File("high2.vorna")), r, c.high, "high end");

        const std::string under = write("under.vorna", Given(baseAll, r, c.belowLow));
        const std::string over = write("over.vorna", Given(baseAll, r, c.aboveHigh));
        EXPECT_EQ(run("load definition " + cell + "\nload allvorna " + under + "\nload allvorna " + over +
                      "\nsave setting.allvorna " + Path("after.vorna") + "\n"),
                  1);
        EXPECT_GE(Count(below), 1u) << log;
        EXPECT_GE(Count(above), 1u) << log;
        ExpectCarries(ReadFile(File("after.vorna")), r, base, "kept");
    }
    if (r.scriptPath) {
        SCOPED_TRACE("set command");
        // The script gives the value in the unit of the panel.
        const auto given = [&](double v) { return Number(v * r.panelFactor); };
        const std::string set = std::string("set ") + r.scriptPath + " ";
        // A mesh setting a script gives switches the adaptation on and is above 0 (files may give 0).
        const bool aboveZero = r.scriptAlso == NumericalField::RecalculateMesh && c.low <= 0.0;
        const double low = aboveZero ? 1e-300 : c.low;
        ASSERT_EQ(run("load definition " + cell + "\n" + set + given(low) + "\nsave setting.definition " +
                      Path("low2.def") + "\n" + set + given(c.high) + "\nsave setting.definition " +
                      Path("high2.def") + "\n"),
                  0)
            << log;
        ExpectCarries(ReadFile(File("low2.def")), r, low, "low end");
        ExpectCarries(ReadFile(File("high2.def")), r, c.high, "high end");

        if (c.field == NumericalField::RecalculateMesh) {
            // A script switches re-meshing by any number: off below the range, on above it.
            EXPECT_EQ(run("load definition " + cell + "\n" + set + given(c.belowLow) + "\nsave setting.definition " +
                          Path("below.def") + "\n" + set + given(c.aboveHigh) + "\nsave setting.definition " +
                          Path("after.def") + "\n"),
                      0)
                << log;
            ExpectCarries(ReadFile(File("below.def")), r, 0.0, "below the range");
            ExpectCarries(ReadFile(File("after.def")), r, 1.0, "above the range");
            return;
        }
        EXPECT_EQ(run("load definition " + cell + "\n" + set + given(c.belowLow) + "\n" + set + given(c.aboveHigh) +
                      "\nsave setting.definition " + Path("after.def") + "\n"),
                  1);
        // Refused in the words of the script's own value and unit.
        for (const double v : {c.belowLow, c.aboveHigh})
            EXPECT_EQ(Count(*NumericalGivenRefusal(r, given(v), std::stod(given(v)))), 1u) << log;
        ExpectCarries(ReadFile(File("after.def")), r, base, "kept");
        if (aboveZero) {
            // The low end of the files is refused from a script, in words of its own.
            EXPECT_EQ(run("load definition " + cell + "\n" + set + given(c.low) + "\nsave setting.definition " +
                          Path("zero.def") + "\n"),
                      1);
            EXPECT_EQ(Count(std::string(r.name) + ": 0 is not above 0"), 1u) << log;
            ExpectCarries(ReadFile(File("zero.def")), r, base, "kept");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNumericalSetting, NumericalSettingsWays, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = NumericalRowOf(info.param.field).member;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

using NumericalRelations = NumericalSettingsWays;

// A smallest neighbour ratio above the largest is refused however the pair arrives, and the settings
// keep the pair they had.
TEST_F(NumericalRelations, TheSmallestRatioAboveTheLargestIsRefusedEverywhere)
{
    NumericalSettings crossed = DefaultNumericalSettings();
    crossed.conv.minNeighbourRatio = 1.3;
    crossed.conv.maxNeighbourRatio = 1.1;
    const std::string why = *NumericalSettingsRefusal(crossed);
    const NumericalRow& high = NumericalRowOf(NumericalField::MaxNeighbourRatio);
    const NumericalRow& low = NumericalRowOf(NumericalField::MinNeighbourRatio);
    const auto crossedIn = [&](const std::string& text) {
        return WithLine(WithLine(text, low.fileKey, "1.3"), high.fileKey, "1.1");
    };

    // The set command: the first value is taken, the second would cross them.
    EXPECT_EQ(run("load definition " + cell + "\nset numerical.recalculate_mesh.min_ratio 1.3\n"
                  "set numerical.recalculate_mesh.max_ratio 1.1\nsave setting.definition " + Path("set.def") + "\n"),
              1);
    EXPECT_EQ(Count(why), 1u) << log;
    EXPECT_EQ(ValueOf(ReadFile(File("set.def")), low.fileKey), 1.3);
    EXPECT_EQ(ValueOf(ReadFile(File("set.def")), high.fileKey), ValueOf(baseDef, high.fileKey));

    // A definition file and an all-settings file.
    std::ofstream(File("crossed.def"), std::ios::binary) << crossedIn(baseDef);
    std::ofstream(File("crossed.vorna"), std::ios::binary) << crossedIn(baseAll);
    EXPECT_EQ(run("load definition " + cell + "\nload definition " + Path("crossed.def") + "\nload allvorna " +
                  Path("crossed.vorna") + "\nsave setting.definition " + Path("files.def") + "\n"),
              1);
    EXPECT_EQ(Count(why), 2u) << log;
    for (const NumericalRow* r : {&low, &high})
        EXPECT_EQ(ValueOf(ReadFile(File("files.def")), r->fileKey), ValueOf(baseDef, r->fileKey)) << r->member;
}

// A whole number given as a fraction is refused, not cut or rounded, by a definition file and by both
// sections of an all-settings file that carry it.
TEST_F(NumericalRelations, AWholeNumberGivenAsAFractionIsRefused)
{
    const NumericalRow& r = NumericalRowOf(NumericalField::DefectDiscretisations);
    const std::string why = *NumericalRefusal(r.field, 7.5);
    const double base = *ValueOf(baseDef, r.fileKey);
    std::ofstream(File("fraction.def"), std::ios::binary) << WithLine(baseDef, r.fileKey, "7.5");
    std::ofstream(File("fraction.vorna"), std::ios::binary) << WithLine(baseAll, r.fileKey, "7.5");
    std::ofstream(File("general.vorna"), std::ios::binary)
        << WithLine(baseAll, GeneralKey(r.field), "7.5");
    for (const char* file : {"fraction.def", "fraction.vorna", "general.vorna"}) {
        SCOPED_TRACE(file);
        const std::string load = std::string(file).ends_with(".def") ? "load definition " : "load allvorna ";
        EXPECT_EQ(run("load definition " + cell + "\n" + load + Path(file) + "\nsave setting.allvorna " +
                      Path("after.vorna") + "\n"),
                  1);
        EXPECT_EQ(Count(why), 1u) << log;
        const std::string after = ReadFile(File("after.vorna"));
        EXPECT_EQ(ValueOf(after, r.fileKey), base);
        EXPECT_EQ(ValueOf(after, GeneralKey(r.field)), base);
    }
}

}  // namespace
