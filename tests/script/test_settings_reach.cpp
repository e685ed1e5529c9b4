// Every setting a script can give reaches the calculation: headless, with the panels loaded, the value
// a solve takes (read from the settings the solve itself was handed, or from its effect on the mesh)
// equals the value the script gave, and a value refused on one way in is refused on every way in
// with the same words. One table for every record a script writes.
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../app/shell_fixture.h"
#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/solvestage.h"
#include "app/sweep_record.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "model/batchrecords.h"
#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "model/numerical_settings.h"
#include "panel_ids.h"
#include "script/script.h"
#include "solver/calcvars.h"

namespace {

const std::string& ShippedCell()
{
    static const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
    return def;
}

// What the first solve under light was handed, and the mesh it started from and ended with.
struct Seen {
    int solves = 0;
    CalculationParameters cp;
    int meshBefore = 0, meshAfter = 0;
};
Seen& seen()
{
    static Seen s;
    return s;
}

// The shipped cell's definition file with one line in its numerical settings section.
void WriteWithNumericalLine(const std::filesystem::path& file, const std::string& keyLine)
{
    std::ifstream in(ShippedCell());
    std::ofstream out(file);
    std::string line;
    bool added = false;
    while (std::getline(in, line)) {
        if (!added && !line.empty() && line[0] != '>') {
            if (line.rfind("convergence", 0) == 0) out << line << "\n" << keyLine << "\n";
            else out << "convergence\n" << keyLine << "\n\n" << line << "\n";
            added = true;
            continue;
        }
        out << line << "\n";
    }
}

class SettingsReach : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        Load(ShippedCell());
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
            SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
        seen() = Seen{};
        popups.clear();
    }

    static void Load(std::string path)
    {
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, path.data(), 0, -1);
    }

    // Runs the lines as a script of the test's own folder.
    void Given(const std::string& lines)
    {
        const std::filesystem::path file = dir / "given.script";
        std::ofstream(file) << lines << "\n";
        std::string p = file.string();
        int flag = 1;
        RunScriptFile(p, &flag);
    }

    // The first solve under light notes what it was handed and ends the pass.
    static SolveReport NoteAndStop(CalculationVariables& cv)
    {
        if (seen().solves++ == 0) seen().cp = *cv.cp;
        runOutcome.CONVERGENTIEFALING = 1;
        return {};
    }
    // The first solve under light is solved for real, its mesh noted before and after; the pass
    // ends there.
    static SolveReport SolveForReal(CalculationVariables& cv)
    {
        const bool first = seen().solves++ == 0;
        if (first) seen().meshBefore = cv.mesh.n_points;
        SolveReport report = SolveAndNote(cv);
        if (first) seen().meshAfter = cv.mesh.n_points;
        runOutcome.CONVERGENTIEFALING = 1;
        return report;
    }

    static void Calculate(SolveReport (*solve)(CalculationVariables&))
    {
        calculationServices.onder_belichting = solve;
        calculate(nullptr, nullptr, 0);
    }

    std::string Reports() const
    {
        std::string s;
        for (const PopupRequest& r : popups) s += "[" + r.title + "] " + r.message + "\n";
        return s;
    }
    bool Reported(const std::string& part) const { return Reports().find(part) != std::string::npos; }
};

using CP = CalculationParameters;

struct Reach {
    std::string given;                                          // script lines; "FILE" stands for the file below
    std::function<double(const CP&)> took;                      // what the solve was handed
    double value;
    std::string file = {};                                      // a settings file the script loads
};

// An all-settings file with only its general section.
const char* kGeneralSettings = ">> begin of general VORNA settings file\n\n"
                               "number of energy levels in a distribution :  9\n"
                               "width of tail-like energy distribution (multiple of Echar) :   5.5000\n"
                               ">> end of general VORNA settings file\n";

}  // namespace

