#pragma once

// Optical capture cross sections of bulk defect levels: from files or from the
// photo-ionisation model, and put onto the wavelengths of the spectrum.

#include "model/calcrecords.h"
#include "model/parameters.h"

// The tables of both records of every level of parameter set 1: with subgapLight 1 and the
// record enabled, from the model or the file the record names; otherwise empty. Every table of
// `out` is rewritten; set 1 is only read. T is the temperature (K) of the threshold energies.
// False when a file named by a record gave no data (its reader said why): its table stays empty,
// and a calculation must not go on as if the level captured no light.
bool ReadOpticalCaptureParameters(const InputParameters& set1, double T, int subgapLight, OpticalCaptureTables& out);
// The record's table from the file it names; false when the file named gives no data.
bool ReadOpticalCaptureParametersFromFile(OpticalCaptureProperties& record);
// 50 points from hc/Emax up to the threshold wavelength hc/Eth; none when Eth > Emax.
void ReadOpticalCaptureParametersFromModel(double Eth, OpticalCaptureProperties& record);
// Keeps the spectrum wavelengths inside the record's table, with the cross
// sections interpolated there, and the spectrum index of the first one.
void InterpolateOpticalCaptureProperties(OpticalCaptureProperties& record, const double* w, int count);
