// The working point is a record of the application. Each of its numbers has one range, its quantity
// row's: a value outside it is refused with the same words whichever way it comes (a script's action or
// set command, a batch step, an action-list file, a user's entry on the action panel), and the working
// point keeps its value; a value inside it is taken as given on every path. Headless, a temperature a
// script sets reaches the solver: the open-circuit voltage follows it as the diode law says, and a
// calculation does not depend on the temperature of the one before.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/workpoint_panels.h"
#include "batch/batchkeys.h"
#include "model/batchcodes.h"
#include "model/batchrecords.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "program_fixture.h"
#include "script/script.h"
#include "script_fixture.h"

namespace {

using scripttest::ScriptTest;

enum class Path { ScriptCommand, BatchStep, ActionListFile, PanelEntry };

const char* Name(Path p)
{
    switch (p) {
    case Path::ScriptCommand: return "script";
    case Path::BatchStep: return "batch";
    case Path::ActionListFile: return "action list";
    case Path::PanelEntry: return "panel";
    }
    return "";
}

struct QuantityCase {
    const char* name;
    QuantityRow row;
    WorkPointField field;
    double outside, inside;
    const char* command;   // the script command that sets it
    int batchLabel;        // its batch key
    const char* fileKey;   // its line in an action list
    int control;           // its control on the action panel
};

// One value beyond each end where the range has one; the edges themselves are inside.
const QuantityCase kCases[] = {
    {"T below", QuantityRow::wp_T, WorkPointField::Temperature, 0.5, 1.0, "action workingpoint.temperature",
     BP1_TEMPERATURE, "Temperature :", PANEL_ACTIE_TEMPERATURE},
    {"T above", QuantityRow::wp_T, WorkPointField::Temperature, 2000.5, 2000.0, "action workingpoint.temperature",
     BP1_TEMPERATURE, "Temperature :", PANEL_ACTIE_TEMPERATURE},
    {"V", QuantityRow::wp_V, WorkPointField::Voltage, -1500.0, -1000.0, "action workingpoint.voltage", BP1_VOLTAGE,
     "Voltage :", PANEL_ACTIE_VOLTAGE},
    {"f", QuantityRow::wp_f, WorkPointField::Frequency, 0.0, 1e18, "action workingpoint.frequency", BP1_FREQUENCY,
     "Frequency :", PANEL_ACTIE_FREQUENCY},
    {"Rs", QuantityRow::wp_Rs, WorkPointField::SeriesResistance, -1.0, 0.0, "set external.Rs", BP1_RS, "Rs :",
     PANEL_ACTIE_RS},
    {"Gsh", QuantityRow::wp_Gsh, WorkPointField::ShuntConductance, -0.5, 0.25, "set external.Gsh", BP1_GSH, "Gsh :",
     PANEL_ACTIE_GSH},
    {"Rsh", QuantityRow::wp_Rsh, WorkPointField::ShuntResistance, -2.0, 400.0, "set external.Rsh", BP1_RSH, "Rsh :",
     PANEL_ACTIE_RSH},
};

class WorkPointPaths : public ScriptTest {
protected:
    // Puts the value on the working point the way the path does.
    void Give(Path path, const QuantityCase& c, double value)
    {
        std::ostringstream number;
        number.precision(17);
        number << value;
        switch (path) {
        case Path::ScriptCommand: run(std::string(c.command) + " " + number.str() + "\n"); break;
        case Path::BatchStep: {
            BatchParameter row;
            InitialiseBatchParameters(row);
            row.label1 = c.batchLabel;
            ChangeValue(row, value);
            break;
        }
        case Path::ActionListFile: {
            write("def/one.act", std::string(c.fileKey) + " " + number.str() + "\n");
            std::string file = "one.act";
            SetActionPanelFromFile(file);
            break;
        }
        case Path::PanelEntry:
            // The resistances can be typed into once they are switched on.
            SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SERIESON, 1);
            SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON, 1);
            SimulateCommit(PanelHandle(PanelId::actie), c.control, value);
            break;
        }
    }
};

TEST_F(WorkPointPaths, AValueOutsideItsRangeIsRefusedWithTheSameWordsOnEveryPath)
{
    for (const QuantityCase& c : kCases) {
        const std::string refusal = QuantityRefusal(Quantity(c.row), c.outside).value_or("(taken)");
        for (const Path path : {Path::ScriptCommand, Path::BatchStep, Path::ActionListFile, Path::PanelEntry}) {
            SCOPED_TRACE(std::string(c.name) + " by " + Name(path));
            const double kept = WorkPointValue(false, c.field);
            reports.clear();
            Give(path, c, c.outside);
            EXPECT_TRUE(reported(refusal)) << refusal << "\n" << allReports();
            EXPECT_EQ(WorkPointValue(false, c.field), kept) << "the working point changed";
        }
    }
}

