// VORNA - one-dimensional thin-film device simulator
#include "solver/smallsignal.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/core.h>

#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/structures.h"
#include "physics/smallsignal_terms.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/poisson_iteration.h"
#include "solver/smallsignal_system.h"
#include "solver/smallsignal_tunnelling.h"
#include "solver/bias_span.h"
#include "solver/solver_constants.h"
#include "solver/tunnelling.h"
#include "solver/wide_product.h"

// The scratch of the solves into one result (nothing is allocated per solve, but for the
// linearisation of tunnelling, made once and grown when its paths grow).
struct SmallSignalScratch {
    PhiuvTriMatrix T = Phiuv_trimatrix(MAX_MESH_POINTS);
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    PhiuvRow r = Phiuv_row(MAX_MESH_POINTS);
    CoupledSystemScratch coupled;   // the separate Jacobians T is built from
    SmallSignalSystem system;
    SmallSignalWork work;
    RecACTerms bulk;
    InterfaceACTerms interfaces;
    std::array<ComplexVector3, MAX_MESH_POINTS> x{};
    std::array<ContinuityRateCoupling, MAX_MESH_POINTS> rate_n{}, rate_p{};
    std::array<PoissonChargeCoupling, MAX_MESH_POINTS + 4 * MAX_LAYERS> charge{};
    // How the natural unknowns and rows were turned into the solved ones (unknown_scales, scale()).
    std::array<std::array<double, 3>, MAX_MESH_POINTS> column_scale{}, row_scale{};
    std::array<double, MAX_MESH_POINTS> scale_u{}, scale_v{};   // the carriers' columns of column_scale
    // The linearisation of tunnelling, made for the first state that has tunnelling (megabytes,
    // most of them its Krylov basis, that a device without tunnelling never touches).
    std::unique_ptr<Tunnelling> tat;
    IFRDCTerms kept;   // the state's interface terms while its Jacobian is formed without them
    std::array<ComplexVector3, MAX_MESH_POINTS> saved_R{}, correction{}, product{};   // refinement
    std::array<double, MAX_MESH_POINTS> rounding{}, rest{}, shifted{};   // currents and the rigid split
};

SmallSignalWorkspace::SmallSignalWorkspace() = default;
SmallSignalWorkspace::~SmallSignalWorkspace() = default;
SmallSignalWorkspace::SmallSignalWorkspace(const SmallSignalWorkspace&) {}
SmallSignalWorkspace& SmallSignalWorkspace::operator=(const SmallSignalWorkspace&) { return *this; }
SmallSignalWorkspace::SmallSignalWorkspace(SmallSignalWorkspace&&) noexcept = default;
SmallSignalWorkspace& SmallSignalWorkspace::operator=(SmallSignalWorkspace&&) noexcept = default;

SmallSignalScratch& SmallSignalWorkspace::get()
{
    if (!scratch_) scratch_ = std::make_unique<SmallSignalScratch>();
    return *scratch_;
}

namespace {

using Scratch = SmallSignalScratch;

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 1, MAX_LAYERS);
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

// The solved unknowns are (dpsi, dU/U, -dV/V): column c of point i is column_scale[i][c] times
// the natural unknown (dpsi, dU, dV), each carrier's also kept alone for the assembly of the
// carrier cross entries (CarrierCrossEntry), which are formed already so scaled.
void unknown_scales(const CalculationVariables& cv, Scratch& sc)
{
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        sc.scale_u[i] = cv.u0 + cv.u[i];
        sc.scale_v[i] = -(cv.v0 + cv.v[i]);
        sc.column_scale[i] = {1.0, sc.scale_u[i], sc.scale_v[i]};
    }
}

// x times a wide number (WideForm), each part scaled back after its product.
Complex WideTimes(const WideNumber& w, const Complex& x)
{
    return Complex(Times(w, x.real()), Times(w, x.imag()));
}

