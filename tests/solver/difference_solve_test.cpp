// VORNA - one-dimensional thin-film device simulator
// A state solved as a difference from a solved reference (a QE probe on its bias light) is judged as
// every solved state is. A lit p-n junction with a probe of a thousandth of its generation: the
// difference steps reach a solution, which passes; where the reference's kept residual is not its
// own at one row (of the Poisson, electron or hole rows), the steps still settle, on a state that
// leaves that row unsolved, and the check refuses it there.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/currents.h"
#include "solver/difference_solve.h"
#include "solver/poisson_iteration.h"
#include "solver/solution_check.h"
#include "solver/steady_state.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

// A p-n junction with radiative recombination under a uniform generation G (m^-3 s^-1), solved.
struct LitJunction {
    Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool solved = false;
    CalculationVariables& cv() { return *device.cv; }

    explicit LitJunction(double G)
        : device({{1e-6, 1e22, 0.0}, {1e-6, 0.0, 1e22}}, 300.0,
                 testdevice::flat_band_work_function({1e-6, 1e22, 0.0}, 300.0),
                 testdevice::flat_band_work_function({1e-6, 0.0, 1e22}, 300.0))
    {
        for (int i = 0; i < 2; ++i) testdevice::set_uniform(device.set1->cellParas.layer[i].material.K_rad, 1e-16);
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        cv().mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
        if (!equilibrium(cv()).converged()) return;
        scaleGeneration(G);
        solved = onder_belichting(cv()).converged();
    }
    // The generation set to G (m^-3 s^-1) at every point.
    void scaleGeneration(double G)
    {
        const NormalisationScales& s = device.set3->scales;
        for (int l = 0; l < cv().mesh.n_layers; ++l)
            for (int k = cv().mesh.first_point[l]; k <= cv().mesh.last_point[l]; ++k)
                gp->totalGeneration[k] = G * s.length * s.length / s.diffusion / s.density[l];
    }
};

// The probe solved by difference steps from the kept reference until a step moves nothing by more
// than 1e-9 kT (at most 20 steps); false when a step could not be taken.
bool SolveProbe(CalculationVariables& cv, DifferenceSystem& s)
{
    for (int step = 0; step < 20; ++step) {
        const double moved = DifferenceStep(cv, s);
        if (moved < 0.0) return false;
        if (moved < 1e-9) return true;
    }
    return true;
}

}  // namespace

TEST(DifferenceState, AProbeSolvedPassesAndOneFromASpoiledReferenceRowIsRefusedThere)
{
    constexpr double kG = 1e26;
    struct Case {
        const char* name;
        int equation;   // -1: the reference as it is; else the rows spoiled (SolutionEquation)
    };
    const Case cases[] = {{"as kept", -1}, {"Poisson row", 0}, {"electron row", 1}, {"hole row", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LitJunction j(kG);
        ASSERT_TRUE(j.solved);
        CalculationVariables& cv = j.cv();
        const double reference = testdevice::currents_of(cv)->current;
        auto s = std::make_unique<DifferenceSystem>();
        ASSERT_TRUE(KeepReferenceEquations(cv, *s));
        const int n = cv.mesh.n_points;
        const int k = cv.mesh.first_point[0] + (cv.mesh.last_point[0] - cv.mesh.first_point[0]) / 2;
        if (c.equation >= 0) {
            // A tenth of the row's own terms added to what the reference is taken to have left.
            std::vector<double> F(n), M(n);
            if (c.equation == 0) PoissonResidualSizes(cv, kPotentialResolution, F.data(), M.data());
            else continuity_residual_sizes(cv, c.equation == 1 ? -1 : 1, kCarrierResolution, F.data(), M.data());
            s->r0.row[k][c.equation] += 0.1 * M[k];
        }
        j.scaleGeneration(1.001 * kG);
        ASSERT_TRUE(SolveProbe(cv, *s));
        auto profiles = testdevice::currents_of(cv);
        const SolutionCheck check = CheckDifferenceState(cv, *profiles);
        if (c.equation < 0) {
            EXPECT_TRUE(check.holds()) << SolutionVerdict(check, 1.0);
            // At short circuit the collected current is linear in the generation: a thousandth
            // more light, a thousandth more current.
            const double added = std::fabs(profiles->current) - std::fabs(reference);
            EXPECT_NEAR(added, 1e-3 * std::fabs(reference), 1e-5 * std::fabs(reference));
            continue;
        }
        EXPECT_FALSE(check.holds());
        const RowDeparture& r = check.rows[c.equation];
        EXPECT_GT(r.departure, 10.0 * EquationTolerance(c.equation));
        EXPECT_LE(std::abs(r.point - k), 2) << r.point << " for " << k;
        EXPECT_NE(SolutionVerdict(check, 1.0).find("has not converged"), std::string::npos);
    }
}
