#pragma once

// The illumination spectrum of a working point and the filters of the two contacts.

#include <vector>

#include "model/parameters.h"
#include "model/workpoint.h"
#include "model/generation_record.h"

// Reads the working point's spectrum file (or makes the two-point dark spectrum),
// merges the cut-off wavelengths into it when the cut-off is on, and writes the
// total power, the power within the cut-off window and the power after the
// neutral-density filter into the working point. Returns the number of points;
// 0 or less when the spectrum file gave no data or holds a point that is no light
// (a wavelength not above 0, a negative power): reported naming the file, arrays
// emptied, and the stage noted as failed, so that no other spectrum stands in.
int bepaal_spectrum(WorkPoint& workPoint, std::vector<double>& wavelengths, std::vector<double>& power);

// Merges the three cut-off points placed at indices n, n+1 and n+2 into the n
// file points, keeping the power of every bin; sets count to the points kept.
void SpectrumInterpolation(std::vector<double>& w, std::vector<double>& p, int n, int& count);

// Both contact filters at every spectrum wavelength, as the fraction that passes
// into the device at the entrance and the fraction sent back at the far contact.
// Returns 1, or 0 when a filter file gave no data (reported). A filter file whose
// wavelengths do not rise describes no curve: the contact's filter value serves at every
// wavelength instead, reported once in a run. `lightUsed` false: the record's spectrum
// gives no light to the calculation (a dark working point), and a filter file that does
// not cover its wavelengths, or that cannot serve, is not reported.
int BerekenFilterSpectra(GenerationParameters& gp, const InputParameters& set1, bool lightUsed = true);
// The percentages of a filter file interpolated at the count wavelengths w; outside the
// file's wavelengths extrapolated along its first or last two points, held in 0..100.
// That is reported once per call, naming the file's and the wavelengths' ranges, where
// `lightUsed`. Returns 1 when the file gave data, 0 when it gave none, and -1 (nothing
// reported, nothing written to out) when its wavelengths do not rise strictly.
int ReadFilterValues(const std::string& file, double* out, int count, const double* w, bool lightUsed = true);
// role 0 entrance, 1 back. A contact without a filter gets the value everywhere.
void CalculateFilterValues(int present, int transmission, int role, double value, double* array, int count);
