// The graph tools as a user sees them, on Qt's offscreen platform: the scaling dialog answered by a click
// on its own OK button, the legend popup with its colour swatches, and the curve-information panel after
// a click on a curve. Set VORNA_GUI_KEEP_PICTURES to keep the pictures for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "gui/frontend.h"
#include "gui_support.h"
#include "gui/frontend_views.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/curveinfo.h"
#include "results/legend.h"
#include "results/panelhandles.h"
#include "results/plotrecords.h"

namespace fs = std::filesystem;

namespace {


// Puts curves on the result graphs, sets off the callbacks a user would set off, and checks the
// pictures saved from the panels that respond. Each test gets a newly started front end with five
// panels loaded under their handles, and saves its PNG through Picture. The reloaded image,
// divided by its pixel ratio, must have the size of the panel's content widget. EBplots and
// CurveInformation are program-wide, so the fixture resets them to keep one test's curves out of
// the next.
class DisplayPictures : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // Qt fixes its platform when the application object is created, so the choice has to come
        // before the front end starts.
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        // Process id and test name together keep parallel runs and the tests of one run in
        // separate folders; leftovers under the same name are removed first.
        dir = fs::temp_directory_path() / ("vorna_gui_display_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
        // Has to be set before the start: the front end then counts a user as present even on the
        // offscreen platform.
        SetTestsPlayTheUser(true);
        ASSERT_EQ(StartTestFrontEnd(), 0);
        struct Load {
            PanelId handle;
            int resource;
        } loads[] = {{PanelId::eb, PANEL_EB},         {PanelId::iv, PANEL_IV},
                     {PanelId::scale, PANEL_SCALE},   {PanelId::legend, PANEL_LEGEND},
                     {PanelId::curveinfo, PANEL_CURVEINFO}};
        for (const Load& l : loads) {
            SetPanelHandle(l.handle, LoadPanel(0, "", l.resource));
            // A fatal failure in SetUp skips the test body but still runs TearDown, so the front
            // end is stopped in that case too.
            ASSERT_GT(PanelHandle(l.handle), 0) << GetPanelFileError();
        }
        InstallResultDisplayCallbacks();
        EBplots = EBPlotHandles{};
    }
    void TearDown() override {
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        EBplots = EBPlotHandles{};
        CurveInformation = 0;
        ResetUserInterface();
        if (qEnvironmentVariableIsEmpty("VORNA_GUI_KEEP_PICTURES")) fs::remove_all(dir);
    }
    // Pending drawing and events are worked off first so that the file shows the current state.
    // Control -1 takes the whole panel. A file that can't be read gives a null image, which the
    // callers test for.
    QImage Picture(int panel, const std::string& name) {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        const std::string path = (dir / name).string();
        EXPECT_EQ(SavePanelPicture(panel, -1, path, PictureFormat::Png, 100), 0);
        return QImage(QString::fromStdString(path));
    }
};

TEST_F(DisplayPictures, ScalingDialogClosesOnItsOwnOkButton) {
    const double v[] = {-0.2, 0.0, 0.4, 0.8}, j[] = {-25.0, -24.9, -22.0, 30.0};
    PlotXY(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, v, j, 4, 5, 0, 0, VAL_RED);
    SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X, "V (Volt)");
    SetAxisName(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, "J (mA/cm2)");
    DisplayPanel(PanelHandle(PanelId::iv));
    QImage dialog;
    // Queued before the commit that opens the dialog, because that commit comes back only after
    // the dialog is closed; the timer fires while the dialog is waiting. The captured locals are
    // still alive then.
    QTimer::singleShot(50, [&] {
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMANUAL, 1);
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMIN, -30.0);
        SetCtrlVal(PanelHandle(PanelId::scale), PANEL_SCALE_YMAX, 40.0);
        // The limits are entered before this commit, so the callback of the manual switch already
        // finds -30 and 40.
        SimulateCommit(PanelHandle(PanelId::scale), PANEL_SCALE_YMANUAL, 1);
        dialog = Picture(PanelHandle(PanelId::scale), "scaling.png");
        auto* ok = qobject_cast<QPushButton*>(gui::ControlFieldOf(PanelHandle(PanelId::scale), PANEL_SCALE_OK));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_SCALEJV), 0);
    ASSERT_FALSE(dialog.isNull());
    // The whole dialog fits its window: nothing cut at the right or the bottom.
    EXPECT_EQ(dialog.size() / dialog.devicePixelRatio(), gui::PanelContentOf(PanelHandle(PanelId::scale))->size());
    int mode = -1;
    double lo = 0, hi = 0;
    // The data runs from -25 to 30, so limits of exactly -30 and 40 in manual mode show that the
    // dialog's entries reached the J axis.
    GetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(lo, -30.0);
    EXPECT_DOUBLE_EQ(hi, 40.0);
}

TEST_F(DisplayPictures, LegendPopupListsTheCurves) {
    const double x[] = {0, 1, 2};
    const double ec[] = {1.2, 1.0, 0.8}, ev[] = {-0.3, -0.5, -0.7}, n[] = {1e15, 1e16, 1e17};
    // The plot handles go into the shared EBplots, as FillLegendList is given nothing but the
    // panel.
    EBplots.ecplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, ec, 3, 5, 0, 0, 0x0000FF);
    EBplots.evplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, ev, 3, 5, 0, 0, 0xFF0000);
    EBplots.nplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, n, 3, 5, 0, 0, 0x00C000);
    ASSERT_EQ(FillLegendList(PanelHandle(PanelId::eb)), 0);
    InstallPopup(PanelHandle(PanelId::legend));
    const QImage legend = Picture(PanelHandle(PanelId::legend), "legend.png");
    // Taken down before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the popup installed.
    RemovePopup(PanelHandle(PanelId::legend));
    ASSERT_FALSE(legend.isNull());
    EXPECT_EQ(legend.size() / legend.devicePixelRatio(), gui::PanelContentOf(PanelHandle(PanelId::legend))->size());
}

TEST_F(DisplayPictures, CurveInformationAfterAClickOnACurve) {
    const double x[] = {0, 0.5, 1.0, 1.5}, ec[] = {1.4, 1.3, 1.1, 0.9};
    SetAxisName(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, Axis::X, "x (um)");
    SetAxisName(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, Axis::Y, "E (eV)");
    EBplots.ecplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, ec, 4, 5, 0, 0, 0x0000FF);
    DisplayPanel(PanelHandle(PanelId::eb));
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_CURVEINFO, 1);
    // The commit on the graph carries no position, so the cursor must be on the curve before it.
    SetGraphCursorIndex(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, 1, EBplots.ecplot, 2);
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH);
    const QImage info = Picture(PanelHandle(PanelId::curveinfo), "curveinfo.png");
    ASSERT_FALSE(info.isNull());
    // The test doesn't display this panel itself; it can be visible only because the click opened
    // it.
    EXPECT_TRUE(gui::PanelWindowOf(PanelHandle(PanelId::curveinfo))->isVisible());
    EXPECT_EQ(info.size() / info.devicePixelRatio(), gui::PanelContentOf(PanelHandle(PanelId::curveinfo))->size());
}

}  // namespace
