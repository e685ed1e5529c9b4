// VORNA - one-dimensional thin-film device simulator
#pragma once

// The initial mesh: every layer gets its own run of 40 to 100 points, spaced he at both edges
// and growing smoothly towards the middle,
//     t_j = he exp(4 g j^2 (N-2-j)^2 / (N-2)^4),   g = exp(2.25 (ln(d / (he (N-1))))^0.23),
// then fitted so that the layer spans exactly its thickness d with both edge spacings he.
// he is bounded by the Debye length (over sqrt(Eg/kT)), by the absorption length at 300 nm
// under a spectrum, by 0.1 nm, and by 0.8 d / N. Interfaces are double points.

struct CalculationVariables;

// Mesh constants.
inline constexpr int kMinPointsPerLayer = 40;
inline constexpr int kMaxPointsPerLayer = 100;
inline constexpr double kSmallestEdgeSpacing = 1e-10;  // m
inline constexpr double kEdgeSpacingFactor = 0.8;
inline constexpr double kAbsorptionBoundWavelength = 300.0;  // nm
inline constexpr double kAbsorptionBoundThreshold = 1e-10;

// Relative positions s[0..N-1] (s[0] = 0, s[N-1] = d) of one layer of normalised thickness d,
// with hmin the smaller normalised Debye/absorption bound, L the length scale (m), budget
// the points left in the mesh and layers_left the layers still to mesh (this one included).
// s must hold kMaxPointsPerLayer doubles. Returns N, the points of the layer.
int MeshLayerPositions(double d, double hmin, double L, int budget, int layers_left, double* s);

// Absorption coefficient (1/m) of a layer's material at lambda (nm); 0 without a spectrum.
double ExtractAlpha(CalculationVariables& cv, double lambda, int layer);

// Builds `mesh` and `initial_mesh` of cv for the layers of its parameter set 3 and then fills
// the per-point material arrays (Full_x_Dependence).
void bepaal_intervallen(CalculationVariables& cv);
