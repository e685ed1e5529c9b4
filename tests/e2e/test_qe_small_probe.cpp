// VORNA - one-dimensional thin-film device simulator
// A QE is the cell's own answer to its probe: QE = dJ / (q N), the change of the short-circuit current
// that the probe's N photons per m2 and second bring. On a cell with intraband tunnelling through a
// barrier (tests/data/def/tunnel_barrier_probe.def) a probe at the bottom of its range (1.014e10)
// once gave -3.27e5 % at 900 nm with exit 0: the reference state's current was taken as known when a
// tighter solve merely repeated it without a step, 5e-7 mA/cm2 off, three thousand times the probe's
// current. Now the small probe gives the QE of a probe in the linear range or the run ends with 1 or
// more; and a QE point equals the difference of two DC currents computed apart, with and without
// the probe's light as a line of the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/keyed_line.h"
#include "../common/program_folder.h"
#include "../common/qe_column.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "model/physical_constants.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_SOURCE_DIR) + "/tests/data/def/tunnel_barrier_probe.def";
const std::string kSun = std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe";
const std::vector<double> kWavelengths = {500.0, 900.0};   // nm: absorbed near the front, and deep

// The short-circuit current (mA/cm2) of a saved I-V result; NaN without one.
double Jsc(const std::string& file)
{
    const std::size_t at = file.find("\nJsc =");
    if (at == std::string::npos) return std::nan("");
    return std::stod(file.substr(at + 7));
}

}  // namespace

class QESmallProbe : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        OwnProgram(dir / "program");
        cell = ReadFile(kCell);
        ASSERT_FALSE(cell.empty());
    }
    fs::path Def(const std::string& name) const { return dir / "program" / "def" / name; }

    // The QE at 500 and 900 nm at short circuit under AM1.5G with a probe of `photons` per m2 and s.
    int QE(const std::string& photons, std::vector<double>& qe)
    {
        const std::string name = "probe_" + photons + ".def";
        std::ofstream(Def(name)) << WithLine(cell, "number of photons", photons);
        const fs::path result = dir / ("probe_" + photons + ".qe");
        const int status = run("set errorhandling.overwritefile\nload definition " + name +
                               "\naction light\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
                               "action qe.doqe 1\naction qe.startlambda 500\naction qe.stoplambda 900\n"
                               "action qe.points 2\ncalculate\nsave result.qe " + result.string() + "\n");
        qe = QEColumn(ReadFile(result));
        return status;
    }

    // Jsc (mA/cm2) under the spectrum file `spectrum` (in the program's spectrum folder), the states
    // solved to 1e-9 kT.
    double DcJsc(const std::string& spectrum)
    {
        std::string tight = cell;
        for (const char* key : {"termination_psi", "termination_Fn", "termination_Fp"})
            tight = WithLine(tight, key, " 1.00e-09 units kT");
        std::ofstream(Def("tight.def")) << tight;
        const fs::path result = dir / "dc.iv";
        const int status = run("set errorhandling.overwritefile\nload definition tight.def\naction light\n"
                               "action spectrumfile " + spectrum +
                               "\naction iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.01\naction iv.points 2\n"
                               "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\nsave result.iv " +
                               result.string() + "\n");
        EXPECT_EQ(status, 0) << log;
        return Jsc(ReadFile(result));
    }

    // AM1.5G with `photons` per m2 and s more in its line at `lambda` (nm), as the file `name`.
    void SunWithLine(const std::string& name, double lambda, double photons) const
    {
        std::istringstream in(ReadFile(kSun));
        std::ofstream out(dir / "program" / "spectrum" / name);
        std::string line;
        bool found = false;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            double l = 0.0, power = 0.0;
            if (fields >> l >> power && l == lambda) {
                const double probe = photons / (kPhotonsPerJouleNm * lambda);   // W/m2, as the probe's
                char text[64];
                std::snprintf(text, sizeof text, "%g\t%.10e", lambda, power + probe);
                line = text;
                found = true;
            }
            out << line << '\n';
        }
        EXPECT_TRUE(found) << lambda;
    }

    std::string cell;
};

// The probes at the bottom of their range (1e6 photons per cm2 and second, 1.014e6 and 2e6) give
// the QE of a probe well inside the linear range (1e16 per m2 and s, a millionth of the bias light's
// photons) within 0.01 points, as the sweep promises, or the run says so and ends with 1 or more;
// never a number off by more with exit 0 (1e6 once gave a QE 0.19 points off, 2e6 0.035).
TEST_F(QESmallProbe, GivesTheLinearQEOrSaysSo)
{
    std::vector<double> linear;
    ASSERT_EQ(QE("1e16", linear), 0) << log;
    ASSERT_EQ(linear.size(), kWavelengths.size());
    for (double qe : linear) ASSERT_TRUE(qe > 90.0 && qe <= 100.0) << qe;
    for (const char* photons : {"1e10", "1.014e10", "2e10"}) {
        SCOPED_TRACE(photons);
        std::vector<double> small;
        const int status = QE(photons, small);
        if (status != 0) {
            EXPECT_NE(log.find("does not resolve so small a probe"), std::string::npos) << log;
            continue;
        }
        ASSERT_EQ(small.size(), kWavelengths.size()) << log;
        for (std::size_t w = 0; w < kWavelengths.size(); ++w)
            EXPECT_NEAR(small[w], linear[w], 0.01) << kWavelengths[w] << " nm";
    }
}

// QE = dJ / (q N): a probe of 1e19 photons per m2 and s (0.16 mA/cm2 of photon current) gives the QE
// that the short-circuit currents under AM1.5G with and without that line added give, each solved
// apart, within 0.01 points.
TEST_F(QESmallProbe, IsTheDifferenceOfTwoDcCurrents)
{
    constexpr double kPhotons = 1e19;
    std::vector<double> qe;
    ASSERT_EQ(QE("1e19", qe), 0) << log;
    ASSERT_EQ(qe.size(), kWavelengths.size());
    const double dark = DcJsc("AM1_5G 1 sun.spe");
    ASSERT_TRUE(dark > 30.0) << dark;
    const double photonCurrent = kElementaryCharge * kPhotons * 0.1;   // mA/cm2
    for (std::size_t w = 0; w < kWavelengths.size(); ++w) {
        const std::string name = "line" + std::to_string(w) + ".spe";
        SunWithLine(name, kWavelengths[w], kPhotons);
        const double lit = DcJsc(name);
        const double dcQE = 100.0 * (lit - dark) / photonCurrent;
        EXPECT_NEAR(qe[w], dcQE, 0.01) << kWavelengths[w] << " nm";
    }
}
