// VORNA - one-dimensional thin-film device simulator
#include "solver/voltage_stepping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "model/errors.h"
#include "model/limits.h"
#include "model/calcrecords.h"
#include "model/physical_constants.h"
#include "solver/bias_span.h"
#include "solver/clamping.h"
#include "solver/coupled_iteration.h"
#include "solver/dc_driver.h"
#include "solver/gauge.h"
#include "solver/offsets.h"
#include "solver/psivar.h"
#include "solver/recdata.h"
#include "solver/remesh.h"
#include "solver/solution_check.h"
#include "solver/solver_constants.h"
#include "solver/terminations.h"
#include "solver/tunnel_common.h"
#include "solver/unknowns.h"


namespace {

void set_voltage(CalculationVariables& cv, double V)
{
    cv.V = V;
    cv.V_norm = V / cv.cp->Vt;
    cv.exp_V = std::exp(cv.V_norm);
}

void set_boundary_potentials(CalculationVariables& cv, double V)
{
    const int N = cv.mesh.n_points;
    cv.psi[0] = ContactPotential(cv, V, false);
    cv.psi[N - 1] = ContactPotential(cv, V, true);
}

// The carrier variables are e^phi_n and e^-phi_p: an estimate keeps the levels where those are
// still numbers (kLargestCarrierLevel). An estimate extrapolated far in reverse bias may put a
// wide-gap layer's minority level a few kT beyond, where the state it solves to may lie within.
double electron_level(double level) { return std::min(level, kLargestCarrierLevel); }
double hole_level(double level) { return std::max(level, -kLargestCarrierLevel); }

// Position of point i as a fraction of the device, 0 at the left contact and 1 at the right.
double ramp(const CalculationVariables& cv, int i)
{
    const double* x = cv.mesh.x.data();
    const int N = cv.mesh.n_points;
    return (x[i] - x[0]) / (x[N - 1] - x[0]);
}

// The electron quasi-Fermi levels of the older estimates: ln(u + an) with the offset of the
// previous voltage, shifted by dV where the step moves them (see volgende_schatting_VORNA1).
void shift_electron_levels(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> F;
    for (int i = 0; i < N; ++i) F[i] = std::log(cv.u[i] + cv.u0);
    const double a = std::fabs(V / cv.cp->Vt);
    const double s = dV / cv.cp->Vt;
    const bool away = (dV > 0.0 && V > 0.0) || (dV < 0.0 && V < 0.0);
    const bool towards = (dV < 0.0 && V > 0.0) || (dV > 0.0 && V < 0.0);
    for (int i = 0; i < N; ++i) {
        const double f = std::fabs(F[i]);
        if ((away && f < a) || (towards && f > a)) F[i] += s;
    }
    set_voltage(cv, V);
    const double v0 = cv.v0;
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        cv.phi_n[i] = electron_level(F[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
    }
    // The hole levels stay; their variable follows a change of its offset (a state taken further
    // in other offsets than its settings' comes back with its own).
    if (cv.v0 != v0)
        for (int i = 0; i < N; ++i) cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
}

}  // namespace

void volgende_schatting_VORNA_MOST_RECENT(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return;
    set_voltage(cv, V);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        const double delta = (dV / cv.cp->Vt) * ramp(cv, i);
        cv.psi[i] -= delta;
        cv.phi_n[i] = electron_level(cv.phi_n[i] + delta);
        cv.phi_p[i] = hole_level(cv.phi_p[i] + delta);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    set_boundary_potentials(cv, V);
    update_psivar(cv);
}

void volgende_schatting_VORNA1(CalculationVariables& cv, double V, double dV)
{
    if (cv.mesh.n_points < 2) return;
    set_boundary_potentials(cv, V);
    update_psivar(cv);
    shift_electron_levels(cv, V, dV);
}

void volgende_schatting_VORNA20(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return;
    cv.psi[0] = ContactPotential(cv, cv.V, false);
    for (int i = 0; i < N; ++i) cv.psi[i] -= ramp(cv, i) * dV / cv.cp->kT;
    volgende_schatting_VORNA1(cv, V, dV);
}

void volgende_schatting(CalculationVariables& cv, double V, double dV)
{
    // The state goes to the gauge of the bias it is taken to first: each estimate below moves it
    // within that gauge.
    if (cv.mesh.n_points >= 2) ExpressInGauge(cv, GaugeFor(cv, V));
    const int version = cv.cp->settings.estimateVersion;
    if (version == 0) volgende_schatting_VORNA_MOST_RECENT(cv, V, dV);
    else if (version == 20) volgende_schatting_VORNA20(cv, V, dV);
    else volgende_schatting_VORNA1(cv, V, dV);
}

namespace {

// Where a sub-step of the voltage stepping fails, the step is taken further before the failure
// stands, in the order below (a failed solve does not say that the state has no solution: a loop
// can stall on the rounding of its variables, stop short on a state that is not one, or fall into
// a cycle of states, as the separate loops do where a blocking contact takes the voltage):
// 0. from the estimate that carries the last step's change of the state on (extrapolate), in the
//    scheme of a first solve: past the open-circuit voltage of a CdTe cell whose back contact blocks
//    holes by 0.8 eV, the estimate that spreads the step over the device puts tens of A/cm2 of hole
//    current through the neutral absorber, and the loops walk the absorber's potential and levels
//    by their clamps for hundreds of steps (re-meshing on the way until the mesh is full), while
//    from the carried estimate the coupled loop takes one or two steps;
// 1. from the state before the step, on its own mesh, with the fully coupled scheme, its clamps at
//    their final values from the first step;
// 2. from the state the failed solve ended on, when it is finite, with the reaching settings;
// 3. from there (or from the state before the step) with the fully coupled scheme;
// 4. from the state before the step in kReachSubSteps smaller steps, then kReachFinerSubSteps;
// 5. the same with the fully coupled scheme, its clamps final from the first step: where the
//    separate loops cycle, the coupled loop may take in parts a step it cannot take whole (a lit
//    CIGS cell whose back contact blocks holes by 0.65 eV, at 250 K and 1 V, far past its Voc).
// The state before the step is a solution one step away: the wide clamps that the first
// iterations of a loop allow (clampInitial) serve a first estimate far from any solution, and from
// an estimate within a step of one they throw the coupled Newton steps out of reach of it (a CIGS
// cell whose back contact blocks holes, past its open-circuit voltage, where the separate loops
// cycle and the coupled ones from the estimate with the wide clamps wander until the mesh is full).
// The reaching settings are the state's own with terminations one tightening tighter and
// the offsets of u and v in the logistic form (both at most gamma). The exponential form puts the
// offset of u at e^(V/kT): under a reverse bias of 0.8 V (31 kT) its rounding is 6e-3 of a
// density e^Fn = 1, where an n-type contact holds the electrons, and from about 0.93 V on it
// cannot represent that density at all; the electron loop then repeats a step that does not
// change its variable until its limit. The holes of a p-type contact alike, since the offset of
// v stays at gamma while e^-Fp falls to e^(-V/kT). A state reached so keeps the offsets it was
// solved with (u + u0 = e^Fn whatever u0 is); the next estimate moves the state to the offsets of
// its settings again.
constexpr int kReachSubSteps = 4;
constexpr int kReachFinerSubSteps = 16;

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
    set_voltage(cv, V);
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

// A solve of the estimate cv holds that another may follow (its loops' failures are the stepping's
// to report): with the settings' scheme, or with the coupled one (its clamps final from the first
// step, as it reached the states before) on a device only that scheme reached.
SolveReport attempt(CalculationVariables& cv)
{
    auto settings = std::make_unique<CalculationParameters>(*cv.cp);
    if (cv.coupledReaches) {
        settings->convergence.iterationMethod = ITERATION_COUPLED;
        settings->convergence.clampRamp = 0;
    }
    ++settings->attemptsUnreported;
    SettingsScope scope(cv, settings.get());
    return solve_once(cv);
}

bool reached_or_timed_out(const SolveReport& r) { return r.converged() || r.outcome == SolveOutcome::TimeLimit; }

// While this lives, once failed() is called on a state where band-to-band tunnelling carries a rate,
// the step's solves take the device as one the coupled scheme does not reach: their separate loops
// keep a swing of the currents to themselves (going on, watched for a cycle) rather than ending to
// hand it to that scheme, which has just failed on this very step. The tandem in the dark whose
// tunnel junction holds a dense defect swings at 1.45 V on the mesh it holds there, where the
// coupled step overshoots across the junction (NextStepPart); the separate loops, left to go on,
// reach the state. Elsewhere the hand-over stands: on a CdTe cell whose back contact blocks holes,
// which the coupled scheme reaches at other steps, loops that go on cost 2.7 times the sweep before
// the coupled ways after them succeed. What the device's earlier states told is back when this
// ends, and a coupled way that reached the step on its way sets it as always.
class CoupledFailedOnStep {
public:
    explicit CoupledFailedOnStep(CalculationVariables& cv) : cv_(cv), kept_(cv.coupledReaches) {}
    ~CoupledFailedOnStep() { cv_.coupledReaches = cv_.coupledReaches || kept_; }
    CoupledFailedOnStep(const CoupledFailedOnStep&) = delete;
    CoupledFailedOnStep& operator=(const CoupledFailedOnStep&) = delete;
    void failed()
    {
        if (BandToBandRates(cv_)) cv_.coupledReaches = false;
    }

private:
    CalculationVariables& cv_;
    bool kept_;
};

}  // namespace

// The last step a voltage stepping took: the state it set out from, at V0, and the voltage V1 it
// reached.
struct BiasStep {
    StateUnknowns from;
    double V0 = 0.0, V1 = 0.0;
    std::vector<double> start;   // the carried estimate's working space: the start on the present mesh
};

namespace {

// Two voltages of a stepping are one where they differ by less than this (V).
constexpr double kSameVoltage = 1e-9;

// cv reached V2 from V1 (the state `before`, whose unknowns it takes over): the step is kept with
// the state for the estimate of the next.
void keep_step(CalculationVariables& cv, StateUnknowns& before, double V1, double V2)
{
    if (!cv.lastStep.step) cv.lastStep.step = std::make_shared<BiasStep>();
    BiasStep& s = *cv.lastStep.step;
    std::swap(s.from.mesh, before.mesh);
    std::swap(s.from.psi, before.psi);
    std::swap(s.from.u, before.u);
    std::swap(s.from.v, before.v);
    std::swap(s.from.phi_n, before.phi_n);
    std::swap(s.from.phi_p, before.phi_p);
    s.from.u0 = before.u0;
    s.from.v0 = before.v0;
    s.from.gauge = before.gauge;
    s.V0 = V1;
    s.V1 = V2;
}

// The estimate at V2 of the step from V1 (cv's state `before`, on cv's mesh) that carries the last
// step's change of the state on: each of the potential and the quasi-Fermi levels moved by
// (V2 - V1) / (V1 - V0) of what the last step from V0 moved it, its start carried onto the present
// mesh as a re-mesh carries a state. Where a contact that blocks one carrier takes each further volt,
// the last step tells where the volt goes, which no spread over the device does. False, with cv as
// it was, where the last step did not end at V1, went the other way, or was shorter than this one.
bool extrapolate(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2)
{
    BiasStep* last = cv.lastStep.step.get();
    if (last == nullptr || !last->from.mesh || std::fabs(last->V1 - V1) > kSameVoltage) return false;
    const double f = (V2 - V1) / (V1 - last->V0);
    if (!(f > 0.0 && f <= 1.0 + kSameVoltage)) return false;
    const int n = cv.mesh.n_points;
    const int layers = std::clamp(cv.mesh.n_layers, 1, MAX_LAYERS);
    std::vector<double>& start = last->start;
    start.resize(n);
    const std::vector<double>* from[] = {&last->from.psi, &last->from.phi_n, &last->from.phi_p};
    const std::vector<double>* at[] = {&before.psi, &before.phi_n, &before.phi_p};
    PointValues* to[] = {&cv.psi, &cv.phi_n, &cv.phi_p};
    // The last step's start in this state's reference: the potential held is lowered by the
    // gauge and the levels raised, so a state held in another gauge is moved by the difference.
    const double shift = last->from.gauge - before.gauge;
    const double moved[] = {shift, -shift, -shift};
    // The estimate in the gauge cv is held in, which the estimate of the step before this one may
    // have moved it to from the state's own.
    const double into = cv.gauge - before.gauge;
    const double held[] = {-into, into, into};
    for (int k = 0; k < 3; ++k) {
        InterpolateAndCopy(start.data(), from[k]->data(), cv.mesh, *last->from.mesh, layers);
        for (int i = 0; i < n; ++i) (*to[k])[i] = (*at[k])[i] + f * ((*at[k])[i] - (start[i] + moved[k]));
        if (into != 0.0)
            for (int i = 0; i < n; ++i) (*to[k])[i] += held[k];
    }
    set_voltage(cv, V2);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < n; ++i) {
        cv.phi_n[i] = electron_level(cv.phi_n[i]);
        cv.phi_p[i] = hole_level(cv.phi_p[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    set_boundary_potentials(cv, V2);
    update_psivar(cv);
    return true;
}

// The first solve of a step from the estimate cv holds (`before` the state the step set out from at
// V1): with the settings' scheme; on a device the estimate carrying the last step on reached, from
// that estimate first; on a device only the coupled scheme reached, with that scheme first. Where a
// first try fails, the settings' scheme from a fresh estimate.
SolveReport first_solve(CalculationVariables& cv, const StateUnknowns& before, double V1)
{
    const double V2 = cv.V;
    const bool carried = cv.extrapolationReaches && V2 != V1 && extrapolate(cv, before, V1, V2);
    if (!carried && (!cv.coupledReaches || cv.cp->convergence.iterationMethod == ITERATION_COUPLED))
        return solve_once(cv);
    CoupledFailedOnStep coupled(cv);
    if (const SolveReport report = attempt(cv); reached_or_timed_out(report)) return report;
    // The attempt was the coupled scheme's where that scheme reaches the device (attempt).
    if (cv.coupledReaches) coupled.failed();
    back_to(cv, before, V1);
    if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
    cv.iter_total = 0;
    return solve_once(cv);
}

// A failure that taking the step further may mend: not one of the time limit or of a state that
// was never solved.
bool worth_reaching(const SolveReport& r)
{
    return r.outcome == SolveOutcome::IterationLimit || r.outcome == SolveOutcome::CurrentCycle ||
           r.outcome == SolveOutcome::LoopFailed || r.outcome == SolveOutcome::NotASolution;
}

// Below room temperature the levels move through energies the materials set (eV), which are more
// kT the colder the device: under light a wide-gap window's minority level rises some 650 kT from
// the dark state at 60 K, and at the clamps' 0.5 kT a step its loop cannot reach within its limit.
// This way solves the step once more from the state before it with the clamps of the same energy as
// at room temperature (times 300 K / T), its state first held in the gauge that keeps every level
// between the bands within the doubles (BandGauge), with the settings' scheme; a re-mesh on the
// way carries the levels, which move by hundreds of kT (remeshCarriesLevels). False, with the
// settings `c` as they were, where the device is not below room temperature or the solve failed.
template <class Reached>
bool cold_way(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2, ConvergenceParameters& c,
              int scheme, int ramp, Reached&& reached)
{
    const double widen = kThermalEnergy300 / cv.cp->kT;
    if (!(widen > 1.0)) return false;
    ++cv.cp->remeshCarriesLevels;
    const ConvergenceParameters kept = c;
    c.iterationMethod = scheme;
    c.clampRamp = ramp;
    c.clamp_psi *= widen;
    c.clamp_n *= widen;
    c.clamp_p *= widen;
    back_to(cv, before, V1);
    if (V2 != V1) volgende_schatting(cv, V2, V2 - V1);
    ExpressInGauge(cv, BandGauge(cv));
    cv.iter_total = 0;
    const bool solved = reached(solve_once(cv));
    c = kept;
    --cv.cp->remeshCarriesLevels;
    return solved;
}

// The ways of reaching the state at V2 above; `ended` is the state the failed solve left: the
// report of the first that converged, else of the last tried. A way that starts again from the
// state before the step, on its own mesh, leaves behind the meshes of the ways before it: the
// state it reaches reports where its own solves found the mesh full, not where a way taken back
// did.
SolveReport reach(CalculationVariables& cv, const StateUnknowns& before, const StateUnknowns& ended, double V1,
                  double V2, const SolveReport& failed)
{
    auto reach = std::make_unique<CalculationParameters>(*cv.cp);
    ConvergenceParameters& c = reach->convergence;
    c.uvDefinition = 0;
    TightenAll(c);
    const int scheme = c.iterationMethod;
    // Each way is an attempt that another may follow: a failure of its loops is the stepping's to
    // report, once none reached the state.
    ++reach->attemptsUnreported;
    SettingsScope scope(cv, reach.get());
    CoupledFailedOnStep coupled_failed(cv);
    SolveReport last = failed;
    MeshFull wayFull;   // where the mesh was full on the way under way
    auto reached = [&](const SolveReport& r) {
        last = Followed(last, r);
        wayFull.note(r.meshFull);
        return r.converged();
    };
    const auto by_way = [&] {
        SolveReport r = last;
        r.meshFull = wayFull;
        return r;
    };
    const auto timed_out = [&] { return last.outcome == SolveOutcome::TimeLimit; };
    // A state that only the coupled scheme reached tells the solves after it to start with it.
    const auto coupled_reached = [&] {
        if (c.iterationMethod == ITERATION_COUPLED && scheme != ITERATION_COUPLED) cv.coupledReaches = true;
        return by_way();
    };

    // 0. From the estimate that carries the last step on, in the scheme of a first solve.
    if (!cv.extrapolationReaches && V1 != V2) {
        back_to(cv, before, V1);
        if (extrapolate(cv, before, V1, V2)) {
            cv.iter_total = 0;
            if (reached(attempt(cv))) {
                cv.extrapolationReaches = true;
                return by_way();
            }
            if (timed_out()) return last;
        }
    }

    // 1. Coupled from the state before the step, the clamps final from the first step.
    c.iterationMethod = ITERATION_COUPLED;
    const int ramp = c.clampRamp;
    c.clampRamp = 0;
    back_to(cv, before, V1);
    volgende_schatting(cv, V2, V2 - V1);
    cv.iter_total = 0;
    if (reached(solve_once(cv))) return coupled_reached();
    if (timed_out()) return last;
    coupled_failed.failed();
    c.clampRamp = ramp;
    back_to(cv, ended, V2);
    // The failed solve's mesh goes on with the state it ended on.
    wayFull = failed.meshFull;

    // 2-3. From the state the failed solve ended on.
    for (const int method : {scheme, int(ITERATION_COUPLED)}) {
        if (method == ITERATION_COUPLED && scheme == ITERATION_COUPLED) break;
        c.iterationMethod = method;
        if (finite_state(cv)) {
            ExpressCarriersInSettingsOffsets(cv);
        } else {
            back_to(cv, before, V1);
            volgende_schatting(cv, V2, V2 - V1);
        }
        cv.iter_total = 0;
        if (reached(solve_once(cv))) return coupled_reached();
        if (timed_out()) return last;
    }
    // 3b. Below room temperature, from the state before the step with clamps of the energy they
    // stand for at room temperature, in the gauge that holds every level between the bands.
    if (cold_way(cv, before, V1, V2, c, scheme, ramp, reached)) return by_way();
    if (timed_out()) return last;
    // 4-5. In smaller steps from the state before the step: with the settings' scheme, then coupled
    // with the clamps final from the first step. A state solved again at its own voltage (after its
    // light changed) has no step to divide.
    if (V1 == V2) return last;
    for (const bool coupled : {false, true}) {
        c.iterationMethod = coupled ? int(ITERATION_COUPLED) : scheme;
        c.clampRamp = coupled ? 0 : ramp;
        for (const int steps : {kReachSubSteps, kReachFinerSubSteps}) {
            back_to(cv, before, V1);
            wayFull = MeshFull{};
            cv.iter_total = 0;
            const double dV = (V2 - V1) / steps;
            bool stalled = false;
            for (int k = 1; k <= steps; ++k) {
                volgende_schatting(cv, V1 + (V2 - V1) * k / steps, dV);
                if (reached(solve_once(cv))) continue;
                // A first sub-step that fails says that finer ones will not help either.
                stalled = k == 1;
                break;
            }
            if (last.converged()) return coupled_reached();
            if (timed_out()) return last;
            if (stalled) break;
        }
    }
    return last;
}

// The step from V1 (the state `before`) to V2 failed with `failed`, leaving cv as the solve ended.
// When no way reaches it, the step fails as it did, on the state its solve ended on.
SolveReport take_step_further(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2,
                              const SolveReport& failed)
{
    StateUnknowns ended;
    KeepUnknowns(cv, ended);
    const SolveReport reached = reach(cv, before, ended, V1, V2, failed);
    if (reached.converged() || reached.outcome == SolveOutcome::TimeLimit) return reached;
    back_to(cv, ended, V2);
    cv.iter_total = -1;
    SolveReport report = failed;
    report.solves = reached.solves;
    report.meshFull = reached.meshFull;
    return report;
}

// Where a carrier equation of the failed state departs in a layer (or at its interface) whose density
// factor for that carrier is below the smallest double at some point, why: at low temperature a
// wide-gap layer's band edge lies more than some 745 kT from the left contact's Fermi level, and
// the carriers that light or a bias brings there cannot be represented. Empty where no such layer
// explains the failure.
std::string unrepresentable_carriers(const CalculationVariables& cv, const SolutionCheck& check)
{
    const CalculationParameters& cp = *cv.cp;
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
            for (int i = cv.mesh.first_point[l]; i <= cv.mesh.last_point[l]; ++i) {
                if (factor[i] != 0.0) continue;
                const double edge = (cp.Fi_m_left - cv.mat.chi_x[i] - (electrons ? 0.0 : cv.mat.Eg_x[i])) / cp.kT;
                return fmt::format("The {} density factor of layer {} at x = {:.6g} um is below the smallest "
                                   "double at kT = {:.5g} eV: the {} band edge lies {:.0f} kT from the left "
                                   "contact's Fermi level. The {} that light or a bias brings into the layer "
                                   "cannot be represented at this temperature, and the {} continuity equation "
                                   "there cannot be solved; a higher temperature brings the layer within range.",
                                   electrons ? "electron" : "hole", l + 1, cv.mesh.x_um[i], cp.kT,
                                   electrons ? "conduction" : "valence", std::fabs(edge),
                                   electrons ? "electrons" : "holes", electrons ? "electron" : "hole");
            }
        }
    }
    return {};
}

// Where a lit state was not reached and the band edges of the device lie further apart than the
// doubles hold about any one reference, why: under light the electrons' quasi-Fermi level rises
// towards the conduction band and the holes' falls towards the valence band, and the carrier
// variables are e to those levels about one reference (the gauge), each within e^709. A CdTe cell
// with an SnO2 window lit at 40 K: its absorber's electrons lie some 1.44 eV above the left
// contact's Fermi level and its window's holes 3.54 eV below, about 1445 kT apart. Empty where the
// band edges lie within the doubles' reach.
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

}  // namespace

SolveReport SolveTakenFurther(CalculationVariables& cv)
{
    StateUnknowns before;
    KeepUnknowns(cv, before);
    SolveReport report = first_solve(cv, before, cv.V);
    if (worth_reaching(report)) report = take_step_further(cv, before, cv.V, cv.V, report);
    if (!report.converged() && cv.cp->attemptsUnreported == 0) {
        std::string why = unrepresentable_carriers(cv, report.check);
        if (why.empty()) why = bands_beyond_doubles(cv);
        if (!why.empty()) VORNAErrorMessage("Error in onder_belichting()", why);
    }
    return report;
}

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
        SolveReport step = first_solve(cv, before, v_as[i - 1]);
        if (worth_reaching(step)) step = take_step_further(cv, before, v_as[i - 1], v_as[i], step);
        // Where the mesh was first full stays known through the sub-steps that follow.
        report = Followed(report, step);
        if (report.converged()) keep_step(cv, before, v_as[i - 1], v_as[i]);
        if (!report.converged()) {
            // A state whose carrier variables leave the range of doubles is said to be one.
            std::string beyond = CarrierRangeReport(cv, CLAMP_HOLES);
            if (beyond.empty()) beyond = CarrierRangeReport(cv, CLAMP_ELECTRONS);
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
