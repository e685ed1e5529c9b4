// VORNA - one-dimensional thin-film device simulator
// Adaptive re-meshing: the transfer helpers, the interval measures, the cut and removal rules,
// and a re-mesh of the CdTe cell with everything it carries to the new mesh.
#include <gtest/gtest.h>
#include <utility>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"
#include "platform/ui.h"
#include "solver/remesh.h"
#include "solver/solver.h"
#include "shipped_cdte.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLow = 1e-100;
constexpr double kHigh = 0.999999999999999;

// A mesh of the given layers, each a rising list of normalised positions; interfaces are double
// points (the next layer's list starts where the last one ended).
Mesh make_mesh(const std::vector<std::vector<double>>& layers)
{
    // Sized by hand rather than by SizeMesh: the capacity tests give meshes beyond what a mesh
    // may hold.
    Mesh m;
    int k = 0;
    for (const std::vector<double>& layer : layers) k += int(layer.size());
    for (PointValues* a : {&m.x, &m.x_m, &m.x_um, &m.y}) a->assign(k, 0.0);
    m.h.assign(std::max(k - 1, 0), 0.0);
    m.n_points = k;
    k = 0;
    for (size_t L = 0; L < layers.size(); ++L) {
        m.first_point[L] = k;
        for (double x : layers[L]) m.x[k++] = x;
        m.last_point[L] = k - 1;
        m.layer_points[L] = int(layers[L].size());
    }
    m.n_layers = int(layers.size());
    for (int i = 0; i + 1 < k; ++i) m.h[i] = m.x[i + 1] - m.x[i];
    return m;
}

std::vector<double> layer_positions(const Mesh& m, int L)
{
    return std::vector<double>(m.x.begin() + m.first_point[L], m.x.begin() + m.last_point[L] + 1);
}

std::vector<double> evenly(double a, double b, int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = a + (b - a) * i / (n - 1);
    x[n - 1] = b;
    return x;
}

// ---------------------------------------------------------------------------------------------
// coerce

TEST(RemeshHelpers, CoerceClampsIntoTheFractionRange)
{
    struct Case {
        double in, out;
        int changed;
    };
    for (const Case& c : {Case{1.0, kHigh, 1}, Case{0.0, kLow, 1}, Case{0.5, 0.5, 0}, Case{kHigh, kHigh, 0},
                          Case{kLow, kLow, 0}, Case{-3.0, kLow, 1}, Case{NAN, kHigh, 1}, Case{INFINITY, kHigh, 1}}) {
        double v = c.in;
        EXPECT_EQ(coerce(&v, kLow, kHigh), c.changed) << c.in;
        EXPECT_EQ(v, c.out) << c.in;
    }
    // Bounds in the wrong order: the upper one is tested first.
    double above = 5.0, below = 0.5;
    EXPECT_EQ(coerce(&above, 2.0, 1.0), 1);
    EXPECT_EQ(above, 1.0);
    EXPECT_EQ(coerce(&below, 2.0, 1.0), 1);
    EXPECT_EQ(below, 2.0);
}

// ---------------------------------------------------------------------------------------------
// PointExists

TEST(RemeshHelpers, PointExistsComparesPositionsOfOneLayerExactly)
{
    const Mesh m = make_mesh({{0.0, 0.1, 0.3}, {0.3, 0.6, 1.0}});
    struct Case {
        int layer;
        double x;
        int found;
    };
    for (const Case& c : {Case{0, 0.0, 1}, Case{0, 0.3, 1}, Case{1, 0.3, 1}, Case{1, 1.0, 1}, Case{0, 0.1, 1},
                          Case{0, 0.6, 0}, Case{1, 0.1, 0}, Case{0, 0.2, 0}, Case{1, 0.2, 0}, Case{1, 1.5, 0},
                          Case{0, std::nextafter(0.1, 1.0), 0}, Case{1, std::nextafter(0.6, 0.0), 0}}) {
        EXPECT_EQ(PointExists(m, c.layer, c.x), c.found) << c.layer << " " << c.x;
    }
}

// ---------------------------------------------------------------------------------------------
// InterpolateAndCopy

TEST(RemeshHelpers, InterpolateAndCopyIsLinearInsideEachLayerAndKeepsInterfaceJumps)
{
    const Mesh src = make_mesh({{0.0, 0.2, 0.4}, {0.4, 0.7, 1.0}});
    const double source[] = {1.0, 3.0, 5.0, -2.0, 4.0, 10.0};
    // The same mesh gives the source back.
    double same[6] = {};
    InterpolateAndCopy(same, source, src, src, 2);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(same[i], source[i]) << i;

    const Mesh dst = make_mesh({{0.0, 0.1, 0.2, 0.3, 0.4}, {0.4, 0.55, 0.7, 0.85, 1.0}});
    double target[10] = {};
    InterpolateAndCopy(target, source, dst, src, 2);
    const double expected[] = {1.0, 2.0, 3.0, 4.0, 5.0, -2.0, 1.0, 4.0, 7.0, 10.0};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(target[i], expected[i], 1e-12) << i;

    double untouched[10];
    for (double& v : untouched) v = 42.0;
    InterpolateAndCopy(untouched, source, dst, src, 0);
    for (double v : untouched) EXPECT_EQ(v, 42.0);
}

// ---------------------------------------------------------------------------------------------
// The recombination's bend where generation exceeds it

