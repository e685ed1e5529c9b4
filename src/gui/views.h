// One generic view per control kind: a box (caption above the field, or the field alone) that shows the
// control's value and attributes from the model and turns the user's input into the model's events.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

class QLabel;
class QRect;
class QWidget;
class QVBoxLayout;

namespace gui {

class ControlView : public QObject {
public:
    ControlView(int panel, int control, CtrlKind kind, QWidget* parent);
    // The box placed on the panel; the view belongs to it.
    QWidget* box() const { return box_; }
    QWidget* field() const { return field_; }
    int control() const { return control_; }
    CtrlKind kind() const { return kind_; }
    // The widths the control needs to show its texts whole at the present font: its field (with the unit
    // beside it: the text of a check box or button, the longest item of a ring) and its caption; 0 where it
    // has none.
    struct TextNeed {
        int field = 0, caption = 0;
    };
    TextNeed textNeed() const;
    // Puts the box at `place` while its field is `fieldWidth` wide at the box's left: a text longer than
    // its control takes free room beside it instead of being cut.
    void setPlace(const QRect& place, int fieldWidth);
    // Reads the model and updates the widgets; never fires a callback.
    void refresh();
    // Only whether the user can operate the field (dimmed, or blocked while a calculation runs): cheap, for
    // every call while a calculation runs, when the rest waits for the paced drawing.
    void refreshOperable();
    // The run-time's events of a control, taken from Qt's before the field sees them: a mouse button going
    // down is EVENT_LEFT_CLICK or EVENT_RIGHT_CLICK, a double click EVENT_LEFT_DOUBLE_CLICK (lists and trees
    // send theirs with the item), focus moved by the user EVENT_GOT_FOCUS and EVENT_LOST_FOCUS, a key in a
    // line field EVENT_KEYPRESS to the control and then to the panel. A callback that returns non-zero
    // swallows the event: the field never sees it, so a swallowed left click is never followed by a commit.
    // True when the event is used up.
    bool userEvent(QEvent* event);

protected:
    // Shows the model's value in the field. Views leave a field alone while the user is editing it.
    virtual void refreshValue() = 0;
    // Kinds whose field shows the label itself (buttons, check boxes) have no caption.
    virtual bool hasCaption() const { return true; }
    // The width the field needs for its texts (0: it shows none that could be cut).
    virtual int fieldTextWidth() const { return 0; }
    virtual void applyLabel(const QString& label);
    virtual void applyOperable(bool enabled, bool indicator);
    bool takesInput() const;
    // User input on this view (see UserInput). While it runs, the view's own widgets are inside their
    // signal handlers: a refresh then waits for the event loop, as rebuilding items under Qt's feet would
    // pull them away from the code still using them.
    int input(const std::function<int()>& action);
    // A value changed by the user: stored as the user's, then reported and committed, in that order.
    void changed(const std::function<int()>& store);
    // Installs the field. Unless `events` is false, the mouse, focus and keys on it reach the control's
    // callback as the run-time sends them, before the widget acts on them (see userEvent).
    void setField(QWidget* field, bool events = true);
    // Before the control reports that it lost the focus: a field with an edit not committed yet commits it
    // now, so that the commit comes first.
    virtual void beforeFocusLost() {}
    // The left click of the present press reached the callback and was not swallowed: the release that
    // completes it commits the button.
    bool clickDelivered_ = false;

    std::string text(CtrlAttr attr) const;
    int intAttr(CtrlAttr attr) const;

    const int panel_, control_;
    const CtrlKind kind_;
    QWidget* box_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* unit_ = nullptr;   // value controls: the unit beside the field
    QWidget* field_ = nullptr;
    QWidget* fieldHolder_ = nullptr;   // what the box's layout holds below the caption: the field, or its row
    // True while the view writes into its widgets: their signals are then not user input.
    bool updating_ = false;
    int busy_ = 0;
    bool stale_ = false;
};

// A control with a caption given a height below this (pixels) shows its field alone: its label is then
// the field's tip.
constexpr int kCaptionedMinHeight = 40;

// A decoration this tall (pixels) or taller is a group frame with its label as title; a lower one is a
// separator line.
constexpr int kGroupFrameMinHeight = 16;

// The width a control needs for its texts at the application's font: its caption (the longest line), or
// the text on a button or beside a check box, and a unit beside its field. 0 for kinds without text.
int TextWidthNeeded(int panel, int control);

// The view for the control's kind.
ControlView* MakeControlView(int panel, int control, QWidget* parent);
// True while the front end asks the user in a dialog of its own (a message, a question, a file): the panels
// take no input meanwhile.
bool DialogOpen();

// Runs one piece of user input against the model: reads the keyboard modifiers first (SHIFT), then brings
// the windows in line with whatever the callbacks changed. Returns what the input returned.
int UserInput(const std::function<int()>& input);

// A text of the model as it is shown: UTF-8 where the bytes form UTF-8, every other byte above 0x7F taken
// as Latin-1 (files and result tables keep the single byte 0xB5 for the micro sign).
QString DisplayText(const std::string& text);

// Texts of list, ring and tree items and of legends may hold the run-time's escapes: ESC, "fg" and six hex
// digits RRGGBB colour the text after it, ESC, "bg" and six hex digits its background; an item that is ESC
// and "m-" is a separator line. ColouredPieces splits such a text into its pieces (the text before the
// first escape has invalid colours: the widget's own); PlainText drops the escapes.
struct ColouredPiece {
    QColor colour;
    QString text;
    QColor background;
};
std::vector<ColouredPiece> ColouredPieces(const std::string& text);
QString PlainText(const std::string& text);
bool HasColourEscape(const std::string& text);
bool IsSeparatorItem(const std::string& text);

// The text of a numeric value as the control's format and precision show it.
QString FormatNumber(double value, DataType type, int format, int precision);
// 0xRRGGBB into a Qt colour.
QColor ToQColor(int rgb);

}  // namespace gui
