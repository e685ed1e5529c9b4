// VORNA - one-dimensional thin-film device simulator
#pragma once

// Moving a solved state from one applied voltage to another in equal sub-steps (an extrapolated
// estimate and a full DC solve at each), and the two-leg order of a sweep's voltages around the
// voltage of a known state.

#include "solver/solve_report.h"

struct CalculationVariables;

// The next estimate, in the variant of the state's settings (SolveSettings::estimateVersion):
// 0 (default) shifts psi and both quasi-Fermi levels by a ramp in position; 20 ramps psi and
// shifts only selected electron levels; any other value keeps the interior potential and shifts
// selected electron levels.
void volgende_schatting(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA_MOST_RECENT(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA20(CalculationVariables& cv, double V, double dV);
void volgende_schatting_VORNA1(CalculationVariables& cv, double V, double dV);

// Steps cv, solved at V1, to V2 through n - 1 equal sub-steps (a count below 2 makes one step).
// The report is that of the last sub-step solved (StartedFailed when cv was marked failed on
// entry); the stepping stops at the first sub-step that does not converge.
SolveReport volgende_iv_punt(CalculationVariables& cv, double V1, double V2, int n);

// cv solved at its present voltage from the state it holds (a state solved at that voltage before
// its light or parameters changed); where that fails, taken further as a failed step is (the fully
// coupled scheme from the state it started from first), the step being none.
SolveReport SolveTakenFurther(CalculationVariables& cv);

// When list[0] < startVoltage < list[n-1]: the voltages above startVoltage ascending, then the
// others descending, and *downIndex the position of the first of the second leg; else nothing.
void ReorderVoltagesAroundStartVoltage(double* list, int n, double startVoltage, int* downIndex);
