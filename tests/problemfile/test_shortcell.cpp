// The short cell definition derived from a device in memory.
#include <gtest/gtest.h>

#include "deffixtures.h"
#include "problemfile/shortcell.h"

namespace {

// Derives a short definition from the graded fixture with LongToShortCellDefinition and checks it
// field by field: contacts, layers, defect levels, metadefects and interfaces. Entries just past
// each count get the value 99 before the call and must still hold it afterwards, which shows that
// the conversion writes only as far as the counts reach. A second conversion, from an initialised
// cell without layers, repeats this check at a count of zero.
TEST(ShortCellDefinition, DerivedFieldByFieldWithinTheCounts) {
    InputParameters set = deftest::GradedFixture();
    // A reference into set, so set has to stay alive as long as cell is read, down to the
    // metadefect comparison.
    const CellParameters& cell = set.cellParas;
    ShortCellDefinition s;
    // A marker that must survive outside the counts (layer 3 and above, interface 2 and above).
    s.layer[3].compositionLaw = 99;
    s.interface[2].numberOfDefects = 99;
    // Entries 0 and 1 of level[0] are filled by the conversion; entry 2 is the first one beyond
    // them.
    s.layer[0].level[0][2].numberOfLevels = 99;
    LongToShortCellDefinition(cell, s);

    EXPECT_EQ(s.numberOfLayers, 3);
    EXPECT_EQ(s.leftContact.flatband, 0);
    EXPECT_EQ(s.leftContact.filterOn, 1);
    EXPECT_EQ(s.leftContact.wavelengthIndependent, 0);
    EXPECT_EQ(s.leftContact.tunnelingToContact, 1);
    EXPECT_EQ(s.rightContact.filterTransmission, 0);
    EXPECT_EQ(s.rightContact.wavelengthIndependent, 1);
    EXPECT_EQ(s.layer[1].compositionLaw, 12);
    EXPECT_EQ(s.layer[0].materialProfile[SHORT_EG].law, 1);
    EXPECT_EQ(s.layer[0].materialProfile[SHORT_EG].gradedOn, 1);
    EXPECT_EQ(s.layer[1].materialProfile[SHORT_NA].law, 4);
    EXPECT_EQ(s.layer[1].absorptionSourceA, 1);
    EXPECT_EQ(s.layer[0].tunnelingInLayer, 1);
    EXPECT_EQ(s.layer[0].srhteller, 2);
    EXPECT_EQ(s.layer[0].level[0][0].numberOfLevels, 2);
    EXPECT_EQ(s.layer[0].level[0][1].electronsEnabled, 1);
    EXPECT_EQ(s.layer[0].level[0][0].holesFromModel, 1);
    EXPECT_EQ(s.layer[0].level[1][0].NtLaw, 1);
    EXPECT_EQ(s.layer[0].metadefect[1].allowmeta, 1);
    // Compared with the source rather than a literal, so the check follows whatever value the
    // fixture holds.
    EXPECT_EQ(s.layer[0].metadefect[1].EactComputed, cell.layer[0].metadefect[1].EactComputed);
    EXPECT_EQ(s.interface[0].named, 1);
    EXPECT_EQ(s.interface[0].numberOfDefects, 2);
    EXPECT_EQ(s.interface[0].defect[1].distribution, ENERGYDISTR_GAUSS);
    EXPECT_EQ(s.interface[0].defect[0].tunnelingToTrap, 1);
    EXPECT_EQ(s.interface[1].named, 1);
    EXPECT_EQ(s.interface[1].numberOfDefects, 0);
    // Nothing outside the counts is written.
    EXPECT_EQ(s.layer[3].compositionLaw, 99);
    EXPECT_EQ(s.interface[2].numberOfDefects, 99);
    EXPECT_EQ(s.layer[0].level[0][2].numberOfLevels, 99);

    // A cell without layers gives only the count and the contacts.
    CellParameters empty;
    InitialiseCellDefinition(empty);
    ShortCellDefinition e;
    // With zero layers even layer[0] lies outside the count, so this 5 must survive.
    e.layer[0].srhteller = 5;
    LongToShortCellDefinition(empty, e);
    EXPECT_EQ(e.numberOfLayers, 0);
    EXPECT_EQ(e.layer[0].srhteller, 5);
}

}  // namespace
