// VORNA - one-dimensional thin-film device simulator
#include "solver/step_ladder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/limits.h"
#include "model/physical_constants.h"
#include "physics/generation.h"
#include "solver/clamping.h"
#include "solver/coupled_iteration.h"
#include "solver/dc_driver.h"
#include "solver/gauge.h"
#include "solver/next_estimate.h"
#include "solver/offsets.h"
#include "solver/recdata.h"
#include "solver/solution_check.h"
#include "solver/terminations.h"
#include "solver/tunnel_common.h"
#include "solver/unknowns.h"

// Why the ways stand in this order:
// - Taught: what the device taught the calculation comes first. From the estimate that carries the
//   last step on, where it reached the states before: where a contact blocks one carrier, the
//   spread estimate puts a current of that carrier through the neutral absorber that the barrier
//   cannot pass, and the loops walk the absorber's potential and levels by their clamps for
//   hundreds of steps, while from the carried estimate they take a few. With the coupled scheme
//   where only it reached the states before: the separate loops cycle there. The coupled scheme
//   starts from the carried estimate too: its Newton steps converge only within their reach, and
//   the spread estimate leaves the absorber's levels a whole step's change away, which the scheme
//   walks by its clamps for tens of steps, re-meshing each half-solved state.
// - Settings: the settings' scheme from the estimate that spreads the step over the device.
// - Carried: the carried estimate, where nothing taught it yet.
// - CoupledFromBefore: the state before the step is a solution one step away. The wide clamps that
//   the first iterations of a loop allow (clampInitial) serve a first estimate far from any
//   solution; from an estimate within a step of one they throw the coupled Newton steps out of its
//   reach, so its clamps are final from the first step.
// - FromEnded, CoupledFromEnded: from where the failed solve ended, often near the solution.
// - Cold: below room temperature the levels move through energies the materials set (eV), which
//   are more kT the colder the device; clamps of the energy they stand for at room temperature let
//   the loops follow within their limit.
// - Sub-steps, then finer, with the settings' scheme, then the coupled one: where the separate
//   loops cycle, the coupled loop may take in parts a step it cannot take whole.
// The reaching settings put the offsets of u and v in the logistic form (both at most gamma): the
// exponential form puts the offset of u at e^(V/kT), which under some 0.8 V of reverse bias
// rounds the density an n-type contact holds, and from about 0.93 V on cannot represent it at all;
// the electron loop then repeats a step that does not change its variable until its limit (the
// holes of a p-type contact alike). A state reached so keeps the offsets it was solved with; the
// next estimate moves the state to the offsets of its settings again.

