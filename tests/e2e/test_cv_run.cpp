// VORNA - one-dimensional thin-film device simulator
// The C-V sweep from a script, run headless on the shipped CdTe cell: the DC points of the C-V
// sweep are the I-V curve's at the same voltages, a calculation with both sweeps keeps one point
// per voltage and the solar-cell parameters of the I-V sweep alone, and the .cv file holds a
// positive capacitance at every point. On the one-sided silicon junction of the test data, a C-f
// sweep at a working point gives the C-V sweep's capacitance at that voltage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../common/program_folder.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

class CVRun : public WorkingFolderTest {
protected:
    // The cell under light, I-V and C-V sweeps from 0 to 1 V in 11 points as switched; the
    // .iv and .cv files saved under `name`. The exit status.
    int Run(const std::string& name, bool iv, bool cv)
    {
        std::ostringstream s;
        s << "set errorhandling.overwritefile\n"
          << "load definition CdTe_SnO2_CdS_CdTe.def\n"
          << "action workingpoint.temperature 300\naction workingpoint.voltage 0\n"
          << "action workingpoint.frequency 10000\n"
          << "action light\naction spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
          << "action intensity.ND 0\naction illumination.fromright\n"
          << "action iv.doiv " << (iv ? 1 : 0) << "\naction iv.startV 0\naction iv.stopV 1.0\n"
          << "action iv.increment 0.1\naction iv.points 11\n"
          << "action cv.docv " << (cv ? 1 : 0) << "\naction cv.startV 0\naction cv.stopV 1.0\n"
          << "action cv.increment 0.1\naction cv.points 11\n"
          << "action cf.docf 0\naction qe.doqe 0\n"
          << "calculate\n"
          << "save result.iv " << (dir / (name + ".iv")).string() << "\n";
        if (cv) s << "save result.cv " << (dir / (name + ".cv")).string() << "\n";
        s << "set quitscript.quitvorna\n";
        std::ofstream(dir / (name + ".script")) << s.str();
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / (name + ".script")).string() + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string& file) const
    {
        std::ifstream f(dir / file, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Rows of the table whose title line starts with "    v(V)": the numbers of each row.
    static std::vector<std::vector<double>> Table(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        std::size_t k = 0;
        while (k < lines.size() && lines[k].rfind("    v(V)", 0) != 0) ++k;
        std::vector<std::vector<double>> rows;
        for (k += 2; k < lines.size() && !lines[k].empty(); ++k) {
            std::istringstream row(lines[k]);
            std::vector<double> r;
            for (double v; row >> v;) r.push_back(v);
            rows.push_back(r);
        }
        return rows;
    }
    static double Labelled(const std::string& text, const std::string& label)
    {
        const auto at = text.find(label + "\t");
        return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size() + 1);
    }
};

}  // namespace

TEST_F(CVRun, DcPointsJoinTheIVCurveAndTheCapacitanceIsPositive)
{
    ASSERT_EQ(Run("iv", true, false), 0);
    ASSERT_EQ(Run("cv", false, true), 0);
    ASSERT_EQ(Run("both", true, true), 0);
    const auto iv = Table(Read("iv.iv"));
    const auto cvOnly = Table(Read("cv.iv"));
    const auto both = Table(Read("both.iv"));
    ASSERT_EQ(iv.size(), 11u);
    ASSERT_EQ(cvOnly.size(), 11u);
    ASSERT_EQ(both.size(), 11u);   // one point per voltage
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_NEAR(cvOnly[i][0], iv[i][0], 1e-9) << i;
        // The same DC solution reached from the previous point: equal to the solver's tolerance.
        EXPECT_NEAR(cvOnly[i][1], iv[i][1], 1e-3 * std::fabs(iv[i][1]) + 1e-4) << i;
        EXPECT_EQ(both[i], iv[i]) << i;
    }
    const std::string a = Read("iv.iv"), b = Read("both.iv");
    for (const char* label : {"Voc =", "Jsc =", "FF ="}) EXPECT_EQ(Labelled(a, label), Labelled(b, label)) << label;
    const auto cv = Table(Read("cv.cv"));
    ASSERT_EQ(cv.size(), 11u);
    // Below the open-circuit voltage (0.87 V) the capacitance is positive and rises with forward
    // bias as the depletion region narrows and the junction floods. Far beyond it the conductance
    // is a thousand times omega C, and C keeps no digits worth a test.
    for (std::size_t i = 0; i < cv.size(); ++i) {
        ASSERT_GE(cv[i].size(), 3u);
        EXPECT_TRUE(std::isfinite(cv[i][1]) && std::isfinite(cv[i][2])) << cv[i][0];
        if (cv[i][0] > 0.8) continue;
        EXPECT_GT(cv[i][1], 0.0) << cv[i][0];   // C (nF/cm2)
        EXPECT_GT(cv[i][2], 0.0) << cv[i][0];   // G (S/cm2)
        if (i > 0) {
            EXPECT_GT(cv[i][1], cv[i - 1][1]) << cv[i][0];
        }
    }
}

