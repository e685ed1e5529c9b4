/*
 * Redraws the energy-band and generation panels from a small prepared solver state and reads back
 * what they show: plots, colours, axis settings, list labels and control visibility. The drawing
 * routines leave plot handles in EBplots and computed values in ebBands and ftTables, and the
 * tests use these globals to find and check each curve. Because the globals and the loaded panels
 * outlive a single call, tests that compare several drawings reset them in between. The axis
 * format and scaling rules are checked on their own without the fixture. The closing tests require
 * that solving a point without drawing it leaves the same state and occupation range as drawing
 * it.
 */
#include <gtest/gtest.h>

#include "app/panels.h"
#include "model/defects.h"
#include "model/parameters.h"
#include "model/records.h"
#include "physics/generation.h"
#include "results/axisscaling.h"
#include "results/currents.h"
#include "results/header.h"
#include "results/occupation.h"
#include "results/plotrecords.h"
#include "results/refresh.h"
#include "cv_fixture.h"
#include "panel_ids.h"
#include "results_test_util.h"
#include "model/globals.h"

using namespace results_test;

namespace {

class Refresh : public ::testing::Test {
protected:
    StateFixture f;
    // The old interface is cleared before the panels are loaded, so plots of an earlier test
    // cannot enter the counts. A failed ASSERT here keeps the test body from running with invalid
    // panel handles.
    void SetUp() override {
        ResetUserInterface();
        const char* file = VORNA_SOURCE_DIR "/data/vorna.panels";
        SetPanelHandle(PanelId::eb, LoadPanel(0, file, PANEL_EB));
        SetPanelHandle(PanelId::generation, LoadPanel(0, file, PANEL_GENERATION));
        ASSERT_GT(PanelHandle(PanelId::eb), 0);
        ASSERT_GT(PanelHandle(PanelId::generation), 0);
        // A fixed clock makes the text of the simulation stamp predictable, so it can be compared
        // literally.
        SetSystemClock(FixedTime);
        zonnecel.currentSign = 1;
        IPV_Mode = 0;
        // An inverted range, so the first occupation that is tracked replaces both ends.
        ftTables.min = 1e30;
        ftTables.max = -1e30;
    }
    // The clock is shared by the whole program, so the fixed time must not stay behind for other
    // tests.
    void TearDown() override {
        SetSystemClock({});
        ResetUserInterface();
    }
    std::vector<double> PlotY(int panel, int graph, int plot) {
        std::vector<double> x, y;
        GetPlotData(panel, graph, plot, &x, &y);
        return y;
    }
    int PlotColour(int panel, int graph, int plot) {
        int c = -1;
        GetPlotAttribute(panel, graph, plot, PlotAttr::Color, &c);
        return c;
    }
    int PlotCount(int panel, int graph) {
        std::vector<int> plots;
        GetGraphPlots(panel, graph, &plots);
        return static_cast<int>(plots.size());
    }
    std::string ListLabel(int panel, int control, int index) {
        std::string label;
        GetLabelFromIndex(panel, control, index, &label);
        return label;
    }
    // One defect of `levels` levels in layer 0 with the given level types; occupations per level.
    void AddDefect(int type, std::vector<int> aards, int distribution = ENERGYDISTR_SINGLE) {
        // The defect always goes into slot 0 of layer 0, so a second call replaces the first
        // defect instead of adding another.
        f.cp.srhteller[0] = 1;
        for (std::size_t k = 0; k < aards.size(); ++k) {
            BulkRecombinationParameters& level = f.cp.srh[0][0][k];
            level.type = type;
            level.aard = aards[k];
            // Every level carries the level count of the whole defect, so both levels of a
            // two-level defect say 2.
            level.numberOfLevels = static_cast<int>(aards.size());
            level.energy.distribution = distribution;
            level.energy.Et = 0.3;
            // A single level has one record and a distribution has one per sub-level. A test that
            // needs another defectdiscretisations must therefore set it before calling AddDefect.
            const int N = distribution == ENERGYDISTR_SINGLE ? 1 : f.cp.defectdiscretisations;
            f.cv.rdata[0][0][k].assign(N, RecData{});
            for (auto& rd : f.cv.rdata[0][0][k]) {
                for (PointValues* a : {&rd.Nt, &rd.c_n, &rd.c_p, &rd.e_n, &rd.e_p}) a->assign(StateFixture::N, 0.0);
                // Level 0 gets 0.25 and 0.75, level 1 gets 0.35 and 0.65, the same at all four
                // points of layer 0. The occupations expected in the tests below come from these
                // pairs.
                rd.f_t.assign(4, 0.25 + 0.1 * k);
                rd.een_min_f_t.assign(4, 0.75 - 0.1 * k);
            }
        }
    }
};

}  // namespace

