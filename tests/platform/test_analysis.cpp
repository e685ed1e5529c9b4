/*
 * Checks the numerical helpers against results small enough to work out by hand. Helpers that can
 * fail return a status code and write their results through reference or span arguments, so a test
 * looks at the code first and then at the outputs. Several tests seed the outputs with a known
 * value, or reuse an earlier result, to show that a refused call leaves them alone. The tests
 * share nothing with each other, but inside one test the order matters wherever an expectation
 * reads what an earlier call left behind.
 */
#include "platform/analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(PolyFitTest, ExactQuadraticFarFromTheOrigin) {
    // y = 2 - 3x + 0.5x^2 sampled at x = 10 .. 20: the fit must give the polynomial back.
    std::vector<double> x, y;
    for (int k = 0; k <= 10; ++k) {
        x.push_back(10.0 + k);
        y.push_back(2.0 - 3.0 * x.back() + 0.5 * x.back() * x.back());
    }
    std::vector<double> fitted(x.size());
    std::array<double, 3> c{};
    // A mean square cannot be negative, so -1 shows up at the end if the fit forgets to write it.
    double mse = -1;
    ASSERT_EQ(PolyFit(x, y, 2, fitted, c, mse), kAnalysisOk);
    // The constant is allowed the largest error because it is the value at x = 0, extrapolated
    // from samples that start at x = 10.
    EXPECT_NEAR(c[0], 2.0, 1e-8);
    EXPECT_NEAR(c[1], -3.0, 1e-9);
    EXPECT_NEAR(c[2], 0.5, 1e-10);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(fitted[k], y[k], 1e-9);
    EXPECT_NEAR(mse, 0.0, 1e-18);
}

TEST(PolyFitTest, LeastSquaresLineThroughThreePoints) {
    // (0,0), (1,1), (2,0): the best line is y = 1/3, residuals -1/3, 2/3, -1/3.
    const std::array<double, 3> x{0, 1, 2}, y{0, 1, 0};
    std::array<double, 3> fitted{};
    std::array<double, 2> c{};
    double mse = 0;
    ASSERT_EQ(PolyFit(x, y, 1, fitted, c, mse), kAnalysisOk);
    EXPECT_NEAR(c[0], 1.0 / 3.0, 1e-14);
    EXPECT_NEAR(c[1], 0.0, 1e-14);
    EXPECT_NEAR(fitted[1], 1.0 / 3.0, 1e-14);
    // The squares sum to 1/9 + 4/9 + 1/9 = 2/3 and are divided by the three points, not by the one
    // degree of freedom left.
    EXPECT_NEAR(mse, 2.0 / 9.0, 1e-14);
}

TEST(PolyFitTest, FitsThatCannotBeMade) {
    const std::array<double, 3> x{1, 1, 1}, y{0, 1, 2};
    std::array<double, 3> fitted{};
    std::array<double, 3> c{7, 7, 7};
    double mse = 0;
    EXPECT_EQ(PolyFit(x, y, 1, fitted, c, mse), kAnalysisSingular);  // coinciding abscissae
    EXPECT_EQ(c[0], 7);
    // Order 3 needs four coefficients, more than three points determine and more than c can hold.
    EXPECT_EQ(PolyFit(x, y, 3, fitted, c, mse), kAnalysisBadSize);    // order too high
    EXPECT_EQ(PolyFit(x, std::span<const double>(y).first(2), 1, fitted, c, mse), kAnalysisBadSize);
    EXPECT_EQ(PolyFit(x, y, 2, std::span<double>(fitted).first(2), c, mse), kAnalysisBadSize);
    EXPECT_EQ(PolyFit(x, y, -1, fitted, c, mse), kAnalysisBadSize);
}

