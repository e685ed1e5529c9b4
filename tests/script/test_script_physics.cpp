// Physics through the script language, run by the built program on the shipped CdTe cell: the
// generation profile read by get and integrated by math gives the cell's ideal light current, and
// the largest -V J over the I-V curve read by get is the efficiency times the incident power.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "program_fixture.h"

using namespace programtest;

namespace {

constexpr double kQ = 1.602176634e-19, kH = 6.62607015e-34, kC = 299792458.0;

// q times the photon flux of the spectrum file above the photon energy Eg (eV), in mA/cm2: no cell
// with that gap can generate more.
double PhotonCurrentAbove(const fs::path& spectrum, double Eg)
{
    std::ifstream in(spectrum);
    std::string line;
    double flux = 0.0;   // per m2 and s
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        double lambda = 0, power = 0;
        if (!(cells >> lambda >> power)) continue;
        if (1239.84198 / lambda < Eg) continue;
        flux += power * lambda * 1e-9 / (kH * kC);
    }
    return kQ * flux * 0.1;
}

}  // namespace

TEST_F(ExampleRun, GenerationIntegralAndMaximumPowerThroughTheScript)
{
    std::ofstream(dir / "script" / "physics.script") << kShippedCellIV << R"(action workingpoint.temperature 300
calculate
save result.iv physics.iv
! q times the integral of G(x) over the cell (x in um, G in 1/cm3/s)
get gx xy
math integrate zxy
math max xz
! the largest -V J over the I-V curve (mA/cm2 times V)
get iv uv
math multiply wuv
math change_sign ww
math max yw
get characteristics.eta uvalue
get action.Pin.in_cell vvalue
save scriptvar physics.xls
set quitscript.quitvorna
)";
    ASSERT_EQ(Run("physics.script"), 0) << ReadFile(dir / "work" / "err.txt")
                                        << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    const std::string vars = ReadFile(dir / "results" / "physics.xls");
    const std::string iv = ReadFile(dir / "results" / "physics.iv");
    ASSERT_FALSE(vars.empty());
    ASSERT_FALSE(iv.empty());

    // integral of G dx: 1/cm3/s times um; times 1e-4 cm/um, q and 1e3 mA/A.
    const double jIdeal = ValueAfter(vars, "xvalue\t") * 1e-4 * kQ * 1e3;
    // The I-V table's fourth column at 0 V is the cell's own total generation current.
    std::istringstream rows(iv.substr(iv.find("v(V)")));
    std::string header;
    std::getline(rows, header);
    double v0 = 1, j0 = 0, r0 = 0, jgen = 0;
    rows >> v0 >> j0 >> r0 >> jgen;
    ASSERT_NEAR(v0, 0.0, 1e-12);
    EXPECT_NEAR(jIdeal, jgen, 3e-3 * jgen);
    // Generation cannot exceed the photons above the smallest band gap (1.5 eV); the CdTe cell
    // takes most of them.
    const double jPhotons = PhotonCurrentAbove(dir / "spectrum" / "AM1_5G 1 sun.spe", 1.5);
    EXPECT_LT(jIdeal, jPhotons);
    EXPECT_GT(jIdeal, 0.7 * jPhotons);

    // max(-VJ) in mW/cm2 against eta (%) times Pin (W/m2, a tenth of a mW/cm2).
    const double pmax = ValueAfter(vars, "yvalue\t");
    const double eta = ValueAfter(vars, "uvalue\t");
    const double pin = ValueAfter(vars, "vvalue\t");
    ASSERT_GT(pin, 0.0);
    EXPECT_NEAR(pmax, eta / 100.0 * pin / 10.0, 5e-3 * pmax);
    // The characteristics' maximum lies between grid points: it is never below the grid's.
    EXPECT_GE(eta / 100.0 * pin / 10.0, pmax * (1.0 - 1e-9));
}

namespace {

// The spectrum file with every power times `factor`, header lines as they are.
void ScaledSpectrum(const fs::path& from, const fs::path& to, double factor)
{
    std::ifstream in(from);
    std::ofstream out(to);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        double lambda = 0, power = 0;
        if (cells >> lambda >> power)
            out << lambda << '\t' << power * factor << '\n';
        else
            out << line << '\n';
    }
}

std::string WorkingPointScript(const std::string& spectrumLines)
{
    return "set errorhandling.overwritefile\n"
           "load definition CdTe_SnO2_CdS_CdTe.def\n"
           "action workingpoint.temperature 300\n"
           "action workingpoint.voltage 0\n"
           "action light\n"
           "action spectrumcutoff.off\n"
           "action intensity.ND 0\n"
           "action illumination.fromright\n"
           "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
           "action spectrumfile AM1_5G 1 sun.spe\n" +
           spectrumLines + "set quitscript.quitvorna\n";
}

}  // namespace

// "load spectrum" sets the spectrum the working point is calculated with. At short circuit a cell
// whose currents are linear in the light gives a current in proportion to the photon flux: a
// spectrum of half the power gives half the current, the same as "action spectrumfile" with that
// file, and the result file names it. A name that is not there is refused and the spectrum stays.
TEST_F(ExampleRun, LoadedSpectrumIsTheOneCalculated)
{
    ScaledSpectrum(dir / "spectrum" / "AM1_5G 1 sun.spe", dir / "spectrum" / "half sun.spe", 0.5);
    std::ofstream(dir / "script" / "spectra.script") << WorkingPointScript(
        "calculate\n"
        "get energybands.Jtotal_scalar xvalue\n"
        "load spectrum half sun.spe\n"
        "calculate\n"
        "get energybands.Jtotal_scalar yvalue\n"
        "save result.eb half.eb\n"
        "action spectrumfile AM1_5G 1 sun.spe\n"
        "action spectrumfile half sun.spe\n"
        "calculate\n"
        "get energybands.Jtotal_scalar zvalue\n"
        "save scriptvar spectra.xls\n");
    ASSERT_EQ(Run("spectra.script"), 0) << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    const std::string vars = ReadFile(dir / "results" / "spectra.xls");
    const double full = ValueAfter(vars, "xvalue\t"), loaded = ValueAfter(vars, "yvalue\t"),
                 action = ValueAfter(vars, "zvalue\t");
    ASSERT_GT(std::fabs(full), 1.0) << vars;   // mA/cm2
    EXPECT_NEAR(loaded / full, 0.5, 0.01);
    EXPECT_NEAR(loaded / action, 1.0, 1e-9);
    const std::string eb = ReadFile(dir / "results" / "half.eb");
    EXPECT_NE(eb.find("half sun.spe"), std::string::npos);
    EXPECT_EQ(eb.find("AM1_5G 1 sun.spe"), std::string::npos);

    std::ofstream(dir / "script" / "missing.script") << WorkingPointScript(
        "load spectrum no such sun.spe\n"
        "calculate\n"
        "get energybands.Jtotal_scalar xvalue\n"
        "save scriptvar missing.xls\n");
    EXPECT_EQ(Run("missing.script"), 1);
    EXPECT_NE(ReadFile(dir / "work" / "VORNAErrorLogFile.log").find("no such sun.spe"), std::string::npos);
    EXPECT_NEAR(ValueAfter(ReadFile(dir / "results" / "missing.xls"), "xvalue\t") / full, 1.0, 1e-9);
}
