// VORNA - one-dimensional thin-film device simulator
// The lag of a defect with several charge states against an independent statement of its rate
// equations: the generator matrix K of the chain (dF/dt = K F) linearised and solved densely,
// j omega dF = K dF + dK F, and against the steady-state chain's own derivatives in the limits
// where the states follow the carriers (omega -> 0) or are frozen (omega -> infinity).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "physics/recombination_point.h"
#include "physics/smallsignal_terms.h"

namespace {

using Cplx = std::complex<double>;

struct Point {
    std::vector<ChainLevel> levels;
    double n, p, dn_dU, dp_dV;
};

// Change of the occupations per unit change of psi (c = 0), U (1) and V (2) at angular frequency w,
// from the full generator of the chain; at w = 0 the conservation of the total replaces the
// last equation.
std::vector<Eigen::VectorXcd> occupation_changes(const Point& pt, double w)
{
    const int N = static_cast<int>(pt.levels.size());
    const int M = N + 1;
    auto generator = [&](double n, double p) {
        Eigen::MatrixXd K = Eigen::MatrixXd::Zero(M, M);
        for (int m = 0; m < N; ++m) {
            const ChainLevel& r = pt.levels[m];
            const double up = r.c_n * n + r.e_p, down = r.c_p * p + r.e_n;
            K(m, m) -= up;
            K(m + 1, m) += up;
            K(m + 1, m + 1) -= down;
            K(m, m + 1) += down;
        }
        return K;
    };
    const Eigen::MatrixXd K = generator(pt.n, pt.p);
    // Steady occupations: the null vector of K with unit sum.
    Eigen::MatrixXd A = K;
    A.row(N).setOnes();
    Eigen::VectorXd e = Eigen::VectorXd::Zero(M);
    e(N) = 1.0;
    const Eigen::VectorXd F = A.fullPivLu().solve(e);
    // dK per unit change of n and of p.
    const Eigen::MatrixXd Kn = generator(1.0, 0.0) - generator(0.0, 0.0);
    const Eigen::MatrixXd Kp = generator(0.0, 1.0) - generator(0.0, 0.0);
    const double dn[3] = {pt.n, pt.dn_dU, 0.0};
    const double dp[3] = {-pt.p, 0.0, pt.dp_dV};
    std::vector<Eigen::VectorXcd> out;
    for (int c = 0; c < 3; ++c) {
        Eigen::MatrixXcd S = Cplx(0.0, w) * Eigen::MatrixXcd::Identity(M, M) - K.cast<Cplx>();
        Eigen::VectorXcd rhs = ((Kn * dn[c] + Kp * dp[c]) * F).cast<Cplx>();
        if (w == 0.0) {
            S.row(N).setOnes();
            rhs(N) = 0.0;
        }
        out.push_back(S.fullPivLu().solve(rhs));
    }
    return out;
}

// The charge and the net electron and hole captures that the occupation changes dF make, per
// unit of Nt; q of state m is -m (up to the constant q0, which the conserved total removes).
void responses(const Point& pt, const std::vector<Eigen::VectorXcd>& dF, const Eigen::VectorXd& F, int c, Cplx& Q,
               Cplx& Rn, Cplx& Rp)
{
    const double dn[3] = {pt.n, pt.dn_dU, 0.0};
    const double dp[3] = {-pt.p, 0.0, pt.dp_dV};
    Q = Rn = Rp = 0.0;
    for (int m = 0; m <= static_cast<int>(pt.levels.size()); ++m) Q -= static_cast<double>(m) * dF[c](m);
    for (int m = 0; m < static_cast<int>(pt.levels.size()); ++m) {
        const ChainLevel& r = pt.levels[m];
        Rn += r.c_n * (dn[c] * F(m) + pt.n * dF[c](m)) - r.e_n * dF[c](m + 1);
        Rp += r.c_p * (dp[c] * F(m + 1) + pt.p * dF[c](m + 1)) - r.e_p * dF[c](m);
    }
}

Eigen::VectorXd steady(const Point& pt)
{
    const int N = static_cast<int>(pt.levels.size());
    Eigen::VectorXd F(N + 1);
    F(0) = 1.0;
    for (int m = 0; m < N; ++m) {
        const ChainLevel& r = pt.levels[m];
        F(m + 1) = F(m) * (r.c_n * pt.n + r.e_p) / (r.c_p * pt.p + r.e_n);
    }
    return F / F.sum();
}

const std::vector<Point> kPoints = {
    // Two levels of an amphoteric defect, carriers of comparable size.
    {{{1.0, 2.0, 0.3, 0.1}, {0.5, 3.0, 2.0, 0.01}}, 2.0, 0.5, 1.3, 0.8},
    // Three levels, the states many decades apart (n-type, a deep and two shallow transitions).
    {{{10.0, 1.0, 1e-6, 1e-3}, {2.0, 4.0, 1e-2, 1e-5}, {1.0, 1.0, 5.0, 1e-8}}, 1e3, 1e-4, 7.0, 3e-2},
    // Four levels, light emission on both sides.
    {{{1.0, 1.0, 0.2, 0.2}, {3.0, 0.3, 0.05, 0.6}, {0.4, 2.0, 1.0, 0.1}, {1.0, 5.0, 0.02, 0.3}}, 0.7, 1.5, 0.9, 1.1},
};

// The steady-state chain's charge derivatives at the point, per unit change of psi, U and V, as the
// DC solve forms them; false where the chain is not active.
bool SteadyChargeDerivatives(const Point& pt, std::array<double, 3>& dQ)
{
    const int N = static_cast<int>(pt.levels.size());
    LevelRates rates[4];
    for (int m = 0; m < N; ++m)
        rates[m] = LevelRates{pt.levels[m].c_n, pt.levels[m].c_p, pt.levels[m].e_n, pt.levels[m].e_p, 0.0, 0.0};
    CarrierPoint c;
    c.Fn = pt.dn_dU;
    c.Fp = pt.dp_dV;
    c.u = pt.n / pt.dn_dU - 1.0;
    c.v = pt.p / pt.dp_dV - 1.0;
    const MultilevelPointResult dc = MultilevelChainPoint(N, rates, 1.0, true, 0, c);
    dQ = {dc.terms.Q_psi, dc.terms.Q_u, dc.terms.Q_v};
    return dc.active;
}

}  // namespace

