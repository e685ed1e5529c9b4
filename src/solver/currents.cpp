#include "solver/currents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "model/generation_record.h"
#include "model/physical_constants.h"
#include "platform/analysis.h"
#include "solver/continuity.h"

namespace {


// The value of interval i; the mesh's last point has no interval to its right.
double Interval(const PointValues& a, int i) { return i >= 0 && i < int(a.size()) ? a[i] : 0.0; }

// The Scharfetter-Gummel fluxes of interval i (points i and i + 1, not a double point) of a layer
// whose current scale is JL, in A/m2, are these factors times the difference of the carrier
// variables at its ends (u_difference, v_difference).
double ElectronFluxScale(const CalculationVariables& cv, int i, double JL)
{
    return 0.5 * JL * (cv.mat.Dn_x[i] + cv.mat.Dn_x[i + 1]) * cv.exp_psi[i] * cv.Bn_min[i + 1] * cv.mat.n_coef_x[i];
}

double HoleFluxScale(const CalculationVariables& cv, int i, double JL)
{
    return 0.5 * JL * (cv.mat.Dp_x[i] + cv.mat.Dp_x[i + 1]) * cv.exp_min_psi[i] * cv.Bp_plus[i + 1] * cv.mat.p_coef_x[i];
}

// The current scale of layer L: q D N_L / L, in A/m2 per unit of the normalised fluxes.
double LayerCurrentScale(const CalculationParameters& cp, int L)
{
    const double G_L = cp.scales.length;
    return G_L > 0.0 ? kElementaryCharge * cp.scales.diffusion * cp.scales.density[L] / G_L : 0.0;
}

}  // namespace

void ExtractCurrentProfiles(const CalculationVariables& cv, CurrentProfiles& out)
{
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(m.n_layers, 0, MAX_LAYERS);

    auto& j_n = out.j_n;
    auto& j_p = out.j_p;
    auto& jn_tunnel = out.jn_tunnel;
    auto& jp_tunnel = out.jp_tunnel;
    auto& j_tot = out.j_tot;
    std::array<double, MAX_MESH_POINTS> Uplus{}, Umin{};
    const int placement = cp.settings.currentPlacement;
    const bool corrected = placement == 2;
    const std::array<double, MAX_MESH_POINTS>* G = cv.gp ? &cv.gp->totalGeneration : nullptr;
    auto RminG = [&](int i) { return cv.rec_total.R[i] - (G ? (*G)[i] : 0.0); };

    for (int L = 0; L < layers; ++L) {
        const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
        if (first < 0 || first > last) continue;
        const double JL = LayerCurrentScale(cp, L);
        if (corrected) {
            for (int i = first; i < last; ++i) Uplus[i] = m.h[i] / 8.0 * (3.0 * RminG(i) + RminG(i + 1)) * JL;
            Uplus[last] = 0.0;
            Umin[first] = 0.0;
            for (int i = first + 1; i <= last; ++i) Umin[i] = m.h[i - 1] / 8.0 * (3.0 * RminG(i) + RminG(i - 1)) * JL;
        }
        for (int i = first; i < last; ++i) {
            if (m.h[i] == 0.0) {   // a double point: no current crosses it
                j_n[i] = j_p[i] = 0.0;
                continue;
            }
            j_n[i] = ElectronFluxScale(cv, i, JL) * u_difference(cv, i + 1, i) / m.h[i];
            j_p[i] = HoleFluxScale(cv, i, JL) * v_difference(cv, i, i + 1) / m.h[i];
        }
        for (int i = first; i <= last; ++i) {
            jn_tunnel[i] = -JL * (Interval(cv.Jn_tunnel, i) + Interval(cv.Jn_btb, i));
            jp_tunnel[i] = JL * (Interval(cv.Jp_tunnel, i) + Interval(cv.Jp_btb, i));
        }
        if (placement == 0) {
            // each point carries the current of the interval to its right; the layer's last point
            // has none of its own and takes that of the interval before it
            if (last > first) {
                j_n[last] = j_n[last - 1];
                j_p[last] = j_p[last - 1];
            } else {
                j_n[last] = j_p[last] = 0.0;
            }
        }
    }
    if (placement != 0) {
        for (int L = layers - 1; L >= 0; --L) {
            const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
            if (first < 0 || first > last) continue;
            for (auto* a : {&j_n, &j_p, &jn_tunnel, &jp_tunnel}) {
                auto& v = *a;
                if (last > first) v[last] = v[last - 1];
                for (int i = last - 1; i > first; --i) v[i] = 0.5 * (v[i - 1] + v[i]);
            }
            if (last == first) j_n[last] = j_p[last] = 0.0;
            if (corrected) {
                j_n[first] -= 0.5 * Uplus[first];
                j_p[first] += 0.5 * Uplus[first];
                for (int i = first + 1; i < last; ++i) {
                    j_n[i] -= 0.5 * (Uplus[i] - Umin[i]);
                    j_p[i] += 0.5 * (Uplus[i] - Umin[i]);
                }
                if (last > first) {
                    j_n[last] += 0.5 * Umin[last];
                    j_p[last] -= 0.5 * Umin[last];
                }
            }
        }
    }
    constexpr double to_mA = kAmperePerSquareMetreToMilliamperePerSquareCentimetre;
    for (int i = 0; i < N; ++i) {
        j_n[i] *= to_mA;
        j_p[i] *= to_mA;
        jn_tunnel[i] *= to_mA;
        jp_tunnel[i] *= to_mA;
        j_tot[i] = j_n[i] + j_p[i] + jn_tunnel[i] + jp_tunnel[i];
    }
    double median = 0.0;
    if (N > 0) Median(std::span<const double>(j_tot.data(), static_cast<std::size_t>(N)), median);
    out.current = median;
    double spread = 0.0;
    int worst = -1;
    for (int i = 0; i < N; ++i) {
        const double d = std::fabs(j_tot[i] - median);
        if (d > spread || worst < 0) {
            spread = d;
            worst = i;
        }
    }
    out.spread = spread;
    out.worstPoint = worst;
    const ConvergenceParameters& conv = cp.convergence;
    out.uniform = spread <= std::max(conv.extractionLimitSmall, conv.extractionLimit * std::fabs(median)) ? 1 : 0;
}

