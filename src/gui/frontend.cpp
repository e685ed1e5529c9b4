#include "gui/frontend.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QTextBlock>
#include <QTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <qcustomplot.h>
#include <memory>
#include <set>
#include <vector>

#include "gui/frontend_views.h"
#include "gui/graphview.h"
#include "gui/layout.h"
#include "gui/views.h"
#include "platform/fmtio.h"
#include "platform/keys.h"
#include "platform/ui.h"

namespace gui {

namespace {

QString Q(const std::string& s) { return DisplayText(s); }
// A path of the file system, as the file functions take it.
QString P(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

class PanelWindow;
void ClosedByUser(int panel);
void UserActivated(int panel);
PanelWindow* WindowFor(int panel, bool create);
bool UserArranged();
void Place(QWidget* w, int top, int left);

// The content a panel may take on the smallest screen the program is made for (1366 x 768) with its
// window frame and a task bar.
constexpr int kFlowMaxWidth = 1340;
constexpr int kFlowMaxHeight = 720;
// The frame a window manager puts around a window, title bar included, until the platform tells.
const QMargins kFrame(4, 28, 4, 4);

// ---------------------------------------------------------------------------------------------------------
// The window of one panel: a scroll area over the panel's drawing area, on which the control boxes sit
// where the layout put them.

class PanelWindow : public QWidget {
public:
    explicit PanelWindow(int panel) : QWidget(nullptr, Qt::Window), panel_(panel) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea(this);
        scroll_->setFrameShape(QFrame::NoFrame);
        // The scroll area is no stop of the Tab cycle: it would take the focus and show it nowhere. It still
        // scrolls the control that takes the focus into view.
        scroll_->setFocusPolicy(Qt::NoFocus);
        outer->addWidget(scroll_);
        const QSize content = build();
        QSize size = content;
        // No larger than the screen's free area with room for the window's frame and title bar (Place
        // fits it again with the frame the platform reports once the window was shown). Content that
        // must scroll one way gets the room of that scroll bar the other way, so that it is not cut there.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect avail = screen->availableGeometry();
            const QSize room(avail.width() - kFrame.left() - kFrame.right(),
                             avail.height() - kFrame.top() - kFrame.bottom());
            size = content.boundedTo(room);
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            if (content.height() > room.height()) size.setWidth(std::min(room.width(), content.width() + bar));
            if (content.width() > room.width()) size.setHeight(std::min(room.height(), content.height() + bar));
        }
        resize(size);
        refresh();
    }

    int panel() const { return panel_; }
    QWidget* content() const { return content_; }
    ControlView* view(int control) const {
        auto it = views_.find(control);
        return it == views_.end() ? nullptr : it->second;
    }

    // Only whether the panel and its controls can be operated (see ControlView::refreshOperable).
    void refreshOperable() {
        int dimmed = 0;
        GetPanelAttribute(panel_, PanelAttr::Dimmed, &dimmed);
        content_->setEnabled(dimmed == 0);
        for (ControlView* v : order_) v->refreshOperable();
    }

    void refresh() {
        // Controls made or discarded while the program runs, or a control of the automatic flow shown or
        // hidden: the panel is laid out again.
        if (GetPanelControls(panel_) != ids_ || LayoutKey() != layoutKey_) build();
        std::string title;
        GetPanelAttribute(panel_, PanelAttr::Title, &title);
        if (windowTitle() != Q(title)) setWindowTitle(Q(title));
        int back = VAL_LT_GRAY, dimmed = 0;
        GetPanelAttribute(panel_, PanelAttr::BackColor, &back);
        GetPanelAttribute(panel_, PanelAttr::Dimmed, &dimmed);
        QPalette pal = content_->palette();
        if (pal.color(QPalette::Window) != ToQColor(back) ||
            pal.color(QPalette::Disabled, QPalette::Base) != ToQColor(back)) {
            pal.setColor(QPalette::Window, ToQColor(back));
            // Dimmed fields and buttons take the panel's own grey: the style's dimmed field is near white
            // and its dimmed button as raised as a live one, so they read as dimmed only beside live ones
            // and looked live again when a run dims every control around them.
            pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(back));
            pal.setColor(QPalette::Disabled, QPalette::Button, ToQColor(back));
            // Their texts between the live text and that grey: dimmed, and still readable (the style's
            // dimmed text was made for its lighter fill and all but vanishes on the panel's grey). A field's
            // value lies halfway, as in a dimmed field the program colours; a button's caption, which is
            // all that tells a dimmed button from a live one, nearer the grey.
            const QPalette app = QApplication::palette();
            auto towardsBack = [&](QPalette::ColorRole role, int percent) {
                const QColor t = app.color(QPalette::Active, role), b = ToQColor(back);
                auto mix = [percent](int x, int y) { return x + (y - x) * percent / 100; };
                return QColor(mix(t.red(), b.red()), mix(t.green(), b.green()), mix(t.blue(), b.blue()));
            };
            pal.setColor(QPalette::Disabled, QPalette::Text, towardsBack(QPalette::Text, 50));
            pal.setColor(QPalette::Disabled, QPalette::ButtonText, towardsBack(QPalette::ButtonText, 65));
            content_->setPalette(pal);
        }
        content_->setEnabled(dimmed == 0);
        for (ControlView* v : order_) v->refresh();
        fitTexts();
    }

