// VORNA - one-dimensional thin-film device simulator
#include "solver/coupled_iteration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <fmt/core.h>

#include "model/errors.h"
#include "solver/block_solvers.h"
#include "model/calcrecords.h"
#include "model/physical_constants.h"
#include "physics/recombination_interface.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/continuity.h"
#include "solver/dc_stages.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/solver_settings.h"
#include "solver/sparse_list.h"
#include "solver/offsets.h"
#include "solver/tunnelling.h"
#include "physics/half_box.h"

namespace {

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS);
}

bool all_finite(const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// The continuity equations' couplings of block row i: element [row][col] of the lower (k = 0),
// main (1) and upper (2) block. rowU/colU and rowV/colV are the block indices of u and v. du and
// dv are the electron and hole rows' derivatives as continuity_rows forms them.
template <class Block>
void add_carrier_cross(int N, const ContinuityRowDerivatives* du, const ContinuityRowDerivatives* dv,
                       std::vector<Block>* blocks[3], int rowU, int rowV, int psi_col)
{
    for (int i = 0; i < N; ++i) {
        for (int k = 0; k < 3; ++k) {
            if ((k == 0 && i == 0) || (k == 2 && i == N - 1)) continue;
            Block& B = (*blocks[k])[i];
            B[rowU][rowV] += -du[i].other[k];
            B[rowV][rowU] += -dv[i].other[k];
            if (psi_col >= 0) {
                B[rowU][psi_col] += -du[i].psi[k];
                B[rowV][psi_col] += -dv[i].psi[k];
            }
        }
    }
}

// The same with the rows formed here (none for the MIS rows, plain differences of one carrier).
template <class Block>
void add_carrier_cross(const CalculationVariables& cv, std::vector<Block>* blocks[3], int rowU, int rowV,
                       int psi_col, const double* scale_u = nullptr, const double* scale_v = nullptr)
{
    const int N = cv.mesh.n_points;
    if (cv.cp->settings.misMode != 0) return;
    std::vector<ContinuityRowDerivatives> du(std::max(N, 0)), dv(std::max(N, 0));
    continuity_rows(cv, -1, nullptr, du.data(), scale_v);
    continuity_rows(cv, 1, nullptr, dv.data(), scale_u);
    add_carrier_cross(N, du.data(), dv.data(), blocks, rowU, rowV, psi_col);
}

// Coefficient with which Poisson row i takes the charge (units of the layer density) at point j,
// for the rows that hold charge: inner rows their own point, interface rows (with box
// weighting) the four points next to the interface. Calls add(i, j, coefficient).
template <class Add>
void poisson_charge_couplings(const CalculationVariables& cv, Add add)
{
    const CalculationParameters& cp = *cv.cp;
    const int m = layers_of(cv);
    const double* h = cv.mesh.h.data();
    const double* eps = cv.mat.eps_x.data();
    const double K = kElementaryCharge * cv.cp->scales.length * cv.cp->scales.length / (kVacuumPermittivity * cp.Vt);
    for (int k = 0; k < m; ++k) {
        const int f = cv.mesh.first_point[k];
        const int l = cv.mesh.last_point[k];
        for (int j = f + 1; j < l; ++j) {
            const double hs = h[j - 1] + h[j];
            add(j, j, hs * hs / (4.0 * cv.cp->scales.poisson_factor[k]));
        }
        if (k < m - 1 && cp.convergence.boxWeights != 0) {
            const int fn = l + 1;
            const double factor = (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
            add(l, l, factor * K * h[l - 1] * cv.cp->scales.density[k] * kHalfBoxOwnWeight);
            add(l, l - 1, factor * K * h[l - 1] * eps[l] * cv.cp->scales.density[k] * kHalfBoxOtherWeight / eps[l - 1]);
            add(l, fn, factor * K * h[fn] * cv.cp->scales.density[k + 1] * kHalfBoxOwnWeight);
            add(l, fn + 1, factor * K * h[fn] * eps[fn] * cv.cp->scales.density[k + 1] * kHalfBoxOtherWeight / eps[fn + 1]);
        }
    }
}

// Limit message of the lumped and coupled loops.
void limit_message(const CalculationVariables& cv, const char* title, const char* what, int limit, bool with_psi,
                   int sparse_count)
{
    std::string text = what;
    text += fmt::format("\nIteration count: {}", limit);
    if (with_psi) text += fmt::format("\nmaximum psi : {:10.2e}", cv.maxstep_psi);
    text += fmt::format("\nmaximum dEFn: {:10.2e}", cv.maxstep_u);
    text += fmt::format("\nmaximum dEFp: {:10.2e}", cv.maxstep_v);
    text += fmt::format("\nNumber of sparse elements: {}", sparse_count);
    VORNAErrorMessage(title, text);
}

// Tridiagonal Jacobians of both carriers with the near tunnelling elements moved in; returns the
// count of the hole list's far elements (mirrors included).
// The matrix of a carrier's own variable from its rows' derivatives, as the loops form it: minus
// the derivatives, none beyond the contacts.
void own_jacobian(int n, const ContinuityRowDerivatives* d, TriMatrix& J)
{
    for (int j = 0; j < n; ++j) {
        J[j][0] = j > 0 ? -d[j].own[0] : 0.0;
        J[j][1] = -d[j].own[1];
        J[j][2] = j < n - 1 ? -d[j].own[2] : 0.0;
    }
}

// du and dv (outside MIS mode only), when given, are the rows' derivatives already formed for
// the present state: the matrices are taken from them.
// far, when given, receives the far elements of both carriers (their mirrors of value 0 left out).
int carrier_jacobians(CalculationVariables& cv, TriMatrix& Ju, TriMatrix& Jv,
                      const ContinuityRowDerivatives* du = nullptr, const ContinuityRowDerivatives* dv = nullptr,
                      std::vector<FarElement>* far = nullptr)
{
    if (far) far->clear();
    if (du && dv && cv.cp->settings.misMode == 0) {
        own_jacobian(cv.mesh.n_points, du, Ju);
        own_jacobian(cv.mesh.n_points, dv, Jv);
    } else {
        bereken_jac_u_Gummel(cv, Ju);
        bereken_jac_v_Gummel(cv, Jv);
    }
    if (cv.cp->settings.misMode != 0) return 0;
    std::vector<double> values;
    std::vector<int> pairs;
    int count = 0;
    AdjustScalingSparseDiagonalElements(cv, -1, cv.sparse_n);
    AdjustScalingSparseDiagonalElements(cv, 1, cv.sparse_p);
    Transfer_SparseDiagonalElements_to_jac(cv, Ju, cv.sparse_n);
    Transfer_SparseDiagonalElements_to_jac(cv, Jv, cv.sparse_p);
    const auto keep = [&](int unknown) {
        if (!far) return;
        for (int k = 0; k < count; ++k)
            if (values[k] != 0.0) far->push_back({3 * pairs[2 * k] + unknown, 3 * pairs[2 * k + 1] + unknown, values[k]});
    };
    if (!cv.sparse_n.empty()) {
        SetSparseStackToArrayAndAddMirrorElements(cv.sparse_n, values, pairs, count);
        keep(1);
    }
    count = 0;
    if (!cv.sparse_p.empty()) {
        SetSparseStackToArrayAndAddMirrorElements(cv.sparse_p, values, pairs, count);
        keep(2);
    }
    return count;
}

// Scaling of a block-tridiagonal system before the elimination, which pivots inside the blocks
// by their adjugates only. The rows of the three equations differ by many orders of magnitude
// (the Poisson rows carry the carrier densities), and so do the unknowns (u and v span the
// exponentials of the quasi-Fermi levels), so without scaling the pivot blocks lose their
// digits. The unknowns of the carriers are taken relative to their present value (u0 + u,
// v0 + v) and every equation row is divided by its largest coefficient; the caller multiplies
// the solution by the column scales.
// With KeepRowScale, row_scale receives the divisor of every row (1 for a row left as it was).
template <int B, bool KeepRowScale = false, class Tri, class Row>
void equilibrate(const CalculationVariables& cv, Tri& T, RowOf3x3Matrices* P, Row& r, double* column_scale,
                 double* row_scale = nullptr)
{
    const int n = cv.mesh.n_points;
    const int layers = layers_of(cv);
    const int off = B == 3 ? 1 : 0;  // block index of u
    auto col_scale = [&](int i, int c) {
        if (c == off) return std::fabs(cv.u0 + cv.u[i]);
        if (c == off + 1) return std::fabs(cv.v0 + cv.v[i]);
        return 1.0;
    };
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < B; ++c) {
            double s = col_scale(i, c);
            if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
            column_scale[B * i + c] = s;
        }
    auto P_of = [&](int i) -> Matrix3x3* {
        if (!P) return nullptr;
        for (int k = 0; k + 1 < layers; ++k)
            if (cv.mesh.last_point[k] == i) return &(*P)[k];
        return nullptr;
    };
    for (int i = 0; i < n; ++i) {
        Matrix3x3* Pi = (i + 2 < n) ? P_of(i) : nullptr;
        for (int a = 0; a < B; ++a) {
            double big = 0.0;
            for (int c = 0; c < B; ++c) {
                T.diagonal[i][a][c] *= column_scale[B * i + c];
                big = std::max(big, std::fabs(T.diagonal[i][a][c]));
                if (i > 0) {
                    T.lower[i][a][c] *= column_scale[B * (i - 1) + c];
                    big = std::max(big, std::fabs(T.lower[i][a][c]));
                }
                if (i < n - 1) {
                    T.upper[i][a][c] *= column_scale[B * (i + 1) + c];
                    big = std::max(big, std::fabs(T.upper[i][a][c]));
                }
                if (Pi) {
                    (*Pi)[a][c] *= column_scale[B * (i + 2) + c];
                    big = std::max(big, std::fabs((*Pi)[a][c]));
                }
            }
            if constexpr (KeepRowScale) row_scale[B * i + a] = 1.0;
            if (!(big > 0.0) || !std::isfinite(big)) continue;
            if constexpr (KeepRowScale) row_scale[B * i + a] = big;
            for (int c = 0; c < B; ++c) {
                T.diagonal[i][a][c] /= big;
                T.lower[i][a][c] /= big;
                T.upper[i][a][c] /= big;
                if (Pi) (*Pi)[a][c] /= big;
            }
            r.row[i][a] /= big;
        }
    }
}

// The carrier rows of a coupled system, kept before the system is scaled and solved: the
// u-v blocks, the couplings of the carrier rows to the potential of the three points of
// the row, and the carrier residuals.
struct CarrierRows {
    UvTriMatrix T;
    std::vector<std::array<double, 6>> psi;  // [2 carrier][lower, main, upper]
    UvRow F;
};

void keep_carrier_rows(int n, const PhiuvTriMatrix& T, const PhiuvRow& r, CarrierRows& c)
{
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) {
                c.T.lower[i][a][b] = T.lower[i][a + 1][b + 1];
                c.T.diagonal[i][a][b] = T.diagonal[i][a + 1][b + 1];
                c.T.upper[i][a][b] = T.upper[i][a + 1][b + 1];
            }
            c.psi[i][3 * a] = T.lower[i][a + 1][0];
            c.psi[i][3 * a + 1] = T.diagonal[i][a + 1][0];
            c.psi[i][3 * a + 2] = T.upper[i][a + 1][0];
            c.F.row[i][a] = r.row[i][a + 1];
        }
}

