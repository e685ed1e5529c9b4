// VORNA - one-dimensional thin-film device simulator
// Solver benchmarks. What is measured:
//  - BM_EquilibriumCdTeCell: thermal equilibrium (first estimate and the Poisson Newton loop on
//    the initial mesh) of a CdS/CdTe thin-film cell with typical parameters: a 200 nm n+ oxide
//    window, 50 nm CdS, 3 um p-type CdTe with one mid-gap bulk defect. Set-up (parameter set 3,
//    mesh, recombination structures) is outside the timed loop.
//  - BM_PoissonUpdate: one layered elimination of the Poisson system at mesh sizes from a
//    single thin layer to the mesh capacity, to show the O(N) cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "physics/generation_record.h"
#include "solver/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/normalisation.h"
#include "solver/poisson_system.h"
#include "solver/steady_state.h"

namespace {

void uniform(Profile& p, double v)
{
    p.valueA = p.valueB = p.left = p.right = v;
}

struct LayerSpec {
    double d, Na, Nd, Eg, chi, eps, Nc, Nv, mu_n, mu_p;
};

void build_cdte_cell()
{
    InitialiseInputParameters(parameterset1);
    CellParameters& cell = parameterset1.cellParas;
    const LayerSpec layers[3] = {
        {0.2e-6, 0.0, 1e24, 3.3, 4.4, 9.0, 2.2e24, 1.8e25, 0.01, 0.0025},
        {0.05e-6, 0.0, 1e23, 2.4, 4.2, 10.0, 2.2e24, 1.8e25, 0.01, 0.0025},
        {3e-6, 2e20, 0.0, 1.5, 4.28, 9.4, 8e23, 1.8e25, 0.032, 0.004},
    };
    cell.numberOfLayers = 3;
    for (int i = 0; i < 3; ++i) {
        LayerParameters& lp = cell.layer[i];
        InitialiseLayerParameters(lp, i, 1);
        MaterialParameters& m = lp.material;
        const LayerSpec& s = layers[i];
        m.thickness = s.d;
        uniform(m.Eg, s.Eg);
        uniform(m.chi, s.chi);
        uniform(m.eps, s.eps);
        uniform(m.Nc, s.Nc);
        uniform(m.Nv, s.Nv);
        uniform(m.Na, s.Na);
        uniform(m.Nd, s.Nd);
        uniform(m.mu_n, s.mu_n);
        uniform(m.mu_p, s.mu_p);
        UpdateThicknessInProfiles_Layer(lp);
    }
    // One neutral mid-gap defect in the absorber.
    cell.layer[2].srhteller = 1;
    InitialiseBulkRecombinationParameters(cell.layer[2].srh[0][0], 2, 0);
    uniform(cell.layer[2].srh[0][0].Nt, 1e20);
    const double kT = 0.0259;
    cell.leftContact.Fi_m = 4.4 + kT * std::log(2.2e24 / 1e24);
    cell.rightContact.Fi_m = 4.28 + 1.5 - kT * std::log(1.8e25 / 2e20);
    wp.dark = 1;
    wp.generationFromFile = 0;
    wp.temperature = 300.0;
}

void BM_EquilibriumCdTeCell(benchmark::State& state)
{
    build_cdte_cell();
    parameterset1_to_3(parameterset1, parameterset3, 300.0, nullptr, 0);
    auto cv = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    CreateCalculationVariables(*cv, gp.get(), &parameterset3, 1, 1);
    int iterations = 0;
    for (auto _ : state) {
        equilibrium(*cv);
        iterations = cv->iter_psi;
        benchmark::DoNotOptimize(cv->psi.data());
    }
    state.counters["mesh_points"] = cv->mesh.n_points;
    state.counters["newton_steps"] = iterations;
    if (CONVERGENTIEFALING != 0) state.SkipWithError("equilibrium did not converge");
}
BENCHMARK(BM_EquilibriumCdTeCell)->Unit(benchmark::kMillisecond);

// A diagonally dominant layered system; its values do not matter for the cost.
void BM_PoissonUpdate(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int m = n >= 300 ? 3 : 1;
    std::vector<int> first(m), last(m);
    for (int k = 0; k < m; ++k) {
        first[k] = k * (n / m);
        last[k] = k == m - 1 ? n - 1 : (k + 1) * (n / m) - 1;
    }
    TriMatrix A0 = trimatrix(n);
    for (int j = 0; j < n; ++j) {
        A0[j][0] = -1.0;
        A0[j][1] = 3.0 + 0.01 * j;
        A0[j][2] = -1.0;
    }
    std::vector<double> F0(n, 1.0), extra0(m, -0.5), delta(n);
    // The elimination scales its inputs in place; after the first call every row is already
    // scaled to 1, so repeated calls on the same arrays cost the same and stay finite.
    TriMatrix A = A0;
    std::vector<double> F = F0, extra = extra0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            solve_poisson_update(n, m, first.data(), last.data(), A, extra.data(), F.data(), delta.data()));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_PoissonUpdate)->Arg(100)->Arg(300)->Arg(1000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
