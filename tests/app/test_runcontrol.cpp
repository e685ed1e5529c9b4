// The application shell headless: working points on their panels, status line, pause, the run dispatcher
// and one calculation of a shipped device driven from the action panel's callbacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "results/occupation.h"
#include "model/actionsweeps.h"
#include "app/numpanels.h"
#include "app/panels.h"
#include "app/problem_commands.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/startup.h"
#include "app/status.h"
#include "app/workpoint_panels.h"
#include "fitting/fitcalc.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "panel_ids.h"
#include "model/generation_record.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "results/plotrecords.h"
#include "shell_fixture.h"
#include "model/calcrecords.h"
#include "app/solvestage.h"
#include "solver/steady_state.h"
#include "model/globals.h"

namespace fs = std::filesystem;

namespace {

class ShellTest : public StartedShell {
protected:
    double Get(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    int GetI(int panel, int control)
    {
        int v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    int Dimmed(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, &v);
        return v;
    }
    static int Shown(int panel)
    {
        int v = 0;
        GetPanelAttribute(panel, PanelAttr::Visible, &v);
        return v;
    }
};

TEST_F(ShellTest, CutoffPairIsPutInOrder)
{
    struct Case {
        double s, l;
        int mode;
        double es, el;
    } cases[] = {{-5, 300, 1, 1, 300}, {800, 400, 1, 400, 800}, {800, 400, 2, 800, 400},
                 {600, 600, 1, 600, 601}, {600, 600.00005, 1, 600, 601}, {0, 0, 1, 0, 1}};
    for (const Case& c : cases) {
        WorkPoint w;
        w.cutoffShort = c.s;
        w.cutoffLong = c.l;
        OrderCutoffWavelengths(w, c.mode);
        EXPECT_DOUBLE_EQ(c.es, w.cutoffShort) << c.s << " " << c.l;
        EXPECT_DOUBLE_EQ(c.el, w.cutoffLong) << c.s << " " << c.l;
    }
}

// The voltage a user gives is in the cell's voltage reference: the record keeps it inside the device's
// sign, and a change of the reference keeps the voltage the user gave (the one shown).
TEST_F(ShellTest, WorkingPointSignsAndUnits)
{
    // References hidden (their change not allowed): both signs +1 whatever the hidden controls hold.
    SetVisibilityChangeOfReferences(0);
    SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO, 1);
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.5));
    TakeCellReferences();
    EXPECT_EQ(1, zonnecel.voltageSign);
    EXPECT_EQ(1, zonnecel.currentSign);
    EXPECT_EQ(0, wp.referencesShown);
    EXPECT_EQ(-1, wp.voltageAppliedTo);
    EXPECT_DOUBLE_EQ(0.5, wp.voltage);

    struct Case {
        int appliedTo, reference, voltageSign, currentSign;
    } cases[] = {{-1, 1, 1, 1}, {-1, 0, 1, -1}, {1, 1, -1, -1}, {1, 0, -1, 1}};
    SetVisibilityChangeOfReferences(1);
    for (const Case& c : cases) {
        // Chosen on the cell panel's rings, as a user does.
        ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO, c.appliedTo));
        ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESYSTEM, c.reference));
        TakeCellReferences();
        EXPECT_EQ(c.voltageSign, zonnecel.voltageSign);
        EXPECT_EQ(c.currentSign, zonnecel.currentSign);
        EXPECT_DOUBLE_EQ(0.5 * c.voltageSign, wp.voltage);
        EXPECT_DOUBLE_EQ(0.5, WorkPointValue(false, WorkPointField::Voltage));
    }
    // Right contact: 0.5 V typed on the initial-state panel is -0.5 V inside, shown as 0.5 V again.
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_VOLTAGE, 0.5));
    EXPECT_DOUBLE_EQ(-0.5, secondwp.voltage);
    EXPECT_DOUBLE_EQ(1e6, InitialStateCalculationPoint().frequency);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.0);
    ShowWorkPoint(false);
    EXPECT_DOUBLE_EQ(0.5, Get(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE));

    // Rs 1 Ohm.cm2 is 1e-4 Ohm.m2; Gsh 1 S/cm2 is 1e4 S/m2; showing them gives Rsh = 1 Ohm.cm2.
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SERIESON, 1));
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON, 1));
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_RS, 1.0));
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_GSH, 1.0));
    EXPECT_DOUBLE_EQ(1e-4, wp.seriesResistance);
    EXPECT_DOUBLE_EQ(1e4, wp.shuntConductance);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH, 0.0);
    ShowWorkPoint(false);
    EXPECT_DOUBLE_EQ(1.0, Get(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH));
    // The transmission follows the neutral density.
    wp.neutralDensity = 1.0;
    ShowWorkPoint(false);
    EXPECT_NEAR(10.0, Get(PanelHandle(PanelId::actie), PANEL_ACTIE_TRANSMISSION), 1e-12);
}

