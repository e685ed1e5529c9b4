// The measurement sweeps and switches of the action panel as a record the application owns: the
// four sweeps (on, start, stop, step, points), the MIS C-V switch, "stop after Voc" and the pause
// switch. A script, an action list, the all-settings file, the recorder's set-up, the fit and the
// panel's own callbacks change them here, each value judged by its one range; the action panel only
// shows them. A calculation takes its sweeps from this record (FillActionSweeps), never from a control.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/actionsweeps.h"

// One sweep as a user gives it. Voltages are in the cell's shown reference (FillActionSweeps turns them
// into the device's own).
struct SweepSetting {
    int on = 0;          // 1 when the sweep is calculated
    double start = 0.0;  // V (I-V, C-V), Hz (C-f) or nm (QE)
    double stop = 0.0;   // same unit as start
    double step = 0.0;   // the increment (V, nm); for C-f the points per decade
    int points = 2;      // calculation points, 2 to 2001
};

struct SweepSettings {
    std::array<SweepSetting, 4> sweep{};  // in the order of SweepIndex: QE, I-V, C-V, C-f
    int misOn = 0;                        // 1 when the MIS C-V measurement is on (it takes the C-V range)
    int stopAfterVoc = 0;                 // 1: the I-V sweep ends after the open-circuit voltage
    int pause = 0;                        // 1: the calculation waits at each of its steps
};

enum class SweepField { On, Start, Stop, Step, Points };

SweepSettings& SweepRecord();

// Why the value is refused for the sweep's field, naming the sweep, the field, the value and its range
// ("I-V start: 5000 lies outside its range (-1000 to 1000 V)"); nothing when it is taken. The same text on
// every path.
std::optional<std::string> SweepRefusal(int sweep, SweepField field, double value);
// What the messages call the sweep's field ("I-V increment", "C-f points").
std::string SweepFieldName(int sweep, SweepField field);
// What a person types into the panel is judged as a script's action judges it: SweepRefusal's range,
// and a step above 0 (a step of 0 makes no sweep; the record's rule would only put the old step back).
std::optional<std::string> SweepEntryRefusal(int sweep, SweepField field, double value);
// The range a script's action judges the field by, in words: SweepRefusal's, a step above 0 and within
// the points a sweep can have ("above 0 to 2000 V; at most 2001 points from start to stop"), a
// wavelength or frequency not below 0.
std::string SweepRangeText(int sweep, SweepField field);

// Whether a step read from a file (an increment, or C-f's points per decade) stands for the step that
// `points` make with the record's start and stop, to within the `slack` its written digits leave: then
// the file's points are the sweep's, and the step only their rounded view.
bool SweepStepAgrees(int sweep, int points, double step, double slack);

// Puts a value into the record after SweepRefusal; a refused value changes nothing and its refusal is
// returned. Step and points are not brought into agreement here: AgreeSweepPoints does that.
std::optional<std::string> SetSweepValue(int sweep, SweepField field, double value);
double SweepValue(int sweep, SweepField field);

// Brings the sweep's step and points into agreement after the given field changed: a constant
// increment for I-V, C-V and QE, a constant number of points per decade for C-f. A changed start, stop
// or step holds the step as nearly as a whole number of intervals allows; changed points hold the points.
// Returns true when the points were cut to the largest number a sweep can have (the caller warns).
bool AgreeSweepPoints(int sweep, SweepField edited);

// The step the sweep's start, stop and points make (the increment, or C-f's points per decade): what
// the calculation's points give, whatever step was last entered. The record's own step where they make
// none (start equal to stop, a C-f end that is not positive).
double SweepStepOfPoints(int sweep);
// Whether the sweep's start, stop and points make its step (false: start equal to stop, a C-f end that
// is not positive; the step is then a setting of its own).
bool SweepPointsMakeStep(int sweep);

// The linear and the logarithmic rule on plain values (edited: 0 start, 1 stop, 2 step, 3 points; any
// other value recomputes nothing). Each returns true when the points were cut to the largest number.
bool LinearPointsRule(double start, double stop, double& step, int& points, int edited);
bool LogarithmicPointsRule(double start, double stop, double& perDecade, int& points, int edited);

// The fewest points a sweep has.
inline constexpr int MIN_SWEEP_POINTS = 2;
// A count of points from a real quotient: rounded to the nearest whole number; one beyond the largest
// number of points when it is not finite or beyond what an int holds.
int RoundedSweepCount(double quotient);
// A count of points held between the fewest and the largest; `cut` tells whether it was above the largest.
int BoundSweepPoints(int points, bool& cut);

// The sweep in one line as the calculation takes it, the step made by its points: "I-V: 10 points from
// 0 to 1 V, step 0.111111 V".
std::string SweepDescription(int sweep);

// Where a voltage sweep begins, as the calculation chooses it: at one of the known states next to its
// range (0 V, the working point, or the state at hand), with start and stop exchanged when it begins at
// its stop. All voltages in the device's own reference.
struct SweepStart {
    // 0 from the state at hand to the start, 1 from it to the stop; 2 and 3 from 0 V; 4 and 5 from the
    // working point (the odd choices exchange start and stop); 6: 0 V lies inside the range, 7: the
    // working point does, and the sweep runs outward from it in two legs, first up, then down.
    int choice = 2;
    double first = 0.0, last = 0.0;  // the sweep's start and stop after any exchange
    bool byDistance = false;         // the walk to the start takes the working point's number of points
};
SweepStart ChooseSweepStart(double start, double stop, double present, double workPoint);

// Which way the I-V sweep from `start` to `stop` (in the cell's shown reference) runs when the calculation
// takes it, reached from the working point at `workPoint` (shown reference too): where it begins and
// which way it goes, "runs up from 0.2 V" for a range given from 1 V to 0.2 V, or in two legs "runs up
// from 0 V, then down from 0 V". Empty when it runs up from the start to the stop as given, and for a
// sweep over one voltage.
std::string SweepRunText(double start, double stop, double workPoint, int voltageSign);

// The sweeps a calculation runs, from the record: every computed count 0, I-V and C-V voltages turned
// into the device's own reference by the voltage sign, the C-V switch taken from the MIS switch while
// the MIS mode is on.
void FillActionSweeps(ActionSweeps& sweeps, int voltageSign, int misMode);
