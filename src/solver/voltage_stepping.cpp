// VORNA - one-dimensional thin-film device simulator
#include "solver/voltage_stepping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/limits.h"
#include "model/calcrecords.h"
#include "solver/dc_driver.h"
#include "solver/psivar.h"
#include "solver/steady_state.h"


namespace {

void set_voltage(CalculationVariables& cv, double V)
{
    cv.V = V;
    cv.V_norm = V / cv.cp->Vt;
    cv.exp_V = std::exp(cv.V_norm);
}

void set_boundary_potentials(CalculationVariables& cv, double V)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = cv.mesh.n_points;
    cv.psi[0] = 0.0;
    cv.psi[N - 1] = (cp.Fi_m_left - cp.Fi_m_right - V) / cp.kT;
}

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
    set_voltage(cv, V);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        cv.u[i] = std::exp(F[i]) - cv.u0;
        cv.phi_n[i] = F[i];
    }
}

}  // namespace

void volgende_schatting_VORNA_MOST_RECENT(CalculationVariables& cv, double V, double dV)
{
    const int N = cv.mesh.n_points;
    if (N < 2) return;
    set_voltage(cv, V);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    for (int i = 0; i < N; ++i) {
        const double delta = (dV / cv.cp->Vt) * ramp(cv, i);
        cv.psi[i] -= delta;
        cv.phi_n[i] += delta;
        cv.phi_p[i] += delta;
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
    cv.psi[0] = 0.0;
    for (int i = 0; i < N; ++i) cv.psi[i] -= ramp(cv, i) * dV / cv.cp->kT;
    volgende_schatting_VORNA1(cv, V, dV);
}

void volgende_schatting(CalculationVariables& cv, double V, double dV)
{
    const int version = cv.cp->settings.estimateVersion;
    if (version == 0) volgende_schatting_VORNA_MOST_RECENT(cv, V, dV);
    else if (version == 20) volgende_schatting_VORNA20(cv, V, dV);
    else volgende_schatting_VORNA1(cv, V, dV);
}

SolveReport volgende_iv_punt(CalculationVariables& cv, double V1, double V2, int n)
{
    SolveReport report;
    if (cv.iter_total == -1) {
        report.outcome = SolveOutcome::StartedFailed;
        report.iterations = -1;
        return report;
    }
    if (std::fabs(V2 - V1) < 1e-9) return report;
    // A count below 2 would make no sub-step (or divide by zero) and report a move that never
    // happened: such a move is made in one step.
    if (n < 2) n = 2;
    const double dV = (V2 - V1) / (n - 1);
    std::vector<double> v_as(n);
    v_as[0] = V1;
    for (int i = 1; i < n; ++i) v_as[i] = V1 + (V2 - V1) * i / (n - 1);
    int solves = 0;
    for (int i = 1; i < n; ++i) {
        volgende_schatting(cv, v_as[i], dV);
        const bool full = report.meshFull;
        report = los_totaal_dc_stelsel_op_Gummel(cv);
        report.meshFull = report.meshFull || full;
        report.solves = ++solves;
        if (report.converged() && cv.iter_total == -1) report.outcome = SolveOutcome::IterationLimit;
        if (!report.converged()) break;
    }
    return report;
}

void ReorderVoltagesAroundStartVoltage(double* list, int n, double startVoltage, int* downIndex)
{
    if (list == nullptr || n < 2) return;
    if (list[n - 1] < list[0] || list[0] >= startVoltage || list[n - 1] <= startVoltage) return;
    int k = 0;
    while (k < n && list[k] <= startVoltage) ++k;
    std::vector<double> v_dummy;
    v_dummy.reserve(n);
    for (int i = k; i < n; ++i) v_dummy.push_back(list[i]);
    for (int i = k - 1; i >= 0; --i) v_dummy.push_back(list[i]);
    std::copy(v_dummy.begin(), v_dummy.end(), list);
    if (downIndex) *downIndex = n - k;
}
