// A one-layer device of thickness d (m) on a uniform mesh of N points, band gap Eg everywhere:
// the mesh the optics and sub-gap tests build their hand-made slabs on.
#pragma once

#include "model/calcrecords.h"
#include "model/physical_constants.h"

inline void FillUniformSlabMesh(CalculationVariables& cv, double d, int N, double Eg)
{
    Mesh& m = cv.mesh;
    SizeMesh(m, N);
    SizeToMesh(cv);
    m.n_layers = 1;
    m.first_point[0] = 0;
    m.last_point[0] = N - 1;
    m.layer_points[0] = N;
    for (int k = 0; k < N; ++k) {
        m.x[k] = static_cast<double>(k) / (N - 1);
        m.x_m[k] = d * m.x[k];
        m.x_um[k] = kMetreToMicrometre * m.x_m[k];
        m.y[k] = 0.0;
        cv.mat.Eg_x[k] = Eg;
    }
    for (int k = 0; k + 1 < N; ++k) m.h[k] = m.x[k + 1] - m.x[k];
}
