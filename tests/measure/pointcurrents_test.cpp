// The currents of a solved bias point, checked against current continuity on hand-made states
// whose profiles obey the continuity equations, and against the resistance corrections.
#include <gtest/gtest.h>

#include <cmath>

#include "measure/pointcurrents.h"
#include "solver/currents.h"
#include "sweep_fixture.h"

using namespace sweep_test;

namespace {

constexpr double kCurrentTolerance = 1e-9;   // mA/cm2, rounding of sums of a few terms

class PointCurrents : public SweepGlobals {
protected:
    SweepCurrents s;
    CurrentProfiles currents;   // the extracted profiles of the solved state
    void SetUp() override {
        SweepGlobals::SetUp();
        AllocateSweepCurrents(s, 3);
    }
    void UniformTotalCurrent(double J) {
        for (int j = 0; j < cv->mesh.n_points; ++j) {
            currents.j_tot[j] = J;
            currents.j_n[j] = J;
            currents.j_p[j] = 0.0;
        }
        currents.current = J;
    }
};

// One orientation of the device: the conduction types of the two contacts, and how the
// terminal current relates to the totals. With a p-type left contact the electrons are the
// minority there and the current flows towards the right when the device recombines more than
// it generates: J = TotalRec - TotalGen. Mirrored, J = TotalGen - TotalRec.
struct Orientation {
    const char* name;
    int left, right;
    double sign;
};
void PrintTo(const Orientation& o, std::ostream* os) { *os << o.name; }

// The parameter's interface comes first: behind a fixture as large as the solver's state its
// offset in the object is beyond what the sanitiser's check of a virtual call accepts.
class ContinuityOfThePoint : public ::testing::WithParamInterface<Orientation>, public PointCurrents {};

// Uniform rates per layer (recombination r split over the mechanisms, generation g) and an
// interface capturing electrons from both sides: the electron current grows by q (R - G) dx in
// each layer and jumps by the interface recombination current at the double point; the hole
// current completes a uniform total current. Every component then has to add up to the
// terminal current, whatever the contact currents are. The contact points carry the currents of
// the intervals beside them, as the profiles give them: half a box inside the contact.
TEST_P(ContinuityOfThePoint, ComponentsAddUpToTheTerminalCurrent) {
    const Orientation& o = GetParam();
    cp.conduction_type_left_contact = o.left;
    cp.conduction_type_right_contact = o.right;
    const double r[2] = {2e-3, 5e-5};   // normalised net recombination of each layer
    const double g[2] = {4e-3, 1e-4};   // normalised generation of each layer
    const double split[3] = {0.6, 0.3, 0.1};   // SRH, radiative, Auger
    const double Rn_left = 1e-4, Rn_right = 2e-6;
    const std::array<double, MAX_LAYERS> F = LayerCurrentFactors(cp);
    const NormalisationScales& sc = cp.scales;
    const double Jif = kElementaryCharge * sc.velocity * (Rn_left * sc.density[0] + Rn_right * sc.density[1]);
    cv->ifrec.Rn_left_tot[0] = Rn_left;
    cv->ifrec.Rn_right_tot[0] = Rn_right;

    const Mesh& m = cv->mesh;
    double Jgen = 0.0;   // mA/cm2
    double jn = 0.7;     // mA/cm2 at the left contact
    const double J = -3.0;
    for (int l = 0; l < 2; ++l) {
        if (l == 1) jn += 0.1 * Jif;
        for (int j = m.first_point[l]; j <= m.last_point[l]; ++j) {
            if (j > m.first_point[l]) jn += 0.1 * (r[l] - g[l]) * F[l] * m.h[j - 1];
            currents.j_n[j] = jn;
            currents.j_p[j] = J - jn;
            currents.j_tot[j] = J;
            cv->rec_total.R[j] = r[l];
            cv->rec_srh.R[j] = split[0] * r[l];
            cv->rec_rad.R[j] = split[1] * r[l];
            cv->rec_auger.R[j] = split[2] * r[l];
            gp.totalGeneration[j] = g[l];
        }
        Jgen += 0.1 * g[l] * F[l] * (m.x[m.last_point[l]] - m.x[m.first_point[l]]);
    }
    const int N = m.n_points;
    currents.j_n[0] += 0.1 * (r[0] - g[0]) * F[0] * 0.5 * m.h[0];
    currents.j_n[N - 1] -= 0.1 * (r[1] - g[1]) * F[1] * 0.5 * m.h[N - 2];
    for (const int j : {0, N - 1}) currents.j_p[j] = J - currents.j_n[j];
    currents.current = J;
    gp.idealLightCurrent = Jgen;
    s.v_cell[1] = 0.3;
    ComputePointCurrents(1, *cv, currents, F, s, true);

    EXPECT_NEAR(s.dcstroom[1], J, kCurrentTolerance);
    EXPECT_NEAR(s.ifrdcstroom[1], Jif, 1e-12 * Jif);
    EXPECT_NEAR(s.recdcstroom[1], s.recSRH[1] + s.recRadiative[1] + s.recAuger[1], 1e-12 * s.recdcstroom[1]);
    EXPECT_DOUBLE_EQ(s.TotalGen[1], Jgen);
    EXPECT_NEAR(s.dcstroom[1], o.sign * (s.TotalRec[1] - s.TotalGen[1]), kCurrentTolerance);
    // Only entry 1 was written.
    EXPECT_EQ(s.dcstroom[0], 0.0);
    EXPECT_EQ(s.TotalRec[2], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Contacts, ContinuityOfThePoint,
                         ::testing::Values(Orientation{"PLeftNRight", 1, -1, 1.0},
                                           Orientation{"NLeftPRight", -1, 1, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointCurrents, NeutralContactsCountElectronsLeftAndHolesRight) {
    cp.conduction_type_left_contact = 0;
    cp.conduction_type_right_contact = 0;
    for (int j = 0; j < 10; ++j) {
        currents.j_n[j] = 1.0 + j;
        currents.j_p[j] = -2.0 - j;
        currents.j_tot[j] = currents.j_n[j] + currents.j_p[j];
    }
    ComputePointCurrents(0, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_EQ(s.left_contact_minority_current[0], currents.j_n[0]);
    EXPECT_EQ(s.right_contact_minority_current[0], currents.j_p[9]);
}

TEST_F(PointCurrents, ShuntAndSeriesResistance) {
    UniformTotalCurrent(20.0);
    // The resistances are the calculation's; the shell's working point may differ meanwhile.
    wp.shuntOn = 1;
    wp.shuntConductance = 1e6;
    wp.seriesResistanceOn = 1;
    wp.seriesResistance = 1.0;
    WorkPoint& w = cp.settings.workPoint;
    w.shuntOn = 1;
    w.shuntConductance = 100.0;   // S/m2
    w.seriesResistanceOn = 1;
    w.seriesResistance = 1e-4;    // Ohm m2
    s.v_cell[0] = 0.5;
    ComputePointCurrents(0, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_DOUBLE_EQ(s.dcstroom[0], 25.0);
    EXPECT_DOUBLE_EQ(s.v_as[0], 0.525);
    // At 0 V the shunt carries nothing.
    s.v_cell[1] = 0.0;
    ComputePointCurrents(1, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_DOUBLE_EQ(s.dcstroom[1], 20.0);
    // A flag of any value other than 1 is off.
    w.shuntOn = 2;
    w.seriesResistanceOn = 2;
    s.v_cell[2] = 0.5;
    ComputePointCurrents(2, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_DOUBLE_EQ(s.dcstroom[2], 20.0);
    EXPECT_EQ(s.v_as[2], s.v_cell[2]);
}

// The terminal current stored is the one the profiles give (and the solution check judged), not
// a reading of the total current of its own: one point far off (a numerical spike) moves nothing.
TEST_F(PointCurrents, TerminalCurrentIsTheProfilesOwn) {
    UniformTotalCurrent(5.0);
    currents.j_tot[3] = 1e6;
    ComputePointCurrents(0, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_DOUBLE_EQ(s.dcstroom[0], 5.0);
    currents.current = 5.25;
    ComputePointCurrents(1, *cv, currents, LayerCurrentFactors(cp), s);
    EXPECT_DOUBLE_EQ(s.dcstroom[1], 5.25);
}

TEST_F(PointCurrents, OneLayerWithUniformRateIntegratesToTheLayerFactor) {
    Mesh& m = cv->mesh;
    SizeMesh(m, 5);
    SizeToMesh(*cv);
    m.n_layers = 1;
    m.first_point[0] = 0;
    m.last_point[0] = 4;
    for (int j = 0; j < 4; ++j) m.h[j] = 0.25;
    cp.number_of_layers = 1;
    UniformTotalCurrent(1.0);
    const double rate = 3e-3;
    for (int j = 0; j < 5; ++j) {
        cv->rec_total.R[j] = rate;
        cv->rec_srh.R[j] = rate;
    }
    cv->ifrec.Rn_left_tot[0] = 1.0;   // no interface in a one-layer device
    const std::array<double, MAX_LAYERS> F = LayerCurrentFactors(cp);
    EXPECT_DOUBLE_EQ(F[0], kElementaryCharge * cp.scales.density[0] * cp.scales.diffusion / cp.scales.length);
    EXPECT_EQ(F[1], 0.0);   // no second layer
    ComputePointCurrents(0, *cv, currents, F, s);
    EXPECT_NEAR(s.recdcstroom[0], F[0] * rate, 1e-12 * F[0] * rate);
    EXPECT_NEAR(s.recSRH[0], F[0] * rate, 1e-12 * F[0] * rate);
    EXPECT_EQ(s.recRadiative[0], 0.0);
    EXPECT_EQ(s.ifrdcstroom[0], 0.0);
}

}  // namespace
