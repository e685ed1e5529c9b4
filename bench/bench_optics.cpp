// Cost of the graded quantities on the mesh and of the generation profile under the
// AM1.5G spectrum, on a one-layer device of up to 1000 mesh points.
#include <benchmark/benchmark.h>

#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/gradedmesh.h"
#include "physics/spectrum.h"
#include "model/globals.h"

namespace {

GenerationParameters gp;

// Rebuilds the global state from scratch, so a benchmark does not inherit the mesh or optics of
// the one before. The layer's values are copied by hand into entry 0 of each profile. N must be at
// least 2, because the positions divide by N - 1.
void SetUp(int N)
{
    InitialiseInputParameters(parameterset1);
    CellParameters& cell = parameterset1.cellParas;
    cell.numberOfLayers = 1;
    cell.layer[0].material.thickness = 2e-6;
    CalculationVariables& cv = currentCalcVars;
    cv = CalculationVariables{};
    // Both resets come before the pointers are set: assigning a fresh object later would wipe
    // cv.cp and settings.device again.
    parameterset3 = CalculationParameters{};
    cv.cp = &parameterset3;
    parameterset3.settings.device = &parameterset1.cellParas;
    parameterset3.number_of_layers = 1;
    parameterset3.kT = 0.0259;
    parameterset3.Fi_m_left = 4.5;
    const MaterialParameters& m = cell.layer[0].material;
    parameterset3.composition_profile[0] = cell.layer[0].composition;
    parameterset3.Eg_profile[0] = m.Eg;
    parameterset3.chi_profile[0] = m.chi;
    parameterset3.eps_profile[0] = m.eps;
    parameterset3.Nc_profile[0] = m.Nc;
    parameterset3.Nv_profile[0] = m.Nv;
    parameterset3.v_th_n_profile[0] = m.v_th_n;
    parameterset3.v_th_p_profile[0] = m.v_th_p;
    parameterset3.mu_n_profile[0] = m.mu_n;
    parameterset3.mu_p_profile[0] = m.mu_p;
    parameterset3.m_e_profile[0] = m.m_e;
    parameterset3.m_h_profile[0] = m.m_h;
    parameterset3.K_rad_profile[0] = m.K_rad;
    parameterset3.c_n_auger_profile[0] = m.c_n_auger;
    parameterset3.c_p_auger_profile[0] = m.c_p_auger;
    parameterset3.Nd_profile[0] = m.Nd;
    parameterset3.Na_profile[0] = m.Na;
    NormalisationScales& scales = parameterset3.scales;
    // Equal to the layer's thickness, so the normalised positions x run from 0 to 1.
    scales.length = 2e-6;
    scales.diffusion = 1e-4;
    scales.velocity = 50.0;
    scales.density.fill(1e21);
    Mesh& mesh = cv.mesh;
    SizeMesh(mesh, N);
    SizeToMesh(cv);
    mesh.first_point[0] = 0;
    mesh.last_point[0] = N - 1;
    mesh.layer_points[0] = N;
    for (int k = 0; k < N; ++k) {
        // The same position in three units, normalised, metres and micrometres; the last point has
        // x = 1, x_m = 2e-6 and x_um = 2.
        mesh.x[k] = static_cast<double>(k) / (N - 1);
        mesh.x_m[k] = 2e-6 * mesh.x[k];
        mesh.x_um[k] = 2.0 * mesh.x[k];
    }
    // N points bound N - 1 intervals, and h[k] is the one from point k to k + 1, so the loop stops
    // one point early.
    for (int k = 0; k + 1 < N; ++k) mesh.h[k] = mesh.x[k + 1] - mesh.x[k];

    InitialiseGenerationParameters(gp, nullptr);
    WorkPoint p;
    p.dark = 0;
    p.spectrumFile = std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe";
    gp.numberOfWavelengths = bepaal_spectrum(p, gp.wavelengths, gp.power);
    BerekenFilterSpectra(gp, parameterset1);
    cv.gp = &gp;
    // The absorption follows the graded quantities, and the incoming fluxes come last. The fluxes
    // inside the layer and the generation are left to the timed loops.
    Full_x_Dependence(cv);
    bepaal_alfa(cv, gp);
    CalculateIncomingFluxes(cv, gp, kPhotonsPerJouleNm, 0);
}

void BM_FullXDependence(benchmark::State& state)
{
    SetUp(static_cast<int>(state.range(0)));
    for (auto _ : state) Full_x_Dependence(currentCalcVars);
}
BENCHMARK(BM_FullXDependence)->Arg(100)->Arg(1000);

void BM_GenerationProfile(benchmark::State& state)
{
    SetUp(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The 0 is the generation-from-file flag: the profile comes from the spectrum.
        CalculateFluxes(currentCalcVars, gp, 0);
        CalculateGeneration(currentCalcVars, gp);
        benchmark::DoNotOptimize(gp.totalGeneration[0]);
    }
    // One item is one wavelength at one mesh point.
    state.SetItemsProcessed(state.iterations() * state.range(0) * gp.numberOfWavelengths);
}
BENCHMARK(BM_GenerationProfile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same after a re-mesh: every iteration swaps between the mesh and one with a point added in
// the middle, as the solver's re-meshing does, so the fluxes of the points on the light's side of the
// new point are those kept from the calculation before and only the rest are formed again.
void BM_GenerationProfileAfterRemesh(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    SetUp(N);
    CalculationVariables& cv = currentCalcVars;
    const Mesh first = cv.mesh;
    Mesh second = first;
    SizeMesh(second, N + 1);
    const int m = N / 2;
    // Points m and up move one place to make room; those below m keep the entries copied from the
    // first mesh. With N = 100, m is 50 and the new point lies midway between old points 49 and
    // 50, at x = 0.5.
    for (int k = N; k > m; --k) {
        second.x[k] = first.x[k - 1];
        second.x_m[k] = first.x_m[k - 1];
        second.x_um[k] = first.x_um[k - 1];
    }
    second.x[m] = 0.5 * (first.x[m - 1] + first.x[m]);
    second.x_m[m] = 2e-6 * second.x[m];
    second.x_um[m] = 2.0 * second.x[m];
    // Needs the new point in place; of the N intervals, only the two beside it differ in length
    // from the old ones.
    for (int k = 0; k < N; ++k) second.h[k] = second.x[k + 1] - second.x[k];
    second.last_point[0] = N;
    second.layer_points[0] = N + 1;
    bool onSecond = false;
    for (auto _ : state) {
        onSecond = !onSecond;
        cv.mesh = onSecond ? second : first;
        // The arrays must fit the new point count before anything is written on the mesh. The
        // incoming fluxes are not formed again, and the mesh copy is part of the time.
        SizeToMesh(cv);
        Full_x_Dependence(cv);
        bepaal_alfa(cv, gp);
        CalculateFluxes(cv, gp, 0);
        CalculateGeneration(cv, gp);
        benchmark::DoNotOptimize(gp.totalGeneration[0]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * gp.numberOfWavelengths);
}
// 999 and not 1000, because the second mesh has one point more and so reaches 1000.
BENCHMARK(BM_GenerationProfileAfterRemesh)->Arg(100)->Arg(999)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