namespace {

constexpr int kReachSubSteps = 4;
constexpr int kReachFinerSubSteps = 16;

using enum LadderStage;

const std::array<LadderWay, kLadderWays> kLadder = {{
    {SolveWay::Taught, First, WaySettings::Taught, WayStart::Held, 0, WayTeaches::Nothing, true},
    {SolveWay::Settings, First, WaySettings::Own, WayStart::Fresh, 0, WayTeaches::Nothing, false},
    {SolveWay::Carried, Further, WaySettings::Taught, WayStart::Carried, 0, WayTeaches::Carried, false},
    {SolveWay::CoupledFromBefore, Further, WaySettings::CoupledFinal, WayStart::BeforeSpread, 0, WayTeaches::Coupled,
     true},
    {SolveWay::FromEnded, Further, WaySettings::Scheme, WayStart::Ended, 0, WayTeaches::Nothing, false},
    {SolveWay::CoupledFromEnded, Further, WaySettings::Coupled, WayStart::LastEnded, 0, WayTeaches::Coupled, false},
    {SolveWay::Cold, Further, WaySettings::ColdClamps, WayStart::BeforeBandGauge, 0, WayTeaches::Nothing, false},
    {SolveWay::SubSteps, Further, WaySettings::Scheme, WayStart::SubSteps, kReachSubSteps, WayTeaches::Nothing,
     false},
    {SolveWay::FinerSubSteps, Further, WaySettings::Scheme, WayStart::SubSteps, kReachFinerSubSteps,
     WayTeaches::Nothing, false},
    {SolveWay::CoupledSubSteps, Further, WaySettings::CoupledFinal, WayStart::SubSteps, kReachSubSteps,
     WayTeaches::Coupled, false},
    {SolveWay::CoupledFinerSubSteps, Further, WaySettings::CoupledFinal, WayStart::SubSteps, kReachFinerSubSteps,
     WayTeaches::Coupled, false},
}};

// Points cv at other settings for the lifetime of the scope.
class SettingsScope {
public:
    SettingsScope(CalculationVariables& cv, CalculationParameters* cp) : cv_(cv), kept_(cv.cp) { cv.cp = cp; }
    ~SettingsScope()
    {
        cv_.cp = kept_;
        PointRecordsAtSettings(cv_);
    }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;

private:
    CalculationVariables& cv_;
    CalculationParameters* kept_;
};

// While this lives, once failed() is called the step's solves take the device as one the coupled
// scheme does not reach: their separate loops keep a swing of the currents to themselves (going on,
// watched for a cycle) rather than ending to hand it to that scheme, which has just failed on this
// very step and would most likely fail on it again. What the calculation was taught before the step
// is back when this ends, and a coupled way that reached the step on its way sets it as always.
class CoupledFailedOnStep {
public:
    explicit CoupledFailedOnStep(TaughtRecord& taught) : taught_(taught), kept_(taught.coupledReaches) {}
    ~CoupledFailedOnStep() { taught_.coupledReaches = taught_.coupledReaches || kept_; }
    CoupledFailedOnStep(const CoupledFailedOnStep&) = delete;
    CoupledFailedOnStep& operator=(const CoupledFailedOnStep&) = delete;
    void failed() { taught_.coupledReaches = false; }

private:
    TaughtRecord& taught_;
    bool kept_;
};

bool finite_state(const CalculationVariables& cv)
{
    for (int i = 0; i < cv.mesh.n_points; ++i)
        if (!std::isfinite(cv.psi[i]) || !std::isfinite(cv.phi_n[i]) || !std::isfinite(cv.phi_p[i]) ||
            !std::isfinite(cv.u[i]) || !std::isfinite(cv.v[i]))
            return false;
    return true;
}

// cv back at a state kept, on the mesh it was kept on (TakeBackUnknowns), at the voltage V it was
// kept at, with the offsets it had.
void back_to(CalculationVariables& cv, const StateUnknowns& kept, double V)
{
    SetVoltage(cv, V);
    cv.u0 = kept.u0;
    cv.v0 = kept.v0;
    TakeBackUnknowns(cv, kept);
}

SolveReport solve_once(CalculationVariables& cv)
{
    SolveReport report = los_totaal_dc_stelsel_op_Gummel(cv);
    if (report.converged() && cv.iter_total == -1) report.outcome = SolveOutcome::IterationLimit;
    return report;
}

bool reached_or_timed_out(const SolveReport& r) { return r.converged() || r.outcome == SolveOutcome::TimeLimit; }

// A failure that taking the step further may mend: not one of the time limit or of a state that
// was never solved.
bool worth_reaching(const SolveReport& r)
{
    return r.outcome == SolveOutcome::IterationLimit || r.outcome == SolveOutcome::CurrentCycle ||
           r.outcome == SolveOutcome::LoopFailed || r.outcome == SolveOutcome::NotASolution;
}

unsigned bit(SolveWay way) { return 1u << unsigned(way); }

// One stage of the ladder on one step, set as the stage starts.
struct StageRun {
    // The settings its ways start from (not owned): the state's own in the first stage, the reaching
    // settings as formed (StepRun::reaching) in the stage that takes the step further. Their scheme
    // and clamp ramp are those a way of WaySettings::Scheme solves with.
    const ConvergenceParameters* base = nullptr;
    WayConditions conditions;  // which of its ways apply
    bool tried = false;        // a way of the stage was tried: the next one starts afresh
};

// One run of the ladder on one step.
struct StepRun {
    CalculationVariables& cv;
    TaughtRecord& taught;         // what the device taught the calculation, which the step adds to
    const StateUnknowns& before;  // the state the step set out from, solved at V1
    double V1, V2;
    StateUnknowns ended;          // the state the failed first solve ended on
    SolveReport failed;           // the first solve's report
    SolveReport last;             // the reports of the ways taken further, followed
    MeshFull wayFull;             // where the mesh was full on the way under way
    unsigned tried = 0;           // the ways tried on the step, one bit each (SolveWay)
    // The reaching settings as formed, before a way of the stage that takes the step further
    // changed them: the state's own with terminations one tightening tighter and the offsets of u
    // and v in the logistic form.
    ConvergenceParameters reaching;
    StageRun stage;
};

// The hold on cp, the settings `way` solves with, under which its re-mesh carries the quasi-Fermi
// levels: those of the cold way, whose levels move by hundreds of kT. None for the other ways.
SolveHolds* levels_carried(const LadderWay& way, CalculationParameters& cp)
{
    return way.settings == WaySettings::ColdClamps ? &cp.holds : nullptr;
}

// The settings of `way` on cp, from the stage's settings.
void set_way_settings(StepRun& run, const LadderWay& way, CalculationParameters& cp)
{
    ConvergenceParameters& c = cp.convergence;
    c = *run.stage.base;
    switch (way.settings) {
    case WaySettings::Own: break;
    case WaySettings::Taught:
        if (run.taught.coupledReaches) {
            c.iterationMethod = ITERATION_COUPLED;
            c.clampRamp = 0;
        }
        break;
    case WaySettings::CoupledFinal:
        c.iterationMethod = ITERATION_COUPLED;
        c.clampRamp = 0;
        break;
    case WaySettings::Scheme: break;
    case WaySettings::Coupled: c.iterationMethod = ITERATION_COUPLED; break;
    case WaySettings::ColdClamps: {
        const double widen = kThermalEnergy300 / cp.kT;
        c.clamp_psi *= widen;
        c.clamp_n *= widen;
        c.clamp_p *= widen;
        break;
    }
    }
}

// cv at the start of `way`; false where the way has none (the carried estimate cannot be formed).
bool start_way(StepRun& run, const LadderWay& way)
{
    CalculationVariables& cv = run.cv;
    const double V1 = run.V1, V2 = run.V2;
    switch (way.start) {
    case WayStart::Held: return true;
    case WayStart::Fresh:
        if (!run.stage.tried) return true;
        back_to(cv, run.before, V1);
        if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
        break;
    case WayStart::Carried:
        back_to(cv, run.before, V1);
        if (!CarriedEstimate(cv, run.before, V1, V2)) return false;
        break;
    case WayStart::BeforeSpread:
        back_to(cv, run.before, V1);
        volgende_schatting(cv, V2, V2 - V1);
        break;
    case WayStart::Ended:
        back_to(cv, run.ended, V2);
        // The failed solve's mesh goes on with the state it ended on.
        run.wayFull = run.failed.meshFull;
        [[fallthrough]];
    case WayStart::LastEnded:
        if (finite_state(cv)) {
            ExpressCarriersInSettingsOffsets(cv);
        } else {
            back_to(cv, run.before, V1);
            volgende_schatting(cv, V2, V2 - V1);
        }
        break;
    case WayStart::BeforeBandGauge:
        back_to(cv, run.before, V1);
        if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
        ExpressInGauge(cv, BandGauge(cv));
        break;
    case WayStart::SubSteps:
        // A way that starts again from the state before the step leaves behind the meshes of the
        // ways before it: the state it reaches reports where its own solves found the mesh full.
        back_to(cv, run.before, V1);
        run.wayFull = MeshFull{};
        break;
    }
    cv.iter_total = 0;
    return true;
}

// The solves of `way` from its start: one, or the step in equal sub-steps, which stop at the first
// that fails. `stalled`: the first sub-step failed, which says that finer ones will not help either.
SolveReport solve_way(StepRun& run, const LadderWay& way, bool& stalled)
{
    CalculationVariables& cv = run.cv;
    stalled = false;
    if (way.subSteps == 0) return solve_once(cv);
    const double dV = (run.V2 - run.V1) / way.subSteps;
    SolveReport r;
    for (int k = 1; k <= way.subSteps; ++k) {
        volgende_schatting(cv, run.V1 + (run.V2 - run.V1) * k / way.subSteps, dV);
        r = solve_once(cv);
        if (k < way.subSteps && r.converged()) {
            // The sub-steps before the last are followed in the stage's report as they go.
            run.last = Followed(run.last, r);
            run.wayFull.note(r.meshFull);
            continue;
        }
        stalled = !r.converged() && k == 1;
        break;
    }
    return r;
}

void teach(StepRun& run, const LadderWay& way)
{
    if (way.teaches == WayTeaches::Carried) run.taught.extrapolationReaches = true;
    if (way.teaches == WayTeaches::Coupled && run.cv.cp->convergence.iterationMethod == ITERATION_COUPLED &&
        run.stage.base->iterationMethod != ITERATION_COUPLED)
        run.taught.coupledReaches = true;
}

WayConditions conditions_of(const StepRun& run, bool carriedFormed)
{
    const CalculationVariables& cv = run.cv;
    WayConditions c;
    c.step = run.V1 != run.V2;
    c.taughtCarried = run.taught.extrapolationReaches;
    c.taughtCoupled = run.taught.coupledReaches;
    c.carriedFormed = carriedFormed;
    c.settingsCoupled = run.stage.base->iterationMethod == ITERATION_COUPLED;
    c.belowRoom = kThermalEnergy300 / cv.cp->kT > 1.0;
    return c;
}

// The first stage: the report of the last way solved (a way before it is a try whose failure the
// next way replaces). `only`: the one way to run, whatever the conditions say.
SolveReport first_stage(StepRun& run, std::optional<SolveWay> only)
{
    CalculationVariables& cv = run.cv;
    run.stage = StageRun{&cv.cp->convergence, WayConditions{}, false};
    const bool taught = run.taught.extrapolationReaches || run.taught.coupledReaches;
    const bool carried = (!only || *only == SolveWay::Taught) && taught && run.V2 != run.V1 &&
                         CarriedEstimate(cv, run.before, run.V1, run.V2);
    run.stage.conditions = conditions_of(run, carried);
    CoupledFailedOnStep coupled(run.taught);
    SolveReport report;
    for (const LadderWay& way : kLadder) {
        if (way.stage != First) continue;
        if (only ? way.way != *only : !WayApplies(way.way, run.stage.conditions)) continue;
        // A way that another may follow (one with settings of its own) leaves its loops' failures to
        // the stepping to report.
        const bool followed = way.settings != WaySettings::Own;
        const SolveHoldScope unreported(followed ? &cv.cp->holds : nullptr, SolveHold::AttemptsUnreported);
        // On a voltage step the coupled scheme the device taught is tried alone: the settings' way
        // follows it from the state before the step. At a fixed voltage the held state is the only
        // start the first solve has, and the separate loops may still take a failed coupled
        // iteration further from it.
        const bool alone = way.settings == WaySettings::Taught && run.taught.coupledReaches && run.V1 != run.V2;
        const SolveHoldScope coupledAlone(alone ? &cv.cp->holds : nullptr, SolveHold::CoupledAlone);
        std::unique_ptr<CalculationParameters> own;
        std::optional<SettingsScope> scope;
        if (followed) {
            own = std::make_unique<CalculationParameters>(*cv.cp);
            set_way_settings(run, way, *own);
            scope.emplace(cv, own.get());
        }
        const SolveHoldScope levels(levels_carried(way, *cv.cp), SolveHold::RemeshCarriesLevels);
        // The taught way tells a failure of the coupled scheme where it ran that scheme as taught.
        const bool coupledTaught = way.settings != WaySettings::Taught || run.taught.coupledReaches;
        start_way(run, way);
        bool stalled = false;
        report = solve_way(run, way, stalled);
        run.stage.tried = true;
        run.tried |= bit(way.way);
        report.way = way.way;
        if (reached_or_timed_out(report)) break;
        if (way.tellsCoupledFailed && coupledTaught) coupled.failed();
    }
    report.waysTried = run.tried;
    return report;
}

// The ways that take a failed first solve further, with the reaching settings: the report of the
// first that converged, else of the last tried. `only`: the one way to run.
SolveReport further_stage(StepRun& run, std::optional<SolveWay> only)
{
    CalculationVariables& cv = run.cv;
    // Each way is a try that another may follow: a failure of its loops is the stepping's to report,
    // once none reached the state.
    const SolveHoldScope unreported(&cv.cp->holds, SolveHold::AttemptsUnreported);
    auto reach = std::make_unique<CalculationParameters>(*cv.cp);
    reach->convergence.uvDefinition = 0;
    TightenAll(reach->convergence);
    run.reaching = reach->convergence;
    run.stage = StageRun{&run.reaching, WayConditions{}, false};
    SettingsScope scope(cv, reach.get());
    CoupledFailedOnStep coupled(run.taught);
    run.last = run.failed;
    run.wayFull = MeshFull{};
    run.stage.conditions = conditions_of(run, false);
    for (const LadderWay& way : kLadder) {
        if (way.stage != Further) continue;
        if (only ? way.way != *only : !WayApplies(way.way, run.stage.conditions)) continue;
        set_way_settings(run, way, *reach);
        const SolveHoldScope levels(levels_carried(way, *reach), SolveHold::RemeshCarriesLevels);
        if (!start_way(run, way)) continue;
        bool stalled = false;
        const SolveReport r = solve_way(run, way, stalled);
        run.stage.tried = true;
        run.tried |= bit(way.way);
        run.last = Followed(run.last, r);
        run.wayFull.note(r.meshFull);
        run.last.waysTried = run.tried;
        if (r.converged()) {
            teach(run, way);
            SolveReport reached = run.last;
            reached.meshFull = run.wayFull;
            reached.way = way.way;
            return reached;
        }
        if (r.outcome == SolveOutcome::TimeLimit) break;
        if (way.tellsCoupledFailed) coupled.failed();
        if (stalled) {
            if (way.settings == WaySettings::Scheme) run.stage.conditions.stalledScheme = true;
            else run.stage.conditions.stalledCoupled = true;
        }
    }
    return run.last;
}

// The step from V1 (the state `before`) to V2 failed with `failed`, leaving cv as the solve ended:
// taken further. When no way reaches it, the step fails as it did, on the state its solve ended
// on, with the ways tried.
SolveReport take_step_further(StepRun& run, std::optional<SolveWay> only)
{
    CalculationVariables& cv = run.cv;
    KeepUnknowns(cv, run.ended);
    const SolveReport reached = further_stage(run, only);
    if (reached.converged() || reached.outcome == SolveOutcome::TimeLimit) return reached;
    back_to(cv, run.ended, run.V2);
    cv.iter_total = -1;
    SolveReport report = run.failed;
    report.solves = reached.solves;
    report.meshFull = reached.meshFull;
    report.way = SolveWay::None;
    report.waysTried = run.tried;
    return report;
}

}  // namespace

