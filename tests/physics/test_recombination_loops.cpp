// Every vectorised loop of the bulk recombination gives the very bits of the same loop built with
// vectorisation off (recombination_loops_scalar.cpp), over 200,000 random points: magnitudes over
// many decades, zeros, points where the single-level closed form declines (no capture, products
// beyond the range of a double, infinities, NaN), ranges over the whole arrays and ranges that
// start and end off a vector's width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "physics/recombination_loops.h"
#include "recombination_loops_scalar.h"

namespace {

constexpr int kPoints = 200000;

using Values = std::vector<double>;

// Random values: |x| log-uniform between 10^lo and 10^hi, some exactly zero and, where asked,
// some infinite or NaN.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}

    Values operator()(double lo, double hi, bool negative = false, double nonFinite = 0.0) {
        Values v(kPoints);
        std::uniform_real_distribution<double> decade(lo, hi), share(0.0, 1.0);
        for (double& x : v) {
            const double s = share(rng_);
            if (s < 0.03) {
                x = 0.0;
            } else if (s < 0.03 + nonFinite) {
                const double kinds[] = {std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN()};
                x = kinds[static_cast<int>(share(rng_) * 3) % 3];
            } else {
                x = std::pow(10.0, decade(rng_));
                if (negative && share(rng_) < 0.5) x = -x;
            }
        }
        return v;
    }

private:
    std::mt19937_64 rng_;
};

// The index of the first element whose bits differ, or -1.
long FirstDifference(const Values& a, const Values& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<long>(i);
    return -1;
}

#define EXPECT_SAME_BITS(name, a, b)                                                                            \
    do {                                                                                                       \
        const long at = FirstDifference(a, b);                                                                 \
        EXPECT_EQ(at, -1) << name << " differs at point " << at << ": " << (at >= 0 ? a[at] : 0.0) << " vs " \
                          << (at >= 0 ? b[at] : 0.0);                                                          \
    } while (0)

// Whole arrays, and ranges whose ends fall off a vector's width; a lone point.
struct Range {
    int from, to;
};
constexpr Range kRanges[] = {{0, kPoints - 1}, {1, kPoints - 2}, {3, kPoints - 6}, {7, 7}};

// The outputs of one build of the closed form: occupations, holds and the eight terms.
struct ClosedFormOutputs {
    Values f, fbar, holds, Q, Q_psi, Q_u, Q_v, R, R_psi, R_u, R_v;

    SingleLevelOutputs arrays() {
        return {f.data(), fbar.data(), holds.data(), Q.data(),     Q_psi.data(), Q_u.data(), Q_v.data(),
                R.data(), R_psi.data(), R_u.data(), R_v.data()};
    }
};

