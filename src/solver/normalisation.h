// VORNA - one-dimensional thin-film device simulator
#pragma once

// Parameter set 3: the device in normalised units and the scales of the normalisation.
//   length L = sum of the layer thicknesses (m); D = largest carrier diffusion constant
//   (m^2/s); time L^2/D; velocity D/L; per layer a density scale
//   N_i = max over its two edges of max(n_intrinsic, |Nd - Na|),
//   n_intrinsic = sqrt(Nc Nv exp(-Eg/kT)) (Nc, Nv at T), evaluated in logarithms so that a
//   wide gap at low temperature does not underflow to 0;
//   Poisson factor eps0 eps_r Vt / (q N_i L^2) with eps_r the mean of the layer's edges.
// kT = Vt = kThermalEnergy300 T/300 (eV, V).

#include "model/parameters.h"
#include "model/workpoint.h"
#include "model/calcrecords.h"

// Returns exp(x) for x < 0, else 1: the share of carriers that pass an interface whose band
// step (over kT) is x.
double ThermionicFunction(double x);

// Rebuilds set3 with its scales from set1 at temperature T (K). wavelengths (may be null, count
// 0) is the spectrum on which optical-capture tables are resampled. set3 refers to set1's device
// (its grading laws and files) from then on, and takes T as its working-point temperature.
// The device's grading files are read here, so that no solve reads a file.
// Returns 0, or -1 when a layer's density scale cannot be represented (zero, not finite, or
// beyond double range); the scale is then replaced by a finite stand-in so that nothing
// downstream divides by zero, and the problem is reported through the error reporter; -2 when a
// grading file gave no data or its abscissae do not rise (reported; such a profile is left
// as it was or is 0, as when it is evaluated).
int parameterset1_to_3(const InputParameters& set1, CalculationParameters& set3, double T,
                       const double* wavelengths, int count);

// Start-up: empties the optical-capture tables of set 3 and builds it from set 1 at the
// working point's temperature without a spectrum.
void InitialiseCalculationParameters(CalculationParameters& set3, const InputParameters& set1,
                                     const WorkPoint& workPoint);

// Releases nothing: set 3 holds only values.
void FreeCalculationParameters(CalculationParameters& set3);
