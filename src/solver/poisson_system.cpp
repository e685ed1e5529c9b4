// VORNA - one-dimensional thin-film device simulator
// The row loops pass AVX vectors between helpers built for the default processor (all forced
// inline into the loops built for AVX2, where no call is left in place). No such helper is ever
// called out of line, so the warning that their calling convention would differ without AVX
// concerns no call in this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/poisson_system.h"

#include <array>
#include <cmath>
#include <type_traits>

#include <fmt/core.h>

#include "physics/recombination_point.h"
#include "solver/solver_constants.h"

namespace {

// Permittivity weight of the one-sided flux next to an interface: the flux is taken over the
// half interval nearest the interface, where the permittivity is (3 eps_edge + eps_in) / 4.
double interface_weight(double eps_inner, double eps_edge)
{
    return (3.0 * eps_inner + eps_edge) / (eps_inner + 3.0 * eps_edge);
}

// Row j scaled by the largest magnitude among its entries, its right-hand side and (on the last
// row of a layer, the first such layer counting) the layer's interface element, which is scaled
// alike.
void scale_poisson_row(int j, int m, const int* last_point, TriMatrix& A, double* extra, double* F)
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

// The row of a point j of a layer's inside, written once for any arithmetic type T.
template <class T>
[[gnu::always_inline]] inline T residual_row(const T& hl, const T& hr, const T& el, const T& ej, const T& er,
                                             const T& pl, const T& pj, const T& pr, const T& r, double epsbar,
                                             double lambda)
{
    const T hs = hl + hr;
    return r * hs * hs / (4.0 * lambda) + 0.25 * (ej + er) / epsbar * hs / hr * (pr - pj)
         + 0.25 * (ej + el) / epsbar * hs / hl * (pl - pj);
}

template <class T>
[[gnu::always_inline]] inline void jacobian_row(const T& hl, const T& hr, const T& el, const T& ej, const T& er,
                                                const T& d, double epsbar, double lambda, T& lower, T& main,
                                                T& upper)
{
    const T hs = hl + hr;
    const T a = 0.25 * (ej + el) / epsbar * hs / hl;
    const T b = 0.25 * (ej + er) / epsbar * hs / hr;
    lower = -a;
    upper = -b;
    main = -d * 0.25 * hs * hs / lambda + a + b;
}

// The interior rows first..last of a layer, each by the one row's kernel above; plain loops that the
// compiler may vectorise, every lane rounding as its row does alone.
void interior_residual_rows(int first, int last, const double* h, const double* eps, const double* psi,
                            const double* rho, double epsbar, double lambda, double* F)
{
    for (int j = first; j <= last; ++j)
        F[j] = residual_row<double>(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], psi[j - 1], psi[j], psi[j + 1],
                                    rho[j], epsbar, lambda);
}

void interior_jacobian_rows(int first, int last, const double* h, const double* eps, const double* drho,
                            double epsbar, double lambda, TriMatrix& A)
{
    for (int j = first; j <= last; ++j)
        jacobian_row<double>(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], drho[j], epsbar, lambda, A[j][0],
                             A[j][1], A[j][2]);
}

}  // namespace

