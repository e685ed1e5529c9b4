// VORNA - one-dimensional thin-film device simulator
#pragma once

// Newton loops on the coupled systems: u and v together at fixed potential (2x2 blocks), and
// psi, u and v together (3x3 blocks). The diagonal of each block comes from the separate
// Jacobians; the cross routines add the couplings (recombination between the carriers, the
// potential dependence of the continuity rows, the carrier dependence of the Poisson rows).

#include <array>
#include <cmath>
#include <vector>

#include "model/limits.h"
#include "model/structures.h"
#include "solver/continuity.h"

struct CalculationVariables;

// Adds the u-v recombination couplings into T (whose cross elements the caller zeroed).
void AddCrossDerivativesToJacobian2x2(const CalculationVariables& cv, UvTriMatrix& T);
// Adds every coupling between psi, u and v into T and into the interface blocks P. With scale_u and
// scale_v given, the carrier rows' couplings to the other carrier are taken times its scale at the
// column's point (continuity_rows), as the small-signal system scales its unknowns.
void AddCrossDerivativesToJacobian3x3(const CalculationVariables& cv, PhiuvTriMatrix& T, RowOf3x3Matrices& P,
                                      const double* scale_u = nullptr, const double* scale_v = nullptr);

// Both return 0 when converged (or the limit was accepted by the message mode), -1 on failure;
// the step count is left in iter_u and iter_v (and iter_psi for the coupled loop).
int uv_iteratie_Gummel(CalculationVariables& cv);
// The lumped loop, told whether the recombination totals in cv already belong to the present
// state (right after the potential loop): its first pass then does not evaluate them again.
int uv_iteratie_Gummel(CalculationVariables& cv, bool recombination_current);
// The loop re-meshes between its steps when the settings ask it to; a re-mesh that wanted more
// points than the mesh holds keeps the mesh it has, and when the last re-mesh did so, the loop sets
// *meshFull (when given).
int fully_coupled_iteration(CalculationVariables& cv, bool* meshFull = nullptr);
// The fully coupled loop stalls where a carrier variable cannot take the step Newton asks of it.
// A density is held as u + u0 = e^phi_n (v + v0 = e^-phi_p), and the exponential form of the offsets
// puts u0 at e^(V/kT) under forward bias: at a point whose level lies some 28 kT below that (a
// contact that blocks holes by 0.8 eV, near 1 V of forward bias, where e^phi_n is 2e4 against an
// offset of 3e16) a change below 1e-4 of the density is rounded away. At
// terminations of 1e-7 kT the loop asked for the same step of 9e-5 kT there at every pass, moved
// the levels by 4e-14 kT at most, and failed at its limit a thousand passes on. Two passes in a row
// that count (each asked for a step beyond the terminations and left the mesh and the occupations
// as they were) and moved no level (the potential, the quasi-Fermi levels) by more than
// kStalledShare of its termination have stalled: the next pass would ask for the same step again.
// The level of a carrier that a point hardly holds is itself rounding there (in the n side of a
// diode under 0.9 V of reverse bias the holes' level wandered by 1e-5 kT from pass to pass, behind
// a window by up to 0.4 kT), and a potential clamped at each pass may walk on while the carriers
// stay (under 0.98 V of reverse bias, u0 = 6e16, a step of 0.5 kT asked of both carriers moved
// neither level at all): so a pass also counts as unmoved where a carrier took a step beyond its
// termination (its largest change as the loop measures it) and none of its levels moved beyond its
// share: the step was rounded away. A carrier on its way moves its level by the step it takes.
// Under light the levels beside such a point wander with it: where the electrons' density lies 32
// kT below u0 = e^(V/kT) at 0.84 V of reverse bias, one unit of its rounding is 0.05 kT of the
// level, the step of 7e-3 kT Newton asks there is lost at every pass, and the holes' level at the
// same points (which the recombination couples to it) moves by 3e-3 kT from pass to pass. So a
// pass counts as unmoved too where every step beyond its termination lies at a point whose density
// cannot take it (ResolvedCarrierSteps) and the potential's step is within its termination.
class CoupledStall {
public:
    static constexpr double kStalledShare = 1e-3;
    // The terminations (kT) of the potential and the two quasi-Fermi levels.
    struct Terminations {
        double psi = 0.0, Fn = 0.0, Fp = 0.0;
    };
    // The largest steps a pass took of the carriers (kT, as the loops measure them); the potential's
    // step as Newton asked it, and each carrier's largest step asked at a point whose density resolves
    // it (StepResolved; where not told, every step counts as resolved).
    struct Steps {
        double u = 0.0, v = 0.0;
        double psi = 0.0;
        double u_resolved = HUGE_VAL, v_resolved = HUGE_VAL;
    };
    // Takes in the levels after a pass (n points) and whether the pass counts; true where this pass
    // and the one before counted and each moved no level beyond its share of its termination, or
    // moved none of a carrier's levels so while that carrier took a step beyond its termination
    // (`steps`, where given).
    bool stalled(const double* psi, const double* phi_n, const double* phi_p, int n, const Terminations& t,
                 bool counts, const Steps* steps = nullptr);
    // The levels a loop starts from, for its first pass to be compared with.
    void start(const double* psi, const double* phi_n, const double* phi_p, int n)
    {
        stalled(psi, phi_n, phi_p, n, Terminations{}, false);
    }
    // Forgets the passes that moved nothing so far (after the variables were held anew).
    void restart() { unmoved_ = 0; }

private:
    // The levels after the last pass taken in (psi, phi_n, phi_p of point i at 3 i, 3 i + 1, 3 i + 2)
    // on a mesh of known_ points (0: none kept); read only after a pass wrote them, so left unset.
    std::array<double, 3 * MAX_MESH_POINTS> levels_;
    int known_ = 0;
    int unmoved_ = 0;  // passes in a row that counted and moved no level beyond its share
};

