// VORNA - one-dimensional thin-film device simulator
// A tunnelling junction on the mesh the guide gives it. The mesh is refined where the potential,
// the quasi-Fermi levels, the optical generation and the recombination change, not where carriers
// tunnel between the bands; the band-to-band current is summed over energy slices as wide as the
// band's step between neighbouring points, so it follows how finely the junction is cut. The
// guide's setting for such a junction, the largest neighbour ratio 1.2, gives a Zener diode's lit
// I-V that of the finest mesh (ratio 1.1) within 1 % at every row from 3 V reverse to 0.5 V
// forward, where the tunnel current is a thousand times the photocurrent. (The default ratio, 1.6,
// lies up to 9.5 % away, and 1.3 up to 2.5 %.)
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kZener = std::string(VORNA_TEST_DATA) + "/def/zener_si.def";

class TunnellingMesh : public WorkingFolderTest {};

TEST_F(TunnellingMesh, AZenerDiodesLitCurrentAtTheGuidesRatioIsThatOfTheFinestMesh)
{
    const std::string program = OwnProgram(dir / "program");
    const fs::path script = dir / "zener.script";
    std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << kZener
                          << "\naction workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
                             "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction cv.docv 0\n"
                             "action cf.docf 0\naction qe.doqe 0\naction iv.doiv 1\naction iv.startV -3\n"
                             "action iv.stopV 0.5\naction iv.points 36\n"
                             "set numerical.recalculate_mesh.max_ratio 1.2\ncalculate\nsave result.iv zener_12.iv\n"
                             "clear simulations\n"
                             "set numerical.recalculate_mesh.max_ratio 1.1\ncalculate\nsave result.iv zener_11.iv\n"
                             "set quitscript.quitvorna\n";
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + program +
                                "' '" + script.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "VORNAErrorLogFile.log");

    const auto guide = Table(ReadFile(dir / "program" / "results" / "zener_12.iv"));
    const auto finest = Table(ReadFile(dir / "program" / "results" / "zener_11.iv"));
    ASSERT_EQ(guide.size(), 36u);
    ASSERT_EQ(finest.size(), 36u);
    for (std::size_t k = 0; k < guide.size(); ++k) {
        ASSERT_GE(guide[k].size(), 2u);
        ASSERT_GE(finest[k].size(), 2u);
        ASSERT_DOUBLE_EQ(guide[k][0], finest[k][0]);
        EXPECT_NEAR(guide[k][1], finest[k][1], 0.01 * std::fabs(finest[k][1])) << "at " << finest[k][0] << " V";
    }
    // At 3 V reverse the tunnel current carries the junction (mA/cm2; the photocurrent is some 8).
    EXPECT_NEAR(finest.front()[0], -3.0, 1e-9);
    EXPECT_LT(finest.front()[1], -1e4);
}

}  // namespace
