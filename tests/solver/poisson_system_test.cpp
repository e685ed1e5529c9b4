// VORNA - one-dimensional thin-film device simulator
// The Poisson rows on plain arrays: Jacobian against central differences of the residual, and
// the layered elimination against a dense solve.
#include "solver/poisson_system.h"

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

namespace {

// A three-layer fixture with graded permittivity, a non-uniform mesh with double points at the
// interfaces, Boltzmann carriers (rho = cp e^-psi - cn e^psi + D) and an interface charge that
// depends linearly on the potential of its left point.
struct Fixture {
    int n = 0;
    int m = 0;
    std::vector<int> first, last;
    std::vector<double> x, h, eps, lambda, N, Qa, Qb, Qif, dQif, cn, cp, D;
    PoissonGrid g;

    explicit Fixture(int box, int layers = 3)
    {
        m = layers;
        const int per_layer[3] = {9, 7, 11};  // at most three layers
        const double thick[3] = {0.3, 0.2, 0.5};
        double x0 = 0.0;
        for (int k = 0; k < m; ++k) {
            first.push_back(n);
            for (int i = 0; i < per_layer[k]; ++i) {
                const double s = double(i) / (per_layer[k] - 1);
                x.push_back(x0 + thick[k] * s * s * (3.0 - 2.0 * s));  // dense at both edges
                ++n;
            }
            last.push_back(n - 1);
            x0 += thick[k];
        }
        for (int i = 0; i + 1 < n; ++i) h.push_back(x[i + 1] - x[i]);
        for (int i = 0; i < n; ++i) {
            eps.push_back(8.0 + 3.0 * x[i] + (i % 3) * 0.2);
            cn.push_back(1e-3 * (1.0 + 0.1 * (i % 5)));
            cp.push_back(2e-3 * (1.0 + 0.1 * (i % 4)));
            const int layer = i < last[0] ? 0 : (m > 1 && i <= last[1] ? 1 : 2);
            D.push_back(layer == 0 ? -1.0 : (layer == 1 ? 0.1 : 0.8));
        }
        lambda = {2e-4, 5e-3, 1e-3};
        N = {1e22, 1e20, 5e21};
        Qa = {1e-3, -2e-3};
        Qb = {-4e-4, 7e-4};
        Qif.resize(2);
        dQif.resize(2);
        g.n = n;
        g.m = m;
        g.first_point = first.data();
        g.last_point = last.data();
        g.h = h.data();
        g.eps = eps.data();
        g.poisson_factor = lambda.data();
        g.density = N.data();
        g.Qif = Qif.data();
        g.dQif = dQif.data();
        g.length = 2e-6;
        g.Vt = 0.0259;
        g.box_weighting = box;
    }

    // rho, drho and the interface charges at a potential.
    void charges(const std::vector<double>& psi, std::vector<double>& rho, std::vector<double>& drho)
    {
        rho.resize(n);
        drho.resize(n);
        for (int i = 0; i < n; ++i) {
            rho[i] = cp[i] * std::exp(-psi[i]) - cn[i] * std::exp(psi[i]) + D[i];
            drho[i] = -cp[i] * std::exp(-psi[i]) - cn[i] * std::exp(psi[i]);
        }
        for (int k = 0; k + 1 < m; ++k) {
            Qif[k] = Qa[k] + Qb[k] * psi[last[k]];
            dQif[k] = Qb[k];
        }
    }

    std::vector<double> residual(const std::vector<double>& psi)
    {
        std::vector<double> rho, drho, F(n);
        charges(psi, rho, drho);
        poisson_residual(g, psi.data(), rho.data(), F.data());
        return F;
    }
};

std::vector<double> random_potential(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-3.0, 3.0);
    std::vector<double> psi(n);
    for (double& p : psi) p = d(gen);
    return psi;
}

}  // namespace

class PoissonJacobian : public ::testing::TestWithParam<int> {};

