// Every panel of the program's panel file as the user sees it, on Qt's offscreen platform, after the start-up
// of the program: real labels and graph titles, both axis titles on every graph, no text wider than its
// control, every panel on a 1366 x 768 screen without a horizontal scroll bar; closing a result panel's
// window leaves the program running; list items with colour escapes show no escape characters.
//
// With VORNA_PANEL_PICTURES set to a folder, a picture of every panel is written there, to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QAbstractItemView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QPushButton>
#include <QStyle>
#include <QGuiApplication>
#include <QScreen>
#include <sstream>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <utility>
#include <functional>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend_fixture.h"
#include "app/panels.h"
#include "app/problem_commands.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "model/batchcodes.h"
#include "model/batchrecords.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "model/globals.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "model/datalist.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/ui_panelfile.h"
#include "platform/util.h"
#include "results/ivlist.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

char g_name[] = "test_gui";

// The smallest screen the panels are made for.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

std::string TitleOf(int panel) {
    std::string t;
    GetPanelAttribute(panel, PanelAttr::Title, &t);
    return t;
}

std::string LabelOf(int panel, int control) {
    std::string t;
    GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &t);
    return t;
}

// The window manager's title bar: the program's icon on its left, three buttons on its right and their
// spacing (104 pixels on a plain desktop); the title is written in bold between them, in a font a little
// narrower than the application's bold.
constexpr int kTitleBarFurniture = 106;

// A file's path is as long as the folders it lies in: a field shows as much of it as fits.
bool IsPath(const QString& text) { return text.contains('/') || text.contains('\\'); }

// A text box that shows up to three lines holds a short text that shows whole
// (a title, a status, a file's name); a larger one holds texts of any length (summaries, logs) and scrolls
// them, as does every box of the problem's remarks, which are as long as the user wrote them.
bool ShowsItsTextWhole(QPlainTextEdit* text, const std::string& label) {
    if (text->toPlainText().isEmpty() || IsPath(text->toPlainText())) return false;
    if (QString::fromStdString(label).compare("problem", Qt::CaseInsensitive) == 0) return false;
    return text->viewport()->height() < 4 * text->fontMetrics().lineSpacing();
}


// The room a line edit gives its text: inside its frame and the margins it keeps, with room for the caret.
int TextRoomOf(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 - 1;
}

