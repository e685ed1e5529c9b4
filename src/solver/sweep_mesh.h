// VORNA - one-dimensional thin-film device simulator
#pragma once

// One mesh for all the points of a sweep.
//
// What a sweep derives across its points sees every difference between the meshes they were
// solved on. The capacitance, a small difference of charges, moves by 1e-5 .. 1e-3 of itself
// from one adaptive mesh to the next where the mesh resolves a moving depletion edge, and the
// slope of 1/C^2 between neighbouring voltages turns that into steps of a few per cent in the
// apparent doping. MeshUnion gathers the points of the meshes a DC walk through the sweep's
// voltages converged on; the sweep then solves every point on that one mesh. The union holds each
// point the re-mesh placed at any of those voltages, so at every one of them the refinement the
// re-mesh asks for is there; points it would remove at one voltage stay for the others.

#include <array>
#include <vector>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "solver/solve_report.h"

class MeshUnion {
public:
    void clear();
    // Adds the points of m, a mesh of the same device (the same layers with the same end
    // positions) as the meshes added before.
    void add(const Mesh& m);
    // The union as a mesh (point count, layers, layer bounds and positions). A union of more
    // than MAX_MESH_POINTS points is thinned where its points crowd closest together. False when
    // nothing was added or the meshes did not agree on their layers.
    bool build(Mesh& out) const;

private:
    int layers_ = 0;
    bool consistent_ = true;
    std::array<std::vector<double>, MAX_LAYERS> x_;
    std::vector<double> merged_;
};

// Moves the solved state cv onto mesh (CarryStateToMesh) and solves it there at its voltage with
// the re-mesh off. The report of that solve; a mesh that does not fit cv leaves cv as it was and
// reports a failed loop.
SolveReport SettleOnMesh(CalculationVariables& cv, const Mesh& mesh);
