// The capacitance-frequency sweep: at the fixed steady state of the working point, one small-signal
// solution per frequency of a logarithmic grid
//     f_i = 10^(((N-1-i) log10 f_a + i log10 f_b) / (N-1)),
// whose admittance Y = G + j omega C (the mean total small-signal current density per volt of
// excitation) is corrected for the shunt conductance and series resistance of the working point,
//     Y' = 1 / (Rs + 1 / (Y + Gsh)),
// and turned into capacitance, conductance and impedance Z = 1 / Y'.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "measure/sweephooks.h"
#include "solver/smallsignal.h"

struct CalculationVariables;
struct SweepAction;

struct CfSweepSetup {
    double shownVoltage = 0.0;   // V, the working point as the user reads it
    int seriesOn = 0;            // 1: the series resistance Rs applies
    double Rs = 0.0;             // ohm m^2
    int shuntOn = 0;             // 1: the shunt conductance Gsh applies
    double Gsh = 0.0;            // S/m^2
    // The small-signal solve of the working point at one frequency (the solver's by default; tests
    // put in a model). Its admittance (S/m^2 per kT/q of excitation) is what the sweep corrects.
    int (*smallSignal)(CalculationVariables& cv, const SmallSignalSettings& s, SmallSignalResult& out) =
        bereken_klein_signaal;
};

// Display units: C in nF/cm2, G in S/cm2 (its sign kept), Z in ohm cm2, phase in degrees.
struct CfSweepResult {
    std::vector<double> f, C, G, Zre, Zim, Zmagn, Zphase;
    int n = 0;    // frequencies asked for
    int nc = 0;   // frequencies solved and stored: n after a full sweep, else 0
};

// The frequency of point i of the grid.
double CfFrequency(double fa, double fb, int n, int i);

// 1: the sweep ran to its end and `result` holds every frequency; 0: refused (fewer than two or
// more than the sweep capacity of points, a frequency that is not positive, a working point marked
// failed, no small-signal solver, a small-signal solve that failed) or stopped in a pause; 2: the
// user quit in a pause. A sweep that did not run to its end leaves the points-computed count at 0
// and the result empty: nothing of it is stored. Refusals are reported through the error reporter,
// except the failed working point, whose failure was reported where it happened. Every solution
// is handed to control.smallSignalSolved (the ac panel's profiles).
int calccf(CalculationVariables& cv, SweepAction& sweep, const CfSweepSetup& setup, SweepControl& control,
           CfSweepResult& result);
