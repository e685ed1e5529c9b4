// Recombination at one point checked against closed forms, detailed balance and central
// differences of the rates and charges themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics/recombination_point.h"

namespace {

// An operating point in the solver's variables.
struct Op {
    const char* name;
    double Fn, Fp, psi, u, v, u0, v0;
};

CarrierPoint carriers(double Fn, double Fp, double psi, double u, double v, double u0, double v0) {
    CarrierPoint c;
    c.Fn = Fn;
    c.Fp = Fp;
    c.expPsi = std::exp(psi);
    c.expMinPsi = std::exp(-psi);
    c.u = u;
    c.v = v;
    c.u0 = u0;
    c.v0 = v0;
    return c;
}

CarrierPoint carriers(const Op& o) { return carriers(o.Fn, o.Fp, o.psi, o.u, o.v, o.u0, o.v0); }

// Equilibrium ((u+u0)(v+v0) = 1), injection (> 1) and extraction (< 1), at several potentials.
const std::vector<Op> kOps = {
    {"equilibrium", 1e-3, 2e-3, 0.0, 0.0, 0.0, 2.0, 0.5},
    {"equilibrium_n_type", 1e-3, 2e-3, 6.0, 0.0, 0.0, 1.0, 1.0},
    {"injection", 1e-3, 2e-3, 1.5, 3.0, 1.0, 1.0, 1.0},
    {"strong_injection_p_type", 0.5, 0.1, -4.0, 40.0, 5.0, 1.0, 1.0},
    {"extraction", 1e-3, 2e-3, -2.0, -0.6, -0.3, 1.0, 1.0},
    {"extraction_mixed", 2.0, 0.3, 0.7, -0.95, 2.0, 1.0, 1.0},
};

// Central difference of g with respect to psi, u or v (0, 1, 2) at the operating point.
double centralDifference(const Op& o, int var, const std::function<double(const CarrierPoint&)>& g) {
    double x[3] = {o.psi, o.u, o.v};
    const double h = 1e-6 * std::max(1.0, std::fabs(x[var]));
    double up[3] = {x[0], x[1], x[2]}, dn[3] = {x[0], x[1], x[2]};
    up[var] += h;
    dn[var] -= h;
    const double gu = g(carriers(o.Fn, o.Fp, up[0], up[1], up[2], o.u0, o.v0));
    const double gd = g(carriers(o.Fn, o.Fp, dn[0], dn[1], dn[2], o.u0, o.v0));
    return (gu - gd) / (2 * h);
}

// Checks an analytic derivative against a central difference with a relative tolerance
// measured on the size of the function's own derivatives.
void expectDerivative(double analytic, double numeric, double scale, const std::string& what) {
    EXPECT_NEAR(analytic, numeric, 1e-6 * scale + 1e-6 * std::fabs(numeric) + 1e-300) << what;
}

void checkJacobian(const Op& o, const std::function<PointTerms(const CarrierPoint&)>& model,
                   const std::string& what) {
    const PointTerms t = model(carriers(o));
    const double Rscale = std::fabs(t.R_psi) + std::fabs(t.R_u) + std::fabs(t.R_v) + 1e-30;
    const double Qscale = std::fabs(t.Q_psi) + std::fabs(t.Q_u) + std::fabs(t.Q_v) + 1e-30;
    auto R = [&](const CarrierPoint& c) { return model(c).R; };
    auto Q = [&](const CarrierPoint& c) { return model(c).Q; };
    const std::string at = what + " at " + o.name;
    expectDerivative(t.R_psi, centralDifference(o, 0, R), Rscale, at + " dR/dpsi");
    expectDerivative(t.R_u, centralDifference(o, 1, R), Rscale, at + " dR/du");
    expectDerivative(t.R_v, centralDifference(o, 2, R), Rscale, at + " dR/dv");
    expectDerivative(t.Q_psi, centralDifference(o, 0, Q), Qscale, at + " dQ/dpsi");
    expectDerivative(t.Q_u, centralDifference(o, 1, Q), Qscale, at + " dQ/du");
    expectDerivative(t.Q_v, centralDifference(o, 2, Q), Qscale, at + " dQ/dv");
}

// ---------------------------------------------------------------- radiative and Auger

TEST(RadiativeAuger, ClosedFormsAndSigns) {
    const double K = 3.0, Cn = 2.0, Cp = 5.0;
    for (const Op& o : kOps) {
        const CarrierPoint c = carriers(o);
        const double n = c.n(), p = c.p(), ni2 = o.Fn * o.Fp;
        const double excess = n * p - ni2;
        const PointTerms rad = RadiativePoint(K, c);
        const PointTerms aug = AugerPoint(Cn, Cp, c);
        const double tol = 1e-12 * (n * p + ni2) * (1 + Cn * n + Cp * p) * K;
        EXPECT_NEAR(rad.R, K * excess, tol) << o.name;
        EXPECT_NEAR(aug.R, (Cn * n + Cp * p) * excess, tol) << o.name;
        EXPECT_EQ(rad.Q, 0.0);
        EXPECT_EQ(aug.Q_v, 0.0);
        const double product = (o.u + o.u0) * (o.v + o.v0);
        if (product == 1.0) {
            EXPECT_EQ(rad.R, 0.0) << o.name;  // exactly zero in equilibrium
            EXPECT_EQ(aug.R, 0.0) << o.name;
            EXPECT_GT(rad.R_u, 0.0);          // while the derivatives are not
            EXPECT_GT(aug.R_v, 0.0);
        } else if (product > 1.0) {
            EXPECT_GT(rad.R, 0.0) << o.name;
            EXPECT_GT(aug.R, 0.0) << o.name;
        } else {
            EXPECT_LT(rad.R, 0.0) << o.name;
            EXPECT_LT(aug.R, 0.0) << o.name;
        }
        checkJacobian(o, [&](const CarrierPoint& x) { return RadiativePoint(K, x); }, "radiative");
        checkJacobian(o, [&](const CarrierPoint& x) { return AugerPoint(Cn, Cp, x); }, "Auger");
    }
    const PointTerms none = AugerPoint(0.0, 0.0, carriers(kOps[2]));
    EXPECT_EQ(none.R, 0.0);
    EXPECT_EQ(none.R_u, 0.0);
}

// ---------------------------------------------------------------- multi-level SRH

// A level at energy x (in kT above the band edge scale, as ln of the emission densities)
// with emission coefficients that obey detailed balance with degeneracy factor g:
// e_n = c_n n1 / g, e_p = c_p g p1, n1 p1 = Fn Fp.
LevelRates level(double c_n, double c_p, double n1, double g, const Op& o, double g_n = 0,
                 double g_p = 0) {
    const double p1 = o.Fn * o.Fp / n1;
    return LevelRates{c_n, c_p, c_n * n1 / g, c_p * g * p1, g_n, g_p};
}

// Degeneracy factor of level j of an n-level defect, (n - j)/(j + 1).
double degeneracy(int n, int j) { return double(n - j) / double(j + 1); }

struct DefectCase {
    const char* name;
    int levels;
    bool charged;
    int q0;
    double cn[4], cp[4], n1[4];
    bool optical;
};

const std::vector<DefectCase> kDefects = {
    {"acceptor", 1, true, 0, {2.0}, {0.5}, {1e-2}, false},
    {"donor", 1, true, 1, {0.3}, {4.0}, {3e-4}, false},
    {"neutral", 1, false, 0, {1.0}, {1.0}, {1e-3}, false},
    {"amphoteric", 2, true, 1, {1.0, 0.2}, {0.4, 3.0}, {1e-4, 5e-2}, false},
    {"triple", 3, true, 2, {1.0, 0.5, 0.1}, {0.3, 1.5, 2.0}, {1e-5, 1e-3, 3e-2}, false},
    {"four_levels", 4, true, 3, {1.0, 0.7, 0.2, 0.1}, {0.1, 0.5, 1.0, 3.0}, {1e-6, 1e-4, 1e-2, 1.0}, false},
    {"four_levels_lit", 4, true, 1, {1.0, 0.7, 0.2, 0.1}, {0.1, 0.5, 1.0, 3.0}, {1e-6, 1e-4, 1e-2, 1.0}, true},
};

std::vector<LevelRates> ratesOf(const DefectCase& d, const Op& o) {
    std::vector<LevelRates> r;
    for (int k = 0; k < d.levels; ++k) {
        const double g = degeneracy(d.levels, k);
        r.push_back(level(d.cn[k], d.cp[k], d.n1[k], g, o, d.optical ? 0.05 * (k + 1) : 0.0,
                          d.optical ? 0.02 : 0.0));
    }
    return r;
}

TEST(MultilevelSrh, SingleLevelClosedForms) {
    const double Nt = 7.0;
    for (const Op& o : kOps) {
        const CarrierPoint c = carriers(o);
        const LevelRates r = level(2.0, 0.5, 1e-2, 1.0, o, 0.01, 0.03);
        const double n = c.n(), p = c.p();
        const double A = r.c_n * n + r.e_p + r.g_p, B = r.c_p * p + r.e_n + r.g_n;
        const double f = A / (A + B);
        const double Rexp = Nt * (r.c_n * n * r.c_p * p - (r.e_n + r.g_n) * (r.e_p + r.g_p)) /
                            (r.c_n * n + r.c_p * p + r.e_n + r.e_p + r.g_n + r.g_p);
        const auto acc = MultilevelPoint(1, &r, Nt, true, 0, c);
        const auto don = MultilevelPoint(1, &r, Nt, true, 1, c);
        const auto neu = MultilevelPoint(1, &r, Nt, false, 0, c);
        EXPECT_NEAR(acc.occupation[1], f, 1e-14) << o.name;
        EXPECT_NEAR(acc.terms.Q, -Nt * f, 1e-12 * Nt) << o.name;
        EXPECT_NEAR(don.terms.Q, Nt * (1 - f), 1e-12 * Nt) << o.name;
        EXPECT_EQ(neu.terms.Q, 0.0);
        EXPECT_EQ(neu.terms.Q_psi, 0.0);
        EXPECT_EQ(neu.terms.Q_u, 0.0);
        EXPECT_EQ(neu.terms.Q_v, 0.0);
        for (const auto* res : {&acc, &don, &neu})
            EXPECT_NEAR(res->terms.R, Rexp, 1e-10 * (std::fabs(Rexp) + Nt * r.c_n * r.c_p * n * p /
                                                                      (r.c_n * n + r.c_p * p)))
                << o.name;
    }
}

TEST(MultilevelSrh, OccupationsSumToOne) {
    for (const DefectCase& d : kDefects)
        for (const Op& o : kOps) {
            const auto r = ratesOf(d, o);
            const auto res = MultilevelPoint(d.levels, r.data(), 1.0, d.charged, d.q0, carriers(o));
            ASSERT_TRUE(res.active);
            double sum = 0;
            for (int k = 0; k <= d.levels; ++k) {
                EXPECT_GE(res.occupation[k], 0.0);
                sum += res.occupation[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-14) << d.name << " " << o.name;
        }
}

// With q0 = 0 the charge is -(sum of k b_k); with every state charged alike it is constant.
// The sum of occupation derivatives is checked through two charge assignments that differ by
// a constant per state: their derivatives must agree.
TEST(MultilevelSrh, OccupationDerivativesSumToZero) {
    for (const DefectCase& d : kDefects)
        for (const Op& o : kOps) {
            const auto r = ratesOf(d, o);
            const auto a = MultilevelPoint(d.levels, r.data(), 1.0, true, 0, carriers(o));
            const auto b = MultilevelPoint(d.levels, r.data(), 1.0, true, 3, carriers(o));
            // Q_b = Q_a + 3 * sum(b_k): same derivatives exactly when sum(db_k) = 0.
            EXPECT_NEAR(b.terms.Q - a.terms.Q, 3.0, 1e-13) << d.name << " " << o.name;
            EXPECT_NEAR(b.terms.Q_psi, a.terms.Q_psi, 1e-13 * (1 + std::fabs(a.terms.Q_psi)));
            EXPECT_NEAR(b.terms.Q_u, a.terms.Q_u, 1e-13 * (1 + std::fabs(a.terms.Q_u)));
            EXPECT_NEAR(b.terms.Q_v, a.terms.Q_v, 1e-13 * (1 + std::fabs(a.terms.Q_v)));
        }
}

TEST(MultilevelSrh, DetailedBalanceInEquilibriumWithDegeneracy) {
    for (const DefectCase& d : kDefects) {
        if (d.optical) continue;  // light drives the defect out of equilibrium
        for (const Op& o : kOps) {
            if ((o.u + o.u0) * (o.v + o.v0) != 1.0) continue;
            const auto r = ratesOf(d, o);
            const CarrierPoint c = carriers(o);
            const auto res = MultilevelPoint(d.levels, r.data(), 5.0, d.charged, d.q0, c);
            EXPECT_EQ(res.terms.R, 0.0) << d.name << " " << o.name;
            // Occupations follow Fermi-Dirac statistics with the degeneracy factors:
            // state k+1 / state k = g n / n1, whatever the capture coefficients.
            for (int k = 0; k < d.levels; ++k) {
                const double ratio = res.occupation[k + 1] / res.occupation[k];
                const double fd = degeneracy(d.levels, k) * c.n() / d.n1[k];
                EXPECT_NEAR(ratio, fd, 1e-12 * fd) << d.name << " level " << k;
            }
        }
    }
}

TEST(MultilevelSrh, LightDrivesNetGenerationInEquilibrium) {
    const Op& o = kOps[0];
    const LevelRates r = level(1.0, 1.0, 1e-3, 1.0, o, 0.2, 0.1);
    const auto res = MultilevelPoint(1, &r, 1.0, true, 0, carriers(o));
    EXPECT_LT(res.terms.R, 0.0);
}

TEST(MultilevelSrh, JacobianMatchesCentralDifferences) {
    for (const DefectCase& d : kDefects)
        for (const Op& o : kOps) {
            const auto r = ratesOf(d, o);
            checkJacobian(
                o,
                [&](const CarrierPoint& c) {
                    return MultilevelPoint(d.levels, r.data(), 2.5, d.charged, d.q0, c).terms;
                },
                d.name);
        }
}

TEST(MultilevelSrh, DominantStateTakesDerivativesFromTheOthers) {
    // Deep acceptor in strongly n-type material: nearly all in the negative state.
    const Op o{"n_type", 1e-3, 2e-3, 12.0, 0.0, 0.0, 1.0, 1.0};
    const LevelRates r = level(1.0, 1.0, 1e-6, 1.0, o);
    const auto res = MultilevelPoint(1, &r, 1.0, true, 0, carriers(o));
    ASSERT_GT(res.occupation[1], 0.999999);
    // Q = -Nt b1; dQ = -db1 = db0 exactly, and the derivatives remain those of the rate.
    const auto other = MultilevelPoint(1, &r, 1.0, true, 1, carriers(o));  // Q = b0
    EXPECT_EQ(res.terms.Q_psi, other.terms.Q_psi);
    EXPECT_EQ(res.terms.Q_u, other.terms.Q_u);
    EXPECT_EQ(res.terms.Q_v, other.terms.Q_v);
}

TEST(MultilevelSrh, LevelWithoutCaptureContributesNothing) {
    const Op& o = kOps[2];
    const LevelRates dead{};
    const auto res = MultilevelPoint(1, &dead, 1.0, true, 1, carriers(o));
    EXPECT_FALSE(res.active);
    EXPECT_EQ(res.terms.Q, 0.0);
    EXPECT_EQ(res.terms.R, 0.0);
    EXPECT_FALSE(std::isnan(res.terms.R_u));

    // In a two-level defect a dead second level ends the chain: the defect behaves as the
    // first level alone.
    const LevelRates first = level(1.0, 0.5, 1e-3, 1.0, o);
    const LevelRates pair[2] = {first, dead};
    const auto two = MultilevelPoint(2, pair, 1.0, true, 1, carriers(o));
    const auto one = MultilevelPoint(1, &first, 1.0, true, 1, carriers(o));
    EXPECT_DOUBLE_EQ(two.terms.R, one.terms.R);
    EXPECT_DOUBLE_EQ(two.terms.Q, one.terms.Q);
    EXPECT_EQ(two.occupation[2], 0.0);
}

// ---------------------------------------------------------------- interface traps

struct IfCase {
    const char* name;
    InterfaceTrapInput trap;
};

InterfaceTrapInput trap(int type, double G) {
    InterfaceTrapInput t;
    t.defecttype = type;
    t.Nt = 3.0;
    t.cnL = 1.0;
    t.cnR = 0.4;
    t.cpL = 0.2;
    t.cpR = 2.0;
    t.n1L = 1e-3;
    t.n1R = 4e-3;
    t.p1L = 2e-2;
    t.p1R = 5e-3;
    t.GnL = G;
    t.GnR = 2 * G;
    t.GpL = 0.5 * G;
    t.GpR = 3 * G;
    return t;
}

// Interface carriers from the variables at both points (index 0 = L, 1 = R).
InterfaceCarriers ifCarriers(const double psi[2], const double u[2], const double v[2]) {
    const double Fn[2] = {1e-3, 3e-2}, Fp[2] = {2e-3, 1e-4};
    InterfaceCarriers c;
    c.nL = Fn[0] * std::exp(psi[0]) * (u[0] + 1);
    c.nR = Fn[1] * std::exp(psi[1]) * (u[1] + 1);
    c.pL = Fp[0] * std::exp(-psi[0]) * (v[0] + 1);
    c.pR = Fp[1] * std::exp(-psi[1]) * (v[1] + 1);
    c.dnL_du = Fn[0] * std::exp(psi[0]);
    c.dnR_du = Fn[1] * std::exp(psi[1]);
    c.dpL_dv = Fp[0] * std::exp(-psi[0]);
    c.dpR_dv = Fp[1] * std::exp(-psi[1]);
    c.SL = 0.7;
    c.SR = 1.3;
    return c;
}

TEST(InterfaceTraps, EquilibriumGivesNoRatesAndFermiOccupation) {
    for (double G : {0.0, 0.8})
        for (double r : {1e-4, 1.0, 50.0}) {
            InterfaceTrapInput t = trap(1, G);
            InterfaceCarriers c;
            c.nL = r * t.n1L;
            c.nR = r * t.n1R;
            c.pL = t.p1L / r;
            c.pR = t.p1R / r;
            const auto res = InterfaceTrapPoint(t, c);
            const double scale = t.Nt * 10 * (c.nL + c.nR + c.pL + c.pR);
            EXPECT_NEAR(res.Rn_left, 0.0, 1e-14 * scale);
            EXPECT_NEAR(res.Rn_right_tot, 0.0, 1e-14 * scale);
            EXPECT_NEAR(res.Rp_left_tot, 0.0, 1e-14 * scale);
            EXPECT_NEAR(res.Rp_right, 0.0, 1e-14 * scale);
            EXPECT_NEAR(res.f / res.fbar, r, 1e-12 * r);
            EXPECT_NEAR(res.f + res.fbar, 1.0, 1e-14);
        }
}

TEST(InterfaceTraps, ChargeByDefectTypeAndElectronHoleBalance) {
    const double psi[2] = {0.3, -0.2}, u[2] = {2.0, 0.5}, v[2] = {1.0, 4.0};
    const InterfaceCarriers c = ifCarriers(psi, u, v);
    const auto neu = InterfaceTrapPoint(trap(0, 0.3), c);
    const auto acc = InterfaceTrapPoint(trap(1, 0.3), c);
    const auto don = InterfaceTrapPoint(trap(2, 0.3), c);
    EXPECT_EQ(neu.Q_if, 0.0);
    EXPECT_EQ(neu.Q_if_psi, 0.0);
    EXPECT_NEAR(acc.Q_if, -kElementaryCharge * acc.f * 3.0, 1e-14 * kElementaryCharge);
    EXPECT_NEAR(don.Q_if, kElementaryCharge * (1 - don.f) * 3.0, 1e-14 * kElementaryCharge);
    // In the steady state the trap captures as many electrons as holes (enhanced rates,
    // each side with its own normalisation undone).
    const double electrons = acc.Rn_left_tot / c.SL + acc.Rn_right_tot / c.SR;
    const double holes = acc.Rp_left_tot / c.SL + acc.Rp_right_tot / c.SR;
    EXPECT_NEAR(electrons, holes, 1e-12 * std::fabs(electrons));
    EXPECT_NE(electrons, 0.0);
}

struct IfState {
    double psi[2], u[2], v[2];
};

// The trap with enhancements that follow the carrier variable at their interface point as
// the tunnelling weights do: Gamma = G / (w + w0) with w0 = 1 here.
InterfaceTrapInput tunnellingTrap(int type, double G, const IfState& s) {
    InterfaceTrapInput t = trap(type, 0.0);
    t.GnL = G / (s.u[0] + 1);
    t.GnR = 2 * G / (s.u[1] + 1);
    t.GpL = 0.5 * G / (s.v[0] + 1);
    t.GpR = 3 * G / (s.v[1] + 1);
    return t;
}

TEST(InterfaceTraps, JacobianMatchesCentralDifferences) {
    // Injection, extraction and a mixed point, with and without tunnelling enhancement.
    const IfState states[] = {{{0.3, -0.2}, {2.0, 0.5}, {1.0, 4.0}},
                              {{-1.0, 2.0}, {-0.7, -0.4}, {-0.2, -0.9}},
                              {{4.0, 3.0}, {10.0, -0.5}, {-0.5, 0.0}}};
    for (int type : {0, 1, 2})
        for (double G : {0.0, 1.7})
            for (const IfState& s : states) {
                const auto base = InterfaceTrapPoint(tunnellingTrap(type, G, s), ifCarriers(s.psi, s.u, s.v));
                // var 0..3: uL, uR, vL, vR
                auto rate = [&](int which, int var, double h) {
                    IfState x = s;
                    double* p = var < 2 ? &x.u[var] : &x.v[var - 2];
                    *p += h;
                    const auto r = InterfaceTrapPoint(tunnellingTrap(type, G, x), ifCarriers(x.psi, x.u, x.v));
                    const double all[5] = {r.Rn_left_tot, r.Rn_right_tot, r.Rp_left_tot,
                                           r.Rp_right_tot, r.Q_if};
                    return all[which];
                };
                // The four rates, then the trapped charge (the Poisson row of the interface).
                const double analytic[5][4] = {
                    {base.Rn_left_uL, base.Rn_left_uR, base.Rn_left_vL, base.Rn_left_vR},
                    {base.Rn_right_uL, base.Rn_right_uR, base.Rn_right_vL, base.Rn_right_vR},
                    {base.Rp_left_uL, base.Rp_left_uR, base.Rp_left_vL, base.Rp_left_vR},
                    {base.Rp_right_uL, base.Rp_right_uR, base.Rp_right_vL, base.Rp_right_vR},
                    {base.Q_if_uL, base.Q_if_uR, base.Q_if_vL, base.Q_if_vR}};
                for (int which = 0; which < 5; ++which) {
                    double scale = 0;
                    for (int var = 0; var < 4; ++var) scale += std::fabs(analytic[which][var]);
                    for (int var = 0; var < 4; ++var) {
                        const double h = 1e-6;
                        const double fd = (rate(which, var, h) - rate(which, var, -h)) / (2 * h);
                        EXPECT_NEAR(analytic[which][var], fd, 1e-6 * scale)
                            << "type " << type << " G " << G << " rate " << which << " var " << var;
                    }
                }
                // Charge against a common change of psi at both points (enhancements fixed).
                const InterfaceTrapInput fixed = tunnellingTrap(type, G, s);
                const double h = 1e-6;
                IfState up = s, dn = s;
                for (int k = 0; k < 2; ++k) {
                    up.psi[k] += h;
                    dn.psi[k] -= h;
                }
                const double fd = (InterfaceTrapPoint(fixed, ifCarriers(up.psi, up.u, up.v)).Q_if -
                                   InterfaceTrapPoint(fixed, ifCarriers(dn.psi, dn.u, dn.v)).Q_if) /
                                  (2 * h);
                EXPECT_NEAR(base.Q_if_psi, fd, 1e-6 * (std::fabs(fd) + 1e-30));
            }
}

TEST(InterfaceTraps, HoleRatesRiseWithElectrons) {
    // Without tunnelling the derivatives are the closed forms of the trap statistics; the
    // hole capture grows with the electron density (the trap fills), so its cross terms
    // against u are positive, like the electron rates' cross terms against v.
    const IfState s{{0.3, -0.2}, {2.0, 0.5}, {1.0, 4.0}};
    const InterfaceTrapInput t = trap(1, 0.0);
    const InterfaceCarriers c = ifCarriers(s.psi, s.u, s.v);
    const auto r = InterfaceTrapPoint(t, c);
    const double D = t.cnL * (c.nL + t.n1L) + t.cnR * (c.nR + t.n1R) + t.cpL * (c.pL + t.p1L) +
                     t.cpR * (c.pR + t.p1R);
    const double closedForm =
        c.SL * t.cpL * t.cnL * t.Nt * r.fbar * (c.pL + t.p1L) * c.dnL_du / D;
    EXPECT_GT(r.Rp_left_uL, 0.0);
    EXPECT_NEAR(r.Rp_left_uL, closedForm, 1e-12 * closedForm);
    EXPECT_GT(r.Rp_right_uR, 0.0);
    EXPECT_GT(r.Rn_left_vL, 0.0);
    const double own = c.SL * t.cnL * t.Nt * r.fbar * (1 - t.cnL * (c.nL + t.n1L) / D) * c.dnL_du;
    EXPECT_NEAR(r.Rn_left_uL, own, 1e-12 * own);
}

TEST(InterfaceTraps, TrapWithoutCaptureContributesNothing) {
    InterfaceTrapInput t = trap(2, 0.0);
    t.cnL = t.cnR = t.cpL = t.cpR = 0.0;
    const double psi[2] = {0, 0}, u[2] = {1, 1}, v[2] = {1, 1};
    const auto res = InterfaceTrapPoint(t, ifCarriers(psi, u, v));
    EXPECT_FALSE(res.active);
    EXPECT_EQ(res.Q_if, 0.0);
    EXPECT_EQ(res.Rn_left_tot, 0.0);
    EXPECT_FALSE(std::isnan(res.Q_if_psi));
}

}  // namespace
