/*
 * Fills working settings from the one record DefaultParameters, which SetDefaultValues first
 * returns to its built-in values. The initialisers copy whatever that record holds at the time,
 * into the given set and into globals.
 */
#include "model/parameters.h"

#include "model/generation_record.h"
#include "model/globals.h"

DefaultParametersRecord DefaultParameters;
InputParameters parameterset1;

void SetDefaultValues()
{
    DefaultParameters = DefaultParametersRecord{};
    DefaultParameters.numericalSettingsUnchanged = 1;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    DefaultParameters.convergenceSettingsUnchanged = 1;
}

void InitialiseConvergenceParameters(ConvergenceParameters& settings)
{
    settings = DefaultParameters.convergence;
    // The settings were just overwritten with the defaults, so they no longer depart from them.
    DefaultParameters.numericalSettingsUnchanged = 1;
    DefaultParameters.convergenceSettingsUnchanged = 1;
    // These live outside the argument: initialising any settings object also resets the global
    // quantum-efficiency choices.
    generatieparameters.qeMode = DefaultParameters.qeMode;
    generatieparameters.qePhotons = DefaultParameters.qePhotons;
    generatieparameters.qePower = DefaultParameters.qePower;
}

void InitialiseInputParameters(InputParameters& set)
{
    set.problemname.clear();
    set.problempath.clear();
    NW = DefaultParameters.nw;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    InitialiseConvergenceParameters(set.conv);
    InitialiseCellDefinition(set.cellParas);
}
