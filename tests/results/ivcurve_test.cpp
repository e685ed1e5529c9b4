// Storing and drawing of a simulated I-V curve, and the list of simulated curves with the
// parameter displays of the I-V panel.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../measure/sweep_fixture.h"
#include "measure/pointcurrents.h"
#include "model/globals.h"
#include "results/ivcurve.h"
#include "results/ivlist.h"

using namespace sweep_test;

namespace {

// Runs StoreIVCurve on hand-made sweeps and checks what ends up in the current results element, in
// the graphs and list of the I-V panel, and in the warning text. The later fixtures cover the
// contact labels, the short curve names and the parameter displays that follow the selected list
// item. In the storing tests the order is fixed: NewElement supplies the element to be filled, the
// check boxes and modes are set, Fill builds the sweep, and StoreIVCurve consumes it. Since the
// sweep's arrays are released on storing, Fill has to be called again for each further curve.
class StoreCurve : public SweepGlobals {
protected:
    SweepCurrents s;
    // A straight-line curve of nc points from 0 to 1 V with Voc 0.55 V (Jsc 11 mA/cm2) and
    // fixed components: bulk 30 A/m2 (SRH 20, radiative 6, Auger 4), interfaces 5 A/m2, left
    // contact -0.4 and right contact 0.2 mA/cm2.
    void Fill(int n, int nc, double from = 0.0) {
        // Room for n points, of which the first nc are filled; the difference stands for points
        // that did not converge.
        AllocateSweepCurrents(s, n);
        for (int i = 0; i < nc; ++i) {
            // Divides by nc - 1, so nc must be 0 or at least 2; with 0 the loop body never runs.
            // Fill(3, 3, 0.1) gives 0.1, 0.55 and 1.0 V.
            const double V = from + (1.0 - from) * i / (nc - 1);
            s.v_cell[i] = s.v_as[i] = V;
            // In mA/cm2, unlike the recombination currents below: -11 at 0 V, zero at 0.55 V and 9
            // at 1 V.
            s.dcstroom[i] = 20.0 * (V - 0.55);
            s.recdcstroom[i] = 30.0;
            s.recSRH[i] = 20.0;
            s.recRadiative[i] = 6.0;
            s.recAuger[i] = 4.0;
            s.ifrdcstroom[i] = 5.0;
            s.left_contact_minority_current[i] = -0.4;
            s.right_contact_minority_current[i] = 0.2;
        }
    }
    std::vector<int> Plots(int graph) {
        std::vector<int> plots;
        GetGraphPlots(PanelHandle(PanelId::iv), graph, &plots);
        return plots;
    }
    std::vector<double> PlotY(int graph, int plot) {
        std::vector<double> x, y;
        GetPlotData(PanelHandle(PanelId::iv), graph, plot, &x, &y);
        return y;
    }
    int Colour(int graph, int plot) {
        // Stays -1, which is no colour, if the attribute cannot be read.
        int c = -1;
        GetPlotAttribute(PanelHandle(PanelId::iv), graph, plot, PlotAttr::Color, &c);
        return c;
    }
    int ListItems() {
        int n = 0;
        GetNumListItems(PanelHandle(PanelId::iv), 46, &n);
        return n;
    }
};

TEST_F(StoreCurve, ElementHoldsTheUsersSignsAndTheRecombinationInAm2) {
    DataListElement& e = NewElement();
    // Both signs are reversed, so a stored value that skipped the conversion shows up at once.
    zonnecel.voltageSign = -1;
    zonnecel.currentSign = -1;
    gp.idealLightCurrent = 12.5;
    // Six points allocated and five converged: index 4 is the last real point, at 1 V, and index 5
    // must stay zero.
    Fill(6, 5);
    StoreIVCurve(s, 6, 5, gp.idealLightCurrent);
    ASSERT_EQ(e.iv_as.size(), 6u);
    EXPECT_DOUBLE_EQ(e.iv_as[4], -1.0);
    EXPECT_DOUBLE_EQ(e.rec_v_as[4], -1.0);
    // The sweep has 20 x (1 - 0.55) = 9 mA/cm2 at this point, stored with the user's sign as -9.
    EXPECT_DOUBLE_EQ(e.ivcurrent[4], -20.0 * 0.45);
    EXPECT_EQ(e.iv_as[5], 0.0);
    EXPECT_DOUBLE_EQ(e.ivbulk[0], 30.0);
    EXPECT_DOUBLE_EQ(e.ivifr[0], 5.0);
    EXPECT_DOUBLE_EQ(e.recSRH[0], 20.0);
    // Totals in mA/cm2: 0.1 (30 + 5) - 0.4 + 0.2 = 3.3; the generation is the ideal current.
    EXPECT_NEAR(e.TotalRec[2], 3.3, 1e-12);
    EXPECT_DOUBLE_EQ(e.TotalGen[2], 12.5);
    EXPECT_EQ(e.TotalGen[5], 0.0);
    EXPECT_EQ(e.nrecpoints, 5);
    EXPECT_TRUE(s.v_as.empty());   // the sweep's arrays are released
    // Evaluated in the internal convention: the parameters of the line itself.
    EXPECT_NEAR(e.solarcell.Voc, 0.55, 1e-9);
}

TEST_F(StoreCurve, AbsoluteCurrentIsDrawnTheElementStaysSigned) {
    DataListElement& e = NewElement();
    // Control 19 switches the J-V graph to absolute current. It affects the drawn copy only, so
    // -11 at 0 V is drawn as 11.
    SetCtrlVal(PanelHandle(PanelId::iv), 19, 1);
    Fill(3, 3);
    StoreIVCurve(s, 3, 3, 0.0);
    ASSERT_EQ(Plots(3).size(), 1u);
    const std::vector<double> y = PlotY(3, Plots(3)[0]);
    EXPECT_DOUBLE_EQ(y[0], 11.0);
    EXPECT_DOUBLE_EQ(e.ivcurrent[0], -11.0);
    // Control 16 is the warning indicator; with Jsc determined it is hidden and dimmed.
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Visible), 0);
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Dimmed), 1);
}