TEST_F(Refresh, EquilibriumStateDrawsFlatFermiLevelsStampsTimeAndFixesZeroCurrentAxis) {
    ResetTextBox(PanelHandle(PanelId::eb), 8, "Problem file");
    update_eb_panel(&f.cv, 1);
    std::vector<int> bands;
    GetGraphPlots(PanelHandle(PanelId::eb), 22, &bands);
    ASSERT_EQ(bands.size(), 4u);   // Ec, Fn, Fp, Ev; no trap levels
    // In equilibrium both quasi-Fermi levels coincide at the zero of the energy scale, so exact
    // zeros are expected rather than small values.
    for (double v : PlotY(PanelHandle(PanelId::eb), 22, EBplots.fnplot)) EXPECT_EQ(v, 0.0);
    for (double v : PlotY(PanelHandle(PanelId::eb), 22, EBplots.fpplot)) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(PlotColour(PanelHandle(PanelId::eb), 22, EBplots.fnplot), VAL_BLUE);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 24), 3);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 10), 3);   // no tunnelling: three current curves
    int visible = 1;
    GetCtrlAttribute(PanelHandle(PanelId::eb), 38, CtrlAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    int mode = -1;
    double lo = 0, hi = 0;
    GetAxisScalingMode(PanelHandle(PanelId::eb), 10, Axis::Y, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    // Currents that are zero everywhere give autoscaling no range to work with, so the axis is set
    // by hand with 1e-15 as its upper end.
    EXPECT_EQ(hi, 1e-15);
    EXPECT_EQ(LastWorkPointSimulationDate, "5-3-2026 at 9:7:2");
    std::string line;
    GetTextBoxLine(PanelHandle(PanelId::eb), 8, 2, &line);
    EXPECT_EQ(line, "simulation done on: 5-3-2026 at 9:7:2");
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 30, 0), "");
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 30, 1), "");

    // The densities: rho/q at the two points of the interface copy their inner neighbours.
    EXPECT_EQ(ebBands.rho[3], ebBands.rho[2]);
    EXPECT_EQ(ebBands.rho[4], ebBands.rho[5]);
    // The product is 1e13, where neighbouring doubles lie about 0.002 apart. The tolerance of 1e-3
    // therefore accepts only the very value that the product rounds to.
    EXPECT_NEAR(ebBands.n[0], 1e-6 * 1e22 * 1e-3 * 1.0, 1e-3);

    // redrawAll 0 keeps the band curves and renews the stamp and the currents only
    update_eb_panel(&f.cv, 0);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 22), 4);
}

TEST_F(Refresh, TrapLevelAboveIntrinsicLevelAndLegend) {
    for (int i = 0; i < 4; ++i) f.cv.mat.Nv_x[i] = 4.0;   // Nv = 4 Nc in layer 0
    AddDefect(DEFECTTYPE_DONOR, {DEFLEVTYPE_PLUS_0});
    // Reference 1 measures Et from the intrinsic level, not from a band edge.
    f.cp.srh[0][0][0].energy.energyReference = 1;
    extraheer_bandenschema(&f.cv, ebBands);
    const auto E = PlotY(PanelHandle(PanelId::eb), 22, EBplots.levelplot[0][0][0]);
    ASSERT_EQ(E.size(), 4u);
    // The intrinsic level lies at Ev plus half the gap (0.6) plus half kT times ln(Nv/Nc). With a
    // ratio of 4 that last shift equals kT times ln 2, and Et adds another 0.3. The size is
    // asserted before this loop because it indexes the points directly.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(E[j], ebBands.Ev[j] + 0.6 + 0.5 * f.cp.kT * std::log(4.0) + 0.3, 1e-12);
    EXPECT_EQ(PlotColour(PanelHandle(PanelId::eb), 22, EBplots.levelplot[0][0][0]), 0xFF0000);
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 30, 0), defectTypeStringsColouring[DEFECTTYPE_DONOR]);

    // The setting takes effect at the next drawing, which is why extraheer_bandenschema is called
    // again before the label is read.
    SetCtrlVal(PanelHandle(PanelId::eb), 26, 1);   // colour by level type
    f.cv.mrdata[0][1].active = 1;
    extraheer_bandenschema(&f.cv, ebBands);
    // The active metastable record adds a second entry after the level type, joined by a black
    // semicolon. The literals are split after \x1b because the f that follows is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 30, 0),
              std::string(deflevTypeStringsColouring[DEFLEVTYPE_PLUS_0]) + "\x1b" "fg000000; \x1b" "fg008000metastable");
}

