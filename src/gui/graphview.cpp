#include "gui/graphview.h"

#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>
#include <set>
#include <vector>

namespace gui {

namespace {

int PlotInt(int panel, int control, int plot, PlotAttr attr) {
    int v = 0;
    GetPlotAttribute(panel, control, plot, attr, &v);
    return v;
}

QCPScatterStyle::ScatterShape PointShape(int pointStyle) {
    // The point styles the program uses, from empty square (0) on; unknown styles become circles.
    static const QCPScatterStyle::ScatterShape shapes[] = {
        QCPScatterStyle::ssSquare,   QCPScatterStyle::ssSquare,     QCPScatterStyle::ssStar,
        QCPScatterStyle::ssSquare,   QCPScatterStyle::ssSquare,     QCPScatterStyle::ssDiamond,
        QCPScatterStyle::ssCrossSquare, QCPScatterStyle::ssPlusSquare, QCPScatterStyle::ssCross,
        QCPScatterStyle::ssSquare,   QCPScatterStyle::ssDot,        QCPScatterStyle::ssCircle,
        QCPScatterStyle::ssDisc,     QCPScatterStyle::ssDisc,       QCPScatterStyle::ssCircle,
        QCPScatterStyle::ssPlus,     QCPScatterStyle::ssPlus,       QCPScatterStyle::ssPlus,
        QCPScatterStyle::ssCross,    QCPScatterStyle::ssCross,      QCPScatterStyle::ssDiamond,
        QCPScatterStyle::ssDiamond,  QCPScatterStyle::ssDiamond,    QCPScatterStyle::ssSquare,
        QCPScatterStyle::ssNone};
    if (pointStyle >= 0 && pointStyle < static_cast<int>(std::size(shapes))) return shapes[pointStyle];
    return QCPScatterStyle::ssCircle;
}

bool SolidPoint(int pointStyle) { return pointStyle == 1 || pointStyle == 4 || pointStyle == 9; }

Qt::PenStyle LineStyle(int lineStyle) {
    switch (lineStyle) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// Plot styles: 1 connects points and marks them, 2 marks them only, 5 and 7 are fat lines, the rest thin.
bool DrawsLine(int plotStyle) { return plotStyle != 2; }
bool DrawsPoints(int plotStyle) { return plotStyle == 1 || plotStyle == 2; }
double LineWidthOf(int plotStyle, int lineWidth) {
    if (lineWidth > 0) return lineWidth;
    return plotStyle == 5 || plotStyle == 7 ? 2.5 : 1.0;
}

// The curves as the eye sees them: points a few pixels apart along every shown line (and its marked points),
// in the plot's pixels, inside `area`. A line that leaves the area is cut at its edge, so that a point far
// off the scale neither thins out the part that is seen nor counts for it.
std::vector<QPointF> CurveSamples(QCustomPlot* plot, const QRectF& area)
{
    constexpr double kSpacing = 3.0;
    std::vector<QPointF> samples;
    for (int i = 0; i < plot->plottableCount(); ++i) {
        const auto* curve = qobject_cast<const QCPCurve*>(plot->plottable(i));
        if (!curve || !curve->visible() || !curve->keyAxis() || !curve->valueAxis()) continue;
        const bool line = curve->lineStyle() != QCPCurve::lsNone;
        bool joined = false;
        QPointF previous;
        for (auto d = curve->data()->constBegin(); d != curve->data()->constEnd(); ++d) {
            const QPointF p(curve->keyAxis()->coordToPixel(d->key), curve->valueAxis()->coordToPixel(d->value));
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                joined = false;
                continue;
            }
            if (area.contains(p)) samples.push_back(p);
            if (line && joined) {
                // The part of the segment from `previous` to `p` inside the area (Liang and Barsky).
                const QPointF dp = p - previous;
                double t0 = 0, t1 = 1;
                const double q[4][2] = {{-dp.x(), previous.x() - area.left()},
                                        {dp.x(), area.right() - previous.x()},
                                        {-dp.y(), previous.y() - area.top()},
                                        {dp.y(), area.bottom() - previous.y()}};
                for (const auto& [pk, qk] : q) {
                    if (pk == 0) {
                        if (qk < 0) t0 = 2;   // parallel to this edge and outside it
                        continue;
                    }
                    const double t = qk / pk;
                    if (pk < 0) t0 = std::max(t0, t);
                    else t1 = std::min(t1, t);
                }
                const double seen = (t1 - t0) * std::hypot(dp.x(), dp.y());
                if (t0 < t1 && seen > kSpacing) {
                    const int steps = static_cast<int>(seen / kSpacing);
                    for (int k = 1; k < steps; ++k) samples.push_back(previous + dp * (t0 + (t1 - t0) * k / steps));
                }
            }
            previous = p;
            joined = true;
        }
    }
    return samples;
}

// A log axis shows only positive values: a range that is not keeps its upper end and spans six decades.
void SafeLogRange(double* lo, double* hi) {
    if (*hi <= 0) *hi = 1;
    if (*lo <= 0 || *lo >= *hi) *lo = *hi * 1e-6;
}

}  // namespace

GraphView::GraphView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::Graph, parent) {
    plot_ = new QCustomPlot(box_);
    plot_->setMinimumSize(120, 90);
    plot_->setAutoAddPlottableToLegend(false);
    plot_->legend->setVisible(false);
    QFont legendFont = plot_->font();
    legendFont.setPointSizeF(std::max(6.0, legendFont.pointSizeF() - 1));
    plot_->legend->setFont(legendFont);
    // A colour key lies over the curves: they show through it.
    plot_->legend->setBrush(QColor(255, 255, 255, 200));
    setField(plot_, false);
    if (caption_) {
        caption_->setAlignment(Qt::AlignHCenter);
        QFont f = caption_->font();
        f.setBold(true);
        caption_->setFont(f);
    }
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { pressed(e); });
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* e) { doubleClicked(e); });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { moved(e); });
    connect(plot_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) { released(e); });
    // The hand over the key shows that it can be taken.
    plot_->setMouseTracking(true);
    // The key is placed in the layout of the drawing about to be made: its size and the plot area are then
    // those that will be drawn.
    QCPLayoutInset* inset = plot_->axisRect()->insetLayout();
    const int keyIndex = static_cast<int>(inset->elements(false).indexOf(plot_->legend));
    if (keyIndex >= 0) {
        inset->setInsetPlacement(keyIndex, QCPLayoutInset::ipFree);
        inset->setInsetRect(keyIndex, QRectF(0, 0, 0, 0));
    }
    connect(plot_, &QCustomPlot::afterLayout, this, [this] { placeKey(); });
    // Whoever draws the plot (the front end's pacing, a picture, a resize) draws all it holds.
    connect(plot_, &QCustomPlot::afterReplot, this, [this] { undrawn_ = false; });
}

