// Run-time state of the application shell: the kind of the latest run, the run counters, the curve
// colours, the pause option, the stage flags of the calculation sequence and the stored current densities.
#pragma once

#include <string>

#include <array>

// Kind of the latest request of the action panel: 0 single shot, 1 batch, 2 recording, 3 curve fit,
// -1 a commit of any other control.
extern int Calculationmode;
// 1: the next pass of the calculation continues from the stored working-point solution.
extern int workpointFromPreviousBatch;
// The pause option of the action panel (PANEL_ACTIE_PAUSE), read with every working point.
extern int pausestatus;
// How many calculations of each kind have been run since start-up; the result headers number them.
struct SimulationNumbers {
    int SingleShotSimulationNumber = 0;
    int BatchSimulationNumber = 0;
    int CurveFitSimulationNumber = 0;
};
extern SimulationNumbers simulationNumbers;

// Curve colours (0xRRGGBB); entry 0 is white, the calculations cycle through 1..15.
inline constexpr std::array<int, 16> kleur = {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF00FF,
                                              0xFFFF00, 0x800000, 0x000080, 0x008000, 0x008080, 0x800080,
                                              0x808000, 0xC0C0C0, 0x808080, 0x000000};
// The colour of the latest calculation's curves: an index into kleur.
extern int kleurindex;
inline constexpr int WARNING_COLOR = 0xFFC0FF, VERY_LT_GRAY = 0xF0F0F0, LT_LT_GRAY = 0xD2D2D2;

// The outcome of the calculation that runs or ran last, stage by stage. The calculation sequence
// writes it; the run's status and the script's run checks read it; a change of the device marks
// the stored solutions it no longer matches as not done.
struct RunOutcome {
    // 1 when the last solve the shell ran failed or was refused, else 0.
    int CONVERGENTIEFALING = 0;
    // Stage flags: 1 = failed or not done, 0 = the stage's stored solution belongs to this calculation.
    int EquilibriumConvergenceFailure = 1;
    int ShortCircuitConvergenceFailure = 1;
    int WorkPointConvergenceFailure = 1;
    int FirstIVPointConvergenceFailure = 1;
    int IVConvergenceFailure = 1;   // also 1 when the last point tried by the I-V sweep did not converge
    int FirstCVPointConvergenceFailure = 1;
    int CVConvergenceFailure = 1;
    int CfConvergenceFailure = 1;
    int QEConvergenceFailure = 1;
    double JShortCircuit = 0.0;   // mA/cm2, total current density of the stored short-circuit solution
    double JWorkingPoint = 0.0;   // mA/cm2, total current density of the stored working-point solution
    int ended = 0;                // how the run has ended so far: 0 neither, 5 failed, 6 stopped
    int stoppedInPause = 0;       // 1 when the user answered a pause of this calculation with Stop
    // Why the last solve the shell ran failed (the equation and place that do not hold, the ways
    // tried), and whether that was already told: a stage whose failure is told later (a short
    // circuit whose first solve was an attempt) says it then. Empty after a solve that converged.
    std::string lastFailure;
    bool lastFailureTold = false;
};
extern RunOutcome runOutcome;

extern int cvbezig;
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
