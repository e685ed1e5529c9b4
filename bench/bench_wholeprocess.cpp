// VORNA - one-dimensional thin-film device simulator
// Whole processes, as a user starts them: `vorna <script>` on Qt's offscreen platform, from a
// temporary copy of the program folder, timed from start to exit. Beside the time each case
// reports what a user waits for and pays: the processor time of a run, user + system (cpu_ms), and
// the two apart (user_ms, sys_ms), and its peak memory, the largest resident set (peak_rss_mb); and, where the machine lets a
// process count them, the instructions the run executed (instructions, from the hardware counter
// through perf_event_open, inherited by the child). The instruction count is steady on a shared
// machine but blind to page faults and memory traffic: a change of speed is judged on the
// processor time (median of alternating runs pinned to one core) with the count beside it. Where
// no hardware counter is available the case says so in its label (count them with valgrind's
// callgrind then: bench/count_instructions.sh does so for a script of the program folder, or set
// VORNA_BENCH_CALLGRIND=1 and every run of these cases is made under callgrind, instructions
// reported from its count).
// Beside a baseline: VORNA_BASELINE_DIR names the program folder of another build (the build
// directory of an older commit, its program target built); every case then runs that program too,
// alternating with this one run by run on the same scripts and files, and reports its figures with
// a base_ prefix and the ratios of this build's to them (cpu_ratio, instructions_ratio); the time of the
// case is then that of both runs.
//   example        the shipped example script: I-V, C-V, C-f and QE of the CdTe cell under AM1.5G
//   empty          a script that only quits: the start-up and the end of the program
//   heterojunction the CdTe/CdS cell under an exponential generation profile read from a file
//                  (absorption length 1 um, from the right contact), I-V 0 .. 1 V in 51 points
//   silicon_np     the silicon n+/p diode under a uniform generation from a file, I-V 0 .. 0.7 V in
//                  71 points
//   thick_silicon  the same diode with a thick, lightly doped base (300 um, 1e14 cm-3) under AM1.5G,
//                  I-V 0 .. 0.7 V in 36 points: the long, low-doped base asks many mesh points and
//                  steps of its solves
//   back_barrier   a CdTe cell whose back contact blocks holes by 1.0 eV (tests/data/def), lit I-V
//                  -1 .. 0.9 V in 39 points: the re-mesh follows the depletion at both contacts and
//                  the bends of the minority density under light
//   window_first_cv the CdTe cell written window-first (tests/data/def), dark C-V 0 .. 1.5 V in 16
//                  points: the re-mesh follows the space charge far into reverse bias
//   tunnel_back_barrier a CdTe cell (1e17 cm-3) whose back contact blocks holes by 0.8 eV and lets them
//                  tunnel to it (tests/data/def), lit I-V -1 .. 1 V in 101 points: past the open-circuit
//                  voltage the current through the barrier ties the holes at the contact to the
//                  potential across it, and each step there asks the most of the loops; a user waits
//                  for it under a minute
// No panel is drawn.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_copy.h"
#include "../tests/common/exponential_profile.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* script;   // a script of the program folder, or empty: `body` is written instead
    std::string body;
    const char* needs = nullptr;   // a file of the copy the case reads, where it may be missing
};

std::string IVScript(const char* name, const char* definition, const char* generation, double stop, int points)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << definition << "\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << "load generation " << generation << "\naction generationfromfile\n"
      << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV " << stop << "\naction iv.increment "
      << stop / (points - 1) << "\naction iv.points " << points
      << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.iv " << name << ".iv\nset quitscript.quitvorna\n";
    return s.str();
}

// The lit I-V of a definition of the program folder under the shipped AM1.5G spectrum, through the
// right contact.
std::string SpectrumIVScript(const char* name, const char* definition, double stop, int points)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << definition << "\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
      << "action illumination.fromright\n"
      << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV " << stop << "\naction iv.increment "
      << stop / (points - 1) << "\naction iv.points " << points
      << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.iv " << name << ".iv\nset quitscript.quitvorna\n";
    return s.str();
}

// The lit I-V of a definition from `start` to `stop` V in `points` points under the shipped AM1.5G
// spectrum, lit as the definition says.
std::string LitSweepScript(const char* name, const char* definition, double start, double stop, int points)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << definition << "\n"
      << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
      << "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
      << "action iv.doiv 1\naction iv.startV " << start << "\naction iv.stopV " << stop << "\naction iv.points "
      << points << "\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.iv " << name << ".iv\nset quitscript.quitvorna\n";
    return s.str();
}

