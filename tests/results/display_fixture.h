// The result panels loaded from the panel file, an empty results list and no hooks: the ground on
// which the display tests (curve information, lookups, legend, scaling) draw their own curves.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/curveinfo.h"
#include "results/curvesources.h"
#include "results/legend.h"
#include "results/panelhandles.h"
#include "results/plotrecords.h"
#include "results/resultpanels.h"

namespace display_test {

// Loads the result panels into a freshly reset user interface and puts the display globals in a
// known state for each test. SetUp saves currentCalcVars and replaces it with an empty one that
// points to the fixture's own cp; TearDown puts the saved one back and clears the list pointers,
// hooks and plot handles. Tests build the results list with AddElement, draw with Plot and read
// controls back with Text and Int. The panels must be loaded before a test asks for a PanelHandle.
class DisplayPanels : public ::testing::Test {
protected:
    struct PanelLoad {
        PanelId handle;
        int resource;
    };
    CalculationVariables savedCalcVars;
    // Owned here while currentCalcVars.cp points to it, so TearDown must restore the globals
    // before the members are destroyed.
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    // Held by pointer so that an element keeps its address when the vector grows; the next links
    // and the two list globals rely on that.
    std::vector<std::unique_ptr<DataListElement>> elements;

    void SetUp() override {
        ResetUserInterface();
        const char* file = VORNA_SOURCE_DIR "/data/vorna.panels";
        const PanelLoad panels[] = {
            {PanelId::eb, PANEL_EB},
            {PanelId::ac, PANEL_AC},
            {PanelId::generation, PANEL_GENERATION},
            {PanelId::iv, PANEL_IV},
            {PanelId::cv, PANEL_CV},
            {PanelId::cf, PANEL_CF},
            {PanelId::qe, PANEL_QE},
            {PanelId::recresult, PANEL_RECRESULT},
            {PanelId::AS, PANEL_AS},
            {PanelId::scriptplot, PANEL_SCRIPTPLOT},
            {PanelId::curvefitplot, PANEL_CURVEFITPLOT},
            {PanelId::curveinfo, PANEL_CURVEINFO},
            {PanelId::scale, PANEL_SCALE},
            {PanelId::legend, PANEL_LEGEND},
            {PanelId::viewgrading, PANEL_VIEWGRADING},
            {PanelId::actie, PANEL_ACTIE},
        };
        for (const PanelLoad& p : panels) {
            SetPanelHandle(p.handle, LoadPanel(0, file, p.resource));
            // A fatal check inside SetUp returns at once and the test body is not run, so a panel
            // that fails to load is reported with its resource number and the loader's message.
            ASSERT_GT(PanelHandle(p.handle), 0) << p.resource << ": " << GetPanelFileError();
        }
        InstallResultDisplayCallbacks();
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        curveSourceHooks = {};
        legendHooks = {};
        fitGraphCopy.duplicated = 0;
        CurveInformation = 0;
        EBplots = EBPlotHandles{};
        savedCalcVars = currentCalcVars;
        currentCalcVars = CalculationVariables{};
        currentCalcVars.cp = cp.get();
    }
    void TearDown() override {
        currentCalcVars = savedCalcVars;
        // The elements are destroyed only after TearDown, so the globals let go of them first.
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        curveSourceHooks = {};
        legendHooks = {};
        fitGraphCopy.duplicated = 0;
        CurveInformation = 0;
        EBplots = EBPlotHandles{};
        ResetUserInterface();
    }

    // A new results-list element, linked after the others, with no plots.
    DataListElement& AddElement(int simulationNumber) {
        auto e = std::make_unique<DataListElement>();
        // -2 marks a plot that does not exist.
        e->plothandles.fill(-2);
        e->simulationnumber = simulationNumber;
        DataListElement* raw = e.get();
        // Links the previous last element to the new one. After three calls the first pointer is
        // still the first element, while the current pointer is the third.
        if (!elements.empty()) elements.back()->next = raw;
        elements.push_back(std::move(e));
        pointer_naar_eerste = elements.front().get();
        pointer_naar_huidige = raw;
        return *raw;
    }

    // The number of points is taken from x alone, so y must hold at least as many values.
    static int Plot(int panel, int graph, const std::vector<double>& x, const std::vector<double>& y, int colour = 0) {
        return PlotXY(panel, graph, x.data(), y.data(), static_cast<int>(x.size()), 5, 0, 0, colour);
    }
    static std::string Text(int panel, int control) {
        std::string s;
        int n = 0;
        GetNumTextBoxLines(panel, control, &n);
        for (int i = 0; i < n; ++i) {
            std::string line;
            GetTextBoxLine(panel, control, i, &line);
            // The line break goes before each line but the first, so two lines "a" and "b" give
            // "a\nb" without a trailing break.
            s += (i ? "\n" : "") + line;
        }
        return s;
    }
    static int Int(int panel, int control) {
        int v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
};

}  // namespace display_test
