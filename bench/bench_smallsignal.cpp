// VORNA - one-dimensional thin-film device simulator
// Small-signal benchmark: one small-signal solution of the shipped CdTe cell under AM1.5G at
// 1 MHz (the working point's default frequency), at short circuit and at 0.6 V forward bias, on
// its default mesh. The DC states are solved outside the timed loop; each timed pass is one
// call of bereken_klein_signaal: the recombination totals of the state, the bulk trap terms,
// the assembly from the DC Jacobian, the block elimination with its refinement step and the
// current extraction. Counter: mesh points (the work is linear in them).
#include <benchmark/benchmark.h>

#include <memory>

#include "cdte_cell.h"
#include "solver/smallsignal.h"

namespace {

void BM_SmallSignalCdTe(benchmark::State& state)
{
    cdtebench::Sweep& s = cdtebench::prepare(ITERATION_GUMMEL);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    const double V = 0.001 * double(state.range(0));
    ReturnToAKnownStartingPoint(*s.cv, *s.sc, 0);
    if (V != 0.0 && !volgende_iv_punt(*s.cv, 0.0, V, 7).converged()) {
        state.SkipWithError("the CdTe cell did not solve at the bias");
        return;
    }
    auto result = std::make_unique<SmallSignalResult>();
    SmallSignalSettings settings;
    settings.frequency = 1e6;
    settings.report = false;
    for (auto _ : state) {
        if (bereken_klein_signaal(*s.cv, settings, *result) != 0) {
            state.SkipWithError("the small-signal system was not solved");
            return;
        }
        benchmark::DoNotOptimize(result->admittance);
    }
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_SmallSignalCdTe)->Arg(0)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
