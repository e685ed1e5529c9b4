// The vectorised loops of the carrier rows give the very bits of the same loops built with
// vectorisation off (continuity_loops_scalar.cpp) and of the row-by-row forms they replace, over
// many random rows: magnitudes over many decades, signed zeros, infinities and NaN, ranges that
// start and end off a vector's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../common/first_difference.h"
#include "continuity_loops_scalar.h"
#include "model/calcrecords.h"
#include "solver/continuity.h"
#include "solver/continuity_loops.h"

namespace {

constexpr int kRows = 20000;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Values = std::vector<double>;

// Random values: |x| log-uniform between 10^lo and 10^hi, some exactly zero (either sign) and, where
// asked, some infinite or NaN.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

    double one(double lo, double hi, bool negative, double nonFinite) {
        std::uniform_real_distribution<double> decade(lo, hi), share(0.0, 1.0);
        const double s = share(rng_);
        if (s < 0.02) return share(rng_) < 0.5 ? 0.0 : -0.0;
        if (s < 0.02 + nonFinite) {
            const double kinds[] = {kInf, -kInf, kNaN};
            return kinds[static_cast<int>(share(rng_) * 3) % 3];
        }
        const double x = std::pow(10.0, decade(rng_));
        return negative && share(rng_) < 0.5 ? -x : x;
    }

    Values operator()(double lo, double hi, bool negative = false, double nonFinite = 0.0, int n = kRows) {
        Values v(n);
        for (double& x : v) x = one(lo, hi, negative, nonFinite);
        return v;
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937_64 rng_;
};


struct Range {
    int first, last;
};
// Rows inside a layer need a neighbour on either side.
constexpr Range kRanges[] = {{1, kRows - 2}, {2, kRows - 3}, {5, kRows - 8}, {7, 7}, {9, 8}};

TEST(ContinuityLoops, InteriorRowsVectorisedHaveTheScalarBits) {
    Draw draw(76);
    const Values h = draw(-4, 1), D = draw(-3, 3), boltz = draw(-250, 250, false, 0.002), coef = draw(-5, 5),
                 G = draw(-20, 5), R = draw(-30, 10, true, 0.002), Jt = draw(-20, 5, true), btb_add = draw(-20, 0),
                 btb_sub = draw(-20, 0), Bl = draw(-100, 100), Br = draw(-100, 100), R_own = draw(-30, 10, true),
                 dl = draw(-20, 20, true), dr = draw(-20, 20, true);
    const Values before = draw(-3, 3, true);
    for (const bool generation : {true, false})
        for (const bool residual : {true, false})
            for (const Range r : kRanges) {
                SCOPED_TRACE(std::string(generation ? "generation" : "dark") + (residual ? ", residual" : "") +
                             ", rows " + std::to_string(r.first) + ".." + std::to_string(r.last));
                const InteriorRowInputs in{h.data(),       D.data(),       boltz.data(), coef.data(),
                                           generation ? G.data() : nullptr,
                                           R.data(),       Jt.data(),      btb_add.data(), btb_sub.data(),
                                           Bl.data(),      Br.data(),      R_own.data(), dl.data(),
                                           dr.data(),      0.37};
                Values F = before, J(3 * kRows, 5.0), x = before;
                Values Fs = F, Js = J, xs = x;
                continuity_loops::InteriorRowsToMatrix(in, r.first, r.last, residual ? F.data() : nullptr,
                                                       J.data(), x.data());
                continuity_loops_scalar::InteriorRowsToMatrix(in, r.first, r.last, residual ? Fs.data() : nullptr,
                                                              Js.data(), xs.data());
                EXPECT_SAME_BITS("F", F, Fs);
                EXPECT_SAME_BITS("J", J, Js);
                EXPECT_SAME_BITS("excess", x, xs);
                // Rows outside the range, and F when it is not asked for, keep what they held.
                if (!residual) {
                    EXPECT_SAME_BITS("F untouched", F, before);
                }
                if (r.first > 0) {
                    EXPECT_EQ(J[3 * (r.first - 1) + 2], 5.0);
                    EXPECT_EQ(std::memcmp(&x[r.first - 1], &before[r.first - 1], sizeof(double)), 0);
                }
                EXPECT_EQ(J[3 * (r.last + 1)], 5.0);
            }
}

// A row of a flux balance: the main entry minus the two neighbours' sums to the row's excess.
TEST(ContinuityLoops, InteriorRowsBalanceTheirFluxes) {
    const Values h(5, 0.1), D(5, 2.0), one(5, 1.0), zero(5, 0.0), B(5, 3.0), R_own(5, 0.5), d(5, 0.0);
    const InteriorRowInputs in{h.data(),    D.data(),    one.data(), one.data(), nullptr,   zero.data(),
                               zero.data(), zero.data(), zero.data(), B.data(),  B.data(), R_own.data(),
                               d.data(),    d.data(),    2.0};
    Values F(5, 9.0), J(15, 9.0), x(5, 9.0);
    continuity_loops::InteriorRowsToMatrix(in, 1, 3, F.data(), J.data(), x.data());
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(F[j], 0.0);  // nothing flows and nothing is made
        EXPECT_LT(J[3 * j], 0.0);
        EXPECT_LT(J[3 * j + 2], 0.0);
        EXPECT_GT(x[j], 0.0);
        EXPECT_DOUBLE_EQ(J[3 * j + 1], x[j] - J[3 * j] - J[3 * j + 2]);
    }
}

