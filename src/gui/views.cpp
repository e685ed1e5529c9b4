#include "gui/views.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/frontend.h"
#include "gui/graphview.h"
#include "platform/keys.h"

namespace gui {

// ---------------------------------------------------------------------------------------------------------
// Helpers

QColor ToQColor(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QString FormatNumber(double value, DataType type, int format, int precision) {
    if (type == DataType::Int) {
        long long v = std::llround(value);
        if (format == FMT_HEX) return QStringLiteral("0x") + QString::number(v, 16).toUpper();
        return QString::number(v);
    }
    if (!std::isfinite(value)) return QString::number(value);
    switch (format) {
    case FMT_SCIENTIFIC:
    case FMT_ENGINEERING: return QString::number(value, 'e', std::clamp(precision, 0, 15));
    case FMT_FLOATING: {
        const int decimals = std::clamp(precision, 0, 15);
        const QString fixed = QString::number(value, 'f', decimals);
        // A value too small for the decimals shown would read as 0: it is shown in the notation that shows it.
        if (value != 0.0 && std::none_of(fixed.begin(), fixed.end(), [](QChar c) { return c >= '1' && c <= '9'; }))
            return QString::number(value, 'e', std::max(decimals - 1, 1));
        return fixed;
    }
    case FMT_DECIMAL: return QString::number(std::llround(value));
    default: return QString::number(value, 'g', 8);
    }
}

// Model texts come from many sources: the program's own literals and the panel file are UTF-8, while the
// texts that files and result tables hold keep their single Latin-1 bytes (0xB5 for the micro sign). Every
// text shown goes through here: a well-formed UTF-8 sequence is taken as UTF-8, any other byte above 0x7F
// as the Latin-1 character of that byte, so µ, ², ³ and ° show right from either source.
QString DisplayText(const std::string& text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && b[i] < 0x80) ++i;
    if (i == n) return QString::fromLatin1(text.data(), static_cast<qsizetype>(n));
    QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(i));
    out.reserve(static_cast<qsizetype>(n));
    while (i < n) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            out += QChar(c);
            ++i;
            continue;
        }
        // The length and the smallest code point of the sequence that this lead byte starts.
        int length = 0;
        char32_t code = 0, least = 0;
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, least = 0x10000;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char t = b[i + static_cast<std::size_t>(k)];
            valid = (t & 0xC0) == 0x80;
            code = (code << 6) | (t & 0x3F);
        }
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            out += QChar(c);   // Latin-1
            ++i;
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

namespace {

// Six hexadecimal digits of a colour escape; the run-time's "%x[w6]" pads small colours with blanks,
// which count as zeros.
bool ColourAt(const std::string& text, std::size_t at, QColor* colour) {
    if (at + 6 > text.size()) return false;
    int rgb = 0;
    for (std::size_t k = at; k < at + 6; ++k) {
        const char ch = text[k];
        int digit = 0;
        if (ch == ' ') digit = 0;
        else if (std::isxdigit(static_cast<unsigned char>(ch))) digit = std::stoi(std::string(1, ch), nullptr, 16);
        else return false;
        rgb = rgb * 16 + digit;
    }
    // Blanks only are no colour.
    if (text.compare(at, 6, "      ") == 0) return false;
    *colour = ToQColor(rgb);
    return true;
}

}  // namespace

std::vector<ColouredPiece> ColouredPieces(const std::string& text) {
    std::vector<ColouredPiece> pieces;
    QColor colour, background;   // invalid: the widget's own text colour and background
    std::string run;
    auto flush = [&] {
        if (!run.empty()) pieces.push_back({colour, DisplayText(run), background});
        run.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b' && (text.compare(i + 1, 2, "fg") == 0 || text.compare(i + 1, 2, "bg") == 0)) {
            QColor c;
            if (ColourAt(text, i + 3, &c)) {
                flush();
                (text[i + 1] == 'f' ? colour : background) = c;
                i += 9;
                continue;
            }
        }
        if (text[i] == '\x1b' && text.compare(i + 1, 2, "m-") == 0) {   // a separator shows no text
            i += 3;
            continue;
        }
        if (text[i] != '\x1b') run += text[i];   // a stray escape character is never shown
        ++i;
    }
    flush();
    return pieces;
}

QString PlainText(const std::string& text) {
    QString out;
    for (const ColouredPiece& p : ColouredPieces(text)) out += p.text;
    return out;
}

bool HasColourEscape(const std::string& text) { return text.find('\x1b') != std::string::npos; }

bool IsSeparatorItem(const std::string& text) { return text.rfind("\x1bm-", 0) == 0; }