// Both working points are shown by one writer and typed into through the same callbacks: each panel shows
// and takes its own record, and the action panel's own settings stay out of the initial state.
TEST_F(ShellTest, WorkingPointsComeBackFromBothPanels)
{
    struct Case {
        bool initial;
        double temperature, voltage, nd, cutShort, cutLong, attenuation;
        int steps, cutoff;
        const char* spectrum;
    } cases[] = {{false, 310.0, 0.3, 0.5, 400.0, 900.0, 80.0, 7, 1, "action.spe"},
                 {true, 280.0, -0.2, 1.5, 350.0, 1100.0, 60.0, 4, 0, "initial.spe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        WorkPoint& w = WorkPointRecord(c.initial);
        w.temperature = c.temperature;
        w.voltage = c.voltage;
        w.steps = c.steps;
        w.frequency = 2e5;
        w.neutralDensity = c.nd;
        w.cutoffOn = c.cutoff;
        w.cutoffShort = c.cutShort;
        w.cutoffLong = c.cutLong;
        w.attenuation = c.attenuation;
        w.spectrumFile = c.spectrum;
        ShowWorkPoint(c.initial);
        const int panel = c.initial ? PanelHandle(PanelId::secondwp) : PanelHandle(PanelId::actie);
        EXPECT_DOUBLE_EQ(c.temperature, Get(panel, c.initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE));
        EXPECT_DOUBLE_EQ(c.voltage, Get(panel, c.initial ? PANEL_SECONDWP_VOLTAGE : PANEL_ACTIE_VOLTAGE));
        EXPECT_EQ(c.steps, GetI(panel, c.initial ? PANEL_SECONDWP_POINTS : PANEL_ACTIE_NPOINTS_MIS));
        EXPECT_DOUBLE_EQ(c.nd, Get(panel, c.initial ? PANEL_SECONDWP_ND : PANEL_ACTIE_ND));
        EXPECT_EQ(c.cutoff, GetI(panel, c.initial ? PANEL_SECONDWP_CUTOFF : PANEL_ACTIE_CUTOFF));
        EXPECT_DOUBLE_EQ(c.attenuation, Get(panel, c.initial ? PANEL_SECONDWP_ATTENUATION : PANEL_ACTIE_ATTENUATION));
        // A number typed on the panel lands in its own record.
        ASSERT_EQ(0, SimulateCommit(panel, c.initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE,
                                    c.temperature + 1.0));
        EXPECT_DOUBLE_EQ(c.temperature + 1.0, w.temperature);
    }
    // The initial state's panel left the action working point alone.
    EXPECT_DOUBLE_EQ(311.0, wp.temperature);
    EXPECT_DOUBLE_EQ(2e5, wp.frequency);
    EXPECT_EQ("action.spe", wp.spectrumFile);
}

TEST_F(ShellTest, ShuntResistanceAndConductanceStayReciprocal)
{
    struct Case {
        int control;
        double value, rsh, gsh;
    } cases[] = {{PANEL_ACTIE_RSH, 0, 1e-6, 1e6}, {PANEL_ACTIE_GSH, 0, 1e30, 0},
                 {PANEL_ACTIE_RSH, 1000, 1000, 0.001}, {PANEL_ACTIE_GSH, 0.001, 1000, 0.001}};
    for (const Case& c : cases) {
        SetCtrlVal(PanelHandle(PanelId::actie), c.control, c.value);
        Rsh_Gsh(PanelHandle(PanelId::actie), c.control, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_NEAR(c.rsh, Get(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH), c.rsh * 1e-12);
        EXPECT_NEAR(c.gsh, Get(PanelHandle(PanelId::actie), PANEL_ACTIE_GSH), c.gsh * 1e-12 + 1e-300);
    }
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SERIESON, 0);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON, 1);
    DimSeriesresistance(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RS));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RESISTANCEBLOCK));
}

