// Structure operations by script: layers and defects added, duplicated, split and removed on the
// committed device through the editors' operations, and every refusal.
#include <string>
#include <vector>

#include "model/globals.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// Brings the device to n layers. Slots from the current count up to n are initialised, but layers
// already in use keep their contents, so Layers(1) after a split still holds the left half. The n
// - 1 interfaces are initialised afresh.
void Layers(int n)
{
    for (int i = zonnecel.numberOfLayers; i < n; ++i) InitialiseLayerParameters(zonnecel.layer[i], i, 0);
    zonnecel.numberOfLayers = n;
    for (int i = 0; i + 1 < n; ++i) InitialiseInterfaceParameters(zonnecel.interface[i], i);
}

}  // namespace

TEST_F(ScriptTest, LayerOperationsByScript)
{
    Layers(3);
    // Copied before the first command, so that the duplicate is compared with layer 2 as it was.
    // Scripts count layers from 1, the array from 0.
    const LayerParameters second = zonnecel.layer[1];
    run("set layer2.add\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(zonnecel.numberOfLayers, 4);
    EXPECT_EQ(zonnecel.layer[3].name, "default layer");
    EXPECT_EQ(current_cell.numberOfLayers, 4);
    run("set layer5.add\n");
    // The bound is the layer count plus one: with four layers, 5 is the first number refused.
    EXPECT_TRUE(reported("Layer number 5 should be positive and < 5")) << allReports();
    run("set layer2.duplicate\n");
    ASSERT_EQ(zonnecel.numberOfLayers, 5);
    EXPECT_EQ(zonnecel.layer[2].material.thickness, second.material.thickness);
    // Each command counts in the structure the one before it left: five layers become four, of
    // which layer 4 is then the last.
    run("set layer3.remove\nset layer4.remove\n");
    EXPECT_EQ(zonnecel.numberOfLayers, 3);

    // Four ways to state the same cut of a layer 2.0 thick: 0.25 * 2.0 = 0.5 on the left, 0.75 *
    // 2.0 = 1.5 on the right.
    for (const char* line : {"set layer1.split.leftfraction 0.25\n", "set layer1.split.leftthickness 0.5\n",
                             "set layer1.split.rightfraction 0.75\n", "set layer1.split.rightthickness 1.5\n"}) {
        SCOPED_TRACE(line);
        Layers(1);
        zonnecel.layer[0].name = "absorber";
        zonnecel.layer[0].material.thickness = 2.0;
        reports.clear();
        run(line);
        EXPECT_TRUE(reports.empty()) << allReports();
        ASSERT_EQ(zonnecel.numberOfLayers, 2);
        EXPECT_NEAR(zonnecel.layer[0].material.thickness, 0.5, 1e-12);
        EXPECT_NEAR(zonnecel.layer[1].material.thickness, 1.5, 1e-12);
        EXPECT_EQ(zonnecel.layer[0].name, "absorber left");
        EXPECT_EQ(zonnecel.layer[1].name, "absorber right");
    }
    Layers(1);
    zonnecel.layer[0].material.thickness = 2.0;
    run("set layer1.split.leftfraction 1\n");
    // A left fraction of 1 leaves nothing for the right part, which is still made, with a
    // thickness of 1e-5.
    EXPECT_NEAR(zonnecel.layer[1].material.thickness, 1e-5, 1e-12);
    reports.clear();
    run("set layer1.split.middle 0.5\nset layer1.split.leftfraction x\n");
    EXPECT_EQ(zonnecel.numberOfLayers, 2);
    EXPECT_EQ(reports.size(), 2u) << allReports();

    zonnecel.numberOfLayers = 1;
    reports.clear();
    run("set layer1.remove\n");
    EXPECT_TRUE(reported("The cell structure has only one layer"));
    Layers(MAX_LAYERS);
    // Each of these needs one more slot than the full device has, so the count must stay as it is.
    for (const char* line : {"set layer3.duplicate\n", "set layer3.add\n", "set layer3.split.leftfraction 0.5\n"}) {
        reports.clear();
        run(line);
        EXPECT_TRUE(reported("The maximum number of layers = 7 is allready in use")) << line;
        EXPECT_EQ(zonnecel.numberOfLayers, MAX_LAYERS);
    }
}

TEST_F(ScriptTest, DefectOperationsByScript)
{
    // Layer 2 of the fixture has no defects; layer 1 has two; the interface three.
    run("set layer2.defect1.add\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(zonnecel.layer[1].srhteller, 1);
    run("set layer1.defect2.duplicate\nset layer1.defect1.remove\n");
    EXPECT_EQ(zonnecel.layer[0].srhteller, 2);
    run("set layer1.defect0.remove\n");
    EXPECT_TRUE(reported("Defect number 0 out of range (should be >0 and <= 2)")) << allReports();
    // Two defects are left after the duplicate and the remove; five more make seven, the full
    // number.
    for (int k = 0; k < 5; ++k) run("set layer1.defect1.add\n");
    EXPECT_EQ(zonnecel.layer[0].srhteller, MAX_BULK_DEFECTS);
    reports.clear();
    run("set layer1.defect2.duplicate\n");
    EXPECT_TRUE(reported("the maximum number of defects = 7 is used allready")) << allReports();

    reports.clear();
    run("set interface1.IFdefect1.add\n");
    EXPECT_TRUE(reported("the maximum number of IFdefects = 3 is used allready")) << allReports();
    run("set interface1.IFdefect3.remove\n");
    EXPECT_EQ(zonnecel.interface[0].numberOfDefects, 2);
    // One layer has no interface, so even number 1 is refused, although the interface record still
    // holds two defects.
    zonnecel.numberOfLayers = 1;
    reports.clear();
    run("set interface1.IFdefect1.remove\n");
    EXPECT_TRUE(reported("Interface number 1 should be positive and < 1")) << allReports();
}
