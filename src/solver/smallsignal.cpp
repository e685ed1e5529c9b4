// VORNA - one-dimensional thin-film device simulator
#include "solver/smallsignal.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/structures.h"
#include "physics/recombination_interface.h"
#include "physics/smallsignal_terms.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/poisson_iteration.h"
#include "solver/smallsignal_system.h"
#include "solver/solver_constants.h"
#include "solver/tunnelling.h"

namespace {

using RealRows = std::array<std::array<double, 3>, MAX_MESH_POINTS>;

// What the solve needs when carriers tunnel (see assemble_tunnelling).
struct Tunnelling {
    bool active = false;
    InterfaceACTerms interfaces0;           // interface terms at omega = 0
    // The points the tunnelling share of the equations depends on, in order, and the place of each
    // mesh point among them (-1 for the others).
    int count = 0;
    std::array<int, MAX_MESH_POINTS> points{}, place{};
    // That share's linearisation, minus d(residual)/d(psi, U, V), row (a, r) and column (b, c) at
    // 3 a + r and 3 b + c for places a, b (size columns); far holds the entries that lie outside
    // the blocks of the system. And the tunnel currents' derivatives, the interval to the right of
    // the point at place a in row a. Sized to the tunnelling paths, so they grow when a path does.
    int size = 0;
    std::vector<double> share, far, jn, jp;
    // The state the linearisation belongs to, so that a sweep over frequency forms it once.
    int mesh_points = 0;
    std::array<double, MAX_MESH_POINTS> key_psi{}, key_u{}, key_v{};
    // The state the differences are taken around.
    std::array<double, MAX_MESH_POINTS> psi{}, exp_psi{}, exp_min_psi{}, u{}, v{}, phi_n{}, phi_p{};
    IFRDCTerms ifrec;
    RealRows plus{}, minus{}, dx{};
    std::array<double, MAX_MESH_POINTS> F1{}, F2{}, G1{}, G2{};
    IntervalArray jn_plus{}, jp_plus{}, jn_minus{}, jp_minus{};
    // GMRES
    static constexpr int kKrylov = 40;
    std::array<std::array<ComplexVector3, MAX_MESH_POINTS>, kKrylov + 1> V{};
    std::array<std::array<Complex, kKrylov>, kKrylov + 1> H{};
    std::array<Complex, kKrylov + 1> g{};
    std::array<double, kKrylov> cs{};
    std::array<Complex, kKrylov> sn{};
    std::array<ComplexVector3, MAX_MESH_POINTS> b{}, w{}, z{}, k{};
    std::array<Complex, MAX_MESH_POINTS> dJn{}, dJp{};   // changes of the tunnel currents
};

// The scratch of one solve, made once (one thread; nothing is allocated per solve, but for the
// linearisation of trap-assisted tunnelling when its paths grow).
struct Scratch {
    PhiuvTriMatrix T = Phiuv_trimatrix(MAX_MESH_POINTS);
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    PhiuvRow r = Phiuv_row(MAX_MESH_POINTS);
    SmallSignalSystem system;
    SmallSignalWork work;
    RecACTerms bulk;
    InterfaceACTerms interfaces;
    std::array<ComplexVector3, MAX_MESH_POINTS> x{};
    std::array<ContinuityRateCoupling, MAX_MESH_POINTS> rate_n{}, rate_p{};
    std::array<PoissonChargeCoupling, MAX_MESH_POINTS + 4 * MAX_LAYERS> charge{};
    // How scale() turned the natural unknowns and rows into the solved ones.
    std::array<std::array<double, 3>, MAX_MESH_POINTS> column_scale{}, row_scale{};
    Tunnelling tat;
};

Scratch& scratch()
{
    static Scratch* s = new Scratch();
    return *s;
}

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 1, MAX_LAYERS);
}

// The block of row i that multiplies the unknowns of point j (a neighbour or the point itself).
ComplexMatrix3* block(SmallSignalSystem& s, int i, int j)
{
    if (j == i) return &s.a[i];
    if (j == i - 1) return &s.b[i];
    if (j == i + 1) return &s.c[i];
    for (int l = 0; l + 1 < s.layers; ++l)
        if (s.last_point[l] == i && j == i + 2) return &s.d[l];
    return nullptr;
}

// The DC Jacobian (minus d residual / d(psi, u, v)) of the state, as complex blocks, added to s
// times sign.
void add_jacobian(const PhiuvTriMatrix& T, const RowOf3x3Matrices& P, SmallSignalSystem& s, double sign = 1.0)
{
    for (int i = 0; i < s.n; ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                s.a[i][r][c] += sign * T.diagonal[i][r][c];
                if (i > 0) s.b[i][r][c] += sign * T.lower[i][r][c];
                if (i < s.n - 1) s.c[i][r][c] += sign * T.upper[i][r][c];
            }
    for (int l = 0; l + 1 < s.layers; ++l)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s.d[l][r][c] += sign * P[l][r][c];
}

