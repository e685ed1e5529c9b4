// The result files of a headless run of the shipped CdTe cell describe what was computed: after an
// I-V sweep cut by a convergence failure the energy-band file shows the last point solved, no file
// holds a number that is not one, and the generation current of the curve balances the current
// delivered and the current lost to recombination. Every shipped cell swept over the action panel's
// own I-V range gives a whole curve through its open-circuit voltage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../common/program_folder.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

class ShippedCellRun : public WorkingFolderTest {
protected:
    // Runs the shipped cell with an I-V sweep from 0 V to `stop` in `points` points and saves the
    // .iv and .eb files in the test's folder (`extra` lines before the calculation and after the
    // saves). The exit status of the run.
    int Run(double stop, int points, const std::string& before = "", const std::string& after = "")
    {
        std::ostringstream range;
        range << "action iv.startV 0\n"
              << "action iv.stopV " << stop << "\n"
              << "action iv.increment " << stop / (points - 1) << "\n"
              << "action iv.points " << points << "\n";
        return RunCell("CdTe_SnO2_CdS_CdTe.def", range.str() + before, after);
    }
    // Runs the named shipped cell's I-V sweep over the range the action panel starts with.
    int RunOverTheDefaultRange(const std::string& definition) { return RunCell(definition, "", ""); }
    // The cell under the standard spectrum at 300 K and 0 V with only its I-V sweep switched on;
    // `before` goes in front of the calculation, `after` behind the saves.
    int RunCell(const std::string& definition, const std::string& before, const std::string& after)
    {
        std::ostringstream script;
        script << "set errorhandling.overwritefile\n"
               << "load definition " << definition << "\n"
               << "action workingpoint.temperature 300\n"
               << "action workingpoint.voltage 0\n"
               << "action light\n"
               << "action spectrumfile AM1_5G 1 sun.spe\n"
               << "action spectrumcutoff.off\n"
               << "action intensity.ND 0\n"
               << "action illumination.fromright\n"
               << "action iv.doiv 1\n"
               << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
               << before
               << "calculate\n"
               << "save result.iv " << (dir / "run.iv").string() << "\n"
               << "save result.eb " << (dir / "run.eb").string() << "\n"
               << after
               << "set quitscript.quitvorna\n";
        std::ofstream(dir / "run.script") << script.str();
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / "run.script").string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The rows of the I-V table: voltage, jtot, j_total_rec, j_total_gen.
    static std::vector<std::vector<double>> Curve(const std::string& iv)
    {
        std::vector<std::vector<double>> rows;
        const auto lines = Lines(iv);
        std::size_t k = 0;
        while (k < lines.size() && lines[k].rfind("    v(V)", 0) != 0) ++k;
        for (k += 2; k < lines.size() && !lines[k].empty(); ++k) {
            std::istringstream in(lines[k]);
            std::vector<double> r(4);
            for (double& v : r) in >> v;
            rows.push_back(r);
        }
        return rows;
    }
    static double Labelled(const std::string& text, const std::string& label)
    {
        const auto at = text.find(label + "\t");
        return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 1);
    }
};

