// VORNA - one-dimensional thin-film device simulator
// What a batch adds to the calculations it runs: the CdTe cell with a 51-point I-V sweep at ten
// temperatures (290 .. 335 K), once as a batch of ten steps read from a batch settings file and once as
// ten single calculations of a script, each run as a user starts it (`vorna <script>` on Qt's offscreen
// platform, from a temporary copy of the program folder), timed from start to exit. The two differ
// only in how the ten calculations are asked for, so their ratio is the batch's overhead.
// The program folder is the folder of this executable (the build directory), or VORNA_PROGRAM_DIR.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

fs::path ProgramFolder()
{
    if (const char* dir = std::getenv("VORNA_PROGRAM_DIR"); dir && *dir) return dir;
    return fs::canonical("/proc/self/exe").parent_path();
}

// A copy of the program folder in a temporary folder, with the benchmark's scripts; removed at exit.
struct Folder {
    fs::path dir;
    std::string error;
    Folder()
    {
        const fs::path program = ProgramFolder();
        dir = fs::temp_directory_path() / ("vorna_bench_batch_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::error_code ec;
        for (const char* file : {"vorna", "vorna.panels"}) fs::copy(program / file, dir / file, ec);
        for (const char* sub : {"def", "spectrum", "script"})
            fs::copy(program / sub, dir / sub, fs::copy_options::recursive, ec);
        fs::create_directories(dir / "bdf");
        std::ofstream(dir / "bdf" / "temperatures.sbf") << kBatchSettings;
        if (!fs::exists(dir / "vorna")) error = "no vorna in " + program.string();
    }
    ~Folder() { fs::remove_all(dir); }
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

double ChildCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

void BM_TenCalculations(benchmark::State& state, bool batch)
{
    Folder& folder = TheFolder();
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    const std::string script = batch ? "ten_batch.script" : "ten_single.script";
    std::ofstream(folder.dir / "script" / script) << (batch ? BatchScript() : SingleScript());
    const std::string command = "cd '" + folder.dir.string() + "' && QT_QPA_PLATFORM=offscreen ./vorna " + script +
                                " >/dev/null 2>&1";
    const double cpuBefore = ChildCpuMs();
    for (auto _ : state) {
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["cpu_ms"] = (ChildCpuMs() - cpuBefore) / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_TenCalculations, cdte_batch10, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK_CAPTURE(BM_TenCalculations, cdte_single10, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
