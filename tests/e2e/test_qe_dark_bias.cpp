// VORNA - one-dimensional thin-film device simulator
// The QE of the shipped CIGS cell (CIGS, CdS, ZnO window at the front) from 300 to 1200 nm in 50 nm
// steps, in the dark and under light, at several temperatures and biases. A probe of 3e22 photons
// per m2 and second is some ten suns in one line: in the dark it floods the layer that absorbs it
// with carriers. When the re-mesh moved the mesh for such a probe, the state under the bias light
// alone on the new mesh was solved starting from the probe's state, which lies far from it, and the
// solve lost the solution: "Convergence failure at lambda = 300.00 nm", no point computed, exit 2.
// The QE given is judged against physics and against a finer mesh at tight terminations:
// - below the absorber's band gap (and beyond the window's) nothing is absorbed: QE 0;
// - a window thick enough to absorb the light below its band gap, whose holes are lost where they
//   are made, gives QE near 0 there, and the QE of the plain cell past the window's gap;
// - every QE lies between 0 and 100 %;
// - the QE of a mesh refined to a neighbour ratio of 1.1, solved at terminations of 1e-7 kT.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_SOURCE_DIR) + "/data/def/CIGS_ZnO_CdS_CIGS.def";

constexpr double kFirst = 300.0, kStep = 50.0;   // nm
constexpr int kPoints = 19;                      // 300 to 1200 nm
constexpr double kAbsorberEdge = 1078.24;        // nm, the CIGS absorption edge (1.15 eV)
constexpr double kWindowEdge = 375.75;           // nm, the ZnO absorption edge (3.3 eV)
// QE points: a finer mesh at tight terminations (5e-4 of the probe's photon current); the same cell
// where its window's thickness cannot matter; a window that absorbs all and keeps nothing.
constexpr double kMeshQE = 0.05;
constexpr double kSameQE = 0.01;
constexpr double kLostQE = 0.1;

struct Answer {
    int status = -1;
    std::vector<double> lambda, qe;   // nm, %
    std::string log;
};

void ReadTable(const std::string& file, Answer& a)
{
    std::istringstream in(file);
    bool rows = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("lambda(nm)") != std::string::npos) {
            rows = true;
            continue;
        }
        std::istringstream fields(line);
        double lambda = 0.0, qe = 0.0;
        if (rows && fields >> lambda >> qe) {
            a.lambda.push_back(lambda);
            a.qe.push_back(qe);
        }
    }
}

// The line that begins with `key` (after `from`) replaced by `line`.
std::string WithLine(std::string text, const std::string& key, const std::string& line, std::size_t from = 0)
{
    const std::size_t at = text.find("\n" + key, from);
    if (at == std::string::npos) {
        ADD_FAILURE() << key;
        return text;
    }
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// The shipped cell solved on a mesh refined to a neighbour ratio of 1.1 at terminations of 1e-7 kT.
std::string FineAndTight(const std::string& cell)
{
    std::string text = cell;
    text.insert(text.find("\nback contact\n") + 1,
                "convergence\n\ntermination_psi : 1e-7 units kT\ntermination_Fn : 1e-7 units kT\n"
                "termination_Fp : 1e-7 units kT\nmaximum ratio between neighbouring points :  1.10e+00\n\n\n");
    return text;
}

// The shipped cell with a 1.5 um window whose holes live 1e-12 s (a diffusion length of some 8 nm):
// light below its band gap is absorbed in it all (1e-5 is left after 1.5 um at 350 nm) and what
// it makes recombines there.
std::string ThickLossyWindow(const std::string& cell)
{
    const std::size_t window = cell.find("name : ZnO");
    if (window == std::string::npos) {
        ADD_FAILURE() << "no window";
        return cell;
    }
    std::string text = WithLine(cell, "d : ", "d : 1.500e-06 [m]", window);
    return WithLine(text, "sigma_p : ", "sigma_p : 1.000e-15\t[m^2]", window);
}

}  // namespace

