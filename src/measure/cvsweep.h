// VORNA - one-dimensional thin-film device simulator
#pragma once

// The C-V sweep: steps the DC solution through the voltage list of the C-V setting exactly as
// the I-V sweep does (same start codes, same two legs), takes the terminal current and its
// components of every converged point, solves the small-signal system there at the working
// point's frequency and forms the terminal admittance with the working point's shunt and series
// resistance, its capacitance C = Im Y / omega, conductance G = Re Y and 1/C^2.
//
// Then three pure steps that the caller runs on the result: merge_IV_and_CV (which points of an
// earlier I-V curve and of the C-V sweep make up the merged I-V curve), the exchange sort of
// the C-V points by terminal voltage (start codes 6 and 7), and the Mott-Schottky / apparent
// doping analysis (mottschottky.h).

#include <complex>
#include <vector>

#include "measure/ivsweep.h"
#include "measure/pointcurrents.h"
#include "measure/sweephooks.h"
#include "solver/smallsignal.h"
#include "solver/solve_report.h"

struct SweepAction;
struct CalculationVariables;
struct WorkPoint;

// What the sweep takes from its caller besides the state and the voltage list.
struct CVSweepSetup {
    double voltageSign = 1.0;                            // the device's voltage sign (shown voltages)
    double workPointVoltage = 0.0;                       // V: where a sweep with start code 7 starts
    const CalculationVariables* shortCircuit = nullptr;  // the stored states a two-leg sweep starts from
    const CalculationVariables* workPoint = nullptr;
    SweepSolver solver = DcSweepSolver();
    // Solve every point on one mesh when the DC steps re-mesh (see calccv). It works on the DC
    // solver's states; a model device without a mesh turns it off.
    bool oneMesh = true;
    // The small-signal solve of a converged point (the solver's by default; tests put in a model).
    int (*smallSignal)(CalculationVariables& cv, const SmallSignalSettings& s, SmallSignalResult& out) =
        bereken_klein_signaal;
};

// Per point (index k, in the order of computation, internal convention): the DC parts as the
// I-V sweep holds them, and the small-signal parts.
struct CVSweepResult {
    SweepCurrents s;
    std::vector<double> mho_re, mho_im;   // terminal admittance, S/m^2
    std::vector<double> Capaciteit;       // F/m^2
    std::vector<double> Geleidbaarheid;   // S/m^2
    std::vector<double> een_op_C2;        // m^4/F^2
    int n = 0;           // points asked for
    int nc = 0;          // points computed
    int failed = 1;      // 1 when the last point tried did not converge (or nothing was tried)
    int startIndex = -1; // first point of the second leg of a two-leg sweep, -1 none
    SolveReport last;    // the report of the last point tried
    // Where the mesh first could not follow a solution (V, internal convention): on the first walk
    // through the voltages, which gives the mesh of every point, or on the points' own steps.
    MeshFull meshFull;
};

// With the adaptive mesh on, every point is solved on one mesh: the union of the meshes the
// re-mesh gives at each of the sweep's voltages, found by a DC walk through them before the
// points are taken (the DC steps of the points then keep that mesh). C and 1/C^2 then differ
// from point to point only by the physics, not by the mesh.
//
// Result: 1 the sweep ran (in full or cut by a convergence failure, reported through the error
// reporter); 0 refused (point count out of range, no solver) or stopped in the pause; 2 the user
// quit in the pause. Nothing of a sweep stopped in the pause is kept.
int calccv(CalculationVariables& cv, SweepAction& sweep, int startCode, const CVSweepSetup& setup,
           SweepControl& control, CVSweepResult& result);

// The terminal admittance from the device's: Gsh in parallel when the shunt is on, then Rs in
// series with both when the series resistance is on. A zero admittance in series with Rs gives 0.
std::complex<double> TerminalAdmittance(std::complex<double> Y, const WorkPoint& wp);

// Which points make up the merged I-V curve: both voltage lists (the same sign convention) are
// walked in ascending order; of two voltages within 1e-5 V the lower one is taken, of two equal
// ones the I-V point; the test holds for the rest of one list after the other is used up too,
// so no merged voltage lies within 1e-5 V of the one before it. Without an I-V curve (nIV = 0)
// every C-V point is taken in its own order. origin: 1 from the I-V list, 2 from the C-V list.
void merge_IV_and_CV(int nIV, const double* iv_as, int nCV, const double* cv_as, int& count, std::vector<int>& index,
                     std::vector<int>& origin);

// The C-V points of a two-leg sweep put in ascending order of terminal voltage (exchange rule:
// entries move only when the later voltage is strictly lower), every array of the result along.
void SortCVPoints(CVSweepResult& r, int count);
