// Data files that cannot serve (no point, abscissae that do not rise, a value their quantity cannot
// take) are reported with their reason and replaced as a missing file is, and a grading file grades
// its quantity the same on every road; files the program reads as they stand (a spectrum in any order,
// a filter in percent, a grading file whose extrapolation is held at 0, a generation file it wrote)
// are taken. Each test runs the built program on scripts of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/script_run.h"

namespace {

namespace fs = std::filesystem;

// The guide's cell: a 2 um absorber whose acceptor density comes from a grading file, and a window.
// `naLine` is the absorber's Na line.
std::string Cell(const std::string& naLine)
{
    return "back contact\nflatband : 1\n\nlayer\nname : absorber\nd : 2.0e-06 [m]\n" + naLine +
           "\nNd(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n\nlayer\nname : window\nd : 1.0e-07 [m]\n"
           "Eg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\nNa(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n"
           "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\nfront contact\nflatband : 1\n\n"
           "working point\nilluminated from : right\n";
}

// Na from the grading file `file`, with written end values of 1e22 /m3 (1e16 /cm3) at both sides.
std::string FileGradedCell(const std::string& file)
{
    return Cell("Na(x) :\t0\t0\t0\t0\t0\t1e22\t1e22\t12\t1\t" + file + "\t[/m^3]");
}

// Na 0 throughout, graded by a law on the position.
std::string PlainCell() { return Cell("Na(x) :\t0\t0\t0\t0\t0\t0\t0\t0\t1\t[/m^3]"); }

// The guide's grading file: 1e23 /m3 at the back, 1e21 at 2 um, its header as given.
std::string GuideFile(const std::string& header, double farEnd = 2.0)
{
    std::ostringstream s;
    s << "Acceptor density of the absorber, in /m^3, against the position in um.\n" << header << "0\t1e23\n"
      << farEnd << "\t1e21\n";
    return s.str();
}

// A dark solve at 0 V; then NA (/cm3) at 0, 1 and 1.5 um into u, v and w, saved as `variables`.
std::string SolveAndReadNA(const std::string& variables)
{
    return "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction dark\n"
           "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
           "get energybands.netdoping xy\nmath vectorchange_sign yy\n"
           "set scriptvariable.zvalue 0\nmath interpolate.loglin uyzx\n"
           "set scriptvariable.zvalue 1\nmath interpolate.loglin vyzx\n"
           "set scriptvariable.zvalue 1.5\nmath interpolate.loglin wyzx\n"
           "save scriptvar " + variables + "\nclear simulations\n";
}

// A script variable ("uvalue") of a saved variables file; NaN when it is not there.
double Variable(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind(name + "\t", 0) == 0) return std::strtod(l.c_str() + name.size() + 1, nullptr);
    return std::nan("");
}

// The line of a written file that begins with `key`, or "".
std::string LineOf(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind(key, 0) == 0) return l;
    return "";
}

// The numbers of a tab-separated line after its colon.
std::vector<double> Numbers(const std::string& line)
{
    std::vector<double> v;
    std::istringstream in(line.substr(line.find(':') + 1));
    for (double x; in >> x;) v.push_back(x);
    return v;
}

class ServingFiles : public ScriptRunTest {
protected:
    fs::path program() const { return dir / "program"; }
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        OwnProgram(program());
    }
    void put(const std::string& folder, const std::string& name, const std::string& content) const
    {
        std::ofstream(program() / folder / name, std::ios::binary) << content;
    }
    std::string result(const std::string& name) const { return ReadFile(program() / "results" / name); }
    std::string definition(const std::string& name) const { return ReadFile(program() / "def" / name); }
};

// ---- grading files that cannot serve: the linear grading between the written end values --------

struct UnusableGrading {
    const char* name;
    const char* content;   // null: the file is not there
    const char* reason;    // what the log says of it
};

const UnusableGrading kUnusableGradings[] = {
    {"missing", nullptr, "NA grading file"},
    {"empty", "", "NA grading file"},
    {"title_only", "Acceptor density of the absorber\n", "no data point"},
    {"negative_density", "interpolation: log\n0\t1e23\n2\t-1e22\n", "lies outside its range"},
    {"unsorted", "0\t1e23\n2\t1e21\n1\t1e22\n", "do not rise"},
    {"swapped_lines", "0\t1e23\n1.5\t1e22\n1\t5e22\n2\t1e21\n", "do not rise"},
};

void PrintTo(const UnusableGrading& c, std::ostream* os) { *os << c.name; }

class UnusableGradingFile : public ServingFiles, public ::testing::WithParamInterface<UnusableGrading> {};

