// VORNA - one-dimensional thin-film device simulator
#pragma once

// The rules that end the outer iteration of a DC solve, one function each. A rule is true when it
// ends the loop, and then words the report: it sets the outcome the solve ends with. A rule that
// does not end the loop leaves the outcome as it was.

#include <array>

#include "solver/solve_report.h"

struct ConvergenceParameters;
struct SolveSettings;

// What the last outer iteration moved: the potential, the electrons, the holes, the occupations
// (a step of each loop, beyond its termination), and whether the re-mesh changed the mesh (1).
struct Moves {
    bool psi = true, u = true, v = true, ft = true;
    int remesh = 0;
    bool any() const { return psi || u || v || ft || remesh == 1; }
};

// The outer loop's current tolerance at a terminal current J (mA/cm2): the relative tolerance of
// J, never below the absolute one (which a current that is not a number takes).
double OuterCurrentTolerance(const ConvergenceParameters& c, double J);

// The currents of the late outer iterations, to tell a cycle of states: each current repeats the
// one p iterations back (2 <= p <= kLongestCycle), each differing from the one before beyond the
// loop's current tolerance, in one of two ways.
// - To the loops' rounding: within kCycleRepeat of itself, for two whole periods and at least
//   kCycleChecks iterations in a row.
// - Within kFlipShare of the flip: the largest difference between the current and those of the
//   period between. A cycle whose states the loops set only to their terminations repeats to some
//   1e-6 of its smaller current, far above the rounding, while its states lie orders further apart.
//   A flip that shrinks (or drifts) also repeats itself so closely where it moves by less than
//   kFlipShare of itself in a period; it settles, if at all, only over thousands of periods, but a
//   cycle it is not. It is told by what a state of it moves over kDriftPeriods periods:
//   kDriftPeriods times its repeat difference, where a cycle's repeats scatter about fixed states,
//   and the currents of a state kDriftPeriods periods apart differ by no more than kScatter of the
//   largest of its repeat differences between (the states of an uneven flip scatter unevenly, so
//   each is judged by its own), for each of its states in turn. Such a cycle is told after
//   kDriftPeriods whole periods and at least kCycleChecks iterations in a row, and a period more.
class CurrentCycle {
public:
    static constexpr int kLongestCycle = 16;
    static constexpr double kCycleRepeat = 1e-8;
    static constexpr int kCycleChecks = 10;
    static constexpr double kFlipShare = 1e-3;
    static constexpr int kDriftPeriods = 4;
    static constexpr double kScatter = 3.0;

    // Takes in the current of the next iteration and the loop's current tolerance (`floor`, the
    // absolute one, for currents near zero); true once the currents have cycled long enough. A
    // current within the tolerance of the one before is no step of a cycle: the loop is settling
    // (or slow), not cycling.
    bool repeats(double J, double tolerance, double floor);

private:
    static constexpr int kRing = kDriftPeriods * kLongestCycle + 1;
    // The current of p iterations back (1 the last taken in), and its difference from the one a
    // period before it (0 where it repeated none).
    double back(int p) const { return ring_[(next_ - p + kRing) % kRing]; }
    double repeat_back(int p) const { return repeat_[(next_ - p + kRing) % kRing]; }
    // The shortest period J repeats to the rounding (0: none), and the shortest it repeats within
    // kFlipShare of its flip, with the difference from the current a period back.
    int rounded_period(double J, double floor) const;
    int flip_period(double J, double& difference) const;
    // J, which repeats the current a period of `period` back within its flip, by `difference`,
    // has kept to its state over kDriftPeriods periods.
    bool kept_states(double J, double difference, int period) const;
    std::array<double, kRing> ring_{};
    std::array<double, kRing> repeat_{};
    int next_ = 0, seen_ = 0;
    int period_ = 0, run_ = 0;            // repeats to the rounding
    int flip_period_ = 0, flip_run_ = 0;  // repeats within the flip
    int kept_run_ = 0;                    // states in a row that kept to themselves
};

// The currents of the late outer iterations, to tell a swing that the loops will not settle from:
// over the last kSwingWindow iterations the current turns back at least kSwingTurns times (a step
// beyond the loop's current tolerance the other way from the last such step; steps within it are
// passed over), spans more than kSwingWide of the largest of them, and the later half of them
// spans at least kSwingKept of what the earlier half spans. Such a swing need repeat no state
// (it drifts, or closes on a cycle only slowly), so CurrentCycle may not tell it for hundreds of
// iterations; shrinking by at most 1 - kSwingKept in kSwingWindow / 2 iterations, a swing that
// wide needs more than 800 to come within a relative tolerance of 1e-5. A slow mode, which moves
// the current one way, turns back only where a re-mesh kicks it, a few times in the window.
class CurrentSwing {
public:
    static constexpr int kSwingWindow = 16;
    static constexpr int kSwingTurns = 12;
    static constexpr double kSwingWide = 0.5;
    static constexpr double kSwingKept = 0.9;

    // Takes in the current of the next iteration and the loop's current tolerance at it; true
    // while the last kSwingWindow currents swing so.
    bool swings(double J, double tolerance);

private:
    struct Taken {
        double J = 0.0, tolerance = 0.0;
    };
    // What was taken in k iterations back (0 the last).
    const Taken& back(int k) const { return ring_[(next_ - 1 - k + 2 * kSwingWindow) % kSwingWindow]; }
    // The span of the currents taken in `from` to `to` iterations back.
    double span(int from, int to) const;
    std::array<Taken, kSwingWindow> ring_{};
    int next_ = 0, seen_ = 0;
};

