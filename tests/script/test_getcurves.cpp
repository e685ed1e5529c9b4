// The get command's curves of the last calculation: which vectors the value names, what the
// vectors hold and are named, and the messages when a curve was not calculated.
#include <string>
#include <vector>

#include "fitting/measlist.h"
#include "model/calcrecords.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// A last calculation with an I-V sweep of 4 requested points of which 3 were computed (a sweep
// cut short), and recombination curves.
DataListElement& IVCalculation()
{
    DataListElement& e = *AppendDataListElement();
    e.actions.sweep[SWEEP_IV].on = 1;
    e.actions.sweep[SWEEP_IV].pointsRequested = 4;
    e.actions.sweep[SWEEP_IV].pointsComputed = 3;
    e.iv_as = {0.0, 0.1, 0.2};
    e.ivcurrent = {-20.0, -19.0, -15.0};
    e.rec_v_as = {0.0, 0.1};
    e.nrecpoints = 2;
    e.ivbulk = {10.0, 30.0};   // A/m2
    e.recSRH = {4.0, 8.0};
    e.recRadiative = {1.0, 2.0};
    e.recAuger = {0.0, 0.5};
    return e;
}

}  // namespace

TEST_F(ScriptTest, GetCurvesOfTheLastCalculation)
{
    // No solution yet: the band-diagram profiles are not there.
    const int meshPoints = currentCalcVars.mesh.n_points;
    currentCalcVars.mesh.n_points = 0;
    run("get iv xy\n");
    EXPECT_TRUE(reported("No calculations are made yet\nasked information not defined; nothing returned"))
        << allReports();
    // The band-diagram family by its full name does not look at the results list.
    reports.clear();
    run("get energybands.EC xy\n");
    EXPECT_FALSE(reported("No calculations are made yet")) << allReports();

    IVCalculation();
    struct Case {
        const char* line;
        int a, o;   // vectors filled
        std::vector<double> x, y;
        const char* xName;
        const char* yName;
    };
    const std::vector<Case> cases = {
        {"get iv xy", 0, 1, {0, 0.1, 0.2}, {-20, -19, -15}, "V (V)", "J (mA/cm²)"},
        {"get ivcurve", 0, 1, {0, 0.1, 0.2}, {-20, -19, -15}, "V (V)", "J (mA/cm²)"},
        {"get iv ab", 0, 1, {0, 0.1, 0.2}, {-20, -19, -15}, "V (V)", "J (mA/cm²)"},
        {"get iv yx", 1, 0, {0, 0.1, 0.2}, {-20, -19, -15}, "V (V)", "J (mA/cm²)"},
        {"get recombination.tot zu", 2, 3, {0, 0.1}, {1.0, 3.0}, "V (V)", "Rec total (mA/cm²)"},
        {"get recombination.total zu", 2, 3, {0, 0.1}, {1.0, 3.0}, "V (V)", "Rec total (mA/cm²)"},
        {"get recombination.SRH zu", 2, 3, {0, 0.1}, {0.4, 0.8}, "V (V)", "Rec SRH (mA/cm²)"},
        {"get recombination.Auger zu", 2, 3, {0, 0.1}, {0.0, 0.05}, "V (V)", "Rec Auger (mA/cm²)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitialiseScriptVariables(theScript);
        reports.clear();
        run(std::string(c.line) + "\n");
        EXPECT_TRUE(reports.empty()) << allReports();
        EXPECT_EQ(theScript.svector[c.a], c.x);
        ASSERT_EQ(theScript.svector[c.o].size(), c.y.size());
        for (std::size_t k = 0; k < c.y.size(); ++k) EXPECT_NEAR(theScript.svector[c.o][k], c.y[k], 1e-12);
        EXPECT_EQ(theScript.dimension[c.a], static_cast<int>(c.x.size()));
        EXPECT_EQ(theScript.name[c.a], c.xName);
        EXPECT_EQ(theScript.name[c.o], c.yName);
    }
    // Both letters the same: the ordinate stays, with its name.
    run("get iv xx\n");
    EXPECT_EQ(theScript.svector[0], (std::vector<double>{-20, -19, -15}));
    EXPECT_EQ(theScript.name[0], "J (mA/cm²)");

    struct Missing {
        const char* line;
        const char* message;
    };
    for (const Missing& m : std::vector<Missing>{
             {"get qe zw", "The last calculation did not contain a QE-calculation\nqe vector not defined; nothing returned"},
             {"get cv zw", "The last calculation did not contain a CV-calculation\ncv vector not defined"},
             {"get gv zw", "gv vector not defined; nothing returned"},
             {"get cf zw", "The last calculation did not contain a CF-calculation\ncf vector not defined"},
             {"get gf zw", "gf vector not defined; nothing returned"},
             {"get recombination.interface zw", "The second part of the argument of recv command not recognised"},
             {"get something zw", "argument of get not recognised; nothing returned"},
             {"get energybands.foo zw", "Second part of argumnet not recognised: foo"},
             {"get eb.EC zw", "No calculation has been done so far: energy diagramme data not (yet) available"},
         }) {
        SCOPED_TRACE(m.line);
        InitialiseScriptVariables(theScript);
        reports.clear();
        run(std::string(m.line) + "\n");
        EXPECT_TRUE(reported(m.message)) << allReports();
        // Nothing changed, lengths included.
        EXPECT_EQ(theScript.dimension[2], 3);
        EXPECT_EQ(theScript.dimension[5], 3);
        EXPECT_EQ(theScript.name[2], "zvector");
    }
    currentCalcVars.mesh.n_points = meshPoints;
}

// Measured curves: the first measurement of the kind, in the list's order.
TEST_F(ScriptTest, GetMeasuredCurves)
{
    metingen.clear();
    run("get meas.iv xy\n");
    EXPECT_TRUE(reported("No IV measurement was selected\niv measurement not defined; nothing returned"))
        << allReports();
    for (double scale : {1.0, 2.0}) {
        Measurement m;
        m.kind = MEASUREMENT_IV;
        m.npoints = 3;
        m.ivmeasdata.emplace();
        m.ivmeasdata->V = {0.0, 0.5, 1.0};
        m.ivmeasdata->J = {-20.0 * scale, -10.0 * scale, 5.0 * scale};
        metingen.push_back(m);
    }
    reports.clear();
    run("get measurement.ivcurve uv\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(theScript.svector[4], (std::vector<double>{-20.0, -10.0, 5.0}));
    EXPECT_EQ(theScript.name[3], "meas. V (V)");
    EXPECT_EQ(theScript.name[4], "meas. J (mA/cm²)");
    for (const char* line : {"get meas.cv xy\n", "get meas.jv xy\n"}) {
        reports.clear();
        run(line);
        EXPECT_FALSE(reports.empty()) << line;
    }
    EXPECT_TRUE(reported("argument of get not recognised; nothing returned"));
    // A part that only contains "meas" is not this family, and says nothing.
    reports.clear();
    run("get ivmeas xy\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    metingen.clear();
}
