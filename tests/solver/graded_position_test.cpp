// VORNA - one-dimensional thin-film device simulator
// Material quantities graded on position in a solved device: the shipped silicon diode with its
// p-type base graded over its thickness, solved in equilibrium on the mesh the program makes.
//   - A band gap linear in position gives Ec - Ev on that line at every mesh point of the layer.
//   - A linear electron affinity in the neutral base is balanced by the electrostatic field: the
//     majority (valence) band stays flat, so the electrostatic potential falls by exactly the
//     rise of the affinity (q dV/dx = dchi/dx).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "definition_file.h"
#include "device_fixture.h"
#include "model/generation_record.h"
#include "model/parameters.h"
#include "solver/calcvars.h"
#include "solver/solver.h"

namespace {

constexpr double kBaseThickness = 100.0;   // um, the base of the shipped diode

struct GradedBase {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    bool solved = false;

    // Grades the base's profile `which` linearly on position from `left` to `right` and solves.
    GradedBase(Profile MaterialParameters::*which, double left, double right)
    {
        if (!testdevice::read_definition_file("Si_pn_homojunction.def", *set1)) return;
        Profile& p = set1->cellParas.layer[0].material.*which;
        p.law = 1;   // linear
        p.gradedOn = 1;
        p.left = left;
        p.right = right;
        testdevice::update_contacts(*set1);
        parameterset1_to_3(*set1, *set3, 300.0, nullptr, 0);
        testdevice::dark_settings(*set3, set1->cellParas, 300.0);
        CreateCalculationVariables(*cv, gp.get(), set3.get(), 1, 0);
        cv->gp = gp.get();
        solved = equilibrium(*cv).converged();
    }
    // Band edges as the energy-band results form them (eV).
    double Ec(int k) const { return set3->Fi_m_left - cv->mat.chi_x[k] - set3->kT * cv->psi[k]; }
    double Ev(int k) const { return Ec(k) - cv->mat.Eg_x[k]; }
};

}  // namespace

TEST(GradedOnPosition, ALinearGapGivesTheBandDistanceOnItsLineAtEveryPoint)
{
    const double left = 1.12, right = 0.84;
    GradedBase dev(&MaterialParameters::Eg, left, right);
    ASSERT_TRUE(dev.solved);
    const Mesh& m = dev.cv->mesh;
    ASSERT_GT(m.last_point[0] - m.first_point[0], 10);
    for (int k = m.first_point[0]; k <= m.last_point[0]; ++k) {
        const double t = (m.x_um[k] - m.x_um[m.first_point[0]]) / kBaseThickness;
        EXPECT_NEAR(dev.Ec(k) - dev.Ev(k), left + (right - left) * t, 1e-9) << "at " << m.x_um[k] << " um";
    }
    // The emitter keeps its own uniform gap.
    EXPECT_NEAR(dev.cv->mat.Eg_x[m.first_point[1]], 1.12, 1e-12);
}

TEST(GradedOnPosition, AGradedAffinityInANeutralLayerIsBalancedByTheElectrostaticField)
{
    const double left = 4.05, right = 4.25;
    GradedBase dev(&MaterialParameters::chi, left, right);
    ASSERT_TRUE(dev.solved);
    const Mesh& m = dev.cv->mesh;
    // Two points of the neutral base, well away from the back contact and from the junction.
    int a = -1, b = -1;
    for (int k = m.first_point[0]; k <= m.last_point[0]; ++k) {
        if (a < 0 && m.x_um[k] >= 10.0) a = k;
        if (m.x_um[k] <= 80.0) b = k;
    }
    ASSERT_GT(b, a);
    const double dchi = (right - left) * (m.x_um[b] - m.x_um[a]) / kBaseThickness;
    EXPECT_NEAR(dev.cv->mat.chi_x[b] - dev.cv->mat.chi_x[a], dchi, 1e-9);
    // Uniform doping and gap: the hole density and so Ev are flat; the potential takes up chi.
    constexpr double kBandFlatness = 1e-3;   // eV
    EXPECT_NEAR(dev.Ev(b) - dev.Ev(a), 0.0, kBandFlatness);
    EXPECT_NEAR(dev.set3->kT * (dev.cv->psi[b] - dev.cv->psi[a]), -dchi, kBandFlatness);
}
