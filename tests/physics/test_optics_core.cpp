// Absorption model, table look-up, spectrum mixing and the flux through a device,
// checked against closed forms (Beer-Lambert, the reflected beam).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <vector>

#include "physics/absorption_model.h"
#include "physics/optical_flux.h"

TEST(AbsorptionModel, SquareRootAboveGapZeroBelow)
{
    const double Eg = 1.2, lambdaG = kHcOverQ / Eg;
    const double A = 1e7, B = 3e6;
    std::vector<double> w = {300.0, 500.0, 800.0, 1000.0, lambdaG, 1100.0, 1500.0};
    std::vector<double> a(w.size());
    AbsorptionModel(lambdaG, A, B, w.data(), a.data(), static_cast<int>(w.size()));
    for (size_t i = 0; i < w.size(); ++i) {
        const double hv = kHcOverQ / w[i];
        const double expect = hv > Eg ? (A + B / hv) * std::sqrt(hv - Eg) : 0.0;
        EXPECT_NEAR(a[i], expect, 1e-6 * std::max(1.0, expect)) << w[i];
    }
    // The worked value: 500 nm, A = 1e7, B = 0.
    double w500 = 500.0, a500;
    AbsorptionModel(lambdaG, 1e7, 0.0, &w500, &a500, 1);
    EXPECT_NEAR(a500, 1e7 * std::sqrt(kHcOverQ / 500.0 - 1.2), 1.0);
}

TEST(AbsorptionModel, SeparatesCoincidentWavelengths)
{
    std::vector<double> w = {400.0, 400.0, 600.0, 600.0};
    std::vector<double> a(4);
    AbsorptionModel(1000.0, 1e7, 0.0, w.data(), a.data(), 4);
    EXPECT_DOUBLE_EQ(w[1], 500.0); // midway to the next one
    EXPECT_DOUBLE_EQ(w[3], 601.0); // the last one moves up 1 nm
}

TEST(AutomaticGrid, HundredPointsDenseBelowGap)
{
    // A gap wavelength below 200 nm keeps the segments apart, so each can be counted.
    const double lambdaG = 180.0;
    std::vector<double> w(100);
    AutomaticWavelengthGrid(lambdaG, w.data(), 100);
    EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
    auto count = [&](double lo, double hi) {
        return std::count_if(w.begin(), w.end(), [&](double v) { return v >= lo && v <= hi; });
    };
    EXPECT_EQ(count(lambdaG - 59.0, lambdaG), 30);
    EXPECT_EQ(count(200.0, 1380.0), 60);
    EXPECT_EQ(count(1400.0, 1800.0), 5);
    EXPECT_EQ(count(1900.0, 2700.0), 5);
    EXPECT_DOUBLE_EQ(w.front(), lambdaG - 59.0);
    EXPECT_DOUBLE_EQ(w.back(), 2700.0);
    // Short grids stay inside their array and are sorted.
    for (int n : {1, 5, 15, 33, 42}) {
        std::vector<double> s(n);
        AutomaticWavelengthGrid(lambdaG, s.data(), n);
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end())) << n;
    }
}

TEST(LogInterpolateFromTable, InsideAndOutside)
{
    const double X[] = {400.0, 500.0, 600.0};
    const double Yfall[] = {1e7, 1e6, 1e5};
    EXPECT_NEAR(LogInterpolateFromTable(450.0, X, Yfall, 3), std::sqrt(1e13), 1e-3);
    EXPECT_NEAR(LogInterpolateFromTable(700.0, X, Yfall, 3), 1e4, 1e-6); // falls outwards
    EXPECT_DOUBLE_EQ(LogInterpolateFromTable(300.0, X, Yfall, 3), 1e7);  // held: rises outwards
    const double Yrise[] = {1e5, 1e6, 1e7};
    EXPECT_NEAR(LogInterpolateFromTable(300.0, X, Yrise, 3), 1e4, 1e-6);
    EXPECT_DOUBLE_EQ(LogInterpolateFromTable(700.0, X, Yrise, 3), 1e7);
    // A zero next to a positive value stands for ten decades below it.
    const double Yzero[] = {1e6, 0.0, 0.0};
    EXPECT_NEAR(LogInterpolateFromTable(450.0, X, Yzero, 3), 1e6 * std::sqrt(1e-10), 1e-6);
    EXPECT_EQ(LogInterpolateFromTable(700.0, X, Yzero, 3), 0.0);
    // Equal neighbouring wavelengths: the geometric mean.
    const double Xd[] = {400.0, 500.0, 500.0, 600.0};
    const double Yd[] = {1.0, 4.0, 9.0, 9.0};
    EXPECT_NEAR(LogInterpolateFromTable(500.0, Xd, Yd, 4), 4.0, 1e-12);
    EXPECT_EQ(LogInterpolateFromTable(500.0, Xd, Yd, 0), 0.0);
    EXPECT_EQ(LogInterpolateFromTable(123.0, Xd, Yd, 1), 1.0);
}

