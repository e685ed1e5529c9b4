// VORNA - one-dimensional thin-film device simulator
#include "measure/cvsweep.h"

#include <cmath>
#include <memory>
#include <span>

#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/sweep_mesh.h"

namespace {

constexpr const char* kLimitTitle = "Error in function calccv()";
constexpr const char* kFailureTitle = "While calculating C(V)...";
constexpr double kSameVoltage = 1e-5;   // V: two points this close are one point of the merged curve

void Allocate(CVSweepResult& r, int n)
{
    AllocateSweepCurrents(r.s, n);
    for (auto* a : {&r.mho_re, &r.mho_im, &r.Capaciteit, &r.Geleidbaarheid, &r.een_op_C2}) a->assign(n, 0.0);
}

void Release(CVSweepResult& r)
{
    ReleaseSweepCurrents(r.s);
    for (auto* a : {&r.mho_re, &r.mho_im, &r.Capaciteit, &r.Geleidbaarheid, &r.een_op_C2}) {
        a->clear();
        a->shrink_to_fit();
    }
}

// The mesh a sweep holds its points on, and the stored state moved onto it.
struct SweepMesh {
    bool ready = false;                             // cv and the stored state are solved on it
    std::unique_ptr<CalculationVariables> stored;   // the stored state on the mesh (two legs)
    MeshFull meshFull;                              // where a step of the walk first found the mesh full
};

// Walks cv through the sweep's voltages as the point loop will (restarting the second leg from
// the stored state), with the DC solves re-meshing, and gathers the meshes they converge on;
// then moves the stored state (two legs) or cv's own starting state (one leg) onto their union
// and solves it there. A walk that fails stops where it failed: the point loop meets and
// reports the same failure. On any other trouble cv is given back its starting state and the
// sweep goes on without one mesh.
SweepMesh PrepareSweepMesh(CalculationVariables& cv, const double* v, int n, int startIndex,
                           const CalculationVariables* stored, double V0, const SweepSolver& solver)
{
    SweepMesh out;
    auto start = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*start, cv);
    MeshUnion meshes;
    if (stored != nullptr) meshes.add(stored->mesh);
    // A mesh the walk could not refine at some voltage stays so in the union: the points from
    // there on are solved on a mesh that no longer follows them.
    const auto step = [&](double from, double to, const CalculationVariables* restartFrom) {
        const SolveReport report = StepToSweepPoint(solver, cv, from, to, restartFrom);
        out.meshFull.note(report.meshFull);
        return report.converged();
    };
    bool ok = stored != nullptr ? step(V0, v[0], stored) : cv.iter_total != -1;
    for (int i = 0; ok; ++i) {
        meshes.add(cv.mesh);
        if (i + 1 >= n) break;
        const bool restart = stored != nullptr && i + 1 == startIndex;
        ok = step(restart ? V0 : v[i], v[i + 1], restart ? stored : nullptr);
    }
    auto mesh = std::make_unique<Mesh>();
    bool settled = meshes.build(*mesh);
    if (settled && stored != nullptr) {
        out.stored = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*out.stored, *stored);
        settled = SettleOnMesh(*out.stored, *mesh).converged();
    }
    // The sweep starts again from cv's starting state: what the walk's legs taught is not its.
    CopyCalculationVariables(cv, *start);
    StartLegTaught(*cv.cp->taught);
    if (settled && stored == nullptr) {
        settled = SettleOnMesh(cv, *mesh).converged();
        if (!settled) CopyCalculationVariables(cv, *start);
    }
    if (!settled) out.stored.reset();
    out.ready = settled;
    return out;
}

}  // namespace

std::complex<double> TerminalAdmittance(std::complex<double> Y, const WorkPoint& wp)
{
    if (wp.shuntOn == 1) Y += wp.shuntConductance;
    if (wp.seriesResistanceOn == 1) {
        if (Y == 0.0) return 0.0;
        const std::complex<double> Z = 1.0 / Y + wp.seriesResistance;
        Y = Z == 0.0 ? std::complex<double>(0.0) : 1.0 / Z;
    }
    return Y;
}

