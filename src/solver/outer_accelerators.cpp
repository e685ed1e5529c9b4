// VORNA - one-dimensional thin-film device simulator
#include "solver/outer_accelerators.h"

#include <cmath>

#include "solver/dc_driver.h"

const char* OuterAcceleratorText(OuterAccelerator a)
{
    switch (a) {
    case OuterAccelerator::SeparateLoops: return "separate loops after a block loop failed";
    case OuterAccelerator::BackFromSeries: return "back from a series that led astray";
    case OuterAccelerator::PartOfMove: return "part of each move";
    case OuterAccelerator::RestOfSeries: return "rest of a slow mode's series";
    case OuterAccelerator::CoupledFinish: return "coupled finish";
    case OuterAccelerator::HalvedPart: return "part halved after a cycle";
    }
    return "?";
}

// Only the lumped and coupled loops are replaced; any other method passes through unchanged.
int SchemeAfterBlockFailures(int method, bool block_unreliable)
{
    const bool block = method == ITERATION_LUMPED || method == ITERATION_COUPLED;
    return block_unreliable && block ? int(ITERATION_GUMMEL) : method;
}

bool SeparateLoopsTakeOver(int method, bool coupled_alone)
{
    return method != ITERATION_COUPLED || !coupled_alone;
}

bool BackFromSeries(bool ran, int watched) { return !ran && watched > 0; }

bool TakesPartOfMove(double part, bool coupled) { return part < 1.0 && !coupled; }

bool NearASolution(int iteration, bool gummel, int steps_psi, int steps_u, int steps_v, bool moved, bool remeshed,
                   bool occupations_moved)
{
    return moved && iteration >= 2 && steps_psi <= 1 && steps_u <= 1 && steps_v <= 1 && !remeshed &&
           !occupations_moved && gummel;
}

// A move that does not repeat the one before sets the count to 0, but its ratio is kept for the
// next comparison.
bool SlowModeWatch::steady(double cosine, double ratio)
{
    // The tolerance shrinks with 1 - ratio because the sum ratio / (1 - ratio) grows ever more
    // sensitive near 1. At 0.99 the ratio before must lie within 0.05 * 0.01 = 0.0005. A new watch
    // holds 0, so its first move never counts.
    const bool repeats = cosine > kParallelMoves && ratio > kSlowRatio && ratio < 1.0 &&
                         std::fabs(ratio - ratio_) < kSteadyRatio * (1.0 - ratio);
    steady_ = repeats ? steady_ + 1 : 0;
    ratio_ = ratio;
    if (steady_ < kSteadyMoves) return false;
    // Only the count restarts; ratio_ stays, so the caller can still read it to sum the series.
    steady_ = 0;
    return true;
}
