/*
 * Checks the generation and recombination results on the routes they take: text written through a
 * file handle, curves on the panel graphs, and tables in the standard output window. The GenRec
 * fixture loads the panels, fixes the version text and clock, and supplies a small two-layer state
 * in f. Calc_Generation receives that state as an argument, but the callbacks gen_naar_file and
 * BewaarAlfa read the global currentCalcVars, so their tests copy f.cv into it first and set its
 * cp or gp pointers. TearDown restores the global from the copy made in SetUp. Input for a popup
 * is queued before the call that opens it.
 */
#include <gtest/gtest.h>

#include "app/panels.h"
#include "model/defects.h"
#include "model/records.h"
#include "physics/generation.h"
#include "results/genfiles.h"
#include "results/genrec.h"
#include "results/header.h"
#include "results/occupation.h"
#include "results/plotrecords.h"
#include "results/refresh.h"
#include "results/resultout.h"
#include "cv_fixture.h"
#include "panel_ids.h"
#include "results_test_util.h"
#include "model/globals.h"

using namespace results_test;

namespace {

// Cuts a line at its tabs and keeps empty fields, also the one after a final tab: "a\tb\t" gives
// "a", "b" and "". For the last field tab is npos, and substr clips the oversized length to the
// end of the line.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

// Holds the state that the tests write results from. A test may change f freely since it is a
// member built anew per test, but globals it touches outlive it; of these, TearDown restores
// currentCalcVars and the clock.
class GenRec : public ::testing::Test {
protected:
    std::string dir;
    StateFixture f;
    CalculationVariables saved;
    // The interface is reset before the panels are loaded, because the handles registered here
    // have to refer to panels of the present test.
    void SetUp() override {
        dir = TempDir("genrec");
        ResetUserInterface();
        const char* file = VORNA_SOURCE_DIR "/data/vorna.panels";
        SetPanelHandle(PanelId::eb, LoadPanel(0, file, PANEL_EB));
        SetPanelHandle(PanelId::generation, LoadPanel(0, file, PANEL_GENERATION));
        SetPanelHandle(PanelId::savegenerationdata, LoadPanel(0, file, PANEL_SAVEGENERATIONDATA));
        SetPanelHandle(PanelId::iv, LoadPanel(0, file, PANEL_IV));
        SetPanelHandle(PanelId::layerdef, LoadPanel(0, file, PANEL_LAYERDEF));
        VERSION = "V";
        SetSystemClock(FixedTime);
        IPV_Mode = 0;
        // An empty result list, so that no earlier simulation is found; the test on the I-V curve
        // links its own element.
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        saved = currentCalcVars;
    }
    void TearDown() override {
        currentCalcVars = saved;
        SetSystemClock({});
        ResetUserInterface();
    }
    // One single-level acceptor (0/-) in layer 0 in detailed balance with the bands.
    void AddBalancedLevel() {
        f.cp.srhteller[0] = 1;
        // Indices 0,0,0 appear one-based in the output, as the "1,1,1" in the column titles.
        BulkRecombinationParameters& level = f.cp.srh[0][0][0];
        level.type = DEFECTTYPE_ACCEPTOR;
        level.aard = DEFLEVTYPE_0_MIN;
        level.numberOfLevels = 1;
        auto& records = f.cv.rdata[0][0][0];
        records.assign(1, RecData{});
        RecData& rd = records[0];
        // The rates get one entry per mesh point, preset to zero. The loop below fills the first
        // four, so the remaining points hold no level.
        for (PointValues* a : {&rd.Nt, &rd.c_n, &rd.c_p, &rd.e_n, &rd.e_p}) a->assign(f.cv.mesh.n_points, 0.0);
        // The occupations cover just the four points of the level's own layer.
        rd.f_t.assign(4, 0.0);
        rd.een_min_f_t.assign(4, 0.0);
        for (int j = 0; j < 4; ++j) {
            const double n = f.cv.mat.n_coef_x[j] * f.cv.exp_psi[j] * (f.cv.u[j] + f.cv.u0);
            const double p = f.cv.mat.p_coef_x[j] * f.cv.exp_min_psi[j] * (f.cv.v[j] + f.cv.v0);
            // n1 is free to choose, but p1 must follow from n1 * p1 = n * p. With f = n / (n +
            // n1), electron capture c_n * n * (1 - f) and emission e_n * f both equal c_n * n * n1
            // / (n + n1), and hole capture and emission both equal c_p * n * p / (n + n1).
            // Changing one of these without the others breaks the balance that the table test
            // relies on.
            const double n1 = 3e-4, p1 = n * p / n1;
            rd.Nt[j] = 1e-2;
            rd.c_n[j] = 2.0;
            rd.c_p[j] = 5.0;
            rd.e_n[j] = rd.c_n[j] * n1;
            rd.e_p[j] = rd.c_p[j] * p1;
            rd.f_t[j] = n / (n + n1);
            rd.een_min_f_t[j] = 1.0 - rd.f_t[j];
        }
    }
};

}  // namespace

