// VORNA - one-dimensional thin-film device simulator
// The shipped silicon p-n diode with its contacts at their stored work function (5.0 eV): the
// emitter contact is then a Schottky barrier of about 0.95 eV for electrons, which ties the
// electrons of the emitter to that contact only through a density some e^33 below their bulk
// value. The Gummel electron loop must still converge under forward bias, the current must be
// the same at both contacts, and the electron current through the barrier, reverse-biased for
// electrons here, must approach the thermionic limit q Sn Nc exp(-barrier/kT).
// And the tridiagonal elimination behind it: a row excess far below rounding of its diagonal
// still decides the solution.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definition_file.h"
#include "device_fixture.h"
#include "model/parameters.h"
#include "model/structures.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/solver.h"

namespace {

struct BiasPoint {
    double V = 0.0;
    double left = 0.0;       // j_n + j_p at the left contact, mA/cm2
    double right = 0.0;      // j_n at the right contact plus j_p entering the emitter, mA/cm2
    double jn_right = 0.0;   // electron current through the Schottky contact, mA/cm2
};

struct SchottkySweep {
    std::vector<BiasPoint> points;
    double failed_at = 0.0;  // bias of the first failed step, 0 when none failed
    double thermionic_limit = 0.0;  // q Sn Nc exp(-barrier/kT) of the right contact, mA/cm2
};

SchottkySweep schottky_sweep(int method, double step, double vmax, int substeps)
{
    SchottkySweep out;
    auto cv = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    auto set1 = std::make_unique<InputParameters>();
    auto set3 = std::make_unique<CalculationParameters>();
    if (!testdevice::read_definition_file("Si_pn_homojunction.def", *set1)) {
        out.failed_at = -1.0;
        return out;
    }
    CellParameters& cell = set1->cellParas;
    cell.leftContact.flatband = 0;
    cell.rightContact.flatband = 0;
    testdevice::update_contacts(*set1);
    set1->conv.recalculateMesh = 0;
    parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
    testdevice::dark_settings(*set3, set1->cellParas, 300.0);
    CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
    cv->gp = gp.get();
    if (!equilibrium(*cv).converged()) {
        out.failed_at = -1.0;
        return out;
    }
    const double kT = set3->kT;
    const double Nc = cell.layer[1].material.Nc.right;  // m^-3 at 300 K
    const double q = 1.602176634e-19;
    // A/m2 to mA/cm2: times 0.1.
    out.thermionic_limit = 0.1 * q * cell.rightContact.Sn * Nc * std::exp(-cell.rightContact.barrier / kT);

    set3->convergence.iterationMethod = method;
    double V = 0.0;
    for (int k = 1; V + 1e-9 < vmax; ++k) {
        const double next = step * k;
        const SolveReport r = volgende_iv_punt(*cv, V, next, substeps);
        if (!r.converged()) {
            out.failed_at = next;
            break;
        }
        const auto j = testdevice::currents_of(*cv);
        const int N = cv->mesh.n_points;
        // The hole current is taken where it enters the emitter: inside the barrier the holes are
        // so many that their flux is below the resolution of their variable.
        const int emitter = cv->mesh.first_point[1];
        out.points.push_back({next, j->j_n[0] + j->j_p[0], j->j_n[N - 1] + j->j_p[emitter], j->j_n[N - 1]});
        V = next;
    }
    return out;
}

}  // namespace

TEST(SchottkyEmitterDark, GummelConvergesCurrentIsContinuousAndTheBarrierLimitsTheElectrons)
{
    const SchottkySweep s = schottky_sweep(11, 0.1, 0.4, 6);
    ASSERT_EQ(s.failed_at, 0.0) << "method 11 failed at " << s.failed_at << " V";
    ASSERT_EQ(s.points.size(), 4u);
    for (const BiasPoint& p : s.points) {
        EXPECT_GT(p.left, 0.0) << p.V;
        // The emitter recombines a negligible part of the holes it passes on (below 1e-5).
        EXPECT_NEAR(p.right, p.left, 3e-5 * std::fabs(p.left)) << p.V << " V";
        // Thermionic emission over the barrier cannot supply more than its saturation current.
        EXPECT_LE(std::fabs(p.jn_right), 1.001 * s.thermionic_limit) << p.V << " V";
    }
    // At 0.4 V the electron quasi-Fermi level at the contact is many kT below the metal's: the
    // electron current is close to the saturation current and no longer grows with the bias.
    const BiasPoint& last = s.points.back();
    EXPECT_GT(std::fabs(last.jn_right), 0.95 * s.thermionic_limit);
    EXPECT_NEAR(last.jn_right, s.points[2].jn_right, 0.1 * std::fabs(last.jn_right));
}

