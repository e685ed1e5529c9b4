// Every numerical setting a panel control shows, typed by the user into that control: each end of its
// range is taken into the record when the panel is confirmed and written by the definition writer; a
// value one step beyond either end is refused by the control with the words every other way in uses,
// and the record keeps its value. The panel's OK judges the record whole.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "app/numpanels.h"
#include "model/generation_record.h"
#include "model/globals.h"
#include "model/numerical_settings.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "shell_fixture.h"

namespace {

class NumericalRowsOnPanels : public StartedShell {
protected:
    int np = 0, mp = 0;
    void SetUp() override
    {
        StartedShell::SetUp();
        np = PanelHandle(PanelId::numerical);
        mp = PanelHandle(PanelId::morenumerical);
        generatieparameters.qeMode = DefaultParameters.qeMode;
        generatieparameters.qePhotons = DefaultParameters.qePhotons;
        generatieparameters.qePower = DefaultParameters.qePower;
        // The occupation iteration's controls show only under sub-gap light.
        Generation_Mode = 0;
        IPV_Mode = 1;
    }

    static bool InUVGroup(const NumericalRow& r)
    {
        return r.moreControl == PANEL_MORENUMERICAL_ALPHA || r.moreControl == PANEL_MORENUMERICAL_BETA ||
               r.moreControl == PANEL_MORENUMERICAL_GAMMA || r.moreControl == PANEL_MORENUMERICAL_UVDEFINITION;
    }

    // Types the value (in the panel's unit) into the row's control as the user would, with what the
    // control needs to be operable first, and confirms the panel. The result of the typing. The
    // recording's voltages are a pair: with `partner` the other one is typed first, so that the end
    // fits it (an increment a hundredth of the maximum).
    int TypeAndConfirm(const NumericalRow& r, double value, bool partner = false)
    {
        int typed = 0;
        const int p = np, m = mp;
        const auto type = [&typed, &r, value](int panel, int control) {
            typed = r.whole ? SimulateCommit(panel, control, static_cast<int>(value))
                            : SimulateCommit(panel, control, value);
        };
        if (r.control != 0) {
            PushUserAction([&, p] {
                if (r.field == NumericalField::QEPower) SimulateCommit(p, PANEL_NUMERICAL_QEMODE, 0);
                if (r.field == NumericalField::ClampMeta) SimulateCommit(p, PANEL_NUMERICAL_USEMETACLAMPING, 1);
                if (partner && r.field == NumericalField::RecordVoltageMax)
                    SimulateCommit(p, PANEL_NUMERICAL_RECORDVSTEP, value / 100.0);
                if (partner && r.field == NumericalField::RecordVoltageStep)
                    SimulateCommit(p, PANEL_NUMERICAL_RECORDVMAX, std::min(100.0, value * 100.0));
                type(p, r.control);
            });
            PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_OK); });
        } else {
            // The more numerical settings write the record on their own OK; the numerical panel's OK
            // would set the loop limits to the outer limit, so it is cancelled.
            if (r.field == NumericalField::SwitchIteration) parameterset1.conv.iterationMethod = 14;
            PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_MORESETTINGS); });
            PushUserAction([&, m] {
                if (InUVGroup(r)) SimulateCommit(m, PANEL_MORENUMERICAL_OPENUV);
                // The potential-alone limit is raised to the potential loop's limit when that is larger.
                if (r.field == NumericalField::MaxIterPsiAlone) SetCtrlVal(m, PANEL_MORENUMERICAL_LIMITPSI, 1);
                type(m, r.moreControl);
                if (InUVGroup(r)) SimulateCommit(m, PANEL_MORENUMERICAL_CLOSEUV);
            });
            PushUserAction([m] { SimulateCommit(m, PANEL_MORENUMERICAL_OK); });
            PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_CANCEL); });
        }
        Set_Convergence_Parameters(PanelHandle(PanelId::actie), 0, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_EQ(0u, PendingUserActions());
        return typed;
    }

    // The value the settings writer writes for the row, read back from its line.
    static std::optional<double> Written(const NumericalRow& r)
    {
        if (r.fileKey == nullptr) return std::nullopt;
        const std::string path = "settings.def";
        const int f = OpenFile(path, FileAccess::Write);
        SaveDefinitionFile(f);
        CloseFile(f);
        std::FILE* in = std::fopen(path.c_str(), "r");
        char line[512];
        std::optional<double> v;
        while (!v && std::fgets(line, sizeof line, in)) {
            const std::string l = line;
            if (l.rfind(r.fileKey, 0) == 0 && (l[std::string(r.fileKey).size()] == ' ' ||
                                               l[std::string(r.fileKey).size()] == ':'))
                v = std::strtod(l.c_str() + l.find(':') + 1, nullptr);
        }
        std::fclose(in);
        return v;
    }
};

