// A layer's material saved and loaded again in the layer editor, as a person does it on Qt's offscreen
// platform with the shipped CdTe cell: clicks on the editor's buttons and on the option and comment
// panels, the file dialogs answered with a file of the test's own folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <string>

#include "absorber_editor.h"
#include "hand.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

namespace fs = std::filesystem;

class MaterialFiles : public AbsorberEditor {
protected:
    std::string chosen;   // the file the dialogs answer with

    void SetUp() override
    {
        AbsorberEditor::SetUp();
        if (HasFatalFailure()) return;
        chosen = (dir / "materials" / "absorber.material").string();
        fs::create_directories(dir / "materials");
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect) {
                a.result = fs::exists(chosen) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosen};
            }
            return a;
        });
    }
};

QString NameShown()
{
    auto* name = Field<QLineEdit>(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME);
    return name ? name->text() : QString("(no field)");
}

// The absorber's material saved ("Save material ...", OK on the options, OK on the comment) and loaded
// back into it ("Load material ...", OK on the options): the layer is still called CdTe. Loading the
// file that the editor itself wrote must not blank the layer's name (its button on the cell panel
// would go blank with it).
TEST_F(MaterialFiles, ALayersOwnMaterialLoadedBackKeepsItsName)
{
    const int options = PanelHandle(PanelId::materialsave);
    const int comment = PanelHandle(PanelId::AddComment);
    QString before, after;
    Hand hand;
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("save its material", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SAVEMATERIAL); },
              [&] {
                  before = NameShown();
                  Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SAVEMATERIAL);
              });
    hand.then("OK on the save options", [options] { return Usable(options, PANEL_MATERIALSAVE_OK); },
              [options] { Click(options, PANEL_MATERIALSAVE_OK); });
    hand.then("OK on the comment", [comment] { return Usable(comment, PANEL_ADDCOMMENT_CONFIRM); },
              [comment] { Click(comment, PANEL_ADDCOMMENT_CONFIRM); });
    hand.then("load the material", [options, comment] {
                  return !Shown(options) && !Shown(comment) &&
                         Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_LOADMATERIAL);
              },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_LOADMATERIAL); });
    hand.then("OK on the load options", [options] { return Usable(options, PANEL_MATERIALSAVE_OK); },
              [options] { Click(options, PANEL_MATERIALSAVE_OK); });
    hand.then("read the name and cancel the layer", [options] {
                  return !Shown(options) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
              },
              [&] {
                  after = NameShown();
                  Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
              });
    hand.then("cancel the cell",
              [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_TRUE(fs::exists(chosen)) << "nothing was saved";
    EXPECT_EQ(before.toStdString(), "CdTe");
    EXPECT_EQ(after.toStdString(), "CdTe") << "the layer's own material renamed it";
}

}  // namespace
