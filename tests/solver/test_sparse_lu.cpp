// VORNA - one-dimensional thin-film device simulator
// The envelope LU update of a continuity equation with far tunnelling elements against a dense
// solve: the patterns with one and with two far pairs, a contact coupled to a wide stretch of the
// mesh at either end, random structurally symmetric patterns, patterns that come straight from a
// sparse list (mirrors added by the list), the tridiagonal case, and the failures (no points, a
// zero leading pivot of a regular matrix, an element that is not a number, an element outside the
// mesh), and working arrays kept from one solve to the next.
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "model/calcrecords.h"
#include "solver/sparse_list.h"
#include "solver/sparse_lu.h"

namespace {

struct System {
    int N;
    std::vector<double> a, b, c, r;
    std::vector<double> values;
    std::vector<int> pairs;

    explicit System(int n) : N(n), a(n, 0.0), b(n, 0.0), c(n, 0.0), r(n, 0.0) {}

    void far(int p, int q, double v)
    {
        values.push_back(v);
        pairs.push_back(p);
        pairs.push_back(q);
    }
    int count() const { return int(values.size()); }

    Eigen::MatrixXd dense() const
    {
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(N, N);
        for (int j = 0; j < N; ++j) {
            A(j, j) = b[j];
            if (j > 0) A(j, j - 1) = a[j];
            if (j < N - 1) A(j, j + 1) = c[j];
        }
        for (int k = 0; k < count(); ++k) A(pairs[2 * k], pairs[2 * k + 1]) += values[k];
        return A;
    }

    Eigen::VectorXd rhs() const { return Eigen::Map<const Eigen::VectorXd>(r.data(), N); }
};

// A diagonally dominant band with a right-hand side of order 1.
System band(int N, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    System s(N);
    for (int j = 0; j < N; ++j) {
        s.a[j] = j > 0 ? u(rng) : 0.0;
        s.c[j] = j < N - 1 ? u(rng) : 0.0;
        s.b[j] = 4.0 + u(rng);
        s.r[j] = u(rng);
    }
    return s;
}

double solve_error(const System& s)
{
    std::vector<double> delta(s.N, 0.0);
    EXPECT_EQ(SparseEnvelopeSolve(s.N, s.a.data(), s.b.data(), s.c.data(), s.r.data(), s.values.data(),
                                  s.pairs.data(), s.count(), delta.data()),
              0);
    const Eigen::VectorXd x = s.dense().fullPivLu().solve(s.rhs());
    double err = 0.0;
    for (int j = 0; j < s.N; ++j) err = std::max(err, std::fabs(delta[j] - x[j]) / std::max(1.0, std::fabs(x[j])));
    return err;
}

}  // namespace

TEST(SparseUpdate, ListedPatternsEqualDenseSolve)
{
    struct Case {
        const char* name;
        int N;
        std::vector<std::array<int, 2>> pairs;
    };
    const std::vector<Case> cases = {
        {"one far pair", 8, {{2, 5}, {5, 2}}},
        {"two far pairs, one next to the band", 14, {{2, 6}, {6, 2}, {9, 11}, {11, 9}}},
        {"far rows sharing columns", 12, {{0, 7}, {0, 11}, {3, 7}, {7, 0}, {7, 3}, {11, 0}}},
        {"contact row coupled to many points", 10, {{0, 2}, {0, 5}, {0, 9}, {2, 0}, {5, 0}, {9, 0}}},
        {"last contact row coupled to many points", 10, {{0, 9}, {4, 9}, {7, 9}, {9, 0}, {9, 4}, {9, 7}}},
        {"both contact rows coupled to the middle", 16,
         {{0, 5}, {0, 7}, {0, 9}, {5, 0}, {7, 0}, {9, 0}, {6, 15}, {8, 15}, {15, 6}, {15, 8}}},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& c : cases) {
        System s = band(c.N, rng);
        for (auto [p, q] : c.pairs) s.far(p, q, u(rng));
        EXPECT_LT(solve_error(s), 1e-12) << c.name;
    }
}

