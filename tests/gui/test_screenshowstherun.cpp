// What the desktop shows is what it runs, worked by hand on Qt's offscreen platform: a loaded lit working
// point shows the power of its spectrum; a batch row moved to another quantity starts at that quantity's
// present value; the batch set-up closed by its window frame is checked as Done checks it; a batch whose
// step fails runs to its end without a click and then names the failed step; a misspelt number in a batch
// row names the row and field; a material-file row asks nothing before its list was shown; the fit set-up
// shows a parameter's row whole; the end popup's details stay on the screen.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "frontend_fixture.h"
#include "gui/frontend_views.h"
#include "hand.h"
#include "model/batchrecords.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;

class ScreenShowsTheRun : public PopupsSeenByHand<FrontEndTest> {
protected:
    void TearDown() override
    {
        batchLoopHooks = BatchLoopHooks{};
        ShippedCellByHand<FrontEndTest>::TearDown();
    }

    // What the user finds on the action panel under a modal box: the buttons drawn live, and whether a
    // click on "Single shot" (live at rest) did anything.
    struct UnderTheBox {
        std::vector<std::string> live = {"(the box never came up)"};
        bool clickActed = false;
    };
    // Three temperatures, 290 to 310 K, loaded by a script; the middle step fails; popups and log on.
    void LoadABatchFailingAtItsMiddleStep();
    UnderTheBox LookAndClickUnderTheBox()
    {
        const int a = PanelHandle(PanelId::actie);
        UnderTheBox under;
        Settle();
        under.live = LiveButtons(a);
        const std::size_t asked = seen.size();
        QTest::mouseClick(Field(a, PANEL_ACTIE_SINGLESHOT), Qt::LeftButton);
        Settle();
        under.clickActed = seen.size() != asked || ::Shown(PanelHandle(PanelId::eb));
        return under;
    }
    // The buttons of the panel a user takes for live: those Qt lets him press, and those whose caption is
    // drawn nearer the live caption's colour than the panel's grey.
    static std::vector<std::string> LiveButtons(int panel)
    {
        std::vector<std::string> live;
        for (QPushButton* b : gui::PanelContentOf(panel)->findChildren<QPushButton*>()) {
            if (!b->isVisible() || b->text().isEmpty()) continue;
            const QImage picture = b->grab().toImage();
            int darkest = 255;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) darkest = std::min(darkest, picture.pixelColor(x, y).lightness());
            const int liveText = QApplication::palette().color(QPalette::Active, QPalette::ButtonText).lightness();
            const int panelGrey = gui::PanelContentOf(panel)->palette().color(QPalette::Window).lightness();
            if (b->isEnabled() || darkest < (liveText + panelGrey) / 2) live.push_back(b->text().toStdString());
        }
        return live;
    }
    // The question or message on the screen, looked under and then closed with its default button.
    PopupAnswer AskOnTheScreenAndLookUnder(const PopupRequest& r, UnderTheBox& under)
    {
        seen.push_back({r, CalculationInProgress != 0});
        QTimer::singleShot(50, [this, &under, kind = r.kind] {
            under = LookAndClickUnderTheBox();
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, kind == PopupKind::Confirm ? Qt::Key_N : Qt::Key_Return);
        });
        return gui::AskUserOnScreen(r);
    }
};

