#include "physics/recombination_point.h"

#include <algorithm>
#include <cmath>
#include <limits>

double SafeExp(double x) {
    // exp(709) is close to the largest double; beyond it the result would be infinite.
    return std::exp(std::min(x, 700.0));
}

namespace {

// x a b / D^2 for x >= 0 and a, b in [0, D]. As x (a/D)(b/D) it never overflows; where a
// share of D is too small for a double on its own while x is large enough to bring the
// product back into range, the logarithms take over.
inline double ProductOverD2(double x, double a, double b, double invD) {
    const double fa = a * invD, fb = b * invD;
    if ((fa > kChainSmall && fb > kChainSmall) || x <= 1.0) return x * fa * fb;
    if (a == 0.0 || b == 0.0) return 0.0;
    return std::exp(std::log(x) + std::log(a) + std::log(b) + 2.0 * std::log(invD));
}

// Occupations of the chain taken relative to its most populated state d: x_k = fs_k / fs_d,
// formed from the logarithms of the level ratios so that no intermediate product overflows,
// whatever the spread of the ratios. Each x_k lies in [0, 1] and x_d = 1. Derivatives follow
// from the logarithmic derivatives of the ratios summed along the chain from d, which stay
// bounded (c_n n / A <= 1, c_p p / B <= 1); a state cut off by a ratio that is exactly zero
// takes its derivatives from the linear recursion instead.
template <int N>
void RelativeChain(const LevelRates* rates, int present, double n, double p, double dn_du,
                   double dp_dv, std::array<double, kMaxLevelsPerDefect + 1>& x,
                   std::array<double, kMaxLevelsPerDefect + 1>& x_psi,
                   std::array<double, kMaxLevelsPerDefect + 1>& x_u,
                   std::array<double, kMaxLevelsPerDefect + 1>& x_v) {
    std::array<double, kMaxLevelsPerDefect + 1> L{};                     // ln fs_k
    std::array<double, kMaxLevelsPerDefect> A{}, B{}, gpsi{}, gu{}, gv{};  // per level
    int d = 0;
    for (int k = 0; k < present; ++k) {
        const LevelRates& r = rates[k];
        A[k] = r.c_n * n + r.e_p + r.g_p;
        B[k] = r.c_p * p + r.e_n + r.g_n;
        // A == 0 gives -infinity: every state beyond is empty.
        L[k + 1] = L[k] + (A[k] > 0.0 ? std::log(A[k]) - std::log(B[k])
                                      : -std::numeric_limits<double>::infinity());
        if (L[k + 1] > L[d]) d = k + 1;
        if (A[k] > 0.0) {
            gpsi[k] = r.c_n * n / A[k] + r.c_p * p / B[k];
            gu[k] = r.c_n * dn_du / A[k];
        }
        gv[k] = -r.c_p * dp_dv / B[k];
    }
    for (int k = 0; k <= N; ++k) x[k] = x_psi[k] = x_u[k] = x_v[k] = 0.0;
    x[d] = 1.0;
    // Below d every ratio is positive and finite, so the logarithmic form holds throughout.
    double Gpsi = 0, Gu = 0, Gv = 0;  // d ln(fs_k / fs_d)
    for (int k = d - 1; k >= 0; --k) {
        Gpsi -= gpsi[k];
        Gu -= gu[k];
        Gv -= gv[k];
        x[k] = std::exp(L[k] - L[d]);
        x_psi[k] = x[k] * Gpsi;
        x_u[k] = x[k] * Gu;
        x_v[k] = x[k] * Gv;
    }
    Gpsi = Gu = Gv = 0;
    for (int k = d; k < present; ++k) {
        const LevelRates& r = rates[k];
        Gpsi += gpsi[k];
        Gu += gu[k];
        Gv += gv[k];
        x[k + 1] = std::exp(L[k + 1] - L[d]);
        if (x[k + 1] > 0.0) {
            x_psi[k + 1] = x[k + 1] * Gpsi;
            x_u[k + 1] = x[k + 1] * Gu;
            x_v[k + 1] = x[k + 1] * Gv;
        } else {
            // Empty state (a zero ratio, or far below d): d(x_k RN_k) = x_k' RN_k + x_k RN_k'.
            const double RN = A[k] > 0.0 ? std::exp(std::min(L[k + 1] - L[k], 700.0)) : 0.0;
            const double invB = 1.0 / B[k];
            const double RN_psi = (r.c_n * n + RN * r.c_p * p) * invB;
            const double RN_u = r.c_n * dn_du * invB;
            x_psi[k + 1] = x_psi[k] * RN + x[k] * RN_psi;
            x_u[k + 1] = x_u[k] * RN + x[k] * RN_u;
            x_v[k + 1] = x_v[k] * RN + x[k] * RN * gv[k];
        }
    }
}

// The chain with its level count known at compile time, so that the short loops over the
// states unroll and the work arrays stay in registers; the arithmetic is the same for every N.
template <int N>
MultilevelPointResult MultilevelChain(const LevelRates* rates, double Nt, bool charged, int q0,
                                      const CarrierPoint& c) {
    MultilevelPointResult out;
    const double n = c.n(), p = c.p();
    const double dn_du = c.dn_du(), dp_dv = c.dp_dv();

    // Chain of states: in the steady state no net flow passes a level, so the ratio of the
    // populations of its two states is A/B. Unnormalised populations fs and their sum S.
    std::array<double, kMaxLevelsPerDefect + 1> fs{}, fs_psi{}, fs_u{}, fs_v{};
    fs[0] = 1.0;
    double S = 1.0, Spsi = 0.0, Su = 0.0, Sv = 0.0;
    int present = 0;     // levels before the first absent one
    bool tiny = false;   // a state so small that the plain products may lose it
    for (int k = 0; k < N; ++k) {
        const LevelRates& r = rates[k];
        if (r.c_n == 0.0 && r.c_p == 0.0) break;  // absent level: the chain ends here
        const double A = r.c_n * n + r.e_p + r.g_p;
        const double B = r.c_p * p + r.e_n + r.g_n;
        if (!(B > 0.0)) break;  // no way back from state k+1: treated like an absent level
        const double invB = 1.0 / B;
        const double RN = A * invB;
        // d(A/B)/dpsi with dA/dpsi = c_n n and dB/dpsi = -c_p p; at most 2 RN.
        const double RN_psi = (r.c_n * n + RN * r.c_p * p) * invB;
        const double RN_u = r.c_n * dn_du * invB;
        const double RN_v = -(r.c_p * dp_dv * invB) * RN;
        fs[k + 1] = fs[k] * RN;
        fs_psi[k + 1] = fs_psi[k] * RN + fs[k] * RN_psi;
        fs_u[k + 1] = fs_u[k] * RN + fs[k] * RN_u;
        fs_v[k + 1] = fs_v[k] * RN + fs[k] * RN_v;
        S += fs[k + 1];
        Spsi += fs_psi[k + 1];
        Su += fs_u[k + 1];
        Sv += fs_v[k + 1];
        tiny |= fs[k + 1] > 0.0 && fs[k + 1] < kChainSmall;
        ++present;
    }
    if (present == 0) return out;  // no level can exchange carriers: nothing to contribute
    out.active = true;
    // Wide-gap material far from the intrinsic point (low temperature, strong doping) spreads
    // the states over more than the range of a double: take them relative to the dominant one.
    if (!(S < kChainLarge) || !std::isfinite(Spsi + Su + Sv) || tiny) {
        RelativeChain<N>(rates, present, n, p, dn_du, dp_dv, fs, fs_psi, fs_u, fs_v);
        S = Spsi = Su = Sv = 0.0;
        for (int k = 0; k <= N; ++k) {
            S += fs[k];
            Spsi += fs_psi[k];
            Su += fs_u[k];
            Sv += fs_v[k];
        }
    }

    // Occupations of the states and their derivatives.
    std::array<double, kMaxLevelsPerDefect + 1> b{}, b_psi{}, b_u{}, b_v{};
    const double invS = 1.0 / S;
    const double rpsi = Spsi * invS, ru = Su * invS, rv = Sv * invS;
    for (int k = 0; k <= N; ++k) {
        b[k] = fs[k] * invS;
        b_psi[k] = (fs_psi[k] - fs[k] * rpsi) * invS;
        b_u[k] = (fs_u[k] - fs[k] * ru) * invS;
        b_v[k] = (fs_v[k] - fs[k] * rv) * invS;
    }
    // A state holding nearly all of the defect takes its derivatives from the others, so that
    // the derivatives of the occupations sum to exactly zero.
    int d = -1;
    for (int k = 0; k <= N; ++k)
        if (b[k] > 0.999999) d = k;
    if (d >= 0) {
        double sp = 0, su = 0, sv = 0;
        for (int k = 0; k <= N; ++k)
            if (k != d) {
                sp += b_psi[k];
                su += b_u[k];
                sv += b_v[k];
            }
        b_psi[d] = -sp;
        b_u[d] = -su;
        b_v[d] = -sv;
    }

    PointTerms& t = out.terms;
    if (charged) {
        double q = q0;
        for (int k = 0; k <= N; ++k, q -= 1.0) {
            t.Q += q * Nt * b[k];
            t.Q_psi += q * Nt * b_psi[k];
            t.Q_u += q * Nt * b_u[k];
            t.Q_v += q * Nt * b_v[k];
        }
    }

    // Net electron capture through every present level, weighted by the share of the defect
    // in the two states the level joins.
    const double wprod = c.w();
    double R = 0, Rpsi = 0, Ru = 0, Rv = 0;
    for (int k = 0; k < present; ++k) {
        const LevelRates& r = rates[k];
        const double w = b[k] + b[k + 1];
        const double wpsi = b_psi[k] + b_psi[k + 1];
        const double wu = b_u[k] + b_u[k + 1];
        const double wv = b_v[k] + b_v[k + 1];
        const double cnn = r.c_n * n, cpp = r.c_p * p;
        const double en = r.e_n + r.g_n, ep = r.e_p + r.g_p;
        const double emission = r.e_n + r.e_p + r.g_n + r.g_p;
        const double invD = 1.0 / (cnn + cpp + emission);
        const double m = r.c_n * r.c_p * c.Fn * c.Fp;
        // U / D, U formed from (u+u0)(v+v0) - 1 so that it vanishes exactly in equilibrium without
        // light.
        double UD = 0.0;
        if (!(std::fabs(wprod) <= std::numeric_limits<double>::max())) {
            // Where the quasi-Fermi levels lie more than some 709 kT apart (a wide-gap window's
            // minority carriers under light below room temperature) that product e^(split) - 1 is
            // beyond the doubles while the densities are not: the same difference is then formed
            // from them, its emission product far below their product's rounding.
            UD = (cnn * cpp - en * ep) * invD;
        } else if (IntrinsicProductKept(m, r.c_n * r.c_p, c.Fn, c.Fp)) {
            UD = (m * wprod - r.e_n * r.g_p - r.e_p * r.g_n - r.g_n * r.g_p) * invD;
        } else {
            // The intrinsic density squared is below the normal doubles (a gap more than some
            // 708 kT wide, far below room temperature), and with it the product of the densities,
            // while the rate, which scales with the scarcer density alone, is not: the same
            // product is taken point factor by point factor (e^psi e^-psi is 1), the hole capture
            // over D before the two meet, still times (u+u0)(v+v0) - 1 so that it vanishes in
            // equilibrium. Where that is no number either, the densities' form.
            UD = (r.c_n * dn_du * wprod) * (r.c_p * dp_dv * invD) - (r.e_n * r.g_p + r.e_p * r.g_n + r.g_n * r.g_p) * invD;
            if (!std::isfinite(UD)) UD = cnn * (cpp * invD) - en * (ep * invD);
        }
        // cpp (cpp + emission) + en ep = (cpp + en)(cpp + ep), and likewise for n.
        const double cnD = cnn * invD, cpD = cpp * invD;
        R += w * UD;
        Rpsi += wpsi * UD - UD * (cnD - cpD) * w;
        Ru += wu * UD + ProductOverD2(r.c_n * dn_du, cpp + en, cpp + ep, invD) * w;
        Rv += wv * UD + ProductOverD2(r.c_p * dp_dv, cnn + en, cnn + ep, invD) * w;
    }
    t.R = R * Nt;
    t.R_psi = Rpsi * Nt;
    t.R_u = Ru * Nt;
    t.R_v = Rv * Nt;
    for (int k = 0; k <= N; ++k) out.occupation[k] = b[k];
    return out;
}

}  // namespace

