// VORNA - one-dimensional thin-film device simulator
// Thermal equilibrium against physics: built-in potential, charge neutrality away from the
// junctions, depletion width of a one-sided abrupt junction, continuity at interfaces, total
// charge neutrality; the Poisson Jacobian of a real device against central differences; and
// the failure paths (iteration limit, non-numbers).
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "solver/calcvars.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/steady_state.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

constexpr double kQ = 1.602e-19;
constexpr double kEps0 = 8.854e-12;

// Net charge density at point j in units of the layer's density scale, from the solution.
double rho_at(const CalculationVariables& cv, int j)
{
    const PointMaterial& mat = cv.mat;
    return mat.p_coef_x[j] * (cv.v[j] + cv.v0) * cv.exp_min_psi[j]
         - mat.n_coef_x[j] * (cv.u[j] + cv.u0) * cv.exp_psi[j] + mat.doping_x[j];
}

double n_at(const CalculationVariables& cv, int layer, int j)  // m^-3
{
    return cv.mat.n_coef_x[j] * (cv.u[j] + cv.u0) * cv.exp_psi[j] * cv.cp->scales.density[layer];
}

double p_at(const CalculationVariables& cv, int layer, int j)  // m^-3
{
    return cv.mat.p_coef_x[j] * (cv.v[j] + cv.v0) * cv.exp_min_psi[j] * cv.cp->scales.density[layer];
}

void expect_converged(const CalculationVariables& cv, const SolveReport& report)
{
    EXPECT_NE(cv.iter_total, -1);
    EXPECT_EQ(report.outcome, SolveOutcome::Converged);
    for (int i = 0; i < cv.mesh.n_points; ++i) ASSERT_TRUE(std::isfinite(cv.psi[i])) << i;
}

// How close the solution comes to the limits of an abrupt p/n junction.
struct JunctionTolerances {
    double builtIn;      // V
    double neutrality;   // relative
    double massAction;   // relative
};

// Solves the equilibrium of a p/n junction and holds it against its limits: the built-in potential
// between the neutral regions, charge neutrality and mass action deep in them, and one potential at
// the double point.
void ExpectJunctionLimits(const Layer& p, const Layer& n, double T, const JunctionTolerances& tol)
{
    Device dev({p, n}, T, testdevice::flat_band_work_function(p, T),
               testdevice::flat_band_work_function(n, T));
    CalculationVariables& cv = *dev.cv;
    expect_converged(cv, equilibrium(cv));

    const double kT = testdevice::kT_at(T);
    const double r = T / 300.0;
    const double ni2 = p.Nc * n.Nv * r * r * r * std::exp(-p.Eg / kT);
    const double vbi = kT * std::log(p.Na * n.Nd / ni2);  // V
    const Mesh& mesh = cv.mesh;
    const int mp = mesh.first_point[0] + 3;  // deep in the neutral p region
    const int mn = mesh.last_point[1] - 3;   // deep in the neutral n region
    EXPECT_NEAR((cv.psi[mn] - cv.psi[mp]) * kT, vbi, tol.builtIn);

    // Charge neutrality, as densities, away from the junction.
    EXPECT_NEAR(p_at(cv, 0, mp) / p.Na, 1.0, tol.neutrality);
    EXPECT_NEAR(n_at(cv, 1, mn) / n.Nd, 1.0, tol.neutrality);
    EXPECT_NEAR(n_at(cv, 0, mp) * p_at(cv, 0, mp) / ni2, 1.0, tol.massAction);

    // The double point carries one potential.
    EXPECT_NEAR(cv.psi[mesh.last_point[0]], cv.psi[mesh.first_point[1]], 1e-9);
}

}  // namespace

class PnHomojunction : public ::testing::TestWithParam<double> {};

TEST_P(PnHomojunction, BuiltInPotentialAndNeutralRegions)
{
    // Deep in the neutral regions the solution meets these limits to rounding: the solver
    // delivers them within about 5e-12, so the tolerances are a few times that.
    ExpectJunctionLimits({1.5e-6, 1e23, 0.0}, {1.5e-6, 0.0, 2e22}, GetParam(), {1e-12, 2e-11, 3e-14});
}

INSTANTIATE_TEST_SUITE_P(Temperatures, PnHomojunction, ::testing::Values(300.0, 200.0, 400.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "K"; });

// A silicon p/n+ junction, 50 um at 1e16 cm-3 against 0.3 um at 1e20 cm-3: at 200 K its contacts
// lie some 66 kT apart, and the linear first estimate inverts most of the thick p side; the
// potential loop used to walk that inversion out one mesh point per hundred steps and fail. Its
// equilibrium has the built-in potential and neutral regions, at 200 K as at 300 K.
class AsymmetricJunction : public ::testing::TestWithParam<double> {};

