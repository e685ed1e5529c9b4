// VORNA - one-dimensional thin-film device simulator
// Small-signal benchmark: one small-signal solution of the shipped CdTe cell under AM1.5G at
// 1 MHz (the working point's default frequency), at short circuit and at 0.6 V forward bias, on
// its default mesh. The DC states are solved outside the timed loop; each timed pass is one
// call of bereken_klein_signaal: the recombination totals of the state, the bulk trap terms,
// the assembly from the DC Jacobian, the block elimination with its refinement step and the
// current extraction. Counter: mesh points (the work is linear in them). A Zener diode's and a
// cell's with tunnelling to its back contact DC step and small-signal solve follow
// (BM_ZenerDcPoint, BM_ZenerSmallSignal, BM_BackBarrierDcPoint, BM_BackBarrierSmallSignal).
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "cdte_cell.h"
#include "model/records.h"
#include "solver/smallsignal.h"
#include "solver/solver.h"
#include "../tests/common/dark_device.h"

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

// A cell from a definition file in the dark, a DC step of a sweep beside a small-signal solve of a
// state the solver has not linearised yet, for the goal that a C-V point cost at most a few times
// its DC point. `at` is solved at V, `next` one step on at V + dV.
struct DarkCell {
    std::unique_ptr<CalculationVariables> at = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> next = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    double V = 0.0, dV = 0.0;
    bool ok = false;
};

// Loads the definition, lets `tweak` change it, and solves the two states (dV / steps at a time
// from equilibrium to V).
void prepare_dark_cell(DarkCell& z, const std::string& definition, double V, double dV, int steps,
                       const std::function<void(InputParameters&)>& tweak)
{
    z.V = V;
    z.dV = dV;
    InitialiseInputParameters(parameterset1);
    if (LoadProblemDefinition(std::string(VORNA_SOURCE_DIR) + definition, parameterset1) != 1) return;
    if (tweak) tweak(parameterset1);
    PrepareDarkDevice(*z.at, *z.gp);
    if (!equilibrium(*z.at).converged() || !volgende_iv_punt(*z.at, 0.0, V, steps).converged()) return;
    CopyCalculationVariables(*z.next, *z.at);
    z.ok = volgende_iv_punt(*z.next, V, V + dV, 1).converged();
}

// One DC step of a sweep (from the state at V to V + dV, re-meshing as a sweep does; the copy of
// the start state is left out of the time).
void dc_point(benchmark::State& state, DarkCell& z)
{
    if (!z.ok) {
        state.SkipWithError("the cell did not solve at its bias");
        return;
    }
    auto cv = std::make_unique<CalculationVariables>();
    for (auto _ : state) {
        state.PauseTiming();
        CopyCalculationVariables(*cv, *z.at);
        state.ResumeTiming();
        if (!volgende_iv_punt(*cv, z.V, z.V + z.dV, 1).converged()) {
            state.SkipWithError("the DC step did not converge");
            return;
        }
    }
    state.counters["mesh_points"] = cv->mesh.n_points;
}

// One small-signal solve at 1 MHz of a state the solver has not linearised yet (the two states
// taken in turn).
void small_signal_point(benchmark::State& state, DarkCell& z)
{
    if (!z.ok) {
        state.SkipWithError("the cell did not solve at its bias");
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

// A Zener diode (tests/data/def/zener_si.def: a p+/n+ silicon junction at 1e19 cm-3 with
// band-to-band tunnelling) in the dark at 2 V reverse, where tunnelling carries the current, on the
// mesh its own numerics give; the DC step to 2.05 V. Counter: mesh points.
DarkCell& zener()
{
    static DarkCell z;
    static bool prepared = false;
    if (!prepared) prepare_dark_cell(z, "/tests/data/def/zener_si.def", -2.0, -0.05, 20, nullptr);
    prepared = true;
    return z;
}

void BM_ZenerDcPoint(benchmark::State& state) { dc_point(state, zener()); }
BENCHMARK(BM_ZenerDcPoint)->Unit(benchmark::kMillisecond);

void BM_ZenerSmallSignal(benchmark::State& state) { small_signal_point(state, zener()); }
BENCHMARK(BM_ZenerSmallSignal)->Unit(benchmark::kMillisecond);

// The rollover CdTe cell (tests/data/def/back_barrier_cdte.def: a 1.0 eV hole barrier at its back
// contact) with its holes tunnelling to that contact (masses 0.1), in the dark at 0.5 V reverse;
// the DC step of a C-V sweep's 0.1 V to 0.4 V reverse. The contact walks' paths run over the
// barrier. Counter: mesh points.
DarkCell& back_barrier()
{
    static DarkCell z;
    static bool prepared = false;
    if (!prepared)
        prepare_dark_cell(z, "/tests/data/def/back_barrier_cdte.def", -0.5, 0.1, 5, [](InputParameters& set1) {
            set1.conv.Tunnelcontact_allowed = 1;
            ContactParameters& back = set1.cellParas.leftContact;
            back.tunnelingToContact = 1;
            back.relativeElectronMass = back.relativeHoleMass = 0.1;
        });
    prepared = true;
    return z;
}

void BM_BackBarrierDcPoint(benchmark::State& state) { dc_point(state, back_barrier()); }
BENCHMARK(BM_BackBarrierDcPoint)->Unit(benchmark::kMillisecond);

void BM_BackBarrierSmallSignal(benchmark::State& state) { small_signal_point(state, back_barrier()); }
BENCHMARK(BM_BackBarrierSmallSignal)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