// The whole panel fits a 1366 x 768 screen below a title bar, its title shows whole in that bar, and every
// text on it shows whole at the application's font: captions, the texts on buttons and beside check boxes,
// every item of a drop-down (the user may choose any, and the field then shows it) and of its open list,
// the values in fields, the items of lists, units beside their fields, wrapped messages and small text
// boxes; every field's text stands out from its background.
void ExpectTextsWhole(int p, const std::string& state) {
    const std::string title = TitleOf(p) + " (" + state + ")";
    QWidget* content = gui::PanelContentOf(p);
    ASSERT_NE(content, nullptr) << title;
    EXPECT_LE(content->width(), kScreenWidth - 16) << title << " needs a horizontal scroll bar";
    EXPECT_LE(content->height(), kScreenHeight - 32) << title << " is taller than the screen";
    // The window is as wide as its content, on the screen the panels are made for.
    QWidget* window = gui::PanelWindowOf(p);
    ASSERT_NE(window, nullptr) << title;
    QFont bold = window->font();
    bold.setBold(true);
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleBarFurniture,
              std::min(content->width() + 2, kScreenWidth - 8))
        << title << ": its title \"" << window->windowTitle().toStdString() << "\" is cut in the title bar";
    // As it would show: laid out, with the resizes a panel never shown has pending delivered.
    for (QWidget* child : content->findChildren<QWidget*>())
        if (child->layout()) child->layout()->activate();
    (void)content->grab();
    for (int c : GetPanelControls(p)) {
        QWidget* box = gui::ControlBoxOf(p, c);
        QWidget* field = gui::ControlFieldOf(p, c);
        ASSERT_NE(box, nullptr);
        const std::string where = title + ", control " + std::to_string(c) + " \"" + LabelOf(p, c) + "\"";
        const int width = box->width();
        // Hidden controls show nothing (one of the automatic flow takes no room).
        if (width == 0 || !box->isVisibleTo(content)) continue;
        EXPECT_LE(box->x() + width, content->width()) << where << " reaches beyond its panel";
        EXPECT_GE(box->x(), 0) << where << " reaches beyond its panel";
        // Captions above the field: every line fits the control's width, and all its lines its height (a
        // caption squeezed by its field loses the tops and bottoms of its letters).
        for (QLabel* caption : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (caption == field || caption->isHidden()) continue;
            const QStringList lines = caption->text().split('\n');
            for (const QString& line : lines)
                EXPECT_LE(caption->fontMetrics().horizontalAdvance(line), width) << where;
            EXPECT_GE(caption->contentsRect().height(), caption->fontMetrics().height() +
                                                            (lines.size() - 1) * caption->fontMetrics().lineSpacing())
                << where << ": its caption \"" << caption->text().toStdString() << "\" is cut top and bottom";
        }
        // The text on a button or beside a check box, with the box or the button's frame, shown whole.
        if (auto* button = qobject_cast<QAbstractButton*>(field)) {
            const QFontMetrics fm = button->fontMetrics();
            int need = 0;
            for (const QString& line : button->text().split('\n'))
                need = std::max(need, fm.horizontalAdvance(QString(line).replace("&&", "&")));
            if (qobject_cast<QCheckBox*>(button))
                need += button->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                        button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            else
                need += 8;
            EXPECT_LE(need, button->width()) << where << ": \"" << button->text().toStdString() << "\" is cut";
            // A name the user gave, longer than a button of a row of seven can be, keeps both its ends and shows
            // whole as the button's tip; any other caption shows whole.
            if (button->text().contains(QChar(0x2026)))
                EXPECT_EQ(button->toolTip().toStdString(), LabelOf(p, c))
                    << where << ": \"" << button->text().toStdString() << "\" is shortened";
        }
        // A drop-down shows each of its items whole beside its arrow once chosen, and its open list every item.
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            const QFontMetrics fm = combo->fontMetrics();
            const int list = std::max(combo->width(), combo->view()->minimumWidth()) -
                             combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
            for (int i = 0; i < combo->count(); ++i) {
                EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)) + 2, text.width())
                    << where << ": shows \"" << combo->itemText(i).toStdString() << "\" cut when it is chosen";
                EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)), list)
                    << where << ": its list cuts \"" << combo->itemText(i).toStdString() << "\"";
            }
        }
        // A value shows whole in its field; a path shows what fits.
        if (auto* edit = qobject_cast<QLineEdit*>(field); edit && !IsPath(edit->text())) {
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), TextRoomOf(edit))
                << where << ": shows \"" << edit->text().toStdString() << "\" cut";
        }
        // A list shows every item whole, beside the scroll bar when it has one.
        if (auto* list = qobject_cast<QListWidget*>(field)) {
            const int room = list->viewport()->width() - 8;
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem* item = list->item(i);
                int need = list->fontMetrics().horizontalAdvance(item->text());
                if (item->flags() & Qt::ItemIsUserCheckable)
                    need += list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
                EXPECT_LE(need, room) << where << ": shows \"" << item->text().toStdString() << "\" cut";
            }
        }
        // A small text box shows its text whole, without scrolling.
        if (auto* text = qobject_cast<QPlainTextEdit*>(field); text && ShowsItsTextWhole(text, LabelOf(p, c))) {
            EXPECT_EQ(text->verticalScrollBar()->maximum(), 0)
                << where << ": \"" << text->toPlainText().toStdString() << "\" does not show whole";
        }
        // A unit beside its field leaves the field some room.
        for (QLabel* unit : box->findChildren<QLabel*>()) {
            if (unit->parent() == box || unit == field || unit->text().isEmpty()) continue;
            EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->text()) + 40, width) << where;
        }
        // A field's text can be read on its background.
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            const QPalette pal = edit->palette();
            const int contrast = std::abs(pal.color(QPalette::Base).lightness() - pal.color(QPalette::Text).lightness());
            EXPECT_GT(contrast, 100) << where << ": its text does not stand out from its background";
        }
        // A text message, or a field that shows a text wrapped over its lines, wraps inside its box.
        if (auto* message = qobject_cast<QLabel*>(field); message && message->wordWrap()) {
            EXPECT_LE(message->heightForWidth(message->width()),
                      std::max(message->height(), message->fontMetrics().height() + 4))
                << where << ": \"" << message->text().toStdString() << "\"";
        } else if (GetCtrlKind(p, c) == CtrlKind::TextMessage) {
            ADD_FAILURE() << where << " does not wrap its text";
        }
    }
}

