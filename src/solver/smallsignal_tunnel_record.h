// VORNA - one-dimensional thin-film device simulator
#pragma once

// What the small-signal solve keeps when carriers tunnel: the linearisation of tunnelling's share
// of the equations, the state it belongs to and the working space of its solve. The paths to the
// contacts (smallsignal_contacts) fill part of it and the assembly (smallsignal_tunnelling) the
// rest, so the record stands below both.

#include <algorithm>
#include <array>
#include <complex>
#include <vector>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "model/recombination_terms.h"
#include "physics/smallsignal_terms.h"
#include "solver/complex_blocks.h"
#include "solver/tunnelling.h"
#include "solver/unknowns.h"

using RealRows = std::array<std::array<double, 3>, MAX_MESH_POINTS>;
// Per point, a value for the electron and for the hole continuity row.
using CarrierRows = std::array<std::array<double, 2>, MAX_MESH_POINTS>;

// One path of a contact walk as the small signal keeps it until the walk is done: its end, its
// share of the contact sum with that share's derivative by the voltage, and where its gradient
// starts in the kept entries.
struct ContactPathRecord {
    int end = 0;
    double share = 0.0;
    double share_by_voltage = 0.0;
    int first_entry = 0;
    double end_weight = 0.0;   // what a unit share adds to the end's own term (ContactTunnelPath)
};

// What the solve needs when carriers tunnel (see assemble_tunnelling).
struct Tunnelling {
    bool active = false;
    InterfaceACTerms interfaces0;           // interface terms at omega = 0
    // The points the tunnelling share of the equations depends on, in order, and the place of each
    // mesh point among them (-1 for the others).
    int count = 0;
    std::array<int, MAX_MESH_POINTS> points{}, place{};
    // That share's linearisation, minus d(residual)/d(psi, U, V), row (a, r) and column (b, c) at
    // 3 a + r and 3 b + c for places a, b (size columns); far holds the entries that lie outside
    // the blocks of the system, those of row 3 a + r from far_start[3 a + r] on, with their
    // columns 3 b + c in far_column. And the tunnel currents' derivatives, the interval to the right of
    // the point at place a in row a. Sized to the tunnelling paths, so they grow when a path does.
    int size = 0;
    std::vector<double> share, far, jn, jp;
    std::vector<int> far_start, far_column;
    // The points whose columns are formed by differences: those of every kind of tunnelling but
    // band to band and to the contacts, whose paths give their derivatives themselves
    // (BandToBandTunneling, tunnelingToContacts).
    std::array<char, MAX_MESH_POINTS> differenced{};
    // What one unit of each band-to-band result (Gbtb_n_from_n, Gbtb_p_from_n, Gbtb_n_from_p,
    // Gbtb_p_from_p) adds to the continuity rows (electrons, holes) of its point, and the
    // derivative of that by the point's potential.
    std::array<CarrierRows, 4> btb_row{}, btb_row_psi{};
    // What a unit of the carrier's tunnel current in every even interval, in every odd interval,
    // and of both contact sums adds to the continuity rows, and its derivative by the row's
    // potential: a row holds the currents of its two intervals, one of either kind; then the same
    // of a unit of every point's own term (Jn_tunnel_end, Jp_tunnel_end), which a row holds of its
    // point alone.
    std::array<CarrierRows, 4> contact_row{}, contact_row_psi{};
    // A contact walk's paths while it runs (see contact_tunnelling_columns): the paths, their
    // gradients one after the other, and what a unit share adds to each interval's current;
    // then the running sums of the gradients and an interval's change.
    std::vector<ContactPathRecord> contact_paths;
    std::vector<TunnelGradientEntry> contact_entries;
    IntervalArray interval_weight{};
    std::vector<double> contact_sum, contact_change;
    // The share's derivative by the applied voltage V/(kT/q) at fixed unknowns (natural rows), and
    // the tunnel currents' (per interval): tunnelling to the right contact depends on the voltage
    // through the contact's level and its carriers' value, not only through the unknowns.
    RealRows by_voltage{};
    IntervalArray jn_by_voltage{}, jp_by_voltage{};
    // The state the linearisation belongs to, so that a sweep over frequency forms it once.
    int mesh_points = 0;
    double key_V = 0.0;
    std::array<double, MAX_MESH_POINTS> key_psi{}, key_u{}, key_v{};
    // The state the differences are taken around.
    std::array<double, MAX_MESH_POINTS> psi{}, exp_psi{}, exp_min_psi{}, u{}, v{}, phi_n{}, phi_p{};
    IFRDCTerms ifrec;
    RealRows plus{}, minus{}, dx{};
    std::array<double, MAX_MESH_POINTS> F1{}, F2{}, G1{}, G2{};
    IntervalArray jn_plus{}, jp_plus{}, jn_minus{}, jp_minus{};
    // GMRES
    static constexpr int kKrylov = 40;
    std::array<std::array<ComplexVector3, MAX_MESH_POINTS>, kKrylov + 1> V{};
    std::array<std::array<Complex, kKrylov>, kKrylov + 1> H{};
    std::array<Complex, kKrylov + 1> g{};
    std::array<double, kKrylov> cs{};
    std::array<Complex, kKrylov> sn{};
    std::array<ComplexVector3, MAX_MESH_POINTS> b{}, w{}, z{}, k{};
    std::array<Complex, MAX_MESH_POINTS> dJn{}, dJp{};   // changes of the tunnel currents
};

// The unknowns of the state held in t (psi with its exponentials, u, v and the quasi-Fermi levels)
// put back into cv, bit for bit; nothing derived from them is formed again.
inline void set_state(CalculationVariables& cv, const Tunnelling& t)
{
    const int n = cv.mesh.n_points;
    CopyUnknownValues(cv, t, n);
    std::copy_n(t.exp_psi.begin(), n, cv.exp_psi.begin());
    std::copy_n(t.exp_min_psi.begin(), n, cv.exp_min_psi.begin());
}
