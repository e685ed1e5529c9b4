// VORNA - one-dimensional thin-film device simulator
// The part of Newton's step the coupled loop takes where a step points back against the one before:
// halved at each reversal down to its floor, doubled back to the whole at each step that does not
// reverse, never beyond the whole.
#include <vector>

#include <gtest/gtest.h>

#include "solver/coupled_iteration.h"

namespace {

struct StepPartCase {
    const char* what;
    std::vector<double> now, before;
    double part, expected;
};

}  // namespace

TEST(NextStepPart, HalvesOnAReversalAndGrowsBackOtherwise)
{
    const std::vector<StepPartCase> cases = {
        // Reversals: the cosine of the two steps below -kReversedStep.
        {"a step undone whole", {1, -2, 0.5}, {-1, 2, -0.5}, 1.0, 0.5},
        {"a step undone at half its size", {0.5, -1, 0.25}, {-1, 2, -0.5}, 0.5, 0.25},
        {"undone again at the floor", {1, -1}, {-1, 1}, kLeastStepPart, kLeastStepPart},
        {"undone just past the floor", {1, -1}, {-1, 1}, 1.5 * kLeastStepPart, kLeastStepPart},
        // No reversal: the part doubles, up to the whole.
        {"the same direction", {1, 2, 3}, {1, 2, 3}, 0.25, 0.5},
        {"at right angles", {1, 0}, {0, 1}, 0.25, 0.5},
        {"against, but not enough (cosine -0.45)", {1.0, 0.0}, {-0.45, 0.893}, 0.25, 0.5},
        {"grown back to the whole", {1, 0}, {1, 0}, 0.75, 1.0},
        {"the whole stays whole", {1, 0}, {1, 0}, 1.0, 1.0},
        // A step of nothing points nowhere.
        {"no step now", {0, 0}, {1, 1}, 0.5, 1.0},
        {"no step before", {1, 1}, {0, 0}, 0.5, 1.0},
    };
    for (const StepPartCase& c : cases)
        EXPECT_DOUBLE_EQ(NextStepPart(c.part, c.now.data(), c.before.data(), int(c.now.size())), c.expected)
            << c.what;
}

TEST(NextStepPart, TellsAReversalByItsCosineAlone)
{
    // The same turn, whatever the sizes of the two steps: the rule halves on direction, not length.
    const std::vector<double> before = {1.0, 0.0};
    for (const double size : {1e-9, 1.0, 1e9}) {
        const std::vector<double> back = {-0.6 * size, 0.8 * size};   // cosine -0.6: a reversal
        const std::vector<double> aside = {-0.4 * size, 0.9 * size};  // cosine -0.4: none
        EXPECT_DOUBLE_EQ(NextStepPart(1.0, back.data(), before.data(), 2), 0.5) << size;
        EXPECT_DOUBLE_EQ(NextStepPart(0.5, aside.data(), before.data(), 2), 1.0) << size;
    }
}
