#include "physics/recombination_tunnel.h"

#include <algorithm>
#include <cmath>

#include "model/physical_constants.h"

namespace {

// x^1.5 for x >= 0 without pow; small negative bases from rounding count as 0.
inline double pow15(double x) { return x > 0.0 ? x * std::sqrt(x) : 0.0; }

constexpr double kSixPi = 6.0 * kPi;
constexpr double kStopRatio = 1e-6;

}  // namespace

double TrapTunnelExponent(const TrapTunnelBand& band, int s, int J, int direction, double level,
                          double mass) {
    const double* E = band.Ecv;
    double sum = 0.0;
    for (int Q = J; Q != s; Q -= direction) {
        const int P = Q - direction;
        const double dEdge = E[Q] - E[P];
        if (dEdge == 0.0 || E[Q] < level) continue;
        const double width = direction > 0 ? band.h[P] : band.h[Q];
        sum += width * (pow15(E[Q] - level) - pow15(E[P] - level)) / dEdge;
    }
    // sum / 1.5 is the integral of sqrt(Ecv - level) over the normalised length.
    return sum * std::sqrt(8.0 * mass) / 1.5 * kTwoPi / kPlanck *
           std::sqrt(kElectronMass * kElementaryCharge * band.kT) * band.L0;
}

TrapTunnelResult TrapTunnelWalk(const TrapTunnelBand& band, int iface, int direction,
                                double Etrap, double mStart, int massMode, TunnelMassRule rule,
                                double* gamma) {
    const int N = band.n_points;
    const double* E = band.Ecv;
    const int L = band.last_point[iface];
    const int s = direction > 0 ? L + 1 : L;
    TrapTunnelResult res;
    res.j_far = s;
    if (s < 0 || s >= N) return res;

    // The lowest band edge beyond the interface that is not below the trap level; dips below
    // the trap are passed over, and on equal values the nearer point stays.
    double Emin = E[s];
    int jmin = s;
    for (int k = s; k >= 0 && k < N; k += direction)
        if (E[k] < Emin && E[k] >= Etrap) {
            Emin = E[k];
            jmin = k;
        }
    if (E[s] <= Emin || (jmin - s) * direction <= 0) return res;

    const double varS = band.var[s] + band.var0;
    double level = E[s], Eprev = E[s], dE = 1.0, m = mStart, Gamma = 0.0;
    int H = 0, I = 0;
    int layer = direction > 0 ? iface + 1 : iface;
    bool stop = false;
    for (int J = s + direction; (jmin - J) * direction >= 0;) {
        const int g = direction > 0 ? J - 1 : J;  // interval that carries point J's share
        if (stop) {
            gamma[g] = 0.0;
            J += direction;
            continue;
        }
        if (direction < 0 && layer - 1 >= 0 && J == band.last_point[layer - 1]) --layer;
        if (direction > 0 && layer + 1 < band.n_layers && J == band.first_point[layer + 1]) ++layer;
        if (!(level > E[J])) {  // no new level at this point
            gamma[g] = 0.0;
            J += direction;
            continue;
        }
        Eprev = level;
        const bool acrossInterface = (direction > 0 && J == band.first_point[layer]) ||
                                     (direction < 0 && J == band.last_point[layer]);
        if (acrossInterface) {
            if (I == 0) {  // a new heterojunction: divide its drop into steps of at least 1 kT
                H = static_cast<int>((Eprev - E[J]) / dE);
                if (H > 0) {
                    dE = (Eprev - E[J]) / H;
                } else {
                    H = 0;
                    Eprev = E[J] + 1.0;
                    dE = 1.0;
                }
            }
            level = Eprev - dE;
        } else {
            level = E[J];
        }
        m = rule(m, band.mass[J], massMode);
        const double P = TrapTunnelExponent(band, s, J, direction, level, m);
        double weight = 0.0;
        if (varS != 0.0)
            weight = std::exp(E[s] - 0.5 * (level + Eprev) - P) * (Eprev - level) / std::sqrt(kSixPi) *
                     (band.var[J] + band.var0) / varS;
        // Sub-steps of a heterojunction all belong to the same interval: their shares add up,
        // so that the interval currents carry the whole enhancement.
        gamma[g] += weight;
        Gamma += weight;
        if (weight / (Eprev - level) * (level - Emin) < kStopRatio * Gamma) stop = true;
        if (H > 0 && !stop) {
            ++I;
            if (I < H) continue;  // next sub-step at the same point
        }
        H = I = 0;
        dE = 1.0;
        J += direction;
    }
    res.Gamma = Gamma;
    res.j_far = jmin;
    return res;
}
