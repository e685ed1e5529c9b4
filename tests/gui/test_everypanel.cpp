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
#include <QPushButton>
#include <QStyle>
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
#include "app/runstate.h"
#include "app/startup.h"
#include "model/globals.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/ui_panelfile.h"
#include "platform/util.h"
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

// The whole panel fits a 1366 x 768 screen below a title bar, and every text on it shows whole at the
// application's font: captions, the texts on buttons and beside check boxes, the item a drop-down shows
// and every item of its open list, units beside their fields, wrapped messages; every field's text
// stands out from its background.
void ExpectTextsWhole(int p, const std::string& state) {
    const std::string title = TitleOf(p) + " (" + state + ")";
    QWidget* content = gui::PanelContentOf(p);
    ASSERT_NE(content, nullptr) << title;
    EXPECT_LE(content->width(), kScreenWidth - 16) << title << " needs a horizontal scroll bar";
    EXPECT_LE(content->height(), kScreenHeight - 32) << title << " is taller than the screen";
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
        // Captions above the field: every line fits the control's width.
        for (QLabel* caption : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (caption == field || caption->isHidden()) continue;
            for (const QString& line : caption->text().split('\n'))
                EXPECT_LE(caption->fontMetrics().horizontalAdvance(line), width) << where;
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
            EXPECT_FALSE(button->text().contains(QChar(0x2026))) << where << ": \"" << button->text().toStdString()
                                                                << "\" is shortened";
        }
        // A drop-down shows its present item whole beside its arrow, and its open list every item.
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, combo);
            const QFontMetrics fm = combo->fontMetrics();
            EXPECT_LE(fm.horizontalAdvance(combo->currentText()) + 2, text.width())
                << where << ": shows \"" << combo->currentText().toStdString() << "\" cut";
            const int list = std::max(combo->width(), combo->view()->minimumWidth()) -
                             combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)), list)
                    << where << ": its list cuts \"" << combo->itemText(i).toStdString() << "\"";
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
        // A text message wraps inside its box.
        if (GetCtrlKind(p, c) == CtrlKind::TextMessage) {
            auto* message = qobject_cast<QLabel*>(field);
            ASSERT_NE(message, nullptr);
            EXPECT_LE(message->heightForWidth(width), std::max(box->height(), message->fontMetrics().height() + 4))
                << where << ": \"" << message->text().toStdString() << "\"";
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

// The titles a run shows over the progress column, at their longest, show whole on both panels that carry
// them.
TEST_F(EveryPanel, RunTitlesShowWhole) {
    struct Case {
        int panel;
        int control;
        std::string title;
    };
    const std::vector<Case> cases = {
        {PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, "Batch calculation # 99999:\nhold SHIFT pressed to stop"},
        {PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT, "Batch calculation # 99999:\nhold SHIFT pressed to stop"},
        {PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT, "Batch simulation:\nhold SHIFT pressed to stop"},
    };
    for (const Case& c : cases) {
        SetCtrlAttribute(c.panel, c.control, CtrlAttr::LabelText, c.title);
        SetCtrlAttribute(c.panel, c.control, CtrlAttr::Visible, 1);
        DisplayPanel(c.panel);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        ExpectTextsWhole(c.panel, "showing \"" + c.title + "\"");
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
    };
    std::deque<Step> steps;
    std::vector<std::string> looked;

    void RunSteps() {
        auto* poll = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [this, poll, tries] {
            if (steps.empty()) {
                poll->stop();
                poll->deleteLater();
                return;
            }
            const Step step = steps.front();
            QAbstractButton* b = step.control ? Button(step.panel, step.control) : nullptr;
            const bool ready = Shown(step.panel) && !(step.gone && Shown(step.gone)) &&
                               (!step.control || (b && b->isVisible() && b->isEnabled()));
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
            RunSteps();
            if (step.control) {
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

}  // namespace
