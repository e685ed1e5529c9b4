// The curve-fitting set-up panel driven through its callbacks, and the results text of a fit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/problem_commands.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "fit_fixture.h"
#include "fitting/setuppanel.h"
#include "problemfile/lifecycle.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "results/findcurvedata.h"
#include "results/panelhandles.h"

namespace {

void Row(int r, int l1, int l2, double start, double stop, int log = 0)
{
    BatchParameter& row = theBatch.bp[r];
    InitialiseBatchParameters(row);
    row.label1 = l1;
    row.label2 = l2;
    SetDefaultBP3(row.label3, l1, l2);
    SetDefaultBP4(row.label4, l1, l2, row.label3);
    row.startvalue = start;
    row.stopvalue = stop;
    row.logarithmic = log;
    theBatch.nbp = std::max(theBatch.nbp, r + 1);
}

}  // namespace

class SetupPanel : public FitShell {
protected:
    int p = 0;
    void SetUp() override
    {
        FitShell::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        InitialiseBatch(theBatch);
        p = PanelHandle(PanelId::curvefitting);
    }
    double Start(int row) { return D(p, CurveFitParameterControls[row][7]); }
};

TEST_F(SetupPanel, ParametersAreTheNumericBatchRowsStartingMidRange)
{
    Row(0, BP1_TEMPERATURE, BP_NONE, 1.0, 3.0);                   // linear: the mean
    Row(1, BP1_LAYER1, BP2_NA, 1e17, 1e15, 1);                    // reversed, logarithmic: the geometric mean
    Row(2, BP1_ILLUMINATION, BP2_DARK, 0, 1);                      // a switch: not fitted
    Row(3, BP1_LAYER1, BP2_THICKNESS, 0, 1);
    theBatch.bp[3].fromList = 1;                                   // a value list: its extremes
    theBatch.bp[3].valuelist = {2.0, 0.5, 4.0};
    theBatch.bp[3].numberOfValues = 3;
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    const CurveFitter& f = theCurveFitter;
    ASSERT_EQ(f.numberOfParameters, 3);
    EXPECT_DOUBLE_EQ(Start(0), 2.0);
    EXPECT_DOUBLE_EQ(f.minimum[1], 1e15);
    EXPECT_DOUBLE_EQ(f.maximum[1], 1e17);
    EXPECT_NEAR(Start(1), 1e16, 1e4);
    EXPECT_EQ(f.batchIndex[2], 3);
    EXPECT_DOUBLE_EQ(f.minimum[2], 0.5);
    EXPECT_DOUBLE_EQ(f.maximum[2], 4.0);
    EXPECT_EQ(Visible(p, PANEL_CURVEFITTING_NOPARAMETERS), 0);
    EXPECT_EQ(Visible(p, CurveFitParameterControls[3][7]), 0);

    // A start value typed on a bound stays; one beyond the range is clamped and marked.
    SimulateCommit(p, CurveFitParameterControls[0][7], 3.0);
    EXPECT_DOUBLE_EQ(Start(0), 3.0);
    int colour = 0;
    GetCtrlAttribute(p, CurveFitParameterControls[0][7], CtrlAttr::TextBgColor, &colour);
    EXPECT_EQ(colour, MakeColor(255, 255, 255));
    SimulateCommit(p, CurveFitParameterControls[0][7], 7.0);
    EXPECT_DOUBLE_EQ(Start(0), 3.0);
    GetCtrlAttribute(p, CurveFitParameterControls[0][7], CtrlAttr::TextBgColor, &colour);
    EXPECT_EQ(colour, MakeColor(255, 192, 255));

    // Lin/log on the panel is the batch row's choice too.
    SimulateCommit(p, CurveFitParameterControls[0][6]);
    EXPECT_EQ(theBatch.bp[0].logarithmic, 1);
    EXPECT_EQ(f.logarithmic[0], 1);

    // From the device: the present temperature, 300 K, lies outside [1, 3]: the nearer bound, unticked.
    SimulateCommit(p, CurveFitParameterControls[0][8], 1);
    EXPECT_DOUBLE_EQ(Start(0), 3.0);
    EXPECT_EQ(I(p, CurveFitParameterControls[0][8]), 0);
}

TEST_F(SetupPanel, NoNumericRowNoParameterAndNoFit)
{
    Row(0, BP1_ILLUMINATION, BP2_DARK, 0, 1);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    EXPECT_EQ(theCurveFitter.numberOfParameters, 0);
    EXPECT_EQ(Visible(p, PANEL_CURVEFITTING_NOPARAMETERS), 1);
    SimulateCommit(p, PANEL_CURVEFITTING_CLOSE);
    EXPECT_EQ(Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT), 1);
}

