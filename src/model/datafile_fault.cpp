#include "model/datafile_fault.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/run_reports.h"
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

// Whether point j may follow point j-1 of a kind's file.
bool MayFollow(int kind, double before, double x)
{
    if (kind == FILEKIND_SPECTRUM) return true;
    if (kind == FILEKIND_GENERATION) return x >= before;
    return x > before;
}

} // namespace

DataFileFault JudgeDataFile(std::string& name, int kind, const DeviceQuantity* quantity)
{
    if (!IsFileFound(name, kind)) return {DataFileFaultKind::Missing, "", 0};
    std::vector<double> x, y;
    std::vector<int> lines;
    const int n = lees_getelde_file(name, kind, x, y, false, &lines);
    // A file that cannot be read to its end is no data file at all: its reader refuses it, naming the
    // line, and the calculation that needs it stops.
    if (n == kUnreadableDataFile) return {DataFileFaultKind::Unreadable, "it cannot be read to its end", 0};
    if (n < 1) return {DataFileFaultKind::NoPoint, "it holds no data point that can be read", 0};
    return JudgeDataPoints(kind, x, y, lines, quantity);
}

DataFileFault JudgeDataPoints(int kind, const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<int>& lines, const DeviceQuantity* quantity)
{
    const int n = static_cast<int>(std::min({x.size(), y.size(), lines.size()}));
    if (n < 1) return {DataFileFaultKind::NoPoint, "it holds no data point that can be read", 0};
    // Interpolation between points needs abscissae that rise: with one that falls back, or two
    // alike, the file would describe another curve than its author meant.
    for (int j = 1; j < n; ++j)
        if (!MayFollow(kind, x[j - 1], x[j]))
            return {DataFileFaultKind::NotRising,
                    fmt::format("its {} do not rise ({:g} at line {} after {:g})", AbscissaeOf(kind), x[j], lines[j],
                                x[j - 1]),
                    lines[j]};
    // A filter holds percent; a grading file's values are its quantity's.
    if (kind == FILEKIND_FILTER) {
        for (int j = 0; j < n; ++j)
            if (!(y[j] >= 0.0 && y[j] <= 100.0))
                return {DataFileFaultKind::OutOfRange,
                        fmt::format("a transmission or reflection (in percent) of {:g} at line {} lies outside its "
                                    "range (0 to 100)",
                                    y[j], lines[j]),
                        lines[j], y[j]};
    } else if (kind == FILEKIND_GRADING && quantity != nullptr) {
        for (int j = 0; j < n; ++j)
            if (!InValueRange(y[j], quantity->range))
                return {DataFileFaultKind::OutOfRange,
                        fmt::format("a value of {} of {:g} at line {} lies outside its range ({})", quantity->name,
                                    y[j], lines[j], ValueRangeText(quantity->range)),
                        lines[j]};
    }
    return {};
}

bool TakesFallBack(int kind, DataFileFaultKind fault)
{
    switch (fault) {
    case DataFileFaultKind::None:
    case DataFileFaultKind::Unreadable: return false;
    case DataFileFaultKind::Missing: return true;
    case DataFileFaultKind::NoPoint:
    case DataFileFaultKind::NotRising: return kind != FILEKIND_SPECTRUM;
    case DataFileFaultKind::OutOfRange: return kind != FILEKIND_FILTER;
    }
    return false;
}

std::string FilterValueHeldText(const std::string& file, const DataFileFault& fault)
{
    return fmt::format("File {}: {}; the file is taken, its percentages held within 0 to 100 % (this one as {} %)",
                       file, fault.why, fault.value > 100.0 ? 100 : 0);
}

void ReportFileFaultOnce(const std::string& title, const std::string& text)
{
    if (ReportOnceInRun(title + '\n' + text)) VORNAErrorMessage(title, text);
    NoteInputRefused();
}

std::string FileStateText(const DataFileFault& fault)
{
    if (fault.kind == DataFileFaultKind::Missing) return "not found";
    return "cannot be used (" + fault.why + ")";
}
