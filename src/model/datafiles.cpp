#include "model/datafiles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/errors.h"
#include "model/run_reports.h"
#include "model/filekinds.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"

namespace {

// Longest text of the counting reader's reports.
constexpr int kCountReportLength = 261;
constexpr const char* kCapacityTitle = "Error whilst reading a data file";

void skip_blanks(std::string_view s, std::size_t& p)
{
    while (p < s.size() && IsWhiteSpace(s[p])) ++p;
}

// What a line gives: the numbers of a data line, nothing (a title, a column head, a comment:
// passed over without a word), or a number that is misspelt (reported, the line not taken).
enum class LineRead { Data, Other, Misspelt };

// A number of a data line at p, within the characters examined. A number that runs on past them
// would be read cut: it is no number that can be read whole.
LineRead number_at(std::string_view s, std::size_t& p, double& value, WrittenNumber& misspelt)
{
    WrittenNumber n = ReadWrittenNumber(s, p);
    if (n.Read() && n.end > static_cast<std::size_t>(DATA_LINE_LENGTH)) {
        n.status = WrittenNumber::Status::Misspelt;
        n.kind = WrittenNumber::Kind::Malformed;
        n.problem = "cut at the " + std::to_string(DATA_LINE_LENGTH) + " characters of a line that are read";
        n.text = std::string(s.substr(n.begin, 40));
    }
    // "NaN" as the program writes it marks a value its calculation could not give: the row is passed
    // over as a title is. Any other misspelt number is the user's, and is reported.
    if (n.Misspelt() && n.text == DATA_NOT_COMPUTED_MARK) return LineRead::Other;
    if (n.Misspelt()) {
        misspelt = n;
        return LineRead::Misspelt;
    }
    if (!n.Read()) return LineRead::Other;
    value = n.value;
    p = n.end;
    return LineRead::Data;
}

// Whether the UTF-8 text at p begins with a minus or dash sign ("−" U+2212, "–" U+2013) or a
// full-width digit, sign or point (U+FF0B to U+FF19): characters that stand for a number's own.
bool number_like_character(std::string_view s, std::size_t p)
{
    const auto at = [&](std::size_t k) { return p + k < s.size() ? static_cast<unsigned char>(s[p + k]) : 0u; };
    if (at(0) == 0xE2 && at(1) == 0x88 && at(2) == 0x92) return true;
    if (at(0) == 0xE2 && at(1) == 0x80 && at(2) == 0x93) return true;
    return at(0) == 0xEF && at(1) == 0xBC && at(2) >= 0x8B && at(2) <= 0x99;
}

// Whether what stands at p, where a data line's value belongs, is written as a number that is none: a
// sign or a point without digits ("-", ".", "+-5e21"), a typographic minus ("−5e21") or full-width
// digits. A word ("400 nm") is a title's. `misspelt` then names it.
bool meant_as_number(std::string_view s, std::size_t p, WrittenNumber& misspelt)
{
    if (p >= s.size()) return false;
    const char c = s[p];
    if (c != '+' && c != '-' && c != '.' && !number_like_character(s, p)) return false;
    std::size_t end = p;
    while (end < s.size() && !IsWhiteSpace(s[end])) ++end;
    misspelt = WrittenNumber{};
    misspelt.status = WrittenNumber::Status::Misspelt;
    misspelt.kind = WrittenNumber::Kind::Malformed;
    misspelt.begin = p;
    misspelt.problem = "not a number";
    misspelt.text = std::string(s.substr(p, std::min<std::size_t>(end - p, 40)));
    return true;
}

// A data line of a two-column file: two numbers at its start, separated by white space; what follows
// the second, after a blank or a mark that cannot belong to it, is ignored ("400 1.5;" is 400 and 1.5).
// A first number that runs into anything but white space ("300K", "2006-03-15") begins no data line:
// the line is a title. A second that runs on ("500 1_000_000", "500 0x1p20") is misspelt.
LineRead two_numbers(std::string_view line, double& a, double& b, WrittenNumber& misspelt)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    const LineRead first = number_at(line, p, a, misspelt);
    if (first == LineRead::Misspelt && misspelt.runsOn) return LineRead::Other;
    if (first != LineRead::Data) return first;
    if (p < line.size() && !IsWhiteSpace(line[p])) return LineRead::Other;
    skip_blanks(line, p);
    const LineRead second = number_at(line, p, b, misspelt);
    if (second == LineRead::Other && meant_as_number(line, p, misspelt)) return LineRead::Misspelt;
    return second;
}

