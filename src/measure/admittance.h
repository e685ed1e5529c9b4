// Admittance spectroscopy: a capacitance-frequency curve turned into a defect spectrum.
//
// Defects whose emission rate e_t = nu(T) exp(-E_t / kT) exceeds the angular frequency follow the
// signal; the step of C(omega) at omega = e_t marks them. For every frequency of the curve
//     E_t = kT ln(2 nu(T) / omega),   nu(T) = nu0 (T / 300 K)^2,
// and the density from the derivative -omega dC/domega:
//     N_t(E_t) = -(V_d / (q W)) (1/kT) dC/dln(omega),   V_d = V_bi - V,   W = eps / C(f_W)
// (formula 0; formulas 1 and 2 correct for the band bending at the crossing point, Walter et al.,
// J. Appl. Phys. 80 (1996) 4411). The derivative dC/dln(omega) comes from sliding low-order
// least-squares polynomials over a window of points.
#pragma once

#include <vector>

#include "model/nwsettings.h"

struct CalculationVariables;

// kT at 300 K (eV), as the analysis takes it: kT = 0.0259 eV T / 300 K.
// The largest fitting window and polynomial order of the derivative.
inline constexpr int AS_MAX_WINDOW = 5;
inline constexpr int AS_MAX_ORDER = 2;

// The parameters of the analysis, as the admittance panel holds them.
struct ASParameters {
    double nu0 = 1e12;        // 1/s, attempt-to-escape frequency at 300 K
    int twoLevel = 0;         // 1: nu_a below the separating energy E_s, nu_b above it
    double nuA = 1e12;        // 1/s at 300 K
    double nuB = 1e12;        // 1/s at 300 K
    double Es = 0.5;          // eV
    double Vbi = 1.0;         // V, built-in voltage
    int VbiOfT = 0;           // 1: V_bi = E_g + kT ln r at each curve's temperature
    double Eg = 1.5;          // eV
    double r = 1e-6;          // (N_D/N_C)(N_A/N_V)
    double fW = 1e6;          // Hz: the capacitance at f_W gives the depletion width
    double Ex = 0.0;          // eV, energy offset of formulas 1 and 2
    int formula = 0;          // 0, 1, 2; any other value: N_t is -omega dC/domega (nF/cm2)
};

// One curve: n frequencies (Hz) and capacitances (nF/cm2) at temperature T (K) and bias V (V).
struct ASCurve {
    int n = 0;
    const double* f = nullptr;
    const double* C = nullptr;
    double T = 300.0;
    double V = 0.0;
};

// What the analysis leaves per point, and the depletion width it used.
struct ASResult {
    std::vector<double> Et;      // eV
    std::vector<double> Nt;      // cm^-3 eV^-1 (formulas 0..2), nF/cm2 otherwise
    std::vector<double> deriv;   // -omega dC/domega, nF/cm2
    double W = 0.0;              // cm
};

// The fitting window and orders of `nw` as the derivative uses them: the window within
// 2 .. AS_MAX_WINDOW, each order within 1 .. min(AS_MAX_ORDER, window - 1).
struct ASWindow {
    int points = 3;
    int orderMiddle = 2;
    int orderEdges = 1;
};
ASWindow BoundedWindow(const NWSettings& nw);

// dy/dx at every point by sliding polynomial fits (edge windows of order orderEdges through the
// first or last `points` points, inner windows of orderMiddle around the point). -1 without
// writing anything when n is not larger than the window.
int afgeleide(const double* x, const double* y, int n, const NWSettings& nw, double* deriv);

// The capacitance at f_W by log-linear interpolation in frequency, the end value outside the
// curve (a falling frequency list is read from its high end).
double CapacitanceAt(const ASCurve& curve, double fW);

// Analyses one curve with the permittivity and window of `nw`. Fails (-1) only on a curve
// without points or arrays.
int AnalyseASCurve(const ASCurve& curve, const ASParameters& p, const NWSettings& nw, ASResult& out);

// What the panel takes from the device: the attempt-to-escape frequency sigma v N of the chosen
// level, given at 300 K (the calculation's value times (300 K / T)^2, so that the analysis, which
// scales it with T^2, gives the device's own rate at every temperature), its prefactor, the gap at
// the chosen side, the density ratio r with its temperature coefficient, and V_bi = E_g + kT ln r.
struct ASDeviceValues {
    double nu0 = 0.0;    // 1/s at 300 K
    double xi = 0.0;     // 1/(s K^2): 2 nu0 / 300^2
    double Eg = 0.0;     // eV
    double r = 0.0;
    double beta = 0.0;   // mV/K
    double Vbi = 0.0;    // V at the calculation's temperature
};
// From the solved state cv (its parameter set 3 and mesh) and the layer, side, defect, level and
// carrier type of `nw`. -1 when cv has no parameter set, or the layer, defect or level names none
// of the device.
int ASValuesFromDevice(const CalculationVariables& cv, const NWSettings& nw, ASDeviceValues& out);
