// The source of a clicked curve on the sweep and list graphs, and the clicked point as the graph shows
// it: simulated curves before measured ones, the display forms of the I-V and QE graphs, the batch and
// recording texts, and clicks beyond the end of a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "results/findcurvedata.h"

using namespace display_test;

namespace {

// The measured curve the hooks hand out: one I-V measurement with plot handle 900.
struct FakeMeasurement {
    // The four arrays have equal length, so one point index picks a matching voltage, current,
    // depletion width and density. Find hands out pointers to them; being static, they stay valid
    // after it returns.
    static inline std::vector<double> V{-0.1, 0.0, 0.5}, J{-20.0, -19.0, 5.0}, W{0.5, 0.6, 0.7}, N{1e15, 2e15, 3e15};
    static inline int kind = MEASURED_IV;
    static inline int plot = 900;
    // Answers when both the kind and the plot handle match, and otherwise leaves the output
    // untouched. For MEASURED_CV it swaps in the doping axes (W, N) and passes V as the extra
    // column, which the point text then quotes as a voltage.
    static bool Find(int k, int, int, int p, MeasuredCurve* out) {
        if (k != kind || p != plot) return false;
        // Zero-based: index 1 appears in the curve text as "Measurement 2".
        out->index = 1;
        out->path = "/data/measured/cell A.iv";
        out->points = 3;
        if (kind == MEASURED_CV) {
            out->x = &W;
            out->y = &N;
            out->extra = &V;
        } else {
            out->x = &V;
            out->y = &J;
        }
        out->Jsc = 19.0;
        out->Jsc_determined = 1;
        return true;
    }
};

class FindCurve : public DisplayPanels {
protected:
    std::string curve, point;
    // Runs the lookup with the fixed axis names x and y. Both strings are emptied first, so text
    // found in them afterwards comes from this call and an empty string after a failed lookup
    // means nothing was written.
    int Find(int panel, int graph, int plot, int p) {
        curve.clear();
        point.clear();
        return FindCurveData(panel, graph, plot, p, curve, "x", "y", point);
    }
    // Adds a list element whose I-V curve carries the given plot handle. Batch, fit and recording
    // fields stay at their defaults, which is why such an element is classed as a single shot
    // until a test fills them in.
    DataListElement& IVElement(int number, int plot) {
        DataListElement& e = AddElement(number);
        e.iv_as = {-0.1, 0.0, 0.5, 0.8};
        e.ivcurrent = {-25.0, -24.0, -10.0, 30.0};
        // Slot 2 is where the lookup expects the handle of the J(V) curve; the arrays above are
        // found through it.
        e.plothandles[2] = plot;
        e.timestamp = "5-3-2026 at 9:07:02";
        e.deffilename = "cell.def";
        return e;
    }
};

TEST_F(FindCurve, SingleShotSimulationIsDescribedWithItsPoint) {
    IVElement(4, 300);
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 300, 2), CURVE_SINGLE_SHOT);
    EXPECT_EQ(curve, "Single shot simulation # 4\n5-3-2026 at 9:07:02\nDefinition file: cell.def");
    // Index 2 counts from zero, so the point is the third entry, (0.5, -10.0).
    EXPECT_EQ(point, "point # 2\n   5.0000e-01 x\n  -1.0000e+01 y");
}

TEST_F(FindCurve, SimulatedCurveIsFoundBeforeAMeasuredOneWithTheSameHandle) {
    curveSourceHooks.findMeasured = FakeMeasurement::Find;
    FakeMeasurement::kind = MEASURED_IV;
    IVElement(1, 900);
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 900, 0), CURVE_SINGLE_SHOT);
    // Moving the simulated curve to handle 301 leaves the measurement as the sole owner of 900, so
    // the same click now falls through to it.
    elements.front()->plothandles[2] = 301;
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 900, 0), CURVE_MEASURED);
    // The comparison stops at the date line, whose content is not checked here. It does show that
    // the folder is stripped from the path.
    EXPECT_EQ(curve.substr(0, curve.find("\ndate: ")), "Measurement 2\nfile: cell A.iv");
    // No measurement registered: not found, no text.
    curveSourceHooks.findMeasured = nullptr;
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 900, 0), CURVE_NOT_FOUND);
    EXPECT_EQ(curve, "");
    EXPECT_EQ(point, "");
}

