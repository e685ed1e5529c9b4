// VORNA - one-dimensional thin-film device simulator
#pragma once

// Entry points to a solved DC state without voltage stepping, and the first estimate.
//
// Offsets of the carrier variables: u + u0 = e^phi_n and v + v0 = e^-phi_p (kT units). With
// va the normalised voltage and alpha, beta, gamma of the settings:
//   exponential form (uvDefinition 1): u0 = gamma e^(va alpha beta), v0 = gamma e^(-va alpha (1 - beta))
//   logistic form (uvDefinition 0):    u0 = gamma / (1/exp_V + 1),  v0 = gamma / (exp_V + 1).

#include <string>

#include "solver/solve_report.h"

struct CalculationVariables;

// Offsets for cv's V_norm and exp_V, with the form and the factors of cv's convergence settings.
void Set_an_And_ap(const CalculationVariables& cv, double* an, double* ap);
// The same in the given form (uvDefinition: 1 exponential, 0 logistic), with the settings' factors.
void OffsetsOfForm(const CalculationVariables& cv, int form, double* an, double* ap);
// cv's carrier variables held anew with the offsets an and ap: u = e^phi_n - an, v = e^-phi_p - ap,
// the quasi-Fermi levels (and so the densities) kept.
void ExpressCarriersInOffsets(CalculationVariables& cv, double an, double ap);

// Zero bias, psi linear in x between 0 and (Fi_m_left - Fi_m_right)/kT, flat quasi-Fermi levels.
void eerste_schatting(CalculationVariables& cv);

struct CalculationParameters;

// The span in kT/q of a state at bias V (V, the solver's convention): the larger of |V| and of the
// right contact's potential (Fi_m_left - Fi_m_right - V) against the left's.
double BiasSpan(const CalculationParameters& cp, double V);

// Empty when a state at bias V spans less than `limit` kT/q; else why it is refused: the limit met
// and the biases that the device reaches at this temperature.
std::string BiasRefusal(const CalculationParameters& cp, double V, double limit);

// Thermal equilibrium from the first estimate by the Poisson iteration alone; iter_total is -1
// when it failed.
SolveReport equilibrium(CalculationVariables& cv);

// Solves the full DC system of cv at its present voltage and light, from the solution it holds.
// A state marked failed on entry (iter_total == -1) is not touched (StartedFailed).
SolveReport onder_belichting(CalculationVariables& cv);

// Makes cv a copy of the stored solved state `known`, rebuilds the per-point material arrays
// for the restored mesh and, when light is non-zero, the generation profile of cv's generation
// record (from the spectrum, or from the working point's generation file). Solves nothing.
// Returns 0, or -1 when a layer absorbs nothing for a refused absorption file or the generation
// file was refused (each reported where it was found).
int ReturnToAKnownStartingPoint(CalculationVariables& cv, const CalculationVariables& known, int light);
