// VORNA - one-dimensional thin-film device simulator
// Update clamping: the ramp, the four modes on the worked examples, and the carrier clamp.
#include "solver/clamping.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "model/calcrecords.h"

namespace {

ConvergenceParameters settings(int mode, double clamp)
{
    ConvergenceParameters c;
    c.clampingMode = mode;
    c.clamp_psi = c.clamp_n = c.clamp_p = clamp;
    c.clampRamp = 10;
    c.clampInitial = 10.0;
    return c;
}

}  // namespace

TEST(RampedClampLimit, GoesFromInitialToFinalOverTheRamp)
{
    const ConvergenceParameters c = settings(1, 0.5);
    EXPECT_DOUBLE_EQ(RampedClampLimit(c, 0, 0.5), 10.0);
    EXPECT_DOUBLE_EQ(RampedClampLimit(c, 1, 0.5), 9.05);
    EXPECT_DOUBLE_EQ(RampedClampLimit(c, 10, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(RampedClampLimit(c, 50, 0.5), 0.5);
    ConvergenceParameters no_ramp = c;
    no_ramp.clampRamp = 0;
    EXPECT_DOUBLE_EQ(RampedClampLimit(no_ramp, 0, 0.5), 0.5);
}

TEST(MaximumAbsoluteValue, LargestMagnitudeOrZero)
{
    const double v[] = {1.0, -4.0, 3.0};
    EXPECT_EQ(MaximumAbsoluteValue(v, 3), 4.0);
    EXPECT_EQ(MaximumAbsoluteValue(v, 0), 0.0);
}

TEST(ApplyClamping, WorkedExamplesOfEveryMode)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<double> in, out;
        double result;
    };
    const Case cases[] = {
        {"clip", 2, {2.0, -0.1, -3.0}, {0.5, -0.1, -0.5}, 0.5},
        {"scale", 1, {2.0, -0.1, -3.0}, {1.0 / 3.0, -1.0 / 60.0, -0.5}, 0.5},
        {"scale3", 3, {2.0, -0.1, -3.0}, {1.0 / 3.0, -1.0 / 60.0, -0.5}, 0.5},
        {"soft", 4, {3.0, -3.0}, {0.5, -0.5}, 0.5},
        {"none", 0, {2.0, -3.0}, {2.0, -3.0}, 3.0},
        {"unknown mode", 7, {2.0, -3.0}, {2.0, -3.0}, 0.5},
        {"at the limit", 2, {0.5, -0.2}, {0.5, -0.2}, 0.5},
    };
    for (const Case& c : cases) {
        std::vector<double> v = c.in;
        const double r = ApplyClamping(v.data(), int(v.size()), settings(c.mode, 0.5), 20, CLAMP_PSI);
        EXPECT_DOUBLE_EQ(r, c.result) << c.name;
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.out[i], 1e-15) << c.name << " " << i;
    }
}

TEST(ApplyClamping, SoftClipLeavesSmallValuesNearlyUnchanged)
{
    std::vector<double> v = {3.0, 0.001};
    ApplyClamping(v.data(), 2, settings(4, 0.5), 20, CLAMP_PSI);
    EXPECT_NEAR(v[1], 0.001, 1e-5);
}

// A small record of electrons: u0 + u = e^phi_n at every point.
class CarrierClamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        cp = std::make_unique<CalculationParameters>();
        cv = std::make_unique<CalculationVariables>();
        cv->cp = cp.get();
        SizeMesh(cv->mesh, 3);
        SizeToMesh(*cv);
        cv->u0 = 1.0;
        for (int i = 0; i < 3; ++i) {
            cv->phi_n[i] = 0.2 * i;
            cv->u[i] = std::exp(cv->phi_n[i]) - cv->u0;
        }
        cp->convergence.clamp_n = 0.5;
        cp->convergence.termination_Fn = 1e-3;
    }
    std::unique_ptr<CalculationParameters> cp;
    std::unique_ptr<CalculationVariables> cv;
};

TEST_F(CarrierClamp, DirectModeLimitsTheDropOfEveryPoint)
{
    cp->convergence.clampingMode = 1;
    // Point 1 would drop to a tenth of u0 + u: more than e^-0.5.
    const double before1 = cv->u0 + cv->u[1];
    double delta[3] = {0.0, -0.9 * before1, 0.0};
    EXPECT_EQ(clamping_u_or_v(*cv, delta, 0.5, CLAMP_ELECTRONS, 0), 1);
    EXPECT_NEAR(cv->u0 + cv->u[1], before1 * std::exp(-0.5), 1e-12);
    EXPECT_DOUBLE_EQ(cv->maxstep_u, 0.5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cv->phi_n[i], std::log(cv->u0 + cv->u[i]), 1e-14);
}

