/*
 * Interpolates, integrates, differentiates, combines and compares sampled curves passed as plain
 * arrays with a point count. Three of the interpolators share interpolate_frame and supply a
 * segment rule and an early exit; MathInterpolate_linlog does its own search because it may mirror
 * the grid. MathSeries, MathParallel and Chi_square first find the common abscissa range, then
 * read the curves through MathInterpolate. MathIntegrate and MathDifferentiate both choose their
 * three points with triple_start. No state is kept between calls, and results go into arrays the
 * caller has sized.
 */
#include "model/curves.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The low and high ends of a grid and their ordinates.
struct Ends {
    double low, ylow, high, yhigh;
};

// The factor s scales the abscissae but not the ordinates, so s = -1 also reverses the order: g =
// {-100, -1} becomes 100, 1 and the low end is 1 with y[1]. Needs n >= 1.
Ends grid_ends(const double* y, const double* g, int n, double s = 1.0)
{
    const double first = s * g[0], last = s * g[n - 1];
    if (first <= last) return {first, y[0], last, y[n - 1]};
    return {last, y[n - 1], first, y[0]};
}

// Accepts the bounds in either order, which lets the same search serve falling grids. Equal bounds
// hold no x, so a segment of zero width is not chosen and the rules do not divide by zero.
bool strictly_between(double x, double a, double b)
{
    return (a < x && x < b) || (b < x && x < a);
}

// The common frame of the interpolators: ends held, exact grid points returned, and the
// segment rule applied to the segment (i-1, i) that holds x. `before_search` may settle
// the value before the segment search (returns true then).
template <typename Rule, typename Early>
double interpolate_frame(const double* y, double x, const double* g, int n, Rule rule, Early before_search)
{
    // Must come first, as grid_ends reads g[0] and g[n - 1].
    if (n < 1) return 0.0;
    const Ends e = grid_ends(y, g, n);
    if (x < e.low) return e.ylow;
    if (x > e.high) return e.yhigh;
    // The loop below starts at 1, so the first point is matched here, ahead of the early rule.
    if (x == g[0]) return y[0];
    double early = 0.0;
    if (before_search(early)) return early;
    for (int i = 1; i < n; ++i) {
        // Where an abscissa is repeated, the first match wins: g = {0, 1, 1, 2} at x = 1 gives
        // y[1].
        if (x == g[i]) return y[i];
        if (strictly_between(x, g[i - 1], g[i])) return rule(i - 1, i);
    }
    // Reached by a NaN x, which fails the comparisons above.
    return y[0];
}

auto no_early = [](double&) { return false; };

} // namespace

double MathInterpolate(const double* y, double x, const double* g, int n)
{
    return interpolate_frame(y, x, g, n,
                             [&](int a, int b) {
                                 // Each ordinate is weighted by the distance to the opposite end:
                                 // g = 2, 4 and y = 10, 20 at x = 2.5 give (1.5 * 10 + 0.5 * 20) /
                                 // 2 = 12.5.
                                 return ((g[b] - x) * y[a] + (x - g[a]) * y[b]) / (g[b] - g[a]);
                             },
                             no_early);
}

double MathInterpolate_loglin(const double* y, double x, const double* g, int n)
{
    return interpolate_frame(y, x, g, n,
                             [&](int a, int b) {
                                 // A non-positive ordinate has no logarithm, so the whole inside
                                 // of the segment gives 0, while its grid points still return
                                 // their own ordinates.
                                 if (y[a] <= 0.0 || y[b] <= 0.0) return 0.0;
                                 return std::exp(((g[b] - x) * std::log(y[a]) + (x - g[a]) * std::log(y[b]))
                                                 / (g[b] - g[a]));
                             },
                             no_early);
}

double MathInterpolate_loglog(const double* y, double x, const double* g, int n)
{
    return interpolate_frame(y, x, g, n,
                             [&](int a, int b) {
                                 // Tested before the logarithms below; x lies between the two
                                 // abscissae, so log(x) is defined once both are positive.
                                 if (g[a] <= 0.0 || g[b] <= 0.0) return y[0];
                                 if (y[a] <= 0.0 || y[b] <= 0.0) return 0.0;
                                 const double la = std::log(g[a]), lb = std::log(g[b]), lx = std::log(x);
                                 // A straight line on log-log axes: g = 1, 100 and y = 1, 10000 at
                                 // x = 10 give 100.
                                 return std::exp(((lb - lx) * std::log(y[a]) + (lx - la) * std::log(y[b]))
                                                 / (lb - la));
                             },
                             [&](double& v) {
                                 // Settles x <= 0 before log(x) could be taken; the held ends and
                                 // an exact first point have already been dealt with.
                                 if (x > 0.0) return false;
                                 v = y[0];
                                 return true;
                             });
}

