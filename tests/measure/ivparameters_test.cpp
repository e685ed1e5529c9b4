// Solar-cell parameters against curves whose answers are known in closed form: the ideal diode,
// a straight-line (ohmic) characteristic, and small hand-made curves for the edge rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <cmath>
#include <string>
#include <vector>

#include "app/panels.h"
#include "measure/ivparameters.h"
#include "model/datalist.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "model/globals.h"
#include "results/ivparameters_panel.h"

namespace {

// The ideal diode J = J0 (exp(V/Vt) - 1) - Jsc (mA/cm2) and its exact parameters.
struct IdealDiode {
    double J0 = 1e-9;
    double Jsc = 30.0;
    double Vt = 0.025852;
    double J(double V) const { return J0 * std::expm1(V / Vt) - Jsc; }
    double Voc() const { return Vt * std::log1p(Jsc / J0); }
    // d(VJ)/dV = 0: J0 e^(V/Vt) (1 + V/Vt) = J0 + Jsc, by Newton's method.
    double Vmpp() const {
        double V = Voc() - 3 * Vt;
        for (int i = 0; i < 100; ++i) {
            const double e = std::exp(V / Vt);
            const double f = J0 * e * (1 + V / Vt) - (J0 + Jsc);
            const double df = J0 * e * (2 + V / Vt) / Vt;
            V -= f / df;
        }
        return V;
    }
    double Pmax() const { return -Vmpp() * J(Vmpp()); }
    void Sample(double from, double step, int n, std::vector<double>& V, std::vector<double>& Jv) const {
        V.resize(n);
        Jv.resize(n);
        for (int i = 0; i < n; ++i) {
            V[i] = from + i * step;
            Jv[i] = J(V[i]);
        }
    }
};

// Ten bisection steps over one grid interval.
double BisectionTolerance(double step) { return step / 1024.0; }

IVEvaluationConditions Lit(double powerWm2 = 1000.0) {
    IVEvaluationConditions c;
    c.incidentPower = powerWm2;
    return c;
}

// Grids of the ideal-diode check: the grid step, and how close the quadratic interpolation of
// Voc comes on that grid (within the bisection tolerance on a fine grid, a third-order error in
// the step on coarse ones).
struct DiodeGrid {
    const char* name;
    double step;
    double vocTolerance;
};
void PrintTo(const DiodeGrid& g, std::ostream* os) { *os << g.name; }

class IdealDiodeCurve : public ::testing::TestWithParam<DiodeGrid> {};

TEST_P(IdealDiodeCurve, MatchesClosedForm) {
    const IdealDiode d;
    const double step = GetParam().step;
    const int n = static_cast<int>(1.0 / step) + 1;  // -0.2 V to about 0.8 V
    std::vector<double> V, J;
    d.Sample(-0.2, step, n, V, J);
    SolarCellParameters r;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), n, Lit(), r), 1);
    EXPECT_EQ(r.Voc_determined, 1);
    EXPECT_EQ(r.Jsc_determined, 1);
    EXPECT_EQ(r.FF_determined, 1);
    EXPECT_EQ(r.eta_determined, 1);
    EXPECT_EQ(r.Voc_extrapolated + r.Jsc_extrapolated + r.FF_extrapolated + r.eta_extrapolated, 0);
    EXPECT_NEAR(r.Voc, d.Voc(), GetParam().vocTolerance);
    EXPECT_NEAR(r.Jsc, d.Jsc, 1e-6);
    // The exponential model through three equally spaced points is the diode itself: only the
    // bisection limits the maximum-power voltage.
    EXPECT_NEAR(r.Vmpp, d.Vmpp(), BisectionTolerance(step));
    const double slope = d.J0 * std::exp(d.Vmpp() / d.Vt) / d.Vt;  // dJ/dV at the maximum
    EXPECT_NEAR(r.Jmpp, -d.J(d.Vmpp()), 2 * slope * BisectionTolerance(step));
    const double FF = 100 * d.Pmax() / (d.Voc() * d.Jsc);
    EXPECT_NEAR(r.FF, FF, FF * 2 * GetParam().vocTolerance / d.Voc() + 1e-6);
    // 1000 W/m2 = 100 mW/cm2: the efficiency in % equals Pmax in mW/cm2.
    EXPECT_NEAR(r.eta, d.Pmax(), 1e-6 * d.Pmax());
    EXPECT_EQ(r.generationmode, 0);

    // The same curve in the other sign convention (a measured file whose current falls through
    // zero): its open-circuit voltage and short-circuit current are those of the diode all the same.
    std::vector<double> reversed(J);
    for (double& j : reversed) j = -j;
    SolarCellParameters f;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), reversed.data(), n, Lit(), f), 1);
    EXPECT_EQ(f.Voc_determined, 1);
    EXPECT_EQ(f.Voc_extrapolated, 0);
    EXPECT_NEAR(f.Voc, d.Voc(), GetParam().vocTolerance);
    EXPECT_NEAR(f.Jsc, d.Jsc, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Grids, IdealDiodeCurve,
                         ::testing::Values(DiodeGrid{"Fine", 0.002, 0.002 / 1024.0},
                                           DiodeGrid{"TenMillivolt", 0.01, 1e-4},
                                           DiodeGrid{"Irregular", 0.0137, 1e-4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same curve handed over in descending voltage order, as a sweep from high to low voltage
// stores it, gives the same parameters.
// Voltage ranges of the order check: across 0 V and open circuit, and entirely above 0 V
// (where Jsc is extrapolated from the two points nearest 0 V, which a descending curve holds at
// its end).
struct OrderRange {
    const char* name;
    double from, step;
    int n;
};
void PrintTo(const OrderRange& r, std::ostream* os) { *os << r.name; }

class EitherVoltageOrder : public ::testing::TestWithParam<OrderRange> {};

TEST_P(EitherVoltageOrder, GivesTheSameRecord) {
    const IdealDiode d;
    const OrderRange& range = GetParam();
    std::vector<double> V, J;
    d.Sample(range.from, range.step, range.n, V, J);
    SolarCellParameters up, down;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), range.n, Lit(), up), 1);
    std::reverse(V.begin(), V.end());
    std::reverse(J.begin(), J.end());
    const std::vector<double> Vgiven = V, Jgiven = J;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), range.n, Lit(), down), 1);
    EXPECT_EQ(V, Vgiven);  // the caller's arrays are left alone
    EXPECT_EQ(J, Jgiven);
    EXPECT_DOUBLE_EQ(down.Voc, up.Voc);
    EXPECT_DOUBLE_EQ(down.Jsc, up.Jsc);
    EXPECT_NEAR(down.Jsc, d.Jsc, 1e-3);
    EXPECT_DOUBLE_EQ(down.FF, up.FF);
    EXPECT_DOUBLE_EQ(down.Vmpp, up.Vmpp);
    EXPECT_EQ(down.FF_determined, 1);
    EXPECT_EQ(down.Voc_extrapolated, up.Voc_extrapolated);
    EXPECT_EQ(down.Jsc_extrapolated, up.Jsc_extrapolated);
}

