// Things of the editors and of the action panels that a person reaches only by hand, on Qt's offscreen
// platform with the program's own panels and the shipped CdTe cell: the contact's filter-file dialog, the
// defect summaries that follow a mobility, the action-list and initial-state files saved and loaded from
// their buttons (and read again by a headless run), and the function keys that bring the cell panel and
// the editor below to the front. Every step is a click or keys on the widgets the front end made; the
// modal waits of the editors are answered by a hand that acts from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/startup.h"
#include "editors/navigation.h"
#include "frontend_fixture.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "hand.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

// Puts a switch on or off from the keyboard, as far as it is not so already: focus on it and Space.
void SetSwitch(int panel, int control, bool on)
{
    auto* box = qobject_cast<QAbstractButton*>(Field(panel, control));
    ASSERT_NE(box, nullptr);
    if (box->isChecked() == on) return;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    Settle();
    ASSERT_EQ(box->isChecked(), on);
}

double Value(int panel, int control)
{
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

std::string Text(int panel, int control)
{
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}

// The key lines of a settings file ("key : value"), without its comment header; only those whose key
// begins with `prefix` when one is given.
std::vector<std::string> KeyLines(const fs::path& file, const std::string& prefix = "")
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '>' || line.find(" :") == std::string::npos) continue;
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// Runs the built program headless (Qt's offscreen platform: nobody sees it, nothing waits) on a script in
// `folder`; true when it ended by itself.
bool RunHeadless(const fs::path& folder, const std::string& script)
{
    const fs::path file = folder / "headless.script";
    std::ofstream(file) << script;
    const std::string command = "cd '" + folder.string() + "' && env QT_QPA_PLATFORM=offscreen timeout -k 5 60 '" +
                                (fs::path(VORNA_BINARY_DIR) / "vorna").string() + "' '" + file.string() +
                                "' > headless.out 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) != 124 && WEXITSTATUS(status) != 137;
}

class ByHand : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;
    std::string chosenFile;   // what the user picks or types in a file dialog (empty: cancel)

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results", "filter", "generation", "script"});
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
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        StartWithTheShippedCell();
        if (HasFatalFailure()) return;
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
    }

    // Presses a key in the field, as a user does with the field in focus.
    static void Press(int panel, int field, Qt::Key key)
    {
        QWidget* f = Field(panel, field);
        ASSERT_NE(f, nullptr);
        f->setFocus();
        QTest::keyClick(f, key);
        Settle();
    }
    // Clicks a save button whose file begins with comment lines: the comment dialog is taken as offered.
    static void SaveWithComment(int panel, int control)
    {
        Hand hand;
        hand.then("take the comment as offered", [] { return Usable(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); },
                  [] { Click(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); });
        Click(panel, control);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }

    // Loads the hand with the steps that pick `filter` as a contact's filter file: the contact (`side`, opened
    // with the cell panel's `contactButton`) opened, its filter switched on and taken from a file, and the
    // file picked with Browse.
    void PickAFilterFile(Hand& hand, const std::string& side, int contactButton, const fs::path& filter)
    {
        hand.then("open the " + side + " contact", [contactButton] { return Usable(PanelHandle(PanelId::cell), contactButton); },
                  [contactButton] { Click(PanelHandle(PanelId::cell), contactButton); });
        hand.then("switch the filter on", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTER); },
                  [] { SetSwitch(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTER, true); });
        hand.then("take the filter from a file", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFROMVALUE); },
                  [] { SetSwitch(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFROMVALUE, false); });
        hand.then("browse and pick the filter", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE); },
                  [this, filter] {
                      chosenFile = filter.string();
                      Click(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE);
                  });
    }

    // Opens the cell panel with "Set Problem"; the hand, loaded with the steps, works inside its wait.
    static void WorkOnTheCell(Hand& hand)
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }
};

