// VORNA - one-dimensional thin-film device simulator
#include "solver/poisson_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/core.h>

#include "solver/solver_constants.h"
#include "physics/half_box.h"

namespace {

// Permittivity weight of the one-sided flux next to an interface: the flux is taken over the
// half interval nearest the interface, where the permittivity is (3 eps_edge + eps_in) / 4.
double interface_weight(double eps_inner, double eps_edge)
{
    return (3.0 * eps_inner + eps_edge) / (eps_inner + 3.0 * eps_edge);
}

// The larger of a row's running scale s and a magnitude x, as fmax gives it (x where s is not a
// number), written as a select so that the row loop below vectorises.
inline double larger_magnitude(double s, double x)
{
    return (s < x || s != s) ? x : s;
}

// Row j scaled by the largest magnitude among its entries, its right-hand side and (on the last
// row of a layer, the first such layer counting) the layer's interface element, which is scaled
// alike.
void scale_poisson_row(int j, int m, const int* last_point, TriMatrix& A, double* extra, double* F)
{
    double s = std::fabs(A[j][0]);
    s = larger_magnitude(s, std::fabs(A[j][1]));
    s = larger_magnitude(s, std::fabs(A[j][2]));
    s = larger_magnitude(s, std::fabs(F[j]));
    for (int k = 0; k < m; ++k) {
        if (last_point[k] == j) {
            s = larger_magnitude(s, std::fabs(extra[k]));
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

// Rows first..end-1 (rows of three doubles in `rows`, none of them carrying an interface element)
// scaled as scale_poisson_row scales each.
__attribute__((target_clones("avx2", "default"))) void scale_plain_rows(int first, int end, double* __restrict rows,
                                                                        double* __restrict F)
{
    for (int j = first; j < end; ++j) {
        double* r = rows + 3 * j;
        double s = std::fabs(r[0]);
        s = larger_magnitude(s, std::fabs(r[1]));
        s = larger_magnitude(s, std::fabs(r[2]));
        s = larger_magnitude(s, std::fabs(F[j]));
        const double inv = 1.0 / s;
        r[0] *= inv;
        r[1] *= inv;
        r[2] *= inv;
        F[j] *= inv;
    }
}

// Rows 0..n-1 scaled: the rows that end a layer one by one, the runs between them by the plain loop.
void scale_poisson_rows(int n, int m, const int* last_point, TriMatrix& A, double* extra, double* F)
{
    if (m > kSolverMaxLayers) {  // more layers than the list below holds: row by row
        for (int j = 0; j < n; ++j) scale_poisson_row(j, m, last_point, A, extra, F);
        return;
    }
    // The rows that end a layer, in increasing order and each once.
    std::array<int, kSolverMaxLayers> ends;
    int count = 0;
    for (int k = 0; k < m; ++k) {
        const int l = last_point[k];
        if (l < 0 || l >= n) continue;
        int at = count;
        while (at > 0 && ends[at - 1] > l) --at;
        if (at > 0 && ends[at - 1] == l) continue;
        for (int q = count; q > at; --q) ends[q] = ends[q - 1];
        ends[at] = l;
        ++count;
    }
    int from = 0;
    for (int q = 0; q < count; ++q) {
        scale_plain_rows(from, ends[q], A[0], F);
        scale_poisson_row(ends[q], m, last_point, A, extra, F);
        from = ends[q] + 1;
    }
    scale_plain_rows(from, n, A[0], F);
}

// The row of a point j of a layer's inside, written once: its charge term and its two fluxes. With
// `size` given, the sum of their magnitudes goes there too (the charge counted by the magnitudes of
// its parts, rsize; each flux with `resolution` times the potentials at its ends, what the potential
// resolves).
inline double residual_row(double hl, double hr, double el, double ej, double er, double pl, double pj, double pr,
                           double r, double epsbar, double lambda, double rsize = 0.0, double resolution = 0.0,
                           double* size = nullptr)
{
    const double hs = hl + hr;
    const double charge = hs * hs / (4.0 * lambda);
    const double right = 0.25 * (ej + er) / epsbar * hs / hr;
    const double left = 0.25 * (ej + el) / epsbar * hs / hl;
    if (size)
        *size = std::fabs(charge) * rsize + std::fabs(right) * (std::fabs(pr - pj) + resolution) +
                std::fabs(left) * (std::fabs(pl - pj) + resolution);
    return r * hs * hs / (4.0 * lambda) + right * (pr - pj) + left * (pl - pj);
}

inline void jacobian_row(double hl, double hr, double el, double ej, double er, double d, double epsbar,
                         double lambda, double& lower, double& main, double& upper)
{
    const double hs = hl + hr;
    const double a = 0.25 * (ej + el) / epsbar * hs / hl;
    const double b = 0.25 * (ej + er) / epsbar * hs / hr;
    lower = -a;
    upper = -b;
    main = -d * 0.25 * hs * hs / lambda + a + b;
}

// The interior rows first..last of a layer, each by the one row's kernel above; plain loops that the
// compiler vectorises, every lane rounding as its row does alone.
__attribute__((target_clones("avx2", "default"))) void interior_residual_rows(
    int first, int last, const double* __restrict h, const double* __restrict eps, const double* __restrict psi,
    const double* __restrict rho, double epsbar, double lambda, double* __restrict F)
{
    for (int j = first; j <= last; ++j)
        F[j] = residual_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], psi[j - 1], psi[j], psi[j + 1], rho[j],
                            epsbar, lambda);
}

// The same with the sizes of the rows' terms into M.
__attribute__((target_clones("avx2", "default"))) void interior_residual_size_rows(
    int first, int last, const double* __restrict h, const double* __restrict eps, const double* __restrict psi,
    const double* __restrict rho, const double* __restrict rho_size, double epsbar, double lambda, double resolution,
    double* __restrict F, double* __restrict M)
{
    for (int j = first; j <= last; ++j) {
        double size;
        F[j] = residual_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], psi[j - 1], psi[j], psi[j + 1], rho[j],
                            epsbar, lambda, rho_size[j], resolution, &size);
        M[j] = size;
    }
}

