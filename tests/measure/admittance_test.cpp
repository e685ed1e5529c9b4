// VORNA - one-dimensional thin-film device simulator
// Admittance spectroscopy: the energy scale E_t = kT ln(2 nu(T) / omega), the sliding-fit
// derivative, the density formulas, and a trap's signature. A single level of emission rate
// e_t = nu(T) exp(-dE / kT) gives the step C(omega) = C_hf + dC / (1 + (omega / 2 e_t)^2), whose
// -omega dC/domega peaks at omega = 2 e_t, that is at E_t = dE exactly; over temperatures the
// inflection frequencies lie on the Arrhenius line ln(omega_0 / T^2) = const - dE / kT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "measure/admittance.h"
#include "model/calcrecords.h"
#include "model/physical_constants.h"
#include "sweep_fixture.h"

namespace {


// n frequencies, evenly spaced in log f from f0 to f1.
std::vector<double> LogGrid(double f0, double f1, int n)
{
    // n must be at least 2, because the step divides by n - 1. LogGrid(1e2, 1e6, 5) gives 1e2,
    // 1e3, 1e4, 1e5 and 1e6.
    std::vector<double> f(n);
    for (int i = 0; i < n; ++i) f[i] = std::pow(10.0, std::log10(f0) + (std::log10(f1) - std::log10(f0)) * i / (n - 1));
    return f;
}

// The curve only points into f and C, so both vectors must outlive it. The point count is taken
// from f alone, so C must hold at least as many values.
ASCurve Curve(const std::vector<double>& f, const std::vector<double>& C, double T = 300.0, double V = 0.0)
{
    return ASCurve{int(f.size()), f.data(), C.data(), T, V};
}

TEST(AdmittanceEnergyScale, FollowsTheAttemptToEscapeFrequencyAndTemperature)
{
    const std::vector<double> f = {1e3, 1e4, 1e5, 1e6};
    const std::vector<double> C(4, 10.0);
    ASParameters p;
    p.nu0 = 1e12;
    NWSettings nw;
    ASResult r;
    ASSERT_EQ(AnalyseASCurve(Curve(f, C), p, nw, r), 0);
    // 2 nu0 / omega = 2e12 / 6283.2 = 3.183e8, whose logarithm 19.578 times 0.0259 eV gives
    // 0.50708 eV.
    EXPECT_NEAR(r.Et[0], 0.50708, 5e-5);
    EXPECT_NEAR(r.Et[3], 0.32817, 5e-5);
    // Each decade of frequency lowers E_t by kT ln(10), about 0.0596 eV at 300 K.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(r.Et[i - 1] - r.Et[i], 0.0259 * std::log(10.0), 1e-12);
    // At 150 K the attempt-to-escape frequency is a quarter and kT = 0.01295 eV.
    ASSERT_EQ(AnalyseASCurve(Curve(f, C, 150.0), p, nw, r), 0);
    EXPECT_NEAR(r.Et[0], 0.01295 * std::log(2.0 * 0.25e12 / (kTwoPi * 1e3)), 1e-12);
}

TEST(AdmittanceEnergyScale, TwoLevelModeTakesNuAOrNuBBySeparatingEnergy)
{
    const std::vector<double> f = LogGrid(1e2, 1e6, 5);
    const std::vector<double> C(5, 1.0);
    ASParameters p;
    p.twoLevel = 1;
    p.nuA = 1e10;
    p.nuB = 1e13;
    NWSettings nw;
    ASResult r;
    // On this grid E_t lies between about 0.21 eV (nuA at 1e6 Hz) and 0.63 eV (nuB at 1e2 Hz). Es
    // = 10 is above that whole range and selects nuA, Es = -10 is below it and selects nuB, so no
    // point sits near the switch.
    for (auto [Es, nu] : {std::pair{10.0, 1e10}, std::pair{-10.0, 1e13}}) {
        p.Es = Es;
        ASSERT_EQ(AnalyseASCurve(Curve(f, C), p, nw, r), 0);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(r.Et[i], 0.0259 * std::log(2.0 * nu / (kTwoPi * f[i])), 1e-12) << Es;
    }
}

TEST(AdmittanceDerivative, ALineInLnOmegaHasOneSlopeEverywhere)
{
    const double a = 40.0, b = -1.5;
    const std::vector<double> f = LogGrid(1e2, 1e7, 11);
    std::vector<double> C(f.size());
    // With C linear in ln(omega), -omega dC/domega is -dC/dln(omega) = -b = 1.5 at every point,
    // the ends included.
    for (std::size_t i = 0; i < f.size(); ++i) C[i] = a + b * std::log(kTwoPi * f[i]);
    ASParameters p;
    p.formula = 3;
    // Every order here is at least 1 and below its window, so each fit can reproduce a straight
    // line exactly and only rounding error remains. The third case is an even window, which cannot
    // be centred on a point.
    for (auto [points, middle, edges] : {std::tuple{3, 2, 1}, std::tuple{5, 2, 2}, std::tuple{4, 1, 1}}) {
        NWSettings nw;
        nw.msPoints = points;
        nw.polyOrderMiddle = middle;
        nw.polyOrderEdges = edges;
        ASResult r;
        ASSERT_EQ(AnalyseASCurve(Curve(f, C), p, nw, r), 0);
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_NEAR(r.deriv[i], -b, 1e-9) << "window " << points << " point " << i;
            EXPECT_EQ(r.Nt[i], r.deriv[i]);   // formula choice 3: N_t is -omega dC/domega
        }
    }
}

