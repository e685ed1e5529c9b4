// The numerical settings panel and the more numerical settings panel, driven as a user drives them: the
// popup opens, scripted user actions edit its controls and press OK or Cancel.
#include <functional>
#include <string>

#include "app/numpanels.h"
#include "model/errors.h"
#include "model/nwsettings.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "model/generation_record.h"
#include "shell_fixture.h"
#include "model/globals.h"

namespace {

// Fixture for both panels. A popup call does not return until the popup closes, so a test queues
// its user actions first and then makes the call that works through them. The tests compare three
// places a setting can live: the controls of the two panels, the global records (parameterset1,
// generatieparameters) and the defaults in DefaultParameters.
class NumericalPanel : public StartedShell {
protected:
    // Handles of the numerical and the more numerical panel. They stay 0 until SetUp has started
    // the shell and fetched them.
    int np = 0, mp = 0;
    void SetUp() override
    {
        // The shell must be started before the panel handles are asked for.
        StartedShell::SetUp();
        np = PanelHandle(PanelId::numerical);
        mp = PanelHandle(PanelId::morenumerical);
        // The QE settings live in a global record of their own, apart from parameterset1. Later
        // checks count on the default mode 1, for instance that Cancel leaves 1 and that an
        // untouched OK reports nothing changed.
        generatieparameters.qeMode = DefaultParameters.qeMode;
        generatieparameters.qePhotons = DefaultParameters.qePhotons;
        generatieparameters.qePower = DefaultParameters.qePower;
    }
    // Opens the numerical panel; `edit` runs as the user's action once it is open; then OK or Cancel.
    void Open(const std::function<void()>& edit, bool ok)
    {
        // Both actions go into the queue before the popup opens and run in this order: the edit
        // first, then the button that ends the popup. Queued the other way round, the edit would
        // come after the panel had closed.
        PushUserAction(edit);
        const int p = np;
        PushUserAction([p, ok] { SimulateCommit(p, ok ? PANEL_NUMERICAL_OK : PANEL_NUMERICAL_CANCEL); });
        Set_Convergence_Parameters(PanelHandle(PanelId::actie), 0, EVENT_COMMIT, nullptr, 0, 0);
        // An action still waiting here would run in the next popup and edit or close that one
        // instead, so each opening has to use up its own queue.
        EXPECT_EQ(0u, PendingUserActions());
    }
    // Calls the callback of the more settings button directly, without opening the numerical panel
    // as a popup around it. The shared settings therefore come from whatever the controls of np
    // hold at that moment, and no OK of the numerical panel follows to overwrite the loop limits.
    void OpenMore(const std::function<void()>& edit, bool ok)
    {
        PushUserAction(edit);
        const int p = mp;
        PushUserAction([p, ok] { SimulateCommit(p, ok ? PANEL_MORENUMERICAL_OK : PANEL_MORENUMERICAL_CANCEL); });
        MoreConvergenceSettings(np, PANEL_NUMERICAL_MORESETTINGS, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(0u, PendingUserActions());
    }
    // Packs the three flags into one decimal number: hundreds for the numerical settings as a
    // whole, tens for the convergence settings, units for the Mott-Schottky settings. 111 means
    // all are at their defaults; 1 means a convergence setting departs; 10 means a Mott-Schottky
    // setting departs. In both of the last two the hundreds digit drops as well.
    int Flags() const
    {
        return DefaultParameters.numericalSettingsUnchanged * 100 + DefaultParameters.convergenceSettingsUnchanged * 10 +
               DefaultParameters.mottSchottkySettingsUnchanged;
    }
};

using Getter = std::function<double()>;
// Returns the live global record by reference, so a getter put in a table before the panel opens
// reads the value that is there after OK.
const ConvergenceParameters& Conv() { return parameterset1.conv; }

// Values are put on the controls with SetCtrlVal, which does not run a control's callback. What
// arrives in the records was therefore carried there by OK. Neighbouring controls get different
// values (clamps 0.31, 0.32, 0.33), so two fields exchanged by mistake would show.
TEST_F(NumericalPanel, OkTakesEveryControlIntoItsField)
{
    // One control, the value put on it, and a getter for the field that must receive it. Switches
    // and whole numbers travel as double too, so a single table serves every kind of control.
    // Where the units differ, the getter converts back to the panel's unit: 0.2 on the power
    // control is 2 W/m2 in the record.
    struct Case {
        int control;
        double value;
        Getter field;
    } cases[] = {
        {PANEL_NUMERICAL_MAXITER, 1234, [] { return Conv().maxiter; }},
        {PANEL_NUMERICAL_CLAMPPSI, 0.31, [] { return Conv().clamp_psi; }},
        {PANEL_NUMERICAL_CLAMPN, 0.32, [] { return Conv().clamp_n; }},
        {PANEL_NUMERICAL_CLAMPP, 0.33, [] { return Conv().clamp_p; }},
        {PANEL_NUMERICAL_TERMPSI, 1.1e-3, [] { return Conv().termination_psi; }},
        {PANEL_NUMERICAL_TERMFN, 1.2e-3, [] { return Conv().termination_Fn; }},
        {PANEL_NUMERICAL_TERMFP, 1.3e-3, [] { return Conv().termination_Fp; }},
        {PANEL_NUMERICAL_TERMMETA, 2e-3, [] { return Conv().termination_Meta_full; }},
        {PANEL_NUMERICAL_MAXMETAITER, 77, [] { return Conv().maxmetaiter_full; }},
        {PANEL_NUMERICAL_USEMETACLAMPING, 1, [] { return Conv().usemetaclamping; }},
        {PANEL_NUMERICAL_CLAMPMETA, 0.02, [] { return Conv().clamp_meta; }},
        {PANEL_NUMERICAL_DISCRETISATIONS, 9, [] { return Conv().defectdiscretisations; }},
        {PANEL_NUMERICAL_WIDTHTAIL, 5.5, [] { return Conv().widthtail; }},
        {PANEL_NUMERICAL_WIDTHGAUSS, 4.5, [] { return Conv().widthgauss; }},
        {PANEL_NUMERICAL_TUNNELMASS, 1, [] { return Conv().TunnelMassChoice; }},
        {PANEL_NUMERICAL_TUNNELBTOB, 1, [] { return Conv().TunnelBtoB_allowed; }},
        {PANEL_NUMERICAL_TUNNELIFACE, 1, [] { return Conv().Tunneliface_allowed; }},
        {PANEL_NUMERICAL_TUNNELINTRABAND, 1, [] { return Conv().Tunnelintraband_allowed; }},
        {PANEL_NUMERICAL_TUNNELCONTACT, 1, [] { return Conv().Tunnelcontact_allowed; }},
        {PANEL_NUMERICAL_TUNNELENERGYLIMIT, 3.5, [] { return Conv().tunnelEnergyLimit; }},
        {PANEL_NUMERICAL_BATCHWORKPOINT, 0, [] { return Conv().numericalSwitch; }},
        {PANEL_NUMERICAL_RECORDVMAX, 1.5, [] { return Conv().recordVoltageMax; }},
        {PANEL_NUMERICAL_RECORDVSTEP, 0.05, [] { return Conv().recordVoltageStep; }},
        {PANEL_NUMERICAL_RECALCULATEMESH, 0, [] { return Conv().recalculateMesh; }},
        {PANEL_NUMERICAL_MAXMESHCHANGES, 20, [] { return Conv().maxMeshChanges; }},
        {PANEL_NUMERICAL_MAXRATIO, 2.0, [] { return Conv().maxNeighbourRatio; }},
        {PANEL_NUMERICAL_MINRATIO, 1.1, [] { return Conv().minNeighbourRatio; }},
        {PANEL_NUMERICAL_GENERATIONLIMIT, 2.0, [] { return Conv().generationLimit; }},
        {PANEL_NUMERICAL_RECOMBINATIONLIMIT, 0.002, [] { return Conv().recombinationLimit; }},
        {PANEL_NUMERICAL_QEMODE, 0, [] { return generatieparameters.qeMode; }},
        // Shown in mW/cm2 and per cm2 and second; the records hold W/m2 and per m2 and second.
        {PANEL_NUMERICAL_QEPOWER, 0.2, [] { return generatieparameters.qePower / 10.0; }},
        {PANEL_NUMERICAL_QEPHOTONS, 1e17, [] { return generatieparameters.qePhotons / 1e4; }},
    };
    const int p = np;
    // The edit may hold the table by reference, because Open does not return before the edit has
    // run.
    Open(
        [&] {
            for (const Case& c : cases) SetCtrlVal(p, c.control, c.value);
        },
        true);
    // The tolerance grows with the value, about 1.2e-9 for 1234 and about 1e5 for 1e17; the added
    // 1 keeps it above zero for switches set to 0.
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.field(), 1e-12 * (1 + c.value)) << "control " << c.control;
    // The loop limits follow the outer limit; the shared settings are shown on the more numerical panel.
    for (int limit : Conv().subLoopMaxiter) EXPECT_EQ(1234, limit);
    // The more numerical panel was not opened here, so OK itself brings its copies up to date.
    // TERMP there and TERMFP on the numerical panel are the same setting under two control names.
    EXPECT_EQ(1234, I(mp, PANEL_MORENUMERICAL_MAXITER));
    EXPECT_DOUBLE_EQ(0.32, D(mp, PANEL_MORENUMERICAL_CLAMPN));
    EXPECT_DOUBLE_EQ(1.3e-3, D(mp, PANEL_MORENUMERICAL_TERMP));
    // The values taken over differ from the defaults, so OK must clear the flag and make the
    // defaults button available.
    EXPECT_EQ(0, DefaultParameters.convergenceSettingsUnchanged);
    EXPECT_EQ(0, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));
    // Starts at 1, so that an attribute call that failed to write its result could not pass for a
    // closed popup.
    int popup = 1;
    GetPanelAttribute(np, PanelAttr::IsPopup, &popup);
    EXPECT_EQ(0, popup);
}