// A data line of a value list: a number at its start; what follows it is ignored.
LineRead one_number(std::string_view line, double& a, WrittenNumber& misspelt)
{
    std::size_t p = 0;
    skip_blanks(line, p);
    const LineRead read = number_at(line, p, a, misspelt);
    if (read == LineRead::Other && meant_as_number(line, p, misspelt)) return LineRead::Misspelt;
    return read;
}

// A name line of a file-name list: "file:" in any case at its start; the name follows the
// colon, leading blanks skipped.
bool name_line(std::string_view line, std::string& name)
{
    static constexpr std::string_view kPrefix = "file:";
    if (!BeginsWithNoCase(line, kPrefix)) return false;
    std::size_t p = kPrefix.size();
    while (p < line.size() && line[p] == ' ') ++p;
    name = FileNameOfLine(line.substr(p));
    return true;
}

std::string io_error_text() { return GetFmtIOErrorString(GetFmtIOError()); }

// A line of a data file, of which the first DATA_LINE_LENGTH characters are examined; one character
// more is kept, so that a number running on past them is seen rather than read cut.
int read_data_line(int handle, std::string& line) { return ReadLine(handle, line, DATA_LINE_LENGTH + 1); }

// The numbers at the start of a data line of the kind.
LineRead data_numbers(std::string_view line, int kind, double& a, double& b, WrittenNumber& misspelt)
{
    return kind == FILEKIND_BATCH_VALUES ? one_number(line, a, misspelt) : two_numbers(line, a, b, misspelt);
}

// The lines of a file whose numbers are misspelt: none of them is taken, and the file is reported
// once for them, naming the first; a file read again in the same run (each stage that needs it reads
// it) is not reported again for the same lines.
class MisspeltLines {
public:
    void Note(int line, const WrittenNumber& n)
    {
        if (count_++ == 0) {
            first_ = line;
            what_ = MisspeltText(n);
        }
    }
    void Report(const std::string& path) const
    {
        if (count_ == 0) return;
        const std::string text =
            Fmt("%s<%s, line %i: %s cannot be read as a number; the line is not taken.", path, first_, what_) +
            (count_ > 1 ? Fmt("%s< Lines of the file that hold such a number, none of them taken: %i.", count_)
                        : std::string());
        if (!ReportOnceInRun("Error whilst reading a data file\n" + text)) {
            NoteInputRefused();
            return;
        }
        ReportInputRefused("Error whilst reading a data file", text);
    }

private:
    int count_ = 0;
    int first_ = 0;
    std::string what_;
};

// The lines after a reader's capacity that it would have taken (data lines of the kind, names of a name
// list): counted to the end of the file, none of them taken.
int lines_left(int handle, int kind)
{
    int left = 0;
    std::string line, entry;
    while (read_data_line(handle, line) >= 0) {
        if (kind == FILEKIND_BATCH_NAMES) {
            if (name_line(line, entry)) ++left;
            continue;
        }
        double a = 0, b = 0;
        WrittenNumber bad;
        if (data_numbers(line, kind, a, b, bad) == LineRead::Data) ++left;
    }
    return left;
}

