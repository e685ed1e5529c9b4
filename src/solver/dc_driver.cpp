// VORNA - one-dimensional thin-film device simulator
#include "solver/dc_driver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/currents.h"
#include "solver/iterate_ft.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/remesh.h"
#include "solver/tunnelling.h"
#include "solver/unknowns.h"

int RunRemeshStage(CalculationVariables& cv)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.RecalculateIntervals : nullptr;
    return standIn ? standIn(cv) : RecalculateIntervalsStep(cv);
}

int RunOccupationStage(CalculationVariables& cv)
{
    const auto standIn = cv.cp ? cv.cp->settings.dcIterationHooks.IterateFt : nullptr;
    return standIn ? standIn(cv) : IterateFt(cv);
}

namespace {

// A block loop (lumped or coupled) judges itself by its own steps; the scalar carrier loops
// check the state it ends on: at a solution each stops at its first step. When either moves,
// `unreliable` is set and the state they left is the one to go on from. False when a carrier
// loop failed.
bool verified_by_carrier_loops(CalculationVariables& cv, bool& unreliable)
{
    if (u_or_v_iteratie_Gummel(cv, -1) == -1 || cv.iter_u == -1) return false;
    if (u_or_v_iteratie_Gummel(cv, 1) == -1 || cv.iter_v == -1) return false;
    if (cv.iter_u > 0 || cv.iter_v > 0) unreliable = true;
    return true;
}

// The report of a solve that ended on cv's present state.
SolveReport ended(const CalculationVariables& cv, SolveOutcome outcome, bool mesh_full)
{
    SolveReport r;
    r.outcome = outcome;
    r.iterations = cv.iter_total;
    r.solves = 1;
    r.stepPsi = cv.maxstep_psi;
    r.stepU = cv.maxstep_u;
    r.stepV = cv.maxstep_v;
    r.meshFull = mesh_full;
    return r;
}

}  // namespace

