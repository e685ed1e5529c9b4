#include "physics/gradedmesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/parameters.h"
#include "model/physical_constants.h"
#include "physics/grading.h"

namespace {

// Profiles of parameter set 3 carry grading files whose positions are placed with
// the thicknesses of the device being computed (parameter set 1, in metres).
GradingDevice CalculationDevice(const CalculationVariables& cv) { return GradingDevice{cv.cp->settings.device, kMetreToMicrometre, nullptr, &cv.cp->gradingFiles}; }

// Layer L's first point and point count, clipped to the mesh.
bool LayerPoints(const Mesh& mesh, int L, int& first, int& count)
{
    first = mesh.first_point[L];
    count = mesh.last_point[L] - first + 1;
    return first >= 0 && count > 0 && first + count <= MAX_MESH_POINTS;
}

double SafeScale(double s) { return s > 0.0 ? s : 1.0; }

} // namespace

void Full_x_Dependence(CalculationVariables& cv)
{
    // The state follows its mesh: its material, solution and tunnelling arrays take the mesh's size
    // here, where the material is formed for it.
    SizeToMesh(cv);
    CalculationParameters& cp = *cv.cp;
    Mesh& mesh = cv.mesh;
    const GradingDevice device = CalculationDevice(cv);
    const double kT = cp.kT;
    const double r = kT / kThermalEnergy300;
    const double r15 = r * std::sqrt(r), r05 = std::sqrt(r);
    const double L2 = cv.cp->scales.length * cv.cp->scales.length;
    const double Ds = SafeScale(cv.cp->scales.diffusion), vs = SafeScale(cv.cp->scales.velocity);
    const int layers = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);

    std::array<double, MAX_LAYERS> chiMax{}, chiEgMax{}, NcMax{}, NvMax{};
    for (int L = 0; L < layers; ++L) {
        int f, n;
        if (!LayerPoints(mesh, L, f, n)) continue;
        const double Ni = SafeScale(cv.cp->scales.density[L]);
        const double* pos = mesh.x_um.data() + f;
        const double* y = mesh.y.data() + f;
        interpolation(cp.composition_profile[L], pos, mesh.y.data() + f, 0, n, device);

        // Evaluates a material profile at what its law is a function of (the positions when it is
        // graded on position, else the composition) and stores value * factor.
        MeshArray work;
        auto fill = [&](Profile& p, PointValues& out, double factor) {
            interpolation(p, p.gradedOn == 1 ? pos : y, work.data(), 1, n, device);
            for (int i = 0; i < n; ++i) out[f + i] = work[i] * factor;
        };
        fill(cp.chi_profile[L], cv.mat.chi_x, 1.0);
        fill(cp.Eg_profile[L], cv.mat.Eg_x, 1.0);
        fill(cp.eps_profile[L], cv.mat.eps_x, 1.0);
        fill(cp.Nc_profile[L], cv.mat.Nc_x, r15 / Ni);
        fill(cp.Nv_profile[L], cv.mat.Nv_x, r15 / Ni);
        fill(cp.v_th_n_profile[L], cv.mat.vth_n_x, r05 / vs);
        fill(cp.v_th_p_profile[L], cv.mat.vth_p_x, r05 / vs);
        fill(cp.mu_n_profile[L], cv.mat.Dn_x, kT * r05 / Ds);
        fill(cp.mu_p_profile[L], cv.mat.Dp_x, kT * r05 / Ds);
        fill(cp.m_e_profile[L], cv.mat.m_e_x, 1.0);
        fill(cp.m_h_profile[L], cv.mat.m_h_x, 1.0);
        fill(cp.K_rad_profile[L], cv.mat.K_rad_x, Ni * L2 / Ds);
        fill(cp.c_n_auger_profile[L], cv.mat.c_n_auger_x, Ni * Ni * L2 / Ds);
        fill(cp.c_p_auger_profile[L], cv.mat.c_p_auger_x, Ni * Ni * L2 / Ds);
        fill(cp.Nd_profile[L], cv.mat.Nd_x, 1.0 / Ni);
        fill(cp.Na_profile[L], cv.mat.Na_x, 1.0 / Ni);

        for (int i = f; i < f + n; ++i) {
            chiMax[L] = std::max(chiMax[L], cv.mat.chi_x[i]);
            chiEgMax[L] = std::max(chiEgMax[L], cv.mat.chi_x[i] + cv.mat.Eg_x[i]);
            NcMax[L] = std::max(NcMax[L], cv.mat.Nc_x[i]);
            NvMax[L] = std::max(NvMax[L], cv.mat.Nv_x[i]);
        }
    }

    const double phi = cp.Fi_m_left;
    cv.mat.intrinsic_below_doubles.fill(0);
    for (int L = 0; L < layers; ++L) {
        int f, n;
        if (!LayerPoints(mesh, L, f, n)) continue;
        for (int i = f; i < f + n; ++i) {
            cv.mat.doping_x[i] = cv.mat.Nd_x[i] - cv.mat.Na_x[i];
            cv.mat.n_coef_x[i] = cv.mat.Nc_x[i] * std::exp(-(phi - cv.mat.chi_x[i]) / kT);
            cv.mat.p_coef_x[i] = cv.mat.Nv_x[i] * std::exp((phi - cv.mat.chi_x[i] - cv.mat.Eg_x[i]) / kT);
            cv.mat.theta_n_x[i] = std::log(cv.mat.Nc_x[i] / NcMax[L]) + (cv.mat.chi_x[i] - chiMax[L]) / kT;
            cv.mat.theta_p_x[i] = (cv.mat.chi_x[i] + cv.mat.Eg_x[i] - chiEgMax[L]) / kT - std::log(cv.mat.Nv_x[i] / NvMax[L]);
            if (!(cv.mat.n_coef_x[i] * cv.mat.p_coef_x[i] >= DBL_MIN)) cv.mat.intrinsic_below_doubles[L] = 1;
        }
    }
}

namespace {

// Evaluates a density profile over the points of its layer into work[]: at the
// composition when graded on composition, else at the positions. Grading files
// hold absolute densities, which are normalised here like the profile's values.
bool EvaluateDensity(CalculationVariables& cv, Profile& density, int L, int& f, int& n, MeshArray& work)
{
    if (L < 0 || L >= MAX_LAYERS || !LayerPoints(cv.mesh, L, f, n)) return false;
    const double* at = (density.gradedOn == 0 ? cv.mesh.y.data() : cv.mesh.x_um.data()) + f;
    interpolation(density, at, work.data(), 1, n, CalculationDevice(cv));
    if (density.law == GRADING_FILE) {
        const double Ni = SafeScale(cv.cp->scales.density[L]);
        for (int i = 0; i < n; ++i) work[i] /= Ni;
    }
    return true;
}

} // namespace

void Full_Nt_x_Dependence(CalculationVariables& cv, BulkRecombinationParameters& level, RecData& rd,
                          double shape)
{
    int f, n;
    MeshArray work;
    if (!EvaluateDensity(cv, level.Nt, level.layernumber, f, n, work)) return;
    const double factor = shape * level.energy.peakToTotal;
    for (int i = 0; i < n; ++i) rd.Nt[f + i] = work[i] * factor;
}

void Full_MetaNt_x_Dependence(CalculationVariables& cv, MetaStableDefectParameters& transition,
                              MetaRecData& mrd)
{
    int f, n;
    MeshArray work;
    if (!EvaluateDensity(cv, transition.Ntotal, transition.layernumber, f, n, work)) return;
    for (int i = 0; i < n; ++i) mrd.Nt[f + i] = work[i];
}
