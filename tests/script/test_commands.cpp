// The set, get, action, clear, load, save and run commands on the panels and globals they change.
#include "../common/workpoint_entry.h"
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/sweep_record.h"
#include "measure/mottschottky.h"
#include "model/nwsettings.h"
#include "model/parameters.h"
#include "physics/generation.h"
#include "physics/gradinglaws.h"
#include "script/script_internal.h"
#include "solver/solver_constants.h"
#include "panel_ids.h"
#include "script_fixture.h"
#include "model/globals.h"

using scripttest::ScriptTest;

// Declared by hand, so its type must match the definition. The reflection test reads it beside
// Rfront to see the transmission follow the reflection.
extern double Tfront;

namespace {

double Number(int panel, int control)
{
    double d = 0.0;
    if (GetCtrlVal(panel, control, &d) < 0) {
        int i = 0;
        GetCtrlVal(panel, control, &i);
        d = i;
    }
    return d;
}

}  // namespace

TEST_F(ScriptTest, SetModesAndQuitRequest)
{
    run("set errorhandling.outputlist.fillzeros\n");
    EXPECT_EQ(ActionListMode, 1);
    // The path has to start at errorhandling. Without that part it is refused at its first word,
    // which the message appends with no blank between.
    run("set outputlist.fillzeros\n");
    EXPECT_TRUE(reported("First part not recognisedoutputlist")) << allReports();
    run("set quitscript.quitvorna\n");
    EXPECT_EQ(QuitScriptMode, 1);
    run("set quitscript.stay\n");
    EXPECT_EQ(QuitScriptMode, 0);
}

// A shunt given as a resistance is the shunt of its inverse conductance, within the whole range a script
// may give (below the Action Panel's smallest typed resistance too), and nothing is said.
TEST_F(ScriptTest, ShuntResistanceAndConductanceOfOneShuntGiveOneDevice)
{
    const struct {
        const char* rsh;
        const char* gsh;
    } shunts[] = {{"1e-7", "1e7"}, {"1e-6", "1e6"}, {"2.5", "0.4"}, {"1e-100", "1e100"}, {"1e90", "1e-90"}};
    // The two texts of a row multiply to 1, as 2.5 and 0.4 do. The conductance command runs first
    // and its stored result becomes the reference for the resistance command.
    for (const auto& s : shunts) {
        SCOPED_TRACE(s.rsh);
        reports.clear();
        run(std::string("set external.Gsh ") + s.gsh + "\n");
        const double byConductance = wp.shuntConductance;
        run(std::string("set external.Rsh ") + s.rsh + "\n");
        EXPECT_TRUE(reports.empty()) << allReports();
        EXPECT_EQ(wp.shuntOn, 1);
        // The tolerance is relative because the conductances run from 1e-90 to 1e100, where no
        // single absolute bound would mean anything. Comparing with the stored number also keeps
        // the test free of the unit wp uses.
        EXPECT_NEAR(wp.shuntConductance, byConductance, 1e-12 * byConductance);
    }
}