// The dynamic part added by AddChainDynamics is the full response at omega less the one at 0, both
// from the generator of the chain, at frequencies below, near and far above its rates; the
// charge follows the difference of the captures, j omega dQ = -(dRn - dRp).
TEST(SmallSignalChain, LagEqualsTheLinearisedRateEquations)
{
    for (std::size_t k = 0; k < kPoints.size(); ++k) {
        const Point& pt = kPoints[k];
        const int N = static_cast<int>(pt.levels.size());
        const Eigen::VectorXd F = steady(pt);
        const auto quasi = occupation_changes(pt, 0.0);
        for (double w : {1e-3, 0.5, 4.0, 1e4}) {
            RecACTerms::Row dQ{}, dRn{}, dRp{};
            const double Nt = 2.5, weight = 0.4;
            AddChainDynamics(N, pt.levels.data(), Nt, pt.n, pt.p, pt.dn_dU, pt.dp_dV, true, w, weight, dQ, dRn, dRp);
            const auto full = occupation_changes(pt, w);
            for (int c = 0; c < 3; ++c) {
                Cplx Q0, Rn0, Rp0, Q, Rn, Rp;
                responses(pt, quasi, F, c, Q0, Rn0, Rp0);
                responses(pt, full, F, c, Q, Rn, Rp);
                const double s = Nt * weight;
                const double size = std::abs(Q0) + std::abs(Rn0) + std::abs(Rp0);
                EXPECT_LT(std::abs(dQ[c] - s * (Q - Q0)), 1e-9 * s * size) << k << " w " << w << " c " << c;
                EXPECT_LT(std::abs(dRn[c] - s * (Rn - Rn0)), 1e-9 * s * size) << k << " w " << w << " c " << c;
                EXPECT_LT(std::abs(dRp[c] - s * (Rp - Rp0)), 1e-9 * s * size) << k << " w " << w << " c " << c;
                // Quasi-statically both captures are equal; at omega the charge takes the difference.
                EXPECT_LT(std::abs(Cplx(0.0, w) * s * Q0 + Cplx(0.0, w) * dQ[c] + (dRn[c] - dRp[c])),
                          1e-9 * (1.0 + w) * s * size);
            }
        }
    }
}

