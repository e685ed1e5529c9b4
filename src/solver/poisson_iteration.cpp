// VORNA - one-dimensional thin-film device simulator
#include "solver/poisson_iteration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/core.h>

#include "model/errors.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_interface.h"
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

bool all_finite(const double* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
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
    for (int j = 0; j < n; ++j) {
        rho[j] = cv.mat.p_coef_x[j] * (cv.v[j] + cv.v0) * cv.exp_min_psi[j]
               - cv.mat.n_coef_x[j] * (cv.u[j] + cv.u0) * cv.exp_psi[j] + cv.mat.doping_x[j] + cv.rec_total.Q[j];
    }
    poisson_residual(grid_of(cv), cv.psi.data(), rho.data(), F);
}

void bereken_jac_psi_Gummel(CalculationVariables& cv, TriMatrix& matrix, double* extra)
{
    const int n = cv.mesh.n_points;
    std::array<double, MAX_MESH_POINTS> drho;
    for (int j = 0; j < n; ++j) {
        drho[j] = -cv.mat.p_coef_x[j] * (cv.v[j] + cv.v0) * cv.exp_min_psi[j]
                - cv.mat.n_coef_x[j] * (cv.u[j] + cv.u0) * cv.exp_psi[j] + cv.rec_total.Q_psi[j];
    }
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

    // Scratch kept between calls: nothing is allocated inside the iteration, nor per call. The
    // builders write every row when the layers tile the mesh; otherwise the rows start from zero
    // as in new arrays. The interface elements are few and start from zero each call.
    static IterationScratch shared;
    static bool lent = false;
    ScratchLease lease(shared, lent);
    IterationScratch& scratch = lease.get();
    scratch.reserve(n);
    if (!LayersTileMesh(cv)) scratch.clear(n);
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
        for (int i = 0; i < n; ++i) delta[i] *= damping;
        cv.maxstep_psi = ApplyClamping(delta.data(), n, conv, count, CLAMP_PSI);
        for (int i = 0; i < n; ++i) cv.psi[i] += delta[i];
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
