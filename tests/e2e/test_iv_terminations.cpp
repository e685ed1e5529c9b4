// VORNA - one-dimensional thin-film device simulator
// A current does not depend on how tightly the loops are asked to end. Each shipped cell's lit I-V,
// from short circuit to beyond its open-circuit voltage, at the default terminations and at 1e-7 kT:
// every row's terminal current agrees within 5e-5 of the larger of its size and 1 mA/cm2. The
// default's rows used to lie up to 1.3e-3 off near the open-circuit voltage (a current there is a
// small difference of large fluxes, and the loops' terminations leave the levels, not the current,
// within their tolerance).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"
#include "../common/exponential_profile.h"

namespace {

namespace fs = std::filesystem;

// How far a row may lie from the tight terminations' row, of the larger of |J| and kCurrentFloor.
constexpr double kSameCurrent = 5e-5;
constexpr double kCurrentFloor = 1.0;  // mA/cm2

const std::string kTight =
    "termination_psi : 1e-7 units kT\ntermination_Fn : 1e-7 units kT\ntermination_Fp : 1e-7 units kT";

struct Sweep {
    const char* cell;  // a shipped definition file
    double start, stop;  // V
    int points;
    // The light: the script's lines after "action light" (empty: AM1.5G through the right contact),
    // and a generation file written beside the script under the name its lines load.
    std::string light = "";
    std::string generationFile = "";
    std::string generation = "";
    int kelvin = 300;
    std::string backWorkFunction = "";  // the back contact's Fi_m in eV, as written; empty: the file's
    bool bands = false;  // the band diagram saved too: the mesh the sweep ends on
};

struct Rows {
    int status = -1;
    std::vector<std::pair<double, double>> vj;  // V, jtot (mA/cm2)
    std::vector<std::vector<double>> table;  // every row whole: V and each printed current
    std::vector<double> mesh;  // the positions of the band diagram's points (um), where saved
    std::string log;
};

}  // namespace

class IVTerminations : public WorkingFolderTest {
protected:
    // The cell (its text) with the convergence lines given, lit by AM1.5G from the right, its I-V of
    // `sweep`, run in the folder `name`.
    Rows Run(const std::string& program, const std::string& cell, const std::string& name, const std::string& lines,
             const Sweep& sweep) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::string text = cell;
        if (!sweep.backWorkFunction.empty()) {
            const std::size_t at = text.find("Fi_m :", text.find("\nback contact\n"));
            text.replace(at, text.find('\n', at) - at, "Fi_m :   " + sweep.backWorkFunction + " [eV]");
        }
        if (!lines.empty()) text.insert(text.find("\nback contact\n") + 1, "convergence\n\n" + lines + "\n\n\n");
        const fs::path def = folder / "cell.def", result = folder / "cell.iv", script = folder / "run.script";
        const fs::path bands = folder / "cell.eb";
        std::ofstream(def) << text;
        if (!sweep.generationFile.empty()) std::ofstream(folder / sweep.generationFile) << sweep.generation;
        const std::string light = !sweep.light.empty() ? sweep.light
                                                       : "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                                         "action intensity.ND 0\naction illumination.fromright\n";
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << def.string()
                              << "\naction workingpoint.temperature " << sweep.kelvin << "\naction workingpoint.voltage 0\naction light\n"
                              << light << "action iv.doiv 1\naction iv.startV " << sweep.start << "\naction iv.stopV " << sweep.stop << "\naction iv.points "
                              << sweep.points
                              << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\nsave result.iv "
                              << result.string() << (sweep.bands ? "\nsave result.eb " + bands.string() : "")
                              << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + program +
                                    "' '" + script.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        Rows r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.table = Table(ReadFile(result));
        for (const std::vector<double>& row : r.table)
            if (row.size() >= 2) r.vj.emplace_back(row[0], row[1]);
        if (sweep.bands)
            for (const std::vector<double>& row : Table(ReadFile(bands), "x(um)"))
                if (row.size() >= 2) r.mesh.push_back(row[1]);
        return r;
    }

    // The sweep run side by side as given and at terminations of 1e-7 kT, `lines` in both; each
    // ends 0 with every row.
    void GivenAndTight(const std::string& program, const std::string& cell, const std::string& lines,
                       const Sweep& sweep, Rows& g, Rows& t) const
    {
        const std::string tightLines = lines.empty() ? kTight : lines + "\n" + kTight;
        auto given = std::async(std::launch::async, [&] { return Run(program, cell, "given", lines, sweep); });
        auto tight = std::async(std::launch::async, [&] { return Run(program, cell, "tight", tightLines, sweep); });
        g = given.get();
        t = tight.get();
        ASSERT_EQ(g.status, 0) << g.log;
        ASSERT_EQ(t.status, 0) << t.log;
        ASSERT_EQ(int(g.vj.size()), sweep.points);
        ASSERT_EQ(g.vj.size(), t.vj.size());
    }
};

