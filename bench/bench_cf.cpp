// VORNA - one-dimensional thin-film device simulator
// C-f sweep benchmark: the shipped CdTe cell under AM1.5G on its default mesh, solved at short
// circuit outside the timed loop; each timed pass runs the C-f sweep of that working point over
// 41 frequencies from 100 Hz to 100 MHz (about 6.7 per decade): one small-signal solution per
// frequency at the fixed DC state, the admittance corrected, C, G and Z formed. The sweep solves
// no DC state, so it should cost about 41 small-signal solutions (see bench_smallsignal).
#include <benchmark/benchmark.h>

#include <memory>

#include "cdte_cell.h"
#include "measure/cfsweep.h"
#include "model/actionsweeps.h"

namespace {

void BM_CfSweep41(benchmark::State& state)
{
    cdtebench::Sweep& s = cdtebench::prepare(ITERATION_GUMMEL);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    CfSweepSetup setup;
    SweepControl quiet;
    auto result = std::make_unique<CfSweepResult>();
    for (auto _ : state) {
        SweepAction a{1, 1e2, 1e8, 41, 0};
        if (calccf(*s.cv, a, setup, quiet, *result) != 1) {
            state.SkipWithError("the C-f sweep did not run to its end");
            return;
        }
        benchmark::DoNotOptimize(result->C.data());
    }
    state.counters["frequencies"] = result->nc;
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_CfSweep41)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
