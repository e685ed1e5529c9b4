// VORNA - one-dimensional thin-film device simulator
// The C-V sweep's pure steps (the terminal admittance, the merge of C-V points into an I-V curve,
// the Mott-Schottky analysis), the sweep itself on a model device, and the sweep on abrupt
// junctions against the depletion law and against the first integral of Poisson's equation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "../solver/definition_file.h"
#include "../solver/device_fixture.h"
#include "measure/admittance.h"
#include "measure/cfsweep.h"
#include "measure/cvsweep.h"
#include "measure/workpointmesh.h"
#include "measure/mottschottky.h"
#include "model/actionsweeps.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/generation_record.h"
#include "model/workpoint.h"
#include "platform/analysis.h"
#include "platform/fmtio.h"
#include "problemfile/deffile.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/smallsignal.h"
#include "solver/solver_constants.h"
#include "solver/steady_state.h"
#include "solver/bias_span.h"
#include "solver/voltage_stepping.h"

namespace {

constexpr double kQ = 1.602e-19;
constexpr double kEps0 = 8.854e-12;

}  // namespace

TEST(TerminalAdmittance, ShuntInParallelThenSeriesResistance)
{
    struct Case {
        std::complex<double> Y;
        int shunt;
        double Gsh;
        int series;
        double Rs;
        std::complex<double> expected;
    };
    const Case cases[] = {
        {{0.1, 10.0}, 0, 0.0, 0, 0.0, {0.1, 10.0}},
        {{0.1, 10.0}, 0, 0.0, 1, 1e-4, {0.10999869, 9.99979000}},
        {{0.1, 10.0}, 1, 0.5, 1, 1e-4, {0.60996219, 9.99879011}},
        {{0.02, 0.02}, 0, 0.0, 1, 25.0, {0.016, 0.008}},
        {{0.02, 0.02}, 1, 0.5, 0, 0.0, {0.52, 0.02}},
        {{0.0, 0.0}, 0, 0.0, 1, 25.0, {0.0, 0.0}},   // no division by zero
    };
    for (const Case& c : cases) {
        WorkPoint wp;
        wp.shuntOn = c.shunt;
        wp.shuntConductance = c.Gsh;
        wp.seriesResistanceOn = c.series;
        wp.seriesResistance = c.Rs;
        const std::complex<double> Y = TerminalAdmittance(c.Y, wp);
        EXPECT_NEAR(Y.real(), c.expected.real(), 1e-8);
        EXPECT_NEAR(Y.imag(), c.expected.imag(), 1e-8);
    }
}

TEST(MergeIVAndCV, AscendingWithoutPointsCloserThanTenMicrovolt)
{
    struct Case {
        const char* what;
        std::vector<double> iv, cv;
        std::vector<double> merged;   // voltages in order
        std::vector<int> origin;
    };
    const Case cases[] = {
        {"no I-V curve keeps the C-V order", {}, {0.3, 0.1, 0.2}, {0.3, 0.1, 0.2}, {2, 2, 2}},
        {"interleaved", {0.0, 0.5, 1.0}, {0.0, 0.25, 0.5, 0.75, 1.0}, {0.0, 0.25, 0.5, 0.75, 1.0}, {1, 2, 1, 2, 1}},
        {"a C-V point just below wins", {0.5}, {0.499995}, {0.499995}, {2}},
        {"a C-V point just above is dropped", {0.5}, {0.500005}, {0.5}, {1}},
        {"the tail keeps the test too", {0.0, 0.1, 0.2, 0.3, 0.4, 0.5}, {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8},
         {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, {1, 1, 1, 1, 1, 1, 2, 2, 2}},
        {"descending I-V voltages", {0.4, 0.2, 0.0}, {0.1}, {0.0, 0.1, 0.2, 0.4}, {1, 2, 1, 1}},
        {"no C-V points", {0.2, 0.1, 0.100001}, {}, {0.1, 0.2}, {1, 1}},
    };
    for (const Case& c : cases) {
        int count = -1;
        std::vector<int> index, origin;
        merge_IV_and_CV(int(c.iv.size()), c.iv.empty() ? nullptr : c.iv.data(), int(c.cv.size()),
                        c.cv.empty() ? nullptr : c.cv.data(), count, index, origin);
        ASSERT_EQ(count, int(c.merged.size())) << c.what;
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(origin[k], c.origin[k]) << c.what << " " << k;
            const double v = origin[k] == 1 ? c.iv[index[k]] : c.cv[index[k]];
            EXPECT_EQ(v, c.merged[k]) << c.what << " " << k;
        }
    }
}

TEST(MottSchottky, LinearMottSchottkyDataGiveOneDopingAtEveryPointWindowAndOrder)
{
    // 1/C^2 linear in V with the slope of N = 1e16 cm^-3 at eps 10: every window, every order.
    const double eps = 10.0, N = 1e22;
    const double slope = -2.0 / (kQ * kEps0 * eps * N);
    const int n = 9;
    std::vector<double> V(n), C(n), M(n);
    for (int i = 0; i < n; ++i) {
        V[i] = -1.0 + 0.1 * i;
        M[i] = 1e16 + slope * V[i];
        C[i] = 1.0 / std::sqrt(M[i]);
    }
    for (int w : {3, 4, 5})
        for (int middle : {1, 2})
            for (int edges : {1, 2}) {
                NWSettings nw;
                nw.epsilon = eps;
                nw.msPoints = w;
                nw.polyOrderMiddle = middle;
                nw.polyOrderEdges = edges;
                std::vector<double> W, Nout;
                ASSERT_EQ(MottSchottkyAnalysis(V.data(), C.data(), M.data(), n, nw, W, Nout), 1);
                for (int i = 0; i < n; ++i) {
                    EXPECT_NEAR(Nout[i] / 1e16, 1.0, 1e-5) << w << middle << edges << " " << i;
                    EXPECT_NEAR(W[i], 1e6 * kEps0 * eps / C[i], 1e-9 * W[i]);
                }
            }
    // A 1/C^2 that rises with V gives a negative doping.
    for (double& m : M) m = 2e16 - m;
    NWSettings nw;
    std::vector<double> W, Nout;
    MottSchottkyAnalysis(V.data(), C.data(), M.data(), n, nw, W, Nout);
    EXPECT_LT(Nout[4], 0.0);
}

