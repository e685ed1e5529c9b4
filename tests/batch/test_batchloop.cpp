// The batch loop: order of the steps, simultaneous rows, stops, continuation from the previous
// working point, definition files outermost and the problem as it was afterwards; the batch lines
// of each step; settings files written and read back. The calculation of a step is replaced by a
// model that notes what the step saw.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <regex>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/deffile_panels.h"
#include "../app/shell_fixture.h"
#include "../common/read_file.h"
#include "app/runstate.h"
#include "batch/batchavail.h"
#include "batch/batchfiles.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "results/header.h"
#include "model/conversion.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/quantities.h"
#include "problemfile/deffile.h"
#include "results/resultout.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace {

struct Seen {
    int step;
    double t, v;
    int continuing;
    std::string problem;
    std::vector<std::string> lines;
};
std::vector<Seen> seen;
int stopAfter = -1;

int ModelCalculation(Batch* batch, void*)
{
    double t = 0, v = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, &t);
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, &v);
    Seen s{batch->batchstep, t, v, workpointFromPreviousBatch, parameterset1.problemname, {}};
    for (int i = 0; i < batch->nbp; ++i) s.lines.push_back(batch->rowdescription[i]);
    seen.push_back(s);
    // As the calculation does with the option "continue from the previous working point" on.
    workpointFromPreviousBatch = 1;
    if (batch->batchstep == stopAfter) QuitRequested = 1;
    return 0;
}

class BatchLoop : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        InstallBatchServices();
        batchLoopHooks.calculate = ModelCalculation;
        seen.clear();
        stopAfter = -1;
        InitialiseBatch(theBatch);
        SetShortCellInfoForBatch();
    }
    void TearDown() override
    {
        batchLoopHooks = BatchLoopHooks{};
        QuitRequested = 0;
        StartedShell::TearDown();
    }
    // A row of the key that steps through a value taken and one refused: only the step of the
    // value taken is calculated, the key reads that value, and the refusal is reported as refused
    // input along with the steps left out.
    void ExpectOnlyTheValueTakenCalculated(const BatchParameterKey& k, double taken, double refused)
    {
        const std::string name = Fmt("%s<(%i, %i, %i, %i) %f", k.label1, k.label2, k.label3, k.label4, refused);
        theBatch.nbp = 0;
        BatchParameter& row = AddRow(k.label1, taken, refused, 2);
        SetKey(row, k);
        row.fromList = 1;
        row.valuelist = {taken, refused};
        seen.clear();
        const int refusals = InputRefusals(), reports = ErrorMessageNumber;
        Run();
        EXPECT_EQ(seen.size(), 1u) << name;   // only the step of the value taken
        EXPECT_NEAR(BP_To_Value(k), taken, 1e-12 * std::fabs(taken)) << name;
        EXPECT_EQ(InputRefusals(), refusals + 1) << name;
        EXPECT_EQ(ErrorMessageNumber, reports + 2) << name;   // the refusal and the steps left out
    }

    static BatchParameter& AddRow(int l1, double start, double stop, int steps, int log = 0)
    {
        BatchParameter& r = theBatch.bp[theBatch.nbp++];
        InitialiseBatchParameters(r);
        r.label1 = l1;
        r.label2 = r.label3 = r.label4 = -1;
        r.startvalue = start;
        r.stopvalue = stop;
        r.numberOfSteps = steps;
        r.logarithmic = log;
        return r;
    }
    static void Run()
    {
        theBatch.batchstep = 0;
        theBatch.batchsteps = 1;
        for (int i = 0; i < theBatch.nbp; ++i)
            if (!theBatch.bp[i].simultaneous) theBatch.batchsteps *= theBatch.bp[i].numberOfSteps;
        ChangeBatchParameters(&theBatch, 0, 0);
    }
};

