// The measurement list and its popup, the drawing of measured curves with the measured I-V
// parameters, the apparent doping of a measured C-V curve and the script's load command.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fit_fixture.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "results/ivparameters_panel.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace {

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const Measurement& m : metingen) names.push_back(SplitPath(m.path).name);
    return names;
}

// The list is numbered in order and every record of a kind carries its place among that kind.
void ExpectNumbered()
{
    int perKind[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < metingen.size(); ++i) {
        EXPECT_EQ(metingen[i].index, static_cast<int>(i));
        EXPECT_EQ(metingen[i].kindIndex, perKind[metingen[i].kind]++);
    }
}

// An ideal diode under light: J = J0 (exp(V/Vt) - 1) - JL, in mA/cm2.
constexpr double kJ0 = 1e-9, kJL = 20.0, kVt = 0.025852;
double Diode(double V) { return kJ0 * std::expm1(V / kVt) - kJL; }

}  // namespace

class MeasurementList : public FitShell {
protected:
    std::string IV(const std::string& name)
    {
        return Write(name, "VORNA\n0\t-1\n0.1\t-0.5\n0.2\t0.5\n");
    }
    std::string CV(const std::string& name) { return Write(name, "VORNA\n-1\t10\n0\t20\n"); }
};

TEST_F(MeasurementList, InsertDeleteMoveAndReplaceKeepTheOrder)
{
    InsertMeasurementsInStack({IV("a.iv"), IV("b.iv"), IV("c.iv")}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST,
                              MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.iv", "b.iv", "c.iv"}));
    InsertMeasurementsInStack({IV("d.iv"), IV("e.iv")}, 1, MEASLIST_INSERT_AFTER, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.iv", "b.iv", "d.iv", "e.iv", "c.iv"}));
    ExpectNumbered();

    InsertMeasurementsInStack({}, 0, MEASLIST_DELETE, FITCODE_LIST, MEASUREMENT_IV);
    InsertMeasurementsInStack({}, 1, MEASLIST_MOVE_UP, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.iv", "b.iv", "e.iv", "c.iv"}));
    // Nothing to move: the first record up, the last one down.
    InsertMeasurementsInStack({}, 0, MEASLIST_MOVE_UP, FITCODE_LIST, MEASUREMENT_IV);
    InsertMeasurementsInStack({}, 3, MEASLIST_MOVE_DOWN, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.iv", "b.iv", "e.iv", "c.iv"}));
    // Replacing the last record with two files appends them in their order.
    InsertMeasurementsInStack({IV("f.iv"), IV("g.iv")}, 3, MEASLIST_REPLACE, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.iv", "b.iv", "e.iv", "f.iv", "g.iv"}));
    ExpectNumbered();

    for (int i = 0; i < 5; ++i) InsertMeasurementsInStack({}, 0, MEASLIST_DELETE, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_TRUE(metingen.empty());
    InsertMeasurementsInStack({}, 0, MEASLIST_DELETE, FITCODE_LIST, MEASUREMENT_IV);   // nothing to delete
    InsertMeasurementsInStack({IV("h.iv")}, 0, MEASLIST_INSERT_AFTER, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"h.iv"}));
}

TEST_F(MeasurementList, MovingPastAnotherKindKeepsTheNumbersOfEachKind)
{
    InsertMeasurementsInStack({IV("a.iv")}, 0, MEASLIST_INSERT_AFTER, FITCODE_LIST, MEASUREMENT_IV);
    InsertMeasurementsInStack({CV("m.cv")}, 0, MEASLIST_INSERT_AFTER, FITCODE_LIST, MEASUREMENT_CV);
    InsertMeasurementsInStack({IV("b.iv")}, 1, MEASLIST_INSERT_AFTER, FITCODE_LIST, MEASUREMENT_IV);
    InsertMeasurementsInStack({}, 0, MEASLIST_MOVE_DOWN, FITCODE_LIST, MEASUREMENT_IV);
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.cv", "a.iv", "b.iv"}));
    EXPECT_EQ(metingen[1].kindIndex, 0);
    EXPECT_EQ(metingen[2].kindIndex, 1);
    EXPECT_EQ(metingen[0].kindIndex, 0);
    ExpectNumbered();
}

TEST_F(MeasurementList, PopupListsOneKindAndChecksDecideWhatIsDrawn)
{
    const int p = PanelHandle(PanelId::measload);
    DisplayPanel(p);
    InsertMeasurementsInStack({CV("m.cv")}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST, MEASUREMENT_CV);
    currentmetingtype = MEASUREMENT_CF;
    FillMeasurementList(p, PANEL_MEASLOAD_LIST, MEASUREMENT_CF);
    int items = -1;
    GetNumListItems(p, PANEL_MEASLOAD_LIST, &items);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(Dimmed(p, PANEL_MEASLOAD_REPLACE), 1);
    EXPECT_EQ(Dimmed(p, PANEL_MEASLOAD_DELETE), 1);
    // Delete with nothing listed does nothing.
    AddReplaceMeasurement(p, PANEL_MEASLOAD_DELETE, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(metingen.size(), 1u);

    currentmetingtype = MEASUREMENT_IV;
    InsertMeasurementsInStack({IV("a.iv"), IV("b.iv"), IV("c.iv")}, 1, MEASLIST_INSERT_AFTER, FITCODE_LIST,
                              MEASUREMENT_IV);
    GetNumListItems(p, PANEL_MEASLOAD_LIST, &items);
    EXPECT_EQ(items, 3);
    EXPECT_EQ(Dimmed(p, PANEL_MEASLOAD_DELETE), 0);
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, &plots);
    EXPECT_EQ(plots.size(), 3u);

    // Marks 1, 0, 1 inverted give 0, 1, 0: only the second curve stays on the graph.
    CheckListItem(p, PANEL_MEASLOAD_LIST, 1, 0);
    SimulateEvent(p, PANEL_MEASLOAD_LIST, EVENT_MARK_STATE_CHANGE, 1);
    SimulateCommit(p, PANEL_MEASLOAD_INVERT);
    EXPECT_EQ(metingen[1].shown, 0);
    EXPECT_EQ(metingen[2].shown, 1);
    EXPECT_EQ(metingen[3].shown, 0);
    GetGraphPlots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, &plots);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0], metingen[2].ivmeasdata->plot);
    EXPECT_EQ(metingen[1].ivmeasdata->plot, -2);

    // The file chooser's answer goes before the current item; a cancelled choice adds nothing.
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        PopupAnswer a;
        if (r.kind == PopupKind::MultiFileSelect) {
            a.result = 1;
            a.paths = {IV("z.iv")};
        }
        return a;
    });
    SetCtrlIndex(p, PANEL_MEASLOAD_LIST, 2);
    SimulateCommit(p, PANEL_MEASLOAD_ADDBEFORE);
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.cv", "a.iv", "b.iv", "z.iv", "c.iv"}));
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().title, "Select (a) measurement file(s)");
    EXPECT_EQ(popups.back().defaultFileSpec, "*.iv");
}