INSTANTIATE_TEST_SUITE_P(Ranges, EitherVoltageOrder,
                         ::testing::Values(OrderRange{"AcrossZero", -0.1, 0.01, 91},
                                           OrderRange{"AboveZero", 0.05, 0.01, 70}),
                         [](const auto& info) { return std::string(info.param.name); });

// A straight-line characteristic J = -Jsc (1 - V/Voc): its power is an exact parabola with its
// vertex at Voc/2, so FF = 25 % exactly; its three points around Voc are collinear.
TEST(EvaluateSolarCellParameters, StraightLineHasQuarterFillFactorAndCollinearVoc) {
    const std::vector<double> V = {0.0, 0.25, 0.5, 0.75, 1.0};
    const std::vector<double> J = {-8.0, -5.5, -3.0, -0.5, 2.0};  // Jsc 8, Voc 0.8
    SolarCellParameters r;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 5, Lit(), r), 1);
    EXPECT_EQ(r.Voc_determined, 1);
    EXPECT_NEAR(r.Voc, 0.8, 1e-12);
    EXPECT_NEAR(r.Jsc, 8.0, 1e-12);
    EXPECT_NEAR(r.Vmpp, 0.4, 1e-12);
    EXPECT_NEAR(r.Jmpp, 4.0, 1e-12);
    EXPECT_NEAR(r.FF, 25.0, 1e-9);
    EXPECT_EQ(r.FF_extrapolated, 0);
}

