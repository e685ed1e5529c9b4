// The shipped silicon p-n diode in the dark against Shockley's diffusion theory. Its base is
// 100 um thick with a 100 us lifetime, its emitter 0.5 um thick: both are shorter than their
// diffusion lengths, so each side's saturation current is the long-base term
// q ni^2 D/(N L) times the finite-width factor of a base ending in a contact of recombination
// velocity S:
//   (S L/D cosh(W/L) + sinh(W/L)) / (S L/D sinh(W/L) + cosh(W/L)),
// which tends to 1 for W >> L (the long-base value) and to L/W for an ohmic contact on a short
// base. The lifetimes are those of the file's recombination: the midgap centre of the base,
// radiative and Auger recombination of the majority density.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "measure/ivsweep.h"
#include "model/parameters.h"
#include "physics/flatband.h"
#include "problemfile/deffile.h"
#include "solver/calcvars.h"
#include "solver/normalisation.h"
#include "solver/steady_state.h"
#include "sweep_fixture.h"

using namespace sweep_test;

namespace {

constexpr double kQ = 1.602e-19;
constexpr double kTemperature = 300.0;   // K
constexpr double kEps0 = 8.854e-12;

// The materials of data/def/Si_pn_homojunction.def.
constexpr double kEg = 1.12, kNc = 2.8e25, kNv = 1.04e25, kEps = 11.9;
constexpr double kMuN = 0.135, kMuP = 0.048;
constexpr double kKrad = 4.73e-21, kCnAuger = 2.8e-43, kCpAuger = 9.9e-44;
constexpr double kNa = 1e22, kBase = 100e-6;      // p-type base, left
constexpr double kNd = 1e24, kEmitter = 0.5e-6;   // n-type emitter, right
constexpr double kS = 1e5;                        // both contacts, both carriers
constexpr double kTauSrhBase = 1.0 / (1e-19 * 1e5 * 1e18);   // sigma v_th Nt of the midgap centre

// Saturation-current factor of one quasi-neutral side of width W.
double SideFactor(double D, double L, double W) {
    const double s = kS * L / D, t = W / L;
    return (s * std::cosh(t) + std::sinh(t)) / (s * std::sinh(t) + std::cosh(t));
}

class ShippedSiliconDiode : public SweepGlobals {
protected:
    std::unique_ptr<CalculationVariables> device = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> generation = std::make_unique<GenerationParameters>();
    std::unique_ptr<InputParameters> savedSet1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> savedSet3 = std::make_unique<CalculationParameters>();

    void SetUp() override {
        SweepGlobals::SetUp();
        *savedSet1 = parameterset1;
        *savedSet3 = parameterset3;
        InitialiseInputParameters(parameterset1);
        ASSERT_EQ(LoadProblemDefinition(std::string(VORNA_SOURCE_DIR) + "/data/def/Si_pn_homojunction.def",
                                     parameterset1), 1);
        // Flat-band contacts, as loading the file in the program sets them.
        CellParameters& cell = parameterset1.cellParas;
        ASSERT_EQ(cell.numberOfLayers, 2);
        CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, kTemperature, parameterset1.conv);
        CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[1], 16, kTemperature, parameterset1.conv);
        zonnecel.voltageSign = 1;
        zonnecel.currentSign = 1;
        parameterset1_to_3(parameterset1, parameterset3, kTemperature, nullptr, 0);
        SolveSettings& settings = parameterset3.settings;
        settings.misMode = 0;
        settings.currentPlacement = 1;
        settings.workPoint.dark = 1;
        settings.workPoint.generationFromFile = 0;
        settings.workPoint.shuntOn = 0;
        settings.workPoint.seriesResistanceOn = 0;
        CreateCalculationVariables(*device, generation.get(), &parameterset3, 1, 0);
        device->gp = generation.get();
        ASSERT_TRUE(equilibrium(*device).converged());
    }
    void TearDown() override {
        parameterset1 = *savedSet1;
        parameterset3 = *savedSet3;
        SweepGlobals::TearDown();
    }

    // Shockley's saturation current (mA/cm2) at the bias V (V), the depletion region taken from
    // the quasi-neutral widths.
    static double ShockleyJ0(double V) {
        const double kT = 0.0259;
        const double ni2 = kNc * kNv * std::exp(-kEg / kT);
        const double Vbi = kT * std::log(kNa * kNd / ni2);
        const double Wdep = std::sqrt(2.0 * kEps * kEps0 * (Vbi - V) / kQ * (1.0 / kNa + 1.0 / kNd));
        const double xp = Wdep * kNd / (kNa + kNd), xn = Wdep * kNa / (kNa + kNd);
        // Minority electrons in the base, minority holes in the emitter.
        const double tauN = 1.0 / (1.0 / kTauSrhBase + kKrad * kNa + kCpAuger * kNa * kNa);
        const double tauP = 1.0 / (kKrad * kNd + kCnAuger * kNd * kNd);
        const double Dn = kMuN * kT, Dp = kMuP * kT;
        const double Ln = std::sqrt(Dn * tauN), Lp = std::sqrt(Dp * tauP);
        const double J0 = kQ * ni2 * (Dn / (kNa * Ln) * SideFactor(Dn, Ln, kBase - xp) +
                                      Dp / (kNd * Lp) * SideFactor(Dp, Lp, kEmitter - xn));
        return 0.1 * J0;   // A/m2 to mA/cm2
    }
};

TEST_F(ShippedSiliconDiode, DarkCurrentHasIdealityOneAndShockleysSaturationCurrent) {
    SweepAction a;
    a.start = 0.0;
    a.stop = 0.55;
    a.pointsRequested = 12;   // 50 mV apart
    IVSweepSetup setup;
    SweepControl quiet;
    IVSweepResult result;
    ASSERT_EQ(calciv(*device, a, START_CODE_PRESENT, setup, quiet, result), 1);
    ASSERT_EQ(result.failed, 0);
    ASSERT_EQ(result.nc, 12);
    ASSERT_EQ(a.pointsComputed, 12);
    // The terminal voltages and currents of the sweep (no series resistance, no shunt).
    const std::vector<double>& Vs = result.s.v_as;
    const std::vector<double>& Js = result.s.dcstroom;
    const double Vt = 0.0259;
    // Moderate bias: above the depletion-region recombination, far below high injection.
    for (int i = 8; i < 12; ++i) {   // 0.40 .. 0.55 V
        const double V = Vs[i];
        ASSERT_NEAR(V, 0.05 * i, 1e-9);
        const double J = std::fabs(Js[i]);
        const double J0 = ShockleyJ0(V);
        EXPECT_NEAR(J / std::expm1(V / Vt), J0, 0.1 * J0) << "at " << V << " V";
        const double ideality = (V - Vs[i - 1]) / Vt / std::log(J / std::fabs(Js[i - 1]));
        EXPECT_NEAR(ideality, 1.0, 0.05) << "at " << V << " V";
    }
    // Forward bias drives current in one direction only, and it grows with the bias.
    for (int i = 2; i < 12; ++i) {
        EXPECT_GT(Js[i] * Js[11], 0.0) << i;
        EXPECT_GT(std::fabs(Js[i]), std::fabs(Js[i - 1])) << i;
    }
}

}  // namespace
