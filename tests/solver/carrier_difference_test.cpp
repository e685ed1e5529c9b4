// The carrier difference across an interval: the same density difference however it is formed,
// and exactly antisymmetric, which lets neighbouring continuity rows share their interval.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "model/calcrecords.h"
#include "solver/continuity.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Interval {
    const char* name;
    double a, b;  // carrier variable plus its offset at the two points, e^(quasi-Fermi level)
};

// Steps far beyond, near and below the threshold of the hyperbolic form, both ways, plus a
// step that is no step at all.
constexpr Interval kIntervals[] = {
    {"large rise", 0.3, 7.0e5},          {"large drop", 4.0e3, 2.0e-6},
    {"moderate rise", 1.0, 1.7},         {"just above threshold", 1.0, 1.0 + 3e-4},
    {"below threshold", 2.0, 2.0 + 1e-5}, {"no step", 1.25, 1.25},
};

TEST(CarrierDifference, IsTheDensityDifferenceAndExactlyAntisymmetric) {
    auto cv = std::make_unique<CalculationVariables>();
    SizeMesh(cv->mesh, 2);
    SizeToMesh(*cv);
    cv->u0 = 0.5;
    cv->v0 = 2.0;
    for (const Interval& t : kIntervals) {
        SCOPED_TRACE(t.name);
        // Points 0 and 1 hold the interval, for electrons and holes alike (a hole level has the
        // opposite sign); the levels follow from the variables as stored.
        cv->u[0] = t.a - cv->u0;
        cv->u[1] = t.b - cv->u0;
        cv->v[0] = t.a - cv->v0;
        cv->v[1] = t.b - cv->v0;
        const double n0 = cv->u[0] + cv->u0, n1 = cv->u[1] + cv->u0;
        const double p0 = cv->v[0] + cv->v0, p1 = cv->v[1] + cv->v0;
        cv->phi_n[0] = std::log(n0);
        cv->phi_n[1] = std::log(n1);
        cv->phi_p[0] = -std::log(p0);
        cv->phi_p[1] = -std::log(p1);
        const double du = u_difference(*cv, 0, 1), dv = v_difference(*cv, 0, 1);
        EXPECT_NEAR(du, n0 - n1, 1e-12 * std::max(n0, n1));
        EXPECT_NEAR(dv, p0 - p1, 1e-12 * std::max(p0, p1));
        const double du_back = u_difference(*cv, 1, 0), dv_back = v_difference(*cv, 1, 0);
        // Exactly the negative, but for the sign a zero may take.
        EXPECT_TRUE(du == 0.0 ? du_back == 0.0 : sameBits(du_back, -du)) << du_back << " vs " << du;
        EXPECT_TRUE(dv == 0.0 ? dv_back == 0.0 : sameBits(dv_back, -dv)) << dv_back << " vs " << dv;
    }
}

}  // namespace