TEST_F(BatchLoop, FirstRowOutermostLastRowInnermost)
{
    AddRow(10, 290, 310, 3);
    AddRow(17, 0.1, 0.2, 2);
    Run();
    ASSERT_EQ(seen.size(), 6u);
    const double t[] = {290, 290, 300, 300, 310, 310}, v[] = {0.1, 0.2, 0.1, 0.2, 0.1, 0.2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].step, i + 1);
        EXPECT_DOUBLE_EQ(seen[i].t, t[i]) << i;
        EXPECT_DOUBLE_EQ(seen[i].v, v[i]) << i;
        // Each step's lines carry that step's values.
        ASSERT_EQ(seen[i].lines.size(), 2u);
        EXPECT_EQ(seen[i].lines[0], "temperature [K]:\t" + Fmt("%f[w10p3e2]", t[i]));
        EXPECT_EQ(seen[i].lines[1], "voltage [V]:\t" + Fmt("%f[w10p3e2]", v[i]));
    }
}

// A value outside the range of its quantity, whichever key brings it, is refused as the readers and
// editors refuse it: reported as refused input, not written into the device, and no step is
// calculated with it. The value before it in the same row was taken and stays.
TEST_F(BatchLoop, ValuesOutsideTheirQuantitysRangeAreRefusedAndNotCalculated)
{
    zonnecel.numberOfLayers = 2;
    zonnecel.layer[0].srhteller = 1;
    zonnecel.layer[0].srh[0][0].energy.distribution = 1;   // a distribution: its width must be above 0
    zonnecel.layer[0].srh[0][0].energy.Ekar = 0.1;
    zonnecel.layer[0].srh[0][0].energy.peakToTotal = 2.0;
    zonnecel.interface[0].numberOfDefects = 1;
    const struct {
        BatchParameterKey key;
        double taken, refused;
    } cases[] = {
        {{0, 53, -1, -1}, 2.0, -1.0},       // thickness
        {{1, 54, -1, -1}, 1.1, 0.0},        // band gap
        {{0, 56, -1, -1}, 9.0, -3.0},       // permittivity
        {{0, 57, -1, -1}, 2e18, 0.0},       // Nc
        {{0, 13, -1, -1}, 1e15, -1e15},     // Nd
        {{0, 11, -1, -1}, 50.0, 0.0},       // mu_n
        {{0, 9, -1, -1}, 1e7, -1e7},        // v_th_n
        {{0, 24, -1, -1}, 0.2, 0.0},        // electron mass of the layer
        {{0, 21, -1, -1}, 1e-10, -1e-10},   // K_rad
        {{0, 0, 0, -1}, 1e-15, -1e-15},     // sigma_n of a bulk defect
        {{0, 0, 3, -1}, 1e14, -1e14},       // its Nt
        {{0, 0, 4, -1}, 1e14, -1e14},       // its peak density
        {{0, 0, 5, -1}, 0.2, 0.0},          // the width of its distribution
        {{0, 30, 37, -1}, 1e14, -1e14},     // Nt of a metastable transition
        {{7, 100, -1, -1}, 1e7, -1e7},      // Sn of the left contact
        {{8, 105, -1, -1}, 0.3, 0.0},       // electron mass of the right contact
        {{11, 200, 15, -1}, 1e-15, -1e-15}, // sigma_n of an interface defect
        {{11, 200, 18, -1}, 1e10, -1e10},   // its total density
        {{11, 203, -1, -1}, 0.3, 0.0},      // electron mass of the interface
        {{10, -1, -1, -1}, 310.0, 0.0},     // temperature
        {{10, -1, -1, 11}, 310.0, -5.0},    // temperature of the initial state
        {{18, -1, -1, -1}, 1e5, 0.0},       // frequency
        {{19, -1, -1, -1}, 1.0, -1.0},      // Rs
        {{23, -1, -1, -1}, 1e-3, -1.0},     // Gsh
        {{0, 54, -1, -1}, 1.2, std::nan("")},
    };
    for (const auto& c : cases) ExpectOnlyTheValueTakenCalculated(c.key, c.taken, c.refused);
}

// The working-point voltage takes either sign: a batch from reverse to forward bias calculates
// every step, none refused.
TEST_F(BatchLoop, TheWorkingPointVoltageTakesEitherSign)
{
    AddRow(17, -0.4, 0.4, 5);
    const int refusals = InputRefusals(), reports = ErrorMessageNumber;
    Run();
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(seen[i].v, -0.4 + 0.2 * i, 1e-12) << i;
    EXPECT_EQ(InputRefusals(), refusals);
    EXPECT_EQ(ErrorMessageNumber, reports);
}