TEST_F(Refresh, AnOpticalLevelIsMarkedOnlyWhileItAndTheLightModeAreOptical) {
    AddDefect(DEFECTTYPE_ACCEPTOR, {DEFLEVTYPE_0_MIN});
    BulkRecombinationParameters& level = f.cp.srh[0][0][0];
    struct Case {
        int ipv;
        bool electrons, holes;
        int marked;
    };
    // In order: each drawing follows one that may have marked the level.
    const Case cases[] = {{1, true, false, 1}, {1, false, false, 0}, {1, false, true, 1}, {0, false, true, 0},
                          {1, true, true, 1},  {0, false, false, 0}};
    // The panels and ebBands are kept between the cases on purpose. The first case sets the mark
    // and the second must write 0 over it; the fourth still has hole capture enabled, but with
    // IPV_Mode 0 the mark must go as well.
    for (const Case& c : cases) {
        IPV_Mode = c.ipv;
        level.optCaptElectrons.enabled = c.electrons;
        level.optCaptHoles.enabled = c.holes;
        extraheer_bandenschema(&f.cv, ebBands);
        EXPECT_EQ(ebBands.level_optical[0][0][0], c.marked) << c.ipv << c.electrons << c.holes;
    }
}

TEST_F(Refresh, ChargeDistributionModeDrawsEveryChargeStateInItsColour) {
    // Two levels give three charge states: a defect with n levels has n + 1 of them, which is why
    // three curves and three legend entries are expected.
    AddDefect(DEFECTTYPE_AMPHOTERIC, {DEFLEVTYPE_PLUS_0, DEFLEVTYPE_0_MIN});
    // Mode 2 plots the probability of each charge state, so the third index of ftplot counts
    // charge states here and not levels.
    SetCtrlVal(PanelHandle(PanelId::eb), 27, 2);
    extraheer_veld(&f.cv);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 25), 3);
    EXPECT_EQ(PlotColour(PanelHandle(PanelId::eb), 25, EBplots.ftplot[0][0][0][0]), 0xFF0000);   // P(+1)
    EXPECT_EQ(PlotColour(PanelHandle(PanelId::eb), 25, EBplots.ftplot[0][0][1][0]), 0x00FF00);   // P(0)
    EXPECT_EQ(PlotColour(PanelHandle(PanelId::eb), 25, EBplots.ftplot[0][0][2][0]), 0x0000FF);   // P(-1)
    EXPECT_EQ(PlotY(PanelHandle(PanelId::eb), 25, EBplots.ftplot[0][0][2][0])[0], 0.35);          // f_t of level 1
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 29, 0), std::string(chargeTypeStringsColouring[2]) + "\x1b" "fg000000; " +
                                                   chargeTypeStringsColouring[3] + "\x1b" "fg000000; " +
                                                   chargeTypeStringsColouring[4]);
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::eb), 29, 1), "Watch out! Neutral defects don't change charge and are not plotted");
    int visible = 1;
    GetCtrlAttribute(PanelHandle(PanelId::generation), 16, CtrlAttr::Visible, &visible);
    EXPECT_EQ(visible, 0);
    // the tables: slot n holds f_t of the last level, P0..Pn sum to what the records say
    EXPECT_EQ(ft_holes(0, 0, 0, 2, 0), 0.35);
    // Slot 0 is the complement of level 0's occupation, 1 - 0.25, while the slot after the last
    // level repeats the occupation of level 1.
    EXPECT_EQ(ft_holes(0, 0, 0, 0, 0), 0.75);
    EXPECT_EQ(ft_electrons(0, 0, 0, 1, 0), 0.35);
    // Both ends come from level 0, with f_t at 0.25 and its complement at 0.75. The values of
    // level 1, 0.35 and 0.65, lie inside that range.
    EXPECT_EQ(ftTables.min, 0.25);
    EXPECT_EQ(ftTables.max, 0.75);
}

