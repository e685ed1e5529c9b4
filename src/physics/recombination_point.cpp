#include "physics/recombination_point.h"

#include <algorithm>
#include <cmath>

double SafeExp(double x) {
    // exp(709) is close to the largest double; beyond it the result would be infinite.
    return std::exp(std::min(x, 700.0));
}

PointTerms RadiativePoint(double K, const CarrierPoint& c) {
    const double h = K * c.Fn * c.Fp;
    PointTerms t;
    t.R = h * c.w();
    t.R_psi = 0.0;  // n p does not depend on psi
    t.R_u = h * (c.v + c.v0);
    t.R_v = h * (c.u + c.u0);
    return t;
}

PointTerms AugerPoint(double Cn, double Cp, const CarrierPoint& c) {
    const double m = c.Fn * c.Fp;
    const double w = c.w();
    const double n = c.n(), p = c.p();
    const double A = Cn * n + Cp * p;
    PointTerms t;
    t.R = m * w * A;
    t.R_psi = m * w * (Cn * n - Cp * p);
    t.R_u = Cn * m * c.dn_du() * w + m * (c.v + c.v0) * A;
    t.R_v = Cp * m * c.dp_dv() * w + m * (c.u + c.u0) * A;
    return t;
}

MultilevelPointResult MultilevelPoint(int levels, const LevelRates* rates, double Nt, bool charged,
                                      int q0, const CarrierPoint& c) {
    MultilevelPointResult out;
    const int N = std::clamp(levels, 0, kMaxLevelsPerDefect);
    const double n = c.n(), p = c.p();
    const double dn_du = c.dn_du(), dp_dv = c.dp_dv();

    // Chain of states: in the steady state no net flow passes a level, so the ratio of the
    // populations of its two states is A/B. Unnormalised populations fs and their sum S.
    std::array<double, kMaxLevelsPerDefect + 1> fs{}, fs_psi{}, fs_u{}, fs_v{};
    fs[0] = 1.0;
    double S = 1.0, Spsi = 0.0, Su = 0.0, Sv = 0.0;
    int present = 0;  // levels before the first absent one
    for (int k = 0; k < N; ++k) {
        const LevelRates& r = rates[k];
        if (r.c_n == 0.0 && r.c_p == 0.0) break;  // absent level: the chain ends here
        const double A = r.c_n * n + r.e_p + r.g_p;
        const double B = r.c_p * p + r.e_n + r.g_n;
        if (!(B > 0.0)) break;  // no way back from state k+1: treated like an absent level
        const double RN = A / B;
        const double RN_psi =
            (2.0 * r.c_n * n * r.c_p * p + r.c_p * p * (r.e_p + r.g_p) + r.c_n * n * (r.e_n + r.g_n)) /
            B / B;
        const double RN_u = r.c_n * dn_du / B;
        const double RN_v = -(r.c_p * dp_dv / B) * RN;
        fs[k + 1] = fs[k] * RN;
        fs_psi[k + 1] = fs_psi[k] * RN + fs[k] * RN_psi;
        fs_u[k + 1] = fs_u[k] * RN + fs[k] * RN_u;
        fs_v[k + 1] = fs_v[k] * RN + fs[k] * RN_v;
        S += fs[k + 1];
        Spsi += fs_psi[k + 1];
        Su += fs_u[k + 1];
        Sv += fs_v[k + 1];
        ++present;
    }
    if (present == 0) return out;  // no level can exchange carriers: nothing to contribute
    out.active = true;

    // Occupations of the states and their derivatives.
    std::array<double, kMaxLevelsPerDefect + 1> b{}, b_psi{}, b_u{}, b_v{};
    const double rpsi = Spsi / S, ru = Su / S, rv = Sv / S;
    for (int k = 0; k <= N; ++k) {
        b[k] = fs[k] / S;
        b_psi[k] = (fs_psi[k] - fs[k] * rpsi) / S;
        b_u[k] = (fs_u[k] - fs[k] * ru) / S;
        b_v[k] = (fs_v[k] - fs[k] * rv) / S;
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
        // Formed from (u+u0)(v+v0) - 1 so that it vanishes exactly in equilibrium without light.
        const double U = r.c_n * r.c_p * c.Fn * c.Fp * wprod - r.e_n * r.g_p - r.e_p * r.g_n -
                         r.g_n * r.g_p;
        const double D = cnn + cpp + r.e_n + r.e_p + r.g_n + r.g_p;
        const double UD = U / D;
        R += w * UD;
        Rpsi += wpsi * UD - (UD / D) * (cnn - cpp) * w;
        Ru += wu * UD + r.c_n * dn_du * (cpp * (cpp + r.e_n + r.e_p + r.g_n + r.g_p) + en * ep) /
                            (D * D) * w;
        Rv += wv * UD + r.c_p * dp_dv * (cnn * (cnn + r.e_n + r.e_p + r.g_n + r.g_p) + en * ep) /
                            (D * D) * w;
    }
    t.R = R * Nt;
    t.R_psi = Rpsi * Nt;
    t.R_u = Ru * Nt;
    t.R_v = Rv * Nt;
    for (int k = 0; k <= N; ++k) out.occupation[k] = b[k];
    return out;
}

