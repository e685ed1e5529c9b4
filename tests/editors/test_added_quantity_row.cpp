// The grading editors of a layer take up a graded quantity added as one row: it gets a slot of
// its own among theirs (the navigation stack's parameter numbers and the editors' snapshots count
// by slot), named by its row, and the built quantities keep theirs. The added row shares the
// affinity's controls on the layer panel (tests/common/added_quantity_row.h), whose ring opens the
// affinity's editor, so its editor is opened here as that ring would open it for a row of its own.
#include "editor_fixture.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../common/added_quantity_row.h"
#include "editors/gradingeditor.h"
#include "model/quantities.h"

namespace {

std::vector<int> SlotIds()
{
    std::vector<int> ids;
    for (int s = 0; s < GradingSlotCount(); ++s) ids.push_back(NumericValue_to_GradingParameterValue(s));
    return ids;
}

// Every graded quantity of a layer's material has one slot, named by its row; the composition's
// comes first and the defect density's last; numbers outside the slots name nothing.
TEST(GradingSlots, EveryGradedQuantityOfALayerHasOneSlotNamedByItsRow)
{
    std::set<int> graded;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == QuantityRecord::Material && q.profileId != QUANTITY_NONE) graded.insert(q.profileId);
    const std::vector<int> ids = SlotIds();
    ASSERT_EQ(ids.size(), graded.size() + 1);
    EXPECT_EQ(ids.front(), QUANTITY_COMPOSITION);
    EXPECT_EQ(ids.back(), QUANTITY_NT);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end() - 1), graded);
    for (int s = 0; s < static_cast<int>(ids.size()); ++s) {
        EXPECT_EQ(GradingParameterValue_to_NumericValue(ids[static_cast<std::size_t>(s)]), s);
        EXPECT_EQ(GradedParameterName(s), QuantityOfProfile(ids[static_cast<std::size_t>(s)])->gradingName) << s;
    }
    EXPECT_EQ(GradedParameterName(0), "composition y(x)");
    EXPECT_EQ(GradedParameterName(static_cast<int>(ids.size()) - 1), "defect density Nt(y) or Nt(x)");
    const int outside[] = {-1, static_cast<int>(ids.size())};
    for (int s : outside) {
        EXPECT_EQ(NumericValue_to_GradingParameterValue(s), -2);
        EXPECT_EQ(GradedParameterName(s), "parameter label not known");
    }
    for (int id : {static_cast<int>(QUANTITY_NONE), 1, 9, 27, 99}) EXPECT_EQ(GradingParameterValue_to_NumericValue(id), -1) << id;
}

TEST(GradingSlots, AnAddedRowTakesASlotOfItsOwnAndTheBuiltOnesKeepTheirs)
{
    const std::vector<int> built = SlotIds();
    const AddedQuantityRow added(added_row::Row());
    const int slot = GradingParameterValue_to_NumericValue(added_row::kProfileId);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(NumericValue_to_GradingParameterValue(slot), added_row::kProfileId);
    EXPECT_EQ(GradedParameterName(slot), added_row::kGradingName);
    EXPECT_EQ(GradingSlotCount(), static_cast<int>(built.size()) + 1);
    for (int id : built) EXPECT_NE(GradingParameterValue_to_NumericValue(id), slot) << id;
    // The shown names of the built quantities are theirs still.
    for (int id : built)
        EXPECT_EQ(GradedParameterName(GradingParameterValue_to_NumericValue(id)), QuantityOfProfile(id)->gradingName);
    EXPECT_GE(static_cast<int>(SlotSnapshots().size()), GradingSlotCount());
    EXPECT_GE(static_cast<int>(SlotParameters().size()), GradingSlotCount());
}

class AddedRowGrading : public EditorShell {
protected:
    void SetUp() override
    {
        EditorShell::SetUp();
        Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
        ASSERT_EQ(zonnecel.layer[0].name, "CdTe");
    }
    static void Change(int panel, int control, int value)
    {
        SetCtrlVal(panel, control, value);
        SimulateEvent(panel, control, EVENT_VAL_CHANGED);
        SimulateCommit(panel, control);
    }
    static bool TreeHolds(const std::string& label)
    {
        MakeBlueButtonTree();
        int n = 0;
        GetNumListItems(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, &n);
        for (int i = 0; i < n; ++i) {
            std::string text;
            GetLabelFromIndex(PanelHandle(PanelId::bluebutton), PANEL_BLUEBUTTON_TREE, i, &text);
            if (text == label) return true;
        }
        return false;
    }
};

// Over the composition's editor, the added row's editor is an entry of its own with a snapshot
// of its own: closing it gives the composition's editor back with its snapshot.
TEST_F(AddedRowGrading, ItsEditorOverTheCompositionsKeepsTheCompositionsSnapshot)
{
    const AddedQuantityRow added(added_row::Row());
    const int composition = GradingParameterValue_to_NumericValue(QUANTITY_COMPOSITION);
    const int own = GradingParameterValue_to_NumericValue(added_row::kProfileId);
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 1); });
    Then([&] {
        ASSERT_EQ(editorSession.service_stack[0].parameternr, composition + 1);
        const int compositionSnapshot = SlotSnapshots()[static_cast<std::size_t>(composition)];
        EXPECT_GT(compositionSnapshot, 0);
        AssignActiveParameterPanel(0, added_row::kProfileId);
        EXPECT_EQ(editorSession.service_stack[0].parameternr, own + 1);
        EXPECT_EQ(editorSession.service_stack[1].parameternr, composition + 1);
        EXPECT_GT(SlotSnapshots()[static_cast<std::size_t>(own)], 0);
        EXPECT_EQ(SlotSnapshots()[static_cast<std::size_t>(composition)], compositionSnapshot);
        EXPECT_TRUE(TreeHolds(std::string("Grading of ") + added_row::kGradingName));
        EXPECT_TRUE(TreeHolds("Grading of composition y(x)"));
        UnAssignActiveParameterPanel(0, added_row::kProfileId);
        EXPECT_EQ(editorSession.service_stack[0].parameternr, composition + 1);
        EXPECT_EQ(SlotSnapshots()[static_cast<std::size_t>(own)], 0);
        EXPECT_EQ(SlotSnapshots()[static_cast<std::size_t>(composition)], compositionSnapshot);
        Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
}

}  // namespace
