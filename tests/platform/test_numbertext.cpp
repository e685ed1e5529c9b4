// The one rule of numbers: what every reader takes as a number, what it refuses as misspelt, and
// where a number read ends (what follows is the caller's).
#include "platform/numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Status = WrittenNumber::Status;

// Rows below whose problem is this text are those expected to have runsOn set; the comparison in
// the next test builds a std::string from it, so that the characters are compared and not the
// pointers.
constexpr const char* kRunsOn = "no blank between the number and what follows it";

TEST(WrittenNumberTest, NumbersAsWrittenAreReadWholeAndEndWhereTheyEnd)
{
    // The end counts from the start of the whole text, skipped blanks included: in "  -2.5e-3 [m]"
    // two blanks and seven characters give 9. It is one past the number's last character, so the
    // caller goes on reading there.
    struct Case {
        const char* text;
        double value;
        std::size_t end;
        bool commaSeparates = false;
    } const cases[] = {
        {"1.5", 1.5, 3},          {"  -2.5e-3 [m]", -2.5e-3, 9}, {"+.5", 0.5, 3},
        {"5.", 5.0, 2},           {"1E+06", 1e6, 5},             {"1.0D+06", 1e6, 7},
        {"400 1.5;", 400.0, 3},   {"1.5;", 1.5, 3},              {"2.5 abc", 2.5, 3},
        {"300 K", 300.0, 3},      {"1e-400", 0.0, 6},            {"1.5, 2.5", 1.5, 3},
        {"2.5 7", 2.5, 3},        {"3]", 3.0, 1},                {"1.7976931348623157e308", 1.7976931348623157e308, 22},
        {"1,5", 1.0, 1, true},    {"7e5,", 7e5, 3},              {"(2.5)", NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // NAN in the value column marks a row where no number is expected, as for "(2.5)", which
        // begins with a bracket. It needs isnan, because NaN compares unequal even to itself.
        if (std::isnan(c.value)) {
            EXPECT_EQ(ReadWrittenNumber(c.text).status, Status::None);
            continue;
        }
        const WrittenNumber n = ReadWrittenNumber(c.text, 0, c.commaSeparates);
        ASSERT_EQ(n.status, Status::Read) << n.problem;
        // The comparison is exact, without a tolerance. It also holds the two ends of the range:
        // "1e-400" is too small for a double and reads as 0, while the largest double must not be
        // taken for an overflow.
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(n.end, c.end);
    }
}

TEST(WrittenNumberTest, MisspeltNumbersAreNeverReadAsTheirFirstPart)
{
    // Neighbouring rows fix where one problem gives way to another. "2..5" has a digit after its
    // second point and is a second decimal point, but "2.." has none and merely runs on; "7e"
    // lacks exponent digits, while "7d" runs on.
    struct Case {
        const char* text;
        const char* problem;
    } const cases[] = {
        {"1,5", "a decimal comma"},
        {"1,5e-04 [m]", "a decimal comma"},
        {"1.0,06", "a decimal comma"},
        {"1,000,000", "a decimal comma"},
        {"1.2.3", "a second decimal point"},
        {"1e", "an exponent without digits"},
        {"2.5e+ 3", "an exponent without digits"},
        {"4.5eV", "an exponent without digits"},
        {"1e400", "too large for a number"},
        {"-1e999", "too large for a number"},
        {"nan", "not a finite number"},
        {"-Inf", "not a finite number"},
        {"+INFINITY", "not a finite number"},
        {"NaN;", "not a finite number"},
        {"2..5", "a second decimal point"},
        {"7,5", "a decimal comma"},
        {"7e+", "an exponent without digits"},
        {"7e", "an exponent without digits"},
        {"5e+25e", kRunsOn},
        {"0x10", kRunsOn},
        {"0x1p20", kRunsOn},
        {"1_000", "an underscore between digits"},
        {"1'000", "an apostrophe between digits"},
        {"1'000'000", "an apostrophe between digits"},
        {"3/4", "a slash between digits"},
        {"2*3", "a star between digits"},
        {"10^3", "a caret between digits"},
        {"1.5e3'0", "an apostrophe between digits"},
        // A mark before the decimal point or the exponent stands between digits as well.
        {"1'.5", "an apostrophe between digits"},
        {"1,.5", "a decimal comma"},
        {"1'e2", "an apostrophe between digits"},
        {"1'E-2", "an apostrophe between digits"},
        {"1'.000e+05", "an apostrophe between digits"},
        {"1.5'e2", "an apostrophe between digits"},
        {"3/.5", "a slash between digits"},
        {"2_D3", "an underscore between digits"},
        {"1.5..5", "a second decimal point"},
        {"2.5x", kRunsOn},
        {"2x5", kRunsOn},
        {"3OO", kRunsOn},
        {"5e-7m", kRunsOn},
        {"2.5abc", kRunsOn},
        {"7d", kRunsOn},
        {"1.5-2", kRunsOn},
        {"2..", kRunsOn},
        {"5\xC2\xB5m", kRunsOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WrittenNumber n = ReadWrittenNumber(c.text);
        EXPECT_EQ(n.status, Status::Misspelt) << n.value;
        EXPECT_EQ(n.problem, c.problem);
        EXPECT_EQ(n.runsOn, c.problem == std::string(kRunsOn));
        // The message holds the misspelt text from its second character on, so the find must give
        // 1. For a text shorter than three characters, such as "1e", substr gives the whole of it.
        EXPECT_EQ(MisspeltText(n).find(std::string(c.text).substr(0, 3)), 1u) << MisspeltText(n);
    }
}

// The number a misspelt text begins with stands for it only where the text runs on after it: a mark
// between digits, a number too large or a word that is no finite number gives none.
// A reader decides on the kind of a misspelling, never on its wording: a value no double holds
// (a word of no finite number, digits too large) apart from every other misspelling.
TEST(WrittenNumberTest, AMisspellingHasAKindToDecideOn)
{
    using Kind = WrittenNumber::Kind;
    // NotFinite() covers two kinds, the words such as "nan" and digits too large such as "1e999".
    // Digits too small are no misspelling: "1e-999" has the kind None, as "2.5" and a plain word
    // have.
    const struct {
        const char* text;
        Kind kind;
        bool notFinite;
    } cases[] = {
        {"2.5", Kind::None, false},       {"word", Kind::None, false},     {"nan", Kind::NotFinite, true},
        {"-Infinity", Kind::NotFinite, true}, {"1e999", Kind::TooLarge, true}, {"1e-999", Kind::None, false},
        {"1,5", Kind::Malformed, false},  {"7e", Kind::Malformed, false},  {"2.5x", Kind::Malformed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WrittenNumber n = ReadWrittenNumber(c.text);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.NotFinite(), c.notFinite);
        EXPECT_EQ(n.Misspelt(), c.kind != Kind::None);
    }
}

// A value a report names, with six significant digits.
TEST(NumberTextTest, ShortNumberKeepsSixDigits)
{
    // The width counts significant digits, not decimals: 300.123456789 keeps three before the
    // point and three after it, and 1e6 turns to the exponent form because it would need seven
    // digits.
    EXPECT_EQ(ShortNumber(0.25), "0.25");
    EXPECT_EQ(ShortNumber(300.123456789), "300.123");
    EXPECT_EQ(ShortNumber(1e6), "1e+06");
    EXPECT_EQ(ShortNumber(-1.5e-7), "-1.5e-07");
}

TEST(WrittenNumberTest, OnlyANumberThatRunsOnLeadsItsText)
{
    // For a leading number the end stops before whatever spoils the text: "4.5eV" gives 4.5 and
    // end 3, so the "e" is left to the caller, and "0x10" gives 0 and end 1.
    struct Case {
        const char* text;
        bool leading;
        double value;
        std::size_t end;
    } const cases[] = {
        {"2.5abc", true, 2.5, 3}, {"300K", true, 300, 3},  {"0x10", true, 0, 1},    {"5e-7m", true, 5e-7, 4},
        {"4.5eV", true, 4.5, 3},  {"1e", true, 1, 1},      {"-7e+", true, -7, 2},   {"+2.5e+ 3", true, 2.5, 4},
        {"1.5-2", true, 1.5, 3},  {"1,5", false, 0, 0},    {"1'000", false, 0, 0},  {"3/4", false, 0, 0},
        {"2*3", false, 0, 0},     {"10^3", false, 0, 0},   {"2..5", false, 0, 0},   {"1e400", false, 0, 0},
        {"nan", false, 0, 0},     {"1_000", false, 0, 0},  {"1'.5", false, 0, 0},   {"1,.5", false, 0, 0},
        {"1'e2", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WrittenNumber n = ReadWrittenNumber(c.text);
        ASSERT_TRUE(n.Misspelt());
        EXPECT_EQ(n.leading, c.leading);
        // The zeros in the rows without a leading number are fillers; value and end are not
        // checked there.
        if (!c.leading) continue;
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(n.end, c.end);
    }
    // A mark that no digit follows ends the number as punctuation does.
    for (const char* text : {"1/ 2", "3' ", "2*", "10^", "1'.", "1'e", "1,e+", "1'. 5"}) {
        SCOPED_TRACE(text);
        // Compare "1'e2" in the table above with "1'e" here: the mark is a fault when a digit
        // follows, directly or after a point or exponent, and otherwise it is left as punctuation.
        // In "1'. 5" the blank cuts the digit off.
        EXPECT_TRUE(ReadWrittenNumber(text).Read());
    }
}

TEST(WrittenNumberTest, WordsAndSeparatorsAreNoNumbers)
{
    // Words that begin with "inf" or "nan" must not pass for values that are not finite, and a
    // sign, a point, a comma or an exponent letter needs a digit before it counts as a number.
    for (const char* text : {"", "   ", "Infrared", "nanometre", "inflection", "abc", ",5", "-", ".", "e5", "[m]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadWrittenNumber(text).status, Status::None);
    }
}

// Files of columns separated by commas: a comma ends the number there, and nothing else changes.
TEST(WrittenNumberTest, ACommaThatSeparatesEndsTheNumber)
{
    const WrittenNumber n = ReadWrittenNumber("1,5", 0, true);
    ASSERT_TRUE(n.Read());
    EXPECT_EQ(n.value, 1.0);
    EXPECT_EQ(n.end, 1u);
    EXPECT_TRUE(ReadWrittenNumber("1,.5", 0, true).Read());
    EXPECT_TRUE(ReadWrittenNumber("1,e5", 0, true).Read());
    // The separating comma rescues no faulty number: what stands before it, "1e", still has an
    // exponent without digits.
    EXPECT_TRUE(ReadWrittenNumber("1e,5", 0, true).Misspelt());
    EXPECT_TRUE(ReadWrittenNumber("1.2.3", 0, true).Misspelt());
}

TEST(WrittenNumberTest, ReadsFromTheGivenPlaceAfterBlanks)
{
    // Reading starts behind the colon, at place 11, and skips the tab. The begin is still counted
    // from the start of the line, so it is 12, and the text stops before the blank and leaves the
    // unit out.
    const std::string line = "Frequency :\t2,5e+06 Hz";
    const WrittenNumber n = ReadWrittenNumber(line, line.find(':') + 1);
    ASSERT_TRUE(n.Misspelt());
    EXPECT_EQ(n.begin, line.find('2'));
    EXPECT_EQ(n.text, "2,5e+06");
    const WrittenNumber good = ReadWrittenNumber("Frequency : 2.5e+06 Hz", 11);
    ASSERT_TRUE(good.Read());
    EXPECT_EQ(good.value, 2.5e6);
}

TEST(NumberTextTest, NonFiniteWordsAndNumberStarts)
{
    // The whole word has to match, with one sign at most: "nanx", "infinit" and "--inf" all fail.
    for (const char* w : {"nan", "NaN", "-inf", "+Infinity"}) EXPECT_TRUE(IsNonFiniteWord(w)) << w;
    for (const char* w : {"", "na", "infinit", "nanx", "1", "--inf"}) EXPECT_FALSE(IsNonFiniteWord(w)) << w;
    // The hyphen at place 4 is followed by a letter and is passed over; the one at 14 has a digit
    // behind it and belongs to the number. A lone hyphen or full stop starts nothing.
    EXPECT_EQ(FindNumberStart("Mott-Schottky -1.5"), 14u);
    EXPECT_EQ(FindNumberStart("value .5"), 6u);
    EXPECT_EQ(FindNumberStart("no number - here."), std::string::npos);
}

TEST(NumberTextTest, BeginsWithNoCaseComparesTheKeyOnly)
{
    // The text comes first and the key second. An empty key matches, blanks before the key are not
    // skipped, and a text shorter than the key fails.
    EXPECT_TRUE(BeginsWithNoCase("Interpolation: LOG", "interpolation: log"));
    EXPECT_TRUE(BeginsWithNoCase("FILE:a.def", "file:"));
    EXPECT_TRUE(BeginsWithNoCase("abc", ""));
    EXPECT_FALSE(BeginsWithNoCase(" file:", "file:"));
    EXPECT_FALSE(BeginsWithNoCase("fil", "file:"));
    EXPECT_FALSE(BeginsWithNoCase("fi1e:", "file:"));
}

}  // namespace
