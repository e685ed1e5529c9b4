// VORNA - one-dimensional thin-film device simulator
#include "solver/poisson_iteration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "model/errors.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_interface.h"
#include "physics/recombination_point.h"
#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/iteration_scratch.h"
#include "solver/poisson_system.h"
#include "solver/psivar.h"
#include "solver/solver_settings.h"


namespace {

int layers_of(const CalculationVariables& cv)
{
    return std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS);
}

PoissonGrid grid_of(const CalculationVariables& cv)
{
    PoissonGrid g;
    g.n = cv.mesh.n_points;
    g.m = layers_of(cv);
    g.first_point = cv.mesh.first_point.data();
    g.last_point = cv.mesh.last_point.data();
    g.h = cv.mesh.h.data();
    g.eps = cv.mat.eps_x.data();
    g.poisson_factor = cv.cp->scales.poisson_factor.data();
    g.density = cv.cp->scales.density.data();
    g.Qif = cv.ifrec.Q_if.data();
    g.dQif = cv.ifrec.Q_if_psi.data();
    g.length = cv.cp->scales.length;
    g.Vt = cv.cp->Vt;
    g.box_weighting = cv.cp->convergence.boxWeights;
    return g;
}

// The space charge of one point (rho, with the trapped charge) or its derivative by the
// potential (drho).
inline double charge_of(double Fp, double v, double v0, double emp, double Fn, double u, double u0, double ep,
                        double doping, double Q)
{
    return Fp * (v + v0) * emp - Fn * (u + u0) * ep + doping + Q;
}

// The sum of the magnitudes of the parts of that charge.
inline double charge_size_of(double Fp, double v, double v0, double emp, double Fn, double u, double u0, double ep,
                             double doping, double Q)
{
    return std::fabs(Fp * (v + v0) * emp) + std::fabs(Fn * (u + u0) * ep) + std::fabs(doping) + std::fabs(Q);
}

inline double charge_derivative_of(double Fp, double v, double v0, double emp, double Fn, double u, double u0,
                                   double ep, double Q_psi)
{
    return -Fp * (v + v0) * emp - Fn * (u + u0) * ep + Q_psi;
}

// rho or drho of points 0..n-1 into out: one point's kernel at every point, loops the compiler
// vectorises (every lane rounds as the point alone does).
__attribute__((target_clones("avx2", "default"))) void charge_rows(
    int n, const double* __restrict Fp, const double* __restrict v, double v0, const double* __restrict emp,
    const double* __restrict Fn, const double* __restrict u, double u0, const double* __restrict ep,
    const double* __restrict doping, const double* __restrict Q, double* __restrict out)
{
    for (int j = 0; j < n; ++j) out[j] = charge_of(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], doping[j], Q[j]);
}

__attribute__((target_clones("avx2", "default"))) void charge_derivative_rows(
    int n, const double* __restrict Fp, const double* __restrict v, double v0, const double* __restrict emp,
    const double* __restrict Fn, const double* __restrict u, double u0, const double* __restrict ep,
    const double* __restrict Q_psi, double* __restrict out)
{
    for (int j = 0; j < n; ++j) out[j] = charge_derivative_of(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], Q_psi[j]);
}

// The sizes of the parts of the charge of points 0..n-1.
__attribute__((target_clones("avx2", "default"))) void charge_size_rows(
    int n, const double* __restrict Fp, const double* __restrict v, double v0, const double* __restrict emp,
    const double* __restrict Fn, const double* __restrict u, double u0, const double* __restrict ep,
    const double* __restrict doping, const double* __restrict Q, double* __restrict out)
{
    for (int j = 0; j < n; ++j) out[j] = charge_size_of(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], doping[j], Q[j]);
}

// Both at once, each carrier array read once.
__attribute__((target_clones("avx2", "default"))) void charge_and_derivative_rows(
    int n, const double* __restrict Fp, const double* __restrict v, double v0, const double* __restrict emp,
    const double* __restrict Fn, const double* __restrict u, double u0, const double* __restrict ep,
    const double* __restrict doping, const double* __restrict Q, const double* __restrict Q_psi,
    double* __restrict rho, double* __restrict drho)
{
    for (int j = 0; j < n; ++j) {
        rho[j] = charge_of(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], doping[j], Q[j]);
        drho[j] = charge_derivative_of(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], Q_psi[j]);
    }
}

void space_charge(const CalculationVariables& cv, int n, double* rho)
{
    charge_rows(n, cv.mat.p_coef_x.data(), cv.v.data(), cv.v0, cv.exp_min_psi.data(), cv.mat.n_coef_x.data(),
                cv.u.data(), cv.u0, cv.exp_psi.data(), cv.mat.doping_x.data(), cv.rec_total.Q.data(), rho);
}

