// VORNA - one-dimensional thin-film device simulator
// A sweep whose adaptive mesh runs full says so, once, and still ends well: the shipped silicon cell
// in the dark, far into reverse, on the mesh of the largest neighbour ratio 1.2. Its depletion region
// is measured by its carrier densities there, and the densities across its two depletion edges (the
// holes fall by some 35 decades into the base) alone need more than the mesh's 1000 points from some
// 1.5 V into reverse. Each such sweep leaves exactly one notice in the log naming the sweep and a
// voltage of its own where the mesh first was full, every point is computed, and the run ends 0. The
// same sweeps over a range whose mesh fits leave no notice at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// A voltage sweep from 0 V, in steps of `step`, switched on when `to` is not 0.
struct Sweep {
    double to = 0.0;     // V
    double step = 1.0;   // V
    int points() const { return int(std::lround(std::fabs(to) / step)) + 1; }
};

struct Case {
    const char* name;
    Sweep iv, cv;
    bool full;   // the depletion region outgrows the mesh within the sweeps
};

// The mesh fits at -1 V and no longer at -12 V. The two sweeps run in one calculation, each told apart
// by its name.
const Case kCases[] = {
    {"far_reverse", {-12.0, 0.5}, {-13.0, 1.0}, true},
    {"near_zero", {-1.0, 0.5}, {-1.0, 1.0}, false},
};

// The voltage beyond which the mesh of the ratio the runs use is full.
constexpr double kFitsTo = -1.0;

// The notices of a full mesh in the log: the sweep each names and the voltage it gives.
struct Notice {
    std::string sweep;
    double voltage;
};

std::vector<Notice> MeshFullNotices(const std::string& log)
{
    std::vector<Notice> notices;
    const std::regex entry("\nMesh full\n([^:\n]+): at V = (-?[0-9.]+) Volt ");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator(); ++it)
        notices.push_back({(*it)[1].str(), std::stod((*it)[2].str())});
    return notices;
}

// The voltages of both sweeps, each once: the points of the I-V curve after a C-V sweep.
std::size_t MergedPoints(const Sweep& a, const Sweep& b)
{
    std::set<long> millivolts;
    for (const Sweep* s : {&a, &b})
        for (int i = 0; i < s->points(); ++i) millivolts.insert(std::lround(-1000.0 * i * s->step));
    return millivolts.size();
}

int Count(const std::string& text, const std::string& word)
{
    int n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

}  // namespace

