// VORNA - one-dimensional thin-film device simulator
// A QE does not depend on how tightly the user asks the states to be solved. The shipped CdTe cell,
// as shipped and with every tunnelling path switched on (its contacts, layers and interfaces: the
// back contact's barrier makes the tunnelling there non-local), with one line of its convergence
// section at both ends of its range and between: each termination (the potential's, the electrons'
// and the holes') and each clamp. Its QE at three wavelengths lies within 0.01 points of the QE of
// the states solved far tighter than any setting asks (terminations 1e-10 kT), or the run says
// that a state did not converge and ends with 2. The probe's difference, some 1e-3 of the bias
// current, once carried the error the settings' termination left in the tunnelling cell's solves
// (up to 0.02 points at 0.01 kT, exit 0).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/qe_column.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSameQE = 0.01;   // QE points
constexpr int kWavelengths = 3;    // 400, 600 and 800 nm

const std::string kCdTeCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def";

struct Answer {
    int status = -1;
    std::vector<double> qe;   // %
    std::string log;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

class QETerminations : public WorkingFolderTest {
protected:
    // The cell with the convergence lines given, its working point at short circuit under AM1.5G (or
    // in the dark) and the QE at 400, 600 and 800 nm (or the wavelengths `qe` gives) with the guide's
    // probe (0.1 mW/cm2, or `power`), run in the folder `name`.
    Answer Run(const std::string& program, const std::string& cell, const std::string& name, const std::string& lines,
               const char* light = "light",
               const char* qe = "action qe.startlambda 400\naction qe.stoplambda 800\naction qe.increment 200\n",
               const char* power = "0.1") const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        std::string text = cell;
        // A setting the cell's file gives already is given once, with the value asked for: the reader
        // takes a key given twice with its later value, but says so.
        for (std::size_t at = 0, end; at < lines.size(); at = end + 1) {
            end = std::min(lines.find('\n', at), lines.size());
            const std::string key = lines.substr(at, lines.find(" :", at) - at);
            if (key.empty() || lines.find(" :", at) > end) continue;
            for (std::size_t old; (old = text.find("\n" + key + " :")) != std::string::npos;)
                text.erase(old + 1, text.find('\n', old + 1) - old);
        }
        if (!lines.empty()) text.insert(text.find("\nback contact\n") + 1, "convergence\n\n" + lines + "\n\n\n");
        const fs::path def = folder / "cell.def", result = folder / "cell.qe", script = folder / "run.script";
        std::ofstream(def) << text;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << def.string()
                              << "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction " << light
                              << "\naction spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
                                 "action illumination.fromright\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
                                 "action qe.doqe 1\n"
                              << qe << "set qe.photonpower " << power << "\ncalculate\nsave result.qe "
                              << result.string() << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + program +
                                    "' '" + script.string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        Answer a;
        a.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        a.log = ReadFile(folder / "VORNAErrorLogFile.log");
        a.qe = QEColumn(ReadFile(result));
        return a;
    }
};

// Every termination from near its lower end (0 is outside) through the middle to 1 kT, and every
// clamp at both ends of its range and in the middle, on the cell with and without tunnelling. The
// runs go eight at a time.
TEST_F(QETerminations, GiveTheTightQEOrEndWith2)
{
    std::vector<std::string> lines;
    for (const char* key : {"termination_psi", "termination_Fn", "termination_Fp"})
        for (const char* value : {"1e-12", "0.01", "0.1", "1"})
            lines.push_back(std::string(key) + " : " + value + " units kT");
    for (const char* key : {"clamp_psi", "clamp_n", "clamp_p"})
        for (const char* value : {"1e-6", "0.05", "1000"}) lines.push_back(std::string(key) + " : " + value + " units kT");
    lines.push_back("");   // the defaults
    const std::string tight =
        "termination_psi : 1e-10 units kT\ntermination_Fn : 1e-10 units kT\ntermination_Fp : 1e-10 units kT";

    const std::string program = OwnProgram(dir / "program");
    const std::string shipped = ReadFile(kCdTeCell);
    ASSERT_FALSE(shipped.empty());
    std::string tunnelling = Replaced(shipped, "Tunneling to contact: 0", "Tunneling to contact: 1");
    tunnelling = Replaced(tunnelling, "Tunneling in layer: 0", "Tunneling in layer: 1");
    tunnelling = Replaced(tunnelling, "Intraband tunneling : 0", "Intraband tunneling : 1");
    ASSERT_NE(tunnelling, shipped);

    for (const auto& [cellName, cell] : {std::pair<std::string, std::string>{"shipped", shipped},
                                         std::pair<std::string, std::string>{"tunnelling", tunnelling}}) {
        SCOPED_TRACE(cellName);
        const Answer reference = Run(program, cell, cellName.substr(0, 1) + "t", tight);
        ASSERT_EQ(reference.status, 0) << reference.log;
        ASSERT_EQ(reference.qe.size(), std::size_t(kWavelengths));
        for (double qe : reference.qe) ASSERT_TRUE(qe > 50.0 && qe <= 100.0) << qe;
        std::vector<Answer> answers(lines.size());
        constexpr std::size_t kSideBySide = 8;
        for (std::size_t first = 0; first < lines.size(); first += kSideBySide) {
            std::vector<std::future<Answer>> runs;
            for (std::size_t k = first; k < std::min(lines.size(), first + kSideBySide); ++k)
                runs.push_back(std::async(std::launch::async, [&, k] {
                    return Run(program, cell, cellName.substr(0, 1) + std::to_string(k), lines[k]);
                }));
            for (std::size_t k = first; k < std::min(lines.size(), first + kSideBySide); ++k)
                answers[k] = runs[k - first].get();
        }
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k].empty() ? std::string("the defaults") : lines[k]);
            const Answer& a = answers[k];
            if (a.status == 2) {
                EXPECT_TRUE(a.log.find("onvergence failure") != std::string::npos ||
                            a.log.find("has not converged") != std::string::npos)
                    << a.log;
                continue;
            }
            EXPECT_EQ(a.status, 0) << a.log;
            ASSERT_EQ(a.qe.size(), std::size_t(kWavelengths)) << a.log;
            for (int w = 0; w < kWavelengths; ++w)
                EXPECT_NEAR(a.qe[w], reference.qe[w], kSameQE) << (400 + 200 * w) << " nm";
        }
        // The defaults give the QE: the table is no table of failures.
        EXPECT_EQ(answers.back().status, 0) << answers.back().log;
    }
}

