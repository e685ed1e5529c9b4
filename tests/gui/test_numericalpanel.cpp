// The numerical settings panel worked by hand on Qt's offscreen platform, with the shipped CdTe cell:
// what the user types and confirms with OK is what the next calculation takes, Cancel takes nothing,
// and the panel opened after a script shows the script's values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/runcontrol.h"
#include "app/runstate.h"
#include "frontend_fixture.h"
#include "gui/frontend.h"
#include "hand.h"
#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "script/script.h"
#include "solver/calcvars.h"

namespace {

// What the last calculation handed its solves: the settings of its calculation parameters.
const ConvergenceParameters& Taken() { return parameterset3.convergence; }

class NumericalPanelByHand : public ShippedCellByHand<FrontEndTest> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results", "script"});
        if (HasFatalFailure()) return;
        // A lit working point: the calculation solves under light.
        if (wp.dark != 0) Click(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK);
        ASSERT_EQ(wp.dark, 0);
    }

    static QString Shows(int panel, int control) { return Field<QLineEdit>(panel, control)->text(); }

    // Opens the numerical panel with its button on the action panel, lets `edit` type into it and ends
    // it with `close` (OK or Cancel).
    static void OnTheNumericalPanel(std::function<void(int)> edit, int close)
    {
        const int n = PanelHandle(PanelId::numerical);
        WhenShown(n, [=] {
            edit(n);
            Click(n, close);
        });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_NUMERICALSETTINGS);
    }
};

}  // namespace

TEST_F(NumericalPanelByHand, ConfirmedValuesReachTheNextCalculationAndCancelTakesNothing)
{
    const int a = PanelHandle(PanelId::actie);
    OnTheNumericalPanel(
        [](int n) {
            Type(n, PANEL_NUMERICAL_MAXRATIO, "2.4");
            Type(n, PANEL_NUMERICAL_MAXMESHCHANGES, "4");
            Type(n, PANEL_NUMERICAL_TUNNELENERGYLIMIT, "3.5");
        },
        PANEL_NUMERICAL_OK);
    EXPECT_FALSE(Shown(PanelHandle(PanelId::numerical)));

    // Typed but cancelled: the next calculation still takes what was confirmed.
    OnTheNumericalPanel([](int n) { Type(n, PANEL_NUMERICAL_MAXRATIO, "1.3"); }, PANEL_NUMERICAL_CANCEL);

    parameterset3.convergence = ConvergenceParameters{};
    parameterset3.convergence.maxNeighbourRatio = 0.0;
    Click(a, PANEL_ACTIE_SINGLESHOT);
    EXPECT_DOUBLE_EQ(Taken().maxNeighbourRatio, 2.4);
    EXPECT_EQ(Taken().maxMeshChanges, 4);
    EXPECT_DOUBLE_EQ(Taken().tunnelEnergyLimit, 3.5);
    EXPECT_EQ(Taken().recalculateMesh, 1);
    // The run shows the energy bands; the user goes back to the action panel.
    Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);

    // The re-meshing switch clicked off and confirmed: the next calculation keeps its mesh fixed.
    OnTheNumericalPanel([](int n) { Click(n, PANEL_NUMERICAL_RECALCULATEMESH); }, PANEL_NUMERICAL_OK);
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
    Click(a, PANEL_ACTIE_SINGLESHOT);
    EXPECT_EQ(Taken().recalculateMesh, 0);
}

TEST_F(NumericalPanelByHand, APanelOpenedAfterAScriptShowsTheScriptsValues)
{
    const std::filesystem::path script = dir / "script" / "mesh.script";
    std::ofstream(script) << "set numerical.recalculate_mesh.max_ratio 2.2\n"
                             "set numerical.recalculate_mesh.points 6\n";
    std::string path = script.string();
    int flag = 1;
    RunScriptFile(path, &flag);

    QString ratio, changes;
    OnTheNumericalPanel(
        [&](int n) {
            ratio = Shows(n, PANEL_NUMERICAL_MAXRATIO);
            changes = Shows(n, PANEL_NUMERICAL_MAXMESHCHANGES);
        },
        PANEL_NUMERICAL_CANCEL);
    EXPECT_DOUBLE_EQ(ratio.toDouble(), 2.2) << ratio.toStdString();
    EXPECT_EQ(changes.toInt(), 6) << changes.toStdString();
    // Cancel left the script's values in the record.
    EXPECT_DOUBLE_EQ(parameterset1.conv.maxNeighbourRatio, 2.2);
    EXPECT_EQ(parameterset1.conv.maxMeshChanges, 6);
}

// The more numerical settings panel names the u and v choice in its summary box as soon as it opens, from
// the settings record, and the box follows a choice the user makes in the group of the choice.
TEST_F(NumericalPanelByHand, TheUAndVSummaryShowsTheChoiceFromOpeningOn)
{
    parameterset1.conv.uvDefinition = 0;
    parameterset1.conv.gamma = 1.5;
    const int m = PanelHandle(PanelId::morenumerical);
    auto summary = [m] {
        auto* box = Field<QPlainTextEdit>(m, PANEL_MORENUMERICAL_UVSUMMARY);
        return box ? box->toPlainText().toStdString() : std::string("(no text box)");
    };
    std::string opened, chosen, closed;
    OnTheNumericalPanel(
        [&](int n) {
            WhenShown(m, [&] {
                opened = summary();
                Click(m, PANEL_MORENUMERICAL_OPENUV);
                // 'traditional' is the first item of the list; the user picks it with the keys.
                auto* ring = Field<QComboBox>(m, PANEL_MORENUMERICAL_UVDEFINITION);
                if (ring) {
                    ring->setFocus();
                    QTest::keyClick(ring, Qt::Key_Up);
                    Settle();
                }
                chosen = summary();
                Type(m, PANEL_MORENUMERICAL_ALPHA, "2");
                Click(m, PANEL_MORENUMERICAL_CLOSEUV);
                closed = summary();
                Click(m, PANEL_MORENUMERICAL_CANCEL);
            });
            Click(n, PANEL_NUMERICAL_MORESETTINGS);
        },
        PANEL_NUMERICAL_CANCEL);
    EXPECT_EQ(opened, "Choice of independent variables u and v:\n'new style'\ngamma =  1.5000");
    EXPECT_EQ(chosen, "Choice of independent variables u and v:\n'traditional'\nalpha =   1.0000, beta =   1.0000, "
                      "gamma =  1.5000");
    EXPECT_EQ(closed, "Choice of independent variables u and v:\n'traditional'\nalpha =   2.0000, beta =   1.0000, "
                      "gamma =  1.5000");
    // Cancelled: the record keeps its choice, and the next opening names it again.
    EXPECT_EQ(parameterset1.conv.uvDefinition, 0);
    OnTheNumericalPanel(
        [&](int n) {
            WhenShown(m, [&] {
                opened = summary();
                Click(m, PANEL_MORENUMERICAL_CANCEL);
            });
            Click(n, PANEL_NUMERICAL_MORESETTINGS);
        },
        PANEL_NUMERICAL_CANCEL);
    EXPECT_EQ(opened, "Choice of independent variables u and v:\n'new style'\ngamma =  1.5000");
}