    // Draws the graphs that hold curves not drawn yet.
    void drawGraphs() {
        for (ControlView* v : order_)
            if (v->kind() == CtrlKind::Graph) static_cast<GraphView*>(v)->draw();
    }

protected:
    // Where the user puts and how large he makes the window goes into the model, so that the program
    // keeps the panel sizes it saves.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (!UserArranged()) return;
        // The place of the client area, as the window is put back there (Place sets the client area): the
        // frame's place read here and the client's set there would let the window creep down by its title
        // bar at every showing.
        SetPanelAttribute(panel_, PanelAttr::Top, geometry().top());
        SetPanelAttribute(panel_, PanelAttr::Left, geometry().left());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!UserArranged()) return;
        SetPanelAttribute(panel_, PanelAttr::Width, std::max(1, width()));
        SetPanelAttribute(panel_, PanelAttr::Height, std::max(1, height()));
    }
    // Esc in a popup or an open editor is its title-bar close: the cancel (or close) button acts. F1 and F2,
    // which no field takes, go to the panel's own callback from wherever the focus is in the window.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_F1 || event->key() == Qt::Key_F2) && event->modifiers() == Qt::NoModifier) {
            event->accept();
            const int code = event->key() == Qt::Key_F1 ? VAL_F1_VKEY : VAL_F2_VKEY;
            UserInput([p = panel_, code] { return SimulatePanelEvent(p, EVENT_KEYPRESS, code); });
            return;
        }
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && EscapeClosesPanel(panel_)) {
            event->accept();
            QTimer::singleShot(0, [p = panel_] { ClosedByUser(p); });
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // A window the user makes active (a click on it, a key of the window manager) comes to the front, a
    // dimmed one excepted (see UserActivated).
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) UserActivated(panel_);
    }
    void closeEvent(QCloseEvent* event) override {
        // The model decides whether the panel goes: the window stays until the model hides it.
        event->ignore();
        QTimer::singleShot(0, [p = panel_] { ClosedByUser(p); });
    }

private:
    // A text longer than its control (a caption, a label or ring items the program set at run time) takes
    // the free room beside it rather than being cut: to the right, up to the next shown control beside it,
    // the frame it stands in or the panel's edge; a field whose own text still does not fit also takes the
    // free room to its left. A caption alone never moves its field. The boxes are fitted in order, each
    // against where the others stand by then, so that none reaches into another.
    void fitTexts() {
        constexpr int kGap = 6;
        std::map<int, QRect> now = placed_;
        for (ControlView* v : order_) {
            const QRect r = placed_.at(v->control());
            QRect place = r;
            int fieldWidth = r.width();
            const ControlView::TextNeed need = v->textNeed();
            const int want = std::max({r.width(), need.field, need.caption});
            if (want > r.width() && v->box()->isVisibleTo(content_)) {
                const int L = r.x(), R = r.x() + r.width(), T = r.y(), B = r.y() + r.height();
                int right = content_->width() - kLayoutMargin, left = kLayoutMargin;
                for (ControlView* u : order_) {
                    if (u == v || !u->box()->isVisibleTo(content_)) continue;
                    const QRect q = now.at(u->control());
                    const int qL = q.x(), qR = q.x() + q.width(), qT = q.y(), qB = q.y() + q.height();
                    if (u->kind() == CtrlKind::Decoration) {
                        if (qL <= L && qR >= R && qT <= T && qB >= B) {
                            right = std::min(right, qR - kGap);
                            left = std::max(left, qL + kGap);
                        }
                        continue;
                    }
                    if (qT >= B || qB <= T || q.width() == 0) continue;   // not in its rows
                    if (qL > L) right = std::min(right, qL - kGap);
                    else if (qL < L) left = std::max(left, qR + kGap);
                }
                const int toRight = std::clamp(want - r.width(), 0, std::max(0, right - R));
                const int stillShort = std::max(0, need.field - r.width() - toRight);
                const int toLeft = std::min(stillShort, std::max(0, L - left));
                place = QRect(L - toLeft, T, r.width() + toRight + toLeft, r.height());
                fieldWidth = std::max(r.width(), std::min(need.field, place.width()));
            }
            now[v->control()] = place;
            int& shownField = fieldWidths_[v->control()];
            if (v->box()->geometry().topLeft() != place.topLeft() || v->box()->width() != place.width() ||
                shownField != fieldWidth) {
                v->setPlace(place, fieldWidth);
                shownField = fieldWidth;
            }
        }
    }

    // Makes the drawing area with a view per control of the model; returns the size it needs.
    QSize build() {
        if (content_) {
            // A callback of one of its controls may still be on the stack.
            scroll_->takeWidget();
            content_->hide();
            content_->deleteLater();
        }
        views_.clear();
        order_.clear();
        placed_.clear();
        fieldWidths_.clear();
        content_ = new QWidget;
        content_->setObjectName(QStringLiteral("panel_content"));
        content_->setAutoFillBackground(true);
        ids_ = GetPanelControls(panel_);
        layoutKey_ = LayoutKey();
        std::vector<LayoutItem> items;
        for (int id : ids_) {
            LayoutItem it;
            it.kind = GetCtrlKind(panel_, id);
            GetCtrlAttribute(panel_, id, CtrlAttr::Top, &it.top);
            GetCtrlAttribute(panel_, id, CtrlAttr::Left, &it.left);
            GetCtrlAttribute(panel_, id, CtrlAttr::Width, &it.width);
            GetCtrlAttribute(panel_, id, CtrlAttr::Height, &it.height);
            // The model reads 0 for a position never given: a control at the very corner is laid out.
            it.positioned = it.top > 0 || it.left > 0;
            int maxLength = 0, visible = 1;
            GetCtrlAttribute(panel_, id, CtrlAttr::MaxEntryLength, &maxLength);
            GetCtrlAttribute(panel_, id, CtrlAttr::Visible, &visible);
            it.wide = maxLength > 40;
            it.hidden = visible == 0;
            it.minWidth = TextWidthNeeded(panel_, id);
            items.push_back(it);
        }
        int width = 600, height = 400;
        GetPanelAttribute(panel_, PanelAttr::Width, &width);
        GetPanelAttribute(panel_, PanelAttr::Height, &height);
        LayoutResult placed = LayOutControls(items, width, height);
        // An automatic flow that would be taller than a small screen wraps at a wider width instead.
        if (placed.height > kFlowMaxHeight && width < kFlowMaxWidth)
            placed = LayOutControls(items, kFlowMaxWidth, height);
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            ControlView* view = MakeControlView(panel_, ids_[i], content_);
            const Rect& r = placed.rects[i];
            view->box()->setGeometry(r.left, r.top, r.width, r.height);
            placed_[ids_[i]] = QRect(r.left, r.top, r.width, r.height);
            views_[ids_[i]] = view;
            order_.push_back(view);
        }
        // Group frames lie under the controls placed on them, whatever their order in the panel file.
        for (ControlView* v : order_)
            if (v->kind() == CtrlKind::Decoration) v->box()->lower();
        content_->setFixedSize(placed.width, placed.height);
        scroll_->setWidget(content_);
        return QSize(placed.width + 2, placed.height + 2);
    }

    // What the layout depends on: the place and size the program gives each control and which controls
    // of the automatic flow are visible. A change lays the panel out again.
    std::vector<int> LayoutKey() const {
        std::vector<int> key;
        for (int id : GetPanelControls(panel_)) {
            int top = 0, left = 0, width = 0, height = 0, visible = 1;
            GetCtrlAttribute(panel_, id, CtrlAttr::Top, &top);
            GetCtrlAttribute(panel_, id, CtrlAttr::Left, &left);
            GetCtrlAttribute(panel_, id, CtrlAttr::Width, &width);
            GetCtrlAttribute(panel_, id, CtrlAttr::Height, &height);
            key.insert(key.end(), {top, left, width, height});
            if (top > 0 || left > 0) continue;
            GetCtrlAttribute(panel_, id, CtrlAttr::Visible, &visible);
            key.push_back(visible != 0);
        }
        return key;
    }

    int panel_;
    std::vector<int> ids_;
    std::vector<int> layoutKey_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    std::map<int, ControlView*> views_;
    std::vector<ControlView*> order_;
    std::map<int, QRect> placed_;   // where the layout put each control's box
    std::map<int, int> fieldWidths_;   // the width each field was given to fit its texts
};

