// Every vectorised loop of the bulk recombination gives the very bits of the same loop built with
// vectorisation off (recombination_loops_scalar.cpp), over 200,000 random points: magnitudes over
// many decades, zeros, points where the single-level closed form declines (no capture, products
// beyond the range of a double, infinities, NaN), ranges over the whole arrays and ranges that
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
#include <utility>
#include <vector>

#include "../common/first_difference.h"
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


// Whole arrays, and ranges whose ends fall off a vector's width; a lone point.
struct Range {
    int from, to;
};
constexpr Range kRanges[] = {{0, kPoints - 1}, {1, kPoints - 2}, {3, kPoints - 6}, {7, 7}};

// The records of the closed form (carrier factors, terms) hold one mesh's worth of points: the random
// points are taken a mesh at a time, each mesh a layer over points first..last of it.
constexpr int kMesh = kRecTermPoints;
struct MeshRange {
    int first, last, i0;  // i0: the layer's first point, at or before `first`
};
constexpr MeshRange kMeshRanges[] = {{0, kMesh - 1, 0}, {1, kMesh - 2, 1}, {3, kMesh - 6, 1}, {7, 7, 5}};

// The 200,000 random points of one quantity, one mesh (from mesh * kMesh on) at a time.
const double* meshOf(const Values& x, int mesh) { return x.data() + static_cast<std::size_t>(mesh) * kMesh; }

void expectSameTerms(const RecDCTerms& a, const RecDCTerms& b, int mesh) {
    const std::pair<const char*, const RecDCTerms::PointArray RecDCTerms::*> fields[] = {
        {"Q", &RecDCTerms::Q}, {"Q_psi", &RecDCTerms::Q_psi}, {"Q_u", &RecDCTerms::Q_u}, {"Q_v", &RecDCTerms::Q_v},
        {"R", &RecDCTerms::R}, {"R_psi", &RecDCTerms::R_psi}, {"R_u", &RecDCTerms::R_u}, {"R_v", &RecDCTerms::R_v}};
    for (const auto& [name, f] : fields) {
        const Values x((a.*f).begin(), (a.*f).end()), y((b.*f).begin(), (b.*f).end());
        EXPECT_SAME_BITS(std::string(name) + " of mesh " + std::to_string(mesh), x, y);
    }
}

