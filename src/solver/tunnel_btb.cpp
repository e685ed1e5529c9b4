// VORNA - one-dimensional thin-film device simulator
// Band-to-band tunnelling: electron-hole pairs made (or lost) by tunnelling between the valence
// band at one point and the conduction band at another at the same energy.
#include <algorithm>
#include <cmath>
#include <vector>

#include "solver/sparse_list.h"
#include "solver/tunnel_common.h"
#include "solver/tunnelling.h"

using namespace tunnel;

namespace {

// What the gradient of one pair's rate is formed from: the two band profiles (S the starting
// carrier's, Q the other's), the walk and the slice.
struct PairGradient {
    const double* S;
    const double* Q;
    const double* h;
    int A, d, p, q;
    double E1, afst;
    double band_slope;   // dS/dpsi at a point: -1 for the conduction band, +1 for the valence band's mirror
};

// The gradient of F = e^-X d P (E2 - E1) ((x + x0)_p - 1 / (x' + x0')_q) by the unknowns, with
// X = c Sx the WKB exponent, Sx the integral over the path at E1 (its last interval cut at the
// fraction afst where the other band reaches E1), P proportional to e^(+-psi_p). The band enters
// through E1, E2 - E1, every interval of the path and afst; the carriers through the occupation.
void band_to_band_gradient(const PairGradient& g, double f, double w, std::vector<double>& dSx, bool electrons,
                           double other_x, double c, double G, double width, double occupation,
                           std::vector<TunnelGradientEntry>& out)
{
    const double* S = g.S;
    const double* Q = g.Q;
    const int d = g.d, p = g.p, q = g.q;
    const double sS = g.band_slope, sQ = -g.band_slope;
    const int lo = std::min(p, q), hi = std::max(p, q);
    for (int r = lo; r <= hi; ++r) dSx[r] = 0.0;
    double byE1 = 0.0;   // dSx / dE1
    for (int r = p + d;; r += d) {
        if (!(S[r - d] < g.E1)) {
            double da = 0.0, db = 0.0, de = 0.0;
            TunnelIntervalIntegralDerivatives(g.h[r - g.A], S[r - d], S[r], g.E1, da, db, de);
            const double weight = r == q ? 1.0 - g.afst : 1.0;
            dSx[r - d] += weight * da * sS;
            dSx[r] += weight * db * sS;
            byE1 += weight * de;
            if (r == q) {
                // The cut: afst = (-Q_q - E1) / (-Q_q + Q_q-d).
                const double T = TunnelIntervalIntegral(g.h[r - g.A], S[r - d], S[r], g.E1);
                const double num = -Q[q] - g.E1, den = -Q[q] + Q[q - d];
                dSx[q] += -T * (-sQ * den + num * sQ) / (den * den);
                dSx[q - d] += -T * (-num * sQ) / (den * den);
                byE1 += T / den;
            }
        }
        if (r == q) break;
    }
    // E1 and the slice width by the band at p and p + d.
    dSx[p] += byE1 * (1.0 - f) * sS;
    dSx[p + d] += byE1 * f * sS;
    out.clear();
    const double F = G * occupation;
    const double by_width = width != 0.0 ? F / width : 0.0;   // dF / d(E2 - E1)
    for (int r = lo; r <= hi; ++r) {
        double v = -c * F * dSx[r];
        if (r == p) v += -sS * F - by_width * w * sS;   // P goes with e^psi (electrons) or e^-psi (holes)
        if (r == p + d) v += by_width * w * sS;
        if (v != 0.0) out.push_back({r, 0, v});
    }
    out.push_back({p, electrons ? 1 : 2, G});
    out.push_back({q, electrons ? 2 : 1, G / (other_x * other_x)});
}

}  // namespace

