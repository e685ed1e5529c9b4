// Interface recombination of a (hand-made) solved state of three layers: tunnelling switches,
// the tunnel currents of the trap-assisted capture and the totals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

#include "model/defects.h"
#include "model/parameters.h"
#include "physics/recombination_interface.h"
#include "model/globals.h"

namespace {

// Layers of 10 points (0..9, 10..19, 20..29); interfaces are the double points 9/10, 19/20.
// The conduction band is flat in layer 0 and falls by 0.5 kT per point into layers 1 and 2,
// with a further drop across interface 1 (layer 2 has a larger electron affinity).
struct InterfaceFixture : ::testing::Test {
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    static constexpr int kPoints = 30;

    void SetUp() override {
        cv->cp = cp.get();
        cp->number_of_layers = 3;
        cp->kT = 0.0259;
        cp->Fi_m_left = 0.0;
        cp->convergence.Tunneliface_allowed = 1;
        cp->defectdiscretisations = 5;
        cp->widthgauss = 6;
        cp->widthtail = 7;
        SizeMesh(cv->mesh, kPoints);
        SizeToMesh(*cv);
        cv->mesh.n_layers = 3;
        cv->mesh.first_point = {0, 10, 20};
        cv->mesh.last_point = {9, 19, 29};
        cv->u0 = cv->v0 = 1.0;
        for (int i = 0; i < kPoints; ++i) {
            const double psi = i <= 10 ? 0.0 : 0.5 * (i - 10);
            cv->psi[i] = psi;
            cv->exp_psi[i] = std::exp(psi);
            cv->exp_min_psi[i] = std::exp(-psi);
            cv->mat.chi_x[i] = i >= 20 ? 0.1 : 0.0;
            cv->mat.Eg_x[i] = 1.2;
            cv->mat.m_e_x[i] = cv->mat.m_h_x[i] = 0.2;
            cv->mat.n_coef_x[i] = cv->mat.p_coef_x[i] = 1e-3;
            cv->mat.Nc_x[i] = cv->mat.Nv_x[i] = 1.0;
            cv->mat.vth_n_x[i] = cv->mat.vth_p_x[i] = 1.0;
            if (i + 1 < kPoints) cv->mesh.h[i] = (i == 9 || i == 19) ? 0.0 : 0.01;
        }
        cp->scales.length = 1e-6;
        cp->scales.density = {1e22, 4e22, 1e21};
        for (int l = 0; l < 3; ++l) cp->scales.inverse_density_length[l] = 1.0 / (cp->scales.density[l] * cp->scales.length);
    }