TEST(MottSchottky, TooFewPointsOrRefusedSettingsGiveNoDoping)
{
    const std::vector<double> V{0.0, 0.1, 0.2}, C{1e-3, 1e-3, 1e-3}, M{1e6, 1e6, 1e6};
    std::vector<double> W, N;
    NWSettings nw;   // window 3: needs 4 points
    EXPECT_EQ(MottSchottkyAnalysis(V.data(), C.data(), M.data(), 3, nw, W, N), 0);
    EXPECT_EQ(W, std::vector<double>(3, 0.0));
    EXPECT_EQ(N, std::vector<double>(3, 0.0));
    struct Bad {
        int window, middle, edges;
        double eps;
    };
    for (const Bad b : {Bad{7, 2, 1, 10.0}, Bad{2, 1, 1, 10.0}, Bad{3, 3, 1, 10.0}, Bad{3, 2, 0, 10.0},
                        Bad{3, 2, 1, 0.0}, Bad{-5, 2, 1, 10.0}}) {
        NWSettings s;
        s.msPoints = b.window;
        s.polyOrderMiddle = b.middle;
        s.polyOrderEdges = b.edges;
        s.epsilon = b.eps;
        std::string why;
        const std::vector<double> many(50, 1.0);
        EXPECT_EQ(MottSchottkyAnalysis(many.data(), many.data(), many.data(), 50, s, W, N, &why), 0);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(N.size(), 50u);
    }
}

namespace {

// The model device of the sweep: steps put it at the voltage asked, the small-signal solve gives
// C(V) = 1 / (1 + V) F/m^2 at 1 Hz (G = V S/m^2).
struct Model {
    std::vector<std::string> log;
    double failAt = 1e9;
};
Model* model = nullptr;

SolveReport Step(CalculationVariables& cv, double from, double to, int)
{
    model->log.push_back(Fmt("%s<%f[p1]>%f[p1]", from, to));
    SolveReport r;
    r.solves = 1;
    cv.V = to;
    if (std::fabs(to - model->failAt) < 1e-9) r.outcome = SolveOutcome::IterationLimit;
    return r;
}
void Reorder(double* list, int n, double V0, int* start) { ReorderVoltagesAroundStartVoltage(list, n, V0, start); }
void Restore(CalculationVariables& cv, const CalculationVariables& known, int)
{
    model->log.push_back(Fmt("%s<R%f[p1]", known.V));
    cv.V = known.V;
}
void Extract(const CalculationVariables& cv, CurrentProfiles& out)
{
    for (int j = 0; j < cv.mesh.n_points; ++j) out.j_tot[j] = cv.V;
    out.current = cv.V;
}
int SmallSignal(CalculationVariables& cv, const SmallSignalSettings& s, SmallSignalResult& r)
{
    r.admittance = std::complex<double>(cv.V, 2.0 * M_PI * s.frequency / (1.0 + cv.V));
    return 0;
}

struct ModelSweep {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> zero = std::make_unique<CalculationVariables>();
    CalculationParameters cp;
    Model m;
    CVSweepSetup setup;
    ModelSweep()
    {
        model = &m;
        cv->cp = &cp;
        SizeMesh(cv->mesh, 4);
        SizeToMesh(*cv);
        cv->mesh.n_layers = 1;
        cp.number_of_layers = 1;
        cp.settings.workPoint.frequency = 1.0;
        cp.scales.length = 1e-6;
        cp.scales.diffusion = 1e-3;
        setup.solver.step = Step;
        setup.solver.reorder = Reorder;
        setup.solver.restore = Restore;
        setup.solver.extract = Extract;
        setup.smallSignal = SmallSignal;
        setup.shortCircuit = zero.get();
        setup.oneMesh = false;
    }
};

}  // namespace

TEST(CVSweep, TwoLegsFromTheShortCircuitState)
{
    ModelSweep s;
    SweepAction a{1, -0.5, 1.0, 6, 0};
    SweepControl control;
    CVSweepResult r;
    ASSERT_EQ(calccv(*s.cv, a, START_CODE_SHORT_CIRCUIT, s.setup, control, r), 1);
    EXPECT_EQ(r.startIndex, 4);
    const std::vector<std::string> expected = {"R0.0", "0.0>0.1", "0.1>0.4", "0.4>0.7", "0.7>1.0",
                                               "R0.0", "0.0>-0.2", "-0.2>-0.5"};
    EXPECT_EQ(s.m.log, expected);
    ASSERT_EQ(r.nc, 6);
    for (int i = 0; i < 6; ++i) {
        const double V = r.s.v_cell[i];
        EXPECT_NEAR(r.Capaciteit[i], 1.0 / (1.0 + V), 1e-12);
        EXPECT_NEAR(r.Geleidbaarheid[i], V, 1e-12);
        EXPECT_NEAR(r.een_op_C2[i], (1.0 + V) * (1.0 + V), 1e-12);
    }
    SortCVPoints(r, r.nc);
    for (int i = 1; i < 6; ++i) EXPECT_LT(r.s.v_as[i - 1], r.s.v_as[i]);
    EXPECT_NEAR(r.Capaciteit[0], 1.0 / 0.5, 1e-12);   // -0.5 V first
}

TEST(CVSweep, LimitsFailuresAndThePause)
{
    {
        ModelSweep s;
        SweepAction a{1, 0.0, 1.0, MAX_SWEEP_POINTS + 1, 0};
        SweepControl control;
        CVSweepResult r;
        EXPECT_EQ(calccv(*s.cv, a, START_CODE_PRESENT, s.setup, control, r), 0);
        EXPECT_TRUE(s.m.log.empty());
        EXPECT_TRUE(r.Capaciteit.empty());
    }
    {
        // A failure at the fourth point keeps the three before it.
        ModelSweep s;
        s.m.failAt = 0.3;
        SweepAction a{1, 0.0, 0.5, 6, 0};
        SweepControl control;
        CVSweepResult r;
        EXPECT_EQ(calccv(*s.cv, a, START_CODE_PRESENT, s.setup, control, r), 1);
        EXPECT_EQ(r.nc, 3);
        EXPECT_EQ(r.failed, 1);
    }
    {
        class StopAtThird : public SweepControl {
        public:
            int calls = 0;
            int beforePoint() override { return ++calls == 3 ? 0 : 1; }
        } control;
        ModelSweep s;
        SweepAction a{1, 0.0, 0.5, 6, 0};
        CVSweepResult r;
        EXPECT_EQ(calccv(*s.cv, a, START_CODE_PRESENT, s.setup, control, r), 0);
        EXPECT_TRUE(r.Capaciteit.empty());   // nothing of a stopped sweep is kept
    }
}

