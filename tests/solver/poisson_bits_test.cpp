// VORNA - one-dimensional thin-film device simulator
// The potential rows and their elimination run as loops the compiler vectorises, with the rows
// between interfaces swept in one piece: every result must carry the very bits of the plain
// row-by-row algorithm below, whatever the number of rows, the layers and the values (zeros,
// infinities and non-numbers among them).
#include "solver/poisson_system.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/physical_constants.h"

namespace {

// The plain algorithm, one row at a time.
namespace plain {

void scale_row(int j, int m, const int* last_point, TriMatrix& A, double* extra, double* F)
{
    double s = std::fabs(A[j][0]);
    s = std::fmax(s, std::fabs(A[j][1]));
    s = std::fmax(s, std::fabs(A[j][2]));
    s = std::fmax(s, std::fabs(F[j]));
    for (int k = 0; k < m; ++k) {
        if (last_point[k] == j) {
            s = std::fmax(s, std::fabs(extra[k]));
            extra[k] /= s;
            break;
        }
    }
    const double inv = 1.0 / s;
    A[j][0] *= inv;
    A[j][1] *= inv;
    A[j][2] *= inv;
    F[j] *= inv;
}

int solve(int n, int m, const int* first_point, const int* last_point, TriMatrix& A, double* extra, double* F,
          double* delta)
{
    std::vector<double> gamma(n + 1, 0.0), eint(m, 0.0);
    for (int j = 0; j < n; ++j) scale_row(j, m, last_point, A, extra, F);
    if (!(A[0][1] != 0.0) || !std::isfinite(A[0][1])) return -1;
    double inv_beta = 1.0 / A[0][1];
    delta[0] = F[0] * inv_beta;
    for (int k = 0; k < m; ++k) {
        eint[k] = 0.0;
        for (int j = first_point[k]; j <= last_point[k]; ++j) {
            if (j == 0) continue;
            gamma[j] = A[j - 1][2] * inv_beta;
            if (k > 0 && j == first_point[k] + 1) gamma[j] -= eint[k - 1] * A[j - 1][0] * inv_beta;
            const double beta = A[j][1] - A[j][0] * gamma[j];
            if (!(beta != 0.0) || !std::isfinite(beta)) return -1;
            inv_beta = 1.0 / beta;
            delta[j] = (F[j] - A[j][0] * delta[j - 1]) * inv_beta;
            if (k < m - 1 && j == last_point[k]) eint[k] = extra[k] * inv_beta;
        }
    }
    for (int k = m - 1; k >= 0; --k) {
        for (int j = last_point[k]; j >= first_point[k]; --j) {
            if (j < n - 1) delta[j] -= gamma[j + 1] * delta[j + 1];
            if (j == last_point[k] && k < m - 1) delta[j] -= eint[k] * delta[j + 2];
        }
    }
    return 0;
}

double residual_row(double hl, double hr, double el, double ej, double er, double pl, double pj, double pr, double r,
                    double epsbar, double lambda)
{
    const double hs = hl + hr;
    return r * hs * hs / (4.0 * lambda) + 0.25 * (ej + er) / epsbar * hs / hr * (pr - pj)
         + 0.25 * (ej + el) / epsbar * hs / hl * (pl - pj);
}

void jacobian_row(double hl, double hr, double el, double ej, double er, double d, double epsbar, double lambda,
                  double* row)
{
    const double hs = hl + hr;
    const double a = 0.25 * (ej + el) / epsbar * hs / hl;
    const double b = 0.25 * (ej + er) / epsbar * hs / hr;
    row[0] = -a;
    row[2] = -b;
    row[1] = -d * 0.25 * hs * hs / lambda + a + b;
}

}  // namespace plain

std::uint64_t bits(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}

// Layers of the given sizes tiling the mesh, each interface a double point.
struct Layout {
    std::vector<int> first, last;
    int n = 0;
    explicit Layout(const std::vector<int>& sizes)
    {
        for (int s : sizes) {
            first.push_back(n);
            n += s;
            last.push_back(n - 1);
        }
    }
};

// A random system with rows of very different sizes; `oddity` (unless `clean`) is put in at one
// entry picked by the seed.
struct System {
    TriMatrix A;
    std::vector<double> F, extra;
    System(const Layout& L, unsigned seed, bool clean, double oddity)
    {
        const int n = L.n;
        const int m = int(L.first.size());
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::uniform_int_distribution<int> decade(-6, 6);
        A = trimatrix(n);
        F.resize(n);
        extra.assign(m, 0.0);
        for (int j = 0; j < n; ++j) {
            const double size = std::pow(10.0, decade(gen));
            A[j][0] = j > 0 ? size * u(gen) : 0.0;
            A[j][2] = j + 1 < n ? size * u(gen) : 0.0;
            A[j][1] = size * (3.0 + u(gen));
            F[j] = size * u(gen);
        }
        for (int k = 0; k + 1 < m; ++k) extra[k] = std::fabs(A[L.last[k]][1]) * 0.3 * u(gen);
        if (!clean) {
            const int j = int(gen() % unsigned(n));
            const int c = int(gen() % 4u);
            if (c == 3)
                F[j] = oddity;
            else
                A[j][c] = oddity;
        }
    }
};

void expect_same_solve(const Layout& L, unsigned seed, bool clean, double oddity, const std::string& what)
{
    const int m = int(L.first.size());
    System a(L, seed, clean, oddity), b(L, seed, clean, oddity);
    std::vector<double> da(L.n, 0.0), db(L.n, 0.0);
    const int ra = solve_poisson_update(L.n, m, L.first.data(), L.last.data(), a.A, a.extra.data(), a.F.data(),
                                        da.data());
    const int rb = plain::solve(L.n, m, L.first.data(), L.last.data(), b.A, b.extra.data(), b.F.data(), db.data());
    ASSERT_EQ(ra, rb) << what;
    for (int j = 0; j < L.n; ++j) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(bits(a.A[j][c]), bits(b.A[j][c])) << what << ", row " << j;
        ASSERT_EQ(bits(a.F[j]), bits(b.F[j])) << what << ", row " << j;
        if (ra == 0) {
            ASSERT_EQ(bits(da[j]), bits(db[j])) << what << ", delta " << j;
        }
    }
    for (int k = 0; k < m; ++k) ASSERT_EQ(bits(a.extra[k]), bits(b.extra[k])) << what << ", layer " << k;
}

}  // namespace

