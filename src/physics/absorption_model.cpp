#include "physics/absorption_model.h"

#include <algorithm>
#include <cmath>

#include "model/physical_constants.h"

void AutomaticWavelengthGrid(double lambdaG, double* w, int n)
{
    if (n <= 0) return;
    int i = 0;
    // 0.4 nm steps in the first 4 nm below the gap, where the model rises steeply.
    for (; i < std::min(n, 10); ++i) w[i] = lambdaG - 0.4 * i;
    if (std::min(n, 20) >= 10)
        for (; i < std::min(n, 20); ++i) w[i] = lambdaG + 6.0 - i;
    if (std::min(n, 30) >= 20)
        for (; i < std::min(n, 30); ++i) w[i] = lambdaG + 86.0 - 5.0 * i;
    const int m4 = (n >= 40) ? n - 10 : n;
    if (m4 >= 30)
        for (; i < m4; ++i) w[i] = 200.0 + 1200.0 * (i - 30) / (m4 - 30);
    const int m5 = (n >= 45) ? n - 5 : n;
    if (m5 >= i) {
        const int s = i;
        for (; i < m5; ++i) w[i] = 1400.0 + 500.0 * (i - s) / (m5 - s);
    }
    if (n - 1 >= i) {
        const int s = i;
        for (; i < n; ++i) w[i] = 1900.0 + 1000.0 * (i - s) / (n - s);
    }
    std::sort(w, w + n);
}

void AbsorptionModel(double lambdaG, double A, double B, double* w, double* a, int n)
{
    const double Eg = kHcOverQ / lambdaG;
    const double sqrtEg = std::sqrt(Eg);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i < n - 1 && w[i] - w[i - 1] < 0.0001) w[i] = 0.5 * (w[i + 1] + w[i]);
        if (i > 0 && i == n - 1 && w[i] - w[i - 1] < 0.0001) w[i] = w[i - 1] + 1.0;
        // sqrt(Eg) sqrt(lambdaG / w - 1) = sqrt(hv - Eg), and B w / hc = B / hv.
        a[i] = (w[i] <= lambdaG)
                   ? sqrtEg * (A + B * w[i] / kHcOverQ) * std::sqrt(lambdaG / w[i] - 1.0)
                   : 0.0;
    }
}

double LogInterpolateFromTable(double x, const double* X, const double* Y, int n)
{
    if (n <= 0) return 0.0;
    if (n == 1) return Y[0];
    int j;
    if (x <= X[0]) {
        if (Y[0] <= 0.0) return 0.0;
        if (Y[1] <= Y[0]) return Y[0];
        j = 0;
    } else if (x >= X[n - 1]) {
        if (Y[n - 1] <= 0.0) return 0.0;
        if (Y[n - 1] >= Y[n - 2]) return Y[n - 1];
        j = n - 2;
    } else {
        // First j with X[j] < x <= X[j+1]; the table rises, so a binary search finds it.
        j = static_cast<int>(std::lower_bound(X, X + n, x) - X) - 1;
        j = std::clamp(j, 0, n - 2);
    }
    double y0 = Y[j], y1 = Y[j + 1];
    if (y0 == y1) return y0;
    const double x0 = X[j], x1 = X[j + 1];
    if (x0 == x1) return (y0 > 0.0 && y1 > 0.0) ? std::sqrt(y0 * y1) : 0.5 * (y0 + y1);
    if (y0 <= 0.0 && y1 > 0.0) y0 = 1e-10 * y1;
    if (y1 <= 0.0 && y0 > 0.0) y1 = 1e-10 * y0;
    if (y0 > 0.0 && y1 > 0.0)
        return std::exp((std::log(y0) * (x1 - x) + std::log(y1) * (x - x0)) / (x1 - x0));
    return (y0 * (x1 - x) + y1 * (x - x0)) / (x1 - x0);
}

void MixAlphaSpectra(const AlphaMixing& m, const double* w, double* out, int count,
                     const double* wA, const double* aA, int nA, const double* wB,
                     const double* aB, int nB)
{
    // The anchors lie at least 10 nm below their gaps, but a strongly bowed gap law
    // could bring the mixture's anchor onto its gap; keep the mapping finite.
    double span = m.lambdaG - m.lambdaC;
    if (std::fabs(span) < 1e-9) span = 1e-9;
    for (int i = 0; i < count; ++i) {
        const double lambda = w[i];
        const double lA = (m.lambdaGA * (lambda - m.lambdaC) + m.lambdaCA * (m.lambdaG - lambda)) / span;
        const double lB = (m.lambdaGB * (lambda - m.lambdaC) + m.lambdaCB * (m.lambdaG - lambda)) / span;
        double a = LogInterpolateFromTable(lA, wA, aA, nA);
        double b = LogInterpolateFromTable(lB, wB, aB, nB);
        if (a <= 0.0 && b > 0.0) a = 1e-10 * b;
        if (b <= 0.0 && a > 0.0) b = 1e-10 * a;
        out[i] = (a > 0.0 && b > 0.0) ? std::pow(a, 1.0 - m.y) * std::pow(b, m.y) : 0.0;
    }
}