TEST_F(WorkPointPaths, AValueInsideItsRangeIsTakenAsGivenOnEveryPath)
{
    for (const QuantityCase& c : kCases) {
        for (const Path path : {Path::ScriptCommand, Path::BatchStep, Path::ActionListFile, Path::PanelEntry}) {
            SCOPED_TRACE(std::string(c.name) + " by " + Name(path));
            reports.clear();
            Give(path, c, c.inside);
            EXPECT_FALSE(reported("lies outside its range")) << allReports();
            // Resistances are kept per m2: back in the user's unit they may differ in the last place.
            EXPECT_NEAR(WorkPointValue(false, c.field), c.inside, 1e-12 * std::fabs(c.inside));
        }
    }
    // The one range of the temperature is the one the desktop offers.
    EXPECT_EQ(ValueRangeText(Quantity(QuantityRow::wp_T).range), "1 to 2000");
}

// The panel shows the record, whichever path set it: no value waits on a control for a calculation.
TEST_F(WorkPointPaths, ThePanelShowsWhatAScriptOrBatchSet)
{
    run("action workingpoint.temperature 317.5\n");
    double shown = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, &shown);
    EXPECT_EQ(shown, 317.5);
    EXPECT_EQ(wp.temperature, 317.5);
    BatchParameter row;
    InitialiseBatchParameters(row);
    row.label1 = BP1_TEMPERATURE;
    row.label4 = BP4_INITIAL_WP;
    ASSERT_EQ(ChangeValue(row, 255.0), 0);
    GetCtrlVal(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_TEMPERATURE, &shown);
    EXPECT_EQ(shown, 255.0);
    EXPECT_EQ(secondwp.temperature, 255.0);
    EXPECT_EQ(wp.temperature, 317.5);
}

using programtest::ExampleRun;
namespace fs = std::filesystem;

std::string Text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The results elements of an I-V file, one per calculation.
std::vector<std::string> Elements(const std::string& file)
{
    std::vector<std::string> out;
    std::size_t at = file.find("Single shot simulation #");
    while (at != std::string::npos) {
        const std::size_t next = file.find("Single shot simulation #", at + 1);
        out.push_back(file.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

double After(const std::string& text, const std::string& key)
{
    const std::size_t k = text.find(key);
    return k == std::string::npos ? std::nan("") : std::strtod(text.c_str() + k + key.size(), nullptr);
}

// Voc(T) of a diode whose saturation current goes as T^3 exp(-Eg/kT): dVoc/dT = (Voc - Eg/q)/T - 3k/q,
// with the temperatures given by the script's action command and nothing on a screen.
TEST_F(ExampleRun, AScriptTemperatureReachesTheSolver)
{
    std::ofstream(dir / "script" / "t.script") << programtest::kShippedCellIV
                                               << "action workingpoint.temperature 290\ncalculate\n"
                                                  "action workingpoint.temperature 330\ncalculate\n"
                                                  "save result.iv t.iv\n";
    ASSERT_EQ(Run("t.script"), 0) << Text(dir / "work" / "err.txt");
    const std::vector<std::string> runs = Elements(Text(dir / "results" / "t.iv"));
    ASSERT_EQ(runs.size(), 2u);
    const double T0 = 290, T1 = 330;
    const double V0 = After(runs[0], "Voc =\t"), V1 = After(runs[1], "Voc =\t");
    EXPECT_NEAR(After(runs[0], "Temperature\t"), T0, 1e-9);
    EXPECT_NEAR(After(runs[1], "Temperature\t"), T1, 1e-9);
    const double k = 8.617333e-5, Eg = 1.5;   // eV/K; the absorber's gap, eV
    const double slope = (V1 - V0) / (T1 - T0), expected = (0.5 * (V0 + V1) - Eg) / (0.5 * (T0 + T1)) - 3 * k;
    EXPECT_LT(slope, 0.0);
    EXPECT_NEAR(slope, expected, 0.25 * std::fabs(expected)) << "Voc " << V0 << " .. " << V1;
}

// A calculation at a temperature gives the same curve whether or not one at that temperature came
// before it: nothing of it is worked out at the temperature of an earlier calculation.
TEST_F(ExampleRun, ACalculationDoesNotDependOnTheTemperatureOfTheOneBefore)
{
    std::ofstream(dir / "script" / "twice.script") << programtest::kShippedCellIV
                                                   << "action workingpoint.temperature 290\ncalculate\ncalculate\n"
                                                      "save result.iv twice.iv\n";
    ASSERT_EQ(Run("twice.script"), 0) << Text(dir / "work" / "err.txt");
    const std::vector<std::string> runs = Elements(Text(dir / "results" / "twice.iv"));
    ASSERT_EQ(runs.size(), 2u);
    // The curve and the parameters drawn from it, up to the head of the next element.
    const auto table = [](const std::string& run) {
        const std::size_t from = run.find("v(V)"), to = run.find('\n', run.find("J_MPP ="));
        return run.substr(from, to - from);
    };
    EXPECT_EQ(table(runs[0]), table(runs[1]));
}

}  // namespace
