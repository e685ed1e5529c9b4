// VORNA - one-dimensional thin-film device simulator
#pragma once

// The estimates a voltage step solves from: the state moved to the new bias by a spread over the
// device (in the variant of the settings), or by carrying on the change that the last step made.
// Rules below the ladder of ways: they move a state and solve nothing.

struct CalculationVariables;
struct StateUnknowns;

// cv's voltage V (V, the solver's convention) with its normalised forms; nothing else moves.
void SetVoltage(CalculationVariables& cv, double V);

// The next estimate, in the variant of the state's settings (SolveSettings::estimateVersion):
// 0 (default) shifts psi and both quasi-Fermi levels by a ramp in position; 20 ramps psi and
// shifts only selected electron levels; any other value keeps the interior potential and shifts
// selected electron levels.
void volgende_schatting(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA_MOST_RECENT(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA20(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA1(CalculationVariables& cv, double V, double dV);

// cv reached V2 from V1 (the state `before`, whose unknowns it takes over): the step is kept for
// the carried estimate of the next.
void KeepStep(CalculationVariables& cv, StateUnknowns& before, double V1, double V2);

// The estimate at V2 of the step from V1 (cv's state `before`, on cv's mesh) that carries the last
// step's change of the state on (CarriedEstimate in next_estimate.cpp tells how). False, with cv as
// it was, where the last step did not end at V1, went the other way, or was shorter than this one.
bool CarriedEstimate(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2);