// |R''| from the second difference: zero on a straight line, R / l^2 on R = e^(x / l) (to the
// order the spacing allows), zero where a point recombines as fast as it is fed or at a
// layer's ends, on any spacing.
TEST(RecombinationBend, SecondDifferenceOnlyWhereGenerationExceedsRecombination)
{
    const Mesh m = make_mesh({{0.0, 0.1, 0.25, 0.3, 0.5}});
    const double l = 0.2, G[] = {100.0, 100.0, 100.0, 100.0, 100.0};
    double line[5], curve[5];
    for (int k = 0; k < 5; ++k) {
        line[k] = 1.0 + 3.0 * m.x[k];
        curve[k] = std::exp(m.x[k] / l);
    }
    for (int k = 1; k < 4; ++k) {
        EXPECT_NEAR(RecombinationBend(m, G, line, k, 0, 4), 0.0, 1e-12) << k;
        // On unequal intervals the difference is of the first order: (right - left) / 3 of R'''.
        const double left = m.x[k] - m.x[k - 1], right = m.x[k + 1] - m.x[k], h = std::max(left, right);
        const double within = std::fabs(right - left) / (3.0 * l) + h * h / (4.0 * l * l);
        EXPECT_NEAR(RecombinationBend(m, G, curve, k, 0, 4), curve[k] / (l * l), within * curve[k] / (l * l)) << k;
    }
    EXPECT_EQ(RecombinationBend(m, G, curve, 0, 0, 4), 0.0);
    EXPECT_EQ(RecombinationBend(m, G, curve, 4, 0, 4), 0.0);
    // One of the three points recombining as fast as generation feeds it, or faster.
    for (int fed = 1; fed <= 3; ++fed) {
        double g[5] = {100.0, 100.0, 100.0, 100.0, 100.0};
        g[fed] = curve[fed];
        EXPECT_EQ(RecombinationBend(m, g, curve, 2, 0, 4), 0.0) << fed;
        g[fed] = 0.5 * curve[fed];
        EXPECT_EQ(RecombinationBend(m, g, curve, 2, 0, 4), 0.0) << fed;
    }
}

