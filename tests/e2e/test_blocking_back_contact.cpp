// VORNA - one-dimensional thin-film device simulator
// A lit CIGS cell (CIGS 2 um at 2e16 cm-3, CdS, ZnO) whose back contact blocks holes runs its I-V
// from -0.5 V to 0.75 V in 25 mV steps to the end, past its open-circuit voltage, where it is a
// forward diode in series with a reverse-biased back diode: the current saturates and each step
// drops over the back contact's depletion region. There the loops that solve the potential apart
// from the carriers fall into a cycle of states, and the coupled loop, from the estimate of the
// next voltage with the wide clamps of a first estimate, wandered until the mesh was full: the
// sweep stopped 2 to 8 points past the open-circuit voltage (exit 2).
// Each row is judged against the same sweep at terminations of 1e-7 kT (the states reached are the
// device's to the loops' resolution), and against a mesh refined to a neighbour ratio of 1.1 at
// those terminations (the states are the device's, not the mesh's): the default mesh resolves the
// current past the open-circuit voltage within some 6e-4 of the generated current.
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

#include "../common/keyed_line.h"
#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_TEST_DATA) + "/def/cigs_back_barrier.def";

// The same current: within kSameCurrent of the larger of |J| and 1 mA/cm2 at tight terminations;
// within kMeshCurrent of the generated current on the finer mesh.
constexpr double kSameCurrent = 1e-4;
constexpr double kMeshCurrent = 1e-3;

// The sweep, and where the finer mesh's sweep starts: past the open-circuit voltage, where the
// states the steps used to lose are.
constexpr double kStart = -0.5, kStop = 0.75, kStep = 0.025;
constexpr double kFineStart = 0.3;
int Points(double start, double stop = kStop, double step = kStep)
{
    return int(std::lround((stop - start) / step)) + 1;
}

struct Row {
    double v = 0.0, j = 0.0, generated = 0.0;  // V, jtot, j_total_gen (mA/cm2)
};

struct SweepRun {
    int status = -1;
    std::vector<Row> rows;
    std::string log;
};

// The cell text with its back contact's work function and the convergence lines given replaced.
std::string Cell(double workFunction, bool tight, bool fineMesh)
{
    std::string text = ReadFile(kCell);
    const auto replace = [&](const std::string& key, const std::string& line) {
        text = LineReplaced(std::move(text), key, line);
    };
    std::ostringstream phi;
    phi << "Fi_m :   " << workFunction << " [eV]";
    replace("Fi_m :", phi.str());
    if (tight)
        for (const char* q : {"psi", "Fn", "Fp"})
            replace(std::string("termination_") + q + " :", std::string("termination_") + q + " :  1.00e-07 units kT");
    if (fineMesh)
        replace("maximum ratio between neighbouring points :",
                "maximum ratio between neighbouring points :  1.10e+00");
    return text;
}

}  // namespace

class BlockingBackContact : public WorkingFolderTest {
protected:
    // The lit I-V from `start` to `stop` in steps of `step` of `cell` at `kelvin`, in the folder `name`;
    // `lines` are script lines run on the cell before the sweep.
    SweepRun Sweep(const std::string& program, const std::string& name, const std::string& cell, int kelvin,
                   double start = kStart, double stop = kStop, double step = kStep,
                   const std::string& lines = "") const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        // The definition and the result by bare names, in the program folder's own folders: the
        // lines stay within a script line's length.
        const fs::path def = dir / "program" / "def" / (name + ".def"), script = folder / "run.script";
        std::ofstream(def) << cell;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name << ".def\n"
                              << lines << "action workingpoint.temperature " << kelvin
                              << "\naction workingpoint.voltage 0\naction spectrumfile AM1_5G 1 sun.spe\n"
                                 "action spectrumcutoff.off\naction intensity.ND 0\naction illumination.fromright\n"
                                 "action light\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                                 "action iv.doiv 1\naction iv.startV "
                              << start << "\naction iv.stopV " << stop << "\naction iv.points "
                              << Points(start, stop, step) << "\ncalculate\nsave result.iv "
                              << name << ".iv\nset quitscript.quitvorna\n";
        SweepRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        for (const std::vector<double>& row : Table(ReadFile(dir / "program" / "results" / (name + ".iv"))))
            if (row.size() >= 4) r.rows.push_back({row[0], row[1], row[3]});
        return r;
    }

    // The cell with a back-contact work function of `workFunction` eV at `kelvin`: the default sweep
    // runs whole, and its rows are those of tight terminations and of the finer mesh.
    void ExpectWholeAndResolved(double workFunction, int kelvin)
    {
        const std::string program = OwnProgram(dir / "program");
        const std::string tag = std::to_string(kelvin);
        auto given = std::async(std::launch::async, [&] {
            return Sweep(program, "given" + tag, Cell(workFunction, false, false), kelvin);
        });
        auto tight = std::async(std::launch::async, [&] {
            return Sweep(program, "tight" + tag, Cell(workFunction, true, false), kelvin);
        });
        auto fine = std::async(std::launch::async, [&] {
            return Sweep(program, "fine" + tag, Cell(workFunction, true, true), kelvin, kFineStart);
        });
        const SweepRun g = given.get(), t = tight.get(), f = fine.get();
        ASSERT_EQ(g.status, 0) << g.log;
        ASSERT_EQ(int(g.rows.size()), Points(kStart)) << g.log;
        for (std::size_t k = 0; k < g.rows.size(); ++k) EXPECT_NEAR(g.rows[k].v, kStart + kStep * double(k), 1e-9);
        // Past the open-circuit voltage: the last row carries a forward current.
        EXPECT_GT(g.rows.back().j, 0.0);
        ASSERT_EQ(t.status, 0) << t.log;
        ASSERT_EQ(t.rows.size(), g.rows.size()) << t.log;
        ASSERT_EQ(int(f.rows.size()), Points(kFineStart)) << f.log;
        const std::size_t first = g.rows.size() - f.rows.size();
        for (std::size_t k = 0; k < g.rows.size(); ++k) {
            const Row& r = g.rows[k];
            EXPECT_NEAR(r.j, t.rows[k].j, kSameCurrent * std::max(std::fabs(t.rows[k].j), 1.0)) << "at " << r.v << " V";
            if (k < first) continue;
            const Row& fr = f.rows[k - first];
            ASSERT_NEAR(fr.v, r.v, 1e-9);
            EXPECT_NEAR(r.j, fr.j, kMeshCurrent * fr.generated) << "at " << r.v << " V";
        }
    }
};

