// VORNA - one-dimensional thin-film device simulator
#include "solver/initial_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "model/generation_record.h"
#include "physics/gradedmesh.h"
#include "model/calcrecords.h"

// Chooses the number of points N first, then fits the edge spacing he to that N, then sums the raw
// spacings into s and rescales them in place to span d.
int MeshLayerPositions(double d, double hmin, double L, int budget, int layers_left, double* s)
{
    double he = std::min(hmin, kSmallestEdgeSpacing / L);
    // N = trunc(d / he), clamped; a non-finite or huge ratio takes the upper clamp.
    const double ratio = d / he;
    // The ratio is tested before the cast because converting a NaN or out-of-range double to int
    // is undefined.
    int N = (ratio >= double(kMaxPointsPerLayer) || !std::isfinite(ratio)) ? kMaxPointsPerLayer
                                                                           : int(ratio);
    if (N < kMinPointsPerLayer) N = kMinPointsPerLayer;
    if (N > kMaxPointsPerLayer) N = kMaxPointsPerLayer;
    // An even share of the budget overrides the minimum of 40: a budget of 90 with 3 layers left
    // gives N = 30.
    if (layers_left > 0 && N > budget / layers_left) N = budget / layers_left;
    if (N < 2) N = 2;
    // Keeps (N-1) he below 0.8 d, so the logarithm below has an argument above 1.25 and the
    // fractional power a positive base. A zero, negative or NaN he is replaced here too.
    if (kEdgeSpacingFactor * d / N < he || !(he > 0.0)) he = kEdgeSpacingFactor * d / N;

    s[0] = 0.0;
    // With two points n2 would be 0 and the exponent below 0/0.
    if (N == 2) {
        s[1] = d;
        return N;
    }
    const double g = std::exp(2.25 * std::pow(std::log(d / (he * (N - 1))), 0.23));
    const double n2 = double(N - 2);
    const double n2_4 = n2 * n2 * n2 * n2;
    // t_j kept in s[j+1] - s[j] while the unscaled positions are summed.
    for (int j = 0; j <= N - 2; ++j) {
        // a is 0 at the first and last interval, so both get exactly he. For N = 100 the middle j
        // = 49 gives a = 2401 and a*a/n2_4 = 1/16, so the widest raw spacing is he exp(g/4).
        const double a = double(j) * double(N - 2 - j);
        const double t = he * std::exp(4.0 * g * a * a / n2_4);
        s[j + 1] = s[j] + t;
    }
    const double S = s[N - 1];
    // Fails when no spacing exceeds he, as with N = 3, where both intervals are edges; f would
    // then divide by zero, so the positions are stretched evenly instead.
    if ((N - 1) * he < S) {
        // Scale only the spacing above he, so that both edge spacings stay he.
        const double f = (d - (N - 1) * he) / (S - (N - 1) * he);
        // s is overwritten as the loop runs, so the unscaled position must be carried along to
        // recover the next raw spacing.
        double prev_unscaled = s[0];
        for (int j = 0; j <= N - 2; ++j) {
            const double t = s[j + 1] - prev_unscaled;
            prev_unscaled = s[j + 1];
            s[j + 1] = s[j] + he + f * (t - he);
        }
    } else {
        for (int j = 0; j <= N - 2; ++j) s[j] = s[j] * d / S;
    }
    // Pins the end to d exactly, free of the rounding in the sums.
    s[N - 1] = d;
    return N;
}



// Takes the larger of two evaluations that differ only in the fifth argument, read at the middle
// of three wavelengths: 290, 300 and 310 for a lambda of 300.
double ExtractAlpha(CalculationVariables& cv, double lambda, int layer)
{
    if (cv.gp_bias == nullptr || cv.gp_bias->numberOfWavelengths <= 0) return 0.0;
    double w[3] = {lambda - 10.0, lambda, lambda + 10.0};
    double a[3] = {0.0, 0.0, 0.0};
    double b[3] = {0.0, 0.0, 0.0};
    DetermineLayerAlpha(cv.cp->absorption[layer], w, a, 3, 0, 0);
    double w2[3] = {lambda - 10.0, lambda, lambda + 10.0};
    DetermineLayerAlpha(cv.cp->absorption[layer], w2, b, 3, 1, 0);
    return std::max(a[1], b[1]);
}

// Layers are placed from left to right, since each starts at the position where the one before it
// ended.
void bepaal_intervallen(CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    Mesh& mesh = cv.mesh;
    const int m = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
    const double L = cv.cp->scales.length;
    const WorkPoint& wp = cp.settings.workPoint;
    const bool absorption_bound = wp.dark == 0 && wp.generationFromFile == 0;
    std::array<double, kMaxPointsPerLayer> s{};
    int budget = MAX_MESH_POINTS;
    SizeMesh(mesh, MAX_MESH_POINTS);   // room to place the points; trimmed to them below

    for (int l = 0; l < m; ++l) {
        const double d = cp.layer_thickness_norm[l];
        double hL = cp.debye_length_left[l] / std::sqrt(cp.Eg_profile[l].left / cp.kT);
        double hR = cp.debye_length_right[l] / std::sqrt(cp.Eg_profile[l].right / cp.kT);
        if (absorption_bound) {
            // Multiplying by L makes the coefficient dimensionless, so 1/a compares directly with
            // the normalised Debye bounds.
            const double a = ExtractAlpha(cv, kAbsorptionBoundWavelength, l) * L;
            if (std::fabs(a) > kAbsorptionBoundThreshold) {
                hL = std::min(hL, 1.0 / a);
                hR = std::min(hR, 1.0 / a);
            }
        }
        // A layer without a gap (or with a non-finite bound) is bounded by 0.1 nm alone.
        double hmin = std::min(hL, hR);
        if (!(hmin > 0.0) || !std::isfinite(hmin)) hmin = kSmallestEdgeSpacing / L;
        if (l == 0) {
            mesh.first_point[0] = 0;
            mesh.x[0] = 0.0;
            budget = MAX_MESH_POINTS;
        } else {
            mesh.first_point[l] = mesh.last_point[l - 1] + 1;
            // The new layer's first point repeats the interface position under its own index, so
            // the spacing h between the two is 0.
            mesh.x[mesh.first_point[l]] = mesh.x[mesh.last_point[l - 1]];
            budget = MAX_MESH_POINTS - mesh.last_point[l - 1];
        }
        const int N = MeshLayerPositions(d, hmin, L, budget, m - l, s.data());
        const int f = mesh.first_point[l];
        mesh.layer_points[l] = N;
        mesh.last_point[l] = f + N - 1;
        const double x0 = mesh.x[f];
        for (int k = f; k <= mesh.last_point[l]; ++k) mesh.x[k] = x0 + s[k - f];
    }

    SizeMesh(mesh, m > 0 ? std::min(mesh.last_point[m - 1] + 1, MAX_MESH_POINTS) : 0);
    if (mesh.n_points > 0) mesh.x[0] = mesh.x_m[0] = mesh.x_um[0] = 0.0;
    for (int k = 1; k < mesh.n_points; ++k) {
        mesh.h[k - 1] = mesh.x[k] - mesh.x[k - 1];
        mesh.x_m[k] = L * mesh.x[k];
        mesh.x_um[k] = kMetreToMicrometre * L * mesh.x[k];
    }
    // Copied only after the positions, spacings and scaled coordinates are filled in, so that
    // initial_mesh holds them as well.
    cv.initial_mesh = mesh;
    Full_x_Dependence(cv);
}
