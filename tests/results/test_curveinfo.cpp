// Curve information: the switches of the result panels, the click on a graph, the graph titles and the
// identification of the profile panels' own curves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cv_fixture.h"
#include "display_fixture.h"
#include "model/defects.h"
#include "platform/fmtio.h"
#include "results/acprofiles.h"
#include "solver/smallsignal.h"
#include "results/occupation.h"
#include "results/refresh.h"

using namespace display_test;

namespace {

// Adds nothing to the display fixture; it names the suite and is the base of the two fixtures
// below that draw curves.
class CurveInfo : public DisplayPanels {};

// A control number has a meaning only within its own panel, so the two are kept as a pair.
struct SwitchRef {
    PanelId panel;
    int control;
};
// The result panels whose switches must agree with the global CurveInformation. A panel that gets
// such a switch belongs here too, or the test below will not notice when it is left behind.
const SwitchRef kSwitches[] = {
    {PanelId::eb, PANEL_EB_CURVEINFO},           {PanelId::iv, PANEL_IV_CURVEINFO},
    {PanelId::cv, PANEL_CV_CURVEINFO},           {PanelId::cf, PANEL_CF_CURVEINFO},
    {PanelId::qe, PANEL_QE_CURVEINFO},           {PanelId::ac, PANEL_AC_CURVEINFO},
    {PanelId::generation, PANEL_GENERATION_CURVEINFO}, {PanelId::recresult, PANEL_RECRESULT_CURVEINFO},
    {PanelId::AS, PANEL_AS_CURVEINFO},           {PanelId::scriptplot, PANEL_SCRIPTPLOT_CURVEINFO},
    {PanelId::curvefitplot, PANEL_CURVEFITPLOT_CURVEINFO},
};

// The switch is operated on the QE panel alone; the loop then shows that the handler copied value
// and label colour to the other panels.
TEST_F(CurveInfo, OneSwitchTurnsAllOnAndClosingTheInfoPanelTurnsAllOff) {
    EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::qe), PANEL_QE_CURVEINFO, 1), 0);
    EXPECT_EQ(CurveInformation, 1);
    for (const SwitchRef& s : kSwitches) {
        int colour = 0;
        GetCtrlAttribute(PanelHandle(s.panel), s.control, CtrlAttr::LabelColor, &colour);
        EXPECT_EQ(Int(PanelHandle(s.panel), s.control), 1);
        EXPECT_EQ(colour, 0xFF0000);
    }
    // The panel has to be on screen first, or finding it hidden after the close event would prove
    // nothing.
    DisplayPanel(PanelHandle(PanelId::curveinfo));
    SimulatePanelEvent(PanelHandle(PanelId::curveinfo), EVENT_CLOSE);
    EXPECT_EQ(CurveInformation, 0);
    int visible = 1;
    GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    for (const SwitchRef& s : kSwitches) {
        // Starts at a value other than the expected 0, so that a read which leaves it untouched
        // fails the test.
        int colour = -1;
        GetCtrlAttribute(PanelHandle(s.panel), s.control, CtrlAttr::LabelColor, &colour);
        EXPECT_EQ(Int(PanelHandle(s.panel), s.control), 0);
        EXPECT_EQ(colour, 0);
    }
}

// A band edge over ten mesh points, clicked at point 5.
class BandClick : public CurveInfo {
protected:
    // Point 5 lies at x = 5 with EC = 1.05, the two numbers the point text has to show.
    std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> ec{1.5, 1.4, 1.3, 1.2, 1.1, 1.05, 1.0, 0.9, 0.8, 0.7};
    void SetUp() override {
        CurveInfo::SetUp();
        // The axis names are set explicitly because the point text prints each one behind its
        // coordinate.
        SetAxisName(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, Axis::X, "x (um)");
        SetAxisName(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, Axis::Y, "E (eV)");
        // A curve is recognised by its plot handle. Without storing it in EBplots the click would
        // find a point but no name for the curve.
        EBplots.ecplot = Plot(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, x, ec);
        // The simulated click carries no position: the handler takes curve and point from cursor
        // 1, so the cursor must be placed before the graph is committed.
        SetGraphCursorIndex(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, 1, EBplots.ecplot, 5);
    }
};

// The order matters: the switch must be on before the graph is committed, as the next test shows
// by leaving that step out.
TEST_F(BandClick, ShowsGraphCurveAndPointOfTheClickedBandEdge) {
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_CURVEINFO, 1);
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH);
    EXPECT_EQ(Text(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_GRAPHTEXT), "Energy bands\n(EC, EV, EFn and EFp versus position x)");
    EXPECT_EQ(Text(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_CURVETEXT), "Conduction band: EC(x)");
    EXPECT_EQ(Text(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_POINTTEXT), "point # 5\n   5.0000e+00 x (um)\n   1.0500e+00 E (eV)");
    int visible = 0;
    GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(BandClick, ClickDoesNothingWhileCurveInformationIsOff) {
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH);
    EXPECT_EQ(Text(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_CURVETEXT), "");
    // Starts as visible, so only a real answer from the panel can give the expected 0.
    int visible = 1;
    GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
}