TEST(RecombinationLoops, ClosedFormVectorisedHasTheScalarBits) {
    Draw draw(58);
    const Values c_n = draw(-20, 5), c_p = draw(-20, 5), e_n = draw(-30, 10), e_p = draw(-30, 10), Nt = draw(-10, 5),
                 Fn = draw(-20, 5), Fp = draw(-20, 5), dn_du = draw(-150, 150), dp_dv = draw(-150, 150),
                 n = draw(-300, 300, false, 0.005), p = draw(-300, 300, false, 0.005), w = draw(-30, 30, true),
                 g_n = draw(-20, 10), g_p = draw(-20, 10);
    // What the outputs hold before: occupations and sums of earlier energy points.
    const Values f0 = draw(-5, 0), fbar0 = draw(-5, 0), sum0 = draw(-20, 20, true);
    const SingleLevelInputs in{c_n.data(), c_p.data(), e_n.data(), e_p.data(),  Nt.data(),
                               Fn.data(),  Fp.data(),  dn_du.data(), dp_dv.data(), n.data(),
                               p.data(),   w.data(),   g_n.data(),  g_p.data(),  1.0};
    for (const TermsUse use : {TermsUse::Store, TermsUse::Add, TermsUse::Start})
        for (const bool charged : {true, false})
            for (const Range r : kRanges) {
                const std::string what = "use " + std::to_string(static_cast<int>(use)) + (charged ? " charged" : " neutral") +
                                         " points " + std::to_string(r.from) + ".." + std::to_string(r.to);
                SCOPED_TRACE(what);
                ClosedFormOutputs vec{f0, fbar0, f0, sum0, sum0, sum0, sum0, sum0, sum0, sum0, sum0};
                ClosedFormOutputs ref = vec;
                const std::int64_t declined =
                    recombination_loops::SingleLevelClosedForms(use, charged, in, r.from, r.to, 0.37, vec.arrays());
                const std::int64_t declinedRef = recombination_loops_scalar::SingleLevelClosedForms(
                    use, charged, in, r.from, r.to, 0.37, ref.arrays());
                EXPECT_EQ(declined, declinedRef);
                if (r.to > r.from) {
                    // The fixture reaches both answers: the closed form holds at most points, not at all.
                    EXPECT_GT(declined, 0);
                    EXPECT_LT(declined, (r.to - r.from + 1) / 2);
                }
                EXPECT_SAME_BITS("f", vec.f, ref.f);
                EXPECT_SAME_BITS("fbar", vec.fbar, ref.fbar);
                EXPECT_SAME_BITS("holds", vec.holds, ref.holds);
                EXPECT_SAME_BITS("Q", vec.Q, ref.Q);
                EXPECT_SAME_BITS("Q_psi", vec.Q_psi, ref.Q_psi);
                EXPECT_SAME_BITS("Q_u", vec.Q_u, ref.Q_u);
                EXPECT_SAME_BITS("Q_v", vec.Q_v, ref.Q_v);
                EXPECT_SAME_BITS("R", vec.R, ref.R);
                EXPECT_SAME_BITS("R_psi", vec.R_psi, ref.R_psi);
                EXPECT_SAME_BITS("R_u", vec.R_u, ref.R_u);
                EXPECT_SAME_BITS("R_v", vec.R_v, ref.R_v);
            }
}

// A point where the closed form declines leaves the occupations and, when adding, the sums just as
// they were, signed zeros included.
TEST(RecombinationLoops, ADeclinedPointKeepsWhatItHeld) {
    const double inf = std::numeric_limits<double>::infinity();
    Values one(1, 1e-3), big(1, inf);
    const SingleLevelInputs in{one.data(), one.data(), one.data(), one.data(), one.data(),
                               one.data(), one.data(), one.data(), one.data(), big.data(),
                               one.data(), one.data(), one.data(), one.data(), 1.0};
    ClosedFormOutputs out{Values(1, 0.25), Values(1, 0.75), Values(1, 7.0), Values(1, -0.0), Values(1, -0.0),
                          Values(1, 3.0),  Values(1, -0.0), Values(1, 5.0), Values(1, -0.0), Values(1, 0.0),
                          Values(1, -2.0)};
    const ClosedFormOutputs before = out;
    EXPECT_EQ(recombination_loops::SingleLevelClosedForms(TermsUse::Add, true, in, 0, 0, 0.5, out.arrays()), 1);
    EXPECT_EQ(out.holds[0], 0.0);
    EXPECT_SAME_BITS("f", out.f, before.f);
    EXPECT_SAME_BITS("fbar", out.fbar, before.fbar);
    EXPECT_SAME_BITS("Q", out.Q, before.Q);
    EXPECT_SAME_BITS("Q_psi", out.Q_psi, before.Q_psi);
    EXPECT_SAME_BITS("Q_u", out.Q_u, before.Q_u);
    EXPECT_SAME_BITS("Q_v", out.Q_v, before.Q_v);
    EXPECT_SAME_BITS("R", out.R, before.R);
    EXPECT_SAME_BITS("R_psi", out.R_psi, before.R_psi);
    EXPECT_SAME_BITS("R_u", out.R_u, before.R_u);
    EXPECT_SAME_BITS("R_v", out.R_v, before.R_v);
}

