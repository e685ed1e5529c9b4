// VORNA - one-dimensional thin-film device simulator
// Intraband tunnelling: spike paths at interfaces, interface-to-interface paths across barrier
// layers and bulk-to-bulk paths through humps of the band edge.
#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/recombination_tunnel.h"
#include "model/physical_constants.h"
#include "physics/tunnelmass.h"
#include "solver/sparse_list.h"
#include "solver/tunnel_common.h"
#include "solver/tunnelling.h"

using namespace tunnel;

void FillTunnelBandProfile(const CalculationVariables& cv, int carrier, double* Ecv)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = points(cv);
    for (int i = 0; i < N; ++i) {
        const double Ec = (cp.Fi_m_left - cv.mat.chi_x[i]) / cp.kT - cv.psi[i];
        Ecv[i] = carrier == 1 ? Ec : -(Ec - cv.mat.Eg_x[i] / cp.kT);
    }
}

double TunnelExponent(double S, double m, double kT, double L)
{
    return S * L * std::sqrt(kElectronMass * kElementaryCharge * kT) * (2.0 * kPi / kPlanck)
         * std::sqrt(8.0 * m) / 1.5;
}

double TunnelIntervalIntegral(double h, double Ea, double Eb, double E)
{
    // Both ends lie at or above E by construction; rounding never makes a power of a negative.
    const double b = std::max(Eb - E, 0.0), a = std::max(Ea - E, 0.0);
    // A flat interval is still a barrier: its share is the limit 1.5 h (Ea - E)^0.5 of the
    // quotient (zero for the zero-width interval of an interface).
    if (Eb == Ea) return 1.5 * h * std::sqrt(a);
    // x^1.5 as x sqrt(x): within an ulp of the library's power at a fraction of its cost (the
    // walks take it for every interval at every energy).
    return h * (b * std::sqrt(b) - a * std::sqrt(a)) / (Eb - Ea);
}

namespace {

// An interval's share of S (TunnelIntervalIntegral) from the roots and powers 1.5 of its ends'
// heights above E.
inline double IntervalShare(double h, double Ea, double Eb, double a_root, double a_power, double b_power)
{
    return Eb == Ea ? 1.5 * h * a_root : h * (b_power - a_power) / (Eb - Ea);
}

}  // namespace

TunnelWalk WalkBandToBand(const double* h, const double* S, const double* Q, int N, int A, int d, int p, double E)
{
    TunnelWalk walk;
    const int stop = d == 1 ? N : -1;
    // The partner first: many walks find none (the band falls below E first, or the device
    // ends), and the search asks two comparisons of a point.
    for (int r = p + d; r != stop; r += d) {
        if (S[r] < E) break;
        if (-Q[r] > E) {
            walk.q = r;
            break;
        }
    }
    const int q = walk.q;
    if (q < 0) return walk;
    walk.cut = (-Q[q] - E) / (-Q[q] + Q[q - d]);
    // Neighbouring intervals share an end, so each end's root is taken once: the height above E
    // and its power 1.5 that close one interval open the next. Only the first interval can start
    // below E (a slice above the start point), adding nothing; every later one starts at a point
    // the search passed.
    double Sx = 0.0;
    int r = p + d;
    double b = std::max(S[r] - E, 0.0);
    double b_root = std::sqrt(b), b_power = b * b_root;
    if (!(S[p] < E)) {
        const double a = std::max(S[p] - E, 0.0);
        const double a_root = std::sqrt(a);
        double t = IntervalShare(h[r - A], S[p], S[r], a_root, a * a_root, b_power);
        if (r == q) t *= 1.0 - walk.cut;
        Sx += t;
    }
    while (r != q) {
        r += d;
        const double a_root = b_root, a_power = b_power;
        b = std::max(S[r] - E, 0.0);
        b_root = std::sqrt(b);
        b_power = b * b_root;
        double t = IntervalShare(h[r - A], S[r - d], S[r], a_root, a_power, b_power);
        if (r == q) t *= 1.0 - walk.cut;
        Sx += t;
    }
    walk.S = Sx;
    return walk;
}