// No popup is opened and no OK pressed: these two choices take effect on the commit itself.
TEST_F(NumericalPanel, ErrorAndOutputListChoicesReachTheReporterWhenChosen)
{
    // Both modes are globals and start from 0 here, so that each later value can be traced to the
    // step before it.
    ErrorMessageMode = 0;
    ActionListMode = 0;
    // A value put on the control by code is no choice of the user's.
    SetCtrlVal(np, PANEL_NUMERICAL_ERRORHANDLING, 2);
    EXPECT_EQ(ErrorMessageMode, 0);
    // The same value as was put there by code, now as a user's commit: this runs the control's
    // callback, and the mode follows.
    SimulateCommit(np, PANEL_NUMERICAL_ERRORHANDLING, 2);
    EXPECT_EQ(ErrorMessageMode, 2);
    SimulateCommit(np, PANEL_NUMERICAL_ACTIONLIST, 1);
    EXPECT_EQ(ActionListMode, 1);
    SimulateCommit(np, PANEL_NUMERICAL_ACTIONLIST, 2);
    EXPECT_EQ(ActionListMode, 2);
    // The globals outlast the test, so they are put back to 0 for whatever runs next.
    ErrorMessageMode = 0;
    ActionListMode = 0;
}

// Cancel has two duties: the records stay as they were, and the controls go back to what the
// records hold. The three openings check the records, the controls directly after Cancel, and the
// controls after a new opening.
TEST_F(NumericalPanel, CancelKeepsWhatWasThere)
{
    // 0.25 differs from the default 0.5. A panel refilled from the defaults instead of from the
    // record would show 0.5 in the last check.
    parameterset1.conv.clamp_psi = 0.25;
    const ConvergenceParameters before = parameterset1.conv;
    const int p = np;
    Open(
        [p] {
            SetCtrlVal(p, PANEL_NUMERICAL_CLAMPPSI, 0.4);
            SetCtrlVal(p, PANEL_NUMERICAL_WIDTHTAIL, 3.0);
            SetCtrlVal(p, PANEL_NUMERICAL_QEMODE, 0);
        },
        false);
    EXPECT_TRUE(ConvergenceParametersEqual(before, parameterset1.conv));
    // The QE mode is not part of the convergence record, so the comparison above cannot see it.
    EXPECT_EQ(1, generatieparameters.qeMode);
    // The settings the solver reads from the panel itself are back as well.
    Open(
        [p] {
            SetCtrlVal(p, PANEL_NUMERICAL_MAXMESHCHANGES, 99);
            SetCtrlVal(p, PANEL_NUMERICAL_TUNNELENERGYLIMIT, 9.0);
        },
        false);
    // Read without opening the panel again, so it is Cancel that replaced 99 and 9.0 with the
    // record's 10 and 2.0.
    EXPECT_EQ(10, I(np, PANEL_NUMERICAL_MAXMESHCHANGES));
    EXPECT_DOUBLE_EQ(2.0, D(np, PANEL_NUMERICAL_TUNNELENERGYLIMIT));
    // The next opening shows the records, not the edits left behind.
    Open([] {}, false);
    // 0.25 is the value this test put in the record; 7.0 is the tail width the record had from the
    // start, shown in place of the cancelled 3.0.
    EXPECT_DOUBLE_EQ(0.25, D(np, PANEL_NUMERICAL_CLAMPPSI));
    EXPECT_DOUBLE_EQ(7.0, D(np, PANEL_NUMERICAL_WIDTHTAIL));
}

