// VORNA - one-dimensional thin-film device simulator
// Biased and illuminated DC states against physics: Ohm's law of a doped bar, the short-circuit
// current of a cell with selective contacts and no recombination (q times the generation), the
// ideality factor 1 of a diode with radiative recombination only, a dark state at zero bias with
// no current, current continuity, the agreement of the four iteration methods, and voltage
// stepping in one or in many sub-steps. The coupled Jacobian against central differences of the
// residuals.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "coupled_check.h"
#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/remesh.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/dc_driver.h"
#include "solver/poisson_iteration.h"
#include "solver/remesh.h"
#include "solver/psivar.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

constexpr double kQ = 1.602e-19;

struct Contacts {
    double SnL = 1e7, SpL = 1e7, SnR = 1e7, SpR = 1e7;  // m/s
};

// A device of the fixture with the contacts' recombination velocities and the layers' radiative
// and Auger coefficients set, uniform generation G (m^-3 s^-1; 0 dark), solved in equilibrium.
struct Cell {
    Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    SolveReport equilibrium_report;
    CalculationVariables& cv() { return *device.cv; }

    Cell(const std::vector<Layer>& layers, double Fi_left, double Fi_right, const Contacts& s,
         const std::vector<double>& K_rad = {}, double auger = 0.0)
        : device(layers, 300.0, Fi_left, Fi_right)
    {
        CellParameters& cell = device.set1->cellParas;
        cell.leftContact.Sn = s.SnL;
        cell.leftContact.Sp = s.SpL;
        cell.rightContact.Sn = s.SnR;
        cell.rightContact.Sp = s.SpR;
        for (size_t i = 0; i < layers.size(); ++i) {
            MaterialParameters& m = cell.layer[i].material;
            testdevice::set_uniform(m.K_rad, i < K_rad.size() ? K_rad[i] : 0.0);
            testdevice::set_uniform(m.c_n_auger, auger);
            testdevice::set_uniform(m.c_p_auger, auger);
        }
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        cv().mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
        equilibrium_report = equilibrium(cv());
    }

    // Uniform generation G in every layer (normalised per layer).
    void illuminate(double G)
    {
        const NormalisationScales& scales = device.set3->scales;
        const double scale = scales.length * scales.length / scales.diffusion;
        for (int l = 0; l < cv().mesh.n_layers; ++l)
            for (int k = cv().mesh.first_point[l]; k <= cv().mesh.last_point[l]; ++k)
                gp->totalGeneration[k] = G * scale / scales.density[l];
    }

    CalculationParameters& set3() { return *device.set3; }
    void method(int m) { set3().convergence.iterationMethod = m; }
};

double current_of(CalculationVariables& cv)  // mA/cm2
{
    return testdevice::currents_of(cv)->current;
}

// Largest deviation of the total current profile from its median (mA/cm2).
double current_spread(CalculationVariables& cv)
{
    return testdevice::currents_of(cv)->spread;
}

