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
#include "solver/dc_stages.h"
#include "solver/outer_accelerators.h"
#include "solver/outer_stops.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/recdata.h"
#include "solver/solution_check.h"
#include "solver/terminations.h"
#include "solver/tunnelling.h"
#include "solver/unknowns.h"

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

// The outer loop ended on the state its loops left (converged, or not settled): one worth reporting
// the currents of. Not after a loop failed or the time ran out.
bool ended_on_the_loops_state(SolveOutcome outcome)
{
    return outcome == SolveOutcome::Converged || outcome == SolveOutcome::IterationLimit ||
           outcome == SolveOutcome::CurrentCycle;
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
    if (mesh_full) r.meshFull = MeshFull{true, cv.V};
    return r;
}

// What the caller asks of one solve, read from the settings and their holds as the solve starts: a
// copy of the settings made on its way (tighter terminations) carries the same.
struct SolveAsks {
    bool remesh = false;         // the re-mesh runs between the outer iterations (RemeshOn)
    bool reportFailures = true;  // a loop that fails reports so itself: no caller is to follow it with
                                 // another attempt (SolveHold::AttemptsUnreported)
    bool resolveCurrent = true;  // the solve resolves the terminal current of the state it ends on; its
                                 // caller does not (SolveHold::CallerResolvesCurrent)
};

SolveAsks asks_of(const CalculationParameters& cp)
{
    SolveAsks a;
    a.remesh = RemeshOn(cp);
    a.reportFailures = !cp.holds.on(SolveHold::AttemptsUnreported);
    a.resolveCurrent = !cp.holds.on(SolveHold::CallerResolvesCurrent);
    return a;
}

// What the solve was asked, and what its outer loop learnt of the state on the way, for what follows.
struct OuterLoop {
    SolveAsks asked;
    // Set once non-local tunnelling couples points outside the tridiagonal band: from then on the
    // solve goes on with the carrier loops, whose sparse update takes those elements into account.
    bool far_tunnelling = false;
    // Set once a block loop (lumped or coupled) failed, or the carrier loops still moved a state
    // it called solved: its block elimination can lose a region that only a strongly depleted
    // contact ties to the rest (a pivot far below the rounding of its fluxes). From then on the
    // scalar loops, which keep such pivots, finish the solve.
    bool block_unreliable = false;
    bool mesh_full = false;  // a re-mesh wanted more points than the mesh holds
    // The last re-mesh measured the state as it stands and left the mesh as it was: the removals of
    // that state are listed (PointRemovals::Listed), or, on a full mesh, made.
    bool removals_listed = false;
    // The current of the state the loops end on is to be resolved by corrections after them, so
    // near a solution the coupled corrections may end the loops (finish_by_coupled_corrections): as
    // asked, until the outer loops at tighter terminations take the resolution over.
    bool resolve_current = false;
    // Set when the coupled corrections ended the loops on a state whose current they resolved.
    bool resolved = false;
    CurrentCorrection correction;  // what those corrections did
    // The part of each outer iteration's move of the state that the scalar loops' iteration takes:
    // halved at each cycle of states it falls into (smallest_part).
    double relaxation = 1.0;
    unsigned accelerated = 0;  // the accelerators that acted (AcceleratorBit)
    void acted(OuterAccelerator a) { accelerated |= AcceleratorBit(a); }
};

// The scalar loops fell into a cycle of states: where contact tunnelling ties the carriers at a
// blocking contact to the potential across its barrier (a barrier of some 0.6 eV, past the
// open-circuit voltage), the potential loop and the carrier loops each over-correct what the other
// did, and their iteration flips between two states about the solution. An iteration
// that takes half of each move from there on (a quarter after the next cycle, and so on, at most
// kCycleRelaxations halvings) settles on the same solution: the loops still stop only where their
// own steps stay within their terminations. True where the part is already the smallest.
bool smallest_part(const OuterLoop& loop) { return loop.relaxation <= std::ldexp(1.0, -kCycleRelaxations); }

