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
#include "model/records.h"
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

// The same cell with a dense neutral defect at its CdTe/CdS interface to which carriers tunnel
// (light tunnelling masses), under light at 0.5 V and 0.51 V: every pass solves a state the
// solver has not linearised yet (the two states taken in turn), so it times the linearisation of
// the tunnelling over its paths as a C-V sweep meets it, besides the solve. Counter: mesh points.
void BM_SmallSignalTrapTunnelling(benchmark::State& state)
{
    auto tunnelling_defect = [](InputParameters& set1) {
        set1.conv.Tunneliface_allowed = 1;
        InterfaceParameters& iface = set1.cellParas.interface[0];
        iface.numberOfDefects = 1;
        InterfaceRecombinationParameters& d = iface.ifdefect[0];
        d = InterfaceRecombinationParameters{};
        d.type = 0;   // neutral
        d.sigma_nleft = d.sigma_nright = d.sigma_pleft = d.sigma_pright = 1e-16;
        d.N = d.Ntot = 1e17;
        d.tunnelingToTrap = 1;
        d.relativeElectronMass = d.relativeHoleMass = 0.02;
        d.energy.energyReference = 9;   // above the middle of the interface gap
        d.energy.Et = -0.6;
    };
    cdtebench::Sweep& s = cdtebench::prepare(ITERATION_GUMMEL, tunnelling_defect);
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    auto other = std::make_unique<CalculationVariables>();
    if (!volgende_iv_punt(*s.cv, 0.0, 0.5, 7).converged()) {
        state.SkipWithError("the CdTe cell did not solve at the bias");
        return;
    }
    CopyCalculationVariables(*other, *s.cv);
    if (!volgende_iv_punt(*other, 0.5, 0.51, 2).converged()) {
        state.SkipWithError("the CdTe cell did not solve at the second bias");
        return;
    }
    auto result = std::make_unique<SmallSignalResult>();
    SmallSignalSettings settings;
    settings.frequency = 1e3;
    settings.report = false;
    bool first = true;
    for (auto _ : state) {
        CalculationVariables& cv = first ? *s.cv : *other;
        first = !first;
        if (bereken_klein_signaal(cv, settings, *result) != 0) {
            state.SkipWithError("the small-signal system was not solved");
            return;
        }
        benchmark::DoNotOptimize(result->admittance);
    }
    state.counters["mesh_points"] = s.cv->mesh.n_points;
}
BENCHMARK(BM_SmallSignalTrapTunnelling)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