// In clamping mode 1 the whole step (potential and both carriers) is scaled so that no
// carrier falls below e^-clamp of its value at any point; a carrier decrease is measured as
// the exponential form in which it will be applied (see below), so a Newton step that asks
// for a non-positive density still gives a usable factor. The potential is scaled with the
// carriers: a potential step taken in full while the carrier step is cut down moves the
// densities n ~ (u0 + u) e^psi away from where the step aimed, and the loop stalls.
bool limit_carrier_drops(const CalculationVariables& cv, PhiuvRow& x)
{
    const ConvergenceParameters& conv = cv.cp->convergence;
    if (conv.clampingMode != 1) return false;
    const int n = cv.mesh.n_points;
    double f = 1.0;
    for (int c = 1; c <= 2; ++c) {
        const double c0 = c == 1 ? cv.u0 : cv.v0;
        const double* var = c == 1 ? cv.u.data() : cv.v.data();
        const double low = std::expm1(-(c == 1 ? conv.clamp_n : conv.clamp_p));
        for (int i = 0; i < n; ++i) {
            const double drop = std::expm1(x.row[i][c] / (c0 + var[i]));
            if (drop < low) f = std::min(f, low / drop);
        }
    }
    if (!(f < 1.0)) return false;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) x.row[i][c] *= f;
    return true;
}

