// VORNA - one-dimensional thin-film device simulator
#pragma once

// Small-signal bulk defect terms: how the dynamics of the trap occupations change the response
// of a steady state to a small voltage at angular frequency omega.
//
// The steady-state solver eliminates the occupation f of every level: its Jacobian holds the
// quasi-static derivatives of the trapped charge Q(psi, U, V) and of the one SRH rate R. At a
// finite frequency a level lags behind the carriers. For a level with capture coefficients c_n,
// c_p, emission e_n, e_p (optical emission included) and D = c_n n + e_n + c_p p + e_p,
//     Nt df/dt = Nt (c_n n (1 - f) - e_n f) - Nt (c_p p f - e_p (1 - f)) = R_n - R_p,
// so the small-signal occupation is
//     df(omega) = (c_n (1 - f) dn - c_p f dp) / (D + j omega),
// and the net electron capture, net hole capture and trapped charge change by
//     dR_n = Nt (c_n (1 - f) dn - (c_n n + e_n) df),   dR_p = Nt (c_p f dp + (c_p p + e_p) df),
//     dQ = -Nt df   (the state with f holds one electron more).
// These records hold only the part that the dynamics add to the quasi-static derivatives,
// Delta(omega) = d(omega) - d(0), with df(omega) - df(0) = -j omega df(0) / (D + j omega). The
// small-signal system is then the steady-state Jacobian plus these terms (plus the carriers'
// own j omega dn): at omega -> 0 it is exactly the linearisation of the state it starts from,
// and at every frequency j omega dQ = -(dR_n - dR_p) holds point by point, so the total
// small-signal current stays uniform.
//
// A neutral level (bulk or interface) holds the same charge with and without its electron, so
// it cannot store what it captures: were its occupation to lag, its electron and hole capture
// would differ by j omega Nt df, carriers that leave the continuity equations without entering
// Poisson's, and the total current would no longer be uniform (the admittance would depend on
// where it is taken). It therefore follows the carriers at every frequency, R_n = R_p: its
// dynamic part is zero, it adds to the conductance through its steady-state recombination and
// nothing to the capacitance.
//
// Derivatives are with respect to (psi, U, V) at the same point, U = u0 + u and V = v0 + v, with
// n = Fn e^psi U and p = Fp e^-psi V; densities and rates in the normalised units of the
// steady-state solver.
//
// A defect with N levels has N + 1 charge states (state m + 1 holds one electron more than state
// m); level m joins states m and m + 1 with U_m = c_n n + e_p, the rate up, and D_m = c_p p + e_n,
// the rate down. The net flow across level m is U_m F_m - D_m F_(m+1), and what flows up across it
// leaves the states 0 .. m, so with S_m the change of their summed occupation,
//     j omega S_m + dU_m F_m + U_m dF_m - dD_m F_(m+1) - D_m dF_(m+1) = 0   (m = 0 .. N - 1),
// and the occupations add up to the same total (sum dF_m = 0). The dynamic part follows from
// the change of dF between omega and 0, which solves the same system with j omega S_m(dF(0)) on
// the right; the capture rates and the charge follow from it as for one level.
//
// An interface defect exchanges carriers with the bands on both sides (points L and R of its
// interface), through four channels with capture coefficients c_nX, c_pX (X = L, R; tunnelling
// enhancements included) and emission densities n1X, p1X. Its occupation lags in the same way,
//     Nt df/dt = sum_X Rn_X - sum_X Rp_X,
//     df(omega) = sum_X (c_nX (1 - f) dn_X - c_pX f dp_X) / (D + j omega),
// with D the sum of all four channels' rates; the rates of the channels change by
//     dRn_X = Nt c_nX ((1 - f) dn_X - (n_X + n1_X) df),   dRp_X = Nt c_pX (f dp_X + (p_X + p1_X) df),
// and a charged defect's charge by -q Nt df. The steady-state Jacobian holds the rates'
// quasi-static derivatives but the charge's only against a common change of the potential, so
// InterfaceACTerms holds the whole charge derivative at omega and the dynamic part of the rates.

#include <array>
#include <complex>

#include "model/calcrecords.h"
#include "model/limits.h"

struct RecACTerms {
    using Row = std::array<std::complex<double>, 3>;   // d/dpsi, d/dU, d/dV
    std::array<Row, MAX_MESH_POINTS> dQ{};    // trapped charge (units of the layer density)
    std::array<Row, MAX_MESH_POINTS> dRn{};   // net electron capture rate
    std::array<Row, MAX_MESH_POINTS> dRp{};   // net hole capture rate
};

struct InterfaceACTerms {
    using Row = std::array<std::complex<double>, 6>;   // d/d(psi, U, V) at L, then at R
    int interfaces = 0;                                // entries in use
    std::array<int, MAX_INTERFACES> active{};          // 1: the interface has defects
    std::array<Row, MAX_INTERFACES> dQ{};              // trapped charge at omega, C/m^2
    std::array<Row, MAX_INTERFACES> dRnL{}, dRnR{}, dRpL{}, dRpR{};   // dynamic parts, as the DC rates
};

// The terms of every interface defect of cv (its steady state solved, the interface terms
// filled) at normalised angular frequency omega, summed over each defect's energy grid with the
// weights of the steady-state totals.
void interface_ac_terms(CalculationVariables& cv, double omega, InterfaceACTerms& terms);

// The dynamic part of every bulk defect of cv (its steady state solved, the
// occupations stored) at normalised angular frequency omega, summed over each defect's energy
// grid with the weights the steady-state totals use. Overwrites terms at the mesh points.
void totale_acr_bijdrage_multilevel(const CalculationVariables& cv, double omega, RecACTerms& terms);

// One level at one point: the dynamic part for a level with density Nt and the given rates, at
// carrier densities n, p with derivative factors dn_dU = Fn e^psi, dp_dV = Fp e^-psi. Added,
// times weight, to the three rows.
void AddLevelDynamics(double Nt, double c_n, double c_p, double e_n, double e_p, double n, double p,
                      double dn_dU, double dp_dV, bool charged, double omega, double weight, RecACTerms::Row& dQ,
                      RecACTerms::Row& dRn, RecACTerms::Row& dRp);

// The rates of one level of a chain at one point (optical emission included in e_n, e_p).
struct ChainLevel {
    double c_n = 0.0, c_p = 0.0, e_n = 0.0, e_p = 0.0;
};

// The dynamic part of a defect whose `levels` levels (1 .. 4) form a chain of charge states, at
// one point, added times weight to the three rows as AddLevelDynamics does. A level without
// capture (or without a way back from its upper state) ends the chain, as in the steady state.
void AddChainDynamics(int levels, const ChainLevel* rates, double Nt, double n, double p, double dn_dU,
                      double dp_dV, bool charged, double omega, double weight, RecACTerms::Row& dQ,
                      RecACTerms::Row& dRn, RecACTerms::Row& dRp);