TEST_P(AsymmetricJunction, BuiltInPotentialAndNeutralRegions)
{
    const Layer p{50e-6, 1e22, 0.0, 1.12, 4.05, 11.9, 2.8e25, 1.04e25, 0.135, 0.048};
    const Layer n{0.3e-6, 0.0, 1e26, 1.12, 4.05, 11.9, 2.8e25, 1.04e25, 0.135, 0.048};
    ExpectJunctionLimits(p, n, GetParam(), {1e-9, 1e-9, 1e-12});
}

INSTANTIATE_TEST_SUITE_P(Temperatures, AsymmetricJunction, ::testing::Values(300.0, 200.0, 150.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "K"; });

TEST(OneSidedJunction, DepletionWidthMatchesTheAbruptJunction)
{
    const double T = 300.0;
    const Layer pplus{0.4e-6, 1e24, 0.0};
    const Layer n{2.5e-6, 0.0, 1e22};
    Device dev({pplus, n}, T, testdevice::flat_band_work_function(pplus, T),
               testdevice::flat_band_work_function(n, T));
    CalculationVariables& cv = *dev.cv;
    expect_converged(cv, equilibrium(cv));

    const double kT = testdevice::kT_at(T);
    const double ni2 = n.Nc * n.Nv * std::exp(-n.Eg / kT);
    const double vbi = kT * std::log(pplus.Na * n.Nd / ni2);
    const double W_theory = std::sqrt(2.0 * n.eps * kEps0 * (vbi - 2.0 * kT) / (kQ * n.Nd));

    // Effective depletion width: the depletion charge of the n side, donors less electrons,
    // over q Nd (the abrupt-junction derivation neglects the minority holes there).
    const Mesh& mesh = cv.mesh;
    auto integrate = [&](int layer, auto density) {
        double sum = 0.0;  // m^-2, trapezoid rule
        for (int j = mesh.first_point[layer]; j < mesh.last_point[layer]; ++j)
            sum += 0.5 * (density(j) + density(j + 1)) * (mesh.x_m[j + 1] - mesh.x_m[j]);
        return sum;
    };
    const double depletion = integrate(1, [&](int j) { return n.Nd - n_at(cv, 1, j); });
    const double W = depletion / n.Nd;
    // Gauss: the positive charge of the n side (holes included) balances the negative charge
    // of the p+ side, since both contacts are field-free.
    const double positive = depletion + integrate(1, [&](int j) { return p_at(cv, 1, j); });
    const double negative = integrate(0, [&](int j) { return pplus.Na - p_at(cv, 0, j) + n_at(cv, 0, j); });
    EXPECT_NEAR(positive / negative, 1.0, 5e-5);  // the trapezoid sums balance within 1.5e-5
    EXPECT_NEAR(W / W_theory, 1.0, 0.03) << "W = " << W << " m, theory " << W_theory << " m";
}

TEST(Heterostructure, ContinuousPotentialAndNeutralDevice)
{
    const double T = 300.0;
    const Layer window{0.1e-6, 0.0, 1e24, 3.3, 4.3, 9.0, 2.2e24, 1.8e25};
    const Layer buffer{0.05e-6, 0.0, 1e23, 2.4, 4.2, 10.0, 2.2e24, 1.8e25};
    const Layer absorber{3e-6, 2e21, 0.0, 1.5, 4.28, 9.4, 8e23, 1.8e25};
    Device dev({window, buffer, absorber}, T, testdevice::flat_band_work_function(window, T),
               testdevice::flat_band_work_function(absorber, T));
    CalculationVariables& cv = *dev.cv;
    expect_converged(cv, equilibrium(cv));

    const Mesh& mesh = cv.mesh;
    for (int k = 0; k + 1 < 3; ++k)
        EXPECT_NEAR(cv.psi[mesh.last_point[k]], cv.psi[mesh.first_point[k + 1]], 1e-9) << "interface " << k;

    // Neutral near both contacts (flat-band contacts on neutral material).
    EXPECT_NEAR(rho_at(cv, 1), 0.0, 1e-13);
    EXPECT_NEAR(rho_at(cv, mesh.n_points - 2), 0.0, 1e-13);

    // Gauss: with field-free contacts the device as a whole carries no net charge. Compare the
    // integral of |rho| (the dipole charge) with that of rho, both in C/m^2.
    double net = 0.0, dipole = 0.0;
    for (int k = 0; k < 3; ++k) {
        for (int j = mesh.first_point[k]; j < mesh.last_point[k]; ++j) {
            const double dx = mesh.x_m[j + 1] - mesh.x_m[j];
            const double a = rho_at(cv, j) * cv.cp->scales.density[k], b = rho_at(cv, j + 1) * cv.cp->scales.density[k];
            net += 0.5 * (a + b) * dx;
            dipole += 0.5 * (std::fabs(a) + std::fabs(b)) * dx;
        }
    }
    // The converged state leaves about 2e-5 of the dipole charge.
    EXPECT_LT(std::fabs(net), 1e-4 * dipole) << "net " << net << " dipole " << dipole;

    // The converged state satisfies every Poisson row (the largest residual the loop leaves is
    // about 1e-5).
    std::vector<double> F(mesh.n_points);
    bereken_stelsel_psi_Gummel(cv, F.data());
    for (int i = 0; i < mesh.n_points; ++i) EXPECT_NEAR(F[i], 0.0, 5e-5) << i;
}

