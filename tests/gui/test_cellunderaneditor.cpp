// The cell panel while editors are open above it, worked by hand on Qt's offscreen platform: what its layer
// buttons, "add layer" and blank slots do then, and that no edit in progress is lost or merged with another
// on the way. Every step is a click or a key on the widgets the front end made; the modal waits of the
// editors are answered by a hand that acts from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/navigation.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/errors.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/deffile.h"
#include "results/panelhandles.h"
#include "results/resultout.h"

namespace fs = std::filesystem;

namespace {

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

std::string Label(int panel, int control)
{
    auto* button = Field<QAbstractButton>(panel, control);
    return button ? button->text().toStdString() : std::string();
}

// Presses a key with the field in focus, as a user does.
void Press(int panel, int field, Qt::Key key)
{
    QWidget* f = Field(panel, field);
    ASSERT_NE(f, nullptr);
    f->setFocus();
    QTest::keyClick(f, key);
    Settle();
}

// Clicks the item of the navigation tree with this label, as a user picks an editor there.
void PickInTheTree(const QString& label)
{
    auto* tree = Field<QTreeWidget>(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE);
    ASSERT_NE(tree, nullptr);
    tree->expandAll();
    const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << label.toStdString() << " is not once in the tree";
    tree->scrollToItem(found.front());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
    Settle();
}

// Types a remark on a line of its own below what the remarks box holds: a click into it, Ctrl+End, Return.
void TypeARemark(QPlainTextEdit* box, const std::string& typed)
{
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QString::fromStdString(typed));
}

// The layer buttons of the cell panel a click would act on now, by their layer index.
std::vector<int> LiveLayerButtons()
{
    std::vector<int> live;
    for (int i = 0; i < MAX_LAYERS; ++i)
        if (Usable(PanelHandle(PanelId::cell), layercontrol(i))) live.push_back(i);
    return live;
}



class CellUnderAnEditor : public ShippedCellByHand<FrontEndTest> {
protected:
    std::string chosenFile;   // what the user picks in a file dialog

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = fs::exists(chosenFile) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
    }

    // "Set Problem" opens the cell panel; the hand, loaded with the steps, works inside its wait.
    static void WorkOnTheCell(Hand& hand)
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const PopupRequest& r : popups)
            if (r.kind != PopupKind::FileSelect) texts.push_back(r.title + ": " + r.message);
        return texts;
    }
};

