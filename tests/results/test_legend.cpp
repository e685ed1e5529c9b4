// The legend popup: what it lists, how it describes the selected curve, and how its check marks show
// and hide curves together with the curves drawn from the same data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

class Legend : public DisplayPanels {
protected:
    static int Count() {
        int n = 0;
        GetNumListItems(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, &n);
        return n;
    }
    static std::string Label(int i) {
        std::string s;
        GetLabelFromIndex(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, &s);
        return s;
    }
    // The result starts at -1, so a query that writes nothing cannot pass for an unchecked (0) or
    // checked (1) item.
    static int Checked(int i) {
        int c = -1;
        IsListItemChecked(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, &c);
        return c;
    }
    static int PlotVisible(int panel, int graph, int plot) {
        int v = -1;
        GetPlotAttribute(panel, graph, plot, PlotAttr::Visible, &v);
        return v;
    }
    // The index is set first, then the handler is called by hand with EVENT_VAL_CHANGED. Both
    // event data arguments are 0, so the handler has to find the selected item in the list itself.
    static void Select(int i) {
        SetCtrlIndex(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i);
        LegendListClicking(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, EVENT_VAL_CHANGED, nullptr, 0, 0);
    }
    // As in Select, the list must hold the new state before the handler runs, because the call
    // does not say which item changed.
    static void Toggle(int i, int checked) {
        CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, checked);
        LegendListClicking(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, EVENT_MARK_STATE_CHANGE, nullptr, 0, 0);
    }
};

TEST_F(Legend, EnergyBandLegendListsThreeGraphsBetweenSeparators) {
    const std::vector<double> x{0, 1};
    // Plot gets only data and a colour. Storing the returned handle in the matching EBplots field
    // is what ties the curve to its description.
    EBplots.ecplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, {1, 1}, 0x0000FF);
    EBplots.nplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, {1e15, 1e16}, 0x00FF00);
    EBplots.jnplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, {-1, -1});
    EBplots.jpplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, {2, 2});
    ASSERT_EQ(FillLegendList(PanelHandle(PanelId::eb)), 0);
    // Four curves and two separators: 0 ecplot, 1 separator, 2 nplot, 3 separator, 4 jnplot, 5
    // jpplot. The two currents share a graph, so nothing separates them, and nothing follows the
    // last graph.
    ASSERT_EQ(Count(), 6);
    // The escape character is a string of its own because in a literal such as "\x1Bbg" the hex
    // escape would also take in the b that follows it.
    const std::string esc(1, '\x1B');
    // Three blanks on the curve's colour (six hex digits), then the first line of its description.
    EXPECT_EQ(Label(0), esc + "bg0000ff   " + esc + "bgffffff: Conduction band: EC(x)");
    EXPECT_EQ(Label(1), esc + "m-");
    EXPECT_EQ(Label(2), esc + "bg00ff00   " + esc + "bgffffff: Electron density: n(x)");
    EXPECT_EQ(Label(3), esc + "m-");
    // Item 0 is selected and described at once.
    EXPECT_EQ(Text(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION), "Conduction band: EC(x)");
    // Items below the separators are described as curves of their own graphs.
    Select(2);
    EXPECT_EQ(Text(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION), "Electron density: n(x)");
    Select(5);
    EXPECT_EQ(Text(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION), "Hole current density: Jp(x)");
    Select(3);
    EXPECT_EQ(Text(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION), "n.a.");

    // Unchecking hides the curve on its own graph; a separator never keeps a check mark.
    Toggle(4, 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jnplot), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jpplot), 1);
    Toggle(1, 1);
    EXPECT_EQ(Checked(1), 0);
}