TEST_F(CarrierClamp, DirectModeTakesTheRiseFromTheStepsTheDropRescaled)
{
    cp->convergence.clampingMode = 1;
    // Point 1 drops to a tenth, point 0 would triple: the drop's rescaling leaves a rise still
    // beyond e^0.5, which the second rescaling brings to e^0.5 exactly (the rise of the steps as
    // rescaled, not of the steps as given).
    const double before0 = cv->u0 + cv->u[0], before1 = cv->u0 + cv->u[1];
    double delta[3] = {2.0 * before0, -0.9 * before1, 0.0};
    EXPECT_EQ(clamping_u_or_v(*cv, delta, 0.5, CLAMP_ELECTRONS, 0), 1);
    const double low = std::exp(-0.5) - 1.0, high = std::exp(0.5) - 1.0;
    const double f1 = -0.9 / low, f2 = (2.0 / f1) / high;
    EXPECT_NEAR(cv->u0 + cv->u[0], before0 * std::exp(0.5), 1e-12);
    EXPECT_NEAR(cv->u0 + cv->u[1], before1 * (1.0 + low / f2), 1e-12);
    EXPECT_DOUBLE_EQ(cv->maxstep_u, 0.5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cv->phi_n[i], std::log(cv->u0 + cv->u[i]), 1e-14);
}

// A step whose relative change is beyond the doubles (a minority level that light moves some 800
// kT at 50 K: e^800 of its variable) is taken in its direction, as the direct mode takes any step:
// the rise where it is largest clamped to e^0.5, the other points by the same share of their
// steps. The plain relative change (infinite) would have scaled every step to zero, the loop
// standing still until its limit. A step within the doubles is scaled as before (above).
TEST_F(CarrierClamp, DirectModeTakesAStepBeyondTheDoublesInItsDirection)
{
    cp->convergence.clampingMode = 1;
    cv->u0 = 1e-300;
    for (int i = 0; i < 3; ++i) cv->u[i] = std::exp(cv->phi_n[i]) * 1e-300 - cv->u0;
    const double before[3] = {cv->u0 + cv->u[0], cv->u0 + cv->u[1], cv->u0 + cv->u[2]};
    double delta[3] = {1e10, 1e200, -0.5 * before[2]};
    ASSERT_FALSE(std::isfinite(delta[1] / before[1]));
    double wanted = 0.0;
    EXPECT_EQ(clamping_u_or_v(*cv, delta, 0.5, CLAMP_ELECTRONS, 0, &wanted), 1);
    EXPECT_NEAR(std::log((cv->u0 + cv->u[1]) / before[1]), 0.5, 1e-12);
    // The others by the same share of their steps: point 0's tiny, point 2's drop none to speak of.
    const double share = (std::exp(0.5) - 1.0) * before[1] / 1e200;
    EXPECT_NEAR((cv->u0 + cv->u[0] - before[0]) / before[0], share * 1e10 / before[0], 1e-9);
    EXPECT_NEAR(cv->u0 + cv->u[2], before[2], 1e-12 * before[2]);
    EXPECT_NEAR(wanted, std::log(1e200) - std::log(before[1]), 1e-9);
    EXPECT_DOUBLE_EQ(cv->maxstep_u, 0.5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cv->phi_n[i], std::log(cv->u0 + cv->u[i]), 1e-12);
}

TEST_F(CarrierClamp, QuasiFermiModeFloorsAStepToZeroDensity)
{
    cp->convergence.clampingMode = 2;
    cp->convergence.clampRamp = 0;
    cp->convergence.clampInitial = 10.0;
    const double before = cv->phi_n[2];
    double delta[3] = {0.0, 0.0, -(cv->u0 + cv->u[2])};  // w = 0: no logarithm of zero
    EXPECT_EQ(clamping_u_or_v(*cv, delta, 0.5, CLAMP_ELECTRONS, 0), 1);
    EXPECT_NEAR(cv->phi_n[2], before - 0.5, 1e-14);  // floored to -10 t, then clipped to 0.5
    EXPECT_NEAR(cv->u0 + cv->u[2], std::exp(cv->phi_n[2]), 1e-14);
}