struct CollinearCase {
    const char* name;
    std::vector<double> V, J;
    double Voc;
};
void PrintTo(const CollinearCase& c, std::ostream* os) { *os << c.name; }

class CollinearNearVoc : public ::testing::TestWithParam<CollinearCase> {};

TEST_P(CollinearNearVoc, GivesTheLineCrossing) {
    const CollinearCase& c = GetParam();
    SolarCellParameters r;
    ASSERT_EQ(EvaluateSolarCellParameters(c.V.data(), c.J.data(), static_cast<int>(c.V.size()), Lit(), r), 1);
    EXPECT_EQ(r.Voc_determined, 1);
    EXPECT_TRUE(std::isfinite(r.Voc));
    EXPECT_NEAR(r.Voc, c.Voc, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CollinearNearVoc,
    ::testing::Values(
        // Exactly representable: the quadratic coefficient is exactly zero.
        CollinearCase{"Exact", {0.0, 0.25, 0.5, 0.75}, {-4.0, -1.5, -0.5, 0.5}, 0.625},
        // Decimal steps: the coefficient is a rounding residue, not zero.
        CollinearCase{"Rounded", {0.0, 0.4, 0.5, 0.6}, {-10.0, -1.5, -0.5, 0.5}, 0.55},
        CollinearCase{"Steep", {0.1, 0.61, 0.62, 0.63}, {-30.0, -0.3, -0.1, 0.1}, 0.625}),
    [](const auto& info) { return std::string(info.param.name); });

// Three points around J = 0 whose quadratic has its second root well inside the voltage range:
// J(x) = -(x^2 + 4x - 2) with x = (V - 0.82 V) / 0.02 V has the roots x = -2 +- sqrt 6, at 0.829 V
// between the points and at 0.731 V outside them. A rising and a falling curve (either sign
// convention) take the one between the points.
TEST(EvaluateSolarCellParameters, QuadraticCrossingTakesTheRootBetweenThePoints) {
    const double V[] = {0.80, 0.82, 0.84};
    const double expected = 0.82 + 0.02 * (std::sqrt(6.0) - 2.0);
    for (const double sign : {1.0, -1.0}) {
        const double J[] = {5.0 * sign, 2.0 * sign, -3.0 * sign};
        SolarCellParameters r;
        ASSERT_EQ(EvaluateSolarCellParameters(V, J, 3, Lit(), r), 1);
        EXPECT_EQ(r.Voc_determined, 1) << (sign > 0 ? "falling" : "rising");
        EXPECT_EQ(r.Voc_extrapolated, 0);
        EXPECT_NEAR(r.Voc, expected, 1e-12) << (sign > 0 ? "falling" : "rising");
    }
}

TEST(EvaluateSolarCellParameters, TwoPointCurves) {
    SolarCellParameters r;
    // 0 V inside: the line through both points at 0 V and at J = 0.
    const double V1[] = {0.0, 0.6}, J1[] = {-20.0, 10.0};
    ASSERT_EQ(EvaluateSolarCellParameters(V1, J1, 2, Lit(), r), 1);
    EXPECT_NEAR(r.Jsc, 20.0, 1e-12);
    EXPECT_NEAR(r.Voc, 0.4, 1e-12);
    EXPECT_EQ(r.Jsc_extrapolated, 0);
    EXPECT_EQ(r.Voc_extrapolated, 0);
    EXPECT_EQ(r.FF_extrapolated, 1);
    EXPECT_EQ(r.eta_extrapolated, 1);
    // Both points on one side of 0 V and of J = 0: the same line, extrapolated.
    const double V2[] = {0.1, 0.2}, J2[] = {-20.0, -10.0};
    ASSERT_EQ(EvaluateSolarCellParameters(V2, J2, 2, Lit(), r), 1);
    EXPECT_NEAR(r.Jsc, 30.0, 1e-12);
    EXPECT_NEAR(r.Voc, 0.3, 1e-12);
    EXPECT_EQ(r.Jsc_extrapolated, 1);
    EXPECT_EQ(r.Voc_extrapolated, 1);
    EXPECT_EQ(r.FF_extrapolated, 1);
    // 0.1 x 20 = 2 and 0.2 x 10 = 2: equal power takes the second point.
    EXPECT_NEAR(r.Vmpp, 0.2, 1e-12);
}

TEST(EvaluateSolarCellParameters, ExtrapolatesOutsideTheVoltageRange) {
    const IdealDiode d;
    std::vector<double> V, J;
    SolarCellParameters r;
    // All positive voltages: Jsc from the line through the first two points.
    d.Sample(0.05, 0.01, 70, V, J);
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 70, Lit(), r), 1);
    EXPECT_EQ(r.Jsc_extrapolated, 1);
    EXPECT_EQ(r.Voc_extrapolated, 0);
    EXPECT_EQ(r.FF_extrapolated, 1);
    const double line = std::fabs((V[0] * J[1] - V[1] * J[0]) / (V[1] - V[0]));
    EXPECT_DOUBLE_EQ(r.Jsc, line);
    EXPECT_NEAR(r.Jsc, d.Jsc, 1e-6);  // the diode is flat near 0 V
    EXPECT_NEAR(r.Voc, d.Voc(), 1e-4);
    // All negative voltages and currents: Jsc from the last two points; Voc from their line
    // lies far beyond 10 V and is not determined, and with it FF.
    d.Sample(-0.5, 0.01, 41, V, J);
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 41, Lit(), r), 1);
    EXPECT_EQ(r.Jsc_extrapolated, 1);
    EXPECT_EQ(r.Voc_extrapolated, 1);
    EXPECT_NEAR(r.Jsc, d.Jsc, 1e-6);
    EXPECT_EQ(r.Voc_determined, 0);
    EXPECT_EQ(r.Voc, 0.0);
    EXPECT_EQ(r.FF_determined, 0);
    EXPECT_EQ(r.FF, 0.0);
}