TEST_F(SetupPanel, MeasurementRowsAddRemoveLightAndShow)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    CurveFitter& f = theCurveFitter;
    for (int r = 0; r < 3; ++r) SimulateCommit(p, CurveFitMeasurementControls[r][0]);
    ASSERT_EQ(f.numberOfMeasurements, 3);
    f.measurement[0].type = 3;   // C (V)
    f.measurement[1].type = 7;   // M-S
    f.measurement[2].type = 1;   // I(V)
    f.measurement[1].file = "second.cv";
    for (int r = 0; r < 3; ++r) f.measurement[r].show = 1;

    SimulateCommit(p, CurveFitMeasurementControls[1][4], 1);   // light on: M-S dark becomes illuminated
    EXPECT_EQ(f.measurement[1].type, 8);
    SimulateCommit(p, CurveFitMeasurementControls[1][4], 0);
    EXPECT_EQ(f.measurement[1].type, 7);

    SimulateCommit(p, CurveFitMeasurementControls[1][5], 1);   // show: the other C-V row goes off
    EXPECT_EQ(f.measurement[0].show, 0);
    EXPECT_EQ(f.measurement[1].show, 1);
    EXPECT_EQ(f.measurement[2].show, 1);

    SimulateCommit(p, CurveFitMeasurementControls[0][0]);      // remove row 0
    ASSERT_EQ(f.numberOfMeasurements, 2);
    EXPECT_EQ(f.measurement[0].file, "second.cv");
    EXPECT_EQ(f.measurement[1].type, 1);
    EXPECT_EQ(f.measurement[2].type, -1);                      // the freed row is empty
    std::string label;
    GetCtrlAttribute(p, CurveFitMeasurementControls[2][0], CtrlAttr::LabelText, &label);
    EXPECT_EQ(label, "Add");
    EXPECT_EQ(Visible(p, CurveFitMeasurementControls[3][0]), 0);

    for (int r = 2; r < MAX_FIT_MEASUREMENTS; ++r) SimulateCommit(p, CurveFitMeasurementControls[r][0]);
    EXPECT_EQ(f.numberOfMeasurements, MAX_FIT_MEASUREMENTS);
    // With nine rows in use no row offers Add.
    for (int r = 0; r < MAX_FIT_MEASUREMENTS; ++r) {
        GetCtrlAttribute(p, CurveFitMeasurementControls[r][0], CtrlAttr::LabelText, &label);
        EXPECT_EQ(label, "Remove") << r;
    }
}

TEST(CurveFitResults, TextHoldsTablesAndHistoriesNumberedFromOne)
{
    CurveFitter f;
    InitialiseCurveFitterDefaults(f);
    f.numberOfParameters = 4;
    f.numberOfMeasurements = 3;
    f.maxSteps = 5;
    for (int i = 0; i < 4; ++i) {
        f.name[i] = "layer 1>>NA:\t 1.000e+15";
        f.minimum[i] = 1;
        f.maximum[i] = 2;
    }
    f.name[1] = "no colon here";
    f.simultaneousStatus = {2, 0, 1, 1};
    f.master = {0, -1, 0, 0};
    f.measurement[0].type = 2;
    f.measurement[0].file = "a.iv";
    f.measurement[0].illumination = 1;
    f.measurement[1].type = 7;
    f.measurement[1].file = "b.cv";
    f.measurement[1].fixed = 1;
    f.measurement[1].fixedName = "T:\t 3.100e+02";
    f.measurement[2].type = 17;
    f.measurement[2].file = "c.qe";
    ResetCurveFitRunTime(f);
    f.running.step = 4;
    f.running.completedSteps = 5;
    const std::string t = CurveFitResultsText(f);
    EXPECT_NE(t.find("  1\tlayer 1>>NA\t  1.0000e+00\t  2.0000e+00\t  0.000000e+00\t  0.000000e+00\t"
                     "master parameter of slave parameter(s):\t3\t4\n"),
              std::string::npos);
    EXPECT_NE(t.find("  2\tno colon here\t"), std::string::npos);
    EXPECT_NE(t.find("slave parameter of curvefit parameter\t1\n"), std::string::npos);
    EXPECT_NE(t.find("  1\tI(V)\ta.iv\t1\n"), std::string::npos);
    EXPECT_NE(t.find("  2\tM-S\tb.cv\t0\tT:\t 3.100e+02\n"), std::string::npos);
    EXPECT_NE(t.find("iteration\tparameter  1\tparameter  2\tparameter  3\tparameter  4\n"), std::string::npos);
    EXPECT_NE(t.find("iteration\tmeasurement  1\tmeasurement  2\tmeasurement  3\ttotal\n"), std::string::npos);
    EXPECT_NE(t.find("\n   5\t"), std::string::npos);
    EXPECT_EQ(t.find("\n   6\t"), std::string::npos);
    EXPECT_NE(t.back(), '\n');

    EXPECT_EQ(ShortBPName(std::string(40, 'x') + ":\t1"), std::string(29, 'x'));
    EXPECT_EQ(ShortBPName(std::string(20, 'y')), std::string(20, 'y'));
    EXPECT_EQ(UnitFromParameterName("layer 1>>Eg [eV]:\t1.5"), "(eV)");
    EXPECT_EQ(UnitFromParameterName("no unit ["), "");
}

