/*
 * Works on caller-owned arrays and keeps no state between calls, so the routines can be called in
 * any order. Paired sorting runs in two stages: a permutation is worked out from the keys alone,
 * then applied to the keys and each companion. The median, the fit and the inversion compute in
 * private copies and write results only once their checks have passed. Eigen does the linear
 * algebra, and its rank and finiteness tests decide between a result and a singular status.
 */
#include "platform/analysis.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

int Sort(std::span<double> values, int direction) {
    if (direction == 0)
        std::sort(values.begin(), values.end());
    else
        std::sort(values.begin(), values.end(), std::greater<double>());
    return kAnalysisOk;
}

std::vector<int> ExchangeSortOrder(std::span<const double> keys) {
    // The exchange sort itself, run on indices: only the order of the keys matters to it, so the
    // permutation it produces is the one the paired arrays would undergo, ties included.
    const std::size_t n = keys.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Ties need not keep their input order: keys {2, 2, 1} exchange entries 0 and 2 and give order
    // {2, 1, 0}, where a stable sort would give {2, 0, 1}. Replacing this loop with a library sort
    // would therefore change how companions of equal keys are arranged.
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (keys[order[j]] < keys[order[i]]) std::swap(order[i], order[j]);
    return order;
}

int ApplyOrder(std::span<double> values, const std::vector<int>& order) {
    if (values.size() != order.size()) return kAnalysisBadSize;
    // Reading from a copy is necessary because an entry may be overwritten before a later position
    // asks for it.
    std::vector<double> copy(values.begin(), values.end());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k] < 0 || static_cast<std::size_t>(order[k]) >= copy.size()) return kAnalysisBadSize;
        values[k] = copy[order[k]];
    }
    return kAnalysisOk;
}

int SortPaired(std::span<double> keys, std::initializer_list<std::span<double>> companions) {
    // All lengths are checked before anything moves, so a short companion cannot leave the arrays
    // out of step.
    for (const std::span<double>& c : companions)
        if (c.size() < keys.size()) return kAnalysisBadSize;
    const std::vector<int> order = ExchangeSortOrder(keys);
    ApplyOrder(keys, order);
    for (const std::span<double>& c : companions) ApplyOrder(c.first(keys.size()), order);
    return kAnalysisOk;
}

int Median(std::span<const double> values, double& median) {
    if (values.empty()) return kAnalysisBadSize;
    std::vector<double> v(values.begin(), values.end());
    const std::size_t mid = v.size() / 2;
    // After this call nothing before mid exceeds v[mid], so the lower middle value is the maximum
    // of that front part. For {4, 1, 3, 2}, mid is 2, upper is 3, lower is 2 and the median is
    // 2.5.
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    if (v.size() % 2 == 1) {
        median = v[mid];
    } else {
        const double upper = v[mid];
        const double lower = *std::max_element(v.begin(), v.begin() + mid);
        median = 0.5 * (lower + upper);
    }
    return kAnalysisOk;
}

