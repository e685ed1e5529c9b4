// VORNA - one-dimensional thin-film device simulator
#pragma once

// Entry points to a solved DC state without voltage stepping, and the first estimate.
//
// Offsets of the carrier variables: u + u0 = e^phi_n and v + v0 = e^-phi_p (kT units). With
// va the normalised voltage and alpha, beta, gamma of the settings:
//   exponential form (uvDefinition 1): u0 = gamma e^(va alpha beta), v0 = gamma e^(-va alpha (1 - beta))
//   logistic form (uvDefinition 0):    u0 = gamma / (1/exp_V + 1),  v0 = gamma / (exp_V + 1).

struct CalculationVariables;

// Outcome of the last call of an entry point: 1 failed or refused, 0 succeeded.
extern int CONVERGENTIEFALING;
// The equilibrium stage flag of the calculation sequence: 1 failed or not done.
extern int EquilibriumConvergenceFailure;

// Offsets for cv's V_norm and exp_V; the form is read from the live settings of parameter
// set 1, the factors from the copy in cv's parameter set 3.
void Set_an_And_ap(const CalculationVariables& cv, double* an, double* ap);

// Zero bias, psi linear in x between 0 and (Fi_m_left - Fi_m_right)/kT, flat quasi-Fermi levels.
void eerste_schatting(CalculationVariables& cv);

// Thermal equilibrium from the first estimate by the Poisson iteration alone. The outcome is
// in iter_total (-1 failed), CONVERGENTIEFALING and EquilibriumConvergenceFailure.
void equilibrium(CalculationVariables& cv);

// Solves the full DC system of cv at its present voltage and light, from the solution it holds.
// Returns -1 (and sets CONVERGENTIEFALING) when cv was marked failed on entry, else 0; the
// outcome of the solve is CONVERGENTIEFALING (1 failed). Enables the result controls.
int onder_belichting(CalculationVariables& cv);

// Makes cv a copy of the stored solved state `known`, rebuilds the per-point material arrays
// for the restored mesh and, when light is non-zero, the generation profile of cv's generation
// record (from the spectrum, or from the working point's generation file). Solves nothing.
void ReturnToAKnownStartingPoint(CalculationVariables& cv, const CalculationVariables& known, int light);
