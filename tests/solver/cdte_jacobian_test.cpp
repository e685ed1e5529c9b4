// VORNA - one-dimensional thin-film device simulator
// The coupled Jacobian of the shipped CdTe cell (Gaussian defect distributions in every layer,
// two heterointerfaces, a back-contact barrier) under light and forward bias, against central
// differences of its residuals; and the scalar carrier loops' Jacobians against the complete rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coupled_check.h"
#include "shipped_cdte.h"

namespace {

// The lit cell at 0.5 V, its state then perturbed off the solution so that every term of the rows counts.
class CdTeAtForwardBias : public LitCdTeAtHalfAVolt {
protected:
    void SetUp() override
    {
        LitCdTeAtHalfAVolt::SetUp();
        if (HasFatalFailure()) return;
        coupledcheck::perturb(cv);
    }
};

TEST_F(CdTeAtForwardBias, CoupledJacobianEqualsCentralDifferencesOfTheResiduals)
{
    EXPECT_EQ(coupledcheck::jacobian_mismatches(cv, 1e-5), 0);
}

// The same cell with an acceptor and a donor at its CdTe/CdS interface, whose trapped charge the
// carriers at the interface's two points set: the Poisson row of the interface couples to them.
class ChargedInterfaceDefectsAtForwardBias : public LitCdTeAtHalfAVolt {
protected:
    ChargedInterfaceDefectsAtForwardBias() : LitCdTeAtHalfAVolt("../../tests/data/def/cdte_interface_defects.def") {}
    void SetUp() override
    {
        LitCdTeAtHalfAVolt::SetUp();
        if (HasFatalFailure()) return;
        coupledcheck::perturb(cv);
    }
};

TEST_F(ChargedInterfaceDefectsAtForwardBias, CoupledJacobianEqualsCentralDifferencesOfTheResiduals)
{
    ASSERT_EQ(p.set3->number_of_ifr[0], 2);
    EXPECT_EQ(coupledcheck::jacobian_mismatches(cv, 1e-5), 0);
}

TEST_F(CdTeAtForwardBias, CarrierJacobianIsTheOwnVariablePartOfTheCompleteRowsBitForBit)
{
    // A loop of one carrier at fixed potential forms only the derivatives by the carrier's own
    // variable; they must be exactly those of the complete rows that the coupled system (checked
    // above against differences) takes.
    const int n = cv.mesh.n_points;
    for (int carrier : {-1, 1}) {
        SCOPED_TRACE(carrier == -1 ? "electrons" : "holes");
        std::vector<ContinuityRowDerivatives> d(n);
        continuity_rows(cv, carrier, nullptr, d.data());
        TriMatrix J = trimatrix(n);
        if (carrier == -1)
            bereken_jac_u_Gummel(cv, J);
        else
            bereken_jac_v_Gummel(cv, J);
        for (int j = 0; j < n; ++j) {
            if (j > 0) {
                EXPECT_EQ(J[j][0], -d[j].own[0]) << "row " << j;
            }
            EXPECT_EQ(J[j][1], -d[j].own[1]) << "row " << j;
            if (j + 1 < n) {
                EXPECT_EQ(J[j][2], -d[j].own[2]) << "row " << j;
            }
        }
    }
}

}  // namespace
