// VORNA - one-dimensional thin-film device simulator
// A loop that cuts each step to its clamp walks towards its solution by at most the clamp a pass.
// Decided both ways: the rule alone on passes of known steps, and the real loops (the fully coupled
// one and the electron loop) on a lit p-n junction set from its dark equilibrium, where light moves
// the minority electrons' quasi-Fermi level by some 20 kT. A walk whose limit covers that distance
// is left to walk it, and takes at least the distance over the clamp in passes; one whose limit
// covers most of it walks to its limit, for the ways after it to go on from; one whose limit covers
// less than it would leave fails at once and says why; one whose mode accepts the state at the
// limit walks to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "lit_junction.h"
#include "model/errors.h"
#include "platform/ui.h"
#include "solver/clamping.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/solver_settings.h"

using testdevice::LitJunction;

namespace {

using Step = ClampedWalk::Step;

struct RuleCase {
    const char* name;
    std::vector<Step> passes;  // passes 0, 1, ... of a loop with a limit of 100 passes
    bool fires;                // at the last pass
};

}  // namespace

TEST(ClampedWalk, FailsAWalkOnlyWhereItWouldLeaveMoreOfNewtonsSteadyTargetThanItsPassesCover)
{
    // Termination 1e-3 kT, clamp 0.01 kT, a limit of 100: the 99 passes left after pass 1 cover 0.99 kT
    // and the last step within the termination 1e-3 kT more; all 101 passes of the loop 1.01 kT. A
    // walk fails at pass 1 where the step it asks, less the step it took, exceeds 0.991 + 1.01 kT.
    const double t = 1e-3, c = 0.01, edge = 2.011;
    const RuleCase cases[] = {
        {"a steady target far beyond reach", {{20.0, c, c}, {20.0 - c, c, c}}, true},
        {"a target far beyond reach standing within a step", {{20.0, c, c}, {20.0 - 1.5 * c, c, c}}, true},
        {"a target far beyond reach that moved away within a step", {{20.0, c, c}, {20.0 - 0.5 * c, c, c}}, true},
        {"leaving just more than all its passes walk", {{edge + c + 1e-6, c, c}, {edge + 1e-6, c, c}}, true},
        {"leaving just less than all its passes walk", {{edge + c - 1e-6, c, c}, {edge - 1e-6, c, c}}, false},
        {"beyond reach, but covering most of the way", {{1.5 + c, c, c}, {1.5, c, c}}, false},
        {"a steady target within reach", {{1.0, c, c}, {1.0 - c, c, c}}, false},
        {"one pass only", {{20.0, c, c}}, false},
        {"the pass before was not clamped", {{c, c, c}, {20.0, c, c}}, false},
        {"this pass was not clamped", {{20.0, c, c}, {0.5 * c, 0.5 * c, c}}, false},
        // Newton far from a solution: its step shrinks faster than the clamp takes it, or jumps.
        {"a target that came nearer by more than a step", {{20.0, c, c}, {20.0 - 3 * c, c, c}}, false},
        {"a target that moved away by more than a step", {{20.0, c, c}, {20.0 + 2 * c, c, c}}, false},
        {"a ramped clamp that reaches it", {{20.0, c, c}, {20.0 - c, c, 0.25}}, false},
        {"a jump, then a steady target far beyond reach", {{20.0, c, c}, {20.0 - 3 * c, c, c}, {20.0 - 4 * c, c, c}},
         true},
    };
    LitJunction j;
    for (const RuleCase& k : cases) {
        SCOPED_TRACE(k.name);
        ClampedWalk walk;
        std::string report;
        for (std::size_t p = 0; p < k.passes.size(); ++p) {
            report = walk.beyond_reach(j.cv(), "potential", int(p), 100, k.passes[p], t);
            if (p + 1 < k.passes.size()) {
                ASSERT_TRUE(report.empty()) << "pass " << p << ": " << report;
            }
        }
        EXPECT_EQ(!report.empty(), k.fires) << report;
    }
    // A restart (a re-mesh, a part of a step) forgets the pass before: the next pass alone proves nothing.
    ClampedWalk walk;
    EXPECT_TRUE(walk.beyond_reach(j.cv(), "potential", 0, 100, {20.0, c, c}, t).empty());
    walk.restart();
    EXPECT_TRUE(walk.beyond_reach(j.cv(), "potential", 1, 100, {20.0 - c, c, c}, t).empty());
    EXPECT_FALSE(walk.beyond_reach(j.cv(), "potential", 2, 100, {20.0 - 2 * c, c, c}, t).empty());
}

