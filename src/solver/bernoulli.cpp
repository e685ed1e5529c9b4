// VORNA - one-dimensional thin-film device simulator
#include "solver/bernoulli.h"

#include <cmath>

namespace {

// Beyond this magnitude 1 - e^-|x| rounds to 1 in double precision, so the full forms reduce
// to their asymptotes -x (left) and x e^-x (right).
constexpr double kExpFormLimit = 37.4295;
// Above this, x e^-x underflows below the smallest normal double: B is 0.
constexpr double kBernZero = 46.7449;
// B'(x) + 1 is below half an ulp of 1 for x below this.
constexpr double kDerivMinusOne = -41.1467;
// (t - x t) - t^2 underflows above this: B' is 0.
constexpr double kDerivZero = 52.2919;
// Series ranges. Near 0 the closed forms cancel; there the series
//   B(x) = 1 - x/2 + x^2/12 - ...,   B'(x) = -1/2 + x/6 - x^3/180 + ...
// is used with one term beyond the linear one, so that the truncation error (x^4/720 and
// x^5/5040) stays below rounding over the whole range; the linear form alone would leave
// errors of 5.6e-13 (B at 2.6e-6) and 2.8e-12 (B' at -8e-4).
constexpr double kBernSeriesLow = -6.67569999502574e-10;
constexpr double kBernSeriesHigh = 2.5999200004478915e-06;
constexpr double kDerivSeriesLow = -0.00080011;
constexpr double kDerivSeriesHigh = 9e-05;
constexpr double kOneSixth = 0.16666666666666666;
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kOne180th = 1.0 / 180.0;

}  // namespace

double Bern(double x)
{
    if (x <= -kExpFormLimit) return -x;
    if (x < kBernSeriesLow) {
        // x / (e^x - 1); expm1 keeps the denominator exact for small |x|.
        return x / std::expm1(x);
    }
    if (x <= kBernSeriesHigh) return 1.0 - x / 2.0 + x * x * kOneTwelfth;
    if (x < kExpFormLimit) {
        // x e^-x / (1 - e^-x), with 1 - e^-x = -expm1(-x) free of cancellation.
        const double t = std::exp(-x);
        return (x * t) / (-std::expm1(-x));
    }
    if (x < kBernZero) return x * std::exp(-x);
    if (x >= kBernZero) return 0.0;
    // NaN: a potential step that is not a number must reach the solver's finiteness checks.
    return x;
}

double Bern_deriv(double x)
{
    if (x <= kDerivMinusOne) return -1.0;
    if (x <= -kExpFormLimit) {
        const double t = std::exp(x);
        return (t - 1.0) - x * t;
    }
    if (x < kDerivSeriesLow) {
        const double t = std::exp(x);
        const double em1 = std::expm1(x);
        return (em1 - x * t) / (em1 * em1);
    }
    if (x <= kDerivSeriesHigh) return x * kOneSixth - 0.5 - x * x * x * kOne180th;
    if (x < kExpFormLimit) {
        // Same expression multiplied through by e^-2x so that only e^-x is taken:
        // t ((1 - t) - x) / (1 - t)^2. With 1 - t from expm1 the numerator loses only about
        // 2 eps / x to cancellation; (t - t^2) - x t would lose eps / x^2 near the series range.
        const double t = std::exp(-x);
        const double one_min_t = -std::expm1(-x);
        return t * (one_min_t - x) / (one_min_t * one_min_t);
    }
    if (x < kDerivZero) {
        const double t = std::exp(-x);
        return (t - x * t) - t * t;
    }
    if (x >= kDerivZero) return 0.0;
    return x;  // NaN
}

void Bern_and_deriv(double x, double& b, double& d)
{
    if (x > kDerivSeriesHigh && x < kExpFormLimit) {
        // Both exponential forms of positive steps use e^-x and 1 - e^-x.
        const double t = std::exp(-x);
        const double one_min_t = -std::expm1(-x);
        b = (x * t) / one_min_t;
        d = t * (one_min_t - x) / (one_min_t * one_min_t);
        return;
    }
    if (x < kDerivSeriesLow && x > -kExpFormLimit) {
        // Both forms of negative steps use e^x - 1.
        const double em1 = std::expm1(x);
        b = x / em1;
        const double t = std::exp(x);
        d = (em1 - x * t) / (em1 * em1);
        return;
    }
    b = Bern(x);
    d = Bern_deriv(x);
}

void Bern_and_deriv_both_ways(double x, double mx, double& b, double& d, double& mb, double& md)
{
    // For x and -x (exactly) beyond both series ranges, the positive step takes e^-x and
    // e^-x - 1 in its exponential form and the negative step the very same two numbers.
    const double a = std::fabs(x);
    if (mx == -x && a > -kDerivSeriesLow && a < kExpFormLimit) {
        const double t = std::exp(-a);
        const double em1 = std::expm1(-a);
        const double one_min_t = -em1;
        const double up = x > 0.0 ? x : mx;    // the positive step
        const double down = x > 0.0 ? mx : x;  // the negative one
        double& b_up = x > 0.0 ? b : mb;
        double& d_up = x > 0.0 ? d : md;
        double& b_down = x > 0.0 ? mb : b;
        double& d_down = x > 0.0 ? md : d;
        b_up = (up * t) / one_min_t;
        d_up = t * (one_min_t - up) / (one_min_t * one_min_t);
        b_down = down / em1;
        d_down = (em1 - down * t) / (em1 * em1);
        return;
    }
    Bern_and_deriv(x, b, d);
    Bern_and_deriv(mx, mb, md);
}

int sign(double x)
{
    if (x > 0.0) return 1;
    if (x < 0.0) return -1;
    return 0;
}