int UserInput(const std::function<int()>& action) {
    Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    SetKeyModifiers(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    int r = action();
    RefreshFrontEnd();
    return r;
}

namespace {

QString Q(const std::string& s) { return DisplayText(s); }

// The code of a key press as the callbacks know it; 0 for keys that reach no callback.
int KeyCode(const QKeyEvent& key) {
    int code = 0;
    switch (key.key()) {
    case Qt::Key_Up: code = VAL_UP_ARROW_VKEY; break;
    case Qt::Key_Down: code = VAL_DOWN_ARROW_VKEY; break;
    case Qt::Key_Left: code = VAL_LEFT_ARROW_VKEY; break;
    case Qt::Key_Right: code = VAL_RIGHT_ARROW_VKEY; break;
    case Qt::Key_F3: code = VAL_F3_VKEY; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: code = '\r'; break;
    case Qt::Key_Escape: code = 0x1b; break;
    default: {
        if (key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde) {
            const QString t = key.text();
            code = !t.isEmpty() && t[0].unicode() >= 0x20 && t[0].unicode() < 0x7F ? t[0].unicode() : key.key();
        }
        break;
    }
    }
    if (code != 0 && (key.modifiers() & Qt::ControlModifier)) {
        // With Ctrl held a letter arrives as its capital.
        if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) code = key.key();
        code |= VAL_MENUKEY_MODIFIER;
    }
    return code;
}

// Hands the events of a field (and of its viewport) to its view before the field sees them.
class EventTap : public QObject {
public:
    explicit EventTap(ControlView* view) : QObject(view), view_(view) {}
    bool eventFilter(QObject*, QEvent* event) override { return view_->userEvent(event); }

private:
    ControlView* view_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Base

ControlView::ControlView(int panel, int control, CtrlKind kind, QWidget* parent)
    : QObject(nullptr), panel_(panel), control_(control), kind_(kind) {
    box_ = new QWidget(parent);
    box_->setObjectName(QStringLiteral("ctrl_%1").arg(control));
    setParent(box_);
    layout_ = new QVBoxLayout(box_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
}

void ControlView::setField(QWidget* field, bool events) {
    field_ = field;
    if (hasCaption()) {
        caption_ = new QLabel(box_);
        caption_->setTextFormat(Qt::PlainText);
        layout_->addWidget(caption_);
    }
    if (kind_ == CtrlKind::Numeric || kind_ == CtrlKind::String || kind_ == CtrlKind::Ring) {
        // The unit stands right of the field, as on a form; without one the field takes the whole row.
        auto* row = new QWidget(box_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        field_->setParent(row);
        h->addWidget(field_, 1);
        unit_ = new QLabel(row);
        unit_->setTextFormat(Qt::PlainText);
        unit_->hide();
        h->addWidget(unit_);
        layout_->addWidget(row, 1);
        fieldHolder_ = row;
    } else {
        layout_->addWidget(field_, 1);
        fieldHolder_ = field_;
    }
    if (events) {
        // The right button belongs to the program's callbacks, not to a menu of the widget.
        field_->setContextMenuPolicy(Qt::PreventContextMenu);
        auto* tap = new EventTap(this);
        field_->installEventFilter(tap);
        // Scrolled views take the mouse on their viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(field_)) area->viewport()->installEventFilter(tap);
    }
}

ControlView::TextNeed ControlView::textNeed() const {
    TextNeed need;
    if (caption_ && !caption_->isHidden() && !caption_->text().isEmpty())
        for (const QString& line : caption_->text().split('\n'))
            need.caption = std::max(need.caption, caption_->fontMetrics().horizontalAdvance(line) + 2);
    need.field = fieldTextWidth();
    if (need.field > 0 && unit_ && !unit_->isHidden() && !unit_->text().isEmpty())
        need.field += unit_->fontMetrics().horizontalAdvance(unit_->text()) + 4 + 2;
    return need;
}

void ControlView::setPlace(const QRect& place, int fieldWidth) {
    if (!fieldHolder_) return;
    const int width = place.width();
    // Left-aligned in a wider box, the field would shrink to its size hint: it keeps its width exactly.
    fieldHolder_->setMinimumWidth(width > fieldWidth ? fieldWidth : 0);
    fieldHolder_->setMaximumWidth(width > fieldWidth ? fieldWidth : QWIDGETSIZE_MAX);
    layout_->setAlignment(fieldHolder_, width > fieldWidth ? Qt::AlignLeft : Qt::Alignment());
    box_->setGeometry(place.x(), place.y(), width, box_->height());
}

bool ControlView::userEvent(QEvent* event) {
    if (updating_ || !field_) return false;
    auto deliver = [this](int e, int data1 = 0) {
        return input([&] { return SimulateEvent(panel_, control_, e, data1); });
    };
    const bool button = kind_ == CtrlKind::CommandButton || kind_ == CtrlKind::PictureButton;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!takesInput()) return false;   // Qt shows it dimmed and drops it
        if (mouse->button() == Qt::RightButton) {
            deliver(EVENT_RIGHT_CLICK);
            return true;
        }
        if (mouse->button() != Qt::LeftButton) return false;
        clickDelivered_ = false;
        QPointer<QWidget> field = field_;
        const int r = deliver(EVENT_LEFT_CLICK);
        // Swallowed, or the window went away, or the button came up in a dialog the callback opened: the
        // field never sees this press, so nothing follows it.
        const bool released = FrontEndInteractive() && !(QGuiApplication::mouseButtons() & Qt::LeftButton);
        if (r != 0 || !field || !field->isVisible() || released) {
            if (auto* b = qobject_cast<QAbstractButton*>(field.data())) b->setDown(false);
            return true;
        }
        clickDelivered_ = true;
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!takesInput()) return false;
        if (mouse->button() == Qt::RightButton) {
            deliver(EVENT_RIGHT_DOUBLE_CLICK);
            return true;
        }
        if (mouse->button() != Qt::LeftButton) return false;
        // Lists and trees report the item double-clicked themselves.
        if (kind_ == CtrlKind::ListBox || kind_ == CtrlKind::Tree) return false;
        const int r = deliver(EVENT_LEFT_DOUBLE_CLICK);
        // A button's second press is the double click, not a second click.
        return r != 0 || button;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Focus that the user moves inside the panel; a window that comes or goes (a dialog) moves none.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        if (event->type() == QEvent::FocusOut) beforeFocusLost();
        if (takesInput())
            deliver(event->type() == QEvent::FocusIn ? EVENT_GOT_FOCUS : EVENT_LOST_FOCUS);
        return false;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (button && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            clickDelivered_ = false;   // the keyboard's click: ButtonView sends it whole
        if (kind_ != CtrlKind::Numeric && kind_ != CtrlKind::String) return false;
        const int code = KeyCode(*key);
        if (code == 0 || !takesInput()) return false;
        if (deliver(EVENT_KEYPRESS, code) != 0) return true;
        return input([&] { return SimulatePanelEvent(panel_, EVENT_KEYPRESS, code); }) != 0;
    }
    default: return false;
    }
}

// Whether the user's input reaches the control: the model's say, and none while a dialog of the front end's
// own is open (the window system holds back what the user does elsewhere; input that gets past it, sent to
// the widget itself, is dropped here all the same).
bool ControlView::takesInput() const { return UserCanOperate(panel_, control_) == 0 && !DialogOpen(); }

int ControlView::input(const std::function<int()>& action) {
    ++busy_;
    int r = UserInput(action);
    --busy_;
    if (busy_ == 0 && stale_) {
        stale_ = false;
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
    return r;
}

void ControlView::changed(const std::function<int()>& store) {
    input([&] {
        if (store() < 0) return -1;
        SimulateEvent(panel_, control_, EVENT_VAL_CHANGED);
        return SimulateCommit(panel_, control_);
    });
}

std::string ControlView::text(CtrlAttr attr) const {
    std::string s;
    GetCtrlAttribute(panel_, control_, attr, &s);
    return s;
}

int ControlView::intAttr(CtrlAttr attr) const {
    int v = 0;
    GetCtrlAttribute(panel_, control_, attr, &v);
    return v;
}

void ControlView::applyLabel(const QString& label) {
    if (!caption_) return;
    if (caption_->text() != label) caption_->setText(label);
    // A control given a height that holds its field alone (a row of a table whose columns have headings)
    // names itself in its field's tip instead.
    const int height = intAttr(CtrlAttr::Height);
    const bool fieldOnly = height > 0 && height < kCaptionedMinHeight;
    const QString tip = fieldOnly ? label : QString();
    if (field_ && field_->toolTip() != tip) field_->setToolTip(tip);
    caption_->setVisible(!label.isEmpty() && !fieldOnly);
    QPalette pal = caption_->palette();
    QColor c = ToQColor(intAttr(CtrlAttr::LabelColor));
    if (pal.color(QPalette::WindowText) != c) {
        pal.setColor(QPalette::WindowText, c);
        caption_->setPalette(pal);
    }
}

void ControlView::applyOperable(bool enabled, bool indicator) {
    if (field_) field_->setEnabled(enabled && !indicator);
}

void ControlView::refreshOperable() {
    if (!ControlExists(panel_, control_)) return;
    // While a calculation runs only the controls meant for it (stop, continue, quit, panel switches) and
    // those of popups take input; under a popup only the popup's, and while the front end asks a question
    // none: the others show dimmed, as a click on them does nothing (Qt drops it).
    int popup = 0;
    GetPanelAttribute(panel_, PanelAttr::IsPopup, &popup);
    const std::vector<int> popups = InstalledPopups();
    const bool busyBlocked = (UserInputBusy() && !popup && intAttr(CtrlAttr::OperableWhileBusy) == 0) ||
                             (!popups.empty() && popups.back() != panel_) || DialogOpen();
    const bool wasUpdating = updating_;
    updating_ = true;
    applyOperable(intAttr(CtrlAttr::Dimmed) == 0 && !busyBlocked, intAttr(CtrlAttr::CtrlMode) == CTRL_MODE_INDICATOR);
    updating_ = wasUpdating;
}

void ControlView::refresh() {
    if (!ControlExists(panel_, control_)) return;
    // While a control's own input runs (a button whose callback runs a whole calculation), its value waits
    // for the event loop; whether it can be operated shows at once, so that a control the run dims does
    // not look usable all the while.
    auto operable = [this] { refreshOperable(); };
    if (busy_) {
        stale_ = true;
        operable();
        return;
    }
    updating_ = true;
    bool visible = intAttr(CtrlAttr::Visible) != 0 && kind_ != CtrlKind::Timer;
    if (box_->isVisibleTo(box_->parentWidget()) != visible) box_->setVisible(visible);
    applyLabel(Q(text(CtrlAttr::LabelText)));
    if (unit_) {
        QString unit = Q(text(CtrlAttr::Unit));
        if (unit_->text() != unit) unit_->setText(unit);
        if (unit_->isHidden() != unit.isEmpty()) unit_->setVisible(!unit.isEmpty());
    }
    operable();
    refreshValue();
    updating_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Numeric and string controls: a line edit, committed with Return or when it loses the focus.

namespace {

// The text and its background in the colours the program gives a field (a marked value). A dimmed field
// takes the panel's dimmed background and shows its text halfway to it: it does not look like one the user
// can type into, and its value can still be read. The palette is set only when it changes, as the windows
// are refreshed every tenth of a second.
void ShowFieldColours(QWidget* field, const QWidget* box, int panel, int control, const QColor& textColour) {
    QPalette pal = field->palette();
    int background = 0;
    const QColor base = GetCtrlAttribute(panel, control, CtrlAttr::TextBgColor, &background) >= 0
                            ? ToQColor(background)
                            : QApplication::palette(field).color(QPalette::Base);
    const QColor off = box->palette().color(QPalette::Disabled, QPalette::Base);
    const QColor dimmedText((textColour.red() + off.red()) / 2, (textColour.green() + off.green()) / 2,
                            (textColour.blue() + off.blue()) / 2);
    if (pal.color(QPalette::Active, QPalette::Text) == textColour && pal.color(QPalette::Active, QPalette::Base) == base &&
        pal.color(QPalette::Disabled, QPalette::Text) == dimmedText && pal.color(QPalette::Disabled, QPalette::Base) == off)
        return;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, textColour);
        pal.setColor(group, QPalette::Base, base);
    }
    pal.setColor(QPalette::Disabled, QPalette::Text, dimmedText);
    pal.setColor(QPalette::Disabled, QPalette::Base, off);
    field->setPalette(pal);
}

class LineView : public ControlView {
public:
    LineView(int panel, int control, CtrlKind kind, QWidget* parent) : ControlView(panel, control, kind, parent) {
        edit_ = new QLineEdit(box_);
        setField(edit_);
        connect(edit_, &QLineEdit::editingFinished, this, [this] { commit(); });
        edit_->installEventFilter(this);
    }

protected:
    void applyOperable(bool enabled, bool indicator) override {
        edit_->setEnabled(enabled);
        edit_->setReadOnly(indicator);
        // A field that only shows a value takes no focus: a click does not put a caret or a selection into
        // it as if it could be typed into.
        const Qt::FocusPolicy focus = indicator ? Qt::NoFocus : Qt::StrongFocus;
        if (edit_->focusPolicy() != focus) edit_->setFocusPolicy(focus);
    }
    void refreshValue() override {
        // The user's edit stands until he commits it (Return, or leaving the field), also while each of his
        // keys runs the callbacks and the windows are brought in line with the model.
        if (edit_->isModified()) return;
        QString shown = modelText();
        if (edit_->text() != shown) {
            edit_->setText(shown);
            edit_->setCursorPosition(0);
        }
        edit_->setModified(false);
        ShowFieldColours(edit_, box_, panel_, control_, ToQColor(intAttr(CtrlAttr::TextColor)));
        // Set only when it changes: Qt sets the text again with the length, which drops the user's
        // selection, and the windows are refreshed every tenth of a second (a field selected with Ctrl+A
        // or a double click then took the typed text after the old one).
        const int maxLength = intAttr(CtrlAttr::MaxEntryLength) > 0 ? intAttr(CtrlAttr::MaxEntryLength) : 32767;
        if (edit_->maxLength() != maxLength) edit_->setMaxLength(maxLength);
    }

    void beforeFocusLost() override { commit(); }
    // Ctrl+A selects the whole text, whatever the platform's key bindings make of it. The arrow keys step a
    // numeric by its increment (1 when it has none), as its arrows do.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->key() == Qt::Key_A && (press->modifiers() & Qt::ControlModifier)) {
            edit_->selectAll();
            return true;
        }
        if (kind_ != CtrlKind::Numeric || edit_->isReadOnly()) return false;
        int key = press->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
        double step = 0, v = 0;
        GetCtrlAttribute(panel_, control_, CtrlAttr::Increment, &step);
        if (step <= 0) step = 1;
        GetCtrlVal(panel_, control_, &v);
        v += key == Qt::Key_Up ? step : -step;
        edit_->setModified(false);
        if (AcceptUserNumber(panel_, control_, v) != 0) {
            refresh();
            return true;
        }
        if (type() == DataType::Int) {
            int iv = static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
            changed([&] { return SetCtrlVal(panel_, control_, iv); });
        } else {
            changed([&] { return SetCtrlVal(panel_, control_, v); });
        }
        return true;
    }

private:
    DataType type() const { return static_cast<DataType>(intAttr(CtrlAttr::DataTypeAttr)); }
    QString modelText() const {
        if (type() == DataType::String) {
            std::string s;
            GetCtrlVal(panel_, control_, &s);
            return Q(s);
        }
        double v = 0;
        GetCtrlVal(panel_, control_, &v);
        return FormatNumber(v, type(), intAttr(CtrlAttr::Format), intAttr(CtrlAttr::Precision));
    }
    void commit() {
        if (updating_ || !edit_->isModified()) return;
        edit_->setModified(false);
        QString t = edit_->text().trimmed();
        if (t == modelText()) return;
        DataType dt = type();
        if (dt == DataType::String) {
            std::string s = edit_->text().toStdString();
            changed([&] { return SetCtrlVal(panel_, control_, s); });
            return;
        }
        bool ok = false;
        double v = QLocale::c().toDouble(t, &ok);
        if (!ok && t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) v = t.mid(2).toLongLong(&ok, 16);
        // What the control cannot take is refused with a message naming it and its range; the model's
        // value comes back into the field.
        if (!ok || !std::isfinite(v)) {
            std::string typed = t.toStdString();
            input([&] { return RefuseUserValue(panel_, control_, typed); });
            refresh();
            return;
        }
        int accepted = 0;
        input([&] { return accepted = AcceptUserNumber(panel_, control_, v); });
        if (accepted != 0) {
            refresh();
            return;
        }
        if (dt == DataType::Int) {
            int iv = static_cast<int>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0)));
            changed([&] { return SetCtrlVal(panel_, control_, iv); });
        } else {
            changed([&] { return SetCtrlVal(panel_, control_, v); });
        }
    }
    QLineEdit* edit_;
};

