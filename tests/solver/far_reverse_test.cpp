// VORNA - one-dimensional thin-film device simulator
// A CdTe cell (CdTe 8 um at 1e16 cm-3, CdS, SnO2 400 nm), dark and under AM1.5G, stepped to -15 V in
// steps of 0.5 V as an I-V sweep steps it. Near -15 V the potential of the SnO2 layer stands some 620 kT/q
// above the back contact, where the hole rows' factor e^psi / p_coef of that wide-gap layer is
// beyond the largest double: formed plainly, its products with the layer's rates (none: infinity
// times zero) lost those rows, and the last point did not converge. Each state is the device's:
// the same currents on the finest mesh at terminations of 1e-7 kT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "shipped_cdte.h"
#include "model/calcrecords.h"
#include "model/generation_record.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/generation.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/dc_driver.h"
#include "solver/gauge.h"
#include "solver/psivar.h"
#include "solver/currents.h"
#include "solver/solver.h"

namespace {

constexpr double kStep = 0.5, kLast = -15.0;   // V
constexpr int kPoints = 31;                    // 0 V to -15 V

// The cell in parameter sets of the test's own at 300 K, dark or under the shipped AM1.5G spectrum,
// and its state at 0 V.
struct Cell {
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();

    bool load(bool lit)
    {
        if (LoadProblemDefinition(std::string(VORNA_TEST_DATA) + "/def/reverse_cdte.def", *set1) != DEFFILE_READ_OK)
            return false;
        testdevice::update_contacts(*set1);
        SolveSettings& settings = set3->settings;
        settings = SolveSettings{};
        settings.workPoint.dark = lit ? 0 : 1;
        settings.workPoint.generationFromFile = 0;
        settings.workPoint.temperature = 300.0;
        settings.workPoint.spectrumFile = testdevice::program_root() + "/data/spectrum/AM1_5G 1 sun.spe";
        InitialiseGenerationParameters(*gp, nullptr);
        if (lit) {
            gp->numberOfWavelengths = bepaal_spectrum(settings.workPoint, gp->wavelengths, gp->power);
            BerekenFilterSpectra(*gp, *set1);
            parameterset1_to_3(*set1, *set3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
        } else {
            parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
        }
        CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
        if (lit) shippedcdte::illuminate(*cv, *gp);
        else cv->gp = gp.get();
        return equilibrium(*cv).converged() && (!lit || onder_belichting(*cv).converged());
    }
};

double Current(CalculationVariables& cv)
{
    auto profiles = std::make_unique<CurrentProfiles>();
    extraheer_stroom_into(cv, *profiles);
    return profiles->current;
}

bool AllFinite(const std::vector<double>& v)
{
    for (const double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

class FarReverseCdTe : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(cell.load(GetParam())); }
    Cell cell;
};

TEST_P(FarReverseCdTe, ReachesMinus15VoltsWithEveryRowANumberAndTheCurrentsOfTheFinestMesh)
{
    CalculationVariables& cv = *cell.cv;
    std::vector<double> current(kPoints);
    current[0] = Current(cv);
    for (int k = 1; k < kPoints; ++k) {
        const double from = -kStep * (k - 1), to = -kStep * k;
        ASSERT_TRUE(volgende_iv_punt(cv, from, to, 2).converged()) << "at " << to << " V";
        current[k] = Current(cv);
    }

    // The premise: some hole row's factor, with the potential counted from the left contact, is
    // beyond the largest double.
    const int n = cv.mesh.n_points;
    int beyond = 0;
    for (int i = 0; i < n; ++i)
        beyond += std::isfinite(std::exp(LeftReferencedPotential(cv, i)) / cv.mat.p_coef_x[i]) ? 0 : 1;
    EXPECT_GT(beyond, 0);

    // Every row of both carriers, its derivatives and its size, is a number; the derivatives by
    // the other carrier's variable relative to that variable, as the coupled system takes them.
    for (const int carrier : {-1, 1}) {
        SCOPED_TRACE(carrier == -1 ? "electrons" : "holes");
        std::vector<double> F(n), M(n), Fd(n), terms, scale(n);
        for (int i = 0; i < n; ++i) scale[i] = carrier == -1 ? cv.v0 + cv.v[i] : cv.u0 + cv.u[i];
        std::vector<ContinuityRowDerivatives> d(n);
        continuity_rows(cv, carrier, Fd.data(), d.data(), scale.data());
        for (const ContinuityRowDerivatives& r : d)
            for (int k = 0; k < 3; ++k) terms.insert(terms.end(), {r.own[k], r.psi[k], r.other[k]});
        EXPECT_TRUE(AllFinite(Fd));
        EXPECT_TRUE(AllFinite(terms));
        continuity_residual_sizes(cv, carrier, 1e-15, F.data(), M.data());
        EXPECT_TRUE(AllFinite(F));
        EXPECT_TRUE(AllFinite(M));
        std::vector<ContinuityRateCoupling> coupling(n);
        continuity_rate_couplings(cv, carrier, coupling.data());
        for (const ContinuityRateCoupling& c : coupling)
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(c.coef[k]));
    }

