// VORNA - one-dimensional thin-film device simulator
// The stall of the fully coupled loop, decided both ways: it fires only on two passes in a row that
// count and move no level (potential, quasi-Fermi levels) beyond its share of its termination, or
// none of a carrier's levels so while that carrier took a step beyond its termination, or whose every
// step beyond its termination lay beneath the rounding of the density it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/coupled_iteration.h"

namespace {

// What a pass does to the levels: each of the three moved by its own amount (kT) at one point
// (`at`, or every point where -1), on the same mesh or one of `points` points.
struct Pass {
    double psi = 0.0, phi_n = 0.0, phi_p = 0.0;
    bool counts = true;  // asked for a step beyond the terminations, mesh and occupations unchanged
    int at = -1;
    int points = 0;      // 0: the mesh stays
    bool restart = false;  // the loop held its variables anew before this pass
    // The largest carrier steps the pass took (kT); none given where both are 0.
    double step_u = 0.0, step_v = 0.0;
    // The potential's step Newton asked for, and the carriers' largest steps at points whose
    // densities resolve them (kT); every step resolved where not given.
    double step_psi = 0.0, resolved_u = HUGE_VAL, resolved_v = HUGE_VAL;
};

struct Case {
    const char* name;
    std::vector<Pass> passes;
    bool stalls;  // after the last pass
};

}  // namespace

