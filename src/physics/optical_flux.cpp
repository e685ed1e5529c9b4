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