void extraheer_stroom_into(CalculationVariables& cv, CurrentProfiles& out)
{
    if (!cv.cp) return;
    ExtractCurrentProfiles(cv, out);
    cv.current = out.current;
    cv.current_spread = out.spread;
    cv.current_uniform = out.uniform;
}

CurrentContinuity CheckCurrentContinuity(const CalculationVariables& cv, const CurrentProfiles& profiles)
{
    CurrentContinuity r;
    if (!cv.cp) return r;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    bool finite = true;
    for (int i = 0; i < N; ++i) {
        const double total = profiles.j_tot[i];
        if (!std::isfinite(total)) finite = false;
        r.largest = std::max({r.largest, std::fabs(profiles.j_n[i]), std::fabs(profiles.j_p[i]),
                              std::fabs(profiles.jn_tunnel[i]), std::fabs(profiles.jp_tunnel[i])});
        if (r.lowestPoint < 0 || total < r.lowest) {
            r.lowest = total;
            r.lowestPoint = i;
        }
        if (r.highestPoint < 0 || total > r.highest) {
            r.highest = total;
            r.highestPoint = i;
        }
    }
    if (r.lowestPoint < 0) return r;
    const double to_um = kMetreToMicrometre * cv.cp->scales.length;
    r.lowestAt = to_um * m.x[r.lowestPoint];
    r.highestAt = to_um * m.x[r.highestPoint];
    // A spread below the currents the iteration resolves is no departure.
    const double scale = std::max(r.largest, kUnresolvedCurrent / kCurrentContinuityTolerance);
    const double spread = r.highest - r.lowest;
    if (!finite) r.departure = std::numeric_limits<double>::infinity();
    else if (scale > 0.0) r.departure = spread / scale;
    else r.departure = spread > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
    return r;
}
