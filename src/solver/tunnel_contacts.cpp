// VORNA - one-dimensional thin-film device simulator
// Tunnelling between a contact and the points of the device where the band has fallen below
// the band edge at the contact.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/tunnelmass.h"
#include "solver/gauge.h"
#include "solver/sparse_list.h"
#include "solver/tunnel_common.h"
#include "solver/tunnelling.h"

using namespace tunnel;

namespace {

// More slices than any band step of a representable device needs (a step is at most 700 kT).
constexpr double kMaxSlices = 1000.0;

// The sum of TunnelIntervalIntegral over the intervals from point k back to the contact point
// k0 (step -d; interval l between l - d and l, its width h[l - A]) whose end l lies at or above
// E, with the same bits: each point's power (E_l - E)^1.5 is formed once for the two intervals
// that share it, which halves the cost of a walk (one such sum at every energy of every walk).
double BarrierIntegral(const double* Ecv, const double* h, int A, int d, int k, int k0, double E)
{
    double S = 0.0;
    int cached = -1;          // the point whose power `power` holds
    double power = 0.0;
    for (int l = k; l != k0; l -= d) {
        if (Ecv[l] < E) continue;
        const double Ea = Ecv[l - d], Eb = Ecv[l];
        const double b = std::max(Eb - E, 0.0), a = std::max(Ea - E, 0.0);
        if (Eb == Ea) {
            S += 1.5 * h[l - A] * std::sqrt(a);
            continue;
        }
        const double pb = cached == l ? power : b * std::sqrt(b);
        const double pa = a * std::sqrt(a);
        cached = l - d;
        power = pa;
        S += h[l - A] * (pb - pa) / (Eb - Ea);
    }
    return S;
}

// The path's two levels Lo and Hi as the band sets them: w_top Ecv[top] + w_end Ecv[end] plus a
// constant, top the point whose band the walk's level stood at before this step. A level where the
// band descends stands at that point's band; slice i of n of a step from the level at top down to
// the band at the end lies i/n (Hi) and (i + 1)/n (Lo) of the way down; the slice of 1 kT above a
// small step follows the band at its end.
struct Levels {
    int top = 0;
    double lo_top = 0.0, lo_end = 1.0, hi_top = 1.0, hi_end = 0.0;
};

// What the gradient of one path's share is formed from.
struct PathShape {
    const double* Ecv;
    const double* h;
    int A, d, k, k0;
    double E;              // the path's energy (Lo)
    Levels levels;
    double width;          // Hi - Lo
    double c;              // the WKB exponent per unit of the barrier integral
    double g;              // e^(t0 - (Lo + Hi) / 2 - X) (Hi - Lo)
    double occupation;     // (x_k + x_k-d) / 2 - xc
    double band_slope;     // dEcv/dpsi: -1 for the conduction band, +1 for the valence band's mirror
    int unknown;           // 1 u (electrons), 2 v (holes)
};

// The gradient of delta = g occupation by the unknowns, g = e^(t0 - (Lo + Hi)/2 - c S(Lo)) (Hi - Lo),
// S the barrier integral from the contact to the path's end at E = Lo (BarrierIntegral's intervals):
// the band enters through every interval of S, through Lo and Hi, and the carriers of the end
// and its neighbour through the occupation. dS is scratch over the mesh.
void contact_path_gradient(const PathShape& p, std::vector<double>& dS, std::vector<TunnelGradientEntry>& out)
{
    const double* Ecv = p.Ecv;
    const int d = p.d;
    for (int l = p.k;; l -= d) {
        dS[l] = 0.0;
        if (l == p.k0) break;
    }
    double byE = 0.0;
    for (int l = p.k; l != p.k0; l -= d) {
        if (Ecv[l] < p.E) continue;
        double da = 0.0, db = 0.0, de = 0.0;
        TunnelIntervalIntegralDerivatives(p.h[l - p.A], Ecv[l - d], Ecv[l], p.E, da, db, de);
        dS[l - d] += da;
        dS[l] += db;
        byE += de;
    }
    // d ln g / d Ecv_j: -c dS/dEcv_j, with the levels' own share at their points.
    for (int l = p.k;; l -= d) {
        dS[l] *= -p.c;
        if (l == p.k0) break;
    }
    auto level_share = [&](int j, double w_lo, double w_hi) {
        dS[j] += -0.5 * (w_lo + w_hi) - p.c * byE * w_lo + (w_hi - w_lo) / p.width;
    };
    level_share(p.levels.top, p.levels.lo_top, p.levels.hi_top);
    level_share(p.k, p.levels.lo_end, p.levels.hi_end);
    out.clear();
    const double delta = p.g * p.occupation;
    for (int l = p.k;; l -= d) {
        const double v = p.band_slope * delta * dS[l];
        if (v != 0.0) out.push_back({l, 0, v});
        if (l == p.k0) break;
    }
    if (p.g != 0.0) {
        out.push_back({p.k, p.unknown, 0.5 * p.g});
        out.push_back({p.k - d, p.unknown, 0.5 * p.g});
    }
}

// What a walk from one contact needs of the contact and its carrier.
struct ContactWalk {
    bool right = false;
    int k0 = 0, d = 1, A = 1;   // the contact's point, the step away from it, the interval of a step's point: l - A
    double t0 = 0.0;            // the contact's level for the carrier (kT): +-V/(kT/q) at the right contact in gauge 0
    double t0_by_voltage = 0.0;
    // The carrier variable that the contact itself imposes: u0 + u = 1 (left) or exp_V (right)
    // for electrons, v0 + v = 1 or 1/exp_V for holes in gauge 0, whatever the offsets u0 and v0 are.
    double xc = 0.0, xc_by_voltage = 0.0;
    double m = 1.0;             // the contact's tunnelling mass
    double P = 0.0;             // velocity times the carrier density factor at the contact point
    double* J = nullptr;        // the carrier's tunnel current per interval
    double* end = nullptr;      // ... and what it takes from a contact or interface point
    double* contact_sum = nullptr;
    int contact_layer = 0;
};

ContactWalk contact_walk(CalculationVariables& cv, const ContactParameters& contact, bool right, bool electrons)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = points(cv);
    ContactWalk w;
    w.right = right;
    w.k0 = right ? N - 1 : 0;
    w.d = right ? -1 : 1;
    w.A = right ? 0 : 1;
    w.t0 = ContactLevel(cv, right);
    w.t0_by_voltage = right ? 1.0 : 0.0;
    w.contact_layer = right ? layers(cv) - 1 : 0;
    if (electrons) {
        w.xc = ContactElectronValue(cv, right) - cv.u0;
        w.xc_by_voltage = right ? ContactElectronValue(cv, true) : 0.0;
        w.m = contact.relativeElectronMass;
        w.P = (right ? cp.Sn_right : cp.Sn_left) * cv.mat.n_coef_x[w.k0] * cv.exp_psi[w.k0];
        w.J = cv.Jn_tunnel.data();
        w.end = cv.Jn_tunnel_end.data();
        w.contact_sum = right ? &cv.Jn_tunnel_right : &cv.Jn_tunnel_left;
    } else {
        w.xc = ContactHoleValue(cv, right) - cv.v0;
        w.xc_by_voltage = right ? -ContactHoleValue(cv, true) : 0.0;
        w.m = contact.relativeHoleMass;
        w.P = (right ? cp.Sp_right : cp.Sp_left) * cv.mat.p_coef_x[w.k0] * cv.exp_min_psi[w.k0];
        w.J = cv.Jp_tunnel.data();
        w.end = cv.Jp_tunnel_end.data();
        w.contact_sum = right ? &cv.Jp_tunnel_right : &cv.Jp_tunnel_left;
        w.t0 = -w.t0;
        w.t0_by_voltage = -w.t0_by_voltage;
    }
    return w;
}

