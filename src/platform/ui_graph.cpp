// Graph controls of the user-interface model: plots (each keeps its own copy of the points), axes and
// cursors.
#include <algorithm>

#include "platform/ui.h"
#include "platform/ui_internal.h"

using namespace uimodel;

namespace {

// Every public function below starts here. A null result means the call stops and hands back err,
// and a control of another kind is refused with UIE_NotAGraph before its plots, axes or cursors
// are touched.
Control* Graph(int panel, int control, int* err) {
    Control* c = FindControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind != CtrlKind::Graph) {
        *err = UIE_NotAGraph;
        return nullptr;
    }
    return c;
}

// A linear search by handle, not by position. The pointer refers to an element inside g.plots, so
// it must not be kept across a call that adds or deletes plots.
Plot* FindPlot(Control& g, int plot) {
    for (auto& p : g.plots)
        if (p.handle == plot) return &p;
    return nullptr;
}

// Shared last step of the plot functions: it assigns the handle, fills in colour and visibility,
// and appends the plot. The one int result carries either the new handle or the error from the
// graph lookup. Plots are appended, so list order is creation order.
int AddPlot(int panel, int control, Plot plot, int color) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    // The counter only moves forward here and deletion doesn't wind it back, so an old handle is
    // not given to a later plot.
    plot.handle = g->nextPlot++;
    plot.attrs[static_cast<int>(PlotAttr::Color)] = color;
    plot.attrs[static_cast<int>(PlotAttr::Visible)] = 1;
    g->plots.push_back(std::move(plot));
    // The handle is read from the stored element because the local plot has just been moved from.
    return g->plots.back().handle;
}

// The enum value is used directly as a subscript of the axes array, without a bounds check.
// SetAxisRange and GetAxisRange use 0 for x and 1 for y, so the Axis values have to stay in step
// with the array.
int AxisIndex(Axis a) { return static_cast<int>(a); }

}  // namespace

int PlotXY(int panel, int control, const double* x, const double* y, int count, int plotStyle, int pointStyle,
           int lineStyle, int color) {
    // An empty plot is allowed, and then the pointers may be null. This check runs before the
    // graph lookup, so bad data gives UIE_Failure even if the panel or control is wrong too.
    if (count < 0 || (count > 0 && (!x || !y))) return UIE_Failure;
    Plot p;
    p.kind = PlotKind::XY;
    p.x.assign(x, x + count);
    p.y.assign(y, y + count);
    p.attrs[static_cast<int>(PlotAttr::PlotStyle)] = plotStyle;
    p.attrs[static_cast<int>(PlotAttr::PointStyle)] = pointStyle;
    p.attrs[static_cast<int>(PlotAttr::LineStyle)] = lineStyle;
    return AddPlot(panel, control, std::move(p), color);
}

// Supplies the x values itself, as the point numbers from 0. For example, y values 5, 7, 9 become
// the points (0,5), (1,7), (2,9), stored as an ordinary XY plot.
int PlotY(int panel, int control, const double* y, int count, int plotStyle, int pointStyle, int lineStyle,
          int color) {
    // This can't be left to the same check in PlotXY: a negative count would turn into a huge
    // vector size on the next line and throw.
    if (count < 0 || (count > 0 && !y)) return UIE_Failure;
    std::vector<double> x(count);
    for (int i = 0; i < count; ++i) x[i] = i;
    return PlotXY(panel, control, x.data(), y, count, plotStyle, pointStyle, lineStyle, color);
}

// Stored as arrays of length one, so GetPlotData and the cursor functions treat it like any other
// plot; its only valid point index is 0.
int PlotPoint(int panel, int control, double x, double y, int pointStyle, int color) {
    Plot p;
    p.kind = PlotKind::Point;
    p.x = {x};
    p.y = {y};
    p.attrs[static_cast<int>(PlotAttr::PointStyle)] = pointStyle;
    return AddPlot(panel, control, std::move(p), color);
}

int PlotText(int panel, int control, double x, double y, const std::string& text, int color,
             int backgroundColor) {
    Plot p;
    p.kind = PlotKind::Text;
    p.x = {x};
    p.y = {y};
    p.text = text;
    // The background of the text is kept under the same attribute as the fill of rectangles and
    // ovals.
    p.attrs[static_cast<int>(PlotAttr::FillColor)] = backgroundColor;
    return AddPlot(panel, control, std::move(p), color);
}

int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color) {
    Plot p;
    p.kind = PlotKind::Line;
    p.x = {x1, x2};
    p.y = {y1, y2};
    return AddPlot(panel, control, std::move(p), color);
}

// The two corners are kept in the order given and are not sorted, so x1 may be larger than x2 and
// GetPlotData returns them that way round.
int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2, int color, int fillColor) {
    Plot p;
    p.kind = PlotKind::Rectangle;
    p.x = {x1, x2};
    p.y = {y1, y2};
    p.attrs[static_cast<int>(PlotAttr::FillColor)] = fillColor;
    return AddPlot(panel, control, std::move(p), color);
}