// A spectrum mixed whole, its tables' intervals searched from the wavelength before's and their
// values' logarithms taken once, holds for every wavelength the very number mixed alone: in rising
// tables (with a repeated wavelength, zeros beyond the gap, and wavelengths on the table's own)
// whatever order the wavelengths come in, and in a table that does not rise (searched afresh). One
// wavelength at a time from carried hints and the tables' logarithms gives the same.
TEST(MixAlphaSpectra, AWholeSpectrumHoldsEachWavelengthsOwnNumberBitForBit)
{
    const double lgA = 900.0, lgB = 700.0;
    std::vector<double> wA(100), aA(100), wB(100), aB(100);
    AutomaticWavelengthGrid(lgA, wA.data(), 100);
    AbsorptionModel(lgA, 1e7, 0.0, wA.data(), aA.data(), 100);
    AutomaticWavelengthGrid(lgB, wB.data(), 100);
    AbsorptionModel(lgB, 2e7, 0.0, wB.data(), aB.data(), 100);
    std::vector<double> wD = wB, aD = aB;   // a repeated wavelength
    wD[40] = wD[39];
    std::vector<double> aZ = aB;            // a zero between absorbing wavelengths
    aZ[20] = 0.0;
    std::vector<double> wU = wB;            // a table that does not rise
    std::swap(wU[30], wU[60]);
    std::vector<double> fine, coarse, falling, jumping;
    for (int i = 0; i <= 2000; ++i) fine.push_back(250.0 + 0.5 * i);
    for (int i = 0; i <= 40; ++i) coarse.push_back(200.0 + 30.0 * i);
    falling.assign(coarse.rbegin(), coarse.rend());
    jumping = {1000.0, 300.0, 650.0, 651.0, 400.0, 1300.0, 500.0};
    std::vector<double> onTable(wA.begin() + 20, wA.begin() + 60);   // wavelengths on the A table's
    struct Tables {
        const char* what;
        const std::vector<double>& wB;
        const std::vector<double>& aB;
        bool rise;
    };
    const Tables tables[] = {{"rising", wB, aB, true}, {"a repeated wavelength", wD, aD, true},
                             {"a zero inside", wB, aZ, true}, {"not rising", wU, aB, false}};
    const AlphaMixing m{lgA, 300.0, lgB, 250.0, 800.0, 280.0, 0.4};
    for (const Tables& t : tables) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(TablesRise(wA.data(), 100, t.wB.data(), 100), t.rise);
        for (const std::vector<double>* w : {&fine, &coarse, &falling, &jumping, &onTable}) {
            const int n = static_cast<int>(w->size());
            std::vector<double> whole(n);
            MixAlphaSpectra(m, w->data(), whole.data(), n, wA.data(), aA.data(), 100, t.wB.data(), t.aB.data(), 100);
            MixingHints hints;
            std::vector<double> logA, logB;
            LogsOfTable(aA.data(), 100, logA);
            LogsOfTable(t.aB.data(), 100, logB);
            for (int i = 0; i < n; ++i) {
                double alone = 0.0;
                MixAlphaSpectra(m, w->data() + i, &alone, 1, wA.data(), aA.data(), 100, t.wB.data(), t.aB.data(), 100);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(whole[i]), std::bit_cast<std::uint64_t>(alone)) << (*w)[i];
                if (!t.rise) continue;
                const double near = MixedAlphaNear(m, (*w)[i], wA.data(), aA.data(), 100, t.wB.data(), t.aB.data(),
                                                   100, hints, TableLogs{logA.data(), logB.data()});
                EXPECT_EQ(std::bit_cast<std::uint64_t>(near), std::bit_cast<std::uint64_t>(alone)) << (*w)[i];
            }
        }
    }
}

