// VORNA - one-dimensional thin-film device simulator
// Bernoulli function and derivative: identities, a long-double reference, asymptotes, and
// continuity across every switch between evaluation regimes.
#include "solver/bernoulli.h"
#include "solver/psivar.h"
#include "model/calcrecords.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reference in extended precision: B = x / (e^x - 1), B' = B (1 - B - x) / x, which follows from
// B(-x) = B(x) + x. Cancellation in 1 - B - x costs about eps_ld / |x|, so the derivative
// reference is used only for |x| >= 1e-4.
long double ref_bern(long double x) { return x / std::expm1l(x); }
long double ref_deriv(long double x)
{
    const long double b = ref_bern(x);
    return b * (1.0L - b - x) / x;
}

std::vector<double> sample_arguments()
{
    std::vector<double> xs;
    for (double a = 1e-12; a < 46.0; a *= 1.37) {
        xs.push_back(a);
        xs.push_back(-a);
    }
    return xs;
}

constexpr double kRelTol = 1e-13;

}  // namespace

TEST(Bern, ExactAtZero)
{
    EXPECT_EQ(Bern(0.0), 1.0);
    EXPECT_EQ(Bern_deriv(0.0), -0.5);
}

TEST(Bern, MatchesExtendedPrecisionReference)
{
    for (double x : sample_arguments()) {
        if (x > 37.0) continue;  // compared separately: the value is below 1e-14 there
        const double ref = static_cast<double>(ref_bern(x));
        EXPECT_NEAR(Bern(x), ref, kRelTol * std::fabs(ref)) << "x = " << x;
    }
    EXPECT_NEAR(Bern(1.0), 0.5819767068693265, 1e-15);
    EXPECT_NEAR(Bern(-1.0), 1.5819767068693265, 1e-15);
    EXPECT_NEAR(Bern(40.0), 1.6993417021166355e-16, 1e-29);
}

TEST(Bern, ReflectionIdentityHoldsNearZeroAndFarOut)
{
    // B(x) - B(-x) = -x: a test of accuracy where the naive form cancels (small |x|).
    for (double x : sample_arguments()) {
        const double tol = 1e-15 * std::fmax(1.0, std::fabs(x)) + 1e-13 * std::fabs(x);
        EXPECT_NEAR(Bern(x) - Bern(-x), -x, tol) << "x = " << x;
    }
}

TEST(Bern, AsymptotesWithoutOverflow)
{
    EXPECT_EQ(Bern(-50.0), 50.0);
    EXPECT_EQ(Bern(-37.4295), 37.4295);
    EXPECT_EQ(Bern(46.7449), 0.0);
    EXPECT_EQ(Bern(50.0), 0.0);
    EXPECT_EQ(Bern(1e300), 0.0);
    EXPECT_EQ(Bern(-1e300), 1e300);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Bern(inf), 0.0);
    EXPECT_EQ(Bern(-inf), inf);
    // A step that is not a number must not pass for a weight.
    EXPECT_TRUE(std::isnan(Bern(std::nan(""))));
}

TEST(BernDeriv, MatchesExtendedPrecisionReference)
{
    for (double x : sample_arguments()) {
        if (std::fabs(x) < 1e-4 || x > 37.0) continue;
        const double ref = static_cast<double>(ref_deriv(x));
        // The closed form cancels to about 2 eps / |x| next to the series range.
        const double tol = (1e-13 + 1e-15 / std::fabs(x)) * std::fabs(ref);
        EXPECT_NEAR(Bern_deriv(x), ref, tol) << "x = " << x;
    }
    EXPECT_NEAR(Bern_deriv(1.0), -0.3386968873384659, 1e-15);
    EXPECT_NEAR(Bern_deriv(-1.0), -0.6613031126615341, 1e-15);
    // Inside the series range: -1/2 + x/6 - x^3/180 to rounding.
    EXPECT_NEAR(Bern_deriv(-0.0008), -0.5 - 0.0008 / 6.0 + 0.0008 * 0.0008 * 0.0008 / 180.0, 1e-16);
}

