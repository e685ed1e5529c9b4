// What the panels behind a dialog show and take, the Tab cycle of the layer editor and the names the list of
// open editors gives, worked by hand on Qt's offscreen platform with the program's own panels and the shipped
// CdTe cell. Every step is a click or a key on the widgets the front end made; the modal waits are answered
// by a hand that acts from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/navigation.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

// The control's caption as the user reads it: the text on a button or beside a box, else its label.
std::string Caption(int panel, int control)
{
    if (auto* b = Field<QAbstractButton>(panel, control); b && !b->text().isEmpty()) return b->text().toStdString();
    std::string label;
    GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &label);
    return label.empty() ? "control " + std::to_string(control) : label;
}

// The controls of the panel whose fields are drawn live (shown and enabled), by caption. Graphs look alike
// either way (their clicks are held back), texts and indicators take no input.
std::vector<std::string> DrawnLive(int panel)
{
    std::vector<std::string> live;
    for (int c : GetPanelControls(panel)) {
        if (GetCtrlKind(panel, c) == CtrlKind::Graph) continue;
        QWidget* f = Field(panel, c);
        if (f && f->isVisible() && f->isEnabled() && f->focusPolicy() != Qt::NoFocus) live.push_back(Caption(panel, c));
    }
    return live;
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

// Every label of the navigation tree, at every depth.
std::vector<std::string> TreeLabels()
{
    std::vector<std::string> labels;
    auto* tree = Field<QTreeWidget>(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE);
    if (!tree) return labels;
    std::vector<QTreeWidgetItem*> open;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) open.push_back(tree->topLevelItem(i));
    while (!open.empty()) {
        QTreeWidgetItem* item = open.back();
        open.pop_back();
        labels.push_back(item->text(0).toStdString());
        for (int i = item->childCount() - 1; i >= 0; --i) open.push_back(item->child(i));
    }
    return labels;
}

template <class W>
W* VisibleTopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) return d;
    return nullptr;
}

class BehindAndFocus : public ShippedCellByHand<FrontEndTest> {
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

    void TearDown() override
    {
        gui::SetPrintAsksOffscreen(false);
        ShippedCellByHand<FrontEndTest>::TearDown();
    }

