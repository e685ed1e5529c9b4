// The exit status of a command-line script after a calculation: it tells whether the calculation
// reached its working point and whether its I-V sweep ran to its end, not only whether a sweep
// made points.
#include "script_fixture.h"

using namespace scripttest;

namespace {

void RunCommandLine(std::vector<std::string> words)
{
    words.insert(words.begin(), "vorna");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Each stands for a run of the program of its own, which starts with nothing gone wrong.
    ResetWorstOutcome();
    ProcessCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST_F(ScriptTest, CalculationWithoutSweepsFailsTheRunWhenItsWorkingPointFails)
{
    const std::string def = read(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    write("def/cell.def", def);
    struct Case {
        const char* light;
        int status;
    };
    // In the dark at 0 V the working point is the equilibrium: it succeeds. Under light it cannot be
    // reached here (no spectrum file in the folder, no DC solver installed in this test program).
    for (const Case c : {Case{"darkroom", VORNA_EXIT_SUCCESS}, Case{"light", VORNA_EXIT_CALCULATION_FAILED}}) {
        reports.clear();
        ClearDataList();
        write("script/calc.script", std::string("action ") + c.light +
                                        "\naction workingpoint.voltage 0\naction iv.doiv 0\naction cv.docv 0\n"
                                        "action cf.docf 0\naction qe.doqe 0\ncalculate\n");
        RunCommandLine({"calc.script", "cell.def"});
        EXPECT_EQ(WorstOutcome(), c.status) << c.light << "\n" << allReports();
    }
}

}  // namespace
