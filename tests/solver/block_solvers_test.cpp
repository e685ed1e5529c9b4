// VORNA - one-dimensional thin-film device simulator
// The block-tridiagonal eliminations against a dense LU solve of the same system, on random
// well-conditioned systems of several layers (interface blocks included); and the sorted lists of
// extra Jacobian elements.
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "solver/block_solvers.h"
#include "model/calcrecords.h"
#include "solver/sparse_list.h"

namespace {

// A mesh of layers with the given point counts; interfaces are double points.
Mesh layered_mesh(const std::vector<int>& counts)
{
    Mesh m;
    // p runs over the whole mesh and each layer takes an inclusive range: counts {4, 5} give
    // points 0 to 3 and 4 to 8. Neighbouring layers share no index, so an interface is the pair
    // last_point[k], last_point[k] + 1.
    int p = 0;
    m.n_layers = int(counts.size());
    for (int k = 0; k < m.n_layers; ++k) {
        m.first_point[k] = p;
        m.last_point[k] = p + counts[k] - 1;
        m.layer_points[k] = counts[k];
        p += counts[k];
    }
    // p has ended as the sum of all counts, which is the number of points the tests then use as
    // the system size.
    SizeMesh(m, p);
    return m;
}

template <int B>
using Block = std::array<std::array<double, B>, B>;

// Random blocks, diagonally dominant so that the elimination without pivoting is stable.
template <int B>
Block<B> random_block(std::mt19937& rng, double diag)
{
    // Entries lie between -1 and 1, so diag sets the margin. In the 2x2 test diag is 8: a diagonal
    // entry is at least 7, against at most 5 from the other entries of its row. In the 3x3 test it
    // is 12: at least 11, against at most 11 with an interface block in the row.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Block<B> M;
    for (int r = 0; r < B; ++r)
        for (int c = 0; c < B; ++c) M[r][c] = u(rng) + (r == c ? diag : 0.0);
    return M;
}

template <int B>
void put(Eigen::MatrixXd& A, int bi, int bj, const Block<B>& M)
{
    // Adds to what A already holds, so A has to start at zero. Block (bi, bj) begins at scalar row
    // B * bi and column B * bj: for B = 3, block (4, 6) begins at (12, 18).
    for (int r = 0; r < B; ++r)
        for (int c = 0; c < B; ++c) A(B * bi + r, B * bj + c) += M[r][c];
}

}  // namespace

// Each system is written twice, as blocks in T and as a dense matrix in A, and the two solutions
// are compared. Size 1 has no neighbour blocks at all, and size 2 has only end rows.
TEST(BlockSolvers, TwoByTwoEqualsDenseSolve)
{
    std::mt19937 rng(7);
    for (int n : {1, 2, 5, 40}) {
        UvTriMatrix T = uv_trimatrix(n);
        UvRow r = uv_row(n), x = uv_row(n);
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(2 * n, 2 * n);
        Eigen::VectorXd b(2 * n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < n; ++i) {
            T.diagonal[i] = random_block<2>(rng, 8.0);
            // A_0 and C_(n-1) lie outside the matrix: give them values that must be ignored.
            T.lower[i] = random_block<2>(rng, 0.0);
            T.upper[i] = random_block<2>(rng, 0.0);
            put<2>(A, i, i, T.diagonal[i]);
            if (i > 0) put<2>(A, i, i - 1, T.lower[i]);
            if (i < n - 1) put<2>(A, i, i + 1, T.upper[i]);
            r.row[i] = {u(rng), u(rng)};
            b(2 * i) = r.row[i][0];
            b(2 * i + 1) = r.row[i][1];
        }
        ASSERT_EQ(tridiagonal_2x2(T, r, x, n), 0);
        // A and b were filled before the elimination ran, so the reference does not depend on what
        // the elimination does with T and r.
        const Eigen::VectorXd ref = A.partialPivLu().solve(b);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) EXPECT_NEAR(x.row[i][c], ref(2 * i + c), 1e-12) << n << " " << i;
    }
}