TEST_P(PoissonJacobian, IsMinusTheDerivativeOfTheResidual)
{
    Fixture f(GetParam());
    const std::vector<double> psi = random_potential(f.n, 7);
    std::vector<double> rho, drho;
    f.charges(psi, rho, drho);
    TriMatrix A = trimatrix(f.n);
    std::vector<double> extra(f.m, 0.0);
    poisson_jacobian(f.g, drho.data(), A, extra.data());

    // Dense Jacobian from the tridiagonal rows plus the interface elements.
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(f.n, f.n);
    for (int j = 0; j < f.n; ++j) {
        if (j > 0) J(j, j - 1) = A[j][0];
        J(j, j) = A[j][1];
        if (j + 1 < f.n) J(j, j + 1) = A[j][2];
    }
    for (int k = 0; k + 1 < f.m; ++k) J(f.last[k], f.last[k] + 2) = extra[k];
    EXPECT_EQ(extra[f.m - 1], 0.0);

    // The contact rows fix the potential there: unit rows with a zero residual.
    const std::vector<double> F = f.residual(psi);
    EXPECT_EQ(F[0], 0.0);
    EXPECT_EQ(F[f.n - 1], 0.0);
    EXPECT_EQ(J.row(0).sum(), 1.0);
    EXPECT_EQ(J(0, 0), 1.0);
    EXPECT_EQ(J.row(f.n - 1).sum(), 1.0);
    EXPECT_EQ(J(f.n - 1, f.n - 1), 1.0);

    const double step = 1e-6;
    for (int c = 0; c < f.n; ++c) {
        std::vector<double> pp = psi, pm = psi;
        pp[c] += step;
        pm[c] -= step;
        const std::vector<double> Fp = f.residual(pp), Fm = f.residual(pm);
        for (int r = 1; r + 1 < f.n; ++r) {
            const double fd = -(Fp[r] - Fm[r]) / (2.0 * step);
            const double scale = std::fmax(1.0, std::fabs(J(r, r)));
            EXPECT_NEAR(J(r, c), fd, 1e-6 * scale) << "row " << r << " column " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BoxWeighting, PoissonJacobian, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST(PoissonResidual, UniformFieldFreeLayerHasZeroResidual)
{
    // One layer, constant permittivity, no charge, linear potential: every row vanishes.
    Fixture f(1);
    const int n = 12;
    std::vector<int> first = {0}, last = {n - 1};
    std::vector<double> h(n - 1), eps(n, 9.0), rho(n, 0.0), psi(n), F(n, 1.0);
    double x = 0.0;
    for (int i = 0; i < n; ++i) {
        psi[i] = 3.0 * x;
        if (i + 1 < n) {
            h[i] = 0.05 + 0.01 * i;
            x += h[i];
        }
    }
    f.g.n = n;
    f.g.m = 1;
    f.g.first_point = first.data();
    f.g.last_point = last.data();
    f.g.h = h.data();
    f.g.eps = eps.data();
    poisson_residual(f.g, psi.data(), rho.data(), F.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(F[i], 0.0, 1e-13) << "row " << i;
}

class PoissonUpdate : public ::testing::TestWithParam<int> {};

TEST_P(PoissonUpdate, EqualsDenseSolve)
{
    const int m = GetParam();
    Fixture f(1, m);
    const std::vector<double> psi = random_potential(f.n, 11 + m);
    std::vector<double> rho, drho;
    f.charges(psi, rho, drho);
    TriMatrix A = trimatrix(f.n);
    std::vector<double> extra(m, 0.0);
    poisson_jacobian(f.g, drho.data(), A, extra.data());
    std::vector<double> F = f.residual(psi);

    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(f.n, f.n);
    Eigen::VectorXd b(f.n);
    for (int j = 0; j < f.n; ++j) {
        if (j > 0) J(j, j - 1) = A[j][0];
        J(j, j) = A[j][1];
        if (j + 1 < f.n) J(j, j + 1) = A[j][2];
        b(j) = F[j];
    }
    for (int k = 0; k + 1 < m; ++k) J(f.last[k], f.last[k] + 2) = extra[k];
    const Eigen::VectorXd ref = J.fullPivLu().solve(b);

    std::vector<double> delta(f.n, 0.0);
    ASSERT_EQ(solve_poisson_update(f.n, m, f.first.data(), f.last.data(), A, extra.data(), F.data(),
                                   delta.data()),
              0);
    for (int j = 0; j < f.n; ++j)
        EXPECT_NEAR(delta[j], ref(j), 1e-10 * std::fmax(1.0, ref.cwiseAbs().maxCoeff())) << j;
    EXPECT_EQ(delta[0], 0.0);
    EXPECT_EQ(delta[f.n - 1], 0.0);
    // The continuity row of each double point makes both potentials move together.
    for (int k = 0; k + 1 < m; ++k) {
        const int l = f.last[k];
        EXPECT_NEAR(psi[l] + delta[l], psi[l + 1] + delta[l + 1], 1e-10);
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, PoissonUpdate, ::testing::Values(1, 2, 3));

TEST(PoissonUpdate, InterfaceElementAtEveryRowPositionEqualsDenseSolve)
{
    // The rows are scaled several at a time, and the last row of a layer, which carries the
    // interface element, together with its own: wherever that row falls among the others, the
    // update must solve the system with the element in place.
    const int n = 13;
    for (int p = 1; p + 2 < n; ++p) {
        std::vector<int> first = {0, p + 1}, last = {p, n - 1};
        TriMatrix A = trimatrix(n);
        std::vector<double> F(n), extra = {0.3 + 0.01 * p, 0.0}, delta(n, 0.0);
        Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
        Eigen::VectorXd b(n);
        for (int j = 0; j < n; ++j) {
            // Rows of very different sizes, so that every row's own scale matters.
            const double size = std::pow(10.0, (j * 7) % 5 - 2);
            A[j][0] = j > 0 ? -size * (1.0 + 0.1 * j) : 0.0;
            A[j][2] = j + 1 < n ? -size * (0.5 + 0.05 * j) : 0.0;
            A[j][1] = size * (4.0 + 0.2 * j);
            F[j] = size * std::sin(1.0 + j);
            if (j > 0) J(j, j - 1) = A[j][0];
            J(j, j) = A[j][1];
            if (j + 1 < n) J(j, j + 1) = A[j][2];
            b(j) = F[j];
        }
        extra[0] *= std::fabs(A[p][1]);
        J(p, p + 2) = extra[0];
        const Eigen::VectorXd ref = J.fullPivLu().solve(b);
        ASSERT_EQ(solve_poisson_update(n, 2, first.data(), last.data(), A, extra.data(), F.data(), delta.data()), 0)
            << "interface after row " << p;
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(delta[j], ref(j), 1e-12 * ref.cwiseAbs().maxCoeff()) << "interface after row " << p << ", row " << j;
    }
}

TEST(PoissonUpdate, ZeroPivotIsReportedNotPropagated)
{
    const int n = 4;
    std::vector<int> first = {0}, last = {n - 1};
    TriMatrix A = trimatrix(n);
    std::vector<double> F = {0.0, 1.0, 1.0, 0.0}, delta(n, 0.0), extra(1, 0.0);
    A[0][1] = 1.0;
    A[3][1] = 1.0;
    // Row 1 is all zero: its scaling yields non-numbers and the pivot test must catch it.
    A[2][0] = 1.0;
    A[2][1] = 2.0;
    F[1] = 0.0;
    EXPECT_EQ(solve_poisson_update(n, 1, first.data(), last.data(), A, extra.data(), F.data(),
                                   delta.data()),
              -1);
}
