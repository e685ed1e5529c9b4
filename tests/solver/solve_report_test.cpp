// VORNA - one-dimensional thin-film device simulator
// What the DC entry points report: every outcome they can end on, what a converged report says
// about the state it leaves, and that a failure marks the state so that no later solve starts
// from it. The re-meshing settings a solve follows are the calculation record's own.
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "model/physical_constants.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/dc_driver.h"
#include "solver/outer_accelerators.h"
#include "solver/outer_stops.h"
#include "solver/psivar.h"
#include "solver/remesh.h"
#include "solver/solution_check.h"
#include "solver/solver_settings.h"
#include "solver/steady_state.h"
#include "solver/unknowns.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

const Layer kP{1e-6, 1e22, 0.0};
const Layer kN{1e-6, 0.0, 1e22};
// A 3.5 eV junction: at 50 K its contact potential difference is beyond what e^psi can hold.
const Layer kWideP{1e-6, 1e23, 0.0, 3.5, 4.0, 9.0};
const Layer kWideN{1e-6, 0.0, 1e23, 3.5, 4.0, 9.0};

// A p-n junction of the device fixture with radiative recombination, solved in equilibrium and
// then lit by a uniform generation G (m^-3 s^-1; 0 leaves it dark).
struct Junction {
    Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    SolveReport equilibrium_report;
    CalculationVariables& cv() { return *device.cv; }
    CalculationParameters& set3() { return *device.set3; }

    Junction(const Layer& p, const Layer& n, double T, double G)
        : device({p, n}, T, testdevice::flat_band_work_function(p, T), testdevice::flat_band_work_function(n, T))
    {
        for (int i = 0; i < 2; ++i) testdevice::set_uniform(device.set1->cellParas.layer[i].material.K_rad, 1e-16);
        parameterset1_to_3(*device.set1, *device.set3, T, nullptr, 0);
        cv().mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
        equilibrium_report = equilibrium(cv());
        const NormalisationScales& s = device.set3->scales;
        for (int l = 0; l < cv().mesh.n_layers; ++l)
            for (int k = cv().mesh.first_point[l]; k <= cv().mesh.last_point[l]; ++k)
                gp->totalGeneration[k] = G * s.length * s.length / s.diffusion / s.density[l];
    }
};

}  // namespace

