#include "app/solvestage.h"

#include <chrono>
#include <utility>

#include <fmt/core.h>

#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/status.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/limits.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/acprofiles.h"
#include "results/currents.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"
#include "results/refresh.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

int versieschatting = 0;

void FillSolveSettings(CalculationParameters& cp)
{
    // The numerical record is the one source of the settings below: the panel, a script, a settings
    // file and a definition file all write it, so what was given last is what the solve takes.
    ConvergenceParameters& c = cp.convergence;
    const ConvergenceParameters& given = parameterset1.conv;
    c.recalculateMesh = given.recalculateMesh;
    c.maxMeshChanges = given.maxMeshChanges;
    c.maxNeighbourRatio = given.maxNeighbourRatio;
    c.minNeighbourRatio = given.minNeighbourRatio;
    c.generationLimit = given.generationLimit;
    c.recombinationLimit = given.recombinationLimit;
    c.tunnelEnergyLimit = given.tunnelEnergyLimit;
    // These two follow the committed settings as they stand, not the copy taken when the problem
    // was set.
    c.uvDefinition = parameterset1.conv.uvDefinition;
    c.TunnelMassChoice = parameterset1.conv.TunnelMassChoice;
    SolveSettings& s = cp.settings;
    s.misMode = MIS_mode;
    s.estimateVersion = versieschatting;
    s.currentPlacement = calculation_of_current;
    s.subgapLight = IPV_Mode;
    s.generationMode = Generation_Mode;
    s.frontReflection = Rfront;
    s.workPoint = wp;
    s.timeLimit = kStageTimeLimit;
    s.stageStart = std::chrono::steady_clock::now();
}

int NoteSolveReport(const SolveReport& report)
{
    if (report.outcome == SolveOutcome::TimeLimit)
        VORNAErrorMessage("Calculation stopped",
                          fmt::format("The calculation stage ran longer than {:.0f} s and was stopped; the state "
                                      "reached is not a solution.",
                                      kStageTimeLimit));
    // A state the loops left at their limit or after a failure is judged too: the report names the
    // equation that does not hold and where.
    const bool judged = report.outcome == SolveOutcome::NotASolution || report.outcome == SolveOutcome::IterationLimit ||
                        report.outcome == SolveOutcome::CurrentCycle || report.outcome == SolveOutcome::LoopFailed;
    // The reasons (and the ways tried) are kept for the stage's own failure message, which tells them
    // where no message here did.
    runOutcome.lastFailure = FailureReport(report, zonnecel.voltageSign);
    runOutcome.lastFailureTold = judged && !report.check.holds();
    if (runOutcome.lastFailureTold) VORNAErrorMessage("Convergence failure", runOutcome.lastFailure);
    runOutcome.CONVERGENTIEFALING = report.converged() ? 0 : 1;
    return runOutcome.CONVERGENTIEFALING;
}

void NoteMeshFull(const std::string& stage, const MeshFull& full, const std::string& where)
{
    if (!full.full) return;
    // Nothing failed: the solves converged on the mesh they had. The user learns where the mesh
    // stops resolving the solution as finely as the settings ask.
    VORNANotice("Mesh full",
                fmt::format("{}: at {} the adaptive mesh would need more than its {} points for the largest "
                            "neighbour ratio and was refined as far as its points allow. From there on the mesh "
                            "follows the solution more coarsely than the settings ask: the results beyond may "
                            "depend on the mesh.",
                            stage, where, MAX_MESH_POINTS));
}

std::string MeshFullVoltage(const MeshFull& full) { return Fmt("%s<V = %f[p3] Volt", full.at * zonnecel.voltageSign); }

void UndimResultControls()
{
    // The controls that lead to the energy-band and generation-recombination views of a state.
    const std::pair<int, int> resultControls[] = {
        {PanelHandle(PanelId::eb), PANEL_EB_OPENGEN},   {PanelHandle(PanelId::iv), PANEL_IV_OPENGEN},
        {PanelHandle(PanelId::cv), PANEL_CV_OPENGEN},   {PanelHandle(PanelId::cf), PANEL_CF_OPENGEN},
        {PanelHandle(PanelId::qe), PANEL_QE_OPENGEN},   {PanelHandle(PanelId::ac), PANEL_AC_OPENGEN},
        {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENGEN}, {PanelHandle(PanelId::generation), PANEL_GENERATION_OPENEB},
        {PanelHandle(PanelId::iv), PANEL_IV_OPENEB},    {PanelHandle(PanelId::cv), PANEL_CV_OPENEB},
        {PanelHandle(PanelId::cf), PANEL_CF_OPENEB},    {PanelHandle(PanelId::qe), PANEL_QE_OPENEB},
        {PanelHandle(PanelId::ac), PANEL_AC_OPENEB},    {PanelHandle(PanelId::actie), PANEL_ACTIE_OPENEB},
    };
    for (const auto& [panel, control] : resultControls) SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 0);
}