class EveryPanel : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;

    void SetUp() override {
        FrontEndTest::SetUp();
        StartFrontEndIn(false, {});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        SetDefaultValues();
        Initialise();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }

    static std::vector<int> Panels() {
        std::vector<int> all;
        for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p)) all.push_back(p);
        return all;
    }
    static std::string Title(int panel) {
        std::string t;
        GetPanelAttribute(panel, PanelAttr::Title, &t);
        return t;
    }
    static std::string Label(int panel, int control) {
        std::string t;
        GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &t);
        return t;
    }
};

// The panel file itself: every control has a label that says what it is, every graph a title and both
// axis titles; none is named by its number alone.
TEST_F(EveryPanel, EveryControlHasARealLabelAndEveryGraphItsAxisTitles) {
    std::ifstream in(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
    panelfile::File file;
    std::string error;
    ASSERT_TRUE(panelfile::Parse(in, "vorna.panels", &file, &error)) << error;
    const std::regex numbered("^(Control|Graph) [0-9]+$");
    for (const auto& p : file.panels)
        for (const auto& c : p.controls) {
            const std::string where = p.constant + "_" + c.name + " (line " + std::to_string(c.line) + ")";
            EXPECT_FALSE(std::regex_match(c.label, numbered)) << where << ": \"" << c.label << "\"";
            if (c.kind != "graph") continue;
            EXPECT_FALSE(c.label.empty()) << where << " has no title";
            EXPECT_FALSE(c.xTitle.empty()) << where << " has no x-axis title";
            EXPECT_FALSE(c.yTitle.empty()) << where << " has no y-axis title";
        }
    // And after the start-up, which may change labels and axes, the graphs still carry their titles.
    for (int p : Panels())
        for (int c : GetPanelControls(p)) {
            EXPECT_FALSE(std::regex_match(Label(p, c), numbered)) << Title(p) << " control " << c;
            if (GetCtrlKind(p, c) != CtrlKind::Graph) continue;
            std::string x, y;
            GetAxisName(p, c, Axis::X, &x);
            GetAxisName(p, c, Axis::Y, &y);
            EXPECT_FALSE(x.empty()) << Title(p) << " graph " << c;
            EXPECT_FALSE(y.empty()) << Title(p) << " graph " << c;
        }
}

// Every text fits its control at the application's font, and every panel fits a 1366 x 768 screen below
// its title bar, without scroll bars, as the program starts.
TEST_F(EveryPanel, TextsFitTheirControlsAndPanelsFitTheScreen) {
    const char* pictures = std::getenv("VORNA_PANEL_PICTURES");
    for (int p : Panels()) {
        const std::string title = Title(p);
        if (pictures && *pictures) {
            std::string name = title.substr(title.find(' ', 6) + 1);
            for (char& ch : name)
                if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
            SavePanelPicture(p, -1, (fs::path(pictures) / (name + ".png")).string(), PictureFormat::Png, 0);
        }
        ExpectTextsWhole(p, "after the start-up");
    }
}

// The texts a run writes, at their longest, show whole where they are shown: the run's title over the
// progress column, the progress line of a sweep on both panels that carry it, and the name of a curve in the
// I-V panel's list of simulated curves.
TEST_F(EveryPanel, TextsARunWritesShowWholeAtTheirLongest) {
    enum class Into { Label, Value, ListItem };
    struct Case {
        int panel;
        int control;
        Into into;
        std::string text;
    };
    const auto curveName = [](int batchSteps, int fitSteps) {
        DataListElement e;
        e.simulationnumber = 999;
        e.nbp = batchSteps > 0 ? 1 : 0;
        e.batchstep = e.batchsteps = batchSteps;
        e.nfitpara = fitSteps > 0 ? 9 : 0;
        e.fitstep = fitSteps - 1;
        e.fitsteps = fitSteps;
        std::string name;
        MakeShortcurvename(e, name);
        return name;
    };
    std::vector<Case> cases = {
        {PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, Into::Label, "Batch calculation # 99999:\nhold SHIFT pressed to stop"},
        {PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, Into::Label, "Batch calculation # 99999:\nhold SHIFT pressed to stop"},
        {PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, Into::Label, "Batch simulation:\nhold SHIFT pressed to stop"},
        {PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, Into::ListItem, curveName(999, 0)},
        {PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, Into::ListItem, curveName(0, 999)},
        {PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, Into::ListItem, curveName(0, 0)},
    };
    for (const char* line : {
             "I(V): from actual -10.000 V to -10.000 V (2001 steps)",
             "Starting point C(V): from V = -10.000 Volt to V = -10.000 V: V = -10.000 Volt",
             "starting point C(V) -10.000 Volt",
             " iv from -10.000 to -10.000 Volt: V = -10.000 Volt",
             "Calculating C(V) at 1.00e+06 Hz from -10.000 V to -10.000 V: V = -10.000 Volt",
             "Calculating C(f) at -10.000 V from 1.00e+02 Hz to 1.00e+08 Hz: f = 1.00e+02 Hz",
             "C(f): the working point on the mesh of a C-V sweep through it ...",
             " QE at -10.000000 Volt, from  1200.00 to  1200.00 nm: 1200.000000 nm",
             "updating metastable defects: short circuit ...",
             "no C(V): convergence failure at start voltage",
         }) {
        cases.push_back({PanelHandle(PanelId::eb), PANEL_EB_PROGRESS, Into::Value, line});
        cases.push_back({PanelHandle(PanelId::ac), PANEL_AC_PROGRESS, Into::Value, line});
    }
    for (const Case& c : cases) {
        switch (c.into) {
        case Into::Label: SetCtrlAttribute(c.panel, c.control, CtrlAttr::LabelText, c.text); break;
        case Into::Value: SetCtrlVal(c.panel, c.control, c.text); break;
        case Into::ListItem:   // a batch or fit of many steps: more names than the list shows, beside its scroll bar
            ClearListCtrl(c.panel, c.control);
            for (int i = 0; i < 30; ++i) InsertListItem(c.panel, c.control, -1, c.text, c.text);
            break;
        }
        SetCtrlAttribute(c.panel, c.control, CtrlAttr::Visible, 1);
        DisplayPanel(c.panel);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        ExpectTextsWhole(c.panel, "showing \"" + c.text + "\"");
    }
}

// Closing the window of a result panel hides that panel; the user-interface loop goes on until a callback
// ends it.
TEST_F(EveryPanel, ClosingAResultPanelLeavesTheProgramRunning) {
    HidePanel(PanelHandle(PanelId::actie));
    DisplayPanel(PanelHandle(PanelId::iv));
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    bool runningAfterTheClose = false;
    QTimer::singleShot(20, [] { gui::PanelWindowOf(PanelHandle(PanelId::iv))->close(); });
    QTimer::singleShot(400, [&] {   // still running: the test ends it
        runningAfterTheClose = true;
        QuitUserInterface(0);
    });
    RunUserInterface();
    EXPECT_TRUE(runningAfterTheClose);
    int visible = -1;
    GetPanelAttribute(PanelHandle(PanelId::iv), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    GetPanelAttribute(PanelHandle(PanelId::actie), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1) << "with nothing else on the screen the action panel comes back";
    EXPECT_TRUE(popups.empty());
}

// A list item with the run-time's colour escapes shows its text without them, drawn in its colour.
TEST_F(EveryPanel, AColourEscapedListItemShowsNoEscapeCharacters) {
    const int legend = PANEL_EB_TRAPLEGEND;
    ClearListCtrl(PanelHandle(PanelId::eb), legend);
    InsertListItem(PanelHandle(PanelId::eb), legend, -1, "\x1b" "fg0000FFacceptor" "\x1b" "fg000000; donor", 0);
    DisplayPanel(PanelHandle(PanelId::eb));
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    auto* list = qobject_cast<QListWidget*>(gui::ControlFieldOf(PanelHandle(PanelId::eb), legend));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("acceptor; donor"));
    EXPECT_FALSE(list->item(0)->text().contains(QChar(0x1b)));
    list->clearSelection();
    list->setCurrentRow(-1);
    QImage image = list->grab().toImage();
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 90 && c.green() < 90) ++blue;
        }
    EXPECT_GT(blue, 10) << "the acceptor is written in blue";
}