TEST(UniformLayer, FlatBandIsAlreadyEquilibrium)
{
    const double T = 300.0;
    const Layer n{1e-6, 0.0, 1e22};
    const double fi = testdevice::flat_band_work_function(n, T);
    Device dev({n}, T, fi, fi);
    expect_converged(*dev.cv, equilibrium(*dev.cv));
    EXPECT_EQ(dev.cv->iter_psi, 0);
    for (int i = 0; i < dev.cv->mesh.n_points; ++i) EXPECT_EQ(dev.cv->psi[i], 0.0);
}

TEST(PoissonJacobianOfADevice, MatchesCentralDifferencesAtFixedCarriers)
{
    const double T = 300.0;
    const Layer p{0.3e-6, 1e22, 0.0, 1.2, 4.5, 11.0};
    const Layer n{0.2e-6, 0.0, 5e22, 1.6, 4.1, 8.0};
    Device dev({p, n}, T, testdevice::flat_band_work_function(p, T), testdevice::flat_band_work_function(n, T));
    CalculationVariables& cv = *dev.cv;
    eerste_schatting(cv);
    const int N = cv.mesh.n_points;
    // Away from the solution, with carriers held at non-trivial values.
    for (int i = 0; i < N; ++i) {
        cv.psi[i] += 2.0 * std::sin(7.0 * cv.mesh.x[i]);
        cv.u[i] = 0.5 + 0.3 * cv.mesh.x[i];
        cv.v[i] = 1.2 - 0.4 * cv.mesh.x[i];
    }
    update_psivar(cv);
    TriMatrix A = trimatrix(N);
    std::vector<double> extra(MAX_LAYERS, 0.0);
    bereken_jac_psi_Gummel(cv, A, extra.data());

    auto residual = [&](int c, double d) {
        const double keep = cv.psi[c];
        cv.psi[c] = keep + d;
        update_psivar(cv);
        std::vector<double> F(N);
        bereken_stelsel_psi_Gummel(cv, F.data());
        cv.psi[c] = keep;
        return F;
    };
    const double step = 1e-6;
    const int l = cv.mesh.last_point[0];
    for (int c : {1, 5, l - 1, l, l + 1, l + 2, N / 2, N - 2}) {
        const std::vector<double> Fp = residual(c, step), Fm = residual(c, -step);
        for (int r = std::max(1, c - 2); r <= std::min(N - 2, c + 2); ++r) {
            double J = 0.0;
            if (r == c - 1) J = A[r][2];
            if (r == c) J = A[r][1];
            if (r == c + 1) J = A[r][0];
            if (r == l && c == l + 2) J = extra[0];
            const double fd = -(Fp[r] - Fm[r]) / (2.0 * step);
            EXPECT_NEAR(J, fd, 1e-5 * std::max(1.0, std::fabs(A[r][1]))) << "row " << r << " column " << c;
        }
    }
    update_psivar(cv);
}

TEST(PsiIteration, IterationLimitFollowsTheMessageMode)
{
    struct Case {
        int mode;
        int iter_psi;
    };
    for (const Case c : {Case{2, -1}, Case{1, -1}, Case{3, 1}, Case{0, 1}}) {
        const Layer p{1e-6, 1e22, 0.0};
        const Layer n{1e-6, 0.0, 1e22};
        Device dev({p, n}, 300.0, testdevice::flat_band_work_function(p, 300.0),
                   testdevice::flat_band_work_function(n, 300.0));
        dev.set3->convergence.subLoopMaxiter[0] = 0;
        dev.set3->convergence.subLoopMessageMode[0] = c.mode;
        const SolveReport report = equilibrium(*dev.cv);
        EXPECT_EQ(dev.cv->iter_psi, c.iter_psi) << "mode " << c.mode;
        EXPECT_EQ(report.converged(), c.iter_psi != -1) << "mode " << c.mode;
    }
}