// What a solve that takes in the far elements of non-local tunnelling works with: those elements
// scaled as the system solved, the rows that hold them and, for each such row r, A^-1 e_r.
struct FarRowsSolve {
    std::vector<FarElement> scaled;
    std::vector<int> rows;
    std::vector<double> columns;
};

// The far elements (indices of the coupled system) in a system of B unknowns per point (3: psi, u
// and v; 2: u and v), scaled as equilibrate scaled it.
void scale_far(const std::vector<FarElement>& far, int B, const double* column_scale, const double* row_scale,
               std::vector<FarElement>& out)
{
    out.clear();
    const int skip = 3 - B;  // the unknowns before the carriers that the system leaves out
    for (const FarElement& e : far) {
        const int row = B * (e.row / 3) + e.row % 3 - skip, col = B * (e.col / 3) + e.col % 3 - skip;
        out.push_back({row, col, e.value * column_scale[col] / row_scale[row]});
    }
}

// Solves (A + E) y = b, with solve(rhs, out) the solve of A y = b (-1 on failure) and E the far
// elements f.scaled, which lie in a few rows (the contact rows of tunnelling to a contact): by the
// low-rank correction y = A^-1 b - Z (I + E Z)^-1 E A^-1 b, Z the columns A^-1 e_r of those rows,
// one more solve of A per row. b is overwritten; work is scratch of b's size. -1 where a solve
// failed or the correction is singular.
template <class Row, class Solve>
int solve_with_far_rows(int size, FarRowsSolve& f, Row& b, Row& y, Row& work, const Solve& solve)
{
    if (solve(b, y) == -1) return -1;
    if (f.scaled.empty()) return 0;
    f.rows.clear();
    for (const FarElement& e : f.scaled) f.rows.push_back(e.row);
    std::sort(f.rows.begin(), f.rows.end());
    f.rows.erase(std::unique(f.rows.begin(), f.rows.end()), f.rows.end());
    const int m = int(f.rows.size());
    if (m > kMostFarRows) return -1;
    f.columns.resize(std::size_t(m) * size);
    double* unit = &work.row[0][0];
    for (int k = 0; k < m; ++k) {
        std::fill(unit, unit + size, 0.0);
        unit[f.rows[k]] = 1.0;
        if (solve(work, b) == -1) return -1;
        std::copy(&b.row[0][0], &b.row[0][0] + size, f.columns.begin() + std::ptrdiff_t(k) * size);
    }
    const auto place = [&](int row) { return int(std::lower_bound(f.rows.begin(), f.rows.end(), row) - f.rows.begin()); };
    // Sized within kMostFarRows, held on the stack: no allocation at a Newton step.
    using Small = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMostFarRows, kMostFarRows>;
    using SmallVector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMostFarRows, 1>;
    Small C = Small::Identity(m, m);
    SmallVector w = SmallVector::Zero(m);
    const double* x = &y.row[0][0];
    for (const FarElement& e : f.scaled) {
        const int j = place(e.row);
        w(j) += e.value * x[e.col];
        for (int k = 0; k < m; ++k) C(j, k) += e.value * f.columns[std::size_t(k) * size + e.col];
    }
    const SmallVector a = C.partialPivLu().solve(w);
    if (!a.allFinite()) return -1;
    double* out = &y.row[0][0];
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < size; ++i) out[i] -= a(k) * f.columns[std::size_t(k) * size + i];
    return 0;
}