// The walk that gathers the meshes of a sweep goes through the voltages exactly as the points are
// solved after it: each leg in order, no point skipped, and the second leg restarting from the
// stored state at its first point. (The model's meshes cannot be joined, so the points are then
// solved on the meshes their steps leave: the walk's log and the points' log are the same.)
TEST(CVSweep, TheMeshWalkStepsThroughThePointsAsTheSweepDoes)
{
    const struct {
        int startCode;
        double start, stop;
        int n;
    } cases[] = {
        {START_CODE_SHORT_CIRCUIT, -0.5, 1.0, 6},
        {START_CODE_SHORT_CIRCUIT, -1.0, 0.1, 12},
        {START_CODE_SHORT_CIRCUIT, 0.2, 1.0, 5},
        {START_CODE_PRESENT, 0.0, 0.5, 6},
    };
    for (const auto& c : cases) {
        ModelSweep s;
        s.setup.oneMesh = true;
        s.cp.convergence.recalculateMesh = 1;
        SweepAction a{1, c.start, c.stop, c.n, 0};
        SweepControl control;
        CVSweepResult r;
        ASSERT_EQ(calccv(*s.cv, a, c.startCode, s.setup, control, r), 1) << c.start;
        ASSERT_EQ(r.nc, c.n) << c.start;
        ASSERT_EQ(s.m.log.size() % 2, 0u) << c.start;
        const std::size_t half = s.m.log.size() / 2;
        const std::vector<std::string> walk(s.m.log.begin(), s.m.log.begin() + half);
        const std::vector<std::string> points(s.m.log.begin() + half, s.m.log.end());
        EXPECT_EQ(walk, points) << c.start;
    }
}

namespace {

// An abrupt one-sided junction of the fixture's layers between ohmic contacts, dark.
struct Junction {
    testdevice::Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    Junction(const testdevice::Layer& a, const testdevice::Layer& b)
        : device({a, b}, 300.0, testdevice::flat_band_work_function(a, 300.0),
                 testdevice::flat_band_work_function(b, 300.0))
    {
        CellParameters& cell = device.set1->cellParas;
        cell.leftContact.Sn = cell.leftContact.Sp = cell.rightContact.Sn = cell.rightContact.Sp = 1e7;
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        device.set3->settings.workPoint.frequency = 1e3;
        CalculationVariables& c = *device.cv;
        c.mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(c);
        c.gp = gp.get();
    }
};

}  // namespace

namespace {

// The C-V sweep of a junction from 0.3 V to 0.7 V reverse bias at 1 kHz, dark, and its N(W)
// analysis with the permittivity the program chooses for the device.
struct JunctionCV {
    double kT = 0.0;
    double eps = 0.0;                 // the chosen permittivity
    std::vector<double> Vr, C, M;     // reverse voltage (V), capacitance (F/m^2), 1/C^2
    std::vector<double> W, N;         // um, cm^-3 (positive: the sign of a reverse sweep taken out)
};

JunctionCV SweepJunction(const testdevice::Layer& heavy, const testdevice::Layer& light, double reverse)
{
    JunctionCV out;
    Junction j(heavy, light);
    CalculationVariables& cv = *j.device.cv;
    EXPECT_TRUE(equilibrium(cv).converged());
    out.kT = cv.cp->Vt;
    SweepAction a{1, 0.3 * reverse, 0.7 * reverse, 9, 0};
    EXPECT_TRUE(volgende_iv_punt(cv, 0.0, a.start, 9).converged());
    CVSweepSetup setup;
    SweepControl control;
    CVSweepResult r;
    EXPECT_EQ(calccv(cv, a, START_CODE_PRESENT, setup, control, r), 1);
    EXPECT_EQ(r.nc, 9);
    NWSettings nw;
    SelectEpsilonForMottSchottky(j.device.set1->cellParas, nw);
    out.eps = nw.epsilon;
    EXPECT_EQ(MottSchottkyAnalysis(r.s.v_cell.data(), r.Capaciteit.data(), r.een_op_C2.data(), r.nc, nw, out.W, out.N),
              1);
    for (int i = 0; i < r.nc; ++i) {
        out.Vr.push_back(reverse * r.s.v_cell[i]);
        out.C.push_back(r.Capaciteit[i]);
        out.M.push_back(r.een_op_C2[i]);
        out.N[i] *= -reverse;
    }
    return out;
}

// The voltage at which the straight line through (Vr, 1/C^2) reaches 0, as a reverse voltage.
double MottSchottkyIntercept(const std::vector<double>& Vr, const std::vector<double>& M)
{
    std::vector<double> fitted(Vr.size()), coef(2);
    double mse = 0.0;
    PolyFit(Vr, M, 1, fitted, coef, mse);
    for (std::size_t i = 0; i < Vr.size(); ++i) EXPECT_NEAR(fitted[i] / M[i], 1.0, 0.01);   // a straight line
    return -coef[0] / coef[1];
}

// Built-in voltage kT ln(NA ND / ni^2) of two layers of the fixture's band structure.
double BuiltIn(double NA, double ND, const testdevice::Layer& l, double kT)
{
    return kT * std::log(NA * ND / (l.Nc * l.Nv * std::exp(-l.Eg / kT)));
}

// The charge the light side of an abrupt junction (doping Nl) loses per area, in carriers per m^2,
// at the total band bending Vb = Vbi + Vr, from the first integral of Poisson's equation with
// Boltzmann carriers and flat quasi-Fermi levels. With phi the band bending counted from the light
// side's neutral region, its majority carriers are Nl e^(-phi/kT), the heavy side's (doping Nh)
// reach it as Nh e^(-(Vb - phi)/kT), and the field there is E(phi) = sqrt(2 q G(phi) / eps) with
//     G(phi) = Nl (phi - kT + kT e^(-phi/kT)) + kT Nh e^(-(Vb - phi)/kT);
// the deficit is the integral of Nl (1 - e^(-phi/kT)) / E over phi up to the junction, where the
// two sides' fields meet: Nl (phi_j - kT) = Nh (Vb - phi_j - kT). The capacitance is q times its
// derivative against the reverse voltage (the light side's majority carriers come only through its
// own contact).
double LightSideDeficit(double Vb, double Nh, double Nl, double kT, double eps)
{
    const double phiJ = (Nh * (Vb - kT) + Nl * kT) / (Nh + Nl);
    const auto integrand = [&](double phi) {
        if (phi <= 0.0) return Nl / kT / std::sqrt(kQ * Nl / (kEps0 * eps * kT));   // the limit phi -> 0
        const double G = Nl * (phi - kT + kT * std::exp(-phi / kT)) + kT * Nh * std::exp(-(Vb - phi) / kT);
        return Nl * (1.0 - std::exp(-phi / kT)) / std::sqrt(2.0 * kQ * G / (kEps0 * eps));
    };
    const int n = 4000;   // Simpson
    const double h = phiJ / n;
    double sum = integrand(0.0) + integrand(phiJ);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * integrand(i * h);
    return sum * h / 3.0;
}

double PoissonCapacitance(double Vr, double Vbi, double Nh, double Nl, double kT, double eps)
{
    const double d = 0.005;
    return kQ * (LightSideDeficit(Vbi + Vr + d, Nh, Nl, kT, eps) - LightSideDeficit(Vbi + Vr - d, Nh, Nl, kT, eps)) /
           (2.0 * d);
}

}  // namespace

