// VORNA - one-dimensional thin-film device simulator
#pragma once

#include <string>

#include "solver/solution_check.h"

// What a DC solve tells its caller: whether the state it leaves is a solution and, when not,
// why; how long it took and how far the last updates still moved the state. The solver raises
// no flag and draws nothing: the caller turns the report into its status lines and flags.

enum class SolveOutcome : int {
    Converged = 0,        // every loop stopped on a step below its tolerance
    StartedFailed,        // the state handed in was marked failed (iter_total == -1): not solved
    IterationLimit,       // the outer loop reached maxiter without settling
    CurrentCycle,         // the outer loop fell into a cycle of states, which its currents repeat
    LoopFailed,           // a sub-loop failed (its own limit, a singular system, a step not a number)
    Unrepresentable,      // the device cannot be represented at this temperature
    TimeLimit,            // the stage ran past its time limit (SolveSettings::timeLimit)
    NotASolution,         // the loops stopped, but the state breaks a law of a solution (SolveReport::check)
};

// Where the mesh first could not follow a solution as finely as asked: a re-mesh wanted more points
// than the mesh holds and refined only as far as they allow. From there on what is computed may
// depend on the mesh.
struct MeshFull {
    bool full = false;   // a re-mesh wanted more points than the mesh holds
    double at = 0.0;     // where it first did: V (internal convention) for a DC solve; 0 unless full

    // Takes in what a later solve said: the first place the mesh was full stays.
    void note(const MeshFull& later)
    {
        if (!full && later.full) *this = later;
    }
};

// The ways of the ladder that solves a DC step (solver/step_ladder.h), by name: which reached a
// state, and which were tried.
enum class SolveWay : int {
    None = 0,              // not solved by the ladder: an equilibrium, or the loops alone
    Taught,                // what the device taught: the carried estimate, or the coupled scheme
    Settings,              // the settings' scheme from the estimate that spreads the step over the device
    Carried,               // taken further from the estimate that carries the last step on
    CoupledFromBefore,     // the coupled scheme from the state before the step
    FromEnded,             // the settings' scheme from the state the failed solve ended on
    CoupledFromEnded,      // the coupled scheme from there
    Cold,                  // clamps of their room-temperature energy, below room temperature
    SubSteps,              // the step in smaller steps with the settings' scheme
    FinerSubSteps,         // in finer steps still
    CoupledSubSteps,       // the step in smaller steps with the coupled scheme
    CoupledFinerSubSteps,  // in finer steps still
};

struct SolveReport {
    SolveOutcome outcome = SolveOutcome::Converged;
    int iterations = 0;          // outer iterations (the equilibrium: Poisson steps) of the last solve
    int solves = 0;              // full DC solves taken (voltage stepping: one per sub-step)
    double stepPsi = 0.0;        // largest potential update of the last potential step (kT)
    double stepU = 0.0;          // largest electron update of the last carrier step (normalised u)
    double stepV = 0.0;          // largest hole update of the last carrier step (normalised v)
    double currentSpread = 0.0;  // largest deviation of the total current from the terminal current (mA/cm2)
    int worstPoint = -1;         // mesh point of that deviation; -1 when no current was extracted
    MeshFull meshFull;           // whether, and at which bias, a re-mesh wanted more points than the mesh holds
    double voltage = 0.0;        // V, the bias of the state the solve ended on (internal convention)
    SolutionCheck check;         // the state the solve ended on judged against the laws of a solution
    SolveWay way = SolveWay::None;  // the way of the step ladder that reached the state
    unsigned waysTried = 0;      // the ways of the ladder tried, one bit (1 << way) each
    // The accelerators of the outer loop (solver/outer_accelerators.h) that acted in the solves
    // reported, one bit (1 << accelerator) each.
    unsigned accelerated = 0;

    bool converged() const { return outcome == SolveOutcome::Converged; }
};

// The report of a walk of several solves after one more: the outcome and state of the later solve, the
// solves of both, and where the mesh was first full in either.
inline SolveReport Followed(const SolveReport& sofar, const SolveReport& next)
{
    SolveReport r = next;
    r.solves = sofar.solves + next.solves;
    r.meshFull = sofar.meshFull;
    r.meshFull.note(next.meshFull);
    r.waysTried = sofar.waysTried | next.waysTried;
    r.accelerated = sofar.accelerated | next.accelerated;
    return r;
}

// Text of an outcome, for status lines and logs.
const char* SolveOutcomeText(SolveOutcome outcome);

// Name of a way of the ladder, for logs and failure reports.
const char* SolveWayText(SolveWay way);
// The ways named by the bits of `tried`, in the ladder's order, as one sentence ("Ways tried: ...");
// empty where none was.
std::string WaysTriedText(unsigned tried);
// Why a solve that failed has no solution, on every road it can fail by: the equation that does
// not hold and where (SolutionVerdict), or, where the state it ended on breaks none, how it ended
// and the equation and place that came nearest to breaking (NearestToBreaking); then the ways of
// the ladder tried. Empty for a converged report. voltageSign: as SolutionVerdict.
std::string FailureReport(const SolveReport& report, double voltageSign);