// cv, which an outer iteration moved from `from` on the same mesh, takes the part w of that move:
// the potential and the quasi-Fermi levels between the two states, the carrier variables following
// the levels.
void take_part_of_move(CalculationVariables& cv, const StateUnknowns& from, double w)
{
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        cv.psi[i] = from.psi[i] + w * (cv.psi[i] - from.psi[i]);
        cv.phi_n[i] = from.phi_n[i] + w * (cv.phi_n[i] - from.phi_n[i]);
        cv.phi_p[i] = from.phi_p[i] + w * (cv.phi_p[i] - from.phi_p[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    update_psivar(cv);
}

// The moves of the outer iterations, watched for a slow mode (see kSteadyMoves).
struct SlowMode {
    std::vector<double> before;  // psi, phi_n and phi_p of the state the last iteration ended on
    std::vector<double> move;    // that iteration's move of them, point by point
    std::vector<double> next;    // the move of the iteration now ending
    SlowModeWatch watch;         // whether the moves follow a slow mode
    int known = 0;               // 0: nothing kept; 1: `before`; 2: `before` and `move`
    // The state before the last series taken at once, while the iterations after it may still
    // show it went wrong (kSteadyMoves of them): a loop that fails there goes back to it, and the
    // solve takes no further series.
    StateUnknowns taken_from;
    int watched = 0;
    bool off = false;
};

// The present outer iteration's move from s.before into s.next; the cosine between it and the
// move before, and its size's ratio to that one's.
void measure_move(const CalculationVariables& cv, SlowMode& s, double& cosine, double& ratio)
{
    const int n = cv.mesh.n_points;
    double dot = 0.0, now = 0.0, last = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d[3] = {cv.psi[i] - s.before[3 * i], cv.phi_n[i] - s.before[3 * i + 1],
                             cv.phi_p[i] - s.before[3 * i + 2]};
        for (int k = 0; k < 3; ++k) {
            const double m = s.move[3 * i + k];
            s.next[3 * i + k] = d[k];
            dot += d[k] * m;
            now += d[k] * d[k];
            last += m * m;
        }
    }
    cosine = now > 0.0 && last > 0.0 ? dot / std::sqrt(now * last) : 0.0;
    ratio = last > 0.0 ? std::sqrt(now / last) : 0.0;
}

// cv moved by `factor` times the move s.next: the potential and the levels, the carrier
// variables following the levels.
void take_rest_of_series(CalculationVariables& cv, const SlowMode& s, double factor)
{
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        cv.psi[i] += factor * s.next[3 * i];
        cv.phi_n[i] += factor * s.next[3 * i + 1];
        cv.phi_p[i] += factor * s.next[3 * i + 2];
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    update_psivar(cv);
}

// After outer iteration `it` of the separate loops; `comparable`: the mesh, the offsets and the
// gauge are those of the iteration before. The move it made is compared with the one before, and
// where the moves have followed a slow mode long enough, the state takes the rest of its series
// (kSteadyMoves). True when it did. The first iterations of a solve, which most solves end
// within, are not watched.
bool follow_slow_mode(CalculationVariables& cv, SlowMode& s, int it, bool comparable)
{
    if (it < kSteadyMoves || s.off) return false;
    if (s.watched > 0) --s.watched;
    const int n = cv.mesh.n_points;
    const std::size_t size = 3 * std::size_t(n);
    if (!comparable || s.before.size() != size) s.known = 0;
    bool jumped = false;
    if (s.known == 2) {
        double cosine = 0.0, ratio = 0.0;
        s.next.resize(size);
        measure_move(cv, s, cosine, ratio);
        if (s.watch.steady(cosine, ratio)) {
            KeepUnknowns(cv, s.taken_from);
            s.watched = kSteadyMoves;
            take_rest_of_series(cv, s, ratio / (1.0 - ratio));
            jumped = true;
        }
        s.move.swap(s.next);
    } else if (s.known == 1) {
        s.move.resize(size);
        for (int i = 0; i < n; ++i) {
            s.move[3 * i] = cv.psi[i] - s.before[3 * i];
            s.move[3 * i + 1] = cv.phi_n[i] - s.before[3 * i + 1];
            s.move[3 * i + 2] = cv.phi_p[i] - s.before[3 * i + 2];
        }
        s.watch.forget();
    }
    // A move taken at once starts a new series.
    s.known = jumped ? 1 : std::min(s.known + 1, 2);
    s.before.resize(size);
    for (int i = 0; i < n; ++i) {
        s.before[3 * i] = cv.psi[i];
        s.before[3 * i + 1] = cv.phi_n[i];
        s.before[3 * i + 2] = cv.phi_p[i];
    }
    return jumped;
}

SolveReport iterate_to_termination(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop);
bool finish_by_coupled_corrections(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop);

// Whether the block loop of `method` (lumped or coupled) leaves out far elements of non-local
// tunnelling at cv's state: the lumped loop takes none in, the coupled loop those that lie in a few
// rows (tunnelling to the contacts, whose elements lie in the contact rows).
bool far_elements_left_out(CalculationVariables& cv, int method)
{
    if (method == ITERATION_COUPLED) return FarTunnellingRows(cv) > kMostFarRows;
    return FarTunnellingElements(cv) > 0;
}

// The coupled scheme reached this device's states before (the stepping took a state with it that
// no other way reached) and takes in every element of the state's tunnelling: a swing of the
// separate loops is left to it. Where tunnelling to a contact that blocks holes by some 0.8 eV ties
// the holes there to the potential across the barrier, the separate loops swing between currents
// three orders apart past the open-circuit voltage; each halving of the part of a move lets them
// close on another cycle, and some hundred iterations pass before each is told, while the coupled
// scheme from the state before the step takes a few.
bool coupled_reaches(CalculationVariables& cv, const OuterLoop& loop)
{
    return Taught(cv).coupledReaches && !loop.far_tunnelling && !far_elements_left_out(cv, ITERATION_COUPLED);
}

// The scheme of outer iteration `it`: the settings' method, Gummel's before the switch of the mixed
// one, and Gummel's wherever the block loops are not to be trusted.
int method_of_iteration(CalculationVariables& cv, int it, OuterLoop& loop)
{
    const ConvergenceParameters& conv = cv.cp->convergence;
    int method = conv.iterationMethod;
    if (method == ITERATION_GUMMEL_COUPLED) method = it < conv.switchIteration ? ITERATION_GUMMEL : ITERATION_COUPLED;
    // A block loop that leaves out far tunnelling elements takes steps that shrink slowly, and a
    // step below the tolerance no longer means a solved state (the current would not be continuous).
    if (method == ITERATION_LUMPED || method == ITERATION_COUPLED) {
        if (!loop.far_tunnelling && far_elements_left_out(cv, method)) loop.far_tunnelling = true;
        if (loop.far_tunnelling) method = ITERATION_GUMMEL;
    }
    return SchemeAfterBlockFailures(method, loop.block_unreliable);
}

// The loops of an iteration that a stand-in scripted (DcIterationHooks::OuterLoops), ending on
// `steps` (-1: they failed) from the state kept in `start`: a block scheme's failure falls back to
// the scalar loops as the block loops' own does.
bool run_scripted_loops(CalculationVariables& cv, int steps, int method, OuterLoop& loop, const StateUnknowns& start,
                        Moves& m)
{
    if (steps == -1) {
        if (method != ITERATION_LUMPED && method != ITERATION_COUPLED) return false;
        TakeBackUnknowns(cv, start);
        if (!SeparateLoopsTakeOver(method, cv.cp->holds.on(SolveHold::CoupledAlone))) return false;
        loop.block_unreliable = true;
        loop.acted(OuterAccelerator::SeparateLoops);
        m.psi = m.u = m.v = true;
        return true;
    }
    cv.iter_psi = cv.iter_u = cv.iter_v = steps;
    m.psi = m.u = m.v = steps > 0;
    if (method == ITERATION_COUPLED) {
        m.ft = false;
        m.remesh = 0;
    }
    return true;
}

// One outer iteration's loops of `method`: the potential, then the carriers (alone or in blocks),
// with what each moved in m. False when a loop failed in a way no other loop can take further.
bool run_loops(CalculationVariables& cv, int method, OuterLoop& loop, StateUnknowns& start, Moves& m)
{
    if (const auto standIn = cv.cp->settings.dcIterationHooks.OuterLoops) {
        KeepUnknowns(cv, start);
        return run_scripted_loops(cv, standIn(cv, method), method, loop, start, m);
    }
    // The potential loop ends on the state of its last evaluation (a step is taken only
    // after the test), so the carrier loop that follows can use those recombination totals.
    if (method != ITERATION_COUPLED) {
        if (psi_iteratie_Gummel(cv, 0, loop.asked.reportFailures) == -1 || cv.iter_psi == -1) return false;
        m.psi = cv.iter_psi > 0;
    }
    const bool recombination_current = method != ITERATION_COUPLED;
    // A block loop that fails (its iteration limit, a singular block, a step that is not a
    // number) from a state the scalar loops can still take further is undone, and the solve
    // goes on with the scalar loops from where it stood, on the mesh it stood on: the coupled
    // loop re-meshes as it goes, and one that wandered may have filled the mesh with points
    // that follow no solution. A full mesh it reached went with it.
    if (method == ITERATION_LUMPED) {
        KeepUnknowns(cv, start);
        if (uv_iteratie_Gummel(cv, recombination_current) == -1 || cv.iter_u == -1) {
            TakeBackUnknowns(cv, start);
            loop.block_unreliable = true;
            m.u = m.v = true;
        } else {
            m.u = m.v = cv.iter_u > 0;
            if (!m.u && !verified_by_carrier_loops(cv, loop.block_unreliable)) return false;
            if (loop.block_unreliable) m.u = m.v = true;
        }
    } else if (method == ITERATION_COUPLED) {
        KeepUnknowns(cv, start);
        const bool full_before = loop.mesh_full;
        if (fully_coupled_iteration(cv, &loop.mesh_full) == -1 || cv.iter_psi == -1) {
            TakeBackUnknowns(cv, start);
            loop.mesh_full = full_before;
            if (!SeparateLoopsTakeOver(method, cv.cp->holds.on(SolveHold::CoupledAlone))) return false;
            loop.block_unreliable = true;
            m.psi = m.u = m.v = true;
            m.ft = false;
            m.remesh = 0;
        } else {
            m.psi = m.u = m.v = m.ft = false;
            m.remesh = 0;
            const int coupled_steps = cv.iter_psi;
            if (!verified_by_carrier_loops(cv, loop.block_unreliable)) return false;
            if (loop.block_unreliable) m.u = m.v = true;
            cv.iter_psi = coupled_steps;
        }
    } else {
        if (u_or_v_iteratie_Gummel(cv, -1, recombination_current) == -1 || cv.iter_u == -1) return false;
        m.u = cv.iter_u > 0;
        if (u_or_v_iteratie_Gummel(cv, 1) == -1 || cv.iter_v == -1) return false;
        m.v = cv.iter_v > 0;
    }
    if (loop.block_unreliable) loop.acted(OuterAccelerator::SeparateLoops);
    // Far elements that appeared during a lumped or coupled loop: its end is no solution yet.
    if ((method == ITERATION_LUMPED || method == ITERATION_COUPLED) && far_elements_left_out(cv, method)) {
        loop.far_tunnelling = true;
        m.u = true;
    }
    return true;
}

// What the re-mesh does with its removals while the loops iterate: lists them (the solve makes them
// on the state it ends on, when the next solve starts), unless the mesh is full.
PointRemovals removals_while_iterating(const OuterLoop& loop)
{
    return loop.mesh_full ? PointRemovals::Made : PointRemovals::Listed;
}

// The re-mesh (where it is on) and the occupations after the loops of a scalar or lumped iteration.
// `quiet` counts the mesh changes in a row while nothing else moved; past the setting's limit they
// no longer count as a move.
void between_iterations(CalculationVariables& cv, bool remesh, OuterLoop& loop, Moves& m, int& quiet)
{
    if (remesh) {
        bool full = false;
        // A mesh too small for the state is refined as far as it fits only once the loops settled
        // on it, and after it was found full the mesh changes only then: each iterate on the way
        // asks for a mesh of its own near the capacity (a refinement that does not fit, then, on
        // the next iterate, one that fits by removing points elsewhere), and a mesh re-placed at
        // every outer iteration keeps the loops from settling: they would go round the same few
        // meshes. Until then the full mesh is kept as it is.
        const bool settled = !m.psi && !m.u && !m.v && !m.ft;
        // Only a full mesh makes its removals as it goes: it has no room for the points they would
        // otherwise hold until the state is solved.
        const bool ran = !loop.mesh_full || settled;
        const int r = ran ? RunRemeshStage(cv, full, settled, removals_while_iterating(loop)) : 0;
        loop.removals_listed = ran && r == 0;
        m.remesh = r == 1 ? 1 : 0;
        if (full) loop.mesh_full = true;
        if (r == 1 && !m.psi && !m.u && !m.v && !m.ft) {
            ++quiet;
            // A mesh that keeps changing while nothing else moves stops counting.
            if (quiet > cv.cp->convergence.maxMeshChanges) m.remesh = 0;
        } else {
            quiet = 0;
        }
    }
    cv.iter_Ft = 0;
    RunOccupationStage(cv);
    m.ft = cv.iter_Ft > 1;
}

// Near a solution (the potential loop took at most one step and each carrier loop at most one,
// the mesh and the occupations unchanged) a state whose current is to be resolved is taken on by
// the coupled corrections in place of the outer iterations that would only confirm it. Not after
// the first iteration: a new bias moves the carriers at the contacts before the potential follows,
// and its steps tell little of how near the solution is. True when they resolved the current and
// so end the loops; a mesh the re-mesh changes after them is iterated on (`remeshed` counts
// those, up to the setting's limit).
bool current_resolved_by_corrections(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop, int it,
                                     int method, bool remesh, Moves& m, int& remeshed)
{
    const bool near = NearASolution(it, method == ITERATION_GUMMEL, cv.iter_psi, cv.iter_u, cv.iter_v, m.any(),
                                    m.remesh != 0, m.ft);
    if (!(near && loop.resolve_current && finish_by_coupled_corrections(cv, currents, loop))) return false;
    // The loops would have ended on a state the re-mesh leaves as it is: the corrections'
    // state is judged by it as theirs was, and a mesh it changes is iterated on.
    loop.removals_listed = false;
    if (!remesh || remeshed >= cv.cp->convergence.maxMeshChanges) return true;
    bool full = false;
    const int r = RunRemeshStage(cv, full, true, removals_while_iterating(loop));
    if (full) loop.mesh_full = true;
    loop.removals_listed = r != 1;
    if (r != 1) return true;
    ++remeshed;
    loop.resolved = false;
    m.remesh = 1;
    return false;
}

// The outer iterations from the state cv holds until one of the stopping rules ends them: the
// report of how they ended, the state not yet judged.
SolveReport iterate_to_termination(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop)
{
    // The settings are read, never written: what the solve changes for itself (the scheme in effect,
    // a mesh held by a sweep) is its own.
    const ConvergenceParameters& conv = cv.cp->convergence;
    const bool remesh = loop.asked.remesh;
    // From here on the iteration is a slow one, and its current is watched for having settled.
    const int threshold = int(0.25 * conv.maxiter);

    cv.iter_total = 0;
    InitialiseTunnelCurrent(cv, 0);
    cv.maxstep_psi = cv.maxstep_u = cv.maxstep_v = 1e30;
    loop.removals_listed = false;
    int it = 0;
    Moves m;
    int quiet = 0;
    int remeshed_after_corrections = 0;
    OuterStops stops;
    CurrentCycle cycle;
    CurrentSwing swing;
    CurrentWander wander;  // watched once a cycle halved the part of each move
    StateUnknowns start;  // the state a block loop set out from
    StateUnknowns moved_from;  // the state a relaxed iteration set out from
    SlowMode slow;             // the moves of the separate loops' iterations
    double u0 = cv.u0, v0 = cv.v0, gauge = cv.gauge;  // the offsets and gauge of the last iteration
    SolveOutcome outcome = SolveOutcome::Converged;

    for (;;) {
        if (TimeLimitReached(cv.cp->settings, outcome)) {
            cv.iter_total = -1;
            return ended(cv, outcome, loop.mesh_full);
        }
        ++it;
        cv.iter_total = it;
        // The accelerators are asked in their order (kAcceleratorOrder). SeparateLoops: the scheme,
        // and the fall-back of a block loop that fails within run_loops.
        const int method = method_of_iteration(cv, it, loop);
        const bool relaxed = TakesPartOfMove(loop.relaxation, method == ITERATION_COUPLED);
        if (relaxed) KeepUnknowns(cv, moved_from);
        const bool ran = run_loops(cv, method, loop, start, m);
        if (BackFromSeries(ran, slow.watched)) {
            // The series taken at once led the loops astray: back to where it was taken.
            loop.acted(OuterAccelerator::BackFromSeries);
            TakeBackUnknowns(cv, slow.taken_from);
            slow.off = true;
            slow.watched = 0;
            m = Moves{};
            continue;
        }
        if (LoopFailed(ran, outcome)) return ended(cv, outcome, loop.mesh_full);
        if (relaxed && SameMesh(cv.mesh, *moved_from.mesh)) {
            loop.acted(OuterAccelerator::PartOfMove);
            take_part_of_move(cv, moved_from, loop.relaxation);
        }
        if (method != ITERATION_COUPLED) between_iterations(cv, remesh, loop, m, quiet);
        const bool comparable = method == ITERATION_GUMMEL && m.remesh == 0 && !relaxed && cv.u0 == u0 &&
                                cv.v0 == v0 && cv.gauge == gauge;
        if (method != ITERATION_GUMMEL) slow.known = 0;
        else if (follow_slow_mode(cv, slow, it, comparable)) {
            loop.acted(OuterAccelerator::RestOfSeries);
            m.psi = true;
            loop.removals_listed = false;
        }
        u0 = cv.u0;
        v0 = cv.v0;
        gauge = cv.gauge;
        const bool resolved =
            current_resolved_by_corrections(cv, currents, loop, it, method, remesh, m, remeshed_after_corrections);
        const bool slow = it > threshold;
        if (slow && !resolved) extraheer_stroom_into(cv, currents);
        if (stops.end(IterationSeen{it, resolved, slow, cv.current, cv.current_uniform == 1, m}, conv, outcome)) break;
        if (it > kCycleWatch) {
            if (!slow) extraheer_stroom_into(cv, currents);
            // A relaxed iteration whose currents wander: the separate loops will not settle.
            if (relaxed && CurrentsWandered(wander, cv.current, outcome)) break;
            const bool cycled = CurrentsCycled(cycle, cv.current, conv, outcome);
            const bool swung = !cycled && CurrentsSwung(swing, cv.current, conv, outcome);
            const CycleAnswer answer = AnswerToCycle(cycled, swung, method == ITERATION_COUPLED,
                                                     swung && coupled_reaches(cv, loop), smallest_part(loop));
            if (answer == CycleAnswer::End) break;
            // A cycle or swing that the loop goes on from leaves no outcome.
            outcome = SolveOutcome::Converged;
            if (answer == CycleAnswer::Relax) {
                loop.acted(OuterAccelerator::HalvedPart);
                loop.relaxation *= 0.5;
                cycle = CurrentCycle{};
                swing = CurrentSwing{};
                wander = CurrentWander{};
            }
        }
    }
    cv.iter_total = outcome == SolveOutcome::Converged ? it : -1;
    SolveReport report = ended(cv, outcome, loop.mesh_full);
    report.iterations = it;
    return report;
}

// Newton corrections of the three equations together that may take a state on before its
// current is resolved another way: near a solution each squares the error of the one before, so
// two suffice where the Jacobian is whole, and more than a few mean it is not.
constexpr int kMostCoupledCorrections = 4;

// cv's settings with the terminations of the three loops at t (never looser than the settings'),
// while this lives.
class TightenedTerminations {
public:
    explicit TightenedTerminations(CalculationVariables& cv)
        : cv_(cv), kept_(cv.cp), own_(std::make_unique<CalculationParameters>(*cv.cp))
    {
        cv.cp = own_.get();
    }
    ~TightenedTerminations()
    {
        cv_.cp = kept_;
        PointRecordsAtSettings(cv_);
    }
    TightenedTerminations(const TightenedTerminations&) = delete;
    TightenedTerminations& operator=(const TightenedTerminations&) = delete;
    // The loosest of the terminations in effect (kT).
    double loosest() const { return LoosestTermination(own_->convergence); }
    void terminate(double t) { TerminateAt(own_->convergence, kept_->convergence, t); }

private:
    CalculationVariables& cv_;
    CalculationParameters* kept_;
    std::unique_ptr<CalculationParameters> own_;
};

// The correction `moved` of a terminal current that has become `current` (mA/cm2) judged; `whole`:
// a Newton correction of the three equations together that no clamp or damping cut
// (kWholeCorrectionSettles). What the current's reads resolve is formed only for a move beyond the
// rest of what is allowed, where it can decide: it costs a pass over the mesh.
void judge(const CalculationVariables& cv, double moved, double current, bool whole, CurrentCorrection& c)
{
    c.moved = moved;
    c.current = current;
    const double floor = cv.cp->convergence.currentTolAbs;
    double allowed = ResolvedCurrentTolerance(current, floor, 0.0);
    if (whole) allowed = std::max(allowed, kWholeCorrectionSettles * std::fabs(current));
    c.allowed = moved <= allowed ? allowed : allowed + CurrentResolution(cv);
}

// Newton corrections of the three equations together, from the state the loops left, until one
// moves the terminal current within what is allowed; `within_terminations`: and takes steps within
// the loops' terminations, the carrier loops after it taking none, so that it stands for the outer
// iteration that would confirm the state. False, with cv back where it was, when a correction
// could not be formed or the corrections did not settle.
bool resolve_by_coupled_corrections(CalculationVariables& cv, CurrentProfiles& currents, CurrentCorrection& c,
                                    bool within_terminations)
{
    StateUnknowns kept;
    KeepUnknowns(cv, kept);
    const double start = currents.current;
    for (int k = 0; k < kMostCoupledCorrections; ++k) {
        const double before = currents.current;
        bool whole = false;
        const int beyond = coupled_correction(cv, whole);
        if (beyond == -1) break;
        // The carrier loops finish each correction: their elimination keeps the pivots of regions
        // that only a depleted layer ties to the rest, which the block elimination rounds away
        // (a dark current of 1e-8 mA/cm2 would stray through the device by some 1e-7).
        if (u_or_v_iteratie_Gummel(cv, -1) == -1 || cv.iter_u == -1) break;
        if (u_or_v_iteratie_Gummel(cv, 1) == -1 || cv.iter_v == -1) break;
        ExtractCurrentProfiles(cv, currents);
        ++c.corrections;
        judge(cv, std::fabs(currents.current - before), currents.current, whole, c);
        // A correction that a clamp or damping cut short says nothing of how far the state was off.
        const bool terminated = !within_terminations || (beyond == 0 && cv.iter_u == 0 && cv.iter_v == 0);
        if (whole && terminated && c.holds()) return true;
        if (!std::isfinite(currents.current)) break;
    }
    RestoreUnknowns(cv, kept);
    update_psivar(cv);
    ExtractCurrentProfiles(cv, currents);
    c.moved = std::fabs(currents.current - start);
    return false;
}

// The three equations can be solved together at cv's state: no far tunnelling the coupled step
// leaves out, no sub-gap light (whose occupations the coupled step leaves as they are), no MIS rows,
// no block step failed.
bool coupled_corrections_apply(CalculationVariables& cv, const OuterLoop& loop)
{
    return !loop.far_tunnelling && !loop.block_unreliable && cv.cp->settings.misMode == 0 &&
           cv.cp->settings.subgapLight == 0 && !far_elements_left_out(cv, ITERATION_COUPLED);
}

// The outer loop ended near a solution by coupled corrections that resolve the current, take
// steps within the terminations and leave the carrier loops nothing to do: true, with the
// corrections kept in `loop`. False, with cv where it was, when they do not.
bool finish_by_coupled_corrections(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop)
{
    if (!coupled_corrections_apply(cv, loop)) return false;
    ExtractCurrentProfiles(cv, currents);
    CurrentCorrection c;
    c.formed = true;
    if (!resolve_by_coupled_corrections(cv, currents, c, true)) return false;
    loop.resolved = true;
    loop.correction = c;
    loop.acted(OuterAccelerator::CoupledFinish);
    return true;
}

// The loops' state taken on until one more correction moves its terminal current within
// kCurrentResolved of itself (above a floor for currents near zero): the current a state prints
// is a difference of fluxes, which a termination on the steps of the potential and the levels
// leaves off by up to its own size where the recombination carries the current (1e-3 of it at
// forward bias, at the default 1e-3 kT), and the balance of the currents moves with it. Where the
// three equations can be solved together, their Newton corrections resolve it in a step or two;
// where not (non-local tunnelling, sub-gap light, whose occupations that step leaves as they are,
// a block step that failed), the outer loop goes on at terminations ten times tighter each until
// two successive currents agree so. A state whose current cannot be resolved so is no solution.
// `report` becomes that of the last outer loop when one failed.
CurrentCorrection resolve_terminal_current(CalculationVariables& cv, CurrentProfiles& currents, OuterLoop& loop,
                                           SolveReport& report)
{
    CurrentCorrection c;
    c.formed = true;
    loop.removals_listed = false;
    if (coupled_corrections_apply(cv, loop) && resolve_by_coupled_corrections(cv, currents, c, false)) return c;

    // The outer loops below resolve the current by their own terminations.
    loop.resolve_current = false;
    TightenedTerminations tightened(cv);
    // Each outer loop's terminations one tightening after the one before, down to the finest.
    for (double t = Tighter(tightened.loosest()); t >= kFinestTermination; t = Tighter(t)) {
        tightened.terminate(t);
        const double before = currents.current;
        const int iterations = report.iterations;
        report = iterate_to_termination(cv, currents, loop);
        report.iterations += iterations;
        if (!report.converged()) return c;
        ExtractCurrentProfiles(cv, currents);
        ++c.corrections;
        judge(cv, std::fabs(currents.current - before), currents.current, false, c);
        if (c.holds()) return c;
    }
    return c;
}

}  // namespace

