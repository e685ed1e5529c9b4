// VORNA - one-dimensional thin-film device simulator
// The C-f sweep on solved devices, against physics:
//   - one uniformly doped layer between ohmic contacts is its resistance q mu N / d in parallel
//     with its geometric capacitance eps0 eps / d at every frequency, below and far above its
//     dielectric relaxation; the impedance of such a device lies in the fourth quadrant;
//   - admittance spectroscopy of a diode with one single-level hole trap of depth dE: the peak of
//     -omega dC/domega, plotted against E_t = kT ln(2 nu / omega) with nu = sigma v N of the trap,
//     lies at dE; over several temperatures the inflection frequency omega0 = 2 e_t follows
//     ln(omega0 / T^2) = const - dE / kT (an Arrhenius plot).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/deffile_panels.h"
#include "../solver/definition_file.h"
#include "../solver/device_fixture.h"
#include "measure/admittance.h"
#include "measure/cfsweep.h"
#include "model/actionsweeps.h"
#include "model/generation_record.h"
#include "model/nwsettings.h"
#include "model/physical_constants.h"
#include "problemfile/deffile.h"
#include "solver/calcvars.h"
#include "solver/solver.h"

namespace {

constexpr double kQ = 1.602e-19;
constexpr double kEps0 = 8.854e-12;

// A C-f sweep of the solved state cv, both corrections off; the result in display units.
std::unique_ptr<CfSweepResult> sweep(CalculationVariables& cv, double fa, double fb, int n)
{
    auto r = std::make_unique<CfSweepResult>();
    SweepAction a{1, fa, fb, n, 0};
    CfSweepSetup setup;
    SweepControl quiet;
    EXPECT_EQ(calccf(cv, a, setup, quiet, *r), 1);
    EXPECT_EQ(a.pointsComputed, n);
    return r;
}

}  // namespace

// One n-type layer between flat-band ohmic contacts, swept across its dielectric relaxation
// frequency: G = q mu N / d and C = eps0 eps / d at every frequency, in S/cm2 and nF/cm2; the
// impedance is that of the two in parallel, its phase runs from 0 to -90 degrees and never leaves
// that quadrant; the grid's ends are the frequencies asked for.
TEST(CfPhysics, UniformLayerIsAResistorBesideItsGeometricCapacitance)
{
    const testdevice::Layer n{1e-6, 0.0, 1e20, 1.2, 4.5, 10.0, 1e25, 1e25, 0.01, 0.005};
    const double wf = testdevice::flat_band_work_function(n, 300.0);
    testdevice::Device device({n}, 300.0, wf, wf);
    CellParameters& cell = device.set1->cellParas;
    cell.leftContact.Sn = cell.leftContact.Sp = cell.rightContact.Sn = cell.rightContact.Sp = 1e7;
    parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
    auto gp = std::make_unique<GenerationParameters>();
    CalculationVariables& cv = *device.cv;
    cv.mesh.n_layers = device.set3->number_of_layers;
    bepaal_intervallen(cv);
    cv.gp = gp.get();
    ASSERT_TRUE(equilibrium(cv).converged());

    const double G = kQ * n.mu_n * n.Nd / n.thickness;   // S/m2
    const double C = kEps0 * n.eps / n.thickness;        // F/m2
    const double fRelax = G / C / kTwoPi;                // about 3e11 Hz
    const double fa = 1e-3 * fRelax, fb = 1e3 * fRelax;
    const int N = 13;
    auto r = sweep(cv, fa, fb, N);
    ASSERT_EQ(r->nc, N);
    EXPECT_NEAR(r->f.front() / fa, 1.0, 1e-12);
    EXPECT_NEAR(r->f.back() / fb, 1.0, 1e-12);
    double lowest = 0.0, highest = -90.0;
    for (int i = 0; i < N; ++i) {
        EXPECT_NEAR(r->G[i] / (1e-4 * G), 1.0, 1e-3) << r->f[i];
        EXPECT_NEAR(r->C[i] / (1e5 * C), 1.0, 1e-3) << r->f[i];
        const std::complex<double> Z = 1e4 / std::complex<double>(G, kTwoPi * r->f[i] * C);   // ohm cm2
        EXPECT_NEAR(r->Zre[i] / std::abs(Z), Z.real() / std::abs(Z), 2e-3) << r->f[i];
        EXPECT_NEAR(r->Zim[i] / std::abs(Z), Z.imag() / std::abs(Z), 2e-3) << r->f[i];
        EXPECT_NEAR(r->Zmagn[i] / std::abs(Z), 1.0, 2e-3) << r->f[i];
        EXPECT_LE(r->Zphase[i], 0.0) << r->f[i];
        EXPECT_GE(r->Zphase[i], -90.0) << r->f[i];
        lowest = std::min(lowest, r->Zphase[i]);
        highest = std::max(highest, r->Zphase[i]);
    }
    // A resistor at the low end, a capacitor at the high end, -45 degrees at relaxation.
    EXPECT_GT(r->Zphase.front(), -0.1);
    EXPECT_LT(r->Zphase.back(), -89.9);
    EXPECT_NEAR(r->Zphase[N / 2], -45.0, 0.1);
}