MultilevelPointResult MultilevelChainPoint(int levels, const LevelRates* rates, double Nt,
                                           bool charged, int q0, const CarrierPoint& c) {
    static_assert(kMaxLevelsPerDefect == 4);
    switch (std::clamp(levels, 0, kMaxLevelsPerDefect)) {
    case 1: return MultilevelChain<1>(rates, Nt, charged, q0, c);
    case 2: return MultilevelChain<2>(rates, Nt, charged, q0, c);
    case 3: return MultilevelChain<3>(rates, Nt, charged, q0, c);
    case 4: return MultilevelChain<4>(rates, Nt, charged, q0, c);
    default: return MultilevelChain<0>(rates, Nt, charged, q0, c);
    }
}

MultilevelPointResult MultilevelPoint(int levels, const LevelRates* rates, double Nt, bool charged,
                                      int q0, const CarrierPoint& c) {
    if (levels == 1) {
        MultilevelPointResult out;
        if (SingleLevelClosedForm(rates[0], Nt, charged, q0, c, out.terms, out.occupation[1],
                                  out.occupation[0])) {
            out.active = true;
            return out;
        }
        return MultilevelChain<1>(rates, Nt, charged, q0, c);
    }
    return MultilevelChainPoint(levels, rates, Nt, charged, q0, c);
}