TEST_F(GenRec, FullTableColumnsAndDetailedBalanceInEquilibrium) {
    AddBalancedLevel();
    const auto lines = Lines(WriteThroughHandle(dir, [&](int h) { Calc_Generation(&f.cv, h, nullptr, GEN_KIND_TABLE); }));
    ASSERT_EQ(lines.size(), 8u);   // title and seven points
    const auto titles = Split(lines[0]);
    // Six general columns, eight for the single level, and the empty field that Split returns
    // after the closing tab.
    ASSERT_EQ(titles.size(), 6u + 8u + 1u);   // every title followed by a tab
    EXPECT_EQ(titles[0], "x (\xB5m)");
    EXPECT_EQ(titles[6], "net Gn1,1,1 (#/cm3.s)");
    EXPECT_EQ(titles[13], "Rpth1,1,1 (#/cm3.s)");
    EXPECT_EQ(titles[14], "");
    // Row 0 holds the titles, so rows 1 to 4 are the mesh points inside the level's layer and rows
    // 5 to 7 lie beyond it.
    for (int row = 1; row <= 7; ++row) {
        const auto v = Split(lines[row]);
        ASSERT_EQ(v.size(), 15u);
        EXPECT_EQ(v[0].size(), 16u);
        const double netGn = std::atof(v[6].c_str()), Gnth = std::atof(v[8].c_str());
        const double netGp = std::atof(v[10].c_str()), Gpth = std::atof(v[12].c_str());
        if (row <= 4) {
            EXPECT_GT(Gnth, 0.0);
            // The net rate is a difference of two nearly equal numbers, so it is judged against
            // the size of one of them and not against exact zero.
            EXPECT_LT(std::fabs(netGn), 1e-6 * Gnth) << row;   // emission balances capture
            EXPECT_LT(std::fabs(netGp), 1e-6 * Gpth) << row;
        } else {
            EXPECT_EQ(Gnth, 0.0);   // the level's columns are 0 outside its layer
        }
    }
}

TEST_F(GenRec, GenerationFileTableIsReadableBackAndDarkKeepsZeros) {
    f.SetUniformGeneration(1e-6);
    const std::string text = WriteThroughHandle(dir, [&](int h) { Calc_Generation(&f.cv, h, nullptr, GEN_KIND_GFILE); });
    // This works out to 1e25; the table is in m^-3 s^-1, unlike the full table with its cm^-3
    // columns.
    const double G = 1e-6 * 1e22 * 1e-3 / 1e-12;   // m^-3 s^-1
    // The leading newline, the title line and the first position with its tab take exactly 36
    // characters, so the first G value starts at offset 36.
    ASSERT_EQ(text.substr(0, 36), "\nx (\xB5m)\tGeh (#/m3.s)\n      0.000000\t");
    EXPECT_EQ(text.substr(36, 13), Fmt("%f[w13p6e2]", G));
    EXPECT_NE(text.back(), '\n');
    // An empty first line, the title and seven points; the text stops after the last value without
    // a newline.
    EXPECT_EQ(Lines(text).size(), 9u);

    f.SetUniformGeneration(0.0);
    const std::string dark = WriteThroughHandle(dir, [&](int h) { Calc_Generation(&f.cv, h, nullptr, GEN_KIND_GFILE); });
    EXPECT_NE(dark.find("\t 0.000000e+00"), std::string::npos);
}

// Handle 0 sends the results to the panel as curves and text, while -1, the value of a failed
// open, leads to one message.
TEST_F(GenRec, PanelDrawsSelectedCurvesAndRecordingNeedsARecord) {
    AddBalancedLevel();
    f.SetUniformGeneration(1.0);
    FillDefectTree();   // parameter set 1 has no layers: an empty tree
    SetCtrlVal(PanelHandle(PanelId::generation), 4, 1);   // Gnth
    SetCtrlVal(PanelHandle(PanelId::generation), 21, 1);  // absolute values
    Calc_Generation(&f.cv, 0, nullptr, GEN_KIND_TABLE);
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::generation), 13, &plots);
    // G(x) and total recombination are on by default; the level is not in the (empty) tree
    EXPECT_EQ(plots.size(), 2u);
    std::string text;
    GetCtrlVal(PanelHandle(PanelId::generation), 6, &text);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the file name that follows is left open.
    EXPECT_EQ(text.rfind("Generation profile G(x)\nProblem definition file:\n   ", 0), 0u);

    PopupCapture popups;
    Calc_Generation(&f.cv, -1, nullptr, GEN_KIND_TABLE);
    EXPECT_EQ(popups.shown.size(), 1u);
}

