// Small block algebra for the steady-state solver: vectors, 2x2 and 3x3 blocks, rows of
// blocks and block-tridiagonal matrices, with the elementary operations on them.
//
// Every structure is a value type: "allocation" is construction (zero-filled), copies are
// deep, and the free routines only empty their argument, so forgetting one leaks nothing.
// The operations return new values and leave their arguments unchanged; 2x1/3x1 vectors and
// 2x2/3x3 matrices live on the stack, so the solver's inner loops allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

// Element (r, c) of a small matrix is M[r][c]: row r, column c.
using Vector = std::vector<double>;
using Vector2x1 = std::array<double, 2>;
using Vector3x1 = std::array<double, 3>;
using Matrix2x2 = std::array<std::array<double, 2>, 2>;
using Matrix3x3 = std::array<std::array<double, 3>, 3>;
using RowOf2x1Vectors = std::vector<Vector2x1>;
using RowOf2x2Matrices = std::vector<Matrix2x2>;
using RowOf3x1Vectors = std::vector<Vector3x1>;
using RowOf3x3Matrices = std::vector<Matrix3x3>;

// The unknowns or right-hand sides of the u-v system, one 2x1 vector per mesh point.
struct UvRow {
    RowOf2x1Vectors row;
};

// Block-tridiagonal matrix of the u-v system: at mesh point i, `lower` couples to point
// i-1 and `upper` to point i+1.
struct UvTriMatrix {
    RowOf2x2Matrices diagonal;
    RowOf2x2Matrices lower;
    RowOf2x2Matrices upper;
};

// The unknowns or right-hand sides of the psi-u-v system.
struct PhiuvRow {
    RowOf3x1Vectors row;
};

// Block-tridiagonal matrix of the psi-u-v system.
struct PhiuvTriMatrix {
    RowOf3x3Matrices diagonal;
    RowOf3x3Matrices lower;
    RowOf3x3Matrices upper;
};

// Scalar tridiagonal matrix of n rows in one block of 3n doubles; row i holds
// (lower, diagonal, upper) of row i and begins three doubles after row i-1.
struct TriMatrix {
    std::vector<double> block;

    double* operator[](std::size_t i) { return block.data() + 3 * i; }
    const double* operator[](std::size_t i) const { return block.data() + 3 * i; }
    std::size_t rows() const { return block.size() / 3; }
};

// Construction (zero-filled) and release. A negative count gives an empty structure.
Vector vector(int n);
Vector2x1 vector_2x1();
Vector3x1 vector_3x1();
Matrix2x2 matrix_2x2();
Matrix3x3 matrix_3x3();
RowOf2x1Vectors row_of_2x1_vectors(int n);
RowOf2x2Matrices row_of_2x2_matrices(int n);
RowOf3x1Vectors row_of_3x1_vectors(int n);
RowOf3x3Matrices row_of_3x3_matrices(int n);
UvRow uv_row(int n);
UvTriMatrix uv_trimatrix(int n);
PhiuvRow Phiuv_row(int n);
PhiuvTriMatrix Phiuv_trimatrix(int n);
TriMatrix trimatrix(int n);

void free_vector(Vector& v);
void free_row_of_2x1_vectors(RowOf2x1Vectors& row, int n);
void free_row_of_2x2_matrices(RowOf2x2Matrices& row, int n);
void free_row_of_3x1_vectors(RowOf3x1Vectors& row, int n);
void free_row_of_3x3_matrices(RowOf3x3Matrices& row, int n);
void free_uv_row(UvRow& r, int n);
void free_uv_trimatrix(UvTriMatrix& m, int n);
void free_Phiuv_row(PhiuvRow& r, int n);
void free_Phiuv_trimatrix(PhiuvTriMatrix& m, int n);
void free_trimatrix(TriMatrix& m);

// 2x1 vectors and 2x2 matrices, inline: the block eliminations call them per mesh point.
inline Vector2x1 subtract_2x1(const Vector2x1& a, const Vector2x1& b)
{
    return {a[0] - b[0], a[1] - b[1]};
}

inline Vector2x1 multiply_2matrix_x_2vector(const Matrix2x2& M, const Vector2x1& v)
{
    return {M[0][0] * v[0] + M[0][1] * v[1], M[1][0] * v[0] + M[1][1] * v[1]};
}

inline Matrix2x2 copy_2x2(const Matrix2x2& M) { return M; }

inline double determinant(const Matrix2x2& M) { return M[0][0] * M[1][1] - M[1][0] * M[0][1]; }

inline Matrix2x2 subtract_2x2(const Matrix2x2& A, const Matrix2x2& B)
{
    Matrix2x2 R{};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) R[r][c] = A[r][c] - B[r][c];
    return R;
}

inline Matrix2x2 multiply_2matrix_x_2matrix(const Matrix2x2& A, const Matrix2x2& B)
{
    Matrix2x2 R{};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) R[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c];
    return R;
}

// The solver tests the determinant before inverting; a singular matrix gives the zero
// matrix here (as `invert_3x3` does) instead of infinities.
inline Matrix2x2 invert_2x2(const Matrix2x2& M)
{
    const double det = determinant(M);
    if (det == 0.0) return Matrix2x2{};
    Matrix2x2 R{};
    R[0][0] = M[1][1] / det;
    R[0][1] = -M[0][1] / det;
    R[1][0] = -M[1][0] / det;
    R[1][1] = M[0][0] / det;
    return R;
}

// 3x1 vectors and 3x3 matrices.
inline Vector3x1 subtract_3x1(const Vector3x1& a, const Vector3x1& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline Vector3x1 multiply_3matrix_x_3vector(const Matrix3x3& M, const Vector3x1& v)
{
    Vector3x1 R{};
    for (int r = 0; r < 3; ++r) R[r] = M[r][0] * v[0] + M[r][1] * v[1] + M[r][2] * v[2];
    return R;
}

inline Matrix3x3 copy_3x3(const Matrix3x3& M) { return M; }

inline double determinant_3x3(const Matrix3x3& M)
{
    return M[0][0] * M[1][1] * M[2][2] + M[0][1] * M[1][2] * M[2][0] + M[0][2] * M[1][0] * M[2][1]
           - M[0][0] * M[1][2] * M[2][1] - M[0][1] * M[1][0] * M[2][2] - M[0][2] * M[1][1] * M[2][0];
}

inline Matrix3x3 subtract_3x3(const Matrix3x3& A, const Matrix3x3& B)
{
    Matrix3x3 R{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = A[r][c] - B[r][c];
    return R;
}

inline Matrix3x3 multiply_3matrix_x_3matrix(const Matrix3x3& A, const Matrix3x3& B)
{
    Matrix3x3 R{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
    return R;
}

// Cofactor matrix: row 0 = row1 x row2, row 1 = row2 x row0, row 2 = row0 x row1.
inline Matrix3x3 determinant_minor(const Matrix3x3& M)
{
    // Row k of the cofactor matrix is the cross product of the two other rows, taken in
    // cyclic order, so that row . cofactor row = det.
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    return Matrix3x3{cross(M[1], M[2]), cross(M[2], M[0]), cross(M[0], M[1])};
}

// Adjugate divided by d (the caller's determinant of M); the zero matrix when d is 0.
inline Matrix3x3 invert_3x3(const Matrix3x3& M, double d)
{
    Matrix3x3 R{};
    if (d == 0.0) return R;
    const Matrix3x3 C = determinant_minor(M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = C[j][i] / d;
    return R;
}
