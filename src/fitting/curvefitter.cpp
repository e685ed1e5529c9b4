/*
 * Sets the curve-fit record to known states, copies single rows of it and translates measurement
 * types. The start-up defaults fill in the search settings first and clear parameters,
 * measurements and run state afterwards, because the run state takes its step size from those
 * settings. A new fit rebuilds only the run state, whose histories get their dimensions from the
 * row counts and step limit in force at that moment. The row copiers leave the row counts to the
 * caller.
 */
#include "fitting/curvefitter.h"

#include <algorithm>

CurveFitter theCurveFitter;

void InitialiseCurveFitParameters(CurveFitter& fitter)
{
    fitter.numberOfParameters = 0;
    fitter.numberOfIndependentParameters = 0;
    for (int i = 0; i < MAX_FIT_PARAMETERS; ++i) {
        fitter.minimum[i] = fitter.maximum[i] = fitter.startValue[i] = 0.0;
        fitter.startFromActual[i] = fitter.logarithmic[i] = 0;
        fitter.key[i] = UNSET_FIT_KEY;
        fitter.name[i].clear();
        fitter.batchIndex[i] = i;
        fitter.simultaneousStatus[i] = 0;
        // Rows count from 0, so 0 would name the first parameter; -1 stands for no row here and in
        // independent.
        fitter.master[i] = -1;
        fitter.independent[i] = -1;
        fitter.listValues[i].clear();
    }
}

void InitialiseCurveFitMeasurements(CurveFitter& fitter)
{
    fitter.numberOfMeasurements = 0;
    for (CurveFitMeasurement& row : fitter.measurement) row = CurveFitMeasurement{};
}

void InitialiseCurveFitRunTime(CurveFitter& fitter)
{
    fitter.running = CurveFitRunTime{};
    fitter.running.stepSize = fitter.maxStepSize;
}

void ResetCurveFitRunTime(CurveFitter& fitter)
{
    CurveFitRunTime& r = fitter.running;
    r.step = 0;
    r.currentMeasurement = -1;
    r.stepSize = fitter.maxStepSize;
    r.completedSteps = 0;
    // At least one entry per history, so that writing the start value to entry 0 stays in bounds
    // when maxSteps is 0 or less.
    const int steps = std::max(1, fitter.maxSteps);
    r.parameter.assign(static_cast<std::size_t>(fitter.numberOfParameters), std::vector<double>(steps, 0.0));
    r.ChiSq.assign(static_cast<std::size_t>(fitter.numberOfMeasurements), std::vector<double>(steps, 0.0));
    r.ChiSqTotal.assign(static_cast<std::size_t>(steps), 0.0);
    for (int i = 0; i < fitter.numberOfParameters; ++i) r.parameter[i][0] = fitter.startValue[i];
}

void InitialiseCurveFitterDefaults(CurveFitter& fitter)
{
    fitter.maxSteps = 25;
    fitter.maxStepSize = 0.1;
    fitter.stepCriterion = 1e-10;
    fitter.chiSquareCriterion = 1e-7;
    fitter.keepFittedState = 0;
    InitialiseCurveFitParameters(fitter);
    InitialiseCurveFitMeasurements(fitter);
    InitialiseCurveFitRunTime(fitter);
}

// A row number out of range leaves both records as they were. master is copied as a plain row
// number and is not renumbered for the new place.
void CopyCurvefitParameter(CurveFitter& d, const CurveFitter& s, int to, int from)
{
    if (to < 0 || to >= MAX_FIT_PARAMETERS || from < 0 || from >= MAX_FIT_PARAMETERS) return;
    d.minimum[to] = s.minimum[from];
    d.maximum[to] = s.maximum[from];
    d.startValue[to] = s.startValue[from];
    d.startFromActual[to] = s.startFromActual[from];
    d.logarithmic[to] = s.logarithmic[from];
    d.batchIndex[to] = s.batchIndex[from];
    d.simultaneousStatus[to] = s.simultaneousStatus[from];
    d.master[to] = s.master[from];
    d.key[to] = s.key[from];
    d.name[to] = s.name[from];
}

// The rows own their point arrays: a copy is a copy, so that a later load through one row never
// leaves the other holding arrays that changed under it.
void CopyCurvefitMeasurement(CurveFitter& d, const CurveFitter& s, int to, int from)
{
    if (to < 0 || to >= MAX_FIT_MEASUREMENTS || from < 0 || from >= MAX_FIT_MEASUREMENTS) return;
    if (&d == &s && to == from) return;
    d.measurement[to] = s.measurement[from];
}

std::string MeasurementTypeToLabel(int type)
{
    static const char* const kLabels[] = {"I(V)",  "C (V)", "G (V)",  "M-S",    "C (f)",
                                          "G (f)", "G(f)/f", "Z-plot", "QE(l)", "QE(hv)"};
    if (type < 1 || type > 20) return "none";
    // Integer division lets the dark and illuminated types share a label: 13 and 14 both give 6,
    // "G(f)/f", and 20 gives 9, the last one.
    return kLabels[(type - 1) / 2];
}

int CurveFitMeasurementTypeToSimulationMeasurementType(int type)
{
    if (type == 1 || type == 2) return 1;
    if (type >= 3 && type <= 8) return 2;
    if (type >= 9 && type <= 16) return 3;
    if (type >= 17 && type <= 20) return 0;
    return -1;
}
