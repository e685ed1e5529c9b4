// The absorption source of a layer's two materials on the layer panel: the model/file switches dim the
// side not in use and open the file popup when the layer has no file for that material yet; the
// "Browse ..." buttons take only an existing file and otherwise keep the name shown.
#include "editor_fixture.h"

#include "editors/editors.h"

namespace {

class AbsorptionSwitch : public EditorShell {
protected:
    int answer = VAL_EXISTING_FILE_SELECTED;   // how the file popup ends

    void SetUp() override
    {
        EditorShell::SetUp();
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !fileToChoose.empty()) {
                a.result = answer;
                a.paths = {fileToChoose};
            }
            return a;
        });
        Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
        current_layer = zonnecel.layer[0];
        // A graded composition, so that the pure-B side of the panel is in use.
        current_layer.composition.law = 1;
        current_layer.composition.left = 0.0;
        current_layer.composition.right = 1.0;
        Absorption& a = current_layer.material.absorption;
        a.sourcePureA = a.sourcePureB = 0;
        a.filePureA.clear();
        a.filePureB = "stored B.abs";
        prepare_layerdef_panel(current_layer, 0);
        popups.clear();
    }
    int FilePopups() const
    {
        int n = 0;
        for (const PopupRequest& r : popups) n += r.kind == PopupKind::FileSelect;
        return n;
    }
    static std::string Shown(int control)
    {
        std::string s;
        GetCtrlVal(PanelHandle(PanelId::layerdef), control, &s);
        return s;
    }
};

TEST_F(AbsorptionSwitch, SwitchToFileDimsTheModelAndAsksForAMissingFile)
{
    const int p = PanelHandle(PanelId::layerdef);
    const struct {
        const char* what;
        int sourceSwitch, modelA, modelB, fileText, browse;
        int popupsExpected;   // pure A has no file yet: the popup opens; pure B has one: it does not
    } cases[] = {
        {"pure A", PANEL_LAYERDEF_ABSFROMFILEA, PANEL_LAYERDEF_ABSAA, PANEL_LAYERDEF_ABSAB, PANEL_LAYERDEF_ABSFILEA,
         PANEL_LAYERDEF_C114, 1},
        {"pure B", PANEL_LAYERDEF_ABSFROMFILEB, PANEL_LAYERDEF_ABSBA, PANEL_LAYERDEF_ABSBB, PANEL_LAYERDEF_ABSFILEB,
         PANEL_LAYERDEF_C38, 0},
    };
    fileToChoose = "/data/absorption/CdTe.abs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popups.clear();
        SimulateCommit(p, c.sourceSwitch, 1);
        EXPECT_EQ(FilePopups(), c.popupsExpected);
        EXPECT_EQ(Dimmed(p, c.modelA), 1);
        EXPECT_EQ(Dimmed(p, c.modelB), 1);
        EXPECT_EQ(Dimmed(p, c.fileText), 0);
        EXPECT_EQ(Dimmed(p, c.browse), 0);
        if (c.popupsExpected) {
            EXPECT_EQ(Shown(c.fileText), fileToChoose);
        }

        SimulateCommit(p, c.sourceSwitch, 0);
        EXPECT_EQ(Dimmed(p, c.modelA), 0);
        EXPECT_EQ(Dimmed(p, c.fileText), 1);
        EXPECT_EQ(Dimmed(p, c.browse), 1);
    }
    // The button of pure B opens the popup titled for its material on the absorption folder.
    popups.clear();
    SimulateCommit(p, PANEL_LAYERDEF_ABSFROMFILEB, 1);
    SimulateCommit(p, PANEL_LAYERDEF_C38);
    ASSERT_EQ(FilePopups(), 1);
    EXPECT_EQ(popups.back().title, "Select absorption file for pure material B");
    EXPECT_NE(popups.back().defaultDirectory.find("absorption"), std::string::npos);
}

TEST_F(AbsorptionSwitch, BrowseKeepsTheNameUnlessAnExistingFileIsChosen)
{
    const int p = PanelHandle(PanelId::layerdef);
    SimulateCommit(p, PANEL_LAYERDEF_ABSFROMFILEB, 1);
    SetCtrlVal(p, PANEL_LAYERDEF_ABSFILEB, "before.abs");
    fileToChoose = "/data/absorption/typed new.abs";
    answer = VAL_NEW_FILE_SELECTED;
    SimulateCommit(p, PANEL_LAYERDEF_C38);
    EXPECT_EQ(Shown(PANEL_LAYERDEF_ABSFILEB), "before.abs");
    fileToChoose.clear();   // cancelled
    SimulateCommit(p, PANEL_LAYERDEF_C38);
    EXPECT_EQ(Shown(PANEL_LAYERDEF_ABSFILEB), "before.abs");
    fileToChoose = "/data/absorption/chosen.abs";
    answer = VAL_EXISTING_FILE_SELECTED;
    SimulateCommit(p, PANEL_LAYERDEF_C38);
    EXPECT_EQ(Shown(PANEL_LAYERDEF_ABSFILEB), "/data/absorption/chosen.abs");
    EXPECT_EQ(FilePopups(), 3);
}

}  // namespace
