// Table interpolation: result codes, values and messages at the edges of a table.
#include "model/interpolation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One lookup in a table (x, y) at the abscissa `at`, with the code and value expected from each
// interpolator. In the rows below, code 1 means inside the table, -2 outside it with a value still
// given, -1 no points and -3 abscissae that do not rise strictly.
struct Case {
    const char* what;
    std::vector<double> x, y;
    double at;
    int lin_code;
    double lin_value;
    int log_code;
    double log_value;
};

// Linear and logarithmic results differ by design. At 3, midway between (2, 20) and (4, 40), the
// line gives 30 and the logarithm sqrt(20 * 40). Outside the table the logarithmic value may fall,
// 10, 1 going on to 0.1, but is held where it would rise, so 1, 10 stays at 10 while the line
// reaches 19.
const std::vector<Case> kCases = {
    {"one point, at it", {2}, {5}, 2, 1, 5, 1, 5},
    {"one point, elsewhere", {2}, {5}, 3, -2, 5, -2, 5},
    {"no points", {}, {}, 1, -1, 0, -1, 0},
    {"equal neighbours", {1, 2, 2}, {1, 2, 3}, 1.5, -3, 0, -3, 0},
    {"falling abscissae", {3, 2, 1}, {1, 2, 3}, 2, -3, 0, -3, 0},
    {"at the first point", {1, 2, 4}, {10, 20, 40}, 1, 1, 10, 1, 10},
    {"at the last point", {1, 2, 4}, {10, 20, 40}, 4, 1, 40, 1, 40},
    {"in the last segment", {1, 2, 4}, {10, 20, 40}, 3, 1, 30, 1, std::sqrt(800.0)},
    {"below, rising line", {0, 1}, {0, 10}, -1, -2, -10, -2, 0},
    {"above, rising line", {0, 1}, {0, 10}, 2, -2, 20, -2, 0},
    {"log: above a rising end is held", {1, 2}, {1, 10}, 3, -2, 19, -2, 10},
    {"log: below a rising start falls", {1, 2}, {1, 10}, 0, -2, -8, -2, 0.1},
    {"log: above a falling end falls", {1, 2}, {10, 1}, 3, -2, -8, -2, 0.1},
    {"log: below a falling start is held", {1, 2}, {10, 1}, 0, -2, 19, -2, 10},
    {"log: segment to a zero ordinate", {1, 2}, {4, 0}, 1.5, 1, 2, 1, 0},
    {"log: zero first ordinate at x0", {1, 2}, {0, 3}, 1, 1, 0, 1, 0},
    {"negative ordinate elsewhere", {1, 2, 3}, {-1, 1, 100}, 2.5, 1, 50.5, 1, 10},
};

TEST(TableInterpolation, CodesAndValuesOfBothInterpolators)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.x.size());
        // No row expects -99, so the rows that expect 0 with an error code prove that the value is
        // written on failure too.
        double v = -99;
        EXPECT_EQ(LinInterp(c.x.data(), c.y.data(), n, c.at, v), c.lin_code);
        EXPECT_NEAR(v, c.lin_value, 1e-12);
        std::string msg;
        v = -99;
        EXPECT_EQ(LogInterp(c.x.data(), c.y.data(), n, c.at, v, msg), c.log_code);
        // The tolerance is relative above 1 and absolute below it, so expected values of 0 and 0.1
        // still get a usable margin.
        EXPECT_NEAR(v, c.log_value, 1e-12 * std::max(1.0, std::fabs(c.log_value)));
    }
}

TEST(TableInterpolation, LogInterpMessages)
{
    // The repeated 2 spoils the table only when all three points are passed. With a count of 2 the
    // same arrays form a valid table, which the last two calls use to reach the extrapolation and
    // success messages.
    const double x[] = {1, 2, 2}, y[] = {1, 2, 3};
    double v;
    std::string msg;
    LogInterp(x, y, 3, 1.5, v, msg);
    EXPECT_EQ(msg, "Error in LogInterp: x array does not rise monotonically");
    LogInterp(x, y, 0, 1.5, v, msg);
    EXPECT_EQ(msg, "Error in LogInterp: number of points is smaller than 1");
    LogInterp(x, y, 2, 5, v, msg);
    EXPECT_EQ(msg, "Warning from LogInterp(): x value is outside interval, extrapolation!");
    EXPECT_LE(msg.size(), 69u);
    LogInterp(x, y, 2, 1.5, v, msg);
    EXPECT_EQ(msg, "LogInterp executed successfully");
}

TEST(TableInterpolation, LogInterpIsExactForExponentials)
{
    // y = 3 exp(-2x) on an uneven table: log-linear interpolation reproduces it exactly.
    std::vector<double> x = {0.0, 0.3, 1.1, 2.0, 4.5}, y;
    for (double t : x) y.push_back(3 * std::exp(-2 * t));
    std::string msg;
    // One abscissa falls in each of the four segments, so a wrong choice of segment would show.
    for (double t : {0.1, 0.7, 1.9, 3.3}) {
        double v;
        ASSERT_EQ(LogInterp(x.data(), y.data(), 5, t, v, msg), 1);
        EXPECT_NEAR(v, 3 * std::exp(-2 * t), 1e-12);
    }
}

} // namespace
