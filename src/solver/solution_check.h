// VORNA - one-dimensional thin-film device simulator
#pragma once

// Whether the state a solve ended on is a solution. The loops stop on the size of their last
// step, which says little where a quasi-Fermi level is flat (a tiny step there still moves the
// current a lot) or where the tolerance is loose; the state itself is judged here against the two
// laws every steady state obeys:
// - Charge conservation. The electron and hole continuity equations add up to dJ/dx = 0: the total
//   current (electrons, holes and tunnelling) is the same through every interval, whatever the
//   recombination and generation. Its departure is the spread of the total current over the mesh
//   points (as the current profiles place it) over the largest electron, hole or tunnelling
//   current, or over what the carrier variables can resolve where that is larger.
// - Gauss's law. Poisson's equation holds in every box: its departure is the largest Newton
//   correction of the potential at the state, in kT.
//
// The tolerances. Gauss's law: 5e-3 kT, 0.13 mV at 300 K, about the 0.1 mV to which an open-circuit
// voltage is given (an error of d kT in the potential moves the carrier densities by a fraction d);
// the potential loop stops at 1e-3 kT by default, and every cell we ship or test ends within
// 1.1e-3 kT. Current: 5e-2 of the largest current. A solution spreads by at most 5e-4 on the
// shipped and test cells (a thick silicon cell in high injection at 1 V, 47 A/cm2; 1e-5 or less
// elsewhere) and by up to 2e-2 where tunnelling paths join the currents at the sub-steps of a
// voltage step; a state that is no solution spreads by the size of the current itself (0.3 to
// 1.1 in the cases that used to pass unseen).

#include <string>

struct CalculationVariables;
struct CurrentProfiles;

struct CurrentContinuity {
    double largest = 0.0;       // mA/cm2, the largest electron, hole or tunnelling current through an interval
    double lowest = 0.0;        // mA/cm2, the smallest total current through an interval ...
    double highest = 0.0;       // mA/cm2, ... and the largest
    int lowestPoint = -1;       // the mesh point of the smallest; -1 no point
    int highestPoint = -1;      // the mesh point of the largest
    double lowestAt = 0.0;      // um, the position of that point
    double highestAt = 0.0;     // um, the position of the point of the largest
    // (highest - lowest) / max(largest, kUnresolvedCurrent / kCurrentContinuityTolerance): within
    // the tolerance when the spread is within it of the largest current or below
    // kUnresolvedCurrent. Infinite when a current is not a number.
    double departure = 0.0;
};

struct SolutionCheck {
    CurrentContinuity current;
    double potentialCorrection = 0.0;   // kT, the largest Newton correction of the potential; infinite: none formed
    bool currentHolds() const;
    bool potentialHolds() const;
    bool holds() const { return currentHolds() && potentialHolds(); }
};

// Largest departure of the total current through the intervals, relative to the largest current.
inline constexpr double kCurrentContinuityTolerance = 5e-2;
// mA/cm2 (10 nA/cm2): a spread below it says nothing. In a barrier where a carrier is very many
// its flux is a small difference of large terms, and the carrier variables there do not resolve
// currents of this size (a Schottky emitter of the Si diode spreads by 1.6e-6 mA/cm2 in the dark).
inline constexpr double kUnresolvedCurrent = 1e-5;
// Largest Newton correction of the potential of a solution, kT.
inline constexpr double kPotentialCorrectionTolerance = 5e-3;

// The current profiles of cv's state (ExtractCurrentProfiles) judged; O(N), no allocation.
CurrentContinuity CheckCurrentContinuity(const CalculationVariables& cv, const CurrentProfiles& profiles);
// Both laws at cv's state, with its current profiles; without them (a state in equilibrium, whose
// quasi-Fermi levels are flat and carry no current) Gauss's law alone. Writes only the potential
// loop's working arrays.
SolutionCheck CheckSolution(CalculationVariables& cv, const CurrentProfiles* profiles);
// What a check found, for the reports: a sentence (without its full stop) for each law that does
// not hold, by how much, where, and the tolerance.
std::string SolutionCheckText(const SolutionCheck& check);