// `rows` holds the matrix row after row, (lower, main, upper) each.
__attribute__((target_clones("avx2", "default"))) void interior_jacobian_rows(
    int first, int last, const double* __restrict h, const double* __restrict eps, const double* __restrict drho,
    double epsbar, double lambda, double* __restrict rows)
{
    for (int j = first; j <= last; ++j)
        jacobian_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], drho[j], epsbar, lambda, rows[3 * j],
                     rows[3 * j + 1], rows[3 * j + 2]);
}

// Whether a value is finite (neither infinite nor not a number).
inline bool finite_value(double x)
{
    return std::fabs(x) <= std::numeric_limits<double>::max();
}

// The residual and the matrix rows together, each row scaled with its entry of F as
// scale_poisson_row scales it before both are stored. Returns whether every residual (before
// scaling) is finite.
__attribute__((target_clones("avx2", "default"))) bool interior_system_rows(
    int first, int last, const double* __restrict h, const double* __restrict eps, const double* __restrict psi,
    const double* __restrict rho, const double* __restrict drho, double epsbar, double lambda,
    double* __restrict rows, double* __restrict F)
{
    double bad = 0.0;  // a select on a double, not a flag, so that the loop vectorises
    for (int j = first; j <= last; ++j) {
        const double f = residual_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], psi[j - 1], psi[j], psi[j + 1],
                                      rho[j], epsbar, lambda);
        double lower, main, upper;
        jacobian_row(h[j - 1], h[j], eps[j - 1], eps[j], eps[j + 1], drho[j], epsbar, lambda, lower, main, upper);
        bad = finite_value(f) ? bad : 1.0;
        double s = std::fabs(lower);
        s = larger_magnitude(s, std::fabs(main));
        s = larger_magnitude(s, std::fabs(upper));
        s = larger_magnitude(s, std::fabs(f));
        const double inv = 1.0 / s;
        rows[3 * j] = lower * inv;
        rows[3 * j + 1] = main * inv;
        rows[3 * j + 2] = upper * inv;
        F[j] = f * inv;
    }
    return bad == 0.0;
}