TEST_F(IVTerminations, EveryShippedCellsRowsAreThoseOfTightTerminations)
{
    const std::string program = OwnProgram(dir / "program");
    // Each cell's sweep runs in 0.05 V steps from short circuit to some 0.1 V past its open-circuit
    // voltage; the CdTe cell once more in 0.02 V steps around it, where its current is a small
    // difference of large fluxes. Last, the CdTe cell with a lower back barrier at 250 K from far
    // reverse: its mesh grows on the way, and a solve whose corrections ended on a state the re-mesh
    // would still refine printed 3e-4 off at 0.75 V (a mesh of one point less than the tight run's).
    // The silicon cell at 400 K from -1 V showed the same (1.9e-4 at 0.95 V).
    Sweep lowBarrier{"CdTe_SnO2_CdS_CdTe.def", -1.5, 1.0, 51};
    lowBarrier.kelvin = 250;
    lowBarrier.backWorkFunction = "5.3";
    Sweep hotSilicon{"Si_pn_homojunction.def", -1.0, 1.0, 41};
    hotSilicon.kelvin = 400;
    const Sweep sweeps[] = {{"CdTe_SnO2_CdS_CdTe.def", 0.0, 1.0, 21},
                            {"CIGS_ZnO_CdS_CIGS.def", 0.0, 0.8, 17},
                            {"Si_pn_homojunction.def", 0.0, 0.75, 16},
                            {"CdTe_SnO2_CdS_CdTe.def", 0.80, 0.96, 9},
                            lowBarrier,
                            hotSilicon};
    std::vector<std::future<Rows>> runs;
    for (std::size_t c = 0; c < std::size(sweeps); ++c) {
        const Sweep& sweep = sweeps[c];
        const std::string cell = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / sweep.cell);
        EXPECT_NE(cell.find("\nback contact\n"), std::string::npos) << sweep.cell;
        const std::string tag = std::string(sweep.cell).substr(0, 2) + std::to_string(c);
        runs.push_back(std::async(std::launch::async, [&, cell, tag] { return Run(program, cell, tag + "d", "", sweep); }));
        runs.push_back(
            std::async(std::launch::async, [&, cell, tag] { return Run(program, cell, tag + "t", kTight, sweep); }));
    }
    for (std::size_t c = 0; c < std::size(sweeps); ++c) {
        SCOPED_TRACE(std::string(sweeps[c].cell) + " from " + std::to_string(sweeps[c].start) + " V");
        const Rows given = runs[2 * c].get(), tight = runs[2 * c + 1].get();
        ASSERT_EQ(given.status, 0) << given.log;
        ASSERT_EQ(tight.status, 0) << tight.log;
        ASSERT_EQ(given.vj.size(), tight.vj.size());
        ASSERT_EQ(int(given.vj.size()), sweeps[c].points);
        for (std::size_t k = 0; k < given.vj.size(); ++k) {
            const auto [v, j] = given.vj[k];
            EXPECT_DOUBLE_EQ(v, tight.vj[k].first);
            const double J = tight.vj[k].second;
            EXPECT_NEAR(j, J, kSameCurrent * std::max(std::fabs(J), kCurrentFloor)) << "at " << v << " V";
        }
    }
}

