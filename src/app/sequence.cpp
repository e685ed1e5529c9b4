// The calculation sequence: set-up, equilibrium, short circuit, working point (with the metastable update
// on a first pass), the measurement sweeps and the end of a pass; the convergence check of a stage and the
// starting point of a voltage sweep.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "model/actionsweeps.h"
#include "app/sweep_record.h"
#include "app/panels.h"
#include "platform/ctrlvalues.h"
#include "app/records_panels.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "problemfile/contactupdate.h"
#include "problemfile/lifecycle.h"
#include "app/status.h"
#include "app/workpoint_panels.h"
#include "app/solvestage.h"
#include "results/ivcurve.h"
#include "results/cfcurve.h"
#include "results/cvcurve.h"
#include "measure/cfsweep.h"
#include "measure/cvsweep.h"
#include "measure/ivsweep.h"
#include "measure/qesweep.h"
#include "measure/sweephooks.h"
#include "measure/workpointmesh.h"
#include "model/conversion.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/remarks.h"
#include "panel_ids.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "model/generation_record.h"
#include "physics/gradedmesh.h"
#include "physics/optcapture.h"
#include "physics/recombination_meta.h"
#include "physics/spectrum.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/currents.h"
#include "results/qecurve.h"
#include "results/refresh.h"
#include "results/resultpanels.h"
#include "solver/calcvars.h"
#include "solver/normalisation.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"
#include "model/globals.h"

namespace {

void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }

// After the solve of a stage: its failure flag and current, and on success a copy of the state in `kept`.
void KeepStageResult(int& failure, double& current, CalculationVariables& kept)
{
    if (runOutcome.CONVERGENTIEFALING == 1) {
        failure = 1;
        current = 0.0;
        return;
    }
    failure = 0;
    extraheer_stroom(&currentCalcVars, 0);
    current = currentCalcVars.current;
    CopyCalculationVariables(kept, currentCalcVars);
}

// The calculation's state set to a kept one to start a leg from it (a stage from the equilibrium or
// the short circuit): what the device taught the calculation on the legs before says nothing of this.
void StartLegFrom(const CalculationVariables& kept)
{
    CopyCalculationVariables(currentCalcVars, kept);
    StartLegTaught(*parameterset3.taught);
}

// One full solve under the present generation; without an illuminated solver the stage fails openly.
// Where the solve found the mesh full goes back to the stage.
MeshFull SolveUnderLight(CalculationVariables& cv)
{
    if (calculationServices.onder_belichting) return calculationServices.onder_belichting(cv).meshFull;
    VORNAErrorMessage("Calculating under illumination...",
                      "The solver for a biased or illuminated device is not available in this build.");
    runOutcome.CONVERGENTIEFALING = 1;
    cv.iter_total = -1;
    return {};
}

MeshFull WalkVoltage(CalculationVariables& cv, double from, double to, int n)
{
    if (std::fabs(to - from) < 1e-9) {
        runOutcome.CONVERGENTIEFALING = cv.iter_total == -1 ? 1 : 0;
        return {};
    }
    if (calculationServices.volgende_iv_punt) return calculationServices.volgende_iv_punt(cv, from, to, n).meshFull;
    return StepAndNote(cv, from, to, n).meshFull;
}

// A solve that signalled failure counts as failed, whatever its iteration counter says.
void MarkFailedSolve(CalculationVariables& cv)
{
    if (runOutcome.CONVERGENTIEFALING) cv.iter_total = -1;
}

void StampPanel(int panel, int control)
{
    int month = 0, day = 0, year = 0, h = 0, m = 0, s = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(h, m, s);
    ChangeTextBoxLine(panel, control, 2, Fmt("%s[w80]<simulation done on: %i-%i-%i at %i:%i:%i", day, month, year,
                                             h, m, s));
}

void EnableOpenIV()
{
    for (auto [p, c] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_OPENIV}, {PanelHandle(PanelId::ac), PANEL_AC_OPENIV},
                        {PanelHandle(PanelId::cv), PANEL_CV_OPENIV}, {PanelHandle(PanelId::cf), PANEL_CF_OPENIV},
                        {PanelHandle(PanelId::qe), PANEL_QE_OPENIV}, {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENIV},
                        {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENIV}})
        Dim(p, c, 0);
}
void EnableAfterSweep()
{
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, 0);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_RESULTS, 0);
}

// The share of the light at step k of a ramp of n steps: from 1e-10 to all of it in n - 1 equal
// steps of the logarithm.
double RampShare(int k, int n)
{
    return 1e-10 * std::pow(1e-10, -static_cast<double>(k) / (n - 1));
}

