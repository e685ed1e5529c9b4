// Bulk recombination of a whole (hand-made) solved state: totals, copies, layer bounds,
// energy integration and the Jacobian of the totals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "model/defects.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_point.h"

namespace {

// Two layers of 10 points each; interface 0 is the double point 9/10.
struct BulkFixture : ::testing::Test {
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    static constexpr int kPoints = 20;

    void SetUp() override {
        cv->cp = cp.get();
        cp->number_of_layers = 2;
        cp->defectdiscretisations = 5;
        SizeMesh(cv->mesh, kPoints);
        SizeToMesh(*cv);
        cv->mesh.n_layers = 2;
        cv->mesh.first_point = {0, 10};
        cv->mesh.last_point = {9, 19};
        cv->mesh.layer_points = {10, 10};
        cv->u0 = 2.0;
        cv->v0 = 0.5;
        for (int i = 0; i < kPoints; ++i) {
            cv->mat.n_coef_x[i] = i < 10 ? 1e-3 : 4e-2;
            cv->mat.p_coef_x[i] = i < 10 ? 2e-3 : 1e-4;
            setPsi(i, 0.3 * i - 2.0);
        }
    }
    void setPsi(int i, double psi) {
        cv->psi[i] = psi;
        cv->exp_psi[i] = std::exp(psi);
        cv->exp_min_psi[i] = std::exp(-psi);
    }
    void inject() {
        for (int i = 0; i < kPoints; ++i) {
            cv->u[i] = 0.5 + 0.1 * i;
            cv->v[i] = 1.5 - 0.05 * i;
        }
    }