// A CZTS-like absorber whose band tails (1e19 cm-3/eV at the band edges) hold the charge, in the
// dark, probed with 0.1 mW/cm2 from 300 to 500 nm: at 375 nm the loops ended within the settings'
// terminations on a state whose hole equation departed by 2.5e-3 of its terms, and the sweep was
// cut there (exit 2) though tighter terminations solve it. Every point is given (exit 0), each
// within 1 % of the QE of states solved at 1e-10 kT (the dark cell collects a few 1e-3 % of the
// probe: the tails' charge leaves the absorber without a field), and a QE, never above 100 %.
TEST_F(QETerminations, DarkProbeOnTailsGoesTighter)
{
    const char* wavelengths = "action qe.startlambda 300\naction qe.stoplambda 500\naction qe.increment 25\n";
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/czts_tails.def");
    ASSERT_FALSE(cell.empty());
    const std::string tight =
        "termination_psi : 1e-10 units kT\ntermination_Fn : 1e-10 units kT\ntermination_Fp : 1e-10 units kT";
    auto given = std::async(std::launch::async, [&] { return Run(program, cell, "dark", "", "dark", wavelengths); });
    const Answer reference = Run(program, cell, "dt", tight, "dark", wavelengths);
    const Answer a = given.get();
    ASSERT_EQ(reference.status, 0) << reference.log;
    ASSERT_EQ(reference.qe.size(), 9u) << reference.log;
    EXPECT_EQ(a.status, 0) << a.log;
    ASSERT_EQ(a.qe.size(), 9u) << a.log;
    for (std::size_t w = 0; w < a.qe.size(); ++w) {
        EXPECT_GT(a.qe[w], 0.0);
        EXPECT_LE(a.qe[w], 100.0);
        EXPECT_NEAR(a.qe[w], reference.qe[w], 0.01 * reference.qe[w]) << (300 + 25 * w) << " nm";
    }
}

// The same dark absorber probed ten times stronger (1 mW/cm2) from 450 to 550 nm: at 500 nm the
// loops lost the probe's state from the dark state they set out from (they ended with Poisson's
// equation departing by 0.66 of its terms in the absorber) and the sweep was cut there (exit 2),
// saying only where. A probe whose solve fails is taken further by the ways of the stepping from
// where it set out: every point is given (exit 0), each within 1 % of the QE of a mesh refined to a
// neighbour ratio of 1.1 at terminations of 1e-7 kT, and a QE, never above 100 %.
TEST_F(QETerminations, DarkStrongerProbeOnTailsIsTakenFurther)
{
    const char* wavelengths = "action qe.startlambda 450\naction qe.stoplambda 550\naction qe.increment 25\n";
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(std::string(VORNA_TEST_DATA) + "/def/czts_tails.def");
    ASSERT_FALSE(cell.empty());
    const std::string fine = "termination_psi : 1e-7 units kT\ntermination_Fn : 1e-7 units kT\n"
                             "termination_Fp : 1e-7 units kT\nmaximum ratio between neighbouring points : 1.1";
    auto given =
        std::async(std::launch::async, [&] { return Run(program, cell, "dark", "", "dark", wavelengths, "1"); });
    const Answer reference = Run(program, cell, "fine", fine, "dark", wavelengths, "1");
    const Answer a = given.get();
    ASSERT_EQ(reference.status, 0) << reference.log;
    ASSERT_EQ(reference.qe.size(), 5u) << reference.log;
    EXPECT_EQ(a.status, 0) << a.log;
    ASSERT_EQ(a.qe.size(), 5u) << a.log;
    for (std::size_t w = 0; w < a.qe.size(); ++w) {
        EXPECT_GT(a.qe[w], 0.0);
        EXPECT_LE(a.qe[w], 100.0);
        EXPECT_NEAR(a.qe[w], reference.qe[w], 0.01 * reference.qe[w]) << (450 + 25 * w) << " nm";
    }
}
