// VORNA - one-dimensional thin-film device simulator
#pragma once

// The stages between the outer iterations of a DC solve: the re-mesh (1 changed the mesh, 0 not, -1
// the new mesh would not fit) and the occupation iteration under sub-gap light. Each runs the
// stand-in that cv's settings name (`SolveSettings::dcIterationHooks`), else the solver's own.

struct CalculationVariables;

int RunRemeshStage(CalculationVariables& cv);
int RunOccupationStage(CalculationVariables& cv);