    // A defect of `levels` levels in `layer` with `energies` identical energy points. Emission
    // obeys detailed balance with the degeneracy factors (n - j)/(j + 1).
    int addDefect(int layer, int levels, int aard, double Nt, int distribution, int energies) {
        const int d = cp->srhteller[layer]++;
        for (int k = 0; k < levels; ++k) {
            auto& par = cp->srh[layer][d][k];
            par.numberOfLevels = levels;
            par.aard = k == 0 ? aard : 0;
            par.energy.distribution = distribution;
            const double g = double(levels - k) / double(k + 1);
            const double n1 = 1e-4 * std::pow(30.0, k);
            auto& records = cv->rdata[layer][d][k];
            records.assign(energies, RecData{});
            for (RecData& r : records) {
                r.layer = layer;
                r.defect = d;
                r.aard = par.aard;
                r.n_levels = levels;
                for (PointValues* a : {&r.Nt, &r.c_n, &r.c_p, &r.e_n, &r.e_p}) a->assign(kPoints, 0.0);
                for (int i = cv->mesh.first_point[layer]; i <= cv->mesh.last_point[layer]; ++i) {
                    r.Nt[i] = Nt;
                    r.c_n[i] = 1.0 + 0.3 * k;
                    r.c_p[i] = 0.5 + k;
                    r.e_n[i] = r.c_n[i] * n1 / g;
                    r.e_p[i] = r.c_p[i] * g * cv->mat.n_coef_x[i] * cv->mat.p_coef_x[i] / n1;
                }
                r.f_t.assign(10, 0.5);
                r.een_min_f_t.assign(10, 0.5);
                r.g_n_max.assign(10, 0.0);
                r.g_p_max.assign(10, 0.0);
            }
        }
        for (int m = 0; m < energies; ++m) cp->srh_energy_axis[layer][d][0].dE[m] = 0.05;
        return d;
    }
    void addBandToBand() {
        for (int i = 0; i < kPoints; ++i) {
            cv->mat.K_rad_x[i] = 2.0;
            cv->mat.c_n_auger_x[i] = 0.1;
            cv->mat.c_p_auger_x[i] = 0.3;
        }
    }
};

TEST_F(BulkFixture, EquilibriumRecombinesNothing) {
    cv->u0 = 2.0;
    cv->v0 = 0.5;  // u = v = 0: (u + u0)(v + v0) = 1
    addDefect(0, 1, DEFLEVTYPE_0_MIN, 3.0, ENERGYDISTR_SINGLE, 1);
    addDefect(1, 2, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_SINGLE, 1);
    addDefect(1, 4, DEFLEVTYPE_2PLUS_PLUS, 0.5, ENERGYDISTR_GAUSS, 5);
    addBandToBand();
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    for (int i = 0; i < kPoints; ++i) {
        EXPECT_EQ(cv->rec_total.R[i], 0.0) << i;
        EXPECT_GT(cv->rec_total.R_u[i], 0.0) << i;
    }
}

TEST_F(BulkFixture, TotalIsTheSumOfItsCopies) {
    inject();
    addDefect(0, 1, DEFLEVTYPE_0_MIN, 3.0, ENERGYDISTR_SINGLE, 1);
    addDefect(1, 1, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_SINGLE, 1);
    addBandToBand();
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    for (int i = 0; i < kPoints; ++i) {
        const double n = cv->mat.n_coef_x[i] * cv->exp_psi[i] * (cv->u[i] + cv->u0);
        const double p = cv->mat.p_coef_x[i] * cv->exp_min_psi[i] * (cv->v[i] + cv->v0);
        const double excess = n * p - cv->mat.n_coef_x[i] * cv->mat.p_coef_x[i];
        EXPECT_NEAR(cv->rec_rad.R[i], 2.0 * excess, 1e-12 * std::fabs(2.0 * excess));
        EXPECT_NEAR(cv->rec_auger.R[i], (0.1 * n + 0.3 * p) * excess, 1e-12 * std::fabs(excess));
        EXPECT_DOUBLE_EQ(cv->rec_total.R[i],
                         cv->rec_srh.R[i] + cv->rec_rad.R[i] + cv->rec_auger.R[i]);
        EXPECT_DOUBLE_EQ(cv->rec_total.Q[i], cv->rec_srh.Q[i]);
        EXPECT_GT(cv->rec_srh.R[i], 0.0);
    }
    // Layer 0 holds an acceptor (charge <= 0), layer 1 a donor (charge >= 0).
    EXPECT_LT(cv->rec_srh.Q[3], 0.0);
    EXPECT_GT(cv->rec_srh.Q[15], 0.0);
}

TEST_F(BulkFixture, OneDefectWritesOnlyItsLayerAndStoresOccupations) {
    inject();
    const int d = addDefect(1, 2, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_SINGLE, 1);
    auto terms = std::make_unique<RecDCTerms>();
    terms->R.fill(-5.0);
    terms->Q_v.fill(-5.0);
    rdcbijdrage_een_niveau_multilevel(*cv, 1, d, 0, *terms);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(terms->R[i], -5.0);
        EXPECT_EQ(terms->Q_v[i], -5.0);
    }
    EXPECT_EQ(terms->R[20], -5.0);
    for (int i = 10; i < 20; ++i) EXPECT_NE(terms->R[i], -5.0);
    // Amphoteric: states +, 0, -; every state once, through the two levels.
    const RecData& l0 = cv->rdata[1][d][0][0];
    const RecData& l1 = cv->rdata[1][d][1][0];
    for (int j = 0; j < 10; ++j) {
        EXPECT_DOUBLE_EQ(l0.f_t[j], l1.een_min_f_t[j]);
        EXPECT_NEAR(l0.een_min_f_t[j] + l0.f_t[j] + l1.f_t[j], 1.0, 1e-14);
        const int i = 10 + j;
        EXPECT_NEAR(terms->Q[i], 1.0 * (l0.een_min_f_t[j] - l1.f_t[j]), 1e-14);
    }
}

