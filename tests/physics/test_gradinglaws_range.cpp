// The power law over the whole range of its exponent and of the values it grades: densities of
// 1e25 m^-3 with a small exponent (m = 0 is taken as 0.001) must give the law's value, not an
// overflow turned into NaN. The reference is the same law evaluated in logarithms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "physics/gradinglaws.h"

namespace {

// (yA^(1/m) s + yB^(1/m) t)^m through the logarithms of its weighted terms, for positive end
// values; a term of weight 0 drops out.
double PowerLawByLogs(double yA, double yB, double m, double s, double t)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double wa = s > 0.0 ? std::log(s) + std::log(yA) / m : -inf;
    const double wb = t > 0.0 ? std::log(t) + std::log(yB) / m : -inf;
    const double top = std::max(wa, wb);
    return std::exp(m * (top + std::log(std::exp(wa - top) + std::exp(wb - top))));
}

} // namespace

TEST(GradingLawRange, PowerLawStaysFiniteForLargeValuesAndSmallExponents)
{
    struct Case {
        double yA, yB, par1;
    };
    const Case cases[] = {
        {1e22, 1e20, 0.0},   // m taken as 0.001
        {1e20, 1e25, 0.01},  {1e-3, 1e25, 0.05}, {1e16, 1e16, 0.001},
        {1.5, 1.1, 0.001},   {4e24, 2e21, 0.5},  {1e-3, 1.0, 0.001}, {2.0, 7.0, 1000.0},
    };
    const std::vector<double> x = {0.0, 1e-6, 0.1, 0.5, 0.9, 1.0 - 1e-6, 1.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yA << " -> " << c.yB << " m " << c.par1);
        std::vector<double> y(x.size(), -1.0);
        ASSERT_TRUE(EvaluateGradingLaw(GRADING_POWER, 0.0, 1.0, c.yA, c.yB, c.par1, 0, 0, x.data(), y.data(),
                                       static_cast<int>(x.size())));
        const double m = std::clamp(c.par1, 0.001, 1000.0);
        EXPECT_NEAR(y.front(), c.yA, 1e-12 * c.yA);
        EXPECT_NEAR(y.back(), c.yB, 1e-12 * c.yB);
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_TRUE(std::isfinite(y[i])) << "x " << x[i];
            const double expect = PowerLawByLogs(c.yA, c.yB, m, 1.0 - x[i], x[i]);
            EXPECT_NEAR(y[i], expect, 1e-9 * expect) << "x " << x[i];
            // A mean of the two ends: never outside them.
            EXPECT_GE(y[i], std::min(c.yA, c.yB) * (1 - 1e-12)) << "x " << x[i];
            EXPECT_LE(y[i], std::max(c.yA, c.yB) * (1 + 1e-12)) << "x " << x[i];
        }
    }
}
