// Term records through which the recombination models hand rates, trapped charges and their
// derivatives to the solvers, with the element-wise operations that build totals from them.
//
// RecDCTerms holds the bulk terms per mesh point; IFRDCTerms the interface terms per
// interface (interface k lies between layers k and k+1) and the trap-assisted tunnel
// currents per mesh interval. Every model writes only the points of its own layer or
// interface, so a record is cleared before use and totals are sums of such records.
// The arrays are fixed-size so that the records can be cleared, added and scaled in every
// Newton step without allocating.
#pragma once

#include <array>

#include "model/limits.h"

// Capacities of the term records: mesh points, mesh intervals and interfaces.
inline constexpr int kRecTermPoints = MAX_MESH_POINTS;
inline constexpr int kRecTermIntervals = MAX_MESH_INTERVALS;
inline constexpr int kRecTermInterfaces = MAX_INTERFACES;

// Bulk terms per mesh point, normalised units of the calculation.
struct RecDCTerms {
    using PointArray = std::array<double, kRecTermPoints>;
    PointArray Q{};      // charge trapped in the defects, positive for positive states
    PointArray Q_psi{};  // dQ/dpsi
    PointArray Q_u{};    // dQ/du
    PointArray Q_v{};    // dQ/dv
    PointArray R{};      // net recombination rate, positive for recombination
    PointArray R_psi{};  // dR/dpsi
    PointArray R_u{};    // dR/du
    PointArray R_v{};    // dR/dv
    // The points the writers below have reached since the record was made: every entry at or
    // past this one still holds +0. A copy takes the points either record reached and no more
    // (the arrays run to the capacity of a mesh, a state mostly uses a fraction of it), which
    // leaves the same values as a copy of the whole record.
    int reached = 0;

    RecDCTerms() = default;
    RecDCTerms(const RecDCTerms& other) { *this = other; }
    RecDCTerms& operator=(const RecDCTerms& other);
    // Before a writer writes points 0..count-1.
    void Reach(int count);
};

// Interface terms. Left and right are the layers on either side of interface k; L and R
// its two mesh points (the last point of layer k and the first point of layer k+1).
// A positive rate is net capture. Rates of the left side are normalised with the scales of
// the left layer, rates of the right side with those of the right layer.
struct IFRDCTerms {
    using InterfaceArray = std::array<double, kRecTermInterfaces>;
    using IntervalArray = std::array<double, kRecTermIntervals>;
    InterfaceArray Q_if{};        // trapped interface charge, C m^-2
    InterfaceArray Q_if_psi{};    // its derivative for a common change of psi at L and R
    InterfaceArray Q_if_uL{};     // its derivatives by u and v at L and at R
    InterfaceArray Q_if_uR{};
    InterfaceArray Q_if_vL{};
    InterfaceArray Q_if_vR{};
    InterfaceArray Rn_left{};     // electron capture from the left layer, without enhancement
    InterfaceArray Rn_left_tot{}; // the same with the tunnelling enhancement
    InterfaceArray Rn_left_uL{};  // d(Rn_left_tot)/du at L
    InterfaceArray Rn_left_uR{};  // d(Rn_left_tot)/du at R
    InterfaceArray Rn_right{};
    InterfaceArray Rn_right_tot{};
    InterfaceArray Rn_right_uL{};
    InterfaceArray Rn_right_uR{};
    InterfaceArray Rp_left{};
    InterfaceArray Rp_left_tot{};
    InterfaceArray Rp_left_vL{};
    InterfaceArray Rp_left_vR{};
    InterfaceArray Rp_right{};
    InterfaceArray Rp_right_tot{};
    InterfaceArray Rp_right_vL{};
    InterfaceArray Rp_right_vR{};
    IntervalArray jn_trap{};      // trap-assisted electron tunnel current through interval k
    IntervalArray jp_trap{};      // trap-assisted hole tunnel current through interval k
    InterfaceArray Rn_left_vL{};  // cross terms: electron rates against v
    InterfaceArray Rn_left_vR{};
    InterfaceArray Rn_right_vL{};
    InterfaceArray Rn_right_vR{};
    InterfaceArray Rp_left_uL{};  // cross terms: hole rates against u
    InterfaceArray Rp_left_uR{};
    InterfaceArray Rp_right_uL{};
    InterfaceArray Rp_right_uR{};
};

// Bulk operations over mesh points 0 .. count-1 (count is clamped to the record's size).
void rec_dc_initialisatie(RecDCTerms& terms, int count);
// sum = a + b; sum may be a or b.
void tel_dc_termen_op(const RecDCTerms& a, const RecDCTerms& b, RecDCTerms& sum, int count);
// product = factor * a; product may be a.
void maal_dc_termen(double factor, const RecDCTerms& a, RecDCTerms& product, int count);
// Clears Q, Q_psi and the rate with its derivatives; Q_u and Q_v keep their values.
void nulbijdrage(RecDCTerms& terms, int count);

// Interface operations over interfaces 0 .. layers-2 and intervals 0 .. count-2.
void ifr_dc_initialisatie(IFRDCTerms& terms, int layers, int count);
void tel_ifrdcbijdragen_op(const IFRDCTerms& a, const IFRDCTerms& b, IFRDCTerms& sum, int layers,
                           int count);
void maal_ifrdcbijdrage(double factor, const IFRDCTerms& a, IFRDCTerms& product, int layers,
                        int count);
