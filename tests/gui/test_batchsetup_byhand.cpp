// The batch set-up worked by hand on Qt's offscreen platform: what a person types into a row is what the
// next batch runs, a count the batch cannot take is refused in the words every way in uses, and after a
// script the panels show the batch the script loaded. The calculation of a step is replaced by a model
// that notes what the step ran with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/batchrecords.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"

namespace {

// What each step ran with: the thickness of the first layer (um) and the temperature (K).
struct Step {
    double thickness, t;
    std::string problem;
};
std::vector<Step>& steps()
{
    static std::vector<Step> s;
    return s;
}
int NoteStep(Batch*, void*)
{
    steps().push_back({zonnecel.layer[0].material.thickness, wp.temperature, parameterset1.problemname});
    return 0;
}

class BatchSetUpByHand : public ShippedCellByHand<FrontEndTest> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results", "script", "bdf"});
        batchLoopHooks.calculate = NoteStep;
        steps().clear();
    }
    void TearDown() override
    {
        batchLoopHooks = BatchLoopHooks{};
        ShippedCellByHand<FrontEndTest>::TearDown();
    }
    static std::string Shown(int panel, int control)
    {
        auto* edit = Field<QLineEdit>(panel, control);
        return edit ? edit->text().trimmed().toStdString() : std::string();
    }
    bool Popped(const std::string& part) const
    {
        for (const PopupRequest& r : popups)
            if (r.message.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(BatchSetUpByHand, WhatIsTypedIntoARowIsWhatTheNextBatchRuns)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(::Shown(b));
    // A new row varies the thickness of the first layer.
    Click(b, PANEL_BATCH_ADD1);
    ASSERT_EQ(theBatch.nbp, 1);
    Type(b, PANEL_BATCH_START1, "2");
    Type(b, PANEL_BATCH_STOP1, "4");
    Type(b, PANEL_BATCH_STEPS1, "3");
    // A row of no steps is refused with the batch set-up's own words; the row keeps its three.
    popups.clear();
    Type(b, PANEL_BATCH_STEPS1, "0");
    EXPECT_TRUE(Popped(*BatchRefusal(BatchField::Steps, 0))) << (popups.empty() ? "no popup" : popups[0].title + ": " + popups[0].message);
    EXPECT_EQ(Shown(b, PANEL_BATCH_STEPS1), "3");
    Click(b, PANEL_BATCH_CLOSE);
    ASSERT_TRUE(::Shown(a));

    Click(a, PANEL_ACTIE_BATCH);
    ASSERT_EQ(steps().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(steps()[i].thickness, 2.0 + i, 1e-12) << i;
}

// A start or stop value is judged as it is typed by the quantity the row varies, as that quantity's editor
// judges it: a thickness of -1 or 0 um is refused there and then, in the words the layer editor uses, the row
// keeps what it held, and the batch runs what was typed before.
TEST_F(BatchSetUpByHand, AValueItsQuantityCannotTakeIsRefusedAsItIsTyped)
{
    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(::Shown(b));
    Click(b, PANEL_BATCH_ADD1);   // the thickness of the first layer
    ASSERT_EQ(theBatch.nbp, 1);
    Type(b, PANEL_BATCH_START1, "2");
    Type(b, PANEL_BATCH_STOP1, "4");
    Type(b, PANEL_BATCH_STEPS1, "3");
    for (int control : {PANEL_BATCH_START1, PANEL_BATCH_STOP1})
        for (const char* typed : {"-1", "0"}) {
            SCOPED_TRACE(std::string(typed) + (control == PANEL_BATCH_START1 ? " as start" : " as stop"));
            const std::string before = Shown(b, control);
            popups.clear();
            Type(b, control, typed);
            EXPECT_TRUE(Popped(std::string("thickness: ") + typed + " lies outside its range"))
                << (popups.empty() ? "no popup" : popups[0].title + ": " + popups[0].message);
            EXPECT_EQ(Shown(b, control), before);
        }
    EXPECT_EQ(theBatch.bp[0].startvalue, 2.0);
    EXPECT_EQ(theBatch.bp[0].stopvalue, 4.0);
    // A thickness the layer can have is taken.
    popups.clear();
    Type(b, PANEL_BATCH_START1, "0.5");
    EXPECT_TRUE(popups.empty()) << popups[0].message;
    Click(b, PANEL_BATCH_CLOSE);

    Click(a, PANEL_ACTIE_BATCH);
    ASSERT_EQ(steps().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(steps()[i].thickness, 0.5 + 1.75 * i, 1e-12) << i;
}

TEST_F(BatchSetUpByHand, AfterAScriptThePanelsShowTheBatchItLoaded)
{
    const std::string batch = (dir / "bdf" / "files.sbf").string();
    std::ofstream(batch) << "variation of definition files :  1\nnumber of definition files :   2\n"
                            "definition filename   0:Si_pn_homojunction.def\n"
                            "definition filename   1:CdTe_SnO2_CdS_CdTe.def\n\n"
                            "Batch parameter 0 :\n\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                            "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\n"
                            "startvalue :   2.90000000e+02\nstopvalue :   3.10000000e+02\nnumber of steps :    3\n";
    const std::string script = (dir / "script" / "batch.script").string();
    std::ofstream(script) << "load batch " << batch << "\n";
    std::string path = script;
    int flag = 1;
    RunScriptFile(path, &flag);
    Settle();

    const int a = PanelHandle(PanelId::actie), b = PanelHandle(PanelId::batch), d = PanelHandle(PanelId::batchdeffile);
    Click(a, PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(::Shown(b));
    auto* vary = Field<QAbstractButton>(b, PANEL_BATCH_DEFFILESWITCH);
    ASSERT_NE(vary, nullptr);
    EXPECT_TRUE(vary->isChecked());
    EXPECT_EQ(Shown(b, PANEL_BATCH_NUMBEROFDEFFILES), "2");
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_START1)), 290);
    EXPECT_EQ(std::stod(Shown(b, PANEL_BATCH_STOP1)), 310);
    EXPECT_EQ(Shown(b, PANEL_BATCH_STEPS1), "3");
    Click(b, PANEL_BATCH_DEFFILES);
    auto* list = Field<QListWidget>(d, PANEL_BATCHDEFFILE_DEFFILES);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text().toStdString(), "Si_pn_homojunction.def");
    EXPECT_EQ(list->item(1)->text().toStdString(), "CdTe_SnO2_CdS_CdTe.def");

    // Closing the list and then the set-up changes nothing: the batch runs the files outermost.
    Click(d, PANEL_BATCHDEFFILE_CLOSE);
    Click(b, PANEL_BATCH_CLOSE);
    Click(a, PANEL_ACTIE_BATCH);
    ASSERT_EQ(steps().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(steps()[i].problem, i < 3 ? "Si_pn_homojunction.def" : "CdTe_SnO2_CdS_CdTe.def") << i;
        EXPECT_NEAR(steps()[i].t, 290.0 + 10 * (i % 3), 1e-9) << i;
    }
}

}  // namespace