// ---------------------------------------------------------------------------------------------------------
// Front-end state

struct State {
    bool started = false;
    bool closing = false;
    bool syncing = false;
    int activations = 0;   // the model's activation requests already brought to the front
    int dialogs = 0;       // the front end's own dialogs open (AskUser)
    // The shown panels as the front end stacked them, the front one last: the window system does not tell
    // the stack back, and tests ask what the front end did.
    std::vector<int> stacking;
    QApplication* ownApp = nullptr;
    std::map<int, QPointer<PanelWindow>> windows;
    QPointer<QTimer> timer;
    std::vector<QEventLoop*> loops;
    std::string printFile;
    bool printAsksOffscreen = false;   // tests that answer the print dialog themselves
    QPointer<QTextEdit> stdoutWindow;
    int stdoutAlignFrom = -1;   // the first line whose table columns are still to be set (-1: none)
    // The window was cleared before the text now in it: a table, read from its head (else a log, whose
    // end is followed).
    bool stdoutFromTop = false;
    bool testsPlayTheUser = false;
    // Pacing of the drawing while the program runs (see ProcessDraw).
    QElapsedTimer clock;
    qint64 nextDrawAt = 0;   // ns on the clock
};

// While the program runs, ProcessDrawEvents shows and hides windows as the model does at every call, but
// refreshes their contents, draws the graphs and lets the screen update at most every kDrawInterval, and
// less often where that is slow, so that it takes no more than kDrawShare of the run: the user sees the
// progress at a glance and the calculation hardly pays for it.
constexpr qint64 kDrawInterval = 100'000'000;   // ns
constexpr double kDrawShare = 0.03;

State& S() {
    static State s;
    return s;
}

void NoteFront(int panel) {
    std::vector<int>& z = S().stacking;
    z.erase(std::remove(z.begin(), z.end(), panel), z.end());
    z.push_back(panel);
}

void NoteBack(int panel) {
    std::vector<int>& z = S().stacking;
    z.erase(std::remove(z.begin(), z.end(), panel), z.end());
    z.insert(z.begin(), panel);
}

// Platforms that draw only into memory have no window stack to raise into: there the front end only notes
// where the window goes.
void Raise(PanelWindow* w, bool activate) {
    NoteFront(w->panel());
    if (!FrontEndInteractive()) return;
    w->raise();
    if (activate) w->activateWindow();
}

void Lower(PanelWindow* w) {
    NoteBack(w->panel());
    if (FrontEndInteractive()) w->lower();
}

