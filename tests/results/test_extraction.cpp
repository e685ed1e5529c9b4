/*
 * Checks what is derived from a solved device state: the generation profile, the current densities
 * and the band diagram with its cumulative currents. A StateFixture supplies a mesh of seven
 * points in two layers, and the expected values are worked out by hand from its scales. The
 * extraction functions leave their results in the fixture and in the global ebCurrents. The file
 * tests write through eb_naar_file, read the text back and split it into numbers, or collect
 * vectors through a callback. Signs, sweeps and element pointers are global, so a test that
 * changes them has to put them back.
 */
#include <gtest/gtest.h>

#include "model/records.h"
#include "results/currents.h"
#include "results/ebfile.h"
#include "results/header.h"
#include "results/resultout.h"
#include "cv_fixture.h"
#include "results_test_util.h"
#include "model/globals.h"

using namespace results_test;

namespace {
// Must agree with the charge used by the program to double precision, because the interface
// current below is compared with EXPECT_DOUBLE_EQ.
constexpr double kQ = 1.602e-19;

// Splits at tabs and keeps empty fields, so an index is a column number. Text that is no number
// becomes 0.
std::vector<double> Fields(const std::string& line) {
    std::vector<double> out;
    std::size_t start = 0;
    // Equality is allowed so that a trailing tab still yields its empty last field: "1" and a tab
    // give the two values 1 and 0.
    while (start <= line.size()) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(std::atof(line.substr(start, tab - start).c_str()));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}
}  // namespace

TEST(GenerationExtraction, UniformGenerationGivesQGLAndFactorOnlyScalesTheProfile) {
    StateFixture f;
    f.SetUniformGeneration(2.0);
    std::vector<double> g1(50, 7.0), g2;   // a larger array is shrunk, an empty one allocated
    ExtractGeneration(&f.cv, &f.gp, &g1, 1.0);
    // Kept now, because the next call writes the same member again. The factor 1e-6 must shrink
    // the profile but leave this current as it was.
    const double ideal1 = f.gp.idealLightCurrent;
    ExtractGeneration(&f.cv, &f.gp, &g2, 1e-6);
    ASSERT_EQ(g1.size(), 7u);
    ASSERT_EQ(g2.size(), 7u);
    // Comes to 2e31, and twice that in layer 1. Over two halves of 0.5e-6 m the integral is 3e25,
    // which gives about 4.8e5 mA/cm2 below.
    const double G0 = 2.0 * 1e22 * 1e-3 / 1e-12;   // layer 0, m^-3 s^-1
    EXPECT_DOUBLE_EQ(g1[0], G0);
    EXPECT_DOUBLE_EQ(g1[5], 2.0 * G0);              // layer 1 has twice the density scale
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(g2[i], 1e-6 * g1[i], 1e-9 * g1[i]);
    EXPECT_NEAR(f.gp.idealLightCurrent, ideal1, 1e-12 * ideal1);
    // q * integral of G over the two halves of the device, A/m2 -> mA/cm2
    const double expected = 0.1 * kQ * (G0 * 0.5e-6 + 2.0 * G0 * 0.5e-6);
    EXPECT_NEAR(ideal1, expected, 1e-3 * expected);
}

TEST(CurrentExtraction, EquilibriumGivesZeroCurrentsAndPureDiffusionIsUniform) {
    StateFixture f;
    extraheer_stroom(&f.cv, 0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ebCurrents.j_n[i], 0.0);
        EXPECT_EQ(ebCurrents.j_p[i], 0.0);
    }
    EXPECT_EQ(f.cv.current, 0.0);
    EXPECT_EQ(f.cv.current_spread, 0.0);
    EXPECT_EQ(f.cv.current_uniform, 1);

    // Flat band, n = N_L an (u + u0) linear in x: J = q D dn/dx in every layer, at every point
    // (interfaces included: no current is formed across the double point).
    f.SetLinearElectrons(0.5);
    // Both ways of calculating the current must agree here, since a linear density without a field
    // leaves nothing to approximate.
    for (int variant : {0, 1}) {
        calculation_of_current = variant;
        extraheer_stroom(&f.cv, 0);
        for (int i = 0; i < 7; ++i) {
            // Points 0 to 3 belong to layer 0 and 4 to 6 to layer 1; points 3 and 4 share the
            // interface position.
            const int layer = i < 4 ? 0 : 1;
            const double dn_dx = f.cp.scales.density[layer] * 1e-3 * 0.5 / f.cp.scales.length;
            const double J = 0.1 * kQ * f.cp.scales.diffusion * dn_dx;   // mA/cm2
            EXPECT_NEAR(ebCurrents.j_n[i], J, 1e-9 * J) << "variant " << variant << " point " << i;
            EXPECT_DOUBLE_EQ(ebCurrents.j_tot[i], ebCurrents.j_n[i] + ebCurrents.j_p[i]);
        }
        // The two layers carry different currents: no solution, and the spread says so.
        double spread = 0.0;
        // The spread is the largest distance of the total current at any point from the one
        // current reported for the device.
        for (int i = 0; i < 7; ++i) spread = std::max(spread, std::fabs(ebCurrents.j_tot[i] - f.cv.current));
        EXPECT_GT(spread, 0.0);
        EXPECT_DOUBLE_EQ(f.cv.current_spread, spread) << "variant " << variant;
        EXPECT_EQ(f.cv.current_uniform, 0) << "variant " << variant;
    }
    // The variant is a global setting; later tests expect 1.
    calculation_of_current = 1;
}

