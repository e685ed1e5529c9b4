#include "physics/optical_flux.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/optics_loops.h"

void OpticalDepths(int N, const double* alpha, const double* width, double* D, double* E)
{
    if (N <= 0) return;
    D[0] = 0.0;
    for (int k = 1; k < N; ++k) D[k] = D[k - 1] + alpha[k - 1] * width[k - 1];
    E[N - 1] = 0.0;
    for (int k = N - 2; k >= 0; --k) E[k] = E[k + 1] + alpha[k + 1] * width[k];
}

namespace {

constexpr double kUnderflowDepth = kFluxUnderflowDepth;

}  // namespace

void FluxFromDepths(int N, const double* D, const double* E, double h, const double* scale,
                    int side, double R, double Rfront, double* flux, double* returned)
{
    if (N <= 0) return;
    // A round trip to the far contact and back crosses the device twice.
    const double roundTrip = D[N - 1] + E[0];
    // Lossless mirrors on both sides around a transparent device would trap the
    // light for ever; bound the sum rather than divide by zero.
    const double repeated = 1.0 / std::max(1.0 - R * Rfront * std::exp(-roundTrip), 1e-12);
    // Beyond this depth the reflected part R exp(-back) is below half a unit in the last place
    // of 1, so 1 + R exp(-back) rounds to exactly 1. The exponentials skipped here and below
    // would change no bit of the flux; most of them lie deep in a strongly absorbing device.
    const double negligibleBack = R > 0.0 ? 38.0 + std::log(std::max(R, 1.0)) : std::numeric_limits<double>::infinity();
    const auto entering = [](double inward) {
        return inward > kUnderflowDepth ? 0.0 : inward == 0.0 ? 1.0 : std::exp(-inward);
    };
    if (R == 0.0) {
        // Nothing comes back from the far contact: the return factor is exactly 1 (the product
        // is formed in the same order as below, and multiplying by 1 changes no bit).
        const double* inward = side == -1 ? D : E;
        for (int k = 0; k < N; ++k) flux[k] = FluxWithoutReturn(h, scale[k], inward[k], repeated);
        if (returned) std::fill_n(returned, N, 0.0);
        return;
    }
    for (int k = 0; k < N; ++k) {
        double inward, back;
        if (side == -1) {
            inward = D[k];
            back = D[N - 1] + E[k] - D[k];
        } else {
            inward = E[k];
            back = E[0] + D[k] - E[k];
        }
        const double back_part = back >= negligibleBack ? 0.0 : R * std::exp(-back);
        const double returning = back >= negligibleBack ? 1.0 : 1.0 + back_part;
        const double in = entering(inward);
        flux[k] = h * scale[k] * in * returning * repeated;
        if (returned) returned[k] = h * scale[k] * in * back_part * repeated;
    }
}

void BoxAbsorption(int N, const double* width, const double* alpha, const double* band, const double* rightward,
                   const double* leftward, double* box)
{
    if (N <= 0) return;
    if (!rightward && !leftward) {
        std::fill_n(box, N, 0.0);
        return;
    }
    // The rightward beam crosses an interval with the absorption of its left point, the leftward
    // one with that of its right point.
    if (rightward) optics_loops::BeamIntoBoxes(N, width, band ? alpha : nullptr, band, rightward, false, box);
    if (leftward)
        optics_loops::BeamIntoBoxes(N, width, band ? alpha + 1 : nullptr, band ? band + 1 : nullptr, leftward,
                                    rightward != nullptr, box);
}



HalfDepths HalfIntervalDepths(double a0, double am, double a1, double h)
{
    const double low = std::min({a0, am, a1}), high = std::max({a0, am, a1});
    const double first = (5.0 * a0 + 8.0 * am - a1) * h / 24.0;
    const double second = (-a0 + 8.0 * am + 5.0 * a1) * h / 24.0;
    const double half = 0.5 * h;
    return {std::clamp(first, low * half, high * half), std::clamp(second, low * half, high * half)};
}

namespace {

// The loss of a half interval of optical depth d. Nothing absorbed loses +0; beyond a depth of 38,
// exp(-d) is below half a unit in the last place of 1, and the loss is exactly 1: the exponential
// is formed only in between.
inline double HalfLoss(double d) { return d == 0.0 ? 0.0 : d > 38.0 ? 1.0 : -std::expm1(-d); }

inline HalfLosses LossesOf(double a0, double am, double a1, double h)
{
    if (!(h > 0.0)) return {};
    const HalfDepths d = HalfIntervalDepths(a0, am, a1, h);
    // Across an ungraded layer the two halves are mostly of one depth: its loss is formed once.
    const double first = HalfLoss(d.first);
    return {first, d.second == d.first ? first : HalfLoss(d.second)};
}

}  // namespace

HalfLosses HalfIntervalLosses(double a0, double am, double a1, double h) { return LossesOf(a0, am, a1, h); }

void HalfIntervalLossRows(const double* alpha0, int n0, const double* middle, int nm, const double* alpha1, int n1,
                          double h, int rows, double* first, double* second)
{
    for (int a = 0; a < rows; ++a) {
        const double a0 = a < n0 ? 0.0 + alpha0[a] : 0.0, a1 = a < n1 ? 0.0 + alpha1[a] : 0.0;
        const double am = a < nm ? 0.0 + middle[a] : 0.5 * (a0 + a1);
        const HalfLosses l = LossesOf(a0, am, a1, h);
        first[a] = l.first;
        second[a] = l.second;
    }
}

HalfLosses HalfIntervalLossesFromMeans(double mean1, double mean2, double h)
{
    if (!(h > 0.0)) return {};
    const double half = 0.5 * h;
    return {HalfLoss(mean1 * half), HalfLoss(mean2 * half)};
}

void HalfIntervalLossRowsFromMeans(const double* mean1, const double* mean2, int n, double h, int rows, double* first,
                                   double* second)
{
    for (int a = 0; a < rows; ++a) {
        const HalfLosses l = a < n ? HalfIntervalLossesFromMeans(0.0 + mean1[a], 0.0 + mean2[a], h) : HalfLosses{};
        first[a] = l.first;
        second[a] = l.second;
    }
}

BeamFactors BoxBeamFactors(double h, double R, double Rfront, double across)
{
    const double repeated = 1.0 / std::max(1.0 - R * Rfront * across * across, 1e-12);
    return {h * repeated, R * across};
}

void BoxPhotonsFromLosses(int N, const double* width, const double* loss, std::size_t block, std::size_t second,
                          double h, const double* scale, int side, double R, double Rfront, double* box)
{
    if (N <= 0) return;
    double across = 1.0;
    if (R != 0.0) optics_loops::Transmissions(N, loss, block, second, 1, &across);
    const BeamFactors f = BoxBeamFactors(h, R, Rfront, across);
    double F = 0.0;
    optics_loops::BoxesOfRows(N, width, scale, loss, block, second, 1, &f.entering, &f.returned, R != 0.0, side, &F,
                              box);
}
