// VORNA - one-dimensional thin-film device simulator
// The QE sweep of each shipped cell (data/def: CdTe, CIGS, Si) as a user runs it: the cell loaded as
// the program loads it (its flat-band contacts brought up to date, its own numerical settings: the
// default scheme and the adaptive mesh), under the AM1.5G spectrum at 300 K, solved at short circuit
// outside the timed loop; each timed pass runs the quantum-efficiency sweep in 1 nm steps from
// 300 nm to past the cell's absorption edge with the probe the guide recommends (0.1 mW/cm2 of
// constant power), from that working point. The counter `wavelengths` is the number of points the
// sweep solved. The work is best compared as instructions (bench/count_instructions.sh counts a
// whole run; for one cell, the sweep alone:
//   valgrind --tool=callgrind --toggle-collect='calcqe(CalculationVariables&, SweepAction&,
//     QESweepSetup const&, SweepControl&, QESweepResult&)' ./bench_qe_cells
//     --benchmark_filter=CdTe --benchmark_min_time=0.0001
// with the function's whole signature: 'calcqe*' matches the sweep's lambdas too, whose returns
// switch the collection off inside the sweep, so that it counts a part of it).
#include <benchmark/benchmark.h>

#include "cdte_cell.h"
#include "measure/qesweep.h"
#include "measure/sweephooks.h"
#include "model/actionsweeps.h"
#include "solver/currents.h"

namespace {

struct Cell {
    const char* file;
    double stop;   // nm: some 50 nm past the absorption edge of the absorber
};

// The cell solved at short circuit with its own numerical settings: the working point every pass
// starts its sweep from.
struct WorkingPoint {
    cdtebench::Sweep cell;
    double Jsc = 0.0;   // mA/cm2
    bool ok = false;
};

void Prepare(WorkingPoint& w, const std::string& file)
{
    w.ok = false;
    if (!cdtebench::PrepareCell(w.cell, file, true)) return;
    static CurrentProfiles profiles;
    ExtractCurrentProfiles(*w.cell.cv, profiles);
    w.Jsc = profiles.current;
    w.ok = true;
}

void BM_QESweep1nm(benchmark::State& state, Cell c)
{
    static WorkingPoint w;
    Prepare(w, c.file);
    if (!w.ok) {
        state.SkipWithError("the cell did not solve at short circuit");
        return;
    }
    w.cell.gp->qeMode = 0;
    w.cell.gp->qePower = 1.0;   // W/m^2
    constexpr double kStart = 300.0;
    const int n = static_cast<int>(c.stop - kStart) + 1;
    QESweepSetup setup;
    setup.sign = w.Jsc < 0.0 ? 1 : -1;
    setup.workPoint = w.cell.sc.get();
    setup.set1 = &parameterset1;
    SweepControl quiet;
    QESweepResult result;
    long failed = 0;
    for (auto _ : state) {
        CopyCalculationVariables(*w.cell.cv, *w.cell.sc);
        w.cell.cv->gp = w.cell.cv->gp_bias = w.cell.gp.get();
        SweepAction a{1, kStart, c.stop, n, 0};
        calcqe(*w.cell.cv, a, setup, quiet, result);
        failed += result.failed;
    }
    if (failed) state.SkipWithError("a wavelength did not converge");
    state.counters["wavelengths"] = result.nc;
    state.counters["mesh_points"] = w.cell.sc->mesh.n_points;
}
BENCHMARK_CAPTURE(BM_QESweep1nm, CdTe, Cell{"CdTe_SnO2_CdS_CdTe.def", 900.0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QESweep1nm, CIGS, Cell{"CIGS_ZnO_CdS_CIGS.def", 1250.0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QESweep1nm, Si, Cell{"Si_pn_homojunction.def", 1200.0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