TEST(RecombinationLoops, CarrierAndBandToBandLoopsVectorisedHaveTheScalarBits) {
    Draw draw(5858);
    const Values Fn = draw(-20, 5), Fp = draw(-20, 5), expPsi = draw(-280, 280, false, 0.002),
                 expMinPsi = draw(-280, 280, false, 0.002), u = draw(-10, 10, true), v = draw(-10, 10, true),
                 K = draw(-10, 3), Cn = draw(-10, 3), Cp = draw(-10, 3);
    const double u0 = 0.7, v0 = 1.9;
    for (const Range r : kRanges) {
        SCOPED_TRACE("points " + std::to_string(r.from) + ".." + std::to_string(r.to));
        // What the arrays held before: points outside the range must keep it.
        const Values before = draw(-5, 5, true);
        {
            Values a[5] = {before, before, before, before, before}, b[5] = {before, before, before, before, before};
            recombination_loops::CarrierFactorsRange(Fn.data(), Fp.data(), expPsi.data(), expMinPsi.data(), u.data(),
                                                     v.data(), u0, v0, r.from, r.to, a[0].data(), a[1].data(),
                                                     a[2].data(), a[3].data(), a[4].data());
            recombination_loops_scalar::CarrierFactorsRange(Fn.data(), Fp.data(), expPsi.data(), expMinPsi.data(),
                                                            u.data(), v.data(), u0, v0, r.from, r.to, b[0].data(),
                                                            b[1].data(), b[2].data(), b[3].data(), b[4].data());
            for (int k = 0; k < 5; ++k) EXPECT_SAME_BITS("carrier factor " + std::to_string(k), a[k], b[k]);
        }
        {
            Values a[3] = {before, before, before}, b[3] = {before, before, before};
            recombination_loops::RadiativeRange(K.data(), Fn.data(), Fp.data(), u.data(), v.data(), u0, v0, r.from,
                                                r.to, a[0].data(), a[1].data(), a[2].data());
            recombination_loops_scalar::RadiativeRange(K.data(), Fn.data(), Fp.data(), u.data(), v.data(), u0, v0,
                                                       r.from, r.to, b[0].data(), b[1].data(), b[2].data());
            for (int k = 0; k < 3; ++k) EXPECT_SAME_BITS("radiative term " + std::to_string(k), a[k], b[k]);
        }
        {
            Values a[4] = {before, before, before, before}, b[4] = {before, before, before, before};
            recombination_loops::AugerRange(Cn.data(), Cp.data(), Fn.data(), Fp.data(), expPsi.data(),
                                            expMinPsi.data(), u.data(), v.data(), u0, v0, r.from, r.to, a[0].data(),
                                            a[1].data(), a[2].data(), a[3].data());
            recombination_loops_scalar::AugerRange(Cn.data(), Cp.data(), Fn.data(), Fp.data(), expPsi.data(),
                                                   expMinPsi.data(), u.data(), v.data(), u0, v0, r.from, r.to,
                                                   b[0].data(), b[1].data(), b[2].data(), b[3].data());
            for (int k = 0; k < 4; ++k) EXPECT_SAME_BITS("Auger term " + std::to_string(k), a[k], b[k]);
        }
    }
    for (const int count : {kPoints, kPoints - 3, 1}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const Values srh = draw(-20, 20, true, 0.002), rad = draw(-20, 20, true), auger = draw(-20, 20, true);
        Values total(kPoints, 9.0), totalRef(kPoints, 9.0);
        recombination_loops::AddBandToBand(total.data(), srh.data(), rad.data(), auger.data(), count);
        recombination_loops_scalar::AddBandToBand(totalRef.data(), srh.data(), rad.data(), auger.data(), count);
        EXPECT_SAME_BITS("total", total, totalRef);
        // Without band-to-band terms: the very bits of adding zeros, a -0 made +0 included.
        const Values zeros(kPoints, 0.0);
        Values none(kPoints, 9.0), noneRef(kPoints, 9.0);
        recombination_loops::AddNoBandToBand(none.data(), srh.data(), count);
        recombination_loops_scalar::AddBandToBand(noneRef.data(), srh.data(), zeros.data(), zeros.data(), count);
        EXPECT_SAME_BITS("total without band-to-band", none, noneRef);
    }
}