void BandToBandTunneling(CalculationVariables& cv, BandToBandVisitor* visitor)
{
    if (!cv.cp || cv.cp->convergence.TunnelBtoB_allowed == 0) return;
    const int L = layers(cv);
    bool any = false;
    for (int l = 0; l < L; ++l)
        if (layer_switch(cv, l) == 1) any = true;
    if (!any) return;
    cv.tunnelling = 1;
    const int N = points(cv);
    if (N < 2) return;
    const CalculationParameters& cp = *cv.cp;
    const int* first = cv.mesh.first_point.data();
    const int* last = cv.mesh.last_point.data();
    const double* h = cv.mesh.h.data();

    std::vector<double> Ec(N, 0.0), Ev(N, 0.0);
    FillTunnelBandProfile(cv, 1, Ec.data());
    FillTunnelBandProfile(cv, 0, Ev.data());
    const double EcMin = *std::min_element(Ec.begin(), Ec.end());
    const double EvMin = *std::min_element(Ev.begin(), Ev.end());
    std::vector<int> CBptlist, VBptlist;
    for (int i = 0; i < N; ++i) {
        if (Ec[i] < -EvMin) CBptlist.push_back(i);
        if (-Ev[i] > EcMin) VBptlist.push_back(i);
    }
    if (CBptlist.empty() || VBptlist.empty()) return;

    struct Pass {
        const std::vector<int>* start;
        const double* S;
        const double* Q;
        const double* m;
        const double* vth;
        const double* coef;
        const double* Epm;
        const double* own;    // u or v at the start point
        double own0;
        const double* other;  // v or u at the partner
        double other0;
        double* J;
        double* at_start;
        double* at_partner;
        SparseList* start_list;     // the rows of the carrier that starts the path
        SparseList* partner_list;   // ... and of the carrier received at its end
        bool electrons;             // an electron starts: S the conduction band, Epm e^psi, own u, other v
    };
    const Pass passes[2] = {
        {&CBptlist, Ec.data(), Ev.data(), cv.mat.m_e_x.data(), cv.mat.vth_n_x.data(), cv.mat.n_coef_x.data(), cv.exp_psi.data(),
         cv.u.data(), cv.u0, cv.v.data(), cv.v0, cv.Jn_btb.data(), cv.Gbtb_n_from_n.data(), cv.Gbtb_p_from_n.data(),
         &cv.sparse_n, &cv.sparse_p, true},
        {&VBptlist, Ev.data(), Ec.data(), cv.mat.m_h_x.data(), cv.mat.vth_p_x.data(), cv.mat.p_coef_x.data(),
         cv.exp_min_psi.data(), cv.v.data(), cv.v0, cv.u.data(), cv.u0, cv.Jp_btb.data(), cv.Gbtb_p_from_p.data(),
         cv.Gbtb_n_from_p.data(), &cv.sparse_p, &cv.sparse_n, false},
    };

    // The visitor's scratch: the path's intervals, the rate's gradient and, per point, the
    // derivative of the WKB integral by the potential.
    std::vector<std::pair<int, double>> intervals;
    std::vector<TunnelGradientEntry> gradient;
    std::vector<double> dSx(visitor ? N : 0, 0.0);

    double D = 1.0;
    for (const Pass& ps : passes) {
        const double* S = ps.S;
        const double* Q = ps.Q;
        int n = 0, i = 0;
        double E2prev = 0.0;
        for (int d : {-1, 1}) {
            const int A = d == 1 ? 1 : 0;
            // The layer a walk is in after stepping onto point r.
            auto step_layer = [&](int layer, int r) {
                if (d == 1 && layer + 1 < L && r == first[layer + 1]) return layer + 1;
                if (d == -1 && layer - 1 >= 0 && r == last[layer - 1]) return layer - 1;
                return layer;
            };
            // The point at which a walk in the layer steps into the next layer (step_layer), -1 where
            // the device ends first.
            auto next_entry = [&](int layer) {
                if (d == 1) return layer + 1 < L ? first[layer + 1] : -1;
                return layer - 1 >= 0 ? last[layer - 1] : -1;
            };
            for (std::size_t sp = 0; sp < ps.start->size();) {
                const int p = (*ps.start)[sp];
                const int lp = layer_of(cv, p);
                if (layer_switch(cv, lp) != 1) {
                    ++sp;
                    continue;
                }
                double E1, E2;
                const bool step_up = (d == 1 && lp < L - 1 && p == last[lp] && S[p + 1] > S[p])
                                  || (d == -1 && lp > 0 && p == first[lp] && S[p - 1] > S[p]);
                if (step_up) {
                    if (i == 0) {
                        D = 1.0;
                        n = int((S[p + d] - S[p]) / D);
                        if (n >= 1) {
                            D = (S[p + d] - S[p]) / n;
                            E1 = S[p];
                            E2 = E1 + D;
                        } else {
                            n = 0;
                            D = 1.0;
                            E1 = E2 = S[p];
                        }
                    } else {
                        E1 = E2prev;
                        E2 = E1 + D;
                    }
                } else {
                    E1 = S[p];
                    E2 = (p + d >= 0 && p + d < N) ? S[p + d] : E1;
                }
                E2prev = E2;

                const TunnelWalk walk = WalkBandToBand(h, S, Q, N, A, d, p, E1);
                const int q = walk.q;
                if (q >= 0) {
                    const double afst = walk.cut;
                    const double Sx = walk.S;
                    const double X = TunnelExponent(Sx, ps.m[p], cp.kT, cv.cp->scales.length);
                    const double P = ps.vth[p] * ps.coef[p] * ps.Epm[p] * density(cv, lp);
                    const double G = std::exp(-X) * d * P * (E2 - E1);
                    const double occupation = (ps.own[p] + ps.own0) - 1.0 / (ps.other[q] + ps.other0);
                    const double F = G * occupation;
                    // The rate per density changes only where the walk enters another layer.
                    int layer = lp, entry = next_entry(lp);
                    double flow = F / density(cv, layer);
                    for (int r = p + d;; r += d) {
                        if (r == entry) {
                            layer += d;
                            entry = next_entry(layer);
                            flow = F / density(cv, layer);
                        }
                        ps.J[r - A] += flow;
                        if (r == q) break;
                    }
                    ps.at_start[p] += d * F / density(cv, lp);
                    ps.at_partner[q] += -d * F / density(cv, layer);
                    if (visitor && E2 != E1 && !visitor->wants_gradient) {
                        gradient.clear();
                        intervals.clear();
                        BandToBandPair pair;
                        pair.electron_starts = ps.electrons;
                        pair.p = p;
                        pair.q = q;
                        pair.rate = F;
                        pair.intervals = &intervals;
                        pair.gradient = &gradient;
                        visitor->pair(pair);
                    } else if (visitor && E2 != E1) {
                        // The slice's energies as the band at p and p + d set them: E1 = S_p + f (S_p+d - S_p)
                        // and E2 - E1 = w (S_p+d - S_p), f and w fixed by the slicing.
                        double f = 0.0, w = 0.0;
                        if (step_up) {
                            f = double(i) / n;
                            w = 1.0 / n;
                        } else {
                            w = 1.0;
                        }
                        PairGradient in{S, Q, h, A, d, p, q, E1, afst, ps.electrons ? -1.0 : 1.0};
                        band_to_band_gradient(in, f, w, dSx, ps.electrons, ps.other[q] + ps.other0,
                                              TunnelExponent(1.0, ps.m[p], cp.kT, cv.cp->scales.length), G, E2 - E1,
                                              occupation, gradient);
                        intervals.clear();
                        int walk = lp;
                        for (int r = p + d;; r += d) {
                            walk = step_layer(walk, r);
                            intervals.emplace_back(r - A, 1.0 / density(cv, walk));
                            if (r == q) break;
                        }
                        BandToBandPair pair;
                        pair.electron_starts = ps.electrons;
                        pair.p = p;
                        pair.q = q;
                        pair.rate = F;
                        pair.start_weight = d / density(cv, lp);
                        pair.partner_weight = -d / density(cv, layer);
                        pair.intervals = &intervals;
                        pair.gradient = &gradient;
                        visitor->pair(pair);
                    }
                    // The pair's rate in the two rows that hold it, against the carrier variable
                    // of the row's own point: the start row (where it is subtracted) through
                    // the starting carrier, the partner row (where it is added) through the
                    // 1 / (x + x0) of the carrier received. Without them the carrier loops solve
                    // the generation as a fixed point, whose steps shrink ever more slowly as
                    // the tunnel current outgrows the drift-diffusion terms of the rows.
                    const double partner_x = ps.other[q] + ps.other0;
                    AddSparseElementToList(*ps.start_list, p, p, -d * G / density(cv, lp));
                    AddSparseElementToList(*ps.partner_list, q, q,
                                           -d * G / (density(cv, layer) * partner_x * partner_x));
                }
                // Slice bookkeeping: a point being sliced is taken again.
                bool again = false;
                if (n > 0) {
                    ++i;
                    if (i < n) {
                        again = true;
                    } else {
                        n = 0;
                        i = 0;
                        D = 1.0;
                    }
                }
                if (!again) ++sp;
            }
        }
    }
}
