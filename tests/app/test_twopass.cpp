// The two-pass calculation of a device with a metastable transition leaves the committed device exactly as
// the user defined it; loaders and set problem are refused while a calculation runs.
#include <fstream>
#include <string>

#include "model/actionsweeps.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "app/workpoint_panels.h"
#include "model/defects.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "model/calcrecords.h"
#include "app/solvestage.h"
#include "solver/steady_state.h"
#include "shell_fixture.h"
#include "model/globals.h"

namespace {

class TwoPass : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
        SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    }
    // The absorber gets a second defect, the acceptor-like configuration of the first, and a metastable
    // transition between the two.
    void AddTransition()
    {
        const int l = zonnecel.numberOfLayers - 1;
        LayerParameters& layer = zonnecel.layer[l];
        ASSERT_GE(layer.srhteller, 1);
        for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) CopyBulkRecombinationParameters(layer.srh[1][k], layer.srh[0][k]);
        layer.srh[0][0].aard = DEFLEVTYPE_PLUS_0;
        layer.srh[1][0].aard = DEFLEVTYPE_0_MIN;
        layer.srh[1][0].defectnumber = 1;
        layer.srhteller = 2;
        MetaStableDefectParameters& t = layer.metadefect[0];
        t.layernumber = l;
        t.allowmeta = 1;
        t.DonorChargeState = CHARGETYPE_PLUS;
        t.DonorDefect = 0;
        t.AcceptorDefect = 1;
        t.initialacceptorconfiguration = 0.5;
        CopyProfile(t.Ntotal, layer.srh[0][0].Nt, 1.0);
        current_cell = zonnecel;
        ASSERT_EQ(1, CheckMETAMode(zonnecel));
    }
    // A solver under light that fails at once; FailingSolves() counts its calls.
    static int& FailingSolves()
    {
        static int solves = 0;
        return solves;
    }
    static void InstallFailingSolver()
    {
        FailingSolves() = 0;
        calculationServices.onder_belichting = [](CalculationVariables&) -> SolveReport {
            ++FailingSolves();
            runOutcome.CONVERGENTIEFALING = 1;
            return {};
        };
    }
    // The whole device as the settings writer puts it in a file, the working points held fixed.
    std::string DeviceText(const WorkPoint& w, const WorkPoint& w2, const std::string& name)
    {
        wp = w;
        secondwp = w2;
        const std::string path = (dir / name).string();
        const int file = OpenFile(path, FileAccess::Write);
        EXPECT_GT(file, 0);
        SaveDefinitionFile(file);
        CloseFile(file);
        // Everything but the line with the time of saving.
        std::ifstream in(path);
        std::string text, line;
        while (std::getline(in, line))
            if (line.rfind("> last saved", 0) != 0) text += line + "\n";
        return text;
    }
};

TEST_F(TwoPass, TheCommittedDeviceIsLeftAsTheUserDefinedIt)
{
    AddTransition();
    const int l = zonnecel.numberOfLayers - 1;
    const Profile userDensity = zonnecel.layer[l].srh[1][2].Nt;
    const WorkPoint w = wp, w2 = secondwp;
    const std::string before = DeviceText(w, w2, "before.def");

    wp.dark = 1;
    ASSERT_EQ(0, SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE, 0.2));
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 1);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_START, 0.0);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.4);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, 3);
    const std::string spectrum = wp.spectrumFile;
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    ASSERT_EQ(0, CalculationInProgress);

    // The measurement pass ran on the densities of the first pass: the device it converted carries the
    // point tables over the first pass's mesh, in both defects of the transition and in all four levels.
    ASSERT_EQ(0, runOutcome.WorkPointConvergenceFailure);
    for (int d : {0, 1})
        for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
            const Profile& copied = parameterset1.cellParas.layer[l].srh[d][k].Nt;
            EXPECT_EQ(13, copied.law) << d << " " << k;
            EXPECT_GT(copied.nlist, 1) << d << " " << k;
        }
    // One results element, from the second pass; the first pass's file names did not stay in `wp`.
    ASSERT_NE(nullptr, pointer_naar_eerste);
    EXPECT_EQ(pointer_naar_eerste, pointer_naar_huidige);
    EXPECT_EQ(spectrum, wp.spectrumFile);

    // The committed device is as before, point tables gone, every level back.
    const Profile& back = zonnecel.layer[l].srh[1][2].Nt;
    EXPECT_EQ(userDensity.law, back.law);
    EXPECT_EQ(0, back.nlist);
    EXPECT_TRUE(back.xlist.empty());
    EXPECT_EQ(userDensity.left, back.left);
    EXPECT_EQ(userDensity.right, back.right);
    EXPECT_EQ(before, DeviceText(w, w2, "after.def"));
}

TEST_F(TwoPass, AFailedFirstPassRunsNoSecondAndLeavesTheDevice)
{
    AddTransition();
    SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 0);
    const WorkPoint w = wp, w2 = secondwp;
    const std::string before = DeviceText(w, w2, "before.def");
    InstallFailingSolver();
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    SimulateCommit(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_DARK, 0);
    EXPECT_EQ(-1, calculate_withMeta(nullptr, nullptr));
    EXPECT_EQ(1, FailingSolves());   // the first failing solve of the first pass ends everything
    EXPECT_EQ(nullptr, pointer_naar_eerste);
    EXPECT_EQ(before, DeviceText(w, w2, "after.def"));
}

TEST_F(TwoPass, ADeviceWithoutAllowedTransitionsIsCalculatedOnce)
{
    // A transition beyond the layers in use does not count, and the caller's choice to continue from the
    // previous working point is kept.
    zonnecel.layer[MAX_LAYERS - 1].metadefect[0].allowmeta = 1;
    ASSERT_EQ(0, CheckMETAMode(zonnecel));
    InstallFailingSolver();
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    SimulateCommit(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 0);
    EXPECT_EQ(-1, calculate_withMeta(nullptr, nullptr));
    EXPECT_EQ(1, FailingSolves());
}

TEST_F(TwoPass, LoadersAndSetProblemAreRefusedWhileACalculationRuns)
{
    const int layers = zonnecel.numberOfLayers;
    ASSERT_GE(layers, 1);
    const std::string name = parameterset1.problemname;
    CalculationInProgress = 1;
    CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    const std::string other = std::string(VORNA_BINARY_DIR) + "/def/Si_pn_homojunction.def";
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(other.c_str()), 0, -1);
    current_cell.numberOfLayers = 0;
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    EXPECT_EQ(layers, zonnecel.numberOfLayers);
    EXPECT_EQ(name, parameterset1.problemname);
    CalculationInProgress = 0;
    // Afterwards they work again.
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(other.c_str()), 0, -1);
    EXPECT_NE(name, parameterset1.problemname);
}

}  // namespace