TEST_F(ShellTest, StatusCodesAndColours)
{
    std::string text;
    StatusMessage(4);
    int colour = 0, mode = 0;
    GetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_STATUS, CtrlAttr::TextColor, &colour);
    EXPECT_EQ(MakeColor(255, 0, 0), colour);
    GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::CtrlMode, &mode);
    EXPECT_NE(CTRL_MODE_INDICATOR, mode);
    StatusMessage(0);
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_STATUS, &text);
    EXPECT_EQ("OK", text);
    GetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_STATUS, CtrlAttr::TextColor, &colour);
    EXPECT_EQ(MakeColor(0, 0, 0), colour);
    GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::CtrlMode, &mode);
    EXPECT_EQ(CTRL_MODE_INDICATOR, mode);
    StatusMessage(-1);
    GetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_STATUS, &text);
    EXPECT_EQ("Status unknown", text);

    wp.illuminatedFrom = 0;
    IlluminationMessage(0, 1);
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_ILLUMINATION, &text);
    EXPECT_EQ("dark", text);
    wp.voltage = 0.5;
    zonnecel.voltageSign = -1;
    IlluminationMessage(PanelHandle(PanelId::cf), 0);
    GetCtrlVal(PanelHandle(PanelId::cf), PANEL_CF_LASTCURVE, &text);
    EXPECT_EQ("last curve, light-> , -0.500 Vdc", text);
    GetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_ILLUMINATION, &text);
    EXPECT_EQ("light->", text);
}

// "FAILED: no convergence" (5) and "STOPPED" (6) are texts of the status line only: like every status but
// the unfound files (4), the action panel's status box is then an indicator without the check of files, so
// nothing that reads the box or acts on a click in it sees anything new; a later status 4 still offers the
// check, a status outside a run shows itself, and the next run starts from its own status.
TEST_F(ShellTest, FailedAndStoppedAreStatusTextsThatChangeNothingElse)
{
    const auto shown = [](int panel, int control) {
        std::string text;
        GetCtrlVal(panel, control, &text);
        return text;
    };
    const auto boxTakesInput = [] {
        int mode = 0;
        GetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::CtrlMode, &mode);
        CtrlCallback cb = nullptr;
        void* data = nullptr;
        GetCtrlCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, &cb, &data);
        return mode != CTRL_MODE_INDICATOR || cb != nullptr;
    };
    struct Case {
        int code;
        const char* text;
    };
    for (const Case c : {Case{5, "FAILED: no convergence"}, Case{6, "STOPPED"}}) {
        SCOPED_TRACE(c.text);
        StatusMessage(4);
        ASSERT_TRUE(boxTakesInput());
        StatusMessage(c.code);
        EXPECT_EQ(shown(PanelHandle(PanelId::eb), PANEL_EB_STATUS), c.text);
        EXPECT_EQ(shown(PanelHandle(PanelId::ac), PANEL_AC_STATUS), c.text);
        EXPECT_FALSE(boxTakesInput()) << "the check of files is offered for a status without unfound files";
        const std::size_t asked = popups.size();
        SimulateEvent(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, EVENT_LEFT_DOUBLE_CLICK);
        EXPECT_EQ(popups.size(), asked) << "a double click on the status did something";
        // Within a run a later "OK" keeps saying how the run ended; the next run starts afresh.
        CalculationInProgress = 1;
        StartRunStatus();
        StatusMessage(c.code);
        StatusMessage(0);
        EXPECT_EQ(shown(PanelHandle(PanelId::eb), PANEL_EB_STATUS), c.text);
        StartRunStatus();
        StatusMessage(0);
        EXPECT_EQ(shown(PanelHandle(PanelId::eb), PANEL_EB_STATUS), "OK");
        CalculationInProgress = 0;
        StatusMessage(4);
        EXPECT_TRUE(boxTakesInput());
        StatusMessage(3);
        EXPECT_EQ(shown(PanelHandle(PanelId::eb), PANEL_EB_STATUS), "Set Problem");
    }
}

