// The metastable-transition editor: the pairs a layer's defects make possible, the activation
// energies tied by the band gap, the split of the density when a transition is switched off, and a
// transition defined on the panels, saved, read back and used by the two-pass calculation.
#include "editor_fixture.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "editors/defecteditor.h"
#include "editors/gradingeditor.h"
#include "editors/structureops.h"
#include "model/defects.h"

namespace {

class MetaEditor : public EditorShell {
protected:
    void SetUp() override
    {
        EditorShell::SetUp();
        Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
        ASSERT_EQ(zonnecel.layer[0].name, "CdTe");
    }
    template <class T>
    static void Change(int panel, int control, T value)
    {
        SetCtrlVal(panel, control, value);
        SimulateEvent(panel, control, EVENT_VAL_CHANGED);
        SimulateCommit(panel, control);
    }
    // The absorber with its own defect turned into a donor "+/0" and a second defect, an acceptor
    // "0/-", both single levels; the layer panel shows it.
    static void AcceptorAndDonor(double Eg)
    {
        current_layer = zonnecel.layer[0];
        LayerParameters& L = current_layer;
        L.material.Eg.valueA = L.material.Eg.valueB = L.material.Eg.left = L.material.Eg.right = Eg;
        ASSERT_TRUE(duplicate_defect_in_layer(L, 0));
        for (int d = 0; d < 2; ++d)
            for (auto& level : L.srh[d]) {
                level.type = d == 0 ? DEFECTTYPE_DONOR : DEFECTTYPE_ACCEPTOR;
                level.aard = d == 0 ? DEFLEVTYPE_PLUS_0 : DEFLEVTYPE_0_MIN;
                level.numberOfLevels = 1;
                level.energy.distribution = ENERGYDISTR_SINGLE;
                level.sigma_n = d == 0 ? 2e-15 : 3e-16;
            }
        prepare_layerdef_panel(current_layer, 0);
    }

    // The same with a transition switched on between them (donor "+", a uniform 1e14 cm^-3 in
    // all), the layer panel showing it.
    static MetaStableDefectParameters& WithTransition(double Eg)
    {
        AcceptorAndDonor(Eg);
        MetaStableDefectParameters& t = current_layer.metadefect[0];
        t.allowmeta = 1;
        t.DonorDefect = 0;
        t.AcceptorDefect = 1;
        t.DonorChargeState = CHARGETYPE_PLUS;
        t.Ntotal.gradedOn = 2;
        t.Ntotal.law = 0;
        t.Ntotal.valueA = t.Ntotal.valueB = t.Ntotal.left = t.Ntotal.right = 1e14;
        return t;
    }
};

TEST_F(MetaEditor, AnAcceptorAndADonorOfferOneTransition)
{
    AcceptorAndDonor(1.5);
    editBuffers.current_metadef = current_layer.metadefect[0];
    ASSERT_EQ(fill_meta_chargestates(current_layer, 0), 1);
    std::string label;
    GetLabelFromIndex(PanelHandle(PanelId::metadefect), PANEL_METADEFECT_TRANSITION, 0, &label);
    EXPECT_EQ(label.rfind("Transition -/+:", 0), 0u) << label;
    EXPECT_EQ(I(PanelHandle(PanelId::metadefect), PANEL_METADEFECT_TRANSITION), 4 * 49 + 7 * 1 + 0);
    EXPECT_EQ(editBuffers.current_metadef.AcceptorDefect, 1);
    EXPECT_EQ(editBuffers.current_metadef.DonorDefect, 0);
    EXPECT_EQ(editBuffers.current_metadef.DonorChargeState, CHARGETYPE_PLUS);
    // A neutral or spread defect takes no part; with one defect left nothing is possible.
    for (auto& level : current_layer.srh[1]) level.energy.distribution = ENERGYDISTR_GAUSS;
    EXPECT_EQ(fill_meta_chargestates(current_layer, 0), 0);
    AllowMeta(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(I(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A), 0);
    int shown = 1;
    GetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A, CtrlAttr::Visible, &shown);
    EXPECT_EQ(shown, 0) << "no switch where no transition is possible";
    GetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_C, CtrlAttr::Visible, &shown);
    EXPECT_EQ(shown, 1);
}