// The panels as a user opens them on the shipped CdTe cell, by clicks on their buttons: the editors
// with the cell's own names, defects and grading rings, the result panels after a run. Each shows all its
// texts whole and fits the screen (see ExpectTextsWhole).
class LivePanels : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results", "generation", "script"});
        if (HasFatalFailure()) return;
        SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        char def[] = "CdTe_SnO2_CdS_CdTe.def";
        char* argv[] = {g_name, def, nullptr};
        ASSERT_EQ(StartVorna(2, argv), 1);
        Refresh();
    }

    static void Refresh() {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    }
    static QAbstractButton* Button(int panel, int control) {
        return qobject_cast<QAbstractButton*>(gui::ControlFieldOf(panel, control));
    }
    static bool Shown(int panel) {
        QWidget* w = gui::PanelWindowOf(panel);
        return w && w->isVisible();
    }
    static void Click(int panel, int control) {
        QAbstractButton* b = Button(panel, control);
        ASSERT_NE(b, nullptr) << TitleOf(panel) << " control " << control;
        QTest::mouseClick(b, Qt::LeftButton);
        Refresh();
    }

    // Steps a user takes inside the modal editors: each waits until its button can be clicked (its panel
    // on the screen, the panel before it gone) and is then clicked, or its panel looked at. The next step
    // starts waiting before a click that opens an editor of its own returns.
    struct Step {
        int panel = 0, control = 0;   // the button clicked; control 0: the panel is looked at
        int gone = 0;                 // a panel that must have left the screen first
        int key = 0;                  // with a control: this key pressed on it instead of a click
        std::function<QWidget*()> made = {};   // a button the program made on the panel, clicked
    };
    std::deque<Step> steps;
    std::vector<std::string> looked;
    // The polls belong to the test: one still waiting when the test ends goes with it.
    QObject polls;

    void RunSteps() {
        auto* poll = new QTimer(&polls);
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, tries] {
            if (steps.empty()) {
                poll->stop();
                poll->deleteLater();
                return;
            }
            const Step step = steps.front();
            QWidget* b = step.made ? step.made() : step.control ? gui::ControlFieldOf(step.panel, step.control) : nullptr;
            const bool ready = Shown(step.panel) && !(step.gone && Shown(step.gone)) &&
                               (!(step.control || step.made) || (b && b->isVisible() && b->isEnabled()));
            if (!ready) {
                if (++*tries > 1000) {
                    poll->stop();
                    poll->deleteLater();
                    ADD_FAILURE() << "waited in vain for " << TitleOf(step.panel) << " control " << step.control;
                    steps.clear();
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            steps.pop_front();
            if (!steps.empty()) RunSteps();
            if (step.key) {
                QTest::keyClick(b, Qt::Key(step.key));
            } else if (b) {
                QTest::mouseClick(b, Qt::LeftButton);
            } else {
                Refresh();
                ExpectTextsWhole(step.panel, "opened on the CdTe cell");
                looked.push_back(TitleOf(step.panel));
            }
        });
        poll->start(10);
    }
};

