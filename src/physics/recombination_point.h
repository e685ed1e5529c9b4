// Recombination at one mesh point (or one interface), as pure functions of plain numbers.
//
// The record-level routines loop over the mesh and call these; tests check them directly
// against closed forms, detailed balance and central differences. Densities are the
// solver's normalised ones: n = Fn exp(psi) (u + u0), p = Fp exp(-psi) (v + v0), so that
// dn/dpsi = n, dn/du = Fn exp(psi), dp/dpsi = -p, dp/dv = Fp exp(-psi).
// Nothing here allocates; the multi-level chain works on fixed arrays of at most five states.
#pragma once

#include <array>
#include <cmath>
#include "model/physical_constants.h"

// The carrier state at one mesh point.
struct CarrierPoint {
    double Fn = 1.0, Fp = 1.0;             // density factors; Fn Fp is the intrinsic density squared
    double expPsi = 1.0, expMinPsi = 1.0;  // exp(psi), exp(-psi)
    double u = 0.0, v = 0.0, u0 = 1.0, v0 = 1.0;

    double n() const { return Fn * expPsi * (u + u0); }
    double p() const { return Fp * expMinPsi * (v + v0); }
    double dn_du() const { return Fn * expPsi; }
    double dp_dv() const { return Fp * expMinPsi; }
    // (u + u0)(v + v0) - 1, formed term by term so that it is exactly 0 where u = v = 0 and
    // u0 v0 = 1, without cancellation of two large products.
    double w() const { return u * v + u * v0 + v * u0 + u0 * v0 - 1.0; }
};

// Charge and rate with their derivatives at one point, in the order of the term records.
struct PointTerms {
    double Q = 0, Q_psi = 0, Q_u = 0, Q_v = 0;
    double R = 0, R_psi = 0, R_u = 0, R_v = 0;
};

// (u + u0)(v + v0) - 1 as CarrierPoint::w forms it, for T = double or a vector of doubles.
template <class T>
[[gnu::always_inline]] inline T CarrierExcessProduct(const T& u, const T& v, double u0, double v0) {
    return u * v + u * v0 + v * u0 + u0 * v0 - 1.0;
}

// Band-to-band radiative rate K (n p - ni^2) and its derivatives (the one by psi is zero), for
// T = double or a vector of doubles (several points at once, each with the bits it gets alone).
template <class T>
[[gnu::always_inline]] inline void RadiativeKernel(const T& K, const T& Fn, const T& Fp, const T& u,
                                                   const T& v, double u0, double v0, T& R, T& R_u,
                                                   T& R_v) {
    const T h = K * Fn * Fp;
    R = h * CarrierExcessProduct(u, v, u0, v0);
    R_u = h * (v + v0);
    R_v = h * (u + u0);
}

// Auger rate (Cn n + Cp p)(n p - ni^2) and its derivatives, for T as in RadiativeKernel.
template <class T>
[[gnu::always_inline]] inline void AugerKernel(const T& Cn, const T& Cp, const T& Fn, const T& Fp,
                                               const T& expPsi, const T& expMinPsi, const T& u,
                                               const T& v, double u0, double v0, T& R, T& R_psi,
                                               T& R_u, T& R_v) {
    const T m = Fn * Fp;
    const T w = CarrierExcessProduct(u, v, u0, v0);
    const T dn_du = Fn * expPsi, dp_dv = Fp * expMinPsi;
    const T n = dn_du * (u + u0), p = dp_dv * (v + v0);
    const T A = Cn * n + Cp * p;
    R = m * w * A;
    R_psi = m * w * (Cn * n - Cp * p);
    R_u = Cn * m * dn_du * w + m * (v + v0) * A;
    R_v = Cp * m * dp_dv * w + m * (u + u0) * A;
}

// Band-to-band radiative recombination K (n p - ni^2).
inline PointTerms RadiativePoint(double K, const CarrierPoint& c) {
    PointTerms t;
    RadiativeKernel(K, c.Fn, c.Fp, c.u, c.v, c.u0, c.v0, t.R, t.R_u, t.R_v);
    t.R_psi = 0.0;  // n p does not depend on psi
    return t;
}

