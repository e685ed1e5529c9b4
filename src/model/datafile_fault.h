// Whether a data file that is there can serve as a file of its kind. A file that cannot (no data
// point, abscissae that do not rise, a value its quantity cannot take) is treated wherever it is
// named as a file that is not there: refused where it is chosen, replaced by its fall-back where a
// problem refers to it.
#pragma once

#include <string>

#include "model/quantities.h"

// Why the file (its name completed already) cannot serve as a file of `kind`, or "" when it can:
// "it holds no data point", "its wavelengths do not rise (...)", "a transmission of 5 (point 3) lies
// outside 0 to 1", "a value of -1e+22 (point 2) lies outside what Na takes (...)". The values of a
// filter are fractions; those of a grading file are held to the range of `quantity` (SI values,
// whose ranges are those of the user's units: a sign or a fraction), where it is given. Reports
// nothing: its caller says what the file lacks.
std::string DataFileFault(const std::string& path, int kind, const DeviceQuantity* quantity = nullptr);