TEST(BlockSolvers, ThreeByThreeWithInterfaceBlocksEqualsDenseSolve)
{
    std::mt19937 rng(11);
    // One layer, two layers, a layer of two points between two others, and four layers.
    for (const std::vector<int>& counts :
         std::vector<std::vector<int>>{{6}, {5, 7}, {4, 2, 5}, {3, 4, 3, 6}}) {
        const Mesh mesh = layered_mesh(counts);
        const int n = mesh.n_points;
        PhiuvTriMatrix T = Phiuv_trimatrix(n);
        PhiuvRow r = Phiuv_row(n), x = Phiuv_row(n);
        RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * n, 3 * n);
        Eigen::VectorXd b(3 * n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int i = 0; i < n; ++i) {
            T.diagonal[i] = random_block<3>(rng, 12.0);
            T.lower[i] = random_block<3>(rng, 0.0);
            T.upper[i] = random_block<3>(rng, 0.0);
            put<3>(A, i, i, T.diagonal[i]);
            if (i > 0) put<3>(A, i, i - 1, T.lower[i]);
            if (i < n - 1) put<3>(A, i, i + 1, T.upper[i]);
            r.row[i] = {u(rng), u(rng), u(rng)};
            for (int c = 0; c < 3; ++c) b(3 * i + c) = r.row[i][c];
        }
        // Full interface blocks: the last point of layer k couples to the second point of k+1.
        for (int k = 0; k + 1 < mesh.n_layers; ++k) {
            P[k] = random_block<3>(rng, 0.0);
            // A zero corner marks the block as absent (see InterfaceBlockWithZeroCornerIsIgnored),
            // so the corner is fixed at a nonzero value to make the block count.
            P[k][0][0] = 0.5;
            // Column last + 2 lies one block outside the tridiagonal band. With counts {4, 2, 5}
            // the first block sits at (3, 5), and point 5 is itself the last of its layer with a
            // block at (5, 7), so the two couplings follow directly on each other. Every later
            // layer needs at least two points for this column to fall inside it.
            put<3>(A, mesh.last_point[k], mesh.last_point[k] + 2, P[k]);
        }
        ASSERT_EQ(tridiagonal_3x3(T, P, r, x, mesh), 0);
        const Eigen::VectorXd ref = A.partialPivLu().solve(b);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(x.row[i][c], ref(3 * i + c), 1e-12) << counts.size() << " " << i;
    }
}

// The other eight entries of P[0] are random, so a solver that used them would give a different
// solution. The comparison is exact because both calls should do the same arithmetic; it also
// relies on the first call leaving T and r as they were.
TEST(BlockSolvers, InterfaceBlockWithZeroCornerIsIgnored)
{
    const Mesh mesh = layered_mesh({4, 4});
    const int n = mesh.n_points;
    PhiuvTriMatrix T = Phiuv_trimatrix(n);
    PhiuvRow r = Phiuv_row(n), x1 = Phiuv_row(n), x2 = Phiuv_row(n);
    std::mt19937 rng(3);
    for (int i = 0; i < n; ++i) {
        T.diagonal[i] = random_block<3>(rng, 10.0);
        T.lower[i] = random_block<3>(rng, 0.0);
        T.upper[i] = random_block<3>(rng, 0.0);
        r.row[i] = {1.0, -1.0, 0.5};
    }
    RowOf3x3Matrices none = row_of_3x3_matrices(MAX_LAYERS);
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    P[0] = random_block<3>(rng, 0.0);
    P[0][0][0] = 0.0;
    ASSERT_EQ(tridiagonal_3x3(T, none, r, x1, mesh), 0);
    ASSERT_EQ(tridiagonal_3x3(T, P, r, x2, mesh), 0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(x1.row[i][c], x2.row[i][c]);
}

TEST(BlockSolvers, SingularPivotFails)
{
    const int n = 3;
    UvTriMatrix T = uv_trimatrix(n);
    UvRow r = uv_row(n), x = uv_row(n);
    for (int i = 0; i < n; ++i) T.diagonal[i] = {{{1.0, 0.0}, {0.0, 1.0}}};
    // The determinant is 1 * 0 - 2 * 0 = 0, and the failure has to be reported from the middle of
    // the elimination, not only at its start.
    T.diagonal[1] = {{{1.0, 2.0}, {0.0, 0.0}}};  // a zero row
    EXPECT_EQ(tridiagonal_2x2(T, r, x, n), -1);

    const Mesh mesh = layered_mesh({3});
    PhiuvTriMatrix T3 = Phiuv_trimatrix(3);
    PhiuvRow r3 = Phiuv_row(3), x3 = Phiuv_row(3);
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);
    // The determinant of such a block is about 1e-300, still a normal double. A pivot test against
    // a fixed small threshold would wrongly reject it.
    for (int i = 0; i < 3; ++i) T3.diagonal[i] = {{{1e-100, 0, 0}, {0, 1e-100, 0}, {0, 0, 1e-100}}};
    EXPECT_EQ(tridiagonal_3x3(T3, P, r3, x3, mesh), 0);  // tiny but not singular
    // Only the last block becomes singular, so the final pivot has to be checked as well.
    T3.diagonal[2][1] = {0.0, 0.0, 0.0};
    EXPECT_EQ(tridiagonal_3x3(T3, P, r3, x3, mesh), -1);
}

namespace {

// Leaves out the values, so that the order and uniqueness of the keys can be compared on their
// own.
std::vector<std::array<int, 2>> keys(const SparseList& list)
{
    std::vector<std::array<int, 2>> k;
    for (const SparseElement& e : list) k.push_back({e.row, e.column});
    return k;
}

}  // namespace

