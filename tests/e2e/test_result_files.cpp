// The result files of a headless run of the shipped CdTe cell describe what was computed: after an
// I-V sweep cut by a convergence failure the energy-band file shows the last point solved, no file
// holds a number that is not one, and the generation current of the curve balances the current
// delivered and the current lost to recombination.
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
        std::ostringstream script;
        script << "set errorhandling.overwritefile\n"
               << "load definition CdTe_SnO2_CdS_CdTe.def\n"
               << "action workingpoint.temperature 300\n"
               << "action workingpoint.voltage 0\n"
               << "action light\n"
               << "action spectrumfile AM1_5G 1 sun.spe\n"
               << "action spectrumcutoff.off\n"
               << "action intensity.ND 0\n"
               << "action illumination.fromright\n"
               << "action iv.doiv 1\n"
               << "action iv.startV 0\n"
               << "action iv.stopV " << stop << "\n"
               << "action iv.increment " << stop / (points - 1) << "\n"
               << "action iv.points " << points << "\n"
               << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
               << before
               << "calculate\n"
               << "save result.iv " << (dir / "run.iv").string() << "\n"
               << "save result.eb " << (dir / "run.eb").string() << "\n"
               << after
               << "set quitscript.quitvorna\n";
        std::ofstream(dir / "run.script") << script.str();
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" VORNA_BINARY_DIR
                                    "/vorna' '" + (dir / "run.script").string() + "' >/dev/null 2>&1";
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
// energy column the wavelength's.
TEST_F(ShippedCellRun, AQuantumEfficiencySweepFromAScriptWritesItsTable)
{
    const std::string qe = (dir / "run.qe").string();
    ASSERT_EQ(Run(0.1, 2,
                  "action qe.doqe 1\naction qe.startlambda 300\naction qe.stoplambda 950\n"
                  "action qe.increment 50\nset qe.photonpower 1\n",
                  "save result.qe " + qe + "\n"),
              0)
        << Read("VORNAErrorLogFile.log");
    const auto lines = Lines(Read("run.qe"));
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("  lambda(nm)", 0) != 0) ++k;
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