TEST_F(ShellTest, PauseAnswersContinueStopAndQuit)
{
    // Continue on the action panel: 1, the action panel is hidden and the given panel shown.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE); });
    DisplayPanel(PanelHandle(PanelId::actie));
    EXPECT_EQ(1, Pause(PanelHandle(PanelId::eb)));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE));
    // Stop: 0 and idle buttons.
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, CtrlAttr::Dimmed, 1);
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP, CtrlAttr::Dimmed, 0);   // as while a run goes on
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 1); });   // not an answer
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP); });
    EXPECT_EQ(0, Pause(PanelHandle(PanelId::eb)));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP));
    // Quit answered no is no answer: the pause goes on and continue ends it.
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE, CtrlAttr::Dimmed, 0);
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_QUIT); });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_CONTINUE); });
    EXPECT_EQ(1, Pause(PanelHandle(PanelId::eb)));
    EXPECT_EQ(0, QuitRequested);
    // Quit answered yes: 2, the continue controls stay enabled and further batch steps calculate nothing.
    SetPopupResponder([](const PopupRequest& r) {
        PopupAnswer a;
        a.result = r.kind == PopupKind::Confirm ? 1 : 0;
        return a;
    });
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_QUIT); });
    EXPECT_EQ(2, Pause(PanelHandle(PanelId::eb)));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::eb), PANEL_EB_CONTINUE));
    EXPECT_EQ(-1, calculate_withMeta(nullptr, nullptr));
    QuitRequested = 0;
    // Nothing that can answer (headless, nothing queued): the pause ends like a stop, never hangs.
    EXPECT_EQ(0, Pause(PanelHandle(PanelId::eb)));
}

TEST_F(ShellTest, DispatcherIgnoresOtherEventsAndControls)
{
    Calculationmode = 5;
    EXPECT_EQ(0, Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_VAL_CHANGED, nullptr, 0, 0));
    EXPECT_EQ(5, Calculationmode);
    EXPECT_EQ(0, Simulate(PanelHandle(PanelId::eb), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, 0));
    EXPECT_EQ(5, Calculationmode);
    EXPECT_EQ(0, Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, EVENT_COMMIT, nullptr, 0, 0));
    EXPECT_EQ(-1, Calculationmode);
    // Batches wait for their subsystem: the request is refused with a report, nothing runs.
    EXPECT_EQ(0, Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH, EVENT_COMMIT, nullptr, 0, -1));
    EXPECT_EQ(0, simulationNumbers.BatchSimulationNumber);
}

TEST_F(ShellTest, ClearAllIsRefusedWhileACalculationRuns)
{
    AppendDataListElement();
    CalculationInProgress = 1;
    wis_alles(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_NE(nullptr, pointer_naar_eerste);
    CalculationInProgress = 0;
    kleurindex = 7;
    simulationNumbers.SingleShotSimulationNumber = 3;
    // As code calls it (event data 2 = -1): no question.
    wis_alles(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_EQ(nullptr, pointer_naar_eerste);
    EXPECT_EQ(0, kleurindex);
    EXPECT_EQ(0, simulationNumbers.SingleShotSimulationNumber);
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
}

// The occupation graphs' axes follow the occupations stored since the last clear-all: the range of
// the states drawn before it is forgotten with them.
TEST_F(ShellTest, ClearAllForgetsTheOccupationRange)
{
    ftTables.min = 0.01;
    ftTables.max = 0.99;
    wis_alles(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_GT(ftTables.min, ftTables.max);   // empty: no occupation stored since
    EXPECT_GE(ftTables.min, 1.0);
    EXPECT_LE(ftTables.max, 0.0);
}

// Closing a result panel's window hides it and the program goes on; with no panel left on the screen the
// action panel comes back, and closing that one asks the quit question.
TEST_F(ShellTest, ClosingAWindowHidesItAndOnlyTheQuitQuestionEndsTheProgram)
{
    HidePanel(PanelHandle(PanelId::actie));
    DisplayPanel(PanelHandle(PanelId::iv));
    EXPECT_EQ(0, UserClosesPanel(PanelHandle(PanelId::iv)));
    EXPECT_EQ(0, Shown(PanelHandle(PanelId::iv)));
    EXPECT_EQ(1, Shown(PanelHandle(PanelId::actie)));
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(0, QuitRequested);
    UserClosesPanel(PanelHandle(PanelId::actie));
    ASSERT_EQ(1u, popups.size());
    EXPECT_EQ("Quit VORNA 3.3.03", popups[0].title);
    EXPECT_EQ(0, QuitRequested) << "answered no";
    EXPECT_EQ(1, Shown(PanelHandle(PanelId::actie)));
}

TEST_F(ShellTest, QuitAsksAndEndsOnlyOnYes)
{
    stoppen(PanelHandle(PanelId::actie), PANEL_ACTIE_QUIT, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(1u, popups.size());
    EXPECT_EQ("Quit VORNA 3.3.03", popups[0].title);
    EXPECT_EQ("Do you really want to quit VORNA 3.3.03 ?", popups[0].message);
    EXPECT_EQ(0, QuitRequested);
}

}  // namespace

namespace {

// The shipped CdTe cell, loaded as the working problem.
class SingleShotTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    }

    // A single shot under light with its working point at 0.3 V and an I-V sweep from 0 to 0.6 V.
    static void SingleShotUnderLight(int ivPoints)
    {
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
        DimCutoffWavelength(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, EVENT_COMMIT, nullptr, 1, -3);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.3);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 1);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_START, 0.0);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.6);
        SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, ivPoints);
        Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    }
};

