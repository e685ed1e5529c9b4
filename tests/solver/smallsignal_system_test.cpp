// VORNA - one-dimensional thin-film device simulator
// The complex block algebra and the block elimination of the small-signal system, against
// closed forms and against a dense complex LU solve of the whole matrix.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <memory>
#include <random>
#include <vector>

#include "solver/complex_blocks.h"
#include "solver/smallsignal_system.h"

namespace {

const Complex I(0.0, 1.0);

// The result is an absolute distance, the largest modulus among the nine entry differences, so the
// bounds in the tests below don't scale with the size of the entries.
double max_abs_diff(const ComplexMatrix3& a, const ComplexMatrix3& b)
{
    double d = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[r][c] - b[r][c]));
    return d;
}

}  // namespace

TEST(ComplexBlocks, ScalarHelpers)
{
    EXPECT_EQ(cproduct(I, I), Complex(-1.0, 0.0));
    EXPECT_EQ(cdeling(1.0, I), Complex(0.0, -1.0));
    // The squared modulus is expected, not the modulus: 3*3 + 4*4 = 25.
    EXPECT_DOUBLE_EQ(c_norm(Complex(3.0, 4.0)), 25.0);
}

TEST(ComplexBlocks, InverseOfADiagonalBlock)
{
    ComplexMatrix3 a{};
    a[0][0] = 2.0;
    a[1][1] = 4.0 * I;
    a[2][2] = -1.0;
    ComplexMatrix3 inv;
    ASSERT_TRUE(comkering3x3(a, inv));
    ComplexMatrix3 expected{};
    expected[0][0] = 0.5;
    // 1 / (4i) = -i / 4, so the sign of the imaginary part turns over in the inverse.
    expected[1][1] = -0.25 * I;
    expected[2][2] = -1.0;
    EXPECT_LT(max_abs_diff(inv, expected), 1e-15);
}

TEST(ComplexBlocks, InverseTimesBlockIsIdentity)
{
    // The fixed seed gives the same 20 blocks at each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int t = 0; t < 20; ++t) {
        ComplexMatrix3 a;
        for (auto& row : a)
            for (auto& x : row) x = Complex(u(rng), u(rng));
        ComplexMatrix3 inv;
        ASSERT_TRUE(comkering3x3(a, inv));
        EXPECT_LT(max_abs_diff(cproduct3x3(a, inv), identity3x3()), 1e-12);
    }
}

TEST(ComplexBlocks, SingularBlockIsReportedAndLeavesTheResult)
{
    // Two equal rows.
    ComplexMatrix3 a{};
    a[0] = {1.0, 2.0, 3.0};
    a[1] = {1.0, 2.0, 3.0};
    a[2] = {0.0, 0.0, 5.0};
    // Starting from a known block makes a write by the failing call visible; the comparison with
    // 0.0 allows no change at all.
    ComplexMatrix3 inv = identity3x3();
    EXPECT_FALSE(comkering3x3(a, inv));
    EXPECT_EQ(max_abs_diff(inv, identity3x3()), 0.0);
    ComplexMatrix3 nan = identity3x3();
    // Ordered comparisons with NaN are false, so a test of the form "pivot too small" would let
    // this block pass; it has to be refused as well.
    nan[1][1] = Complex(std::nan(""), 0.0);
    EXPECT_FALSE(comkering3x3(nan, inv));
}

namespace {

// A system of the given layer sizes (points per layer, each at least 2): layers meet at double
// points, so layer l + 1 starts right after layer l ends.
std::unique_ptr<SmallSignalSystem> layered(const std::vector<int>& sizes)
{
    auto s = std::make_unique<SmallSignalSystem>();
    int k = 0;
    s->layers = int(sizes.size());
    for (size_t l = 0; l < sizes.size(); ++l) {
        // Sizes {3, 4} give first points 0 and 3, last points 2 and 6, and n = 7.
        s->first_point[l] = k;
        k += sizes[l];
        s->last_point[l] = k - 1;
    }
    s->n = k;
    // Tests may set only some of the blocks and count on the others being zero from here on.
    clear_ac(*s, s->n);
    return s;
}

// Random blocks, the diagonal made dominant so that no pivot block is singular.
void fill_random(SmallSignalSystem& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto block = [&](ComplexMatrix3& m) {
        for (auto& row : m)
            for (auto& x : row) x = Complex(u(rng), u(rng));
    };
    for (int i = 0; i < s.n; ++i) {
        block(s.a[i]);
        // The shift puts the real part of each diagonal entry between 7 and 9, while the entries
        // drawn without it have a modulus of at most sqrt(2).
        for (int r = 0; r < 3; ++r) s.a[i][r][r] += 8.0;
        if (i > 0) block(s.b[i]);
        if (i < s.n - 1) block(s.c[i]);
        s.R[i] = {Complex(u(rng), u(rng)), Complex(u(rng), u(rng)), Complex(u(rng), u(rng))};
    }
    for (int l = 0; l + 1 < s.layers; ++l) block(s.d[l]);
}

// The whole matrix, dense.
Eigen::MatrixXcd dense(const SmallSignalSystem& s)
{
    // Unknown r of point i sits at row and column 3 i + r, the same order in which the right-hand
    // side is laid out for the reference solve.
    Eigen::MatrixXcd A = Eigen::MatrixXcd::Zero(3 * s.n, 3 * s.n);
    auto put = [&](int i, int j, const ComplexMatrix3& m) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) A(3 * i + r, 3 * j + c) += m[r][c];
    };
    for (int i = 0; i < s.n; ++i) {
        put(i, i, s.a[i]);
        if (i > 0) put(i, i - 1, s.b[i]);
        if (i < s.n - 1) put(i, i + 1, s.c[i]);
    }
    // The extra block ties the last point of a layer to the second point of the next one. With
    // sizes {4, 5} that is row 3 and column 5; a next layer of one point could put the column
    // outside the matrix.
    for (int l = 0; l + 1 < s.layers; ++l) put(s.last_point[l], s.last_point[l] + 2, s.d[l]);
    return A;
}

}  // namespace

