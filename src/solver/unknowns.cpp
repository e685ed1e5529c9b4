// VORNA - one-dimensional thin-film device simulator
#include "solver/unknowns.h"

#include <algorithm>
#include <cmath>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "solver/psivar.h"
#include "solver/remesh.h"

// Snapshots a state's unknowns and puts them back after a solve has moved them. KeepUnknowns fills
// a StateUnknowns with the values, their mesh, offsets and gauge; RestoreUnknowns copies them
// straight back on an equal mesh and interpolates otherwise. TakeBackUnknowns first returns cv to
// the kept mesh, then restores. Each way back ends in update_psivar, which needs the restored
// potential in place.
StateUnknowns::StateUnknowns() = default;
StateUnknowns::~StateUnknowns() = default;

void KeepUnknowns(const CalculationVariables& cv, StateUnknowns& k)
{
    const int n = cv.mesh.n_points;
    if (!k.mesh) k.mesh = std::make_unique<Mesh>();
    *k.mesh = cv.mesh;
    // Only the mesh's n points are kept, so psi.size() later tells RestoreUnknowns how many to
    // copy.
    k.psi.assign(cv.psi.begin(), cv.psi.begin() + n);
    k.u.assign(cv.u.begin(), cv.u.begin() + n);
    k.v.assign(cv.v.begin(), cv.v.begin() + n);
    k.phi_n.assign(cv.phi_n.begin(), cv.phi_n.begin() + n);
    k.phi_p.assign(cv.phi_p.begin(), cv.phi_p.begin() + n);
    k.u0 = cv.u0;
    k.v0 = cv.v0;
    k.gauge = cv.gauge;
}

void RestoreUnknowns(CalculationVariables& cv, const StateUnknowns& k)
{
    const std::vector<double>* saved[] = {&k.psi, &k.u, &k.v, &k.phi_n, &k.phi_p};
    PointValues* target[] = {&cv.psi, &cv.u, &cv.v, &cv.phi_n, &cv.phi_p};
    cv.gauge = k.gauge;
    // u and v hold the levels only with the offsets they were kept in: a loop that held the state in
    // other offsets meanwhile would otherwise leave densities the kept levels do not give.
    cv.u0 = k.u0;
    cv.v0 = k.v0;
    if (SameMesh(cv.mesh, *k.mesh)) {
        CopyUnknownValues(cv, k, static_cast<int>(k.psi.size()));
    } else {
        const int layers = std::clamp(cv.mesh.n_layers, 1, MAX_LAYERS);
        for (int a = 0; a < 5; ++a) InterpolateAndCopy(target[a]->data(), saved[a]->data(), cv.mesh, *k.mesh, layers);
        // Interpolated levels disagree with interpolated densities: midway between densities 1 and
        // 3 the level is log 2 = 0.69, not 0.55. A sum that is not positive and finite keeps its
        // interpolated level.
        for (int i = 0; i < cv.mesh.n_points; ++i) {
            const double en = cv.u[i] + cv.u0, ep = cv.v[i] + cv.v0;
            if (en > 0.0 && std::isfinite(en)) cv.phi_n[i] = std::log(en);
            if (ep > 0.0 && std::isfinite(ep)) cv.phi_p[i] = -std::log(ep);
        }
    }
    update_psivar(cv);
}

void TakeBackUnknowns(CalculationVariables& cv, const StateUnknowns& k)
{
    if (k.mesh) CarryStateToMesh(cv, *k.mesh);
    RestoreUnknowns(cv, k);
}

void RestoreUnknownsOfCopy(CalculationVariables& cv, const CalculationVariables& from)
{
    // u0 and v0 are not copied: cv must still hold from's offsets.
    CopyUnknownValues(cv, from, from.mesh.n_points);
    cv.gauge = from.gauge;
    update_psivar(cv);
}