TEST_F(GenRec, WriterRefusesAFailedHandleAndWritesHeadLines) {
    // The copy is made first and the pointers are set after it, since the copy would overwrite
    // them.
    currentCalcVars = f.cv;
    currentCalcVars.cp = &f.cp;
    currentCalcVars.gp = &f.gp;
    PopupCapture popups;
    // The last two arguments select the output: -1 asks for the full table and -2 for the G(x)
    // table, with the file handle as the last one. Here that handle is -1 itself, so a message
    // appears and no table is written.
    gen_naar_file(PanelHandle(PanelId::generation), 34, EVENT_COMMIT, nullptr, -1, -1);   // a failed open
    ASSERT_EQ(popups.shown.size(), 1u);

    const auto lines = Lines(WriteThroughHandle(dir, [](int h) {
        gen_naar_file(PanelHandle(PanelId::generation), 34, EVENT_COMMIT, nullptr, -2, h);
    }));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Actual bias voltage\t    0.0000\tVolt");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "x (\xB5m)\tGeh (#/m3.s)");

    const auto table = Lines(WriteThroughHandle(dir, [](int h) {
        gen_naar_file(PanelHandle(PanelId::generation), 34, EVENT_COMMIT, nullptr, -1, h);
    }));
    EXPECT_EQ(table[0], "Generation-recombination at actual bias voltage\t    0.0000\tVolt");
    EXPECT_EQ(table[1], "");
    EXPECT_EQ(table[2], "> Legend:");
    EXPECT_EQ(table[3], "> =======");
    EXPECT_EQ(table[4], "> Geh\tDirect band-to-band excitation of electron-hole pairs by light (this equals zero in dark)");
    EXPECT_EQ(table[5], "");
    EXPECT_EQ(table[9], "");
    EXPECT_EQ(table[10], "> IPV Gn\tGros IPV electron effect: direct optical excitation from defect to conduction band");
    EXPECT_EQ(table[17], "> Rpth\tthermal hole recombination (capture by defect of valence band hole)");
    EXPECT_EQ(table[18], "");
    EXPECT_EQ(table[19].substr(0, 7), "x (\xB5m)\t");
}

TEST_F(GenRec, InteractiveOccupationTableThroughTheChoicePopup) {
    AddBalancedLevel();
    // Has to precede the copy into currentCalcVars, or the callback would not see the layer count.
    f.cv.mesh.n_layers = 2;
    currentCalcVars = f.cv;
    currentCalcVars.cp = &f.cp;
    extraheer_veld(&currentCalcVars);
    // The popup waits for input inside gen_naar_file, so the choice (control 4) and the
    // confirmation (control 3) are queued beforehand.
    PushUserAction([] {
        SimulateCommit(PanelHandle(PanelId::savegenerationdata), 4, 1);
        SimulateCommit(PanelHandle(PanelId::savegenerationdata), 3);
    });
    gen_naar_file(PanelHandle(PanelId::generation), 33, EVENT_COMMIT, nullptr, 0, 0);
    const auto lines = Lines(StdOutText());
    // The number of lines above the table isn't fixed here, so the title row is searched for and
    // the other lines are addressed relative to it.
    const auto title = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("i\t", 0) == 0; });
    ASSERT_NE(title, lines.end());
    EXPECT_EQ(*title, "i\tx (\xB5m)\tf_t(electrons)1,1,1,1 {0/-}\tf_t(holes)1,1,1,1 {0/-}\t");
    EXPECT_EQ(*(title - 1), "");
    EXPECT_EQ(*(title - 2), "");
    EXPECT_EQ(*(title - 3), "> The charge state of the energylevel is given as well");
    const auto row0 = Split(*(title + 1));
    EXPECT_EQ(row0[0], "  0.00000000e+00");
    // Columns 2 and 3 are the electron and hole occupation of the same level, so they must add up
    // to one at a point inside the layer.
    EXPECT_NEAR(std::atof(row0[2].c_str()) + std::atof(row0[3].c_str()), 1.0, 1e-7);
    // The first point is at title + 1, so title + 7 is the seventh and last one.
    const auto row6 = Split(*(title + 7));
    EXPECT_EQ(row6[2], "  0.00000000e+00");   // the second layer holds no level

    // cancel writes nothing
    Cls();
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::savegenerationdata), 2); });
    gen_naar_file(PanelHandle(PanelId::generation), 33, EVENT_COMMIT, nullptr, 0, 0);
    // The window was cleared after the first table, so empty text proves that cancelling produced
    // no output.
    EXPECT_EQ(StdOutText(), "");
}