TEST(PoissonBits, SolveCarriesThePlainAlgorithmsBits)
{
    // Layers short and long (a layer of 2 points puts the interface rows next to each other), so
    // that the interface rows fall at every place among the rows scaled together.
    const std::vector<std::vector<int>> layouts = {
        {2},       {3},          {5},           {17},          {64},       {2, 2},      {2, 3, 2},
        {4, 9},    {9, 4},       {7, 2, 11},    {3, 3, 3, 3},  {13, 2, 2, 5}, {31, 40, 29}, {1, 8},
        {120, 7},  {5, 6, 7, 8, 9, 10, 11}};
    const double oddities[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min(),
                               1e300};
    for (const auto& sizes : layouts) {
        const Layout L(sizes);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            expect_same_solve(L, seed, true, 0.0,
                              "n " + std::to_string(L.n) + ", layers " + std::to_string(sizes.size()) + ", seed " +
                                  std::to_string(seed));
            for (double oddity : oddities) {
                expect_same_solve(L, seed, false, oddity,
                                  "n " + std::to_string(L.n) + ", layers " + std::to_string(sizes.size()) + ", seed " +
                                      std::to_string(seed) + ", oddity " + std::to_string(oddity));
            }
        }
    }
}

TEST(PoissonBits, PivotFailureAnywhereIsReported)
{
    // A row that cancels its pivot exactly: at the first row, inside a layer, on the rows of an
    // interface and at the end.
    const Layout L({6, 5, 7});
    for (int j = 0; j < L.n; ++j) {
        System s(L, 3u, true, 0.0);
        s.A[j][0] = 0.0;
        s.A[j][1] = 0.0;
        std::vector<double> delta(L.n, 0.0);
        EXPECT_EQ(solve_poisson_update(L.n, 3, L.first.data(), L.last.data(), s.A, s.extra.data(), s.F.data(),
                                       delta.data()),
                  -1)
            << "row " << j;
    }
}

TEST(PoissonBits, InteriorRowsCarryTheRowKernelsBits)
{
    // One layer, its interior rows in every count around the vector widths.
    for (int n = 3; n <= 23; ++n) {
        std::mt19937 gen(100u + unsigned(n));
        std::uniform_real_distribution<double> u(0.5, 2.0);
        std::uniform_real_distribution<double> s(-4.0, 4.0);
        std::vector<int> first = {0}, last = {n - 1};
        std::vector<double> h(n - 1), eps(n), psi(n), rho(n), drho(n), lambda = {3e-3}, N = {1e21};
        for (double& x : h) x = 0.01 * u(gen);
        for (int i = 0; i < n; ++i) {
            eps[i] = 9.0 * u(gen);
            psi[i] = s(gen);
            rho[i] = s(gen) * 1e-2;
            drho[i] = -u(gen) * 1e-2;
        }
        PoissonGrid g;
        g.n = n;
        g.m = 1;
        g.first_point = first.data();
        g.last_point = last.data();
        g.h = h.data();
        g.eps = eps.data();
        g.poisson_factor = lambda.data();
        g.density = N.data();
        g.length = 1e-6;
        g.Vt = 0.0259;
        std::vector<double> F(n), extra(1, 0.0);
        TriMatrix A = trimatrix(n);
        poisson_residual(g, psi.data(), rho.data(), F.data());
        poisson_jacobian(g, drho.data(), A, extra.data());
        const double epsbar = 0.5 * (eps[0] + eps[n - 1]);
        for (int j = 1; j < n - 1; ++j) {
            const double f = plain::residual_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], psi[j - 1], psi[j],
                                                 psi[j + 1], rho[j], epsbar, lambda[0]);
            EXPECT_EQ(bits(F[j]), bits(f)) << "n " << n << ", row " << j;
            double row[3];
            plain::jacobian_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], drho[j], epsbar, lambda[0], row);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(A[j][c]), bits(row[c])) << "n " << n << ", row " << j;
        }
    }
}

