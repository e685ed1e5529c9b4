// VORNA - one-dimensional thin-film device simulator
// Devices that a researcher builds and that have a steady state at every bias of their lit I-V, though
// the loops that solve the potential apart from the carriers cannot reach it:
// - a CZTS-like absorber (1.5 um, 1e16 cm-3) with band tails of 0.15 eV holding 1e19 cm-3/eV at the
//   band edges and a mid-gap Gaussian, under CdS and ZnO: the tails' trapped charge ties the
//   potential to the carriers so tightly that the separate loops cycle under any light, even 1e-3
//   sun, and no short circuit was found (exit 2), though the dark I-V and C-V ran whole;
// - a CdTe cell (3 um, 1e17 cm-3) whose back contact blocks holes by 0.8 eV: past the open-circuit
//   voltage each further volt drops at the back contact, the estimate that spreads a step over the
//   device left the loops wandering, and the sweep stopped at 0.94 V (exit 2);
// - the same CdTe cell with tunnelling to its back contact: the coupled loop, which alone reaches
//   its rows past 0.9 V, was not taken while the tunnelling coupled the contact row to points far
//   from it (its block elimination held no such element), the separate loops cycled between
//   currents of 10 and 5000 mA/cm2, and the sweep stopped at 0.9 V (exit 2);
// - a CIGS cell (2 um, 1e17 cm-3) whose back contact blocks holes by 0.6 eV, with tunnelling to
//   that contact: past 0.63 V the separate loops flipped between two states about the solution,
//   and the sweep stopped there (exit 2), its reverse leg not computed;
// - a tandem: a Si bottom cell and a 1.75 eV top cell joined by an n++/p++ Si tunnel-recombination
//   junction (1e20 cm-3 each side, band-to-band tunnelling on, neighbour ratio 1.2): its three
//   junctions ask for more points than the mesh holds, at 1.2 and more so at 1.1. A mesh left as it
//   was then stayed the generator's at 1.1 and one formed for a state along the light ramp at 1.2,
//   and the two sweeps parted by up to 4e-3 of the current from 0.9 V on.
// - the same tandem in the dark, from 0 V forward: the junction, now biased in reverse, tunnels
//   band to band at rates far above the sub-cells' currents; its derivatives stood in the carrier
//   loops' rows but not in the excess their pivots are formed from, and the loops' steps, formed
//   by differences across the chain of junctions, ran to thousands of kT: the sweep stopped at its
//   first step (exit 2). Beyond that, the separate loops moved the share of the voltage each
//   sub-cell takes by a steady 0.999 of the iteration before, some 500 iterations a point.
// - the user guide's tandem (3 um Si bottom cell) with a dense mid-gap defect of 1e19 cm-3 in its
//   n++/p++ junction layers, in the dark from 0 V forward in 50 mV steps: from 1.45 V on the
//   junction, biased in reverse, carries the whole current by band-to-band tunnelling, and the
//   coupled loop's Newton step of the potential on its two sides overshot by about the clamp and
//   the next undid it, for the loop's 1000 steps: the sweep stopped at 1.45 V (exit 2). Its mesh is
//   full from 1 V on, and past 1.55 V the rows part from the refined mesh's by more than 1e-3.
// - the CdTe cell whose back contact blocks holes by 0.8 eV, at terminations of 1e-7 kT on its own
//   mesh: under forward bias the exponential offsets hold the electrons at the back contact (e^Fn of
//   2e4) against an offset of 3e16, which rounds the coupled loop's last electron step (9e-5 kT)
//   away; the loop asked for it a thousand times at each step from 0.8 V, and the sweep stopped at
//   0.96 V (exit 2).
// Each sweep runs whole (exit 0) on the default settings (or those given with the device), and each
// row is the device's: the same current, within 1e-3 of the larger of |J| and 1 mA/cm2, on a mesh
// refined to a neighbour ratio of 1.1 at terminations of 1e-7 kT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "../common/keyed_line.h"
#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"
#include "model/physical_constants.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSameCurrent = 1e-3;  // of max(|J|, 1 mA/cm2)