TEST(EvaluateSolarCellParameters, CurveEndingBeforeOpenCircuitExtrapolatesVoc) {
    const IdealDiode d;
    std::vector<double> V, J;
    d.Sample(0.0, 0.01, 31, V, J);  // 0 .. 0.3 V, below the maximum-power point
    SolarCellParameters r;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 31, Lit(), r), 1);
    EXPECT_EQ(r.Voc_extrapolated, 1);
    // The power rises at every point: the maximum is the last point, unrefined.
    EXPECT_EQ(r.eta_extrapolated, 1);
    EXPECT_DOUBLE_EQ(r.Vmpp, 0.3);
    // A curve whose power falls before its last point loses the end-point flags.
    const double Vf[] = {0.0, 0.1, 0.2, 0.3};
    const double Jf[] = {-10.0, -9.0, -1.0, -9.0};  // powers 0, 0.9, 0.2, 2.7
    ASSERT_EQ(EvaluateSolarCellParameters(Vf, Jf, 4, Lit(), r), 1);
    EXPECT_EQ(r.eta_extrapolated, 0);
}

TEST(EvaluateSolarCellParameters, EqualPowerAtTheMaximumAndTheNextPointTakesTheMidpoint) {
    const double V[] = {0.0, 0.5, 1.0, 2.0, 3.0};
    const double J[] = {-5.0, -4.5, -4.0, -2.0, 1.0};  // powers 0, 2.25, 4, 4, -3
    SolarCellParameters r;
    ASSERT_EQ(EvaluateSolarCellParameters(V, J, 5, Lit(), r), 1);
    EXPECT_DOUBLE_EQ(r.Vmpp, 1.5);
    EXPECT_DOUBLE_EQ(r.Jmpp, 3.0);
}

TEST(EvaluateSolarCellParameters, RefusesAndLeavesTheRecordAlone) {
    SolarCellParameters r;
    r.Voc = 0.7;
    r.Voc_determined = 1;
    r.generationmode = 1;
    const double V[] = {0.0, 0.0, 0.5}, J[] = {-1.0, -0.5, 1.0};
    IVEvaluationConditions dark = Lit();
    dark.dark = 1;
    EXPECT_EQ(EvaluateSolarCellParameters(V, J, 3, dark, r), 0);
    EXPECT_EQ(EvaluateSolarCellParameters(V, J, 1, Lit(), r), 0);
    EXPECT_EQ(EvaluateSolarCellParameters(V, J, 3, Lit(), r), 0);  // equal first voltages
    EXPECT_EQ(r.Voc, 0.7);
    EXPECT_EQ(r.Voc_determined, 1);
    EXPECT_EQ(r.generationmode, 1);
}