TEST_F(StoreCurve, RatioModeInTheDarkDrawsNothingAndWarns) {
    DataListElement& e = NewElement();
    // The curve does contain a point at 0 V, so it is the dark setting that leaves Jsc
    // undetermined here.
    wp.dark = 1;
    // Mode 1 of control 15 divides by Jsc, which is impossible without one; mode 0 draws J
    // directly and mode 2 draws J + Jsc.
    SetCtrlVal(PanelHandle(PanelId::iv), 15, 1);
    Fill(3, 3);
    StoreIVCurve(s, 3, 3, 0.0);
    EXPECT_TRUE(Plots(3).empty());
    // No plot was made, so the element's main curve keeps the "no plot" handle.
    EXPECT_EQ(e.plothandles[2], -2);
    EXPECT_EQ(ListItems(), 0);
    EXPECT_EQ(J_ModeWarningText,
              "Last simulation: Jsc was not determined:\n  thus (J/Jsc) or (J+Jsc) plot is not drawn\n"
              "  choose direct J-mode to show last simulation");
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Visible), 1);
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Dimmed), 0);
}

TEST_F(StoreCurve, ExtrapolatedJscWarnsOnlyInTheJscModes) {
    NewElement();
    SetCtrlVal(PanelHandle(PanelId::iv), 15, 2);
    Fill(3, 3, 0.1);   // all voltages positive: Jsc extrapolated
    StoreIVCurve(s, 3, 3, 0.0);
    ASSERT_EQ(Plots(3).size(), 1u);
    const std::vector<double> y = PlotY(3, Plots(3)[0]);
    // At 0.1 V the current is -9 mA/cm2; the line extrapolated to 0 V gives a Jsc of 11, so 2 is
    // drawn.
    EXPECT_NEAR(y[0], 20.0 * (0.1 - 0.55) + 11.0, 1e-9);   // J + Jsc
    EXPECT_EQ(J_ModeWarningText, "\n\nThe last simulated Jsc-value was obtained by extrapolation !");
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Visible), 1);
    NewElement(2);
    // Back in direct mode the same extrapolated curve must clear the text and hide the indicator,
    // because J is drawn without using Jsc.
    SetCtrlVal(PanelHandle(PanelId::iv), 15, 0);
    Fill(3, 3, 0.1);
    StoreIVCurve(s, 3, 3, 0.0);
    EXPECT_EQ(J_ModeWarningText, "");
    EXPECT_EQ(Attribute(PanelHandle(PanelId::iv), 16, CtrlAttr::Visible), 0);
    EXPECT_EQ(Plots(3).size(), 2u);   // the J-V graph keeps every stored curve
}

