/*
 * Chooses scaling, number format and range for the axes of result graphs. The helpers share no
 * state of their own: what has to last between calls, such as the flag for a curve that is not
 * zero, is held by the caller. SetftAxisFormat applies the general format rule to two graphs, each
 * with its own log switch.
 */
#include "results/axisscaling.h"

#include <cmath>
#include <vector>

#include "results/panelhandles.h"
#include "panel_ids.h"
#include "platform/ui.h"

int SetAutoYaxisScalingWithPrecaution(int panel, int graph, const double* values, int count, double threshold,
                                      int* significant) {
    int local = 0;
    int* flag = significant ? significant : &local;
    // Once one curve has set the flag, later curves are not scanned, so a zero curve drawn last
    // cannot bring the fixed range back.
    if (*flag == 0 && values) {
        for (int i = 0; i < count; ++i) {
            // Written as a negation because comparisons with NaN are false.
            if (!(std::fabs(values[i]) <= threshold)) {
                *flag = 1;
                break;
            }
        }
    }
    if (*flag == 0) return SetAxisScalingMode(panel, graph, Axis::Y, VAL_MANUAL, -threshold, threshold);
    return SetAxisScalingMode(panel, graph, Axis::Y, VAL_AUTOSCALE, -1.0, 1.0);
}

void SetAxisFormat(double minimum, double maximum, int mapMode, int* format, int* precision) {
    int fmt = FMT_SCIENTIFIC;
    int prec = 0;
    if (mapMode == VAL_LOG) {
        if (minimum >= 0.01 && minimum <= 100.0 && maximum >= 0.01 && maximum <= 100.0) {
            fmt = FMT_FLOATING;
            prec = minimum < 0.1 ? 3 : 2;
        }
    } else if (maximum > 0.01 && maximum < 100.0) {
        fmt = FMT_FLOATING;
        prec = maximum < 0.1 ? 3 : 2;
    }
    // Scientific notation needs the span relative to the mean value. A range symmetric about 0
    // divides by zero here, which the isfinite test below catches.
    const double span = fmt == FMT_FLOATING ? std::fabs(maximum - minimum)
                                            : std::fabs(2.0 * (maximum - minimum) / (minimum + maximum));
    // Adds decimals when the tick labels would otherwise look equal: from 1.000 to 1.004 the span
    // 0.004 is below 0.01, and ceil(2.4) gives 3 decimals.
    if (std::isfinite(span) && std::pow(10.0, -prec) > span) {
        if (span <= 1e-8)
            prec = 8;
        else
            prec = static_cast<int>(std::ceil(-std::log10(span)));
    }
    if (prec > 8) prec = 8;
    if (format) *format = fmt;
    if (precision) *precision = prec;
}

void SetftAxisFormat(double minimum, double maximum) {
    // Each occupation graph with its log switch.
    const int graphs[2][3] = {{PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, PANEL_EB_FTLOG},
                              {PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, PANEL_GENERATION_FTLOG}};
    for (const auto& g : graphs) {
        int mapMode = 0;
        GetCtrlVal(g[0], g[2], &mapMode);
        int format = 0, precision = 0;
        SetAxisFormat(minimum, maximum, mapMode, &format, &precision);
        SetCtrlAttribute(g[0], g[1], CtrlAttr::YFormat, format);
        SetCtrlAttribute(g[0], g[1], CtrlAttr::YPrecision, precision);
    }
}

int GetSmallestPositiveNumberOnPlot(int panel, int graph, int choice, double* result) {
    if (choice != PLOT_DATA_X && choice != PLOT_DATA_Y) return -1;
    // Zero doubles as the mark for nothing found yet, which works because the search accepts
    // positive values alone.
    double smallest = 0.0;
    std::vector<int> plots;
    GetGraphPlots(panel, graph, &plots);
    std::vector<double> x, y;
    for (int plot : plots) {
        if (plot <= 0) break;
        if (GetPlotData(panel, graph, plot, &x, &y) < 0) continue;
        for (double value : choice == PLOT_DATA_X ? x : y)
            if (value > 0.0 && (smallest == 0.0 || value < smallest)) smallest = value;
    }
    if (result) *result = smallest;
    return 0;
}

int fastScaleQE(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int automatic = 0, mode = 0;
    GetCtrlVal(panel, control, &automatic);
    GetCtrlVal(panel, PANEL_QE_QUANTITY, &mode);
    // The fixed range is that of the quantity shown: a fraction (and the normalised QE) runs to 1.
    const double top = mode == 5 || mode == 6 ? 1.0 : 100.0;
    // Any other switch value leaves the scaling as it is.
    if (automatic == 1)
        SetAxisScalingMode(panel, PANEL_QE_QEGRAPH, Axis::Y, VAL_AUTOSCALE, 0.0, top);
    else if (automatic == 0)
        SetAxisScalingMode(panel, PANEL_QE_QEGRAPH, Axis::Y, VAL_MANUAL, 0.0, top);
    ProcessDrawEvents();
    return 0;
}