struct Device {
    const char* name;    // the definition in the tests' data, without ".def"
    double start, stop;  // V, the sweep
    double step;         // V, its step
    // V, where the reference starts and its step: a mesh refined so costs more points per volt,
    // and the rows near and past the open-circuit voltage are those the loops used to lose.
    double fineStart, fineStep;
    bool lit = true;  // under AM1.5G, else in the dark
    bool tight = false;  // the sweep at terminations of 1e-7 kT, else at the definition's
};

struct SweepRun {
    int status = -1;
    std::vector<std::vector<double>> rows;  // v, jtot, ...
    std::string log;
};

// The definition at terminations of 1e-7 kT.
std::string Tight(std::string text)
{
    for (const char* q : {"psi", "Fn", "Fp"})
        text = LineReplaced(std::move(text), std::string("termination_") + q + " :",
                            std::string("termination_") + q + " :  1.00e-07 units kT");
    return text;
}

// The definition with the lines of the reference: terminations of 1e-7 kT and a neighbour ratio of 1.1.
std::string Refined(const std::string& text)
{
    return LineReplaced(Tight(text), "maximum ratio between neighbouring points :",
                        "maximum ratio between neighbouring points :  1.10e+00");
}

int Points(double start, double stop, double step) { return int(std::lround((stop - start) / step)) + 1; }

}  // namespace

class DeviceReach : public WorkingFolderTest, public ::testing::WithParamInterface<Device> {
protected:
    // The I-V of `cell` at 300 K, lit under AM1.5G or in the dark, in the folder `name`.
    SweepRun Sweep(const std::string& program, const std::string& name, const std::string& cell, double start,
                   double step) const
    {
        const Device& d = GetParam();
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path def = dir / "program" / "def" / (name + ".def"), script = folder / "run.script";
        std::ofstream(def) << cell;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name
                              << ".def\naction workingpoint.temperature 300\naction workingpoint.voltage 0\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction "
                              << (d.lit ? "light" : "dark")
                              << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\naction iv.doiv 1\n"
                                 "action iv.startV "
                              << start << "\naction iv.stopV " << d.stop << "\naction iv.points "
                              << Points(start, d.stop, step) << "\ncalculate\nsave result.iv " << name
                              << ".iv\nset quitscript.quitvorna\n";
        SweepRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        for (const std::vector<double>& row : Table(ReadFile(dir / "program" / "results" / (name + ".iv"))))
            if (row.size() >= 2) r.rows.push_back(row);
        return r;
    }
};