namespace {

// How often running a step of the light ramp is cut in half (of its logarithm) where it fails, each
// retry from the last state solved. A state whose middle no contact holds (the junction between the
// sub-cells of a tandem) follows the light only in steps short enough for Newton's linearisation of
// that junction's recombination: the guide's silicon tandem with a 0.2 um top absorber fails the
// step from 0.1 to 0.32 of the light and takes steps of 10^0.25. Four cuts make a decade 16 steps.
constexpr int kMostRampCuts = 4;

// The terminations (kT) at which a state along the ramp short of the full light is taken where the
// settings' fail: such a state is only where the next step starts. In weak light the middle of a
// tandem is held by currents so small that the rounding of the large densities of its junction
// layers moves its level by some 1e-3 kT at every step, and no step falls below 1e-3 kT; the full
// light ties it tightly again, and the short circuit is solved at the settings' terminations.
constexpr double kRampStoneTermination = 1e-2;

// Solves the present light at terminations no tighter than kRampStoneTermination (and no looser
// than the settings'), as an attempt: its failure is not told. A state the loops solved at those
// terminations is taken though the judge of a solution refuses it: in weak light the rows of the
// junction layers hold their balance only to some 1e-3 of their terms (the rounding of their large
// densities), and the state is no answer, only where the next step starts.
MeshFull SolveAsStone(CalculationVariables& cv)
{
    ConvergenceParameters& c = cv.cp->convergence;
    const ConvergenceParameters given = c;
    c.termination_psi = std::max(c.termination_psi, kRampStoneTermination);
    c.termination_Fn = std::max(c.termination_Fn, kRampStoneTermination);
    c.termination_Fp = std::max(c.termination_Fp, kRampStoneTermination);
    const SolveAttempt attempt(true);
    MeshFull full;
    if (calculationServices.onder_belichting) {
        const SolveReport report = calculationServices.onder_belichting(cv);
        full = report.meshFull;
        if (report.outcome == SolveOutcome::NotASolution) {
            runOutcome.CONVERGENTIEFALING = 0;
            cv.iter_total = std::max(report.iterations, 1);
        }
    } else {
        full = SolveUnderLight(cv);
    }
    c.termination_psi = given.termination_psi;
    c.termination_Fn = given.termination_Fn;
    c.termination_Fp = given.termination_Fp;
    return full;
}

// A ramp that failed says how far the light it solved went: a device that solves in weak light and
// not in more is told apart from one that solves under no light at all. The stage's failure message
// carries it, with the solve's own report where no message told that already. solved: the share of
// the last state solved (0: none), failed: the share that failed.
void NoteRampFailure(double solved, double failed)
{
    std::string text = solved == 0.0
                           ? fmt::format("The light ramp failed at its first share of the light, {:.2e}.", failed)
                           : fmt::format("The light ramp solved the device up to {:.2e} of the light and failed at "
                                         "{:.2e}.",
                                         solved, failed);
    if (!runOutcome.lastFailureTold && !runOutcome.lastFailure.empty()) text += "\n" + runOutcome.lastFailure;
    runOutcome.lastFailure = text;
    runOutcome.lastFailureTold = false;
}

// The largest share of the light that counts as weak for the ramp: below it the currents that tie a
// region no contact holds are those its rounding outweighs; above it a failed step is one too long.
constexpr double kWeakLight = 1e-2;

// The walk of a light ramp of n steps: each step's share of the light set by shine(f) and solved.
// A share short of the full light that fails is solved again from the last state solved (restored
// by restore(kept)) as a stepping stone (SolveAsStone); where that fails too, the step is taken in
// halves of its logarithm, at most kMostRampCuts times running and twice that in one step of the
// ramp, the tries solved as attempts whose failure is not told. The first step, from the dark
// state, is not cut, and the full light is solved at the settings' terminations. Before the first
// cut of a share of weak light (kWeakLight at most), the other way to the state, other() (false
// where it failed), is tried once: such a share failed even as a stepping stone, and in weak light
// that is a region no contact holds, which the ramp follows no further however short its steps. The
// ramp goes on from its last state where the other way fails.
template <class Shine, class Restore, class Other>
MeshFull WalkLightRamp(CalculationVariables& cv, int n, const Shine& shine, const Restore& restore, const Other& other)
{
    bool otherTried = false;
    MeshFull full;
    std::unique_ptr<CalculationVariables> kept;
    double solved = 0.0;
    // Once a share short of the full light took a stepping stone, the shares after it short of the
    // full light are taken so at once: the settings' terminations failed where the light was weak,
    // and each failure costs the loops' whole count of iterations.
    bool stones = false;
    for (int k = 0; k < n; ++k) {
        const double target = RampShare(k, n);
        double share = target;
        // cuts: running since the last state solved; failures: in this step, which they bound.
        for (int cuts = 0, failures = 0;;) {
            const bool may_cut = solved > 0.0 && cuts < kMostRampCuts && failures < 2 * kMostRampCuts;
            shine(share);
            const bool stone = stones && share < 1.0;
            if (stone) {
                full.note(SolveAsStone(cv));
            } else {
                const SolveAttempt attempt(may_cut);
                full.note(SolveUnderLight(cv));
            }
            // A share short of the full light, failed at the settings' terminations, is taken at looser
            // ones from the same start.
            if (runOutcome.CONVERGENTIEFALING != 0 && share < 1.0 && kept && !stone) {
                restore(*kept);
                shine(share);
                full.note(SolveAsStone(cv));
                stones = runOutcome.CONVERGENTIEFALING == 0;
            }
            if (runOutcome.CONVERGENTIEFALING == 0) {
                solved = share;
                cuts = 0;
                if (share == target) break;
                share = target;
            } else if (may_cut) {
                if (share <= kWeakLight && !otherTried) {
                    otherTried = true;
                    if (other()) return full;
                }
                restore(*kept);
                share = std::sqrt(solved * share);
                ++cuts;
                ++failures;
                continue;
            } else {
                NoteRampFailure(solved, share);
                return full;
            }
            if (!kept) kept = std::make_unique<CalculationVariables>();
            CopyCalculationVariables(*kept, cv);
        }
        if (k + 1 < n) {
            if (!kept) kept = std::make_unique<CalculationVariables>();
            CopyCalculationVariables(*kept, cv);
        }
    }
    return full;
}

// The steps (V) of the dark walk forward: at most kForwardWalkStep, and where the current's growth
// shows how far the walk still has to go, that far (its logarithm followed linearly in the voltage)
// but at least kLeastForwardStep. The dark states of a stack whose current is tiny tie the region
// between its sub-cells as weakly as weak light does, and each costs the loops many iterations: the
// walk passes them in long steps. The lit walk back to 0 V takes steps of kBackWalkStep at most.
constexpr double kForwardWalkStep = 0.3;
constexpr double kLeastForwardStep = 0.02;
constexpr double kBackWalkStep = 0.1;
// The share of the full light's ideal current the dark current reaches where the forward walk ends:
// enough to tie a region that no contact holds under every share of the light too weak to tie it.
constexpr double kForwardCurrentShare = 1e-2;
// How far (V) the dark walk goes forward at most: past the sum of the gaps of two absorbers no
// stack's dark current still lies below its light current.
constexpr double kMostForwardBias = 3.0;

// A walk of the voltage as an attempt: its failure is not told (the way after it reports its own).
bool AttemptVoltageWalk(CalculationVariables& cv, double from, double to, int n, MeshFull& full)
{
    const SolveReport report = [&] {
        const SolveHoldScope attempt(&cv.cp->holds, SolveHold::AttemptsUnreported);
        return volgende_iv_punt(cv, from, to, n);
    }();
    full.note(report.meshFull);
    if (!report.converged()) cv.iter_total = -1;
    return report.converged();
}

// The short circuit reached from forward bias, as an attempt from `start` (the dark state at 0 V).
// A region that no contact holds (the junction between the sub-cells of a stack in series) is tied
// to the contacts only by the currents of the diodes on either side of it. Under weak light at
// short circuit those are so small that its potential and quasi-Fermi levels follow the rounding of
// its densities, and a light ramp at 0 V stalls there; biased forward, the diodes carry a current
// of their own that ties it. So the device walks in the dark forward until its current reaches a
// share (kForwardCurrentShare) of the full light's ideal current, the light is ramped up there, and
// the lit device walks back to 0 V, where the full light ties the region. Returns whether the short
// circuit was reached: the state is then its solution (solved and judged at the settings'
// terminations); where not, the state is no solution and runOutcome.CONVERGENTIEFALING is set.
template <class Shine, class Restore>
bool ShortCircuitFromForwardBias(CalculationVariables& cv, const CalculationVariables& start, int n,
                                 const Shine& shine, const Restore& restore, MeshFull& full)
{
    const SolveAttempt attempt(true);
    const auto failed = [&] {
        runOutcome.CONVERGENTIEFALING = 1;
        cv.iter_total = -1;
        return false;
    };
    restore(start);
    shine(1.0);
    const double ideal = IdealLightCurrentOfState(cv);
    if (!(ideal > 0.0)) return failed();
    shine(0.0);
    // The user's forward bias is positive.
    const double forward = zonnecel.voltageSign;
    const double target = kForwardCurrentShare * ideal;
    double v = 0.0, before = 0.0, jBefore = 0.0;
    for (;;) {
        extraheer_stroom(&cv, 0);
        const double j = std::fabs(cv.current);
        if (j >= target) break;
        double step = kForwardWalkStep;
        // Where the current grew over the step before, its logarithm is carried on linearly to
        // somewhat past the target.
        if (jBefore > 0.0 && j > jBefore) {
            const double slope = std::log(j / jBefore) / std::fabs(v - before);
            step = std::clamp(std::log(2.0 * target / j) / slope, kLeastForwardStep, kForwardWalkStep);
        }
        const double next = v + forward * step;
        if (std::fabs(next) > kMostForwardBias + 1e-9 || !AttemptVoltageWalk(cv, v, next, 2, full)) return failed();
        before = v;
        jBefore = j;
        v = next;
    }
    full.note(WalkLightRamp(cv, n, shine, restore, [] { return false; }));
    if (runOutcome.CONVERGENTIEFALING != 0 || cv.iter_total == -1) return failed();
    const int points = static_cast<int>(std::ceil(std::fabs(v) / kBackWalkStep - 1e-9)) + 1;
    if (!AttemptVoltageWalk(cv, v, 0.0, points, full)) return failed();
    runOutcome.CONVERGENTIEFALING = 0;
    return true;
}

// The light ramp of a short circuit from the state cv holds, the dark state at 0 V (`start`): where
// a share of weak light fails even in short steps, the short circuit is sought from forward bias
// instead (ShortCircuitFromForwardBias), on a fixed mesh as on an adaptive one: a region no contact
// holds stalls the ramp however the mesh is made. shine and restore as for WalkLightRamp; where
// the mesh was full goes into `full`.
template <class Shine, class Restore>
void RampToShortCircuit(CalculationVariables& cv, const CalculationVariables& start, int n, const Shine& shine,
                        const Restore& restore, MeshFull& full)
{
    const auto fromForwardBias = [&] { return ShortCircuitFromForwardBias(cv, start, n, shine, restore, full); };
    full.note(WalkLightRamp(cv, n, shine, restore, fromForwardBias));
}

}  // namespace

// The light ramp of a short circuit on a fixed mesh, from the state cv holds (`start`, the
// equilibrium): from 1e-10 of the light to all of it in n - 1 equal steps of the logarithm. Fewer
// than two steps make no ramp: two are taken.
MeshFull LightRamp(CalculationVariables& cv, const CalculationVariables& start, int n)
{
    MeshFull full;
    if (n < 2) n = 2;
    GenerationParameters& gp = cv.gp ? *cv.gp : generatieparameters;
    const int points = cv.mesh.n_points;
    std::vector<double> g0(gp.totalGeneration.begin(), gp.totalGeneration.begin() + points);
    std::vector<double> box0(gp.boxGeneration.begin(), gp.boxGeneration.begin() + points);
    const auto shine = [&](double f) {
        for (int i = 0; i < points; ++i) {
            gp.totalGeneration[i] = f * g0[i];
            gp.boxGeneration[i] = f * box0[i];
        }
    };
    // The mesh is fixed: the state kept has the mesh of the generation.
    const auto restore = [&](const CalculationVariables& kept) { CopyCalculationVariables(cv, kept); };
    RampToShortCircuit(cv, start, n, shine, restore, full);
    // The device's generation is the full light again, also after a ramp that failed on the way:
    // the results and the files written after the pass must not show a fraction of it.
    std::copy(g0.begin(), g0.end(), gp.totalGeneration.begin());
    std::copy(box0.begin(), box0.end(), gp.boxGeneration.begin());
    return full;
}