// One display mode with the expected point; determined tells whether Jsc is known, which the
// normalised and shifted modes depend on.
struct ModeCase {
    const char* name;
    int mode;
    int determined;
    double x, y;
};

// With Jsc = 24 and a stored current of -25, mode 0 shows -25, mode 1 shows -25/24 = -1.0417 and
// mode 2 shows -25 + 24 = -1. When Jsc is not determined, modes 1 and 2 read zero for both x and y
// instead of using the 24 that is still stored.
TEST_F(FindCurve, IVPointFollowsTheCurrentDisplayMode) {
    const ModeCase cases[] = {
        {"J", 0, 1, -0.1, -25.0},          {"J/Jsc", 1, 1, -0.1, -25.0 / 24.0},
        {"J+Jsc", 2, 1, -0.1, -1.0},       {"J/Jsc, Jsc unknown", 1, 0, 0.0, 0.0},
        {"J+Jsc, Jsc unknown", 2, 0, 0.0, 0.0},
    };
    DataListElement& e = IVElement(1, 300);
    e.solarcell.Jsc = 24.0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        e.solarcell.Jsc_determined = c.determined;
        SetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, c.mode);
        ASSERT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 300, 0), CURVE_SINGLE_SHOT);
        // The point lines hold x and y in the 13-wide exponent form.
        double x = 0, y = 0;
        // The %lf conversion skips the padding of the wide number fields, so the check doesn't
        // depend on the exact spacing. A result of 2 proves that both numbers were read before
        // they are compared.
        ASSERT_EQ(std::sscanf(point.c_str(), "point # 0\n%lf x\n%lf y", &x, &y), 2) << point;
        // The text has four decimals in the mantissa, so a relative tolerance is needed; the added
        // 1 keeps it above zero for the cases that expect 0.
        EXPECT_NEAR(x, c.x, 1e-4 * (1 + std::fabs(c.x)));
        EXPECT_NEAR(y, c.y, 1e-4 * (1 + std::fabs(c.y)));
    }
}

// The stored units differ per array: ivifr is divided by 10 for the graph, so 20 A/m2 at index 1
// reads 2 mA/cm2, while TotalGen is already in mA/cm2 and its 27 is shown unchanged.
TEST_F(FindCurve, RecombinationCurvesShowTheGraphsUnits) {
    DataListElement& e = IVElement(1, 300);
    e.rec_v_as = {0.0, 0.1};
    e.ivifr = {0.0, 20.0};   // A/m2
    e.TotalGen = {27.0, 27.0};   // mA/cm2
    // This count, not the array size alone, belongs to the recombination curves and has to agree
    // with the arrays filled above.
    e.nrecpoints = 2;
    // Slot 6 leads to the interface recombination curve and slot 8 to the total generation, as the
    // two lookups below show.
    e.recplothandles[6] = 410;
    e.recplothandles[8] = 411;
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, 410, 1), CURVE_RECOMBINATION);
    EXPECT_EQ(curve, "interface recombination current (all interfaces):\nJrec,IF (V)");
    EXPECT_EQ(point, "point # 1\n   1.0000e-01 x\n   2.0000e+00 y");
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, 411, 0), CURVE_RECOMBINATION);
    EXPECT_EQ(point, "point # 0\n   0.0000e+00 x\n   2.7000e+01 y");
    // Beyond the recombination points nothing is read from outside the arrays.
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, 410, 1999), CURVE_RECOMBINATION);
    // The curve is still identified and the requested index is echoed; just the coordinates fall
    // back to zero.
    EXPECT_EQ(point, "point # 1999\n   0.0000e+00 x\n   0.0000e+00 y");
}

TEST_F(FindCurve, PointBeyondTheCurveReadsZeroAndAnElementWithoutArraysIsSafe) {
    DataListElement& e = AddElement(2);
    e.plothandles[12] = 500;   // C(V) drawn, arrays empty
    EXPECT_EQ(Find(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, 500, 7), CURVE_SINGLE_SHOT);
    EXPECT_EQ(point, "point # 7\n   0.0000e+00 x\n   0.0000e+00 y");
}