// The contact panel's Browse opens the file dialog on the program folder's filter folder with the filter
// files' pattern and its title; a filter file picked there shows in the field, a name typed for a file that
// does not exist leaves the field as it was.
TEST_F(ByHand, TheContactsBrowseOpensTheFilterDialog)
{
    const fs::path filter = dir / "filter" / "glass.ftr";
    std::ofstream(filter) << "400\t0.9\n800\t0.9\n";
    std::string afterChoice, afterTyped;
    Hand hand;
    PickAFilterFile(hand, "left", PANEL_CELL_LEFTCONTACT, filter);
    hand.then("browse and type a missing file", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE); },
              [this, &afterChoice] {
                  afterChoice = Text(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFILE);
                  chosenFile = (dir / "filter" / "missing.ftr").string();
                  Click(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERBROWSE);
              });
    hand.then("cancel the contact", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL); },
              [&afterTyped] {
                  afterTyped = Text(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFILE);
                  Click(PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::contact)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    std::vector<PopupRequest> dialogs;
    for (const PopupRequest& r : popups)
        if (r.kind == PopupKind::FileSelect) dialogs.push_back(r);
    ASSERT_EQ(dialogs.size(), 2u) << "each click on Browse opens the dialog once";
    for (const PopupRequest& r : dialogs) {
        EXPECT_EQ(r.title, "Select a Filter File");
        EXPECT_EQ(r.defaultFileSpec, "*.ftr");
        EXPECT_EQ(fs::path(r.defaultDirectory), dir / "filter");
    }
    EXPECT_EQ(afterChoice, filter.string());
    EXPECT_EQ(afterTyped, filter.string()) << "a typed name of a missing file is a cancel";
}

// A filter file whose name holds a word that ends a section of the definition file (it would cut the
// front contact when the cell is saved) is refused when the contact is accepted: the contact keeps the
// filter it had.
TEST_F(ByHand, AFilterFileNamedWithASectionWordIsRefusedAndTheContactKeepsItsFilter)
{
    const fs::path filter = dir / "filter" / "x working point.ftr";
    std::ofstream(filter) << "400\t0.9\n800\t0.9\n";
    const ContactParameters before = zonnecel.rightContact;
    const int refusals = InputRefusals();
    Hand hand;
    PickAFilterFile(hand, "right", PANEL_CELL_RIGHTCONTACT, filter);
    hand.then("accept the contact", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_OK); },
              [] { Click(PanelHandle(PanelId::contact), PANEL_CONTACT_OK); });
    hand.then("accept the cell", [] { return !Shown(PanelHandle(PanelId::contact)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    WorkOnTheCell(hand);
    EXPECT_EQ(InputRefusals(), refusals + 1);
    EXPECT_EQ(zonnecel.rightContact.filterfile, before.filterfile);
    EXPECT_EQ(zonnecel.rightContact.filterOn, before.filterOn);
    EXPECT_EQ(zonnecel.rightContact.wavelengthIndependent, before.wavelengthIndependent);
}

// The diffusion length of a defect alone is sqrt(Vt mu tau): typing the electron mobility a hundred times
// larger in the layer editor makes the summary's Ln ten times longer, and its lifetime stays.
TEST_F(ByHand, AMobilityTypedInTheLayerEditorLengthensTheSummarysDiffusionLength)
{
    ASSERT_GE(zonnecel.layer[0].srhteller, 1);
    const double mu = zonnecel.layer[0].material.mu_n.valueA;
    ASSERT_GT(mu, 0.0);
    std::string before, after;
    Hand hand;
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("type a hundred times the electron mobility", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_MUNA); },
              [mu, &before] {
                  before = Text(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARY1);
                  Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_MUNA, QString::number(100 * mu));
              });
    hand.then("cancel the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [&after] {
                  after = Text(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARY1);
                  Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    // "Ln = x µm" (or a range "Ln = x - y µm") and "tau_n = x ns" on the summary's last two lines.
    const auto number = [](const std::string& text, const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString(key) + " = *([-+0-9.eE]+)").match(QString::fromLatin1(text.c_str()));
        return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
    };
    const double Ln0 = number(before, "Ln"), Ln1 = number(after, "Ln");
    ASSERT_TRUE(std::isfinite(Ln0) && Ln0 > 0) << before;
    ASSERT_TRUE(std::isfinite(Ln1)) << after;
    // The summary shows two digits: the ratio holds to their rounding.
    EXPECT_NEAR(Ln1 / Ln0, 10.0, 10.0 * 0.06) << before << "\n--\n" << after;
    EXPECT_DOUBLE_EQ(number(after, "tau_n"), number(before, "tau_n"));
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.mu_n.valueA, mu) << "the cancelled editor changed the cell";
}

