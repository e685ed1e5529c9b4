// Run-time state of the application shell: the kind of the latest run, the run counters, the curve
// colours, the pause option, the stage flags of the calculation sequence and the stored current densities.
#pragma once

#include <array>

// Kind of the latest request of the action panel: 0 single shot, 1 batch, 2 recording, 3 curve fit,
// -1 a commit of any other control.
extern int Calculationmode;
// 1: the next pass of the calculation continues from the stored working-point solution.
extern int workpointFromPreviousBatch;
// The pause option of the action panel (PANEL_ACTIE_PAUSE), read with every working point.
extern int pausestatus;
extern int SingleShotSimulationNumber, BatchSimulationNumber, CurveFitSimulationNumber;

// Curve colours (0xRRGGBB); entry 0 is white, the calculations cycle through 1..15.
extern std::array<int, 16> kleur;
extern int kleurindex;
extern int gradingcolorindex;
extern int WARNING_COLOR, VERY_LT_GRAY, LT_LT_GRAY;
void FillColourTable();

// Stage flags: 1 = failed or not done, 0 = the stage's stored solution belongs to this calculation
// (the I-V flag is the sweep's own, IVConvergenceFailure of measure/ivsweep.h).
extern int ShortCircuitConvergenceFailure, WorkPointConvergenceFailure, FirstIVPointConvergenceFailure,
    FirstCVPointConvergenceFailure, CVConvergenceFailure, CfConvergenceFailure,
    QEConvergenceFailure;
extern int cvbezig;
extern int issueMeshWarning;
// Total current densities (mA/cm2) of the stored short-circuit and working-point solutions.
extern double JShortCircuit, JWorkingPoint;
// Which solution the energy-band panel shows.
extern int ipmode;

// 1 while the MIS C-V measurement is switched on.
extern int MIS_mode;
// Light source of the initial-state working point: 0 spectrum, 1 generation file.
extern int secondGeneration_Mode;

// 1 from the start of a run until it has ended, also while it waits in a pause: loaders, set problem,
// clear all and a second run are refused meanwhile.
extern int CalculationInProgress;
// Reports that an action is refused while a calculation runs; returns 1 when refused.
int RefuseWhileCalculating(const char* action);
