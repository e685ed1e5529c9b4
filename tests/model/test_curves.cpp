// Curve arithmetic: interpolation on rising and falling grids, integral and derivative on
// non-uniform grids, series/parallel combination and chi-square.
#include "model/curves.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Interp = double (*)(const double*, double, const double*, int);

// One row of the table. g holds the abscissae and y the ordinates, and both need the same length,
// because only the size of g is passed on as the point count.
struct InterpCase {
    const char* what;
    Interp f;
    std::vector<double> g, y;
    double x, expected;
};

TEST(CurveInterpolation, TableOfCases)
{
    // Outside the grid the nearest end's ordinate holds: x = 0 on {3, 2, 1} gives 10. The loglog
    // power law has exponent 2, so 31 gives 31^2 = 961. Where a logarithm of x cannot be taken,
    // loglog returns the ordinate at the segment's left end (4), while linlog on a segment
    // crossing zero returns the mean of its ends: 1 at both -0.5 and 0.7, where a straight line
    // would give 0.5 and 1.7.
    const std::vector<InterpCase> cases = {
        {"falling grid, inside", MathInterpolate, {3, 2, 1}, {30, 20, 10}, 2.5, 25},
        {"falling grid, below the low end", MathInterpolate, {3, 2, 1}, {30, 20, 10}, 0, 10},
        {"falling grid, above the high end", MathInterpolate, {3, 2, 1}, {30, 20, 10}, 4, 30},
        {"rising grid, on a point", MathInterpolate, {1, 2, 3}, {5, 7, 11}, 2, 7},
        {"loglin, middle of a decade pair", MathInterpolate_loglin, {0, 1}, {1, 100}, 0.5, 10},
        {"loglin, zero ordinate", MathInterpolate_loglin, {0, 1}, {0, 100}, 0.5, 0},
        {"loglog, power law", MathInterpolate_loglog, {1, 10, 100}, {1, 100, 10000}, 31.0, 961.0},
        {"loglog, x at or below 0 inside the range", MathInterpolate_loglog, {-1, 1, 2}, {4, 5, 6}, 0, 4},
        {"loglog, segment touching 0", MathInterpolate_loglog, {0, 1, 2}, {4, 5, 6}, 0.5, 4},
        {"linlog, crossing grid, negative x", MathInterpolate_linlog, {-1, 1}, {0, 2}, -0.5, 1},
        {"linlog, crossing grid, positive x", MathInterpolate_linlog, {-1, 1}, {0, 2}, 0.7, 1},
        {"linlog, logarithmic abscissa", MathInterpolate_linlog, {1, 100}, {0, 2}, 10, 1},
        {"linlog, negative grid is mirrored", MathInterpolate_linlog, {-100, -1}, {2, 0}, -10, 1},
        {"linlog, zero point of the grid", MathInterpolate_linlog, {0, 1, 10}, {3, 4, 5}, 0, 3},
        {"linlog, at an end", MathInterpolate_linlog, {1, 10}, {3, 4}, 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The interpolators take the ordinates first, then x, then the grid; swapping the two
        // arrays would still compile.
        EXPECT_NEAR(c.f(c.y.data(), c.x, c.g.data(), static_cast<int>(c.g.size())), c.expected, 1e-9);
    }
}

TEST(CurveInterpolation, ClosestIndexTakesTheFirstOfEquals)
{
    const double t[] = {1, 2, 3};
    // 2.5 is equally far from 2 and 3, and the lower index wins. With a count of 0 the result is
    // still 0, so a caller with an empty array must not use it as an index.
    EXPECT_EQ(MathClosestIndex(2.5, t, 3), 1);
    EXPECT_EQ(MathClosestIndex(9, t, 3), 2);
    EXPECT_EQ(MathClosestIndex(9, t, 0), 0);
}

TEST(CurveCalculus, IntegralOfSquareIsExactOnNonUniformGrids)
{
    {
        const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
        double F[3];
        MathIntegrate(F, x, y, 3);
        EXPECT_DOUBLE_EQ(F[0], 0);
        // A parabola through the three points gives the exact 1/3 here; a trapezoid would give
        // 1/2, and 3 instead of 8/3 at the end.
        EXPECT_DOUBLE_EQ(F[1], 1.0 / 3);
        EXPECT_DOUBLE_EQ(F[2], 8.0 / 3);
    }
    // Quadratics through any triple are exact for x^2, so every cumulative value is x^3/3.
    const std::vector<double> x = {-0.5, 0.1, 0.25, 0.9, 1.0, 2.2, 2.3, 4.0};
    std::vector<double> y, F(x.size());
    for (double t : x) y.push_back(t * t);
    MathIntegrate(F.data(), x.data(), y.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(F[i], (x[i] * x[i] * x[i] - x[0] * x[0] * x[0]) / 3, 1e-12) << i;
}

TEST(CurveCalculus, IntegralOfConstantAndShortCurves)
{
    const double x[] = {1, 1.5, 4, 4.1}, one[] = {1, 1, 1, 1};
    double F[4];
    MathIntegrate(F, x, one, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(F[i], x[i] - x[0], 1e-12);
    MathIntegrate(F, x, one, 2);
    EXPECT_DOUBLE_EQ(F[1], 0.5);
    const double same[] = {2, 2};
    // An interval of zero width adds exactly 0. F[1] still holds 0.5 from the call before, so the
    // check also shows that it is written.
    MathIntegrate(F, same, one, 2);
    EXPECT_EQ(F[1], 0.0);
}

TEST(CurveCalculus, DerivativeOfSquareIsExactEverywhere)
{
    const std::vector<double> x = {-1.0, -0.2, 0.3, 1.7, 1.8, 3.0};
    std::vector<double> y, D(x.size());
    for (double t : x) y.push_back(t * t);
    MathDifferentiate(D.data(), x.data(), y.data(), static_cast<int>(x.size()));
    // The end points need a parabola too: the plain slope of the first interval is -1.2, while the
    // derivative at x = -1 is -2.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(D[i], 2 * x[i], 1e-12) << i;
}

TEST(CurveCalculus, DerivativeAcrossARepeatedAbscissa)
{
    // The ordinate jumps from 2 to 5 at x = 1. Each side keeps the slope of its own interval, (2 -
    // 0) / 1 = 2 and (8 - 5) / 1 = 3, and the jump itself is never divided by its zero width.
    const double x[] = {0, 1, 1, 2}, y[] = {0, 2, 5, 8};
    double D[4];
    MathDifferentiate(D, x, y, 4);
    EXPECT_DOUBLE_EQ(D[0], 2);
    EXPECT_DOUBLE_EQ(D[1], 2);
    EXPECT_DOUBLE_EQ(D[2], 3);
    EXPECT_DOUBLE_EQ(D[3], 3);
    const double xs[] = {1, 1}, ys[] = {1, 2};
    MathDifferentiate(D, xs, ys, 2);
    EXPECT_TRUE(std::isnan(D[0]) && std::isnan(D[1]));
    // With xs as ordinates too, the two points coincide entirely, which counts as slope 0 rather
    // than NaN.
    MathDifferentiate(D, xs, xs, 2);
    EXPECT_EQ(D[0], 0.0);
}

TEST(CurveCombination, SeriesAddsVoltagesOnTheCommonCurrentRange)
{
    // Two ohmic devices V = R I: in series the resistances add.
    const double I1[] = {-1, 5}, V1[] = {-2, 10};   // R = 2
    const double I2[] = {0, 3}, V2[] = {0, 9};      // R = 3
    double V[4], I[4];
    // The currents overlap on 0 to 3, so four output points fall at 0, 1, 2 and 3. Voltages
    // precede currents in both outputs and inputs.
    MathSeries(V, I, 4, V1, I1, 2, V2, I2, 2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(I[j], j * 1.0);
        EXPECT_NEAR(V[j], 5 * I[j], 1e-12);
    }
}

TEST(CurveCombination, ParallelWeightsAndAliasedOutputs)
{
    // Conductances add in parallel: I = (G1 + G2) V for weights (0, 0), i.e. (1, 1).
    double V1[] = {0, 2}, I1[] = {0, 2};   // G = 1
    double V2[] = {-1, 4}, I2[] = {-3, 12}; // G = 3
    double V[3], I[3];
    // The common voltage range is 0 to 2, which three points divide in steps of 1.
    MathParallel(V, I, 3, V1, I1, 2, V2, I2, 2, 0, 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_DOUBLE_EQ(V[j], j * 1.0);
        EXPECT_NEAR(I[j], 4 * V[j], 1e-12);
    }
    // Weight (0.3, 0) becomes (0.3, 0.7); outputs may be the first curve's own arrays.
    MathParallel(V1, I1, 2, V1, I1, 2, V2, I2, 2, 0.3, 0);
    EXPECT_DOUBLE_EQ(V1[1], 2);
    // At 2 V the second device carries 3 * 2 = 6, so the sum is 0.6 + 4.2 = 4.8. I1 is overwritten
    // by now, hence the literal 2 for its old end value.
    EXPECT_NEAR(I1[1], 0.3 * 2 + 0.7 * 6, 1e-12);
}

TEST(CurveComparison, ChiSquare)
{
    const double x[] = {0, 1, 2, 3}, y[] = {1, 2, 3, 4};
    EXPECT_EQ(Chi_square(x, y, 4, x, y, 4), 0.0);
    // Calculated curve 10% high everywhere: relative squared deviation 0.01.
    const double y2[] = {1.1, 2.2, 3.3, 4.4};
    // The deviation is taken relative to the first curve: 0.1^2 = 0.01, whereas relative to the
    // second it would be about 0.0083.
    EXPECT_NEAR(Chi_square(x, y, 4, x, y2, 4), 0.01, 1e-12);
    // Only measured points inside the calculated range count.
    const double xc[] = {1, 2}, yc[] = {2, 3};
    EXPECT_EQ(Chi_square(x, y, 4, xc, yc, 2), 0.0);
    // Nothing comparable: worst fit, never a division by zero.
    const double far[] = {10, 11};
    EXPECT_EQ(Chi_square(x, y, 4, far, yc, 2), CHI_SQUARE_NO_OVERLAP);
}

TEST(CurveComparison, ChiSquareLogIgnoresNonPositiveOrdinates)
{
    // The ordinates -5 and 0 have no logarithm, so only x = 0 and x = 2 are compared and the 7 in
    // y2 has no effect.
    const double x1[] = {0, 1, 2, 3}, y1[] = {std::exp(1.0), -5, std::exp(2.0), 0};
    const double x2[] = {0, 1, 2, 3}, y2[] = {std::exp(1.0), 7, std::exp(2.0), 0};
    EXPECT_NEAR(Chi_square_log(x1, y1, 4, x2, y2, 4), 0.0, 1e-15);
    // ln y1 = (1, 2), ln y2 = (2, 2): (1)^2 / (1 + 4).
    const double y3[] = {std::exp(2.0), 1, std::exp(2.0), 1};
    EXPECT_NEAR(Chi_square_log(x1, y1, 4, x2, y3, 4), 0.2, 1e-12);
}

TEST(CurveHelpers, Swaps)
{
    double a = 1, b = 2;
    swap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    int i = 3, j = 4;
    intswap(i, j);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(j, 3);
}

} // namespace
