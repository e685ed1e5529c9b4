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
#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/solvestage.h"
#include "batch/viewgrading.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "app/startup.h"
#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/gradingeditor.h"
#include "editors/structureops.h"
#include "gui/frontend.h"
#include "gui_support.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {


// Opens the structure editors on a small three-layer cell, or on a shipped cell, saves each panel
// as a PNG and judges some of the drawings by counting pixels close to a given colour. The tests
// work on the program's own globals: ThreeLayers hands a cell to the cell panel, a test then
// copies a layer or interface out of current_cell into the matching edit buffer, and a prepare
// function fills the panel from it. That order matters, because Picture only displays and saves
// what the panel already holds. The last test goes through the program's callbacks instead, from
// loading a file to calculating.
int Pixels(const QImage& image, int r, int g, int b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by at most 39, which admits slightly blended shades. For
            // pure blue, (30, 30, 220) counts, but (0, 0, 200) doesn't, being 55 off in blue.
            if (std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40) ++n;
        }
    return n;
}

class EditorPictures : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        UseOffscreenUnlessAsked();
        StopFrontEnd();
        ResetUserInterface();
        const char* keep = std::getenv("VORNA_EDITOR_PICTURES");
        // A folder named by the variable is used as it is and kept by TearDown; the file names are
        // fixed, so a second run overwrites its pictures. Otherwise the process id makes the
        // folder unique and TearDown deletes it.
        dir = keep ? fs::path(keep) : fs::temp_directory_path() / ("vorna_editor_pictures_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ASSERT_EQ(StartTestFrontEnd(), 0);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(VORNA_SOURCE_DIR "/data/vorna.panels");
        // Any popup gets a default answer at once, so no test waits for a user.
        SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
        SetDefaultValues();
        InstallEditorHooks();
        // The tests use PanelHandle without loading a panel themselves, so this start-up has to
        // provide the handles; the panel file path must therefore be set before it.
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
        // Works on a copy, so zonnecel keeps its own layers. The count goes to 0 because the
        // layers are added from index 0 upwards.
        CellParameters cell = zonnecel;
        cell.numberOfLayers = 0;
        const char* names[] = {"ZnO window", "CdS buffer", "CdTe absorber"};
        const double thickness[] = {0.5, 0.5, 2.0};
        for (int i = 0; i < 3; ++i) {
            LayerParameters layer;
            FreshLayer(layer, i);
            layer.name = names[i];
            layer.material.thickness = thickness[i];
            // The first two layers get donors only (1e18) and the third acceptors only (2e14);
            // this decides the colour in which the stack draws them.
            layer.material.Nd.valueA = i < 2 ? 1e18 : 0.0;
            layer.material.Na.valueA = i < 2 ? 0.0 : 2e14;
            ASSERT_TRUE(add_layer_to_cell(cell, layer, i));
        }
        // Gives the interface at index 1 a defect, so that the interface editor has one to show
        // when it opens there.
        cell.interface[1].numberOfDefects = 1;
        // From here on the tests read the cell back through current_cell.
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
    const QImage panel = Picture(PanelHandle(PanelId::cell), "cell_panel.png");
    ASSERT_FALSE(panel.isNull());
    // Blue covers 0.5 + 0.5 = 1.0 of thickness and red 2.0, so the expected ratio is 2; the check
    // below accepts 1.8 to 2.2.
    const int blue = Pixels(panel, 0, 0, 255), red = Pixels(panel, 255, 0, 0);
    EXPECT_GT(blue, 500) << "n-type layers are blue";
    EXPECT_GT(red, 500) << "the p-type absorber is red";
    // The absorber is twice as thick as the two n-type layers together: twice as wide.
    EXPECT_NEAR(static_cast<double>(red) / blue, 2.0, 0.2);

    // Saves the stack control alone instead of the whole panel. The lambda is called on the spot,
    // which lets the image be const although a check runs on the way.
    const QImage graph = [&] {
        const std::string path = (dir / "cell_stack.png").string();
        EXPECT_EQ(SavePanelPicture(PanelHandle(PanelId::cell), PANEL_CELL_PICTURE, path, PictureFormat::Png, 0), 0);
        return QImage(QString::fromStdString(path));
    }();
    ASSERT_FALSE(graph.isNull());
}