TEST_P(UnusableGradingFile, IsReportedAndGradesLinearlyBetweenTheWrittenEnds)
{
    const UnusableGrading& c = GetParam();
    const std::string file = std::string(c.name) + ".grd";
    if (c.content != nullptr) put("grading", file, c.content);
    put("def", "cell.def", FileGradedCell(file));
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition cell.def\n" + SolveAndReadNA("na.xls") +
                  "save setting.definition saved.def\n"),
              1);
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find(file), std::string::npos) << log;
    // The fall-back is the linear grading between the written ends, 1e16 /cm3 at both sides: uniform.
    const std::string na = result("na.xls");
    for (const char* at : {"uvalue", "vvalue", "wvalue"}) EXPECT_NEAR(Variable(na, at), 1e16, 1e10) << at;
    const std::vector<double> saved = Numbers(LineOf(definition("saved.def"), "Na(x)"));
    ASSERT_GE(saved.size(), 9u);
    EXPECT_EQ(saved[5], 1e22);
    EXPECT_EQ(saved[6], 1e22);
    EXPECT_EQ(saved[7], 1.0) << "law";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableGradingFile, ::testing::ValuesIn(kUnusableGradings),
                         [](const ::testing::TestParamInfo<UnusableGrading>& info) { return std::string(info.param.name); });

// A grading file that goes, or changes so that it cannot serve, between two calculations of one script is
// judged as a load judges it: the next calculation grades linearly between the end values of its line, as
// the cell holds it (a load took them from the file: 1e17 /cm3 at the back, 1e15 at the front), and that is
// said whole, once; a fresh load of that cell, saved before the file went, calculates the same.
TEST_F(ServingFiles, GradingFileThatGoesBetweenCalculationsFallsBackAsALoadDoes)
{
    const std::string removed = "runsystem rm -f program/grading/g.grd\n";   // from the working folder
    const std::string falling = "runsystem printf '0\\t1e23\\n0\\t1e21\\n' > program/grading/g.grd\n";
    const struct {
        const char* what;
        std::string change;   // the script line that changes the file
        bool atCalculate;     // just before the calculation (else before the working point's settings)
        const char* said;
    } changes[] = {
        {"removed before the settings", removed, false, "g.grd not found"},
        {"removed before the calculation", removed, true, "g.grd not found"},
        {"made to fall back before the calculation", falling, true,
         "g.grd cannot be used (its abscissae (positions or compositions) do not rise"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        put("grading", "g.grd", GuideFile("interpolation: log\n"));
        put("def", "cell.def", FileGradedCell("g.grd"));
        std::string after = SolveAndReadNA("after.xls");
        after.insert(c.atCalculate ? after.find("calculate\n") : 0, c.change);
        EXPECT_EQ(run("set errorhandling.overwritefile\nload definition cell.def\n" + SolveAndReadNA("before.xls") +
                      "save setting.definition held.def\n" + after + "load definition held.def\n" +
                      SolveAndReadNA("fresh.xls")),
                  1);
        // The file graded the first calculation (log interpolation: 1e16 /cm3 halfway).
        EXPECT_NEAR(Variable(result("before.xls"), "vvalue"), 1e16, 1e10);
        // The next ones grade linearly between the held ends, the fresh load as the script's calculation.
        const std::string graded = result("after.xls"), fresh = result("fresh.xls");
        const struct {
            const char* at;
            double na;   // /cm3
        } expected[] = {{"uvalue", 1e17}, {"vvalue", 5.05e16}, {"wvalue", 2.575e16}};
        for (const auto& e : expected) {
            // (read off the mesh by log interpolation between its points: within 2e-3 of the line)
            EXPECT_NEAR(Variable(graded, e.at), e.na, e.na * 2e-3) << e.at;
            EXPECT_NEAR(Variable(fresh, e.at), Variable(graded, e.at), e.na * 1e-9) << e.at;
        }
        // Said whole: once for the script's cell, once for the fresh load.
        const std::string said = std::string("Layer absorber: NA grading file ") +
                                 (program() / "grading").string() + "/" + c.said;
        std::size_t count = 0;
        for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++count;
        EXPECT_EQ(count, 2u) << log;
        EXPECT_EQ(log.find("\nNA grading file\n"), std::string::npos) << log;
    }
}

// A grading file that cannot serve, named by `set`, is named all the same and reported, and the quantity
// falls back to the linear grading between its end values, as it does where a definition file names it.
TEST_F(ServingFiles, SetFallsBackFromAGradingFileThatCannotServe)
{
    put("def", "plain.def", PlainCell());
    for (const UnusableGrading& c : kUnusableGradings) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".grd";
        if (c.content != nullptr) put("grading", file, c.content);
        EXPECT_EQ(run("set errorhandling.overwritefile\nload definition plain.def\nset layer1.Na.uniform 1e16\n"
                      "set layer1.Na.file " + file + "\nsave setting.definition saved.def\n"),
                  1);
        EXPECT_NE(log.find("grading set to Linear"), std::string::npos) << log;
        EXPECT_NE(log.find(file), std::string::npos) << log;
        const std::vector<double> saved = Numbers(LineOf(definition("saved.def"), "Na(x)"));
        ASSERT_GE(saved.size(), 9u);
        EXPECT_EQ(saved[7], 1.0) << "law";
        EXPECT_EQ(saved[5], 1e22);
    }
}