// The element is a local variable linked into the global list by hand. Two curves are switched on
// with controls 57 and 54, and the redraw is called twice to show that the old plots are removed
// first.
TEST_F(GenRec, RecombinationCurvesOfTheLatestIVCurve) {
    DataListElement e;
    e.nrecpoints = 3;
    e.rec_v_as = {0.0, 0.1, 0.2};
    e.ivbulk = {-10.0, 20.0, 30.0};
    e.TotalGen = {5.0, 5.0, 5.0};
    pointer_naar_eerste = pointer_naar_huidige = &e;
    SetCtrlVal(PanelHandle(PanelId::iv), 57, 1);
    SetCtrlVal(PanelHandle(PanelId::iv), 54, 1);
    RedrawRecombination(PanelHandle(PanelId::iv), 57, EVENT_COMMIT, nullptr, 0, 0);
    RedrawRecombination(PanelHandle(PanelId::iv), 57, EVENT_COMMIT, nullptr, 0, 0);
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::iv), 26, &plots);
    EXPECT_EQ(plots.size(), 2u);   // replaced, never doubled
    std::vector<double> x, y;
    GetPlotData(PanelHandle(PanelId::iv), 26, e.recplothandles[0], &x, &y);
    // ivbulk is stored in A/m2 and drawn in mA/cm2: -10, 20 and 30 become -1, 2 and 3.
    EXPECT_EQ(y, (std::vector<double>{-1.0, 2.0, 3.0}));
    SetCtrlVal(PanelHandle(PanelId::iv), 48, 1);
    RedrawRecombination(PanelHandle(PanelId::iv), 48, EVENT_COMMIT, nullptr, 0, 0);
    GetPlotData(PanelHandle(PanelId::iv), 26, e.recplothandles[0], &x, &y);
    // With control 48 on, the absolute value is drawn, so the first point changes from -1 to 1.
    EXPECT_EQ(y[0], 1.0);
    SetCtrlVal(PanelHandle(PanelId::iv), 57, 0);
    SetCtrlVal(PanelHandle(PanelId::iv), 54, 0);
    RedrawRecombination(PanelHandle(PanelId::iv), 57, EVENT_COMMIT, nullptr, 0, 0);
    // -2 marks a curve that is not on the graph; a handle kept after its plot was deleted would
    // refer to nothing.
    for (int h : e.recplothandles) EXPECT_EQ(h, -2);
    GetGraphPlots(PanelHandle(PanelId::iv), 26, &plots);
    EXPECT_TRUE(plots.empty());
    // The list must let go of the element before it goes out of scope.
    pointer_naar_eerste = pointer_naar_huidige = nullptr;
}

TEST_F(GenRec, AbsorptionCurveOfTheNamedLayer) {
    currentCalcVars = f.cv;
    // Without generation parameters there is no calculation to take alpha from, which leads to the
    // message checked below.
    currentCalcVars.gp = nullptr;
    PopupCapture popups;
    BewaarAlfa(PanelHandle(PanelId::layerdef), 116, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Error from Show Alpha");
    EXPECT_EQ(popups.shown[0].message, "Sorry, alpha can only be shown after at least one calculation");

    currentCalcVars.gp = &f.gp;
    f.gp.numberOfWavelengths = 2;
    f.gp.wavelengths = {400.0, 800.0};
    // Entry 4 supplies the curve of the second layer here. The values are per metre and printed
    // per centimetre: 1e7 becomes 1e5 and 2e5 becomes 2e3.
    f.gp.alfa_us[4] = {1e7, 2e5};
    zonnecel.numberOfLayers = 2;
    zonnecel.layer[0].name = "CIGS";
    zonnecel.layer[1].name = "CIGS2";
    zonnecel.layer[1].material.absorption.sourcePureA = 1;
    zonnecel.layer[1].material.absorption.filePureA = "cigs.abs";
    wp.problemname = "new problem";
    BewaarAlfa(PanelHandle(PanelId::layerdef), 116, EVENT_COMMIT, nullptr, 0, 0);
    const auto lines = Lines(StdOutText());
    // Thirteen head lines, the last being the column titles, and one row for each of the two
    // wavelengths.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], ">Interpolated absorption curve used for layer\tCIGS2.");
    EXPECT_EQ(lines[5], ">new problem  last saved: \t5-3-2026 at 9:07:02");
    EXPECT_EQ(lines[7], ">Absorption characteristics calculated from file:");
    EXPECT_EQ(lines[8], ">cigs.abs");
    EXPECT_EQ(lines[12], ">wavelength (nm)\t absorption (1/cm)");
    EXPECT_EQ(lines[13], "    400.000000\t 1.000000e+05");
    EXPECT_EQ(lines[14], "    800.000000\t 2.000000e+03");
    // The cell parameters are global and TearDown leaves them alone, so the layers set above are
    // cleared here.
    zonnecel = CellParameters{};
}