// The small cells of the whole-process benchmarks, whose currents the corrections resolve in place
// of the loops' last rounds: a silicon n+/p diode under a uniform generation read from a file, 0 to
// 0.7 V in 71 points, and the CdTe/CdS cell under an exponential generation entering through its
// back (absorption length 1 um), 0 to 1 V in 51 points. Every row lies within 1e-5 of the row of
// 1e-7 kT terminations (of the larger of |J| and 1e-3 mA/cm2: the heterojunction's currents reach
// down to 1e-6 mA/cm2).
TEST_F(IVTerminations, TheSmallCellsRowsAreThoseOfTightTerminationsTo1e5)
{
    constexpr double kPrinted = 1e-5;
    constexpr double kSmallFloor = 1e-3;  // mA/cm2
    const std::string program = OwnProgram(dir / "program");
    Sweep silicon{"Si_pn_homojunction.def", 0.0, 0.7, 71};
    silicon.light = "load generation " + (dir / "si" / "uniform.gen").string() + "\naction generationfromfile\n";
    Sweep hetero{"CdTe_SnO2_CdS_CdTe.def", 0.0, 1.0, 51};
    hetero.light = "load generation " + (dir / "hj" / "exponential.gen").string() + "\naction generationfromfile\n";
    for (const char* tag : {"si", "hj"}) fs::create_directories(dir / tag);
    std::ofstream(dir / "si" / "uniform.gen") << "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n";
    std::ofstream(dir / "hj" / "exponential.gen") << ExponentialProfile(4.525e-6, 1e-6, 1e28);
    const Sweep sweeps[] = {silicon, hetero};
    std::vector<std::future<Rows>> runs;
    for (const Sweep& sweep : sweeps) {
        const std::string cell = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / sweep.cell);
        const std::string tag = std::string(sweep.cell).substr(0, 2);
        runs.push_back(std::async(std::launch::async, [&, cell, tag] { return Run(program, cell, tag + "d", "", sweep); }));
        runs.push_back(
            std::async(std::launch::async, [&, cell, tag] { return Run(program, cell, tag + "t", kTight, sweep); }));
    }
    for (std::size_t c = 0; c < std::size(sweeps); ++c) {
        SCOPED_TRACE(sweeps[c].cell);
        const Rows given = runs[2 * c].get(), tight = runs[2 * c + 1].get();
        ASSERT_EQ(given.status, 0) << given.log;
        ASSERT_EQ(tight.status, 0) << tight.log;
        ASSERT_EQ(int(given.vj.size()), sweeps[c].points);
        ASSERT_EQ(given.vj.size(), tight.vj.size());
        double worst = 0.0;
        for (std::size_t k = 0; k < given.vj.size(); ++k) {
            const auto [v, j] = given.vj[k];
            EXPECT_DOUBLE_EQ(v, tight.vj[k].first);
            const double J = tight.vj[k].second;
            const double off = std::fabs(j - J) / std::max(std::fabs(J), kSmallFloor);
            worst = std::max(worst, off);
            EXPECT_LE(off, kPrinted) << "at " << v << " V: " << j << " against " << J << " mA/cm2";
        }
        RecordProperty(std::string(sweeps[c].cell).substr(0, 2) + "_worst", std::to_string(worst));
    }
}

