// VORNA - one-dimensional thin-film device simulator
#include "solver/steady_state.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "model/errors.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/gradedmesh.h"
#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/dc_driver.h"
#include "solver/offsets.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/solver_constants.h"
#include "solver/solver_settings.h"
#include "solver/step_ladder.h"

void eerste_schatting(CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = cv.mesh.n_points;
    cv.V = 0.0;
    cv.V_norm = 0.0 / cp.Vt;
    cv.exp_V = std::exp(cv.V_norm);
    cv.gauge = 0.0;
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    if (N <= 0) return;

    cv.psi[0] = 0.0;
    cv.psi[N - 1] = (cp.Fi_m_left - cp.Fi_m_right) / cp.kT;
    const double* x = cv.mesh.x.data();
    const double span = x[N - 1] - x[0];
    for (int i = 1; i < N - 1; ++i)
        cv.psi[i] = cv.psi[0] + (x[i] - x[0]) / span * (cv.psi[N - 1] - cv.psi[0]);
    update_psivar(cv);

    for (int i = 0; i < N; ++i) {
        cv.phi_n[i] = 0.0;
        cv.phi_p[i] = 0.0;
        cv.u[i] = 1.0 - cv.u0;
        cv.v[i] = 1.0 - cv.v0;
    }
}

namespace {

// Reports why the device cannot be solved at this temperature, or returns false.
bool cannot_represent(const CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    if (cp.unrepresentable_layer >= 0) {
        VORNAErrorMessage("Error in equilibrium()",
                          fmt::format("Layer {} cannot be represented at this temperature (kT = {} eV); "
                                      "the device is not solved.",
                                      cp.unrepresentable_layer + 1, cp.kT));
        return true;
    }
    const double span = std::fabs(cp.Fi_m_left - cp.Fi_m_right) / cp.kT;
    if (!(span < kLargestPotentialSpan)) {
        VORNAErrorMessage("Error in equilibrium()",
                          fmt::format("The contact potential difference is {:.1f} kT at kT = {} eV, beyond the "
                                      "{} kT the solver can represent; the device is not solved.",
                                      span, cp.kT, kLargestPotentialSpan));
        return true;
    }
    return false;
}

// The potential of local charge neutrality at flat quasi-Fermi levels 0 (u + an = v + ap = 1):
// cp e^-psi - cn e^psi + D = 0, the trapped charge left out. Formed with logarithms, so that a
// heavy doping against a tiny intrinsic density neither overflows nor cancels. False where the
// point has no such potential (a carrier coefficient that is 0 or not a number).
bool neutral_potential(double cn, double cp, double D, double& psi)
{
    if (!(cn > 0.0) || !(cp > 0.0) || !std::isfinite(D)) return false;
    const double root = std::sqrt(cn) * std::sqrt(cp);  // the intrinsic density, apart
    const double a = std::fabs(D);
    // ln(|D| + sqrt(D^2 + 4 cn cp)): the square of either term may leave the range alone.
    const double big = std::max(a, 2.0 * root), small = std::min(a, 2.0 * root);
    const double r = small / big;
    const double lnSum = std::log(big) + std::log((a >= 2.0 * root ? 1.0 : r) + std::sqrt(1.0 + r * r));
    psi = D >= 0.0 ? lnSum - std::log(2.0 * cn) : std::log(2.0 * cp) - lnSum;
    return std::isfinite(psi);
}

// The estimate the equilibrium falls back on when the Poisson iteration cannot take the linear
// ramp to a solution: every inner point at the potential of local neutrality. A strongly
// asymmetric junction at low temperature spans so many kT that the ramp inverts most of the lowly
// doped side, and the clamped steps then walk the inversion front out one mesh point at a time;
// from neutrality only the depletion region is left to form. The contacts keep their potentials.
bool neutral_estimate(CalculationVariables& cv)
{
    const int N = cv.mesh.n_points;
    for (int i = 1; i < N - 1; ++i) {
        double psi = 0.0;
        if (!neutral_potential(cv.mat.n_coef_x[i], cv.mat.p_coef_x[i], cv.mat.doping_x[i], psi)) return false;
        cv.psi[i] = psi;
    }
    update_psivar(cv);
    return true;
}

}  // namespace