void space_charge_derivative(const CalculationVariables& cv, int n, double* drho)
{
    charge_derivative_rows(n, cv.mat.p_coef_x.data(), cv.v.data(), cv.v0, cv.exp_min_psi.data(),
                           cv.mat.n_coef_x.data(), cv.u.data(), cv.u0, cv.exp_psi.data(), cv.rec_total.Q_psi.data(),
                           drho);
}

// Whether a[0..n-1] are all finite: every value is looked at, so that the loop vectorises.
__attribute__((target_clones("avx2", "default"))) bool all_finite(const double* __restrict a, int n)
{
    double bad = 0.0;  // a select on a double, not a flag, so that the loop vectorises
    for (int i = 0; i < n; ++i) bad = std::fabs(a[i]) <= std::numeric_limits<double>::max() ? bad : 1.0;
    return bad == 0.0;
}

// delta[0..n-1] times the damping.
__attribute__((target_clones("avx2", "default"))) void damped_step(double* __restrict delta, double damping, int n)
{
    for (int i = 0; i < n; ++i) delta[i] *= damping;
}

__attribute__((target_clones("avx2", "default"))) void add_step(double* __restrict psi, const double* __restrict delta,
                                                                int n)
{
    for (int i = 0; i < n; ++i) psi[i] += delta[i];
}

}  // namespace

int RecombinationTotals(CalculationVariables& cv)
{
    if (totale_rdcbijdrage_multilevel(cv) == -1) return -1;
    totale_ifrdcbijdrage(cv);
    return 0;
}

void bereken_stelsel_psi_Gummel(CalculationVariables& cv, double* F)
{
    const int n = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> rho;
    space_charge(cv, std::min(n, MAX_MESH_POINTS), rho.data());
    poisson_residual(grid_of(cv), cv.psi.data(), rho.data(), F);
}

void bereken_jac_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra)
{
    const int n = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> drho;
    space_charge_derivative(cv, std::min(n, MAX_MESH_POINTS), drho.data());
    poisson_jacobian(grid_of(cv), drho.data(), matrix, extra);
}

int bereken_delta_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra, double* F,
                             double* delta)
{
    return solve_poisson_update(cv.mesh.n_points, layers_of(cv), cv.mesh.first_point.data(),
                                cv.mesh.last_point.data(), matrix, extra, F, delta);
}

namespace {

// bereken_stelsel_psi_Gummel and bereken_jac_psi_Gummel at once, the rows scaled with F
// (poisson_system_scaled); false where some residual is not finite.
bool scaled_system(CalculationVariables& cv, TriMatrix& matrix, double* extra, double* F)
{
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    std::array<double, MAX_MESH_POINTS> rho;
    std::array<double, MAX_MESH_POINTS> drho;
    charge_and_derivative_rows(n, cv.mat.p_coef_x.data(), cv.v.data(), cv.v0, cv.exp_min_psi.data(),
                               cv.mat.n_coef_x.data(), cv.u.data(), cv.u0, cv.exp_psi.data(), cv.mat.doping_x.data(),
                               cv.rec_total.Q.data(), cv.rec_total.Q_psi.data(), rho.data(), drho.data());
    return poisson_system_scaled(grid_of(cv), cv.psi.data(), rho.data(), drho.data(), matrix, extra, F);
}

}  // namespace

int psi_iteratie_Gummel(CalculationVariables& cv, int flag)
{
    return psi_iteratie_Gummel(cv, flag, true);
}

