// Traps a new user met at the desktop, each walked by clicks and keys on the program's own windows (Qt's
// offscreen platform, the shipped CdTe cell): what a graph, a panel or a dialog shows must be what is so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <qcustomplot.h>

#include "absorber_editor.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "app/runstate.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

int g_argc = 1;
char g_name[] = "vorna";
char* g_argv[] = {g_name, nullptr};

std::string Text(int panel, int control)
{
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}

std::string BoxText(int panel, int control)
{
    int n = 0;
    GetNumTextBoxLines(panel, control, &n);
    std::string all;
    for (int i = 0; i < n; ++i) {
        std::string line;
        GetTextBoxLine(panel, control, i, &line);
        all += line + "\n";
    }
    return all;
}

std::string Label(int panel, int control)
{
    std::string s;
    GetCtrlAttribute(panel, control, CtrlAttr::LabelText, &s);
    return s;
}

// The program started on the shipped cell by the user's own clicks: "Load problem" on the cell panel, answered
// with the cell, then "Set (accept)".
class DesktopTraps : public FrontEndTest {
protected:
    std::string chosenFile;
    int confirmAnswer = 0;
    std::vector<PopupRequest> popups;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"bdf", "results", "measurements", "script", "materials"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = confirmAnswer;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = fs::exists(chosenFile) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        SetDefaultValues();
        StartVorna(g_argc, g_argv);
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        DisplayPanel(PanelHandle(PanelId::actie));
        Settle();
        chosenFile = (dir / "def" / "CdTe_SnO2_CdS_CdTe.def").string();
        Hand hand;
        hand.then("load the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); });
        hand.then("accept it", [] { return current_cell.numberOfLayers == 3 && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
        chosenFile.clear();
        popups.clear();
    }

    // Turns a check box of the action panel on or off with a click.
    static void Check(int control, bool on)
    {
        auto* box = Field<QAbstractButton>(PanelHandle(PanelId::actie), control);
        ASSERT_NE(box, nullptr);
        if (box->isChecked() != on) Click(PanelHandle(PanelId::actie), control);
        ASSERT_EQ(box->isChecked(), on) << "check box " << control;
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Clicks a button that opens the file dialog, answered with the file given.
    void ClickAndChoose(int panel, int control, const std::string& file)
    {
        chosenFile = file;
        Click(panel, control);
        chosenFile.clear();
    }
    // A batch of three absorber dopings and a recorder of the open-circuit voltage, loaded on their panels
    // from settings files.
    void SetUpRecordingOfThreeSteps()
    {
        const std::string batch = Write("bdf/doping.sbf",
            "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
            "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 3\n");
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS));
        ClickAndChoose(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS, batch);
        Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
        ASSERT_EQ(theBatch.nbp, 1);
        const std::string items = Write("bdf/voc.srf",
            "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n");
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDERSETUP);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_LOADSETTINGS));
        ClickAndChoose(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_LOADSETTINGS, items);
        Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_RETURN);
        ASSERT_EQ(theRecorder.nrp, 1);
        ASSERT_TRUE(Shown(PanelHandle(PanelId::actie)));
    }
    static std::string Status()
    {
        std::string s;
        GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_STATUS, &s);
        return s;
    }
    static void SingleShot()
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        Settle();
    }
};

