/*
 * Lists the curves of a result panel in a popup and turns the check marks there back into curve
 * visibility. The list itself is the shared state: an item's value is the plot handle of its
 * curve, its mark the wanted visibility, and a control on the popup holds the handle of the owning
 * panel. Items carry no graph, so on the energy-band panel the graph follows from the number of
 * separators above an item. Filling, describing and refreshing must therefore keep to one graph
 * order.
 */
#include "results/legend.h"

#include <string>
#include <vector>

#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/curveinfo.h"
#include "results/curvesources.h"
#include "results/panelhandles.h"
#include "results/resultpanels.h"

namespace {

// Cannot clash with a curve, since plots are listed under handles above 0. ItemValue also starts
// from it, so an item whose value is not written counts as a separator.
constexpr int kSeparatorValue = -1;
// Kept apart from the text that follows it: in one literal the b of bg would be read as another
// digit of the hex escape.
constexpr char kEscape[] = "\x1B";

int ListCount() {
    int n = 0;
    GetNumListItems(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, &n);
    return n;
}
int ItemValue(int i) {
    int v = kSeparatorValue;
    GetValueFromIndex(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, &v);
    return v;
}
bool IsSeparator(int i) { return ItemValue(i) == kSeparatorValue; }

// The description of a curve, as the curve information gives it; on the curve-fitting panel a copied
// measurement graph is described as the graph it was copied from.
std::string Describe(int panel, int graph, int plot) {
    if (panel == PanelHandle(PanelId::curvefitplot) && fitGraphCopy.duplicated) {
        panel = fitGraphCopy.originalPanel;
        graph = fitGraphCopy.originalControl;
    }
    std::string text, point;
    IdentifyCurve(panel, graph, plot, text, "", "", point, 0);
    return text;
}

// The graph of item `index`: the first graph, or on the energy-band panel the graph after as many
// separators as stand above the item.
int GraphOfItem(int panel, int index) {
    int graph = SelectFirstGraphctrlFromGraphpanel(panel);
    if (panel != PanelHandle(PanelId::eb)) return graph;
    // The item itself is not counted. With three band curves, a separator and two density curves,
    // index 5 has one separator above it and belongs to the density graph.
    int separators = 0;
    for (int i = 0; i < index; ++i)
        if (IsSeparator(i)) ++separators;
    return separators == 0 ? PANEL_EB_BANDGRAPH : separators == 1 ? PANEL_EB_DENSITYGRAPH : PANEL_EB_CURRENTGRAPH;
}

void AddSeparator() {
    InsertListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, -1, std::string(kEscape) + "m-", kSeparatorValue);
}

void ShowDescription(int panel) {
    int index = -1;
    GetCtrlIndex(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, &index);
    // Stays when the list is empty, the index is out of range or a separator is selected. The
    // range test comes first so that no value is read for a bad index.
    std::string text = "n.a.";
    if (index >= 0 && index < ListCount() && !IsSeparator(index))
        text = Describe(panel, GraphOfItem(panel, index), ItemValue(index));
    ResetTextBox(PanelHandle(PanelId::legend), PANEL_LEGEND_DESCRIPTION, text);
}

int OwnerPanel() {
    int panel = 0;
    GetCtrlVal(PanelHandle(PanelId::legend), PANEL_LEGEND_OWNER, &panel);
    return panel;
}

void SetVisible(int panel, int graph, int plot, int visible) {
    if (plot > 0) SetPlotAttribute(panel, graph, plot, PlotAttr::Visible, visible);
}

int FillForLegendHook(int panel) { return FillLegendList(panel); }
void RefreshForLegendHook(int panel) { RefreshGraphsFromLegend(panel); }

}  // namespace