// The currents of an iteration that takes a part of each move (a cycle halved it), to tell that
// the separate loops will not settle even so: over the last kWanderWindow iterations the current
// turns back at least kWanderTurns times and spans more than kWanderWide of the largest of them,
// and that span is at least kSwingKept of the span of the kWanderWindow iterations before. Where a
// contact's tunnelling ties its carriers to the potential across its barrier, the half move takes
// the loops out of the two states they flipped between into a wander through states that repeat
// no period (each pass some percent off the one before), a quarter of the current wide, which
// shrinks no more than the flip did; a smaller part wanders likewise, or lands the loops on states
// their carrier loops cannot leave. A relaxed iteration that settles shrinks its span from window
// to window. Such a wander ends the solve as a cycle of states does: the coupled scheme, which
// takes in the tie the loops split, is the one to take the state further.
class CurrentWander {
public:
    static constexpr int kWanderWindow = 16;
    static constexpr int kWanderTurns = 4;
    static constexpr double kWanderWide = 1e-2;

    // Takes in the current of the next iteration; true while the last 2 kWanderWindow currents
    // wander so.
    bool wanders(double J);

private:
    static constexpr int kRing = 2 * kWanderWindow;
    // The current taken in k iterations back (0 the last).
    double back(int k) const { return ring_[(next_ - 1 - k + 2 * kRing) % kRing]; }
    std::array<double, kRing> ring_{};
    int next_ = 0, seen_ = 0;
};

// The currents are watched for a cycle from outer iteration kCycleWatch on: a solve that gets
// there is a slow one.
inline constexpr int kCycleWatch = 40;
// A cycle of states of the scalar loops halves the part of each move the outer iteration takes, at
// most this many times (down to 1/32); the next cycle ends the solve.
inline constexpr int kCycleRelaxations = 5;

// What the outer loop does once its currents cycled (CurrentCycle) or swung (CurrentSwing).
enum class CycleAnswer {
    GoOn,   // neither: the loop goes on as it was
    Relax,  // the loop goes on, taking a smaller part of each move
    End,    // the solve ends, as in a cycle of states
};
// The answer, given `coupled`: the iteration was the coupled scheme's, which no part of a move
// relaxes; `coupled_reaches`: the coupled scheme reached this device's states before and takes in
// every element the state couples; `smallest_part`: the loop takes the smallest part of each move
// already. A cycle is relaxed down to the smallest part. A swing of the separate loops, which a
// smaller part settles only slowly if at all, is handed to the coupled scheme where it reaches the
// device: the solve ends, and the stepping takes the state on with that scheme; elsewhere the
// loops go on, watched for a cycle as before.
CycleAnswer AnswerToCycle(bool cycled, bool swung, bool coupled, bool coupled_reaches, bool smallest_part);

// The stage has run past its time limit: the state reached is no solution.
bool TimeLimitReached(const SolveSettings& s, SolveOutcome& outcome);
// A loop failed in a way no other loop can take further (`ran`: the loops of the iteration ran).
bool LoopFailed(bool ran, SolveOutcome& outcome);
// Outer iteration `iteration` is the last the settings allow.
bool IterationLimitReached(int iteration, const ConvergenceParameters& c, SolveOutcome& outcome);
// The current J repeats `before`, that of the iteration before, within the loop's current
// tolerance, on a state that carries it through the whole device (`uniform`): a slow iteration
// has settled. A current that repeats only the one of two iterations back belongs to an iteration
// that flips between two states, and neither is a solution (with the lumped loop each of them
// carries one current, with the scalar loops neither does): such an iteration fails openly, at
// its limit or once it is seen to cycle (CurrentsCycled).
bool CurrentSettled(double J, double before, bool uniform, const ConvergenceParameters& c, SolveOutcome& outcome);
// No loop took a step beyond its termination and the mesh stayed: the state is solved.
bool NothingMoved(const Moves& m, SolveOutcome& outcome);

// What one outer iteration left for the stops to judge.
struct IterationSeen {
    int iteration = 0;      // its number, from 1
    bool resolved = false;  // the coupled corrections resolved its current
    bool tested = false;    // its current is tested (a slow iteration, past the first quarter of the limit)
    double current = 0.0;   // mA/cm2, read where it is tested
    bool uniform = false;   // the state carries that current through the whole device
    Moves moves;
};

// The stops that end the outer loop after an iteration, asked in their order: first whether the
// state settled (its current resolved by the corrections, repeated within the tolerance, or
// nothing moved), and only then whether the iteration was the last the settings allow. A state
// that settles on its last allowed iteration is settled: asked the other way round, a solve that
// converges in exactly `maxiter` iterations would be reported as one that did not converge.
class OuterStops {
public:
    // True when `seen` ends the loop, with the outcome worded.
    bool end(const IterationSeen& seen, const ConvergenceParameters& c, SolveOutcome& outcome);

private:
    double before_ = 0.0;  // the current of the last tested iteration (0 before the first)
};

// Taken in J, the currents swing wide without closing on a state (CurrentSwing): the loops would
// wander to the limit. It ends the loop as a cycle of states does.
bool CurrentsSwung(CurrentSwing& swing, double J, const ConvergenceParameters& c, SolveOutcome& outcome);
// Taken in J, the currents have repeated themselves over two whole cycles: the loops (and the
// re-mesh with them) fell into a cycle of states that they would repeat to the limit.
bool CurrentsCycled(CurrentCycle& cycle, double J, const ConvergenceParameters& c, SolveOutcome& outcome);
// Taken in J, the currents of an iteration that takes a part of each move wander without settling
// (CurrentWander): the loops would wander to the limit. It ends the loop as a cycle of states does.
bool CurrentsWandered(CurrentWander& wander, double J, SolveOutcome& outcome);
