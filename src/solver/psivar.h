// VORNA - one-dimensional thin-film device simulator
#pragma once

// Everything that depends on the potential alone: e^psi, e^-psi at every point and, for the
// interval i between points i-1 and i, the Scharfetter-Gummel weights
//   Bn_plus = B(dn), Bn_min = B(-dn), dn = (psi + theta_n)_i - (psi + theta_n)_(i-1),
// likewise for holes with theta_p, and their derivatives. Element 0 of the interval arrays is 0.
// Must run after every change of psi, of the band terms or of the mesh.

struct CalculationVariables;

void update_psivar(CalculationVariables& cv);
// Its two parts: e^psi and e^-psi, which the potential loop's charge needs at every step, and the
// interval weights, which only the carrier equations and the currents read (the potential loop
// forms them once, for the potential it ends on).
void update_exp_psi(CalculationVariables& cv);
void update_interval_weights(CalculationVariables& cv);
