// A batch on the desktop as a person runs it, on Qt's offscreen platform: what the run has to tell that is
// no error waits for its end, so that nothing stops the steps on the way, and then says once which steps
// it came from; the rows of the batch set-up hold only values their targets can take; and the curves of
// a batch whose first step was refused are named by their own steps.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "batch/batchkeys.h"
#include "frontend_fixture.h"
#include "gui/views.h"
#include "hand.h"
#include "model/batchrecords.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;

// True when a person could work the control now: its panel and field are shown and enabled.
bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return ::Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

class BatchByHand : public PopupsSeenByHand<FrontEndTest> {
protected:
    void RunScript(const std::string& lines)
    {
        std::ofstream(dir / "script" / "setup.script") << lines;
        std::string path = (dir / "script" / "setup.script").string();
        int flag = 1;
        RunScriptFile(path, &flag);
        Settle();
    }
    std::vector<Seen> Titled(const std::string& title) const
    {
        std::vector<Seen> v;
        for (const Seen& s : seen)
            if (s.request.title == title) v.push_back(s);
        return v;
    }
};

// The shipped silicon cell in the dark with its working point far into reverse, on the mesh of the largest
// neighbour ratio 1.15, whose depletion edges alone fill it from some 1.3 V into reverse: the adaptive mesh
// runs full on the way there at every step of a batch over the temperature. No popup comes while the batch runs;
// when it has ended, one notice tells of the full mesh, naming each step, and every step was calculated.
TEST_F(BatchByHand, AFullMeshOfEveryStepIsToldOnceWhenTheBatchHasEnded)
{
    const std::string batch = Write("bdf/temperatures.sbf",
                                    "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                                    "startvalue : 300\nstopvalue : 310\nnumber of steps : 3\n");
    RunScript("load definition Si_pn_homojunction.def\nset numerical.recalculate_mesh.max_ratio 1.15\n"
              "action dark\naction workingpoint.voltage -13\n"
              "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\nload batch " + batch + "\n");
    ASSERT_EQ(theBatch.nbp, 1);
    const int a = PanelHandle(PanelId::actie);
    ASSERT_TRUE(Usable(a, PANEL_ACTIE_BATCH)) << All();
    // Reports as a person on the desktop has them: in popups.
    ErrorMessageMode = ERROR_MODE_SCREEN;
    seen.clear();
    Click(a, PANEL_ACTIE_BATCH);

    for (const Seen& s : seen) EXPECT_FALSE(s.duringRun) << "waited for an answer: " << s.request.title;
    ASSERT_EQ(seen.size(), 1u) << All();
    const PopupRequest& notice = seen.front().request;
    EXPECT_EQ(notice.title, "Mesh full");
    for (int step = 1; step <= 3; ++step)
        EXPECT_NE(notice.message.find("batch step " + std::to_string(step) + " of 3"), std::string::npos)
            << notice.message;
    EXPECT_NE(notice.message.find("working point: at V = "), std::string::npos) << notice.message;
    EXPECT_EQ(theBatch.batchstep, 3);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << "a notice is no failure";

    // A single shot tells the same notice at its end too, without a step to name.
    seen.clear();
    if (!::Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    ASSERT_TRUE(Usable(a, PANEL_ACTIE_SINGLESHOT));
    Click(a, PANEL_ACTIE_SINGLESHOT);
    for (const Seen& s : seen) EXPECT_FALSE(s.duringRun) << "waited for an answer: " << s.request.title;
    ASSERT_EQ(Titled("Mesh full").size(), 1u) << All();
    EXPECT_EQ(seen.front().request.message.find("batch step"), std::string::npos) << seen.front().request.message;
}

// A new row starts from what its target holds; a row moved to another target takes that target's present
// value where its own cannot be taken there, and says so; a value the layer editor refuses is refused in
// the row as it is typed; a set-up holding a value its target cannot take is not done until it is mended.
TEST_F(BatchByHand, ARowHoldsOnlyValuesItsTargetCanTake)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(::Shown(b));
    Click(b, PANEL_BATCH_ADD1);
    ASSERT_EQ(theBatch.nbp, 1);
    const BatchParameter& row = theBatch.bp[0];
    ASSERT_EQ(row.label2, BP2_THICKNESS);
    const double thickness = zonnecel.layer[0].material.thickness;
    EXPECT_FALSE(BatchSetUpRefusal(KeyOf(row), row.startvalue)) << row.startvalue;
    EXPECT_FALSE(BatchSetUpRefusal(KeyOf(row), row.stopvalue)) << row.stopvalue;
    EXPECT_EQ(row.startvalue, thickness) << "a new row starts from the layer's thickness";
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_START1)), thickness);

    // To the voltage of the working point, which takes -5 V.
    Choose(b, PANEL_BATCH_PARAMETER1, "^V ");
    ASSERT_EQ(row.label1, BP1_VOLTAGE);
    Type(b, PANEL_BATCH_START1, "-5");
    Type(b, PANEL_BATCH_STOP1, "-4");
    ASSERT_EQ(row.startvalue, -5.0);
    // To the temperature: both values become the temperature now set.
    seen.clear();
    Choose(b, PANEL_BATCH_PARAMETER1, "^T ");
    ASSERT_EQ(row.label1, BP1_TEMPERATURE);
    EXPECT_TRUE(seen.empty()) << All();
    EXPECT_EQ(row.startvalue, wp.temperature);
    EXPECT_EQ(row.stopvalue, wp.temperature);
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_START1)), wp.temperature);
    // To the absorber's thickness: the row starts at the layer's thickness, without a word.
    seen.clear();
    Choose(b, PANEL_BATCH_PARAMETER1, "\\(L1\\)");
    EXPECT_TRUE(seen.empty()) << All();
    const double absorber = row.startvalue;
    EXPECT_FALSE(BatchSetUpRefusal(KeyOf(row), absorber)) << absorber;
    // A thickness the layer editor refuses is refused here in its words, the row keeps what it held.
    Type(b, PANEL_BATCH_STOP1, "2");
    seen.clear();
    Type(b, PANEL_BATCH_START1, "1e-6");
    ASSERT_EQ(seen.size(), 1u) << All();
    EXPECT_NE(seen[0].request.message.find("thickness: 1e-06 lies outside its range (1e-05 to 1e+06 um)"),
              std::string::npos)
        << seen[0].request.message;
    EXPECT_EQ(row.startvalue, absorber);
    Click(b, PANEL_BATCH_CLOSE);
    EXPECT_FALSE(::Shown(b));

    // A set-up loaded from a file with such a thickness is not done until the value is mended.
    chosenFile = Write("bdf/thin.sbf", "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : thickness\nLabel 3 : nihil\n"
                                       "Label 4 : nihil\nstartvalue : 1e-6\nstopvalue : 2\nnumber of steps : 3\n");
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    Click(b, PANEL_BATCH_LOADSETTINGS);
    ASSERT_EQ(theBatch.bp[0].startvalue, 1e-6) << "a file's value is read as it stands";
    seen.clear();
    Click(b, PANEL_BATCH_CLOSE);
    EXPECT_TRUE(::Shown(b));
    ASSERT_NO_FATAL_FAILURE(ExpectOnePopupSaying("Batch parameter 1, start value: thickness: 1e-06"));
    Type(b, PANEL_BATCH_START1, "0.5");
    seen.clear();
    Click(b, PANEL_BATCH_CLOSE);
    EXPECT_FALSE(::Shown(b)) << All();
}