// The dark C-V of a definition from `start` to `stop` V in `points` points, at the definition's
// frequency.
std::string DarkCVScript(const char* name, const char* definition, double start, double stop, int points)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << definition << "\nclear action\naction dark\n"
      << "action iv.doiv 0\naction cv.docv 1\naction cv.startV " << start << "\naction cv.stopV " << stop
      << "\naction cv.points " << points << "\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.cv " << name << ".cv\nset quitscript.quitvorna\n";
    return s.str();
}

// The shipped silicon cell as a plain n+/p diode (0.3 um at 5e18 cm-3 on 20 um at 5e16 cm-3, flat-band
// contacts): its dark C-V to 1 V of reverse bias, where the offsets of the carrier variables round
// away the steps a coupled solve asks of them.
std::string NpDiodeReverseCVScript(const char* name)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition Si_pn_homojunction.def\n"
      << "set layer1.thickness 0.3\nset layer1.ND 5e+18\nset layer1.NA 0\n"
      << "set layer2.thickness 20\nset layer2.ND 0\nset layer2.NA 5e+16\n"
      << "set contactleft.flat.on\nset contactright.flat.on\nclear action\naction dark\n"
      << "action iv.doiv 0\naction cv.docv 1\naction cv.startV 0\naction cv.stopV 1\naction cv.points 21\n"
      << "action workingpoint.frequency 10000\naction cf.docf 0\naction qe.doqe 0\n"
      << "calculate\nsave result.cv " << name << ".cv\nset quitscript.quitvorna\n";
    return s.str();
}

// The shipped silicon diode with its base 300 um thick and doped 1e14 cm-3 (1e20 m-3) in place of
// 100 um and 1e16 cm-3; empty where the shipped file no longer holds those values.
std::string ThickSiliconDefinition()
{
    std::ifstream in(vorna_bench::ProgramFolder() / "def" / "Si_pn_homojunction.def");
    std::ostringstream read;
    read << in.rdbuf();
    std::string def = read.str();
    const std::string thickness = "d : 1.000e-04 [m]", doping = "1.000000e+22";
    const std::size_t at = def.find(thickness);
    if (at == std::string::npos || def.find(doping) == std::string::npos) return {};
    def.replace(at, thickness.size(), "d : 3.000e-04 [m]");
    for (std::size_t k = def.find(doping); k != std::string::npos; k = def.find(doping, k))
        def.replace(k, doping.size(), "1.000000e+20");
    return def;
}

// A definition of the sources' test data (tests/data/def), or empty where it is not there.
std::string TestDefinition(const char* name)
{
    std::ifstream in(fs::path(VORNA_SOURCE_DIR) / "tests" / "data" / "def" / name);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
}

std::vector<std::pair<std::string, std::string>> GenerationFiles()
{
    std::vector<std::pair<std::string, std::string>> files = {
        {"generation/exponential.gen", ExponentialProfile(4.525e-6, 1e-6, 1e28)},
        {"generation/uniform.gen", "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n"}};
    if (std::string def = ThickSiliconDefinition(); !def.empty()) files.emplace_back("def/thick_silicon.def", def);
    for (const char* name : {"back_barrier_cdte.def", "window_left.def", "back_barrier_tunnel_cdte_1e17.def"})
        if (std::string def = TestDefinition(name); !def.empty()) files.emplace_back(std::string("def/") + name, def);
    return files;
}

vorna_bench::ProgramCopy& TheCopy()
{
    static vorna_bench::ProgramCopy copy("wholeprocess", GenerationFiles());
    return copy;
}

// The baseline's copy, or null without VORNA_BASELINE_DIR.
vorna_bench::ProgramCopy* TheBaseline()
{
    static const char* dir = std::getenv("VORNA_BASELINE_DIR");
    if (!dir || !*dir) return nullptr;
    static vorna_bench::ProgramCopy copy("wholeprocess_base", GenerationFiles(), dir);
    return &copy;
}

bool UnderCallgrind()
{
    static const char* on = std::getenv("VORNA_BENCH_CALLGRIND");
    return on && *on && std::string(on) != "0";
}

// Counts the user-space instructions of this process's children started while it is open; -1 where
// the machine offers no such counter.
struct InstructionCounter {
    int fd = -1;
    InstructionCounter()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.inherit = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (fd >= 0) {
            ioctl(fd, PERF_EVENT_IOC_RESET, 0);
            ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
        }
    }
    ~InstructionCounter()
    {
        if (fd >= 0) close(fd);
    }
    double read() const
    {
        std::uint64_t value = 0;
        if (fd < 0 || ::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return -1.0;
        return static_cast<double>(value);
    }
};