// What a charge density in elementary charges per cm3, and an interface charge in C/cm2, are in the
// normalised units of the rows.
double space_charge_scale(const PoissonGrid& g)
{
    return kElementaryCharge * g.length * g.length / (kVacuumPermittivity * g.Vt);
}

double interface_charge_scale(const PoissonGrid& g)
{
    return g.length / (kVacuumPermittivity * g.Vt);
}

// The Gauss's-law row of the interface after layer k, at its last point l: both one-sided fluxes are
// taken from psi_l (row l + 1 ties psi_(l+1) to it), with the interface charge and, with box
// weighting, the charge of the two half intervals. With `size` given, the sum of the magnitudes of
// its terms goes there too, as residual_row gives it.
double interface_row(const PoissonGrid& g, int k, const double* psi, const double* rho, double K, double Qscale,
                     const double* rho_size = nullptr, double resolution = 0.0, double* size = nullptr)
{
    const double* h = g.h;
    const double* eps = g.eps;
    const int l = g.last_point[k];
    const int fn = l + 1;  // first point of the next layer
    const double wl = interface_weight(eps[l - 1], eps[l]);
    const double wf = interface_weight(eps[fn + 1], eps[fn]);
    const double left = eps[l] / h[l - 1];
    const double right = eps[fn] / h[fn];
    double S = left * (psi[l - 1] - psi[l]) * wl + right * (psi[fn + 1] - psi[l]) * wf + Qscale * g.Qif[k];
    const double boxL = h[l - 1] * eps[l] * g.density[k];
    const double boxR = h[fn] * eps[fn] * g.density[k + 1];
    if (g.box_weighting != 0) {
        S += K * (boxL * (kHalfBoxOwnWeight * rho[l] / eps[l] + kHalfBoxOtherWeight * rho[l - 1] / eps[l - 1])
                  + boxR * (kHalfBoxOwnWeight * rho[fn] / eps[fn] + kHalfBoxOtherWeight * rho[fn + 1] / eps[fn + 1]));
    }
    const double scale = (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
    if (size) {
        auto flux = [&](double c, double a, double b) {
            return std::fabs(c) * (std::fabs(a - b) + resolution);
        };
        double t = flux(left * wl, psi[l - 1], psi[l]) + flux(right * wf, psi[fn + 1], psi[l]) +
                   std::fabs(Qscale * g.Qif[k]);
        if (g.box_weighting != 0)
            t += std::fabs(K) * (std::fabs(boxL) * (kHalfBoxOwnWeight * rho_size[l] / std::fabs(eps[l]) +
                                                   kHalfBoxOtherWeight * rho_size[l - 1] / std::fabs(eps[l - 1])) +
                                 std::fabs(boxR) * (kHalfBoxOwnWeight * rho_size[fn] / std::fabs(eps[fn]) +
                                                   kHalfBoxOtherWeight * rho_size[fn + 1] / std::fabs(eps[fn + 1])));
        *size = std::fabs(scale) * t;
    }
    return S * (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
}

// Whether the layers follow each other without gap or overlap from point 0 to point n-1.
bool layers_tile(int n, int m, const int* first_point, const int* last_point)
{
    bool tiled = m >= 1 && first_point[0] == 0 && last_point[m - 1] == n - 1;
    for (int k = 0; k < m && tiled; ++k) {
        tiled = last_point[k] >= first_point[k] && (k == 0 || first_point[k] == last_point[k - 1] + 1);
    }
    return tiled;
}

// The Jacobian, its interior rows left out where `interior` is false.
void build_jacobian(const PoissonGrid& g, const double* drho, TriMatrix& A, double* extra, bool interior)
{
    const int n = g.n;
    const int m = g.m;
    const double* h = g.h;
    const double* eps = g.eps;
    const double K = space_charge_scale(g);
    const double Qscale = interface_charge_scale(g);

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
        if (interior) interior_jacobian_rows(f + 1, l - 1, h, eps, drho, epsbar, lambda, A[0]);
        if (k < m - 1) {
            const int fn = l + 1;
            const double wl = interface_weight(eps[l - 1], eps[l]);
            const double wf = interface_weight(eps[fn + 1], eps[fn]);
            double lower = -eps[l] / h[l - 1] * wl;
            double main = eps[l] / h[l - 1] * wl + eps[fn] / h[fn] * wf - g.dQif[k] * Qscale;
            double upper = 0.0;
            double ext = -eps[fn] / h[fn] * wf;
            if (g.box_weighting != 0) {
                lower -= kHalfBoxOtherWeight * h[l - 1] * g.density[k] * drho[l - 1] * eps[l] / eps[l - 1] * K;
                main -= kHalfBoxOwnWeight * h[l - 1] * g.density[k] * drho[l] * K;
                upper -= kHalfBoxOwnWeight * h[fn] * g.density[k + 1] * drho[fn] * K;
                ext -= kHalfBoxOtherWeight * h[fn] * g.density[k + 1] * drho[fn + 1] * eps[fn] / eps[fn + 1] * K;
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

// The residual, its interior rows left out where `interior` is false.
void build_residual(const PoissonGrid& g, const double* psi, const double* rho, double* F, bool interior)
{
    const int n = g.n;
    const int m = g.m;
    const double* h = g.h;
    const double* eps = g.eps;
    const double K = space_charge_scale(g);
    const double Qscale = interface_charge_scale(g);

    F[0] = 0.0;
    for (int k = 0; k < m; ++k) {
        const int f = g.first_point[k];
        const int l = g.last_point[k];
        const double epsbar = 0.5 * (eps[f] + eps[l]);
        const double lambda = g.poisson_factor[k];
        if (k > 0) F[f] = psi[f - 1] - psi[f];
        if (interior) interior_residual_rows(f + 1, l - 1, h, eps, psi, rho, epsbar, lambda, F);
        if (k < m - 1) F[l] = interface_row(g, k, psi, rho, K, Qscale);
    }
    F[n - 1] = 0.0;
}

// The residual with the sizes of its rows (poisson_residual_sizes).
void build_residual_sizes(const PoissonGrid& g, const double* psi, const double* rho, const double* rho_size,
                          double resolution, double* F, double* M)
{
    const int n = g.n;
    const int m = g.m;
    const double* h = g.h;
    const double* eps = g.eps;
    const double K = space_charge_scale(g);
    const double Qscale = interface_charge_scale(g);
    for (int j = 0; j < n; ++j) F[j] = M[j] = 0.0;  // the contacts hold their potentials exactly
    for (int k = 0; k < m; ++k) {
        const int f = g.first_point[k];
        const int l = g.last_point[k];
        const double epsbar = 0.5 * (eps[f] + eps[l]);
        const double lambda = g.poisson_factor[k];
        if (k > 0) {
            F[f] = psi[f - 1] - psi[f];
            M[f] = std::fabs(F[f]) + resolution;
        }
        interior_residual_size_rows(f + 1, l - 1, h, eps, psi, rho, rho_size, epsbar, lambda, resolution, F, M);
        if (k < m - 1) F[l] = interface_row(g, k, psi, rho, K, Qscale, rho_size, resolution, &M[l]);
    }
    F[0] = F[n - 1] = 0.0;
    M[0] = M[n - 1] = 0.0;
}

}  // namespace

void poisson_residual(const PoissonGrid& g, const double* psi, const double* rho, double* F)
{
    if (g.n <= 0) return;
    build_residual(g, psi, rho, F, true);
}

void poisson_residual_sizes(const PoissonGrid& g, const double* psi, const double* rho, const double* rho_size,
                            double resolution, double* F, double* M)
{
    if (g.n <= 0) return;
    build_residual_sizes(g, psi, rho, rho_size, resolution, F, M);
}

void poisson_jacobian(const PoissonGrid& g, const double* drho, TriMatrix& A, double* extra)
{
    if (g.n <= 0) return;
    build_jacobian(g, drho, A, extra, true);
}

bool poisson_system_scaled(const PoissonGrid& g, const double* psi, const double* rho, const double* drho,
                           TriMatrix& A, double* extra, double* F)
{
    const int n = g.n;
    const int m = g.m;
    if (n <= 0) return true;
    if (!layers_tile(n, m, g.first_point, g.last_point)) {
        // Rows of several layers may coincide: every row is scaled once all are written.
        build_residual(g, psi, rho, F, true);
        for (int j = 0; j < n; ++j)
            if (!finite_value(F[j])) return false;
        build_jacobian(g, drho, A, extra, true);
        scale_poisson_rows(n, m, g.last_point, A, extra, F);
        return true;
    }
    build_residual(g, psi, rho, F, false);
    build_jacobian(g, drho, A, extra, false);
    bool finite = true;
    for (int k = 0; k < m; ++k) {
        const int f = g.first_point[k];
        const int l = g.last_point[k];
        const double epsbar = 0.5 * (g.eps[f] + g.eps[l]);
        if (!interior_system_rows(f + 1, l - 1, g.h, g.eps, psi, rho, drho, epsbar, g.poisson_factor[k], A[0], F))
            finite = false;
        if (!finite_value(F[f]) || !finite_value(F[l])) finite = false;
    }
    if (!finite) return false;
    // The first and last row of each layer, each once.
    for (int k = 0; k < m; ++k) {
        scale_poisson_row(g.first_point[k], m, g.last_point, A, extra, F);
        if (g.last_point[k] != g.first_point[k]) scale_poisson_row(g.last_point[k], m, g.last_point, A, extra, F);
    }
    return true;
}

int LUDecompositionError(const char* /*message*/)
{
    return -1;
}

namespace {

// Forward elimination of rows first..last (each with a row above it), none of them special: the
// normalised super-diagonal gamma, the pivot beta (kept for the check after the sweep) and the
// forward-substituted delta. inv_beta holds the reciprocal pivot of the row above on entry and
// of row `last` on return.
// A recurrence, which no compiler vectorises; the AVX2 build still saves the register copies
// of the two-operand instructions.
__attribute__((target_clones("avx2", "default"))) void forward_rows(int first, int last, const double* __restrict rows,
                                                                    const double* __restrict F,
                                                                    double* __restrict gamma, double* __restrict pivot,
                                                                    double* __restrict delta, double& inv_beta)
{
    double inv = inv_beta;
    double d = delta[first - 1];
    for (int j = first; j <= last; ++j) {
        const double* r = rows + 3 * j;
        const double g = rows[3 * j - 1] * inv;
        const double beta = r[1] - r[0] * g;
        gamma[j] = g;
        pivot[j] = beta;
        inv = 1.0 / beta;
        d = (F[j] - r[0] * d) * inv;
        delta[j] = d;
    }
    inv_beta = inv;
}

// Back substitution of rows last down to first, each by the row below it.
__attribute__((target_clones("avx2", "default"))) void backward_rows(int first, int last,
                                                                     const double* __restrict gamma,
                                                                     double* __restrict delta)
{
    double d = delta[last + 1];
    for (int j = last; j >= first; --j) {
        d = delta[j] - gamma[j + 1] * d;
        delta[j] = d;
    }
}

// Whether a pivot is unusable: zero or not finite.
inline bool bad_pivot(double beta)
{
    return !(beta != 0.0) || !(std::fabs(beta) <= std::numeric_limits<double>::max());
}

// Whether any of the pivots first..last is unusable.
__attribute__((target_clones("avx2", "default"))) bool any_bad_pivot(int first, int last,
                                                                     const double* __restrict pivot)
{
    double bad = 0.0;  // a select on a double, not a flag, so that the loop vectorises
    for (int j = first; j <= last; ++j) bad = bad_pivot(pivot[j]) ? 1.0 : bad;
    return bad != 0.0;
}

}  // namespace

int solve_poisson_update(int n, int m, const int* first_point, const int* last_point, TriMatrix& A,
                         double* extra, double* F, double* delta)
{
    if (n <= 0) return 0;
    if (n > kSolverMaxPoints || m > kSolverMaxLayers) {
        return LUDecompositionError("bereken_delta_psi_Gummel: mesh beyond capacity");
    }
    // Row scaling by the largest entry of each row (interface element and F included).
    scale_poisson_rows(n, m, last_point, A, extra, F);
    return solve_scaled_poisson_update(n, m, first_point, last_point, A, extra, F, delta);
}

int solve_scaled_poisson_update(int n, int m, const int* first_point, const int* last_point, const TriMatrix& A,
                                const double* extra, const double* F, double* delta)
{
    if (n <= 0) return 0;
    if (n > kSolverMaxPoints || m > kSolverMaxLayers) {
        return LUDecompositionError("bereken_delta_psi_Gummel: mesh beyond capacity");
    }
    // gamma: super-diagonal of the normalised upper factor; eint: its interface elements; pivot:
    // the pivots, checked once the sweep is done. Where the layers tile the mesh every entry of
    // gamma that is read has been written; otherwise the others read as zero.
    std::array<double, kSolverMaxPoints> gamma;
    std::array<double, kSolverMaxPoints> pivot;
    std::array<double, kSolverMaxLayers> eint{};
    if (!layers_tile(n, m, first_point, last_point)) gamma.fill(0.0);

    if (!(A[0][1] != 0.0) || !std::isfinite(A[0][1])) {
        return LUDecompositionError(
            "bereken_delta_psi_Gummel: main[0] = 0 at left contact, at start algorithm");
    }
    // One division per row: the pivot's reciprocal serves the row and the next row's factors.
    double inv_beta = 1.0 / A[0][1];
    delta[0] = F[0] * inv_beta;
    const double* rows = A[0];

    for (int k = 0; k < m; ++k) {
        eint[k] = 0.0;
        const int f = first_point[k];
        const int l = last_point[k];
        int j = std::max(f, 1);
        if (j > l) continue;
        // The second row of a layer past the first also reaches back over the interface.
        const int joined = k > 0 ? f + 1 : -1;
        if (joined >= j && joined <= l) {
            if (joined > j) forward_rows(j, joined - 1, rows, F, gamma.data(), pivot.data(), delta, inv_beta);
            const double* r = A[joined];
            double g = A[joined - 1][2] * inv_beta;
            g -= eint[k - 1] * A[joined - 1][0] * inv_beta;
            const double beta = r[1] - r[0] * g;
            gamma[joined] = g;
            pivot[joined] = beta;
            inv_beta = 1.0 / beta;
            delta[joined] = (F[joined] - r[0] * delta[joined - 1]) * inv_beta;
            j = joined + 1;
        }
        if (j <= l) forward_rows(j, l, rows, F, gamma.data(), pivot.data(), delta, inv_beta);
        // The first unusable pivot stops the solve; the layer's rows after it were swept in vain.
        const int from = std::max(f, 1);
        if (any_bad_pivot(from, l, pivot.data())) {
            int bad = from;
            while (!bad_pivot(pivot[bad])) ++bad;
            const std::string msg = fmt::format(
                "bereken_delta_psi_Gummel: alpha = 0 during forward substitution, meshpoint i = {}, layer j = {}",
                bad, k);
            return LUDecompositionError(msg.c_str());
        }
        if (k < m - 1) eint[k] = extra[k] * inv_beta;
    }

    for (int k = m - 1; k >= 0; --k) {
        const int f = first_point[k];
        const int l = last_point[k];
        if (l < f) continue;
        if (l < n - 1) delta[l] -= gamma[l + 1] * delta[l + 1];
        if (k < m - 1) delta[l] -= eint[k] * delta[l + 2];
        const int j = std::min(l - 1, n - 2);
        if (j >= f) backward_rows(f, j, gamma.data(), delta);
    }
    return 0;
}
