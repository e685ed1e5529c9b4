// VORNA - one-dimensional thin-film device simulator
#pragma once

// The unknowns of a solved state (potential, carrier variables, quasi-Fermi levels) with the mesh
// they belong to: what a solve that failed is undone to, so that it can go on another way from
// where it stood.

#include <algorithm>
#include <memory>
#include <vector>

#include "model/calcrecords.h"

struct StateUnknowns {
    std::unique_ptr<Mesh> mesh;
    std::vector<double> psi, u, v, phi_n, phi_p;
    double u0 = 0.0, v0 = 0.0;   // the offsets of u and v they were solved with
    double gauge = 0.0;          // the reference they are held in (solver/gauge.h)
    StateUnknowns();
    ~StateUnknowns();
};

// Keeps the unknowns of cv's present state in k, reusing its storage from one call to the next.
void KeepUnknowns(const CalculationVariables& cv, StateUnknowns& k);

// The five unknowns (psi, u, v, phi_n, phi_p) of the first n points of `from`, any record that
// holds them by those names on the mesh of cv, copied into cv as they are: nothing derived from
// them is formed again. The one copy of a state's unknowns; the routines below say what follows.
template <typename State>
void CopyUnknownValues(CalculationVariables& cv, const State& from, int n)
{
    std::copy_n(from.psi.begin(), n, cv.psi.begin());
    std::copy_n(from.u.begin(), n, cv.u.begin());
    std::copy_n(from.v.begin(), n, cv.v.begin());
    std::copy_n(from.phi_n.begin(), n, cv.phi_n.begin());
    std::copy_n(from.phi_p.begin(), n, cv.phi_p.begin());
}

// Puts the kept unknowns back; when cv was re-meshed meanwhile, they are carried onto the mesh now
// in use (linearly inside each layer, as the re-mesher carries a solution) and the quasi-Fermi
// levels follow from the carried u and v. cv takes the offsets u and v were kept in and the gauge
// they are held in; a caller that also moves the voltage back expresses them in its offsets anew.
// What the potential gives is formed again (update_psivar).
void RestoreUnknowns(CalculationVariables& cv, const StateUnknowns& k);

// The kept state taken back whole: cv carried back onto the mesh the unknowns were kept on
// (CarryStateToMesh), then the unknowns put back. A solve that failed may have filled the mesh
// with points that follow no solution (a full mesh keeps them, and has no room where the state
// needs it): a state taken back goes back with its own mesh.
void TakeBackUnknowns(CalculationVariables& cv, const StateUnknowns& k);

// cv, whose unknowns alone moved since it was a copy of `from` on the same mesh, takes from's
// unknowns back; what the potential gives is formed again (update_psivar), and what the steps
// formed from the unknowns (recombination, tunnelling) is formed from them again before it is read.
void RestoreUnknownsOfCopy(CalculationVariables& cv, const CalculationVariables& from);