void GraphView::draw() {
    if (undrawn_) plot_->replot();
}

void GraphView::applyOperable(bool enabled, bool indicator) { operable_ = enabled && !indicator; }

void GraphView::addPlot(int handle) {
    Shown s;
    GetPlotKind(panel_, control_, handle, &s.kind);
    std::vector<double> x, y;
    GetPlotData(panel_, control_, handle, &x, &y);
    switch (s.kind) {
    case PlotKind::XY:
    case PlotKind::Point: {
        // A curve keeps the order of its points (loops and Nyquist plots are not sorted by x).
        auto* curve = new QCPCurve(plot_->xAxis, plot_->yAxis);
        QVector<double> keys(x.begin(), x.end()), values(y.begin(), y.end());
        curve->setData(keys, values);
        s.plottable = curve;
        break;
    }
    case PlotKind::Text: {
        auto* t = new QCPItemText(plot_);
        t->position->setCoords(x.empty() ? 0 : x[0], y.empty() ? 0 : y[0]);
        std::string text;
        GetPlotText(panel_, control_, handle, &text);
        t->setText(PlainText(text));
        t->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        // Text in a small drawing (the layer stack under the generation profiles) shrinks with it, so that
        // lines placed a few units apart do not run into each other.
        int height = 0;
        GetCtrlAttribute(panel_, control_, CtrlAttr::Height, &height);
        if (height > 0 && height < 250) {
            QFont f = t->font();
            f.setPointSizeF(std::max(6.0, f.pointSizeF() * height / 250.0));
            t->setFont(f);
        }
        s.item = t;
        break;
    }
    case PlotKind::Line: {
        auto* l = new QCPItemLine(plot_);
        l->start->setCoords(x.at(0), y.at(0));
        l->end->setCoords(x.at(1), y.at(1));
        s.item = l;
        break;
    }
    case PlotKind::Rectangle: {
        auto* r = new QCPItemRect(plot_);
        r->topLeft->setCoords(x.at(0), y.at(0));
        r->bottomRight->setCoords(x.at(1), y.at(1));
        s.item = r;
        break;
    }
    case PlotKind::Oval: {
        auto* o = new QCPItemEllipse(plot_);
        o->topLeft->setCoords(x.at(0), y.at(0));
        o->bottomRight->setCoords(x.at(1), y.at(1));
        s.item = o;
        break;
    }
    }
    shown_[handle] = s;
}

