// Every range the reference gives a `set` or `action` line that takes a number is the range the command
// judges the value by: each end it names is taken, a little beyond each end is refused (a whole number's
// `set` refuses a half too, unless the range says it takes the integer part). A range text the test cannot read fails, so a row cannot slip past it.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/numerical_settings.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            const std::size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

struct Probe {
    double value;
    bool taken;
};

// A value a little beyond an end, away from the range.
double Beyond(double end, double direction, bool whole)
{
    if (whole) return end + direction;
    return end + direction * std::max(std::fabs(end) * 1e-6, 1e-6);
}

// The probes of a range text: false when the text is none the reference writes.
bool ProbesOf(std::string range, bool set, std::vector<Probe>* probes)
{
    // The meaning of the values after a colon, and the points a sweep's step must leave.
    if (const std::size_t colon = range.find(':'); colon != std::string::npos) range.resize(colon);
    const std::string pointsBound = "; at most 2001 points from start to stop";
    bool bounded = false;
    if (const std::size_t at = range.find(pointsBound); at != std::string::npos && at + pointsBound.size() == range.size()) {
        range.resize(at);
        bounded = true;
    }
    // A whole number that a script gives with a fraction is taken by its integer part.
    const std::string truncated = ", a fraction taken by its integer part";
    bool cut = false;
    if (const std::size_t at = range.find(truncated); at != std::string::npos && at + truncated.size() == range.size()) {
        range.resize(at);
        cut = true;
    }
    // A split of a layer takes what the layer's thickness leaves each part: no range of its own.
    if (range == "a share of the layer") {
        probes->clear();
        return true;
    }
    if (range == "any number" || range == "any finite number") {
        *probes = {{0.0, true}, {-1e100, true}, {1e100, true}};
        return true;
    }
    static const std::regex form(
        R"(^(0, or )?(a whole number )?(above |more than )?(-?[0-9][0-9.e+-]*)(?: to |, at most )(-?[0-9][0-9.e+-]*)( [A-Za-z%/.][A-Za-z0-9%/. ]*)?$)");
    static const std::regex open(R"(^(above|more than) (-?[0-9][0-9.e+-]*)$)");
    std::smatch m;
    if (std::regex_match(range, m, open)) {
        const double a = std::stod(m[2]);
        *probes = {{a, false}, {a == 0.0 ? 1e-300 : Beyond(a, 1.0, false), true}, {1e300, true}};
        return true;
    }
    if (!std::regex_match(range, m, form)) return false;
    const bool zeroOr = m[1].matched, whole = m[2].matched, above = m[3].matched;
    const double a = std::stod(m[4]), b = std::stod(m[5]);
    probes->clear();
    if (zeroOr) probes->push_back({0.0, true});
    if (above) {
        probes->push_back({a, false});
        // A step just above 0 asks for more points than a sweep has.
        if (!bounded) probes->push_back({a == 0.0 ? 1e-300 : Beyond(a, 1.0, false), true});
    } else {
        probes->push_back({a, true});
        probes->push_back({zeroOr ? a / 2.0 : Beyond(a, -1.0, whole), false});
    }
    // The largest increment asks for the fewest points; the most points per decade (a step without a
    // unit) for the most, which the sweep's span decides.
    if (!bounded || m[6].matched) probes->push_back({b, true});
    probes->push_back({Beyond(b, 1.0, whole), false});
    if (whole && set) probes->push_back({a + 0.5, cut});
    if (whole && cut) probes->push_back({b + 0.5, true});
    return true;
}

class ReferenceRangeTest : public ScriptTest {};

}  // namespace

TEST_F(ReferenceRangeTest, EveryRangeOfASetOrActionLineIsTheOneItIsJudgedBy)
{
    std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_TRUE(in.good());
    int checked = 0;
    for (std::string row; std::getline(in, row);) {
        const bool set = row.rfind("| `set ", 0) == 0;
        if (!set && row.rfind("| `action ", 0) != 0) continue;
        const std::vector<std::string> cells = Cells(row);
        ASSERT_GE(cells.size(), 6u) << row;
        const std::string& value = cells[1];
        if (value.rfind("a number", 0) != 0 && value.rfind("a whole number", 0) != 0 && value != "0 (off) or 1 (on)")
            continue;
        std::string path = cells[0].substr(1, cells[0].size() - 2);
        // A path of a numbered part (layerN, defectM) is tried on the first of each.
        for (const char* numbered : {"layerN", "interfaceN", "defectM", "ifdefectM"}) {
            const std::size_t at = path.find(numbered);
            if (at != std::string::npos) path.replace(at + std::string(numbered).size() - 1, 1, "1");
        }
        if (path.find('[') != std::string::npos) continue;
        std::vector<Probe> probes;
        EXPECT_TRUE(ProbesOf(cells[5], set, &probes)) << "a range the test cannot read: " << row;
        // Each line is tried on the program as it starts, so that no earlier line's value decides.
        TearDown();
        SetUp();
        PutNumericalSettings(DefaultNumericalSettings(), parameterset1.conv, generatieparameters);
        for (const Probe& p : probes) {
            char number[40];
            std::snprintf(number, sizeof number, "%.17g", p.value);
            const std::string line = path + " " + number;
            SCOPED_TRACE(line + " (reference: " + cells[5] + ")");
            reports.clear();
            ResetWorstOutcome();
            run(line + "\n");
            EXPECT_EQ(reports.empty(), p.taken) << allReports();
            ++checked;
        }
    }
    EXPECT_GE(checked, 150);
}

// Every numerical setting a script sets is a path of the language description, and the reference gives
// the path a meaning: a row cannot gain a script path that the editor and the guide do not know.
TEST(NumericalScriptPaths, EveryPathIsDescribedAndHasAMeaning)
{
    std::ifstream description(std::string(VORNA_SOURCE_DIR) + "/data/scriptdescription3303.txt");
    ASSERT_TRUE(description.good());
    std::vector<std::string> described;
    for (std::string line; std::getline(description, line);) {
        if (line.rfind("set;", 0) != 0) continue;
        std::string path;
        std::stringstream fields(line.substr(4));
        for (std::string part; std::getline(fields, part, ';') && part.rfind("VALUE_TYPE", 0) != 0;)
            if (!part.empty()) path += (path.empty() ? "" : ".") + part;
        described.push_back(path);
    }
    std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_TRUE(in.good());
    std::vector<std::vector<std::string>> rows;
    for (std::string row; std::getline(in, row);)
        if (row.rfind("| `set ", 0) == 0) rows.push_back(Cells(row));
    int paths = 0;
    for (const NumericalRow& r : NumericalRows()) {
        if (r.scriptPath == nullptr) continue;
        ++paths;
        SCOPED_TRACE(r.scriptPath);
        EXPECT_NE(std::find(described.begin(), described.end(), r.scriptPath), described.end());
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string>& c) {
            return c.size() >= 3 && c[0] == "`set " + std::string(r.scriptPath) + "`";
        });
        ASSERT_NE(row, rows.end());
        EXPECT_FALSE((*row)[2].empty());
    }
    EXPECT_EQ(paths, 8);
}
