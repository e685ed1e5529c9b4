// VORNA - one-dimensional thin-film device simulator
// Every shipped definition file, run as the program runs it (read, its flat-band contacts brought
// up to date, the shipped AM1.5G spectrum at 300 K), in the dark and under light, against what any
// solar cell obeys:
//   - in equilibrium no current flows; forward bias drives a current that grows with the bias,
//     with an ideality between that of diffusion (1) and of recombination in the junction (2);
//   - at every solved point one current flows through the whole device;
//   - under light the terminal current is the generation current q int G dx less the recombined
//     current (bulk, interfaces, minority carriers into the contacts);
//   - 0 < Jsc <= q times the photon flux above the smallest band gap of the device, which is the
//     absorber's; 0 < Voc < Eg / q of that gap; the fill factor lies between 25 and 90 %.
// The three cells put their p-type absorber on the left contact, so forward bias is a positive
// voltage of the solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../solver/shipped_cdte.h"
#include "measure/ivparameters.h"
#include "measure/ivsweep.h"
#include "model/actionsweeps.h"
#include "model/globals.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

namespace {

constexpr double kQ = 1.602e-19;          // C
constexpr double kPlanck = 6.62607015e-34;  // J s
constexpr double kLight = 2.99792458e8;   // m/s

// What the method delivers on these cells, with a margin of a few times:
// - the spread of the total current about its median stays below 7e-9 of it in the dark and
//   below 2e-6 of the generation current under light (the solves stop on steps of 1e-3 kT);
// - the terminal current meets the generation current less the recombined current within
//   1.2e-5 of the generation current (the solver's half boxes at contacts and interfaces weigh
//   the rates 3/8 and 1/8 where the trapezoid sums weigh them 1/2 and 1/2).
constexpr double kDarkSpread = 2e-8;
constexpr double kLightSpread = 5e-6;
constexpr double kBalance = 5e-5;

// One shipped cell in records of the test's own, on its initial mesh. The reader also sets the
// shell's working point and device, which are put back afterwards.
struct ShippedCell {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    bool loaded = false;

    explicit ShippedCell(const std::string& file)
    {
        loaded = shippedcdte::load(p, *gp, -1, file);
        if (!loaded) return;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        cv->gp = gp.get();
    }
    const CellParameters& device() const { return p.set1->cellParas; }
    // The smallest band gap on the mesh (eV).
    double smallest_gap() const
    {
        double Eg = 1e30;
        for (int k = 0; k < cv->mesh.n_points; ++k) Eg = std::min(Eg, cv->mat.Eg_x[k]);
        return Eg;
    }
    // q int G dx over the device on its present mesh (mA/cm2): the photons every box of the rows
    // absorbs, summed over the layers.
    double generation_current() const
    {
        const Mesh& m = cv->mesh;
        const NormalisationScales& s = p.set3->scales;
        double sum = 0.0;   // m^-2 s^-1
        for (int L = 0; L < m.n_layers; ++L)
            for (int k = m.first_point[L]; k <= m.last_point[L]; ++k) {
                const double width = 0.5 * ((k > m.first_point[L] ? m.h[k - 1] : 0.0) +
                                            (k < m.last_point[L] ? m.h[k] : 0.0));
                sum += gp->boxGeneration[k] * width * s.length * s.density[L] / s.time;
            }
        return 0.1 * kQ * sum;
    }
    // q times the photon flux of the spectrum at wavelengths that the smallest gap absorbs
    // (mA/cm2).
    double above_gap_photon_current() const
    {
        const double edge = 1e9 * kPlanck * kLight / kQ / smallest_gap();   // nm
        double flux = 0.0;   // m^-2 s^-1
        for (int i = 0; i < gp->numberOfWavelengths; ++i)
            if (gp->wavelengths[i] <= edge) flux += gp->power[i] * 1e-9 * gp->wavelengths[i] / (kPlanck * kLight);
        return 0.1 * kQ * flux;
    }
};

std::unique_ptr<CurrentProfiles> currents_of(const CalculationVariables& cv)
{
    auto c = std::make_unique<CurrentProfiles>();
    ExtractCurrentProfiles(cv, *c);
    return c;
}

// Takes, at every solved point of a sweep, the spread of its current and its generation current.
class Recorder : public SweepControl {
public:
    explicit Recorder(const ShippedCell& cell) : cell_(cell) {}
    void pointSolved(CalculationVariables& cv) override
    {
        spread.push_back(currents_of(cv)->spread);
        generated.push_back(cell_.generation_current());
    }
    std::vector<double> spread, generated;

private:
    const ShippedCell& cell_;
};

class ShippedCells : public ::testing::TestWithParam<const char*> {
protected:
    WorkPoint savedWp;
    CellParameters savedCell;
    void SetUp() override
    {
        savedWp = wp;
        savedCell = zonnecel;
    }
    void TearDown() override
    {
        wp = savedWp;
        zonnecel = savedCell;
    }
    // The file reads, and its left layer is the p-type absorber that forward bias raises.
    static void ExpectLoaded(const ShippedCell& cell)
    {
        ASSERT_TRUE(cell.loaded) << GetParam() << " does not read";
        const MaterialParameters& left = cell.device().layer[0].material;
        ASSERT_GT(left.Na.left, left.Nd.left) << GetParam();
    }
};

TEST_P(ShippedCells, InTheDarkNoCurrentInEquilibriumAndADiodeCurrentInForwardBias)
{
    ShippedCell cell(GetParam());
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(cell));
    cell.p.set3->settings.workPoint.dark = 1;
    CalculationVariables& cv = *cell.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    auto eq = currents_of(cv);
    EXPECT_LE(std::fabs(eq->current), cell.p.set3->convergence.extractionLimitSmall);
    EXPECT_LE(eq->spread, cell.p.set3->convergence.extractionLimitSmall);