TEST_F(LivePanels, EveryPanelShowsItsTextsWholeAsTheUserOpensIt) {
    // How each editor is reached from the cell panel, and left again: the buttons in the order clicked.
    struct Path {
        std::vector<std::pair<int, int>> open;   // (panel, button), from the cell panel on
        int look;                                // the panel looked at
        std::vector<std::pair<int, int>> close;  // back to the cell panel
    };
    const std::vector<Path> editors = {
        {{{PanelHandle(PanelId::cell), PANEL_CELL_LAYER1}}, PanelHandle(PanelId::layerdef), {{PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_LAYER2}}, PanelHandle(PanelId::layerdef), {{PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_LAYER3}}, PanelHandle(PanelId::layerdef), {{PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_LAYER1}, {PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1}},
         PanelHandle(PanelId::defectdef),
         {{PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL}, {PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1}}, PanelHandle(PanelId::ifac), {{PanelHandle(PanelId::ifac), PANEL_IF_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT}}, PanelHandle(PanelId::contact), {{PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL}}},
        {{{PanelHandle(PanelId::cell), PANEL_CELL_RIGHTCONTACT}}, PanelHandle(PanelId::contact), {{PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL}}},
    };
    steps.push_back({PanelHandle(PanelId::cell), 0, 0});
    int closed = 0;   // the editor the last path closed: gone before the next is opened
    for (const Path& path : editors) {
        for (auto [panel, button] : path.open) steps.push_back({panel, button, std::exchange(closed, 0)});
        steps.push_back({path.look, 0, 0});
        int previous = path.look;
        for (auto [panel, button] : path.close) {
            steps.push_back({panel, button, panel == previous ? 0 : previous});
            previous = panel;
        }
        closed = previous;
    }
    steps.push_back({PanelHandle(PanelId::cell), PANEL_CELL_CANCEL, closed});
    RunSteps();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    EXPECT_TRUE(steps.empty()) << "the editors were not all opened";
    EXPECT_EQ(looked.size(), editors.size() + 1);
    // The cell's interfaces have neither defects nor tunnelling, so no name is shown: their buttons still
    // say which interface they open.
    for (auto [button, text] : {std::pair{PANEL_CELL_INTERFACE1, "interface 1"}, {PANEL_CELL_INTERFACE2, "interface 2"}})
        EXPECT_EQ(Button(PanelHandle(PanelId::cell), button)->text().toStdString(), text);

    // A run with every measurement, and its result panels as the run leaves them.
    for (int sweep : {PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON}) Click(PanelHandle(PanelId::actie), sweep);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    for (int panel : {PanelHandle(PanelId::eb), PanelHandle(PanelId::iv), PanelHandle(PanelId::cv), PanelHandle(PanelId::cf), PanelHandle(PanelId::qe), PanelHandle(PanelId::ac),
                      PanelHandle(PanelId::generation)})
        ExpectTextsWhole(panel, "after a run of the CdTe cell");

    // The set-up panels reached from the action panel.
    for (auto [button, panel] : {std::pair{PANEL_ACTIE_PARAMETERBATCH, PanelHandle(PanelId::batch)},
                                 {PANEL_ACTIE_RECORDERSETUP, PanelHandle(PanelId::recordbatch)},
                                 {PANEL_ACTIE_SETUPFIT, PanelHandle(PanelId::curvefitting)}}) {
        DisplayPanel(PanelHandle(PanelId::actie));
        Refresh();
        Click(PanelHandle(PanelId::actie), button);
        EXPECT_TRUE(Shown(panel)) << TitleOf(panel);
        ExpectTextsWhole(panel, "opened from the action panel");
        HidePanel(panel);
    }
}

