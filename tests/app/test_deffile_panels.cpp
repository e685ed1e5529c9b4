// A loaded definition file reaches the panels that the calculation reads: the re-meshing settings on the
// numerical panel, the resistances on the action panel.
#include <fstream>
#include <sstream>
#include <string>

#include "app/problem_commands.h"
#include "app/workpoint_panels.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "problemfile/problem_globals.h"
#include "problemfile/shell.h"
#include "shell_fixture.h"
#include "model/globals.h"

namespace {

class LoadedFile : public StartedShell {};

TEST_F(LoadedFile, ReMeshingSettingsOfTheFileAreTheLiveOnes)
{
    // Write the shipped cell with a fixed mesh and other limits, then load it as the user would.
    const std::string shipped = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(shipped.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    parameterset1.conv.recalculateMesh = 0;
    parameterset1.conv.maxMeshChanges = 4;
    parameterset1.conv.maxNeighbourRatio = 2.5;
    const std::string path = (dir / "fixed_mesh.def").string();
    const int file = OpenFile(path, FileAccess::Write);
    ASSERT_GT(file, 0);
    WriteDefinitionFile(file, parameterset1, DefWriterKind::Settings);
    CloseFile(file);

    SetCtrlVal(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH, 1);
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(path.c_str()), 0, -1);
    EXPECT_EQ(0, I(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_RECALCULATEMESH));
    EXPECT_EQ(4, I(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_MAXMESHCHANGES));
    EXPECT_DOUBLE_EQ(2.5, D(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_MAXRATIO));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_MAXRATIO));
    EXPECT_EQ(0, parameterset1.conv.recalculateMesh);
}

TEST_F(LoadedFile, ResistancesReflectionAndSideOfTheFileReachThePanels)
{
    const std::string shipped = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(shipped.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    auto save = [&](const char* name) {
        const std::string path = (dir / name).string();
        const int file = OpenFile(path, FileAccess::Write);
        EXPECT_GT(file, 0);
        WriteDefinitionFile(file, parameterset1, DefWriterKind::Settings);
        CloseFile(file);
        return path;
    };
    auto load = [](const std::string& path) {
        Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(path.c_str()), 0, -1);
    };

    // Rs 5 Ohm cm2 and Gsh 1e-3 S/cm2, lit from the left, a quarter reflected at the front.
    wp.seriesResistanceOn = wp.shuntOn = 1;
    wp.seriesResistance = 5e-4;
    wp.shuntConductance = 10.0;
    wp.illuminatedFrom = 0;
    Rfront = 0.25;
    Tfront = 0.75;
    const std::string withResistances = save("resistances.def");
    wp = WorkPoint{};
    Rfront = 0.0;
    Tfront = 1.0;

    load(withResistances);
    EXPECT_DOUBLE_EQ(5.0, D(PanelHandle(PanelId::actie), PANEL_ACTIE_RS));
    EXPECT_DOUBLE_EQ(1000.0, D(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH));
    EXPECT_EQ(0, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RS));
    EXPECT_DOUBLE_EQ(0.25, D(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT));
    EXPECT_DOUBLE_EQ(0.75, D(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT));
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE));
    EXPECT_EQ(0, I(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE));
    // The working point the next calculation takes holds them, as the panel shows.
    EXPECT_EQ(1, wp.seriesResistanceOn);
    EXPECT_DOUBLE_EQ(5e-4, wp.seriesResistance);
    EXPECT_EQ(1, wp.shuntOn);
    EXPECT_DOUBLE_EQ(10.0, wp.shuntConductance);

    // A file without them switches them off again; their values stay as they were, out of circuit, and the
    // panel shows them dimmed. So does a file without its illumination line keep the side.
    wp.seriesResistanceOn = wp.shuntOn = 0;
    std::string without;
    {
        std::ifstream in(save("plain.def"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        without = text.str();
    }
    const std::size_t side = without.find("illuminated from : left");
    ASSERT_NE(side, std::string::npos);
    without.erase(side, std::string("illuminated from : left").size());
    const std::string plain = (dir / "plain.def").string();
    std::ofstream(plain, std::ios::binary) << without;
    load(withResistances);
    load(plain);
    EXPECT_EQ(0, wp.seriesResistanceOn);
    EXPECT_EQ(0, wp.shuntOn);
    EXPECT_DOUBLE_EQ(5e-4, wp.seriesResistance);
    EXPECT_DOUBLE_EQ(10.0, wp.shuntConductance);
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_SERIESON));
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON));
    EXPECT_DOUBLE_EQ(1000.0, D(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RS));
    EXPECT_EQ(1, Dimmed(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH));
    EXPECT_EQ(0, wp.illuminatedFrom);
    EXPECT_EQ(0, I(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE));
    EXPECT_EQ(0, I(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE));
}

}  // namespace