// ---- a grading file's extrapolation, and a missing one, on every road -------------------------------

// The roads by which a definition file's grading reaches a calculation.
enum class Road { CommandLine, LoadDefinition, SetFile };

struct RoadCase {
    const char* name;
    Road road;
};

const RoadCase kRoads[] = {
    {"command_line", Road::CommandLine},
    {"load_definition", Road::LoadDefinition},
    {"set_file", Road::SetFile},
};

void PrintTo(const RoadCase& r, std::ostream* os) { *os << r.name; }

class GradingRoad : public ServingFiles, public ::testing::WithParamInterface<RoadCase> {
protected:
    // Grades NA of the absorber from `file` by the road, solves dark at 0 V and saves NA (/cm3) at
    // 0.1 um and 1 um as u and v; the exit status.
    int gradeBy(const std::string& file)
    {
        put("def", "graded.def", FileGradedCell(file));
        // NA uniform along the position at the line's end values, 1e16 /cm3, as `set` finds it.
        put("def", "plain.def", Cell("Na(x) :\t0\t0\t0\t0\t0\t1e22\t1e22\t0\t1\t[/m^3]"));
        const std::string read = "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction dark\n"
                                 "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
                                 "get energybands.netdoping xy\nmath vectorchange_sign yy\n"
                                 "set scriptvariable.zvalue 0.1\nmath interpolate.loglin uyzx\n"
                                 "set scriptvariable.zvalue 1\nmath interpolate.loglin vyzx\n"
                                 "save scriptvar na.xls\n";
        const std::string head = "set errorhandling.overwritefile\n";
        switch (GetParam().road) {
        case Road::CommandLine: return runWith("graded.def", head + read);
        case Road::LoadDefinition: return run(head + "load definition graded.def\n" + read);
        case Road::SetFile: return run(head + "load definition plain.def\nset layer1.Na.file " + file + "\n" + read);
        }
        return -1;
    }
    // Runs the lines as `run` does, with the definition file named before the script on the command line.
    int runWith(const std::string& definitionFile, const std::string& lines)
    {
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string script = write("run.script", lines + "set quitscript.quitvorna\n");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(program()) + "' '" + definitionFile + "' '" + script + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

// A linear NA file of two points inside a 2 um layer (1e22 /m3 at 0.5 um, 1e21 at 1.5 um): its points are
// the grading, extrapolated along their straight line to both sides; past 1.61 um that line falls below 0,
// and NA is held at 0 there, which is said once, naming the file and the side.
TEST_P(GradingRoad, TakesTheFileAndHoldsItsExtrapolationAtZero)
{
    put("grading", "linear.grd", "Acceptors of the absorber, linear\ninterpolation: lin\n0.5\t1e22\n1.5\t1e21\n");
    EXPECT_EQ(gradeBy("linear.grd"), 1) << log;
    const std::string na = result("na.xls");
    // The straight line: 1e16 + (0.5 - x) 9e15 /cm3 per um.
    EXPECT_NEAR(Variable(na, "uvalue"), 1.36e16, 1.36e16 * 0.02) << log;
    EXPECT_NEAR(Variable(na, "vvalue"), 5.5e15, 5.5e15 * 0.02) << log;
    EXPECT_EQ(Count("falls below 0"), 1u) << log;
    EXPECT_NE(log.find("linear.grd of Na"), std::string::npos) << log;
    EXPECT_NE(log.find("right side"), std::string::npos) << log;
    EXPECT_EQ(log.find("left side"), std::string::npos) << log;
}

// A missing NA file: the linear grading between the line's end values (1e16 /cm3 at both sides), reported,
// and the calculation runs.
TEST_P(GradingRoad, FallsBackFromAMissingFile)
{
    EXPECT_EQ(gradeBy("nosuch.grd"), 1) << log;
    EXPECT_NE(log.find("nosuch.grd"), std::string::npos) << log;
    EXPECT_TRUE(log.find("NA grading file") != std::string::npos || log.find("grading set to Linear") != std::string::npos)
        << log;
    const std::string na = result("na.xls");
    EXPECT_NEAR(Variable(na, "uvalue"), 1e16, 1e16 * 1e-4) << log;
    EXPECT_NEAR(Variable(na, "vvalue"), 1e16, 1e16 * 1e-4) << log;
}

INSTANTIATE_TEST_SUITE_P(Roads, GradingRoad, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// ---- one grading for every road ----------------------------------------------------------------

struct GuideGrading {
    const char* name;
    const char* header;
    double farEnd;   // the position of the second point: 2 um, or 1 (the whole layer) for relative positions
};

const GuideGrading kGuideGradings[] = {
    {"guide", "interpolation: log\nposition: abs\nrange: this\n", 2.0},
    {"defaults", "", 2.0},   // a density is interpolated logarithmically without a key
    {"relative", "interpolation: log\nposition: rel\n", 1.0},
};

void PrintTo(const GuideGrading& g, std::ostream* os) { *os << g.name; }

class EveryRoad : public ServingFiles, public ::testing::WithParamInterface<GuideGrading> {};

// A batch whose one row gives layer 1's NA by a list of grading files: other.grd, then na.grd.
const char* const kGradingBatch = "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\n"
                                  "Label 4 : grading file\nsimultaneous :  0\nvalues from a list :  1\n"
                                  "values are file names :  1\nnumber of file names :    2\n"
                                  "file    0:other.grd\nfile    1:na.grd\n";

// NA falls exponentially from 1e17 /cm3 at the back to 1e15 at 2 um: 1e16 halfway, 10^15.5 at 1.5 um,
// whether the definition file names the file, `set` names it (before or after a calculation of a cell
// read with another file), a saved and reloaded file does, or the last step of a batch that grades NA by
// a list of grading files.
TEST_P(EveryRoad, GivesTheSameAcceptorProfile)
{
    const GuideGrading& g = GetParam();
    put("grading", "na.grd", GuideFile(g.header, g.farEnd));
    put("grading", "other.grd", "interpolation: lin\n0\t1e22\n2\t1e22\n");
    put("def", "named.def", FileGradedCell("na.grd"));
    put("def", "other.def", FileGradedCell("other.grd"));
    put("def", "plain.def", PlainCell());
    const std::string lines = "set errorhandling.overwritefile\n"
                              "load definition named.def\n" + SolveAndReadNA("named.xls") +
                              "save setting.definition saved.def\n"
                              "load definition plain.def\nset layer1.Na.file na.grd\n" + SolveAndReadNA("set.xls") +
                              "load definition other.def\n" + SolveAndReadNA("other.xls") +
                              "set layer1.Na.file na.grd\n" + SolveAndReadNA("reset.xls") +
                              "save setting.allvorna all.vorna\n"
                              "load definition saved.def\n" + SolveAndReadNA("saved.xls") +
                              "load allvorna all.vorna\n" + SolveAndReadNA("all.xls");
    std::string batch = SolveAndReadNA("batch.xls");
    batch.replace(batch.find("calculate\n"), 10, "load batch na.sbf\ncalculate batch\n");
    put("bdf", "na.sbf", kGradingBatch);
    EXPECT_EQ(run(lines + "load definition other.def\n" + batch), 0) << log;
    for (const char* road : {"named.xls", "set.xls", "reset.xls", "saved.xls", "all.xls", "batch.xls"}) {
        const std::string na = result(road);
        EXPECT_NEAR(Variable(na, "uvalue"), 1e17, 1e17 * 1e-5) << road;
        EXPECT_NEAR(Variable(na, "vvalue"), 1e16, 1e16 * 1e-3) << road;
        EXPECT_NEAR(Variable(na, "wvalue"), std::pow(10.0, 15.5), std::pow(10.0, 15.5) * 1e-3) << road;
    }
    EXPECT_NEAR(Variable(result("other.xls"), "vvalue"), 1e16, 1e16 * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Headers, EveryRoad, ::testing::ValuesIn(kGuideGradings),
                         [](const ::testing::TestParamInfo<GuideGrading>& info) { return std::string(info.param.name); });

// ---- absorption and filter files -----------------------------------------------------------------

// An absorption spectrum (wavelengths in nm, alpha in /m) of a 1.5 eV absorber, wavelengths rising.
std::vector<std::pair<double, double>> Absorption()
{
    std::vector<std::pair<double, double>> points;
    for (int w = 280; w <= 4000; w += 20)
        points.emplace_back(w, w < 826 ? 1e7 * std::sqrt((826.0 - w) / 826.0) : 0.0);
    return points;
}

std::string PointsText(const std::vector<std::pair<double, double>>& points)
{
    std::ostringstream s;
    s << "wavelength (nm)\talpha (/m)\n";
    for (const auto& [x, y] : points) s << x << "\t" << y << "\n";
    return s.str();
}

struct UnusableData {
    const char* name;
    bool filter;              // a filter file of the front contact, else the absorber's absorption file
    const char* reason;
};

const UnusableData kUnusableData[] = {
    {"absorption_falling", false, "do not rise"},
    {"absorption_swapped", false, "do not rise"},
    {"filter_falling", true, "do not rise"},
    {"filter_swapped", true, "do not rise"},
};

void PrintTo(const UnusableData& c, std::ostream* os) { *os << c.name; }

class UnusableDataFile : public ServingFiles, public ::testing::WithParamInterface<UnusableData> {};

// The fall-backs of a missing file: the absorption model, the filter's value. The file as it should be
// is taken: the same cell reads it with exit 0.
TEST_P(UnusableDataFile, IsReportedAndReplacedByItsFallBack)
{
    const UnusableData& c = GetParam();
    const std::string name = c.name;
    std::vector<std::pair<double, double>> good = Absorption(), bad = good;
    std::string kind = "absorption", line;
    if (c.filter) {
        kind = "filter";
        good = {{200, 90}, {1000, 80}, {4000, 90}};
        bad = good;
        if (name == "filter_falling") bad.assign(good.rbegin(), good.rend());
        else std::swap(bad[1], bad[2]);
    } else if (name == "absorption_falling") {
        bad.assign(good.rbegin(), good.rend());
    } else {
        std::swap(bad[10], bad[11]);
    }
    put(kind, "good.dat", PointsText(good));
    put(kind, "bad.dat", PointsText(bad));
    const std::string base = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / "CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(base.empty());
    const auto cellWith = [&](const std::string& file) {
        std::string cell = base;
        if (c.filter) {
            const std::size_t front = cell.find("front contact");
            const std::size_t at = cell.find('\n', cell.find("Tunneling to contact", front)) + 1;
            cell.insert(at, "optical filter : transmission\nwavelength independent: 0\nfilterfile : " + file + "\n");
        } else {
            const std::string model = "absorptionmodel pure A material (y=0) : coefficients A and B\n";
            const std::size_t at = cell.find(model);
            const std::size_t end = cell.find('\n', cell.find('\n', cell.find('\n', at) + 1) + 1) + 1;
            cell.replace(at, end - at,
                         "absorptionmodel pure A material (y=0) : from file\nabsorptionfile pure A material (y=0) : " +
                             file + "\n");
        }
        return cell;
    };
    put("def", "good.def", cellWith("good.dat"));
    put("def", "bad.def", cellWith("bad.dat"));
    const std::string solve = "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                              "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n";
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition good.def\n" + solve +
                  "save setting.definition good_saved.def\n"),
              0)
        << log;
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition bad.def\n" + solve +
                  "save setting.definition bad_saved.def\n"),
              1);
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("bad.dat"), std::string::npos) << log;
    const std::string goodSaved = definition("good_saved.def"), badSaved = definition("bad_saved.def");
    if (c.filter) {
        EXPECT_NE(goodSaved.find("wavelength independent: 0"), std::string::npos);
        EXPECT_NE(badSaved.find("wavelength independent: 1"), std::string::npos);
    } else {
        EXPECT_NE(goodSaved.find("pure A material (y=0) : from file"), std::string::npos);
        EXPECT_EQ(badSaved.find("pure A material (y=0) : from file"), std::string::npos);
    }
    // Named by `set`, the file is refused and the cell keeps what it had.
    const std::string path = c.filter ? "contactright.optical.file" : "layer1.absorption.file";
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition good.def\nset " + path +
                  " bad.dat\nsave setting.definition set_saved.def\n"),
              1);
    EXPECT_NE(log.find("cannot be used"), std::string::npos) << log;
    EXPECT_NE(definition("set_saved.def").find("good.dat"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableDataFile, ::testing::ValuesIn(kUnusableData),
                         [](const ::testing::TestParamInfo<UnusableData>& info) { return std::string(info.param.name); });

// ---- files read as they stand: spectra in any order, filters in percent, generation files ---------

// The shipped CdTe cell lit at 0 V, with the spectrum file, cut-off switch and lines given; Jsc
// (mA/cm2) saved as "yvalue" of `variables`.
std::string LitJsc(const std::string& spectrum, const std::string& cutoff, const std::string& variables,
                   const std::string& definitionFile = "CdTe_SnO2_CdS_CdTe.def")
{
    return "set errorhandling.overwritefile\nload definition " + definitionFile +
           "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
           "action spectrumfile " + spectrum + "\naction spectrumcutoff." + cutoff + "\naction intensity.ND 0\n"
           "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.1\naction iv.increment 0.1\naction iv.points 2\n"
           "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\nget characteristics.jsc yvalue\n"
           "save scriptvar " + variables + "\n";
}

// The data points of the shipped AM1.5G spectrum, at `share` of its power, in file order.
std::vector<std::pair<double, double>> StandardSpectrum(double share)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream in(ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "spectrum" / "AM1_5G 1 sun.spe"));
    for (std::string line; std::getline(in, line);) {
        double w = 0, p = 0;
        std::istringstream numbers(line);
        if (numbers >> w >> p) points.emplace_back(w, share * p);
    }
    return points;
}