TEST_F(SettingsReach, EveryScriptSettingIsTheValueTheSolveTakes)
{
    const std::vector<Reach> table = {
        // The numerical record.
        {"set numerical.recalculate_mesh 0", [](const CP& p) { return p.convergence.recalculateMesh; }, 0},
        // The switch is on for any number above 0 and off for any other; a whole number is the integer part.
        {"set numerical.recalculate_mesh 0\nset numerical.recalculate_mesh 2",
         [](const CP& p) { return p.convergence.recalculateMesh; }, 1},
        {"set numerical.recalculate_mesh 0\nset numerical.recalculate_mesh 0.5",
         [](const CP& p) { return p.convergence.recalculateMesh; }, 1},
        {"set numerical.recalculate_mesh -1", [](const CP& p) { return p.convergence.recalculateMesh; }, 0},
        {"set numerical.recalculate_mesh.points 4", [](const CP& p) { return p.convergence.maxMeshChanges; }, 4},
        {"set numerical.recalculate_mesh.points 2.5", [](const CP& p) { return p.convergence.maxMeshChanges; }, 2},
        // A mesh setting switches re-meshing on again.
        {"set numerical.recalculate_mesh 0\nset numerical.recalculate_mesh.max_ratio 1.1",
         [](const CP& p) { return p.convergence.maxNeighbourRatio + 10 * p.convergence.recalculateMesh; }, 11.1},
        {"set numerical.recalculate_mesh.max_ratio 3.0", [](const CP& p) { return p.convergence.maxNeighbourRatio; },
         3.0},
        {"set numerical.recalculate_mesh.min_ratio 1.02", [](const CP& p) { return p.convergence.minNeighbourRatio; },
         1.02},
        {"set numerical.recalculate_mesh.generation_limit 0.01",
         [](const CP& p) { return p.convergence.generationLimit; }, 0.01},
        {"set numerical.recalculate_mesh.recombination_limit 0.005",
         [](const CP& p) { return p.convergence.recombinationLimit; }, 0.005},
        // The general section of an all-settings file and a definition file's convergence section.
        {"load allvorna FILE", [](const CP& p) { return p.defectdiscretisations; }, 9, "general.vorna"},
        {"load allvorna FILE", [](const CP& p) { return p.widthtail; }, 5.5, "general.vorna"},
        {"load definition FILE", [](const CP& p) { return p.convergence.maxNeighbourRatio; }, 2.2, "ratio.def"},
    };
    WriteWithNumericalLine(dir / "ratio.def", "maximum ratio between neighbouring points :  2.20e+00");
    std::ofstream(dir / "general.vorna") << kGeneralSettings;
    for (const Reach& row : table) {
        SCOPED_TRACE(row.given + " " + row.file);
        Load(ShippedCell());
        seen() = Seen{};
        popups.clear();
        std::string given = row.given;
        if (const auto at = given.find("FILE"); at != std::string::npos) given.replace(at, 4, (dir / row.file).string());
        Given(given);
        ASSERT_FALSE(Reported("Error")) << Reports();
        Calculate(NoteAndStop);
        ASSERT_GE(seen().solves, 1);
        EXPECT_DOUBLE_EQ(row.took(seen().cp), row.value);
    }
}

