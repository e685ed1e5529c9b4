// The batch takes up a quantity added as one row: the set-up offers its key with the row's entry,
// a batch over its code puts each value into the row's member and describes the step with the
// row's texts, a value outside the row's range is refused and not calculated, and a batch settings
// file names the key by the row's keyword, so that it saves and reads back.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/shell_fixture.h"
#include "../common/added_quantity_row.h"
#include "../common/working_folder.h"
#include "batch/batchavail.h"
#include "batch/batchfiles.h"
#include "batch/batchkeys.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "model/errors.h"
#include "model/globals.h"
#include "platform/fmtio.h"
#include "results/panelhandles.h"

namespace {

// What the batch had set up when a step came to its calculation: the first layer's chi.valueA and
// the text of the first row, empty when the batch has no rows.
struct Step {
    double affinity;
    std::string description;
};
// Kept outside the fixture because NoteStep is a free function; SetUp empties it for each test.
std::vector<Step> steps;

// Takes the place of the calculation: it records the device as the batch has set it and solves
// nothing. The size of steps therefore tells how many steps got as far as being calculated.
int NoteStep(Batch* batch, void*)
{
    steps.push_back({zonnecel.layer[0].material.chi.valueA, batch->nbp > 0 ? batch->rowdescription[0] : ""});
    return 0;
}

// Gives each test a two-layer device and an empty batch whose calculation is NoteStep. The added
// quantity is made in the tests and not here, so that one of them can read the list both without
// and with it.
class AddedRowBatch : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        InstallBatchServices();
        batchLoopHooks.calculate = NoteStep;
        steps.clear();
        InitialiseBatch(theBatch);
        zonnecel.numberOfLayers = 2;
        zonnecel.layer[0].name = "absorber";
        // Starts from a fresh profile, so that a value found there later comes from the batch and
        // not from an earlier device.
        zonnecel.layer[0].material.chi = Profile{};
        // Has to follow the changes to the device; a test that changes a layer afterwards calls it
        // again before reading the list.
        SetShortCellInfoForBatch();
        ErrorMessageMode = ERROR_MODE_SCREEN;
    }
    void TearDown() override
    {
        // The hooks outlive the fixture, so without this a later test in the same program would
        // still run NoteStep.
        batchLoopHooks = BatchLoopHooks{};
        StartedShell::TearDown();
    }
    // A batch of one row over the added key through the values given.
    static BatchParameter& RunOver(const std::vector<double>& values)
    {
        // The values must not be empty, since front() and back() are taken below. The row returned
        // is the one inside theBatch, so it changes with the batch.
        theBatch.nbp = 1;
        BatchParameter& row = theBatch.bp[0];
        InitialiseBatchParameters(row);
        SetKey(row, {BP1_LAYER1, added_row::kBatchCode, BP_NONE, BP_NONE});
        row.fromList = 1;
        row.valuelist = values;
        // Start, stop and count are kept in line with the list: {4.25, 4.5} gives 4.25, 4.5 and 2.
        row.startvalue = values.front();
        row.stopvalue = values.back();
        row.numberOfSteps = static_cast<int>(values.size());
        theBatch.batchstep = 0;
        theBatch.batchsteps = row.numberOfSteps;
        // Runs the whole loop before returning, so the callers can look at steps straight away.
        ChangeBatchParameters(&theBatch, 0, 0);
        return row;
    }
    bool Popped(const std::string& text) const
    {
        for (const PopupRequest& p : popups)
            if (p.message.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(AddedRowBatch, ABatchOverItsCodeSetsItsMemberAndNamesItByItsRow)
{
    const AddedQuantityRow added(added_row::Row());
    const BatchParameter& row = RunOver({4.25, 4.5});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].affinity, 4.25);
    EXPECT_EQ(steps[1].affinity, 4.5);
    // The second step is checked because its text must carry its own value, 4.5, and not the 4.25
    // of the first.
    EXPECT_EQ(steps[1].description, "absorber (L1)>>added energy[eV]:\t" + Fmt("%f[w10p3e2]", 4.5));
    // The heading of its column in the results.
    EXPECT_EQ(BatchShortLabel(row, zonnecel), added_row::kLabel);
    EXPECT_EQ(BP_To_Value(KeyOf(row)), 4.5);
}