int psi_iteratie_Gummel(CalculationVariables& cv, int flag, bool report)
{
    const int n = cv.mesh.n_points;
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int limit = flag != 0 ? maxiter_psi_equilibrium(conv) : maxiter_psi(conv);

    // The loop's working arrays, kept in the state; nothing is allocated inside the iteration.
    // Where the layers tile the mesh the residual, matrix and step builders write every row before
    // it is read; otherwise they leave some rows as they find them, and those start from zero.
    // The interface elements are few and start from zero each call.
    IterationScratch& scratch = cv.psi_scratch;
    scratch.reserve(n, LayersTileMesh(cv));
    std::vector<double>& F = scratch.F;
    std::vector<double>& delta = scratch.delta;
    TriMatrix& matrix = scratch.J;
    std::array<double, MAX_LAYERS> extra{};
    std::vector<double>& psi_at_entry = scratch.kept;
    psi_at_entry.assign(cv.psi.begin(), cv.psi.begin() + std::max(n, 0));

    cv.iter_psi = 0;
    int count = 0;
    int result = 0;
    bool at_limit = false;
    bool diverged = false;
    bool weights_behind = false;  // psi moved since the interval weights were formed
    for (;;) {
        InitialiseTunnelCurrent(cv, 0);
        if (RecombinationTotals(cv) == -1) {
            result = -1;
            count = -1;
            break;
        }
        // The residual and the matrix built together, their rows scaled as they are built.
        if (!scaled_system(cv, matrix, extra.data(), F.data())) {
            diverged = true;
            break;
        }
        if (solve_scaled_poisson_update(n, layers_of(cv), cv.mesh.first_point.data(), cv.mesh.last_point.data(),
                                        matrix, extra.data(), F.data(), delta.data()) == -1) {
            result = -1;
            count = -1;
            break;
        }
        if (!all_finite(delta.data(), n)) {
            diverged = true;
            break;
        }
        const double max = MaximumAbsoluteValue(delta.data(), n);
        if (max <= conv.termination_psi) break;
        ++count;
        if (count > limit) {
            at_limit = true;
            break;
        }
        const double damping = damping_psi(conv);
        damped_step(delta.data(), damping, n);
        cv.maxstep_psi = ApplyClamping(delta.data(), n, conv, count, CLAMP_PSI);
        add_step(cv.psi.data(), delta.data(), n);
        // The charge reads e^psi only: the interval weights follow once the loop ends.
        update_exp_psi(cv);
        weights_behind = true;
    }
    if (weights_behind && !diverged) update_interval_weights(cv);

    if (diverged) {
        // Hand back the potential the iteration started from, not the non-numbers.
        std::copy(psi_at_entry.begin(), psi_at_entry.end(), cv.psi.begin());
        update_psivar(cv);
        // Carriers whose variables left the range of doubles say so: the potential's equations
        // only carry their non-numbers on.
        std::string beyond = CarrierRangeReport(cv, CLAMP_HOLES);
        if (beyond.empty()) beyond = CarrierRangeReport(cv, CLAMP_ELECTRONS);
        if (report)
            VORNAErrorMessage("Error in psi_iteratie_Gummel()",
                              !beyond.empty()
                                  ? beyond
                                  : fmt::format("The potential iteration diverged after {} steps: the equations "
                                                "gave values that are not numbers. The potential at the start of "
                                                "the iteration has been restored.",
                                                count));
        result = -1;
        count = -1;
    }
    if (at_limit) {
        const int mode = message_mode_psi(conv);
        count = (mode == 1 || mode == 2) ? -1 : limit + 1;
        // A limit the mode accepts ends the equilibrium's tries: it is reported whatever `report` says.
        if ((report && mode == 1) || mode == 3) {
            VORNAErrorMessage("Error in psi_iteratie_Gummel()",
                              fmt::format("Max no of iterations exceeded during Gummel-calculation of variable "
                                          "psi\nIteration count: {}",
                                          limit));
        }
    }
    cv.iter_psi = count;
    return result;
}

void PoissonResidualSizes(const CalculationVariables& cv, double resolution, double* F, double* M)
{
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    if (n < 2 || cv.cp == nullptr) return;
    std::array<double, MAX_MESH_POINTS> rho, rho_size;
    space_charge(cv, n, rho.data());
    charge_size_rows(n, cv.mat.p_coef_x.data(), cv.v.data(), cv.v0, cv.exp_min_psi.data(), cv.mat.n_coef_x.data(),
                     cv.u.data(), cv.u0, cv.exp_psi.data(), cv.mat.doping_x.data(), cv.rec_total.Q.data(),
                     rho_size.data());
    poisson_residual_sizes(grid_of(cv), cv.psi.data(), rho.data(), rho_size.data(), resolution, F, M);
}

double PotentialCorrection(CalculationVariables& cv)
{
    const int n = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    if (n < 2 || cv.cp == nullptr) return 0.0;
    IterationScratch& scratch = cv.psi_scratch;
    scratch.reserve(n, LayersTileMesh(cv));
    std::array<double, MAX_LAYERS> extra{};
    constexpr double unknown = std::numeric_limits<double>::infinity();
    if (!scaled_system(cv, scratch.J, extra.data(), scratch.F.data())) return unknown;
    if (solve_scaled_poisson_update(n, layers_of(cv), cv.mesh.first_point.data(), cv.mesh.last_point.data(),
                                    scratch.J, extra.data(), scratch.F.data(), scratch.delta.data()) == -1)
        return unknown;
    if (!all_finite(scratch.delta.data(), n)) return unknown;
    return MaximumAbsoluteValue(scratch.delta.data(), n);
}
