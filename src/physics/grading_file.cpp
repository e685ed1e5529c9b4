#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "model/datafile_fault.h"
#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/interpolation.h"
#include "model/keywords.h"
#include "model/quantities.h"
#include "physics/grading_file.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"

namespace {

constexpr const char* kGradingErrorTitle = "Error whilst reading gradingfile";

// The key of a header line of a grading file: one of the row's keys at the start of the line, case
// ignored, then blanks or none and a colon. The position after the colon, or npos when the line is
// no key line of the row.
std::size_t GradingKeyEnd(std::string_view line, const KeywordLine& row)
{
    for (const char* key : row.keys) {
        if (!BeginsWithNoCase(line, key)) continue;
        std::size_t at = std::string_view(key).size();
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at < line.size() && line[at] == ':') return at + 1;
    }
    return std::string_view::npos;
}

// The header keys of a grading file, judged line by line as the file is read: the first line of a kind
// whose word is one of the kind's decides that kind; -1 where the file says nothing. Each key line is
// judged as it is read: a word not on its list, a key without a word and a kind given a second time are
// reported with the file and the line, and pass over as lines without a key do.
class GradingHeaderReader {
public:
    GradingHeaderReader(const std::string& path, GradingFileKeys& keys)
        : path_(path),
          kinds_{{{KeywordLineOf(KeywordKey::GradingInterpolation), keys.interpolation},
                  {KeywordLineOf(KeywordKey::GradingPosition), keys.position},
                  {KeywordLineOf(KeywordKey::GradingRange), keys.range}}}
    {
        keys = GradingFileKeys{};
    }

    void Line(int number, const std::string& text)
    {
        // A key line is examined over the characters a header line holds.
        const std::string_view line = std::string_view(text).substr(0, kHeaderLineLength);
        for (Kind& kind : kinds_) {
            const std::size_t end = GradingKeyEnd(line, kind.row);
            if (end == std::string_view::npos) continue;
            const std::string_view value = line.substr(end);
            if (kind.firstLine > 0) {
                Report(number, fmt::format("\"{}:\" stands a second time (first on line {}); the first line whose "
                                           "word is one of {} serves.",
                                           kind.row.keys.front(), kind.firstLine, KeywordWordsText(kind.row)));
            } else {
                kind.firstLine = number;
            }
            const WordFault fault = JudgeKeywordWord(kind.row, value);
            if (fault != WordFault::None) Report(number, WordFaultText(kind.row, value, fault));
            // The word decides by its place in the list: log 1, lin 0; abs 0, rel 1; this 0, shared 1.
            const int word = KeywordWordIndex(kind.row, value);
            if (kind.key < 0 && word >= 0)
                kind.key = kind.row.id == KeywordKey::GradingInterpolation ? 1 - word : word;
        }
    }

private:
    static constexpr std::size_t kHeaderLineLength = 120;
    struct Kind {
        const KeywordLine& row;
        int& key;
        int firstLine = 0;   // the first line that gave the kind, right or wrong; 0 none yet
    };
    void Report(int number, const std::string& what) const
    {
        ReportFileFaultOnce(kGradingErrorTitle, fmt::format("{}\nFile: {}, line {}", what, path_, number));
    }

    std::string path_;
    std::array<Kind, 3> kinds_;
};

// What the profile's header keys say for one profile; a key the file does not give takes the default of
// the profile's quantity.
void ApplyGradingHeader(Profile& par, const GradingFileKeys& k, const GradingDevice& device)
{
    par.logInterpolation = k.interpolation >= 0 ? k.interpolation : (LogarithmicByDefault(par.quantity) ? 1 : 0);
    par.relativePositions = k.position >= 0 ? k.position : 0;
    if (k.range == 1) {
        par.sharedRange = 1;
        SetSharedGradingFileParameters(par, device);
    } else {
        par.sharedRange = 0;
        par.firstLayer = par.lastLayer = par.layer;
    }
    par.fileState = (par.fileState == 0) ? 2 : 3;
}