// The carrier step that belongs to a potential step other than the Newton one (the clamped
// one): the carrier rows solved again with the potential step moved to the right-hand side,
// A [du dv] = F - B dpsi. With the Newton potential step this is the Newton carrier step.
// far: the far elements of the carrier rows (coupled system's indices, unscaled), taken in with f.
int carriers_for_potential_step(const CalculationVariables& cv, const CarrierRows& rows, const double* dpsi,
                                UvTriMatrix& T, UvRow& r, UvRow& y, double* scale, PhiuvRow& x,
                                const std::vector<FarElement>& far, FarRowsSolve& f, double* row_scale, UvRow& work)
{
    const int n = cv.mesh.n_points;
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 2; ++a) {
            double value = rows.F.row[i][a] - rows.psi[i][3 * a + 1] * dpsi[i];
            if (i > 0) value -= rows.psi[i][3 * a] * dpsi[i - 1];
            if (i + 1 < n) value -= rows.psi[i][3 * a + 2] * dpsi[i + 1];
            r.row[i][a] = value;
        }
    for (int i = 0; i < n; ++i) {
        T.lower[i] = rows.T.lower[i];
        T.diagonal[i] = rows.T.diagonal[i];
        T.upper[i] = rows.T.upper[i];
    }
    if (far.empty()) equilibrate<2>(cv, T, nullptr, r, scale);
    else equilibrate<2, true>(cv, T, nullptr, r, scale, row_scale);
    scale_far(far, 2, scale, row_scale, f.scaled);
    const auto solve = [&](const UvRow& rhs, UvRow& out) { return bereken_delta_uv_Gummel(cv, T, rhs, out); };
    if (solve_with_far_rows(2 * n, f, r, y, work, solve) == -1) return -1;
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 2; ++a) x.row[i][a + 1] = y.row[i][a] * scale[2 * i + a];
    return all_finite(&x.row[0][0], 3 * n) ? 0 : -1;
}

// A carrier step as the change of u (v) to apply, decreases in exponential form.
void carrier_change(const CalculationVariables& cv, const PhiuvRow& x, int c, double* step)
{
    const int n = cv.mesh.n_points;
    for (int i = 0; i < n; ++i) step[i] = x.row[i][c];
    ApplyDecreasesExponentially(c == 1 ? cv.u0 : cv.v0, c == 1 ? cv.u.data() : cv.v.data(), step, n);
}

// How a loop ends at its iteration limit: the result, and the count (-1 when the result is -1).
int limit_result(int mode, int& count)
{
    if (mode == 3 || mode == 4) return 0;
    count = -1;
    return -1;
}

}  // namespace

int FarRowCount(const std::vector<FarElement>& far)
{
    int rows = 0;
    for (std::size_t k = 0; k < far.size(); ++k)
        if (k == 0 || far[k].row != far[k - 1].row) ++rows;
    return rows;
}

void AddCrossDerivativesToJacobian2x2(const CalculationVariables& cv, UvTriMatrix& T)
{
    std::vector<Matrix2x2>* blocks[3] = {&T.lower, &T.diagonal, &T.upper};
    add_carrier_cross(cv, blocks, 0, 1, -1);
}

namespace {

// The Poisson rows' couplings to the carriers: rho = p - n + doping + Qt, so
// -dF/du = c (n_coef e^psi - dQt/du) and -dF/dv = -c (p_coef e^-psi + dQt/dv).
void add_poisson_cross(const CalculationVariables& cv, PhiuvTriMatrix& T, RowOf3x3Matrices& P)
{
    const int layers = layers_of(cv);
    poisson_charge_couplings(cv, [&](int i, int j, double c) {
        const double Ju = c * (cv.mat.n_coef_x[j] * cv.exp_psi[j] - cv.rec_total.Q_u[j]);
        const double Jv = -c * (cv.mat.p_coef_x[j] * cv.exp_min_psi[j] + cv.rec_total.Q_v[j]);
        Matrix3x3* B = nullptr;
        if (j == i) B = &T.diagonal[i];
        else if (j == i - 1) B = &T.lower[i];
        else if (j == i + 1) B = &T.upper[i];
        else {
            // Column i + 2 of an interface row: the interface block of its layer.
            for (int k = 0; k + 1 < layers; ++k)
                if (cv.mesh.last_point[k] == i) B = &P[k];
        }
        if (!B) return;
        (*B)[0][1] += Ju;
        (*B)[0][2] += Jv;
    });
    // The interface rows hold the charge of the interface defects, which the carriers at the
    // interface's two points set: without its couplings a correction of a cell with charged
    // interface defects converges only linearly, and a small move no longer means a solved state.
    const double* h = cv.mesh.h.data();
    const double* eps = cv.mat.eps_x.data();
    const double Qscale = cv.cp->scales.length / (kVacuumPermittivity * cv.cp->Vt);
    const IFRDCTerms& r = cv.ifrec;
    for (int k = 0; k + 1 < layers; ++k) {
        const int l = cv.mesh.last_point[k], fn = l + 1;
        const double c = -Qscale * (h[l - 1] + h[fn]) / (eps[l] + eps[fn]);
        T.diagonal[l][0][1] += c * r.Q_if_uL[k];
        T.diagonal[l][0][2] += c * r.Q_if_vL[k];
        T.upper[l][0][1] += c * r.Q_if_uR[k];
        T.upper[l][0][2] += c * r.Q_if_vR[k];
    }
}

}  // namespace

void AddCrossDerivativesToJacobian3x3(const CalculationVariables& cv, PhiuvTriMatrix& T, RowOf3x3Matrices& P,
                                      const double* scale_u, const double* scale_v)
{
    std::vector<Matrix3x3>* blocks[3] = {&T.lower, &T.diagonal, &T.upper};
    add_carrier_cross(cv, blocks, 1, 2, 0, scale_u, scale_v);
    add_poisson_cross(cv, T, P);
}

int PoissonChargeCouplings(const CalculationVariables& cv, PoissonChargeCoupling* out, int capacity)
{
    int count = 0;
    poisson_charge_couplings(cv, [&](int i, int j, double c) {
        if (count < capacity) out[count++] = PoissonChargeCoupling{i, j, c};
    });
    return count;
}

