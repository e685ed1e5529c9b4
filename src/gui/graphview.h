// Graph controls on QCustomPlot: the model's plots with their colours and styles, linear and logarithmic
// axes with names and ranges, legends, and a cursor that the user sets by clicking near a point. A graph's
// colour key stands where it hides the least of the curves, until the user drags it somewhere else.
#pragma once

#include <QPoint>
#include <QRect>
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
    void moved(QMouseEvent* event);
    void released(QMouseEvent* event);
    void doubleClicked(QMouseEvent* event);
    bool onKey(const QPoint& at) const;
    // Puts the key's top left corner at `at` (in the plot's pixels), kept inside the plot area.
    void putKey(QPoint at);
    // Before each drawing: the key goes to the place among the corners and edges of the plot area where it
    // covers the fewest points of the curves (it stays where it is when no place covers fewer).
    void placeKey();

    QCustomPlot* plot_;
    std::map<int, Shown> shown_;
    QCPItemStraightLine* cursorX_ = nullptr;
    QCPItemStraightLine* cursorY_ = nullptr;
    std::string axes_;
    bool operable_ = true;
    bool undrawn_ = false;   // the plot holds curves, axes or styles not drawn yet
    bool keyPlaced_ = false;      // the key has a place of its own (before the first drawing it has none)
    bool keyMovedByUser_ = false; // the user dragged the key: it stays where he put it
    bool draggingKey_ = false;
    QPoint dragFrom_;             // where the drag began, and where the key's corner was then
    QPoint keyFrom_;
};

}  // namespace gui
