// What the result files say is what was computed: a value that could not be computed is marked and
// reported, never printed as a number; the solar-cell summary and the head agree with the curve and
// with what the efficiency was computed from; a generation file the program writes it reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../measure/sweep_fixture.h"
#include "../solver/shipped_cdte.h"
#include "cv_fixture.h"
#include "model/actionsweeps.h"
#include "measure/pointcurrents.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "results/currents.h"
#include "results/ebfile.h"
#include "results/genfiles.h"
#include "results/resultout.h"
#include "results/sweepfiles.h"
#include "results_test_util.h"
#include "solver/calcvars.h"
#include "solver/remesh.h"

using namespace results_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The number after "<label>\t" on the line that begins with the label.
double Labelled(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines)
        if (l.rfind(label + "\t", 0) == 0) return std::atof(l.c_str() + label.size() + 1);
    ADD_FAILURE() << "no line " << label;
    return kNaN;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The marker takes the width a number would have, so no column moves; finite values are written
// exactly as before.
TEST(NotComputedValue, TakesTheFieldOfTheNumberAndIsCounted) {
    struct Case {
        const char* item;
        double value;
        const char* expected;
    } cases[] = {
        {"%f[w16p8e2]", -2.5e-3, " -2.50000000e-03"}, {"%f[w16p8e2]", kNaN, "             NaN"},
        {"%f[w16p8e2]", kInf, "             NaN"},    {"%f[w16p8e2]", -kInf, "             NaN"},
        {"%f[w10p4]", -7.0, "   -7.0000"},            {"%f[w10p4]", kNaN, "       NaN"},
        {"%f[e2]", -kInf, "NaN"},
    };
    for (const Case& c : cases) {
        const int before = ResultNotComputedCount();
        EXPECT_EQ(ResultNumber(c.item, c.value), c.expected) << c.item << " " << c.value;
        EXPECT_EQ(ResultNotComputedCount() - before, std::isfinite(c.value) ? 0 : 1);
    }
}

class NotComputedInFiles : public ::testing::Test {
protected:
    std::string dir;
    StateFixture f;
    std::unique_ptr<CalculationVariables> saved = std::make_unique<CalculationVariables>();
    int savedMode = 0;
    void SetUp() override {
        dir = TempDir("integrity");
        VERSION = "V";
        SetSystemClock(FixedTime);
        savedMode = ErrorMessageMode;
        ErrorMessageMode = ERROR_MODE_SCREEN;
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        actie = ActionSweeps{};
        zonnecel.currentSign = 1;
        *saved = currentCalcVars;
    }
    void TearDown() override {
        currentCalcVars = *saved;
        ErrorMessageMode = savedMode;
        SetSystemClock({});
    }
    std::vector<std::vector<std::string>> BulkRows(const std::string& text) {
        std::vector<std::vector<std::string>> rows;
        const auto lines = Lines(text);
        std::size_t k = 0;
        while (k < lines.size() && lines[k].rfind("   i\t", 0) != 0) ++k;
        for (k += 2; k < lines.size() && !lines[k].empty(); ++k) rows.push_back(Split(lines[k]));
        return rows;
    }
};

// A recombination rate that is not a number at one point spoils that point's rate and every
// cumulative recombination summed over it: each such cell is marked in its own column, the rows
// keep their fields and widths, and the writer reports how many there are.
TEST_F(NotComputedInFiles, EnergyBandRowsKeepTheirColumnsAndTheWriterReports) {
    for (int i = 0; i < StateFixture::N; ++i) f.cv.rec_total.R[i] = 1.0;
    f.cv.rec_total.R[2] = kNaN;
    PopupCapture popups;
    const std::string text =
        WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); });
    const auto rows = BulkRows(text);
    ASSERT_EQ(rows.size(), 7u);
    int marked = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 23u);
        for (std::size_t c = 0; c < r.size(); ++c) {
            EXPECT_EQ(r[c].size(), rows[0][c].size()) << "row " << r[0] << " column " << c;
            if (Trim(r[c]) == "NaN") ++marked;
        }
    }
    EXPECT_EQ(Trim(rows[2][19]), "NaN");      // the rate itself
    EXPECT_NE(Trim(rows[1][19]), "NaN");
    EXPECT_EQ(Trim(rows[3][21]), "NaN");      // summed from the left over point 2
    EXPECT_NE(Trim(rows[1][21]), "NaN");
    EXPECT_EQ(Trim(rows[1][22]), "NaN");      // summed from the right over point 2
    EXPECT_NE(Trim(rows[3][22]), "NaN");
    EXPECT_EQ(Count(text, "nan") + Count(text, "inf"), 0);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Function Save or Show Energy Bands");
    EXPECT_NE(popups.shown[0].message.find(std::to_string(marked) + " values could not be computed"),
              std::string::npos)
        << popups.shown[0].message;
}

