// VORNA - one-dimensional thin-film device simulator
// The fully coupled loop on a plain n+/p silicon diode (0.3 um at 5e18 cm-3, 20 um at 5e16 cm-3,
// flat-band contacts, dark, on its fixed initial mesh) stepped into reverse bias to 0.95 V in steps
// of 0.05 V, each step from the spread estimate with the offsets in their exponential form (u0 =
// e^(V/kT)). From some 0.85 V on that offset rounds away the electrons' steps on the n+ side while the
// holes' level there, which the point hardly holds, wanders by its own rounding: the loop must tell
// that stall, hold the state in offsets that resolve it and settle, as a Newton loop does, within a
// few tens of passes, not walk on to its limit of a thousand. Each state it ends on is the device's:
// the same terminal current as the scalar loops reach.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "definition_file.h"
#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/coupled_iteration.h"
#include "solver/dc_driver.h"
#include "solver/next_estimate.h"
#include "solver/solver.h"
#include "solver/solver_settings.h"
#include "solver/voltage_stepping.h"
#include "solver/unknowns.h"

namespace {

// Newton passes a step needs: a few to settle from the spread estimate, a few more after the state
// is held in other offsets. The loop's own limit stands far above.
constexpr int kPassesNeeded = 40;

struct Diode {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();

    bool load()
    {
        if (!testdevice::read_definition_file("Si_pn_homojunction.def", *set1)) return false;
        CellParameters& cell = set1->cellParas;
        const struct {
            double thickness, Nd, Na;
        } layers[2] = {{0.3e-6, 5e24, 0.0}, {20e-6, 0.0, 5e22}};
        for (int l = 0; l < 2; ++l) {
            MaterialParameters& m = cell.layer[l].material;
            m.thickness = layers[l].thickness;
            testdevice::set_uniform(m.Nd, layers[l].Nd);
            testdevice::set_uniform(m.Na, layers[l].Na);
            UpdateThicknessInProfiles_Layer(cell.layer[l]);
        }
        cell.leftContact.flatband = 1;
        cell.rightContact.flatband = 1;
        testdevice::update_contacts(*set1);
        set1->conv.recalculateMesh = 0;
        parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
        testdevice::dark_settings(*set3, set1->cellParas, 300.0);
        CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
        cv->gp = gp.get();
        return equilibrium(*cv).converged();
    }
};

}  // namespace

TEST(CoupledReverse, EachStepSettlesWithinTheNewtonPassesItNeeds)
{
    Diode coupled, scalar;
    ASSERT_TRUE(coupled.load());
    ASSERT_TRUE(scalar.load());
    CalculationVariables& cv = *coupled.cv;
    // The loop's own limit, as the settings have it; no message box from a test.
    ASSERT_GT(maxiter_psi(cv.cp->convergence), 10 * kPassesNeeded);
    double V = 0.0;
    for (int k = 1; k <= 19; ++k) {
        const double next = 0.05 * k;
        SCOPED_TRACE(testing::Message() << next << " V");
        volgende_schatting(cv, next, next - V);
        const int result = fully_coupled_iteration(cv);
        ASSERT_EQ(result, 0) << "the loop failed";
        EXPECT_LE(cv.iter_psi, kPassesNeeded);
        ASSERT_TRUE(volgende_iv_punt(*scalar.cv, V, next, 2).converged());
        const double J = testdevice::currents_of(cv)->current;
        const double reference = testdevice::currents_of(*scalar.cv)->current;
        EXPECT_NEAR(J, reference, 1e-3 * std::fabs(reference) + cv.cp->convergence.currentTolAbs);
        V = next;
    }
}