TEST(MixAlphaSpectra, EndCompositionsGiveThePureSpectra)
{
    const double lgA = 900.0, lgB = 700.0, lcA = 300.0, lcB = 250.0;
    std::vector<double> wA(100), aA(100), wB(100), aB(100);
    AutomaticWavelengthGrid(lgA, wA.data(), 100);
    AbsorptionModel(lgA, 1e7, 0.0, wA.data(), aA.data(), 100);
    AutomaticWavelengthGrid(lgB, wB.data(), 100);
    AbsorptionModel(lgB, 2e7, 0.0, wB.data(), aB.data(), 100);
    std::vector<double> w = {350.0, 500.0, 650.0, 800.0};
    std::vector<double> out(4);
    AlphaMixing m{lgA, lcA, lgB, lcB, lgA, lcA, 0.0};
    MixAlphaSpectra(m, w.data(), out.data(), 4, wA.data(), aA.data(), 100, wB.data(), aB.data(), 100);
    for (int i = 0; i < 4; ++i) {
        const double hv = kHcOverQ / w[i], Eg = kHcOverQ / lgA;
        EXPECT_NEAR(out[i], 1e7 * std::sqrt(hv - Eg), 0.02 * 1e7 * std::sqrt(hv - Eg)) << w[i];
    }
    m = {lgA, lcA, lgB, lcB, lgB, lcB, 1.0};
    MixAlphaSpectra(m, w.data(), out.data(), 4, wA.data(), aA.data(), 100, wB.data(), aB.data(), 100);
    EXPECT_GT(out[2], 0.0);
    EXPECT_LT(out[3], 1e-3 * out[2]); // 800 nm lies beyond pure B's gap: 1e-10 times the A side
    // Beyond one gap and above the other: 1e-10^weight times the positive side.
    m = {lgA, lcA, lgB, lcB, 800.0, 275.0, 0.5};
    MixAlphaSpectra(m, w.data(), out.data(), 4, wA.data(), aA.data(), 100, wB.data(), aB.data(), 100);
    for (double v : out) EXPECT_GE(v, 0.0);
}

namespace {

struct UniformSlab {
    int N;
    double d, alpha;
    std::vector<double> a, width, D, E, flux, scale;
    UniformSlab(int n, double thickness, double alphaValue)
        : N(n), d(thickness), alpha(alphaValue), a(n, alphaValue), width(n - 1, thickness / (n - 1)),
          D(n), E(n), flux(n), scale(n, 1.0)
    {
        OpticalDepths(N, a.data(), width.data(), D.data(), E.data());
    }
    double x(int k) const { return d * k / (N - 1); }
    // Generation alpha * flux integrated over the slab (trapezoidal rule).
    double Absorbed() const
    {
        double s = 0.0;
        for (int k = 0; k + 1 < N; ++k) s += 0.5 * alpha * (flux[k] + flux[k + 1]) * width[k];
        return s;
    }
};

} // namespace

TEST(OpticalFlux, BeerLambertFromEitherSide)
{
    const double F0 = 2.5e21, alpha = 3.0; // normalised units: alpha d = 3
    UniformSlab s(801, 1.0, alpha);
    FluxFromDepths(s.N, s.D.data(), s.E.data(), F0, s.scale.data(), -1, 0.0, 0.3, s.flux.data());
    for (int k = 0; k < s.N; k += 40)
        EXPECT_NEAR(s.flux[k], F0 * std::exp(-alpha * s.x(k)), 1e-9 * F0) << k;
    // The trapezoid sum of the exponential profile errs by (alpha h)^2 / 12, here 1.2e-6.
    EXPECT_NEAR(s.Absorbed(), F0 * (1.0 - std::exp(-alpha * s.d)), 3e-6 * F0);

    FluxFromDepths(s.N, s.D.data(), s.E.data(), F0, s.scale.data(), +1, 0.0, 0.3, s.flux.data());
    for (int k = 0; k < s.N; k += 40)
        EXPECT_NEAR(s.flux[k], F0 * std::exp(-alpha * (s.d - s.x(k))), 1e-9 * F0) << k;
}