// A generation file with a value that could not be computed stays a file the program reads: the
// marked row is passed over, every other row keeps its position and value.
TEST_F(NotComputedInFiles, TheProgramsReaderPassesOverAMarkedRowOfAGenerationFile) {
    f.SetUniformGeneration(1e-6);
    f.gp.totalGeneration[2] = kNaN;
    currentCalcVars = f.cv;
    PopupCapture popups;
    const std::string path = dir + "/g.gen";
    const int h = OpenFile(path, FileAccess::Write);
    gen_naar_file(0, PANEL_GENERATION_SAVEPROFILES, EVENT_COMMIT, nullptr, -2, h);
    CloseFile(h);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_NE(popups.shown[0].message.find("1 value could not be computed"), std::string::npos);

    WorkPoint w;
    w.generationFile = path;
    w.attenuation = 100.0;
    std::vector<double> x, g;
    int n = 0;
    ASSERT_EQ(GetGenerationFromFile(w, x, g, n), 0);
    ASSERT_EQ(n, StateFixture::N - 1);
    for (int k = 0, i = 0; i < StateFixture::N; ++i) {
        if (i == 2) continue;
        const double G = 1e-6 * f.cp.scales.density[i < 4 ? 0 : 1] * 1e-3 / 1e-12;   // m^-3 s^-1
        EXPECT_NEAR(x[k], f.cv.mesh.x_m[i], 1e-12) << i;
        EXPECT_NEAR(g[k], G, 1e-6 * G) << i;
        ++k;
    }
    EXPECT_EQ(popups.shown.size(), 1u);   // read without a complaint
}

// A state whose solve failed holds an iterate, not a solution; its energy-band file says so.
TEST_F(NotComputedInFiles, EnergyBandFileOfAFailedStateSaysItDidNotConverge) {
    for (int failed : {0, 1}) {
        f.cv.iter_total = failed ? -1 : 12;
        const auto lines = Lines(
            WriteThroughHandle(dir, [&](int h) { eb_naar_file(WRITER_MODE_HANDLE, h, &f.cv, nullptr); }));
        const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("Band diagramme at actual bias voltage\t", 0) == 0;
        });
        ASSERT_NE(at, lines.end());
        ASSERT_LT(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), failed ? std::string(RESULT_NOT_CONVERGED_LINE) : std::string()) << failed;
    }
}

namespace {

// An ideal diode under light, J = J0 (exp(V / Vt) - 1) - JL (mA/cm2), in the internal convention:
// generating between 0 and Voc, where V > 0 and J < 0.
struct IdealDiode {
    double J0 = 1e-8, JL = 20.0, Vt = 0.025852;
    double J(double V) const { return J0 * std::expm1(V / Vt) - JL; }
    double Voc() const { return Vt * std::log1p(JL / J0); }
    // The maximum of -V J: exp(x) (1 + x) = 1 + JL / J0 with x = V / Vt, by bisection.
    double Vmpp() const {
        double lo = 0.0, hi = 60.0;
        for (int i = 0; i < 200; ++i) {
            const double m = 0.5 * (lo + hi);
            (std::exp(m) * (1.0 + m) < 1.0 + JL / J0 ? lo : hi) = m;
        }
        return Vt * 0.5 * (lo + hi);
    }
};

class SummaryOfTheCurve : public sweep_test::SweepGlobals {
protected:
    std::string dir;
    SweepCurrents s;
    void SetUp() override {
        SweepGlobals::SetUp();
        dir = TempDir("summary");
        VERSION = "V";
        actie = ActionSweeps{};
        actie.sweep[SWEEP_IV].on = 1;
    }
    void TearDown() override {
        actie = ActionSweeps{};
        SweepGlobals::TearDown();
    }
    // Stores n points (V_i, J_i) of the internal convention as a sweep hands them over.
    void Store(const std::vector<double>& V, const std::vector<double>& J, double ideal) {
        const int n = static_cast<int>(V.size());
        DataListElement& e = NewElement();
        e.actions.sweep[SWEEP_IV].pointsRequested = e.actions.sweep[SWEEP_IV].pointsComputed = n;
        AllocateSweepCurrents(s, n);
        for (int i = 0; i < n; ++i) {
            s.v_cell[i] = s.v_as[i] = V[i];
            s.dcstroom[i] = J[i];
        }
        StoreIVCurve(s, n, n, ideal);
    }
    std::vector<std::string> File() {
        return Lines(WriteThroughHandle(dir, [](int h) { iv_naar_file(WRITER_MODE_HANDLE, h); }));
    }
};

}  // namespace