void TunnelIntervalIntegralDerivatives(double h, double Ea, double Eb, double E, double& dEa, double& dEb, double& dE)
{
    const double b = std::max(Eb - E, 0.0), a = std::max(Ea - E, 0.0);
    const double m = 0.5 * (a + b), delta = b - a;
    dEa = dEb = dE = 0.0;
    if (!(m > 0.0)) return;   // a barrier of no height at E: the integral and its slope start at zero
    if (std::fabs(delta) < 1e-3 * m) {
        // h (b^1.5 - a^1.5) / (b - a) = h (1.5 m^0.5 - delta^2 / (32 m^1.5)) + O(delta^4).
        const double root = std::sqrt(m);
        const double by_m = h * (0.75 / root + 3.0 * delta * delta / (64.0 * m * m * root));
        const double by_delta = -h * delta / (16.0 * m * root);
        dEa = (a > 0.0 ? 0.5 * by_m - by_delta : 0.0);
        dEb = (b > 0.0 ? 0.5 * by_m + by_delta : 0.0);
        dE = -(dEa + dEb);
        return;
    }
    // The integral as x^1.5 = x sqrt(x): the roots serve the slopes too.
    const double root_a = std::sqrt(a), root_b = std::sqrt(b);
    const double span = Eb - Ea;
    const double T = h * (b * root_b - a * root_a) / span;
    const double slope_a = 1.5 * h * root_a, slope_b = 1.5 * h * root_b;
    dEb = (slope_b - T) / span;
    dEa = (T - slope_a) / span;
    dE = (slope_a - slope_b) / span;
}

double TunnelEnergyLimit(const CalculationVariables& cv)
{
    return cv.cp->convergence.tunnelEnergyLimit;
}

void IntrabandTunneling(CalculationVariables& cv, int carrier)
{
    if (!cv.cp || cv.cp->convergence.Tunnelintraband_allowed == 0) return;
    const int L = layers(cv);
    const int N = points(cv);
    if (N < 2) return;
    bool any = contact_switch(cv, 0) == 1 || contact_switch(cv, 1) == 1;
    for (int b = 0; b <= L - 2; ++b)
        if (interface_switch(cv, b) == 1) any = true;
    if (!any) return;

    std::vector<double> Ecv(N, 0.0);
    FillTunnelBandProfile(cv, carrier, Ecv.data());
    CarrierArrays c = carrier_arrays(cv, carrier);
    CalculateTunnelBulkToBulk(cv, carrier, Ecv.data());
    for (int b = 0; b <= L - 2; ++b) {
        if (interface_switch(cv, b) != 1) continue;
        CalculateTunnelCurrentsNew(cv, carrier, b, 1, Ecv.data(), c.J, *c.list, c.J_last[b]);
        CalculateTunnelCurrentsNew(cv, carrier, b, -1, Ecv.data(), c.J, *c.list, c.J_first[b + 1]);
        for (int j = b + 1; j <= L - 2; ++j)
            if (interface_switch(cv, j) == 1) CalculateTunnelIfaceToIface(cv, carrier, b, j, Ecv.data());
    }
}

