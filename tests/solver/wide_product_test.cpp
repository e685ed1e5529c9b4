// VORNA - one-dimensional thin-film device simulator
// A carrier row's factor (e^-+psi over the band's density coefficient) times the rates it scales,
// formed wide where its plain form overflows: finite where the carrier is scarce far beyond the
// largest double of the factor alone, and to the bit the plain product wherever that is finite.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "continuity_loops_scalar.h"
#include "solver/continuity_loops.h"
#include "solver/wide_product.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(WideProduct, HasThePlainProductsBitsWhereThatStaysInRange)
{
    std::mt19937_64 rng(105);
    std::uniform_real_distribution<double> decade(-60.0, 60.0), sign(-1.0, 1.0);
    auto draw = [&] { return (sign(rng) < 0.0 ? -1.0 : 1.0) * std::pow(10.0, decade(rng)); };
    for (int k = 0; k < 20000; ++k) {
        const double a = draw(), b = draw(), c = draw(), d = draw(), e = draw();
        const double plain = a * b * c / d / e;
        ASSERT_TRUE(std::isnormal(plain));
        const double wide = WideProduct({a, b, c}, {d, e});
        ASSERT_TRUE(SameBits(wide, plain)) << a << " " << b << " " << c << " / " << d << " " << e;
        ASSERT_TRUE(SameBits(FiniteOrWide(plain, {a, b, c}, {d, e}), plain));
        const WideNumber w = WideForm({a, b}, {d});
        ASSERT_TRUE(SameBits(Times(w, c), a * b / d * c));
    }
}

// The hole row's factor e^psi / p_coef of a wide-gap layer far into reverse, times rates that
// scale with the hole density p_coef e^-psi: the factor alone is beyond the largest double, the
// products are not.
TEST(WideProduct, FormsTheRowFactorsProductsBeyondTheRangeOfItsFactor)
{
    struct Case {
        double psi, coef, k;   // potential (kT/q), density coefficient, rate per unit density
    };
    const Case cases[] = {{630.0, 1e-38, 1e10}, {700.0, 1e-10, 1e10}, {709.0, 1e-60, 1e65}, {400.0, 1e-200, 1e100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.psi);
        // The rate formed as k times the density per unit of the carrier variable, which is below
        // the smallest normal double where the factor is beyond the largest: the rate is not.
        const double boltz = std::exp(c.psi), rate = c.k * c.coef * std::exp(-c.psi);
        ASSERT_TRUE(std::isnormal(rate));
        ASSERT_FALSE(std::isfinite(boltz / c.coef));   // the premise: the plain factor overflows
        // w e^psi / coef times k p_coef e^-psi = w k (up to the roundings of the two exponentials).
        const double w = 0.25;
        const double plain = w * (boltz / c.coef) * rate;
        EXPECT_FALSE(std::isfinite(plain));
        const double wide = FiniteOrWide(plain, {w, boltz, rate}, {c.coef});
        EXPECT_NEAR(wide / (w * c.k), 1.0, 1e-12);
        // Where the layer has no rate: zero, not infinity times zero.
        EXPECT_EQ(FiniteOrWide(w * (boltz / c.coef) * 0.0, {w, boltz, 0.0}, {c.coef}), 0.0);
    }
}

// As a wide number: the plain product with exponent 0 where it is finite, so that its products are
// the plain ones to the bit; the wide form, called only then, where it is not.
TEST(WideProduct, FiniteOrGivesAWideNumberOfThePlainProductWhereThatIsFinite)
{
    int formed = 0;
    const WideNumber plain = FiniteOr(0.75 * 3.0, [&] { return ++formed, WideForm({0.75, 3.0}); });
    EXPECT_EQ(plain.exponent, 0);
    EXPECT_TRUE(SameBits(Times(plain, 1.1), 0.75 * 3.0 * 1.1));
    EXPECT_EQ(formed, 0);
    const double big = std::exp(700.0);
    const WideNumber wide = FiniteOr(big * big * 1e-300, [&] { return ++formed, WideForm({big, big, 1e-300}); });
    EXPECT_EQ(formed, 1);
    EXPECT_NEAR(Times(wide, 1e-10) / std::exp(1400.0 - 310.0 * std::log(10.0)), 1.0, 1e-11);
}

TEST(WideProduct, GivesInfinityOrZeroOnlyWhereTheResultIsThere)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(WideProduct({1e300, 1e300}, {1e-300}), kInf);
    EXPECT_EQ(WideProduct({-1e300, 1e300}), -kInf);
    EXPECT_EQ(WideProduct({1e-300, 1e-300}, {1e300}), 0.0);
    EXPECT_DOUBLE_EQ(WideProduct({1e300, 1e300, 1e-300, 1e-300}), 1.0);
    // Subnormal results come out as the nearest subnormal, not flushed.
    EXPECT_EQ(WideProduct({1e300, 1e-300, DBL_MIN}, {4.0}), DBL_MIN / 4.0);
    // Operands that are not finite give what plain arithmetic gives.
    EXPECT_TRUE(std::isnan(WideProduct({std::nan(""), 2.0})));
    EXPECT_EQ(WideProduct({kInf, 2.0}), kInf);
    EXPECT_TRUE(std::isnan(WideProduct({1.0}, {0.0 * kInf})));
    // A zero factor wins, also over an overflowing intermediate.
    EXPECT_EQ(WideProduct({1e300, 1e300, 0.0}, {1e-300}), 0.0);
}

