// VORNA - one-dimensional thin-film device simulator
#pragma once

// Physical constants of the normalisation, and the capacities the solver's stack scratch needs.

#include "model/physical_constants.h"

inline constexpr double kElementaryCharge = 1.602e-19;    // C
inline constexpr double kVacuumPermittivity = 8.854e-12;  // F/m
inline constexpr int kSolverMaxPoints = 1000;             // mesh capacity
inline constexpr int kSolverMaxLayers = 7;                // layer capacity
