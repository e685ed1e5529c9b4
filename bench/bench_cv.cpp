// VORNA - one-dimensional thin-film device simulator
// C-V sweep benchmark: the shipped CdTe cell under AM1.5G (bench/cdte_cell.h), solved at short
// circuit outside the timed loop. Each timed pass runs a 41-point sweep from -0.5 V to 1.0 V in
// two legs from the stored short-circuit state, as the action panel runs it: the C-V sweep with a
// small-signal solve at 1 kHz at every point, and, for comparison, the I-V sweep on the same grid
// (the same DC steps, without the small-signal solves). The goal is a C-V sweep under twice the
// time of the I-V sweep.
#include <benchmark/benchmark.h>

#include <string>

#include "cdte_cell.h"
#include "measure/cvsweep.h"
#include "measure/ivsweep.h"
#include "model/actionsweeps.h"

namespace {

using cdtebench::Sweep;
using cdtebench::prepare;

constexpr double kStart = -0.5, kStop = 1.0;   // V
constexpr int kPoints = 41;

void BM_Sweep41(benchmark::State& state)
{
    const bool cv = state.range(0) == 1;
    Sweep& s = prepare(ITERATION_GUMMEL);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    parameterset3.settings.workPoint.frequency = 1e3;
    SweepControl control;
    long computed = 0;
    for (auto _ : state) {
        SweepAction a{1, kStart, kStop, kPoints, 0};
        if (cv) {
            CVSweepSetup setup;
            setup.shortCircuit = s.sc.get();
            CVSweepResult r;
            calccv(*s.cv, a, START_CODE_SHORT_CIRCUIT, setup, control, r);
            computed += r.nc;
        } else {
            IVSweepSetup setup;
            setup.shortCircuit = s.sc.get();
            IVSweepResult r;
            calciv(*s.cv, a, START_CODE_SHORT_CIRCUIT, setup, control, r);
            computed += r.nc;
        }
    }
    if (computed != long(kPoints) * long(state.iterations())) state.SkipWithError("the sweep did not compute every point");
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_Sweep41)->ArgName("cv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