// The potential loop forms the interval weights of the carrier equations once, for the potential it
// ends on, however it ends: solved, at its limit taken as an answer (mode 3), or at its limit failed
// (mode 2). The carrier loops after it read them.
TEST(PsiIteration, EndsWithTheIntervalWeightsOfItsPotential)
{
    struct Case {
        int limit;
        int mode;
    };
    for (const Case c : {Case{1000, 1}, Case{3, 3}, Case{3, 2}}) {
        SCOPED_TRACE(c.mode);
        const Layer p{1e-6, 1e22, 0.0};
        const Layer n{1e-6, 0.0, 1e22};
        Device dev({p, n}, 300.0, testdevice::flat_band_work_function(p, 300.0),
                   testdevice::flat_band_work_function(n, 300.0));
        dev.set3->convergence.subLoopMaxiter[0] = c.limit;
        dev.set3->convergence.subLoopMessageMode[0] = c.mode;
        CalculationVariables& cv = *dev.cv;
        equilibrium(cv);
        ASSERT_NE(cv.iter_psi, 0);
        const CalculationVariables ended = cv;
        update_psivar(cv);
        for (const auto member : {&CalculationVariables::Bn_plus, &CalculationVariables::Bn_min,
                                  &CalculationVariables::Bp_plus, &CalculationVariables::Bp_min,
                                  &CalculationVariables::dBn_plus, &CalculationVariables::dBn_min,
                                  &CalculationVariables::dBp_plus, &CalculationVariables::dBp_min,
                                  &CalculationVariables::exp_psi, &CalculationVariables::exp_min_psi})
            for (int i = 0; i < cv.mesh.n_points; ++i) ASSERT_EQ((ended.*member)[i], (cv.*member)[i]) << i;
    }
}

TEST(PsiIteration, NonNumbersEndInFailureWithAFinitePotential)
{
    const Layer p{1e-6, 1e22, 0.0};
    const Layer n{1e-6, 0.0, 1e22};
    Device dev({p, n}, 300.0, testdevice::flat_band_work_function(p, 300.0),
               testdevice::flat_band_work_function(n, 300.0));
    CalculationVariables& cv = *dev.cv;
    cv.mat.doping_x[cv.mesh.n_points / 3] = std::nan("");
    EXPECT_EQ(equilibrium(cv).outcome, SolveOutcome::LoopFailed);
    EXPECT_EQ(cv.iter_total, -1);
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        ASSERT_TRUE(std::isfinite(cv.psi[i])) << i;
        ASSERT_TRUE(std::isfinite(cv.exp_psi[i])) << i;
    }
}

TEST(WideGapAtLowTemperature, EquilibriumFailsCleanlyWhereTheDeviceCannotBeRepresented)
{
    struct Case {
        double T;
        bool solvable;
    };
    // A 3.5 eV p-n junction: 100 K still fits (about 400 kT across the device); at 50 K the
    // contact potential difference exceeds the range of e^psi; at 20 K the intrinsic
    // density of an undoped layer is itself below the range of doubles.
    for (const Case c : {Case{100.0, true}, Case{50.0, false}}) {
        const Layer p{1e-6, 1e23, 0.0, 3.5, 4.0, 9.0};
        const Layer n{1e-6, 0.0, 1e23, 3.5, 4.0, 9.0};
        Device dev({p, n}, c.T, testdevice::flat_band_work_function(p, c.T),
                   testdevice::flat_band_work_function(n, c.T));
        EXPECT_EQ(equilibrium(*dev.cv).outcome, c.solvable ? SolveOutcome::Converged : SolveOutcome::Unrepresentable)
            << c.T << " K";
        EXPECT_EQ(dev.cv->iter_total == -1, !c.solvable) << c.T << " K";
        for (int i = 0; i < dev.cv->mesh.n_points; ++i) {
            ASSERT_TRUE(std::isfinite(dev.cv->psi[i])) << i;
            ASSERT_TRUE(std::isfinite(dev.cv->exp_psi[i])) << i;
        }
    }
    const Layer intrinsic{1e-6, 0.0, 0.0, 3.5, 4.0, 9.0};
    Device dev({intrinsic}, 20.0, 5.0, 5.0);
    EXPECT_EQ(dev.build_result, -1);
    EXPECT_EQ(equilibrium(*dev.cv).outcome, SolveOutcome::Unrepresentable);
    EXPECT_EQ(dev.cv->iter_total, -1);
}