void GraphView::applyStyle(int handle, Shown& s) {
    const int colour = PlotInt(panel_, control_, handle, PlotAttr::Color);
    const int visible = PlotInt(panel_, control_, handle, PlotAttr::Visible);
    const int plotStyle = PlotInt(panel_, control_, handle, PlotAttr::PlotStyle);
    const int pointStyle = PlotInt(panel_, control_, handle, PlotAttr::PointStyle);
    const int lineStyle = PlotInt(panel_, control_, handle, PlotAttr::LineStyle);
    const int lineWidth = PlotInt(panel_, control_, handle, PlotAttr::LineWidth);
    const int fill = PlotInt(panel_, control_, handle, PlotAttr::FillColor);
    std::string legend;
    GetPlotAttribute(panel_, control_, handle, PlotAttr::LegendText, &legend);
    std::string style = std::to_string(colour) + ',' + std::to_string(visible) + ',' + std::to_string(plotStyle) +
                        ',' + std::to_string(pointStyle) + ',' + std::to_string(lineStyle) + ',' +
                        std::to_string(lineWidth) + ',' + std::to_string(fill) + ',' + legend;
    if (style == s.style) return;
    s.style = style;

    QPen pen(ToQColor(colour));
    pen.setStyle(LineStyle(lineStyle));
    pen.setWidthF(LineWidthOf(plotStyle, lineWidth));
    QBrush fillBrush = fill == VAL_TRANSPARENT || fill == 0 ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fill));
    if (auto* curve = qobject_cast<QCPCurve*>(s.plottable)) {
        curve->setPen(pen);
        bool points = s.kind == PlotKind::Point || DrawsPoints(plotStyle);
        curve->setLineStyle(s.kind == PlotKind::XY && DrawsLine(plotStyle) ? QCPCurve::lsLine : QCPCurve::lsNone);
        if (points) {
            QCPScatterStyle ss(PointShape(pointStyle), 6);
            ss.setPen(QPen(ToQColor(colour)));
            if (SolidPoint(pointStyle)) ss.setBrush(ToQColor(colour));
            curve->setScatterStyle(ss);
        } else {
            curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
        }
        curve->setVisible(visible != 0);
        // A legend text with colour escapes shows as its plain text, in the colour it asks for.
        curve->setName(PlainText(legend));
        if (legend.empty()) curve->removeFromLegend();
        else if (!plot_->legend->hasItemWithPlottable(curve)) curve->addToLegend();
        if (QCPPlottableLegendItem* item = plot_->legend->itemWithPlottable(curve)) {
            QColor textColour(Qt::black);
            for (const ColouredPiece& p : ColouredPieces(legend))
                if (p.colour.isValid()) {
                    textColour = p.colour;
                    break;
                }
            item->setTextColor(textColour);
        }
    } else if (auto* t = dynamic_cast<QCPItemText*>(s.item)) {
        t->setColor(ToQColor(colour));
        t->setBrush(fillBrush);
    } else if (auto* l = dynamic_cast<QCPItemLine*>(s.item)) {
        l->setPen(pen);
    } else if (auto* r = dynamic_cast<QCPItemRect*>(s.item)) {
        r->setPen(pen);
        r->setBrush(fillBrush);
    } else if (auto* o = dynamic_cast<QCPItemEllipse*>(s.item)) {
        o->setPen(pen);
        o->setBrush(fillBrush);
    }
    if (s.item) s.item->setVisible(visible != 0);
}

