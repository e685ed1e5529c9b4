#pragma once

// Optical capture cross sections of bulk defect levels: from files or from the
// photo-ionisation model, and put onto the wavelengths of the spectrum.

#include "model/parameters.h"

// Fills or resets both records of every level of parameter set 1 (subgapLight 1 and
// the record enabled: from the model or the file; otherwise emptied to defaults).
// T is the temperature (K) of the threshold energies.
void ReadOpticalCaptureParameters(InputParameters& set1, double T, int subgapLight);
void ReadOpticalCaptureParametersFromFile(OpticalCaptureProperties& record);
// 50 points from hc/Emax up to the threshold wavelength hc/Eth; none when Eth > Emax.
void ReadOpticalCaptureParametersFromModel(double Eth, OpticalCaptureProperties& record);
// Keeps the spectrum wavelengths inside the record's table, with the cross
// sections interpolated there, and the spectrum index of the first one.
void InterpolateOpticalCaptureProperties(OpticalCaptureProperties& record, const double* w, int count);