std::string SpectrumText(const std::vector<std::pair<double, double>>& points)
{
    std::ostringstream s;
    s.precision(17);
    for (const auto& [w, p] : points) s << w << "\t" << p << "\n";
    return s.str();
}

// A spectrum written from long to short wavelengths is the same light as the one written the other way:
// the same Jsc, with the cut-off off (the file order kept) and on (the points sorted).
TEST_F(ServingFiles, SpectrumInAnyOrderGivesTheSameLight)
{
    std::vector<std::pair<double, double>> half = StandardSpectrum(0.5);
    ASSERT_GT(half.size(), 100u);
    put("spectrum", "rising.spe", SpectrumText(half));
    put("spectrum", "falling.spe", SpectrumText({half.rbegin(), half.rend()}));
    for (const char* cutoff : {"off", "on"}) {
        SCOPED_TRACE(cutoff);
        ASSERT_EQ(run(LitJsc("rising.spe", cutoff, "rising.xls")), 0) << log;
        ASSERT_EQ(run(LitJsc("falling.spe", cutoff, "falling.xls")), 0) << log;
        const double rising = Variable(result("rising.xls"), "yvalue");
        EXPECT_GT(rising, 10.0);
        EXPECT_NEAR(Variable(result("falling.xls"), "yvalue"), rising, rising * 1e-6);
    }
}