TEST_F(BulkFixture, EnergyIntegralIsTheTrapezoidalRule) {
    inject();
    const int single = addDefect(0, 2, DEFLEVTYPE_PLUS_0, 2.0, ENERGYDISTR_SINGLE, 1);
    const int spread = addDefect(0, 2, DEFLEVTYPE_PLUS_0, 2.0, ENERGYDISTR_UNIFORM, 5);
    auto one = std::make_unique<RecDCTerms>();
    auto integral = std::make_unique<RecDCTerms>();
    rdcbijdrage_distributie_multilevel(*cv, 0, single, cp->srh_energy_axis[0][single][0], 0, *one);
    rdcbijdrage_distributie_multilevel(*cv, 0, spread, cp->srh_energy_axis[0][spread][0], 1,
                                       *integral);
    // Five identical energy points, spacing 0.05: the integral spans 0.2 eV.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(integral->R[i], 0.2 * one->R[i], 1e-13 * std::fabs(one->R[i]));
        EXPECT_NEAR(integral->Q_psi[i], 0.2 * one->Q_psi[i], 1e-13 * std::fabs(one->Q_psi[i]));
    }
    // A single energy point of a distributed defect has no interval to integrate over.
    cp->defectdiscretisations = 1;
    auto none = std::make_unique<RecDCTerms>();
    cv->rdata[0][spread][0][0].f_t.assign(10, 0.5);
    rdcbijdrage_distributie_multilevel(*cv, 0, spread, cp->srh_energy_axis[0][spread][0], 1, *none);
    EXPECT_EQ(none->R[4], 0.0);
    EXPECT_NE(cv->rdata[0][spread][0][0].f_t[4], 0.5);  // its occupation is still stored
}

TEST_F(BulkFixture, EnergyPointWithoutDataTakesTheValueOfTheLastBuiltOne) {
    inject();
    const int single = addDefect(0, 2, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_SINGLE, 1);
    const int spread = addDefect(0, 2, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_GAUSS, 5);
    // Energy point m holds a density m + 1; the second level is built for three points only.
    for (int m = 0; m < 5; ++m) std::ranges::fill(cv->rdata[0][spread][0][m].Nt, m + 1.0);
    cv->rdata[0][spread][1].resize(3);
    auto one = std::make_unique<RecDCTerms>();
    auto integral = std::make_unique<RecDCTerms>();
    rdcbijdrage_distributie_multilevel(*cv, 0, single, cp->srh_energy_axis[0][single][0], 0, *one);
    rdcbijdrage_distributie_multilevel(*cv, 0, spread, cp->srh_energy_axis[0][spread][0], 1,
                                       *integral);
    // Terms are proportional to the density; points 3 and 4 repeat point 2 (density 3):
    // 0.025 * 1 + 0.05 * 2 + 0.05 * 3 + (0.05 + 0.025) * 3 = 0.5.
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(integral->R[i], 0.5 * one->R[i], 1e-13 * std::fabs(one->R[i])) << i;
        EXPECT_NEAR(integral->Q[i], 0.5 * one->Q[i], 1e-13 * std::fabs(one->Q[i])) << i;
        EXPECT_NEAR(integral->R_v[i], 0.5 * one->R_v[i], 1e-13 * std::fabs(one->R_v[i])) << i;
    }
    EXPECT_EQ(integral->R[10], 0.0);  // nothing outside the defect's layer
}

TEST_F(BulkFixture, DefectsOfOneLayerAddUpInTheTotal) {
    inject();
    const int a = addDefect(1, 1, DEFLEVTYPE_0_MIN, 2.0, ENERGYDISTR_SINGLE, 1);
    const int b = addDefect(1, 3, DEFLEVTYPE_2PLUS_PLUS, 0.5, ENERGYDISTR_GAUSS, 5);
    const int c = addDefect(0, 1, DEFLEVTYPE_PLUS_0, 1.0, ENERGYDISTR_UNIFORM, 4);
    auto sum = std::make_unique<RecDCTerms>();
    struct Part {
        int layer, defect, distributed;
    };
    for (const Part& p : {Part{1, a, 0}, Part{1, b, 1}, Part{0, c, 1}}) {
        auto part = std::make_unique<RecDCTerms>();
        const int l = p.layer, d = p.defect, distributed = p.distributed;
        rdcbijdrage_distributie_multilevel(*cv, l, d, cp->srh_energy_axis[l][d][0], distributed,
                                           *part);
        tel_dc_termen_op(*sum, *part, *sum, kPoints);
    }
    // Stale values from an earlier state must not survive anywhere.
    cv->rec_total.R.fill(7.0);
    cv->rec_srh.Q_u.fill(7.0);
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    for (int i = 0; i < kPoints; ++i) {
        EXPECT_NEAR(cv->rec_srh.R[i], sum->R[i], 1e-13 * std::fabs(sum->R[i])) << i;
        EXPECT_NEAR(cv->rec_srh.Q[i], sum->Q[i], 1e-13 * std::fabs(sum->Q[i])) << i;
        EXPECT_NEAR(cv->rec_srh.Q_u[i], sum->Q_u[i], 1e-13 * std::fabs(sum->Q_u[i])) << i;
        EXPECT_EQ(cv->rec_total.R[i], cv->rec_srh.R[i]);  // no band-to-band terms here
        EXPECT_NE(sum->R[i], 0.0);
    }
}