namespace {

// The items of a ring: text and code.
std::vector<std::pair<std::string, int>> Items(int panel, int ring)
{
    int n = 0;
    GetNumListItems(panel, ring, &n);
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < n; ++i) {
        std::string text;
        int code = 0;
        GetLabelFromIndex(panel, ring, i, &text);
        GetValueFromIndex(panel, ring, i, &code);
        out.emplace_back(text, code);
    }
    return out;
}

}  // namespace

TEST_F(SetupPanel, FixedParameterRingsThreeAndFourFollowTheKeyAndShareTheirSlot)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    SimulateCommit(p, CurveFitMeasurementControls[0][0]);   // Add
    const auto& c = CurveFitMeasurementControls[0];
    CurveFitMeasurement& m = theCurveFitter.measurement[0];
    const auto left = [&](int ring) { int v = 0; GetCtrlAttribute(p, ring, CtrlAttr::Left, &v); return v; };
    const auto width = [&](int ring) { int v = 0; GetCtrlAttribute(p, ring, CtrlAttr::Width, &v); return v; };
    SimulateCommit(p, c[6], 1);                             // fixed parameter on

    // The illumination's cut-off has a third level; rings 3 and 4 then share the slot.
    SimulateCommit(p, c[8], BP1_ILLUMINATION);
    SimulateCommit(p, c[9], BP2_CUTOFF);
    ASSERT_EQ(Visible(p, c[10]), 1);
    const std::vector<std::pair<std::string, int>> cutoff = {
        {"off/on", BP3_CUTOFF_ON}, {"short lambda [nm]", BP3_SHORT_LAMBDA}, {"long lambda [nm]", BP3_LONG_LAMBDA}};
    EXPECT_EQ(Items(p, c[10]), cutoff);
    SimulateCommit(p, c[10], BP3_LONG_LAMBDA);
    EXPECT_EQ(m.fixedKey[2], BP3_LONG_LAMBDA);
    // Without metastable defects the illumination has no fourth level: ring 3 fills the slot alone.
    if (Visible(p, c[11])) {
        EXPECT_EQ(width(c[10]), width(c[11]));
        EXPECT_GT(left(c[11]), left(c[10]) + width(c[10]));
    } else {
        EXPECT_GT(width(c[10]), 100);   // alone in the slot
    }

    // A doping of a layer: no third level; the fourth names the profile's parameters by its law.
    zonnecel.layer[0].material.Na.law = 4;   // exponential in position
    zonnecel.layer[0].material.Na.gradedOn = 1;
    SetShortCellInfoForBatch();
    SimulateCommit(p, c[8], BP1_LAYER1);
    SimulateCommit(p, c[9], BP2_NA);
    EXPECT_EQ(Visible(p, c[10]), 0);
    const auto items = Items(p, c[11]);
    for (const auto& [text, code] : items) {
        if (code == BP4_PAR3) {
            EXPECT_EQ(text, "back ground");
        }
        if (code == BP4_PAR4) {
            EXPECT_EQ(text, "charact. length left");
        }
        if (code == BP4_PAR5) {
            EXPECT_EQ(text, "charact. length right");
        }
    }
    ASSERT_FALSE(items.empty());
    {
        EXPECT_EQ(Visible(p, c[11]), 1);
        EXPECT_GT(width(c[11]), 100);       // ring 4 alone fills the slot
        // A stored fourth level the ring does not offer is reported and replaced by its first item.
        m.fixedKey[3] = BP4_INITIAL_WP;
        popups.clear();
        SimulateCommit(p, c[6], 1);
        EXPECT_EQ(m.fixedKey[3], items[0].second);
        EXPECT_EQ(PopupsWith("fixed parameter for measurement  0", "replaced with an available one"), 1);
    }

    // A contact's work function has neither.
    SimulateCommit(p, c[8], BP1_LEFT_CONTACT);
    EXPECT_EQ(Visible(p, c[10]), 0);
    EXPECT_EQ(Visible(p, c[11]), 0);
}