TEST_F(AddedRowBatch, AValueOutsideItsRangeIsRefusedAndNotCalculated)
{
    const AddedQuantityRow added(added_row::Row());
    // The counter runs on from earlier refusals, so only its growth is compared.
    const int refusals = InputRefusals();
    RunOver({4.25, -1.0});
    // Of the two values only 4.25 reaches NoteStep; -1 lies below the lower bound of 1e-100, so
    // the member keeps 4.25 and one refusal is added.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(zonnecel.layer[0].material.chi.valueA, 4.25);
    EXPECT_EQ(InputRefusals(), refusals + 1);
    EXPECT_TRUE(Popped("Xa: -1 lies outside its range (1e-100 to 1e100 eV)"));
}

// The codes the set-up's list for layer 1 offers, in its order.
std::vector<int> RingCodes()
{
    const int panel = PanelHandle(PanelId::batch);
    const int ring = batchControls[0][BC_RING2];
    // Fills the list anew at each call, so the codes before and after a row is added can be
    // compared.
    EXPECT_EQ(PopulateRing2(ring, BP1_LAYER1), 1);
    int items = 0;
    GetNumListItems(panel, ring, &items);
    std::vector<int> codes;
    for (int i = 0; i < items; ++i) {
        int code = 0;
        GetValueFromIndex(panel, ring, i, &code);
        codes.push_back(code);
    }
    return codes;
}

TEST_F(AddedRowBatch, TheSetUpListsTheLayersQuantitiesInItsOrderAndTheAddedOneLast)
{
    zonnecel.layer[0].material.tunnelingInLayer = 1;
    SetShortCellInfoForBatch();
    // The list as the set-up has always shown it: thickness, the defects, then the material's
    // quantities with the tunnelling switch before the tunnelling masses.
    const std::vector<int> built = RingCodes();
    const std::vector<int> quantities = {BP2_EG, BP2_CHI, BP2_EPS, BP2_NC, BP2_NV, BP2_VTH_N, BP2_VTH_P, BP2_MU_N,
                                         BP2_MU_P, BP2_TUNNEL_LAYER, BP2_MASS_E_LAYER, BP2_MASS_H_LAYER, BP2_KRAD,
                                         BP2_AUGER_N, BP2_AUGER_P, BP2_ND, BP2_NA};
    // The number of entries before the material's quantities depends on the defects, so their
    // start is searched for and not assumed.
    const auto first = std::find(built.begin(), built.end(), BP2_EG);
    ASSERT_NE(first, built.end());
    // Guards the range built below, which would run past the end if the list were shorter than the
    // 17 quantities.
    ASSERT_GE(built.end() - first, static_cast<long>(quantities.size()));
    EXPECT_EQ(std::vector<int>(first, first + static_cast<long>(quantities.size())), quantities);

    const AddedQuantityRow added(added_row::Row());
    std::vector<int> expected = built;
    // The place is worked out as an offset because first points into built, not into its copy. If
    // BP2_EG stood at index 2, the added code would go in at 2 + 17 = 19, and whatever follows
    // moves up by one.
    expected.insert(expected.begin() + (first - built.begin()) + static_cast<long>(quantities.size()),
                    added_row::kBatchCode);
    EXPECT_EQ(RingCodes(), expected);
}