// The short circuit on the adaptive mesh: one solve under the full light; where that fails, the
// state starts again from `start` (the equilibrium) and the light is ramped up as on a fixed mesh,
// each step solved with re-meshing. The ramp scales the light that enters the device, not the
// generation profile, so that a re-mesh along the ramp forms the generation of the share of the
// light that step has reached. The generation is the full light's again at the end. Where a ramp
// can follow, the first solve is an attempt: its failure is not the run's unless the ramp fails too
// (which reports its own), so a short circuit the ramp reaches ends the pass as a success.
//
// Where a ramp can follow, the first solve is the ladder's first stage alone (SolveHold::
// FirstStageOnly): the ways that take a failed solve further start from the dark state, and from
// there the full light is a jump that the coupled scheme walks by its clamps, for hundreds of Newton
// steps that each re-mesh the half-solved state and form the optics on it anew; and the lesson that
// only the coupled scheme reaches the device would then steer every voltage step after it. The ramp
// reaches the state in short steps, each by the whole ladder. Only where the ramp fails too is the
// full light taken further from the dark by the ladder's later ways; where those fail as well, the
// ramp's state and failure stand.
MeshFull AdaptiveShortCircuit(CalculationVariables& cv, const CalculationVariables& start, int n)
{
    GenerationParameters& gp = cv.gp ? *cv.gp : generatieparameters;
    // A generation profile from a file has no light to scale.
    const bool ramp_follows = wp.generationFromFile == 0 && gp.numberOfWavelengths > 0;
    MeshFull full;
    {
        const SolveAttempt attempt(ramp_follows);
        const SolveHoldScope firstStage(ramp_follows ? &cv.cp->holds : nullptr, SolveHold::FirstStageOnly);
        full = SolveUnderLight(cv);
    }
    // A state that solved needs no ramp.
    if (runOutcome.CONVERGENTIEFALING == 0 || !ramp_follows) return full;
    if (n < 2) n = 2;
    const std::vector<double> incoming = gp.incomingFlux_us;
    const auto shine = [&](double f) {
        for (std::size_t a = 0; a < incoming.size(); ++a) gp.incomingFlux_us[a] = f * incoming[a];
        CalculateFluxes(cv, gp, 0);
        CalculateGeneration(cv, gp);
    };
    // A state taken back has the mesh it was solved on, whose optics are formed again.
    const auto restore = [&](const CalculationVariables& kept) {
        CopyCalculationVariables(cv, kept);
        Full_x_Dependence(cv);
        bepaal_alfa(cv, gp);
    };
    restore(start);
    RampToShortCircuit(cv, start, n, shine, restore, full);
    gp.incomingFlux_us = incoming;
    shine(1.0);
    if (runOutcome.CONVERGENTIEFALING == 0) return full;
    // The ramp failed: the full light from the dark, taken further by the ladder.
    const RunOutcome rampOutcome = runOutcome;
    const auto rampState = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*rampState, cv);
    restore(start);
    shine(1.0);
    MeshFull further;
    {
        const SolveAttempt attempt(true);
        further = SolveUnderLight(cv);
    }
    if (runOutcome.CONVERGENTIEFALING == 0) {
        full.note(further);
        return full;
    }
    runOutcome = rampOutcome;
    restore(*rampState);
    shine(1.0);
    return full;
}

// The short circuit under light: adaptive or on a fixed mesh, as the settings say. A full mesh on the
// way is told as the short circuit's.
void ShortCircuitUnderLight(CalculationVariables& cv, const CalculationVariables& start, int rampSteps)
{
    const MeshFull full = parameterset3.convergence.recalculateMesh != 0 ? AdaptiveShortCircuit(cv, start, rampSteps)
                                                                         : LightRamp(cv, start, rampSteps);
    NoteMeshFull("short circuit", full, MeshFullVoltage(full));
}

// The sweeps of this calculation, from the sweep record; each switched-on sweep says on the console
// what it takes, so that a step that gave way to a number of points (or the reverse) is seen.
void ReadSweeps()
{
    FillActionSweeps(actie, zonnecel.voltageSign, MIS_mode);
    for (int i : {SWEEP_IV, SWEEP_CV, SWEEP_CF, SWEEP_QE})
        if (actie.sweep[i].on) SweepConsoleLine(SweepDescription(i), true);
}

bool AnySweepOn()
{
    for (const SweepAction& s : actie.sweep)
        if (s.on) return true;
    return false;
}

// The end of a pass that ended early: the buttons back to idle.
int EndEarly()
{
    DimAndUndimButtonsAfterCalculationsAreDone();
    ProcessDrawEvents();
    return -1;
}

// Whether the working point's spectrum lights the cell: not in the dark, nor where the generation
// profile is read from a file.
bool SpectrumLightsTheCell(const WorkPoint& w) { return w.dark != 1 && w.generationFromFile != 1; }

// What the spectrum of the working point leaves to compute with when it gives no light: the file and why.
std::string UnusableSpectrumText(const WorkPoint& w)
{
    if (w.spectrumFile.empty()) return "the spectrum: no spectrum file is named for an illuminated working point";
    std::string path = w.spectrumFile;
    CheckVORNAPaths(&path, nullptr, w.spectrumFile, FILEKIND_SPECTRUM);
    std::string found = w.spectrumFile;
    if (IsFileFound(found, FILEKIND_SPECTRUM) == 0) return "the spectrum: the file " + path + " is not found";
    return "the spectrum: the file " + path + " gives no light to compute with (it holds no data point it can take, "
           "or cannot be read or used)";
}

// Optics, parameter set 3 and the mesh of a converting pass. Returns false when an input of the optics
// was refused (the operation that refused it reported why); `unprepared` then says what could not be
// prepared, for the report of the calculation that does not start.
bool PrepareOptics(int mode, std::vector<std::string>& unprepared)
{
    GenerationParameters& gp = generatieparameters;
    gp.cutoffOn = wp.cutoffOn;
    gp.cutoffShort = wp.cutoffShort;
    gp.cutoffLong = wp.cutoffLong;
    gp.intensity = std::pow(10.0, -wp.neutralDensity);
    gp.illuminationSide = wp.illuminatedFrom == 1 ? 1 : -1;
    gp.numberOfWavelengths = bepaal_spectrum(wp, gp.wavelengths, gp.power);
    // A spectrum that was refused leaves no light to compute with: the pass cannot go on.
    if (gp.numberOfWavelengths <= 0) {
        unprepared.push_back(UnusableSpectrumText(wp));
        return false;
    }
    // A refused filter, optical-capture, grading or absorption file stops the pass once the rest is
    // prepared.
    bool accepted = true;
    auto refused = [&](const char* what) {
        unprepared.emplace_back(what);
        accepted = false;
    };
    if (BerekenFilterSpectra(gp, parameterset1, SpectrumLightsTheCell(wp)) == 0) refused("the filter of a contact (its file)");
    if (!ReadOpticalCaptureParameters(parameterset1, wp.temperature, IPV_Mode, parameterset3.opticalCapture))
        refused("the optical capture of a defect (its file)");
    const int formed =
        parameterset1_to_3(parameterset1, parameterset3, wp.temperature, gp.wavelengths.data(), gp.numberOfWavelengths);
    if (parameterset3.unrepresentable_layer >= 0) {
        unprepared.push_back(Fmt("layer %i: its densities lie outside what the calculation can represent",
                                 parameterset3.unrepresentable_layer + 1));
        return false;
    }
    if (formed != 0) refused("the material parameters of the device (a grading file or a graded quantity)");
    // The mesh built below depends on the light of the working point.
    FillSolveSettings(parameterset3);
    if (mode == 1) {
        for (int l = 0; l < parameterset3.number_of_layers && l < MAX_LAYERS; ++l)
            for (int t = 0; t < MAX_METASTABLE; ++t) {
                const MetaStableDefectParameters& tr = parameterset3.metastable[l][t];
                if (!tr.allowmeta) continue;
                const int d1 = tr.DonorDefect, d2 = tr.AcceptorDefect;
                // Transitions whose defects are not chosen are reported by the metastable check.
                if (d1 < 0 || d1 >= MAX_BULK_DEFECTS || d2 < 0 || d2 >= MAX_BULK_DEFECTS) continue;
                for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                    CopyProfile(parameterset3.srh[l][d1][k].Nt, tr.Ntotal, 1.0 - tr.initialacceptorconfiguration);
                    CopyProfile(parameterset3.srh[l][d2][k].Nt, tr.Ntotal, tr.initialacceptorconfiguration);
                }
            }
    }
    CreateCalculationVariables(currentCalcVars, &gp, &parameterset3, 1, mode);
    // A new calculation reads the absorption files again; re-meshes and restores within it use
    // the tables computed here.
    ForgetAbsorptionTables(gp);
    if (bepaal_alfa(currentCalcVars, gp) != 1) refused("the absorption of a layer (its absorption file)");
    ReadyGradingView();
    CreateCalculationVariables(currentCalcVars, &gp, &parameterset3, 0, mode);
    CalculateIncomingFluxes(currentCalcVars, gp, 0.0, 0);
    if (Generation_Mode == 1) {
        // The generation comes from the file: no spectral light enters, every flux and spectral
        // row would be +0 (tables of all wavelengths by all points written only to be replaced).
        // The record holds no spectral rows, as after a re-mesh of such a record; readers take a
        // missing row as no light. The total starts at +0 until the file's profile is read.
        ForgetSpectralRows(gp);
        const int N = std::clamp(currentCalcVars.mesh.n_points, 0, static_cast<int>(gp.totalGeneration.size()));
        std::fill_n(gp.totalGeneration.begin(), N, 0.0);
    } else {
        CalculateFluxes(currentCalcVars, gp, Generation_Mode);
        CalculateGeneration(currentCalcVars, gp);
    }
    currentCalcVars.gp = &gp;
    currentCalcVars.gp_bias = &gp;
    return accepted;
}

