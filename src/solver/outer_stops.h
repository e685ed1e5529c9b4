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
// one p iterations back (2 <= p <= kLongestCycle) within kCycleRepeat of itself, the loops'
// rounding, for two whole periods and at least kCycleChecks iterations in a row, each differing
// from the one before beyond the loop's current tolerance.
class CurrentCycle {
public:
    static constexpr int kLongestCycle = 16;
    static constexpr double kCycleRepeat = 1e-8;
    static constexpr int kCycleChecks = 10;

    // Takes in the current of the next iteration and the loop's current tolerance (`floor`, the
    // absolute one, for currents near zero); true once the currents have cycled long enough. A
    // current within the tolerance of the one before is no step of a cycle: the loop is settling
    // (or slow), not cycling.
    bool repeats(double J, double tolerance, double floor);

private:
    static constexpr int kRing = kLongestCycle + 1;
    // The current of p iterations back (1 the last taken in).
    double back(int p) const { return ring_[(next_ - p + kRing) % kRing]; }
    std::array<double, kRing> ring_{};
    int next_ = 0, seen_ = 0;
    int period_ = 0, run_ = 0;
};

// The currents are watched for a cycle from outer iteration kCycleWatch on: a solve that gets
// there is a slow one.
inline constexpr int kCycleWatch = 40;
// A cycle of states of the scalar loops halves the part of each move the outer iteration takes, at
// most this many times (down to 1/32); the next cycle ends the solve.
inline constexpr int kCycleRelaxations = 5;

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
// Taken in J, the currents have repeated themselves over two whole cycles: the loops (and the
// re-mesh with them) fell into a cycle of states that they would repeat to the limit.
bool CurrentsCycled(CurrentCycle& cycle, double J, const ConvergenceParameters& c, SolveOutcome& outcome);
