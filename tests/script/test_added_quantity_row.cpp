// The script's set and get reach a quantity added as one row by the path its row names, and set
// holds the value to the row's range; without the row the path names nothing.
#include "../common/added_quantity_row.h"
#include "script_fixture.h"

namespace {

class AddedRowScript : public scripttest::ScriptTest {
protected:
    Profile& affinity() { return zonnecel.layer[0].material.chi; }
    double get(const std::string& path)
    {
        theScript.value[0] = -12345.0;
        ProcessGetCommand(path, "xvalue", theScript);
        return theScript.value[0];
    }
};

TEST_F(AddedRowScript, SetAndGetReachItsMemberByItsPathAndSetHoldsItsRange)
{
    affinity() = Profile{};
    affinity().valueA = 4.0;
    const AddedQuantityRow row(added_row::Row());

    run("set layer1.Xa 4.75\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(affinity().valueA, 4.75);
    EXPECT_EQ(get("layer1.Xa"), 4.75);

    // A negative value is refused with the row's text, though the affinity's own path takes it.
    reports.clear();
    run("set layer1.Xa -1\n");
    EXPECT_TRUE(reported("Xa: -1 lies outside its range (1e-100 to 1e100 eV)")) << allReports();
    EXPECT_EQ(affinity().valueA, 4.75);
    reports.clear();
    run("set layer1.chi -1\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(affinity().valueA, -1.0);
}

TEST_F(AddedRowScript, WithoutTheRowThePathNamesNothing)
{
    affinity().valueA = 4.0;
    run("set layer1.Xa 4.75\n");
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(affinity().valueA, 4.0);
}

}  // namespace
