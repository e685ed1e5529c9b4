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

void BandToBandTunneling(CalculationVariables& cv)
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
    };
    const Pass passes[2] = {
        {&CBptlist, Ec.data(), Ev.data(), cv.mat.m_e_x.data(), cv.mat.vth_n_x.data(), cv.mat.n_coef_x.data(), cv.exp_psi.data(),
         cv.u.data(), cv.u0, cv.v.data(), cv.v0, cv.Jn_btb.data(), cv.Gbtb_n_from_n.data(), cv.Gbtb_p_from_n.data(),
         &cv.sparse_n, &cv.sparse_p},
        {&VBptlist, Ev.data(), Ec.data(), cv.mat.m_h_x.data(), cv.mat.vth_p_x.data(), cv.mat.p_coef_x.data(),
         cv.exp_min_psi.data(), cv.v.data(), cv.v0, cv.u.data(), cv.u0, cv.Jp_btb.data(), cv.Gbtb_p_from_p.data(),
         cv.Gbtb_n_from_p.data(), &cv.sparse_p, &cv.sparse_n},
    };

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

                int q = -1;
                for (int r = p + d; r >= 0 && r < N; r += d) {
                    if (S[r] < E1) break;
                    if (-Q[r] > E1) {
                        q = r;
                        break;
                    }
                }
                if (q >= 0) {
                    const double afst = (-Q[q] - E1) / (-Q[q] + Q[q - d]);
                    double Sx = 0.0;
                    for (int r = p + d;; r += d) {
                        if (!(S[r - d] < E1)) {
                            double t = TunnelIntervalIntegral(h[r - A], S[r - d], S[r], E1);
                            if (r == q) t *= 1.0 - afst;
                            Sx += t;
                        }
                        if (r == q) break;
                    }
                    const double X = TunnelExponent(Sx, ps.m[p], cp.kT, cv.cp->scales.length);
                    const double P = ps.vth[p] * ps.coef[p] * ps.Epm[p] * density(cv, lp);
                    const double G = std::exp(-X) * d * P * (E2 - E1);
                    const double occupation = (ps.own[p] + ps.own0) - 1.0 / (ps.other[q] + ps.other0);
                    const double F = G * occupation;
                    int layer = lp;
                    for (int r = p + d;; r += d) {
                        layer = step_layer(layer, r);
                        ps.J[r - A] += F / density(cv, layer);
                        if (r == q) break;
                    }
                    ps.at_start[p] += d * F / density(cv, lp);
                    ps.at_partner[q] += -d * F / density(cv, layer);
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
