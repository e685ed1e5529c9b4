// VORNA - one-dimensional thin-film device simulator
// Whole headless runs, as a user starts them: `vorna <script>` on Qt's offscreen platform, from a
// temporary copy of the program folder, timed from start to exit (wall clock; the counter cpu_ms is the
// processor time of the run). The scripts load a shipped definition, illuminate it with the standard
// spectrum through the right contact, calculate equilibrium, short circuit and an I-V sweep, and save
// the .iv and .eb result files:
//   silicon_iv71   the silicon p-n diode, 0 .. 0.7 V in 71 points
//   silicon_file_iv71  the same sweep under a uniform generation read from a generation file
//                  (2.5e25 m^-3 s^-1 through the whole diode) instead of the spectrum
//   cdte_iv41      the CdTe cell, 0 .. 1 V in 41 points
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
        dir = fs::temp_directory_path() / ("vorna_bench_headless_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::error_code ec;
        for (const char* file : {"vorna", "vorna.panels"}) fs::copy(program / file, dir / file, ec);
        for (const char* sub : {"def", "spectrum", "script"})
            fs::copy(program / sub, dir / sub, fs::copy_options::recursive, ec);
        fs::create_directories(dir / "generation");
        std::ofstream(dir / "generation" / "uniform.gen") << "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n";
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

void BM_HeadlessRun(benchmark::State& state, Run run)
{
    Folder& folder = TheFolder();
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    const std::string script = std::string(run.name) + ".script";
    std::ofstream(folder.dir / "script" / script) << Script(run);
    const fs::path iv = folder.dir / "results" / (std::string(run.name) + ".iv");
    const std::string command = "cd '" + folder.dir.string() + "' && QT_QPA_PLATFORM=offscreen ./vorna " + script +
                                " >/dev/null 2>&1";
    const double cpuBefore = ChildCpuMs();
    for (auto _ : state) {
        fs::remove(iv);
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(iv)) {
            state.SkipWithError("the run failed or wrote no I-V file");
            return;
        }
    }
    state.counters["cpu_ms"] = (ChildCpuMs() - cpuBefore) / double(state.iterations());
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