// Every positive value of the visible curves of a graph lies inside its y axis as drawn, off the frame: a
// value on the frame reads as a curve cut there.
void ExpectEveryPositiveValueInView(int panel, int control, const std::string& when)
{
    auto* plot = qobject_cast<QCustomPlot*>(gui::ControlFieldOf(panel, control));
    ASSERT_NE(plot, nullptr);
    plot->replot();
    QCPAxis* y = plot->yAxis;
    int values = 0;
    for (int i = 0; i < plot->plottableCount(); ++i) {
        auto* g = qobject_cast<QCPCurve*>(plot->plottable(i));
        if (!g || !g->visible()) continue;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
            if (!(it->value > 0) || !std::isfinite(it->value)) continue;
            ++values;
            // In pixels, as the user sees it: at least one pixel inside the frame at either end.
            const double at = y->coordToPixel(it->value);
            EXPECT_GT(at, y->axisRect()->top() + 1.0) << when << ": " << it->value << " on or over the top of the axis, "
                                                         << y->range().lower << " to " << y->range().upper;
            EXPECT_LT(at, y->axisRect()->bottom() - 1.0) << when << ": " << it->value << " on or under the foot of the axis, "
                                                            << y->range().lower << " to " << y->range().upper;
        }
    }
    EXPECT_GT(values, 3) << when << ": no curve to look at";
}

// 1. The apparent doping N(W) after a C-V sweep, on the logarithmic axis "log N" gives it: the whole
// curve is in view, also after the user switches the axis to linear and back.
TEST_F(DesktopTraps, TheApparentDopingOnItsLogAxisIsInViewWhole)
{
    const int a = PanelHandle(PanelId::actie), cv = PanelHandle(PanelId::cv);
    Check(PANEL_ACTIE_IV_ON, false);
    Check(PANEL_ACTIE_CV_ON, true);
    SingleShot();
    ASSERT_EQ(CalculationInProgress, 0);
    ASSERT_GT(actie.sweep[SWEEP_CV].pointsComputed, 0);
    ASSERT_TRUE(Usable(a, PANEL_ACTIE_OPENCV) || Usable(PanelHandle(PanelId::eb), PANEL_EB_OPENCV));
    if (Usable(a, PANEL_ACTIE_OPENCV)) Click(a, PANEL_ACTIE_OPENCV);
    else Click(PanelHandle(PanelId::eb), PANEL_EB_OPENCV);
    ASSERT_TRUE(Shown(cv));
    ASSERT_TRUE(Field<QAbstractButton>(cv, PANEL_CV_LOGN)->isChecked()) << "log N is the default";
    ExpectEveryPositiveValueInView(cv, PANEL_CV_DOPINGGRAPH, "after the sweep");
    Click(cv, PANEL_CV_LOGN);
    ExpectEveryPositiveValueInView(cv, PANEL_CV_DOPINGGRAPH, "linear");
    Click(cv, PANEL_CV_LOGN);
    ExpectEveryPositiveValueInView(cv, PANEL_CV_DOPINGGRAPH, "log again");
}

