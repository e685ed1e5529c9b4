// The bulk-defect, multi-level and metastable-transition editors driven as a user drives them,
// each value changed the way the front end changes it (value changed, then commit). What they
// store is checked against what the panels were given, and against physics: a density spread
// over energy has its peak in the ratio the distribution fixes, and more recombination centres
// in the absorber lower the open-circuit voltage of the shipped cell.
#include "editor_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editors/defecteditor.h"
#include "editors/structureops.h"
#include "platform/fmtio.h"
#include "editors/gradingeditor.h"
#include "model/defects.h"
#include "physics/activation_energy.h"

namespace {

// The fixture loads a shipped three-layer cell before each test and answers popups without a user.
// A test queues its user actions with Then and starts them with RunCellDialog. An action that
// opens another editor ends its step, and the next step works in the editor it opened. Edits reach
// zonnecel only as the accepts go outwards from defect to layer to cell, so stored values are
// checked after RunCellDialog returns. Voc goes further and runs the built program on a saved
// definition.
class DefectEditor : public EditorShell {
protected:
    // Result handed to every Confirm popup; 0 counts as "no". The responder reads it when the
    // popup appears, so a step can change it while the dialog is running.
    int confirmAnswer = 0;

    void SetUp() override
    {
        EditorShell::SetUp();
        // Each request is recorded before it is answered, so a step can look up a popup right
        // after the press that raised it.
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = confirmAnswer;
            // A file request gets a selection only when fileToChoose is set. Otherwise it falls
            // through with the default answer, as do the other kinds of popup.
            if (r.kind == PopupKind::FileSelect && !fileToChoose.empty()) {
                a.result = VAL_NEW_FILE_SELECTED;
                a.paths = {fileToChoose};
            }
            return a;
        });
        Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
        // The tests index layer[0] and expect "CdTe" in titles. A fatal failure here keeps
        // googletest from running the test body on a different cell.
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
        ASSERT_EQ(zonnecel.layer[0].name, "CdTe");
    }

    // A value changed in a control as the front end changes it: value changed, then commit.
    template <class T>
    static void Change(int panel, int control, T value)
    {
        // T is deduced from the argument: 0.1 or 1e15 passes a double, while a bare 3 passes an
        // int. Write densities, widths and energies with a point or an exponent, and ring choices
        // as integers.
        SetCtrlVal(panel, control, value);
        SimulateEvent(panel, control, EVENT_VAL_CHANGED);
        SimulateCommit(panel, control);
    }
    static std::string Value(int panel, int control)
    {
        std::string s;
        GetCtrlVal(panel, control, &s);
        return s;
    }
    // Searches from the newest popup backwards and returns null when none has this title. The
    // match is exact, so "Warning" and "Warning!" are different popups. The pointer refers into
    // popups, so use it before another popup is recorded.
    const PopupRequest* LastPopup(const std::string& title) const
    {
        for (auto it = popups.rbegin(); it != popups.rend(); ++it)
            if (it->title == title) return &*it;
        return nullptr;
    }

    // The absorber (layer 1) gets a double acceptor, Gaussian over energy, with the levels at the
    // given energies above EV, the cross sections typed into each level and the total density.
    void AddDoubleAcceptor(double total)
    {
        // Zero-based index of the first free slot, which is the slot whose button adds a defect.
        // With one defect in the shipped absorber it is 1, and the panels call the new one "Defect
        // 2".
        const int next = zonnecel.layer[0].srhteller;
        Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
        Then([next] { Click(PanelHandle(PanelId::layerdef), defect_control(next, nullptr)); });
        Then([] {
            EXPECT_EQ(Label(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT), "add");
            // Choosing the type brings up the multi-level editor, so the next step carries on
            // there while the defect editor stays open behind it.
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, 3);
        });
        Then([total] {
            const int m = PanelHandle(PanelId::multileveldef);
            // rfind with position 0 tests for a prefix, so whatever follows the type in the
            // heading is left unchecked.
            EXPECT_EQ(Value(m, PANEL_MULTILEVELDEF_HEADING).rfind("Defect 2 of CdTe is a Double Acceptor", 0), 0u);
            EXPECT_EQ(I(m, PANEL_MULTILEVELDEF_AARD1), DEFLEVTYPE_0_MIN);
            EXPECT_EQ(I(m, PANEL_MULTILEVELDEF_AARD2), DEFLEVTYPE_MIN_2MIN);
            EXPECT_EQ(Dimmed(m, PANEL_MULTILEVELDEF_AARD1), 1) << "a double acceptor's transitions are fixed";
            // Reference 0 counts the energies up from EV, so 0.55 and then 0.8 is the rising order
            // that the level editor accepts without a question. Distribution 2 is the Gaussian.
            Change(m, PANEL_MULTILEVELDEF_REFERENCE, 0);
            Change(m, PANEL_MULTILEVELDEF_DISTRIBUTION, 2);
            Change(m, PANEL_MULTILEVELDEF_EKAR, 0.1);
            Change(m, PANEL_MULTILEVELDEF_ET1, 0.55);
            Change(m, PANEL_MULTILEVELDEF_ET2, 0.8);
            Change(m, PANEL_MULTILEVELDEF_NTOTALA, total);
            // Opens the defect editor again, this time for level 1 alone. The accept in the next
            // step therefore returns to the level editor and does not yet add the defect.
            Click(m, PANEL_MULTILEVELDEF_SIGMA1);
        });
        Then([] {
            EXPECT_EQ(Value(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TITLE), "Level 1 (0/-) of Defect 2 of CdTe");
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAN, 1e-13);
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAP, 1e-14);
            Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
        });
        Then([] { Click(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_SIGMA2); });
        Then([] {
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAN, 1e-14);
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAP, 1e-13);
            Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
        });
        // The editors are closed from the inside out: levels, defect, layer, cell. Each accept
        // passes its values to the editor around it, so leaving one out would keep the defect out
        // of zonnecel.
        Then([] { Press(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT); });
        Then([] { Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
        Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
        Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        RunCellDialog();
        // Zero pending actions shows that every queued step ran. Without this check, a dialog that
        // closed early would skip the expectations inside the remaining steps unnoticed.
        EXPECT_EQ(PendingUserActions(), 0u);
        EXPECT_EQ(editorSession.servicenumber, -1) << "every editor closed";
    }

    // The open-circuit voltage of the device in `def`, run headless under AM1.5G (NaN on failure).
    double Voc(const std::string& def, const std::string& name)
    {
        // The voltage sweep has to bracket the open-circuit voltage: 0 to 0.9 V in steps of 0.1 V
        // gives the 10 points asked for. The settings come before "calculate" and the save after
        // it, and the last command ends the program so that the shell call returns.
        std::ostringstream s;
        s << "set errorhandling.overwritefile\n"
          << "load definition " << def << "\n"
          << "action workingpoint.temperature 300\naction workingpoint.voltage 0\n"
          << "action light\naction spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
          << "action intensity.ND 0\naction illumination.fromright\n"
          << "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.9\n"
          << "action iv.increment 0.1\naction iv.points 10\n"
          << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
          << "calculate\n"
          << "save result.iv " << (dir / (name + ".iv")).string() << "\n"
          << "set quitscript.quitvorna\n";
        // The stream is a temporary, destroyed at the end of this statement. The script is thus
        // flushed and closed before the program opens it.
        std::ofstream(dir / (name + ".script")) << s.str();
        // The offscreen platform lets the Qt program run without a display. A run that hangs is
        // stopped after 300 seconds and gives a nonzero status. Both output streams go to the log,
        // which is quoted when the run fails.
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" VORNA_BINARY_DIR
                                    "/vorna' '" + (dir / (name + ".script")).string() + "' >'" +
                                    (dir / (name + ".log")).string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = Text((dir / (name + ".iv")).string());
        const auto at = text.find("Voc =\t");
        // A nonzero exit and a result without a Voc line both count as failure. ADD_FAILURE is
        // used because the ASSERT macros cannot return from a function with a value; the NaN lets
        // the caller stop at its isfinite check.
        if (status != 0 || at == std::string::npos) {
            ADD_FAILURE() << name << ": the run failed:\n" << Text((dir / (name + ".log")).string());
            return NAN;
        }
        // "Voc =" and the tab are 6 characters, so the offset lands on the first digit. atof stops
        // at the first character that is not part of the number.
        return std::atof(text.c_str() + at + 6);
    }
};

