// VORNA - one-dimensional thin-film device simulator
// The shipped CdTe cell as the program loads it by name (its flat-band contacts brought up to
// date with their layers), under the shipped AM1.5G spectrum at 300 K, in parameter sets of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "definition_file.h"
#include "model/calcrecords.h"
#include "model/generation_record.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"
#include "solver/solver.h"

namespace shippedcdte {

// The cell's parameter set 1 as read and the parameter set 3 made from it (on the heap: the
// records are large). set3 refers to set1's device, so the two live together.
struct Parameters {
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
};

// Reads the cell into p.set1, brings its contacts up to date, sets the working point of p.set3
// (light, 300 K) and the re-meshing switch (kept as read when remesh is negative), fills gp with
// the spectrum and converts into p.set3. False when the file cannot be read. Another shipped
// definition file is loaded the same way when it is named.
inline bool load(Parameters& p, GenerationParameters& gp, int remesh = -1,
                 const std::string& file = "CdTe_SnO2_CdS_CdTe.def")
{
    InputParameters& set1 = *p.set1;
    if (!testdevice::read_definition_file(file, set1)) return false;
    testdevice::update_contacts(set1);
    if (remesh >= 0) set1.conv.recalculateMesh = remesh;
    // The settings of an illuminated stage, as the shell would fill them from its panels.
    SolveSettings& settings = p.set3->settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 0;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.workPoint.spectrumFile = testdevice::program_root() + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(gp, nullptr);
    gp.numberOfWavelengths = bepaal_spectrum(settings.workPoint, gp.wavelengths, gp.power);
    BerekenFilterSpectra(gp, set1);
    parameterset1_to_3(set1, *p.set3, 300.0, gp.wavelengths.data(), gp.numberOfWavelengths);
    return true;
}

// The generation of gp's light on the mesh of cv, linked to cv.
inline void illuminate(CalculationVariables& cv, GenerationParameters& gp)
{
    cv.gp = &gp;
    bepaal_alfa(cv, gp);
    CalculateIncomingFluxes(cv, gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
}

}  // namespace shippedcdte

// The cell lit at 0.5 V forward bias (the p-type CdTe on the left), solved from equilibrium through
// the short circuit, on its own records; a variant of it when its file (under data/def) is named.
class LitCdTeAtHalfAVolt : public ::testing::Test {
protected:
    explicit LitCdTeAtHalfAVolt(std::string file = "CdTe_SnO2_CdS_CdTe.def") : file_(std::move(file)) {}
    void SetUp() override
    {
        ASSERT_TRUE(shippedcdte::load(p, *gp, 0, file_));
        CreateCalculationVariables(cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(cv, *gp);
        ASSERT_TRUE(equilibrium(cv).converged());
        ASSERT_TRUE(onder_belichting(cv).converged());
        ASSERT_TRUE(volgende_iv_punt(cv, 0.0, 0.5, 2).converged());
    }
    std::unique_ptr<CalculationVariables> cvp = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    shippedcdte::Parameters p;
    CalculationVariables& cv = *cvp;

private:
    std::string file_;
};