// The more numerical settings as the user steps through the iteration schemes: the titles of the Gummel
// loops' columns show whole in every scheme.
TEST_F(LivePanels, TheLoopTitlesShowWholeInEveryScheme) {
    const int numerical = PanelHandle(PanelId::numerical), more = PanelHandle(PanelId::morenumerical);
    steps.push_back({numerical, PANEL_NUMERICAL_MORESETTINGS});
    steps.push_back({more, PANEL_MORENUMERICAL_SCHEME, 0, Qt::Key_Home});
    steps.push_back({more, 0});
    for (int scheme = 0; scheme < 3; ++scheme) {
        steps.push_back({more, PANEL_MORENUMERICAL_SCHEME, 0, Qt::Key_Down});
        steps.push_back({more, 0});
    }
    steps.push_back({more, PANEL_MORENUMERICAL_CANCEL});
    steps.push_back({numerical, PANEL_NUMERICAL_CANCEL, more});
    RunSteps();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_NUMERICALSETTINGS);
    EXPECT_TRUE(steps.empty()) << "the schemes were not all looked at";
    EXPECT_EQ(looked.size(), 4u);
}

// A G(x) file that is not there, as the check of files shows it: the line of the missing file shows its
// texts whole, its action button among them.
TEST_F(LivePanels, TheCheckOfFilesShowsItsLinesWhole) {
    const int check = PanelHandle(PanelId::checkfiles), actie = PanelHandle(PanelId::actie);
    // The button of the line, by the text the user reads on it.
    const auto action = [check]() -> QWidget* {
        for (auto* b : gui::PanelContentOf(check)->findChildren<QPushButton*>())
            if (b->text().startsWith("Switch to Generation") && b->isVisible()) return b;
        return nullptr;
    };
    steps.push_back({check, 0});
    steps.push_back({check, 0, 0, 0, action});
    RunSteps();
    // On the box of the switch, at the left of its text.
    QAbstractButton* genFromFile = Button(actie, PANEL_ACTIE_GENFROMFILE);
    ASSERT_NE(genFromFile, nullptr);
    QTest::mouseClick(genFromFile, Qt::LeftButton, {}, QPoint(8, genFromFile->height() / 2));
    Refresh();
    if (!steps.empty()) {   // the check waits for a double click on the status
        auto* status = qobject_cast<QPlainTextEdit*>(gui::ControlFieldOf(actie, PANEL_ACTIE_STATUS));
        ASSERT_NE(status, nullptr);
        QTest::mouseDClick(status->viewport(), Qt::LeftButton);
        Refresh();
    }
    EXPECT_TRUE(steps.empty()) << "the missing file's line was not offered";
    EXPECT_EQ(looked.size(), 1u);
    int fromFile = -1;
    GetCtrlVal(actie, PANEL_ACTIE_GENFROMFILE, &fromFile);
    EXPECT_EQ(fromFile, 0) << "the line's action switches back to the calculated generation";
}

}  // namespace