// The layer a walk is in after stepping onto point k from the contact side; O becomes the ratio
// of the contact layer's density scale to that layer's when it changes.
int step_layer(const CalculationVariables& cv, const ContactWalk& w, int layer, int k, double& O)
{
    const int L = layers(cv);
    if (!w.right && layer + 1 < L && k == cv.mesh.first_point[layer + 1]) {
        ++layer;
        O = density(cv, w.contact_layer) / density(cv, layer);
    } else if (w.right && layer - 1 >= 0 && k == cv.mesh.last_point[layer - 1]) {
        --layer;
        O = density(cv, w.contact_layer) / density(cv, layer);
    }
    return layer;
}

// The visitor's scratch: the path's intervals, its share's gradient and, per point, the
// derivative of the barrier integral.
struct PathScratch {
    std::vector<std::pair<int, double>> intervals;
    std::vector<TunnelGradientEntry> gradient;
    std::vector<double> dS;
};

// One path's results, its share delta = g occupation: the Jacobian elements of the two rows that
// hold it, the share in the current of every interval from the contact to its end (O the density
// ratio at the end), and the path with its gradient to the visitor. The rows inside a layer take
// the share as the difference of their intervals' currents; a contact or interface row takes
// none, so a path ending on such a point leaves its share there as that point's own term: what
// the contact receives, the end's row loses, wherever the path ends.
void take_path(CalculationVariables& cv, const ContactWalk& w, const PathShape& p, double O, SparseList* list,
               ContactTunnelVisitor* visitor, PathScratch& scratch)
{
    const int k0 = w.k0, d = w.d, k = p.k;
    const double delta = p.g * p.occupation;
    if (list) {
        // The derivatives of the two rows that hold this exchange: the contact row through the
        // contact sum and row k through the tunnel current ending there. Both depend on the
        // carriers of k and k - d only (the contact's own value is fixed), in the same way at
        // either contact.
        const double e = w.P * p.g;
        AddSparseElementToList(*list, k0, k, -e / 2);
        AddSparseElementToList(*list, k0, k - d, -e / 2);
        AddSparseElementToList(*list, k, k, -e * O / 2);
        AddSparseElementToList(*list, k, k - d, -e * O / 2);
    }
    const bool gradients = visitor && visitor->wants_gradient;
    if (gradients) scratch.intervals.clear();
    int layer = w.contact_layer;
    double O2 = 1.0;
    for (int l = k0 + d;; l += d) {
        layer = step_layer(cv, w, layer, l, O2);
        w.J[l - w.A] += -d * w.P * delta * O2;
        if (gradients) scratch.intervals.emplace_back(l - w.A, -d * w.P * O2);
        if (l == k) break;
    }
    const bool boundary = k == cv.mesh.first_point[layer] || k == cv.mesh.last_point[layer];
    if (boundary) w.end[k] += w.P * delta * O2;
    if (!visitor) return;
    ContactTunnelPath path;
    path.electrons = p.unknown == 1;
    path.contact = k0;
    path.end = k;
    path.direction = d;
    path.share = delta;
    path.conductance = p.g;
    path.share_by_voltage = delta * w.t0_by_voltage - p.g * w.xc_by_voltage;
    path.intervals = &scratch.intervals;
    path.end_weight = boundary ? w.P * O2 : 0.0;
    path.gradient = &scratch.gradient;
    if (gradients) contact_path_gradient(p, scratch.dS, scratch.gradient);
    visitor->takePath(path);
}

}  // namespace