// A string field that only shows a text (a progress line) and is given the height of two lines or more:
// the text wraps over those lines rather than running out of a one-line field.
class WrappedTextView : public ControlView {
public:
    WrappedTextView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::String, parent) {
        label_ = new QLabel(box_);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Drawn as the field it is: a sunken frame on the field's background.
        label_->setFrameShape(QFrame::StyledPanel);
        label_->setFrameShadow(QFrame::Sunken);
        label_->setMargin(2);
        label_->setAutoFillBackground(true);
        label_->setBackgroundRole(QPalette::Base);
        label_->setForegroundRole(QPalette::Text);
        setField(label_);
    }

    // Whether the control is such a field: a string indicator whose box holds a caption and two lines.
    static bool Suits(int panel, int control) {
        int type = 0, mode = 0, height = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::DataTypeAttr, &type);
        GetCtrlAttribute(panel, control, CtrlAttr::CtrlMode, &mode);
        GetCtrlAttribute(panel, control, CtrlAttr::Height, &height);
        if (static_cast<DataType>(type) != DataType::String || mode != CTRL_MODE_INDICATOR) return false;
        // The field's height: the box's less the caption and the spacing below it.
        const QFontMetrics fm(QApplication::font());
        const int field = height - (fm.height() + 2) - 2;
        const int frame = 2 * (2 + QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
        return field > 2 * fm.lineSpacing() + frame;
    }

