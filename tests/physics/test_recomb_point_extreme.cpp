// The multi-level defect chain far from the intrinsic point: wide-gap material at low
// temperature puts the states of a defect more than the range of a double apart. Every output
// must stay finite, the occupations must still sum to one and follow detailed balance, and the
// derivatives must still match central differences.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "physics/recombination_point.h"

namespace {

struct Op {
    const char* name;
    double Fn, Fp, psi, u, v;  // u0 = v0 = 1
};

CarrierPoint carriers(const Op& o, double dpsi = 0, double du = 0, double dv = 0) {
    CarrierPoint c;
    c.Fn = o.Fn;
    c.Fp = o.Fp;
    c.expPsi = std::exp(o.psi + dpsi);
    c.expMinPsi = std::exp(-(o.psi + dpsi));
    c.u = o.u + du;
    c.v = o.v + dv;
    return c;
}

// Very many electrons and almost no holes, the reverse, and a nearly empty wide-gap layer, in
// equilibrium, under injection and under extraction.
const std::vector<Op> kExtremeOps = {
    {"electrons_1e78", 1.0, 1.0, 180.0, 0.0, 0.0},
    {"electrons_1e78_injection", 1.0, 1.0, 180.0, 2.0, 5.0},
    {"electrons_1e78_extraction", 1.0, 1.0, 180.0, -0.5, -0.9},
    {"electrons_1e282", 1.0, 1.0, 650.0, 0.0, 3.0},
    {"holes_1e78", 1.0, 1.0, -180.0, 0.0, 0.0},
    {"holes_1e78_injection", 1.0, 1.0, -180.0, 4.0, 1.0},
    {"holes_1e282_extraction", 1.0, 1.0, -650.0, -0.7, -0.2},
    {"wide_gap_depleted", 1e-140, 1e-140, 0.0, 0.0, 0.0},
    {"wide_gap_lit", 1e-140, 1e-140, 20.0, 1e30, 1e20},
};

// Level k of an N-level defect with its emission coefficients in detailed balance with
// degeneracy g_k = (N - k)/(k + 1): e_n = c_n n1 / g, e_p = c_p g p1, n1 p1 = Fn Fp. The
// levels sit at n1 = scale * spread^k around the intrinsic density.
struct Defect {
    const char* name;
    int levels;
    int q0;
    double scale, spread;
    double light;  // optical emission of each level
};

const std::vector<Defect> kDefects = {
    {"one_mid", 1, 0, 1.0, 1.0, 0.0},
    {"two_shallow_deep", 2, 1, 1e-20, 1e30, 0.0},
    {"three_spread", 3, 2, 1e-5, 1e3, 0.0},
    {"four_equal", 4, 3, 1.0, 1.0, 0.0},
    {"four_wide", 4, 1, 1e-60, 1e40, 0.0},
    {"four_lit", 4, 2, 1.0, 1e2, 1e-3},
};

double degeneracy(int n, int k) { return double(n - k) / double(k + 1); }

std::vector<LevelRates> ratesOf(const Defect& d, const Op& o) {
    const double ni = std::sqrt(o.Fn * o.Fp);
    std::vector<LevelRates> r;
    for (int k = 0; k < d.levels; ++k) {
        const double n1 = ni * d.scale * std::pow(d.spread, k);
        const double p1 = o.Fn * o.Fp / n1;
        const double g = degeneracy(d.levels, k);
        const double cn = 1.0 + k, cp = 2.0 / (1.0 + k);
        r.push_back(LevelRates{cn, cp, cn * n1 / g, cp * g * p1, d.light * ni, 2 * d.light * ni});
    }
    return r;
}

MultilevelPointResult eval(const Defect& d, const std::vector<LevelRates>& r, const CarrierPoint& c) {
    return MultilevelPoint(d.levels, r.data(), 3.0, true, d.q0, c);
}

bool finite(const PointTerms& t) {
    for (double x : {t.Q, t.Q_psi, t.Q_u, t.Q_v, t.R, t.R_psi, t.R_u, t.R_v})
        if (!std::isfinite(x)) return false;
    return true;
}

TEST(MultilevelSrhExtreme, FiniteOutputsAndOccupationsSumToOne) {
    for (const Defect& d : kDefects)
        for (const Op& o : kExtremeOps) {
            const std::string at = std::string(d.name) + " at " + o.name;
            const auto r = ratesOf(d, o);
            const auto res = eval(d, r, carriers(o));
            ASSERT_TRUE(res.active) << at;
            EXPECT_TRUE(finite(res.terms)) << at;
            double sum = 0;
            for (int k = 0; k <= d.levels; ++k) {
                EXPECT_TRUE(res.occupation[k] >= 0.0 && res.occupation[k] <= 1.0) << at << " state " << k;
                sum += res.occupation[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-14) << at;
            // The charge is that of the occupied states: between the extreme charge states.
            EXPECT_LE(res.terms.Q, 3.0 * d.q0 + 1e-12) << at;
            EXPECT_GE(res.terms.Q, 3.0 * (d.q0 - d.levels) - 1e-12) << at;
        }
}

// With many electrons the defect ends in its most negative state, with many holes in its most
// positive one.
TEST(MultilevelSrhExtreme, CarriersFillTheEndOfTheChain) {
    const Defect& d = kDefects[3];  // four levels at the intrinsic density
    const auto electrons = eval(d, ratesOf(d, kExtremeOps[0]), carriers(kExtremeOps[0]));
    const auto holes = eval(d, ratesOf(d, kExtremeOps[4]), carriers(kExtremeOps[4]));
    EXPECT_EQ(electrons.occupation[4], 1.0);
    EXPECT_EQ(holes.occupation[0], 1.0);
    EXPECT_NEAR(electrons.terms.Q, 3.0 * (d.q0 - 4), 1e-12);
    EXPECT_NEAR(holes.terms.Q, 3.0 * d.q0, 1e-12);
}

// In equilibrium the rate vanishes and neighbouring states follow Fermi-Dirac statistics,
// b_{k+1} / b_k = g_k n / n1_k, over a sweep of the potential that crosses from ordinary
// points into ones whose plain products would overflow in either direction.
TEST(MultilevelSrhExtreme, DetailedBalanceAcrossTheWholeRange) {
    const Defect d{"four_close", 4, 2, 1e-3, 1e2, 0.0};
    for (double psi = -700.0; psi <= 700.0; psi += 12.5) {
        const Op o{"sweep", 1.0, 1.0, psi, 0.0, 0.0};
        const auto r = ratesOf(d, o);
        const CarrierPoint c = carriers(o);
        const auto res = eval(d, r, c);
        EXPECT_EQ(res.terms.R, 0.0) << "psi " << psi;
        EXPECT_TRUE(finite(res.terms)) << "psi " << psi;
        for (int k = 0; k < d.levels; ++k) {
            if (res.occupation[k] < 1e-280 || res.occupation[k + 1] < 1e-280) continue;
            const double n1 = d.scale * std::pow(d.spread, k);
            const double fd = degeneracy(d.levels, k) * c.n() / n1;
            EXPECT_NEAR(res.occupation[k + 1] / res.occupation[k], fd, 1e-11 * fd)
                << "psi " << psi << " level " << k;
        }
    }
}

// Central difference in psi, u or v (0, 1, 2) with a step relative to the variable, and the
// noise floor that rounding of the function values puts under it.
struct Difference {
    double value, noise;
};

Difference central(const Defect& d, const std::vector<LevelRates>& r, const Op& o, int var, bool rate) {
    const double x[3] = {o.psi, o.u, o.v};
    const double h = 1e-6 * std::max(1.0, std::fabs(x[var]));
    double up[3] = {0, 0, 0}, dn[3] = {0, 0, 0};
    up[var] = h;
    dn[var] = -h;
    const auto a = eval(d, r, carriers(o, up[0], up[1], up[2])).terms;
    const auto b = eval(d, r, carriers(o, dn[0], dn[1], dn[2])).terms;
    const double fa = rate ? a.R : a.Q, fb = rate ? b.R : b.Q;
    return {(fa - fb) / (2 * h), 64 * DBL_EPSILON * (std::fabs(fa) + std::fabs(fb)) / h};
}

TEST(MultilevelSrhExtreme, JacobianMatchesCentralDifferences) {
    for (const Defect& d : kDefects)
        for (const Op& o : kExtremeOps) {
            // The emission densities are held fixed while the carriers move.
            const auto r = ratesOf(d, o);
            const PointTerms t = eval(d, r, carriers(o)).terms;
            const double analytic[2][3] = {{t.Q_psi, t.Q_u, t.Q_v}, {t.R_psi, t.R_u, t.R_v}};
            for (int rate = 0; rate < 2; ++rate) {
                const double scale =
                    std::fabs(analytic[rate][0]) + std::fabs(analytic[rate][1]) + std::fabs(analytic[rate][2]);
                for (int var = 0; var < 3; ++var) {
                    const Difference fd = central(d, r, o, var, rate == 1);
                    EXPECT_NEAR(analytic[rate][var], fd.value,
                                1e-6 * scale + 1e-6 * std::fabs(fd.value) + fd.noise + 1e-300)
                        << d.name << " at " << o.name << (rate ? " R" : " Q") << " by var " << var;
                }
            }
        }
}

// No electrons at all (u = -u0) and a level that cannot emit holes: the state beyond it is
// exactly empty, behind a first level whose ratio alone exceeds the range of the plain chain.
// Its occupation still grows with u at the rate the level's electron capture sets; checked
// against a one-sided difference, since n < 0 lies outside the domain.
TEST(MultilevelSrhExtreme, EmptyStateBehindADominantOneKeepsItsDerivative) {
    const Op o{"no_electrons", 1e-280, 1.0, 650.0, -1.0, 0.0};  // dn/du = 1e-280 e^650 ~ 100
    const LevelRates r[2] = {LevelRates{1.0, 1.0, 1e-150, 1e150, 0, 0},
                             LevelRates{2.0, 0.0, 3e-5, 0.0, 0, 0}};
    const auto at = [&](double du) { return MultilevelPoint(2, r, 1.0, true, 0, carriers(o, 0, du, 0)); };
    const auto res = at(0.0);
    ASSERT_TRUE(res.active);
    EXPECT_TRUE(finite(res.terms));
    EXPECT_EQ(res.occupation[2], 0.0);
    EXPECT_NEAR(res.occupation[1], 1.0, 1e-14);
    const double h = 1e-12;
    const double fd = (at(h).terms.Q - res.terms.Q) / h;
    // Q = -b1 - 2 b2 with b0 negligible: dQ/du = -db2/du = -(c_n dn/du / e_n) b1.
    const double expected = -2.0 * 1e-280 * std::exp(650.0) / 3e-5;
    EXPECT_NEAR(res.terms.Q_u, expected, 1e-9 * std::fabs(expected));
    EXPECT_NEAR(fd, expected, 1e-4 * std::fabs(expected));
}

}  // namespace

// A gap more than some 708 kT wide puts the intrinsic density squared, Fn Fp, below the normal doubles
// while the densities themselves, and the rate, which scales with the scarcer one, are not: the
// absorber's electrons of a cell in the dark far below room temperature. A single level then
// recombines at Shockley-Read-Hall's rate Nt c_n c_p (n p - ni^2) / (c_n n + c_p p + e_n + e_p), ni^2
// far below n p, with its derivatives by u and v; in equilibrium (u = v = 0) nothing at all.
TEST(SingleLevelSrhBelowTheDoubles, RateIsShockleyReadHallsFromTheDensities) {
    const struct {
        const char* name;
        Op op;
    } cases[] = {
        {"scarce_electrons", {"", 1e-300, 1e-100, 0.0, 1e50, 1e20}},
        {"scarce_holes", {"", 1e-100, 1e-300, 0.0, 1e20, 1e50}},
        {"both_scarce", {"", 1e-200, 1e-200, 10.0, 1e150, 1e150}},
    };
    const double Nt = 3.0, cn = 1.0, cp = 2.0;
    // Within 1e-12 of the expected value; a value below the normal doubles (a derivative by the
    // plentiful carrier, the scarce one's share squared) is below them in the result too.
    const auto agrees = [](double got, double expected) {
        if (std::fabs(expected) < DBL_MIN) return std::fabs(got) < DBL_MIN;
        return std::fabs(got / expected - 1.0) <= 1e-12;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Op& o = k.op;
        ASSERT_LT(o.Fn * o.Fp, DBL_MIN);
        // A level 5 kT below the intrinsic one: n1 p1 = Fn Fp, each formed without their product.
        const double n1 = std::sqrt(o.Fn) * std::sqrt(o.Fp) * std::exp(-5.0);
        const double p1 = o.Fn / n1 * o.Fp;
        const LevelRates r{cn, cp, cn * n1, cp * p1, 0.0, 0.0};
        for (const bool equilibrium : {false, true}) {
            SCOPED_TRACE(equilibrium ? "equilibrium" : "biased");
            const CarrierPoint c = equilibrium ? carriers(Op{"", o.Fn, o.Fp, o.psi, 0.0, 0.0}) : carriers(o);
            const double n = c.n(), p = c.p();
            ASSERT_GE(std::min(n, p), DBL_MIN);
            const double D = cn * n + cp * p + r.e_n + r.e_p;
            const double R = equilibrium ? 0.0 : Nt * (cn * n) * (cp * p / D);
            const double R_u = Nt * cn * c.dn_du() * ((cp * p + r.e_n) / D) * ((cp * p + r.e_p) / D);
            const double R_v = Nt * cp * c.dp_dv() * ((cn * n + r.e_n) / D) * ((cn * n + r.e_p) / D);
            // The chain, and the single-level entry, whose closed form would take the rate from Fn Fp.
            for (const MultilevelPointResult& res :
                 {MultilevelChainPoint(1, &r, Nt, true, 0, c), MultilevelPoint(1, &r, Nt, true, 0, c)}) {
                ASSERT_TRUE(res.active);
                if (equilibrium) EXPECT_EQ(res.terms.R, 0.0);
                else EXPECT_PRED2(agrees, res.terms.R, R);
                EXPECT_PRED2(agrees, res.terms.R_u, R_u);
                EXPECT_PRED2(agrees, res.terms.R_v, R_v);
            }
        }
    }
}
