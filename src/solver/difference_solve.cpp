// VORNA - one-dimensional thin-film device simulator
#include "solver/difference_solve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/continuity.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/tunnelling.h"

namespace {

int layers_of(const Mesh& mesh, int n)
{
    return mesh.n_layers > 0 ? std::min(mesh.n_layers, MAX_LAYERS) : (n > 0 ? 1 : 0);
}

// The residual of the coupled system at cv's state, unscaled, in s.r: the recombination and local
// tunnelling of the state first, as the coupled loop forms them.
bool residual(CalculationVariables& cv, DifferenceSystem& s)
{
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) return false;
    if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    bereken_stelsel_psi_Gummel(cv, s.Fpsi.data());
    bereken_stelsel_u_Gummel(cv, s.Fu.data());
    bereken_stelsel_v_Gummel(cv, s.Fv.data());
    const int n = cv.mesh.n_points;
    for (int i = 0; i < n; ++i) s.r.row[i] = {s.Fpsi[i], s.Fu[i], s.Fv[i]};
    return true;
}

// The interface block whose row is point i (the last of a layer), or null.
Matrix3x3* interface_block(const Mesh& mesh, int n, RowOf3x3Matrices& P, int i)
{
    if (i + 2 >= n) return nullptr;
    for (int k = 0; k + 1 < layers_of(mesh, n); ++k)
        if (mesh.last_point[k] == i) return &P[k];
    return nullptr;
}

// The unknowns of the carriers taken relative to their present values and every row divided by
// its largest coefficient, as the coupled loop scales its system: the rows of the three equations
// and the carrier unknowns differ by many orders of magnitude.
void scale(const CalculationVariables& cv, DifferenceSystem& s)
{
    const int n = cv.mesh.n_points;
    for (int i = 0; i < n; ++i) {
        const double c[3] = {1.0, std::fabs(cv.u0 + cv.u[i]), std::fabs(cv.v0 + cv.v[i])};
        for (int a = 0; a < 3; ++a) s.columnScale[3 * i + a] = c[a] > 0.0 && std::isfinite(c[a]) ? c[a] : 1.0;
    }
    PhiuvTriMatrix& T = s.T;
    for (int i = 0; i < n; ++i) {
        Matrix3x3* Pi = interface_block(cv.mesh, n, s.P, i);
        for (int a = 0; a < 3; ++a) {
            double big = 0.0;
            for (int c = 0; c < 3; ++c) {
                T.diagonal[i][a][c] *= s.columnScale[3 * i + c];
                big = std::max(big, std::fabs(T.diagonal[i][a][c]));
                if (i > 0) {
                    T.lower[i][a][c] *= s.columnScale[3 * (i - 1) + c];
                    big = std::max(big, std::fabs(T.lower[i][a][c]));
                }
                if (i < n - 1) {
                    T.upper[i][a][c] *= s.columnScale[3 * (i + 1) + c];
                    big = std::max(big, std::fabs(T.upper[i][a][c]));
                }
                if (Pi) {
                    (*Pi)[a][c] *= s.columnScale[3 * (i + 2) + c];
                    big = std::max(big, std::fabs((*Pi)[a][c]));
                }
            }
            s.rowScale[3 * i + a] = 1.0;
            if (!(big > 0.0) || !std::isfinite(big)) continue;
            s.rowScale[3 * i + a] = 1.0 / big;
            for (int c = 0; c < 3; ++c) {
                T.diagonal[i][a][c] /= big;
                T.lower[i][a][c] /= big;
                T.upper[i][a][c] /= big;
                if (Pi) (*Pi)[a][c] /= big;
            }
        }
    }
}

bool singular(double det) { return det == 0.0 || std::isnan(det); }

// The block elimination of the scaled system (the elimination the coupled loop's block solve
// makes), kept so that each step only substitutes.
bool eliminate(const Mesh& mesh, DifferenceSystem& s)
{
    const int n = mesh.n_points;
    const int m = layers_of(mesh, n);
    const PhiuvTriMatrix& T = s.T;
    auto first_of = [&](int k) { return mesh.n_layers > 0 ? mesh.first_point[k] : 0; };
    auto last_of = [&](int k) { return mesh.n_layers > 0 ? mesh.last_point[k] : n - 1; };
    double det = determinant_3x3(T.diagonal[0]);
    if (singular(det)) return false;
    s.inverse[0] = invert_3x3(T.diagonal[0], det);
    for (int k = 0; k < m; ++k) {
        s.H[k] = matrix_3x3();
        const int f = first_of(k), l = last_of(k);
        for (int i = f; i <= l; ++i) {
            if (i > 0) {
                s.G[i] = multiply_3matrix_x_3matrix(s.inverse[i - 1], T.upper[i - 1]);
                if (k > 0 && i == f + 1 && s.H[k - 1][0][0] != 0.0)
                    s.G[i] = subtract_3x3(s.G[i], multiply_3matrix_x_3matrix(
                                                      s.inverse[i - 1],
                                                      multiply_3matrix_x_3matrix(T.lower[i - 1], s.H[k - 1])));
                const Matrix3x3 beta = subtract_3x3(T.diagonal[i], multiply_3matrix_x_3matrix(T.lower[i], s.G[i]));
                det = determinant_3x3(beta);
                if (singular(det)) return false;
                s.inverse[i] = invert_3x3(beta, det);
            }
            if (k < m - 1 && i == l && s.P[k][0][0] != 0.0) s.H[k] = multiply_3matrix_x_3matrix(s.inverse[i], s.P[k]);
        }
    }
    return true;
}

