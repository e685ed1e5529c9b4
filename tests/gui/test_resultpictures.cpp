// Pictures and printing of the program's result panels through their own buttons, with the front end on
// Qt's offscreen platform: the picture popup answered by a click on its Save button, the file chosen by the
// file dialog's responder, the picture read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/panels.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/pictures.h"
#include "results/resultpanels.h"

namespace fs = std::filesystem;

namespace {



// Runs the eb panel's picture and print buttons and checks the files they leave on disk. Each test
// gets a freshly started front end, its own folder and one red curve on control 22 of the eb
// panel, which the tests look for by counting red pixels. For a picture, a test sets `chosenFile`,
// queues the Save click with `AnswerWithSave` and only then presses the button, whose file request
// the popup responder answers with that path. Printing needs neither, since its output is sent to
// a file beforehand.
class ResultPictures : public ::testing::Test {
protected:
    fs::path dir;
    // While this is empty, the responder returns a default answer to a file request instead of a
    // path.
    std::string chosenFile;

    void SetUp() override {
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        // The process id and the test name keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("vorna_gui_pictures_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
        SetTestsPlayTheUser(true);   // the picture popup is answered by clicks from timers
        // A failed assertion here ends SetUp and GoogleTest skips the test body, but TearDown
        // still runs.
        ASSERT_EQ(StartTestFrontEnd(), 0);
        SetPanelHandle(PanelId::eb, LoadPanel(0, "", PANEL_EB));
        SetPanelHandle(PanelId::save, LoadPanel(0, "", PANEL_SAVE));
        ASSERT_GT(PanelHandle(PanelId::eb), 0) << GetPanelFileError();
        ASSERT_GT(PanelHandle(PanelId::save), 0) << GetPanelFileError();
        ErrorMessageMode = ERROR_MODE_SCREEN;
        // The responder reads `chosenFile` at the moment of the request, so a test can change the
        // path between two saves. A message popup counts as a test failure.
        SetPopupResponder([this](const PopupRequest& r) {
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            if (r.kind == PopupKind::Message) ADD_FAILURE() << r.title << ": " << r.message;
            return a;
        });
        const double x[] = {0, 1, 2, 3, 4}, y[] = {0, 3, 1, 4, 2};
        PlotXY(PanelHandle(PanelId::eb), 22, x, y, 5, 5, 0, 0, VAL_RED);
        DisplayPanel(PanelHandle(PanelId::eb));
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        SetPrintToFile("");
        // The responder captured `this`, so it must be replaced before the fixture is destroyed.
        SetPopupResponder({});
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        if (qEnvironmentVariableIsEmpty("VORNA_GUI_KEEP_PICTURES")) fs::remove_all(dir);
    }

    // While the picture popup waits: choose list item `index` and the format, then click Save.
    void AnswerWithSave(int index, int format) {
        // The timer fires once, from the event loop, so each save needs its own call made before
        // the button is pressed.
        QTimer::singleShot(20, [index, format] {
            SetCtrlIndex(PanelHandle(PanelId::save), 2, index);
            SetCtrlVal(PanelHandle(PanelId::save), 3, format);
            RefreshFrontEnd();
            auto* save = qobject_cast<QPushButton*>(gui::ControlFieldOf(PanelHandle(PanelId::save), 5));
            // Inside the lambda, a failed assertion leaves only the lambda, and Save is then not
            // clicked.
            ASSERT_NE(save, nullptr);
            save->click();
        });
    }
};

TEST_F(ResultPictures, PictureButtonSavesTheChosenGraphWithItsCurve) {
    chosenFile = (dir / "bands.png").string();
    AnswerWithSave(1, 3);   // "Energy band diagramme" as PNG
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_PICTURE), 0);
    QImage image(QString::fromStdString(chosenFile));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), gui::ControlBoxOf(PanelHandle(PanelId::eb), 22)->size());
    EXPECT_GT(RedPixels(image), 50);
    // The popup is gone once the picture is taken.
    RefreshFrontEnd();
    EXPECT_FALSE(gui::PanelWindowOf(PanelHandle(PanelId::save))->isVisible());
}

TEST_F(ResultPictures, WholePanelAsJpegAndAnEmptyGraphWithoutTheCurve) {
    chosenFile = (dir / "panel.jpg").string();
    AnswerWithSave(0, 1);
    // Set before the popup opens, unlike the list item and format, which the timer sets.
    SetCtrlVal(PanelHandle(PanelId::save), 6, 90);
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_PICTURE), 0);
    QImage panel(QString::fromStdString(chosenFile));
    ASSERT_FALSE(panel.isNull());
    EXPECT_EQ(panel.size() / panel.devicePixelRatio(), gui::PanelContentOf(PanelHandle(PanelId::eb))->size());
    // JPEG compression can shift the colour of a thin line, so the bound is lower than the 50
    // asked of the PNG.
    EXPECT_GT(RedPixels(panel), 20);

    chosenFile = (dir / "densities.bmp").string();
    AnswerWithSave(2, 2);   // carrier densities: no curve there
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_PICTURE), 0);
    QImage empty(QString::fromStdString(chosenFile));
    // Must come first: an unreadable picture could also count zero red pixels and pass the next
    // check.
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(RedPixels(empty), 0);
}

TEST_F(ResultPictures, PrintButtonWritesThePanelAndKeepsItsBackground) {
    const fs::path pdf = dir / "bands.pdf";
    SetPrintToFile(pdf.string());
    // A distinctive colour, so that a background changed by printing and not put back would show
    // up in the last check.
    SetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::BackColor, 0x336699);
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_PRINT), 0);
    ASSERT_TRUE(fs::exists(pdf));
    std::ifstream in(pdf, std::ios::binary);
    // If the file is shorter than four bytes, the rest stays zero and the comparison with the PDF
    // signature fails.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    int background = 0;
    GetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::BackColor, &background);
    EXPECT_EQ(background, 0x336699);
}

}  // namespace
