// VORNA - one-dimensional thin-film device simulator
#pragma once

// The stages between the outer iterations of a DC solve: the re-mesh (1 changed the mesh, 0 not, -1
// no new mesh would fit) and the occupation iteration under sub-gap light. Each runs the stand-in
// that cv's settings name (`SolveSettings::dcIterationHooks`), else the solver's own. The re-mesh
// sets `full` when the mesh could not take the refinement the settings ask for (the solver's own
// then refines as far as the mesh allows, RecalculateIntervalsWithinCapacity; with `refineFull`
// false it keeps a full mesh as it is and returns -1). The solver's own makes the removals it finds
// or lists them, as `removals` says (solver/remesh.h); a stand-in does as it does.

#include "solver/remesh.h"

struct CalculationVariables;

int RunRemeshStage(CalculationVariables& cv, bool& full, bool refineFull = true,
                   PointRemovals removals = PointRemovals::Made);
int RunOccupationStage(CalculationVariables& cv);

// The removals of a solved state, where the solver's own re-mesh serves cv: listed from its state
// when `list` (ListRemovals), else those listed before made on the state cv now holds
// (RemoveListedPoints; 1 when the mesh changed). Where a stand-in re-meshes, or the mesh is held,
// nothing is listed or removed, and a list left from before is dropped.
int RunListedRemovals(CalculationVariables& cv, bool list);
