// The layer editor shows and judges a graded quantity added as one row: on Qt's offscreen platform
// with the shipped CdTe cell, the row's pure-A field shows the absorber's value of the row's member,
// a value typed there reaches the member, and a value outside the row's range is refused there with
// the row's own words. The added row has no field of its own on the layer panel and shows in the
// affinity's (see tests/common/added_quantity_row.h): the affinity takes any number, so a refusal
// of a negative value there comes from the added row alone. Every step is a click or keys on the
// widgets; the editors' modal waits are answered by a hand acting from a timer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../common/added_quantity_row.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

double Showing(int panel, int control)
{
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

class AddedRowEditor : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        StartWithTheShippedCell();
        if (HasFatalFailure()) return;
        ASSERT_GE(zonnecel.numberOfLayers, 1);
        ASSERT_NE(affinity().gradedOn, 1);
    }
    static Profile& affinity() { return zonnecel.layer[0].material.chi; }
    // The refusals shown as a value was typed, with their texts.
    std::vector<std::string> Refusals() const
    {
        std::vector<std::string> texts;
        for (const PopupRequest& r : popups)
            if (r.title == "Value not accepted") texts.push_back(r.message);
        return texts;
    }

    // Opens the absorber in the layer editor, lets `edit` work on it, then accepts the layer and
    // the cell.
    static void EditTheAbsorber(std::function<void()> edit)
    {
        Hand hand;
        hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
        hand.then("edit the absorber", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
                  edit);
        hand.then("accept the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
        hand.then("accept the cell",
                  [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }
};

TEST_F(AddedRowEditor, ItsFieldShowsItsMemberAndTakesAValueInItsRange)
{
    const AddedQuantityRow row(added_row::Row());
    const int field = row.Row().layerEditor.pureA;
    const double before = affinity().valueA;
    double shown = 0.0;
    EditTheAbsorber([&] {
        shown = Showing(PanelHandle(PanelId::layerdef), field);
        Type(PanelHandle(PanelId::layerdef), field, "4.375");
    });
    EXPECT_DOUBLE_EQ(shown, before);
    EXPECT_TRUE(Refusals().empty());
    EXPECT_DOUBLE_EQ(affinity().valueA, 4.375);
}

TEST_F(AddedRowEditor, AValueOutsideItsRangeIsRefusedInItsFieldWithItsWords)
{
    const double before = affinity().valueA;
    {
        const AddedQuantityRow row(added_row::Row());
        double kept = 0.0;
        EditTheAbsorber([&] {
            Type(PanelHandle(PanelId::layerdef), row.Row().layerEditor.pureA, "-1");
            kept = Showing(PanelHandle(PanelId::layerdef), row.Row().layerEditor.pureA);
        });
        const std::vector<std::string> refusals = Refusals();
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_NE(refusals[0].find("Xa (pure A): -1 lies outside its range (more than 0 eV)"), std::string::npos)
            << refusals[0];
        EXPECT_DOUBLE_EQ(kept, before);
        EXPECT_DOUBLE_EQ(affinity().valueA, before);
    }
    // Without the row the same field is the affinity's alone, which takes a negative value.
    popups.clear();
    EditTheAbsorber([] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CHIA, "-1"); });
    EXPECT_TRUE(Refusals().empty());
    EXPECT_DOUBLE_EQ(affinity().valueA, -1.0);
}

}  // namespace