protected:
    void applyOperable(bool enabled, bool) override { label_->setEnabled(enabled); }
    void refreshValue() override {
        std::string s;
        GetCtrlVal(panel_, control_, &s);
        if (label_->text() != Q(s)) label_->setText(Q(s));
        ShowFieldColours(label_, box_, panel_, control_, ToQColor(intAttr(CtrlAttr::TextColor)));
    }

private:
    QLabel* label_;
};

// Text message: the value is the text shown; without a value the label stands in.
class TextMessageView : public ControlView {
public:
    TextMessageView(int panel, int control, QWidget* parent)
        : ControlView(panel, control, CtrlKind::TextMessage, parent) {
        label_ = new QLabel(box_);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        setField(label_);
    }

protected:
    bool hasCaption() const override { return false; }
    void applyOperable(bool enabled, bool) override { label_->setEnabled(enabled); }
    void refreshValue() override {
        std::string s;
        if (GetCtrlVal(panel_, control_, &s) != 0 || s.empty()) {
            double v = 0;
            if (static_cast<DataType>(intAttr(CtrlAttr::DataTypeAttr)) != DataType::String &&
                GetCtrlVal(panel_, control_, &v) == 0)
                s = FormatNumber(v, static_cast<DataType>(intAttr(CtrlAttr::DataTypeAttr)), intAttr(CtrlAttr::Format),
                                 intAttr(CtrlAttr::Precision)).toStdString();
            else
                s = text(CtrlAttr::LabelText);
        }
        if (label_->text() != Q(s)) label_->setText(Q(s));
        QPalette pal = label_->palette();
        pal.setColor(QPalette::WindowText, ToQColor(intAttr(CtrlAttr::TextColor)));
        label_->setPalette(pal);
    }

private:
    QLabel* label_;
};

// Text box: several lines. Every edit of the user reaches the model at once as a value change, the
// caret is kept in the model as it moves, and a key press goes to the control's callback and then to
// the panel's before the box acts on it (either may swallow it by returning non-zero). The text is
// committed when the box loses the focus after an edit. A callback that changes the text or moves the
// caret shows on the screen at once.
class TextBoxView : public ControlView {
public:
    TextBoxView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::TextBox, parent) {
        edit_ = new QPlainTextEdit(box_);
        // Long lines (remarks, defect summaries) wrap at the box's edge rather than scroll sideways.
        edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setField(edit_);
        // Tab and Shift+Tab move on to the next and back to the previous control, as everywhere on a
        // panel: a box that kept them would hold the keyboard for good. Ctrl+Tab types a tab character.
        edit_->setTabChangesFocus(true);
        edit_->installEventFilter(this);
        connect(edit_, &QPlainTextEdit::textChanged, this, [this] { userEdited(); });
        connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
    }

protected:
    void applyOperable(bool enabled, bool indicator) override {
        edit_->setEnabled(enabled);
        const bool readOnly = indicator || intAttr(CtrlAttr::NoEditText) != 0;
        if (edit_->isReadOnly() != readOnly) {
            edit_->setReadOnly(readOnly);
            // A box only read still takes the keyboard's caret: it shows where the focus is, and the arrows
            // and page keys scroll a long text. Tab goes on to the next control.
            if (readOnly)
                edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        }
    }
    void refreshValue() override {
        QString shown = modelText();
        applying_ = true;
        const QString before = edit_->toPlainText();
        if (before != shown) {
            // New text is read from its first line (a summary or a file's remarks begin with what names
            // them); only a box that grows at its end while the reader has scrolled to that end keeps
            // following it. An empty box counts as at its top: its first text is new text.
            QScrollBar* bar = edit_->verticalScrollBar();
            const bool follow = !before.isEmpty() && shown.startsWith(before) && bar->maximum() > 0 &&
                                bar->value() == bar->maximum();
            edit_->setPlainText(shown);
            bar->setValue(follow ? bar->maximum() : 0);
        }
        edit_->document()->setModified(false);
        // The caret where the model has it, when the model holds one.
        int line = -1, column = -1;
        if (GetCtrlAttribute(panel_, control_, CtrlAttr(TEXTBOX_CARET_LINE_ATTRIBUTE), &line) >= 0 &&
            GetCtrlAttribute(panel_, control_, CtrlAttr(TEXTBOX_CARET_COLUMN_ATTRIBUTE), &column) >= 0 && line >= 0 &&
            column >= 0) {
            QTextCursor cursor = edit_->textCursor();
            if (cursor.blockNumber() != line || cursor.positionInBlock() != column) {
                QTextBlock block = edit_->document()->findBlockByNumber(
                    std::min(line, edit_->document()->blockCount() - 1));
                cursor.setPosition(block.position() + std::min(column, std::max(block.length() - 1, 0)));
                edit_->setTextCursor(cursor);
            }
        }
        applying_ = false;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || updating_) return false;
        if (event->type() == QEvent::KeyPress && !edit_->isReadOnly()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier)) {
                edit_->textCursor().insertText(QStringLiteral("\t"));
                return true;
            }
            const int code = KeyCode(*key);
            if (code == 0) return false;
            storeCaret();
            if (input([&] { return SimulateEvent(panel_, control_, EVENT_KEYPRESS, code); }) != 0) return true;
            return input([&] { return SimulatePanelEvent(panel_, EVENT_KEYPRESS, code); }) != 0;
        }
        return false;
    }
    void beforeFocusLost() override {
        if (!edited_) return;
        edited_ = false;
        input([&] { return SimulateCommit(panel_, control_); });
    }