// A cell whose interface defects hold charge that the carriers at the interface set: the shipped
// CdTe cell with an acceptor and a donor of 1e18 /m2 at its CdTe/CdS interface, whose recombination
// carries nearly all of the current, lit, from -1 to 1 V on the default mesh held fixed. The
// corrections that resolve a current took the trapped charge as fixed by the carriers, so they
// settled linearly and a small move left a row up to 2e-4 off (and the reverse leg cost some 3x
// its work); every row now lies within 1e-5 of the row of 1e-7 kT (of the larger of |J| and
// 1 mA/cm2).
TEST_F(IVTerminations, ChargedInterfaceDefectsFixedMeshTo1e5)
{
    constexpr double kPrinted = 1e-5;
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(fs::path(VORNA_TEST_DATA) / "def" / "cdte_interface_defects.def");
    ASSERT_NE(cell.find("\nback contact\n"), std::string::npos);
    const std::string fixedMesh = "recalculate mesh :  0 (0: fixed mesh, 1: adaptive mesh)";
    const Sweep sweep{"cdte_interface_defects.def", -1.0, 1.0, 41};
    Rows g, t;
    ASSERT_NO_FATAL_FAILURE(GivenAndTight(program, cell, fixedMesh, sweep, g, t));
    // Lit: the current changes sign along the sweep.
    EXPECT_LT(g.vj.front().second, 0.0);
    EXPECT_GT(g.vj.back().second, 0.0);
    for (std::size_t k = 0; k < g.vj.size(); ++k) {
        const auto [v, j] = g.vj[k];
        EXPECT_DOUBLE_EQ(v, t.vj[k].first);
        const double J = t.vj[k].second;
        EXPECT_NEAR(j, J, kPrinted * std::max(std::fabs(J), kCurrentFloor)) << "at " << v << " V";
    }
}

// Every printed current, not the terminal one alone: the cells whose back contact blocks holes by a
// barrier (CdTe, 1.0 eV; CIGS, 0.8 eV), lit, on the default mesh held fixed. The electrons the
// barrier holds at the contact are read from variables whose offsets can resolve their current to
// no better than some 1 mA/cm2; the contact's minority current was formed so wherever it lay within
// 1e-4 of the terminal current less the holes' current, and at the default terminations it printed
// up to 3.5e-5 from the tight run (731.647 for 731.638 mA/cm2 on the CdTe cell at 0.7 V) while the
// terminal current agreed within 1e-8. Each column of each row now lies within 1e-5 of the tight
// run's (of the larger of its size and 1 mA/cm2).
TEST_F(IVTerminations, BackBarrierCellsEveryPrintedCurrentFixedMeshTo1e5)
{
    constexpr double kPrinted = 1e-5;
    const std::string program = OwnProgram(dir / "program");
    const auto with_line = [](std::string text, const std::string& key, const std::string& line) {
        const std::size_t at = text.find("\n" + key + " :");
        EXPECT_NE(at, std::string::npos) << key;
        if (at != std::string::npos) text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
        return text;
    };
    const Sweep sweeps[] = {{"back_barrier_cdte.def", -1.0, 0.9, 39}, {"cigs_back_barrier.def", -0.5, 0.75, 51}};
    std::vector<std::future<Rows>> runs;
    for (const Sweep& sweep : sweeps) {
        std::string given = ReadFile(fs::path(VORNA_TEST_DATA) / "def" / sweep.cell);
        given = with_line(given, "recalculate mesh", "recalculate mesh :  0 (0: fixed mesh, 1: adaptive mesh)");
        std::string tight = given;
        for (const char* key : {"termination_psi", "termination_Fn", "termination_Fp"})
            tight = with_line(tight, key, std::string(key) + " :  1.00e-07 units kT");
        const std::string tag = std::string(sweep.cell).substr(0, 6);
        runs.push_back(std::async(std::launch::async, [&, given, tag] { return Run(program, given, tag + "d", "", sweep); }));
        runs.push_back(std::async(std::launch::async, [&, tight, tag] { return Run(program, tight, tag + "t", "", sweep); }));
    }
    for (std::size_t c = 0; c < std::size(sweeps); ++c) {
        SCOPED_TRACE(sweeps[c].cell);
        const Rows g = runs[2 * c].get(), t = runs[2 * c + 1].get();
        ASSERT_EQ(g.status, 0) << g.log;
        ASSERT_EQ(t.status, 0) << t.log;
        ASSERT_EQ(int(g.table.size()), sweeps[c].points);
        ASSERT_EQ(g.table.size(), t.table.size());
        // Lit, past the open-circuit voltage.
        EXPECT_LT(g.vj.front().second, 0.0);
        EXPECT_GT(g.vj.back().second, 0.0);
        for (std::size_t k = 0; k < g.table.size(); ++k) {
            const std::vector<double>& a = g.table[k];
            const std::vector<double>& b = t.table[k];
            ASSERT_EQ(a.size(), b.size());
            ASSERT_GE(a.size(), 8u);  // V, jtot, the balance, the bulk, the interfaces, the two contacts' minority currents
            EXPECT_DOUBLE_EQ(a[0], b[0]);
            for (std::size_t col = 1; col < a.size(); ++col)
                EXPECT_NEAR(a[col], b[col], kPrinted * std::max(std::fabs(b[col]), kCurrentFloor))
                    << "column " << col << " at " << a[0] << " V";
        }
    }
}

