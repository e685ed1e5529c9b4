// VORNA - one-dimensional thin-film device simulator
#pragma once

// Tunnelling. Tunnel currents couple points far apart (through a spike, to a contact, between
// the bands) and carriers that tunnel to an interface defect make its rates depend on the band
// profile and the carriers all along the path, and leave the band there. The steady-state Jacobian
// holds only the part of this next to the diagonal, some of it lumped. In its place the solve takes
// the exact linearisation of everything tunnelling and the interface defects add to the equations,
// formed on the Jacobian of the state without them (assemble_tunnelling): band-to-band pairs and
// the paths to the contacts give their derivatives in the walks that form them, the rest is formed
// column by column by central differences over the points it depends on. The entries beyond the blocks
// of the system are solved by GMRES with the block elimination as preconditioner.

#include <array>
#include <complex>
#include <functional>
#include <vector>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "model/recombination_terms.h"
#include "physics/smallsignal_terms.h"
#include "solver/complex_blocks.h"
#include "solver/smallsignal_system.h"
#include "solver/smallsignal_tunnel_record.h"
#include "solver/tunnelling.h"

// Whether tunnelling or an interface defect's tunnelling adds anything to the state's equations.
bool tunnelling_present(const CalculationVariables& cv);
// The state's own tunnelling and interface terms, formed again (band to band and to the contacts
// among them unless told otherwise).
void refresh_tunnelling(CalculationVariables& cv, bool band_to_band = true, bool contacts = true);
// The linearisation of tunnelling's share at the state, formed again only when the state changed.
void assemble_tunnelling(CalculationVariables& cv, Tunnelling& t);

// Whether entry (r, c) of a block couples one carrier's row to the other carrier's unknown: the
// blocks hold these already times their column's scale (column_scale), since the row's factor
// and the other carrier's derivative grow alike where this carrier is scarce and their product
// leaves the range of doubles past some 350 kT/q of span. Every other entry is formed in natural
// unknowns and scaled with the system.
constexpr bool CarrierCrossEntry(int r, int c)
{
    return (r == 1 && c == 2) || (r == 2 && c == 1);
}
// Adds the entries of the share that lie in the blocks of s (natural unknowns, rows not scaled;
// the carrier cross entries times column_scale) and keeps the others (those not zero, natural) in
// t.far.
void add_tunnelling(Tunnelling& t, const RealRows& column_scale, SmallSignalSystem& s);
// The excitation's share of the right-hand side: the share's derivative by the applied voltage
// times the excitation A (kT/q), added to the natural rows of s.
void add_voltage_dependence(const Tunnelling& t, double A, SmallSignalSystem& s);
// out += the far entries applied to y, both in the solved unknowns and rows: column (j, c) of
// the solved system is column_scale[j][c] times the natural unknown, row (i, r) row_scale[i][r]
// times the natural row.
void add_far(const Tunnelling& t, const RealRows& column_scale, const RealRows& row_scale, const ComplexVector3* y,
             ComplexVector3* out);
// The far entries' share of R - (S + far) s for the rigid shift s from split on.
void shift_far_right_hand_side(const Tunnelling& t, const RealRows& column_scale, const RealRows& row_scale,
                               SmallSignalSystem& s, int split, double A);
// The change of the tunnel currents (t.dJn, t.dJp) for the solution y less the rigid shift.
void tunnel_current_changes(Tunnelling& t, const RealRows& column_scale, const ComplexVector3* y, int split, double A);
// Solves (S + far) x = s.R by GMRES with the block elimination of S as preconditioner; the
// residual reached relative to the right-hand side, or -1 for a singular block.
double solve_with_tunnelling(Tunnelling& t, SmallSignalSystem& s, SmallSignalWork& work, const RealRows& column_scale,
                             const RealRows& row_scale, ComplexVector3* x, int* singular);