TEST_F(DefectEditor, TwoLevelGaussianAcceptorIsStoredAsEnteredAndLowersVoc)
{
    const int before = zonnecel.layer[0].srhteller;
    // A full copy, taken before the dialog changes zonnecel, against which the existing defects
    // are compared below.
    const CellParameters original = zonnecel;
    AddDoubleAcceptor(1e13);
    const LayerParameters& L = zonnecel.layer[0];
    ASSERT_EQ(L.srhteller, before + 1);
    const auto& d = L.srh[before];
    EXPECT_EQ(d[0].type, DEFECTTYPE_DOUBLEACCEPTOR);
    // Runs over every slot of the defect, not only the two levels in use. The level count,
    // distribution, width and density must therefore be written to the spare slots as well.
    for (const auto& level : d) {
        EXPECT_EQ(level.numberOfLevels, 2);
        EXPECT_EQ(level.energy.distribution, ENERGYDISTR_GAUSS);
        EXPECT_DOUBLE_EQ(level.energy.Ekar, 0.1);
        EXPECT_EQ(level.defectnumber, before);
        EXPECT_DOUBLE_EQ(level.Nt.left, 1e13) << "every level carries the defect's density";
        // A Gaussian of characteristic energy W holds its total in sqrt(pi) W: the peak density
        // per eV is total / (sqrt(pi) W).
        EXPECT_NEAR(level.energy.peakToTotal, 1.0 / (std::sqrt(M_PI) * 0.1), 1e-9);
    }
    EXPECT_EQ(d[0].aard, DEFLEVTYPE_0_MIN);
    EXPECT_EQ(d[1].aard, DEFLEVTYPE_MIN_2MIN);
    EXPECT_DOUBLE_EQ(d[0].energy.Et, 0.55);
    EXPECT_DOUBLE_EQ(d[1].energy.Et, 0.8);
    EXPECT_DOUBLE_EQ(d[0].sigma_n, 1e-13);
    EXPECT_DOUBLE_EQ(d[0].sigma_p, 1e-14);
    EXPECT_DOUBLE_EQ(d[1].sigma_n, 1e-14);
    EXPECT_DOUBLE_EQ(d[1].sigma_p, 1e-13);
    for (int k = 0; k < before; ++k) EXPECT_TRUE(L.srh[k] == original.layer[0].srh[k]) << "the other defects stay";

    // The defect reaches the calculation: with more of it the absorber recombines more, so the
    // open-circuit voltage falls.
    const std::string low = Save("low.def");
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    // The index now belongs to an existing defect, so the same button edits it. That is why the
    // accept button must read "accept" here and not "add".
    Then([before] { Click(PanelHandle(PanelId::layerdef), defect_control(before, nullptr)); });
    Then([] {
        EXPECT_EQ(Label(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT), "accept");
        // For a defect with several levels the level editor opens together with the defect editor,
        // so the density can be typed there at once. It rises a hundredfold, from 1e13 to 1e15.
        Change(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_NTOTALA, 1e15);
        Press(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    // Read from the second level, to show that the edited density reaches more than the first one.
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].srh[before][1].Nt.left, 1e15);
    const std::string high = Save("high.def");
    const double vLow = Voc(low, "low"), vHigh = Voc(high, "high");
    ASSERT_TRUE(std::isfinite(vLow) && std::isfinite(vHigh));
    // The fall must exceed 10 mV, so that numerical noise between two runs cannot pass for an
    // effect of the defect.
    EXPECT_LT(vHigh, vLow - 0.01);
}

TEST_F(DefectEditor, PeakAndTotalDensityFollowTheDistribution)
{
    // Peak per eV = total x ratio: 1 for a single level, 1/W for a uniform band of width W,
    // 1/(sqrt(pi) W) for a Gaussian.
    struct Case {
        // The ratio is peak over total in 1/eV. The Gaussian row gives 1 / (1.7725 x 0.1) = 5.64,
        // and the last row also expects 1/W, here 1 / 0.05 = 20.
        int distribution;
        double width, ratio;
    } cases[] = {{0, 0.1, 1.0}, {1, 0.1, 10.0}, {2, 0.1, 1.0 / (std::sqrt(M_PI) * 0.1)}, {3, 0.05, 20.0}};
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Click(PanelHandle(PanelId::layerdef), defect_control(zonnecel.layer[0].srhteller, nullptr)); });
    // Capturing by reference is sound only because RunCellDialog runs the steps before this test
    // body, and cases with it, goes out of scope.
    Then([&cases] {
        const int b = PanelHandle(PanelId::defectdef);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.distribution);
            Change(b, PANEL_DEFECTDEF_DISTRIBUTION, c.distribution);
            Change(b, PANEL_DEFECTDEF_EKAR, c.width);
            // The total is entered after the distribution and width, so the peak read next belongs
            // to all three. For the uniform row it is 1e14 x 10 = 1e15.
            Change(b, PANEL_DEFECTDEF_NTOTALA, 1e14);
            EXPECT_NEAR(D(b, PANEL_DEFECTDEF_NPEAKA) / 1e14, c.ratio, 1e-9 * c.ratio);
            EXPECT_EQ(Dimmed(b, PANEL_DEFECTDEF_EKAR), c.distribution == 0 ? 1 : 0);
            int shown = 0;
            GetCtrlAttribute(b, PANEL_DEFECTDEF_NPEAKA, CtrlAttr::Visible, &shown);
            EXPECT_EQ(shown, c.distribution == 0 ? 0 : 1) << "a single level has no peak density";
            // The level editor must follow a distribution chosen in the defect editor, since both
            // show the same defect.
            EXPECT_EQ(I(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_DISTRIBUTION), c.distribution);
            // A peak typed in gives back its total.
            if (c.distribution != 0) {
                // The reverse direction: a peak of 3e15 gives a total of 3e14 for the uniform row
                // and 1.5e14 for the last one. The single level is left out, as its peak control
                // is hidden.
                Change(b, PANEL_DEFECTDEF_NPEAKA, 3e15);
                EXPECT_NEAR(D(b, PANEL_DEFECTDEF_NTOTALA), 3e15 / c.ratio, 1e-6 * 3e15 / c.ratio);
            }
        }
        // The loop leaves the last case in the panel, so the values to be stored are entered
        // afresh. Only this uniform defect is accepted and checked below.
        Change(b, PANEL_DEFECTDEF_DISTRIBUTION, 1);
        Change(b, PANEL_DEFECTDEF_EKAR, 0.1);
        Change(b, PANEL_DEFECTDEF_NTOTALA, 2e14);
        Press(b, PANEL_DEFECTDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    // Still the old count, although it is read after the steps were queued: they do not run until
    // RunCellDialog.
    const int before = zonnecel.layer[0].srhteller;
    RunCellDialog();
    ASSERT_EQ(zonnecel.layer[0].srhteller, before + 1);
    const BulkRecombinationParameters& r = zonnecel.layer[0].srh[before][0];
    EXPECT_EQ(r.energy.distribution, ENERGYDISTR_UNIFORM);
    EXPECT_DOUBLE_EQ(r.Nt.left, 2e14);
    EXPECT_NEAR(r.energy.peakToTotal, 10.0, 1e-12) << "uniform over 0.1 eV: peak = 10 x total";
    EXPECT_EQ(r.numberOfLevels, 1);
    // A single-level defect still fills all its slots with the same density profile.
    for (int k = 1; k < MAX_DEFECT_LEVELS; ++k) EXPECT_TRUE(zonnecel.layer[0].srh[before][k].Nt == r.Nt);
}

