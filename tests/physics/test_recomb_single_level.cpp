// A defect with one level: its closed form against the general chain of charge states (the
// reference for any level count), against central differences, and against detailed balance,
// over ordinary states and ones at the edges of the range of a double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "physics/recombination_point.h"

namespace {

struct State {
    const char* name;
    double Fn, Fp, psi, u, v, u0, v0;
};

CarrierPoint carriers(const State& s, double dpsi = 0, double du = 0, double dv = 0) {
    CarrierPoint c;
    c.Fn = s.Fn;
    c.Fp = s.Fp;
    c.expPsi = std::exp(s.psi + dpsi);
    c.expMinPsi = std::exp(-(s.psi + dpsi));
    c.u = s.u + du;
    c.v = s.v + dv;
    c.u0 = s.u0;
    c.v0 = s.v0;
    return c;
}

// Equilibrium, injection and extraction; almost no electrons or holes; so many that the
// products leave the range of a double; a nearly empty wide-gap layer.
const std::vector<State> kStates = {
    {"equilibrium", 1e-3, 2e-3, 0.0, 0.0, 0.0, 2.0, 0.5},
    {"equilibrium_n_type", 1e-3, 2e-3, 8.0, 0.0, 0.0, 1.0, 1.0},
    {"injection", 1e-3, 2e-3, 1.5, 3.0, 1.0, 1.0, 1.0},
    {"extraction", 1e-3, 2e-3, -2.0, -0.6, -0.3, 1.0, 1.0},
    {"strong_injection", 0.5, 0.1, -4.0, 40.0, 5.0, 1.0, 1.0},
    {"tiny_n", 1.0, 1.0, -60.0, 0.0, 2.0, 1.0, 1.0},
    {"tiny_p", 1.0, 1.0, 60.0, 3.0, 0.0, 1.0, 1.0},
    {"huge_n_1e78", 1.0, 1.0, 180.0, 2.0, 5.0, 1.0, 1.0},
    {"huge_p_1e78", 1.0, 1.0, -180.0, -0.5, 1.0, 1.0, 1.0},
    {"huge_n_1e282", 1.0, 1.0, 650.0, 0.0, 3.0, 1.0, 1.0},
    {"huge_p_1e282", 1.0, 1.0, -650.0, -0.7, -0.2, 1.0, 1.0},
    {"wide_gap_depleted", 1e-140, 1e-140, 0.0, 0.0, 0.0, 1.0, 1.0},
    {"wide_gap_lit", 1e-140, 1e-140, 20.0, 1e30, 1e20, 1.0, 1.0},
};

// A level at emission density n1 relative to the intrinsic one, with emission in detailed
// balance (e_n = c_n n1, e_p = c_p p1, n1 p1 = Fn Fp) unless switched off.
struct Level {
    const char* name;
    double c_n, c_p, n1, g_n, g_p;  // n1 in units of the intrinsic density, optical in units of it
    bool emits;
};

const std::vector<Level> kLevels = {
    {"midgap", 2.0, 0.5, 1.0, 0, 0, true},
    {"shallow_donor_like", 0.3, 4.0, 1e6, 0, 0, true},
    {"deep_acceptor_like", 1.0, 1.0, 1e-9, 0, 0, true},
    {"no_emission", 1.0, 3.0, 1.0, 0, 0, false},
    {"no_hole_capture", 1.0, 0.0, 1e-2, 0, 0, true},
    {"optical", 1.0, 2.0, 1e-3, 0.05, 0.2, true},
    {"optical_only", 1.0, 2.0, 1.0, 0.3, 0.1, false},
};

LevelRates ratesOf(const Level& l, const State& s) {
    const double ni = std::sqrt(s.Fn * s.Fp);
    const double n1 = l.n1 * ni, p1 = s.Fn * s.Fp / n1;
    return LevelRates{l.c_n, l.c_p, l.emits ? l.c_n * n1 : 0.0, l.emits ? l.c_p * p1 : 0.0,
                      l.g_n * ni, l.g_p * ni};
}

bool finite(const PointTerms& t) {
    for (double x : {t.Q, t.Q_psi, t.Q_u, t.Q_v, t.R, t.R_psi, t.R_u, t.R_v})
        if (!std::isfinite(x)) return false;
    return true;
}

// Both charge assignments of one level: acceptor (0/-), donor (+/0), and a neutral defect.
struct Charge {
    bool charged;
    int q0;
};
constexpr Charge kCharges[] = {{true, 0}, {true, 1}, {false, 0}};

TEST(SingleLevelSrh, ClosedFormEqualsTheChain) {
    const double Nt = 3.0;
    for (const Level& l : kLevels)
        for (const State& s : kStates)
            for (const Charge& q : kCharges) {
                const std::string at = std::string(l.name) + " at " + s.name + " q0 " +
                                       std::to_string(q.q0) + (q.charged ? "" : " neutral");
                const LevelRates r = ratesOf(l, s);
                const CarrierPoint c = carriers(s);
                const auto fast = MultilevelPoint(1, &r, Nt, q.charged, q.q0, c);
                const auto chain = MultilevelChainPoint(1, &r, Nt, q.charged, q.q0, c);
                ASSERT_EQ(fast.active, chain.active) << at;
                EXPECT_TRUE(finite(fast.terms)) << at;
                for (int k = 0; k < 2; ++k)
                    EXPECT_NEAR(fast.occupation[k], chain.occupation[k],
                                1e-14 * chain.occupation[k] + 1e-300)
                        << at << " state " << k;
                EXPECT_EQ(fast.occupation[2], 0.0);
                const PointTerms& a = fast.terms;
                const PointTerms& b = chain.terms;
                // Values to a few roundings; derivatives to the rounding the chain's own
                // difference of occupations leaves (1 - f with f up to 1 - 1e-6).
                EXPECT_NEAR(a.Q, b.Q, 1e-14 * (std::fabs(b.Q) + 1e-300)) << at;
                EXPECT_NEAR(a.R, b.R, 1e-14 * (std::fabs(b.R) + 1e-300)) << at;
                const double Qs = std::fabs(b.Q_psi) + std::fabs(b.Q_u) + std::fabs(b.Q_v) + 1e-300;
                const double Rs = std::fabs(b.R_psi) + std::fabs(b.R_u) + std::fabs(b.R_v) + 1e-300;
                EXPECT_NEAR(a.Q_psi, b.Q_psi, 1e-9 * Qs) << at;
                EXPECT_NEAR(a.Q_u, b.Q_u, 1e-9 * Qs) << at;
                EXPECT_NEAR(a.Q_v, b.Q_v, 1e-9 * Qs) << at;
                EXPECT_NEAR(a.R_psi, b.R_psi, 1e-12 * Rs) << at;
                EXPECT_NEAR(a.R_u, b.R_u, 1e-12 * Rs) << at;
                EXPECT_NEAR(a.R_v, b.R_v, 1e-12 * Rs) << at;
                EXPECT_NEAR(fast.occupation[0] + fast.occupation[1], 1.0, 1e-15) << at;
            }
}

TEST(SingleLevelSrh, ChargeDerivativesOfTheTwoStatesCancelExactly) {
    for (const Level& l : kLevels)
        for (const State& s : kStates) {
            const LevelRates r = ratesOf(l, s);
            const auto acceptor = MultilevelPoint(1, &r, 2.0, true, 0, carriers(s));
            const auto donor = MultilevelPoint(1, &r, 2.0, true, 1, carriers(s));
            // Q_donor - Q_acceptor = Nt (b0 + b1) = Nt: identical derivatives.
            EXPECT_EQ(donor.terms.Q_psi, acceptor.terms.Q_psi) << l.name << " at " << s.name;
            EXPECT_EQ(donor.terms.Q_u, acceptor.terms.Q_u) << l.name << " at " << s.name;
            EXPECT_EQ(donor.terms.Q_v, acceptor.terms.Q_v) << l.name << " at " << s.name;
        }
}

TEST(SingleLevelSrh, JacobianMatchesCentralDifferences) {
    for (const Level& l : kLevels) {
        // The rate takes thermal emission in detailed balance with capture (e_n e_p equal to
        // c_n c_p times the intrinsic density squared); a level without it is no physical
        // level, and only the comparison with the chain applies to it.
        if (!l.emits) continue;
        for (const State& s : kStates) {
            const LevelRates r = ratesOf(l, s);  // emission held fixed while the carriers move
            auto eval = [&](double dpsi, double du, double dv) {
                return MultilevelPoint(1, &r, 1.5, true, 0, carriers(s, dpsi, du, dv)).terms;
            };
            const PointTerms t = eval(0, 0, 0);
            const double analytic[2][3] = {{t.Q_psi, t.Q_u, t.Q_v}, {t.R_psi, t.R_u, t.R_v}};
            const double x[3] = {s.psi, s.u, s.v};
            for (int rate = 0; rate < 2; ++rate) {
                const double scale = std::fabs(analytic[rate][0]) + std::fabs(analytic[rate][1]) +
                                     std::fabs(analytic[rate][2]);
                for (int var = 0; var < 3; ++var) {
                    const double h = 1e-6 * std::max(1.0, std::fabs(x[var]));
                    double up[3] = {0, 0, 0}, dn[3] = {0, 0, 0};
                    up[var] = h;
                    dn[var] = -h;
                    const PointTerms a = eval(up[0], up[1], up[2]), b = eval(dn[0], dn[1], dn[2]);
                    const double fa = rate ? a.R : a.Q, fb = rate ? b.R : b.Q;
                    const double fd = (fa - fb) / (2 * h);
                    const double noise = 64 * DBL_EPSILON * (std::fabs(fa) + std::fabs(fb)) / h;
                    EXPECT_NEAR(analytic[rate][var], fd,
                                1e-6 * scale + 1e-6 * std::fabs(fd) + noise + 1e-300)
                        << l.name << " at " << s.name << (rate ? " R" : " Q") << " by var " << var;
                }
            }
        }
    }
}

TEST(SingleLevelSrh, DetailedBalanceWithoutLight) {
    // (u + u0)(v + v0) = 1 exactly at u = v = 0; every emitting level without light, at
    // potentials from ordinary to far beyond the plain products.
    for (const Level& l : kLevels) {
        if (!l.emits || l.g_n != 0 || l.g_p != 0) continue;
        for (double psi = -700.0; psi <= 700.0; psi += 25.0)
            for (const State base : {State{"u0v0", 1e-3, 2e-3, 0, 0, 0, 2.0, 0.5},
                                     State{"unit", 1.0, 1.0, 0, 0, 0, 1.0, 1.0}}) {
                State s = base;
                s.psi = psi;
                const LevelRates r = ratesOf(l, s);
                const CarrierPoint c = carriers(s);
                const auto res = MultilevelPoint(1, &r, 4.0, true, 0, c);
                EXPECT_EQ(res.terms.R, 0.0) << l.name << " psi " << psi;
                EXPECT_TRUE(finite(res.terms)) << l.name << " psi " << psi;
                // Fermi-Dirac occupation: f / (1 - f) = n / n1.
                if (res.occupation[0] > 1e-280 && res.occupation[1] > 1e-280) {
                    const double ratio = c.n() / (r.e_n / r.c_n);
                    EXPECT_NEAR(res.occupation[1] / res.occupation[0], ratio, 1e-12 * ratio)
                        << l.name << " psi " << psi;
                }
            }
    }
    // Light drives net generation in the same state.
    const State s{"equilibrium", 1e-3, 2e-3, 0.0, 0.0, 0.0, 2.0, 0.5};
    const LevelRates lit = ratesOf(kLevels[5], s);
    EXPECT_LT(MultilevelPoint(1, &lit, 1.0, true, 0, carriers(s)).terms.R, 0.0);
}

TEST(SingleLevelSrh, LevelThatCannotReturnTakesNoPart) {
    const State& s = kStates[2];
    // No capture at all, and no way back from the filled state (no hole capture or emission).
    const LevelRates none{0, 0, 1.0, 1.0, 0, 0};
    const LevelRates oneWay{1.0, 0.0, 0.0, 1.0, 0, 0};
    for (const LevelRates& r : {none, oneWay}) {
        const auto res = MultilevelPoint(1, &r, 1.0, true, 0, carriers(s));
        const auto chain = MultilevelChainPoint(1, &r, 1.0, true, 0, carriers(s));
        EXPECT_FALSE(res.active);
        EXPECT_EQ(res.active, chain.active);
        EXPECT_EQ(res.terms.R, 0.0);
        EXPECT_EQ(res.terms.Q, 0.0);
    }
}

}  // namespace

