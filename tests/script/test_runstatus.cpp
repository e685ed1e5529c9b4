// What a script run remembers of its failures: every refused or failed command, a calculation that
// failed or whose sweep was cut, a vector beyond its capacity and a command that ran out of memory.
// The command line turns it into the exit status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "model/actionsweeps.h"
#include "panel_ids.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

TEST_F(ScriptTest, EveryFailedCommandCountsAndTheScriptGoesOn)
{
    struct Case {
        std::string script;
        int status;
    };
    const Case cases[] = {
        {"set scriptvariable.xvalue 1\nset errorhandling.toscreen\n", VORNA_EXIT_SUCCESS},
        {"run other x\n", VORNA_EXIT_SUCCESS},
        {"bogus line\n", VORNA_EXIT_COMMAND_FAILED},
        {"load definition nosuch.def\n", VORNA_EXIT_COMMAND_FAILED},
        {"load action nosuch.act\n", VORNA_EXIT_COMMAND_FAILED},
        {"load batch b.sbf\n", VORNA_EXIT_COMMAND_FAILED},
        {"save result.nothing x.txt\n", VORNA_EXIT_COMMAND_FAILED},
        {"save setting.nothing x.txt\n", VORNA_EXIT_COMMAND_FAILED},
        {"set layer9.Eg 1.1\n", VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.xvalue xvector[7]\n", VORNA_EXIT_COMMAND_FAILED},
        {"get characteristics.voc xvalue\n", VORNA_EXIT_COMMAND_FAILED},
        {"math foo xxy\n", VORNA_EXIT_COMMAND_FAILED},
        {"math vectoradd xxy\n", VORNA_EXIT_SUCCESS},
        {"loop again\n", VORNA_EXIT_COMMAND_FAILED},
        {"runscript nosuch.script\n", VORNA_EXIT_COMMAND_FAILED},
        {"action iv.points 5000\n", VORNA_EXIT_COMMAND_FAILED},
        {"action workingpoint.numberofpoints 1\n", VORNA_EXIT_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        InitialiseScriptVariables(theScript);
        ResetWorstOutcome();
        reports.clear();
        run(c.script + "set scriptvariable.yvalue 4\n");
        EXPECT_EQ(WorstOutcome(), c.status) << c.script << allReports();
        // Refused or not, the next line runs; a refusal always says why.
        EXPECT_DOUBLE_EQ(theScript.value[1], 4.0) << c.script;
        EXPECT_EQ(reports.empty(), c.status == VORNA_EXIT_SUCCESS) << c.script << allReports();
    }
}

TEST_F(ScriptTest, PointCountsOutsideTheirControlsAreRefusedNotClamped)
{
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, 21);
    run("action iv.points 5000\n");
    EXPECT_TRUE(reported("I-V points: 5000 lies outside its range (a whole number 2 to 2001)")) << allReports();
    int n = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, &n);
    EXPECT_EQ(n, 21);
    ResetWorstOutcome();
    run("action iv.points 2001\n");
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, &n);
    EXPECT_EQ(n, 2001);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
}