// A batch whose first value the run refuses (a thickness of 0 um, given by a batch file) leaves that step
// out; the curves of the other steps are named by their own steps, and their heads by their own values.
TEST_F(BatchByHand, TheCurvesOfABatchWhoseFirstStepWasRefusedNameTheirOwnSteps)
{
    const std::string batch = Write("bdf/thickness.sbf",
                                    "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : thickness\nLabel 3 : nihil\n"
                                    "Label 4 : nihil\nstartvalue : 0\nstopvalue : 2\nnumber of steps : 3\n");
    RunScript("action light\naction iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.4\naction iv.points 3\naction cv.docv 0\n"
              "action cf.docf 0\naction qe.doqe 0\nload batch " + batch + "\n");
    const int a = PanelHandle(PanelId::actie);
    ASSERT_TRUE(Usable(a, PANEL_ACTIE_BATCH)) << All();
    Click(a, PANEL_ACTIE_BATCH);

    std::vector<const DataListElement*> elements;
    for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) elements.push_back(e);
    ASSERT_EQ(elements.size(), 2u) << All();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(elements[k]->batchstep, k + 2);
        EXPECT_EQ(elements[k]->batchsteps, 3);
        EXPECT_EQ(elements[k]->batchparavalue[0], 1.0 + k);
    }
    if (!::Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Click(a, PANEL_ACTIE_OPENIV);
    ASSERT_TRUE(::Shown(PanelHandle(PanelId::iv)));
    auto* list = Field<QListWidget>(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Batch 1: step 2/3", "Batch 1: step 3/3"}));
}

// What the action panel does not take is refused with a message, as every other refusal is; nothing goes
// back to the old value without a word.
TEST_F(BatchByHand, AFieldGoesBackToItsValueOnlyWithAMessage)
{
    const int a = PanelHandle(PanelId::actie);
    struct Case {
        int control;
        const char* typed;
        const char* said;   // a part of the message
    };
    const Case cases[] = {{PANEL_ACTIE_IV_STEP, "0", "I-V increment: 0 lies outside its range (above 0"},
                          {PANEL_ACTIE_IV_STEP, "", "cannot be taken"},
                          {PANEL_ACTIE_TEMPERATURE, "", "cannot be taken"},
                          {PANEL_ACTIE_QE_STEP, "-5", "QE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.control));
        ExpectRefused(a, c.control, c.typed, c.said);
    }
}

// The room a line edit gives its text: inside its frame and the margins it keeps, with room for the caret.
int TextRoomOf(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 - 1;
}

// The program on the smallest screen it is made for.
class SmallScreen : public BatchByHand {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            const fs::path config = fs::temp_directory_path() / "vorna_screen_1366_runnotices.json";
            std::ofstream(config) << "{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1366, "
                                     "\"height\": 768, \"logicalDpi\": 96, \"dpr\": 1 } ] }\n";
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config.string()));
        }
        BatchByHand::SetUp();
        if (HasFatalFailure()) return;
        if (QGuiApplication::primaryScreen()->geometry().size() != QSize(1366, 768))
            GTEST_SKIP() << "this process has another screen";
    }
};