// The first and last sub-levels are drawn fat. With 7 sub-levels all the others are drawn thin;
// with 9 or 10 only some are. The thin ones fit integer division at a quarter, half and three
// quarters: 2, 4, 6 for 9 and 2, 5, 7 for 10, where the even count has 4 as a second middle one.
TEST_F(Refresh, SubLevelSelectionByDiscretisation) {
    struct Case {
        int disc;
        std::vector<int> fat, thin;
    };
    for (const Case& c : {Case{10, {0, 9}, {2, 4, 5, 7}}, Case{9, {0, 8}, {2, 4, 6}}, Case{7, {0, 6}, {1, 2, 3, 4, 5}}}) {
        // Each case starts with freshly loaded panels, since otherwise the plots of the previous
        // discretisation would be counted too.
        ResetUserInterface();
        SetPanelHandle(PanelId::eb, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_EB));
        SetPanelHandle(PanelId::generation, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_GENERATION));
        f.cp.defectdiscretisations = c.disc;
        AddDefect(DEFECTTYPE_ACCEPTOR, {DEFLEVTYPE_0_MIN}, ENERGYDISTR_GAUSS);
        // Handles of the previous case are dropped, so a positive handle below can only come from
        // this drawing.
        EBplots = EBPlotHandles{};
        extraheer_veld(&f.cv);
        EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 25), static_cast<int>(c.fat.size() + c.thin.size())) << c.disc;
        for (int e : c.fat) {
            int style = -1;
            GetPlotAttribute(PanelHandle(PanelId::eb), 25, EBplots.ftplot[0][0][0][e], PlotAttr::PlotStyle, &style);
            EXPECT_EQ(style, 5) << c.disc << " sub-level " << e;
        }
        for (int e : c.thin) EXPECT_GT(EBplots.ftplot[0][0][0][e], 0) << c.disc << " sub-level " << e;
        int visible = -1;
        GetCtrlAttribute(PanelHandle(PanelId::eb), 19, CtrlAttr::Visible, &visible);
        // Control 19 appears just in the cases where some sub-levels are left out of the drawing,
        // here 9 and 10.
        EXPECT_EQ(visible, c.disc > 7 ? 1 : 0);
        EXPECT_EQ(ft_x(0, 0, 0, c.disc - 1), 0.0);   // every sub-level is stored, drawn or not
        // Reads the far corner of the table: the last of the four points of layer 0 and the last
        // sub-level, which holds level 0's occupation of 0.25.
        EXPECT_EQ(ft_electrons(3, 0, 0, 0, c.disc - 1), 0.25);
    }
}

