// The reader of measured-data files: the kind of file from its first line, the header items, up to
// MAX_MEASURED_POINTS data lines converted to the units of the graphs, and the points of a
// curve-fitter row.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "fitting/curvefitter.h"
#include "fitting/measnumbers.h"
#include "fitting/measurements.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace {

constexpr const char* kRefusedTitle = "Error whilst reading a measured-data file";

// Reads one line of at most `limit` characters (the rest of a longer line is dropped), counting
// lines. A line that holds a NUL or another control character than a tab, a carriage return, a
// form feed or a vertical tab anywhere is marked binary: such a file is not a text file.
class MeasuredFile {
public:
    // Only a file is opened: a pipe without a writer would hold the program at the opening.
    explicit MeasuredFile(const std::string& path)
        : f_(GetFileInfo(ToPlatformPath(path)) ? std::fopen(ToPlatformPath(path).c_str(), "rb") : nullptr) {}
    ~MeasuredFile()
    {
        if (f_) std::fclose(f_);
    }
    MeasuredFile(const MeasuredFile&) = delete;
    MeasuredFile& operator=(const MeasuredFile&) = delete;
    bool open() const { return f_ != nullptr; }
    int lineNumber() const { return line_; }
    bool binary() const { return binary_; }

    // Length of the line read (>= 0), -2 at the end of the file, -1 on a read error.
    int read(std::string& text, int limit)
    {
        text.clear();
        binary_ = false;
        int c = std::fgetc(f_);
        if (c == EOF) return std::ferror(f_) ? -1 : -2;
        ++line_;
        while (c != EOF && c != '\n') {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 && u != '\t' && u != '\r' && u != '\f' && u != '\v') binary_ = true;
            if (static_cast<int>(text.size()) < limit) text += static_cast<char>(c);
            c = std::fgetc(f_);
        }
        if (c == EOF && std::ferror(f_)) return -1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (line_ == 1) DropByteOrderMark(text);
        return static_cast<int>(text.size());
    }

private:
    std::FILE* f_;
    int line_ = 0;
    bool binary_ = false;
};

void Refuse(const std::string& path, int line, const std::string& what)
{
    ReportInputRefused(kRefusedTitle, fmt::format("file: {}\nline {}: {}\nThe file was not read.", path, line, what));
}

// A line that begins with a word made of number characters only that cannot be read as a finite
// number ("1e999", "1.2.3") is a data line with a bad number, not a line of text.
bool BeginsWithBadNumber(const std::string& line)
{
    std::size_t pos = 0;
    double v = 0.0;
    if (ReadNumberAt(line, pos, v) != NumberToken::Bad) return false;
    std::size_t i = 0;
    while (i < line.size() && IsSpaceOrTab(line[i])) ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' && line[end] != ';') ++end;
    for (std::size_t k = i; k < end; ++k) {
        const char c = line[k];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    }
    return end > i;
}

// What a line of the data part is.
enum class LineClass { Text, Data, Bad };

// Lines are read one character past the MEASURED_LINE_LENGTH that are examined, so that a number
// running on past them is seen: read cut it would be another number. True for such a line (one of
// the five numbers a data line can give ends beyond the window); the line is then cut to the window.
bool NumberRunsPastWindow(std::string& line)
{
    const std::size_t window = static_cast<std::size_t>(MEASURED_LINE_LENGTH);
    if (line.size() <= window) return false;
    const auto separator = [](char c) { return IsSpaceOrTab(c) || c == ',' || c == ';'; };
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    bool runsOn = false;
    std::size_t pos = 0;
    for (int k = 0; k < 5 && !runsOn; ++k) {
        while (pos < line.size() && separator(line[pos])) ++pos;
        if (pos >= window) break;
        const std::size_t begin = pos;
        while (pos < line.size() && !separator(line[pos])) ++pos;
        // Only a word that begins like a number is one of the line's numbers; the numbers end there.
        const char c = line[begin];
        const bool number = digit(c) || ((c == '+' || c == '-' || c == '.') && begin + 1 < line.size() &&
                                         (digit(line[begin + 1]) || (line[begin + 1] == '.' && begin + 2 < line.size() &&
                                                                     digit(line[begin + 2]))));
        if (!number) break;
        runsOn = pos > window;
    }
    line.resize(window);
    return runsOn;
}

std::string CutNumberText()
{
    return fmt::format("a number runs on past the first {} characters of a line, which are all that is read of it",
                       MEASURED_LINE_LENGTH);
}

LineClass Classify(const std::string& line)
{
    std::size_t pos = 0;
    double v = 0.0;
    const NumberToken first = ReadNumberAt(line, pos, v);
    if (first == NumberToken::Bad) return BeginsWithBadNumber(line) ? LineClass::Bad : LineClass::Text;
    if (first == NumberToken::None) return LineClass::Text;
    const NumberToken second = ReadNumberAt(line, pos, v);
    if (second == NumberToken::Bad) return LineClass::Bad;
    return second == NumberToken::Good ? LineClass::Data : LineClass::Text;
}