TEST_F(MetaEditor, ActivationEnergiesFollowFromTheOthersAndTheBandGap)
{
    // Process 0 moves two carriers of one kind across the gap: E_EE - E_EC = 2 (Eg - E) and
    // E_HE - E_HC = 2 E, E the transition energy above EV.
    AcceptorAndDonor(1.2);
    ASSERT_EQ(PrepareMetadefpanel(0), 1);
    const int p = PanelHandle(PanelId::metadefect);
    Change(p, PANEL_METADEFECT_DERIVED, 0);
    Change(p, PANEL_METADEFECT_REFERENCE, 0);
    Change(p, PANEL_METADEFECT_ETR, 0.4);
    Change(p, PANEL_METADEFECT_EEC, 0.1);
    Change(p, PANEL_METADEFECT_EHC, 0.2);
    EXPECT_NEAR(D(p, PANEL_METADEFECT_EEE), 0.1 + 2 * (1.2 - 0.4), 1e-12);
    EXPECT_NEAR(D(p, PANEL_METADEFECT_EHE), 0.2 + 2 * 0.4, 1e-12);
    EXPECT_EQ(Dimmed(p, PANEL_METADEFECT_EEE), 1);
    EXPECT_EQ(Dimmed(p, PANEL_METADEFECT_ETR), 0);
    // The transition energy from the electron pair, counted down from EC.
    Change(p, PANEL_METADEFECT_DERIVED, 4);
    Change(p, PANEL_METADEFECT_REFERENCE, 2);
    Change(p, PANEL_METADEFECT_EEC, 0.1);
    Change(p, PANEL_METADEFECT_EEE, 1.7);
    EXPECT_NEAR(D(p, PANEL_METADEFECT_ETR), 0.8, 1e-12) << "E = 0.4 eV above EV is 0.8 eV below EC";
    // The two processes exclude each other; a metastability type fixes them.
    Change(p, PANEL_METADEFECT_EPROCESS, 1);
    Change(p, PANEL_METADEFECT_HPROCESS, 1);
    EXPECT_EQ(I(p, PANEL_METADEFECT_EPROCESS), 0);
    EXPECT_EQ(editBuffers.current_metadef.HoleProcess, 1);
    Change(p, PANEL_METADEFECT_METATYPE, 1);
    EXPECT_EQ(editBuffers.current_metadef.ElectronProcess, 1);
    EXPECT_EQ(editBuffers.current_metadef.HoleProcess, 0);
    EXPECT_EQ(Dimmed(p, PANEL_METADEFECT_EPROCESS), 1);
}

TEST_F(MetaEditor, SwitchingOffSplitsTheDensityBetweenTheTwoDefects)
{
    WithTransition(1.5).initialacceptorconfiguration = 0.3;
    prepare_layerdef_panel(current_layer, 0);
    ASSERT_EQ(I(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A), 1);
    Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A, 0);
    EXPECT_EQ(current_layer.metadefect[0].allowmeta, 0);
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
        EXPECT_NEAR(current_layer.srh[1][k].Nt.left, 3e13, 1e3) << "the acceptor configuration's share";
        EXPECT_NEAR(current_layer.srh[0][k].Nt.left, 7e13, 1e3);
    }
}

// An attempt frequency of 0 is refused when the transition is accepted: the transition keeps the
// frequency it had, the report says why, and the energy typed beside it is taken.
TEST_F(MetaEditor, ValuesOutsideTheirRangeAreRefusedAndTheTransitionKeepsThem)
{
    WithTransition(1.5).PhononFrequency = 1e12;
    prepare_layerdef_panel(current_layer, 0);
    const int refusals = InputRefusals();
    Then([] {
        const int p = PanelHandle(PanelId::metadefect);
        Change(p, PANEL_METADEFECT_DERIVED, 0);
        Change(p, PANEL_METADEFECT_PHONON, 0.0);
        Change(p, PANEL_METADEFECT_ETR, 0.6);
        Press(p, PANEL_METADEFECT_ACCEPT);
    });
    Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_B);
    EXPECT_EQ(PendingUserActions(), 0u);
    const MetaStableDefectParameters& r = current_layer.metadefect[0];
    EXPECT_EQ(r.PhononFrequency, 1e12);
    EXPECT_DOUBLE_EQ(r.Eact_TR, 0.6);
    EXPECT_EQ(InputRefusals(), refusals + 1);
}

