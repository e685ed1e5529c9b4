// VORNA - one-dimensional thin-film device simulator
#pragma once

// The accelerators of the outer iteration of a DC solve: rules that act between its iterations so
// that the loops reach a solution they would reach slowly or not at all. None ends the loop (the
// stops do, outer_stops.h): each changes the scheme the next iteration takes or the state it sets
// out from. The loops still judge every state by their own steps, so an accelerator changes how
// fast a solve gets there, never what it calls a solution. They are asked in one order within an
// iteration, that of kAcceleratorOrder; the predicates below say when each applies.

#include <array>

// One accelerator: when it applies and what it does.
enum class OuterAccelerator : int {
    // A block loop (lumped or coupled) failed, or the carrier loops still moved a state it called
    // solved: its state is taken back and the scalar loops take every later iteration.
    SeparateLoops = 0,
    // The loops failed within kSteadyMoves iterations after a slow mode's series was taken at once:
    // the series led them astray, so the state goes back to where it was taken and the solve takes
    // no further series.
    BackFromSeries,
    // A cycle of states halved the part of each move (HalvedPart): each later iteration of the
    // separate loops keeps only that part of its move of the potential and the levels.
    PartOfMove,
    // The moves of the separate loops repeated a slow mode long enough (SlowModeWatch): the rest
    // of its geometric series is taken at once.
    RestOfSeries,
    // Near a solution whose current is to be resolved, Newton corrections of the three equations
    // together resolve it and end the loops in place of the iterations that would confirm it.
    CoupledFinish,
    // The currents of the separate loops cycled (CurrentsCycled): the part of each move is halved,
    // down to the smallest part (kCycleRelaxations halvings); past that the cycle ends the solve.
    HalvedPart,
};
inline constexpr int kOuterAccelerators = 6;

// The order in which an outer iteration asks them: the scheme it takes (SeparateLoops, also on a
// failure of the block loop it ran), what a failure of its loops undoes (BackFromSeries), the part
// of its move it keeps (PartOfMove), then, after the re-mesh and the occupations, the series of a
// slow mode (RestOfSeries) and the coupled finish (CoupledFinish); after the stops, the answer to a
// cycle of its currents (HalvedPart), which acts from the next iteration on.
inline constexpr std::array<OuterAccelerator, kOuterAccelerators> kAcceleratorOrder = {
    OuterAccelerator::SeparateLoops, OuterAccelerator::BackFromSeries, OuterAccelerator::PartOfMove,
    OuterAccelerator::RestOfSeries,  OuterAccelerator::CoupledFinish,  OuterAccelerator::HalvedPart,
};

// Name of an accelerator, for logs and test messages.
const char* OuterAcceleratorText(OuterAccelerator a);
// The bit of an accelerator in SolveReport::accelerated.
inline unsigned AcceleratorBit(OuterAccelerator a) { return 1u << unsigned(a); }

// SeparateLoops: the scheme `method` (ITERATION_*) an iteration takes, the scalar loops in place of
// a block loop once one was found unreliable.
int SchemeAfterBlockFailures(int method, bool block_unreliable);
// Whether SeparateLoops takes over from a block loop of `method` that failed: not from the coupled
// loop of a solve held to it alone (SolveHold::CoupledAlone), which then fails at once.
bool SeparateLoopsTakeOver(int method, bool coupled_alone);
// BackFromSeries: the loops of the iteration did not run through (`ran` false) while the
// iterations after a series taken at once are still watched (`watched` of them left).
bool BackFromSeries(bool ran, int watched);
// PartOfMove: the iteration keeps `part` of its move: a part below the whole and an iteration of the
// separate loops (not `coupled`). It acts where the loops left the mesh they set out on.
bool TakesPartOfMove(double part, bool coupled);
// CoupledFinish: an iteration near a solution: past the first (a new bias moves the carriers at the
// contacts before the potential follows), of the separate loops, which took at most one step each,
// with the mesh and the occupations as they were and something moved (else the stops end it).
bool NearASolution(int iteration, bool gummel, int steps_psi, int steps_u, int steps_v, bool moved, bool remeshed,
                   bool occupations_moved);
// HalvedPart is the answer CycleAnswer::Relax to a cycle (AnswerToCycle, outer_stops.h).

// Where two regions of the device are tied together far more strongly than either is tied to a
// contact, the separate loops move their common level by a small part of what it lacks at each
// outer iteration: a tunnel junction between two diodes in series, whose band-to-band rates tie
// the electrons of one diode's n side to the holes of the other's p side some 1e3 times more
// strongly than the diodes' currents do, moves the share of the voltage each diode takes by a
// steady 0.999 of the iteration before. Each outer iteration's move of the state then repeats the
// one before, scaled by that ratio, and the loops' steps fall below the terminations while the
// state is still up to a kT from the solution. Once kSteadyMoves moves in a row point the same way
// (cosine above kParallelMoves) and shrink by the same ratio (within kSteadyRatio of what each
// lacks of 1), the rest of that geometric series is taken at once: the state moves by
// rho / (1 - rho) times the last move. The loops go on from there and judge the state by their own
// steps as before.
inline constexpr int kSteadyMoves = 8;
inline constexpr double kParallelMoves = 0.999;
inline constexpr double kSteadyRatio = 0.05;
// Ratios below this leave the loops little to gain from the series.
inline constexpr double kSlowRatio = 0.9;

// The moves of the outer iterations, told one after another by the cosine between each and the
// one before and the ratio of their sizes: whether they follow a slow mode (kSteadyMoves).
class SlowModeWatch {
public:
    // Takes in the next move; true when it is the kSteadyMoves-th in a row to repeat the one before
    // by a steady ratio: the series is to be taken at once, and the count starts again.
    bool steady(double cosine, double ratio);
    // No move known before the next one (a move that is not comparable, or none yet).
    void forget() { steady_ = 0; }
    double ratio() const { return ratio_; }

private:
    double ratio_ = 0.0;  // the ratio of the last move taken in
    int steady_ = 0;      // moves in a row that repeated the one before by a steady ratio
};