// The mesh a sweep goes on with does not depend on the terminations: a thick, low-doped silicon cell
// (the shipped cell's base 400 um of 3e14 /cm3, its midgap centre 1e10 /cm3), lit, 0 to 0.72 V in
// 10 mV steps, ends on the same points at the default terminations and at 1e-7 kT, and every row
// lies within 1e-5 of the tight run's (of the larger of |J| and 1 mA/cm2). A point is removed where
// its two intervals together fall to the smallest neighbour ratio; the removals were taken on the
// loops' iterates, which crossed that threshold each where its terminations left it, and the
// default run ended on 239 points, the tight one on 240.
TEST_F(IVTerminations, ALowDopedSiliconSweepEndsOnTheMeshOfTightTerminations)
{
    constexpr double kPrinted = 1e-5;
    const std::string program = OwnProgram(dir / "program");
    std::string cell = ReadFile(fs::path(VORNA_SOURCE_DIR) / "data" / "def" / "Si_pn_homojunction.def");
    const auto replace_first = [&cell](const std::string& from, const std::string& to) {
        const std::size_t at = cell.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        cell.replace(at, from.size(), to);
    };
    replace_first("d : 1.000e-04 [m]", "d : 4.000e-04 [m]");
    replace_first("Na(uniform) :\t 1.000000e+22\t 1.000000e+22\t 1.000000e+22\t 1.000000e+00\t 1.000000e+00\t "
                  "1.000000e+22\t 1.000000e+22",
                  "Na(uniform) :\t 3.000000e+20\t 3.000000e+20\t 3.000000e+20\t 1.000000e+00\t 1.000000e+00\t "
                  "3.000000e+20\t 3.000000e+20");
    replace_first("Nt(y) :\t 1.000000e+18\t 1.000000e+18\t 1.000000e+18\t 1.000000e+00\t 1.000000e+00\t "
                  "1.000000e+18\t 1.000000e+18",
                  "Nt(y) :\t 1.000000e+16\t 1.000000e+16\t 1.000000e+16\t 1.000000e+00\t 1.000000e+00\t "
                  "1.000000e+16\t 1.000000e+16");
    Sweep sweep{"Si_pn_homojunction.def", 0.0, 0.72, 73};
    sweep.bands = true;
    Rows g, t;
    ASSERT_NO_FATAL_FAILURE(GivenAndTight(program, cell, "", sweep, g, t));
    // Lit, past the open-circuit voltage.
    EXPECT_LT(g.vj.front().second, 0.0);
    EXPECT_GT(g.vj.back().second, 0.0);
    ASSERT_GT(t.mesh.size(), 100u);
    EXPECT_EQ(g.mesh, t.mesh) << g.mesh.size() << " against " << t.mesh.size() << " points";
    for (std::size_t k = 0; k < g.vj.size(); ++k) {
        const auto [v, j] = g.vj[k];
        EXPECT_DOUBLE_EQ(v, t.vj[k].first);
        const double J = t.vj[k].second;
        EXPECT_NEAR(j, J, kPrinted * std::max(std::fabs(J), kCurrentFloor)) << "at " << v << " V";
    }
}
