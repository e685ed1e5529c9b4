#include "model/datafiles.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

#include "model/errors.h"
#include "model/filekinds.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "platform/fmtio.h"
#include "platform/util.h"

namespace {

// Longest text of the counting reader's reports.
constexpr int kCountReportLength = 261;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a decimal real (sign, digits, point, exponent) at position p; words such as "inf" or
// "nan" and hexadecimal forms are not numbers of a data file. The exponent may be marked with a D,
// as files from older Fortran tools write it ("1.0D+06" is 1e6). Locale-independent.
bool read_real(std::string_view s, std::size_t& p, double& value)
{
    std::size_t q = p;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    std::size_t digits = 0, exponent = 0;
    while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) ++q, ++digits;
    if (q < s.size() && s[q] == '.') {
        ++q;
        while (q < s.size() && std::isdigit(static_cast<unsigned char>(s[q]))) ++q, ++digits;
    }
    if (digits == 0) return false;
    std::size_t mark = std::string_view::npos;
    if (q < s.size() && (s[q] == 'e' || s[q] == 'E' || s[q] == 'd' || s[q] == 'D')) {
        std::size_t e = q + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
            mark = q;
            exponent = q + 1;
            while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
            q = e;
        }
    }
    // from_chars takes no leading '+' and no D for the exponent.
    const std::size_t from = (s[p] == '+') ? p + 1 : p;
    std::string text(s.substr(from, q - from));
    if (mark != std::string_view::npos) text[mark - from] = 'e';
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double is 0; too large is not a usable data value.
        if (exponent == 0 || s[exponent] != '-') return false;
        value = s[p] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return false;
    }
    p = q;
    return true;
}

void skip_blanks(std::string_view s, std::size_t& p)
{
    while (p < s.size() && is_blank(s[p])) ++p;
}

// A whole number at p: one that ends at a blank or at the end of the line, within the characters
// examined. A number that runs into any other character ("1.0,06", "300K", "2006-03-15") or on past
// the examined characters is no number of a data line: read up to where it stops it would be
// another number, so its line is skipped as a title is.
bool whole_number(std::string_view s, std::size_t& p, double& value)
{
    std::size_t q = p;
    if (!read_real(s, q, value)) return false;
    if (q > static_cast<std::size_t>(DATA_LINE_LENGTH) || (q < s.size() && !is_blank(s[q]))) return false;
    p = q;
    return true;
}

// A data line of a two-column file: two whole numbers at its start, separated by white space.
bool two_numbers(std::string_view line, double& a, double& b)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    if (!whole_number(line, p, a)) return false;
    skip_blanks(line, p);
    return whole_number(line, p, b);
}

// A data line of a value list: a whole number at its start.
bool one_number(std::string_view line, double& a)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    return whole_number(line, p, a);
}

// A name line of a file-name list: "file:" in any case at its start; the name follows the
// colon, leading blanks skipped.
bool name_line(std::string_view line, std::string& name)
{
    static constexpr std::string_view kPrefix = "file:";
    if (line.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kPrefix[i]) return false;
    std::size_t p = kPrefix.size();
    while (p < line.size() && line[p] == ' ') ++p;
    name.assign(line.substr(p));
    return true;
}

std::string io_error_text() { return GetFmtIOErrorString(GetFmtIOError()); }

// A line of a data file, of which the first DATA_LINE_LENGTH characters are examined; one character
// more is kept, so that a number running on past them is seen rather than read cut.
int read_data_line(int handle, std::string& line) { return ReadLine(handle, line, DATA_LINE_LENGTH + 1); }

// The numbers at the start of a data line of the kind; false for a line that holds none (passed over).
bool data_numbers(std::string_view line, int kind, double& a, double& b)
{
    return kind == FILEKIND_BATCH_VALUES ? one_number(line, a) : two_numbers(line, a, b);
}

// Opens the completed name for reading, or gives -1 (the caller reports).
int open_for_reading(const std::string& path) { return OpenFile(ToPlatformPath(path), FileAccess::Read); }

} // namespace

int DataFileLimit(int kind) { return kind == FILEKIND_GENERATION ? MAX_GENERATION_LINES : MAX_DATA_LINES; }

