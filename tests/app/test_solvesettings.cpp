// What the panels and the shell's switches say reaches the solve itself: the settings a stage hands
// the solver are checked where the solver reads them, in the calculation parameters of the state it
// is given, not in the panels or the globals they pass through.
#include <fstream>
#include <sstream>
#include <string>

#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "results/currents.h"
#include "shell_fixture.h"

namespace {

// What the solver was handed at its first solve under light.
struct Seen {
    int solves = 0;
    SolveSettings settings;
    ConvergenceParameters convergence;
};
Seen& seen()
{
    static Seen s;
    return s;
}

class SolveSettingsReachTheSolver : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
        seen() = Seen{};
        // The solve under light records what it was given and fails, which ends the pass early.
        calculationServices.onder_belichting = [](CalculationVariables& cv) -> SolveReport {
            if (seen().solves++ == 0) {
                seen().settings = cv.cp->settings;
                seen().convergence = cv.cp->convergence;
            }
            runOutcome.CONVERGENTIEFALING = 1;
            return {};
        };
    }
    void TearDown() override
    {
        MIS_mode = 0;
        versieschatting = 0;
        calculation_of_current = 1;
        StartedShell::TearDown();
    }
};

}  // namespace

TEST_F(SolveSettingsReachTheSolver, NumericalPanelWorkingPointAndSwitches)
{
    const int n = PanelHandle(PanelId::numerical), a = PanelHandle(PanelId::actie);
    // The numerical record holds the settings; the panel only shows it, so a stale control is not taken.
    ConvergenceParameters& given = parameterset1.conv;
    given.recalculateMesh = 1;
    given.maxMeshChanges = 7;
    given.maxNeighbourRatio = 1.45;
    given.minNeighbourRatio = 1.02;
    given.generationLimit = 2.5;
    given.recombinationLimit = 0.004;
    given.tunnelEnergyLimit = 3.5;
    SetCtrlVal(n, PANEL_NUMERICAL_MAXRATIO, 2.9);
    SetCtrlVal(n, PANEL_NUMERICAL_TUNNELENERGYLIMIT, 9.0);
    // The working point of the action panel, in the panel's units.
    SimulateCommit(a, PANEL_ACTIE_DARK, 0);
    SimulateCommit(a, PANEL_ACTIE_TEMPERATURE, 310.0);
    SimulateCommit(a, PANEL_ACTIE_SHUNTON, 1);
    SimulateCommit(a, PANEL_ACTIE_GSH, 2e-4);   // S/cm2
    SimulateCommit(a, PANEL_ACTIE_SERIESON, 1);
    SimulateCommit(a, PANEL_ACTIE_RS, 3.0);     // Ohm cm2
    versieschatting = 20;
    calculation_of_current = 2;

    calculate(nullptr, nullptr, 0);

    ASSERT_GE(seen().solves, 1);
    const ConvergenceParameters& c = seen().convergence;
    EXPECT_EQ(c.recalculateMesh, 1);
    EXPECT_EQ(c.maxMeshChanges, 7);
    EXPECT_DOUBLE_EQ(c.maxNeighbourRatio, 1.45);
    EXPECT_DOUBLE_EQ(c.minNeighbourRatio, 1.02);
    EXPECT_DOUBLE_EQ(c.generationLimit, 2.5);
    EXPECT_DOUBLE_EQ(c.recombinationLimit, 0.004);
    EXPECT_DOUBLE_EQ(c.tunnelEnergyLimit, 3.5);
    const SolveSettings& s = seen().settings;
    EXPECT_EQ(s.workPoint.dark, 0);
    EXPECT_DOUBLE_EQ(s.workPoint.temperature, 310.0);
    // 1 S/cm2 is 1e4 S/m2 and 1 Ohm cm2 is 1e-4 Ohm m2: the units the point currents compute with.
    EXPECT_EQ(s.workPoint.shuntOn, 1);
    EXPECT_DOUBLE_EQ(s.workPoint.shuntConductance, 2.0);
    EXPECT_EQ(s.workPoint.seriesResistanceOn, 1);
    EXPECT_DOUBLE_EQ(s.workPoint.seriesResistance, 3e-4);
    EXPECT_EQ(s.estimateVersion, 20);
    EXPECT_EQ(s.currentPlacement, 2);
    EXPECT_EQ(s.misMode, 0);
    // The device the grading laws are evaluated on is the committed input, and the stage is bounded.
    EXPECT_EQ(s.device, &parameterset1.cellParas);
    EXPECT_DOUBLE_EQ(s.timeLimit, kStageTimeLimit);
    // The calculation parameters were built at the working point's temperature.
    EXPECT_NEAR(parameterset3.kT, 0.0259 * 310.0 / 300.0, 1e-12);
}

TEST_F(SolveSettingsReachTheSolver, ADarkWorkingPointSolvesNothingUnderLight)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 1);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.0);
    calculate(nullptr, nullptr, 0);
    EXPECT_EQ(seen().solves, 0);
    EXPECT_EQ(parameterset3.settings.workPoint.dark, 1);
    // The equilibrium was solved for real and its stage flag follows its report.
    EXPECT_EQ(runOutcome.EquilibriumConvergenceFailure, 0);
}

// The working point a definition file carries reaches the solve in the solver's units: the file
// gives Rs in Ohm m2 and Gsh in S/m2, the action panel shows them in Ohm cm2 and S/cm2, and the
// stage reads them back from there.
TEST_F(SolveSettingsReachTheSolver, WorkingPointOfTheDefinitionFileReachesTheSolve)
{
    std::ifstream in(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    std::stringstream shipped;
    shipped << in.rdbuf();
    std::string text = shipped.str();
    const std::string point = "\nworking point\n";
    const size_t at = text.find(point);
    ASSERT_NE(at, std::string::npos);
    text = text.substr(0, at) + point +
           "\nilluminated from : left\n"
           "internal Rfront :   0.25000000\n"
           "internal Tfront :  7.5000e-01\n"
           "Series resistance :  1 (1: Rs enabled; 0: Rs disabled)\n"
           "Rs [Ohm.m2] :   5.000000e-04\n"
           "Shunt conductance :  1 (1: Gsh enabled; 0: Gsh disabled)\n"
           "Gsh [S/m2] :   1.000000e+01\n";
    const std::string path = (dir / "resistances.def").string();
    std::ofstream(path) << text;
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(path.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);

    calculate(nullptr, nullptr, 0);

    ASSERT_GE(seen().solves, 1);
    const SolveSettings& s = seen().settings;
    EXPECT_EQ(s.workPoint.seriesResistanceOn, 1);
    EXPECT_DOUBLE_EQ(s.workPoint.seriesResistance, 5e-4);
    EXPECT_EQ(s.workPoint.shuntOn, 1);
    EXPECT_DOUBLE_EQ(s.workPoint.shuntConductance, 10.0);
    EXPECT_DOUBLE_EQ(s.frontReflection, 0.25);
    EXPECT_EQ(s.workPoint.illuminatedFrom, 0);
}