SolveReport los_totaal_dc_stelsel_op_Gummel(CalculationVariables& cv)
{
    // The settings are read, never written: what the solve changes for itself (the scheme in effect,
    // a mesh held by a sweep) is its own.
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int remesh = RemeshOn(*cv.cp) ? 1 : 0;
    const int max_mesh_changes = conv.maxMeshChanges;
    bool mesh_full = false;
    const int threshold = int(0.25 * conv.maxiter);
    // The current profiles, the solve's own scratch: the loop compares currents late in the
    // iteration, and the last profiles tell how evenly the solution carries its current.
    CurrentProfiles currents;

    cv.iter_total = 0;
    InitialiseTunnelCurrent(cv, 0);
    cv.maxstep_psi = cv.maxstep_u = cv.maxstep_v = 1e30;
    int it = 0;
    bool psi_moved = true, u_moved = true, v_moved = true, ft_moved = true;
    int remesh_result = 0;
    int quiet = 0;
    double J1 = 0.0;
    // Set once non-local tunnelling couples points outside the tridiagonal band: from then on the
    // solve goes on with the carrier loops, whose sparse update takes those elements into account.
    bool far_tunnelling = false;
    // Set once a block loop (lumped or coupled) failed, or the carrier loops still moved a state
    // it called solved: its block elimination can lose a region that only a strongly depleted
    // contact ties to the rest (a pivot far below the rounding of its fluxes). From then on the
    // scalar loops, which keep such pivots, finish the solve.
    bool block_unreliable = false;
    StateUnknowns start;  // the state a block loop set out from

    for (;;) {
        if (StageTimeExceeded(cv.cp->settings)) {
            cv.iter_total = -1;
            return ended(cv, SolveOutcome::TimeLimit, mesh_full);
        }
        ++it;
        cv.iter_total = it;
        int method = conv.iterationMethod;
        if (method == ITERATION_GUMMEL_COUPLED)
            method = it < conv.switchIteration ? ITERATION_GUMMEL : ITERATION_COUPLED;
        // The lumped and coupled loops solve block-tridiagonal systems that leave out the far
        // tunnelling elements: their steps then shrink slowly, and a step below the tolerance no
        // longer means a solved state (the current would not be continuous).
        if (method == ITERATION_LUMPED || method == ITERATION_COUPLED) {
            if (!far_tunnelling && FarTunnellingElements(cv) > 0) far_tunnelling = true;
            if (far_tunnelling) method = ITERATION_GUMMEL;
        }
        if (block_unreliable && (method == ITERATION_LUMPED || method == ITERATION_COUPLED)) method = ITERATION_GUMMEL;

        // The potential loop ends on the state of its last evaluation (a step is taken only
        // after the test), so the carrier loop that follows can use those recombination totals.
        if (method != ITERATION_COUPLED) {
            if (psi_iteratie_Gummel(cv, 0) == -1 || cv.iter_psi == -1) return ended(cv, SolveOutcome::LoopFailed, mesh_full);
            psi_moved = cv.iter_psi > 0;
        }
        const bool recombination_current = method != ITERATION_COUPLED;
        // A block loop that fails (its iteration limit, a singular block, a step that is not a
        // number) from a state the scalar loops can still take further is undone, and the solve
        // goes on with the scalar loops from where it stood.
        if (method == ITERATION_LUMPED) {
            KeepUnknowns(cv, start);
            if (uv_iteratie_Gummel(cv, recombination_current) == -1 || cv.iter_u == -1) {
                RestoreUnknowns(cv, start);
                block_unreliable = true;
                u_moved = v_moved = true;
            } else {
                u_moved = v_moved = cv.iter_u > 0;
                if (!u_moved && !verified_by_carrier_loops(cv, block_unreliable)) return ended(cv, SolveOutcome::LoopFailed, mesh_full);
                if (block_unreliable) u_moved = v_moved = true;
            }
        } else if (method == ITERATION_COUPLED) {
            KeepUnknowns(cv, start);
            if (fully_coupled_iteration(cv) == -1 || cv.iter_psi == -1) {
                RestoreUnknowns(cv, start);
                block_unreliable = true;
                psi_moved = u_moved = v_moved = true;
                ft_moved = false;
                remesh_result = 0;
            } else {
                psi_moved = u_moved = v_moved = ft_moved = false;
                remesh_result = 0;
                const int coupled_steps = cv.iter_psi;
                if (!verified_by_carrier_loops(cv, block_unreliable)) return ended(cv, SolveOutcome::LoopFailed, mesh_full);
                if (block_unreliable) u_moved = v_moved = true;
                cv.iter_psi = coupled_steps;
            }
        } else {
            if (u_or_v_iteratie_Gummel(cv, -1, recombination_current) == -1 || cv.iter_u == -1)
                return ended(cv, SolveOutcome::LoopFailed, mesh_full);
            u_moved = cv.iter_u > 0;
            if (u_or_v_iteratie_Gummel(cv, 1) == -1 || cv.iter_v == -1) return ended(cv, SolveOutcome::LoopFailed, mesh_full);
            v_moved = cv.iter_v > 0;
        }
        // Far elements that appeared during a lumped or coupled loop: its end is no solution yet.
        if ((method == ITERATION_LUMPED || method == ITERATION_COUPLED) && FarTunnellingElements(cv) > 0) {
            far_tunnelling = true;
            u_moved = true;
        }

        if (method != ITERATION_COUPLED) {
            if (remesh != 0) {
                const int r = RunRemeshStage(cv);
                remesh_result = r == 1 ? 1 : 0;
                if (r == -1) mesh_full = true;
                if (r == 1 && !psi_moved && !u_moved && !v_moved && !ft_moved) {
                    ++quiet;
                    // A mesh that keeps changing while nothing else moves stops counting.
                    if (quiet > max_mesh_changes) remesh_result = 0;
                } else {
                    quiet = 0;
                }
            }
            cv.iter_Ft = 0;
            RunOccupationStage(cv);
            ft_moved = cv.iter_Ft > 1;
        }

        const bool moved = psi_moved || u_moved || v_moved || ft_moved || remesh_result == 1;
        if (it >= conv.maxiter) break;
        if (it > threshold) {
            extraheer_stroom_into(cv, currents);
            const double J = cv.current;
            double tol = conv.currentTolRel * std::fabs(J);
            if (!(tol >= conv.currentTolAbs)) tol = conv.currentTolAbs;
            // A current that repeats that of the iteration before ends a slow iteration, but only
            // on a state that carries that current through the whole device. A current that
            // repeats only the one of two iterations back belongs to an iteration that flips
            // between two states, and neither is a solution (with the lumped loop each of them
            // carries one current, with the scalar loops neither does): such an iteration goes on
            // to its limit and fails openly.
            if (std::fabs(J - J1) < tol && cv.current_uniform == 1) break;
            if (!moved) break;
            J1 = J;
        } else if (!moved) {
            break;
        }
    }
    cv.iter_total = it < conv.maxiter ? it : -1;
    SolveReport report = ended(cv, it < conv.maxiter ? SolveOutcome::Converged : SolveOutcome::IterationLimit, mesh_full);
    report.iterations = it;
    ExtractCurrentProfiles(cv, currents);
    report.currentSpread = currents.spread;
    report.worstPoint = currents.worstPoint;
    report.voltage = cv.V;
    // Loops that stopped on a state that is no solution have not converged, whatever their steps said.
    if (report.converged()) report.check = CheckSolution(cv, &currents);
    if (report.converged() && !report.check.holds()) {
        report.outcome = SolveOutcome::NotASolution;
        cv.iter_total = -1;
    }
    return report;
}