// A file that holds more than its reader takes is read up to the capacity, and that is reported once in
// a run (each stage that needs the file reads it again), with the number of lines taken and left.
void report_lines_left(const std::string& path, int kind, int taken, int left)
{
    if (left <= 0) return;
    const char* what = kind == FILEKIND_BATCH_NAMES ? "names" : "data lines";
    const std::string text = Fmt("%s<The file %s holds %i %s; at most %i are read: the first %i are taken and the %i "
                                 "after them are left.",
                                 path, taken + left, what, taken, taken, left);
    NoteInputRefused();
    if (ReportOnceInRun(kCapacityTitle + std::string("\n") + text)) VORNAErrorMessage(kCapacityTitle, text);
}

// Opens the completed name for reading, or gives -1 (the caller reports).
int open_for_reading(const std::string& path) { return OpenFile(ToPlatformPath(path), FileAccess::Read); }

} // namespace

int DataFileLimit(int kind) { return kind == FILEKIND_GENERATION ? MAX_GENERATION_POINTS : MAX_DATA_LINES; }

namespace {

// Counts the data lines of a file (at most MAX_DATA_LINES) and, where x is given, keeps their numbers
// as lees_file keeps them. Reports what it cannot read.
int count_lines(const std::string& name, int kind, std::vector<double>* x, std::vector<double>* y,
                bool report = true, std::vector<int>* lineNumbers = nullptr, const DataFileLineObserver* eachLine = nullptr)
{
    // Counting alone goes up to the common limit; a reading that takes the points, up to its kind's.
    const int limit = x ? DataFileLimit(kind) : MAX_DATA_LINES;
    std::string path = name;
    if (MakeFullPath(path, kind) != 0) return -1;
    const int handle = open_for_reading(path);
    if (handle <= 0) {
        if (report)
            VORNAErrorMessage("Error",
                          Fmt("%s[w*]<%s\nFunction tel_lijnen_in_file(): Error occured during opening file: %s !",
                              kCountReportLength, io_error_text(), path));
        return -1;
    }
    int count = 0;
    int status = 0;
    int number = 0;
    MisspeltLines misspelt;
    std::string line, entry;
    while (count < limit) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        ++number;
        if (eachLine) (*eachLine)(number, line);
        double a = 0, b = 0;
        if (!x && kind == FILEKIND_BATCH_NAMES) {
            if (name_line(line, entry)) ++count;
            continue;
        }
        WrittenNumber bad;
        const LineRead read = data_numbers(line, kind, a, b, bad);
        if (read == LineRead::Misspelt) misspelt.Note(number, bad);
        if (read != LineRead::Data) continue;
        if (x) {
            x->push_back(kind == FILEKIND_GENERATION ? a * kMicrometreToMetre : a);
            if (y) y->push_back(b);
            if (lineNumbers) lineNumbers->push_back(number);
        }
        ++count;
    }
    // A reading that takes the points says what it left (a judgement only says what the file lacks).
    if (count == limit && x && report) report_lines_left(path, kind, count, lines_left(handle, kind));
    std::string error = status == kReadLineError ? io_error_text() : std::string();
    // The sentence below follows the error text: a text that is a sentence of its own (a line that
    // holds a NUL) ends its line first.
    if (!error.empty() && error.back() != '\n') error += '\n';
    CloseFile(handle);
    // Counting alone takes no value: the reader that takes them reports the lines it cannot take,
    // unless nothing is left to take.
    if (x || count == 0) misspelt.Report(path);
    if (status == kReadLineError) {
        if (!report) return kUnreadableDataFile;
        VORNAErrorMessage("Error in Function tel_lijnen_in_file()",
                          Fmt("%s[w*]<%sError occured during reading file: %s\n(filetype %i)", kCountReportLength,
                              error, path, kind));
        return -1;
    }
    if (count == 0) {
        // Said in words, and once in the run: each stage that needs the file reads it again and finds it
        // as empty (the lines it could not read were said above).
        const std::string text = "The file holds no data point (no line of two numbers it can take): nothing "
                                 "is read from it.\nFile: " + path;
        if (report && ReportOnceInRun("Error whilst reading a data file\n" + text))
            VORNAErrorMessage("Error whilst reading a data file", text);
        else if (report)
            RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
        return -1;
    }
    return count;
}

