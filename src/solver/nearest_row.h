// VORNA - one-dimensional thin-film device simulator
#pragma once

// Where a state that breaks no law of a solution comes nearest to breaking one: what a failed solve
// can still say of the equation and the place where its loops did not settle, when the state they
// stopped on holds every row within its tolerance (their steps stayed above the terminations, or
// the currents cycled, while the rows already balance).

#include <string>

#include "solver/solution_check.h"

// The equation whose largest row departure is the largest part of its tolerance, with that
// departure and its place (and the potential's correction, where it comes nearer to its own), as
// one clause; empty where no row of the state was judged.
std::string NearestToBreaking(const SolutionCheck& check);