namespace {

// A value with its derivatives with respect to u at L, u at R, v at L and v at R: the
// interface rates are differentiated by carrying these along through their formulas.
struct Dual4 {
    double v = 0;
    std::array<double, 4> d{};
};
enum { kUL = 0, kUR = 1, kVL = 2, kVR = 3 };

inline Dual4 constant(double x) { return Dual4{x, {}}; }
inline Dual4 variable(double x, int which, double dx) {
    Dual4 r{x, {}};
    r.d[which] = dx;
    return r;
}
inline Dual4 operator+(const Dual4& a, const Dual4& b) {
    Dual4 r{a.v + b.v, {}};
    for (int k = 0; k < 4; ++k) r.d[k] = a.d[k] + b.d[k];
    return r;
}
inline Dual4 operator-(const Dual4& a, const Dual4& b) {
    Dual4 r{a.v - b.v, {}};
    for (int k = 0; k < 4; ++k) r.d[k] = a.d[k] - b.d[k];
    return r;
}
inline Dual4 operator*(const Dual4& a, const Dual4& b) {
    Dual4 r{a.v * b.v, {}};
    for (int k = 0; k < 4; ++k) r.d[k] = a.d[k] * b.v + a.v * b.d[k];
    return r;
}
inline Dual4 operator*(double a, const Dual4& b) {
    Dual4 r{a * b.v, {}};
    for (int k = 0; k < 4; ++k) r.d[k] = a * b.d[k];
    return r;
}
inline Dual4 operator/(const Dual4& a, const Dual4& b) {
    Dual4 r{a.v / b.v, {}};
    for (int k = 0; k < 4; ++k) r.d[k] = (a.d[k] - r.v * b.d[k]) / b.v;
    return r;
}

// An enhancement Gamma = G / (w + w0) of the channel whose carrier variable w lives at the
// interface point: the tunnelling weights are taken relative to the quasi-Fermi factor there,
// so d Gamma / dw = -Gamma (dn/dw) / n.
Dual4 enhancement(double gamma, int which, double density, double dDensity) {
    return variable(gamma, which, density > 0.0 ? -gamma * dDensity / density : 0.0);
}

}  // namespace