// The time terms and the dynamic trap terms. A continuity row holds coef (R + dn/dt) where it
// holds its rate, so its linearisation gains coef (j omega dn + dR_dynamic); the Jacobian being
// minus the derivative, both are subtracted. Poisson rows hold coef times the charge. Where the
// carrier is scarce coef, which holds the row's factor, is beyond the largest double (its
// exponent not 0): its products with the carrier's density and rates, which are not, are formed
// wide, the density's own product with the factor first (it may be below the smallest normal
// double where the factor is beyond the largest).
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
                if (const int exponent = coupling[j].exponent[k]; exponent != 0) {
                    const WideNumber w{coef, exponent};
                    // coef dn/dU (electrons) or coef dp/dV (holes), the product with the factor first.
                    if (electrons) {
                        const double coef_dn = Times(w, cv.mat.n_coef_x[i]) * cv.exp_psi[i];
                        (*B)[row][0] -= jw * (coef_dn * (cv.u0 + cv.u[i])) + WideTimes(w, dyn[0]);
                        (*B)[row][1] -= jw * coef_dn + WideTimes(w, dyn[1]);
                        (*B)[row][2] -= WideTimes(w, dyn[2] * sc.scale_v[i]);
                    } else {
                        const double coef_dp = Times(w, cv.mat.p_coef_x[i]) * cv.exp_min_psi[i];
                        (*B)[row][0] -= -jw * (coef_dp * (cv.v0 + cv.v[i])) + WideTimes(w, dyn[0]);
                        (*B)[row][1] -= WideTimes(w, dyn[1] * sc.scale_u[i]);
                        (*B)[row][2] -= jw * coef_dp + WideTimes(w, dyn[2]);
                    }
                    continue;
                }
                // The cross entries scaled (CarrierCrossEntry).
                if (electrons) {
                    (*B)[row][0] -= coef * (jw * n + dyn[0]);
                    (*B)[row][1] -= coef * (jw * dn_dU + dyn[1]);
                    (*B)[row][2] -= coef * (dyn[2] * sc.scale_v[i]);
                } else {
                    (*B)[row][0] -= coef * (-jw * p + dyn[0]);
                    (*B)[row][1] -= coef * (dyn[1] * sc.scale_u[i]);
                    (*B)[row][2] -= coef * (jw * dp_dV + dyn[2]);
                }
            }
    }
    // Interface defects: the Poisson row of the interface's left point L holds
    // (h_L-1 + h_R) / (eps_L + eps_R) L / (eps0 Vt) times the trapped charge, whose derivatives
    // the DC Jacobian holds at rest (a common change of psi, u and v at L and R: taken out here,
    // the whole derivative at omega put in). The continuity rows of L and R hold -w eps' R of their
    // side's channels (w = 2 h / (D + D'), eps' = e^-+psi / coef of the row's carrier).
    for (int k = 0; k < it.interfaces; ++k) {
        if (!it.active[k]) continue;
        const int L = cv.mesh.last_point[k], R = L + 1;
        const double* h = cv.mesh.h.data();
        const double factor = (h[L - 1] + h[R]) / (cv.mat.eps_x[L] + cv.mat.eps_x[R]) * cv.cp->scales.length /
                              (kVacuumPermittivity * cv.cp->Vt);
        if (dc_charge_held) {
            const IFRDCTerms& q = cv.ifrec;
            s.a[L][0][0] += factor * q.Q_if_psi[k];
            s.a[L][0][1] += factor * q.Q_if_uL[k];
            s.a[L][0][2] += factor * q.Q_if_vL[k];
            s.c[L][0][1] += factor * q.Q_if_uR[k];
            s.c[L][0][2] += factor * q.Q_if_vR[k];
        }
        for (int c = 0; c < 3; ++c) {
            s.a[L][0][c] -= factor * it.dQ[k][c];
            s.c[L][0][c] -= factor * it.dQ[k][3 + c];
        }
        // w eps' of a side: the plain product (a wide number of exponent 0), and where that is beyond
        // the largest double (the carrier scarce at the point) the wide one its products with the
        // rates are formed from.
        auto weight = [](double h_, double D0, double D1, double boltz, double coef) {
            return FiniteOr(2.0 * h_ / (D0 + D1) * boltz / coef,
                            [&] { return WideForm({2.0, h_, boltz}, {D0 + D1, coef}); });
        };
        const auto wnL = weight(h[L - 1], cv.mat.Dn_x[L - 1], cv.mat.Dn_x[L], cv.exp_min_psi[L], cv.mat.n_coef_x[L]);
        const auto wpL = weight(h[L - 1], cv.mat.Dp_x[L - 1], cv.mat.Dp_x[L], cv.exp_psi[L], cv.mat.p_coef_x[L]);
        const auto wnR = weight(h[R], cv.mat.Dn_x[R], cv.mat.Dn_x[R + 1], cv.exp_min_psi[R], cv.mat.n_coef_x[R]);
        const auto wpR = weight(h[R], cv.mat.Dp_x[R], cv.mat.Dp_x[R + 1], cv.exp_psi[R], cv.mat.p_coef_x[R]);
        // Entry (r, c) of the column at point j: the cross entries scaled (CarrierCrossEntry).
        auto at = [&](int r, int c, int j, const Complex& d) {
            return CarrierCrossEntry(r, c) ? d * sc.column_scale[j][c] : d;
        };
        for (int c = 0; c < 3; ++c) {
            s.a[L][1][c] += WideTimes(wnL, at(1, c, L, it.dRnL[k][c]));
            s.c[L][1][c] += WideTimes(wnL, at(1, c, R, it.dRnL[k][3 + c]));
            s.a[L][2][c] += WideTimes(wpL, at(2, c, L, it.dRpL[k][c]));
            s.c[L][2][c] += WideTimes(wpL, at(2, c, R, it.dRpL[k][3 + c]));
            s.b[R][1][c] += WideTimes(wnR, at(1, c, L, it.dRnR[k][c]));
            s.a[R][1][c] += WideTimes(wnR, at(1, c, R, it.dRnR[k][3 + c]));
            s.b[R][2][c] += WideTimes(wpR, at(2, c, L, it.dRpR[k][c]));
            s.a[R][2][c] += WideTimes(wpR, at(2, c, R, it.dRpR[k][3 + c]));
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

// Unknowns from (dpsi, dU, dV) to (dpsi, dU/U, -dV/V) (column_scale, unknown_scales; the carrier
// cross entries are so already), then every row divided by its largest coefficient: the rows of
// the three equations differ by many orders of magnitude.
void scale(SmallSignalSystem& s, const RealRows& column_scale, RealRows& row_scale)
{
    const int N = s.n;
    auto col = [&](int j, int r, int c) { return CarrierCrossEntry(r, c) ? 1.0 : column_scale[j][c]; };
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
                    (*row_blocks[k])[r][c] *= col(j, r, c);
                    big = std::max(big, std::abs((*row_blocks[k])[r][c]));
                }
            }
            if (l >= 0)
                for (int c = 0; c < 3; ++c) {
                    s.d[l][r][c] *= col(i + 2, r, c);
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
void currents(const CalculationVariables& cv, SmallSignalResult& out, Scratch& sc, const ComplexVector3* y, int split,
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
    std::array<double, MAX_MESH_POINTS>& rounding = sc.rounding;   // size of the terms each point's total cancels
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
int rigid_split(const CalculationVariables& cv, Scratch& sc, const ComplexVector3* x, double A, int avoid_first = -1,
                int avoid_last = -1)
{
    const int N = cv.mesh.n_points;
    const int layers = layers_of(cv);
    std::array<double, MAX_MESH_POINTS>& rest = sc.rest;
    std::array<double, MAX_MESH_POINTS>& shifted = sc.shifted;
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

// One step of iterative refinement: the residual of the scaled system at the solution, solved
// again and added. The elimination runs without pivoting on rows whose coefficients span many
// orders of magnitude; the step recovers the digits that the majority-carrier fluxes of highly
// doped regions (tiny quasi-Fermi level gradients times large densities) depend on.
void refine(Scratch& sc)
{
    SmallSignalSystem& s = sc.system;
    const int N = s.n;
    std::array<ComplexVector3, MAX_MESH_POINTS>& saved_R = sc.saved_R;
    std::array<ComplexVector3, MAX_MESH_POINTS>& correction = sc.correction;
    std::array<ComplexVector3, MAX_MESH_POINTS>& product = sc.product;
    multiply(s, sc.x.data(), product.data());
    for (int i = 0; i < N; ++i) {
        saved_R[i] = s.R[i];
        s.R[i] = cmin3x1(s.R[i], product[i]);
    }
    if (los_stelsel_op(s, sc.work, correction.data(), nullptr) == 0)
        for (int i = 0; i < N; ++i) sc.x[i] = cplus3x1(sc.x[i], correction[i]);
    for (int i = 0; i < N; ++i) s.R[i] = saved_R[i];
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
    // The span of a DC state: the system forms the products of exponentials that would hold only
    // half of it (a carrier row's factor and the other carrier's derivative) already scaled.
    if (const std::string refusal = BiasRefusal(*cv.cp, cv.V, kLargestPotentialSpan); !refusal.empty())
        return failure(out, settings, refusal);
    Scratch& sc = out.workspace.get();
    const CalculationParameters& cp = *cv.cp;
    out.n_points = N;
    out.amplitude = settings.amplitude;
    out.Vt = cp.Vt;
    out.omega_us = kTwoPi * settings.frequency;
    out.omega = out.omega_us * cp.scales.time;

    // The totals of the present state, as the coupled DC loop forms them before its Jacobian.
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) return failure(out, settings, "The recombination of the state failed.");
    unknown_scales(cv, sc);
    if (cp.settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    const bool tunnelling = cp.settings.misMode == 0 && tunnelling_present(cv);
    if (tunnelling && !sc.tat) sc.tat = std::make_unique<Tunnelling>();
    if (sc.tat) sc.tat->active = tunnelling;
    Tunnelling* const tat = tunnelling ? sc.tat.get() : nullptr;
    if (tat) {
        // The Jacobian of the state without tunnelling and its interface defects (their rates,
        // charge and tunnel currents, which the row factors' derivatives also carry); their share
        // is added below. The points it depends on are found first, while the state holds them.
        assemble_tunnelling(cv, *tat);
        IFRDCTerms& kept = sc.kept;
        kept = cv.ifrec;
        InitialiseTunnelCurrent(cv, 0);
        cv.ifrec = IFRDCTerms{};
        BuildCoupledSystem(cv, sc.T, sc.P, sc.r, sc.coupled, sc.scale_u.data(), sc.scale_v.data());
        refresh_tunnelling(cv);
        cv.ifrec = kept;
    } else {
        BuildCoupledSystem(cv, sc.T, sc.P, sc.r, sc.coupled, sc.scale_u.data(), sc.scale_v.data());
    }
    continuity_rate_couplings(cv, -1, sc.rate_n.data());
    continuity_rate_couplings(cv, 1, sc.rate_p.data());
    totale_acr_bijdrage_multilevel(cv, out.omega, sc.bulk);
    interface_ac_terms(cv, out.omega, sc.interfaces);
    if (tat) {
        // Only what the lag adds: the share at omega = 0 is in the linearisation.
        interface_ac_terms(cv, 0.0, tat->interfaces0);
        for (int k = 0; k < sc.interfaces.interfaces; ++k)
            for (int c = 0; c < 6; ++c) sc.interfaces.dQ[k][c] -= tat->interfaces0.dQ[k][c];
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
    add_frequency_terms(cv, sc, sc.bulk, sc.interfaces, out.omega, !tat, s);
    if (tat) add_tunnelling(*tat, sc.column_scale, s);
    // The excitation: the right contact's potential falls by amplitude (psi_N-1 = ... - V/(kT/q)),
    // and the carriers' contact values move with X = e^(V/(kT/q)).
    const double A = settings.amplitude;
    s.R[N - 1][0] = -A;
    s.R[N - 1][1] = A * continuity_right_contact_voltage_derivative(cv, -1);
    s.R[N - 1][2] = A * continuity_right_contact_voltage_derivative(cv, 1);
    if (tat) add_voltage_dependence(*tat, A, s);
    scale(s, sc.column_scale, sc.row_scale);
    int singular = -1;
    auto singular_block = [&] {
        return failure(out, settings,
                       fmt::format("Singular block in the small-signal system at mesh point {} (f = {:g} Hz).",
                                   singular, settings.frequency));
    };
    // With tunnelling the system is solved by GMRES (solve_with_tunnelling).
    auto solve = [&]() -> int {
        if (!tat) {
            if (los_stelsel_op(s, sc.work, sc.x.data(), &singular) != 0) return -1;
            refine(sc);
            return 0;
        }
        const double reached =
            solve_with_tunnelling(*tat, s, sc.work, sc.column_scale, sc.row_scale, sc.x.data(), &singular);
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
    const int split = bad < 0 ? (tat && tat->count > 0
                                     ? rigid_split(cv, sc, sc.x.data(), A, tat->points[0], tat->points[tat->count - 1])
                                     : rigid_split(cv, sc, sc.x.data(), A))
                              : N;
    if (split < N) {
        shift_right_hand_side(s, split, A);
        if (tat) shift_far_right_hand_side(*tat, sc.column_scale, sc.row_scale, s, split, A);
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
    if (tat) {
        tunnel_current_changes(*tat, sc.column_scale, sc.x.data(), split, A);
        currents(cv, out, sc, sc.x.data(), split, A, &tat->dJn, &tat->dJp);
    } else {
        currents(cv, out, sc, sc.x.data(), split, A);
    }
    out.solved = 1;
    return 0;
}
