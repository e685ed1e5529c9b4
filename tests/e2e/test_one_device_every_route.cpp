// One device at one temperature is one device whatever route calculates it: a single shot, a batch of
// one step over the temperature at the working point's own temperature, a batch of one step over the
// first layer's thickness at its own thickness, a recording of one step, and a `set` of the thickness
// to its own value followed by a calculation give the same I-V curve to every printed digit. The
// cells are the shipped ones, the guide's and the test cells, among them a composition-graded absorber
// whose file holds end values that its grading contradicts, with an interface defect at its front:
// the values derived from the device (end values, flat-band work functions) must be derived the same
// way on every route.
//
// The second table grades every graded quantity of the absorber of a test cell each way (a law on the
// position, the composition, a grading file, uniform in a graded composition), each with stored end
// values that its grading contradicts: on every route - those above, a save and reload, an all-settings
// save and load, a batch over definition files - the cell gives the curve of the same cell stored with
// its true end values, and a saved file holds the true ones. A cell holds one kind of grading in all its
// quantities at once, so that the table costs four runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

#include "../common/program_folder.h"
#include "../common/stored_ends.h"
#include "../common/working_folder.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "physics/profile_conversions.h"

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

// Runs the built program on dir/run.script with dir as its working folder; its exit status is 0.
void RunScript(const fs::path& dir, const std::string& executable)
{
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + executable +
                                "' '" + (dir / "run.script").string() + "' > out.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ReadFile(dir / "out.txt") << ReadFile(dir / "VORNAErrorLogFile.log");
}