SolveReport equilibrium(CalculationVariables& cv)
{
    SolveReport report;
    if (cannot_represent(cv)) {
        cv.iter_psi = cv.iter_total = -1;
        report.outcome = SolveOutcome::Unrepresentable;
        report.iterations = -1;
        return report;
    }
    InitialiseTunnelCurrent(cv, 0);
    // The first try is not reported where a second follows: the state that the equilibrium ends on
    // is what counts.
    eerste_schatting(cv);
    const bool retry = cv.mesh.n_points > 2;
    psi_iteratie_Gummel(cv, 1, !retry);
    if (cv.iter_psi == -1 && retry) {
        eerste_schatting(cv);
        // Without a neutral potential at some point the ramp is tried again, and reported.
        if (!neutral_estimate(cv)) eerste_schatting(cv);
        psi_iteratie_Gummel(cv, 1, true);
    }
    cv.iter_total = cv.iter_psi;
    report.outcome = cv.iter_total == -1 ? SolveOutcome::LoopFailed : SolveOutcome::Converged;
    report.iterations = cv.iter_total;
    report.solves = 1;
    report.stepPsi = cv.maxstep_psi;
    report.voltage = cv.V;
    // The dark short circuit is this state: it is judged as every other solved state is, unless
    // the potential loop reached its limit under an action that takes its result as it is.
    report.check = CheckSolution(cv, nullptr);
    const bool accepted = cv.iter_psi > maxiter_psi_equilibrium(cv.cp->convergence);
    if (report.converged() && !accepted && !report.check.holds()) {
        report.outcome = SolveOutcome::NotASolution;
        cv.iter_total = -1;
    }
    return report;
}

SolveReport onder_belichting(CalculationVariables& cv)
{
    if (cv.iter_total == -1) {
        SolveReport refused;
        refused.outcome = SolveOutcome::StartedFailed;
        refused.iterations = -1;
        return refused;
    }
    // The separate loops fall into a cycle where a dense trapped charge ties the potential to the
    // carriers (band tails of 1e19 cm-3/eV under light): the state is then taken further from where
    // it started, the three equations together first. A caller that resolves the current itself
    // (solving again at tighter terminations) takes the state where the loops left it.
    if (!cv.cp->holds.on(SolveHold::CallerResolvesCurrent)) return SolveTakenFurther(cv);
    SolveReport report = los_totaal_dc_stelsel_op_Gummel(cv);
    if (report.converged() && cv.iter_total == -1) report.outcome = SolveOutcome::IterationLimit;
    return report;
}

int ReturnToAKnownStartingPoint(CalculationVariables& cv, const CalculationVariables& known, int light)
{
    CopyCalculationVariables(cv, known);
    // A leg of cv's calculation starts here: a lesson of the leg before says nothing of this one.
    if (cv.cp != nullptr) StartLegTaught(*cv.cp->taught);
    Full_x_Dependence(cv);
    // The copy carries the material of its mesh; it is formed again from parameter set 3 all the
    // same, with the recombination data built on it (keeping the stored occupations), so that a
    // state restored after the device's parameters changed solves with the present ones.
    FreeRecdataStructures(cv);
    CreateRecdataStructures(cv, &known.rdata);
    FreeIFRecdataStructures(cv);
    CreateIFRecdataStructures(cv, &known.ifrdata);
    FreeMetaRecDataStructure(cv);
    CreateMetaRecDataStructure(cv, &known.mrdata);
    if (light == 0 || cv.gp == nullptr) return 0;
    GenerationParameters& gp = *cv.gp;
    if (cv.cp->settings.workPoint.generationFromFile == 0) {
        // The absorption is held per mesh point; a stored state may carry a mesh that the
        // re-mesher changed since the absorption was computed, so it is rebuilt first.
        const int absorbed = bepaal_alfa(cv, gp);
        CalculateFluxes(cv, gp, 0);
        CalculateGeneration(cv, gp);
        return absorbed == 1 ? 0 : -1;
    }
    return bereken_generatie_uit_file(cv, gp) == 1 ? 0 : -1;
}