TEST(EvaluateSolarCellParameters, EfficiencyBasis) {
    const IdealDiode d;
    std::vector<double> V, J;
    d.Sample(-0.1, 0.01, 91, V, J);
    SolarCellParameters r;
    r.generationmode = 7;
    // No incident power: no efficiency, the kind is left as it was; the rest is evaluated.
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 91, Lit(0.0), r), 1);
    EXPECT_EQ(r.eta_determined, 0);
    EXPECT_EQ(r.eta, 0.0);
    EXPECT_EQ(r.generationmode, 7);
    EXPECT_EQ(r.FF_determined, 1);
    // Collection efficiency: Jsc against the ideal light current after attenuation.
    IVEvaluationConditions c;
    c.collection = 1;
    c.attenuation = 100.0;
    c.idealLightCurrent = d.Jsc;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 91, c, r), 1);
    EXPECT_EQ(r.generationmode, 1);
    EXPECT_EQ(r.eta_determined, 1);
    EXPECT_NEAR(r.eta, 100.0, 1e-6);
    c.attenuation = 50.0;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 91, c, r), 1);
    EXPECT_NEAR(r.eta, 200.0, 1e-6);
    // No ideal light current: the ratio is infinite and not determined.
    c.idealLightCurrent = 0.0;
    ASSERT_EQ(EvaluateSolarCellParameters(V.data(), J.data(), 91, c, r), 1);
    EXPECT_EQ(r.eta_determined, 0);
    EXPECT_EQ(r.eta, 0.0);
}

// The modes on the I-V panel: the working point, the device's signs and the displays.
class IVParametersModes : public ::testing::Test {
protected:
    WorkPoint savedWp;
    CellParameters savedCell;
    DataListElement element;
    void SetUp() override {
        ResetUserInterface();
        SetPanelHandle(PanelId::iv, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_IV));
        ASSERT_GT(PanelHandle(PanelId::iv), 0);
        savedWp = wp;
        savedCell = zonnecel;
        wp.dark = 0;
        wp.generationFromFile = 0;
        wp.powerInCell = 1000.0;
        zonnecel.voltageSign = 1;
        zonnecel.currentSign = 1;
        pointer_naar_huidige = &element;
    }
    void TearDown() override {
        wp = savedWp;
        zonnecel = savedCell;
        pointer_naar_huidige = nullptr;
        ResetUserInterface();
    }
    std::string Label(int control) {
        std::string s;
        GetCtrlAttribute(PanelHandle(PanelId::iv), control, CtrlAttr::LabelText, &s);
        return s;
    }
    double Value(int control) {
        double v = 0;
        GetCtrlVal(PanelHandle(PanelId::iv), control, &v);
        return v;
    }
};

TEST_F(IVParametersModes, SimulatedCurveInTheUsersSignsFillsTheElementAndTheDisplays) {
    const IdealDiode d;
    std::vector<double> V, J;
    d.Sample(-0.1, 0.005, 181, V, J);
    // The user's convention is the mirror of the internal one: both signs -1.
    zonnecel.voltageSign = -1;
    zonnecel.currentSign = -1;
    for (double& v : V) v = -v;
    for (double& j : J) j = -j;
    ASSERT_EQ(IVParameters(V.data(), J.data(), 181, IVPARAMETERS_SIMULATED, nullptr), 1);
    const SolarCellParameters& r = element.solarcell;
    EXPECT_NEAR(r.Voc, d.Voc(), 1e-4);
    EXPECT_NEAR(r.Jsc, d.Jsc, 1e-6);
    EXPECT_EQ(r.FF_determined, 1);
    EXPECT_DOUBLE_EQ(Value(30), r.Voc);
    EXPECT_DOUBLE_EQ(Value(25), r.Jsc);
    EXPECT_DOUBLE_EQ(Value(29), r.FF);
    EXPECT_DOUBLE_EQ(Value(28), r.eta);
    EXPECT_EQ(Label(28), "eta (%)");
    int format = 0, precision = 0;
    GetCtrlAttribute(PanelHandle(PanelId::iv), 25, CtrlAttr::Format, &format);
    GetCtrlAttribute(PanelHandle(PanelId::iv), 25, CtrlAttr::Precision, &precision);
    EXPECT_EQ(format, FMT_FLOATING);
    EXPECT_EQ(precision, 6);
}

