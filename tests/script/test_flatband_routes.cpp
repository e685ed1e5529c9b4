// The flat-band work function of a contact is one value for one device at one temperature, whatever
// route derives it: the load of the definition file, a set of a quantity to its own value, a batch
// step (a value put in place, then the refresh the batch loop makes) and a fit step. The layer is
// graded on composition from the n-type material of the worked example (Nd 1e17 cm^-3, Nc 2.2e18
// cm^-3, chi 4.0 eV: the left contact at 4.0800580 eV) to the p-type one (Na 1e16 cm^-3, Nv 1.8e19
// cm^-3, Eg 1.1 eV, chi 4.5 eV: the right contact at 5.4058655 eV), and its file holds end values
// that its grading contradicts (those of the n-type side at both ends), so that a route which takes
// the stored end values in place of the grading's finds another work function on the right.
#include <cmath>
#include <string>

#include "batch/batchkeys.h"
#include "fitting/curvefitter.h"
#include "fitting/fitcalc.h"
#include "model/batchcodes.h"
#include "model/batchrecords.h"
#include "model/parameters.h"
#include "problemfile/contactupdate.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

const char* kGradedJunction = R"(> One layer graded on composition from n-type (y = 0) to p-type (y = 1), written by hand: the end
> values are those of the n-type side at both ends.
back contact
flatband : 1
recalculate : 1
Sn : 1.0e+05 [m/s]
Sp : 1.0e+05 [m/s]

layer
name : graded
d : 1.0e-06 [m]
composition grading :	0	1	0	0	0	0	1	1	1	[-]
eps :	10	10	0	0	0	10	10	0	2	[-]
chi :	4.0	4.5	0	0	0	4.0	4.0	1	0	[eV]
Eg :	1.2	1.1	0	0	0	1.2	1.2	1	0	[eV]
Nc :	2.2e24	2.2e24	0	0	0	2.2e24	2.2e24	0	2	[/m^3]
Nv :	1.8e25	1.8e25	0	0	0	1.8e25	1.8e25	0	2	[/m^3]
mu_n :	1.0e-02	1.0e-02	0	0	0	1.0e-02	1.0e-02	0	2	[m^2/Vs]
mu_p :	2.5e-03	2.5e-03	0	0	0	2.5e-03	2.5e-03	0	2	[m^2/Vs]
Nd(y) :	1.0e23	0	0	0	0	1.0e23	1.0e23	1	0	[/m^3]
Na(y) :	0	1.0e22	0	0	0	0	0	1	0	[/m^3]

front contact
flatband : 1
recalculate : 1
Sn : 1.0e+05 [m/s]
Sp : 1.0e+05 [m/s]

working point
illuminated from : right
)";

struct WorkFunctions {
    double left, right;
};

WorkFunctions Committed() { return {zonnecel.leftContact.Fi_m, zonnecel.rightContact.Fi_m}; }

BatchParameter Row(int label1, int label2 = -1)
{
    BatchParameter row;
    InitialiseBatchParameters(row);
    row.label1 = label1;
    row.label2 = label2;
    row.label3 = row.label4 = -1;
    return row;
}

class FlatBandRoutes : public ScriptTest {
protected:
    // Loads the junction at the temperature given; the work functions the load derived.
    WorkFunctions Load(double T)
    {
        write("def/graded_junction.def", kGradedJunction);
        run("action workingpoint.temperature " + std::to_string(T) + "\nload definition graded_junction.def\n");
        EXPECT_EQ(zonnecel.numberOfLayers, 1) << allReports();
        // Parameter set 1 follows the committed device.
        EXPECT_EQ(parameterset1.cellParas.leftContact.Fi_m, zonnecel.leftContact.Fi_m);
        EXPECT_EQ(parameterset1.cellParas.rightContact.Fi_m, zonnecel.rightContact.Fi_m);
        return Committed();
    }
    // Spoils the work functions, so that a route that derives nothing is seen.
    static void Spoil() { zonnecel.leftContact.Fi_m = zonnecel.rightContact.Fi_m = 9.0; }
};

TEST_F(FlatBandRoutes, EveryRouteGivesTheWorkedWorkFunctions)
{
    parameterset1.conv.chargeInFlatband = 0;
    const WorkFunctions loaded = Load(300.0);
    EXPECT_NEAR(loaded.left, 4.0800580, 1e-7);
    EXPECT_NEAR(loaded.right, 5.4058655, 1e-7);
    // The end values the contacts and the interfaces read are the grading's.
    EXPECT_NEAR(zonnecel.layer[0].material.Eg.right, 1.1, 1e-12);
    EXPECT_NEAR(zonnecel.layer[0].material.Na.right, 1e16, 1e3);

    Spoil();
    run("set layer1.thickness 1\n");
    EXPECT_EQ(Committed().left, loaded.left) << "set";
    EXPECT_EQ(Committed().right, loaded.right) << "set";

    // A batch step: the value put in place, then the batch loop's refresh.
    for (BatchParameter row : {Row(BP1_TEMPERATURE), Row(BP1_LAYER1, BP2_THICKNESS)}) {
        Spoil();
        ASSERT_GE(ChangeValue(row, row.label1 == BP1_TEMPERATURE ? 300.0 : 1.0), 0);
        Recalculate_Workfunctions();
        EXPECT_EQ(Committed().left, loaded.left) << "batch over " << row.label1;
        EXPECT_EQ(Committed().right, loaded.right) << "batch over " << row.label1;
    }

    // A fit step.
    CurveFitter fitter;
    InitialiseCurveFitterDefaults(fitter);
    fitter.key[0] = {BP1_TEMPERATURE, -1, -1, -1};
    Spoil();
    EXPECT_TRUE(ApplyCurveFitParameter(fitter, 0, 300.0));
    EXPECT_EQ(Committed().left, loaded.left) << "fit";
    EXPECT_EQ(Committed().right, loaded.right) << "fit";

    // The problem set again (the cell panel's accept, the script's calculate): both contacts.
    Spoil();
    BringContactsInLine(zonnecel);
    EXPECT_EQ(Committed().left, loaded.left) << "set problem";
    EXPECT_EQ(Committed().right, loaded.right) << "set problem";
}

// At 350 K the densities of states are 1.2601440 times larger and kT is 0.0302167 eV: a batch step to
// 350 K gives the work functions a load at 350 K gives.
TEST_F(FlatBandRoutes, TemperatureOfTheStepNotOfTheLoad)
{
    parameterset1.conv.chargeInFlatband = 0;
    const WorkFunctions hot = Load(350.0);
    const double kT = 0.0259 * 350.0 / 300.0, scale = 1.2601440;
    EXPECT_NEAR(hot.left, 4.0 + kT * std::log(2.2e18 * scale / 1e17), 1e-6);
    EXPECT_NEAR(hot.right, 4.5 + 1.1 - kT * std::log(1.8e19 * scale / 1e16), 1e-6);

    const WorkFunctions cold = Load(300.0);
    EXPECT_NEAR(cold.left, 4.0800580, 1e-7);
    BatchParameter T = Row(BP1_TEMPERATURE);
    ASSERT_GE(ChangeValue(T, 350.0), 0);
    Recalculate_Workfunctions();
    EXPECT_EQ(Committed().left, hot.left);
    EXPECT_EQ(Committed().right, hot.right);
}

}  // namespace