// The files read last, with their bytes and their points. The checks of a working point and the
// stages that use its light read the same spectrum and generation files again and again, and taking a
// file's points costs far more than reading its bytes: a file whose bytes are those read before holds
// the same points. Kept only for a reading that took points and refused no input (a file with lines
// that cannot be read is read, and noted, again; a failure is reported again; one that filled its
// capacity is read again), and only where the bytes did not change while the file was read.
struct ReadFile {
    std::string path;
    int kind = 0;
    std::string bytes;
    std::vector<double> x, y;
    std::vector<int> lines;
    int count = 0;
};
constexpr std::size_t kReadFilesKept = 8;
constexpr std::streamoff kLargestFileKept = 4 << 20;

std::vector<ReadFile>& ReadFiles()
{
    static std::vector<ReadFile> files;
    return files;
}

// The bytes of a file named with its folder (as count_lines opens it: a name without one is completed
// first), or false where it cannot be read whole or is too large to keep.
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

int tel_lijnen_in_file(const std::string& name, int kind) { return count_lines(name, kind, nullptr, nullptr); }

int lees_getelde_file(const std::string& name, int kind, std::vector<double>& x, std::vector<double>& y,
                      bool report, std::vector<int>* lineNumbers, const DataFileLineObserver* eachLine)
{
    x.clear();
    y.clear();
    if (lineNumbers) lineNumbers->clear();
    std::string bytes;
    const bool keepable = eachLine == nullptr && ReadBytes(name, bytes);
    if (keepable)
        for (const ReadFile& f : ReadFiles())
            if (f.kind == kind && f.path == name && f.bytes == bytes) {
                x = f.x;
                y = f.y;
                if (lineNumbers) *lineNumbers = f.lines;
                return f.count;
            }
    const int refusedBefore = InputRefusals();
    std::vector<int> lines;
    const int n = count_lines(name, kind, &x, &y, report, keepable ? &lines : lineNumbers, eachLine);
    if (n < 0) {
        x.clear();
        y.clear();
    }
    if (!keepable) return n;
    if (lineNumbers) *lineNumbers = lines;
    std::string after;
    // A reading that filled its capacity is not kept either: what it left is said by the reading that
    // takes the points, however many readings (a judgement of the file) came before it.
    if (n > 0 && n < DataFileLimit(kind) && InputRefusals() == refusedBefore && ReadBytes(name, after) &&
        after == bytes) {
        std::vector<ReadFile>& files = ReadFiles();
        std::erase_if(files, [&](const ReadFile& f) { return f.kind == kind && f.path == name; });
        if (files.size() >= kReadFilesKept) files.erase(files.begin());
        files.push_back({name, kind, std::move(bytes), x, y, std::move(lines), n});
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
    int number = 0;
    MisspeltLines misspelt;
    std::string line;
    while (count < capacity) {
        status = read_data_line(handle, line);
        if (status < 0) break;
        ++number;
        double a = 0, b = 0;
        WrittenNumber bad;
        const LineRead read = data_numbers(line, kind, a, b, bad);
        if (read == LineRead::Misspelt) misspelt.Note(number, bad);
        if (read != LineRead::Data) continue;
        if (kind == FILEKIND_BATCH_VALUES) {
            x[count] = a;
        } else {
            x[count] = a * scale;
            if (y) y[count] = b;
        }
        ++count;
    }
    if (count == capacity) report_lines_left(path, kind, count, lines_left(handle, kind));
    const std::string error = status == kReadLineError ? io_error_text() : std::string();
    CloseFile(handle);
    misspelt.Report(path);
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
    if (static_cast<int>(names.size()) == MAX_DATA_LINES)
        report_lines_left(path, FILEKIND_BATCH_NAMES, MAX_DATA_LINES, lines_left(handle, FILEKIND_BATCH_NAMES));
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