// Axis names, scales, ranges, colours, legend and cursor. Returns whether anything changed.

namespace {

// A logarithmic axis that spans less than a decade puts its ticks between powers of ten; labelled
// with one digit they would read alike ("2·10^16" five times over). Each label gets as many digits as
// it takes for neighbouring ticks to read differently.
class DistinctLogTicker : public QCPAxisTickerLog {
public:
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        QCPAxisTickerLog::generate(range, locale, formatChar, precision, ticks, subTicks, nullptr);
        if (!tickLabels) return;
        for (int digits = precision;; ++digits) {
            tickLabels->clear();
            for (double t : ticks) tickLabels->append(getTickLabel(t, locale, formatChar, digits));
            bool distinct = true;
            for (int i = 1; i < tickLabels->size(); ++i) distinct = distinct && (*tickLabels)[i] != (*tickLabels)[i - 1];
            if (distinct || digits >= precision + 6) return;
        }
    }
};

}  // namespace

bool GraphView::refreshAxes() {
    std::string names[2];
    int map[2] = {0, 0}, scaling[2] = {0, 0};
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int a = 0; a < 2; ++a) {
        Axis axis = a == 0 ? Axis::X : Axis::Y;
        GetAxisName(panel_, control_, axis, &names[a]);
        GetAxisMapMode(panel_, control_, axis, &map[a]);
        GetAxisScalingMode(panel_, control_, axis, &scaling[a], &lo[a], &hi[a]);
    }
    int cursorPlot = -1, cursorIndex = -1;
    double cx = 0, cy = 0;
    GetGraphCursorIndex(panel_, control_, 1, &cursorPlot, &cursorIndex);
    GetGraphCursor(panel_, control_, 1, &cx, &cy);
    int graphBack = intAttr(CtrlAttr::GraphBackColor), plotBack = intAttr(CtrlAttr::PlotBgColor);
    int legend = intAttr(CtrlAttr::LegendVisible);
    // An axis whose labels the program hides is a drawing's coordinate, not a scale: no numbers, title,
    // ticks or grid.
    const int labelled[2] = {intAttr(CtrlAttr::XLabelVisible), intAttr(CtrlAttr::YLabelVisible)};
    std::string sig;
    for (int a = 0; a < 2; ++a)
        sig += names[a] + '\x1f' + std::to_string(map[a]) + ',' + std::to_string(scaling[a]) + ',' +
               std::to_string(lo[a]) + ',' + std::to_string(hi[a]) + ';';
    sig += std::to_string(cursorPlot) + ',' + std::to_string(cursorIndex) + ',' + std::to_string(cx) + ',' +
           std::to_string(cy) + ',' + std::to_string(graphBack) + ',' + std::to_string(plotBack) + ',' +
           std::to_string(legend) + ',' + std::to_string(labelled[0]) + ',' + std::to_string(labelled[1]);
    if (sig == axes_) return false;
    axes_ = sig;

    QCPAxis* axes[2] = {plot_->xAxis, plot_->yAxis};
    for (int a = 0; a < 2; ++a) {
        const bool shown = labelled[a] != 0;
        axes[a]->setLabel(shown ? DisplayText(names[a]) : QString());
        axes[a]->setTickLabels(shown);
        axes[a]->setTicks(shown);
        axes[a]->grid()->setVisible(shown);
        axes[a]->setBasePen(shown ? QPen(Qt::black, 0, Qt::SolidLine, Qt::SquareCap) : QPen(Qt::NoPen));
        bool log = map[a] == VAL_LOG;
        if (log && axes[a]->scaleType() != QCPAxis::stLogarithmic) {
            axes[a]->setScaleType(QCPAxis::stLogarithmic);
            axes[a]->setTicker(QSharedPointer<QCPAxisTickerLog>(new DistinctLogTicker));
            axes[a]->setNumberFormat(QStringLiteral("eb"));
            axes[a]->setNumberPrecision(0);
        } else if (!log && axes[a]->scaleType() != QCPAxis::stLinear) {
            axes[a]->setScaleType(QCPAxis::stLinear);
            axes[a]->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
            axes[a]->setNumberFormat(QStringLiteral("gb"));
            axes[a]->setNumberPrecision(6);
        }
    }
    // Colours: the graph's frame and the plot area; 0 means the model never set them (white).
    plot_->setBackground(QBrush(graphBack ? ToQColor(graphBack) : QColor(Qt::white)));
    plot_->axisRect()->setBackground(QBrush(plotBack ? ToQColor(plotBack) : QColor(Qt::white)));
    plot_->legend->setVisible(legend != 0);

    if (cursorPlot > 0) {
        if (!cursorX_) {
            cursorX_ = new QCPItemStraightLine(plot_);
            cursorY_ = new QCPItemStraightLine(plot_);
            QPen pen(Qt::darkGray, 1, Qt::DashLine);
            cursorX_->setPen(pen);
            cursorY_->setPen(pen);
        }
        cursorX_->point1->setCoords(cx, 0);
        cursorX_->point2->setCoords(cx, 1);
        cursorY_->point1->setCoords(0, cy);
        cursorY_->point2->setCoords(1, cy);
        cursorX_->setVisible(true);
        cursorY_->setVisible(true);
    } else if (cursorX_) {
        cursorX_->setVisible(false);
        cursorY_->setVisible(false);
    }
    return true;
}