int calccv(CalculationVariables& cv, SweepAction& sweep, int startCode, const CVSweepSetup& setup,
           SweepControl& control, CVSweepResult& result)
{
    const SweepSolver& solver = setup.solver;
    const int n = sweep.pointsRequested;
    result = CVSweepResult{};
    // 1. Limits, before anything is allocated or changed.
    if (n > MAX_SWEEP_POINTS) {
        VORNAErrorMessage(kLimitTitle,
                          Fmt("%s<There are more than MAX_NUM_CALCULATION_STEPS = %i C(V) points to calculate",
                              MAX_SWEEP_POINTS));
        return 0;
    }
    if (n < 2) {
        VORNAErrorMessage(kLimitTitle, Fmt("%s<There must be at least 2 C(V) points to calculate, not %i", n));
        return 0;
    }
    const bool twoLeg = startCode == START_CODE_SHORT_CIRCUIT || startCode == START_CODE_WORKING_POINT;
    const CalculationVariables* stored = startCode == START_CODE_WORKING_POINT ? setup.workPoint : setup.shortCircuit;
    if (solver.step == nullptr || solver.extract == nullptr || setup.smallSignal == nullptr || cv.cp == nullptr ||
        (twoLeg && stored == nullptr)) {
        VORNAErrorMessage(kLimitTitle, "No DC solution can be stepped: the C(V) sweep is not calculated.");
        return 0;
    }
    const double start = sweep.start, stop = sweep.stop;
    const WorkPoint& wp = cv.cp->settings.workPoint;

    // 2-5. Arrays, reset and voltage list.
    result.n = n;
    Allocate(result, n);
    SweepCurrents& s = result.s;
    sweep.pointsComputed = 0;
    const double dV = (stop - start) / (n - 1);
    for (int i = 0; i < n; ++i) s.v_cell[i] = start + i * dV;
    const std::array<double, MAX_LAYERS> factors = LayerCurrentFactors(*cv.cp);

    // 7. Two legs around the stored short-circuit or working-point state.
    const double V0 = startCode == START_CODE_WORKING_POINT ? setup.workPointVoltage : 0.0;
    if (twoLeg && solver.reorder != nullptr) solver.reorder(s.v_cell.data(), n, V0, &result.startIndex);

    // One mesh for every point: the DC steps re-mesh the state as it goes, and C, a small
    // difference of charges, would carry every change of mesh from one point to the next into
    // the slope of 1/C^2. A first walk through the voltages (DC only) gathers the meshes the
    // re-mesh gives at each of them; the points are then solved on their union, the stored
    // state the legs start from moved onto it first. When that cannot be done the points are
    // taken on the meshes their steps leave.
    SweepMesh one;
    if (setup.oneMesh && RemeshOn(*cv.cp)) {
        control.status(1);
        one = PrepareSweepMesh(cv, s.v_cell.data(), n, result.startIndex, twoLeg ? stored : nullptr, V0, solver);
    }
    if (one.stored) stored = one.stored.get();
    const SolveHoldScope fixed(one.ready ? &cv.cp->holds : nullptr, SolveHold::FixedMesh);

    // 8. Small-signal settings: one kT/q at the working point's frequency. The small-signal
    // solution of each point, with the solver's working space, is the sweep's own, freed when
    // it ends.
    struct Work : SweepPointWork {
        const CVSweepSetup& setup;
        SweepControl& control;
        CVSweepResult& r;
        const std::array<double, MAX_LAYERS>& factors;
        const WorkPoint& wp;
        double vsign, start, stop;
        SmallSignalSettings ss;
        double omega_us;
        std::unique_ptr<SmallSignalResult> ac = std::make_unique<SmallSignalResult>();
        Work(const CVSweepSetup& su, SweepControl& c, CVSweepResult& res, const std::array<double, MAX_LAYERS>& f,
             const WorkPoint& w)
            : setup(su), control(c), r(res), factors(f), wp(w), vsign(su.voltageSign), omega_us(kTwoPi * w.frequency)
        {
            ss.frequency = w.frequency;
            ss.amplitude = 1.0;
        }
        void solved(int i, CalculationVariables& cv, const CurrentProfiles& currents) override
        {
            ComputePointCurrents(i, cv, currents, factors, r.s, true);
            // 9.9-9.10 Admittance of the point. A small-signal failure was reported by the solve;
            // the point then carries no admittance (not a number) rather than a made-up one.
            std::complex<double> Y(NotANumber(), NotANumber());
            if (setup.smallSignal(cv, ss, *ac) == 0) {
                Y = TerminalAdmittance(ac->admittance, wp);
                control.smallSignalSolved(cv, *ac);
            }
            r.mho_re[i] = Y.real();
            r.mho_im[i] = Y.imag();
            r.Geleidbaarheid[i] = Y.real();
            r.Capaciteit[i] = omega_us > 0.0 ? Y.imag() / omega_us : NotANumber();
            r.een_op_C2[i] = 1.0 / (r.Capaciteit[i] * r.Capaciteit[i]);
            control.progress(Fmt("%s<Calculating C(V) at %f[w8p2e2] Hz from %f[p3] V to %f[p3] V: V = %f[p3] Volt",
                                 wp.frequency, start * vsign, stop * vsign, r.s.v_cell[i] * vsign));
        }
    } work(setup, control, result, factors, wp);
    work.start = start;
    work.stop = stop;

    // 9. Points.
    SweepPoints points;
    points.v = s.v_cell.data();
    points.n = n;
    points.startIndex = result.startIndex;
    points.stored = twoLeg ? stored : nullptr;
    points.V0 = V0;
    points.computed = &sweep.pointsComputed;
    points.sweep = "C(V)";
    points.voltageSign = setup.voltageSign;
    const SweepWalk walk = WalkSweepPoints(cv, solver, control, points, work);
    if (walk.failed == 1) VORNAErrorMessage(kFailureTitle, walk.failure);
    result.last = walk.last;
    result.meshFull = one.meshFull;
    result.meshFull.note(walk.meshFull);
    if (walk.answer != 1) {
        // Stopped or quit in the pause: nothing of the sweep is kept.
        Release(result);
        result.failed = walk.failed;
        return walk.answer;
    }
    result.nc = sweep.pointsComputed;
    result.failed = walk.failed;
    return 1;
}

