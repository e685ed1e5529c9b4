/*
 * Runs one current-voltage sweep and returns its curve. calciv checks the request, lays out an
 * even voltage list and hands it to WalkSweepPoints, which calls back into the local Work object
 * as it goes through the points. Work stores the currents of a solved point in the result's arrays
 * and can shorten the sweep through the SweepPoints record it shares with calciv. For two legs the
 * list is rearranged before the walk, so the computed points are sorted again afterwards.
 */
#include "measure/ivsweep.h"

#include <span>
#include <string>

#include "model/actionsweeps.h"
#include "model/errors.h"
#include "model/limits.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"
#include "model/calcrecords.h"
#include "measure/sweep_stops.h"
#include "measure/sweeploop.h"

namespace {

constexpr const char* kLimitTitle = "Error from function calciv()";
constexpr const char* kFailureTitle = "While calculating I(V) ...";

// The exchange sort of a two-leg sweep by terminal voltage, over the m computed points.
void SortByTerminalVoltage(SweepCurrents& s, int m) {
    if (m < 2) return;
    auto part = [m](std::vector<double>& a) { return std::span<double>(a.data(), static_cast<std::size_t>(m)); };
    // v_as is the key and the other arrays follow its order, so entry k stays one bias point.
    // i_as, TotalRec and TotalGen are left out because this sweep does not fill them:
    // ComputePointCurrents is called without formTotals.
    SortPaired(part(s.v_as), {part(s.v_cell), part(s.dcstroom), part(s.left_contact_minority_current),
                              part(s.right_contact_minority_current), part(s.recdcstroom), part(s.ifrdcstroom),
                              part(s.recSRH), part(s.recRadiative), part(s.recAuger)});
}

}  // namespace

int calciv(CalculationVariables& cv, SweepAction& iv, int startCode, const IVSweepSetup& setup,
           SweepControl& control, IVSweepResult& result) {
    const SweepSolver& solver = setup.solver;
    int n = iv.pointsRequested;
    result = IVSweepResult{};
    // Set before the checks, so a refused sweep returns an empty result that counts as failed.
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
    // cv.cp is dereferenced for the layer factors below, so it has to be tested here. A null
    // reorder hook is not refused; the rearranging is then skipped.
    if (solver.step == nullptr || solver.extract == nullptr || cv.cp == nullptr || (twoLeg && stored == nullptr)) {
        VORNAErrorMessage(kLimitTitle, "No DC solution can be stepped: the I(V) sweep is not calculated.");
        return 0;
    }
    const double vsign = setup.voltageSign;
    const double start = iv.start, stop = iv.stop;

    // 2-4. Arrays, reset and voltage list.
    SweepCurrents& s = result.s;
    AllocateSweepCurrents(s, n);
    iv.pointsComputed = 0;
    const double dV = (stop - start) / (n - 1);
    // Multiplying by i instead of adding dV again and again keeps rounding from piling up: 0 to 1
    // V with n = 5 gives dV = 0.25 and the list 0, 0.25, 0.5, 0.75, 1.
    for (int i = 0; i < n; ++i) s.v_cell[i] = start + i * dV;

    // 5. Current-density unit of every layer.
    const std::array<double, MAX_LAYERS> factors = LayerCurrentFactors(*cv.cp);

    // 6. Two legs around the stored short-circuit or working-point state.
    SweepPoints points;
    points.v = s.v_cell.data();
    points.n = n;
    points.computed = &iv.pointsComputed;
    points.sweep = "I(V)";
    points.voltageSign = vsign;
    if (twoLeg) {
        points.stored = stored;
        points.V0 = startCode == START_CODE_WORKING_POINT ? setup.workPointVoltage : 0.0;
        if (solver.reorder != nullptr) solver.reorder(s.v_cell.data(), n, points.V0, &points.startIndex);
    }

    // 7. Points.
    struct Work : SweepPointWork {
        SweepControl& control;
        SweepPoints& p;
        SweepCurrents& s;
        const std::array<double, MAX_LAYERS>& factors;
        double vsign, start, stop;
        int stopAfterVoc;
        Work(SweepControl& c, SweepPoints& pts, SweepCurrents& sc, const std::array<double, MAX_LAYERS>& f)
            : control(c), p(pts), s(sc), factors(f) {}
        void before(int i) override
        {
            control.progress(Fmt("%s< iv from %f[p3] to %f[p3] Volt: V = %f[w7p3] Volt", start * vsign,
                                 stop * vsign, s.v_cell[i] * vsign));
        }
        void solved(int i, CalculationVariables& cv, const CurrentProfiles& currents) override
        {
            // This fills s.dcstroom[i], which the open-circuit test below reads, so it has to come
            // first.
            ComputePointCurrents(i, cv, currents, factors, s);
            if (stopAfterVoc != 1) return;
            switch (OpenCircuitPassed(s.dcstroom, i, p.startIndex)) {
            case OpenCircuit::NotPassed: break;
            case OpenCircuit::LegEnds:
                // The rest of the first leg dropped, the second leg follows.
                for (int a = p.startIndex, q = i + 1; a < p.n; ++a, ++q) s.v_cell[q] = s.v_cell[a];
                // With n = 10, startIndex = 6 and i = 3, voltages 6 to 9 move to 4 to 7, n becomes
                // 8 and startIndex 4. n is worked out first because it needs the old startIndex.
                p.n = p.n - p.startIndex + i + 1;
                p.startIndex = i + 1;
                break;
            case OpenCircuit::SweepEnds: p.n = i + 1; break;
            }
        }
    } work(control, points, s, factors);
    // These members have no initialisers and the callbacks read them, so they are set before the
    // walk.
    work.vsign = vsign;
    work.start = start;
    work.stop = stop;
    work.stopAfterVoc = setup.stopAfterVoc;
    const SweepWalk walk = WalkSweepPoints(cv, solver, control, points, work);
    if (walk.failed == 1) VORNAErrorMessage(kFailureTitle, walk.failure);
    result.last = walk.last;
    result.meshFull = walk.meshFull;
    if (walk.answer != 1) {
        // A stopped sweep gives back no curve: the arrays are emptied and n and nc stay 0, while
        // last and meshFull are already set.
        ReleaseSweepCurrents(s);
        result.failed = walk.failed;
        return walk.answer;
    }

    // 8. A two-leg sweep is put in ascending order of terminal voltage.
    if (twoLeg) SortByTerminalVoltage(s, iv.pointsComputed);

    // 9. What the caller stores and draws.
    result.n = points.n;
    result.nc = iv.pointsComputed;
    result.failed = walk.failed;
    return 1;
}