TEST(RecombinationLoops, ClosedFormVectorisedHasTheScalarBits) {
    Draw draw(58);
    const Values c_n = draw(-20, 5), c_p = draw(-20, 5), e_n = draw(-30, 10), e_p = draw(-30, 10), Nt = draw(-10, 5),
                 Fn = draw(-20, 5), Fp = draw(-20, 5), dn_du = draw(-150, 150), dp_dv = draw(-150, 150),
                 n = draw(-300, 300, false, 0.005), p = draw(-300, 300, false, 0.005), w = draw(-30, 30, true),
                 g_n = draw(-20, 10), g_p = draw(-20, 10);
    // What the outputs hold before: occupations and sums of earlier energy points.
    const Values f0 = draw(-5, 0), fbar0 = draw(-5, 0), sum0 = draw(-20, 20, true);
    auto cf = std::make_unique<CarrierFactors>();
    auto vec = std::make_unique<RecDCTerms>(), ref = std::make_unique<RecDCTerms>();
    for (const TermsUse use : {TermsUse::Store, TermsUse::Add, TermsUse::Start, TermsUse::Discard})
        for (const bool charged : {true, false})
            for (const MeshRange r : kMeshRanges) {
                const std::string what = "use " + std::to_string(static_cast<int>(use)) +
                                         (charged ? " charged" : " neutral") + " points " + std::to_string(r.first) +
                                         ".." + std::to_string(r.last) + " of a layer from " + std::to_string(r.i0);
                SCOPED_TRACE(what);
                std::int64_t declinedAll = 0;
                for (int mesh = 0; mesh < kPoints / kMesh; ++mesh) {
                    const auto fill = [mesh](CarrierFactors::PointArray& a, const Values& x) {
                        std::copy_n(meshOf(x, mesh), kMesh, a.begin());
                    };
                    fill(cf->Fn, Fn), fill(cf->Fp, Fp), fill(cf->dn_du, dn_du), fill(cf->dp_dv, dp_dv);
                    fill(cf->n, n), fill(cf->p, p), fill(cf->w, w);
                    for (auto* t : {vec.get(), ref.get()})
                        for (auto f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v,
                                       &RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v})
                            std::copy_n(meshOf(sum0, mesh), kMesh, (t->*f).begin());
                    const SingleLevelInputs in{meshOf(c_n, mesh), meshOf(c_p, mesh), meshOf(e_n, mesh),
                                               meshOf(e_p, mesh), meshOf(Nt, mesh),  meshOf(g_n, mesh),
                                               meshOf(g_p, mesh), 1.0};
                    Values f(meshOf(f0, mesh), meshOf(f0, mesh) + kMesh), fbar(meshOf(fbar0, mesh), meshOf(fbar0, mesh) + kMesh);
                    Values fRef = f, fbarRef = fbar;
                    RecDCTerms* const vecTerms = use == TermsUse::Discard ? nullptr : vec.get();
                    RecDCTerms* const refTerms = use == TermsUse::Discard ? nullptr : ref.get();
                    const std::int64_t declined = recombination_loops::SingleLevelClosedForms(
                        use, charged, in, *cf, r.i0, r.first, r.last, 0.37, {f.data(), fbar.data(), vecTerms});
                    const std::int64_t declinedRef = recombination_loops_scalar::SingleLevelClosedForms(
                        use, charged, in, *cf, r.i0, r.first, r.last, 0.37, {fRef.data(), fbarRef.data(), refTerms});
                    EXPECT_EQ(declined, declinedRef);
                    declinedAll += declined;
                    EXPECT_SAME_BITS("f of mesh " + std::to_string(mesh), f, fRef);
                    EXPECT_SAME_BITS("fbar of mesh " + std::to_string(mesh), fbar, fbarRef);
                    expectSameTerms(*vec, *ref, mesh);
                    // Where it holds, as the count says.
                    Values holds(kMesh, 9.0), holdsRef(kMesh, 9.0);
                    recombination_loops::SingleLevelHolds(charged, in, *cf, r.i0, r.first, r.last, holds.data());
                    recombination_loops_scalar::SingleLevelHolds(charged, in, *cf, r.i0, r.first, r.last,
                                                                 holdsRef.data());
                    EXPECT_SAME_BITS("holds of mesh " + std::to_string(mesh), holds, holdsRef);
                    EXPECT_EQ(std::count(holds.begin(), holds.end(), 0.0), declined);
                    if (testing::Test::HasFailure()) return;
                }
                if (r.last > r.first) {
                    // The fixture reaches both answers: the closed form holds at most points, not at all.
                    EXPECT_GT(declinedAll, 0);
                    EXPECT_LT(declinedAll, (kPoints / kMesh) * (r.last - r.first + 1) / 2);
                }
            }
}