// An all-settings file of a lit working point under the shipped AM1.5G spectrum, loaded with "Load all":
// the light-power fields show the spectrum's power at once (the standard spectrum carries about 1000 W/m2),
// and still after a single shot.
TEST_F(ScreenShowsTheRun, LoadAllOfALitFileShowsTheSpectrumsPower)
{
    chosenFile = Write("def/lit.vorna", ">> begin of action list file\ndark :  0\ngeneration from file :  0\n"
                                        "spectrum file :AM1_5G 1 sun.spe\nspectrum cut off :  0\nneutral density :     0.0000\n"
                                        "IV_calculate :  0\n>> end of action list file\n");
    const int a = PanelHandle(PanelId::actie);
    Click(a, PANEL_ACTIE_LOADALLSETTINGS);
    ASSERT_EQ(wp.dark, 0) << All();
    for (int control : {PANEL_ACTIE_POWERSPECTRUM, PANEL_ACTIE_POWERINCIDENT}) {
        SCOPED_TRACE(control);
        const double shown = std::stod(Shown(a, control));
        EXPECT_GT(shown, 990.0);
        EXPECT_LT(shown, 1010.0);
    }
    Click(a, PANEL_ACTIE_SINGLESHOT);
    if (!::Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    EXPECT_GT(std::stod(Shown(a, PANEL_ACTIE_POWERSPECTRUM)), 990.0);
}

// A row that varied the work function of the left contact (5.525 eV) moved to the temperature starts and
// stops at the temperature now set, not at 5.525 K; moved on to a thickness, at the layer's thickness.
TEST_F(ScreenShowsTheRun, ARowMovedToAnotherQuantityStartsAtItsPresentValue)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Type(a, PANEL_ACTIE_TEMPERATURE, "290.125");
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_ADD1);
    ASSERT_EQ(theBatch.nbp, 1);
    const BatchParameter& row = theBatch.bp[0];
    Choose(b, PANEL_BATCH_PARAMETER1, "^left contact");
    Choose(b, PANEL_BATCH_LEVEL2_1, "work");
    ASSERT_EQ(row.label2, BP2_WORKFUNCTION);
    Type(b, PANEL_BATCH_START1, "5.525");
    Type(b, PANEL_BATCH_STOP1, "5.6");
    ASSERT_EQ(row.startvalue, 5.525);

    seen.clear();
    Choose(b, PANEL_BATCH_PARAMETER1, "^T ");
    ASSERT_EQ(row.label1, BP1_TEMPERATURE);
    EXPECT_EQ(row.startvalue, 290.125);
    EXPECT_EQ(row.stopvalue, 290.125);
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_START1)), 290.125);
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_STOP1)), 290.125);

    // Choosing the row's own quantity again changes nothing of what was typed.
    Type(b, PANEL_BATCH_STOP1, "310");
    Choose(b, PANEL_BATCH_PARAMETER1, "^T ");
    EXPECT_EQ(row.stopvalue, 310.0);

    Choose(b, PANEL_BATCH_PARAMETER1, "\\(L1\\)");
    EXPECT_EQ(row.startvalue, zonnecel.layer[0].material.thickness);
    EXPECT_EQ(row.stopvalue, zonnecel.layer[0].material.thickness);
    EXPECT_TRUE(seen.empty()) << All();
}

// The set-up holding a value its target cannot take (a thickness of 1e-6 um, read from a file) is not
// left by the window frame's close either: it is checked as Done checks it and stays; mended, the frame
// closes it and the batch runs what it holds.
TEST_F(ScreenShowsTheRun, TheSetUpClosedByItsFrameIsCheckedAsDoneChecksIt)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    chosenFile = Write("bdf/thin.sbf", "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : thickness\nLabel 3 : nihil\n"
                                       "Label 4 : nihil\nstartvalue : 1e-6\nstopvalue : 2\nnumber of steps : 3\n");
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_LOADSETTINGS);
    ASSERT_EQ(theBatch.bp[0].startvalue, 1e-6);
    QWidget* frame = Field(b, PANEL_BATCH_CLOSE)->window();
    seen.clear();
    frame->close();   // as the window manager's close button does
    Settle();
    EXPECT_TRUE(::Shown(b));
    ASSERT_NO_FATAL_FAILURE(ExpectOnePopupSaying("Batch parameter 1, start value: thickness: 1e-06"));

    Type(b, PANEL_BATCH_START1, "0.5");
    seen.clear();
    frame->close();
    Settle();
    EXPECT_FALSE(::Shown(b)) << All();
    EXPECT_TRUE(seen.empty()) << All();
    EXPECT_EQ(theBatch.bp[0].startvalue, 0.5);
}

