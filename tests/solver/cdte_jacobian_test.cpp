// VORNA - one-dimensional thin-film device simulator
// The coupled Jacobian of the shipped CdTe cell (Gaussian defect distributions in every layer,
// two heterointerfaces, a back-contact barrier) under light and forward bias, against central
// differences of its residuals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coupled_check.h"
#include "shipped_cdte.h"

namespace {

TEST(CdTeCoupledJacobian, EqualsCentralDifferencesOfTheResiduals)
{
    auto cvp = std::make_unique<CalculationVariables>();
    auto gp = std::make_unique<GenerationParameters>();
    shippedcdte::Parameters p;
    ASSERT_TRUE(shippedcdte::load(p, *gp, 0));
    CalculationVariables& cv = *cvp;
    CreateCalculationVariables(cv, gp.get(), p.set3.get(), 1, 0);
    shippedcdte::illuminate(cv, *gp);
    ASSERT_TRUE(equilibrium(cv).converged());
    ASSERT_TRUE(onder_belichting(cv).converged());
    ASSERT_TRUE(volgende_iv_punt(cv, 0.0, 0.5, 2).converged());  // forward bias: the p-type CdTe is on the left
    coupledcheck::perturb(cv);
    EXPECT_EQ(coupledcheck::jacobian_mismatches(cv, 1e-5), 0);
}

}  // namespace
