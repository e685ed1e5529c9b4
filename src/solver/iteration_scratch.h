// VORNA - one-dimensional thin-film device simulator
#pragma once

// The loops' working arrays (kept in the state) and what tells which of their rows are written.

#include <algorithm>

#include "model/calcrecords.h"
#include "model/iteration_scratch.h"
#include "model/structures.h"

// True when the layers of cv's mesh follow each other without gap or overlap from point 0 to
// the last point: then the residual and matrix builders write every row of the mesh, and rows
// left over from an earlier call are never read.
inline bool LayersTileMesh(const CalculationVariables& cv)
{
    const int N = cv.mesh.n_points;
    const int L = cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
    if (N < 2 || N > MAX_MESH_POINTS || L < 1) return false;
    if (cv.mesh.first_point[0] != 0 || cv.mesh.last_point[L - 1] != N - 1) return false;
    for (int l = 0; l < L; ++l) {
        if (cv.mesh.last_point[l] < cv.mesh.first_point[l]) return false;
        if (l > 0 && cv.mesh.first_point[l] != cv.mesh.last_point[l - 1] + 1) return false;
    }
    return true;
}
