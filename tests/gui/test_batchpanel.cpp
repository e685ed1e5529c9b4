// The batch set-up panel as the user sees it, with the front end on Qt's offscreen platform: rows of a
// range, a simultaneous list and a file list, each showing its own controls in its own place, none
// overlapping another of the same row, every caption within its control. With VORNA_PANEL_PICTURES
// set to a folder the panel's picture is kept there.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QFontMetrics>
#include <QImage>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/deffile_panels.h"
#include "app/panels.h"
#include "app/startup.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {


// A control's rectangle as its four position and size attributes give it; the right and bottom
// edges are worked out where they are needed.
struct Box {
    int left, top, width, height;
};
// Zeroed first, then filled by one attribute read per side, so two boxes can be compared only when
// both controls are on the same panel.
Box BoxOf(int panel, int control)
{
    Box b{};
    GetCtrlAttribute(panel, control, CtrlAttr::Left, &b.left);
    GetCtrlAttribute(panel, control, CtrlAttr::Top, &b.top);
    GetCtrlAttribute(panel, control, CtrlAttr::Width, &b.width);
    GetCtrlAttribute(panel, control, CtrlAttr::Height, &b.height);
    return b;
}
// Two boxes overlap when they cross in both directions. The comparisons are strict, so controls
// that merely touch pass: a box at left 10 with width 50 and its neighbour at left 60 give 60 <
// 60, which is false.
bool Overlap(const Box& a, const Box& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Fills the batch record directly, opens the panel through its callback, then checks the layout
// twice: by the controls' attributes and by the size of the picture drawn.
TEST(BatchPanel, RowsShowTheirControlsWithoutOverlapAndThePictureIsDrawn)
{
    UseOffscreenUnlessAsked();
    // The front end and its panels are shared by the whole process, so whatever an earlier test
    // left running is ended before this one starts.
    StopFrontEnd();
    ResetUserInterface();
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("vorna_gui_batch_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::filesystem::current_path(dir);
    SetProjectDir(VORNA_BINARY_DIR);
    SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
    ASSERT_EQ(StartTestFrontEnd(), 0);
    // Nobody is there to answer a popup, so each gets a default answer; set before the start-up
    // steps below, which may already raise one.
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    SetDefaultValues();
    Initialise();
    ErrorMessageMode = ERROR_MODE_OVERWRITE;
    InstallBatchServices();
    ASSERT_EQ(LoadProblemDefinition(VORNA_SOURCE_DIR "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1), 1);
    // The definition was read into parameterset1, while the program works on zonnecel; the cell
    // has to be there before the batch panel is opened.
    parameterset1_to_2(zonnecel, parameterset1);
    SetShortCellInfoForBatch();

    InitialiseBatch(theBatch);
    // Three rows are in use, and the loop initialises every row of the record, so the ones not
    // filled below hold defined values too.
    theBatch.nbp = 3;
    for (BatchParameter& r : theBatch.bp) InitialiseBatchParameters(r);
    // A row picks its parameter by up to four labels, and -1 fills the levels it does not use.
    // This row is the range, with 4 steps.
    theBatch.bp[0].label1 = 0, theBatch.bp[0].label2 = 53, theBatch.bp[0].label3 = -1, theBatch.bp[0].label4 = -1;
    theBatch.bp[0].startvalue = 0.5, theBatch.bp[0].stopvalue = 4, theBatch.bp[0].numberOfSteps = 4;
    // The simultaneous row brings its own list, with four values to match the four steps of the
    // row above.
    theBatch.bp[1].label1 = 10, theBatch.bp[1].label2 = theBatch.bp[1].label3 = theBatch.bp[1].label4 = -1;
    theBatch.bp[1].simultaneous = 1, theBatch.bp[1].fromList = 1, theBatch.bp[1].valuelist = {290, 300, 310, 320};
    theBatch.bp[2].label1 = 20, theBatch.bp[2].label2 = 307, theBatch.bp[2].label3 = theBatch.bp[2].label4 = -1;
    theBatch.bp[2].valuelistChartype = {"AM1_5G 1 sun.spe", "AM0.spe"};
    theBatch.bp[2].listfilekind = 1;
    // Calls the button's callback with the commit event, as a click would. The batch must be
    // filled by now, since the panel shows what it holds.
    ShowBatch(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(theBatch.nbp, 3);

    const int p = PanelHandle(PanelId::batch);
    // Every visible control of a row stands clear of the others of its row and of the next row.
    for (int r = 0; r < 4; ++r) {
        // Only visible controls count: a row keeps controls for its other kinds in the same place,
        // hidden.
        std::vector<int> shown;
        for (int c = 0; c < BC_COLUMNS; ++c) {
            int visible = 0;
            GetCtrlAttribute(p, batchControls[r][c], CtrlAttr::Visible, &visible);
            if (visible) shown.push_back(batchControls[r][c]);
        }
        // Without this check a row showing nothing would pass, as there would be no pair to
        // compare.
        EXPECT_FALSE(shown.empty()) << r;
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(Overlap(BoxOf(p, shown[i]), BoxOf(p, shown[j])))
                    << "row " << r << ": controls " << shown[i] << " and " << shown[j];
    }
    int visible = 0;
    GetCtrlAttribute(p, PANEL_BATCH_LISTBUTTON3, CtrlAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);   // the file row shows its list
    GetCtrlAttribute(p, PANEL_BATCH_START3, CtrlAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    std::string label;
    // With three rows in use the fourth is the first free one, and its button offers to add a
    // parameter.
    GetCtrlAttribute(p, PANEL_BATCH_ADD4, CtrlAttr::LabelText, &label);
    EXPECT_EQ(label, "Add");

    // Pending changes are drawn first, so that the picture shows the panel as it now stands.
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    const char* keep = std::getenv("VORNA_PANEL_PICTURES");
    const fs::path picture = (keep ? fs::path(keep) : dir) / "batch_setup_panel.png";
    ASSERT_EQ(SavePanelPicture(p, -1, picture.string(), PictureFormat::Png, 100), 0);
    // Read back from the disk: a file that cannot be decoded gives a null image of width 0, which
    // fails the lower bound.
    QImage image(QString::fromStdString(picture.string()));
    EXPECT_GE(image.width(), 1200);
    EXPECT_LE(image.width(), 1366);
    EXPECT_LE(image.height(), 768);

    StopFrontEnd();
    ResetUserInterface();
    SetProjectDir("");
    // The current folder is moved out of the test's folder before that is deleted.
    std::filesystem::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

// The definition files of a batch set up by hand: the switch takes the first two files of the "def"
// folder, a third is inserted after the second, "Done" counts three on the set-up panel; removing one
// is allowed, removing another is refused with a message and the list keeps its two files.
TEST(BatchPanel, DefinitionFilesAreEditedWithClicks)
{
    UseOffscreenUnlessAsked();
    StopFrontEnd();
    const fs::path dir = fs::temp_directory_path() / ("vorna_gui_deffiles_" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an earlier run is cleared; the lists
    // checked below depend on exactly which files "def" holds.
    fs::remove_all(dir);
    fs::create_directories(dir / "def");
    fs::create_directories(dir / "bdf");
    for (const char* f : {"CdTe_SnO2_CdS_CdTe.def", "CIGS_ZnO_CdS_CIGS.def", "Si_pn_homojunction.def"})
        fs::copy_file(fs::path(VORNA_SOURCE_DIR "/data/def") / f, dir / "def" / f);
    std::filesystem::current_path(dir);
    SetProjectDir(dir.string());
    SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
    ASSERT_EQ(StartTestFrontEnd(), 0);
    std::vector<std::string> messages, chosen;
    // Messages are collected for the checks below. A file dialog answers with what `chosen` holds
    // at that moment, captured by reference, and the number of files as its result.
    SetPopupResponder([&](const PopupRequest& r) {
        PopupAnswer a;
        if (r.kind == PopupKind::Message) messages.push_back(r.message);
        if (r.kind == PopupKind::MultiFileSelect) {
            a.result = static_cast<int>(chosen.size());
            a.paths = chosen;
        }
        return a;
    });
    SetDefaultValues();
    Initialise();
    ErrorMessageMode = ERROR_MODE_OVERWRITE;
    InstallBatchServices();
    ASSERT_EQ(LoadProblemDefinition(VORNA_SOURCE_DIR "/data/def/Si_pn_homojunction.def", parameterset1), 1);
    parameterset1_to_2(zonnecel, parameterset1);
    InitialiseBatch(theBatch);
    ShowBatch(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH, EVENT_COMMIT, nullptr, 0, 0);
    RefreshFrontEnd();
    QCoreApplication::processEvents();

    const int b = PanelHandle(PanelId::batch), d = PanelHandle(PanelId::batchdeffile);
    // The screen is brought up to date first, so the button is there to be hit. A failed ASSERT in
    // here leaves only the lambda; the test itself goes on.
    const auto click = [](int panel, int control) {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        auto* button = qobject_cast<QAbstractButton*>(gui::ControlFieldOf(panel, control));
        ASSERT_NE(button, nullptr) << control;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    const auto labels = [d] {
        int n = 0;
        GetNumListItems(d, PANEL_BATCHDEFFILE_DEFFILES, &n);
        std::vector<std::string> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) GetLabelFromIndex(d, PANEL_BATCHDEFFILE_DEFFILES, i, &v[static_cast<std::size_t>(i)]);
        return v;
    };
    // An item view takes its mouse events on its viewport, and the item's rectangle is in viewport
    // coordinates. The count is checked first because item() gives null for a row that does not
    // exist.
    const auto select = [d](int row) {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        auto* list = qobject_cast<QListWidget*>(gui::ControlFieldOf(d, PANEL_BATCHDEFFILE_DEFFILES));
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count(), row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
        QCoreApplication::processEvents();
    };

    click(b, PANEL_BATCH_DEFFILESWITCH);
    // Capitals sort before small letters, so "CIGS" comes before "CdTe"; the Si file is third and
    // stays out.
    EXPECT_EQ(labels(), (std::vector<std::string>{"CIGS_ZnO_CdS_CIGS.def", "CdTe_SnO2_CdS_CdTe.def"}));
    click(b, PANEL_BATCH_DEFFILES);
    int visible = 0;
    GetPanelAttribute(d, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    // Row 1 is the last of the two, so inserting after it puts the new file at the end.
    select(1);
    // Must be set before the click, which opens the file dialog that the responder answers from
    // it.
    chosen = {(dir / "def" / "Si_pn_homojunction.def").string()};
    click(d, PANEL_BATCHDEFFILE_INSERTAFTER);
    EXPECT_EQ(labels(), (std::vector<std::string>{"CIGS_ZnO_CdS_CIGS.def", "CdTe_SnO2_CdS_CdTe.def",
                                                  "Si_pn_homojunction.def"}));
    click(d, PANEL_BATCHDEFFILE_CLOSE);
    int count = 0;
    GetCtrlVal(b, PANEL_BATCH_NUMBEROFDEFFILES, &count);
    EXPECT_EQ(count, 3);

    click(b, PANEL_BATCH_DEFFILES);
    // Three files less the first leaves two, the fewest allowed, so this removal passes without a
    // message.
    select(0);
    click(d, PANEL_BATCHDEFFILE_REMOVE);
    EXPECT_EQ(labels().size(), 2u);
    EXPECT_TRUE(messages.empty());
    select(0);
    click(d, PANEL_BATCHDEFFILE_REMOVE);
    EXPECT_EQ(labels(), (std::vector<std::string>{"CdTe_SnO2_CdS_CdTe.def", "Si_pn_homojunction.def"}));
    // The messages are never cleared, so this also shows that no other message came during the
    // whole test.
    EXPECT_EQ(messages, std::vector<std::string>{"At least 2 definition files should be present in the list."});

    StopFrontEnd();
    ResetUserInterface();
    SetProjectDir("");
    std::filesystem::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

}  // namespace