bool IsWorkPointLine(const std::string& line)
{
    return ContainsNoCase(line, "workpoint") || ContainsNoCase(line, "work point") ||
           ContainsNoCase(line, "working point") || ContainsNoCase(line, "workingpoint");
}

constexpr int kBinaryLine = -100;   // ReadDataLine: a line with binary content
constexpr int kCutLine = -101;      // ReadDataLine: a number runs past the characters examined

// Reads lines until one is a data line (or begins with a number that cannot be read: `lineClass`
// says which) and returns its length; in an own result file a working-point line and the three lines
// after it are passed over. Negative at the end of the file, on a read error, kBinaryLine or kCutLine.
int ReadDataLine(MeasuredFile& file, std::string& line, int fileKind, LineClass& lineClass)
{
    int skip = 0;
    lineClass = LineClass::Text;
    for (;;) {
        const int n = file.read(line, MEASURED_LINE_LENGTH + 1);
        if (n < 0) return n;
        if (file.binary()) return kBinaryLine;
        if (NumberRunsPastWindow(line)) return kCutLine;
        if (skip > 0) {
            --skip;
            continue;
        }
        if (fileKind == MEASFILE_OWN && IsWorkPointLine(line)) {
            skip = 3;
            continue;
        }
        if (n == 0) continue;
        lineClass = Classify(line);
        if (lineClass != LineClass::Text) return n;
    }
}

// The kind of a measured-data file from its first line.
int bepaal_filetype(const std::string& first)
{
    if (ContainsNoCase(first, "VORNA")) return MEASFILE_OWN;
    if (ContainsNoCase(first, "QOR")) return MEASFILE_QOR;
    if (ContainsNoCase(first, "SPECTRUM")) return MEASFILE_SPECTRUM;
    return MEASFILE_OTHER;
}

void FillCurveFitRow(const Measurement& m, int fitcode)
{
    const int type = (fitcode - FITCODE_CURVEFIT) / 100;
    const int row = (fitcode - FITCODE_CURVEFIT) % 100;
    if (row < 0 || row >= MAX_FIT_MEASUREMENTS) return;
    const std::vector<double>* x = nullptr;
    const std::vector<double>* y = nullptr;
    switch (type) {
    case 1: case 2: if (m.ivmeasdata) { x = &m.ivmeasdata->V; y = &m.ivmeasdata->J; } break;
    case 3: case 4: if (m.cvmeasdata) { x = &m.cvmeasdata->V; y = &m.cvmeasdata->C; } break;
    case 5: case 6: if (m.cvmeasdata) { x = &m.cvmeasdata->V; y = &m.cvmeasdata->G; } break;
    case 7: case 8: if (m.cvmeasdata) { x = &m.cvmeasdata->V; y = &m.cvmeasdata->Mott; } break;
    case 9: case 10: if (m.cfmeasdata) { x = &m.cfmeasdata->f; y = &m.cfmeasdata->C; } break;
    case 11: case 12: if (m.cfmeasdata) { x = &m.cfmeasdata->f; y = &m.cfmeasdata->G; } break;
    case 13: case 14: if (m.cfmeasdata) { x = &m.cfmeasdata->f; y = &m.cfmeasdata->G_w; } break;
    case 15: case 16: if (m.cfmeasdata) { x = &m.cfmeasdata->ReZ; y = &m.cfmeasdata->ImZ; } break;
    case 17: case 18: if (m.qemeasdata) { x = &m.qemeasdata->lambda; y = &m.qemeasdata->IQE; } break;
    case 19: case 20: if (m.qemeasdata) { x = &m.qemeasdata->hv; y = &m.qemeasdata->IQE; } break;
    default: break;
    }
    CurveFitMeasurement& r = theCurveFitter.measurement[row];
    if (!x || !y) {
        r.numberOfPoints = 0;
        r.x.clear();
        r.y.clear();
        r.pointWeight.clear();
        return;
    }
    r.numberOfPoints = m.npoints;
    r.x = *x;
    r.y = *y;
    r.pointWeight.assign(static_cast<std::size_t>(m.npoints), 1.0);
}

int ApparentDopingSwitch()
{
    int on = 0;
    if (PanelHandle(PanelId::NWanalysis) > 0 &&
        GetCtrlVal(PanelHandle(PanelId::NWanalysis), PANEL_NWANALYSIS_MEASUREDNW, &on) < 0)
        on = 0;
    return on;
}

}  // namespace

