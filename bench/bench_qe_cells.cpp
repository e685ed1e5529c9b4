// VORNA - one-dimensional thin-film device simulator
// The QE sweep of each shipped cell (data/def: CdTe, CIGS, Si) as a user runs it: the cell loaded as
// the program loads it (its flat-band contacts brought up to date, its own numerical settings: the
// default scheme and the adaptive mesh), under the AM1.5G spectrum at 300 K, solved at short circuit
// outside the timed loop; each timed pass runs the quantum-efficiency sweep in 1 nm steps from
// 300 nm to past the cell's absorption edge with the probe the guide recommends (0.1 mW/cm2 of
// constant power), from that working point. The counter `wavelengths` is the number of points the
// sweep solved. The work is best compared as instructions (bench/count_instructions.sh counts a
// whole run; for one cell: valgrind --tool=callgrind --toggle-collect='calcqe*'
// ./bench_qe_cells --benchmark_filter=CdTe --benchmark_min_time=1x).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "measure/qesweep.h"
#include "measure/sweephooks.h"
#include "model/actionsweeps.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/currents.h"
#include "solver/solver.h"

namespace {

struct Cell {
    const char* file;
    double stop;   // nm: some 50 nm past the absorption edge of the absorber
};

// The cell solved at short circuit: the working point every pass starts its sweep from.
struct WorkingPoint {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    double Jsc = 0.0;   // mA/cm2
    bool ok = false;
};

void Prepare(WorkingPoint& w, const std::string& file)
{
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (LoadProblemDefinition(dir + "/data/def/" + file, parameterset1) != 1) return;
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[cell.numberOfLayers - 1], 16, 300.0,
                                           parameterset1.conv);
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    settings.workPoint.dark = 0;
    settings.workPoint.generationFromFile = 0;
    settings.workPoint.temperature = 300.0;
    settings.workPoint.spectrumFile = dir + "/data/spectrum/AM1_5G 1 sun.spe";
    InitialiseGenerationParameters(*w.gp, nullptr);
    w.gp->numberOfWavelengths = bepaal_spectrum(settings.workPoint, w.gp->wavelengths, w.gp->power);
    BerekenFilterSpectra(*w.gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, w.gp->wavelengths.data(), w.gp->numberOfWavelengths);
    CalculationVariables& cv = *w.cv;
    CreateCalculationVariables(cv, w.gp.get(), &parameterset3, 1, 0);
    cv.gp = cv.gp_bias = w.gp.get();
    bepaal_alfa(cv, *w.gp);
    CalculateIncomingFluxes(cv, *w.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(cv, *w.gp, 0);
    CalculateGeneration(cv, *w.gp);
    if (!equilibrium(cv).converged() || !onder_belichting(cv).converged()) return;
    static CurrentProfiles profiles;
    ExtractCurrentProfiles(cv, profiles);
    w.Jsc = profiles.current;
    CopyCalculationVariables(*w.sc, cv);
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
    w.gp->qeMode = 0;
    w.gp->qePower = 1.0;   // W/m^2
    constexpr double kStart = 300.0;
    const int n = static_cast<int>(c.stop - kStart) + 1;
    QESweepSetup setup;
    setup.sign = w.Jsc < 0.0 ? 1 : -1;
    setup.workPoint = w.sc.get();
    setup.set1 = &parameterset1;
    SweepControl quiet;
    QESweepResult result;
    long failed = 0;
    for (auto _ : state) {
        CopyCalculationVariables(*w.cv, *w.sc);
        w.cv->gp = w.cv->gp_bias = w.gp.get();
        SweepAction a{1, kStart, c.stop, n, 0};
        calcqe(*w.cv, a, setup, quiet, result);
        failed += result.failed;
    }
    if (failed) state.SkipWithError("a wavelength did not converge");
    state.counters["wavelengths"] = result.nc;
    state.counters["mesh_points"] = w.sc->mesh.n_points;
}
BENCHMARK_CAPTURE(BM_QESweep1nm, CdTe, Cell{"CdTe_SnO2_CdS_CdTe.def", 900.0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QESweep1nm, CIGS, Cell{"CIGS_ZnO_CdS_CIGS.def", 1250.0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QESweep1nm, Si, Cell{"Si_pn_homojunction.def", 1200.0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
