// VORNA - one-dimensional thin-film device simulator
#pragma once

// The rules that end a sweep through its points, one function each: the user's answer before a
// point, a point that failed (a voltage, a frequency, a wavelength) and the I-V sweep's stop after
// Voc. A rule is true when it ends the sweep (or a leg of it), and then words what the sweep says:
// the code it returns, the report of a failure, which the sweep gives under its own title.

#include <string>
#include <vector>

#include "solver/solve_report.h"

// The user's answer before a point (SweepControl::beforePoint: 1 go on, 0 stop, 2 quit the program
// in the pause) ends the sweep unless it is to go on; `code`, what the sweep returns, is then 2 to
// quit and 0 for a stop.
bool UserEndsSweep(int answer, int& code);

// The step to voltage point v did not converge (`report`): the sweep (`sweep`, "I(V)" or "C(V)") is
// cut at `previous`, the voltage of the point before (or v itself for the first). Voltages in the
// internal convention, said in the terminal one (`voltageSign`).
bool VoltagePointFailed(const SolveReport& report, const char* sweep, double v, double previous, double voltageSign,
                        std::string& failure);

// The small-signal solve of frequency f (Hz) gave no solution (`status` non-zero): the C-f sweep is
// cut there.
bool FrequencyFailed(int status, double f, std::string& failure);

// A QE sweep's probe at one wavelength as its solve left it.
struct ProbeSolved {
    SolveReport report;        // of its last solve (a difference judged as a solved state is)
    bool known = false;        // its current difference is known to the tolerance
    double difference = 0.0;   // mA/cm2, its terminal current less its reference's
    double uncertainty = 0.0;  // mA/cm2, what the difference is known to
    bool fromFirst = false;    // only the unknowns moved from the first reference (difference steps alone)
    double resolution = 0.0;   // mA/cm2, what the current of its state resolves, however it was solved
};

// A probe's current difference is solved until it is known to this part of the probe's own photon
// current q N (0.01 points of quantum efficiency): a tolerance on the bias light's current (the
// settings' termination) would let the probe's thousandfold smaller difference carry the bias
// solve's error magnified a thousand times. A probe whose state's current resolves less than this
// (ProbeSolved::resolution) gives no quantum efficiency: no solve knows its difference so.
inline constexpr double kProbeCurrentAccuracy = 1e-4;
// What the solves of a probe and of its reference know their currents to adds up; where the reads
// of the cell's current resolve less than the tolerance asks, the difference is known to what they
// resolve. A quantum efficiency known worse than this part of the probe's photon current is not
// given.
inline constexpr double kLeastProbeAccuracy = 1e-3;

// The probe of wavelength lambda[i] gives no quantum efficiency: its solve did not converge, its
// current difference is not known, it is known only to more than kLeastProbeAccuracy of the
// probe's photon current (mA/cm2), or its state's current resolves more than kProbeCurrentAccuracy
// of it. The QE sweep is cut there.
// What a wavelength that failed adds to its failure where its probe is too strong to measure a
// quantum efficiency: a probe whose photon current (mA/cm2) exceeds the ideal current of the whole bias
// light (mA/cm2; 0 in the dark, where the probe alone sets the state) drives the cell far from its
// working point (a tandem's sub-cells each carry a part of that current), so the QE it measures would
// be no small-signal response. Empty where the probe is weaker or there is no bias light.
std::string ProbeBeyondBiasLight(double photonCurrent, double biasLightCurrent);

bool WavelengthFailed(const ProbeSolved& p, const std::vector<double>& lambda, int i, double photonCurrent,
                      double voltageSign, std::string& failure);

// The I-V sweep's stop after Voc, once the current J changed sign between point i - 1 and point i
// of one leg (a sweep of two legs starts its second at startIndex, one of one leg has -1): in the
// first of two legs the leg ends, its rest dropped and the second following; otherwise the sweep
// ends at point i.
enum class OpenCircuit { NotPassed, LegEnds, SweepEnds };
OpenCircuit OpenCircuitPassed(const std::vector<double>& J, int i, int startIndex);

// A QE probe's state solved at terminations ten times tighter each until its current is known.
// Known: two successive currents (mA/cm2) differ by at most the tolerance, the later solve having
// stepped. A solve that stopped on its first iteration repeats the current before it whatever its
// error, so it counts only where no tighter termination is left (`finest`).
bool CurrentKnownAcrossTerminations(bool first, int iterations, bool finest, double before, double now,
                                    double tolerance);
// No tighter termination is left: the termination t (kT) has reached the finest one.
bool FinestTerminationReached(double t, double finest);
// A probe's solve that ended `outcome` goes on at a tighter termination: its loops ended within
// their terminations on a state that is no solution, and a tighter termination is left (not
// `finest`). Any other failure ends the point.
bool ContinuesAtTighterTerminations(SolveOutcome outcome, bool finest);
