// Numeric data-file readers on small fixture files: data lines, limits, units, name lists
// and the reports of their failures.
#include "model/datafiles.h"

#include <cmath>
#include <filesystem>
#include <functional>

#include "model/errors.h"
#include "model/filekinds.h"
#include "model/limits.h"
#include "model_test_util.h"

namespace {

class DataFiles : public modeltest::ProgramFolderTest {
protected:
    static std::string pairs(int n, const char* header = "")
    {
        std::string s = header;
        for (int i = 0; i < n; ++i) s += std::to_string(300 + i) + "\t" + std::to_string(0.5 * i) + "\n";
        return s;
    }
};

TEST_F(DataFiles, SpectrumWithHeadersAndComments)
{
    write("prog/spectrum/sun.spe", pairs(100, "AM1.5G spectrum\nlambda(nm) power(W/m2/nm)\n"));
    EXPECT_EQ(tel_lijnen_in_file("sun.spe", FILEKIND_SPECTRUM), 100);
    std::vector<double> x(100), y(100);
    ASSERT_EQ(lees_file("sun.spe", x.data(), y.data(), FILEKIND_SPECTRUM), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(x[i], 300 + i);
        EXPECT_EQ(y[i], 0.5 * i);
    }
}

TEST_F(DataFiles, WhatCountsAsADataLine)
{
    const std::string text = "title line\n"
                             "  1.5e2   7   extra words\n"   // numbers after the second are ignored
                             "# a comment between data\n"
                             "2 8 9\n"                       // three numbers: the first two
                             "3\n"                           // one number: not data here
                             "-4.0E-1\t+10.\n"
                             "nan 3\n"
                             "6 x\n"
                             "\n"
                             "7 1e-400\n";                    // too small for a double: 0
    write("prog/filter/f.ftr", text);
    EXPECT_EQ(tel_lijnen_in_file("f.ftr", FILEKIND_FILTER), 4);
    std::vector<double> x, y;
    ASSERT_EQ(lees_file("f.ftr", x, &y, FILEKIND_FILTER), 4);
    EXPECT_EQ(x, (std::vector<double>{150, 2, -0.4, 7}));
    EXPECT_EQ(y, (std::vector<double>{7, 8, 10, 0}));

    // The same lines as a value list: every line that begins with a number counts.
    write("prog/bdf/v.bdf", text);
    EXPECT_EQ(tel_lijnen_in_file("v.bdf", FILEKIND_BATCH_VALUES), 6);
    std::vector<double> v(6);
    ASSERT_EQ(lees_file("v.bdf", v.data(), nullptr, FILEKIND_BATCH_VALUES), 6);
    EXPECT_EQ(v, (std::vector<double>{150, 2, 3, -0.4, 6, 7}));
}

// A line that does not begin with two numbers separated by white space (one number for a value list)
// is skipped without a word, as a title is: a title that begins with a number run into letters or
// dashes above the rows of a spectrum loads. What follows the last number of a data line is ignored
// ("400 1.5;"). A misspelt number ("1.0,06", "1.0x06", "1e", "1e400", "nan", one cut by the end of what
// is examined) is never read as its first part: its line is not taken, and the file is reported once,
// naming the first such line. The exponent of older Fortran tools ("1.0D+06") is the number it says.
TEST_F(DataFiles, ALineIsDataOnlyWhenItBeginsWithNumbersReadWhole)
{
    const std::string rows = "280 2.5e-2\n300 1.0D+06\n4000 7.1e-3\n";
    const std::string cut = "1 2" + std::string(299, '0');
    const struct {
        const char* what;
        std::string text;
        int kind;
        std::vector<double> x;   // the abscissae read (for a value list: the values)
        const char* reported;    // "": nothing is reported
    } cases[] = {
        {"a title of a temperature and a sun", "300K lamp, 1sun\n" + rows, FILEKIND_SPECTRUM, {280, 300, 4000}, ""},
        {"a title that begins with a date", "2006-03-15 measured at the roof\n" + rows, FILEKIND_SPECTRUM,
         {280, 300, 4000}, ""},
        {"a semicolon after the second number", "280 2.5e-2;\n300 1.0D+06 ;\n4000 7.1e-3;x\n", FILEKIND_FILTER,
         {280, 300, 4000}, ""},
        {"a letter after the second number", rows + "600 1.0x06\n", FILEKIND_GENERATION,
         {280e-6, 300e-6, 4000e-6}, "line 4: \"1.0x06\" (no blank between the number and what follows it)"},
        {"a hexadecimal or grouped second number", rows + "500 0x1p20\n510 1_000_000\n", FILEKIND_ABSORPTION,
         {280, 300, 4000},
         "line 4: \"0x1p20\" (no blank between the number and what follows it) cannot be read as a number; the "
         "line is not taken. Lines of the file that hold such a number, none of them taken: 2."},
        {"numbers that end at the last character examined",
         "1 2" + std::string(252, '0') + " and more\n" + rows, FILEKIND_GRADING, {1, 280, 300, 4000}, ""},
        {"a comma for an exponent", rows + "600 1.0,06\n", FILEKIND_ABSORPTION, {280, 300, 4000},
         "lines.dat, line 4: \"1.0,06\" (a decimal comma) cannot be read as a number; the line is not taken."},
        {"a decimal comma in both columns", "600,5 1,0\n" + rows + "700,5 1,0\n", FILEKIND_FILTER,
         {280, 300, 4000},
         "line 1: \"600,5\" (a decimal comma) cannot be read as a number; the line is not taken. Lines of the file that hold such a "
         "number, none of them taken: 2."},
        {"thousands marked with commas", rows + "1,000,000 5\n", FILEKIND_SPECTRUM, {280, 300, 4000},
         "line 4: \"1,000,000\" (a decimal comma)"},
        {"an exponent without digits", rows + "600 1.0e\n", FILEKIND_OPTCAPT, {280, 300, 4000},
         "line 4: \"1.0e\" (an exponent without digits)"},
        {"too large for a number", rows + "600 1e400\n", FILEKIND_ABSORPTION, {280, 300, 4000},
         "line 4: \"1e400\" (too large for a number)"},
        {"not a number", "600 nan\n" + rows, FILEKIND_GRADING, {280, 300, 4000},
         "line 1: \"nan\" (not a finite number)"},
        {"a number cut by the end of what is examined", cut + "\n" + rows, FILEKIND_GRADING, {280, 300, 4000},
         "line 1: \"2000"},
        {"a value list", "1,5\n2\n3 kelvin\n4;\n", FILEKIND_BATCH_VALUES, {2, 3, 4},
         "line 1: \"1,5\" (a decimal comma)"},
    };
    const auto clear_log = [&] {
        log_text();
        std::filesystem::remove(std::filesystem::path(work()) / VORNA_ERROR_LOG_FILE_NAME);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("prog/" + VORNAKindFolder(c.kind) + "/lines.dat", c.text);
        const int n = static_cast<int>(c.x.size());
        clear_log();
        // Counting takes no value: it reports nothing.
        EXPECT_EQ(tel_lijnen_in_file("lines.dat", c.kind), n);
        EXPECT_EQ(log_text(), "");
        std::vector<double> x, y;
        ASSERT_EQ(lees_file("lines.dat", x, c.kind == FILEKIND_BATCH_VALUES ? nullptr : &y, c.kind), n);
        for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(x[i], c.x[i]) << i;
        // 1.0D+06 is one million.
        if (c.kind != FILEKIND_BATCH_VALUES) {
            EXPECT_EQ(y[c.x[0] == 1 ? 2 : 1], 1e6);
        }
        const std::string log = log_text();
        if (c.reported[0] == '\0') {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.reported), std::string::npos) << log;
        }
    }
}