// The action list saved with the action panel's button holds what the panel shows; loaded with the other
// button it puts those values back; and a headless run reads the same file to the same values (it saves
// them again, line for line).
TEST_F(ByHand, TheActionListRoundTripsThroughItsButtonsAndAHeadlessRun)
{
    const fs::path list = dir / "def" / "mine.act";
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, "310");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "0.9");
    // The file keeps the C-f points per decade as a whole number, and its reader counts the points from the
    // steps: a whole number per decade and a QE step typed (which counts its points) hold through the trip.
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_CF_PERDECADE, "4");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_QE_STEP, "25");
    chosenFile = list.string();
    SaveWithComment(PanelHandle(PanelId::actie), PANEL_ACTIE_SAVEACTIONLIST);
    ASSERT_TRUE(fs::exists(list)) << "the save button wrote nothing";
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().title, "Select a file to save the VORNA action list");
    EXPECT_EQ(fs::path(popups.back().defaultDirectory), dir / "def");
    EXPECT_EQ(Text(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME), "mine.act");

    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, "290");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.1");
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME, "");
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_LOADACTIONLIST);
    EXPECT_EQ(popups.back().title, "Select a file with a VORNA action list");
    EXPECT_DOUBLE_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 310.0);
    EXPECT_DOUBLE_EQ(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP), 0.9);
    EXPECT_EQ(Text(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME), "mine.act");

    // Saving again offers the list's own name.
    chosenFile.clear();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SAVEACTIONLIST);
    EXPECT_EQ(popups.back().defaultFileSpec, "mine.act");

    const fs::path again = dir / "again.act";
    ASSERT_TRUE(RunHeadless(dir, "load action " + list.string() + "\nsave setting.action " + again.string() + "\n"));
    const std::vector<std::string> saved = KeyLines(list);
    ASSERT_EQ(saved.size(), 50u);
    const std::vector<std::string> read = KeyLines(again);
    ASSERT_EQ(read.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(read[i], saved[i]);
    EXPECT_NE(std::find(saved.begin(), saved.end(), "Temperature :   310.00 K"), saved.end());
}

// The initial-state working point saved with its panel's button, changed, loaded back with the other button;
// a headless run that loads the file holds the same initial state.
TEST_F(ByHand, TheInitialStateRoundTripsThroughItsButtonsAndAHeadlessRun)
{
    const fs::path file = dir / "def" / "mine.wp2";
    double loaded = 0;
    Hand hand;
    hand.then("type the temperature", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE); },
              [] { Type(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE, "320"); });
    hand.then("save it", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SAVEWP2); },
              [this, file] {
                  chosenFile = file.string();
                  Click(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SAVEWP2);
              });
    hand.then("take the comment as offered", [] { return Usable(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); },
              [] { Click(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); });
    hand.then("type another", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE); },
              [] { Type(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE, "280"); });
    hand.then("load the file", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_LOADWP2); },
              [] { Click(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_LOADWP2); });
    hand.then("close the panel", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_CLOSE); },
              [&loaded] {
                  loaded = Value(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE);
                  Click(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_CLOSE);
              });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_INITIALSTATEWP);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_TRUE(fs::exists(file)) << "the save button wrote nothing";
    EXPECT_DOUBLE_EQ(loaded, 320.0);

    const std::vector<std::string> saved = KeyLines(file);
    ASSERT_EQ(saved.size(), 13u);
    EXPECT_EQ(saved.front(), "Secondworkpoint Temperature :   320.00 K");
    // The headless run writes its initial state as the "Secondworkpoint" lines of an action list.
    const fs::path again = dir / "again.act";
    ASSERT_TRUE(RunHeadless(dir, "load initialwp " + file.string() + "\nsave setting.action " + again.string() + "\n"));
    EXPECT_EQ(KeyLines(again, "Secondworkpoint"), saved);
}