TEST(AdmittanceDerivative, AWindowNotSmallerThanTheCurveGivesNoDerivative)
{
    const std::vector<double> f = {1e3, 1e4, 1e5};
    const std::vector<double> C = {3.0, 2.0, 1.0};
    NWSettings nw;   // window 3
    // The 7.0 is a marker: if the refused call wrote anything to its output, the comparison after
    // it would fail.
    std::vector<double> d(3, 7.0);
    std::vector<double> x = {1, 2, 3};
    EXPECT_EQ(afgeleide(x.data(), C.data(), 3, nw, d.data()), -1);
    EXPECT_EQ(d, std::vector<double>(3, 7.0));
    ASResult r;
    ASParameters p;
    // The analysis as a whole still succeeds when the derivative cannot be formed. The derivative
    // and N_t come back as zeros of full length, while E_t, which needs no neighbouring points, is
    // still filled in.
    ASSERT_EQ(AnalyseASCurve(Curve(f, C), p, nw, r), 0);
    EXPECT_EQ(r.deriv, std::vector<double>(3, 0.0));
    EXPECT_EQ(r.Nt, std::vector<double>(3, 0.0));
    EXPECT_GT(r.Et[0], r.Et[2]);
}

// The window is held to 2..5 points and both orders to 1..2, and an order must also stay below the
// window. So a window of 2 with orders of 2 keeps its window and drops to order 1.
TEST(AdmittanceDerivative, WindowAndOrdersFromOutsideAreBroughtIntoRange)
{
    struct Case {
        int points, middle, edges;
        ASWindow expected;
    } cases[] = {
        {9, 4, 3, {5, 2, 2}},     // beyond what the fit holds
        {3, 2, 1, {3, 2, 1}},     // the defaults
        {2, 2, 2, {2, 1, 1}},     // an order not below the window
        {0, 0, -1, {2, 1, 1}},    // nonsense
    };
    for (const Case& c : cases) {
        NWSettings nw;
        nw.msPoints = c.points;
        nw.polyOrderMiddle = c.middle;
        nw.polyOrderEdges = c.edges;
        const ASWindow w = BoundedWindow(nw);
        EXPECT_EQ(w.points, c.expected.points) << c.points;
        EXPECT_EQ(w.orderMiddle, c.expected.orderMiddle) << c.points;
        EXPECT_EQ(w.orderEdges, c.expected.orderEdges) << c.points;
    }
}

