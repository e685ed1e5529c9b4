// VORNA - one-dimensional thin-film device simulator
// States the voltage steps used to fail to reach, or left short of a solution, run headless: a plain
// n+/p silicon diode far in reverse bias (its C-V to 1 V); the CdTe cell written window-first, lit
// and dark, whose electrons near its SnO2 contact the carrier variable's offset used to hide in
// reverse bias; the silicon cell whose front contact inverts the emitter beside it; the CdTe cell
// whose back contact bars the holes, dark, in steps of 0.1 V; and a C-V sweep that is cut by a
// point it cannot reach ends with 2, as an I-V sweep does.
// The answers are judged by physics: the apparent doping of a one-sided junction, the balance of
// the terminal current against recombination and generation, and the short-circuit current of the
// same cell built in the other order.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"
#include "model/physical_constants.h"

namespace {

namespace fs = std::filesystem;

const std::string kShippedSilicon = std::string(VORNA_SOURCE_DIR) + "/data/def/Si_pn_homojunction.def";
const std::string kShippedCdTe = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";
const std::string kWindowFirst = std::string(VORNA_TEST_DATA) + "/def/window_left.def";
const std::string kInvertingFront = std::string(VORNA_TEST_DATA) + "/def/schottky_front.def";
const std::string kZener = std::string(VORNA_TEST_DATA) + "/def/zener_si.def";
const std::string kBarredCdTe = std::string(VORNA_TEST_DATA) + "/def/back_barrier_cdte_1e17.def";
// The shipped silicon cell made a plain n+/p diode: 0.3 um at 5e18 cm-3, 20 um at 5e16 cm-3,
// flat-band contacts.
const std::string kPlainDiode =
    "set layer1.thickness 0.3\nset layer1.ND 5e+18\nset layer1.NA 0\nset layer2.thickness 20\nset layer2.ND 0\n"
    "set layer2.NA 5e+16\nset contactleft.flat.on\nset contactright.flat.on\n";
const std::string kSun = "action light\naction spectrumfile AM1_5G 1 sun.spe\n";

// The I-V actions from `start` to `stop` in `points` points, no C-V.
std::string Curve(double start, double stop, int points)
{
    std::ostringstream s;
    s << "action iv.doiv 1\naction iv.startV " << start << "\naction iv.stopV " << stop << "\naction iv.points "
      << points << "\naction cv.docv 0\n";
    return s.str();
}

// Every row of an I-V table carries the current its recombination and generation say (current
// continuity summed over the device): the terminal current jtot equals j_total_rec - j_total_gen,
// counted in the direction `sense` of the contacts' types, within `within` of the largest of the three.
void ExpectBalance(const std::vector<std::vector<double>>& rows, double sense, double within)
{
    for (const auto& r : rows) {
        ASSERT_GE(r.size(), 4u);
        const double largest = std::max({std::fabs(r[1]), std::fabs(r[2]), std::fabs(r[3])});
        EXPECT_NEAR(r[1], sense * (r[2] - r[3]), within * largest)
            << "at " << r[0] << " V: jtot " << r[1] << ", j_total_rec " << r[2] << ", j_total_gen " << r[3];
    }
}

// The lines of a sweep's script after its definition is loaded: the action, the calculation and the
// saves of `files` (kinds of result: iv, cv) as <name>.<kind>.
std::string Sweep(const std::string& actions, const std::vector<std::string>& files, const std::string& name)
{
    std::string s = "clear action\naction workingpoint.temperature 300\naction workingpoint.voltage 0\n" + actions +
                    "action cf.docf 0\naction qe.doqe 0\ncalculate\n";
    for (const std::string& kind : files) s += "save result." + kind + " " + name + "." + kind + "\n";
    return s + "set quitscript.quitvorna\n";
}

struct Outcome {
    int status = -1;
    std::string log;
};

}  // namespace

class ReachedStates : public WorkingFolderTest {
protected:
    // Runs the script `body` (after "load definition <definition>") in the folder `name`.
    Outcome Script(const std::string& name, const std::string& definition, const std::string& body)
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path script = folder / "run.script";
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << definition << "\n" << body;
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + script.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        return r;
    }
    std::string Result(const std::string& file) const { return ReadFile(dir / "program" / "results" / file); }
};

