// Apparent doping of a measured C-V curve: W = eps0 eps / C at every point, and
// Napp = -2 / (q eps0 eps d(1/C^2)/dV) from a polynomial fitted to 1/C^2 against V over a sliding
// window of NW's size (the middle order inside, the edge order at both ends, where the first or
// last window is shared by the points it cannot centre).
#include <algorithm>
#include <vector>

#include "fitting/measurements.h"
#include "model/globals.h"
#include "model/nwsettings.h"
#include "platform/analysis.h"

namespace {
constexpr double kEpsilon0 = 8.854e-12;  // F/m
constexpr double kCharge = 1.602e-19;    // C
}  // namespace

int ApparentDopingFromCV(const std::vector<double>& V, const std::vector<double>& C, double epsilon, int window,
                         int middleOrder, int edgeOrder, std::vector<double>& W, std::vector<double>& Napp)
{
    const int n = static_cast<int>(std::min(V.size(), C.size()));
    // A fit needs more points than its order and at most three coefficients are kept.
    if (window < 2 || n <= window) return -1;
    if (middleOrder < 1 || middleOrder > 2 || edgeOrder < 1 || edgeOrder > 2) return -1;
    if (middleOrder + 1 > window || edgeOrder + 1 > window) return -1;
    std::vector<double> capacity(n), inverse(n), X(window), Y(window), fitted(window), a(3);
    for (int i = 0; i < n; ++i) {
        capacity[i] = C[i] / 1e5;                         // nF/cm2 -> F/m2
        inverse[i] = 1.0 / (capacity[i] * capacity[i]);   // m4/F2
    }
    W.assign(n, 0.0);
    Napp.assign(n, 0.0);
    const int h = window / 2;
    for (int i = 0; i < n; ++i) {
        W[i] = 1e6 * kEpsilon0 * epsilon / capacity[i];
        int order = middleOrder;
        for (int k = 0; k < window; ++k) {
            int j = 0;
            if (i < h) {
                j = k;
                order = edgeOrder;
            } else if (i >= n - h) {
                j = n - 1 - k;
                order = edgeOrder;
            } else {
                j = i - h + k;
            }
            X[k] = V[j];
            Y[k] = inverse[j];
        }
        std::fill(a.begin(), a.end(), 0.0);
        double mse = 0.0;
        PolyFit(X, Y, order, fitted, a, mse);
        double slope = 0.0, power = 1.0;
        for (int k = 1; k <= order; ++k) {
            slope += k * a[k] * power;
            power *= V[i];
        }
        Napp[i] = -2e-6 / (kCharge * kEpsilon0 * epsilon * slope);
    }
    return n;
}

int calcAppDopingMeasurement(Measurement* record)
{
    if (!record || !record->cvmeasdata) return -1;
    CVMeasData& d = *record->cvmeasdata;
    std::vector<double> W, Napp;
    const int n = ApparentDopingFromCV(d.V, d.C, NW.epsilon, NW.msPoints, NW.polyOrderMiddle, NW.polyOrderEdges, W, Napp);
    if (n < 0) return -1;
    d.W = std::move(W);
    d.Napp = std::move(Napp);
    return n;
}