// A total density no file can hold (1e308 /cm3 is no finite number per m3) is refused when the
// defect is accepted: the defect keeps the density it had, and the cross section typed beside it
// is taken.
TEST_F(DefectEditor, ADensityOutsideItsRangeIsRefusedAndTheDefectKeepsIt)
{
    // Copied by value, because accepting the dialog writes the layer again.
    const Profile before = zonnecel.layer[0].srh[0][0].Nt;
    const int refusals = InputRefusals();
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Click(PanelHandle(PanelId::layerdef), defect_control(0, nullptr)); });
    Then([] {
        // One cm3 is 1e-6 m3, so this would be 1e314 per m3, beyond the largest double of about
        // 1.8e308.
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA, 1e308);
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAN, 3e-14);
        Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    const BulkRecombinationParameters& r = zonnecel.layer[0].srh[0][0];
    // Compared exactly, not within a tolerance: a refused entry must leave the old profile
    // untouched.
    EXPECT_EQ(r.Nt.valueA, before.valueA);
    EXPECT_EQ(r.Nt.left, before.left);
    EXPECT_DOUBLE_EQ(r.sigma_n, 3e-14);
    // Exactly one refusal, so the cross section accepted in the same panel did not count as a
    // second one.
    EXPECT_EQ(InputRefusals(), refusals + 1);
}