TEST_F(SingleShotTest, CdTeUnderLightStoresEachStageAndTheCurrentStaysBelowTheGeneration)
{
    ASSERT_GE(zonnecel.numberOfLayers, 1);
    SingleShotUnderLight(7);
    EXPECT_EQ(1, simulationNumbers.SingleShotSimulationNumber);
    EXPECT_EQ(0, CalculationInProgress);
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
    ASSERT_NE(-1, evenwichtcv.iter_total);
    ASSERT_EQ(0, runOutcome.ShortCircuitConvergenceFailure);
    ASSERT_EQ(0, runOutcome.WorkPointConvergenceFailure);
    // Every stage keeps its own solution at its own voltage.
    EXPECT_DOUBLE_EQ(0.0, evenwichtcv.V);
    EXPECT_DOUBLE_EQ(0.0, kortsluitcv.V);
    EXPECT_NEAR(0.3, werkpuntcv.V, 1e-9);
    // A cell collects at most what the light generates: |Jsc| is within the ideal light current, and a
    // working point in forward bias delivers less than the short circuit.
    const double ideal = generatieparameters.idealLightCurrent;
    EXPECT_GT(ideal, 0.0);
    EXPECT_LE(std::fabs(runOutcome.JShortCircuit), ideal * 1.001);
    EXPECT_GT(std::fabs(runOutcome.JShortCircuit), 0.5 * ideal);
    EXPECT_LT(std::fabs(runOutcome.JWorkingPoint), std::fabs(runOutcome.JShortCircuit));
    // One results element with the I-V curve.
    ASSERT_NE(nullptr, pointer_naar_huidige);
    EXPECT_EQ(1, pointer_naar_huidige->simulationnumber);
    EXPECT_GT(pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsComputed, 0);
}

// Headless, the sweep's points are not drawn one by one; its end draws the state it ends in. The
// band diagram then shows the last point, 0.6 V, not the working point at 0.3 V drawn before the
// sweep: the Fermi levels of the two contacts lie the applied voltage apart.
TEST_F(SingleShotTest, AfterAHeadlessSweepTheBandDiagramShowsItsLastPoint)
{
    ASSERT_FALSE(UserCanAnswer());
    SingleShotUnderLight(4);
    ASSERT_EQ(0, runOutcome.IVConvergenceFailure);
    std::vector<double> x, Fn, Fp;
    ASSERT_GE(GetPlotData(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.fnplot, &x, &Fn), 0);
    ASSERT_GE(GetPlotData(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.fpplot, &x, &Fp), 0);
    ASSERT_GE(Fn.size(), 2u);
    EXPECT_EQ(currentCalcVars.mesh.n_points, static_cast<int>(Fn.size()));
    // The majority carriers' Fermi levels at the contacts: holes at the p-type left, electrons at
    // the n-type right.
    EXPECT_NEAR(0.6, Fn.back() - Fp.front(), 1e-3);
}

}  // namespace