// The row-by-row scaling the loop replaces: each row by its largest entry in size (std::max's way),
// the excess alike, and the excess form judged with early outs (no row is in it without excesses).
bool ScaleRowByRow(double* J, double* F, const double* excess, double* s, int n) {
    bool all = true;
    for (int i = 0; i < n; ++i) {
        double* row = J + 3 * i;
        bool form = false;
        const double a = row[0], b = row[1], c = row[2];
        if (excess) {
            const double x = excess[i];
            form = a <= 0.0 && c <= 0.0 && std::isfinite(b) && std::isfinite(x) && !(x < -1e-12 * std::fabs(b));
            if (form) {
                const double rebuilt = x - a - c;
                form = !(std::fabs(rebuilt - b) > 1e-12 * std::max(std::fabs(b), std::fabs(rebuilt)));
            }
        }
        double sc = std::fabs(a);
        sc = std::max(sc, std::fabs(b));
        sc = std::max(sc, std::fabs(c));
        sc = std::max(sc, std::fabs(F[i]));
        if (sc != 0.0 && std::isfinite(sc)) {
            const double inv = 1.0 / sc;
            row[0] *= inv;
            row[1] *= inv;
            row[2] *= inv;
            F[i] *= inv;
            if (excess) s[i] = excess[i] * inv;
        } else if (excess) {
            s[i] = excess[i];
        }
        all = form && all;
    }
    return all;
}

// Rows drawn like a carrier Jacobian's (sub, super <= 0, main = excess - sub - super), some disturbed
// off that form, some with zeros, infinities or NaN, some all zero.
struct Rows {
    Values J, F, excess;
};

Rows DrawRows(Draw& draw, int n, double disturbed) {
    Rows r{Values(3 * n), draw(-30, 30, true, 0.005, n), Values(n)};
    for (int i = 0; i < n; ++i) {
        const double a = -draw.one(-30, 30, false, 0.0), c = -draw.one(-30, 30, false, 0.0);
        const double x = draw.one(-40, 20, false, 0.0);
        r.J[3 * i] = a;
        r.J[3 * i + 1] = x - a - c;
        r.J[3 * i + 2] = c;
        r.excess[i] = x;
        if (draw.chance(disturbed)) {
            switch (draw.pick(4)) {
            case 0:  // a neighbour's entry of either sign, or not finite
                r.J[3 * i + 2 * draw.pick(2)] = draw.one(-30, 30, true, 0.1);
                break;
            case 1:  // an excess below zero, or not finite
                r.excess[i] = -draw.one(-30, 30, false, 0.1);
                break;
            case 2:  // a main entry that does not match the excess
                r.J[3 * i + 1] = 1.5 * x - a - c;
                break;
            default:  // a row of zeros
                r.J[3 * i] = r.J[3 * i + 1] = r.J[3 * i + 2] = r.F[i] = 0.0;
            }
        }
    }
    return r;
}

