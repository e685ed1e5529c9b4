// VORNA - one-dimensional thin-film device simulator
// Far into reverse bias the capacitance of the shipped silicon cell (an abrupt n+/p junction, p-type
// 1e16 /cm3 under an n-type 1e18 /cm3 emitter, uniform) is the depletion capacitance of the abrupt
// junction, C = sqrt(q eps N / (2 (Vbi - V - 2kT/q))) with N = NA ND / (NA + ND): the depletion edge
// moves through the base, and the capacitance and the apparent doping follow it only where the mesh
// keeps points at the edge while the potential across the depletion region grows past what a mesh
// of 1000 points can cut at the largest neighbour ratio.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/result_table.h"
#include "../common/working_folder.h"

namespace {

// The shipped cell's base and emitter, at 300 K.
constexpr double kQ = 1.602176634e-19;       // C
constexpr double kEps = 11.9 * 8.8541878128e-12;   // F/m
constexpr double kNA = 1e22, kND = 1e24;     // /m^3
constexpr double kNc = 2.8e25, kNv = 1.04e25;   // /m^3
constexpr double kEg = 1.12;                 // eV
constexpr double kKT = 8.617333262e-5 * 300.0;   // eV

double BuiltIn()
{
    const double ni2 = kNc * kNv * std::exp(-kEg / kKT);
    return kKT * std::log(kNA * kND / ni2);
}

double Neff() { return kNA * kND / (kNA + kND); }

// nF/cm2 at the voltage V applied to the p side.
double DepletionCapacitance(double V)
{
    const double c = std::sqrt(kQ * kEps * Neff() / (2.0 * (BuiltIn() - V - 2.0 * kKT)));   // F/m^2
    return c * 1e5;
}

}  // namespace

class ReverseCapacitance : public WorkingFolderTest {
protected:
    int Run(const std::string& lines, std::string& cv)
    {
        std::ofstream(dir / "run.script") << "set errorhandling.overwritefile\nload definition Si_pn_homojunction.def\n"
                                          << "action workingpoint.temperature 300\naction workingpoint.voltage 0\n"
                                          << "action dark\naction iv.doiv 0\naction cf.docf 0\naction qe.doqe 0\n"
                                          << "action cv.docv 1\naction cv.startV 0\naction cv.stopV -17\n"
                                          << "action cv.increment 1\n"
                                          << lines << "calculate\nsave result.cv " << (dir / "run.cv").string()
                                          << "\nset quitscript.quitvorna\n";
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                    OwnProgram(dir / "program") + "' '" + (dir / "run.script").string() +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        cv = ReadFile(dir / "run.cv");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// On the default mesh and on the finest, from -3 V (where the depletion approximation holds within
// 0.1 %) to -17 V (some 680 kT/q across the junction): the capacitance within 0.2 % of the abrupt
// junction's and the apparent doping within 2 % of N.
TEST_F(ReverseCapacitance, FollowsTheAbruptJunctionOnEveryMesh)
{
    for (const char* mesh : {"", "set numerical.recalculate_mesh.max_ratio 1.1\n"}) {
        SCOPED_TRACE(*mesh ? mesh : "default mesh");
        std::string cv;
        ASSERT_EQ(Run(mesh, cv), 0);
        const std::vector<std::vector<double>> rows = Table(cv);
        ASSERT_EQ(rows.size(), 18u) << cv;
        int judged = 0;
        for (const std::vector<double>& r : rows) {
            ASSERT_GE(r.size(), 5u);
            const double V = r[0];
            if (V > -3.0 + 1e-9) continue;
            ++judged;
            EXPECT_NEAR(r[1] / DepletionCapacitance(V), 1.0, 2e-3) << "V = " << V;
            EXPECT_NEAR(r[4] * 1e6 / Neff(), 1.0, 2e-2) << "V = " << V;   // Napp in /cm3
        }
        EXPECT_EQ(judged, 15);
    }
}
