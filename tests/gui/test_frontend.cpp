// The Qt front end on Qt's offscreen platform: panels as windows, user input as the model's events, model
// changes on the screen, graphs, pictures, printing, modal popups and the user-interface loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QFocusEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <qcustomplot.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "platform/keys.h"
#include "platform/ui.h"
#include "platform/ui_runtimectrl.h"

namespace fs = std::filesystem;

namespace {

struct CallLog {
    std::vector<std::string> calls;                        // "<control>:<event>:<eventData2>"
    std::map<int, std::function<void(int panel)>> inside;  // run inside the callback of that control
    std::vector<int> shiftSeen;
};
CallLog g_log;

int GuiRecord(int panel, int control, int event, void*, int, int eventData2) {
    // Keys and focus have tests of their own (test_userevents).
    if (event == EVENT_KEYPRESS || event == EVENT_GOT_FOCUS || event == EVENT_LOST_FOCUS) return 0;
    g_log.calls.push_back(std::to_string(control) + ":" + std::to_string(event) + ":" + std::to_string(eventData2));
    g_log.shiftSeen.push_back(IsShiftHeld());
    auto it = g_log.inside.find(control);
    if (it != g_log.inside.end() && event == EVENT_COMMIT) {
        auto f = it->second;
        g_log.inside.erase(it);
        f(panel);
    }
    return 0;
}

int GuiPanelRecord(int, int event, void*, int, int) {
    g_log.calls.push_back("panel:" + std::to_string(event));
    return 0;
}

// A text box whose callbacks act as an editor's do: they log each key with the caret it was pressed
// at, swallow the key '#', and write every line they are told of in capitals, the caret at its end.
int GuiEditorText(int panel, int control, int event, void*, int eventData1, int) {
    int line = -1, column = -1;
    GetCtrlAttribute(panel, control, CtrlAttr(TEXTBOX_CARET_LINE_ATTRIBUTE), &line);
    GetCtrlAttribute(panel, control, CtrlAttr(TEXTBOX_CARET_COLUMN_ATTRIBUTE), &column);
    if (event == EVENT_KEYPRESS) {
        g_log.calls.push_back("key:" + std::to_string(eventData1) + "@" + std::to_string(line) + "," +
                              std::to_string(column));
        return eventData1 == '#' ? 1 : 0;
    }
    if (event == EVENT_VAL_CHANGED) {
        std::string text;
        GetTextBoxLine(panel, control, line, &text);
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ReplaceTextBoxLine(panel, control, line, text);
        SetCtrlAttribute(panel, control, CtrlAttr(TEXTBOX_CARET_COLUMN_ATTRIBUTE), static_cast<int>(text.size()));
        g_log.calls.push_back("changed");
    }
    if (event == EVENT_COMMIT) g_log.calls.push_back("commit");
    return 0;
}

int GuiEditorPanel(int, int event, void*, int eventData1, int) {
    if (event == EVENT_KEYPRESS) g_log.calls.push_back("panelkey:" + std::to_string(eventData1));
    return 0;
}

const char* kPanelFile = R"PANELS(# front-end test panels
panel 1 mainhandle PANEL_MAIN load=1 code="main" title="Front End Test Panel" width=820 height=500
ctrl 2 COUNT numeric int label="Count" min=0 max=100 default=5 callback=GuiRecord
ctrl 3 RATIO numeric double label="Ratio" default=0.5 callback=GuiRecord
ctrl 4 NAME string string label="Name" maxlen=8 default="abc" callback=GuiRecord
ctrl 5 CHOICE ring int label="Choice" callback=GuiRecord
item "one" 1
item "two" 2
item "three" 3
ctrl 6 ONOFF checkbox int label="Enabled" callback=GuiRecord
ctrl 14 KEEP toggle int label="Keep" callback=GuiRecord
ctrl 15 LAMP led int label="Busy"
ctrl 10 RUN button int label="Run" callback=GuiRecord
ctrl 12 INFO textmsg string label="Info" default="ready"
ctrl 16 LINE deco int label=""
ctrl 7 PLOT graph double label="Current density J(V)" callback=GuiRecord
ctrl 17 OTHER graph double label="Second graph"
ctrl 8 NAV tree int label="Layers" callback=GuiRecord
ctrl 9 VALUES table double label="Values" callback=GuiRecord
ctrl 11 FILES list int label="Files" callback=GuiRecord
item "first" 1
item "second" 2
ctrl 13 NOTES textbox string label="Notes" callback=GuiRecord

panel 3 dialoghandle PANEL_DIALOG load=2 code="dialog" title="Dialog" width=300 height=120
ctrl 2 OK button int label="OK"
ctrl 3 CANCEL button int label="Cancel"

panel 4 closinghandle PANEL_CLOSING load=3 code="closing" title="Closing" width=300 height=120 callback=GuiPanelRecord
ctrl 2 OK button int label="OK"

panel 5 formhandle PANEL_FORM load=4 code="form" title="Form" width=400 height=200
ctrl 2 TEMPERATURE numeric double label="Temperature" default=300 unit="K" top=40 left=30 width=160
ctrl 3 PLAIN numeric double label="Plain" top=40 left=200 width=160
ctrl 4 GROUP deco int label="Working point" top=10 left=10 width=370 height=110
ctrl 5 LINE deco int top=140 left=10 width=370 height=4
ctrl 6 LAYER button int label="layer 1" top=160 left=30 width=96 height=28

panel 6 editorhandle PANEL_EDITOR load=5 code="editor" title="Editor" width=400 height=300 callback=GuiEditorPanel
ctrl 2 TEXT textbox string label="Text" mode=normal callback=GuiEditorText top=20 left=10 width=360 height=200
)PANELS";


