#include "model/structures.h"

namespace {

std::size_t count(int n)
{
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
    return UvTriMatrix{row_of_2x2_matrices(n), row_of_2x2_matrices(n), row_of_2x2_matrices(n)};
}

PhiuvRow Phiuv_row(int n) { return PhiuvRow{row_of_3x1_vectors(n)}; }

PhiuvTriMatrix Phiuv_trimatrix(int n)
{
    return PhiuvTriMatrix{row_of_3x3_matrices(n), row_of_3x3_matrices(n), row_of_3x3_matrices(n)};
}

TriMatrix trimatrix(int n) { return TriMatrix{std::vector<double>(3 * count(n), 0.0)}; }

// Release: the value types own their storage, so releasing is emptying (and giving the
// memory back). The counts are kept in the signatures for the callers' symmetry only.
void free_vector(Vector& v) { Vector().swap(v); }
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

Vector2x1 subtract_2x1(const Vector2x1& a, const Vector2x1& b)
{
    return {a[0] - b[0], a[1] - b[1]};
}

Vector2x1 multiply_2matrix_x_2vector(const Matrix2x2& M, const Vector2x1& v)
{
    return {M[0][0] * v[0] + M[0][1] * v[1], M[1][0] * v[0] + M[1][1] * v[1]};
}

Matrix2x2 copy_2x2(const Matrix2x2& M) { return M; }

double determinant(const Matrix2x2& M) { return M[0][0] * M[1][1] - M[1][0] * M[0][1]; }

Matrix2x2 subtract_2x2(const Matrix2x2& A, const Matrix2x2& B)
{
    Matrix2x2 R{};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) R[r][c] = A[r][c] - B[r][c];
    return R;
}

Matrix2x2 multiply_2matrix_x_2matrix(const Matrix2x2& A, const Matrix2x2& B)
{
    Matrix2x2 R{};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) R[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c];
    return R;
}

Matrix2x2 invert_2x2(const Matrix2x2& M)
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

Vector3x1 subtract_3x1(const Vector3x1& a, const Vector3x1& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector3x1 multiply_3matrix_x_3vector(const Matrix3x3& M, const Vector3x1& v)
{
    Vector3x1 R{};
    for (int r = 0; r < 3; ++r) R[r] = M[r][0] * v[0] + M[r][1] * v[1] + M[r][2] * v[2];
    return R;
}

Matrix3x3 copy_3x3(const Matrix3x3& M) { return M; }

double determinant_3x3(const Matrix3x3& M)
{
    return M[0][0] * M[1][1] * M[2][2] + M[0][1] * M[1][2] * M[2][0] + M[0][2] * M[1][0] * M[2][1]
           - M[0][0] * M[1][2] * M[2][1] - M[0][1] * M[1][0] * M[2][2] - M[0][2] * M[1][1] * M[2][0];
}

Matrix3x3 subtract_3x3(const Matrix3x3& A, const Matrix3x3& B)
{
    Matrix3x3 R{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = A[r][c] - B[r][c];
    return R;
}

Matrix3x3 multiply_3matrix_x_3matrix(const Matrix3x3& A, const Matrix3x3& B)
{
    Matrix3x3 R{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) R[r][c] = A[r][0] * B[0][c] + A[r][1] * B[1][c] + A[r][2] * B[2][c];
    return R;
}

Matrix3x3 determinant_minor(const Matrix3x3& M)
{
    // Row k of the cofactor matrix is the cross product of the two other rows, taken in
    // cyclic order, so that row . cofactor row = det.
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    return Matrix3x3{cross(M[1], M[2]), cross(M[2], M[0]), cross(M[0], M[1])};
}

Matrix3x3 invert_3x3(const Matrix3x3& M, double d)
{
    Matrix3x3 R{};
    if (d == 0.0) return R;
    const Matrix3x3 C = determinant_minor(M);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = C[j][i] / d;
    return R;
}
