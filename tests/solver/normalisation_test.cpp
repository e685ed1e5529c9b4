// VORNA - one-dimensional thin-film device simulator
// Parameter set 3 and the scales: definitions checked from the physics, the temperature
// scaling, and a wide-gap layer at low temperature.
#include <cmath>

#include <gtest/gtest.h>

#include "device_fixture.h"

using testdevice::Device;
using testdevice::Layer;

namespace {
constexpr double kQ = 1.602e-19;
constexpr double kEps0 = 8.854e-12;
}  // namespace

TEST(ThermionicFunction, DampsOnlyDownwardSteps)
{
    EXPECT_EQ(ThermionicFunction(0.0), 1.0);
    EXPECT_EQ(ThermionicFunction(3.0), 1.0);
    EXPECT_DOUBLE_EQ(ThermionicFunction(-2.0), std::exp(-2.0));
}

class Scales : public ::testing::TestWithParam<double> {};

TEST_P(Scales, FollowTheirDefinitionsAtAnyTemperature)
{
    const double T = GetParam();
    // Layer 0 doped, layer 1 intrinsic (its scale is n_i); holes most mobile in layer 1.
    const Layer a{1e-6, 0.0, 3e22, 1.1, 4.0, 12.0, 2e24, 1e25, 0.01, 0.002};
    const Layer b{0.5e-6, 0.0, 0.0, 1.4, 4.2, 9.0, 4e24, 8e24, 0.001, 0.03};
    Device dev({a, b}, T, 4.5, 4.7);
    ASSERT_EQ(dev.build_result, 0);
    const CalculationParameters& cp = *dev.set3;
    const NormalisationScales& scales = cp.scales;
    const double kT = 0.0259 * T / 300.0;
    const double r = T / 300.0;
    EXPECT_DOUBLE_EQ(cp.kT, kT);
    EXPECT_DOUBLE_EQ(cp.Vt, kT);
    EXPECT_DOUBLE_EQ(scales.length, 1.5e-6);
    EXPECT_NEAR(scales.diffusion / (0.03 * kT * std::sqrt(r)), 1.0, 1e-12);
    EXPECT_NEAR(scales.time, scales.length * scales.length / scales.diffusion, 1e-20);
    EXPECT_NEAR(scales.density[0] / 3e22, 1.0, 1e-12);
    const double ni_b = std::sqrt(b.Nc * b.Nv * r * r * r * std::exp(-b.Eg / kT));
    EXPECT_NEAR(scales.density[1] / ni_b, 1.0, 1e-10);
    EXPECT_NEAR(scales.poisson_factor[0] / (kEps0 * 12.0 * kT / (kQ * 3e22 * 1.5e-6 * 1.5e-6)), 1.0, 1e-12);
    EXPECT_NEAR(cp.debye_length_left[0] * scales.length / std::sqrt(kEps0 * 12.0 * kT / (kQ * 3e22)), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(cp.layer_thickness_norm[0] + cp.layer_thickness_norm[1], 1.0);
    EXPECT_NEAR(cp.interface_dEc[0], 0.2, 1e-12);
    EXPECT_NEAR(cp.interface_dEv[0], -0.2 - 1.4 + 1.1, 1e-12);
    // Downward conduction-band step into layer 1? No: dEc > 0 leaves the velocity undamped.
    const double vn = std::min(1e5 * std::sqrt(r) * a.Nc * r * std::sqrt(r), 1e5 * std::sqrt(r) * b.Nc * r * std::sqrt(r))
                    / (a.Nc * r * std::sqrt(r));
    EXPECT_NEAR(cp.thermionic_velocity_n[0] * scales.velocity / vn, 1.0, 1e-12);
    const double vp = std::min(1e5 * std::sqrt(r) * a.Nv, 1e5 * std::sqrt(r) * b.Nv) / a.Nv
                    * std::exp(cp.interface_dEv[0] / kT);
    EXPECT_NEAR(cp.thermionic_velocity_p[0] * scales.velocity / vp, 1.0, 1e-10);
    // The flux over the interface is the same referred to either side: the velocity referred to the
    // right layer times its band's density of states equals the left one's times the left layer's,
    // e^(-dE/kT) being the ratio of the two Boltzmann factors at one level.
    EXPECT_NEAR(cp.thermionic_velocity_n_right[0] * b.Nc /
                    (cp.thermionic_velocity_n[0] * a.Nc * std::exp(-cp.interface_dEc[0] / kT)),
                1.0, 1e-12);
    EXPECT_NEAR(cp.thermionic_velocity_p_right[0] * b.Nv /
                    (cp.thermionic_velocity_p[0] * a.Nv * std::exp(-cp.interface_dEv[0] / kT)),
                1.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Temperatures, Scales, ::testing::Values(300.0, 150.0, 450.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "K"; });

TEST(WideGapAtLowTemperature, IntrinsicDensityDoesNotUnderflow)
{
    // Eg / kT = 810 at 50 K: e^(-Eg/kT) alone is below the double range, n_i is not.
    const Layer wide{1e-6, 0.0, 0.0, 3.5, 4.0, 9.0};
    Device dev({wide}, 50.0, 5.0, 5.0);
    EXPECT_EQ(dev.build_result, 0);
    EXPECT_GT(dev.set3->scales.density[0], 0.0);
    EXPECT_TRUE(std::isfinite(dev.set3->scales.poisson_factor[0]));
    EXPECT_TRUE(std::isfinite(dev.set3->debye_length_left[0]));
}

TEST(WideGapAtLowTemperature, UnrepresentableLayerIsReportedAndStaysFinite)
{
    // At 20 K even n_i underflows: the device cannot be represented; nothing becomes NaN.
    const Layer wide{1e-6, 0.0, 0.0, 3.5, 4.0, 9.0};
    Device dev({wide}, 20.0, 5.0, 5.0);
    EXPECT_EQ(dev.build_result, -1);
    EXPECT_GT(dev.set3->scales.density[0], 0.0);
    EXPECT_TRUE(std::isfinite(dev.set3->scales.poisson_factor[0]));
    EXPECT_TRUE(std::isfinite(dev.set3->scales.inverse_density_length[0]));
    for (int i = 0; i < dev.cv->mesh.n_points; ++i) {
        ASSERT_TRUE(std::isfinite(dev.cv->mesh.x[i])) << i;
        ASSERT_TRUE(std::isfinite(dev.cv->mat.Nc_x[i])) << i;
    }
}
