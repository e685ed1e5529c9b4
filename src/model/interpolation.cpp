#include "model/interpolation.h"

#include <cmath>

namespace {

bool rises_strictly(const double* x, int n)
{
    for (int i = 1; i < n; ++i)
        if (!(x[i - 1] < x[i])) return false;
    return true;
}

// Straight line through (x[a], y[a]) and (x[b], y[b]) at t.
double line(const double* x, const double* y, int a, int b, double t)
{
    return (y[a] * (x[b] - t) + y[b] * (t - x[a])) / (x[b] - x[a]);
}

// First i >= 1 with x[i] not below t (t inside the table and above x[0]).
int segment(const double* x, int n, double t)
{
    int i = 1;
    while (i < n - 1 && x[i] < t) ++i;
    return i;
}

// exp of the straight line through (x[a], ln y[a]) and (x[b], ln y[b]) at t;
// 0 when either ordinate is 0 or negative.
double log_line(const double* x, const double* y, int a, int b, double t)
{
    if (y[a] <= 0.0 || y[b] <= 0.0) return 0.0;
    return std::exp((std::log(y[a]) * (x[b] - t) + std::log(y[b]) * (t - x[a])) / (x[b] - x[a]));
}

} // namespace

int LinInterp(const double* x, const double* y, int n, double abscissa, double& value)
{
    value = 0.0;
    if (n < 1) return INTERP_NO_POINTS;
    if (!rises_strictly(x, n)) return INTERP_NOT_RISING;
    if (abscissa < x[0] || abscissa > x[n - 1]) {
        if (n == 1)
            value = y[0];
        else if (abscissa < x[0])
            value = line(x, y, 0, 1, abscissa);
        else
            value = line(x, y, n - 2, n - 1, abscissa);
        return INTERP_EXTRAPOLATED;
    }
    if (abscissa == x[0]) {
        value = y[0];
        return INTERP_OK;
    }
    const int i = segment(x, n, abscissa);
    value = line(x, y, i - 1, i, abscissa);
    return INTERP_OK;
}

int LogInterp(const double* x, const double* y, int n, double abscissa, double& value,
              std::string& message)
{
    message = "Error in LogInterp: unknown error";
    value = 0.0;
    if (n < 1) {
        message = "Error in LogInterp: number of points is smaller than 1";
        return INTERP_NO_POINTS;
    }
    if (!rises_strictly(x, n)) {
        message = "Error in LogInterp: x array does not rise monotonically";
        return INTERP_NOT_RISING;
    }
    if (abscissa < x[0] || abscissa > x[n - 1]) {
        message = "Warning from LogInterp(): x value is outside interval, extrapolation!";
        if (n == 1) {
            value = y[0];
        } else if (abscissa < x[0]) {
            if (y[0] <= 0.0 || y[1] <= 0.0)
                value = 0.0;
            else if (y[1] < y[0])
                value = y[0];
            else
                value = log_line(x, y, 0, 1, abscissa);
        } else {
            if (y[n - 1] <= 0.0 || y[n - 2] <= 0.0)
                value = 0.0;
            else if (y[n - 2] < y[n - 1])
                value = y[n - 1];
            else
                value = log_line(x, y, n - 2, n - 1, abscissa);
        }
        return INTERP_EXTRAPOLATED;
    }
    // Inside the table negative ordinates elsewhere do not matter: only the two ends of
    // the segment are used.
    if (abscissa == x[0]) {
        value = y[0] > 0.0 ? y[0] : 0.0;
    } else {
        const int i = segment(x, n, abscissa);
        value = log_line(x, y, i - 1, i, abscissa);
    }
    message = "LogInterp executed successfully";
    return INTERP_OK;
}
