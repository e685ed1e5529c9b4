// Script values, arguments, get targets and file-name lists.
#include <cmath>

#include "script_fixture.h"

using scripttest::ScriptTest;

// The four output strings are reused from call to call, so each expectation also shows that a part
// missing from the input is emptied and does not keep its earlier text.
TEST(ScriptArguments, PartsAtDots)
{
    std::string a, b, c, d;
    // There are four outputs: the fifth part is dropped, not joined to the fourth.
    InterpretScriptVariable("a.b.c.d.e", a, b, c, d);
    EXPECT_EQ(a + "|" + b + "|" + c + "|" + d, "a|b|c|d");
    // Two dots in a row enclose an empty part that keeps its place, so b lands in the third
    // string.
    InterpretScriptVariable("a..b", a, b, c, d);
    EXPECT_EQ(a + "|" + b + "|" + c + "|" + d, "a||b|");
    InterpretScriptVariable("", a, b, c, d);
    EXPECT_EQ(a + b + c + d, "");
    // An overlong part keeps its first 67 characters.
    InterpretScriptVariable(std::string(80, 'q') + ".x", a, b, c, d);
    // The cut shortens the part alone; the split still happens at the dot, so the next part is
    // read whole.
    EXPECT_EQ(a.size(), 67u);
    EXPECT_EQ(b, "x");
}

TEST(ScriptArguments, WordsAndLetters)
{
    // The first word starts with old text to show that the split overwrites it.
    std::string w1 = "old", w2, w3, w4;
    // Unlike dots, a run of blanks or a tab counts as one separator and gives no empty word. The
    // fifth word is dropped.
    SplitInWords(4, "a  b\tc d e", w1, w2, w3, w4);
    EXPECT_EQ(w1 + "|" + w2 + "|" + w3 + "|" + w4, "a|b|c|d");
    SplitInWords(4, "", w1, w2, w3, w4);
    EXPECT_EQ(w1 + w2 + w3 + w4, "");
    const std::string letters = "xyzuvwXYZUVWaq";
    // The letters x, y, z, u, v, w in either case give 0 to 5, the order in which the script's
    // vectors, values and indices are stored. Other letters give -1.
    const int expected[] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, -1, -1};
    for (std::size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(GetSCRmode(letters[i]), expected[i]) << letters[i];
}