TEST_F(BulkFixture, PointsOutsideEveryLayerStayEmpty) {
    // Layer 1 ends two points before the end of the mesh.
    cv->mesh.last_point[1] = 17;
    inject();
    addDefect(1, 1, DEFLEVTYPE_0_MIN, 2.0, ENERGYDISTR_SINGLE, 1);
    addBandToBand();
    for (RecDCTerms* t : {&cv->rec_total, &cv->rec_srh, &cv->rec_rad, &cv->rec_auger}) {
        t->R.fill(-3.0);
        t->Q_v.fill(-3.0);
    }
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    for (const RecDCTerms* t : {&cv->rec_total, &cv->rec_srh, &cv->rec_rad, &cv->rec_auger})
        for (int i : {18, 19}) {
            EXPECT_EQ(t->R[i], 0.0) << i;
            EXPECT_EQ(t->Q_v[i], 0.0) << i;
        }
    EXPECT_NE(cv->rec_rad.R[17], 0.0);
    EXPECT_NE(cv->rec_auger.R[5], 0.0);
    EXPECT_EQ(cv->rec_srh.R[5], 0.0);  // no defect in layer 0
}

// The total is formed the same, bit for bit (signed zeros included), whatever its arrays held
// before: over the layers of a tiled mesh, where a layer's first contribution is stored, and
// over layer ranges that share a point, where the total is cleared and added to.
TEST_F(BulkFixture, TotalDoesNotDependOnWhatTheRecordHeldBefore) {
    struct Case {
        const char* name;
        int secondLayerFirst;
    };
    for (const Case& c : {Case{"tiled", 10}, Case{"shared point", 9}}) {
        SCOPED_TRACE(c.name);
        cp = std::make_unique<CalculationParameters>();
        cv = std::make_unique<CalculationVariables>();
        SetUp();
        cv->mesh.first_point[1] = c.secondLayerFirst;
        inject();
        // Layer 0 has no defect. Layer 1 has one without data (it adds nothing), then a single
        // level and a band.
        const int empty = addDefect(1, 1, DEFLEVTYPE_0_MIN, 1.0, ENERGYDISTR_SINGLE, 1);
        cv->rdata[1][empty][0].clear();
        addDefect(1, 1, DEFLEVTYPE_0_MIN, 2.0, ENERGYDISTR_SINGLE, 1);
        addDefect(1, 2, DEFLEVTYPE_PLUS_0, 0.5, ENERGYDISTR_GAUSS, 5);
        addBandToBand();
        const auto each = [](RecDCTerms& t, double value) {
            for (auto* a : {&t.Q, &t.Q_psi, &t.Q_u, &t.Q_v, &t.R, &t.R_psi, &t.R_u, &t.R_v})
                a->fill(value);
        };
        for (RecDCTerms* t : {&cv->rec_total, &cv->rec_srh, &cv->rec_rad, &cv->rec_auger}) each(*t, 0.0);
        ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
        const auto fromZero = std::make_unique<RecDCTerms>(cv->rec_total);
        const auto srhFromZero = std::make_unique<RecDCTerms>(cv->rec_srh);
        for (RecDCTerms* t : {&cv->rec_total, &cv->rec_srh, &cv->rec_rad, &cv->rec_auger})
            each(*t, std::nan(""));
        ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
        using Field = RecDCTerms::PointArray RecDCTerms::*;
        for (Field f : {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v,
                        &RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v})
            for (int i = 0; i < kPoints; ++i) {
                ASSERT_EQ(std::memcmp(&(cv->rec_total.*f)[i], &((*fromZero).*f)[i], sizeof(double)), 0)
                    << i << " " << (cv->rec_total.*f)[i];
                ASSERT_EQ(std::memcmp(&(cv->rec_srh.*f)[i], &((*srhFromZero).*f)[i], sizeof(double)), 0)
                    << i;
            }
        EXPECT_EQ(cv->rec_srh.R[3], 0.0);
        EXPECT_NE(cv->rec_srh.R[15], 0.0);
    }
}