template <class W>
W* Field(int panel, int control) {
    return qobject_cast<W*>(gui::ControlFieldOf(panel, control));
}

class FrontEndTest : public ::testing::Test {
protected:
    fs::path dir;
    int main = 0;

    void SetUp() override {
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        g_log = CallLog{};
        RegisterCallbackName("GuiRecord", &GuiRecord);
        RegisterPanelCallbackName("GuiPanelRecord", &GuiPanelRecord);
        RegisterCallbackName("GuiEditorText", &GuiEditorText);
        RegisterPanelCallbackName("GuiEditorPanel", &GuiEditorPanel);
        // The process id keeps test programs of other build trees on this machine out of this folder.
        dir = fs::temp_directory_path() /
              ("vorna_gui_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "test.panels") << kPanelFile;
        SetPanelFilePath((dir / "test.panels").string());
        // The tests click for the user from timers while the model waits.
        SetTestsPlayTheUser(true);
        ASSERT_EQ(StartTestFrontEnd(), 0);
        main = LoadPanel(0, "", 1);
        ASSERT_GT(main, 0) << GetPanelFileError();
    }

    void TearDown() override {
        SetPrintToFile("");
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        if (qEnvironmentVariableIsEmpty("VORNA_GUI_KEEP_PICTURES")) fs::remove_all(dir);
    }

    void Show(int panel) {
        DisplayPanel(panel);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    }

    // Types into a line edit as the user does and presses Return.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();   // the field shows the model once its own input is over
    }
};

TEST_F(FrontEndTest, ActionPanelOfTheProgramOpensAsAWindowAndItsButtonRunsTheCallback) {
    // The program's own panel file, as laid beside the build.
    SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
    int action = LoadPanel(0, "", 2);
    ASSERT_GT(action, 0) << GetPanelFileError();
    ASSERT_EQ(InstallCtrlCallback(action, 108, &GuiRecord, nullptr), 0);
    Show(action);

    QWidget* window = gui::PanelWindowOf(action);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Action Panel"));
    // Every control has its box on the panel, inside the drawing area, none on top of another but for the
    // group frames, which hold the controls placed on them.
    QWidget* content = gui::PanelContentOf(action);
    std::vector<QRect> boxes;
    for (int id : GetPanelControls(action)) {
        QWidget* box = gui::ControlBoxOf(action, id);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_TRUE(content->rect().contains(box->geometry())) << id;
        if (GetCtrlKind(action, id) == CtrlKind::Decoration) continue;
        for (const QRect& other : boxes) EXPECT_FALSE(other.intersects(box->geometry())) << id;
        boxes.push_back(box->geometry());
    }

    // The whole panel as a picture (kept with VORNA_GUI_KEEP_PICTURES set, to look at).
    const std::string picture = (dir / "action.png").string();
    ASSERT_EQ(SavePanelPicture(action, -1, picture, PictureFormat::Png, 0), 0);
    EXPECT_EQ(QImage(QString::fromStdString(picture)).size(), content->size());

    auto* button = Field<QPushButton>(action, 108);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"108:3:0", "108:1:0"}));
}