TEST_F(NumericalRowsOnPanels, EachEndIsTakenAndBeyondIsRefusedWithTheRowsWords)
{
    for (const NumericalRow& r : NumericalRows()) {
        const int panel = r.control ? np : mp;
        const int control = r.control ? r.control : r.moreControl;
        if (control == 0) continue;
        SCOPED_TRACE(r.member);
        const double step = r.whole ? 1.0 : 0.1 * (r.highest - r.lowest);
        const double low = r.aboveLowest ? r.lowest + std::min(1e-3, 1e-3 * (r.highest - r.lowest)) : r.lowest;
        for (const double value : {low, r.highest}) {
            SetDefaultValues();
            InitialiseInputParameters(parameterset1);
            ASSERT_EQ(TypeAndConfirm(r, value * r.panelFactor, true), 0) << value;
            const NumericalSettings now = NumericalSettingsOf(parameterset1.conv, generatieparameters);
            EXPECT_NEAR(NumericalValue(now, r.field), value, 1e-12 * std::fabs(value)) << value;
            if (const std::optional<double> written = Written(r))
                EXPECT_NEAR(*written, value, 1e-9 * std::fabs(value)) << value;
        }
        // Only a number field takes a number the user types; a switch or a choice offers its values.
        if (GetCtrlKind(panel, control) != CtrlKind::Numeric) continue;
        for (const double beyond : {r.aboveLowest ? r.lowest : r.lowest - step, r.highest + step}) {
            SetDefaultValues();
            InitialiseInputParameters(parameterset1);
            const NumericalSettings before = NumericalSettingsOf(parameterset1.conv, generatieparameters);
            popups.clear();
            EXPECT_EQ(TypeAndConfirm(r, beyond * r.panelFactor), UIE_ValueNotAccepted) << beyond;
            ASSERT_FALSE(popups.empty());
            EXPECT_EQ(popups[0].title, "Value not accepted");
            // Named as typed, in the panel's unit.
            char typed[32];
            std::snprintf(typed, sizeof typed, "%.6g", beyond * r.panelFactor);
            const std::string why = r.panelFactor == 1.0 ? *NumericalRefusal(r.field, beyond)
                                                         : *NumericalGivenRefusal(r, typed, beyond * r.panelFactor);
            EXPECT_NE(popups[0].message.find(why), std::string::npos) << popups[0].message << "\n" << why;
            EXPECT_EQ(NumericalValue(NumericalSettingsOf(parameterset1.conv, generatieparameters), r.field),
                      NumericalValue(before, r.field));
        }
    }
}

// The mesh's generation and recombination limits take 0, typed on the panel and read from a definition
// file: a rate is compared with its limit without a division, and 0 makes every interval with a
// non-zero rate count.
TEST_F(NumericalRowsOnPanels, MeshLimitsOfZeroAreTaken)
{
    const struct {
        NumericalField field;
        const char* line;
    } cases[] = {
        {NumericalField::GenerationLimit, "generation limit :  0.00e+00 microA/cm2"},
        {NumericalField::RecombinationLimit, "recombination limit : 0"},
    };
    for (const auto& c : cases) {
        const NumericalRow& r = NumericalRowOf(c.field);
        SCOPED_TRACE(r.member);
        SetDefaultValues();
        InitialiseInputParameters(parameterset1);
        popups.clear();
        ASSERT_EQ(TypeAndConfirm(r, 0.0), 0);
        EXPECT_TRUE(popups.empty());
        EXPECT_EQ(NumericalValue(NumericalSettingsOf(parameterset1.conv, generatieparameters), c.field), 0.0);
        EXPECT_EQ(Written(r), 0.0);

        const std::string file = (dir / "limit.def").string();
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs((std::string("convergence\n\nrecalculate mesh : 1\n") + c.line +
                    "\n\nback contact\n\nflatband : 1\n\nlayer\n\nname : absorber\nd : 2.000e-06 [m]\n\n"
                    "front contact\n\nflatband : 1\n\nworking point\n\nilluminated from : right\n")
                       .c_str(),
                   out);
        std::fclose(out);
        InputParameters read;
        ASSERT_EQ(LoadProblemDefinition(file, read), DEFFILE_READ_OK);
        EXPECT_TRUE(popups.empty());
        EXPECT_EQ(NumericalValue(NumericalSettingsOf(read.conv, generatieparameters), c.field), 0.0);
    }
}

