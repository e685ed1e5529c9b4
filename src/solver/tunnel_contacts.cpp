// VORNA - one-dimensional thin-film device simulator
// Tunnelling between a contact and the points of the device where the band has fallen below
// the band edge at the contact.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/tunnelmass.h"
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

}  // namespace

void tunnelingToContacts(CalculationVariables& cv, int side, int carrier, SparseList* list)
{
    if (!cv.cp || cv.cp->convergence.Tunnelcontact_allowed == 0) return;
    const ContactParameters* entered = contact_of(cv, side);
    if (entered == nullptr || entered->tunnelingToContact == 0) return;
    const ContactParameters& contact = *entered;
    cv.tunnelling = 1;
    const int N = points(cv);
    const int L = layers(cv);
    if (N < 2 || L < 1) return;
    const CalculationParameters& cp = *cv.cp;
    const CarrierArrays c = carrier_arrays(cv, carrier);
    const int* first = cv.mesh.first_point.data();
    const int* last = cv.mesh.last_point.data();
    const double* h = cv.mesh.h.data();

    const bool right = side == 1;
    const int k0 = right ? N - 1 : 0;
    const int d = right ? -1 : 1;
    const int A = right ? 0 : 1;
    double t0 = right ? cv.V_norm : 0.0;
    // The carrier variable that the contact itself imposes: u0 + u = 1 (left) or exp_V (right)
    // for electrons, v0 + v = 1 or 1/exp_V for holes, whatever the offsets u0 and v0 are.
    double xc, m, P;
    double* J;
    double* contact_sum;
    if (c.electrons) {
        xc = right ? cv.exp_V - cv.u0 : 1.0 - cv.u0;
        m = contact.relativeElectronMass;
        P = (right ? cp.Sn_right : cp.Sn_left) * cv.mat.n_coef_x[k0] * cv.exp_psi[k0];
        J = cv.Jn_tunnel.data();
        contact_sum = right ? &cv.Jn_tunnel_right : &cv.Jn_tunnel_left;
    } else {
        xc = right ? 1.0 / cv.exp_V - cv.v0 : 1.0 - cv.v0;
        m = contact.relativeHoleMass;
        P = (right ? cp.Sp_right : cp.Sp_left) * cv.mat.p_coef_x[k0] * cv.exp_min_psi[k0];
        J = cv.Jp_tunnel.data();
        contact_sum = right ? &cv.Jp_tunnel_right : &cv.Jp_tunnel_left;
        t0 = -t0;
    }

    std::vector<double> Ecv(N, 0.0), delta(N, 0.0), diff_delta(N, 0.0);
    FillTunnelBandProfile(cv, carrier, Ecv.data());

    int kmin = k0;
    for (int k = k0; k >= 0 && k < N; k += d)
        if (Ecv[k] < Ecv[kmin]) kmin = k;
    if (!(Ecv[k0] > Ecv[kmin])) return;

    const int contact_layer = right ? L - 1 : 0;
    // The layer a walk is in after stepping onto point k from the contact side.
    auto step_layer = [&](int layer, int k, double& O) {
        if (!right && layer + 1 < L && k == first[layer + 1]) {
            ++layer;
            O = density(cv, contact_layer) / density(cv, layer);
        } else if (right && layer - 1 >= 0 && k == last[layer - 1]) {
            --layer;
            O = density(cv, contact_layer) / density(cv, layer);
        }
        return layer;
    };

    double Lo = Ecv[k0], Hi = Ecv[k0];
    double sum_delta = 0.0, sum_D = 0.0;
    int walk_layer = contact_layer;
    double O = 1.0;
    double D = 1.0;
    int n = 0, i = 0;
    bool stop = false;
    const int choice = mass_choice(cv);
    int k = k0 + d;
    bool repeat = false;
    for (;;) {
        const int iv = k - A;
        if (stop) {
            delta[iv] = 0.0;
        } else {
            if (!repeat) walk_layer = step_layer(walk_layer, k, O);
            if (Ecv[k] < Lo) {
                Hi = Lo;
                const bool entering = right ? k == last[walk_layer] : k == first[walk_layer];
                if (entering) {
                    // The band steps down across an interface: the step is crossed in slices of
                    // about 1 kT, a step below 1 kT in one slice of 1 kT above the band.
                    if (i == 0) {
                        D = 1.0;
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
                } else {
                    Lo = Ecv[k];
                }
                m = ChooseTunnelMass(m, c.m[k], choice);
                const double E = Lo;
                const double S = BarrierIntegral(Ecv.data(), h, A, d, k, k0, E);
                const double X = TunnelExponent(S, m, cp.kT, cv.cp->scales.length);
                diff_delta[iv] = std::exp(t0 - 0.5 * (Lo + Hi) - X) * (Hi - Lo);
                delta[iv] = diff_delta[iv] * (0.5 * (c.x[k] + c.x[k - d]) - xc);
                if (list) {
                    // The derivatives of the two rows that hold this exchange: the contact row
                    // through the contact sum and row k through the tunnel current ending there.
                    // Both depend on the carriers of k and k - d only (the contact's own value
                    // is fixed), in the same way at either contact.
                    const double e = P * diff_delta[iv];
                    AddSparseElementToList(*list, k0, k, -e / 2);
                    AddSparseElementToList(*list, k0, k - d, -e / 2);
                    AddSparseElementToList(*list, k, k, -e * O / 2);
                    AddSparseElementToList(*list, k, k - d, -e * O / 2);
                }
                int layer2 = contact_layer;
                double O2 = 1.0;
                for (int l = k0 + d;; l += d) {
                    layer2 = step_layer(layer2, l, O2);
                    J[l - A] += -d * P * delta[iv] * O2;
                    if (l == k) break;
                }
                sum_delta += delta[iv];
                sum_D += diff_delta[iv];
                const double rest = diff_delta[iv] / (Hi - Lo) * (Lo - Ecv[kmin]);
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
    *contact_sum = sum_delta;
}