// The time terms and the dynamic trap terms. A continuity row holds coef (R + dn/dt) where it
// holds its rate, so its linearisation gains coef (j omega dn + dR_dynamic); the Jacobian being
// minus the derivative, both are subtracted. Poisson rows hold coef times the charge.
void add_frequency_terms(const CalculationVariables& cv, Scratch& sc, const RecACTerms& bulk,
                         const InterfaceACTerms& it, double omega, bool dc_charge_held, SmallSignalSystem& s)
{
    const int N = s.n;
    const Complex jw(0.0, omega);
    for (int row = 1; row <= 2; ++row) {
        const bool electrons = row == 1;
        const auto& coupling = electrons ? sc.rate_n : sc.rate_p;
        for (int j = 0; j < N; ++j)
            for (int k = 0; k < 3; ++k) {
                const double coef = coupling[j].coef[k];
                const int i = j + k - 1;
                if (coef == 0.0 || i < 0 || i >= N) continue;
                ComplexMatrix3* B = block(s, j, i);
                if (!B) continue;
                // dn = n dpsi + Fn e^psi dU; dp = -p dpsi + Fp e^-psi dV.
                const double dn_dU = cv.mat.n_coef_x[i] * cv.exp_psi[i];
                const double dp_dV = cv.mat.p_coef_x[i] * cv.exp_min_psi[i];
                const double n = dn_dU * (cv.u0 + cv.u[i]);
                const double p = dp_dV * (cv.v0 + cv.v[i]);
                const auto& dyn = electrons ? bulk.dRn[i] : bulk.dRp[i];
                if (electrons) {
                    (*B)[row][0] -= coef * (jw * n + dyn[0]);
                    (*B)[row][1] -= coef * (jw * dn_dU + dyn[1]);
                    (*B)[row][2] -= coef * dyn[2];
                } else {
                    (*B)[row][0] -= coef * (-jw * p + dyn[0]);
                    (*B)[row][1] -= coef * dyn[1];
                    (*B)[row][2] -= coef * (jw * dp_dV + dyn[2]);
                }
            }
    }
    // Interface defects: the Poisson row of the interface's left point L holds
    // (h_L-1 + h_R) / (eps_L + eps_R) L / (eps0 Vt) times the trapped charge, of which the DC
    // Jacobian holds only the derivative against a common change of psi (taken out here, the
    // whole derivative at omega put in). The continuity rows of L and R hold -w eps' R of their
    // side's channels (w = 2 h / (D + D'), eps' = e^-+psi / coef of the row's carrier).
    for (int k = 0; k < it.interfaces; ++k) {
        if (!it.active[k]) continue;
        const int L = cv.mesh.last_point[k], R = L + 1;
        const double* h = cv.mesh.h.data();
        const double factor = (h[L - 1] + h[R]) / (cv.mat.eps_x[L] + cv.mat.eps_x[R]) * cv.cp->scales.length /
                              (kVacuumPermittivity * cv.cp->Vt);
        if (dc_charge_held) s.a[L][0][0] += factor * cv.ifrec.Q_if_psi[k];
        for (int c = 0; c < 3; ++c) {
            s.a[L][0][c] -= factor * it.dQ[k][c];
            s.c[L][0][c] -= factor * it.dQ[k][3 + c];
        }
        const double wnL = 2.0 * h[L - 1] / (cv.mat.Dn_x[L - 1] + cv.mat.Dn_x[L]) * cv.exp_min_psi[L] / cv.mat.n_coef_x[L];
        const double wpL = 2.0 * h[L - 1] / (cv.mat.Dp_x[L - 1] + cv.mat.Dp_x[L]) * cv.exp_psi[L] / cv.mat.p_coef_x[L];
        const double wnR = 2.0 * h[R] / (cv.mat.Dn_x[R] + cv.mat.Dn_x[R + 1]) * cv.exp_min_psi[R] / cv.mat.n_coef_x[R];
        const double wpR = 2.0 * h[R] / (cv.mat.Dp_x[R] + cv.mat.Dp_x[R + 1]) * cv.exp_psi[R] / cv.mat.p_coef_x[R];
        for (int c = 0; c < 3; ++c) {
            s.a[L][1][c] += wnL * it.dRnL[k][c];
            s.c[L][1][c] += wnL * it.dRnL[k][3 + c];
            s.a[L][2][c] += wpL * it.dRpL[k][c];
            s.c[L][2][c] += wpL * it.dRpL[k][3 + c];
            s.b[R][1][c] += wnR * it.dRnR[k][c];
            s.a[R][1][c] += wnR * it.dRnR[k][3 + c];
            s.b[R][2][c] += wpR * it.dRpR[k][c];
            s.a[R][2][c] += wpR * it.dRpR[k][3 + c];
        }
    }
    const int couplings = PoissonChargeCouplings(cv, sc.charge.data(), static_cast<int>(sc.charge.size()));
    for (int e = 0; e < couplings; ++e) {
        const PoissonChargeCoupling& c = sc.charge[e];
        ComplexMatrix3* B = block(s, c.row, c.col);
        if (!B) continue;
        for (int k = 0; k < 3; ++k) (*B)[0][k] -= c.coef * bulk.dQ[c.col][k];
    }
}

// Unknowns from (dpsi, dU, dV) to (dpsi, dU/U, -dV/V), then every row divided by its largest
// coefficient: the rows of the three equations differ by many orders of magnitude.
void scale(const CalculationVariables& cv, SmallSignalSystem& s, RealRows& column_scale, RealRows& row_scale)
{
    const int N = s.n;
    auto col = [&](int i, int c) {
        if (c == 1) return cv.u0 + cv.u[i];
        if (c == 2) return -(cv.v0 + cv.v[i]);
        return 1.0;
    };
    for (int i = 0; i < N; ++i)
        for (int c = 0; c < 3; ++c) column_scale[i][c] = col(i, c);
    for (int i = 0; i < N; ++i) {
        ComplexMatrix3* row_blocks[3] = {&s.b[i], &s.a[i], &s.c[i]};
        const int l = [&] {
            for (int k = 0; k + 1 < s.layers; ++k)
                if (s.last_point[k] == i) return k;
            return -1;
        }();
        for (int r = 0; r < 3; ++r) {
            double big = 0.0;
            for (int k = 0; k < 3; ++k) {
                const int j = i + k - 1;
                if (j < 0 || j >= N) continue;
                for (int c = 0; c < 3; ++c) {
                    (*row_blocks[k])[r][c] *= col(j, c);
                    big = std::max(big, std::abs((*row_blocks[k])[r][c]));
                }
            }
            if (l >= 0)
                for (int c = 0; c < 3; ++c) {
                    s.d[l][r][c] *= col(i + 2, c);
                    big = std::max(big, std::abs(s.d[l][r][c]));
                }
            row_scale[i][r] = 1.0;
            if (!(big > 0.0) || !std::isfinite(big)) continue;
            const double inv = 1.0 / big;
            row_scale[i][r] = inv;
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c) (*row_blocks[k])[r][c] *= inv;
            if (l >= 0)
                for (int c = 0; c < 3; ++c) s.d[l][r][c] *= inv;
            s.R[i][r] *= inv;
        }
    }
}

