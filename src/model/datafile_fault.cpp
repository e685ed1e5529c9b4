#include "model/datafile_fault.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/run_reports.h"
#include "model/filekinds.h"
#include "platform/util.h"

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

// The files judged last, with their bytes and their judgement. The checks of a working point judge
// the same spectrum and generation files at every command that may change it, and reading a file's
// points costs far more than reading its bytes: a file whose bytes are those judged before has the
// same judgement. Kept only for a judgement that read points and refused no input (a file with lines
// that cannot be read is read, and noted, again), and only where the bytes did not change while it was
// being judged.
struct JudgedFile {
    std::string path;
    int kind = 0;
    const DeviceQuantity* quantity = nullptr;
    std::string bytes;
    DataFileFault fault;
};
constexpr std::size_t kJudgedFilesKept = 8;
constexpr std::streamoff kLargestFileKept = 4 << 20;

std::vector<JudgedFile>& JudgedFiles()
{
    static std::vector<JudgedFile> files;
    return files;
}

// The bytes of a file named with its folder (as its reader opens it), or false where it cannot be read
// whole or is too large to keep.
bool ReadBytes(const std::string& name, std::string& bytes)
{
    const std::string path = ToPlatformPath(name);
    const PathParts parts = SplitPath(path);
    if (parts.drive.empty() && parts.dir.empty()) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kLargestFileKept) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return false;
    return in.peek() == std::char_traits<char>::eof();
}

} // namespace

DataFileFault JudgeDataFile(std::string& name, int kind, const DeviceQuantity* quantity)
{
    if (!IsFileFound(name, kind)) return {DataFileFaultKind::Missing, "", 0};
    std::string bytes;
    const bool keepable = ReadBytes(name, bytes);
    if (keepable)
        for (const JudgedFile& j : JudgedFiles())
            if (j.kind == kind && j.quantity == quantity && j.path == name && j.bytes == bytes) return j.fault;
    const int refusedBefore = InputRefusals();
    std::vector<double> x, y;
    std::vector<int> lines;
    const int n = lees_getelde_file(name, kind, x, y, false, &lines);
    // A file that cannot be read to its end is no data file at all: its reader refuses it, naming the
    // line, and the calculation that needs it stops.
    if (n == kUnreadableDataFile) return {DataFileFaultKind::Unreadable, "it cannot be read to its end", 0};
    if (n < 1) return {DataFileFaultKind::NoPoint, "it holds no data point that can be read", 0};
    DataFileFault fault = JudgeDataPoints(kind, x, y, lines, quantity);
    std::string after;
    if (keepable && InputRefusals() == refusedBefore && ReadBytes(name, after) && after == bytes) {
        std::vector<JudgedFile>& files = JudgedFiles();
        std::erase_if(files, [&](const JudgedFile& j) { return j.kind == kind && j.quantity == quantity && j.path == name; });
        if (files.size() >= kJudgedFilesKept) files.erase(files.begin());
        files.push_back({name, kind, quantity, std::move(bytes), fault});
    }
    return fault;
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
                        lines[j]};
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
