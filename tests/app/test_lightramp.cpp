// The short circuit on a fixed mesh walks the light up from a tiny fraction; a step that fails is
// taken again from the last state solved in halves of its logarithm, a few times at most; where a
// share of weak light fails, the short circuit is sought from forward bias; a ramp that fails on the
// way must not leave the device's generation at that fraction. A spectrum the program refuses
// ends the pass before any solve. The snapshot of the working problem is a deep copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/panels.h"
#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "model/generation_record.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "shell_fixture.h"
#include "model/calcrecords.h"
#include "app/solvestage.h"
#include "results/currents.h"
#include "solver/steady_state.h"
#include "model/globals.h"

namespace fs = std::filesystem;

namespace {

// What the stand-in solver saw: the generation at the middle of the mesh, one entry per solve.
std::vector<double> seenGeneration;
std::vector<double> seenTermination;  // of the potential, kT
std::vector<double> seenVoltage;      // V of the state solved, the solver's sign
std::vector<double> seenCurrent;      // mA/cm2, the current of the state handed to a solve at forward bias
int failAtSolve = -1;   // 1-based; -1 never
int failFromSolve = -1; // this solve and every one after it fail; -1 none
int lastFailing = 1 << 30;  // the first solve after failFromSolve that no longer fails

class LightRampTest : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
        seenGeneration.clear();
        failAtSolve = -1;
        failFromSolve = -1;
        lastFailing = 1 << 30;
        calculationServices.onder_belichting = [](CalculationVariables& cv) -> SolveReport {
            seenGeneration.push_back(cv.gp->totalGeneration[cv.mesh.n_points / 2]);
            seenTermination.push_back(cv.cp->convergence.termination_psi);
            seenVoltage.push_back(cv.V);
            if (cv.V != 0.0) {
                extraheer_stroom(&cv, 0);
                seenCurrent.push_back(cv.current);
            }
            const int solve = int(seenGeneration.size());
            const bool fail =
                solve == failAtSolve || (failFromSolve > 0 && solve >= failFromSolve && solve < lastFailing);
            runOutcome.CONVERGENTIEFALING = fail ? 1 : 0;
            cv.iter_total = fail ? -1 : 1;
            return {};
        };
        SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 0);   // the light ramp
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.0);
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
            SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
    }
};

