// VORNA - one-dimensional thin-film device simulator
#pragma once

// Adaptive re-meshing of a state while the DC iteration converges on it.
//
// Every interval of every layer gets a measure: the largest of the ratios between the values
// at its two ends of e^psi, u + u0 (= e^phi_n) and v + v0 (= e^-phi_p), and, where they matter
// as current densities, of the optical generation and of the net recombination rate; under
// light, where the carriers recombine slower than they are generated, also a measure of the
// recombined current the interval misses (see MissedRecombinationMeasure). Where the potential
// falling across the device would fill much of the mesh, a depleted interval takes the ratios of its
// electron and hole densities in place of the first three (DepletedByDensities). Intervals
// whose measure reaches the maximum ratio are cut into equal parts (at most 6 per call); an
// interior point whose two intervals together stay at or below the minimum ratio is removed
// (at most four in a row, never a point of the mesh the generator built). When anything
// changed and the new mesh fits into the record, the new mesh is installed and the state is
// carried over to it: the material quantities, psi, u, v and the quasi-Fermi levels, the
// metastable fractions, the occupations and optical rates of every bulk level with their
// recombination data and point-table density profiles, the recombination terms, and the
// absorption, fluxes and generation of every linked generation record.

#include <cmath>
#include <vector>

#include "model/calcrecords.h"

// Clamps *value into [lower, upper] (the upper bound tested first; a value that is not a number
// becomes upper). 1 when it changed the value, else 0.
int coerce(double* value, double lower, double upper);

// 1 when position is exactly one of the positions of that layer of the mesh, else 0.
int PointExists(const Mesh& mesh, int layer, double position);

// Carries a per-point array from sourceMesh onto targetMesh, layer by layer, linearly in
// position inside each layer; the last point of a layer takes the source's last value. Both
// meshes have the same layers with the same end positions; target and source are different
// arrays.
void InterpolateAndCopy(double* target, const double* source, const Mesh& targetMesh, const Mesh& sourceMesh,
                        int layerCount);

// The settings of one call, from the state's convergence settings, put in order and range as
// the numerical panel's own callback does. Limits in A/m^2.
struct RemeshSettings {
    double maxRatio = 1.6;
    double minRatio = 1.05;
    double generationLimit = 0.01;
    double recombinationLimit = 1e-5;
    // The recombined current an interval may miss under light: kMissedRecombinationShare of the
    // generated current at the default ratio 1.6, less by the square of ln(maxRatio) / ln(1.6) at
    // other ratios; 0 in the dark (no such measure).
    double bendLimit = 0.0;
    // The shortest interval a cut for the generation profile may leave (scaled): the resolution of
    // the positions the program writes, finer than which a file's positions say nothing. A step that
    // a file lists a resolution apart keeps its ratio however often it is cut, and would draw points
    // without end; 0 sets no floor.
    double leastInterval = 0.0;
    // An interval whose both ends are depleted (DepletedPoint) is measured by the carrier densities
    // its potential and quasi-Fermi levels form, not by each of them apart (MeasureLayerIntervals);
    // set for the state where DepletedByDensities says so.
    bool depletedByDensities = false;
};
RemeshSettings ReadRemeshSettings(const CalculationVariables& cv);

// A point is depleted where its electrons and holes together are at most this share of its net
// doping: Poisson's equation there is that of the fixed charge, whose potential is a parabola the
// box scheme solves exactly on any mesh.
inline constexpr double kDepletedShare = 1e-2;

// The share of the mesh's points the potential falling across the device may take before its
// depleted intervals are measured by their densities: the rest is left for the depletion edges, the
// junctions and the neutral regions, where the charge and the currents change.
inline constexpr double kDepletedShareOfMesh = 0.25;

// The least share of its limit at which an interval's missed recombination counts in its measure:
// below it, the interval merged with its neighbour would miss less than the limit (twice the
// length, eight times the share), so it leaves the removals to the other measures.
inline constexpr double kLeastCountedShare = 1.0 / 8.0;

