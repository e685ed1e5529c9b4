// The I-V sweep on devices solved by the DC solver, against the physics of the p-n diode: in a
// long-base diode with radiative recombination the dark current follows Shockley's law
// J = J0 (exp(V/Vt) - 1) with J0 = q ni^2 (Dn/(Ln Na) + Dp/(Lp Nd)) and ideality 1, and at every
// point the recombination currents (bulk and contacts) minus the generation current equal the
// terminal current.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../solver/device_fixture.h"
#include "measure/ivsweep.h"
#include "results/currents.h"
#include "solver/calcvars.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"
#include "sweep_fixture.h"

using namespace sweep_test;

namespace {

constexpr double kQ = 1.602e-19;

// p-type base and n-type emitter, each several diffusion lengths long, with radiative
// recombination only (lifetime 1/(B N) for the minority carriers) and contacts of high
// recombination velocity.
constexpr double kDoping = 1e22;      // m^-3
constexpr double kRadiative = 1e-16;  // m^3/s
const testdevice::Layer kBase{100e-6, kDoping, 0.0};
const testdevice::Layer kEmitter{60e-6, 0.0, kDoping};

class SolvedDiode : public SweepGlobals {
protected:
    std::unique_ptr<testdevice::Device> device;
    std::unique_ptr<GenerationParameters> generation = std::make_unique<GenerationParameters>();
    CalculationParameters savedSet3;
    std::unique_ptr<InputParameters> savedSet1 = std::make_unique<InputParameters>();