// The file of a file-valued fixed parameter is asked for in the folder of its kind, with that kind's
// pattern; only an existing file is taken, and the row shows its name.
TEST_F(SetupPanel, FileOfAFixedParameterIsSoughtInItsKindsFolder)
{
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    SimulateCommit(p, CurveFitMeasurementControls[0][0]);   // Add
    const auto& c = CurveFitMeasurementControls[0];
    CurveFitMeasurement& m = theCurveFitter.measurement[0];
    SimulateCommit(p, c[6], 1);
    SimulateCommit(p, c[8], BP1_ILLUMINATION);
    SimulateCommit(p, c[9], BP2_SPECTRUM_FILE);
    ASSERT_EQ(Visible(p, c[14]), 1);
    const std::string chosen = Write("red.spe", "400 1\n");
    int answer = VAL_NEW_FILE_SELECTED;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        PopupAnswer a;
        if (r.kind == PopupKind::FileSelect) {
            a.result = answer;
            a.paths = {chosen};
        }
        return a;
    });
    popups.clear();
    SimulateCommit(p, c[14]);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Select a spectrum as a fixed parameter to simulate a measurement");
    EXPECT_EQ(popups[0].defaultDirectory, MakePathname(GetProjectDir(), "spectrum"));
    EXPECT_EQ(popups[0].defaultFileSpec, "*.spe");
    EXPECT_TRUE(m.fixedFile.empty()) << "a typed new name is no file";
    answer = VAL_EXISTING_FILE_SELECTED;
    SimulateCommit(p, c[14]);
    EXPECT_EQ(m.fixedFile, chosen);
    std::string shown;
    GetCtrlVal(p, c[13], &shown);
    EXPECT_EQ(shown, "red.spe");
}

// The keep switch of the set-up panel decides what a fit leaves: ticked, the device stays as the fit
// left it; not ticked, the device from before the fit comes back. The fit itself is a model that
// changes the device.
TEST_F(SetupPanel, TheKeepSwitchDecidesWhetherTheFittedDeviceStays)
{
    CalculationServices& s = calculationServices;
    s.ResetCurveFitRunTime = [] {};
    s.DoCurveFittingCalculations = [] {
        zonnecel.layer[0].material.thickness *= 2;
        return 0;
    };
    const double before = zonnecel.layer[0].material.thickness;
    for (const int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(SimulateCommit(p, PANEL_CURVEFITTING_KEEP, keep), 0);
        const double started = zonnecel.layer[0].material.thickness;
        Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT, EVENT_COMMIT, nullptr, 0, -1);
        EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.thickness, keep ? 2 * started : started);
    }
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.thickness, 2 * before);
}

// The fit graph's axes name a parameter whole: its name cut to its last characters would name another
// layer ("absorber (L1)>>thickness" of the layer "CIGS absorber").
TEST_F(SetupPanel, TheFitGraphsAxesNameTheParameterWhole)
{
    CurveFitter& f = theCurveFitter;
    f.numberOfParameters = 1;
    f.numberOfMeasurements = 0;
    f.maxSteps = 3;
    const std::string name = "CIGS absorber (L1)>>thickness [um]";
    f.name[0] = name + ":\t 2.300e+00";
    ResetCurveFitRunTime(f);
    for (int k = 0; k < 3; ++k) f.running.parameter[0][k] = 2.0 + 0.1 * k;
    f.running.step = 2;
    f.running.completedSteps = 3;
    const int plot = PanelHandle(PanelId::curvefitplot);
    ClearListCtrl(plot, PANEL_CURVEFITPLOT_ORDINATE);
    InsertListItem(plot, PANEL_CURVEFITPLOT_ORDINATE, -1, "parameter 1", 100);
    SetCtrlVal(plot, PANEL_CURVEFITPLOT_ORDINATE, 100);
    SetCtrlVal(plot, PANEL_CURVEFITPLOT_ABSCISSA, 0);
    RefreshCurveFitGraph(plot, PANEL_CURVEFITPLOT_ORDINATE, EVENT_COMMIT, nullptr, 0, -1);
    std::string y;
    GetCtrlAttribute(plot, PANEL_CURVEFITPLOT_RESULTSGRAPH, CtrlAttr::YName, &y);
    EXPECT_EQ(y, name);
}