// The step's calculation replaced by one that fails at the middle temperature, reporting why as a failed
// sweep does.
int FailAtTheMiddleStep(Batch* batch, void*)
{
    if (batch->batchstep == 2)
        VORNAErrorMessage("Convergence failure in the C-V sweep", "The C-V sweep stopped at V = -15 V.");
    return 0;
}
std::string MiddleStepFailure()
{
    return theBatch.batchstep == 2 ? "the C-V sweep was cut by a convergence failure" : "";
}

void ScreenShowsTheRun::LoadABatchFailingAtItsMiddleStep()
{
    const std::string batch = Write("bdf/temperatures.sbf",
                                    "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                                    "startvalue : 290\nstopvalue : 310\nnumber of steps : 3\n");
    Write("script/load.script", "load batch " + batch + "\n");
    std::string path = (dir / "script" / "load.script").string();
    int flag = 1;
    RunScriptFile(path, &flag);
    Settle();
    batchLoopHooks.calculate = FailAtTheMiddleStep;
    batchLoopHooks.failure = MiddleStepFailure;
    ErrorMessageMode = 3;   // popup and log
}

// Three temperatures on the desktop with popups and log (the user's choice), the middle step failing: no
// popup stops the run; the error is in the log at once, with its step; the one popup at the end names the
// failed step with its temperature, and the other steps were calculated. The run's outcome is the failure.
TEST_F(ScreenShowsTheRun, ABatchWithAFailingStepRunsToItsEndAndThenNamesIt)
{
    LoadABatchFailingAtItsMiddleStep();
    ASSERT_EQ(theBatch.nbp, 1);
    ResetWorstOutcome();
    seen.clear();
    const int a = PanelHandle(PanelId::actie);
    Click(a, PANEL_ACTIE_BATCH);

    EXPECT_EQ(theBatch.batchstep, 3);
    for (const Seen& s : seen) EXPECT_FALSE(s.duringRun) << "waited for an answer: " << s.request.title;
    ASSERT_EQ(seen.size(), 1u) << All();
    const std::string& end = seen[0].request.message;
    const std::size_t failed = end.find("Errors came in these steps:");
    ASSERT_NE(failed, std::string::npos) << end;
    const std::string list = end.substr(failed, end.find("\n\n", failed) - failed);
    EXPECT_NE(list.find("batch step 2 of 3"), std::string::npos) << end;
    EXPECT_NE(list.find("temperature [K]: 3.000e+02"), std::string::npos) << "the step's temperature: " << end;
    EXPECT_EQ(list.find("step 1 of 3"), std::string::npos) << end;
    EXPECT_EQ(list.find("step 3 of 3"), std::string::npos) << end;
    EXPECT_NE(end.find("The C-V sweep stopped at V = -15 V."), std::string::npos) << end;
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_CALCULATION_FAILED);

    const std::string log = Bytes(dir / VORNA_ERROR_LOG_FILE_NAME);
    EXPECT_NE(log.find("batch step 2 of 3"), std::string::npos) << log;
    EXPECT_NE(log.find("The C-V sweep stopped at V = -15 V."), std::string::npos) << log;
}

// A misspelt number in a sweep's field is refused naming the sweep, as a number outside its range is.
TEST_F(ScreenShowsTheRun, AMisspeltNumberInASweepNamesTheSweep)
{
    const int a = PanelHandle(PanelId::actie);
    const struct {
        int control;
        const char* named;
    } cases[] = {{PANEL_ACTIE_IV_STEP, "I-V increment: \"0,05\""},
                 {PANEL_ACTIE_NPOINTS_CV, "C-V points: \"2l\""},
                 {PANEL_ACTIE_QE_STOP, "QE stop: \"9OO\""}};
    const char* typed[] = {"0,05", "2l", "9OO"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(typed[k]);
        ExpectRefused(a, cases[k].control, typed[k], cases[k].named);
    }
}