void GraphView::refreshValue() {
    std::vector<int> handles;
    GetGraphPlots(panel_, control_, &handles);
    bool changed = false;
    std::set<int> present(handles.begin(), handles.end());
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.plottable) plot_->removePlottable(it->second.plottable);
        if (it->second.item) plot_->removeItem(it->second.item);
        it = shown_.erase(it);
        changed = true;
    }
    for (int h : handles) {
        if (!shown_.count(h)) {
            addPlot(h);
            changed = true;
        }
        std::string before = shown_[h].style;
        applyStyle(h, shown_[h]);
        changed = changed || before != shown_[h].style;
    }
    changed = refreshAxes() || changed;
    if (!changed) return;

    QCPAxis* axes[2] = {plot_->xAxis, plot_->yAxis};
    for (int a = 0; a < 2; ++a) {
        int scaling = VAL_AUTOSCALE;
        double lo = 0, hi = 0;
        GetAxisScalingMode(panel_, control_, a == 0 ? Axis::X : Axis::Y, &scaling, &lo, &hi);
        bool log = axes[a]->scaleType() == QCPAxis::stLogarithmic;
        if (scaling == VAL_MANUAL) {
            if (log) SafeLogRange(&lo, &hi);
            axes[a]->setRange(lo, hi);
            continue;
        }
        bool any = false;
        for (int i = 0; i < plot_->plottableCount(); ++i) {
            QCPAbstractPlottable* p = plot_->plottable(i);
            any = any || (p->visible() && p->interface1D() && p->interface1D()->dataCount() > 0);
        }
        if (any) {
            axes[a]->rescale(true);
            // The extent of the data themselves: a rescale to a single value keeps the axis's old width
            // about it, which must not pass for the data's.
            QCPRange r = axes[a]->range();
            bool found = false;
            for (int i = 0; i < plot_->plottableCount(); ++i) {
                QCPAbstractPlottable* p = plot_->plottable(i);
                if (!p->visible()) continue;
                bool here = false;
                const QCPRange d = a == 0 ? p->getKeyRange(here) : p->getValueRange(here);
                if (!here) continue;
                r = found ? QCPRange(std::min(r.lower, d.lower), std::max(r.upper, d.upper)) : d;
                found = true;
            }
            if (!found) r = axes[a]->range();
            // A constant worked out point by point differs in its last bits (1e15 and 1e15 less one
            // unit of rounding); fitted tightly, that noise would fill the whole height as a dip.
            // Such a curve is shown as the constant it is, in the middle of a range about it: a decade
            // either side on a logarithmic axis, whose ticks then read as whole powers of ten.
            const double magnitude = std::max(std::abs(r.lower), std::abs(r.upper));
            if (r.size() <= 1e-12 * magnitude || r.size() == 0) {
                const double c = r.center();
                if (log && c > 0) axes[a]->setRange(c / 10, c * 10);
                else axes[a]->setRange(c - (c == 0 ? 1 : std::abs(c) * 0.1), c + (c == 0 ? 1 : std::abs(c) * 0.1));
            } else if (!log) {
                axes[a]->scaleRange(1.04, axes[a]->range().center());
            } else if (r.lower > 0 && r.upper > r.lower) {
                // The same margin in decades: the ends of a curve lie inside the frame, where they read as
                // ends, not along it, where they read as cut.
                const double f = std::pow(r.upper / r.lower, 0.02);
                axes[a]->setRange(r.lower / f, r.upper * f);
            }
        } else {
            if (log) SafeLogRange(&lo, &hi);
            if (lo < hi) axes[a]->setRange(lo, hi);
        }
    }
    undrawn_ = true;
}

