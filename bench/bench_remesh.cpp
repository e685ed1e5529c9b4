// Re-meshing benchmark: the shipped silicon diode (data/def, its contacts brought up to date as a
// named load does) in equilibrium on its initial mesh, lit by a uniform generation file or by the
// AM1.5G spectrum (about 2000 wavelengths). Each timed pass restores that state and its light
// record (untimed: the record holds what the preparation computed, the tables too), puts a
// step of 2 kT/q in the potential inside each layer and re-meshes, which refines around the steps
// and carries the state and the optics of the record onto the new mesh. Counter: mesh points after
// the re-mesh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/deffile_panels.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/flatband.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"
#include "problemfile/deffile.h"
#include "solver/psivar.h"
#include "solver/remesh.h"
#include "solver/solver.h"
#include "model/globals.h"
#include "../tests/common/dark_device.h"

namespace {

struct Diode {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> start = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<GenerationParameters> startLight = std::make_unique<GenerationParameters>();
    std::string generationFile;
    bool ok = false;
};

Diode& prepare(bool fromFile)
{
    static Diode d;
    d.ok = false;
    InitialiseInputParameters(parameterset1);
    const std::string dir = VORNA_SOURCE_DIR;
    if (LoadProblemDefinition(dir + "/data/def/Si_pn_homojunction.def", parameterset1) != 1) return d;
    UpdateContactsAt300K(parameterset1);
    SolveSettings& settings = parameterset3.settings;
    settings = SolveSettings{};
    WorkPoint& wp = settings.workPoint;
    wp.dark = 0;
    wp.temperature = 300.0;
    wp.spectrumFile = dir + "/data/spectrum/AM1_5G 1 sun.spe";
    wp.generationFromFile = fromFile ? 1 : 0;
    wp.attenuation = 100.0;
    if (fromFile) {
        // Uniform over the 100 um base and the 0.5 um emitter; positions in um.
        d.generationFile = (std::filesystem::temp_directory_path() /
                            ("vorna_bench_remesh_" + std::to_string(getpid()) + ".gen")).string();
        std::ofstream(d.generationFile) << "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n";
        wp.generationFile = d.generationFile;
    }
    InitialiseGenerationParameters(*d.gp, nullptr);
    d.gp->numberOfWavelengths = bepaal_spectrum(wp, d.gp->wavelengths, d.gp->power);
    BerekenFilterSpectra(*d.gp, parameterset1);
    parameterset1_to_3(parameterset1, parameterset3, 300.0, d.gp->wavelengths.data(), d.gp->numberOfWavelengths);
    CalculationVariables& cv = *d.cv;
    CreateCalculationVariables(cv, d.gp.get(), &parameterset3, 1, 0);
    cv.gp = d.gp.get();
    bepaal_alfa(cv, *d.gp);
    CalculateIncomingFluxes(cv, *d.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(cv, *d.gp, wp.generationFromFile);
    CalculateGeneration(cv, *d.gp);
    if (fromFile && bereken_generatie_uit_file(cv, *d.gp) != 1) return d;
    if (!equilibrium(cv).converged()) return d;
    CopyCalculationVariables(*d.start, cv);
    *d.startLight = *d.gp;
    d.ok = true;
    return d;
}

void BM_Remesh(benchmark::State& state)
{
    const bool fromFile = state.range(0) == 1;
    Diode& d = prepare(fromFile);
    if (!d.ok) {
        state.SkipWithError("the silicon diode did not solve in equilibrium");
        return;
    }
    CalculationVariables& cv = *d.cv;
    long failed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CopyCalculationVariables(cv, *d.start);
        *d.gp = *d.startLight;
        for (int L = 0; L < parameterset3.number_of_layers; ++L) {
            const int middle = (cv.mesh.first_point[L] + cv.mesh.last_point[L]) / 2;
            for (int k = middle; k <= cv.mesh.last_point[L]; ++k) cv.psi[k] += 2.0;
        }
        update_psivar(cv);
        state.ResumeTiming();
        if (RecalculateIntervals(cv) != 1) ++failed;
    }
    if (failed) state.SkipWithError("a re-mesh changed nothing");
    state.counters["mesh_points"] = cv.mesh.n_points;
    state.counters["wavelengths"] = d.gp->numberOfWavelengths;
    if (!d.generationFile.empty()) std::filesystem::remove(d.generationFile);
}
// 1: generation from the file, 0: from the spectrum.
BENCHMARK(BM_Remesh)->ArgName("from_file")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