// A misspelt number in a batch row is refused naming the row and the field: the captions "start:" and
// "steps:" stand over all nine rows alike.
TEST_F(ScreenShowsTheRun, AMisspeltNumberInABatchRowNamesTheRowAndTheField)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_ADD1);
    Click(b, PANEL_BATCH_ADD2);
    ASSERT_EQ(theBatch.nbp, 2);
    const struct {
        int control;
        const char* typed;
        const char* named;
    } cases[] = {{PANEL_BATCH_START2, "1,5", "Batch parameter 2, start value: \"1,5\""},
                 {PANEL_BATCH_STOP1, "9OO", "Batch parameter 1, stop value: \"9OO\""},
                 {PANEL_BATCH_STEPS1, "2l", "Batch parameter 1, number of steps: \"2l\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ExpectRefused(b, c.control, c.typed, c.named);
    }
}

// A row moved to the material file, of which no list ships and no file lies in the program folder, asks
// nothing before the user saw a list: the row says its list is empty, and Done names the row until it has
// a list of two files at least.
TEST_F(ScreenShowsTheRun, AMaterialFileRowAsksNothingBeforeItsListWasShown)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_ADD1);
    ASSERT_EQ(theBatch.nbp, 1);
    seen.clear();
    Choose(b, PANEL_BATCH_LEVEL2_1, "material file");
    EXPECT_TRUE(seen.empty()) << All();
    EXPECT_EQ(theBatch.bp[0].valuesAreFileNames, 1);
    std::string text;
    GetCtrlVal(b, PANEL_BATCH_VALUES1, &text);
    EXPECT_NE(text.find("Empty file list"), std::string::npos) << text;

    seen.clear();
    Click(b, PANEL_BATCH_CLOSE);
    EXPECT_TRUE(::Shown(b));
    ASSERT_NO_FATAL_FAILURE(ExpectOnePopupSaying("Batch parameter 1: its list holds 0 file names"));
}

// The fit set-up shows a parameter's batch row whole, at the width the panel has: a row varying the total
// density of the CdTe's defect names its layer, its defect and its quantity with the unit.
TEST_F(ScreenShowsTheRun, TheFitSetUpShowsAParametersRowWhole)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    chosenFile = Write("bdf/defect.sbf", "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : defect 1\nLabel 3 : Nt total\n"
                                         "Label 4 : nihil\nsimultaneous :  0\nvalues from a list :  0\n"
                                         "logarithmic variation :  1\nstartvalue : 1e13\nstopvalue : 1e15\n"
                                         "number of steps : 3\n");
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_LOADSETTINGS);
    ASSERT_EQ(theBatch.nbp, 1) << All();
    Click(b, PANEL_BATCH_CLOSE);
    Click(a, PANEL_ACTIE_SETUPFIT);
    const int f = PanelHandle(PanelId::curvefitting);
    ASSERT_TRUE(::Shown(f));
    const auto* label = Field<QLabel>(f, PANEL_CURVEFITTING_P0_KEY1);
    ASSERT_NE(label, nullptr);
    const QString text = label->text();
    EXPECT_TRUE(text.contains("defect 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("total defect density [1/cm")) << text.toStdString();
    for (int control : {PANEL_CURVEFITTING_P0_KEY1, PANEL_CURVEFITTING_P0_KEY2, PANEL_CURVEFITTING_P0_KEY3,
                        PANEL_CURVEFITTING_P0_KEY4}) {
        const auto* field = Field<QLabel>(f, control);
        if (!field || !field->isVisible()) continue;
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width())
            << "\"" << field->text().toStdString() << "\" is cut";
    }
}

// The end popup of a run with many errors, on the screen: its first lines, and with "Show Details..."
// pressed the whole text in a box that scrolls; the box stays on the screen either way.
TEST_F(ScreenShowsTheRun, TheEndPopupsDetailsStayOnTheScreen)
{
    std::string message;
    for (int k = 1; k <= 120; ++k)
        message += "batch step " + std::to_string(k) + " of 120: the C-V sweep was cut by a convergence failure\n";
    PopupRequest r;
    r.kind = PopupKind::Message;
    r.title = "Errors of the run";
    r.message = message;
    QRect screen, before, after;
    bool detailsShown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (!box) return;
        look.stop();
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        screen = box->screen()->availableGeometry();
        before = box->frameGeometry();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole) QTest::mouseClick(button, Qt::LeftButton);
        for (int k = 0; k < 5; ++k) QApplication::processEvents();
        for (QWidget* w : box->findChildren<QWidget*>())
            if (w->inherits("QTextEdit") && w->isVisible()) detailsShown = true;
        after = box->frameGeometry();
        box->accept();
    });
    look.start(20);
    gui::AskUserOnScreen(r);
    ASSERT_FALSE(screen.isEmpty()) << "the box never came up";
    EXPECT_TRUE(detailsShown);
    EXPECT_TRUE(screen.contains(before)) << before.height() << " px tall on a screen of " << screen.height();
    EXPECT_TRUE(screen.contains(after)) << after.height() << " px tall with its details on a screen of "
                                        << screen.height();
}

}  // namespace