void poisson_residual(const PoissonGrid& g, const double* psi, const double* rho, double* F)
{
    const int n = g.n;
    const int m = g.m;
    if (n <= 0) return;
    const double* h = g.h;
    const double* eps = g.eps;
    const double K = kElementaryCharge * g.length * g.length / (kVacuumPermittivity * g.Vt);
    const double Qscale = g.length / (kVacuumPermittivity * g.Vt);

    F[0] = 0.0;
    for (int k = 0; k < m; ++k) {
        const int f = g.first_point[k];
        const int l = g.last_point[k];
        const double epsbar = 0.5 * (eps[f] + eps[l]);
        const double lambda = g.poisson_factor[k];
        if (k > 0) F[f] = psi[f - 1] - psi[f];
        interior_residual_rows(f + 1, l - 1, h, eps, psi, rho, epsbar, lambda, F);
        if (k < m - 1) {
            const int fn = l + 1;  // first point of the next layer
            const double wl = interface_weight(eps[l - 1], eps[l]);
            const double wf = interface_weight(eps[fn + 1], eps[fn]);
            // Both one-sided fluxes are taken from psi_l; row fn ties psi_fn to it.
            double S = eps[l] / h[l - 1] * (psi[l - 1] - psi[l]) * wl
                     + eps[fn] / h[fn] * (psi[fn + 1] - psi[l]) * wf + Qscale * g.Qif[k];
            if (g.box_weighting != 0) {
                S += K * (h[l - 1] * eps[l] * g.density[k]
                              * (0.375 * rho[l] / eps[l] + 0.125 * rho[l - 1] / eps[l - 1])
                          + h[fn] * eps[fn] * g.density[k + 1]
                              * (0.375 * rho[fn] / eps[fn] + 0.125 * rho[fn + 1] / eps[fn + 1]));
            }
            F[l] = S * (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
        }
    }
    F[n - 1] = 0.0;
}

void poisson_jacobian(const PoissonGrid& g, const double* drho, TriMatrix& A, double* extra)
{
    const int n = g.n;
    const int m = g.m;
    if (n <= 0) return;
    const double* h = g.h;
    const double* eps = g.eps;
    const double K = kElementaryCharge * g.length * g.length / (kVacuumPermittivity * g.Vt);
    const double Qscale = g.length / (kVacuumPermittivity * g.Vt);

    A[0][0] = 0.0;
    A[0][1] = 1.0;
    A[0][2] = 0.0;
    for (int k = 0; k < m; ++k) {
        const int f = g.first_point[k];
        const int l = g.last_point[k];
        const double epsbar = 0.5 * (eps[f] + eps[l]);
        const double lambda = g.poisson_factor[k];
        if (k > 0) {
            A[f][0] = -1.0;
            A[f][1] = 1.0;
            A[f][2] = 0.0;
        }
        interior_jacobian_rows(f + 1, l - 1, h, eps, drho, epsbar, lambda, A);
        if (k < m - 1) {
            const int fn = l + 1;
            const double wl = interface_weight(eps[l - 1], eps[l]);
            const double wf = interface_weight(eps[fn + 1], eps[fn]);
            double lower = -eps[l] / h[l - 1] * wl;
            double main = eps[l] / h[l - 1] * wl + eps[fn] / h[fn] * wf - g.dQif[k] * Qscale;
            double upper = 0.0;
            double ext = -eps[fn] / h[fn] * wf;
            if (g.box_weighting != 0) {
                lower -= 0.125 * h[l - 1] * g.density[k] * drho[l - 1] * eps[l] / eps[l - 1] * K;
                main -= 0.375 * h[l - 1] * g.density[k] * drho[l] * K;
                upper -= 0.375 * h[fn] * g.density[k + 1] * drho[fn] * K;
                ext -= 0.125 * h[fn] * g.density[k + 1] * drho[fn + 1] * eps[fn] / eps[fn + 1] * K;
            }
            const double s = (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
            A[l][0] = lower * s;
            A[l][1] = main * s;
            A[l][2] = upper * s;
            extra[k] = ext * s;
        }
    }
    A[n - 1][0] = 0.0;
    A[n - 1][1] = 1.0;
    A[n - 1][2] = 0.0;
}

int LUDecompositionError(const char* /*message*/)
{
    return -1;
}

int solve_poisson_update(int n, int m, const int* first_point, const int* last_point, TriMatrix& A,
                         double* extra, double* F, double* delta)
{
    if (n <= 0) return 0;
    if (n > kSolverMaxPoints || m > kSolverMaxLayers) {
        return LUDecompositionError("bereken_delta_psi_Gummel: mesh beyond capacity");
    }
    // gamma: super-diagonal of the normalised upper factor; eint: its interface elements.
    std::array<double, kSolverMaxPoints> gamma{};
    std::array<double, kSolverMaxLayers> eint{};

    // Row scaling by the largest entry of each row (interface element and F included).
    for (int j = 0; j < n; ++j) scale_poisson_row(j, m, last_point, A, extra, F);

    if (!(A[0][1] != 0.0) || !std::isfinite(A[0][1])) {
        return LUDecompositionError(
            "bereken_delta_psi_Gummel: main[0] = 0 at left contact, at start algorithm");
    }
    // One division per row: the pivot's reciprocal serves the row and the next row's factors.
    double beta = A[0][1];
    double inv_beta = 1.0 / beta;
    delta[0] = F[0] * inv_beta;

    for (int k = 0; k < m; ++k) {
        eint[k] = 0.0;
        for (int j = first_point[k]; j <= last_point[k]; ++j) {
            if (j == 0) continue;
            gamma[j] = A[j - 1][2] * inv_beta;
            if (k > 0 && j == first_point[k] + 1) gamma[j] -= eint[k - 1] * A[j - 1][0] * inv_beta;
            beta = A[j][1] - A[j][0] * gamma[j];
            if (!(beta != 0.0) || !std::isfinite(beta)) {
                const std::string msg = fmt::format(
                    "bereken_delta_psi_Gummel: alpha = 0 during forward substitution, meshpoint i = {}, layer j = {}",
                    j, k);
                return LUDecompositionError(msg.c_str());
            }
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