// The median of the curve a graph names `name` in its colour key (NaN when there is none).
double MedianOf(int panel, int control, const QString& name)
{
    auto* plot = qobject_cast<QCustomPlot*>(gui::ControlFieldOf(panel, control));
    if (!plot) return NAN;
    for (int i = 0; i < plot->plottableCount(); ++i) {
        auto* g = qobject_cast<QCPCurve*>(plot->plottable(i));
        if (!g || g->name() != name || g->data()->isEmpty()) continue;
        std::vector<double> v;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v.push_back(it->value);
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
    return NAN;
}

// 2. A single shot with QE ticked: the QE probes perturb the working point and are not it. The band panel
// goes on showing the working point, and says so; its total current is the working point's.
TEST_F(DesktopTraps, AfterAQESweepTheBandPanelShowsAndNamesTheWorkingPoint)
{
    const int a = PanelHandle(PanelId::actie), eb = PanelHandle(PanelId::eb);
    SwitchTheLightOn();
    Check(PANEL_ACTIE_IV_ON, false);
    Check(PANEL_ACTIE_QE_ON, true);
    Type(a, PANEL_ACTIE_QE_STOP, "600");
    Type(a, PANEL_ACTIE_NPOINTS_QE, "5");
    SingleShot();
    ASSERT_EQ(CalculationInProgress, 0);
    ASSERT_GT(actie.sweep[SWEEP_QE].pointsComputed, 0);
    if (!Shown(eb)) Click(a, PANEL_ACTIE_OPENEB);
    ASSERT_TRUE(Shown(eb));
    const std::string title = Label(eb, PANEL_EB_BANDGRAPH);
    EXPECT_NE(title.find("working point"), std::string::npos) << title;
    // As drawn on the screen, above the graph.
    bool onScreen = false;
    for (QLabel* l : gui::ControlBoxOf(eb, PANEL_EB_BANDGRAPH)->findChildren<QLabel*>())
        onScreen = onScreen || (l->isVisible() && l->text().contains("working point"));
    EXPECT_TRUE(onScreen);
    const double shown = MedianOf(eb, PANEL_EB_CURRENTGRAPH, "Jtot");
    ASSERT_TRUE(std::isfinite(shown));
    ASSERT_GT(std::fabs(runOutcome.JWorkingPoint), 1.0) << "the working point is lit";
    EXPECT_NEAR(std::fabs(shown), std::fabs(runOutcome.JWorkingPoint), 0.01 * std::fabs(runOutcome.JWorkingPoint))
        << "the band panel's Jtot is not the working point's";
}

// 3. A recording of three steps with "pause at each step": its first pause says on the action panel which
// step it interrupts and that the measurements shown there are the recorder's; one Stop there ends the whole
// recording, and the user's own measurements are back on the panel.
TEST_F(DesktopTraps, OneStopInAPauseEndsTheWholeRecording)
{
    const int a = PanelHandle(PanelId::actie);
    Type(a, PANEL_ACTIE_IV_STOP, "0.4");
    Type(a, PANEL_ACTIE_NPOINTS_IV, "3");
    SetUpRecordingOfThreeSteps();
    if (HasFatalFailure()) return;
    Check(PANEL_ACTIE_PAUSE, true);
    int pauses = 0;
    std::string note;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (Status() != "PAUSE") return;
        if (!Shown(a)) {
            if (Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
            return;
        }
        if (!Usable(a, PANEL_ACTIE_STOP)) return;
        if (++pauses == 1) note = BoxText(a, PANEL_ACTIE_STATUS);
        Click(a, PANEL_ACTIE_STOP);
    });
    user.start(20);
    Click(a, PANEL_ACTIE_RECORD);
    Settle();
    user.stop();
    EXPECT_EQ(pauses, 1) << "the recording paused again after the Stop";
    EXPECT_EQ(theBatch.batchstep, 1);
    EXPECT_EQ(CalculationInProgress, 0);
    EXPECT_EQ(Status(), "STOPPED");
    EXPECT_NE(note.find("recording step 1 of 3"), std::string::npos) << note;
    EXPECT_NE(note.find("recorder"), std::string::npos) << note;
    // The measurements the user set are shown again.
    double stop = 0;
    int points = 0;
    GetCtrlVal(a, PANEL_ACTIE_IV_STOP, &stop);
    GetCtrlVal(a, PANEL_ACTIE_NPOINTS_IV, &points);
    EXPECT_DOUBLE_EQ(stop, 0.4);
    EXPECT_EQ(points, 3);
}