// Runs the shipped silicon cell in the dark at 300 K, on the mesh of the largest neighbour ratio given,
// with the script lines given; the exit status, and the log in `log`.
class FullMeshRun : public WorkingFolderTest {
protected:
    int Run(const std::string& lines, std::string& log, const char* ratio = "1.2")
    {
        std::ofstream(dir / "run.script") << "set errorhandling.overwritefile\nload definition Si_pn_homojunction.def\n"
                                          << "action workingpoint.temperature 300\naction dark\n"
                                          << "set numerical.recalculate_mesh.max_ratio " << ratio << "\n"
                                          << lines << "set quitscript.quitvorna\n";
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / "run.script").string() +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class FullMesh : public FullMeshRun, public ::testing::WithParamInterface<Case> {};

TEST_P(FullMesh, EachSweepSaysSoOnceAndEndsWell)
{
    const Case& c = GetParam();
    std::ostringstream s;
    s << "action workingpoint.voltage 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV " << c.iv.to << "\naction iv.points "
      << c.iv.points() << "\n"
      << "action cv.docv 1\naction cv.startV 0\naction cv.stopV " << c.cv.to << "\naction cv.points "
      << c.cv.points() << "\ncalculate\nsave result.iv " << (dir / "run.iv").string() << "\nsave result.cv "
      << (dir / "run.cv").string() << "\n";
    std::string log;
    // A notice is no failure: the run's outcome stays that of everything done as asked.
    EXPECT_EQ(Run(s.str(), log), 0) << log;
    // Every point computed: the C-V curve's, and the I-V curve's with the C-V points it takes in.
    EXPECT_EQ(Table(ReadFile(dir / "run.cv")).size(), std::size_t(c.cv.points())) << log;
    EXPECT_EQ(Table(ReadFile(dir / "run.iv")).size(), MergedPoints(c.iv, c.cv)) << log;

    const std::vector<Notice> notices = MeshFullNotices(log);
    // Nothing else was reported, and every report is one of the notices read.
    EXPECT_EQ(Count(log, "VORNA error message #"), int(notices.size())) << log;
    if (!c.full) {
        EXPECT_TRUE(notices.empty()) << log;
        return;
    }
    ASSERT_EQ(notices.size(), 2u) << log;
    const Sweep* sweeps[] = {&c.iv, &c.cv};
    const char* names[] = {"I(V)", "C(V)"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(names[k]);
        const Notice& n = notices[k];
        EXPECT_EQ(n.sweep, names[k]);
        // Beyond the voltages whose mesh fits and within the sweep, on its grid of voltages.
        EXPECT_LT(n.voltage, kFitsTo);
        EXPECT_GT(n.voltage, sweeps[k]->to);
        EXPECT_NEAR(n.voltage / sweeps[k]->step, std::round(n.voltage / sweeps[k]->step), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedSilicon, FullMesh, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A C-f at a working point far into reverse: the working point's walk there and the C-f's walk that
// meshes it as a C-V sweep would each say once where the mesh was first full, on the way to the
// working point (with the ratio 1.15, whose mesh is full there from some 1 V into reverse). Near 0 V
// the mesh fits and neither says anything.
TEST_F(FullMeshRun, ACfFarIntoReverseSaysSoForTheWorkingPointAndForItself)
{
    // At -0.5 V the mesh of 1.15 fits.
    const double fitsTo = -0.5;
    for (const double V : {-13.0, fitsTo}) {
        SCOPED_TRACE(V);
        std::string log;
        EXPECT_EQ(Run("action workingpoint.voltage " + std::to_string(V) +
                          "\naction iv.doiv 0\naction cv.docv 0\naction qe.doqe 0\naction cf.docf 1\ncalculate\n",
                      log, "1.15"),
                  0)
            << log;
        const std::vector<Notice> notices = MeshFullNotices(log);
        EXPECT_EQ(Count(log, "VORNA error message #"), int(notices.size())) << log;
        if (V >= fitsTo) {
            EXPECT_TRUE(notices.empty()) << log;
            continue;
        }
        ASSERT_EQ(notices.size(), 2u) << log;
        EXPECT_EQ(notices[0].sweep, "working point");
        EXPECT_EQ(notices[1].sweep, "C(f)");
        for (const Notice& n : notices) {
            EXPECT_LT(n.voltage, fitsTo);
            EXPECT_GT(n.voltage, V);
        }
    }
}

// A QE at a lit working point far into reverse, with the ratio 1.1: the working point says where its
// walk found the mesh full, and the QE that its reference (the working point under the bias light) is
// on a full mesh from the first wavelength on; at 0 V neither says anything.
TEST_F(FullMeshRun, AQeFarIntoReverseSaysSoFromItsFirstWavelength)
{
    for (const double V : {-13.0, 0.0}) {
        SCOPED_TRACE(V);
        std::string log;
        EXPECT_EQ(Run("action workingpoint.voltage " + std::to_string(V) +
                          "\naction light\naction spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 0\naction cv.docv 0"
                          "\naction cf.docf 0\naction qe.doqe 1\naction qe.startlambda 400\naction qe.stoplambda 1000"
                          "\naction qe.points 4\ncalculate\n",
                      log, "1.1"),
                  0)
            << log;
        EXPECT_EQ(Count(log, "VORNA error message #"), Count(log, "\nMesh full\n")) << log;
        if (V == 0.0) {
            EXPECT_EQ(Count(log, "\nMesh full\n"), 0) << log;
            continue;
        }
        const std::vector<Notice> notices = MeshFullNotices(log);
        ASSERT_EQ(notices.size(), 1u) << log;
        EXPECT_EQ(notices[0].sweep, "working point");
        EXPECT_NE(log.find("\nMesh full\nQE: at lambda = 400.00 nm "), std::string::npos) << log;
        EXPECT_EQ(Count(log, "\nMesh full\n"), 2) << log;
    }
}