namespace {

// The CdTe cell written window-first (SnO2 / CdS / CdTe, the SnO2 contact on the left), dark, on its
// fixed initial mesh.
bool load_window_first(Diode& d)
{
    if (!testdevice::read_definition_file(std::string(VORNA_TEST_DATA) + "/def/window_left.def", *d.set1))
        return false;
    testdevice::update_contacts(*d.set1);
    d.set1->conv.recalculateMesh = 0;
    parameterset1_to_3(*d.set1, *d.set3, 300.0, nullptr, 0);
    testdevice::dark_settings(*d.set3, d.set1->cellParas, 300.0);
    CreateCalculationVariables(*d.cv, d.gp.get(), d.set3.get(), 1, 0);
    d.cv->gp = d.gp.get();
    return equilibrium(*d.cv).converged();
}

}  // namespace

// Under about 1 V of reverse bias, with the offsets in their exponential form (u0 = 6e16), a Newton
// step of the carriers from the spread estimate takes a density of the window-first cell to zero,
// whose level is then no number. No step formed from there means anything: the loop fails at once,
// even set to go on past its limit as if converged (message mode 4), where it used to walk the
// potential on by its clamp and hand the state back as solved.
TEST(CoupledReverse, ALevelThatIsNoNumberFailsTheLoop)
{
    Diode d;
    ASSERT_TRUE(load_window_first(d));
    CalculationVariables& cv = *d.cv;
    const ConvergenceParameters settings = d.set3->convergence;
    double V = 0.0;
    for (int k = 1; k <= 25; ++k) {
        const double next = 0.04 * k;
        SCOPED_TRACE(testing::Message() << next << " V");
        StateUnknowns before;
        KeepUnknowns(cv, before);
        volgende_schatting(cv, next, next - V);
        d.set3->convergence.subLoopMessageMode[MESSAGE_PSI] = 4;
        d.set3->convergence.subLoopMaxiter[LOOP_PSI] = 200;
        const int result = fully_coupled_iteration(cv);
        bool finite = true;
        for (int i = 0; i < cv.mesh.n_points; ++i)
            finite = finite && std::isfinite(cv.psi[i]) && std::isfinite(cv.phi_n[i]) && std::isfinite(cv.phi_p[i]);
        if (result == 0) EXPECT_TRUE(finite) << "a state with levels that are no number passed as solved";
        d.set3->convergence = settings;
        SetVoltage(cv, V);
        cv.u0 = before.u0;
        cv.v0 = before.v0;
        TakeBackUnknowns(cv, before);
        ASSERT_TRUE(volgende_iv_punt(cv, V, next, 2).converged());
        V = next;
    }
}

// A loop that stalls on the rounding of its offsets holds the state in others (u = e^phi_n - u0),
// and a loop that fails after that is undone to the state kept before it. The carrier variables
// kept hold the densities only with the offsets they were kept in: the state taken back must give
// the kept densities and levels, whatever offsets the failed loop left (none, here).
TEST(CoupledReverse, AStateTakenBackHoldsItsDensitiesWhateverOffsetsTheLoopLeft)
{
    Diode d;
    ASSERT_TRUE(d.load());
    CalculationVariables& cv = *d.cv;
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, 0.4, 2).converged());
    // Kept in offsets of the size the exponential form gives at 0.4 V (e^15.5): far above the
    // p side's electron densities and the n side's hole densities.
    double an = 0.0, ap = 0.0;
    OffsetsOfForm(cv, 1, &an, &ap);
    ASSERT_GT(an, 1e6);
    ExpressCarriersInOffsets(cv, an, an);
    StateUnknowns kept;
    KeepUnknowns(cv, kept);
    ExpressCarriersInOffsets(cv, 0.0, 0.0);
    TakeBackUnknowns(cv, kept);
    EXPECT_EQ(cv.u0, kept.u0);
    EXPECT_EQ(cv.v0, kept.v0);
    for (int i = 0; i < cv.mesh.n_points; ++i) {
        const double n = kept.u[i] + kept.u0, p = kept.v[i] + kept.v0;
        ASSERT_NEAR(cv.u[i] + cv.u0, n, 1e-12 * n) << "x[" << i << "]";
        ASSERT_NEAR(cv.v[i] + cv.v0, p, 1e-12 * p) << "x[" << i << "]";
        ASSERT_NEAR(cv.phi_n[i], std::log(n), 1e-9) << "x[" << i << "]";
    }
}
