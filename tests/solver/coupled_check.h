// VORNA - one-dimensional thin-film device simulator
// The coupled Newton system of a state against central differences of its residuals: the
// residuals psi-u-v interleaved, the assembled block-tridiagonal Jacobian with its interface
// blocks as a dense matrix, and the comparison of the two.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "model/calcrecords.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"

namespace coupledcheck {

// The three residuals of the coupled system at the present state, psi-u-v interleaved.
inline Eigen::VectorXd residuals(CalculationVariables& cv)
{
    const int n = cv.mesh.n_points;
    update_psivar(cv);
    RecombinationTotals(cv);
    std::vector<double> Fp(n), Fu(n), Fv(n);
    bereken_stelsel_psi_Gummel(cv, Fp.data());
    bereken_stelsel_u_Gummel(cv, Fu.data());
    bereken_stelsel_v_Gummel(cv, Fv.data());
    Eigen::VectorXd F(3 * n);
    for (int i = 0; i < n; ++i) F.segment<3>(3 * i) << Fp[i], Fu[i], Fv[i];
    return F;
}

inline void set_unknown(CalculationVariables& cv, int i, int a, double value)
{
    if (a == 0) cv.psi[i] = value;
    if (a == 1) {
        cv.u[i] = value;
        cv.phi_n[i] = std::log(cv.u0 + value);
    }
    if (a == 2) {
        cv.v[i] = value;
        cv.phi_p[i] = -std::log(cv.v0 + value);
    }
}

inline double unknown(const CalculationVariables& cv, int i, int a)
{
    return a == 0 ? cv.psi[i] : a == 1 ? cv.u[i] : cv.v[i];
}

// Moves every inner point away from the state so that the residuals are not 0.
inline void perturb(CalculationVariables& cv)
{
    for (int i = 1; i + 1 < cv.mesh.n_points; ++i) {
        set_unknown(cv, i, 0, cv.psi[i] + 0.05 * std::sin(0.3 * i));
        set_unknown(cv, i, 1, (cv.u[i] + cv.u0) * (1.0 + 0.02 * std::cos(0.7 * i)) - cv.u0);
        set_unknown(cv, i, 2, (cv.v[i] + cv.v0) * (1.0 + 0.02 * std::sin(1.1 * i)) - cv.v0);
    }
    update_psivar(cv);
    RecombinationTotals(cv);
}

// Compares the coupled Jacobian (minus the derivative of the residuals) with central
// differences, entry by entry relative to the largest entry of its row; the two contact rows of
// the potential hold the identity and are left out. Returns the number of entries that differ
// by more than `tolerance`, reporting the first twenty.
inline int jacobian_mismatches(CalculationVariables& cv, double tolerance)
{
    const int n = cv.mesh.n_points;
    PhiuvTriMatrix T = Phiuv_trimatrix(n);
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    PhiuvRow r = Phiuv_row(n);
    CoupledSystemScratch scratch;
    BuildCoupledSystem(cv, T, P, r, scratch);

    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(3 * n, 3 * n);
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                J(3 * i + a, 3 * i + b) += T.diagonal[i][a][b];
                if (i > 0) J(3 * i + a, 3 * (i - 1) + b) += T.lower[i][a][b];
                if (i < n - 1) J(3 * i + a, 3 * (i + 1) + b) += T.upper[i][a][b];
            }
    for (int k = 0; k + 1 < cv.mesh.n_layers; ++k)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) J(3 * cv.mesh.last_point[k] + a, 3 * (cv.mesh.last_point[k] + 2) + b) += P[k][a][b];

    const Eigen::VectorXd F0 = residuals(cv);
    for (int i = 0; i < 3 * n; ++i) EXPECT_NEAR(F0(i), r.row[i / 3][i % 3], 1e-12 * (1.0 + std::fabs(F0(i))));
    Eigen::MatrixXd FD(3 * n, 3 * n);
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < 3; ++b) {
            const double x0 = unknown(cv, j, b);
            const double h = b == 0 ? 1e-6 : 1e-6 * std::fabs(x0 + (b == 1 ? cv.u0 : cv.v0));
            set_unknown(cv, j, b, x0 + h);
            const Eigen::VectorXd Fp = residuals(cv);
            set_unknown(cv, j, b, x0 - h);
            const Eigen::VectorXd Fm = residuals(cv);
            set_unknown(cv, j, b, x0);
            FD.col(3 * j + b) = -(Fp - Fm) / (2.0 * h);
        }
    residuals(cv);
    int bad = 0;
    for (int row = 3; row < 3 * (n - 1); ++row) {
        const double scale = std::max(J.row(row).cwiseAbs().maxCoeff(), FD.row(row).cwiseAbs().maxCoeff());
        for (int col = 0; col < 3 * n; ++col) {
            if (std::fabs(J(row, col) - FD(row, col)) > tolerance * scale && bad++ < 20)
                ADD_FAILURE() << "row " << row / 3 << "." << row % 3 << " column " << col / 3 << "." << col % 3
                              << ": Jacobian " << J(row, col) << ", differences " << FD(row, col);
        }
    }
    return bad;
}

}  // namespace coupledcheck