// Handles count per graph, so the number of the band edge means nothing on the density graph. The
// panel itself is known, hence the short message and a point text left empty.
TEST_F(BandClick, AHandleOfAnotherGraphIsNotTheCurve) {
    std::string curve, point;
    IdentifyCurve(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.ecplot, curve, "x", "y", point, 5);
    EXPECT_EQ(curve, "curve not identified:\nplothandle not found");
    EXPECT_EQ(point, "");
}

// With a panel that has no result graphs the search falls through completely: the curve text gets
// an extra line, and the point text is replaced by a message that names the requested point.
TEST_F(BandClick, AnUnknownPanelSaysSoInBothTexts) {
    std::string curve, point;
    IdentifyCurve(PanelHandle(PanelId::actie), 3, EBplots.ecplot, curve, "x", "y", point, 4);
    EXPECT_EQ(curve, "curve not identified:\nplothandle not found\nUnidentified panel/graph/curve");
    EXPECT_EQ(point, "coordinates of point # 4 could not be identified");
}

TEST_F(BandClick, TheInfoPanelFollowsTheResultPanel) {
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, CtrlAttr::Top, 40);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, CtrlAttr::Left, 10);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, CtrlAttr::Width, 300);
    std::string title, xname, yname;
    // Two positions are tried, so a fixed place for the info panel cannot pass by chance.
    for (int left : {100, 400}) {
        SetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::Top, 50);
        SetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::Left, left);
        // Besides returning the texts, this call moves the info panel, which is what the test is
        // after.
        IdentifyGraph(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, title, xname, yname);
        int top = 0, infoLeft = 0;
        GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Top, &top);
        GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Left, &infoLeft);
        // Panel top 50 plus graph top 40. Horizontally the right edge of the graph lies at 100 +
        // 10 + 300 = 410 in the first round and at 710 in the second.
        EXPECT_EQ(top, 90);
        // Beside the graph, not over it.
        EXPECT_GE(infoLeft, left + 10 + 300);
    }
    EXPECT_EQ(xname, "x (um)");
    EXPECT_EQ(yname, "E (eV)");
    // A result panel the screen centres has no place to go beside: the info panel is centred as well,
    // not put at the centring mark plus an offset (far off the screen).
    SetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::Top, VAL_AUTO_CENTER);
    // Both coordinates get the centring mark, which is a special value and not a pixel position,
    // so no offset may be added to it.
    SetPanelAttribute(PanelHandle(PanelId::eb), PanelAttr::Left, VAL_AUTO_CENTER);
    IdentifyGraph(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, title, xname, yname);
    int top = 0, left = 0;
    GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Top, &top);
    GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Left, &left);
    EXPECT_EQ(top, VAL_AUTO_CENTER);
    EXPECT_EQ(left, VAL_AUTO_CENTER);
}

// One row of the title table: the switches are set on the panel, the graph is identified, and the
// title must match exactly.
struct TitleCase {
    const char* name;
    PanelId panel;
    int graph;
    std::vector<std::pair<int, int>> switches;   // control, value on the same panel
    const char* title;
};

