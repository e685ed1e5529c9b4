// VORNA - one-dimensional thin-film device simulator
#pragma once

// Discretised Poisson equation on the layered 1-D mesh (box integration), on plain arrays.
//
// Normalised form inside layer k (psi in kT/q, x in units of the device length L, charge rho in
// units of the layer density N_k):
//     lambda_k d/dx( eps/epsbar_k dpsi/dx ) = -rho,   lambda_k = eps0 epsbar_k Vt / (q N_k L^2).
// An inner row is that equation integrated over the box around the point and multiplied by
// (h_(j-1) + h_j) / (4 lambda_k); an interface is a double point (last point l of a layer,
// first point f of the next, same position): row f holds continuity of psi, row l Gauss's law
//     eps_f dpsi/dx|f+ - eps_l dpsi/dx|l- + L Qif/(eps0 Vt) [+ box charge] = 0.
// The Jacobian rows hold MINUS the derivative of the residual, so a Newton step solves
// J delta = F and adds delta. Row l also couples to column l + 2 (the second point of the next
// layer) through `extra`[k].

#include "model/structures.h"

// Everything a Poisson row reads besides the potential and the charge. Pointers are not owned.
struct PoissonGrid {
    int n = 0;                               // mesh points
    int m = 0;                               // layers
    const int* first_point = nullptr;        // [m] first mesh point of each layer
    const int* last_point = nullptr;         // [m] last mesh point of each layer
    const double* h = nullptr;               // [n-1] interval widths (normalised)
    const double* eps = nullptr;             // [n] relative permittivity per point
    const double* poisson_factor = nullptr;  // [m] lambda_k (dimensionless)
    const double* density = nullptr;         // [m] N_k (m^-3)
    const double* Qif = nullptr;             // [m-1] interface charge (C/m^2)
    const double* dQif = nullptr;            // [m-1] its derivative with respect to psi
    double length = 0.0;                     // L (m)
    double Vt = 0.0;                         // thermal voltage (V)
    int box_weighting = 1;                   // 1: charge of the half intervals enters interface rows
};

// F (n doubles) at potential psi with charge rho (n doubles, units of the layer density).
void poisson_residual(const PoissonGrid& g, const double* psi, const double* rho, double* F);

// F as poisson_residual gives it, with the sum of the magnitudes of each row's terms in M (n doubles):
// the charge counted by the magnitudes of its parts rho_size (n doubles: holes, electrons, doping
// and trapped charge apart), each flux with `resolution` times the potentials at its ends. The
// contact rows, which hold their potentials exactly, are 0 in both.
void poisson_residual_sizes(const PoissonGrid& g, const double* psi, const double* rho, const double* rho_size,
                            double resolution, double* F, double* M);

// Tridiagonal matrix (n rows) and `extra` (m doubles; entry m-1 left untouched) from
// drho = d rho / d psi at every point.
void poisson_jacobian(const PoissonGrid& g, const double* drho, TriMatrix& A, double* extra);

// F, the matrix and `extra` as poisson_residual and poisson_jacobian give them, with every row,
// its interface element and its entry of F scaled as solve_poisson_update scales them: the system
// solve_scaled_poisson_update takes, with the very bits solve_poisson_update works on. Returns
// false, the three left unfinished, where some entry of F is not finite.
bool poisson_system_scaled(const PoissonGrid& g, const double* psi, const double* rho, const double* drho,
                           TriMatrix& A, double* extra, double* F);

// Solves A delta = F with the interface elements, row-scaled, layer by layer in O(n). A,
// extra and F are scaled in place. Returns 0, or -1 on a zero or non-finite pivot (the
// message goes to `LUDecompositionError`). No allocation: the scratch is on the stack.
int solve_poisson_update(int n, int m, const int* first_point, const int* last_point, TriMatrix& A,
                         double* extra, double* F, double* delta);

// The same for a system whose rows are scaled already (poisson_system_scaled).
int solve_scaled_poisson_update(int n, int m, const int* first_point, const int* last_point, const TriMatrix& A,
                                const double* extra, const double* F, double* delta);

// The error hook of the linear eliminations: records nothing, returns -1.
int LUDecompositionError(const char* message);
