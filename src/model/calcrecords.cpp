#include "model/calcrecords.h"

#include "model/globals.h"

// The solver's records are large; they live as globals of the shell for the whole run.
CalculationParameters parameterset3;
NormalisationScales& schaal = parameterset3.scales;
CalculationVariables currentCalcVars;
CalculationVariables evenwichtcv;
CalculationVariables kortsluitcv;
CalculationVariables werkpuntcv;
