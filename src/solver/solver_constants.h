// VORNA - one-dimensional thin-film device simulator
#pragma once

// The capacities the solver's stack scratch needs.

#include "model/physical_constants.h"

inline constexpr int kSolverMaxPoints = 1000;             // mesh capacity
inline constexpr int kSolverMaxLayers = 7;                // layer capacity
