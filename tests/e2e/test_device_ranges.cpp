// VORNA - one-dimensional thin-film device simulator
// Devices at the edges of the temperature and voltage ranges run headless to the end, exit 0: a
// p/n+ silicon cell at 200 K, dark and lit (its equilibrium used to fail); the shipped silicon
// cell in the dark to 12 V reverse (cut near 355 kT/q, where the product of two carrier variables
// left the range of doubles); a CdTe cell with a 1 eV back-contact barrier lit on the adaptive
// mesh (its short circuit is reached by ramping up the light). Every row is judged by current
// continuity: the terminal current equals the recombination less the generation summed over the
// device.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kShippedSilicon = std::string(VORNA_SOURCE_DIR) + "/data/def/Si_pn_homojunction.def";
const std::string kSilicon200K = std::string(VORNA_TEST_DATA) + "/def/si_200K.def";
const std::string kBackBarrier = std::string(VORNA_TEST_DATA) + "/def/back_barrier_cdte.def";
const std::string kSun = "action light\naction spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n";

struct Case {
    const char* name;
    const std::string* definition;
    double temperature;  // K
    bool lit;
    double start, stop;  // V
    int points;
    double within;       // of the balance, relative to the largest of jtot, j_total_rec, j_total_gen
};

// Both cells count the current positive into the left contact: jtot = j_total_rec - j_total_gen.
const Case kCases[] = {
    {"si_200K_dark", &kSilicon200K, 200.0, false, -0.5, 0.8, 27, 1e-4},
    {"si_200K_light", &kSilicon200K, 200.0, true, -0.5, 0.8, 27, 1e-4},
    {"reverse_bias", &kShippedSilicon, 300.0, false, -12.0, 0.0, 25, 1e-4},
    {"back_barrier_cdte_light", &kBackBarrier, 300.0, true, -1.0, 0.9, 39, 1e-3},
};

}  // namespace

class DeviceRanges : public WorkingFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DeviceRanges, EveryPointRunsAndIsInBalance)
{
    const Case& c = GetParam();
    const fs::path folder = dir / c.name;
    fs::create_directories(folder);
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition " << *c.definition
      << "\nclear action\naction workingpoint.temperature " << c.temperature << "\naction workingpoint.voltage 0\n"
      << (c.lit ? kSun : std::string("action dark\n")) << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
      << "action iv.doiv 1\naction iv.startV " << c.start << "\naction iv.stopV " << c.stop << "\naction iv.points "
      << c.points << "\ncalculate\nsave result.iv " << c.name << ".iv\nset quitscript.quitvorna\n";
    const fs::path script = folder / "run.script";
    std::ofstream(script) << s.str();
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                OwnProgram(dir / "program") + "' '" + script.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = ReadFile(folder / "VORNAErrorLogFile.log");
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    // A sweep that starts from 0 V writes its rows in the order it takes them: by voltage here.
    auto rows = Table(ReadFile(dir / "program" / "results" / (std::string(c.name) + ".iv")));
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), std::size_t(c.points)) << log;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        ASSERT_GE(r.size(), 4u);
        EXPECT_NEAR(r[0], c.start + (c.stop - c.start) * double(i) / (c.points - 1), 1e-9);
        const double largest = std::max({std::fabs(r[1]), std::fabs(r[2]), std::fabs(r[3])});
        EXPECT_NEAR(r[1], r[2] - r[3], c.within * largest)
            << "at " << r[0] << " V: jtot " << r[1] << ", j_total_rec " << r[2] << ", j_total_gen " << r[3];
    }
    // In the dark the current follows the bias: it grows with the forward bias and with the depletion
    // width in reverse, so it rises with the voltage at every step.
    if (!c.lit) {
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i][1], rows[i - 1][1]) << rows[i][0] << " V";
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, DeviceRanges, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
