// The physics reaches a layer's graded quantities through the rows of the quantity table: every
// row with a graded profile is found by its id, converted by its unit, given its end values and
// has its grading file read, with no list of members to keep in step.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "model/globals.h"
#include "model/quantities.h"
#include "model/batchrecords.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "physics/gradinglaws.h"
#include "physics/profile_conversions.h"
#include "problemfile/editgrading.h"

namespace {

TEST(QuantityProfiles, EachIdSelectsItsRowsProfile)
{
    CellParameters cell;
    InitialiseCellDefinition(cell);
    InitialiseLayerParameters(cell.layer[1], 1, 1);
    LayerParameters& layer = cell.layer[1];
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.profileId == QUANTITY_NONE) continue;
        // The material's own profiles and the composition; the absorption edge and a defect's
        // density are reached elsewhere.
        const Profile* expected = q.profile ? MaterialProfile(layer.material, q)
                                  : q.layerProfile ? &(layer.*q.layerProfile)
                                                   : nullptr;
        EXPECT_EQ(SelectGradingProfile(cell, 1, q.profileId), expected) << q.name;
        if (q.profile) EXPECT_EQ(SelectMaterialProfile(layer.material, q.profileId), expected) << q.name;
    }
    EXPECT_EQ(SelectGradingProfile(cell, MAX_LAYERS, QUANTITY_EG), nullptr);
    EXPECT_EQ(SelectMaterialProfile(layer.material, QUANTITY_NONE), nullptr);
}

// A grading file holds SI values; shown in the user's unit, a value times the row's factor to SI
// is the SI value again.
TEST(QuantityProfiles, AFilesSiValueReturnsToTheUsersUnitByTheRowsFactor)
{
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.profileId == QUANTITY_NONE || q.absorptionProfile) continue;
        EXPECT_NEAR(QuantityFactor_m_To_cm(q.profileId) * q.userToSI, 1.0, 1e-12) << q.name;
    }
}

// A quantity graded linearly between its pure materials, in a layer whose composition runs
// linearly from 0.2 to 0.6: its ends lie at 1.2 and 1.6 of pure values 1 and 2.
TEST(QuantityProfiles, EveryGradedMaterialQuantityGetsItsEndValues)
{
    LayerParameters layer;
    InitialiseLayerParameters(layer, 0, 1);
    layer.composition.law = GRADING_LINEAR;
    layer.composition.gradedOn = 1;
    layer.composition.left = 0.2;
    layer.composition.right = 0.6;
    int graded = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (Profile* p = MaterialProfile(layer.material, q)) {
            p->law = GRADING_LINEAR;
            p->gradedOn = 0;
            p->valueA = 1.0;
            p->valueB = 2.0;
            p->left = p->right = -1.0;
            ++graded;
        }
    }
    RecalculateLeftRightValues(layer, -1);
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (const Profile* p = MaterialProfile(layer.material, q)) {
            EXPECT_NEAR(p->left, 1.2, 1e-12) << q.name;
            EXPECT_NEAR(p->right, 1.6, 1e-12) << q.name;
        }
    }
    EXPECT_GE(graded, NSHORTMATERIALPROFILES);
}

// Every profile of a layer that may name a grading file is looked at: a missing file of any of
// them makes the reading fail and is named in the tables.
TEST(QuantityProfiles, EveryLayerProfileHasItsGradingFileRead)
{
    CellParameters cell;
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 1;
    InitialiseLayerParameters(cell.layer[0], 0, 1);
    for (const DeviceQuantity& q : DeviceQuantities()) {
        LayerParameters& layer = cell.layer[0];
        Profile* p = LayerQuantityProfile(layer, q);
        if (p == nullptr) continue;
        const LayerParameters before = layer;
        p->law = GRADING_FILE;
        p->gradedOn = 1;
        p->fileState = 1;
        p->gradingFile = std::string("/nonexistent/of-") + q.name + ".grd";
        std::map<std::string, GradingFileTable> files;
        EXPECT_FALSE(ReadGradingFiles(cell, files)) << q.name;
        EXPECT_EQ(files.count(p->gradingFile), 1u) << q.name;
        layer = before;
    }
}

}  // namespace
