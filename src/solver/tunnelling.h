// VORNA - one-dimensional thin-film device simulator
#pragma once

// Non-local tunnelling of band carriers, recomputed before every linearised continuity solve:
// intraband tunnelling through interface spikes, between two interfaces across a barrier and
// through humps of the band edge; tunnelling between a contact and the device; band-to-band
// tunnelling between the valence and the conduction band. Every routine accumulates into the
// tunnelling results of cv (cleared by InitialiseTunnelCurrent) and the path routines add their
// Jacobian elements to the carrier's sparse list.
//
// Carrier code: 1 electrons, any other value holes. Band profile Ecv (kT, from the work
// function of the left contact): the conduction band edge for electrons, the valence band edge
// with its sign reversed for holes, so that a barrier is a maximum of Ecv for both.

#include "model/calcrecords.h"

// Ecv of the carrier at every mesh point.
void FillTunnelBandProfile(const CalculationVariables& cv, int carrier, double* Ecv);

// WKB exponent 2 int kappa dx (the tunnelling probability is e^-X) of a barrier whose
// piecewise-linear integral S = sum h ((Eb - E)^1.5 - (Ea - E)^1.5) / (Eb - Ea) is given, for
// relative mass m, kT in eV and the length scale L in metres.
double TunnelExponent(double S, double m, double kT, double L);
// One interval's share of S: width h, end values Ea and Eb, energy E (for equal ends the
// limit 1.5 h (Ea - E)^0.5).
double TunnelIntervalIntegral(double h, double Ea, double Eb, double E);

// The tunnelling energy limit (kT) of the state's convergence settings.
double TunnelEnergyLimit(const CalculationVariables& cv);

// All intraband tunnelling of one carrier.
void IntrabandTunneling(CalculationVariables& cv, int carrier);
// Spike path at interface b, done only for the direction (+1 or -1) in which the spike lies.
void CalculateTunnelCurrentsNew(CalculationVariables& cv, int carrier, int b, int direction, double* Ecv,
                                double* tunnel_current, SparseList& sparse_list, double& interface_sum);
// Path from interface bif across the layers to the later interface eif.
void CalculateTunnelIfaceToIface(CalculationVariables& cv, int carrier, int bif, int eif, const double* Ecv);
// Paths through every hump of the band edge between layers that allow tunnelling.
void CalculateTunnelBulkToBulk(CalculationVariables& cv, int carrier, const double* Ecv);

// Tunnelling between a contact (side 1 right, other values left) and the device; list may be
// null (currents and the contact sum only).
void tunnelingToContacts(CalculationVariables& cv, int side, int carrier, SparseList* list);

// Band-to-band tunnelling generation and its currents.
void BandToBandTunneling(CalculationVariables& cv);

// Everything one iteration of a carrier loop computes, in loop order: intraband tunnelling of
// the carrier, then contact tunnelling at the left and right contact, then band-to-band
// tunnelling. carrier 1 electrons, 0 holes, -1 both (electrons first; then the contacts in the
// order left and right electrons, left and right holes). For one carrier the other carrier's
// intraband and contact tunnelling follow its own, so that the tunnel currents of both carriers
// always describe the present state.
void CarrierLoopTunnelling(CalculationVariables& cv, int carrier);

// Number of Jacobian elements of non-local tunnelling, of both carriers, that lie outside the
// tridiagonal band for the present state (0 in MIS mode). Only the carrier loops' sparse update
// can take such elements into account; the block-tridiagonal lumped and coupled loops cannot, and
// their step-size test then no longer tells a solved state. Leaves the tunnelling results of
// the present state in cv.
int FarTunnellingElements(CalculationVariables& cv);

// Sparse update setting of the electron (u) and hole (v) loops: 1 use the sparse update when
// far elements exist, 3 always, any other value never.
int sparse_mode_u(const ConvergenceParameters& c);
int sparse_mode_v(const ConvergenceParameters& c);
