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
#include "model/globals.h"

namespace {

struct Cell {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    double Jsc = 0.0;
    bool ok = false;
};

Cell& prepare()
{
    static Cell s;
    s.ok = false;
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (lees_structuurfile(dir + "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1) != 1) return s;
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    parameterset1.conv.iterationMethod = ITERATION_GUMMEL;
    parameterset1.conv.recalculateMesh = 0;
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
    static CurrentProfiles profiles;
    ExtractCurrentProfiles(cv, profiles);
    s.Jsc = profiles.current;
    s.gp->qeMode = 0;
    s.gp->qePower = 1.0;
    CopyCalculationVariables(*s.sc, cv);
    return s;
}

void BM_QESweep100(benchmark::State& state)
{
    Cell& s = prepare();
    if (!s.ok) {
        state.SkipWithError("the CdTe cell did not solve at short circuit");
        return;
    }
    QESweepSetup setup;
    setup.sign = s.Jsc < 0.0 ? 1 : -1;
    setup.JBias = s.Jsc;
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
