// VORNA - one-dimensional thin-film device simulator
#include "solver/steady_state.h"

#include <cmath>
#include <utility>

#include <fmt/core.h>

#include "app/panels.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/gradedmesh.h"
#include "platform/ui.h"
#include "solver/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/dc_driver.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"

int CONVERGENTIEFALING = 0;
int EquilibriumConvergenceFailure = 1;

void Set_an_And_ap(const CalculationVariables& cv, double* an, double* ap)
{
    const ConvergenceParameters& c = cv.cp->convergence;
    const double va = cv.V_norm;
    if (parameterset1.conv.uvDefinition != 0) {
        *an = c.gamma * std::exp(va * c.alpha * c.beta);
        *ap = c.gamma * std::exp(va * (-c.alpha) * (1.0 - c.beta));
    } else {
        const double X = cv.exp_V;
        *an = c.gamma / (1.0 / X + 1.0);
        *ap = c.gamma / (X + 1.0);
    }
}

void eerste_schatting(CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    const int N = cv.mesh.n_points;
    cv.V = 0.0;
    cv.V_norm = 0.0 / cp.Vt;
    cv.exp_V = std::exp(cv.V_norm);
    Set_an_And_ap(cv, &cv.u0, &cv.v0);
    if (N <= 0) return;

    cv.psi[0] = 0.0;
    cv.psi[N - 1] = (cp.Fi_m_left - cp.Fi_m_right) / cp.kT;
    const double* x = cv.mesh.x.data();
    const double span = x[N - 1] - x[0];
    for (int i = 1; i < N - 1; ++i)
        cv.psi[i] = cv.psi[0] + (x[i] - x[0]) / span * (cv.psi[N - 1] - cv.psi[0]);
    update_psivar(cv);

    for (int i = 0; i < N; ++i) {
        cv.phi_n[i] = 0.0;
        cv.phi_p[i] = 0.0;
        cv.u[i] = 1.0 - cv.u0;
        cv.v[i] = 1.0 - cv.v0;
    }
}

namespace {

// e^psi and e^-psi must stay within double range (e^709.78 is the largest): a device whose
// contact potential difference exceeds this many kT cannot be represented by the variables.
constexpr double kLargestPotentialSpan = 700.0;

// Reports why the device cannot be solved at this temperature, or returns false.
bool cannot_represent(const CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    if (cp.unrepresentable_layer >= 0) {
        VORNAErrorMessage("Error in equilibrium()",
                          fmt::format("Layer {} cannot be represented at this temperature (kT = {} eV); "
                                      "the device is not solved.",
                                      cp.unrepresentable_layer + 1, cp.kT));
        return true;
    }
    const double span = std::fabs(cp.Fi_m_left - cp.Fi_m_right) / cp.kT;
    if (!(span < kLargestPotentialSpan)) {
        VORNAErrorMessage("Error in equilibrium()",
                          fmt::format("The contact potential difference is {:.1f} kT at kT = {} eV, beyond the "
                                      "{} kT the solver can represent; the device is not solved.",
                                      span, cp.kT, kLargestPotentialSpan));
        return true;
    }
    return false;
}

}  // namespace

void equilibrium(CalculationVariables& cv)
{
    if (cannot_represent(cv)) {
        cv.iter_psi = cv.iter_total = -1;
        CONVERGENTIEFALING = 1;
        EquilibriumConvergenceFailure = 1;
        return;
    }
    InitialiseTunnelCurrent(cv, 0);
    eerste_schatting(cv);
    psi_iteratie_Gummel(cv, 1);
    cv.iter_total = cv.iter_psi;
    if (cv.iter_total == -1) {
        CONVERGENTIEFALING = 1;
        EquilibriumConvergenceFailure = 1;
    } else {
        CONVERGENTIEFALING = 0;
        EquilibriumConvergenceFailure = 0;
    }
}

int onder_belichting(CalculationVariables& cv)
{
    if (cv.iter_total == -1) {
        CONVERGENTIEFALING = 1;
        return -1;
    }
    CONVERGENTIEFALING = 0;
    const int r = los_totaal_dc_stelsel_op_Gummel(cv);
    CONVERGENTIEFALING = (cv.iter_total == -1 || r == -1) ? 1 : 0;
    // The controls that lead to the energy-band and generation-recombination views of a state.
    const std::pair<int*, int> result_controls[] = {
        {&ebpanelhandle, 43}, {&ivpanelhandle, 38},     {&cvpanelhandle, 19},         {&cfpanelhandle, 16},
        {&qepanelhandle, 12}, {&acpanelhandle, 27},     {&actiepanelhandle, 63},      {&generationpanelhandle, 29},
        {&ivpanelhandle, 36}, {&cvpanelhandle, 17},     {&cfpanelhandle, 14},         {&qepanelhandle, 10},
        {&acpanelhandle, 25}, {&actiepanelhandle, 58},
    };
    for (const auto& [panel, control] : result_controls) SetCtrlAttribute(*panel, control, CtrlAttr::Dimmed, 0);
    return 0;
}

void ReturnToAKnownStartingPoint(CalculationVariables& cv, const CalculationVariables& known, int light)
{
    CopyCalculationVariables(cv, known);
    Full_x_Dependence(cv);
    // The copy filled the recombination data from the per-point material arrays as they stood,
    // which belong to whatever mesh was last in use; rebuild them now that those arrays belong
    // to the restored mesh, keeping the stored occupations.
    FreeRecdataStructures(cv);
    CreateRecdataStructures(cv, &known.rdata);
    FreeIFRecdataStructures(cv);
    CreateIFRecdataStructures(cv, &known.ifrdata);
    FreeMetaRecDataStructure(cv);
    CreateMetaRecDataStructure(cv, &known.mrdata);
    if (light == 0 || cv.gp == nullptr) return;
    GenerationParameters& gp = *cv.gp;
    if (wp.generationFromFile == 0) {
        // The absorption is held per mesh point; a stored state may carry a mesh that the
        // re-mesher changed since the absorption was computed, so it is rebuilt first.
        bepaal_alfa(cv, gp);
        CalculateFluxes(cv, gp, 0);
        CalculateGeneration(cv, gp);
    } else {
        bereken_generatie_uit_file(cv, gp);
    }
}