// The small-signal profiles of the last C-V point, saved by a script: the total ac current (carriers
// and displacement) is the same at every point of the device, as the continuity of the total current
// requires, and it is the sum of its three parts. Before any small-signal solution the save is refused
// and writes no file.
TEST_F(CVRun, SavedAcProfilesCarryOneTotalCurrentThroughTheDevice)
{
    std::ofstream(dir / "early.script") << "save result.ac " << (dir / "early.ac").string()
                                        << "\nset quitscript.quitvorna\n";
    const std::string early = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                              OwnProgram(dir / "program") + "' '" + (dir / "early.script").string() + "' >/dev/null 2>&1";
    const int status = std::system(early.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(dir / "early.ac"));

    std::ofstream(dir / "ac.script") << "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                                        "action workingpoint.temperature 300\naction workingpoint.voltage 0\n"
                                        "action workingpoint.frequency 10000\naction dark\naction iv.doiv 0\n"
                                        "action cv.docv 1\naction cv.startV -0.2\naction cv.stopV 0.2\n"
                                        "action cv.increment 0.4\naction cv.points 2\naction cf.docf 0\n"
                                        "action qe.doqe 0\ncalculate\nsave result.ac "
                                     << (dir / "profiles.ac").string() << "\nset quitscript.quitvorna\n";
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                OwnProgram(dir / "program") + "' '" + (dir / "ac.script").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string text = Read("profiles.ac");
    ASSERT_NE(text.find("Calculation at actual frequency"), std::string::npos) << text.substr(0, 500);
    // The rows under the column line: i, x, then jn, jp, jdispl, j (real and imaginary parts, mA/cm2).
    std::istringstream in(text.substr(text.find('\n', text.find("jn.re(mA/cm2)")) + 1));
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::vector<double> r;
        for (double v; row >> v;) r.push_back(v);
        if (r.size() >= 10) rows.push_back(r);
    }
    ASSERT_GT(rows.size(), 20u);
    double scale = 0;
    for (const auto& r : rows) scale = std::max({scale, std::fabs(r[8]), std::fabs(r[9])});
    ASSERT_GT(scale, 0.0);
    // The capacitive (imaginary) part carries the current of this dark point; its in-phase part is
    // a thousand times smaller and is held only to the solver's residual, so only the sum rule is
    // asked of it.
    for (const auto& r : rows) {
        EXPECT_NEAR(r[9], rows.front()[9], 1e-5 * scale) << "x = " << r[1];
        for (int part = 0; part < 2; ++part)
            EXPECT_NEAR(r[2 + part] + r[4 + part] + r[6 + part], r[8 + part], 1e-5 * scale) << "x = " << r[1];
    }
}

// The one-sided silicon junction (tests/data/def), dark, at 100 Hz: the C-V sweep from -0.5 V to
// +0.1 V and the C-f sweeps at working points of -0.1 V and 0 V, from one script. A C-f sweep at
// a working point measures the capacitance the C-V sweep measures at that voltage: at 100 Hz and
// 1 kHz (far below every rate of the device) the two agree within 0.05 %. Solved on the mesh its
// own voltage steps left, the working point at -0.1 V was 0.4 % off.
TEST_F(CVRun, CfAtAWorkingPointGivesTheCapacitanceOfTheCVSweep)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\n"
      << "load definition " VORNA_TEST_DATA "/def/si_one_sided_junction.def\n"
      << "action workingpoint.temperature 300\naction dark\naction workingpoint.frequency 100\n"
      << "action iv.doiv 0\naction qe.doqe 0\n"
      << "action cv.docv 1\naction cv.startV -0.5\naction cv.stopV 0.1\naction cv.increment 0.1\naction cv.points 7\n"
      << "action cf.docf 1\naction cf.startf 100\naction cf.stopf 1000\naction cf.totalpoints 2\n";
    for (const char* V : {"-0.1", "0"})
        s << "action workingpoint.voltage " << V << "\ncalculate\n";
    s << "save result.cv " << (dir / "wp.cv").string() << "\nsave result.cf " << (dir / "wp.cf").string()
      << "\nset quitscript.quitvorna\n";
    std::ofstream(dir / "wp.script") << s.str();
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                OwnProgram(dir / "program") + "' '" + (dir / "wp.script").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto cv = Table(Read("wp.cv"));
    ASSERT_EQ(cv.size(), 7u);
    // One table per calculation: the working point's bias, then the rows under the column line.
    const std::string cf = Read("wp.cf");
    std::size_t at = 0;
    int tables = 0;
    while ((at = cf.find("Workpoint bias voltage", at)) != std::string::npos) {
        const double V = Labelled(cf.substr(at), "Workpoint bias voltage");
        std::istringstream in(cf.substr(cf.find('\n', cf.find("f(Hz)", at)) + 1));
        std::vector<std::vector<double>> rows;
        for (std::string line; std::getline(in, line) && rows.size() < 2;) {
            std::istringstream row(line);
            std::vector<double> r;
            for (double v; row >> v;) r.push_back(v);
            if (r.size() >= 2) rows.push_back(r);
        }
        ASSERT_EQ(rows.size(), 2u) << V;
        const auto point = std::find_if(cv.begin(), cv.end(), [&](const auto& r) { return std::fabs(r[0] - V) < 1e-6; });
        ASSERT_NE(point, cv.end()) << V;
        for (const auto& r : rows) EXPECT_NEAR(r[1] / (*point)[1], 1.0, 5e-4) << V << " V, " << r[0] << " Hz";
        ++tables;
        ++at;
    }
    EXPECT_EQ(tables, 2);
}
