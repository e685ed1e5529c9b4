// VORNA - one-dimensional thin-film device simulator
#include "solver/solve_report.h"

const char* SolveOutcomeText(SolveOutcome outcome)
{
    switch (outcome) {
    case SolveOutcome::Converged: return "converged";
    case SolveOutcome::StartedFailed: return "not solved: the starting state had failed";
    case SolveOutcome::IterationLimit: return "no convergence within the maximum number of iterations";
    case SolveOutcome::CurrentCycle: return "no convergence: the iterations cycle through the same states";
    case SolveOutcome::LoopFailed: return "an iteration loop failed";
    case SolveOutcome::Unrepresentable: return "the device cannot be represented at this temperature";
    case SolveOutcome::TimeLimit: return "stopped: the stage ran past its time limit";
    case SolveOutcome::NotASolution: return "the state the iteration ended on is not a solution";
    }
    return "unknown";
}
