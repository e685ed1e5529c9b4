// VORNA - one-dimensional thin-film device simulator
// The set-up the benchmarks of the shipped cells share: a cell of data/def (its contacts brought up
// to date as a named load does) under the AM1.5G spectrum at 300 K, solved at short circuit
// outside any timed loop. The CdTe benchmarks take the CdTe cell on its default mesh, kept fixed
// (no re-meshing); the QE sweeps of every shipped cell take each with its own numerical settings.
// In the CdTe cell the p-type CdTe lies at the left contact and the solver's voltage is that of the
// left contact against the right one, so forward bias is positive.
#pragma once

#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/solver.h"
#include "model/globals.h"
#include "../tests/common/dark_device.h"

namespace cdtebench {

struct Sweep {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;
};

// The cell of data/def/`file` solved at short circuit in s.cv and kept in s.sc; returns s.ok. With
// ownNumerics the cell keeps the numerical settings it was read with (the default scheme and the
// adaptive mesh), else it is solved by the Gummel scheme on its default mesh, kept fixed. change
// (may be null) alters the cell as read, before it is solved.
inline bool PrepareCell(Sweep& s, const std::string& file, bool ownNumerics,
                        void (*change)(InputParameters&) = nullptr)
{
    s.ok = false;
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (LoadProblemDefinition(dir + "/data/def/" + file, parameterset1) != 1) return false;
    UpdateContactsAt300K(parameterset1);
    if (!ownNumerics) {
        parameterset1.conv.iterationMethod = ITERATION_GUMMEL;
        parameterset1.conv.recalculateMesh = 0;
    }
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
    // The light is both the one the solver sees and the bias light of a QE sweep.
    CreateCalculationVariables(cv, s.gp.get(), &parameterset3, 1, 0);
    cv.gp = s.gp.get();
    bepaal_alfa(cv, *s.gp);
    CalculateIncomingFluxes(cv, *s.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(cv, *s.gp, 0);
    CalculateGeneration(cv, *s.gp);
    if (!equilibrium(cv).converged()) return false;
    s.ok = onder_belichting(cv).converged();
    CopyCalculationVariables(*s.sc, cv);
    return s.ok;
}

// The CdTe cell on its fixed default mesh (PrepareCell); method: the iteration method of the
// solves that follow.
inline Sweep& prepare(int method, void (*change)(InputParameters&) = nullptr)
{
    static Sweep s;
    PrepareCell(s, "CdTe_SnO2_CdS_CdTe.def", false, change);
    parameterset3.convergence.iterationMethod = method;
    return s;
}

}  // namespace cdtebench