TEST_F(ScriptTest, SetExternalInternalIlluminationAndQE)
{
    const int a = PanelHandle(PanelId::actie);
    // A resistance is judged by its quantity's range, with the words of every other path.
    run("set external.Rs -1\n");
    EXPECT_TRUE(reported("Rs: -1 lies outside its range (0, or 1e-100 to 1e100 Ohm.cm2)")) << allReports();
    reports.clear();
    // A script gives a resistance or conductance above 0 only, whatever it names: nothing changes.
    for (const char* line : {"set external.Rsh 0", "set external.Rs 0", "set external.Gsh -1", "set external.Gsh 0",
                             "set external.rsh -0", "set external.Rp -1"}) {
        SCOPED_TRACE(line);
        // A copy of the working point from just before the command shows that a refused value
        // changes neither a switch nor a number. The panel switches are then read as well, since
        // record and panel could drift apart.
        const WorkPoint before = wp;
        reports.clear();
        run(std::string(line) + "\n");
        EXPECT_TRUE(reported(std::string("Script command: ") + line + "\nValue not recognised as a positive number"))
            << allReports();
        EXPECT_EQ(wp.seriesResistanceOn, before.seriesResistanceOn);
        EXPECT_EQ(wp.seriesResistance, before.seriesResistance);
        EXPECT_EQ(wp.shuntOn, before.shuntOn);
        EXPECT_EQ(wp.shuntConductance, before.shuntConductance);
        EXPECT_EQ(Number(a, PANEL_ACTIE_SHUNTON), 0.0);
        EXPECT_EQ(Number(a, PANEL_ACTIE_SERIESON), 0.0);
    }
    reports.clear();
    // Both commands pass without a report, but Rp 5 moves neither of the numbers read below: the
    // panel still shows 1000 for RSH, and Rs reads 0.
    run("set external.rsh 1000\nset external.Rp 5\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_RSH), 1000.0);
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_SHUNTON), 1.0);
    EXPECT_NEAR(Number(a, PANEL_ACTIE_GSH), 0.001, 1e-15);
    // The targets xvalue, yvalue and zvalue land in theScript.value[0], [1] and [2], and uvalue in
    // [3]. The checks throughout these tests rely on that order.
    run("get ext.Rsh xvalue\nget ext.Gsh yvalue\nget ext.Rs zvalue\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 1000.0);
    EXPECT_NEAR(theScript.value[1], 0.001, 1e-15);
    EXPECT_DOUBLE_EQ(theScript.value[2], 0.0);
    // With the shunt switched off, Rsh no longer reads as the 1000 entered before but as 1e12, a
    // resistance so large that it stands for no shunt. Rseries is not a name that get accepts.
    EnterWorkPointValue(a, PANEL_ACTIE_SHUNTON, 0);
    run("get ext.Rsh xvalue\nget ext.Rseries yvalue\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 1e12);
    EXPECT_TRUE(reported("Error in interpreting a script get external command"));

    // Setting the reflection also sets the transmission to the rest of the light: 1 - 0.3 = 0.7.
    run("set internal.reflection 0.3\n");
    EXPECT_DOUBLE_EQ(Rfront, 0.3);
    EXPECT_DOUBLE_EQ(Tfront, 0.7);
    run("get int.R xvalue\nget int.trans yvalue\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.3);
    EXPECT_NEAR(theScript.value[1], 0.7, 1e-12);
    reports.clear();
    // A reflection above 1 is refused and Rfront keeps 0.3. The get command takes int.R but not
    // int.r, so letter case matters here, although external accepted both rsh and Rsh.
    run("set internal.reflection 1.5\nget int.r xvalue\n");
    EXPECT_TRUE(reported("Value not recognised as a positive number <= 1.0"));
    EXPECT_TRUE(reported("Error in interpreting a script get internal command"));
    EXPECT_DOUBLE_EQ(Rfront, 0.3);

    // These settings take no value, and the 123 after fromright does not stop the command from
    // taking effect. The last of the two decides the side.
    run("set illumination.fromleft\nset illumination.fromright 123\n");
    EXPECT_EQ(wp.illuminatedFrom, 1);
    reports.clear();
    run("set illumination.above\n");
    EXPECT_TRUE(reported("illumination variable not recognised"));

    // The script takes the panel's units, mW/cm2 and photons per cm2 and second; the record holds SI.
    run("set qe.photonpower 2.5\n");
    // Giving a power selects mode 0 and giving a flux selects mode 1, so the last command decides
    // which number counts. One mW/cm2 is 10 W/m2, hence 2.5 becomes 25.
    EXPECT_EQ(generatieparameters.qeMode, 0);
    EXPECT_DOUBLE_EQ(generatieparameters.qePower, 25.0);
    run("set qe.photonflux 3e14\n");
    EXPECT_EQ(generatieparameters.qeMode, 1);
    // One m2 holds 1e4 cm2, so 3e14 per cm2 and second becomes 3e18 per m2 and second.
    EXPECT_DOUBLE_EQ(generatieparameters.qePhotons, 3e18);
    reports.clear();
    run("set qe.photonflux -1\n");
    // This message has two blanks after the colon where the external commands have one. The text
    // is matched literally, so the expectation must keep both.
    EXPECT_TRUE(reported("Script command:  set qe.photonflux -1\nValue not recognised as a positive number"));
}

// A set or action path with parts past those its setting takes sets that setting and says what it
// passed over, with one wording on every road; a path that continues a longer one names none.
TEST_F(ScriptTest, PartsPastASettingArePassedOverOnEveryRoad)
{
    // The settings live in different records and globals, so each row carries a function that
    // reads its own one back after the command has run.
    struct Case {
        const char* line;
        const char* named;    // the setting's path as reported
        const char* passed;
        std::function<bool()> set;
    };
    const Case cases[] = {
        {"set external.Rs.foo 2", "external.Rs", "foo",
         [] { return wp.seriesResistanceOn == 1 && WorkPointValue(false, WorkPointField::SeriesResistance) == 2.0; }},
        {"set internal.reflection.foo 0.25", "internal.reflection", "foo", [] { return Rfront == 0.25; }},
        {"action intensity.T.foo 2.5", "intensity.T", "foo",
         [] { return std::fabs(WorkPointValue(false, WorkPointField::Transmission) - 2.5) < 1e-12; }},
        {"action initialwp.temperature.a.b 305", "initialwp.temperature", "a.b",
         [] { return WorkPointValue(true, WorkPointField::Temperature) == 305.0; }},
        {"action iv.points.foo 17", "iv.points", "foo", [] { return SweepRecord().sweep[SWEEP_IV].points == 17; }},
        {"set qe.photonflux.foo 3e14", "qe.photonflux", "foo", [] { return generatieparameters.qePhotons == 3e18; }},
        {"set numerical.CV-analysis.points.foo 4", "numerical.CV-analysis.points", "foo",
         [] { return NW.msPoints == 4; }},
        {"set scriptvariable.xvalue.foo 4", "scriptvariable.xvalue", "foo", [] { return theScript.value[0] == 4.0; }},
        {"set errorhandling.outputlist.fillzeros.foo", "errorhandling.outputlist.fillzeros", "foo",
         [] { return ActionListMode == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reports.clear();
        // The outcome keeps the worst result so far. Without a reset for each row, the failure of
        // the first row would satisfy the check for all later ones.
        ResetWorstOutcome();
        run(std::string(c.line) + "\n");
        EXPECT_TRUE(c.set());
        EXPECT_TRUE(reported(std::string("Argument: ") + c.passed + " follows the path of a setting (" + c.named +
                             ") and is passed over"))
            << allReports();
        // The value is taken and the command still counts as failed, so a script with such a path
        // ends with a failing status even though its setting was changed.
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    }
    // A part past a path that others continue names none of them: nothing is set.
    const ConvergenceParameters conv = parameterset1.conv;
    // Starting from 0 makes a wrongly accepted 3 visible. The path recalculate_mesh also continues
    // to points and max_ratio, so foo might be a misspelling of either, and the command must not
    // fall back on the shorter path.
    parameterset1.conv.recalculateMesh = 0;
    reports.clear();
    run("set numerical.recalculate_mesh.foo 3\n");
    EXPECT_TRUE(reported("No setting has this path")) << allReports();
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
    // Puts back all convergence parameters, including the switch forced to 0 above.
    parameterset1.conv = conv;
}

TEST_F(ScriptTest, SetNumericalSettings)
{
    // Permittivities graded linearly on the position, whose end values are those of their gradings.
    const auto grade = [](Profile& eps, double left, double right) {
        // With the linear law on, left and right are the values at the two faces of the layer.
        // Giving every face its own number lets the permittivity found tell which layer and side
        // was used.
        eps.law = GRADING_LINEAR;
        eps.gradedOn = 1;
        eps.left = left;
        eps.right = right;
    };
    grade(zonnecel.layer[1].material.eps, 9.0, 11.0);
    run("set numerical.CV-analysis.layer 9\nset numerical.CV-analysis.side -1\n");
    // The device has two layers and NW.sheet counts from 0, so layer 9 ends at the last one, index
    // 1. Side -1 is the left face, whose permittivity is 9.
    EXPECT_EQ(NW.sheet, 1);
    EXPECT_EQ(NW.sheetSide, -1);
    EXPECT_DOUBLE_EQ(NW.epsilon, 9.0);
    EXPECT_EQ(DefaultParameters.mottSchottkySettingsUnchanged, 0);
    run("set numerical.CV-analysis.layer 0.5\nset numerical.CV-analysis.points 5\n");
    // A layer number below 1 ends at the first layer, index 0, just as one that is too high ends
    // at the last.
    EXPECT_EQ(NW.sheet, 0);

    // Layers inside the range: the analysis works with the permittivity of the named layer's side,
    // and the definition file saves that layer. A dark depletion curve of that permittivity,
    // C = sqrt(q eps N / 2 (Vbi - V)), gives back its depletion width sqrt(2 eps (Vbi - V) / q N)
    // and its doping only when the analysis uses the same eps.
    grade(zonnecel.layer[0].material.eps, 6.0, 8.0);
    struct Sheet {
        int layer, side;
        double eps;
    };
    for (const Sheet& c : {Sheet{1, -1, 6.0}, Sheet{1, 1, 8.0}, Sheet{2, -1, 9.0}, Sheet{2, 1, 11.0}}) {
        const std::string at = "layer " + std::to_string(c.layer) + " side " + std::to_string(c.side);
        // Adding 1 turns side -1 and 1 into 0 and 2, which keeps a minus sign out of the file
        // name: layer 2, side -1 gives sheet20.def.
        const std::string file = "sheet" + std::to_string(c.layer) + std::to_string(c.side + 1) + ".def";
        reports.clear();
        run("set numerical.CV-analysis.side " + std::to_string(c.side) + "\nset numerical.CV-analysis.layer " +
            std::to_string(c.layer) + "\nsave setting.definition " + file + "\n");
        EXPECT_TRUE(reports.empty()) << at << "\n" << allReports();
        EXPECT_EQ(NW.sheet, c.layer - 1) << at;
        EXPECT_DOUBLE_EQ(NW.epsilon, c.eps) << at;

        const double doping = 1e22, Vbi = 1.0;   // m^-3, V
        const double eps = c.eps * kVacuumPermittivity;
        std::vector<double> V, C, inverse, W, N;
        // Sixteen voltages from -1.0 to 0.5 V. All stay below Vbi = 1 V, so the value under the
        // square root remains positive.
        for (int i = 0; i <= 15; ++i) {
            V.push_back(-1.0 + 0.1 * i);
            C.push_back(std::sqrt(kElementaryCharge * eps * doping / (2.0 * (Vbi - V.back()))));   // F/m^2
            // For this capacitance 1/C^2 equals 2 (Vbi - V) / (q eps N), a straight line in V. Its
            // slope is the same everywhere, so the analysis should find one constant doping at
            // every point.
            inverse.push_back(1.0 / (C.back() * C.back()));
        }
        ASSERT_EQ(MottSchottkyAnalysis(V.data(), C.data(), inverse.data(), 16, NW, W, N), 1) << at;
        for (int i = 0; i < 16; ++i) {
            // The factor 1e6 turns metres into micrometres. With eps = 9 and V = 0 the width is
            // about 0.315 um. The doping of 1e22 per m3 is 1e16 per cm3, and its tolerance of 1e13
            // is one part in a thousand.
            const double width = std::sqrt(2.0 * eps * (Vbi - V[i]) / (kElementaryCharge * doping)) * 1e6;   // um
            EXPECT_NEAR(W[i], width, 1e-3 * width) << at << " V = " << V[i];
            EXPECT_NEAR(N[i], 1e16, 1e13) << at << " V = " << V[i];
        }

        const std::string saved = read(path("def/" + file));
        const std::size_t key = saved.find("Mott-Schottky analysis epsilon of sheet # :");
        ASSERT_NE(key, std::string::npos) << at;
        // The number is read from behind the first colon after the key, where atoi skips the
        // blanks. The file holds the index counted from 0, so layer 1 is saved as 0.
        EXPECT_EQ(std::atoi(saved.c_str() + saved.find(':', key) + 1), c.layer - 1) << at;
        const std::size_t side = saved.find("Mott-Schottky analysis epsilon of sheet side :");
        ASSERT_NE(side, std::string::npos) << at;
        EXPECT_EQ(std::atoi(saved.c_str() + saved.find(':', side) + 1), c.side) << at;
    }
    EXPECT_EQ(NW.msPoints, 5);
    reports.clear();
    run("set numerical.CV-analysis.points -1\n");
    EXPECT_TRUE(reported("Value not recognised as a positive number"));
    EXPECT_EQ(NW.msPoints, 5);
    // The N(W) window and orders are refused outside what the analysis can hold.
    for (const char* command : {"set numerical.CV-analysis.points 6\n", "set numerical.CV-analysis.points 2\n",
                                "set numerical.CV-analysis.order_middle 3\n",
                                "set numerical.CV-analysis.order_edge 2.5\n"}) {
        // Cleared for each command, so that a message from the one before cannot stand in for a
        // missing one. The refused 6 and 2 lie on both sides of the accepted 5.
        reports.clear();
        run(command);
        EXPECT_TRUE(reported("Value must lie between")) << command;
        EXPECT_TRUE(reported("line 1")) << command;
    }
    EXPECT_EQ(NW.msPoints, 5);
    EXPECT_EQ(NW.polyOrderMiddle, 2);
    EXPECT_EQ(NW.polyOrderEdges, 1);
    run("set numerical.CV-analysis.order_edge 2\n");
    EXPECT_EQ(NW.polyOrderEdges, 2);

    run("set numerical.recalculate_mesh 0\n");
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
    reports.clear();
    run("set numerical.recalculate_mesh.points 0\n");
    EXPECT_FALSE(reports.empty());
    run("set numerical.recalculate_mesh.max_ratio 2\n");
    // The switch was set to 0 above and no command asked for 1 since, so giving a mesh parameter
    // also turns the recalculation on again.
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 1);
    EXPECT_DOUBLE_EQ(parameterset1.conv.maxNeighbourRatio, 2.0);
    EXPECT_EQ(DefaultParameters.convergenceSettingsUnchanged, 0);
}

TEST_F(ScriptTest, SetScriptVariables)
{
    run("set scriptvariable.xvector[-1] 5\n");
    EXPECT_EQ(theScript.dimension[0], 4);
    run("set scriptvariable.xvector[7] 1\n");
    EXPECT_TRUE(reported("Index of target xvector out of range\nIndex = 7; min = 0; max = 3")) << allReports();
    run("set scriptvariable.xvector[last] 2\nset scriptvariable.xvector 9\n");
    // The range reported above ended at index 3, yet five elements are expected here: writing to
    // [last] adds one at the end, and a vector named without an index takes its value at index 0.
    EXPECT_EQ(theScript.svector[0], (std::vector<double>{9, 0, 0, 0, 2}));
    run("set scriptvariable.nx 10\n");
    EXPECT_EQ(theScript.dimension[0], 10);
    // Setting nx resizes the vector along with the dimension. The two must agree, since the
    // dimension bounds the indices a script may use.
    EXPECT_EQ(theScript.svector[0].size(), 10u);
    reports.clear();
    run("set scriptvariable.Nx 10\n");
    EXPECT_TRUE(reported("Second part of argument not recognised: Nx"));
    reports.clear();
    run("set scriptvariable.qvalue 1\n");
    EXPECT_TRUE(reported("Error in interpreting target of Set scriptvariable command"));
    // The name takes the rest of the line, blank included, and the index 2.9 is cut to 2, not
    // rounded to 3.
    run("set scriptvariable.status 2\nset scriptvariable.yname Voc (V)\nset scriptvariable.xindex 2.9\n");
    EXPECT_EQ(theScript.status, 2);
    EXPECT_EQ(theScript.name[1], "Voc (V)");
    EXPECT_EQ(theScript.index[0], 2);
    // With the vorna part the name is placed in the results folder; without it the text is stored
    // as given.
    run("set scriptvariable.filename.vorna out.iv\n");
    EXPECT_EQ(theScript.filename, MakePathname(path("results"), "out.iv"));
    run("set scriptvariable.filename other.iv\n");
    EXPECT_EQ(theScript.filename, "other.iv");
}

TEST_F(ScriptTest, GetPanelQuantities)
{
    const int a = PanelHandle(PanelId::actie);
    EnterWorkPointValue(a, PANEL_ACTIE_TEMPERATURE, 300.0);
    EnterWorkPointValue(a, PANEL_ACTIE_VOLTAGE, 0.3);
    run("get action.workingpoint.temp xvalue\nget action.workingpoint.Temperature yvalue\n"
        "get action.workingpoint.kT zvalue\nget action.workingpoint.V uvalue\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 300.0);
    EXPECT_DOUBLE_EQ(theScript.value[1], 300.0);
    // The program takes kT as 0.0259 eV at exactly 300 K, where the Boltzmann constant itself
    // would give about 0.02585. The tolerance of 1e-15 pins that convention.
    EXPECT_NEAR(theScript.value[2], 0.0259, 1e-15);
    EXPECT_DOUBLE_EQ(theScript.value[3], 0.3);
    // A 7 beforehand proves that the get really writes its 0. The result also shows that t is a
    // different quantity from temp, which would have read 300.
    theScript.value[0] = 7;
    reports.clear();
    run("get action.workingpoint.t xvalue\nget action.Pin.total yvalue\nget action.initialworkingpoint.freq zvalue\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.0);
    EXPECT_TRUE(reports.empty()) << allReports();
    run("get action.spectrumcutoff.middle xvalue\n");
    EXPECT_TRUE(reported("Error in interpreting a script get action command"));
    run("get numberoflayers nx\n");
    EXPECT_EQ(theScript.dimension[0], 2);
    reports.clear();
    run("get layer3.rightx xvalue\n");
    EXPECT_TRUE(reported("In this problem there are 2 layers; layer 3 is not defined")) << allReports();
    reports.clear();
    // Layers count from 1 in a script. The word without a number is read as layer 0 and refused by
    // the same check as layer 3.
    run("get layer.leftx xvalue\n");
    EXPECT_TRUE(reported("layer 0 is not defined"));
    reports.clear();
    run("get characteristics.voc xvalue\n");
    EXPECT_TRUE(reported("No IV-calculation is made yet"));
}

TEST_F(ScriptTest, GetCharacteristicsOfTheNewestResult)
{
    // A result made by hand stands in for a calculation, as get characteristics reads the newest
    // element of the list. FF holds 70 but is marked undetermined, so the script must receive 0
    // and a message instead of the stale number.
    DataListElement* e = AppendDataListElement();
    e->actions.sweep[SWEEP_IV].on = 1;
    e->solarcell.Voc = 0.8;
    e->solarcell.Voc_determined = 1;
    e->solarcell.FF = 70;
    e->solarcell.FF_determined = 0;
    theScript.value[1] = 5;
    // Setting nu to 0 empties uvector first. Each get into uvector[-1] then appends one element,
    // which gives exactly two values of 0.8.
    run("get characteristics.voc xvalue\nget characteristics.ff yvalue\nget characteristics.pmax zvalue\n"
        "set scriptvariable.nu 0\nget characteristics.voc uvector[-1]\nget characteristics.voc uvector[-1]\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.8);
    EXPECT_DOUBLE_EQ(theScript.value[1], 0.0);
    EXPECT_TRUE(reported("FF could not be determined from the last IV calculation; FF = 0 returned"));
    EXPECT_TRUE(reported("The second part of the argument was not recognised"));
    EXPECT_EQ(theScript.svector[3], (std::vector<double>{0.8, 0.8}));
    // Voc and its determined flag stay set. Only the record that an IV sweep was made is
    // withdrawn, and that alone must be enough to refuse the request.
    e->actions.sweep[SWEEP_IV].on = 0;
    reports.clear();
    run("get characteristics.voc xvalue\n");
    EXPECT_TRUE(reported("The last calculation was not an IV or CV-calculation"));
}

TEST_F(ScriptTest, ActionCommandSetsThePanels)
{
    const int a = PanelHandle(PanelId::actie);
    // The reverse of reading kT: 0.0259 must come back as 300 K, by the same convention. The
    // refused -5 further down has to leave this 300 in place.
    run("action workingpoint.kT 0.0259\n");
    EXPECT_NEAR(Number(a, PANEL_ACTIE_TEMPERATURE), 300.0, 1e-9);
    run("action workingpoint.temperature -5\n");
    EXPECT_TRUE(reported("T: -5 lies outside its range (1 to 2000 K)")) << allReports();
    EXPECT_NEAR(Number(a, PANEL_ACTIE_TEMPERATURE), 300.0, 1e-9);
    run("action workingpoint.voltage -0.5\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_VOLTAGE), -0.5);
    run("action iv.doiv 0\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_IV_ON), 0.0);
    // Without a value the switch command means on. The explicit 0 just before makes that change
    // visible.
    run("action iv.doiv\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_IV_ON), 1.0);
    run("action iv.startV -0.1\naction iv.stopV 0.9\naction iv.points 11\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_IV_START), -0.1);
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_IV_STOP), 0.9);
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_NPOINTS_IV), 11.0);
    run("action darkroom\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_DARK), 1.0);
    run("action light\n");
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_DARK), 0.0);
    reports.clear();
    // The initial working point can be asked for its frequency with get, but action has no such
    // setting. Its temperature belongs to the second working point panel, not to the action panel.
    run("action initialwp.frequency 1000\n");
    EXPECT_TRUE(reported("Script command: action initialwp.frequency 1000\nCommand not recognised"));
    run("action initialwp.temperature 250\n");
    EXPECT_DOUBLE_EQ(Number(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE), 250.0);
    reports.clear();
    run("action spectrumfile nosuch.spe\n");
    EXPECT_TRUE(reported("Spectrumfile not found: " + MakePathname(path("spectrum"), "nosuch.spe")));
    EXPECT_EQ(wp.spectrumFile, MakePathname(path("spectrum"), "AM1_5G 1 sun.spe"));
    // A generation file while generation from file is off only names the file: the switch stays off
    // until generation from file is switched on, which then takes that file.
    EnterWorkPointValue(a, PANEL_ACTIE_GENFROMFILE, 0);
    // A known name in the box shows that the command replaced it. The name given is expected back
    // with the generation folder in front.
    SetCtrlVal(a, PANEL_ACTIE_GENERATIONFILE, "before.gen");
    run("action generationfile g.gen\n");
    std::string shown;
    GetCtrlVal(a, PANEL_ACTIE_GENERATIONFILE, &shown);
    EXPECT_EQ(shown, MakePathname(path("generation"), "g.gen"));
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_DOUBLE_EQ(Number(a, PANEL_ACTIE_GENFROMFILE), 0.0);
}

TEST_F(ScriptTest, ClearCommand)
{
    // Four different elements show which end survives: allbutlast2 keeps 3 and 4. The single value
    // 5 has to outlive this form of clear.
    theScript.svector[0] = {1, 2, 3, 4};
    theScript.dimension[0] = 4;
    theScript.value[0] = 5;
    run("clear scriptvariables.allbutlast2\nclear scriptvariables.xvector\n");
    EXPECT_EQ(theScript.svector[0], (std::vector<double>{3, 4}));
    EXPECT_EQ(theScript.dimension[0], 2);
    EXPECT_DOUBLE_EQ(theScript.value[0], 5.0);
    EXPECT_TRUE(reports.empty()) << allReports();
    // The vector held two elements before this command, so it grows to three here instead of being
    // cut. The single value, kept until now, goes to 0.
    run("clear allbutfirst3\n");
    EXPECT_EQ(theScript.dimension[0], 3);
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.0);
    // Moved away from 300 first, otherwise the return to the default could not be told from a
    // command that did nothing.
    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 350.0);
    run("clear action\n");
    EXPECT_DOUBLE_EQ(Number(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 300.0);
    EXPECT_DOUBLE_EQ(Number(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON), 0.0);
    run("clear things\n");
    EXPECT_TRUE(reported("Argument of clear not recognised\nargument = things"));
}

TEST_F(ScriptTest, SystemCommandAndUserFunction)
{
    run("runsystem touch made1.txt\nrun system touch made2.txt\nrunsystem echo --help > x\n");
    EXPECT_TRUE(std::filesystem::exists(path("made1.txt")));
    EXPECT_TRUE(std::filesystem::exists(path("made2.txt")));
    // A script line cannot hold so long a command, but the handler is bounded all the same.
    ProcessRunSystemCommand("touch", "made3.txt" + std::string(300, ' ') + "x");
    // The argument is 9 + 300 + 1 = 310 characters long. Its tail is almost all blanks, so a
    // command cut to fit would still have made the file; its absence shows the command was refused
    // whole.
    EXPECT_TRUE(reported("longer than 263 characters"));
    EXPECT_FALSE(std::filesystem::exists(path("made3.txt")));
    // No user-function library in the program folder: reported, status -1.
    reports.clear();
    run("rundll\n");
    EXPECT_EQ(theScript.status, -1);
    EXPECT_TRUE(reported("VORNAUserFunction"));
}

TEST_F(ScriptTest, LoadAndSaveCommandWords)
{
    run("load material x\nsave plot x\nsave setting.material m.x\n");
    EXPECT_TRUE(reported("Script command: load material x\nCommand not recognised"));
    EXPECT_TRUE(reported("Script command: save plot x\nCommand not recognised"));
    EXPECT_FALSE(std::filesystem::exists(path("def/m.x")));
    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 310.0);
    run("load singleshotbatch anything\n");
    // One row: the temperature of the action panel, one step; the file that carried it was this
    // run's own and is gone.
    ASSERT_EQ(theBatch.nbp, 1);
    // Reached only when the batch has exactly one row, as the check above ends the test otherwise
    // and bp[0] is not read from an empty batch.
    EXPECT_EQ(theBatch.bp[0].label1, 10);
    EXPECT_EQ(theBatch.bp[0].label2, -1);
    EXPECT_DOUBLE_EQ(theBatch.bp[0].startvalue, 310.0);
    EXPECT_DOUBLE_EQ(theBatch.bp[0].stopvalue, 310.0);
    EXPECT_EQ(theBatch.bp[0].numberOfSteps, 1);
    // Iterating over a folder that does not exist would throw, and the folder need not be there.
    // The search is for part of the name, so it finds the file whatever else its name holds.
    if (std::filesystem::exists(path("bdf"))) {
        for (const auto& e : std::filesystem::directory_iterator(path("bdf"))) {
            EXPECT_EQ(e.path().filename().string().find("singleshotbatch"), std::string::npos) << e.path();
        }
    }
    run("save scriptvars vars.xls\n");
    const std::string vars = read(path("results/vars.xls"));
    // Calling rfind with position 0 can match only at the very start, so this tests that the file
    // begins with the title and the status line. Blanks and tabs are part of the format.
    EXPECT_EQ(vars.rfind("Dump of the script variables\nstatus\t  0\n", 0), 0u) << vars;
    EXPECT_NE(vars.find("index\txvector\tyvector\tzvector\tuvector\tvvector\twvector\t\n0\t  0.000000e+00\t"),
              std::string::npos);
}
