// What the voltage sweeps need of the calculation control and of the DC solver, as replaceable
// entries. The solver's stepping, restore and the results' refresh are installed from the
// start; the application installs its pause, status and label routines; tests install fakes
// that step a model device. An entry left empty is skipped (pause, status, labels, reorder) or,
// for the DC step, refuses the sweep with an error report.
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
    // Reorders an ascending list into two legs around V0: the voltages above V0 ascending, then
    // the others descending; *startIndex the first of the second leg.
    void (*ReorderVoltagesAroundStartVoltage)(double* list, int n, double V0, int* startIndex) = nullptr;
    void (*ReturnToAKnownStartingPoint)(CalculationVariables& cv, const CalculationVariables& known,
                                        int light) = nullptr;
    void (*update_eb_panel)(CalculationVariables* cv, int redrawAll) = nullptr;
};
extern SweepSolverHooks sweepSolverHooks;
