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
#include "absorber_editor.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

class AddedRowEditor : public AbsorberEditor {
protected:
    void SetUp() override
    {
        AbsorberEditor::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(affinity().gradedOn, 1);
    }
    static Profile& affinity() { return zonnecel.layer[0].material.chi; }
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
        EXPECT_NE(refusals[0].find("Xa (pure A): -1 lies outside its range (1e-100 to 1e100 eV)"), std::string::npos)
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