void BuildCoupledSystem(CalculationVariables& cv, PhiuvTriMatrix& T, RowOf3x3Matrices& P, PhiuvRow& r,
                        CoupledSystemScratch& scratch, const double* scale_u, const double* scale_v)
{
    const int n = cv.mesh.n_points;
    const int m = layers_of(cv);
    TriMatrix &Jpsi = scratch.Jpsi, &Ju = scratch.Ju, &Jv = scratch.Jv;
    std::vector<double> &extra = scratch.extra, &Fpsi = scratch.Fpsi, &Fu = scratch.Fu, &Fv = scratch.Fv;
    std::fill(extra.begin(), extra.end(), 0.0);
    bereken_jac_psi_Gummel(cv, Jpsi, extra.data());
    const bool mis = cv.cp->settings.misMode != 0;
    if (!mis) {
        // One pass per carrier gives its residuals, its own matrix and its couplings to the
        // potential and the other carrier.
        continuity_rows(cv, -1, Fu.data(), scratch.du.data(), scale_v);
        continuity_rows(cv, 1, Fv.data(), scratch.dv.data(), scale_u);
        carrier_jacobians(cv, Ju, Jv, scratch.du.data(), scratch.dv.data(), scratch.keep_far ? &scratch.far : nullptr);
    } else {
        scratch.far.clear();
        carrier_jacobians(cv, Ju, Jv);
        bereken_stelsel_u_Gummel(cv, Fu.data());
        bereken_stelsel_v_Gummel(cv, Fv.data());
    }
    for (int i = 0; i < n; ++i) {
        T.diagonal[i] = matrix_3x3();
        T.lower[i] = matrix_3x3();
        T.upper[i] = matrix_3x3();
        const TriMatrix* J[3] = {&Jpsi, &Ju, &Jv};
        for (int a = 0; a < 3; ++a) {
            T.lower[i][a][a] = (*J[a])[i][0];
            T.diagonal[i][a][a] = (*J[a])[i][1];
            T.upper[i][a][a] = (*J[a])[i][2];
        }
    }
    for (int k = 0; k < MAX_LAYERS && k < int(P.size()); ++k) {
        P[k] = matrix_3x3();
        if (k < m - 1) P[k][0][0] = extra[k];
    }
    if (!mis) {
        std::vector<Matrix3x3>* blocks[3] = {&T.lower, &T.diagonal, &T.upper};
        add_carrier_cross(n, scratch.du.data(), scratch.dv.data(), blocks, 1, 2, 0);
    }
    add_poisson_cross(cv, T, P);
    bereken_stelsel_psi_Gummel(cv, Fpsi.data());
    for (int i = 0; i < n; ++i) r.row[i] = {Fpsi[i], Fu[i], Fv[i]};
}

int uv_iteratie_Gummel(CalculationVariables& cv)
{
    return uv_iteratie_Gummel(cv, false);
}

int uv_iteratie_Gummel(CalculationVariables& cv, bool recombination_current)
{
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int limit = maxiter_u(conv);
    const int mode = message_mode_u(conv);
    const int n = cv.mesh.n_points;
    UvRow r = uv_row(n), x = uv_row(n);
    UvTriMatrix T = uv_trimatrix(n);
    TriMatrix Ju = trimatrix(n), Jv = trimatrix(n);
    std::vector<double> Fu(n), Fv(n), step(n), scale(2 * n);
    int sparse_count = 0;

    cv.iter_u = 0;
    int count = 0;
    int result = 0;
    for (;;) {
        InitialiseTunnelCurrent(cv, 0);
        // Totals kept from the loop before still hold its trap-assisted tunnel currents, which
        // the clearing just removed from the tunnel currents.
        if (recombination_current) AddTrapTunnelCurrents(cv);
        if (!recombination_current && RecombinationTotals(cv) == -1) {
            count = -1;
            result = -1;
            break;
        }
        recombination_current = false;
        if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
        sparse_count = carrier_jacobians(cv, Ju, Jv);
        for (int i = 0; i < n; ++i) {
            T.diagonal[i] = {{{Ju[i][1], 0.0}, {0.0, Jv[i][1]}}};
            T.lower[i] = {{{Ju[i][0], 0.0}, {0.0, Jv[i][0]}}};
            T.upper[i] = {{{Ju[i][2], 0.0}, {0.0, Jv[i][2]}}};
        }
        AddCrossDerivativesToJacobian2x2(cv, T);
        bereken_stelsel_u_Gummel(cv, Fu.data());
        bereken_stelsel_v_Gummel(cv, Fv.data());
        for (int i = 0; i < n; ++i) r.row[i] = {Fu[i], Fv[i]};
        equilibrate<2>(cv, T, nullptr, r, scale.data());
        if (bereken_delta_uv_Gummel(cv, T, r, x) == -1) {
            count = -1;
            result = -1;
            break;
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) x.row[i][c] *= scale[2 * i + c];
        for (int i = 0; i < n; ++i) step[i] = damping_u(conv) * x.row[i][0];
        if (!all_finite(step.data(), n)) {
            count = -1;
            result = -1;
            break;
        }
        ApplyDecreasesExponentially(cv.u0, cv.u.data(), step.data(), n);
        const int not_u = clamping_u_or_v(cv, step.data(), conv.clamp_n, -1, count);
        for (int i = 0; i < n; ++i) step[i] = damping_v(conv) * x.row[i][1];
        ApplyDecreasesExponentially(cv.v0, cv.v.data(), step.data(), n);
        if (!all_finite(step.data(), n)) {
            count = -1;
            result = -1;
            break;
        }
        const int not_v = clamping_u_or_v(cv, step.data(), conv.clamp_p, 1, count);
        if (not_u == 0 && not_v == 0) break;
        ++count;
        if (count > limit) {
            if (mode == 1 || mode == 3)
                limit_message(cv, "Error in uv_iteratie_Gummel()",
                              "Max no of iterations exceeded during Gummel-calculation of variables u and v (lumped)",
                              limit, false, cv.cp->settings.misMode == 0 ? sparse_count : 0);
            result = limit_result(mode, count);
            break;
        }
    }
    cv.iter_u = cv.iter_v = count;
    return result;
}