// A spectrum of more lines than are read (1 W/m2 at every nm from 300 to 3000 nm): the first 2500 are the
// light (250 mW/cm2), and the lines left are said once, with the file, however many stages read it.
TEST_F(ServingFiles, SpectrumBeyondItsLinesIsReadToTheLimitAndSaidOnce)
{
    std::ostringstream flat;
    for (int nm = 300; nm <= 3000; ++nm) flat << nm << "\t1\n";
    put("spectrum", "flat.spe", flat.str());
    EXPECT_EQ(run(LitJsc("flat.spe", "off", "flat.xls") + "get action.Pin.from_lamp xvalue\nsave scriptvar flat.xls\n"),
              1);
    const std::string said = "flat.spe holds 2701 data lines; at most 2500 are read: the first 2500 are taken and the "
                             "201 after them are left.";
    const std::size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    EXPECT_NEAR(Variable(result("flat.xls"), "xvalue"), 2500.0, 1e-9);
}

// The shipped cell with a transmission filter file at its front contact.
std::string FilteredCell(const std::string& file)
{
    std::string cell = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / "CdTe_SnO2_CdS_CdTe.def");
    const std::size_t front = cell.find("front contact");
    const std::size_t at = cell.find('\n', cell.find("Tunneling to contact", front)) + 1;
    return cell.insert(at, "optical filter : transmission\nwavelength independent: 0\nfilterfile : " + file + "\n");
}

