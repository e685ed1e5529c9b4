// VORNA - one-dimensional thin-film device simulator
// The charge loops pass AVX vectors between helpers built for the default processor (all forced
// inline into the loops built for AVX2, where no call is left in place). No such helper is ever
// called out of line, so the warning that their calling convention would differ without AVX
// concerns no call in this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/poisson_iteration.h"

#include <algorithm>
#include <array>
#include <cmath>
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
template <class T>
[[gnu::always_inline]] inline T charge_of(const T& Fp, const T& v, double v0, const T& emp, const T& Fn, const T& u,
                                          double u0, const T& ep, const T& doping, const T& Q)
{
    return Fp * (v + v0) * emp - Fn * (u + u0) * ep + doping + Q;
}

template <class T>
[[gnu::always_inline]] inline T charge_derivative_of(const T& Fp, const T& v, double v0, const T& emp, const T& Fn,
                                                     const T& u, double u0, const T& ep, const T& Q_psi)
{
    return -Fp * (v + v0) * emp - Fn * (u + u0) * ep + Q_psi;
}

// rho (derivative false) or drho (true) of points 0..n-1 into out: one point's kernel at every
// point, a loop the compiler may vectorise (every lane rounds as the point alone does).
template <bool derivative>
void space_charge(const CalculationVariables& cv, int n, double* out)
{
    const double *Fp = cv.mat.p_coef_x.data(), *Fn = cv.mat.n_coef_x.data(), *v = cv.v.data(), *u = cv.u.data();
    const double *emp = cv.exp_min_psi.data(), *ep = cv.exp_psi.data(), *doping = cv.mat.doping_x.data();
    const double* Q = derivative ? cv.rec_total.Q_psi.data() : cv.rec_total.Q.data();
    const double u0 = cv.u0, v0 = cv.v0;
    for (int j = 0; j < n; ++j) {
        if constexpr (derivative)
            out[j] = charge_derivative_of<double>(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], Q[j]);
        else
            out[j] = charge_of<double>(Fp[j], v[j], v0, emp[j], Fn[j], u[j], u0, ep[j], doping[j], Q[j]);
    }
}

// Whether a[0..n-1] are all finite.
bool all_finite(const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

// delta[0..n-1] times the damping.
void damped_step(double* delta, double damping, int n)
{
    for (int i = 0; i < n; ++i) delta[i] *= damping;
}

void add_step(double* psi, const double* delta, int n)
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
    space_charge<false>(cv, std::min(n, MAX_MESH_POINTS), rho.data());
    poisson_residual(grid_of(cv), cv.psi.data(), rho.data(), F);
}

void bereken_jac_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra)
{
    const int n = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> drho;
    space_charge<true>(cv, std::min(n, MAX_MESH_POINTS), drho.data());
    poisson_jacobian(grid_of(cv), drho.data(), matrix, extra);
}

int bereken_delta_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra, double* F,
                             double* delta)
{
    return solve_poisson_update(cv.mesh.n_points, layers_of(cv), cv.mesh.first_point.data(),
                                cv.mesh.last_point.data(), matrix, extra, F, delta);
}

int psi_iteratie_Gummel(CalculationVariables& cv, int flag)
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
    for (;;) {
        InitialiseTunnelCurrent(cv, 0);
        if (RecombinationTotals(cv) == -1) {
            result = -1;
            count = -1;
            break;
        }
        bereken_stelsel_psi_Gummel(cv, F.data());
        bereken_jac_psi_Gummel(cv, matrix, extra.data());
        if (!all_finite(F.data(), n)) {
            diverged = true;
            break;
        }
        if (bereken_delta_psi_Gummel(cv, matrix, extra.data(), F.data(), delta.data()) == -1) {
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
        update_psivar(cv);
    }

    if (diverged) {
        // Hand back the potential the iteration started from, not the non-numbers.
        std::copy(psi_at_entry.begin(), psi_at_entry.end(), cv.psi.begin());
        update_psivar(cv);
        VORNAErrorMessage("Error in psi_iteratie_Gummel()",
                          fmt::format("The potential iteration diverged after {} steps: the equations gave "
                                      "values that are not numbers. The potential at the start of the "
                                      "iteration has been restored.",
                                      count));
        result = -1;
        count = -1;
    }
    if (at_limit) {
        const int mode = message_mode_psi(conv);
        count = (mode == 1 || mode == 2) ? -1 : limit + 1;
        if (mode == 1 || mode == 3) {
            VORNAErrorMessage("Error in psi_iteratie_Gummel()",
                              fmt::format("Max no of iterations exceeded during Gummel-calculation of variable "
                                          "psi\nIteration count: {}",
                                          limit));
        }
    }
    cv.iter_psi = count;
    return result;
}