// Linearised Scharfetter-Gummel fluxes of every interval as the DC current extraction forms
// them, and the displacement current j omega eps0 eps E; each point takes the interval to its
// right, the last point of a layer the interval before it.
//
// The values are those of y, the solution less the rigid shift of the points from `split` on
// (see rigid_split): the shift carries no current on an interval whose two points both have it,
// so only the interval that crosses the split adds it, to its right point.
void currents(const CalculationVariables& cv, SmallSignalResult& out, const ComplexVector3* y, int split,
              double A, const std::array<Complex, MAX_MESH_POINTS>* dJn = nullptr,
              const std::array<Complex, MAX_MESH_POINTS>* dJp = nullptr)
{
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = out.n_points;
    const int layers = layers_of(cv);
    const double L = cp.scales.length;
    const double Dscale = cp.scales.diffusion;
    const double Vt = cp.Vt;
    auto at = [&](const SmallSignalResult::PointArray& re, const SmallSignalResult::PointArray& im, int i) {
        return Complex(re[i], im[i]);
    };
    // Component c of the unknowns at point i, seen from interval `from`.
    auto val = [&](int i, int c, int from) {
        Complex v = y[i][c];
        if (from < split && i >= split) v += c == 0 ? -A : A;
        return v;
    };
    auto put = [](SmallSignalResult::PointArray& re, SmallSignalResult::PointArray& im, int i, Complex v) {
        re[i] = v.real();
        im[i] = v.imag();
    };
    static std::array<double, MAX_MESH_POINTS> rounding;   // size of the terms each point's total cancels
    for (int i = 0; i < N; ++i) rounding[i] = 0.0;
    for (int l = 0; l < layers; ++l) {
        const int first = m.first_point[l], last = std::min(m.last_point[l], N - 1);
        const double JL = L > 0.0 ? kElementaryCharge * Dscale * cp.scales.density[l] / L : 0.0;
        for (int i = first; i < last; ++i) {
            const double h = m.h[i];
            Complex jn = 0.0, jp = 0.0, jd = 0.0;
            if (h > 0.0) {
                const Complex dpsi0 = val(i, 0, i);
                const Complex dpsi1 = val(i + 1, 0, i);
                const double U0 = cv.u0 + cv.u[i], U1 = cv.u0 + cv.u[i + 1];
                const double V0 = cv.v0 + cv.v[i], V1 = cv.v0 + cv.v[i + 1];
                const Complex dU0 = U0 * val(i, 1, i);
                const Complex dU1 = U1 * val(i + 1, 1, i);
                const Complex dV0 = -V0 * val(i, 2, i);
                const Complex dV1 = -V1 * val(i + 1, 2, i);
                // j_n = Kn e^psi_i B(-dn) (U_(i+1) - U_i), dn = psi_(i+1) - psi_i + band terms.
                const double Kn = 0.5 * JL * (cv.mat.Dn_x[i] + cv.mat.Dn_x[i + 1]) * cv.mat.n_coef_x[i] *
                                  cv.exp_psi[i] / h;
                const double dUn = u_difference(cv, i + 1, i);
                const double Bn = cv.Bn_min[i + 1], dBn = cv.dBn_min[i + 1];
                jn = Kn * (dpsi0 * Bn * dUn + dBn * (dpsi0 - dpsi1) * dUn + Bn * (dU1 - dU0));
                // j_p = Kp e^-psi_i B(dp) (V_i - V_(i+1)).
                const double Kp = 0.5 * JL * (cv.mat.Dp_x[i] + cv.mat.Dp_x[i + 1]) * cv.mat.p_coef_x[i] *
                                  cv.exp_min_psi[i] / h;
                const double dVp = v_difference(cv, i, i + 1);
                const double Bp = cv.Bp_plus[i + 1], dBp = cv.dBp_plus[i + 1];
                jp = Kp * (-dpsi0 * Bp * dVp + dBp * (dpsi1 - dpsi0) * dVp + Bp * (dV0 - dV1));
                const double eps = 0.5 * (cv.mat.eps_x[i] + cv.mat.eps_x[i + 1]);
                jd = Complex(0.0, out.omega_us) * kVacuumPermittivity * eps * (-(dpsi1 - dpsi0) * Vt / (h * L));
                // Carriers tunnelling to an interface defect through this interval.
                if (dJn) jn -= JL * (*dJn)[i];
                if (dJp) jp += JL * (*dJp)[i];
                rounding[i] = std::fabs(Kn * Bn) * (std::abs(dU1) + std::abs(dU0) + std::abs(dpsi0 * dUn)) +
                              std::fabs(Kn * dBn * dUn) * (std::abs(dpsi0) + std::abs(dpsi1)) +
                              std::fabs(Kp * Bp) * (std::abs(dV1) + std::abs(dV0) + std::abs(dpsi0 * dVp)) +
                              std::fabs(Kp * dBp * dVp) * (std::abs(dpsi0) + std::abs(dpsi1)) +
                              out.omega_us * kVacuumPermittivity * eps * (std::abs(dpsi0) + std::abs(dpsi1)) * Vt / (h * L);
            } else if (i > first) {
                jn = at(out.del_jn_re, out.del_jn_im, i - 1);
                jp = at(out.del_jp_re, out.del_jp_im, i - 1);
                jd = at(out.J_displ_re, out.J_displ_im, i - 1);
            }
            put(out.del_jn_re, out.del_jn_im, i, jn);
            put(out.del_jp_re, out.del_jp_im, i, jp);
            put(out.J_displ_re, out.J_displ_im, i, jd);
        }
        if (last > first) {
            put(out.del_jn_re, out.del_jn_im, last, at(out.del_jn_re, out.del_jn_im, last - 1));
            put(out.del_jp_re, out.del_jp_im, last, at(out.del_jp_re, out.del_jp_im, last - 1));
            put(out.J_displ_re, out.J_displ_im, last, at(out.J_displ_re, out.J_displ_im, last - 1));
        }
    }
    // The total current is one number through the whole device; each point's value carries the
    // rounding of the terms it cancels, which in a highly doped region (a majority flux formed
    // from the tiny gradient of a quasi-Fermi level that moves with the contact) far exceeds the
    // result. The terminal current is therefore the mean over the mesh weighted by the inverse
    // square of those term sizes, so that the points where it is formed without cancellation
    // decide it.
    Complex sum = 0.0;
    double weights = 0.0;
    double smallest = HUGE_VAL;
    for (int i = 0; i < N; ++i)
        if (rounding[i] > 0.0) smallest = std::min(smallest, rounding[i]);
    for (int i = 0; i < N; ++i) {
        out.del_j_tot_re[i] = out.del_jn_re[i] + out.del_jp_re[i] + out.J_displ_re[i];
        out.del_j_tot_im[i] = out.del_jn_im[i] + out.del_jp_im[i] + out.J_displ_im[i];
        if (!(rounding[i] > 0.0) || !std::isfinite(rounding[i])) continue;   // double points copy a neighbour
        const double r = rounding[i] / smallest;
        const double w = 1.0 / (r * r);
        sum += w * Complex(out.del_j_tot_re[i], out.del_j_tot_im[i]);
        weights += w;
    }
    const double V = out.amplitude * Vt;
    out.admittance = weights > 0.0 && V != 0.0 ? sum / (weights * V) : Complex(0.0);
    out.conductance = out.admittance.real();
    out.capacitance = out.omega_us > 0.0 ? out.admittance.imag() / out.omega_us : 0.0;
}