// Reads each text as a script value against one prepared record. A value that can't be read gives
// -1, but negative numbers such as -2 are valid too, so the report is what tells a failure from a
// result.
TEST_F(ScriptTest, ValueForms)
{
    theScript.svector[0] = {10, 11, 12};
    theScript.svector[1] = {20, 21, 22};
    // This is what xindex reads, so yvector[xindex] takes entry 2 of the second vector, 22.
    theScript.index[0] = 2;
    theScript.value[1] = 3.5;
    theScript.mode = 4;
    theScript.loopcounter = 1;
    // Vector number 5 belongs to the letter w, so the value nw reads 7.
    ResizeScriptVector(theScript, 5, 7);
    struct Case {
        const char* value;
        double result;
        const char* message;   // "" when nothing is reported
    };
    // An index may be a number, last, an index variable or the loop counter, and a fraction is cut
    // off: yvector[1.9] is entry 1, 21. A length such as nx is a value but not an index. Texts
    // listed twice bring two messages, each checked in its own row. Too large a number is refused,
    // while 1e-400 quietly becomes 0.
    const Case cases[] = {
        {"xvector[2]", 12, ""},
        {"xvector[3]", -1, "Index = 3; min = 0; max = 2"},
        {"xvector[-1]", -1, "Index = -1; min = 0; max = 2"},
        {"xvector[last]", 12, ""},
        {"xvector[lastone]", 12, ""},
        {"xvector[foo]", -1, "vector-value not recognised: value = xvector[foo]"},
        {"yvector[xindex]", 22, ""},
        {"yvector[1.9]", 21, ""},
        {"yvector[loopcounter]", 21, ""},
        {"xvector[nx]", -1, "vector-value not recognised"},
        {"nw", 7, ""},
        {"NX", 3, ""},
        {"nan", -1, "Error in interpreting value of Set, Get or Math command"},
        {"none", -1, "Error in interpreting value of Set, Get or Math command"},
        {"avalue", -1, "Error in interpreting value of Set or Math command"},
        {"Yvalue", 3.5, ""},
        {"xvalue2", 0, ""},
        {"xindex", 2, ""},
        {"mode", 4, ""},
        {"loopcounter", 1, ""},
        {"maxiteration", 25, ""},
        {"looperror", 1e30, ""},
        {"maxerror", -1, "value not recognised: value = maxerror"},
        {"2.5 abc", 2.5, ""},
        {"300 K", 300, ""},
        {"2.5 7", 2.5, ""},
        {"-2", -2, ""},
        {"1.5e-3", 1.5e-3, ""},
        {"abc", -1, "value not recognised: value = abc"},
        // A misspelt number is not read as its first part: reported, and -1 as any value not read.
        {"1,5", -1, "value not recognised: value = 1,5"},
        {"1,5", -1, "the number is misspelt: \"1,5\" (a decimal comma)"},
        {"1.0,06", -1, "(a decimal comma)"},
        {"1,000,000", -1, "(a decimal comma)"},
        {"1.2.3", -1, "(a second decimal point)"},
        {"1'000", -1, "(an apostrophe between digits)"},
        {"1/2", -1, "(a slash between digits)"},
        {"2*3", -1, "(a star between digits)"},
        {"10^3", -1, "(a caret between digits)"},
        {"1_000", -1, "(an underscore between digits)"},
        {"1'.5", -1, "(an apostrophe between digits)"},
        {"1,.5", -1, "(a decimal comma)"},
        {"1'e2", -1, "(an apostrophe between digits)"},
        {"1e400", -1, "(too large for a number)"},
        {"inf", -1, "(not a finite number)"},
        {"1e-400", 0, ""},
        {"2.5;", 2.5, ""},
        {"2..5", -1, "(a second decimal point)"},
        // A number that runs straight into what follows is the number it begins with, reported.
        {"2.5abc", 2.5, "the number is misspelt: \"2.5abc\" (no blank between the number and what follows it); "
                        "the number it begins with is taken: 2.5"},
        {"2.5abc", 2.5, "the value runs into text: value = 2.5abc"},
        {"1e", 1, "(an exponent without digits); the number it begins with is taken: 1"},
        {"7e+", 7, "(an exponent without digits)"},
        {"4.5eV", 4.5, "(an exponent without digits)"},
        {"0x10", 0, "(no blank between the number and what follows it)"},
        {"3OO", 3, "(no blank between the number and what follows it)"},
        {"300K", 300, "(no blank between the number and what follows it)"},
        {"2.5um", 2.5, "(no blank between the number and what follows it)"},
        {"5e-7m", 5e-7, "(no blank between the number and what follows it)"},
        {"5e+25e", 5e25, "(no blank between the number and what follows it)"},
        {"2x5", 2, "(no blank between the number and what follows it)"},
        {"yvector[1x]", 21, "the number it begins with is taken: 1"},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        // Reports pile up over the rows, so without this a message from an earlier row could
        // satisfy or spoil the check.
        reports.clear();
        const double v = ScriptValueToNumerical(c.value, theScript, "set x " + std::string(c.value));
        EXPECT_DOUBLE_EQ(v, c.result) << c.value;
        // An empty message demands complete silence; otherwise it is enough that the expected
        // words occur among the reports.
        if (c.message[0]) {
            EXPECT_TRUE(reported(c.message)) << c.value << "\n" << allReports();
        }
        else EXPECT_TRUE(reports.empty()) << c.value << "\n" << allReports();
    }
}