TEST_F(DataFiles, GenerationLimitAndMicrometres)
{
    write("prog/generation/g.gen", pairs(2300));
    EXPECT_EQ(tel_lijnen_in_file("g.gen", FILEKIND_GENERATION), 2300);
    std::vector<double> x(2300, -1), y(2300, -1);
    ASSERT_EQ(lees_file("g.gen", x.data(), y.data(), FILEKIND_GENERATION), MAX_GENERATION_POINTS);
    EXPECT_DOUBLE_EQ(x[0], 300e-6);
    EXPECT_DOUBLE_EQ(x[999], 1299e-6);
    EXPECT_DOUBLE_EQ(y[999], 0.5 * 999);
    EXPECT_EQ(x[1000], -1);   // nothing written past the limit, the one a profile takes
}

TEST_F(DataFiles, OtherKindsStopAt2500)
{
    write("prog/absorption/a.abs", pairs(3000));
    EXPECT_EQ(tel_lijnen_in_file("a.abs", FILEKIND_ABSORPTION), MAX_DATA_LINES);
    std::vector<double> x, y;
    EXPECT_EQ(lees_file("a.abs", x, &y, FILEKIND_ABSORPTION), MAX_DATA_LINES);
    EXPECT_EQ(x.size(), static_cast<std::size_t>(MAX_DATA_LINES));
    // A caller's smaller capacity is never exceeded.
    std::vector<double> small(10, -1), smally(10, -1);
    EXPECT_EQ(lees_file("a.abs", small.data(), smally.data(), FILEKIND_ABSORPTION, 10), 10);
}