private:
    void storeCaret() {
        const QTextCursor cursor = edit_->textCursor();
        SetCtrlAttribute(panel_, control_, CtrlAttr(TEXTBOX_CARET_LINE_ATTRIBUTE), cursor.blockNumber());
        SetCtrlAttribute(panel_, control_, CtrlAttr(TEXTBOX_CARET_COLUMN_ATTRIBUTE), cursor.positionInBlock());
    }
    void caretMoved() {
        if (applying_ || updating_) return;
        storeCaret();
    }
    void userEdited() {
        if (applying_ || updating_ || edit_->isReadOnly()) return;
        const std::string t = edit_->toPlainText().toStdString();
        if (t == modelText().toStdString()) return;
        edited_ = true;
        edit_->document()->setModified(false);
        input([&] {
            if (ResetTextBox(panel_, control_, t) < 0) return -1;
            storeCaret();
            return SimulateEvent(panel_, control_, EVENT_VAL_CHANGED);
        });
    }
    QString modelText() const {
        int n = 0;
        GetNumTextBoxLines(panel_, control_, &n);
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            std::string line;
            GetTextBoxLine(panel_, control_, i, &line);
            lines << Q(line);
        }
        return lines.join('\n');
    }
    QPlainTextEdit* edit_;
    bool applying_ = false;   // the model's text or caret is being shown: no user input
    bool edited_ = false;     // the user edited since the last commit
};

// Command and picture buttons: a click is a commit.
class ButtonView : public ControlView {
public:
    ButtonView(int panel, int control, CtrlKind kind, QWidget* parent) : ControlView(panel, control, kind, parent) {
        button_ = new QPushButton(box_);
        setField(button_);
        button_->installEventFilter(this);
        connect(button_, &QPushButton::clicked, this, [this] {
            if (updating_) return;
            if (clickDelivered_) {
                // The left click went out as the mouse went down; the release commits.
                clickDelivered_ = false;
                input([this] { return SimulateEvent(panel_, control_, EVENT_COMMIT); });
            } else {
                input([this] { return SimulateClick(panel_, control_); });   // the keyboard's click
            }
        });
    }

protected:
    bool hasCaption() const override { return false; }
    void applyLabel(const QString& label) override {
        label_ = label;
        fitText();
        showAsEmptyPlace();
    }
    void applyOperable(bool enabled, bool indicator) override {
        ControlView::applyOperable(enabled, indicator);
        showAsEmptyPlace();
    }
    int fieldTextWidth() const override {
        if (label_.isEmpty()) return 0;
        const QFontMetrics fm = button_->fontMetrics();
        int widest = 0;
        for (const QString& line : label_.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
        QStyleOptionButton option;
        option.initFrom(button_);
        option.text = label_;
        const QSize text(widest, fm.height() * static_cast<int>(label_.count('\n') + 1));
        return button_->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button_).width();
    }
    void refreshValue() override {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::Resize) fitText();
        return false;
    }

private:
    // A caption the program sets at run time (a layer's or an interface's name) may be longer than the
    // button: it is shortened in the middle, keeping both ends, and shown whole as the button's tip.
    void fitText() {
        const int room = button_->width() - 8;
        const QFontMetrics fm = button_->fontMetrics();
        QString shown = label_;
        if (!label_.contains('\n') && room > 0 && fm.horizontalAdvance(label_) > room)
            shown = fm.elidedText(label_, Qt::ElideMiddle, room);
        button_->setToolTip(shown == label_ ? QString() : label_);
        shown.replace('&', QStringLiteral("&&"));
        if (button_->text() != shown) button_->setText(shown);
    }
    // A button without a caption (the button of a layer or an interface that the cell does not have) would
    // look like a raised button that can be pressed and then does nothing, dimmed or not (the program
    // undims a row's buttons together while an editor is open over it). It is drawn as an empty place in the
    // row instead, an outline with the panel showing through.
    void showAsEmptyPlace() {
        const bool empty = label_.trimmed().isEmpty();
        static const QString kEmptyPlace = QStringLiteral(
            "QPushButton { border: 1px dashed palette(dark); border-radius: 2px; background: transparent; }");
        const QString sheet = empty ? kEmptyPlace : QString();
        if (button_->styleSheet() == sheet) return;
        button_->setStyleSheet(sheet);
        // The style sheet kept the colours the button had when it came: without it the button takes the
        // panel's again, so that it is drawn dimmed and live as every other button of the panel (a layer's
        // button once an empty place looked otherwise than the others, dimmed under an open editor).
        if (!empty) button_->setPalette(QPalette());
    }

    QPushButton* button_;
    QString label_;
};

// Toggle buttons, check boxes and binary switches hold 0 or 1.
class SwitchView : public ControlView {
public:
    SwitchView(int panel, int control, CtrlKind kind, QWidget* parent) : ControlView(panel, control, kind, parent) {
        if (kind == CtrlKind::ToggleButton) {
            auto* b = new QPushButton(box_);
            b->setCheckable(true);
            // Pressed in, a toggle shows it plainly: the style's own "on" look is a shade darker only.
            b->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: #2f6fd0; color: white; "
                                            "border: 1px solid #1c4a94; border-radius: 3px; }"));
            button_ = b;
        } else {
            button_ = new QCheckBox(box_);
        }
        setField(button_);
        connect(button_, &QAbstractButton::clicked, this, [this](bool checked) {
            if (updating_) return;
            int v = checked ? 1 : 0;
            changed([&] { return SetCtrlVal(panel_, control_, v); });
        });
    }

protected:
    bool hasCaption() const override { return false; }
    void applyLabel(const QString& label) override {
        QString t = label;
        t.replace('&', QStringLiteral("&&"));
        if (button_->text() != t) button_->setText(t);
    }
    void refreshValue() override {
        double v = 0;
        GetCtrlVal(panel_, control_, &v);
        bool on = v != 0;
        if (button_->isChecked() != on) button_->setChecked(on);
    }
    // The box or the button's frame and the text beside or on it.
    int fieldTextWidth() const override { return button_->text().isEmpty() ? 0 : button_->sizeHint().width() + 2; }