// The part of the device beyond the junction follows the right contact rigidly: its potential
// falls by the excitation A and both quasi-Fermi levels with it (dpsi = -A, dU/U = A, -dV/V = A),
// which leaves every density and rate as it is. Its currents are then formed from a quasi-Fermi
// level that differs from A by a few parts in 1e12 between neighbours (the ohmic drop of a highly
// doped layer), far below what a solution of size A keeps after elimination, and the rounding of
// the Jacobian's coefficients (which cancel in a rigid shift only to about 1e-14) feeds spurious
// sources into it: the real part of the total current then drifts through such a layer by a
// sizeable fraction of itself. So the system is solved for y = x - s, with s the rigid shift A r,
// r = (-1, 1, 1), on the points from `split` on. Every row whose couplings all lie on one side of
// the split is invariant under the shift (no flux, charge or rate changes), so only the rows that
// couple across it, and the contact row, change their right-hand side.
//
// rigid_split picks the split from a first solution x: the point beyond which x is closest to
// the shift and before which closest to rest, each point weighted by its carriers' conductance.
// It returns n (no shift) when that fits best.
int rigid_split(const CalculationVariables& cv, const ComplexVector3* x, double A, int avoid_first = -1,
                int avoid_last = -1)
{
    const int N = cv.mesh.n_points;
    const int layers = layers_of(cv);
    static std::array<double, MAX_MESH_POINTS> rest, shifted;
    double right = 0.0;
    for (int l = 0; l < layers; ++l) {
        const int first = cv.mesh.first_point[l], last = std::min(cv.mesh.last_point[l], N - 1);
        const double density = cv.cp->scales.density[l];
        for (int i = first; i <= last; ++i) {
            const double n = cv.mat.n_coef_x[i] * cv.exp_psi[i] * (cv.u0 + cv.u[i]) * density;
            const double p = cv.mat.p_coef_x[i] * cv.exp_min_psi[i] * (cv.v0 + cv.v[i]) * density;
            const double wn = std::fabs(n * cv.mat.Dn_x[i]), wp = std::fabs(p * cv.mat.Dp_x[i]);
            rest[i] = (wn + wp) * std::abs(x[i][0]) + wn * std::abs(x[i][1]) + wp * std::abs(x[i][2]);
            shifted[i] = (wn + wp) * std::abs(x[i][0] + A) + wn * std::abs(x[i][1] - A) +
                         wp * std::abs(x[i][2] - A);
            if (!std::isfinite(rest[i]) || !std::isfinite(shifted[i])) rest[i] = shifted[i] = 0.0;
            right += shifted[i];
        }
    }
    double left = 0.0;
    for (int i = 0; i < N; ++i) left += rest[i];
    int best = N;
    double best_cost = left;   // no shift
    left = 0.0;
    for (int k = 1; k < N; ++k) {
        left += rest[k - 1];
        right -= shifted[k - 1];
        // Only inside a layer, across an interval of the mesh.
        bool inside = false;
        for (int l = 0; l < layers; ++l)
            if (cv.mesh.first_point[l] < k && k <= cv.mesh.last_point[l]) inside = true;
        if (!inside || !(cv.mesh.h[k - 1] > 0.0)) continue;
        // Tunnelling is unchanged by a shift of all the points it depends on or of none of them,
        // not by a shift of a part of them.
        if (avoid_first < k && k <= avoid_last) continue;
        if (left + right < best_cost) {
            best_cost = left + right;
            best = k;
        }
    }
    return best;
}

// R - M s for the rigid shift s from point `split` on, on the rows that couple across the split
// and the right contact's row; every other row keeps its right-hand side.
void shift_right_hand_side(SmallSignalSystem& s, int split, double A)
{
    const int N = s.n;
    const ComplexVector3 r{Complex(-A), Complex(A), Complex(A)};
    for (int i = std::max(0, split - 2); i < N; ++i) {
        int lo = i > 0 ? i - 1 : i, hi = i < N - 1 ? i + 1 : i;
        int interface = -1;
        for (int l = 0; l + 1 < s.layers; ++l)
            if (s.last_point[l] == i && i + 2 < N) {
                interface = l;
                hi = i + 2;
            }
        if (!(lo < split && hi >= split) && i != N - 1) continue;
        ComplexVector3 m{};
        if (i >= split) m = cplus3x1(m, cproduct3x1(s.a[i], r));
        if (i > 0 && i - 1 >= split) m = cplus3x1(m, cproduct3x1(s.b[i], r));
        if (i < N - 1 && i + 1 >= split) m = cplus3x1(m, cproduct3x1(s.c[i], r));
        if (interface >= 0 && i + 2 >= split) m = cplus3x1(m, cproduct3x1(s.d[interface], r));
        s.R[i] = cmin3x1(s.R[i], m);
    }
}

// out = s x, the blocks of s applied to x (n entries).
void multiply(const SmallSignalSystem& s, const ComplexVector3* x, ComplexVector3* out)
{
    const int N = s.n;
    for (int i = 0; i < N; ++i) {
        ComplexVector3 r = cproduct3x1(s.a[i], x[i]);
        if (i > 0) r = cplus3x1(r, cproduct3x1(s.b[i], x[i - 1]));
        if (i < N - 1) r = cplus3x1(r, cproduct3x1(s.c[i], x[i + 1]));
        for (int l = 0; l + 1 < s.layers; ++l)
            if (s.last_point[l] == i && i + 2 < N) r = cplus3x1(r, cproduct3x1(s.d[l], x[i + 2]));
        out[i] = r;
    }
}

// One step of iterative refinement: the residual of the scaled system at the solution, solved
// again and added. The elimination runs without pivoting on rows whose coefficients span many
// orders of magnitude; the step recovers the digits that the majority-carrier fluxes of highly
// doped regions (tiny quasi-Fermi level gradients times large densities) depend on.
void refine(Scratch& sc)
{
    SmallSignalSystem& s = sc.system;
    const int N = s.n;
    static std::array<ComplexVector3, MAX_MESH_POINTS> saved_R, correction, product;
    multiply(s, sc.x.data(), product.data());
    for (int i = 0; i < N; ++i) {
        saved_R[i] = s.R[i];
        s.R[i] = cmin3x1(s.R[i], product[i]);
    }
    if (los_stelsel_op(s, sc.work, correction.data(), nullptr) == 0)
        for (int i = 0; i < N; ++i) sc.x[i] = cplus3x1(sc.x[i], correction[i]);
    for (int i = 0; i < N; ++i) s.R[i] = saved_R[i];
}

// Tunnelling. Tunnel currents couple points far apart (through a spike, to a contact, between
// the bands) and carriers that tunnel to an interface defect make its rates depend on the band
// profile and the carriers all along the path, and leave the band there. The steady-state Jacobian
// holds only the part of this next to the diagonal, some of it lumped. In its place the solve takes
// the exact linearisation of everything tunnelling and the interface defects add to the equations,
// formed column by column by central differences over the points it depends on
// (assemble_tunnelling), on the Jacobian of the state without them. The entries beyond the blocks
// of the system are solved by GMRES with the block elimination as preconditioner.

bool any_nonzero(const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != 0.0) return true;
    return false;
}

