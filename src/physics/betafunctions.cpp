#include "physics/betafunctions.h"

#include <cmath>

// Lanczos' approximation with g = 5 and six terms:
//   Gamma(x) = sqrt(2 pi) (x + g + 1/2)^(x + 1/2) e^-(x + g + 1/2) A(x) / x,
//   A(x) = c0 + sum_j c_j / (x + j).
// Working with x itself (not x - 1) puts the 1/x factor outside the series.
double gammaln(double x)
{
    static constexpr double c[6] = {76.18009172947146,     -86.50532032941677,
                                    24.01409824083091,     -1.231739572450155,
                                    0.1208650973866179e-2, -0.5395239384953e-5};
    static constexpr double c0 = 1.000000000190015;
    static constexpr double sqrt2pi = 2.5066282746310005;

    const double base = x + 5.5;
    const double lnPower = (x + 0.5) * std::log(base) - base;
    double series = c0;
    for (int j = 0; j < 6; ++j) series += c[j] / (x + 1.0 + j);
    return lnPower + std::log(sqrt2pi * series / x);
}

double Beta_function(double a, double b)
{
    return std::exp(gammaln(a) + gammaln(b) - gammaln(a + b));
}

// I_x(a,b) = x^a (1-x)^b / (a B(a,b)) * 1/(1+ d1/(1+ d2/(1+ ...)))
// with d_{2m+1} = -(a+m)(a+b+m) x / ((a+2m)(a+2m+1)) and
//      d_{2m}   =  m (b-m) x / ((a+2m-1)(a+2m)).
// This returns the continued fraction 1/(1+d1/(1+...)), evaluated forward by
// Lentz's method with C_j = 1 + d_j / C_{j-1}, D_j = 1 / (1 + d_j D_{j-1}).
double betacf(double a, double b, double x)
{
    constexpr int maxIterations = 100;
    constexpr double accuracy = 3e-7;
    constexpr double tiny = 1e-30;
    auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };

    // First term 1 / (1 + d1).
    double C = 1.0;
    double D = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
    double f = D;
    for (int m = 1; m <= maxIterations; ++m) {
        const double twoM = 2.0 * m;
        const double dEven = m * (b - m) * x / ((a + twoM - 1.0) * (a + twoM));
        D = 1.0 / guard(1.0 + dEven * D);
        C = guard(1.0 + dEven / C);
        f *= D * C;
        const double dOdd = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + twoM + 1.0));
        D = 1.0 / guard(1.0 + dOdd * D);
        C = guard(1.0 + dOdd / C);
        const double step = D * C;
        f *= step;
        if (std::fabs(step - 1.0) < accuracy) break;
    }
    return f;
}

double IncompleteBeta(double a, double b, double x)
{
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double front = std::exp(gammaln(a + b) - gammaln(a) - gammaln(b) + a * std::log(x) +
                                  b * std::log(1.0 - x));
    // The fraction converges fast below the mean of the distribution; above it use
    // the symmetry I_x(a, b) = 1 - I_{1-x}(b, a).
    if (x < (a + 1.0) / (a + b + 2.0)) return front * betacf(a, b, x) / a;
    return 1.0 - front * betacf(b, a, 1.0 - x) / b;
}