    void SetUp() override {
        SweepGlobals::SetUp();
        savedSet3 = parameterset3;
        *savedSet1 = parameterset1;
        const double T = 300.0;
        device = std::make_unique<testdevice::Device>(std::vector<testdevice::Layer>{kBase, kEmitter}, T,
                                                      testdevice::flat_band_work_function(kBase, T),
                                                      testdevice::flat_band_work_function(kEmitter, T));
        // The fixture keeps its device in a parameter set 1 of its own; this test converts it,
        // with the fixture's dark settings, into the shell's parameter set 3 and solves with that.
        CellParameters& cell = device->set1->cellParas;
        for (ContactParameters* c : {&cell.leftContact, &cell.rightContact}) {
            c->Sn = 1e7;
            c->Sp = 1e7;
        }
        for (int l = 0; l < 2; ++l) testdevice::set_uniform(cell.layer[l].material.K_rad, kRadiative);
        parameterset3.settings = device->set3->settings;
        parameterset1_to_3(*device->set1, parameterset3, T, nullptr, 0);
        SolveSettings& settings = parameterset3.settings;
        settings.misMode = 0;
        settings.currentPlacement = 1;
        settings.workPoint.generationFromFile = 0;
        settings.workPoint.shuntOn = 0;
        settings.workPoint.seriesResistanceOn = 0;
        Dark(1);
        CalculationVariables& cv = *device->cv;
        cv.cp = &parameterset3;
        cv.mesh.n_layers = parameterset3.number_of_layers;
        bepaal_intervallen(cv);
        cv.gp = generation.get();
        ASSERT_TRUE(equilibrium(cv).converged());
    }
    void TearDown() override {
        parameterset3 = savedSet3;
        parameterset1 = *savedSet1;
        SweepGlobals::TearDown();
    }
    // Light or dark: the solver takes it from the calculation's working point, the stored curve
    // is evaluated under the shell's.
    static void Dark(int dark) {
        parameterset3.settings.workPoint.dark = dark;
        wp.dark = dark;
    }
    static SweepAction Sweep(double start, double stop, int points) {
        SweepAction a;
        a.start = start;
        a.stop = stop;
        a.pointsRequested = points;
        return a;
    }
    // A sweep of the DC solver, stored in the current element as the application stores it.
    int RunAndStore(CalculationVariables& cv, SweepAction& a, int startCode, const CalculationVariables* stored,
                    IVSweepResult& result) {
        IVSweepSetup setup;
        setup.shortCircuit = stored;
        SweepControl quiet;
        const int r = calciv(cv, a, startCode, setup, quiet, result);
        if (r == 1) StoreIVCurve(result.s, result.n, result.nc, cv.gp->idealLightCurrent);
        return r;
    }
    // Shockley's long-base saturation current (mA/cm2) of the device's materials.
    double ShockleyJ0() const {
        const double kT = parameterset3.kT;
        const double ni2 = kBase.Nc * kBase.Nv * std::exp(-kBase.Eg / kT);
        const double Dn = kBase.mu_n * kT, Dp = kEmitter.mu_p * kT;
        const double Ln = std::sqrt(Dn / (kRadiative * kDoping)), Lp = std::sqrt(Dp / (kRadiative * kDoping));
        return 0.1 * kQ * ni2 * (Dn / (Ln * kDoping) + Dp / (Lp * kDoping));
    }
};

TEST_F(SolvedDiode, DarkCurrentFollowsTheLongBaseShockleyLaw) {
    DataListElement& e = NewElement();
    SweepAction a = Sweep(0.0, 0.6, 13);   // 50 mV apart
    IVSweepResult result;
    ASSERT_EQ(RunAndStore(*device->cv, a, START_CODE_PRESENT, nullptr, result), 1);
    ASSERT_EQ(result.failed, 0);
    ASSERT_EQ(a.pointsComputed, 13);
    const double Vt = parameterset3.kT;
    const double J0 = ShockleyJ0();
    for (int i = 8; i < 13; ++i) {   // 0.40 .. 0.60 V
        const double V = e.iv_as[i];
        const double J = std::fabs(e.ivcurrent[i]);
        EXPECT_NEAR(J / std::expm1(V / Vt), J0, 0.1 * J0) << "at " << V << " V";
        const double ideality = (V - e.iv_as[i - 1]) / Vt / std::log(J / std::fabs(e.ivcurrent[i - 1]));
        EXPECT_NEAR(ideality, 1.0, 0.02) << "at " << V << " V";
        // In the dark the recombination currents carry the whole terminal current: the box
        // rule of the solver and the trapezoid sum of the recombination differ by about 1e-6.
        EXPECT_NEAR(std::fabs(e.TotalRec[i]), J, 4e-6 * J) << "at " << V << " V";
        EXPECT_EQ(e.TotalGen[i], 0.0);
    }
}

// Under uniform generation the terminal current is the recombination current (bulk and
// contacts) less the generation current q G W, at every bias.
TEST_F(SolvedDiode, IlluminatedCurrentIsRecombinationLessGeneration) {
    CalculationVariables& cv = *device->cv;
    const double G = 1e24;   // m^-3 s^-1: low injection up to open circuit
    for (int l = 0; l < cv.mesh.n_layers; ++l)
        for (int k = cv.mesh.first_point[l]; k <= cv.mesh.last_point[l]; ++k)
            generation->totalGeneration[k] = G * parameterset3.scales.time / parameterset3.scales.density[l];
    std::vector<double> profile;
    ExtractGeneration(&cv, generation.get(), &profile, 1.0);
    const double Jgen = 0.1 * kQ * G * (kBase.thickness + kEmitter.thickness);
    ASSERT_NEAR(generation->idealLightCurrent, Jgen, 1e-6 * Jgen);
    Dark(0);
    // The short-circuit state under light is the sweep's starting point.
    ASSERT_TRUE(onder_belichting(cv).converged());
    DataListElement& e = NewElement();
    SweepAction a = Sweep(0.0, 0.7, 15);
    IVSweepResult result;
    ASSERT_EQ(RunAndStore(cv, a, START_CODE_PRESENT, nullptr, result), 1);
    ASSERT_EQ(a.pointsComputed, 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_DOUBLE_EQ(e.TotalGen[i], generation->idealLightCurrent);
        // The solver's box rule and the trapezoid sums differ by about 1e-6 of the currents.
        EXPECT_NEAR(e.ivcurrent[i], e.TotalRec[i] - e.TotalGen[i], 2e-6 * (Jgen + std::fabs(e.TotalRec[i])))
            << "at " << e.iv_as[i] << " V";
    }
    // A generating cell: current against the junction at 0 V, open circuit inside the sweep.
    EXPECT_LT(e.ivcurrent[0], 0.0);
    EXPECT_EQ(e.solarcell.Voc_determined, 1);
    EXPECT_EQ(e.solarcell.Voc_extrapolated, 0);
    // Superposition of the light current on the Shockley diode: Voc = Vt ln(Jsc/J0 + 1).
    const double Vt = parameterset3.kT;
    EXPECT_NEAR(e.solarcell.Voc, Vt * std::log1p(e.solarcell.Jsc / ShockleyJ0()), 0.1 * Vt);
}

// A DC state does not depend on the road to it: a two-leg sweep around the stored short-circuit
// state gives the curve of a one-leg sweep over the same voltages.
TEST_F(SolvedDiode, TwoLegSweepGivesTheOneLegCurve) {
    CalculationVariables& cv = *device->cv;
    // Both legs on one fixed mesh: an adapted mesh follows the path taken and would differ.
    parameterset3.convergence.recalculateMesh = 0;
    auto shortCircuit = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*shortCircuit, cv);   // the dark state at 0 V

    DataListElement& twoLeg = NewElement(1);
    SweepAction a = Sweep(-0.2, 0.5, 8);   // -0.2 .. 0.5 V, 0.1 V apart
    IVSweepResult twoLegResult;
    ASSERT_EQ(RunAndStore(cv, a, START_CODE_SHORT_CIRCUIT, shortCircuit.get(), twoLegResult), 1);
    ASSERT_EQ(a.pointsComputed, 8);

    CopyCalculationVariables(cv, *shortCircuit);
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, -0.2, 3).converged());
    DataListElement& oneLeg = NewElement(2);
    SweepAction b = Sweep(-0.2, 0.5, 8);
    IVSweepResult oneLegResult;
    ASSERT_EQ(RunAndStore(cv, b, START_CODE_PRESENT, nullptr, oneLegResult), 1);
    ASSERT_EQ(b.pointsComputed, 8);

    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(twoLeg.iv_as[i], oneLeg.iv_as[i], 1e-12);
        const double J = std::fabs(oneLeg.ivcurrent[i]);
        EXPECT_NEAR(twoLeg.ivcurrent[i], oneLeg.ivcurrent[i], 1e-6 * J + 1e-12) << "at " << oneLeg.iv_as[i] << " V";
    }
}

}  // namespace