TEST_F(FrontEndTest, TypedValuesReachTheModelAsValueChangedThenCommit) {
    Show(main);
    auto* count = Field<QLineEdit>(main, 2);
    auto* ratio = Field<QLineEdit>(main, 3);
    auto* name = Field<QLineEdit>(main, 4);
    ASSERT_TRUE(count && ratio && name);
    EXPECT_EQ(count->text(), QStringLiteral("5"));
    EXPECT_EQ(name->text(), QStringLiteral("abc"));

    std::vector<PopupRequest> popups;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        return PopupAnswer{};
    });
    struct Case {
        const char* typed;
        int expected;           // model value after Return
        const char* shown;      // field text afterwards
        std::vector<std::string> calls;
        const char* refusal;    // a part of the "Value not accepted" message, or nullptr when accepted
    };
    const Case cases[] = {
        {"42", 42, "42", {"2:2:0", "2:1:0"}, nullptr},
        // What the control cannot take is refused with a message naming it and its range; the value stays.
        {"250", 42, "42", {}, "Count: \"250\" cannot be taken.\nIt takes a whole number, from 0 to 100."},
        {"abc", 42, "42", {}, "Count: \"abc\""},
        {"4.5", 42, "42", {}, "a whole number"},
        {"100", 100, "100", {"2:2:0", "2:1:0"}, nullptr},
        {"100", 100, "100", {}, nullptr},   // the same value: no event
    };
    for (const Case& c : cases) {
        g_log.calls.clear();
        popups.clear();
        Type(count, QString::fromLatin1(c.typed));
        int v = -1;
        GetCtrlVal(main, 2, &v);
        EXPECT_EQ(v, c.expected) << c.typed;
        EXPECT_EQ(count->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(g_log.calls, c.calls) << c.typed;
        if (!c.refusal) {
            EXPECT_TRUE(popups.empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(popups.size(), 1u) << c.typed;
        EXPECT_EQ(popups[0].title, "Value not accepted");
        EXPECT_NE(popups[0].message.find(c.refusal), std::string::npos) << popups[0].message;
    }
    SetPopupResponder({});

    // The arrow keys step by the increment (1 here) inside the range.
    g_log.calls.clear();
    QTest::keyClick(count, Qt::Key_Down);
    QTest::keyClick(count, Qt::Key_Down);
    QCoreApplication::processEvents();
    int stepped = 0;
    GetCtrlVal(main, 2, &stepped);
    EXPECT_EQ(stepped, 98);
    EXPECT_EQ(count->text(), QStringLiteral("98"));
    EXPECT_EQ(g_log.calls.size(), 4u);

    Type(ratio, QStringLiteral("1.5e-3"));
    double r = 0;
    GetCtrlVal(main, 3, &r);
    EXPECT_DOUBLE_EQ(r, 1.5e-3);

    Type(name, QStringLiteral("cell"));
    std::string s;
    GetCtrlVal(main, 4, &s);
    EXPECT_EQ(s, "cell");
    EXPECT_EQ(name->maxLength(), 8);

    // On a real screen the windows are refreshed between the user's keys: the text he selected with Ctrl+A
    // stays selected, and what he types then takes its place.
    for (QLineEdit* edit : {count, name}) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->selectedText(), edit->text()) << "the refresh dropped the selection";
        QTest::keyClicks(edit, QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    GetCtrlVal(main, 2, &stepped);
    EXPECT_EQ(stepped, 7);
    GetCtrlVal(main, 4, &s);
    EXPECT_EQ(s, "7");
}

// A field the program dims shows dimmed, however the program coloured its text, and takes no keys; given
// back, it looks as it did.
TEST_F(FrontEndTest, ADimmedFieldLooksDimmedAndTakesNoKeys) {
    Show(main);
    auto* ratio = Field<QLineEdit>(main, 3);
    ASSERT_TRUE(ratio);
    // The darkest grey inside the frame: the text.
    auto darkest = [](QLineEdit* edit) {
        const QImage image = edit->grab().toImage();
        int least = 255;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x) least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    auto dim = [&](int on) {
        SetCtrlAttribute(main, 3, CtrlAttr::Dimmed, on);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    };
    const int shown = darkest(ratio);
    dim(1);
    EXPECT_FALSE(ratio->isEnabled());
    EXPECT_GT(darkest(ratio), shown + 40) << "a dimmed field looks like one that takes input";
    QTest::mouseClick(ratio, Qt::LeftButton);
    QTest::keyClicks(ratio, QStringLiteral("7"));
    QTest::keyClick(ratio, Qt::Key_Return);
    QCoreApplication::processEvents();
    double r = 0;
    GetCtrlVal(main, 3, &r);
    EXPECT_DOUBLE_EQ(r, 0.5);
    dim(0);
    EXPECT_EQ(darkest(ratio), shown);
}

TEST_F(FrontEndTest, ChoicesOfTheUserBecomeTheModelsEvents) {
    InsertTreeItem(main, 8, VAL_CHILD, -1, VAL_LAST, "absorber", 1);
    InsertTreeItem(main, 8, VAL_CHILD, 0, VAL_LAST, "defect A", 2);
    InsertTableColumns(main, 9, -1, 2);
    InsertTableRows(main, 9, -1, 3);
    SetTableCellVal(main, 9, 2, 3, 4.5);
    ResetTextBox(main, 13, "line one\nline two");
    Show(main);

    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> modelChanged;
        std::vector<std::string> calls;
    };
    auto intVal = [this](int control) {
        int v = -99;
        GetCtrlVal(main, control, &v);
        return v;
    };
    const std::vector<Case> cases = {
        {"ring", [&] { emit Field<QComboBox>(main, 5)->activated(2); }, [&] { return intVal(5) == 3; },
         {"5:2:0", "5:1:0"}},
        {"check box", [&] { Field<QCheckBox>(main, 6)->click(); }, [&] { return intVal(6) == 1; },
         {"6:2:0", "6:1:0"}},
        {"toggle", [&] { Field<QPushButton>(main, 14)->click(); }, [&] { return intVal(14) == 1; },
         {"14:2:0", "14:1:0"}},
        {"list", [&] { Field<QListWidget>(main, 11)->setCurrentRow(1); }, [&] { return intVal(11) == 2; },
         {"11:2:0", "11:1:0"}},
        {"tree check",
         [&] {
             auto* tree = Field<QTreeWidget>(main, 8);
             tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
         },
         [&] {
             int checked = 0;
             GetTreeItemAttribute(main, 8, 1, TreeItemAttr::Checked, &checked);
             return checked == 1;
         },
         {"8:14:0", "8:1:0"}},
        {"table cell", [&] { Field<QTableWidget>(main, 9)->item(0, 0)->setText(QStringLiteral("7.25")); },
         [&] {
             double v = 0;
             GetTableCellVal(main, 9, 1, 1, &v);
             return v == 7.25;
         },
         {"9:1:0"}},
        {"right click", [&] { QTest::mouseClick(Field<QPushButton>(main, 10), Qt::RightButton); },
         [] { return true; }, {"10:5:0"}},
    };
    for (const Case& c : cases) {
        g_log.calls.clear();
        c.act();
        EXPECT_TRUE(c.modelChanged()) << c.what;
        EXPECT_EQ(g_log.calls, c.calls) << c.what;
    }
    // What the model held before the user acted is on the screen.
    auto* tree = Field<QTreeWidget>(main, 8);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("absorber"));
    QTreeWidgetItem* child = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(child->text(0), QStringLiteral("defect A"));
    EXPECT_EQ(child->checkState(0), Qt::Checked);
    // A new colour from the model changes the item in place; a new item rebuilds the tree.
    SetTreeItemAttribute(main, 8, 1, TreeItemAttr::LabelColor, VAL_RED);
    RefreshFrontEnd();
    ASSERT_EQ(tree->topLevelItem(0)->child(0), child);
    EXPECT_EQ(child->foreground(0).color(), QColor(255, 0, 0));
    InsertTreeItem(main, 8, VAL_CHILD, 0, VAL_LAST, "defect B", 3);
    RefreshFrontEnd();
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("defect B"));
    auto* table = Field<QTableWidget>(main, 9);
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("4.5"));
    EXPECT_EQ(Field<QPlainTextEdit>(main, 13)->toPlainText(), QStringLiteral("line one\nline two"));
}