namespace {

// The shipped silicon diode with its base thinned to 10 um and its one bulk defect made a
// single acceptor level dE above the valence band that exchanges holes only: a majority-carrier
// trap of the p-type base (2e15 cm^-3 beside 1e16 cm^-3 acceptors). Written to a definition file
// of the test's own and read as the program reads it. The level lies deep enough that its step
// (at 2 e_p, some 1e2 to 1e5 1/s) stays decades below the response of the same traps at the edge
// of the depletion region, where free holes refill them at c_p N_A (about 1e8 1/s); a shallower
// level's peak would be pulled towards that response, the more so the warmer the device.
class TrapDiode {
public:
    static constexpr double kDepth = 0.45;     // eV above E_v
    static constexpr double kSigmaP = 1e-19;   // m^2

    explicit TrapDiode(double T) : T_(T)
    {
        std::ifstream in(testdevice::program_root() + "/data/def/Si_pn_homojunction.def");
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        ok_ = !s.empty() && replace(s, "d : 1.000e-04 [m]", "d : 1.000e-05 [m]") &&
              replace(s, "type : neutral ( 1 level(s) )", "type : acceptor ( 1 level(s) )") &&
              replace(s, "Reference for defect energy :  1 ;", "Reference for defect energy :  0 ;") &&
              replace(s, "leveltype : neutral", "leveltype : 0/-") &&
              replace(s, "sigma_n : 1.000e-19", "sigma_n : 1.000e-24") &&
              replace(s, "Et :   0.000", "Et :   0.450") && replaceAll(s, "1.000000e+18", "2.000000e+21") &&
              replaceAll(s, "1.000e+18", "2.000e+21");
        if (!ok_) return;
        const std::string path = "/tmp/vorna_trapdiode_" + std::to_string(getpid()) + ".def";
        std::ofstream(path) << s;
        ok_ = LoadProblemDefinition(path, *set1) == DEFFILE_READ_OK;
        std::remove(path.c_str());
        if (!ok_) return;
        testdevice::update_contacts(*set1);
        set1->conv.recalculateMesh = 0;
        parameterset1_to_3(*set1, *set3, T, nullptr, 0);
        testdevice::dark_settings(*set3, set1->cellParas, T);
        CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
        cv->gp = gp.get();
        ok_ = equilibrium(*cv).converged();
    }

    bool ok() const { return ok_; }
    CalculationVariables& state() { return *cv; }