TEST(ContinuityLoops, ScaleRowsHasTheBitsOfTheRowByRowForm) {
    Draw draw(7676);
    for (const double disturbed : {0.0, 0.3})
        for (const int n : {kRows, kRows - 3, 5, 1})
            for (const bool withExcess : {true, false}) {
                SCOPED_TRACE(std::to_string(n) + " rows, " + std::to_string(disturbed) + " disturbed" +
                             (withExcess ? ", excess" : ""));
                const Rows rows = DrawRows(draw, n, disturbed);
                const double* excess = withExcess ? rows.excess.data() : nullptr;
                Rows vec = rows, sca = rows, ref = rows;
                Values s(n, 7.0), ss(n, 7.0), sr(n, 7.0);
                const bool form = continuity_loops::ScaleRows(vec.J.data(), vec.F.data(), excess, s.data(), n);
                const bool formScalar =
                    continuity_loops_scalar::ScaleRows(sca.J.data(), sca.F.data(), excess, ss.data(), n);
                const bool formRef = ScaleRowByRow(ref.J.data(), ref.F.data(), excess, sr.data(), n);
                EXPECT_EQ(form, formScalar);
                if (withExcess) {
                    EXPECT_EQ(form, formRef);
                }
                // Undisturbed rows are in the form; a disturbed set has rows that are not.
                if (withExcess && n > 5) {
                    EXPECT_EQ(form, disturbed == 0.0);
                }
                if (!withExcess) {
                    EXPECT_TRUE(form);
                }
                EXPECT_SAME_BITS("J", vec.J, sca.J);
                EXPECT_SAME_BITS("J row by row", vec.J, ref.J);
                EXPECT_SAME_BITS("F", vec.F, sca.F);
                EXPECT_SAME_BITS("F row by row", vec.F, ref.F);
                EXPECT_SAME_BITS("s", s, ss);
                EXPECT_SAME_BITS("s row by row", s, sr);
            }
}