// Auger recombination (Cn n + Cp p)(n p - ni^2).
inline PointTerms AugerPoint(double Cn, double Cp, const CarrierPoint& c) {
    PointTerms t;
    AugerKernel(Cn, Cp, c.Fn, c.Fp, c.expPsi, c.expMinPsi, c.u, c.v, c.u0, c.v0, t.R, t.R_psi, t.R_u,
                t.R_v);
    return t;
}

inline constexpr int kMaxLevelsPerDefect = 4;

// Coefficients of one level (the transition between states k and k+1) at one point:
// capture, thermal emission and optical emission of electrons and holes.
struct LevelRates {
    double c_n = 0, c_p = 0, e_n = 0, e_p = 0, g_n = 0, g_p = 0;
};

// Result of a defect with N levels at one point: its terms (charge and rate include Nt),
// the occupations of its N+1 charge states (most positive first) and whether it took part.
struct MultilevelPointResult {
    PointTerms terms;
    std::array<double, kMaxLevelsPerDefect + 1> occupation{};
    bool active = false;
};

// Steady-state occupations, trapped charge and SRH rate of a defect whose N levels (1..4)
// form a chain of N+1 charge states; state k carries q0 - k elementary charges, and a
// neutral defect (charged == false) carries none. A level whose two capture coefficients are
// both zero is absent: the chain ends before it and it recombines nothing. A defect with no
// level present contributes nothing (active == false).
MultilevelPointResult MultilevelPoint(int levels, const LevelRates* rates, double Nt, bool charged,
                                      int q0, const CarrierPoint& c);

// Bounds of the plain product forms of the defect statistics: inside them no intermediate
// product or derivative comes near overflow and no state that could still matter loses digits
// to underflow. Beyond them the chain takes the states relative to the dominant one.
inline constexpr double kChainLarge = 1e280, kChainSmall = 1e-280;

// Terms and occupations (f of state 1, fbar of state 0) of a single level at one point, or at
// several points at once when T is a vector of doubles.
template <class T>
struct SingleLevelLane {
    T Q, Q_psi, Q_u, Q_v, R, R_psi, R_u, R_v, f, fbar;
};

// A single level (states 0 and 1, most positive first) in closed form: with A = c_n n + e_p +
// g_p, B = c_p p + e_n + g_n and D = A + B, state 1 holds f = A/D and state 0 B/D, and the net
// electron capture is Nt U/D. Straight-line arithmetic on the inputs (the carrier state as in
// CarrierPoint), for T = double or a vector of doubles (several points at once); the charge
// terms are multiplied by `charged` (1 or 0). Returns whether the result holds (a mask for
// vectors). It does not where the level takes no part (no way back from state 1, or no capture
// at all) or where a product may leave the range of a double or a share of D is too small to
// keep its digits: there the chain (MultilevelChainPoint) gives the answer.
// It takes the carrier factors of the points (CarrierFactorsKernel), which do not depend on the
// level: the energy points of a layer share them.
template <class T>
[[gnu::always_inline]] inline auto SingleLevelFactorsKernel(const T& c_n, const T& c_p, const T& e_n,
                                                            const T& e_p, const T& g_n, const T& g_p,
                                                            const T& Nt, double charged, double q0,
                                                            const T& Fn, const T& Fp, const T& dn_du,
                                                            const T& dp_dv, const T& n, const T& p,
                                                            const T& w, SingleLevelLane<T>& o) {
    const T cnn = c_n * n, cpp = c_p * p;
    const T en = e_n + g_n, ep = e_p + g_p;
    const T A = cnn + ep, B = cpp + en;
    const T D = A + B;
    const T invD = 1.0 / D;
    const T fA = A * invD, fB = B * invD;
    // The shares (c_n n + e_n)/D and (c_p p + e_p)/D of the rate's derivatives.
    const T sn = (cnn + en) * invD, sp = (cpp + ep) * invD;
    const T xn = c_n * dn_du, xp = c_p * dp_dv;
    // df = (B dA - A dB) / D^2 with dA/dpsi = c_n n and dB/dpsi = -c_p p; state 0 changes by
    // exactly the opposite amount. State 0 carries q0 charges, state 1 one fewer.
    const T f_psi = (cnn * fB + cpp * fA) * invD;
    const T f_u = xn * fB * invD;
    const T f_v = -(xp * fA * invD);
    o.Q = charged * (Nt * (q0 * fB + (q0 - 1.0) * fA));
    o.Q_psi = charged * (-Nt * f_psi);
    o.Q_u = charged * (-Nt * f_u);
    o.Q_v = charged * (-Nt * f_v);
    // c_n n c_p p - (e_n + g_n)(e_p + g_p) with e_n e_p = c_n c_p ni^2, formed from
    // (u+u0)(v+v0) - 1 so that it vanishes exactly in equilibrium without light.
    const T U = c_n * c_p * Fn * Fp * w - e_n * g_p - e_p * g_n - g_n * g_p;
    // The rate takes D summed as the chain sums it (emission apart), so that both round alike.
    const T invDR = 1.0 / (cnn + cpp + (e_n + e_p + g_n + g_p));
    const T UD = U * invDR;
    o.R = Nt * UD;
    o.R_psi = -Nt * (UD * (cnn * invDR - cpp * invDR));
    // d(U/D)/du = c_n dn/du (c_p p + e_n)(c_p p + e_p) / D^2, and likewise for v.
    o.R_u = Nt * (xn * ((cpp + en) * invDR) * ((cpp + ep) * invDR));
    o.R_v = Nt * (xp * ((cnn + en) * invDR) * ((cnn + ep) * invDR));
    o.f = fA;
    o.fbar = fB;
    const T sum = o.Q + o.Q_psi + o.Q_u + o.Q_v + o.R + o.R_psi + o.R_u + o.R_v;
    const auto inRange = (B > 0.0) & (A >= 0.0) & (D > kChainSmall) & (D < kChainLarge) &
                         ((c_n != 0.0) | (c_p != 0.0));
    const auto keepsDigits = (fB >= kChainSmall) & ((fA >= kChainSmall) | (fA == 0.0)) &
                             ((sn >= kChainSmall) | (sn == 0.0)) &
                             ((sp >= kChainSmall) | (sp == 0.0));
    return inRange & keepsDigits & (sum - sum == 0.0);  // the last: no infinity or NaN
}

