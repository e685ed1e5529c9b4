// VORNA - one-dimensional thin-film device simulator
// The union of the meshes of a sweep: every point of each mesh, the layer ends where they were,
// and a union beyond the capacity of a mesh thinned where its points crowd.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "solver/sweep_mesh.h"

namespace {

// A mesh of the given layers (positions of each, ends included).
Mesh MeshOf(const std::vector<std::vector<double>>& layers)
{
    Mesh m;
    SizeMesh(m, MAX_MESH_POINTS);
    m.n_layers = int(layers.size());
    int k = 0;
    for (std::size_t L = 0; L < layers.size(); ++L) {
        m.first_point[L] = k;
        for (double x : layers[L]) m.x[k++] = x;
        m.last_point[L] = k - 1;
    }
    SizeMesh(m, k);
    return m;
}

std::vector<double> Layer(const Mesh& m, int L)
{
    return std::vector<double>(m.x.begin() + m.first_point[L], m.x.begin() + m.last_point[L] + 1);
}

}  // namespace

TEST(MeshUnion, HoldsEveryPointOfEachMesh)
{
    MeshUnion u;
    u.add(MeshOf({{0.0, 0.2, 0.4}, {0.4, 0.7, 1.0}}));
    u.add(MeshOf({{0.0, 0.1, 0.2, 0.4}, {0.4, 0.5, 1.0}}));
    u.add(MeshOf({{0.0, 0.2, 0.4}, {0.4, 0.7, 1.0}}));   // the same points again
    Mesh m;
    ASSERT_TRUE(u.build(m));
    EXPECT_EQ(m.n_points, 8);
    EXPECT_EQ(Layer(m, 0), (std::vector<double>{0.0, 0.1, 0.2, 0.4}));
    EXPECT_EQ(Layer(m, 1), (std::vector<double>{0.4, 0.5, 0.7, 1.0}));
    EXPECT_EQ(m.first_point[1], m.last_point[0] + 1);

    // Meshes of another device are not joined.
    MeshUnion other;
    other.add(MeshOf({{0.0, 0.5, 1.0}}));
    other.add(MeshOf({{0.0, 0.4}, {0.4, 1.0}}));
    EXPECT_FALSE(other.build(m));
    EXPECT_FALSE(MeshUnion().build(m));
}

// Two meshes that cut one layer into 600 parts each, at different positions, hold 1199 inner
// points together: the union keeps a full mesh, both layer ends and rising positions, and drops
// the points that crowd in beside another first, not those of the evenly spaced second layer.
TEST(MeshUnion, ThinsAUnionBeyondTheCapacity)
{
    std::vector<double> a, b, even;
    for (int i = 0; i <= 600; ++i) a.push_back(0.5 * i / 600.0);
    for (int i = 0; i <= 600; ++i) b.push_back(i == 600 ? 0.5 : 0.5 * (i + 0.01) / 600.0);
    b.front() = 0.0;
    for (int i = 0; i <= 50; ++i) even.push_back(0.5 + 0.5 * i / 50.0);
    MeshUnion u;
    u.add(MeshOf({a, even}));
    u.add(MeshOf({b, even}));
    Mesh m;
    ASSERT_TRUE(u.build(m));
    EXPECT_EQ(m.n_points, MAX_MESH_POINTS);
    EXPECT_EQ(Layer(m, 1), even);
    const std::vector<double> first = Layer(m, 0);
    EXPECT_EQ(first.front(), 0.0);
    EXPECT_EQ(first.back(), 0.5);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::adjacent_find(first.begin(), first.end()) == first.end());
}

// Whatever the order the meshes come in, and whether a point lies in one mesh only, next to a
// layer's end or not: each point of each mesh is in the union, the first mesh's alone too, and a
// union of one mesh is that mesh.
TEST(MeshUnion, KeepsThePointsBesideEachLayersEnds)
{
    using Layers = std::vector<std::vector<double>>;
    const std::vector<std::vector<Layers>> cases = {
        {{{0.0, 0.3, 0.4}, {0.4, 0.9, 1.0}}},
        {{{0.0, 0.3, 0.4}, {0.4, 0.9, 1.0}}, {{0.0, 0.1, 0.4}, {0.4, 0.5, 1.0}}},
        {{{0.0, 0.1, 0.4}, {0.4, 0.5, 1.0}}, {{0.0, 0.35, 0.4}, {0.4, 0.95, 1.0}}},
        {{{0.0, 0.05, 0.2, 0.39, 0.4}, {0.4, 0.41, 0.99, 1.0}, {1.0, 1.5, 2.0}}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        MeshUnion u;
        for (const Layers& mesh : cases[c]) u.add(MeshOf(mesh));
        Mesh m;
        ASSERT_TRUE(u.build(m)) << c;
        for (const Layers& mesh : cases[c])
            for (std::size_t L = 0; L < mesh.size(); ++L) {
                const std::vector<double> joined = Layer(m, int(L));
                EXPECT_EQ(joined.front(), mesh[L].front()) << c;
                EXPECT_EQ(joined.back(), mesh[L].back()) << c;
                for (double x : mesh[L])
                    EXPECT_TRUE(std::find(joined.begin(), joined.end(), x) != joined.end()) << c << " " << L << " " << x;
            }
        if (cases[c].size() == 1) {
            for (std::size_t L = 0; L < cases[c][0].size(); ++L) EXPECT_EQ(Layer(m, int(L)), cases[c][0][L]) << c;
        }
    }
}