// The shipped silicon cell made a plain n+/p diode (0.3 um at 5e18 cm-3, 20 um at 5e16 cm-3,
// flat-band contacts): its C-V from 0.6 V to 1 V reverse runs every point, and the apparent doping
// of each is the base's 5e16 cm-3 within 3 % (a one-sided junction reads about 2 % low: the heavy
// side's electrons screen part of the bias), with the capacitance falling as the depletion widens.
TEST_F(ReachedStates, TheDiodesCapacitanceRunsToOneVoltReverse)
{
    const std::string body =
        kPlainDiode +
        Sweep("action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0.6\naction cv.stopV 1\n"
              "action cv.points 5\naction workingpoint.frequency 10000\n",
              {"cv"}, "np_diode");
    const Outcome run = Script("np_diode", kShippedSilicon, body);
    EXPECT_EQ(run.status, 0) << run.log;
    const auto rows = Table(Result("np_diode.cv"));
    ASSERT_EQ(rows.size(), 5u) << run.log;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 5u);
        EXPECT_NEAR(rows[i][0], 0.6 + 0.1 * double(i), 1e-9);
        EXPECT_NEAR(std::fabs(rows[i][4]) / 5e16, 1.0, 3e-2) << rows[i][0];
        if (i > 0) {
            EXPECT_LT(rows[i][1], rows[i - 1][1]) << rows[i][0];
        }
    }
}

// The plain diode in reverse bias carries a saturation current of some 3e-9 mA/cm2, formed as a
// difference of carrier densities its variables hold under offsets far larger than they are. Its
// I-V from 0.2 V to 0.5 V reverse and the working points of its C-V from 0.3 V to 0.5 V are in
// balance within 1e-4 of the largest current (the left contact is n-type: the current counts
// positive into it). Points whose total current was read where only one carrier's flux resolved it
// used to print 0.2 to 4.4 times off the balance (the hole or the electron current alone), passed
// because the offsets' resolution was counted as the state's.
TEST_F(ReachedStates, TheDiodesSaturationCurrentIsInBalance)
{
    const Outcome iv = Script("saturation_iv", kShippedSilicon,
                              kPlainDiode + Sweep("action dark\n" + Curve(0.2, 0.5, 16), {"iv"}, "saturation"));
    EXPECT_EQ(iv.status, 0) << iv.log;
    const auto ivRows = Table(Result("saturation.iv"));
    ASSERT_EQ(ivRows.size(), 16u) << iv.log;
    ExpectBalance(ivRows, -1.0, 1e-4);

    const Outcome cv = Script("saturation_cv", kShippedSilicon,
                              kPlainDiode + Sweep("action dark\naction iv.doiv 0\naction cv.docv 1\n"
                                                  "action cv.startV 0.3\naction cv.stopV 0.5\naction cv.points 5\n"
                                                  "action workingpoint.frequency 10000\n",
                                                  {"cv"}, "saturation"));
    EXPECT_EQ(cv.status, 0) << cv.log;
    const auto cvRows = Table(Result("saturation.cv"));
    ASSERT_EQ(cvRows.size(), 5u) << cv.log;
    // v, C, G, W, Napp, jtot, then the bulk, interface and the two contacts' minority currents whose
    // sum is j_total_rec (dark: no generation).
    std::vector<std::vector<double>> balance;
    for (const auto& r : cvRows) {
        ASSERT_GE(r.size(), 10u);
        EXPECT_GT(r[5], 0.0) << r[0];
        balance.push_back({r[0], r[5], r[6] + r[7] + r[8] + r[9], 0.0});
    }
    ExpectBalance(balance, -1.0, 1e-4);
}

// The CdTe cell written window-first (SnO2 / CdS / CdTe, lit through the SnO2 contact on the left):
// its I-V runs to 1 V reverse, lit and dark, and every point is in balance within 1e-3. Under
// 0.68-0.76 V reverse it used to print 1.5-22 mA/cm2 lit and 1e-20 dark, where the balance said
// 27.79 and 1e-7: the electron current near the SnO2 contact read as zero, the electrons hidden
// under the offset of their variable. Its short-circuit current is the shipped cell's (the same
// layers in the other order) within 0.1 %.
TEST_F(ReachedStates, TheWindowFirstCellIsInBalanceAtEveryPoint)
{
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "light" : "dark");
        const std::string name = lit ? "window_light" : "window_dark";
        const Outcome run =
            Script(name, kWindowFirst, Sweep((lit ? kSun : std::string("action dark\n")) + Curve(0, 1, 26), {"iv"}, name));
        EXPECT_EQ(run.status, 0) << run.log;
        const auto rows = Table(Result(name + ".iv"));
        ASSERT_EQ(rows.size(), 26u) << run.log;
        // The left contact is n-type: the current is counted positive into it.
        ExpectBalance(rows, -1.0, 1e-3);
    }
    const Outcome shipped = Script("shipped", kShippedCdTe,
                                   Sweep(kSun + "action illumination.fromright\n" + Curve(0, 0.1, 2), {"iv"}, "shipped"));
    ASSERT_EQ(shipped.status, 0) << shipped.log;
    const auto window = Table(Result("window_light.iv"));
    const auto reference = Table(Result("shipped.iv"));
    ASSERT_FALSE(window.empty());
    ASSERT_FALSE(reference.empty());
    ASSERT_NEAR(window[0][0], 0.0, 1e-9);
    ASSERT_NEAR(reference[0][0], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(window[0][1]) / std::fabs(reference[0][1]), 1.0, 1e-3);
}