// While editors are open, F1 pressed in an editor makes the cell panel the active one; F2 then brings the
// editor below (the layer editor under a defect editor, dimmed while the defect is edited) to the front, but
// behind the live defect editor, which stays in front and active; with no editor open F1 does nothing. From
// the cell panel's "Open editors ..." the navigation's "Go to" brings the live defect editor to the front.
TEST_F(ByHand, F1AndF2BringTheCellPanelAndTheEditorBelowForwardAndTheLiveEditorStaysInFront)
{
    int beforeAnyEditor = -1, afterNoEditorF1 = -1, afterF1 = 0, afterF2 = 0, afterGo = 0;
    std::vector<int> stackAfterF1, stackAfterF2, stackAfterGo;
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef), defect = PanelHandle(PanelId::defectdef);
    Hand hand;
    hand.then("press F1 on the cell panel", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [&] {
                  beforeAnyEditor = GetActivePanel();
                  Press(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1, Qt::Key_F1);
                  afterNoEditorF1 = GetActivePanel();
              });
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("open its first defect", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); });
    hand.then("press F1 in the defect editor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET); },
              [&] {
                  Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, Qt::Key_F1);
                  afterF1 = GetActivePanel();
                  stackAfterF1 = gui::PanelsFrontToBack();
              });
    hand.then("press F2 on the cell panel", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); },
              [&] {
                  Press(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON, Qt::Key_F2);
                  afterF2 = GetActivePanel();
                  stackAfterF2 = gui::PanelsFrontToBack();
                  Press(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON, Qt::Key_F1);
              });
    hand.then("open the navigation from the cell panel", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON); });
    hand.then("go to the selected editor", [] { return Usable(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_GO); },
              [] { Click(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_GO); });
    hand.then("cancel the defect", [] { return !Shown(PanelHandle(PanelId::bluebutton)) && Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); },
              [&] {
                  afterGo = GetActivePanel();
                  stackAfterGo = gui::PanelsFrontToBack();
                  Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL);
              });
    hand.then("cancel the layer", [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);
    EXPECT_EQ(afterNoEditorF1, beforeAnyEditor) << "F1 acted with no editor open";
    EXPECT_EQ(afterF1, cell);
    ASSERT_FALSE(stackAfterF1.empty());
    EXPECT_EQ(stackAfterF1.front(), cell);
    // F2: the dimmed layer editor comes forward, the live defect editor in front of it.
    EXPECT_EQ(afterF2, defect);
    ASSERT_GE(stackAfterF2.size(), 3u);
    EXPECT_EQ(stackAfterF2[0], defect);
    EXPECT_EQ(stackAfterF2[1], layer);
    EXPECT_EQ(afterGo, defect);
    ASSERT_FALSE(stackAfterGo.empty());
    EXPECT_EQ(stackAfterGo.front(), defect) << "Go to left the live editor behind another window";
}