TEST_F(AddedRowBatch, TheSetUpOffersItsKeyWithItsEntry)
{
    const AddedQuantityRow added(added_row::Row());
    EXPECT_EQ(CheckAvailability(1, BP1_LAYER1, added_row::kBatchCode, BP_ANY, BP_ANY), 1);
    const int panel = PanelHandle(PanelId::batch);
    const int ring = batchControls[0][BC_RING2];
    ASSERT_EQ(PopulateRing2(ring, BP1_LAYER1), 1);
    // Index starts at -1 so that a search which leaves it untouched fails the check below.
    int items = 0, index = -1;
    GetNumListItems(panel, ring, &items);
    ASSERT_GT(items, 0);
    ASSERT_GE(GetIndexFromValue(panel, ring, &index, added_row::kBatchCode), 0);
    ASSERT_GE(index, 0);
    std::string label;
    GetLabelFromIndex(panel, ring, index, &label);
    // The list shows the label in its display form, so the row's label goes through DisplayText
    // before comparing.
    EXPECT_EQ(label, DisplayText(added_row::kLabel));
}

TEST_F(AddedRowBatch, ItsKeywordIsWrittenAndReadAsItsCode)
{
    const AddedQuantityRow added(added_row::Row());
    EXPECT_EQ(BP_constantToBatchKeyWord(added_row::kBatchCode, 2), added_row::kKeyword);
    EXPECT_EQ(BatchKeyWordToBP_constant(added_row::kKeyword, 2), added_row::kBatchCode);
    // Reading accepts other letter case and text after the keyword.
    EXPECT_EQ(BatchKeyWordToBP_constant("ADDED ENERGY and more", 2), added_row::kBatchCode);
    // At another level the word names nothing, and the built keywords keep their codes.
    EXPECT_EQ(BatchKeyWordToBP_constant(added_row::kKeyword, 3), -1);
    EXPECT_EQ(BatchKeyWordToBP_constant("electron affinity", 2), BP2_CHI);
    const std::vector<int> codes = BatchKeyCodes(2);
    // Exactly one: the added code must be among the keys of level 2 without being listed twice.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), added_row::kBatchCode), 1);
}

TEST_F(AddedRowBatch, ABatchSettingsFileOverItSavesAndReadsBack)
{
    const AddedQuantityRow added(added_row::Row());
    theBatch.nbp = 1;
    BatchParameter& row = theBatch.bp[0];
    InitialiseBatchParameters(row);
    SetKey(row, {BP1_LAYER1, added_row::kBatchCode, BP_NONE, BP_NONE});
    row.startvalue = 4.0;
    row.stopvalue = 4.6;
    row.numberOfSteps = 4;
    row.logarithmic = 1;
    // A copy is needed, as row refers into theBatch, which is cleared before the file is read.
    const BatchParameter before = row;

    const std::filesystem::path path = OwnTestPath("vorna_added_row_") += ".sbf";
    const int f = OpenFile(path.string(), FileAccess::Write);
    ASSERT_GE(f, 0);
    SaveBatchSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_NE(text.str().find(std::string("Label 2 : ") + added_row::kKeyword + "\n"), std::string::npos) << text.str();

    // Clears what was saved, so that the values compared below can only have come from the file.
    InitialiseBatch(theBatch);
    const int reports = ErrorMessageNumber;
    ASSERT_EQ(SetBatchFromFile(path.string()), 0);
    std::filesystem::remove(path);
    // Reading must also raise no message: an unknown keyword that was reported but skipped would
    // show here.
    EXPECT_EQ(ErrorMessageNumber, reports);
    ASSERT_EQ(theBatch.nbp, 1);
    const BatchParameter& read = theBatch.bp[0];
    EXPECT_EQ(KeyOf(read), KeyOf(before));
    EXPECT_EQ(read.startvalue, before.startvalue);
    EXPECT_EQ(read.stopvalue, before.stopvalue);
    EXPECT_EQ(read.numberOfSteps, before.numberOfSteps);
    EXPECT_EQ(read.logarithmic, before.logarithmic);
}

}  // namespace