void VORNAUnits(int kind, UnitFactors f)
{
    switch (kind) {
    case MEASUREMENT_IV: f[1] = 1; f[2] = 1e-3; f[3] = 1e-3; f[4] = 1e-3; f[5] = 1e-3; break;
    case MEASUREMENT_CV: f[1] = 1; f[2] = 1e-9; f[3] = 1; f[4] = 1e-6; f[5] = 1; break;
    case MEASUREMENT_CF: f[1] = 1; f[2] = 1e-9; f[3] = 1; f[4] = 1; f[5] = 1; break;
    default: f[1] = 1e-9; f[2] = 1e-2; f[3] = 1; f[4] = 1; f[5] = 1; break;
    }
}

void QORUnits(int kind, UnitFactors f)
{
    switch (kind) {
    case MEASUREMENT_IV: f[1] = 1; f[2] = 1e-3; f[3] = 1; f[4] = 1; f[5] = 1; break;
    case MEASUREMENT_CV: f[1] = 1; f[2] = 1e-9; f[3] = 1; f[4] = 1; f[5] = 1; break;
    case MEASUREMENT_CF: f[1] = 1; f[2] = 1e-9; f[3] = 1; f[4] = 1; f[5] = 1; break;
    default: f[1] = 1e-9; f[2] = 1e-2; f[3] = 1; f[4] = 1; f[5] = 1; break;
    }
}