// The curve of every route equals the reference curve, row by row and in its printed parameters.
void ExpectTheCurveOf(const fs::path& dir, const char* reference, std::initializer_list<const char*> routes,
                      std::size_t fewestRows)
{
    const Curve expected = ReadCurve(ReadFile(dir / reference));
    ASSERT_GE(expected.rows.size(), fewestRows) << ReadFile(dir / "out.txt");
    ASSERT_EQ(expected.parameters.size(), 4u);
    for (const char* route : routes) {
        const Curve other = ReadCurve(ReadFile(dir / route));
        ASSERT_EQ(other.rows.size(), expected.rows.size()) << route;
        for (std::size_t i = 0; i < expected.rows.size(); ++i)
            EXPECT_EQ(other.rows[i], expected.rows[i]) << route << ", row " << i;
        // A batch of several steps prints the parameters of each of its curves.
        ASSERT_FALSE(other.parameters.empty()) << route;
        for (std::size_t i = 0; i < other.parameters.size(); ++i)
            EXPECT_EQ(other.parameters[i], expected.parameters[i % expected.parameters.size()]) << route;
    }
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
    RunScript(dir, executable);
    if (HasFatalFailure()) return;
    ExpectTheCurveOf(dir, "single.iv", {"batch_T.iv", "batch_d.iv", "record.iv", "set.iv"}, 10);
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

// ---- stored end values that the grading contradicts ----------------------------------------------

// A graded quantity of the absorber (the first layer of cigs_graded_interface.def, 2 um thick, its
// composition linear in x from 0 at the back to 1 at the front) as its file line gives it.
struct Graded {
    const char* name;
    const char* key;      // the line's key; for a density, the part before the parenthesis
    bool density;         // Nd, Na, Nt: the key names the kind of grading, "(x)", "(y)" or "(uniform)"
    const char* unit;
    double base;          // SI value at the back (pure A material)
    double front;         // SI value at the front (pure B material)
    double stale;         // the end values the file stores, which the grading contradicts
};

// The ways a quantity is graded: on the position by a law (uniform on x: its left value throughout,
// whatever its right end value says), on the composition (linear from pure A to pure B: the ends are
// those of the composition's ends, 0 and 1), from a grading file on the position (from the back to the
// front value), and uniform in its material (its pure-A value throughout: the composition varies, but the
// quantity does not with it).
enum class Grading { Law, Composition, File, Uniform };

struct StaleCase {
    Graded q;
    Grading grading;
};

constexpr Graded kGraded[] = {
    {"eps", "eps", false, "[-]", 13.6, 16.0, 20.0},
    {"chi", "chi", false, "[eV]", 4.5, 4.3, 4.0},
    {"Eg", "Eg", false, "[eV]", 1.05, 1.25, 1.5},
    {"Nc", "Nc", false, "[/m^3]", 2.2e24, 4.4e24, 2.2e26},
    {"Nv", "Nv", false, "[/m^3]", 1.8e25, 3.6e25, 1.8e23},
    {"v_th_n", "v_th_n", false, "[m/s]", 1e5, 2e5, 1e3},
    {"v_th_p", "v_th_p", false, "[m/s]", 1e5, 2e5, 1e3},
    {"mu_n", "mu_n", false, "[m^2/Vs]", 1e-2, 2e-2, 1e-4},
    {"mu_p", "mu_p", false, "[m^2/Vs]", 2.5e-3, 5e-3, 2.5e-5},
    {"Nd", "Nd", true, "[/m^3]", 1e21, 2e21, 1e23},
    {"Na", "Na", true, "[/m^3]", 2e22, 4e22, 2e20},
    {"K_rad", "K_rad", false, "[m^3/s]", 1e-16, 2e-16, 1e-12},
    {"c_n", "c_n_auger", false, "[m^6/s]", 1e-42, 2e-42, 1e-38},
    {"c_p", "c_p_auger", false, "[m^6/s]", 1e-42, 2e-42, 1e-38},
    {"m_e", "Relative electron mass", false, "[-]", 1.0, 2.0, 0.1},
    {"m_h", "Relative hole mass", false, "[-]", 1.0, 2.0, 0.1},
    {"absorption", "absorption grading", false, "[nm]", 1180.93, 991.98, 700.0},
    {"Nt", "Nt", true, "[/m^3]", 1e20, 2e20, 1e23},
};

bool IsAbsorption(const Graded& q) { return q.name == std::string("absorption"); }

// What the quantity's line begins with, whatever its kind of grading.
std::string LineKey(const Graded& q) { return std::string(q.key) + (q.density ? "(" : " :"); }

std::string Number(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.9e", v);
    return b;
}

// The line of the quantity: stored end values `left` and `right`.
std::string GradedLine(const StaleCase& c, double left, double right)
{
    const Graded& q = c.q;
    const int gradedOn = c.grading == Grading::Composition ? 0 : c.grading == Grading::Uniform ? 2 : 1;
    const int law = c.grading == Grading::Composition ? 1 : c.grading == Grading::File ? 12 : 0;
    const double a = q.base, b = q.front;
    std::string key = q.key;
    if (q.density) key += gradedOn == 0 ? "(y)" : gradedOn == 2 ? "(uniform)" : "(x)";
    std::string line = key + " :\t" + Number(a) + "\t" + Number(b) + "\t0\t0\t0\t" + Number(left) + "\t" +
                       Number(right) + "\t" + std::to_string(law) + "\t" + std::to_string(gradedOn) + "\t";
    if (c.grading == Grading::File) line += std::string("q_") + q.name + ".grd\t";
    return line + q.unit;
}

// The true end values: those of the law at x = 0 and x = d.
std::pair<double, double> TrueEnds(const StaleCase& c)
{
    const double a = c.q.base, b = c.q.front;
    const bool absorption = IsAbsorption(c.q);
    switch (c.grading) {
    case Grading::Law:
    case Grading::Uniform: return {a, a};
    case Grading::Composition:
        // The absorption's pure-material values are the gap wavelengths of the absorber's band gap,
        // 1.05 eV in pure A and 1.25 eV in pure B.
        if (absorption) return {kHcOverQ / 1.05, kHcOverQ / 1.25};
        return {a, b};
    case Grading::File: {
        // A grading file's values are SI values and go to the unit the cell holds them in; the absorption
        // grading's are the edge's wavelengths in nm, taken as read.
        return {a, b};
    }
    }
    return {a, a};
}

// The absorber's line of the quantity replaced by (or, where it has none, completed after its Nv line
// with) `line`.
std::string WithLine(const std::string& cell, const StaleCase& c, const std::string& line)
{
    std::vector<std::string> lines = Lines(cell);
    const std::string key = LineKey(c.q);
    std::size_t at = lines.size(), nv = lines.size();
    int layers = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("layer", 0) == 0) ++layers;
        if (layers != 1) continue;
        if (at == lines.size() && lines[i].rfind(key, 0) == 0) at = i;
        if (nv == lines.size() && lines[i].rfind("Nv :", 0) == 0) nv = i;
    }
    if (at < lines.size()) lines[at] = line;
    else lines.insert(lines.begin() + static_cast<long>(nv) + 1, line);
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