TEST_F(LightRampTest, StepsGoFromATinyFractionToTheFullLightAndAFailureRestoresIt)
{
    struct Case {
        int steps;             // asked on the panel
        int fail;              // the one solve that fails, -1 none
        int failFrom, failTo;  // every solve from failFrom (-1 none) before failTo fails
        std::vector<double> shares;  // log10 of the share of the light of each solve
        std::string loose;     // per solve: 1 where it is solved at the looser terminations
        std::string forward;   // per solve: + where the state is at forward bias, 0 at 0 V
        int result;            // of the pass
    };
    // A failed step short of the full light is taken again at terminations of 1e-2 kT (a state only
    // the next step starts from), and the shares after it short of the full light at once so; where
    // that fails too, halfway (in the logarithm) between the last share solved and the one that
    // failed, four times running at most. The step from the dark state is not cut, nor is the full
    // light loosened. Before the first cut of a share of weak light, the short circuit is sought
    // from forward bias once: the equilibrium walked forward in the dark (by the solver, unseen
    // here), a ramp of its own there, and the lit walk back to 0 V. Where that ramp fails too, the
    // ramp at 0 V goes on from its last state.
    constexpr int never = 1 << 30;
    const std::vector<Case> cases{
        {0, -1, -1, never, {-10, 0}, "00", "00", 0},
        {1, -1, -1, never, {-10, 0}, "00", "00", 0},
        {2, -1, -1, never, {-10, 0}, "00", "00", 0},
        {3, -1, -1, never, {-10, -5, 0}, "000", "000", 0},
        {5, -1, -1, never, {-10, -7.5, -5, -2.5, 0}, "00000", "00000", 0},
        {5, 3, -1, never, {-10, -7.5, -5, -5, -2.5, 0}, "000110", "000000", 0},
        {5, 5, -1, never, {-10, -7.5, -5, -2.5, 0, -1.25, 0}, "0000000", "0000000", 0},
        {5, -1, 3, 5, {-10, -7.5, -5, -5, -10, -7.5, -5, -2.5, 0}, "000100000", "0000+++++", 0},
        {5, -1, 3, never,
         {-10, -7.5, -5, -5, -10, -6.25, -6.25, -6.875, -6.875, -7.1875, -7.1875, -7.34375, -7.34375},
         "0001001010101", "0000+00000000", -1},
        {3, 1, -1, never, {-10}, "0", "0", -1},
    };
    for (const Case& c : cases) {
        seenGeneration.clear();
        seenTermination.clear();
        seenVoltage.clear();
        seenCurrent.clear();
        failAtSolve = c.fail;
        failFromSolve = c.failFrom;
        lastFailing = c.failTo;
        wp.steps = c.steps;   // below 2 only from code: the panel and scripts refuse it
        workpointFromPreviousBatch = 0;   // a new single shot, as the dispatcher starts it
        const int result = calculate(nullptr, nullptr, 0);
        std::string what = "steps " + std::to_string(c.steps) + " fail " + std::to_string(c.fail) + " from " +
                           std::to_string(c.failFrom) + " to " + std::to_string(c.failTo);
        std::string told;
        for (auto& p : popups) told += "\n" + p.title + ": " + p.message;
        what += told;
        popups.clear();
        EXPECT_EQ(result, c.result) << what;
        ASSERT_EQ(seenGeneration.size(), c.shares.size()) << what;
        // The full generation of the device, computed before the ramp, is where the ramp ends.
        const double full = generatieparameters.totalGeneration[currentCalcVars.mesh.n_points / 2];
        ASSERT_GT(full, 0.0) << what;
        for (std::size_t k = 0; k < seenGeneration.size(); ++k)
            EXPECT_NEAR(std::log10(seenGeneration[k] / full), c.shares[k], 1e-9) << what << "\nsolve " << k + 1;
        const double given = parameterset3.convergence.termination_psi;
        ASSERT_EQ(seenTermination.size(), c.loose.size()) << what;
        for (std::size_t k = 0; k < c.loose.size(); ++k)
            EXPECT_EQ(seenTermination[k], c.loose[k] == '1' ? std::max(given, 1e-2) : given) << what << "\nsolve " << k + 1;
        EXPECT_EQ(parameterset3.convergence.termination_psi, given) << what;
        ASSERT_EQ(seenVoltage.size(), c.forward.size()) << what;
        for (std::size_t k = 0; k < c.forward.size(); ++k) {
            if (c.forward[k] == '0')
                EXPECT_EQ(seenVoltage[k], 0.0) << what << "\nsolve " << k + 1;
            else
                EXPECT_GT(seenVoltage[k] * zonnecel.voltageSign, 0.0) << what << "\nsolve " << k + 1;
        }
        // The dark walk forward ends where the diode's own current is 1e-2 of the light's ideal
        // current at least.
        const double ideal = generatieparameters.idealLightCurrent;
        ASSERT_GT(ideal, 0.0) << what;
        if (!seenCurrent.empty()) EXPECT_GE(std::fabs(seenCurrent.front()), 1e-2 * ideal) << what;
        if (c.result == 0) {
            // The short circuit stored is the full light's at 0 V, wherever the ramp reached it: where
            // it came back from forward bias, the solver's own state, which delivers a current the
            // light generates (against the diode's forward current), below its ideal current.
            EXPECT_EQ(kortsluitcv.V, 0.0) << what;
            EXPECT_EQ(runOutcome.ShortCircuitConvergenceFailure, 0) << what;
            if (!seenCurrent.empty()) {
                EXPECT_LT(runOutcome.JShortCircuit * seenCurrent.front(), 0.0) << what;
                EXPECT_LT(std::fabs(runOutcome.JShortCircuit), ideal) << what;
            }
            continue;
        }
        EXPECT_EQ(runOutcome.ShortCircuitConvergenceFailure, 1) << what;
        // The failure the stage tells is the ramp's at 0 V, however the way from forward bias failed,
        // and says how far the light went: from the second step on, the last share solved.
        const std::string& failure = runOutcome.lastFailure;
        if (c.shares.size() > 1)
            EXPECT_EQ(failure.find("The light ramp solved the device up to 3.16e-08 of the light and failed at 4.53e-08"),
                      0u)
                << what;
        else
            EXPECT_NE(failure.find("The light ramp failed at its first share of the light, 1.00e-10."), std::string::npos)
                << what;
    }
    lastFailing = 1 << 30;
}