void CalculateTunnelCurrentsNew(CalculationVariables& cv, int carrier, int b, int direction, double* Ecv,
                                double* tunnel_current, SparseList& sparse_list, double& interface_sum)
{
    const double Elim = TunnelEnergyLimit(cv);
    const int L = layers(cv);
    const int N = points(cv);
    if (b < 0 || b > L - 2 || interface_switch(cv, b) == 0) return;
    cv.tunnelling = 1;
    const CalculationParameters& cp = *cv.cp;
    const CarrierArrays c = carrier_arrays(cv, carrier);
    const int* first = cv.mesh.first_point.data();
    const int* last = cv.mesh.last_point.data();
    double* h = cv.mesh.h.data();

    const double P0 = c.vif[b] * c.coef[last[b]] * c.Epm[last[b]];
    int d, beta, K, w;
    double P, R;
    if (Ecv[first[b + 1]] >= Ecv[last[b]]) {
        d = 1, beta = b + 1, K = last[b], w = first[b + 1];
        P = P0 * density(cv, b) / density(cv, b + 1);
        R = density(cv, b + 1) / density(cv, b);
    } else {
        d = -1, beta = b, K = first[b + 1], w = last[b];
        P = P0;
        R = density(cv, b) / density(cv, b + 1);
    }
    const int A = d == 1 ? 1 : 0;
    if (d != direction) return;

    // Far end: the lowest point at or above the well energy on the spike's side.
    int G = w;
    double best = Ecv[w];
    for (int I = w; I >= 0 && I <= N - 1; I += d) {
        if (Ecv[I] < best && Ecv[I] >= Ecv[K]) {
            G = I;
            best = Ecv[I];
        }
    }
    if (G == w || !(Ecv[G] < Ecv[w])) return;

    std::vector<double> delta(N - 1, 0.0), D(N - 1, 0.0);
    // Refined end: the band crosses the well energy inside the next interval; the crossing
    // becomes the end point for the duration of the call.
    bool refined = false;
    int refined_interval = 0;
    double saved_h = 0.0, saved_E = 0.0;
    if (G > 0 && G < N - 1 && Ecv[G + d] < Ecv[K]) {
        refined_interval = G + d - A;
        saved_h = h[refined_interval];
        saved_E = Ecv[G + d];
        h[refined_interval] *= (Ecv[G] - Ecv[K]) / (Ecv[G] - Ecv[G + d]);
        Ecv[G + d] = Ecv[K];
        G += d;
        refined = true;
    }

    double Lo = Ecv[w], Hi = Ecv[w];
    double sum_delta = 0.0, sum_D = 0.0;
    bool stop = false;
    double O = 1.0;
    int lam = beta;
    double m = interface_mass(cv, b, c.electrons);
    const int choice = mass_choice(cv);
    for (int k = w + d;; k += d) {
        const int iv = k - A;
        if (stop) {
            delta[iv] = 0.0;
        } else {
            if (d == -1 && lam - 1 >= 0 && k == last[lam - 1]) {
                --lam;
                O = density(cv, beta) / density(cv, lam);
            } else if (d == 1 && lam + 1 < L && k == first[lam + 1]) {
                ++lam;
                O = density(cv, beta) / density(cv, lam);
            }
            const bool new_slice = Ecv[k] < Lo;
            if (new_slice) {
                Hi = Lo;
                Lo = Ecv[k];
            }
            if ((d == 1 && k == first[lam] && Ecv[k] < Ecv[k - 1]) || (d == -1 && k == last[lam] && Ecv[k] < Ecv[k + 1]))
                Hi = Lo;
            if (new_slice) {
                m = ChooseTunnelMass(m, c.m[k], choice);
                const double E = Ecv[k];
                double S = 0.0;
                bool above = false;
                for (int l = w + d;; l += d) {
                    S += TunnelIntervalIntegral(h[l - A], Ecv[l - d], Ecv[l], E);
                    if (Ecv[l] - E > Elim) above = true;
                    if (l == k) break;
                }
                if (above) {
                    const double X = TunnelExponent(S, m, cp.kT, cv.cp->scales.length);
                    D[iv] = std::exp(Ecv[w] - 0.5 * (Lo + Hi) - X) * (Hi - Lo);
                    delta[iv] = d * (c.x[K] - 0.5 * (c.x[k] + c.x[k - d])) * D[iv];
                    const double e = P * D[iv];
                    AddSparseElementToList(sparse_list, K, K, -e * R);
                    AddSparseElementToList(sparse_list, K, k, e * R / 2);
                    AddSparseElementToList(sparse_list, K, k - d, e * R / 2);
                    AddSparseElementToList(sparse_list, k, K, e * O);
                    AddSparseElementToList(sparse_list, k, k, -e * O / 2);
                    AddSparseElementToList(sparse_list, k, k - d, -e * O / 2);
                    const int end = (k == G && refined) ? k - d : k;
                    double O2 = 1.0;
                    int lam2 = beta;
                    for (int l = w + d; (end - l) * d >= 0; l += d) {
                        if (d == -1 && lam2 - 1 >= 0 && l == last[lam2 - 1]) {
                            --lam2;
                            O2 = density(cv, beta) / density(cv, lam2);
                        } else if (d == 1 && lam2 + 1 < L && l == first[lam2 + 1]) {
                            ++lam2;
                            O2 = density(cv, beta) / density(cv, lam2);
                        }
                        tunnel_current[l - A] += P * delta[iv] * O2;
                    }
                    sum_delta += delta[iv];
                    sum_D += D[iv];
                    // A slice of zero width adds nothing and says nothing about the rest.
                    if (Hi > Lo) {
                        const double rest = D[iv] / (Hi - Lo) * (Lo - Ecv[G]);
                        if (1e-6 * sum_D > rest) stop = true;
                    }
                }
            }
        }
        if (k == G) break;
    }
    interface_sum += sum_delta;
    if (refined) {
        h[refined_interval] = saved_h;
        Ecv[G] = saved_E;
    }
}

