// The electrons that a back contact with a barrier for holes takes up. The shipped CdTe cell, its
// back contact's work function lowered to 5.4 eV (a barrier of 0.5 eV for holes, 1.0 eV between
// the conduction band and the contact's Fermi level), dark, 300 K, 1.2 V forward: whatever the
// surface recombination velocity Sn, the electron current into that contact is
//     Jn = q Sn (n(0) - n_eq),    n_eq = Nc exp(-(W - chi)/kT),
// with n(0) the solved electron density at the contact; nothing caps n(0) at Nc, so a small Sn
// lets the electrons pile up until that product carries what reaches the contact. With Sn = 0 the
// contact takes no electron, the whole current crosses it as holes and it cannot pass the
// thermionic limit q Sp Nv exp(-phi_b/kT) of the barrier.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "problemfile/deffile.h"
#include "solver/currents.h"
#include "solver/solver.h"
#include "../common/dark_device.h"

namespace {

constexpr double kT = 0.0259;            // eV at 300 K, as the program takes it
constexpr double kW = 5.4;               // the back contact's work function, eV
constexpr double kChi = 4.4, kEg = 1.5;  // the CdTe's, eV
constexpr double kNc = 8e23, kNv = 1.8e25;  // the CdTe's, /m^3 at 300 K

struct BackContactState {
    double electronCurrent = 0.0;  // into the back contact (mA/cm2), as the current profiles give it
    double holeCurrent = 0.0;      // its holes, the same way
    double minority = 0.0;         // the minority-carrier current into it (the I-V file's jminor_left)
    double terminal = 0.0;         // the cell's current (mA/cm2)
    double n0 = 0.0, neq = 0.0;    // electron density at the contact, solved and at equilibrium (/m^3)
};

// Solves the cell dark at 300 K up to V in steps of 0.1 V with the back contact's Sn (m/s).
BackContactState Solve(double Sn, double V)
{
    InitialiseInputParameters(parameterset1);
    EXPECT_EQ(LoadProblemDefinition(std::string(VORNA_TEST_DATA) + "/../../data/def/CdTe_SnO2_CdS_CdTe.def",
                                    parameterset1),
              1);
    parameterset1.cellParas.leftContact.Fi_m = kW;
    parameterset1.cellParas.leftContact.Sn = Sn;
    auto gp = std::make_unique<GenerationParameters>();
    auto cv = std::make_unique<CalculationVariables>();
    PrepareDarkDevice(*cv, *gp);
    BackContactState s;
    EXPECT_TRUE(equilibrium(*cv).converged());
    const int steps = static_cast<int>(std::lround(V / 0.1));
    for (int k = 1; k <= steps; ++k) {
        const bool converged = volgende_iv_punt(*cv, 0.1 * (k - 1), 0.1 * k, 1).converged();
        EXPECT_TRUE(converged) << 0.1 * k << " V";
        if (!converged) return s;
    }
    auto profiles = std::make_unique<CurrentProfiles>();
    extraheer_stroom_into(*cv, *profiles);
    const RecombinationCurrents r = RecombinationCurrentsOf(*cv, *profiles, LayerCurrentFactors(parameterset3));
    // The profiles count left to right: electrons flowing into the left contact are a positive current.
    s.electronCurrent = profiles->j_n[0];
    s.holeCurrent = profiles->j_p[0];
    s.minority = r.leftMinority;
    s.terminal = profiles->current;
    // n = N c_n e^psi (u0 + u); the contact's own Fermi level is u0 + u = 1.
    const double density = parameterset3.scales.density[0] * cv->mat.n_coef_x[0] * cv->exp_psi[0];
    s.n0 = density * (cv->u0 + cv->u[0]);
    s.neq = density;
    return s;
}

}  // namespace

TEST(BackContactElectrons, CurrentIsWhatTheContactsConditionGivesFromTheSolvedDensity)
{
    const double neq = kNc * std::exp(-(kW - kChi) / kT);
    struct Case {
        double SnCmPerS;
        double nOverNcAtLeast;  // where the electrons' density at the contact lies, in Nc
        double nOverNcAtMost;
    };
    // 1e7 cm/s drains the contact (n far below Nc); 1 cm/s lets the electrons pile up past Nc.
    for (const Case c : {Case{1e7, 0.0, 1e-6}, Case{1e3, 0.0, 1e-3}, Case{1.0, 10.0, 100.0}}) {
        SCOPED_TRACE(c.SnCmPerS);
        const double Sn = 0.01 * c.SnCmPerS;   // m/s
        const BackContactState s = Solve(Sn, 1.2);
        EXPECT_NEAR(s.neq / neq, 1.0, 1e-9);
        const double expected = 0.1 * kElementaryCharge * Sn * (s.n0 - s.neq);  // A/m2 to mA/cm2
        EXPECT_NEAR(s.electronCurrent / expected, 1.0, 1e-4) << s.electronCurrent << " " << expected;
        EXPECT_NEAR(s.minority / expected, 1.0, 1e-4);
        EXPECT_GE(s.n0 / kNc, c.nOverNcAtLeast);
        EXPECT_LE(s.n0 / kNc, c.nOverNcAtMost);
        // What the contact takes is what the cell carries.
        EXPECT_NEAR((s.electronCurrent + s.holeCurrent) / s.terminal, 1.0, 1e-4);
    }
}

// Sn = 0: no electron enters the back contact, and the current saturates at the barrier's
// thermionic limit (holes only), which it may approach but never pass.
TEST(BackContactElectrons, WithoutElectronsTheCurrentStopsAtTheThermionicLimit)
{
    const double limit = 0.1 * kElementaryCharge * 1e5 * kNv * std::exp(-(kEg - (kW - kChi)) / kT);  // mA/cm2
    const BackContactState s = Solve(0.0, 1.5);
    EXPECT_EQ(s.electronCurrent, 0.0);
    EXPECT_LE(s.terminal, limit);
    EXPECT_GT(s.terminal, 0.99 * limit);
    // 1e7 cm/s at the same voltage: far below the limit, the holes held up in the barrier's wide
    // depletion region, and the electrons into the contact a share of the current.
    const BackContactState drained = Solve(1e5, 1.5);
    EXPECT_LT(drained.terminal, 0.2 * limit);
    EXPECT_GT(drained.electronCurrent, 0.1 * drained.terminal);
}