// The measure is maxRatio where the missed current h^3 |R''| / 12 reaches the limit and grows with
// its cube root; below an eighth of the limit it is 1, whatever maxRatio.
TEST(RecombinationBend, MissedRecombinationMeasureFollowsTheMissedCurrent)
{
    RemeshSettings s;
    s.maxRatio = 1.6;
    s.bendLimit = 2.0;
    const double h = 0.5, rateToCurrent = 3.0;
    const double atLimit = 12.0 * s.bendLimit / (rateToCurrent * h * h * h);   // the bend that misses the limit
    struct Case {
        double share, measure;
    };
    for (const Case c : {Case{1.0, 1.6}, Case{8.0, 1.6 * 1.6}, Case{27.0, 1.6 * 1.6 * 1.6}, Case{0.125, std::sqrt(1.6)},
                         Case{0.124, 1.0}, Case{0.0, 1.0}})
        EXPECT_NEAR(MissedRecombinationMeasure(h, c.share * atLimit, rateToCurrent, s), c.measure, 1e-9) << c.share;
    // Cut in two, an interval at the limit leaves halves that each keep their points (an eighth).
    EXPECT_GT(MissedRecombinationMeasure(h / 2.0, atLimit, rateToCurrent, s), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Measures

// A one-layer record on positions x for the measures, with its own scales (rateToCurrent of 1:
// a normalised rate is then a current density in A/m^2).
struct MeasureRecord {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();

    explicit MeasureRecord(int points)
    {
        cv->mesh = make_mesh({evenly(0.0, 1.0, points)});
        SizeToMesh(*cv);
        cv->gp = gp.get();
        cv->cp = cp.get();
        cv->u0 = cv->v0 = 1.0;
        for (int i = 0; i < points; ++i) cv->exp_psi[i] = 1.0;
        cp->scales.length = 1.0;
        cp->scales.diffusion = 1.0;
        cp->scales.density[0] = 1.0 / 1.602e-19;
    }
    double measure(const RemeshSettings& s, int i)
    {
        MeshArray ratio{};
        MeasureLayerIntervals(*cv, 0, s, ratio.data());
        return ratio[i];
    }
};

TEST(RemeshMeasures, PotentialStepsAgainstTheMaximumRatio)
{
    const RemeshSettings s;  // 1.6, 1.05
    MeasureRecord r(3);
    r.cv->exp_psi[1] = std::exp(0.5);
    r.cv->exp_psi[2] = std::exp(0.9);
    EXPECT_NEAR(r.measure(s, 1), 1.6487, 1e-4);
    EXPECT_NEAR(r.measure(s, 2), 1.4918, 1e-4);
    MeshArray ratio{};
    MeasureLayerIntervals(*r.cv, 0, s, ratio.data());
    EXPECT_EQ(ratio[0], 1.0);
    // 1.649 reaches the maximum ratio: its interval is cut; 1.492 is not.
    Mesh next;
    SizeMesh(next, MAX_MESH_POINTS);
    const Mesh before = r.cv->mesh;
    EXPECT_EQ(PlaceNewPoints(before, Mesh{}, 1, s, ratio.data(), next), 1);
    EXPECT_EQ(layer_positions(next, 0), (std::vector<double>{0.0, 0.25, 0.5, 1.0}));
}

TEST(RemeshMeasures, CarrierTermsAndRatesTakePartByTheirRules)
{
    RemeshSettings s;
    s.generationLimit = 1.0;
    s.recombinationLimit = 1.0;
    struct Case {
        const char* what;
        double G0, G1, R0, R1, u0, u1;
        double expected;
    };
    const double minR = s.minRatio;
    for (const Case& c : {
             Case{"tiny u + u0 of one sign count", 0, 0, 0, 0, 1e-200, 1e-201, 10.0},
             Case{"u + u0 changing sign gives minRatio", 0, 0, 0, 0, 1.0, -1.0, minR},
             Case{"generation beyond the limit", 4.0, 2.0, 0, 0, 1, 1, 2.0},
             Case{"generation zero at one end", 0.0, 8.0, 0, 0, 1, 1, minR},
             Case{"generation exactly at the limit", 1.0, 1.0 / 3.0, 0, 0, 1, 1, 1.0},
             Case{"negative generation does not take part", -9.0, -1.0, 0, 0, 1, 1, 1.0},
             Case{"recombination changing sign", 0, 0, 3.0, -1.0, 1, 1, minR},
             Case{"negative recombination beyond the limit", 0, 0, -6.0, -2.0, 1, 1, 3.0},
             Case{"recombination below the limit", 0, 0, 0.9, 0.1, 1, 1, 1.0},
         }) {
        MeasureRecord r(2);
        r.cv->u0 = 0.0;
        r.cv->u[0] = c.u0;
        r.cv->u[1] = c.u1;
        r.gp->totalGeneration[0] = c.G0;
        r.gp->totalGeneration[1] = c.G1;
        r.cv->rec_total.R[0] = c.R0;
        r.cv->rec_total.R[1] = c.R1;
        EXPECT_NEAR(r.measure(s, 1), c.expected, 1e-12 * c.expected) << c.what;
    }
}

// Across a depletion region the potential and both quasi-Fermi levels fall together while the
// densities they form stay flat. Where depleted intervals are measured by their densities, such an
// interval asks for no cut however far the potential falls; an interval with a carrier density above
// the depleted share at one end, or whose densities themselves change, keeps its measure.
TEST(RemeshMeasures, DepletedIntervalsByTheirDensities)
{
    struct Case {
        const char* what;
        double n0, n1, p0, p1;   // densities at the ends, / doping
        double byPotential, byDensities;
    };
    const double fall = 4.0;   // kT/q across the interval
    const double e = std::exp(fall);
    for (const Case& c : {
             Case{"flat densities in a depleted interval", 1e-6, 1e-6, 2e-7, 2e-7, e, 1.0},
             Case{"a density that changes in a depleted interval", 1e-6, 8e-6, 2e-7, 2e-7, e, 8.0},
             Case{"holes changing towards the edge", 1e-9, 1e-9, 1e-3, 5e-3, 5.0 * e, 5.0},
             Case{"one end beyond the depleted share", 1e-6, 1e-6, 0.05, 0.05, e, e},
         }) {
        MeasureRecord r(2);
        r.cv->u0 = r.cv->v0 = 0.0;
        for (int i = 0; i < 2; ++i) {
            const double psi = fall * i;
            r.cv->psi[i] = psi;
            r.cv->exp_psi[i] = std::exp(psi);
            r.cv->exp_min_psi[i] = std::exp(-psi);
            r.cv->mat.n_coef_x[i] = r.cv->mat.p_coef_x[i] = 1.0;
            r.cv->mat.doping_x[i] = -1.0;   // acceptors
            r.cv->u[i] = (i == 0 ? c.n0 : c.n1) / r.cv->exp_psi[i];
            r.cv->v[i] = (i == 0 ? c.p0 : c.p1) / r.cv->exp_min_psi[i];
        }
        RemeshSettings s;
        s.bendLimit = 0.0;
        EXPECT_NEAR(r.measure(s, 1), c.byPotential, 1e-9 * c.byPotential) << c.what;
        s.depletedByDensities = true;
        EXPECT_NEAR(r.measure(s, 1), c.byDensities, 1e-9 * c.byDensities) << c.what;
    }
}

// Depleted intervals are measured by their densities only where the potential falling from one
// contact to the other, cut at the largest neighbour ratio, would take more than the share of the
// mesh set aside for it, and only where no carriers tunnel (their paths follow the potential's cut).
TEST(RemeshMeasures, DensitiesWhereThePotentialsFallWouldFillTheMesh)
{
    auto cv = std::make_unique<CalculationVariables>();
    auto cp = std::make_unique<CalculationParameters>();
    auto device = std::make_unique<CellParameters>();
    cv->cp = cp.get();
    cp->number_of_layers = 1;
    cp->settings.device = device.get();
    cv->mesh = make_mesh({evenly(0.0, 1.0, 3)});
    SizeToMesh(*cv);
    enum Tunnel { None, Layer, Contact };
    struct Case {
        double ratio, fall;   // kT/q from one contact to the other
        Tunnel tunnel;
        bool expected;
    };
    const double limit16 = kDepletedShareOfMesh * MAX_MESH_POINTS * std::log(1.6);
    const double limit11 = kDepletedShareOfMesh * MAX_MESH_POINTS * std::log(1.1);
    for (const Case& c : {
             Case{1.6, 0.9 * limit16, None, false},
             Case{1.6, 1.1 * limit16, None, true},
             Case{1.6, -1.1 * limit16, None, true},
             Case{1.1, 1.1 * limit11, None, true},
             Case{1.1, 0.9 * limit11, None, false},
             Case{1.6, 1.1 * limit16, Layer, false},
             Case{1.6, 1.1 * limit16, Contact, false},
         }) {
        device->layer[0].material.tunnelingInLayer = c.tunnel == Layer;
        device->rightContact.tunnelingToContact = c.tunnel == Contact;
        cp->convergence.maxNeighbourRatio = c.ratio;
        cv->psi[0] = 3.0;
        cv->psi[1] = 3.0 + 2.0 * c.fall;   // the fall, not the way there, counts
        cv->psi[2] = 3.0 + c.fall;
        EXPECT_EQ(DepletedByDensities(*cv, ReadRemeshSettings(*cv)), c.expected)
            << "ratio " << c.ratio << ", fall " << c.fall << ", tunnelling " << int(c.tunnel);
    }
}

TEST(RemeshMeasures, SettingsComeFromTheCalculationsRecord)
{
    // The record's check holds the ratios in range and in order wherever they enter; the re-mesher
    // takes them as they stand, and the limits from uA/cm2 to A/m2.
    auto set3 = std::make_unique<CalculationParameters>();
    CalculationParameters& cp = *set3;
    auto cv = std::make_unique<CalculationVariables>();
    cv->cp = &cp;
    for (const auto& [maxRatio, minRatio] : {std::pair{1.6, 1.05}, std::pair{1.1, 1.1}, std::pair{3.0, 1.3}}) {
        cp.convergence.maxNeighbourRatio = maxRatio;
        cp.convergence.minNeighbourRatio = minRatio;
        cp.convergence.generationLimit = 2.0;
        cp.convergence.recombinationLimit = 0.5;
        const RemeshSettings s = ReadRemeshSettings(*cv);
        EXPECT_EQ(s.maxRatio, maxRatio);
        EXPECT_EQ(s.minRatio, minRatio);
        EXPECT_DOUBLE_EQ(s.generationLimit, 0.02);
        EXPECT_DOUBLE_EQ(s.recombinationLimit, 0.005);
    }
    // The shortest interval a cut leaves: the written resolution of positions, 1e-6 um, in the
    // record's unit of length.
    cp.scales.length = 2e-6;
    EXPECT_DOUBLE_EQ(ReadRemeshSettings(*cv).leastInterval, 1e-12 / 2e-6);
}

// ---------------------------------------------------------------------------------------------
// Cuts and removals

// The new positions of a one-layer mesh on 0, 1, ..., n - 1 with the given interval measures
// (ratio[i] for the interval ending at point i), and the result.
struct Placed {
    int result;
    std::vector<double> x;
};
Placed place(const std::vector<double>& ratios, const std::vector<double>& initial = {},
             const RemeshSettings& s = RemeshSettings{})
{
    const int n = int(ratios.size());
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = i;
    const Mesh old = make_mesh({x});
    const Mesh init = initial.empty() ? make_mesh({{0.0, double(n - 1)}}) : make_mesh({initial});
    MeshArray ratio{};
    std::copy(ratios.begin(), ratios.end(), ratio.begin());
    Mesh next;
    SizeMesh(next, MAX_MESH_POINTS);  // room for the points placed, as the re-mesher gives it
    const int result = PlaceNewPoints(old, init, 1, s, ratio.data(), next);
    return {result, result == -1 ? std::vector<double>{} : layer_positions(next, 0)};
}

TEST(RemeshPoints, CutsFollowTheMeasure)
{
    struct Case {
        double ratio;
        std::vector<double> inside;  // new positions inside the interval 0..1
        RemeshSettings settings{};
    };
    // New points: the nearest integer to q - 1/2 with q = ln(ratio) / ln(maxRatio), at most 5.
    // The fractions of q lie on both sides of a half: at 2.3, 4 and 10 (q = 1.77, 2.95, 4.90) a
    // rule without the half, or one that rounds up, takes one point more; at 2 (q = 1.47) one
    // that rounds down takes one less. A maximum ratio of 2.5 gives other counts.
    const RemeshSettings wide{2.5, 1.05, 0.01, 1e-5};
    for (const Case& c : {Case{2.0, {0.5}}, Case{2.3, {0.5}}, Case{3.0, {1.0 / 3, 2.0 / 3}},
                          Case{4.0, {1.0 / 3, 2.0 / 3}}, Case{5.0, {0.25, 0.5, 0.75}},
                          Case{8.0, {0.2, 0.4, 0.6, 0.8}}, Case{10.0, {0.2, 0.4, 0.6, 0.8}},
                          Case{20.0, {1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6}},
                          Case{100.0, {1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6}},
                          Case{5.0, {0.5}, wide}, Case{10.0, {1.0 / 3, 2.0 / 3}, wide}}) {
        const Placed p = place({1.0, c.ratio, 1.2, 1.2}, {}, c.settings);
        EXPECT_EQ(p.result, 1) << c.ratio;
        std::vector<double> expected = {0.0};
        for (double v : c.inside) expected.push_back(v);
        for (double v : {1.0, 2.0, 3.0}) expected.push_back(v);
        ASSERT_EQ(p.x.size(), expected.size()) << c.ratio;
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(p.x[k], expected[k], 1e-15) << c.ratio;
        // The old point keeps its exact position.
        EXPECT_EQ(p.x[c.inside.size() + 1], 1.0);
    }
    // The interval ending at the layer's last point is never cut.
    EXPECT_EQ(place({1.0, 1.2, 1.2, 100.0}).x, (std::vector<double>{0, 1, 2, 3}));
    // A measure at the maximum ratio exactly: t = 0.5 rounds to one new point.
    EXPECT_EQ(place({1.0, 1.6, 1.2, 1.2}).x, (std::vector<double>{0, 0.5, 1, 2, 3}));
    // A layer of two points stays as it is.
    EXPECT_EQ(place({1.0, 100.0}).result, 0);
    // Nothing to cut or remove: 0.
    EXPECT_EQ(place({1.0, 1.5, 1.2, 1.3}).result, 0);
}

TEST(RemeshPoints, AGenerationStepIsCutNoFinerThanTheResolution)
{
    // A step that a generation profile takes within less than the resolution keeps its ratio however
    // often its interval is cut: its measure asks for parts of the resolution at the shortest, and
    // for no cut of an interval shorter than two of them.
    struct Case {
        double least;
        std::vector<double> inside;  // new positions inside the interval 0..1
    };
    for (const Case& c : {Case{0.0, {1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6}}, Case{0.2, {0.2, 0.4, 0.6, 0.8}},
                          Case{0.3, {1.0 / 3, 2.0 / 3}}, Case{0.5, {0.5}}, Case{0.51, {}}, Case{1.0, {}}}) {
        RemeshSettings s;
        s.leastInterval = c.least;
        const Placed p = place({1.0, ResolvedGenerationMeasure(1000.0, 1.0, s), 1.2, 1.2}, {}, s);
        EXPECT_EQ(p.result, c.inside.empty() ? 0 : 1) << c.least;
        std::vector<double> expected = {0.0};
        for (double v : c.inside) expected.push_back(v);
        for (double v : {1.0, 2.0, 3.0}) expected.push_back(v);
        ASSERT_EQ(p.x.size(), expected.size()) << c.least;
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(p.x[k], expected[k], 1e-15) << c.least;
    }
}

TEST(RemeshPoints, AtMostFourRemovalsInARowAndInitialPointsStay)
{
    // Interior points 1..6 all meet the removal test: 1-4 go, 5 stays, 6 goes.
    const std::vector<double> flat(8, 1.0);
    EXPECT_EQ(place(flat).x, (std::vector<double>{0, 5, 7}));
    // The product at the minimum ratio exactly removes.
    EXPECT_EQ(place({1.0, 1.05, 1.0, 1.3}).x, (std::vector<double>{0, 2, 3}));
    // A point of the generator's mesh stays and starts the count again.
    EXPECT_EQ(place(flat, {0, 2, 7}).x, (std::vector<double>{0, 2, 7}));
    EXPECT_EQ(place(std::vector<double>(10, 1.0), {0, 2, 9}).x, (std::vector<double>{0, 2, 7, 9}));
    // A merged interval carries the product of its parts into the next test.
    EXPECT_EQ(place({1.0, 1.02, 1.02, 1.02, 1.3}).x, (std::vector<double>{0, 2, 3, 4}));
}

TEST(RemeshPoints, NeverMoreThanTheMeshCapacity)
{
    // 997 points with one interval to halve: 998 points fit.
    std::vector<double> ratios(997, 1.2);
    ratios[1] = 2.0;
    Placed p = place(ratios);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.x.size(), 998u);
    // Exactly 1000 points (last point at index 999) are accepted.
    ratios.assign(999, 1.2);
    ratios[1] = 2.0;
    p = place(ratios);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.x.size(), 1000u);
    // One more does not fit.
    ratios.assign(1000, 1.2);
    ratios[1] = 2.0;
    EXPECT_EQ(place(ratios).result, -1);

    // A layer that would open at index 1000 or beyond: -1 before it is written.
    const Mesh old = make_mesh({evenly(0.0, 0.5, 999), {0.5, 1.0}});
    MeshArray ratio{};
    ratio.fill(1.2);
    Mesh next;
    SizeMesh(next, MAX_MESH_POINTS);
    EXPECT_EQ(PlaceNewPoints(old, old, 2, RemeshSettings{}, ratio.data(), next), -1);
    const Mesh fits = make_mesh({evenly(0.0, 0.5, 998), {0.5, 1.0}});
    ratio[500] = 1.0;
    ratio[501] = 1.0;
    EXPECT_EQ(PlaceNewPoints(fits, make_mesh({{0.0, 0.5}, {0.5, 1.0}}), 2, RemeshSettings{}, ratio.data(), next), 1);
    EXPECT_EQ(next.first_point[1], 997);
    EXPECT_EQ(next.last_point[1], 998);
}

