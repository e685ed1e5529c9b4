// VORNA - one-dimensional thin-film device simulator
// I-V sweep benchmark: the shipped CdTe cell (data/def, its contacts brought up to date as a
// named load does) under the AM1.5G spectrum on its default mesh, solved at short circuit (by
// method 11) outside the timed loop; each timed pass restores the short-circuit state and steps
// it from 0 V to 1 V forward bias through 41 points (a full DC solve at each), with iteration
// method 11 (Gummel) and 13 (fully coupled). The p-type CdTe lies at the left contact and the
// solver's voltage is that of the left contact against the right one, so forward bias is
// positive. The mesh stays the initial one (no re-meshing during the solves). Counters: outer DC
// iterations per point and, for method 13, coupled Newton solves per point.
#include <benchmark/benchmark.h>

#include <string>

#include "cdte_cell.h"

namespace {

using cdtebench::Sweep;
using cdtebench::prepare;

void BM_IVSweep41(benchmark::State& state)
{
    const int method = int(state.range(0));
    Sweep& s = prepare(method);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    long points = 0, outer = 0, coupled = 0, failed = 0;
    double failed_at = 0.0;
    for (auto _ : state) {
        ReturnToAKnownStartingPoint(*s.cv, *s.sc, 0);
        double V = 0.0;
        for (int k = 1; k <= 40; ++k) {
            const double next = 0.025 * k;
            if (!volgende_iv_punt(*s.cv, V, next, 2).converged()) {
                ++failed;
                failed_at = next;
                break;
            }
            ++points;
            outer += s.cv->iter_total;
            if (method == ITERATION_COUPLED) coupled += s.cv->iter_psi + 1;
            V = next;
        }
    }
    if (failed) {
        static std::string message;
        message = "the sweep failed at " + std::to_string(failed_at) + " V";
        state.SkipWithError(message.c_str());
    }
    state.counters["outer_per_point"] = points ? double(outer) / double(points) : 0.0;
    if (method == ITERATION_COUPLED) state.counters["newton_per_point"] = points ? double(coupled) / double(points) : 0.0;
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_IVSweep41)->Arg(ITERATION_GUMMEL)->Arg(ITERATION_COUPLED)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