// A QE light too small to be resolved in double precision, typed into its control, is refused with
// the words of the settings' one check, as on every other way in, and the setting keeps its value.
TEST_F(NumericalRowsOnPanels, AQELightTooSmallToResolveIsRefusedWithTheRowsWords)
{
    constexpr double kTooFew = 1e-296;   // per m2 and second, or W/m2
    for (const NumericalField f : {NumericalField::QEPhotons, NumericalField::QEPower}) {
        const NumericalRow& r = NumericalRowOf(f);
        SCOPED_TRACE(r.member);
        SetDefaultValues();
        InitialiseInputParameters(parameterset1);
        const NumericalSettings before = NumericalSettingsOf(parameterset1.conv, generatieparameters);
        popups.clear();
        EXPECT_EQ(TypeAndConfirm(r, kTooFew * r.panelFactor), UIE_ValueNotAccepted);
        ASSERT_FALSE(popups.empty());
        // The panel quotes the value in its own unit; the range is the row's, in that unit too.
        const std::string given = *NumericalGivenRefusal(r, "", kTooFew * r.panelFactor);
        const std::string range = given.substr(given.find(" lies outside its range"));
        EXPECT_NE(popups[0].message.find(r.name), std::string::npos) << popups[0].message;
        EXPECT_NE(popups[0].message.find(range), std::string::npos) << popups[0].message << "\n" << range;
        // The power's control is undimmed by choosing its mode first, which the panel takes.
        EXPECT_EQ(NumericalValue(NumericalSettingsOf(parameterset1.conv, generatieparameters), f),
                  NumericalValue(before, f));
    }
}

// The panel's OK judges the record whole: ratios the panel holds crossed (put there from outside a
// user's typing, which the panel keeps in order) are refused with the record's words, and the record
// keeps every value the panel held.
TEST_F(NumericalRowsOnPanels, OkRefusesCrossedRatiosAndKeepsTheRecord)
{
    NumericalSettings crossed = DefaultNumericalSettings();
    crossed.conv.minNeighbourRatio = 1.3;
    crossed.conv.maxNeighbourRatio = 1.1;
    const std::string why = *NumericalSettingsRefusal(crossed);
    const ConvergenceParameters before = parameterset1.conv;
    const int p = np;
    PushUserAction([p] {
        SetCtrlVal(p, PANEL_NUMERICAL_CLAMPPSI, 0.25);
        SetCtrlVal(p, PANEL_NUMERICAL_MINRATIO, 1.3);
        SetCtrlVal(p, PANEL_NUMERICAL_MAXRATIO, 1.1);
    });
    PushUserAction([p] { SimulateCommit(p, PANEL_NUMERICAL_OK); });
    popups.clear();
    Set_Convergence_Parameters(PanelHandle(PanelId::actie), 0, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find(why), std::string::npos) << popups[0].message;
    EXPECT_TRUE(SameConvergenceSettings(before, parameterset1.conv));
}

// Showing the record on the panel reads it; no show writes a control back into it.
TEST_F(NumericalRowsOnPanels, ShowingThePanelLeavesTheRecord)
{
    SetCtrlVal(np, PANEL_NUMERICAL_RECALCULATEMESH, 1);
    parameterset1.conv.recalculateMesh = 0;
    UpdateNumericalPanels();
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
    EXPECT_EQ(I(np, PANEL_NUMERICAL_RECALCULATEMESH), 0);
    EXPECT_EQ(Dimmed(np, PANEL_NUMERICAL_MAXRATIO), 1);
    // The switch on the panel, shown without the record following it.
    SetCtrlVal(np, PANEL_NUMERICAL_RECALCULATEMESH, 1);
    ShowRecalculateMesh(np, PANEL_NUMERICAL_RECALCULATEMESH);
    EXPECT_EQ(parameterset1.conv.recalculateMesh, 0);
    EXPECT_EQ(Dimmed(np, PANEL_NUMERICAL_MAXRATIO), 0);
}

}  // namespace