// OK does not refuse a number of levels outside 2 to 100. It stores the nearest end of the range
// and warns once.
TEST_F(NumericalPanel, DiscretisationLevelsAreBoundedOnOk)
{
    // A null message stands for a case without a warning. 150 and 101 are stored as 100, and 1, 0
    // and -4 as 2; the ends 2 and 100 themselves pass silently, which fixes both limits as
    // inclusive.
    struct Case {
        int typed, stored;
        const char* message;
    } cases[] = {
        {150, 100, "The maximum number of discretisationlevels for distributed defects is limited to 100 levels."},
        {101, 100, "The maximum number of discretisationlevels for distributed defects is limited to 100 levels."},
        {1, 2, "The number of discretisationlevels for distributed defects should higher than 1."},
        {0, 2, "The number of discretisationlevels for distributed defects should higher than 1."},
        {-4, 2, "The number of discretisationlevels for distributed defects should higher than 1."},
        {2, 2, nullptr},
        {100, 100, nullptr},
    };
    for (const Case& c : cases) {
        // The list collects messages over all openings, so it is emptied for each case; otherwise
        // the count of 1 below would include earlier warnings.
        popups.clear();
        const int p = np, typed = c.typed;
        Open([p, typed] { SetCtrlVal(p, PANEL_NUMERICAL_DISCRETISATIONS, typed); }, true);
        EXPECT_EQ(c.stored, parameterset1.conv.defectdiscretisations) << c.typed;
        if (c.message) {
            // ASSERT rather than EXPECT, since the next two checks read the first entry, which
            // does not exist in an empty list.
            ASSERT_EQ(1u, popups.size()) << c.typed;
            EXPECT_EQ("Warning", popups[0].title);
            EXPECT_EQ(c.message, popups[0].message);
        } else {
            EXPECT_TRUE(popups.empty()) << c.typed;
        }
    }
}

// The steps build on each other: each opening starts from the records the one before left behind,
// and each OK compares them with the defaults anew.
TEST_F(NumericalPanel, UnchangedFlagsFollowTheComparisonWithTheDefaults)
{
    const int p = np;
    Open([] {}, true);
    // An OK without edits finds every setting at its default, so all three flags are set and the
    // defaults button is dimmed.
    EXPECT_EQ(111, Flags());
    EXPECT_EQ(1, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));

    // The QE calculation mode alone is a departure; the user's commit enables the defaults button at once.
    Open(
        [p] {
            SimulateCommit(p, PANEL_NUMERICAL_QEMODE, 0);
            EXPECT_EQ(0, Dimmed(p, PANEL_NUMERICAL_SETDEFAULTS));
        },
        true);
    // The QE mode counts as a convergence setting although it is kept in another record: hundreds
    // and tens fall to 0, and the Mott-Schottky digit stays 1.
    EXPECT_EQ(1, Flags());
    EXPECT_EQ(0, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));

    // Changed back to exactly its default: unchanged again.
    Open([p] { SimulateCommit(p, PANEL_NUMERICAL_QEMODE, 1); }, true);
    // The flags record a comparison of values, not whether the user touched something: a setting
    // changed and changed back is unchanged again.
    EXPECT_EQ(111, Flags());
    EXPECT_EQ(1, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));

    // A Mott-Schottky setting alone clears its own flag and the numerical one, not the button.
    NW.msPoints = 5;
    Open([] {}, true);
    // Numerical 0, convergence 1, Mott-Schottky 0. The button follows the convergence flag, which
    // is why it stays dimmed below although the numerical flag is cleared.
    EXPECT_EQ(10, Flags());
    EXPECT_EQ(1, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));

    // Any record field counts, also those only the more numerical panel shows.
    NW = DefaultParameters.nw;
    // Slot 2 is the damping of the hole loop, which has a control on the more numerical panel. The
    // Mott-Schottky settings were put back just before, so that this is the sole departure left.
    parameterset1.conv.damping[2] = 0.5;
    // Called directly, without a panel: the comparison reads the records and needs no popup to
    // have run.
    CheckNumericalParametersWithDefaultValues(&parameterset1.conv, &generatieparameters);
    EXPECT_EQ(1, Flags());
}

// The defaults button writes the records at the moment it is pressed. Cancel then does not bring
// back the values from before the press.
TEST_F(NumericalPanel, SetToDefaultsActsAtOnceAndSurvivesCancel)
{
    // Three departures in different places: a clamp shown on this panel, a loop limit edited on
    // the more numerical panel, and the QE mode in the other record. The button has to reset all
    // three.
    parameterset1.conv.clamp_psi = 0.2;
    parameterset1.conv.subLoopMaxiter[3] = 12;
    generatieparameters.qeMode = 0;
    const int p = np;
    Open(
        [p] {
            EXPECT_EQ(0, Dimmed(p, PANEL_NUMERICAL_SETDEFAULTS));
            SimulateCommit(p, PANEL_NUMERICAL_SETDEFAULTS);
            // Read while the popup is still open: the controls show the defaults at once and not
            // just at the next opening.
            EXPECT_DOUBLE_EQ(0.5, D(p, PANEL_NUMERICAL_CLAMPPSI));
        },
        false);
    // Compares the whole convergence record, so the loop limit of 12 must be gone as well as the
    // clamp of 0.2.
    EXPECT_TRUE(ConvergenceParametersEqual(DefaultParameters.convergence, parameterset1.conv));
    EXPECT_EQ(1, generatieparameters.qeMode);
    EXPECT_EQ(111, Flags());
    EXPECT_EQ(1, Dimmed(np, PANEL_NUMERICAL_SETDEFAULTS));
}

// Committing the outer limit writes the record straight away, and with it the iteration at which
// the scheme switches and all loop limits. Cancel does not undo any of them.
TEST_F(NumericalPanel, OuterIterationLimitActsAtOnce)
{
    const int p = np;
    // Takes the record's value from inside the popup. Without it the test could not tell a write
    // on commit from one made while the panel closes.
    int seen = 0;
    Open(
        [p, &seen] {
            SimulateCommit(p, PANEL_NUMERICAL_MAXITER, 1500);
            seen = parameterset1.conv.maxiter;
        },
        false);
    EXPECT_EQ(1500, seen);
    EXPECT_EQ(1500, parameterset1.conv.maxiter);
    EXPECT_EQ(1500, parameterset1.conv.switchIteration);
    for (int limit : parameterset1.conv.subLoopMaxiter) EXPECT_EQ(1500, limit);
}