// Uses the same two-point layout as PlotRectangle; only the kind tells the two apart.
int PlotOval(int panel, int control, double x1, double y1, double x2, double y2, int color, int fillColor) {
    Plot p;
    p.kind = PlotKind::Oval;
    p.x = {x1, x2};
    p.y = {y1, y2};
    p.attrs[static_cast<int>(PlotAttr::FillColor)] = fillColor;
    return AddPlot(panel, control, std::move(p), color);
}

// Removes one plot, or all of them for VAL_ALL_OBJECTS, and then detaches cursors whose plot is
// gone. Such a cursor keeps its x and y, and only its plot and index go to -1. The refresh
// argument has no effect.
int DeleteGraphPlot(int panel, int control, int plot, int refresh) {
    (void)refresh;
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (plot == VAL_ALL_OBJECTS) {
        // Succeeds on a graph that has no plots as well, whereas an unknown single handle is an
        // error.
        g->plots.clear();
    } else {
        auto it = std::find_if(g->plots.begin(), g->plots.end(), [plot](const Plot& p) { return p.handle == plot; });
        if (it == g->plots.end()) return UIE_InvalidPlot;
        // The erase has to come before the cursor loop, which finds orphaned cursors by looking up
        // their handles in the remaining plots.
        g->plots.erase(it);
    }
    // A cursor on a deleted plot becomes free.
    for (auto& cur : g->cursors)
        if (cur.plot > 0 && !FindPlot(*g, cur.plot)) cur.plot = cur.index = -1;
    return 0;
}

int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int value) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    // NextPlot is worked out from the list order when it is read, so it can't be stored, and
    // LegendText is set through the string overload.
    if (attr == PlotAttr::NextPlot || attr == PlotAttr::LegendText) return UIE_InvalidAttribute;
    p->attrs[static_cast<int>(attr)] = value;
    return 0;
}

int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, const std::string& value) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    // Only these two attributes accept text; everything else goes through the int overload.
    if (attr != PlotAttr::LegendText && attr != PlotAttr::TextFont) return UIE_InvalidAttribute;
    p->attrs[static_cast<int>(attr)] = value;
    return 0;
}

int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int* value) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (!value) return UIE_Failure;
    // Walks by index instead of calling FindPlot because NextPlot needs the element after the
    // match.
    for (std::size_t i = 0; i < g->plots.size(); ++i) {
        if (g->plots[i].handle != plot) continue;
        // Lets a caller step through the plots until it gets 0. With handles 3, 5, 8 in the list,
        // asking for 5 gives 8 and asking for 8 gives 0.
        if (attr == PlotAttr::NextPlot) {
            *value = i + 1 < g->plots.size() ? g->plots[i + 1].handle : 0;
            return 0;
        }
        auto it = g->plots[i].attrs.find(static_cast<int>(attr));
        // An attribute with no entry reads as 0 and counts as success, so the caller can't tell it
        // from a stored 0.
        if (it == g->plots[i].attrs.end()) { *value = 0; return 0; }
        if (auto v = std::get_if<int>(&it->second)) { *value = *v; return 0; }
        // Reached when the entry exists but holds text; value is left untouched.
        return UIE_InvalidAttribute;
    }
    return UIE_InvalidPlot;
}

int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, std::string* value) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (!value) return UIE_Failure;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    auto it = p->attrs.find(static_cast<int>(attr));
    // A text attribute with no entry reads as an empty string, while a missing attribute of
    // another sort is refused.
    if (it == p->attrs.end()) {
        if (attr != PlotAttr::LegendText && attr != PlotAttr::TextFont) return UIE_InvalidAttribute;
        value->clear();
        return 0;
    }
    if (auto v = std::get_if<std::string>(&it->second)) { *value = *v; return 0; }
    return UIE_InvalidAttribute;
}

// Hands out copies, so changing them does not alter the plot. Either output may be null if only
// one coordinate is wanted.
int GetPlotData(int panel, int control, int plot, std::vector<double>* x, std::vector<double>* y) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    if (x) *x = p->x;
    if (y) *y = p->y;
    return 0;
}

int GetPlotKind(int panel, int control, int plot, PlotKind* kind) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    if (kind) *kind = p->kind;
    return 0;
}

int GetPlotText(int panel, int control, int plot, std::string* text) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    if (text) *text = p->text;
    return 0;
}

// Replaces the contents of the output with the handles in list order, the same order that NextPlot
// follows.
int GetGraphPlots(int panel, int control, std::vector<int>* plots) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (plots) {
        plots->clear();
        for (const auto& p : g->plots) plots->push_back(p.handle);
    }
    return 0;
}