TEST(SolveReport, EveryOutcomeOfTheEntryPoints)
{
    struct Case {
        const char* name;
        bool wide_at_50K;
        SolveOutcome expected;
        std::function<SolveReport(Junction&)> run;
    };
    const std::vector<Case> cases = {
        {"light on, then 0.3 V in two sub-steps", false, SolveOutcome::Converged,
         [](Junction& j) {
             EXPECT_TRUE(onder_belichting(j.cv()).converged());
             const SolveReport r = volgende_iv_punt(j.cv(), 0.0, 0.3, 3);
             EXPECT_EQ(r.solves, 2);
             EXPECT_DOUBLE_EQ(j.cv().V, 0.3);
             return r;
         }},
        {"solve of a state marked failed", false, SolveOutcome::StartedFailed,
         [](Junction& j) {
             j.cv().iter_total = -1;
             const PointValues psi = j.cv().psi;
             const SolveReport r = onder_belichting(j.cv());
             EXPECT_EQ(j.cv().psi, psi);  // not touched
             return r;
         }},
        {"step from a state marked failed", false, SolveOutcome::StartedFailed,
         [](Junction& j) {
             j.cv().iter_total = -1;
             const PointValues psi = j.cv().psi;
             const SolveReport r = volgende_iv_punt(j.cv(), 0.0, 0.3, 3);
             EXPECT_EQ(j.cv().psi, psi);
             EXPECT_EQ(j.cv().V, 0.0);
             EXPECT_EQ(r.solves, 0);
             return r;
         }},
        // The separate loops still move after their first iteration: a caller that resolves the
        // current itself takes their state as it is, at the limit.
        {"light on with one outer iteration allowed, the loops' state taken as it is", false,
         SolveOutcome::IterationLimit,
         [](Junction& j) {
             j.set3().convergence.maxiter = 1;
             const SolveHoldScope asIs(&j.set3().holds, SolveHold::CallerResolvesCurrent);
             return onder_belichting(j.cv());
         }},
        {"light on with just the outer iterations it takes allowed", false, SolveOutcome::Converged,
         [](Junction& j) {
             // The same junction lit with the limit far off tells how many that is.
             Junction free(kP, kN, 300.0, 1e26);
             const SolveReport taken = onder_belichting(free.cv());
             EXPECT_TRUE(taken.converged());
             j.set3().convergence.maxiter = taken.iterations;
             const SolveReport r = onder_belichting(j.cv());
             // Settled by the same solve on its last iteration, not by one that took it further.
             EXPECT_EQ(r.iterations, taken.iterations);
             EXPECT_EQ(r.solves, taken.solves);
             return r;
         }},
        // Each sub-step the loops do not settle in one iteration is taken further with the three
        // equations together, whose one outer iteration runs their loop to its termination: settled
        // on the last iteration allowed.
        {"0.3 V with one outer iteration allowed, each sub-step taken further", false, SolveOutcome::Converged,
         [](Junction& j) {
             EXPECT_TRUE(onder_belichting(j.cv()).converged());
             j.set3().convergence.maxiter = 1;
             const SolveReport r = volgende_iv_punt(j.cv(), 0.0, 0.3, 3);
             EXPECT_DOUBLE_EQ(j.cv().V, 0.3);
             EXPECT_GT(r.solves, 2);
             return r;
         }},
        {"light on after the stage's time ran out", false, SolveOutcome::TimeLimit,
         [](Junction& j) {
             j.set3().settings.timeLimit = 1.0;
             j.set3().settings.stageStart = std::chrono::steady_clock::now() - std::chrono::seconds(2);
             return onder_belichting(j.cv());
         }},
        {"0.3 V with time left, then a step after it ran out", false, SolveOutcome::TimeLimit,
         [](Junction& j) {
             j.set3().settings.timeLimit = 3600.0;
             j.set3().settings.stageStart = std::chrono::steady_clock::now();
             EXPECT_TRUE(onder_belichting(j.cv()).converged());
             EXPECT_TRUE(volgende_iv_punt(j.cv(), 0.0, 0.3, 3).converged());
             j.set3().settings.stageStart = std::chrono::steady_clock::now() - std::chrono::hours(2);
             const SolveReport r = volgende_iv_punt(j.cv(), 0.3, 0.4, 3);
             EXPECT_EQ(r.solves, 1);
             return r;
         }},
        {"equilibrium beyond the range of e^psi", true, SolveOutcome::Unrepresentable,
         [](Junction& j) { return j.equilibrium_report; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Junction j(c.wide_at_50K ? kWideP : kP, c.wide_at_50K ? kWideN : kN, c.wide_at_50K ? 50.0 : 300.0, 1e26);
        if (!c.wide_at_50K) {
            ASSERT_TRUE(j.equilibrium_report.converged());
        }
        CalculationVariables& cv = j.cv();
        const SolveReport r = c.run(j);
        EXPECT_EQ(r.outcome, c.expected);
        if (c.expected == SolveOutcome::Converged) {
            EXPECT_GT(r.iterations, 0);
            EXPECT_EQ(cv.iter_total, r.iterations);
            for (double step : {r.stepPsi, r.stepU, r.stepV}) {
                EXPECT_TRUE(std::isfinite(step));
                EXPECT_GE(step, 0.0);
            }
            EXPECT_GE(r.worstPoint, 0);
            EXPECT_LT(r.worstPoint, cv.mesh.n_points);
            EXPECT_FALSE(r.meshFull.full);
            // The report describes the state it hands back, and that state carries one current
            // through the device.
            auto currents = std::make_unique<CurrentProfiles>();
            extraheer_stroom_into(cv, *currents);
            EXPECT_DOUBLE_EQ(r.currentSpread, currents->spread);
            EXPECT_EQ(r.worstPoint, currents->worstPoint);
            EXPECT_LT(r.currentSpread, 5e-11 * std::fabs(currents->current));   // about 5e-12
        } else {
            // A failure marks the state, so that no later solve sets out from it.
            EXPECT_EQ(cv.iter_total, -1);
            EXPECT_EQ(onder_belichting(cv).outcome, SolveOutcome::StartedFailed);
            EXPECT_EQ(volgende_iv_punt(cv, cv.V, cv.V + 0.1, 2).outcome, SolveOutcome::StartedFailed);
        }
    }
}

// A solution satisfies every row of its three equations: each row's residual is a rounding of the
// size of its terms. The same state moved away from the solution at one point, inside a layer or
// on a contact or interface row, breaks the row of the equation whose variable was moved, there,
// by a large part of the row's own terms; a solve that stops on such a state reports it as no
// solution.
TEST(SolutionCheck, ASolutionHoldsAndAStateSpoiledInOneRowDoesNot)
{
    struct Spoil {
        const char* name;
        SolutionEquation equation;
        bool boundary;  // the contact row (carriers) or the interface row (Poisson) instead of an inner one
    };
    const Spoil spoils[] = {
        {"potential inside", SolutionEquation::Poisson, false},
        {"potential at the interface", SolutionEquation::Poisson, true},
        {"electrons inside", SolutionEquation::Electrons, false},
        {"electrons at the contact", SolutionEquation::Electrons, true},
        {"holes inside", SolutionEquation::Holes, false},
        {"holes at the contact", SolutionEquation::Holes, true},
    };
    for (const Spoil& spoil : spoils) {
        SCOPED_TRACE(spoil.name);
        Junction j(kP, kN, 300.0, 1e26);
        CalculationVariables& cv = j.cv();
        ASSERT_TRUE(onder_belichting(cv).converged());
        const SolutionCheck solved = CheckSolution(cv, testdevice::currents_of(cv).get());
        EXPECT_TRUE(solved.holds());
        for (int e = 0; e < 3; ++e) EXPECT_LT(solved.rows[e].departure, 0.1 * EquationTolerance(e)) << e;
        EXPECT_TRUE(SolutionVerdict(solved, 1.0).empty());

        const int e = static_cast<int>(spoil.equation);
        const int middle = cv.mesh.first_point[0] + (cv.mesh.last_point[0] - cv.mesh.first_point[0]) / 2;
        int k = middle;
        if (spoil.boundary) k = e == 0 ? cv.mesh.last_point[0] : 0;
        if (e == 0) {
            cv.psi[k] += 1.0;
            update_psivar(cv);
        } else if (e == 1) {
            cv.phi_n[k] += 1.0;
            cv.u[k] = std::exp(cv.phi_n[k]) - cv.u0;
        } else {
            cv.phi_p[k] -= 1.0;
            cv.v[k] = std::exp(-cv.phi_p[k]) - cv.v0;
        }
        const SolutionCheck spoiled = CheckSolution(cv, testdevice::currents_of(cv).get());
        EXPECT_FALSE(spoiled.holds());
        const RowDeparture& r = spoiled.rows[e];
        EXPECT_GT(r.departure, 10.0 * EquationTolerance(e));
        EXPECT_LE(std::abs(r.point - k), 2) << r.point << " for " << k;
        const std::string verdict = SolutionVerdict(spoiled, 1.0);
        const char* names[] = {"Poisson", "electron continuity", "hole continuity"};
        EXPECT_NE(verdict.find(names[e]), std::string::npos) << verdict;
        EXPECT_NE(verdict.find("has not converged"), std::string::npos) << verdict;
    }

    // With every loop stopping on a step below 1 kT, a solve from a state whose potential is moved by
    // less than that at one point ends its loops at once; the corrections that resolve its current
    // take it back to the solution. With clamps that let no step move the potential back, nothing
    // can: the solve fails and marks the state. (On the mesh of the solution.)
    Junction j(kP, kN, 300.0, 1e26);
    CalculationVariables& cv = j.cv();
    ASSERT_TRUE(onder_belichting(cv).converged());
    const double solved_current = testdevice::currents_of(cv)->current;
    const int k = cv.mesh.first_point[0] + (cv.mesh.last_point[0] - cv.mesh.first_point[0]) / 2;
    ConvergenceParameters& conv = j.set3().convergence;
    conv.termination_psi = conv.termination_Fn = conv.termination_Fp = 1.0;
    conv.recalculateMesh = 0;  // the same mesh: the same solution
    {
        // A caller that resolves the current itself (solving again at tighter terminations) gets
        // the state where the loops left it: no correction is taken, and the current stays off.
        SCOPED_TRACE("the caller resolves the current");
        auto kept = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*kept, cv);
        cv.psi[k] += 0.9;
        update_psivar(cv);
        {
            const SolveHoldScope resolvedByCaller(&cv.cp->holds, SolveHold::CallerResolvesCurrent);
            const SolveReport report = onder_belichting(cv);
            EXPECT_FALSE(report.check.correction.formed);
            EXPECT_EQ(report.check.correction.corrections, 0);
            EXPECT_GT(std::fabs(testdevice::currents_of(cv)->current - solved_current), 1e-6 * std::fabs(solved_current));
        }
        EXPECT_FALSE(cv.cp->holds.on(SolveHold::CallerResolvesCurrent));
        CopyCalculationVariables(cv, *kept);
    }
    for (const bool clamped : {false, true}) {
        SCOPED_TRACE(clamped ? "clamps at 1e-6 kT" : "default clamps");
        if (clamped) conv.clamp_psi = conv.clamp_n = conv.clamp_p = 1e-6;
        const std::vector<double> psi(cv.psi.begin(), cv.psi.begin() + cv.mesh.n_points);
        cv.psi[k] += 0.9;
        update_psivar(cv);
        const SolveReport report = onder_belichting(cv);
        if (!clamped) {
            ASSERT_TRUE(report.converged()) << SolutionVerdict(report.check, 1.0);
            EXPECT_TRUE(report.check.holds());
            EXPECT_GE(report.check.correction.corrections, 1);
            EXPECT_NEAR(testdevice::currents_of(cv)->current, solved_current, 1e-6 * std::fabs(solved_current));
            EXPECT_NEAR(cv.psi[k], psi[k], 1e-3);
        } else {
            EXPECT_FALSE(report.converged());
            EXPECT_EQ(cv.iter_total, -1);
            // The failure names the equations that do not hold and where: at the spoiled point, in
            // the first layer.
            const std::string verdict = SolutionVerdict(report.check, 1.0);
            int named = 0;
            for (int e = 0; e < 3; ++e) {
                const RowDeparture& r = report.check.rows[e];
                if (!(r.departure > EquationTolerance(e))) continue;
                ++named;
                EXPECT_LE(std::abs(r.point - k), 1) << verdict;
                EXPECT_EQ(r.layer, 0) << verdict;
            }
            EXPECT_GE(named, 1) << verdict;
            EXPECT_NE(verdict.find(", layer 1)"), std::string::npos) << verdict;
        }
    }
}

// A heavily doped contact layer (5e18 cm-3 on 5e16): its majority carriers' fluxes are small
// differences of large densities, which the carrier variables resolve only to their rounding. The
// solved states, dark at forward and reverse bias and lit at short circuit, are solutions.
TEST(SolutionCheck, AHeavilyDopedContactLayerPasses)
{
    const Layer nPlus{0.3e-6, 0.0, 5e24};
    const Layer p{5e-6, 5e22, 0.0};
    for (const double G : {0.0, 1e27}) {
        for (const double V : {0.0, 0.3, -0.3}) {
            SCOPED_TRACE(testing::Message() << "G " << G << " V " << V);
            Junction j(nPlus, p, 300.0, G);
            ASSERT_TRUE(j.equilibrium_report.converged());
            CalculationVariables& cv = j.cv();
            const SolveReport r = V == 0.0 ? onder_belichting(cv) : volgende_iv_punt(cv, 0.0, V, 10);
            ASSERT_TRUE(r.converged()) << SolutionVerdict(r.check, 1.0);
            const SolutionCheck c = CheckSolution(cv, testdevice::currents_of(cv).get());
            EXPECT_TRUE(c.holds()) << SolutionVerdict(c, 1.0);
        }
    }
}

// Summing the continuity rows over the device gives current continuity: the terminal current of a
// solution is its recombination less its generation (the minority currents into the contacts
// counted with the recombination). The junction's solved states, lit and dark, at 0 V and 0.3 V,
// hold it to rounding, and their generation current is q G d of the uniform
// generation. The same states with the generation 1 % off (no longer solved), or with the terminal
// current read 1e-3 off, depart by that much and are refused; a read within a fraction of the
// tolerance still holds. A state at rest (dark, 0 V: currents of rounding) holds too.
TEST(SolutionCheck, TheTerminalCurrentIsTheBalanceOfRecombinationAndGeneration)
{
    constexpr double G = 1e26;      // m^-3 s^-1
    constexpr double thickness = 2e-6;  // m, both layers
    constexpr double toMilliampere = 0.1;  // A/m2 -> mA/cm2
    struct Case {
        const char* name;
        double G, V;
    };
    for (const Case c : {Case{"lit, short circuit", G, 0.0}, Case{"lit, at 0.3 V", G, -0.3},
                         Case{"dark, at 0.3 V", 0.0, -0.3}, Case{"dark, at rest", 0.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        Junction j(kP, kN, 300.0, c.G);
        CalculationVariables& cv = j.cv();
        const SolveReport r = c.V == 0.0 ? onder_belichting(cv) : volgende_iv_punt(cv, 0.0, c.V, 10);
        ASSERT_TRUE(r.converged()) << SolutionVerdict(r.check, 1.0);
        auto profiles = testdevice::currents_of(cv);
        const SolutionCheck solved = CheckSolution(cv, profiles.get());
        const CurrentBalance& b = solved.balance;
        ASSERT_TRUE(b.formed);
        EXPECT_TRUE(b.judged);
        EXPECT_TRUE(b.holds()) << SolutionVerdict(solved, 1.0);
        EXPECT_TRUE(solved.holds()) << SolutionVerdict(solved, 1.0);
        EXPECT_NEAR(b.generation, kElementaryCharge * c.G * thickness * toMilliampere, 1e-9 * (1.0 + b.generation));
        if (c.G == 0.0 && c.V == 0.0) continue;
        EXPECT_LT(b.departure, 1e-6);

        // The terminal current read off by 1e-3 of the largest current: refused, and said; by a
        // tenth of the tolerance: held.
        for (const double off : {1e-3, -1e-3, 1e-5}) {
            CurrentProfiles read = *profiles;
            read.current += off * b.largest;
            const SolutionCheck c2 = CheckSolution(cv, &read);
            EXPECT_NEAR(c2.balance.departure, std::fabs(off), 0.1 * std::fabs(off)) << off;
            EXPECT_EQ(c2.balance.holds(), std::fabs(off) < kBalanceTolerance) << off;
            EXPECT_EQ(c2.holds(), std::fabs(off) < kBalanceTolerance) << off;
            if (std::fabs(off) > kBalanceTolerance) {
                EXPECT_NE(SolutionVerdict(c2, 1.0).find("departs from j_total_rec - j_total_gen"), std::string::npos)
                    << SolutionVerdict(c2, 1.0);
            }
        }
        // The generation 1 % off a solved state: the balance misses 1 % of the generation current.
        if (c.G > 0.0) {
            const double generation = b.generation;
            for (int k = 0; k < cv.mesh.n_points; ++k) j.gp->totalGeneration[k] *= 1.01;
            auto spoiled = testdevice::currents_of(cv);
            const SolutionCheck c3 = CheckSolution(cv, spoiled.get());
            EXPECT_FALSE(c3.balance.holds());
            EXPECT_FALSE(c3.holds());
            EXPECT_NEAR(c3.balance.gap, 0.01 * generation, 1e-3 * generation);
        }
    }
}

TEST(SolveSettings, ReMeshingFollowsTheCalculationRecord)
{
    for (int remesh : {0, 1}) {
        Junction j(kP, kN, 300.0, 1e26);
        ASSERT_TRUE(j.equilibrium_report.converged());
        j.set3().convergence.recalculateMesh = remesh;
        j.device.set1->conv.recalculateMesh = 1 - remesh;
        const Mesh before = j.cv().mesh;
        ASSERT_TRUE(onder_belichting(j.cv()).converged()) << remesh;
        if (remesh == 0) {
            EXPECT_EQ(j.cv().mesh, before);
        } else {
            // The light makes the carrier densities change fast near the contacts and the
            // junction: the mesh is refined there.
            EXPECT_GT(j.cv().mesh.n_points, before.n_points);
        }
    }
}

namespace {

int remesh_calls = 0;
// A re-mesh that would not fit the first time it is asked and has nothing to change afterwards.
int full_then_settled(CalculationVariables&)
{
    return ++remesh_calls == 1 ? -1 : 0;
}
// A re-mesh that would not fit up to 10 mV and has nothing to change beyond.
int full_to_10mV(CalculationVariables& cv)
{
    ++remesh_calls;
    return cv.V <= 0.01 + 1e-12 ? -1 : 0;
}

}  // namespace

// A re-mesh that wanted more points than the mesh holds keeps the old mesh and the solve goes on;
// the caller learns of it from the report of the stepping, with the bias of the sub-step where it
// happened, even when a later sub-step's re-mesh had nothing to say. The loops that solve the three
// equations in turn and the one that solves them together re-mesh alike, and both pass it on. (Steps
// of 10 mV, which the loop that solves them together takes by itself: one that fails is taken back
// with its mesh, below.) The loop that solves them together passes on a full mesh of the state it
// ends on: its states between Newton steps are no solutions, and one far from the solution may
// want more points than the solution does (below).
TEST(SolveReport, AMeshThatWouldNotFitIsReported)
{
    for (const int method : {int(ITERATION_GUMMEL), int(ITERATION_COUPLED)}) {
        for (int remesh : {1, 0}) {
            SCOPED_TRACE(::testing::Message() << "method " << method << ", re-mesh " << remesh);
            Junction j(kP, kN, 300.0, 1e26);
            ASSERT_TRUE(j.equilibrium_report.converged());
            ASSERT_TRUE(onder_belichting(j.cv()).converged());
            j.set3().convergence.iterationMethod = method;
            j.set3().convergence.recalculateMesh = remesh;
            j.set3().settings.dcIterationHooks.RecalculateIntervals = full_to_10mV;
            remesh_calls = 0;
            const SolveReport r = volgende_iv_punt(j.cv(), 0.0, 0.02, 3);
            EXPECT_TRUE(r.converged());
            EXPECT_EQ(r.solves, 2);
            EXPECT_EQ(r.meshFull.full, remesh == 1);
            if (remesh == 1) {
                EXPECT_DOUBLE_EQ(r.meshFull.at, 0.01);  // the first sub-step, not the last
                EXPECT_GT(remesh_calls, 1);             // the last sub-step asked again
            } else {
                EXPECT_EQ(r.meshFull.at, 0.0);
                EXPECT_EQ(remesh_calls, 0);
            }
        }
    }
}

namespace {

// A re-mesh that would not fit the first time it is asked, the loop that asked it then meeting a
// potential that is no number; nothing to change afterwards.
int full_then_lost(CalculationVariables& cv)
{
    if (++remesh_calls == 1) {
        cv.psi[cv.mesh.n_points / 2] = std::nan("");
        return -1;
    }
    return 0;
}

}  // namespace

// A loop that solves the three equations together and fails is taken back, and the solve goes on
// with the loops that solve them in turn from the state it started from, on the mesh that state
// was on: the failed loop re-meshed as it went, and a mesh it filled (a loop that wanders fills
// it with points that follow no solution) is neither kept nor reported.
TEST(SolveReport, AFullMeshOfACoupledLoopTakenBackIsNeitherKeptNorReported)
{
    Junction j(kP, kN, 300.0, 1e26);
    ASSERT_TRUE(j.equilibrium_report.converged());
    ASSERT_TRUE(onder_belichting(j.cv()).converged());
    const Mesh before = j.cv().mesh;
    j.set3().convergence.iterationMethod = ITERATION_COUPLED;
    j.set3().convergence.recalculateMesh = 1;
    j.set3().settings.dcIterationHooks.RecalculateIntervals = full_then_lost;
    remesh_calls = 0;
    const SolveReport r = volgende_iv_punt(j.cv(), 0.0, 0.02, 2);
    EXPECT_TRUE(r.converged()) << SolutionVerdict(r.check, 1.0);
    EXPECT_TRUE(r.check.holds());
    EXPECT_GT(remesh_calls, 1);  // the loops that went on re-meshed
    EXPECT_EQ(r.accelerated, AcceleratorBit(OuterAccelerator::SeparateLoops));
    EXPECT_FALSE(r.meshFull.full);
    EXPECT_TRUE(SameMesh(j.cv().mesh, before));
    // Both ways: the same loop succeeding on a mesh that stays full passes the full mesh on; one whose
    // later re-mesh fits the state it ends on does not.
    j.set3().settings.dcIterationHooks.RecalculateIntervals = [](CalculationVariables&) {
        ++remesh_calls;
        return -1;
    };
    remesh_calls = 0;
    const SolveReport kept = volgende_iv_punt(j.cv(), 0.02, 0.04, 2);
    EXPECT_TRUE(kept.converged());
    EXPECT_EQ(kept.accelerated & AcceleratorBit(OuterAccelerator::SeparateLoops), 0u);
    EXPECT_TRUE(kept.meshFull.full);
    j.set3().settings.dcIterationHooks.RecalculateIntervals = full_then_settled;
    remesh_calls = 0;
    const SolveReport settled = volgende_iv_punt(j.cv(), 0.04, 0.06, 2);
    EXPECT_TRUE(settled.converged());
    EXPECT_GT(remesh_calls, 1);
    EXPECT_FALSE(settled.meshFull.full);
}

namespace {

int stage_calls[2] = {0, 0};
int remesh_nothing(CalculationVariables&)
{
    ++stage_calls[0];
    return 0;
}
int occupations_settled(CalculationVariables& cv)
{
    ++stage_calls[1];
    cv.iter_Ft = 0;
    return 1;
}

}  // namespace

// The stages between outer iterations are those of the record a state solves with: stand-ins
// put in one record run once per outer iteration of its solves and never in the solve of
// another state, which runs the solver's own stages (its re-mesh refines the mesh).
TEST(SolveSettings, StagesBetweenOuterIterationsAreThoseOfTheRecord)
{
    Junction standIn(kP, kN, 300.0, 1e26);
    Junction own(kP, kN, 300.0, 1e26);
    ASSERT_TRUE(standIn.equilibrium_report.converged());
    ASSERT_TRUE(own.equilibrium_report.converged());
    for (Junction* j : {&standIn, &own}) j->set3().convergence.recalculateMesh = 1;
    standIn.set3().settings.dcIterationHooks = {remesh_nothing, occupations_settled};
    stage_calls[0] = stage_calls[1] = 0;

    const Mesh before = standIn.cv().mesh;
    ASSERT_TRUE(onder_belichting(standIn.cv()).converged());
    EXPECT_EQ(standIn.cv().mesh, before);
    EXPECT_GT(stage_calls[0], 0);
    EXPECT_EQ(stage_calls[1], stage_calls[0]);

    const int calls[2] = {stage_calls[0], stage_calls[1]};
    const int points = own.cv().mesh.n_points;
    ASSERT_TRUE(onder_belichting(own.cv()).converged());
    EXPECT_GT(own.cv().mesh.n_points, points);
    EXPECT_EQ(stage_calls[0], calls[0]);
    EXPECT_EQ(stage_calls[1], calls[1]);
}

// A step the scalar loops cannot take (carrier loops limited to three steps each) fails as a solve;
// the stepping takes it further with the three equations solved together from the state before the
// step, before it tries anything else (two solves in all), and reaches the state the default
// settings reach on the same mesh: the same terminal current, to what the corrections resolve,
// with every law of a solution held.
TEST(SolveReport, AStepTheCarrierLoopsCannotTakeIsTakenWithTheEquationsTogether)
{
    constexpr double kV = 0.3;
    Junction limited(kP, kN, 300.0, 1e26), plain(kP, kN, 300.0, 1e26), direct(kP, kN, 300.0, 1e26);
    for (Junction* j : {&limited, &plain, &direct}) {
        ASSERT_TRUE(onder_belichting(j->cv()).converged());
        j->set3().convergence.recalculateMesh = 0;
    }
    for (Junction* j : {&limited, &direct}) {
        ConvergenceParameters& c = j->set3().convergence;
        c.subLoopMaxiter[LOOP_U] = c.subLoopMaxiter[LOOP_V] = 3;
    }
    volgende_schatting(direct.cv(), kV, kV);
    EXPECT_FALSE(los_totaal_dc_stelsel_op_Gummel(direct.cv()).converged());

    const SolveReport reached = volgende_iv_punt(limited.cv(), 0.0, kV, 2);
    ASSERT_TRUE(reached.converged()) << SolveOutcomeText(reached.outcome);
    EXPECT_EQ(reached.solves, 2);  // the failed solve and the one with the equations together
    const SolveReport stepped = volgende_iv_punt(plain.cv(), 0.0, kV, 2);
    ASSERT_TRUE(stepped.converged());
    ASSERT_EQ(limited.cv().mesh, plain.cv().mesh);
    const auto state = testdevice::currents_of(limited.cv());
    const SolutionCheck check = CheckSolution(limited.cv(), state.get());
    EXPECT_TRUE(check.holds()) << SolutionVerdict(check, 1.0);
    const double J = testdevice::currents_of(plain.cv())->current;
    EXPECT_NEAR(state->current, J, 2.0 * kCurrentResolved * std::fabs(J));
}

namespace {

// Two states that a re-mesh stand-in puts in turn in place of the one the loops left, telling each
// time that it changed the mesh: the loops go on and on, their currents those of the two states.
const StateUnknowns* flipped_states[2] = {nullptr, nullptr};
int flips = 0;
int flip_between_states(CalculationVariables& cv)
{
    TakeBackUnknowns(cv, *flipped_states[flips++ % 2]);
    return 1;
}

// Keeps j's solved state and the same with its electrons times `factor` as the two states the
// stand-ins put in turn, and lets the loops re-mesh through the stand-in.
void flip_from_solved(Junction& j, double factor, StateUnknowns& solved, StateUnknowns& off)
{
    KeepUnknowns(j.cv(), solved);
    for (int i = 0; i < j.cv().mesh.n_points; ++i) j.cv().u[i] *= factor;
    KeepUnknowns(j.cv(), off);
    TakeBackUnknowns(j.cv(), solved);
    flipped_states[0] = &solved;
    flipped_states[1] = &off;
    flips = 0;
    j.set3().convergence.recalculateMesh = 1;
}

}  // namespace

namespace {

// As flip_between_states, but the second state's electrons grow by 1e-5 of themselves at each
// flip: the currents swing between the two states and never repeat.
int swing_between_states(CalculationVariables& cv)
{
    const int k = flips++;
    TakeBackUnknowns(cv, *flipped_states[k % 2]);
    if (k % 2 == 1)
        for (int i = 0; i < cv.mesh.n_points; ++i) cv.u[i] *= 1.0 + 1e-5 * k;
    return 1;
}

}  // namespace

// A solve whose separate loops swing between states that never repeat ends once the swing is
// told, without a smaller part of a move, where the coupled scheme reached the device's states
// before: the stepping then takes the state on with it. Where it did not, the loops go on as they
// did, to the iteration limit, since no cycle repeats.
TEST(SolveReport, ASwingOfTheSeparateLoopsIsHandedToTheCoupledSchemeWhereItReaches)
{
    for (const bool reaches : {true, false}) {
        SCOPED_TRACE(reaches ? "the coupled scheme reaches the device" : "it does not");
        Junction j(kP, kN, 300.0, 1e26);
        ASSERT_TRUE(onder_belichting(j.cv()).converged());
        StateUnknowns solved, off;
        // Twenty times the electrons: a current far from the solution's, a swing wider than it.
        flip_from_solved(j, 20.0, solved, off);
        j.set3().convergence.maxiter = 200;
        j.set3().settings.dcIterationHooks.RecalculateIntervals = swing_between_states;
        Taught(j.cv()).coupledReaches = reaches;

        const SolveReport swung = los_totaal_dc_stelsel_op_Gummel(j.cv());
        EXPECT_EQ(j.cv().iter_total, -1);
        if (reaches) {
            EXPECT_EQ(swung.outcome, SolveOutcome::CurrentCycle) << SolveOutcomeText(swung.outcome);
            // The first iteration it can be told at.
            EXPECT_EQ(swung.iterations, kCycleWatch + CurrentSwing::kSwingWindow);
        } else {
            EXPECT_EQ(swung.outcome, SolveOutcome::IterationLimit) << SolveOutcomeText(swung.outcome);
            EXPECT_EQ(swung.iterations, 200);
        }
    }
}

// A solve whose loops fall into a cycle of states that no relaxation of the outer iteration settles
// (here the re-mesh puts the two states in turn) ends once the currents have repeated the cycle
// twice at the smallest relaxation, well before the iteration limit, and says that it cycled; the
// same solve with a re-mesh that changes nothing converges.
TEST(SolveReport, ASolveWhoseCurrentsCycleSaysSo)
{
    Junction j(kP, kN, 300.0, 1e26);
    ASSERT_TRUE(onder_belichting(j.cv()).converged());
    StateUnknowns solved, off;
    flip_from_solved(j, 1.5, solved, off);
    j.set3().settings.dcIterationHooks.RecalculateIntervals = flip_between_states;

    const SolveReport cycled = los_totaal_dc_stelsel_op_Gummel(j.cv());
    EXPECT_EQ(cycled.outcome, SolveOutcome::CurrentCycle) << SolveOutcomeText(cycled.outcome);
    EXPECT_GT(cycled.iterations, kCycleWatch);
    EXPECT_LT(cycled.iterations, kCycleWatch + (kCycleRelaxations + 1) * 2 * CurrentCycle::kCycleChecks);
    // Each cycle before the last halved the part of the moves that followed it.
    EXPECT_EQ(cycled.accelerated, AcceleratorBit(OuterAccelerator::HalvedPart) |
                                      AcceleratorBit(OuterAccelerator::PartOfMove));
    EXPECT_EQ(j.cv().iter_total, -1);  // no later solve starts from it

    TakeBackUnknowns(j.cv(), solved);
    j.set3().settings.dcIterationHooks.RecalculateIntervals = remesh_nothing;
    EXPECT_TRUE(los_totaal_dc_stelsel_op_Gummel(j.cv()).converged());
}

// The potential correction is a law of its own: a state whose Poisson rows each balance within their
// tolerance but whose potential must still move by more than the loops' termination leaves (here the
// potential of a solved junction in equilibrium moved at one point by a hundredth of kT) is no
// solution, and the verdict says how far the potential lies from solving; moved by a thousandth of kT,
// within the termination, it is one.
TEST(SolutionCheck, APotentialFarFromItsCorrectionAloneIsNoSolution)
{
    Junction j(kP, kN, 300.0, 0.0);
    CalculationVariables& cv = j.cv();
    ASSERT_TRUE(j.equilibrium_report.converged());
    const int k = cv.mesh.first_point[0] + (cv.mesh.last_point[0] - cv.mesh.first_point[0]) / 2;
    const double psi = cv.psi[k];
    const SolutionCheck solved = CheckSolution(cv, nullptr);
    ASSERT_TRUE(solved.holds()) << SolutionVerdict(solved, 1.0);
    for (const double moved : {1e-3, 1e-2}) {
        SCOPED_TRACE(moved);
        cv.psi[k] = psi + moved;
        update_psivar(cv);
        const SolutionCheck check = CheckSolution(cv, nullptr);
        // The rows alone would pass it.
        EXPECT_LE(check.rows[0].departure, EquationTolerance(0));
        const bool far = moved > kPotentialCorrectionTolerance;
        EXPECT_EQ(check.potentialCorrection > kPotentialCorrectionTolerance, far) << check.potentialCorrection;
        EXPECT_EQ(check.holds(), !far);
        const std::string verdict = SolutionVerdict(check, 1.0);
        if (far) {
            EXPECT_NE(verdict.find("the potential lies up to"), std::string::npos) << verdict;
        } else {
            EXPECT_EQ(verdict, "");
        }
    }
    cv.psi[k] = psi;
    update_psivar(cv);
}

// An outer iteration whose potential loop took exactly one step moved the state: the loop goes on,
// and only the next iteration, in which no loop moves, ends the solve. (A junction in equilibrium
// with its potential moved at one point: the carriers, flat, take no step, so the potential's one
// step is all that the first iteration moves.)
TEST(SolveReport, AnIterationWhosePotentialLoopTookOneStepIsNotTheLast)
{
    Junction j(kP, kN, 300.0, 0.0);
    CalculationVariables& cv = j.cv();
    ASSERT_TRUE(onder_belichting(cv).converged());
    ConvergenceParameters& conv = j.set3().convergence;
    conv.recalculateMesh = 0;  // the same mesh throughout
    const int k = cv.mesh.first_point[0] + (cv.mesh.last_point[0] - cv.mesh.first_point[0]) / 2;
    const double psi = cv.psi[k];
    auto kept = std::make_unique<CalculationVariables>();
    const auto spoil = [&] {
        cv.psi[k] = psi + 0.05;
        update_psivar(cv);
    };
    spoil();
    CopyCalculationVariables(*kept, cv);

    // What the first iteration does: one potential step, none of the carriers.
    const int maxiter = conv.maxiter;
    conv.maxiter = 1;
    los_totaal_dc_stelsel_op_Gummel(cv);
    ASSERT_EQ(cv.iter_psi, 1);
    ASSERT_EQ(cv.iter_u, 0);
    ASSERT_EQ(cv.iter_v, 0);
    conv.maxiter = maxiter;

    CopyCalculationVariables(cv, *kept);
    const SolveReport report = los_totaal_dc_stelsel_op_Gummel(cv);
    ASSERT_TRUE(report.converged()) << SolveOutcomeText(report.outcome);
    EXPECT_EQ(report.iterations, 2);
    EXPECT_EQ(cv.iter_psi, 0);  // the last iteration moved nothing
    EXPECT_NEAR(cv.psi[k], psi, conv.termination_psi);
}