// Point 0 has wavelength 400, photon energy 3.1 and QE 40. Mode 6 gives 40/80 = 0.5, mode 5 gives
// 40/100 = 0.4 and mode 2 gives 0.01 * 3.1 * 40 = 1.24. Abscissa 1 puts the wavelength on x,
// abscissa 0 the photon energy.
TEST_F(FindCurve, QEPointFollowsModeAndAbscissa) {
    DataListElement& e = AddElement(3);
    e.qe_as = {400, 500, 600};
    e.hv_as = {3.1, 2.48, 2.066};
    e.qe = {40, 80, 60};
    e.actions.sweep[SWEEP_QE].pointsComputed = 3;
    e.plothandles[20] = 600;
    struct Case {
        int mode, abscissa;
        double x, y;
    } cases[] = {
        {6, 1, 400, 0.5},            // normalised to the largest QE (80)
        {5, 0, 3.1, 0.4},            // fraction against photon energy
        {2, 1, 400, 0.01 * 3.1 * 40},   // hv x QE uses the photon energy whatever the abscissa
        {7, 1, 400, 40},             // derivatives show the stored QE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetCtrlVal(PanelHandle(PanelId::qe), PANEL_QE_QUANTITY, c.mode);
        SetCtrlVal(PanelHandle(PanelId::qe), PANEL_QE_ABSCISSA, c.abscissa);
        ASSERT_EQ(Find(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, 600, 0), CURVE_SINGLE_SHOT);
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(point.c_str(), "point # 0\n%lf x\n%lf y", &x, &y), 2) << point;
        // A purely relative tolerance works here because none of the expected values is zero.
        EXPECT_NEAR(x, c.x, 1e-4 * c.x);
        EXPECT_NEAR(y, c.y, 1e-4 * c.y);
    }
}

// Index 2 takes one entry from three arrays: W = 0.7 on x, N = 3e15 on y and V = 0.5 in the
// heading.
TEST_F(FindCurve, MeasuredDopingPointShowsItsVoltage) {
    curveSourceHooks.findMeasured = FakeMeasurement::Find;
    FakeMeasurement::kind = MEASURED_CV;
    EXPECT_EQ(Find(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, 900, 2), CURVE_MEASURED);
    EXPECT_EQ(point, "point # 2 (at V = 0.500000 Volt)\n   7.0000e-01 x\n   3.0000e+15 y");
    // The kind is static and outlives the test, so it is put back to the I-V value.
    FakeMeasurement::kind = MEASURED_IV;
}

TEST_F(FindCurve, SimulatedNyquistPointShowsItsFrequency) {
    DataListElement& e = AddElement(1);
    e.cf_as = {1e3, 1e4};
    e.cfZre = {10.0, 5.0};
    e.cfZim = {-3.0, -2.0};
    e.plothandles[19] = 700;
    EXPECT_EQ(Find(PanelHandle(PanelId::cf), PANEL_CF_NYQUISTGRAPH, 700, 1), CURVE_SINGLE_SHOT);
    // A Nyquist plot has no frequency axis, so the frequency of the point (cf_as[1] = 1e4) is
    // added as a third line.
    EXPECT_EQ(point, "point # 1:    5.0000e+00 x\n                   -2.0000e+00 y\n                    1.0000e+04 f (Hz)");
}

// The two counters differ in base: batchstep 4 is printed as stored, "step 4/10", while fitstep
// counts from zero and 0 is printed as "step 1/25". The batch text also has a separator line
// before the definition file, and neither text shows the timestamp.
TEST_F(FindCurve, BatchAndFitStepsAreToldApart) {
    DataListElement& batch = IVElement(7, 300);
    batch.nbp = 2;
    batch.batchstep = 4;
    batch.batchsteps = 10;
    batch.batchparastrings[0] = "absorber (L2)>>thickness[um]:\t 2.500e+00";
    batch.batchparastrings[1] = "temperature[K]:\t 3.000e+02";
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 300, 0), CURVE_BATCH_STEP);
    EXPECT_EQ(curve, "Batch simulation 7: 2 param., step 4/10\nabsorber (L2)>>thickness[um]:\t 2.500e+00\n"
                     "temperature[K]:\t 3.000e+02\n---\nDefinition file: cell.def");
    DataListElement& fit = IVElement(8, 301);
    fit.nfitpara = 1;
    fit.fitstep = 0;
    fit.fitsteps = 25;
    fit.fitparastrings[0] = "absorber>>NA[/cm3]:\t 1.000e+15";
    EXPECT_EQ(Find(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, 301, 0), CURVE_FIT_STEP);
    EXPECT_EQ(curve, "Curve fitting 8: 1 param., step 1/25\nabsorber>>NA[/cm3]:\t 1.000e+15\nDefinition file: cell.def");
}