// The shipped CdTe cell with a 0.5 eV barrier for holes at its back contact (work function 5.4 eV),
// dark, from 0 to 1.2 V in steps of 0.1 V: every step runs, every row is in balance within 1e-4, and
// nothing is reported. The step to 1.2 V used to end with the mesh full: a coupled loop tried on the
// way wandered and re-meshed to the 1000 points the mesh holds before it failed, and the solve,
// going on from the state before it, kept that mesh and reported it full.
TEST_F(ReachedStates, TheBackBarrierCellsDarkStepsKeepNoMeshOfAFailedLoop)
{
    const Outcome run = Script("back_barrier", kShippedCdTe,
                               Sweep("set contactleft.work 5.4\naction dark\n" + Curve(0, 1.2, 13), {"iv"}, "back_barrier"));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log, "");
    const auto rows = Table(Result("back_barrier.iv"));
    ASSERT_EQ(rows.size(), 13u) << run.log;
    EXPECT_NEAR(rows.back()[0], 1.2, 1e-9);
    EXPECT_GT(rows.back()[1], 0.0);
    ExpectBalance(rows, 1.0, 1e-4);
}

// A CdTe cell (1e17 cm-3) whose back contact bars the holes by 0.8 eV, lit at 250 K: the solve under
// the full light from the dark state fails, and the light ramp that follows reaches the short
// circuit. The pass is a success: it ends 0 with nothing reported (the failed first try used to be
// reported as a convergence failure, exit 1, though every row was there), and the rows about the
// short circuit are the device's: in balance, the current at 0 V most of the generated current.
TEST_F(ReachedStates, AShortCircuitTheLightRampReachesIsNoFailure)
{
    const Outcome run = Script("barred_cold", kBarredCdTe,
                               Sweep("action workingpoint.temperature 250\n" + kSun + Curve(-0.1, 0.1, 3), {"iv"},
                                     "barred_cold"));
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log, "");
    const auto rows = Table(Result("barred_cold.iv"));
    ASSERT_EQ(rows.size(), 3u) << run.log;
    ExpectBalance(rows, 1.0, 1e-4);
    const std::vector<double>& sc = rows[1];
    EXPECT_NEAR(sc[0], 0.0, 1e-9);
    EXPECT_LT(sc[1], -0.9 * sc[3]);
    EXPECT_GT(sc[1], -sc[3]);
}

// The shipped silicon cell with its front contact at a fixed work function of 4.85 eV, which inverts
// the n emitter beside it: its I-V runs to 0.7 V, lit and dark, every point in balance within 1e-3.
// From 0.54 V on, lit, the hole flux into that contact (a small difference of large hole densities)
// used to stray from the balance by up to 0.8 of the largest current, the rows of every equation
// holding to their own terms.
TEST_F(ReachedStates, TheInvertingFrontContactIsInBalanceAtEveryPoint)
{
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "light" : "dark");
        const std::string name = lit ? "front_light" : "front_dark";
        const Outcome run =
            Script(name, kInvertingFront, Sweep((lit ? kSun : std::string("action dark\n")) + Curve(0, 0.7, 36), {"iv"}, name));
        EXPECT_EQ(run.status, 0) << run.log;
        const auto rows = Table(Result(name + ".iv"));
        ASSERT_EQ(rows.size(), 36u) << run.log;
        ExpectBalance(rows, 1.0, 1e-3);
    }
}