class EBFile : public ::testing::Test {
protected:
    std::string dir;
    StateFixture f;
    void SetUp() override {
        dir = TempDir("ebfile");
        VERSION = "V";
        SetSystemClock(FixedTime);
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        // The sweeps decide which head the file gets, so leftovers of another test would change
        // the text.
        actie = ActionSweeps{};
        zonnecel.currentSign = 1;
    }
    void TearDown() override { SetSystemClock({}); }
    // Returns the bulk table only: it looks for the column line, skips that and the line below,
    // and stops at the first empty line, before the interface table. Without a column line the
    // result is empty.
    std::vector<std::vector<double>> Rows(const std::string& text) {
        std::vector<std::vector<double>> rows;
        const auto lines = Lines(text);
        std::size_t k = 0;
        while (k < lines.size() && lines[k].rfind("   i\t", 0) != 0) ++k;
        for (k += 2; k < lines.size() && !lines[k].empty(); ++k) rows.push_back(Fields(lines[k]));
        return rows;
    }
};

TEST_F(EBFile, FieldColumnIsMinusDpsiDxAndFermiLevelsAreFlatInEquilibrium) {
    const std::string text =
        WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); });
    const auto rows = Rows(text);
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 23u);
        const double x = r[1] * 1e-6 / f.cp.scales.length;   // normalised position
        // The derivative 6x - 2 runs from -2 at the left contact to 1 at the interface, so the
        // field changes sign within the first layer.
        const double dpsi = 2 * 3.0 * x - 2.0;           // psi = 3x^2 - 2x, exact for the second-order formulas
        // Vt over the length scale turns the normalised slope into V/m, and 0.01 turns that into
        // V/cm.
        const double E_Vcm = 0.01 * -(f.cp.Vt / f.cp.scales.length) * dpsi;
        EXPECT_NEAR(r[12], E_Vcm, 1e-6 * std::fabs(E_Vcm)) << "row " << r[0];
        EXPECT_EQ(r[4], 0.0);   // Fn
        EXPECT_EQ(r[5], 0.0);   // Fp
        EXPECT_EQ(r[17], 0.0);  // jtot
        // Ec = W - chi - kT psi, Ev = Ec - Eg
        const int i = static_cast<int>(r[0]);
        EXPECT_NEAR(r[3], 4.5 - f.cv.mat.chi_x[i] - f.cp.kT * f.cv.psi[i], 1e-8);
        EXPECT_NEAR(r[6], r[3] - f.cv.mat.Eg_x[i], 1e-8);
    }
    // The two points of the interface are listed separately, each with its own layer's band.
    EXPECT_EQ(rows[3][1], rows[4][1]);
    // Potential and position are the same on both sides, so the step in Ec is purely the
    // difference of the electron affinities.
    EXPECT_NEAR(rows[3][3] - rows[4][3], 0.2, 1e-8);
}

TEST_F(EBFile, CumulativeGenerationEndsAtIdealLightCurrentFromTheLitSide) {
    f.SetUniformGeneration(1.0);
    for (int side : {-1, 1}) {
        // With -1 the light enters at the first row, with 1 at the last. The cumulative column
        // starts at 0 there and reaches the full current at the other end.
        f.gp.illuminationSide = side;
        const auto rows = Rows(
            WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); }));
        ASSERT_EQ(rows.size(), 7u);
        const double ideal = f.gp.idealLightCurrent;
        ASSERT_GT(ideal, 0.0);
        const auto& lit = side == -1 ? rows.front() : rows.back();
        const auto& dark = side == -1 ? rows.back() : rows.front();
        EXPECT_EQ(lit[20], 0.0);
        EXPECT_NEAR(dark[20], ideal, 1e-6 * ideal) << "side " << side;
    }
}

TEST_F(EBFile, LayoutAndInterfaceTable) {
    const auto lines = Lines(WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); }));
    auto at = std::find(lines.begin(), lines.end(), "Band diagramme at actual bias voltage\t    0.0000\tVolt");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 2), "bulk");
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("   0\t", 0) == 0; });
    ASSERT_NE(first, lines.end());
    // The 38 characters are a 4-wide index, two 15-wide fields, three tabs and the blank that
    // opens the fourth column.
    EXPECT_EQ(first->substr(0, 38), "   0\t       0.000000\t     0.00000000\t ");
    // columns 20, 22 and 23 are preceded by a tab and two blanks
    EXPECT_NE(first->find("\t   0.00000000e+00\t   0.00000000e+00\t   0.00000000e+00"), std::string::npos);
    const auto iface = std::find(lines.begin(), lines.end(), "interface");
    ASSERT_NE(iface, lines.end());
    EXPECT_EQ(*(iface - 1), "");
    EXPECT_EQ((iface + 2)->substr(0, 6), "  IF\t ");
    ASSERT_LT(iface + 4, lines.end());
    // The interface position is one character wider than the bulk position: 16 instead of 15.
    EXPECT_EQ((iface + 4)->substr(0, 24), "   0\t        0.500000\t  ");
    EXPECT_EQ(iface + 5, lines.end());   // one interface row for two layers
}

