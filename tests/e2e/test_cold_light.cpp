// VORNA - one-dimensional thin-film device simulator
// The shipped CdTe cell (CdTe, CdS, SnO2 window) lit below room temperature, headless: its short
// circuit and its I-V from 0 to 1 V run whole (exit 0) from 300 K down to 45 K. Below 60 K the short
// circuit failed: under light the SnO2 window's holes have a quasi-Fermi level some 3.5 eV from its
// electrons', 800 kT at 50 K, which the solve from the dark could neither reach nor represent. The
// same of a CdTe cell with an 8 um absorber at 1e16 cm-3, down to 42 K: below 58 K its short circuit
// failed on a re-mesh that carried the variables of an iterate whose levels lay tens of kT apart.
// Each row is judged by the physics: the terminal current is the recombination less the generation
// (every carrier made either recombines or leaves through a contact), the light current is the
// same at every temperature (the absorption does not depend on it), and at the short circuit the
// cell collects nearly all of it. Below about 42 K the shipped cell's window holes leave the
// doubles, and below about 41 K the other cell's levels span more than the doubles hold: the
// reports say so.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// A row of the I-V result: V, jtot, j_total_rec and j_total_gen (mA/cm2).
struct Row {
    double v = 0.0, jtot = 0.0, rec = 0.0, gen = 0.0;
};

struct LitRun {
    int status = -1;
    std::vector<Row> rows;
    std::string log;
};

// The rows of an I-V result: V, jtot, j_total_rec and j_total_gen, its first four columns.
std::vector<Row> IvRows(const std::string& text)
{
    std::vector<Row> rows;
    for (const std::vector<double>& r : Table(text))
        if (r.size() >= 4) rows.push_back(Row{r[0], r[1], r[2], r[3]});
    return rows;
}

const char* const kShipped = "CdTe_SnO2_CdS_CdTe.def";
// The program's thermal energy at 300 K (eV): kT = 0.0259 eV x T / 300.
constexpr double kThermalVoltage300 = 0.0259;
// The cell with the 8 um absorber at 1e16 cm-3, laid in the program's definition folder by the test.
const char* const kAbsorber1e16 = "reverse_cdte.def";

class ColdLitCdTe : public WorkingFolderTest {
protected:
    // The program, with the cell of kAbsorber1e16 among its definition files.
    std::string Program() const
    {
        const std::string program = OwnProgram(dir / "program");
        fs::copy_file(fs::path(VORNA_TEST_DATA) / "def" / kAbsorber1e16, dir / "program" / "def" / kAbsorber1e16,
                      fs::copy_options::overwrite_existing);
        return program;
    }

    // Lit from 0 to 1 V in 20 mV steps; `lit` false: dark from 0 to 0.4 V in 20 mV steps.
    LitRun Calculate(const std::string& program, double kelvin, const std::string& definition = kShipped,
                     bool lit = true) const
    {
        const std::string name = fs::path(definition).stem().string() + (lit ? "_cold_" : "_cold_dark_") +
                                 fmt::format("{:g}", kelvin);
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path script = folder / "run.script";
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << definition
                              << "\naction workingpoint.temperature "
                              << fmt::format("{:g}", kelvin)
                              << "\naction workingpoint.voltage 0\n"
                              << (lit ? "action light\n" : "action dark\n")
                              << "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction cv.docv 0\n"
                                 "action cf.docf 0\naction qe.doqe 0\naction iv.doiv 1\naction iv.startV 0\n"
                                 "action iv.stopV "
                              << (lit ? "1.0\naction iv.points 51" : "0.4\naction iv.points 21")
                              << "\ncalculate\nsave result.iv "
                              << name << ".iv\nset quitscript.quitvorna\n";
        LitRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.rows = IvRows(ReadFile(dir / "program" / "results" / (name + ".iv")));
        return r;
    }
};

TEST_F(ColdLitCdTe, ShortCircuitAndIVRunWholeColdWithEveryRowInBalance)
{
    const std::string program = Program();
    // Each cell from 300 K (its light current) down to the lowest temperature it is solved at.
    const struct {
        const char* definition;
        std::vector<int> kelvins;
    } cells[] = {{kShipped, {300, 100, 60, 50, 45}}, {kAbsorber1e16, {300, 55, 50, 45, 42}}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.definition);
        const std::vector<int>& kelvins = cell.kelvins;
        std::vector<std::future<LitRun>> runs;
        for (const int k : kelvins)
            runs.push_back(std::async(std::launch::async, [&, k] { return Calculate(program, k, cell.definition); }));
        double light = 0.0;   // the light current at 300 K
        for (std::size_t t = 0; t < kelvins.size(); ++t) {
            const LitRun r = runs[t].get();
            SCOPED_TRACE(std::to_string(kelvins[t]) + " K");
            EXPECT_EQ(r.status, 0) << r.log;
            ASSERT_EQ(r.rows.size(), 51u) << r.log;
            for (std::size_t i = 0; i < r.rows.size(); ++i) {
                const Row& row = r.rows[i];
                EXPECT_NEAR(row.v, 0.02 * double(i), 1e-9);
                ASSERT_TRUE(std::isfinite(row.jtot) && std::isfinite(row.rec) && std::isfinite(row.gen)) << row.v;
                const double largest = std::max({std::fabs(row.jtot), row.rec, row.gen});
                EXPECT_NEAR(row.jtot, row.rec - row.gen, 1e-4 * largest) << row.v << " V";
            }
            const Row& sc = r.rows.front();
            if (t == 0) light = sc.gen;
            EXPECT_NEAR(sc.gen, light, 1e-6 * light);
            EXPECT_LT(-sc.jtot, sc.gen);
            EXPECT_GT(-sc.jtot, 0.95 * sc.gen);
        }
    }
}

