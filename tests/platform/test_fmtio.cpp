/*
 * Pins down, character by character, a small format language and the file routines built around
 * it. In formatting, the part before "<" describes the target and the rest is written to it from
 * the arguments; in scanning, the part before ">" describes the source and the rest is matched
 * against it from left to right. Fmt returns the text, while FmtInto, FmtFile and Scan return a
 * count or a failure code. The file tests open a handle, pass it to the read and write calls and
 * close it, and ask for the last error right after the call that failed.
 */
#include "../common/working_folder.h"
#include "platform/fmtio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// ---- formatting -------------------------------------------------------------------------------

struct OneValueCase {
    const char* format;
    double value;
    const char* expected;
};

// In these cases w is a least width filled with blanks on the left, p is the number of digits
// after the point (six if absent), and e selects exponent notation with at least that many
// exponent digits. For 1000.0 with w9p2e2, "1.00e+03" has 8 characters, so one blank goes in
// front. The modifiers may come in another order, as w11e2p4 shows.
TEST(FmtTest, RealFormatsGiveTheExactCharacters) {
    const OneValueCase cases[] = {
        {"%f", 3.0, "3.000000"},
        {"%f", -0.25, "-0.250000"},
        {"%f[p3]", 1.23456, "1.235"},
        {"%f[p6]", 0.5, "0.500000"},
        {"%f[p2]", 632.8, "632.80"},
        {"%f[w9p3e2]", 1.5e-7, "1.500e-07"},
        {"%f[w9p3e2]", -1.5e-7, "-1.500e-07"},
        {"%f[w9p3e2]", 2e-6, "2.000e-06"},
        {"%f[w9p2e2]", 1000.0, " 1.00e+03"},
        {"%f[w10p3e2]", 1e5, " 1.000e+05"},
        {"%f[w14p8e2]", 0.5, "5.00000000e-01"},
        {"%f[w14p6e2]", 0.0, "  0.000000e+00"},
        {"%f[w11e2p4]", 1.0, " 1.0000e+00"},
        {"%f[w16e2p8]", -2.5e12, " -2.50000000e+12"},
        {"%f[w12p8]", 0.0, "  0.00000000"},
        {"%f[w8p4]", 5.0, "  5.0000"},
        {"%f[w7p4]", 0.1, " 0.1000"},
        {"%f[w7p3]", 0.6, "  0.600"},
        {"%f[w5p2]", 0.6, " 0.60"},
        {"%f[w3p1]", 1234.5, "1234.5"},      // a longer result is written in full
        {"%f[w9p3e2]", 1e-100, "1.000e-100"},  // more exponent digits than asked: in full
        {"%f[p3e3]", 1.5e-7, "1.500e-007"},
        {"%f[e2]", 12345.678, "1.234568e+04"},
        {"%f[p1]", 3, "3.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

// A real written to read back: the form's own digits where they stand for the value (they read back
// as it, or, for a value converted from another unit, to within its last bits there), else more
// digits that read back as the very number. The form's digits are those Fmt writes.
TEST(FmtTest, RealsThatReadBackKeepTheFormsDigitsWhereTheyStand) {
    struct Case {
        double value;
        int width, precision;
        bool exponent;
        // Scale of the unit the value was converted from, such as 1e-6 for micrometres held in
        // metres. With 1.0 nothing was converted, and the digits must read back exactly.
        double unit;
        bool stands;  // the form's own digits stand for the value
    };
    const double third = 1.0 / 3.0;
    // Four decimals give 3.0000e-07, which misses this value only in its last bits. The unit 1e-6
    // forgives that and the unit 1.0 does not, so the two rows for sum expect opposite answers.
    const double sum = (0.1 + 0.2) * 1e-6;  // 0.30000000000000004 um in m
    const Case cases[] = {
        {0.5, 8, 3, false, 1.0, true},
        {2.5e-6, 10, 3, true, 1e-6, true},
        {0.0, 12, 6, true, 1e-6, true},
        {-1.5e-7, 0, 3, true, 1.0, true},
        {third, 8, 3, false, 1.0, false},
        {third, 0, 4, true, 1.0, false},
        {-third * 1e-6, 12, 6, true, 1e-6, false},
        {sum, 10, 4, true, 1e-6, true},
        {sum, 10, 4, true, 1.0, false},
        {1e-100, 9, 3, true, 1.0, true},
        {123456.789, 4, -1, false, 1.0, true},  // a negative precision is the default 6
        {1234.56789012345, 4, -1, false, 1.0, false},
        {2.0 / 3.0, 30, 2, false, 1.0, false},
        {std::numeric_limits<double>::infinity(), 8, 3, true, 1.0, true},
    };
    for (const Case& c : cases) {
        // The stars take width and precision from the arguments before the value itself is taken,
        // so the argument order must follow the format.
        const std::string form = Fmt(c.exponent ? "%f[w*p*e2]" : "%f[w*p*]", c.width, c.precision, c.value);
        const FormDigits digits = FormDigitsOf(c.value, c.width, c.precision, c.exponent, c.unit);
        const std::string text = FmtRealThatReadsBack(c.value, c.width, c.precision, c.exponent, c.unit);
        EXPECT_EQ(digits.text, form) << c.value;
        EXPECT_EQ(digits.stand, c.stands) << c.value << " as " << form;
        if (c.stands) {
            EXPECT_EQ(text, form) << c.value;
        } else {
            // Confirms first that the short form really loses the value; otherwise the demand for
            // more digits would prove nothing.
            EXPECT_NE(std::strtod(form.c_str(), nullptr), c.value) << form;
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
            // The extra digits do not cancel the width: 2/3 in a field of 30 must still fill it.
            EXPECT_GE(static_cast<int>(text.size()), c.width) << text;
        }
    }
}

// Width is a minimum here too, so 123 in w2 is written in full. Adding p0 fills with zeros instead
// of blanks, and the sign counts towards the width: -5 in w4p0 becomes "-005". With %x the digits
// are lower case, 255 giving "ff" after four blanks in w6.
TEST(FmtTest, IntegerFormatsGiveTheExactCharacters) {
    struct Case {
        const char* format;
        int value;
        const char* expected;
    };
    const Case cases[] = {
        {"%i", -42, "-42"},
        {"%i", 7, "7"},
        {"%d", 12, "12"},
        {"%i[w2p0]", 5, "05"},
        {"%i[w2p0]", 7, "07"},
        {"%i[w2p0]", 123, "123"},
        {"%i[w4p0]", -5, "-005"},
        {"%i[w4]", 5, "   5"},
        {"%i[w4]", 2021, "2021"},
        {"%i[w5]", 200, "  200"},
        {"%i[w3]", 10, " 10"},
        {"%i[w2]", -1, "-1"},
        {"%i[w2]", 1, " 1"},
        {"%i[w1]", 1, "1"},
        {"%x[w6]", 255, "    ff"},
        {"%x[w6p0]", 0xABC, "000abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

TEST(FmtTest, StarModifiersTakeWidthAndPrecisionFromTheArguments) {
    // Stars are served in the order they stand in the format: 12 is the width and 3 the precision.
    // "1.500e-07" has 9 characters, which leaves three blanks.
    EXPECT_EQ(Fmt("%f[e2w*p*]", 12, 3, 1.5e-7), "   1.500e-07");
    EXPECT_EQ(Fmt("%f[w*p*]", 8, 2, 3.14159), "    3.14");
    EXPECT_EQ(Fmt("%s[a]<%f[w*p*]\t", 6, 1, 2.25), "   2.2\t");  // round half to even as printf
    EXPECT_EQ(Fmt("%f[w16p*]", 3, 1.0), "           1.000");
    // A star works on the target as well, where the width cuts the text instead of padding it.
    EXPECT_EQ(Fmt("%s[w*]<%s", 4, "abcdef"), "abcd");
}

TEST(FmtTest, TextsLiteralsAndEscapes) {
    EXPECT_EQ(Fmt("%s[q]<%s", "abc"), "abc");
    EXPECT_EQ(Fmt("%s<%s", std::string("text")), "text");
    EXPECT_EQ(Fmt("%s<%s[q] and %s[]", "a", "b"), "a and b");
    EXPECT_EQ(Fmt("%s / %s", "x", "y"), "x / y");  // no target: the whole format is written
    EXPECT_EQ(Fmt("%s<eta =\t%f[w10p4]\t%%", 12.5), "eta =\t   12.5000\t%");
    // "%>" writes a plain ">", just as "%<" writes "<" and "%%" writes "%", so that these
    // characters are not taken for format syntax.
    EXPECT_EQ(Fmt("%s<%> %s\n", "remark"), "> remark\n");
    EXPECT_EQ(Fmt("%s<a %< b %>= 2"), "a < b >= 2");
    EXPECT_EQ(Fmt("%s<%i\t%s", 3, "x"), "3\tx");
    EXPECT_EQ(Fmt("%s<On computer: %s[q]", std::string_view("host")), "On computer: host");
}

TEST(FmtTest, VersionLine) {
    // The target part uses up no argument, so the first one fills the first %s after the "<".
    EXPECT_EQ(Fmt("%s[q]<%s BRENNIX: Version %s[q], dated %i[w2p0]-%i[w2p0]-%i[w4], "
                  "%i[w2p0]:%i[w2p0]:%i[w2p0]",
                  "VORNA 3.3.03", "/opt/vorna/vorna", 5, 6, 2021, 9, 7, 2),
              "VORNA 3.3.03 BRENNIX: Version /opt/vorna/vorna, dated 05-06-2021, 09:07:02");
}

TEST(FmtTest, ErrorLogHeaderLine) {
    // Hour 0 and minute 5 must come out as 00 and 05: zero is padded like any other number.
    EXPECT_EQ(Fmt("%s<VORNA error message #%i written on\t%i[w2p0]-%i[w2p0]-%i[w4] at "
                  "%i[w2p0]:%i[w2p0]:%i[w2p0]",
                  3, 12, 1, 2026, 0, 5, 59),
              "VORNA error message #3 written on\t12-01-2026 at 00:05:59");
}

TEST(FmtTest, TargetWidthBoundsTheTextAndDoesNotPad) {
    // On the target, w is an upper bound, the opposite of its meaning on a written number: 8
    // letters are cut to 5, while "abc" gets no blanks in w10.
    EXPECT_EQ(Fmt("%s[w5]<%s", "abcdefgh"), "abcde");
    EXPECT_EQ(Fmt("%s[w10]<%s", "abc"), "abc");
    EXPECT_EQ(Fmt("%s[w79q]<I(V) done; V = %f[p3] Volt", 0.5), "I(V) done; V = 0.500 Volt");
    std::string long_text(300, 'x');
    EXPECT_EQ(Fmt("%s[w255]<%s", long_text).size(), 255u);
}

TEST(FmtTest, IntoReplacesOrAppends) {
    std::string text = "old";
    EXPECT_EQ(FmtInto(text, "%s<%s", "new"), 3);
    EXPECT_EQ(text, "new");

    text = "Error";
    // The result counts only what this call added: the newline, 17 characters of "Iteration count:
    // " and 3 digits make 21, without the 5 of "Error".
    EXPECT_EQ(FmtInto(text, "%s[a]<\nIteration count: %i", 250), 21);
    FmtInto(text, "%s[a]<\nmaximum dEFn: %f[w10p2e2]", 1.25e-3);
    FmtInto(text, "%s[aq]<%s[q]", "!");
    EXPECT_EQ(text, "Error\nIteration count: 250\nmaximum dEFn:   1.25e-03!");

    // The target may also be an argument: the text is built before the target changes.
    text = "ab";
    FmtInto(text, "%s<%s|%s", text, text);
    EXPECT_EQ(text, "ab|ab");
    FmtInto(text, "%s[a]<%s", text);
    EXPECT_EQ(text, "ab|abab|ab");

    // A bounded append keeps the whole buffer within the bound.
    text = "abc";
    // Three characters are already there, so only "de" of the five new ones fits.
    FmtInto(text, "%s[aw5]<%s", "defgh");
    EXPECT_EQ(text, "abcde");
}

TEST(FmtTest, MismatchedOrMissingArgumentsFailWithoutCrashing) {
    std::string text;
    // The type of each argument is checked against its item, so a text given to %f is reported by
    // a code instead of being misread.
    EXPECT_EQ(FmtInto(text, "%s<%f", "not a number"), kFmtBadFormat);
    EXPECT_EQ(FmtInto(text, "%s<%i", "text"), kFmtBadFormat);
    EXPECT_EQ(FmtInto(text, "%s<%s", 3), kFmtBadFormat);
    // Items are served one by one while the text is built: the first %i is already written when
    // the second finds no argument left.
    EXPECT_EQ(FmtInto(text, "%s<a %i b %i", 1), kFmtBadFormat);
    EXPECT_EQ(text, "a 1 b ");  // what stood before the failing item is kept
    EXPECT_EQ(FmtInto(text, "%s<%z", 1), kFmtBadFormat);
    EXPECT_EQ(FmtInto(text, "%s<%f[w9", 1.0), kFmtBadFormat);
    EXPECT_EQ(FmtInto(text, "%s<%f[w*p3]", 1.0), kFmtBadFormat);  // star needs an int
    EXPECT_EQ(FmtInto(text, "%s<trailing %"), kFmtBadFormat);
}

// ---- scanning ---------------------------------------------------------------------------------

TEST(ScanTest, SkipToNumberThenInteger) {
    int n = 0;
    // The item %s[dt#] skips the text up to the first number and stores nothing, but it counts as
    // satisfied. Together with the %i that makes 2, so callers must include skipped items when
    // they compare the result.
    EXPECT_EQ(Scan("number of layers : 3", "%s>%s[dt#]%i", &n), 2);
    EXPECT_EQ(n, 3);
    // The hyphen of a word does not begin a number; the minus sign of a value does.
    EXPECT_EQ(Scan("Mott-Schottky analysis number of points : -12", "%s>%s[dt#]%i", &n), 2);
    EXPECT_EQ(n, -12);
    // The skip succeeds and the integer fails, hence 1; a result below the full count tells how
    // far the scan got.
    EXPECT_EQ(Scan("x -.5", "%s>%s[t#d]%i", &n), 1);  // "-.5" begins a number but is no integer
    double d = 0;
    EXPECT_EQ(Scan("offset -.5e1 V", "%s>%s[t#d]%f", &d), 2);
    EXPECT_DOUBLE_EQ(d, -5.0);
    n = 99;
    // Without any number the skip itself fails, so the result is 0 and the target keeps its 99.
    EXPECT_EQ(Scan("no number here", "%s>%s[dt#]%i", &n), 0);
    EXPECT_EQ(n, 99);
}

TEST(ScanTest, SkipPastColonOrComma) {
    double d = 0;
    // The number after t is the character code of the terminator, 58 for a colon and 44 for a
    // comma. The text before it and the terminator itself are passed over, and %f then skips the
    // blank before 1.12.
    EXPECT_EQ(Scan("Eg (eV) : 1.12", "%s>%s[xdt58]%f", &d), 2);
    EXPECT_DOUBLE_EQ(d, 1.12);
    EXPECT_EQ(Scan("Nc (1/m3): 2.2e+24", "%s>%s[dxt58]%f", &d), 2);
    EXPECT_DOUBLE_EQ(d, 2.2e24);
    int n = 0;
    EXPECT_EQ(Scan("count: 17 rest", "%s>%s[xdt58]%i", &n), 2);
    EXPECT_EQ(n, 17);

    std::string s;
    // With t0 the text runs to the end of the source, so blanks inside a path survive; leading
    // blanks are still dropped. A plain %s stops at the next blank, as the "word" case below
    // shows.
    EXPECT_EQ(Scan("spectrum file: /data/my spectra/am15.spe", "%s>%s[xdt58]%s[t0]", &s), 2);
    EXPECT_EQ(s, "/data/my spectra/am15.spe");
    EXPECT_EQ(Scan("a,  name with blanks", "%s>%s[xdt44]%s[t0]", &s), 2);
    EXPECT_EQ(s, "name with blanks");
    EXPECT_EQ(Scan("key:   word rest", "%s>%s[xdt58] %s", &s), 2);
    EXPECT_EQ(s, "word");

    s = "unchanged";
    EXPECT_EQ(Scan("no colon at all", "%s>%s[xdt58]%s[t0]", &s), 0);
    EXPECT_EQ(s, "unchanged");
}

TEST(ScanTest, BoundedNamesAndTerminators) {
    std::string name;
    // The star takes its 4 from the arguments ahead of the name's address, and the rest of the
    // word is left unread.
    EXPECT_EQ(Scan("layer name: abcdefgh", "%s>%s[xdt58]%s[w*t10q]", 4, &name), 2);
    EXPECT_EQ(name, "abcd");
    EXPECT_EQ(Scan("name:  a layer name", "%s>%s[xdt58]%s[w39t10q]", &name), 2);
    EXPECT_EQ(name, "a layer name");
    // Two terminators may be given, here a tab (9) and "[" (91), and whichever comes first ends
    // the text. A blank ends nothing.
    EXPECT_EQ(Scan("abc def\tgh", "%s>%s[t9t91]", &name), 1);
    EXPECT_EQ(name, "abc def");
    EXPECT_EQ(Scan("abc[x]", "%s>%s[t9t91]", &name), 1);
    EXPECT_EQ(name, "abc");

    // The name that follows nine tab-separated numbers of a graded-profile line.
    std::array<double, 9> v{};
    const char* line = "Eg :\t1.1\t1.2\t0\t1\t1.1\t1.2\t0\t12\t0\tmy grading.grd\t[eV]";
    // The skip, the block of nine numbers and the name count as one item each, hence 3.
    EXPECT_EQ(Scan(line, "%s>%s[dt#]%9f%s[t9t91]", std::span<double>(v), &name), 3);
    EXPECT_EQ(v[7], 12);
    EXPECT_EQ(name, "my grading.grd");
    // After the ninth number only a tab stands before "[", so the name is empty. It still counts
    // as read and replaces the earlier name; a caller has to test for the empty string, not for a
    // smaller result.
    EXPECT_EQ(Scan("Eg :\t1\t2\t3\t4\t5\t6\t7\t0\t0\t[eV]", "%s>%s[dt#]%9f%s[t9t91]", std::span<double>(v), &name), 3);
    EXPECT_EQ(name, "");
}

TEST(ScanTest, SeveralAndCountedNumbers) {
    std::array<int, 5> v{};
    // One skip and five integers make 6.
    EXPECT_EQ(Scan("ints 1 2 3 4 5", "%s>%s[dt#]%i %i %i %i %i", &v[0], &v[1], &v[2], &v[3], &v[4]), 6);
    EXPECT_EQ(v, (std::array<int, 5>{1, 2, 3, 4, 5}));

    std::array<double, 9> a;
    // The fill value shows which slots the scan really wrote.
    a.fill(-1.0);
    EXPECT_EQ(Scan("levels: 1\t2.5\t3e-1 x 9", "%s>%s[dt#]%9f", std::span<double>(a)), 2);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], 2.5);
    EXPECT_DOUBLE_EQ(a[2], 0.3);
    EXPECT_DOUBLE_EQ(a[3], -1.0);  // stops at the first item that is not a number

    // A count built at run time; the key text is matched first so "m0" gives no value.
    std::vector<double> m(3, 0.0);
    const std::string form = "%s>optical capture of electrons, m*/m0%s[dt#]%" + std::to_string(3) + "f";
    // A counted item is one satisfied item, however many numbers it read.
    EXPECT_EQ(Scan("optical capture of electrons, m*/m0: 0.1\t0.2\t0.3\t", form, &m), 2);
    EXPECT_EQ(m, (std::vector<double>{0.1, 0.2, 0.3}));
    // The literal text says electrons and the source says holes, so matching stops before the
    // first item.
    EXPECT_EQ(Scan("optical capture of holes, m*/m0: 0.1", form, &m), 0);

    // The target's size bounds a count that is larger than it.
    std::array<double, 2> small{};
    // Only two slots are offered for up to nine numbers; the item is satisfied once both are
    // filled, and the 3 and 4 stay unread.
    EXPECT_EQ(Scan("1 2 3 4", "%s>%9f", std::span<double>(small)), 1);
    EXPECT_EQ(small, (std::array<double, 2>{1.0, 2.0}));
}

TEST(ScanTest, DiscardsWordsAndStartIndex) {
    double d = 0;
    // Two numbers are read and dropped, the third is stored, and all three count.
    EXPECT_EQ(Scan("1 2 3", "%s>%f[d]%f[d]%f", &d), 3);
    EXPECT_DOUBLE_EQ(d, 3.0);
    std::string word;
    // The start index comes from the arguments: position 5 is the first blank after "units", and
    // %s then skips blanks to reach the next word.
    EXPECT_EQ(Scan("units  mA/cm2 V", "%s[i*]>%s", 5, &word), 1);
    EXPECT_EQ(word, "mA/cm2");
    EXPECT_EQ(Scan("short", "%s[i*]>%s", 50, &word), 0);
    EXPECT_EQ(Scan("2e", "%s>%f", &d), 1);  // an "e" without digits is no exponent
    EXPECT_DOUBLE_EQ(d, 2.0);
    // Blanks alone hold no word, so a plain %s fails here, unlike a text with its own terminators,
    // which may be empty.
    EXPECT_EQ(Scan("   ", "%s>%s", &word), 0);
}

TEST(ScanTest, BadFormatsAndTargets) {
    int n = 0;
    double d = 0;
    std::string s;
    // A faulty format or a target of the wrong type gives its own code, apart from the counts, so
    // that a mistake in the call is not taken for a source that did not match.
    EXPECT_EQ(Scan("1", "%i", &n), kFmtBadFormat);         // no source
    EXPECT_EQ(Scan("1", "%s>%f", &n), kFmtBadFormat);      // int target for a real
    EXPECT_EQ(Scan("1", "%s>%i", &d), kFmtBadFormat);
    EXPECT_EQ(Scan("1", "%s>%s", &d), kFmtBadFormat);
    EXPECT_EQ(Scan("1", "%s>%i"), kFmtBadFormat);          // missing target
    EXPECT_EQ(Scan("1", "%s>%s[xdt58", &s), kFmtBadFormat);
    // The format is right and the digits are too large for an int, so this is a failed match with
    // result 0.
    EXPECT_EQ(Scan("99999999999", "%s>%i", &n), 0);        // does not fit an int
}

// ---- files ------------------------------------------------------------------------------------

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Folder for this test's files. Creating it is no error if it already exists, for instance
        // after an interrupted run.
        dir_ = OwnTestPath("vorna_fmtio_");
        std::filesystem::create_directories(dir_);
    }
    // Runs after a failed assertion too, and takes the files written by the test away with the
    // folder.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Binary mode puts line ends and NUL bytes on disk exactly as given. The stream is a temporary
    // that closes at the end of its statement, so the file is complete before its path is
    // returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(TextFileTest, CrLfAndLastLineWithoutLineEndReadTheSame) {
    const int h = OpenFile(Write("a.txt", "first\r\nsecond\n\nlast"), FileAccess::Read);
    ASSERT_GT(h, 0);
    std::string line;
    EXPECT_EQ(ReadLine(h, line, 255), 5);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(ReadLine(h, line, 255), 6);
    EXPECT_EQ(line, "second");
    // An empty line has length 0, and the end of the file has a code of its own; a read loop must
    // stop on that code and not on 0.
    EXPECT_EQ(ReadLine(h, line, 255), 0);
    EXPECT_EQ(line, "");
    EXPECT_EQ(ReadLine(h, line, 255), 4);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(ReadLine(h, line, 255), kReadLineEof);
    // Reading on after the end repeats the same answer.
    EXPECT_EQ(ReadLine(h, line, 255), kReadLineEof);
    EXPECT_EQ(CloseFile(h), 0);
}

TEST_F(TextFileTest, LongLineIsCutAndItsRestSkipped) {
    const int h = OpenFile(Write("b.txt", "abcdefgh\r\nxy\n"), FileAccess::Read);
    std::string line;
    EXPECT_EQ(ReadLine(h, line, 3), 3);
    EXPECT_EQ(line, "abc");
    // The cut line's remaining "defgh" must not turn up as a line of its own.
    EXPECT_EQ(ReadLine(h, line, 3), 2);
    EXPECT_EQ(line, "xy");
    EXPECT_EQ(ReadLine(h, line, 3), kReadLineEof);
    CloseFile(h);
}

// Lines shorter and longer than the reader's blocks, one after another into the same string: each
// comes whole (or cut where asked), with nothing left of the line before.
TEST_F(TextFileTest, LinesOfEveryLengthReadWholeIntoOneString) {
    const std::size_t lengths[] = {600, 3, 255, 256, 257, 0, 1000, 511, 512, 513, 2};
    std::string text;
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
        std::string l;
        // The step of 7 runs through all 26 letters before it repeats, and k shifts the pattern by
        // one letter per line, so a lost block or a remnant of the line before shows up as a wrong
        // letter.
        for (std::size_t i = 0; i < lengths[k]; ++i) l += static_cast<char>('a' + (i * 7 + k) % 26);
        lines.push_back(l);
        // Alternates the two line ends so that both are met next to long and short lines.
        text += l + (k % 2 ? "\r\n" : "\n");
    }
    const std::string path = Write("lengths.txt", text);
    // A limit of -1 asks for whole lines; 300 cuts the longer ones, such as 600, and leaves 257
    // whole.
    for (const int maxChars : {-1, 300}) {
        const int h = OpenFile(path, FileAccess::Read);
        ASSERT_GT(h, 0);
        std::string line = "left over";
        for (const std::string& expected : lines) {
            const std::string want =
                maxChars >= 0 ? expected.substr(0, static_cast<std::size_t>(maxChars)) : expected;
            EXPECT_EQ(static_cast<int>(want.size()), ReadLine(h, line, maxChars)) << expected.size();
            EXPECT_EQ(want, line) << expected.size() << " cut at " << maxChars;
        }
        EXPECT_EQ(kReadLineEof, ReadLine(h, line, maxChars));
        CloseFile(h);
    }
}

// A NUL byte inside a number would cut it ("1.0<NUL>e-04" read as 1.0): a line holding one is
// never handed out, wherever the NUL stands and however much of the line is kept, and the failure
// names the file and the line, so that every reader refuses the file as it refuses a read failure.
TEST_F(TextFileTest, ALineHoldingANulByteIsAReadFailureNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string text;
        int maxChars;
        int goodLines;   // lines read before the refused one
    };
    using namespace std::string_literals;
    // The s suffix is needed: a plain literal would be converted to a string only up to its first
    // NUL, and the files would lack the very byte under test. In past_kept.txt the NUL follows the
    // three characters kept, in the part that is otherwise skipped.
    const Case cases[] = {
        {"number.def", "d : 1.0\0e-04 [m]\n"s, 1023, 0},
        {"second.txt", "first\nNa : 1.0\0e+22\nthird\n"s, -1, 1},
        {"past_kept.txt", "ok\r\nabc\0def\r\n"s, 3, 1},
        {"last_no_end.txt", "a\nb\n7\0"s, 255, 2},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.name, c.text);
        const int h = OpenFile(path, FileAccess::Read);
        ASSERT_GT(h, 0) << c.name;
        std::string line;
        for (int k = 0; k < c.goodLines; ++k) EXPECT_GE(ReadLine(h, line, c.maxChars), 0) << c.name;
        EXPECT_EQ(ReadLine(h, line, c.maxChars), kReadLineError) << c.name;
        EXPECT_EQ(GetFmtIOError(), kFmtIONulInLine) << c.name;
        const std::string why = GetFmtIOErrorString(kFmtIONulInLine);
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_NE(why.find("line " + std::to_string(c.goodLines + 1) + " "), std::string::npos) << why;
        EXPECT_NE(why.find("NUL"), std::string::npos) << why;
        CloseFile(h);
    }
}