TEST_F(MeasurementList, MeasuredIVParametersAreThoseOfTheCurve)
{
    std::string text = "VORNA\nv(V)\tjtot(mA/cm2)\n";
    for (int i = 0; i <= 70; ++i) text += fmt::format("{:.4f}\t{:.9e}\n", 0.01 * i, Diode(0.01 * i));
    InsertMeasurementsInStack({Write("diode.iv", text)}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST, MEASUREMENT_IV);
    ASSERT_EQ(metingen.size(), 1u);
    const SolarCellParameters& p = metingen[0].ivmeasdata->ivparameters;
    // Against the ideal diode: Jsc = JL, Voc = Vt ln(1 + JL/J0); the efficiency under 100 mW/cm2
    // is the fill factor times Voc Jsc / 100.
    EXPECT_NEAR(p.Jsc, kJL, 1e-6);
    EXPECT_NEAR(p.Voc, kVt * std::log1p(kJL / kJ0), 2e-4);
    EXPECT_NEAR(p.eta, p.FF * p.Voc * p.Jsc / 100.0, 1e-3 * p.eta);
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST), 1);
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MEASVOC), 1);
    EXPECT_NEAR(D(PanelHandle(PanelId::iv), PANEL_IV_MEASVOC), p.Voc, 1e-12);
    EXPECT_NEAR(D(PanelHandle(PanelId::iv), PANEL_IV_MEASJSC), p.Jsc, 1e-12);

    // The same points evaluated directly give the same record.
    SolarCellParameters direct;
    MeasuredIVConditions c;
    IVParameters(metingen[0].ivmeasdata->V.data(), metingen[0].ivmeasdata->J.data(), metingen[0].npoints,
                 IVPARAMETERS_MEASURED, &direct, &c);
    EXPECT_DOUBLE_EQ(direct.FF, p.FF);

    // Deleting the curve hides the parameters with the list.
    InsertMeasurementsInStack({}, 0, MEASLIST_DELETE, FITCODE_LIST, MEASUREMENT_IV);
    showAllMeasurements();
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST), 0);
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv), PANEL_IV_MEASVOC), 0);
}