namespace {

// Why carrier `electrons` (else holes) of layer l cannot be represented, its density factor zero at
// point i.
std::string factor_below_doubles(const CalculationVariables& cv, bool electrons, int l, int i)
{
    const CalculationParameters& cp = *cv.cp;
    const double edge = (cp.Fi_m_left - cv.mat.chi_x[i] - (electrons ? 0.0 : cv.mat.Eg_x[i])) / cp.kT;
    return fmt::format("The {} density factor of layer {} at x = {:.6g} um is below the smallest "
                       "double at kT = {:.5g} eV: the {} band edge lies {:.0f} kT from the left "
                       "contact's Fermi level. The {} that light or a bias brings into the layer "
                       "cannot be represented at this temperature, and the {} continuity equation "
                       "there cannot be solved; a higher temperature brings the layer within range.",
                       electrons ? "electron" : "hole", l + 1, cv.mesh.x_um[i], cp.kT,
                       electrons ? "conduction" : "valence", std::fabs(edge), electrons ? "electrons" : "holes",
                       electrons ? "electron" : "hole");
}

}  // namespace

// At low temperature a wide-gap layer's band edge lies more than some 745 kT from the left
// contact's Fermi level, and the carriers that light or a bias brings there cannot be represented.
// The departure of the row is judged where it lies in the layer or at its interface. Where it lies
// elsewhere, a layer whose factor is zero at a point the light generates in is named: the carriers
// made there have no density to be held in, and the solve fails wherever its rows lose them.
std::string UnrepresentableCarriers(const CalculationVariables& cv, const SolutionCheck& check)
{
    const int layers = std::clamp(cv.mesh.n_layers, 0, MAX_LAYERS);
    for (const SolutionEquation equation : {SolutionEquation::Electrons, SolutionEquation::Holes}) {
        const int e = int(equation);
        const RowDeparture& row = check.rows[e];
        if (row.point < 0 || row.departure <= EquationTolerance(e)) continue;
        const bool electrons = equation == SolutionEquation::Electrons;
        const PointValues& factor = electrons ? cv.mat.n_coef_x : cv.mat.p_coef_x;
        for (int l = 0; l < layers; ++l) {
            // The row's layer, and both layers of an interface it lies at.
            if (row.point < cv.mesh.first_point[l] - 1 || row.point > cv.mesh.last_point[l] + 1) continue;
            for (int i = cv.mesh.first_point[l]; i <= cv.mesh.last_point[l]; ++i)
                if (factor[i] == 0.0) return factor_below_doubles(cv, electrons, l, i);
        }
    }
    if (!cv.gp) return {};
    std::array<double, MAX_MESH_POINTS> boxes;
    const double* G = RowGeneration(cv, *cv.gp, boxes);
    for (const SolutionEquation equation : {SolutionEquation::Electrons, SolutionEquation::Holes}) {
        const int e = int(equation);
        if (check.rows[e].point < 0 || check.rows[e].departure <= EquationTolerance(e)) continue;
        const bool electrons = equation == SolutionEquation::Electrons;
        const PointValues& factor = electrons ? cv.mat.n_coef_x : cv.mat.p_coef_x;
        for (int l = 0; l < layers; ++l)
            for (int i = cv.mesh.first_point[l]; i <= cv.mesh.last_point[l]; ++i)
                if (factor[i] == 0.0 && G[i] > 0.0) return factor_below_doubles(cv, electrons, l, i);
    }
    return {};
}