TEST_F(EBFile, CumulativeRecombinationJumpsByInterfaceCurrentAndScriptCodes) {
    for (int i = 0; i < 7; ++i) f.cv.rec_total.R[i] = 1.0;
    f.cv.ifrec.Rn_left_tot[0] = 0.5;
    BandProfiles b;
    ComputeBandProfiles(f.cv, b);
    // Unit of the recombination current, q D N / L in A/m2, with the density scale of layer 0.
    const double F0 = kQ * f.cp.scales.diffusion * f.cp.scales.density[0] / f.cp.scales.length;
    EXPECT_DOUBLE_EQ(b.IFR[0], 0.1 * kQ * (f.cp.scales.diffusion / f.cp.scales.length) * f.cp.scales.density[0] * 0.5);
    // A recombination of 1 over the normalised half width 0.5 gives 0.5 F0, and with 0.1 for
    // mA/cm2 that is 0.05 F0. The interface adds another 0.05 F0.
    EXPECT_NEAR(b.RLR[3], b.JL + 0.05 * 2.0 * 0.5 * F0, 1e-12 * F0);
    EXPECT_NEAR(b.RLR[4], b.RLR[3] + b.IFR[0], 1e-12 * F0);
    // Summed from the right the order is reversed, so the jump appears on going from point 4 to
    // point 3.
    EXPECT_NEAR(b.RRL[3], b.RRL[4] + b.IFR[0], 1e-12 * F0);

    std::vector<std::pair<int, std::string>> got;
    const ScriptVectorFunction collect = [&got](int index, const std::vector<double>&, const std::string& name) {
        got.push_back({index, name});
    };
    // The code is 1501: profile 14 is asked as ordinate, profile 0 as abscissa. The callback
    // receives the abscissa first.
    eb_naar_file(100 + 100 * 14 + 10 * 0 + 1, 0, &f.cv, nullptr, collect);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(0, std::string("position (\xB5m)")));
    EXPECT_EQ(got[1], std::make_pair(1, std::string("n (1/cm3)")));
    std::vector<double> a, c;
    ASSERT_TRUE(BandProfileByCode(b, 26, a));
    ASSERT_TRUE(BandProfileByCode(b, 27, c));
    EXPECT_EQ(a, c);
    EXPECT_FALSE(BandProfileByCode(b, 29, a));

    PopupCapture popups;
    // Emptied so that the check below proves the refused request handed over nothing.
    got.clear();
    // The tens of 160 ask for abscissa 6, one past the last that is allowed.
    eb_naar_file(160, 0, &f.cv, nullptr, collect);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Error in eb_naar_file(SCRIPTGET)");
    EXPECT_EQ(popups.shown[0].message, "scriptvector 6 is asked as abscissa (should be in [0,5]");
    EXPECT_TRUE(got.empty());

    // recording mode without a recording is reported, never dereferenced
    popups.shown.clear();
    EXPECT_EQ(eb_naar_file(WRITER_MODE_RECORD, -1, &f.cv, nullptr), -1);
    EXPECT_EQ(popups.shown.size(), 1u);
}

TEST_F(EBFile, HeadFormFollowsTheSweepsOfTheActionPanel) {
    DataListElement e;
    e.simulationnumber = 12;
    pointer_naar_eerste = pointer_naar_huidige = &e;
    LastWorkPointSimulationDate = "5-3-2026 at 9:7:2";
    auto text = WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); });
    EXPECT_NE(text.find("Workpoint calculation: \t5-3-2026 at 9:7:2\n"), std::string::npos);
    EXPECT_EQ(text.find("Single shot simulation"), std::string::npos);
    // One sweep switched on is enough to change the head from the working point form, with its own
    // date, to the form with the simulation number.
    actie.sweep[SWEEP_IV].on = 1;
    text = WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); });
    EXPECT_NE(text.find("Single shot simulation #\t12\n"), std::string::npos);
    actie = ActionSweeps{};
    // The element is a local variable, so the global pointers must let go of it before the test
    // returns.
    pointer_naar_eerste = pointer_naar_huidige = nullptr;

    // In the file the currents carry the device's current sign; handed over they do not.
    f.SetLinearElectrons(0.5);
    zonnecel.currentSign = -1;
    const auto rows = Rows(WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); }));
    ASSERT_FALSE(rows.empty());
    // Column 13 is the electron current: negative in the file through the sign -1, while
    // ebCurrents keeps the positive value.
    EXPECT_LT(rows[0][13], 0.0);
    EXPECT_GT(ebCurrents.j_n[0], 0.0);
    zonnecel.currentSign = 1;
}
