// Graph controls on QCustomPlot: the model's plots with their colours and styles, linear and logarithmic
// axes with names and ranges, legends, and a cursor that the user sets by clicking near a point.
#pragma once

#include <map>
#include <string>

#include "gui/views.h"

class QCustomPlot;
class QCPAbstractPlottable;
class QCPAbstractItem;
class QCPItemStraightLine;
class QMouseEvent;

namespace gui {

class GraphView : public ControlView {
public:
    GraphView(int panel, int control, QWidget* parent);
    QCustomPlot* plot() const { return plot_; }
    // A refresh gives the plot the model's curves, axes and styles but does not draw them: drawing is
    // paced by the front end (and done at once for a picture). Draws the plot when it holds something not
    // drawn yet.
    void draw();

protected:
    void applyOperable(bool enabled, bool indicator) override;
    void refreshValue() override;

private:
    struct Shown {
        PlotKind kind = PlotKind::XY;
        QCPAbstractPlottable* plottable = nullptr;   // XY and point plots
        QCPAbstractItem* item = nullptr;             // text, line, rectangle, oval
        std::string style;                           // the attributes last applied
    };
    void addPlot(int handle);
    void applyStyle(int handle, Shown& shown);
    bool refreshAxes();
    void pressed(QMouseEvent* event);
    void doubleClicked(QMouseEvent* event);

    QCustomPlot* plot_;
    std::map<int, Shown> shown_;
    QCPItemStraightLine* cursorX_ = nullptr;
    QCPItemStraightLine* cursorY_ = nullptr;
    std::string axes_;
    bool operable_ = true;
    bool undrawn_ = false;   // the plot holds curves, axes or styles not drawn yet
};

}  // namespace gui