int PolyFit(std::span<const double> x, std::span<const double> y, int order,
            std::span<double> fitted, std::span<double> coefficients, double& mse) {
    const std::size_t n = x.size();
    // Requiring more points than the order also rules out empty input, which the dereferenced
    // minimum and maximum below rely on.
    if (order < 0 || y.size() != n || n <= static_cast<std::size_t>(order) || fitted.size() < n ||
        coefficients.size() < static_cast<std::size_t>(order) + 1)
        return kAnalysisBadSize;

    // Least squares on the Vandermonde matrix of x scaled into [-1, 1], which keeps the system
    // well conditioned for abscissae such as voltages or wavelengths far from zero; the
    // coefficients are then taken back to powers of x itself.
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    const double centre = 0.5 * (*hi + *lo);
    const double half = 0.5 * (*hi - *lo);
    // When all x are equal, half is 0 and a scale of 1 avoids dividing by zero; order 0 can then
    // still be fitted, while higher orders fail the rank test.
    const double scale = half > 0.0 ? half : 1.0;
    const int m = order + 1;
    Eigen::MatrixXd a(static_cast<Eigen::Index>(n), m);
    Eigen::VectorXd b(static_cast<Eigen::Index>(n));
    for (std::size_t k = 0; k < n; ++k) {
        const double t = (x[k] - centre) / scale;
        double p = 1.0;
        for (int j = 0; j < m; ++j) {
            a(static_cast<Eigen::Index>(k), j) = p;
            p *= t;
        }
        b(static_cast<Eigen::Index>(k)) = y[k];
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
    // Repeated abscissae can pass the size check yet leave too few distinct points, such as two
    // distinct x for a parabola.
    if (qr.rank() < m) return kAnalysisSingular;
    const Eigen::VectorXd c = qr.solve(b);
    if (!c.allFinite()) return kAnalysisSingular;

    // sum_j c_j ((x - centre)/scale)^j expanded in powers of x.
    std::vector<double> coef(static_cast<std::size_t>(m), 0.0);
    std::vector<double> term(static_cast<std::size_t>(m), 0.0);  // ((x - centre)/scale)^j
    term[0] = 1.0;
    coef[0] = c(0);
    for (int j = 1; j < m; ++j) {
        // Running k downwards keeps term[k - 1] at the previous power until it has been used. With
        // centre 600 and scale 200, the first pass gives term {-3, 0.005}, which is x/200 - 3.
        for (int k = j; k >= 1; --k) term[k] = (term[k - 1] - centre * term[k]) / scale;
        term[0] = -centre * term[0] / scale;
        for (int k = 0; k <= j; ++k) coef[k] += c(j) * term[k];
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = (x[k] - centre) / scale;
        double v = 0.0;
        // Horner's scheme uses the scaled coefficients, avoiding the cancellation that the
        // expanded powers of x can suffer far from zero.
        for (int j = m - 1; j >= 0; --j) v = v * t + c(j);
        fitted[k] = v;
        sum += (y[k] - v) * (y[k] - v);
    }
    std::copy(coef.begin(), coef.end(), coefficients.begin());
    mse = sum / static_cast<double>(n);
    return kAnalysisOk;
}

int MaxMin1D(std::span<const double> values, double& max, int& maxIndex, double& min, int& minIndex) {
    int iMax = -1;
    int iMin = -1;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        // Comparisons with NaN are false, so a NaN accepted as the first candidate would never be
        // displaced.
        if (std::isnan(v)) continue;
        if (iMax < 0 || v > values[iMax]) iMax = static_cast<int>(k);
        if (iMin < 0 || v < values[iMin]) iMin = static_cast<int>(k);
    }
    // Both indices are set by the first value that is not NaN, so testing one covers both.
    if (iMax < 0) return kAnalysisBadSize;
    max = values[iMax];
    maxIndex = iMax;
    min = values[iMin];
    minIndex = iMin;
    return kAnalysisOk;
}

int InvMatrix(std::span<const double> in, int n, std::span<double> out) {
    if (n <= 0 || in.size() < static_cast<std::size_t>(n) * n || out.size() < static_cast<std::size_t>(n) * n)
        return kAnalysisBadSize;
    using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The input is copied and the inverse completed before out is written, which is what lets both
    // spans share storage.
    const RowMajor a = Eigen::Map<const RowMajor>(in.data(), n, n);
    Eigen::FullPivLU<RowMajor> lu(a);
    if (!lu.isInvertible()) return kAnalysisSingular;
    const RowMajor inv = lu.inverse();
    if (!inv.allFinite()) return kAnalysisSingular;
    Eigen::Map<RowMajor>(out.data(), n, n) = inv;
    return kAnalysisOk;
}

int CxDiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
    if (br == 0.0 && bi == 0.0) return kAnalysisDivideByZero;
    const std::complex<double> c = std::complex<double>(ar, ai) / std::complex<double>(br, bi);
    cr = c.real();
    ci = c.imag();
    return kAnalysisOk;
}

int ToPolar(double x, double y, double& magnitude, double& phase) {
    magnitude = std::hypot(x, y);
    // The origin has no direction of its own; atan2(0, 0) returns 0 for it instead of failing.
    phase = std::atan2(y, x);
    return kAnalysisOk;
}

double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

bool IsNotANumber(double value) { return std::isnan(value); }