// The metastable update at the initial-state working point (first pass only); where its walks first
// found the mesh full goes back to the stage.
MeshFull MetastableUpdate(int points)
{
    const double V = wp.voltage;
    const ConvergenceParameters& conv = parameterset1.conv;
    const double tol = conv.termination_Meta_full;
    StartLegFrom(kortsluitcv);
    Full_x_Dependence(currentCalcVars);
    SwitchDefectsToMetaDependence(currentCalcVars);
    MeshFull full = WalkVoltage(currentCalcVars, 0.0, V, points);
    double remaining = 1.1 * tol;
    MetaOccupations occupations{};
    MetaFractions fractions{};
    int clamping = conv.usemetaclamping;
    for (int it = 0; it < conv.maxmetaiter_full && runOutcome.CONVERGENTIEFALING == 0; ++it) {
        const Mesh meshCopy = currentCalcVars.mesh;
        Get_Old_leveloccupations(currentCalcVars, occupations);
        Update_Meta_Ratios(currentCalcVars, fractions, clamping);
        full.note(WalkVoltage(currentCalcVars, V - 2e-9, V, 2));
        remaining = Bereken_MetaUpdate_afwijking(currentCalcVars, meshCopy, occupations, fractions);
        if (remaining < tol) {
            if (clamping == 1) {
                clamping = 0;
                continue;
            }
            break;
        }
    }
    if (remaining > tol)
        VORNAErrorMessage("Warning", Fmt("%s<No convergence in update metastable defects\nRemaining error: %f[w13p4e2]",
                                         remaining));
    return full;
}

// The sweep's panels, and a copy of the last state solved: a sweep cut by a convergence failure
// leaves the state of its failed point behind, which is no solution.
class KeepLastSolved : public PanelSweepControl {
public:
    KeepLastSolved(CalculationVariables& kept, int points, std::string name)
        : PanelSweepControl(std::move(name), points), kept_(kept) {}
    void pointSolved(CalculationVariables& cv) override
    {
        PanelSweepControl::pointSolved(cv);
        // A plain copy of the values: the restore after a failure rebuilds what it derives.
        kept_ = cv;
    }

private:
    CalculationVariables& kept_;
};

// The I-V sweep from the prepared starting point, run on the panels; the curve is stored in the
// current results element and drawn. The result is calciv's. A sweep cut by a convergence failure
// ends in the last state it solved (or the converged state it started from): the results written
// after it describe a solution.
int RunIVSweep(int start)
{
    IVSweepSetup setup;
    setup.voltageSign = static_cast<double>(zonnecel.voltageSign);
    setup.workPointVoltage = wp.voltage;
    setup.shortCircuit = &kortsluitcv;
    setup.workPoint = &werkpuntcv;
    // In the dark there is no Voc to stop after: the switch does nothing there.
    setup.stopAfterVoc = wp.dark == 1 ? 0 : SweepRecord().stopAfterVoc;
    auto kept = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*kept, currentCalcVars);
    KeepLastSolved control(*kept, actie.sweep[SWEEP_IV].pointsRequested, "I(V)");
    IVSweepResult result;
    runOutcome.IVConvergenceFailure = 0;
    const int r = calciv(currentCalcVars, actie.sweep[SWEEP_IV], start, setup, control, result);
    runOutcome.IVConvergenceFailure = result.failed;
    // The light is formed again on the kept state's mesh (the failed step may have re-meshed).
    if (r == 1 && result.failed != 0 && kept->iter_total != -1) ReturnToAKnownStartingPoint(currentCalcVars, *kept, 1);
    // After the restore: a drawing held back shows the state the sweep ends in.
    control.finish();
    kept.reset();
    if (r != 1) return r;
    NoteMeshFull("I(V)", result.meshFull, MeshFullVoltage(result.meshFull));
    NoteSolveReport(result.last);
    if (pointer_naar_huidige != nullptr) pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsRequested = result.n;
    // The generation current of the curve, on the mesh of the state the sweep ended in.
    const double ideal = IdealLightCurrentOfState(currentCalcVars);
    StoreIVCurve(result.s, result.n, result.nc, ideal);
    IlluminationMessage(PanelHandle(PanelId::iv), wp.dark);
    return r;
}

// The buttons that open the QE panel from the other panels.
void EnableOpenQE()
{
    for (auto [p, c] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_OPENQE}, {PanelHandle(PanelId::ac), PANEL_AC_OPENQE},
                        {PanelHandle(PanelId::iv), PANEL_IV_OPENQE}, {PanelHandle(PanelId::cv), PANEL_CV_OPENQE},
                        {PanelHandle(PanelId::cf), PANEL_CF_OPENQE}, {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENQE},
                        {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENQE}})
        Dim(p, c, 0);
}

// The optics of the working point's light on parameter set 3 and the absorption of the live state,
// as the set-up of a calculation prepares them (spectrum, filters, optical capture, conversion).
bool PrepareLight()
{
    GenerationParameters& gp = generatieparameters;
    gp.numberOfWavelengths = bepaal_spectrum(wp, gp.wavelengths, gp.power);
    if (gp.numberOfWavelengths <= 0) return false;
    BerekenFilterSpectra(gp, parameterset1, SpectrumLightsTheCell(wp));
    ReadOpticalCaptureParameters(parameterset1, wp.temperature, IPV_Mode, parameterset3.opticalCapture);
    parameterset1_to_3(parameterset1, parameterset3, wp.temperature, gp.wavelengths.data(), gp.numberOfWavelengths);
    FillSolveSettings(parameterset3);
    ForgetAbsorptionTables(gp);
    bepaal_alfa(currentCalcVars, gp);
    return true;
}