// x := the solution of the kept system for the right-hand side s.r (unscaled), unscaled.
void substitute(const Mesh& mesh, DifferenceSystem& s)
{
    const int n = mesh.n_points;
    const int m = layers_of(mesh, n);
    auto first_of = [&](int k) { return mesh.n_layers > 0 ? mesh.first_point[k] : 0; };
    auto last_of = [&](int k) { return mesh.n_layers > 0 ? mesh.last_point[k] : n - 1; };
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) s.r.row[i][a] *= s.rowScale[3 * i + a];
    PhiuvRow& x = s.x;
    x.row[0] = multiply_3matrix_x_3vector(s.inverse[0], s.r.row[0]);
    for (int i = 1; i < n; ++i)
        x.row[i] = multiply_3matrix_x_3vector(
            s.inverse[i], subtract_3x1(s.r.row[i], multiply_3matrix_x_3vector(s.T.lower[i], x.row[i - 1])));
    for (int k = m - 1; k >= 0; --k) {
        const int f = first_of(k), l = last_of(k);
        for (int i = l; i >= f; --i) {
            if (i < n - 1) x.row[i] = subtract_3x1(x.row[i], multiply_3matrix_x_3vector(s.G[i + 1], x.row[i + 1]));
            if (i == l && k < m - 1 && i + 2 < n)
                x.row[i] = subtract_3x1(x.row[i], multiply_3matrix_x_3vector(s.H[k], x.row[i + 2]));
        }
    }
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) x.row[i][a] *= s.columnScale[3 * i + a];
}

}  // namespace

bool KeepReferenceEquations(CalculationVariables& cv, DifferenceSystem& s)
{
    s.points = 0;
    const int n = cv.mesh.n_points;
    if (n < 2 || n > MAX_MESH_POINTS) return false;
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) return false;
    if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    BuildCoupledSystem(cv, s.T, s.P, s.r, s.system);
    // The residual as each step forms it, so that the reference's own subtracts to the bit.
    if (!residual(cv, s)) return false;
    for (int i = 0; i < n; ++i) s.r0.row[i] = s.r.row[i];
    scale(cv, s);
    if (!eliminate(cv.mesh, s)) return false;
    s.points = n;
    return true;
}

double DifferenceStep(CalculationVariables& cv, DifferenceSystem& s)
{
    const int n = cv.mesh.n_points;
    if (n != s.points || !residual(cv, s)) return -1.0;
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) s.r.row[i][a] -= s.r0.row[i][a];
    substitute(cv.mesh, s);
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        largest = std::max(largest, std::fabs(s.x.row[i][0]));
        // The relative change of a density is the step of its quasi-Fermi level (kT).
        const double du = s.x.row[i][1] / (cv.u0 + cv.u[i]), dv = s.x.row[i][2] / (cv.v0 + cv.v[i]);
        if (!(du > -1.0) || !(dv > -1.0)) return -1.0;
        largest = std::max({largest, std::fabs(std::log1p(du)), std::fabs(std::log1p(dv))});
    }
    if (!std::isfinite(largest)) return -1.0;
    for (int i = 0; i < n; ++i) cv.psi[i] += s.x.row[i][0];
    update_psivar(cv);
    for (int c = 1; c <= 2; ++c) {
        double* carrier = c == 1 ? cv.u.data() : cv.v.data();
        double* level = c == 1 ? cv.phi_n.data() : cv.phi_p.data();
        const double c0 = c == 1 ? cv.u0 : cv.v0, sign = c == 1 ? 1.0 : -1.0;
        for (int i = 0; i < n; ++i) s.step[i] = s.x.row[i][c];
        ApplyDecreasesExponentially(c0, carrier, s.step.data(), n);
        for (int i = 0; i < n; ++i) {
            carrier[i] += s.step[i];
            level[i] = sign * std::log(c0 + carrier[i]);
        }
    }
    return largest;
}

SolutionCheck CheckDifferenceState(CalculationVariables& cv, const CurrentProfiles& profiles)
{
    InitialiseTunnelCurrent(cv, 0);
    if (RecombinationTotals(cv) == -1) {
        // No rates at the state: no row of the carriers can hold.
        SolutionCheck failed;
        failed.voltage = cv.V;
        failed.rows[1].departure = failed.rows[2].departure = std::numeric_limits<double>::infinity();
        return failed;
    }
    if (cv.cp->settings.misMode == 0) CarrierLoopTunnelling(cv, -1);
    return CheckSolution(cv, &profiles);
}
