// Current-density profiles of a solved state and its terminal current.
#pragma once

#include <array>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "solver/solution_check.h"

// Electron, hole, tunnelling and total current densities at every mesh point (mA/cm2), positive
// towards increasing position.
struct CurrentProfiles {
    std::array<double, MAX_MESH_POINTS> j_n{}, j_p{}, jn_tunnel{}, jp_tunnel{}, j_tot{};
    double current = 0.0;   // terminal current: the median of j_tot (mA/cm2)
    double spread = 0.0;    // largest deviation of j_tot from it (mA/cm2)
    int uniform = 0;        // 1 when that spread lies within the extraction tolerance
    int worstPoint = -1;    // the point of the largest deviation
    int readPoint = -1;     // the point the terminal current was read at instead of the median; -1: the median
};

// Fills the five profiles of cv's state with its terminal current (the median of the total current,
// or its finest read where the median departs from that by more than the two resolve) and how far
// the total current strays from the median. Points take their currents as the state's settings place them
// (SolveSettings::currentPlacement). A solved state carries one current through the whole
// device, so a spread beyond the extraction tolerance marks a state that is not a solution
// whatever its iteration steps said.
void ExtractCurrentProfiles(const CalculationVariables& cv, CurrentProfiles& out);
// The sizes (mA/cm2) of the terms whose difference forms the electron and the hole current at point i:
// the densities at the ends of the intervals beside it times their flux factors, and the same with the
// carrier variables' offsets counted in (u0 + |u| for a density u0 + u), which is what the variables
// hold. A current is resolved to kCurrentResolution times its terms.
struct FluxTerms {
    double electrons = 0.0, holes = 0.0;  // of the densities: what any variables could resolve
    double held = 0.0;                    // of both carriers as the variables hold them
};
FluxTerms FluxTermsAt(const CalculationVariables& cv, int i);
// mA/cm2, what the total current of cv's state resolves at its finest read: kCurrentResolution
// times the smallest terms the variables hold at any point. O(N).
double CurrentResolution(const CalculationVariables& cv);
// mA/cm2, what the total current of cv's state resolves at its finest read by its densities alone:
// kCurrentResolution times the smallest density terms (electrons and holes) of any point. The
// offsets the variables carry are a choice of the loops, not of the state: a state is judged by
// what its densities resolve, and one whose reads resolve less is taken further. O(N).
double DensityResolution(const CalculationVariables& cv);
// The same, with the terminal current, spread and uniformity also stored in cv.
void extraheer_stroom_into(CalculationVariables& cv, CurrentProfiles& out);

// q N_l D / L (A/m2) of every layer of the device, from the normalisation scales.
std::array<double, MAX_LAYERS> LayerCurrentFactors(const CalculationParameters& cp);

// Where the current of a state goes: q times the rates integrated over the device by the box rule,
//   J_rec = sum over points j of w_j F_l R_j   (A/m2),
// with w_j half of each neighbouring interval (normalised widths summing to 1) and F_l the layer's
// factor (LayerCurrentFactors); the interfaces q (T_left N_i + T_right N_(i+1)) D/L each, from the
// normalised net electron capture on either side; the minority carriers flowing into each contact
// (holes at an n-type contact, electrons at a p-type one), from the current profiles (or as the
// terminal current less the other carrier's current, where only that resolves them: a contact that
// inverts the layer beside it). In steady state the terminal current equals their sum less the
// generation current, formed by the same rule from the generation the boxes of the continuity rows
// take (current continuity).
struct RecombinationCurrents {
    double bulk = 0.0, srh = 0.0, radiative = 0.0, auger = 0.0;  // A/m2, all mechanisms and each
    // A/m2, all mechanisms as the continuity rows take them: the interface points' half boxes
    // weighted as a rate changing along the interval (the box rule above takes 1/2 h R there).
    double bulkAsRows = 0.0;
    double interfaces = 0.0;                                      // A/m2
    double leftMinority = 0.0, rightMinority = 0.0;               // mA/cm2, positive into the contact
    double minorityResolution = 0.0;                              // mA/cm2, what the two resolve together
    double generation = 0.0;                                      // mA/cm2
};
RecombinationCurrents RecombinationCurrentsOf(const CalculationVariables& cv, const CurrentProfiles& profiles,
                                              const std::array<double, MAX_LAYERS>& factors);
// j_total_rec (mA/cm2): bulk and interfaces (A/m2) with the two contacts' minority currents (mA/cm2).
double TotalRecombination(double bulk, double interfaces, double leftMinority, double rightMinority);

