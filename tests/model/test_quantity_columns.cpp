// The columns of the quantity table that other records index by: a graded profile's id and a
// short layer's slot. Each is generated with its row, so every id and slot must lead back to the
// one row that owns it and to the member the row names.
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/batchrecords.h"
#include "model/quantities.h"
#include "model/quantitylines.h"
#include "model/records.h"

namespace {

TEST(QuantityProfileIds, EachIdLeadsBackToItsRowAndTheProfileItTags)
{
    LayerParameters layer;
    InitialiseLayerParameters(layer, 0, 1);
    std::set<int> ids;
    int profiled = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.profileId == QUANTITY_NONE) {
            // A row whose value is a graded profile of a layer has an id to be known by.
            EXPECT_EQ(LayerQuantityProfile(layer, q), nullptr) << q.name;
            continue;
        }
        ++profiled;
        EXPECT_TRUE(ids.insert(q.profileId).second) << q.name << " shares its id " << q.profileId;
        EXPECT_EQ(QuantityOfProfile(q.profileId), &q) << q.name;
        // The initialised profile carries the id of the row that reaches it.
        if (const Profile* p = LayerQuantityProfile(layer, q)) EXPECT_EQ(p->quantity, q.profileId) << q.name;
        else EXPECT_EQ(q.levelProfile, &BulkRecombinationParameters::Nt) << q.name << " reaches no profile";
    }
    EXPECT_GT(profiled, 0);
    for (int id : {int{QUANTITY_NONE}, -7, 1, 9, 27, 31, 1000}) EXPECT_EQ(QuantityOfProfile(id), nullptr) << id;
}

TEST(QuantityProfileIds, TheGeneratedNamesAreTheRowsIds)
{
    const struct {
        int id;
        QuantityRow row;
    } cases[] = {
        {QUANTITY_COMPOSITION, QuantityRow::composition}, {QUANTITY_EG, QuantityRow::Eg},
        {QUANTITY_CN_AUGER, QuantityRow::c_n_auger},       {QUANTITY_ME, QuantityRow::m_e},
        {QUANTITY_NT, QuantityRow::defect_Nt},             {QUANTITY_ABSORPTION, QuantityRow::absorption_grading},
    };
    for (const auto& c : cases) EXPECT_EQ(QuantityOfProfile(c.id), &Quantity(c.row)) << c.id;
}

TEST(QuantityShortSlots, EverySlotBelongsToOneGradedMaterialRow)
{
    std::set<int> slots;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.shortSlot < 0) continue;
        EXPECT_LT(q.shortSlot, NSHORTMATERIALPROFILES) << q.name;
        EXPECT_TRUE(slots.insert(q.shortSlot).second) << q.name << " shares its slot";
        MaterialParameters m;
        EXPECT_NE(MaterialProfile(m, q), nullptr) << q.name << " has a slot but no material profile";
        EXPECT_NE(q.batchCode, -1) << q.name << " has a slot no batch key reaches";
    }
    EXPECT_EQ(static_cast<int>(slots.size()), NSHORTMATERIALPROFILES);
    EXPECT_EQ(Quantity(QuantityRow::c_n_auger).shortSlot, SHORT_CN_AUGER);
    EXPECT_EQ(Quantity(QuantityRow::m_e).shortSlot, -1);   // the summary keeps no tunnelling mass
}

// Every graded material quantity has a line in both files: a place in a run of each, and no two
// rows share a place, so the order of the lines is the rows' own.
TEST(QuantityFilePlaces, EveryGradedMaterialRowHasItsOwnPlaceInBothFiles)
{
    std::set<std::pair<int, int>> definition, material;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        MaterialParameters m;
        const bool graded = MaterialProfile(m, q) != nullptr;
        EXPECT_EQ(q.definitionPlace.run != DefinitionRun::None, graded) << q.name;
        EXPECT_EQ(q.materialPlace.run != MaterialRun::None, graded) << q.name;
        if (!graded) continue;
        EXPECT_TRUE(definition.insert({static_cast<int>(q.definitionPlace.run), q.definitionPlace.place}).second)
            << q.name;
        EXPECT_TRUE(material.insert({static_cast<int>(q.materialPlace.run), q.materialPlace.place}).second) << q.name;
    }
    // The runs hand the rows back by rising place.
    for (DefinitionRun run : {DefinitionRun::BeforeMasses, DefinitionRun::TunnellingMasses, DefinitionRun::AfterMasses}) {
        const std::vector<const DeviceQuantity*> rows = RowsOfRun(run);
        EXPECT_FALSE(rows.empty());
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i - 1]->definitionPlace.place, rows[i]->definitionPlace.place);
    }
    EXPECT_TRUE(RowsOfRun(MaterialRun::None).empty());
}

}  // namespace