// In the titles the y scale comes first: LOGVC alone gives lin-log, LOGG alone log-lin. The
// G/omega graph reads log-log with LOGG at 0, because it listens to LOGC instead.
TEST_F(CurveInfo, GraphTitlesFollowTheDisplaySwitches) {
    const TitleCase cases[] = {
        {"J-V plain", PanelId::iv, PANEL_IV_JVGRAPH, {}, "J-V curve: J(V)\n(lin-lin plot)"},
        {"J-V mode 3 is plain", PanelId::iv, PANEL_IV_JVGRAPH, {{PANEL_IV_CURRENTMODE, 3}},
         "J-V curve: J(V)\n(lin-lin plot)"},
        {"J/Jsc absolute, log", PanelId::iv, PANEL_IV_JVGRAPH,
         {{PANEL_IV_CURRENTMODE, 1}, {PANEL_IV_ABSOLUTEJ, 1}, {PANEL_IV_LOGJ, 1}},
         "|J|-V curve, scaled to Jsc: J(V)/Jsc\n(log-lin plot)"},
        {"C(V) x log only", PanelId::cv, PANEL_CV_CAPACITANCEGRAPH, {{PANEL_CV_LOGVC, 1}},
         "Capacitance-voltage curve: C(V)\n(lin-log plot)"},
        {"G(V) y log only", PanelId::cv, PANEL_CV_CONDUCTANCEGRAPH, {{PANEL_CV_LOGG, 1}},
         "Conductance-voltage curve: G(V)\n(log-lin plot)"},
        {"G/omega follows the C(f) switch", PanelId::cf, PANEL_CF_GOVERFGRAPH,
         {{PANEL_CF_LOGC, 1}, {PANEL_CF_LOGG, 0}}, "Conductance in G/omega vs. f plot\n(log-log plot)"},
        {"QE mode 5 is QE", PanelId::qe, PANEL_QE_QEGRAPH, {{PANEL_QE_QUANTITY, 5}, {PANEL_QE_ABSCISSA, 1}},
         "Quantum efficiency: QE(lambda)\n(algebraic value)"},
        {"QE normalised, absolute", PanelId::qe, PANEL_QE_QEGRAPH, {{PANEL_QE_QUANTITY, 6}, {PANEL_QE_ABSOLUTE, 1}},
         "Quantum efficiency: |normalised QE|(photon energy)\n(absolue value)"},
        {"QE squared", PanelId::qe, PANEL_QE_QEGRAPH, {{PANEL_QE_QUANTITY, 1}},
         "Quantum efficiency: QE\xB2(photon energy)\n(algebraic value)"},
        {"graph not of the panel", PanelId::iv, PANEL_IV_SCALEJV, {}, "Unidentified graph"},
        {"fit graph titled by its own label", PanelId::curvefitplot, PANEL_CURVEFITPLOT_RESULTSGRAPH,
         {}, "Curve-fitting results"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [control, value] : c.switches) SetCtrlVal(PanelHandle(c.panel), control, value);
        // The old text must be gone afterwards: for a known panel the title is replaced, also when
        // the graph is not identified.
        std::string title = "old", xname, yname;
        IdentifyGraph(PanelHandle(c.panel), c.graph, title, xname, yname);
        EXPECT_EQ(title, c.title);
        // Back to 0, because later cases on the same panel list only the switches that differ from
        // the plain state.
        for (const auto& [control, value] : c.switches) SetCtrlVal(PanelHandle(c.panel), control, 0);
    }
    // A panel that shows no result graph keeps the caller's text in front.
    std::string title = "caller", xname, yname;
    IdentifyGraph(PanelHandle(PanelId::actie), 3, title, xname, yname);
    EXPECT_EQ(title, "caller\nUnidentified panel");
}

// One single-level acceptor (0/-, reference EV, not optically active) in layer 1, on the occupation graph.
class Occupation : public CurveInfo {
protected:
    // The layer name lives in the global device, so the fixture keeps the former name and puts it
    // back in TearDown.
    std::string savedName;
    // Handles of the two charge states. Their curves add up to 1 at each point: 0.9 and 0.1, 0.5
    // and 0.5, 0.1 and 0.9.
    int slot0 = 0, slot1 = 0;
    void SetUp() override {
        CurveInfo::SetUp();
        cp->number_of_layers = 1;
        cp->srhteller[0] = 1;
        cp->srh[0][0][0].numberOfLevels = 1;
        DefectOccupation& t = ftTables.defects[0][0];
        t.points = 3;
        t.levels = 1;
        t.sublevels = 1;
        // Comes back in the curve text as EV + 0.3500 eV, the reference being the valence band.
        t.Et[0][0] = 0.35;
        ebBands.level_aard[0][0][0] = 3;
        ebBands.level_optical[0][0][0] = 0;
        ebBands.defect_type[0][0] = DEFECTTYPE_ACCEPTOR;
        ebBands.defect_distribution[0][0] = 0;
        ebBands.defect_reference[0][0] = 0;
        savedName = zonnecel.layer[0].name;
        zonnecel.layer[0].name = "absorber";
        slot0 = Plot(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, {0, 1, 2}, {0.9, 0.5, 0.1});
        slot1 = Plot(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, {0, 1, 2}, {0.1, 0.5, 0.9});
        // The third index is the charge state. It alone tells the two curves apart, and in the
        // charge view it decides which charge is named.
        EBplots.ftplot[0][0][0][0] = slot0;
        EBplots.ftplot[0][0][1][0] = slot1;
    }
    // The tables are global as well: the occupation entry is emptied and the name restored before
    // the base fixture takes the panels down.
    void TearDown() override {
        zonnecel.layer[0].name = savedName;
        ftTables.defects[0][0] = DefectOccupation{};
        CurveInfo::TearDown();
    }
};

