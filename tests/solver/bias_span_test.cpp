// VORNA - one-dimensional thin-film device simulator
// The bias a state can be solved at: the potential and the carrier variables at the contacts are
// exponentials, so a DC state holds a span of kLargestPotentialSpan kT/q (the bias, and the bias
// against the contacts' work functions), and a capacitance the same. A bias beyond is refused with
// the limit named and the biases the device reaches, and nothing is solved; a bias within is not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "device_fixture.h"
#include "solver/smallsignal.h"
#include "solver/solver.h"
#include "solver/solver_constants.h"
#include "solver/steady_state.h"
#include "solver/bias_span.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

// A p-n junction at 300 K whose contacts lie 0.9 eV apart: the DC span is reached at
// 700 kT/q - 0.9 V in reverse bias (the bias adds to the contacts' difference) and at 700 kT/q forward.
struct Junction {
    Device dev{{Layer{1e-6, 1e23, 0.0}, Layer{1e-6, 0.0, 1e23}}, 300.0, 5.2, 4.3};
    const CalculationParameters& cp() const { return *dev.cv->cp; }
};

}  // namespace

TEST(BiasSpan, RefusedBeyondTheSpanOfEitherContactAndNotWithin)
{
    Junction j;
    const double Vt = j.cp().Vt;
    const double contacts = j.cp().Fi_m_left - j.cp().Fi_m_right;
    ASSERT_NEAR(contacts, 0.9, 1e-12);
    struct Case {
        double V;
        bool refused;
    };
    // Reverse bias is negative: the right contact's potential (contacts - V)/kT grows with it.
    const double reverse = contacts - kLargestPotentialSpan * Vt;
    const double forward = kLargestPotentialSpan * Vt;
    for (const Case c : {Case{0.0, false}, Case{-12.0, false}, Case{reverse + 1e-6, false}, Case{reverse - 1e-6, true},
                         Case{forward - 1e-6, false}, Case{forward + 1e-6, true}, Case{-1000.0, true}}) {
        const std::string why = BiasRefusal(j.cp(), c.V, kLargestPotentialSpan);
        EXPECT_EQ(!why.empty(), c.refused) << c.V << " V: " << why;
        if (c.refused) {
            EXPECT_NE(why.find("700 kT/q"), std::string::npos) << why;
        }
    }
}

TEST(BiasSpan, AStepBeyondTheSpanSolvesNothing)
{
    Junction j;
    CalculationVariables& cv = *j.dev.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    const std::vector<double> psi(cv.psi.begin(), cv.psi.begin() + cv.mesh.n_points);
    const SolveReport report = volgende_iv_punt(cv, 0.0, -30.0, 5);
    EXPECT_EQ(report.outcome, SolveOutcome::Unrepresentable);
    EXPECT_EQ(report.solves, 0);
    EXPECT_EQ(cv.V, 0.0);
    EXPECT_NE(cv.iter_total, -1);
    for (int i = 0; i < cv.mesh.n_points; ++i) ASSERT_EQ(cv.psi[i], psi[i]) << i;
}

TEST(BiasSpan, ACapacitanceHoldsTheSpanOfADcState)
{
    Junction j;
    CalculationVariables& cv = *j.dev.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    SmallSignalSettings settings;
    settings.report = false;
    SmallSignalResult out;
    // A state said to lie at 30 V reverse (some 1200 kT/q), beyond the span of any state: refused.
    cv.V = -30.0;
    EXPECT_EQ(bereken_klein_signaal(cv, settings, out), -1);
    EXPECT_EQ(out.solved, 0);
    EXPECT_NE(out.message.find("700 kT/q"), std::string::npos) << out.message;
    // A state solved at 12 V reverse (some 500 kT/q, where the products of a carrier row's factor
    // and the other carrier's derivative leave the range of doubles) is solved.
    cv.V = 0.0;
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, -12.0, 12).converged());
    EXPECT_EQ(bereken_klein_signaal(cv, settings, out), 0) << out.message;
    EXPECT_EQ(out.solved, 1);
    EXPECT_GT(out.capacitance, 0.0);
}