namespace {

// Under a modal box (Save all's comment, the Quit question, the end popup of a batch) every button of the
// action panel is drawn dimmed and a click on one does nothing; at rest "Single shot" and "Quit VORNA" are
// live and "Batch" (no batch loaded) dimmed, as the look tells.
TEST_F(ScreenShowsTheRun, UnderAModalBoxTheButtonsAreDrawnDimmedAndTakeNoClick)
{
    const int a = PanelHandle(PanelId::actie);
    const std::vector<std::string> atRest = LiveButtons(a);
    for (const char* live : {"Single shot", "Quit VORNA"})
        EXPECT_NE(std::find(atRest.begin(), atRest.end(), live), atRest.end()) << live << " is live at rest";
    EXPECT_EQ(std::find(atRest.begin(), atRest.end(), "Batch"), atRest.end()) << "no batch: Batch is dimmed";

    std::map<std::string, UnderTheBox> under;
    auto judge = [&under](const char* box) {
        SCOPED_TRACE(box);
        ASSERT_EQ(under.count(box), 1u) << "never came up";
        for (const std::string& b : under[box].live) ADD_FAILURE() << "\"" << b << "\" is drawn live";
        EXPECT_FALSE(under[box].clickActed) << "a click under the box did something";
    };
    {
        SCOPED_TRACE("Save all's comment");
        chosenFile = (dir / "def" / "all.vorna").string();
        Hand hand;
        hand.then("look under the comment box",
                  [] { return ::Shown(PanelHandle(PanelId::AddComment)); },
                  [&] {
                      under["Save all's comment"] = LookAndClickUnderTheBox();
                      Click(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CANCEL);
                  });
        Click(a, PANEL_ACTIE_SAVEALLSETTINGS);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }
    judge("Save all's comment");
    if (!::Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    SetPopupResponder([&](const PopupRequest& r) {
        return AskOnTheScreenAndLookUnder(r, under[r.kind == PopupKind::Confirm ? "the Quit question" : "the batch's end"]);
    });
    Click(a, PANEL_ACTIE_QUIT);
    judge("the Quit question");
    ASSERT_TRUE(::Shown(a)) << "answered No, the program went on";

    LoadABatchFailingAtItsMiddleStep();
    Click(a, PANEL_ACTIE_BATCH);
    EXPECT_EQ(theBatch.batchstep, 3);

    judge("the batch's end");
}

}  // namespace
