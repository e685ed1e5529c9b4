// VORNA - one-dimensional thin-film device simulator
#pragma once

// Small-signal (AC) response of a solved steady state.
//
// What goes in: a CalculationVariables record holding a converged DC state (any bias, dark or
// light), and SmallSignalSettings: the frequency f in Hz and the excitation amplitude in units
// of kT/q (1 by default). The excitation is a change amplitude * kT/q of the applied voltage V,
// applied where the DC solver applies V (the right contact). The record's recombination and
// tunnelling totals are refreshed at its state; nothing else of it changes.
//
// What comes out, in SmallSignalResult (entries 0 .. n_points-1):
//   - the amplitudes of the potential (del_Psi, units of kT/q) and of the quasi-Fermi levels
//     (del_u = dU/U, so dn = n (dpsi + del_u); del_v = -dV/V, so dp = -p (dpsi + del_v)), real
//     and imaginary parts;
//   - the small-signal current densities in A/m^2 for that excitation, positive towards
//     increasing position: electrons, holes, displacement (j omega eps dE) and their total;
//     the total is uniform over the device to rounding;
//   - the admittance per area Y = G + j omega C (S/m^2): the mean total current over the mesh
//     over the excitation voltage amplitude * kT/q, in the solver's sign convention (the sign
//     of dJ/dV of the DC current `current`); conductance G (S/m^2) and capacitance C (F/m^2).
// At low frequency G equals dJ/dV of the DC solutions and C the derivative of the device's
// charge.
//
// The system is the DC solver's own coupled Jacobian (d residual / d(psi, u, v)), so that it is
// the exact linearisation of the state it starts from, plus j omega times the derivative of the
// carrier densities where the continuity rows hold their rates, plus the dynamic part of the
// bulk and interface trap occupations (physics/smallsignal_terms.h), multi-level defects
// included. Tunnel currents store no charge and follow the signal at once. The DC Jacobian holds
// an interface defect's charge only against a common change of the potential; the small-signal
// system takes its whole derivative (against the potential and both quasi-Fermi levels on either
// side), so that a charged interface defect's share of C and G is there and its capture rates
// differ by j omega times its charge. Tunnelling (through spikes, to contacts, between the bands,
// and to interface defects, whose rates then depend on the band profile and the carriers along
// the whole path) couples points far apart: where the state has any, its share of the equations
// and that of the interface defects are linearised exactly, by differences over the points of the
// paths, and the couplings this adds beyond the blocks are solved by GMRES with the block
// elimination as preconditioner. The block-tridiagonal system with
// its interface blocks is otherwise solved in O(N) without allocating
// (solver/smallsignal_system.h), twice: the second time for the solution less the rigid shift of
// the part of the device that follows the right contact, whose currents would otherwise be lost
// in the rounding of amplitudes of size one.
//
// bereken_klein_signaal returns 0, or -1 when the system could not be solved (a singular pivot
// block or a result that is not a finite number): the reason is reported through the error
// reporter and left in `message`, and the result's `solved` is 0.

#include <array>
#include <memory>
#include <string>

#include "model/limits.h"
#include "solver/complex_blocks.h"

struct CalculationVariables;

struct SmallSignalSettings {
    double frequency = 1e3;   // Hz
    double amplitude = 1.0;   // excitation, units of kT/q
    bool report = true;       // failures go to the error reporter (tests may switch it off)
};

// The working space of a solve: the linearised system, its elimination and the tunnelling paths
// (some megabytes). It belongs to the result record that the caller owns, so that a sweep that
// solves into one record makes it once and frees it with the record; it is made by the first
// solve. Copying a result does not copy its working space.
struct SmallSignalScratch;
class SmallSignalWorkspace {
public:
    SmallSignalWorkspace();
    ~SmallSignalWorkspace();
    SmallSignalWorkspace(const SmallSignalWorkspace&);
    SmallSignalWorkspace& operator=(const SmallSignalWorkspace&);
    SmallSignalWorkspace(SmallSignalWorkspace&&) noexcept;
    SmallSignalWorkspace& operator=(SmallSignalWorkspace&&) noexcept;
    SmallSignalScratch& get();

private:
    std::unique_ptr<SmallSignalScratch> scratch_;
};

struct SmallSignalResult {
    using PointArray = std::array<double, MAX_MESH_POINTS>;
    int n_points = 0;
    int solved = 0;            // 1 after a successful solve
    std::string message;       // why not, after a failure
    double omega = 0.0;        // angular frequency, normalised time units
    double omega_us = 0.0;     // angular frequency, rad/s
    double amplitude = 1.0;    // excitation, kT/q
    double Vt = 0.0;           // thermal voltage, V
    PointArray del_Psi_re{}, del_Psi_im{};   // potential, kT/q
    PointArray del_u_re{}, del_u_im{};       // electron quasi-Fermi level, kT/q
    PointArray del_v_re{}, del_v_im{};       // hole quasi-Fermi level (sign as above), kT/q
    PointArray del_jn_re{}, del_jn_im{};     // electron current density, A/m^2
    PointArray del_jp_re{}, del_jp_im{};     // hole current density, A/m^2
    PointArray J_displ_re{}, J_displ_im{};   // displacement current density, A/m^2
    PointArray del_j_tot_re{}, del_j_tot_im{};   // total, A/m^2
    Complex admittance{};      // S/m^2
    double conductance = 0.0;  // S/m^2, Re Y
    double capacitance = 0.0;  // F/m^2, Im Y / omega_us
    SmallSignalWorkspace workspace;
};

int bereken_klein_signaal(CalculationVariables& cv, const SmallSignalSettings& settings, SmallSignalResult& out);
