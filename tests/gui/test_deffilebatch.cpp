// A batch over definition files run by hand on Qt's offscreen platform, started from the shipped CdTe
// cell: the batch set-up loaded from a settings file on its panel, the batch started on the action
// panel, and the cell panel read afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "absorber_editor.h"
#include "hand.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

namespace fs = std::filesystem;

std::string BoxText(int panel, int control)
{
    int n = 0;
    GetNumTextBoxLines(panel, control, &n);
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string line;
        GetTextBoxLine(panel, control, i, &line);
        text += line + "\n";
    }
    return text;
}

class DefinitionFileBatch : public AbsorberEditor {
protected:
    std::string chosen;

    void SetUp() override
    {
        AbsorberEditor::SetUp();
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosen.empty()) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {chosen};
            }
            return a;
        });
    }
};

// After a batch over the CIGS and the silicon cell, the CdTe cell the user had set is back, and the cell
// panel says so: its problem box names the CdTe file and its remarks are the CdTe file's, not the
// silicon file's that the batch loaded last (a Save problem would write those into the CdTe cell).
TEST_F(DefinitionFileBatch, TheCellPanelNamesTheProblemPutBackAfterTheBatch)
{
    const int cell = PanelHandle(PanelId::cell), a = PanelHandle(PanelId::actie);
    const std::string remarksBefore = BoxText(cell, PANEL_CELL_USERREMARKS);
    ASSERT_NE(remarksBefore.find("CdTe"), std::string::npos) << remarksBefore;
    fs::create_directories(dir / "bdf");
    chosen = (dir / "bdf" / "twocells.sbf").string();
    std::ofstream(chosen) << "variation of definition files :  1\nnumber of definition files :   2\n"
                             "definition filename   0:CIGS_ZnO_CdS_CIGS.def\n"
                             "definition filename   1:Si_pn_homojunction.def\n";
    Type(a, PANEL_ACTIE_IV_STOP, "0.2");
    Type(a, PANEL_ACTIE_IV_STEP, "0.1");
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS));
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS);
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
    chosen.clear();
    ASSERT_TRUE(Usable(a, PANEL_ACTIE_BATCH)) << "the batch can be started";
    Click(a, PANEL_ACTIE_BATCH);
    Settle();
    ASSERT_EQ(zonnecel.numberOfLayers, 3) << "the CdTe cell is not back";
    const std::string problem = BoxText(cell, PANEL_CELL_REMARKS);
    EXPECT_NE(problem.find("CdTe_SnO2_CdS_CdTe.def"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("Si_pn_homojunction"), std::string::npos) << problem;
    EXPECT_EQ(BoxText(cell, PANEL_CELL_USERREMARKS), remarksBefore);
}

}  // namespace
