// VORNA - one-dimensional thin-film device simulator
#pragma once

// Entry points to a solved DC state without voltage stepping, and the first estimate.

#include "solver/solve_report.h"

struct CalculationVariables;

// Zero bias, psi linear in x between 0 and (Fi_m_left - Fi_m_right)/kT, flat quasi-Fermi levels.
void eerste_schatting(CalculationVariables& cv);

// Thermal equilibrium from the first estimate by the Poisson iteration alone; iter_total is -1
// when it failed.
SolveReport equilibrium(CalculationVariables& cv);

// Solves the full DC system of cv at its present voltage and light, from the solution it holds.
// A state marked failed on entry (iter_total == -1) is not touched (StartedFailed).
SolveReport onder_belichting(CalculationVariables& cv);

// Makes cv a copy of the stored solved state `known`, rebuilds the per-point material arrays
// for the restored mesh and, when light is non-zero, the generation profile of cv's generation
// record (from the spectrum, or from the working point's generation file). A leg of the
// calculation starts there, with what the stages before its legs taught (StartLegTaught).
// Solves nothing.
// Returns 0, or -1 when a layer absorbs nothing for a refused absorption file or the generation
// file was refused (each reported where it was found).
int ReturnToAKnownStartingPoint(CalculationVariables& cv, const CalculationVariables& known, int light);
