// VORNA - one-dimensional thin-film device simulator
#pragma once

// Bernoulli function B(x) = x / (e^x - 1) and its derivative
//   B'(x) = ((e^x - 1) - x e^x) / (e^x - 1)^2,
// the weights of the Scharfetter-Gummel interval currents. x is a potential step in kT/q.
//
// Both are evaluated piecewise so that no exponential overflows (only e^x for x < 0 and
// e^-x for x > 0 are taken), no denominator vanishes, and the value stays accurate near 0:
//   B(0) = 1, B'(0) = -1/2, B(x) - B(-x) = -x, B(x) -> -x (x -> -inf), B(x) -> 0 (x -> +inf).
// A NaN argument yields NaN from both functions, so that a solve gone wrong shows in the weights
// and the iteration that uses them fails on its non-finite step. Neither keeps state nor
// allocates.

double Bern(double x);
double Bern_deriv(double x);
// Both at once, equal to the two calls bit for bit; where their forms share an exponential it
// is taken once.
void Bern_and_deriv(double x, double& b, double& d);
// Bern_and_deriv of x into b, d and of mx into mb, md, equal to the two calls bit for bit; where
// mx is exactly -x, the exponentials both forms take are taken once.
void Bern_and_deriv_both_ways(double x, double mx, double& b, double& d, double& mb, double& md);

// 1 for x > 0, -1 for x < 0, 0 otherwise.
int sign(double x);
