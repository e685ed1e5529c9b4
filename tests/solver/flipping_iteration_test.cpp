// VORNA - one-dimensional thin-film device simulator
// A state that the outer iteration flips between is not a solution. The CIGS cell of the fixture
// has a CdS buffer with more midgap acceptors (1e18 cm^-3) than donors (1e17 cm^-3); under light
// from 0.8 V its trapped charge, which hinges on the hole density there, makes the iterations that
// solve the potential apart from the carriers (methods 11 and 12) go back and forth between two
// states, whose currents repeat every other outer iteration. A solve may fail there, but a point
// called solved must be the solution: the current the fully coupled iteration (method 14, which
// follows the same equations) finds at that voltage.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "model/globals.h"
#include "shipped_cdte.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

namespace {

// The fixture lies beside the tests, reached from the shipped definition folder.
const char* kCell = "../../tests/data/def/cigs_compensated_buffer.def";

// The currents (mA/cm2) of the points from 0.05 V to 1.0 V in 0.05 V steps that the given method
// calls solved under AM1.5G, up to its first failure.
std::vector<double> SolvedCurrents(int method)
{
    const WorkPoint savedWp = wp;
    const CellParameters savedCell = zonnecel;
    shippedcdte::Parameters p;
    auto gp = std::make_unique<GenerationParameters>();
    auto cv = std::make_unique<CalculationVariables>();
    std::vector<double> J;
    if (shippedcdte::load(p, *gp, -1, kCell)) {
        p.set3->convergence.iterationMethod = method;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        if (equilibrium(*cv).converged() && onder_belichting(*cv).converged()) {
            for (int k = 1; k <= 20; ++k) {
                if (!volgende_iv_punt(*cv, 0.05 * (k - 1), 0.05 * k, 2).converged()) break;
                CurrentProfiles c;
                ExtractCurrentProfiles(*cv, c);
                J.push_back(c.current);
            }
        }
    }
    wp = savedWp;
    zonnecel = savedCell;
    return J;
}

TEST(FlippingIteration, APointCalledSolvedCarriesTheCurrentOfTheCoupledSolution)
{
    const std::vector<double> coupled = SolvedCurrents(ITERATION_GUMMEL_COUPLED);
    ASSERT_EQ(coupled.size(), 20u) << "the coupled iteration solves every point";
    for (size_t k = 1; k < coupled.size(); ++k) EXPECT_GT(coupled[k], coupled[k - 1]) << 0.05 * (k + 1) << " V";
    for (int method : {ITERATION_GUMMEL, ITERATION_LUMPED}) {
        const std::vector<double> J = SolvedCurrents(method);
        // Both reach open circuit (about 0.64 V) before the buffer's charge starts to flip.
        EXPECT_GE(J.size(), 13u) << "method " << method;
        for (size_t k = 0; k < J.size(); ++k)
            EXPECT_NEAR(J[k], coupled[k], 1e-3 * std::fabs(coupled[k]) + 1e-3)
                << "method " << method << " at " << 0.05 * (k + 1) << " V";
    }
}

}  // namespace
