// VORNA - one-dimensional thin-film device simulator
// The shipped CdTe cell as the program loads it by name (its flat-band contacts brought up to
// date with their layers), under the shipped AM1.5G spectrum at 300 K.
#pragma once

#include <string>

#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/solver.h"
#include "model/globals.h"

namespace shippedcdte {

inline std::string root() { return std::string(VORNA_TEST_DATA) + "/../.."; }

// Reads the cell into parameter set 1, brings its contacts up to date, sets the working point
// (light, 300 K) and the re-meshing switch (kept as read when remesh is negative), fills gp with
// the spectrum and converts into parameter set 3. False when the file cannot be read.
inline bool load(GenerationParameters& gp, int remesh = -1)
{
    InitialiseInputParameters(parameterset1);
    if (lees_structuurfile(root() + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1) != 1) return false;
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    if (remesh >= 0) parameterset1.conv.recalculateMesh = remesh;
    // The settings of an illuminated stage, as the shell would fill them from its panels.
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 0;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.workPoint.spectrumFile = root() + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(gp, nullptr);
    gp.numberOfWavelengths = bepaal_spectrum(settings.workPoint, gp.wavelengths, gp.power);
    BerekenFilterSpectra(gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, gp.wavelengths.data(), gp.numberOfWavelengths);
    return true;
}

// The generation of gp's light on the mesh of cv, linked to cv.
inline void illuminate(CalculationVariables& cv, GenerationParameters& gp)
{
    cv.gp = &gp;
    bepaal_alfa(cv, gp);
    CalculateIncomingFluxes(cv, gp, PHOTON_FACTOR, 0);
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
}

}  // namespace shippedcdte