TEST_P(DeviceReach, SweepRunsWholeWithTheCurrentsOfARefinedMeshAtTightTerminations)
{
    const Device& d = GetParam();
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/" + d.name + ".def");
    ASSERT_FALSE(cell.empty());
    auto given = std::async(std::launch::async,
                            [&] { return Sweep(program, "given", d.tight ? Tight(cell) : cell, d.start, d.step); });
    auto fine = std::async(std::launch::async,
                           [&] { return Sweep(program, "fine", Refined(cell), d.fineStart, d.fineStep); });
    const SweepRun g = given.get(), f = fine.get();

    ASSERT_EQ(g.status, 0) << g.log;
    ASSERT_EQ(int(g.rows.size()), Points(d.start, d.stop, d.step)) << g.log;
    for (std::size_t k = 0; k < g.rows.size(); ++k) EXPECT_NEAR(g.rows[k][0], d.start + d.step * double(k), 1e-9);
    ASSERT_EQ(f.status, 0) << f.log;
    ASSERT_EQ(int(f.rows.size()), Points(d.fineStart, d.stop, d.fineStep)) << f.log;
    if (d.lit) {
        // A lit cell: a current that changes sign between the ends of the sweep.
        EXPECT_LT(g.rows.front()[1], 0.0);
        EXPECT_GT(g.rows.back()[1], 0.0);
    } else {
        // In the dark, from 0 V forward: no current at 0 V, a forward current at the end.
        EXPECT_EQ(g.rows.front()[1], 0.0);
        EXPECT_GT(g.rows.back()[1], 0.0);
    }
    int compared = 0;
    for (const std::vector<double>& r : f.rows) {
        const auto same = std::find_if(g.rows.begin(), g.rows.end(),
                                       [&](const std::vector<double>& x) { return std::fabs(x[0] - r[0]) < 1e-9; });
        if (same == g.rows.end()) continue;
        ++compared;
        EXPECT_NEAR((*same)[1], r[1], kSameCurrent * std::max(std::fabs(r[1]), 1.0)) << "at " << r[0] << " V";
    }
    EXPECT_EQ(compared, int(f.rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceReach,
                         ::testing::Values(Device{"czts_tails", -1.0, 0.9, 0.02, -0.2, 0.1},
                                           Device{"tandem_junction", -0.1, 1.1, 0.02, -0.1, 0.1},
                                           Device{"back_barrier_cdte_1e17", -1.0, 1.0, 0.02, 0.4, 0.02},
                                           Device{"back_barrier_tunnel_cdte_1e17", -1.0, 1.0, 0.02, 0.4, 0.02},
                                           Device{"back_barrier_tunnel_cigs", -1.0, 0.75, 0.025, 0.4, 0.05},
                                           Device{"tandem_junction", 0.0, 1.0, 0.02, 0.0, 0.1, false},
                                           Device{"tandem_dense_defect", 0.0, 1.5, 0.05, 0.0, 0.1, false},
                                           Device{"back_barrier_cdte_1e17", -1.0, 1.0, 0.02, 0.4, 0.02, true, true}),
                         [](const ::testing::TestParamInfo<Device>& i) {
                             return std::string(i.param.name) + (i.param.lit ? "" : "_dark") +
                                    (i.param.tight ? "_tight" : "");
                         });

// A two-terminal tandem of a 1.70 eV top cell on a CIGS-like 1.15 eV bottom cell, joined by 30 nm of
// n++ and 30 nm of p++ (1e20 cm-3) that hold a dense mid-gap defect (1e20 cm-3, 1 ps), tunnelling
// off, under 1e-10 of AM1.5G: the bottom cell's electrons and the top cell's holes meet in the
// junction and recombine there, so nearly all of the light's current recombines across the two
// junction layers, whose rates change by orders of magnitude across their first and last
// intervals. The continuity rows of those interface points take their half intervals as a rate
// changing along them, the current balance took the box rule's half of the point's own rate: the
// two parted by some 0.3 % of the light's current, and every solved short circuit was refused as no
// solution (exit 2). The balance now sums the rows.
TEST_F(WorkingFolderTest, TandemRecombinationJunctionShortCircuitUnderWeakLight)
{
    const std::string program = OwnProgram(dir / "program");
    std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/tandem_cigs_bottom.def");
    ASSERT_FALSE(cell.empty());
    cell = LineReplaced(std::move(cell), "TunnelBtoB_allowed :", "TunnelBtoB_allowed : 0");
    const fs::path folder = dir / "weak";
    fs::create_directories(folder);
    std::ofstream(dir / "program" / "def" / "weak.def") << cell;
    const fs::path script = folder / "run.script";
    std::ofstream(script) << "set errorhandling.overwritefile\nload definition weak.def\n"
                             "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                             "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 10\n"
                             "action illumination.fromright\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                             "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.002\naction iv.points 2\n"
                             "calculate\nsave result.iv weak.iv\nset quitscript.quitvorna\n";
    const int status = RunProgramIn(folder, program, script);
    const std::string log = ReadFile(folder / "VORNAErrorLogFile.log");
    ASSERT_EQ(status, 0) << log;
    std::vector<std::vector<double>> rows;
    for (const std::vector<double>& row : Table(ReadFile(dir / "program" / "results" / "weak.iv")))
        if (row.size() >= 4) rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u) << log;
    // v, jtot, j_total_rec, j_total_gen: at short circuit the stack delivers a current the light
    // generates and the recombination does not take back, below the light's whole current.
    const std::vector<double>& sc = rows.front();
    EXPECT_EQ(sc[0], 0.0);
    EXPECT_LT(sc[1], 0.0);
    EXPECT_GT(sc[3], 0.0);
    EXPECT_LT(-sc[1], sc[3]);
    EXPECT_GT(sc[2], 0.0);
}

namespace {

// A tandem whose recombination junction holds a dense mid-gap defect (1e20 cm-3, a lifetime of 1 ps),
// at short circuit under AM1.5G.
struct Tandem {
    const char* label;
    const char* def;     // the definition in the tests' data, without ".def"
    const char* set;     // script lines that make the device of the definition
    double bottomEnd;    // um, where the bottom cell's layers end
    double topStart;     // um, where the top cell's layers begin
    // Whether the run is also held against a mesh of neighbour ratio 1.1 at terminations of 1e-7 kT
    // (for the thicker top absorbers such a run fills the mesh and stalls on its light ramp; their
    // meshes' error is bounded on fixed meshes in test_tandem_mesh_reference.cpp).
    bool againstFine = true;
    // The least share of the weaker sub-cell's generation the stack carries: a weaker cell that
    // limits the stack works near its own short circuit and collects what its diffusion lengths let
    // it (a thick bottom absorber some three quarters).
    double leastCollected = 0.8;
    // Whether the run is also made on the generator's mesh held (recalculate mesh 0), whose light
    // ramp at 0 V stalls in weak light as the adaptive one does.
    bool onHeldMesh = false;
};

// How far the short circuit on the generator's held mesh may lie from the adaptive run's, of the
// current: the two meshes' own errors. Bounded by halving each layer's intervals in turn (as in
// test_tandem_mesh_reference.cpp), they are 6.3e-4 (600 points) and 3.3e-4 (1000 points) for the
// 0.8 um top absorber; the two currents lie 3e-5 apart.
constexpr double kHeldMeshError = 1e-3;

struct BandRun {
    int status = -1;
    std::vector<std::vector<double>> rows;  // i, x (um), ..., jtot (17), ..., cumulative generation (20)
    std::string log;
};

constexpr int kX = 1, kJtot = 17, kGenerated = 20;  // columns of the band file

}  // namespace

class TandemShortCircuit : public WorkingFolderTest, public ::testing::WithParamInterface<Tandem> {
protected:
    BandRun Solve(const std::string& program, const std::string& name, const std::string& cell,
                  const std::string& settings = "") const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path script = folder / "run.script";
        std::ofstream(dir / "program" / "def" / (name + ".def")) << cell;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name << ".def\n"
                              << GetParam().set << settings
                              << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction iv.doiv 0\n"
                                 "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\nsave result.eb "
                              << name << ".eb\nset quitscript.quitvorna\n";
        BandRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        for (const std::vector<double>& row : Table(ReadFile(dir / "program" / "results" / (name + ".eb")), "x(um)"))
            if (row.size() > kGenerated) r.rows.push_back(row);
        return r;
    }
};