TEST_F(FrontEndTest, ChangesOfTheModelShowWithoutRunningCallbacks) {
    Show(main);
    SetCtrlVal(main, 3, 2.5);
    SetCtrlAttribute(main, 3, CtrlAttr::Dimmed, 1);
    SetCtrlAttribute(main, 4, CtrlAttr::Visible, 0);
    SetCtrlAttribute(main, 10, CtrlAttr::LabelText, "Start");
    SetCtrlVal(main, 5, 3);
    SetCtrlVal(main, 12, "busy");
    SetCtrlVal(main, 6, 1);
    InsertListItem(main, 11, -1, "third", 3);
    SetPanelAttribute(main, PanelAttr::Title, "Renamed");
    ProcessDrawEvents();

    EXPECT_EQ(Field<QLineEdit>(main, 3)->text(), QStringLiteral("2.5"));
    EXPECT_FALSE(Field<QLineEdit>(main, 3)->isEnabled());
    EXPECT_FALSE(gui::ControlBoxOf(main, 4)->isVisible());
    EXPECT_EQ(Field<QPushButton>(main, 10)->text(), QStringLiteral("Start"));
    EXPECT_EQ(Field<QComboBox>(main, 5)->currentText(), QStringLiteral("three"));
    EXPECT_EQ(Field<QLabel>(main, 12)->text(), QStringLiteral("busy"));
    EXPECT_TRUE(Field<QCheckBox>(main, 6)->isChecked());
    EXPECT_EQ(Field<QListWidget>(main, 11)->count(), 3);
    EXPECT_EQ(gui::PanelWindowOf(main)->windowTitle(), QStringLiteral("Renamed"));
    EXPECT_TRUE(g_log.calls.empty());

    HidePanel(main);
    ProcessDrawEvents();
    EXPECT_FALSE(gui::PanelWindowOf(main)->isVisible());
}

TEST_F(FrontEndTest, ControlsMadeWhileRunningAppearAtTheirPlaceAndGoWhenDiscarded) {
    Show(main);
    int line = NewCtrl(main, CtrlKind::CommandButton, "Line 1", 30, 20);
    ASSERT_GT(line, 0);
    InstallCtrlCallback(main, line, &GuiRecord, nullptr);
    RefreshFrontEnd();
    auto* button = Field<QPushButton>(main, line);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Line 1"));
    QWidget* box = gui::ControlBoxOf(main, line);
    EXPECT_EQ(box->pos(), QPoint(20, 30));
    for (int id : GetPanelControls(main))
        if (id != line) {
            EXPECT_FALSE(gui::ControlBoxOf(main, id)->geometry().intersects(box->geometry())) << id;
        }
    button->click();
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{std::to_string(line) + ":3:0", std::to_string(line) + ":1:0"}));

    ASSERT_EQ(DiscardCtrl(main, line), 0);
    RefreshFrontEnd();
    EXPECT_EQ(gui::ControlFieldOf(main, line), nullptr);
    EXPECT_NE(Field<QLineEdit>(main, 2), nullptr);
}

TEST_F(FrontEndTest, WindowMovedAndResizedByTheUserGivesThePanelItsPlaceAndSize) {
    Show(main);
    QWidget* window = gui::PanelWindowOf(main);
    window->setGeometry(70, 90, 640, 380);
    QCoreApplication::processEvents();
    int top = 0, left = 0, width = 0, height = 0;
    GetPanelAttribute(main, PanelAttr::Top, &top);
    GetPanelAttribute(main, PanelAttr::Left, &left);
    GetPanelAttribute(main, PanelAttr::Width, &width);
    GetPanelAttribute(main, PanelAttr::Height, &height);
    EXPECT_EQ(top, 90);
    EXPECT_EQ(left, 70);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 380);
}

