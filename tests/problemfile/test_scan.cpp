// Scanning values out of key lines: the number-start rule, counts of numbers, texts after
// separators and the word tables.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "problemfile/scan.h"

namespace {

struct FirstNumberCase {
    const char* line;
    bool found;
    double value;
};

TEST(ScanFirstNumber, SkipsKeyTextAndKeepsSigns) {
    const FirstNumberCase cases[] = {
        {"clamp_psi :  5.00e-01 units kT", true, 0.5},
        {"Mott-Schottky analysis epsilon of sheet side : -1\t(left side = -1)", true, -1.0},
        {"maxiter :   500", true, 500.0},
        {"Fi_m :   4.5678 [eV]", true, 4.5678},
        {"x : .5", true, 0.5},
        {"x : -.5e+2", true, -50.0},
        {"x : +3", true, 3.0},
        {"x : 1e5", true, 1e5},
        {"x : 2.5E-3 more", true, 2.5e-3},
        {"x : 7e", true, 7.0},          // an exponent marker without digits is not part of it
        {"no number here", false, 0.0},
        {"a - b . c", false, 0.0},      // signs and points not followed by a digit begin nothing
        {"x : 1e999", false, 0.0},      // too large for a double: not read
    };
    for (const auto& c : cases) {
        double v = -99.0;
        EXPECT_EQ(ScanFirstReal(c.line, v), c.found) << c.line;
        if (c.found) EXPECT_DOUBLE_EQ(v, c.value) << c.line;
        else EXPECT_EQ(v, -99.0) << c.line;
    }
}

TEST(ScanFirstNumber, IntegerStopsAtFractionAndRejectsOverflow) {
    int v = -7;
    EXPECT_TRUE(ScanFirstInt("law : 2.9", v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(ScanFirstInt("Tunneling to contact: 1 (0: no tunneling)", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(ScanFirstInt("sheet # : -1", v));
    EXPECT_EQ(v, -1);
    v = 5;
    EXPECT_FALSE(ScanFirstInt("n : 99999999999", v));
    EXPECT_EQ(v, 5);
}

TEST(ScanNumberLists, ReadUpToTheCountAndStopAtText) {
    std::array<double, 9> slots;
    slots.fill(-2.0);
    int n = ScanFirstReals("Eg :\t 1.5\t 1.5\t 0\t 1\t 1\t 1.5\t 1.5\t 0\t 2\t[eV]", slots.data(), 9);
    EXPECT_EQ(n, 9);
    EXPECT_DOUBLE_EQ(slots[0], 1.5);
    EXPECT_DOUBLE_EQ(slots[8], 2.0);

    slots.fill(-2.0);
    n = ScanFirstReals("sigma_n : 1.000e-19\t2.000e-19\t[m^2]", slots.data(), 4);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(slots[1], 2e-19);
    EXPECT_DOUBLE_EQ(slots[2], -2.0);  // untouched

    std::array<int, 5> flags{9, 9, 9, 9, 9};
    EXPECT_EQ(ScanFirstInts("UserDefined Activation Energies : 1\t1\t0\t0\t0\t", flags.data(), 5), 5);
    EXPECT_EQ(flags, (std::array<int, 5>{1, 1, 0, 0, 0}));

    // The key text is passed first where the key itself holds a digit.
    const std::string line = "optical capture of electrons, m*/m0: 0.200000\t0.300000\t";
    const std::string key = "optical capture of electrons, m*/m0";
    double m[2] = {0, 0};
    EXPECT_EQ(ScanRealsAfter(line, key.size(), m, 2), 2);
    EXPECT_DOUBLE_EQ(m[0], 0.2);
    EXPECT_DOUBLE_EQ(m[1], 0.3);
}

TEST(ScanAfterSeparators, NumbersAndTexts) {
    double v = 0;
    EXPECT_TRUE(ScanRealAfterColon("pure B material (y=1), A :  2.500e+07 [/(m*sqrt(eV))]", v));
    EXPECT_DOUBLE_EQ(v, 2.5e7);
    int i = 0;
    EXPECT_TRUE(ScanIntAfterColon("voltage V applied to :  1 (+1: right contact)", i));
    EXPECT_EQ(i, 1);
    v = 3;
    EXPECT_FALSE(ScanRealAfterColon("no colon 5", v));
    EXPECT_FALSE(ScanRealAfterColon("colon: but words 5", v));
    EXPECT_EQ(v, 3);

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

    const char* const words[] = {"neutral", "acceptor", "donor", "doubleacceptor", "doubledonor"};
    EXPECT_EQ(LastTableWordInLine("type : doubleacceptor ( 2 level(s) )", words, 5), 3);
    EXPECT_EQ(LastTableWordInLine("type : DONOR", words, 5), 2);
    EXPECT_EQ(LastTableWordInLine("type : none of them", words, 5), -1);
}

}  // namespace
