// Recognising and scanning the key lines of the settings files the system writes.
//
// Every reader of definition and material files takes its values through these few
// operations, so a line is read the same way everywhere:
//   - a key is recognised at the start of a line ("begins with") or anywhere in it
//     ("contains"), with or without regard to letter case;
//   - a number is read where the value of the key stands and checked there (the checked
//     scans below): what cannot be read, is not finite or lies outside its range is refused;
//   - a text is "the text after the first colon" (or comma), for lines whose value is a name.
#pragma once

#include "model/quantities.h"
#include "platform/numbertext.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// ---- recognising a line ------------------------------------------------------------------

// BeginsWithNoCase and ContainsNoCase (platform/numbertext.h): the key at the first character or
// anywhere in the line, case ignored.
// The key stands at the first character of the line, exact case.
bool BeginsWithExact(std::string_view line, std::string_view key);
// The text stands anywhere in the line, exact case.
bool ContainsExact(std::string_view line, std::string_view text);

// ---- texts ---------------------------------------------------------------------------------

// The rest of the line after the first occurrence of `separator`, without the blanks that
// follow it ("%s>%s[xdt58]%s[t0]" for ':' and "%s>%s[xdt44]%s[t0]" for ','). Returns false,
// and leaves `text` unchanged, when the line holds no separator. The text is a file's name: the
// blanks and tabs after it are not kept.
bool ScanTextAfter(std::string_view line, char separator, std::string& text);
// As ScanTextAfter with ':', keeping at most `maxChars` characters ("%s[wNt10q]").
bool ScanNameAfterColon(std::string_view line, std::size_t maxChars, std::string& text);
// The first blank-separated word after the first colon ("%s>%s[xdt58] %s").
bool ScanWordAfterColon(std::string_view line, std::string& word);

// The text that follows the ninth number of a graded-profile line, up to the next tab or '['
// ("%s>%s[dt#]%9f%s[t9t91]"), with blanks before it skipped. Returns false when the line does
// not hold nine numbers.
bool ScanTextAfterNineNumbers(std::string_view line, std::string& text);

// The word of a line whose key takes one from a list is read by the line's row of the keyword
// table (model/keywords.h), as it is judged.

// ---- numbers -------------------------------------------------------------------------------
//
// A file is outside input: a number that cannot be read must not be replaced by a default or by
// a digit further on in the line (the "2" of "[m^2]"), and a value the device cannot have must
// not reach the calculation. The checked scans read the value where it belongs and throw
// BadNumber when
//   - it cannot be read: a number misspelt as platform/numbertext.h says ("1,5", "1e", "2.5.1"),
//     a number that runs into letters, a point or a sign ("3x") unless the reader takes the number
//     it begins with (RunOnNumbersTaken below), a word where the value belongs, a fraction where a
//     whole number belongs, a whole number beyond the int range, or no value at all after the key's
//     colon;
//   - it is not finite: "nan", "inf", "infinity" (any case, with a sign) or a number too large
//     for a double;
//   - it lies outside the range the caller asks for.
// The readers catch it in their frame and report it with the file and the line.
//
// Where the value belongs: on a line with a colon, right after the first colon (blanks
// skipped); on a line without one (older forms, and "next" passing through a key test), at the
// first number of the line, and a line without any number is passed over (false, target kept).

// FindNumberStart (platform/numbertext.h): where the first number of a text begins.

// The range a value must lie in.
// ValueRange: the ranges of the device quantities (model/quantities.h).

// Why a value of a key line was refused.
struct BadNumber {
    std::string key;       // the key of the line (KeyOfLine)
    std::string problem;   // what is wrong, with the text or value read
    bool missing = false;  // no value stood where it belongs (the key alone, or its unit)
    // "The value of \"<key>\" <problem>."
    std::string What() const;
};

