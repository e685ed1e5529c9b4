// VORNA - one-dimensional thin-film device simulator
#pragma once

// Newton update of one continuity equation whose Jacobian holds, besides its tridiagonal band,
// far elements of non-local tunnelling. The system is factorised without pivoting in envelope
// (profile) storage: every row keeps its part of the lower factor and every column its part of
// the upper factor from the first far element to the band, so the fill-in of the elimination is
// exactly what is stored and nothing is formed densely. The unknowns are eliminated in their order
// or in the opposite one, whichever stores the smaller envelope (a contact coupled to many points
// is eliminated last).

#include "model/iteration_scratch.h"
#include "model/structures.h"

struct CalculationVariables;

// Solves (jac + far elements) delta = r for cv's n_points unknowns. The far elements are
// values[k] at (pairs[2k], pairs[2k+1]), k < n, as handed over by the sparse list (sorted,
// unique, off the band by two or more, with a mirror for every element); elements next to the
// diagonal are added to the band, a pattern without mirrors is given zero mirrors. Returns 0
// with delta filled, -1 when the mesh has no points, an element lies outside the mesh or a
// pivot is zero or not a number (reported through LUDecompositionError, which shows nothing).
// jac, r, values and pairs are only read. The working arrays are work's, kept by the loop that
// updates again and again; what an earlier solve left in them does not change the result.
int bereken_delta_u_of_v_Gummel_sparse(const CalculationVariables& cv, const TriMatrix& jac, const double* r,
                                       const double* values, const int* pairs, int n, double* delta,
                                       EnvelopeWork& work);

// The same on plain arrays: N unknowns, band a (coefficient of j-1), b (diagonal), c (j+1).
int SparseEnvelopeSolve(int N, const double* a, const double* b, const double* c, const double* r,
                        const double* values, const int* pairs, int n, double* delta, EnvelopeWork& work);
// With working arrays of its own, for a single solve.
int SparseEnvelopeSolve(int N, const double* a, const double* b, const double* c, const double* r,
                        const double* values, const int* pairs, int n, double* delta);
