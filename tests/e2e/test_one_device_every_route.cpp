// One device at one temperature is one device whatever route calculates it: a single shot, a batch of
// one step over the temperature at the working point's own temperature, a batch of one step over the
// first layer's thickness at its own thickness, a recording of one step, and a `set` of the thickness
// to its own value followed by a calculation give the same I-V curve to every printed digit. The
// cells are the shipped ones, the guide's and the test cells, among them a composition-graded absorber
// whose file holds end values that its grading contradicts, with an interface defect at its front:
// the values derived from the device (end values, flat-band work functions) must be derived the same
// way on every route.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../common/program_folder.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The number rows of the I-V table as printed, and the solar-cell parameters printed below it.
struct Curve {
    std::vector<std::string> rows;
    std::vector<std::string> parameters;
};

Curve ReadCurve(const std::string& iv)
{
    Curve c;
    const std::vector<std::string> lines = Lines(iv);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].find("v(V)\tjtot") == std::string::npos) ++k;
    for (++k; k < lines.size() && lines[k].empty(); ++k) {
    }
    for (; k < lines.size() && !lines[k].empty(); ++k) c.rows.push_back(lines[k]);
    for (; k < lines.size(); ++k)
        for (const char* p : {"Voc =", "Jsc =", "FF =", "eta ="})
            if (lines[k].rfind(p, 0) == 0) c.parameters.push_back(lines[k]);
    return c;
}

// The definition file of a cell of the guide: the body of its fenced "file def/NAME" block.
std::string GuideFile(const std::string& name)
{
    const std::vector<std::string> lines = Lines(ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "guide.md"));
    std::string body;
    bool inside = false;
    for (const std::string& l : lines) {
        if (inside && l.rfind("```", 0) == 0) return body;
        if (inside) body += l + "\n";
        if (l == "```file def/" + name) inside = true;
    }
    return "";
}

// The thickness of the first layer (m), as the file gives it.
double FirstThickness(const std::string& definition)
{
    bool layer = false;
    for (const std::string& l : Lines(definition)) {
        if (l.rfind("layer", 0) == 0) layer = true;
        if (layer && l.rfind("d :", 0) == 0) return std::atof(l.c_str() + 3);
    }
    return 0.0;
}

std::string OneStepBatch(const std::string& label1, const std::string& label2, double value)
{
    char v[64];
    std::snprintf(v, sizeof v, "%.17g", value);
    return "Batch parameter 0 :\nLabel 1 : " + label1 + "\nLabel 2 : " + label2 +
           "\nLabel 3 : nihil\nLabel 4 : nihil\nsimultaneous :  0\nvalues from a list :  0\n"
           "logarithmic variation :  0\nstartvalue : " + v + "\nstopvalue : " + v + "\nnumber of steps : 1\n";
}

struct Cell {
    const char* name;   // test name
    const char* from;   // "data", "guide", "recipes" (the guide's) or "tests"
    const char* file;
};

void PrintTo(const Cell& c, std::ostream* os) { *os << c.file; }

class OneDeviceEveryRoute : public WorkingFolderTest, public ::testing::WithParamInterface<Cell> {};

TEST_P(OneDeviceEveryRoute, GivesOneCurve)
{
    const Cell& cell = GetParam();
    std::string definition;
    if (std::string(cell.from) == "guide") definition = GuideFile(cell.file);
    else if (std::string(cell.from) == "data") definition = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / cell.file);
    else if (std::string(cell.from) == "recipes")
        definition = ReadFile(fs::path(VORNA_SOURCE_DIR) / "docs" / "recipes" / cell.file);
    else definition = ReadFile(fs::path(VORNA_TEST_DATA) / "def" / cell.file);
    ASSERT_FALSE(definition.empty()) << cell.file;
    const double d = FirstThickness(definition);
    ASSERT_GT(d, 0.0) << cell.file;

    const fs::path program = dir / "program";
    const std::string executable = OwnProgram(program);
    std::ofstream(program / "def" / cell.file, std::ios::binary) << definition;
    std::ofstream(program / "bdf" / "own_T.sbf") << OneStepBatch("T", "nihil", 300.0);
    std::ofstream(program / "bdf" / "own_d.sbf") << OneStepBatch("layer 1", "thickness", d * 1e6);
    std::ofstream(program / "bdf" / "own.srf") << "Recorder parameter 0 :\nrecorder type :cell characterisctics\n"
                                                   "recorder property :efficiency\n";

    // The sweep a recording makes of its own (from 0 V to the numerical settings' largest recording
    // voltage, in their largest recording increment, ending past the open-circuit voltage), so that
    // every route sweeps alike; it is short, as it ends just past the open-circuit voltage.
    std::ostringstream s;
    s << "set errorhandling.overwritefile\n"
      << "load definition " << cell.file << "\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << "action spectrumfile AM1_5G 1 sun.spe\n"
      << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 2.0\naction iv.increment 0.02\n"
      << "action iv.stopafterVoc\n"
      << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";
    const auto save = [&](const char* name) {
        s << "save result.iv " << (dir / name).string() << "\nclear simulations\n";
    };
    s << "calculate\n";
    save("single.iv");
    s << "load batch own_T.sbf\ncalculate batch\n";
    save("batch_T.iv");
    s << "load batch own_d.sbf\ncalculate batch\n";
    save("batch_d.iv");
    s << "load batch own_T.sbf\nload record own.srf\ncalculate record\n";
    save("record.iv");
    s << "get layer1.thickness xvalue\nset layer1.thickness xvalue\ncalculate\n";
    save("set.iv");
    s << "set quitscript.quitvorna\n";
    std::ofstream(dir / "run.script") << s.str();

    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + executable +
                                "' '" + (dir / "run.script").string() + "' > out.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "out.txt");

    const Curve single = ReadCurve(ReadFile(dir / "single.iv"));
    ASSERT_GE(single.rows.size(), 10u) << ReadFile(dir / "out.txt");
    ASSERT_EQ(single.parameters.size(), 4u);
    for (const char* route : {"batch_T.iv", "batch_d.iv", "record.iv", "set.iv"}) {
        const Curve other = ReadCurve(ReadFile(dir / route));
        ASSERT_EQ(other.rows.size(), single.rows.size()) << route;
        for (std::size_t i = 0; i < single.rows.size(); ++i)
            EXPECT_EQ(other.rows[i], single.rows[i]) << route << ", row " << i;
        EXPECT_EQ(other.parameters, single.parameters) << route;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, OneDeviceEveryRoute,
                         ::testing::Values(Cell{"shipped_CdTe", "data", "CdTe_SnO2_CdS_CdTe.def"},
                                           Cell{"shipped_CIGS", "data", "CIGS_ZnO_CdS_CIGS.def"},
                                           Cell{"shipped_Si", "data", "Si_pn_homojunction.def"},
                                           Cell{"guide_graded", "guide", "guide_graded.def"},
                                           Cell{"guide_graded_x", "guide", "guide_graded_x.def"},
                                           Cell{"guide_notch", "recipes", "recipe_notch.def"},
                                           Cell{"graded_absorber_interface_defect", "tests",
                                                "cigs_graded_interface.def"},
                                           Cell{"compensated_buffer", "tests", "cigs_compensated_buffer.def"},
                                           Cell{"heterojunction_window", "tests", "heterojunction_window.def"}),
                         [](const ::testing::TestParamInfo<Cell>& info) { return std::string(info.param.name); });

}  // namespace