TEST(CoupledStall, FiresOnlyOnTwoCountedPassesThatMoveNoLevelOrRoundACarriersStepAway)
{
    const CoupledStall::Terminations t{1e-6, 1e-7, 1e-7};
    // A thousandth of each termination and a little more.
    const double beyond_psi = 1.1e-9, beyond_F = 1.1e-10, within_F = 0.9e-10;
    const Case cases[] = {
        // Stalls.
        {"two passes that move nothing", {{}, {}}, true},
        {"levels moved by their rounding", {{4e-14, 3.9e-14, 2.8e-14}, {1e-14, -3.9e-14, 2.8e-14}}, true},
        {"just within each share", {{0.9e-9, within_F, -within_F}, {-0.9e-9, -within_F, within_F}}, true},
        {"each share of its own termination", {{0.9e-9, 0.0, 0.0}, {0.9e-9, 0.0, 0.0}}, true},
        {"a pass that moved, then two that did not", {{0.1, 0.2, 0.3}, {}, {}}, true},
        {"three passes that move nothing", {{}, {}, {}}, true},
        // Does not stall.
        {"one pass that moves nothing", {{}}, false},
        {"the second moved the potential", {{}, {beyond_psi, 0.0, 0.0}}, false},
        {"the second moved the electrons at one point", {{}, {0.0, beyond_F, 0.0, true, 2}}, false},
        {"the second moved the holes at one point", {{}, {0.0, 0.0, -beyond_F, true, 3}}, false},
        {"the first moved the electrons", {{0.0, -beyond_F, 0.0}, {}}, false},
        {"a pass between that does not count", {{}, {0.0, 0.0, 0.0, false}, {}}, false},
        {"the last does not count", {{}, {0.0, 0.0, 0.0, false}}, false},
        {"the mesh changed its count between", {{}, {0.0, 0.0, 0.0, true, -1, 5}, {0.0, 0.0, 0.0, true, -1, 5}}, false},
        {"held anew between", {{}, {0.0, 0.0, 0.0, true, -1, 0, true}}, false},
        {"held anew, then two that move nothing", {{}, {0.0, 0.0, 0.0, true, -1, 0, true}, {}}, true},
        // A carrier's step rounded away: it took a step beyond its termination, and its level
        // stayed within its share, while the other carrier's level or the potential moved.
        {"electrons' steps rounded away, the holes' level wandering",
         {{0.0, 0.0, 1e-5, true, 3, 0, false, 0.03, 0.04}, {0.0, 0.0, -1e-5, true, 3, 0, false, 0.03, 0.04}}, true},
        {"both carriers' steps rounded away, the potential clamped",
         {{0.5, 0.0, 0.0, true, 1, 0, false, 0.5, 0.5}, {0.5, 0.0, 0.0, true, 1, 0, false, 0.5, 0.5}}, true},
        {"holes' steps rounded away, the electrons' level moving",
         {{0.0, 1e-3, 0.0, true, -1, 0, false, 2e-3, 2e-3}, {0.0, 1e-3, 0.0, true, -1, 0, false, 2e-3, 2e-3}}, true},
        {"electrons' steps rounded away once only",
         {{0.0, 0.0, 1e-5, true, 3, 0, false, 0.03, 0.04}, {0.0, 1e-3, 1e-5, true, 3, 0, false, 0.03, 0.04}}, false},
        {"steps within the terminations, the levels wandering",
         {{0.0, 0.0, 1e-5, true, 3, 0, false, 0.9e-7, 0.9e-7}, {0.0, 0.0, 1e-5, true, 3, 0, false, 0.9e-7, 0.9e-7}},
         false},
        {"carriers that move by the steps they take",
         {{0.5, 0.5, -0.5, true, -1, 0, false, 0.5, 0.5}, {0.1, 0.1, -0.1, true, -1, 0, false, 0.1, 0.1}}, false},
        // Every step beyond its termination lies beneath the rounding of the density it moves, while
        // the levels beside it wander beyond their shares (the potential by a hundredth of its termination,
        // the holes by ten times theirs): the loop cannot end in these offsets.
        {"wandering levels, the steps beyond the terminations under their rounding",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 8e-9},
          {-1e-8, -1e-9, -1e-6, true, 2, 0, false, 7e-7, 6.6e-7, 1e-11, 1.4e-9, 6.8e-9}},
         true},
        {"the electrons' step alone beyond, under its rounding",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 5e-8, 3e-11, 7e-9, 5e-8},
          {-1e-8, -1e-9, -1e-6, true, 3, 0, false, 7e-7, 5e-8, 3e-11, 7e-9, 5e-8}},
         true},
        // A real approach: the holes take resolved steps beyond their termination.
        {"a slow approach of the holes beside a rounded electron step",
         {{1e-8, 1e-9, 3e-7, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 3e-7},
          {-1e-8, -1e-9, 2.5e-7, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 2.5e-7}},
         false},
        {"the potential asks a step beyond its termination",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 2e-6, 7e-9, 8e-9},
          {-1e-8, -1e-9, -1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 2e-6, 7e-9, 8e-9}},
         false},
        {"steps under their rounding once only",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 8e-9},
          {1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 3e-7}},
         false},
        {"steps under their rounding, none beyond its termination",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 0.9e-7, 0.9e-7, 3e-11, 7e-9, 8e-9},
          {1e-8, 1e-9, 1e-6, true, 3, 0, false, 0.9e-7, 0.9e-7, 3e-11, 7e-9, 8e-9}},
         false},
        {"steps under their rounding on a pass that does not count",
         {{1e-8, 1e-9, 1e-6, true, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 8e-9},
          {1e-8, 1e-9, 1e-6, false, 3, 0, false, 7e-7, 6.6e-7, 3e-11, 7e-9, 8e-9}},
         false},
        {"carriers' steps rounded away on passes that do not count",
         {{0.5, 0.0, 0.0, false, 1, 0, false, 0.5, 0.5}, {0.5, 0.0, 0.0, false, 1, 0, false, 0.5, 0.5}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = 4;
        std::vector<double> psi = {0.0, 12.5, 30.0, 38.0, 38.5}, phi_n = {9.96, 20.6, 34.2, 37.9, 37.9},
                            phi_p = {0.0, 0.1, 0.2, 37.5, 37.9};
        CoupledStall stall;
        stall.start(psi.data(), phi_n.data(), phi_p.data(), n);
        bool stalled = false;
        for (const Pass& p : c.passes) {
            if (p.points > 0) n = p.points;
            if (p.restart) stall.restart();
            for (int i = 0; i < n; ++i) {
                if (p.at >= 0 && i != p.at) continue;
                psi[i] += p.psi;
                phi_n[i] += p.phi_n;
                phi_p[i] += p.phi_p;
            }
            const CoupledStall::Steps steps{p.step_u, p.step_v, p.step_psi, p.resolved_u, p.resolved_v};
            const bool given = p.step_u != 0.0 || p.step_v != 0.0;
            stalled = stall.stalled(psi.data(), phi_n.data(), phi_p.data(), n, t, p.counts, given ? &steps : nullptr);
        }
        EXPECT_EQ(stalled, c.stalls);
    }
}

