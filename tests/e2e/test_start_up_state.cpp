// What a run starts from when its script says nothing: both working points dark. A script that names
// neither `action dark` nor `action light` calculates its cell without light, and the action list it
// saves says so for both working points.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

class StartUpState : public ScriptRunTest {};

// The total current density (second column) of each number row of an I-V result file.
std::vector<std::pair<double, double>> CurrentRows(const std::string& file)
{
    std::vector<std::pair<double, double>> rows;
    std::istringstream lines(file);
    for (std::string l; std::getline(lines, l);) {
        std::istringstream numbers(l);
        double v = 0.0, j = 0.0;
        if (numbers >> v >> j) rows.emplace_back(v, j);
    }
    return rows;
}

// The shipped CdTe cell's I-V from 0 to 0.4 V in 3 points and nothing else, after `light` (the
// lines that set the light, if any), its result and action list saved.
std::string ShortSweep(const std::string& light)
{
    return "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n" + light +
           "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.4\naction iv.points 3\n"
           "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
           "save result.iv startup.iv\nsave setting.action startup.act\n";
}

TEST_F(StartUpState, AScriptWithoutDarkOrLightRunsDark)
{
    ASSERT_EQ(run(ShortSweep("")), 0)
        << log;
    const std::string iv = ReadFile(dir / "program" / "results" / "startup.iv");
    EXPECT_NE(iv.find("Calculation in dark"), std::string::npos) << iv;
    // In the dark at 0 V the cell is in equilibrium: no current flows; forward bias drives one.
    const auto rows = CurrentRows(iv);
    ASSERT_EQ(rows.size(), 3u) << iv;
    EXPECT_EQ(rows[0].first, 0.0);
    EXPECT_EQ(rows[0].second, 0.0);
    EXPECT_GT(rows[2].second, 0.0);
    const std::string actions = ReadFile(dir / "program" / "def" / "startup.act");
    EXPECT_NE(actions.find("\ndark :  1\n"), std::string::npos) << actions;
    EXPECT_NE(actions.find("\nSecondworkpoint dark :  1\n"), std::string::npos) << actions;
}

// The lit run is asked for by name, and then the same cell gives a short-circuit current.
TEST_F(StartUpState, ActionLightLightsTheCell)
{
    ASSERT_EQ(run(ShortSweep("action light\n")), 0)
        << log;
    const std::string iv = ReadFile(dir / "program" / "results" / "startup.iv");
    EXPECT_EQ(iv.find("Calculation in dark"), std::string::npos) << iv;
    const auto rows = CurrentRows(iv);
    ASSERT_FALSE(rows.empty()) << iv;
    // Under light the cell generates: the current at 0 V runs against the forward current.
    EXPECT_LT(rows[0].second, 0.0);
    const std::string actions = ReadFile(dir / "program" / "def" / "startup.act");
    EXPECT_NE(actions.find("\ndark :  0\n"), std::string::npos) << actions;
}

} // namespace