TEST_F(DefectEditor, ChargeTransitionsMustStepDownFromLevelToLevel)
{
    // The transition codes are listed from level 1 on, and only the first n count; the zeros after
    // them are padding. {4, 3, 2} steps down by one each time and is accepted, while {4, 2} skips
    // 3 and is refused. Nothing lies below 1, so it cannot be followed by another level, and 0 is
    // neutral and mixes with no other code.
    struct Case {
        std::array<int, MAX_DEFECT_LEVELS> aard;
        int n;
        std::string error;
    } cases[] = {
        {{4, 3, 2, 0}, 3, ""},
        {{2, 1, 0, 0}, 2, ""},
        {{4, 2, 0, 0}, 2,
         "The charge states of the different levels should be assigned in an increasing way.\nThe most positive "
         "condition for level 1, the most negative for level 2\nIf the charge condition of level 1 equals +/0, the one "
         "of level 2 should be 0/-."},
        {{1, 3, 0, 0}, 2,
         "The most negative charge state available in VORNA 3.3.03 is 2-/3-.\nHence the chargestate of level 1 should "
         "be more positive."},
        {{0, 3, 0, 0}, 2, "If one of the levels has a neutral charge type, all the others should be neutral as well."},
        {{0, 0, 0, 0}, 3, ""},
    };
    // The check is called directly, without panels. Messages are compared in full, line breaks
    // included, so any rewording must be repeated here.
    for (const Case& c : cases) EXPECT_EQ(ChargeOrderError(c.aard, c.n), c.error);
}