// At 40 K the shipped cell's SnO2 window has its valence band edge some 750 kT below the left
// contact's Fermi level: its hole density factor is below the smallest double, the holes the light
// makes there cannot be represented, and the short circuit is refused with the equation and the
// layer named. The other cell's factors are numbers at 40 K, but the conduction band edge of its
// absorber and the valence band edge of its window lie 1475 kT apart, and under light its levels
// about 1445 kT (4.99 eV): no reference holds both within e^709; the report names both carriers.
TEST_F(ColdLitCdTe, BelowTheDoublesRangeTheReportNamesTheCarriersAndTheLayers)
{
    const std::string program = Program();
    const struct {
        const char* definition;
        std::vector<std::string> told;
    } cells[] = {
        {kShipped,
         {"The hole density factor of layer 3 at x = 4.025 um is below the smallest double",
          "the hole continuity equation there cannot be solved"}},
        {kAbsorber1e16,
         {"The electrons of layer 1 at x = ", " and the holes of layer 3 at x = 8.06 um have band edges 1475 kT apart",
          "the electrons and holes cannot all be represented at this temperature"}},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.definition);
        const LitRun r = Calculate(program, 40, cell.definition);
        EXPECT_EQ(r.status, 2) << r.log;
        EXPECT_TRUE(r.rows.empty());
        for (const std::string& text : cell.told) EXPECT_NE(r.log.find(text), std::string::npos) << r.log;
    }
}

// In the dark the shipped cell's forward I-V runs whole from 45 K down to 17.2 K, each row a
// diode's: no current in equilibrium; the current that enters at one contact is the current that
// recombines between them or leaves through the other (the terminal current is j_total_rec, with
// no generation); it grows with the bias, by a decade per at least the ideal diode's kT/q ln 10
// and at most twice that (recombination through defects in the junction at most halves the
// exponent). On the way down the layers leave the doubles one after another: at 40 K the SnO2's
// hole density factor (its valence band edge 753 kT from the left contact's Fermi level), at 35 K
// the CdS's holes, whose density passes below the normal doubles inside the layer, at 20 K the
// CdTe's intrinsic density squared. At 17 K the CdTe's own electron density factor is below the
// smallest double (its conduction band edge 749 kT from the left contact's Fermi level): the
// absorber's electrons, which carry the dark current, cannot be represented, and the report says
// so, naming the carrier and the layer.
TEST_F(ColdLitCdTe, DarkIVRunsWholeTo17KEachRowADiodesAndBelowNamesTheAbsorbersElectrons)
{
    const std::string program = Program();
    const std::vector<double> kelvins = {45, 40, 35, 20, 17.2};
    std::vector<std::future<LitRun>> runs;
    for (const double k : kelvins)
        runs.push_back(std::async(std::launch::async, [&, k] { return Calculate(program, k, kShipped, false); }));
    for (std::size_t t = 0; t < kelvins.size(); ++t) {
        const LitRun r = runs[t].get();
        SCOPED_TRACE(std::to_string(kelvins[t]) + " K");
        EXPECT_EQ(r.status, 0) << r.log;
        ASSERT_EQ(r.rows.size(), 21u) << r.log;
        const double kT = kThermalVoltage300 * kelvins[t] / 300.0;   // eV
        EXPECT_EQ(r.rows.front().jtot, 0.0);
        EXPECT_EQ(r.rows.front().rec, 0.0);
        for (std::size_t i = 1; i < r.rows.size(); ++i) {
            const Row& row = r.rows[i];
            SCOPED_TRACE(std::to_string(row.v) + " V");
            EXPECT_NEAR(row.v, 0.02 * double(i), 1e-9);
            EXPECT_EQ(row.gen, 0.0);
            EXPECT_GT(row.jtot, 0.0);
            EXPECT_NEAR(row.jtot, row.rec, 1e-4 * row.rec);
            if (i < 2) continue;
            const Row& before = r.rows[i - 1];
            ASSERT_GT(row.jtot, before.jtot);
            const double perDecade = (row.v - before.v) / std::log10(row.jtot / before.jtot);
            EXPECT_GE(perDecade, kT * std::log(10.0));
            EXPECT_LE(perDecade, 2.0 * kT * std::log(10.0));
        }
    }
    const LitRun cold = Calculate(program, 17, kShipped, false);
    EXPECT_EQ(cold.status, 2) << cold.log;
    for (const char* text : {"The electron density factor of layer 1 at x = 0 um is below the smallest double",
                             "the electron continuity equation there cannot be solved"})
        EXPECT_NE(cold.log.find(text), std::string::npos) << cold.log;
}

}  // namespace