// The short circuit is reached on the default settings, and it is the device's: the same total current
// at both contacts (current continuity through the stack, whose middle, held by no contact, carries it
// by its junction's recombination), limited by the weaker sub-cell (below the current
// either sub-cell's layers generate, and most of the weaker one's), and, where the row asks, the current
// of a mesh refined to a neighbour ratio of 1.1 at terminations of 1e-7 kT within 1e-3, or the same
// on the generator's mesh held, whose current is the adaptive run's within the meshes' errors.
TEST_P(TandemShortCircuit, IsReachedAndCarriesTheWeakerSubCellsCurrentThroughTheStack)
{
    const Tandem& t = GetParam();
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/" + t.def + ".def");
    ASSERT_FALSE(cell.empty());
    auto given = std::async(std::launch::async, [&] { return Solve(program, "given", cell); });
    BandRun f, h;
    if (t.againstFine) f = Solve(program, "fine", Refined(cell));
    if (t.onHeldMesh) h = Solve(program, "held", cell, "set numerical.recalculate_mesh 0\n");
    const BandRun g = given.get();
    ASSERT_EQ(g.status, 0) << g.log;
    std::vector<const BandRun*> runs{&g};
    if (t.againstFine) {
        ASSERT_EQ(f.status, 0) << f.log;
        runs.push_back(&f);
    }
    if (t.onHeldMesh) {
        ASSERT_EQ(h.status, 0) << h.log;
        // The generator's mesh, not one the run formed.
        ASSERT_LT(h.rows.size(), g.rows.size()) << h.log;
        runs.push_back(&h);
    }
    for (const BandRun* run : runs) {
        ASSERT_GT(run->rows.size(), 100u) << run->log;
        // The current that enters at the back contact leaves at the front one. Inside, the heavily doped
        // layers' majority fluxes are differences of densities far larger than the current, which the
        // band file's columns do not resolve; the contacts' rows do.
        const double j = run->rows.front()[kJtot];
        EXPECT_LT(j, 0.0);
        EXPECT_NEAR(run->rows.back()[kJtot], j, 1e-4 * std::fabs(j));
        // The cumulative generation runs from the lit (right) side: what each sub-cell's layers generate.
        const auto generatedFrom = [&](double x) {
            const auto at = std::min_element(run->rows.begin(), run->rows.end(), [&](const auto& a, const auto& b) {
                return std::fabs(a[kX] - x) < std::fabs(b[kX] - x);
            });
            return (*at)[kGenerated];
        };
        const double bottom = run->rows.front()[kGenerated] - generatedFrom(t.bottomEnd);
        const double top = generatedFrom(t.topStart) - run->rows.back()[kGenerated];
        const double weaker = std::min(bottom, top);
        EXPECT_LT(-j, weaker) << "bottom " << bottom << ", top " << top << " mA/cm2";
        EXPECT_GT(-j, t.leastCollected * weaker) << "bottom " << bottom << ", top " << top << " mA/cm2";
    }
    if (t.againstFine) EXPECT_NEAR(g.rows.front()[kJtot], f.rows.front()[kJtot], 1e-3 * std::fabs(f.rows.front()[kJtot]));
    if (t.onHeldMesh)
        EXPECT_NEAR(h.rows.front()[kJtot], g.rows.front()[kJtot], kHeldMeshError * std::fabs(g.rows.front()[kJtot]));
}

