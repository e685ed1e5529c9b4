// VORNA - one-dimensional thin-film device simulator
#pragma once

// Adaptive re-meshing of a state while the DC iteration converges on it.
//
// Every interval of every layer gets a measure: the largest of the ratios between the values
// at its two ends of e^psi, u + u0 (= e^phi_n) and v + v0 (= e^-phi_p), and, where they matter
// as current densities, of the optical generation and of the net recombination rate. Intervals
// whose measure reaches the maximum ratio are cut into equal parts (at most 6 per call); an
// interior point whose two intervals together stay at or below the minimum ratio is removed
// (at most four in a row, never a point of the mesh the generator built). When anything
// changed and the new mesh fits into the record, the new mesh is installed and the state is
// carried over to it: the material quantities, psi, u, v and the quasi-Fermi levels, the
// metastable fractions, the occupations and optical rates of every bulk level with their
// recombination data and point-table density profiles, the recombination terms, and the
// absorption, fluxes and generation of every linked generation record.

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

// The four settings of one call, from the state's convergence settings, put in order and range
// as the numerical panel's own callback does. Limits in A/m^2.
struct RemeshSettings {
    double maxRatio = 1.6;
    double minRatio = 1.05;
    double generationLimit = 0.01;
    double recombinationLimit = 1e-5;
};
RemeshSettings ReadRemeshSettings(const CalculationVariables& cv);

// Ratio of two values of one sign (at least 1); minRatio when they differ in sign or one is 0.
double pairRatio(double a, double b, double minRatio);

// The measures of the intervals of one layer of the record's present mesh: intervalRatio[i] for
// the interval from point i - 1 to point i, 1.0 at the layer's first point.
void MeasureLayerIntervals(const CalculationVariables& cv, int layer, const RemeshSettings& settings,
                           double* intervalRatio);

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