TEST(AdmittanceDensity, TheCapacitanceAtFWGivesTheDepletionWidth)
{
    const std::vector<double> f = {1e2, 1e3, 1e4};
    const std::vector<double> C = {30.0, 20.0, 10.0};
    const std::vector<double> falling_f = {1e4, 1e3, 1e2};
    const std::vector<double> falling_C = {10.0, 20.0, 30.0};
    // Below or above the grid the nearest end value is used; between points C is linear in log f.
    // At sqrt(10) * 1e2 = 316 Hz, halfway between 1e2 and 1e3 in the logarithm, that gives (30 +
    // 20) / 2 = 25. A curve listed with falling frequency must give the same answers.
    struct Case {
        double fW, C;
    } cases[] = {{10.0, 30.0}, {1e5, 10.0}, {1e3, 20.0}, {std::sqrt(10.0) * 1e2, 25.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(CapacitanceAt(Curve(f, C), c.fW), c.C, 1e-12) << c.fW;
        EXPECT_NEAR(CapacitanceAt(Curve(falling_f, falling_C), c.fW), c.C, 1e-12) << c.fW;
    }
    // W = eps0 eps_r / C: 10 nF/cm2 at eps_r 10 is 0.8854 um.
    ASParameters p;
    // fW lies beyond the last frequency, so the end value of 10 nF/cm2 is used. The resulting r.W
    // is in cm.
    p.fW = 1e5;
    NWSettings nw;
    nw.epsilon = 10.0;
    ASResult r;
    ASSERT_EQ(AnalyseASCurve(Curve(f, C), p, nw, r), 0);
    EXPECT_NEAR(r.W, 8.854e-5, 1e-12);
}

TEST(AdmittanceDensity, FormulaZeroIsVdOverQWTimesTheStepPerEnergy)
{
    // C = a + b ln(omega): dC/dln(omega) = b everywhere, so N_t = -(V_d / (q W)) b / kT.
    const std::vector<double> f = LogGrid(1e2, 1e6, 9);
    std::vector<double> C(f.size());
    const double b = -0.5;   // nF/cm2 per e-fold
    for (std::size_t i = 0; i < f.size(); ++i) C[i] = 50.0 + b * std::log(kTwoPi * f[i]);
    ASParameters p;
    p.Vbi = 0.9;
    // fW is the last frequency of the grid, which is why the expected width below is computed from
    // C.back().
    p.fW = 1e6;
    NWSettings nw;
    nw.epsilon = 9.4;
    ASResult r;
    ASSERT_EQ(AnalyseASCurve(Curve(f, C, 300.0, -0.3), p, nw, r), 0);
    const double W = 9.4 * 8.854e-12 / (1e-5 * C.back());   // m
    // V_d is Vbi - V = 0.9 + 0.3 = 1.2 V. The factor 1e-5 turns nF/cm2 into F/m2 and 1e-6 turns
    // m^-3 into cm^-3; the result is about 7.3e15.
    const double expected = -(1.2 / (1.602e-19 * W)) * (1e-5 * b / 0.0259) * 1e-6;   // cm^-3 eV^-1
    for (double Nt : r.Nt) EXPECT_NEAR(Nt, expected, 1e-9 * std::fabs(expected));
    EXPECT_GT(expected, 0.0);
}

// A single trap of depth dE with nu(T) = nu0 (T/300)^2.
std::vector<double> TrapStep(const std::vector<double>& f, double dE, double nu0, double T)
{
    const double kT = 0.0259 * T / 300.0;
    const double et = nu0 * (T / 300.0) * (T / 300.0) * std::exp(-dE / kT);
    std::vector<double> C(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        // x = 1 at omega = 2 e_t, where C is 27.5, halfway between 35 and 20, and -omega dC/domega
        // reaches its maximum of 7.5.
        const double x = kTwoPi * f[i] / (2.0 * et);
        C[i] = 20.0 + 15.0 / (1.0 + x * x);
    }
    return C;
}

TEST(AdmittanceTrap, ThePeakOfMinusOmegaDCDOmegaLiesAtTheTrapDepth)
{
    const double dE = 0.30, nu0 = 1e11;
    // Ten points per decade put neighbouring E_t values about 0.006 eV apart at 300 K, so the 0.03
    // eV tolerance spans several points. The peak moves from about 2e4 Hz at 250 K to 2e6 Hz at
    // 350 K, well inside the grid.
    const std::vector<double> f = LogGrid(1e1, 1e8, 71);
    ASParameters p;
    p.nu0 = nu0;
    NWSettings nw;
    for (double T : {250.0, 300.0, 350.0}) {
        const std::vector<double> C = TrapStep(f, dE, nu0, T);
        ASResult r;
        ASSERT_EQ(AnalyseASCurve(Curve(f, C, T), p, nw, r), 0);
        const auto peak = std::max_element(r.deriv.begin(), r.deriv.end()) - r.deriv.begin();
        EXPECT_NEAR(r.Et[peak], dE, 0.03) << T << " K";
    }
}

TEST(AdmittanceTrap, AnArrheniusPlotOfTheInflectionFrequencyGivesTheTrapDepth)
{
    const double dE = 0.25, nu0 = 3e10;
    const std::vector<double> f = LogGrid(1e0, 1e8, 81);
    ASParameters p;
    p.nu0 = nu0;
    NWSettings nw;
    std::vector<double> x, y;   // 1/kT (1/eV), ln(omega_0 / T^2)
    for (double T : {220.0, 260.0, 300.0, 340.0}) {
        const std::vector<double> C = TrapStep(f, dE, nu0, T);
        ASResult r;
        ASSERT_EQ(AnalyseASCurve(Curve(f, C, T), p, nw, r), 0);
        const auto peak = std::max_element(r.deriv.begin(), r.deriv.end()) - r.deriv.begin();
        x.push_back(1.0 / (0.0259 * T / 300.0));
        // Dividing by T^2 removes the T^2 of nu(T), leaving ln(2 nu0 / 300^2) - dE / kT, a
        // straight line in x. E_t is not used here, so this is a separate route to the depth.
        y.push_back(std::log(kTwoPi * f[peak] / (T * T)));
    }
    // Least-squares slope of y against x is -dE.
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // The peak is read at a grid point, and one grid step is 0.23 in ln(omega). Over the x span of
    // about 18.6 1/eV that shifts the slope between the end temperatures by about 0.012 eV.
    EXPECT_NEAR(-slope, dE, 0.03);
}

// ---- values from the device ----------------------------------------------------------------------

class AdmittanceFromDevice : public ::testing::Test {
protected:
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    CalculationParameters cp;
    void SetUp() override
    {
        // The mesh and the scales come first, since every value below is made dimensionless with
        // cp.scales.
        sweep_test::TwoLayerMesh(*cv, cp);
        sweep_test::Scales(cp.scales);
        cp.srhteller = {1, 1};
        cp.srh[0][0][0].sigma_n = 1e-19 * cp.scales.density[0] * cp.scales.length;
        cp.srh[0][0][0].sigma_p = 4e-19 * cp.scales.density[0] * cp.scales.length;
        for (int k = 0; k < 10; ++k) {
            // Nodes 0 to 4 belong to the first layer and 5 to 9 to the second, and each layer is
            // scaled by its own density. The junction lies between nodes 4 and 5.
            const double Ni = cp.scales.density[k < 5 ? 0 : 1];
            cv->mat.Nc_x[k] = 2e24 / Ni;
            cv->mat.Nv_x[k] = 1.8e25 / Ni;
            cv->mat.vth_n_x[k] = 1e5 / cp.scales.velocity;
            cv->mat.vth_p_x[k] = 1e5 / cp.scales.velocity;
            cv->mat.Nd_x[k] = (k < 5 ? 1e22 : 1e20) / Ni;
            cv->mat.Na_x[k] = (k < 5 ? 0.0 : 2e21) / Ni;
            cv->mat.Eg_x[k] = k < 5 ? 2.4 : 1.45;
        }
    }
    // Only kT changes; cross sections, velocities and band densities keep their values, so sigma v
    // N is the same at every temperature set here.
    void At(double T)
    {
        cp.kT = 0.0259 * T / 300.0;
    }
};

TEST_F(AdmittanceFromDevice, AnElectronTrapAtTheLeftEdgeOfTheFirstLayerPairsThePointWithItself)
{
    At(300.0);
    NWSettings nw;
    nw.sheet = 0;
    nw.sheetSide = -1;
    nw.dopingType = 1;
    ASDeviceValues v;
    ASSERT_EQ(ASValuesFromDevice(*cv, nw, v), 0);
    // sigma_n v Nc = 2e10 1/s, the electron values, as dopingType is 1.
    EXPECT_NEAR(v.nu0, 1e-19 * 1e5 * 2e24, 1e-6 * v.nu0);
    EXPECT_NEAR(v.xi, 2.0 * v.nu0 / 9e4, 1e-9 * v.xi);
    EXPECT_NEAR(v.r, (1e22 / 2e24) * (1e22 / 2e24), 1e-12 * v.r);
    // The factor is 0.0259 / 300 eV/K expressed in meV/K. With r = 0.005^2 = 2.5e-5, beta is about
    // 0.915.
    EXPECT_NEAR(v.beta, -0.08633333333333333 * std::log(v.r), 1e-12);
    EXPECT_NEAR(v.Vbi, 2.4 + 0.0259 * std::log(v.r), 1e-12);
    EXPECT_EQ(v.Eg, 2.4);
}

TEST_F(AdmittanceFromDevice, AHoleTrapAtAJunctionPairsWithTheOtherSideAndItsCarrier)
{
    At(300.0);
    NWSettings nw;
    nw.sheet = 1;
    nw.sheetSide = -1;
    nw.dopingType = 0;
    // SetUp gives cross sections to the first layer only, so the second layer's trap is set here,
    // scaled with that layer's own density.
    cp.srh[1][0][0].sigma_p = 4e-19 * cp.scales.density[1] * cp.scales.length;
    ASDeviceValues v;
    ASSERT_EQ(ASValuesFromDevice(*cv, nw, v), 0);
    EXPECT_NEAR(v.nu0, 4e-19 * 1e5 * 1.8e25, 1e-6 * v.nu0);
    // The hole factor Na / Nv comes from the trap's side, node 5, and the electron factor Nd / Nc
    // from node 4 across the junction.
    EXPECT_NEAR(v.r, (2e21 / 1.8e25) * (1e22 / 2e24), 1e-12 * v.r);
    EXPECT_EQ(v.Eg, 1.45);
}

TEST_F(AdmittanceFromDevice, TheRateOfAColdCalculationIsNotScaledTwiceWithTemperature)
{
    // sigma v N of the calculation at 200 K is the device's rate there; the analysis at 200 K
    // must use that rate, whatever the reference temperature of the panel's value.
    At(200.0);
    NWSettings nw;
    nw.sheet = 0;
    nw.sheetSide = -1;
    ASDeviceValues v;
    ASSERT_EQ(ASValuesFromDevice(*cv, nw, v), 0);
    const double rate = 1e-19 * 1e5 * 2e24;
    ASParameters p;
    // The analysis multiplies nu0 by (200/300)^2 = 0.444, so v.nu0 must be the 300 K equivalent,
    // 4.5e10, for the device's 2e10 1/s to come back.
    p.nu0 = v.nu0;
    const std::vector<double> f = {1e3, 1e4, 1e5, 1e6};
    const std::vector<double> C(4, 1.0);
    ASResult r;
    ASSERT_EQ(AnalyseASCurve(Curve(f, C, 200.0), p, NWSettings{}, r), 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.Et[i], 0.0259 * 200.0 / 300.0 * std::log(2.0 * rate / (kTwoPi * f[i])), 1e-9);
}

TEST_F(AdmittanceFromDevice, SettingsThatNameNothingOfTheDeviceAreRefused)
{
    At(300.0);
    // The device has layers 0 and 1, with defect 0 as the only one in each; every row puts exactly
    // one index out of range.
    struct Case {
        int layer, defect, level;
    } cases[] = {{2, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 4}, {0, -1, 0}};
    for (const Case& c : cases) {
        NWSettings nw;
        nw.sheet = c.layer;
        nw.defect = c.defect;
        nw.level = c.level;
        ASDeviceValues v;
        EXPECT_EQ(ASValuesFromDevice(*cv, nw, v), -1) << c.layer << " " << c.defect << " " << c.level;
    }
    auto none = std::make_unique<CalculationVariables>();   // no calculation: no parameter set
    ASDeviceValues v;
    EXPECT_EQ(ASValuesFromDevice(*none, NWSettings{}, v), -1);
}

}  // namespace