// Whether tunnelling or an interface defect's tunnelling adds anything to the state's equations.
bool tunnelling_present(const CalculationVariables& cv)
{
    const int N = cv.mesh.n_points, m = layers_of(cv);
    if (any_nonzero(cv.Jn_tunnel.data(), N - 1) || any_nonzero(cv.Jp_tunnel.data(), N - 1) ||
        any_nonzero(cv.Jn_btb.data(), N - 1) || any_nonzero(cv.Jp_btb.data(), N - 1) ||
        any_nonzero(cv.Gbtb_n_from_n.data(), N) || any_nonzero(cv.Gbtb_n_from_p.data(), N) ||
        any_nonzero(cv.Gbtb_p_from_n.data(), N) || any_nonzero(cv.Gbtb_p_from_p.data(), N) ||
        any_nonzero(cv.Jn_tunnel_first.data(), m) || any_nonzero(cv.Jn_tunnel_last.data(), m) ||
        any_nonzero(cv.Jp_tunnel_first.data(), m) || any_nonzero(cv.Jp_tunnel_last.data(), m) ||
        cv.Jn_tunnel_left != 0.0 || cv.Jn_tunnel_right != 0.0 || cv.Jp_tunnel_left != 0.0 || cv.Jp_tunnel_right != 0.0)
        return true;
    const IFRDCTerms& r = cv.ifrec;
    for (int k = 0; k + 1 < m; ++k)
        if (r.Rn_left_tot[k] != r.Rn_left[k] || r.Rn_right_tot[k] != r.Rn_right[k] ||
            r.Rp_left_tot[k] != r.Rp_left[k] || r.Rp_right_tot[k] != r.Rp_right[k])
            return true;
    return false;
}

// The state's own tunnelling and interface terms, formed again.
void refresh_tunnelling(CalculationVariables& cv)
{
    InitialiseTunnelCurrent(cv, 0);
    totale_ifrdcbijdrage(cv);
    CarrierLoopTunnelling(cv, -1);
}

// The unknowns of the state as they were before any difference was taken, with its terms.
void restore_state(CalculationVariables& cv, const Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    for (int i = 0; i < N; ++i) {
        cv.psi[i] = t.psi[i];
        cv.exp_psi[i] = t.exp_psi[i];
        cv.exp_min_psi[i] = t.exp_min_psi[i];
        cv.u[i] = t.u[i];
        cv.v[i] = t.v[i];
        cv.phi_n[i] = t.phi_n[i];
        cv.phi_p[i] = t.phi_p[i];
    }
    refresh_tunnelling(cv);
    cv.ifrec = t.ifrec;
}

// What tunnelling and the interface defects add to the residuals (rows: Poisson, electrons,
// holes) at the state moved by e times t.dx (natural unknowns: psi, U, V), and the tunnel
// currents per interval: the continuity rows as the residuals with them less the residuals
// without them (every other term is formed alike in both and cancels exactly), and each
// interface's trapped charge in the Poisson row of its left point.
void tunnelling_share(CalculationVariables& cv, Tunnelling& t, double e, RealRows& D, IntervalArray& jn,
                      IntervalArray& jp)
{
    const int N = cv.mesh.n_points;
    for (int i = 0; i < N; ++i) {
        cv.psi[i] = t.psi[i] + e * t.dx[i][0];
        cv.exp_psi[i] = std::exp(cv.psi[i]);
        cv.exp_min_psi[i] = std::exp(-cv.psi[i]);
        cv.u[i] = t.u[i] + e * t.dx[i][1];
        cv.v[i] = t.v[i] + e * t.dx[i][2];
        cv.phi_n[i] = std::log(cv.u0 + cv.u[i]);
        cv.phi_p[i] = std::log(cv.v0 + cv.v[i]);
        D[i] = {0.0, 0.0, 0.0};
    }
    refresh_tunnelling(cv);
    for (int k = 0; k + 1 < N; ++k) {
        jn[k] = cv.Jn_tunnel[k] + cv.Jn_btb[k];
        jp[k] = cv.Jp_tunnel[k] + cv.Jp_btb[k];
    }
    const double* h = cv.mesh.h.data();
    const int layers = layers_of(cv);
    const double Qscale = cv.cp->scales.length / (kVacuumPermittivity * cv.cp->Vt);
    for (int k = 0; k + 1 < layers; ++k) {
        const int L = cv.mesh.last_point[k], R = L + 1;
        if (L < 1 || R + 1 >= N) continue;
        D[L][0] = Qscale * cv.ifrec.Q_if[k] * (h[L - 1] + h[R]) / (cv.mat.eps_x[L] + cv.mat.eps_x[R]);
    }
    bereken_stelsel_u_Gummel(cv, t.F1.data());
    bereken_stelsel_v_Gummel(cv, t.F2.data());
    InitialiseTunnelCurrent(cv, 0);
    cv.ifrec = IFRDCTerms{};
    bereken_stelsel_u_Gummel(cv, t.G1.data());
    bereken_stelsel_v_Gummel(cv, t.G2.data());
    for (int i = 0; i < N; ++i) {
        D[i][1] = t.F1[i] - t.G1[i];
        D[i][2] = t.F2[i] - t.G2[i];
    }
}

// Marks points lo .. hi (clamped to the mesh).
void mark(std::array<int, MAX_MESH_POINTS>& marked, int lo, int hi, int N)
{
    for (int i = std::max(lo, 0); i <= std::min(hi, N - 1); ++i) marked[i] = 1;
}

