// VORNA - one-dimensional thin-film device simulator
// A value that is not a number in the state or in the band terms must end a DC solve as a
// failure, whichever iteration method runs it: a NaN potential step that took a Scharfetter-Gummel
// weight of 0 would cut a point off its neighbours and let the carrier loops settle on a state
// that is no solution.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/psivar.h"
#include "solver/steady_state.h"

namespace {

using testdevice::Layer;

const Layer kP{1e-6, 1e22, 0.0};
const Layer kN{1e-6, 0.0, 1e22};

enum class Poisoned { Nothing, Potential, ElectronBand, HoleBand };

struct Case {
    Poisoned where;
    const char* name;
};

// A p-n junction in equilibrium, then one inner point poisoned and the DC solve run with the
// method. Returns the solve's report.
SolveReport solve_with(Poisoned where, int method)
{
    testdevice::Device device({kP, kN}, 300.0, testdevice::flat_band_work_function(kP, 300.0),
                              testdevice::flat_band_work_function(kN, 300.0));
    // With recombination a point whose weights were taken as 0 still has a regular row: the
    // carrier loops would settle it at its local balance instead of meeting a singular matrix.
    for (int L = 0; L < 2; ++L) testdevice::set_uniform(device.set1->cellParas.layer[L].material.K_rad, 1e-16);
    parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
    auto gp = std::make_unique<GenerationParameters>();
    CalculationVariables& cv = *device.cv;
    cv.mesh.n_layers = device.set3->number_of_layers;
    bepaal_intervallen(cv);
    cv.gp = gp.get();
    EXPECT_TRUE(equilibrium(cv).converged());
    const int k = cv.mesh.n_points / 3;
    switch (where) {
    case Poisoned::Nothing: break;
    case Poisoned::Potential: cv.psi[k] = std::nan(""); break;
    // The band terms enter only the potential steps of the weights.
    case Poisoned::ElectronBand: cv.mat.theta_n_x[k] = std::nan(""); break;
    case Poisoned::HoleBand: cv.mat.theta_p_x[k] = std::nan(""); break;
    }
    update_psivar(cv);
    device.set3->convergence.iterationMethod = method;
    // A re-mesh rebuilds the per-point band terms from the device and would wash the poison out
    // of them before a later loop met it.
    device.set3->convergence.recalculateMesh = 0;
    return onder_belichting(cv);
}

}  // namespace

TEST(DcSolve, NotANumberInTheStateIsAFailedSolve)
{
    const Case cases[] = {
        {Poisoned::Nothing, "nothing"},
        {Poisoned::Potential, "psi"},
        {Poisoned::ElectronBand, "theta_n"},
        {Poisoned::HoleBand, "theta_p"},
    };
    for (int method : {11, 12, 13, 14})
        for (const Case& c : cases)
            EXPECT_EQ(solve_with(c.where, method).outcome,
                      c.where == Poisoned::Nothing ? SolveOutcome::Converged : SolveOutcome::LoopFailed)
                << c.name << " method " << method;
}
