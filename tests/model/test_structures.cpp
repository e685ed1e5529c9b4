// Block algebra of the solver: inverses, cofactors and the tridiagonal layout.
#include "model/structures.h"
#include "model/iteration_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Checks the 2x2 and 3x3 block operations on small matrices worked out by hand, then the storage
// that holds such blocks and the scratch arrays of the iteration loops. Inverses are judged by
// their product with the original, which expect_unit compares with the unit matrix element by
// element. The storage tests look at sizes, zero filling, row spacing and what is left after a
// release.
template <typename M>
void expect_unit(const M& m, double tol = 1e-12)
{
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < m.size(); ++c) EXPECT_NEAR(m[r][c], r == c ? 1.0 : 0.0, tol) << r << "," << c;
}

TEST(BlockAlgebra, Invert2x2OfWorkedExample)
{
    // The determinant is 2*1 - 1*1 = 1, so the inverse is just the diagonal swapped and the other
    // two elements negated.
    const Matrix2x2 M{{{2, 1}, {1, 1}}};
    const Matrix2x2 inv = invert_2x2(M);
    EXPECT_DOUBLE_EQ(inv[0][0], 1);
    EXPECT_DOUBLE_EQ(inv[0][1], -1);
    EXPECT_DOUBLE_EQ(inv[1][0], -1);
    EXPECT_DOUBLE_EQ(inv[1][1], 2);
    expect_unit(multiply_2matrix_x_2matrix(inv, M));
    expect_unit(multiply_2matrix_x_2matrix(M, inv));
}

TEST(BlockAlgebra, Invert2x2NonSymmetricAndSingular)
{
    // The determinant is 3*7 - (-2)*5 = 31. With unequal off-diagonal elements, an inverse that
    // mixed them up would fail, which the symmetric example above cannot show.
    const Matrix2x2 M{{{3, -2}, {5, 7}}};
    EXPECT_DOUBLE_EQ(determinant(M), 31);
    expect_unit(multiply_2matrix_x_2matrix(invert_2x2(M), M));
    // A singular block gives zeros, not infinities.
    const Matrix2x2 S = invert_2x2(Matrix2x2{{{1, 2}, {2, 4}}});
    for (auto& row : S)
        for (double v : row) EXPECT_EQ(v, 0.0);
}