TEST(BernDeriv, IsTheDerivativeOfBern)
{
    // Central differences of B itself, away from the regime switches.
    for (double x : {-30.0, -5.0, -0.5, -0.01, 0.01, 0.5, 5.0, 30.0}) {
        const double d = 1e-5 * std::fmax(1.0, std::fabs(x));
        const double fd = (Bern(x + d) - Bern(x - d)) / (2.0 * d);
        EXPECT_NEAR(Bern_deriv(x), fd, 1e-8 * std::fmax(1.0, std::fabs(fd))) << "x = " << x;
    }
}

TEST(BernDeriv, AsymptotesWithoutOverflow)
{
    EXPECT_EQ(Bern_deriv(-50.0), -1.0);
    EXPECT_EQ(Bern_deriv(-41.1467), -1.0);
    EXPECT_EQ(Bern_deriv(52.2919), 0.0);
    EXPECT_EQ(Bern_deriv(60.0), 0.0);
    EXPECT_NEAR(Bern_deriv(50.0), -9.45e-21, 0.01e-21);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Bern_deriv(inf), 0.0);
    EXPECT_EQ(Bern_deriv(-inf), -1.0);
    EXPECT_TRUE(std::isnan(Bern_deriv(std::nan(""))));
}

TEST(Bern, ContinuousAcrossRegimeSwitches)
{
    struct Case {
        double at;
        bool deriv;
    };
    const Case cases[] = {
        {-37.4295, false}, {-6.67569999502574e-10, false}, {2.5999200004478915e-06, false},
        {37.4295, false},  {-41.1467, true},               {-37.4295, true},
        {-0.00080011, true}, {9e-05, true},                {37.4295, true},
    };
    for (const Case& c : cases) {
        double lo = c.at, hi = c.at;
        for (int i = 0; i < 4; ++i) {
            lo = std::nextafter(lo, -1e9);
            hi = std::nextafter(hi, 1e9);
        }
        const double a = c.deriv ? Bern_deriv(lo) : Bern(lo);
        const double b = c.deriv ? Bern_deriv(hi) : Bern(hi);
        EXPECT_NEAR(a, b, 1e-11 * std::fabs(a) + 1e-15)
            << (c.deriv ? "Bern_deriv" : "Bern") << " at " << c.at;
    }
}