double MathInterpolate_linlog(const double* y, double x, const double* g, int n)
{
    if (n < 1) return 0.0;
    // A grid on the negative side is mirrored so that the logarithm applies to s*g > 0.
    const double s = (g[0] <= 0.0 && g[n - 1] <= 0.0) ? -1.0 : 1.0;
    const double sx = s * x;
    const Ends e = grid_ends(y, g, n, s);
    if (sx < e.low) return e.ylow;
    if (sx > e.high) return e.yhigh;
    // Exact ends keep their own ordinates even at or below zero, where the rules below would give
    // at_zero instead. A one-point grid is answered here too.
    if (sx == e.low) return e.ylow;
    if (sx == e.high) return e.yhigh;

    // The value at zero, for a grid that touches or crosses zero.
    double at_zero = y[0];
    if (g[0] * g[n - 1] <= 0.0) {
        bool found = false;
        for (int k = 0; k < n && !found; ++k)
            if (g[k] == 0.0) {
                // A grid point at exactly zero takes precedence; setting found also skips the
                // search for a sign change.
                at_zero = y[k];
                found = true;
            }
        for (int b = 1; b < n && !found; ++b)
            if (g[b - 1] * g[b] < 0.0) {
                const int a = b - 1;
                // Linear interpolation at x = 0, since no logarithm spans a sign change: g = -1, 3
                // and y = 10, 30 give (3 * 10 + 1 * 30) / 4 = 15.
                at_zero = (g[b] * y[a] - g[a] * y[b]) / (g[b] - g[a]);
                found = true;
            }
    }
    // On a grid from -1 to 3, x = -0.5 gets the value at zero, and so would an inner grid point on
    // the negative side.
    if (sx <= 0.0) return at_zero;
    for (int i = 1; i < n; ++i) {
        const int a = i - 1, b = i;
        if (sx == s * g[b]) return y[b];
        if (strictly_between(sx, s * g[a], s * g[b])) {
            // Between zero and the first positive grid point the value at zero is held, because
            // the logarithm of one end does not exist.
            if (s * g[a] <= 0.0 || s * g[b] <= 0.0) return at_zero;
            const double la = std::log(s * g[a]), lb = std::log(s * g[b]), lx = std::log(sx);
            // For g = {-100, -1} and x = -10 the mirrored logarithms are ln 100, 0 and ln 10,
            // which gives the mean of the two ordinates.
            return ((lb - lx) * y[a] + (lx - la) * y[b]) / (lb - la);
        }
    }
    return y[0];
}

