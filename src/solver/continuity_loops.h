// VORNA - one-dimensional thin-film device simulator
// The element-wise loops of the carrier rows and of their elimination: plain `for` loops over
// arrays that call one per-row kernel, and that the compiler vectorises (this file's build asks for
// it, for SSE2 and for AVX2 through target_clones). Under ISO C++ rules (no contraction into fused
// multiply-adds, no reordered sums) every row gets exactly the bits the kernel gives it alone. The
// definitions live in continuity_loops_body.h, which tests/solver builds a second time with
// vectorisation off to compare the two bit for bit.
#pragma once

#include <cstdint>

// What the rows inside a layer read, by mesh point: row j's own values at index j, its neighbours'
// at j-1 and j+1, Br at j+1 (the flux to the right of row j), the interval differences dl (to the
// left neighbour) and dr (to the right one) at j. G may be null (no generation).
// var and off (the carrier variable and its offset) and resolution serve InteriorRowSizes alone.
struct InteriorRowInputs {
    const double *h, *D, *boltz, *coef, *G, *R, *Jt, *btb_add, *btb_sub, *Bl, *Br, *R_own, *dl, *dr;
    double Dbar;
    const double* var = nullptr;
    double off = 0.0;
    double resolution = 0.0;
    const double* R_oth = nullptr;  // dR/d(other carrier's variable)
    const double* other = nullptr;  // the other carrier's variable ...
    double other_off = 0.0;         // ... and its offset
};

namespace continuity_loops {

// Rows first..last inside a layer: the residual into F[j] (F may be null) and minus the row's
// derivatives by the carrier's own variable into J[3j .. 3j+2] (sub, main, super), its excess into
// excess[j].
void InteriorRowsToMatrix(const InteriorRowInputs& in, int first, int last, double* F, double* J,
                          double* excess);

// Rows first..last inside a layer: the residual into F[j] and the sum of the magnitudes of the row's
// terms into M[j], each flux counted with `resolution` times the carrier variables (with their
// offset) at its ends, and the rate with what those variables at the point resolve of it (its
// derivatives times `resolution` times them): near equilibrium the net rate is a small difference
// of capture and emission.
void InteriorRowSizes(const InteriorRowInputs& in, int first, int last, double* F, double* M);

// Each of rows 0..n-1 of a tridiagonal matrix stored three doubles a row (J) scaled, with its
// right-hand side F, by its largest entry (F included) when that is neither zero nor infinite.
// With excess given, s[i] receives excess[i] scaled alike, and the result tells whether every row
// is (sub <= 0, main, super <= 0) with main equal to excess - sub - super to rounding and an excess
// not negative beyond a trace (1e-12 of the main entry); both are judged on the rows as they come.
// Without excess (null) s is not touched and the result is true.
bool ScaleRows(double* J, double* F, const double* excess, double* s, int n);


// The carrier differences across the intervals (k, k+1), k = first..last-1, each with the bits
// u_difference (electrons; level phi_n) or v_difference (holes; level phi_p) gives it asked from the
// interval's right point: right[k] = x_(k+1) - x_k, formed as 2 sqrt((off + x_k)(off + x_(k+1)))
// sinh(step / 2) where both are positive and the level step exceeds 1e-4 in size. The same
// difference asked from the left point is exactly its negative (the product is symmetric, sinh is
// odd) unless it is zero or NaN: left[k+1] = -right[k], and the count returned is that of the
// intervals whose left[k+1] is to be formed afresh. product and step are working arrays (by
// interval).
std::int64_t IntervalDifferences(bool electrons, const double* x, const double* level, double off, int first,
                                 int last, double* right, double* left, double* product, double* step);

// How many of values[first..last] are zero, infinite or NaN (not usable as a pivot).
std::int64_t CountUnusable(const double* values, int first, int last);

// delta[0..n-1] multiplied by damping; how many of the products are infinite or NaN.
std::int64_t DampSteps(double* delta, double damping, int n);

}  // namespace continuity_loops
