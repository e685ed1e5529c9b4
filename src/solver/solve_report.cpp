// VORNA - one-dimensional thin-film device simulator
#include "solver/solve_report.h"

#include <fmt/core.h>

#include "solver/nearest_row.h"

// Turns a SolveReport into English text for status lines and logs. FailureReport is the entry for
// a failed solve: the verdict on the end state comes first, the outcome's text stands in where
// there is no verdict, and the ways tried close the message. WaysTriedText walks the bits and
// takes each name from SolveWayText. Both name lookups return string literals, and a value
// matching no enumerator falls through to "unknown".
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

const char* SolveWayText(SolveWay way)
{
    switch (way) {
    case SolveWay::None: return "none";
    case SolveWay::Taught: return "the estimate or scheme that reached the device's states before";
    case SolveWay::Settings: return "the settings' scheme from the spread estimate";
    case SolveWay::Carried: return "the estimate carrying the last step on";
    case SolveWay::CoupledFromBefore: return "the coupled scheme from the state before the step";
    case SolveWay::FromEnded: return "the settings' scheme from the state the failed solve ended on";
    // "That state" leans on the text of FromEnded, the enumerator just before it.
    case SolveWay::CoupledFromEnded: return "the coupled scheme from that state";
    case SolveWay::Cold: return "clamps of their room-temperature energy";
    case SolveWay::SubSteps: return "smaller steps";
    case SolveWay::FinerSubSteps: return "finer steps";
    case SolveWay::CoupledSubSteps: return "smaller steps with the coupled scheme";
    case SolveWay::CoupledFinerSubSteps: return "finer steps with the coupled scheme";
    }
    return "unknown";
}

std::string WaysTriedText(unsigned tried)
{
    std::string text;
    // Starts at bit 1, so a None bit is never named. For tried = 10 (bits 1 and 3) the texts of
    // Taught and Carried are joined by "; ". A way placed after CoupledFinerSubSteps in the enum
    // would be missed here.
    for (int w = int(SolveWay::Taught); w <= int(SolveWay::CoupledFinerSubSteps); ++w) {
        if ((tried & (1u << unsigned(w))) == 0) continue;
        text += text.empty() ? "Ways tried: " : "; ";
        text += SolveWayText(SolveWay(w));
    }
    // An empty text gets no full stop, because FailureReport tests for emptiness.
    if (!text.empty()) text += ".";
    return text;
}

std::string FailureReport(const SolveReport& report, double voltageSign)
{
    if (report.converged()) return {};
    std::string text = SolutionVerdict(report.check, voltageSign);
    if (text.empty()) {
        // The sign applies to the printed value only: 0.5 with voltageSign -1 prints -0.5000.
        text = fmt::format("The solve at V = {:.4f} Volt ended without a solution: {}", report.voltage * voltageSign,
                           SolveOutcomeText(report.outcome));
        // A state that breaks no law still tells which equation and place came nearest.
        const std::string nearest = NearestToBreaking(report.check);
        if (!nearest.empty()) text += "; " + nearest;
    }
    const std::string ways = WaysTriedText(report.waysTried);
    if (!ways.empty()) text += ". " + ways;
    return text;
}