namespace {

// The panels with the user's own names at the longest the editors take: the shipped cell with layer names of
// 40 characters, as its definition file and the layer editor hold them. The cell and every editor, the set-up
// panels, the fit results' ordinate ring with the longest parameter name the program makes of a layer, and the
// status lines of a batch (the band panel's run box, the action panel's status in a pause), on a screen of each
// size the program is made for: every text shows whole. The screen is Qt's and fixed for a process, which ctest
// starts for each test; a size the running process does not have is skipped.
class LongNames : public LivePanels, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // The longest name a layer can have: a definition file gives back 39 characters, and every road that
    // names a layer refuses a longer one.
    static constexpr int kNameLength = 39;
    std::vector<std::string> names;

    void SetUp() override {
        const auto [width, height] = GetParam();
        if (!QCoreApplication::instance()) {
            const fs::path config = fs::temp_directory_path() / ("vorna_screen_" + std::to_string(width) + ".json");
            std::ofstream(config) << "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": " << width
                                  << ", \"height\": " << height << ", \"logicalDpi\": 96, \"dpr\": 1 } ] }\n";
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
        }
        LivePanels::SetUp();
        if (HasFatalFailure()) return;
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        if (screen != QSize(width, height))
            GTEST_SKIP() << "this process has a screen of " << screen.width() << " x " << screen.height();
        // The shipped cell with its layers renamed, loaded as a definition file.
        std::ifstream in(dir / "def" / "CdTe_SnO2_CdS_CdTe.def");
        std::stringstream text;
        text << in.rdbuf();
        std::string def = text.str();
        const std::pair<const char*, const char*> renamed[] = {{"CdTe", "CdTe absorber, close-spaced sublimation,"},
                                                                {"CdS", "CdS window layer, chemical bath, 80 nm A,"},
                                                                {"SnO2", "SnO2:F TCO, 500 nm, TEC15 glass, pyrolytic"}};
        for (const auto& [shipped, given] : renamed) {
            const std::string name = std::string(given).substr(0, kNameLength);
            names.push_back(name);
            const std::string line = std::string("name : ") + shipped + "\n";
            ASSERT_NE(def.find(line), std::string::npos) << line;
            def.replace(def.find(line), line.size(), "name : " + name + "\n");
        }
        const fs::path file = dir / "def" / "long_names.def";
        std::ofstream(file) << def;
        std::string path = file.string();
        Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT, path.data(), 0, 0);
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(zonnecel.layer[i].name, names[i]);
        Refresh();
    }

    // The longest description the program makes of a batch or fit parameter of the first layer.
    std::string LongestParameterName() const {
        std::string longest;
        BatchParameter row;
        row.label1 = BP1_LAYER1;
        for (int l2 = 0; l2 < 64; ++l2)
            for (int l3 = 0; l3 < 16; ++l3)
                for (int l4 : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, static_cast<int>(BP4_LEVEL1)}) {
                    row.label2 = l2, row.label3 = l3, row.label4 = l4;
                    std::string s;
                    MakeBatchParasString(s, row, 0.0, zonnecel, 0);
                    if (s.size() > longest.size()) longest = s;
                }
        return longest;
    }
};