// A filter file holds percent: 90 at every wavelength passes 90 % of the light, so that a cell linear in
// the light gives 0.9 of its unfiltered Jsc.
TEST_F(ServingFiles, FilterFileInPercentPassesItsShare)
{
    put("filter", "ninety.ftr", "wavelength (nm)\ttransmission (%)\n200\t90\n4000\t90\n");
    put("def", "filtered.def", FilteredCell("ninety.ftr"));
    ASSERT_EQ(run(LitJsc("AM1_5G 1 sun.spe", "off", "bare.xls")), 0) << log;
    ASSERT_EQ(run(LitJsc("AM1_5G 1 sun.spe", "off", "filtered.xls", "filtered.def")), 0) << log;
    const double bare = Variable(result("bare.xls"), "yvalue");
    EXPECT_GT(bare, 10.0);
    EXPECT_NEAR(Variable(result("filtered.xls"), "yvalue"), 0.9 * bare, 0.9 * bare * 0.01);
}

// A value outside 0..100 is reported with the file and its line, and with what is done with it (held at
// the edge it passes): the contact keeps its filter file.
TEST_F(ServingFiles, FilterValueOutsidePercentIsReportedWithItsLine)
{
    for (const auto& [value, held] : {std::pair{"-1", "0"}, std::pair{"150", "100"}}) {
        SCOPED_TRACE(value);
        put("filter", "odd.ftr", std::string("# transmission in percent\n200\t90\n1000\t") + value + "\n4000\t90\n");
        put("def", "odd.def", FilteredCell("odd.ftr"));
        EXPECT_EQ(run(LitJsc("AM1_5G 1 sun.spe", "off", "odd.xls", "odd.def") +
                      "save setting.definition odd_saved.def\n"),
                  1);
        EXPECT_NE(log.find("odd.ftr"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("of ") + value + " at line 3 lies outside its range (0 to 100); the file is "
                           "taken, its percentages held within 0 to 100 % (this one as " + held + " %)"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("as it stands"), std::string::npos) << log;
        EXPECT_NE(definition("odd_saved.def").find("wavelength independent: 0"), std::string::npos);
    }
}

// The data lines (position, rate) of a generation file.
std::vector<std::pair<double, double>> GenerationRows(const std::string& file)
{
    std::vector<std::pair<double, double>> rows;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        double x = 0, g = 0;
        std::istringstream numbers(line);
        if (numbers >> x >> g) rows.emplace_back(x, g);
    }
    return rows;
}

