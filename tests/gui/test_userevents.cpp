// What a person's mouse and keys send to the program's callbacks, on Qt's offscreen platform: every control
// of the program's panel file that has a callback, driven on its widget as its kind is driven (a button
// clicked, a field typed into, a drop-down chosen from, ...), reaches its callback with the run-time's
// events in the run-time's order: the left click first, then the value change, then the commit. A
// callback that swallows the left click gets no commit; a popup closed from its title bar or with Esc acts
// as its own way out.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend_fixture.h"
#include "app/startup.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/ui_panelfile.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {


// The events a recording callback received, and what it answers to a left click.
std::vector<int> g_events;
int g_leftClickAnswer = 0;

int Recorder(int, int, int event, void*, int, int) {
    g_events.push_back(event);
    return event == EVENT_LEFT_CLICK ? g_leftClickAnswer : 0;
}

// The events a callback tests for; focus and key events come and go with the window's activation and are
// checked on their own.
std::vector<int> Tested(const std::vector<int>& events) {
    std::vector<int> out;
    for (int e : events)
        if (e == EVENT_COMMIT || e == EVENT_VAL_CHANGED || e == EVENT_LEFT_CLICK || e == EVENT_RIGHT_CLICK ||
            e == EVENT_LEFT_DOUBLE_CLICK || e == EVENT_SELECTION_CHANGE || e == EVENT_MARK_STATE_CHANGE)
            out.push_back(e);
    return out;
}

std::string Names(const std::vector<int>& events) {
    static const std::map<int, std::string> names = {
        {EVENT_COMMIT, "commit"},          {EVENT_VAL_CHANGED, "value changed"},
        {EVENT_LEFT_CLICK, "left click"},  {EVENT_RIGHT_CLICK, "right click"},
        {EVENT_LEFT_DOUBLE_CLICK, "double click"}, {EVENT_SELECTION_CHANGE, "selection"},
        {EVENT_MARK_STATE_CHANGE, "mark"}, {EVENT_GOT_FOCUS, "got focus"},
        {EVENT_LOST_FOCUS, "lost focus"},  {EVENT_KEYPRESS, "key"},
        {EVENT_CLOSE, "close"}};
    std::string s = "[";
    for (int e : events) {
        auto it = names.find(e);
        s += (s.size() > 1 ? ", " : "") + (it == names.end() ? std::to_string(e) : it->second);
    }
    return s + "]";
}

class UserEvents : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;
    panelfile::File file;
    std::map<int, int> handleOf;   // resource number -> panel handle

    void SetUp() override {
        FrontEndTest::SetUp();
        StartFrontEndIn(false, {}, false);
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        SetDefaultValues();
        Initialise();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        std::ifstream in(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        std::string error;
        ASSERT_TRUE(panelfile::Parse(in, "vorna.panels", &file, &error)) << error;
        for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) {
            int resource = 0;
            GetPanelAttribute(p, PanelAttr::ResourceNumber, &resource);
            if (!handleOf.count(resource)) handleOf[resource] = p;
        }
        g_events.clear();
        g_leftClickAnswer = 0;
    }


    static void Settle() {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    }

    // Makes the control one the user can operate, with the recorder as its callback, on its shown panel.
    static void Prepare(int panel, int control) {
        InstallCtrlCallback(panel, control, &Recorder, nullptr);
        SetCtrlAttribute(panel, control, CtrlAttr::Visible, 1);
        SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 0);
        SetPanelAttribute(panel, PanelAttr::Dimmed, 0);
        Settle();
    }

    // A value the numeric control takes (inside the range its panel file gives) that differs from the one
    // it holds.
    static QString OtherNumber(int panel, const panelfile::Control& c) {
        double v = 0;
        GetCtrlVal(panel, c.id, &v);
        const double lo = c.hasMin ? std::stod(c.minValue) : -1e300, hi = c.hasMax ? std::stod(c.maxValue) : 1e300;
        double next = v;
        for (double candidate : {v + 1, v - 1, v * 2, v / 2, (lo + hi) / 2, lo, hi})
            if (candidate != v && candidate >= lo && candidate <= hi && (c.dataType != "int" || candidate == std::round(candidate))) {
                next = candidate;
                break;
            }
        if (c.dataType == "int") return QString::number(static_cast<long long>(next));
        return QString::number(next, 'g', 17);
    }
};

