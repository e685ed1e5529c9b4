// VORNA - one-dimensional thin-film device simulator
// The holds a caller puts on the DC solves of a calculation: each raised by a scope alone, nesting,
// back where it was however its scope is left, and carried by a copy of the settings made under it.
#include <array>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "model/calcrecords.h"

namespace {

constexpr std::array<SolveHold, kSolveHolds> kEveryHold = {SolveHold::FixedMesh, SolveHold::CallerResolvesCurrent,
                                                           SolveHold::AttemptsUnreported,
                                                           SolveHold::RemeshCarriesLevels, SolveHold::CoupledAlone,
                                                           SolveHold::FirstStageOnly};

std::array<int, kSolveHolds> counts(const SolveHolds& h)
{
    std::array<int, kSolveHolds> c{};
    for (int k = 0; k < kSolveHolds; ++k) c[k] = h.count(kEveryHold[k]);
    return c;
}

// The counts with `which` raised by n.
std::array<int, kSolveHolds> raised(std::array<int, kSolveHolds> c, SolveHold which, int n)
{
    c[int(which)] += n;
    return c;
}

}  // namespace

// A scope raises its own hold and no other; scopes of the same hold nest, the hold staying on until
// the outermost ends. Each hold is back where it was when its scope ends by leaving its block, by an
// early return (a failure) and by an exception.
TEST(SolveHolds, EachScopeRaisesItsOwnHoldUntilItEndsHoweverItEnds)
{
    for (const SolveHold which : kEveryHold) {
        SCOPED_TRACE(int(which));
        const auto settings = std::make_unique<CalculationParameters>();
        CalculationParameters& cp = *settings;
        // Another hold held from outside throughout: it stays as it is.
        const SolveHold other = which == SolveHold::FixedMesh ? SolveHold::AttemptsUnreported : SolveHold::FixedMesh;
        const SolveHoldScope outside(&cp.holds, other);
        const auto before = counts(cp.holds);
        ASSERT_FALSE(cp.holds.on(which));
        {
            const SolveHoldScope one(&cp.holds, which);
            EXPECT_TRUE(cp.holds.on(which));
            EXPECT_EQ(counts(cp.holds), raised(before, which, 1));
            {
                const SolveHoldScope two(&cp.holds, which);
                EXPECT_EQ(counts(cp.holds), raised(before, which, 2));
            }
            EXPECT_TRUE(cp.holds.on(which));
            EXPECT_EQ(counts(cp.holds), raised(before, which, 1));
        }
        EXPECT_FALSE(cp.holds.on(which));
        EXPECT_EQ(counts(cp.holds), before);

        // Left by a return: a solve that failed.
        const auto failing = [&]() {
            const SolveHoldScope held(&cp.holds, which);
            if (cp.holds.on(which)) return false;
            return true;
        };
        EXPECT_FALSE(failing());
        EXPECT_EQ(counts(cp.holds), before);

        // Left by an exception thrown through two nested scopes.
        EXPECT_THROW(
            {
                const SolveHoldScope held(&cp.holds, which);
                const SolveHoldScope again(&cp.holds, which);
                throw std::runtime_error("out of a solve");
            },
            std::runtime_error);
        EXPECT_EQ(counts(cp.holds), before);

        // A scope given no holds holds nothing.
        {
            const SolveHoldScope none(nullptr, which);
            EXPECT_EQ(counts(cp.holds), before);
        }
        EXPECT_EQ(counts(cp.holds), before);
    }
}

// A copy of the settings made under a hold runs its solves under it too; a hold raised on the copy
// leaves the settings it was copied from as they are.
TEST(SolveHolds, ACopyOfTheSettingsCarriesTheHoldsInEffect)
{
    const auto settings = std::make_unique<CalculationParameters>();
    CalculationParameters& cp = *settings;
    const SolveHoldScope fixed(&cp.holds, SolveHold::FixedMesh);
    const auto copied = std::make_unique<CalculationParameters>(cp);
    CalculationParameters& copy = *copied;
    EXPECT_TRUE(copy.holds.on(SolveHold::FixedMesh));
    {
        const SolveHoldScope levels(&copy.holds, SolveHold::RemeshCarriesLevels);
        EXPECT_TRUE(copy.holds.on(SolveHold::RemeshCarriesLevels));
        EXPECT_FALSE(cp.holds.on(SolveHold::RemeshCarriesLevels));
    }
    EXPECT_EQ(counts(copy.holds), counts(cp.holds));
}

// The re-mesh runs where the setting asks for it, unless a sweep holds the mesh.
TEST(SolveHolds, AHeldMeshStopsTheRemeshThatTheSettingAsksFor)
{
    const auto settings = std::make_unique<CalculationParameters>();
    CalculationParameters& cp = *settings;
    for (const int setting : {0, 1}) {
        cp.convergence.recalculateMesh = setting;
        EXPECT_EQ(RemeshOn(cp), setting == 1);
        {
            const SolveHoldScope fixed(&cp.holds, SolveHold::FixedMesh);
            EXPECT_FALSE(RemeshOn(cp));
            const SolveHoldScope other(&cp.holds, SolveHold::CallerResolvesCurrent);
            EXPECT_FALSE(RemeshOn(cp));
        }
        const SolveHoldScope other(&cp.holds, SolveHold::CallerResolvesCurrent);
        EXPECT_EQ(RemeshOn(cp), setting == 1);
    }
}