class QEDarkBias : public WorkingFolderTest {
protected:
    // The QE of `cell` at `kelvin` and `volts`, dark or lit (AM1.5G), run in the folder `name`.
    Answer Run(const std::string& program, const std::string& cell, const std::string& name, int kelvin, double volts,
               bool lit) const
    {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path def = dir / "program" / "def" / (name + ".def"), script = folder / "run.script";
        std::ofstream(def) << cell;
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name << ".def"
                              << "\naction workingpoint.temperature " << kelvin << "\naction workingpoint.voltage "
                              << volts << "\naction spectrumfile AM1_5G 1 sun.spe\naction "
                              << (lit ? "light" : "dark")
                              << "\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 1\n"
                                 "action qe.startlambda 300\naction qe.stoplambda 1200\naction qe.increment 50\n"
                                 "calculate\nsave result.qe "
                              << name << ".qe\nset quitscript.quitvorna\n";
        Answer a;
        a.status = RunProgramIn(folder, program, script, 300);
        a.log = ReadFile(folder / "VORNAErrorLogFile.log");
        ReadTable(ReadFile(dir / "program" / "results" / (name + ".qe")), a);
        return a;
    }
};

// Whole, on the default settings, with every QE a fraction and nothing below the absorber's gap.
void ExpectWhole(const Answer& a)
{
    ASSERT_EQ(a.status, 0) << a.log;
    ASSERT_EQ(int(a.qe.size()), kPoints) << a.log;
    for (int i = 0; i < kPoints; ++i) {
        SCOPED_TRACE(a.lambda[i]);
        EXPECT_NEAR(a.lambda[i], kFirst + kStep * i, 1e-9);
        EXPECT_GE(a.qe[i], 0.0);
        EXPECT_LE(a.qe[i], 100.0);
        if (a.lambda[i] > kAbsorberEdge) {
            EXPECT_EQ(a.qe[i], 0.0);
        }
    }
    // The absorber collects most of the light it absorbs.
    EXPECT_GT(*std::max_element(a.qe.begin(), a.qe.end()), 90.0);
}

// The working points where the first probe used to lose the solution: dark at 300, 280 and 320 K at
// 0 V, at 250 K and 0.5 V, at 300 K and -1 V; lit at 250 K and -1 V.
TEST_F(QEDarkBias, RunsWholeWhereTheFirstProbesFailed)
{
    struct Point {
        int kelvin;
        double volts;
        bool lit;
    };
    const Point points[] = {{300, 0.0, false}, {280, 0.0, false}, {320, 0.0, false},
                            {250, 0.5, false}, {300, -1.0, false}, {250, -1.0, true}};
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(kCell);
    ASSERT_FALSE(cell.empty());
    std::vector<std::future<Answer>> runs;
    for (std::size_t k = 0; k < std::size(points); ++k)
        runs.push_back(std::async(std::launch::async, [&, k] {
            return Run(program, cell, "p" + std::to_string(k), points[k].kelvin, points[k].volts, points[k].lit);
        }));
    for (std::size_t k = 0; k < std::size(points); ++k) {
        SCOPED_TRACE(::testing::Message() << points[k].kelvin << " K, " << points[k].volts << " V, "
                                          << (points[k].lit ? "lit" : "dark"));
        ExpectWhole(runs[k].get());
    }
}

// In the dark at 0 V and 300 K: the QE of the finer mesh at tight terminations; and a window that
// absorbs all the light below its gap and loses its carriers gives nothing there and the plain
// cell's QE past its gap.
TEST_F(QEDarkBias, MatchesAFinerMeshAndAWindowThatKeepsNothing)
{
    const std::string program = OwnProgram(dir / "program");
    const std::string cell = ReadFile(kCell);
    ASSERT_FALSE(cell.empty());
    auto given = std::async(std::launch::async, [&] { return Run(program, cell, "given", 300, 0.0, false); });
    auto fine = std::async(std::launch::async, [&] { return Run(program, FineAndTight(cell), "fine", 300, 0.0, false); });
    auto thick =
        std::async(std::launch::async, [&] { return Run(program, ThickLossyWindow(cell), "thick", 300, 0.0, false); });
    const Answer g = given.get(), f = fine.get(), t = thick.get();
    ExpectWhole(g);
    ExpectWhole(f);
    ASSERT_EQ(t.status, 0) << t.log;
    ASSERT_EQ(int(t.qe.size()), kPoints) << t.log;
    for (int i = 0; i < kPoints; ++i) {
        SCOPED_TRACE(g.lambda[i]);
        EXPECT_NEAR(g.qe[i], f.qe[i], kMeshQE);
        if (g.lambda[i] < kWindowEdge) {
            EXPECT_LT(t.qe[i], kLostQE);
            // The plain window passes a part of it on to the junction.
            EXPECT_GT(g.qe[i], 1.0);
        } else {
            EXPECT_NEAR(t.qe[i], g.qe[i], kSameQE);
        }
    }
}