// Checks both what the tunnelling choice changes in the device and where it stops. Everything in
// use gets a value of 0 or 1, while the slots just past the end hold 7, a value the choices do not
// write, so a loop running one element too far is noticed.
class TunnelPaths : public NumericalPanel {
protected:
    // Three layers in use with two interface defects on the first interface, and a fourth layer beyond them.
    void SetUp() override
    {
        // The base SetUp comes first: it starts the shell and fetches np, and the cell is filled
        // in after that.
        NumericalPanel::SetUp();
        // Three layers in use have two interfaces between them, so the loops below run over layers
        // 0 to 2 and interfaces 0 and 1.
        current_cell.numberOfLayers = 3;
        current_cell.interface[0].numberOfDefects = 2;
        current_cell.interface[1].numberOfDefects = 0;
        SetDevice(1);
        // The markers sit at the first index beyond each range: layer 3, interface 2 and defect 2
        // of interface 0. SetDevice must not reach them, so its bounds and the counts above have
        // to be changed together.
        current_cell.layer[3].material.tunnelingInLayer = 7;
        current_cell.interface[2].intrabandTunneling = 7;
        current_cell.interface[0].ifdefect[2].tunnelingToTrap = 7;
    }
    // Gives every tunnelling setting in use the same value: layers, interfaces, the two defects of
    // the first interface and both contacts. It writes the cell directly and leaves the panel
    // alone.
    void SetDevice(int v)
    {
        for (int l = 0; l < 3; ++l) current_cell.layer[l].material.tunnelingInLayer = v;
        for (int i = 0; i < 2; ++i) current_cell.interface[i].intrabandTunneling = v;
        for (int k = 0; k < 2; ++k) current_cell.interface[0].ifdefect[k].tunnelingToTrap = v;
        current_cell.leftContact.tunnelingToContact = current_cell.rightContact.tunnelingToContact = v;
    }
    // Counterpart of SetDevice with the same bounds, plus the markers. The text names the choice
    // under test in a failure message, as the same checks run for each choice.
    void ExpectDevice(int v, const char* what)
    {
        for (int l = 0; l < 3; ++l) EXPECT_EQ(v, current_cell.layer[l].material.tunnelingInLayer) << what;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(v, current_cell.interface[i].intrabandTunneling) << what;
        for (int k = 0; k < 2; ++k) EXPECT_EQ(v, current_cell.interface[0].ifdefect[k].tunnelingToTrap) << what;
        EXPECT_EQ(v, current_cell.leftContact.tunnelingToContact) << what;
        EXPECT_EQ(v, current_cell.rightContact.tunnelingToContact) << what;
        // Nothing beyond the layers, interfaces and defects in use is touched.
        EXPECT_EQ(7, current_cell.layer[3].material.tunnelingInLayer) << what;
        EXPECT_EQ(7, current_cell.interface[2].intrabandTunneling) << what;
        EXPECT_EQ(7, current_cell.interface[0].ifdefect[2].tunnelingToTrap) << what;
    }
    // Gives all four switches a known state, sets the choice, and then calls the callback by hand,
    // because SetCtrlVal does not trigger it. The choice must be on the control before the call,
    // since it is not among the arguments.
    void Choose(int choice, int switches)
    {
        const int p = np;
        for (int c : {PANEL_NUMERICAL_TUNNELBTOB, PANEL_NUMERICAL_TUNNELIFACE, PANEL_NUMERICAL_TUNNELINTRABAND,
                      PANEL_NUMERICAL_TUNNELCONTACT})
            SetCtrlVal(p, c, switches);
        SetCtrlVal(p, PANEL_NUMERICAL_TUNNELPATHS, choice);
        CheckTunnelingInAllLayers(p, PANEL_NUMERICAL_TUNNELPATHS, EVENT_COMMIT, nullptr, 0, 0);
    }
};

TEST_F(TunnelPaths, ChoiceDecidesSwitchesAndDevice)
{
    const int p = np;
    // Choice 1 allows no tunnelling: the switches go from 1 to 0 and are dimmed, and the device
    // goes from 1 to 0.
    Choose(1, 1);
    for (int c : {PANEL_NUMERICAL_TUNNELBTOB, PANEL_NUMERICAL_TUNNELIFACE, PANEL_NUMERICAL_TUNNELINTRABAND,
                  PANEL_NUMERICAL_TUNNELCONTACT}) {
        EXPECT_EQ(0, I(p, c));
        EXPECT_EQ(1, Dimmed(p, c));
    }
    ExpectDevice(0, "none");

    // Choice 0 allows all tunnelling. It starts from the device at 0 that the previous choice
    // left, so the expected 1 everywhere shows that the device is really written.
    Choose(0, 1);
    for (int c : {PANEL_NUMERICAL_TUNNELBTOB, PANEL_NUMERICAL_TUNNELCONTACT}) {
        EXPECT_EQ(1, I(p, c));
        EXPECT_EQ(0, Dimmed(p, c));
    }
    ExpectDevice(1, "all");

    // Choice 2 leaves the decision to the single settings: the switches go to 0 but can be
    // operated, and the device keeps its 1 although the switches are off.
    SetDevice(1);
    Choose(2, 1);
    EXPECT_EQ(0, I(p, PANEL_NUMERICAL_TUNNELBTOB));
    EXPECT_EQ(0, Dimmed(p, PANEL_NUMERICAL_TUNNELBTOB));
    ExpectDevice(1, "individual");
}

TEST_F(NumericalPanel, QEModelAndRemeshingDimTheirFields)
{
    const int p = np;
    Open(
        [p] {
            // The controls show the record's values in the panel's units: 3e18 per cm2 and second
            // is 3e22 per m2 and second, and 0.1 mW/cm2 is 1 W/m2.
            EXPECT_DOUBLE_EQ(3e18, D(p, PANEL_NUMERICAL_QEPHOTONS));
            EXPECT_DOUBLE_EQ(0.1, D(p, PANEL_NUMERICAL_QEPOWER));
            // Mode 1 uses the photon flux and dims the power; mode 0 turns this round, and the
            // unit beside the photon flux is dimmed together with its field.
            EXPECT_EQ(1, Dimmed(p, PANEL_NUMERICAL_QEPOWER));
            EXPECT_EQ(0, Dimmed(p, PANEL_NUMERICAL_QEPHOTONS));
            SimulateCommit(p, PANEL_NUMERICAL_QEMODE, 0);
            EXPECT_EQ(0, Dimmed(p, PANEL_NUMERICAL_QEPOWER));
            EXPECT_EQ(1, Dimmed(p, PANEL_NUMERICAL_QEPHOTONS));
            EXPECT_EQ(1, Dimmed(p, PANEL_NUMERICAL_QEPHOTONSUNIT));
            // Switching re-meshing off writes the record at once and dims its five settings.
            SimulateCommit(p, PANEL_NUMERICAL_RECALCULATEMESH, 0);
            for (int c : {PANEL_NUMERICAL_MAXMESHCHANGES, PANEL_NUMERICAL_MAXRATIO, PANEL_NUMERICAL_MINRATIO,
                          PANEL_NUMERICAL_GENERATIONLIMIT, PANEL_NUMERICAL_RECOMBINATIONLIMIT})
                EXPECT_EQ(1, Dimmed(p, c)) << c;
        },
        false);
    // Both switches were committed before the same Cancel. Re-meshing stays off because its commit
    // had already written the record.
    EXPECT_EQ(0, parameterset1.conv.recalculateMesh);
    EXPECT_EQ(1, generatieparameters.qeMode);   // the QE mode waits for OK
}