namespace {

// Counts the data lines of a file (at most MAX_DATA_LINES) and, where x is given, keeps their numbers
// as lees_file keeps them. Reports what it cannot read.
int count_lines(const std::string& name, int kind, std::vector<double>* x, std::vector<double>* y)
{
    std::string path = name;
    if (MakeFullPath(path, kind) != 0) return -1;
    const int handle = open_for_reading(path);
    if (handle <= 0) {
        VORNAErrorMessage("Error",
                          Fmt("%s[w*]<%s\nFunction tel_lijnen_in_file(): Error occured during opening file: %s !",
                              kCountReportLength, io_error_text(), path));
        return -1;
    }
    int count = 0;
    int status = 0;
    std::string line, entry;
    while (count < MAX_DATA_LINES) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        double a = 0, b = 0;
        if (!x && kind == FILEKIND_BATCH_NAMES) {
            if (name_line(line, entry)) ++count;
            continue;
        }
        if (!data_numbers(line, kind, a, b)) continue;
        if (x) {
            x->push_back(kind == FILEKIND_GENERATION ? a * kMicrometreToMetre : a);
            if (y) y->push_back(b);
        }
        ++count;
    }
    std::string error = status == kReadLineError ? io_error_text() : std::string();
    // The sentence below follows the error text: a text that is a sentence of its own (a line that
    // holds a NUL) ends its line first.
    if (!error.empty() && error.back() != '\n') error += '\n';
    CloseFile(handle);
    if (status == kReadLineError) {
        VORNAErrorMessage("Error in Function tel_lijnen_in_file()",
                          Fmt("%s[w*]<%sError occured during reading file: %s\n(filetype %i)", kCountReportLength,
                              error, path, kind));
        return -1;
    }
    if (count == 0) {
        VORNAErrorMessage("Error in Function tel_lijnen_in_file()",
                          Fmt("%s[w*]<End of file occured during reading file: %s\n(filetype %i)", kCountReportLength,
                              path, kind));
        return -1;
    }
    return count;
}

} // namespace

int tel_lijnen_in_file(const std::string& name, int kind) { return count_lines(name, kind, nullptr, nullptr); }

int lees_getelde_file(const std::string& name, int kind, std::vector<double>& x, std::vector<double>& y)
{
    x.clear();
    y.clear();
    const int n = count_lines(name, kind, &x, &y);
    if (n < 0) {
        x.clear();
        y.clear();
    }
    return n;
}

int lees_file(const std::string& name, double* x, double* y, int kind, int capacity)
{
    const int limit = DataFileLimit(kind);
    if (capacity < 0 || capacity > limit) capacity = limit;
    std::string path = name;
    if (MakeFullPath(path, kind) != 0) return -1;
    const int handle = open_for_reading(path);
    if (handle <= 0) {
        VORNAErrorMessage(Fmt("%s<Function leef_file(). Error occured during opening file: %s !", path),
                          io_error_text());
        return -1;
    }
    const double scale = kind == FILEKIND_GENERATION ? kMicrometreToMetre : 1.0;
    int count = 0;
    int status = 0;
    std::string line;
    while (count < capacity) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        double a = 0, b = 0;
        if (!data_numbers(line, kind, a, b)) continue;
        if (kind == FILEKIND_BATCH_VALUES) {
            x[count] = a;
        } else {
            x[count] = a * scale;
            if (y) y[count] = b;
        }
        ++count;
    }
    const std::string error = status == kReadLineError ? io_error_text() : std::string();
    CloseFile(handle);
    if (status == kReadLineError) {
        VORNAErrorMessage(Fmt("%s<Function lees_file(): Error occured during reading file: %s !", path), error);
        return -1;
    }
    if (count == 0) {
        VORNAErrorMessage(Fmt("%s<Function lees_file(): End of file occured during reading file: %s !", path),
                          "File contains no useful information.");
        return -1;
    }
    return count;
}

int lees_file(const std::string& name, std::vector<double>& x, std::vector<double>* y, int kind)
{
    const int limit = DataFileLimit(kind);
    x.assign(limit, 0.0);
    if (y) y->assign(limit, 0.0);
    const int n = lees_file(name, x.data(), y ? y->data() : nullptr, kind, limit);
    const std::size_t kept = n > 0 ? static_cast<std::size_t>(n) : 0;
    x.resize(kept);
    if (y) y->resize(kept);
    return n;
}

int lees_char_file(const std::string& name, std::vector<std::string>& names)
{
    names.clear();
    std::string path = name;
    if (MakeFullPath(path, FILEKIND_BATCH_NAMES) != 0) return -1;
    const int handle = open_for_reading(path);
    if (handle <= 0) {
        VORNAErrorMessage(Fmt("%s<Function lees_char_file: Error occured during opening file: %s !", path),
                          io_error_text());
        return -1;
    }
    int status = 0;
    std::string line, entry;
    while (static_cast<int>(names.size()) < MAX_DATA_LINES) {
        status = ReadLine(handle, line);
        if (status < 0) break;
        if (!name_line(line, entry)) continue;
        if (static_cast<int>(entry.size()) > DATA_NAME_LENGTH) {
            VORNAErrorMessage(Fmt("%s<Function lees_char_file(): Error occured during reading file: %s !", path),
                              Fmt("%s<A file name of more than %i characters is skipped: %s", DATA_NAME_LENGTH,
                                  entry.substr(0, 60) + "..."));
            continue;
        }
        names.push_back(entry);
    }
    const std::string error = status == kReadLineError ? io_error_text() : std::string();
    CloseFile(handle);
    if (status == kReadLineError) {
        names.clear();
        VORNAErrorMessage(Fmt("%s<Function lees_char_file(): Error occured during reading file: %s !", path), error);
        return -1;
    }
    if (names.empty()) {
        VORNAErrorMessage(Fmt("%s<Function lees_char_file(): End of file occured during reading file: %s !", path),
                          "File contains no useful information.");
        return -1;
    }
    return static_cast<int>(names.size());
}