// ---------------------------------------------------------------------------------------------
// A re-mesh of the CdTe cell (three layers, Gaussian bulk defects) in equilibrium.


struct CdTe {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<GenerationParameters> probe = std::make_unique<GenerationParameters>();
    bool ok = false;

    CdTe()
    {
        if (!shippedcdte::load(p, *gp)) return;
        CalculationVariables& c = *cv;
        CreateCalculationVariables(c, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(c, *gp);
        ok = equilibrium(c).converged();
    }
    // A second linked record, as a quantum-efficiency sweep links its probe light.
    void link_probe()
    {
        *probe = *gp;
        for (double& f : probe->incomingFlux_us) f *= 0.5;
        CalculateFluxes(*cv, *probe, 0);
        CalculateGeneration(*cv, *probe);
        cv->gp_qe = probe.get();
    }
    // Re-meshes until the measures ask for nothing more: the number of calls that changed the
    // mesh, 20 where they never stopped.
    int refine_until_settled()
    {
        int calls = 0;
        while (RecalculateIntervals(*cv) == 1 && calls < 20) ++calls;
        return calls;
    }
    // The potential all but flat and no recombination: a state whose measures ask for few points,
    // so the points a refinement added are listed for removal.
    void flatten()
    {
        for (int i = 0; i < cv->mesh.n_points; ++i) cv->psi[i] *= 0.01;
        update_psivar(*cv);
        std::fill(cv->rec_total.R.begin(), cv->rec_total.R.end(), 0.0);
    }
};

// Positions of one layer's points in micrometres.
std::vector<double> layer_um(const Mesh& m, int L)
{
    return std::vector<double>(m.x_um.begin() + m.first_point[L], m.x_um.begin() + m.last_point[L] + 1);
}

TEST(RemeshCdTeRecord, NewMeshIsConsistentAndTheSolutionIsCarried)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    const Mesh old = cv.mesh;
    const PointValues psi = cv.psi, u = cv.u;
    ASSERT_EQ(RecalculateIntervals(cv), 1);
    const Mesh& m = cv.mesh;
    EXPECT_GT(m.n_points, old.n_points);
    EXPECT_EQ(m.x[0], 0.0);
    EXPECT_EQ(m.x_m[0], 0.0);
    EXPECT_EQ(m.x_um[0], 0.0);
    const int layers = cell.p.set3->number_of_layers;
    EXPECT_EQ(m.n_points, m.last_point[layers - 1] + 1);
    for (int L = 0; L < layers; ++L) {
        EXPECT_EQ(m.layer_points[L], m.last_point[L] - m.first_point[L] + 1);
        if (L > 0) {
            EXPECT_EQ(m.first_point[L], m.last_point[L - 1] + 1);
            EXPECT_EQ(m.h[m.last_point[L - 1]], 0.0);
        }
        // Layer ends keep their positions and values.
        EXPECT_EQ(m.x[m.first_point[L]], old.x[old.first_point[L]]);
        EXPECT_EQ(m.x[m.last_point[L]], old.x[old.last_point[L]]);
        EXPECT_EQ(cv.psi[m.last_point[L]], psi[old.last_point[L]]);
        for (int i = m.first_point[L]; i < m.last_point[L]; ++i) EXPECT_GT(m.x[i + 1], m.x[i]);
        // Every point of the generator's mesh is still there, with its potential.
        for (int i = old.first_point[L]; i <= old.last_point[L]; ++i) {
            int k = m.first_point[L];
            while (k < m.last_point[L] && m.x[k] < old.x[i]) ++k;
            ASSERT_EQ(m.x[k], old.x[i]);
            EXPECT_NEAR(cv.psi[k], psi[i], 1e-12 * (1.0 + std::fabs(psi[i])));
            EXPECT_NEAR(cv.u[k], u[i], 1e-12 * (1.0 + std::fabs(u[i])));
        }
    }
    // Derived values and quasi-Fermi levels follow the carried state.
    for (int i = 0; i < m.n_points; ++i) {
        EXPECT_NEAR(cv.exp_psi[i], std::exp(cv.psi[i]), 1e-12 * cv.exp_psi[i]);
        EXPECT_NEAR(cv.phi_n[i], std::log(cv.u[i] + cv.u0), 1e-12);
        EXPECT_NEAR(cv.phi_p[i], -std::log(cv.v[i] + cv.v0), 1e-12);
    }
    // Measured again, the refined junction has no interval left at the maximum ratio of the
    // potential (its ratio is the largest of the carried terms at most).
    const RemeshSettings s = ReadRemeshSettings(cv);
    MeshArray ratio{};
    double worst_before = 0.0, worst_after = 0.0;
    for (int L = 0; L < layers; ++L) {
        MeasureLayerIntervals(cv, L, s, ratio.data());
        for (int i = m.first_point[L] + 1; i < m.last_point[L]; ++i) worst_after = std::max(worst_after, ratio[i]);
    }
    for (int i = 1; i < old.n_points; ++i)
        if (old.h[i - 1] > 0.0) worst_before = std::max(worst_before, std::exp(std::fabs(psi[i] - psi[i - 1])));
    EXPECT_LT(worst_after, worst_before);
}

