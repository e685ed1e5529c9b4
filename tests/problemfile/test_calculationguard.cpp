// While a calculation runs (also inside its pause) the committed device must not change under
// it: loading, a new problem and the set-problem dialog are refused with a report.
#include <gtest/gtest.h>

#include "app/problem_commands.h"
#include "app/runstate.h"
#include "deffixtures.h"
#include "problemfile/lifecycle.h"
#include "model/globals.h"

namespace {

using namespace deftest;

class CalculationGuardTest : public DefFileTest {
protected:
    void TearDown() override {
        CalculationInProgress = 0;
        DefFileTest::TearDown();
    }
};

TEST_F(CalculationGuardTest, ProblemCommandsAreRefusedWhileACalculationRuns) {
    InputParameters set = GradedFixture();
    const std::string path = Write(set, DefWriterKind::SaveProblem);
    popups_.clear();
    InitialiseCellDefinition(zonnecel);
    zonnecel.numberOfLayers = 2;
    zonnecel.layer[0].name = "running";
    current_cell = zonnecel;
    wp.problemname = "running.def";

    CalculationInProgress = 1;
    EXPECT_EQ(Laad_data_uit_file(0, 0, EVENT_COMMIT, const_cast<char*>(path.c_str()), 0, 0), 0);
    EXPECT_EQ(CreateNewProblem(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    current_cell.numberOfLayers = 1;   // an edit that set problem would commit
    EXPECT_EQ(SetProblem(0, 0, EVENT_COMMIT, nullptr, 0, -1), 0);

    EXPECT_EQ(zonnecel.numberOfLayers, 2);
    EXPECT_EQ(zonnecel.layer[0].name, "running");
    EXPECT_EQ(wp.problemname, "running.def");
    int refusals = 0;
    for (const auto& p : popups_) refusals += p.title == "Calculation in progress";
    EXPECT_EQ(refusals, 3);
}

}  // namespace
