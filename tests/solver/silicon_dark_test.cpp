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

#include "device_fixture.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/flatband.h"
#include "model/generation_record.h"
#include "problemfile/deffile.h"
#include "results/currents.h"
#include "solver/calcvars.h"
#include "solver/solver.h"
#include "model/globals.h"

namespace {

const std::string kRoot = std::string(VORNA_TEST_DATA) + "/../..";

// Dark currents (mA/cm2) at 0.1 .. 0.6 V, or fewer when a step failed.
std::vector<double> dark_sweep(int method)
{
    auto cv = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    InitialiseInputParameters(parameterset1);
    if (lees_structuurfile(kRoot + "/data/def/Si_pn_homojunction.def", parameterset1) != 1) return {};
    CellParameters& cell = parameterset1.cellParas;
    CheckContactsWithActualLayerParameters(-1, cell.leftContact, cell.layer[0], 16, 300.0, parameterset1.conv);
    CheckContactsWithActualLayerParameters(+1, cell.rightContact, cell.layer[1], 16, 300.0, parameterset1.conv);
    parameterset1.conv.recalculateMesh = 0;
    parameterset1_to_3(parameterset1, parameterset3, 300.0, nullptr, 0);
    testdevice::dark_settings(300.0);
    CreateCalculationVariables(*cv, gp.get(), &parameterset3, 1, 0);
    cv->gp = gp.get();
    if (!equilibrium(*cv).converged()) return {};
    parameterset3.convergence.iterationMethod = method;
    std::vector<double> J;
    double V = 0.0;
    for (int k = 1; k <= 6; ++k) {
        const double next = 0.1 * k;
        if (!volgende_iv_punt(*cv, V, next, 6).converged()) break;
        extraheer_stroom(cv.get(), 0);
        J.push_back(cv->current);
        V = next;
    }
    return J;
}

}  // namespace

TEST(ShippedSiliconDark, EveryMethodConvergesAndTheyAgree)
{
    std::vector<std::vector<double>> all;
    for (int method : {11, 12, 13, 14}) {
        all.push_back(dark_sweep(method));
        ASSERT_EQ(all.back().size(), 6u) << "method " << method << " failed at " << 0.1 * (all.back().size() + 1)
                                         << " V";
    }
    // The Gummel loop stops once the current moves by less than its absolute tolerance, so the
    // methods agree to that tolerance where the current is small and to 1e-3 where it is not.
    const double tol_abs = 5.0 * parameterset3.convergence.currentTolAbs;
    for (size_t m = 1; m < all.size(); ++m)
        for (size_t k = 2; k < 6; ++k)
            EXPECT_NEAR(all[m][k], all[0][k], 1e-3 * std::fabs(all[0][k]) + tol_abs) << m << " " << k;

    const double kT = parameterset3.kT;
    for (size_t k = 2; k + 1 < 5; ++k) {
        const double ideality = (0.1 / kT) / std::log(all[0][k + 1] / all[0][k]);
        EXPECT_NEAR(ideality, 1.0, 0.05) << 0.1 * (k + 1) << " V";
    }
}