void CalculateTunnelIfaceToIface(CalculationVariables& cv, int carrier, int bif, int eif, const double* Ecv)
{
    const int L = layers(cv);
    if (!(bif < eif) || bif < 0 || eif > L - 2) return;
    const CalculationParameters& cp = *cv.cp;
    const CarrierArrays c = carrier_arrays(cv, carrier);
    const int* first = cv.mesh.first_point.data();
    const int* last = cv.mesh.last_point.data();
    const double* h = cv.mesh.h.data();
    const int K1 = last[bif], W1 = first[bif + 1], K2 = last[eif], W2 = first[eif + 1];
    if (!(Ecv[K1] < Ecv[W1] && Ecv[K2] > Ecv[W2])) return;

    // Lowest energy: the higher of the two well edges, the lowest energy at which both wells
    // have states.
    const double Ex = std::max(Ecv[K1], Ecv[W2]);
    const double m = ChooseTunnelMass(interface_mass(cv, bif, c.electrons), interface_mass(cv, eif, c.electrons), mass_choice(cv));
    const double P1 = c.vif[bif] * c.coef[K1] * c.Epm[K1] * density(cv, bif) / density(cv, bif + 1);
    const double P2 = c.vif[eif] * c.coef[K2] * c.Epm[K2];
    double Emin = Ecv[W1];
    for (int i = W1; i <= W2 - 1; ++i) Emin = std::min(Emin, Ecv[i]);

    // Energy grid of about 1 kT below the barrier minimum; a barrier less than 1 kT above the
    // wells has no grid and carries nothing.
    const int n = int((Emin - Ex) / 1.0);
    double I = 0.0;
    if (n >= 1) {
        const double dE = (Emin - Ex) / n;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const double E = Ex + i * dE;
            double S = 0.0;
            for (int j = W1 + 1; j <= K2; ++j) S += TunnelIntervalIntegral(h[j - 1], Ecv[j - 1], Ecv[j], E);
            sum += std::exp((Ecv[W1] - E) - TunnelExponent(S, m, cp.kT, cv.cp->scales.length));
        }
        I = dE * sum;
    }
    const double Delta = I * (c.x[K1] - c.x[W2]);
    const double Dw = P1 * I;
    const double J = P1 * Delta;
    c.J_last[bif] += Delta;
    if (P2 != 0.0) c.J_first[eif + 1] += Delta * P1 / P2;
    const double f1 = density(cv, bif + 1) / density(cv, bif), f2 = density(cv, bif + 1) / density(cv, eif + 1);
    AddSparseElementToList(*c.list, K1, K1, -Dw * f1);
    AddSparseElementToList(*c.list, K1, W2, Dw * f1);
    AddSparseElementToList(*c.list, W2, K1, Dw * f2);
    AddSparseElementToList(*c.list, W2, W2, -Dw * f2);
    double O = 1.0;
    int lam = bif + 1;
    for (int j = W1 + 1; j <= K2; ++j) {
        if (lam + 1 < L && j == first[lam + 1]) {
            ++lam;
            O = density(cv, bif + 1) / density(cv, lam);
        }
        c.J[j - 1] += J * O;
    }
}

