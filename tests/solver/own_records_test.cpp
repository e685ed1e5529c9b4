// VORNA - one-dimensional thin-film device simulator
// A solve reads only its record and the parameter set the record points at: with the shell's
// parameter sets, scales, working point and optical switches full of garbage, a device of the
// test's own solves to the very same state as with them untouched.
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"
// The shell's globals: written here only to show that no solve reads them, and put back after.
#include "model/globals.h"

namespace {

using testdevice::Layer;

const Layer kP{1e-6, 1e22, 0.0};
const Layer kN{1e-6, 0.0, 1e22};

struct Solved {
    SolveReport equilibrium, light, step;
    int n_points = 0;
    PointValues psi, phi_n, phi_p;
    double J = 0.0;
};

// A p-n junction with radiative recombination in records of its own: equilibrium, uniform
// light, then 0.3 V in three sub-steps.
std::unique_ptr<Solved> solve_junction()
{
    auto out = std::make_unique<Solved>();
    testdevice::Device device({kP, kN}, 300.0, testdevice::flat_band_work_function(kP, 300.0),
                              testdevice::flat_band_work_function(kN, 300.0));
    for (int L = 0; L < 2; ++L) testdevice::set_uniform(device.set1->cellParas.layer[L].material.K_rad, 1e-16);
    parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
    CalculationVariables& cv = *device.cv;
    cv.mesh.n_layers = device.set3->number_of_layers;
    bepaal_intervallen(cv);
    auto gp = std::make_unique<GenerationParameters>();
    cv.gp = gp.get();
    out->equilibrium = equilibrium(cv);
    const NormalisationScales& s = device.set3->scales;
    for (int l = 0; l < cv.mesh.n_layers; ++l)
        for (int k = cv.mesh.first_point[l]; k <= cv.mesh.last_point[l]; ++k)
            gp->totalGeneration[k] = 1e26 * s.length * s.length / s.diffusion / s.density[l];
    out->light = onder_belichting(cv);
    out->step = volgende_iv_punt(cv, 0.0, 0.3, 3);
    out->n_points = cv.mesh.n_points;
    out->psi = cv.psi;
    out->phi_n = cv.phi_n;
    out->phi_p = cv.phi_p;
    out->J = testdevice::currents_of(cv)->current;
    return out;
}

// Fills the shell's parameter sets, scales, working point and optical switches with values no
// solve could work with, and puts them back when it goes.
class ShellGarbage {
public:
    ShellGarbage()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        InputParameters& set1 = parameterset1;
        set1.cellParas.numberOfLayers = 2;
        for (int L = 0; L < 2; ++L) {
            set1.cellParas.layer[L].material.thickness = nan;
            testdevice::set_uniform(set1.cellParas.layer[L].material.Eg, nan);
            set1.cellParas.layer[L].material.tunnelingInLayer = 1;
        }
        set1.conv.maxiter = 0;
        set1.conv.iterationMethod = 13;
        set1.conv.recalculateMesh = 1;
        set1.conv.currentTolAbs = nan;

        CalculationParameters& set3 = parameterset3;
        set3.kT = set3.Vt = nan;
        set3.number_of_layers = 2;
        set3.Fi_m_left = set3.Fi_m_right = nan;
        schaal.length = schaal.diffusion = schaal.time = schaal.velocity = nan;
        schaal.density.fill(nan);
        schaal.poisson_factor.fill(nan);
        set3.convergence.maxiter = 0;
        set3.convergence.subLoopMaxiter.fill(0);
        set3.convergence.iterationMethod = 13;
        set3.convergence.recalculateMesh = 1;
        set3.convergence.currentTolAbs = nan;
        set3.convergence.uvDefinition = 0;
        set3.convergence.gamma = nan;
        set3.settings.misMode = 1;
        set3.settings.subgapLight = 1;
        set3.settings.generationMode = 1;
        set3.settings.currentPlacement = 2;
        set3.settings.workPoint.dark = 0;
        set3.settings.workPoint.temperature = nan;
        set3.settings.device = &set1.cellParas;

        wp.dark = 0;
        wp.temperature = nan;
        wp.shuntOn = wp.seriesResistanceOn = 1;
        wp.shuntConductance = wp.seriesResistance = nan;
        IPV_Mode = 1;
        Generation_Mode = 1;
        Rfront = nan;
    }
    ~ShellGarbage()
    {
        parameterset1 = *set1_;
        parameterset3 = *set3_;
        wp = *wp_;
        IPV_Mode = ipv_;
        Generation_Mode = generation_;
        Rfront = rfront_;
    }
    ShellGarbage(const ShellGarbage&) = delete;
    ShellGarbage& operator=(const ShellGarbage&) = delete;

private:
    std::unique_ptr<InputParameters> set1_ = std::make_unique<InputParameters>(parameterset1);
    std::unique_ptr<CalculationParameters> set3_ = std::make_unique<CalculationParameters>(parameterset3);
    std::unique_ptr<WorkPoint> wp_ = std::make_unique<WorkPoint>(wp);
    int ipv_ = IPV_Mode;
    int generation_ = Generation_Mode;
    double rfront_ = Rfront;
};

}  // namespace

TEST(OwnRecords, ASolveReadsNoneOfTheShellsGlobals)
{
    const auto clean = solve_junction();
    ASSERT_TRUE(clean->equilibrium.converged());
    ASSERT_TRUE(clean->light.converged());
    ASSERT_TRUE(clean->step.converged());
    std::unique_ptr<Solved> dirty;
    {
        ShellGarbage garbage;
        dirty = solve_junction();
    }
    for (auto [a, b] : {std::pair{&clean->equilibrium, &dirty->equilibrium}, std::pair{&clean->light, &dirty->light},
                        std::pair{&clean->step, &dirty->step}}) {
        EXPECT_EQ(b->outcome, a->outcome);
        EXPECT_EQ(b->iterations, a->iterations);
        EXPECT_EQ(b->solves, a->solves);
    }
    ASSERT_EQ(dirty->n_points, clean->n_points);
    EXPECT_EQ(dirty->psi, clean->psi);
    EXPECT_EQ(dirty->phi_n, clean->phi_n);
    EXPECT_EQ(dirty->phi_p, clean->phi_p);
    EXPECT_EQ(dirty->J, clean->J);
}