TEST_F(ScriptTest, VectorLengthsBeyondTheCapacityAreRefused)
{
    // Every way a script sets or grows a vector's length; the vector keeps its length when refused.
    const std::string cap = std::to_string(SCRIPT_VECTOR_CAPACITY);
    struct Case {
        std::string script;
        int length;   // of xvector afterwards
        int status;
    };
    const Case cases[] = {
        {"set scriptvariable.nx 1e30\n", 3, VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx 2147483647\n", 3, VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx " + std::to_string(SCRIPT_VECTOR_CAPACITY + 1) + "\n", 3, VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx " + cap + "\n", SCRIPT_VECTOR_CAPACITY, VORNA_EXIT_SUCCESS},
        {"set scriptvariable.nx " + cap + "\nset scriptvariable.xvector[-1] 1\n", SCRIPT_VECTOR_CAPACITY,
         VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx " + cap + "\nset scriptvariable.xvector 1\n", SCRIPT_VECTOR_CAPACITY,
         VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx " + cap + "\nget numberoflayers xvector[-1]\n", SCRIPT_VECTOR_CAPACITY,
         VORNA_EXIT_COMMAND_FAILED},
        {"set scriptvariable.nx " + cap + "\nget numberoflayers xvector\n", SCRIPT_VECTOR_CAPACITY,
         VORNA_EXIT_COMMAND_FAILED},
        {"set layer1.thickness 1e30\nget layer1.thickness nx\n", 3, VORNA_EXIT_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        InitialiseScriptVariables(theScript);
        ResetWorstOutcome();
        reports.clear();
        run(c.script);
        EXPECT_EQ(theScript.dimension[0], c.length) << c.script;
        EXPECT_EQ(theScript.svector[0].size(), static_cast<std::size_t>(c.length)) << c.script;
        EXPECT_EQ(WorstOutcome(), c.status) << c.script << allReports();
        if (c.status != VORNA_EXIT_SUCCESS) {
            EXPECT_TRUE(reported("holds at most " + cap + " elements")) << c.script << allReports();
        }
    }
    EXPECT_FALSE(ResizeScriptVector(theScript, 0, SCRIPT_VECTOR_CAPACITY + 1));
    EXPECT_TRUE(ResizeScriptVector(theScript, 0, 5));
    EXPECT_EQ(theScript.dimension[0], 5);
}

namespace {

// What a model run of the calculation leaves in the shell's flags, as the calculation sequence sets
// them: every stage flag "failed" at the start, cleared by each stage that completed.
struct ModelRun {
    bool starts = true;
    bool workPoint = true;
    bool ivOn = false, firstIVPoint = true, ivToItsEnd = true;
    bool cvOn = false;
    // A QE or C-f sweep of five points, cut by a convergence failure after this many (-1: to its end).
    bool qeOn = false, cfOn = false;
    int qeCutAfter = -1, cfCutAfter = -1;
};
ModelRun modelRun;

int ModelSimulate(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || !modelRun.starts) return 0;
    ++simulationNumbers.SingleShotSimulationNumber;
    for (SweepAction& s : actie.sweep) s = SweepAction{};
    actie.sweep[SWEEP_IV].on = modelRun.ivOn ? 1 : 0;
    actie.sweep[SWEEP_CV].on = modelRun.cvOn ? 1 : 0;
    actie.sweep[SWEEP_QE].on = modelRun.qeOn ? 1 : 0;
    actie.sweep[SWEEP_CF].on = modelRun.cfOn ? 1 : 0;
    runOutcome.WorkPointConvergenceFailure = modelRun.workPoint ? 0 : 1;
    runOutcome.FirstIVPointConvergenceFailure = runOutcome.IVConvergenceFailure = 1;
    runOutcome.QEConvergenceFailure = runOutcome.CfConvergenceFailure = 1;
    // The two sweeps keep the points before a cut, as the QE sweep does and as a C-f sweep would.
    const auto sweep = [&](bool on, int cutAfter, int sweepIndex, int& failure) {
        if (!modelRun.workPoint || !on) return;
        failure = cutAfter < 0 ? 0 : 1;
        actie.sweep[sweepIndex].pointsComputed = cutAfter < 0 ? 5 : cutAfter;
    };
    sweep(modelRun.qeOn, modelRun.qeCutAfter, SWEEP_QE, runOutcome.QEConvergenceFailure);
    sweep(modelRun.cfOn, modelRun.cfCutAfter, SWEEP_CF, runOutcome.CfConvergenceFailure);
    if (modelRun.workPoint && modelRun.ivOn && modelRun.firstIVPoint) {
        runOutcome.FirstIVPointConvergenceFailure = 0;
        runOutcome.IVConvergenceFailure = modelRun.ivToItsEnd ? 0 : 1;
        actie.sweep[SWEEP_IV].pointsComputed = 3;
    }
    // As the calculation does at its end: the run's outcome judged from the flags.
    NoteCalculationOutcome();
    return 0;
}

}  // namespace

TEST_F(ScriptTest, CalculateCountsWhatTheCalculationDid)
{
    ASSERT_EQ(InstallCtrlCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, ModelSimulate, nullptr), 0);
    struct Case {
        const char* what;
        ModelRun run;
        int status;
    };
    const Case cases[] = {
        {"working point reached, no sweep", {}, VORNA_EXIT_SUCCESS},
        {"I-V sweep to its end", {.ivOn = true}, VORNA_EXIT_SUCCESS},
        {"refused before it started", {.starts = false}, VORNA_EXIT_COMMAND_FAILED},
        {"working point failed", {.workPoint = false}, VORNA_EXIT_CALCULATION_FAILED},
        {"first I-V point failed", {.ivOn = true, .firstIVPoint = false}, VORNA_EXIT_CALCULATION_FAILED},
        // Points before the cut were kept: the sweep is still cut.
        {"I-V sweep cut", {.ivOn = true, .ivToItsEnd = false}, VORNA_EXIT_CALCULATION_FAILED},
        {"C-V sweep not calculated", {.cvOn = true}, VORNA_EXIT_CALCULATION_FAILED},
        {"QE sweep to its end", {.qeOn = true}, VORNA_EXIT_SUCCESS},
        {"QE sweep cut at its first wavelength", {.qeOn = true, .qeCutAfter = 0}, VORNA_EXIT_CALCULATION_FAILED},
        {"QE sweep cut after its first wavelength", {.qeOn = true, .qeCutAfter = 1}, VORNA_EXIT_CALCULATION_FAILED},
        {"QE sweep cut at its last wavelength", {.qeOn = true, .qeCutAfter = 4}, VORNA_EXIT_CALCULATION_FAILED},
        {"C-f sweep to its end", {.cfOn = true}, VORNA_EXIT_SUCCESS},
        {"C-f sweep cut at its first frequency", {.cfOn = true, .cfCutAfter = 0}, VORNA_EXIT_CALCULATION_FAILED},
        {"C-f sweep cut after its first frequency", {.cfOn = true, .cfCutAfter = 1}, VORNA_EXIT_CALCULATION_FAILED},
        {"C-f sweep cut at its last frequency", {.cfOn = true, .cfCutAfter = 4}, VORNA_EXIT_CALCULATION_FAILED},
    };
    for (const Case& c : cases) {
        modelRun = c.run;
        ResetWorstOutcome();
        run("calculate\nset scriptvariable.yvalue 4\n");
        EXPECT_EQ(WorstOutcome(), c.status) << c.what << "\n" << allReports();
        EXPECT_DOUBLE_EQ(theScript.value[1], 4.0) << c.what;
    }
    // A calculation that failed outranks a command that failed, whatever their order.
    modelRun = {.workPoint = false};
    ResetWorstOutcome();
    run("calculate\nbogus\n");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_CALCULATION_FAILED);
}

TEST_F(ScriptTest, CommandThatRunsOutOfMemoryFailsAndTheScriptGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator does not hand a failed allocation back to the program";
#endif
    // Each vector at its capacity is an allocation that a process short of memory cannot make.
    std::string lines;
    for (char v : std::string("xyzuvw")) lines += std::string("set scriptvariable.n") + v + " " +
                                                  std::to_string(SCRIPT_VECTOR_CAPACITY) + "\n";
    write("script/memory.script", lines + "set scriptvariable.yvalue 4\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child may use hardly more address space than it has: the large blocks cannot be had.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256 << 10);
        const rlimit l{limit, limit};
        if (setrlimit(RLIMIT_AS, &l) != 0) _exit(3);
        std::string p = "memory.script";
        int flag = 1;
        RunScriptFile(p, &flag);
        const bool failed = WorstOutcome() == VORNA_EXIT_COMMAND_FAILED && reported("Not enough memory");
        const bool wentOn = theScript.value[1] == 4.0;
        _exit(failed && wentOn ? 0 : failed ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended abnormally, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the script did not go on; 2: no failure was noted; 3: no limit";
}