// The sign of the quantum efficiency at a dark working point follows the photocurrent: a short
// circuit under the unattenuated spectrum without cut-off is solved from equilibrium, kept as the
// stored short circuit, and the working point is made dark again. 0 when that short circuit
// failed (reported), else the sign.
int QESignFromLight()
{
    GenerationParameters& gp = generatieparameters;
    wp.dark = 0;
    runOutcome.JShortCircuit = 0.0;
    gp.cutoffOn = 0;
    gp.intensity = 1.0;
    int sign = 0;
    if (PrepareLight()) {
        StartLegFrom(evenwichtcv);
        GenerationParameters& active = currentCalcVars.gp ? *currentCalcVars.gp : gp;
        bepaal_alfa(currentCalcVars, active);
        CalculateIncomingFluxes(currentCalcVars, active, kPhotonsPerJouleNm, 0);
        CalculateFluxes(currentCalcVars, active, 0);
        CalculateGeneration(currentCalcVars, active);
        std::vector<double> profile;
        ExtractGeneration(&currentCalcVars, &active, &profile, 1.0);
        StatusMessage(1);
        ProgressText("calculating short circuit ...");
        Full_x_Dependence(currentCalcVars);
        ShortCircuitUnderLight(currentCalcVars, evenwichtcv, wp.steps);
        MarkFailedSolve(currentCalcVars);
        KeepStageResult(runOutcome.ShortCircuitConvergenceFailure, runOutcome.JShortCircuit, kortsluitcv);
        if (CheckConvergenceFailure("short circuit", 0, 0.0, 0.0, &currentCalcVars) == 1)
            sign = runOutcome.JShortCircuit < 0.0 ? 1 : -1;
    } else {
        VORNAErrorMessage("Calculating quantum efficiency...",
                          "The spectrum of the working point could not be read: the sign of the quantum efficiency "
                          "cannot be taken from a short circuit under light.");
    }
    wp.dark = 1;
    runOutcome.JShortCircuit = 0.0;
    gp.cutoffOn = wp.cutoffOn;
    gp.intensity = std::pow(10.0, -wp.neutralDensity);
    PrepareLight();
    return sign;
}

// The ideal current of the working point's bias light (mA/cm2; 0 in the dark), read without leaving it
// in the generation record, whose value the result headers show.
double BiasLightCurrent(CalculationVariables& cv)
{
    if (wp.dark == 1 || cv.gp == nullptr) return 0.0;
    const double kept = cv.gp->idealLightCurrent;
    const double j = IdealLightCurrentOfState(cv);
    cv.gp->idealLightCurrent = kept;
    return j;
}

// The QE sweep from the working point, run on the panels; the curve is stored in the current
// results element and drawn. -1 ends the calculation (stop or quit in the pause, a failed
// reference short circuit or generation file), else 0.
int RunQEStage(DataListElement* element)
{
    if (PauseOrStop(PanelHandle(PanelId::eb)) != 1) return EndEarly();
    int sign = runOutcome.JShortCircuit < 0.0 ? 1 : -1;
    if (wp.dark == 1) {
        sign = QESignFromLight();
        if (sign == 0) return -1;
    }
    if (ReturnToAKnownStartingPoint(currentCalcVars, werkpuntcv, 1) != 0) return EndEarly();
    // The working point solved again where it was solved before: a full mesh there was told by its stage.
    SolveUnderLight(currentCalcVars);
    MarkFailedSolve(currentCalcVars);
    update_eb_panel(&currentCalcVars, 1);
    NameDrawnState(Fmt("%s<working point, V = %f[p3] V", wp.voltage * zonnecel.voltageSign));
    ProgressText("calculating quantum efficiency ...");
    StatusMessage(1);
    QESweepSetup setup;
    setup.sign = sign;
    setup.shownVoltage = wp.voltage * zonnecel.voltageSign;
    setup.voltageSign = zonnecel.voltageSign;
    setup.workPoint = &werkpuntcv;
    setup.set1 = &parameterset1;
    setup.generationFromFile = wp.generationFromFile;
    setup.biasLightCurrent = BiasLightCurrent(currentCalcVars);
    SweepAction& qe = actie.sweep[SWEEP_QE];
    PanelSweepControl control("QE", qe.pointsRequested);
    // The probes are drawn nowhere: the band panel goes on showing the working point they perturb.
    control.drawNoPoints();
    QESweepResult result;
    runOutcome.QEConvergenceFailure = currentCalcVars.iter_total == -1 ? 1 : 0;
    const int r = calcqe(currentCalcVars, qe, setup, control, result);
    // A sweep cut by a failure leaves its failed probe behind, which is no solution: a drawing held
    // back is dropped and the working point drawn before the sweep stays.
    if (r == 1 && result.failed != 0) control.dropHeldBack();
    control.finish();
    runOutcome.QEConvergenceFailure = r == 1 ? result.failed : 1;
    StatusMessage(0);
    if (result.stopped) {
        // Stopped (or quit) between two wavelengths: nothing of the sweep is kept, as for C-f, and the
        // state shown is the working point again.
        if (element != nullptr) element->actions.sweep[SWEEP_QE].pointsComputed = 0;
        ReturnToAKnownStartingPoint(currentCalcVars, werkpuntcv, 1);
        if (r != 2) StageText(Fmt("%s[w79q]<quantum efficiency stopped; V = %f Volt", wp.voltage * zonnecel.voltageSign));
        return EndEarly();
    }
    if (r == 1) {
        NoteMeshFull("QE", result.meshFull, Fmt("%s<lambda = %f[p2] nm", result.meshFull.at));
        StoreQECurve(result);
    }
    IlluminationMessage(PanelHandle(PanelId::qe), wp.dark);
    if (element != nullptr) element->actions.sweep[SWEEP_QE].pointsComputed = qe.pointsComputed;
    // The state written and shown after the sweep is the working point, not the last probe: its profiles
    // (the currents among them, which each probe's completion overwrote) are those of the working point.
    const bool failed = runOutcome.QEConvergenceFailure != 0;
    ReturnToAKnownStartingPoint(currentCalcVars, werkpuntcv, 1);
    update_eb_panel(&currentCalcVars, 1);
    NameDrawnState(Fmt("%s<working point, V = %f[p3] V", wp.voltage * zonnecel.voltageSign));
    if (failed) {
        VORNAErrorMessage("Calculating quantum efficiency...", "Convergence failure");
        ProgressText("convergence failure");
        DimAndUndimButtonsAfterCalculationsAreDone();
        ProcessDrawEvents();
    } else {
        StageText(Fmt("%s[w79q]<quantum efficiency done; V = %f Volt", wp.voltage * zonnecel.voltageSign));
        StampPanel(PanelHandle(PanelId::qe), PANEL_QE_REMARKS);
    }
    EnableOpenQE();
    EnableAfterSweep();
    return 0;
}

// The C-V sweep from the prepared starting point, run on the panels; its DC points join the I-V
// curve of the current results element and its C-V curves are stored and drawn. The result is
// calccv's. As after the I-V sweep, a sweep cut by a convergence failure ends in the last state
// it solved.
int RunCVSweep(int start)
{
    CVSweepSetup setup;
    setup.voltageSign = static_cast<double>(zonnecel.voltageSign);
    setup.workPointVoltage = wp.voltage;
    setup.shortCircuit = &kortsluitcv;
    setup.workPoint = &werkpuntcv;
    auto kept = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*kept, currentCalcVars);
    KeepLastSolved control(*kept, actie.sweep[SWEEP_CV].pointsRequested, "C(V)");
    auto result = std::make_unique<CVSweepResult>();
    runOutcome.CVConvergenceFailure = 0;
    const int r = calccv(currentCalcVars, actie.sweep[SWEEP_CV], start, setup, control, *result);
    runOutcome.CVConvergenceFailure = result->failed;
    if (r == 1 && result->failed != 0 && kept->iter_total != -1) ReturnToAKnownStartingPoint(currentCalcVars, *kept, 1);
    control.finish();
    kept.reset();
    if (r != 1) return r;
    NoteMeshFull("C(V)", result->meshFull, MeshFullVoltage(result->meshFull));
    NoteSolveReport(result->last);
    StoreCVCurve(*result, start, IdealLightCurrentOfState(currentCalcVars));
    IlluminationMessage(PanelHandle(PanelId::cv), wp.dark);
    IlluminationMessage(PanelHandle(PanelId::iv), wp.dark);
    return r;
}

