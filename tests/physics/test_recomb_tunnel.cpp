// The WKB walk of band carriers to an interface trap, on hand-made band profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "physics/recombination_tunnel.h"

namespace {

double smaller(double a, double b, int) { return b >= a ? a : b; }

int g_massCalls = 0;
double g_markedMass = 0.0;
double countingRule(double a, double b, int) {
    if (b == g_markedMass) ++g_massCalls;
    return b >= a ? a : b;
}

// A mesh of layers with `points[l]` points each; interfaces are double points (zero-width
// intervals); inner intervals have width `width`. The band edge is given per point.
struct Band {
    std::vector<double> Ecv, h, mass, var;
    int first[7] = {}, last[7] = {};
    int layers = 0;
    TrapTunnelBand band;

    Band(const std::vector<int>& points, double width,
         const std::function<double(int point, double x)>& edge) {
        layers = static_cast<int>(points.size());
        int k = 0;
        double x = 0;
        std::vector<double> xs;
        for (int l = 0; l < layers; ++l) {
            first[l] = k;
            for (int j = 0; j < points[l]; ++j, ++k) {
                if (j > 0) x += width;
                xs.push_back(x);
            }
            last[l] = k - 1;
        }
        const int n = k;
        for (int i = 0; i < n; ++i) Ecv.push_back(edge(i, xs[i]));
        for (int i = 0; i + 1 < n; ++i) h.push_back(xs[i + 1] - xs[i]);
        h.push_back(0.0);
        mass.assign(n, 0.5);
        var.assign(n, 0.0);
        band.n_points = n;
        band.Ecv = Ecv.data();
        band.h = h.data();
        band.mass = mass.data();
        band.var = var.data();
        band.var0 = 1.0;
        band.first_point = first;
        band.last_point = last;
        band.n_layers = layers;
        band.kT = 0.0259;
        band.L0 = 1e-6;
    }
};

TEST(TrapTunnelling, ExponentOfATriangularBarrier) {
    // Linear band edge falling away from the interface into the right layer.
    const double slope = 40.0;  // kT per unit of normalised length
    Band b({3, 41}, 0.01, [&](int, double x) { return 30.0 - slope * (x); });
    const int s = b.first[1];
    for (int J : {s + 5, s + 20, s + 40}) {
        const double level = b.Ecv[J];
        const double m = 0.2;
        const double P = TrapTunnelExponent(b.band, s, J, +1, level, m);
        const double deltaEv = (b.Ecv[s] - level) * b.band.kT;   // barrier height, eV
        const double widthM = (J - s) * 0.01 * b.band.L0;        // barrier width, m
        const double F = deltaEv / widthM;                        // field, V/m
        const double hbar = kPlanck / (2 * M_PI);
        const double expected = 4.0 / 3.0 * std::sqrt(2 * m * kElectronMass) *
                                std::pow(kElementaryCharge * deltaEv, 1.5) /
                                (hbar * kElementaryCharge * F);
        EXPECT_NEAR(P, expected, 1e-9 * expected) << "J " << J;
    }
}

TEST(TrapTunnelling, NoPathWhenTheBandRisesOrTheTrapLiesAbove) {
    Band rising({5, 20}, 0.01, [](int i, double) { return 0.5 * i; });
    std::vector<double> gamma(rising.h.size(), -7.0);  // sentinel: must stay untouched
    auto r = TrapTunnelWalk(rising.band, 0, +1, -100.0, 0.3, 0, smaller, gamma.data());
    EXPECT_EQ(r.Gamma, 0.0);
    EXPECT_EQ(r.j_far, rising.first[1]);
    EXPECT_TRUE(std::all_of(gamma.begin(), gamma.end(), [](double g) { return g == -7.0; }));

    // Falling band, but the trap lies above the band edge at the interface point.
    Band falling({5, 20}, 0.01, [](int i, double) { return -0.5 * i; });
    r = TrapTunnelWalk(falling.band, 0, +1, falling.Ecv[falling.first[1]] + 1.0, 0.3, 0, smaller,
                       gamma.data());
    EXPECT_EQ(r.Gamma, 0.0);
    EXPECT_EQ(r.j_far, falling.first[1]);
}

TEST(TrapTunnelling, WalkIntoEitherLayerConservesTheShares) {
    // Band bending down away from the interface on both sides (a barrier at the interface).
    Band b({30, 30}, 0.002, [](int, double x) { return 20.0 - 60.0 * std::fabs(x - 0.058); });
    for (int direction : {+1, -1}) {
        std::vector<double> gamma(b.h.size(), 0.0);
        const int s = direction > 0 ? b.first[1] : b.last[0];
        const double Etrap = b.Ecv[s] - 5.0;
        const auto r = TrapTunnelWalk(b.band, 0, direction, Etrap, 0.3, 0, smaller, gamma.data());
        EXPECT_GT(r.Gamma, 0.0);
        EXPECT_NE(r.j_far, s);
        EXPECT_GE(b.Ecv[r.j_far], Etrap);  // the walk ends at a band edge not below the trap
        double sum = 0;
        for (double g : gamma) {
            EXPECT_GE(g, 0.0);
            sum += g;
        }
        EXPECT_NEAR(sum, r.Gamma, 1e-12 * r.Gamma);
        // The interval between the two interface points carries nothing.
        EXPECT_EQ(gamma[b.last[0]], 0.0);
    }
}

TEST(TrapTunnelling, DipBelowTheTrapIsPassedOver) {
    // Falls, dips below the trap at point 12, rises, then falls to a minimum above the trap.
    Band b({3, 30}, 0.002, [](int i, double) {
        if (i == 12) return -10.0;
        if (i < 12) return 10.0 - 0.5 * i;
        return 8.0 - 0.3 * (i - 12);
    });
    std::vector<double> gamma(b.h.size(), 0.0);
    const double Etrap = 0.0;
    const auto r = TrapTunnelWalk(b.band, 0, +1, Etrap, 0.3, 0, smaller, gamma.data());
    // Lowest edge not below the trap: the last point with 8 - 0.3 (i - 12) >= 0.
    int expected = b.first[1];
    double lowest = b.Ecv[expected];
    for (int k = b.first[1]; k < b.band.n_points; ++k)
        if (b.Ecv[k] < lowest && b.Ecv[k] >= Etrap) {
            lowest = b.Ecv[k];
            expected = k;
        }
    EXPECT_EQ(r.j_far, expected);
    EXPECT_GT(r.j_far, 12);
}

TEST(TrapTunnelling, HeterojunctionDropIsDividedIntoSteps) {
    // Flat-then-falling band in layer 1, a drop of `drop` kT across interface 1 into layer 2.
    for (auto [drop, steps] : {std::pair{3.7, 3}, std::pair{0.4, 1}}) {
        Band b({3, 4, 10}, 1e-4, [&](int i, double) {
            if (i < 3) return 0.0;            // layer 0 (left of the interface)
            if (i < 7) return 10.0 - 0.01 * (i - 3);  // layer 1
            return 10.0 - 0.03 - drop - 2.0 * (i - 7);  // layer 2, after the drop
        });
        g_markedMass = 0.777;
        b.mass[b.first[2]] = g_markedMass;
        g_massCalls = 0;
        std::vector<double> gamma(b.h.size(), 0.0);
        const auto r = TrapTunnelWalk(b.band, 0, +1, -100.0, 0.3, 0, countingRule, gamma.data());
        EXPECT_EQ(g_massCalls, steps) << "drop " << drop;
        double sum = 0;
        for (double g : gamma) sum += g;
        EXPECT_NEAR(sum, r.Gamma, 1e-12 * r.Gamma);
        EXPECT_GT(gamma[b.first[2] - 1], 0.0);  // the zero-width interval of interface 1
    }
}

TEST(TrapTunnelling, DistantLevelsAddLittleAndTheWalkStops) {
    // A long, steep band: the weights fall fast with the barrier, so most points are cut off.
    Band b({3, 200}, 0.01, [](int i, double x) { return 100.0 - 80.0 * x; });
    std::vector<double> gamma(b.h.size(), 0.0);
    const auto r = TrapTunnelWalk(b.band, 0, +1, -1000.0, 0.1, 0, smaller, gamma.data());
    EXPECT_EQ(r.j_far, b.band.n_points - 1);
    EXPECT_EQ(gamma[b.band.n_points - 2], 0.0);  // beyond the stop
    EXPECT_GT(gamma[b.first[1]], 0.0);
}

}  // namespace
