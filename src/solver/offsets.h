// VORNA - one-dimensional thin-film device simulator
#pragma once

// Offsets of the carrier variables: u + u0 = e^phi_n and v + v0 = e^-phi_p (kT units). With
// va the normalised voltage and alpha, beta, gamma of the settings:
//   exponential form (uvDefinition 1): u0 = gamma e^(va alpha beta), v0 = gamma e^(-va alpha (1 - beta))
//   logistic form (uvDefinition 0):    u0 = gamma / (1/exp_V + 1),  v0 = gamma / (exp_V + 1).
// A rule of the state's representation: the entry points, the stepping and the loops all read it,
// and it calls none of them.

struct CalculationVariables;

// Offsets for cv's V_norm and exp_V, with the form and the factors of cv's convergence settings.
void Set_an_And_ap(const CalculationVariables& cv, double* an, double* ap);
// The same in the given form (uvDefinition: 1 exponential, 0 logistic), with the settings' factors.
void OffsetsOfForm(const CalculationVariables& cv, int form, double* an, double* ap);
// cv's carrier variables held anew with the offsets an and ap: u = e^phi_n - an, v = e^-phi_p - ap,
// the quasi-Fermi levels (and so the densities) kept.
void ExpressCarriersInOffsets(CalculationVariables& cv, double an, double ap);
// The same with the offsets cv's settings give at its voltage.
void ExpressCarriersInSettingsOffsets(CalculationVariables& cv);
