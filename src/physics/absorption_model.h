#pragma once

// Absorption spectra of pure materials and their interpolation, on plain arrays.

#include <vector>

#include "model/physical_constants.h"

// Marker of a wavelength entry that is not in use, and the test value for it.
inline constexpr double UNUSED_WAVELENGTH = 2e30;
inline constexpr double UNUSED_WAVELENGTH_TEST = 1e30;

// Fills w[0..n-1] with the automatic wavelength grid of a pure material with
// band-gap wavelength lambdaG (nm): dense just below the gap, coarse elsewhere,
// sorted ascending.
void AutomaticWavelengthGrid(double lambdaG, double* w, int n);

// The two-parameter absorption model, alpha = (A + B / hv) sqrt(hv - Eg) for
// hv > Eg and 0 below the gap, at the n wavelengths w (per metre when A and B are
// SI). Wavelengths closer than 1e-4 nm to their predecessor are separated first.
void AbsorptionModel(double lambdaG, double A, double B, double* w, double* a, int n);

// Value at x in a rising table (X, Y) of n points, logarithmic in Y between
// positive values; outside the table extrapolated only where the values fall
// towards the outside, else held at the end value; 0 for an empty table.
double LogInterpolateFromTable(double x, const double* X, const double* Y, int n);

// Band-gap-anchored interpolation between two pure spectra at composition y.
// The wavelength axis of each pure table is stretched so that the mixture's
// anchor lambdaC and band-gap wavelength lambdaG meet those of the pure material;
// the two values are combined as aA^(1-y) aB^y.
struct AlphaMixing {
    double lambdaGA, lambdaCA; // pure A: band-gap and anchor wavelengths, nm
    double lambdaGB, lambdaCB; // pure B
    double lambdaG, lambdaC;   // the mixture at composition y
    double y;
};
void MixAlphaSpectra(const AlphaMixing& mix, const double* w, double* out, int count,
                     const double* wA, const double* aA, int nA, const double* wB,
                     const double* aB, int nB);

// Whether both pure tables' wavelengths rise (none falls): then a search for a wavelength's
// interval may start from a nearby wavelength's and finds the same one.
bool TablesRise(const double* wA, int nA, const double* wB, int nB);

// Where each table's interval was last found (-1: none yet).
struct MixingHints {
    int a = -1, b = -1;
};

// The logarithms of the positive values of the two pure tables (LogsOfTable), for interpolations
// that would take them again and again; null: taken at each interpolation.
struct TableLogs {
    const double* a = nullptr;
    const double* b = nullptr;
};
// logs[i] = std::log(Y[i]) for every positive Y[i] (0 for others, never read).
void LogsOfTable(const double* Y, int n, std::vector<double>& logs);
// MixAlphaSpectra at the one wavelength lambda (the same number), each table's interval searched
// from the hints, which keep the intervals found: for tables that rise (TablesRise) alone; for
// others the hints are to stay at -1.
double MixedAlphaNear(const AlphaMixing& mix, double lambda, const double* wA, const double* aA, int nA,
                      const double* wB, const double* aB, int nB, MixingHints& hints, const TableLogs& logs = {});
