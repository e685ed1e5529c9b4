// The curve-fitting run: the fitted parameters are set, every fitted measurement is simulated and
// compared with its measured curve by a relative chi-square, and the search proposes the next set,
// until the chi-square or step-size criterion is met, the step limit is reached or the user stops.
#pragma once

#include <functional>

#include "fitting/curvefitter.h"
#include "model/batchrecords.h"

// What one evaluation needs of the rest of the program.
struct FitEvaluator {
    // Writes the value of fitted parameter i into the device (or the working point); false when the
    // value was refused and the device keeps its old one.
    std::function<bool(int i, double value)> apply;
    // Simulates measurement row j with the parameters applied and returns its chi-square; a
    // calculation that failed or gave no comparable curve returns a value that is not finite.
    std::function<double(int j)> evaluate;
    // Asked after every calculation: true ends the run (the set under evaluation is incomplete).
    std::function<bool()> stop;
};

// A chi-square that could not be computed counts as the worst fit, never as a good one.
inline constexpr double FIT_FAILED_CHI_SQUARE = 1e99;

// Runs the fit on the fitter's histories (reset before). Returns 0 when it ended by a criterion,
// the step limit, or with nothing to fit; -1 when it was stopped. Afterwards running.step is the
// last set evaluated completely and running.completedSteps the number of complete sets.
int RunCurveFit(CurveFitter& fitter, const Batch& batch, const FitEvaluator& evaluator);

// The complete set with the smallest total chi-square (the earliest of equal ones), or -1 when no
// set is complete.
int BestParameterSet(const CurveFitter& fitter);