// The sweeps and measurement switches an "action" line gives are what the calculation takes: its own
// sweeps (`actie`, filled as the calculation starts) hold the values given, voltages in the device's
// own reference. Where a step and a number of points disagree, the one given last decides.
TEST_F(SettingsReach, EveryActionSweepIsWhatTheCalculationTakes)
{
    using Took = std::function<double(const ActionSweeps&)>;
    const int sign = zonnecel.voltageSign;
    struct Row {
        const char* given;
        Took took;
        double value;
    };
    const std::vector<Row> table = {
        {"action iv.doiv 1", [](const ActionSweeps& a) { return a.sweep[SWEEP_IV].on; }, 1},
        {"action iv.doiv 1\naction iv.startV -0.2", [sign](const ActionSweeps& a) { return a.sweep[SWEEP_IV].start * sign; },
         -0.2},
        {"action iv.doiv 1\naction iv.stopV 0.8", [sign](const ActionSweeps& a) { return a.sweep[SWEEP_IV].stop * sign; },
         0.8},
        {"action iv.doiv 1\naction iv.startV 0\naction iv.stopV 1\naction iv.increment 0.02\naction iv.points 10",
         [](const ActionSweeps& a) { return a.sweep[SWEEP_IV].pointsRequested; }, 10},
        {"action iv.doiv 1\naction iv.startV 0\naction iv.stopV 1\naction iv.points 10\naction iv.increment 0.02",
         [](const ActionSweeps& a) { return a.sweep[SWEEP_IV].pointsRequested; }, 51},
        {"action cv.docv 1\naction cv.startV -1\naction cv.stopV 0.6\naction cv.increment 0.1",
         [](const ActionSweeps& a) { return a.sweep[SWEEP_CV].pointsRequested + 1000 * a.sweep[SWEEP_CV].on; }, 1017},
        {"action cf.docf 1\naction cf.startf 1e3\naction cf.stopf 1e6\naction cf.pointsperdecade 10",
         [](const ActionSweeps& a) { return a.sweep[SWEEP_CF].pointsRequested; }, 31},
        {"action cf.docf 1\naction cf.startf 1e2", [](const ActionSweeps& a) { return a.sweep[SWEEP_CF].start; }, 1e2},
        {"action qe.doqe 1\naction qe.startlambda 350\naction qe.stoplambda 850\naction qe.increment 25",
         [](const ActionSweeps& a) { return a.sweep[SWEEP_QE].pointsRequested + 1000 * a.sweep[SWEEP_QE].on; }, 1021},
        {"action qe.doqe 1\naction qe.stoplambda 850", [](const ActionSweeps& a) { return a.sweep[SWEEP_QE].stop; }, 850},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.given);
        popups.clear();
        Given(row.given);
        ASSERT_FALSE(Reported("Error")) << Reports();
        Calculate(NoteAndStop);
        EXPECT_DOUBLE_EQ(row.took(actie), row.value);
        Given("action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0");
    }
}

TEST_F(SettingsReach, ReMeshingOffKeepsTheStartingMesh)
{
    Given("set numerical.recalculate_mesh 0");
    Calculate(SolveForReal);
    ASSERT_GE(seen().solves, 1);
    EXPECT_GT(seen().meshBefore, 2);
    EXPECT_EQ(seen().meshAfter, seen().meshBefore);
}

TEST_F(SettingsReach, ASmallerRatioLimitRefinesTheMesh)
{
    // An interval across which the solution changes by more than the limit is split: the smaller the
    // limit, the more points the solve ends with.
    Given("set numerical.recalculate_mesh.max_ratio 1.1");
    Calculate(SolveForReal);
    const int fine = seen().meshAfter;
    seen() = Seen{};
    Given("set numerical.recalculate_mesh.max_ratio 3.0");
    Calculate(SolveForReal);
    const int coarse = seen().meshAfter;
    EXPECT_GT(fine, coarse);
    EXPECT_GT(coarse, 2);
}

// A value refused on one way in is refused on every way in, with the same words, and leaves the record.
TEST_F(SettingsReach, ARefusedNumericalValueIsRefusedTheSameWayEverywhere)
{
    struct Case {
        const char* script;    // the set command's path
        const char* defKey;    // the definition file's key
        double value;
        NumericalField field;
    };
    const Case cases[] = {
        {"recalculate_mesh.max_ratio", "maximum ratio between neighbouring points", 5.0,
         NumericalField::MaxNeighbourRatio},
        {"recalculate_mesh.min_ratio", "minimum ratio between neighbouring points", 1.5,
         NumericalField::MinNeighbourRatio},
        {"recalculate_mesh.points", "maximum mesh changes per iteration step", 2000, NumericalField::MaxMeshChanges},
    };
    ErrorMessageMode = 0;   // reports reach the popup responder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string why = *NumericalRefusal(c.field, c.value);
        const double before = NumericalValue(parameterset1.conv, c.field);

        // Given as the file gives it: a refusal quotes the value as it was written.
        char given[32];
        std::snprintf(given, sizeof given, "%g", c.value);
        popups.clear();
        Given(std::string("set numerical.") + c.script + " " + given);
        EXPECT_TRUE(Reported(why)) << Reports();
        EXPECT_DOUBLE_EQ(NumericalValue(parameterset1.conv, c.field), before);

        popups.clear();
        const std::filesystem::path file = dir / "refused.def";
        WriteWithNumericalLine(file, std::string(c.defKey) + " : " + given);
        Load(file.string());
        EXPECT_TRUE(Reported(why)) << Reports();
        EXPECT_DOUBLE_EQ(NumericalValue(parameterset1.conv, c.field), before);
    }
}