// A value written straight against text ("d : 2.5e-06m", "Temperature : 300K", "1x level(s)") is the
// number it begins with, as the files' scan forms read it, and that is said, never taken in silence.
// While a reader holds a RunOnNumbersTaken, the checked scans take that number (judged by the range
// as any other) and hand the report, naming the key, the text and the number taken, to its `note`;
// the reader adds its file and line. Without one they refuse such a value as misspelt. A number with
// a mark between its digits ("1,5", "1'000") is refused either way: its first part is another number
// than the one meant. A reader holds one for the time it reads; readers nest.
class RunOnNumbersTaken {
public:
    using Note = std::function<void(const std::string& what)>;
    explicit RunOnNumbersTaken(Note note);
    ~RunOnNumbersTaken();
    RunOnNumbersTaken(const RunOnNumbersTaken&) = delete;
    RunOnNumbersTaken& operator=(const RunOnNumbersTaken&) = delete;

private:
    friend struct RunOnNumberSink;
    Note note_;
    RunOnNumbersTaken* outer_;
};

// The key of a line for a report: the text before its first colon without the blanks around
// it, or, on a line without a colon, its text up to the first blank.
std::string KeyOfLine(std::string_view line);

// Throws BadNumber for the line's key with the given problem.
[[noreturn]] void RefuseValue(std::string_view line, const std::string& problem);
// Throws BadNumber, marked missing, for a line that gives its key no value at all.
[[noreturn]] void RefuseMissingValue(std::string_view line, const std::string& problem);
// The range a value of a line is judged by, and, for a value a definition file gives in SI units,
// the factor and unit of its quantity: the range holds in the user unit, so that a value is judged
// the same way in either file and by every other way in.
struct ValueCheck {
    ValueRange range = ValueRange::Finite;
    double userToSI = 1.0;
    const char* userUnit = "";
    // The unit the file gives the value in ("m" for a definition file's thickness; "" none known),
    // named when the number a run-on value begins with is taken.
    std::string fileUnit;
    ValueCheck(ValueRange r) : range(r) {}   // NOLINT: a range alone is a check in the user unit
    ValueCheck(ValueRange r, double factor, const char* unit) : range(r), userToSI(factor), userUnit(unit) {}
};
// Any finite value, given in the file in `unit` ("K"; "" none).
ValueCheck InFileUnit(std::string_view unit);
// The check of a quantity's value in a definition file (SI units).
ValueCheck InSIUnits(const DeviceQuantity& q);
ValueCheck InSIUnits(const DeviceQuantity& q, ValueRange range);

// Throws BadNumber when `value` lies outside the check's range.
void CheckValueRange(std::string_view line, double value, const ValueCheck& check);

// The value of a key line as a real. Returns true when read; false (target kept) only on a line
// without a colon that holds no number.
bool CheckedReal(std::string_view line, double& value, const ValueCheck& check = ValueRange::Finite);
// The value of a key line as an int; a real value is taken when it is a whole number ("1.0").
bool CheckedInt(std::string_view line, int& value);
// The value of a switch line ("flatband : 1"): a whole number, and one of `allowed`; any other
// number is refused naming the values the switch takes. Returns CheckedInt's result.
bool CheckedSwitch(std::string_view line, int& value, std::initializer_list<int> allowed);
// The switches of the files: on or off, and the contact the voltage is applied to.
inline constexpr std::initializer_list<int> kOffOn = {0, 1};
inline constexpr std::initializer_list<int> kLeftRight = {-1, 1};
// Up to `count` reals in a row from where the value belongs (the colon searched from `afterPos`
// on, for keys that hold a colon-less digit such as "m*/m0"); the list ends at the first word
// or unit. Returns how many were stored into values[0 .. result-1]; the rest keep their values.
// Every value read is checked against `range`.
int CheckedReals(std::string_view line, std::size_t afterPos, double* values, int count,
                 const ValueCheck& check = ValueRange::Finite);
// As above, also giving in `end` the position just after the last value read (where the value
// belongs when none was read), so a caller can judge what follows the list.
int CheckedReals(std::string_view line, std::size_t afterPos, double* values, int count, std::size_t& end,
                 const ValueCheck& check = ValueRange::Finite);
// The same for ints.
int CheckedInts(std::string_view line, std::size_t afterPos, int* values, int count);
// An int that stands among words after the colon ("type : donor ( 2 level(s) )",
// "Metastable properties: transition 1", "optical capture data [holes]: level 2, x.opt"): the
// first number anywhere in the line after its first colon (the whole line without one). A line
// without a number returns false and keeps the target; a number that cannot be read throws.
bool CheckedEmbeddedInt(std::string_view line, int& value);