int SelectFirstGraphctrlFromGraphpanel(int panel) {
    if (panel <= 0) return -1;
    if (panel == PanelHandle(PanelId::eb)) return PANEL_EB_BANDGRAPH;
    if (panel == PanelHandle(PanelId::iv)) return PANEL_IV_JVGRAPH;
    if (panel == PanelHandle(PanelId::cv)) return PANEL_CV_CAPACITANCEGRAPH;
    if (panel == PanelHandle(PanelId::cf)) return PANEL_CF_CAPACITANCEGRAPH;
    if (panel == PanelHandle(PanelId::qe)) return PANEL_QE_QEGRAPH;
    if (panel == PanelHandle(PanelId::ac)) return PANEL_AC_CURRENTAMPLITUDEGRAPH;
    if (panel == PanelHandle(PanelId::AS)) return PANEL_AS_RESULTSGRAPH;
    if (panel == PanelHandle(PanelId::recresult)) return PANEL_RECRESULT_RESULTSGRAPH;
    if (panel == PanelHandle(PanelId::scriptplot)) return PANEL_SCRIPTPLOT_RESULTSGRAPH;
    if (panel == PanelHandle(PanelId::curvefitplot)) return CurveFitGraph();
    return -1;
}

void AddListItemsToLegendList(int panel, int graph) {
    std::vector<int> plots;
    GetGraphPlots(panel, graph, &plots);
    for (int plot : plots) {
        if (plot <= 0) break;
        int visible = 1, colour = 0;
        GetPlotAttribute(panel, graph, plot, PlotAttr::Visible, &visible);
        GetPlotAttribute(panel, graph, plot, PlotAttr::Color, &colour);
        std::string description = Describe(panel, graph, plot);
        // Without a line break find gives npos and the whole description is kept.
        description = description.substr(0, description.find('\n'));
        // Three blanks on the curve's colour, then the description on white.
        const std::string label = Fmt("%s%x[w6p0]   %s%x[w6p0]: %s", std::string(kEscape) + "bg", colour & 0xFFFFFF,
                                      std::string(kEscape) + "bg", 0xFFFFFF, description);
        InsertListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, -1, label, plot);
        // The item was appended, so it is the last one. Its mark copies the current visibility, so
        // the refresh after filling leaves this curve as it was.
        CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, ListCount() - 1, visible ? 1 : 0);
    }
}

int FillLegendList(int panel) {
    const int first = SelectFirstGraphctrlFromGraphpanel(panel);
    if (first < 0) return -1;
    // Stored before the call of LegendListClicking below, which reads the owner back from this
    // control.
    SetCtrlVal(PanelHandle(PanelId::legend), PANEL_LEGEND_OWNER, panel);
    ClearListCtrl(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES);
    AddListItemsToLegendList(panel, first);
    if (panel == PanelHandle(PanelId::eb)) {
        // Both separators go in even if a graph has no curves, since their number tells
        // GraphOfItem and RefreshGraphsFromLegend which graph they have reached.
        AddSeparator();
        AddListItemsToLegendList(panel, PANEL_EB_DENSITYGRAPH);
        AddSeparator();
        AddListItemsToLegendList(panel, PANEL_EB_CURRENTGRAPH);
    }
    if (ListCount() > 0) SetCtrlIndex(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, 0);
    // Acts as if the selection had moved: shows the description of the first item and applies the
    // marks, which also brings sibling curves in line with the listed ones.
    LegendListClicking(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, EVENT_VAL_CHANGED, nullptr, 0, 0);
    return 0;
}

int RefreshGraphsFromLegend(int panel) {
    int graph = SelectFirstGraphctrlFromGraphpanel(panel);
    if (graph < 0) return 0;
    const int n = ListCount();
    for (int i = 0; i < n; ++i) {
        if (IsSeparator(i)) {
            // The first separator moves on from the band graph to the density graph, the second to
            // the current graph.
            if (panel == PanelHandle(PanelId::eb))
                graph = graph == PANEL_EB_BANDGRAPH ? PANEL_EB_DENSITYGRAPH : PANEL_EB_CURRENTGRAPH;
            continue;
        }
        int checked = 0;
        IsListItemChecked(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, &checked);
        SetVisible(panel, graph, ItemValue(i), checked ? 1 : 0);
        SetGraphVisibilityOfSiblings(panel, graph, ItemValue(i), checked ? 1 : 0);
    }
    // Lets the graphs redraw now rather than after the callback has returned.
    ProcessDrawEvents();
    return 0;
}