TEST_F(Refresh, DefectTreeValuesMarksAndFilter) {
    // FillDefectTree takes its layers and defects from the global parameterset1, while
    // extraheer_veld draws from the fixture's own state. The two meet only through layer, defect
    // and level numbers, so the test has to fill both consistently.
    CellParameters& cell = parameterset1.cellParas;
    cell.numberOfLayers = 2;
    cell.layer[0].name = "absorber";
    cell.layer[0].srhteller = 2;
    cell.layer[0].srh[1][0].type = DEFECTTYPE_ACCEPTOR;
    cell.layer[0].srh[1][0].numberOfLevels = 1;
    cell.layer[0].srh[1][0].aard = DEFLEVTYPE_0_MIN;
    cell.layer[0].srh[0][0].numberOfLevels = 1;
    cell.layer[1].srhteller = 0;
    FillDefectTree();
    int count = 0;
    GetNumListItems(PanelHandle(PanelId::generation), 20, &count);
    EXPECT_EQ(count, 6);   // layer, defect, level, defect, level, layer without children
    int index = -1;
    // A defect's tree value is 36 times the layer plus 5 times the defect plus 1, with indices
    // from 0. Defect 0 of layer 0 thus has value 1 and defect 1 has value 6, although its label
    // counts from 1.
    ASSERT_GE(GetIndexFromValue(PanelHandle(PanelId::generation), 20, &index, 36 * 0 + 5 * 1 + 1), 0);
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::generation), 20, index), "defect 2 [acceptor]");
    ASSERT_GE(GetIndexFromValue(PanelHandle(PanelId::generation), 20, &index, DefectTreeValue(0, 1, 0)), 0);
    EXPECT_EQ(ListLabel(PanelHandle(PanelId::generation), 20, index), "level 1 [0/-]");
    // Levels are marked when the tree is filled, so all of them are drawn until somebody clears a
    // mark.
    EXPECT_EQ(IsTreeValueChecked(PanelHandle(PanelId::generation), 20, DefectTreeValue(0, 1, 0)), 1);

    // an unmarked level stays off the generation panel's occupation graph in modes 0 and 1
    CheckListItem(PanelHandle(PanelId::generation), 20, index, 0);
    AddDefect(DEFECTTYPE_DONOR, {DEFLEVTYPE_PLUS_0});
    extraheer_veld(&f.cv);   // defect 0 of layer 0: its level is marked
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::generation), 10), 1);
    ASSERT_GE(GetIndexFromValue(PanelHandle(PanelId::generation), 20, &index, DefectTreeValue(0, 0, 0)), 0);
    CheckListItem(PanelHandle(PanelId::generation), 20, index, 0);
    // Both graphs are emptied before the second drawing, so the counts that follow show that
    // drawing alone.
    DeleteGraphPlot(PanelHandle(PanelId::generation), 10, -1);
    DeleteGraphPlot(PanelHandle(PanelId::eb), 25, -1);
    extraheer_veld(&f.cv);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::generation), 10), 0);
    // The tree filters the generation panel only; the same level is still drawn on the energy-band
    // panel.
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 25), 1);

    // marking a defect marks its levels and clears its own mark
    ASSERT_GE(GetIndexFromValue(PanelHandle(PanelId::generation), 20, &index, 1), 0);
    CheckListItem(PanelHandle(PanelId::generation), 20, index, 1);
    // The level of defect 0 was unmarked above, so its mark afterwards can only have been passed
    // down from the defect.
    NormaliseDefectTree(PanelHandle(PanelId::generation), 20);
    EXPECT_EQ(IsTreeValueChecked(PanelHandle(PanelId::generation), 20, 1), 0);
    EXPECT_EQ(IsTreeValueChecked(PanelHandle(PanelId::generation), 20, DefectTreeValue(0, 0, 0)), 1);
    // The parameter set is global and would otherwise carry these two layers into later tests.
    parameterset1.cellParas = CellParameters{};
}

TEST_F(Refresh, TwinControlsAndAbsoluteCurrents) {
    // The two controls start with different values, 1 and 2, so the copy made by the callback can
    // be seen.
    SetCtrlVal(PanelHandle(PanelId::generation), 15, 1);
    SetCtrlVal(PanelHandle(PanelId::eb), 27, 2);
    // The callbacks get no state as an argument and work on the global currentCalcVars. It is put
    // back at the end, which also removes the pointer to f.cp before the fixture is destroyed.
    CalculationVariables saved = currentCalcVars;
    currentCalcVars = f.cv;
    currentCalcVars.cp = &f.cp;
    Redraw_ft(PanelHandle(PanelId::eb), 27, EVENT_COMMIT, nullptr, 0, 0);
    int v = -1;
    GetCtrlVal(PanelHandle(PanelId::generation), 15, &v);
    EXPECT_EQ(v, 2);

    f.SetLinearElectrons(-0.5);
    // currentCalcVars is a copy, so the changed densities have to be copied in again, and cp has
    // to be pointed at the fixture's parameters once more.
    currentCalcVars = f.cv;
    currentCalcVars.cp = &f.cp;
    extraheer_stroom(&currentCalcVars, 0);
    SetCtrlVal(PanelHandle(PanelId::eb), 16, 1);
    AbsoluteJx(PanelHandle(PanelId::eb), 16, EVENT_COMMIT, nullptr, 0, 0);
    for (double y : PlotY(PanelHandle(PanelId::eb), 10, EBplots.jnplot)) EXPECT_GT(y, 0.0);
    // Switching back must bring the negative values back, so the sign may not be lost when the
    // absolute values are drawn. The count of 3 afterwards shows that each switch replaces the
    // curves instead of adding to them.
    SetCtrlVal(PanelHandle(PanelId::eb), 16, 0);
    AbsoluteJx(PanelHandle(PanelId::eb), 16, EVENT_COMMIT, nullptr, 0, 0);
    for (double y : PlotY(PanelHandle(PanelId::eb), 10, EBplots.jnplot)) EXPECT_LT(y, 0.0);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), 10), 3);
    currentCalcVars = saved;
}

