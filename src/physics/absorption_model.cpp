#include "physics/absorption_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

// The table's interval for x within its ends: the first j with X[j] < x <= X[j+1] (the table
// rises, so a binary search finds it). With a hint (not -1), where x lies in the hinted interval
// or the next, that one: in a rising table no other interval holds x, so it is the one the search
// finds.
inline int IntervalOf(double x, const double* X, int n, int hint)
{
    if (hint >= 0 && hint + 1 < n && X[hint] < x) {
        if (x <= X[hint + 1]) return hint;
        if (hint + 2 < n && X[hint + 1] < x && x <= X[hint + 2]) return hint + 1;
    }
    const int j = static_cast<int>(std::lower_bound(X, X + n, x) - X) - 1;
    return std::clamp(j, 0, n - 2);
}

// LogInterpolateFromTable with the interval searched from `hint` (-1: none); the interval used
// inside the table is left in it. logY, where given, holds the logarithm of every positive value
// of the table (as std::log gives it): the values the interpolation takes as they stand read it.
double InterpolateNear(double x, const double* X, const double* Y, int n, int& hint, const double* logY = nullptr)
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
        j = IntervalOf(x, X, n, hint);
        hint = j;
    }
    double y0 = Y[j], y1 = Y[j + 1];
    if (y0 == y1) return y0;
    const double x0 = X[j], x1 = X[j + 1];
    if (x0 == x1) return (y0 > 0.0 && y1 > 0.0) ? std::sqrt(y0 * y1) : 0.5 * (y0 + y1);
    const bool own0 = y0 > 0.0, own1 = y1 > 0.0;
    if (y0 <= 0.0 && y1 > 0.0) y0 = 1e-10 * y1;
    if (y1 <= 0.0 && y0 > 0.0) y1 = 1e-10 * y0;
    if (y0 > 0.0 && y1 > 0.0) {
        const double log0 = own0 && logY ? logY[j] : std::log(y0);
        const double log1 = own1 && logY ? logY[j + 1] : std::log(y1);
        return std::exp((log0 * (x1 - x) + log1 * (x - x0)) / (x1 - x0));
    }
    return (y0 * (x1 - x) + y1 * (x - x0)) / (x1 - x0);
}

}  // namespace

double LogInterpolateFromTable(double x, const double* X, const double* Y, int n)
{
    int none = -1;
    return InterpolateNear(x, X, Y, n, none);
}

namespace {

// The anchors lie at least 10 nm below their gaps, but a strongly bowed gap law could bring the
// mixture's anchor onto its gap; the mapping is kept finite.
inline double SpanOf(const AlphaMixing& m)
{
    const double span = m.lambdaG - m.lambdaC;
    return std::fabs(span) < 1e-9 ? 1e-9 : span;
}

// The mixture's absorption at wavelength lambda, each table's interval searched from its hint.
inline double MixOne(const AlphaMixing& m, double span, double lambda, const double* wA, const double* aA, int nA,
                     const double* wB, const double* aB, int nB, int& hintA, int& hintB, const TableLogs& logs)
{
    const double lA = (m.lambdaGA * (lambda - m.lambdaC) + m.lambdaCA * (m.lambdaG - lambda)) / span;
    const double lB = (m.lambdaGB * (lambda - m.lambdaC) + m.lambdaCB * (m.lambdaG - lambda)) / span;
    double a = InterpolateNear(lA, wA, aA, nA, hintA, logs.a);
    double b = InterpolateNear(lB, wB, aB, nB, hintB, logs.b);
    if (a <= 0.0 && b > 0.0) a = 1e-10 * b;
    if (b <= 0.0 && a > 0.0) b = 1e-10 * a;
    return (a > 0.0 && b > 0.0) ? std::pow(a, 1.0 - m.y) * std::pow(b, m.y) : 0.0;
}

}  // namespace

void LogsOfTable(const double* Y, int n, std::vector<double>& logs)
{
    logs.resize(std::max(n, 0));
    for (int i = 0; i < n; ++i) logs[i] = Y[i] > 0.0 ? std::log(Y[i]) : 0.0;
}

bool TablesRise(const double* wA, int nA, const double* wB, int nB)
{
    return std::is_sorted(wA, wA + std::max(nA, 0)) && std::is_sorted(wB, wB + std::max(nB, 0));
}

void MixAlphaSpectra(const AlphaMixing& m, const double* w, double* out, int count,
                     const double* wA, const double* aA, int nA, const double* wB,
                     const double* aB, int nB)
{
    const double span = SpanOf(m);
    // A spectrum's rising wavelengths mostly map into the interval of the one before or the next:
    // each search starts there. Only in a rising table is that the interval a search finds (an
    // unsorted file's table is searched afresh every time, as it always was).
    const bool hinted = count > 1 && TablesRise(wA, nA, wB, nB);
    // The wavelengths of a spectrum interpolate between the same few table values over and over:
    // their logarithms are taken once, where the spectrum is longer than the tables.
    std::vector<double> logA, logB;
    TableLogs logs;
    if (count > std::max(nA, 0) + std::max(nB, 0)) {
        LogsOfTable(aA, nA, logA);
        LogsOfTable(aB, nB, logB);
        logs = {logA.data(), logB.data()};
    }
    int hintA = -1, hintB = -1;
    for (int i = 0; i < count; ++i) {
        if (!hinted) hintA = hintB = -1;
        out[i] = MixOne(m, span, w[i], wA, aA, nA, wB, aB, nB, hintA, hintB, logs);
    }
}

double MixedAlphaNear(const AlphaMixing& m, double lambda, const double* wA, const double* aA, int nA,
                      const double* wB, const double* aB, int nB, MixingHints& hints, const TableLogs& logs)
{
    return MixOne(m, SpanOf(m), lambda, wA, aA, nA, wB, aB, nB, hints.a, hints.b, logs);
}