// The window manager brings a window the user clicks to the front. A dimmed panel (an editor below the one
// that runs, or the copy of one) is there to be looked at only: the windows that lay in front of it go back
// in front, in their order, and the front one of them that takes input is made active again, so that a
// click on a dimmed window never hides the live one behind it.
void UserActivated(int panel) {
    int dimmed = 0;
    GetPanelAttribute(panel, PanelAttr::Dimmed, &dimmed);
    const std::vector<int>& z = S().stacking;
    const auto at = std::find(z.begin(), z.end(), panel);
    if (!dimmed || at == z.end() || at + 1 == z.end()) {
        NoteFront(panel);
        return;
    }
    const std::vector<int> inFront(at + 1, z.end());
    // After the window manager has done with the click.
    QTimer::singleShot(0, [inFront] {
        PanelWindow* live = nullptr;
        for (int p : inFront) {
            PanelWindow* w = WindowFor(p, false);
            if (!w || !w->isVisible()) continue;
            Raise(w, false);
            int dim = 0;
            GetPanelAttribute(p, PanelAttr::Dimmed, &dim);
            if (!dim) live = w;
        }
        if (live && FrontEndInteractive()) live->activateWindow();
    });
}

// Window moves and resizes come from the user, not from the front end bringing a window on the screen.
bool UserArranged() { return S().started && !S().syncing; }

bool Headless() {
    QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

PanelWindow* WindowFor(int panel, bool create) {
    if (!PanelExists(panel)) return nullptr;
    auto it = S().windows.find(panel);
    if (it != S().windows.end() && it->second) return it->second;
    if (!create) return nullptr;
    auto* w = new PanelWindow(panel);
    S().windows[panel] = w;
    return w;
}

bool AnyPanelVisible() {
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) {
        int visible = 0;
        GetPanelAttribute(p, PanelAttr::Visible, &visible);
        if (visible) return true;
    }
    return false;
}

// Shows, hides, refreshes and discards windows so that they match the model. With `contents` false the
// windows still appear and go at once, but a window already on the screen keeps its contents until the
// next refresh.
void Sync(bool contents = true) {
    State& s = S();
    if (!s.started || s.syncing) return;
    s.syncing = true;
    std::set<int> alive;
    bool shown = false;
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) {
        alive.insert(p);
        int visible = 0, popup = 0;
        GetPanelAttribute(p, PanelAttr::Visible, &visible);
        GetPanelAttribute(p, PanelAttr::IsPopup, &popup);
        PanelWindow* w = WindowFor(p, visible != 0);
        if (!w) continue;
        if (!visible) {
            if (w->isVisible()) w->hide();
            std::erase(s.stacking, p);
            continue;
        }
        // Whether a control can be used shows at every call, also while the drawing of a calculation is
        // paced: a stop undimmed when the run starts takes the user's click at once, however slow the
        // drawing.
        if (contents || !w->isVisible()) w->refresh();
        else w->refreshOperable();
        Qt::WindowModality modality = popup ? Qt::ApplicationModal : Qt::NonModal;
        if (w->isVisible() && w->windowModality() != modality) w->hide();   // modality is set while hidden
        if (!w->isVisible()) {
            w->setWindowModality(modality);
            // A floating panel is a tool window kept on top: a click on another of the program's windows
            // (the graph the information is about) does not bury it.
            int floating = 0;
            GetPanelAttribute(p, PanelAttr::Floating, &floating);
            const Qt::WindowFlags flags = floating ? Qt::Tool | Qt::WindowStaysOnTopHint : Qt::Window;
            const Qt::WindowFlags kept = w->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowStaysOnTopHint);
            if (w->windowFlags() != (kept | flags)) w->setWindowFlags(kept | flags);
            int top = VAL_AUTO_CENTER, left = VAL_AUTO_CENTER;
            GetPanelAttribute(p, PanelAttr::Top, &top);
            GetPanelAttribute(p, PanelAttr::Left, &left);
            Place(w, top, left);
            // A dimmed panel (the copy of an editor kept while it is open) shows behind the others and takes
            // no focus; any other panel comes to the front.
            int dimmedPanel = 0;
            GetPanelAttribute(p, PanelAttr::Dimmed, &dimmedPanel);
            w->setAttribute(Qt::WA_ShowWithoutActivating, dimmedPanel != 0);
            w->show();
            // A popup comes up by itself, often while the user is still typing at what opened it: it opens
            // with the focus on none of its fields, so that no key typed before it showed lands in one. The
            // user clicks the field to type into (Esc still closes it). A panel opens so too: Tab or a click
            // takes the focus to a field, where it shows.
            w->setFocus(Qt::PopupFocusReason);
            shown = true;
            if (dimmedPanel) Lower(w);
            else Raise(w, true);
        }
    }
    // The panels the program made active (an editor's function key, say) come to the front in the order
    // the program made them active, the last one on top and active.
    if (const int requests = ActivationRequests(); requests != s.activations) {
        const int from = s.activations + 1;
        s.activations = requests;
        PanelWindow* last = nullptr;
        for (int r = from; r <= requests; ++r)
            if (PanelWindow* w = WindowFor(ActivatedPanel(r), false); w && w->isVisible()) {
                Raise(w, false);
                last = w;
            }
        if (last && FrontEndInteractive()) last->activateWindow();
    }
    // The popups lie above every panel, the one the user may operate on top, wherever a panel appeared.
    if (shown) {
        const std::vector<int> popups = InstalledPopups();
        for (int p : popups)
            if (PanelWindow* w = WindowFor(p, false); w && w->isVisible()) Raise(w, false);
        if (!popups.empty() && FrontEndInteractive())
            if (PanelWindow* w = WindowFor(popups.back(), false); w && w->isVisible()) w->activateWindow();
    }
    for (auto it = s.windows.begin(); it != s.windows.end();) {
        if (alive.count(it->first) && it->second) {
            ++it;
            continue;
        }
        if (it->second) {
            it->second->hide();
            it->second->deleteLater();   // a callback of one of its controls may still be on the stack
        }
        it = s.windows.erase(it);
    }
    s.syncing = false;
}