TEST(AxisFormat, FormatAndPrecisionFromTheRange) {
    struct Case {
        double lo, hi;
        int map, format, precision;
    };
    // The cases sit close to the switching points. With map 1 a lower end of 0.01 is still
    // floating, while 0.005 is scientific. With map 0 an upper end of 0.05 is floating, while 0.01
    // and 100 are scientific. A range of zero width at 1 asks for 8 digits.
    for (const Case& c : {Case{0.01, 100, 1, FMT_FLOATING, 3}, Case{0.005, 1, 1, FMT_SCIENTIFIC, 0},
                          Case{100, 200, 1, FMT_SCIENTIFIC, 1}, Case{-5, 50, 0, FMT_FLOATING, 2},
                          Case{0, 100, 0, FMT_SCIENTIFIC, 0}, Case{0, 0.01, 0, FMT_SCIENTIFIC, 0},
                          Case{0, 0.05, 0, FMT_FLOATING, 3}, Case{0.5, 0.502, 0, FMT_FLOATING, 3},
                          Case{1, 1, 0, FMT_FLOATING, 8}, Case{0, 0, 0, FMT_SCIENTIFIC, 0},
                          Case{1e5, 2e5, 0, FMT_SCIENTIFIC, 1}}) {
        int format = -1, precision = -1;
        SetAxisFormat(c.lo, c.hi, c.map, &format, &precision);
        EXPECT_EQ(format, c.format) << c.lo << " " << c.hi << " map " << c.map;
        EXPECT_EQ(precision, c.precision) << c.lo << " " << c.hi << " map " << c.map;
    }
}

TEST(AxisScaling, SharedFlagDecidesForAllCurvesAndSmallestPositive) {
    ResetUserInterface();
    const int panel = LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_EB);
    // Values whose size equals the limit of 1e-15 still count as zero, so this curve alone must
    // not lead to autoscaling.
    const double zeros[3] = {0, 1e-15, -1e-15};
    const double some[2] = {0, 0.003};
    const double nan[1] = {std::nan("")};
    // One flag is passed to the calls for all curves of a graph, so a single curve with real
    // values decides for the whole axis. It has to be 0 before the first curve.
    int flag = 0, mode = -1;
    double lo = 0, hi = 0;
    SetAutoYaxisScalingWithPrecaution(panel, 10, zeros, 3, 1e-15, &flag);
    SetAutoYaxisScalingWithPrecaution(panel, 10, zeros, 3, 1e-15, &flag);
    GetAxisScalingMode(panel, 10, Axis::Y, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(lo, -1e-15);
    SetAutoYaxisScalingWithPrecaution(panel, 10, some, 2, 1e-15, &flag);
    GetAxisScalingMode(panel, 10, Axis::Y, &mode, &lo, &hi);
    EXPECT_EQ(mode, VAL_AUTOSCALE);
    flag = 0;
    // A NaN raises the flag instead of passing for zero. Ordered comparisons with NaN are false,
    // so the direction in which the limit test is written matters here.
    SetAutoYaxisScalingWithPrecaution(panel, 10, nan, 1, 1e-15, &flag);
    EXPECT_EQ(flag, 1);

    // The 42 shows that an unknown data selector leaves the result alone and only returns -1. A
    // graph without plots is no error and gives 0.
    double result = 42.0;
    EXPECT_EQ(GetSmallestPositiveNumberOnPlot(panel, 10, 7, &result), -1);
    EXPECT_EQ(result, 42.0);
    EXPECT_EQ(GetSmallestPositiveNumberOnPlot(panel, 10, PLOT_DATA_Y, &result), 0);
    EXPECT_EQ(result, 0.0);
    const double x[3] = {1, 2, 3}, y1[3] = {-1, 0, 5}, y2[3] = {0.5, 7, -2};
    PlotXY(panel, 10, x, y1, 3);
    PlotXY(panel, 10, x, y2, 3);
    // The search covers both curves and skips zero and negative values: 5 is the only candidate in
    // the first, 0.5 and 7 are those in the second, so the answer is 0.5.
    GetSmallestPositiveNumberOnPlot(panel, 10, PLOT_DATA_Y, &result);
    EXPECT_EQ(result, 0.5);
    ResetUserInterface();
}