private:
    QAbstractButton* button_;
};

// LED: a lamp in the on-colour, dark when off.
class LedView : public ControlView {
public:
    LedView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::Led, parent) {
        lamp_ = new QLabel(box_);
        setField(lamp_);
    }

protected:
    bool hasCaption() const override { return false; }
    void applyLabel(const QString& label) override { label_ = label; }
    void applyOperable(bool enabled, bool) override { lamp_->setEnabled(enabled); }
    int fieldTextWidth() const override {
        if (label_.isEmpty()) return 0;
        return std::max(lamp_->fontMetrics().height(), 14) + 6 + lamp_->fontMetrics().horizontalAdvance(label_) + 2;
    }
    void refreshValue() override {
        double v = 0;
        GetCtrlVal(panel_, control_, &v);
        int on = intAttr(CtrlAttr::BackColor);
        QColor colour = v != 0 ? (on == VAL_WHITE ? QColor(0, 200, 0) : ToQColor(on)) : QColor(60, 60, 60);
        QString key = label_ + colour.name();
        if (key == shown_) return;
        shown_ = key;
        int h = std::max(lamp_->fontMetrics().height(), 14);
        int textWidth = lamp_->fontMetrics().horizontalAdvance(label_);
        QPixmap pm(h + 6 + textWidth + 2, h);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, h - 2, h - 2);
        p.setPen(lamp_->palette().color(QPalette::WindowText));
        p.drawText(QRect(h + 6, 0, textWidth + 2, h), Qt::AlignVCenter | Qt::AlignLeft, label_);
        p.end();
        lamp_->setPixmap(pm);
    }

private:
    QLabel* lamp_;
    QString label_, shown_;
};

// The raw label of an item with colour escapes, for the delegate that draws its coloured pieces.
constexpr int kColouredTextRole = Qt::UserRole + 7;

// Draws an item whose label holds colour escapes as its pieces, each in its own colour (selected items in
// the highlight's text colour, as any other selected item).
class ColouredItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QByteArray raw = index.data(kColouredTextRole).toByteArray();
        if (raw.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const std::string text = raw.toStdString();
        if (IsSeparatorItem(text)) {   // a line across the item, nothing to select
            painter->save();
            painter->setPen(opt.palette.color(QPalette::Mid));
            const int y = opt.rect.center().y();
            painter->drawLine(opt.rect.left() + 2, y, opt.rect.right() - 2, y);
            painter->restore();
            return;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor plain = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setFont(opt.font);
        int x = r.left();
        for (const ColouredPiece& p : ColouredPieces(text)) {
            const int width = opt.fontMetrics.horizontalAdvance(p.text);
            const QRect piece(x, r.top(), std::max(0, std::min(width, r.right() - x)), r.height());
            // Selected, a piece of text shows on the selection's colour in the selection's text colour (its own
            // background, white say, would hide that text); a blank piece (a colour swatch) keeps its colour.
            const bool swatch = p.text.trimmed().isEmpty();
            if (p.background.isValid() && (!selected || swatch)) painter->fillRect(piece, p.background);
            painter->setPen(selected || !p.colour.isValid() ? plain : p.colour);
            painter->drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, p.text);
            x += width;
        }
        painter->restore();
    }
};

// The raw label as the model holds it, to tell whether an item changed.
constexpr int kRawRole = Qt::UserRole + 8;

// The item labels as the model holds them (bytes: a label need not be UTF-8).
std::vector<QByteArray> ListLabels(int panel, int control) {
    int n = 0;
    GetNumListItems(panel, control, &n);
    std::vector<QByteArray> labels;
    for (int i = 0; i < n; ++i) {
        std::string s;
        GetLabelFromIndex(panel, control, i, &s);
        labels.push_back(QByteArray::fromStdString(s));
    }
    return labels;
}

// Escapes and separators are drawn by the coloured-item delegate.
bool DrawnByDelegate(const std::string& raw) { return HasColourEscape(raw); }

// Ring: a drop-down list of its items.
class RingView : public ControlView {
public:
    RingView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::Ring, parent) {
        combo_ = new QComboBox(box_);
        combo_->setItemDelegate(new ColouredItemDelegate(combo_));
        setField(combo_);
        connect(combo_, &QComboBox::activated, this, [this](int index) {
            if (updating_) return;
            int current = -1;
            GetCtrlIndex(panel_, control_, &current);
            if (index == current) return;
            changed([&] { return SetCtrlIndex(panel_, control_, index); });
        });
    }

protected:
    void refreshValue() override {
        if (combo_->view()->isVisible()) return;   // the list is open
        std::vector<QByteArray> labels = ListLabels(panel_, control_);
        bool same = static_cast<int>(labels.size()) == combo_->count();
        for (int i = 0; same && i < combo_->count(); ++i) same = combo_->itemData(i, kRawRole).toByteArray() == labels[i];
        if (!same) {
            combo_->clear();
            for (const QByteArray& l : labels) {
                const std::string raw = l.toStdString();
                combo_->addItem(PlainText(raw));
                const int i = combo_->count() - 1;
                combo_->setItemData(i, l, kRawRole);
                if (DrawnByDelegate(raw)) combo_->setItemData(i, l, kColouredTextRole);
                // A separator line cannot be chosen.
                if (IsSeparatorItem(raw)) combo_->setItemData(i, 0, Qt::UserRole - 1);
            }
        }
        int index = -1;
        GetCtrlIndex(panel_, control_, &index);
        if (combo_->currentIndex() != index) combo_->setCurrentIndex(index);
        // The open list shows every item whole, however narrow the field.
        const int list = widestItem() + 2 * combo_->view()->frameWidth() + 16 +
                         combo_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (combo_->view()->minimumWidth() != list) combo_->view()->setMinimumWidth(list);
    }
    // The field shows its longest item whole beside its arrow.
    int fieldTextWidth() const override {
        if (combo_->count() == 0) return 0;
        QStyleOptionComboBox option;
        option.initFrom(combo_);
        option.editable = false;
        const QSize text(widestItem(), combo_->fontMetrics().height());
        return combo_->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo_).width() + 4;
    }

private:
    int widestItem() const {
        int widest = 0;
        for (int i = 0; i < combo_->count(); ++i)
            widest = std::max(widest, combo_->fontMetrics().horizontalAdvance(combo_->itemText(i)));
        return widest;
    }
    QComboBox* combo_;
};

// List box: selecting an item commits it; a double click is reported; check marks (shown once the model
// checks an item) can be changed by the user.
class ListView : public ControlView {
public:
    ListView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::ListBox, parent) {
        list_ = new QListWidget(box_);
        list_->setItemDelegate(new ColouredItemDelegate(list_));
        setField(list_);
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (updating_ || row < 0) return;
            changed([&] { return SetCtrlIndex(panel_, control_, row); });
        });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            int row = list_->row(item);
            input([&] { return SimulateEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK, row); });
        });
        connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            if (updating_) return;
            int row = list_->row(item);
            int checked = item->checkState() == Qt::Checked ? 1 : 0;
            input([&] {
                CheckListItem(panel_, control_, row, checked);
                return SimulateEvent(panel_, control_, EVENT_MARK_STATE_CHANGE, row);
            });
        });
    }