TEST(PoissonBits, RowsScaledAsBuiltCarryTheBitsOfScalingInTheSolve)
{
    // The potential loop builds the residual and the matrix together, scaling the rows as it
    // builds them, and then solves: the system and its update must be those of building, then
    // scaling in the solve, to the bit. Layers of every
    // length (one of a single point among them), and a layout with a gap between its layers.
    struct Case {
        int n;
        std::vector<int> first, last;
    };
    std::vector<Case> cases;
    for (const std::vector<int>& sizes : std::vector<std::vector<int>>{
             {2}, {9}, {4, 4}, {3, 2, 6}, {7, 2, 11}, {13, 5, 9, 8}, {31, 40, 29}, {6, 3, 3, 3, 3, 6, 9}}) {
        const Layout L(sizes);
        cases.push_back({L.n, L.first, L.last});
    }
    cases.push_back({11, {0, 6}, {4, 10}});
    cases.push_back({12, {0, 5, 6}, {4, 5, 11}});
    for (const Case& c : cases) {
        const int n = c.n;
        const int m = int(c.first.size());
        for (unsigned seed = 1; seed <= 9; ++seed) {
            std::mt19937 gen(seed * 7919u + unsigned(n));
            std::uniform_real_distribution<double> u(0.5, 2.0), s(-4.0, 4.0);
            std::vector<double> h(n - 1), eps(n), psi(n), rho(n), drho(n), lambda(m), N(m), Qif(m), dQif(m);
            for (double& x : h) x = 0.01 * u(gen);
            for (int i = 0; i < n; ++i) {
                eps[i] = 9.0 * u(gen);
                psi[i] = s(gen);
                rho[i] = s(gen) * std::pow(10.0, int(gen() % 7u) - 3);
                drho[i] = -u(gen) * std::pow(10.0, int(gen() % 7u) - 3);
            }
            for (int k = 0; k < m; ++k) {
                lambda[k] = 1e-3 * u(gen);
                N[k] = 1e21 * u(gen);
                Qif[k] = 1e-4 * s(gen);
                dQif[k] = 1e-4 * s(gen);
            }
            PoissonGrid g;
            g.n = n;
            g.m = m;
            g.first_point = c.first.data();
            g.last_point = c.last.data();
            g.h = h.data();
            g.eps = eps.data();
            g.poisson_factor = lambda.data();
            g.density = N.data();
            g.Qif = Qif.data();
            g.dQif = dQif.data();
            g.length = 1e-6;
            g.Vt = 0.0259;
            g.box_weighting = int(seed % 2u);
            const std::string what = "n " + std::to_string(n) + ", layers " + std::to_string(m) + ", seed " +
                                     std::to_string(seed);

            // Rows a layout leaves unwritten hold the same (arbitrary) values on both paths.
            TriMatrix A1 = trimatrix(n), A2 = trimatrix(n);
            std::vector<double> F1(n), F2(n), e1(m, 0.0), e2(m, 0.0), d1(n, 0.0), d2(n, 0.0);
            for (int j = 0; j < n; ++j) {
                for (int q = 0; q < 3; ++q) A1[j][q] = A2[j][q] = 1.0 + 0.1 * (j + q);
                F1[j] = F2[j] = 0.5 - 0.01 * j;
            }
            // Every third case has a charge that is not finite somewhere, which the building must
            // report as a residual that is not finite, wherever it lies.
            if (seed % 3u == 0u) rho[gen() % unsigned(n)] = std::numeric_limits<double>::infinity();
            poisson_residual(g, psi.data(), rho.data(), F1.data());
            bool finite = true;
            for (double f : F1) finite = finite && std::isfinite(f);
            const bool built = poisson_system_scaled(g, psi.data(), rho.data(), drho.data(), A2, e2.data(), F2.data());
            ASSERT_EQ(built, finite) << what;
            if (!finite) continue;
            poisson_jacobian(g, drho.data(), A1, e1.data());
            const int r1 = solve_poisson_update(n, m, c.first.data(), c.last.data(), A1, e1.data(), F1.data(),
                                                d1.data());
            const int r2 = solve_scaled_poisson_update(n, m, c.first.data(), c.last.data(), A2, e2.data(),
                                                       F2.data(), d2.data());
            ASSERT_EQ(r1, r2) << what;
            for (int j = 0; j < n; ++j) {
                for (int q = 0; q < 3; ++q) ASSERT_EQ(bits(A1[j][q]), bits(A2[j][q])) << what << ", row " << j;
                ASSERT_EQ(bits(F1[j]), bits(F2[j])) << what << ", row " << j;
                ASSERT_EQ(bits(d1[j]), bits(d2[j])) << what << ", delta " << j;
            }
            for (int k = 0; k < m; ++k) ASSERT_EQ(bits(e1[k]), bits(e2[k])) << what << ", layer " << k;
        }
    }
}