TEST_F(FrontEndTest, CalculationRedrawsItsGraphAtProcessDrawEventsAndReadsShift) {
    Show(main);
    auto* plot = Field<QCustomPlot>(main, 7);
    ASSERT_NE(plot, nullptr);
    int shownWhileRunning = -1;
    g_log.inside[10] = [&](int panel) {
        const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
        PlotXY(panel, 7, x, y, 3, 5, 0, 0, VAL_RED);
        ProcessDrawEvents();
        shownWhileRunning = plot->plottableCount();
    };
    auto* run = Field<QPushButton>(main, 10);
    QTest::mouseClick(run, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(shownWhileRunning, 1);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(g_log.shiftSeen, (std::vector<int>{1, 1, 0, 0})) << "left click and commit of each click";
}

TEST_F(FrontEndTest, GraphShowsCurvesAxesLegendAndItsCursorReportsPlotAndPoint) {
    const int n = 60;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i / double(n - 1);
        y[i] = std::exp(10 * x[i]);
    }
    int h = PlotXY(main, 7, x.data(), y.data(), n, 5, 0, 0, VAL_RED);
    int h2 = PlotXY(main, 7, x.data(), x.data(), n, 2, 0, 0, VAL_BLUE);
    SetAxisName(main, 7, Axis::X, "voltage (V)");
    SetAxisName(main, 7, Axis::Y, "current density (mA/cm2)");
    SetAxisMapMode(main, 7, Axis::Y, VAL_LOG);
    SetPlotAttribute(main, 7, h, PlotAttr::LegendText, "J(V)");
    SetCtrlAttribute(main, 7, CtrlAttr::LegendVisible, 1);
    Show(main);

    auto* plot = Field<QCustomPlot>(main, 7);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->plottableCount(), 2);
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("voltage (V)"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("current density (mA/cm2)"));
    EXPECT_TRUE(plot->legend->visible());
    ASSERT_EQ(plot->legend->itemCount(), 1);   // only the curve with a legend text
    EXPECT_LE(plot->yAxis->range().lower, 1.0);
    EXPECT_GE(plot->yAxis->range().upper, std::exp(10.0));
    EXPECT_LE(plot->xAxis->range().lower, 0.0);
    EXPECT_GE(plot->xAxis->range().upper, 1.0);

    const std::string picture = (dir / "loggraph.png").string();
    ASSERT_EQ(SavePanelPicture(main, 7, picture, PictureFormat::Png, 0), 0);
    EXPECT_GT(RedPixels(QImage(QString::fromStdString(picture))), 50);

    // A manual range and a hidden curve.
    SetAxisRange(main, 7, VAL_MANUAL, 0.2, 0.8, -1, 0, 0);
    SetPlotAttribute(main, 7, h2, PlotAttr::Visible, 0);
    RefreshFrontEnd();
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 0.2);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 0.8);
    EXPECT_FALSE(plot->plottable(1)->visible());

    // A graph used as a drawing hides its axis labels: no numbers, title or grid on that axis.
    EXPECT_TRUE(plot->xAxis->tickLabels());
    SetCtrlAttribute(main, 7, CtrlAttr::XLabelVisible, 0);
    RefreshFrontEnd();
    EXPECT_FALSE(plot->xAxis->tickLabels());
    EXPECT_TRUE(plot->xAxis->label().isEmpty());
    EXPECT_FALSE(plot->xAxis->grid()->visible());
    EXPECT_TRUE(plot->yAxis->tickLabels()) << "the other axis keeps its scale";
    SetCtrlAttribute(main, 7, CtrlAttr::XLabelVisible, 1);
    RefreshFrontEnd();
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("voltage (V)"));

    // A click near point 30 of the red curve puts the cursor there.
    plot->replot();
    QPoint at(int(plot->xAxis->coordToPixel(x[30])) + 2, int(plot->yAxis->coordToPixel(y[30])) - 1);
    g_log.calls.clear();
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    int plotHandle = 0, index = -1;
    GetGraphCursorIndex(main, 7, 1, &plotHandle, &index);
    EXPECT_EQ(plotHandle, h);
    EXPECT_EQ(index, 30);
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"7:3:0", "7:1:0"}));
    g_log.calls.clear();
    QTest::mouseClick(plot, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"7:5:0"});

    DeleteGraphPlot(main, 7, -1);
    RefreshFrontEnd();
    EXPECT_EQ(plot->plottableCount(), 0);
}

// The colour key stands where it hides no curve: two curves from the lower left to the upper right leave
// the upper left and lower right free, and the upper right, where a key usually stands, taken. The user
// takes the key with the mouse and drops it elsewhere: it stays there, also when the graph is redrawn, and
// the press on it is no click on the graph.
TEST_F(FrontEndTest, AColourKeyHidesNoCurveAndStaysWhereTheUserDragsIt) {
    const int n = 60;
    std::vector<double> x(n), line(n), square(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i / double(n - 1);
        line[i] = x[i];
        square[i] = x[i] * x[i];
    }
    const int h = PlotXY(main, 7, x.data(), line.data(), n, 5, 0, 0, VAL_RED);
    const int h2 = PlotXY(main, 7, x.data(), square.data(), n, 5, 0, 0, VAL_BLUE);
    SetPlotAttribute(main, 7, h, PlotAttr::LegendText, "measured J(V)");
    SetPlotAttribute(main, 7, h2, PlotAttr::LegendText, "calculated J(V)");
    SetCtrlAttribute(main, 7, CtrlAttr::LegendVisible, 1);
    Show(main);
    auto* plot = Field<QCustomPlot>(main, 7);
    ASSERT_NE(plot, nullptr);
    plot->replot();
    const QRect key = plot->legend->outerRect();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(plot->axisRect()->rect().contains(key)) << "the key lies on the plot area";
    // The points of the curves under the key (a point an eighth of the way into the plot area at least).
    auto hidden = [&](const QRect& place) {
        int count = 0;
        for (const std::vector<double>* y : {&line, &square})
            for (int i = 0; i < n; ++i)
                count += place.contains(int(plot->xAxis->coordToPixel(x[i])), int(plot->yAxis->coordToPixel((*y)[i])));
        return count;
    };
    EXPECT_EQ(hidden(key), 0) << "the key hides curves at " << key.x() << "," << key.y();

    // Taken in its middle and dragged down and to the right, with the button held all the way.
    int cursorPlot = -1, cursorIndex = -1;
    GetGraphCursorIndex(main, 7, 1, &cursorPlot, &cursorIndex);
    g_log.calls.clear();
    const QPoint from = key.center(), by(120, 40);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(plot, from + by * step / 4);
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, from + by);
    QCoreApplication::processEvents();
    plot->replot();
    EXPECT_EQ(plot->legend->outerRect().topLeft(), key.topLeft() + by) << "the key followed the mouse";
    EXPECT_TRUE(g_log.calls.empty()) << "the press on the key reached the graph: " << g_log.calls.front();
    int plotAfter = -1, indexAfter = -1;
    GetGraphCursorIndex(main, 7, 1, &plotAfter, &indexAfter);
    EXPECT_EQ(plotAfter, cursorPlot);
    EXPECT_EQ(indexAfter, cursorIndex);

    // A new curve and a redraw: the key stays where the user put it, even where it now hides a curve.
    const std::vector<double> flat(n, 0.5);
    PlotXY(main, 7, x.data(), flat.data(), n, 5, 0, 0, VAL_GREEN);
    RefreshFrontEnd();
    plot->replot();
    EXPECT_EQ(plot->legend->outerRect().topLeft(), key.topLeft() + by);

    // Dragged past the edge, it stops at the edge of the plot area.
    const QRect area = plot->axisRect()->rect();
    const QPoint at = plot->legend->outerRect().center();
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(plot, at + QPoint(2 * area.width(), 0));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, at + QPoint(2 * area.width(), 0));
    plot->replot();
    EXPECT_EQ(plot->legend->outerRect().right(), area.right());

    // The graph made narrower: the key moves in with the plot area's edge.
    plot->resize(plot->width() / 2, plot->height());
    QCoreApplication::processEvents();
    plot->replot();
    ASSERT_LT(plot->axisRect()->rect().right(), area.right());
    EXPECT_TRUE(plot->axisRect()->rect().contains(plot->legend->outerRect()));
}

