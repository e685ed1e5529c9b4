// VORNA - one-dimensional thin-film device simulator
#pragma once

// The ladder of ways a DC step is solved and taken further: one ordered table of named ways, each
// saying when it applies, the settings it solves with and the state it starts from, run by one
// driver. A failed solve does not say that the state has no solution: a loop can stall on the
// rounding of its variables, stop short on a state that is not one, or fall into a cycle of
// states, as the separate loops do where a blocking contact takes the voltage. The ladder sits
// between the entry points (which call it) and the loops (which it calls).

#include <array>
#include <cstddef>
#include <string>

#include "solver/solve_report.h"

struct CalculationVariables;
struct StateUnknowns;
struct SolutionCheck;

// The two parts of the ladder: the first solve of a step, and the ways that take a failed first
// solve further (each a try that another may follow, with the reaching settings: the state's own
// with terminations one tightening tighter and the offsets of u and v in the logistic form).
enum class LadderStage : int { First, Further };

// The settings a way solves with.
enum class WaySettings : int {
    Own,             // the state's own settings
    Taught,          // the scheme of a first solve: the coupled one, its clamps final from the first
                     // step, where only it reached the device's states before; else the settings'
    CoupledFinal,    // the coupled scheme with its clamps at their final values from the first step
    Scheme,          // the settings' scheme and clamp ramp
    Coupled,         // the coupled scheme with the settings' clamp ramp
    ColdClamps,      // the settings' scheme with clamps of the energy they stand for at room temperature
};

// The state a way starts from.
enum class WayStart : int {
    Held,             // the estimate cv holds (the first way of a step: spread, or carried where taught)
    Fresh,            // as held for the first way tried; after another, the state before the step
                      // with the spread estimate where the step moves the voltage
    BeforeSpread,     // the state before the step with the spread estimate, in the way's offsets
    Carried,          // the estimate that carries the last step's change of the state on
    Ended,            // the state the failed first solve ended on, where it is finite
    LastEnded,        // the state the way before ended on, where it is finite
    BeforeBandGauge,  // the state before the step, spread, held in the gauge that keeps every level
                      // between the bands within the doubles
    SubSteps,         // the state before the step, the step taken in equal sub-steps
};

// What a way's success teaches the calculation about the device.
enum class WayTeaches : int { Nothing, Carried, Coupled };

// What decides whether a way applies to a step.
struct WayConditions {
    bool step = true;               // the step moves the voltage (a state solved again at its own does not)
    bool taughtCarried = false;     // the carried estimate reached the calculation's states before
    bool taughtCoupled = false;     // only the coupled scheme reached the calculation's states before
    bool carriedFormed = false;     // the carried estimate was formed for this step (taught ways only)
    bool settingsCoupled = false;   // the settings' scheme is the coupled one
    bool belowRoom = false;         // the device is below room temperature
    bool stalledScheme = false;     // sub-steps of the settings' scheme failed at their first
    bool stalledCoupled = false;    // sub-steps of the coupled scheme failed at their first
};

// One way of the ladder.
struct LadderWay {
    SolveWay way;
    LadderStage stage;
    WaySettings settings;
    WayStart start;
    int subSteps;            // sub-steps the step is taken in (0: one solve)
    WayTeaches teaches;
    // Its failure, solved with the coupled scheme, tells the step's later solves that the coupled
    // scheme failed on this very step (CoupledFailedOnStep in step_ladder.cpp).
    bool tellsCoupledFailed;
};

inline constexpr std::size_t kLadderWays = 11;

// The ladder, in the order its ways are asked.
const std::array<LadderWay, kLadderWays>& StepLadder();

// Whether `way` applies to a step under the conditions c.
bool WayApplies(SolveWay way, const WayConditions& c);

// The step of cv from V1 (the state `before`) to V2 solved by the ladder, with what the device
// taught cv's calculation (cv.taught), which a way that reaches the step adds to: cv holds the spread
// estimate at V2 (or, where V1 == V2, the state to solve again at its own voltage). The report of
// the way that reached the state (SolveReport::way), else the first solve's failure with the ways
// tried, cv on the state that solve ended on.
SolveReport SolveStepByLadder(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2);

// The one way `way` alone on the step: cv back at `before` (solved at V1) and solved towards V2 as
// that way does, whatever the conditions of the ladder say. Its report names the way. For tests of
// each way by itself.
SolveReport SolveStepByWay(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2, SolveWay way);

// cv solved at its present voltage from the state it holds (a state solved at that voltage before
// its light or parameters changed), by the ladder, the step being none; a failure whose cause the
// device's representation explains is reported with it.
SolveReport SolveTakenFurther(CalculationVariables& cv);

// Why a step that failed on cv's state could not be solved (its solution check `check`), where the
// device's representation explains it: a carrier equation departs in a layer whose density factor
// for that carrier is below the smallest double at this temperature. Empty where none does.
std::string UnrepresentableCarriers(const CalculationVariables& cv, const SolutionCheck& check);