// A generation file the program saves gives the cell's own answer: loaded back under the same light it
// gives the Jsc of the program's optics within 0.05 % (each point's box, which takes the rate the file
// lists there, generates what the optics' box absorbs). It lists each interface position twice (the
// rates on both sides) and loads back without a report; saved again from the loaded state it holds the
// same numbers, to the digit.
class SavedGenerationFile : public ServingFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SavedGenerationFile, GivesTheCellsOwnJscAndSavesAgainTheSame)
{
    const std::string lit = LitJsc("AM1_5G 1 sun.spe", "off", "own.xls", GetParam());
    ASSERT_EQ(run(lit + "save result.VORNAgenerationfile saved.gen\nload generation saved.gen\ncalculate\n"
                        "get characteristics.jsc yvalue\nsave scriptvar loaded.xls\n"
                        "save result.VORNAgenerationfile again.gen\n"),
              0)
        << log;
    EXPECT_EQ(log, "");
    const double own = Variable(result("own.xls"), "yvalue"), loaded = Variable(result("loaded.xls"), "yvalue");
    EXPECT_GT(own, 10.0);
    EXPECT_NEAR(loaded, own, own * 5e-4);
    const auto saved = GenerationRows(ReadFile(program() / "generation" / "saved.gen"));
    const auto again = GenerationRows(ReadFile(program() / "generation" / "again.gen"));
    EXPECT_EQ(again, saved);
    // Doubled positions stand in the file: the interfaces of the cell's layers.
    int doubled = 0;
    for (std::size_t i = 1; i < saved.size(); ++i)
        if (saved[i].first == saved[i - 1].first) ++doubled;
    EXPECT_GE(doubled, 1);
}

INSTANTIATE_TEST_SUITE_P(ShippedCells, SavedGenerationFile,
                         ::testing::Values("CdTe_SnO2_CdS_CdTe.def", "CIGS_ZnO_CdS_CIGS.def", "Si_pn_homojunction.def"));

// A generation file's ideal current reads the same whatever road chose the file: the file's own before a
// calculation, and after one what the calculation used, as its I-V file gives it (the generation on the
// calculation's mesh, before and after the attenuation filter).
TEST_F(ServingFiles, IdealCurrentOfAGenerationFileIsWhatTheCalculationUsedOnEveryRoad)
{
    // An exponential profile entering through the front of the 4.525 um cell, one row past its back.
    std::ostringstream profile;
    for (int i = 0; i <= 400; ++i) {
        const double x = i == 400 ? 4.57 : (i + 0.37) * 4.525 / 400;
        profile << (i == 0 ? 0.0 : x) << "\t" << 1e28 * std::exp(-(std::max(4.525 - x, 0.0)) / 1.0) << "\n";
    }
    put("generation", "exp.gen", profile.str());
    const struct {
        const char* road;
        const char* lines;
    } roads[] = {
        {"action generationfile", "action generationfile exp.gen\naction generationfromfile\n"},
        {"load generation", "load generation exp.gen\naction generationfromfile\n"},
    };
    double chosen = 0.0;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        ASSERT_EQ(run(std::string("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                                  "action light\n") +
                      r.lines +
                      "action generationfromfile.attenuation 50\nget action.Jideal.in_genfile uvalue\n"
                      "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.1\naction iv.increment 0.1\n"
                      "action iv.points 2\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
                      "get action.Jideal.in_genfile xvalue\nget action.Jideal.in_cell yvalue\n"
                      "save result.iv exp.iv\nsave scriptvar exp.xls\n"),
                  0)
            << log;
        const std::string variables = result("exp.xls"), iv = result("exp.iv");
        // The file's own, the same on both roads.
        const double own = Variable(variables, "uvalue");
        EXPECT_GT(own, 100.0);
        if (chosen != 0.0) EXPECT_DOUBLE_EQ(own, chosen);
        chosen = own;
        // The calculation's, as its I-V file gives it (printed to 4 decimals).
        const double ideal = Variable(iv, "Ideal light current from optical generation");
        const double attenuated = Variable(iv, "Ideal light current after attenuation");
        ASSERT_GT(ideal, 100.0) << iv;
        EXPECT_NEAR(Variable(variables, "xvalue"), ideal, 1e-4);
        EXPECT_NEAR(Variable(variables, "yvalue"), attenuated, 1e-4);
        EXPECT_NEAR(Variable(variables, "yvalue"), 0.5 * Variable(variables, "xvalue"), 1e-6 * ideal);
    }
}

}  // namespace