// Rows inside a hole layer whose potential runs from 560 to 635 kT/q: the row factor e^psi / p_coef
// passes the largest double part way. The rate is linear in the hole density, R = k p with
// p = p_coef e^-psi V, so the row's excess (its factor times H^2 / Dbar times dR/dV) is H^2 k / Dbar
// at every potential; the residual holds the factor times H (G - R) / Dbar = -H k V / Dbar where
// nothing is generated. Where the plain form of a row is finite the rows are its bits.
TEST(WideProduct, InteriorRowsHoldTheRatesAtEveryPotential)
{
    constexpr int n = 202;
    // A rate per unit density large enough that its derivative stays a normal number where the
    // factor is beyond the largest double (the density per unit variable is then below the
    // smallest normal one).
    const double H = 0.01, D = 2.0, k = 1e8, coef = 1e-38;
    std::vector<double> h(n, H), Dv(n, D), boltz(n), coefv(n, coef), R(n), R_own(n), zero(n, 0.0), B(n, 1.5),
        V(n), dl(n), dr(n), none(n, 0.0);
    for (int j = 0; j < n; ++j) {
        const double psi = 560.0 + 75.0 * j / (n - 1);
        boltz[j] = std::exp(psi);
        V[j] = std::exp(0.5 * psi);   // a carrier variable that grows with the potential
        R_own[j] = k * coef * std::exp(-psi);
        ASSERT_TRUE(std::isnormal(R_own[j]));
        R[j] = R_own[j] * V[j];
    }
    for (int j = 1; j + 1 < n; ++j) {
        dl[j] = V[j - 1] - V[j];
        dr[j] = V[j + 1] - V[j];
    }
    const InteriorRowInputs in{h.data(), Dv.data(), boltz.data(), coefv.data(), nullptr, R.data(), zero.data(),
                               zero.data(), zero.data(), B.data(), B.data(), R_own.data(), dl.data(), dr.data(), D};
    std::vector<double> F(n), J(3 * n), x(n), Fs(n), Js(3 * n), xs(n);
    continuity_loops::InteriorRowsToMatrix(in, 1, n - 2, F.data(), J.data(), x.data());
    continuity_loops_scalar::InteriorRowsToMatrix(in, 1, n - 2, Fs.data(), Js.data(), xs.data());
    int overflowing = 0;
    for (int j = 1; j + 1 < n; ++j) {
        SCOPED_TRACE(j);
        const double e = boltz[j] / coef;
        ASSERT_TRUE(std::isfinite(F[j]) && std::isfinite(J[3 * j + 1]) && std::isfinite(x[j]));
        EXPECT_NEAR(x[j] / (H * H * k / D), 1.0, 1e-12);
        const double flux = 1.0 * 1.5 * dl[j] + 1.0 * 1.5 * dr[j];   // cL = cR = 1 on a uniform mesh
        EXPECT_NEAR(F[j], -H * k * V[j] / D * H + flux, 1e-12 * (std::fabs(H * H * k * V[j] / D) + std::fabs(flux)));
        // The plain form: the very bits where it is finite.
        const double a = H * e / D;
        const double plainF = a * (H * (0.0 - R[j]) - (0.0 - 0.0) + (0.0 - 0.0)) + 1.0 * 1.5 * dl[j] + 1.0 * 1.5 * dr[j];
        const double plainExcess = a * H * R_own[j];
        if (std::isfinite(plainF) && std::isfinite(plainExcess)) {
            EXPECT_TRUE(SameBits(F[j], plainF));
            EXPECT_TRUE(SameBits(x[j], plainExcess));
        } else {
            ++overflowing;
        }
        // The scalar build agrees to the bit.
        EXPECT_TRUE(SameBits(F[j], Fs[j]) && SameBits(J[3 * j + 1], Js[3 * j + 1]) && SameBits(x[j], xs[j]));
    }
    // Both kinds of rows were met.
    EXPECT_GT(overflowing, 10);
    EXPECT_LT(overflowing, n - 10);

    // The sizes of the rows, which the solution check divides the residuals by, likewise.
    InteriorRowInputs sized = in;
    sized.var = V.data();
    sized.off = 0.0;
    sized.resolution = 1e-15;
    sized.R_oth = none.data();
    sized.other = none.data();
    std::vector<double> Fm(n), M(n);
    continuity_loops::InteriorRowSizes(sized, 1, n - 2, Fm.data(), M.data());
    for (int j = 1; j + 1 < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_TRUE(SameBits(Fm[j], F[j]));
        ASSERT_TRUE(std::isfinite(M[j]));
        EXPECT_GE(M[j], std::fabs(F[j]));
    }
}

}  // namespace