namespace {

// A loop on the lit junction from its dark equilibrium, on the junction's fixed mesh: the fully
// coupled loop, or the electron loop at the equilibrium potential.
struct Loop {
    const char* name;
    int limitSlot, messageSlot;  // its entries in the limits and the message modes
    std::function<int(CalculationVariables&)> run;
};

// What a loop did: its result, its passes (where it ended well), the largest move of the electrons'
// level (kT) and the reports it gave.
struct Walked {
    int result = 0;
    int passes = 0;
    double moved = 0.0;
    std::vector<std::string> reports;
};

Walked walk(const Loop& loop, double clamp, int limit, int mode)
{
    LitJunction j;
    CalculationVariables& cv = j.cv();
    ConvergenceParameters& c = j.set3().convergence;
    c.clamp_psi = c.clamp_n = c.clamp_p = clamp;
    c.recalculateMesh = 0;
    c.subLoopMaxiter[loop.limitSlot] = limit;
    c.subLoopMessageMode[loop.messageSlot] = mode;
    const std::vector<double> before(cv.phi_n.begin(), cv.phi_n.begin() + cv.mesh.n_points);
    Walked w;
    const int saved = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    SetPopupResponder([&](const PopupRequest& r) {
        w.reports.push_back(r.message);
        return PopupAnswer{};
    });
    w.result = loop.run(cv);
    SetPopupResponder(nullptr);
    ErrorMessageMode = saved;
    w.passes = loop.limitSlot == LOOP_PSI ? cv.iter_psi : cv.iter_u;
    for (std::size_t i = 0; i < before.size(); ++i) w.moved = std::max(w.moved, std::fabs(cv.phi_n[i] - before[i]));
    return w;
}

}  // namespace

TEST(ClampedWalk, TheLoopsWalkWhatTheirLimitCoversAndFailAtOnceWhereTheyWouldLeaveMore)
{
    const Loop loops[] = {
        {"fully coupled", LOOP_PSI, MESSAGE_PSI, [](CalculationVariables& cv) { return fully_coupled_iteration(cv); }},
        {"electrons", LOOP_U, MESSAGE_U, [](CalculationVariables& cv) { return u_or_v_iteratie_Gummel(cv, CLAMP_ELECTRONS); }},
    };
    constexpr double kClamp = 0.05;
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.name);
        // The distance: how far the electrons' level moves on the way to the lit state, at the default
        // clamps that take it in a few passes.
        const Walked free = walk(loop, 0.5, 1000, 1);
        ASSERT_EQ(free.result, 0);
        const double D = free.moved;
        ASSERT_GT(D, 10.0);
        // A limit that covers it half again: the loop walks it, at most a clamp a pass.
        const int room = int(std::ceil(1.5 * D / kClamp));
        const Walked covered = walk(loop, kClamp, room, 1);
        EXPECT_EQ(covered.result, 0);
        EXPECT_TRUE(covered.reports.empty());
        EXPECT_GE(covered.passes, int(D / kClamp));
        EXPECT_NEAR(covered.moved, D, 0.01 * D);
        // A limit that covers seven tenths of it: the loop walks to its limit and fails there, on a
        // state that the ways after it go on from.
        const int most = int(0.7 * D / kClamp);
        const Walked far = walk(loop, kClamp, most, 1);
        EXPECT_EQ(far.result, -1);
        EXPECT_GE(far.moved, 0.9 * most * kClamp);
        ASSERT_EQ(far.reports.size(), 1u);
        EXPECT_EQ(far.reports[0].find("cannot end within its limit"), std::string::npos) << far.reports[0];
        // A limit that covers three tenths: the loop would leave more than it walks, and fails within
        // its first passes, saying why.
        const int short_of = int(0.3 * D / kClamp);
        const Walked cut = walk(loop, kClamp, short_of, 1);
        EXPECT_EQ(cut.result, -1);
        EXPECT_LE(cut.moved, 3 * kClamp);
        ASSERT_EQ(cut.reports.size(), 1u);
        const std::string& report = cut.reports[0];
        EXPECT_NE(report.find("the electron quasi-Fermi level asks for a step of"), std::string::npos) << report;
        EXPECT_NE(report.find("(layer 1)"), std::string::npos) << report;
        EXPECT_NE(report.find("its clamp allows at most 0.05 kT a step"), std::string::npos) << report;
        EXPECT_NE(report.find("termination of 0.001 kT"), std::string::npos) << report;
        EXPECT_NE(report.find(fmt::format("limit of {} steps", short_of)), std::string::npos) << report;
        // The step it asked is the distance less the passes it took.
        const std::size_t at = report.find("asks for a step of ");
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_NEAR(std::stod(report.substr(at + 19)), D, 0.02 * D) << report;
        // The same where the mode accepts the state at the limit: it walks to the limit, silently.
        const Walked accepted = walk(loop, kClamp, short_of, 4);
        EXPECT_EQ(accepted.result, 0);
        EXPECT_TRUE(accepted.reports.empty());
        EXPECT_GE(accepted.moved, 0.9 * short_of * kClamp);
    }
}