const char* const kGradingNames[] = {"law", "composition", "file", "uniform"};

void PrintTo(Grading g, std::ostream* os) { *os << kGradingNames[static_cast<int>(g)]; }

class StaleEndValues : public WorkingFolderTest, public ::testing::WithParamInterface<Grading> {};

TEST_P(StaleEndValues, EveryRouteCalculatesTheGrading)
{
    const Grading grading = GetParam();
    std::string stale = ReadFile(fs::path(VORNA_TEST_DATA) / "def" / "cigs_graded_interface.def");
    ASSERT_FALSE(stale.empty());
    std::string truth = stale;
    const fs::path program = dir / "program";
    const std::string executable = OwnProgram(program);
    for (const Graded& q : kGraded) {
        const StaleCase c{q, grading};
        const auto [left, right] = TrueEnds(c);
        // A law on the position runs from its left end value, which is the grading itself: only the
        // right one can be stale.
        const double staleLeft = grading == Grading::Law ? q.base : q.stale;
        stale = WithLine(stale, c, GradedLine(c, staleLeft, q.stale));
        truth = WithLine(truth, c, GradedLine(c, left, right));
        // The absorption grading is read on the composition whatever its line says: its file's abscissae
        // are compositions, from pure A (the back) to pure B (the front).
        std::ofstream(program / "grading" / (std::string("q_") + q.name + ".grd"))
            << "position: abs\n0\t" << Number(q.base) << "\n" << (IsAbsorption(q) ? "1" : "2") << "\t"
            << Number(q.front) << "\n";
    }
    std::ofstream(program / "def" / "stale.def", std::ios::binary) << stale;
    std::ofstream(program / "def" / "true.def", std::ios::binary) << truth;
    std::ofstream(program / "bdf" / "own_T.sbf") << OneStepBatch("T", "nihil", 300.0);
    std::ofstream(program / "bdf" / "own_d.sbf") << OneStepBatch("layer 1", "thickness", 2.0);
    // A batch over definition files takes two at the least: the stale cell twice.
    std::ofstream(program / "bdf" / "files.sbf") << "variation of definition files :  1\nnumber of definition files :   2\n"
                                                    "definition filename   0:stale.def\ndefinition filename   1:stale.def\n";
    std::ofstream(program / "bdf" / "own.srf") << "Recorder parameter 0 :\nrecorder type :cell characterisctics\n"
                                                   "recorder property :efficiency\n";

    // The sweep a recording makes of its own, as above, so that every route sweeps alike.
    std::ostringstream s;
    s << "set errorhandling.overwritefile\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << "action spectrumfile AM1_5G 1 sun.spe\n"
      << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 2.0\naction iv.increment 0.02\n"
      << "action iv.stopafterVoc\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";
    // Saved by bare name into the program folder's results: a script line holds at most 119 characters.
    const auto save = [&](const char* name) { s << "save result.iv " << name << "\nclear simulations\n"; };
    s << "load definition true.def\ncalculate\n";
    save("true.iv");
    s << "load definition stale.def\ncalculate\n";
    save("single.iv");
    s << "load batch own_T.sbf\ncalculate batch\n";
    save("batch_T.iv");
    s << "load batch own_d.sbf\ncalculate batch\n";
    save("batch_d.iv");
    s << "get layer1.thickness xvalue\nset layer1.thickness xvalue\ncalculate\n";
    save("set.iv");
    s << "load definition stale.def\nsave setting.definition saved.def\nload definition saved.def\ncalculate\n";
    save("saved.iv");
    s << "load definition stale.def\nsave setting.allvorna all.vorna\nload allvorna all.vorna\ncalculate\n";
    save("allsettings.iv");
    s << "load batch files.sbf\ncalculate batch\n";
    save("files.iv");
    s << "load definition stale.def\nload batch own_T.sbf\nload record own.srf\ncalculate record\n";
    save("record.iv");
    s << "set quitscript.quitvorna\n";
    std::ofstream(dir / "run.script") << s.str();
    RunScript(dir, executable);
    if (HasFatalFailure()) return;
    ExpectTheCurveOf(program / "results", "true.iv",
                     {"single.iv", "batch_T.iv", "batch_d.iv", "set.iv", "saved.iv", "allsettings.iv", "files.iv", "record.iv"}, 10);

    // The saved file holds the end values of the gradings, not those it was loaded with, each written with
    // the digits it takes. (The absorption's on the composition run between its pure-material values,
    // which the cell gives with two decimals for the gap wavelengths of the band gap's.)
    const std::string saved = ReadFile(program / "def" / "saved.def");
    for (const Graded& q : kGraded) {
        const auto [left, right] = TrueEnds({q, grading});
        const auto [savedLeft, savedRight] = StoredEnds(saved, LineKey(q));
        const double tolerance = IsAbsorption(q) && grading == Grading::Composition ? 2e-3 : 1e-12;
        EXPECT_NEAR(savedLeft, left, tolerance * std::fabs(left)) << q.name;
        EXPECT_NEAR(savedRight, right, tolerance * std::fabs(right)) << q.name;
    }
}

