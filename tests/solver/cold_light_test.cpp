// VORNA - one-dimensional thin-film device simulator
// The shipped CdTe cell (CdTe, CdS, SnO2 window) lit at its short circuit below room temperature.
// Under light the SnO2 window's holes have a quasi-Fermi level near its valence band, some 3.5 eV
// from its electrons' (800 kT at 50 K): from the dark state the hole loop must raise that level by
// as much, beyond what its clamps of 0.5 kT reach within its limit, and beyond e^709.8 of the
// variable in the dark state's gauge. The state is solved from the dark at the temperatures where
// every level between the bands fits in the doubles: the light current is that of the absorbed
// photons less the recombination, the balance and every row hold (the solve checks them), and the
// same state solves to itself at terminations of 1e-7 kT on its mesh. The same of a CdTe cell with
// an 8 um absorber at 1e16 cm-3: below 58 K its solve from the dark re-meshed an iterate whose
// levels lay some 25 kT apart at the ends of the intervals it divided, carried the variables
// linearly, and the electron loop then walked one density near the junction below the rounding of
// its offset until its level was not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "shipped_cdte.h"
#include "physics/flatband.h"
#include "solver/currents.h"
#include "solver/gauge.h"
#include "solver/steady_state.h"
#include "solver/sweep_mesh.h"

namespace {

const char* const kShipped = "CdTe_SnO2_CdS_CdTe.def";
const std::string kReverse = std::string(VORNA_TEST_DATA) + "/def/reverse_cdte.def";

// A cell (the shipped one unless another definition file is named) under AM1.5G at T, its contacts
// flat-band at T, in the dark equilibrium.
struct ColdCell {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();

    bool load(double T, const std::string& file = kShipped)
    {
        if (!shippedcdte::load(p, *gp, -1, file)) return false;
        InputParameters& set1 = *p.set1;
        DeriveFromDevice(set1.cellParas, T, set1.conv, ContactsToRefresh::Both);
        p.set3->settings.workPoint.temperature = T;
        parameterset1_to_3(set1, *p.set3, T, gp->wavelengths.data(), gp->numberOfWavelengths);
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        return equilibrium(*cv).converged();
    }
};

double Current(CalculationVariables& cv)
{
    auto profiles = std::make_unique<CurrentProfiles>();
    extraheer_stroom_into(cv, *profiles);
    return profiles->current;
}

// A cell and a temperature.
struct ColdCase {
    std::string file;
    double T;
    std::string name;
    friend void PrintTo(const ColdCase& c, std::ostream* os) { *os << c.name; }
};

class ColdLitShortCircuit : public ::testing::TestWithParam<ColdCase> {};

TEST_P(ColdLitShortCircuit, IsTheAbsorbedPhotonsCurrentLessTheRecombinationAndSolvesToItselfTight)
{
    const double T = GetParam().T;
    ColdCell cell;
    ASSERT_TRUE(cell.load(T, GetParam().file));
    CalculationVariables& cv = *cell.cv;
    const SolveReport report = onder_belichting(cv);
    ASSERT_TRUE(report.converged()) << SolutionVerdict(report.check, 1.0);
    // The terminal current is the photons' current less what recombines (the balance the check
    // held), nearly all of the light's: the cell collects at its short circuit at any temperature.
    const CurrentBalance& b = report.check.balance;
    ASSERT_TRUE(b.formed);
    const double J = Current(cv);
    EXPECT_LT(J, 0.0);
    EXPECT_NEAR(-J, b.generation - b.recombination, 1e-4 * b.generation);
    EXPECT_GT(-J, 0.95 * b.generation);
    EXPECT_LT(-J, b.generation);

    // Tight, on its own mesh: the same state.
    const SolveHoldScope fixed(&cell.p.set3->holds, SolveHold::FixedMesh);
    ConvergenceParameters& c = cell.p.set3->convergence;
    c.termination_psi = c.termination_Fn = c.termination_Fp = 1e-7;
    ASSERT_TRUE(onder_belichting(cv).converged());
    EXPECT_NEAR(Current(cv), J, 1e-5 * std::fabs(J));
}

// At 100 K the one solve from the dark reaches the state; at 60 K and below only the solve with
// clamps of room temperature's energy in the gauge that centres the bands; 45 K is about the
// lowest of the shipped cell (the window's levels then lie some 930 kT apart and the CdTe's bands
// 280 kT above the contacts' level). The other cell's levels span 4.99 eV under light (its
// absorber's electrons 1.44 eV above the left contact's level, its window's holes 3.54 eV below):
// 1375 kT at 42 K, within the 2 x 709.8 kT the doubles hold about one reference.
INSTANTIATE_TEST_SUITE_P(Temperatures, ColdLitShortCircuit,
                         ::testing::Values(ColdCase{kShipped, 100.0, "100K"}, ColdCase{kShipped, 60.0, "60K"},
                                           ColdCase{kShipped, 50.0, "50K"}, ColdCase{kShipped, 45.0, "45K"},
                                           ColdCase{kReverse, 55.0, "absorber1e16_55K"},
                                           ColdCase{kReverse, 50.0, "absorber1e16_50K"},
                                           ColdCase{kReverse, 42.0, "absorber1e16_42K"}),
                         [](const ::testing::TestParamInfo<ColdCase>& info) { return info.param.name; });

// The gauge for a solve that may take the levels anywhere between the bands: at room temperature
// the bands of the cell lie within the kept range about the left contact's level, and the gauge
// stays; at 45 K they span some 1200 kT, and the gauge centres them, each band edge within the
// half span and so every level between them within the doubles.
TEST(BandGauge, StaysWhereTheBandsFitAndCentresThemWhereNot)
{
    for (const double T : {300.0, 45.0}) {
        SCOPED_TRACE(T);
        ColdCell cell;
        ASSERT_TRUE(cell.load(T));
        CalculationVariables& cv = *cell.cv;
        const CalculationParameters& cp = *cell.p.set3;
        const double g = BandGauge(cv);
        double lo = 0.0, hi = 0.0;
        for (int i = 0; i < cv.mesh.n_points; ++i) {
            const double conduction = (cp.Fi_m_left - cv.mat.chi_x[i]) / cp.kT - cv.psi[i];
            lo = std::min(lo, conduction - cv.mat.Eg_x[i] / cp.kT);
            hi = std::max(hi, conduction);
        }
        if (T == 300.0) {
            EXPECT_EQ(g, cv.gauge);
            EXPECT_LT(hi - lo, 2.0 * kGaugeKept);
            continue;
        }
        EXPECT_GT(hi - lo, 2.0 * kGaugeKept);
        EXPECT_LT(hi - lo, 2.0 * 709.0);
        // In the new gauge the extremes lie symmetric about it, within the doubles.
        EXPECT_NEAR(hi + g, -(lo + g), 1e-9 * (hi - lo));
        ExpressInGauge(cv, g);
        EXPECT_LT(hi + g, 709.0);
    }
}

}  // namespace