// A two-sided abrupt junction, dark, reverse bias, low frequency, no traps. The depletion law,
//     1/C^2 = 2 (Vbi - V - 2 kT/q) / (q eps_l N),   N = NA ND eps_h / (ND eps_h + NA eps_l),
// with eps_l the permittivity of the lighter side (the one the program chooses) and the majority-
// carrier tails of both sides taking kT/q each: the N(W) analysis finds N at every point, the
// intercept finds Vbi - 2 kT/q, and W = eps_l / C is the depletion width xl + xh eps_l / eps_h.
// The heavy side is ten times the lighter one: closer to one-sided, the heavy side's carriers
// spill into the lighter side (see the next test) and the law no longer holds.
TEST(CVSweep, TwoSidedJunctionFollowsTheDepletionLaw)
{
    struct Case {
        const char* what;
        testdevice::Layer heavy, light;
        double reverse;   // sign of a reverse voltage of the solver: the heavy side is on the left
    };
    testdevice::Layer nPlus{0.3e-6, 0.0, 1e23}, pPlus{0.3e-6, 1e23, 0.0};
    nPlus.eps = pPlus.eps = 12.0;
    const Case cases[] = {
        {"n+/p", nPlus, {3e-6, 1e22, 0.0}, 1.0},
        {"p+/n", pPlus, {3e-6, 0.0, 1e22}, -1.0},
    };
    for (const Case& c : cases) {
        const JunctionCV j = SweepJunction(c.heavy, c.light, c.reverse);
        ASSERT_EQ(j.N.size(), 9u) << c.what;
        const double kT = j.kT, Nh = 1e23, Nl = 1e22, eh = c.heavy.eps, el = c.light.eps;
        EXPECT_EQ(j.eps, el) << c.what;
        const double N = Nh * Nl * eh / (Nh * eh + Nl * el);
        const double Vbi = BuiltIn(Nh, Nl, c.light, kT);
        for (std::size_t i = 0; i < j.N.size(); ++i) {
            EXPECT_NEAR(j.N[i] / (N * 1e-6), 1.0, 0.02) << c.what << " " << j.Vr[i];
            // Charge neutrality: Nl xl = Nh xh, and the band bending splits as xl^2 Nl/eps_l : xh^2 Nh/eps_h.
            const double Vb = Vbi + j.Vr[i] - 2.0 * kT;
            const double xl = std::sqrt(2.0 * kEps0 * el * Vb / (kQ * Nl * (1.0 + Nl * el / (Nh * eh))));
            const double xh = xl * Nl / Nh;
            EXPECT_NEAR(j.W[i] * 1e-6 / (xl + xh * el / eh), 1.0, 0.02) << c.what << " " << j.Vr[i];
        }
        EXPECT_NEAR(-MottSchottkyIntercept(j.Vr, j.M), Vbi - 2.0 * kT, 0.020) << c.what;
    }
}

// The two one-sided junctions of the admittance tests: n+/p with its reverse bias positive, p+/n with
// it negative.
struct OneSidedJunction {
    const char* what;
    testdevice::Layer heavy, light;
    double reverse;
};
const OneSidedJunction kOneSidedJunctions[] = {
    {"n+/p", {0.2e-6, 0.0, 1e24}, {3e-6, 1e22, 0.0}, 1.0},
    {"p+/n", {0.2e-6, 1e24, 0.0}, {3e-6, 0.0, 1e22}, -1.0},
};

// A one-sided junction (the heavy side 100 times the lighter one). Here the heavy side's majority
// carriers reach across the junction into the lighter side, at a density above its doping, within
// the band bending of a few kT from the junction: that bending screens part of the built-in
// voltage without adding depletion charge. The depletion law then misses: the apparent doping is
// about 2 % below NA ND / (NA + ND) and the intercept some 35 mV below Vbi - 2 kT/q (the miss grows
// with the heavy side's doping, by about kT/q ln 10 per decade). The first integral of Poisson's
// equation keeps those carriers and holds: the sweep's capacitance, its apparent doping and its
// intercept follow it.
TEST(CVSweep, OneSidedJunctionFollowsPoissonsEquation)
{
    for (const OneSidedJunction& c : kOneSidedJunctions) {
        const JunctionCV j = SweepJunction(c.heavy, c.light, c.reverse);
        ASSERT_EQ(j.N.size(), 9u) << c.what;
        const double kT = j.kT, Nh = 1e24, Nl = 1e22;
        const double Vbi = BuiltIn(Nh, Nl, c.light, kT);
        std::vector<double> C(j.Vr.size()), M(j.Vr.size());
        for (std::size_t i = 0; i < j.Vr.size(); ++i) {
            C[i] = PoissonCapacitance(j.Vr[i], Vbi, Nh, Nl, kT, c.light.eps);
            M[i] = 1.0 / (C[i] * C[i]);
            EXPECT_NEAR(j.C[i] / C[i], 1.0, 2e-3) << c.what << " " << j.Vr[i];
        }
        NWSettings nw;
        nw.epsilon = c.light.eps;
        std::vector<double> W, N;
        ASSERT_EQ(MottSchottkyAnalysis(j.Vr.data(), C.data(), M.data(), int(C.size()), nw, W, N), 1);
        for (std::size_t i = 0; i < N.size(); ++i) {
            EXPECT_NEAR(j.N[i] / -N[i], 1.0, 0.02) << c.what << " " << j.Vr[i];
            EXPECT_NEAR(j.W[i] / W[i], 1.0, 2e-3) << c.what << " " << j.Vr[i];
        }
        EXPECT_NEAR(MottSchottkyIntercept(j.Vr, j.M), MottSchottkyIntercept(j.Vr, M), 0.020) << c.what;
    }
}

namespace {

// A one-sided silicon junction from its definition file (tests/data/def): 1 um p+ (1e18 cm^-3)
// beside 4 um n (1e16 cm^-3), a neutral midgap centre of 1 us in both layers, dark, solved in
// equilibrium with the adaptive mesh on (the default settings).
struct SiliconJunction {
    static constexpr double kNa = 1e24, kNd = 1e22;   // m^-3
    static constexpr double kEps = 11.9, kEg = 1.12, kNc = 2.8e25, kNv = 1.04e25;
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> zero = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ok = false;

