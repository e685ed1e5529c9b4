#include "model/datafiles.h"

#include <algorithm>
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

// A number begins at p: a digit, or a sign or point directly followed by a digit (or a sign, a
// point and a digit).
bool begins_number(std::string_view s, std::size_t p)
{
    const auto digit = [&](std::size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
    if (p >= s.size()) return false;
    if (digit(p)) return true;
    if (s[p] == '.') return digit(p + 1);
    if (s[p] == '+' || s[p] == '-') return digit(p + 1) || (p + 1 < s.size() && s[p + 1] == '.' && digit(p + 2));
    return false;
}

// What stands at a place of a data line where a number belongs.
enum class Field {
    Number,     // a number, read whole: blanks or the end of the line follow it
    Word,       // no number begins there (a title, a column head)
    Malformed,  // a number begins there but does not end at a blank ("1.0,06", "2.5e"): read, it
                // would be another number, cut at the character it runs into
};

Field read_field(std::string_view s, std::size_t& p, double& value)
{
    if (!begins_number(s, p)) return Field::Word;
    std::size_t q = p;
    if (!read_real(s, q, value) || (q < s.size() && !is_blank(s[q]))) return Field::Malformed;
    p = q;
    return Field::Number;
}

// A data line of a two-column file: two numbers at its start, separated by white space. `end`
// receives the position after the last number read, also of a line that is no data line, or of
// the number that does not end where it should (`malformed` set then).
bool two_numbers(std::string_view line, double& a, double& b, std::size_t* end = nullptr, bool* malformed = nullptr)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    Field f = read_field(line, p, a);
    if (f == Field::Malformed && malformed) *malformed = true;
    if (f != Field::Number) return false;
    if (end) *end = p;
    skip_blanks(line, p);
    f = read_field(line, p, b);
    if (f == Field::Malformed && malformed) *malformed = true;
    if (f != Field::Number) return false;
    if (end) *end = p;
    return true;
}

// A data line of a value list: a number at its start. `end` receives the position after it.
bool one_number(std::string_view line, double& a, std::size_t* end = nullptr, bool* malformed = nullptr)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    const Field f = read_field(line, p, a);
    if (f == Field::Malformed && malformed) *malformed = true;
    if (f != Field::Number) return false;
    if (end) *end = p;
    return true;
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

// Whether a line qualifies for the kind (the counting rule).
bool qualifies(std::string_view line, int kind)
{
    double a = 0, b = 0;
    std::string name;
    if (kind == FILEKIND_BATCH_NAMES) return name_line(line, name);
    if (kind == FILEKIND_BATCH_VALUES) return one_number(line, a);
    return two_numbers(line, a, b);
}

std::string io_error_text() { return GetFmtIOErrorString(GetFmtIOError()); }

// A line of a data file, of which the first DATA_LINE_LENGTH characters are examined; one character
// more is kept, so that a number running on past them is seen rather than read cut.
int read_data_line(int handle, std::string& line) { return ReadLine(handle, line, DATA_LINE_LENGTH + 1); }

// The numbers at the start of a data line of the kind: false for a line that holds none (passed
// over). A line whose numbers cannot be read whole gives true with the reason in `refusal`: a
// number at its start that runs on past the characters examined (read cut it would be another
// number, also where the line would not hold data without it), or one that runs into a character
// that ends no number ("1.0,06" is not 1.0).
bool data_numbers(std::string_view line, long lineNumber, int kind, double& a, double& b, std::string& refusal)
{
    std::size_t end = 0;
    bool malformed = false;
    const bool found = kind == FILEKIND_BATCH_VALUES ? one_number(line, a, &end, &malformed)
                                                     : two_numbers(line, a, b, &end, &malformed);
    refusal.clear();
    if (end > static_cast<std::size_t>(DATA_LINE_LENGTH)) {
        refusal = Fmt("%s<Line %i holds a number that runs on past the first %i characters of a line, which are "
                      "all that is read of it; the file is not read.",
                      static_cast<int>(lineNumber), DATA_LINE_LENGTH);
    } else if (malformed) {
        // The token that holds the number, from where it begins.
        std::size_t from = end == 0 ? 0 : end;
        while (from < line.size() && is_blank(line[from])) ++from;
        std::size_t to = from;
        while (to < line.size() && !is_blank(line[to])) ++to;
        refusal = Fmt("%s<Line %i holds a number that cannot be read whole (\"%s\"); the file is not read.",
                      static_cast<int>(lineNumber), std::string(line.substr(from, std::min<std::size_t>(to - from, 60))));
    }
    return found || !refusal.empty();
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
    long lineNumber = 0;
    std::string refusal;
    std::string line;
    while (count < MAX_DATA_LINES) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        ++lineNumber;
        double a = 0, b = 0;
        if (!x && kind == FILEKIND_BATCH_NAMES) {
            if (qualifies(line, kind)) ++count;
            continue;
        }
        if (!data_numbers(line, lineNumber, kind, a, b, refusal)) continue;
        if (!refusal.empty()) break;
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
    if (!refusal.empty()) {
        VORNAErrorMessage("Error in Function tel_lijnen_in_file()", refusal + "\nFile: " + path);
        return -1;
    }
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
    long lineNumber = 0;
    std::string refusal;
    std::string line;
    while (count < capacity) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        ++lineNumber;
        double a = 0, b = 0;
        if (!data_numbers(line, lineNumber, kind, a, b, refusal)) continue;
        if (!refusal.empty()) break;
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
    if (!refusal.empty()) {
        VORNAErrorMessage(Fmt("%s<Function lees_file(): Error occured during reading file: %s !", path), refusal);
        return -1;
    }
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
