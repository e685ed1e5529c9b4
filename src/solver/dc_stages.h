// VORNA - one-dimensional thin-film device simulator
#pragma once

// The stages between the outer iterations of a DC solve: the re-mesh (1 changed the mesh, 0 not, -1
// no new mesh would fit) and the occupation iteration under sub-gap light. Each runs the stand-in
// that cv's settings name (`SolveSettings::dcIterationHooks`), else the solver's own. The re-mesh
// sets `full` when the mesh could not take the refinement the settings ask for (the solver's own
// then refines as far as the mesh allows, RecalculateIntervalsWithinCapacity; with `refineFull`
// false it keeps a full mesh as it is and returns -1).

struct CalculationVariables;

int RunRemeshStage(CalculationVariables& cv, bool& full, bool refineFull = true);
int RunOccupationStage(CalculationVariables& cv);
