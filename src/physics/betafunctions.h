#pragma once

// Gamma and Beta functions needed by the "Beta function" grading law and by the
// layer-splitting operation of the structure editors.

// ln Gamma(x) for x > 0 (Lanczos series, relative error below 2e-10).
double gammaln(double x);

// Complete Beta function B(a, b) = Gamma(a) Gamma(b) / Gamma(a + b), a, b > 0.
double Beta_function(double a, double b);

// Continued fraction of the regularised incomplete Beta function I_x(a, b),
// evaluated by the modified Lentz method; best convergent for x < (a + 1)/(a + b + 2).
double betacf(double a, double b, double x);

// Regularised incomplete Beta function I_x(a, b); 0 for x <= 0 and 1 for x >= 1.
double IncompleteBeta(double a, double b, double x);
