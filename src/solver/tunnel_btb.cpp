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

// One pass of the walks: the carrier that starts them (an electron from the conduction band S with
// the valence band Q, or a hole the other way round), its arrays and where its results go.
struct BandToBandPass {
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

// The energy slicing of an upward step at a layer's end: n slices of height D, slice i being
// walked; n 0 where no point is being sliced. D outlives a pass, as the slicing leaves it.
struct Slicing {
    int n = 0, i = 0;
    double D = 1.0;
    double E2prev = 0.0;
};

// A walk's direction d and the layers it crosses.
struct WalkLayers {
    const CalculationVariables& cv;
    int L, d, A;   // A: 1 walking right (interval r - 1 before point r), 0 left
    const int* first;
    const int* last;

    // The layer a walk is in after stepping onto point r.
    int step(int layer, int r) const
    {
        if (d == 1 && layer + 1 < L && r == first[layer + 1]) return layer + 1;
        if (d == -1 && layer - 1 >= 0 && r == last[layer - 1]) return layer - 1;
        return layer;
    }
    // The point at which a walk in the layer steps into the next layer (step), -1 where the device
    // ends first.
    int next_entry(int layer) const
    {
        if (d == 1) return layer + 1 < L ? first[layer + 1] : -1;
        return layer - 1 >= 0 ? last[layer - 1] : -1;
    }
};

// The energies E1 and E2 of the walk from p: the band at p and at its neighbour, or the next slice
// of an upward step at the layer's end.
void slice_energies(const double* S, int p, int d, int N, bool step_up, Slicing& s, double& E1, double& E2)
{
    if (step_up) {
        if (s.i == 0) {
            s.D = 1.0;
            s.n = int((S[p + d] - S[p]) / s.D);
            if (s.n >= 1) {
                s.D = (S[p + d] - S[p]) / s.n;
                E1 = S[p];
                E2 = E1 + s.D;
            } else {
                s.n = 0;
                s.D = 1.0;
                E1 = E2 = S[p];
            }
        } else {
            E1 = s.E2prev;
            E2 = E1 + s.D;
        }
    } else {
        E1 = S[p];
        E2 = (p + d >= 0 && p + d < N) ? S[p + d] : E1;
    }
    s.E2prev = E2;
}

// The pair's rate F into the tunnel current of every interval from p to q and into the results at
// both ends; the partner's layer.
int add_pair_currents(const WalkLayers& w, const BandToBandPass& ps, int p, int lp, int q, double F)
{
    const CalculationVariables& cv = w.cv;
    const int d = w.d;
    // The rate per density changes only where the walk enters another layer.
    int layer = lp, entry = w.next_entry(lp);
    double flow = F / density(cv, layer);
    for (int r = p + d;; r += d) {
        if (r == entry) {
            layer += d;
            entry = w.next_entry(layer);
            flow = F / density(cv, layer);
        }
        ps.J[r - w.A] += flow;
        if (r == q) break;
    }
    ps.at_start[p] += d * F / density(cv, lp);
    ps.at_partner[q] += -d * F / density(cv, layer);
    return layer;
}

// What the visitor's pairs are told with, and its scratch: the path's intervals, the rate's
// gradient and, per point, the derivative of the WKB integral by the potential.
struct PairNews {
    BandToBandVisitor* visitor;
    std::vector<std::pair<int, double>> intervals;
    std::vector<TunnelGradientEntry> gradient;
    std::vector<double> dSx;
};

// One pair as the walk formed it (energies E1, E2 of slice i of n where step_up), told to the
// visitor: its rate, and where it asks for them its intervals' weights and the rate's gradient.
void tell_pair(PairNews& news, const WalkLayers& w, const BandToBandPass& ps, int p, int lp, int q, int layer,
               const TunnelWalk& walk, double E1, double E2, bool step_up, const Slicing& s, double G,
               double occupation, double F)
{
    const CalculationVariables& cv = w.cv;
    const CalculationParameters& cp = *cv.cp;
    const int d = w.d, A = w.A;
    if (!news.visitor->wants_gradient) {
        news.gradient.clear();
        news.intervals.clear();
        BandToBandPair pair;
        pair.electron_starts = ps.electrons;
        pair.p = p;
        pair.q = q;
        pair.rate = F;
        pair.intervals = &news.intervals;
        pair.gradient = &news.gradient;
        news.visitor->pair(pair);
        return;
    }
    // The slice's energies as the band at p and p + d set them: E1 = S_p + f (S_p+d - S_p)
    // and E2 - E1 = w (S_p+d - S_p), f and w fixed by the slicing.
    double f = 0.0, width = 0.0;
    if (step_up) {
        f = double(s.i) / s.n;
        width = 1.0 / s.n;
    } else {
        width = 1.0;
    }
    PairGradient in{ps.S, ps.Q, cv.mesh.h.data(), A, d, p, q, E1, walk.cut, ps.electrons ? -1.0 : 1.0};
    band_to_band_gradient(in, f, width, news.dSx, ps.electrons, ps.other[q] + ps.other0,
                          TunnelExponent(1.0, ps.m[p], cp.kT, cv.cp->scales.length), G, E2 - E1, occupation,
                          news.gradient);
    news.intervals.clear();
    int at = lp;
    for (int r = p + d;; r += d) {
        at = w.step(at, r);
        news.intervals.emplace_back(r - A, 1.0 / density(cv, at));
        if (r == q) break;
    }
    BandToBandPair pair;
    pair.electron_starts = ps.electrons;
    pair.p = p;
    pair.q = q;
    pair.rate = F;
    pair.start_weight = d / density(cv, lp);
    pair.partner_weight = -d / density(cv, layer);
    pair.intervals = &news.intervals;
    pair.gradient = &news.gradient;
    news.visitor->pair(pair);
}

// The walks of one pass in direction d from every start point of a layer with tunnelling on; an
// upward step at a layer's end is walked once per slice.
void walk_pass(CalculationVariables& cv, const BandToBandPass& ps, const WalkLayers& w, Slicing& s, PairNews& news)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = points(cv), L = w.L, d = w.d;
    const double* S = ps.S;
    const double* h = cv.mesh.h.data();
    for (std::size_t sp = 0; sp < ps.start->size();) {
        const int p = (*ps.start)[sp];
        const int lp = layer_of(cv, p);
        if (layer_switch(cv, lp) != 1) {
            ++sp;
            continue;
        }
        double E1, E2;
        const bool step_up = (d == 1 && lp < L - 1 && p == w.last[lp] && S[p + 1] > S[p])
                          || (d == -1 && lp > 0 && p == w.first[lp] && S[p - 1] > S[p]);
        slice_energies(S, p, d, N, step_up, s, E1, E2);

        const TunnelWalk walk = WalkBandToBand(h, S, ps.Q, N, w.A, d, p, E1);
        const int q = walk.q;
        if (q >= 0) {
            const double X = TunnelExponent(walk.S, ps.m[p], cp.kT, cv.cp->scales.length);
            const double P = ps.vth[p] * ps.coef[p] * ps.Epm[p] * density(cv, lp);
            const double G = std::exp(-X) * d * P * (E2 - E1);
            const double occupation = (ps.own[p] + ps.own0) - 1.0 / (ps.other[q] + ps.other0);
            const double F = G * occupation;
            const int layer = add_pair_currents(w, ps, p, lp, q, F);
            if (news.visitor && E2 != E1)
                tell_pair(news, w, ps, p, lp, q, layer, walk, E1, E2, step_up, s, G, occupation, F);
            // The pair's rate in the two rows that hold it, against the carrier variable
            // of the row's own point: the start row (where it is subtracted) through
            // the starting carrier, the partner row (where it is added) through the
            // 1 / (x + x0) of the carrier received. Without them the carrier loops solve
            // the generation as a fixed point, whose steps shrink ever more slowly as
            // the tunnel current outgrows the drift-diffusion terms of the rows.
            const double partner_x = ps.other[q] + ps.other0;
            AddSparseElementToList(*ps.start_list, p, p, -d * G / density(cv, lp));
            AddSparseElementToList(*ps.partner_list, q, q, -d * G / (density(cv, layer) * partner_x * partner_x));
        }
        // Slice bookkeeping: a point being sliced is taken again.
        bool again = false;
        if (s.n > 0) {
            ++s.i;
            if (s.i < s.n) {
                again = true;
            } else {
                s.n = 0;
                s.i = 0;
                s.D = 1.0;
            }
        }
        if (!again) ++sp;
    }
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

