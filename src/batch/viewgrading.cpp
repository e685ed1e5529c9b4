// The view of graded variables: after a calculation the cell panel shows the graded quantities of
// the device as it entered the calculation as a graph of one group of quantities across all
// layers, beside the overview table. Both read the solution's own profiles (the cell-definition
// items of the recorder), so the view shows the last calculation's device.
#include "batch/viewgrading.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/runstate.h"
#include "batch/celldef.h"
#include "batch/recorder.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ctrlvalues.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

int ViewGradingPanel() { return PanelHandle(PanelId::viewgrading); }

struct Group {
    const char* yname;
    const char* title;
    bool log;
};

const Group kGroups[10] = {
    {"", "", false},
    {"y", "Grading of composition y(x)", false},
    {"E [eV]", "Grading of energy parameters", false},
    {"N [1/cm3]", "Grading of density parameters", true},
    {"\xc2\xb5 [cm2/Vs]", "Grading of mobilities", false},
    {"epsilon [-]", "Grading of dielectric constant", false},
    {"m* [-]", "Grading of effective masses", false},
    {"K [/cm3/s]", "Grading of band-to-band recombination constant", true},
    {"CA [/cm6/s]", "Grading of Auger recombination constants", true},
    {"vth [cm/s]", "Grading of thermal velocities", true},
};

// The group a control of the view panel selects; 0: the group the selector shows.
int GroupOfControl(int control)
{
    switch (control) {
    case PANEL_VIEWGRADING_COMPOSITION: return 1;
    case PANEL_VIEWGRADING_ENERGIES:
    case PANEL_VIEWGRADING_E0:
    case PANEL_VIEWGRADING_SHOWCHI:
    case PANEL_VIEWGRADING_SHOWEG: return 2;
    case PANEL_VIEWGRADING_DENSITIES:
    case PANEL_VIEWGRADING_LOWERLIMIT:
    case PANEL_VIEWGRADING_SHOWDOPING:
    case PANEL_VIEWGRADING_SHOWDOS:
    case PANEL_VIEWGRADING_SHOWDEFECTS: return 3;
    case PANEL_VIEWGRADING_MOBILITIES: return 4;
    case PANEL_VIEWGRADING_PERMITTIVITY: return 5;
    case PANEL_VIEWGRADING_MASSES: return 6;
    case PANEL_VIEWGRADING_RADIATIVE: return 7;
    case PANEL_VIEWGRADING_AUGER: return 8;
    case PANEL_VIEWGRADING_VELOCITIES: return 9;
    default: return 0;
    }
}

std::vector<double> Along(int recprop, int defect = -1)
{
    RecorderParameter item;
    item.rectype = REC_CELLDEF;
    item.recprop = recprop;
    item.reclayer = REC_LAYER_ALL;
    item.defect = defect;
    item.reclevel = 0;
    return CellDefinitionProfile(currentCalcVars, item);
}

}  // namespace

