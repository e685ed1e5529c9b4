// The terminal current of a solved bias point and its recombination, contact and generation
// components, as one entry of a voltage sweep's per-point arrays.
//
// Terminal current: the median of the total current-density profile (mA/cm2), plus the shunt
// current 0.1 Gsh V (Gsh in S/m2); terminal voltage: the cell voltage plus the series drop
// 10 J Rs (Rs in Ohm m2). Recombination currents: q times the rate integrated over the device,
//   J_rec = sum over points j of w_j F_l R_j   (A/m2),
// with R_j the normalised net rate, w_j the box weight of the point (half of each neighbouring
// interval, normalised widths summing to 1) and F_l = q N_l D / L the current-density unit of
// the point's layer l. Interfaces: q (T_left N_i + T_right N_(i+1)) D/L per interface, with the
// normalised net electron capture from either side. Contact minority currents are positive when
// the minority carriers flow into the contact. In steady state the terminal current equals the
// sum of the recombination currents minus the generation current (current continuity).
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"
#include "model/physical_constants.h"

#include "solver/currents.h"

// Elementary charge of every current conversion of the sweeps, C.

// Per-point arrays of a voltage sweep (index k = point k). Units while the sweep runs: V for
// the voltages, mA/cm2 for dcstroom, the contact currents, TotalRec and TotalGen, A/m2 for the
// five bulk and interface recombination currents.
struct SweepCurrents {
    std::vector<double> v_cell;      // the voltage list (internal convention)
    std::vector<double> v_as;        // terminal voltage
    std::vector<double> dcstroom;    // terminal current density, positive from left to right contact
    std::vector<double> recdcstroom; // bulk recombination, all mechanisms
    std::vector<double> recSRH;      // bulk recombination through defect levels
    std::vector<double> recRadiative;
    std::vector<double> recAuger;
    std::vector<double> ifrdcstroom; // recombination at all interfaces
    std::vector<double> left_contact_minority_current;
    std::vector<double> right_contact_minority_current;
    std::vector<double> TotalRec;    // bulk + interfaces + both contacts
    std::vector<double> TotalGen;    // ideal light current
    std::vector<double> i_as;        // the current as displayed
};

// Every array n zero-filled entries.
void AllocateSweepCurrents(SweepCurrents& s, int n);
void ReleaseSweepCurrents(SweepCurrents& s);

// Fills entry k of the arrays from the solved state cv, its extracted current profiles, its
// recombination terms and the shunt and series resistance of its working point. With formTotals
// (the C-V sweep) TotalRec and TotalGen are formed as well.
void ComputePointCurrents(int k, const CalculationVariables& cv, const CurrentProfiles& currents,
                          const std::array<double, MAX_LAYERS>& factors, SweepCurrents& s, bool formTotals = false);