namespace {

// Where a lit state was not reached and the band edges of the device lie further apart than the
// doubles hold about any one reference, why: under light the electrons' quasi-Fermi level rises
// towards the conduction band and the holes' falls towards the valence band, and the carrier
// variables are e to those levels about one reference (the gauge), each within e^709: a wide-gap
// window beside a narrower absorber lit at some 40 K puts the two some 1400 kT apart. Empty where
// the band edges lie within the doubles' reach.
std::string bands_beyond_doubles(const CalculationVariables& cv)
{
    const BandEdges e = FurthestBandEdges(cv);
    const double span = e.highestConduction - e.lowestValence;
    if (e.valencePoint < 0 || !(span > 2.0 * kLargestCarrierLevel)) return {};
    const int n = e.conductionPoint, p = e.valencePoint;
    return fmt::format("The electrons of layer {} at x = {:.6g} um and the holes of layer {} at x = {:.6g} um have "
                       "band edges {:.0f} kT apart at kT = {:.5g} eV, beyond the {:.0f} kT the solver holds about "
                       "one reference (e^{:.0f} either way). Under light their quasi-Fermi levels come near those "
                       "edges, and the electrons and holes cannot all be represented at this temperature: the "
                       "continuity equations cannot be solved; a higher temperature brings the device within range.",
                       tunnel::layer_of(cv, n) + 1, cv.mesh.x_um[n], tunnel::layer_of(cv, p) + 1, cv.mesh.x_um[p],
                       span, cv.cp->kT, 2.0 * kLargestCarrierLevel, kLargestCarrierLevel);
}

SolveReport run_ladder(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2,
                       std::optional<SolveWay> only)
{
    StepRun run{cv, Taught(cv), before, V1, V2};
    const bool further = only && *only != SolveWay::Taught && *only != SolveWay::Settings;
    if (!further) {
        SolveReport report = first_stage(run, only);
        if (only || !worth_reaching(report) || cv.cp->holds.on(SolveHold::FirstStageOnly)) return report;
        run.failed = report;
    } else {
        // A way of the second stage alone starts where a failed first solve would have left the
        // state: on the spread estimate.
        back_to(cv, before, V1);
        if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
        run.failed.outcome = SolveOutcome::IterationLimit;
    }
    return take_step_further(run, only);
}

}  // namespace