    // The attempt-to-escape frequency of the trap's holes, sigma v N at 300 K, as the
    // admittance panel takes it from the device (the base is layer 0, its defect 0, level 0).
    ASDeviceValues values() const
    {
        NWSettings nw;
        nw.sheet = 0;
        nw.sheetSide = 1;
        nw.defect = 0;
        nw.level = 0;
        nw.dopingType = 0;
        ASDeviceValues v;
        EXPECT_EQ(ASValuesFromDevice(*cv, nw, v), 0);
        return v;
    }

private:
    static bool replace(std::string& s, const std::string& from, const std::string& to)
    {
        const auto at = s.find(from);
        if (at == std::string::npos) return false;
        s.replace(at, from.size(), to);
        return true;
    }
    static bool replaceAll(std::string& s, const std::string& from, const std::string& to)
    {
        bool any = false;
        while (replace(s, from, to)) any = true;
        return any;
    }

    double T_;
    bool ok_ = false;
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
};

// Position (by a parabola through the largest value and its neighbours) and value of the peak
// of y over x.
std::pair<double, double> Peak(const std::vector<double>& x, const std::vector<double>& y)
{
    int k = 1;
    for (int i = 1; i + 1 < int(y.size()); ++i)
        if (y[i] > y[k]) k = i;
    const double a = y[k - 1], b = y[k], c = y[k + 1];
    const double t = 0.5 * (a - c) / (a - 2.0 * b + c);   // in steps, -0.5 .. 0.5
    const double step = t >= 0.0 ? x[k + 1] - x[k] : x[k] - x[k - 1];
    return {x[k] + t * step, b};
}

struct Spectrum {
    double T = 0.0;
    double EtPeak = 0.0;       // eV
    double omegaPeak = 0.0;    // 1/s, the inflection of C(omega)
    double step = 0.0;         // nF/cm2: C below the trap's frequency less C above it
};

// C-f of the trap diode at 0 V from 1 Hz to 10 MHz, ten frequencies per decade, analysed as the admittance panel does
// with nu0 from the device.
Spectrum Analyse(double T)
{
    Spectrum s;
    s.T = T;
    TrapDiode diode(T);
    EXPECT_TRUE(diode.ok()) << T;
    if (!diode.ok()) return s;
    const int N = 71;
    auto r = sweep(diode.state(), 1e0, 1e7, N);
    if (r->nc != N) return s;
    ASParameters p;
    p.nu0 = diode.values().nu0;
    p.formula = 3;   // -omega dC/domega
    NWSettings nw;
    nw.epsilon = 11.9;
    ASCurve curve{N, r->f.data(), r->C.data(), T, 0.0};
    ASResult out;
    EXPECT_EQ(AnalyseASCurve(curve, p, nw, out), 0);
    // The peak is sought over E_t, which falls as the frequency rises: the lists run backwards.
    std::vector<double> Et(out.Et.rbegin(), out.Et.rend()), d(out.deriv.rbegin(), out.deriv.rend());
    s.EtPeak = Peak(Et, d).first;
    std::vector<double> lnw(N);
    for (int i = 0; i < N; ++i) lnw[i] = std::log(kTwoPi * r->f[i]);
    s.omegaPeak = std::exp(Peak(lnw, out.deriv).first);
    s.step = r->C.front() - r->C.back();
    return s;
}

}  // namespace

// The trap lies 0.45 eV above the valence band: at every temperature the spectrum peaks at that
// depth, the capacitance falls by a step where the trap stops following, and the Arrhenius plot
// of the inflection frequency gives the depth back.
TEST(CfPhysics, AdmittanceSpectroscopyFindsTheDepthOfASingleTrap)
{
    std::vector<Spectrum> spectra;
    for (double T : {260.0, 300.0, 340.0}) spectra.push_back(Analyse(T));
    for (const Spectrum& s : spectra) {
        EXPECT_GT(s.step, 0.0) << s.T;
        EXPECT_NEAR(s.EtPeak, TrapDiode::kDepth, 0.03) << s.T;
    }
    // Least squares of ln(omega0 / T^2) against 1 / kT: the slope is -dE.
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const Spectrum& s : spectra) {
        const double x = 1.0 / testdevice::kT_at(s.T);
        const double y = std::log(s.omegaPeak / (s.T * s.T));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(spectra.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    EXPECT_NEAR(-slope, TrapDiode::kDepth, 0.03);
}
