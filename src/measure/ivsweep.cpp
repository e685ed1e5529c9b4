#include "measure/ivsweep.h"

#include <span>
#include <string>

#include "app/actionsweeps.h"
#include "app/panels.h"
#include "measure/ivcurve.h"
#include "measure/pointcurrents.h"
#include "measure/sweephooks.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "physics/generation_record.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "solver/calcrecords.h"
#include "solver/steady_state.h"

int IVConvergenceFailure = 1;

namespace {

constexpr const char* kLimitTitle = "Error from function calciv()";
constexpr const char* kFailureTitle = "While calculating I(V) ...";
constexpr int kProgressLine = 9;         // on the energy-band and the ac panel
constexpr int kStopAfterVocBox = 37;     // on the action panel
constexpr int kSingleStep = 2;           // volgende_iv_punt: straight to the next voltage

bool SignChange(const std::vector<double>& J, int i) { return i > 0 && J[i - 1] * J[i] < 0; }

void ShowProgress(const std::string& line) {
    SetCtrlVal(ebpanelhandle, kProgressLine, line);
    SetCtrlVal(acpanelhandle, kProgressLine, line);
}

void Restore(CalculationVariables& cv, const CalculationVariables& stored) {
    if (sweepSolverHooks.ReturnToAKnownStartingPoint != nullptr)
        sweepSolverHooks.ReturnToAKnownStartingPoint(cv, stored, 1);
}

// The exchange sort of a two-leg sweep by terminal voltage, over the m computed points.
void SortByTerminalVoltage(SweepCurrents& s, int m) {
    if (m < 2) return;
    auto part = [m](std::vector<double>& a) { return std::span<double>(a.data(), static_cast<std::size_t>(m)); };
    SortPaired(part(s.v_as), {part(s.v_cell), part(s.dcstroom), part(s.left_contact_minority_current),
                              part(s.right_contact_minority_current), part(s.recdcstroom), part(s.ifrdcstroom),
                              part(s.recSRH), part(s.recRadiative), part(s.recAuger)});
}

}  // namespace

int calciv(CalculationVariables& cv, ActionSweeps& sweeps, int startCode) {
    SweepAction& iv = sweeps.sweep[SWEEP_IV];
    int n = iv.pointsRequested;
    // 1. Limits, before anything is allocated or changed.
    if (n > MAX_SWEEP_POINTS) {
        MessagePopup(kLimitTitle,
                     Fmt("%s<There are more than MAX_NUM_CALCULATION_STEPS = %i I(V) points to calculate",
                         MAX_SWEEP_POINTS));
        return 0;
    }
    // The voltage step (stop - start) / (n - 1) needs two points at least.
    if (n < 2) {
        MessagePopup(kLimitTitle, Fmt("%s<There must be at least 2 I(V) points to calculate, not %i", n));
        return 0;
    }
    if (sweepSolverHooks.volgende_iv_punt == nullptr || cv.cp == nullptr) {
        VORNAErrorMessage(kLimitTitle, "No DC solution can be stepped: the I(V) sweep is not calculated.");
        return 0;
    }
    const double vsign = static_cast<double>(zonnecel.voltageSign);
    const double start = iv.start, stop = iv.stop;

    // 2-4. Arrays, reset and voltage list.
    SweepCurrents s;
    AllocateSweepCurrents(s, n);
    IVConvergenceFailure = 0;
    iv.pointsComputed = 0;
    int startIndex = -1;
    const double dV = (stop - start) / (n - 1);
    for (int i = 0; i < n; ++i) s.v_cell[i] = start + i * dV;

    // 5. Current-density unit of every layer.
    const std::array<double, MAX_LAYERS> factors = LayerCurrentFactors(cv.cp->number_of_layers);

    // 6. Two legs around the stored short-circuit or working-point state.
    const bool twoLeg = startCode == START_CODE_SHORT_CIRCUIT || startCode == START_CODE_WORKING_POINT;
    const double V0 = startCode == START_CODE_WORKING_POINT ? wp.voltage : 0.0;
    const CalculationVariables& stored = startCode == START_CODE_WORKING_POINT ? werkpuntcv : kortsluitcv;
    if (twoLeg) {
        if (sweepSolverHooks.ReorderVoltagesAroundStartVoltage != nullptr)
            sweepSolverHooks.ReorderVoltagesAroundStartVoltage(s.v_cell.data(), n, V0, &startIndex);
        Restore(cv, stored);
        sweepSolverHooks.volgende_iv_punt(cv, V0, s.v_cell[0], kSingleStep);
    }

    // 7. Points.
    for (int i = 0; i < n && IVConvergenceFailure == 0; ++i) {
        if (sweepControlHooks.pausestatus != nullptr && sweepControlHooks.pausestatus() != 0 &&
            sweepControlHooks.Pause != nullptr) {
            const int answer = sweepControlHooks.Pause(ebpanelhandle);
            if (answer != 1) {
                ReleaseSweepCurrents(s);
                return answer;
            }
        }
        if (sweepControlHooks.StatusMessage != nullptr) sweepControlHooks.StatusMessage(1);
        ShowProgress(Fmt("%s< iv from %f[p3] to %f[p3] Volt: V = %f[w7p3] Volt", start * vsign, stop * vsign,
                         s.v_cell[i] * vsign));
        if (i > 0) {
            if (twoLeg && i == startIndex) {
                // The second leg starts again from the stored state, not from the end of the first.
                Restore(cv, stored);
                sweepSolverHooks.volgende_iv_punt(cv, V0, s.v_cell[i], kSingleStep);
            } else {
                sweepSolverHooks.volgende_iv_punt(cv, s.v_cell[i - 1], s.v_cell[i], kSingleStep);
            }
        }
        IVConvergenceFailure = CONVERGENTIEFALING == 1 ? 1 : 0;
        if (IVConvergenceFailure == 1) {
            // At the first point there is no previous voltage: the cut is at the first voltage.
            const double previous = i > 0 ? s.v_cell[i - 1] : s.v_cell[i];
            VORNAErrorMessage(kFailureTitle,
                              Fmt("%s<Convergence failure at V = %f[p6] Volt.\nI(V) calculation cut at V = %f[p6] Volt.",
                                  s.v_cell[i] * vsign, previous * vsign));
        }
        ProcessDrawEvents();
        if (IVConvergenceFailure == 1) continue;

        iv.pointsComputed = i + 1;
        if (sweepSolverHooks.update_eb_panel != nullptr) sweepSolverHooks.update_eb_panel(&cv, 1);
        ComputePointCurrents(i, cv, factors, s);

        int stopAfterVoc = 0;
        if (GetCtrlVal(actiepanelhandle, kStopAfterVocBox, &stopAfterVoc) < 0) stopAfterVoc = 0;
        if (stopAfterVoc != 1) continue;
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

    // 9. Handover to the store and display stage.
    if (pointer_naar_huidige != nullptr) pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsRequested = n;
    const double ideal = cv.gp != nullptr ? cv.gp->idealLightCurrent : 0.0;
    StoreIVCurve(s, n, iv.pointsComputed, ideal);
    return 1;
}
