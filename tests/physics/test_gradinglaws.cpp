// Grading laws and the Beta/Gamma functions, checked against their mathematics.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/betafunctions.h"
#include "physics/gradinglaws.h"

namespace {

std::vector<double> Eval(int law, double x0, double x1, double yA, double yB, double p1, double p2,
                         double p3, std::vector<double> x)
{
    std::vector<double> y(x.size(), -999.0);
    EXPECT_TRUE(EvaluateGradingLaw(law, x0, x1, yA, yB, p1, p2, p3, x.data(), y.data(),
                                   static_cast<int>(x.size())));
    return y;
}

} // namespace

TEST(GammaLn, MatchesFactorialsAndHalfIntegers)
{
    // Gamma(n) = (n-1)!, Gamma(1/2) = sqrt(pi), and the recurrence Gamma(x+1) = x Gamma(x).
    double factorial = 1.0;
    for (int n = 1; n <= 20; ++n) {
        if (n > 1) factorial *= (n - 1);
        EXPECT_NEAR(gammaln(n), std::log(factorial), 1e-9 * std::max(1.0, std::log(factorial)))
            << n;
    }
    EXPECT_NEAR(gammaln(0.5), 0.5 * std::log(M_PI), 1e-9);
    for (double x : {0.01, 0.3, 1.7, 12.5, 150.0})
        EXPECT_NEAR(gammaln(x + 1.0) - gammaln(x), std::log(x), 1e-9) << x;
    for (double x : {0.2, 0.9, 3.3, 40.0}) EXPECT_NEAR(gammaln(x), std::lgamma(x), 1e-9) << x;
}

TEST(BetaFunction, ClosedForms)
{
    EXPECT_NEAR(Beta_function(1.0, 1.0), 1.0, 1e-10);
    EXPECT_NEAR(Beta_function(2.0, 3.0), 1.0 / 12.0, 1e-10);          // 1! 2! / 4!
    EXPECT_NEAR(Beta_function(0.5, 0.5), M_PI, 1e-9);
    EXPECT_NEAR(Beta_function(2.5, 4.0), Beta_function(4.0, 2.5), 1e-14);
}

TEST(IncompleteBeta, ClosedFormsAndSymmetry)
{
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        EXPECT_NEAR(IncompleteBeta(1.0, 1.0, x), x, 1e-7);                           // uniform
        EXPECT_NEAR(IncompleteBeta(2.0, 1.0, x), x * x, 1e-7);                       // x^a
        EXPECT_NEAR(IncompleteBeta(1.0, 3.0, x), 1.0 - std::pow(1.0 - x, 3.0), 1e-7);
        EXPECT_NEAR(IncompleteBeta(2.0, 2.0, x), x * x * (3.0 - 2.0 * x), 1e-7);     // 3x^2-2x^3
        EXPECT_NEAR(IncompleteBeta(0.5, 0.5, x), 2.0 / M_PI * std::asin(std::sqrt(x)), 1e-6);
    }
    for (double x : {0.05, 0.3, 0.8})
        EXPECT_NEAR(IncompleteBeta(3.7, 1.4, x), 1.0 - IncompleteBeta(1.4, 3.7, 1.0 - x), 1e-7);
    EXPECT_EQ(IncompleteBeta(2.0, 2.0, -0.5), 0.0);
    EXPECT_EQ(IncompleteBeta(2.0, 2.0, 1.5), 1.0);
}