// A flat profile computed point by point (a uniform doping) differs in its last bits; an autoscaled
// axis must show it flat, not blow the rounding up into a dip that fills the whole height.
TEST_F(FrontEndTest, AutoscaledAxisShowsAConstantWithRoundingNoiseFlat) {
    const double c = 1e15;
    const double x[] = {0, 0.5, 0.65, 0.7, 2};
    const double y[] = {c, c, std::nextafter(c, 0.0), c, c};
    for (int mapMode : {VAL_LINEAR, VAL_LOG}) {
        SCOPED_TRACE(mapMode == VAL_LOG ? "log axis" : "linear axis");
        DeleteGraphPlot(main, 7, -1);
        PlotXY(main, 7, x, y, 5, 5, 0, 0, VAL_RED);
        SetAxisMapMode(main, 7, Axis::Y, mapMode);
        Show(main);
        RefreshFrontEnd();
        auto* plot = Field<QCustomPlot>(main, 7);
        ASSERT_NE(plot, nullptr);
        const QCPRange r = plot->yAxis->range();
        EXPECT_LE(r.lower, 0.95 * c);
        EXPECT_GE(r.upper, 1.05 * c);
        plot->replot();
        const double top = plot->yAxis->coordToPixel(c), dip = plot->yAxis->coordToPixel(y[2]);
        EXPECT_LT(std::abs(top - dip), 1.0) << "the rounding is not visible";
    }
}

// An apparent doping that varies by a quarter (1.8e16 to 2.3e16 /cm3) on a log axis: the ticks fall
// between powers of ten, and no two neighbouring labels may read alike.
TEST_F(FrontEndTest, LogAxisWithinADecadeLabelsEveryTickDifferently) {
    const double x[] = {0.15, 0.2, 0.25, 0.3, 0.35, 0.4}, y[] = {1.8e16, 2.1e16, 2.3e16, 2.2e16, 2.0e16, 1.8e16};
    PlotXY(main, 7, x, y, 6, 5, 0, 0, VAL_RED);
    SetAxisMapMode(main, 7, Axis::Y, VAL_LOG);
    Show(main);
    RefreshFrontEnd();
    auto* plot = Field<QCustomPlot>(main, 7);
    ASSERT_NE(plot, nullptr);
    plot->replot();
    const QVector<QString> labels = plot->yAxis->tickVectorLabels();
    ASSERT_GE(labels.size(), 2);
    for (int i = 1; i < labels.size(); ++i) EXPECT_NE(labels[i], labels[i - 1]) << labels[i].toStdString();
}

TEST_F(FrontEndTest, PicturesOfAGraphAndOfThePanelShowTheCurve) {
    const double x[] = {0, 1, 2, 3, 4}, y[] = {0, 3, 1, 4, 2};
    PlotXY(main, 7, x, y, 5, 5, 0, 0, VAL_RED);
    SetAxisName(main, 7, Axis::X, "x");
    Show(main);

    const std::string graphPng = (dir / "graph.png").string(), panelPng = (dir / "panel.png").string();
    ASSERT_EQ(SavePanelPicture(main, 7, graphPng, PictureFormat::Png, 0), 0);
    ASSERT_EQ(SavePanelPicture(main, -1, panelPng, PictureFormat::Png, 0), 0);
    QImage graph(QString::fromStdString(graphPng)), panel(QString::fromStdString(panelPng));
    ASSERT_FALSE(graph.isNull());
    ASSERT_FALSE(panel.isNull());
    QWidget* box = gui::ControlBoxOf(main, 7);
    QWidget* content = gui::PanelContentOf(main);
    EXPECT_EQ(graph.size() / graph.devicePixelRatio(), box->size());
    EXPECT_EQ(panel.size() / panel.devicePixelRatio(), content->size());
    EXPECT_GT(RedPixels(graph), 50);
    EXPECT_GT(RedPixels(panel), 50);
    // The other graph of the panel has no curve: no red in its picture.
    const std::string otherPng = (dir / "other.png").string();
    ASSERT_EQ(SavePanelPicture(main, 17, otherPng, PictureFormat::Png, 0), 0);
    EXPECT_EQ(RedPixels(QImage(QString::fromStdString(otherPng))), 0);

    // Each format writes a file of its own kind; a lower JPEG quality makes a smaller file.
    struct Case {
        PictureFormat format;
        const char* file;
        const char* kind;
        int quality;
    };
    const Case cases[] = {{PictureFormat::Jpeg, "g95.jpg", "jpeg", 95},
                          {PictureFormat::Jpeg, "g10.jpg", "jpeg", 10},
                          {PictureFormat::Bmp, "g.bmp", "bmp", 0},
                          {PictureFormat::Png, "g.png", "png", 0}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.file).string();
        ASSERT_EQ(SavePanelPicture(main, 7, path, c.format, c.quality), 0) << c.file;
        QImageReader reader(QString::fromStdString(path));
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.kind)) << c.file;
        QImage image = reader.read();
        EXPECT_GT(RedPixels(image), 20) << c.file;
    }
    EXPECT_LT(fs::file_size(dir / "g10.jpg"), fs::file_size(dir / "g95.jpg"));

    // A folder that does not exist: an error, no crash.
    EXPECT_EQ(SavePanelPicture(main, 7, (dir / "missing" / "x.png").string(), PictureFormat::Png, 0),
              UIE_FileError);
}