TEST_F(EditorPictures, LayerEditorShowsTheLayer)
{
    ThreeLayers();
    // Layers count from 0, so index 2 is the absorber added last.
    current_layer = current_cell.layer[2];
    prepare_layerdef_panel(current_layer, 2);
    const QImage panel = Picture(PanelHandle(PanelId::layerdef), "layer_editor.png");
    ASSERT_FALSE(panel.isNull());
    EXPECT_GT(panel.width(), 900);

    current_interface = current_cell.interface[1];
    prepare_interfacedef_panel(current_interface, 1);
    EXPECT_FALSE(Picture(PanelHandle(PanelId::ifac), "interface_editor.png").isNull());
    // Nothing is prepared for this panel here; the picture shows it as the earlier calls left it.
    EXPECT_FALSE(Picture(PanelHandle(PanelId::contact), "contact_editor.png").isNull());
}

// The defect editors as they open on the absorber: a single-level acceptor spread uniformly over
// 0.1 eV (its peak density shown beside the total), a custom three-level defect and a metastable
// transition between an acceptor and a donor.
TEST_F(EditorPictures, DefectPanelsShowTheDefectBeingEdited)
{
    ThreeLayers();
    current_layer = current_cell.layer[2];
    current_layer.layernumber = 2;
    // Both defects must exist before the loops below fill srh[0] and srh[1].
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(add_defect_to_layer(current_layer));
    for (auto& level : current_layer.srh[0]) {
        level.type = 1;
        level.aard = 3;
        level.energy.distribution = 1;
        level.energy.Ekar = 0.1;
        level.energy.Et = 0.6;
        level.Nt.gradedOn = 2;
        // Value, left and right are equal, so the density is the same everywhere whichever of them
        // is read.
        level.Nt.valueA = level.Nt.left = level.Nt.right = 2e14;
    }
    for (auto& level : current_layer.srh[1]) {
        level.type = 2;
        level.aard = 4;
        level.energy.Et = 0.4;
    }
    prepare_layerdef_panel(current_layer, 2);
    // The defect editor works on this buffer, not on the layer, so the defect is copied in before
    // the panel is prepared.
    editBuffers.current_defect = current_layer.srh[0];
    prepare_bulkrecombinationdef_panel(editBuffers.current_defect, 1, -1);
    SetPanelAttribute(PanelHandle(PanelId::defectdef), PanelAttr::Dimmed, 0);
    const QImage bulk = Picture(PanelHandle(PanelId::defectdef), "defect_editor.png");
    ASSERT_FALSE(bulk.isNull());
    // The total of 2e14 spread evenly over 0.1 eV gives 2e14 / 0.1 = 2e15 per eV.
    EXPECT_DOUBLE_EQ([] {
        double v = 0;
        GetCtrlVal(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NPEAKA, &v);
        return v;
    }(), 2e15) << "uniform over 0.1 eV: the peak is ten times the total";

    // A copy, so current_layer keeps its acceptor in srh[0] and its donor in srh[1] for the
    // metastable panel further down.
    DefectLevels custom = current_layer.srh[1];
    const int aard[3] = {5, 4, 3};
    const double Et[3] = {0.3, 0.6, 0.9};
    // Every slot is written, not just the three in use, so nothing of the copied donor's type,
    // energy or cross-section is left; slots from index 3 on get zero for aard and Et. The
    // cross-section is 1e-15, 2e-15 and 3e-15 for the first three, which tells the levels apart in
    // the picture.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
        custom[k].type = 6;
        custom[k].numberOfLevels = 3;
        custom[k].aard = k < 3 ? aard[k] : 0;
        custom[k].energy.Et = k < 3 ? Et[k] : 0.0;
        custom[k].sigma_n = 1e-15 * (k + 1);
    }
    editBuffers.current_defect = custom;
    // The prepare function takes no arguments, so both the buffer and the type control must
    // already describe the three-level defect.
    SetCtrlVal(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, 6);
    prepare_multideflev_panel();
    EXPECT_FALSE(Picture(PanelHandle(PanelId::multileveldef), "multilevel_editor.png").isNull());

    HidePanel(PanelHandle(PanelId::multileveldef));
    for (auto& level : current_layer.srh[0]) level.energy.distribution = 0;   // transitions need single levels
    ASSERT_EQ(PrepareMetadefpanel(0), 1) << "an acceptor and a donor make a transition possible";
    EXPECT_FALSE(Picture(PanelHandle(PanelId::metadefect), "metastable_editor.png").isNull());
}