bool GraphView::onKey(const QPoint& at) const {
    return plot_->legend->visible() && plot_->legend->itemCount() > 0 && plot_->legend->outerRect().contains(at);
}

void GraphView::putKey(QPoint at) {
    QCPLayoutInset* inset = plot_->axisRect()->insetLayout();
    const int index = static_cast<int>(inset->elements(false).indexOf(plot_->legend));
    const QRect area = inset->rect(), plotArea = plot_->axisRect()->rect();
    const QSize size = plot_->legend->outerRect().size();
    if (index < 0 || area.width() <= 0 || area.height() <= 0) return;
    at.setX(std::max(plotArea.left(), std::min(at.x(), plotArea.left() + plotArea.width() - size.width())));
    at.setY(std::max(plotArea.top(), std::min(at.y(), plotArea.top() + plotArea.height() - size.height())));
    // The inset layout takes the place as a fraction of its area; the half pixel keeps its rounding on `at`.
    inset->setInsetPlacement(index, QCPLayoutInset::ipFree);
    inset->setInsetRect(index, QRectF((at.x() - area.x() + 0.5) / area.width(), (at.y() - area.y() + 0.5) / area.height(), 0, 0));
    inset->update(QCPLayoutElement::upLayout);
    keyPlaced_ = true;
}

