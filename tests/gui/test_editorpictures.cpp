// Pictures of the structure editors as a user sees them, drawn by the front end on Qt's offscreen
// platform: the cell panel with its layer stack and the layer editor. Set VORNA_EDITOR_PICTURES to
// a folder to keep them for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/panels.h"
#include "app/startup.h"
#include "editors/editors.h"
#include "editors/structureops.h"
#include "gui/frontend.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {

int g_argc = 1;
char g_name[] = "test_gui";
char* g_argv[] = {g_name, nullptr};

int Pixels(const QImage& image, int r, int g, int b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40) ++n;
        }
    return n;
}

class EditorPictures : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        StopFrontEnd();
        ResetUserInterface();
        const char* keep = std::getenv("VORNA_EDITOR_PICTURES");
        dir = keep ? fs::path(keep) : fs::temp_directory_path() / ("vorna_editor_pictures_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ASSERT_EQ(StartFrontEnd(g_argc, g_argv), 0);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
        SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
        SetDefaultValues();
        InstallEditorHooks();
        Initialise();
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
    }
    void TearDown() override
    {
        StopFrontEnd();
        ResetUserInterface();
        SetProjectDir("");
        if (!std::getenv("VORNA_EDITOR_PICTURES")) fs::remove_all(dir);
    }

    // A window, a p-type absorber twice as thick and an n-type buffer in between.
    static void ThreeLayers()
    {
        CellParameters cell = zonnecel;
        cell.numberOfLayers = 0;
        const char* names[] = {"ZnO window", "CdS buffer", "CdTe absorber"};
        const double thickness[] = {0.5, 0.5, 2.0};
        for (int i = 0; i < 3; ++i) {
            LayerParameters layer;
            FreshLayer(layer, i);
            layer.name = names[i];
            layer.material.thickness = thickness[i];
            layer.material.Nd.valueA = i < 2 ? 1e18 : 0.0;
            layer.material.Na.valueA = i < 2 ? 0.0 : 2e14;
            ASSERT_TRUE(add_layer_to_cell(cell, layer, i));
        }
        cell.interface[1].numberOfDefects = 1;
        prepare_celldef_panel(cell);
    }

    QImage Picture(int panel, const std::string& name)
    {
        DisplayPanel(panel);
        RefreshFrontEnd();
        QCoreApplication::processEvents();
        const std::string path = (dir / name).string();
        EXPECT_EQ(SavePanelPicture(panel, -1, path, PictureFormat::Png, 0), 0);
        return QImage(QString::fromStdString(path));
    }
};

TEST_F(EditorPictures, CellPanelShowsTheStackToScaleWithItsContacts)
{
    ThreeLayers();
    const QImage panel = Picture(cellpanelhandle, "cell_panel.png");
    ASSERT_FALSE(panel.isNull());
    const int blue = Pixels(panel, 0, 0, 255), red = Pixels(panel, 255, 0, 0);
    EXPECT_GT(blue, 500) << "n-type layers are blue";
    EXPECT_GT(red, 500) << "the p-type absorber is red";
    // The absorber is twice as thick as the two n-type layers together: twice as wide.
    EXPECT_NEAR(static_cast<double>(red) / blue, 2.0, 0.2);

    const QImage graph = [&] {
        const std::string path = (dir / "cell_stack.png").string();
        EXPECT_EQ(SavePanelPicture(cellpanelhandle, PANEL_CELL_PICTURE, path, PictureFormat::Png, 0), 0);
        return QImage(QString::fromStdString(path));
    }();
    ASSERT_FALSE(graph.isNull());
}

TEST_F(EditorPictures, LayerEditorShowsTheLayer)
{
    ThreeLayers();
    current_layer = current_cell.layer[2];
    prepare_layerdef_panel(current_layer, 2);
    const QImage panel = Picture(layerdefpanelhandle, "layer_editor.png");
    ASSERT_FALSE(panel.isNull());
    EXPECT_GT(panel.width(), 900);

    current_interface = current_cell.interface[1];
    prepare_interfacedef_panel(current_interface, 1);
    EXPECT_FALSE(Picture(ifpanelhandle, "interface_editor.png").isNull());
    EXPECT_FALSE(Picture(contactpanelhandle, "contact_editor.png").isNull());
}

}  // namespace