TEST(RemeshCdTeRecord, DefectStateAndPointTablesMoveToTheNewMesh)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    CalculationParameters& cp = *cell.p.set3;
    const int L = 0;   // the CdTe absorber
    ASSERT_GT(cp.srhteller[L], 0);
    const Mesh old = cv.mesh;
    const int fo = old.first_point[L];
    const int nOld = old.last_point[L] - fo + 1;
    const double x0 = old.x[fo], x1 = old.x[old.last_point[L]];

    // Optical emission rates linear in position at every energy point of the level; a point
    // table over the layer's positions (as a metastable transition makes one), linear too.
    std::vector<RecData>& records = cv.rdata[L][0][0];
    ASSERT_EQ(int(records.size()), cp.defectdiscretisations);
    for (size_t e = 0; e < records.size(); ++e)
        for (int k = 0; k < nOld; ++k) {
            records[e].g_n_max[k] = 1.0 + e + 3.0 * old.x[fo + k];
            records[e].g_p_max[k] = 2.0 - old.x[fo + k];
        }
    Profile& table = cp.srh[L][0][0].Nt;
    const double Ntable = table.valueA;
    table.law = 13;
    table.gradedOn = 1;
    table.nlist = nOld;
    table.xlist = layer_um(old, L);
    table.ylist.resize(nOld);
    const double um0 = old.x_um[fo], um1 = old.x_um[old.last_point[L]];
    auto table_at = [&](double um) { return Ntable * (1.0 + (um - um0) / (um1 - um0)); };
    for (int k = 0; k < nOld; ++k) table.ylist[k] = table_at(table.xlist[k]);

    // Metastable fractions of both slots: slot 0 with log-odds linear in position, slot 1
    // with fractions exactly 0 and 1 (held away from both by the carry).
    auto odds = [&](double x) { return -8.0 + 20.0 * (x - x0) / (x1 - x0); };
    MetaRecData& m0 = cv.mrdata[L][0];
    MetaRecData& m1 = cv.mrdata[L][1];
    ASSERT_EQ(int(m0.fraction_acceptor.size()), nOld);
    for (int k = 0; k < nOld; ++k) {
        const double E = std::exp(odds(old.x[fo + k]));
        m0.fraction_acceptor[k] = 1.0 / (E + 1.0);
        m0.fraction_donor[k] = 1.0 / (1.0 / E + 1.0);
        m1.fraction_acceptor[k] = 0.0;
        m1.fraction_donor[k] = 1.0;
    }

    ASSERT_EQ(RecalculateIntervals(cv), 1);
    const Mesh& m = cv.mesh;
    const int fn = m.first_point[L];
    const int nNew = m.last_point[L] - fn + 1;
    ASSERT_GT(nNew, nOld);

    for (int l = 0; l < MAX_LAYERS && l < cp.number_of_layers; ++l) {
        const int n = m.last_point[l] - m.first_point[l] + 1;
        for (int d = 0; d < cp.srhteller[l]; ++d)
            for (const RecData& r : cv.rdata[l][d][0]) {
                ASSERT_EQ(int(r.f_t.size()), n);
                ASSERT_EQ(int(r.g_n_max.size()), n);
                for (int k = 0; k < n; ++k) EXPECT_NEAR(r.f_t[k] + r.een_min_f_t[k], 1.0, 1e-12);
            }
        for (int t = 0; t < MAX_METASTABLE; ++t) EXPECT_EQ(int(cv.mrdata[l][t].fraction_acceptor.size()), n);
    }
    for (size_t e = 0; e < records.size(); ++e)
        for (int k = 0; k < nNew; ++k) {
            EXPECT_NEAR(records[e].g_n_max[k], 1.0 + e + 3.0 * m.x[fn + k], 1e-12);
            EXPECT_NEAR(records[e].g_p_max[k], 2.0 - m.x[fn + k], 1e-12);
        }
    // The table lists the new points, with the old profile's values there.
    EXPECT_EQ(table.nlist, nNew);
    EXPECT_EQ(table.xlist, layer_um(m, L));
    ASSERT_EQ(int(table.ylist.size()), nNew);
    for (int k = 0; k < nNew; ++k) EXPECT_NEAR(table.ylist[k], table_at(m.x_um[fn + k]), 1e-12 * Ntable);
    // The log-odds are carried linearly: exact at every new point; the pair adds up to 1.
    for (int k = 0; k < nNew; ++k) {
        const double E = std::exp(odds(m.x[fn + k]));
        EXPECT_NEAR(m0.fraction_acceptor[k], 1.0 / (E + 1.0), 1e-9) << k;
        EXPECT_NEAR(m0.fraction_acceptor[k] + m0.fraction_donor[k], 1.0, 1e-12);
        EXPECT_GT(m1.fraction_acceptor[k], 0.0) << k;
        EXPECT_LT(m1.fraction_acceptor[k], 1e-90) << k;
        if (k < nNew - 1) {
            EXPECT_EQ(m1.fraction_donor[k], 1.0) << k;
        }
    }
    // The last point of the layer takes the old last pair, as the carry clamped it.
    EXPECT_EQ(m1.fraction_acceptor[nNew - 1], 1e-100);
    EXPECT_EQ(m1.fraction_donor[nNew - 1], 0.999999999999999);
}