// Whether the product m of a level's capture coefficients (product cc) and the density factors Fn
// and Fp at a point, the intrinsic density squared times the captures, is what the rate's plain
// form may be taken from: a normal number, or zero because a factor is. Below the normal doubles
// (a band gap some 708 kT wide or more, far below room temperature) it has lost the digits the
// rate needs, or all of them, while the densities themselves need not have.
[[gnu::always_inline]] inline bool IntrinsicProductKept(double m, double cc, double Fn, double Fp) {
    return std::isnormal(m) || cc == 0.0 || Fn == 0.0 || Fp == 0.0;
}

// The factors of the carrier state at a point that every level there uses: dn/du, dp/dv, n, p and
// (u+u0)(v+v0) - 1 formed so that it vanishes exactly in equilibrium.
template <class T>
[[gnu::always_inline]] inline void CarrierFactorsKernel(const T& Fn, const T& Fp, const T& expPsi,
                                                        const T& expMinPsi, const T& u, const T& v,
                                                        double u0, double v0, T& dn_du, T& dp_dv, T& n,
                                                        T& p, T& w) {
    dn_du = Fn * expPsi;
    dp_dv = Fp * expMinPsi;
    n = dn_du * (u + u0);
    p = dp_dv * (v + v0);
    w = u * v + u * v0 + v * u0 + u0 * v0 - 1.0;
}

// The closed form from the carrier state itself.
template <class T>
[[gnu::always_inline]] inline auto SingleLevelKernel(const T& c_n, const T& c_p, const T& e_n,
                                                     const T& e_p, const T& g_n, const T& g_p,
                                                     const T& Nt, double charged, double q0,
                                                     const T& Fn, const T& Fp, const T& expPsi,
                                                     const T& expMinPsi, const T& u, const T& v,
                                                     double u0, double v0, SingleLevelLane<T>& o) {
    T dn_du, dp_dv, n, p, w;
    CarrierFactorsKernel(Fn, Fp, expPsi, expMinPsi, u, v, u0, v0, dn_du, dp_dv, n, p, w);
    return SingleLevelFactorsKernel(c_n, c_p, e_n, e_p, g_n, g_p, Nt, charged, q0, Fn, Fp, dn_du, dp_dv,
                                    n, p, w, o);
}

