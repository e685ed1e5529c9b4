// The I-V sweep: steps the DC solution through the voltage list of the I-V setting, one
// converged solution per voltage, takes the terminal current and its components at each, and
// stores and draws the curve.
//
// Start codes: 1 the calculation variables hold the solution at the first voltage; 6 the sweep
// runs in two legs from the stored short-circuit state (0 V lies strictly inside the range);
// 7 in two legs from the stored working-point state. A two-leg sweep runs first the voltages
// above the start voltage upwards, then, again from the stored state, those at or below it
// downwards, and is sorted by terminal voltage afterwards.
#pragma once

struct ActionSweeps;
struct CalculationVariables;

// 1 when the last point tried did not converge, else 0; the calculation sets it to 1 before
// its stages.
extern int IVConvergenceFailure;

inline constexpr int START_CODE_PRESENT = 1;
inline constexpr int START_CODE_SHORT_CIRCUIT = 6;
inline constexpr int START_CODE_WORKING_POINT = 7;

// Result: 1 the sweep ran (in full, cut by a convergence failure or shortened after Voc) and the
// curve is stored; 0 refused (point count out of range, no DC solver) or stopped in the pause;
// 2 the user quit in the pause.
int calciv(CalculationVariables& cv, ActionSweeps& sweeps, int startCode);