TEST(OpticalFlux, BackReflectionClosedForm)
{
    const double F0 = 1e21, alpha = 1.2, R = 0.6, Rfront = 0.25;
    UniformSlab s(1201, 1.0, alpha);
    FluxFromDepths(s.N, s.D.data(), s.E.data(), F0, s.scale.data(), -1, R, Rfront, s.flux.data());
    const double denom = 1.0 - R * Rfront * std::exp(-2.0 * alpha * s.d);
    for (int k = 0; k < s.N; k += 100) {
        const double x = s.x(k);
        const double expect =
            F0 * (std::exp(-alpha * x) + R * std::exp(-alpha * (2.0 * s.d - x))) / denom;
        EXPECT_NEAR(s.flux[k], expect, 1e-9 * F0) << k;
    }
    // Conservation: what enters is absorbed, lost back through the front or ... nothing else
    // (the far contact reflects R and transmits 1 - R).
    const double inward = F0 / denom;                       // first pass and its repeats
    const double atBack = inward * std::exp(-alpha * s.d);   // reaching the far contact
    const double returned = R * atBack * std::exp(-alpha * s.d); // back at the front
    const double leftFront = returned * (1.0 - Rfront);
    const double transmitted = (1.0 - R) * atBack;
    EXPECT_NEAR(s.Absorbed() + leftFront + transmitted, F0, 3e-7 * F0);   // trapezoid sum: 8e-8
}

TEST(OpticalFlux, ScaleAndZeroAbsorption)
{
    UniformSlab s(11, 1.0, 0.0);
    std::vector<double> scale(11, 2.0);
    FluxFromDepths(s.N, s.D.data(), s.E.data(), 5.0, scale.data(), 1, 0.0, 0.0, s.flux.data());
    for (double f : s.flux) EXPECT_DOUBLE_EQ(f, 10.0);
    // Perfect mirrors around a transparent device stay finite.
    FluxFromDepths(s.N, s.D.data(), s.E.data(), 5.0, scale.data(), 1, 1.0, 1.0, s.flux.data());
    for (double f : s.flux) EXPECT_TRUE(std::isfinite(f));
}

// The flux loop leaves out exponentials that cannot change a bit of the result (an entering
// flux below the smallest double, a reflected part below half a unit of 1). Against the plain
// formula it must agree bit for bit, deep in a strong absorber and across reflectances.
TEST(OpticalFlux, SkippedExponentialsChangeNoBit)
{
    struct Case { double alpha, R, Rfront; int side; };
    const Case cases[] = {
        {2000.0, 0.0, 0.3, -1}, {2000.0, 0.0, 0.3, +1}, {2000.0, 0.7, 0.3, -1}, {2000.0, 0.7, 0.3, +1},
        {60.0, 0.2, 0.0, -1},   {60.0, 1.0, 1.0, +1},   {60.0, 30.0, 0.0, -1},  {0.5, 0.9, 0.9, +1},
    };
    for (const Case& c : cases) {
        UniformSlab s(401, 1.0, c.alpha);
        FluxFromDepths(s.N, s.D.data(), s.E.data(), 3e20, s.scale.data(), c.side, c.R, c.Rfront, s.flux.data());
        const double roundTrip = s.D[s.N - 1] + s.E[0];
        const double repeated = 1.0 / std::max(1.0 - c.R * c.Rfront * std::exp(-roundTrip), 1e-12);
        for (int k = 0; k < s.N; ++k) {
            const double inward = c.side == -1 ? s.D[k] : s.E[k];
            const double back = c.side == -1 ? s.D[s.N - 1] + s.E[k] - s.D[k] : s.E[0] + s.D[k] - s.E[k];
            const double plain = 3e20 * s.scale[k] * std::exp(-inward) * (1.0 + c.R * std::exp(-back)) * repeated;
            ASSERT_EQ(s.flux[k], plain) << "alpha " << c.alpha << " R " << c.R << " side " << c.side << " k " << k;
        }
    }
}

// The photons the boxes absorb: each box (from the middle of the interval before its point to the
// middle of the one after) absorbs the flux entering it minus the flux leaving it, so on a slab of
// one absorption the boxes hold the exact integral of the exponential on any spacing, and the
// boxes together absorb what Lambert-Beer gives the slab, however coarse the mesh. The rate at the
// point times the box's width (what the rows took before) misses it on a coarse mesh.
TEST(BoxAbsorption, ASlabsBoxesHoldTheExactIntegralOnAnySpacing)
{
    const double F0 = 1e21, alpha = 5.0;   // alpha d = 5
    for (const int N : {3, 6, 41}) {
        UniformSlab s(N, 1.0, alpha);
        FluxFromDepths(s.N, s.D.data(), s.E.data(), F0, s.scale.data(), -1, 0.0, 0.0, s.flux.data());
        std::vector<double> box(N);
        BoxAbsorption(N, s.width.data(), s.a.data(), nullptr, s.flux.data(), nullptr, box.data());
        double sum = 0.0, pointRates = 0.0;
        const double h = s.width[0];
        for (int k = 0; k < N; ++k) {
            const double from = std::max(s.x(k) - 0.5 * h, 0.0), to = std::min(s.x(k) + 0.5 * h, s.d);
            EXPECT_NEAR(box[k], F0 * (std::exp(-alpha * from) - std::exp(-alpha * to)), 1e-13 * F0) << N << " " << k;
            sum += box[k];
            pointRates += alpha * s.flux[k] * (to - from);
        }
        const double lambertBeer = F0 * (1.0 - std::exp(-alpha * s.d));
        EXPECT_NEAR(sum, lambertBeer, 1e-13 * F0) << N;
        if (N < 41) {
            EXPECT_GT(std::fabs(pointRates - lambertBeer), 1e-2 * lambertBeer) << N;
        }
    }
}