// Puts a window that is about to show wholly on the screen: where the panel says when that fits, else
// centred, and never larger than the screen's free area.
void Place(QWidget* w, int top, int left) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    // The frame around the client area: what the platform tells (once the window was shown), else room
    // for a title bar.
    QMargins frame(w->geometry().left() - w->frameGeometry().left(), w->geometry().top() - w->frameGeometry().top(),
                   w->frameGeometry().right() - w->geometry().right(),
                   w->frameGeometry().bottom() - w->geometry().bottom());
    if (frame.top() <= 0) frame = kFrame;
    const QSize room(avail.width() - frame.left() - frame.right(), avail.height() - frame.top() - frame.bottom());
    QSize size = w->size().boundedTo(room);
    // Client coordinates, as the panel keeps them (see moveEvent); compared in a wider type, as a place
    // far off the screen must not wrap round onto it.
    int x = left, y = top;
    const long long l = left, t = top;
    if (left == VAL_AUTO_CENTER || l - frame.left() < avail.left() ||
        l + size.width() + frame.right() > avail.right() + 1)
        x = avail.left() + frame.left() + std::max(0, (room.width() - size.width()) / 2);
    if (top == VAL_AUTO_CENTER || t - frame.top() < avail.top() ||
        t + size.height() + frame.bottom() > avail.bottom() + 1)
        y = avail.top() + frame.top() + std::max(0, (room.height() - size.height()) / 2);
    w->setGeometry(x, y, size.width(), size.height());
}

// Draws what the shown windows hold and has not been drawn yet.
void DrawShown() {
    for (auto& [panel, w] : S().windows)
        if (w && w->isVisible()) w->drawGraphs();
}

// The windows as the model has them, drawn: where the program waits for the user or is told to.
void SyncAndDraw() {
    Sync();
    if (S().started) DrawShown();
}

void ClosedByUser(int panel) {
    if (!PanelExists(panel)) return;
    // The model decides: a panel callback, or a popup that stays, or a hidden panel (the program shows its
    // main panel again when none is left). The program never ends by a closed window.
    UserInput([panel] { return UserClosesPanel(panel); });
}

// Two notices of Qt that tell the user nothing he can act on: that XDG_RUNTIME_DIR is unset and Qt uses a
// folder of its own, and that a platform without a window manager passes no size hints on. Every other
// message goes out as Qt would print it.
QtMessageHandler qtMessageHandler = nullptr;

void DropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ")) ||
         message == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    qtMessageHandler(type, context, message);
}

// ---------------------------------------------------------------------------------------------------------
// Hooks