TEST_F(MeasurementList, ADarkCurveCannotBeShownAgainstItsShortCircuitCurrent)
{
    InsertMeasurementsInStack({Write("dark.iv", "dark curve\ndark\n-0.2 -1e-6\n0.5 3\n")}, 0, MEASLIST_INSERT_BEFORE,
                              FITCODE_LIST, MEASUREMENT_IV);
    ASSERT_EQ(metingen[0].shown, 1);
    EXPECT_NE(metingen[0].ivmeasdata->plot, -2);   // drawn in the J mode, without a list item
    int items = -1;
    GetNumListItems(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST, &items);
    EXPECT_EQ(items, 0);
    SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, 1);
    popups.clear();
    showAllMeasurements();
    EXPECT_EQ(PopupsWith("J/Jsc plot of measurement cannot be shown"), 1);
    EXPECT_EQ(metingen[0].shown, 0);
    EXPECT_EQ(metingen[0].ivmeasdata->plot, -2);
}

TEST_F(MeasurementList, DepletionLawGivesItsDopingAtEveryPoint)
{
    // An abrupt one-sided junction: C = sqrt(q eps0 eps N / (2 (Vbi - V))) per area. Its 1/C^2 is a
    // straight line in V, so every window, edge or middle, returns N; W = eps0 eps / C.
    const double q = 1.602e-19, eps0 = 8.854e-12, eps = NW.epsilon, N = 3e21, Vbi = 0.8;   // N in m^-3
    std::string text = "C-V\nunits V: V C: F\n";
    std::vector<double> C;
    for (int i = 0; i < 9; ++i) {
        const double V = -1.0 + 0.2 * i;
        const double c = std::sqrt(q * eps0 * eps * N / (2.0 * (Vbi - V)));   // F/m2
        C.push_back(c);
        text += fmt::format("{:.6f} {:.12e}\n", V, c * 1e-4);                     // F on 1 cm2
    }
    SetCtrlVal(PanelHandle(PanelId::NWanalysis), PANEL_NWANALYSIS_MEASUREDNW, 1);
    InsertMeasurementsInStack({Write("junction.cv", text)}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST, MEASUREMENT_CV);
    const CVMeasData& d = *metingen[0].cvmeasdata;
    ASSERT_EQ(d.Napp.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(d.Napp[i], N * 1e-6, 1e-6 * N * 1e-6) << i;
        EXPECT_NEAR(d.W[i], 1e6 * eps0 * eps / C[i], 1e-9 * d.W[i]) << i;
    }

    // No more points than the window, or settings the analysis refuses: W and N stay as they were.
    Measurement few;
    few.cvmeasdata.emplace();
    few.cvmeasdata->V = {0, 1, 2};
    few.cvmeasdata->C = {1, 2, 3};
    few.cvmeasdata->W = {7, 7, 7};
    EXPECT_EQ(calcAppDopingMeasurement(&few), -1);
    EXPECT_EQ(few.cvmeasdata->W, (std::vector<double>{7, 7, 7}));
    few.cvmeasdata->V.push_back(3);
    few.cvmeasdata->C.push_back(4);
    const int window = NW.msPoints;
    NW.msPoints = 2;   // order 2 on 2 points
    EXPECT_EQ(calcAppDopingMeasurement(&few), -1);
    NW.msPoints = window;
    EXPECT_EQ(calcAppDopingMeasurement(&few), 4);
}

TEST_F(MeasurementList, ScriptLoadsAMeasurementFirstOfItsKind)
{
    std::filesystem::create_directories(std::filesystem::path(VORNA_BINARY_DIR) / "measurements");
    const std::string inFolder = (std::filesystem::path(VORNA_BINARY_DIR) / "measurements" / "fit_test_m1.cv").string();
    std::ofstream(inFolder) << "VORNA\n-1\t10\n0\t20\n";
    InsertMeasurementsInStack({IV("a.iv")}, 0, MEASLIST_INSERT_BEFORE, FITCODE_LIST, MEASUREMENT_IV);
    ProcessLoadCommand("measurement.cv", "fit_test_m1.cv");
    std::filesystem::remove(inFolder);
    ASSERT_EQ(metingen.size(), 2u);
    EXPECT_EQ(metingen[0].kind, MEASUREMENT_CV);
    EXPECT_EQ(metingen[0].npoints, 2);

    popups.clear();
    ProcessLoadCommand("measurement.iv", Write("bad.iv", "x\n0 1\n0 1e999\n"));
    ProcessLoadCommand("measurement.xx", IV("c.iv"));
    ProcessLoadCommand("measurement.qe", (dir / "missing.qe").string());
    EXPECT_EQ(metingen.size(), 2u);
    EXPECT_EQ(PopupsWith("No measured curve could be read"), 2);
    EXPECT_EQ(PopupsWith("kind of measurement is not recognised"), 1);
}
