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

#include <utility>
#include <vector>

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
// Its derivatives by Ea, Eb and E, side by side with it (ends that lie close together take the
// series of the quotient, which the difference formula would lose to cancellation).
void TunnelIntervalIntegralDerivatives(double h, double Ea, double Eb, double E, double& dEa, double& dEb, double& dE);
// A band-to-band walk at energy E from point p in direction d (+1 or -1) over N points: it ends
// at the first point q where the other band -Q lies above E, unless S falls below E first or the
// device ends (q -1, no path). S's integral over the walk, interval r - A of width h[r - A] (A 1
// walking right, 0 left): each interval's share is TunnelIntervalIntegral's to the bit, the last
// cut to (1 - cut) with cut the fraction of it beyond where -Q reaches E; an interval that starts
// below E adds nothing.
struct TunnelWalk {
    int q = -1;
    double cut = 0.0;
    double S = 0.0;
};
TunnelWalk WalkBandToBand(const double* h, const double* S, const double* Q, int N, int A, int d, int p, double E);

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

// One derivative of a path's result by an unknown, for a caller that linearises the results (the
// small-signal system).
struct TunnelGradientEntry {
    int point = 0;
    int unknown = 0;     // 0 psi, 1 u, 2 v
    double value = 0.0;  // d(result) / d(unknown), normalised
};

// One path of a walk between a contact and the device as the walk forms it (a point of the band
// below the contact's band edge, or one slice of an interface step), with the exact derivatives of
// its share (the walk's discrete choices held: which points it reaches, the slicing, where it stops).
struct ContactTunnelPath {
    bool electrons = true;
    int contact = 0;      // the contact's point (0 or N - 1)
    int end = 0;          // the point the path reaches
    int direction = 1;    // the walk's step: +1 from the left contact, -1 from the right
    double share = 0.0;   // what it adds to the contact sum (Jn_tunnel_left ... Jp_tunnel_right), normalised
    // The share per unit of the occupation difference it carries, (x_end + x_end-d)/2 less the
    // contact's value: zero where the barrier's transmission underflows (the path adds nothing and
    // its derivatives are zero), not zero in thermal equilibrium, where the share is.
    double conductance = 0.0;
    double share_by_voltage = 0.0;   // d(share) / d(V/(kT/q)) at fixed unknowns (the right contact's level)
    // The intervals it crosses with what it adds, per unit share, to their current (Jn_tunnel or
    // Jp_tunnel): each weight goes with the contact point's e^psi (electrons) or e^-psi (holes).
    const std::vector<std::pair<int, double>>* intervals = nullptr;
    // What it adds, per unit share, to its end's own term (Jn_tunnel_end or Jp_tunnel_end): zero
    // unless it ends on a contact or interface point; it goes with e^psi or e^-psi as the weights.
    double end_weight = 0.0;
    const std::vector<TunnelGradientEntry>* gradient = nullptr;   // d(share) by the unknowns
};
class ContactTunnelVisitor {
public:
    virtual void takePath(const ContactTunnelPath& path) = 0;
    bool wants_gradient = true;   // false: paths come without their gradient and intervals (left empty)

protected:
    ~ContactTunnelVisitor() = default;
};

// Tunnelling between a contact (side 1 right, other values left) and the device; list may be
// null (currents and the contact sum only). Every path also to the visitor when one is given, in
// the walk's order (away from the contact).
void tunnelingToContacts(CalculationVariables& cv, int side, int carrier, SparseList* list,
                         ContactTunnelVisitor* visitor = nullptr);

// Tunnelling to both contacts in the carrier loops' order: left and right electrons, then left and
// right holes, their Jacobian elements to the carriers' lists.
void ContactTunnelling(CalculationVariables& cv, ContactTunnelVisitor* visitor = nullptr);

// One band-to-band pair as the walk forms it, with the derivatives of its rate, for a caller that
// linearises the results (the small-signal system).
struct BandToBandPair {
    bool electron_starts = true;  // an electron leaves the conduction band at p (else a hole the valence band)
    int p = 0, q = 0;             // the start and the partner point
    double rate = 0.0;            // the pair's rate F, normalised
    // What the rate adds, per unit, to the start's and the partner's result: Gbtb_n_from_n[p] and
    // Gbtb_p_from_n[q] for an electron, Gbtb_p_from_p[p] and Gbtb_n_from_p[q] for a hole.
    double start_weight = 0.0, partner_weight = 0.0;
    // The intervals of the path with what the rate adds, per unit, to their current (Jn_btb for an
    // electron, Jp_btb for a hole).
    const std::vector<std::pair<int, double>>* intervals = nullptr;
    const std::vector<TunnelGradientEntry>* gradient = nullptr;   // d(rate) by the unknowns
};
class BandToBandVisitor {
public:
    virtual void pair(const BandToBandPair& pair) = 0;
    bool wants_gradient = true;   // false: pairs come without their gradient (left empty)

protected:
    ~BandToBandVisitor() = default;
};

// Band-to-band tunnelling generation and its currents; every pair, with the exact derivatives of
// its rate (the walk's discrete choices held), also to the visitor when one is given. A pair
// whose rate is zero (thermal equilibrium) is visited too: its derivatives are not zero.
void BandToBandTunneling(CalculationVariables& cv, BandToBandVisitor* visitor = nullptr);

// Everything one iteration of a carrier loop computes, in loop order: intraband tunnelling of
// the carrier, then contact tunnelling at the left and right contact, then band-to-band
// tunnelling. carrier 1 electrons, 0 holes, -1 both (electrons first; then the contacts in the
// order left and right electrons, left and right holes). For one carrier the other carrier's
// intraband and contact tunnelling follow its own, so that the tunnel currents of both carriers
// always describe the present state. Without band_to_band, all of it but band-to-band tunnelling;
// without contacts, all of it but tunnelling to the contacts.
void CarrierLoopTunnelling(CalculationVariables& cv, int carrier, bool band_to_band = true, bool contacts = true);

// Number of Jacobian elements of non-local tunnelling, of both carriers, that lie outside the
// tridiagonal band for the present state (0 in MIS mode). Only the carrier loops' sparse update
// can take such elements into account; the block-tridiagonal lumped and coupled loops cannot, and
// their step-size test then no longer tells a solved state. Leaves the tunnelling results of
// the present state in cv.
int FarTunnellingElements(CalculationVariables& cv);
// The number of rows (of both carriers) those elements lie in, the same way.
int FarTunnellingRows(CalculationVariables& cv);

// Sparse update setting of the electron (u) and hole (v) loops: 1 use the sparse update when
// far elements exist, 3 always, any other value never.
int sparse_mode_u(const ConvergenceParameters& c);
int sparse_mode_v(const ConvergenceParameters& c);
