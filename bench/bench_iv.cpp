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

#include <cstdio>
#include <memory>
#include <string>

#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/solver.h"
#include "model/globals.h"

namespace {

struct Sweep {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;
};

Sweep& prepare(int method)
{
    static Sweep s;
    s.ok = false;
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (lees_structuurfile(dir + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1) != 1) return s;
    // As the program loads a problem: flat-band contacts take the work function of their layer.
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    parameterset1.conv.iterationMethod = ITERATION_GUMMEL;
    parameterset1.conv.recalculateMesh = 0;
    // The settings of an illuminated stage at 300 K, as the program fills them from its panels.
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 0;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.workPoint.spectrumFile = dir + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(*s.gp, nullptr);
    s.gp->numberOfWavelengths = bepaal_spectrum(settings.workPoint, s.gp->wavelengths, s.gp->power);
    BerekenFilterSpectra(*s.gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, s.gp->wavelengths.data(), s.gp->numberOfWavelengths);
    CalculationVariables& cv = *s.cv;
    CreateCalculationVariables(cv, s.gp.get(), &parameterset3, 1, 0);
    cv.gp = s.gp.get();
    bepaal_alfa(cv, *s.gp);
    CalculateIncomingFluxes(cv, *s.gp, PHOTON_FACTOR, 0);
    CalculateFluxes(cv, *s.gp, 0);
    CalculateGeneration(cv, *s.gp);
    if (!equilibrium(cv).converged()) return s;
    s.ok = onder_belichting(cv).converged();
    parameterset3.convergence.iterationMethod = method;
    CopyCalculationVariables(*s.sc, cv);
    return s;
}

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
