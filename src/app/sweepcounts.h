// Number of points of the measurement sweeps on the action panel, the arrow step of numeric controls, and
// the MIS C-V mode.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/sweep_record.h"

#include "model/limits.h"
#include "platform/ui.h"

// Every sweep has between these numbers of calculation points.
inline constexpr int SWEEP_POINTS_MIN = MIN_SWEEP_POINTS;
inline constexpr int SWEEP_POINTS_MAX = MAX_SWEEP_POINTS;

// Which field of a sweep the user changed: the start, stop, step (or points per decade) or the points.
enum : int { SWEEPFIELD_START = 0, SWEEPFIELD_STOP = 1, SWEEPFIELD_STEP = 2, SWEEPFIELD_POINTS = 3 };

// Commit callback of the sweep controls of the action panel; also called directly, with the action panel
// and the commit event, by the action-list reader, the script and the batch loop. Returns 0.
int UpdateNumberOfPoints(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The sweep and field an action-panel control shows, if it is one of the four sweeps' controls (the
// switch, start, stop, step or points of a sweep).
struct SweepPlace {
    int sweep;
    SweepField field;
};
std::optional<SweepPlace> SweepPlaceOfControl(int control);

// Puts a sweep's value into the sweep record (judged by SweepRefusal), brings its step and points into
// agreement, shows the sweep and warns when its points were cut to the largest number. A refused value
// changes nothing: false, with the refusal in `refusal`.
bool SetSweepPoints(int sweep, SweepField field, double value, std::string* refusal);

// The action panel shows the sweep record: one sweep, or all of it with its three switches.
void ShowSweep(int sweep);
// Beside the I-V sweep, which way it will run when that is not from its start up to its stop: it depends
// on the range, the working-point voltage and the cell's voltage reference, and is shown again when any
// of them changes.
void ShowIVRun();
void ShowSweeps();
void ShowSweepSwitches();
// The record starts as the panel file's defaults show it; from then on the panel shows the record and a
// user's entry is judged by the record's ranges.
void TakeSweepDefaults();
void InstallSweepChecks();

// The record's switches: the MIS C-V measurement (on, it switches the four sweeps off), "stop after Voc"
// and the pause at each step. Shown on the panel.
enum class SweepSwitch { MIS, StopAfterVoc, Pause };
void SetSweepSwitch(SweepSwitch which, int on);
// Commit callback of "stop after Voc" and the pause switch: the record takes the switch.
int SweepSwitchChanged(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The constant-increment rule on real controls, the constant points-per-decade rule, and the constant
// increment rule on integer controls (which also moves the stop value to a whole number of steps).
void ChangeNumberOfPointsLin(int panel, int startControl, int stopControl, int incrementControl,
                             int pointsControl, int editedField);
void ChangeNumberOfPointsLog(int panel, int startControl, int stopControl, int perDecadeControl,
                             int pointsControl, int editedField);
void ChangeNumberOfPointsLinInt(int panel, int startControl, int stopControl, int incrementControl,
                                int pointsControl, int editedField);

// Commit: the control's arrow step becomes a power of ten below its value. Value changed: the density
// update of the defect editors (through logarithmicIncrementDensityUpdate). Returns 0.
int LogarithmicIncrement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The arrow step for a value v: 10^trunc(log10 v), a tenth of that when twice it exceeds v; 0.1 for v <= 0.
double ArrowStepFor(double value);

// The density update of the bulk-defect, multilevel-defect and metastable-transition panels when one of
// their density controls changes; installed by the device editors (their edit buffers live there). While
// unset a changed density only changes its control.
extern CtrlCallback logarithmicIncrementDensityUpdate;

// 1 when the edit copy of the device allows the MIS C-V measurement: two or more layers, of which exactly
// one, the first or the last, is an insulator. Refreshes layerIsInsulator.
int IsMISModeAllowed();
// Per layer of the edit copy: 1 when its electron mobility is below 1e-15 cm2/Vs at both sides, as found
// by the last IsMISModeAllowed.
extern std::array<int, MAX_LAYERS> layerIsInsulator;

// Commit callback of the action panel's measurement switches, which writes the sweep record: the MIS C-V
// switch excludes the other four.
int SetMISMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
