// VORNA - one-dimensional thin-film device simulator
#pragma once

// The walk of a voltage sweep through its points, shared by the I-V and C-V sweeps: before each
// point it asks whether to go on, steps the DC solution there (a two-leg sweep begins its second
// leg again from the stored state), words a convergence failure and cuts the sweep at it, and
// hands every converged point, with its extracted current profiles, to the sweep's own work.

#include <string>

#include "measure/sweephooks.h"
#include "solver/solve_report.h"

struct CalculationVariables;
struct CurrentProfiles;

// The voltages of a sweep and where its legs start.
struct SweepPoints {
    double* v = nullptr;   // V: the voltages in the order they are taken (internal convention)
    int n = 0;             // points to take; the work of a converged point may lower it
    int startIndex = -1;   // the first point of the second leg, -1 one leg; the work may move it
    const CalculationVariables* stored = nullptr;   // the state both legs start from, null for one leg
    double V0 = 0.0;       // V: the voltage of the stored state
    int* computed = nullptr;   // set to the points converged so far as the walk goes (may be null)
    const char* sweep = "";    // how a failure names the sweep: "I(V)", "C(V)"
    double voltageSign = 1.0;  // from the internal convention to the terminal one, for a failure's words
};

// What a sweep does at each of its points.
class SweepPointWork {
public:
    virtual ~SweepPointWork() = default;
    // Point i is about to be stepped to.
    virtual void before(int i) {}
    // Point i converged: cv holds its state and `currents` its current profiles.
    virtual void solved(int i, CalculationVariables& cv, const CurrentProfiles& currents) = 0;
};

struct SweepWalk {
    int answer = 1;      // 1 the walk ran to its end or to a failure; 0 stopped, 2 quit in the pause
    int computed = 0;    // points converged
    int failed = 0;      // 1 when the last point tried did not converge
    std::string failure; // then where the sweep is cut and why, for the sweep to report
    SolveReport last;    // the report of the last point tried
    MeshFull meshFull;   // where a step of the walk first found the mesh full (V, internal convention)
};

// One DC step of a voltage sweep to the voltage `to`: from the present state at `from`, or, with a
// restart state, from that state restored (where a two-leg sweep begins a leg again from the stored
// short-circuit or working-point state, not from the end of the other leg).
SolveReport StepToSweepPoint(const SweepSolver& solver, CalculationVariables& cv, double from, double to,
                             const CalculationVariables* restartFrom);

// Takes the points of `p` in order. A two-leg walk first steps from the stored state to the first
// voltage; a one-leg walk starts from the state handed in, which stands for the first point unless
// it never converged. The current profiles live for the walk only.
SweepWalk WalkSweepPoints(CalculationVariables& cv, const SweepSolver& solver, SweepControl& control, SweepPoints& p,
                          SweepPointWork& work);