// Voc and Jsc are printed as magnitudes; the maximum-power point is printed the same way, whatever
// quadrant the device's orientation and its voltage and current references put the generating part
// of the curve in. The ideal diode's maximum-power point is known: the printed one is it.
TEST_F(SummaryOfTheCurve, MaximumPowerPointIsPrintedLikeVocAndJscForEveryOrientation) {
    const IdealDiode d;
    struct Case {
        int voltageSign, currentSign;
        bool mirrored;   // the device's generating quadrant is V < 0, J > 0 internally
    } cases[] = {{1, 1, false}, {1, 1, true}, {-1, 1, false}, {-1, -1, true}, {1, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.voltageSign << " " << c.currentSign << " " << c.mirrored);
        zonnecel.voltageSign = c.voltageSign;
        zonnecel.currentSign = c.currentSign;
        std::vector<double> V, J;
        for (int i = 0; i <= 60; ++i) {
            const double v = 0.01 * i;
            V.push_back(c.mirrored ? -v : v);
            J.push_back(c.mirrored ? -d.J(v) : d.J(v));
        }
        ClearDataList();
        Store(V, J, 0.0);
        const auto lines = File();
        const double Voc = Labelled(lines, "Voc ="), Jsc = Labelled(lines, "Jsc =");
        const double FF = Labelled(lines, "FF =");
        const double Vm = Labelled(lines, "V_MPP ="), Jm = Labelled(lines, "J_MPP =");
        EXPECT_NEAR(Voc, d.Voc(), 5e-4);
        EXPECT_NEAR(Jsc, d.JL, 1e-6);
        // The exponential refinement is exact for the diode, to its bisection (h / 1024).
        EXPECT_NEAR(Vm, d.Vmpp(), 0.01 / 1024);
        EXPECT_NEAR(Jm, -d.J(d.Vmpp()), 1e-2);
        EXPECT_GT(Vm, 0.0);
        EXPECT_LT(Vm, Voc);
        EXPECT_GT(Jm, 0.0);
        EXPECT_LT(Jm, Jsc);
        EXPECT_NEAR(Vm * Jm, 0.01 * FF * Voc * Jsc, 1e-4 * Vm * Jm);
    }
}

// With the generation from a file, the head's ideal light current and the one the collection
// efficiency divides by are the same number: that of the generation the calculation put on its
// mesh (before the attenuation filter), not the file's own integral on the panel. After the filter
// it is the generation current of every point of the curve.
TEST_F(SummaryOfTheCurve, HeadAndCollectionEfficiencyShareTheIdealLightCurrentOfTheSolvedMesh) {
    wp.generationFromFile = 1;
    wp.attenuation = 50.0;
    wp.genFilePower = 61.5;   // the panel's integral over the file's own rows
    const double generated = 30.13;   // mA/cm2: the attenuated generation on the solved mesh
    const IdealDiode d;
    std::vector<double> V, J;
    for (int i = 0; i <= 60; ++i) {
        V.push_back(0.01 * i);
        J.push_back(d.J(0.01 * i));
    }
    Store(V, J, generated);
    const auto lines = File();
    const double ideal = Labelled(lines, "Ideal light current from optical generation");
    const double attenuated = Labelled(lines, "Ideal light current after attenuation");
    const double collection = Labelled(lines, "collection efficiency =");
    const double Jsc = Labelled(lines, "Jsc =");
    EXPECT_NEAR(ideal, generated / 0.5, 1e-4);
    EXPECT_NEAR(attenuated, generated, 1e-4);
    EXPECT_NEAR(collection, 100.0 * Jsc / (0.01 * wp.attenuation * ideal), 1e-4);
    // The generation column of the table is the current generated after the filter.
    const auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("    v(V)", 0) == 0; });
    ASSERT_LT(head + 2, lines.end());
    EXPECT_NEAR(std::atof(Split(*(head + 2))[3].c_str()), generated, 1e-6);
}