namespace {

// Every regime and both sides of each switch, NaN and the infinities included.
std::vector<double> switch_arguments()
{
    std::vector<double> xs = {0.0, -0.0, std::nan(""), INFINITY, -INFINITY, 1e-300, -1e-300};
    for (double at : {37.4295, 6.67569999502574e-10, 2.5999200004478915e-06, 41.1467, 0.00080011, 9e-05,
                      46.7449, 52.2919})
        for (double x : {at, -at}) {
            double lo = x, hi = x;
            for (int k = 0; k < 4; ++k) {
                xs.push_back(lo = std::nextafter(lo, -1e9));
                xs.push_back(hi = std::nextafter(hi, 1e9));
            }
        }
    for (double x = -60.0; x <= 60.0; x += 0.01) xs.push_back(x);
    return xs;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Bern, BothAtOnceEqualTheTwoCallsBitForBit)
{
    for (double x : switch_arguments()) {
        double b = 0.0, d = 0.0;
        Bern_and_deriv(x, b, d);
        const double b1 = Bern(x), d1 = Bern_deriv(x);
        EXPECT_TRUE(std::memcmp(&b, &b1, sizeof b) == 0) << "B at " << x << ": " << b << " vs " << b1;
        EXPECT_TRUE(std::memcmp(&d, &d1, sizeof d) == 0) << "B' at " << x << ": " << d << " vs " << d1;
    }
}

TEST(Bern, BothWaysEqualTheTwoCallsBitForBit)
{
    // A step and its exact opposite (the shared form), and a step with an opposite a rounding
    // away (each on its own), in every regime.
    for (double x : switch_arguments())
        for (double mx : {-x, std::nextafter(-x, 1e9)}) {
            double b, d, mb, md, b1, d1, mb1, md1;
            Bern_and_deriv_both_ways(x, mx, b, d, mb, md);
            Bern_and_deriv(x, b1, d1);
            Bern_and_deriv(mx, mb1, md1);
            EXPECT_TRUE(same_bits(b, b1) && same_bits(d, d1)) << "at " << x << " with " << mx;
            EXPECT_TRUE(same_bits(mb, mb1) && same_bits(md, md1)) << "at " << mx << " with " << x;
            // The reflection identity B(-x) = B(x) + x of the pair.
            if (mx == -x && std::fabs(x) < 30.0) {
                EXPECT_NEAR(mb, b + x, 1e-14 * std::max(1.0, std::fabs(x))) << x;
            }
        }
}

TEST(PsiVariables, EachBandTakesItsOwnStepsWhateverTheOffsets)
{
    // Where the two bands' offsets agree the hole functions are taken over from the electron ones;
    // where a band offset makes the steps differ (here from the middle on, and at single points
    // where only one band moves), each band must still get the functions of its own steps. The
    // steps are formed blockwise by a vectorised loop: meshes of every size around the vector
    // widths and the block length must all give each point's own bits.
    for (int n : {2, 3, 5, 12, 127, 128, 129, 130, 257, 300}) {
        auto cv = std::make_unique<CalculationVariables>();
        SizeMesh(cv->mesh, n);
        SizeToMesh(*cv);
        const int half = n / 2;
        for (int i = 0; i < n; ++i) {
            cv->psi[i] = 3.0 * std::sin(0.7 * i) - 0.2 * i;
            cv->mat.theta_n_x[i] = i < half ? 0.4 : 1.3;
            cv->mat.theta_p_x[i] = i < half ? 0.4 : -2.1;
        }
        if (n > 3) cv->mat.theta_p_x[n / 4] = 0.4 + 1e-9;
        if (n > 9) cv->psi[n - 3] = cv->psi[n - 4];  // a zero step for both bands
        update_psivar(*cv);
        const double* psi = cv->psi.data();
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(same_bits(cv->exp_psi[i], std::exp(psi[i]))) << "n " << n << ", point " << i;
            EXPECT_TRUE(same_bits(cv->exp_min_psi[i], std::exp(-psi[i]))) << "n " << n << ", point " << i;
        }
        for (int i = 1; i < n; ++i) {
            const double* theta[2] = {cv->mat.theta_n_x.data(), cv->mat.theta_p_x.data()};
            const double* got[2][4] = {{&cv->Bn_plus[i], &cv->dBn_plus[i], &cv->Bn_min[i], &cv->dBn_min[i]},
                                       {&cv->Bp_plus[i], &cv->dBp_plus[i], &cv->Bp_min[i], &cv->dBp_min[i]}};
            for (int band = 0; band < 2; ++band) {
                const double* t = theta[band];
                const double step = (psi[i] + t[i]) - (psi[i - 1] + t[i - 1]);
                const double back = (psi[i - 1] + t[i - 1]) - psi[i] - t[i];
                double want[4];
                Bern_and_deriv_both_ways(step, back, want[0], want[1], want[2], want[3]);
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(same_bits(*got[band][k], want[k]))
                        << "n " << n << ", " << (band ? "holes" : "electrons") << ", interval " << i << ", value "
                        << k;
            }
        }
    }
}

TEST(Sign, ThreeWays)
{
    EXPECT_EQ(sign(2.0), 1);
    EXPECT_EQ(sign(-1e-300), -1);
    EXPECT_EQ(sign(0.0), 0);
}