// One row per kind: how a person drives it, and the events its callback must then see in order.
TEST_F(UserEvents, EveryControlWithACallbackGetsTheRunTimesEventsFromARealClickOrKey) {
    int driven = 0;
    for (const panelfile::Panel& fp : file.panels) {
        ASSERT_TRUE(handleOf.count(fp.resource)) << fp.constant;
        const int panel = handleOf[fp.resource];
        DisplayPanel(panel);
        Settle();
        for (const panelfile::Control& fc : fp.controls) {
            if (fc.callback.empty() || fc.mode == "indicator") continue;
            const std::string where = fp.constant + "_" + fc.name + " (" + fc.kind + ")";
            Prepare(panel, fc.id);
            QWidget* field = gui::ControlFieldOf(panel, fc.id);
            ASSERT_NE(field, nullptr) << where;
            ASSERT_TRUE(field->isVisible()) << where;
            const CtrlKind kind = GetCtrlKind(panel, fc.id);
            std::vector<int> expected;
            g_events.clear();
            switch (kind) {
            case CtrlKind::CommandButton:
            case CtrlKind::PictureButton:
                QTest::mouseClick(field, Qt::LeftButton);
                expected = {EVENT_LEFT_CLICK, EVENT_COMMIT};
                break;
            case CtrlKind::ToggleButton:
            case CtrlKind::CheckBox:
            case CtrlKind::BinarySwitch:
                QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
                expected = {EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_COMMIT};
                break;
            case CtrlKind::Numeric:
            case CtrlKind::String: {
                auto* edit = qobject_cast<QLineEdit*>(field);
                ASSERT_NE(edit, nullptr) << where;
                QTest::mouseClick(edit, Qt::LeftButton);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                ASSERT_EQ(edit->selectedText(), edit->text()) << where << ": Ctrl+A selects the whole text";
                const QString typed = kind == CtrlKind::Numeric ? OtherNumber(panel, fc) : edit->text() + "x";
                QTest::keyClicks(edit, typed);
                QTest::keyClick(edit, Qt::Key_Return);
                expected = {EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_COMMIT};
                break;
            }
            case CtrlKind::Ring: {
                auto* combo = qobject_cast<QComboBox*>(field);
                ASSERT_NE(combo, nullptr) << where;
                QTest::mouseClick(combo, Qt::LeftButton);
                combo->hidePopup();
                expected = {EVENT_LEFT_CLICK};
                if (combo->count() > 1) {
                    QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
                    expected = {EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_COMMIT};
                }
                break;
            }
            case CtrlKind::ListBox: {
                auto* list = qobject_cast<QListWidget*>(field);
                ASSERT_NE(list, nullptr) << where;
                for (int n = list->count(); n < 2; ++n) {
                    if (fc.dataType == "string") InsertListItem(panel, fc.id, -1, "item", "item " + std::to_string(n));
                    else if (fc.dataType == "double") InsertListItem(panel, fc.id, -1, "item", n + 0.5);
                    else InsertListItem(panel, fc.id, -1, "item", n + 1);
                }
                Settle();
                g_events.clear();
                const int row = list->currentRow() == 1 ? 0 : 1;
                const QRect at = list->visualItemRect(list->item(row));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
                expected = {EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_COMMIT, EVENT_LEFT_DOUBLE_CLICK};
                break;
            }
            case CtrlKind::Tree:
            case CtrlKind::Table:
            case CtrlKind::TextBox: {
                auto* area = qobject_cast<QAbstractScrollArea*>(field);
                ASSERT_NE(area, nullptr) << where;
                QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(area->viewport()->width() - 4,
                                                                               area->viewport()->height() - 4));
                expected = {EVENT_LEFT_CLICK};
                break;
            }
            case CtrlKind::Graph:
            case CtrlKind::TextMessage:
            case CtrlKind::Led:
                QTest::mouseClick(field, Qt::LeftButton);
                expected = {EVENT_LEFT_CLICK};
                break;
            default: continue;   // decorations, timers, pictures: nothing for a hand to do
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(Names(Tested(g_events)), Names(expected))
                << where << (popups.empty() ? "" : ": " + popups.back().title + " " + popups.back().message);
            popups.clear();
            // The right button is the program's: its callback hears it and nothing else happens.
            g_events.clear();
            QWidget* target = field;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) target = area->viewport();
            QTest::mouseClick(target, Qt::RightButton, {}, QPoint(4, 4));
            EXPECT_EQ(Names(Tested(g_events)), Names({EVENT_RIGHT_CLICK})) << where;
            ++driven;
        }
        HidePanel(panel);
        Settle();
    }
    EXPECT_GT(driven, 100) << "the panel file's controls with callbacks were driven";
}