    SiliconJunction()
    {
        ok = LoadProblemDefinition(std::string(VORNA_TEST_DATA) + "/def/si_one_sided_junction.def", *set1) ==
             DEFFILE_READ_OK;
        if (!ok) return;
        testdevice::update_contacts(*set1);
        parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
        testdevice::dark_settings(*set3, set1->cellParas, 300.0);
        CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
        cv->gp = gp.get();
        ok = equilibrium(*cv).converged();
        CopyCalculationVariables(*zero, *cv);   // the short-circuit state of a dark device
    }

    // Built-in voltage of the two dopings.
    double BuiltIn() const { return cv->cp->Vt * std::log(kNa * kNd / (kNc * kNv * std::exp(-kEg / cv->cp->Vt))); }
};

}  // namespace

// A neutral centre holds the same charge with and without its electron: it recombines, so it adds
// to G, but nothing it does stores charge, and C is the depletion capacitance at every frequency.
// Across eight decades of frequency, from far below to far above the centre's rates, C stays the
// same to 1e-4, in reverse bias and at 0 V, and equals the capacitance of Poisson's equation.
TEST(CVSweep, NeutralCentreLeavesTheCapacitanceIndependentOfFrequency)
{
    SiliconJunction j;
    ASSERT_TRUE(j.ok);
    CalculationVariables& cv = *j.cv;
    auto ac = std::make_unique<SmallSignalResult>();
    for (double V : {0.0, -2.0}) {
        if (V != 0.0) {
            ASSERT_TRUE(volgende_iv_punt(cv, 0.0, V, 2).converged());
        }
        SmallSignalSettings s;
        s.frequency = 1e2;
        ASSERT_EQ(bereken_klein_signaal(cv, s, *ac), 0);
        const double C = ac->capacitance;
        EXPECT_NEAR(C / PoissonCapacitance(-V, j.BuiltIn(), j.kNa, j.kNd, cv.cp->Vt, j.kEps), 1.0, 5e-3) << V;
        for (double f : {1e-2, 1e5, 1e6}) {
            s.frequency = f;
            ASSERT_EQ(bereken_klein_signaal(cv, s, *ac), 0);
            EXPECT_NEAR(ac->capacitance / C, 1.0, 1e-4) << V << " V, " << f << " Hz";
        }
    }
}

// The silicon junction swept from 1 V reverse to the last bias a DC state holds (the contacts
// 700 kT/q apart, some 17 V), where its midgap centre's recombination couples each carrier's rows
// to the other carrier by products of exponentials that leave the range of doubles past some
// 350 kT/q: every capacitance is that of Poisson's equation (the depletion capacitance eps / W
// with the majority carriers' tails), 1/C^2 is a straight line whose slope gives the n side's
// doping at every point, and a bias past the limit is refused by the DC solve and by the
// small-signal one alike, which names the limit.
TEST(CVSweep, SiliconJunctionFollowsPoissonsEquationToTheLimitOfADcState)
{
    SiliconJunction j;
    ASSERT_TRUE(j.ok);
    CalculationVariables& cv = *j.cv;
    const CalculationParameters& cp = *cv.cp;
    // Reverse bias is negative here, and the left (p+) contact lies above the right by the
    // contacts' difference, which the bias adds to.
    const double limit = cp.Fi_m_left - cp.Fi_m_right - kLargestPotentialSpan * cp.Vt;
    ASSERT_LT(limit, -15.0);
    ASSERT_TRUE(BiasRefusal(cp, limit + 0.01, kLargestPotentialSpan).empty());
    SweepAction a{1, limit + 0.01, -1.0, 5, 0};
    CVSweepSetup setup;
    setup.shortCircuit = j.zero.get();
    SweepControl control;
    CVSweepResult r;
    ASSERT_EQ(calccv(cv, a, START_CODE_SHORT_CIRCUIT, setup, control, r), 1);
    ASSERT_EQ(r.nc, 5);
    SortCVPoints(r, r.nc);
    NWSettings nw;
    nw.epsilon = j.kEps;
    std::vector<double> W, N;
    ASSERT_EQ(MottSchottkyAnalysis(r.s.v_cell.data(), r.Capaciteit.data(), r.een_op_C2.data(), r.nc, nw, W, N), 1);
    for (int i = 0; i < r.nc; ++i) {
        const double V = r.s.v_cell[i];
        EXPECT_NEAR(r.Capaciteit[i] / PoissonCapacitance(-V, j.BuiltIn(), j.kNa, j.kNd, cp.Vt, j.kEps), 1.0, 5e-3)
            << V;
        EXPECT_NEAR(N[i] / (j.kNd * 1e-6), 1.0, 0.02) << V;
    }
    EXPECT_LT(r.s.v_cell[0], -15.0);

    // Past the limit: no DC state, and no small-signal solution of a state said to lie there.
    ASSERT_TRUE(volgende_iv_punt(cv, cv.V, limit + 0.01, 10).converged());
    const SolveReport beyond = volgende_iv_punt(cv, cv.V, limit - 0.01, 2);
    EXPECT_EQ(beyond.outcome, SolveOutcome::Unrepresentable);
    cv.V = limit - 0.01;
    SmallSignalSettings settings;
    settings.report = false;
    auto out = std::make_unique<SmallSignalResult>();
    EXPECT_EQ(bereken_klein_signaal(cv, settings, *out), -1);
    EXPECT_NE(out->message.find("700 kT/q"), std::string::npos) << out->message;
}

namespace {

// The C-V sweep of the silicon junction from -2 V to +0.4 V in two legs from the short-circuit
// state (as the action panel runs it), at frequency f, with the mesh's maximum neighbour ratio
// given; C and the apparent doping of its N(W) analysis, in voltage order.
struct SiliconCV {
    std::vector<double> V, C, N;   // V, F/m^2, cm^-3
    double Vbi = 0.0, kT = 0.0;
};

SiliconCV SweepSilicon(double step, double f, double maxRatio = 1.6)
{
    SiliconCV out;
    SiliconJunction j;
    EXPECT_TRUE(j.ok);
    if (!j.ok) return out;
    j.set3->convergence.maxNeighbourRatio = maxRatio;
    j.set3->settings.workPoint.frequency = f;
    out.Vbi = j.BuiltIn();
    out.kT = j.cv->cp->Vt;
    const int n = int(std::lround(2.4 / step)) + 1;
    SweepAction a{1, -2.0, 0.4, n, 0};
    CVSweepSetup setup;
    setup.shortCircuit = j.zero.get();
    SweepControl control;
    CVSweepResult r;
    EXPECT_EQ(calccv(*j.cv, a, START_CODE_SHORT_CIRCUIT, setup, control, r), 1);
    EXPECT_EQ(r.nc, n);
    SortCVPoints(r, r.nc);
    NWSettings nw;
    nw.epsilon = SiliconJunction::kEps;
    std::vector<double> W;
    EXPECT_EQ(MottSchottkyAnalysis(r.s.v_cell.data(), r.Capaciteit.data(), r.een_op_C2.data(), r.nc, nw, W, out.N), 1);
    out.V.assign(r.s.v_cell.begin(), r.s.v_cell.begin() + r.nc);
    out.C.assign(r.Capaciteit.begin(), r.Capaciteit.begin() + r.nc);
    return out;
}

}  // namespace

