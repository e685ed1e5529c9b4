// The quantum-efficiency sweep: at every wavelength of a linear grid a monochromatic probe beam is
// added to the bias light of the working point, the device is solved again in steady state, and
// the quantum efficiency is the change of the terminal current per incident probe photon:
//
//     QE = (J - J_bias) * (-1000 * sign) / (q * N_probe)     [%]
//
// with J in mA/cm2 (x 10 to A/m2, x 100 to percent), N_probe in photons m^-2 s^-1 counted before
// the filter of the illuminated contact, and sign +1 when the short-circuit current is negative
// (so that a probe driving the current the way the short-circuit current flows counts positive).
//
// Three generation records take part: the bias light (the state's gp_bias, read only), the probe
// (one non-zero line on the probe grid) and their total on the union of both wavelength grids,
// from which the solver takes its generation. A probe line at a bias wavelength shares that
// wavelength's entry of the total.
#pragma once

#include <string>
#include <vector>

#include "measure/sweephooks.h"
#include "solver/solve_report.h"

struct CalculationVariables;
struct GenerationParameters;
struct InputParameters;
struct SweepAction;

// total := the sorted union of the wavelengths of a and b (equal values, bit for bit, once); its
// power and incoming fluxes are sized to match and left to the caller. Two empty records make the
// total an empty record with the default settings.
void AddSpectra(const GenerationParameters& a, const GenerationParameters& b, GenerationParameters& total);
// Adds power (W/m^2) to the first entry of gp at exactly this wavelength; none: nothing changes.
void AddPower(GenerationParameters& gp, double lambda, double power);
// Every incoming flux of total := the sum of the incoming fluxes of the probe and bias entries of
// exactly its wavelength (0 when there are none).
void AddIncomingFluxes(CalculationVariables& cv, const GenerationParameters& probe, const GenerationParameters& bias,
                       GenerationParameters& total);

// What the sweep takes from its caller besides the state and the sweep setting.
struct QESweepSetup {
    int sign = 1;                                       // +1: the short-circuit current is negative
    double shownVoltage = 0.0;                          // V, the working point as the user reads it
    double voltageSign = 1.0;                           // shown voltage = internal voltage x voltageSign
    const CalculationVariables* workPoint = nullptr;    // the working point, solved on its own mesh
    InputParameters* set1 = nullptr;                    // the device in SI units: filters, optical capture
    int generationFromFile = 0;                         // 1: the bias generation comes from a file
    double biasLightCurrent = 0.0;                      // mA/cm2, the bias light's ideal current; 0 in the dark
    // The DC solve; by default under light, taken further by the stepping's ways where the loops lose
    // the state.
    SolveReport (*solve)(CalculationVariables& cv) = nullptr;
};

// What the sweep hands back for storing and drawing: n entries each, zero beyond the computed ones.
struct QESweepResult {
    std::vector<double> lambda;   // nm
    std::vector<double> hv;       // eV
    std::vector<double> qe;       // %
    int n = 0;                    // points asked for
    int nc = 0;                   // points computed (always the first ones of the grid)
    int failed = 1;               // 1: the state was marked failed or a wavelength did not converge
    bool stopped = false;         // the control stopped (or quit) the sweep between two wavelengths
    std::string failure;          // the message of a convergence failure (reported already)
    // Where the mesh first could not follow a state of the sweep (at: the wavelength in nm; a
    // reference at the start counts for the first wavelength, whose QE is the first it affects).
    MeshFull meshFull;
};

// Runs the sweep on cv, which holds the working point solved under the bias light, with gp and
// gp_bias pointing at the bias record. The working point is solved again on its own mesh under the
// bias light alone, and every wavelength starts from that reference and is solved on the same mesh
// (the mesh is held through the sweep): its current difference to the reference is then the
// probe's alone. Each solve goes on, at terminations ten times tighter each, until its current is
// known to 1e-4 of the probe's photon current q N (the reference: of the smallest probe's); a
// wavelength whose difference is not known so even at the finest termination is a convergence
// failure. cv's generation links and the calculation's terminations are restored on every way out.
// Before every wavelength but the first (the caller pauses before the sweep) the control is asked
// whether to go on. Returns 1 when the sweep ran (in full or cut by a convergence failure), 0 when
// it was refused (fewer than two or more than the sweep capacity of points, no working point to
// start from, or a probe whose photons at some wavelength the QE settings' check refuses) or
// stopped by the control (`stopped` set), 2 when the control quits. Failures are reported through
// the error reporter.
int calcqe(CalculationVariables& cv, SweepAction& sweep, const QESweepSetup& setup, SweepControl& control,
           QESweepResult& result);