int UpdateGradingGraph(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || ViewGradingPanel() <= 0) return 0;
    const CalculationVariables& cv = currentCalcVars;
    const int v = ViewGradingPanel(), graph = PANEL_VIEWGRADING_GRADINGGRAPH;
    DeleteGraphPlot(v, graph, VAL_ENTIRE_OBJECT);
    SetAxisScalingMode(v, graph, Axis::Y, VAL_AUTOSCALE, 0.0, 0.0);
    int group = CtrlInt(v, PANEL_VIEWGRADING_GROUP);
    if (group < 1 || group > 9) group = 0;
    if (panel == PanelHandle(PanelId::cell)) {
        InstallPopup(v);
        group = 2;
    } else if (panel == v && GroupOfControl(control) > 0) {
        group = GroupOfControl(control);
    }
    SetCtrlVal(v, PANEL_VIEWGRADING_GROUP, std::max(group, 1));
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const bool um = CtrlInt(v, PANEL_VIEWGRADING_XUNIT) != 0;
    const double factor = um ? 1.0 : 1000.0;
    SetCtrlAttribute(v, graph, CtrlAttr::XName, um ? "x [\xc2\xb5m]" : "x [nm]");
    if (group == 0 || N == 0 || cv.cp == nullptr) return 0;
    std::vector<double> x(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) x[static_cast<std::size_t>(i)] = factor * cv.mesh.x_um[static_cast<std::size_t>(i)];
    const Group& g = kGroups[group];
    SetCtrlAttribute(v, graph, CtrlAttr::YName, g.yname);
    SetCtrlAttribute(v, graph, CtrlAttr::LabelText, g.title);
    SetAxisMapMode(v, graph, Axis::Y, g.log ? VAL_LOG : VAL_LINEAR);
    SetCtrlAttribute(v, graph, CtrlAttr::YFormat, g.log ? FMT_SCIENTIFIC : FMT_FLOATING);
    // The "log" switch and the light show the axis the group is drawn on, so that the switch's next
    // flip changes it.
    SetCtrlVal(v, PANEL_VIEWGRADING_LOGINDICATOR, g.log ? 1 : 0);
    SetCtrlVal(v, PANEL_VIEWGRADING_LOGGRADING, g.log ? 1 : 0);
    constexpr int kThick = 5;
    double top = -HUGE_VAL;   // the largest value drawn
    const auto plot = [&](std::vector<double> y, int colour, const std::string& legend, double shift = 0.0) {
        if (static_cast<int>(y.size()) < N) return;
        for (double& value : y) {
            value -= shift;
            if (std::isfinite(value)) top = std::max(top, value);
        }
        const int h = PlotXY(v, graph, x.data(), y.data(), N, kThick, 0, 0, colour);
        if (h > 0) SetPlotAttribute(v, graph, h, PlotAttr::LegendText, legend);
    };
    const int red = 0xFF0000, blue = 0x0000FF, darkRed = 0x800000, darkBlue = 0x000080;
    switch (group) {
    case 1: plot(Along(130), red, "composition"); break;
    case 2: {
        if (CtrlInt(v, PANEL_VIEWGRADING_SHOWEG)) plot(Along(131), red, "band gap Eg");
        if (CtrlInt(v, PANEL_VIEWGRADING_SHOWCHI)) {
            const double E0 = CtrlReal(v, PANEL_VIEWGRADING_E0);
            plot(Along(132), blue, E0 == 0.0 ? std::string("electron affinity Chi")
                                               : Fmt("electron affinity - %f[p3] eV", E0), E0);
        }
        break;
    }
    case 3: {
        const double lower = CtrlReal(v, PANEL_VIEWGRADING_LOWERLIMIT);
        if (CtrlInt(v, PANEL_VIEWGRADING_SHOWDOPING)) {
            plot(Along(143), red, "shallow acceptors NA");
            plot(Along(142), blue, "shallow donors ND");
        }
        if (CtrlInt(v, PANEL_VIEWGRADING_SHOWDOS)) {
            plot(Along(135), darkRed, "eff. density of states NV");
            plot(Along(134), darkBlue, "eff. density of states NC");
        }
        if (CtrlInt(v, PANEL_VIEWGRADING_SHOWDEFECTS)) {
            const int layers = std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS);
            for (int k = 0; k < MAX_BULK_DEFECTS; ++k) {
                bool present = false;
                for (int L = 0; L < layers; ++L) present = present || cv.cp->srhteller[L] > k;
                if (present) plot(Along(145, k), kleur[static_cast<std::size_t>(k + 3)], Fmt("defect %i", k + 1));
            }
        }
        // From the lower limit up to what automatic scaling would reach: the largest density drawn.
        int mode = 0;
        double ymin = 0.0, ymax = 0.0;
        GetAxisScalingMode(v, graph, Axis::Y, &mode, &ymin, &ymax);
        ymax = std::max(ymax, top);
        if (ymax > lower) SetAxisScalingMode(v, graph, Axis::Y, VAL_MANUAL, lower, ymax);
        break;
    }
    case 4:
        plot(Along(139), red, "holes");
        plot(Along(138), blue, "electrons");
        break;
    case 5: plot(Along(133), red, "epsilon"); break;
    case 6:
        plot(Along(141), red, "holes");
        plot(Along(140), blue, "electrons");
        break;
    case 7: plot(Along(146), red, "K_band_to_band"); break;
    case 8:
        plot(Along(148), red, "holes");
        plot(Along(147), blue, "electrons");
        break;
    case 9:
        plot(Along(137), red, "holes");
        plot(Along(136), blue, "electrons");
        break;
    default: break;
    }
    ProcessDrawEvents();
    return 0;
}

int CloseViewGrading(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    RemovePopup(0);
    return 0;
}