    IFRecData trap() const {
        IFRecData t;
        t.interface = 0;
        t.defecttype = DEFECTTYPE_ACCEPTOR;
        t.Nt = 1.0;
        t.c_n_left = t.c_n_right = t.c_p_left = t.c_p_right = 1.0;
        t.n1_left = t.n1_right = 1e-3;
        t.p1_left = t.p1_right = 1e-3;
        t.tunnel_to_trap = 1;
        t.m_e_tunnel = t.m_h_tunnel = 0.3;
        t.Et = 0.6;
        return t;
    }
};

TEST_F(InterfaceFixture, WithoutTunnellingNothingIsEnhanced) {
    for (int i = 0; i < kPoints; ++i) cv->u[i] = 2.0;  // injection of electrons
    auto terms = std::make_unique<IFRDCTerms>();
    for (int off : {0, 1}) {
        IFRecData t = trap();
        if (off == 0) cp->convergence.Tunneliface_allowed = 0;
        else t.tunnel_to_trap = 0;
        ifr_dc_initialisatie(*terms, 3, kPoints);
        ifrdcbijdrage_een_niveau_tunnel(*cv, t, *terms, 0, 0);
        EXPECT_EQ(t.Gamma_n_right, 0.0);
        EXPECT_EQ(terms->Rn_right_tot[0], terms->Rn_right[0]);
        EXPECT_EQ(terms->Rp_left_tot[0], terms->Rp_left[0]);
        EXPECT_NE(terms->Rn_right[0], 0.0);
        for (int k = 0; k < kPoints - 1; ++k) EXPECT_EQ(terms->jn_trap[k], 0.0);
        EXPECT_EQ(cv->tunnelling, 0);
        cp->convergence.Tunneliface_allowed = 1;
    }
}

TEST_F(InterfaceFixture, TunnelCurrentsCarryTheEnhancementAcrossLayers) {
    IFRecData t = trap();
    // The shares of the electron walk into the right layer, as the model computes them.
    std::array<double, MAX_MESH_INTERVALS> gamma{};
    double G = 0;
    int far = 10;
    interfaceTrapTunneling(*cv, t, gamma.data(), 1, +1, G, far);
    ASSERT_GT(G, 0.0);
    ASSERT_GT(far, 20);  // the walk passes interface 1
    EXPECT_EQ(cv->tunnelling, 1);

    auto terms = std::make_unique<IFRDCTerms>();
    ifr_dc_initialisatie(*terms, 3, kPoints);
    ifrdcbijdrage_een_niveau_tunnel(*cv, t, *terms, 0, 0);
    EXPECT_DOUBLE_EQ(t.Gamma_n_right, G);
    EXPECT_EQ(t.Gamma_n_left, 0.0);  // flat band on the left: no path
    const double Rn = terms->Rn_right[0];
    EXPECT_NEAR(terms->Rn_right_tot[0], Rn * (1 + G), 1e-14 * std::fabs(Rn * (1 + G)));
    // The interval next to the interface collects every point's share; the interval between
    // the two interface points carries nothing.
    EXPECT_NEAR(terms->jn_trap[10], -G * Rn, 1e-12 * std::fabs(G * Rn));
    EXPECT_EQ(terms->jn_trap[9], 0.0);
    for (int k = 10; k < far; ++k) {
        const double beyond = std::accumulate(gamma.begin() + k, gamma.begin() + far, 0.0);
        const double ratio = k >= 20 ? cp->scales.density[1] / cp->scales.density[2] : 1.0;
        EXPECT_NEAR(terms->jn_trap[k], -beyond * Rn * ratio, 1e-12 * std::fabs(G * Rn * ratio)) << k;
    }
    for (int k = far; k < kPoints - 1; ++k) EXPECT_EQ(terms->jn_trap[k], 0.0);
}

TEST_F(InterfaceFixture, JacobianWithTunnellingMatchesCentralDifferences) {
    // Bands that fall away from interface 0 on both sides, so that every channel may tunnel.
    for (int i = 0; i < 10; ++i) {
        cv->psi[i] = 0.4 * (9 - i);
        cv->exp_psi[i] = std::exp(cv->psi[i]);
        cv->exp_min_psi[i] = std::exp(-cv->psi[i]);
    }
    for (int i = 0; i < kPoints; ++i) {
        cv->u[i] = 1.0 + 0.05 * i;
        cv->v[i] = 0.5 - 0.01 * i;
    }
    for (int tunnel : {0, 1}) {
        IFRecData t = trap();
        t.tunnel_to_trap = tunnel;
        auto evaluate = [&](IFRDCTerms& out) {
            IFRecData x = t;
            ifr_dc_initialisatie(out, 3, kPoints);
            ifrdcbijdrage_een_niveau_tunnel(*cv, x, out, 0, 0);
            return x;
        };
        auto base = std::make_unique<IFRDCTerms>();
        const IFRecData used = evaluate(*base);
        if (tunnel) {
            ASSERT_GT(used.Gamma_n_right + used.Gamma_n_left + used.Gamma_p_left, 0.0);
        }
        auto up = std::make_unique<IFRDCTerms>();
        auto dn = std::make_unique<IFRDCTerms>();
        const int L = 9, R = 10;
        struct Var {
            double* value;
            const char* name;
        };
        const Var vars[4] = {{&cv->u[L], "uL"}, {&cv->u[R], "uR"}, {&cv->v[L], "vL"}, {&cv->v[R], "vR"}};
        const double analytic[4][4] = {
            {base->Rn_left_uL[0], base->Rn_left_uR[0], base->Rn_left_vL[0], base->Rn_left_vR[0]},
            {base->Rn_right_uL[0], base->Rn_right_uR[0], base->Rn_right_vL[0], base->Rn_right_vR[0]},
            {base->Rp_left_uL[0], base->Rp_left_uR[0], base->Rp_left_vL[0], base->Rp_left_vR[0]},
            {base->Rp_right_uL[0], base->Rp_right_uR[0], base->Rp_right_vL[0], base->Rp_right_vR[0]}};
        for (int var = 0; var < 4; ++var) {
            const double h = 1e-6;
            *vars[var].value += h;
            evaluate(*up);
            *vars[var].value -= 2 * h;
            evaluate(*dn);
            *vars[var].value += h;
            const double fd[4] = {(up->Rn_left_tot[0] - dn->Rn_left_tot[0]) / (2 * h),
                                  (up->Rn_right_tot[0] - dn->Rn_right_tot[0]) / (2 * h),
                                  (up->Rp_left_tot[0] - dn->Rp_left_tot[0]) / (2 * h),
                                  (up->Rp_right_tot[0] - dn->Rp_right_tot[0]) / (2 * h)};
            for (int rate = 0; rate < 4; ++rate) {
                double scale = 0;
                for (int k = 0; k < 4; ++k) scale += std::fabs(analytic[rate][k]);
                EXPECT_NEAR(analytic[rate][var], fd[rate], 1e-6 * scale)
                    << "tunnelling " << tunnel << " rate " << rate << " against " << vars[var].name;
            }
        }
    }
}

TEST_F(InterfaceFixture, TotalOfAllDefects) {
    // One layer: nothing exists, nothing changes.
    cp->number_of_layers = 1;
    std::ranges::fill(cv->Jn_tunnel, 0.25);
    totale_ifrdcbijdrage(*cv);
    EXPECT_EQ(cv->ifrec.Q_if[0], 0.0);
    EXPECT_EQ(cv->Jn_tunnel[10], 0.25);
    cp->number_of_layers = 3;

    // A single acceptor at interface 0 with tunnelling, and a neutral defect at interface 1.
    cp->number_of_ifr = {1, 1};
    auto& a = cp->ifr[0][0];
    a.type = DEFECTTYPE_ACCEPTOR;
    a.N = 2.0;
    a.tunnelingToTrap = 1;
    a.energy.distribution = ENERGYDISTR_SINGLE;
    a.energy.Et = 0.6;
    a.energy.energyReference = 7;
    auto& b = cp->ifr[1][0];
    b.type = DEFECTTYPE_NEUTRAL;
    b.N = 1.0;
    b.energy.distribution = ENERGYDISTR_SINGLE;
    b.energy.Et = 0.5;
    b.energy.energyReference = 7;
    cv->ifrdata[0][0].assign(1, IFRecData{});
    for (int i = 0; i < kPoints; ++i) cv->u[i] = 2.0;  // injection of electrons
    std::ranges::fill(cv->Jn_tunnel, 0.0);
    totale_ifrdcbijdrage(*cv);

    EXPECT_LT(cv->ifrec.Q_if[0], 0.0);
    EXPECT_EQ(cv->ifrec.Q_if[1], 0.0);  // neutral: recombines, holds no charge
    EXPECT_NE(cv->ifrec.Rn_left[1], 0.0);
    const IFRecData& stored = cv->ifrdata[0][0][0];
    EXPECT_NEAR(cv->ifrec.Q_if[0], -1.602e-19 * stored.f_t * 2.0, 1e-30);
    EXPECT_NEAR(stored.f_t + stored.een_min_f_t, 1.0, 1e-14);
    // The trap-assisted currents reach the solution's tunnel currents.
    EXPECT_NE(cv->ifrec.jn_trap[10], 0.0);
    EXPECT_EQ(cv->Jn_tunnel[10], cv->ifrec.jn_trap[10]);

    // A distributed defect with one energy point adds nothing, but stores its occupation.
    cp->number_of_ifr = {0, 1};
    b.energy.distribution = ENERGYDISTR_UNIFORM;
    b.energy.Ekar = 0.2;
    cp->defectdiscretisations = 1;
    cv->ifrdata[1][0].assign(1, IFRecData{});
    totale_ifrdcbijdrage(*cv);
    EXPECT_EQ(cv->ifrec.Rn_left[1], 0.0);
    EXPECT_GT(cv->ifrdata[1][0][0].f_t, 0.0);
}

TEST_F(InterfaceFixture, DistributedDefectIsIntegratedOverItsGrid) {
    // Five points of a uniform distribution 0.2 eV wide: the integral of the density per eV
    // over the grid. With a tiny width every point is alike, so the integral is 0.2 eV times
    // the terms of one point.
    cp->number_of_ifr = {1};
    auto& d = cp->ifr[0][0];
    d.type = DEFECTTYPE_DONOR;
    d.N = 3.0;
    d.energy.distribution = ENERGYDISTR_SINGLE;
    d.energy.Et = 0.6;
    d.energy.energyReference = 7;
    for (int i = 0; i < kPoints; ++i) cv->v[i] = 1.0;
    auto single = std::make_unique<IFRDCTerms>();
    ifrdcbijdrage_distributie(*cv, d, *single);

    d.energy.distribution = ENERGYDISTR_UNIFORM;
    d.energy.Ekar = 0.2;
    cp->defectdiscretisations = 5;
    auto spread = std::make_unique<IFRDCTerms>();
    ifrdcbijdrage_distributie(*cv, d, *spread);
    // The grid runs from 0.5 to 0.7 eV: compare with the trapezoidal sum of single points.
    auto expected = std::make_unique<IFRDCTerms>();
    const double energies[5] = {0.5, 0.55, 0.6, 0.65, 0.7};
    const double weights[5] = {0.025, 0.05, 0.05, 0.05, 0.025};
    for (int e = 0; e < 5; ++e) {
        InterfaceRecombinationParameters one = d;
        one.energy.distribution = ENERGYDISTR_SINGLE;
        one.energy.Et = energies[e];
        auto t = std::make_unique<IFRDCTerms>();
        ifrdcbijdrage_distributie(*cv, one, *t);
        maal_ifrdcbijdrage(weights[e], *t, *t, 3, kPoints);
        tel_ifrdcbijdragen_op(*expected, *t, *expected, 3, kPoints);
    }
    EXPECT_NEAR(spread->Q_if[0], expected->Q_if[0], 1e-12 * std::fabs(expected->Q_if[0]));
    EXPECT_NEAR(spread->Rp_right_tot[0], expected->Rp_right_tot[0],
                1e-12 * std::fabs(expected->Rp_right_tot[0]));
    EXPECT_GT(single->Q_if[0], 0.0);
}

// The trap-assisted currents go into the tunnel current of every interval, several intervals at a
// time and the last ones alone; the tunnel currents are no longer known to be clear as soon as
// one of them is not zero, wherever it is.
TEST(TrapTunnelCurrents, AreAddedOnEveryIntervalAndMarkTheCurrentsOnlyWhenPresent) {
    constexpr int kPoints = 11;  // ten intervals: groups of four and two left over
    struct Case {
        const char* name;
        int interval;  // the one interval with a current, or -1
    };
    constexpr Case kCases[] = {{"none", -1}, {"in the first group", 2}, {"in the second group", 7},
                               {"among the last", 9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto cv = std::make_unique<CalculationVariables>();
        SizeMesh(cv->mesh, kPoints);
        SizeToMesh(*cv);
        cv->tunnel_clear_points = kPoints;
        for (int k = 0; k < kPoints - 1; ++k) {
            cv->Jn_tunnel[k] = 0.5 * k;
            cv->Jp_tunnel[k] = -0.25 * k;
        }
        if (c.interval >= 0) {
            cv->ifrec.jn_trap[c.interval] = 3.0;
            cv->ifrec.jp_trap[c.interval] = -1.0;
        }
        AddTrapTunnelCurrents(*cv);
        for (int k = 0; k < kPoints - 1; ++k) {
            EXPECT_EQ(cv->Jn_tunnel[k], 0.5 * k + (k == c.interval ? 3.0 : 0.0)) << k;
            EXPECT_EQ(cv->Jp_tunnel[k], -0.25 * k + (k == c.interval ? -1.0 : 0.0)) << k;
        }
        EXPECT_EQ(cv->tunnel_clear_points, c.interval >= 0 ? 0 : kPoints);
    }
}

}  // namespace
