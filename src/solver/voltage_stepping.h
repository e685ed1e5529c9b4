// VORNA - one-dimensional thin-film device simulator
#pragma once

// Moving a solved state from one applied voltage to another in equal sub-steps (an estimate and a
// solve by the ladder of ways at each), and the two-leg order of a sweep's voltages around the
// voltage of a known state.

#include "solver/next_estimate.h"
#include "solver/solve_report.h"
#include "solver/step_ladder.h"

struct CalculationVariables;

// Steps cv, solved at V1, to V2 through n - 1 equal sub-steps (a count below 2 makes one step).
// The report is that of the last sub-step solved (StartedFailed when cv was marked failed on
// entry); the stepping stops at the first sub-step that does not converge.
SolveReport volgende_iv_punt(CalculationVariables& cv, double V1, double V2, int n);

// When list[0] < startVoltage < list[n-1]: the voltages above startVoltage ascending, then the
// others descending, and *downIndex the position of the first of the second leg; else nothing.
void ReorderVoltagesAroundStartVoltage(double* list, int n, double startVoltage, int* downIndex);