// A new problem; its first layer being added gets a defect, and "Add a Defect 2" opens the defect editor.
// F1 brings the cell panel forward: its "add layer" (the button of the layer being added) and every other
// layer button take no click now, and a click on "add layer" opens nothing. "Open editors ..." and the tree's
// "Defect #2" go back to the defect editor, "Open editors ..." again and "Accept all" close every editor
// accepting. The cell then has the one layer, with both its defects, and "Save problem" writes them.
TEST_F(CellUnderAnEditor, AddLayerUnderAnOpenDefectEditorLosesNoDefect)
{
    const fs::path saved = dir / "def" / "built.def";
    std::vector<int> liveUnderTheDefect = {-1};
    std::string addLabel;
    int layersAfterTheClick = -1, stackAfterTheClick = -1;
    Hand hand;
    hand.then("start a new problem", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM); });
    hand.then("add the first layer",
              [] { return current_cell.numberOfLayers == 0 && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("add defect 1", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); });
    hand.then("accept defect 1", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); },
              [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
    hand.then("open \"Add a Defect 2\"",
              [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); });
    hand.then("press F1 in the defect editor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); },
              [] { Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, Qt::Key_F1); });
    hand.then("click \"add layer\"", [] { return GetActivePanel() == PanelHandle(PanelId::cell); },
              [&] {
                  liveUnderTheDefect = LiveLayerButtons();
                  addLabel = Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1);
                  Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1);
                  layersAfterTheClick = current_cell.numberOfLayers;
                  stackAfterTheClick = editorSession.servicenumber + 1;
              });
    hand.then("open the navigation", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); });
    hand.then("pick Defect #2", [] { return Usable(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_GO); },
              [] { PickInTheTree("Defect #2"); });
    hand.then("go to it",
              [] { return !Shown(PanelHandle(PanelId::bluebutton)) || Usable(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_GO); },
              [] {
                  if (Shown(PanelHandle(PanelId::bluebutton))) Click(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_GO);
              });
    hand.then("open the navigation again",
              [] { return !Shown(PanelHandle(PanelId::bluebutton)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); });
    hand.then("accept all", [] { return Usable(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_EXITACCEPT); },
              [] { Click(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_EXITACCEPT); });
    hand.then("save the problem",
              [] { return editorSession.servicenumber < 0 && Usable(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM); },
              [this, saved] {
                  chosenFile = saved.string();
                  Click(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM);
              });
    hand.then("accept the cell", [saved] { return fs::exists(saved) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    WorkOnTheCell(hand);

    EXPECT_EQ(addLabel, "add layer");
    EXPECT_TRUE(liveUnderTheDefect.empty()) << "a layer button takes clicks under the defect editor";
    EXPECT_EQ(layersAfterTheClick, 0);
    EXPECT_EQ(stackAfterTheClick, 2) << "the click on \"add layer\" opened an editor";
    for (const std::string& m : Messages()) EXPECT_EQ(m.find("A layer is added"), std::string::npos) << m;
    EXPECT_EQ(editorSession.servicenumber, -1);
    EXPECT_EQ(zonnecel.numberOfLayers, 1);
    EXPECT_EQ(zonnecel.layer[0].srhteller, 2) << "the layer lost its defects";
    ProblemDefinition read;
    ASSERT_EQ(lees_structuurfile(saved.string(), read), DEFFILE_READ_OK);
    EXPECT_EQ(read.set.cellParas.numberOfLayers, 1);
    EXPECT_EQ(read.set.cellParas.layer[0].srhteller, 2) << "the saved file lacks the defects";
}

// A new problem, then the shipped cell loaded again, as a user starts over; the absorber's first defect is
// being edited and F1 brings the cell panel forward. Every button of the cell panel is drawn as a click on it
// acts: the layer buttons (those that were empty places in the new problem among them), both contact buttons
// and the problem commands dimmed, all alike, and only "Open editors ..." live. A click on "left contact
// (back)" opens no contact editor over the open ones and a click on "Save problem" asks for no file. Once the
// editors are cancelled the contacts and "Save problem" are live again, and "left contact (back)" opens the
// contact editor.
TEST_F(CellUnderAnEditor, ContactsAndProblemCommandsWaitUnderAnOpenDefectEditor)
{
    const int cell = PanelHandle(PanelId::cell), contact = PanelHandle(PanelId::contact);
    const fs::path shipped = dir / "def" / "CdTe_SnO2_CdS_CdTe.def";
    std::vector<std::string> liveUnderTheDefect, liveAfter, drawnOtherwise;
    bool contactOpenedUnder = false, contactOpenedAfter = false;
    std::size_t asked = 0;
    // The cell panel's buttons drawn live, by their captions.
    auto live = [cell] {
        std::vector<std::string> names;
        for (int c : GetPanelControls(cell)) {
            auto* b = Field<QAbstractButton>(cell, c);
            if (b && b->isVisible() && b->isEnabled() && !qobject_cast<QCheckBox*>(b)) names.push_back(Label(cell, c));
        }
        return names;
    };
    // Dimmed buttons whose fill is not that of the dimmed "Set (accept)".
    auto otherwise = [cell] {
        std::vector<std::string> names;
        const QColor fill = Field(cell, PANEL_CELL_ACCEPT)->palette().color(QPalette::Disabled, QPalette::Button);
        for (int c : GetPanelControls(cell))
            if (auto* b = Field<QPushButton>(cell, c); b && b->isVisible() && !b->isEnabled() && !b->text().isEmpty() &&
                                                       b->palette().color(QPalette::Disabled, QPalette::Button) != fill)
                names.push_back(Label(cell, c));
        return names;
    };
    Hand hand;
    hand.then("start a new problem", [cell] { return Usable(cell, PANEL_CELL_NEWPROBLEM); },
              [cell] { Click(cell, PANEL_CELL_NEWPROBLEM); });
    hand.then("load the shipped cell", [cell] { return current_cell.numberOfLayers == 0 && Usable(cell, PANEL_CELL_LOADPROBLEM); },
              [this, cell, shipped] {
                  chosenFile = shipped.string();
                  Click(cell, PANEL_CELL_LOADPROBLEM);
                  chosenFile.clear();
              });
    hand.then("open the absorber", [cell] { return current_cell.numberOfLayers == 3 && Usable(cell, PANEL_CELL_LAYER1); },
              [cell] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("open its first defect", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); });
    hand.then("press F1 in the defect editor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET); },
              [] { Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, Qt::Key_F1); });
    hand.then("click \"left contact (back)\"", [cell] { return GetActivePanel() == cell; },
              [&, cell] {
                  liveUnderTheDefect = live();
                  drawnOtherwise = otherwise();
                  asked = popups.size();
                  Click(cell, PANEL_CELL_LEFTCONTACT);
              });
    hand.then("close a contact editor that came up", [] { return true; },
              [&, contact] {
                  contactOpenedUnder = Shown(contact);
                  if (contactOpenedUnder) Click(contact, PANEL_CONTACT_CANCEL);
              });
    hand.then("click \"Save problem\"", [contact] { return !Shown(contact); },
              [cell] { Click(cell, PANEL_CELL_SAVEPROBLEM); });
    hand.then("cancel the defect", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); },
              [&] {
                  for (std::size_t k = asked; k < popups.size(); ++k)
                      ADD_FAILURE() << "asked under the defect editor: " << popups[k].title << " " << popups[k].message;
                  Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL);
              });
    hand.then("cancel the layer", [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("click \"left contact (back)\" again", [cell] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(cell, PANEL_CELL_LEFTCONTACT); },
              [&, cell] {
                  liveAfter = live();
                  Click(cell, PANEL_CELL_LEFTCONTACT);
              });
    hand.then("cancel the contact", [contact] { return Usable(contact, PANEL_CONTACT_CANCEL); },
              [&, contact] {
                  contactOpenedAfter = true;
                  Click(contact, PANEL_CONTACT_CANCEL);
              });
    hand.then("cancel the cell", [cell, contact] { return !Shown(contact) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    EXPECT_EQ(liveUnderTheDefect, std::vector<std::string>{"Open editors ..."});
    EXPECT_TRUE(drawnOtherwise.empty()) << drawnOtherwise.front() << " is drawn otherwise than the other dimmed buttons";
    EXPECT_FALSE(contactOpenedUnder) << "the contact editor opened over the layer and defect editors";
    for (const char* name : {"left contact (back)", "right contact (front)", "Save problem", "Load problem", "New problem"})
        EXPECT_NE(std::find(liveAfter.begin(), liveAfter.end(), name), liveAfter.end()) << name << " stayed dimmed";
    EXPECT_TRUE(contactOpenedAfter);
    EXPECT_EQ(editorSession.servicenumber, -1);
}

// The remarks box is the user's notebook for the problem: a remark typed into it (keys on the box, below the
// shipped cell's remarks) is still there after "New problem", beside the shipped remarks, while the identity
// boxes name the new problem; the new cell, given a layer as "add layer" offers it and saved with "Save
// problem", carries the typed remark in its file.
TEST_F(CellUnderAnEditor, RemarksTypedBeforeANewProblemAreStillThereAfterwards)
{
    const int cell = PanelHandle(PanelId::cell);
    const fs::path saved = dir / "def" / "fresh.def";
    const std::string shippedRemark = "Thin-film CdTe solar cell";
    const std::string typed = "try a thinner buffer next";
    std::string before, after, problem;
    auto remarks = [cell] {
        auto* box = Field<QPlainTextEdit>(cell, PANEL_CELL_USERREMARKS);
        return box ? box->toPlainText().toStdString() : std::string("(no box)");
    };
    Hand hand;
    hand.then("type a remark at the end of the remarks box", [cell] { return Usable(cell, PANEL_CELL_USERREMARKS); },
              [&, cell] {
                  TypeARemark(Field<QPlainTextEdit>(cell, PANEL_CELL_USERREMARKS), typed);
                  Settle();
                  before = remarks();
              });
    hand.then("start a new problem", [cell] { return Usable(cell, PANEL_CELL_NEWPROBLEM); },
              [cell] { Click(cell, PANEL_CELL_NEWPROBLEM); });
    // What New problem left is read before the next click: the click above may return only after the
    // hand's later steps have run inside a wait it started.
    hand.then("add a layer", [cell] { return current_cell.numberOfLayers == 0 && Usable(cell, PANEL_CELL_LAYER1); },
              [&, cell] {
                  after = remarks();
                  GetTextBoxLine(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, 0, &problem);
                  Click(cell, PANEL_CELL_LAYER1);
              });
    hand.then("add it as it is offered", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    hand.then("save the problem",
              [cell] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(cell, PANEL_CELL_SAVEPROBLEM); },
              [this, cell, saved] {
                  chosenFile = saved.string();
                  Click(cell, PANEL_CELL_SAVEPROBLEM);
              });
    hand.then("cancel the cell", [cell, saved] { return fs::exists(saved) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    EXPECT_NE(before.find(shippedRemark), std::string::npos) << before;
    EXPECT_NE(before.find(typed), std::string::npos) << "the keys did not reach the remarks box: " << before;
    EXPECT_EQ(after, before) << "New problem changed the remarks box";
    EXPECT_EQ(problem, "Problem file: new problem");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_NE(Bytes(saved).find(typed), std::string::npos) << "the typed remark is not in the new cell's file";
}

// Tab leaves the remarks box as it leaves every other control: from a remark just typed, Tab after Tab moves
// the focus on until it reaches Set and "Save problem", and the remark holds no tab character; Ctrl+Tab types
// one where a person wants it. Space on "Save problem" then writes the remark as it was typed.
TEST_F(CellUnderAnEditor, TabLeavesTheRemarksBoxAndReachesTheButtons)
{
    const int cell = PanelHandle(PanelId::cell);
    const fs::path saved = dir / "def" / "remarked.def";
    const std::string typed = "try a buffer of 50 nm next";
    int tabsToSet = -1, tabsToSave = -1;
    std::string afterTabs, afterCtrlTab;
    Hand hand;
    hand.then("type a remark, then Tab on to Set and to Save problem", [cell] { return Usable(cell, PANEL_CELL_USERREMARKS); },
              [&, cell] {
                  auto* box = Field<QPlainTextEdit>(cell, PANEL_CELL_USERREMARKS);
                  TypeARemark(box, typed);
                  // Ctrl+Tab types a tab; Backspace takes it away again.
                  QTest::keyClick(box, Qt::Key_Tab, Qt::ControlModifier);
                  afterCtrlTab = box->toPlainText().toStdString();
                  QTest::keyClick(box, Qt::Key_Backspace);
                  Settle();
                  QWidget* window = box->window();
                  QWidget* at = box;
                  for (int i = 1; i <= 80 && (tabsToSet < 0 || tabsToSave < 0); ++i) {
                      QTest::keyClick(at, Qt::Key_Tab);
                      Settle();
                      at = window->focusWidget();
                      if (at == nullptr) break;
                      if (at == Field(cell, PANEL_CELL_ACCEPT) && tabsToSet < 0) tabsToSet = i;
                      if (at == Field(cell, PANEL_CELL_SAVEPROBLEM) && tabsToSave < 0) tabsToSave = i;
                  }
                  afterTabs = box->toPlainText().toStdString();
                  if (at == Field(cell, PANEL_CELL_SAVEPROBLEM)) {
                      chosenFile = saved.string();
                      QTest::keyClick(at, Qt::Key_Space);
                  }
              });
    hand.then("cancel the cell", [cell, saved] { return fs::exists(saved) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    EXPECT_GT(tabsToSet, 0) << "Tab never reached Set";
    EXPECT_GT(tabsToSave, 0) << "Tab never reached Save problem";
    EXPECT_NE(afterCtrlTab.find(typed + "\t"), std::string::npos) << "Ctrl+Tab typed no tab: " << afterCtrlTab;
    // The remark's line is what was typed: no tab after it (the shipped remarks hold a tab of their own).
    const std::size_t typedAt = afterTabs.find("\n" + typed);
    ASSERT_NE(typedAt, std::string::npos) << afterTabs;
    EXPECT_EQ(afterTabs.substr(typedAt + 1, afterTabs.find('\n', typedAt + 1) - typedAt - 1), typed)
        << "Tab typed into the remark: " << afterTabs;
    ASSERT_TRUE(fs::exists(saved));
    const std::string file = Bytes(saved);
    const std::size_t at = file.find(typed);
    ASSERT_NE(at, std::string::npos) << "the typed remark is not in the saved file";
    const std::size_t begin = file.rfind('\n', at) + 1, end = file.find('\n', at);
    const std::string line = file.substr(begin, end - begin);
    EXPECT_EQ(line.substr(line.size() - typed.size()), typed) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
}

// The absorber (CdTe) is being edited: a second defect added and accepted, a new thickness typed. A click on
// the CdS button of the cell panel opens CdS's editor above it; its Cancel brings CdTe back as it was left,
// with both defects on its buttons and the thickness typed, and CdTe's Accept puts exactly that into the cell.
// CdS stays as it was.
TEST_F(CellUnderAnEditor, AnotherLayerOpenedAboveAnOpenOneLeavesItsEditWhole)
{
    ASSERT_EQ(zonnecel.layer[0].srhteller, 1);
    const LayerParameters cds = zonnecel.layer[1];
    const double thickness = zonnecel.layer[0].material.thickness;
    std::string nameAbove, nameBack, defect2Back, defect3Back;
    double thicknessBack = 0;
    int openAbove = 0;
    Hand hand;
    hand.then("open CdTe", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("add a second defect", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); });
    hand.then("accept it", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); },
              [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
    hand.then("type a new thickness",
              [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
              [thickness] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
    hand.then("click CdS on the cell panel", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER2); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER2); });
    hand.then("cancel CdS", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [&] {
                  GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME, &nameAbove);
                  openAbove = editorSession.servicenumber + 1;
                  Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
              });
    hand.then("accept CdTe",
              [] { return editorSession.servicenumber == 0 && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
              [&] {
                  GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME, &nameBack);
                  GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, &thicknessBack);
                  defect2Back = Label(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2);
                  defect3Back = Label(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT3);
                  Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
              });
    hand.then("accept the cell",
              [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    WorkOnTheCell(hand);

    EXPECT_EQ(nameAbove, "CdS");
    EXPECT_EQ(openAbove, 2) << "CdS did not open above CdTe";
    EXPECT_EQ(nameBack, "CdTe");
    EXPECT_NE(defect2Back.find("Edit"), std::string::npos) << defect2Back;
    EXPECT_NE(defect3Back.find("Add"), std::string::npos) << defect3Back;
    EXPECT_DOUBLE_EQ(thicknessBack, thickness / 2);
    EXPECT_EQ(zonnecel.numberOfLayers, 3);
    EXPECT_EQ(zonnecel.layer[0].name, "CdTe");
    EXPECT_EQ(zonnecel.layer[0].srhteller, 2);
    EXPECT_NEAR(zonnecel.layer[0].material.thickness, thickness / 2, thickness * 1e-9);
    EXPECT_EQ(zonnecel.layer[1].name, "CdS");
    EXPECT_EQ(zonnecel.layer[1].srhteller, cds.srhteller);
    EXPECT_DOUBLE_EQ(zonnecel.layer[1].material.thickness, cds.material.thickness);
}

// A cell built in the editors gives the numbers of its own saved file. The shipped cell gets, by hand, a second
// defect in the absorber (its density and level typed on the defect panel), the absorber a new thickness, and
// "add layer" a layer at the back as it is offered (its donors and acceptors equal, so that no doping type
// puts the flat-band back contact anywhere); it is accepted and run (I-V and C-V, a single shot). "Save
// problem" writes it, "Load problem" reads the file back and the cell is accepted again: the same run prints
// the same numbers, digit for digit, in the result files' own format.
TEST_F(CellUnderAnEditor, ACellBuiltInTheEditorsRunsAsItsSavedFile)
{
    const fs::path saved = dir / "def" / "edited.def";
    const double thickness = zonnecel.layer[0].material.thickness;
    auto run = [] {
        auto* iv = Field<QAbstractButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON);
        auto* cv = Field<QAbstractButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_CV_ON);
        if (iv && !iv->isChecked()) Click(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON);
        if (cv && !cv->isChecked()) Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CV_ON);
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        Settle();
        if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
        Settle();
        std::vector<std::string> printed;
        if (pointer_naar_huidige == nullptr) return printed;
        const DataListElement& e = *pointer_naar_huidige;
        for (const std::vector<double>* curve : {&e.iv_as, &e.ivcurrent, &e.ivleftcontact, &e.ivrightcontact, &e.cv_as,
                                                 &e.cvcap, &e.cvcon})
            for (double v : *curve) printed.push_back(ResultNumber("%f[w16p8e2]", v));
        return printed;
    };

    Hand build;
    build.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
               [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    build.then("add a second defect", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); },
               [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); });
    build.then("type its level", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET); },
               [] { Type(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, "0.3"); });
    build.then("type its density", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA); },
               [] { Type(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA, "3e14"); });
    build.then("accept the defect", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); },
               [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
    build.then("type the thickness",
               [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
               [thickness] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, QString::number(thickness * 0.75)); });
    build.then("accept the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
               [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    build.then("add a layer at the back",
               [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER4); },
               [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER4); });
    build.then("add it as it is offered", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
               [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    build.then("accept the cell",
               [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
               [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    WorkOnTheCell(build);
    ASSERT_EQ(zonnecel.numberOfLayers, 4);
    ASSERT_EQ(zonnecel.layer[0].srhteller, 2);
    const std::vector<std::string> built = run();
    ASSERT_FALSE(built.empty()) << "the run of the built cell printed nothing";

    Hand again;
    again.then("save the problem", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM); },
               [this, saved] {
                   chosenFile = saved.string();
                   Click(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM);
               });
    again.then("load it", [saved] { return fs::exists(saved) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
               [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); });
    again.then("accept the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
               [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    WorkOnTheCell(again);
    ASSERT_EQ(zonnecel.layer[0].srhteller, 2);
    const std::vector<std::string> reloaded = run();
    ASSERT_EQ(reloaded.size(), built.size());
    int differ = 0;
    for (std::size_t k = 0; k < built.size(); ++k)
        if (built[k] != reloaded[k] && ++differ <= 10) ADD_FAILURE() << "number " << k << ": " << built[k] << " then " << reloaded[k];
    EXPECT_EQ(differ, 0) << "of " << built.size() << " numbers";
}

}  // namespace
