// VORNA - one-dimensional thin-film device simulator
// What a state's total current resolves at its finest read (CurrentResolution) is kCurrentResolution
// times the smallest terms any point holds (FluxTermsAt's held terms, a point of no interval of its own
// left out): on the shipped CdTe cell lit at 0.5 V (four layers, interfaces as double points), on the
// same state when a layer's last point shares its index with the next layer's first, and with a
// layer of one point. Each computed against the points one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "shipped_cdte.h"
#include "solver/calcvars.h"
#include "solver/currents.h"

namespace {

// kCurrentResolution times the smallest positive held terms of any point, point by point.
double ResolutionPointByPoint(const CalculationVariables& cv)
{
    double terms = std::numeric_limits<double>::infinity();
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        const double held = FluxTermsAt(cv, i).held;
        if (held > 0.0 && held < terms) terms = held;
    }
    return terms < std::numeric_limits<double>::infinity() ? kCurrentResolution * terms : 0.0;
}

using CurrentResolutionTest = LitCdTeAtHalfAVolt;

TEST_F(CurrentResolutionTest, IsTheSmallestHeldTermsOfAnyPoint)
{
    ASSERT_GE(cv.mesh.n_layers, 2);
    const double expected = ResolutionPointByPoint(cv);
    EXPECT_GT(expected, 0.0);
    EXPECT_EQ(CurrentResolution(cv), expected);

    // A layer's last point on the index of the next layer's first: the interval to its right is the
    // next layer's, which the shared point does not read.
    Mesh& m = cv.mesh;
    const Mesh kept = m;
    m.last_point[0] = m.first_point[1];
    EXPECT_EQ(CurrentResolution(cv), ResolutionPointByPoint(cv));

    // A first layer of one point: the point reads no interval and is left out.
    m = kept;
    m.last_point[0] = 0;
    m.first_point[1] = 1;
    EXPECT_EQ(FluxTermsAt(cv, 0).held, 0.0);
    EXPECT_EQ(CurrentResolution(cv), ResolutionPointByPoint(cv));
}

}  // namespace