// A composition from a grading file is read for its end values whenever the layer changes, not once: a
// thinner absorber ends at another composition, and the quantities graded on the composition with it.
// The absorber's composition file runs linearly from y = 0.1 at the back to 0.9 at 2 um; at 1 um it is 0.5.
class CompositionFileEnds : public WorkingFolderTest {};

TEST_F(CompositionFileEnds, FollowTheThicknessOnEveryRoute)
{
    std::string cell = ReadFile(fs::path(VORNA_TEST_DATA) / "def" / "cigs_graded_interface.def");
    ASSERT_FALSE(cell.empty());
    const std::string law = "composition grading :\t0\t1\t0\t0\t0\t0\t1\t1\t1\t[-]";
    const std::size_t at = cell.find(law);
    ASSERT_NE(at, std::string::npos);
    cell.replace(at, law.size(), "composition grading :\t0\t1\t0\t0\t0\t0\t1\t12\t1\tq_y.grd\t[-]");
    const fs::path program = dir / "program";
    const std::string executable = OwnProgram(program);
    std::ofstream(program / "def" / "filey.def", std::ios::binary) << cell;
    std::ofstream(program / "grading" / "q_y.grd") << "position: abs\n0\t0.1\n2\t0.9\n";
    std::ofstream(dir / "run.script")
        << "set errorhandling.overwritefile\nload definition filey.def\nsave setting.definition thick.def\n"
           "set layer1.thickness 1\nsave setting.definition set.def\nsave setting.allvorna set.vorna\n"
           "load definition filey.def\naction workingpoint.temperature 300\naction workingpoint.voltage 0\n"
           "action dark\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
           "set layer1.thickness 1\nsave setting.definition calculated.def\nset quitscript.quitvorna\n";
    RunScript(dir, executable);
    if (HasFatalFailure()) return;
    // Linear on the composition between the pure materials' values (the first two numbers of the line).
    const auto atComposition = [](const std::string& text, const std::string& key, double y) {
        std::istringstream in(text.substr(std::min(text.find(key), text.size())));
        std::string line;
        std::getline(in, line);
        std::istringstream numbers(line.substr(line.find(':') + 1));
        double a = 0, b = 0;
        numbers >> a >> b;
        return a + (b - a) * y;
    };
    const std::string thick = ReadFile(program / "def" / "thick.def");
    EXPECT_NEAR(StoredEnds(thick, "composition grading :").second, 0.9, 1e-12);
    for (const char* saved : {"set.def", "set.vorna", "calculated.def"}) {
        const std::string text = ReadFile(program / "def" / saved);
        EXPECT_NEAR(StoredEnds(text, "composition grading :").first, 0.1, 1e-12) << saved;
        EXPECT_NEAR(StoredEnds(text, "composition grading :").second, 0.5, 1e-12) << saved;
        for (const char* key : {"chi :", "Eg :", "absorption grading :"}) {
            const double expected = atComposition(text, key, 0.5);
            EXPECT_NEAR(StoredEnds(text, key).second, expected, 1e-9 * std::fabs(expected)) << saved << " " << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gradings, StaleEndValues,
                         ::testing::Values(Grading::Law, Grading::Composition, Grading::File, Grading::Uniform),
                         [](const ::testing::TestParamInfo<Grading>& info) {
                             return std::string(kGradingNames[static_cast<int>(info.param)]);
                         });

}  // namespace