TEST_F(BulkFixture, EveryPointOfASingleLevelMatchesThePointModel) {
    // An odd number of points in the layer, and one point so strongly n-type that the carrier
    // products leave the plain range and the chain of states takes over there.
    cv->mesh.last_point[0] = 8;
    inject();
    setPsi(4, 660.0);
    setPsi(7, -660.0);
    for (int aard : {DEFLEVTYPE_0_MIN, DEFLEVTYPE_PLUS_0}) {
        const int d = addDefect(0, 1, aard, 2.5, ENERGYDISTR_SINGLE, 1);
        RecData& r = cv->rdata[0][d][0][0];
        for (int j = 0; j < 10; ++j) r.g_n_max[j] = 0.01 * j;  // some light at some points
        r.g_p_max.resize(5);                                    // and none beyond its array
        auto terms = std::make_unique<RecDCTerms>();
        terms->R.fill(-9.0);
        rdcbijdrage_een_niveau_multilevel(*cv, 0, d, 0, *terms);
        bool charged = false;
        const int q0 = UpperChargeOfLevelType(aard, charged);
        for (int i = 0; i <= 8; ++i) {
            CarrierPoint c;
            c.Fn = cv->mat.n_coef_x[i];
            c.Fp = cv->mat.p_coef_x[i];
            c.expPsi = cv->exp_psi[i];
            c.expMinPsi = cv->exp_min_psi[i];
            c.u = cv->u[i];
            c.v = cv->v[i];
            c.u0 = cv->u0;
            c.v0 = cv->v0;
            const LevelRates rates{r.c_n[i], r.c_p[i], r.e_n[i], r.e_p[i], 0.01 * i,
                                   i < 5 ? r.g_p_max[i] : 0.0};
            const auto expected = MultilevelPoint(1, &rates, r.Nt[i], charged, q0, c);
            ASSERT_TRUE(expected.active);
            PointTerms t;
            double f, fbar;
            EXPECT_EQ(SingleLevelClosedForm(rates, r.Nt[i], charged, q0, c, t, f, fbar),
                      i != 4 && i != 7)
                << i;
            EXPECT_DOUBLE_EQ(terms->R[i], expected.terms.R) << i;
            EXPECT_DOUBLE_EQ(terms->R_u[i], expected.terms.R_u) << i;
            EXPECT_DOUBLE_EQ(terms->R_v[i], expected.terms.R_v) << i;
            EXPECT_DOUBLE_EQ(terms->R_psi[i], expected.terms.R_psi) << i;
            EXPECT_DOUBLE_EQ(terms->Q[i], expected.terms.Q) << i;
            EXPECT_DOUBLE_EQ(terms->Q_psi[i], expected.terms.Q_psi) << i;
            EXPECT_DOUBLE_EQ(terms->Q_u[i], expected.terms.Q_u) << i;
            EXPECT_DOUBLE_EQ(terms->Q_v[i], expected.terms.Q_v) << i;
            EXPECT_DOUBLE_EQ(r.f_t[i], expected.occupation[1]) << i;
            EXPECT_DOUBLE_EQ(r.een_min_f_t[i], expected.occupation[0]) << i;
        }
        EXPECT_EQ(terms->R[9], -9.0);  // outside the layer
        // The extreme points are settled: nearly all electrons at 4, nearly all holes at 7.
        EXPECT_NEAR(r.f_t[4], 1.0, 1e-12);
        EXPECT_NEAR(r.een_min_f_t[7], 1.0, 1e-12);
    }
}

