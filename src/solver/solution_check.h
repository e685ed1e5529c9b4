// VORNA - one-dimensional thin-film device simulator
#pragma once

// Whether the state a solve ended on is a solution. The loops stop on the size of their last
// step, which says little where a quasi-Fermi level is flat (a tiny step there still moves the
// current a lot) or where the tolerance is loose; the state itself is judged here against the two
// laws every steady state obeys:
// - Charge conservation. The electron and hole continuity equations add up to dJ/dx = 0: the total
//   current (electrons, holes and tunnelling) is the same through every interval, whatever the
//   recombination and generation. Its departure is the spread of the interval currents over the
//   largest electron, hole or tunnelling current through an interval.
// - Gauss's law. Poisson's equation holds in every box: its departure is the largest Newton
//   correction of the potential at the state, in kT.
//
// Both tolerances are 5e-3, and they mean the same thing. Near the open circuit a relative error
// e of the current moves the voltage by e kT (n kT for an ideality n), and an error of d kT in
// the potential moves the carrier densities by a fraction d, and the voltage by d kT: 5e-3 kT is
// 0.13 mV at 300 K, about the 0.1 mV to which an open-circuit voltage is given. With the default
// tolerances of the loops (1e-3 kT) every cell we ship or test departs far less: the current by
// at most 5e-4 (a thick silicon cell in high injection at 1 V, 47 A/cm2) and by about 1e-5 at most on
// the shipped cells; the potential by at most the 1e-3 kT at which the potential loop stops. A
// state that is no solution departs at order one.

#include <string>

#include "model/physical_constants.h"

struct CalculationVariables;

struct CurrentContinuity {
    double largest = 0.0;       // mA/cm2, the largest electron, hole or tunnelling current through an interval
    double lowest = 0.0;        // mA/cm2, the smallest total current through an interval ...
    double highest = 0.0;       // mA/cm2, ... and the largest
    int lowestInterval = -1;    // the interval (points i and i + 1) of the smallest; -1 no interval
    int highestInterval = -1;   // the interval of the largest
    double lowestAt = 0.0;      // um, the middle of that interval
    double highestAt = 0.0;     // um, the middle of the interval of the largest
    // (highest - lowest) / max(largest, kSmallestCurrent); infinite when a current is not a number.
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
inline constexpr double kCurrentContinuityTolerance = 5e-3;
// Largest Newton correction of the potential of a solution, kT.
inline constexpr double kPotentialCorrectionTolerance = 5e-3;
// mA/cm2: one elementary charge a second through a square centimetre. Below this no current
// flows to speak of, and the spread of currents that small is judged against it.
inline constexpr double kSmallestCurrent =
    kElementaryCharge * kPerSquareCentimetreToPerSquareMetre * kAmperePerSquareMetreToMilliamperePerSquareCentimetre;

// The currents through the intervals of cv's state; O(N), no allocation.
CurrentContinuity CheckCurrentContinuity(const CalculationVariables& cv);
// Both laws at cv's state. Writes only the potential loop's working arrays.
SolutionCheck CheckSolution(CalculationVariables& cv);
// What a check found, for the reports: a sentence (without its full stop) for each law that does
// not hold, by how much, where, and the tolerance.
std::string SolutionCheckText(const SolutionCheck& check);