void BM_WholeProcess(benchmark::State& state, Case c)
{
    vorna_bench::ProgramCopy& copy = TheCopy();
    vorna_bench::ProgramCopy* base = TheBaseline();
    for (vorna_bench::ProgramCopy* p : {&copy, base})
        if (p && !p->error().empty()) {
            state.SkipWithError(p->error().c_str());
            return;
        }
    if (c.needs && !fs::exists(copy.dir() / c.needs)) {
        state.SkipWithError((std::string("no ") + c.needs + " in the program folder's copy").c_str());
        return;
    }
    std::string script = c.script;
    if (script.empty()) {
        script = std::string(c.name) + ".script";
        copy.WriteScript(script, c.body);
        if (base) base->WriteScript(script, c.body);
    }
    const bool callgrind = UnderCallgrind();
    copy.ResetUsage();
    if (base) base->ResetUsage();
    InstructionCounter counter;
    double own = 0.0, other = 0.0;  // the hardware counter's instructions of each program
    for (auto _ : state) {
        const double before = counter.read();
        if (!copy.Run(script, callgrind)) {
            state.SkipWithError("the run failed");
            return;
        }
        const double between = counter.read();
        own += between - before;
        if (base) {
            if (!base->Run(script, callgrind)) {
                state.SkipWithError("the baseline's run failed");
                return;
            }
            other += counter.read() - between;
        }
    }
    const double n = double(state.iterations());
    const double instructions = callgrind ? copy.InstructionsPerRun() : counter.read() >= 0.0 ? own / n : -1.0;
    state.counters["cpu_ms"] = copy.CpuMsPerRun();
    state.counters["user_ms"] = copy.UserMsPerRun();
    state.counters["sys_ms"] = copy.SystemMsPerRun();
    state.counters["peak_rss_mb"] = copy.PeakMiB();
    if (instructions >= 0.0) state.counters["instructions"] = instructions;
    else state.SetLabel("no hardware instruction counter here: set VORNA_BENCH_CALLGRIND=1 (callgrind)");
    if (!base) return;
    const double baseInstructions = callgrind ? base->InstructionsPerRun() : counter.read() >= 0.0 ? other / n : -1.0;
    state.counters["base_cpu_ms"] = base->CpuMsPerRun();
    state.counters["base_peak_rss_mb"] = base->PeakMiB();
    if (base->CpuMsPerRun() > 0.0) state.counters["cpu_ratio"] = copy.CpuMsPerRun() / base->CpuMsPerRun();
    if (baseInstructions > 0.0 && instructions >= 0.0) {
        state.counters["base_instructions"] = baseInstructions;
        state.counters["instructions_ratio"] = instructions / baseInstructions;
    }
}

BENCHMARK_CAPTURE(BM_WholeProcess, example, Case{"example", "cdte_example.script", ""})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_WholeProcess, empty, Case{"empty", "", "set quitscript.quitvorna\n"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK_CAPTURE(BM_WholeProcess, heterojunction,
                  Case{"heterojunction", "", IVScript("heterojunction", "CdTe_SnO2_CdS_CdTe.def", "exponential.gen", 1.0, 51)})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProcess, silicon_np,
                  Case{"silicon_np", "", IVScript("silicon_np", "Si_pn_homojunction.def", "uniform.gen", 0.7, 71)})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProcess, thick_silicon,
                  Case{"thick_silicon", "", SpectrumIVScript("thick_silicon", "thick_silicon.def", 0.7, 36),
                       "def/thick_silicon.def"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProcess, back_barrier,
                  Case{"back_barrier", "", LitSweepScript("back_barrier", "back_barrier_cdte.def", -1.0, 0.9, 39),
                       "def/back_barrier_cdte.def"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProcess, window_first_cv,
                  Case{"window_first_cv", "", DarkCVScript("window_first_cv", "window_left.def", 0.0, 1.5, 16),
                       "def/window_left.def"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_WholeProcess, tunnel_back_barrier,
                  Case{"tunnel_back_barrier", "",
                       LitSweepScript("tunnel_back_barrier", "back_barrier_tunnel_cdte_1e17.def", -1.0, 1.0, 101),
                       "def/back_barrier_tunnel_cdte_1e17.def"})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_WholeProcess, np_diode_reverse_cv,
                  Case{"np_diode_reverse_cv", "", NpDiodeReverseCVScript("np_diode_reverse_cv")})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
