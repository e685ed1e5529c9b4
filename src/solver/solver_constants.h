// VORNA - one-dimensional thin-film device simulator
#pragma once

// The capacities the solver's stack scratch needs.

#include "model/physical_constants.h"

inline constexpr int kSolverMaxPoints = 1000;             // mesh capacity
inline constexpr int kSolverMaxLayers = 7;                // layer capacity

// The potential of a state (kT/q) and the carrier variables at its contacts (e^(+-V/kT)) stand in
// the equations as exponentials, which must stay within the range of doubles (e^709.78 is the
// largest): a state whose potential spans more than this is not represented. The span is that
// of the bias and of the bias against the contacts' work functions (BiasSpan).
inline constexpr double kLargestPotentialSpan = 700.0;
