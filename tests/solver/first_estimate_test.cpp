// VORNA - one-dimensional thin-film device simulator
// Offsets of u and v and the first estimate.
#include <cmath>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "solver/steady_state.h"
#include "solver/offsets.h"

using testdevice::Device;
using testdevice::Layer;

TEST(SetAnAndAp, ExponentialAndLogisticForms)
{
    Device dev({Layer{1e-6, 0.0, 1e22}}, 300.0, 4.5, 4.5);
    CalculationVariables& cv = *dev.cv;
    // V_norm and exp_V are set by hand and must agree, exp_V being e to the power V_norm; with
    // V_norm at 1 the exponential form gives an = e.
    cv.V_norm = 1.0;
    cv.exp_V = std::exp(1.0);
    double an = 0.0, ap = 0.0;
    dev.set3->convergence.uvDefinition = 1;
    Set_an_And_ap(cv, &an, &ap);
    EXPECT_NEAR(an, 2.7182818, 1e-7);
    EXPECT_DOUBLE_EQ(ap, 1.0);
    // The logistic form splits one unit between the two: e / (1 + e) = 0.7310586 and 1 / (1 + e) =
    // 0.2689414, hence the sum of 1.
    dev.set3->convergence.uvDefinition = 0;
    Set_an_And_ap(cv, &an, &ap);
    EXPECT_NEAR(an, 0.7310586, 1e-7);
    EXPECT_NEAR(ap, 0.2689414, 1e-7);
    EXPECT_NEAR(an + ap, 1.0, 1e-15);
    dev.set3->convergence.uvDefinition = 1;
    // A beta of zero takes the voltage out of the exponent, so an falls back to e^0 = 1 although
    // V_norm is still 1.
    dev.set3->convergence.beta = 0.0;
    Set_an_And_ap(cv, &an, &ap);
    EXPECT_DOUBLE_EQ(an, 1.0);
}

TEST(FirstEstimate, LinearPotentialAndFlatQuasiFermiLevels)
{
    Device dev({Layer{0.5e-6, 1e22, 0.0}, Layer{1e-6, 0.0, 1e22}}, 300.0, 5.0, 4.5);
    CalculationVariables& cv = *dev.cv;
    dev.set3->convergence.uvDefinition = 1;
    eerste_schatting(cv);
    const int N = cv.mesh.n_points;
    EXPECT_EQ(cv.V, 0.0);
    EXPECT_EQ(cv.u0, 1.0);
    EXPECT_EQ(cv.v0, 1.0);
    EXPECT_EQ(cv.psi[0], 0.0);
    // The work functions differ by 0.5 eV and kT is 0.0259 eV at 300 K: 0.5 / 0.0259 = 19.305019.
    EXPECT_NEAR(cv.psi[N - 1], 19.305019, 1e-6);
    for (int i = 0; i < N; ++i) {
        EXPECT_NEAR(cv.psi[i], cv.mesh.x[i] * cv.psi[N - 1], 1e-12);
        EXPECT_EQ(cv.u[i], 0.0);
        EXPECT_EQ(cv.v[i], 0.0);
        EXPECT_EQ(cv.phi_n[i], 0.0);
        EXPECT_EQ(cv.phi_p[i], 0.0);
        EXPECT_DOUBLE_EQ(cv.exp_psi[i], std::exp(cv.psi[i]));
    }
    // The interface is held as two points at one position, so a potential linear in position must
    // be exactly equal on both.
    const int l = cv.mesh.last_point[0];
    EXPECT_EQ(cv.psi[l], cv.psi[l + 1]);
}

TEST(UpdatePsivar, UniformMaterialAtConstantPotentialGivesUnitWeights)
{
    Device dev({Layer{1e-6, 0.0, 1e22}, Layer{1e-6, 0.0, 1e22}}, 300.0, 4.5, 4.5);
    CalculationVariables& cv = *dev.cv;
    eerste_schatting(cv);  // equal work functions: psi = 0 everywhere
    EXPECT_EQ(cv.Bn_plus[0], 0.0);
    EXPECT_EQ(cv.dBp_min[0], 0.0);
    // Starts at 1 because the weights at i belong to the interval from i - 1 to i. For a zero
    // potential step the Bernoulli function x / (e^x - 1) has the limit 1 and the slope -1/2.
    for (int i = 1; i < cv.mesh.n_points; ++i) {
        ASSERT_EQ(cv.Bn_plus[i], 1.0) << i;
        ASSERT_EQ(cv.Bp_min[i], 1.0) << i;
        ASSERT_EQ(cv.dBn_min[i], -0.5) << i;
        ASSERT_EQ(cv.dBp_plus[i], -0.5) << i;
    }
}
