#include "solver/calcrecords.h"

// The solver's records are large; they live as globals for the whole run.
CalculationParameters parameterset3;
NormalisationScales schaal;
CalculationVariables currentCalcVars;
CalculationVariables evenwichtcv;
CalculationVariables kortsluitcv;
CalculationVariables werkpuntcv;