protected:
    void refreshValue() override {
        std::vector<QByteArray> labels = ListLabels(panel_, control_);
        std::vector<int> checks(labels.size(), 0);
        bool anyChecked = checkable_;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            IsListItemChecked(panel_, control_, static_cast<int>(i), &checks[i]);
            anyChecked = anyChecked || checks[i];
        }
        checkable_ = anyChecked;
        bool same = static_cast<int>(labels.size()) == list_->count();
        for (int i = 0; same && i < list_->count(); ++i) same = list_->item(i)->data(kRawRole).toByteArray() == labels[i];
        if (!same) {
            list_->clear();
            for (const QByteArray& l : labels) {
                const std::string raw = l.toStdString();
                auto* item = new QListWidgetItem(PlainText(raw));
                item->setData(kRawRole, l);
                if (DrawnByDelegate(raw)) item->setData(kColouredTextRole, l);
                if (IsSeparatorItem(raw)) item->setFlags(Qt::NoItemFlags);   // a line, not a choice
                list_->addItem(item);
            }
        }
        for (int i = 0; i < list_->count(); ++i) {
            QListWidgetItem* item = list_->item(i);
            if (checkable_ && !IsSeparatorItem(item->data(kRawRole).toByteArray().toStdString())) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                Qt::CheckState s = checks[i] ? Qt::Checked : Qt::Unchecked;
                if (item->checkState() != s || item->data(Qt::CheckStateRole).isNull()) item->setCheckState(s);
            }
        }
        int index = -1;
        GetCtrlIndex(panel_, control_, &index);
        if (list_->currentRow() != index) list_->setCurrentRow(index);
    }

private:
    QListWidget* list_;
    bool checkable_ = false;
};

// Tree: items with parents, check marks and label colours. Selecting an item commits it; a changed check
// mark is reported and committed, as the program redraws from the marks.
class TreeView : public ControlView {
public:
    TreeView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::Tree, parent) {
        tree_ = new QTreeWidget(box_);
        tree_->setHeaderHidden(true);
        tree_->setItemDelegate(new ColouredItemDelegate(tree_));
        setField(tree_);
        connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
            if (updating_ || !item) return;
            int index = item->data(0, Qt::UserRole).toInt();
            input([&] {
                SetActiveTreeItem(panel_, control_, index);
                SimulateEvent(panel_, control_, EVENT_SELECTION_CHANGE, index);
                return SimulateCommit(panel_, control_);
            });
        });
        connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
            if (updating_) return;
            int index = item->data(0, Qt::UserRole).toInt();
            int checked = item->checkState(0) == Qt::Checked ? 1 : 0;
            input([&] {
                SetTreeItemAttribute(panel_, control_, index, TreeItemAttr::Checked, checked);
                SimulateEvent(panel_, control_, EVENT_MARK_STATE_CHANGE, index);
                return SimulateCommit(panel_, control_);
            });
        });
        connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
            int index = item->data(0, Qt::UserRole).toInt();
            input([&] { return SimulateEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK, index); });
        });
    }

protected:
    void refreshValue() override {
        int n = 0;
        GetNumListItems(panel_, control_, &n);
        struct Item {
            std::string label;
            int parent = -1, colour = 0, checked = 0, collapsed = 0, dimmed = 0;
        };
        std::vector<Item> items(n);
        std::string structure;   // labels and parents: a change rebuilds the items
        for (int i = 0; i < n; ++i) {
            Item& it = items[i];
            GetTreeItemAttribute(panel_, control_, i, TreeItemAttr::LabelText, &it.label);
            GetTreeItemParent(panel_, control_, i, &it.parent);
            GetTreeItemAttribute(panel_, control_, i, TreeItemAttr::LabelColor, &it.colour);
            GetTreeItemAttribute(panel_, control_, i, TreeItemAttr::Checked, &it.checked);
            GetTreeItemAttribute(panel_, control_, i, TreeItemAttr::Collapsed, &it.collapsed);
            GetTreeItemAttribute(panel_, control_, i, TreeItemAttr::Dimmed, &it.dimmed);
            structure += it.label + '\x1f' + std::to_string(it.parent) + '\x1e';
        }
        int active = -1;
        GetActiveTreeItem(panel_, control_, &active);
        if (structure != structure_) {
            structure_ = structure;
            tree_->clear();
            items_.assign(n, nullptr);
            for (int i = 0; i < n; ++i) {
                const Item& it = items[i];
                QTreeWidgetItem* parent = it.parent >= 0 && it.parent < i ? items_[it.parent] : nullptr;
                auto* w = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
                w->setText(0, PlainText(it.label));
                if (DrawnByDelegate(it.label)) w->setData(0, kColouredTextRole, QByteArray::fromStdString(it.label));
                w->setData(0, Qt::UserRole, i);
                items_[i] = w;
            }
            shownState_.assign(n, -1);
        }
        // Marks, colours, dimming and folding change in place.
        for (int i = 0; i < n; ++i) {
            const Item& it = items[i];
            int state = (it.colour & 0xFFFFFF) | (it.checked ? 1 << 24 : 0) | (it.collapsed ? 1 << 25 : 0) |
                        (it.dimmed ? 1 << 26 : 0);
            if (shownState_[i] == state) continue;
            shownState_[i] = state;
            QTreeWidgetItem* w = items_[i];
            w->setForeground(0, ToQColor(it.colour));
            Qt::ItemFlags flags = w->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
            if (it.dimmed) flags &= ~Qt::ItemIsEnabled;
            w->setFlags(flags);
            w->setCheckState(0, it.checked ? Qt::Checked : Qt::Unchecked);
            w->setExpanded(!it.collapsed);
        }
        QTreeWidgetItem* current = tree_->currentItem();
        int shown = current ? current->data(0, Qt::UserRole).toInt() : -1;
        if (shown != active) {
            QTreeWidgetItemIterator it(tree_);
            for (; *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == active) {
                    tree_->setCurrentItem(*it);
                    break;
                }
        }
    }

private:
    QTreeWidget* tree_;
    std::string structure_;
    std::vector<QTreeWidgetItem*> items_;   // by model index
    std::vector<int> shownState_;
};

// Table: cells addressed by column and row; an edited cell is stored and the table committed.
class TableView : public ControlView {
public:
    TableView(int panel, int control, QWidget* parent) : ControlView(panel, control, CtrlKind::Table, parent) {
        table_ = new QTableWidget(box_);
        table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
        setField(table_);
        connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) {
            if (updating_) return;
            QString t = table_->item(row, column) ? table_->item(row, column)->text() : QString();
            input([&] {
                int r = StoreCell(column + 1, row + 1, t);
                if (r < 0) return r;
                return SimulateCommit(panel_, control_);
            });
        });
    }