int ConstructMeasurementListItem(const std::string& path, Measurement& m, int fitcode, int kind)
{
    m.path = path;
    m.kind = kind;
    m.npoints = 0;
    m.shown = 0;
    m.ivmeasdata.reset();
    m.cvmeasdata.reset();
    m.cfmeasdata.reset();
    m.qemeasdata.reset();
    switch (kind) {
    case MEASUREMENT_IV: m.ivmeasdata.emplace(); break;
    case MEASUREMENT_CV: m.cvmeasdata.emplace(); break;
    case MEASUREMENT_CF: m.cfmeasdata.emplace(); break;
    case MEASUREMENT_QE: m.qemeasdata.emplace(); break;
    default: return -1;
    }
    // Only a regular file has an end: a device or a pipe (an endless stream of bytes) is refused
    // before it is opened, as the other readers do.
    // (A missing file is the caller's to report.)
    std::error_code ec;
    const auto type = std::filesystem::status(ToPlatformPath(path), ec).type();
    if (!ec && type != std::filesystem::file_type::regular) {
        Refuse(path, 0, "no regular file that can be read");
        return -1;
    }
    MeasuredFile file(path);
    if (!file.open()) return -1;

    std::string line;
    int n = file.read(line, 100);
    if (file.binary()) {
        Refuse(path, file.lineNumber(), "binary content: this is not a measured-data file");
        return -1;
    }
    const int fileKind = n >= 0 ? bepaal_filetype(line) : MEASFILE_OTHER;
    m.area = 1.0;
    m.temperature = 300.0;
    UnitFactors factors = {1, 1, 1, 1, 1, 1};
    if (fileKind == MEASFILE_QOR)
        QORUnits(kind, factors);
    else
        VORNAUnits(kind, factors);
    if (n < 0) return -1;

    // Header: every line up to the first that begins with two numbers.
    LineClass lineClass = LineClass::Text;
    for (;;) {
        n = file.read(line, MEASURED_LINE_LENGTH + 1);
        if (n < 0) return -1;
        if (file.binary()) {
            Refuse(path, file.lineNumber(), "binary content: this is not a measured-data file");
            return -1;
        }
        if (NumberRunsPastWindow(line)) {
            Refuse(path, file.lineNumber(), CutNumberText());
            return -1;
        }
        IsArea(line, m.area);
        IsTemperature(line, m.temperature);
        if (fileKind == MEASFILE_SPECTRUM || fileKind == MEASFILE_OTHER) {
            std::string missing;
            IsUnits(line, kind, factors, &missing);
            if (!missing.empty()) {
                Refuse(path, file.lineNumber(), "the units line gives no unit after \"" + missing + "\"");
                return -1;
            }
        }
        double power = 0.0;
        switch (kind) {
        case MEASUREMENT_IV:
            if (IsIncomingPower(line, power) == 1.0) {
                m.ivmeasdata->Pin = power;
                if (power <= 0.0) m.ivmeasdata->dark = 1;
            }
            if (IsDark(line, fileKind)) m.ivmeasdata->dark = 1;
            break;
        case MEASUREMENT_CF: IsBiasVoltage(line, m.cfmeasdata->bias); break;
        case MEASUREMENT_CV: IsMeasurementFrequency(line, m.cvmeasdata->frequency); break;
        default:
            IsBiasVoltage(line, m.qemeasdata->bias);
            if (IsIncomingPower(line, power) == 1.0) {
                m.qemeasdata->Pin = power;
                if (power <= 0.0) m.qemeasdata->dark = 1;
            }
            if (IsDark(line, fileKind)) m.qemeasdata->dark = 1;
            break;
        }
        lineClass = Classify(line);
        if (lineClass != LineClass::Text) break;
    }
    if (kind == MEASUREMENT_IV && m.ivmeasdata->dark) m.ivmeasdata->Pin = 0.0;
    if (kind == MEASUREMENT_QE && m.qemeasdata->dark) m.qemeasdata->Pin = 0.0;

    // Data: the line that ended the header is the first point.
    double column[5][MAX_MEASURED_POINTS] = {};
    double last[5] = {0, 0, 0, 0, 0};
    int points = 0;
    for (;;) {
        if (lineClass == LineClass::Bad) {
            Refuse(path, file.lineNumber(), "a number that cannot be read: \"" + line + "\"");
            return -1;
        }
        if (lineClass == LineClass::Data) {
            double values[5];
            const int count = ScanDataNumbers(line, values);
            if (count < 0) {
                Refuse(path, file.lineNumber(), "a number that cannot be read: \"" + line + "\"");
                return -1;
            }
            if (points == MAX_MEASURED_POINTS) {
                ReportInputRefused("measurement file too large !",
                                  fmt::format("measurement points beyond point # {} are discarded\nfile: {}\n"
                                              "line {}: the first of them",
                                              MAX_MEASURED_POINTS + 1, path, file.lineNumber()));
                break;
            }
            for (int k = 0; k < count; ++k) last[k] = values[k];
            for (int k = 0; k < 5; ++k) column[k][points] = last[k] * factors[k + 1];
            ++points;
        }
        n = ReadDataLine(file, line, fileKind, lineClass);
        if (n == kBinaryLine) {
            Refuse(path, file.lineNumber(), "binary content: this is not a measured-data file");
            return -1;
        }
        if (n == kCutLine) {
            Refuse(path, file.lineNumber(), CutNumberText());
            return -1;
        }
        if (n < 0) break;
    }

    m.npoints = points;
    m.shown = 1;
    const std::size_t np = static_cast<std::size_t>(points);
    const double* c1 = column[0];
    const double* c2 = column[1];
    const double* c3 = column[2];
    const double* c4 = column[3];
    const double* c5 = column[4];
    switch (kind) {
    case MEASUREMENT_IV: {
        IVMeasData& d = *m.ivmeasdata;
        d.V.assign(c1, c1 + np);
        d.J.resize(np);
        for (std::size_t i = 0; i < np; ++i) d.J[i] = 1000.0 * c2[i] / m.area;
        break;
    }
    case MEASUREMENT_CV: {
        CVMeasData& d = *m.cvmeasdata;
        d.V.assign(c1, c1 + np);
        d.C.resize(np);
        d.G.resize(np);
        d.W.resize(np);
        d.Napp.assign(c5, c5 + np);
        d.Mott.resize(np);
        for (std::size_t i = 0; i < np; ++i) {
            d.C[i] = kFaradToNanofarad * c2[i] / m.area;
            d.G[i] = c3[i] / m.area;
            d.W[i] = kMetreToMicrometre * c4[i];
            d.Mott[i] = 1.0 / (d.C[i] * d.C[i]);
        }
        if (ApparentDopingSwitch() == 1) calcAppDopingMeasurement(&m);
        break;
    }
    case MEASUREMENT_CF: {
        CfMeasData& d = *m.cfmeasdata;
        d.f.assign(c1, c1 + np);
        d.C.resize(np);
        d.G.resize(np);
        d.G_w.resize(np);
        d.ReZ.resize(np);
        d.ImZ.resize(np);
        d.Nt.assign(np, 0.0);
        d.Et.assign(np, 0.0);
        d.deriv.assign(np, 0.0);
        for (std::size_t i = 0; i < np; ++i) {
            const double w = 2.0 * kPi * c1[i];
            const double denominator = c3[i] * c3[i] + w * w * c2[i] * c2[i];
            d.C[i] = kFaradToNanofarad * c2[i] / m.area;
            d.G[i] = c3[i] / m.area;
            d.G_w[i] = d.G[i] / w;
            d.ReZ[i] = m.area * c3[i] / denominator;
            d.ImZ[i] = -w * m.area * c2[i] / denominator;
        }
        break;
    }
    default: {
        QEMeasData& d = *m.qemeasdata;
        d.lambda.resize(np);
        d.hv.resize(np);
        d.IQE.resize(np);
        d.absIQE.resize(np);
        for (std::size_t i = 0; i < np; ++i) {
            d.lambda[i] = kMetreToNanometre * c1[i];
            d.hv[i] = kHcOverQ / d.lambda[i];
            d.IQE[i] = 100.0 * c2[i];
            d.absIQE[i] = 100.0 * std::fabs(c2[i]);
        }
        break;
    }
    }
    if (fitcode >= FITCODE_CURVEFIT) FillCurveFitRow(m, fitcode);
    return 1;
}