// Both beams, either side, graded absorption, an interface (a double point) and an uneven mesh:
// the boxes together absorb what enters less what leaves through either contact; the band share
// keeps its part of each box.
TEST(BoxAbsorption, TheBoxesTogetherAbsorbWhatTheBeamsLose)
{
    // Two layers of 6 and 5 points; the interface is points 5 and 6 (no width between them).
    const std::vector<double> width = {0.05, 0.2, 0.01, 0.3, 0.14, 0.0, 0.4, 0.02, 0.07, 0.5};
    const std::vector<double> alpha = {9.0, 7.5, 6.0, 4.0, 3.0, 2.5, 0.8, 0.7, 0.9, 1.4, 2.0};
    const int N = static_cast<int>(alpha.size());
    std::vector<double> D(N), E(N), scale(N, 1.0), flux(N), returned(N), onward(N), box(N);
    OpticalDepths(N, alpha.data(), width.data(), D.data(), E.data());
    struct Case { int side; double R, Rfront; };
    for (const Case c : {Case{-1, 0.0, 0.0}, Case{-1, 0.6, 0.3}, Case{+1, 0.0, 0.2}, Case{+1, 0.9, 0.5}}) {
        const double F0 = 3e20;
        FluxFromDepths(N, D.data(), E.data(), F0, scale.data(), c.side, c.R, c.Rfront, flux.data(), returned.data());
        for (int k = 0; k < N; ++k) onward[k] = flux[k] - returned[k];
        const bool fromLeft = c.side == -1;
        BoxAbsorption(N, width.data(), alpha.data(), nullptr, fromLeft ? onward.data() : returned.data(),
                      fromLeft ? returned.data() : onward.data(), box.data());
        // One way through, D[N-1] from the left and E[0] from the right: the same sum of depths.
        const double across = fromLeft ? D[N - 1] : E[0], back = fromLeft ? E[0] : D[N - 1];
        const double repeated = 1.0 / (1.0 - c.R * c.Rfront * std::exp(-across - back));
        const double arriving = F0 * repeated * std::exp(-across);
        const double lost = F0 * repeated * (1.0 - std::exp(-across)) + c.R * arriving * (1.0 - std::exp(-back));
        double sum = 0.0;
        for (int k = 0; k < N; ++k) {
            EXPECT_GE(box[k], 0.0) << k;
            sum += box[k];
        }
        EXPECT_NEAR(sum, lost, 1e-13 * F0) << c.side << " R " << c.R;
        // The double point's two boxes end at the interface: the layers' shares are the layers' own.
        double first = 0.0;
        for (int k = 0; k <= 5; ++k) first += box[k];
        const double inFirst = fromLeft ? F0 * repeated * (1.0 - std::exp(-D[5])) + c.R * arriving * (std::exp(-E[5]) - std::exp(-back))
                                        : F0 * repeated * (std::exp(-E[5]) - std::exp(-across)) + c.R * arriving * (1.0 - std::exp(-D[5]));
        EXPECT_NEAR(first, inFirst, 1e-13 * F0) << c.side << " R " << c.R;
        // A band-to-band share of a third at every point keeps a third of every box.
        std::vector<double> band(alpha), third(N);
        for (double& b : band) b /= 3.0;
        BoxAbsorption(N, width.data(), alpha.data(), band.data(), fromLeft ? onward.data() : returned.data(),
                      fromLeft ? returned.data() : onward.data(), third.data());
        for (int k = 0; k < N; ++k) EXPECT_NEAR(third[k], box[k] / 3.0, 1e-14 * F0) << k;
    }
}