// A recording over two batch rows, drawn against row 0.
struct Recording {
    static inline int abscissa = 0;
    static inline int row1Simultaneous = 0;
    static int Abscissa() { return abscissa; }
    // Row 0 reports 0 although its value varies too: it is the abscissa itself, and the text marks
    // it on that ground.
    static int Simultaneous(int row) { return row == 1 ? row1Simultaneous : 0; }
};

TEST_F(FindCurve, RecordingTextMarksTheRowsThatVaryAlongTheAbscissa) {
    curveSourceHooks.recordingAbscissa = Recording::Abscissa;
    curveSourceHooks.recordingRowSimultaneous = Recording::Simultaneous;
    DataListElement& e = AddElement(5);
    e.nbp = 2;
    e.batchsteps = 6;
    // Gives the "3 steps of 6" in the text: recorded points against the steps of the whole batch.
    e.recordpoints = 3;
    e.recordas = {1, 2, 3};
    e.recordplot = {0.7, 0.8, 0.9};
    e.deffilename = "cell.def";
    e.batchparastrings[0] = "temperature[K]:\t 3.000e+02";
    e.batchparastrings[1] = "absorber>>NA[/cm3]:\t 1.000e+15";
    e.plothandles[1] = 800;
    Recording::abscissa = 0;
    Recording::row1Simultaneous = 1;
    EXPECT_EQ(Find(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, 800, 1), CURVE_RECORDING);
    EXPECT_EQ(curve, "Batch simulation 5: 2 param., 3 steps of 6\ntemperature[K]: several values\n"
                     "absorber>>NA[/cm3]: several values\n---\nDefinition file: cell.def");
    // Row 1 no longer moves with the abscissa, so its stored value string is printed in place of
    // "several values".
    Recording::row1Simultaneous = 0;
    Find(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, 800, 1);
    EXPECT_EQ(curve, "Batch simulation 5: 2 param., 3 steps of 6\ntemperature[K]: several values\n"
                     "absorber>>NA[/cm3]:\t 1.000e+15\n---\nDefinition file: cell.def");
    // Against position the curve is its own simulation's.
    Recording::abscissa = -2;
    EXPECT_EQ(Find(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH, 800, 1), CURVE_BATCH_STEP);
}

TEST_F(FindCurve, CurveFitPointGivesTheUnitsOfItsAxisNames) {
    // The hook lambda captures nothing, so it can use these vectors because they are static.
    static std::vector<double> x{0.1, 0.2}, y{-20.0, -19.5};
    curveSourceHooks.findFitCurve = [](int plot, ListedCurve* out) {
        if (plot != 55) return false;
        out->points = 2;
        out->x = &x;
        out->y = &y;
        out->xname = "V";
        out->yname = "J";
        return true;
    };
    std::string c, p;
    // Called directly because the helper's axis names are fixed. The unit comes from the brackets:
    // "voltage [Volt]" gives "(Volt)", while "current" has none and leaves an empty unit after the
    // number, hence the trailing space in the expected text.
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_RESULTSGRAPH, 55, 1, c, "voltage [Volt]",
                            "current", p),
              CURVE_FIT_DATA);
    EXPECT_EQ(c, "curvefitting data:\nx-data: V\ny-data: J");
    EXPECT_EQ(p, "point # 1\n   2.0000e-01 (Volt)\n  -1.9500e+01 ");
    // Handle 56 is refused by the hook, so this source ends as not found too.
    EXPECT_EQ(FindCurveData(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_RESULTSGRAPH, 56, 1, c, "", "", p),
              CURVE_NOT_FOUND);
}

// The brackets are turned into parentheses. A bracket that isn't closed, or none at all, gives an
// empty string, and a second pair is ignored.
TEST(UnitFromParameterNameTest, TakesTheFirstBracketedText) {
    EXPECT_EQ(UnitFromParameterName("absorber>>NA[/cm3]"), "(/cm3)");
    EXPECT_EQ(UnitFromParameterName("a[b"), "");
    EXPECT_EQ(UnitFromParameterName("plain"), "");
    EXPECT_EQ(UnitFromParameterName("x[V] y[A]"), "(V)");
}

}  // namespace