    std::vector<double> J;
    for (int k = 1; k <= 4; ++k) {
        const double V = 0.1 * k;
        const SolveReport r = volgende_iv_punt(cv, V - 0.1, V, 2);
        ASSERT_TRUE(r.converged()) << SolveOutcomeText(r.outcome) << " at " << V << " V";
        auto c = currents_of(cv);
        J.push_back(c->current);
        EXPECT_GT(c->current, 0.0) << V << " V";
        EXPECT_LE(c->spread, kDarkSpread * c->current) << V << " V";
    }
    for (size_t k = 1; k < J.size(); ++k) EXPECT_GT(J[k], J[k - 1]) << 0.1 * (k + 1) << " V";
    // 0.3 to 0.4 V: far enough above kT for exp(V / n kT) to carry the current.
    const double ideality = 0.1 / (cell.p.set3->kT * std::log(J[3] / J[2]));
    EXPECT_GE(ideality, 0.98);
    EXPECT_LE(ideality, 2.05);
}

// Further into forward bias a solve either fails openly or leaves a state that carries one current
// through the device: an iteration that flips between two states repeats its current every other
// step, and that alone must not pass for a solution.
TEST_P(ShippedCells, InTheDarkEveryPointCalledSolvedCarriesOneCurrent)
{
    ShippedCell cell(GetParam());
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(cell));
    cell.p.set3->settings.workPoint.dark = 1;
    CalculationVariables& cv = *cell.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    double V = 0.0;
    for (; V < 0.8 - 1e-9; V += 0.05) {
        const SolveReport r = volgende_iv_punt(cv, V, V + 0.05, 2);
        if (!r.converged()) break;
        // A converged state carries its current to a few parts in a million (an iteration flipping
        // between two states left spreads of a part in a thousand).
        auto c = currents_of(cv);
        EXPECT_LE(c->spread, 1e-5 * std::fabs(c->current) + 1e-12) << V + 0.05 << " V";
        EXPECT_DOUBLE_EQ(r.currentSpread, c->spread) << V + 0.05 << " V";
    }
    // Every cell reaches 0.4 V; beyond it a point may fail, but only openly.
    EXPECT_GE(V, 0.4 - 1e-9);
}

TEST_P(ShippedCells, UnderLightTheCurrentIsTheGenerationLessTheRecombinationAndTheCellParametersArePhysical)
{
    ShippedCell cell(GetParam());
    ASSERT_NO_FATAL_FAILURE(ExpectLoaded(cell));
    CalculationVariables& cv = *cell.cv;
    shippedcdte::illuminate(cv, *cell.gp);
    ASSERT_TRUE(equilibrium(cv).converged());
    const SolveReport sc = onder_belichting(cv);
    ASSERT_TRUE(sc.converged()) << SolveOutcomeText(sc.outcome);

    // From short circuit through open circuit, about 25 mV apart.
    const double Eg = cell.smallest_gap();
    SweepAction a;
    a.start = 0.0;
    a.stop = Eg;
    a.pointsRequested = int(Eg / 0.025) + 1;
    IVSweepSetup setup;
    setup.stopAfterVoc = 1;
    Recorder recorder(cell);
    IVSweepResult result;
    ASSERT_EQ(calciv(cv, a, START_CODE_PRESENT, setup, recorder, result), 1);
    ASSERT_EQ(result.failed, 0) << SolveOutcomeText(result.last.outcome);
    ASSERT_GE(result.nc, 3);
    ASSERT_EQ(int(recorder.spread.size()), result.nc);

    const SweepCurrents& s = result.s;
    for (int i = 0; i < result.nc; ++i) {
        const double V = s.v_cell[i], J = s.dcstroom[i], Jgen = recorder.generated[i];
        const double recombined = 0.1 * s.recdcstroom[i] + 0.1 * s.ifrdcstroom[i] +
                                  s.left_contact_minority_current[i] + s.right_contact_minority_current[i];
        EXPECT_NEAR(J, recombined - Jgen, kBalance * Jgen) << "at " << V << " V";
        EXPECT_LE(recorder.spread[i], kLightSpread * Jgen) << "at " << V << " V";
    }

    IVEvaluationConditions conditions;
    for (int i = 0; i < cell.gp->numberOfWavelengths; ++i) conditions.incidentPower += cell.gp->power[i];
    SolarCellParameters p;
    ASSERT_EQ(EvaluateSolarCellParameters(s.v_cell.data(), s.dcstroom.data(), result.nc, conditions, p), 1);
    ASSERT_EQ(p.Voc_determined, 1);
    EXPECT_EQ(p.Voc_extrapolated, 0);
    EXPECT_GT(p.Voc, 0.0);
    EXPECT_LT(p.Voc, Eg);
    EXPECT_GT(p.Jsc, 0.0);
    EXPECT_LE(p.Jsc, cell.above_gap_photon_current());
    EXPECT_GT(p.FF, 25.0);
    EXPECT_LT(p.FF, 90.0);
    EXPECT_GT(p.eta, 0.0);
}

INSTANTIATE_TEST_SUITE_P(DefinitionFiles, ShippedCells,
                         ::testing::Values("CdTe_SnO2_CdS_CdTe.def", "CIGS_ZnO_CdS_CIGS.def", "Si_pn_homojunction.def"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.substr(0, name.find('_'));
                         });

}  // namespace