// A hole barrier of 0.8 eV at 300 K: the open-circuit voltage near 0.34 V, the sweep used to stop
// at 0.425 V (17 of 51 rows).
TEST_F(BlockingBackContact, HoleBarrier08eV) { ExpectWholeAndResolved(4.85, 300); }

// A hole barrier of 1.0 eV at 350 K: the sweep used to stop some 9 rows in.
TEST_F(BlockingBackContact, HoleBarrier10eVAt350K) { ExpectWholeAndResolved(4.65, 350); }

// The shipped CIGS cell with its back contact at a work function of 5.0 eV (a hole barrier of
// 0.65 eV), lit at 250 K, from -1.5 to 1.0 V in 50 mV steps: the step to 1.0 V failed every way
// of taking it whole, and the smaller steps were tried only with the separate loops, which cycle
// there (exit 2, and with the sweep's first leg cut, the second leg below 0 V was never run).
// Its rows: on the default mesh fixed, the same at terminations of 1e-7 kT (the loops' resolution);
// past 0.3 V, those of a mesh refined to a neighbour ratio of 1.1 at those terminations.
TEST_F(BlockingBackContact, ShippedCellHoleBarrier065eVAt250K)
{
    constexpr double start = -1.5, stop = 1.0, step = 0.05, fineStart = 0.3;
    const std::string program = OwnProgram(dir / "program");
    const std::string shipped = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CIGS_ZnO_CdS_CIGS.def");
    ASSERT_FALSE(shipped.empty());
    const auto withConvergence = [&](const std::string& lines) {
        std::string text = shipped;
        text.insert(text.find("\nback contact\n") + 1, "convergence\n\n" + lines + "\n\n\n");
        return text;
    };
    const std::string tight =
        "termination_psi : 1e-7 units kT\ntermination_Fn : 1e-7 units kT\ntermination_Fp : 1e-7 units kT\n";
    const std::string fixedMesh = "recalculate mesh :  0 (0: fixed mesh, 1: adaptive mesh)\n";
    const std::string contact = "set contactleft.flat.off\nset contactleft.work 5.0\n";
    const auto run = [&](const std::string& name, const std::string& cell, double from) {
        return std::async(std::launch::async,
                          [&, name, cell, from] { return Sweep(program, name, cell, 250, from, stop, step, contact); });
    };
    auto given = run("given", shipped, start);
    auto fixed = run("fixed", withConvergence(fixedMesh), start);
    auto fixedTight = run("fixedtight", withConvergence(tight + fixedMesh), start);
    auto fine = run("fine", withConvergence(tight + "maximum ratio between neighbouring points :  1.10e+00"), fineStart);
    const SweepRun g = given.get(), x = fixed.get(), xt = fixedTight.get(), f = fine.get();

    ASSERT_EQ(g.status, 0) << g.log;
    EXPECT_EQ(g.log.find("Mesh full"), std::string::npos) << g.log;
    ASSERT_EQ(int(g.rows.size()), Points(start, stop, step)) << g.log;
    for (std::size_t k = 0; k < g.rows.size(); ++k) EXPECT_NEAR(g.rows[k].v, start + step * double(k), 1e-9);
    // Past the open-circuit voltage (near 0.54 V) the current saturates: forward, and it rises by
    // less than a quarter over the last 0.3 V, where a diode alone would grow e^(0.3 V / kT) = 1e6 times.
    EXPECT_GT(g.rows.back().j, 0.0);
    EXPECT_LT(g.rows.back().j, 1.25 * g.rows[g.rows.size() - 7].j);

    for (const SweepRun* r : {&x, &xt}) {
        ASSERT_EQ(r->status, 0) << r->log;
        ASSERT_EQ(r->rows.size(), g.rows.size()) << r->log;
    }
    ASSERT_EQ(int(f.rows.size()), Points(fineStart, stop, step)) << f.log;
    const std::size_t first = g.rows.size() - f.rows.size();
    for (std::size_t k = 0; k < g.rows.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "at " << g.rows[k].v << " V");
        EXPECT_NEAR(x.rows[k].j, xt.rows[k].j, kSameCurrent * std::max(std::fabs(xt.rows[k].j), 1.0));
        if (k < first) continue;
        const Row& fr = f.rows[k - first];
        ASSERT_NEAR(fr.v, g.rows[k].v, 1e-9);
        EXPECT_NEAR(g.rows[k].j, fr.j, kMeshCurrent * fr.generated);
    }
}