// A mesh-adaptation setting given by a script switches the adaptation on and takes a value above 0
// only: a limit of 0 (or below) is refused, and neither the limit nor the switch moves. The smallest
// value above 0 is taken, and a definition file may still give a limit of 0.
TEST_F(SettingsReach, AMeshLimitFromAScriptIsAboveZero)
{
    const struct {
        const char* path;
        const char* defKey;
        NumericalField field;
    } cases[] = {
        {"generation_limit", "generation limit", NumericalField::GenerationLimit},
        {"recombination_limit", "recombination limit", NumericalField::RecombinationLimit},
    };
    ErrorMessageMode = 0;   // reports reach the popup responder
    for (const auto& c : cases) {
        for (const char* given : {"0", "-0.5", "-1e-300"}) {
            SCOPED_TRACE(std::string(c.path) + " " + given);
            Load(ShippedCell());
            popups.clear();
            Given("set numerical.recalculate_mesh 0");
            const double before = NumericalValue(parameterset1.conv, c.field);
            Given(std::string("set numerical.recalculate_mesh.") + c.path + " " + given);
            EXPECT_TRUE(Reported("Value not recognised as a positive number")) << Reports();
            EXPECT_TRUE(Reported(std::string(": not set"))) << Reports();
            EXPECT_EQ(NumericalValue(parameterset1.conv, c.field), before);
            EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
        }
        {
            SCOPED_TRACE(std::string(c.path) + " 1e-300");
            Load(ShippedCell());
            popups.clear();
            Given(std::string("set numerical.recalculate_mesh 0\nset numerical.recalculate_mesh.") + c.path +
                  " 1e-300");
            EXPECT_TRUE(popups.empty()) << Reports();
            EXPECT_EQ(NumericalValue(parameterset1.conv, c.field), 1e-300);
            EXPECT_EQ(parameterset1.conv.recalculateMesh, 1);
        }
        {
            SCOPED_TRACE(std::string(c.defKey) + " : 0 in a definition file");
            popups.clear();
            const std::filesystem::path file = dir / "zero.def";
            WriteWithNumericalLine(file, std::string(c.defKey) + " :  0.00e+00 microA/cm2");
            Load(file.string());
            EXPECT_TRUE(popups.empty()) << Reports();
            EXPECT_EQ(NumericalValue(parameterset1.conv, c.field), 0.0);
        }
    }
}

