// A solved point is a solution. A cell with one line of its convergence section set anywhere in the
// line's range, from its ends to the middle: the run either gives the answer of the default settings
// (open-circuit voltage, short-circuit current, fill factor and efficiency within 1e-4), or it says
// that a point did not converge and ends with 2. A loose tolerance used to stop the loops on a state
// that was no solution and hand on its answer with nothing said, and a clamp at or below the
// termination stopped each loop after its first, clamped, step. The cells: the shipped silicon and
// CdTe cells, and the CdTe cell written window-first (its contact layer of SnO2 on the left).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// How close a setting's answer must come to the default's, relative.
constexpr double kSameAnswer = 1e-4;

const std::string kSiliconCell = std::string(VORNA_SOURCE_DIR) + "/data/def/Si_pn_homojunction.def";
const std::string kCdTeCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";
const std::string kWindowFirstCell = std::string(VORNA_SOURCE_DIR) + "/tests/data/def/window_left.def";

// Voc, Jsc, FF and efficiency of one run, its exit status and its error log.
struct Answer {
    int status = -1;
    std::array<double, 4> values{};
    std::string log;
};

const char* const kNames[] = {"Voc", "Jsc", "FF", "efficiency"};

// The value of a script variable in a saved dump of them ("xvalue\t  5.88e-01").
double Variable(const std::string& dump, const std::string& name)
{
    std::istringstream in(dump);
    std::string key;
    double value = NAN;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (fields >> key && key == name && fields >> value) return value;
    }
    return NAN;
}

}  // namespace

class ConvergenceLines : public WorkingFolderTest {
protected:
    // Runs the cell with `line` in a convergence section of its own (none: the cell as shipped) in
    // the folder `name`: the working point in the light, and an I-V sweep from 0 to 0.6 V.
    Answer Run(const std::string& program, const std::string& name, const std::string& line,
               const std::string& definition = kSiliconCell, double stop = 0.6) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::string cell = ReadFile(definition);
        if (!line.empty()) cell.insert(cell.find("\nback contact") + 1, "convergence\n\n" + line + "\n\n\n");
        const fs::path def = folder / "cell.def", vars = folder / "answer.xls", script = folder / "run.script";
        std::ofstream(def) << cell;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << def.string()
                              << "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
                                 "action iv.doiv 1\naction iv.startV 0\naction iv.stopV "
                              << stop << "\naction iv.increment " << std::fabs(stop) / 4
                              << "\naction iv.points 5\ncalculate\nget characteristics.voc xvalue\n"
                                 "get characteristics.jsc yvalue\nget characteristics.ff zvalue\n"
                                 "get characteristics.eta uvalue\nsave scriptvar "
                              << vars.string() << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + program +
                                    "' '" + script.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        Answer a;
        a.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        a.log = ReadFile(folder / "VORNAErrorLogFile.log");
        const std::string dump = ReadFile(vars);
        for (int k = 0; k < 4; ++k) a.values[k] = Variable(dump, std::string(1, "xyzu"[k]) + "value");
        return a;
    }
};

// The tolerances from near their lower end (0 is outside) through the middle to 1 kT, the clamps at
// both ends of their range and between (at the default termination, and above it), and the iteration
// limit at both ends and between. The runs go side by side.
TEST_F(ConvergenceLines, EachGivesTheDefaultAnswerOrEndsWithAReport)
{
    std::vector<std::string> lines;
    for (const char* key : {"termination_psi", "termination_Fn", "termination_Fp"})
        for (const char* value : {"1e-12", "0.01", "0.1", "0.5", "1"})
            lines.push_back(std::string(key) + " : " + value + " units kT");
    for (const char* key : {"clamp_psi", "clamp_n", "clamp_p"})
        for (const char* value : {"1e-6", "1e-3", "1", "1000"}) lines.push_back(std::string(key) + " : " + value + " units kT");
    lines.push_back("clamp_psi : 1e-3 units kT\nclamp_n : 1e-3 units kT\nclamp_p : 1e-3 units kT");
    for (const char* value : {"1", "30", "1000000"}) lines.push_back(std::string("maxiter : ") + value);

    const std::string program = OwnProgram(dir / "program");
    // Each cell's sweep runs from short circuit to beyond its open-circuit voltage (the window-first
    // cell counts its voltage the other way round).
    const std::pair<std::string, double> cells[] = {{kSiliconCell, 0.6}, {kCdTeCell, 0.9}, {kWindowFirstCell, -0.9}};
    for (std::size_t c = 0; c < std::size(cells); ++c) {
        const auto& [definition, stop] = cells[c];
        SCOPED_TRACE(definition);
        // Short folder names: a script line holds at most 119 characters.
        const std::string tag = "c" + std::to_string(c);
        const Answer reference = Run(program, tag + "d", "", definition, stop);
        ASSERT_EQ(reference.status, 0) << reference.log;
        for (double v : reference.values) ASSERT_TRUE(std::isfinite(v) && v > 0.0);

        std::vector<std::future<Answer>> runs;
        for (std::size_t k = 0; k < lines.size(); ++k)
            runs.push_back(std::async(std::launch::async, [&, k] {
                return Run(program, tag + "l" + std::to_string(k), lines[k], definition, stop);
            }));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            const Answer a = runs[k].get();
            if (a.status == 2) {
                EXPECT_TRUE(a.log.find("onvergence failure") != std::string::npos ||
                            a.log.find("has not converged") != std::string::npos)
                    << a.log;
                continue;
            }
            EXPECT_EQ(a.status, 0) << a.log;
            for (int q = 0; q < 4; ++q)
                EXPECT_NEAR(a.values[q], reference.values[q], kSameAnswer * std::fabs(reference.values[q])) << kNames[q];
        }
    }
}