// With the absorber's editor and its first defect's editor open, the user clicks on the layer editor, dimmed
// while the defect is edited: on its title bar and into it, as the window manager then raises it and makes it
// active. The defect editor, the one that takes input, goes back in front of it (and, on a screen, is made the
// active window again); the layer editor stays where it was, in front of the cell panel.
TEST_F(ByHand, AClickOnTheDimmedEditorLeavesTheLiveOneInFront)
{
    std::vector<int> before, after;
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef), defect = PanelHandle(PanelId::defectdef);
    Hand hand;
    hand.then("open the absorber", [cell] { return Usable(cell, PANEL_CELL_LAYER1); },
              [cell] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("open its first defect", [layer] { return Usable(layer, PANEL_LAYERDEF_DEFECT1); },
              [layer] { Click(layer, PANEL_LAYERDEF_DEFECT1); });
    hand.then("click on the dimmed layer editor", [defect] { return Usable(defect, PANEL_DEFECTDEF_CANCEL); },
              [&, layer] {
                  before = gui::PanelsFrontToBack();
                  QWidget* window = gui::PanelWindowOf(layer);
                  ASSERT_NE(window, nullptr);
                  window->raise();
                  window->activateWindow();
                  QTest::mouseClick(gui::PanelContentOf(layer), Qt::LeftButton, {}, QPoint(20, 20));
                  Settle();
                  after = gui::PanelsFrontToBack();
              });
    hand.then("cancel the defect", [defect] { return Usable(defect, PANEL_DEFECTDEF_CANCEL); },
              [defect] { Click(defect, PANEL_DEFECTDEF_CANCEL); });
    hand.then("cancel the layer", [defect, layer] { return !Shown(defect) && Usable(layer, PANEL_LAYERDEF_CANCEL); },
              [layer] { Click(layer, PANEL_LAYERDEF_CANCEL); });
    hand.then("cancel the cell", [layer, cell] { return !Shown(layer) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);
    ASSERT_GE(before.size(), 3u);
    ASSERT_EQ(before[0], defect);
    ASSERT_EQ(before[1], layer);
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(after[0], defect) << "the dimmed layer editor came in front of the live defect editor";
    EXPECT_EQ(after[1], layer);
    EXPECT_EQ(after[2], cell);
}

// The same after the levels of a multi-level defect are accepted: "Add a Defect 2", the type
// "doubleacceptor" opens the level editor, "accept the levels" gives the whole defect back to the defect
// editor, and F1 then F2 bring the cell panel and then the dimmed layer editor forward. The defect editor,
// the one that takes input, stays in front of the layer editor.
TEST_F(ByHand, F2AfterTheLevelsOfADefectAreAcceptedKeepsTheDefectEditorInFront)
{
    int afterF2 = 0;
    std::vector<int> stackAfterF2;
    const int layer = PanelHandle(PanelId::layerdef), defect = PanelHandle(PanelId::defectdef);
    Hand hand;
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("add a second defect", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); });
    hand.then("make it a double acceptor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE); },
              [] {
                  auto* combo = qobject_cast<QComboBox*>(Field(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE));
                  ASSERT_NE(combo, nullptr);
                  const int target = combo->findText("doubleacceptor");
                  ASSERT_GE(target, 0);
                  combo->setFocus();
                  for (int guard = 0; combo->currentIndex() != target && guard < combo->count(); ++guard)
                      QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
                  Settle();
              });
    hand.then("accept the levels", [] { return Usable(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT); },
              [] { Click(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT); });
    hand.then("F1 then F2 in the defect editor",
              [] { return !Shown(PanelHandle(PanelId::multileveldef)) && Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); },
              [&] {
                  Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, Qt::Key_F1);
                  Press(PanelHandle(PanelId::cell), PANEL_CELL_BLUEBUTTON, Qt::Key_F2);
                  afterF2 = GetActivePanel();
                  stackAfterF2 = gui::PanelsFrontToBack();
              });
    hand.then("cancel the defect", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); });
    hand.then("cancel the layer", [] { return !Shown(PanelHandle(PanelId::defectdef)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);
    EXPECT_EQ(afterF2, defect);
    ASSERT_GE(stackAfterF2.size(), 2u);
    EXPECT_EQ(stackAfterF2[0], defect) << "the dimmed layer editor lies over the live defect editor";
    EXPECT_EQ(stackAfterF2[1], layer);
}

}  // namespace

// The contact's switch between a transmission and a reflection also shows the action panel's filter
// transmission for the neutral density its field holds, and takes that density into the working point:
// a density set in the field without its own callback (as a reader does before it calls one) shows as
// 100 x 10^-ND percent once the switch is clicked.
TEST_F(ByHand, TheContactsTransmissionSwitchShowsTheActionPanelsFilterTransmission)
{
    const int a = PanelHandle(PanelId::actie);
    SetCtrlVal(a, PANEL_ACTIE_ND, 2.0);
    double shownBefore = 0, shownAfter = 0;
    Hand hand;
    hand.then("open the left contact", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT); });
    hand.then("switch the filter on", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTER); },
              [] { SetSwitch(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTER, true); });
    hand.then("click the transmission switch",
              [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERTRANSMISSION); }, [&, a] {
                  shownBefore = Value(a, PANEL_ACTIE_TRANSMISSION);
                  Click(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERTRANSMISSION);
                  shownAfter = Value(a, PANEL_ACTIE_TRANSMISSION);
              });
    hand.then("cancel the contact", [] { return Usable(PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL); },
              [] { Click(PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL); });
    hand.then("cancel the cell",
              [] { return !Shown(PanelHandle(PanelId::contact)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);
    EXPECT_DOUBLE_EQ(shownBefore, 100.0) << "the field was set without its callback";
    EXPECT_NEAR(shownAfter, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(wp.neutralDensity, 2.0);
}

// OK on the initial-state panel closes it and leaves the action panel on the screen, ready for the next
// click.
TEST_F(ByHand, OKOnTheInitialStatePanelReturnsToTheActionPanel)
{
    Hand hand;
    hand.then("press OK", [] { return Usable(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_CLOSE); },
              [] { Click(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_CLOSE); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_INITIALSTATEWP);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_FALSE(Shown(PanelHandle(PanelId::secondwp)));
    EXPECT_TRUE(Shown(PanelHandle(PanelId::actie)));
    EXPECT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_INITIALSTATEWP));
}