namespace {

// What one batch step ran with: its number, the batch's count, the working point's temperature, the
// problem, and the I-V sweep the recorder asked for.
struct BatchStep {
    int step = 0, of = 0;
    double t = 0;
    std::string problem;
    int ivOn = 0;
    double ivStart = 0, ivStop = 0;
};
std::vector<BatchStep>& batchSteps()
{
    static std::vector<BatchStep> v;
    return v;
}
int NoteBatchStep(Batch* batch, void*)
{
    const SweepSetting& iv = SweepRecord().sweep[SWEEP_IV];
    batchSteps().push_back({batch->batchstep, batch->batchsteps, wp.temperature, parameterset1.problemname, iv.on,
                            iv.start, iv.stop});
    return 0;
}

// A batch settings file: the definition files (none: no variation) and one temperature row, given
// either as a range or, with `list`, as a list of values.
std::string BatchFile(const std::vector<std::string>& definitions, const std::string& row)
{
    std::string s;
    if (!definitions.empty()) {
        s += "variation of definition files :  1\nnumber of definition files : " + std::to_string(definitions.size()) + "\n";
        for (std::size_t i = 0; i < definitions.size(); ++i)
            s += "definition filename " + std::to_string(i) + ":" + definitions[i] + "\n";
    }
    return s + "\nBatch parameter 0 :\n\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
               "simultaneous :  0\n" + row;
}
std::string Range(double start, double stop, int steps, int log = 0)
{
    return "values from a list :  0\nlogarithmic variation : " + std::to_string(log) + "\nstartvalue : " +
           std::to_string(start) + "\nstopvalue : " + std::to_string(stop) + "\nnumber of steps : " +
           std::to_string(steps) + "\n";
}

class BatchReach : public SettingsReach {
protected:
    void SetUp() override
    {
        SettingsReach::SetUp();
        InstallBatchServices();
        batchLoopHooks.calculate = NoteBatchStep;
        batchSteps().clear();
    }
    void TearDown() override
    {
        batchLoopHooks = BatchLoopHooks{};
        SettingsReach::TearDown();
    }
    // Writes the files, runs the script with FILE standing for the first of them.
    void GivenWithFiles(std::string lines, const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, text] : files) std::ofstream(dir / name) << text;
        if (const auto at = lines.find("FILE"); at != std::string::npos) lines.replace(at, 4, (dir / files[0].first).string());
        Given(lines);
    }
};

}  // namespace

