#include "physics/optical_flux.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
                   const double* leftward, double* box, double* work)
{
    if (N <= 0) return;
    // Per interval k: what its half next to k gives box k (toLeftPoint) and what its half next to
    // k + 1 gives box k + 1 (toRightPoint). A beam entering a half interval of optical depth d
    // with flux F loses F (1 - e^-d) there and leaves with F e^-d; -expm1 keeps the loss exact
    // where d is small.
    double* toLeftPoint = work;
    double* toRightPoint = work + N;
    for (int k = 0; k + 1 < N; ++k) {
        const double d = 0.5 * alpha[k] * width[k];
        const double lost = -std::expm1(-d);
        const double share = band == nullptr ? 1.0 : alpha[k] > 0.0 ? band[k] / alpha[k] : 0.0;
        const double F = rightward ? rightward[k] * share : 0.0;
        toLeftPoint[k] = F * lost;
        toRightPoint[k] = F * (1.0 - lost) * lost;
    }
    if (leftward) {
        for (int k = 0; k + 1 < N; ++k) {
            const double d = 0.5 * alpha[k + 1] * width[k];
            const double lost = -std::expm1(-d);
            const double share = band == nullptr ? 1.0 : alpha[k + 1] > 0.0 ? band[k + 1] / alpha[k + 1] : 0.0;
            const double F = leftward[k + 1] * share;
            toRightPoint[k] += F * lost;
            toLeftPoint[k] += F * (1.0 - lost) * lost;
        }
    }
    box[0] = N > 1 ? toLeftPoint[0] : 0.0;
    for (int k = 1; k + 1 < N; ++k) box[k] = toRightPoint[k - 1] + toLeftPoint[k];
    if (N > 1) box[N - 1] = toRightPoint[N - 2];
}