// Committing one ratio puts both controls in order. The cases show the maximum capped at 3.0 (from
// 5.0), the minimum raised to 1.0 (from 0.5), a crossed pair 1.2 and 1.25 exchanged, and a valid
// pair left alone.
TEST_F(NumericalPanel, MeshRatiosStayInOrderAndInRange)
{
    struct Case {
        double maximum, minimum, expectMax, expectMin;
    } cases[] = {{5.0, 1.05, 3.0, 1.05}, {1.6, 0.5, 1.6, 1.0}, {1.2, 1.25, 1.25, 1.2}, {2.0, 1.2, 2.0, 1.2}};
    for (const Case& c : cases) {
        // Both ratios are placed before the callback runs, because it judges them as a pair; a
        // call in between would correct the new maximum against the previous case's minimum.
        SetCtrlVal(np, PANEL_NUMERICAL_MAXRATIO, c.maximum);
        SetCtrlVal(np, PANEL_NUMERICAL_MINRATIO, c.minimum);
        GovernMaxMinMesh(np, PANEL_NUMERICAL_MINRATIO, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_DOUBLE_EQ(c.expectMax, D(np, PANEL_NUMERICAL_MAXRATIO)) << c.maximum << " " << c.minimum;
        EXPECT_DOUBLE_EQ(c.expectMin, D(np, PANEL_NUMERICAL_MINRATIO)) << c.maximum << " " << c.minimum;
    }
}

// ---- more numerical settings ----

TEST_F(NumericalPanel, LoopLimitsOfTheMorePanelSurviveCancelButNotOk)
{
    // The limits are written by two buttons. OK on the more numerical panel stores them, and a
    // later OK on the numerical panel replaces them all with the outer limit, while Cancel there
    // leaves them alone.
    const int p = np, m = mp;
    const auto more = [p] { SimulateCommit(p, PANEL_NUMERICAL_MORESETTINGS); };
    // The nested panel's actions run while its own loop waits.
    PushUserAction(more);
    // The order of the queue mirrors the nesting: open the inner panel, edit it, close it, and
    // finally press the outer button. The outer button must come last, as it belongs to the popup
    // underneath.
    PushUserAction([m] { SimulateCommit(m, PANEL_MORENUMERICAL_LIMITN, 500); });
    PushUserAction([m] { SimulateCommit(m, PANEL_MORENUMERICAL_OK); });
    PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_CANCEL); });
    Set_Convergence_Parameters(PanelHandle(PanelId::actie), 0, EVENT_COMMIT, nullptr, 0, 0);
    // Slot 2 belongs to the electron loop, because slot 0 of this array is for the potential
    // alone. The 500 was stored by the inner OK, before the outer Cancel.
    EXPECT_EQ(500, parameterset1.conv.subLoopMaxiter[2]);

    PushUserAction(more);
    PushUserAction([m] { SimulateCommit(m, PANEL_MORENUMERICAL_LIMITN, 400); });
    PushUserAction([m] { SimulateCommit(m, PANEL_MORENUMERICAL_OK); });
    PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_OK); });
    Set_Convergence_Parameters(PanelHandle(PanelId::actie), 0, EVENT_COMMIT, nullptr, 0, 0);
    // The inner OK stored 400, and then the outer OK set every slot to the outer limit.
    for (int limit : parameterset1.conv.subLoopMaxiter) EXPECT_EQ(parameterset1.conv.maxiter, limit);
    EXPECT_EQ(0u, PendingUserActions());
}

TEST_F(NumericalPanel, MoreOkWritesEveryControlIntoItsSlot)
{
    // Mind the slots: the limits have four (potential alone, potential, electrons, holes), but
    // damping and message mode have three (potential, electrons, holes). The electron loop is
    // therefore slot 2 in the first array and slot 1 in the other two.
    struct Case {
        int control;
        double value;
        Getter field;
    } cases[] = {
        {PANEL_MORENUMERICAL_DAMPPSI, 0.9, [] { return Conv().damping[0]; }},
        {PANEL_MORENUMERICAL_DAMPN, 0.8, [] { return Conv().damping[1]; }},
        {PANEL_MORENUMERICAL_DAMPP, 0.7, [] { return Conv().damping[2]; }},
        {PANEL_MORENUMERICAL_SWITCHITERATION, 15, [] { return Conv().switchIteration; }},
        {PANEL_MORENUMERICAL_LIMITALONE, 3000, [] { return Conv().subLoopMaxiter[0]; }},
        {PANEL_MORENUMERICAL_LIMITPSI, 2000, [] { return Conv().subLoopMaxiter[1]; }},
        {PANEL_MORENUMERICAL_LIMITN, 300, [] { return Conv().subLoopMaxiter[2]; }},
        {PANEL_MORENUMERICAL_LIMITP, 400, [] { return Conv().subLoopMaxiter[3]; }},
        {PANEL_MORENUMERICAL_ACTIONPSI, 1, [] { return Conv().subLoopMessageMode[0]; }},
        {PANEL_MORENUMERICAL_ACTIONN, 3, [] { return Conv().subLoopMessageMode[1]; }},
        {PANEL_MORENUMERICAL_ACTIONP, 4, [] { return Conv().subLoopMessageMode[2]; }},
        {PANEL_MORENUMERICAL_SPARSEPSI, 3, [] { return Conv().sparsePsi; }},
        {PANEL_MORENUMERICAL_SPARSEN, 2, [] { return Conv().sparseUV; }},
        {PANEL_MORENUMERICAL_CLAMPINGMODE, 2, [] { return Conv().clampingMode; }},
        {PANEL_MORENUMERICAL_CLAMPINITIAL, 20.0, [] { return Conv().clampInitial; }},
        {PANEL_MORENUMERICAL_CLAMPRAMP, 5, [] { return Conv().clampRamp; }},
        {PANEL_MORENUMERICAL_SCHEME, 14, [] { return Conv().iterationMethod; }},
        {PANEL_MORENUMERICAL_IPVMAXITER, 60, [] { return Conv().ipvMaxiter; }},
        {PANEL_MORENUMERICAL_IPVTOLERANCE, 2e-9, [] { return Conv().ipvTolerance; }},
        {PANEL_MORENUMERICAL_CURRENTTOLABS, 2e-6, [] { return Conv().currentTolAbs; }},
        {PANEL_MORENUMERICAL_CURRENTTOLREL, 2e-5, [] { return Conv().currentTolRel; }},
        {PANEL_MORENUMERICAL_EXTRACTIONABS, 2e-15, [] { return Conv().extractionLimitSmall; }},
        {PANEL_MORENUMERICAL_EXTRACTIONREL, 2e-6, [] { return Conv().extractionLimit; }},
        {PANEL_MORENUMERICAL_BOXWEIGHTS, 0, [] { return Conv().boxWeights; }},
        {PANEL_MORENUMERICAL_ALPHA, 0.5, [] { return Conv().alpha; }},
        {PANEL_MORENUMERICAL_BETA, 0.25, [] { return Conv().beta; }},
        {PANEL_MORENUMERICAL_GAMMA, 2.0, [] { return Conv().gamma; }},
        {PANEL_MORENUMERICAL_UVDEFINITION, 0, [] { return Conv().uvDefinition; }},
        {PANEL_MORENUMERICAL_FLATBANDCHARGE, 0, [] { return Conv().chargeInFlatband; }},
        {PANEL_MORENUMERICAL_ALLOWREFERENCES, 0, [] { return Conv().allowReferenceChange; }},
    };
    const int m = mp;
    // Values other than the standard -1 and 1, so that the reset to the standard references
    // further down is visible.
    current_cell.voltageAppliedTo = 1;
    current_cell.cellReference = 0;
    OpenMore(
        [&] {
            for (const Case& c : cases) SetCtrlVal(m, c.control, c.value);
            // Two settings that both panels show. They are kept out of the table because this OK
            // does not take them to the record.
            SetCtrlVal(m, PANEL_MORENUMERICAL_CLAMPN, 0.2);
            SetCtrlVal(m, PANEL_MORENUMERICAL_TERMP, 0.004);
        },
        true);
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.field(), 1e-12 * (1 + c.value)) << "control " << c.control;
    // The shared settings went back to the numerical panel, not into the record.
    EXPECT_DOUBLE_EQ(0.2, D(np, PANEL_NUMERICAL_CLAMPN));
    EXPECT_DOUBLE_EQ(0.004, D(np, PANEL_NUMERICAL_TERMFP));
    // Still the default. The 0.2 waits on the numerical panel's control until that panel is
    // confirmed.
    EXPECT_DOUBLE_EQ(0.5, parameterset1.conv.clamp_n);
    // References that may not be changed: hidden, and the edit copy uses the standard ones.
    EXPECT_EQ(0, Visible(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO));
    EXPECT_EQ(0, Visible(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESBLOCK));
    // The table switched the change of references off, so OK puts the references back to -1 and 1,
    // in the cell and on the two rings, even though the rings are now hidden.
    EXPECT_EQ(-1, current_cell.voltageAppliedTo);
    EXPECT_EQ(1, current_cell.cellReference);
    EXPECT_EQ(-1, I(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO));
    EXPECT_EQ(1, I(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESYSTEM));

    // Cancel writes nothing.
    const ConvergenceParameters before = parameterset1.conv;
    // 0.8 was stored by the OK above; the 0.1 typed here must not replace it.
    OpenMore([m] { SetCtrlVal(m, PANEL_MORENUMERICAL_DAMPN, 0.1); }, false);
    EXPECT_TRUE(ConvergenceParametersEqual(before, parameterset1.conv));
}

