// The search of a curve fit: fitted parameters mapped onto [0, 1] of their range (linearly or
// logarithmically), grouped into masters and slaves from the simultaneous batch rows, and moved by a
// line search (one independent parameter: golden-ratio bracketing, a parabolic step, then
// golden-section steps) or a Nelder-Mead simplex (two or more: reflect, expand, contract, shrink).
//
// The search is a state machine driven by a step code: NewCurveFittingParameterSet proposes the set of
// step s (writing running.parameter[i][s]) and returns a label of what it proposed; after the set has
// been evaluated (running.ChiSqTotal[s]), CF_AlgorithmChecks turns the label into the code of the next
// proposal. Every proposal costs one evaluation.
#pragma once

#include <vector>

#include "fitting/curvefitter.h"
#include "model/batchrecords.h"

// Step codes.
inline constexpr int FIT_START = 1;            // the start set (step 0)
inline constexpr int FIT_STOP_STEPSIZE = 2;    // stop: the last step changed the parameters too little
inline constexpr int FIT_STOP_CHISQUARE = 3;   // stop: the last set fits well enough
inline constexpr int FIT_STOP_STEPS = 4;       // stop: step limit
inline constexpr int FIT_SIMPLEX_START = 5;    // an initial point of the simplex, not the last
inline constexpr int FIT_SIMPLEX_LAST = 6;     // the last initial point of the simplex
inline constexpr int FIT_LINE_EXTRAPOLATED = 7;
inline constexpr int FIT_LINE_EXTRAPOLATE = 8;
inline constexpr int FIT_LINE_PARABOLA = 9;
inline constexpr int FIT_LINE_GOLDEN = 10;     // as a label: a parabolic point inside a bracket
inline constexpr int FIT_LINE_GOLDEN_POINT = 11;
inline constexpr int FIT_REFLECT = 12, FIT_EXPAND = 13, FIT_CONTRACT = 14, FIT_SHRINK = 15;
inline constexpr int FIT_REFLECTED = 16, FIT_EXPANDED = 17, FIT_CONTRACTED = 18, FIT_SHRUNK = 19;
inline constexpr int FIT_LINE_SECOND = 20;     // the second point of the line search
inline constexpr int FIT_UNKNOWN = -1;

inline constexpr int FIT_METHOD_LINE = 1;
inline constexpr int FIT_METHOD_SIMPLEX = 2;

// Normalisation of parameter i onto its range: linear t = (v - lo)/(hi - lo), logarithmic
// t = ln(v/lo)/ln(hi/lo); neither clamps.
double NormaliseCFParameter(const CurveFitter& fitter, int i, double value);
double DeNormaliseCFParameter(const CurveFitter& fitter, int i, double t);
double ConstrainCFParameterInRange(const CurveFitter& fitter, int i, double value);

// Groups the fitted parameters into masters and slaves from the simultaneous flags of their batch
// rows and builds the value lists a slave is interpolated in.
void SetSimultaneousPropertiesOfCurvefitParameters(CurveFitter& fitter, const Batch& batch);
// The slave's value for a value of its master (0 when their rows have different step counts).
double AdaptSlaveParameterValueToMasterParameterValue(const CurveFitter& fitter, const Batch& batch, int slave,
                                                      int master, double masterValue);
// History writes of a stand-alone parameter or a master, its slaves following (slaves are left alone).
void IncrementIndependentParameterWithItsSlaves(CurveFitter& fitter, const Batch& batch, int i, int fromStep,
                                                double increment, int toStep);
void ReplaceCFRunningParameterAndAllItsSlaves(CurveFitter& fitter, const Batch& batch, int i, int step, double value);

// The largest normalised change of any fitted parameter from step - 1 to step (maxStepSize at step 0).
double MaxRelativeParameterChange(const CurveFitter& fitter, int step);

// State of one search, kept across its steps.
struct FitSearchState {
    int method = FIT_METHOD_LINE;
    std::vector<int> simplex;          // step indices of the search points
    int code = FIT_START;
    double bestReflection = 0.0;       // total of the best reflection
    int bestReflectionStep = 0;
    int shrinkCounter = 0;
};
void StartFitSearch(FitSearchState& state, const CurveFitter& fitter);

int NewCurveFittingParameterSet(CurveFitter& fitter, const Batch& batch, int step, FitSearchState& state);
int CF_AlgorithmChecks(const CurveFitter& fitter, int step, FitSearchState& state);

double ParabolicMinimum(double a, double b, double c, double fa, double fb, double fc);
void ExpandSimplex(std::vector<double>& newpar, const std::vector<std::vector<double>>& x, int n, double coef);
void ContractSimplexAlongAnEdge(std::vector<double>& newpar, const std::vector<std::vector<double>>& x, int n, int row,
                                double coef);