double max_difference(const PointValues& a, const PointValues& b, int n)
{
    double d = 0.0;
    for (int i = 0; i < n; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

const Layer kP{1e-6, 1e22, 0.0};
const Layer kN{1e-6, 0.0, 1e22};

double fb(const Layer& l) { return testdevice::flat_band_work_function(l, 300.0); }

}  // namespace

TEST(DcSolve, DarkZeroBiasFromEquilibriumCarriesNoCurrent)
{
    for (int method : {11, 12, 13, 14}) {
        Cell cell({kP, kN}, fb(kP), fb(kN), Contacts{}, {1e-16, 1e-16});
        ASSERT_TRUE(cell.equilibrium_report.converged());
        cell.method(method);
        EXPECT_EQ(onder_belichting(cell.cv()).outcome, SolveOutcome::Converged) << method;
        EXPECT_LT(std::fabs(current_of(cell.cv())), cell.set3().convergence.currentTolAbs) << method;
    }
}

TEST(DcSolve, OhmicBarFollowsOhmsLaw)
{
    const double Nd = 1e22, mu = 0.01, L = 2e-6;
    const Layer bar{L, 0.0, Nd, 1.2, 4.5, 10.0, 1e25, 1e25, mu, 0.005};
    for (int method : {11, 13}) {
        Cell cell({bar}, fb(bar), fb(bar), Contacts{});
        cell.method(method);
        for (double V : {0.002, -0.005}) {
            ASSERT_TRUE(volgende_iv_punt(cell.cv(), cell.cv().V, V, 2).converged());
            const double expected = kQ * mu * Nd * V / L * 0.1;  // mA/cm2
            EXPECT_NEAR(std::fabs(current_of(cell.cv())), std::fabs(expected), 0.01 * std::fabs(expected))
                << method << " " << V;
        }
    }
}

TEST(DcSolve, ShortCircuitCurrentIsChargeTimesGeneration)
{
    // n-type on the left: the left contact takes only electrons, the right one only holes.
    Contacts selective;
    selective.SpL = 0.0;
    selective.SnR = 0.0;
    const double G = 1e27;  // m^-3 s^-1
    for (int method : {11, 12, 13}) {
        Cell cell({kN, kP}, fb(kN), fb(kP), selective);
        cell.method(method);
        cell.illuminate(G);
        ASSERT_TRUE(onder_belichting(cell.cv()).converged()) << method;
        const double expected = kQ * G * 2e-6 * 0.1;  // mA/cm2
        EXPECT_NEAR(std::fabs(current_of(cell.cv())), expected, 1e-3 * expected) << method;
    }
}

TEST(DcSolve, RadiativeDiodeHasIdealityOne)
{
    Cell cell({kP, kN}, fb(kP), fb(kN), Contacts{}, {1e-16, 1e-16});
    const double kT = cell.set3().kT;
    std::vector<double> J;
    for (double V : {0.30, 0.35, 0.40}) {
        ASSERT_TRUE(volgende_iv_punt(cell.cv(), cell.cv().V, V, 3).converged()) << V;
        J.push_back(std::fabs(current_of(cell.cv())));
    }
    for (size_t i = 1; i < J.size(); ++i) {
        const double ideality = (0.05 / kT) / std::log(J[i] / J[i - 1]);
        EXPECT_NEAR(ideality, 1.0, 0.01);
    }
}

TEST(DcSolve, FourMethodsReachTheSameIlluminatedState)
{
    // A p-i-n-like cell with a band offset at the back (p on the left: forward bias is positive).
    const std::vector<Layer> hetero = {{1e-6, 1e21, 0.0, 1.3, 4.3, 10.0, 1e25, 1e25, 0.02, 0.005},
                                       {0.4e-6, 0.0, 1e22, 1.5, 4.2, 10.0, 1e25, 1e25, 0.01, 0.005}};
    struct Result {
        CalculationVariables cv;
        double J;
    };
    std::vector<std::unique_ptr<Result>> results;
    for (int method : {11, 12, 13, 14}) {
        Cell cell(hetero, fb(hetero[0]), fb(hetero[1]), Contacts{}, {1e-16, 1e-16}, 1e-42);
        // Per-point limiting of the quasi-Fermi-level steps: the scaling of the whole carrier
        // step (mode 1) lets one point that must move by many kT hold back the coupled loop.
        cell.set3().convergence.clampingMode = 2;
        cell.illuminate(1e27);
        // The same start for every method: the Gummel solution close to the bias, then the last
        // step with the method under test.
        cell.method(11);
        ASSERT_TRUE(onder_belichting(cell.cv()).converged());
        ASSERT_TRUE(volgende_iv_punt(cell.cv(), 0.0, 0.38, 5).converged());
        cell.method(method);
        ASSERT_TRUE(volgende_iv_punt(cell.cv(), 0.38, 0.4, 2).converged()) << method;
        const double J = current_of(cell.cv());
        // Current continuity at the converged point (every method leaves less than 1e-7 of J).
        EXPECT_LT(current_spread(cell.cv()), 3e-7 * std::fabs(J)) << method;
        auto r = std::make_unique<Result>();
        CopyCalculationVariables(r->cv, cell.cv());
        r->J = J;
        results.push_back(std::move(r));
    }
    const int n = results[0]->cv.mesh.n_points;
    for (size_t k = 1; k < results.size(); ++k) {
        ASSERT_EQ(results[k]->cv.mesh.n_points, n);
        // The loops stop on steps below 1e-3 kT; their states agree within 1.5e-4 kT and their
        // currents within 1e-5.
        EXPECT_LT(max_difference(results[k]->cv.psi, results[0]->cv.psi, n), 5e-4) << k;
        EXPECT_LT(max_difference(results[k]->cv.phi_n, results[0]->cv.phi_n, n), 5e-4) << k;
        EXPECT_LT(max_difference(results[k]->cv.phi_p, results[0]->cv.phi_p, n), 5e-4) << k;
        EXPECT_NEAR(results[k]->J, results[0]->J, 3e-5 * std::fabs(results[0]->J)) << k;
    }
}

TEST(DcSolve, OneStepAndTenStepsReachTheSameState)
{
    Cell a({kP, kN}, fb(kP), fb(kN), Contacts{}, {1e-16, 1e-16});
    a.illuminate(1e26);
    ASSERT_TRUE(onder_belichting(a.cv()).converged());
    auto start = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*start, a.cv());

    ASSERT_TRUE(volgende_iv_punt(a.cv(), 0.0, 0.6, 2).converged());
    auto one = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*one, a.cv());

    ReturnToAKnownStartingPoint(a.cv(), *start, 0);
    const SolveReport ten = volgende_iv_punt(a.cv(), 0.0, 0.6, 11);
    ASSERT_TRUE(ten.converged());
    EXPECT_EQ(ten.solves, 10);
    // Each solve lists the points its state can do without and leaves them to the next: the one
    // step from short circuit, the ten from 0.54 V. Once each made its removals (which keep the
    // solved values at every other point) the two are on one mesh.
    EXPECT_FALSE(one->listedRemovals.empty());
    const auto expect_state_of_one_step = [&](const CalculationVariables& reached) {
        auto x = std::make_unique<CalculationVariables>();
        auto y = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*x, reached);
        CopyCalculationVariables(*y, *one);
        RemoveListedPoints(*x);
        EXPECT_EQ(RemoveListedPoints(*y), 1);
        const int n = x->mesh.n_points;
        EXPECT_DOUBLE_EQ(x->V, 0.6);
        if (x->mesh == y->mesh) {
            EXPECT_LT(max_difference(x->psi, y->psi, n), 1e-3);
            EXPECT_LT(max_difference(x->phi_n, y->phi_n, n), 1e-3);
            EXPECT_LT(max_difference(x->phi_p, y->phi_p, n), 1e-3);
            return;
        }
        // The one step may also refine on states the ten small ones never pass through (the
        // recombination's bend on its way), points the solved state keeps (they miss between an
        // eighth and all of what would cut them): its state is compared on the other's mesh, to
        // what a linear reading between points and the two meshes allow.
        const auto onMesh = [&](const PointValues& values) {
            PointValues carried(values.size());
            InterpolateAndCopy(carried.data(), values.data(), x->mesh, y->mesh, x->mesh.n_layers);
            return carried;
        };
        EXPECT_LT(max_difference(x->psi, onMesh(y->psi), n), 3e-3);
        EXPECT_LT(max_difference(x->phi_n, onMesh(y->phi_n), n), 3e-3);
        EXPECT_LT(max_difference(x->phi_p, onMesh(y->phi_p), n), 3e-3);
        EXPECT_NEAR(current_of(*x), current_of(*y), 3e-5 * std::fabs(current_of(*y)));
    };
    expect_state_of_one_step(a.cv());

    // A step count of 1 or less steps in one go rather than reporting a move that never happened.
    for (int count : {1, 0, -3}) {
        SCOPED_TRACE(count);
        ReturnToAKnownStartingPoint(a.cv(), *start, 0);
        const SolveReport r = volgende_iv_punt(a.cv(), 0.0, 0.6, count);
        EXPECT_TRUE(r.converged());
        EXPECT_EQ(r.solves, 1);
        expect_state_of_one_step(a.cv());
    }
    // The 23 kT step in one go with the block methods too: a coupled loop that cannot settle
    // from that far is undone (carried onto the mesh it refined meanwhile) and the solve
    // finishes with the carrier loops. The meshes may then differ: the currents must not.
    const double J = current_of(*one);
    for (int method : {12, 13, 14}) {
        ReturnToAKnownStartingPoint(a.cv(), *start, 0);
        a.method(method);
        ASSERT_TRUE(volgende_iv_punt(a.cv(), 0.0, 0.6, 2).converged()) << method;
        EXPECT_NEAR(current_of(a.cv()), J, 1e-4 * std::fabs(J)) << method;   // within 3e-5
        EXPECT_LT(current_spread(a.cv()), 1e-10 * std::fabs(J)) << method;   // about 1e-11
    }
    a.method(11);
}