// The references heading of the cell panel stands over its two rings: at start, with their change
// allowed by default, all three show; forbidding the change hides all three, allowing it shows them.
TEST_F(NumericalPanel, TheReferencesHeadingShowsOnlyWithItsRings)
{
    // Heading and rings are checked as one group, since a heading left behind over hidden rings
    // would have nothing under it.
    const int references[] = {PANEL_CELL_REFERENCESBLOCK, PANEL_CELL_VOLTAGEAPPLIEDTO, PANEL_CELL_REFERENCESYSTEM};
    for (int c : references) EXPECT_EQ(1, Visible(PanelHandle(PanelId::cell), c)) << c;
    // The switch is set by code, so its own callback does not run; the change of visibility comes
    // from OK.
    OpenMore([this] { SetCtrlVal(mp, PANEL_MORENUMERICAL_ALLOWREFERENCES, 0); }, true);
    for (int c : references) EXPECT_EQ(0, Visible(PanelHandle(PanelId::cell), c)) << c;
    OpenMore([this] { SetCtrlVal(mp, PANEL_MORENUMERICAL_ALLOWREFERENCES, 1); }, true);
    for (int c : references) EXPECT_EQ(1, Visible(PanelHandle(PanelId::cell), c)) << c;
}

TEST_F(NumericalPanel, OpeningTakesTheSharedSettingsFromTheNumericalPanel)
{
    // Changes two controls and not the record. If the more numerical panel took its shared
    // settings from the record, it would not show 1500 and 0.45.
    SetCtrlVal(np, PANEL_NUMERICAL_MAXITER, 1500);
    SetCtrlVal(np, PANEL_NUMERICAL_CLAMPPSI, 0.45);
    // Below the outer limit of 1500, so opening raises it to 1500. With 4000 in the second half
    // there is nothing to raise.
    parameterset1.conv.subLoopMaxiter[0] = 1000;
    const int m = mp;
    OpenMore(
        [m] {
            EXPECT_EQ(1500, I(m, PANEL_MORENUMERICAL_MAXITER));
            EXPECT_EQ(1500, I(m, PANEL_MORENUMERICAL_LIMITALONE));
            EXPECT_DOUBLE_EQ(0.45, D(m, PANEL_MORENUMERICAL_CLAMPPSI));
            EXPECT_DOUBLE_EQ(0.45, D(m, PANEL_MORENUMERICAL_COPYCLAMPPSI));
            // The potential loop now has a clamp of 0.45 and the electron loop still 0.5, so the
            // box saying that all loops are the same must be off.
            EXPECT_EQ(0, I(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS));
        },
        false);
    // A larger limit of the potential alone stays.
    parameterset1.conv.subLoopMaxiter[0] = 4000;
    OpenMore([m] { EXPECT_EQ(4000, I(m, PANEL_MORENUMERICAL_LIMITALONE)); }, false);
}