// Far below its rates the chain follows the carriers (nothing is added to the steady-state
// derivatives); far above them it is frozen: its charge no longer changes, so the dynamic part is
// minus the steady-state chain's own charge derivative. A neutral defect has no charge part.
// One level gives the closed form of the single-level lag.
TEST(SmallSignalChain, LimitsAndTheSingleLevel)
{
    for (std::size_t k = 0; k < kPoints.size(); ++k) {
        const Point& pt = kPoints[k];
        const int N = static_cast<int>(pt.levels.size());
        std::array<double, 3> dQdc;
        ASSERT_TRUE(SteadyChargeDerivatives(pt, dQdc));
        RecACTerms::Row slow{}, fast{}, neutral{}, dRn{}, dRp{};
        AddChainDynamics(N, pt.levels.data(), 1.0, pt.n, pt.p, pt.dn_dU, pt.dp_dV, true, 1e-12, 1.0, slow, dRn, dRp);
        for (int i = 0; i < 3; ++i) EXPECT_LT(std::abs(slow[i]) + std::abs(dRn[i]) + std::abs(dRp[i]), 1e-9) << k;
        dRn = dRp = RecACTerms::Row{};
        AddChainDynamics(N, pt.levels.data(), 1.0, pt.n, pt.p, pt.dn_dU, pt.dp_dV, true, 1e12, 1.0, fast, dRn, dRp);
        AddChainDynamics(N, pt.levels.data(), 1.0, pt.n, pt.p, pt.dn_dU, pt.dp_dV, false, 1e12, 1.0, neutral, dRn,
                         dRp);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(fast[i].real(), -dQdc[i], 1e-8 * (std::fabs(dQdc[i]) + 1e-3)) << k << " " << i;
            EXPECT_EQ(neutral[i], Cplx(0.0)) << k;
        }
    }
    // One level: the same as the closed form, at a table of frequencies.
    const ChainLevel one{1.0, 2.0, 0.3, 0.1};
    for (double w : {0.01, 1.0, 100.0}) {
        RecACTerms::Row q1{}, n1{}, p1{}, q2{}, n2{}, p2{};
        AddChainDynamics(1, &one, 3.0, 2.0, 0.5, 1.3, 0.8, true, w, 0.5, q1, n1, p1);
        AddLevelDynamics(3.0, one.c_n, one.c_p, one.e_n, one.e_p, 2.0, 0.5, 1.3, 0.8, true, w, 0.5, q2, n2, p2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_LT(std::abs(q1[i] - q2[i]), 1e-12 * (1.0 + std::abs(q2[i]))) << w;
            EXPECT_LT(std::abs(n1[i] - n2[i]), 1e-12 * (1.0 + std::abs(n2[i]))) << w;
            EXPECT_LT(std::abs(p1[i] - p2[i]), 1e-12 * (1.0 + std::abs(p2[i]))) << w;
        }
    }
}

// Charge is conserved at every point and frequency: what a charged chain captures in electrons
// less holes is the change of its charge, the quasi-static part (the steady-state derivative) and
// the lag together, dR_n - dR_p = -j omega (dQ_0 + dQ). A neutral defect holds no charge, so it
// cannot lag: its electron and hole capture stay equal and it adds nothing at any frequency.
TEST(SmallSignalChain, CaptureImbalanceIsTheChangeOfCharge)
{
    for (std::size_t k = 0; k < kPoints.size(); ++k) {
        const Point& pt = kPoints[k];
        const int N = static_cast<int>(pt.levels.size());
        std::array<double, 3> dQ0;
        ASSERT_TRUE(SteadyChargeDerivatives(pt, dQ0));
        for (double w : {1e-3, 1.0, 1e3}) {
            RecACTerms::Row dQ{}, dRn{}, dRp{}, q{}, rn{}, rp{};
            AddChainDynamics(N, pt.levels.data(), 1.0, pt.n, pt.p, pt.dn_dU, pt.dp_dV, true, w, 1.0, dQ, dRn, dRp);
            for (int i = 0; i < 3; ++i) {
                const double size = std::abs(dRn[i]) + std::abs(dRp[i]) + w * std::fabs(dQ0[i]) + 1e-12;
                EXPECT_LT(std::abs(dRn[i] - dRp[i] + Cplx(0.0, w) * (dQ0[i] + dQ[i])), 1e-8 * size) << k << " " << w;
            }
            const ChainLevel& one = pt.levels[0];
            AddChainDynamics(N, pt.levels.data(), 1.0, pt.n, pt.p, pt.dn_dU, pt.dp_dV, false, w, 1.0, q, rn, rp);
            AddLevelDynamics(1.0, one.c_n, one.c_p, one.e_n, one.e_p, pt.n, pt.p, pt.dn_dU, pt.dp_dV, false, w, 1.0,
                             q, rn, rp);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(std::abs(q[i]) + std::abs(rn[i]) + std::abs(rp[i]), 0.0) << k << " " << w;
        }
    }
}