// The grading panel for the band gap graded on the composition and for a density graded on the
// position with the exponential law: the profile is drawn across the graph.
TEST_F(EditorPictures, GradingPanelDrawsTheProfile)
{
    ThreeLayers();
    current_layer = current_cell.layer[2];
    current_layer.layernumber = 2;
    // The composition runs from 0 at the left to 1 at the right, so the gap, which has 1.1 and 1.7
    // as its two end values, varies across the layer instead of being flat.
    current_layer.composition.law = 1;
    current_layer.composition.left = 0.0;
    current_layer.composition.right = 1.0;
    current_layer.material.Eg.valueA = 1.1;
    current_layer.material.Eg.valueB = 1.7;
    current_layer.material.Eg.law = 2;
    current_layer.material.Eg.par1 = 0.3;
    prepare_layerdef_panel(current_layer, 2);
    // The control id picks the variable: the law control of Eg yields the gap's profile, that of
    // Nd below the donor density.
    GradingInfo info = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EGLAW, current_layer);
    PrepareGradingPanel(info, current_layer);
    const QImage eg = Picture(PanelHandle(PanelId::grading), "grading_eg.png");
    ASSERT_FALSE(eg.isNull());
    EXPECT_GT(Pixels(eg, 255, 0, 0), 100) << "the profile is drawn in the first colour, red";

    // current_layer still has the absorber's donor density of 0, so the graded values are put into
    // the edit buffer and the panel's controls, not into the layer.
    gradedEdit.Nd = current_layer.material.Nd;
    gradedEdit.Nd.gradedOn = 1;
    gradedEdit.Nd.left = 1e18;
    gradedEdit.Nd.right = 1e15;
    SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDGRADEDON, 1);
    SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDA, 1e18);
    SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDB, 1e15);
    SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDLAW, 4);
    GradingInfo nd = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDLAW, current_layer);
    // Set on the returned info, since identifying the variable creates the profile that
    // PrepareGradingPanel then draws.
    nd.profile.par1 = 1e14;
    nd.profile.par2 = nd.profile.par3 = 0.3;
    PrepareGradingPanel(nd, current_layer);
    EXPECT_FALSE(Picture(PanelHandle(PanelId::grading), "grading_nd.png").isNull());
}

// The view of graded variables after a calculation of the shipped cell: the energies group.
TEST_F(EditorPictures, ViewOfGradedVariablesDrawsTheEnergiesAcrossTheDevice)
{
    const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
    // Callbacks are called directly with a commit event; the file name travels in the callback
    // data, so def must live until the call returns.
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    // Stands in for the solver: it reports one iteration and no convergence failure without
    // solving anything, so calculate can run to its end quickly. The view checked here shows
    // material properties, not a solution.
    calculationServices.onder_belichting = [](CalculationVariables& cv) -> SolveReport {
        runOutcome.CONVERGENTIEFALING = 0;
        cv.iter_total = 1;
        return {};
    };
    // With all four measurements switched off, calculate has no sweep to run.
    for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
        SetCtrlVal(PanelHandle(PanelId::actie), c, 0);
    ASSERT_EQ(calculate(nullptr, nullptr, 0), 0);
    UpdateGradingGraph(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_A, EVENT_COMMIT, nullptr, 0, 0);
    const QImage view = Picture(PanelHandle(PanelId::viewgrading), "view_grading.png");
    ASSERT_FALSE(view.isNull());
    EXPECT_GT(Pixels(view, 255, 0, 0), 200) << "the band gap in red";
    EXPECT_GT(Pixels(view, 0, 0, 255), 200) << "the electron affinity in blue";
    CloseViewGrading(PanelHandle(PanelId::viewgrading), PANEL_VIEWGRADING_CLOSE, EVENT_COMMIT, nullptr, 0, 0);
    calculationServices = CalculationServices{};
}

}  // namespace