// The layer's composition and absorption, the front reflection and transmission, the shunt
// resistance, the contact filters and the optical-capture model of a level are judged by their
// rows too.
TEST_F(BatchLoop, LayerOpticsAndShuntValuesOutsideTheirRangeAreRefused)
{
    zonnecel.numberOfLayers = 2;
    const struct {
        BatchParameterKey key;
        double taken, refused;
    } cases[] = {
        {{0, 20, -1, -1}, 0.3, 1.5},        // composition y
        {{0, 15, -1, -1}, 2e5, -1.0},       // absorption constant A of pure A
        {{1, 18, -1, -1}, 0.5, -0.5},       // absorption constant B of pure B
        {{0, 19, -1, -1}, 900.0, 0.0},      // wavelength of the absorption edge
        {{9, -1, -1, -1}, 0.3, 1.5},        // front reflection
        {{21, -1, -1, -1}, 0.9, -0.1},      // front transmission
        {{22, -1, -1, -1}, 1e3, -1.0},      // shunt resistance
        {{7, 103, -1, -1}, 0.5, 1.5},       // filter value of the left contact
        {{8, 104, -1, -1}, 0.25, -0.5},     // its complement at the right contact
        {{0, 0, 7, 101}, 3.5, 0.0},         // refractive index of a level's optical capture of electrons
        {{0, 0, 9, 101}, 1.5, -0.5},        // its field ratio
        {{0, 0, 14, 101}, 5.0, -1.0},       // largest photon energy of its optical capture of holes
    };
    for (const auto& c : cases) ExpectOnlyTheValueTakenCalculated(c.key, c.taken, c.refused);
}

// A law parameter that is a decay length or an exponent is divided by or raised to: a value of 0
// or less is refused (the law would otherwise clip it silently), while a parameter of another law
// or another parameter takes any number.
TEST_F(BatchLoop, ShapeParametersOfAGradingLawAreJudgedByTheLaw)
{
    zonnecel.numberOfLayers = 1;
    MaterialParameters& m = zonnecel.layer[0].material;
    m.Nd.law = 4;   // exponential: a background and two decay lengths
    m.Nd.gradedOn = 1;
    m.Nd.par1 = 1e15;
    m.Nd.par2 = m.Nd.par3 = 0.1;
    m.Eg.law = 5;   // Beta function: two exponents
    m.Eg.par1 = m.Eg.par2 = 2.0;
    m.Na.law = 8;   // power law: one exponent
    m.Na.par1 = 2.0;
    m.chi.law = 2;  // parabolic: a bowing of either sign
    const struct {
        BatchParameterKey key;
        double taken, refused;
    } cases[] = {
        {{0, 13, -1, BP4_PAR3}, 1e14, -1e14}, // background of the exponential law: a density
        {{0, 13, -1, BP4_PAR4}, 0.2, 0.0},    // left decay length
        {{0, 13, -1, BP4_PAR5}, 0.2, -0.1},   // right decay length
        {{0, 54, -1, BP4_PAR3}, 1.5, 0.0},    // Beta exponent a
        {{0, 54, -1, BP4_PAR4}, 1.5, -1.0},   // Beta exponent b
        {{0, 14, -1, BP4_PAR3}, 3.0, 0.0},    // power-law exponent
    };
    for (const auto& c : cases) ExpectOnlyTheValueTakenCalculated(c.key, c.taken, c.refused);

    // The bowing and the floor of the parabolic law may have either sign: both values are taken
    // and calculated.
    for (const BatchParameterKey k : {BatchParameterKey{0, 55, -1, BP4_PAR3}, BatchParameterKey{0, 55, -1, BP4_PAR4}}) {
        theBatch.nbp = 0;
        BatchParameter& row = AddRow(k.label1, 0.5, -0.5, 2);
        SetKey(row, k);
        seen.clear();
        const int refusals = InputRefusals();
        Run();
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_EQ(BP_To_Value(k), -0.5);
        EXPECT_EQ(InputRefusals(), refusals);
    }
}

