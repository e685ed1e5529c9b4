// Every value the reference gives as the end of a `set` command's range is taken by the command, and
// the first value outside an open end is refused: the reference names the range the command judges by.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

struct RangeEnd {
    double value;
    bool taken;
};

// The ends a range text of the reference gives; nothing for a text that names no number range.
std::vector<RangeEnd> EndsOf(const std::string& range)
{
    double a = 0.0, b = 0.0;
    char rest[8] = "";
    if (range == "more than 0" || range == "above 0") return {{0.0, false}, {1e-300, true}};
    if (std::sscanf(range.c_str(), "0, or %lf to %lf%1s", &a, &b, rest) == 2)
        return {{0.0, true}, {a, true}, {b, true}};
    if (std::sscanf(range.c_str(), "a whole number %lf to %lf%1s", &a, &b, rest) == 2)
        return {{a, true}, {b, true}, {a - 1.0, false}, {b + 1.0, false}};
    if (std::sscanf(range.c_str(), "%lf to %lf%1s", &a, &b, rest) == 2) return {{a, true}, {b, true}};
    if (std::sscanf(range.c_str(), "%lf or more%1s", &a, rest) == 1) return {{a, true}};
    if (std::sscanf(range.c_str(), "at least %lf%1s", &a, rest) == 1) return {{a, true}};
    return {};
}

class ReferenceRangeTest : public ScriptTest {};

}  // namespace

TEST_F(ReferenceRangeTest, TheEndsOfEverySetRangeInTheReferenceAreTaken)
{
    std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_TRUE(in.good());
    int checked = 0;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("| `set ", 0) != 0) continue;
        const std::vector<std::string> cells = Cells(row);
        if (cells.size() < 6 || cells[1].find("a number") == std::string::npos) continue;
        std::string path = cells[0].substr(5, cells[0].size() - 6);
        // A path of a numbered part (layerN, defectM) is tried on the first of each.
        for (const char* numbered : {"layerN", "interfaceN", "defectM", "ifdefectM"}) {
            const std::size_t at = path.find(numbered);
            if (at != std::string::npos) path.replace(at + std::string(numbered).size() - 1, 1, "1");
        }
        if (path.find('[') != std::string::npos) continue;
        for (const RangeEnd& end : EndsOf(cells[5])) {
            char value[40];
            std::snprintf(value, sizeof value, "%.17g", end.value);
            const std::string line = "set " + path + " " + value;
            SCOPED_TRACE(line + " (reference: " + cells[5] + ")");
            reports.clear();
            ResetWorstOutcome();
            run(line + "\n");
            EXPECT_EQ(reports.empty(), end.taken) << allReports();
            ++checked;
        }
    }
    EXPECT_GE(checked, 40);
}