// The linearisation of tunnelling's share at the state (see Tunnelling), formed again only
// when the state changed. The points: both points of every interface with defects, both ends of
// every interval that carries a tunnel current, every point that generates by band-to-band
// tunnelling, every point a far Jacobian element of the steady state names, and their neighbours.
// Central differences with a step of 1e-7 kT/q in psi and 1e-7 of U or V: the tunnel exponents
// change fast with the band (a larger step loses the derivative to the curvature, and to a walk's
// discrete choices that it may cross), while the differences keep about nine digits.
void assemble_tunnelling(CalculationVariables& cv, Tunnelling& t)
{
    const int N = cv.mesh.n_points;
    const int layers = layers_of(cv);
    std::array<int, MAX_MESH_POINTS>& marked = t.place;
    std::fill_n(marked.begin(), N, 0);
    for (int k = 0; k + 1 < layers; ++k) {
        const int L = cv.mesh.last_point[k];
        if (cv.cp->number_of_ifr[k] > 0 || cv.Jn_tunnel_first[k + 1] != 0.0 || cv.Jn_tunnel_last[k] != 0.0 ||
            cv.Jp_tunnel_first[k + 1] != 0.0 || cv.Jp_tunnel_last[k] != 0.0)
            mark(marked, L - 1, L + 2, N);
    }
    for (int k = 0; k + 1 < N; ++k)
        if (cv.Jn_tunnel[k] != 0.0 || cv.Jp_tunnel[k] != 0.0 || cv.Jn_btb[k] != 0.0 || cv.Jp_btb[k] != 0.0)
            mark(marked, k - 1, k + 2, N);
    for (int i = 0; i < N; ++i)
        if (cv.Gbtb_n_from_n[i] != 0.0 || cv.Gbtb_n_from_p[i] != 0.0 || cv.Gbtb_p_from_n[i] != 0.0 ||
            cv.Gbtb_p_from_p[i] != 0.0)
            mark(marked, i - 1, i + 1, N);
    if (cv.Jn_tunnel_left != 0.0 || cv.Jp_tunnel_left != 0.0) mark(marked, 0, 1, N);
    if (cv.Jn_tunnel_right != 0.0 || cv.Jp_tunnel_right != 0.0) mark(marked, N - 2, N - 1, N);
    for (const SparseList* list : {&cv.sparse_n, &cv.sparse_p})
        for (const SparseElement& el : *list) {
            mark(marked, el.row - 1, el.row + 1, N);
            mark(marked, el.column - 1, el.column + 1, N);
        }
    int count = 0;
    for (int i = 0; i < N; ++i) {
        if (marked[i]) t.points[count++] = i;
        t.place[i] = marked[i] ? count - 1 : -1;
    }
    const int size = 3 * count;
    bool same = t.mesh_points == N && t.count == count && t.size == size;
    for (int i = 0; same && i < N; ++i)
        same = t.key_psi[i] == cv.psi[i] && t.key_u[i] == cv.u[i] && t.key_v[i] == cv.v[i];
    t.count = count;
    t.size = size;
    t.mesh_points = N;
    for (int i = 0; i < N; ++i) {
        t.psi[i] = t.key_psi[i] = cv.psi[i];
        t.exp_psi[i] = cv.exp_psi[i];
        t.exp_min_psi[i] = cv.exp_min_psi[i];
        t.u[i] = t.key_u[i] = cv.u[i];
        t.v[i] = t.key_v[i] = cv.v[i];
        t.phi_n[i] = cv.phi_n[i];
        t.phi_p[i] = cv.phi_p[i];
    }
    t.ifrec = cv.ifrec;
    if (same) return;
    t.share.assign(static_cast<std::size_t>(size) * size, 0.0);
    t.jn.assign(static_cast<std::size_t>(count) * size, 0.0);
    t.jp.assign(static_cast<std::size_t>(count) * size, 0.0);
    for (int i = 0; i < N; ++i) t.dx[i] = {0.0, 0.0, 0.0};
    for (int b = 0; b < count; ++b) {
        const int j = t.points[b];
        for (int c = 0; c < 3; ++c) {
            const double step = c == 0 ? 1e-7 : 1e-7 * std::fabs(c == 1 ? cv.u0 + t.u[j] : cv.v0 + t.v[j]);
            if (!(step > 0.0) || !std::isfinite(step)) continue;
            t.dx[j][c] = 1.0;
            tunnelling_share(cv, t, step, t.plus, t.jn_plus, t.jp_plus);
            tunnelling_share(cv, t, -step, t.minus, t.jn_minus, t.jp_minus);
            t.dx[j][c] = 0.0;
            const int q = 3 * b + c;
            for (int a = 0; a < count; ++a) {
                const int i = t.points[a];
                for (int r = 0; r < 3; ++r)
                    t.share[static_cast<std::size_t>(3 * a + r) * size + q] = -(t.plus[i][r] - t.minus[i][r]) / (2.0 * step);
                if (i + 1 < N) {
                    t.jn[static_cast<std::size_t>(a) * size + q] = (t.jn_plus[i] - t.jn_minus[i]) / (2.0 * step);
                    t.jp[static_cast<std::size_t>(a) * size + q] = (t.jp_plus[i] - t.jp_minus[i]) / (2.0 * step);
                }
            }
        }
    }
    restore_state(cv, t);
}

// Adds the entries of the share that lie in the blocks of s (natural unknowns, rows not scaled)
// and keeps the others in t.far.
void add_tunnelling(Tunnelling& t, SmallSignalSystem& s)
{
    const int size = t.size;
    t.far.assign(t.share.begin(), t.share.end());
    for (int a = 0; a < t.count; ++a)
        for (int b = 0; b < t.count; ++b) {
            ComplexMatrix3* B = block(s, t.points[a], t.points[b]);
            if (!B) continue;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    double& e = t.far[static_cast<std::size_t>(3 * a + r) * size + 3 * b + c];
                    (*B)[r][c] += e;
                    e = 0.0;
                }
        }
}

// out += the far entries applied to y, both in the solved (scaled) unknowns and rows.
void add_far(const Scratch& sc, const ComplexVector3* y, ComplexVector3* out)
{
    const Tunnelling& t = sc.tat;
    const int size = t.size;
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        for (int r = 0; r < 3; ++r) {
            const double* row = t.far.data() + static_cast<std::size_t>(3 * a + r) * size;
            Complex sum = 0.0;
            for (int b = 0; b < t.count; ++b) {
                const int j = t.points[b];
                for (int c = 0; c < 3; ++c) {
                    const double e = row[3 * b + c];
                    if (e != 0.0) sum += e * sc.column_scale[j][c] * y[j][c];
                }
            }
            out[i][r] += sc.row_scale[i][r] * sum;
        }
    }
}

// The far entries' share of R - (S + far) s for the rigid shift s from split on. A row is
// unchanged by a shift of all its unknowns, so a row whose block entries all lie beyond the split
// changes by minus its far entries before the split, which keeps the digits that the product of
// its large block entries with the shift would lose; a row whose block entries all lie before
// the split changes by its far entries beyond it; a row whose block entries straddle the split
// (shift_right_hand_side took their product) adds the far entries beyond it.
void shift_far_right_hand_side(Scratch& sc, int split, double A)
{
    const Tunnelling& t = sc.tat;
    SmallSignalSystem& s = sc.system;
    const int N = s.n;
    const double r[3] = {-A, A, A};
    for (int a = 0; a < t.count; ++a) {
        const int i = t.points[a];
        int first = i > 0 ? i - 1 : i, last = i < N - 1 ? i + 1 : i;
        for (int l = 0; l + 1 < s.layers; ++l)
            if (s.last_point[l] == i && i + 2 < N) last = i + 2;
        for (int q = 0; q < 3; ++q) {
            const double* row = t.far.data() + static_cast<std::size_t>(3 * a + q) * t.size;
            Complex before = 0.0, beyond = 0.0;
            for (int b = 0; b < t.count; ++b) {
                const int j = t.points[b];
                for (int c = 0; c < 3; ++c) {
                    const double e = row[3 * b + c];
                    if (e == 0.0) continue;
                    (j < split ? before : beyond) += e * sc.column_scale[j][c] * r[c];
                }
            }
            const bool straddles = (first < split && last >= split) || i == N - 1;
            const Complex change = straddles || last < split ? -beyond : before;
            s.R[i][q] += sc.row_scale[i][q] * change;
        }
    }
}

