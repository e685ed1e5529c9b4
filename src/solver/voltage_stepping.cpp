// VORNA - one-dimensional thin-film device simulator
#include "solver/voltage_stepping.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/calcrecords.h"
#include "solver/bias_span.h"
#include "solver/clamping.h"
#include "solver/next_estimate.h"
#include "solver/solver_constants.h"
#include "solver/step_ladder.h"
#include "solver/unknowns.h"

SolveReport volgende_iv_punt(CalculationVariables& cv, double V1, double V2, int n)
{
    SolveReport report;
    if (cv.iter_total == -1) {
        report.outcome = SolveOutcome::StartedFailed;
        report.iterations = -1;
        return report;
    }
    if (std::fabs(V2 - V1) < 1e-9) return report;
    if (const std::string refusal = BiasRefusal(*cv.cp, V2, kLargestPotentialSpan); !refusal.empty()) {
        VORNAErrorMessage("Error in volgende_iv_punt()", refusal);
        report.outcome = SolveOutcome::Unrepresentable;
        return report;
    }
    // A count below 2 would make no sub-step (or divide by zero) and report a move that never
    // happened: such a move is made in one step.
    if (n < 2) n = 2;
    const double dV = (V2 - V1) / (n - 1);
    std::vector<double> v_as(n);
    v_as[0] = V1;
    for (int i = 1; i < n; ++i) v_as[i] = V1 + (V2 - V1) * i / (n - 1);
    StateUnknowns before;
    for (int i = 1; i < n; ++i) {
        KeepUnknowns(cv, before);
        volgende_schatting(cv, v_as[i], dV);
        const SolveReport step = SolveStepByLadder(cv, before, v_as[i - 1], v_as[i]);
        // Where the mesh was first full stays known through the sub-steps that follow.
        report = Followed(report, step);
        if (report.converged()) KeepStep(cv, before, v_as[i - 1], v_as[i]);
        if (!report.converged()) {
            // A state whose carrier variables leave the range of doubles is said to be one.
            std::string beyond = CarrierRangeReport(cv, CLAMP_HOLES);
            if (beyond.empty()) beyond = CarrierRangeReport(cv, CLAMP_ELECTRONS);
            // A state whose carriers a layer cannot represent at this temperature is said to be
            // one: no way of the ladder reaches it.
            if (beyond.empty() && !cv.cp->holds.on(SolveHold::AttemptsUnreported))
                beyond = UnrepresentableCarriers(cv, report.check);
            if (!beyond.empty()) VORNAErrorMessage("Error in volgende_iv_punt()", beyond);
            break;
        }
    }
    return report;
}

void ReorderVoltagesAroundStartVoltage(double* list, int n, double startVoltage, int* downIndex)
{
    if (list == nullptr || n < 2) return;
    if (list[n - 1] < list[0] || list[0] >= startVoltage || list[n - 1] <= startVoltage) return;
    int k = 0;
    while (k < n && list[k] <= startVoltage) ++k;
    std::vector<double> v_dummy;
    v_dummy.reserve(n);
    for (int i = k; i < n; ++i) v_dummy.push_back(list[i]);
    for (int i = k - 1; i >= 0; --i) v_dummy.push_back(list[i]);
    std::copy(v_dummy.begin(), v_dummy.end(), list);
    if (downIndex) *downIndex = n - k;
}
