// The record of one illumination of the device: the settings copied from a working point, the
// probe-light settings of the quantum-efficiency sweep, the spectrum, the contact filters, the
// incoming fluxes, the absorption on the mesh and the photon fluxes and generation rates.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"

struct GenerationParameters {
    int numberOfWavelengths = 0;
    double intensity = 1.0;
    int illuminationSide = 1;     // +1 through the right contact, -1 through the left
    int cutoffOn = 0;
    double cutoffShort = 200.0;   // nm
    double cutoffLong = 2000.0;   // nm
    int qeMode = 1;               // 0 constant power qePower, 1 constant photon flux qePhotons
    double qePower = 1.0;         // W/m^2
    double qePhotons = 3e22;      // per m^2 per s
    std::vector<double> rightFilter;
    std::vector<double> leftFilter;
    std::vector<double> wavelengths;
    std::vector<double> power;
    std::vector<double> incomingFlux_us;
    std::array<double, MAX_MESH_POINTS> lambdaGap{};
    std::array<double, MAX_MESH_POINTS> totalGeneration{};
    double idealLightCurrent = 0.0;   // mA/cm2: q times the integral of the generation
    // Wavelength i at mesh point k is element i * N + k, N the mesh points of the calculation.
    std::vector<double> flux;
    std::vector<double> spectralGeneration;
    // Per mesh point, one value per wavelength; empty outside the device's layers.
    std::array<std::vector<double>, MAX_MESH_POINTS> alfa_us;
    std::array<std::vector<double>, MAX_MESH_POINTS> alfa;
};

// Empties the record; the eight illumination settings come from the source when given, else
// from the generation defaults of DefaultParameters.
GenerationParameters& InitialiseGenerationParameters(GenerationParameters& record,
                                                     const GenerationParameters* source);
GenerationParameters& FreeGenerationParameters(GenerationParameters& record);
