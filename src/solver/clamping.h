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
// The i of that value; -1 for n <= 0.
int PointOfMaximumAbsoluteValue(const double* values, int n);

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
// any clamp, and with `where` given the point of that step where the step exceeds `located` (kT;
// else -1: the point costs a pass over the mesh, and only a step that large is reported).
int clamping_u_or_v(CalculationVariables& cv, double* delta, double clamp, int type, int iteration,
                    double* wanted = nullptr, int* where = nullptr, double located = 0.0);

// Whether the clamping mode of the settings limits the steps (modes 1 to 4; 0 and any other value
// leave them as Newton gave them).
bool ClampsSteps(const ConvergenceParameters& settings);

// The largest limit that a clamp of final value `final_clamp`, ramped as the settings say, allows at
// any iteration after `iteration`: the ramp is linear, so that is its next value or its final one.
double LargestClampAfter(const ConvergenceParameters& settings, int iteration, double final_clamp);
// The same for the quasi-Fermi level of a carrier, whose clamp in mode 1 takes no ramp.
double LargestLevelClampAfter(const ConvergenceParameters& settings, int iteration, double final_clamp);

// A loop that cuts each step of a variable to its clamp walks towards the state Newton points at by
// at most the clamp a pass. Where the step Newton asks (the distance still to go) is more than the
// passes left to the loop can cover at the largest clamp they allow, the loop cannot end on a step
// within its termination before its limit. A walk that fails so still serves where it covers most
// of its way: the ways that take a failed solve further go on from the state it ends on. Where it
// would leave more of the distance than all the loop's passes cover, that state lies nearer where
// the loop started than its solution, and the loop fails at once, its report saying why. Only a
// walk proper: Newton's target stood still over the pass before (that pass was clamped too, and the
// step asked now is the one asked then less the step taken, within that step), not a Newton step
// far from its solution that shrinks as the state nears it. One walk watches one variable (the
// potential or a quasi-Fermi level) of one loop.
class ClampedWalk {
public:
    // A variable's steps at a pass (kT): the largest Newton asked, the largest taken, the largest the
    // clamp allows at any pass still to come, and the point of the step asked (-1: unknown).
    struct Step {
        double asked = 0.0;
        double taken = 0.0;
        double reach = 0.0;
        int point = -1;
    };
    // What all the passes of a loop of limit `limit` walk at the clamp `reach` (kT): a step asked
    // within it never fails the walk.
    static double whole(int limit, double reach) { return (limit + 1) * reach; }
    // Takes in the step of the variable named `variable` at pass `pass` (0 the first) of a loop that
    // fails after pass `limit`, whose termination is `termination` (kT): empty while the walk may
    // still end within the limit, else the report of why it cannot.
    std::string beyond_reach(const CalculationVariables& cv, const char* variable, int pass, int limit,
                             const Step& step, double termination);
    // Forgets the pass before (the mesh changed, or the pass was no clamped step of Newton's).
    void restart() { known_ = false; }

private:
    Step before_;
    bool known_ = false;
};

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