void merge_IV_and_CV(int nIV, const double* iv_as, int nCV, const double* cv_as, int& count, std::vector<int>& index,
                     std::vector<int>& origin)
{
    nIV = iv_as != nullptr ? std::max(nIV, 0) : 0;
    nCV = cv_as != nullptr ? std::max(nCV, 0) : 0;
    index.assign(static_cast<std::size_t>(nIV + nCV), 0);
    origin.assign(static_cast<std::size_t>(nIV + nCV), 0);
    count = 0;
    if (nIV == 0) {
        for (int i = 0; i < nCV; ++i) {
            index[i] = i;
            origin[i] = 2;
        }
        count = nCV;
        return;
    }
    const std::vector<int> iv = ExchangeSortOrder(std::span<const double>(iv_as, static_cast<std::size_t>(nIV)));
    const std::vector<int> cvo = ExchangeSortOrder(std::span<const double>(cv_as, static_cast<std::size_t>(nCV)));
    double last = -1e99;
    auto take = [&](double v, int i, int from) {
        if (std::fabs(v - last) <= kSameVoltage) return;
        index[count] = i;
        origin[count] = from;
        ++count;
        last = v;
    };
    int a = 0, b = 0;
    while (a < nIV && b < nCV) {
        const double va = iv_as[iv[a]], vb = cv_as[cvo[b]];
        if (vb >= va) {
            take(va, iv[a], 1);
            ++a;
        } else {
            take(vb, cvo[b], 2);
            ++b;
        }
    }
    for (; a < nIV; ++a) take(iv_as[iv[a]], iv[a], 1);
    for (; b < nCV; ++b) take(cv_as[cvo[b]], cvo[b], 2);
}

void SortCVPoints(CVSweepResult& r, int m)
{
    if (m < 2) return;
    auto part = [m](std::vector<double>& a) { return std::span<double>(a.data(), static_cast<std::size_t>(m)); };
    SweepCurrents& s = r.s;
    const std::vector<int> order = ExchangeSortOrder(part(s.v_as));
    for (auto* a : {&s.v_as, &s.v_cell, &s.dcstroom, &s.left_contact_minority_current,
                    &s.right_contact_minority_current, &s.recdcstroom, &s.ifrdcstroom, &s.recSRH, &s.recRadiative,
                    &s.recAuger, &s.TotalRec, &s.TotalGen, &r.mho_re, &r.mho_im, &r.Capaciteit, &r.Geleidbaarheid,
                    &r.een_op_C2})
        ApplyOrder(part(*a), order);
}
