// VORNA - one-dimensional thin-film device simulator
#pragma once

// Whether the state a solve ended on is a solution. The loops stop on the size of their last
// step, which says little where a step was clamped or the termination is loose; the state itself
// is judged here by the equations the solver forms, row by row, as the loops form them:
// - every row of the discretised Poisson equation and of the electron and hole continuity
//   equations (inside the layers, at the interfaces and at the contacts; generation,
//   recombination, tunnelling and the interface and contact rates included): its residual divided
//   by the sum of the magnitudes of the row's own terms. A row whose terms balance departs by 0, a
//   row one of whose terms is missing by about 1, whatever the doping and the mesh;
// - the current as a whole: the terminal current against the recombination balance
//   (j_total_rec - j_total_gen, with the contacts' minority currents), over the largest of the
//   three.
// A difference of two values of a variable is counted in its row's terms with what the variable
// resolves (kPotentialResolution, kCarrierResolution times the values at its ends), so that
// rounding never counts as a departure: near a heavily doped contact a majority carrier's flux is
// a small difference of large densities.
//
// Each tolerance lies between the departures of solved states (of devices whose rows are hard to
// balance: a heavily doped contact layer, a wide-gap window lit through the contact beside it, a
// metal contact whose barrier depletes the layer at it) and those of states that are no solution,
// with room on both sides; the tests hold the states on either side. Why each is as it is:
// - continuity rows: a difference of the carrier variables resolves (u0 + u) - (u0 + u') to some
//   1e-16 of |u0| + |u| (the offset u0 is carried in every value), and the loops stop on steps of
//   their termination, not on residuals: a carrier far below its own offset, or a tiny rate, is
//   left unsolved by a small part of the variable and departs by the whole of its own tiny terms.
//   A difference is therefore counted with kCarrierResolution = 1e-6 of the variables at its ends
//   (and a rate with its derivatives times that), a change of 1e-6 kT in a quasi-Fermi level. A
//   state a loop leaves after a clamped step departs by about 1, a row spoiled by 1 kT by 0.1 to 1,
//   solved states by orders of magnitude less than either: kContinuityTolerance = 1e-3.
// - Poisson rows: a flux is counted with kPotentialResolution = 1 kT besides its own size. A
//   potential spoiled by 1 kT at one point departs by 0.2 or more, solved states by far less:
//   kPoissonTolerance = 1e-2. How far the potential must still move is the Newton correction of
//   those rows: the loops leave it within about their termination (1e-3 kT by default), while a
//   potential loop stopped ten times looser leaves several times that and moves an open-circuit
//   voltage visibly: kPotentialCorrectionTolerance = 5e-3 kT, 0.13 mV at 300 K.
// - The balance of the currents: the terminal current against j_total_rec - j_total_gen (bulk and
//   interface recombination with the currents into the contacts, less the generation the boxes of
//   the continuity rows take), over the largest of the three. Summing the continuity rows over the
//   device gives this law, so a state whose rows hold departs from it only by their residuals and
//   by what the currents read resolve. A current formed as a difference of fluxes resolves about
//   1e-16 of the terms it is formed from: besides kBalanceTolerance, kCurrentResolution = 1e-15
//   (4.5 rounding units) of the smallest density terms of any point is allowed (DensityResolution),
//   and of the terms of the contacts' currents (RecombinationCurrents::minorityResolution). The
//   offsets the carrier variables hold are not counted: they are the loops' choice, and a state
//   whose reads resolve less than its densities would (a reverse saturation current read under
//   large offsets) is refused and taken further, where it comes into balance. The currents are read
//   where they are resolved (ExtractCurrentProfiles, RecombinationCurrentsOf). States that are no
//   solution depart by far more, states a loop left short of the balance by several times the
//   tolerance, while solved states stay well below it: kBalanceTolerance = 1e-4. A state refused by it is taken further
//   (tighter terminations, the coupled scheme, smaller steps) before it is reported. Where
//   tunnelling carries current to the contacts or across the layers the sums leave it out: the
//   balance is formed for the reports only.

#include <array>
#include <string>

#include "solver/row_departure.h"

struct CalculationVariables;
struct CurrentProfiles;

// The three equations of a state, in the order SolutionCheck::rows holds them.
enum class SolutionEquation : int { Poisson = 0, Electrons = 1, Holes = 2 };