// Rows whose largest entry is zero, infinite or NaN stay as they are, signed zeros included; a row
// scaled has its largest entry 1 in size.
TEST(ContinuityLoops, ScaleRowsLeavesRowsWithoutAUsableScale) {
    struct Case {
        const char* name;
        double a, b, c, f;
        bool kept;
    };
    const Case cases[] = {
        {"all zero", -0.0, 0.0, -0.0, 0.0, true},    {"infinite main", -1.0, kInf, -1.0, 1.0, true},
        {"NaN first", kNaN, 2.0, -1.0, 1.0, true},   {"NaN later is passed over", -1.0, kNaN, -4.0, 2.0, false},
        {"plain", -1.0, 3.0, -0.5, -6.0, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Values J{t.a, t.b, t.c}, F{t.f}, excess{0.25}, s{9.0};
        const Values J0 = J, F0 = F;
        Values Jr = J, Fr = F, sr = s;
        continuity_loops::ScaleRows(J.data(), F.data(), excess.data(), s.data(), 1);
        ScaleRowByRow(Jr.data(), Fr.data(), excess.data(), sr.data(), 1);
        EXPECT_SAME_BITS("J", J, Jr);
        EXPECT_SAME_BITS("F", F, Fr);
        EXPECT_SAME_BITS("s", s, sr);
        if (t.kept) {
            EXPECT_SAME_BITS("J kept", J, J0);
            EXPECT_SAME_BITS("F kept", F, F0);
            EXPECT_EQ(s[0], 0.25);
        } else {
            EXPECT_EQ(std::max({std::fabs(J[0]), std::fabs(J[2]), std::fabs(F[0])}), 1.0);
        }
    }
}

// The differences of a layer's intervals have the bits of u_difference and v_difference asked from
// either point (but for zeros and NaN, which the count returned leaves to be formed afresh), in the
// vectorised build and the scalar one alike: steps of the level far above, near and below the
// threshold of the hyperbolic form, equal points, carrier densities of either sign and NaN, and
// variables whose products overflow or underflow.
TEST(ContinuityLoops, IntervalDifferencesHaveTheBitsOfTheCarrierDifference) {
    constexpr int n = 1000;
    Draw draw(767676);
    auto cv = std::make_unique<CalculationVariables>();
    SizeMesh(cv->mesh, n);
    SizeToMesh(*cv);
    cv->u0 = 0.5;
    cv->v0 = 2.0;
    for (int k = 0; k < n; ++k) {
        // Neighbours a step apart in the level, the step drawn over many decades; now and then
        // the same point twice, a density below the offset or a value that is not a number.
        // Now and then a run of variables near e^370 (and so their inverses near e^-370), whose
        // products leave the normal range of doubles though each lies well within it.
        const double far = draw.chance(0.03) ? 1e160 : 1.0;
        const double base =
            k > 0 && draw.chance(0.05) ? cv->u[k - 1] + cv->u0 : far * draw.one(-30, 30, false, 0.0);
        const double factor = std::exp((draw.chance(0.5) ? 1 : -1) * draw.one(-7, 1, false, 0.0));
        const double un = k > 0 && draw.chance(0.7) ? (cv->u[k - 1] + cv->u0) * factor : base;
        const double vp = k > 0 && draw.chance(0.7) ? (cv->v[k - 1] + cv->v0) / factor : 1.0 / base;
        cv->u[k] = un - cv->u0;
        cv->v[k] = vp - cv->v0;
        if (draw.chance(0.03)) cv->u[k] = -cv->u0 - draw.one(-3, 3, false, 0.0);
        if (draw.chance(0.01)) cv->v[k] = kNaN;
        cv->phi_n[k] = std::log(cv->u[k] + cv->u0);
        cv->phi_p[k] = -std::log(cv->v[k] + cv->v0);
    }
    for (const bool electrons : {true, false})
        for (const Range r : {Range{0, n - 1}, Range{3, n - 6}, Range{10, 12}}) {
            SCOPED_TRACE(std::string(electrons ? "electrons" : "holes") + ", points " + std::to_string(r.first) +
                         ".." + std::to_string(r.last));
            const double* x = electrons ? cv->u.data() : cv->v.data();
            const double* level = electrons ? cv->phi_n.data() : cv->phi_p.data();
            const double off = electrons ? cv->u0 : cv->v0;
            Values right(n, 7.0), left(n, 7.0), P(n), d(n);
            Values rightScalar = right, leftScalar = left;
            const std::int64_t afresh = continuity_loops::IntervalDifferences(
                electrons, x, level, off, r.first, r.last, right.data(), left.data(), P.data(), d.data());
            const std::int64_t afreshScalar = continuity_loops_scalar::IntervalDifferences(
                electrons, x, level, off, r.first, r.last, rightScalar.data(), leftScalar.data(), P.data(),
                d.data());
            EXPECT_EQ(afresh, afreshScalar);
            EXPECT_SAME_BITS("right", right, rightScalar);
            EXPECT_SAME_BITS("left", left, leftScalar);
            Values rightAlone(n, 7.0), leftAlone(n, 7.0);
            std::int64_t zeros = 0;
            for (int k = r.first; k < r.last; ++k) {
                rightAlone[k] = electrons ? u_difference(*cv, k + 1, k) : v_difference(*cv, k + 1, k);
                const double back = electrons ? u_difference(*cv, k, k + 1) : v_difference(*cv, k, k + 1);
                if (rightAlone[k] < 0.0 || rightAlone[k] > 0.0) leftAlone[k + 1] = back;
                else leftAlone[k + 1] = left[k + 1], ++zeros;
            }
            EXPECT_SAME_BITS("right as u_ or v_difference", right, rightAlone);
            EXPECT_SAME_BITS("left as u_ or v_difference", left, leftAlone);
            EXPECT_EQ(afresh, zeros);
            if (r.last - r.first > 100) {
                EXPECT_GT(zeros, 0);  // the fixture reaches equal points and NaN
            }
        }
}

// A pivot is unusable where it is zero or not finite; the smallest subnormal and the largest double
// still serve.
TEST(ContinuityLoops, CountUnusableFindsZerosAndValuesNotFinite) {
    Draw draw(76767);
    const double kinds[] = {0.0, -0.0, kInf, -kInf, kNaN, std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::max(), 1.0};
    Values v = draw(-300, 300, true, 0.0);
    for (int i = 0; i < kRows; i += 7) v[i] = kinds[(i / 7) % 8];
    for (const Range r : kRanges) {
        SCOPED_TRACE("values " + std::to_string(r.first) + ".." + std::to_string(r.last));
        std::int64_t expected = 0;
        for (int i = r.first; i <= r.last; ++i) expected += v[i] == 0.0 || !std::isfinite(v[i]) ? 1 : 0;
        EXPECT_EQ(continuity_loops::CountUnusable(v.data(), r.first, r.last), expected);
        EXPECT_EQ(continuity_loops_scalar::CountUnusable(v.data(), r.first, r.last), expected);
    }
    EXPECT_GT(continuity_loops::CountUnusable(v.data(), 0, kRows - 1), 0);
}

// The elimination refuses a matrix with a zero or non-finite pivot, wherever it falls (the first
// row, one inside, the last, which has no super-diagonal), with the excesses or without; it
// solves the same matrix with the pivot mended.
TEST(ContinuityLoops, EliminationRefusesAnUnusablePivot) {
    constexpr int n = 9;
    auto cv = std::make_unique<CalculationVariables>();
    SizeMesh(cv->mesh, n);
    SizeToMesh(*cv);
    for (const int row : {0, 4, n - 1})
        for (const double pivot : {0.0, kInf, kNaN, 2.0})
            for (const bool withExcess : {true, false}) {
                SCOPED_TRACE("row " + std::to_string(row) + ", pivot " + std::to_string(pivot) +
                             (withExcess ? ", excess" : ""));
                // A chain coupled by -1 to either side but for the row in question, which stands
                // alone with the given main entry; each row's excess is its main entry plus its
                // couplings, and F makes all ones the solution.
                TriMatrix J = trimatrix(n);
                std::vector<double> F(n), excess(n), delta(n, 0.0);
                auto coupled = [&](int i, int k) { return k >= 0 && k < n && i != row && k != row; };
                for (int i = 0; i < n; ++i) {
                    J[i][0] = coupled(i, i - 1) ? -1.0 : 0.0;
                    J[i][2] = coupled(i, i + 1) ? -1.0 : 0.0;
                    excess[i] = i == row ? pivot : 1.0;
                    J[i][1] = excess[i] - J[i][0] - J[i][2];
                    F[i] = excess[i];
                }
                const int r = bereken_delta_u_of_v_Gummel(*cv, J, F.data(), delta.data(),
                                                          withExcess ? excess.data() : nullptr);
                if (pivot == 2.0) {
                    ASSERT_EQ(r, 0);
                    for (int i = 0; i < n; ++i) EXPECT_NEAR(delta[i], 1.0, 1e-12) << i;
                } else {
                    EXPECT_EQ(r, -1);
                }
            }
}

// Damped steps have the bits of the products, and the count tells the products that are infinite
// or NaN, those of finite steps that overflow included.
TEST(ContinuityLoops, DampStepsCountsWhatIsNotFinite) {
    Draw draw(767);
    const Values steps = draw(-300, 308, true, 0.01);
    for (const double damping : {1.0, 0.5, 7.0})
        for (const int n : {kRows, kRows - 3, 1}) {
            SCOPED_TRACE("damping " + std::to_string(damping) + ", " + std::to_string(n) + " steps");
            Values vec = steps, sca = steps, ref = steps;
            std::int64_t expected = 0;
            for (int i = 0; i < n; ++i) {
                ref[i] *= damping;
                expected += std::isfinite(ref[i]) ? 0 : 1;
            }
            EXPECT_EQ(continuity_loops::DampSteps(vec.data(), damping, n), expected);
            EXPECT_EQ(continuity_loops_scalar::DampSteps(sca.data(), damping, n), expected);
            EXPECT_SAME_BITS("damped", vec, ref);
            EXPECT_SAME_BITS("damped, scalar build", sca, ref);
            if (n == kRows && damping == 7.0) {
                EXPECT_GT(expected, 0);
            }
        }
}

}  // namespace

