// VORNA - one-dimensional thin-film device simulator
// Whole headless runs, as a user starts them: `vorna <script>` on Qt's offscreen platform, from a
// temporary copy of the program folder, timed from start to exit (wall clock; the counter cpu_ms is the
// processor time of a run, user + system, and peak_rss_mb its peak memory, the largest resident set). The scripts load a shipped definition, illuminate it with the standard
// spectrum through the right contact, calculate equilibrium, short circuit and an I-V sweep, and save
// the .iv and .eb result files:
//   silicon_iv71   the silicon p-n diode, 0 .. 0.7 V in 71 points
//   silicon_file_iv71  the same sweep under a uniform generation read from a generation file
//                  (2.5e25 m^-3 s^-1 through the whole diode) instead of the spectrum
//   cdte_iv41      the CdTe cell, 0 .. 1 V in 41 points
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "program_copy.h"

namespace {

namespace fs = std::filesystem;

struct Run {
    const char* name;
    const char* definition;
    double stop;
    int points;
    bool generationFile = false;
};

std::string Script(const Run& r)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << r.definition << "\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << (r.generationFile ? "load generation uniform.gen\naction generationfromfile\n"
                           : "action spectrumfile AM1_5G 1 sun.spe\n")
      << "action spectrumcutoff.off\naction intensity.ND 0\n"
      << "action illumination.fromright\naction iv.doiv 1\naction iv.startV 0\n"
      << "action iv.stopV " << r.stop << "\naction iv.increment " << r.stop / (r.points - 1) << "\n"
      << "action iv.points " << r.points << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.iv " << r.name << ".iv\nsave result.eb " << r.name << ".eb\n"
      << "set quitscript.quitvorna\n";
    return s.str();
}

// The program folder's copy, with a uniform generation file beside the spectra.
vorna_bench::ProgramCopy& TheCopy()
{
    static vorna_bench::ProgramCopy copy("headless", {{"generation/uniform.gen", "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n"}});
    return copy;
}

void BM_HeadlessRun(benchmark::State& state, Run run)
{
    vorna_bench::ProgramCopy& copy = TheCopy();
    if (!copy.error().empty()) {
        state.SkipWithError(copy.error().c_str());
        return;
    }
    const std::string script = std::string(run.name) + ".script";
    copy.WriteScript(script, Script(run));
    const fs::path iv = copy.dir() / "results" / (std::string(run.name) + ".iv");
    copy.ResetUsage();
    for (auto _ : state) {
        fs::remove(iv);
        if (!copy.Run(script) || !fs::exists(iv)) {
            state.SkipWithError("the run failed or wrote no I-V file");
            return;
        }
    }
    state.counters["cpu_ms"] = copy.CpuMsPerRun();
    state.counters["user_ms"] = copy.UserMsPerRun();
    state.counters["sys_ms"] = copy.SystemMsPerRun();
    state.counters["peak_rss_mb"] = copy.PeakMiB();
}

BENCHMARK_CAPTURE(BM_HeadlessRun, silicon_iv71, Run{"silicon_iv71", "Si_pn_homojunction.def", 0.7, 71})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(BM_HeadlessRun, silicon_file_iv71,
                  Run{"silicon_file_iv71", "Si_pn_homojunction.def", 0.7, 71, true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(BM_HeadlessRun, cdte_iv41, Run{"cdte_iv41", "CdTe_SnO2_CdS_CdTe.def", 1.0, 41})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
