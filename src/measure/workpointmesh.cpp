// VORNA - one-dimensional thin-film device simulator
#include "measure/workpointmesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "measure/ivsweep.h"
#include "measure/sweephooks.h"
#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/sweep_mesh.h"

namespace {

constexpr double kSameVoltage = 1e-9;   // V: a walk voltage this close to the working point is at it

}  // namespace

int SettleWorkPointOnWalkMesh(CalculationVariables& cv, const CalculationVariables& shortCircuit,
                              const SweepSolver& solver, double* refusedAt, MeshFull* meshFull)
{
    if (cv.cp == nullptr || !RemeshOn(*cv.cp) || cv.iter_total == -1 ||
        shortCircuit.iter_total == -1 || solver.step == nullptr || solver.restore == nullptr)
        return 0;
    const double V = cv.V;
    MeshUnion meshes;
    meshes.add(cv.mesh);
    auto walker = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*walker, cv);
    // A copy keeps its own initial mesh, and a new record has none: without the generator's points,
    // which the re-mesh never removes, the walk would thin the mesh to what each step asks for and
    // walk on another discretisation than the sweep it stands for (in the CdTe cell at 380 K on half
    // the points, where a step at 0.4 V then fails that the sweep takes).
    walker->initial_mesh = cv.initial_mesh;
    // Two legs from the short circuit, as a C-V sweep through the working point walks them: one
    // down to kMeshWalkBeyond below the lower of 0 V and V, one up to as far above the higher.
    for (const double sign : {-1.0, 1.0}) {
        const double end = sign < 0.0 ? std::min(0.0, V) - kMeshWalkBeyond : std::max(0.0, V) + kMeshWalkBeyond;
        const int steps = int(std::ceil(std::fabs(end) / kMeshWalkStep - 1e-9));
        const CalculationVariables* restart = &shortCircuit;
        double at = 0.0;
        for (int k = 1; k <= steps; ++k) {
            const double next = sign * k * kMeshWalkStep;
            const SolveReport report = StepToSweepPoint(solver, *walker, at, next, restart);
            // Beyond the working point a full mesh keeps the mesh it had, which adds no point to
            // the union: only a mesh full on the way to the working point leaves it on one that
            // no longer follows its solution.
            const bool onTheWay = sign * next <= sign * V + kSameVoltage;
            if (meshFull != nullptr && onTheWay) meshFull->note(report.meshFull);
            if (!report.converged()) {
                if (refusedAt != nullptr) *refusedAt = next;
                return kWalkStepRefused;
            }
            restart = nullptr;
            at = next;
            meshes.add(walker->mesh);
        }
    }
    walker.reset();
    // The walk's legs taught the walk: the working point goes on from what the stages before the
    // legs taught.
    StartLegTaught(*cv.cp->taught);
    auto mesh = std::make_unique<Mesh>();
    if (!meshes.build(*mesh)) return -1;
    auto kept = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*kept, cv);
    if (SettleOnMesh(cv, *mesh).converged()) return 1;
    CopyCalculationVariables(cv, *kept);
    return -1;
}