InterfaceTrapResult InterfaceTrapPoint(const InterfaceTrapInput& in, const InterfaceCarriers& c) {
    InterfaceTrapResult o;
    // Enhanced capture coefficients of the four channels.
    const double cnL = in.cnL * (1.0 + in.GnL), cnR = in.cnR * (1.0 + in.GnR);
    const double cpL = in.cpL * (1.0 + in.GpL), cpR = in.cpR * (1.0 + in.GpR);
    const double tnL = cnL * (c.nL + in.n1L), tnR = cnR * (c.nR + in.n1R);
    const double tpL = cpL * (c.pL + in.p1L), tpR = cpR * (c.pR + in.p1R);
    const double D = tnL + tnR + tpL + tpR;
    if (!(D > 0.0)) return o;  // no capture path: the trap takes no part
    o.active = true;
    const double A = cnL * c.nL + cpL * in.p1L + cnR * c.nR + cpR * in.p1R;
    const double B = cnL * in.n1L + cpL * c.pL + cnR * in.n1R + cpR * c.pR;
    const double f = A / D, fb = B / D;
    o.f = f;
    o.fbar = fb;
    const double Nt = in.Nt;

    if (in.defecttype == 1 || in.defecttype == 2) {
        o.Q_if = in.defecttype == 1 ? -kElementaryCharge * f * Nt : kElementaryCharge * fb * Nt;
        const double X = cnL * c.nL + cnR * c.nR, Y = cpL * c.pL + cpR * c.pR;
        o.Q_if_psi = -kElementaryCharge * Nt * (B * X + A * Y) / (D * D);
    }

    const double nL = c.nL, nR = c.nR, pL = c.pL, pR = c.pR;
    const double n1L = in.n1L, n1R = in.n1R, p1L = in.p1L, p1R = in.p1R;

    // Electrons from the left.
    {
        const double S = c.SL;
        o.Rn_left = S * in.cnL * Nt *
                    (cnR * (nL * n1R - n1L * nR) + cpL * (nL * pL - n1L * p1L) +
                     cpR * (nL * pR - n1L * p1R)) / D;
        o.Rn_left_tot = o.Rn_left * (1.0 + in.GnL);
        const double a = nL + n1L;
        o.Rn_left_uR = -S * cnL * Nt * fb * a * (cnR / D) * c.dnR_du;
        o.Rn_left_uL = S * cnL * Nt * fb * ((D - tnL) / D) * c.dnL_du;
        o.Rn_left_vL = S * cnL * cpL * Nt * f * a * c.dpL_dv / D;
        o.Rn_left_vR = S * cnL * cpR * Nt * f * a * c.dpR_dv / D;
    }
    // Electrons from the right.
    {
        const double S = c.SR;
        o.Rn_right = S * in.cnR * Nt *
                     (cnL * (nR * n1L - n1R * nL) + cpL * (nR * pL - n1R * p1L) +
                      cpR * (nR * pR - n1R * p1R)) / D;
        o.Rn_right_tot = o.Rn_right * (1.0 + in.GnR);
        const double a = nR + n1R;
        o.Rn_right_uR = S * cnR * Nt * fb * ((D - tnR) / D) * c.dnR_du;
        o.Rn_right_uL = -S * cnR * Nt * fb * a * (cnL / D) * c.dnL_du;
        o.Rn_right_vL = S * cnR * cpL * Nt * f * a * c.dpL_dv / D;
        o.Rn_right_vR = S * cnR * cpR * Nt * f * a * c.dpR_dv / D;
    }
    // Holes from the left. More electrons fill the trap and raise its hole capture, so the
    // cross terms against u are positive.
    {
        const double S = c.SL;
        o.Rp_left = S * in.cpL * Nt *
                    (cpR * (pL * p1R - p1L * pR) + cnL * (pL * nL - p1L * n1L) +
                     cnR * (pL * nR - p1L * n1R)) / D;
        o.Rp_left_tot = o.Rp_left * (1.0 + in.GpL);
        const double a = pL + p1L;
        o.Rp_left_vR = -S * cpL * Nt * f * a * (cpR / D) * c.dpR_dv;
        o.Rp_left_vL = S * cpL * Nt * f * ((D - tpL) / D) * c.dpL_dv;
        o.Rp_left_uL = S * cpL * cnL * Nt * fb * a * c.dnL_du / D;
        o.Rp_left_uR = S * cpL * cnR * Nt * fb * a * c.dnR_du / D;
    }
    // Holes from the right.
    {
        const double S = c.SR;
        o.Rp_right = S * in.cpR * Nt *
                     (cpL * (pR * p1L - p1R * pL) + cnL * (pR * nL - p1R * n1L) +
                      cnR * (pR * nR - p1R * n1R)) / D;
        o.Rp_right_tot = o.Rp_right * (1.0 + in.GpR);
        const double a = pR + p1R;
        o.Rp_right_vR = S * cpR * Nt * f * ((D - tpR) / D) * c.dpR_dv;
        o.Rp_right_vL = -S * cpR * Nt * f * a * (cpL / D) * c.dpL_dv;
        o.Rp_right_uL = S * cpR * cnL * Nt * fb * a * c.dnL_du / D;
        o.Rp_right_uR = S * cpR * cnR * Nt * fb * a * c.dnR_du / D;
    }
    return o;
}