// The lumped and coupled loops solve block systems whose elimination loses the emitter's tiny
// contact pivot: their steps can fall below the tolerance on a state that is no solution (the
// contact currents then differ by orders of magnitude), or never settle. Every state a solve
// hands back must be the one the Gummel loops find.
TEST(SchottkyEmitterDark, BlockMethodsReachTheGummelState)
{
    const SchottkySweep gummel = schottky_sweep(11, 0.1, 0.4, 6);
    ASSERT_EQ(gummel.failed_at, 0.0);
    ASSERT_EQ(gummel.points.size(), 4u);
    for (int method : {12, 13, 14}) {
        const SchottkySweep s = schottky_sweep(method, 0.1, 0.4, 6);
        EXPECT_EQ(s.failed_at, 0.0) << "method " << method;
        ASSERT_EQ(s.points.size(), 4u) << "method " << method;
        for (size_t k = 0; k < s.points.size(); ++k) {
            const BiasPoint& p = s.points[k];
            const BiasPoint& g = gummel.points[k];
            ASSERT_NEAR(p.V, g.V, 1e-12);
            EXPECT_NEAR(p.right, p.left, 3e-5 * std::fabs(g.left)) << "method " << method << " at " << p.V << " V";
            EXPECT_NEAR(p.left, g.left, 1e-3 * std::fabs(g.left)) << "method " << method << " at " << p.V << " V";
        }
    }
}

namespace {

// Solves a chain J x = F of N rows whose solution is all ones, with the given row excesses
// passed to the elimination (or none).
std::vector<double> solve_chain(const std::vector<double>& sub, const std::vector<double>& super,
                                const std::vector<double>& excess, bool pass_excess)
{
    const int N = static_cast<int>(excess.size());
    auto cv = std::make_unique<CalculationVariables>();
    SizeMesh(cv->mesh, N);
    SizeToMesh(*cv);
    TriMatrix J = trimatrix(N);
    std::vector<double> F(N), x(N, 0.0);
    for (int i = 0; i < N; ++i) {
        J[i][0] = i > 0 ? sub[i] : 0.0;
        J[i][2] = i < N - 1 ? super[i] : 0.0;
        J[i][1] = excess[i] - J[i][0] - J[i][2];
        F[i] = excess[i];  // J times the vector of ones
    }
    const int r = bereken_delta_u_of_v_Gummel(*cv, J, F.data(), x.data(), pass_excess ? excess.data() : nullptr);
    if (r != 0) return {};
    return x;
}

}  // namespace

TEST(ContinuityElimination, AnExcessBelowRoundingOfTheDiagonalStillFixesTheSolution)
{
    const int N = 60;
    std::vector<double> sub(N, -1.0), super(N, -1.0), excess(N, 0.0);
    // Only a contact far weaker than the fluxes holds the chain: 1 + 1e-18 is 1 in a double.
    excess[N - 1] = 1e-18;
    const std::vector<double> x = solve_chain(sub, super, excess, true);
    ASSERT_EQ(x.size(), size_t(N));
    for (int i = 0; i < N; ++i) EXPECT_NEAR(x[i], 1.0, 1e-9) << i;
}

TEST(ContinuityElimination, AnyRowOutOfTheExcessFormTurnsTheExcessesAway)
{
    // The rows are judged several at a time. An excess that disagrees with its row's diagonal
    // (main != excess - sub - super), at any place among the rows, must keep the elimination on
    // the diagonal: trusted there, the disagreeing excess would shift the whole solution.
    const int N = 11;
    for (int row = 0; row < N; ++row) {
        auto cv = std::make_unique<CalculationVariables>();
        SizeMesh(cv->mesh, N);
        SizeToMesh(*cv);
        TriMatrix J = trimatrix(N);
        std::vector<double> F(N), excess(N), x(N, 0.0);
        for (int i = 0; i < N; ++i) {
            J[i][0] = i > 0 ? -1.0 - 0.1 * i : 0.0;
            J[i][2] = i < N - 1 ? -2.0 + 0.05 * i : 0.0;
            excess[i] = 0.5 + 0.01 * i;
            J[i][1] = excess[i] - J[i][0] - J[i][2];
            F[i] = excess[i];  // the solution is all ones
        }
        excess[row] *= 1.5;
        ASSERT_EQ(bereken_delta_u_of_v_Gummel(*cv, J, F.data(), x.data(), excess.data()), 0) << "row " << row;
        for (int i = 0; i < N; ++i) EXPECT_NEAR(x[i], 1.0, 1e-12) << "disagreeing row " << row << ", row " << i;
    }
}

TEST(ContinuityElimination, RowsOutsideTheExcessFormAreEliminatedAsBefore)
{
    // A positive off-diagonal element (as a transferred tunnelling element may give) and a
    // clearly negative excess: both eliminations must give the same, correct solution.
    const int N = 8;
    struct Case {
        const char* name;
        int row;
        double sub, super, excess;
    };
    for (const Case& c : {Case{"positive super", 3, -1.0, 0.2, 0.5}, Case{"negative excess", 5, -1.0, -1.0, -0.3}}) {
        std::vector<double> sub(N, -1.0), super(N, -1.0), excess(N, 1.0);
        sub[c.row] = c.sub;
        super[c.row] = c.super;
        excess[c.row] = c.excess;
        const std::vector<double> with = solve_chain(sub, super, excess, true);
        const std::vector<double> without = solve_chain(sub, super, excess, false);
        ASSERT_EQ(with.size(), size_t(N)) << c.name;
        ASSERT_EQ(without.size(), size_t(N)) << c.name;
        for (int i = 0; i < N; ++i) {
            EXPECT_NEAR(with[i], 1.0, 1e-12) << c.name << " " << i;
            EXPECT_EQ(with[i], without[i]) << c.name << " " << i;
        }
    }
}