// Sets both axes in one call. A negative scaling value leaves that axis as it is, and limits are
// stored only with VAL_MANUAL.
int SetAxisRange(int panel, int control, int xScaling, double xmin, double xmax, int yScaling, double ymin,
                 double ymax) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    // Both axes are checked before either is written, so a bad y range does not leave a changed x
    // axis behind. Writing the test as !(min < max) refuses equal limits, such as 5 and 5, and
    // also NaN.
    if ((xScaling == VAL_MANUAL && !(xmin < xmax)) || (yScaling == VAL_MANUAL && !(ymin < ymax)))
        return UIE_InvalidAttribute;
    if (xScaling >= 0) {
        g->axes[0].scaling = xScaling;
        if (xScaling == VAL_MANUAL) { g->axes[0].min = xmin; g->axes[0].max = xmax; }
    }
    if (yScaling >= 0) {
        g->axes[1].scaling = yScaling;
        if (yScaling == VAL_MANUAL) { g->axes[1].min = ymin; g->axes[1].max = ymax; }
    }
    return 0;
}

// The limits are the stored ones whatever the scaling mode; they are not computed from the plotted
// data.
int GetAxisRange(int panel, int control, int* xScaling, double* xmin, double* xmax, int* yScaling, double* ymin,
                 double* ymax) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (xScaling) *xScaling = g->axes[0].scaling;
    if (xmin) *xmin = g->axes[0].min;
    if (xmax) *xmax = g->axes[0].max;
    if (yScaling) *yScaling = g->axes[1].scaling;
    if (ymin) *ymin = g->axes[1].min;
    if (ymax) *ymax = g->axes[1].max;
    return 0;
}

int SetAxisScalingMode(int panel, int control, Axis axis, int mode, double min, double max) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (mode != VAL_MANUAL && mode != VAL_AUTOSCALE) return UIE_InvalidAttribute;
    if (mode == VAL_MANUAL && !(min < max)) return UIE_InvalidAttribute;
    AxisState& a = g->axes[AxisIndex(axis)];
    a.scaling = mode;
    // Switching to autoscale ignores the min and max arguments and keeps the earlier limits.
    if (mode == VAL_MANUAL) { a.min = min; a.max = max; }
    return 0;
}

int GetAxisScalingMode(int panel, int control, Axis axis, int* mode, double* min, double* max) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    const AxisState& a = g->axes[AxisIndex(axis)];
    if (mode) *mode = a.scaling;
    if (min) *min = a.min;
    if (max) *max = a.max;
    return 0;
}

int SetAxisName(int panel, int control, Axis axis, const std::string& name) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    g->axes[AxisIndex(axis)].name = name;
    return 0;
}

int GetAxisName(int panel, int control, Axis axis, std::string* name) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (name) *name = g->axes[AxisIndex(axis)].name;
    return 0;
}

int SetAxisMapMode(int panel, int control, Axis axis, int mapMode) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (mapMode != VAL_LINEAR && mapMode != VAL_LOG) return UIE_InvalidAttribute;
    g->axes[AxisIndex(axis)].mapMode = mapMode;
    return 0;
}

int GetAxisMapMode(int panel, int control, Axis axis, int* mapMode) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    if (mapMode) *mapMode = g->axes[AxisIndex(axis)].mapMode;
    return 0;
}

namespace {
// Cursor numbers start at 1: cursor 1 is element 0, and 0 or anything above the number of cursors
// gives null.
Cursor* FindCursor(Control& g, int cursor) {
    if (cursor < 1 || cursor > static_cast<int>(g.cursors.size())) return nullptr;
    return &g.cursors[cursor - 1];
}
}  // namespace

// Places the cursor freely. Plot and index are set to -1, which drops any attachment made by
// SetGraphCursorIndex.
int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Cursor* c = FindCursor(*g, cursor);
    if (!c) return UIE_IndexOutOfRange;
    *c = Cursor{x, y, -1, -1};
    return 0;
}

int GetGraphCursor(int panel, int control, int cursor, double* x, double* y) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Cursor* c = FindCursor(*g, cursor);
    if (!c) return UIE_IndexOutOfRange;
    if (x) *x = c->x;
    if (y) *y = c->y;
    return 0;
}

// Attaches the cursor to a point of a plot and copies that point's coordinates, so GetGraphCursor
// needs no plot lookup.
int SetGraphCursorIndex(int panel, int control, int cursor, int plot, int pointIndex) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Cursor* c = FindCursor(*g, cursor);
    if (!c) return UIE_IndexOutOfRange;
    Plot* p = FindPlot(*g, plot);
    if (!p) return UIE_InvalidPlot;
    // A plot of 3 points accepts 0 to 2, and an empty plot accepts nothing. Checking x alone is
    // enough because the plot functions store x and y with equal lengths.
    if (pointIndex < 0 || pointIndex >= static_cast<int>(p->x.size())) return UIE_IndexOutOfRange;
    *c = Cursor{p->x[pointIndex], p->y[pointIndex], plot, pointIndex};
    return 0;
}

// Both outputs are -1 for a cursor that was placed freely or whose plot has been deleted.
int GetGraphCursorIndex(int panel, int control, int cursor, int* plot, int* pointIndex) {
    int err = 0;
    Control* g = Graph(panel, control, &err);
    if (!g) return err;
    Cursor* c = FindCursor(*g, cursor);
    if (!c) return UIE_IndexOutOfRange;
    if (plot) *plot = c->plot;
    if (pointIndex) *pointIndex = c->index;
    return 0;
}
