// The console of a headless run: what the panels would show, one line for every stage that ends and one
// progress line per sweep (points done, voltage, mesh size), and none of Qt's notices about the platform.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class HeadlessConsole : public WorkingFolderTest {
protected:
    std::string out, err;

    // The shipped cell under the standard spectrum at a working point, then an I-V sweep from 0 V to
    // `stop` in `points` points, run offscreen with standard output and error into files (not a
    // terminal), and without XDG_RUNTIME_DIR, which Qt would otherwise remark on.
    int Run(double workingPoint, double stop, int points)
    {
        std::ostringstream script;
        script << "set errorhandling.overwritefile\n"
               << "load definition CdTe_SnO2_CdS_CdTe.def\n"
               << "action workingpoint.temperature 300\n"
               << "action workingpoint.voltage " << workingPoint << "\n"
               << "action light\naction spectrumfile AM1_5G 1 sun.spe\naction intensity.ND 0\n"
               << "action illumination.fromright\naction iv.doiv 1\naction iv.startV 0\n"
               << "action iv.stopV " << stop << "\naction iv.increment " << stop / (points - 1) << "\n"
               << "action iv.points " << points << "\n"
               << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
               << "calculate\n"
               << "save graph.eb.energybands " << (dir / "bands.png").string() << "\n"
               << "set quitscript.quitvorna\n";
        std::ofstream(dir / "run.script") << script.str();
        const std::string command = "cd '" + dir.string() +
                                    "' && env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / "run.script").string() + "' >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        out = ReadFile(dir / "out.txt");
        err = ReadFile(dir / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(HeadlessConsole, OneLinePerStageAndOneProgressLinePerSweep)
{
    struct Case {
        const char* what;
        double workingPoint, stop;
        int points;
        std::vector<std::string> lines;   // regular expressions, one per line, in order
    };
    const std::string sweep = R"(I\(V\): (\d+) of (\d+) points, V = (-?\d+\.\d{3}) Volt, (\d+) mesh points)";
    // What the sweep takes, said before the calculation starts.
    const std::string setting = R"(I-V: (\d+) points from -?[\d.]+ to -?[\d.]+ V, step [\d.]+ V)";
    const Case cases[] = {
        {"a sweep from a working point under bias", 0.5, 1.0, 21,
         {setting, R"(equilibrium V = 0\.000 Volt)", R"(short circuit V = 0\.000 Volt)",
          R"(working point V = 0\.500 Volt)", sweep}},
        // Far beyond what the solver follows in 1 V steps: the sweep is cut by a convergence failure.
        {"a sweep cut by a convergence failure", 0.0, -30.0, 31,
         {setting, R"(equilibrium V = 0\.000 Volt)", R"(short circuit V = 0\.000 Volt)", sweep,
          R"(I\(V\) stopped at V = -?\d+\.\d{3} Volt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Run(c.workingPoint, c.stop, c.points), -1);
        const std::vector<std::string> lines = Lines(out);
        ASSERT_EQ(lines.size(), c.lines.size()) << out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i];
        // The progress line of the sweep: what it did, where it ended and on how many mesh points.
        std::smatch m;
        const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("I(V):", 0) == 0; });
        ASSERT_NE(at, lines.end());
        ASSERT_TRUE(std::regex_match(*at, m, std::regex(sweep)));
        EXPECT_EQ(std::stoi(m[2]), c.points);
        std::smatch said;
        ASSERT_TRUE(std::regex_match(lines[0], said, std::regex(setting))) << lines[0];
        EXPECT_EQ(std::stoi(said[1]), c.points);
        const int done = std::stoi(m[1]);
        if (c.stop > 0) {
            EXPECT_EQ(done, c.points);
            EXPECT_EQ(m[3].str(), "1.000");
        } else {
            EXPECT_GE(done, 1);
            EXPECT_LT(done, c.points);
        }
        EXPECT_GT(std::stoi(m[4]), 10);
        // Qt's notices about the platform are not the user's business; the picture was still taken.
        EXPECT_EQ(err.find("XDG_RUNTIME_DIR"), std::string::npos) << err;
        EXPECT_EQ(err.find("propagateSizeHints"), std::string::npos) << err;
        EXPECT_GT(fs::file_size(dir / "bands.png"), 1000u);
    }
}

}  // namespace
