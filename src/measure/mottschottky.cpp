// VORNA - one-dimensional thin-film device simulator
#include "model/physical_constants.h"
#include "measure/mottschottky.h"

#include <array>
#include <cmath>
#include <span>

#include <fmt/core.h>

#include "platform/analysis.h"

namespace {

// N = -2 / (q eps0 eps d(1/C^2)/dV), in cm^-3.
constexpr double kPerCubicCm = -2.0 * kPerCubicMetreToPerCubicCentimetre;

}  // namespace

// Guards the fixed arrays of MottSchottkyAnalysis, which hold MS_MAX_WINDOW points and
// MS_MAX_ORDER + 1 coefficients. The first setting that fails decides the message.
std::string CheckNWSettings(const NWSettings& nw)
{
    if (nw.msPoints < MS_MIN_WINDOW || nw.msPoints > MS_MAX_WINDOW)
        return fmt::format("The N(W) window of {} points is outside {} .. {}.", nw.msPoints, MS_MIN_WINDOW,
                           MS_MAX_WINDOW);
    // A fit of order p has p + 1 coefficients, so a window of 5 points allows order 4 at most.
    for (int order : {nw.polyOrderMiddle, nw.polyOrderEdges})
        if (order < 1 || order > MS_MAX_ORDER || order >= nw.msPoints)
            return fmt::format("The N(W) fit order {} is outside 1 .. {}.", order, MS_MAX_ORDER);
    // The negated comparison also refuses NaN, and isfinite catches infinity.
    if (!(nw.epsilon > 0.0) || !std::isfinite(nw.epsilon))
        return fmt::format("The N(W) permittivity {} is not a positive number.", nw.epsilon);
    return {};
}

int MottSchottkyAnalysis(const double* v_cell, const double* C, const double* oneOverC2, int n, const NWSettings& nw,
                         std::vector<double>& W, std::vector<double>& N, std::string* why)
{
    n = std::max(n, 0);
    // Sized and zeroed before the checks, so both early returns leave n zeros.
    W.assign(static_cast<std::size_t>(n), 0.0);
    N.assign(static_cast<std::size_t>(n), 0.0);
    const std::string refused = CheckNWSettings(nw);
    if (!refused.empty()) {
        if (why) *why = refused;
        return 0;
    }
    const int w = nw.msPoints;
    // A curve of exactly w points is turned down too, and `why` is not written here.
    if (n <= w) return 0;
    const int h = w / 2;
    const double er = nw.epsilon;
    std::array<double, MS_MAX_WINDOW> x{}, y{}, fitted{};
    std::array<double, MS_MAX_ORDER + 1> a{};
    for (int i = 0; i < n; ++i) {
        W[i] = kVacuumPermittivityMicrometre * er / C[i];
        int from, order;
        // With n = 10 and w = 5, h is 2: points 0 and 1 use the window 0 to 4, point 5 uses 3 to
        // 7, and points 8 and 9 use 5 to 9. The window thus stays inside the curve.
        if (i < h) {
            from = 0;
            order = nw.polyOrderEdges;
        } else if (i >= n - h) {
            from = n - w;
            order = nw.polyOrderEdges;
        } else {
            from = i - h;
            order = nw.polyOrderMiddle;
        }
        for (int k = 0; k < w; ++k) {
            x[k] = v_cell[from + k];
            y[k] = oneOverC2[from + k];
        }
        double mse = 0.0;
        a.fill(0.0);
        PolyFit(std::span<const double>(x.data(), w), std::span<const double>(y.data(), w), order,
                std::span<double>(fitted.data(), w), std::span<double>(a.data(), order + 1), mse);
        double slope = 0.0;
        // Term-by-term derivative of the fitted polynomial: a[0] drops out, and order 2 gives a[1]
        // + 2 a[2] V.
        for (int j = 1; j <= order; ++j) slope += j * a[j] * std::pow(v_cell[i], j - 1);
        N[i] = kPerCubicCm / (kVacuumPermittivity * (kElementaryCharge * er) * slope);
    }
    return 1;
}