TEST(GradingLaws, LinearDependsOnlyOnRelativePosition)
{
    auto y = Eval(GRADING_LINEAR, 0.0, 1.0, 1.0, 3.0, 0, 0, 0, {0.0, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 2.0);
    EXPECT_DOUBLE_EQ(y[2], 3.0);
    EXPECT_EQ(y, Eval(GRADING_LINEAR, 0.0, 2.0, 1.0, 3.0, 0, 0, 0, {0.0, 1.0, 2.0}));
}

TEST(GradingLaws, DegenerateRangeIsUniform)
{
    for (int law : {1, 2, 3, 4, 5, 6, 8, 9}) {
        auto y = Eval(law, 0.7, 0.7, 2.0, 5.0, 1.0, 1.0, 1.0, {0.7, 0.7});
        EXPECT_EQ(y[0], 2.0) << law;
        EXPECT_EQ(y[1], 2.0) << law;
    }
}

TEST(GradingLaws, LogarithmicBoundsZeroEnd)
{
    // End 0 against 1e20: the zero end is taken ten decades below, 1e10; the middle is 1e15.
    auto y = Eval(GRADING_LOGARITHMIC, 0, 1, 0.0, 1e20, 0, 0, 0, {0.0, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(y[0], 1e10);
    EXPECT_NEAR(y[1], 1e15, 1e15 * 1e-12);
    EXPECT_DOUBLE_EQ(y[2], 1e20);
    auto g = Eval(GRADING_LOGARITHMIC, 0, 1, 1e16, 1e18, 0, 0, 0, {0.25});
    EXPECT_NEAR(g[0], 1e16 * std::pow(100.0, 0.25), 1e4);
}

TEST(GradingLaws, ParabolicRaisedToMinimum)
{
    auto y = Eval(GRADING_PARABOLIC, 0, 1, 1.0, 1.0, 1.0, 0.9, 0, {0.0, 0.5, 1.0});
    EXPECT_DOUBLE_EQ(y[0], 1.0);
    EXPECT_DOUBLE_EQ(y[1], 0.9); // 1 - 0.25 = 0.75 raised to 0.9
    EXPECT_DOUBLE_EQ(y[2], 1.0);
    auto b = Eval(GRADING_PARABOLIC, 0, 1, 1.0, 2.0, 0.4, 0.0, 0, {0.3});
    EXPECT_NEAR(b[0], 1.3 - 0.4 * 0.3 * 0.7, 1e-14);
}

TEST(GradingLaws, ExponentialDecaysFromBothEnds)
{
    // Short lengths: plain exponentials from each end towards the background, each end with its
    // own length (par2 at the left end, par3 at the right one).
    const double LL = 0.01, LR = 0.02;
    auto y = Eval(GRADING_EXPONENTIAL, 0, 2, 10.0, 4.0, 1.0, LL, LR, {0.0, 0.02, 1.0, 1.98, 2.0});
    EXPECT_NEAR(y[0], 10.0, 1e-12);
    EXPECT_NEAR(y[1], 1.0 + 9.0 * std::exp(-0.02 / LL), 1e-12);
    EXPECT_NEAR(y[2], 1.0, 1e-12);
    EXPECT_NEAR(y[3], 1.0 + 3.0 * std::exp(-0.02 / LR), 1e-12);
    EXPECT_NEAR(y[4], 4.0, 1e-12);
    // A zero length is taken as 0.001 (um or composition units), at either end.
    auto z = Eval(GRADING_EXPONENTIAL, 0, 1, 10.0, 4.0, 1.0, 0.0, 0.5, {0.001});
    EXPECT_NEAR(z[0], 1.0 + 9.0 * std::exp(-1.0) + 3.0 * std::sinh(0.002) / std::sinh(2.0), 1e-12);
    auto zr = Eval(GRADING_EXPONENTIAL, 0, 1, 10.0, 4.0, 1.0, 0.5, 0.0, {0.999});
    EXPECT_NEAR(zr[0], 1.0 + 9.0 * std::sinh(0.002) / std::sinh(2.0) + 3.0 * std::exp(-1.0), 1e-12);
    // Long lengths: the sinh form solves y'' = (y - background) / L^2 from each end, the excess
    // of each end decaying over its own length.
    const double sL = 0.25, sR = 0.5;
    auto s = Eval(GRADING_EXPONENTIAL, 0, 1, 3.0, 2.0, 0.5, sL, sR, {0.0, 0.3, 0.5, 1.0});
    EXPECT_NEAR(s[0], 3.0, 1e-12);
    EXPECT_NEAR(s[3], 2.0, 1e-12);
    for (int i : {1, 2}) {
        const double x = i == 1 ? 0.3 : 0.5;
        const double left = 2.5 * std::sinh((1.0 - x) / sL) / std::sinh(1.0 / sL);
        const double right = 1.5 * std::sinh(x / sR) / std::sinh(1.0 / sR);
        EXPECT_NEAR(s[i], 0.5 + left + right, 1e-12) << x;
    }
}

TEST(GradingLaws, BetaFollowsTheRegularisedIncompleteBetaFunction)
{
    auto y = Eval(GRADING_BETA, 0, 1, 2.0, 6.0, 1.0, 1.0, 0, {0.0, 0.25, 0.6, 1.0});
    EXPECT_NEAR(y[0], 2.0, 1e-7);
    EXPECT_NEAR(y[1], 3.0, 1e-6);
    EXPECT_NEAR(y[2], 4.4, 1e-6);
    EXPECT_NEAR(y[3], 6.0, 1e-7);
    auto s = Eval(GRADING_BETA, 0, 1, 0.0, 1.0, 2.0, 2.0, 0, {0.5});
    EXPECT_NEAR(s[0], 0.5, 1e-7); // symmetric law passes the midpoint
    // a = 2 (par1), b = 3 (par2): I_t(2, 3) = 6t^2 - 8t^3 + 3t^4; swapped, I_t(3, 2) = 4t^3 - 3t^4.
    auto a = Eval(GRADING_BETA, 0, 2, 1.0, 5.0, 2.0, 3.0, 0, {0.5, 1.2});
    for (int i : {0, 1}) {
        const double t = i == 0 ? 0.25 : 0.6;
        EXPECT_NEAR(a[i], 1.0 + 4.0 * (6 * t * t - 8 * t * t * t + 3 * t * t * t * t), 1e-6) << t;
    }
    auto b = Eval(GRADING_BETA, 0, 2, 1.0, 5.0, 3.0, 2.0, 0, {0.5});
    EXPECT_NEAR(b[0], 1.0 + 4.0 * (4 * 0.015625 - 3 * 0.00390625), 1e-6);
}

TEST(GradingLaws, EffectiveMedium)
{
    auto same = Eval(GRADING_EFFECTIVE_MEDIUM, 0, 1, 7.0, 7.0, 0, 0, 0, {0.0, 0.3, 1.0});
    for (double v : same) EXPECT_NEAR(v, 7.0, 1e-12);
    // Bruggeman: sum over phases f_i (e_i - e)/(e_i + 2 e) = 0 at the mixed value.
    const double eA = 12.0, eB = 3.0;
    auto y = Eval(GRADING_EFFECTIVE_MEDIUM, 0, 1, eA, eB, 0, 0, 0, {0.0, 0.3, 0.7, 1.0});
    EXPECT_NEAR(y[0], eA, 1e-12);
    EXPECT_NEAR(y[3], eB, 1e-12);
    for (double f : {0.3, 0.7}) {
        const double e = y[f == 0.3 ? 1 : 2];
        EXPECT_NEAR((1 - f) * (eA - e) / (eA + 2 * e) + f * (eB - e) / (eB + 2 * e), 0.0, 1e-12);
    }
}

TEST(GradingLaws, PowerLaw)
{
    auto lin = Eval(GRADING_POWER, 0, 1, 2.0, 4.0, 1.0, 0, 0, {0.5});
    EXPECT_NEAR(lin[0], 3.0, 1e-12);
    auto sq = Eval(GRADING_POWER, 0, 1, 1.0, 9.0, 2.0, 0, 0, {0.5});
    EXPECT_NEAR(sq[0], 4.0, 1e-12); // (1 * 0.5 + 3 * 0.5)^2
    auto zero = Eval(GRADING_POWER, 0, 1, 1.0, 2.0, 0.0, 0, 0, {0.5}); // m taken as 0.001
    EXPECT_NEAR(zero[0], std::pow(0.5 + 0.5 * std::pow(2.0, 1000.0), 0.001), 1e-9);
}

TEST(GradingLaws, Parabolic2)
{
    // Extremum inside: two half parabolas through the ends meeting at (xm, ym).
    auto in = Eval(GRADING_PARABOLIC2, 0, 2, 5.0, 3.0, 0.5, 1.0, 0, {0.0, 0.25, 0.5, 1.25, 2.0});
    EXPECT_NEAR(in[0], 5.0, 1e-12);
    EXPECT_NEAR(in[1], 1.0 + 16.0 * 0.0625, 1e-12);
    EXPECT_NEAR(in[2], 1.0, 1e-12);
    EXPECT_NEAR(in[3], 1.0 + (2.0 / 2.25) * 0.5625, 1e-12);
    EXPECT_NEAR(in[4], 3.0, 1e-12);
    // Extremum outside: the quartic still passes exactly through both end values; it is even
    // about xm and takes ym there, so its mirror images of the ends take the end values too.
    auto out = Eval(GRADING_PARABOLIC2, 0, 1, 2.0, 7.0, -0.5, 0.3, 0, {0.0, 1.0, -0.5, -1.0, -2.0});
    EXPECT_NEAR(out[0], 2.0, 1e-12);
    EXPECT_NEAR(out[1], 7.0, 1e-12);
    EXPECT_NEAR(out[2], 0.3, 1e-12);
    EXPECT_NEAR(out[3], 2.0, 1e-12);
    EXPECT_NEAR(out[4], 7.0, 1e-12);
}

TEST(GradingLaws, UniformAndUnknown)
{
    for (int law : {0, 10, 11}) {
        auto y = Eval(law, 0, 1, 4.0, 9.0, 0, 0, 0, {0.0, 0.5, 1.0});
        for (double v : y) EXPECT_EQ(v, 4.0);
    }
    double x = 0.5, y = -1.0;
    EXPECT_FALSE(EvaluateGradingLaw(12, 0, 1, 1, 2, 0, 0, 0, &x, &y, 1));
    EXPECT_FALSE(EvaluateGradingLaw(14, 0, 1, 1, 2, 0, 0, 0, &x, &y, 1));
    EXPECT_EQ(y, -1.0);
    EXPECT_TRUE(GradingLawSetsEnds(9));
    EXPECT_FALSE(GradingLawSetsEnds(7));
    EXPECT_FALSE(GradingLawSetsEnds(12));
}