TEST_P(LongNames, EveryRingAndStatusLineShowsTheNamesWhole) {
    if (IsSkipped()) return;
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
    // The cell and its editors, opened and cancelled by hand.
    steps.push_back({cell, 0});
    int closed = 0;
    for (int button : {PANEL_CELL_LAYER1, PANEL_CELL_LAYER2, PANEL_CELL_LAYER3}) {
        steps.push_back({cell, button, std::exchange(closed, 0)});
        steps.push_back({layer, 0});
        steps.push_back({layer, PANEL_LAYERDEF_CANCEL});
        closed = layer;
    }
    steps.push_back({cell, PANEL_CELL_LAYER1, layer});
    steps.push_back({layer, PANEL_LAYERDEF_DEFECT1});
    steps.push_back({PanelHandle(PanelId::defectdef), 0});
    steps.push_back({PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL});
    steps.push_back({layer, PANEL_LAYERDEF_CANCEL, PanelHandle(PanelId::defectdef)});
    steps.push_back({cell, PANEL_CELL_INTERFACE1, layer});
    steps.push_back({PanelHandle(PanelId::ifac), 0});
    steps.push_back({PanelHandle(PanelId::ifac), PANEL_IF_CANCEL});
    steps.push_back({cell, PANEL_CELL_CANCEL, PanelHandle(PanelId::ifac)});
    RunSteps();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    EXPECT_TRUE(steps.empty()) << "the editors were not all opened";
    EXPECT_EQ(looked.size(), 6u);

    // The set-up panels, which name the layers in their rings.
    for (auto [button, panel] : {std::pair{PANEL_ACTIE_PARAMETERBATCH, PanelHandle(PanelId::batch)},
                                 {PANEL_ACTIE_RECORDERSETUP, PanelHandle(PanelId::recordbatch)},
                                 {PANEL_ACTIE_SETUPFIT, PanelHandle(PanelId::curvefitting)}}) {
        DisplayPanel(PanelHandle(PanelId::actie));
        Refresh();
        Click(PanelHandle(PanelId::actie), button);
        ExpectTextsWhole(panel, "with names of 40 characters");
        HidePanel(panel);
    }

    // The fit results' ordinate ring as a fit of that parameter fills it, and the status lines of a batch step
    // over definition files of such names, and of a pause in a recording.
    const std::string parameter = LongestParameterName();
    ASSERT_GT(parameter.size(), static_cast<std::size_t>(kNameLength));
    const int fit = PanelHandle(PanelId::curvefitplot);
    ClearListCtrl(fit, PANEL_CURVEFITPLOT_ORDINATE);
    InsertListItem(fit, PANEL_CURVEFITPLOT_ORDINATE, -1, DisplayText("parameter 1: " + parameter), 100);
    InsertListItem(fit, PANEL_CURVEFITPLOT_ORDINATE, -1, DisplayText("parameter 12: " + parameter), 111);
    SetCtrlAttribute(fit, PANEL_CURVEFITPLOT_ORDINATE, CtrlAttr::Visible, 1);
    DisplayPanel(fit);
    Refresh();
    ExpectTextsWhole(fit, "ordinate: \"parameter 1: " + parameter + "\"");
    HidePanel(fit);

    Batch batch;
    batch.nbp = 3;
    batch.batchstep = 999;
    batch.batchsteps = 999;
    batch.deffileindex = 98;
    for (int j = 0; j < 3; ++j) batch.bp[j].presentvalue = -1.234e-15;
    parameterset1.problemname = names[0] + ".def";
    const std::string status = BatchStatusText(batch, 1, 1);
    for (int panel : {PanelHandle(PanelId::eb), PanelHandle(PanelId::ac)}) {
        const int box = panel == PanelHandle(PanelId::eb) ? PANEL_EB_RUNTEXT : PANEL_AC_RUNTEXT;
        ResetTextBox(panel, box, status);
        SetCtrlAttribute(panel, box, CtrlAttr::Visible, 1);
        DisplayPanel(panel);
        Refresh();
        ExpectTextsWhole(panel, "run box: \"" + status + "\"");
    }
    const std::string pause = "PAUSE\nrecording step 999 of 999: the measurements shown are the recorder's";
    ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, pause);
    DisplayPanel(PanelHandle(PanelId::actie));
    Refresh();
    ExpectTextsWhole(PanelHandle(PanelId::actie), "status: \"" + pause + "\"");
}

INSTANTIATE_TEST_SUITE_P(Screens, LongNames, ::testing::Values(std::pair{1366, 768}, std::pair{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