// The C-V stage of a pass: starting point, sweep, and the end of the calculation when the user
// stopped it in the pause (-1). 0 otherwise.
int CVStage(DataListElement* element)
{
    const int sign = zonnecel.voltageSign;
    SweepAction& s = actie.sweep[SWEEP_CV];
    FillSolveSettings(parameterset3);
    const int start =
        CalculateStartingPoint(&s.start, &s.stop, &currentCalcVars, &kortsluitcv, &werkpuntcv, "C(V)");
    runOutcome.FirstCVPointConvergenceFailure = (start == 1 || start == 6 || start == 7) ? 0 : 1;
    if (runOutcome.FirstCVPointConvergenceFailure) return 0;
    StatusMessage(1);
    const int r = RunCVSweep(start);
    if (r != 1) {
        StageText(Fmt("%s[w79q]<C(V) done; V = %f Volt; f = %f[w8p2e2] Hz", currentCalcVars.V * sign, wp.frequency));
        DimAndUndimButtonsAfterCalculationsAreDone();
        StatusMessage(0);
        ProcessDrawEvents();
        return -1;
    }
    StatusMessage(0);
    if (element) element->actions.sweep[SWEEP_CV].pointsComputed = actie.sweep[SWEEP_CV].pointsComputed;
    if (runOutcome.CVConvergenceFailure != 0 || currentCalcVars.iter_total == -1) {
        StatusMessage(5);
        StageText(Fmt("%s[w79q]<C(V) stopped at V = %f[p3] Volt", currentCalcVars.V * sign));
    }
    StampPanel(PanelHandle(PanelId::cv), PANEL_CV_REMARKS);
    StampPanel(PanelHandle(PanelId::ac), PANEL_AC_REMARKS);
    EnableOpenIV();
    // The C-V panel and the ac panel of its last small-signal solution.
    for (auto [p, c] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_OPENCV}, {PanelHandle(PanelId::iv), PANEL_IV_OPENCV},
                        {PanelHandle(PanelId::ac), PANEL_AC_OPENCV}, {PanelHandle(PanelId::cf), PANEL_CF_OPENCV},
                        {PanelHandle(PanelId::qe), PANEL_QE_OPENCV}, {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENCV},
                        {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENCV}, {PanelHandle(PanelId::eb), PANEL_EB_OPENAC},
                        {PanelHandle(PanelId::cv), PANEL_CV_OPENAC}, {PanelHandle(PanelId::iv), PANEL_IV_OPENAC},
                        {PanelHandle(PanelId::cf), PANEL_CF_OPENAC}, {PanelHandle(PanelId::qe), PANEL_QE_OPENAC},
                        {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENAC}, {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENAC}})
        Dim(p, c, 0);
    EnableAfterSweep();
    return 0;
}

// The C-f sweep on the panels: before every frequency but the first the stop the user asked for
// meanwhile ends it, and the pause waits on the ac panel; every small-signal solution is drawn
// there, and the console has one progress line.
class CfSweepControl : public PanelSweepControl {
public:
    CfSweepControl(int points, double fa, double fb) : PanelSweepControl("C(f)", points), points_(points), fa_(fa), fb_(fb)
    {
    }
    int beforePoint() override
    {
        const int answer = PauseOrStop(PanelHandle(PanelId::ac));
        stopped_ = answer != 1;
        return answer;
    }
    // The user stopped (or quit) the sweep between two frequencies.
    bool stopped() const { return stopped_; }
    void smallSignalSolved(const CalculationVariables& cv, const SmallSignalResult& solution) override
    {
        PanelSweepControl::smallSignalSolved(cv, solution);
        ++solved_;
        frequency_ = solution.omega_us / kTwoPi;
        SweepConsoleLine(line(), false);
        ProcessDrawEvents();
    }
    void end()
    {
        SweepConsoleLine(line(), true);
        drawHeldBack();
    }

private:
    std::string line() const
    {
        std::string text = Fmt("%s<C(f): %i of %i points from %f[p2e2] Hz to %f[p2e2] Hz", solved_, points_, fa_, fb_);
        if (solved_ > 0) text += Fmt("%s<, f = %f[p2e2] Hz", frequency_);
        return text;
    }
    int points_ = 0, solved_ = 0;
    bool stopped_ = false;
    double fa_ = 0.0, fb_ = 0.0, frequency_ = 0.0;
};

// The buttons that open the C-f and ac panels from the other panels.
void EnableOpenCf()
{
    for (auto [p, c] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_OPENCF}, {PanelHandle(PanelId::iv), PANEL_IV_OPENCF},
                        {PanelHandle(PanelId::cv), PANEL_CV_OPENCF}, {PanelHandle(PanelId::ac), PANEL_AC_OPENCF},
                        {PanelHandle(PanelId::qe), PANEL_QE_OPENCF}, {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENCF},
                        {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENCF}, {PanelHandle(PanelId::eb), PANEL_EB_OPENAC},
                        {PanelHandle(PanelId::cv), PANEL_CV_OPENAC}, {PanelHandle(PanelId::iv), PANEL_IV_OPENAC},
                        {PanelHandle(PanelId::cf), PANEL_CF_OPENAC}, {PanelHandle(PanelId::qe), PANEL_QE_OPENAC},
                        {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENAC}, {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENAC}})
        Dim(p, c, 0);
}

// The C-f stage of a pass: from the working-point solution with its light formed again, moved
// onto the mesh of a C-V sweep through it, one small-signal solution per frequency; the curves
// are stored in the current results element and drawn. A stop or quit in one of its pauses ends the calculation (-1), as in the voltage sweeps;
// a sweep refused because the working point failed is reported as such, not as done. 0 otherwise.
int CfStage(DataListElement* element)
{
    const int sign = zonnecel.voltageSign;
    SweepAction& s = actie.sweep[SWEEP_CF];
    s.pointsComputed = 0;
    if (PauseOrStop(PanelHandle(PanelId::ac)) != 1) return EndEarly();
    if (ReturnToAKnownStartingPoint(currentCalcVars, werkpuntcv, 1) != 0) return EndEarly();
    StatusMessage(1);
    // The small-signal solutions on the mesh a C-V sweep through the working point would hold it
    // on: the capacitances of working points at different voltages, and the depletion widths and
    // doping the admittance analysis takes from them, then differ by the physics, not by the
    // mesh each working point happened to get. When that mesh cannot be had the working point's
    // own is kept.
    if (currentCalcVars.iter_total != -1) {
        ProgressText("C(f): the working point on the mesh of a C-V sweep through it ...");
        FillSolveSettings(parameterset3);
        double refusedAt = 0.0;
        MeshFull meshFull;
        if (SettleWorkPointOnWalkMesh(currentCalcVars, kortsluitcv, DcSweepSolver(), &refusedAt, &meshFull) ==
            kWalkStepRefused) {
            // Its capacitance would be that of another mesh: the sweep is not made.
            VORNAErrorMessage("Error from function calccf()",
                              Fmt("%s<Convergence failure at V = %f[p6] Volt on the walk that meshes the working "
                                  "point as a C-V sweep through it would: the C-f sweep is not calculated.",
                                  refusedAt * sign));
            StatusMessage(0);
            StageText(Fmt("%s[w79q]<No C(f) calculated; Vdc = %f Volt", wp.voltage * sign));
            return 0;
        }
        NoteMeshFull("C(f)", meshFull, MeshFullVoltage(meshFull));
    }
    update_eb_panel(&currentCalcVars, 1);
    NameDrawnState(Fmt("%s<working point, V = %f[p3] V", wp.voltage * sign));
    CfSweepSetup setup;
    setup.shownVoltage = wp.voltage * sign;
    setup.seriesOn = wp.seriesResistanceOn;
    setup.Rs = wp.seriesResistance;
    setup.shuntOn = wp.shuntOn;
    setup.Gsh = wp.shuntConductance;
    CfSweepControl control(s.pointsRequested, s.start, s.stop);
    auto result = std::make_unique<CfSweepResult>();
    const bool refused = currentCalcVars.iter_total == -1;
    runOutcome.CfConvergenceFailure = 1;
    const int r = calccf(currentCalcVars, s, setup, control, *result);
    control.end();
    StatusMessage(0);
    if (element != nullptr) element->actions.sweep[SWEEP_CF].pointsComputed = s.pointsComputed;
    if (r == 2) return EndEarly();
    if (r != 1) {
        // Stopped in a pause, refused or cut by a small-signal failure (both reported): nothing of
        // the sweep is kept and nothing claims it was done.
        if (control.stopped()) {
            StageText(Fmt("%s[w79q]<C(f) stopped; Vdc = %f Volt", wp.voltage * sign));
            return EndEarly();
        }
        StageText(refused ? std::string("No C(f) calculated (convergence failure at the working point)")
                          : Fmt("%s[w79q]<No C(f) calculated; Vdc = %f Volt", wp.voltage * sign));
        return 0;
    }
    runOutcome.CfConvergenceFailure = 0;
    StoreCfCurve(*result);
    IlluminationMessage(PanelHandle(PanelId::cf), wp.dark);
    StageText(Fmt("%s[w79q]<C(f) done; Vdc = %f Volt; f = %f[w8p2e2] Hz", wp.voltage * sign, s.stop));
    StampPanel(PanelHandle(PanelId::cf), PANEL_CF_REMARKS);
    StampPanel(PanelHandle(PanelId::ac), PANEL_AC_REMARKS);
    EnableOpenCf();
    EnableAfterSweep();
    return 0;
}