namespace {

// Everything the energy-band panel and the generation panel's occupation graph show: every plot's
// points and colour in order, the axis formats of the occupation graphs and the legends.
struct PanelPicture {
    // One entry per plot, in step with the colours, while formats holds a pair of format and
    // precision for each graph.
    std::vector<std::vector<double>> xs, ys;
    std::vector<int> colours;
    std::vector<int> formats;
    std::vector<std::string> legends;
    // The comparison is exact for every point, so a NaN in a curve would make two pictures differ.
    bool operator==(const PanelPicture&) const = default;
};

PanelPicture TakePicture() {
    PanelPicture p;
    const std::pair<int, int> graphs[] = {{PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH},
                                          {PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH},
                                          {PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH},
                                          {PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH},
                                          {PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH}};
    for (auto [panel, graph] : graphs) {
        std::vector<int> plots;
        GetGraphPlots(panel, graph, &plots);
        for (int plot : plots) {
            std::vector<double> x, y;
            GetPlotData(panel, graph, plot, &x, &y);
            p.xs.push_back(x);
            p.ys.push_back(y);
            int colour = -1;
            GetPlotAttribute(panel, graph, plot, PlotAttr::Color, &colour);
            p.colours.push_back(colour);
        }
        int format = -1, precision = -1;
        GetCtrlAttribute(panel, graph, CtrlAttr::YFormat, &format);
        GetCtrlAttribute(panel, graph, CtrlAttr::YPrecision, &precision);
        // Recorded for every graph in the list, including one without plots, so the positions of
        // the pairs do not depend on what was drawn.
        p.formats.push_back(format);
        p.formats.push_back(precision);
    }
    for (int list : {PANEL_EB_TRAPLEGEND, PANEL_EB_FTLEGEND})
        for (int i = 0; i < 2; ++i) {
            std::string label;
            GetLabelFromIndex(PanelHandle(PanelId::eb), list, i, &label);
            p.legends.push_back(label);
        }
    return p;
}

}  // namespace

