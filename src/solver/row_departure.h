// VORNA - one-dimensional thin-film device simulator
#pragma once

// How far the rows of one discretised equation depart from holding at a state: each row's residual
// divided by the sum of the magnitudes of its own terms, and the row that departs most. The
// equations' own loops and the check of a whole state (solution_check.h, where the tolerances
// below are measured and explained) judge rows this one way.

struct CalculationVariables;

// The row of one equation that departs most.
struct RowDeparture {
    double departure = 0.0;  // |residual| / (sum of the magnitudes of its terms); infinite: not a number
    int point = -1;          // its mesh point; -1: no row
    double at = 0.0;         // um, the position of that point
    int layer = -1;          // the layer that holds it, 0 at the left contact (the first at an interface); -1: no row
};

// Largest departure of a row of a solution, of Poisson's equation and of the continuity equations.
inline constexpr double kPoissonTolerance = 1e-2;
inline constexpr double kContinuityTolerance = 1e-3;
constexpr double EquationTolerance(int equation) { return equation == 0 ? kPoissonTolerance : kContinuityTolerance; }
// What a flux of Poisson's equation is counted with besides its own size (kT times its coefficient),
// and a carrier flux (a fraction of |u0| + |u| at either end, what the variables resolve).
inline constexpr double kPotentialResolution = 1.0;
inline constexpr double kCarrierResolution = 1e-6;

// The row of F (n residuals) and M (the sizes of their terms) that departs most: a row without terms
// whose residual is 0 departs by 0, one with a residual but no terms, or with anything not a number,
// infinitely. D is working space of n doubles. O(N).
RowDeparture WorstRow(const CalculationVariables& cv, const double* F, const double* M, double* D, int n);