void tunnelingToContacts(CalculationVariables& cv, int side, int carrier, SparseList* list,
                         ContactTunnelVisitor* visitor)
{
    if (!cv.cp || cv.cp->convergence.Tunnelcontact_allowed == 0) return;
    const ContactParameters* entered = contact_of(cv, side);
    if (entered == nullptr || entered->tunnelingToContact == 0) return;
    cv.tunnelling = 1;
    const int N = points(cv);
    const int L = layers(cv);
    if (N < 2 || L < 1) return;
    const CalculationParameters& cp = *cv.cp;
    const CarrierArrays c = carrier_arrays(cv, carrier);
    const int* first = cv.mesh.first_point.data();
    const int* last = cv.mesh.last_point.data();
    const double* h = cv.mesh.h.data();
    const ContactWalk w = contact_walk(cv, *entered, side == 1, c.electrons);
    const bool right = w.right;
    const int k0 = w.k0, d = w.d, A = w.A;
    double m = w.m;

    std::vector<double> Ecv(N, 0.0);
    FillTunnelBandProfile(cv, carrier, Ecv.data());

    int kmin = k0;
    for (int k = k0; k >= 0 && k < N; k += d)
        if (Ecv[k] < Ecv[kmin]) kmin = k;
    if (!(Ecv[k0] > Ecv[kmin])) return;

    PathScratch scratch;
    if (visitor && visitor->wants_gradient) scratch.dS.assign(N, 0.0);

    double Lo = Ecv[k0], Hi = Ecv[k0];
    double sum_delta = 0.0, sum_D = 0.0;
    int walk_layer = w.contact_layer;
    double O = 1.0;
    double D = 1.0;
    int n = 0, i = 0;
    int top = k0;          // the point whose band the level Lo stands at when no step is being sliced
    int slice_top = k0;    // ... when the slicing of the present step began
    bool stop = false;
    const int choice = mass_choice(cv);
    int k = k0 + d;
    bool repeat = false;
    for (;;) {
        if (!stop) {
            if (!repeat) walk_layer = step_layer(cv, w, walk_layer, k, O);
            if (Ecv[k] < Lo) {
                Hi = Lo;
                Levels levels;   // a descent to the band at k from the level at top
                levels.top = top;
                const bool entering = right ? k == last[walk_layer] : k == first[walk_layer];
                if (entering) {
                    // The band steps down across an interface: the step is crossed in slices of
                    // about 1 kT, a step below 1 kT in one slice of 1 kT above the band.
                    if (i == 0) {
                        D = 1.0;
                        slice_top = top;
                        // A step that is not a number, or absurdly high, is crossed in a bounded
                        // number of slices.
                        const double slices = (Hi - Ecv[k]) / D;
                        n = std::isfinite(slices) ? int(std::clamp(slices, 0.0, kMaxSlices)) : 0;
                        if (n >= 1) {
                            D = (Hi - Ecv[k]) / n;
                        } else {
                            n = 0;
                            Hi = Ecv[k] + 1.0;
                            D = 1.0;
                        }
                    }
                    Lo = Hi - D;
                    levels.top = slice_top;
                    if (n >= 1) {
                        levels.hi_end = double(i) / n;
                        levels.lo_end = double(i + 1) / n;
                    } else {
                        levels.hi_end = 1.0;
                    }
                    levels.hi_top = 1.0 - levels.hi_end;
                    levels.lo_top = 1.0 - levels.lo_end;
                } else {
                    Lo = Ecv[k];
                }
                top = k;
                m = ChooseTunnelMass(m, c.m[k], choice);
                const double E = Lo;
                const double S = BarrierIntegral(Ecv.data(), h, A, d, k, k0, E);
                const double X = TunnelExponent(S, m, cp.kT, cv.cp->scales.length);
                const double g = std::exp(w.t0 - 0.5 * (Lo + Hi) - X) * (Hi - Lo);
                const double occupation = 0.5 * (c.x[k] + c.x[k - d]) - w.xc;
                // The exponent per unit of the barrier integral, for the gradient alone.
                const double per_unit = visitor ? TunnelExponent(1.0, m, cp.kT, cv.cp->scales.length) : 0.0;
                const PathShape shape{Ecv.data(), h, A, d, k, k0, E, levels, Hi - Lo, per_unit, g, occupation,
                                      c.electrons ? -1.0 : 1.0, c.electrons ? 1 : 2};
                take_path(cv, w, shape, O, list, visitor, scratch);
                sum_delta += g * occupation;
                sum_D += g;
                const double rest = g / (Hi - Lo) * (Lo - Ecv[kmin]);
                if (rest < 1e-6 * sum_D) stop = true;
            }
        }
        repeat = false;
        if (n > 0) {
            ++i;
            if (i < n) {
                repeat = true;
            } else {
                n = 0;
                i = 0;
                D = 1.0;
            }
        }
        if (!repeat) {
            if (k == kmin) break;
            k += d;
        }
    }
    *w.contact_sum = sum_delta;
}