// The apparent doping of a flat-doped one-sided junction, from the slope of 1/C^2 between
// neighbouring points, follows the depletion law with the heavy side's carriers kept (the first
// integral of Poisson's equation) and is as smooth as that law: no point departs from the mean
// of its two neighbours by more than 0.2 %, in 0.1 V and in 0.02 V steps, at 100 Hz and 1 MHz,
// also at 0 V where the sweep's two legs meet. The adaptive mesh moves the depletion edge's
// points from one voltage to the next; solved each on its own mesh, the points would carry those
// moves into the slope (steps of several per cent). Up to +0.1 V in 0.1 V steps: beyond it the
// law itself bends more than that between three points.
TEST(CVSweep, ApparentDopingOfAOneSidedJunctionIsSmooth)
{
    struct Case {
        double step, f, smoothTo;
    };
    for (const Case& c : {Case{0.1, 1e2, 0.1}, Case{0.1, 1e6, 0.1}, Case{0.02, 1e2, 0.2}, Case{0.02, 1e6, 0.2}}) {
        const SiliconCV s = SweepSilicon(c.step, c.f);
        ASSERT_EQ(s.V.size(), std::size_t(std::lround(2.4 / c.step)) + 1);
        const int n = int(s.V.size());
        std::vector<double> C(n), M(n), W, N;
        for (int i = 0; i < n; ++i) {
            C[i] = PoissonCapacitance(-s.V[i], s.Vbi, SiliconJunction::kNa, SiliconJunction::kNd, s.kT,
                                      SiliconJunction::kEps);
            M[i] = 1.0 / (C[i] * C[i]);
            if (s.V[i] <= 1e-9) {
                EXPECT_NEAR(s.C[i] / C[i], 1.0, 1e-3) << c.step << " " << c.f << " " << s.V[i];
            }
        }
        NWSettings nw;
        nw.epsilon = SiliconJunction::kEps;
        ASSERT_EQ(MottSchottkyAnalysis(s.V.data(), C.data(), M.data(), n, nw, W, N), 1);
        for (int i = 1; i + 1 < n && s.V[i] <= c.smoothTo + 1e-9; ++i) {
            EXPECT_NEAR(s.N[i] / N[i], 1.0, 3e-3) << c.step << " " << c.f << " " << s.V[i];
            EXPECT_NEAR(s.N[i] / (0.5 * (s.N[i - 1] + s.N[i + 1])), 1.0, 2e-3) << c.step << " " << c.f << " " << s.V[i];
        }
    }
}

// A finer mesh (maximum neighbour ratio 1.3 in place of 1.6) moves no capacitance of the sweep by
// more than 0.1 %.
TEST(CVSweep, RefiningTheMeshMovesNoCapacitance)
{
    const SiliconCV coarse = SweepSilicon(0.1, 1e2);
    const SiliconCV fine = SweepSilicon(0.1, 1e2, 1.3);
    ASSERT_EQ(coarse.C.size(), fine.C.size());
    for (std::size_t i = 0; i < coarse.C.size(); ++i) EXPECT_NEAR(coarse.C[i] / fine.C[i], 1.0, 1e-3) << coarse.V[i];
}

namespace {

// The admittance analysis of the silicon junction at working points from -2 V to +0.2 V in 0.1 V
// steps, each reached as the calculation reaches it (from the short circuit in the default 11
// steps) and put on the mesh of a C-V sweep through it; at each, a C-f sweep at the frequencies
// given, and per frequency the capacitance the admittance analysis takes the depletion width
// from (f_W that frequency), C = eps / W, with the apparent doping of N(W) across the points.
struct SiliconWorkPoints {
    std::vector<double> V;                  // V
    std::vector<std::vector<double>> C, N;  // per frequency: F/m^2, cm^-3
    double Vbi = 0.0, kT = 0.0;
};

SiliconWorkPoints AdmittanceAtWorkPoints(const std::vector<double>& f, const std::vector<double>& voltages,
                                         double maxRatio = 1.6)
{
    SiliconWorkPoints out;
    SiliconJunction j;
    EXPECT_TRUE(j.ok);
    if (!j.ok) return out;
    j.set3->convergence.maxNeighbourRatio = maxRatio;
    out.Vbi = j.BuiltIn();
    out.kT = j.cv->cp->Vt;
    out.C.assign(f.size(), {});
    out.N.assign(f.size(), {});
    CalculationVariables& cv = *j.cv;
    for (double V : voltages) {
        CopyCalculationVariables(cv, *j.zero);
        if (V != 0.0) {
            EXPECT_TRUE(volgende_iv_punt(cv, 0.0, V, 11).converged()) << V;
        }
        EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *j.zero, DcSweepSolver()), 1) << V;
        out.V.push_back(V);
        for (std::size_t k = 0; k < f.size(); ++k) {
            SweepAction a{1, f[k], f[k] * 10.0, 2, 0};
            CfSweepSetup setup;
            SweepControl quiet;
            CfSweepResult r;
            EXPECT_EQ(calccf(cv, a, setup, quiet, r), 1) << V;
            NWSettings nw;
            nw.epsilon = SiliconJunction::kEps;
            ASParameters p;
            p.fW = f[k];
            ASCurve curve{r.n, r.f.data(), r.C.data(), 300.0, V};
            ASResult as;
            EXPECT_EQ(AnalyseASCurve(curve, p, nw, as), 0);
            // W in cm: C = eps0 eps / W in F/m^2.
            out.C[k].push_back(kEps0 * SiliconJunction::kEps / (as.W * 1e-2));
        }
    }
    NWSettings nw;
    nw.epsilon = SiliconJunction::kEps;
    for (std::size_t k = 0; k < f.size(); ++k) {
        const std::vector<double>& C = out.C[k];
        std::vector<double> M(C.size()), W;
        for (std::size_t i = 0; i < C.size(); ++i) M[i] = 1.0 / (C[i] * C[i]);
        EXPECT_EQ(MottSchottkyAnalysis(out.V.data(), C.data(), M.data(), int(C.size()), nw, W, out.N[k]), 1);
    }
    return out;
}