// The fully coupled loop's working space for meshes of up to `cap` points: the loop's own at the
// mesh capacity (a re-mesh between its iterations may add points); the coupled corrections keep one
// with the state they correct (CoupledWorkHandle), sized for its mesh with some room, since a
// correction does not re-mesh. Every step writes what it reads of it.
struct CoupledWork {
    explicit CoupledWork(int points)
        : cap(points), r(Phiuv_row(points)), x(Phiuv_row(points)), T(Phiuv_trimatrix(points)), step(points),
          step_u(points), scale(3 * std::size_t(points)), newton_psi(points), step_before(points),
          rows{uv_trimatrix(points), std::vector<std::array<double, 6>>(points), uv_row(points)},
          Tc(uv_trimatrix(points)), rc(uv_row(points)), yc(uv_row(points)), system(points)
    {
        system.keep_far = true;
    }
    // The space for far elements, formed on the first step that has any.
    void make_far_space()
    {
        if (!row_scale.empty()) return;
        row_scale.resize(3 * std::size_t(cap));
        work = Phiuv_row(cap);
        work_c = uv_row(cap);
    }
    int cap;
    PhiuvRow r, x;
    PhiuvTriMatrix T;
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    std::vector<double> step, step_u, scale, newton_psi;
    std::vector<double> step_before;  // the holes' step of the loop's step before (as `step` ends)
    CarrierRows rows;
    UvTriMatrix Tc;
    UvRow rc, yc;
    CoupledSystemScratch system;
    int sparse_count = 0;
    CoupledStall::Steps steps;  // of the last step, for the loop's stall
    ClampedWalk::Step walk[3];  // of the last step, for the loop's walk (potential, electrons, holes)
    // The far elements of non-local tunnelling taken in (solve_with_far_rows): empty until a step
    // has any (make_far_space).
    std::vector<double> row_scale;
    PhiuvRow work;
    UvRow work_c;
    FarRowsSolve far;
};

namespace {

// One Newton step of psi, u and v together from the state cv holds, clamped as the `count`-th
// step of a loop. -1 when no step could be formed (the state is then as it was, but for the
// recombination totals); else 1 while a step exceeded its termination, 0 when none did. `whole`
// (when given) tells whether the step was taken as Newton gave it, no clamp or damping cutting it.
int coupled_step(CalculationVariables& cv, CoupledWork& w, int count, bool* whole = nullptr, double part = 1.0)
{
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int n = cv.mesh.n_points;
    PhiuvRow& x = w.x;
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) return -1;
    if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    BuildCoupledSystem(cv, w.T, w.P, w.r, w.system);
    w.sparse_count = cv.cp->settings.misMode == 0 ? DetermineStackLength(cv.sparse_p) : 0;
    keep_carrier_rows(n, w.T, w.r, w.rows);
    // The far elements of tunnelling to a contact lie in the contact rows: taken in, the step is
    // Newton's for the carriers (the potential's share of those elements is still left out).
    std::vector<FarElement>& far = w.system.far;
    if (FarRowCount(far) > kMostFarRows) far.clear();
    if (!far.empty()) w.make_far_space();
    if (far.empty()) equilibrate<3>(cv, w.T, &w.P, w.r, w.scale.data());
    else equilibrate<3, true>(cv, w.T, &w.P, w.r, w.scale.data(), w.row_scale.data());
    scale_far(far, 3, w.scale.data(), w.row_scale.data(), w.far.scaled);
    const auto solve = [&](const PhiuvRow& rhs, PhiuvRow& out) { return bereken_delta_phiuv(cv, w.T, w.P, rhs, out); };
    if (solve_with_far_rows(3 * n, w.far, w.r, x, w.work, solve) == -1) return -1;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) x.row[i][c] *= w.scale[3 * i + c];
        x.row[i][0] *= damping_psi(conv);
        x.row[i][1] *= damping_u(conv);
        x.row[i][2] *= damping_v(conv);
    }
    if (!all_finite(&x.row[0][0], 3 * n)) return -1;
    // A potential step within its limit is taken together with the carriers, the whole
    // step scaled if a carrier would drop too far; a potential step beyond its limit is
    // clamped, and the carriers are then solved again for the clamped potential.
    double max_psi = 0.0;
    for (int i = 0; i < n; ++i) max_psi = std::max(max_psi, std::fabs(x.row[i][0]));
    bool cut = damping_psi(conv) != 1.0 || damping_u(conv) != 1.0 || damping_v(conv) != 1.0;
    if (part < 1.0) {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) x.row[i][c] *= part;
        cut = true;
    }
    if (max_psi <= RampedClampLimit(conv, count, conv.clamp_psi) && limit_carrier_drops(cv, x)) cut = true;
    double* step = w.step.data();
    for (int i = 0; i < n; ++i) w.newton_psi[i] = step[i] = x.row[i][0];
    cv.maxstep_psi = ApplyClamping(step, n, conv, count, CLAMP_PSI);
    // The walks of the loop's variables (ClampedWalk), each step's point found only where it may be reported.
    const int limit = maxiter_psi(conv);
    const double reach_psi = LargestClampAfter(conv, count, conv.clamp_psi);
    w.walk[0] = {max_psi, cv.maxstep_psi, reach_psi,
                 max_psi > ClampedWalk::whole(limit, reach_psi) ? PointOfMaximumAbsoluteValue(w.newton_psi.data(), n) : -1};
    // The stop test takes the step Newton wanted, not the clamped one (see clamping_u_or_v).
    const int not_psi = std::max(cv.maxstep_psi, max_psi) < conv.termination_psi ? 0 : 1;
    // A limited potential step takes the carrier step that belongs to it, so that the
    // carriers follow the potential actually applied rather than the one Newton proposed.
    if (!std::equal(step, step + n, w.newton_psi.begin())) {
        cut = true;
        if (carriers_for_potential_step(cv, w.rows, step, w.Tc, w.rc, w.yc, w.scale.data(), x, far, w.far,
                                        w.row_scale.data(), w.work_c) == -1)
            return -1;
        for (int i = 0; i < n; ++i) {
            x.row[i][1] *= damping_u(conv);
            x.row[i][2] *= damping_v(conv);
        }
    }
    for (int i = 0; i < n; ++i) cv.psi[i] += step[i];
    update_psivar(cv);
    double wanted = 0.0;
    CoupledStall::Steps& pass = w.steps;
    pass.psi = std::max(cv.maxstep_psi, max_psi);
    // The electrons' step in a space of its own: `step` ends on the holes' step, as the loop reads it.
    double* step_u = w.step_u.data();
    carrier_change(cv, x, 1, step_u);
    carrier_change(cv, x, 2, step);
    const ResolvedSteps resolved = ResolvedCarrierSteps(cv, step_u, step);
    pass.u_resolved = resolved.u;
    pass.v_resolved = resolved.v;
    int where = -1;
    const double reach_u = LargestLevelClampAfter(conv, count, conv.clamp_n);
    const int not_u = clamping_u_or_v(cv, step_u, conv.clamp_n, -1, count, &wanted, &where,
                                      ClampedWalk::whole(limit, reach_u));
    w.walk[1] = {wanted, std::fabs(cv.maxstep_u), reach_u, where};
    if (std::fabs(cv.maxstep_u) < wanted) cut = true;
    const double reach_v = LargestLevelClampAfter(conv, count, conv.clamp_p);
    const int not_v = clamping_u_or_v(cv, step, conv.clamp_p, 1, count, &wanted, &where,
                                      ClampedWalk::whole(limit, reach_v));
    w.walk[2] = {wanted, std::fabs(cv.maxstep_v), reach_v, where};
    if (std::fabs(cv.maxstep_v) < wanted) cut = true;
    pass.u = cv.maxstep_u;
    pass.v = cv.maxstep_v;
    if (whole) *whole = !cut;
    // A part of a step says nothing of how far the state is from a solution.
    return not_psi == 0 && not_u == 0 && not_v == 0 && part == 1.0 ? 0 : 1;
}

