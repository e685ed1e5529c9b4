#include "problemfile/scan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/conversion.h"
#include "model/quantitylines.h"
#include "platform/numbertext.h"
#include "platform/util.h"

namespace {

// Blanks that a scan item passes over before its value: space and tab (and the other
// white-space characters, which a line from the line reader rarely holds).
void SkipBlanks(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsWhiteSpace(line[pos])) ++pos;
}

// Reads one number at `pos` after any blanks; on success stores it, advances `pos` past it and
// returns true. A misspelt number is not read.
bool ReadReal(std::string_view line, std::size_t& pos, double& value) {
    const WrittenNumber n = ReadWrittenNumber(line, pos);
    if (!n.Read()) return false;
    value = n.value;
    pos = n.end;
    return true;
}

}  // namespace

bool BeginsWithExact(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key;
}

bool ContainsExact(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

namespace {

// The text after the separator, leading blanks and tabs skipped; false without a separator.
bool TextAfter(std::string_view line, char separator, std::string& text) {
    std::size_t at = line.find(separator);
    if (at == std::string_view::npos) return false;
    std::size_t pos = at + 1;
    while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
    text.assign(line.substr(pos));
    return true;
}

}  // namespace

bool ScanTextAfter(std::string_view line, char separator, std::string& text) {
    if (!TextAfter(line, separator, text)) return false;
    // The text is a file's name: blanks and tabs an editor leaves after it are no part of it.
    text = FileNameOfLine(text);
    return true;
}

bool ScanNameAfterColon(std::string_view line, std::size_t maxChars, std::string& text) {
    std::string all;
    if (!TextAfter(line, ':', all)) return false;
    // Counted in characters: a name is never cut inside one.
    text = std::string(FirstCharacters(all, maxChars));
    return true;
}

bool ScanWordAfterColon(std::string_view line, std::string& word) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t pos = colon + 1;
    SkipBlanks(line, pos);
    std::size_t end = pos;
    while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
    if (end == pos) return false;
    word.assign(line.substr(pos, end - pos));
    return true;
}

bool ScanTextAfterNineNumbers(std::string_view line, std::string& text) {
    std::size_t pos = FindNumberStart(line);
    if (pos == std::string_view::npos) return false;
    for (int i = 0; i < 9; ++i) {
        double v = 0.0;
        if (!ReadReal(line, pos, v)) return false;
    }
    SkipBlanks(line, pos);
    std::size_t end = pos;
    while (end < line.size() && line[end] != '\t' && line[end] != '[') ++end;
    text.assign(line.substr(pos, end - pos));
    return true;
}

// ---- checked numbers -----------------------------------------------------------------------

namespace {

// What stands at a place where a value may stand.
enum class Item {
    Number,      // a number, read
    RunOn,       // a number that runs into text, taken as the number it begins with (a reader asked)
    Word,        // a word or unit: not a value
    End,         // nothing but blanks
    Malformed,   // something that begins like a number but is none ("1e", "2.5.1", "3x")
    NotFinite,   // "nan", "inf", "infinity", or a number too large for a double
};

// The blank-delimited text at pos, for a report.
std::string TokenAt(std::string_view line, std::size_t pos) {
    std::size_t end = pos;
    while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
    return std::string(line.substr(pos, end - pos));
}

// What stood where a number was wanted, when it was none: the text, and for a misspelt number why.
struct NotRead {
    std::string text;
    std::string why;
    WrittenNumber number;   // a run-on number taken: as read
};

}  // namespace

// The reader that takes the number a run-on value begins with, if any: the innermost one.
struct RunOnNumberSink {
    static thread_local RunOnNumbersTaken* current;
    static bool Active() { return current != nullptr; }
    static void PassOn(const std::string& what) { current->note_(what); }
};
thread_local RunOnNumbersTaken* RunOnNumberSink::current = nullptr;

RunOnNumbersTaken::RunOnNumbersTaken(Note note) : note_(std::move(note)), outer_(RunOnNumberSink::current)
{
    RunOnNumberSink::current = this;
}

RunOnNumbersTaken::~RunOnNumbersTaken() { RunOnNumberSink::current = outer_; }