// On an adaptive mesh the short circuit is solved at the full light first. Where a light ramp can
// follow, that first solve is the ladder's first stage alone: the ways that take a failed solve
// further would start from the dark, a jump the ramp makes in short steps. Only where the ramp fails
// too is the full light taken further from the dark by the whole ladder, whose state stands where
// it solves; where it fails as well, the ramp's failure is the pass's.
TEST_F(LightRampTest, OnAnAdaptiveMeshTheRampGoesBeforeTheLaddersLaterWays)
{
    static std::vector<bool> firstStageOnly;  // per solve: under the hold
    calculationServices.onder_belichting = [](CalculationVariables& cv) -> SolveReport {
        seenGeneration.push_back(cv.gp->totalGeneration[cv.mesh.n_points / 2]);
        firstStageOnly.push_back(cv.cp->holds.on(SolveHold::FirstStageOnly));
        const int solve = int(seenGeneration.size());
        const bool fail = solve == failAtSolve || (failFromSolve > 0 && solve >= failFromSolve && solve < lastFailing);
        runOutcome.CONVERGENTIEFALING = fail ? 1 : 0;
        cv.iter_total = fail ? -1 : 1;
        return {};
    };
    SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 1);
    struct Case {
        int fail, failFrom, failTo;  // the one solve that fails; every one from failFrom before failTo
        int solves;
        int result;  // of the pass
    };
    // With three steps the ramp solves at 1e-10, 1e-5 and the full light; where its full step fails,
    // it is taken again in parts (ten solves). The ladder's later ways from the dark come last.
    const std::vector<Case> cases{
        {-1, -1, 0, 1, 0},      // the first stage reaches the state
        {1, -1, 0, 4, 0},       // the ramp does
        {1, 4, 1000, 14, -1},   // neither does, nor the ladder from the dark
        {1, 4, 14, 14, 0},      // the ladder from the dark does
    };
    for (const Case& c : cases) {
        seenGeneration.clear();
        firstStageOnly.clear();
        failAtSolve = c.fail;
        failFromSolve = c.failFrom;
        lastFailing = c.failTo;
        wp.steps = 3;
        workpointFromPreviousBatch = 0;
        const int result = calculate(nullptr, nullptr, 0);
        std::string what = "fail " + std::to_string(c.fail) + " from " + std::to_string(c.failFrom) + " to " +
                           std::to_string(c.failTo);
        for (auto& p : popups) what += "\n" + p.title + ": " + p.message;
        popups.clear();
        EXPECT_EQ(result, c.result) << what;
        ASSERT_EQ(int(seenGeneration.size()), c.solves) << what;
        // The first and the last solve are at the full light; only the first keeps to the first stage.
        EXPECT_EQ(seenGeneration.back(), seenGeneration.front()) << what;
        for (int k = 0; k < c.solves; ++k) EXPECT_EQ(firstStageOnly[k], k == 0) << what << "\nsolve " << k + 1;
        if (c.solves > 1) EXPECT_NEAR(std::log10(seenGeneration[1] / seenGeneration[0]), -10.0, 1e-9) << what;
        EXPECT_FALSE(parameterset3.holds.on(SolveHold::FirstStageOnly)) << what;
        EXPECT_EQ(runOutcome.ShortCircuitConvergenceFailure, c.result == 0 ? 0 : 1) << what;
    }
    lastFailing = 1 << 30;
}