// A point where the closed form declines leaves the occupations and, when adding, the sums just as
// they were, signed zeros included.
TEST(RecombinationLoops, ADeclinedPointKeepsWhatItHeld) {
    const double inf = std::numeric_limits<double>::infinity();
    Values one(1, 1e-3);
    const SingleLevelInputs in{one.data(), one.data(), one.data(), one.data(), one.data(), one.data(), one.data(), 1.0};
    auto cf = std::make_unique<CarrierFactors>();
    cf->Fn[0] = cf->Fp[0] = cf->dn_du[0] = cf->dp_dv[0] = cf->p[0] = cf->w[0] = 1e-3;
    cf->n[0] = inf;
    auto terms = std::make_unique<RecDCTerms>();
    const double before[] = {-0.0, -0.0, 3.0, -0.0, 5.0, -0.0, 0.0, -2.0};
    RecDCTerms::PointArray RecDCTerms::* const fields[] = {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u,
                                                          &RecDCTerms::Q_v, &RecDCTerms::R, &RecDCTerms::R_psi,
                                                          &RecDCTerms::R_u, &RecDCTerms::R_v};
    for (int k = 0; k < 8; ++k) ((*terms).*fields[k])[0] = before[k];
    Values f(1, 0.25), fbar(1, 0.75), holds(1, 7.0);
    EXPECT_EQ(recombination_loops::SingleLevelClosedForms(TermsUse::Add, true, in, *cf, 0, 0, 0, 0.5,
                                                          {f.data(), fbar.data(), terms.get()}),
              1);
    recombination_loops::SingleLevelHolds(true, in, *cf, 0, 0, 0, holds.data());
    EXPECT_EQ(holds[0], 0.0);
    EXPECT_SAME_BITS("f", f, Values(1, 0.25));
    EXPECT_SAME_BITS("fbar", fbar, Values(1, 0.75));
    for (int k = 0; k < 8; ++k)
        EXPECT_SAME_BITS("term " + std::to_string(k), Values(1, ((*terms).*fields[k])[0]), Values(1, before[k]));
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
            // The record holds one mesh's worth of points: the points of the range within the first.
            const int first = std::min(r.from, kRecTermPoints - 1), last = std::min(r.to, kRecTermPoints - 1);
            auto a = std::make_unique<CarrierFactors>(), b = std::make_unique<CarrierFactors>();
            CarrierFactors::PointArray CarrierFactors::* const fields[] = {
                &CarrierFactors::Fn, &CarrierFactors::Fp, &CarrierFactors::dn_du, &CarrierFactors::dp_dv,
                &CarrierFactors::n,  &CarrierFactors::p,  &CarrierFactors::w};
            for (auto f : fields) {
                std::copy_n(before.begin(), kRecTermPoints, ((*a).*f).begin());
                std::copy_n(before.begin(), kRecTermPoints, ((*b).*f).begin());
            }
            recombination_loops::CarrierFactorsRange(Fn.data(), Fp.data(), expPsi.data(), expMinPsi.data(), u.data(),
                                                     v.data(), u0, v0, first, last, *a);
            recombination_loops_scalar::CarrierFactorsRange(Fn.data(), Fp.data(), expPsi.data(), expMinPsi.data(),
                                                            u.data(), v.data(), u0, v0, first, last, *b);
            for (int k = 0; k < 7; ++k)
                EXPECT_SAME_BITS("carrier factor " + std::to_string(k),
                                 Values(((*a).*fields[k]).begin(), ((*a).*fields[k]).end()),
                                 Values(((*b).*fields[k]).begin(), ((*b).*fields[k]).end()));
            EXPECT_SAME_BITS("Fn copied", Values(a->Fn.begin() + first, a->Fn.begin() + last + 1),
                             Values(Fn.begin() + first, Fn.begin() + last + 1));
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
        // Without band-to-band terms: the very bits of adding zeros, a -0 made +0 included, in all
        // eight terms of the record (over the points of one mesh).
        const Values zeros(kPoints, 0.0);
        const int points = std::min(count, kRecTermPoints);
        Values noneRef(kRecTermPoints, 9.0);
        recombination_loops_scalar::AddBandToBand(noneRef.data(), srh.data(), zeros.data(), zeros.data(), points);
        auto srhTerms = std::make_unique<RecDCTerms>(), none = std::make_unique<RecDCTerms>();
        for (auto f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v, &RecDCTerms::R,
                       &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v}) {
            std::copy_n(srh.begin(), kRecTermPoints, ((*srhTerms).*f).begin());
            ((*none).*f).fill(9.0);
        }
        recombination_loops::AddNoBandToBand(*none, *srhTerms, points);
        for (auto f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v, &RecDCTerms::R,
                       &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v})
            EXPECT_SAME_BITS("total without band-to-band", Values(((*none).*f).begin(), ((*none).*f).end()), noneRef);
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
