// The results of the latest curve fit: the tab-separated results text (file or standard output
// window) and the results panel's graph of any history against the steps or a parameter.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/runstate.h"
#include "batch/batchtext.h"
#include "fitting/curvefitter.h"
#include "fitting/setuppanel.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/findcurvedata.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "results/resultout.h"

namespace {

std::string FileNameOnly(const std::string& path) { return SplitPath(ToPlatformPath(path)).name; }

// Splits at line feeds and keeps empty lines: "a\n\nb" is written as three lines. A final line
// feed adds no extra empty line, and a last line without one is still written.
void WriteLines(int handle, const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ResultWriteLine(handle, text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Must come before the step to the next start: npos + 1 wraps to 0 and would write the
        // text again from the beginning, without end.
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace

// Cuts at the first colon, so "thickness: 1.5" becomes "thickness". A name without a colon comes
// back whole, since find then gives npos.
std::string ParameterNameWithoutValue(const std::string& name) { return name.substr(0, name.find(':')); }

// Keeps the last 29 characters, not the first: a name of 40 loses its leading 11.
std::string ShortBPName(const std::string& name)
{
    const std::string head = ParameterNameWithoutValue(name);
    return head.size() > 29 ? head.substr(head.size() - 29) : head;
}

// Expects at least one step in the histories, because entry 0 is read as the start value and entry
// s as the end value; curvefittingresults_naar_file checks this before calling. Rows and steps are
// stored from 0 and printed from 1.
std::string CurveFitResultsText(const CurveFitter& f)
{
    const int n = f.numberOfParameters, m = f.numberOfMeasurements, s = f.running.step;
    std::string t = "table of the curve fitting parameters\n";
    t += "number\tparameter name\tminimum\tmaximum\tstart value\tend value\tparameter status\n";
    for (int i = 0; i < n; ++i) {
        std::string status = "stand-alone curvefit parameter";
        // The master's row is printed as the table numbers it: a stored master of 0 appears as 1.
        if (f.simultaneousStatus[i] == 1) status = fmt::format("slave parameter of curvefit parameter\t{}", f.master[i] + 1);
        if (f.simultaneousStatus[i] == 2) {
            status = "master parameter of slave parameter(s):";
            // The slaves are found by searching for rows that name this one as master. With rows 1
            // and 3 bound to row 0, the line for row 0 ends in 2 and 4. The row itself is skipped.
            for (int j = 0; j < n; ++j)
                if (j != i && f.master[j] == i) status += fmt::format("\t{}", j + 1);
        }
        t += fmt::format("{:3d}\t{}\t{:12.4e}\t{:12.4e}\t{:14.6e}\t{:14.6e}\t{}\n", i + 1,
                         ParameterNameWithoutValue(f.name[i]), f.minimum[i], f.maximum[i], f.running.parameter[i][0],
                         f.running.parameter[i][s], status);
    }
    t += "\ntable of the measurements to fit\n";
    t += "number\ttype\tmeasurement file\tlight\tfixed parameter name\n";
    for (int j = 0; j < m; ++j) {
        const CurveFitMeasurement& r = f.measurement[j];
        t += fmt::format("{:3d}\t{}\t{}\t{:1d}", j + 1, MeasurementTypeToLabel(r.type), r.file, r.illumination);
        // The column is added only for a row with a fixed parameter, so the other lines end after
        // the light column.
        if (r.fixed) t += "\t" + r.fixedName;
        t += "\n";
    }
    t += "\nevolution of the parameters during the curve fitting calculation\niteration";
    for (int i = 0; i < n; ++i) t += fmt::format("\tparameter {:2d}", i + 1);
    t += "\n";
    // Step s is included: a fit that ended at step 24 gives 25 lines, and the last one repeats the
    // end values of the first table.
    for (int k = 0; k <= s; ++k) {
        t += fmt::format("{:4d}", k + 1);
        for (int i = 0; i < n; ++i) t += fmt::format("\t{:14.6e}", f.running.parameter[i][k]);
        t += "\n";
    }
    t += "\nevolution of Chi Square during the curve fitting calculation\niteration";
    for (int j = 0; j < m; ++j) t += fmt::format("\tmeasurement {:2d}", j + 1);
    t += "\ttotal";
    for (int k = 0; k <= s; ++k) {
        // Here the line feed leads each row, as the heading above was left open. The text
        // therefore ends without one, which WriteLines allows for.
        t += fmt::format("\n{:4d}", k + 1);
        for (int j = 0; j < m; ++j) t += fmt::format("\t{:14.6e}", f.running.ChiSq[j][k]);
        t += fmt::format("\t{:14.6e}", f.running.ChiSqTotal[k]);
    }
    return t;
}

// Mode 1 asks for a file, any other mode writes to the standard output window. Returns 0 when
// written and also when there is nothing to write, the selection result when no file was chosen,
// and -1 when the file cannot be opened.
int curvefittingresults_naar_file(int mode, int handle)
{
    // Any handle other than -1 is handed back at once, with nothing written.
    if (handle != -1) return handle;
    const CurveFitter& f = theCurveFitter;
    // A fit whose first set is complete has results, also when it stopped right after it.
    if (f.running.completedSteps < 1 || f.running.step < 0) {
        VORNAErrorMessage("Curve fitting Save or Show", "No curve fitting calculatieons done: nothing to save or to show !");
        return 0;
    }
    int out = STDIO_WINDOW_HANDLE;
    std::string path;
    if (mode == 1) {
        std::string folder;
        CheckVORNAPaths(&folder, nullptr, "x", FILEKIND_OTHER);
        const int r = FileSelectPopup(SplitPath(folder).dir, "*.xls", "", "Select a file to save curve fitting data",
                                      VAL_SAVE_BUTTON, 0, 1, 1, 1, &path);
        // Leaves before a file is opened, so a cancelled selection creates or overwrites nothing.
        if (r <= 0) return r;
        out = OpenFile(ToPlatformPath(path), FileAccess::Write);
        if (out < 0) {
            ReportFileNotWritten("Curve fitting Save or Show", path);
            return -1;
        }
    } else {
        Cls();
    }
    WriteOutputHeader(out, pointer_naar_curvefit_datalist, HEADER_CURVE_FIT, 0, 0);
    WriteLines(out, CurveFitResultsText(f));
    // Data can still fail to reach the disk at closing, so that is reported as well. The standard
    // output window is not closed.
    if (mode == 1 && CloseFile(out) != 0) ReportFileNotWritten("Curve fitting Save or Show", path);
    return 0;
}

namespace {

// The ordinate ring for the chosen abscissa: the other parameters and the chi-squares; none while a
// measurement graph is chosen.
void ProposeCurveFitPlotOrdinateChoices(const CurveFitter& f, int abscissa)
{
    // Both rings hold coded values. For the ordinate, 100 + i is parameter i, 200 + j the
    // chi-square of row j, 300 the total and 400 all chi-squares together. For the abscissa, 0 is
    // the iteration and 200 + type a measurement graph, so the 200 range means a row in one ring
    // and a type in the other.
    const int p = PanelHandle(PanelId::curvefitplot), ring = PANEL_CURVEFITPLOT_ORDINATE;
    ClearListCtrl(p, ring);
    if (abscissa >= 200) {
        SetCtrlAttribute(p, ring, CtrlAttr::Visible, 0);
        return;
    }
    // Needed after a measurement graph, which hid the ring.
    SetCtrlAttribute(p, ring, CtrlAttr::Visible, 1);
    for (int i = 0; i < f.numberOfParameters; ++i)
        if (abscissa != 100 + i)
            InsertListItem(p, ring, -1, DisplayText(fmt::format("parameter {}: {}", i + 1, f.name[i])), 100 + i);
    for (int j = 0; j < f.numberOfMeasurements; ++j)
        InsertListItem(p, ring, -1, fmt::format("ChiSq of measurement {}: {}", j + 1, FileNameOnly(f.measurement[j].file)).substr(0, 259),
                       200 + j);
    // With a single row the weighted mean is that row's own chi-square, so the two entries would
    // only repeat it.
    if (f.numberOfMeasurements >= 2) {
        InsertListItem(p, ring, -1, "Total ChiSq of all measurements", 300);
        InsertListItem(p, ring, -1, "All ChiSq (of individual measurements, and total)", 400);
    }
    // Puts the ring on a valid entry for the read that follows. With one parameter, itself the
    // abscissa, that entry is the chi-square of the first measurement.
    SetCtrlIndex(p, ring, 0);
}

// The panel and graph on which measured and simulated curves of a measurement type stand.
std::pair<int, int> MeasurementGraphOf(int type)
{
    switch (type) {
    case 1: case 2: return {PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH};
    case 3: case 4: return {PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH};
    case 5: case 6: return {PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH};
    case 7: case 8: return {PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH};
    case 9: case 10: return {PanelHandle(PanelId::cf), PANEL_CF_CAPACITANCEGRAPH};
    case 11: case 12: return {PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH};
    case 13: case 14: return {PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH};
    case 15: case 16: return {PanelHandle(PanelId::cf), PANEL_CF_NYQUISTGRAPH};
    // All four quantum-efficiency types share one graph, whether its axis is in wavelength or in
    // photon energy.
    case 17: case 18: case 19: case 20: return {PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH};
    default: return {-1, -1};
    }
}

// Shows on the results graph what the graph of a measurement type shows now: its curves in their
// colours and styles, its title and axis names, its x map mode; the y map mode follows the
// chi-square form (linear or logarithmic) of the first row of that type.
void CopyMeasurementGraph(const CurveFitter& f, int type)
{
    const int p = PanelHandle(PanelId::curvefitplot), graph = PANEL_CURVEFITPLOT_RESULTSGRAPH;
    const auto [panel, source] = MeasurementGraphOf(type);
    // A type without a graph gives -1 and leaves the results graph empty.
    if (panel <= 0) return;
    std::vector<int> plots;
    GetGraphPlots(panel, source, &plots);
    for (int plot : plots) {
        PlotKind kind = PlotKind::XY;
        // Only plots made of x and y data can be drawn again from their points; other kinds on the
        // source graph are passed over.
        if (GetPlotKind(panel, source, plot, &kind) < 0 || kind != PlotKind::XY) continue;
        std::vector<double> x, y;
        if (GetPlotData(panel, source, plot, &x, &y) < 0 || x.empty()) continue;
        int colour = VAL_BLACK, plotStyle = 0, pointStyle = 0, lineStyle = 0;
        GetPlotAttribute(panel, source, plot, PlotAttr::Color, &colour);
        GetPlotAttribute(panel, source, plot, PlotAttr::PlotStyle, &plotStyle);
        GetPlotAttribute(panel, source, plot, PlotAttr::PointStyle, &pointStyle);
        GetPlotAttribute(panel, source, plot, PlotAttr::LineStyle, &lineStyle);
        PlotXY(p, graph, x.data(), y.data(), static_cast<int>(x.size()), plotStyle, pointStyle, lineStyle, colour);
    }
    std::string text;
    for (CtrlAttr a : {CtrlAttr::XName, CtrlAttr::YName, CtrlAttr::LabelText})
        if (GetCtrlAttribute(panel, source, a, &text) >= 0) SetCtrlAttribute(p, graph, a, text);
    int xmap = VAL_LINEAR;
    GetCtrlAttribute(panel, source, CtrlAttr::XMapMode, &xmap);
    int ylog = 0;
    for (int j = 0; j < f.numberOfMeasurements; ++j)
        if (f.measurement[j].type == type) {
            ylog = f.measurement[j].linlog;
            break;
        }
    SetCtrlAttribute(p, graph, CtrlAttr::XMapMode, xmap);
    SetCtrlAttribute(p, graph, CtrlAttr::YMapMode, ylog ? VAL_LOG : VAL_LINEAR);
    // Setting the map modes does not move the two log switches, so they are set to agree with the
    // axes.
    SetCtrlVal(p, PANEL_CURVEFITPLOT_LOGX, xmap == VAL_LOG ? 1 : 0);
    SetCtrlVal(p, PANEL_CURVEFITPLOT_LOGY, ylog ? 1 : 0);
}

// The abscissa ring of the results panel (iteration, parameters, one graph per measurement type in
// use) and the ordinate choices of its first entry.
void PrepareCurveFitResultsPanel(const CurveFitter& f)
{
    const int p = PanelHandle(PanelId::curvefitplot), ring = PANEL_CURVEFITPLOT_ABSCISSA;
    ClearListCtrl(p, ring);
    InsertListItem(p, ring, -1, "iteration index", 0);
    for (int i = 0; i < f.numberOfParameters; ++i)
        InsertListItem(p, ring, -1, DisplayText(fmt::format("parameter {}: {}", i + 1, f.name[i])), 100 + i);
    // One entry per measurement type in use, naming the file of its first row.
    for (int j = 0; j < f.numberOfMeasurements; ++j) {
        const int type = f.measurement[j].type;
        bool first = type >= 1 && type <= 20;
        // Looks back for an earlier row of the same type. Rows of types 1, 3 and 1 give two
        // entries, 201 and 203, and the third row adds none.
        for (int k = 0; k < j && first; ++k) first = f.measurement[k].type != type;
        if (first)
            InsertListItem(p, ring, -1,
                           fmt::format("{} graph: {}", MeasurementTypeToLabel(type), FileNameOnly(f.measurement[j].file))
                               .substr(0, 259),
                           200 + type);
    }
    ProposeCurveFitPlotOrdinateChoices(f, 0);
}

}  // namespace

// The rings are filled before the graph is drawn, because drawing reads its choices from them, and
// the panel is displayed last, with its contents ready.
int show_curvefitting_panel(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int p = PanelHandle(PanelId::curvefitplot);
    PrepareCurveFitResultsPanel(theCurveFitter);
    // Called as if the ordinate had been chosen: naming the abscissa would build the ordinate ring
    // a second time.
    RefreshCurveFitGraph(p, PANEL_CURVEFITPLOT_ORDINATE, EVENT_COMMIT, nullptr, 0, 0);
    // The results panel may itself be the caller, and must then not be hidden.
    if (panel != p) HidePanel(panel);
    DisplayPanel(p);
    return 0;
}

// Redraws from the two ring values and the histories of theCurveFitter, whichever control called
// it. A measurement graph is copied from its own panel; any other choice plots one history against
// the steps or against a parameter, and the legend appears only when all chi-squares are shown.
int RefreshCurveFitGraph(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const CurveFitter& f = theCurveFitter;
    const int p = PanelHandle(PanelId::curvefitplot), graph = PANEL_CURVEFITPLOT_RESULTSGRAPH;
    // Curves and legend go first, so each early return below leaves no plot of the former choice
    // behind.
    DeleteGraphPlot(p, graph, -1, VAL_IMMEDIATE_DRAW);
    ClearListCtrl(p, PANEL_CURVEFITPLOT_LEGEND);
    SetCtrlAttribute(p, PANEL_CURVEFITPLOT_LEGEND, CtrlAttr::Visible, 0);
    int abscissa = 0, ordinate = -1;
    GetCtrlVal(p, PANEL_CURVEFITPLOT_ABSCISSA, &abscissa);
    // Must precede the reading of the ordinate: the new abscissa changes which entries exist, and
    // the first of them becomes the choice.
    if (control == PANEL_CURVEFITPLOT_ABSCISSA) ProposeCurveFitPlotOrdinateChoices(f, abscissa);
    // Decided before the steps are counted, so a measurement graph can be shown without any
    // completed step.
    if (abscissa >= 200) {
        CopyMeasurementGraph(f, abscissa - 200);
        return 0;
    }
    GetCtrlVal(p, PANEL_CURVEFITPLOT_ORDINATE, &ordinate);
    // Leaves out a step under way, whose chi-squares are not complete. During step 4 with four
    // steps completed this is min(5, 4) = 4, entries 0 to 3; before any fit, step -1 gives 0 and
    // nothing is drawn.
    const int count = std::min(f.running.step + 1, f.running.completedSteps);
    if (count < 1) return 0;
    // Entries of rows the latest fit does not have are not drawn.
    const auto param = [&](int i) { return i >= 0 && i < static_cast<int>(f.running.parameter.size()); };
    // Both tests go by the size of the histories, set when the fit began, and not by the row
    // counts, which can have been edited since.
    const auto meas = [&](int j) { return j >= 0 && j < static_cast<int>(f.running.ChiSq.size()); };
    std::vector<double> x(count), y(count);
    std::string xname = "iteration index", yname, title;
    // Chi-squares are drawn on a logarithmic axis; a parameter replaces this by its own
    // logarithmic setting.
    int ylog = 1, xlog = 0;
    if (ordinate >= 100 && ordinate < 200 && param(ordinate - 100)) {
        const int i = ordinate - 100;
        for (int k = 0; k < count; ++k) y[k] = f.running.parameter[i][k];
        yname = ParameterNameWithoutValue(f.name[i]);
        title = "Curvefit parameter vs. ";
        ylog = f.logarithmic[i];
    } else if (ordinate >= 200 && ordinate < 300 && meas(ordinate - 200)) {
        for (int k = 0; k < count; ++k) y[k] = f.running.ChiSq[ordinate - 200][k];
        yname = FileNameOnly(f.measurement[ordinate - 200].file);
        title = "Chi-Square vs. ";
    } else if (ordinate == 300 || ordinate == 400) {
        // For 400 the total is drawn first, in colour 1, and the rows are added over it further
        // down.
        for (int k = 0; k < count; ++k) y[k] = f.running.ChiSqTotal[k];
        yname = "weighted <ChiSq.> of all meas.";
        title = ordinate == 300 ? "Total Chi-Square vs. " : "Chi-Square vs. ";
    } else {
        return 0;
    }
    if (abscissa >= 100 && abscissa < 200 && param(abscissa - 100)) {
        const int i = abscissa - 100;
        for (int k = 0; k < count; ++k) x[k] = f.running.parameter[i][k];
        xname = ParameterNameWithoutValue(f.name[i]);
        title += "curvefit parameter";
        xlog = f.logarithmic[i];
    } else {
        // The index on the axis starts at 0, while the results text numbers the same steps from 1.
        // A parameter the fit does not have also ends here.
        for (int k = 0; k < count; ++k) x[k] = k;
        title += "iteration index";
    }
    constexpr int kConnectedPoints = 1, kMarker = 11;
    PlotXY(p, graph, x.data(), y.data(), count, kConnectedPoints, kMarker, 0, kleur[1]);
    if (ordinate == 400) {
        SetCtrlAttribute(p, PANEL_CURVEFITPLOT_LEGEND, CtrlAttr::Visible, 1);
        InsertListItem(p, PANEL_CURVEFITPLOT_LEGEND, -1, "weighted <ChiSq.> of all meas.", 1);
        int colour = 1;
        for (int j = 0; j < f.numberOfMeasurements && meas(j); ++j) {
            // Stepped before use, because colour 1 belongs to the total: the first row gets 2 and
            // the ninth, the last possible, 10. Beyond 15 it would start again at 1.
            colour = colour >= 15 ? 1 : colour + 1;
            for (int k = 0; k < count; ++k) y[k] = f.running.ChiSq[j][k];
            PlotXY(p, graph, x.data(), y.data(), count, kConnectedPoints, kMarker, 0, kleur[colour]);
            // The item's value is the colour number used for the curve, which ties the legend line
            // to it.
            InsertListItem(p, PANEL_CURVEFITPLOT_LEGEND, -1, FileNameOnly(f.measurement[j].file), colour);
        }
    }
    // The axes name the parameter whole: a name cut to its last characters may name another layer
    // ("absorber (L1)" of "CIGS absorber (L1)").
    SetCtrlAttribute(p, graph, CtrlAttr::XName, DisplayText(xname));
    SetCtrlAttribute(p, graph, CtrlAttr::YName, DisplayText(yname));
    SetCtrlAttribute(p, graph, CtrlAttr::LabelText, title);
    SetCtrlAttribute(p, graph, CtrlAttr::XMapMode, xlog ? VAL_LOG : VAL_LINEAR);
    SetCtrlAttribute(p, graph, CtrlAttr::YMapMode, ylog ? VAL_LOG : VAL_LINEAR);
    // The switches follow the axes here too, after a parameter's own setting may have changed the
    // scale.
    SetCtrlVal(p, PANEL_CURVEFITPLOT_LOGX, xlog ? 1 : 0);
    SetCtrlVal(p, PANEL_CURVEFITPLOT_LOGY, ylog ? 1 : 0);
    (void)panel;
    return 0;
}