TEST_F(BulkFixture, TotalJacobianMatchesCentralDifferences) {
    inject();
    addDefect(0, 3, DEFLEVTYPE_2PLUS_PLUS, 3.0, ENERGYDISTR_GAUSS, 5);
    addDefect(1, 1, DEFLEVTYPE_0_MIN, 1.0, ENERGYDISTR_SINGLE, 1);
    addBandToBand();
    totale_rdcbijdrage_multilevel(*cv);
    const RecDCTerms base = cv->rec_total;
    for (int i : {0, 4, 9, 10, 15, 19}) {
        for (int var = 0; var < 3; ++var) {
            const double h = 1e-6;
            auto eval = [&](double delta) {
                if (var == 0) setPsi(i, cv->psi[i] + delta);
                if (var == 1) cv->u[i] += delta;
                if (var == 2) cv->v[i] += delta;
                totale_rdcbijdrage_multilevel(*cv);
                const std::pair<double, double> out{cv->rec_total.R[i], cv->rec_total.Q[i]};
                if (var == 0) setPsi(i, cv->psi[i] - delta);
                if (var == 1) cv->u[i] -= delta;
                if (var == 2) cv->v[i] -= delta;
                return out;
            };
            const auto up = eval(h), dn = eval(-h);
            const double dR[3] = {base.R_psi[i], base.R_u[i], base.R_v[i]};
            const double dQ[3] = {base.Q_psi[i], base.Q_u[i], base.Q_v[i]};
            const double fdR = (up.first - dn.first) / (2 * h);
            const double fdQ = (up.second - dn.second) / (2 * h);
            EXPECT_NEAR(dR[var], fdR, 1e-6 * (std::fabs(fdR) + std::fabs(base.R[i]) + 1e-12))
                << "point " << i << " var " << var;
            EXPECT_NEAR(dQ[var], fdQ, 1e-6 * (std::fabs(fdQ) + std::fabs(base.Q[i]) + 1e-12))
                << "point " << i << " var " << var;
        }
    }
}

}  // namespace

// Band-to-band records that are known to be cleared are not cleared again: the totals must come out
// the same, bit for bit, as when they are formed in full, and records that once held a mechanism
// must be cleared once it is gone again.
TEST_F(BulkFixture, BandToBandRecordsFollowTheMechanismsOnAndOff) {
    inject();
    addDefect(0, 1, DEFLEVTYPE_0_MIN, 2.0, ENERGYDISTR_SINGLE, 1);
    addDefect(1, 2, DEFLEVTYPE_PLUS_0, 0.5, ENERGYDISTR_GAUSS, 5);
    using Field = RecDCTerms::PointArray RecDCTerms::*;
    const Field fields[] = {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v,
                            &RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v};
    const auto same = [&](const RecDCTerms& a, const RecDCTerms& b) {
        for (Field f : fields)
            if (std::memcmp((a.*f).data(), (b.*f).data(), kPoints * sizeof(double)) != 0) return false;
        return true;
    };
    const auto allZero = [&](const RecDCTerms& t) {
        for (Field f : fields)
            for (int i = 0; i < kPoints; ++i)
                if (std::memcmp(&(t.*f)[i], "\0\0\0\0\0\0\0\0", sizeof(double)) != 0) return false;
        return true;
    };
    // In full: the first evaluation knows nothing of the records.
    cv->band_to_band_clear_points = 0;
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    const auto full = std::make_unique<RecDCTerms>(cv->rec_total);
    const auto fullSrh = std::make_unique<RecDCTerms>(cv->rec_srh);
    EXPECT_EQ(cv->band_to_band_clear_points, kPoints);
    // Known clear: the same totals.
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    EXPECT_TRUE(same(cv->rec_total, *full));
    EXPECT_TRUE(same(cv->rec_srh, *fullSrh));
    EXPECT_TRUE(allZero(cv->rec_rad) && allZero(cv->rec_auger));
    // A radiative layer: the record is formed and no longer known clear.
    cv->mat.K_rad_x[12] = 2.0;
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    EXPECT_NE(cv->rec_rad.R[12], 0.0);
    EXPECT_EQ(cv->band_to_band_clear_points, 0);
    // Gone again: cleared, and the totals are those without it.
    cv->mat.K_rad_x[12] = 0.0;
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    EXPECT_TRUE(allZero(cv->rec_rad) && allZero(cv->rec_auger));
    EXPECT_TRUE(same(cv->rec_total, *full));
    // A mesh with more points than are known clear is formed in full.
    cv->band_to_band_clear_points = kPoints - 1;
    cv->rec_rad.R[kPoints - 1] = 5.0;
    ASSERT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
    EXPECT_TRUE(allZero(cv->rec_rad));
}
