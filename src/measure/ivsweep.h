// The I-V sweep: steps the DC solution through the voltage list of the I-V setting, one
// converged solution per voltage, and takes the terminal current and its components at each;
// the caller stores and draws the curve.
//
// Start codes: 1 the calculation variables hold the solution at the first voltage; 6 the sweep
// runs in two legs from the stored short-circuit state (0 V lies strictly inside the range);
// 7 in two legs from the stored working-point state. A two-leg sweep runs first the voltages
// above the start voltage upwards, then, again from the stored state, those at or below it
// downwards, and is sorted by terminal voltage afterwards.
#pragma once

#include "measure/pointcurrents.h"
#include "measure/sweephooks.h"
#include "measure/sweeploop.h"
#include "solver/solve_report.h"

struct SweepAction;
struct CalculationVariables;

inline constexpr int START_CODE_PRESENT = 1;
inline constexpr int START_CODE_SHORT_CIRCUIT = 6;
inline constexpr int START_CODE_WORKING_POINT = 7;

// What the sweep takes from its caller besides the state and the voltage list.
struct IVSweepSetup {
    double voltageSign = 1.0;                            // the device's voltage sign (shown voltages)
    double workPointVoltage = 0.0;                       // V: where a sweep with start code 7 starts
    const CalculationVariables* shortCircuit = nullptr;  // the stored states a two-leg sweep starts from
    const CalculationVariables* workPoint = nullptr;
    int stopAfterVoc = 0;                                // 1: a leg ends once the current changed sign
    SweepSolver solver = DcSweepSolver();
};

// What the sweep hands back for storing and drawing.
struct IVSweepResult {
    SweepCurrents s;     // every point in the internal convention, ascending in terminal voltage
    int n = 0;           // points asked for (fewer after a stop after Voc)
    int nc = 0;          // points computed
    int failed = 1;      // 1 when the last point tried did not converge (or nothing was tried)
    SolveReport last;    // the report of the last point tried
    MeshFull meshFull;   // where the mesh first could not follow the points' solutions (V, internal convention)
};

// Result: 1 the sweep ran (in full, cut by a convergence failure or shortened after Voc) and
// `result` holds the curve; 0 refused (point count out of range, no DC solver) or stopped in the
// pause; 2 the user quit in the pause. Limits and convergence failures are reported through the
// error reporter.
int calciv(CalculationVariables& cv, SweepAction& iv, int startCode, const IVSweepSetup& setup, SweepControl& control,
           IVSweepResult& result);
