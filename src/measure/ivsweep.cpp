#include "measure/ivsweep.h"

#include <memory>
#include <span>
#include <string>

#include "model/actionsweeps.h"
#include "model/errors.h"
#include "model/limits.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"
#include "model/calcrecords.h"
#include "solver/currents.h"

namespace {

constexpr const char* kLimitTitle = "Error from function calciv()";
constexpr const char* kFailureTitle = "While calculating I(V) ...";

bool SignChange(const std::vector<double>& J, int i) { return i > 0 && J[i - 1] * J[i] < 0; }

// The exchange sort of a two-leg sweep by terminal voltage, over the m computed points.
void SortByTerminalVoltage(SweepCurrents& s, int m) {
    if (m < 2) return;
    auto part = [m](std::vector<double>& a) { return std::span<double>(a.data(), static_cast<std::size_t>(m)); };
    SortPaired(part(s.v_as), {part(s.v_cell), part(s.dcstroom), part(s.left_contact_minority_current),
                              part(s.right_contact_minority_current), part(s.recdcstroom), part(s.ifrdcstroom),
                              part(s.recSRH), part(s.recRadiative), part(s.recAuger)});
}

}  // namespace

SolveReport StepToSweepPoint(const SweepSolver& solver, CalculationVariables& cv, double from, double to,
                             const CalculationVariables* restartFrom)
{
    constexpr int kSingleStep = 2;   // volgende_iv_punt: straight to the next voltage
    if (restartFrom != nullptr && solver.restore != nullptr) solver.restore(cv, *restartFrom, 1);
    return solver.step(cv, from, to, kSingleStep);
}

int calciv(CalculationVariables& cv, SweepAction& iv, int startCode, const IVSweepSetup& setup,
           SweepControl& control, IVSweepResult& result) {
    const SweepSolver& solver = setup.solver;
    int n = iv.pointsRequested;
    result = IVSweepResult{};
    result.failed = 1;
    // 1. Limits, before anything is allocated or changed.
    if (n > MAX_SWEEP_POINTS) {
        VORNAErrorMessage(kLimitTitle,
                          Fmt("%s<There are more than MAX_NUM_CALCULATION_STEPS = %i I(V) points to calculate",
                              MAX_SWEEP_POINTS));
        return 0;
    }
    // The voltage step (stop - start) / (n - 1) needs two points at least.
    if (n < 2) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<There must be at least 2 I(V) points to calculate, not %i", n));
        return 0;
    }
    const bool twoLeg = startCode == START_CODE_SHORT_CIRCUIT || startCode == START_CODE_WORKING_POINT;
    const CalculationVariables* stored = startCode == START_CODE_WORKING_POINT ? setup.workPoint : setup.shortCircuit;
    if (solver.step == nullptr || solver.extract == nullptr || cv.cp == nullptr || (twoLeg && stored == nullptr)) {
        VORNAErrorMessage(kLimitTitle, "No DC solution can be stepped: the I(V) sweep is not calculated.");
        return 0;
    }
    const double vsign = setup.voltageSign;
    const double start = iv.start, stop = iv.stop;

    // 2-4. Arrays, reset and voltage list.
    SweepCurrents& s = result.s;
    AllocateSweepCurrents(s, n);
    int failed = 0;
    iv.pointsComputed = 0;
    int startIndex = -1;
    const double dV = (stop - start) / (n - 1);
    for (int i = 0; i < n; ++i) s.v_cell[i] = start + i * dV;

    // 5. Current-density unit of every layer.
    const std::array<double, MAX_LAYERS> factors = LayerCurrentFactors(*cv.cp);
    // The current profiles of each point: the sweep's own, freed when it ends.
    const auto profiles = std::make_unique<CurrentProfiles>();
    CurrentProfiles& currents = *profiles;

    // 6. Two legs around the stored short-circuit or working-point state.
    const double V0 = startCode == START_CODE_WORKING_POINT ? setup.workPointVoltage : 0.0;
    SolveReport report;
    bool stepped = false;
    if (twoLeg) {
        if (solver.reorder != nullptr) solver.reorder(s.v_cell.data(), n, V0, &startIndex);
        report = StepToSweepPoint(solver, cv, V0, s.v_cell[0], stored);
        stepped = true;
    }

    // 7. Points.
    for (int i = 0; i < n && failed == 0; ++i) {
        const int answer = control.beforePoint();
        if (answer != 1) {
            ReleaseSweepCurrents(s);
            result.failed = failed;
            return answer;
        }
        control.status(1);
        control.progress(Fmt("%s< iv from %f[p3] to %f[p3] Volt: V = %f[w7p3] Volt", start * vsign, stop * vsign,
                             s.v_cell[i] * vsign));
        if (i > 0) {
            // The second leg starts again from the stored state, not from the end of the first.
            const bool restart = twoLeg && i == startIndex;
            report = StepToSweepPoint(solver, cv, restart ? V0 : s.v_cell[i - 1], s.v_cell[i], restart ? stored : nullptr);
            stepped = true;
        }
        // The first point of a sweep from the present state is the state handed in.
        if (!stepped && cv.iter_total == -1) report.outcome = SolveOutcome::StartedFailed;
        result.last = report;
        failed = report.converged() ? 0 : 1;
        if (failed == 1) {
            // At the first point there is no previous voltage: the cut is at the first voltage.
            const double previous = i > 0 ? s.v_cell[i - 1] : s.v_cell[i];
            VORNAErrorMessage(kFailureTitle,
                              Fmt("%s<Convergence failure at V = %f[p6] Volt.\nI(V) calculation cut at V = %f[p6] Volt.",
                                  s.v_cell[i] * vsign, previous * vsign));
            continue;
        }

        iv.pointsComputed = i + 1;
        control.pointSolved(cv);
        solver.extract(cv, currents);
        ComputePointCurrents(i, cv, currents, factors, s);

        if (setup.stopAfterVoc != 1) continue;
        if (SignChange(s.dcstroom, i) && i < startIndex) {
            // Open circuit passed in the first leg: drop its rest, go on with the second leg.
            for (int p = startIndex, q = i + 1; p < n; ++p, ++q) s.v_cell[q] = s.v_cell[p];
            n = n - startIndex + i + 1;
            startIndex = i + 1;
        }
        if (SignChange(s.dcstroom, i) && i > startIndex) n = i + 1;
    }

    // 8. A two-leg sweep is put in ascending order of terminal voltage.
    if (twoLeg) SortByTerminalVoltage(s, iv.pointsComputed);

    // 9. What the caller stores and draws.
    result.n = n;
    result.nc = iv.pointsComputed;
    result.failed = failed;
    return 1;
}