InterfaceTrapResult InterfaceTrapPoint(const InterfaceTrapInput& in, const InterfaceCarriers& c) {
    InterfaceTrapResult o;
    const Dual4 nL = variable(c.nL, kUL, c.dnL_du), nR = variable(c.nR, kUR, c.dnR_du);
    const Dual4 pL = variable(c.pL, kVL, c.dpL_dv), pR = variable(c.pR, kVR, c.dpR_dv);
    const Dual4 one = constant(1.0);
    const Dual4 eNL = one + enhancement(in.GnL, kUL, c.nL, c.dnL_du);
    const Dual4 eNR = one + enhancement(in.GnR, kUR, c.nR, c.dnR_du);
    const Dual4 ePL = one + enhancement(in.GpL, kVL, c.pL, c.dpL_dv);
    const Dual4 ePR = one + enhancement(in.GpR, kVR, c.pR, c.dpR_dv);
    // Enhanced capture coefficients of the four channels.
    const Dual4 cnL = in.cnL * eNL, cnR = in.cnR * eNR, cpL = in.cpL * ePL, cpR = in.cpR * ePR;
    const Dual4 n1L = constant(in.n1L), n1R = constant(in.n1R);
    const Dual4 p1L = constant(in.p1L), p1R = constant(in.p1R);
    const Dual4 D = cnL * (nL + n1L) + cnR * (nR + n1R) + cpL * (pL + p1L) + cpR * (pR + p1R);
    if (!(D.v > 0.0)) return o;  // no capture path: the trap takes no part
    o.active = true;
    const Dual4 A = cnL * nL + cpL * p1L + cnR * nR + cpR * p1R;
    const Dual4 B = cnL * n1L + cpL * pL + cnR * n1R + cpR * pR;
    o.f = A.v / D.v;
    o.fbar = B.v / D.v;
    const double Nt = in.Nt;

    if (in.defecttype == 1 || in.defecttype == 2) {
        o.Q_if = in.defecttype == 1 ? -kElementaryCharge * o.f * Nt : kElementaryCharge * o.fbar * Nt;
        // A common shift of psi at both points scales n by (1 + dpsi) and p by (1 - dpsi).
        const double X = cnL.v * c.nL + cnR.v * c.nR, Y = cpL.v * c.pL + cpR.v * c.pR;
        o.Q_if_psi = -kElementaryCharge * Nt * (B.v * X + A.v * Y) / (D.v * D.v);
        // The occupied (acceptor) or empty (donor) share with its derivatives by the carriers.
        const Dual4 share = in.defecttype == 1 ? A / D : B / D;
        const double q = in.defecttype == 1 ? -kElementaryCharge * Nt : kElementaryCharge * Nt;
        o.Q_if_uL = q * share.d[kUL];
        o.Q_if_uR = q * share.d[kUR];
        o.Q_if_vL = q * share.d[kVL];
        o.Q_if_vR = q * share.d[kVR];
    }

    // Net captures: the plain coefficient of the channel in front, the enhanced ones in the
    // bracket and in D; the totals carry the channel's own enhancement as well. The brackets
    // vanish term by term in equilibrium.
    const Dual4 bnL = cnR * (nL * n1R - n1L * nR) + cpL * (nL * pL - n1L * p1L) + cpR * (nL * pR - n1L * p1R);
    const Dual4 bnR = cnL * (nR * n1L - n1R * nL) + cpL * (nR * pL - n1R * p1L) + cpR * (nR * pR - n1R * p1R);
    const Dual4 bpL = cpR * (pL * p1R - p1L * pR) + cnL * (pL * nL - p1L * n1L) + cnR * (pL * nR - p1L * n1R);
    const Dual4 bpR = cpL * (pR * p1L - p1R * pL) + cnL * (pR * nL - p1R * n1L) + cnR * (pR * nR - p1R * n1R);
    const Dual4 RnL = (c.SL * in.cnL * Nt) * eNL * bnL / D;
    const Dual4 RnR = (c.SR * in.cnR * Nt) * eNR * bnR / D;
    const Dual4 RpL = (c.SL * in.cpL * Nt) * ePL * bpL / D;
    const Dual4 RpR = (c.SR * in.cpR * Nt) * ePR * bpR / D;

    o.Rn_left = c.SL * in.cnL * Nt * bnL.v / D.v;
    o.Rn_left_tot = o.Rn_left * eNL.v;
    o.Rn_left_uL = RnL.d[kUL];
    o.Rn_left_uR = RnL.d[kUR];
    o.Rn_left_vL = RnL.d[kVL];
    o.Rn_left_vR = RnL.d[kVR];
    o.Rn_right = c.SR * in.cnR * Nt * bnR.v / D.v;
    o.Rn_right_tot = o.Rn_right * eNR.v;
    o.Rn_right_uL = RnR.d[kUL];
    o.Rn_right_uR = RnR.d[kUR];
    o.Rn_right_vL = RnR.d[kVL];
    o.Rn_right_vR = RnR.d[kVR];
    // More electrons fill the trap and raise its hole capture: the hole rates' derivatives
    // against u are positive.
    o.Rp_left = c.SL * in.cpL * Nt * bpL.v / D.v;
    o.Rp_left_tot = o.Rp_left * ePL.v;
    o.Rp_left_vL = RpL.d[kVL];
    o.Rp_left_vR = RpL.d[kVR];
    o.Rp_left_uL = RpL.d[kUL];
    o.Rp_left_uR = RpL.d[kUR];
    o.Rp_right = c.SR * in.cpR * Nt * bpR.v / D.v;
    o.Rp_right_tot = o.Rp_right * ePR.v;
    o.Rp_right_vL = RpR.d[kVL];
    o.Rp_right_vR = RpR.d[kVR];
    o.Rp_right_uL = RpR.d[kUL];
    o.Rp_right_uR = RpR.d[kUR];
    return o;
}