TEST(RemeshCdTeRecord, EveryLinkedGenerationRecordMovesToTheNewMesh)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    cell.link_probe();
    const Mesh old = cv.mesh;
    const auto G = cell.gp->totalGeneration, Gp = cell.probe->totalGeneration;
    // The light absorbed in the device, integral of G dx (normalised in each layer's own scales).
    auto absorbed = [&cell](const CalculationVariables& c) {
        double sum = 0.0;
        for (int L = 0; L < c.mesh.n_layers; ++L)
            for (int k = c.mesh.first_point[L]; k < c.mesh.last_point[L]; ++k)
                sum += 0.5 * (cell.gp->totalGeneration[k] + cell.gp->totalGeneration[k + 1]) * c.mesh.h[k] *
                       cell.p.set3->scales.density[L];
        return sum;
    };
    const double before = absorbed(cv);
    ASSERT_GT(before, 0.0);
    ASSERT_EQ(RecalculateIntervals(cv), 1);
    const Mesh& m = cv.mesh;
    const int N = m.n_points, W = cell.gp->numberOfWavelengths;
    for (GenerationParameters* g : {cell.gp.get(), cell.probe.get()}) {
        EXPECT_EQ(int(g->flux.size()), N * W);
        EXPECT_EQ(int(g->spectralGeneration.size()), N * W);
        for (int k = 0; k < N; ++k) EXPECT_EQ(int(g->alfa[k].size()), W) << k;
    }
    // Generation is a function of position: the same at every old position, and the light
    // absorbed in the device the same within the finer integration (the trapezoid sums of the
    // exponential profiles differ by 0.4 %).
    for (int L = 0; L < cell.p.set3->number_of_layers; ++L)
        for (int i = old.first_point[L]; i <= old.last_point[L]; ++i) {
            int k = m.first_point[L];
            while (k < m.last_point[L] && m.x[k] < old.x[i]) ++k;
            EXPECT_NEAR(cell.gp->totalGeneration[k], G[i], 1e-9 * G[i] + 1e-300) << i;
            EXPECT_NEAR(cell.probe->totalGeneration[k], Gp[i], 1e-9 * Gp[i] + 1e-300) << i;
        }
    EXPECT_NEAR(absorbed(cv), before, 1e-2 * before);
}