TEST(VoltageStepping, RefusalsAndTinyMoves)
{
    Cell cell({kP, kN}, fb(kP), fb(kN), Contacts{});
    CalculationVariables& cv = cell.cv();
    const PointValues psi = cv.psi;
    const SolveReport tiny = volgende_iv_punt(cv, 0.0, 0.5e-9, 2);
    EXPECT_TRUE(tiny.converged());
    EXPECT_EQ(tiny.solves, 0);
    EXPECT_EQ(cv.V, 0.0);
    EXPECT_EQ(max_difference(cv.psi, psi, cv.mesh.n_points), 0.0);

    // A state marked failed is refused, even for a move too small to need a solve.
    cv.iter_total = -1;
    EXPECT_EQ(volgende_iv_punt(cv, 0.0, 0.0, 2).outcome, SolveOutcome::StartedFailed);
    EXPECT_EQ(onder_belichting(cv).outcome, SolveOutcome::StartedFailed);
    EXPECT_EQ(cv.iter_total, -1);
}

TEST(VoltageStepping, ReorderAroundTheStartVoltage)
{
    struct Case {
        std::vector<double> in;
        double start;
        std::vector<double> out;
        int down;
    };
    const std::vector<Case> cases = {
        {{-0.2, 0.0, 0.2, 0.4}, 0.0, {0.2, 0.4, 0.0, -0.2}, 2},
        {{-0.1, 0.3}, 0.1, {0.3, -0.1}, 1},
        {{0.0, 0.1, 0.2}, 0.0, {0.0, 0.1, 0.2}, -1},   // start at the first voltage
        {{0.0, 0.1, 0.2}, 0.2, {0.0, 0.1, 0.2}, -1},   // start at the last voltage
        {{0.0, 0.1, 0.2}, 0.5, {0.0, 0.1, 0.2}, -1},   // start outside
        {{0.2, 0.1, 0.0}, 0.1, {0.2, 0.1, 0.0}, -1},   // descending list
        {{0.0, 0.1, 0.2, 0.3}, 0.1, {0.2, 0.3, 0.1, 0.0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<double> list = c.in;
        int down = -1;
        ReorderVoltagesAroundStartVoltage(list.data(), int(list.size()), c.start, &down);
        EXPECT_EQ(list, c.out);
        EXPECT_EQ(down, c.down);
    }
}

// The coupled Jacobian (minus the derivative of the residuals) against central differences, on
// an illuminated heterojunction under bias with radiative and Auger recombination, so that every
// coupling of the continuity rows to the potential and to the other carrier is present.
TEST(CoupledJacobian, EqualsCentralDifferencesOfTheResiduals)
{
    const std::vector<Layer> layers = {{0.1e-6, 0.0, 1e24, 3.3, 4.4, 9.0, 2.2e24, 1.8e25, 0.01, 0.0025},
                                       {0.05e-6, 0.0, 1e23, 2.4, 4.2, 10.0, 2.2e24, 1.8e25, 0.01, 0.0025},
                                       {1e-6, 1e21, 0.0, 1.5, 4.28, 9.4, 8e23, 1.8e25, 0.032, 0.004}};
    Cell cell(layers, fb(layers[0]), fb(layers[2]), Contacts{1e5, 1e3, 1e4, 1e6}, {1e-16, 1e-16, 1e-16}, 1e-40);
    cell.illuminate(1e27);
    ASSERT_TRUE(onder_belichting(cell.cv()).converged());
    ASSERT_TRUE(volgende_iv_punt(cell.cv(), 0.0, -0.4, 2).converged());  // forward bias: the n layer is on the left
    CalculationVariables& cv = cell.cv();
    // Away from the solution, so that the residuals are not 0.
    coupledcheck::perturb(cv);
    EXPECT_EQ(coupledcheck::jacobian_mismatches(cv, 1e-5), 0);
}