TEST_F(TextFileTest, WriteFormattedAppendAndReadBack) {
    const std::string path = (dir_ / "out.txt").string();
    int h = OpenFile(path, FileAccess::Write);
    ASSERT_GT(h, 0);
    // 9 characters for the real, a tab, 3 for the integer and the newline make 14.
    EXPECT_EQ(FmtFile(h, "%s<%f[w9p3e2]\t%i[w3]\n", 2e-6, 10), 14);
    // WriteLine adds the line end itself but does not count it: "second line" gives 11.
    EXPECT_EQ(WriteLine(h, "second line"), 11);
    EXPECT_EQ(WriteLine(h, "cut here", 3), 3);
    // The refused format leaves nothing in the file, as the full comparison at the end confirms.
    EXPECT_EQ(FmtFile(h, "%s<%f", "bad"), kFmtBadFormat);
    CloseFile(h);
    h = OpenFile(path, FileAccess::Append);
    WriteLine(h, "appended");
    CloseFile(h);

    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "2.000e-06\t 10\nsecond line\ncut\nappended\n");
}

TEST_F(TextFileTest, FailuresGiveNegativeCodesAndAReason) {
    EXPECT_EQ(OpenFile((dir_ / "missing.txt").string(), FileAccess::Read), -1);
    EXPECT_EQ(GetFmtIOError(), kFmtIOFileNotFound);
    EXPECT_EQ(GetFmtIOErrorString(GetFmtIOError()), "File not found");
    EXPECT_EQ(OpenFile(dir_.string(), FileAccess::Read), -1);  // a folder
    EXPECT_EQ(OpenFile("", FileAccess::Read), -1);
    // Opening for writing does not create the parent folder; the failure has the same code as a
    // missing file.
    EXPECT_EQ(OpenFile((dir_ / "no_folder" / "x.txt").string(), FileAccess::Write), -1);
    EXPECT_EQ(GetFmtIOError(), kFmtIOFileNotFound);

    std::string line = "kept";
    // No file was opened under this number, so the read is refused and the string keeps its text.
    EXPECT_EQ(ReadLine(12345, line), kReadLineError);
    EXPECT_EQ(line, "kept");
    EXPECT_EQ(WriteLine(12345, "x"), -1);
    EXPECT_EQ(CloseFile(12345), -1);
    EXPECT_EQ(GetFmtIOError(), kFmtIOBadHandle);

    const int h = OpenFile(Write("c.txt", "x\n"), FileAccess::Read);
    EXPECT_EQ(CloseFile(h), 0);
    EXPECT_EQ(CloseFile(h), -1);  // closing twice is refused, not a crash
    EXPECT_EQ(ReadLine(h, line), kReadLineError);
}