// After the loop stalled on the rounding of its carrier variables (CoupledStall): the state held
// in the logistic form of the offsets (in gauge 0 both at most gamma), in which the densities of
// the levels a forward bias spans keep their digits, the levels kept. False, with cv as it was,
// where the state is held in those offsets already.
bool hold_in_resolving_offsets(CalculationVariables& cv)
{
    double an = 0.0, ap = 0.0;
    OffsetsOfForm(cv, 0, &an, &ap);
    if (an == cv.u0 && ap == cv.v0) return false;
    ExpressCarriersInOffsets(cv, an, ap);
    return true;
}

bool finite_levels(const CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    return all_finite(cv.psi.data(), n) && all_finite(cv.phi_n.data(), n) && all_finite(cv.phi_p.data(), n);
}

}  // namespace

bool BandToBandRates(const CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    for (const PointValues* g : {&cv.Gbtb_n_from_n, &cv.Gbtb_p_from_p})
        for (int i = 0; i < n && i < int(g->size()); ++i)
            if ((*g)[i] != 0.0) return true;
    return false;
}

double NextStepPart(double part, const double* now, const double* before, int n)
{
    double dot = 0.0, a = 0.0, b = 0.0;
    for (int i = 0; i < n; ++i) {
        dot += now[i] * before[i];
        a += now[i] * now[i];
        b += before[i] * before[i];
    }
    const bool reversed = a > 0.0 && b > 0.0 && dot < -kReversedStep * std::sqrt(a * b);
    return reversed ? std::max(0.5 * part, kLeastStepPart) : std::min(2.0 * part, 1.0);
}

bool CoupledStall::stalled(const double* psi, const double* phi_n, const double* phi_p, int n, const Terminations& t,
                           bool counts, const Steps* steps)
{
    const bool compared = counts && known_ == n;
    const double share[3] = {kStalledShare * t.psi, kStalledShare * t.Fn, kStalledShare * t.Fp};
    // Whether the levels of the potential and each carrier stayed within their shares.
    bool within[3] = {compared, compared, compared};
    for (int i = 0; compared && i < n; ++i) {
        within[0] = within[0] && std::fabs(psi[i] - levels_[3 * i]) <= share[0];
        within[1] = within[1] && std::fabs(phi_n[i] - levels_[3 * i + 1]) <= share[1];
        within[2] = within[2] && std::fabs(phi_p[i] - levels_[3 * i + 2]) <= share[2];
    }
    const bool rounded_away = steps != nullptr && ((within[1] && std::fabs(steps->u) > t.Fn) ||
                                                   (within[2] && std::fabs(steps->v) > t.Fp));
    // Every step the stop test finds beyond its termination lies beneath the rounding of the density it
    // moves: the loop cannot end in these offsets, however the other levels wander meanwhile.
    const bool beneath_rounding = compared && steps != nullptr && steps->psi <= t.psi &&
                                  steps->u_resolved <= t.Fn && steps->v_resolved <= t.Fp &&
                                  (std::fabs(steps->u) > t.Fn || std::fabs(steps->v) > t.Fp);
    const bool unmoved = (within[0] && within[1] && within[2]) || rounded_away || beneath_rounding;
    for (int i = 0; i < n; ++i) {
        levels_[3 * i] = psi[i];
        levels_[3 * i + 1] = phi_n[i];
        levels_[3 * i + 2] = phi_p[i];
    }
    known_ = n;
    unmoved_ = unmoved ? unmoved_ + 1 : 0;
    return unmoved_ >= 2;
}