std::vector<double> VoltageGrid(double from, double to, double step)
{
    std::vector<double> v;
    for (int i = 0; i <= int(std::lround((to - from) / step)); ++i) v.push_back(from + i * step);
    return v;
}

}  // namespace

// The N(W) of the admittance analysis, from the C-f sweeps at working points 0.1 V apart (at 100 Hz
// and 1 MHz), follows the depletion law with the heavy side's carriers kept, as the C-V sweep's
// does: C within 0.05 % of Poisson's equation and of the C-V sweep through the same voltages, the
// apparent doping within 0.3 % of the law's and 3 % of N_A N_D / (N_A + N_D), and no point departs
// from the mean of its neighbours by more than 0.2 % beyond what the law itself does (it bends by
// several tenths of a per cent per point near +0.1 V). Each working point has a mesh of its own;
// on the meshes of the ordinary voltage steps, C at -0.1 V was 0.45 % off and the apparent doping
// scattered by up to 3 %.
TEST(AdmittanceAnalysis, ApparentDopingAcrossWorkingPointsIsSmooth)
{
    const std::vector<double> f = {1e2, 1e6};
    const SiliconWorkPoints w = AdmittanceAtWorkPoints(f, VoltageGrid(-2.0, 0.2, 0.1));
    ASSERT_EQ(w.V.size(), 23u);
    const int n = int(w.V.size());
    std::vector<double> C(n), M(n), W, N;
    for (int i = 0; i < n; ++i) {
        C[i] = PoissonCapacitance(-w.V[i], w.Vbi, SiliconJunction::kNa, SiliconJunction::kNd, w.kT,
                                  SiliconJunction::kEps);
        M[i] = 1.0 / (C[i] * C[i]);
    }
    NWSettings nw;
    nw.epsilon = SiliconJunction::kEps;
    ASSERT_EQ(MottSchottkyAnalysis(w.V.data(), C.data(), M.data(), n, nw, W, N), 1);
    const double Neff = SiliconJunction::kNa * SiliconJunction::kNd / (SiliconJunction::kNa + SiliconJunction::kNd) * 1e-6;
    for (std::size_t k = 0; k < f.size(); ++k) {
        const SiliconCV sweep = SweepSilicon(0.1, f[k]);
        ASSERT_EQ(sweep.C.size(), std::size_t(25));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(w.C[k][i] / C[i], 1.0, 5e-4) << f[k] << " Hz, " << w.V[i] << " V";
            EXPECT_NEAR(w.C[k][i] / sweep.C[i], 1.0, 5e-4) << f[k] << " Hz, " << w.V[i] << " V";
        }
        for (int i = 1; i + 1 < n; ++i) {
            EXPECT_NEAR(w.N[k][i] / N[i], 1.0, 3e-3) << f[k] << " Hz, " << w.V[i] << " V";
            if (w.V[i] <= 1e-9) {
                EXPECT_NEAR(std::fabs(w.N[k][i]) / Neff, 1.0, 0.03) << f[k] << " Hz, " << w.V[i] << " V";
            }
            const double departure = w.N[k][i] / (0.5 * (w.N[k][i - 1] + w.N[k][i + 1]));
            const double law = N[i] / (0.5 * (N[i - 1] + N[i + 1]));
            EXPECT_NEAR(departure - law, 0.0, 2e-3) << f[k] << " Hz, " << w.V[i] << " V";
        }
    }
}

// A finer mesh (maximum neighbour ratio 1.3 in place of 1.6) moves no working point's capacitance
// by more than 0.1 %, in reverse bias, around 0 V and forward.
TEST(AdmittanceAnalysis, RefiningTheMeshMovesNoCapacitanceOfAWorkingPoint)
{
    const std::vector<double> V = {-2.0, -1.0, -0.2, -0.1, 0.0, 0.1, 0.2};
    const SiliconWorkPoints coarse = AdmittanceAtWorkPoints({1e2}, V);
    const SiliconWorkPoints fine = AdmittanceAtWorkPoints({1e2}, V, 1.3);
    ASSERT_EQ(coarse.C[0].size(), V.size());
    ASSERT_EQ(fine.C[0].size(), V.size());
    for (std::size_t i = 0; i < V.size(); ++i) EXPECT_NEAR(coarse.C[0][i] / fine.C[0][i], 1.0, 1e-3) << V[i];
}

// With the re-mesh off the working point keeps its mesh and its state.
TEST(AdmittanceAnalysis, WithoutTheReMeshTheWorkingPointKeepsItsMesh)
{
    SiliconJunction j;
    ASSERT_TRUE(j.ok);
    CalculationVariables& cv = *j.cv;
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, -1.0, 11).converged());
    const int points = cv.mesh.n_points;
    const double psi = cv.psi[points / 2];
    j.set3->convergence.recalculateMesh = 0;
    EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *j.zero, DcSweepSolver()), 0);
    EXPECT_EQ(cv.mesh.n_points, points);
    EXPECT_EQ(cv.psi[points / 2], psi);
}

// Whichever way the junction is biased in reverse, the working points are meshed beyond their
// depletion edges: on an n+/p junction (reverse bias positive) and a p+/n junction (negative), the
// capacitances of working points 0.05 V apart from 0.3 V to 0.7 V reverse are Poisson's within
// 0.1 %, and their apparent doping departs from the mean of its neighbours as the law's does,
// within 0.2 % (on the meshes of the ordinary voltage steps: up to 0.5 %).
TEST(AdmittanceAnalysis, WorkingPointsOfBothPolaritiesAreMeshedBeyondTheirEdges)
{
    for (const OneSidedJunction& c : kOneSidedJunctions) {
        Junction j(c.heavy, c.light);
        CalculationVariables& cv = *j.device.cv;
        ASSERT_TRUE(equilibrium(cv).converged()) << c.what;
        auto zero = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*zero, cv);
        const double kT = cv.cp->Vt;
        const double Vbi = BuiltIn(1e24, 1e22, c.light, kT);
        std::vector<double> Vr, C, M, CP, MP, W, N, NP;
        auto ac = std::make_unique<SmallSignalResult>();
        for (int k = 0; k <= 8; ++k) {
            Vr.push_back(0.3 + 0.05 * k);
            CopyCalculationVariables(cv, *zero);
            ASSERT_TRUE(volgende_iv_punt(cv, 0.0, c.reverse * Vr.back(), 11).converged()) << c.what << " " << Vr.back();
            EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *zero, DcSweepSolver()), 1) << c.what << " " << Vr.back();
            SmallSignalSettings s;
            s.frequency = 1e2;
            ASSERT_EQ(bereken_klein_signaal(cv, s, *ac), 0);
            C.push_back(ac->capacitance);
            M.push_back(1.0 / (C.back() * C.back()));
            CP.push_back(PoissonCapacitance(Vr.back(), Vbi, 1e24, 1e22, kT, c.light.eps));
            MP.push_back(1.0 / (CP.back() * CP.back()));
            EXPECT_NEAR(C.back() / CP.back(), 1.0, 1e-3) << c.what << " " << Vr.back();
        }
        NWSettings nw;
        nw.epsilon = c.light.eps;
        ASSERT_EQ(MottSchottkyAnalysis(Vr.data(), C.data(), M.data(), int(C.size()), nw, W, N), 1);
        ASSERT_EQ(MottSchottkyAnalysis(Vr.data(), CP.data(), MP.data(), int(CP.size()), nw, W, NP), 1);
        for (std::size_t i = 1; i + 1 < N.size(); ++i) {
            const double departure = N[i] / (0.5 * (N[i - 1] + N[i + 1]));
            const double law = NP[i] / (0.5 * (NP[i - 1] + NP[i + 1]));
            EXPECT_NEAR(departure - law, 0.0, 2.5e-3) << c.what << " " << Vr[i];
        }
    }
}