// Finds the data element that owns the plot by its handle on the capacitance graph, then gives
// that element's curves on the other graphs the same visibility. The graph argument is not used,
// so the plot must come from the panel's first graph.
void SetGraphVisibilityOfSiblings(int panel, int, int plot, int visible) {
    if (plot <= 0) return;
    struct Sibling {
        int graph;
        int slot;   // plothandles[slot - 1] of the element
    };
    auto apply = [&](int capacitanceSlot, const Sibling* siblings, int count, int kind) {
        for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
            if (e->plothandles[static_cast<std::size_t>(capacitanceSlot - 1)] != plot) continue;
            for (int s = 0; s < count; ++s) {
                const int handle = e->plothandles[static_cast<std::size_t>(siblings[s].slot - 1)];
                if (handle >= 0) SetVisible(panel, siblings[s].graph, handle, visible);
            }
            // The owner is found; the hook for measured curves is asked only about plots that no
            // element holds.
            return;
        }
        if (!curveSourceHooks.measuredSibling) return;
        for (int s = 0; s < count; ++s) {
            const int handle = curveSourceHooks.measuredSibling(kind, plot, siblings[s].graph);
            if (handle >= 0) SetVisible(panel, siblings[s].graph, handle, visible);
        }
    };
    if (panel == PanelHandle(PanelId::cv)) {
        const Sibling s[] = {{PANEL_CV_MOTTSCHOTTKYGRAPH, 15}, {PANEL_CV_CONDUCTANCEGRAPH, 14}, {PANEL_CV_DOPINGGRAPH, 16}};
        // Slots count from 1: a plot found in plothandles[12] sets the curves held in
        // plothandles[14], [13] and [15].
        apply(13, s, 3, MEASURED_CV);
    } else if (panel == PanelHandle(PanelId::cf)) {
        const Sibling s[] = {{PANEL_CF_CONDUCTANCEGRAPH, 18}, {PANEL_CF_NYQUISTGRAPH, 20}, {PANEL_CF_GOVERFGRAPH, 19}};
        apply(17, s, 3, MEASURED_CF);
    }
    // The ac panel's curves keep no table of their plot handles in this version: no siblings there.
}

int LegendListClicking(int, int, int event, void*, int, int) {
    const int panel = OwnerPanel();
    if (event == EVENT_COMMIT || event == EVENT_MARK_STATE_CHANGE) {
        // A separator takes no check mark.
        for (int i = 0; i < ListCount(); ++i)
            if (IsSeparator(i)) CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, 0);
    } else if (event == EVENT_VAL_CHANGED) {
        ShowDescription(panel);
    } else {
        return 0;
    }
    RefreshGraphsFromLegend(panel);
    return 0;
}

int AutomatedLegendChecking(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    for (int i = 0; i < ListCount(); ++i) {
        int checked = 0;
        IsListItemChecked(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, &checked);
        // Check all gives 1, invert the opposite of the present mark, and any other button 0.
        int now = control == PANEL_LEGEND_CHECKALL ? 1 : control == PANEL_LEGEND_INVERT ? !checked : 0;
        if (IsSeparator(i)) now = 0;
        CheckListItem(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES, i, now);
    }
    RefreshGraphsFromLegend(OwnerPanel());
    return 0;
}

void InstallLegend() {
    legendHooks.fill = FillForLegendHook;
    legendHooks.refresh = RefreshForLegendHook;
}

void NameInColourKey(int panel, int graph, int plot, const char* name) {
    if (plot <= 0) return;
    SetPlotAttribute(panel, graph, plot, PlotAttr::LegendText, name);
    // The key belongs to the graph, so naming one curve shows it for the whole graph.
    SetCtrlAttribute(panel, graph, CtrlAttr::LegendVisible, 1);
}