class BlockElimination : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(BlockElimination, EqualsADenseSolveOfTheWholeMatrix)
{
    auto s = layered(GetParam());
    fill_random(*s, 11u + unsigned(GetParam().size()));
    auto w = std::make_unique<SmallSignalWork>();
    std::vector<ComplexVector3> x(s->n);
    // The reference below is built from the same system after this call, so the solve must leave
    // its blocks and R unchanged.
    ASSERT_EQ(los_stelsel_op(*s, *w, x.data(), nullptr), 0);
    Eigen::VectorXcd r(3 * s->n);
    for (int i = 0; i < s->n; ++i)
        for (int k = 0; k < 3; ++k) r(3 * i + k) = s->R[i][k];
    const Eigen::VectorXcd ref = dense(*s).partialPivLu().solve(r);
    double worst = 0.0;
    for (int i = 0; i < s->n; ++i)
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(x[i][k] - ref(3 * i + k)));
    // The bound grows with the largest reference component but doesn't drop below 1e-12 when the
    // solution is small.
    EXPECT_LT(worst, 1e-12 * std::max(1.0, ref.cwiseAbs().maxCoeff()));
}

// One layer has no interface block; {2, 2} has the shortest layers allowed, where the interface
// block reaches the very last point; the seven-layer case mixes short and longer layers.
INSTANTIATE_TEST_SUITE_P(Layers, BlockElimination,
                         ::testing::Values(std::vector<int>{6}, std::vector<int>{4, 5},
                                           std::vector<int>{2, 3, 2, 4, 2, 3, 5}, std::vector<int>{2, 2}));

TEST(BlockElimination, UncoupledRowsSolveBlockByBlock)
{
    // a = 2 I and R = (2, 4i, 6) at every point: x = (1, 2i, 3) everywhere.
    auto s = layered({3, 4});
    // Only a and R are set, so the points are uncoupled through the cleared b, c and d. Halving is
    // exact in binary, which permits the exact comparisons below.
    for (int i = 0; i < s->n; ++i) {
        s->a[i] = identity3x3();
        for (int r = 0; r < 3; ++r) s->a[i][r][r] = 2.0;
        s->R[i] = {2.0, 4.0 * I, 6.0};
    }
    auto w = std::make_unique<SmallSignalWork>();
    std::vector<ComplexVector3> x(s->n);
    ASSERT_EQ(los_stelsel_op(*s, *w, x.data(), nullptr), 0);
    for (int i = 0; i < s->n; ++i) {
        EXPECT_EQ(x[i][0], Complex(1.0, 0.0));
        EXPECT_EQ(x[i][1], Complex(0.0, 2.0));
        EXPECT_EQ(x[i][2], Complex(3.0, 0.0));
    }
}

TEST(BlockElimination, SingularPivotFailsAndNamesItsPoint)
{
    auto s = layered({5});
    fill_random(*s, 3u);
    s->a[2] = nul3x3();
    // With b[2] left in place, eliminating point 1 would add a product with c[1] to the zero
    // diagonal block and could make the pivot regular. Clearing both keeps it zero, although c[2]
    // still couples the row to point 3.
    s->b[2] = nul3x3();
    // No point has index -1, so the final check also shows that the solve wrote the index.
    int where = -1;
    auto w = std::make_unique<SmallSignalWork>();
    std::vector<ComplexVector3> x(s->n);
    EXPECT_EQ(los_stelsel_op(*s, *w, x.data(), &where), -1);
    EXPECT_EQ(where, 2);
}
