// VORNA - one-dimensional thin-film device simulator
#pragma once

// The small-signal profiles along the device: the last small-signal solution is kept here, its
// amplitudes and phases are drawn on the four graphs of the ac panel, and ac_naar_file writes
// them as the ".ac" table (or hands them to a recording step).
//
// Columns and curves, per mesh point: the electron, hole, displacement and total small-signal
// current densities (drawn and written in mA/cm2, amplitude and phase), and the changes of the
// potential and of the two quasi-Fermi levels (kT/q). The quasi-Fermi changes are the solver's
// own unknowns: the electron level's includes the excitation itself (near a contact that
// follows the voltage it is the amplitude).

#include <array>
#include <memory>

#include "model/limits.h"

struct CalculationVariables;
struct RecordResults;
struct SmallSignalResult;

// The 14 curves of the ac panel, in drawing order: current amplitudes (electron, hole,
// displacement, total; mA/cm2), current phases (degrees), level amplitudes (electron, hole,
// potential; kT/q), level phases (degrees). handles[k] is the plot of curve k, -2 none.
struct ACPlots {
    static constexpr int kCurves = 14;
    std::array<int, kCurves> handles{};
    int n = 0;
    double frequency = 0.0;   // Hz, of the solution drawn
    double voltage = 0.0;     // V as the user gives it, of the state it was solved at
    std::array<double, MAX_MESH_POINTS> x_um{};
    std::array<std::array<double, MAX_MESH_POINTS>, kCurves> curves{};
    // The small-signal solution the curves were drawn from; none before the first.
    std::unique_ptr<SmallSignalResult> solution;
};
extern ACPlots ACplots;

// The graph of the ac panel that curve k (0 .. 13) is drawn on, and what the curve shows; -1 and
// "" for any other k.
int ACCurveGraph(int k);
const char* ACCurveName(int k);

// The last small-signal solution (null before the first one).
const SmallSignalResult* LastSmallSignal();

// Keeps a copy of the solution of cv's state, forms the amplitude and phase profiles and
// replaces the curves of the ac panel with them.
void extraheer_kleinsignaalstroom(const CalculationVariables& cv, const SmallSignalResult& solution);

// Amplitude 0.1 |z| for a current (A/m2 to mA/cm2) or |z| for a level; phase atan2 in degrees,
// 0 where the amplitude is 0.
double ACAmplitude(double re, double im, bool current);
double ACPhase(double re, double im);

// Stores the small-signal profiles of a recording step; storage belongs to the recorder, which
// passes it in.
using ACRecordFunction = void (*)(const SmallSignalResult& solution, const CalculationVariables& cv,
                                  RecordResults* record);

// mode 0 window, 1 file chosen by the user, 2 recording step (the solution handed to store; nothing
// is stored without one), 3 caller's handle. Returns 0, or -1 when nothing was written (no results
// element, no small-signal solution, cancelled dialog).
int ac_naar_file(int mode, int handle, CalculationVariables* cv, RecordResults* record,
                 ACRecordFunction store = nullptr);