// A sweep that nobody watches completes every point and draws only its last state, once. What the
// panels show then must be what drawing every point leaves: the last point's curves, and occupation
// axes formatted over the occupations of all points.
TEST_F(Refresh, DrawingOnlyTheLastPointShowsWhatDrawingEveryPointShows) {
    AddDefect(DEFECTTYPE_ACCEPTOR, {DEFLEVTYPE_0_MIN});
    // The second point: bands bent, densities and occupations changed, and an occupation range
    // narrower than the first point's.
    auto secondPoint = [this] {
        // The changes are relative to the current values, so they must be applied exactly once to
        // the first state. That is why the second run starts again from the saved copy.
        for (int i = 0; i < StateFixture::N; ++i) {
            f.cv.psi[i] += 0.4 * i;
            f.cv.phi_n[i] += 0.1;
            f.cv.u[i] *= 3.0;
        }
        for (auto& rd : f.cv.rdata[0][0][0]) {
            // The second point's range is just 0.5, inside the first point's 0.25 to 0.75.
            // Tracking only the last point would therefore give a visibly different axis.
            rd.f_t.assign(4, 0.5);
            rd.een_min_f_t.assign(4, 0.5);
        }
    };
    const StateFixture first = f;

    update_eb_panel(&f.cv, 1);
    secondPoint();
    update_eb_panel(&f.cv, 1);
    const PanelPicture everyPoint = TakePicture();
    const double current = f.cv.current;

    // Rewinds the state and loads new panels, so nothing drawn or tracked in the reference run can
    // make the second run look right.
    f = first;
    ResetUserInterface();
    SetPanelHandle(PanelId::eb, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_EB));
    SetPanelHandle(PanelId::generation, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_GENERATION));
    ftTables.min = 1e30;
    ftTables.max = -1e30;
    // The first point has to be completed before the state is changed, because its occupations
    // enter the range here and are gone afterwards.
    CompleteSolvedState(f.cv);
    secondPoint();
    CompleteSolvedState(f.cv);
    EXPECT_EQ(PlotCount(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH), 0);   // nothing drawn during the sweep
    EXPECT_EQ(f.cv.current, current);                             // but the state is complete
    DrawSolvedState(f.cv);
    EXPECT_TRUE(TakePicture() == everyPoint);
    EXPECT_EQ(ftTables.min, 0.25);
    EXPECT_EQ(ftTables.max, 0.75);
}

// The range a point nobody watches adds to the occupation axes is the range its drawing would add:
// every level, every sub-level, occupations missing for some points or sub-levels counting as 0.
TEST_F(Refresh, OccupationRangeWithoutDrawingIsTheDrawingsRange) {
    struct Case {
        const char* what;
        std::vector<int> aards;
        int distribution;
        std::size_t records;   // records kept per level (sub-levels beyond read 0)
        std::size_t values;    // values kept per record (points beyond read 0)
    } cases[] = {
        {"one level", {DEFLEVTYPE_0_MIN}, ENERGYDISTR_SINGLE, 1, 4},
        {"two levels", {DEFLEVTYPE_PLUS_0, DEFLEVTYPE_0_MIN}, ENERGYDISTR_SINGLE, 1, 4},
        {"sub-levels", {DEFLEVTYPE_0_MIN}, ENERGYDISTR_GAUSS, 10, 4},
        {"missing sub-levels", {DEFLEVTYPE_0_MIN}, ENERGYDISTR_GAUSS, 3, 4},
        {"short records", {DEFLEVTYPE_PLUS_0, DEFLEVTYPE_0_MIN}, ENERGYDISTR_SINGLE, 1, 2},
    };
    f.cp.defectdiscretisations = 10;
    for (const Case& c : cases) {
        AddDefect(DEFECTTYPE_AMPHOTERIC, c.aards, c.distribution);
        for (std::size_t k = 0; k < c.aards.size(); ++k) {
            auto& records = f.cv.rdata[0][0][k];
            // Resizing only ever shortens: a single level keeps its one record, and the missing
            // sub-levels case keeps 3 of 10.
            records.resize(std::min(records.size(), c.records));
            for (std::size_t e = 0; e < records.size(); ++e) {
                records[e].f_t.assign(c.values, 0.0);
                records[e].een_min_f_t.assign(c.values, 0.0);
                for (std::size_t j = 0; j < c.values; ++j) {
                    // One level gives f_t from 0.2 to 0.26 and complements from 0.74 to 0.8, so
                    // the range is 0.2 to 0.8. Where records or points are missing, the zeros read
                    // in their place pull the lower end down to 0.
                    records[e].f_t[j] = 0.2 + 0.05 * k + 0.01 * e + 0.02 * j;
                    records[e].een_min_f_t[j] = 1.0 - records[e].f_t[j];
                }
            }
        }
        ftTables.min = 1e30;
        ftTables.max = -1e30;
        extraheer_veld(&f.cv);
        const double drawnMin = ftTables.min, drawnMax = ftTables.max;
        // The range is opened again after the drawing; otherwise TrackOccupationRange would
        // inherit the drawn range and could not fail.
        ftTables.min = 1e30;
        ftTables.max = -1e30;
        TrackOccupationRange(f.cv);
        EXPECT_EQ(ftTables.min, drawnMin) << c.what;
        EXPECT_EQ(ftTables.max, drawnMax) << c.what;
    }
}
