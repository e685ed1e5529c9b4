// VORNA - one-dimensional thin-film device simulator
#include "solver/next_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "solver/clamping.h"
#include "solver/gauge.h"
#include "solver/offsets.h"
#include "solver/psivar.h"
#include "solver/remesh.h"
#include "solver/unknowns.h"

void SetVoltage(CalculationVariables& cv, double V)
{
    cv.V = V;
    cv.V_norm = V / cv.cp->Vt;
    cv.exp_V = std::exp(cv.V_norm);
}

namespace {

void set_boundary_potentials(CalculationVariables& cv, double V)
{
    const int N = cv.mesh.n_points;
    cv.psi[0] = ContactPotential(cv, V, false);
    cv.psi[N - 1] = ContactPotential(cv, V, true);
}

// The carrier variables are e^phi_n and e^-phi_p: an estimate keeps the levels where those are
// still numbers (kLargestCarrierLevel). An estimate extrapolated far in reverse bias may put a
// wide-gap layer's minority level a few kT beyond, where the state it solves to may lie within.
double electron_level(double level) { return std::min(level, kLargestCarrierLevel); }
double hole_level(double level) { return std::max(level, -kLargestCarrierLevel); }

// Position of point i as a fraction of the device, 0 at the left contact and 1 at the right.
double ramp(const CalculationVariables& cv, int i)
{
    const double* x = cv.mesh.x.data();
    const int N = cv.mesh.n_points;
    return (x[i] - x[0]) / (x[N - 1] - x[0]);
}

// The electron quasi-Fermi levels of the older estimates: ln(u + an) with the offset of the
// previous voltage, shifted by dV where the step moves them (see volgende_schatting_VORNA1).
void shift_electron_levels(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> F;
    for (int i = 0; i < N; ++i) F[i] = std::log(cv.u[i] + cv.u0);
    const double a = std::fabs(V / cv.cp->Vt);
    const double s = dV / cv.cp->Vt;
    const bool away = (dV > 0.0 && V > 0.0) || (dV < 0.0 && V < 0.0);
    const bool towards = (dV < 0.0 && V > 0.0) || (dV > 0.0 && V < 0.0);
    for (int i = 0; i < N; ++i) {
        const double f = std::fabs(F[i]);
        if ((away && f < a) || (towards && f > a)) F[i] += s;
    }
    SetVoltage(cv, V);
    const double v0 = cv.v0;
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        cv.phi_n[i] = electron_level(F[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
    }
    // The hole levels stay; their variable follows a change of its offset (a state taken further
    // in other offsets than its settings' comes back with its own).
    if (cv.v0 != v0)
        for (int i = 0; i < N; ++i) cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
}

}  // namespace

void volgende_schatting_VORNA_MOST_RECENT(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return;
    SetVoltage(cv, V);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        const double delta = (dV / cv.cp->Vt) * ramp(cv, i);
        cv.psi[i] -= delta;
        cv.phi_n[i] = electron_level(cv.phi_n[i] + delta);
        cv.phi_p[i] = hole_level(cv.phi_p[i] + delta);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    set_boundary_potentials(cv, V);
    update_psivar(cv);
}

void volgende_schatting_VORNA1(CalculationVariables& cv, double V, double dV)
{
    if (cv.mesh.n_points < 2) return;
    set_boundary_potentials(cv, V);
    update_psivar(cv);
    shift_electron_levels(cv, V, dV);
}

void volgende_schatting_VORNA20(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return;
    cv.psi[0] = ContactPotential(cv, cv.V, false);
    for (int i = 0; i < N; ++i) cv.psi[i] -= ramp(cv, i) * dV / cv.cp->kT;
    volgende_schatting_VORNA1(cv, V, dV);
}

void volgende_schatting(CalculationVariables& cv, double V, double dV)
{
    // The state goes to the gauge of the bias it is taken to first: each estimate below moves it
    // within that gauge.
    if (cv.mesh.n_points >= 2) ExpressInGauge(cv, GaugeFor(cv, V));
    const int version = cv.cp->settings.estimateVersion;
    if (version == 0) volgende_schatting_VORNA_MOST_RECENT(cv, V, dV);
    else if (version == 20) volgende_schatting_VORNA20(cv, V, dV);
    else volgende_schatting_VORNA1(cv, V, dV);
}

// The last step a voltage stepping took: the state it set out from, at V0, and the voltage V1 it
// reached.
struct BiasStep {
    StateUnknowns from;
    double V0 = 0.0, V1 = 0.0;
    std::vector<double> start;   // the carried estimate's working space: the start on the present mesh
};

namespace {

// Two voltages of a stepping are one where they differ by less than this (V).
constexpr double kSameVoltage = 1e-9;

}  // namespace

void KeepStep(CalculationVariables& cv, StateUnknowns& before, double V1, double V2)
{
    std::shared_ptr<BiasStep>& last = Taught(cv).lastStep;
    if (!last) last = std::make_shared<BiasStep>();
    BiasStep& s = *last;
    std::swap(s.from.mesh, before.mesh);
    std::swap(s.from.psi, before.psi);
    std::swap(s.from.u, before.u);
    std::swap(s.from.v, before.v);
    std::swap(s.from.phi_n, before.phi_n);
    std::swap(s.from.phi_p, before.phi_p);
    s.from.u0 = before.u0;
    s.from.v0 = before.v0;
    s.from.gauge = before.gauge;
    s.V0 = V1;
    s.V1 = V2;
}

// The estimate at V2 of the step from V1 (cv's state `before`, on cv's mesh) that carries the last
// step's change of the state on: each of the potential and the quasi-Fermi levels moved by
// (V2 - V1) / (V1 - V0) of what the last step from V0 moved it, its start carried onto the present
// mesh as a re-mesh carries a state. Where a contact that blocks one carrier takes each further volt,
// the last step tells where the volt goes, which no spread over the device does. False, with cv as
// it was, where the last step did not end at V1, went the other way, or was shorter than this one.
bool CarriedEstimate(CalculationVariables& cv, const StateUnknowns& before, double V1, double V2)
{
    BiasStep* last = Taught(cv).lastStep.get();
    if (last == nullptr || !last->from.mesh || std::fabs(last->V1 - V1) > kSameVoltage) return false;
    const double f = (V2 - V1) / (V1 - last->V0);
    if (!(f > 0.0 && f <= 1.0 + kSameVoltage)) return false;
    const int n = cv.mesh.n_points;
    const int layers = std::clamp(cv.mesh.n_layers, 1, MAX_LAYERS);
    std::vector<double>& start = last->start;
    start.resize(n);
    const std::vector<double>* from[] = {&last->from.psi, &last->from.phi_n, &last->from.phi_p};
    const std::vector<double>* at[] = {&before.psi, &before.phi_n, &before.phi_p};
    PointValues* to[] = {&cv.psi, &cv.phi_n, &cv.phi_p};
    // The last step's start in this state's reference: the potential held is lowered by the
    // gauge and the levels raised, so a state held in another gauge is moved by the difference.
    const double shift = last->from.gauge - before.gauge;
    const double moved[] = {shift, -shift, -shift};
    // The estimate in the gauge cv is held in, which the estimate of the step before this one may
    // have moved it to from the state's own.
    const double into = cv.gauge - before.gauge;
    const double held[] = {-into, into, into};
    for (int k = 0; k < 3; ++k) {
        InterpolateAndCopy(start.data(), from[k]->data(), cv.mesh, *last->from.mesh, layers);
        for (int i = 0; i < n; ++i) (*to[k])[i] = (*at[k])[i] + f * ((*at[k])[i] - (start[i] + moved[k]));
        if (into != 0.0)
            for (int i = 0; i < n; ++i) (*to[k])[i] += held[k];
    }
    SetVoltage(cv, V2);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < n; ++i) {
        cv.phi_n[i] = electron_level(cv.phi_n[i]);
        cv.phi_p[i] = hole_level(cv.phi_p[i]);
        cv.u[i] = std::exp(cv.phi_n[i]) - cv.u0;
        cv.v[i] = std::exp(-cv.phi_p[i]) - cv.v0;
    }
    set_boundary_potentials(cv, V2);
    update_psivar(cv);
    return true;
}