namespace {

int fakeSolves = 0;

TEST_F(SingleShotTest, AShortCircuitWhoseSolveSignalsFailureEndsThePass)
{
    // The solve reports failure without marking the state: the pass must still end, no sweep may start
    // from the stale state.
    calculationServices.onder_belichting = [](CalculationVariables&) -> SolveReport {
        ++fakeSolves;
        runOutcome.CONVERGENTIEFALING = 1;
        return {};
    };
    fakeSolves = 0;
    SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 0);   // the light ramp
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 1);
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_EQ(1, fakeSolves);   // the ramp ends at its first failing step
    EXPECT_EQ(1, runOutcome.ShortCircuitConvergenceFailure);
    EXPECT_EQ(0.0, runOutcome.JShortCircuit);
    EXPECT_EQ(nullptr, pointer_naar_eerste);
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP));
    // The status line says the run failed, and the band diagram, which still shows the equilibrium, says
    // that it is not the short circuit asked for.
    int lines = 0;
    std::string status;
    GetNumTextBoxLines(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, &lines);
    GetTextBoxLine(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, 0, &status);
    EXPECT_EQ("FAILED: no convergence", status);
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_STATUS, &status);
    EXPECT_EQ("FAILED: no convergence", status);
    for (int graph : {PANEL_EB_BANDGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_FTGRAPH}) {
        std::string title;
        GetCtrlAttribute(PanelHandle(PanelId::eb), graph, CtrlAttr::LabelText, &title);
        EXPECT_NE(std::string::npos, title.find("(NOT SOLVED)")) << title;
    }
    // A stage solved takes the mark away again.
    MarkBandGraphsSolved(true);
    std::string title;
    GetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, CtrlAttr::LabelText, &title);
    EXPECT_EQ(std::string::npos, title.find("NOT SOLVED")) << title;
}

// While a calculation runs only stop, continue, quit and the panel switches take the user's input; the
// rest is dropped, not replayed afterwards. Stop works without the pause option: the run ends at its next
// step and says so.
TEST_F(SingleShotTest, DuringARunOnlyStopAndThePanelSwitchesTakeInput)
{
    calculationServices.onder_belichting = [](CalculationVariables&) -> SolveReport {
        runOutcome.CONVERGENTIEFALING = 0;
        if (fakeSolves++ > 0) return {};   // the user acts once, during the first solve
        EXPECT_TRUE(UserInputBusy());
        EXPECT_EQ(UIE_NotOperable, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 350.0));
        EXPECT_EQ(UIE_NotOperable, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
        EXPECT_EQ(0, SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL)) << "a panel switch";
        // The fit's stop on its results panel stays reachable while the fit's calculations run.
        SetCtrlAttribute(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP, CtrlAttr::Dimmed, 0);
        EXPECT_EQ(0, SimulateCommit(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP));
        EXPECT_EQ(1, curveFitStopRequested);
        curveFitStopRequested = 0;
        SetCtrlAttribute(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP, CtrlAttr::Dimmed, 1);
        EXPECT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP));
        return {};
    };
    fakeSolves = 0;
    SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE, 0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.3);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 1);
    HidePanel(PanelHandle(PanelId::actie));
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_GE(fakeSolves, 1);
    EXPECT_EQ(1, Shown(PanelHandle(PanelId::actie))) << "the panel switch acted";
    EXPECT_DOUBLE_EQ(300.0, D(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE));
    EXPECT_TRUE(pointer_naar_huidige == nullptr || pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsComputed == 0)
        << "the stop ends the run before the I-V sweep computes a point";
    std::string status;
    GetTextBoxLine(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, 0, &status);
    EXPECT_EQ("STOPPED", status);
    EXPECT_FALSE(UserInputBusy());
    EXPECT_EQ(0, StopRequested);
    int p = 0, c = 0;
    EXPECT_EQ(0, GetUserEvent(0, &p, &c)) << "nothing is left over for after the run";
    EXPECT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 310.0));
}

}  // namespace
