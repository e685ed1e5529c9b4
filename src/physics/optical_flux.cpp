#include "physics/optical_flux.h"

#include <algorithm>
#include <cmath>

void OpticalDepths(int N, const double* alpha, const double* width, double* D, double* E)
{
    if (N <= 0) return;
    D[0] = 0.0;
    for (int k = 1; k < N; ++k) D[k] = D[k - 1] + alpha[k - 1] * width[k - 1];
    E[N - 1] = 0.0;
    for (int k = N - 2; k >= 0; --k) E[k] = E[k + 1] + alpha[k + 1] * width[k];
}

void FluxFromDepths(int N, const double* D, const double* E, double h, const double* scale,
                    int side, double R, double Rfront, double* flux)
{
    if (N <= 0) return;
    // A round trip to the far contact and back crosses the device twice.
    const double roundTrip = D[N - 1] + E[0];
    // Lossless mirrors on both sides around a transparent device would trap the
    // light for ever; bound the sum rather than divide by zero.
    const double repeated = 1.0 / std::max(1.0 - R * Rfront * std::exp(-roundTrip), 1e-12);
    for (int k = 0; k < N; ++k) {
        double inward, back;
        if (side == -1) {
            inward = D[k];
            back = D[N - 1] + E[k] - D[k];
        } else {
            inward = E[k];
            back = E[0] + D[k] - E[k];
        }
        flux[k] = h * scale[k] * std::exp(-inward) * (1.0 + R * std::exp(-back)) * repeated;
    }
}