TEST_F(BatchLoop, SimultaneousRowsStepTogetherAndLogarithmicRanges)
{
    AddRow(10, 1e2, 1e3, 3, 1);
    AddRow(17, 0.0, 0.4, 3).simultaneous = 1;
    Run();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen[i].t, std::pow(10.0, 2 + 0.5 * i), 1e-9);
        EXPECT_NEAR(seen[i].v, 0.2 * i, 1e-12);
    }
}

TEST_F(BatchLoop, NoRowsIsOneCalculation)
{
    Run();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(theBatch.status.find("step # 1 of 1"), std::string::npos) << theBatch.status;
    EXPECT_EQ(theBatch.status.substr(theBatch.status.size() - 25), "batch parameter value(s):");
}

TEST_F(BatchLoop, AStopEndsTheRunAfterTheStepInHand)
{
    AddRow(10, 290, 330, 5);
    stopAfter = 2;
    Run();
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(BatchLoop, OnlyWorkingPointChangesContinueFromThePreviousStep)
{
    zonnecel.numberOfLayers = 1;
    SetShortCellInfoForBatch();
    BatchParameter& thick = AddRow(0, 1, 2, 2);
    thick.label2 = 53;
    AddRow(17, 0.1, 0.3, 3);
    workpointFromPreviousBatch = 0;
    Run();
    ASSERT_EQ(seen.size(), 6u);
    const int expected[] = {0, 1, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[i].continuing, expected[i]) << i;
}

TEST_F(BatchLoop, StatusTextStaysWithinItsWidth)
{
    BatchParameter& files = AddRow(20, 0, 1, 3);
    files.label2 = 307;
    files.fromList = files.valuesAreFileNames = 1;
    for (int i = 0; i < 3; ++i) files.valuelistChartype.push_back(std::string(250, 'a' + i) + ".spe");
    files.numberOfSteps = 3;
    Run();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_LE(theBatch.status.size(), 255u);
}

// A batch over two definition files, run from the action panel: the files are outermost, each
// step's element says which file it ran, and afterwards the problem is the one loaded before.
TEST_F(BatchLoop, DefinitionFilesOutermostAndTheProblemComesBack)
{
    const std::string defs = std::string(VORNA_SOURCE_DIR) + "/data/def/";
    ASSERT_EQ(LoadProblemDefinition(defs + "Si_pn_homojunction.def", parameterset1), 1);
    parameterset1.problemname = "Si_pn_homojunction.def";
    parameterset1_to_2(zonnecel, parameterset1);
    const int layersBefore = zonnecel.numberOfLayers;
    SetBatchDefinitionFiles({defs + "CdTe_SnO2_CdS_CdTe.def", defs + "CIGS_ZnO_CdS_CIGS.def"});
    theBatch.deffileswitch = 1;
    SetShortCellInfoForBatch();
    AddRow(10, 290, 300, 2);
    UpdateBatch(theBatch);
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].problem, "CdTe_SnO2_CdS_CdTe.def");
    EXPECT_EQ(seen[1].problem, "CdTe_SnO2_CdS_CdTe.def");
    EXPECT_EQ(seen[2].problem, "CIGS_ZnO_CdS_CIGS.def");
    EXPECT_DOUBLE_EQ(seen[3].t, 300);
    EXPECT_EQ(zonnecel.numberOfLayers, layersBefore);
    EXPECT_EQ(parameterset1.problemname, "Si_pn_homojunction.def");
    EXPECT_EQ(zonnecel.layer[0].name, "p-Si base");
    EXPECT_EQ(theBatch.deffileindex, -1);
}