// A contact that exchanges carriers by tunnelling with a wide stretch of the mesh (a barrier at
// either contact, the unknowns in either order): the update solves the system exactly.
TEST(SparseUpdate, ContactCoupledToAWideStretchEqualsDenseSolve)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const int N : {40, 121}) {
        for (const bool first : {true, false}) {
            System s = band(N, rng);
            const int contact = first ? 0 : N - 1;
            for (int q = N / 4; q < 3 * N / 4; ++q) {
                s.far(contact, q, 0.02 * u(rng));
                s.far(q, contact, 0.02 * u(rng));
            }
            EXPECT_LT(solve_error(s), 1e-12) << "N " << N << (first ? " first" : " last");
        }
    }
}

TEST(SparseUpdate, FillInInsideTheEnvelopeIsComputed)
{
    // A has zeros at (5, 3) and (3, 5); the factors do not. A mirror of value 0 is an ordinary
    // entry: the values need not be symmetric.
    std::mt19937 rng(3);
    System s = band(7, rng);
    s.far(2, 5, 0.0);
    s.far(5, 2, 0.9);
    EXPECT_LT(solve_error(s), 1e-12);
}

TEST(SparseUpdate, RandomSymmetricPatternsEqualDenseSolve)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 40; ++trial) {
        const int N = 5 + int(rng() % 60);
        System s = band(N, rng);
        // Far elements with their mirrors, gathered in a list the way the loops hand them over.
        SparseList list;
        const int m = int(rng() % 12);
        for (int k = 0; k < m; ++k) {
            const int p = int(rng() % N), q = int(rng() % N);
            if (std::abs(p - q) < 2) continue;
            AddSparseElementToList(list, p, q, 0.3 * u(rng));
        }
        std::vector<double> values;
        std::vector<int> pairs;
        int count = 0;
        SetSparseStackToArrayAndAddMirrorElements(list, values, pairs, count);
        s.values = values;
        s.pairs = pairs;
        EXPECT_LT(solve_error(s), 1e-10) << "trial " << trial << " N " << N << " far " << count;
    }
}

TEST(SparseUpdate, WithoutFarElementsItIsTheTridiagonalSolve)
{
    std::mt19937 rng(1);
    System s = band(30, rng);
    EXPECT_LT(solve_error(s), 1e-13);
}

TEST(SparseUpdate, ReadsItsInputsOnly)
{
    std::mt19937 rng(5);
    System s = band(9, rng);
    s.far(1, 6, 0.5);
    s.far(6, 1, -0.25);
    const System copy = s;
    solve_error(s);
    EXPECT_EQ(s.a, copy.a);
    EXPECT_EQ(s.b, copy.b);
    EXPECT_EQ(s.c, copy.c);
    EXPECT_EQ(s.r, copy.r);
    EXPECT_EQ(s.values, copy.values);
    EXPECT_EQ(s.pairs, copy.pairs);
}

TEST(SparseUpdate, Failures)
{
    std::vector<double> delta(4, 0.0);
    // No points.
    EXPECT_EQ(SparseEnvelopeSolve(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, delta.data()), -1);
    // Regular, but the leading pivot is zero and nothing is pivoted.
    {
        const double a[2] = {0.0, 1.0}, b[2] = {0.0, 0.0}, c[2] = {1.0, 0.0}, r[2] = {1.0, 2.0};
        EXPECT_EQ(SparseEnvelopeSolve(2, a, b, c, r, nullptr, nullptr, 0, delta.data()), -1);
    }
    // A last pivot that is zero.
    {
        const double a[2] = {0.0, 1.0}, b[2] = {1.0, 1.0}, c[2] = {1.0, 0.0}, r[2] = {1.0, 2.0};
        EXPECT_EQ(SparseEnvelopeSolve(2, a, b, c, r, nullptr, nullptr, 0, delta.data()), -1);
    }
    // A contact coupled to many points by an element that is not a number: refused, whichever
    // order the unknowns are eliminated in.
    for (const int contact : {0, 5}) {
        const double a[6] = {0, 1, 1, 1, 1, 1}, b[6] = {4, 4, 4, 4, 4, 4}, c[6] = {1, 1, 1, 1, 1, 0};
        const double r[6] = {1, 1, 1, 1, 1, 1};
        const double v[4] = {0.1, std::nan(""), 0.1, 0.1};
        const int q1 = contact == 0 ? 3 : 2, q2 = contact == 0 ? 4 : 1;
        const int p[8] = {contact, q1, q1, contact, contact, q2, q2, contact};
        std::vector<double> out(6, 0.0);
        EXPECT_EQ(SparseEnvelopeSolve(6, a, b, c, r, v, p, 4, out.data()), -1) << "contact " << contact;
    }
    // A far element outside the mesh is refused, not written outside the storage.
    {
        const double a[4] = {0, 1, 1, 1}, b[4] = {4, 4, 4, 4}, c[4] = {1, 1, 1, 0}, r[4] = {1, 1, 1, 1};
        const double v[2] = {1.0, 1.0};
        const int p[4] = {0, 7, 7, 0};
        EXPECT_EQ(SparseEnvelopeSolve(4, a, b, c, r, v, p, 2, delta.data()), -1);
    }
}