namespace {

// Reads the item at pos after blanks; a number read moves pos past it. `what` receives what stood
// there when it is not a number, and for a run-on number taken the text it stood in; pos then moves
// past that text, which the report names whole.
Item ReadItem(std::string_view line, std::size_t& pos, double& value, NotRead& what) {
    SkipBlanks(line, pos);
    if (pos >= line.size()) return Item::End;
    const WrittenNumber n = ReadWrittenNumber(line, pos);
    if (n.Misspelt() && n.leading && RunOnNumberSink::Active()) {
        what = {TokenAt(line, pos), n.problem, n};
        value = n.value;
        pos += what.text.size();
        return Item::RunOn;
    }
    if (n.Misspelt()) {
        const bool notFinite = n.NotFinite();
        what = {n.text, notFinite ? std::string() : n.problem, {}};
        return notFinite ? Item::NotFinite : Item::Malformed;
    }
    what = {TokenAt(line, pos), "", {}};
    if (!n.Read()) return Item::Word;
    value = n.value;
    pos = n.end;
    return Item::Number;
}

std::string Quoted(const NotRead& what) {
    return "\"" + what.text + "\"" + (what.why.empty() ? std::string() : ": " + what.why);
}

// The run-on numbers a scan took from its line, told to the reader only once every value of the
// line has passed its checks: a line refused is reported for what refused it alone.
struct RunOnNotes {
    std::vector<std::string> notes;
    void Collect(std::string_view line, const NotRead& what, const std::string& unit) {
        notes.push_back(BadNumber{KeyOfLine(line), "is misspelt: " + TakenNumberText(what.number, unit)}.What());
    }
    void Tell() const {
        for (const std::string& note : notes) RunOnNumberSink::PassOn(note);
    }
};

// Throws for an item that is not a usable number.
[[noreturn]] void RefuseItem(std::string_view line, Item item, const NotRead& what) {
    switch (item) {
    case Item::NotFinite: RefuseValue(line, "is not a finite number (" + Quoted(what) + ")");
    case Item::Malformed: RefuseValue(line, "cannot be read as a number (" + Quoted(what) + ")");
    case Item::Word:
        // A unit in brackets where the value belongs: the value itself was left out.
        if (!what.text.empty() && what.text[0] != '[')
            RefuseValue(line, "cannot be read as a number (" + Quoted(what) + ")");
        [[fallthrough]];
    default: RefuseMissingValue(line, "is missing (no number after the colon)");
    }
}

// Where the value of the line belongs, searched from `from`: after the colon, or at the first
// number of a line without one (npos when it holds none).
std::size_t ValuePlace(std::string_view line, std::size_t from) {
    if (from > line.size()) return std::string_view::npos;
    const std::size_t colon = line.find(':', from);
    if (colon != std::string_view::npos) return colon + 1;
    return FindNumberStart(line, from);
}

// The real as an int: a whole number within the int range.
int WholeNumber(std::string_view line, double v) {
    if (v != std::floor(v)) RefuseValue(line, "must be a whole number (read " + ShortNumber(v) + ")");
    if (v < INT_MIN || v > INT_MAX) RefuseValue(line, "is too large for a whole number (read " + ShortNumber(v) + ")");
    return static_cast<int>(v);
}

}  // namespace

std::string BadNumber::What() const { return "The value of \"" + key + "\" " + problem + "."; }

std::string KeyOfLine(std::string_view line) {
    std::size_t end = line.find(':');
    if (end == std::string_view::npos) {
        end = 0;
        while (end < line.size() && !IsWhiteSpace(line[end])) ++end;
    }
    std::size_t start = 0;
    while (start < end && IsWhiteSpace(line[start])) ++start;
    while (end > start && IsWhiteSpace(line[end - 1])) --end;
    return std::string(line.substr(start, end - start));
}

void RefuseValue(std::string_view line, const std::string& problem) { throw BadNumber{KeyOfLine(line), problem}; }

void RefuseMissingValue(std::string_view line, const std::string& problem)
{
    throw BadNumber{KeyOfLine(line), problem, true};
}

ValueCheck InFileUnit(std::string_view unit)
{
    ValueCheck check(ValueRange::Finite);
    check.fileUnit = unit;
    return check;
}

ValueCheck InSIUnits(const DeviceQuantity& q) { return InSIUnits(q, q.range); }
ValueCheck InSIUnits(const DeviceQuantity& q, ValueRange range)
{
    ValueCheck check{range, q.userToSI, q.userUnit};
    // The unit a definition file writes after the numbers, without its brackets ("[m/s]" is m/s).
    if (q.fileLine != nullptr) {
        std::string unit = q.fileLine->siUnit;
        if (unit.size() >= 2 && unit.front() == '[' && unit.back() == ']') unit = unit.substr(1, unit.size() - 2);
        check.fileUnit = unit;
    }
    return check;
}