TEST_F(CarrierClamp, ConvergedWhenTheAppliedStepIsWithinTolerance)
{
    cp->convergence.clampingMode = 3;
    double delta[3] = {1e-5, 0.0, -1e-5};
    EXPECT_EQ(clamping_u_or_v(*cv, delta, 0.5, CLAMP_ELECTRONS, 0), 0);
}

// Decreases of a carrier step become (c0 + carrier)(e^r - 1): a step through zero density
// stays positive, a small one is the linear step to first order, increases are untouched.
TEST(DecreasesExponentially, KeepDensitiesPositiveAndSmallStepsLinear)
{
    const double c0 = 1.0;
    const double carrier[4] = {1.0, 3.0, 0.5, 1e6};
    double delta[4] = {-2.0, 0.7, -1e-6, -5e6};
    ApplyDecreasesExponentially(c0, carrier, delta, 4);
    EXPECT_DOUBLE_EQ(delta[0], 2.0 * std::expm1(-1.0));
    EXPECT_GT(c0 + carrier[0] + delta[0], 0.0);
    EXPECT_DOUBLE_EQ(delta[1], 0.7);
    EXPECT_NEAR(delta[2], -1e-6, 1e-12);
    EXPECT_GT(c0 + carrier[3] + delta[3], 0.0);
    EXPECT_NEAR(std::log((c0 + carrier[3] + delta[3]) / (c0 + carrier[3])), -5e6 / (1e6 + 1.0), 1e-9);
}

// The densities of three points held as offset + variable: the first two in an offset that dwarfs
// them (u0 = e^32.4, electrons at e^0 and e^1, so that one unit of rounding of the density is some
// 0.06 kT and 0.02 kT of their levels), the third well resolved; the holes resolved everywhere
// but at the second point (v0 = 1, the density e^-32.4: some 0.03 kT a unit).
TEST_F(CarrierClamp, ResolvedStepsLeaveOutThePointsWhoseDensityRoundsTheLevel)
{
    const double u0 = std::exp(32.4);
    cv->u0 = u0;
    cv->v0 = 1.0;
    const double n[3] = {1.0, std::exp(1.0), 2.0 * u0};
    const double p[3] = {1e20, std::exp(-32.4), 1e20};
    for (int i = 0; i < 3; ++i) {
        cv->u[i] = n[i] - u0;
        cv->v[i] = p[i] - 1.0;
    }
    cp->convergence.termination_Fn = cp->convergence.termination_Fp = 1e-3;
    // A level step of s kT at every point, as the variables' steps.
    const auto steps = [&](const double (&su)[3], const double (&sv)[3], std::vector<double>& du,
                           std::vector<double>& dv) {
        du.resize(3);
        dv.resize(3);
        for (int i = 0; i < 3; ++i) {
            du[i] = n[i] * std::expm1(su[i]);
            dv[i] = p[i] * std::expm1(sv[i]);
        }
    };
    struct Case {
        const char* name;
        double su[3], sv[3];
        double u, v;  // the resolved steps expected (kT)
    };
    const Case cases[] = {
        {"steps where the densities resolve them count", {0.0, 0.0, 0.2}, {0.3, 0.0, -0.4}, 0.2, 0.4},
        {"an electron step the offset rounds is left out", {7e-3, 0.0, 2e-4}, {0.0, 0.0, 0.0}, 2e-4, 0.0},
        {"and the holes' step beside it", {0.0, 0.0, 2e-4}, {3e-3, 0.0, 1e-4}, 2e-4, 1e-4},
        {"a hole step the variable rounds is left out", {0.0, 0.0, 0.0}, {0.0, 6e-3, -5e-4}, 0.0, 5e-4},
        {"a step beyond the rounding where it is coarse counts", {2.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> du, dv;
        steps(c.su, c.sv, du, dv);
        const ResolvedSteps r = ResolvedCarrierSteps(*cv, du.data(), dv.data());
        EXPECT_NEAR(r.u, c.u, 1e-9 + 1e-6 * c.u);
        EXPECT_NEAR(r.v, c.v, 1e-9 + 1e-6 * c.v);
    }
    // At terminations above the rounding every point counts.
    cp->convergence.termination_Fn = cp->convergence.termination_Fp = 0.1;
    std::vector<double> du, dv;
    steps({7e-3, 0.0, 0.0}, {0.0, 6e-3, 0.0}, du, dv);
    const ResolvedSteps r = ResolvedCarrierSteps(*cv, du.data(), dv.data());
    EXPECT_GT(r.u, 6e-3);
    EXPECT_GT(r.v, 5e-3);
}