const std::array<LadderWay, kLadderWays>& StepLadder() { return kLadder; }

bool WayApplies(SolveWay way, const WayConditions& c)
{
    switch (way) {
    case SolveWay::Taught: return c.carriedFormed || (c.taughtCoupled && !c.settingsCoupled);
    case SolveWay::Settings: return true;
    case SolveWay::Carried: return c.step && !c.taughtCarried;
    case SolveWay::CoupledFromBefore:
    case SolveWay::FromEnded: return true;
    case SolveWay::CoupledFromEnded: return !c.settingsCoupled;
    case SolveWay::Cold: return c.belowRoom;
    case SolveWay::SubSteps:
    case SolveWay::FinerSubSteps: return c.step && !c.stalledScheme;
    case SolveWay::CoupledSubSteps:
    case SolveWay::CoupledFinerSubSteps: return c.step && !c.stalledCoupled;
    case SolveWay::None: return false;
    }
    return false;
}

SolveReport SolveStepByLadder(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2)
{
    return run_ladder(cv, before, V1, V2, std::nullopt);
}

SolveReport SolveStepByWay(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2, SolveWay way)
{
    back_to(cv, before, V1);
    if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
    return run_ladder(cv, before, V1, V2, way);
}

SolveReport SolveTakenFurther(CalculationVariables& cv)
{
    StateUnknowns before;
    KeepUnknowns(cv, before);
    SolveReport report = SolveStepByLadder(cv, before, cv.V, cv.V);
    if (!report.converged() && !cv.cp->holds.on(SolveHold::AttemptsUnreported)) {
        std::string why = UnrepresentableCarriers(cv, report.check);
        if (why.empty()) why = bands_beyond_doubles(cv);
        if (!why.empty()) VORNAErrorMessage("Error in onder_belichting()", why);
    }
    return report;
}