TEST_F(IVParametersModes, SmallJscIsShownInEngineeringNotation) {
    const double V[] = {0.0, 0.5}, J[] = {-0.5, 0.5};
    ASSERT_EQ(IVParameters(V, J, 2, IVPARAMETERS_SIMULATED, nullptr), 1);
    int format = 0;
    GetCtrlAttribute(PanelHandle(PanelId::iv), 25, CtrlAttr::Format, &format);
    EXPECT_EQ(format, FMT_ENGINEERING);
}

TEST_F(IVParametersModes, DarkSimulationLeavesTheRecordUnchanged) {
    element.solarcell.Voc = 0.5;
    element.solarcell.Jsc_determined = 1;
    wp.dark = 1;
    const IdealDiode d;
    std::vector<double> V, J;
    d.Sample(-0.1, 0.01, 91, V, J);
    EXPECT_EQ(IVParameters(V.data(), J.data(), 91, IVPARAMETERS_SIMULATED, nullptr), 0);
    EXPECT_EQ(element.solarcell.Voc, 0.5);
    EXPECT_EQ(element.solarcell.Jsc_determined, 1);
    EXPECT_EQ(element.solarcell.Voc_determined, 0);
}

TEST_F(IVParametersModes, CollectionModeLabelsTheDisplayEvenWhenRefused) {
    wp.generationFromFile = 1;
    wp.attenuation = 100.0;
    wp.genFilePower = 8.0;  // ideal light current of the generation file, mA/cm2
    const double V[] = {0.0, 0.25, 0.5, 0.75, 1.0}, J[] = {-8.0, -5.5, -3.0, -0.5, 2.0};
    ASSERT_EQ(IVParameters(V, J, 5, IVPARAMETERS_SIMULATED, nullptr), 1);
    EXPECT_EQ(element.solarcell.generationmode, 1);
    EXPECT_NEAR(element.solarcell.eta, 100.0, 1e-9);
    EXPECT_EQ(Label(28), "collection efficiency (%)");
    wp.generationFromFile = 0;
    EXPECT_EQ(IVParameters(V, J, 1, IVPARAMETERS_CALCULATION, &element.solarcell), 0);
    EXPECT_EQ(Label(28), "eta (%)");
}

TEST_F(IVParametersModes, MeasuredCurveUsesItsOwnPowerAndDisplays) {
    zonnecel.voltageSign = -1;  // not applied to a measured curve
    const double V[] = {0.0, 0.25, 0.5, 0.75, 1.0}, J[] = {-8.0, -5.5, -3.0, -0.5, 2.0};
    SolarCellParameters measuredRecord;
    MeasuredIVConditions m;
    m.lightPower = 100.0;  // W/m2: Pmax 1.6 mW/cm2 is 16 %
    ASSERT_EQ(IVParameters(V, J, 5, IVPARAMETERS_MEASURED, &measuredRecord, &m), 1);
    EXPECT_NEAR(measuredRecord.Voc, 0.8, 1e-12);
    EXPECT_NEAR(measuredRecord.eta, 16.0, 1e-9);
    EXPECT_DOUBLE_EQ(Value(33), 0.8);
    EXPECT_DOUBLE_EQ(Value(5), measuredRecord.eta);
    EXPECT_EQ(element.solarcell.Voc_determined, 0);
    m.dark = 1;
    SolarCellParameters untouched;
    EXPECT_EQ(IVParameters(V, J, 5, IVPARAMETERS_MEASURED, &untouched, &m), 0);
    EXPECT_EQ(untouched.Voc_determined, 0);
    EXPECT_EQ(IVParameters(V, J, 5, 3, &untouched, &m), 0);
}

TEST_F(IVParametersModes, SimulatedModeWithoutResultsElementRefuses) {
    pointer_naar_huidige = nullptr;
    const double V[] = {0.0, 0.5}, J[] = {-1.0, 1.0};
    EXPECT_EQ(IVParameters(V, J, 2, IVPARAMETERS_SIMULATED, nullptr), 0);
}

}  // namespace
