// VORNA - one-dimensional thin-film device simulator
#pragma once

// Working arrays of one potential or carrier loop, owned by the call: sized to the mesh when the
// loop is entered (zero, as row builders that leave some rows as they find them expect), and
// nothing allocated inside the iteration.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/calcrecords.h"
#include "model/structures.h"

struct IterationScratch {
    std::vector<double> F;       // residuals
    std::vector<double> delta;   // the step
    std::vector<double> excess;  // row excesses of the carrier rows
    std::vector<double> kept;    // values to restore after a failed loop
    TriMatrix J;                 // the tridiagonal matrix, three entries a row

    // At least n rows in every array; grown arrays are zero-filled like new ones.
    void reserve(int n)
    {
        const std::size_t rows = static_cast<std::size_t>(std::max(n, 1));
        for (std::vector<double>* a : {&F, &delta, &excess})
            if (a->size() < rows) a->resize(rows, 0.0);
        if (J.rows() < rows) J.block.resize(3 * rows, 0.0);
    }
};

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