// ---- a generation file that steps at the interfaces as exporters of G(x) on mesh nodes write it ------

// A Beer-Lambert profile for the shipped CdTe cell lit from the right (CdTe 0-4 um, CdS 4-4.025 um,
// SnO2 4.025-4.525 um), 200 rows per layer. Each layer's last row stands at its interface with its own
// rate; with `stepRows` the next layer's first row follows 1e-6 um further with that layer's rate, as
// tools that export a profile on the nodes of their own mesh write a step; without, the next layer's
// rows start one row spacing in.
std::string SteppedCdTeProfile(bool stepRows)
{
    struct Layer {
        double from, to, rateAtRight, length;   // um, /m3/s at its right end, um
    };
    const Layer layers[] = {{0.0, 4.0, 6.78e27, 0.2}, {4.0, 4.025, 1.741e28, 0.1}, {4.025, 4.525, 1.75e25, 100.0}};
    const int rows = 200;
    std::ostringstream s;
    s.precision(10);
    bool first = true;
    for (const Layer& l : layers) {
        for (int i = 0; i < rows; ++i) {
            const double x = l.from + (l.to - l.from) * i / (rows - 1);
            const double rate = l.rateAtRight * std::exp(-(l.to - x) / l.length);
            if (i == 0 && !first) {
                if (stepRows) s << std::fixed << x + 1e-6 << "\t" << std::scientific << rate << "\n";
                continue;
            }
            s << std::fixed << x << "\t" << std::scientific << rate << "\n";
        }
        first = false;
    }
    return s.str();
}

// The rows of the lit I-V written as "name.iv": voltage and total current (mA/cm2); the Jsc line.
struct LitIV {
    std::vector<std::pair<double, double>> rows;
    double jsc = std::nan("");
};

// A step that a file lists a position resolution apart is a step of the profile: the re-mesh resolves
// it to that resolution and no finer, and the cell solves as it does from the same profile without the
// rows 1e-6 um past the interfaces (which differs from it by a ramp over one row spacing of the CdS
// and SnO2, a few 1e-4 of Jsc): the whole I-V within 1e-3 of Jsc.
TEST_F(ServingFiles, AStepListedAResolutionApartSolvesAsTheProfileWithoutIt)
{
    const auto litIV = [&](const std::string& name, bool stepRows) {
        put("generation", name + ".gen", SteppedCdTeProfile(stepRows));
        const int status = run("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                               "load generation " + name + ".gen\naction generationfromfile\naction light\n"
                               "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.9\naction iv.increment 0.02\n"
                               "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
                               "save result.iv " + name + ".iv\n");
        EXPECT_EQ(status, 0) << name << ": " << log;
        LitIV iv;
        const std::string text = result(name + ".iv");
        for (const std::vector<double>& row : Table(text))
            if (row.size() >= 2) iv.rows.emplace_back(row[0], row[1]);
        const std::string jsc = LineOf(text, "Jsc =");
        if (!jsc.empty()) iv.jsc = std::strtod(jsc.c_str() + jsc.find('=') + 1, nullptr);
        return iv;
    };
    const LitIV stepped = litIV("stepped", true), plain = litIV("plain", false);
    ASSERT_EQ(plain.rows.size(), 46u);
    ASSERT_EQ(stepped.rows.size(), plain.rows.size());
    EXPECT_GT(plain.jsc, 20.0);
    EXPECT_NEAR(stepped.jsc, plain.jsc, 1e-3 * plain.jsc);
    for (std::size_t k = 0; k < plain.rows.size(); ++k) {
        EXPECT_EQ(stepped.rows[k].first, plain.rows[k].first);
        EXPECT_NEAR(stepped.rows[k].second, plain.rows[k].second, 1e-3 * plain.jsc) << "at " << plain.rows[k].first << " V";
    }
}