// The sweep phase of a pass and its end (the results element, I-V, C-V, C-f, QE).
int SweepPhase(Batch* batch, void* fitter, int mode)
{
    const int sign = zonnecel.voltageSign;
    if (AnySweepOn()) {
        DataListElement* element = AppendDataListElement();
        const SimulationNumbers& n = simulationNumbers;
        const int number = batch ? n.BatchSimulationNumber : fitter ? n.CurveFitSimulationNumber : n.SingleShotSimulationNumber;
        InitialiseDataListElement(*element, number, actie, wp);
        if (batch) {
            element->nbp = batch->nbp;
            element->batchstep = batch->batchstep;
            element->batchsteps = batch->batchsteps;
            element->recorded = Calculationmode == 2 ? 1 : 0;
            // The step's own values: the rows' descriptions as the batch loop made them for this step.
            for (int i = 0; i < batch->nbp && i < MAX_BATCH_PARAMETERS; ++i) {
                element->batchparastrings[i] = batch->rowdescription[i];
                element->batchparaindex[i] = batch->bp[i].stepindex;
                element->batchparavalue[i] = batch->bp[i].presentvalue;
            }
            element->deffileindex = batch->deffileindex;
            element->deffilebatch = batch->deffileindex >= 0 ? 1 : 0;
        }
        // Every calculation, a single shot and a fit step too, names the definition file it ran.
        element->deffilename = parameterset1.problemname.substr(0, MAX_SHORT_NAME_LENGTH);
        if (fitter && calculationServices.labelCurveFitElement) calculationServices.labelCurveFitElement(*element, fitter);
        if (actie.sweep[SWEEP_IV].on) {
            SweepAction& s = actie.sweep[SWEEP_IV];
            FillSolveSettings(parameterset3);
            const int start = CalculateStartingPoint(&s.start, &s.stop, &currentCalcVars, &kortsluitcv, &werkpuntcv,
                                                     "I(V)");
            runOutcome.FirstIVPointConvergenceFailure = (start == 1 || start == 6 || start == 7) ? 0 : 1;
            if (!runOutcome.FirstIVPointConvergenceFailure) {
                StatusMessage(1);
                const int r = RunIVSweep(start);
                if (r != 1) {
                    StageText(Fmt("%s[w79q]<I(V) done; V = %f[p3] Volt", currentCalcVars.V * sign));
                    DimAndUndimButtonsAfterCalculationsAreDone();
                    StatusMessage(0);
                    ProcessDrawEvents();
                    return -1;
                }
                StatusMessage(0);
                element->actions.sweep[SWEEP_IV].pointsComputed = actie.sweep[SWEEP_IV].pointsComputed;
                if (runOutcome.IVConvergenceFailure != 0) {
                    // The sweep was cut by a convergence failure: the status says the run failed.
                    StatusMessage(5);
                    StageText(Fmt("%s[w79q]<I(V) stopped at V = %f[p3] Volt", currentCalcVars.V * sign));
                    DimAndUndimButtonsAfterCalculationsAreDone();
                    ProcessDrawEvents();
                }
                StampPanel(PanelHandle(PanelId::iv), PANEL_IV_REMARKS);
                EnableOpenIV();
                EnableAfterSweep();
            }
        }
        if (actie.sweep[SWEEP_CV].on && CVStage(element) != 0) return -1;
        if (actie.sweep[SWEEP_CF].on && CfStage(element) != 0) return -1;
        if (actie.sweep[SWEEP_QE].on && RunQEStage(element) != 0) return -1;
    }
    DimAndUndimButtonsAfterCalculationsAreDone();
    ProcessDrawEvents();
    // The batch's working-point switch is a numerical setting: its record, not the panel's control.
    workpointFromPreviousBatch = mode == 0 ? parameterset1.conv.numericalSwitch : 0;
    return 0;
}

}  // namespace

int CheckConvergenceFailure(const std::string& name, int dark, double failureVoltage, double shownVoltage,
                            CalculationVariables* state)
{
    const int sign = zonnecel.voltageSign;
    StatusMessage(0);
    if (state->iter_total == -1) {
        // The failure says why where the solve's own report did not: the equation and place that do
        // not hold, or how the solve ended, and the ways tried.
        std::string text = Fmt("%s<Convergence failure calculating for V = %f[p3] Volt", failureVoltage * sign);
        if (!runOutcome.lastFailure.empty() && !runOutcome.lastFailureTold) text += "\n" + runOutcome.lastFailure;
        VORNAErrorMessage(Fmt("Calculating %s...", name), text);
        StageText(Fmt("No %s calculated (convergence failure)", name));
        DimAndUndimButtonsAfterCalculationsAreDone();
        // The status line says the run failed (not "OK"), and the band diagram, which still holds the
        // last solved state, says that this one is not it.
        StatusMessage(5);
        MarkBandGraphsSolved(false);
        ProcessDrawEvents();
        return 0;
    }
    MarkBandGraphsSolved(true);
    IlluminationMessage(0, dark);
    update_eb_panel(state, 1);
    NameDrawnState(Fmt("%s<%s, V = %f[p3] V", name, shownVoltage * sign));
    StageText(Fmt("%s[w79q]<%s V = %f[p3] Volt", name, shownVoltage * sign));
    ProcessDrawEvents();
    return 1;
}

int CalculateStartingPoint(double* first, double* last, CalculationVariables* state, CalculationVariables* shortCircuitState,
                           CalculationVariables* workPointState, const std::string& name)
{
    const int sign = zonnecel.voltageSign;
    const double A = state->V, W = wp.voltage;
    const SweepStart c = ChooseSweepStart(*first, *last, A, W);
    *first = c.first;
    *last = c.last;
    int points = c.byDistance ? wp.steps : 2, result = 1;
    double from = 0.0;
    switch (c.choice) {
    case 0: case 1: from = A; break;
    case 2: case 3: case 6: ReturnToAKnownStartingPoint(*state, *shortCircuitState, 1); from = 0; break;
    default: ReturnToAKnownStartingPoint(*state, *workPointState, 1); from = W; break;
    }
    if (c.choice >= 6) result = c.choice;
    // The walk ends at the sweep's first voltage; a sweep in two legs starts at the known state itself.
    const double to = c.choice >= 6 ? from : *first;
    if (points < 2) points = 2;
    ProgressText(Fmt("%s[w79q]<%s: from actual %f[p3] V to %f[p3] V (%i steps)", name, from * sign, to * sign, wp.steps));
    if (state->iter_total != -1) {
        const MeshFull full = WalkVoltage(*state, from, to, points);
        NoteMeshFull("starting point of " + name, full, MeshFullVoltage(full));
    }
    MarkFailedSolve(*state);
    {
        const int p = PauseOrStop(PanelHandle(PanelId::eb));
        if (p != 1) return p;
    }
    StatusMessage(1);
    ProgressText(Fmt("%s<Starting point %s: from V = %f[p3] Volt to V = %f[p3] V: V = %f[p3] Volt", name,
                     *first * sign, *last * sign, state->V * sign));
    StatusMessage(0);
    if (state->iter_total == -1) {
        VORNAErrorMessage(Fmt("Calculating first point of %s from working point", name),
                          Fmt("%s<from V = %f[p3] Volt to V = %f[p3] V: convergence failure at V = %f[p3] Volt",
                              from * sign, to * sign, state->V * sign));
        StageText(Fmt("no %s: convergence failure at start voltage", name));
        StatusMessage(5);
        DimAndUndimButtonsAfterCalculationsAreDone();
        ProcessDrawEvents();
        return 0;
    }
    update_eb_panel(state, 1);
    NameDrawnState(Fmt("%s<starting point of %s, V = %f[p3] V", name, state->V * sign));
    ProgressText(Fmt("%s[w79q]<starting point %s %f[p3] Volt", name, from * sign));
    return result;
}