void GraphView::placeKey() {
    QCPLegend* key = plot_->legend;
    if (!key->visible() || key->itemCount() == 0 || draggingKey_) return;
    // Where the user put it, inside the plot area also when the graph became smaller.
    if (keyMovedByUser_) {
        if (!plot_->axisRect()->rect().contains(key->outerRect())) putKey(key->outerRect().topLeft());
        return;
    }
    const QRect area = plot_->axisRect()->insetLayout()->rect();
    const QSize size = key->outerRect().size();
    if (area.width() <= 0 || area.height() <= 0 || size.isEmpty()) return;
    const std::vector<QPointF> samples = CurveSamples(plot_, plot_->axisRect()->rect());
    // A curve that runs just along the key's frame is hidden by it too, or cramped.
    auto covered = [&samples](const QRect& place) {
        const QRectF near = QRectF(place).adjusted(-8, -8, 8, 8);
        return static_cast<long>(std::count_if(samples.begin(), samples.end(), [&](const QPointF& p) { return near.contains(p); }));
    };
    const int left = area.left(), right = area.left() + area.width() - size.width();
    const int top = area.top(), bottom = area.top() + area.height() - size.height();
    const int middle = (left + right) / 2, centre = (top + bottom) / 2;
    // In the order a reader looks for a key: the upper corners, the lower ones, then halfway along an edge.
    const QPoint places[] = {{right, top}, {left, top},      {right, bottom}, {left, bottom},
                             {middle, top}, {middle, bottom}, {right, centre}, {left, centre}};
    QPoint best = places[0];
    long least = -1;
    for (const QPoint& p : places) {
        const long c = covered(QRect(p, size));
        if (least < 0 || c < least) {
            least = c;
            best = p;
        }
    }
    // A key that hides no more than the best place stays put: it does not wander as a sweep redraws.
    if (keyPlaced_ && covered(key->outerRect()) <= least) return;
    putKey(best);
}

void GraphView::pressed(QMouseEvent* event) {
    // The key is taken wherever it is pressed: the press moves it and is no click on the graph.
    if (event->button() == Qt::LeftButton && onKey(event->position().toPoint())) {
        draggingKey_ = true;
        dragFrom_ = event->position().toPoint();
        keyFrom_ = plot_->legend->outerRect().topLeft();
        plot_->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!operable_) return;
    if (event->button() == Qt::RightButton) {
        input([this] { return SimulateEvent(panel_, control_, EVENT_RIGHT_CLICK); });
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // The cursor goes to the point nearest to the click, over all shown curves.
    const QPointF at = event->position();
    int bestPlot = -1, bestIndex = -1;
    double best = std::numeric_limits<double>::max();
    for (const auto& [handle, s] : shown_) {
        auto* curve = qobject_cast<QCPCurve*>(s.plottable);
        if (!curve || !curve->visible()) continue;
        int i = 0;
        for (auto d = curve->data()->constBegin(); d != curve->data()->constEnd(); ++d, ++i) {
            double px = plot_->xAxis->coordToPixel(d->key), py = plot_->yAxis->coordToPixel(d->value);
            if (!std::isfinite(px) || !std::isfinite(py)) continue;
            double dist = std::hypot(px - at.x(), py - at.y());
            if (dist < best) {
                best = dist;
                bestPlot = handle;
                bestIndex = i;
            }
        }
    }
    input([&] {
        int r = SimulateEvent(panel_, control_, EVENT_LEFT_CLICK);
        if (r != 0 || bestPlot < 0) return r;
        if (SetGraphCursorIndex(panel_, control_, 1, bestPlot, bestIndex) != 0) return r;
        return SimulateCommit(panel_, control_);
    });
}

void GraphView::moved(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!draggingKey_) {
        if (onKey(at)) plot_->setCursor(Qt::OpenHandCursor);
        else plot_->unsetCursor();
        return;
    }
    keyMovedByUser_ = true;
    putKey(keyFrom_ + (at - dragFrom_));
    plot_->replot();
}

void GraphView::released(QMouseEvent* event) {
    if (!draggingKey_ || event->button() != Qt::LeftButton) return;
    draggingKey_ = false;
    plot_->setCursor(Qt::OpenHandCursor);
}

void GraphView::doubleClicked(QMouseEvent* event) {
    if (!operable_ || event->button() != Qt::LeftButton) return;
    input([this] { return SimulateEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK); });
}

}  // namespace gui