// The change of the tunnel currents (normalised, per interval) for the solution y in the solved
// unknowns, less the rigid shift from split on. The currents are unchanged by a shift of all the
// points they depend on, so the shift adds minus their derivatives before the split times it
// (nothing when the split lies before them). Taken so, and not as the derivatives times the shift
// itself: where a band is flat, a walk's choice of the levels that carry a share makes the
// derivative against one point's potential differ from the side it is taken on, while a shift of
// the whole band changes nothing.
void tunnel_current_changes(Scratch& sc, const ComplexVector3* y, int split, double A)
{
    Tunnelling& t = sc.tat;
    const int size = t.size;
    const double r[3] = {-A, A, A};
    for (auto& d : t.dJn) d = 0.0;
    for (auto& d : t.dJp) d = 0.0;
    const bool partial = t.count > 0 && split <= t.points[t.count - 1];
    for (int a = 0; a < t.count; ++a) {
        Complex n = 0.0, p = 0.0;
        for (int b = 0; b < t.count; ++b) {
            const int j = t.points[b];
            for (int c = 0; c < 3; ++c) {
                const std::size_t q = static_cast<std::size_t>(a) * size + 3 * b + c;
                Complex x = sc.column_scale[j][c] * y[j][c];
                if (partial && j < split) x -= sc.column_scale[j][c] * r[c];
                n += t.jn[q] * x;
                p += t.jp[q] * x;
            }
        }
        t.dJn[t.points[a]] = n;
        t.dJp[t.points[a]] = p;
    }
}

// Solves (S + far) x = s.R into sc.x by restarted GMRES, right-preconditioned with the block
// elimination of S. Returns the residual reached relative to the right-hand side, or -1 when a
// block of the elimination was singular (its point in singular).
double solve_with_tunnelling(Scratch& sc, int* singular)
{
    Tunnelling& t = sc.tat;
    SmallSignalSystem& s = sc.system;
    const int N = s.n;
    constexpr int m = Tunnelling::kKrylov;
    auto dot = [N](const ComplexVector3* a, const ComplexVector3* b) {
        Complex sum = 0.0;
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < 3; ++c) sum += std::conj(a[i][c]) * b[i][c];
        return sum;
    };
    auto norm = [&](const ComplexVector3* a) { return std::sqrt(std::max(dot(a, a).real(), 0.0)); };
    auto precondition = [&](const ComplexVector3* in, ComplexVector3* result) {
        for (int i = 0; i < N; ++i) s.R[i] = in[i];
        return los_stelsel_op(s, sc.work, result, singular) == 0;
    };
    auto apply = [&](const ComplexVector3* x, ComplexVector3* result) {
        multiply(s, x, result);
        add_far(sc, x, result);
    };
    for (int i = 0; i < N; ++i) t.b[i] = s.R[i];
    const double bnorm = norm(t.b.data());
    double relative = 0.0, before = HUGE_VAL;
    bool ok = precondition(t.b.data(), sc.x.data());
    for (int restart = 0; ok && restart < 6; ++restart) {
        apply(sc.x.data(), t.w.data());
        for (int i = 0; i < N; ++i) t.V[0][i] = cmin3x1(t.b[i], t.w[i]);
        const double beta = norm(t.V[0].data());
        relative = bnorm > 0.0 ? beta / bnorm : 0.0;
        if (!(relative > 1e-15) || !(relative < 0.5 * before)) break;
        before = relative;
        for (int i = 0; i < N; ++i)
            for (int c = 0; c < 3; ++c) t.V[0][i][c] /= beta;
        t.g.fill(0.0);
        t.g[0] = beta;
        int k = 0;
        while (k < m) {
            if (!(ok = precondition(t.V[k].data(), t.z.data()))) break;
            apply(t.z.data(), t.w.data());
            for (int j = 0; j <= k; ++j) {
                t.H[j][k] = dot(t.V[j].data(), t.w.data());
                for (int i = 0; i < N; ++i)
                    for (int c = 0; c < 3; ++c) t.w[i][c] -= t.H[j][k] * t.V[j][i][c];
            }
            const double h = norm(t.w.data());
            t.H[k + 1][k] = h;
            if (h > 0.0)
                for (int i = 0; i < N; ++i)
                    for (int c = 0; c < 3; ++c) t.V[k + 1][i][c] = t.w[i][c] / h;
            for (int j = 0; j < k; ++j) {
                const Complex a = t.H[j][k], b = t.H[j + 1][k];
                t.H[j][k] = t.cs[j] * a + t.sn[j] * b;
                t.H[j + 1][k] = -std::conj(t.sn[j]) * a + t.cs[j] * b;
            }
            const Complex a = t.H[k][k], b = t.H[k + 1][k];
            const double r = std::hypot(std::abs(a), std::abs(b));
            if (r == 0.0) {
                t.cs[k] = 1.0;
                t.sn[k] = 0.0;
            } else if (std::abs(a) == 0.0) {
                t.cs[k] = 0.0;
                t.sn[k] = std::conj(b) / std::abs(b);
            } else {
                t.cs[k] = std::abs(a) / r;
                t.sn[k] = (a / std::abs(a)) * std::conj(b) / r;
            }
            t.H[k][k] = t.cs[k] * a + t.sn[k] * b;
            t.H[k + 1][k] = 0.0;
            t.g[k + 1] = -std::conj(t.sn[k]) * t.g[k];
            t.g[k] = t.cs[k] * t.g[k];
            ++k;
            if (!(std::abs(t.g[k]) > 1e-15 * bnorm) || h == 0.0) break;
        }
        if (!ok) break;
        // y from the triangle, then x += P (V y).
        std::array<Complex, m> yk{};
        for (int j = k - 1; j >= 0; --j) {
            Complex sum = t.g[j];
            for (int q = j + 1; q < k; ++q) sum -= t.H[j][q] * yk[q];
            yk[j] = t.H[j][j] != 0.0 ? sum / t.H[j][j] : 0.0;
        }
        for (int i = 0; i < N; ++i) t.w[i] = ComplexVector3{};
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < N; ++i)
                for (int c = 0; c < 3; ++c) t.w[i][c] += yk[j] * t.V[j][i][c];
        if (!(ok = precondition(t.w.data(), t.z.data()))) break;
        for (int i = 0; i < N; ++i) sc.x[i] = cplus3x1(sc.x[i], t.z[i]);
    }
    for (int i = 0; i < N; ++i) s.R[i] = t.b[i];
    if (!ok) return -1.0;
    apply(sc.x.data(), t.w.data());
    for (int i = 0; i < N; ++i) t.w[i] = cmin3x1(t.b[i], t.w[i]);
    return bnorm > 0.0 ? norm(t.w.data()) / bnorm : 0.0;
}

int failure(SmallSignalResult& out, const SmallSignalSettings& settings, const std::string& why)
{
    out.solved = 0;
    out.message = why;
    if (settings.report) VORNAErrorMessage("Small-signal calculation", why);
    return -1;
}

}  // namespace

