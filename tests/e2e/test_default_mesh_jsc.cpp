// VORNA - one-dimensional thin-film device simulator
// The default mesh gives a cell's short-circuit current within 0.05 % of the one a mesh refined to
// a neighbour ratio of 1.1 gives, on cells whose currents hang on a short length:
// - the shipped silicon p-n cell with lifetimes of 0.01 ns in its base: a minority diffusion length
//   of some 0.2 um beside the junction, over which the collected electrons bend to G tau while their
//   quasi-Fermi level and the recombination's ratio between points barely change (0.27 % before the
//   recombination's bend counted in the mesh);
// - a CZTS-like absorber with band tails and a mid-gap Gaussian, whose Jsc is a thousandth of the
//   generated current (0.12 % before);
// - the shipped CIGS cell with a conduction-band spike of 0.5 eV at the CIGS/CdS interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "../common/keyed_line.h"
#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSameJsc = 5e-4;   // of Jsc

struct Cell {
    const char* name;   // the definition in the tests' data, without ".def"
    double stop;        // V, the end of the short lit I-V whose short circuit gives Jsc
};

// The number after `label` in `text`; NaN where the label is missing.
double NumberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + label.size(), nullptr);
}

}  // namespace

class DefaultMeshJsc : public WorkingFolderTest, public ::testing::WithParamInterface<Cell> {
protected:
    // Jsc (mA/cm2) of `cell`'s lit I-V at 300 K under AM1.5G, run in the folder `name`; NaN where the
    // run gave none (its log in *log).
    double Jsc(const std::string& program, const std::string& name, const std::string& cell, std::string* log) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::ofstream(dir / "program" / "def" / (name + ".def")) << cell;
        const fs::path script = folder / "run.script";
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name
                              << ".def\naction workingpoint.temperature 300\naction workingpoint.voltage 0\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction light\n"
                                 "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\naction iv.doiv 1\n"
                                 "action iv.startV 0\naction iv.stopV "
                              << GetParam().stop << "\naction iv.points 3\ncalculate\nsave result.iv " << name
                              << ".iv\nset quitscript.quitvorna\n";
        const int status = RunProgramIn(folder, program, script);
        *log = "exit " + std::to_string(status) + "\n" + ReadFile(folder / "VORNAErrorLogFile.log");
        return status == 0 ? NumberAfter(ReadFile(dir / "program" / "results" / (name + ".iv")), "Jsc =")
                           : std::nan("");
    }
};

TEST_P(DefaultMeshJsc, ShortCircuitCurrentWithinAFractionOfAMeshRefinedToRatio1_1)
{
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/" + GetParam().name + ".def");
    ASSERT_FALSE(cell.empty());
    ASSERT_NE(cell.find("\nmaximum ratio between neighbouring points :  1.60e+00"), std::string::npos)
        << "the cell is to run on the default ratio";
    const std::string refined = LineReplaced(cell, "maximum ratio between neighbouring points :",
                                             "maximum ratio between neighbouring points :  1.10e+00");
    std::string givenLog, fineLog;
    auto given = std::async(std::launch::async, [&] { return Jsc(program, "given", cell, &givenLog); });
    auto fine = std::async(std::launch::async, [&] { return Jsc(program, "fine", refined, &fineLog); });
    const double g = given.get(), f = fine.get();
    ASSERT_TRUE(std::isfinite(g) && g > 0.0) << givenLog;
    ASSERT_TRUE(std::isfinite(f) && f > 0.0) << fineLog;
    EXPECT_NEAR(g, f, kSameJsc * f) << "default " << g << " against ratio 1.1 " << f << " mA/cm2";
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultMeshJsc,
                         ::testing::Values(Cell{"si_short_lifetime", 0.4}, Cell{"czts_tails", 0.4},
                                           Cell{"cigs_spike", 0.4}),
                         [](const ::testing::TestParamInfo<Cell>& i) { return std::string(i.param.name); });
