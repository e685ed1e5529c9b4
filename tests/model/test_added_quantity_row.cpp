// A row added to the table while a guard lives is found by every lookup as a built row is, leaves
// the built rows where they are, and is gone with its guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "../common/added_quantity_row.h"
#include "model/batchcodes.h"
#include "model/quantities.h"
#include "model/quantitylines.h"

namespace {

bool InEditorRows(const DeviceQuantity* q)
{
    const auto rows = LayerEditorRows();
    return std::find(rows.begin(), rows.end(), q) != rows.end();
}

bool InRun(const DeviceQuantity* q, DefinitionRun run)
{
    const auto rows = RowsOfRun(run);
    return std::find(rows.begin(), rows.end(), q) != rows.end();
}

TEST(AddedQuantityRow, EveryLookupFindsTheRowWhileItsGuardLives)
{
    const std::size_t builtRows = DeviceQuantities().size();
    const DeviceQuantity* chi = &Quantity(QuantityRow::chi);
    const std::size_t editorRows = LayerEditorRows().size();
    const std::vector<const DeviceQuantity*> afterMasses = RowsOfRun(DefinitionRun::AfterMasses);
    const DeviceQuantity* added = nullptr;
    {
        const AddedQuantityRow guard(added_row::Row());
        added = &guard.Row();
        EXPECT_EQ(DeviceQuantities().size(), builtRows + 1);
        EXPECT_EQ(&DeviceQuantities().back(), added);
        EXPECT_EQ(FindDeviceQuantity(added_row::kKey), added);
        EXPECT_EQ(FindDeviceQuantity(added_row::kKey, QuantityRecord::Contact), nullptr);
        EXPECT_EQ(QuantityOfBatchCode(QuantityRecord::Material, added_row::kBatchCode), added);
        EXPECT_EQ(QuantityOfProfile(added_row::kProfileId), added);
        EXPECT_EQ(GradedMaterialLine("Xa :\t4.5\t4.5\t4.5\t1\t1\t4.5\t4.5\t0\t2\t[eV]", true), added);
        EXPECT_TRUE(InEditorRows(added));
        EXPECT_EQ(LayerEditorRows().size(), editorRows + 1);
        // Its lines come last in their runs, after the built rows of the run in their order.
        std::vector<const DeviceQuantity*> expected = afterMasses;
        expected.push_back(added);
        EXPECT_EQ(RowsOfRun(DefinitionRun::AfterMasses), expected);
        EXPECT_EQ(RowsOfRun(MaterialRun::AfterTunnelling).back(), added);
        // The built rows stay where they were, and so do their lookups.
        EXPECT_EQ(&Quantity(QuantityRow::chi), chi);
        EXPECT_EQ(FindDeviceQuantity("chi"), chi);
        EXPECT_EQ(QuantityOfProfile(QUANTITY_CHI), chi);
        EXPECT_EQ(QuantityOfBatchCode(QuantityRecord::Material, BP2_CHI), chi);
        EXPECT_TRUE(std::find(GradingFileRows().begin(), GradingFileRows().end(), added) == GradingFileRows().end());
        // Its range is its own.
        EXPECT_EQ(QuantityRefusal(*added, -1.0).value_or(""), "Xa: -1 lies outside its range (1e-100 to 1e100 eV)");
        EXPECT_FALSE(QuantityRefusal(*chi, -1.0).has_value());
    }
    EXPECT_EQ(DeviceQuantities().size(), builtRows);
    EXPECT_EQ(FindDeviceQuantity(added_row::kKey), nullptr);
    EXPECT_EQ(QuantityOfBatchCode(QuantityRecord::Material, added_row::kBatchCode), nullptr);
    EXPECT_EQ(QuantityOfProfile(added_row::kProfileId), nullptr);
    EXPECT_EQ(GradedMaterialLine("Xa : 4.5", true), nullptr);
    EXPECT_EQ(LayerEditorRows().size(), editorRows);
    EXPECT_FALSE(InEditorRows(added));
    EXPECT_FALSE(InRun(added, DefinitionRun::AfterMasses));
    EXPECT_EQ(RowsOfRun(DefinitionRun::AfterMasses), afterMasses);
}

// A row whose grading file the check of files examines takes its place among those rows.
TEST(AddedQuantityRow, TheCheckOfFilesListsItsGradingFileAtItsPlace)
{
    const auto before = GradingFileRows();
    const std::vector<const DeviceQuantity*> built(before.begin(), before.end());
    ASSERT_GE(built.size(), 2u);
    DeviceQuantity q = added_row::Row();
    q.gradingFileText = "Xa grading file";
    // Between the first two of the built rows.
    q.gradingFilePlace = built[0]->gradingFilePlace;
    const AddedQuantityRow row(q);
    const auto with = GradingFileRows();
    std::vector<const DeviceQuantity*> expected = built;
    expected.insert(expected.begin() + 1, &row.Row());
    EXPECT_EQ(std::vector<const DeviceQuantity*>(with.begin(), with.end()), expected);
}

// A row that a lookup could never reach (its name, batch code, keyword or profile id already
// belongs to a row before it, or a file could not name its batch key) is refused, and so is a row beyond the table's room; a refused row leaves the
// table as it was.
TEST(AddedQuantityRow, RowsNoLookupCouldReachAreRefused)
{
    const std::size_t builtRows = DeviceQuantities().size();
    struct Case {
        const char* what;
        void (*change)(DeviceQuantity&);
    };
    const Case cases[] = {
        {"a built row's name", [](DeviceQuantity& q) { q.name = "chi"; }},
        {"a built row's key", [](DeviceQuantity& q) { q.fileKey = "eps"; }},
        {"a built row's batch code", [](DeviceQuantity& q) { q.batchCode = BP2_EG; }},
        // Batch keys are written and read by code and keyword at their level alone.
        {"a contact's batch code at the same level", [](DeviceQuantity& q) { q.batchCode = BP2_SN; }},
        {"a built row's keyword, in another case", [](DeviceQuantity& q) { q.batchKeyword = "BANDGAP"; }},
        {"a batch code without a keyword", [](DeviceQuantity& q) { q.batchKeyword = nullptr; }},
        {"a built row's profile id", [](DeviceQuantity& q) { q.profileId = QUANTITY_EG; }},
        {"a profile id beyond the index", [](DeviceQuantity& q) { q.profileId = 1000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceQuantity row = added_row::Row();
        c.change(row);
        EXPECT_THROW(AddedQuantityRow{row}, std::invalid_argument);
        EXPECT_EQ(DeviceQuantities().size(), builtRows);
    }
    // A built name in another record names another quantity, and a built code or keyword at
    // another level another key.
    {
        DeviceQuantity row = added_row::Row();
        row.record = QuantityRecord::BulkDefect;
        row.batchCode = BP2_EG;
        row.batchKeyword = "bandgap";
        EXPECT_NO_THROW(AddedQuantityRow{row});
    }
    {
        DeviceQuantity row = added_row::Row();
        row.record = QuantityRecord::Contact;
        row.name = row.fileKey = "chi";
        EXPECT_NO_THROW(AddedQuantityRow{row});
    }
    // Rows with names of their own, until the room is used up.
    std::vector<std::unique_ptr<AddedQuantityRow>> guards;
    const char* names[] = {"X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8"};
    bool full = false;
    for (const char* name : names) {
        DeviceQuantity row{name, name, "", 1.0, ValueRange::Any, QuantityRecord::Material};
        try {
            guards.push_back(std::make_unique<AddedQuantityRow>(row));
        } catch (const std::length_error&) {
            full = true;
            break;
        }
    }
    EXPECT_TRUE(full);
    EXPECT_GE(guards.size(), 1u);
    EXPECT_EQ(DeviceQuantities().size(), builtRows + guards.size());
    while (!guards.empty()) guards.pop_back();
    EXPECT_EQ(DeviceQuantities().size(), builtRows);
}

}  // namespace
