// VORNA - one-dimensional thin-film device simulator
#pragma once

// The terminations of the three loops (potential, electrons, holes), tightened step by step where a
// state must be known better than the settings' terminations give it: a solve at a termination ten
// times tighter leaves at most a tenth of the error of the one before, even where its iteration
// converges only linearly.

#include <algorithm>

#include "model/parameters.h"

// Each tightening multiplies the terminations by this.
inline constexpr double kTighteningStep = 0.1;
// The finest termination asked of a solve (kT): potentials and quasi-Fermi levels of some 100 kT
// still resolve steps a hundred times smaller in double precision.
inline constexpr double kFinestTermination = 1e-11;

// The termination (kT) or tolerance one tightening after t.
inline double Tighter(double t) { return t * kTighteningStep; }

// The loosest of the three terminations of c (kT).
inline double LoosestTermination(const ConvergenceParameters& c)
{
    return std::max({c.termination_psi, c.termination_Fn, c.termination_Fp});
}

// c's three terminations at t, never looser than those of `given`.
inline void TerminateAt(ConvergenceParameters& c, const ConvergenceParameters& given, double t)
{
    c.termination_psi = std::min(given.termination_psi, t);
    c.termination_Fn = std::min(given.termination_Fn, t);
    c.termination_Fp = std::min(given.termination_Fp, t);
}

// c's three terminations and both current tolerances one tightening tighter.
inline void TightenAll(ConvergenceParameters& c)
{
    c.termination_psi = Tighter(c.termination_psi);
    c.termination_Fn = Tighter(c.termination_Fn);
    c.termination_Fp = Tighter(c.termination_Fp);
    c.currentTolAbs = Tighter(c.currentTolAbs);
    c.currentTolRel = Tighter(c.currentTolRel);
}