void ProcessDraw() {
    State& s = S();
    if (s.closing) return;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    SetKeyModifiers(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    const qint64 start = s.clock.nsecsElapsed();
    const bool due = start >= s.nextDrawAt;
    Sync(due);
    // While a calculation runs the user's input is taken at every call, however slowly the drawing goes:
    // the controls that must not be used show dimmed and drop it, stop and the panel switches act at once.
    // Input kept for later would replay every click once the calculation is over.
    if (UserInputBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!due) return;
    DrawShown();
    if (!UserInputBusy()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const qint64 end = s.clock.nsecsElapsed();
    s.nextDrawAt = end + std::max(kDrawInterval, static_cast<qint64>((end - start) / kDrawShare));
}

int RunLoop() {
    State& s = S();
    if (s.closing) return 0;
    SyncAndDraw();
    QEventLoop loop;
    s.loops.push_back(&loop);
    int r = loop.exec();
    s.loops.pop_back();
    return r;
}

void QuitLoop() {
    if (!S().loops.empty()) S().loops.back()->quit();
}

// A modal wait: handle user input until the model has an event. Nothing on the screen means nothing can
// answer, and the wait ends rather than hang.
bool WaitForEvents() {
    State& s = S();
    if (s.closing) return false;
    SyncAndDraw();
    if (!AnyPanelVisible()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    return !s.closing;
}

QWidget* PictureSource(int panel, int control) {
    // Where nobody watches, the windows are brought in line with the model only now. A picture shows the
    // panel as its window would: a shown panel laid out as shown, a hidden one as it would show, with the
    // adjustments Qt queues for its next turn of the loop done (text boxes set their scroll bars so).
    Sync();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    PanelWindow* w = WindowFor(panel, true);
    if (!w) return nullptr;
    w->refresh();
    if (control == -1) return w->content();
    ControlView* v = w->view(control);
    return v ? v->box() : nullptr;
}

// Brings a widget that may never have been shown to its laid-out state, so that it paints as displayed.
void Prepare(QWidget* w) {
    w->ensurePolished();
    for (QWidget* child : w->findChildren<QWidget*>()) {
        child->ensurePolished();
        if (child->layout()) child->layout()->activate();
    }
    if (w->layout()) w->layout()->activate();
    for (QCustomPlot* plot : w->findChildren<QCustomPlot*>()) plot->replot(QCustomPlot::rpImmediateRefresh);
    if (auto* plot = qobject_cast<QCustomPlot*>(w)) plot->replot(QCustomPlot::rpImmediateRefresh);
}

int SavePicture(int panel, int control, const std::string& path, PictureFormat format, int quality) {
    QWidget* source = PictureSource(panel, control);
    if (!source) return UIE_InvalidControl;
    Prepare(source);
    QImage image = source->grab().toImage();
    if (image.isNull()) return UIE_Failure;
    const char* kind = format == PictureFormat::Jpeg ? "JPG" : format == PictureFormat::Bmp ? "BMP" : "PNG";
    int q = format == PictureFormat::Jpeg ? std::clamp(quality, 0, 100) : -1;
    if (format != PictureFormat::Png) image = image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, kind, q)) return UIE_FileError;
    // Through the program's one file writer, like every other save: a regular file is replaced only
    // when complete (a failed write keeps the old picture), a device or a pipe is written in place
    // and never replaced.
    const int file = OpenFile(path, FileAccess::Write);
    if (file < 0) return UIE_FileError;
    const bool written = WriteText(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ==
                         static_cast<int>(bytes.size());
    return CloseFile(file) == 0 && written ? 0 : UIE_FileError;
}

// A dialog of the front end's own (a question, a file, the printer) is modal: while it is open every panel
// shows dimmed, as it takes no click.
struct OwnDialog {
    OwnDialog() {
        ++S().dialogs;
        Sync(false);
    }
    ~OwnDialog() {
        --S().dialogs;
        Sync(false);
    }
    OwnDialog(const OwnDialog&) = delete;
    OwnDialog& operator=(const OwnDialog&) = delete;
};

// The whole panel, scaled to fit the page and centred on it; landscape for a panel wider than tall.
int Print(int panel) {
    QWidget* content = PictureSource(panel, -1);
    if (!content) return UIE_InvalidPanel;
    Prepare(content);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(content->width() > content->height() ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait);
    if (!S().printFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(P(S().printFile));
    } else if (Headless() && !S().printAsksOffscreen) {
        std::cerr << "Printing needs the print dialog, and there is no display\n";
        return UIE_NoFrontEnd;
    } else {
        // Only while the dialog asks: the page shows the panel as it is, not dimmed.
        OwnDialog asking;
        QPrintDialog dialog(&printer, WindowFor(panel, false));
        if (dialog.exec() != QDialog::Accepted) return UIE_Failure;
    }
    QPainter painter;
    if (!painter.begin(&printer)) return UIE_FileError;
    QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    double scale = std::min(page.width() / content->width(), page.height() / content->height());
    painter.translate((page.width() - content->width() * scale) / 2, (page.height() - content->height() * scale) / 2);
    painter.scale(scale, scale);
    content->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return painter.end() ? 0 : UIE_FileError;
}

// Tables come as lines of fields parted by tabs, each field padded to the width its writer chose, which may
// be wider than any fixed tab stop: a row of numbers would then slip a column to the right of its heading.
// Each run of lines with the same number of fields (blank lines between them do not end it: a table's head
// and its rows are parted by one) gets tab stops of its own, each column as wide as its widest field and a
// gap, so that every field starts where the heading above it starts. The text keeps its tabs, so that what is
// copied from the window still pastes as columns.
int FieldCount(const QString& line) { return static_cast<int>(line.count(QLatin1Char('\t'))) + 1; }

bool InRun(const QString& line, int fields) { return line.isEmpty() || FieldCount(line) == fields; }

void AlignTableColumns(QTextEdit* w, int fromLine) {
    QTextDocument* doc = w->document();
    QTextBlock start = doc->findBlockByNumber(std::max(0, fromLine));
    if (!start.isValid()) return;
    // Back to the first line of the run that the first new line may continue.
    QTextBlock probe = start;
    while (probe.isValid() && probe.text().isEmpty()) probe = probe.previous();
    if (probe.isValid() && FieldCount(probe.text()) > 1) {
        const int fields = FieldCount(probe.text());
        start = probe;
        for (QTextBlock b = probe.previous(); b.isValid() && InRun(b.text(), fields); b = b.previous())
            if (!b.text().isEmpty()) start = b;
    }
    const QFontMetricsF metrics(doc->defaultFont());
    const qreal gap = metrics.horizontalAdvance(QStringLiteral("  "));
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = start; block.isValid();) {
        const int fields = FieldCount(block.text());
        if (block.text().isEmpty() || fields == 1) {
            block = block.next();
            continue;
        }
        std::vector<QTextBlock> run;
        std::vector<qreal> widths(static_cast<std::size_t>(fields), 0.0);
        QTextBlock b = block;
        for (; b.isValid() && InRun(b.text(), fields); b = b.next()) {
            if (b.text().isEmpty()) continue;
            const QStringList parts = b.text().split(QLatin1Char('\t'));
            for (int k = 0; k + 1 < fields; ++k)
                widths[static_cast<std::size_t>(k)] =
                    std::max(widths[static_cast<std::size_t>(k)], metrics.horizontalAdvance(parts[k]));
            run.push_back(b);
        }
        QList<QTextOption::Tab> tabs;
        qreal x = 0;
        for (int k = 0; k + 1 < fields; ++k) {
            x += widths[static_cast<std::size_t>(k)] + gap;
            tabs.append(QTextOption::Tab(x, QTextOption::LeftTab));
        }
        for (const QTextBlock& r : run) {
            if (r.blockFormat().tabPositions() == tabs) continue;
            QTextBlockFormat format = r.blockFormat();
            format.setTabPositions(tabs);
            cursor.setPosition(r.position());
            cursor.setBlockFormat(format);
        }
        block = b;
    }
    cursor.endEditBlock();
}

void StdOutChanged(const std::string& appended, bool cleared) {
    State& s = S();
    if (!s.stdoutWindow) {
        auto* w = new QTextEdit;
        w->setWindowTitle(QStringLiteral("Standard Input/Output"));
        w->setReadOnly(true);
        w->setAcceptRichText(false);
        w->setUndoRedoEnabled(false);
        w->setLineWrapMode(QTextEdit::NoWrap);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        w->setFont(mono);
        w->document()->setDefaultFont(mono);
        // Lines that are no table keep a stop every sixteen characters.
        w->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 16);
        w->resize(900, 420);
        s.stdoutWindow = w;
    }
    QTextEdit* w = s.stdoutWindow;
    if (cleared) {
        w->clear();
        s.stdoutFromTop = true;
        s.stdoutAlignFrom = -1;
        return;
    }
    QTextCursor end(w->document());
    end.movePosition(QTextCursor::End);
    const int firstLine = end.blockNumber();
    end.insertText(Q(appended));
    // The columns are set once the text has come: a table arrives line by line.
    if (s.stdoutAlignFrom < 0) {
        s.stdoutAlignFrom = firstLine;
        QTimer::singleShot(0, w, [w] {
            State& st = S();
            const int from = st.stdoutAlignFrom;
            st.stdoutAlignFrom = -1;
            if (from >= 0) AlignTableColumns(w, from);
        });
    } else {
        s.stdoutAlignFrom = std::min(s.stdoutAlignFrom, firstLine);
    }
    if (!w->isVisible()) w->show();
    if (s.stdoutFromTop) {
        // A table shows its head, the titles and units of its columns, first (also once the window has
        // laid out the text).
        auto top = [w] {
            w->moveCursor(QTextCursor::Start);
            w->verticalScrollBar()->setValue(0);
            w->horizontalScrollBar()->setValue(0);
        };
        top();
        QTimer::singleShot(0, w, top);
    } else {
        w->moveCursor(QTextCursor::End);
    }
}