// The share of the generated current one interval may miss of the recombined current at the
// default ratio.
inline constexpr double kMissedRecombinationShare = 3e-6;

// The generated current q * integral of G over the device (A/m^2) of the state's generation
// record (cv.gp set).
double GeneratedCurrent(const CalculationVariables& cv);

// |R''| at point k (scaled), from the second difference of the net recombination over k's two
// intervals; 0 at the layer's ends (first, last) and wherever one of the three points recombines
// as fast as generation feeds it or faster. Where generation exceeds recombination, the
// minority density bends towards G tau over its diffusion length while its quasi-Fermi level
// and R's ratio between points barely change, so the ratio rules leave intervals of several
// diffusion lengths there.
inline double RecombinationBend(const Mesh& mesh, const double* G, const double* R, int k, int first, int last)
{
    if (k <= first || k >= last) return 0.0;
    if (!(R[k - 1] < G[k - 1] && R[k] < G[k] && R[k + 1] < G[k + 1])) return 0.0;
    const double left = mesh.x[k] - mesh.x[k - 1], right = mesh.x[k + 1] - mesh.x[k];
    return std::fabs((R[k + 1] - R[k]) / right - (R[k] - R[k - 1]) / left) * 2.0 / (left + right);
}

// The measure of an interval of length h (scaled) on which the net recombination bends by
// `bend` (the larger of its ends'): the box scheme takes R at the points, so the interval misses
// about h^3 |R''| / 12 of the recombined current. The measure reaches maxRatio where that current
// reaches settings.bendLimit and grows as its cube root beyond (a cut into k parts misses 1/k^3
// of it each); 1 where it misses less than kLeastCountedShare of the limit.
double MissedRecombinationMeasure(double h, double bend, double rateToCurrent, const RemeshSettings& settings);

// The generation profile's ratio over an interval of length h (scaled) as a measure: no more than
// asks for a cut whose parts stay at least settings.leastInterval long, and 1 where the interval is
// shorter than two of them.
double ResolvedGenerationMeasure(double ratio, double h, const RemeshSettings& settings);

// The electron and hole densities at point k (scaled), as the state's variables form them.
inline double ElectronDensity(const CalculationVariables& cv, int k)
{
    return cv.mat.n_coef_x[k] * cv.exp_psi[k] * (cv.u[k] + cv.u0);
}
inline double HoleDensity(const CalculationVariables& cv, int k)
{
    return cv.mat.p_coef_x[k] * cv.exp_min_psi[k] * (cv.v[k] + cv.v0);
}

// True where point k is depleted: its electrons and holes together at most kDepletedShare of its net
// doping.
inline bool DepletedPoint(const CalculationVariables& cv, int k)
{
    return ElectronDensity(cv, k) + HoleDensity(cv, k) <= kDepletedShare * std::fabs(cv.mat.doping_x[k]);
}

// Whether depleted intervals are measured by their densities (settings.depletedByDensities): where
// the potential that falls from one contact to the other (Vbi - V, in kT/q), cut at the largest
// neighbour ratio, would take more than kDepletedShareOfMesh of the mesh's points, and no carriers
// tunnel. Judged on the state alone, not on the mesh it lies on, so that the mesh the measures lead
// to is measured as the one they came from.
bool DepletedByDensities(const CalculationVariables& cv, const RemeshSettings& settings);

// Ratio of two values of one sign (at least 1); minRatio when they differ in sign or one is 0.
double pairRatio(double a, double b, double minRatio);

// The measures of the intervals of one layer of the record's present mesh: intervalRatio[i] for
// the interval from point i - 1 to point i, 1.0 at the layer's first point. With
// settings.depletedByDensities, an interval depleted at both ends takes the ratios of the electron
// and hole densities in place of those of e^psi, u + u0 and v + v0: across a depletion region the
// potential and both quasi-Fermi levels fall by Vbi - V together while the densities they form hardly
// change: the fixed charge's parabola and the Scharfetter-Gummel fluxes of such flat densities need no
// finer cut of the potential there (generation and recombination keep their own measures). Far into reverse
// bias the potential's ratio alone asks for (Vbi - V) / (kT ln maxRatio) intervals, more than a mesh
// holds, and would leave the moving depletion edge, where the charge and the capacitance are, on the
// coarse intervals of the neutral region.
void MeasureLayerIntervals(const CalculationVariables& cv, int layer, const RemeshSettings& settings,
                           double* intervalRatio);

