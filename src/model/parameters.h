// Numerical settings of a calculation, the record of their defaults and parameter set 1 (the
// problem's names, numerical settings and device in SI units).
#pragma once

#include <array>
#include <string>

#include "model/nwsettings.h"
#include "model/records.h"

struct ConvergenceParameters {
    double clamp_psi = 0.5;         // final limit of the potential step per iteration (kT); see clampingMode
    double clamp_p = 0.5;           // the same for the step of the hole quasi-Fermi level EFp (kT)
    double clamp_n = 0.5;           // the same for the step of the electron quasi-Fermi level EFn (kT)
    double clampInitial = 10.0;     // clamp limit at iteration 0, ramped linearly to the final limit (kT)
    int maxiter = 1000;             // most outer (enveloping) iterations of one DC solve
    double termination_psi = 0.001; // the potential loop has converged when its largest step is at most this (kT)
    double termination_Fn = 0.001;  // the electron loop: largest EFn step at most this (kT)
    double termination_Fp = 0.001;  // the hole loop: largest EFp step at most this (kT)
    // Sub-gap light: the occupation rounds end when the largest relative change of the occupations and
    // the optical emission rates is at most this.
    double ipvTolerance = 1e-9;
    double currentTolAbs = 1e-6;    // lower bound of the outer loop's current tolerance (mA/cm2)
    // Current tolerance relative to |J|: after a quarter of maxiter the outer loop also ends when the terminal
    // current J repeats that of the iteration before within max(currentTolRel |J|, currentTolAbs).
    double currentTolRel = 1e-5;
    double extractionLimitSmall = 1e-15;   // absolute tolerance of the current extraction (mA/cm2)
    // Relative tolerance of the current extraction: the total current counts as uniform when its spread
    // about the median is at most max(extractionLimitSmall, extractionLimit |median|).
    double extractionLimit = 1e-6;
    // Non-zero: the contact and interface rows of the Poisson and continuity equations take the charge and net
    // recombination of their half intervals (weights 3/8 at the point, 1/8 at its neighbour); 0: left out.
    int boxWeights = 1;
    // The metastable update has converged when the largest relative change of the transitions' fractions and
    // of their levels' occupations over one round is below this.
    double termination_Meta_full = 0.001;
    int maxmetaiter_full = 250;     // most rounds of the metastable update at the initial working point
    // 1: the metastable rounds are damped by clamp_meta until they converge, then finish undamped;
    // 0: every round takes the target fractions at once.
    int usemetaclamping = 0;
    double clamp_meta = 0.01;       // damping exponent of a damped metastable round: f <- f (F_target / f)^clamp_meta
    int defectdiscretisations = 7;  // energy points of a distributed defect level (1..MAX_ENERGY_POINTS)
    // How two relative masses combine into a tunnelling mass: 0 the smaller, 1 the larger, 2 arithmetic mean,
    // 3 geometric mean, 4 reduced mass (other values as 0).
    int TunnelMassChoice = 0;
    double widthtail = 7.0;         // energy span of the grid of a band tail, in characteristic energies
    double widthgauss = 6.0;        // energy span of the grid of a gaussian level, in characteristic energies
    // Scope of the four switches below: 0 all layers, interfaces and contacts; 1 none (all switched off);
    // 2 individual, as set per layer, interface, defect and contact in the editors.
    int applyTunnelPaths = 2;
    int TunnelBtoB_allowed = 0;       // 1: band-to-band tunnelling, in the layers whose tunnelling switch is on
    int Tunneliface_allowed = 0;      // 1: tunnelling to interface defects that allow it
    int Tunnelintraband_allowed = 0;  // 1: intraband tunnelling across the barriers of interfaces and layers
                                      // that allow it
    int Tunnelcontact_allowed = 0;    // 1: tunnelling to the contacts that allow it
    int switchIteration = 10;       // scheme 14: outer iterations before this one use scheme 11, later ones 13
    // Most iterations of each sub-loop: {potential alone (equilibrium), potential, electrons, holes}.
    std::array<int, 4> subLoopMaxiter = {1000, 1000, 1000, 1000};
    int ipvMaxiter = 50;            // most rounds of the occupation iteration under sub-gap light
    // Iteration scheme of the DC solve: 11 psi, EFn and EFp one after the other; 12 psi, then (EFn, EFp)
    // coupled; 13 (psi, EFn, EFp) fully coupled; 14 scheme 11 until switchIteration, then 13.
    int iterationMethod = 11;
    int workingMethod = 11;         // not used: the DC iteration keeps the scheme in effect in its own record
    // Clamping of the updates: 0 none; 1 the whole update scaled down (carriers: direct clamp of the relative
    // change of u or v, without ramp); 2 each value clipped; 3 the whole update scaled down; 4 soft clip.
    int clampingMode = 1;
    int clampRamp = 10;             // iterations over which the limit ramps from clampInitial to the final clamp
    // Action when a sub-loop reaches its limit, {potential, electrons, holes, spare}: 1 failure with a message,
    // 2 failure without one, 3 message and the result accepted, other values the result accepted silently.
    std::array<int, 4> subLoopMessageMode = {2, 2, 2, 2};
    int sparsePsi = 1;              // sparse-element handling of the potential loop: set on the panel, not read
    // Use of the far Jacobian elements of non-local tunnelling in the electron and hole loops: 1 the sparse
    // update when such elements exist, 3 always, other values never.
    int sparseUV = 1;
    std::array<double, 3> damping = {1.0, 1.0, 1.0};   // factor on each step, {potential, electrons, holes}
    double alpha = 1.0;   // uvDefinition 1: u0 = gamma e^(alpha beta V/Vt), v0 = gamma e^(-alpha (1-beta) V/Vt)
    double beta = 1.0;              // uvDefinition 1: the share of alpha V/Vt that goes to u0 (see alpha)
    double gamma = 1.0;             // scale of both offsets u0 and v0 (both forms)
    // Offsets of the carrier variables (u + u0 = e^Fn, v + v0 = e^-Fp): 1 the exponential form (alpha, beta,
    // gamma); 0 the logistic form u0 = gamma / (1 + e^(-V/Vt)), v0 = gamma / (1 + e^(V/Vt)).
    int uvDefinition = 1;
    // 1: the cell panel shows the choice of the voltage and current references; 0: hidden, and reset to
    // the voltage applied to -1 and cell reference 1.
    int allowReferenceChange = 1;
    // 1: the Fermi level of a flat-band contact follows from the charge in the layer's doping and defects;
    // otherwise from the net doping alone.
    int chargeInFlatband = 1;
    // 1: batch steps that change only V, f, Rs or Gsh start from the previous working point.
    int numericalSwitch = 1;
    double recordVoltageMax = 2.0;    // maximum voltage when recording solar-cell characteristics (V)
    double recordVoltageStep = 0.02;  // minimum voltage increment when recording solar-cell characteristics (V)
    // Intraband tunnelling: a path counts only when its barrier rises more than this above the tunnelling
    // energy somewhere along it (kT).
    double tunnelEnergyLimit = 2.0;
    int recalculateMesh = 1;        // 1: adaptive mesh, re-meshed during the DC iteration; 0: fixed mesh
    // Most successive re-meshes that keep the outer loop going while nothing else moves.
    int maxMeshChanges = 10;
    // Re-meshing: an interval across which e^psi, u + u0, v + v0 (or G, R above their limits) change by this
    // ratio or more is split.
    double maxNeighbourRatio = 1.6;
    // Re-meshing: a point not of the initial mesh whose ratios to its two neighbours multiply to at most this
    // is removed.
    double minNeighbourRatio = 1.05;
    // Re-meshing: the generation profile counts in the neighbour ratios only where q G L exceeds this (uA/cm2).
    double generationLimit = 1.0;
    double recombinationLimit = 0.001;  // the same for |R|, the net recombination (uA/cm2)
};

// The defaults of the numerical, illumination, quantum-efficiency and N(W) settings, with the
// three flags that say whether the user departed from them. The record's one instance is the
// global DefaultParameters.
struct DefaultParametersRecord {
    ConvergenceParameters convergence;
    int illuminationSide = 1;
    int cutoffOn = 0;
    double cutoffShort = 200.0;
    double cutoffLong = 2000.0;
    int qeMode = 1;
    double intensity = 1.0;
    double qePower = 1.0;
    double qePhotons = 3e22;
    NWSettings nw;
    int numericalSettingsUnchanged = 1;
    int mottSchottkySettingsUnchanged = 1;
    int convergenceSettingsUnchanged = 1;
};

// Parameter set 1.
struct InputParameters {
    std::string problemname;
    std::string problempath;
    ConvergenceParameters conv;
    CellParameters cellParas;
};

void SetDefaultValues();
void InitialiseConvergenceParameters(ConvergenceParameters& settings);
void InitialiseInputParameters(InputParameters& set);