// The closed form for one level at one point: writes the terms and the two occupations and
// returns true, or returns false and writes nothing.
inline bool SingleLevelClosedForm(const LevelRates& r, double Nt, bool charged, int q0,
                                  const CarrierPoint& c, PointTerms& t, double& f, double& fbar) {
    // Its rate is taken from the intrinsic density squared: where that has lost its digits the
    // chain forms the rate from the densities.
    if (!IntrinsicProductKept(r.c_n * r.c_p * c.Fn * c.Fp, r.c_n * r.c_p, c.Fn, c.Fp)) return false;
    SingleLevelLane<double> o;
    if (!SingleLevelKernel(r.c_n, r.c_p, r.e_n, r.e_p, r.g_n, r.g_p, Nt, charged ? 1.0 : 0.0, q0,
                           c.Fn, c.Fp, c.expPsi, c.expMinPsi, c.u, c.v, c.u0, c.v0, o))
        return false;
    t = PointTerms{o.Q, o.Q_psi, o.Q_u, o.Q_v, o.R, o.R_psi, o.R_u, o.R_v};
    f = o.f;
    fbar = o.fbar;
    return true;
}

// The same through the general chain of charge states whatever the level count. A single
// level has a closed form that MultilevelPoint takes where it is safe; the chain is the
// reference it is checked against and the fallback where the closed form's products would
// leave the range of a double.
MultilevelPointResult MultilevelChainPoint(int levels, const LevelRates* rates, double Nt,
                                           bool charged, int q0, const CarrierPoint& c);

// Inputs of one energy point of one interface defect. The enhancement factors Gamma multiply
// the capture coefficient of their channel by (1 + Gamma).
struct InterfaceTrapInput {
    int defecttype = 0;  // 0 neutral, 1 acceptor, 2 donor
    double Nt = 0;
    double cnL = 0, cnR = 0, cpL = 0, cpR = 0;
    double n1L = 0, n1R = 0, p1L = 0, p1R = 0;
    double GnL = 0, GnR = 0, GpL = 0, GpR = 0;
};

// Carriers at the two points of an interface and their derivative factors.
struct InterfaceCarriers {
    double nL = 0, nR = 0, pL = 0, pR = 0;
    double dnL_du = 0, dnR_du = 0, dpL_dv = 0, dpR_dv = 0;
    double SL = 1, SR = 1;  // normalisation of the left and right rates
};

// Occupation, charge, the four net capture rates and their derivatives of one energy point.
// Derivatives are those of the enhanced rates (*_tot) with respect to u and v at L and R. An
// enhancement weighs the band points relative to the carrier variable at its own interface
// point (Gamma ~ 1 / (u + u0) there), and the derivatives include that dependence.
// Q_if_psi is the derivative for a common change of psi at both points, at fixed enhancements;
// Q_if_uL .. Q_if_vR those by u and v at L and R, the enhancements' dependence included.
struct InterfaceTrapResult {
    bool active = false;  // false when the trap has no capture path at all
    double f = 0, fbar = 0;
    double Q_if = 0, Q_if_psi = 0;
    double Q_if_uL = 0, Q_if_uR = 0, Q_if_vL = 0, Q_if_vR = 0;
    double Rn_left = 0, Rn_left_tot = 0, Rn_left_uL = 0, Rn_left_uR = 0, Rn_left_vL = 0,
           Rn_left_vR = 0;
    double Rn_right = 0, Rn_right_tot = 0, Rn_right_uL = 0, Rn_right_uR = 0, Rn_right_vL = 0,
           Rn_right_vR = 0;
    double Rp_left = 0, Rp_left_tot = 0, Rp_left_vL = 0, Rp_left_vR = 0, Rp_left_uL = 0,
           Rp_left_uR = 0;
    double Rp_right = 0, Rp_right_tot = 0, Rp_right_vL = 0, Rp_right_vR = 0, Rp_right_uL = 0,
           Rp_right_uR = 0;
};

InterfaceTrapResult InterfaceTrapPoint(const InterfaceTrapInput& in, const InterfaceCarriers& c);

// exp(x) with the argument limited so that it never overflows to infinity.
double SafeExp(double x);