TEST_F(StoreCurve, ComponentCurvesInOrderColourAndDisplayUnits) {
    DataListElement& e = NewElement();
    // One check box for each of the nine components; an unchecked component gets no plot.
    for (int box : {57, 56, 53, 52, 51, 50, 27, 55, 54}) SetCtrlVal(PanelHandle(PanelId::iv), box, 1);
    SetCtrlVal(PanelHandle(PanelId::iv), 48, 1);   // absolute values
    gp.idealLightCurrent = 7.0;
    Fill(4, 4);
    StoreIVCurve(s, 4, 4, gp.idealLightCurrent);
    const std::vector<int> plots = Plots(26);
    ASSERT_EQ(plots.size(), 9u);
    const int colours[9] = {0x00FF00, 0xFF0000, 0x0000FF, 0xFF00FF, 0x808000, 0x008000, 0x800000, 0x000000, 0x00FFFF};
    // In drawing order: bulk 0.1 x 30 = 3.0, left contact 0.4, right contact 0.2, interfaces 0.1 x
    // 5 = 0.5, SRH 2.0, radiative 0.6, Auger 0.4, total recombination 3.3 and generation 7.0.
    const double values[9] = {3.0, 0.4, 0.2, 0.5, 2.0, 0.6, 0.4, 3.3, 7.0};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(Colour(26, plots[c]), colours[c]) << "curve " << c;
        const std::vector<double> y = PlotY(26, plots[c]);
        for (double v : y) EXPECT_NEAR(v, values[c], 1e-12) << "curve " << c;
    }
    // Total recombination from the signed contact current, its magnitude drawn.
    EXPECT_NEAR(e.TotalRec[0], 3.3, 1e-12);
    EXPECT_DOUBLE_EQ(e.ivleftcontact[0], -0.4);
    // The handles: bulk, SRH, radiative, Auger, left, right, interfaces, totals.
    EXPECT_EQ(e.recplothandles[0], plots[0]);
    // The handle order differs from the drawing order: the left contact is drawn second but its
    // handle sits at index 4, after bulk, SRH, radiative and Auger.
    EXPECT_EQ(e.recplothandles[4], plots[1]);
    EXPECT_EQ(e.recplothandles[8], plots[8]);
}

// The recombination graph shows the last curve only: an earlier element must not keep the
// handles of plots that were deleted with it.
TEST_F(StoreCurve, DeletedComponentPlotsLeaveNoHandleBehind) {
    // Only the bulk component is switched on, so the graph holds exactly one plot after each
    // store.
    SetCtrlVal(PanelHandle(PanelId::iv), 57, 1);
    DataListElement& first = NewElement(1);
    Fill(3, 3);
    StoreIVCurve(s, 3, 3, 0.0);
    ASSERT_GT(first.recplothandles[0], 0);
    DataListElement& second = NewElement(2);
    Fill(3, 3);
    StoreIVCurve(s, 3, 3, 0.0);
    // Storing the second curve clears the graph, so the first element's handle must go back to -2;
    // otherwise it could later refer to a plot that belongs to another curve.
    EXPECT_EQ(first.recplothandles[0], -2);
    EXPECT_EQ(first.plothandles[3], -2);
    EXPECT_GT(second.recplothandles[0], 0);
    EXPECT_EQ(Plots(26).size(), 1u);
    // The element's main curve stays: the J-V graph is not cleared.
    EXPECT_GT(first.plothandles[2], 0);
}

TEST_F(StoreCurve, NoConvergedPointStoresZerosAndListsNothing) {
    DataListElement& e = NewElement();
    // A recognisable text, to show that storing without a converged point leaves an earlier
    // warning alone.
    J_ModeWarningText = "earlier";
    Fill(4, 0);
    StoreIVCurve(s, 4, 0, 3.0);
    // The arrays still get the full allocated length of 4, with zeros throughout.
    EXPECT_EQ(e.iv_as, std::vector<double>(4, 0.0));
    EXPECT_EQ(ListItems(), 0);
    EXPECT_TRUE(Plots(3).empty());
    EXPECT_EQ(J_ModeWarningText, "earlier");
}

