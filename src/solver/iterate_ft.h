// VORNA - one-dimensional thin-film device simulator
#pragma once

// Consistency of the defect occupations with the light inside the device under sub-gap
// (impurity photovoltaic) absorption: occupations from the emission rates, photon fluxes from
// the occupations, optical emission rates from the fluxes, repeated until nothing moves; then
// the generation profile from the final fluxes. The potential and carrier variables stay.

struct CalculationVariables;

// Sets iter_Ft to the rounds made (0 outside the sub-gap mode, or with the generation read from
// a file). Returns 1 when the loop stopped before its limit (also when it did not work), 0 when
// it made every allowed round.
int IterateFt(CalculationVariables& cv);
