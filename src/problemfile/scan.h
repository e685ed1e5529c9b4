// Recognising and scanning the key lines of the settings files the system writes.
//
// Every reader of definition and material files takes its values through these few
// operations, so a line is read the same way everywhere:
//   - a key is recognised at the start of a line ("begins with") or anywhere in it
//     ("contains"), with or without regard to letter case;
//   - a value is "the first number": the text up to the first character that can begin a
//     number is skipped and one number is read. A number begins at a digit, or at a sign or
//     decimal point that is directly followed by a digit (or by a decimal point and a digit),
//     so the hyphen of "Mott-Schottky" is skipped while the minus of "-1" belongs to the number;
//   - or "the number / text after the first colon" (or comma), for keys that hold a digit or
//     lines whose value is a name.
// A value that cannot be read leaves its target unchanged; every scan returns whether it
// read the value, so callers that care can tell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ---- recognising a line ------------------------------------------------------------------

// The key stands at the first character of the line, letters compared without regard to case.
bool BeginsWithNoCase(std::string_view line, std::string_view key);
// The key stands at the first character of the line, exact case.
bool BeginsWithExact(std::string_view line, std::string_view key);
// The text stands anywhere in the line, letters compared without regard to case.
bool ContainsNoCase(std::string_view line, std::string_view text);
// The text stands anywhere in the line, exact case.
bool ContainsExact(std::string_view line, std::string_view text);

// ---- numbers -------------------------------------------------------------------------------

// Position of the first character that begins a number at or after `from`, or npos.
std::size_t FindNumberStart(std::string_view line, std::size_t from = 0);

// Reads one real number (optional sign, digits with an optional point, optional exponent)
// at `pos` after any blanks; on success stores it, advances `pos` past it and returns true.
// A number too large for a double is not read.
bool ReadReal(std::string_view line, std::size_t& pos, double& value);
// Reads one decimal integer at `pos` after any blanks (the digits of a following fraction or
// exponent are left in place). A number outside the int range is not read.
bool ReadInteger(std::string_view line, std::size_t& pos, int& value);

// The first number of the line (scan form "%s>%s[dt#]%f").
bool ScanFirstReal(std::string_view line, double& value);
// The first number of the line, as an integer (scan form "%s>%s[dt#]%i").
bool ScanFirstInt(std::string_view line, int& value);
// Up to `count` numbers from the first number of the line on, separated by white space
// (scan form "%s>%s[dt#]%<count>f"); stops at the first item that is not a number.
// Returns how many were stored into values[0 .. result-1]; the rest keep their values.
int ScanFirstReals(std::string_view line, double* values, int count);
// The same for integers ("%s>%s[dt#]%<count>i", and "%i %i %i %i %i").
int ScanFirstInts(std::string_view line, int* values, int count);
// Like ScanFirstReals, but the skip starts after `afterPos` characters (used where the key
// itself holds a digit and the key text is matched first).
int ScanRealsAfter(std::string_view line, std::size_t afterPos, double* values, int count);

// The first number after the first colon ("%s>%s[xdt58]%f"); the number must follow the colon
// after blanks only.
bool ScanRealAfterColon(std::string_view line, double& value);
// The first integer after the first colon ("%s>%s[xdt58]%i").
bool ScanIntAfterColon(std::string_view line, int& value);

// ---- texts ---------------------------------------------------------------------------------

// The rest of the line after the first occurrence of `separator`, without the blanks that
// follow it ("%s>%s[xdt58]%s[t0]" for ':' and "%s>%s[xdt44]%s[t0]" for ','). Returns false,
// and leaves `text` unchanged, when the line holds no separator.
bool ScanTextAfter(std::string_view line, char separator, std::string& text);
// As ScanTextAfter with ':', keeping at most `maxChars` characters ("%s[wNt10q]").
bool ScanNameAfterColon(std::string_view line, std::size_t maxChars, std::string& text);
// The first blank-separated word after the first colon ("%s>%s[xdt58] %s").
bool ScanWordAfterColon(std::string_view line, std::string& word);

// The text that follows the ninth number of a graded-profile line, up to the next tab or '['
// ("%s>%s[dt#]%9f%s[t9t91]"), with blanks before it skipped. Returns false when the line does
// not hold nine numbers.
bool ScanTextAfterNineNumbers(std::string_view line, std::string& text);

// Index of the last word of `words` (in table order) that occurs anywhere in the line without
// regard to case, or -1 when none occurs. This is how the word tables of the files are read:
// "doubleacceptor" wins over "acceptor", which it contains, because it comes later.
int LastTableWordInLine(std::string_view line, const char* const* words, int count);
