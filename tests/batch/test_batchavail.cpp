// Which keys a device offers, level by level, and whether a key holds in every definition file of
// a batch.
#include <vector>

#include <gtest/gtest.h>

#include "batch/batchavail.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "problemfile/shortcell.h"

namespace {

// Copies the codes up to the -1 that ends a list, or up to n if no -1 comes first, so a test
// compares the whole offer at once, its order included.
std::vector<int> Offered(const int* list, int n)
{
    std::vector<int> v;
    for (int i = 0; i < n && list[i] != -1; ++i) v.push_back(list[i]);
    return v;
}

// Every profile starts as the pair {0, 2}: the law, then what it is graded on, where 2 means
// uniform, 1 the position and 0 the composition. All layers of the array get it, not just those
// counted in numberOfLayers. An interface is offered once it is named, hence the flags for the
// layers - 1 interfaces in use.
ShortCellDefinition Cell(int layers)
{
    ShortCellDefinition s;
    InitialiseShortCellDefinition(s);
    s.numberOfLayers = layers;
    for (int i = 0; i < layers - 1; ++i) s.interface[i].named = 1;
    for (auto& l : s.layer)
        for (auto& p : l.materialProfile) p = {0, 2};
    return s;
}

using V = std::vector<int>;

TEST(BatchAvailability, WhereAKeyCanPoint)
{
    // Three layers give the layer codes 0, 1 and 2 and the interface codes 11 and 12 at the end of
    // the list.
    ShortCellDefinition s = Cell(3);
    int l[BP1_LIST_SIZE];
    AvailableBP1_Constants(&s, l);
    EXPECT_EQ(Offered(l, BP1_LIST_SIZE), (V{1000, 7, 8, 10, 17, 18, 9, 21, 19, 22, 23, 20, 25, 0, 1, 2, 11, 12}));
    // One layer in use that allows metastability is enough to add 24 at the end.
    s.layer[1].metadefect[0].allowmeta = 1;
    AvailableBP1_Constants(&s, l);
    EXPECT_EQ(Offered(l, BP1_LIST_SIZE).back(), 24);
    s.numberOfLayers = 2;   // the transition's layer is still in use; a fourth layer's is not
    s.layer[1].metadefect[0].allowmeta = 0;
    s.layer[3].metadefect[0].allowmeta = 1;
    AvailableBP1_Constants(&s, l);
    EXPECT_EQ(Offered(l, BP1_LIST_SIZE).back(), 11);
    // Without a device the call returns -1 and still ends the list at its first place, so a caller
    // that walks it finds nothing.
    EXPECT_EQ(AvailableBP1_Constants(nullptr, l), -1);
    EXPECT_EQ(l[0], -1);
}

TEST(BatchAvailability, PropertiesOfContactsInterfacesAndLight)
{
    ShortCellDefinition s = Cell(2);
    int l[BP2_LIST_SIZE];
    const struct {
        void (*setup)(ShortCellDefinition&);
        int label1;
        V expected;
    } cases[] = {
        {[](ShortCellDefinition&) {}, 7, {1000, 100, 101}},
        {[](ShortCellDefinition& c) { c.leftContact.filterOn = 1, c.leftContact.wavelengthIndependent = 1; }, 7,
         {1000, 100, 101, 103, 104}},
        {[](ShortCellDefinition& c) { c.leftContact.filterOn = 1; }, 7, {1000, 100, 101, 108}},
        {[](ShortCellDefinition& c) { c.rightContact.flatband = 0, c.rightContact.tunnelingToContact = 1; }, 8,
         {1000, 100, 101, 102, 107, 105, 106}},
        {[](ShortCellDefinition& c) { c.interface[0].named = 0, c.interface[0].numberOfDefects = 2; }, 11,
         {1000}},
        {[](ShortCellDefinition& c) { c.interface[0].numberOfDefects = 2; }, 11, {1000, 200, 201, 205, 203, 204}},
        {[](ShortCellDefinition&) {}, 20, {1000, 300, 301, 302, 303, 304, 305, 307}},
        {[](ShortCellDefinition&) {}, 25, {1000, 400, 403, 402, 401}},
        {[](ShortCellDefinition&) {}, 10, {1000}},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so the setup of one cannot leak into the offer of the
        // next.
        ShortCellDefinition t = s;
        c.setup(t);
        AvailableBP2_Constants(&t, l, c.label1);
        EXPECT_EQ(Offered(l, BP2_LIST_SIZE), c.expected) << c.label1;
    }
    // Generation_Mode is a global the offer for key 20 depends on: 308 and 306 replace 302 to 305
    // and 307. It must go back to 0, or later tests in the same process would see the changed
    // offer.
    Generation_Mode = 1;
    AvailableBP2_Constants(&s, l, 20);
    EXPECT_EQ(Offered(l, BP2_LIST_SIZE), (V{1000, 300, 301, 308, 306}));
    Generation_Mode = 0;
}

TEST(BatchAvailability, PartsOfGradedQuantitiesAndDefectLevels)
{
    ShortCellDefinition s = Cell(1);
    ShortLayer& L = s.layer[0];
    int l4[BP4_LIST_SIZE];
    // The lambda holds s by reference and L points into it, so each change to L below shows in the
    // next call.
    auto parts = [&](int l2, int l3 = -1) {
        AvailableBP4_Constants(&s, l4, 0, l2, l3);
        return Offered(l4, BP4_LIST_SIZE);
    };
    EXPECT_EQ(parts(40), (V{1000, 1}));
    L.compositionLaw = 10;
    EXPECT_EQ(parts(40), (V{1000, 2}));
    L.compositionLaw = 1;
    EXPECT_EQ(parts(40), (V{1000, 1, 2, 12}));
    // A quantity graded on the composition offers its parts while the composition law is 1 or 10.
    // With composition law 0 the same profile leaves just 1000, though its own law is still 4.
    L.materialProfile[SHORT_EG] = {4, 0};   // exponential on the composition
    EXPECT_EQ(parts(54), (V{1000, 1, 2, 3, 4, 7}));
    L.compositionLaw = 0;
    EXPECT_EQ(parts(54), (V{1000}));
    L.compositionLaw = 10;
    EXPECT_EQ(parts(54), (V{1000, 1, 2, 3, 4, 7}));
    L.materialProfile[SHORT_ND] = {12, 1};   // a grading file along the position
    EXPECT_EQ(parts(13), (V{1000, 8}));
    L.materialProfile[SHORT_NA] = {2, 2};    // a uniform pair counts as law 0
    EXPECT_EQ(parts(14), (V{1000}));
    L.compositionLaw = 11;
    EXPECT_EQ(parts(20), (V{1000, 5}));
    L.compositionLaw = 4;
    EXPECT_EQ(parts(20), (V{1000, 5, 6, 3, 4, 7}));
    EXPECT_EQ(parts(53), (V{1000}));

    L.srhteller = 2;
    L.level[1][0].numberOfLevels = 2;
    L.level[1][1].numberOfLevels = 2;
    EXPECT_EQ(parts(1, 0), (V{1000, 101, 102}));
    EXPECT_EQ(parts(0, 0), (V{1000}));   // single level
    // Both records get electronsFromModel, but just [1][1] has electronsEnabled as well, so 102 is
    // offered and 101 is not.
    L.level[1][1].electronsEnabled = 1;
    L.level[1][1].electronsFromModel = 1;
    L.level[1][0].electronsFromModel = 1;
    EXPECT_EQ(parts(1, 8), (V{1000, 102}));

    int l3[BP3_LIST_SIZE];
    L.metadefect[1].EactComputed = {0, 0, 0, 0, 0};
    AvailableBP3_Constants(&s, l3, 0, 31);
    EXPECT_EQ(Offered(l3, BP3_LIST_SIZE), (V{1000, 31, 32, 33, 34, 35, 36, 37}));
    L.level[1][0].distribution = 2;
    AvailableBP3_Constants(&s, l3, 0, 1);
    EXPECT_EQ(Offered(l3, BP3_LIST_SIZE), (V{1000, 3, 4, 2, 5, 0, 1, 7, 8, 9, 10}));
}

TEST(BatchAvailability, AKeyMustHoldInEveryDefinitionFileAsked)
{
    // Label 4 names the fifth layer. The first cell has five and the second four, so the key holds
    // while the first is asked and fails once the second is.
    cellinfo = {Cell(5), Cell(4), Cell(5)};
    EXPECT_EQ(CheckAvailability(0, 4, 1000, 1000, 1000), 1);
    EXPECT_EQ(CheckAvailability(1, 4, 1000, 1000, 1000), 0);
    EXPECT_EQ(CheckAvailability(1, 3, 53, -1, -1), 1);
    EXPECT_EQ(CheckAvailability(1, 10, -1, -1, -1), 1);
    EXPECT_EQ(CheckAvailability(1, 10, -1, -1, 10), 0);   // only in metastable mode
    EXPECT_EQ(CheckAvailability(1, 3, 999, -1, -1), 0);
    cellinfo.clear();   // nothing built: only the empty key passes
    EXPECT_EQ(CheckAvailability(1, -1, -1, -1, -1), 1);
    EXPECT_EQ(CheckAvailability(1, 10, -1, -1, -1), 0);
}

// A graded material quantity reaches the batch through its short slot: the parts a key may name
// follow the grading of that quantity in the device and of no other, for every such row.
TEST(BatchAvailability, EachGradedQuantityOffersThePartsOfItsOwnGrading)
{
    // The base layer has each material quantity set to uniform, so its keys offer nothing but 1000
    // until one is graded.
    CellParameters cell;
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 1;
    InitialiseLayerParameters(cell.layer[0], 0, 1);
    for (const DeviceQuantity& q : DeviceQuantities())
        if (Profile* p = MaterialProfile(cell.layer[0].material, q)) p->gradedOn = 2;
    int l4[BP4_LIST_SIZE];
    int rows = 0;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.shortSlot < 0) continue;
        ++rows;
        // A fresh copy per quantity keeps exactly one of them graded at a time.
        CellParameters graded = cell;
        Profile& p = *MaterialProfile(graded.layer[0].material, q);
        p.law = 12;   // a grading file along the position: only the file may be named
        p.gradedOn = 1;
        ShortCellDefinition s;
        InitialiseShortCellDefinition(s);
        LongToShortCellDefinition(graded, s);
        for (const DeviceQuantity& other : DeviceQuantities()) {
            if (other.shortSlot < 0) continue;
            // Every pair of graded quantity and key is tried, so a quantity converted into the
            // slot of another shows up twice: its own key lacks 8 and the other key has it. The
            // comparison by address needs DeviceQuantities to return the same table on each call.
            AvailableBP4_Constants(&s, l4, 0, other.batchCode, -1);
            EXPECT_EQ(Offered(l4, BP4_LIST_SIZE), (&other == &q ? V{1000, 8} : V{1000}))
                << "graded " << q.name << ", key of " << other.name;
        }
    }
    // The count ties the table to the short definition: a material slot added there without a row
    // in the table fails here.
    EXPECT_EQ(rows, NSHORTMATERIALPROFILES);
}

}  // namespace