TEST_F(FrontEndTest, PictureOfAHiddenPanelIsTakenAsItWouldShow) {
    const double x[] = {0, 1}, y[] = {0, 1};
    PlotXY(main, 17, x, y, 2, 5, 0, 0, VAL_RED);
    const std::string path = (dir / "hidden.png").string();
    ASSERT_EQ(SavePanelPicture(main, 17, path, PictureFormat::Png, 0), 0);
    EXPECT_GT(RedPixels(QImage(QString::fromStdString(path))), 10);
}

TEST_F(FrontEndTest, PrintingWritesTheWholePanelIntoAPdf) {
    const double x[] = {0, 1, 2}, y[] = {1, 0, 1};
    PlotXY(main, 7, x, y, 3, 5, 0, 0, VAL_RED);
    Show(main);
    const fs::path pdf = dir / "panel.pdf";
    SetPrintToFile(pdf.string());
    ASSERT_EQ(PrintPanel(main), 0);
    ASSERT_TRUE(fs::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    EXPECT_GT(fs::file_size(pdf), 2000u);
    // Without a display there is no print dialog to ask: an error, not a wait.
    SetPrintToFile("");
    EXPECT_EQ(PrintPanel(main), UIE_NoFrontEnd);
}

TEST_F(FrontEndTest, PopupIsModalAndItsButtonAnswersTheModalWait) {
    Show(main);
    int dialog = LoadPanel(0, "", 3);
    ASSERT_GT(dialog, 0);
    InstallPopup(dialog);
    RefreshFrontEnd();
    QWidget* window = gui::PanelWindowOf(dialog);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);

    QTimer::singleShot(20, [dialog] { Field<QPushButton>(dialog, 3)->click(); });
    int panel = 0, control = 0;
    EXPECT_EQ(GetUserEvent(1, &panel, &control), EVENT_COMMIT);
    EXPECT_EQ(panel, dialog);
    EXPECT_EQ(control, 3);
    RemovePopup(dialog);
    RefreshFrontEnd();
    EXPECT_FALSE(window->isVisible());

    // Nothing on the screen can answer a modal wait: it ends at once.
    HidePanel(main);
    EXPECT_EQ(GetUserEvent(1, &panel, &control), UIE_NoEventSource);
}

TEST_F(FrontEndTest, WindowsThatReachNobodyAreNeverWaitedOn) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
        GTEST_SKIP() << "needs a platform that draws only into memory";
    // The front end as the program starts it there: nobody plays the user.
    StopFrontEnd();
    SetTestsPlayTheUser(false);
    ASSERT_EQ(StartTestFrontEnd(), 0);
    EXPECT_FALSE(UserCanAnswer());
    Show(main);
    int dialog = LoadPanel(0, "", 3);
    ASSERT_GT(dialog, 0);
    InstallPopup(dialog);
    RefreshFrontEnd();
    EXPECT_TRUE(gui::PanelWindowOf(dialog)->isVisible());   // still drawn, for pictures of it
    // Were the wait or the loop handed to Qt, this answers them late: the test fails rather than hangs.
    bool answeredLate = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&answeredLate] {
        answeredLate = true;
        QueueUserEvent(EVENT_USER, 0, 0);
        QuitUserInterface(-1);
    });
    guard.start(5000);
    int panel = -1, control = -1;
    EXPECT_EQ(GetUserEvent(1, &panel, &control), UIE_NoEventSource);
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_FALSE(answeredLate);
    RemovePopup(dialog);
}

TEST_F(FrontEndTest, UserInterfaceLoopRunsUntilACallbackQuitsIt) {
    Show(main);
    g_log.inside[10] = [](int) { QuitUserInterface(0); };
    QTimer::singleShot(20, [this] { Field<QPushButton>(main, 10)->click(); });
    QTimer guard;   // a broken front end fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QuitUserInterface(-1); });
    guard.start(10000);
    RunUserInterface();
    EXPECT_TRUE(guard.isActive());
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"10:3:0", "10:1:0"}));
}

