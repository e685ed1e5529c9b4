// A curve fit run through the application's calculation sequence.
#pragma once

#include "fitting/curvefitter.h"

// Set by the results panel's stop control; read after every calculation of a fit.
extern int curveFitStopRequested;

struct DataListElement;

// Fills the curve-fitting fields of a results element for row j of the fit's present step: its
// parameters and their values, the measurement and its fixed parameter.
void LabelCurveFitElement(DataListElement& element, const CurveFitter& fitter, int j);
// Writes the value of fitted parameter i into the device by its key (flat-band contacts follow)
// and rebuilds its display text.
bool ApplyCurveFitParameter(CurveFitter& fitter, int i, double value);
// One calculation of measurement row j with only its sweep on (its fixed parameter applied and
// undone around it); the chi-square of the simulated against the measured curve, or a value that
// is not finite when the calculation failed or gave nothing to compare.
double SimulateCurveFitMeasurement(CurveFitter& fitter, int j);
// The run of the action panel's curve-fit control on theCurveFitter: 0 ended by a criterion or
// the step limit, -1 stopped.
int DoCurveFittingCalculations();