    // "Set Problem" opens the cell panel; the hand, loaded with the steps, works inside its wait.
    static void WorkOnTheCell(Hand& hand)
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }

    // The shipped cell in equilibrium, on a single shot without sweeps: the energy bands panel comes up.
    static void ShowTheEnergyBands()
    {
        const int a = PanelHandle(PanelId::actie);
        for (int c : {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
            if (auto* box = Field<QAbstractButton>(a, c); box && box->isChecked()) Click(a, c);
        Click(a, PANEL_ACTIE_SINGLESHOT);
        Settle();
        ASSERT_TRUE(Shown(PanelHandle(PanelId::eb))) << "the single shot showed no energy bands";
    }
};

// The energy bands' "Print" opens the print dialog. Under it the panel is drawn dimmed, every control alike,
// and a click on it does nothing: "Scale ..." opens no scaling dialog and a right click on "Print" no legend.
// Once the dialog is cancelled (Esc), the panel is drawn live again and "Scale ..." takes clicks.
TEST_F(BehindAndFocus, ThePanelBehindThePrintDialogIsDimmedAndTakesNoClick)
{
    ShowTheEnergyBands();
    if (HasFatalFailure()) return;
    const int eb = PanelHandle(PanelId::eb);
    gui::SetPrintAsksOffscreen(true);
    const std::vector<std::string> liveBefore = DrawnLive(eb);
    std::vector<std::string> liveUnder = {"(the print dialog never showed)"};
    QImage drawnUnder;
    bool scaleOpened = false, legendOpened = false;
    // A dialog left open would hold the test forever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = VisibleTopLevel<QPrintDialog>()) d->reject();
    });
    guard.start(60000);
    Hand hand;
    hand.then("look under the print dialog", [] { return VisibleTopLevel<QPrintDialog>() != nullptr; },
              [&, eb] {
                  Settle();
                  liveUnder = DrawnLive(eb);
                  drawnUnder = gui::PanelContentOf(eb)->grab().toImage();
              });
    hand.then("click \"Scale ...\" behind it", [] { return true; },
              [eb] { QTest::mouseClick(Field(eb, PANEL_EB_SCALEBANDS), Qt::LeftButton); });
    hand.then("close a scaling dialog that came up", [] { return true; },
              [&] {
                  scaleOpened = Shown(PanelHandle(PanelId::scale));
                  if (scaleOpened) Click(PanelHandle(PanelId::scale), PANEL_SCALE_CANCEL);
              });
    hand.then("right-click \"Print\" behind it", [] { return !Shown(PanelHandle(PanelId::scale)); },
              [eb] { QTest::mouseClick(Field(eb, PANEL_EB_PRINT), Qt::RightButton); });
    hand.then("close a legend that came up", [] { return true; },
              [&] {
                  legendOpened = Shown(PanelHandle(PanelId::legend));
                  if (legendOpened) Click(PanelHandle(PanelId::legend), PANEL_LEGEND_CLOSE);
              });
    hand.then("cancel the print dialog",
              [] { return !Shown(PanelHandle(PanelId::legend)) && VisibleTopLevel<QPrintDialog>() != nullptr; },
              [] { QTest::keyClick(VisibleTopLevel<QPrintDialog>(), Qt::Key_Escape); });
    Click(eb, PANEL_EB_PRINT);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_FALSE(liveBefore.empty());
    for (const std::string& c : liveUnder) ADD_FAILURE() << "under the print dialog \"" << c << "\" is drawn live";
    EXPECT_FALSE(scaleOpened) << "a click on \"Scale ...\" behind the print dialog opened the scaling dialog";
    EXPECT_FALSE(legendOpened) << "a right click on \"Print\" behind the print dialog opened the legend";
    EXPECT_EQ(DrawnLive(eb), liveBefore) << "the panel is not live again after the print dialog";
    EXPECT_NE(gui::PanelContentOf(eb)->grab().toImage(), drawnUnder) << "the panel under the dialog looked live";
    for (const PopupRequest& r : popups) ADD_FAILURE() << "a message: " << r.title << ": " << r.message;
}

// "Scale ..." of the energy bands installs the scaling dialog. While it is up the energy bands panel and the
// action panel are drawn dimmed, each control alike, as they take no click; its Cancel makes them live again.
TEST_F(BehindAndFocus, APanelUnderTheScalingDialogIsDrawnDimmed)
{
    ShowTheEnergyBands();
    if (HasFatalFailure()) return;
    const int eb = PanelHandle(PanelId::eb), scale = PanelHandle(PanelId::scale);
    const std::vector<std::string> liveBefore = DrawnLive(eb);
    std::vector<std::string> liveUnder = {"(the scaling dialog never showed)"}, liveInTheDialog;
    Hand hand;
    hand.then("look under the scaling dialog", [scale] { return Usable(scale, PANEL_SCALE_CANCEL); },
              [&, eb, scale] {
                  liveUnder = DrawnLive(eb);
                  liveInTheDialog = DrawnLive(scale);
                  Click(scale, PANEL_SCALE_CANCEL);
              });
    Click(eb, PANEL_EB_SCALEBANDS);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_FALSE(liveBefore.empty());
    for (const std::string& c : liveUnder) ADD_FAILURE() << "under the scaling dialog \"" << c << "\" is drawn live";
    EXPECT_FALSE(liveInTheDialog.empty()) << "the scaling dialog itself is drawn dimmed";
    EXPECT_FALSE(Shown(scale));
    EXPECT_EQ(DrawnLive(eb), liveBefore) << "the panel is not live again after the scaling dialog";
}