// A unit stands right of its field inside the control's box; a tall decoration is a titled frame that lies
// under the controls placed on it, a low one a line.
TEST_F(FrontEndTest, UnitsStandBesideTheirFieldsAndTallDecorationsFrameTheirControls) {
    int form = LoadPanel(0, "", 5);
    ASSERT_GT(form, 0) << GetPanelFileError();
    Show(form);
    QWidget* box = gui::ControlBoxOf(form, 2);
    QWidget* field = gui::ControlFieldOf(form, 2);
    QLabel* unit = nullptr;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("K")) unit = l;
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->isVisible());
    QRect unitRect(unit->mapTo(box, QPoint(0, 0)), unit->size());
    QRect fieldRect(field->mapTo(box, QPoint(0, 0)), field->size());
    EXPECT_GE(unitRect.left(), fieldRect.right()) << "the unit is right of the field";
    EXPECT_TRUE(box->rect().contains(unitRect));
    for (QLabel* l : gui::ControlBoxOf(form, 3)->findChildren<QLabel*>())
        if (l->isVisible()) {
            EXPECT_EQ(l->text(), QStringLiteral("Plain")) << "a control without a unit shows none";
        }

    // The unit follows the model.
    SetCtrlAttribute(form, 2, CtrlAttr::Unit, "degC");
    RefreshFrontEnd();
    EXPECT_EQ(unit->text(), QStringLiteral("degC"));

    QGroupBox* group = gui::ControlBoxOf(form, 4)->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Working point"));
    EXPECT_EQ(gui::ControlBoxOf(form, 5)->findChild<QGroupBox*>(), nullptr) << "a low decoration is a line";
    // What lies at the middle of the temperature field is the field, not the frame drawn after it.
    QWidget* content = gui::PanelContentOf(form);
    QPoint middle = field->mapTo(content, field->rect().center());
    QWidget* top = content->childAt(middle);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top == field || field->isAncestorOf(top)) << top->metaObject()->className();
}

// A name the program puts on a narrow button at run time takes the free room beside the button; one
// longer still is shortened in the middle to fit, and shown whole as the button's tip; a name that fits
// is shown as it is.
TEST_F(FrontEndTest, AButtonNameLongerThanTheButtonIsShortenedAndShownWholeAsItsTip) {
    const int form = LoadPanel(0, "", 5);
    Show(form);
    auto* button = Field<QPushButton>(form, 6);
    ASSERT_NE(button, nullptr);
    // Longer than the button and all the free room beside it.
    const QString name = QStringLiteral("CdS buffer / ").repeated(20) + QStringLiteral("CdTe absorber");
    SetCtrlAttribute(form, 6, CtrlAttr::LabelText, name.toStdString());
    RefreshFrontEnd();
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
    EXPECT_LT(button->x() + button->parentWidget()->x() + button->width(), gui::PanelContentOf(form)->width());
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("CdS"))) << button->text().toStdString();
    EXPECT_TRUE(button->text().endsWith(QStringLiteral("rber"))) << button->text().toStdString();
    EXPECT_EQ(button->toolTip(), name);

    // A name that the free room beside the button holds is shown whole: the button takes that room.
    const QString fits = QStringLiteral("CdS buffer / CdTe absorber");
    SetCtrlAttribute(form, 6, CtrlAttr::LabelText, fits.toStdString());
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(), fits);
    EXPECT_GT(button->width(), 96);
    EXPECT_TRUE(button->toolTip().isEmpty());

    SetCtrlAttribute(form, 6, CtrlAttr::LabelText, "R&D");
    RefreshFrontEnd();
    EXPECT_EQ(button->text(), QStringLiteral("R&&D")) << "an ampersand is shown, not taken as a shortcut";
    EXPECT_TRUE(button->toolTip().isEmpty());
}

TEST_F(FrontEndTest, ClosingAWindowAsksThePanelCallbackOrHidesThePanel) {
    Show(main);
    int closing = LoadPanel(0, "", 4);
    ASSERT_GT(closing, 0);
    Show(closing);

    gui::PanelWindowOf(closing)->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"panel:11"});
    int visible = 0;
    GetPanelAttribute(closing, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);   // the callback decides; this one keeps the panel

    gui::PanelWindowOf(main)->close();
    QCoreApplication::processEvents();
    GetPanelAttribute(main, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_FALSE(gui::PanelWindowOf(main)->isVisible());
}

TEST_F(FrontEndTest, TypingInATextBoxReachesItsCallbacksWithTheCaret) {
    const int editor = LoadPanel(0, "", 6);
    ASSERT_GT(editor, 0) << GetPanelFileError();
    Show(editor);
    auto* edit = Field<QPlainTextEdit>(editor, 2);
    ASSERT_TRUE(edit);
    edit->setFocus();
    QCoreApplication::processEvents();

    // Each key goes to the control, then to the panel, before the box inserts it; the callback's change
    // of the line shows at once, with the caret where the callback put it.
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("AB"));
    std::string line;
    GetTextBoxLine(editor, 2, 0, &line);
    EXPECT_EQ(line, "AB");
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"key:97@0,0", "panelkey:97", "changed", "key:98@0,1",
                                                     "panelkey:98", "changed"}));
    EXPECT_EQ(edit->textCursor().positionInBlock(), 2);

    // The arrows and function keys by their key codes; the caret follows the user.
    g_log.calls.clear();
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_F3);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(g_log.calls,
              (std::vector<std::string>{"key:" + std::to_string(VAL_LEFT_ARROW_VKEY) + "@0,2",
                                        "panelkey:" + std::to_string(VAL_LEFT_ARROW_VKEY),
                                        "key:" + std::to_string(VAL_F3_VKEY) + "@0,1",
                                        "panelkey:" + std::to_string(VAL_F3_VKEY),
                                        "key:" + std::to_string(VAL_MENUKEY_MODIFIER | 'S') + "@0,1",
                                        "panelkey:" + std::to_string(VAL_MENUKEY_MODIFIER | 'S')}));

    // A key the control swallows reaches neither the panel nor the text.
    g_log.calls.clear();
    QTest::keyClick(edit, Qt::Key_NumberSign, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("AB"));
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"key:35@0,1"});

    // Leaving the box commits the edited text once.
    g_log.calls.clear();
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &out);
    QCoreApplication::processEvents();
    EXPECT_EQ(g_log.calls, std::vector<std::string>{"commit"});
}

}  // namespace