INSTANTIATE_TEST_SUITE_P(
    Tandems, TandemShortCircuit,
    ::testing::Values(Tandem{"si_top_0_2", "tandem_dense_defect", "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal "
                                                                  "1e20\nset layer5.thickness 0.2\n",
                             3.2, 3.26},
                      // Top absorbers that leave the bottom cell the weaker: under weak light at 0 V the
                      // junction between the sub-cells is tied to the contacts by currents below the
                      // rounding of its layers' densities, where a light ramp at 0 V stalls.
                      Tandem{"si_top_0_8", "tandem_dense_defect", "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal "
                                                                  "1e20\nset layer5.thickness 0.8\n",
                             3.2, 3.26, false, 0.7, true},
                      Tandem{"si_top_1_2", "tandem_dense_defect", "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal "
                                                                  "1e20\nset layer5.thickness 1.2\n",
                             3.2, 3.26, false, 0.7}),
    [](const ::testing::TestParamInfo<Tandem>& i) { return std::string(i.param.label); });

namespace {

struct QERun {
    int status = -1;
    std::vector<std::vector<double>> qe;    // lambda (nm), QE (%), photon energy (eV)
    std::vector<std::vector<double>> bands; // the working point's band file
    std::string log;
};

}  // namespace

class TandemQE : public WorkingFolderTest {
protected:
    // The QE at 1000 and 1100 nm of the tandem with the dense-defect junction and a top absorber of
    // `top` um, at short circuit under AM1.5G, with the probe `probe` sets ("photonflux 3e16": photons
    // per cm2 and second; "photonpower 0.1": mW/cm2).
    QERun Measure(const std::string& program, const std::string& name, double top, const std::string& probe) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path script = folder / "run.script";
        std::ofstream(dir / "program" / "def" / (name + ".def"))
            << ReadFile(std::string(VORNA_TEST_DATA) + "/def/tandem_dense_defect.def");
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name
                              << ".def\nset layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal 1e20\n"
                                 "set layer5.thickness "
                              << top
                              << "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\n"
                                 "action light\naction spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\naction iv.doiv 0\n"
                                 "action cv.docv 0\naction cf.docf 0\naction qe.doqe 1\naction qe.startlambda 1000\n"
                                 "action qe.stoplambda 1100\naction qe.increment 100\naction qe.points 2\n"
                                 "set qe."
                              << probe << "\ncalculate\nsave result.qe " << name << ".qe\nsave result.eb " << name
                              << ".eb\nset quitscript.quitvorna\n";
        QERun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.qe = Table(ReadFile(dir / "program" / "results" / (name + ".qe")), "lambda(nm)");
        for (const std::vector<double>& row : Table(ReadFile(dir / "program" / "results" / (name + ".eb")), "x(um)"))
            if (row.size() > kJtot) r.bands.push_back(row);
        return r;
    }
};