TEST_F(MetaEditor, TransitionDefinedOnThePanelsIsSavedReadAndCalculated)
{
    // The absorber gets an acceptor and a donor through the defect editor, then a transition.
    for (int type : {DEFECTTYPE_ACCEPTOR, DEFECTTYPE_DONOR}) {
        Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
        Then([] { Click(PanelHandle(PanelId::layerdef), defect_control(current_layer.srhteller, nullptr)); });
        Then([type] {
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, type);
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_REFERENCE, 0);
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, type == DEFECTTYPE_ACCEPTOR ? 0.4 : 1.1);
            Change(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA, 1e13);
            Press(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT);
        });
        Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
        Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        RunCellDialog();
    }
    ASSERT_EQ(PendingUserActions(), 0u);
    const int n = zonnecel.layer[0].srhteller;
    ASSERT_EQ(n, 3);
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A, 1); });
    Then([] {
        const int p = PanelHandle(PanelId::metadefect);
        int shown = 1;
        GetCtrlAttribute(p, PANEL_METADEFECT_CANCEL, CtrlAttr::Visible, &shown);
        EXPECT_EQ(shown, 0) << "switched on: the transition is defined before anything else";
        EXPECT_EQ(editBuffers.current_metadef.AcceptorDefect, 1);
        EXPECT_EQ(editBuffers.current_metadef.DonorDefect, 2);
        Change(p, PANEL_METADEFECT_DERIVED, 0);
        Change(p, PANEL_METADEFECT_ETR, 0.5);
        Change(p, PANEL_METADEFECT_EEC, 0.2);
        Change(p, PANEL_METADEFECT_EHC, 0.3);
        Change(p, PANEL_METADEFECT_INITIALACC, 0.4);
        Change(p, PANEL_METADEFECT_NTOTALA, 2e13);
        Press(p, PANEL_METADEFECT_ACCEPT);
    });
    Then([] {
        EXPECT_EQ(current_layer.metadefect[0].allowmeta, 1);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    ASSERT_EQ(PendingUserActions(), 0u);
    const MetaStableDefectParameters t = zonnecel.layer[0].metadefect[0];
    ASSERT_EQ(t.allowmeta, 1);
    EXPECT_EQ(t.AcceptorDefect, 1);
    EXPECT_EQ(t.DonorDefect, 2);
    EXPECT_DOUBLE_EQ(t.initialacceptorconfiguration, 0.4);
    EXPECT_DOUBLE_EQ(t.Ntotal.left, 2e13);
    EXPECT_NEAR(t.Eact_EE - t.Eact_EC, 2 * (zonnecel.layer[0].material.Eg.right - 0.5), 1e-9);

    const std::string file = Save("meta.def");
    CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    Load(file);
    const MetaStableDefectParameters& r = zonnecel.layer[0].metadefect[0];
    EXPECT_EQ(r.allowmeta, 1);
    EXPECT_EQ(r.AcceptorDefect, t.AcceptorDefect);
    EXPECT_EQ(r.DonorDefect, t.DonorDefect);
    EXPECT_EQ(r.DonorChargeState, t.DonorChargeState);
    EXPECT_NEAR(r.Eact_EE, t.Eact_EE, 1e-9);
    EXPECT_NEAR(r.Ntotal.left, 2e13, 1e3);

    // The calculation takes two passes, the first at the initial working point with the
    // transition's update; without the transition it takes one.
    const auto equilibria = [this](const std::string& def, const std::string& name) {
        std::ostringstream s;
        s << "set errorhandling.overwritefile\nload definition " << def << "\n"
          << "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
          << "action spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
          << "action qe.doqe 0\ncalculate\nset quitscript.quitvorna\n";
        std::ofstream(dir / (name + ".script")) << s.str();
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" VORNA_BINARY_DIR
                                    "/vorna' '" + (dir / (name + ".script")).string() + "' > '" +
                                    (dir / (name + ".log")).string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string log = Text((dir / (name + ".log")).string());
        EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
        int n = 0;
        for (std::size_t at = log.find("equilibrium"); at != std::string::npos; at = log.find("equilibrium", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(equilibria(file, "meta"), 2);
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_META1_A, 0); });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    ASSERT_EQ(zonnecel.layer[0].metadefect[0].allowmeta, 0);
    // Switched off, the two defects share the transition's density in its proportion.
    EXPECT_NEAR(zonnecel.layer[0].srh[1][0].Nt.left, 0.4 * 2e13, 1e3);
    EXPECT_NEAR(zonnecel.layer[0].srh[2][0].Nt.left, 0.6 * 2e13, 1e3);
    EXPECT_EQ(equilibria(Save("plain.def"), "plain"), 1);
}

}  // namespace