namespace {

// Whether point i may start (end: j may end) a bulk-to-bulk path: never at the last (first)
// point of a layer, and only in a layer whose tunnelling switch is on.
bool path_end_allowed(const CalculationVariables& cv, int i, bool start)
{
    const int L = layers(cv);
    for (int l = 0; l < L; ++l) {
        if (i == (start ? cv.mesh.last_point[l] : cv.mesh.first_point[l])) return false;
        if (i < cv.mesh.first_point[l]) return l >= 1 && layer_switch(cv, l - 1) == 1;
    }
    return !(L >= 1 && i >= cv.mesh.first_point[L - 1] && layer_switch(cv, L - 1) == 0);
}

}  // namespace

void CalculateTunnelBulkToBulk(CalculationVariables& cv, int carrier, const double* Ecv)
{
    // A negative limit would let a flat top through, whose crossing has no length.
    const double Elim = std::max(TunnelEnergyLimit(cv), 0.0);
    const int L = layers(cv);
    const int N = points(cv);
    if (N < 2 || L < 1) return;
    const CalculationParameters& cp = *cv.cp;
    const CarrierArrays c = carrier_arrays(cv, carrier);
    const int* first = cv.mesh.first_point.data();
    const double* h = cv.mesh.h.data();

    std::vector<int> minima, maxima;
    minima.reserve(N);
    maxima.reserve(N);
    int trend = 0;
    double prev = Ecv[0];
    for (int i = 1; i < N; ++i) {
        if (Ecv[i] > prev) {
            if (trend < 1) minima.push_back(i - 1);
            trend = 1;
        }
        if (Ecv[i] < prev) {
            if (trend > -1) maxima.push_back(i - 1);
            trend = -1;
        }
        prev = Ecv[i];
    }
    if (trend > 0) maxima.push_back(N - 1);
    else minima.push_back(N - 1);
    if (minima.empty() || maxima.empty()) return;

    std::size_t imax = minima[0] < maxima[0] ? 0 : 1;
    const int choice = mass_choice(cv);
    for (std::size_t imin = 0; imin < minima.size() && imax < maxima.size(); ++imin, ++imax) {
        const int lo = minima[imin], top = maxima[imax];
        for (int i = lo; i < top; ++i) {
            if (!path_end_allowed(cv, i, true)) continue;
            int j = top + 1;
            while (j < N && Ecv[j] > Ecv[i]) ++j;
            if (j >= N) continue;
            if (!path_end_allowed(cv, j, false)) continue;
            bool above = false;
            for (int l = i + 1; l <= j - 1; ++l)
                if (Ecv[l] - Ecv[i] > Elim) above = true;
            if (!above) continue;
            const double f = (Ecv[j - 1] - Ecv[i]) / (Ecv[j - 1] - Ecv[j]);
            const double m = ChooseTunnelMass(c.m[i], c.m[j - 1] * (1.0 - f) + c.m[j] * f, choice);
            const double Ai = density(cv, layer_of(cv, i)) * c.vth[i] * c.coef[i] * c.Epm[i];
            const double Aj = density(cv, layer_of(cv, j)) * c.vth[j] * c.coef[j] * c.Epm[j];
            const double Amin = Aj < Ai ? Aj : Ai;
            double S = 0.0;
            for (int l = i + 1; l <= j - 1; ++l) S += TunnelIntervalIntegral(h[l - 1], Ecv[l - 1], Ecv[l], Ecv[i]);
            const double top_height = Ecv[j - 1] - Ecv[i];
            if (top_height > 0.0) S += f * h[j - 1] * std::pow(top_height, 1.5) / top_height;
            const double X = TunnelExponent(S, m, cp.kT, cv.cp->scales.length);
            const double Dw = (Ecv[i + 1] - Ecv[i]) * Amin * std::exp(-X);
            const double J = Dw * (c.x[i] - c.x[j]);
            int lam = layer_of(cv, i);
            AddSparseElementToList(*c.list, i, i, -Dw / density(cv, lam));
            AddSparseElementToList(*c.list, i, j, Dw / density(cv, lam));
            for (int l = i + 1; l <= j - 1; ++l) {
                if (lam + 1 < L && l == first[lam + 1]) ++lam;
                c.J[l - 1] += J / density(cv, lam);
            }
            AddSparseElementToList(*c.list, j, i, Dw / density(cv, lam));
            AddSparseElementToList(*c.list, j, j, -Dw / density(cv, lam));
        }
    }
}
