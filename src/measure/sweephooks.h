// What the voltage sweeps need of the calculation control and of the DC solver, as replaceable
// entries: the application and the solver install theirs at start-up, tests install fakes that
// step a model device. An entry left empty is skipped (pause, status, labels) or, for the DC
// step, refuses the sweep with an error report.
#pragma once

struct CalculationVariables;

struct SweepControlHooks {
    int (*pausestatus)() = nullptr;                     // non-zero: wait in Pause before every point
    int (*Pause)(int panel) = nullptr;                  // 1 continue, 0 stop, 2 quit
    void (*StatusMessage)(int code) = nullptr;          // 1: "...calculating..."
    void (*IlluminationMessage)(int panel, int dark) = nullptr;
};
extern SweepControlHooks sweepControlHooks;

struct SweepSolverHooks {
    // One DC step of the solution from one voltage to another in n - 1 sub-steps; sets
    // CONVERGENTIEFALING.
    void (*volgende_iv_punt)(CalculationVariables& cv, double from, double to, int n) = nullptr;
    // Reorders an ascending list into two legs around V0 (see ReorderAroundStartVoltage).
    void (*ReorderVoltagesAroundStartVoltage)(double* list, int n, double V0, int* startIndex) = nullptr;
    void (*ReturnToAKnownStartingPoint)(CalculationVariables& cv, const CalculationVariables& known,
                                        int light) = nullptr;
    void (*update_eb_panel)(CalculationVariables* cv, int redrawAll) = nullptr;
};
// Restore and refresh are the solver's and the results' own; the DC step and the reorder wait
// for the solver's voltage stepping (the reorder falls back on ReorderAroundStartVoltage).
extern SweepSolverHooks sweepSolverHooks;

// The two-leg order of an ascending voltage list around V0: when list[0] < V0 < list[n-1] the
// voltages above V0 ascending, then those at or below V0 descending, and *startIndex the
// position of the first voltage of the second leg; else nothing changes.
void ReorderAroundStartVoltage(double* list, int n, double V0, int* startIndex);
