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

void BoxPhotons(int N, const double* width, const double* alpha, const double* middle, double h, const double* scale,
                int side, double R, double Rfront, double* depth, double* box)
{
    if (N <= 0) return;
    std::fill_n(box, N, 0.0);
    // depth[2k] from the left end to point k, depth[2k + 1] to the middle of interval k.
    depth[0] = 0.0;
    for (int k = 0; k + 1 < N; ++k) {
        const HalfDepths d = width[k] > 0.0 ? HalfIntervalDepths(alpha[k], middle[k], alpha[k + 1], width[k])
                                            : HalfDepths{};
        depth[2 * k + 1] = depth[2 * k] + d.first;
        depth[2 * k + 2] = depth[2 * k + 1] + d.second;
    }
    const double across = depth[2 * N - 2];
    const double repeated = 1.0 / std::max(1.0 - R * Rfront * std::exp(-2.0 * across), 1e-12);
    const auto decayed = [](double d) { return d > kUnderflowDepth ? 0.0 : std::exp(-d); };
    const bool fromLeft = side == -1;
    for (int k = 0; k + 1 < N; ++k) {
        if (!(width[k] > 0.0)) continue;
        const double H = h * scale[k] * repeated;
        const double x0 = depth[2 * k], xm = depth[2 * k + 1], x1 = depth[2 * k + 2];
        // The depths from the entrance to the interval's start, middle and end.
        const double in0 = fromLeft ? x0 : across - x0, inm = fromLeft ? xm : across - xm,
                     in1 = fromLeft ? x1 : across - x1;
        const double lose1 = -std::expm1(-(xm - x0)), lose2 = -std::expm1(-(x1 - xm));
        // The onward beam enters each half at its side nearer the entrance.
        if (fromLeft) {
            box[k] += H * decayed(in0) * lose1;
            box[k + 1] += H * decayed(inm) * lose2;
        } else {
            box[k] += H * decayed(inm) * lose1;
            box[k + 1] += H * decayed(in1) * lose2;
        }
        if (R == 0.0) continue;
        // The returned beam has crossed the device once and is at depth across + (across - in)
        // where the onward one is at depth in; it enters each half at the side farther from the
        // entrance.
        const auto back = [&](double in) { return H * R * decayed(2.0 * across - in); };
        if (fromLeft) {
            box[k] += back(inm) * lose1;
            box[k + 1] += back(in1) * lose2;
        } else {
            box[k] += back(in0) * lose1;
            box[k + 1] += back(inm) * lose2;
        }
    }
}