// 4. "Save all ..." twice, as a user does through an afternoon: the first time he clicks into the comment
// dialog's box and types a comment, which heads the file; the second time he types on as the dialog comes
// up, and those keys land nowhere (the dialog opens with the focus in none of its fields, not where the last
// use left it). The dialog says what it waits for. The problem box names the saved file on its "Problem
// file" line.
TEST_F(DesktopTraps, SaveAllTakesOnlyTheCommentTypedIntoItsDialog)
{
    const int a = PanelHandle(PanelId::actie), comment = PanelHandle(PanelId::AddComment);
    const std::string first = (dir / "def" / "afternoon.vorna").string(), second = (dir / "def" / "evening.vorna").string();
    std::string label, boxAfterTypeAhead;
    bool stillWaiting = false;
    Hand hand;
    hand.then("type a comment into the box", [=] { return Shown(comment); }, [=, &label] {
        GetCtrlAttribute(comment, PANEL_ADDCOMMENT_TEXT, CtrlAttr::LabelText, &label);
        auto* box = Field<QPlainTextEdit>(comment, PANEL_ADDCOMMENT_TEXT);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->viewport(), Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, "cell for the afternoon");
        Settle();
    });
    hand.then("OK", [=] { return Usable(comment, PANEL_ADDCOMMENT_CONFIRM); },
              [=] { Click(comment, PANEL_ADDCOMMENT_CONFIRM); });
    chosenFile = first;
    Click(a, PANEL_ACTIE_SAVEALLSETTINGS);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_FALSE(Shown(comment));

    hand.then("type on as the dialog comes up", [=] { return Shown(comment); }, [=, &boxAfterTypeAhead, &stillWaiting] {
        // Keys go to the field that has the focus in the dialog's window, as the window manager makes it
        // the active window.
        QWidget* dialog = gui::PanelWindowOf(comment);
        QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClicks(focus, "oops, ");
        QTest::keyClick(focus, Qt::Key_Return);
        Settle();
        boxAfterTypeAhead = BoxText(comment, PANEL_ADDCOMMENT_TEXT);
        stillWaiting = Shown(comment);
    });
    hand.then("OK", [=] { return Usable(comment, PANEL_ADDCOMMENT_CONFIRM); },
              [=] { Click(comment, PANEL_ADDCOMMENT_CONFIRM); });
    chosenFile = second;
    Click(a, PANEL_ACTIE_SAVEALLSETTINGS);
    chosenFile.clear();
    Settle();
    EXPECT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";

    EXPECT_NE(label.find("waits for your comment"), std::string::npos) << label;
    EXPECT_NE(Bytes(first).find("> cell for the afternoon"), std::string::npos) << Bytes(first).substr(0, 400);
    EXPECT_TRUE(stillWaiting) << "a key typed on closed the dialog";
    EXPECT_EQ(boxAfterTypeAhead.find("oops"), std::string::npos) << boxAfterTypeAhead;
    EXPECT_EQ(Bytes(second).find("oops"), std::string::npos) << Bytes(second).substr(0, 400);
    const std::string problem = BoxText(a, PANEL_ACTIE_PROBLEM);
    EXPECT_EQ(problem.rfind("Problem file: " + second, 0), 0u) << problem;
}