    const BandToBandPass passes[2] = {
        {&CBptlist, Ec.data(), Ev.data(), cv.mat.m_e_x.data(), cv.mat.vth_n_x.data(), cv.mat.n_coef_x.data(), cv.exp_psi.data(),
         cv.u.data(), cv.u0, cv.v.data(), cv.v0, cv.Jn_btb.data(), cv.Gbtb_n_from_n.data(), cv.Gbtb_p_from_n.data(),
         &cv.sparse_n, &cv.sparse_p, true},
        {&VBptlist, Ev.data(), Ec.data(), cv.mat.m_h_x.data(), cv.mat.vth_p_x.data(), cv.mat.p_coef_x.data(),
         cv.exp_min_psi.data(), cv.v.data(), cv.v0, cv.u.data(), cv.u0, cv.Jp_btb.data(), cv.Gbtb_p_from_p.data(),
         cv.Gbtb_n_from_p.data(), &cv.sparse_p, &cv.sparse_n, false},
    };
    PairNews news{visitor, {}, {}, std::vector<double>(visitor ? N : 0, 0.0)};
    Slicing slicing;
    for (const BandToBandPass& ps : passes) {
        slicing.n = slicing.i = 0;
        slicing.E2prev = 0.0;
        for (int d : {-1, 1}) {
            const WalkLayers w{cv, L, d, d == 1 ? 1 : 0, cv.mesh.first_point.data(), cv.mesh.last_point.data()};
            walk_pass(cv, ps, w, slicing, news);
        }
    }
}
