#pragma once

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "model/globals.h"
#include "model/records.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "solver/calcvars.h"
#include "solver/normalisation.h"

// Brings both contacts of `set1` up to date with the layers they touch at 300 K, as loading a file
// does (a flat-band contact takes the work function of its layer).
inline void UpdateContactsAt300K(InputParameters& set1)
{
    CellParameters& cell = set1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, set1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           set1.conv);
}

// Makes a dark device at 300 K of parameter set 1 as read, the way a program run of it begins: both
// contacts brought up to date with the layers they touch (a flat-band contact takes its layer's
// work function), the stage's settings dark without a generation file, set 3 formed and the
// device's variables made on it, its generation record `gp`.
inline void PrepareDarkDevice(CalculationVariables& cv, GenerationParameters& gp)
{
    UpdateContactsAt300K(parameterset1);
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 1;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    InitialiseGenerationParameters(gp, nullptr);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, nullptr, 0);
    CreateCalculationVariables(cv, &gp, &parameterset3, 1, 0);
    cv.gp = &gp;
}