// The display mode is left as the fixture gives it, which is the hole view. Point 2 of the first
// curve is 0.1, the value drawn and not one computed again from the tables.
TEST_F(Occupation, HoleViewNamesTheLevelAndReadsTheDrawnOccupation) {
    std::string curve, point;
    IdentifyCurve(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, slot0, curve, "x (um)", "f_t", point, 2);
    EXPECT_EQ(curve,
              "occupation probability of traps: hole occupation\n\tLayer 1 = absorber, trap #1, level #1 {0/-}\n"
              "acceptor type; single level; not optically active\n(sub-level 1/1 at EV +  0.3500 eV)");
    EXPECT_EQ(point, "point # 2\n   2.0000e+00 x (um)\n   1.0000e-01 f_t");
}

TEST_F(Occupation, ChargeViewGivesChargeStatesOfTheAcceptor) {
    // Mode 2 switches the same two plots to charge states: the first is the acceptor holding a
    // hole, charge 0, the second the acceptor that has taken an electron, charge -1.
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTMODE, 2);
    std::string neutral, point;
    IdentifyCurve(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, slot0, neutral, "x", "y", point, 0);
    EXPECT_NE(neutral.find("charge: 0\n"), std::string::npos) << neutral;
    std::string charged;
    IdentifyCurve(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, slot1, charged, "x", "y", point, 0);
    EXPECT_NE(charged.find("charge: -1\n"), std::string::npos) << charged;
    // Both charge states of a one-level defect show the energy of that level alone.
    EXPECT_NE(charged.find("(sub-level 1/1 at EV +  0.3500 eV)"), std::string::npos) << charged;
    EXPECT_NE(neutral.find("(sub-level 1/1 at EV +  0.3500 eV)"), std::string::npos) << neutral;
}

}  // namespace

// The ac panel: a click on one of the fourteen small-signal profiles names that profile and the
// solution it belongs to, and reads the clicked point as drawn.
TEST_F(CurveInfo, AcProfilesAreIdentifiedByTheirPlots) {
    auto f = std::make_unique<results_test::StateFixture>();
    // The point text takes x from the micrometre mesh, so this must hold the same positions as the
    // xs compared with below.
    for (int i = 0; i < results_test::StateFixture::N; ++i) f->cv.mesh.x_um[i] = results_test::StateFixture::xs[i];
    f->cv.V = 0.25;
    // The shown voltage is the internal one times this sign: 0.25 becomes -0.250 Volt in the
    // solution line.
    zonnecel.voltageSign = -1;
    auto s = std::make_unique<SmallSignalResult>();
    s->n_points = results_test::StateFixture::N;
    // The result stores the angular frequency, 2 pi times 2e4, and the text must give back
    // 2.000e+04 Hz.
    s->omega_us = 6.283185307179586 * 2e4;
    for (int i = 0; i < results_test::StateFixture::N; ++i) {
        s->del_jp_re[i] = 30.0 * i;   // A/m2: drawn as |jp| = 3 i mA/cm2
        // Together with the real part this makes an amplitude of 50 i A/m2, or 5 i mA/cm2, so
        // point 4 reads 20.0.
        s->del_jp_im[i] = 40.0 * i;
        s->del_Psi_im[i] = -1.0;      // drawn as arg(dpsi) = -90 degrees
    }
    // Has to come before the loop, which takes its plot handles from ACplots.
    extraheer_kleinsignaalstroom(f->cv, *s);
    struct Case {
        // The field curve is the index into ACplots.handles; the graph must be the one that curve
        // is drawn on, since a handle is looked up per graph.
        int curve, graph, point;
        const char* name;
        double y;
    } cases[] = {
        {1, PANEL_AC_CURRENTAMPLITUDEGRAPH, 4, "amplitude of the ac hole current density |jp|", 20.0},
        {13, PANEL_AC_POTENTIALPHASEGRAPH, 2, "phase of the ac change of the electrostatic potential arg(dpsi)", -90.0},
    };
    for (const Case& c : cases) {
        std::string curve, point;
        IdentifyCurve(PanelHandle(PanelId::ac), c.graph, ACplots.handles[c.curve], curve, "x", "y", point, c.point);
        EXPECT_EQ(curve, std::string("small-signal profile: ") + c.name +
                             "\nsolution at f = 2.000e+04 Hz, V = -0.250 Volt");
        EXPECT_EQ(point, Fmt("point # %i\n%f[w13p4e2] x\n%f[w13p4e2] y", c.point, results_test::StateFixture::xs[c.point], c.y));
    }
    // Plot handles count per graph: a handle that no curve of the ac panel holds is no curve.
    std::string other, otherPoint;
    IdentifyCurve(PanelHandle(PanelId::ac), PANEL_AC_CURRENTPHASEGRAPH, 1000, other, "x", "y", otherPoint, 1);
    EXPECT_EQ(other, "curve not identified:\nplothandle not found");
    // The sign is global and would turn the voltages of a later test in the same process.
    zonnecel.voltageSign = 1;
}