// A definition file of the batch that holds no layer (a new device: its two contacts only) is
// refused when the batch is set up, naming the file and its line; the batch runs the files before
// it and ends there, a run that failed.
TEST_F(BatchLoop, ADefinitionFileWithoutALayerIsRefusedAndEndsTheBatchAsFailed)
{
    const std::string defs = std::string(VORNA_SOURCE_DIR) + "/data/def/";
    const std::string cdte = ReadFile(defs + "CdTe_SnO2_CdS_CdTe.def");
    const std::size_t layers = cdte.find("\nlayer"), front = cdte.find("\nfront contact");
    ASSERT_TRUE(layers != std::string::npos && front != std::string::npos);
    const std::string contactsOnly = (dir / "new device.def").string();
    std::ofstream(contactsOnly) << cdte.substr(0, layers) + cdte.substr(front);
    const int frontLine = 1 + static_cast<int>(std::count(cdte.begin(), cdte.begin() + static_cast<long>(layers), '\n')) + 1;
    ASSERT_EQ(LoadProblemDefinition(defs + "Si_pn_homojunction.def", parameterset1), 1);
    parameterset1_to_2(zonnecel, parameterset1);
    ResetWorstOutcome();
    SetBatchDefinitionFiles({defs + "CdTe_SnO2_CdS_CdTe.def", contactsOnly, defs + "CIGS_ZnO_CdS_CIGS.def"});
    theBatch.deffileswitch = 1;
    SetShortCellInfoForBatch();
    const std::string setUp = ReadFile(dir / VORNA_ERROR_LOG_FILE_NAME);
    EXPECT_NE(setUp.find("a device needs at least one layer.\nFile: " + contactsOnly + ", line " +
                         std::to_string(frontLine) + "\nLine: \"front contact\""),
              std::string::npos)
        << setUp;
    AddRow(10, 290, 300, 2);
    UpdateBatch(theBatch);
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].problem, "CdTe_SnO2_CdS_CdTe.def");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_CALCULATION_FAILED);
    const std::string run = ReadFile(dir / VORNA_ERROR_LOG_FILE_NAME);
    EXPECT_NE(run.find("Unable to read " + contactsOnly + ".\nThe def-file holds no layer"), std::string::npos) << run;
}

TEST_F(BatchLoop, TheBatchBlockOfAResultHead)
{
    DataListElement e;
    WriteBatchInfo(STDIO_WINDOW_HANDLE, &e);   // a single shot has no block at all
    EXPECT_EQ(StdOutText(), "");
    e.nbp = 2;
    e.batchparastrings[0] = "window (L1)>>thickness[\xB5m]:\t 2.500e+00";
    e.batchparastrings[1] = "temperature [K]:\t 3.000e+02";
    e.deffilebatch = 1;
    e.deffilename = "cell.def";
    WriteBatchInfo(STDIO_WINDOW_HANDLE, &e);
    EXPECT_EQ(StdOutText(), "**Batch parameters**\nDefinition file:\tcell.def\n" + e.batchparastrings[0] + "\n" +
                                e.batchparastrings[1] + "\n\n");
}

