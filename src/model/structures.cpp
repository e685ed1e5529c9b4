/*
 * Builds zero-filled vectors, block rows and tridiagonal matrices, and empties them again. The u-v
 * and psi-u-v forms delegate to the row routines, so one size rule and one way of releasing serve
 * them all.
 */
#include "model/structures.h"

namespace {

std::size_t count(int n)
{
    // Unguarded, a negative n would convert to a huge unsigned size and the vector constructor
    // would throw.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

} // namespace

Vector vector(int n) { return Vector(count(n), 0.0); }
Vector2x1 vector_2x1() { return {0.0, 0.0}; }
Vector3x1 vector_3x1() { return {0.0, 0.0, 0.0}; }
Matrix2x2 matrix_2x2() { return {}; }
Matrix3x3 matrix_3x3() { return {}; }
RowOf2x1Vectors row_of_2x1_vectors(int n) { return RowOf2x1Vectors(count(n), Vector2x1{}); }
RowOf2x2Matrices row_of_2x2_matrices(int n) { return RowOf2x2Matrices(count(n), Matrix2x2{}); }
RowOf3x1Vectors row_of_3x1_vectors(int n) { return RowOf3x1Vectors(count(n), Vector3x1{}); }
RowOf3x3Matrices row_of_3x3_matrices(int n) { return RowOf3x3Matrices(count(n), Matrix3x3{}); }
UvRow uv_row(int n) { return UvRow{row_of_2x1_vectors(n)}; }

UvTriMatrix uv_trimatrix(int n)
{
    // Each band gets n blocks, so index i means the same mesh point in all three; lower[0] and
    // upper[n-1] have no neighbour.
    return UvTriMatrix{row_of_2x2_matrices(n), row_of_2x2_matrices(n), row_of_2x2_matrices(n)};
}

PhiuvRow Phiuv_row(int n) { return PhiuvRow{row_of_3x1_vectors(n)}; }

PhiuvTriMatrix Phiuv_trimatrix(int n)
{
    return PhiuvTriMatrix{row_of_3x3_matrices(n), row_of_3x3_matrices(n), row_of_3x3_matrices(n)};
}

// The product is formed in size_t, so it may exceed the range of int; n = 4 gives 12 doubles and
// rows() returns 4.
TriMatrix trimatrix(int n) { return TriMatrix{std::vector<double>(3 * count(n), 0.0)}; }

// Release: the value types own their storage, so releasing is emptying (and giving the
// memory back). The counts are kept in the signatures for the callers' symmetry only.
void free_vector(Vector& v) { Vector().swap(v); }
// Swapping with a temporary frees the storage at the end of the statement; clear() would keep the
// capacity.
void free_row_of_2x1_vectors(RowOf2x1Vectors& row, int) { RowOf2x1Vectors().swap(row); }
void free_row_of_2x2_matrices(RowOf2x2Matrices& row, int) { RowOf2x2Matrices().swap(row); }
void free_row_of_3x1_vectors(RowOf3x1Vectors& row, int) { RowOf3x1Vectors().swap(row); }
void free_row_of_3x3_matrices(RowOf3x3Matrices& row, int) { RowOf3x3Matrices().swap(row); }
void free_uv_row(UvRow& r, int n) { free_row_of_2x1_vectors(r.row, n); }

void free_uv_trimatrix(UvTriMatrix& m, int n)
{
    free_row_of_2x2_matrices(m.diagonal, n);
    free_row_of_2x2_matrices(m.lower, n);
    free_row_of_2x2_matrices(m.upper, n);
}

void free_Phiuv_row(PhiuvRow& r, int n) { free_row_of_3x1_vectors(r.row, n); }

void free_Phiuv_trimatrix(PhiuvTriMatrix& m, int n)
{
    free_row_of_3x3_matrices(m.diagonal, n);
    free_row_of_3x3_matrices(m.lower, n);
    free_row_of_3x3_matrices(m.upper, n);
}

void free_trimatrix(TriMatrix& m) { std::vector<double>().swap(m.block); }

