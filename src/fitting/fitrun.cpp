#include "fitting/fitrun.h"

#include <cmath>

#include "fitting/fitsearch.h"

int RunCurveFit(CurveFitter& f, const Batch& batch, const FitEvaluator& ev)
{
    const int P = f.numberOfParameters, n = f.numberOfIndependentParameters;
    CurveFitRunTime& r = f.running;
    r.completedSteps = 0;
    if (P < 1 || n < 1) return 0;
    const int steps = static_cast<int>(r.ChiSqTotal.size());
    FitSearchState state;
    StartFitSearch(state, f);
    for (int s = 0; s < steps; ++s) {
        r.step = s;
        const int code = NewCurveFittingParameterSet(f, batch, s, state);
        // A stop, or a code no valid search gives: the last complete set stands.
        if (code == FIT_STOP_STEPSIZE || code == FIT_STOP_CHISQUARE || code == FIT_STOP_STEPS ||
            code == FIT_UNKNOWN) {
            r.step = s - 1;
            return 0;
        }
        state.code = code;
        // The step size of the stop rule is measured on the normalised parameters only: a raw
        // change of a parameter of 1e16 would never fall below the criterion.
        r.stepSize = MaxRelativeParameterChange(f, s);
        bool taken = true;
        for (int i = 0; i < P; ++i) taken = ev.apply(i, r.parameter[i][s]) && taken;
        double total = 0.0, weights = 0.0;
        r.ChiSqTotal[s] = 0.0;
        // A set the device refused is not simulated: a calculation with the old values would be
        // scored as if it were the set's. It counts as the worst fit, so the search leaves it.
        for (int j = 0; !taken && j < f.numberOfMeasurements; ++j) {
            r.ChiSq[j][s] = FIT_FAILED_CHI_SQUARE;
            total += f.measurement[j].weight * FIT_FAILED_CHI_SQUARE;
            weights += f.measurement[j].weight;
        }
        for (int j = 0; taken && j < f.numberOfMeasurements; ++j) {
            r.currentMeasurement = j;
            double chi = ev.evaluate(j);
            if (!std::isfinite(chi)) chi = FIT_FAILED_CHI_SQUARE;
            r.ChiSq[j][s] = chi;
            total += f.measurement[j].weight * chi;
            weights += f.measurement[j].weight;
            if (ev.stop && ev.stop()) {
                // The set is incomplete: its partial total is no step's total.
                r.ChiSqTotal[s] = 0.0;
                r.step = s - 1;
                return -1;
            }
        }
        if (weights <= 0.0) weights = 1.0;
        r.ChiSqTotal[s] = total / weights;
        r.completedSteps = s + 1;
        if (code != FIT_START && code != FIT_SIMPLEX_START && code != FIT_LINE_SECOND)
            state.code = CF_AlgorithmChecks(f, s, state);
    }
    r.step = steps - 1;
    return 0;
}

int BestParameterSet(const CurveFitter& f)
{
    int best = -1;
    double lowest = 1e99;
    for (int s = 0; s < f.running.completedSteps && s < static_cast<int>(f.running.ChiSqTotal.size()); ++s)
        if (f.running.ChiSqTotal[s] < lowest) {
            lowest = f.running.ChiSqTotal[s];
            best = s;
        }
    if (best < 0 && f.running.completedSteps > 0) best = 0;
    return best;
}