    // Back from -15 V to 0 V on the finest mesh (the largest neighbour ratio 1.1), refined for each
    // voltage, at terminations of 1e-7 kT: the same currents, within 1e-4 of the largest current of
    // the sweep. A mesh held from -15 V is no such reference: there the depletion region is measured
    // by its carrier densities, and a voltage whose depletion edge lies inside it finds coarse
    // intervals at the edge. Under light back to -10 V only (each point takes some 0.4 s at those
    // terminations).
    ConvergenceParameters& c = cell.set3->convergence;
    c.maxNeighbourRatio = 1.1;
    c.termination_psi = c.termination_Fn = c.termination_Fp = 1e-7;
    const int lowest = GetParam() ? 20 : 1;
    ASSERT_TRUE(volgende_iv_punt(cv, kLast, kLast, 2).converged());
    for (int k = kPoints - 1; k >= lowest; --k) {
        const double at = -kStep * k;
        if (k < kPoints - 1) {
            ASSERT_TRUE(volgende_iv_punt(cv, at - kStep, at, 2).converged()) << "at " << at << " V";
        }
        EXPECT_NEAR(current[k], Current(cv), 1e-4 * std::fabs(current[kPoints - 1])) << "at " << at << " V";
    }
}
// Only differences of the potential and the levels are physics: the state at -10 V held in a gauge
// 150 kT further is the same state, every density and level against the left contact and the
// current the same, and it solves to itself there on its mesh (the contacts' rows take the gauge).
// A shift of the potential alone is another state, which the same checks see.
TEST_P(FarReverseCdTe, AStateHeldInAnotherGaugeIsTheSameStateAndSolvesToItself)
{
    CalculationVariables& cv = *cell.cv;
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, -10.0, 21).converged());
    const int n = cv.mesh.n_points;
    const auto density = [](const CalculationVariables& s, int i, bool electrons) {
        return electrons ? s.mat.n_coef_x[i] * s.exp_psi[i] * (s.u[i] + s.u0)
                         : s.mat.p_coef_x[i] * s.exp_min_psi[i] * (s.v[i] + s.v0);
    };
    // Whether `other` is cv's state: levels within `tolerance` kT, densities within that share of themselves.
    const auto same = [&](const CalculationVariables& other, double tolerance) {
        bool equal = other.mesh.n_points == n;
        for (int i = 0; equal && i < n; ++i) {
            equal = std::fabs(LeftReferencedPotential(other, i) - LeftReferencedPotential(cv, i)) < tolerance &&
                    std::fabs(LeftReferencedElectronLevel(other, i) - LeftReferencedElectronLevel(cv, i)) < tolerance &&
                    std::fabs(LeftReferencedHoleLevel(other, i) - LeftReferencedHoleLevel(cv, i)) < tolerance;
            for (const bool electrons : {true, false})
                equal = equal && std::fabs(density(other, i, electrons) - density(cv, i, electrons)) <=
                                     tolerance * std::fabs(density(cv, i, electrons));
        }
        return equal;
    };
    const double current = Current(cv);
    // The largest departure of a carrier row from balance, against the size of its terms.
    const auto departure = [n](const CalculationVariables& s) {
        double largest = 0.0;
        std::vector<double> F(n), M(n);
        for (const int carrier : {-1, 1}) {
            continuity_residual_sizes(s, carrier, 1e-15, F.data(), M.data());
            for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(F[i]) / M[i]);
        }
        return largest;
    };

    auto moved = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*moved, cv);
    ExpressInGauge(*moved, cv.gauge + 150.0);
    EXPECT_DOUBLE_EQ(moved->gauge, cv.gauge + 150.0);
    EXPECT_TRUE(same(*moved, 1e-9));
    EXPECT_NEAR(Current(*moved), current, 1e-9 * std::fabs(current));
    EXPECT_LT(departure(*moved), 10.0 * departure(cv) + 1e-12);
    moved->iter_total = 0;
    // On its own mesh: the mesh is near full here, and a re-mesh that refines as far as the points
    // allow may place them anew, which is no question of the gauge.
    bool converged = false;
    {
        const SolveHoldScope fixed(&moved->cp->holds, SolveHold::FixedMesh);
        converged = los_totaal_dc_stelsel_op_Gummel(*moved).converged();
    }
    ASSERT_TRUE(converged);
    EXPECT_TRUE(same(*moved, 1e-3));
    EXPECT_NEAR(Current(*moved), current, 1e-4 * std::fabs(current));

    auto shifted = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*shifted, cv);
    for (int i = 0; i < n; ++i) shifted->psi[i] -= 1.0;
    update_psivar(*shifted);
    EXPECT_FALSE(same(*shifted, 1e-3));
}

INSTANTIATE_TEST_SUITE_P(DarkAndLit, FarReverseCdTe, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lit" : "Dark"; });

}  // namespace
