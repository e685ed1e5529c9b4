// The header keys of a grading file: every spelling a person writes ("interpolation:lin", "Interpolation :
// LIN", "position:rel") is read silently as its word; a word not on a key's list, a key without a word and a
// kind of key given twice are reported with the file and the line, and the run ends 1, while what is taken
// stays what the first line of the kind with a word of its list says (the kind's default without one).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../common/graded_layer.h"
#include "model/errors.h"
#include "model/globals.h"
#include "optics_fixture.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "problemfile/editgrading.h"

namespace {

struct KeysCase {
    const char* name;
    const char* header;                   // the lines before the two data lines
    int interpolation, position, range;   // the keys taken (-1: none, the default serves)
    int reports;                          // how many reports (0: read silently)
    std::vector<std::string> parts;       // parts of the reports: the fault and its line
};

std::ostream& operator<<(std::ostream& os, const KeysCase& c) { return os << c.name; }

class GradingKeys : public ::testing::TestWithParam<KeysCase> {};

// A density graded on the position from a file: linear interpolation differs from the density's
// logarithmic default, so the key that is taken shows in the values as well.
TEST_P(GradingKeys, AreReadAsWrittenAndJudgedLineByLine)
{
    const KeysCase& c = GetParam();
    TempFolder dir;
    const std::string file = dir.Write("nd.grd", std::string(c.header) + "0 1e22\n1 1e24\n");
    Profile& nd = OneLayerGradedByFile(current_cell, file);

    ReportCapture reports;
    ResetWorstOutcome();
    std::map<std::string, GradingFileTable> files;
    ReadGradingFiles(current_cell, files);
    ASSERT_EQ(files.count(file), 1u);
    const GradingFileKeys& k = files.at(file).keys;
    EXPECT_EQ(k.interpolation, c.interpolation);
    EXPECT_EQ(k.position, c.position);
    EXPECT_EQ(k.range, c.range);
    ASSERT_EQ(static_cast<int>(reports.texts.size()), c.reports) << (reports.texts.empty() ? "" : reports.texts[0]);
    for (const std::string& part : c.parts) EXPECT_TRUE(reports.Contains(part)) << part << "\nnot in\n" << reports.texts[0];
    for (const std::string& text : reports.texts)
        EXPECT_NE(text.find("File: " + file + ", line "), std::string::npos) << "no file and line in\n" << text;
    EXPECT_EQ(WorstOutcome(), c.reports == 0 ? VORNA_EXIT_SUCCESS : VORNA_EXIT_COMMAND_FAILED);

    // The middle of the layer: 1e23 on the logarithmic scale, 5.05e23 on the linear one.
    std::vector<double> x{0.0, 0.5, 1.0}, y(3, 0.0);
    interpolation(nd, x.data(), y.data(), 0, 3);
    const bool linear = c.interpolation == 0;
    EXPECT_NEAR(y[1], linear ? 5.05e23 : 1e23, 1e12);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, GradingKeys,
    ::testing::Values(
        KeysCase{"NoKeys", "Nd of the absorber\n", -1, -1, -1, 0, {}},
        KeysCase{"AsWritten", "interpolation: lin\nposition: abs\nrange: this\n", 0, 0, 0, 0, {}},
        KeysCase{"NoBlankAfterTheColon", "interpolation:lin\nposition:abs\nrange:this\n", 0, 0, 0, 0, {}},
        KeysCase{"BlanksAndCase", "Interpolation :  LIN\nTHICKNESS:\tAbs\nRange:   This\n", 0, 0, 0, 0, {}},
        KeysCase{"LongerWords", "interpolation: linear\nposition: absolute\n", 0, 0, -1, 0, {}},
        KeysCase{"Logarithmic", "INTERPOLATION:log\n", 1, -1, -1, 0, {}},
        KeysCase{"WordNotOnTheList", "interpolation: cubic\n", -1, -1, -1, 1,
                 {"\"interpolation\" takes one of the words log, lin; the line gives \"cubic\".\nFile: ", ", line 1"}},
        KeysCase{"NoWord", "comment\ninterpolation:\n", -1, -1, -1, 1, {"the line gives none", ", line 2"}},
        KeysCase{"PositionWord", "position: xyz\n", -1, -1, -1, 1, {"the line gives \"xyz\"", ", line 1"}},
        KeysCase{"RangeWord", "interpolation: lin\nrange: that\n", 0, -1, -1, 1, {"the line gives \"that\"", ", line 2"}},
        KeysCase{"GivenTwice", "interpolation: lin\ninterpolation: log\n", 0, -1, -1, 1,
                 {"\"interpolation:\" stands a second time (first on line 1)", ", line 2"}},
        KeysCase{"PositionAndThicknessAreOneKind", "thickness: abs\nposition: rel\n", -1, 0, -1, 1,
                 {"stands a second time (first on line 1)", ", line 2"}},
        KeysCase{"AWrongWordThenARightOne", "interpolation: cubic\nmeasured in 2024\ninterpolation: lin\n", 0, -1,
                 -1, 2, {"the line gives \"cubic\".\nFile: ", "(first on line 1)", ", line 3"}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

}  // namespace
