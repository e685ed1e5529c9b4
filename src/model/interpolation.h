// Interpolation of one value in a table (x[i], y[i]) with strictly rising abscissae:
// linear (`LinInterp`) or linear in x and logarithmic in y (`LogInterp`), for quantities
// that span decades. Outside the table both extrapolate and say so by their result.
#pragma once

#include <string>

// Result codes of the table interpolators.
inline constexpr int INTERP_OK = 1;            // interpolated inside the table
inline constexpr int INTERP_NO_POINTS = -1;    // fewer than 1 point; value 0
inline constexpr int INTERP_EXTRAPOLATED = -2; // abscissa outside [x[0], x[n-1]]
inline constexpr int INTERP_NOT_RISING = -3;   // abscissae do not rise strictly; value 0

int LinInterp(const double* x, const double* y, int n, double abscissa, double& value);

// Also writes a one-line account of what it did into `message`. Extrapolation only lets
// the value fall away from the table: where the end segment would make it grow, the end
// value is held.
int LogInterp(const double* x, const double* y, int n, double abscissa, double& value,
              std::string& message);
