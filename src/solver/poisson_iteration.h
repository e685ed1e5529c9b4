// VORNA - one-dimensional thin-film device simulator
#pragma once

// Newton iteration of Poisson's equation with the carrier variables u and v held: residual
// and Jacobian (see poisson_system.h), the layered update, damping, ramped clamping and
// update_psivar after every applied step, until the solved step is within termination_psi.

#include "model/structures.h"

struct CalculationVariables;

// Residual F (n_points doubles) at the present state of cv; the recombination totals
// (trapped charge) must be current.
void bereken_stelsel_psi_Gummel(CalculationVariables& cv, double* F);
// Jacobian (minus dF/dpsi) into matrix (n_points rows) and extra (one per layer).
void bereken_jac_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra);
// Solves matrix delta = F in O(n); returns 0 or -1 on a zero pivot. Scales its inputs.
int bereken_delta_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra, double* F,
                             double* delta);

// flag non-zero: the iteration limit of the potential alone (equilibrium); 0: of the potential
// stage of a DC solve. Returns -1 when the recombination totals or the update failed, else 0.
// iter_psi: steps applied, the limit + 1 when the limit was reached and the result accepted,
// -1 on failure. A step that is not a finite number is a failure: the potential at entry is
// restored and the divergence is reported, so no non-number is handed on as a solution.
int psi_iteratie_Gummel(CalculationVariables& cv, int flag);
// The same; with `report` false its failures are not reported (a caller that tries again does).
int psi_iteratie_Gummel(CalculationVariables& cv, int flag, bool report);

// The bulk and interface recombination totals at the present psi, u and v (trapped charge
// and rates). Returns -1 when the bulk totals fail, else 0.
int RecombinationTotals(CalculationVariables& cv);

// How far the state cv holds is from satisfying Poisson's equation (Gauss's law in every box): the
// largest magnitude of the Newton correction of the potential at that state, in kT, with the
// trapped charge of the recombination totals as they stand. Infinite when the correction cannot be
// formed (a residual or a step that is not a number, a zero pivot). Writes only the potential
// loop's working arrays; O(n), nothing allocated once the loop has run on this mesh.
double PotentialCorrection(CalculationVariables& cv);

// The residual F of every row of Poisson's equation at the state cv holds (the trapped charge of the
// recombination totals as they stand), with the sum of the magnitudes of each row's terms in M
// (poisson_residual_sizes); n doubles each, nothing else written.
void PoissonResidualSizes(const CalculationVariables& cv, double resolution, double* F, double* M);