// ---- text helpers -----------------------------------------------------------------------------

TEST(FindPatternTest, Cases) {
    struct Case {
        const char* buffer;
        // Region to search: the start index, and the number of characters from there, -1 meaning
        // up to the end. With start 0 and count 3, "a.b.c" is searched only as "a.b".
        int start, count;
        const char* pattern;
        // Searching from the right finds the last match, but the position is still counted from
        // the left: 3 for the second point of "a.b.c".
        bool caseSensitive, fromRight;
        int expected;
    };
    const Case cases[] = {
        {"Metastable properties of layer", 0, -1, "metastable properties", false, false, 0},
        {"Metastable properties of layer", 0, -1, "metastable properties", true, false, -1},
        {"a.b.c", 0, -1, ".", true, false, 1},
        {"a.b.c", 0, -1, ".", true, true, 3},
        {"a.b.c", 2, -1, ".", true, false, 3},
        {"a.b.c", 0, 3, "c", true, false, -1},  // outside the counted region
        {"abc", 5, -1, "a", true, false, -1},   // start beyond the text
        {"abc", -1, -1, "a", true, false, -1},
        {"ab", 0, -1, "abc", true, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPattern(c.buffer, c.start, c.count, c.pattern, c.caseSensitive, c.fromRight), c.expected)
            << c.buffer << " / " << c.pattern;
}

TEST(StringLengthTest, StopsAtNul) {
    EXPECT_EQ(StringLength("abc"), 3);
    // The explicit size 5 keeps the NUL inside the view; built from the literal alone, the view
    // would end before it.
    EXPECT_EQ(StringLength(std::string_view("ab\0cd", 5)), 2);
}

}  // namespace
