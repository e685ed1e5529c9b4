// What a voltage sweep needs of whoever runs it, and of the DC solver.
//
// SweepControl is the one way progress, pause and redraw leave a sweep: the application
// implements it with its panels (status line, pause, stop, redraw of the solved state); headless
// runs and tests use the plain one, which never pauses and shows nothing.
//
// SweepSolver is how the sweep steps and reads the device: the DC solver's voltage stepping,
// restore of a stored state and current extraction by default; tests put in a model device.
#pragma once

#include <string>

#include "solver/solve_report.h"

struct CalculationVariables;
struct CurrentProfiles;
struct SmallSignalResult;

class SweepControl {
public:
    virtual ~SweepControl() = default;
    // Before every point: 1 go on, 0 stop, 2 quit the program.
    virtual int beforePoint() { return 1; }
    // 1 while a point is being calculated, 0 when the sweep waits or ended.
    virtual void status(int calculating) {}
    // The progress line of the sweep.
    virtual void progress(const std::string& line) {}
    // A point converged and cv holds its state; called before its currents are taken.
    virtual void pointSolved(CalculationVariables& cv) {}
    // A small-signal solution of the state cv was found (the profiles of the ac panel).
    virtual void smallSignalSolved(const CalculationVariables& cv, const SmallSignalResult& solution) {}
};

struct SweepSolver {
    // Steps cv from one voltage to another in n - 1 sub-steps.
    SolveReport (*step)(CalculationVariables& cv, double from, double to, int n) = nullptr;
    // Reorders an ascending list into two legs around V0: the voltages above V0 ascending, then
    // the others descending; *startIndex the first of the second leg.
    void (*reorder)(double* list, int n, double V0, int* startIndex) = nullptr;
    // Makes cv the stored solved state `known`, under light when light is non-zero.
    void (*restore)(CalculationVariables& cv, const CalculationVariables& known, int light) = nullptr;
    // The current profiles and terminal current of the solved state.
    void (*extract)(const CalculationVariables& cv, CurrentProfiles& out) = nullptr;
};

// The DC solver's voltage stepping, restore and extraction.
SweepSolver DcSweepSolver();
