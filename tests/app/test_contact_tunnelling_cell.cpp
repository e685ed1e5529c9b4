// A real cell whose holes tunnel to its back contact (the rollover CdTe cell: a 1.0 eV hole
// barrier, tunnelling masses 0.1), loaded from its definition file: at low frequency the
// small-signal conductance is dJ/dV of its DC states on the same mesh. Its contact walks run on
// past the point where the barrier's transmission underflows: paths that carry nothing must not
// widen the linearised points (taken with them, past the rigid shift of the current's extraction,
// they put G 35 % off at 0.2 V).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "model/globals.h"
#include "model/records.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "problemfile/deffile.h"
#include "solver/currents.h"
#include "solver/smallsignal.h"
#include "solver/solver.h"
#include "solver/sweep_mesh.h"
#include "../common/dark_device.h"

TEST(ContactTunnellingCell, LowFrequencyConductanceIsTheDcSlope)
{
    InitialiseInputParameters(parameterset1);
    ASSERT_EQ(LoadProblemDefinition(std::string(VORNA_TEST_DATA) + "/def/back_barrier_cdte.def", parameterset1), 1);
    parameterset1.conv.Tunnelcontact_allowed = 1;
    ContactParameters& back = parameterset1.cellParas.leftContact;
    back.tunnelingToContact = 1;
    back.relativeElectronMass = back.relativeHoleMass = 0.1;
    auto gp = std::make_unique<GenerationParameters>();
    auto cv = std::make_unique<CalculationVariables>();
    PrepareDarkDevice(*cv, *gp);
    ASSERT_TRUE(equilibrium(*cv).converged());
    double at = 0.0;
    auto currents = std::make_unique<CurrentProfiles>();
    auto result = std::make_unique<SmallSignalResult>();
    for (const double V : {0.2, -0.5}) {
        SCOPED_TRACE(V);
        ASSERT_TRUE(volgende_iv_punt(*cv, at, V, 2).converged());
        at = V;
        // The slope on the mesh of the state itself.
        const SolveHoldScope fixed(&parameterset3.holds, SolveHold::FixedMesh);
        const double dV = 1e-3;
        auto current_at = [&](double from, double to, int steps) {
            EXPECT_TRUE(volgende_iv_punt(*cv, from, to, steps).converged());
            extraheer_stroom_into(*cv, *currents);
            return currents->current;
        };
        const double Jp = current_at(V, V + dV, 1);
        const double Jm = current_at(V + dV, V - dV, 2);
        current_at(V - dV, V, 1);
        const double slope = 10.0 * (Jp - Jm) / (2.0 * dV);   // mA/cm2 to A/m2, per volt
        SmallSignalSettings ss;
        ss.report = false;
        ss.frequency = 1e-9;
        ASSERT_EQ(bereken_klein_signaal(*cv, ss, *result), 0) << result->message;
        // The conductance of states that differ only within the loops' terminations (another
        // rounding of the same DC steps, or the steps solved to 1e-6 kT) scatters by up to some
        // 1.5e-3 about the slope at 0.2 V, where the dark current is 3e-8 mA/cm2; the widened
        // points put it 35 % off.
        EXPECT_NEAR(result->conductance / slope, 1.0, 2e-3);
    }
}