// A callback that answers the left click with non-zero has taken the click: the button's commit never
// comes, whether the click came from the mouse or from the keyboard.
TEST_F(UserEvents, ALeftClickSwallowedByItsCallbackIsNotFollowedByTheCommit) {
    const int panel = PanelHandle(PanelId::actie);
    DisplayPanel(panel);
    Prepare(panel, PANEL_ACTIE_INFORMATION);
    QWidget* button = gui::ControlFieldOf(panel, PANEL_ACTIE_INFORMATION);
    g_leftClickAnswer = 1;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Names(Tested(g_events)), Names({EVENT_LEFT_CLICK}));
    g_events.clear();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(Names(Tested(g_events)), Names({EVENT_LEFT_CLICK}));
    g_leftClickAnswer = 0;
    g_events.clear();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(Names(Tested(g_events)), Names({EVENT_LEFT_CLICK, EVENT_COMMIT})) << "the keyboard clicks whole";
    g_events.clear();
    // The second press of a double click (the first is a click of its own) is the double click, not a
    // second click.
    QTest::mouseDClick(button, Qt::LeftButton);
    EXPECT_EQ(Names(Tested(g_events)), Names({EVENT_LEFT_DOUBLE_CLICK}));
}

// Focus moved by the user inside a panel reaches the callbacks: the field left commits its edit first,
// then reports the lost focus; the field entered reports the focus it got.
TEST_F(UserEvents, FocusMovedWithTabCommitsTheEditBeforeTheFocusIsLost) {
    const int panel = PanelHandle(PanelId::actie);
    DisplayPanel(panel);
    Prepare(panel, PANEL_ACTIE_TEMPERATURE);
    auto* edit = qobject_cast<QLineEdit*>(gui::ControlFieldOf(panel, PANEL_ACTIE_TEMPERATURE));
    ASSERT_NE(edit, nullptr);
    QApplication::setActiveWindow(gui::PanelWindowOf(panel));
    edit->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(g_events), Names({EVENT_GOT_FOCUS}));
    g_events.clear();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_5);   // 300 K becomes 305 K
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
    std::vector<int> seen;
    for (int e : g_events)
        if (e != EVENT_KEYPRESS) seen.push_back(e);
    EXPECT_EQ(Names(seen), Names({EVENT_VAL_CHANGED, EVENT_COMMIT, EVENT_LOST_FOCUS}));
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), EVENT_KEYPRESS), g_events.end()) << "typed keys reported";
}

// A popup without its own close handling closes from its title bar and with Esc as its way out does: the
// Split dialog (only OK) and the Information panel (Close).
TEST_F(UserEvents, APopupClosedFromItsTitleBarOrWithEscActsAsItsOwnButton) {
    SetTestsPlayTheUser(true);
    StopFrontEnd();
    ASSERT_EQ(StartTestFrontEnd(), 0);
    struct Case {
        int panel, dismiss;
        bool escape;
    };
    const Case cases[] = {{PanelHandle(PanelId::split), PANEL_SPLIT_OK, false}, {PanelHandle(PanelId::split), PANEL_SPLIT_OK, true},
                          {PanelHandle(PanelId::info), PANEL_INFO_CLOSE, false}, {PanelHandle(PanelId::info), PANEL_INFO_CLOSE, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(DismissControl(c.panel), c.dismiss);
        InstallPopup(c.panel);
        Settle();
        QWidget* window = gui::PanelWindowOf(c.panel);
        ASSERT_TRUE(window->isVisible());
        QTimer::singleShot(20, [&] {
            if (c.escape) QTest::keyClick(window, Qt::Key_Escape);
            else window->close();
        });
        int p = 0, control = 0;
        const int event = GetUserEvent(1, &p, &control);
        EXPECT_EQ(event, EVENT_COMMIT);
        EXPECT_EQ(p, c.panel);
        EXPECT_EQ(control, c.dismiss) << (c.escape ? "Esc" : "title-bar close");
        RemovePopup(c.panel);
        Settle();
    }
    SetTestsPlayTheUser(false);
}

}  // namespace