// The filters a file dialog offers: the type list's patterns together ("*.vorna; *.vor" shows both kinds at
// once), the default pattern alone when the list does not hold it, and all files unless the extension is
// restricted.
QStringList FileDialogFilters(const QString& pattern, const QString& typeList, bool restrictExtension) {
    QStringList patterns;
    for (const QString& p : typeList.split(';', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    QStringList filters;
    if (!patterns.isEmpty()) filters << patterns.join(' ');
    if (!pattern.isEmpty() && !patterns.contains(pattern)) {
        if (patterns.isEmpty()) filters << pattern;
        else filters.insert(restrictExtension ? 0 : 1, pattern);
    }
    if (filters.isEmpty() || !restrictExtension) filters << QStringLiteral("All files (*)");
    return filters;
}

// The popups of the model as Qt dialogs, on a real display.
PopupAnswer AskUser(const PopupRequest& r) {
    PopupAnswer a;
    QWidget* parent = QApplication::activeWindow();
    OwnDialog asking;
    switch (r.kind) {
    case PopupKind::Message: {
        // A long message (the reports of a batch gathered at its end) would grow past the screen: its
        // first lines show, the whole text in the box's details, which scroll. Shown, the details stay on
        // the screen too: they take a scrolling box of ten lines, and the box keeps as many of the first
        // lines above them as leave it, details and all, on the screen (a 1366 x 768 screen is no taller
        // than that). Lines too long for the box wrap, so the box is measured as it shows, not its lines
        // counted.
        const QString message = Q(r.message);
        const QStringList lines = message.split('\n');
        constexpr int kMostLines = 24, kFewestLines = 4, kDetailLines = 10;
        if (lines.size() <= kMostLines) {
            QMessageBox::information(parent, Q(r.title), message);
            break;
        }
        QMessageBox box(QMessageBox::Information, Q(r.title), QString(), QMessageBox::Ok, parent);
        int shown = kMostLines;
        auto showLines = [&box, &lines, &shown](int n) {
            shown = n;
            box.setText(lines.mid(0, n).join('\n') +
                        QStringLiteral("\n...\n(%1 more lines: Show Details... shows the whole text)")
                            .arg(lines.size() - n));
        };
        showLines(kMostLines);
        box.setDetailedText(message);
        if (auto* details = box.findChild<QTextEdit*>())
            details->setFixedHeight(kDetailLines * details->fontMetrics().lineSpacing() + 2 * details->frameWidth() + 8);
        auto keepOnScreen = [&box, &shown, &showLines] {
            const QScreen* screen = box.screen();
            if (!screen) return;
            const QRect room = screen->availableGeometry();
            while (box.frameGeometry().height() > room.height() && shown > kFewestLines) showLines(shown - 1);
            const QRect frame = box.frameGeometry();
            if (frame.bottom() > room.bottom() || frame.top() < room.top())
                box.move(box.x(), std::max(room.top(), room.bottom() - frame.height()));
        };
        for (QAbstractButton* button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                QObject::connect(button, &QAbstractButton::clicked, &box,
                                 [&box, keepOnScreen] { QTimer::singleShot(0, &box, keepOnScreen); });
        QTimer::singleShot(0, &box, keepOnScreen);
        box.exec();
        break;
    }
    case PopupKind::Confirm:
        a.result = QMessageBox::question(parent, Q(r.title), Q(r.message), QMessageBox::Yes | QMessageBox::No) ==
                           QMessageBox::Yes ? 1 : 0;
        break;
    case PopupKind::FileSelect:
    case PopupKind::MultiFileSelect: {
        // The proposed default is a pattern ("*.iv") or a file name for the dialog to offer.
        QString fileSpec = Q(r.defaultFileSpec), start = P(r.defaultDirectory), pattern = fileSpec;
        if (!fileSpec.isEmpty() && !fileSpec.contains('*')) {
            start = QDir(start).filePath(fileSpec);
            QString suffix = QFileInfo(fileSpec).suffix();
            pattern = suffix.isEmpty() ? QStringLiteral("*") : QStringLiteral("*.") + suffix;
        }
        QFileDialog dialog(parent, Q(r.title), start);
        dialog.setNameFilters(FileDialogFilters(pattern, Q(r.fileTypeList), r.restrictExtension));
        if (!r.allowMakeDirectory) dialog.setOption(QFileDialog::ReadOnly);
        dialog.setFileMode(r.kind == PopupKind::MultiFileSelect ? QFileDialog::ExistingFiles
                           : r.selectionType == 1               ? QFileDialog::AnyFile
                                                                : QFileDialog::ExistingFile);
        dialog.setAcceptMode(r.selectionType == 1 && r.kind != PopupKind::MultiFileSelect ? QFileDialog::AcceptSave
                                                                                          : QFileDialog::AcceptOpen);
        // Wide enough that the name, size, type and date columns show whole: the name takes what the
        // others leave.
        dialog.resize(860, 500);
        if (auto* files = dialog.findChild<QTreeView*>()) {
            QHeaderView* header = files->header();
            header->setStretchLastSection(false);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
        const QStringList files = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
        if (r.kind == PopupKind::MultiFileSelect) {
            for (const QString& f : files) a.paths.push_back(f.toStdString());
            a.result = static_cast<int>(a.paths.size());
        } else if (!files.isEmpty() && !files.front().isEmpty()) {
            a.paths.push_back(files.front().toStdString());
            a.result = QFileInfo::exists(files.front()) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
        }
        break;
    }
    case PopupKind::Prompt: {
        bool ok = false;
        QString t = QInputDialog::getText(parent, Q(r.title), Q(r.message), QLineEdit::Normal, QString(), &ok);
        if (ok) a.text = t.toStdString();
        break;
    }
    }
    RefreshFrontEnd();
    return a;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Access for tests

QWidget* PanelWindowOf(int panel) { return WindowFor(panel, true); }
PopupAnswer AskUserOnScreen(const PopupRequest& request) { return AskUser(request); }
void SetPrintAsksOffscreen(bool ask) { S().printAsksOffscreen = ask; }
bool DialogOpen() { return S().dialogs > 0; }
QWidget* PanelContentOf(int panel) {
    PanelWindow* w = WindowFor(panel, true);
    return w ? w->content() : nullptr;
}
QWidget* ControlFieldOf(int panel, int control) {
    PanelWindow* w = WindowFor(panel, true);
    ControlView* v = w ? w->view(control) : nullptr;
    return v ? v->field() : nullptr;
}
QWidget* ControlBoxOf(int panel, int control) {
    PanelWindow* w = WindowFor(panel, true);
    ControlView* v = w ? w->view(control) : nullptr;
    return v ? v->box() : nullptr;
}
std::vector<int> PanelsFrontToBack() {
    std::vector<int> panels;
    const std::vector<int>& z = S().stacking;
    for (auto it = z.rbegin(); it != z.rend(); ++it)
        if (PanelWindow* w = WindowFor(*it, false); w && w->isVisible()) panels.push_back(*it);
    return panels;
}

}  // namespace gui

// ---------------------------------------------------------------------------------------------------------
// Entry

using namespace gui;

int StartFrontEnd(int& argc, char** argv) {
    State& s = S();
    if (s.started) return 0;
    if (!qtMessageHandler) qtMessageHandler = qInstallMessageHandler(DropPlatformNotices);
    if (!QApplication::instance()) {
        if (!FrontEndPossible()) return -1;
        s.ownApp = new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
    s.started = true;
    s.closing = false;
    // The model decides when the run ends (QuitUserInterface), not the closing of a window.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        S().closing = true;
        for (QEventLoop* loop : S().loops) loop->quit();
    });

    FrontEndHooks hooks;
    hooks.savePicture = SavePicture;
    hooks.printPanel = Print;
    hooks.processDrawEvents = ProcessDraw;
    hooks.runUserInterface = RunLoop;
    hooks.quitUserInterface = QuitLoop;
    hooks.waitForEvents = WaitForEvents;
    // Windows drawn only into memory reach nobody: a modal wait or the event loop handed to them would
    // never end (tests that send the user's input themselves say so).
    hooks.interactive = !Headless() || s.testsPlayTheUser;
    SetFrontEndHooks(hooks);
    SetStdOutListener(StdOutChanged);
    if (!Headless()) SetPopupResponder(AskUser);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        SetScreenSize(screen->geometry().width(), screen->geometry().height());

    // Changes the model makes outside callbacks of user input (timers of the program, scripts) show within
    // a tenth of a second.
    auto* timer = new QTimer(qApp);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, [] {
        // While a calculation runs, ProcessDrawEvents paces the drawing; the windows still come and go.
        if (UserInputBusy()) Sync(false);
        else SyncAndDraw();
    });
    timer->start();
    s.timer = timer;
    s.clock.start();
    s.nextDrawAt = 0;
    Sync();
    return 0;
}

void StopFrontEnd() {
    State& s = S();
    if (!s.started) return;
    SetFrontEndHooks(FrontEndHooks{});
    SetStdOutListener(nullptr);
    if (!Headless()) SetPopupResponder(nullptr);
    if (s.timer) delete s.timer.data();
    for (auto& [panel, w] : s.windows)
        if (w) delete w.data();
    s.windows.clear();
    s.stacking.clear();
    if (s.stdoutWindow) delete s.stdoutWindow.data();
    s.started = false;
}

void RefreshFrontEnd() { SyncAndDraw(); }

void SetTestsPlayTheUser(bool play) { S().testsPlayTheUser = play; }

void SetPrintToFile(const std::string& pdfPath) { S().printFile = pdfPath; }
