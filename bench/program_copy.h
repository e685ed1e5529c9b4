// VORNA - one-dimensional thin-film device simulator
// What the whole-process benchmarks share: a temporary copy of the program folder to run `vorna
// <script>` in as a user starts it (Qt's offscreen platform, no panel drawn), and what a user waits
// for and pays: the processor time (user + system) and the peak memory (maximum resident set) of
// every run. The program folder is the folder of the benchmark's executable (the build
// directory), or VORNA_PROGRAM_DIR; a copy may also be made of another build's program folder (a
// baseline to run beside). Where the machine offers no hardware instruction counter, a run can be
// made under valgrind's callgrind, which counts the instructions of the program itself.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vorna_bench {

namespace fs = std::filesystem;

inline fs::path ProgramFolder()
{
    if (const char* dir = std::getenv("VORNA_PROGRAM_DIR"); dir && *dir) return dir;
    return fs::canonical("/proc/self/exe").parent_path();
}

// The program, its panel file and its definition, spectrum and script folders, copied into a
// temporary folder of its own with the files a benchmark adds (paths relative to the copy); the copy
// is removed when this goes.
class ProgramCopy {
public:
    ProgramCopy(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files,
                const fs::path& program = ProgramFolder())
    {
        dir_ = fs::temp_directory_path() / ("vorna_bench_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::error_code ec;
        for (const char* file : {"vorna", "vorna_frontend.so", "vorna.panels", "scriptdescription3303.txt"})
            fs::copy(program / file, dir_ / file, ec);
        for (const char* sub : {"def", "spectrum", "script"})
            fs::copy(program / sub, dir_ / sub, fs::copy_options::recursive, ec);
        for (const auto& [path, content] : files) {
            fs::create_directories((dir_ / path).parent_path());
            std::ofstream(dir_ / path) << content;
        }
        if (!fs::exists(dir_ / "vorna")) error_ = "no vorna in " + program.string();
    }
    ~ProgramCopy() { fs::remove_all(dir_); }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    const fs::path& dir() const { return dir_; }
    // Why the copy cannot run, or empty.
    const std::string& error() const { return error_; }

    // Writes `body` as script/<name> of the copy.
    void WriteScript(const std::string& name, const std::string& body) const
    {
        std::ofstream(dir_ / "script" / name) << body;
    }

    // Runs the copy's program on one of its scripts; true when it ended with exit status 0. The
    // run's processor time and peak memory are added to the totals below; `callgrind`: the run is
    // made under valgrind's callgrind, and the instructions it counts are added as well (its
    // processor time and memory are then valgrind's).
    bool Run(const std::string& script, bool callgrind = false)
    {
        const fs::path counts = dir_ / "callgrind.out";
        const std::string under =
            callgrind ? "valgrind --tool=callgrind --callgrind-out-file='" + counts.string() + "' " : "exec ";
        const std::string command =
            "cd '" + dir_.string() + "' && QT_QPA_PLATFORM=offscreen " + under + "./vorna " + script + " >/dev/null 2>&1";
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage u{};
        if (::wait4(pid, &status, 0, &u) != pid) return false;
        userMs_ += u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec * 1e-3;
        systemMs_ += u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec * 1e-3;
        peakKiB_ = std::max(peakKiB_, static_cast<double>(u.ru_maxrss));
        ++runs_;
        if (callgrind) {
            std::ifstream in(counts);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
                    instructions_ += std::strtod(line.c_str() + line.find(':') + 1, nullptr);
                    ++counted_;
                    break;
                }
            fs::remove(counts);
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Starts the totals afresh.
    void ResetUsage()
    {
        userMs_ = 0.0;
        systemMs_ = 0.0;
        peakKiB_ = 0.0;
        runs_ = 0;
        instructions_ = 0.0;
        counted_ = 0;
    }
    // Processor time (user + system) per run since the last reset, in ms.
    double CpuMsPerRun() const { return UserMsPerRun() + SystemMsPerRun(); }
    // The two apart: the program's own work (user) and the kernel's for it (system: page faults,
    // file and memory calls), which a change can move in opposite directions.
    double UserMsPerRun() const { return runs_ > 0 ? userMs_ / runs_ : 0.0; }
    double SystemMsPerRun() const { return runs_ > 0 ? systemMs_ / runs_ : 0.0; }
    // The largest peak memory (maximum resident set) of a run since the last reset, in MiB.
    double PeakMiB() const { return peakKiB_ / 1024.0; }
    // The instructions callgrind counted per run since the last reset; -1 when no run was counted.
    double InstructionsPerRun() const { return counted_ > 0 ? instructions_ / counted_ : -1.0; }

private:
    fs::path dir_;
    std::string error_;
    double userMs_ = 0.0;
    double systemMs_ = 0.0;
    double peakKiB_ = 0.0;
    int runs_ = 0;
    double instructions_ = 0.0;
    int counted_ = 0;
};

}  // namespace vorna_bench
