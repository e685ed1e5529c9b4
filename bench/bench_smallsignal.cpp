// VORNA - one-dimensional thin-film device simulator
// Small-signal benchmark: one small-signal solution of the shipped CdTe cell under AM1.5G at
// 1 MHz (the working point's default frequency), at short circuit and at 0.6 V forward bias, on
// its default mesh. The DC states are solved outside the timed loop; each timed pass is one
// call of bereken_klein_signaal: the recombination totals of the state, the bulk trap terms,
// the assembly from the DC Jacobian, the block elimination with its refinement step and the
// current extraction. Counter: mesh points (the work is linear in them). A Zener diode's DC step
// and small-signal solve follow (BM_ZenerDcPoint, BM_ZenerSmallSignal).
#include <benchmark/benchmark.h>

#include <memory>

#include "cdte_cell.h"
#include "model/records.h"
#include "solver/smallsignal.h"
#include "solver/solver.h"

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

// A Zener diode (tests/data/def/zener_si.def: a p+/n+ silicon junction at 1e19 cm-3 with
// band-to-band tunnelling) in the dark at 2 V reverse, where tunnelling carries the current, on the
// mesh its own numerics give. Two benchmarks side by side, for the goal that a C-V point cost at
// most a few times its DC point: one DC step of a C-V sweep (from the state at 2.00 V to 2.05 V,
// re-meshing as a sweep does; the copy of the start state is left out of the time), and one
// small-signal solve of a state the solver has not linearised yet (the two states taken in turn),
// which forms the band-to-band pairs' derivatives afresh. Counter: mesh points.
struct Zener {
    std::unique_ptr<CalculationVariables> at = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> next = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;
};

Zener& zener()
{
    static Zener z;
    static bool prepared = false;
    if (prepared) return z;
    prepared = true;
    InitialiseInputParameters(parameterset1);
    if (LoadProblemDefinition(std::string(VORNA_SOURCE_DIR) + "/tests/data/def/zener_si.def", parameterset1) != 1)
        return z;
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 1;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    InitialiseGenerationParameters(*z.gp, nullptr);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, nullptr, 0);
    CreateCalculationVariables(*z.at, z.gp.get(), &parameterset3, 1, 0);
    z.at->gp = z.gp.get();
    if (!equilibrium(*z.at).converged() || !volgende_iv_punt(*z.at, 0.0, -2.0, 20).converged()) return z;
    CopyCalculationVariables(*z.next, *z.at);
    z.ok = volgende_iv_punt(*z.next, -2.0, -2.05, 1).converged();
    return z;
}

void BM_ZenerDcPoint(benchmark::State& state)
{
    Zener& z = zener();
    if (!z.ok) {
        state.SkipWithError("the Zener diode did not solve at 2 V reverse");
        return;
    }
    auto cv = std::make_unique<CalculationVariables>();
    for (auto _ : state) {
        state.PauseTiming();
        CopyCalculationVariables(*cv, *z.at);
        state.ResumeTiming();
        if (!volgende_iv_punt(*cv, -2.0, -2.05, 1).converged()) {
            state.SkipWithError("the DC step did not converge");
            return;
        }
    }
    state.counters["mesh_points"] = cv->mesh.n_points;
}
BENCHMARK(BM_ZenerDcPoint)->Unit(benchmark::kMillisecond);

void BM_ZenerSmallSignal(benchmark::State& state)
{
    Zener& z = zener();
    if (!z.ok) {
        state.SkipWithError("the Zener diode did not solve at 2 V reverse");
        return;
    }
    auto result = std::make_unique<SmallSignalResult>();
    SmallSignalSettings settings;
    settings.frequency = 1e6;
    settings.report = false;
    bool first = true;
    for (auto _ : state) {
        CalculationVariables& cv = first ? *z.at : *z.next;
        first = !first;
        if (bereken_klein_signaal(cv, settings, *result) != 0) {
            state.SkipWithError("the small-signal system was not solved");
            return;
        }
        benchmark::DoNotOptimize(result->admittance);
    }
    state.counters["mesh_points"] = z.at->mesh.n_points;
}
BENCHMARK(BM_ZenerSmallSignal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