// The measure of the interval from point a to point b (a < b, both of `layer`) of cv's present mesh,
// as MeasureLayerIntervals measures an interval, the points between left out: what a re-mesh would
// find there once they were removed. `bend` is the recombination's bend the interval takes
// (RecombinationBend; 0 where none counts).
double SpanMeasure(const CalculationVariables& cv, int layer, const RemeshSettings& settings, int a, int b,
                   double bend);

// Builds the points (first_point, last_point, x) of newMesh from oldMesh and the measures:
// cuts, removals and points that stay, layer by layer. intervalRatio is changed where points
// are removed. With `listed`, a point the removals would take stays, and its position is appended
// to *listed. Returns 1 when something changed, 0 when not, -1 when the mesh would need more than
// MAX_MESH_POINTS points.
int PlaceNewPoints(const Mesh& oldMesh, const Mesh& initialMesh, int layers, const RemeshSettings& settings,
                   double* intervalRatio, Mesh& newMesh, std::vector<double>* listed = nullptr);

// What a re-mesh does with the points it finds the state can do without. A point goes where its two
// intervals together fall to the minimum ratio, a threshold that the iterates of a solve cross and
// cross back, each where its terminations left it, and a point once removed stays removed: taken on
// the iterates, the removals (and a sweep's mesh with them) would depend on the terminations. A solve
// therefore only refines while it iterates and lists the removals of the state it ends on, which the
// next solve makes on the state it starts from (RemoveListedPoints).
enum class PointRemovals {
    Made,    // removed with the cuts
    Listed,  // kept, and listed in cv.listedRemovals where no cut changed the mesh (else the list is empty)
};

// Re-meshes cv. 1: a new mesh is installed and the state carried over; 0: nothing to change;
// -1: the new mesh would not fit (the DC iteration passes that on in the solve's report,
// meshFull). On 0 and -1 the record is untouched but for the list of removals; nothing is reported
// from here.
int RecalculateIntervals(CalculationVariables& cv, PointRemovals removals = PointRemovals::Made);

// Re-meshes cv as RecalculateIntervals does, except where the refinement the maximum ratio asks for
// would not fit into the mesh: the intervals are then cut at the smallest larger ratio whose
// refinement fits, so that the points the mesh still holds go where the solution changes most, and
// `full` is set. A mesh left as it was there would follow no solution but the one it was last
// refined for (the generator's mesh, where the first refinement already would not fit), and what is
// solved on it would depend on the way the calculation came. 1: a new mesh installed; 0: nothing to
// change; -1: no refinement fits.
int RecalculateIntervalsWithinCapacity(CalculationVariables& cv, bool& full,
                                       PointRemovals removals = PointRemovals::Made);

// Lists in cv.listedRemovals the points a re-mesh of cv's state would remove, where it would cut
// no interval (else the list is empty); the mesh stays as it is.
void ListRemovals(CalculationVariables& cv);

// The points cv.listedRemovals names removed from the state cv holds (carried as CarryStateToMesh
// carries it), where its mesh is still the one they were listed on: the same point count, each of
// them one of its points. The list is emptied either way. 1: removed; 0: nothing removed.
int RemoveListedPoints(CalculationVariables& cv);

// Moves cv's state onto the given mesh (positions, layer bounds and point count; the same
// layers with the same end positions, strictly rising inside each layer) as a re-mesh moves it
// onto the mesh it built: material, solution, defect state and optics. 1 moved, 0 the mesh is
// the one cv has already, -1 the mesh does not fit cv's layers (cv untouched). The state is not
// solved on the new mesh: a DC solve follows.
int CarryStateToMesh(CalculationVariables& cv, const Mesh& target);