// A reading that takes points stops at its capacity; the lines after it are not taken, and that is said
// once in the run (each stage reads its files again), with the file and the lines taken and left. A file
// of exactly the capacity, and a count or a judgement alone, say nothing.
TEST_F(DataFiles, ReadingsBeyondTheirCapacitySayOnceWhatTheyLeft)
{
    ResetWorstOutcome();
    std::string names;
    for (int i = 0; i < MAX_DATA_LINES + 7; ++i) names += "file: n" + std::to_string(i) + ".def\ntitle\n";
    write("prog/bdf/many.bdf", names);
    std::string values;
    for (int i = 0; i < MAX_DATA_LINES + 3; ++i) values += std::to_string(i) + "\n";
    write("prog/bdf/many_values.bdf", values);
    write("prog/spectrum/wide.spe", pairs(MAX_DATA_LINES + 201, "title\n"));
    write("prog/spectrum/full.spe", pairs(MAX_DATA_LINES));
    write("prog/absorption/wide.abs", pairs(3000));
    write("prog/generation/deep.gen", pairs(2300));
    std::vector<double> x, y;
    std::vector<std::string> read;
    const struct {
        const char* what;
        std::function<int()> reading;
        int taken;
        std::string said;   // "" where nothing is left
    } cases[] = {
        {"a spectrum read with its line numbers", [&] { return lees_getelde_file("wide.spe", FILEKIND_SPECTRUM, x, y); },
         MAX_DATA_LINES, "/spectrum/wide.spe holds 2701 data lines; at most 2500 are read: the first 2500 are taken and "
                         "the 201 after them are left."},
        {"a spectrum of exactly the capacity", [&] { return lees_getelde_file("full.spe", FILEKIND_SPECTRUM, x, y); },
         MAX_DATA_LINES, ""},
        {"an absorption file", [&] { return lees_file("wide.abs", x, &y, FILEKIND_ABSORPTION); }, MAX_DATA_LINES,
         "/absorption/wide.abs holds 3000 data lines; at most 2500 are read: the first 2500 are taken and the 500 "
         "after them are left."},
        {"a generation file", [&] { return lees_getelde_file("deep.gen", FILEKIND_GENERATION, x, y); },
         MAX_GENERATION_POINTS, "/generation/deep.gen holds 2300 data lines; at most 1000 are read: the first 1000 are "
                               "taken and the 1300 after them are left."},
        {"a value list", [&] { return lees_file("many_values.bdf", x, nullptr, FILEKIND_BATCH_VALUES); },
         MAX_DATA_LINES, "/bdf/many_values.bdf holds 2503 data lines; at most 2500 are read: the first 2500 are taken "
                         "and the 3 after them are left."},
        {"a name list", [&] { return lees_char_file("many.bdf", read); }, MAX_DATA_LINES,
         "/bdf/many.bdf holds 2507 names; at most 2500 are read: the first 2500 are taken and the 7 after them are "
         "left."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int refused = InputRefusals();
        EXPECT_EQ(c.reading(), c.taken);
        EXPECT_EQ(c.reading(), c.taken);   // read again: said once
        const std::string log = log_text();
        if (c.said.empty()) {
            EXPECT_EQ(InputRefusals(), refused);
            continue;
        }
        EXPECT_GT(InputRefusals(), refused);
        const std::size_t at = log.find(c.said);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(c.said, at + 1), std::string::npos) << log;
    }
    // Counting, and judging a file without reporting, say nothing of what a reading would leave.
    const std::string before = log_text();
    write("prog/filter/wide.ftr", pairs(2600));
    EXPECT_EQ(tel_lijnen_in_file("wide.ftr", FILEKIND_FILTER), MAX_DATA_LINES);
    EXPECT_EQ(lees_getelde_file("wide.ftr", FILEKIND_FILTER, x, y, false), MAX_DATA_LINES);
    EXPECT_EQ(log_text(), before);
    // The reading that takes the points after them says it, though the judgement read the file first.
    EXPECT_EQ(lees_getelde_file("wide.ftr", FILEKIND_FILTER, x, y), MAX_DATA_LINES);
    EXPECT_NE(log_text().find("/filter/wide.ftr holds 2600 data lines"), std::string::npos);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
}