TEST_F(Legend, ButtonsCheckUncheckAndInvert) {
    const std::vector<double> x{0, 1};
    EBplots.ecplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, {1, 1});
    EBplots.nplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, {1, 2});
    // Each of the two filled graphs has a separator after it although the third graph is empty, so
    // the curves sit at 0 and 2.
    FillLegendList(PanelHandle(PanelId::eb));   // a, separator, b, separator
    // Changes the mark without calling the handler. The curves are then marked 1 and 0, so
    // inverting has to give 0 and 1, while the separator at 1 stays unmarked.
    CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, 2, 0);
    SimulateCommit(PanelHandle(PanelId::legend), PANEL_LEGEND_INVERT);
    EXPECT_EQ(Checked(0), 0);
    EXPECT_EQ(Checked(1), 0);
    EXPECT_EQ(Checked(2), 1);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.ecplot), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.nplot), 1);
    SimulateCommit(PanelHandle(PanelId::legend), PANEL_LEGEND_CHECKALL);
    for (int i : {0, 2}) EXPECT_EQ(Checked(i), 1);
    EXPECT_EQ(Checked(1), 0);
    SimulateCommit(PanelHandle(PanelId::legend), PANEL_LEGEND_UNCHECKALL);
    for (int i = 0; i < Count(); ++i) EXPECT_EQ(Checked(i), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.nplot), 0);
}

TEST_F(Legend, UncheckingACapacitanceCurveHidesItsSiblings) {
    const std::vector<double> v{0, 1};
    // The reference is still used after AddElement(4), so the test relies on AddElement keeping
    // references to earlier elements valid.
    DataListElement& e = AddElement(3);
    e.cv_as = v;
    // Slots 12 to 15 of one element hold its curves on the four C-V graphs. Only the capacitance
    // graph is listed, so the six plots of this test give two items.
    e.plothandles[12] = Plot(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, v, {10, 12});
    e.plothandles[13] = Plot(PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH, v, {1e-6, 2e-6});
    e.plothandles[14] = Plot(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, v, {1e-2, 7e-3});
    e.plothandles[15] = Plot(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, v, {1e15, 1e15});
    DataListElement& other = AddElement(4);
    other.plothandles[12] = Plot(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, v, {9, 11});
    other.plothandles[14] = Plot(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, v, {1e-2, 8e-3});
    ASSERT_EQ(FillLegendList(PanelHandle(PanelId::cv)), 0);
    ASSERT_EQ(Count(), 2);
    // Looks for a part of the label only, so the colour block in front of it is not compared. The
    // 3 is the number given to AddElement.
    EXPECT_NE(Label(0).find(": Single shot simulation # 3"), std::string::npos) << Label(0);
    Toggle(0, 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, e.plothandles[12]), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH, e.plothandles[13]), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, e.plothandles[14]), 0);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, e.plothandles[15]), 0);
    // The other calculation's curves stay.
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, other.plothandles[14]), 1);
}

TEST_F(Legend, PanelsWithoutAFirstGraphOpenNoLegendAndAnEmptyGraphListsNothing) {
    // A result of -1 stands for no legend at all, while 0 also covers a graph without curves,
    // whose list is then empty.
    EXPECT_EQ(FillLegendList(PanelHandle(PanelId::generation)), -1);
    EXPECT_EQ(FillLegendList(PanelHandle(PanelId::iv)), 0);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Text(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION), "n.a.");
    // The I-V legend lists the J-V graph only, not the recombination currents.
    Plot(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, {0, 1}, {1, 2});
    FillLegendList(PanelHandle(PanelId::iv));
    EXPECT_EQ(Count(), 0);
}

TEST_F(Legend, TheResultPanelsLegendActionOpensAndClosesThePopup) {
    InstallLegend();
    const int plot = Plot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, {0, 1}, {-20, 5});
    int listed = -1;
    // Queued before the right click, since the action closes the popup that the click opens. The
    // count starts at -1, so reading 1 afterwards also proves that the action ran.
    PushUserAction([&] {
        listed = Count();
        // LegendListClicking is not called here, yet the curve must be hidden once the popup has
        // closed.
        CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, 0, 0);
        SimulateCommit(PanelHandle(PanelId::legend), PANEL_LEGEND_CLOSE);
    });
    SimulateEvent(PanelHandle(PanelId::iv), PANEL_IV_PRINT, EVENT_RIGHT_CLICK);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(PlotVisible(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plot), 0);
    int popup = 1;
    GetPanelAttribute(PanelHandle(PanelId::legend), PanelAttr::IsPopup, &popup);
    EXPECT_EQ(popup, 0);
}

}  // namespace