// Reads a grading file (its name completed already) in one opening. With `report` every refusal is
// reported (a calculation's reading); without, the file is only judged, and its caller says what it
// lacks. gradedOn only words the report of abscissae that do not rise.
GradingFileRead ReadGradingFile(const std::string& path, int gradedOn, bool report)
{
    GradingFileRead r;
    GradingFileTable& t = r.table;
    t.path = path;
    std::string found = path;
    if (path.empty() || (!report && !IsFileFound(found, FILEKIND_GRADING))) {
        r.unread = DataFileFaultKind::Missing;
        if (report) ReportFileFaultOnce(kGradingErrorTitle, fmt::format("No useful data available in {}", path));
        return r;
    }
    GradingHeaderReader header(path, t.keys);
    const DataFileLineObserver eachLine = [&header](int number, const std::string& line) { header.Line(number, line); };
    const int n = lees_getelde_file(path, FILEKIND_GRADING, t.x, t.y, report, &r.lines, &eachLine);
    if (n < 1) {
        r.unread = n == kUnreadableDataFile ? DataFileFaultKind::Unreadable
                   : IsFileFound(found, FILEKIND_GRADING) ? DataFileFaultKind::NoPoint
                                                          : DataFileFaultKind::Missing;
        if (report) ReportFileFaultOnce(kGradingErrorTitle, fmt::format("No useful data available in {}", path));
        return r;
    }
    t.counted = t.usable = true;
    const int m = static_cast<int>(t.x.size());
    for (int j = 1; j < m; ++j) {
        if (t.x[j] > t.x[j - 1]) continue;
        t.rising = false;
        if (!report) break;
        std::string text;
        if (gradedOn == 1 || gradedOn == 0) {
            text = fmt::format("Unsorted data in {}!\n{} values should be given in an increasing order.\n"
                               "value[{}]={:f} should be larger than value[{}]={:f}!",
                               path, gradedOn == 1 ? "position" : "composition", j, t.x[j], j - 1, t.x[j - 1]);
            if (text.size() > 359) text.resize(359);
        }
        ReportFileFaultOnce(kGradingErrorTitle, text);
        break;
    }
    return r;
}

// Reads a grading file (its name completed already) into a table; every refusal is reported.
GradingFileTable ReadGradingTable(const std::string& path, int gradedOn)
{
    return ReadGradingFile(path, gradedOn, true).table;
}

// The reading of the file within a load: read at its first use, and judged only. A name is the file
// it completes to, however it is given.
const GradingFileRead& LoadRead(GradingFileReads& reads, const std::string& name)
{
    std::string path = name;
    MakeFullPath(path, FILEKIND_GRADING);
    auto it = reads.byPath.find(path);
    if (it == reads.byPath.end()) it = reads.byPath.emplace(path, ReadGradingFile(path, -1, false)).first;
    return it->second;
}

double ThicknessInMicrometres(const GradingDevice& device, int layer)
{
    if (device.cell == nullptr || layer < 0 || layer >= MAX_LAYERS) return 0.0;
    return device.cell->layer[layer].material.thickness * device.micrometresPerUnit;
}

} // namespace

void EvaluateGradingFile(Profile& par, const double* x, double* y, int n, const GradingDevice& device)
{
    // A calculation evaluates the tables read when it was set up; the editors read the file.
    const GradingFileTable* known = nullptr;
    if (device.files != nullptr) {
        const auto it = device.files->find(par.gradingFile);
        if (it != device.files->end()) known = &it->second;
    }
    GradingFileTable read;
    if (known == nullptr) {
        if (par.fileState == 0) CheckVORNAPaths(&par.gradingFile, nullptr, par.gradingFile, FILEKIND_GRADING);
        // Within a load the file was read once, and is judged where the load judges it (not here).
        if (device.reads != nullptr) {
            known = &LoadRead(*device.reads, par.gradingFile).table;
        } else {
            read = ReadGradingTable(par.gradingFile, par.gradedOn);
            known = &read;
        }
    } else if (par.fileState == 0) {
        par.gradingFile = known->path;
    }
    if (!known->counted) return;
    if (par.fileState == 0 || par.fileState == 1) ApplyGradingHeader(par, known->keys, device);
    if (!known->usable) return;
    if (!known->rising) {
        std::fill(y, y + n, 0.0);
        return;
    }
    std::vector<double> fileX = known->x;
    const std::vector<double>& fileY = known->y;
    const int m = static_cast<int>(fileX.size());

    if (par.gradedOn == 1) {
        SetSharedGradingFileParameters(par, device);
        double total = 0.0;
        for (int j = par.firstLayer; j <= par.lastLayer; ++j) total += ThicknessInMicrometres(device, j);
        if (par.relativePositions == 1)
            for (int j = 0; j < m; ++j) fileX[j] *= total;
        double layerStart = 0.0, rangeStart = 0.0;
        for (int j = 0; j < par.layer; ++j) layerStart += ThicknessInMicrometres(device, j);
        for (int j = 0; j < par.firstLayer; ++j) rangeStart += ThicknessInMicrometres(device, j);
        if (par.sharedRange == 0) rangeStart = layerStart;
        // Points measured from the layer's left side start at 0 (or below).
        const double origin = (x[0] <= 0.0) ? layerStart : 0.0;
        for (int j = 0; j < m; ++j) fileX[j] += rangeStart - origin;
    }

    // A quantity that cannot be negative (a density, a mobility ...) is never extrapolated below 0: a
    // straight line through the file's last two points may cross 0 inside the layer. The file's own
    // points are kept; the value is held at 0 where the line falls below it, which is said once for
    // the file and the side.
    const DeviceQuantity* q = QuantityOfProfile(par.quantity);
    const bool signed_ = q == nullptr || (q->range != ValueRange::NotNegative && q->range != ValueRange::Positive);
    std::string remark;
    bool heldLeft = false, heldRight = false;
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        if (par.logInterpolation == 1) LogInterp(fileX.data(), fileY.data(), m, x[i], v, remark);
        else LinInterp(fileX.data(), fileY.data(), m, x[i], v);
        if (!signed_ && v < 0.0) {
            v = 0.0;
            (x[i] < fileX[0] ? heldLeft : heldRight) = true;
        }
        y[i] = v;
    }
    for (const bool left : {true, false}) {
        if (!(left ? heldLeft : heldRight)) continue;
        ReportFileFaultOnce(kGradingErrorTitle,
                               fmt::format("The grading file {} of {}: the straight line through its {} points, "
                                           "extrapolated to the {} side of the layer, falls below 0 there; {} "
                                           "is held at 0 where it would.",
                                           par.gradingFile, q->name, left ? "first two" : "last two", left ? "left" : "right",
                                           q->name));
    }
}

