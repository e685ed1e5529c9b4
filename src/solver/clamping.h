// VORNA - one-dimensional thin-film device simulator
#pragma once

// Limiting of Newton updates. The limit ramps linearly from `clampInitial` (iteration 0) to
// the final clamp over `clampRamp` iterations and then stays there:
//     limit(i) = clampInitial + (final - clampInitial) i / clampRamp   for i < clampRamp.
// Clamping modes (ClampingMode): 0 none; 1 and 3 scale the whole update; 2 clip each value;
// 4 soft clip x -> x / (|x| g + 1), which maps the largest magnitude onto the limit.
// For the carriers, mode 1 clamps the relative change of u0 + u (v0 + v) directly and
// without ramp; every other mode clamps the quasi-Fermi-level step with the ramp.

#include <cfloat>
#include <cmath>
#include <string>

#include "model/parameters.h"

struct CalculationVariables;

// Carrier types of the clamping and of the carrier loops; 2 selects the potential clamp.
inline constexpr int CLAMP_ELECTRONS = -1;
inline constexpr int CLAMP_HOLES = 1;
inline constexpr int CLAMP_PSI = 2;

// Largest |values_i| over i < n; 0.0 for n <= 0.
double MaximumAbsoluteValue(const double* values, int n);

// The ramped limit for an iteration index and a final clamp.
double RampedClampLimit(const ConvergenceParameters& settings, int iteration, double final_clamp);

// Limits values in place; type -1 uses clamp_n, 1 clamp_p, 2 clamp_psi. Returns the measured
// maximum when nothing was limited, else the limit (also for a mode outside 0..4, which
// changes nothing).
double ApplyClamping(double* values, int n, const ConvergenceParameters& settings, int iteration,
                     int type);

// Applies the step delta (n doubles) of u (type -1) or v (type 1) to the carrier and its
// quasi-Fermi level, records the step in maxstep_u / maxstep_v, and returns 1 while that step
// exceeds termination_Fn / termination_Fp, else 0. In mode 1 delta is rescaled in place. With
// `wanted` given, it receives the largest quasi-Fermi-level step (kT) the loop asked for, before
// any clamp.
int clamping_u_or_v(CalculationVariables& cv, double* delta, double clamp, int type, int iteration,
                    double* wanted = nullptr);

// A density held as c0 + carrier (the offset and the variable) is rounded to some DBL_EPSILON times
// the larger of the two: a step of the variable within that unit changes the density by rounding
// alone, or not at all, and the level it asks for cannot be taken. Where the offset dwarfs the
// density (u0 = e^(V/kT) under reverse bias, the density some 30 kT below it), that unit is a
// hundredth of a kT of the level and more.
inline bool StepResolved(double step, double carrier, double c0)
{
    return std::fabs(step) > DBL_EPSILON * (std::fabs(c0) + std::fabs(carrier));
}

// The largest level steps (kT) that the steps du and dv of u and v ask for at the points where
// both densities can take theirs. A point where one unit of rounding of a carrier's density exceeds
// its termination and that carrier's step lies beneath it (StepResolved) is left out: the level
// there is off by up to half a unit, and the loop cannot mend it. So is the other carrier's step
// there: recombination couples the two rows, and that step answers a state the loop cannot hold
// (a level that lies a rounding unit off moves the rate, and the other level with it).
struct ResolvedSteps {
    double u = 0.0, v = 0.0;
};
ResolvedSteps ResolvedCarrierSteps(const CalculationVariables& cv, const double* du, const double* dv);

// Rewrites the decreases of a carrier step (delta_i < 0) in the exponential form
// (c0 + carrier_i)(e^r - 1) of the quasi-Fermi-level step r = delta_i / (c0 + carrier_i):
// equal to first order, so the Newton iteration keeps its convergence near the solution,
// while a step that asks for a non-positive density moves it down by e^r instead of
// through zero. Increases stay as they are (the continuity equations are linear in u and v).
void ApplyDecreasesExponentially(double c0, const double* carrier, double* delta, int n);

// The carrier variables are e^phi_n and e^-phi_p (levels in kT in the state's gauge): beyond this
// level they are near the largest double (e^709.78), and a step further leaves the numbers.
inline constexpr double kLargestCarrierLevel = 709.0;

// Empty while every u (type -1) or v (type 1) of cv is a number within kLargestCarrierLevel; else why
// the state cannot be represented: a level that far (a wide-gap layer's minority carriers under
// light, far in reverse bias at a low temperature) makes its variable larger than any double. Names
// the carrier, the first such point (position and layer) and its level.
std::string CarrierRangeReport(const CalculationVariables& cv, int type);
