// VORNA - one-dimensional thin-film device simulator
// The shipped CdTe cell (CdTe, CdS, SnO2 window) lit below room temperature, headless: its short
// circuit and its I-V from 0 to 1 V run whole (exit 0) from 300 K down to 45 K. Below 60 K the short
// circuit failed: under light the SnO2 window's holes have a quasi-Fermi level some 3.5 eV from its
// electrons', 800 kT at 50 K, which the solve from the dark could neither reach nor represent. Each
// row is judged by the physics: the terminal current is the recombination less the generation
// (every carrier made either recombines or leaves through a contact), the light current is the
// same at every temperature (the absorption does not depend on it), and at the short circuit the
// cell collects nearly all of it. Below about 42 K the window's holes leave the doubles: the report
// says so.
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

class ColdLitCdTe : public WorkingFolderTest {
protected:
    LitRun Calculate(const std::string& program, int kelvin) const
    {
        const std::string name = "cold_" + std::to_string(kelvin);
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path script = folder / "run.script";
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                                 "action workingpoint.temperature "
                              << kelvin
                              << "\naction workingpoint.voltage 0\naction light\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction cv.docv 0\n"
                                 "action cf.docf 0\naction qe.doqe 0\naction iv.doiv 1\naction iv.startV 0\n"
                                 "action iv.stopV 1.0\naction iv.points 51\ncalculate\nsave result.iv "
                              << name << ".iv\nset quitscript.quitvorna\n";
        LitRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.rows = IvRows(ReadFile(dir / "program" / "results" / (name + ".iv")));
        return r;
    }
};

TEST_F(ColdLitCdTe, ShortCircuitAndIVRunWholeDownTo45KWithEveryRowInBalance)
{
    const std::string program = OwnProgram(dir / "program");
    const int kelvins[] = {300, 100, 60, 50, 45};
    std::vector<std::future<LitRun>> runs;
    for (const int k : kelvins) runs.push_back(std::async(std::launch::async, [&, k] { return Calculate(program, k); }));
    double light = 0.0;   // the light current at 300 K
    for (std::size_t t = 0; t < std::size(kelvins); ++t) {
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

// At 40 K the SnO2 window's valence band edge lies some 750 kT below the left contact's Fermi
// level: its hole density factor is below the smallest double, the holes the light makes there
// cannot be represented, and the short circuit is refused with the equation and the layer named.
TEST_F(ColdLitCdTe, BelowTheWindowsRangeTheReportNamesTheEquationAndTheLayer)
{
    const LitRun r = Calculate(OwnProgram(dir / "program"), 40);
    EXPECT_EQ(r.status, 2) << r.log;
    EXPECT_TRUE(r.rows.empty());
    EXPECT_NE(r.log.find("The hole density factor of layer 3 at x = 4.025 um is below the smallest double"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("the hole continuity equation there cannot be solved"), std::string::npos) << r.log;
}

}  // namespace