int calculate(Batch* batch, void* fitter, int mode)
{
    // What a calculation of the action panel's working point used of a generation file, however it ends:
    // the ideal current of the generation on the mesh of the state it ended in.
    bool generationFormed = false;
    struct AtEnd {
        const bool& formed;
        int mode;
        ~AtEnd()
        {
            if (formed && mode == 0) TakeUsedIdealCurrent(IdealLightCurrentOfState(currentCalcVars));
        }
    } atEnd{generationFormed, mode};
    // Set-up.
    if (mode == 1) workpointFromPreviousBatch = 0;
    const int continuing = workpointFromPreviousBatch;
    generationFormed = continuing != 0;
    if (continuing) CopyCalculationVariables(currentCalcVars, werkpuntcv);
    else {
        // A grading file may have gone, or changed so that it cannot serve, since the device was loaded
        // or last calculated: judged as a load judges it, and given the same fall-back, so that the
        // device calculated is the one a load of it gives.
        FallBackUnservedGradingFiles(zonnecel);
        DeriveAndConvert(zonnecel);
        ShowConvertedCell();
    }
    // A calculation starts knowing nothing the device taught another.
    StartCalculationTaught(*parameterset3.taught);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, 1);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, 1);
    Dim(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP, 0);
    for (auto [p, c] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_TRAPLEGEND}, {PanelHandle(PanelId::eb), PANEL_EB_FTLEGEND},
                        {PanelHandle(PanelId::generation), PANEL_GENERATION_FTLEGEND}}) {
        ReplaceListItem(p, c, 0, "", 0);
        ReplaceListItem(p, c, 1, "", 1);
    }
    runOutcome.CONVERGENTIEFALING = 0;
    runOutcome.stoppedInPause = 0;
    runOutcome.EquilibriumConvergenceFailure = runOutcome.ShortCircuitConvergenceFailure = continuing ? 0 : 1;
    runOutcome.WorkPointConvergenceFailure = runOutcome.FirstIVPointConvergenceFailure = runOutcome.FirstCVPointConvergenceFailure = 1;
    runOutcome.IVConvergenceFailure = runOutcome.CVConvergenceFailure = runOutcome.CfConvergenceFailure = runOutcome.QEConvergenceFailure = 1;
    cvbezig = 0;
    // The working points and the sweeps are the application's records: nothing is read from a panel
    // but the cell's references.
    pausestatus = SweepRecord().pause;
    const int rampSteps = wp.steps;
    if (mode == 1) {
        AlignWorkPointVoltages();
        OrderCutoffWavelengths(secondwp, 1);
        ShowWorkPoint(true);
        secondwp = InitialStateCalculationPoint();
        wp = secondwp;
    } else {
        TakeCellReferences();
        OrderCutoffWavelengths(wp, 1);
        ShowWorkPoint(false);
    }
    // A pass that continues from the stored working point solves with the settings as they stand now.
    if (continuing) FillSolveSettings(parameterset3);
    if (mode == 0) {
        ReadSweeps();
    } else {
        for (SweepAction& s : actie.sweep) {
            s.on = 0;
            s.pointsComputed = 0;
        }
    }
    if (mode == 0) {
        if (kleurindex == 15) kleurindex = 0;
        ++kleurindex;
        kl = kleur[kleurindex];
    }
    if (std::vector<std::string> unprepared; !continuing && !PrepareOptics(mode, unprepared)) {
        StageText("No calculation: the illumination or the device could not be prepared");
        // In the log too, with what could not be prepared: the report of the file itself may have been
        // given once, at an earlier command or calculation of the run.
        std::string text = "The calculation does not start: the illumination or the device could not be prepared.";
        for (const std::string& u : unprepared) text += "\n" + u;
        VORNAErrorMessage("No calculation", text);
        return EndEarly();
    }

    // Stages. They are shown on the band panel, unless the user has gone to a panel of his choice during
    // this run: a batch or fit step then leaves him there, with Stop at hand on the action panel.
    if (!userSwitchedPanelsDuringRun) {
        DisplayPanel(PanelHandle(PanelId::eb));
        HidePanel(PanelHandle(PanelId::actie));
    }
    if (!continuing) {
        StatusMessage(1);
        ProgressText("calculating equilibrium ...");
        FillSolveSettings(parameterset3);
        const SolveReport report = equilibrium(currentCalcVars);
        NoteSolveReport(report);
        NoteMeshFull("equilibrium", report.meshFull, MeshFullVoltage(report.meshFull));
        runOutcome.EquilibriumConvergenceFailure = report.converged() ? 0 : 1;
        CopyCalculationVariables(evenwichtcv, currentCalcVars);
        if (CheckConvergenceFailure("equilibrium", 1, 0.0, 0.0, &currentCalcVars) != 1) return -1;

        if (wp.generationFromFile == 0) {
            CalculateIncomingFluxes(currentCalcVars, *currentCalcVars.gp, kPhotonsPerJouleNm, 0);
            CalculateFluxes(currentCalcVars, *currentCalcVars.gp, 0);
            CalculateGeneration(currentCalcVars, *currentCalcVars.gp);
        } else if (bereken_generatie_uit_file(currentCalcVars, *currentCalcVars.gp) == 0) {
            return EndEarly();
        }
        std::vector<double> profile;
        ExtractGeneration(&currentCalcVars, currentCalcVars.gp, &profile, 1.0);
        generationFormed = true;
        UndimResultControls();

        if (wp.dark == 1) {
            CopyCalculationVariables(kortsluitcv, evenwichtcv);
            Full_x_Dependence(currentCalcVars);
            runOutcome.JShortCircuit = 0.0;
            runOutcome.ShortCircuitConvergenceFailure = 0;
        } else {
            if (PauseOrStop(PanelHandle(PanelId::eb)) != 1) return -1;
            StatusMessage(1);
            ProgressText(mode == 1 ? "updating metastable defects: short circuit ..." : "calculating short circuit ...");
            FillSolveSettings(parameterset3);
            CopyCalculationVariables(currentCalcVars, evenwichtcv);
            Full_x_Dependence(currentCalcVars);
            ShortCircuitUnderLight(currentCalcVars, evenwichtcv, rampSteps);
            MarkFailedSolve(currentCalcVars);
            KeepStageResult(runOutcome.ShortCircuitConvergenceFailure, runOutcome.JShortCircuit, kortsluitcv);
            if (CheckConvergenceFailure("short circuit", 0, 0.0, 0.0, &currentCalcVars) != 1) return -1;
        }
    }

    // The stages every leg sets out from are done: what they taught goes into each leg.
    EndStagesBeforeLegs(*parameterset3.taught);

    // Working point.
    if (runOutcome.ShortCircuitConvergenceFailure == 1) {
        runOutcome.WorkPointConvergenceFailure = 1;
    } else if (wp.voltage == 0.0 && !continuing && mode != 1) {
        CopyCalculationVariables(werkpuntcv, kortsluitcv);
        Full_x_Dependence(currentCalcVars);
        runOutcome.JWorkingPoint = runOutcome.JShortCircuit;
        runOutcome.WorkPointConvergenceFailure = 0;
    } else {
        if (PauseOrStop(PanelHandle(PanelId::eb)) != 1) return -1;
        StatusMessage(1);
        const double shown = wp.voltage * zonnecel.voltageSign;
        ProgressText(mode == 1 ? Fmt("%s<updating metastable defects V = %f[p3] Volt", shown)
                               : Fmt("%s<calculating working point V = %f[p3] Volt", shown));
        FillSolveSettings(parameterset3);
        MeshFull full;
        if (mode == 1) {
            full = MetastableUpdate(wp.steps);
        } else if (continuing) {
            Full_x_Dependence(currentCalcVars);
            full = WalkVoltage(currentCalcVars, currentCalcVars.V, wp.voltage, 2);
        } else {
            StartLegFrom(kortsluitcv);
            Full_x_Dependence(currentCalcVars);
            full = WalkVoltage(currentCalcVars, 0.0, wp.voltage, wp.steps < 2 ? 2 : wp.steps);
        }
        NoteMeshFull("working point", full, MeshFullVoltage(full));
        MarkFailedSolve(currentCalcVars);
        KeepStageResult(runOutcome.WorkPointConvergenceFailure, runOutcome.JWorkingPoint, werkpuntcv);
        if (CheckConvergenceFailure("working point", wp.dark, wp.voltage, wp.voltage, &currentCalcVars) != 1)
            return -1;
    }

    // Hand-over.
    if (AnySweepOn()) IlluminationMessage(0, wp.dark);
    return SweepPhase(batch, fitter, mode);
}