TEST(RemeshCdTeRecord, ARefinementBeyondTheCapacityLeavesTheRecordUntouched)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    // A potential that jumps by 5 kT/q across every interval asks for five new points in each.
    for (int i = 0; i < cv.mesh.n_points; ++i) cv.psi[i] = 5.0 * (i % 2);
    update_psivar(cv);
    const Mesh mesh = cv.mesh;
    const PointValues psi = cv.psi, u = cv.u, Eg = cv.mat.Eg_x;
    const MeshArray G = cell.gp->totalGeneration;
    const std::vector<double> ft = cv.rdata[2][0][0][0].f_t;
    EXPECT_EQ(RecalculateIntervals(cv), -1);
    EXPECT_EQ(cv.mesh, mesh);
    EXPECT_EQ(cv.psi, psi);
    EXPECT_EQ(cv.u, u);
    EXPECT_EQ(cv.mat.Eg_x, Eg);
    EXPECT_EQ(cell.gp->totalGeneration, G);
    EXPECT_EQ(cv.rdata[2][0][0][0].f_t, ft);
}

// The same refinement beyond the capacity, made as far as the mesh's points allow: every interval
// asks alike, so each is cut into as many parts as the mesh can hold for all of them, and one
// part more for each would not fit. No point is lost and the mesh is said to be full.
TEST(RemeshCdTeRecord, ARefinementBeyondTheCapacityIsMadeAsFarAsThePointsAllow)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    for (int i = 0; i < cv.mesh.n_points; ++i) cv.psi[i] = 5.0 * (i % 2);
    update_psivar(cv);
    const Mesh old = cv.mesh;
    int cut = 0;   // the intervals a re-mesh may cut: all but each layer's last
    for (int L = 0; L < old.n_layers; ++L) cut += old.last_point[L] - old.first_point[L] - 1;
    bool full = false;
    ASSERT_EQ(RecalculateIntervalsWithinCapacity(cv, full), 1);
    EXPECT_TRUE(full);
    const int added = cv.mesh.n_points - old.n_points;
    EXPECT_GT(added, 0);
    EXPECT_EQ(added % cut, 0) << added << " points over " << cut << " intervals";
    EXPECT_LE(cv.mesh.n_points, MAX_MESH_POINTS);
    EXPECT_GT(cv.mesh.n_points + cut, MAX_MESH_POINTS);
    for (int L = 0; L < old.n_layers; ++L)
        for (int i = old.first_point[L]; i <= old.last_point[L]; ++i)
            EXPECT_EQ(PointExists(cv.mesh, L, old.x[i]), 1) << "layer " << L << ", point " << i;
}

// Where the refinement fits, the re-mesh within the capacity is the re-mesh itself.
TEST(RemeshCdTeRecord, ARefinementThatFitsIsTheSameWithinTheCapacity)
{
    CdTe plain, within;
    ASSERT_TRUE(plain.ok && within.ok);
    ASSERT_EQ(RecalculateIntervals(*plain.cv), 1);
    bool full = true;
    ASSERT_EQ(RecalculateIntervalsWithinCapacity(*within.cv, full), 1);
    EXPECT_FALSE(full);
    EXPECT_EQ(within.cv->mesh, plain.cv->mesh);
    EXPECT_EQ(within.cv->psi, plain.cv->psi);
}

TEST(RemeshCdTeRecord, NothingToChangeLeavesTheRecordUntouched)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    ASSERT_LT(cell.refine_until_settled(), 20);
    const Mesh mesh = cv.mesh;
    const PointValues psi = cv.psi;
    EXPECT_EQ(RecalculateIntervals(cv), 0);
    EXPECT_EQ(cv.mesh, mesh);
    EXPECT_EQ(cv.psi, psi);
}