// The batch a script sets up (a batch settings file, or the batch section of an all-settings file) is
// the batch that runs: as many steps as the rows and definition files give, each step with its row's
// value, the definition files outermost.
TEST_F(BatchReach, EveryBatchSettingIsWhatTheBatchRuns)
{
    const std::string cdte = "CdTe_SnO2_CdS_CdTe.def", si = "Si_pn_homojunction.def";
    struct Row {
        const char* what;
        std::string file, text;
        std::vector<std::pair<std::string, double>> steps;   // problem and temperature of each step
    };
    const std::vector<Row> table = {
        {"a linear range", "range.sbf", BatchFile({}, Range(290, 310, 3)), {{cdte, 290}, {cdte, 300}, {cdte, 310}}},
        // Equal ratios: 100, 200, 400 K.
        {"a logarithmic range", "log.sbf", BatchFile({}, Range(100, 400, 3, 1)), {{cdte, 100}, {cdte, 200}, {cdte, 400}}},
        {"a list of values", "list.sbf",
         BatchFile({}, "values from a list :  1\nvalues are file names :  0\nnumber of parameters :    2\n"
                       "parameter   0:   2.80000000e+02\nparameter   1:   3.05000000e+02\n"),
         {{cdte, 280}, {cdte, 305}}},
        {"definition files outermost", "files.sbf", BatchFile({si, cdte}, Range(290, 300, 2)),
         {{si, 290}, {si, 300}, {cdte, 290}, {cdte, 300}}},
        {"the batch section of an all-settings file", "all.vorna",
         ">> begin of batch settings file\n" + BatchFile({}, Range(295, 305, 2)) + ">> end of batch settings file\n",
         {{cdte, 295}, {cdte, 305}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        Load(ShippedCell());
        batchSteps().clear();
        popups.clear();
        const char* load = row.file.find(".vorna") != std::string::npos ? "load allvorna FILE" : "load batch FILE";
        GivenWithFiles(std::string(load) + "\ncalculate batch", {{row.file, row.text}});
        ASSERT_FALSE(Reported("rror")) << Reports();
        ASSERT_EQ(batchSteps().size(), row.steps.size());
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            EXPECT_EQ(batchSteps()[i].step, static_cast<int>(i) + 1);
            EXPECT_EQ(batchSteps()[i].of, static_cast<int>(row.steps.size()));
            EXPECT_EQ(batchSteps()[i].problem, row.steps[i].first) << i;
            EXPECT_NEAR(batchSteps()[i].t, row.steps[i].second, 1e-9 * row.steps[i].second) << i;
        }
    }
}

// The recorder set-up a script loads is what the recording takes: its items decide the sweeps of every
// step (cell characteristics: an I-V from 0 V to the recording voltage of the numerical settings; a
// capacitance alone: one point at the working point's voltage), and the recording keeps those items.
TEST_F(BatchReach, TheRecorderSetUpIsWhatTheRecordingTakes)
{
    const std::string general = ">> begin of general VORNA settings file\n\n"
                                "maximum voltage for the recording of solar cell characteristics (V) :   0.750000\n"
                                ">> end of general VORNA settings file\n";
    struct Row {
        const char* what;
        std::string items;
        int ivOn;
        double ivStart, ivStop;
    };
    const std::vector<Row> table = {
        {"cell characteristics", "recorder type :cell characterisctics\nrecorder property :open circuit voltage\n", 1,
         0.0, 0.75},
        {"a capacitance", "recorder type :general\nrecorder property :general capacitance\n", 1, 0.1, 0.1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        batchSteps().clear();
        popups.clear();
        GivenWithFiles("load allvorna " + (dir / "general.vorna").string() + "\nload record FILE\nload batch " +
                           (dir / "two.sbf").string() + "\naction workingpoint.voltage 0.1\ncalculate record",
                       {{"items.srf", "Recorder parameter 0 :\n" + row.items},
                        {"general.vorna", general},
                        {"two.sbf", BatchFile({}, Range(290, 300, 2))}});
        ASSERT_FALSE(Reported("rror")) << Reports();
        EXPECT_EQ(resultsofrecording.recorddef.nrp, 1);
        ASSERT_EQ(batchSteps().size(), 2u);
        for (const BatchStep& s : batchSteps()) {
            EXPECT_EQ(s.ivOn, row.ivOn);
            EXPECT_NEAR(s.ivStart, row.ivStart, 1e-12);
            EXPECT_NEAR(s.ivStop, row.ivStop, 1e-12);
        }
    }
}

// A batch value refused on one way in is refused on every way in with the same words, and the batch
// keeps what it had: the set-up panel's row and a batch settings file.
TEST_F(BatchReach, ARefusedBatchValueIsRefusedTheSameWayEverywhere)
{
    struct Case {
        const char* line;   // the file's line, the value appended
        BatchField field;
        int column;         // of the panel's row; -1: a value the panel's whole-number control cannot hold
        double value;
    };
    const Case cases[] = {
        {"number of steps : ", BatchField::Steps, BC_STEPS, 0},
        {"number of steps : ", BatchField::Steps, BC_STEPS, 2501},
        {"number of steps : ", BatchField::Steps, -1, 2.5},
    };
    ErrorMessageMode = 0;   // reports reach the popup responder
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + std::to_string(c.value));
        const std::string why = *BatchRefusal(c.field, c.value);

        // A file: the row is taken with the steps it had.
        popups.clear();
        std::string text = BatchFile({}, Range(290, 300, 2));
        text += std::string(c.line) + std::to_string(c.value) + "\n";
        GivenWithFiles("load batch FILE", {{"refused.sbf", text}});
        EXPECT_TRUE(Reported(why)) << Reports();
        ASSERT_EQ(theBatch.nbp, 1);
        EXPECT_EQ(theBatch.bp[0].numberOfSteps, 2);

        // The panel's row, the value typed by the user.
        if (c.column < 0) continue;
        popups.clear();
        EXPECT_NE(SimulateCommit(PanelHandle(PanelId::batch), batchControls[0][c.column], c.value), 0);
        EXPECT_TRUE(Reported(why)) << Reports();
        EXPECT_EQ(theBatch.bp[0].numberOfSteps, 2);
    }
}