TEST_F(BatchLoop, RowDescriptionsAgainstTheDevice)
{
    CellParameters cell;
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 3;
    cell.layer[2].name = "absorber";
    cell.layer[0].name = "window";
    cell.layer[2].material.Nd.law = 12;
    cell.layer[0].srh[1][0].numberOfLevels = 3;
    cell.layer[0].srh[1][0].energy.distribution = 2;
    cell.layer[0].srh[1][0].energy.energyReference = 1;
    cell.interface[0].interfacename = "window/absorber";
    BatchParameter r;
    InitialiseBatchParameters(r);
    const struct {
        BatchParameterKey key;
        std::string text;
        std::string label;
    } cases[] = {
        {{2, 13, -1, 8}, "absorber (L3)>>shallow donor density[1/cm\xB3]>>grading file", "donor density [1/cm3]"},
        {{0, 1, 2, 103}, "window (L1)>>defect 2 (level 3)>>Gau\xDF; central level Et above Ei [eV]", "Et-Ei [eV]"},
        {{2, 53, -1, -1}, "absorber (L3)>>thickness[\xB5m]", "thickness[\xB5m]"},
        // An interface defect's capture cross sections head their columns like a bulk defect's.
        {{11, 200, 15, -1}, "window/absorber (I1)>>Defect 1>>capt. cross sect. electrons[cm\xB2]", "elec. cross sect.[cm2]"},
        {{11, 202, 16, -1}, "window/absorber (I1)>>Defect 3>>capt. cross sect. holes[cm\xB2]", "hole cross sect.[cm2]"},
        {{10, -1, -1, 11}, "temperature [K]>>initial workpoint", "temperature [K]"},
        {{-1, -1, -1, -1}, "", ""},
        {{1000, -1, -1, -1}, "", ""},
    };
    for (const auto& c : cases) {
        SetKey(r, c.key);
        std::string text;
        MakeBatchParasString(text, r, 0, cell, 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(BatchShortLabel(r, cell), c.label);
    }
    SetKey(r, {2, 53, -1, -1});
    std::string text;
    MakeBatchParasString(text, r, -1.5e-18, cell, 1);
    EXPECT_EQ(text, "absorber (L3)>>thickness[\xB5m]:\t-1.500e-18");
    cell.layer[2].name = std::string(67, 'n');
    MakeBatchParasString(text, r, 1, cell, 1);
    EXPECT_LE(text.size(), 255u);
}

// Settings written and read back give the same batch; what does not fit is refused with a report.
TEST_F(BatchLoop, SettingsFilesRoundTripAndBoundWhatTheyRead)
{
    zonnecel.numberOfLayers = 2;
    SetShortCellInfoForBatch();
    BatchParameter& a = AddRow(1, 0.5, 3, 3, 1);
    a.label2 = 53;
    BatchParameter& b = AddRow(10, 0, 0, 3);
    b.fromList = 1;
    b.valuelist = {290, 300, 310};
    b.simultaneous = 1;
    BatchParameter& c = AddRow(0, 0, 0, 2);
    c.label2 = 0;
    c.label3 = 1;   // "sigma_p" with its tab
    zonnecel.layer[0].srhteller = 1;
    SetShortCellInfoForBatch();
    const Batch before = theBatch;
    const std::string path = (dir / "round.sbf").string();
    int f = OpenFile(path, FileAccess::Write);
    SaveBatchSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    InitialiseBatch(theBatch);
    const int reports = ErrorMessageNumber;
    ASSERT_EQ(SetBatchFromFile(path), 0);
    EXPECT_EQ(ErrorMessageNumber, reports);
    ASSERT_EQ(theBatch.nbp, 3);
    for (int i = 0; i < 3; ++i) {
        const BatchParameter &x = before.bp[i], &y = theBatch.bp[i];
        EXPECT_EQ(KeyOf(x), KeyOf(y)) << i;
        EXPECT_EQ(x.simultaneous, y.simultaneous) << i;
        EXPECT_EQ(x.fromList, y.fromList) << i;
        EXPECT_EQ(x.numberOfSteps, y.numberOfSteps) << i;
        EXPECT_EQ(x.logarithmic, y.logarithmic) << i;
        EXPECT_EQ(x.valuelist, y.valuelist) << i;
        if (!x.fromList) {
            EXPECT_DOUBLE_EQ(x.startvalue, y.startvalue) << i;
            EXPECT_DOUBLE_EQ(x.stopvalue, y.stopvalue) << i;
        }
    }

    // Ten blocks, a key of a layer the cell lacks, a count far beyond the capacity, list lines past
    // the count: each is reported, and a file that varies one quantity in two rows is refused whole,
    // the batch left as it was.
    std::ofstream out(dir / "bad.sbf");
    for (int i = 0; i < 10; ++i)
        out << "Batch parameter " << i << " :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
            << "startvalue : 290\nstopvalue : 300\nnumber of steps : 2\n";
    out << "Batch parameter 10 :\nLabel 1 : layer 7\nLabel 2 : thickness\nLabel 3 : nihil\nLabel 4 : nihil\n";
    out << "Batch parameter 11 :\nLabel 1 : T\nvalues from a list : 1\nnumber of parameters : 99999999\n";
    out << "Batch parameter 12 :\nLabel 1 : T\nvalues from a list : 1\nnumber of parameters : 2\n"
        << "parameter 0: 1\nparameter 1: 2\nparameter 2: 3\n";
    out.close();
    const int reportsBefore = ErrorMessageNumber;
    const int rowsBefore = theBatch.nbp;
    SetBatchFromFile((dir / "bad.sbf").string());
    EXPECT_EQ(theBatch.nbp, rowsBefore);
    EXPECT_GE(ErrorMessageNumber - reportsBefore, 4);
    for (const BatchParameter& r : theBatch.bp) EXPECT_LE(r.numberOfSteps, MAX_DATA_LINES);
}

// Values that need all 17 significant digits to be themselves (a sum such as 0.1 + 0.2, a number one
// unit of the last place above a round one) are saved in the form the batch file writes and read back to
// the bit, as a row's start and stop values and as values of a list; the file saved from what was read
// is the file read.
TEST_F(BatchLoop, ValuesOfSeventeenDigitsReadBackToTheBit)
{
    const double sum = 0.1 + 0.2;
    const double t = std::nextafter(300.0, 400.0), t2 = std::nextafter(290.0, 0.0);
    for (const double v : {sum, t, t2}) {
        char sixteen[64];
        std::snprintf(sixteen, sizeof sixteen, "%.16g", v);
        ASSERT_NE(std::strtod(sixteen, nullptr), v) << sixteen << ": 16 digits already hold it";
    }
    AddRow(10, t, t2, 3);
    BatchParameter& list = AddRow(17, 0, 0, 3);
    list.fromList = 1;
    list.valuelist = {sum, -sum, std::nextafter(0.5, 1.0)};
    const Batch before = theBatch;
    const std::string path = (dir / "digits.sbf").string();
    int f = OpenFile(path, FileAccess::Write);
    SaveBatchSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    const std::string saved = ReadFile(path);
    ASSERT_NE(saved.find("startvalue : "), std::string::npos) << saved;
    // Each value stands in the file's exponent form (the form of the file's other values, "2.90000000e+02",
    // carried on to the digits this one needs).
    int values = 0;
    for (std::size_t at = 0; at < saved.size();) {
        const std::size_t end = std::min(saved.find('\n', at), saved.size());
        const std::string line = saved.substr(at, end - at);
        at = end + 1;
        if (line.rfind("startvalue", 0) != 0 && line.rfind("stopvalue", 0) != 0 && line.rfind("parameter", 0) != 0)
            continue;
        ++values;
        std::string text = line.substr(line.find(':') + 1);
        text.erase(0, text.find_first_not_of(' '));
        EXPECT_TRUE(std::regex_match(text, std::regex("-?[0-9]\\.[0-9]{8,16}e[+-][0-9]{2,3}"))) << line;
    }
    EXPECT_EQ(values, 5) << saved;

    InitialiseBatch(theBatch);
    const int reports = ErrorMessageNumber;
    ASSERT_EQ(SetBatchFromFile(path), 0);
    EXPECT_EQ(ErrorMessageNumber, reports);
    ASSERT_EQ(theBatch.nbp, 2);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(theBatch.bp[0].startvalue), std::bit_cast<std::uint64_t>(t)) << saved;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(theBatch.bp[0].stopvalue), std::bit_cast<std::uint64_t>(t2)) << saved;
    ASSERT_EQ(theBatch.bp[1].valuelist.size(), before.bp[1].valuelist.size());
    for (std::size_t i = 0; i < before.bp[1].valuelist.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(theBatch.bp[1].valuelist[i]),
                  std::bit_cast<std::uint64_t>(before.bp[1].valuelist[i]))
            << i << "\n" << saved;

    const std::string again = (dir / "again.sbf").string();
    f = OpenFile(again, FileAccess::Write);
    SaveBatchSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    EXPECT_EQ(ReadFile(again), saved);
}