// A carrier loop ends as at its limit only on two passes in a row whose wanted steps had no bound and
// that left the variable where it was; a pass that moved it, or a bounded pass between, does not.
TEST(StalledPasses, EndOnlyTwoUnboundedPassesThatLeaveTheVariableWhereItWas)
{
    struct Pass {
        double move;  // added to every point, relative to the density
        bool unbounded;
    };
    struct Case {
        const char* name;
        std::vector<Pass> passes;
        bool stalls;  // after the last pass
    };
    const Case cases[] = {
        {"two unbounded passes, unmoved", {{0.0, true}, {0.0, true}}, true},
        {"rounding only", {{0.0, true}, {1e-16, true}}, true},
        {"one unbounded pass", {{0.0, true}}, false},
        {"the second moved", {{0.0, true}, {1e-10, true}}, false},
        {"a bounded pass between", {{0.0, true}, {0.0, false}, {0.0, true}}, false},
        {"the last bounded", {{0.0, true}, {0.0, false}}, false},
        {"three unbounded, the last unmoved", {{0.0, true}, {1e-3, true}, {0.0, true}}, true},
    };
    constexpr int n = 5;
    constexpr double offset = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StalledPasses stall;
        std::vector<double> u = {1.0, -1.5, 3.0, 1e5, 0.25};
        bool stalled = false;
        for (const Pass& p : c.passes) {
            for (double& x : u) x += p.move * std::fabs(x + offset);
            stalled = stall.stalled(u.data(), offset, n, p.unbounded);
        }
        EXPECT_EQ(stalled, c.stalls);
    }
}