// The scheme decides which columns exist. 11 and 14 have three loops, 12 joins electrons and holes
// in the electron column and hides the hole column, and 13 solves everything together and leaves
// just the potential column.
TEST_F(NumericalPanel, SchemeLaysOutTheColumns)
{
    const int m = mp;
    const auto text = [m](int c) {
        std::string s;
        GetCtrlVal(m, c, &s);
        return s;
    };
    // Expected texts and visibilities (1 shown, 0 hidden). One control stands for each column: the
    // damping for electrons, the limit for holes.
    struct Case {
        int scheme;
        const char* schemeText;
        const char* potentialTitle;
        int electrons, holes, switchOver, box;
    } cases[] = {
        {11, "Enveloping iteration of the 3 Gummel iterations", "electrostatic potential", 1, 1, 0, 1},
        {12, "Enveloping iteration of the 2 Gummel iterations", "electrostatic potential", 1, 0, 0, 1},
        {13, "Iteration of the fully coupled equations", "(psi, EFn, EFp) coupled", 0, 0, 0, 0},
        {14, "Enveloping iteration of the 3 Gummel iterations", "electrostatic potential", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SetCtrlVal(m, PANEL_MORENUMERICAL_SCHEME, c.scheme);
        GummelCouplingScheme(m, PANEL_MORENUMERICAL_SCHEME, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(c.schemeText, text(PANEL_MORENUMERICAL_SCHEMETEXT)) << c.scheme;
        EXPECT_EQ(c.potentialTitle, text(PANEL_MORENUMERICAL_TITLEPSI)) << c.scheme;
        EXPECT_EQ(c.electrons, Visible(m, PANEL_MORENUMERICAL_DAMPN)) << c.scheme;
        EXPECT_EQ(c.holes, Visible(m, PANEL_MORENUMERICAL_LIMITP)) << c.scheme;
        // Scheme 14 is the one among these four that changes over during the iteration, so the
        // iteration at which it does so is shown for it alone.
        EXPECT_EQ(c.switchOver, Visible(m, PANEL_MORENUMERICAL_SWITCHITERATION)) << c.scheme;
        EXPECT_EQ(c.box, Visible(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS)) << c.scheme;
        EXPECT_EQ(1, Visible(m, PANEL_MORENUMERICAL_LIMITPSI)) << c.scheme;
        // In the fully coupled scheme the limit stays visible but cannot be edited, since it is a
        // copy of the outer limit.
        EXPECT_EQ(c.scheme == 13 ? 1 : 0, Dimmed(m, PANEL_MORENUMERICAL_LIMITPSI)) << c.scheme;
        if (c.scheme == 12) {
            EXPECT_EQ("(EFn, EFp) coupled", text(PANEL_MORENUMERICAL_TITLEN));
        }
        if (c.scheme == 11) {
            EXPECT_EQ("hole Fermi level", text(PANEL_MORENUMERICAL_TITLEP));
        }
    }
    // Fully coupled: the potential column takes the outer limit, the coupled action and sparse handling 2, and
    // follows the outer limit and the coupled action when they change.
    SetCtrlVal(m, PANEL_MORENUMERICAL_MAXITER, 700);
    SetCtrlVal(m, PANEL_MORENUMERICAL_ACTIONCOUPLED, 3);
    SetCtrlVal(m, PANEL_MORENUMERICAL_SCHEME, 13);
    GummelCouplingScheme(m, PANEL_MORENUMERICAL_SCHEME, EVENT_COMMIT, nullptr, 0, 0);
    // The outer limit of 700 and the coupled action of 3 are copied; the sparse handling becomes 2
    // whatever the control held.
    EXPECT_EQ(700, I(m, PANEL_MORENUMERICAL_LIMITPSI));
    EXPECT_EQ(3, I(m, PANEL_MORENUMERICAL_ACTIONPSI));
    EXPECT_EQ(2, I(m, PANEL_MORENUMERICAL_SPARSEPSI));
    // The value is changed first and the callback then told which control changed. With scheme 13
    // still chosen, 800 has to reach the potential column without choosing the scheme again.
    SetCtrlVal(m, PANEL_MORENUMERICAL_MAXITER, 800);
    SameParametersForAllGummels(m, PANEL_MORENUMERICAL_MAXITER, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(m, PANEL_MORENUMERICAL_ACTIONCOUPLED, 1);
    SameParametersForAllGummels(m, PANEL_MORENUMERICAL_ACTIONCOUPLED, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(800, I(m, PANEL_MORENUMERICAL_LIMITPSI));
    EXPECT_EQ(1, I(m, PANEL_MORENUMERICAL_ACTIONPSI));
}

TEST_F(NumericalPanel, SameParametersTieTheColumns)
{
    const int m = mp;
    // Stands for a user's change of control c: the callback gets just the control's identifier and
    // reads the value from the panel, so the value has to be set beforehand.
    const auto commit = [m](int c) { SameParametersForAllGummels(m, c, EVENT_COMMIT, nullptr, 0, 0); };
    SetCtrlVal(m, PANEL_MORENUMERICAL_SCHEME, 11);
    SetCtrlVal(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 1);
    // With the box on, a change in any one column spreads: 0.3 typed for electrons goes to the
    // potential, the holes and the second display of the potential clamp.
    SetCtrlVal(m, PANEL_MORENUMERICAL_CLAMPN, 0.3);
    commit(PANEL_MORENUMERICAL_CLAMPN);
    EXPECT_DOUBLE_EQ(0.3, D(m, PANEL_MORENUMERICAL_CLAMPPSI));
    EXPECT_DOUBLE_EQ(0.3, D(m, PANEL_MORENUMERICAL_CLAMPP));
    EXPECT_DOUBLE_EQ(0.3, D(m, PANEL_MORENUMERICAL_COPYCLAMPPSI));
    // The ramp and the initial clamp are no column settings. Committing one must not disturb the
    // other, so 9.0 stays.
    SetCtrlVal(m, PANEL_MORENUMERICAL_CLAMPRAMP, 4);
    SetCtrlVal(m, PANEL_MORENUMERICAL_CLAMPINITIAL, 9.0);
    commit(PANEL_MORENUMERICAL_CLAMPRAMP);
    EXPECT_DOUBLE_EQ(9.0, D(m, PANEL_MORENUMERICAL_CLAMPINITIAL));

    // Switching the box on: the potential column leads; the electron sparse handling takes the hole one.
    SetCtrlVal(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 0);
    // Each row has a different value in each column, so the result shows which column was copied.
    // In the last row 3, 2, 1 must end with 3 for the potential and 1 for electrons.
    const struct {
        int psi, n, p;
        double vpsi, vn, vp;
    } rows[] = {{PANEL_MORENUMERICAL_DAMPPSI, PANEL_MORENUMERICAL_DAMPN, PANEL_MORENUMERICAL_DAMPP, 0.9, 0.8, 0.7},
                {PANEL_MORENUMERICAL_TERMPSI, PANEL_MORENUMERICAL_TERMN, PANEL_MORENUMERICAL_TERMP, 1e-4, 2e-4, 3e-4},
                {PANEL_MORENUMERICAL_LIMITPSI, PANEL_MORENUMERICAL_LIMITN, PANEL_MORENUMERICAL_LIMITP, 900, 800, 700},
                {PANEL_MORENUMERICAL_ACTIONPSI, PANEL_MORENUMERICAL_ACTIONN, PANEL_MORENUMERICAL_ACTIONP, 1, 2, 3},
                {PANEL_MORENUMERICAL_SPARSEPSI, PANEL_MORENUMERICAL_SPARSEN, PANEL_MORENUMERICAL_SPARSEP, 3, 2, 1}};
    for (const auto& r : rows) {
        SetCtrlVal(m, r.psi, r.vpsi);
        SetCtrlVal(m, r.n, r.vn);
        SetCtrlVal(m, r.p, r.vp);
    }
    commit(PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS);   // off: nothing copied
    EXPECT_DOUBLE_EQ(0.8, D(m, PANEL_MORENUMERICAL_DAMPN));
    SetCtrlVal(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 1);
    commit(PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS);
    // Stops before the fifth row, because the sparse handling does not follow the potential column
    // and is checked separately below.
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(rows[i].vpsi, D(m, rows[i].n)) << i;
        EXPECT_DOUBLE_EQ(rows[i].vpsi, D(m, rows[i].p)) << i;
    }
    EXPECT_EQ(3, I(m, PANEL_MORENUMERICAL_SPARSEPSI));
    EXPECT_EQ(1, I(m, PANEL_MORENUMERICAL_SPARSEN));

    // The potential-alone limit is never below the potential loop's.
    SetCtrlVal(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, 0);
    // First case: the potential loop is set to 2000 and lifts the potential-alone limit from 1000
    // to 2000. Second case: 500 typed for the potential alone is lifted to the 1000 of the
    // potential loop. The rule holds whichever of the two is committed.
    SetCtrlVal(m, PANEL_MORENUMERICAL_LIMITALONE, 1000);
    SetCtrlVal(m, PANEL_MORENUMERICAL_LIMITPSI, 2000);
    commit(PANEL_MORENUMERICAL_LIMITPSI);
    EXPECT_EQ(2000, I(m, PANEL_MORENUMERICAL_LIMITALONE));
    SetCtrlVal(m, PANEL_MORENUMERICAL_LIMITPSI, 1000);
    SetCtrlVal(m, PANEL_MORENUMERICAL_LIMITALONE, 500);
    commit(PANEL_MORENUMERICAL_LIMITALONE);
    EXPECT_EQ(1000, I(m, PANEL_MORENUMERICAL_LIMITALONE));
}

TEST_F(NumericalPanel, MorePanelDefaultsLeaveThreeControlsAndCopyTheHoleSparseHandling)
{
    const int m = mp;
    // Every control touched here is moved away from its starting value, so that what the defaults
    // button resets can be told from what it leaves.
    SetCtrlVal(m, PANEL_MORENUMERICAL_DAMPN, 0.3);
    SetCtrlVal(m, PANEL_MORENUMERICAL_SCHEME, 13);
    SetCtrlVal(m, PANEL_MORENUMERICAL_SPARSEN, 5);
    SetCtrlVal(m, PANEL_MORENUMERICAL_SPARSEP, 4);
    SetCtrlVal(m, PANEL_MORENUMERICAL_BOXWEIGHTS, 0);
    SetCtrlVal(m, PANEL_MORENUMERICAL_UVDEFINITION, 0);
    SetNumericalParameters2ToDefault(m, 7, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(1.0, D(m, PANEL_MORENUMERICAL_DAMPN));
    EXPECT_EQ(11, I(m, PANEL_MORENUMERICAL_SCHEME));
    EXPECT_EQ(1, Visible(m, PANEL_MORENUMERICAL_LIMITP));   // laid out for the default scheme again
    EXPECT_EQ(4, I(m, PANEL_MORENUMERICAL_SPARSEP));
    // The electron sparse handling had 5 and takes the 4 of the hole column; it is not set to a
    // default of its own.
    EXPECT_EQ(4, I(m, PANEL_MORENUMERICAL_SPARSEN));
    EXPECT_EQ(0, I(m, PANEL_MORENUMERICAL_BOXWEIGHTS));
    // With the defaults in place all loops agree, so the box is switched on.
    EXPECT_EQ(1, I(m, PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS));
    EXPECT_EQ(0, Dimmed(m, PANEL_MORENUMERICAL_ALPHA));
    // The record follows only on OK.
    EXPECT_EQ(1, parameterset1.conv.boxWeights);
}

TEST_F(NumericalPanel, UandVGroupAndIPVControls)
{
    const int m = mp;
    // While the u and v group is open, OK and Cancel are hidden: the group has to be closed before
    // the panel can be.
    SimulateCommit(m, PANEL_MORENUMERICAL_OPENUV);
    EXPECT_EQ(1, Visible(m, PANEL_MORENUMERICAL_CLOSEUV));
    EXPECT_EQ(1, Visible(m, PANEL_MORENUMERICAL_ALPHA));
    EXPECT_EQ(0, Visible(m, PANEL_MORENUMERICAL_OK));
    EXPECT_EQ(0, Visible(m, PANEL_MORENUMERICAL_CANCEL));
    // Definition 0 is the new style, in which alpha is not used and its control is dimmed.
    SimulateCommit(m, PANEL_MORENUMERICAL_UVDEFINITION, 0);
    EXPECT_EQ(1, Dimmed(m, PANEL_MORENUMERICAL_ALPHA));
    EXPECT_EQ(0, Dimmed(m, PANEL_MORENUMERICAL_UVNEWSTYLE));
    // Set by code, so nothing reacts yet. Closing the group reads the control and writes 1.5 into
    // the summary with four decimals.
    SetCtrlVal(m, PANEL_MORENUMERICAL_GAMMA, 1.5);
    SimulateCommit(m, PANEL_MORENUMERICAL_CLOSEUV);
    EXPECT_EQ(0, Visible(m, PANEL_MORENUMERICAL_ALPHA));
    EXPECT_EQ(1, Visible(m, PANEL_MORENUMERICAL_OK));
    std::string summary;
    GetCtrlVal(m, PANEL_MORENUMERICAL_UVSUMMARY, &summary);
    EXPECT_EQ("Choice of independent variables u and v:\n'new style'\ngamma =  1.5000", summary);

    // The occupation loop under sub-gap light is shown only with optical capture and computed generation.
    struct Case {
        int generation, ipv, shown;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        Generation_Mode = c.generation;
        IPV_Mode = c.ipv;
        // Nothing is edited: the visibility is decided as the panel opens, so each case sets the
        // two modes and opens it anew.
        OpenMore([] {}, false);
        EXPECT_EQ(c.shown, Visible(m, PANEL_MORENUMERICAL_IPVMAXITER)) << c.generation << c.ipv;
        EXPECT_EQ(c.shown, Visible(m, PANEL_MORENUMERICAL_IPVTITLE)) << c.generation << c.ipv;
    }
    // Both modes are globals and would otherwise carry over into later tests.
    Generation_Mode = 0;
    IPV_Mode = 0;
}

TEST_F(NumericalPanel, GummelParametersAreTheSameOnlyWhenAllLoopsAgree)
{
    // Works on a copy, so the departures tried here do not reach the defaults or the live record.
    ConvergenceParameters c = DefaultParameters.convergence;
    EXPECT_EQ(1, AreAllGummelParametersTheSame(&c));
    c.damping[1] = 0.5;   // damping does not enter
    EXPECT_EQ(1, AreAllGummelParametersTheSame(&c));
    c.subLoopMaxiter[3] = 10;
    EXPECT_EQ(0, AreAllGummelParametersTheSame(&c));
    // Starts again from the defaults before each further departure; with the hole limit of 10
    // still in place, the next check would give 0 for the wrong reason.
    c = DefaultParameters.convergence;
    c.clamp_p = 0.1;
    EXPECT_EQ(0, AreAllGummelParametersTheSame(&c));
    c = DefaultParameters.convergence;
    c.subLoopMessageMode[1] = 3;
    EXPECT_EQ(0, AreAllGummelParametersTheSame(&c));
}

}  // namespace

namespace {

TEST_F(NumericalPanel, TheActionPanelOpensItAsAModalPopup)
{
    int wasPopup = 0;
    const int p = np;
    // The attribute has to be read from inside the queued action, because the panel is no longer a
    // popup by the time the call returns. The same action then presses Cancel to end the popup.
    PushUserAction([p, &wasPopup] {
        GetPanelAttribute(p, PanelAttr::IsPopup, &wasPopup);
        SimulateCommit(p, PANEL_NUMERICAL_CANCEL);
    });
    // Presses the button on the action panel instead of calling its callback, so the connection
    // between the two is tested too.
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_NUMERICALSETTINGS);
    EXPECT_EQ(1, wasPopup);
    int isPopup = 1;
    GetPanelAttribute(np, PanelAttr::IsPopup, &isPopup);
    EXPECT_EQ(0, isPopup);
    // Nothing that could answer: the popup ends like a Cancel and never hangs.
    parameterset1.conv.clamp_n = 0.2;
    // The queue is empty at this point, so the return of this call is itself part of the test.
    Set_Convergence_Parameters(PanelHandle(PanelId::actie), PANEL_ACTIE_NUMERICALSETTINGS, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_DOUBLE_EQ(0.2, parameterset1.conv.clamp_n);
}

}  // namespace
