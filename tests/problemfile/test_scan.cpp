// Scanning values out of key lines: the checked numbers (where the value stands, what ends a
// list, what is refused), texts after separators and the word tables.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/defects.h"
#include "model/keywords.h"
#include "problemfile/scan.h"

namespace {

// What a checked scan makes of a line: the value read, the line passed over (a line without
// a colon and without a number), or the value refused.
enum class Outcome { Read, Passed, Refused };

struct NumberCase {
    const char* line;
    Outcome outcome;
    double value;
};

TEST(CheckedNumbers, TheValueAfterTheColonIsReadOrRefused) {
    const NumberCase cases[] = {
        {"clamp_psi :  5.00e-01 units kT", Outcome::Read, 0.5},
        {"Mott-Schottky analysis epsilon of sheet side : -1\t(left side = -1)", Outcome::Read, -1.0},
        {"maxiter :   500", Outcome::Read, 500.0},
        {"Fi_m :   4.5678 [eV]", Outcome::Read, 4.5678},
        {"generation limit : 1.00e-02 microA/cm2", Outcome::Read, 1e-2},
        {"pure B material (y=1), A :  2.500e+07 [/(m*sqrt(eV))]", Outcome::Read, 2.5e7},
        {"x : .5", Outcome::Read, 0.5},
        {"x : -.5e+2", Outcome::Read, -50.0},
        {"x : +3", Outcome::Read, 3.0},
        {"x : 1e5", Outcome::Read, 1e5},
        {"x : 2.5E-3 more", Outcome::Read, 2.5e-3},
        {"x : 1e-400", Outcome::Read, 0.0},        // too small for a double: the nearest, 0
        {"maxiter 500", Outcome::Read, 500.0},      // no colon: the first number of the line
        {"no number here", Outcome::Passed, 0.0},
        {"a - b . c", Outcome::Passed, 0.0},        // signs and points not followed by a digit begin nothing
        {"next", Outcome::Passed, 0.0},
        {"x : 7e", Outcome::Refused, 0.0},          // an exponent marker without digits
        {"sigma_p : 1e\t[m^2]", Outcome::Refused, 0.0},
        {"x : 1.5.2", Outcome::Refused, 0.0},
        {"x : 3x", Outcome::Refused, 0.0},
        {"Rs [Ohm.m2] : 1-2", Outcome::Refused, 0.0},
        {"d : nan [m]", Outcome::Refused, 0.0},
        {"sigma_p : inf [m^2]", Outcome::Refused, 0.0},   // not the 2 of the unit
        {"x : -Infinity", Outcome::Refused, 0.0},
        {"x : 1e999", Outcome::Refused, 0.0},       // too large for a double
        {"d : 1,5e-04 [m]", Outcome::Refused, 0.0},  // a decimal comma: never the 1 before it
        {"Ekar : 0,15", Outcome::Refused, 0.0},
        {"x : 1.0,06", Outcome::Refused, 0.0},
        {"x : 1,000,000", Outcome::Refused, 0.0},
        {"x : 1, 2", Outcome::Read, 1.0},           // a comma that separates: what follows is the line's
        {"colon: but words 5", Outcome::Refused, 0.0},
        {"x :", Outcome::Refused, 0.0},
        {"x : [eV]", Outcome::Refused, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        double v = -99.0;
        try {
            const bool read = CheckedReal(c.line, v);
            EXPECT_NE(c.outcome, Outcome::Refused);
            EXPECT_EQ(read, c.outcome == Outcome::Read);
            EXPECT_DOUBLE_EQ(v, read ? c.value : -99.0);
        } catch (const BadNumber& bad) {
            EXPECT_EQ(c.outcome, Outcome::Refused) << bad.What();
            EXPECT_EQ(v, -99.0);
            EXPECT_EQ(bad.key, KeyOfLine(c.line));
            EXPECT_NE(bad.What().find("\"" + bad.key + "\""), std::string::npos);
        }
    }
}

TEST(CheckedNumbers, WholeNumbersAndRanges) {
    int v = -7;
    EXPECT_TRUE(CheckedInt("Tunneling to contact: 1 (0: no tunneling)", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(CheckedInt("sheet # : -1", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(CheckedInt("voltage V applied to :  1 (+1: right contact)", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(CheckedInt("maxiter : 5.0e2", v));   // a whole number written as a real
    EXPECT_EQ(v, 500);
    v = 5;
    EXPECT_THROW(CheckedInt("law : 2.9", v), BadNumber);
    EXPECT_THROW(CheckedInt("n : 99999999999", v), BadNumber);
    EXPECT_EQ(v, 5);
    // A count among words: the first number after the colon, checked as well.
    EXPECT_TRUE(CheckedEmbeddedInt("type : custom multilevel ( 3 level(s) )", v));
    EXPECT_EQ(v, 3);
    EXPECT_TRUE(CheckedEmbeddedInt("optical capture data [holes]: level 2, deep 4.opt", v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(CheckedEmbeddedInt("type : donor", v));
    EXPECT_EQ(v, 2);
    EXPECT_THROW(CheckedEmbeddedInt("type : donor ( 1x level(s) )", v), BadNumber);

    double d = 1.0;
    EXPECT_THROW(CheckedReal("d : 0 [m]", d, ValueRange::Positive), BadNumber);
    EXPECT_THROW(CheckedReal("d : -2e-6 [m]", d, ValueRange::Positive), BadNumber);
    EXPECT_THROW(CheckedReal("N : -1 [/m^2]", d, ValueRange::NotNegative), BadNumber);
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(CheckedReal("N : 0 [/m^2]", d, ValueRange::NotNegative));
    EXPECT_EQ(d, 0.0);
}

TEST(CheckedNumbers, ListsEndAtAWordAndRefuseWhatLooksLikeANumber) {
    std::array<double, 9> slots;
    slots.fill(-2.0);
    int n = CheckedReals("Eg :\t 1.5\t 1.5\t 0\t 1\t 1\t 1.5\t 1.5\t 0\t 2\t[eV]", 0, slots.data(), 9);
    EXPECT_EQ(n, 9);
    EXPECT_DOUBLE_EQ(slots[0], 1.5);
    EXPECT_DOUBLE_EQ(slots[8], 2.0);

    slots.fill(-2.0);
    n = CheckedReals("sigma_n : 1.000e-19\t2.000e-19\t[m^2]", 0, slots.data(), 4);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(slots[1], 2e-19);
    EXPECT_DOUBLE_EQ(slots[2], -2.0);  // untouched

    std::array<int, 5> flags{9, 9, 9, 9, 9};
    EXPECT_EQ(CheckedInts("UserDefined Activation Energies : 1\t1\t0\t0\t0\t", 0, flags.data(), 5), 5);
    EXPECT_EQ(flags, (std::array<int, 5>{1, 1, 0, 0, 0}));

    // The key text is passed first where the key itself holds a digit.
    const std::string line = "optical capture of electrons, m*/m0: 0.200000\t0.300000\t";
    const std::string key = "optical capture of electrons, m*/m0";
    double m[2] = {0, 0};
    EXPECT_EQ(CheckedReals(line, key.size(), m, 2), 2);
    EXPECT_DOUBLE_EQ(m[0], 0.2);
    EXPECT_DOUBLE_EQ(m[1], 0.3);

    // Inside a list a number that cannot be read, or is not finite, is refused; it does not
    // end the list early. Each value is held to the range.
    for (const char* bad : {"Eg :\t1.5\t1e\t0\t[eV]", "Eg :\t1.5\tnan\t0\t[eV]", "Eg :\t1.5\t2..5\t[eV]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CheckedReals(bad, 0, slots.data(), 9), BadNumber);
    }
    EXPECT_THROW(CheckedReals("Nt :\t1e20\t-1e20\t[/m^3]", 0, slots.data(), 9, ValueRange::NotNegative), BadNumber);
}

// A reader that takes the number a run-on value begins with gets it, judged like any other, and one
// report per value naming the key and the text; a mark between digits is refused all the same, and
// without such a reader a run-on value is refused as before.
TEST(CheckedNumbers, ARunOnValueIsTheNumberItBeginsWithWhereTheReaderTakesIt) {
    std::vector<std::string> notes;
    {
        const RunOnNumbersTaken taking([&](const std::string& what) { notes.push_back(what); });
        double d = 0.0;
        EXPECT_TRUE(CheckedReal("d : 2.5e-06m [m]", d));
        EXPECT_DOUBLE_EQ(d, 2.5e-6);
        EXPECT_TRUE(CheckedReal("Ekar : 0.1eV", d));
        EXPECT_DOUBLE_EQ(d, 0.1);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], "The value of \"d\" is misspelt: \"2.5e-06m\" (no blank between the number and what "
                            "follows it); the number it begins with is taken: 2.5e-06.");
        EXPECT_NE(notes[1].find("\"0.1eV\" (an exponent without digits)"), std::string::npos) << notes[1];

        // In a list the run-on text is passed whole and the list goes on after it.
        std::array<double, 9> slots;
        slots.fill(-2.0);
        EXPECT_EQ(CheckedReals("Eg :\t1.5x\t1.5\t0\t1\t1\t1.5\t1.5\t0\t2\t[eV]", 0, slots.data(), 9), 9);
        EXPECT_DOUBLE_EQ(slots[0], 1.5);
        EXPECT_DOUBLE_EQ(slots[8], 2.0);
        int count = 0;
        EXPECT_TRUE(CheckedEmbeddedInt("type : donor ( 2x level(s) )", count));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(notes.size(), 4u);

        // A value refused for its range or its form is reported for that alone.
        notes.clear();
        d = 7.0;
        EXPECT_THROW(CheckedReal("d : -2e-6m [m]", d, ValueRange::Positive), BadNumber);
        int whole = 5;
        EXPECT_THROW(CheckedInt("maxiter : 2.5x", whole), BadNumber);
        for (const char* between : {"d : 1,5e-6m", "d : 1'000x", "d : 3/4x", "d : 2.5.1"})
            EXPECT_THROW(CheckedReal(between, d), BadNumber) << between;
        EXPECT_EQ(d, 7.0);
        EXPECT_EQ(whole, 5);
        EXPECT_TRUE(notes.empty()) << notes[0];
    }
    double d = 7.0;
    EXPECT_THROW(CheckedReal("d : 2.5e-06m [m]", d), BadNumber);
    EXPECT_EQ(d, 7.0);
}

TEST(ScanAfterSeparators, Texts) {
    std::string text = "keep";
    EXPECT_TRUE(ScanTextAfter("filterfile :   C:\\dir\\my filter.txt", ':', text));
    EXPECT_EQ(text, "C:\\dir\\my filter.txt");
    EXPECT_TRUE(ScanTextAfter("optical capture data [holes]: level 2, a, b.opt", ',', text));
    EXPECT_EQ(text, "a, b.opt");
    text = "keep";
    EXPECT_FALSE(ScanTextAfter("nothing to split", ':', text));
    EXPECT_EQ(text, "keep");

    EXPECT_TRUE(ScanNameAfterColon("interfacename : abcdefghijklmnopqrstuvwxyz", 19, text));
    EXPECT_EQ(text, "abcdefghijklmnopqrs");

    EXPECT_TRUE(ScanWordAfterColon("leveltype : 2+/+\t+/0\t", text));
    EXPECT_EQ(text, "2+/+");
}

TEST(ScanAfterSeparators, GradingFileAfterNineNumbers) {
    std::string file;
    EXPECT_TRUE(ScanTextAfterNineNumbers(
        "composition grading :\t0\t1\t0\t0\t0\t0\t1\t12\t1\tgrad file.dat\t[-]", file));
    EXPECT_EQ(file, "grad file.dat");
    EXPECT_TRUE(ScanTextAfterNineNumbers("x :\t0\t1\t0\t0\t0\t0\t1\t12\t1\t\t[-]", file));
    EXPECT_EQ(file, "");
    EXPECT_FALSE(ScanTextAfterNineNumbers("x :\t0\t1\t0\t12\t1\t[-]", file));
}

TEST(LineRecognition, CaseRulesAndWordTables) {
    EXPECT_TRUE(BeginsWithNoCase("CLAMP_PSI : 1", "clamp_psi"));
    EXPECT_FALSE(BeginsWithNoCase(" clamp_psi : 1", "clamp_psi"));
    EXPECT_TRUE(BeginsWithExact("Eg :\t1", "Eg"));
    EXPECT_FALSE(BeginsWithExact("eg :\t1", "Eg"));
    EXPECT_TRUE(ContainsNoCase("name : my Front Contact layer", "front contact"));
    EXPECT_FALSE(ContainsExact("name : my Front Contact layer", "front contact"));

    // An empty word stands nowhere: an empty entry of a word list matches no line.
    EXPECT_FALSE(ContainsNoCase("name : my Front Contact layer", ""));
    EXPECT_FALSE(ContainsNoCase("", ""));

    // The readers take a line's word by its row of the keyword table, the last word found deciding.
    EXPECT_EQ(KeywordWordOf(KeywordKey::DefectType, "type : doubleacceptor ( 2 level(s) )"), DEFECTTYPE_DOUBLEACCEPTOR);
    EXPECT_EQ(KeywordWordOf(KeywordKey::DefectType, "type : DONOR"), DEFECTTYPE_DONOR);
    EXPECT_EQ(KeywordWordOf(KeywordKey::DefectType, "type : none of them"), -1);
    EXPECT_EQ(TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, "tailtype : ValenceBand")), ENERGYDISTR_VBTAIL);
    EXPECT_EQ(TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, "tailtype : conductionband")),
              ENERGYDISTR_CBTAIL);
    EXPECT_EQ(TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, "tailtype : none")), -1);
}

}  // namespace