namespace {

bool attempting = false;  // SolveAttempt

// The solve of an attempt: the solver's own reports held back, as for its attempts within a step.
// Held on the settings the state holds, not on a copy of them: a solve leaves pointers into the
// settings it ran with (the optical capture of sub-gap light) in the state.
SolveReport AttemptUnderLight(CalculationVariables& cv)
{
    const SolveHoldScope unreported(&cv.cp->holds, SolveHold::AttemptsUnreported);
    return onder_belichting(cv);
}

}  // namespace

SolveAttempt::SolveAttempt(bool attempt) : kept_(attempting) { attempting = attempting || attempt; }
SolveAttempt::~SolveAttempt() { attempting = kept_; }

SolveReport SolveAndNote(CalculationVariables& cv)
{
    const SolveReport report = attempting ? AttemptUnderLight(cv) : onder_belichting(cv);
    if (attempting && !report.converged()) {
        runOutcome.CONVERGENTIEFALING = 1;
        runOutcome.lastFailure = FailureReport(report, zonnecel.voltageSign);
        runOutcome.lastFailureTold = false;
        return report;
    }
    NoteSolveReport(report);
    if (report.outcome != SolveOutcome::StartedFailed) UndimResultControls();
    return report;
}

SolveReport StepAndNote(CalculationVariables& cv, double from, double to, int n)
{
    const SolveReport report = volgende_iv_punt(cv, from, to, n);
    NoteSolveReport(report);
    return report;
}

int PanelSweepControl::beforePoint() { return PauseOrStop(PanelHandle(PanelId::eb)); }

void PanelSweepControl::status(int calculating) { StatusMessage(calculating); }

void PanelSweepControl::progress(const std::string& line)
{
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_PROGRESS, line);
    SetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_PROGRESS, line);
}

void PanelSweepControl::pointSolved(CalculationVariables& cv)
{
    ++solved_;
    voltage_ = cv.V * zonnecel.voltageSign;
    meshPoints_ = cv.mesh.n_points;
    SweepConsoleLine(consoleLine(), false);
    ProcessDrawEvents();
    if (!drawsPoints_) {
        update_eb_panel(&cv, 0);
        return;
    }
    NameDrawnState(Fmt("%s<%s point, V = %f[p3] V", name_ == "I(V)" ? "I-V" : name_ == "C(V)" ? "C-V" : name_, voltage_));
    if (UserCanAnswer()) {
        update_eb_panel(&cv, 1);
    } else {
        // Nobody watches the curve grow: the graphs are drawn once, when the sweep ends.
        CompleteSolvedState(cv);
        heldBack_ = &cv;
    }
    if (cv.cp) ShowContactMinorityCarriers(*cv.cp);
}

void PanelSweepControl::drawHeldBack()
{
    if (heldBack_ == nullptr) return;
    DrawSolvedState(*heldBack_);
    heldBack_ = nullptr;
}

void PanelSweepControl::smallSignalSolved(const CalculationVariables& cv, const SmallSignalResult& solution)
{
    extraheer_kleinsignaalstroom(cv, solution);
}

void PanelSweepControl::finish()
{
    SweepConsoleLine(consoleLine(), true);
    drawHeldBack();
}

void PanelSweepControl::dropHeldBack() { heldBack_ = nullptr; }

std::string PanelSweepControl::consoleLine() const
{
    std::string line = points_ > 0 ? Fmt("%s<%s: %i of %i points", name_, solved_, points_)
                                   : Fmt("%s<%s: %i point%s", name_, solved_, solved_ == 1 ? "" : "s");
    if (solved_ > 0) line += Fmt("%s<, V = %f[p3] Volt, %i mesh points", voltage_, meshPoints_);
    return line;
}
