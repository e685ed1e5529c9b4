// VORNA - one-dimensional thin-film device simulator
// The initial mesh: per-layer point counts, double points, spacing, capacity, repeatability.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "solver/initial_mesh.h"

using testdevice::Device;
using testdevice::Layer;

TEST(MeshLayerPositions, ThinLayerGetsFortyPointsAndThickLayerAHundred)
{
    double s[kMaxPointsPerLayer];
    const double L = 1e-6;
    // 4 nm: N = 40, edge spacing 0.8 d / 40 = d / 50.
    const double thin = 4e-9 / L;
    // Positions are in units of L, so the 4 nm layer is 0.004 thick and its edge spacing is 0.004
    // / 50 = 8e-5.
    EXPECT_EQ(MeshLayerPositions(thin, 1.0, L, 1000, 1, s), 40);
    EXPECT_NEAR(s[1], thin / 50.0, 1e-15);
    EXPECT_NEAR(s[39] - s[38], thin / 50.0, 1e-15);
    EXPECT_DOUBLE_EQ(s[39], thin);
    // 500 nm: N = 100, edge spacing 0.1 nm, spacings grow symmetrically to the middle.
    const double thick = 500e-9 / L;
    ASSERT_EQ(MeshLayerPositions(thick, 1.0, L, 1000, 1, s), 100);
    EXPECT_NEAR(s[1], 1e-10 / L, 1e-15);
    EXPECT_NEAR(s[99] - s[98], 1e-10 / L, 1e-14);
    EXPECT_DOUBLE_EQ(s[99], thick);
    // A hundred points bound 99 intervals. Interval j is compared with its mirror image 98 - j,
    // from 0 against 98 to 48 against 50, which leaves the middle one, 49, without a partner.
    for (int j = 0; j < 49; ++j) {
        EXPECT_GT(s[j + 2] - s[j + 1], 0.0);
        EXPECT_NEAR(s[j + 1] - s[j], s[99 - j] - s[98 - j], 1e-9 * thick) << j;
    }
}

TEST(InitialMesh, LayerByLayerWithDoublePointsAndRepeatable)
{
    const Layer a{0.05e-6, 0.0, 1e24};
    const Layer b{2e-9, 0.0, 1e23};
    const Layer c{2e-6, 1e21, 0.0};
    Device dev({a, b, c}, 300.0, 4.2, 5.1);
    const Mesh& mesh = dev.cv->mesh;
    int total = 0;
    for (int l = 0; l < 3; ++l) {
        EXPECT_GE(mesh.layer_points[l], 40);
        EXPECT_LE(mesh.layer_points[l], 100);
        EXPECT_EQ(mesh.last_point[l] - mesh.first_point[l] + 1, mesh.layer_points[l]);
        total += mesh.layer_points[l];
        // Each interface is stored twice, as the last point of one layer and the first of the
        // next. Both share one position, so the interval between them is exactly zero.
        if (l > 0) {
            EXPECT_EQ(mesh.first_point[l], mesh.last_point[l - 1] + 1);
            EXPECT_EQ(mesh.x[mesh.first_point[l]], mesh.x[mesh.last_point[l - 1]]);
            EXPECT_EQ(mesh.h[mesh.last_point[l - 1]], 0.0);
        }
        // Stops short of the layer's last point, since h[k] reaches from k to k + 1 and would
        // there be the zero interval of an interface.
        for (int k = mesh.first_point[l]; k < mesh.last_point[l]; ++k) EXPECT_GT(mesh.h[k], 0.0) << k;
    }
    EXPECT_EQ(mesh.n_points, total);
    EXPECT_LE(mesh.n_points, MAX_MESH_POINTS);
    EXPECT_EQ(mesh.first_point[0], 0);
    // x is a fraction of the device thickness, while x_m and x_um hold the same position in metres
    // and micrometres.
    EXPECT_NEAR(mesh.x[mesh.n_points - 1], 1.0, 1e-12);
    EXPECT_NEAR(mesh.x_m[mesh.n_points - 1], 0.05e-6 + 2e-9 + 2e-6, 1e-18);
    EXPECT_NEAR(mesh.x_um[mesh.n_points - 1], 0.05 + 0.002 + 2.0, 1e-12);

    // Same device, same working point: the same mesh, point for point.
    const Mesh first = mesh;
    // The copy above must be by value: mesh refers to the device's own mesh, which this call
    // builds again, and a reference would compare it with itself.
    bepaal_intervallen(*dev.cv);
    for (int k = 0; k < mesh.n_points; ++k) ASSERT_EQ(mesh.x[k], first.x[k]) << k;
    for (int k = 0; k < mesh.n_points; ++k) ASSERT_EQ(dev.cv->initial_mesh.x[k], mesh.x[k]) << k;
}

TEST(InitialMesh, SevenThickLayersStayWithinCapacity)
{
    std::vector<Layer> layers(7, Layer{1e-6, 0.0, 1e22});
    Device dev(layers, 300.0, 4.5, 4.5);
    // Each 1 um layer takes the full 100 points, and interface points count once for either layer,
    // so the total is 7 * 100.
    EXPECT_EQ(dev.cv->mesh.n_points, 700);
}

TEST(InitialMesh, NoLayersGiveNoPoints)
{
    Device dev({}, 300.0, 4.5, 4.5);
    EXPECT_EQ(dev.cv->mesh.n_points, 0);
}