int MathClosestIndex(double v, const double* t, int n)
{
    double best = 1e60;
    int index = 0;
    for (int i = 0; i < n; ++i) {
        const double d = std::fabs(v - t[i]);
        // The strict comparison keeps the lower index on a tie: v = 2 in {1, 3} gives 0.
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

namespace {

// Integrals over the left interval [x[a], x[b]] and the right interval [x[b], x[c]] of the
// quadratic through the three points.
double left_integral(const double* x, const double* y, int a, int b, int c)
{
    const double h1 = x[b] - x[a], h2 = x[c] - x[b];
    if (h1 == 0.0) return 0.0;
    // Two coinciding points fix no quadratic, so the trapezoid through the two distinct ones is
    // used.
    if (h2 == 0.0) return 0.5 * (y[a] + y[b]) * h1;
    // Exact for a parabola: y = x * x at 0, 1, 2 gives (4 - 2) / 6 = 1/3. On a falling grid both
    // steps are negative and so is the sign of the integral.
    return (h1 * (2 * h1 + 3 * h2) * y[a] / (h1 + h2) + h1 * (h1 + 3 * h2) * y[b] / h2
            - h1 * h1 * h1 * y[c] / (h2 * (h1 + h2)))
           / 6.0;
}

double right_integral(const double* x, const double* y, int a, int b, int c)
{
    const double h1 = x[b] - x[a], h2 = x[c] - x[b];
    if (h2 == 0.0) return 0.0;
    if (h1 == 0.0) return 0.5 * (y[b] + y[c]) * h2;
    // The left formula with the outer points and the two steps exchanged; y = x * x at 0, 1, 2
    // gives 14 / 6 = 7/3.
    return (h2 * (3 * h1 + 2 * h2) * y[c] / (h1 + h2) + h2 * (3 * h1 + h2) * y[b] / h1
            - h2 * h2 * h2 * y[a] / (h1 * (h1 + h2)))
           / 6.0;
}

// The triple of points used at point i of an n-point curve (n >= 3).
int triple_start(int i, int n)
{
    // Centres the triple on i and shifts it inwards at the ends, so start + 2 stays within the
    // array: n = 5 gives starts 0, 0, 1, 2, 2.
    if (i <= 0) return 0;
    if (i >= n - 2) return n - 3;
    return i - 1;
}

} // namespace

void MathIntegrate(double* F, const double* x, const double* y, int n)
{
    if (n < 1) return;
    // F is written while y is still to be read, so it must not share storage with x or y.
    F[0] = 0.0;
    if (n == 1) return;
    if (n == 2) {
        F[1] = x[1] == x[0] ? 0.0 : 0.5 * (y[0] + y[1]) * (x[1] - x[0]);
        return;
    }
    // Each inner interval gets the average of the estimates of the two triples that share it.
    auto left = [&](int i) {
        // For the inner points used below, i is the middle of its triple: left(i) covers [x[i-1],
        // x[i]] and right(i) covers [x[i], x[i+1]].
        const int a = triple_start(i, n);
        return left_integral(x, y, a, a + 1, a + 2);
    };
    auto right = [&](int i) {
        const int a = triple_start(i, n);
        return right_integral(x, y, a, a + 1, a + 2);
    };
    // The first and last intervals belong to one triple, so their estimates stand unaveraged. With
    // n = 3 the loop is empty and both parts come from the same quadratic.
    F[1] = F[0] + left(1);
    for (int i = 2; i <= n - 2; ++i) F[i] = F[i - 1] + 0.5 * (right(i - 1) + left(i));
    F[n - 1] = F[n - 2] + right(n - 2);
}

void MathDifferentiate(double* D, const double* x, const double* y, int n)
{
    if (n < 1) return;
    if (n == 1) {
        D[0] = 0.0;
        return;
    }
    // Marks a jump, where y differs at one and the same x and no slope exists.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (n == 2) {
        double d;
        if (x[1] == x[0])
            d = y[1] == y[0] ? 0.0 : nan;
        else
            d = (y[1] - y[0]) / (x[1] - x[0]);
        D[0] = D[1] = d;
        return;
    }
    for (int i = 0; i < n; ++i) {
        // D needs its own storage, since a later i reads neighbours of points already written.
        const int a = triple_start(i, n), b = a + 1, c = a + 2;
        const double xa = x[a], xb = x[b], xc = x[c];
        const double ya = y[a], yb = y[b], yc = y[c];
        if (xa == xb && xb == xc) {
            D[i] = (ya == yb && yb == yc) ? 0.0 : nan;
        } else if (xb == xc) {
            // With two points of the triple at one x, the slope of the line between distinct
            // abscissae replaces the quadratic's.
            D[i] = (yb - ya) / (xb - xa);
        } else if (xa == xb) {
            D[i] = (yc - yb) / (xc - xb);
        } else if (i == a) {
            // This and the next two branches differentiate the same quadratic at its first, middle
            // and last point. For y = x * x at 0, 1, 3 they give 0, 2 and 6.
            D[i] = ya * (2 * xa - xb - xc) / ((xb - xa) * (xc - xa)) + yb * (xc - xa) / ((xb - xa) * (xc - xb))
                   + yc * (xa - xb) / ((xc - xb) * (xc - xa));
        } else if (i == b) {
            D[i] = -ya * (xc - xb) / ((xc - xa) * (xb - xa)) + yb * (xa + xc - 2 * xb) / ((xb - xa) * (xc - xb))
                   + yc * (xb - xa) / ((xc - xb) * (xc - xa));
        } else {
            D[i] = ya * (xc - xb) / ((xc - xa) * (xb - xa)) + yb * (xa - xc) / ((xb - xa) * (xc - xb))
                   + yc * (2 * xc - xb - xa) / ((xc - xb) * (xc - xa));
        }
    }
}

namespace {

void range_of(const double* v, int n, double& lo, double& hi, double start)
{
    // An empty curve leaves lo = start and hi = -start, an inverted range that common_range passes
    // on as empty.
    lo = start;
    hi = -start;
    for (int i = 0; i < n; ++i) {
        if (v[i] < lo) lo = v[i];
        if (v[i] > hi) hi = v[i];
    }
}

// The range the abscissae of two curves share (empty when lo > hi); `start` bounds an empty curve's range.
void common_range(const double* x1, int n1, const double* x2, int n2, double start, double& lo, double& hi)
{
    double lo1, hi1, lo2, hi2;
    range_of(x1, n1, lo1, hi1, start);
    range_of(x2, n2, lo2, hi2, start);
    // Ranges 0..5 and 3..8 share 3..5; ranges 0..1 and 2..3 give lo = 2, hi = 1, which marks no
    // overlap.
    lo = lo1 > lo2 ? lo1 : lo2;
    hi = hi1 < hi2 ? hi1 : hi2;
}

// Point j of `count` equal steps from lo to hi; a single point sits at lo.
double grid_point(double lo, double hi, int j, int count)
{
    return count > 1 ? lo + (hi - lo) * j / (count - 1) : lo;
}

// `count` points spread over the shared range of x1 and x2 into `at`, and a*y1 + b*y2 there into `sum`.
// Temporaries, so that the callers' outputs may be their input arrays.
void sum_on_common_range(const double* x1, const double* y1, int n1, const double* x2, const double* y2, int n2,
                         double a, double b, int count, std::vector<double>& at, std::vector<double>& sum)
{
    double lo, hi;
    common_range(x1, n1, x2, n2, 1e99, lo, hi);
    at.assign(count, 0.0);
    sum.assign(count, 0.0);
    for (int j = 0; j < count; ++j) {
        at[j] = grid_point(lo, hi, j, count);
        sum[j] = a * MathInterpolate(y1, at[j], x1, n1) + b * MathInterpolate(y2, at[j], x2, n2);
    }
}

} // namespace

void MathSeries(double* vout, double* iout, int count, const double* V1, const double* I1,
                int count1, const double* V2, const double* I2, int count2)
{
    // Must precede the vectors' assign, where a negative count would convert to a huge size.
    if (count < 1) return;
    std::vector<double> v, cur;
    // Currents take the place of abscissae because both elements carry the same current while
    // their voltages add; hence the currents of each curve must be monotonic.
    sum_on_common_range(I1, V1, count1, I2, V2, count2, 1.0, 1.0, count, cur, v);
    for (int j = 0; j < count; ++j) {
        vout[j] = v[j];
        iout[j] = cur[j];
    }
}

void MathParallel(double* vout, double* iout, int count, const double* V1, const double* I1,
                  int count1, const double* V2, const double* I2, int count2, double a, double b)
{
    if (count < 1) return;
    if (a <= 0.0 && b <= 0.0) {
        a = 1.0;
        b = 1.0;
    } else if (a <= 0.0) {
        // The missing weight completes the other to 1: b = 0.3 gives a = 0.7, and b = 1 gives a =
        // 0, which drops curve 1. Above 1 no positive complement exists, so b = 2 gives a = 1.
        a = b <= 1.0 ? 1.0 - b : 1.0;
    } else if (b <= 0.0) {
        b = a <= 1.0 ? 1.0 - a : 1.0;
    }
    std::vector<double> v, cur;
    sum_on_common_range(V1, I1, count1, V2, I2, count2, a, b, count, v, cur);
    for (int j = 0; j < count; ++j) {
        vout[j] = v[j];
        iout[j] = cur[j];
    }
}

double Chi_square(const double* x1, const double* y1, int count1, const double* x2,
                  const double* y2, int count2)
{
    double lo, hi;
    common_range(x1, count1, x2, count2, 1e60, lo, hi);
    double S = 0.0, N = 0.0;
    int compared = 0;
    for (int i = 0; i < count1; ++i) {
        // Outside the common range the interpolator would hold an end ordinate of curve 2 and the
        // comparison would be with a value that was not sampled.
        if (x1[i] < lo || x1[i] > hi) continue;
        const double d = y1[i] - MathInterpolate(y2, x1[i], x2, count2);
        S += d * d;
        N += y1[i] * y1[i];
        ++compared;
    }
    if (compared == 0) return CHI_SQUARE_NO_OVERLAP;
    // With curve 1 zero at the compared points, an equally zero curve 2 is a perfect fit.
    if (N == 0.0) return S == 0.0 ? 0.0 : CHI_SQUARE_NO_OVERLAP;
    // Relative to curve 1, so exchanging the curves changes the result: y1 = {1, 2} against y2 =
    // {1, 1} gives 1 / 5 = 0.2.
    return S / N;
}

double Chi_square_log(const double* x1, const double* y1, int count1, const double* x2,
                      const double* y2, int count2)
{
    // Reduce both curves to their points with a positive ordinate, on ln y.
    auto reduce = [](const double* x, const double* y, int n, std::vector<double>& rx, std::vector<double>& ry) {
        rx.clear();
        ry.clear();
        for (int i = 0; i < n; ++i)
            if (y[i] > 0.0) {
                rx.push_back(x[i]);
                ry.push_back(std::log(y[i]));
            }
    };
    std::vector<double> rx1, ry1, rx2, ry2;
    reduce(x1, y1, count1 > 0 ? count1 : 0, rx1, ry1);
    reduce(x2, y2, count2 > 0 ? count2 : 0, rx2, ry2);
    // Dropped points leave a gap that Chi_square bridges linearly in ln y. Ordinates of 1 have a
    // logarithm of 0 and add nothing to the denominator.
    return Chi_square(rx1.data(), ry1.data(), static_cast<int>(rx1.size()), rx2.data(), ry2.data(),
                      static_cast<int>(rx2.size()));
}

void swap(double& a, double& b)
{
    const double t = a;
    a = b;
    b = t;
}

void intswap(int& a, int& b)
{
    const int t = a;
    a = b;
    b = t;
}
