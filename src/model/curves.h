// Arithmetic on sampled curves (abscissae g or x, ordinates y, n points): interpolation on a
// grid that may rise or fall, the closest grid index, cumulative integral and derivative on
// a non-uniform grid, series and parallel combination of two I-V curves and a relative
// squared deviation of one curve from another. None of these routines reports an error:
// what they do at the edges is part of their definition.
//
// A grid is taken as monotonic; whether it rises or falls is judged by its first and last
// values. The interpolators never extrapolate: outside the grid they hold the end ordinate.
#pragma once

double MathInterpolate(const double* y, double x, const double* g, int n);
double MathInterpolate_linlog(const double* y, double x, const double* g, int n);
double MathInterpolate_loglin(const double* y, double x, const double* g, int n);
double MathInterpolate_loglog(const double* y, double x, const double* g, int n);

// Index of the first table value closest to v; 0 for an empty table.
int MathClosestIndex(double v, const double* t, int n);

// F[i] = integral of y over [x[0], x[i]] from quadratics through neighbouring triples.
void MathIntegrate(double* F, const double* x, const double* y, int n);
// D[i] = dy/dx at x[i] from the quadratic through a neighbouring triple.
void MathDifferentiate(double* D, const double* x, const double* y, int n);

// Series connection on `count` currents spanning the common current range of the two
// curves: voltages V1(I) + V2(I). Outputs may be the same arrays as inputs.
void MathSeries(double* vout, double* iout, int count, const double* V1, const double* I1,
                int count1, const double* V2, const double* I2, int count2);
// Weighted parallel connection on `count` voltages spanning the common voltage range:
// currents a I1(V) + b I2(V), with non-positive weights settled first.
void MathParallel(double* vout, double* iout, int count, const double* V1, const double* I1,
                  int count1, const double* V2, const double* I2, int count2, double a, double b);

// Chi_square: sum (y1 - y2(x1))^2 / sum y1^2 over the points of curve 1 (measured) inside the
// common abscissa range; Chi_square_log: the same on the logarithms of the positive ordinates.
// When no point can be compared (no common range, or a zero denominator with a non-zero
// deviation) the result is CHI_SQUARE_NO_OVERLAP, the worst possible fit, rather than a
// division by zero.
inline constexpr double CHI_SQUARE_NO_OVERLAP = 1e99;
double Chi_square(const double* x1, const double* y1, int count1, const double* x2,
                  const double* y2, int count2);
double Chi_square_log(const double* x1, const double* y1, int count1, const double* x2,
                      const double* y2, int count2);

void swap(double& a, double& b);
void intswap(int& a, int& b);
