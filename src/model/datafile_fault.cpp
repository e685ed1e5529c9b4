#include "model/datafile_fault.h"

#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/filekinds.h"

namespace {

// What the abscissae of a kind's points are, as a report names them.
const char* AbscissaeOf(int kind)
{
    switch (kind) {
    case FILEKIND_GENERATION: return "positions";
    case FILEKIND_GRADING: return "abscissae (positions or compositions)";
    default: return "wavelengths";
    }
}

} // namespace

std::string DataFileFault(const std::string& path, int kind, const DeviceQuantity* quantity)
{
    std::vector<double> x, y;
    const int n = lees_getelde_file(path, kind, x, y, false);
    // A file that cannot be read to its end is no data file at all: its reader refuses it, naming the
    // line, and the calculation that needs it stops.
    if (n == kUnreadableDataFile) return "";
    if (n < 1) return "it holds no data point that can be read";
    // Interpolation between points needs abscissae that rise: with one that falls back, or two
    // alike, the file would describe another curve than its author meant.
    for (int j = 1; j < n; ++j)
        if (!(x[j] > x[j - 1]))
            return fmt::format("its {} do not rise ({:g} at point {} after {:g})", AbscissaeOf(kind), x[j], j + 1,
                               x[j - 1]);
    ValueRange range = ValueRange::Finite;
    std::string what;
    if (kind == FILEKIND_FILTER) {
        range = ValueRange::Fraction;
        what = "a transmission or reflection";
    } else if (kind == FILEKIND_GRADING && quantity != nullptr) {
        range = quantity->range;
        what = std::string("a value of ") + quantity->name;
    }
    for (int j = 0; j < n; ++j)
        if (!InValueRange(y[j], range))
            return fmt::format("{} of {:g} (point {}) lies outside its range ({})", what, y[j], j + 1,
                               ValueRangeText(range));
    return "";
}