TEST_F(DefectEditor, MultiLevelAcceptRefusesDisorderAndAsksAboutEnergyOrder)
{
    const int next = zonnecel.layer[0].srhteller;
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([next] { Click(PanelHandle(PanelId::layerdef), defect_control(next, nullptr)); });
    Then([] { Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, DEFECTTYPE_CUSTOM); });
    // Level 1 "+/0" at 0.3 eV and a level inserted below it at 0.5 eV.
    Then([] {
        const int m = PanelHandle(PanelId::multileveldef);
        EXPECT_EQ(editBuffers.current_defect[0].numberOfLevels, 1);
        Change(m, PANEL_MULTILEVELDEF_AARD1, DEFLEVTYPE_PLUS_0);
        Change(m, PANEL_MULTILEVELDEF_ET1, 0.3);
        // Inserting a level opens the defect editor for it. The next step gives its energy there,
        // and the accept returns to the level editor with two levels.
        Press(m, PANEL_MULTILEVELDEF_INSERT2);
    });
    Then([] {
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, 0.5);
        Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
    });
    Then([this] {
        const int m = PanelHandle(PanelId::multileveldef);
        EXPECT_EQ(editBuffers.current_defect[0].numberOfLevels, 2);
        EXPECT_EQ(I(m, PANEL_MULTILEVELDEF_AARD2), DEFLEVTYPE_0_MIN) << "a level inserted below steps down";
        // Breaks the order on purpose: after +/0 the next level must be 0/-, and -/2- skips that
        // step.
        Change(m, PANEL_MULTILEVELDEF_AARD2, DEFLEVTYPE_MIN_2MIN);
        Press(m, PANEL_MULTILEVELDEF_ACCEPT);
        const PopupRequest* e = LastPopup("ERROR");
        // An ASSERT inside a step returns from that lambda only; the steps queued after it are
        // unaffected.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->message,
                  "The charge states of the different levels should be assigned in an increasing way.\nThe most "
                  "positive condition for level 1, the most negative for level 2\nIf the charge condition of level 1 "
                  "equals +/0, the one of level 2 should be 0/-.");
        int shown = 0;
        GetPanelAttribute(m, PanelAttr::Visible, &shown);
        EXPECT_EQ(shown, 1) << "refused: the level editor stays";
        // Ordered transitions, energies rising while the reference counts down from EC.
        Change(m, PANEL_MULTILEVELDEF_AARD2, DEFLEVTYPE_0_MIN);
        // Reference 2 counts down from EC, where level 1 must not have the smaller number. Here
        // 0.3 is less than 0.5, so accepting raises the question.
        Change(m, PANEL_MULTILEVELDEF_REFERENCE, 2);
        confirmAnswer = 0;
        Press(m, PANEL_MULTILEVELDEF_ACCEPT);
        const PopupRequest* w = LastPopup("Warning!");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, PopupKind::Confirm);
        EXPECT_EQ(w->message, "Energylevels should be defined in ascending order\nwhen the energyreference is set as "
                              "\"below EC\".\n(Level 1 having the highest energy and Level 2 the lowest)\nSo the "
                              "energy of Level 1 can't be smaller than the energy of Level 2\nDo you still want to "
                              "proceed?");
        GetPanelAttribute(m, PanelAttr::Visible, &shown);
        EXPECT_EQ(shown, 1) << "no: the level editor stays";
        // Counting up from EV the same energies are in order: accepted without a question.
        const std::size_t asked = popups.size();
        Change(m, PANEL_MULTILEVELDEF_REFERENCE, 0);
        Press(m, PANEL_MULTILEVELDEF_ACCEPT);
        EXPECT_EQ(popups.size(), asked);
        GetPanelAttribute(m, PanelAttr::Visible, &shown);
        EXPECT_EQ(shown, 0);
    });
    Then([] { Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    const auto& d = zonnecel.layer[0].srh[next];
    ASSERT_EQ(zonnecel.layer[0].srhteller, next + 1);
    EXPECT_EQ(d[0].type, DEFECTTYPE_CUSTOM);
    EXPECT_EQ(d[0].numberOfLevels, 2);
    EXPECT_EQ(d[0].aard, DEFLEVTYPE_PLUS_0);
    EXPECT_EQ(d[1].aard, DEFLEVTYPE_0_MIN);
    EXPECT_DOUBLE_EQ(d[0].energy.Et, 0.3);
    EXPECT_DOUBLE_EQ(d[1].energy.Et, 0.5);
}

TEST_F(DefectEditor, CancelAddsNothingAndTheRingsFollowTheDefects)
{
    // The committed cell, copied to show at the end that cancelling, duplicating and removing
    // leave no trace in the stored defects.
    const CellParameters committed = zonnecel;
    const int n = zonnecel.layer[0].srhteller;
    // A new defect, cancelled; an optical-capture file asked for and not given; then cancelled.
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([n] { Click(PanelHandle(PanelId::layerdef), defect_control(n, nullptr)); });
    Then([] {
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_SIGMAN, 1e-12);
        Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL);
    });
    Then([n] {
        // current_layer is the layer editor's working copy; zonnecel changes only once the layer
        // and the cell are accepted. The button must again offer to add the same number: with n =
        // 1 it reads "Defect 2".
        EXPECT_EQ(current_layer.srhteller, n);
        EXPECT_EQ(Label(PanelHandle(PanelId::layerdef), defect_control(n, nullptr)), Fmt("Add a\nDefect %i", n + 1));
        Click(PanelHandle(PanelId::layerdef), defect_control(n, nullptr));
    });
    Then([this] {
        IPV_Mode = 1;
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_OPTCAPTP, 1);
        // Asks for optical capture of p from a file and not from the model. No file has been
        // given, so the accept ends in a warning and the defect editor stays open, which is why
        // the next step can still cancel it.
        Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_FROMMODELP, 0);
        Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
    });
    Then([this] {
        const PopupRequest* w = LastPopup("Warning");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->message, "Please choose an optical capture data file, or uncheck the corresponding checkbox!");
        Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL);
    });
    // Duplicate the first defect through the summary box's menu, then remove the copy.
    Then([n] {
        EXPECT_EQ(current_layer.srhteller, n) << "a cancelled new defect is not counted";
        RightClick(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARY1);
    });
    Then([n] {
        EXPECT_EQ(Label(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_REMOVE), "Remove defect  1");
        Press(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_DUPLICATE);
    });
    Then([n] {
        EXPECT_EQ(current_layer.srhteller, n + 1);
        // The copy is appended at index n, behind the existing defects, whose order does not
        // change.
        EXPECT_EQ(current_layer.srh[n][0].sigma_n, current_layer.srh[0][0].sigma_n);
        int items = 0;
        GetNumListItems(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARYRING1, &items);
        EXPECT_EQ(items, n + 1);
        int remove = 0;
        // The second argument receives the identifier of the remove button that belongs to slot n.
        // The returned add or edit button is not needed here.
        defect_control(n, &remove);
        Click(PanelHandle(PanelId::layerdef), remove);
    });
    Then([n] {
        EXPECT_EQ(current_layer.srhteller, n);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    ASSERT_EQ(zonnecel.layer[0].srhteller, n);
    // Whole defects are compared with all their levels, so a removal that took the wrong one would
    // show up here.
    for (int k = 0; k < n; ++k) EXPECT_TRUE(zonnecel.layer[0].srh[k] == committed.layer[0].srh[k]) << "defect " << k;
}

TEST_F(DefectEditor, SevenDefectsLeaveNoAddButtonAndTheRingsTwoDifferentDefects)
{
    // Works on a local copy and duplicates its first defect until the layer is full. The ASSERT
    // also ends the loop if a duplication fails, since the count would then never reach the
    // maximum.
    LayerParameters L = zonnecel.layer[0];
    while (L.srhteller < MAX_BULK_DEFECTS) ASSERT_TRUE(duplicate_defect_in_layer(L, 0));
    // No dialog runs in this test: the working copy is set and the panel filled directly, and
    // zonnecel stays as loaded.
    current_layer = L;
    prepare_layerdef_panel(current_layer, 0);
    for (int k = 0; k < MAX_BULK_DEFECTS; ++k) {
        EXPECT_EQ(Label(PanelHandle(PanelId::layerdef), defect_control(k, nullptr)), Fmt("Edit\nDefect %i", k + 1));
        EXPECT_EQ(Dimmed(PanelHandle(PanelId::layerdef), defect_control(k, nullptr)), 0);
    }
    // Both rings on one defect: the second moves off it (up from 0, the first down otherwise).
    struct Case {
        // {0, 0} becomes 0 and 1, as the first ring cannot go below 0, and {3, 3} becomes 2 and 3.
        // {5, 2} already differ but come back as 2 and 5, the lower defect in the first ring.
        int first, second, wantFirst, wantSecond;
    } cases[] = {{0, 0, 0, 1}, {3, 3, 2, 3}, {5, 2, 2, 5}};
    for (const Case& c : cases) {
        SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARYRING1, c.first);
        SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARYRING2, c.second);
        FillDefectSummaryRings(PanelHandle(PanelId::layerdef), current_layer, DEFECTACTION_NONE, 0);
        EXPECT_EQ(I(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARYRING1), c.wantFirst);
        EXPECT_EQ(I(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARYRING2), c.wantSecond);
    }
    // Queued before the right click, because the menu handles its step before RightClick returns.
    // The pending count can therefore be checked straight after it.
    Then([] {
        EXPECT_EQ(Label(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_DUPLICATE), "No space for duplicating a defect");
        EXPECT_EQ(Dimmed(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_DUPLICATE), 1);
        Press(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_CLOSE);
    });
    RightClick(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_SUMMARY1);
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(current_layer.srhteller, MAX_BULK_DEFECTS) << "closing the menu changes nothing";
}

}  // namespace