// The loop keeps one set of working arrays for all its updates. Whatever an earlier solve left in
// them (a larger envelope, the other elimination order, a solve that failed half-way), each step
// is, bit for bit, the step of a solve with arrays of its own.
TEST(SparseUpdate, ReusedWorkingArraysGiveTheStepOfFreshOnes)
{
    struct Case {
        int N;
        bool contact_first;  // eliminated in the opposite order
        bool fails;          // an element that is not a number
    };
    const Case cases[] = {{90, true, false}, {30, false, false}, {50, true, true}, {60, true, false},
                          {120, false, false}, {40, false, true}, {20, true, false}, {121, true, false}};
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    EnvelopeWork work;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N " << c.N << (c.contact_first ? " first" : " last"));
        System s = band(c.N, rng);
        const int contact = c.contact_first ? 0 : c.N - 1;
        for (int q = c.N / 4; q < 3 * c.N / 4; ++q) {
            s.far(contact, q, 0.02 * u(rng));
            s.far(q, contact, 0.02 * u(rng));
        }
        // A pair off the contact's row and column: fill-in of its own inside the envelope.
        s.far(c.N / 3, c.N / 2, 0.1 * u(rng));
        s.far(c.N / 2, c.N / 3, 0.1 * u(rng));
        if (c.fails) s.values[3] = std::nan("");
        std::vector<double> kept(c.N, 0.0), fresh(c.N, 0.0);
        const int solved = SparseEnvelopeSolve(s.N, s.a.data(), s.b.data(), s.c.data(), s.r.data(), s.values.data(),
                                               s.pairs.data(), s.count(), kept.data(), work);
        ASSERT_EQ(solved, SparseEnvelopeSolve(s.N, s.a.data(), s.b.data(), s.c.data(), s.r.data(),
                                              s.values.data(), s.pairs.data(), s.count(), fresh.data()));
        EXPECT_EQ(solved, c.fails ? -1 : 0);
        if (!c.fails) EXPECT_EQ(kept, fresh);
    }
}

TEST(SparseUpdate, RecordEntryUsesTheJacobianOfTheMesh)
{
    CalculationVariables* cv = new CalculationVariables();
    cv->mesh.n_points = 0;
    TriMatrix J = trimatrix(1);
    double r = 0.0, delta = 0.0;
    EnvelopeWork work;
    EXPECT_EQ(bereken_delta_u_of_v_Gummel_sparse(*cv, J, &r, nullptr, nullptr, 0, &delta, work), -1);
    SizeMesh(cv->mesh, 3);
    SizeToMesh(*cv);
    J = trimatrix(3);
    for (int i = 0; i < 3; ++i) J[i][1] = 2.0;
    J[1][0] = J[1][2] = -1.0;
    const double rhs[3] = {2.0, 0.0, 2.0};
    const double v[2] = {-1.0, -1.0};
    const int p[4] = {0, 2, 2, 0};
    double x[3] = {};
    ASSERT_EQ(bereken_delta_u_of_v_Gummel_sparse(*cv, J, rhs, v, p, 2, x, work), 0);
    // [[2,0,-1],[-1,2,-1],[-1,0,2]] x = (2,0,2): x = (2, 2, 2).
    for (double xi : x) EXPECT_NEAR(xi, 2.0, 1e-14);
    delete cv;
}
