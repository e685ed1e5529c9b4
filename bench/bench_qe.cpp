// VORNA - one-dimensional thin-film device simulator
// QE sweep benchmark: the shipped CdTe cell (data/def, its contacts brought up to date as a named
// load does) under the AM1.5G spectrum on its default mesh, solved at short circuit (Gummel method)
// outside the timed loop; each timed pass runs the quantum-efficiency sweep over 100 wavelengths
// from 300 nm to 894 nm (6 nm apart, across the absorber's gap near 855 nm) with a probe of
// 1 W/m^2: one full DC solve from the short-circuit state per wavelength, on the union of the
// spectrum's and the probe's wavelengths. Compare with BM_IVSweep41 of bench_iv (41 DC points of
// the same cell): the goal is under five times its time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "measure/qesweep.h"
#include "model/actionsweeps.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/currents.h"
#include "solver/solver.h"
#include "cdte_cell.h"
#include "model/globals.h"

namespace {

// The short-circuit current density of the solved cell: the QE sweep's bias current and sign.
double ShortCircuitCurrent(const CalculationVariables& cv)
{
    static CurrentProfiles profiles;
    ExtractCurrentProfiles(cv, profiles);
    return profiles.current;
}

void BM_QESweep100(benchmark::State& state)
{
    cdtebench::Sweep& s = cdtebench::prepare(ITERATION_GUMMEL);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    s.gp->qeMode = 0;
    s.gp->qePower = 1.0;
    const double Jsc = ShortCircuitCurrent(*s.sc);
    QESweepSetup setup;
    setup.sign = Jsc < 0.0 ? 1 : -1;
    setup.workPoint = s.sc.get();
    setup.set1 = &parameterset1;
    SweepControl quiet;
    QESweepResult result;
    long failed = 0;
    for (auto _ : state) {
        CopyCalculationVariables(*s.cv, *s.sc);
        SweepAction a{1, 300.0, 894.0, 100, 0};
        calcqe(*s.cv, a, setup, quiet, result);
        failed += result.failed;
    }
    if (failed) state.SkipWithError("a wavelength did not converge");
    state.counters["wavelengths"] = result.nc;
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_QESweep100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