// The generation file the program writes (the script's "save result.VORNAgenerationfile") is read
// back by the program: on the same mesh every box generates what the program's optics' box absorbs,
// to the rounding of the written digits, with the steps of the profile at the interfaces; and a
// re-meshing with it takes it without a complaint.
TEST(GenerationFileRoundTrip, TheShippedCellsProfileComesBackOnItsMesh) {
    const std::string dir = TempDir("roundtrip");
    shippedcdte::Parameters p;
    auto gp = std::make_unique<GenerationParameters>();
    auto cv = std::make_unique<CalculationVariables>();
    ASSERT_TRUE(shippedcdte::load(p, *gp));
    CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
    shippedcdte::illuminate(*cv, *gp);
    const Mesh& m = cv->mesh;
    const int N = m.n_points, layers = p.set3->number_of_layers;
    ASSERT_GE(layers, 2);
    const std::vector<double> G(gp->totalGeneration.begin(), gp->totalGeneration.begin() + N);
    ASSERT_EQ(gp->boxGenerationPoints, N);
    const std::vector<double> boxes(gp->boxGeneration.begin(), gp->boxGeneration.begin() + N);
    // The file's ideal light current is that of the photons the boxes absorb.
    const double ideal = IdealLightCurrentOfState(*cv);
    // Generation steps at an interface: the written file has two different values at one position.
    ASSERT_NE(G[m.last_point[0]] / p.set3->scales.density[0], G[m.first_point[1]] / p.set3->scales.density[1]);

    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    PopupCapture popups;
    auto savedState = std::make_unique<CalculationVariables>();
    *savedState = currentCalcVars;
    CopyCalculationVariables(currentCalcVars, *cv);
    DataListElement element;
    element.workpoint = p.set3->settings.workPoint;
    pointer_naar_eerste = pointer_naar_huidige = &element;
    const std::string path = dir + "/cdte.gen";
    const int h = OpenFile(path, FileAccess::Write);
    WriteLine(h, "VORNA generation file produced by a VORNA script");
    gen_naar_file(0, PANEL_GENERATION_SAVEPROFILES, EVENT_COMMIT, nullptr, -2, h);
    CloseFile(h);
    pointer_naar_eerste = pointer_naar_huidige = nullptr;
    currentCalcVars = *savedState;

    WorkPoint& w = p.set3->settings.workPoint;
    w.generationFromFile = 1;
    w.generationFile = path;
    w.attenuation = 100.0;
    auto read = std::make_unique<GenerationParameters>(*gp);
    read->totalGeneration.fill(0.0);
    ASSERT_EQ(bereken_generatie_uit_file(*cv, *read), 1);
    EXPECT_EQ(read->boxGenerationPoints, 0);
    std::array<double, MAX_MESH_POINTS> scratch{};
    const double* taken = RowGeneration(*cv, *read, scratch);
    for (int L = 0; L < layers; ++L)
        for (int k = m.first_point[L]; k <= m.last_point[L]; ++k) {
            // Seven significant digits of the rates, of this box's and of its neighbours'.
            double size = std::fabs(boxes[k]);
            if (k > m.first_point[L]) size = std::max(size, std::fabs(boxes[k - 1]));
            if (k < m.last_point[L]) size = std::max(size, std::fabs(boxes[k + 1]));
            EXPECT_NEAR(taken[k], boxes[k], 2e-6 * size) << "layer " << L << " point " << k;
        }
    cv->gp = read.get();
    EXPECT_NEAR(IdealLightCurrentOfState(*cv), ideal, 1e-5 * ideal);
    EXPECT_TRUE(popups.shown.empty()) << popups.shown[0].message;

    // A re-mesh reads the file again for its new mesh.
    ASSERT_TRUE(equilibrium(*cv).converged());
    EXPECT_EQ(RecalculateIntervals(*cv), 1);
    EXPECT_TRUE(popups.shown.empty());
    ErrorMessageMode = savedMode;
}