namespace {

// Every profile of a layer that may name a grading file.
template <class F>
void ForEachLayerProfile(const LayerParameters& layer, F&& visit)
{
    for (const DeviceQuantity& q : DeviceQuantities())
        if (const Profile* p = LayerQuantityProfile(layer, q)) visit(*p);
    for (const auto& defect : layer.srh)
        for (const BulkRecombinationParameters& level : defect) visit(level.Nt);
    for (const MetaStableDefectParameters& t : layer.metadefect) visit(t.Ntotal);
}

} // namespace

bool ReadGradingFiles(const CellParameters& cell, std::map<std::string, GradingFileTable>& files)
{
    files.clear();
    bool all = true;
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        ForEachLayerProfile(cell.layer[i], [&](const Profile& p) {
            if (p.law != GRADING_FILE || files.count(p.gradingFile) != 0) return;
            std::string path = p.gradingFile;
            if (p.fileState == 0) CheckVORNAPaths(&path, nullptr, path, FILEKIND_GRADING);
            GradingFileTable t = files.count(path) != 0 ? files.at(path) : ReadGradingTable(path, p.gradedOn);
            if (!t.usable || !t.rising) all = false;
            // A value its quantity cannot take (a negative density) never reaches a solve.
            if (const DeviceQuantity* q = QuantityOfProfile(p.quantity); q != nullptr && t.usable) {
                for (std::size_t j = 0; j < t.y.size(); ++j) {
                    if (InValueRange(t.y[j], q->range)) continue;
                    ReportFileFaultOnce(kGradingErrorTitle,
                                      fmt::format("A value of {} of {:g} (point {}) in {} lies outside its range "
                                                  "({}).",
                                                  q->name, t.y[j], j + 1, path, ValueRangeText(q->range)));
                    all = false;
                    break;
                }
            }
            files.emplace(path, t);
            files.emplace(p.gradingFile, std::move(t));
        });
    }
    return all;
}

DataFileFault JudgeGradingFile(std::string& path, const DeviceQuantity* quantity, GradingFileReads* reads)
{
    if (reads == nullptr) return JudgeDataFile(path, FILEKIND_GRADING, quantity);
    if (!IsFileFound(path, FILEKIND_GRADING)) return {DataFileFaultKind::Missing, "", 0};
    const GradingFileRead& r = LoadRead(*reads, path);
    switch (r.unread) {
    case DataFileFaultKind::None: break;
    case DataFileFaultKind::Unreadable: return {r.unread, "it cannot be read to its end", 0};
    case DataFileFaultKind::Missing: return {r.unread, "", 0};
    default: return {DataFileFaultKind::NoPoint, "it holds no data point that can be read", 0};
    }
    return JudgeDataPoints(FILEKIND_GRADING, r.table.x, r.table.y, r.lines, quantity);
}