bool HoldsNonNumber(const std::string& text)
{
    for (const char* word : {"nan", "inf", "NaN"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

// A reverse sweep far beyond what the solver follows in 1 V steps: it is cut at a convergence
// failure, and the files describe the last voltage solved, not the failed iterate.
TEST_F(ShippedCellRun, ASweepCutByAFailureLeavesTheLastSolvedStateInTheEnergyBandFile)
{
    ASSERT_NE(Run(-30.0, 31), -1);
    const std::string log = Read("VORNAErrorLogFile.log");
    const auto cut = log.find("I(V) calculation cut at V = ");
    ASSERT_NE(cut, std::string::npos) << "the sweep was expected to be cut by a convergence failure:\n" << log;
    const double cutAt = std::atof(log.c_str() + cut + 28);

    const std::string iv = Read("run.iv"), eb = Read("run.eb");
    const auto curve = Curve(iv);
    ASSERT_GE(curve.size(), 2u);
    // The sweep runs from 0 V downwards: its last point solved is its lowest voltage.
    EXPECT_NEAR(curve.back()[0], cutAt, 1e-6);
    EXPECT_NEAR(Labelled(eb, "Band diagramme at actual bias voltage"), cutAt, 1e-4);
    EXPECT_EQ(eb.find("did not converge"), std::string::npos);
    EXPECT_FALSE(HoldsNonNumber(eb));
    EXPECT_FALSE(HoldsNonNumber(iv));
}

// Charge conservation along the curve: what the light generates in the device is either delivered
// at the contacts or recombines, at every voltage, so the generation current of the table, taken on
// the mesh of the solved states, is the sum of the other two.
TEST_F(ShippedCellRun, GenerationCurrentOfTheCurveIsDeliveredPlusRecombinedCurrent)
{
    ASSERT_EQ(Run(1.0, 51), 0);
    const auto curve = Curve(Read("run.iv"));
    ASSERT_EQ(curve.size(), 51u);
    for (const auto& r : curve) {
        const double J = r[1], recombined = r[2], generated = r[3];
        EXPECT_NEAR(generated, -J + recombined, 1e-4 * generated) << "V = " << r[0];
    }
}

// The quantum efficiency of the cell from a script: one row per wavelength, each photon counted at
// most once (0 <= QE <= 100 %), nothing collected below the CdTe gap (about 855 nm), and the photon
// energy column the wavelength's; the table names the probe it was calculated with, in the unit the
// script gave it.
TEST_F(ShippedCellRun, AQuantumEfficiencySweepFromAScriptWritesItsTable)
{
    const std::string qe = (dir / "run.qe").string();
    ASSERT_EQ(Run(0.1, 2,
                  "action qe.doqe 1\naction qe.startlambda 300\naction qe.stoplambda 950\n"
                  "action qe.increment 50\nset qe.photonpower 0.1\n",
                  "save result.qe " + qe + "\n"),
              0)
        << Read("VORNAErrorLogFile.log");
    const auto lines = Lines(Read("run.qe"));
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("  lambda(nm)", 0) != 0) ++k;
    ASSERT_GT(k, 0u);
    EXPECT_EQ(lines[k - 1], "QE probe: constant power of 1.000e-01 mW/cm2 at every wavelength");
    std::vector<std::vector<double>> rows;
    for (k += 2; k < lines.size() && !lines[k].empty(); ++k) {
        std::istringstream in(lines[k]);
        std::vector<double> r(3);
        for (double& v : r) in >> v;
        rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 14u);
    double highest = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double lambda = rows[i][0], QE = rows[i][1], hv = rows[i][2];
        EXPECT_NEAR(lambda, 300.0 + 50.0 * i, 1e-6);
        EXPECT_NEAR(hv * lambda, 1239.977, 1e-3);
        EXPECT_GE(QE, -0.01) << lambda;
        EXPECT_LE(QE, 100.0) << lambda;
        if (lambda >= 900.0) {
            EXPECT_LT(QE, 0.5) << lambda;
        }
        highest = std::max(highest, QE);
    }
    EXPECT_GT(highest, 50.0);
}

// A new user's first I-V run of a shipped cell, from the action panel's own range (0 to 1.0 V in
// 0.05 V steps), converges at every voltage, through the open-circuit voltage, and gives a solar
// cell that obeys the limits of any cell: Voc below the absorber's gap Eg/q, a fill factor below
// the ideal diode's at that Voc (FF0 = (v - ln(v + 0.72)) / (v + 1), v = Voc / (kT/q)), and a
// short-circuit current below the ideal photocurrent, every photon absorbed in the device
// collected (the generation current of the curve).
TEST_F(ShippedCellRun, EveryShippedCellSweepsTheDefaultRangePastItsOpenCircuitVoltage)
{
    struct Cell {
        const char* definition;
        double gap;   // of the absorber, eV
    };
    const Cell cells[] = {
        {"CdTe_SnO2_CdS_CdTe.def", 1.5},
        {"CIGS_ZnO_CdS_CIGS.def", 1.15},
        {"Si_pn_homojunction.def", 1.12},
    };
    const double kT = 0.025852;   // eV, at 300 K
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.definition);
        fs::remove(dir / "VORNAErrorLogFile.log");
        ASSERT_EQ(RunOverTheDefaultRange(c.definition), 0) << Read("VORNAErrorLogFile.log");
        const std::string iv = Read("run.iv");
        const auto curve = Curve(iv);
        ASSERT_EQ(curve.size(), 21u);
        EXPECT_NEAR(curve.front()[0], 0.0, 1e-9);
        EXPECT_NEAR(curve.back()[0], 1.0, 1e-9);
        EXPECT_FALSE(HoldsNonNumber(iv));

        const double Voc = Labelled(iv, "Voc ="), Jsc = Labelled(iv, "Jsc ="), FF = Labelled(iv, "FF =");
        const double Pmax = Labelled(iv, "V_MPP =") * Labelled(iv, "J_MPP =");
        EXPECT_NEAR(Jsc, -curve.front()[1], 1e-6 * Jsc);
        EXPECT_GT(Jsc, 0.0);
        EXPECT_LT(Jsc, curve.front()[3]);
        EXPECT_GT(Voc, 0.0);
        EXPECT_LT(Voc, c.gap);
        EXPECT_GT(FF, 25.0);
        EXPECT_NEAR(FF, 100.0 * Pmax / (Voc * Jsc), 1e-3);

        // The curve crosses J = 0 inside the range, where the printed Voc lies.
        std::size_t k = 1;
        while (k < curve.size() && curve[k][1] < 0.0) ++k;
        ASSERT_LT(k, curve.size()) << "the sweep ends before open circuit";
        EXPECT_GT(Voc, curve[k - 1][0]);
        EXPECT_LT(Voc, curve[k][0]);
        // The printed Voc comes from a parabola through three points 50 mV apart, which lies a few
        // mV below the root of an exponential (the silicon cell: 0.5885 V, against 0.5921 V from
        // 5 mV steps), and the printed FF rises by as much. Between the two points around open
        // circuit the cell is a diode, J + Jsc = J0 exp(V / n kT) with a constant n: its root,
        // taken from the logarithm, is the Voc the fill factor is held against.
        const double V1 = curve[k - 1][0], V2 = curve[k][0];
        const double a1 = std::log(curve[k - 1][1] + Jsc), a2 = std::log(curve[k][1] + Jsc);
        const double diodeVoc = V1 + (std::log(Jsc) - a1) * (V2 - V1) / (a2 - a1);
        EXPECT_NEAR(diodeVoc, Voc, 0.01);
        const double v = diodeVoc / kT;
        EXPECT_LT(100.0 * Pmax / (diodeVoc * Jsc), 100.0 * (v - std::log(v + 0.72)) / (v + 1.0));
    }
}
