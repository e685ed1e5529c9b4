#pragma once

// Optical capture cross sections of bulk defect levels: from files or from the
// photo-ionisation model, and put onto the wavelengths of the spectrum.

#include "model/calcrecords.h"
#include "model/parameters.h"

// The tables of both records of every level of parameter set 1: with subgapLight 1 and the
// record enabled, from the model or the file the record names; otherwise empty. Every table of
// `out` is rewritten; set 1 is only read. T is the temperature (K) of the threshold energies.
void ReadOpticalCaptureParameters(const InputParameters& set1, double T, int subgapLight, OpticalCaptureTables& out);
void ReadOpticalCaptureParametersFromFile(OpticalCaptureProperties& record);
// 50 points from hc/Emax up to the threshold wavelength hc/Eth; none when Eth > Emax.
void ReadOpticalCaptureParametersFromModel(double Eth, OpticalCaptureProperties& record);
// Keeps the spectrum wavelengths inside the record's table, with the cross
// sections interpolated there, and the spectrum index of the first one.
void InterpolateOpticalCaptureProperties(OpticalCaptureProperties& record, const double* w, int count);