TEST(InvMatrixTest, ThreeByThreeTimesInverseIsIdentity) {
    const std::array<double, 9> a{4, 7, 2, 3, 6, 1, 2, 5, 3};
    std::array<double, 9> inv{};
    ASSERT_EQ(InvMatrix(a, 3, inv), kAnalysisOk);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            // Both matrices are stored row by row, so entry (i, k) is at i * 3 + k.
            for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * inv[k * 3 + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    // det = 4(18-5) - 7(9-2) + 2(15-12) = 9; the (0,0) entry of the inverse is 13/9.
    EXPECT_NEAR(inv[0], 13.0 / 9.0, 1e-13);

    std::array<double, 9> same = a;  // in place
    ASSERT_EQ(InvMatrix(same, 3, same), kAnalysisOk);
    EXPECT_NEAR(same[0], 13.0 / 9.0, 1e-13);
}

TEST(InvMatrixTest, SingularAndBadSizes) {
    // The second row is twice the first: 1 * 4 - 2 * 2 = 0.
    const std::array<double, 4> singular{1, 2, 2, 4};
    std::array<double, 4> out{9, 9, 9, 9};
    EXPECT_EQ(InvMatrix(singular, 2, out), kAnalysisSingular);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(InvMatrix(singular, 3, out), kAnalysisBadSize);
    EXPECT_EQ(InvMatrix(singular, 0, out), kAnalysisBadSize);
}

TEST(ComplexTest, DivisionAndPolarForm) {
    double cr = 0, ci = 0;
    ASSERT_EQ(CxDiv(1, 2, 3, 4, cr, ci), kAnalysisOk);  // (1+2i)/(3+4i) = (11+2i)/25
    EXPECT_NEAR(cr, 0.44, 1e-15);
    EXPECT_NEAR(ci, 0.08, 1e-15);
    EXPECT_EQ(CxDiv(1, 2, 0, 0, cr, ci), kAnalysisDivideByZero);
    EXPECT_NEAR(cr, 0.44, 1e-15);

    double mag = 0, phase = 0;
    ToPolar(0, -2, mag, phase);
    EXPECT_DOUBLE_EQ(mag, 2.0);
    EXPECT_DOUBLE_EQ(phase, -std::numbers::pi / 2);
    // The phase keeps the quadrant: arctan(im / re) alone would give 0 here instead of pi.
    ToPolar(-1, 0, mag, phase);
    EXPECT_DOUBLE_EQ(phase, std::numbers::pi);
    ToPolar(3, 4, mag, phase);
    EXPECT_DOUBLE_EQ(mag, 5.0);
}

TEST(MedianTest, OddEvenAndEmpty) {
    double m = 0;
    const std::array<double, 5> odd{5, 1, 4, 2, 3};
    ASSERT_EQ(Median(odd, m), kAnalysisOk);
    EXPECT_EQ(m, 3);
    const std::array<double, 4> even{10, -1, 4, 2};
    ASSERT_EQ(Median(even, m), kAnalysisOk);
    // Sorted, the values are -1, 2, 4, 10, and the middle pair averages to 3.
    EXPECT_EQ(m, 3);
    EXPECT_EQ(Median(std::span<const double>(), m), kAnalysisBadSize);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(odd[0], 5);  // the input is not reordered
}

TEST(SortTest, AscendingDescendingAndPaired) {
    std::array<double, 4> v{3, -1, 2, 0};
    Sort(v, 0);
    EXPECT_EQ(v, (std::array<double, 4>{-1, 0, 2, 3}));
    Sort(v, 1);
    EXPECT_EQ(v, (std::array<double, 4>{3, 2, 0, -1}));

    // The writers' exchange sort is not stable: 3, 2a, 2b, 1 ends as 1, 2b, 2a, 3.
    std::array<double, 4> keys{3, 2, 2, 1};
    std::array<double, 4> tag{0, 1, 2, 3};
    std::array<double, 5> longer{10, 11, 12, 13, 99};
    // The tags go 0123, 1023, 3021, 3201, 3210 when each position is exchanged with every later
    // smaller key. The fifth element of longer has no key and stays.
    ASSERT_EQ(SortPaired(keys, {tag, longer}), kAnalysisOk);
    EXPECT_EQ(keys, (std::array<double, 4>{1, 2, 2, 3}));
    EXPECT_EQ(tag, (std::array<double, 4>{3, 2, 1, 0}));
    EXPECT_EQ(longer, (std::array<double, 5>{13, 12, 11, 10, 99}));

    std::array<double, 2> tooShort{0, 0};
    EXPECT_EQ(SortPaired(keys, {tooShort}), kAnalysisBadSize);
    EXPECT_EQ(ApplyOrder(tooShort, {0, 1, 2}), kAnalysisBadSize);
}

TEST(MaxMinTest, FirstOccurrenceAndNaNPassedOver) {
    // The leading NaN matters: comparisons with NaN are false, so a search started from it would
    // never move on. Indices still count the NaN.
    const std::array<double, 6> v{NotANumber(), 2, 7, -3, 7, -3};
    double mx = 0, mn = 0;
    int imx = -1, imn = -1;
    ASSERT_EQ(MaxMin1D(v, mx, imx, mn, imn), kAnalysisOk);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(imx, 2);
    EXPECT_EQ(mn, -3);
    EXPECT_EQ(imn, 3);
    const std::array<double, 1> allNaN{NotANumber()};
    EXPECT_EQ(MaxMin1D(allNaN, mx, imx, mn, imn), kAnalysisBadSize);
    EXPECT_TRUE(IsNotANumber(NotANumber()));
    EXPECT_FALSE(IsNotANumber(1.0));
}

}  // namespace