// Every quantity of a layer the batch can vary is described by its own row: the batch row's
// description and its column's heading are the row's texts, and a heading of a quantity with a
// unit shows the unit.
TEST(BatchTexts, EveryLayerQuantityIsDescribedByItsRow)
{
    CellParameters cell;
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 1;
    InitialiseLayerParameters(cell.layer[0], 0, 1);
    cell.layer[0].name = "absorber";
    int rows = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.record != QuantityRecord::Material || q.batchCode == BP_NONE) continue;
        ++rows;
        ASSERT_TRUE(q.batchEntry && q.batchText && q.batchLabel) << q.name << " has a batch key but no texts";
        BatchParameter row;
        InitialiseBatchParameters(row);
        row.label1 = 0;
        row.label2 = q.batchCode;
        row.label3 = BP_NONE;
        row.label4 = BP_NONE;
        std::string s1, s2, s3, s4, label;
        MakeSeperateBatchParasStrings(s1, s2, s3, s4, row, cell, label);
        EXPECT_EQ(s1, "absorber (L1)") << q.name;
        EXPECT_EQ(s2, q.batchText) << q.name;
        EXPECT_EQ(label, q.batchLabel) << q.name;
        if (q.userUnit[0] != '\0') EXPECT_NE(label.find('['), std::string::npos) << q.name << ": " << label;
    }
    EXPECT_GT(rows, NSHORTMATERIALPROFILES);
}