// Whether any coefficient is not zero, wherever the one non-zero value lies (each place of a
// vector's width and the rest) and whichever of the three arrays holds it; -0 counts as zero.
TEST(RecombinationLoops, AnyNonZeroFindsTheOneValueAnywhere) {
    constexpr int kCount = 11;
    for (int at = -1; at < kCount; ++at)
        for (int array = 0; array < 3; ++array) {
            SCOPED_TRACE("value at " + std::to_string(at) + " of array " + std::to_string(array));
            Values a[3] = {Values(kCount + 1, -0.0), Values(kCount + 1, 0.0), Values(kCount + 1, -0.0)};
            for (Values& x : a) x[kCount] = 1.0;  // beyond the count: never read
            if (at >= 0) a[array][at] = -1e-300;
            EXPECT_EQ(recombination_loops::AnyNonZero(a[0].data(), a[1].data(), a[2].data(), kCount), at >= 0);
            EXPECT_EQ(recombination_loops_scalar::AnyNonZero(a[0].data(), a[1].data(), a[2].data(), kCount), at >= 0);
        }
}

// The trap-assisted tunnel currents added to the tunnel currents: the scalar bits (a -0 plus +0
// included), and whether any current was there to add, wherever the one non-zero current lies.
TEST(RecombinationLoops, TrapCurrentsVectorisedHaveTheScalarBits) {
    Draw draw(585858);
    const Values jn = draw(-20, 20, true, 0.002), jp = draw(-20, 20, true, 0.002), J0 = draw(-20, 20, true);
    for (const int count : {kPoints, kPoints - 3, 1, 0}) {
        SCOPED_TRACE("count " + std::to_string(count));
        Values Jn = J0, Jp = J0, JnRef = J0, JpRef = J0;
        const bool added = recombination_loops::AddTrapCurrents(jn.data(), jp.data(), Jn.data(), Jp.data(), count);
        const bool addedRef =
            recombination_loops_scalar::AddTrapCurrents(jn.data(), jp.data(), JnRef.data(), JpRef.data(), count);
        EXPECT_EQ(added, addedRef);
        EXPECT_EQ(added, count > 0);
        EXPECT_SAME_BITS("Jn", Jn, JnRef);
        EXPECT_SAME_BITS("Jp", Jp, JpRef);
    }
    // One current in an otherwise zero field, at each place of a vector's width and in the rest.
    constexpr int kIntervals = 11;
    for (int at = -1; at < kIntervals; ++at)
        for (const bool electrons : {true, false}) {
            SCOPED_TRACE("current at " + std::to_string(at) + (electrons ? " (electrons)" : " (holes)"));
            Values none(kIntervals, 0.0), one(kIntervals, 0.0), Jn(kIntervals, -0.0), Jp(kIntervals, -0.0);
            if (at >= 0) one[at] = 1e-300;
            const bool added = electrons
                                   ? recombination_loops::AddTrapCurrents(one.data(), none.data(), Jn.data(),
                                                                          Jp.data(), kIntervals)
                                   : recombination_loops::AddTrapCurrents(none.data(), one.data(), Jn.data(),
                                                                          Jp.data(), kIntervals);
            EXPECT_EQ(added, at >= 0);
            for (int k = 0; k < kIntervals; ++k) {
                EXPECT_FALSE(std::signbit(Jn[k])) << k;  // -0 + +0 is +0
                EXPECT_FALSE(std::signbit(Jp[k])) << k;
            }
        }
}

}  // namespace
