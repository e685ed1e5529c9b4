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
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/panels.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "gui/frontend.h"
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

int g_argc = 1;
char g_name[] = "test_gui";
char* g_argv[] = {g_name, nullptr};

// The smallest screen the panels are made for.
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

class EveryPanel : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<PopupRequest> popups;

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        StopFrontEnd();
        ResetUserInterface();
        dir = fs::temp_directory_path() /
              ("vorna_everypanel_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        SetTestsPlayTheUser(true);
        ASSERT_EQ(StartFrontEnd(g_argc, g_argv), 0);
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        SetDefaultValues();
        Initialise();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }

    void TearDown() override {
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        SetProjectDir("");
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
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

// Every text fits its control at the application's font, and every panel fits a 1366 x 768 screen
// without a horizontal scroll bar (the main panels without any).
TEST_F(EveryPanel, TextsFitTheirControlsAndPanelsFitTheScreen) {
    const char* pictures = std::getenv("VORNA_PANEL_PICTURES");
    for (int p : Panels()) {
        const std::string title = Title(p);
        QWidget* content = gui::PanelContentOf(p);
        ASSERT_NE(content, nullptr) << title;
        EXPECT_LE(content->width(), kScreenWidth - 16) << title << " needs a horizontal scroll bar";
        // Every panel is laid out to show whole, without any scroll bar, below a title bar: only the
        // curve-fitting set-up, with its nine rows of measurements, is taller than such a screen.
        int resource = 0;
        GetPanelAttribute(p, PanelAttr::ResourceNumber, &resource);
        if (resource != PANEL_CURVEFITTING) {
            EXPECT_LE(content->height(), kScreenHeight - 32) << title << " is taller than the screen";
        }
        if (pictures && *pictures) {
            std::string name = title.substr(title.find(' ', 6) + 1);
            for (char& ch : name)
                if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
            SavePanelPicture(p, -1, (fs::path(pictures) / (name + ".png")).string(), PictureFormat::Png, 0);
        }
        for (int c : GetPanelControls(p)) {
            QWidget* box = gui::ControlBoxOf(p, c);
            QWidget* field = gui::ControlFieldOf(p, c);
            ASSERT_NE(box, nullptr);
            const std::string where = title + ", control " + std::to_string(c) + " \"" + Label(p, c) + "\"";
            const int width = box->width();
            // A hidden control of the automatic flow takes no room; the panel is laid out again when it shows.
            if (width == 0) continue;
            EXPECT_LE(box->x() + width, content->width()) << where << " reaches beyond its panel";
            // Captions above the field: every line fits the control's width.
            for (QLabel* caption : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (caption == field) continue;
                for (const QString& line : caption->text().split('\n'))
                    EXPECT_LE(caption->fontMetrics().horizontalAdvance(line), width) << where;
            }
            // The text on a button or beside a check box, with the box or the button's frame.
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
                EXPECT_LE(need, width) << where;
            }
            // A drop-down shows its longest item whole, beside its arrow.
            if (auto* combo = qobject_cast<QComboBox*>(field)) {
                int widest = 0;
                for (int i = 0; i < combo->count(); ++i)
                    widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
                QWidget* row = combo->parentWidget();
                const int room = width;   // the field and its unit share the box's width
                int unitWidth = 0;
                for (QLabel* unit : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                    if (!unit->text().isEmpty()) unitWidth = unit->fontMetrics().horizontalAdvance(unit->text()) + 4;
                EXPECT_LE(widest + 24 + unitWidth, room) << where << ": \"" << Label(p, c) << "\" cuts its items";
            }
            // A unit beside its field leaves the field some room.
            for (QLabel* unit : box->findChildren<QLabel*>()) {
                if (unit->parent() == box || unit == field || unit->text().isEmpty()) continue;
                EXPECT_LE(unit->fontMetrics().horizontalAdvance(unit->text()) + 40, width) << where;
            }
            // A text message wraps inside its box.
            if (GetCtrlKind(p, c) == CtrlKind::TextMessage) {
                auto* text = qobject_cast<QLabel*>(field);
                ASSERT_NE(text, nullptr);
                EXPECT_LE(text->heightForWidth(width), std::max(box->height(), text->fontMetrics().height() + 4))
                    << where << ": \"" << text->text().toStdString() << "\"";
            }
        }
    }
}

// Closing the window of a result panel hides that panel; the user-interface loop goes on until a callback
// ends it.
TEST_F(EveryPanel, ClosingAResultPanelLeavesTheProgramRunning) {
    HidePanel(actiepanelhandle);
    DisplayPanel(ivpanelhandle);
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    bool runningAfterTheClose = false;
    QTimer::singleShot(20, [] { gui::PanelWindowOf(ivpanelhandle)->close(); });
    QTimer::singleShot(400, [&] {   // still running: the test ends it
        runningAfterTheClose = true;
        QuitUserInterface(0);
    });
    RunUserInterface();
    EXPECT_TRUE(runningAfterTheClose);
    int visible = -1;
    GetPanelAttribute(ivpanelhandle, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    GetPanelAttribute(actiepanelhandle, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1) << "with nothing else on the screen the action panel comes back";
    EXPECT_TRUE(popups.empty());
}

// A list item with the run-time's colour escapes shows its text without them, drawn in its colour.
TEST_F(EveryPanel, AColourEscapedListItemShowsNoEscapeCharacters) {
    const int legend = PANEL_EB_TRAPLEGEND;
    ClearListCtrl(ebpanelhandle, legend);
    InsertListItem(ebpanelhandle, legend, -1, "\x1b" "fg0000FFacceptor" "\x1b" "fg000000; donor", 0);
    DisplayPanel(ebpanelhandle);
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    auto* list = qobject_cast<QListWidget*>(gui::ControlFieldOf(ebpanelhandle, legend));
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

}  // namespace