// 6. The absorber set to take its pure-A absorption from a file, chosen in the file dialog, which is then
// removed from the disk: Accept refuses the layer with a report and keeps the editor open with what the user
// entered; the cell keeps its layer as it was. (A fall-back taken silently, or reported and accepted, would
// leave a layer whose absorption nobody chose.)
TEST_F(DesktopTraps, AcceptWithAMissingAbsorptionFileKeepsTheLayerEditorOpen)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
    fs::create_directories(dir / "absorption");
    const std::string file = Write("absorption/mine.abs", "300 1e5\n900 1e2\n");
    const LayerParameters before = zonnecel.layer[0];
    ErrorMessageMode = ERROR_MODE_SCREEN;   // every report shows as a popup
    bool openAfterAccept = false;
    std::size_t popupsBefore = 0;
    Hand hand;
    hand.then("open the absorber", [=] { return Usable(cell, PANEL_CELL_LAYER1); }, [=] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("take pure A's absorption from a file", [=] { return Usable(layer, PANEL_LAYERDEF_ABSFROMFILEA); }, [this, layer, file] {
        chosenFile = file;
        Click(layer, PANEL_LAYERDEF_ABSFROMFILEA);
        chosenFile.clear();
    });
    hand.then("the file goes from the disk; Accept", [=] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); }, [this, layer, file, &popupsBefore] {
        EXPECT_EQ(Text(layer, PANEL_LAYERDEF_ABSFILEA), file);
        fs::remove(file);
        popupsBefore = popups.size();
        Click(layer, PANEL_LAYERDEF_ACCEPT);
    });
    hand.then("look, then cancel the layer", [=] { return Usable(layer, PANEL_LAYERDEF_CANCEL); }, [=, &openAfterAccept] {
        openAfterAccept = Shown(layer);
        Click(layer, PANEL_LAYERDEF_CANCEL);
    });
    hand.then("cancel the cell", [=] { return !Shown(layer) && Usable(cell, PANEL_CELL_CANCEL); },
              [=] { Click(cell, PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_TRUE(openAfterAccept) << "the layer was accepted with a missing absorption file";
    bool named = false;
    for (std::size_t i = popupsBefore; i < popups.size(); ++i) named = named || popups[i].message.find("mine.abs") != std::string::npos;
    EXPECT_TRUE(named) << "no report named the missing file";
    EXPECT_EQ(zonnecel.layer[0].material.absorption.sourcePureA, before.material.absorption.sourcePureA);
}

// 5. While an editor is open over the cell panel, the buttons of the layers and interfaces the cell does not
// have are drawn as empty places in their rows, as at rest, not as raised white buttons.
TEST_F(DesktopTraps, BlankLayerSlotsStayEmptyPlacesWhileAnEditorIsOpen)
{
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
    const int blank[] = {PANEL_CELL_LAYER5, PANEL_CELL_LAYER6, PANEL_CELL_LAYER7, PANEL_CELL_INTERFACE3,
                         PANEL_CELL_INTERFACE4, PANEL_CELL_INTERFACE5, PANEL_CELL_INTERFACE6};
    auto middle = [cell](int control) {
        QWidget* button = Field(cell, control);
        QWidget* content = gui::PanelContentOf(cell);
        return content->grab().toImage().pixelColor(button->mapTo(content, button->rect().center()));
    };
    std::vector<std::string> drawnAsButtons;
    Hand hand;
    hand.then("open the absorber", [=] { return Usable(cell, PANEL_CELL_LAYER1); }, [=] { Click(cell, PANEL_CELL_LAYER1); });
    hand.then("look at the cell panel's rows", [=] { return Usable(layer, PANEL_LAYERDEF_CANCEL); }, [&] {
        Settle();
        const QColor panel = gui::PanelContentOf(cell)->palette().color(QPalette::Window);
        for (int control : blank)
            if (middle(control) != panel) drawnAsButtons.push_back(std::to_string(control));
        Click(layer, PANEL_LAYERDEF_CANCEL);
    });
    hand.then("cancel the cell", [=] { return !Shown(layer) && Usable(cell, PANEL_CELL_CANCEL); },
              [=] { Click(cell, PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_TRUE(drawnAsButtons.empty()) << "drawn as buttons: " << ::testing::PrintToString(drawnAsButtons);
}

// Picks the entry of a ring whose text is `text` with the arrow keys, as a person does.
void ChooseByKeys(int panel, int control, const QString& text)
{
    auto* combo = Field<QComboBox>(panel, control);
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setFocus();
    for (int guard = 0; combo->currentIndex() != index && guard < combo->count(); ++guard)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    Settle();
}

// 7. The absorber renamed in its editor, then its composition graded: the grading panel names the layer as
// the editor now names it, and shows the composition at the two ends once, in the fields typed into.
TEST_F(AbsorberEditor, TheCompositionGradingShowsItsEndsOnceUnderTheLayersNewName)
{
    const int layer = PanelHandle(PanelId::layerdef), grading = PanelHandle(PanelId::grading);
    std::string title;
    std::vector<std::string> rows;
    double left = -1;
    Hand hand;
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    hand.then("rename it", [=] { return Usable(layer, PANEL_LAYERDEF_NAME); },
              [=] { Type(layer, PANEL_LAYERDEF_NAME, "absorber"); });
    hand.then("grade its composition linearly", [=] { return Usable(layer, PANEL_LAYERDEF_COMPOSITIONLAW); },
              [=] { ChooseByKeys(layer, PANEL_LAYERDEF_COMPOSITIONLAW, "linear"); });
    hand.then("type y at x = 0", [=] { return Usable(grading, PANEL_GRADING_VALUEA); },
              [=, &title, &rows, &left] {
                  GetCtrlAttribute(grading, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::LabelText, &title);
                  Type(grading, PANEL_GRADING_VALUEA, "0.25");
                  for (int c : {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_LEFTVALUE, PANEL_GRADING_RIGHTVALUE}) {
                      QWidget* f = Field(grading, c);
                      if (f && f->isVisible()) rows.push_back(Label(grading, c));
                  }
                  GetCtrlVal(grading, PANEL_GRADING_VALUEA, &left);
              });
    hand.then("close the grading", [=] { return Usable(grading, PANEL_GRADING_OK); },
              [=] { Click(grading, PANEL_GRADING_OK); });
    hand.then("accept the layer", [=] { return !Shown(grading) && Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [=] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    hand.then("accept the cell", [=] { return !Shown(layer) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_NE(title.find("Layer \"absorber\""), std::string::npos) << title;
    EXPECT_EQ(left, 0.25);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << "a row shown twice: " << ::testing::PrintToString(rows);
    EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
}

// What the user may click: every button and check box of every panel on the screen, in the panels' order.
std::vector<std::pair<int, int>> ButtonsOnTheScreen()
{
    std::vector<std::pair<int, int>> all;
    for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p))
        if (Shown(p))
            for (int c : GetPanelControls(p))
                if (auto* b = Field<QAbstractButton>(p, c); b && b->isVisible()) all.push_back({p, c});
    return all;
}

std::string NameOf(int panel, int control)
{
    std::string title;
    GetPanelAttribute(panel, PanelAttr::Title, &title);
    return title + ": \"" + Label(panel, control) + "\"";
}

// 6. A recording of three steps with "pause at each step". In its pauses the user goes through every button and
// check box on the screen: one drawn live takes the click (the program does not drop it) and the click acts
// (a panel comes or goes, a question is asked, a value or the status changes, the pause ends); one drawn
// dimmed is one whose click the program drops. A control the walk reaches when the recording has ended is
// walked in the next recording's pauses. Then, with a recording stopped, "Record" asks whether to reset the old
// recording: while that question is open on the screen every control of every panel is drawn dimmed, as a
// click on it does nothing; answered "No", nothing runs.
TEST_F(DesktopTraps, InAPauseAndUnderTheRecordingQuestionALiveControlActsAndNoOtherLooksLive)
{
    const int a = PanelHandle(PanelId::actie);
    Type(a, PANEL_ACTIE_IV_STOP, "0.2");
    Type(a, PANEL_ACTIE_NPOINTS_IV, "3");
    SetUpRecordingOfThreeSteps();
    if (HasFatalFailure()) return;
    Check(PANEL_ACTIE_PAUSE, true);
    confirmAnswer = 1;   // a new recording resets the old one; quitting is not confirmed (see below)
    struct Look {
        std::vector<int> shown;
        int active = 0, activations = 0;
        std::size_t asked = 0;
        std::string status, value;
        bool operator==(const Look&) const = default;
    };
    auto look = [this](int panel, int control) {
        Look l;
        for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p))
            if (Shown(p)) l.shown.push_back(p);
        l.active = GetActivePanel();
        l.activations = ActivationRequests();
        l.asked = popups.size();
        l.status = Status() + BoxText(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS);
        auto* b = Field<QAbstractButton>(panel, control);
        l.value = b && b->isCheckable() ? std::to_string(b->isChecked()) : "";
        return l;
    };
    std::vector<std::pair<int, int>> walk;
    std::size_t next = 0;
    bool collected = false, clicked = false, pauseEnded = false;
    std::pair<int, int> last;
    Look before;
    std::vector<std::string> liveButIdle, drawnWrong;
    int pauses = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        const bool inPause = Status() == "PAUSE";
        if (clicked) {
            // The click's answer: what changed since, also a pause that ended meanwhile.
            pauseEnded = pauseEnded || !inPause;
            if (!inPause && CalculationInProgress) return;   // let the run reach its next pause or its end
            clicked = false;
            if (!pauseEnded && look(last.first, last.second) == before) liveButIdle.push_back(NameOf(last.first, last.second));
            auto* box = Field<QCheckBox>(last.first, last.second);
            if (box && inPause && !pauseEnded) Click(last.first, last.second);   // the check box back as it was
            return;
        }
        if (!inPause) return;
        if (!collected) {
            ++pauses;
            Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
            walk = ButtonsOnTheScreen();
            collected = true;
        }
        if (next >= walk.size()) {
            if (UserCanOperate(a, PANEL_ACTIE_STOP) == 0) Click(a, PANEL_ACTIE_STOP);
            return;
        }
        const auto [p, c] = walk[next++];
        if (!Shown(p)) {
            DisplayPanel(p);   // the user goes back to the panel
            Settle();
        }
        auto* b = Field<QAbstractButton>(p, c);
        if (!b || !b->isVisible()) return;
        const bool live = b->isEnabled() && b->window()->isEnabled();
        if (live != (UserCanOperate(p, c) == 0))
            drawnWrong.push_back(NameOf(p, c) + (live ? " is drawn live and drops its click" : " is drawn dimmed and takes a click"));
        // A dimmed button is filled as the panel fills its dimmed buttons, not as a raised one.
        if (!live && qobject_cast<QPushButton*>(b) &&
            b->palette().color(QPalette::Disabled, QPalette::Button) !=
                gui::PanelContentOf(p)->palette().color(QPalette::Disabled, QPalette::Button))
            drawnWrong.push_back(NameOf(p, c) + " is dimmed and filled as a raised button");
        if (!live) return;
        last = {p, c};
        before = look(p, c);
        pauseEnded = false;
        clicked = true;
        Click(p, c);
    });
    user.start(10);
    for (int recordings = 0; recordings < 6 && (!collected || next < walk.size()); ++recordings) {
        Click(a, PANEL_ACTIE_RECORD);
        Settle();
    }
    user.stop();
    EXPECT_TRUE(collected && next >= walk.size()) << "the walk did not reach every control: " << next << " of " << walk.size();
    EXPECT_GE(walk.size(), 30u);
    for (const std::string& w : drawnWrong) ADD_FAILURE() << "in a pause: " << w;
    for (const std::string& w : liveButIdle) ADD_FAILURE() << "in a pause: " << w << " is drawn live and does nothing";
    ASSERT_EQ(CalculationInProgress, 0);

    // Under the question. The old recording is there; "Record" asks on the screen.
    if (!Shown(a)) DisplayPanel(a);
    Settle();
    ASSERT_GT(theRecorder.nrp, 0);
    std::vector<std::string> liveUnderTheQuestion;
    bool asked = false;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        if (r.kind != PopupKind::Confirm) return PopupAnswer{};
        asked = true;
        QTimer::singleShot(50, [&] {
            for (const auto& [p, c] : ButtonsOnTheScreen())
                if (Field(p, c)->isEnabled() && Field(p, c)->window()->isEnabled()) liveUnderTheQuestion.push_back(NameOf(p, c));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        return gui::AskUserOnScreen(r);
    });
    const int recorded = theBatch.batchstep;
    Click(a, PANEL_ACTIE_RECORD);
    Settle();
    EXPECT_TRUE(asked);
    for (const std::string& w : liveUnderTheQuestion) ADD_FAILURE() << "under \"Reset old recording?\": " << w << " is drawn live";
    EXPECT_EQ(theBatch.batchstep, recorded) << "answered No, the recording ran all the same";
    EXPECT_EQ(CalculationInProgress, 0);
}

}  // namespace
