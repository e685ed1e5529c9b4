// VORNA - one-dimensional thin-film device simulator
#pragma once

// The full DC solve at the present bias and light: outer iterations of the chosen method until
// no sub-loop needs a step (or, after the first quarter of maxiter, the device current repeats).

#include "solver/solve_report.h"

struct CalculationParameters;
struct CalculationVariables;

// Iteration methods (ConvergenceParameters::iterationMethod).
enum IterationMethod : int {
    ITERATION_GUMMEL = 11,          // potential, electrons, holes in turn
    ITERATION_LUMPED = 12,          // potential, then electrons and holes together
    ITERATION_COUPLED = 13,         // potential, electrons and holes together
    ITERATION_GUMMEL_COUPLED = 14,  // 11 for the first iterations, then 13
};

// Solves from the state cv holds with the settings of its calculation parameters (re-meshing and
// its limit, the method, the tolerances). The report says whether the outer loop settled
// (iter_total = the outer iterations), reached maxiter (iter_total = -1) or stopped as soon as a
// sub-loop failed (LoopFailed).
SolveReport los_totaal_dc_stelsel_op_Gummel(CalculationVariables& cv);
