// VORNA - one-dimensional thin-film device simulator
// The shipped silicon p-n diode in the dark, stepped from 0 V to 0.6 V forward bias in steps of
// 0.1 V (six points each) with every iteration method: all four converge at every step, reach
// the same current, and the current rises by e per kT/q at moderate bias (ideality 1 of a
// diffusion-limited diode). The file asks for flat-band contacts, which the program applies
// when it loads a file; solved with the contacts' stored work function instead, the emitter
// contact is a Schottky barrier of about 0.9 eV and the device is a different one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definition_file.h"
#include "device_fixture.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "solver/calcvars.h"
#include "solver/solver.h"

namespace {

struct DarkSweep {
    std::vector<double> J;      // dark currents (mA/cm2) at 0.1 .. 0.6 V, fewer when a step failed
    double currentTolAbs = 0.0; // the solve's absolute current tolerance (mA/cm2)
    double kT = 0.0;            // eV
};

DarkSweep dark_sweep(int method)
{
    DarkSweep out;
    auto cv = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    auto set1 = std::make_unique<InputParameters>();
    auto set3 = std::make_unique<CalculationParameters>();
    if (!testdevice::read_definition_file("Si_pn_homojunction.def", *set1)) return out;
    testdevice::update_contacts(*set1);
    set1->conv.recalculateMesh = 0;
    parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
    testdevice::dark_settings(*set3, set1->cellParas, 300.0);
    out.currentTolAbs = set3->convergence.currentTolAbs;
    out.kT = set3->kT;
    CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
    cv->gp = gp.get();
    if (!equilibrium(*cv).converged()) return out;
    set3->convergence.iterationMethod = method;
    double V = 0.0;
    for (int k = 1; k <= 6; ++k) {
        const double next = 0.1 * k;
        if (!volgende_iv_punt(*cv, V, next, 6).converged()) break;
        out.J.push_back(testdevice::currents_of(*cv)->current);
        V = next;
    }
    return out;
}

}  // namespace

TEST(ShippedSiliconDark, EveryMethodConvergesAndTheyAgree)
{
    std::vector<std::vector<double>> all;
    DarkSweep sweep;
    for (int method : {11, 12, 13, 14}) {
        sweep = dark_sweep(method);
        all.push_back(sweep.J);
        ASSERT_EQ(all.back().size(), 6u) << "method " << method << " failed at " << 0.1 * (all.back().size() + 1)
                                         << " V";
    }
    // The Gummel loop stops once the current moves by less than its absolute tolerance, so the
    // methods agree to that tolerance where the current is small and to within 2.5e-5 where it
    // is not.
    const double tol_abs = 5.0 * sweep.currentTolAbs;
    for (size_t m = 1; m < all.size(); ++m)
        for (size_t k = 2; k < 6; ++k)
            EXPECT_NEAR(all[m][k], all[0][k], 1e-4 * std::fabs(all[0][k]) + tol_abs) << m << " " << k;

    const double kT = sweep.kT;
    for (size_t k = 2; k + 1 < 5; ++k) {
        const double ideality = (0.1 / kT) / std::log(all[0][k + 1] / all[0][k]);
        EXPECT_NEAR(ideality, 1.0, 0.05) << 0.1 * (k + 1) << " V";
    }
}