namespace {

// Quasi-Fermi levels some 920 kT apart (a wide-gap window's minority carriers under light well below
// room temperature): (u + u0)(v + v0) = e^(split) is beyond the doubles while both densities and
// their product are not. The rate is the Shockley-Read-Hall rate of those densities, finite, with
// the derivatives by u and v that rate has (n and p linear in u and v); the closed form declines and
// the chain gives it. A split within the doubles keeps the form that vanishes in equilibrium.
TEST(SingleLevelSrh, LevelsFurtherApartThanTheDoublesSpanGiveTheRateOfTheDensities) {
    const State s{"split_920_kT", 1e-150, 1e-150, -100.0, 1e200, 1e200, 1.0, 1.0};
    const CarrierPoint c = carriers(s);
    ASSERT_FALSE(std::isfinite(c.w()));
    const Level& l = kLevels[0];
    const LevelRates r = ratesOf(l, s);
    const double n = c.n(), p = c.p();
    ASSERT_TRUE(std::isfinite(n * p));
    const double D = r.c_n * n + r.c_p * p + r.e_n + r.e_p;
    const double srh = (r.c_n * n * r.c_p * p - r.e_n * r.e_p) / D;
    for (const auto& res : {MultilevelPoint(1, &r, 2.0, true, 0, c), MultilevelChainPoint(1, &r, 2.0, true, 0, c)}) {
        EXPECT_NEAR(res.terms.R, 2.0 * srh, 1e-12 * 2.0 * srh);
        // dR/du = c_n dn/du (c_p p + e_n)(c_p p + e_p) / D^2, dR/dv alike.
        const double Ru = 2.0 * r.c_n * c.dn_du() * (r.c_p * p + r.e_n) * (r.c_p * p + r.e_p) / (D * D);
        const double Rv = 2.0 * r.c_p * c.dp_dv() * (r.c_n * n + r.e_n) * (r.c_n * n + r.e_p) / (D * D);
        EXPECT_NEAR(res.terms.R_u, Ru, 1e-12 * std::fabs(Ru));
        EXPECT_NEAR(res.terms.R_v, Rv, 1e-12 * std::fabs(Rv));
    }
}

}  // namespace