// The removals a re-mesh lists are the ones it would make, and RemoveListedPoints makes them on the
// mesh they were listed on only. The cell's equilibrium refined until the re-mesh asks for nothing,
// then in the dark with its potential all but flat: the points the refinement added can go.
TEST(RemeshCdTeRecord, ListedRemovalsAreMadeOnTheirOwnMeshOnly)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    ASSERT_LT(cell.refine_until_settled(), 20);
    cell.flatten();
    cv.gp = nullptr;
    const Mesh before = cv.mesh;
    const auto made = std::make_unique<CalculationVariables>();
    *made = cv;
    ASSERT_EQ(RecalculateIntervals(*made), 1);

    // Listed: the mesh stays, and the list names what the re-mesh that makes them removed.
    EXPECT_EQ(RecalculateIntervals(cv, PointRemovals::Listed), 0);
    EXPECT_EQ(cv.mesh, before);
    const std::vector<double> listed = cv.listedRemovals;
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(made->mesh.n_points, before.n_points - int(listed.size()));

    // Made on a copy of the state: just those points go, the solved values stay at the others.
    const auto copy = std::make_unique<CalculationVariables>();
    *copy = cv;
    ASSERT_EQ(RemoveListedPoints(*copy), 1);
    EXPECT_TRUE(copy->listedRemovals.empty());
    EXPECT_EQ(copy->mesh.x, made->mesh.x);
    for (int i = 0, k = 0; i < before.n_points; ++i) {
        if (std::find(listed.begin(), listed.end(), before.x[i]) != listed.end()) continue;
        EXPECT_EQ(copy->mesh.x[k], before.x[i]);
        EXPECT_NEAR(copy->psi[k], cv.psi[i], 1e-12 * std::fabs(cv.psi[i])) << "point " << i;
        ++k;
    }

    // Not on another mesh: one the list was not found on (a point more), or one of as many points
    // that lacks a listed position. The list goes, the state stays.
    *copy = cv;
    CalculationVariables& other = *copy;
    ASSERT_EQ(RecalculateIntervals(other), 1);   // the removals made: a mesh of other points
    other.listedRemovals = listed;
    other.listedOnPoints = other.mesh.n_points;
    const Mesh coarse = other.mesh;
    EXPECT_EQ(RemoveListedPoints(other), 0);
    EXPECT_EQ(other.mesh, coarse);
    EXPECT_TRUE(other.listedRemovals.empty());
    other.listedRemovals = {listed.front()};
    other.listedOnPoints = before.n_points;
    EXPECT_EQ(RemoveListedPoints(other), 0);
    EXPECT_EQ(other.mesh, coarse);
}

// A point is listed for removal only where the re-mesh of the same state without it cuts nothing: a
// step of the generation profile that a file lists a resolution apart sits in an interval the
// profile's measure leaves alone (it asks for no parts shorter than the resolution), so the product
// of the measures of that interval and of its neighbour is 1, yet the interval their removal leaves
// holds the whole step. Listed so, the points went at the start of each solve of a sweep and came
// back at its first re-mesh: two meshes' optics at every voltage. The flat state of the record above
// with a step of 100 in the generation across an interval 1.5 resolutions long inside the CdTe, the
// generation flat on either side: neither end of that interval is listed, while points of the flat
// state elsewhere still are.
TEST(RemeshCdTeRecord, NoPointIsListedWhoseRemovalLeavesAnIntervalTheRemeshCuts)
{
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    CalculationVariables& cv = *cell.cv;
    ASSERT_LT(cell.refine_until_settled(), 20);
    cell.flatten();
    // A point 1.5 resolutions past a point in the middle of the CdTe.
    const int p = (cv.mesh.first_point[0] + cv.mesh.last_point[0]) / 2;
    const double least = ReadRemeshSettings(cv).leastInterval;
    ASSERT_GT(least, 0.0);
    Mesh stepped = cv.mesh;
    stepped.x.insert(stepped.x.begin() + p + 1, cv.mesh.x[p] + 1.5 * least);
    stepped.n_points = cv.mesh.n_points + 1;
    for (int L = 0; L < cv.mesh.n_layers; ++L) {
        if (L > 0) stepped.first_point[L] += 1;
        stepped.last_point[L] += 1;
    }
    ASSERT_EQ(CarryStateToMesh(cv, stepped), 1);
    double* G = cv.gp->totalGeneration.data();
    const double rate = *std::max_element(G, G + cv.mesh.n_points);
    for (int i = 0; i < cv.mesh.n_points; ++i) G[i] = i <= p ? rate : 100.0 * rate;

    const Mesh before = cv.mesh;
    ASSERT_EQ(RecalculateIntervals(cv, PointRemovals::Listed), 0);
    ASSERT_EQ(cv.mesh, before);
    for (const double x : {before.x[p], before.x[p + 1]})
        EXPECT_EQ(std::count(cv.listedRemovals.begin(), cv.listedRemovals.end(), x), 0) << x;
    EXPECT_FALSE(cv.listedRemovals.empty());
}

// A generation file with two equal positions: reported through the error reporter (here to the
// log, never a popup that waits), and the generation profile carried to the new mesh instead.
TEST(RemeshCdTeRecord, AGenerationFileFaultIsReportedThroughTheErrorReporter)
{
    const fs::path dir = fs::temp_directory_path() /
                         ("vorna_remesh_" + std::to_string(getpid()) + "_generation_file_fault");
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    CdTe cell;
    ASSERT_TRUE(cell.ok);
    fs::current_path(dir);
    {
        std::ofstream f(dir / "equal.gen");
        f << "0 1e26\n1e-7 1e26\n1e-7 2e26\n1e-5 1e26\n";
    }
    std::vector<PopupRequest> popups;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        return PopupAnswer{};
    });
    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_OVERWRITE;
    WorkPoint& work = cell.p.set3->settings.workPoint;
    work.generationFromFile = 1;
    work.generationFile = (dir / "equal.gen").string();
    CalculationVariables& cv = *cell.cv;
    const Mesh old = cv.mesh;
    const auto G = cell.gp->totalGeneration;
    const int result = RecalculateIntervals(cv);
    work.generationFromFile = 0;
    ErrorMessageMode = savedMode;
    SetPopupResponder(nullptr);
    std::stringstream log;
    log << std::ifstream(dir / VORNA_ERROR_LOG_FILE_NAME).rdbuf();
    fs::current_path(previous);
    fs::remove_all(dir);

    EXPECT_EQ(result, 1);
    EXPECT_TRUE(popups.empty());
    EXPECT_NE(log.str().find("The generationfile contains 2 equal x-positions!"), std::string::npos) << log.str();
    const Mesh& m = cv.mesh;
    for (int i = old.first_point[2]; i <= old.last_point[2]; ++i) {
        int k = m.first_point[2];
        while (k < m.last_point[2] && m.x[k] < old.x[i]) ++k;
        EXPECT_NEAR(cell.gp->totalGeneration[k], G[i], 1e-12 * G[i]) << i;
    }
}

}  // namespace