TEST_F(LightRampTest, ARefusedSpectrumEndsThePassBeforeAnySolve)
{
    wp.spectrumFile = (dir / "no_such_spectrum.spe").string();
    EXPECT_EQ(calculate(nullptr, nullptr, 0), -1);
    EXPECT_TRUE(seenGeneration.empty());
    EXPECT_EQ(runOutcome.WorkPointConvergenceFailure, 1);
    EXPECT_EQ(pointer_naar_eerste, nullptr);
}

TEST_F(LightRampTest, SnapshotIsADeepCopyAndComesBackWhole)
{
    ASSERT_GE(zonnecel.numberOfLayers, 1);
    const double thickness = zonnecel.layer[0].material.thickness;
    const std::string name = parameterset1.problemname;
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.25);
    Profile& p = zonnecel.layer[0].material.Eg;
    p.xlist = {0.0, 0.5, 1.0};
    p.ylist = {1.0, 1.1, 1.2};
    p.nlist = 3;
    auto state = std::make_unique<CalculationState>();
    SaveCurrentCalculationState(state.get());

    // A batch step changes the problem, its point tables in place, and the working point.
    zonnecel.layer[0].material.thickness = 2.0 * thickness;
    p.ylist[1] = 9.0;
    p.xlist.push_back(2.0);
    parameterset1.problemname = "changed";
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.7);
    EXPECT_EQ(state->cell.layer[0].material.Eg.ylist[1], 1.1);   // not shared with the live record

    RestoreCalculationState(state.get());
    EXPECT_EQ(zonnecel.layer[0].material.thickness, thickness);
    EXPECT_EQ(zonnecel.layer[0].material.Eg.xlist, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(zonnecel.layer[0].material.Eg.ylist, (std::vector<double>{1.0, 1.1, 1.2}));
    EXPECT_EQ(parameterset1.problemname, name);
    double v = 0.0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, &v);
    EXPECT_DOUBLE_EQ(v, 0.25);
}

TEST_F(LightRampTest, ANewRunIsRefusedWhileOneRunsAndAQuitEndsTheStepsOfABatch)
{
    // A run asked for from inside a running one (a button enabled during a pause) starts nothing.
    const int runs = simulationNumbers.SingleShotSimulationNumber;
    CalculationInProgress = 1;
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    CalculationInProgress = 0;
    EXPECT_EQ(simulationNumbers.SingleShotSimulationNumber, runs);
    EXPECT_TRUE(seenGeneration.empty());
    EXPECT_EQ(pointer_naar_eerste, nullptr);

    // Quit answered with yes: every further step of a batch or fit calculates nothing.
    SetPopupResponder([](const PopupRequest&) {
        PopupAnswer yes;
        yes.result = 1;
        return yes;
    });
    stoppen(PanelHandle(PanelId::actie), PANEL_ACTIE_QUIT, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(QuitRequested, 1);
    EXPECT_EQ(calculate_withMeta(nullptr, nullptr), -1);
    EXPECT_TRUE(seenGeneration.empty());
    QuitRequested = 0;
    // A run started anew from the action panel calculates again.
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_EQ(simulationNumbers.SingleShotSimulationNumber, runs + 1);
    EXPECT_FALSE(seenGeneration.empty());
}

TEST_F(LightRampTest, APauseWithNobodyToAnswerIsLoggedAndStopsTheRun)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 1);
    ErrorMessageMode = ERROR_MODE_SCREEN;   // the report shows as a popup here, in the log when headless
    popups.clear();
    EXPECT_EQ(calculate(nullptr, nullptr, 0), -1);
    EXPECT_TRUE(seenGeneration.empty());   // the pause comes before the short circuit
    bool logged = false;
    for (const PopupRequest& r : popups) logged = logged || r.message.find("Nobody can answer the pause") != std::string::npos;
    EXPECT_TRUE(logged);
    // The run around the calculation ends too: a batch or fit would meet the same pause at every step.
    EXPECT_EQ(RunInterrupted(), 0);
    StopRequested = 0;
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 0);
}

}  // namespace