int bereken_klein_signaal(CalculationVariables& cv, const SmallSignalSettings& settings, SmallSignalResult& out)
{
    out.solved = 0;
    out.message.clear();
    if (!cv.cp) return failure(out, settings, "No calculation parameters: the state is not set up.");
    const int N = cv.mesh.n_points;
    if (N < 2 || N > MAX_MESH_POINTS) return failure(out, settings, fmt::format("Mesh of {} points cannot be solved.", N));
    if (!(settings.frequency >= 0.0) || !std::isfinite(settings.frequency))
        return failure(out, settings, fmt::format("Frequency {} Hz is not usable.", settings.frequency));
    if (!(settings.amplitude != 0.0) || !std::isfinite(settings.amplitude))
        return failure(out, settings, "The small-signal amplitude must be a non-zero number.");
    Scratch& sc = scratch();
    const CalculationParameters& cp = *cv.cp;
    out.n_points = N;
    out.amplitude = settings.amplitude;
    out.Vt = cp.Vt;
    out.omega_us = 2.0 * M_PI * settings.frequency;
    out.omega = out.omega_us * cp.scales.time;

    // The totals of the present state, as the coupled DC loop forms them before its Jacobian.
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) return failure(out, settings, "The recombination of the state failed.");
    if (cp.settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    Tunnelling& tat = sc.tat;
    tat.active = cp.settings.misMode == 0 && tunnelling_present(cv);
    if (tat.active) {
        // The Jacobian of the state without tunnelling and its interface defects (their rates,
        // charge and tunnel currents, which the row factors' derivatives also carry); their share
        // is added below. The points it depends on are found first, while the state holds them.
        assemble_tunnelling(cv, tat);
        static IFRDCTerms kept;
        kept = cv.ifrec;
        InitialiseTunnelCurrent(cv, 0);
        cv.ifrec = IFRDCTerms{};
        BuildCoupledSystem(cv, sc.T, sc.P, sc.r);
        refresh_tunnelling(cv);
        cv.ifrec = kept;
    } else {
        BuildCoupledSystem(cv, sc.T, sc.P, sc.r);
    }
    continuity_rate_couplings(cv, -1, sc.rate_n.data());
    continuity_rate_couplings(cv, 1, sc.rate_p.data());
    totale_acr_bijdrage_multilevel(cv, out.omega, sc.bulk);
    interface_ac_terms(cv, out.omega, sc.interfaces);
    if (tat.active) {
        // Only what the lag adds: the share at omega = 0 is in the linearisation.
        interface_ac_terms(cv, 0.0, tat.interfaces0);
        for (int k = 0; k < sc.interfaces.interfaces; ++k)
            for (int c = 0; c < 6; ++c) sc.interfaces.dQ[k][c] -= tat.interfaces0.dQ[k][c];
    }

    SmallSignalSystem& s = sc.system;
    s.n = N;
    s.layers = layers_of(cv);
    for (int l = 0; l < MAX_LAYERS; ++l) {
        s.first_point[l] = cv.mesh.first_point[l];
        s.last_point[l] = cv.mesh.last_point[l];
    }
    clear_ac(s, N);
    add_jacobian(sc.T, sc.P, s);
    add_frequency_terms(cv, sc, sc.bulk, sc.interfaces, out.omega, !tat.active, s);
    if (tat.active) add_tunnelling(tat, s);
    // The excitation: the right contact's potential falls by amplitude (psi_N-1 = ... - V/(kT/q)),
    // and the carriers' contact values move with X = e^(V/(kT/q)).
    const double A = settings.amplitude;
    s.R[N - 1][0] = -A;
    s.R[N - 1][1] = A * continuity_right_contact_voltage_derivative(cv, -1);
    s.R[N - 1][2] = A * continuity_right_contact_voltage_derivative(cv, 1);
    scale(cv, s, sc.column_scale, sc.row_scale);

    int singular = -1;
    auto singular_block = [&] {
        return failure(out, settings,
                       fmt::format("Singular block in the small-signal system at mesh point {} (f = {:g} Hz).",
                                   singular, settings.frequency));
    };
    // With trap-assisted tunnelling the system is solved by GMRES (solve_with_tunnelling).
    auto solve = [&]() -> int {
        if (!tat.active) {
            if (los_stelsel_op(s, sc.work, sc.x.data(), &singular) != 0) return -1;
            refine(sc);
            return 0;
        }
        const double reached = solve_with_tunnelling(sc, &singular);
        if (reached < 0.0) return -1;
        return reached < 1e-10 ? 0 : -2;
    };
    auto not_converged = [&] {
        return failure(out, settings,
                       fmt::format("The small-signal system with trap-assisted tunnelling did not converge "
                                   "(f = {:g} Hz).",
                                   settings.frequency));
    };
    if (const int r = solve(); r != 0) return r == -1 ? singular_block() : not_converged();
    auto finite = [&]() -> int {
        for (int i = 0; i < N; ++i)
            for (int k = 0; k < 3; ++k)
                if (!std::isfinite(sc.x[i][k].real()) || !std::isfinite(sc.x[i][k].imag())) return i;
        return -1;
    };
    int bad = finite();
    // Solved again for the solution less the rigid shift of the part that follows the right
    // contact (rigid_split), so that the currents there keep their digits.
    const int split = bad < 0 ? (tat.active && tat.count > 0
                                     ? rigid_split(cv, sc.x.data(), A, tat.points[0], tat.points[tat.count - 1])
                                     : rigid_split(cv, sc.x.data(), A))
                              : N;
    if (split < N) {
        shift_right_hand_side(s, split, A);
        if (tat.active) shift_far_right_hand_side(sc, split, A);
        if (const int r = solve(); r != 0) return r == -1 ? singular_block() : not_converged();
        bad = finite();
    }
    if (bad >= 0) {
        return failure(out, settings,
                       fmt::format("The small-signal solution is not a number at mesh point {} (f = {:g} Hz).", bad,
                                   settings.frequency));
    }
    for (int i = 0; i < N; ++i) {
        const ComplexVector3 shift = i >= split ? ComplexVector3{Complex(-A), Complex(A), Complex(A)}
                                                : ComplexVector3{};
        out.del_Psi_re[i] = (sc.x[i][0] + shift[0]).real();
        out.del_Psi_im[i] = (sc.x[i][0] + shift[0]).imag();
        out.del_u_re[i] = (sc.x[i][1] + shift[1]).real();
        out.del_u_im[i] = (sc.x[i][1] + shift[1]).imag();
        out.del_v_re[i] = (sc.x[i][2] + shift[2]).real();
        out.del_v_im[i] = (sc.x[i][2] + shift[2]).imag();
    }
    if (tat.active) {
        tunnel_current_changes(sc, sc.x.data(), split, A);
        currents(cv, out, sc.x.data(), split, A, &tat.dJn, &tat.dJp);
    } else {
        currents(cv, out, sc.x.data(), split, A);
    }
    out.solved = 1;
    return 0;
}
