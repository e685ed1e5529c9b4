// VORNA - one-dimensional thin-film device simulator
#pragma once

// What the device taught a calculation about reaching its states: which scheme and which
// estimate reached a state that the settings' could not, and the last voltage step taken (for
// the estimate that carries it on). It is the calculation's, not a state's: a copy of a state
// takes none of it, and a state restored from a kept copy brings none back. The stages before
// the calculation's legs (the equilibrium and the short circuit, which every leg sets out from)
// teach all of its legs; a lesson learnt on one leg says nothing about another that starts again
// from a kept state, and each leg starts with what the stages before the legs taught.

#include <memory>

struct BiasStep;

struct TaughtRecord {
    // Set once the fully coupled scheme reached a state that the settings' scheme could not: the
    // separate loops cycle on it (a dense trapped charge that ties the potential to the carriers),
    // and the solves that take the calculation further start with the coupled scheme (a voltage
    // step from the estimate that carries the last step on, where one can be formed).
    bool coupledReaches = false;
    // Set once a voltage step reached from the estimate that carries the last step's change of the
    // state on (lastStep) a state that the estimate spreading the step over the device could not:
    // where a contact that blocks one carrier takes each further volt (a hole barrier at the back
    // contact past the open-circuit voltage), the spread puts a current of that carrier through the
    // neutral absorber that the barrier cannot pass, and the loops wander from it. The steps after
    // it start from the carried estimate.
    bool extrapolationReaches = false;
    // The last voltage step of the leg: the state it set out from, its voltage and the voltage it
    // reached (solver/next_estimate.h); null before the leg's first.
    std::shared_ptr<BiasStep> lastStep;
};

// The record of one calculation.
struct CalculationTaught {
    TaughtRecord leg;          // what the leg under way was taught, with what it started from
    TaughtRecord beforeLegs;   // what the stages before the legs taught (no last step)
};

// A calculation starts: nothing taught.
inline void StartCalculationTaught(CalculationTaught& taught) { taught = CalculationTaught{}; }

// A leg of the calculation starts from a kept state: with what the stages before the legs taught.
inline void StartLegTaught(CalculationTaught& taught) { taught.leg = taught.beforeLegs; }

// The stages before the legs end: what they taught goes into every leg after them.
inline void EndStagesBeforeLegs(CalculationTaught& taught)
{
    taught.beforeLegs = taught.leg;
    taught.beforeLegs.lastStep.reset();
}