// The terminal current against the recombination balance.
struct CurrentBalance {
    bool formed = false;         // false: not formed (a state without current profiles, or contacts of one type)
    bool judged = false;         // false: formed for the reports only (tunnelling carries current past the sums)
    double terminal = 0.0;       // mA/cm2, the terminal current (positive left to right)
    double recombination = 0.0;  // mA/cm2, j_total_rec
    double generation = 0.0;     // mA/cm2, j_total_gen
    double gap = 0.0;            // mA/cm2, |terminal - orientation (recombination - generation)|
    double largest = 0.0;        // mA/cm2, the largest of the three sizes
    double departure = 0.0;      // gap / largest; infinite: not a number
    double resolution = 0.0;     // mA/cm2, what the currents read resolve (kCurrentResolution of their density terms)
    double at = 0.0;             // um, where the terminal current was read
    // The balance holds: the gap within kBalanceTolerance of the largest, beyond what the reads resolve.
    bool holds() const;
};

// How far one more correction of a state the loops solved moves its terminal current: a current
// formed as a difference of fluxes is off by what the terminations leave of the levels times the
// terms it is formed from, which neither the rows (judged against their own terms) nor the balance
// (which moves with the current) see.
struct CurrentCorrection {
    bool formed = false;   // false: not formed (a state judged on its own, not the end of a solve)
    int corrections = 0;   // corrections taken after the loops had reached their terminations
    double moved = 0.0;    // mA/cm2, how far the last of them moved the terminal current
    double current = 0.0;  // mA/cm2, the terminal current after it
    double allowed = 0.0;  // mA/cm2, ResolvedCurrentTolerance of that current
    // The current is resolved: the last correction moved it within what is allowed.
    bool holds() const { return !formed || moved <= allowed; }
};

struct SolutionCheck {
    std::array<RowDeparture, 3> rows;  // by SolutionEquation; the carrier rows unjudged without profiles
    CurrentBalance balance;
    // kT, the largest Newton correction of the potential at the state: how far the potential lies from
    // solving the Poisson rows, whose departures say how well each box balances but not how far the
    // potential must still move (a small departure in a steep potential can be a large correction).
    // Infinite: no correction could be formed.
    double potentialCorrection = 0.0;
    double voltage = 0.0;  // V, the bias of the state (internal convention)
    CurrentCorrection correction;  // formed by the solve that ended on the state
    bool holds() const;
};

// Largest departure of the terminal current from j_total_rec - j_total_gen, of the largest of the three.
inline constexpr double kBalanceTolerance = 1e-4;
// What a current formed as a difference of fluxes resolves, of the sizes of their terms (FluxTermsAt).
inline constexpr double kCurrentResolution = 1e-15;
// A terminal current is resolved when one more correction moves it by at most this part of itself,
// or of the floor (mA/cm2, the settings' currentTolAbs) for a current near zero, beyond what its
// reads resolve.
inline constexpr double kCurrentResolved = 1e-6;
// A Newton correction of the three equations together, taken whole (no clamp or damping cut it),
// that moved the terminal current by at most this part of itself leaves it resolved: near a
// solution each such correction squares the error of the one before, so the next would move the
// current by some 1e-8 of itself, below kCurrentResolved and far below a printed row's 1e-5.
inline constexpr double kWholeCorrectionSettles = 1e-4;
double ResolvedCurrentTolerance(double current, double floor, double resolution);
// Largest Newton correction of the potential of a solution, kT.
inline constexpr double kPotentialCorrectionTolerance = 5e-3;

// The state cv holds judged (its current profiles, ExtractCurrentProfiles; without them, a state
// in equilibrium whose quasi-Fermi levels are flat, Poisson's equation alone), with the rates and
// tunnel currents as the state holds them. Writes only the loops' working arrays; O(N), nothing
// allocated once the loops have run on this mesh.
SolutionCheck CheckSolution(CalculationVariables& cv, const CurrentProfiles* profiles);

// The verdict on a check, for the reports: empty where the state is a solution; else what does not
// hold, at which bias (the internal voltage times voltageSign, as shown), which equation, where and
// by how much, against what is allowed.
std::string SolutionVerdict(const SolutionCheck& check, double voltageSign);