void CheckValueRange(std::string_view line, double value, const ValueCheck& check) {
    const ValueRange range = check.range;
    if (range == ValueRange::NotNegative && value < 0.0)
        RefuseValue(line, "must not be negative (read " + ShortNumber(value) + ")");
    if (range == ValueRange::Positive && !(value > 0.0))
        RefuseValue(line, "must be greater than 0 (read " + ShortNumber(value) + ")");
    if (range == ValueRange::Fraction && !(value >= 0.0 && value <= 1.0))
        RefuseValue(line, "must lie between 0 and 1 (read " + ShortNumber(value) + ")");
    // The working point's bands, held as every other path holds them.
    if ((range == ValueRange::Temperature || range == ValueRange::Bias || range == ValueRange::Frequency) &&
        !InValueRange(value, range))
        RefuseValue(line, "must lie in its range, " + ValueRangeText(range) + " (read " + ShortNumber(value) + ")");
    // The size of a quantity's value, judged in its user unit as every other way in judges it.
    const double user = FromSI(value, check.userToSI);
    if (!InValueRange(user, range)) {
        const std::string unit = check.userUnit[0] ? std::string(" ") + check.userUnit : std::string();
        std::string read = ShortNumber(user) + unit;
        if (check.userToSI != 1.0) read += ", " + ShortNumber(value) + " in SI units";
        RefuseValue(line, "lies outside its range (" + ValueRangeText(range) + unit + "): read " + read);
    }
}

namespace {

// CheckedReals, the run-on numbers taken gathered in `runOn`.
int CheckedReals(std::string_view line, std::size_t afterPos, double* values, int count, std::size_t& end,
                 const ValueCheck& check, RunOnNotes& runOn) {
    end = line.size();
    if (count <= 0) return 0;
    std::size_t pos = ValuePlace(line, afterPos);
    if (pos == std::string_view::npos) return 0;
    end = pos;
    int read = 0;
    while (read < count) {
        double v = 0.0;
        NotRead text;
        const Item item = ReadItem(line, pos, v, text);
        if (item == Item::Number || item == Item::RunOn) {
            CheckValueRange(line, v, check);
            if (item == Item::RunOn) runOn.Collect(line, text, check.fileUnit);
            values[read++] = v;
            end = pos;
            continue;
        }
        // After the first value a word or the end closes the list; anything that looks like a
        // number but is none is refused wherever it stands.
        if (read > 0 && (item == Item::Word || item == Item::End)) break;
        RefuseItem(line, item, text);
    }
    return read;
}

}  // namespace

int CheckedReals(std::string_view line, std::size_t afterPos, double* values, int count, const ValueCheck& check) {
    std::size_t end = 0;
    return CheckedReals(line, afterPos, values, count, end, check);
}

int CheckedReals(std::string_view line, std::size_t afterPos, double* values, int count, std::size_t& end,
                 const ValueCheck& check) {
    RunOnNotes runOn;
    const int read = CheckedReals(line, afterPos, values, count, end, check, runOn);
    runOn.Tell();
    return read;
}

int CheckedInts(std::string_view line, std::size_t afterPos, int* values, int count) {
    if (count <= 0) return 0;
    std::vector<double> reals(static_cast<std::size_t>(count));
    std::size_t end = 0;
    RunOnNotes runOn;
    const int read = CheckedReals(line, afterPos, reals.data(), count, end, ValueRange::Finite, runOn);
    std::vector<int> whole(static_cast<std::size_t>(read));
    for (int i = 0; i < read; ++i) whole[i] = WholeNumber(line, reals[i]);
    std::copy(whole.begin(), whole.end(), values);
    runOn.Tell();
    return read;
}

bool CheckedReal(std::string_view line, double& value, const ValueCheck& check) {
    return CheckedReals(line, 0, &value, 1, check) == 1;
}

bool CheckedInt(std::string_view line, int& value) { return CheckedInts(line, 0, &value, 1) == 1; }

bool CheckedSwitch(std::string_view line, int& value, std::initializer_list<int> allowed)
{
    int read = value;
    if (!CheckedInt(line, read)) return false;
    std::string values;
    std::size_t k = 0;
    for (int a : allowed) {
        if (a == read) {
            value = read;
            return true;
        }
        values += (k == 0 ? "" : k + 1 == allowed.size() ? " or " : ", ") + std::to_string(a);
        ++k;
    }
    RefuseValue(line, "must be " + values + " (read " + std::to_string(read) + ")");
}

bool CheckedEmbeddedInt(std::string_view line, int& value) {
    const std::size_t colon = line.find(':');
    std::size_t pos = FindNumberStart(line, colon == std::string_view::npos ? 0 : colon + 1);
    if (pos == std::string_view::npos) return false;
    double v = 0.0;
    NotRead text;
    const Item item = ReadItem(line, pos, v, text);
    if (item != Item::Number && item != Item::RunOn) RefuseItem(line, item, text);
    value = WholeNumber(line, v);
    if (item == Item::RunOn) {
        RunOnNotes runOn;
        runOn.Collect(line, text, "");
        runOn.Tell();
    }
    return true;
}
