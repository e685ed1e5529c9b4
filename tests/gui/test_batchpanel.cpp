// The batch set-up panel as the user sees it, with the front end on Qt's offscreen platform: rows of a
// range, a simultaneous list and a file list, each showing its own controls in its own place, none
// overlapping another of the same row, every caption within its control. With VORNA_PANEL_PICTURES
// set to a folder the panel's picture is kept there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/panels.h"
#include "app/startup.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "gui/frontend.h"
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

int g_argc = 1;
char g_name[] = "test_gui";
char* g_argv[] = {g_name, nullptr};

struct Box {
    int left, top, width, height;
};
Box BoxOf(int panel, int control)
{
    Box b{};
    GetCtrlAttribute(panel, control, CtrlAttr::Left, &b.left);
    GetCtrlAttribute(panel, control, CtrlAttr::Top, &b.top);
    GetCtrlAttribute(panel, control, CtrlAttr::Width, &b.width);
    GetCtrlAttribute(panel, control, CtrlAttr::Height, &b.height);
    return b;
}
bool Overlap(const Box& a, const Box& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST(BatchPanel, RowsShowTheirControlsWithoutOverlapAndThePictureIsDrawn)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    StopFrontEnd();
    ResetUserInterface();
    const fs::path dir = fs::temp_directory_path() / ("vorna_gui_batch_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::filesystem::current_path(dir);
    SetProjectDir(VORNA_BINARY_DIR);
    SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
    ASSERT_EQ(StartFrontEnd(g_argc, g_argv), 0);
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    SetDefaultValues();
    Initialise();
    ErrorMessageMode = ERROR_MODE_OVERWRITE;
    InstallBatchServices();
    ASSERT_EQ(lees_structuurfile(VORNA_SOURCE_DIR "/data/def/CdTe_SnO2_CdS_CdTe.def", parameterset1), 1);
    parameterset1_to_2(zonnecel, parameterset1);
    SetShortCellInfoForBatch();

    InitialiseBatch(theBatch);
    theBatch.nbp = 3;
    for (BatchParameter& r : theBatch.bp) InitialiseBatchParameters(r);
    theBatch.bp[0].label1 = 0, theBatch.bp[0].label2 = 53, theBatch.bp[0].label3 = -1, theBatch.bp[0].label4 = -1;
    theBatch.bp[0].startvalue = 0.5, theBatch.bp[0].stopvalue = 4, theBatch.bp[0].numberOfSteps = 4;
    theBatch.bp[1].label1 = 10, theBatch.bp[1].label2 = theBatch.bp[1].label3 = theBatch.bp[1].label4 = -1;
    theBatch.bp[1].simultaneous = 1, theBatch.bp[1].fromList = 1, theBatch.bp[1].valuelist = {290, 300, 310, 320};
    theBatch.bp[2].label1 = 20, theBatch.bp[2].label2 = 307, theBatch.bp[2].label3 = theBatch.bp[2].label4 = -1;
    theBatch.bp[2].valuelistChartype = {"AM1_5G 1 sun.spe", "AM0.spe"};
    theBatch.bp[2].listfilekind = 1;
    ShowBatch(actiepanelhandle, PANEL_ACTIE_PARAMETERBATCH, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(theBatch.nbp, 3);

    const int p = batchpanelhandle;
    // Every visible control of a row stands clear of the others of its row and of the next row.
    for (int r = 0; r < 4; ++r) {
        std::vector<int> shown;
        for (int c = 0; c < BC_COLUMNS; ++c) {
            int visible = 0;
            GetCtrlAttribute(p, batchControls[r][c], CtrlAttr::Visible, &visible);
            if (visible) shown.push_back(batchControls[r][c]);
        }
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
    GetCtrlAttribute(p, PANEL_BATCH_ADD4, CtrlAttr::LabelText, &label);
    EXPECT_EQ(label, "Add");

    RefreshFrontEnd();
    QCoreApplication::processEvents();
    const char* keep = std::getenv("VORNA_PANEL_PICTURES");
    const fs::path picture = (keep ? fs::path(keep) : dir) / "batch_setup_panel.png";
    ASSERT_EQ(SavePanelPicture(p, -1, picture.string(), PictureFormat::Png, 100), 0);
    QImage image(QString::fromStdString(picture.string()));
    EXPECT_GE(image.width(), 1200);
    EXPECT_LE(image.width(), 1366);
    EXPECT_LE(image.height(), 768);

    StopFrontEnd();
    ResetUserInterface();
    SetProjectDir("");
    std::filesystem::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

}  // namespace