// Keys sort by row first and by column within a row: (6, 0) comes after (5, 9) although its column
// is smaller. The insertions reach the front, the middle and the end of the list.
TEST(SparseList, InsertsInKeyOrderAndSumsEqualKeys)
{
    SparseList list;
    AddSparseElementToList(list, 5, 1, 1.0);
    AddSparseElementToList(list, 2, 9, 2.0);
    EXPECT_EQ(keys(list), (std::vector<std::array<int, 2>>{{2, 9}, {5, 1}}));
    AddSparseElementToList(list, 5, 7, 3.0);
    AddSparseElementToList(list, 5, 4, 4.0);
    AddSparseElementToList(list, 5, 9, 5.0);
    AddSparseElementToList(list, 6, 0, 6.0);
    EXPECT_EQ(keys(list), (std::vector<std::array<int, 2>>{{2, 9}, {5, 1}, {5, 4}, {5, 7}, {5, 9}, {6, 0}}));
    // An existing key gains no second element: 4.0 + 0.5 = 4.5 stays at index 2 and the length
    // stays 6.
    AddSparseElementToList(list, 5, 4, 0.5);
    EXPECT_EQ(DetermineStackLength(list), 6);
    EXPECT_DOUBLE_EQ(list[2].value, 4.5);
    AddSparseElementToList(list, 7, 7, 0.0);  // a new key lengthens the list even with value 0
    EXPECT_EQ(DetermineStackLength(list), 7);
}

// The band is stored by offset, J[row][column - row + 1]: (3, 4) goes to J[3][2] and (2, 1) to
// J[2][0]. Elements moved there leave the list, while (4, 9), five columns off the diagonal, stays
// in it.
TEST(SparseList, TransferMovesTheBandIntoTheJacobian)
{
    CalculationVariables cv;
    SizeMesh(cv.mesh, 10);
    SizeToMesh(cv);
    TriMatrix J = trimatrix(10);
    SparseList list;
    AddSparseElementToList(list, 3, 3, 1.5);
    AddSparseElementToList(list, 3, 4, 2.5);
    AddSparseElementToList(list, 4, 9, 3.5);
    Transfer_SparseDiagonalElements_to_jac(cv, J, list);
    EXPECT_DOUBLE_EQ(J[3][1], 1.5);
    EXPECT_DOUBLE_EQ(J[3][2], 2.5);
    EXPECT_EQ(keys(list), (std::vector<std::array<int, 2>>{{4, 9}}));

    SparseList band;
    AddSparseElementToList(band, 2, 1, 1.0);
    Transfer_SparseDiagonalElements_to_jac(cv, J, band);
    EXPECT_EQ(DetermineStackLength(band), 0);
    EXPECT_DOUBLE_EQ(J[2][0], 1.0);
}

// An element whose mirror is missing gets one with value 0: (3, 9) brings in (9, 3), while (2, 7)
// and (7, 2) already complete each other and keep their own values. Three elements thus become
// four, in key order, with element k at pairs[2k] and pairs[2k + 1].
TEST(SparseList, MirrorsCompleteTheSymmetricPattern)
{
    SparseList list;
    AddSparseElementToList(list, 2, 7, 1.0);
    AddSparseElementToList(list, 3, 9, 2.0);
    AddSparseElementToList(list, 7, 2, 3.0);
    std::vector<double> values;
    std::vector<int> pairs;
    int count = 0;
    SetSparseStackToArrayAndAddMirrorElements(list, values, pairs, count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(pairs, (std::vector<int>{2, 7, 3, 9, 7, 2, 9, 3}));
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0, 0.0}));

    SparseList empty;
    // values, pairs and count still hold the previous result, so this also shows that count is set
    // afresh and not added to.
    SetSparseStackToArrayAndAddMirrorElements(empty, values, pairs, count);
    EXPECT_EQ(count, 0);
}

TEST(SparseList, EquationPositions)
{
    CalculationVariables cv;
    // The layers hold points 0 to 3 and 4 to 8. The queries below take both ends of the device,
    // both sides of the interface (3 and 4) and one inner point of each layer (2 and 6); the last
    // argument is 1 only for the first point of a layer.
    cv.mesh = layered_mesh({4, 5});
    EXPECT_EQ(EquationPosition(cv, 0, 1), 0);
    EXPECT_EQ(EquationPosition(cv, 8, 0), 4);
    EXPECT_EQ(EquationPosition(cv, 3, 0), 3);
    EXPECT_EQ(EquationPosition(cv, 4, 1), 1);
    EXPECT_EQ(EquationPosition(cv, 2, 0), 2);
    EXPECT_EQ(EquationPosition(cv, 6, 0), 5);
}