// A C-V sweep cut by a point that cannot be reached (the shipped silicon cell at 20 V reverse: a
// potential beyond what the variables can represent) ends with 2, its points up to the cut kept.
TEST_F(ReachedStates, ACutCapacitanceSweepEndsWith2)
{
    const Outcome run = Script("cut", kShippedSilicon,
                           Sweep("action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\n"
                                 "action cv.stopV -40\naction cv.points 3\naction workingpoint.frequency 10000\n",
                                 {"cv"}, "cut"));
    EXPECT_EQ(run.status, 2) << run.log;
    EXPECT_NE(run.log.find("C(V) calculation cut at V = 0.000000 Volt"), std::string::npos) << run.log;
    const auto rows = Table(Result("cut.cv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0][0], 0.0, 1e-9);
}

// A C-f is calculated on the mesh a C-V sweep through its working point would hold it on, made by a
// walk of 0.1 V steps from 0 V to 0.5 V beyond it. The n+/p diode at 1.5 V reverse: its walk reaches
// 2 V. Either every step of the walk converges, and the capacitance is the junction's (the apparent
// doping between 1.2 V and 1.5 V is the base's 5e16 cm-3 within 3 %), or a step fails and no C-f is
// given: the run ends with 2 and names the step. A capacitance on the mesh of a walk cut short is
// neither (it differs from the whole walk's by the mesh alone).
TEST_F(ReachedStates, ACapacitanceIsOnTheMeshOfTheWholeWalkOrNotGiven)
{
    const std::string diode = kPlainDiode;
    const auto cf = [&](const std::string& name, double volts) {
        const std::string body = diode + "clear action\naction workingpoint.temperature 300\naction dark\n" +
                                 "action workingpoint.voltage " + std::to_string(volts) + "\n" +
                                 "action workingpoint.frequency 100\naction iv.doiv 0\naction cv.docv 0\n"
                                 "action cf.docf 1\naction cf.startf 100\naction cf.stopf 1000\n"
                                 "action cf.totalpoints 2\naction qe.doqe 0\ncalculate\nsave result.cf " +
                                 name + ".cf\nset quitscript.quitvorna\n";
        return Script(name, kShippedSilicon, body);
    };
    // C at 100 Hz in F/cm2, or NaN where the file holds none.
    const auto capacitance = [&](const std::string& name) {
        const auto rows = Table(Result(name + ".cf"), "f(Hz)");
        return rows.empty() || rows[0].size() < 2 ? NAN : rows[0][1] * 1e-9;
    };
    const Outcome nearer = cf("cf_1_2", 1.2);
    ASSERT_EQ(nearer.status, 0) << nearer.log;
    const double c12 = capacitance("cf_1_2");
    ASSERT_TRUE(c12 > 0.0);
    const Outcome far = cf("cf_1_5", 1.5);
    const double c15 = capacitance("cf_1_5");
    if (far.status == 0) {
        // 1/C^2 = 2 (Vbi + V - 2kT/q) / (q eps N): the doping from its slope.
        const double eps = 11.9 * kVacuumPermittivity * 1e-2;   // F/cm
        const double slope = (1.0 / (c15 * c15) - 1.0 / (c12 * c12)) / 0.3;
        EXPECT_NEAR(2.0 / (kElementaryCharge * eps * slope) / 5e16, 1.0, 3e-2) << c12 << " " << c15;
    } else {
        EXPECT_EQ(far.status, 2) << far.log;
        EXPECT_TRUE(std::isnan(c15)) << c15;
        const std::size_t at = far.log.find("Convergence failure at V = ");
        ASSERT_NE(at, std::string::npos) << far.log;
        EXPECT_NE(far.log.find("on the walk that meshes the working point", at), std::string::npos) << far.log;
        const double refused = std::atof(far.log.c_str() + at + std::string("Convergence failure at V = ").size());
        EXPECT_GT(refused, 1.5) << far.log;
        EXPECT_LE(refused, 2.0 + 1e-9) << far.log;
    }
}

// A p+/n+ silicon junction (1e19 cm-3 each side) with band-to-band tunnelling, a Zener diode, in the
// dark: its C-V runs every point from 0.5 V forward to 3 V reverse, where the tunnel current is some
// 67 A/cm2 (the carrier loops once stopped at 1.25 V reverse, and a point's small-signal solve took
// minutes), and the junction's capacitance is its depletion capacitance: the apparent doping of a
// symmetric junction is Na Nd / (Na + Nd) = 5e18 cm-3, within 3 %, and C falls as the bias goes
// into reverse.
TEST_F(ReachedStates, TheZenerDiodesCapacitanceRunsToThreeVoltsReverse)
{
    const Outcome run = Script("zener", kZener,
                               Sweep("action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV -3\n"
                                     "action cv.stopV 0.5\naction cv.points 15\n",
                                     {"cv"}, "zener"));
    ASSERT_EQ(run.status, 0) << run.log;
    const auto rows = Table(Result("zener.cv"));
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_NEAR(rows.front()[0], -3.0, 1e-9);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_GE(rows[k].size(), 6u);
        EXPECT_NEAR(rows[k][4] / 5e18, 1.0, 0.03) << "at " << rows[k][0] << " V";
        if (k > 0) {
            EXPECT_GT(rows[k][1], rows[k - 1][1]) << "at " << rows[k][0] << " V";
        }
    }
    // The tunnel current at 3 V reverse (mA/cm2).
    EXPECT_LT(rows.front()[5], -1e4);
}