TEST_F(DataFiles, LongLinesAreCutAt255Characters)
{
    // The second number lies beyond the 255th character: not a data line.
    write("prog/spectrum/long.spe", "1" + std::string(260, ' ') + "2\n3 4\n");
    EXPECT_EQ(tel_lijnen_in_file("long.spe", FILEKIND_SPECTRUM), 1);
}

TEST_F(DataFiles, FullPathsAreNotCompleted)
{
    const std::string path = write("work/elsewhere.spe", "1 2\n");
    EXPECT_EQ(tel_lijnen_in_file(path, FILEKIND_SPECTRUM), 1);
}

TEST_F(DataFiles, FailuresAreReportedAndGiveMinusOne)
{
    write("prog/spectrum/text.spe", "only\ntext lines\n");
    write("prog/spectrum/empty.spe", "");
    std::vector<double> x, y;
    const struct {
        const char* what;
        int result;
        const char* title;
        const char* text;
    } cases[] = {
        {"count missing", tel_lijnen_in_file("missing.spe", 1), "Error",
         "\nFunction tel_lijnen_in_file(): Error occured during opening file: "},
        {"count text", tel_lijnen_in_file("text.spe", 1), "Error whilst reading a data file",
         "The file holds no data point (no line of two numbers it can take): nothing is read from it."},
        {"count empty", tel_lijnen_in_file("empty.spe", 1), "Error whilst reading a data file",
         "The file holds no data point (no line of two numbers it can take): nothing is read from it."},
        {"read missing", lees_file("missing.spe", x, &y, 1), "Function leef_file(). Error occured during opening file: ",
         ""},
        {"read text", lees_file("text.spe", x, &y, 1),
         "Function lees_file(): End of file occured during reading file: ", "File contains no useful information."},
    };
    const std::string log = log_text();
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, -1) << c.what;
        EXPECT_NE(log.find(c.title), std::string::npos) << c.what;
        EXPECT_NE(log.find(c.text), std::string::npos) << c.what;
    }
    EXPECT_NE(log.find("nothing is read from it.\nFile: " + prog() + "/spectrum/text.spe"), std::string::npos);
    EXPECT_EQ(log.find("Error in Function tel_lijnen_in_file()"), std::string::npos) << "an empty file is said in words";
    EXPECT_TRUE(x.empty());
    // In a log-only mode no reader shows a popup.
    EXPECT_TRUE(popups.empty());
}

TEST_F(DataFiles, CountReportIsCutTo261Characters)
{
    const std::string deep = std::string(200, 'd');
    EXPECT_EQ(tel_lijnen_in_file(work() + "/" + deep + "/missing.spe", 1), -1);
    const std::string log = log_text();
    const auto start = log.find("\nError\n") + 7;
    const auto end = log.find("\n\n", start);
    EXPECT_EQ(end - start, 261u);
}

TEST_F(DataFiles, FileNameLists)
{
    write("prog/bdf/names.bdf", "list of definition files\nfile: a.def\nFILE:b.def\n  file: not at the start\n"
                                "File:   with blanks.def\n");
    EXPECT_EQ(tel_lijnen_in_file("names.bdf", FILEKIND_BATCH_NAMES), 3);
    std::vector<std::string> names;
    ASSERT_EQ(lees_char_file("names.bdf", names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"a.def", "b.def", "with blanks.def"}));

    write("prog/bdf/none.bdf", "no names here\n");
    EXPECT_EQ(lees_char_file("none.bdf", names), -1);
    EXPECT_NE(log_text().find("Function lees_char_file(): End of file occured during reading file: "),
              std::string::npos);
    EXPECT_EQ(lees_char_file("missing.bdf", names), -1);
    EXPECT_NE(log_text().find("Function lees_char_file: Error occured during opening file: "), std::string::npos);

    write("prog/bdf/long.bdf", "file: " + std::string(300, 'x') + "\nfile: ok.def\n");
    ASSERT_EQ(lees_char_file("long.bdf", names), 1);
    EXPECT_EQ(names[0], "ok.def");
}

} // namespace