// One Newton step of psi, u and v together from the state cv holds, with the final clamps and no
// re-mesh or occupation update after it: a correction of a state a loop has solved already. -1
// when no step could be formed (cv as it was but for its recombination totals), else 1 while the
// step exceeded a termination and 0 when it did not; `whole` tells whether the step was taken as
// Newton gave it (no clamp or damping cut it), so that what it moved says how far the state was off.
int coupled_correction(CalculationVariables& cv, bool& whole);

// Where the loop's step points back against the one before (the cosine of the two below
// -kReversedStep; the step compared is the holes' variable's, as clamped, the last the coupled step
// forms), each step overshoots the solution and the next undoes it: where an n++/p++
// junction biased in reverse carries the whole current by band-to-band tunnelling, each step can
// move the potential on either side of the junction by the clamp's 0.5 kT each way and back, for
// the loop's every step. Where band-to-band
// tunnelling carries a rate the coupled loop then takes a part of each step: halved at each step
// that points back, down to kLeastStepPart, and doubled again (up to the whole) at each that does
// not; the loop ends only on a whole step within the terminations.
inline constexpr double kReversedStep = 0.5;
inline constexpr double kLeastStepPart = 1.0 / 64.0;
// The part of the next step, after `part` of a step whose holes' change was `now` followed the
// step `before` (both of n points).
double NextStepPart(double part, const double* now, const double* before, int n);
// Whether band-to-band tunnelling carries a rate at some point of cv's state.
bool BandToBandRates(const CalculationVariables& cv);

// A Jacobian element of non-local tunnelling that lies outside the blocks of the coupled system: a
// carrier row's coupling to the same carrier at a point two or more points away, with row and
// column as the system's unknown indices (3 i + 1 for u at point i, 3 i + 2 for v).
struct FarElement {
    int row = 0, col = 0;
    double value = 0.0;
};

// The coupled loop takes in the far elements of non-local tunnelling where they lie in at most this
// many rows: tunnelling to the contacts puts them in the contact rows (at most four), each row one
// more block elimination per step. Elements in more rows (band-to-band, intraband tunnelling) are
// left to the carrier loops' sparse update.
constexpr int kMostFarRows = 8;
// The rows that far elements in the order a build keeps them (each carrier's by row) lie in.
int FarRowCount(const std::vector<FarElement>& far);

// The separate Jacobians and right-hand sides BuildCoupledSystem combines, at the mesh capacity:
// owned by the loop (or the small-signal workspace) that builds the system again and again, so
// that nothing is allocated per build.
struct CoupledSystemScratch {
    // For meshes of up to `points` points (the mesh capacity unless given).
    explicit CoupledSystemScratch(int points = MAX_MESH_POINTS)
        : Jpsi(trimatrix(points)), Ju(trimatrix(points)), Jv(trimatrix(points)), Fpsi(points), Fu(points), Fv(points),
          du(points), dv(points)
    {
    }
    TriMatrix Jpsi, Ju, Jv;
    std::vector<double> extra = std::vector<double>(MAX_LAYERS, 0.0), Fpsi, Fu, Fv;
    std::vector<ContinuityRowDerivatives> du, dv;  // the carrier rows' derivatives
    // Whether a build keeps the far elements of non-local tunnelling in `far` (in the scaling of
    // the carrier rows as built), for a solve that takes them in; else they are left out.
    bool keep_far = false;
    std::vector<FarElement> far;
};

// The three Newton systems of the fully coupled loop at the present state, as used by that
// loop: T, P and the right-hand side r. Exposed so that its Jacobian can be checked. scale_u and
// scale_v as for AddCrossDerivativesToJacobian3x3.
void BuildCoupledSystem(CalculationVariables& cv, PhiuvTriMatrix& T, RowOf3x3Matrices& P, PhiuvRow& r,
                        CoupledSystemScratch& scratch, const double* scale_u = nullptr,
                        const double* scale_v = nullptr);

// How the charge (units of the layer density) at point col enters Poisson row `row`: the row
// holds coef times it. Inner rows take their own point; interface rows, with box weighting,
// the four points next to the interface. Fills at most `capacity` entries and returns the count.
struct PoissonChargeCoupling {
    int row;
    int col;
    double coef;
};
int PoissonChargeCouplings(const CalculationVariables& cv, PoissonChargeCoupling* out, int capacity);