// Writes numbers to targets named in a script. The steps share one record and build on each other,
// so their order matters: the last check relies on the length 5 given to the x vector earlier.
TEST_F(ScriptTest, GetTargets)
{
    theScript.svector[2] = {1, 2, 3};
    // The length is held beside the vector itself, so a vector assigned directly needs its length
    // set as well.
    theScript.dimension[2] = 3;
    PostProcesValue(4.5, "xvalue", theScript, "a");
    PostProcesValue(6.0, "Wvalue", theScript, "a");
    EXPECT_DOUBLE_EQ(theScript.value[0], 4.5);
    EXPECT_DOUBLE_EQ(theScript.value[5], 6.0);
    PostProcesValue(2.7, "yindex", theScript, "a");
    EXPECT_EQ(theScript.index[1], 2);
    // The fraction is cut toward zero: -2.7 becomes -2, not -3.
    PostProcesValue(-2.7, "yindex", theScript, "a");
    EXPECT_EQ(theScript.index[1], -2);

    PostProcesValue(9, "zvector[0]", theScript, "a");
    PostProcesValue(8, "zvector[1.9]", theScript, "a");
    PostProcesValue(7, "zvector[last]", theScript, "a");
    EXPECT_EQ(theScript.svector[2], (std::vector<double>{9, 8, 7}));
    reports.clear();
    // The index just past the end is refused and does not lengthen the vector.
    PostProcesValue(1, "zvector[3]", theScript, "a");
    EXPECT_TRUE(reported("Index of target xvector out of range\nIndex = 3; min = 0; max = 2")) << allReports();
    reports.clear();
    PostProcesValue(1, "zvector[-2]", theScript, "a");
    EXPECT_TRUE(reported("Error in interpreting target of Get command"));
    // As a target, index -1 appends: three entries become four and the value is the last. Reading
    // with index -1 is an error instead.
    PostProcesValue(5, "zvector[-1]", theScript, "a");
    EXPECT_EQ(theScript.dimension[2], 4);
    EXPECT_DOUBLE_EQ(theScript.svector[2][3], 5);

    theScript.svector[3] = {1, 2, 3};
    // A vector name without an index puts the value in front and moves the other entries up by
    // one.
    PostProcesValue(9, "uvector", theScript, "a");
    EXPECT_EQ(theScript.svector[3], (std::vector<double>{9, 1, 2, 3}));
    EXPECT_EQ(theScript.dimension[3], 4);

    PostProcesValue(5, "nx", theScript, "a");
    EXPECT_EQ(theScript.dimension[0], 5);
    EXPECT_EQ(theScript.svector[0].size(), 5u);
    // With vector v emptied, last has no entry to point to.
    ResizeScriptVector(theScript, 4, 0);
    reports.clear();
    PostProcesValue(1, "vvector[last]", theScript, "a");
    EXPECT_TRUE(reported("the index of the target-vector is not recognised"));

    reports.clear();
    PostProcesValue(-1, "mode", theScript, "a");
    // A negative mode is stored as well as reported, unlike a negative length, which is refused.
    EXPECT_EQ(theScript.mode, -1);
    EXPECT_TRUE(reported("a negative mode parameter was passed: mode = -1"));
    reports.clear();
    PostProcesValue(-1, "loopcounter", theScript, "a");
    EXPECT_TRUE(reported("a negative loopcounter parameter was passed: mode = -1"));
    PostProcesValue(12, "maxiteration", theScript, "a");
    EXPECT_EQ(theScript.maxiteration, 12);

    // Being readable does not make a name a target: looperror can be read as a value but not
    // written here.
    for (const char* bad : {"looperror", "maxerror", "status", "x"}) {
        reports.clear();
        PostProcesValue(1, bad, theScript, "a");
        EXPECT_TRUE(reported("Target not recognised: target = " + std::string(bad))) << bad;
    }
    // These have the form of a value and a length, but a is not one of the six letters, which
    // gives a different message.
    for (const char* bad : {"avalue", "na"}) {
        reports.clear();
        PostProcesValue(1, bad, theScript, "a");
        EXPECT_TRUE(reported("Error in interpreting value of Get command")) << bad;
    }
    // A negative length is refused and the vector stays.
    reports.clear();
    // The length is still the 5 set through nx above.
    PostProcesValue(-3, "nx", theScript, "a");
    EXPECT_EQ(theScript.dimension[0], 5);
    EXPECT_FALSE(reports.empty());
}

