// VORNA - one-dimensional thin-film device simulator
// The coupled Jacobian of the shipped CdTe cell (Gaussian defect distributions in every layer,
// two heterointerfaces, a back-contact barrier) under light and forward bias, against central
// differences of its residuals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coupled_check.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/solver.h"

namespace {

const std::string kRoot = std::string(VORNA_TEST_DATA) + "/../..";

TEST(CdTeCoupledJacobian, EqualsCentralDifferencesOfTheResiduals)
{
    auto cvp = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    InitialiseInputParameters(parameterset1);
    ASSERT_EQ(lees_structuurfile(kRoot + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1), 1);
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16);
    parameterset1.conv.iterationMethod = ITERATION_GUMMEL;
    parameterset1.conv.recalculateMesh = 0;
    wp.dark = 0;
    wp.generationFromFile = 0;
    wp.temperature = 300.0;
    wp.spectrumFile = kRoot + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(*gp, nullptr);
    gp->numberOfWavelengths = bepaal_spectrum(wp, gp->wavelengths, gp->power);
    BerekenFilterSpectra(*gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
    CalculationVariables& cv = *cvp;
    CreateCalculationVariables(cv, gp.get(), &parameterset3, 1, 0);
    cv.gp = gp.get();
    bepaal_alfa(cv, *gp);
    CalculateIncomingFluxes(cv, *gp, PHOTON_FACTOR, 0);
    CalculateFluxes(cv, *gp, 0);
    CalculateGeneration(cv, *gp);
    equilibrium(cv);
    ASSERT_EQ(CONVERGENTIEFALING, 0);
    onder_belichting(cv);
    ASSERT_EQ(CONVERGENTIEFALING, 0);
    volgende_iv_punt(cv, 0.0, 0.5, 2);  // forward bias: the p-type CdTe is on the left
    ASSERT_EQ(CONVERGENTIEFALING, 0);
    coupledcheck::perturb(cv);
    EXPECT_EQ(coupledcheck::jacobian_mismatches(cv, 1e-5), 0);
}

}  // namespace
