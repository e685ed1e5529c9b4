// VORNA - one-dimensional thin-film device simulator
// What a batch adds to the calculations it runs: the CdTe cell with a 51-point I-V sweep at ten
// temperatures (290 .. 335 K), once as a batch of ten steps read from a batch settings file and once as
// ten single calculations of a script, each run as a user starts it (`vorna <script>` on Qt's offscreen
// platform, from a temporary copy of the program folder), timed from start to exit. The two differ
// only in how the ten calculations are asked for, so their ratio is the batch's overhead.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "program_copy.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSetUp =
    "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
    "action workingpoint.voltage 0\naction light\naction spectrumfile AM1_5G 1 sun.spe\n"
    "action spectrumcutoff.off\naction intensity.ND 0\naction illumination.fromright\naction iv.doiv 1\n"
    "action iv.startV 0\naction iv.stopV 1.0\naction iv.increment 0.02\naction iv.points 51\n"
    "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";

std::string BatchScript() { return std::string(kSetUp) + "load batch temperatures.sbf\ncalculate batch\nset quitscript.quitvorna\n"; }

std::string SingleScript()
{
    std::ostringstream s;
    s << kSetUp;
    for (int i = 0; i < 10; ++i) s << "action workingpoint.temperature " << 290 + 5 * i << "\ncalculate\n";
    s << "set quitscript.quitvorna\n";
    return s.str();
}

constexpr const char* kBatchSettings =
    "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
    "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\n"
    "startvalue : 290\nstopvalue : 335\nnumber of steps : 10\n";

vorna_bench::ProgramCopy& TheCopy()
{
    static vorna_bench::ProgramCopy copy("batch", {{"bdf/temperatures.sbf", kBatchSettings}});
    return copy;
}

void BM_TenCalculations(benchmark::State& state, bool batch)
{
    vorna_bench::ProgramCopy& copy = TheCopy();
    if (!copy.error().empty()) {
        state.SkipWithError(copy.error().c_str());
        return;
    }
    const std::string script = batch ? "ten_batch.script" : "ten_single.script";
    copy.WriteScript(script, batch ? BatchScript() : SingleScript());
    copy.ResetUsage();
    for (auto _ : state) {
        if (!copy.Run(script)) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["cpu_ms"] = copy.CpuMsPerRun();
    state.counters["user_ms"] = copy.UserMsPerRun();
    state.counters["sys_ms"] = copy.SystemMsPerRun();
    state.counters["peak_rss_mb"] = copy.PeakMiB();
}

BENCHMARK_CAPTURE(BM_TenCalculations, cdte_batch10, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK_CAPTURE(BM_TenCalculations, cdte_single10, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