TEST_F(ScriptTest, FileNameLists)
{
    // The blank line ends the list: later.def is not counted, so last is a4.def and the valid
    // indices are 0 to 4.
    write("list.txt", "a0.def\na1.def\na2.def\na3.def\na4.def\n\nlater.def\n");
    // Returns the picker's result: 0 when a name was taken, -1 when refused. The value is passed
    // as a copy, and a null out means the caller does not look at the name.
    const auto pick = [&](const std::string& command, std::string value, std::string* out) {
        std::string p;
        const int r = PickFileFromFilenamelistFile(command, "definition.filenamelist", value, "filenamelist", p);
        if (out) *out = p;
        return r;
    };
    std::string got;
    // None of the listed files exists yet. A save accepts that, since it needs just the name.
    EXPECT_EQ(pick("save", "list.txt[2]", &got), 0);
    EXPECT_EQ(got, "a2.def");
    EXPECT_EQ(pick("save", "list.txt[last]", &got), 0);
    EXPECT_EQ(got, "a4.def");
    // The picker is not handed the script record; the loop counter it uses is the one in
    // theScript.
    theScript.loopcounter = 3;
    EXPECT_EQ(pick("save", "list.txt[loopcounter]", &got), 0);
    EXPECT_EQ(got, "a3.def");
    reports.clear();
    EXPECT_EQ(pick("save", "list.txt[5]", nullptr), -1);
    EXPECT_TRUE(reported("out of its range [0,4]\nindex= 5")) << allReports();
    // Empty brackets and no brackets at all are refused with the same words.
    for (const char* v : {"list.txt[]", "list.txt"}) {
        reports.clear();
        EXPECT_EQ(pick("save", v, nullptr), -1);
        EXPECT_TRUE(reported("no index [...] found")) << v;
    }
    reports.clear();
    EXPECT_EQ(pick("save", "nolist.txt[1]", nullptr), -1);
    EXPECT_TRUE(reported("file with list of filenames not found:\npath or name: nolist.txt"));
    reports.clear();
    EXPECT_EQ(pick("save", "list.txt[what]", nullptr), -1);
    EXPECT_TRUE(reported("index: [what]"));
    // An index with a mark between its digits names no entry: it is never read as its first part.
    for (const char* index : {"1,5", "1e400", "1_0", "1..5", "1'0", "1/2"}) {
        reports.clear();
        const std::string value = std::string("list.txt[") + index + "]";
        // The name is printed on failure to show which entry a wrongly accepted index led to.
        EXPECT_EQ(pick("save", value, &got), -1) << index << " gave " << got;
        EXPECT_TRUE(reported(std::string("index: [") + index + "]")) << index << "\n" << allReports();
    }
    // A fractional index is its integer part; one that runs into text is the number it begins with,
    // reported.
    struct Taken {
        const char* index;
        const char* name;
        bool reported;
    } const taken[] = {{"1.5", "a1.def", false}, {"2.9", "a2.def", false}, {"1x", "a1.def", true},
                       {"0x1", "a0.def", true},  {"1e", "a1.def", true},   {"3e+", "a3.def", true},
                       {"1.5x", "a1.def", true}};
    for (const Taken& t : taken) {
        reports.clear();
        EXPECT_EQ(pick("save", std::string("list.txt[") + t.index + "]", &got), 0) << t.index << "\n" << allReports();
        EXPECT_EQ(got, t.name) << t.index;
        // Compared both ways: a plain fraction must be taken without this report, and an index
        // running into text must bring it. For example, 0x1 begins with 0 and so takes a0.def.
        EXPECT_EQ(reported("the number it begins with is taken"), t.reported) << t.index << "\n" << allReports();
    }
    reports.clear();
    // A leading blank and an exponent are accepted: 1e0 is 1.
    EXPECT_EQ(pick("save", "list.txt[ 1e0]", &got), 0) << allReports();
    EXPECT_EQ(got, "a1.def");
    // A load needs the taken file to exist.
    reports.clear();
    EXPECT_EQ(pick("load", "list.txt[0]", nullptr), -1);
    EXPECT_TRUE(reported("file 0 from the list of filenames was not found:\npath or name: a0.def"));
    write("a0.def", "x");
    EXPECT_EQ(pick("load", "list.txt[0]", &got), 0);
    std::string p;
    std::string v = "x";
    // The key has no filenamelist part, so this is not a pick from a list. The result 1 sets it
    // apart from a name taken, 0, and a refusal, -1.
    EXPECT_EQ(PickFileFromFilenamelistFile("load", "definition", v, "", p), 1);
}