// A two-terminal tandem's QE is measured under the bias light: the stack lit, each sub-cell limited as the
// other lets it, the probe a small addition (here 3e16 photons per cm2 and second, 4.8 mA/cm2, a tenth of
// the bias light's current). At 1000 and 1100 nm only the silicon bottom cell absorbs (the top cell's gap
// is 1.75 eV, 708 nm). Where the bottom cell limits the stack (a 0.8 um top absorber), the probe's
// carriers that the bottom cell collects pass the stack: its QE is the bottom cell's collection, well
// above zero and at most every photon. Where the top cell limits it (0.2 um), the bottom cell's extra
// carriers only bias it further forward and the stack's current barely follows them: a QE far below the
// bottom-limited stack's. Either working point carries one current through the stack: the same at both
// contacts.
TEST_F(TandemQE, FollowsTheSubCellThatLimitsTheStack)
{
    const std::string program = OwnProgram(dir / "program");
    const std::string photons = "photonflux 3e16";
    auto topLimited = std::async(std::launch::async, [&] { return Measure(program, "top_limited", 0.2, photons); });
    const QERun bottom = Measure(program, "bottom_limited", 0.8, photons);
    const QERun top = topLimited.get();
    for (const QERun* run : {&bottom, &top}) {
        ASSERT_EQ(run->status, 0) << run->log;
        ASSERT_EQ(run->qe.size(), 2u) << run->log;
        ASSERT_GT(run->bands.size(), 100u) << run->log;
        const double j = run->bands.front()[kJtot];
        EXPECT_LT(j, 0.0);
        EXPECT_NEAR(run->bands.back()[kJtot], j, 1e-3 * std::fabs(j));
        for (const std::vector<double>& row : run->qe) {
            EXPECT_GE(row[1], 0.0) << row[0] << " nm";
            EXPECT_LE(row[1], 100.0) << row[0] << " nm";
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(bottom.qe[i][0]);
        EXPECT_GT(bottom.qe[i][1], 10.0);
        EXPECT_LT(top.qe[i][1], 0.2 * bottom.qe[i][1]);
    }
}

// A probe of 0.1 mW/cm2 (some 0.08 mA/cm2 of photon current, a 160th of the stack's) is a small signal:
// its QE is the limit that stronger probes approach as they weaken, each moving the working point by
// its own light. Where the bottom cell limits the stack, the QE of a probe of N photons per cm2 and
// second falls smoothly with N (65.29 % at 1000 nm for 3e15, 65.24 % for 3e16): the line through the
// QE of 3e15 and 1e16, taken to the weak probe's photons, meets the weak probe's QE within the 0.01
// points the QE is given to (the line's own curvature leaves some 2e-3 points there). A weak probe
// whose QE is given must be the cell's, not a result the stronger probes disown.
TEST_F(TandemQE, WeakProbeMeetsTheLimitOfStrongerOnes)
{
    const std::string program = OwnProgram(dir / "program");
    auto lower = std::async(std::launch::async, [&] { return Measure(program, "n3e15", 0.8, "photonflux 3e15"); });
    auto upper = std::async(std::launch::async, [&] { return Measure(program, "n1e16", 0.8, "photonflux 1e16"); });
    const QERun weak = Measure(program, "weak", 0.8, "photonpower 0.1");
    const QERun a = lower.get(), b = upper.get();
    for (const QERun* run : {&weak, &a, &b}) {
        ASSERT_EQ(run->status, 0) << run->log;
        ASSERT_EQ(run->qe.size(), 2u) << run->log;
        ASSERT_GT(run->bands.size(), 100u) << run->log;
        const double j = run->bands.front()[kJtot];
        EXPECT_NEAR(run->bands.back()[kJtot], j, 1e-3 * std::fabs(j));
    }
    const double power = 0.1 * kMilliwattPerSquareCentimetreToWattPerSquareMetre;   // W/m2
    constexpr double kLower = 3e15, kUpper = 1e16;   // photons per cm2 and second
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(weak.qe[i][0]);
        const double photons = power * kPhotonsPerJouleNm * weak.qe[i][0] * kPerSquareMetreToPerSquareCentimetre;
        const double limit = a.qe[i][1] + (a.qe[i][1] - b.qe[i][1]) * (kLower - photons) / (kUpper - kLower);
        EXPECT_GT(weak.qe[i][1], 10.0);
        EXPECT_LT(weak.qe[i][1], 100.0);
        EXPECT_NEAR(weak.qe[i][1], limit, 0.01);
    }
}
