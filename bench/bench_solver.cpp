// VORNA - one-dimensional thin-film device simulator
// Solver benchmarks. What is measured:
//  - BM_EquilibriumCdTeCell: thermal equilibrium (first estimate and the Poisson Newton loop on
//    the initial mesh) of the shipped CdTe/CdS/SnO2 cell (data/def). Set-up (parameter set 3,
//    mesh, recombination structures) is outside the timed loop.
//  - BM_PoissonUpdate: one layered elimination of the Poisson system at mesh sizes from a
//    single thin layer to the mesh capacity, to show the O(N) cost.
//  - BM_ContactTunnellingUpdate: one update of a continuity equation whose contact exchanges
//    carriers by tunnelling with the points of the mesh's middle half, the contact first
//    (/0) or last (/1) among the unknowns: both should cost O(N), not grow with the square of
//    the points the contact reaches. The working arrays are kept from one update to the next.
#include <benchmark/benchmark.h>

#include <string>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "problemfile/deffile.h"
#include "physics/flatband.h"
#include "model/generation_record.h"
#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/normalisation.h"
#include "solver/poisson_system.h"
#include "solver/sparse_lu.h"
#include "solver/steady_state.h"
#include "model/globals.h"
#include "../tests/common/dark_device.h"

namespace {

// The shipped CdTe/CdS/SnO2 cell into parameter set 1.
bool load_cdte_cell()
{
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (LoadProblemDefinition(dir + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1) != 1) return false;
    UpdateContactsAt300K(parameterset1);
    return true;
}

void BM_EquilibriumCdTeCell(benchmark::State& state)
{
    if (!load_cdte_cell()) {
        state.SkipWithError("the shipped CdTe definition file could not be read");
        return;
    }
    parameterset1_to_3(parameterset1, parameterset3, 300.0, nullptr, 0);
    // In the dark at 300 K, every other switch at its default.
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 1;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.device = &parameterset1.cellParas;
    auto cv = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    CreateCalculationVariables(*cv, gp.get(), &parameterset3, 1, 1);
    int iterations = 0;
    SolveReport report;
    for (auto _ : state) {
        report = equilibrium(*cv);
        iterations = cv->iter_psi;
        benchmark::DoNotOptimize(cv->psi.data());
    }
    state.counters["mesh_points"] = cv->mesh.n_points;
    state.counters["newton_steps"] = iterations;
    if (!report.converged()) state.SkipWithError("equilibrium did not converge");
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

// A diagonally dominant band with the contact's row and column coupled to the middle half of the
// mesh, as the sparse list hands them over (each element with its mirror).
void BM_ContactTunnellingUpdate(benchmark::State& state)
{
    const int n = int(state.range(1));
    const int contact = state.range(0) == 0 ? 0 : n - 1;
    std::vector<double> a(n, -1.0), b(n, 4.0), c(n, -1.0), r(n, 1.0), delta(n), values;
    std::vector<int> pairs;
    for (int q = n / 4; q < 3 * n / 4; ++q) {
        if (std::abs(q - contact) < 2) continue;
        for (auto [p, k] : {std::pair{contact, q}, std::pair{q, contact}}) {
            pairs.push_back(p);
            pairs.push_back(k);
            values.push_back(-0.01);
        }
    }
    const int count = int(values.size());
    // Kept from one update to the next, as the carrier loop keeps it.
    EnvelopeWork work;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SparseEnvelopeSolve(n, a.data(), b.data(), c.data(), r.data(), values.data(),
                                                     pairs.data(), count, delta.data(), work));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ContactTunnellingUpdate)
    ->ArgsProduct({{0, 1}, {100, 300, 1000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