protected:
    void applyOperable(bool enabled, bool indicator) override {
        table_->setEnabled(enabled);
        table_->setEditTriggers(indicator ? QAbstractItemView::NoEditTriggers
                                          : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    }
    void refreshValue() override {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != table_ && table_->isAncestorOf(focus)) return;   // a cell editor is open
        int rows = 0, columns = 0;
        GetNumTableRows(panel_, control_, &rows);
        GetNumTableColumns(panel_, control_, &columns);
        if (table_->rowCount() != rows) table_->setRowCount(rows);
        if (table_->columnCount() != columns) table_->setColumnCount(columns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                QString t = CellText(c + 1, r + 1);
                QTableWidgetItem* item = table_->item(r, c);
                if (!item) table_->setItem(r, c, new QTableWidgetItem(t));
                else if (item->text() != t) item->setText(t);
            }
    }

private:
    QString CellText(int column, int row) const {
        std::string s;
        if (GetTableCellVal(panel_, control_, column, row, &s) == 0) return Q(s);
        double d = 0;
        if (GetTableCellVal(panel_, control_, column, row, &d) == 0) return QString::number(d, 'g', 8);
        int i = 0;
        if (GetTableCellVal(panel_, control_, column, row, &i) == 0) return QString::number(i);
        return {};
    }
    // The cell keeps its data type: a number cell takes numbers only.
    int StoreCell(int column, int row, const QString& t) {
        std::string s;
        if (GetTableCellVal(panel_, control_, column, row, &s) == 0)
            return SetTableCellVal(panel_, control_, column, row, t.toStdString());
        bool ok = false;
        double d = QLocale::c().toDouble(t.trimmed(), &ok);
        if (!ok) {
            stale_ = true;   // the model's value comes back once the edit is over
            return UIE_WrongDataType;
        }
        int r = SetTableCellVal(panel_, control_, column, row, d);
        if (r == UIE_WrongDataType) r = SetTableCellVal(panel_, control_, column, row, static_cast<int>(std::lround(d)));
        return r;
    }
    QTableWidget* table_;
};

// Decorations, pictures and canvases: frames that show nothing of their own. A tall decoration is a group
// frame around the controls placed on it, titled with its label; a low one is a separator line.
class FrameView : public ControlView {
public:
    FrameView(int panel, int control, CtrlKind kind, QWidget* parent) : ControlView(panel, control, kind, parent) {
        if (kind == CtrlKind::Decoration && intAttr(CtrlAttr::Height) >= kGroupFrameMinHeight) {
            group_ = new QGroupBox(box_);
            setField(group_, false);
            return;
        }
        auto* frame = new QFrame(box_);
        frame->setFrameShape(kind == CtrlKind::Decoration ? QFrame::HLine : QFrame::Box);
        frame->setFrameShadow(QFrame::Sunken);
        setField(frame, kind != CtrlKind::Decoration);
    }

protected:
    bool hasCaption() const override { return kind_ != CtrlKind::Decoration; }
    void applyLabel(const QString& label) override {
        if (group_ && group_->title() != label) group_->setTitle(label);
    }
    void applyOperable(bool, bool) override {}
    void refreshValue() override {}

private:
    QGroupBox* group_ = nullptr;
};

}  // namespace

int TextWidthNeeded(int panel, int control) {
    const QFontMetrics metrics(QApplication::font());
    auto widest = [&](const std::string& text) {
        int w = 0;
        for (const QString& line : Q(text).split('\n')) w = std::max(w, metrics.horizontalAdvance(line));
        return w;
    };
    std::string label, unit;
    GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &label);
    GetCtrlAttribute(panel, control, CtrlAttr::Unit, &unit);
    switch (GetCtrlKind(panel, control)) {
    case CtrlKind::CommandButton:
    case CtrlKind::PictureButton:
    case CtrlKind::ToggleButton: return widest(label) + 24;    // the button's frame and padding
    case CtrlKind::CheckBox:
    case CtrlKind::BinarySwitch:
    case CtrlKind::Led: return widest(label) + metrics.height() + 16;   // the box or lamp before the text
    case CtrlKind::Numeric:
    case CtrlKind::String:
    case CtrlKind::Ring: {
        int field = metrics.horizontalAdvance(QStringLiteral("0.000000e+00"));
        if (GetCtrlKind(panel, control) == CtrlKind::Ring) {
            // The drop-down shows its longest item whole, with room for its arrow.
            int n = 0;
            GetNumListItems(panel, control, &n);
            for (int i = 0; i < n; ++i) {
                std::string item;
                GetLabelFromIndex(panel, control, i, &item);
                field = std::max(field, metrics.horizontalAdvance(PlainText(item)) + 36);
            }
        }
        int withUnit = unit.empty() ? field : field + 4 + widest(unit);
        return std::max(widest(label), withUnit);
    }
    case CtrlKind::Decoration:
    case CtrlKind::Timer: return 0;
    case CtrlKind::TextMessage: {
        std::string value;
        GetCtrlVal(panel, control, &value);
        return widest(value.empty() ? label : value) + 8;   // a wrapping label needs a little more than its text
    }
    default: return widest(label);
    }
}

ControlView* MakeControlView(int panel, int control, QWidget* parent) {
    CtrlKind kind = GetCtrlKind(panel, control);
    ControlView* view = nullptr;
    switch (kind) {
    case CtrlKind::Numeric: view = new LineView(panel, control, kind, parent); break;
    case CtrlKind::String:
        if (WrappedTextView::Suits(panel, control)) view = new WrappedTextView(panel, control, parent);
        else view = new LineView(panel, control, kind, parent);
        break;
    case CtrlKind::TextMessage: view = new TextMessageView(panel, control, parent); break;
    case CtrlKind::TextBox: view = new TextBoxView(panel, control, parent); break;
    case CtrlKind::CommandButton:
    case CtrlKind::PictureButton: view = new ButtonView(panel, control, kind, parent); break;
    case CtrlKind::ToggleButton:
    case CtrlKind::CheckBox:
    case CtrlKind::BinarySwitch: view = new SwitchView(panel, control, kind, parent); break;
    case CtrlKind::Led: view = new LedView(panel, control, parent); break;
    case CtrlKind::Ring: view = new RingView(panel, control, parent); break;
    case CtrlKind::ListBox: view = new ListView(panel, control, parent); break;
    case CtrlKind::Tree: view = new TreeView(panel, control, parent); break;
    case CtrlKind::Table: view = new TableView(panel, control, parent); break;
    case CtrlKind::Graph: view = new GraphView(panel, control, parent); break;
    case CtrlKind::Decoration:
    case CtrlKind::Picture:
    case CtrlKind::Canvas:
    case CtrlKind::Timer: view = new FrameView(panel, control, kind, parent); break;
    }
    view->refresh();
    return view;
}

}  // namespace gui