namespace {

// The outer loops from the state cv holds, the current of the state they end on resolved and the
// state judged.
SolveReport solve_and_judge(CalculationVariables& cv, OuterLoop& loop)
{
    // The current profiles, the solve's own scratch: the loop compares currents late in the
    // iteration, and the last profiles tell how evenly the solution carries its current.
    CurrentProfiles currents;
    loop.asked = asks_of(*cv.cp);
    loop.resolve_current = loop.asked.resolveCurrent;
    SolveReport report = iterate_to_termination(cv, currents, loop);
    if (report.outcome == SolveOutcome::LoopFailed) {
        // The state the failed loop left tells which equation it could not solve, and where.
        ExtractCurrentProfiles(cv, currents);
        report.check = CheckSolution(cv, &currents);
        report.voltage = cv.V;
    }
    if (!ended_on_the_loops_state(report.outcome)) return report;
    // Corrections that ended the loops left the profiles of the state they ended on.
    if (!loop.resolved) ExtractCurrentProfiles(cv, currents);
    report.voltage = cv.V;
    if (report.converged()) {
        const CurrentCorrection correction = loop.resolved ? loop.correction
                                             : loop.asked.resolveCurrent
                                                 ? resolve_terminal_current(cv, currents, loop, report)
                                                 : CurrentCorrection{};
        if (!report.converged()) return report;
        report.check = CheckSolution(cv, &currents);
        report.check.correction = correction;
        cv.iter_total = report.iterations;
    } else {
        // The loops stopped at their limit (or in a cycle of states): the state they left tells
        // which equation they could not solve, and where.
        report.check = CheckSolution(cv, &currents);
    }
    report.currentSpread = currents.spread;
    report.worstPoint = currents.worstPoint;
    // Loops that stopped on a state that is no solution have not converged, whatever their steps said.
    if (report.converged() && !report.check.holds()) {
        report.outcome = SolveOutcome::NotASolution;
        cv.iter_total = -1;
    }
    return report;
}

}  // namespace

SolveReport los_totaal_dc_stelsel_op_Gummel(CalculationVariables& cv)
{
    // The removals the state solved before listed are made on the state this solve sets out from:
    // found on a solution, they do not depend on the terminations, and the solve that follows
    // anyway settles the state on the mesh without them.
    RunListedRemovals(cv, false);
    OuterLoop loop;
    SolveReport report = solve_and_judge(cv, loop);
    report.accelerated = loop.accelerated;
    // The removals of the solution, for the next solve; none of a state that is no solution, nor of
    // a full mesh, whose re-mesh makes them as it goes.
    if (!report.converged() || loop.mesh_full) cv.listedRemovals.clear();
    else if (!loop.removals_listed) RunListedRemovals(cv, true);
    return report;
}