// Far in reverse bias the exponential offsets of the carrier variables (u0 = e^(V/kT), v0 = 1)
// leave the majority carriers of both contacts below the rounding of their variables: from
// about 0.8 V on the carrier loops stalled on steps that did not change their variable, and the
// steps to 0.8 V and beyond failed. Both one-sided junctions are reached at 0.9 V and 1.5 V reverse,
// and their capacitance there is Poisson's within 0.5 % (on the meshes of the ordinary steps).
TEST(AdmittanceAnalysis, WorkingPointsFarInReverseAreReached)
{
    for (const OneSidedJunction& c : kOneSidedJunctions) {
        Junction j(c.heavy, c.light);
        CalculationVariables& cv = *j.device.cv;
        ASSERT_TRUE(equilibrium(cv).converged()) << c.what;
        auto zero = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*zero, cv);
        const double kT = cv.cp->Vt;
        const double Vbi = BuiltIn(1e24, 1e22, c.light, kT);
        auto ac = std::make_unique<SmallSignalResult>();
        for (const double Vr : {0.9, 1.5}) {
            CopyCalculationVariables(cv, *zero);
            ASSERT_TRUE(volgende_iv_punt(cv, 0.0, c.reverse * Vr, 11).converged()) << c.what << " " << Vr;
            SmallSignalSettings s;
            s.frequency = 1e2;
            ASSERT_EQ(bereken_klein_signaal(cv, s, *ac), 0);
            EXPECT_NEAR(ac->capacitance / PoissonCapacitance(Vr, Vbi, 1e24, 1e22, kT, c.light.eps), 1.0, 5e-3)
                << c.what << " " << Vr;
        }
    }
}

namespace {

// The DC steps of the solver, refused beyond 0.25 V reverse of the n+/p junction.
SolveReport StepRefusedBeyond(CalculationVariables& cv, double from, double to, int n)
{
    if (to > 0.25) {
        SolveReport refused;
        refused.outcome = SolveOutcome::LoopFailed;
        return refused;
    }
    return DcSweepSolver().step(cv, from, to, n);
}

}  // namespace

// A walk that meshes a working point is either whole or not made: a refused step would leave the
// tails beyond it meshed as the working point's own steps left them, and its capacitance would be
// another. The working point stays as it was, and the voltage of the refused step is told.
TEST(AdmittanceAnalysis, AWalkWithARefusedStepMakesNoMesh)
{
    const OneSidedJunction& c = kOneSidedJunctions[0];
    Junction j(c.heavy, c.light);
    CalculationVariables& cv = *j.device.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    auto zero = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*zero, cv);
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, 0.1, 3).converged());
    auto before = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*before, cv);
    SweepSolver refusing = DcSweepSolver();
    refusing.step = StepRefusedBeyond;
    double refusedAt = 0.0;
    EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *zero, refusing, &refusedAt), kWalkStepRefused);
    EXPECT_NEAR(refusedAt, 0.3, 1e-12);
    ASSERT_EQ(cv.mesh.n_points, before->mesh.n_points);
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        EXPECT_EQ(cv.mesh.x[i], before->mesh.x[i]) << i;
        EXPECT_EQ(cv.psi[i], before->psi[i]) << i;
    }
    // The whole walk meshes it.
    EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *zero, DcSweepSolver()), 1);
}

namespace {

// The steps the walk takes, and those after which its state lacks a point of the generator's mesh.
int g_walkSteps = 0, g_stepsOffTheFloor = 0;

SolveReport StepWatchingTheFloor(CalculationVariables& cv, double from, double to, int n)
{
    const SolveReport report = DcSweepSolver().step(cv, from, to, n);
    ++g_walkSteps;
    const double* x = cv.mesh.x.data();
    bool kept = cv.initial_mesh.n_points >= 2;
    for (int i = 0; kept && i < cv.initial_mesh.n_points; ++i)
        kept = std::find(x, x + cv.mesh.n_points, cv.initial_mesh.x[i]) != x + cv.mesh.n_points;
    if (!kept) ++g_stepsOffTheFloor;
    return report;
}

}  // namespace

// The walk solves on the discretisation of the sweep it stands for: every state it steps keeps the
// points of the generator's mesh, which the re-mesh never removes. (A state that lost them walks on
// a mesh of its own, thinned to what each step asks for: in the CdTe cell at 380 K on half the
// points, where a step at 0.4 V forward then fails that the sweep takes.)
TEST(AdmittanceAnalysis, TheWalkKeepsTheGeneratorsPoints)
{
    const OneSidedJunction& c = kOneSidedJunctions[0];
    Junction j(c.heavy, c.light);
    CalculationVariables& cv = *j.device.cv;
    ASSERT_TRUE(equilibrium(cv).converged());
    ASSERT_GE(cv.initial_mesh.n_points, 2);
    auto zero = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*zero, cv);
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, 0.1, 3).converged());
    SweepSolver watching = DcSweepSolver();
    watching.step = StepWatchingTheFloor;
    g_walkSteps = g_stepsOffTheFloor = 0;
    EXPECT_EQ(SettleWorkPointOnWalkMesh(cv, *zero, watching), 1);
    EXPECT_GE(g_walkSteps, 11);   // 0.6 V up and 0.5 V down in steps of 0.1 V
    EXPECT_EQ(g_stepsOffTheFloor, 0);
}