TEST_F(StoreCurve, TwoCurvesOfOneNameSelectTheFirstItem) {
    NewElement(4);
    Fill(3, 3);
    StoreIVCurve(s, 3, 3, 0.0);
    // The same simulation number again, so both list items carry the same name and a lookup by
    // name cannot tell them apart.
    NewElement(4);
    Fill(3, 3, 0.1);
    StoreIVCurve(s, 3, 3, 0.0);
    EXPECT_EQ(ListItems(), 2);
    int index = -1;
    GetCtrlIndex(PanelHandle(PanelId::iv), 46, &index);
    EXPECT_EQ(index, 0);
    // The displays show the older element, whose Jsc was not extrapolated.
    EXPECT_EQ(Int(PanelHandle(PanelId::iv), 13), 0);
}

// The contact check boxes name the minority carrier of each contact: holes at an n-type
// contact, electrons at a p-type one; a contact of neither type counts electrons on the left and
// holes on the right, as the contact currents do.
struct ContactCase {
    const char* name;
    int left, right;
    const char* leftLabel;
    const char* rightLabel;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

// SweepGlobals already is a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ContactLabels : public SweepGlobals, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactLabels, NameTheMinorityCarrierOfEachContact) {
    const ContactCase& c = GetParam();
    cp.conduction_type_left_contact = c.left;
    cp.conduction_type_right_contact = c.right;
    ShowContactMinorityCarriers(cp);
    EXPECT_EQ(Label(PanelHandle(PanelId::iv), PANEL_IV_RECLEFT), c.leftLabel);
    EXPECT_EQ(Label(PanelHandle(PanelId::iv), PANEL_IV_RECRIGHT), c.rightLabel);
}