// The absorber's editor alone is open and F1 brings the cell panel forward. "Load problem", "New problem" and
// "Save problem" are drawn dimmed, and a click on "Save problem" does nothing: no file is asked for or written,
// the editor stays open. Once the layer editor is cancelled all three are live, and "Save problem" saves.
TEST_F(BehindAndFocus, ProblemCommandsWaitUnderALayerEditorAlone)
{
    const int cell = PanelHandle(PanelId::cell);
    const fs::path midEdit = dir / "def" / "midedit.def", after = dir / "def" / "after.def";
    const std::vector<int> commands = {PANEL_CELL_LOADPROBLEM, PANEL_CELL_NEWPROBLEM, PANEL_CELL_SAVEPROBLEM};
    std::vector<std::string> liveUnder = {"(the layer editor never opened)"}, liveAfter;
    int layersUnder = -1, editorsUnder = -1;
    std::size_t asked = 0, askedUnder = 0;
    Hand hand;
    hand.then("open the absorber", [cell] { return Usable(cell, PANEL_CELL_LAYER1); },
              [cell] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("press F1 in the layer editor", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
              [] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, Qt::Key_F1); });
    hand.then("click Save problem", [cell] { return GetActivePanel() == cell; },
              [&, cell] {
                  liveUnder.clear();
                  for (int c : commands)
                      if (Field(cell, c)->isEnabled()) liveUnder.push_back(Caption(cell, c));
                  asked = popups.size();
                  chosenFile = midEdit.string();
                  Click(cell, PANEL_CELL_SAVEPROBLEM);
                  chosenFile.clear();
                  askedUnder = popups.size() - asked;
                  layersUnder = current_cell.numberOfLayers;
                  editorsUnder = editorSession.servicenumber + 1;
              });
    hand.then("cancel the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("save the problem", [cell] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(cell, PANEL_CELL_SAVEPROBLEM); },
              [&, cell] {
                  for (int c : commands)
                      if (Field(cell, c)->isEnabled()) liveAfter.push_back(Caption(cell, c));
                  chosenFile = after.string();
                  Click(cell, PANEL_CELL_SAVEPROBLEM);
              });
    hand.then("cancel the cell", [cell, after] { return fs::exists(after) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    for (const std::string& c : liveUnder) ADD_FAILURE() << "under the layer editor \"" << c << "\" is drawn live";
    EXPECT_EQ(askedUnder, 0u) << "a click asked for a file under the layer editor";
    EXPECT_FALSE(fs::exists(midEdit)) << "\"Save problem\" saved while the layer was being edited";
    EXPECT_EQ(layersUnder, 3);
    EXPECT_EQ(editorsUnder, 1) << "a click under the layer editor closed or opened an editor";
    EXPECT_EQ(liveAfter.size(), commands.size()) << "the problem commands stayed dimmed";
    EXPECT_TRUE(fs::exists(after)) << "\"Save problem\" did not save once the editor was closed";
}

// In the absorber's editor the name field has the focus; Tab goes round the editor's controls and back to it.
// At every stop the focus is on a control of the editor that shows it: the control looks otherwise with the
// focus than without it. None holds the focus where it does not show (a frame round the controls), and none
// keeps Tab for itself (a defect summary).
TEST_F(BehindAndFocus, EveryStopOfTheLayerEditorsTabCycleShowsTheFocus)
{
    const int layer = PanelHandle(PanelId::layerdef);
    std::vector<std::string> stops, unseen;
    bool round = false;
    Hand hand;
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("tab round the editor", [layer] { return Usable(layer, PANEL_LAYERDEF_NAME); },
              [&, layer] {
                  QWidget* name = Field(layer, PANEL_LAYERDEF_NAME);
                  QTest::mouseClick(name, Qt::LeftButton);
                  Settle();
                  // The control of this panel a widget is the field of, or -1.
                  auto controlOf = [layer](QWidget* w) {
                      for (int c : GetPanelControls(layer))
                          if (w && Field(layer, c) == w) return c;
                      return -1;
                  };
                  for (int k = 0; k < 200 && !round; ++k) {
                      QWidget* at = QApplication::focusWidget();
                      const int control = controlOf(at);
                      stops.push_back(control < 0 ? std::string("a ") + (at ? at->metaObject()->className() : "nothing")
                                                  : Caption(layer, control));
                      if (control < 0) {
                          unseen.push_back(stops.back() + " (no control of the editor)");
                          break;
                      }
                      const QImage with = at->grab().toImage();
                      QTest::keyClick(at, Qt::Key_Tab);
                      Settle();
                      if (QApplication::focusWidget() == at) {
                          unseen.push_back(stops.back() + " keeps Tab for itself");
                          break;
                      }
                      if (at->grab().toImage() == with) unseen.push_back(stops.back());
                      round = QApplication::focusWidget() == name;
                  }
                  Click(layer, PANEL_LAYERDEF_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    std::string cycle;
    for (const std::string& s : stops) cycle += "[" + s + "] ";
    EXPECT_TRUE(round) << "Tab did not come back to the name field: " << cycle;
    for (const std::string& s : unseen) ADD_FAILURE() << "a Tab stop where the focus does not show: " << s;
    // The cycle reaches the defects, their summary and the buttons at the bottom.
    for (const char* caption : {"Accept", "Cancel"})
        EXPECT_NE(cycle.find(std::string("[") + caption + "]"), std::string::npos) << caption << " is no stop: " << cycle;
}

// A new problem; "add layer" opens the editor of a layer being added, and "Open editors ..." lists it with its
// name, "New layer 1: layer 1". Two layers accepted, the interface between them opened: the list names it
// after its layers, as its editor does, "Interface 1/2: layer 1 / layer 2".
TEST_F(BehindAndFocus, OpenEditorsListsNewLayersAndInterfacesByName)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef),
              ifac = PanelHandle(PanelId::ifac), nav = PanelHandle(PanelId::bluebutton);
    std::vector<std::string> listedForTheLayer, listedForTheInterface;
    std::string interfaceShown;
    Hand hand;
    hand.then("start a new problem", [cell] { return Usable(cell, PANEL_CELL_NEWPROBLEM); },
              [cell] { Click(cell, PANEL_CELL_NEWPROBLEM); });
    hand.then("add a layer", [cell] { return current_cell.numberOfLayers == 0 && Usable(cell, PANEL_CELL_LAYER1); },
              [cell] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("press F1 in its editor", [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESS); },
              [layer] { Press(layer, PANEL_LAYERDEF_THICKNESS, Qt::Key_F1); });
    hand.then("open the list of editors", [cell] { return GetActivePanel() == cell && Usable(cell, PANEL_CELL_BLUEBUTTON); },
              [cell] { Click(cell, PANEL_CELL_BLUEBUTTON); });
    hand.then("go back to the layer", [nav] { return Usable(nav, PANEL_BLUEBUTTON_GO); },
              [&, nav] {
                  listedForTheLayer = TreeLabels();
                  Click(nav, PANEL_BLUEBUTTON_GO);
              });
    hand.then("accept the first layer", [nav, layer] { return !Shown(nav) && Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    hand.then("add a second layer", [cell] { return current_cell.numberOfLayers == 1 && Usable(cell, PANEL_CELL_LAYER2); },
              [cell] { Click(cell, PANEL_CELL_LAYER2); });
    hand.then("accept it", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    hand.then("open the interface", [cell] { return current_cell.numberOfLayers == 2 && Usable(cell, PANEL_CELL_INTERFACE1); },
              [cell] { Click(cell, PANEL_CELL_INTERFACE1); });
    hand.then("press F1 in its editor", [ifac] { return Usable(ifac, PANEL_IF_NAME); },
              [&, ifac] {
                  GetCtrlVal(ifac, PANEL_IF_NAME, &interfaceShown);
                  Press(ifac, PANEL_IF_NAME, Qt::Key_F1);
              });
    hand.then("open the list of editors again", [cell] { return GetActivePanel() == cell && Usable(cell, PANEL_CELL_BLUEBUTTON); },
              [cell] { Click(cell, PANEL_CELL_BLUEBUTTON); });
    hand.then("cancel all", [nav] { return Usable(nav, PANEL_BLUEBUTTON_EXITCANCEL); },
              [&, nav] {
                  listedForTheInterface = TreeLabels();
                  Click(nav, PANEL_BLUEBUTTON_EXITCANCEL);
              });
    hand.then("cancel the cell", [cell, nav, ifac] { return !Shown(nav) && !Shown(ifac) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    EXPECT_EQ(listedForTheLayer, std::vector<std::string>{"New layer 1: layer 1"});
    EXPECT_EQ(interfaceShown, "layer 1 / layer 2");
    EXPECT_EQ(listedForTheInterface, std::vector<std::string>{"Interface 1/2: layer 1 / layer 2"});
    EXPECT_EQ(editorSession.servicenumber, -1);
}

}  // namespace