int fully_coupled_iteration(CalculationVariables& cv, bool* meshFull)
{
    const int remesh = RemeshOn(*cv.cp) ? 1 : 0;
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int limit = maxiter_psi(conv);
    const int mode = message_mode_psi(conv);
    auto work = std::make_unique<CoupledWork>(MAX_MESH_POINTS);

    cv.iter_psi = 0;
    int count = 0;
    int result = 0;
    // Whether the last re-mesh wanted more points than the mesh holds. The states between Newton
    // steps are no solutions: a step far from one (a device lit at once from the dark) may want
    // more points than the solution it ends on, which a later re-mesh forms within the mesh.
    bool full = false;
    double part = 1.0;  // of Newton's step (NextStepPart)
    int before_points = 0;
    CoupledStall stall;
    stall.start(cv.psi.data(), cv.phi_n.data(), cv.phi_p.data(), cv.mesh.n_points);
    const CoupledStall::Terminations terminations{conv.termination_psi, conv.termination_Fn, conv.termination_Fp};
    // The offsets the state came in with, and whether a stall had it held in others.
    const double u0 = cv.u0, v0 = cv.v0;
    bool held_anew = false;
    // A walk that cannot reach its end within the limit fails at once, where the limit would fail the
    // loop (a mode that accepts the state at the limit takes the walk's end as it is).
    ClampedWalk walks[3];
    const bool limit_fails = mode != 3 && mode != 4 && ClampsSteps(conv);
    const double ends[3] = {conv.termination_psi, conv.termination_Fn, conv.termination_Fp};
    static constexpr const char* kVariables[3] = {"potential", "electron quasi-Fermi level", "hole quasi-Fermi level"};
    for (;;) {
        const int moved = coupled_step(cv, *work, count, nullptr, part);
        // A carrier step that took a density to zero or below (its offset rounding away what the
        // density held) leaves a level that is no number: no later step is formed from it, and a
        // potential clamped at each pass would walk on to the limit.
        if (moved == -1 || !finite_levels(cv)) {
            count = -1;
            result = -1;
            break;
        }
        if (moved == 0) break;
        std::string beyond;
        for (int k = 0; k < 3; ++k) {
            // A part of a step is no clamped walk.
            if (!limit_fails || part != 1.0) {
                walks[k].restart();
                continue;
            }
            std::string why = walks[k].beyond_reach(cv, kVariables[k], count, limit, work->walk[k], ends[k]);
            if (beyond.empty()) beyond = std::move(why);
        }
        if (!beyond.empty()) {
            if (mode == 1) VORNAErrorMessage("Error in fully_coupled_iteration()", beyond);
            result = limit_result(mode, count);
            break;
        }
        const int n = cv.mesh.n_points;
        // Parts of steps only where band-to-band tunnelling carries a rate, whose size against the
        // currents through its junction makes the step overshoot; a loop without one that turns back
        // now and then (past the open-circuit voltage of a cell whose back contact blocks holes)
        // takes its steps whole.
        part = before_points == n && BandToBandRates(cv)
                   ? NextStepPart(part, work->step.data(), work->step_before.data(), n)
                   : 1.0;
        std::copy_n(work->step.begin(), n, work->step_before.begin());
        before_points = n;
        ++count;
        cv.iter_psi = count;
        const bool remeshed = remesh != 0 && RunRemeshStage(cv, full, true, PointRemovals::Listed) == 1;
        RunOccupationStage(cv);
        bool stalled = stall.stalled(cv.psi.data(), cv.phi_n.data(), cv.phi_p.data(), cv.mesh.n_points, terminations,
                                     !remeshed && cv.iter_Ft <= 1, &work->steps);
        // A stall on the rounding of the offsets goes on in offsets that resolve the step; a stall
        // there, or in the offsets the state was held in before, ends the loop as at its limit.
        if (stalled && !held_anew && hold_in_resolving_offsets(cv)) {
            held_anew = true;
            stall.restart();
            stalled = false;
        }
        if (count > limit || stalled) {
            if (mode == 1 || mode == 3)
                limit_message(cv, "Error in fully_coupled_iteration()",
                              "Max no of iterations exceeded during fully coupled calculation of variables psi, u and v",
                              limit, true, work->sparse_count);
            result = limit_result(mode, count);
            break;
        }
    }
    // A loop that failed leaves its state to be taken back: in the offsets it came with.
    if (result == -1 && held_anew) ExpressCarriersInOffsets(cv, u0, v0);
    if (full && meshFull != nullptr) *meshFull = true;
    cv.iter_psi = cv.iter_u = cv.iter_v = count;
    return result;
}

int coupled_correction(CalculationVariables& cv, bool& whole)
{
    // Room for a few more points than the mesh holds now: a sweep's re-meshing moves its count
    // up and down by a point or two, and the space is formed again only when it outgrows it.
    const int n = cv.mesh.n_points;
    if (!cv.coupled_work.work || cv.coupled_work.work->cap < n)
        cv.coupled_work.work = std::make_shared<CoupledWork>(std::min(MAX_MESH_POINTS, n + n / 8 + 16));
    return coupled_step(cv, *cv.coupled_work.work, cv.cp->convergence.clampRamp, &whole);
}