// Every other quantity the batch can vary is described by its row too, wherever its record puts it in
// a batch row: a contact's and an interface's at the second level, a defect's, a transition's and an
// interface defect's at the third, the working point's at the first. Only the keys whose texts follow
// the device (a level's energy and width by its distribution, a filter by what it filters) are left
// to the batch.
TEST(BatchTexts, EveryQuantityOfEveryRecordIsDescribedByItsRow)
{
    CellParameters cell;
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 2;
    InitialiseLayerParameters(cell.layer[0], 0, 1);
    InitialiseLayerParameters(cell.layer[1], 1, 1);
    cell.leftContact.flatband = 0;
    const QuantityRow describedByTheDevice[] = {QuantityRow::defect_Et,       QuantityRow::defect_Echar,
                                                QuantityRow::ifdefect_Et,     QuantityRow::ifdefect_Echar,
                                                QuantityRow::contact_filter, QuantityRow::contact_filter_complement};
    struct Place {
        QuantityRecord record;
        int label1, label2;   // the levels above the quantity's own; -2 where the quantity stands
        int level;            // the level of the quantity's code and of its text (1 to 3)
    };
    const Place places[] = {
        {QuantityRecord::Contact, BP1_LEFT_CONTACT, -2, 2},
        {QuantityRecord::Interface, BP1_INTERFACE1, -2, 2},
        {QuantityRecord::BulkDefect, 0, 0, 3},
        {QuantityRecord::Metastable, 0, BP2_META1, 3},
        {QuantityRecord::InterfaceDefect, BP1_INTERFACE1, BP2_IFDEFECT1, 3},
        {QuantityRecord::WorkPoint, -2, -2, 1},
    };
    for (const Place& place : places) {
        int rows = 0;
        for (const DeviceQuantity& q : DeviceQuantities()) {
            if (q.record != place.record || q.batchCode == BP_NONE) continue;
            if (std::any_of(std::begin(describedByTheDevice), std::end(describedByTheDevice),
                            [&q](QuantityRow h) { return &Quantity(h) == &q; }))
                continue;
            ++rows;
            // A heading is what names the batch parameter on the axis of a recorded result.
            ASSERT_TRUE(q.batchEntry && q.batchText && q.batchLabel) << q.name << " has a batch key but no texts";
            BatchParameter row;
            InitialiseBatchParameters(row);
            row.label1 = place.level == 1 ? q.batchCode : place.label1;
            row.label2 = place.level == 2 ? q.batchCode : place.level == 3 ? place.label2 : BP_NONE;
            row.label3 = place.level == 3 ? q.batchCode : BP_NONE;
            row.label4 = BP_NONE;
            std::string s[4], label;
            MakeSeperateBatchParasStrings(s[0], s[1], s[2], s[3], row, cell, label);
            EXPECT_EQ(s[place.level - 1], q.batchText) << q.name;
            EXPECT_EQ(label, q.batchLabel) << q.name;
            EXPECT_FALSE(label.empty()) << q.name;
        }
        EXPECT_GT(rows, 0) << static_cast<int>(place.record);
    }
}

}  // namespace