TEST(BlockAlgebra, Invert3x3GivesUnitProductAndZeroForSingular)
{
    const Matrix3x3 M{{{4, -1, 2}, {1, 5, -3}, {0, 2, 6}}};
    const double d = determinant_3x3(M);
    // Expansion along the first row: 4(30+6) + 1(6-0) + 2(2-0) = 154.
    EXPECT_DOUBLE_EQ(d, 154);
    // invert_3x3 takes the determinant from its caller, so d must belong to this same M.
    expect_unit(multiply_3matrix_x_3matrix(invert_3x3(M, d), M));
    expect_unit(multiply_3matrix_x_3matrix(M, invert_3x3(M, d)));

    // The second row is twice the first: 1(4-6) - 2(2-0) + 3(2-0) = 0, exact in doubles.
    const Matrix3x3 S{{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
    EXPECT_DOUBLE_EQ(determinant_3x3(S), 0);
    for (auto& row : invert_3x3(S, 0.0))
        for (double v : row) EXPECT_EQ(v, 0.0);
}

TEST(BlockAlgebra, CofactorsOfUnitAndRowDotCofactorIsDeterminant)
{
    Matrix3x3 I{};
    for (int i = 0; i < 3; ++i) I[i][i] = 1;
    // A tolerance of 0 asks for exact ones and zeros.
    expect_unit(determinant_minor(I), 0.0);

    const Matrix3x3 M{{{2, 0, 1}, {-1, 3, 2}, {1, 1, 1}}};
    const Matrix3x3 C = determinant_minor(M);
    const double d = determinant_3x3(M);
    // The cofactors carry their signs and stand at the place of their element. For row 0 they are
    // 1, 3 and -4, giving 2*1 + 0*3 + 1*(-4) = -2, and the other rows must give the same.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(M[r][0] * C[r][0] + M[r][1] * C[r][1] + M[r][2] * C[r][2], d, 1e-12);
}

TEST(BlockAlgebra, VectorOperationsLeaveArgumentsUnchanged)
{
    const Matrix2x2 A{{{1, 2}, {3, 4}}};
    const Vector2x1 v{5, 6};
    // 1*5 + 2*6 = 17 and 3*5 + 4*6 = 39.
    const Vector2x1 Av = multiply_2matrix_x_2vector(A, v);
    EXPECT_DOUBLE_EQ(Av[0], 17);
    EXPECT_DOUBLE_EQ(Av[1], 39);
    const Vector2x1 d = subtract_2x1(v, Vector2x1{1, 1});
    EXPECT_DOUBLE_EQ(d[0], 4);
    EXPECT_DOUBLE_EQ(v[0], 5);
    Matrix2x2 c = copy_2x2(A);
    // Writing to the copy must not reach A.
    c[0][0] = 9;
    EXPECT_DOUBLE_EQ(A[0][0], 1);
    EXPECT_DOUBLE_EQ(subtract_2x2(A, A)[1][1], 0);

    const Matrix3x3 B{{{1, 0, 2}, {0, 1, 0}, {3, 0, 1}}};
    // 1*1 + 2*3 = 7, then 2, then 3*1 + 1*3 = 6.
    const Vector3x1 w = multiply_3matrix_x_3vector(B, Vector3x1{1, 2, 3});
    EXPECT_DOUBLE_EQ(w[0], 7);
    EXPECT_DOUBLE_EQ(w[1], 2);
    EXPECT_DOUBLE_EQ(w[2], 6);
    EXPECT_DOUBLE_EQ(subtract_3x1(w, Vector3x1{7, 2, 6})[2], 0);
    EXPECT_DOUBLE_EQ(subtract_3x3(B, copy_3x3(B))[2][0], 0);
}

TEST(BlockAlgebra, ConstructionIsZeroFilledAndFreesEmpty)
{
    UvTriMatrix m = uv_trimatrix(4);
    ASSERT_EQ(m.diagonal.size(), 4u);
    ASSERT_EQ(m.lower.size(), 4u);
    ASSERT_EQ(m.upper.size(), 4u);
    EXPECT_EQ(m.upper[3][1][1], 0.0);
    free_uv_trimatrix(m, 4);
    EXPECT_TRUE(m.diagonal.empty());
    free_uv_trimatrix(m, 4); // releasing an empty record again does nothing

    PhiuvRow r = Phiuv_row(3);
    EXPECT_EQ(r.row.size(), 3u);
    free_Phiuv_row(r, 3);
    EXPECT_TRUE(r.row.empty());
    RowOf2x2Matrices absent;
    // The row was never built, so the length 5 passed here does not match what it holds; the call
    // must cope with that.
    free_row_of_2x2_matrices(absent, 5);
    // A negative length gives an empty vector.
    EXPECT_TRUE(vector(-2).empty());
}

TEST(BlockAlgebra, TriMatrixRowsAreThreeDoublesApartInOneBlock)
{
    TriMatrix t = trimatrix(5);
    ASSERT_EQ(t.rows(), 5u);
    // Rows are pointers into one array, so the distance between neighbours is counted in doubles.
    for (std::size_t i = 0; i + 1 < 5; ++i) EXPECT_EQ(t[i + 1] - t[i], 3);
    t[2][1] = 7.0;
    // Row 2, column 1 lies at 2*3 + 1 = 7.
    EXPECT_EQ(t.block[7], 7.0);
    free_trimatrix(t);
    EXPECT_EQ(t.rows(), 0u);
}

} // namespace

// The loops' working arrays are kept from one call to the next: a loop whose builders leave some
// rows as they find them must get them all zero again, as in new arrays, whatever an earlier call
// (on a larger or the same mesh) left there; a loop that writes every row only gets the size.
TEST(IterationScratchTest, ZeroAsNewUnlessEveryRowIsWritten) {
    IterationScratch s;
    s.reserve(8);
    // Fills the arrays with a number that would show if it were left behind.
    for (std::vector<double>* a : {&s.F, &s.delta, &s.excess, &s.J.block}) std::fill(a->begin(), a->end(), 7.0);
    struct Case {
        int n;
        bool overwritten;
        std::size_t rows;
    };
    // The cases go below, back up to and beyond the first size of 8. Asking for 0 still gives one
    // row.
    for (const Case c : {Case{5, false, 5}, Case{8, false, 8}, Case{0, false, 1}, Case{6, true, 6}, Case{10, true, 10}}) {
        SCOPED_TRACE(c.n);
        s.reserve(c.n, c.overwritten);
        for (const std::vector<double>* a : {&s.F, &s.delta, &s.excess}) EXPECT_EQ(a->size(), c.rows);
        EXPECT_EQ(s.J.rows(), c.rows);
        // Rows that the loop will overwrite may hold anything, so only their size is checked.
        if (!c.overwritten)
            for (const std::vector<double>* a : {&s.F, &s.delta, &s.excess, &s.J.block})
                EXPECT_TRUE(std::all_of(a->begin(), a->end(), [](double v) { return v == 0.0 && !std::signbit(v); }));
        // -0.0 equals 0.0 in a comparison, so only the sign test above can tell a leftover from a
        // fresh zero in the next case.
        for (std::vector<double>* a : {&s.F, &s.delta, &s.excess, &s.J.block}) std::fill(a->begin(), a->end(), -0.0);
    }
}