// The lambda turns the name field into the test name, so names must be unique within the suite and
// contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Contacts, ContactLabels,
    ::testing::Values(ContactCase{"PLeftNRight", 1, -1, "At left contact (minority carrier = n)",
                                  "At right contact (minority carrier = p)"},
                      ContactCase{"NLeftPRight", -1, 1, "At left contact (minority carrier = p)",
                                  "At right contact (minority carrier = n)"},
                      ContactCase{"Neutral", 0, 0, "At left contact (minority carrier = n)",
                                  "At right contact (minority carrier = p)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    int run, nbp, deffilebatch, batchstep, batchsteps, nfitpara, fitstep, fitsteps;
    const char* expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ShortCurveName : public ::testing::TestWithParam<NameCase> {};

// A batch name needs nbp or deffilebatch to be set: steps 4 of 6 with both at zero still give
// "Singleshot 5". The fit step is counted from 0 and shown from 1, so fitstep 0 of 25 reads "step
// 1/25", while batchstep is shown as it stands.
TEST_P(ShortCurveName, FollowsTheRunThatMadeTheElement) {
    const NameCase& c = GetParam();
    DataListElement e;
    e.simulationnumber = c.run;
    e.nbp = c.nbp;
    e.deffilebatch = c.deffilebatch;
    e.batchstep = c.batchstep;
    e.batchsteps = c.batchsteps;
    e.nfitpara = c.nfitpara;
    e.fitstep = c.fitstep;
    e.fitsteps = c.fitsteps;
    // Starts non-empty to show that the name is replaced, not appended to.
    std::string name = "old";
    MakeShortcurvename(e, name);
    EXPECT_EQ(name, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ShortCurveName,
    ::testing::Values(NameCase{"Single", 7, 0, 0, 0, 0, 0, 0, 0, "Singleshot 7"},
                      NameCase{"Batch", 3, 2, 0, 2, 10, 0, 0, 0, "Batch 3: step 2/10"},
                      NameCase{"DefinitionFileBatch", 5, 0, 1, 4, 6, 0, 0, 0, "Batch 5: step 4/6"},
                      NameCase{"BatchWithoutParameters", 5, 0, 0, 4, 6, 0, 0, 0, "Singleshot 5"},
                      NameCase{"CurveFit", 4, 0, 0, 0, 0, 3, 0, 25, "CurveFit 4: step 1/25"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills the list control by hand instead of through StoreIVCurve, so that list items and results
// elements can be made to disagree.
class ParameterList : public SweepGlobals {
protected:
    void List(const std::string& name) { InsertListItem(PanelHandle(PanelId::iv), 46, -1, name, name); }
    void Select(int index) {
        SetCtrlIndex(PanelHandle(PanelId::iv), 46, index);
        // The callback is called directly with a commit event, so the tests don't depend on
        // whether setting the index raises one.
        SelectSimulatedIVParameters(PanelHandle(PanelId::iv), 46, EVENT_COMMIT, nullptr, 0, 0);
    }
    int Visible(int control) { return Attribute(PanelHandle(PanelId::iv), control, CtrlAttr::Visible); }
    double Value(int control) {
        double v = 0;
        GetCtrlVal(PanelHandle(PanelId::iv), control, &v);
        return v;
    }
};

TEST_F(ParameterList, EmptyListHidesEverything) {
    // Made visible first; otherwise the checks below could pass on controls that were hidden from
    // the start.
    SetCtrlAttribute(PanelHandle(PanelId::iv), 46, CtrlAttr::Visible, 1);
    SetCtrlAttribute(PanelHandle(PanelId::iv), 30, CtrlAttr::Visible, 1);
    SelectSimulatedIVParameters(PanelHandle(PanelId::iv), 46, EVENT_COMMIT, nullptr, 0, 0);
    for (int c : {46, 20, 30, 25, 29, 28, 14, 13, 12, 11}) EXPECT_EQ(Visible(c), 0) << "control " << c;
}

TEST_F(ParameterList, OnlyDeterminedQuantitiesAreShown) {
    DataListElement& e = NewElement(2);
    e.solarcell.Voc = 0.61;
    // The determined flags decide what is visible: Voc has its flag set and is shown in control
    // 30, while Jsc in control 25 is written but stays hidden.
    e.solarcell.Voc_determined = 1;
    e.solarcell.Voc_extrapolated = 1;
    e.solarcell.Jsc = 3.0;   // not determined, but still written
    e.solarcell.generationmode = 2;
    List("Singleshot 2");
    Select(0);
    EXPECT_EQ(Visible(46), 1);
    EXPECT_EQ(Visible(20), 1);
    EXPECT_EQ(Visible(30), 1);
    EXPECT_EQ(Visible(14), 1);
    EXPECT_EQ(Visible(25), 0);
    EXPECT_EQ(Visible(13), 0);
    EXPECT_DOUBLE_EQ(Value(30), 0.61);
    EXPECT_DOUBLE_EQ(Value(25), 3.0);
    EXPECT_EQ(Int(PanelHandle(PanelId::iv), 14), 1);
    EXPECT_EQ(Label(PanelHandle(PanelId::iv), 28), "unknown generationmode");
}

TEST_F(ParameterList, UnmatchedItemHidesTheParametersAndClearsTheIndicators) {
    DataListElement& e = NewElement(2);
    e.solarcell.Voc_determined = 1;
    e.solarcell.Voc_extrapolated = 1;
    List("Singleshot 2");
    // The first selection finds the element and sets indicator 14. After ClearDataList the item is
    // still listed but matches nothing, so the second selection has to reset the indicator rather
    // than merely hide it.
    Select(0);
    ClearDataList();
    Select(0);
    EXPECT_EQ(Visible(46), 1);
    EXPECT_EQ(Visible(20), 0);
    EXPECT_EQ(Visible(30), 0);
    EXPECT_EQ(Int(PanelHandle(PanelId::iv), 14), 0);
}

TEST_F(ParameterList, OtherEventsChangeNothing) {
    List("Singleshot 1");
    // Hidden beforehand, because a commit with an item in the list would make control 46 visible;
    // it staying hidden shows that the event was ignored.
    SetCtrlAttribute(PanelHandle(PanelId::iv), 46, CtrlAttr::Visible, 0);
    EXPECT_EQ(SelectSimulatedIVParameters(PanelHandle(PanelId::iv), 46, EVENT_VAL_CHANGED, nullptr, 0, 0), 0);
    EXPECT_EQ(Visible(46), 0);
}

}  // namespace
