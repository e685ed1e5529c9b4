// Numbers and keys as a user or a file writes them: the one rule by which every reader of the
// program (definition and material files, action lists, settings files, data files, script values)
// reads a number, and the case-free key test they share.
//
// A number is [sign] digits [. digits] [exponent], with at least one digit before the exponent; the
// exponent is e or E (or the D of older Fortran tools) with [sign] digits. A number that is misspelt
// is never read as the part of it that looks like a number:
//   - a mark stands between its digits: a decimal comma, a second decimal point, an apostrophe, a
//     slash, a star, a caret or an underscore directly followed by a digit, by a decimal point and a
//     digit or by an exponent with digits ("1,5", "1.0,06", "1,000,000", "1.2.3", "1'000", "1/2",
//     "2*3", "10^3", "1_000", "1'.5", "1,.5", "1'e2"): read up to there it would be another number
//     than the one meant;
//   - its exponent has no digits ("1e", "2.5e+", "4.5eV");
//   - it is too large for a double ("1e400"); a number too small is its nearest double (0);
//   - it is the word "nan", "inf" or "infinity" (any case, with a sign), standing as a word;
//   - it runs straight into a letter, a digit, "_", ".", "+" or "-" with no blank between
//     ("0x10", "2.5x", "3OO", "5e-7m", "7e+5e"): read up to there it would be another number, or a
//     number in a unit the reader does not know.
// Where a reader takes the number a text begins with (a script value "2.5abc" is 2.5), it takes it
// only from a number misspelt by what follows it (`leading`): one that runs into text, or whose
// exponent has no digits ("4.5eV" is 4.5); never from one with a mark between its digits, one too
// large or one not finite.
// A number followed by a blank and more text is the number ("300 K", "2.5 7"), and so is one
// followed by punctuation that cannot belong to it ("1.5;", "3]"); what follows is the caller's: a
// reader of a key line refuses letters there, a data line ignores what follows its last number, a
// script value ignores what follows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The key stands at the first character of the text, letters compared without regard to case.
bool BeginsWithNoCase(std::string_view text, std::string_view key);
// The word stands somewhere in the text, letters compared without regard to case. An empty word
// is no word: it stands nowhere, so that an empty entry of a word list never matches every line.
bool ContainsNoCase(std::string_view text, std::string_view word);

// Texts hold UTF-8 (what a user types) or single Latin-1 bytes (older files). A well-formed UTF-8
// sequence counts as one character, every other byte as one; so a name is measured and cut as its
// reader sees it, and never inside a character.
std::size_t CharacterCount(std::string_view text);
// The first `characters` characters of the text (the whole text when it holds no more).
std::string_view FirstCharacters(std::string_view text, std::size_t characters);

// The blank a user types between a key, its value and the next number: a space or a tab.
inline bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
// The same blanks as a set, for a search of the first character in or out of it.
inline constexpr const char* kSpaceOrTab = " \t";
// White space as the C library knows it: a space, a tab, the line ends (\r, \n), \v and \f. A
// reader that passes over what an editor may leave at the end of a line takes these.
inline bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// "nan", "inf" or "infinity" in any case, with or without a sign: the words of a value that is not
// a finite number.
bool IsNonFiniteWord(std::string_view word);

// A number begins at i: a digit, or '+', '-' or '.' directly followed by a digit (or by '.' and a
// digit), so that the hyphen of "Mott-Schottky" does not begin one while the minus of "-1" does.
bool BeginsNumber(std::string_view text, std::size_t i);
// Position of the first character at or after `from` that begins a number, or npos.
std::size_t FindNumberStart(std::string_view text, std::size_t from = 0);

struct WrittenNumber {
    enum class Status {
        None,       // no number stands there (a word, a unit, the end of the text)
        Read,       // a number, read: value, end
        Misspelt,   // a number that cannot be read as written: problem, text
    };
    Status status = Status::None;
    double value = 0.0;
    std::size_t begin = 0;   // where the number (or the misspelt text) begins, blanks skipped
    std::size_t end = 0;     // just after the number read (Read)
    // Misspelt: what kind of misspelling, for a reader that decides on it; `problem` words it.
    enum class Kind {
        None,        // not misspelt
        NotFinite,   // "nan", "inf", "infinity": a word of a value that is not a finite number
        TooLarge,    // digits beyond the largest double
        Malformed,   // any other: a mark between digits, an exponent without digits, a number that runs on
    };
    Kind kind = Kind::None;
    std::string problem;     // Misspelt: why, for a report ("a decimal comma", "not a finite number")
    std::string text;        // Misspelt: what stands there, up to the next blank
    // Misspelt only because no blank stands between the number and what follows it: value and end are
    // those of the number up to there, for a reader of a text that glues its units on ("300K").
    bool runsOn = false;
    // Misspelt only by what follows the number it begins with (it runs on, or its exponent has no
    // digits): value and end are those of that number, which a reader that takes the number at the
    // start of a text takes, with a report.
    bool leading = false;

    bool Read() const { return status == Status::Read; }
    bool Misspelt() const { return status == Status::Misspelt; }
    // Misspelt as a value that no double holds: a word of no finite number, or digits too large.
    bool NotFinite() const { return kind == Kind::NotFinite || kind == Kind::TooLarge; }
};

// Reads the number that stands at `pos` of the text, after blanks (spaces and tabs). With
// `commaSeparates` a comma after a number ends it (files of columns separated by commas); otherwise a
// comma directly followed by a digit makes the number misspelt.
WrittenNumber ReadWrittenNumber(std::string_view text, std::size_t pos = 0, bool commaSeparates = false);

// "\"1,5\" (a decimal comma)": the misspelt text and why, for a report.
std::string MisspeltText(const WrittenNumber& n);

// x with six significant digits ("%g"), for a report that names a value: "1e+06", "0.25".
std::string ShortNumber(double x);

// A value as read, with all its digits: the shortest text that reads back as the same double
// ("2.5", "300.123456789", "5e-07").
std::string ValueAsRead(double value);

// The one wording of a number taken from a text that runs on (`leading`): what was misspelt and the
// number taken, all its digits, in the unit it is taken in ("" for a number without one):
// "\"2.5um\" (no blank between the number and what follows it); the number it begins with is taken:
// 2.5 m". Every road that takes such a number reports it so, after its own words for where it stood.
std::string TakenNumberText(const WrittenNumber& n, std::string_view unit = {});