// A frequency of ten million hertz typed as 1e7 shows whole in the C-f stop field, as do the other
// frequencies of eight digits.
TEST_F(SmallScreen, TheFieldsShowTheirValuesWhole)
{
    const int a = PanelHandle(PanelId::actie);
    auto* on = Field<QAbstractButton>(a, PANEL_ACTIE_CF_ON);
    ASSERT_NE(on, nullptr);
    if (!on->isChecked()) Click(a, PANEL_ACTIE_CF_ON);
    for (const char* typed : {"1e7", "12345678", "1e2"}) {
        SCOPED_TRACE(typed);
        Type(a, PANEL_ACTIE_CF_STOP, typed);
        auto* edit = Field<QLineEdit>(a, PANEL_ACTIE_CF_STOP);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), std::string(typed) == "1e7" ? "10000000" : typed == std::string("1e2") ? "100" : typed);
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), TextRoomOf(edit));
    }
}

// A number shown with a fixed count of decimals that would read as 0 (a thickness of 1e-5 um at three
// decimals) is shown in the notation that shows it; every other keeps its decimals.
TEST(FieldNumbers, ATinyValueIsShownAsTheNumberItIs)
{
    struct Case {
        double value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {{1e-5, 3, "1.00e-05"}, {-4e-4, 3, "-4.00e-04"}, {1e-5, 0, "1.0e-05"},
                          {0.0, 3, "0.000"},     {5e-4, 3, "0.001"},     {2.5, 3, "2.500"}};
    for (const Case& c : cases)
        EXPECT_EQ(gui::FormatNumber(c.value, DataType::Double, FMT_FLOATING, c.decimals).toStdString(), c.shown)
            << c.value << " at " << c.decimals;
}

}  // namespace
