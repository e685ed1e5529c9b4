// VORNA - one-dimensional thin-film device simulator
// The set-up the benchmarks of the shipped CdTe cell share: the cell (data/def, its contacts
// brought up to date as a named load does) under the AM1.5G spectrum on its default mesh, solved
// at short circuit (by method 11) outside any timed loop, the mesh kept fixed (no re-meshing).
// The p-type CdTe lies at the left contact and the solver's voltage is that of the left contact
// against the right one, so forward bias is positive.
#pragma once

#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/solver.h"
#include "model/globals.h"

namespace cdtebench {

struct Sweep {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;
};

// The cell solved at short circuit in s.cv and kept in s.sc; method: the iteration method of
// the solves that follow; change (may be null) alters the cell as read, before it is solved.
inline Sweep& prepare(int method, void (*change)(InputParameters&) = nullptr)
{
    static Sweep s;
    s.ok = false;
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (LoadProblemDefinition(dir + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1) != 1) return s;
    // As the program loads a problem: flat-band contacts take the work function of their layer.
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    parameterset1.conv.iterationMethod = ITERATION_GUMMEL;
    parameterset1.conv.recalculateMesh = 0;
    if (change) change(parameterset1);
    // The settings of an illuminated stage at 300 K, as the program fills them from its panels.
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 0;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.workPoint.spectrumFile = dir + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(*s.gp, nullptr);
    s.gp->numberOfWavelengths = bepaal_spectrum(settings.workPoint, s.gp->wavelengths, s.gp->power);
    BerekenFilterSpectra(*s.gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, s.gp->wavelengths.data(), s.gp->numberOfWavelengths);
    CalculationVariables& cv = *s.cv;
    CreateCalculationVariables(cv, s.gp.get(), &parameterset3, 1, 0);
    cv.gp = s.gp.get();
    bepaal_alfa(cv, *s.gp);
    CalculateIncomingFluxes(cv, *s.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(cv, *s.gp, 0);
    CalculateGeneration(cv, *s.gp);
    if (!equilibrium(cv).converged()) return s;
    s.ok = onder_belichting(cv).converged();
    parameterset3.convergence.iterationMethod = method;
    CopyCalculationVariables(*s.sc, cv);
    return s;
}

}  // namespace cdtebench
