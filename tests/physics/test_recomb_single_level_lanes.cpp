// The bulk recombination over the points of a layer forms every point with the one per-point
// kernel, in a plain loop; the loop must give every point exactly the bits the point model gives
// it alone: layers of many lengths, points where the closed form declines (the chain takes them,
// or nothing does), optical emission arrays shorter than their layer, charged and neutral levels,
// and all three ways the layer loop hands on its terms (stored, added with a weight, evaluated for
// the occupations alone); and over many random carrier states. The radiative and Auger terms
// likewise, with points that have no coefficient among those that have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/defects.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_point.h"

namespace {

// Layers of 1, 2, 3, 5, 6, 7 and 12 points: lone points and layers of every length a vectorised
// loop could split into groups and a remainder.
constexpr int kLayerPoints[] = {1, 2, 3, 5, 6, 7, 12};
constexpr int kLayers = sizeof(kLayerPoints) / sizeof(kLayerPoints[0]);

enum class Decline { None, NoCapture, HugeN, HugeP };

struct Device {
    std::unique_ptr<CalculationParameters> cp = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    int points = 0;
    std::vector<Decline> decline;  // per mesh point
    bool lightEverywhere = false;

    // lightEverywhere: the optical emission arrays reach every point of their layer (otherwise they
    // end before it does).
    explicit Device(bool lightEverywhere = false) : lightEverywhere(lightEverywhere) {
        cv->cp = cp.get();
        cp->number_of_layers = kLayers;
        cp->defectdiscretisations = 3;
        cv->mesh.n_layers = kLayers;
        for (int l = 0; l < kLayers; ++l) {
            cv->mesh.first_point[l] = points;
            points += kLayerPoints[l];
            cv->mesh.last_point[l] = points - 1;
            cv->mesh.layer_points[l] = kLayerPoints[l];
        }
        SizeMesh(cv->mesh, points);
        SizeToMesh(*cv);
        decline.assign(points, Decline::None);
        // Inside groups of four of the 12-point layer (from point 24) and of the 7-point layer
        // (from 17), and the lone last point of the 5-point layer (6..10).
        decline[25] = Decline::HugeN;
        decline[30] = Decline::NoCapture;
        decline[32] = Decline::HugeP;
        decline[35] = Decline::NoCapture;
        decline[19] = Decline::HugeN;
        decline[10] = Decline::NoCapture;
        cv->u0 = 2.0;
        cv->v0 = 0.5;
        for (int i = 0; i < points; ++i) {
            const int l = layerOf(i);
            cv->mat.n_coef_x[i] = 1e-3 * (1 + l);
            cv->mat.p_coef_x[i] = 2e-3 / (1 + l);
            double psi = 0.2 * i - 3.0;
            if (decline[i] == Decline::HugeN) psi = 660.0;
            if (decline[i] == Decline::HugeP) psi = -660.0;
            cv->psi[i] = psi;
            cv->exp_psi[i] = std::exp(psi);
            cv->exp_min_psi[i] = std::exp(-psi);
            cv->u[i] = 0.3 + 0.07 * i;
            cv->v[i] = 1.1 - 0.03 * i;
            // Band-to-band coefficients on some points only, so that groups mix points with
            // and without them (and some groups have none at all).
            cv->mat.K_rad_x[i] = i % 3 == 0 ? 0.7 + 0.01 * i : 0.0;
            cv->mat.c_n_auger_x[i] = i % 4 == 1 ? 0.05 * (1 + i) : 0.0;
            cv->mat.c_p_auger_x[i] = i % 5 == 2 || i % 4 == 1 ? 0.02 * (1 + i) : 0.0;
        }
        // In each layer a level at one energy and a distributed one whose last energy point
        // has no weight; charged either way, or neutral.
        constexpr int kTypes[] = {DEFLEVTYPE_0_MIN, DEFLEVTYPE_PLUS_0, DEFLEVTYPE_NEUTRAL,
                                  DEFLEVTYPE_2PLUS_PLUS};
        for (int l = 0; l < kLayers; ++l) {
            addDefect(l, kTypes[l % 4], ENERGYDISTR_SINGLE, 1);
            addDefect(l, kTypes[(l + 1) % 4], ENERGYDISTR_GAUSS, 3);
        }
    }

    int layerOf(int i) const {
        int l = 0;
        while (i > cv->mesh.last_point[l]) ++l;
        return l;
    }

    void addDefect(int layer, int aard, int distribution, int energies) {
        const int d = cp->srhteller[layer]++;
        auto& par = cp->srh[layer][d][0];
        par.numberOfLevels = 1;
        par.aard = aard;
        par.energy.distribution = distribution;
        const int n = kLayerPoints[layer];
        auto& records = cv->rdata[layer][d][0];
        records.assign(energies, RecData{});
        for (int m = 0; m < energies; ++m) {
            RecData& r = records[m];
            r.layer = layer;
            r.defect = d;
            r.aard = aard;
            r.n_levels = 1;
            for (PointValues* a : {&r.Nt, &r.c_n, &r.c_p, &r.e_n, &r.e_p}) a->assign(cv->mesh.n_points, 0.0);
            const double n1 = 1e-4 * std::pow(40.0, m + d);  // relative to the intrinsic density
            for (int i = cv->mesh.first_point[layer]; i <= cv->mesh.last_point[layer]; ++i) {
                r.Nt[i] = 2.0 + 0.1 * i + m;
                r.c_n[i] = decline[i] == Decline::NoCapture ? 0.0 : 1.0 + 0.1 * i;
                r.c_p[i] = decline[i] == Decline::NoCapture ? 0.0 : 0.5 + 0.05 * i + d;
                const double ni = std::sqrt(cv->mat.n_coef_x[i] * cv->mat.p_coef_x[i]);
                r.e_n[i] = (1.0 + 0.1 * i) * n1 * ni;
                r.e_p[i] = (0.5 + 0.05 * i + d) * ni / n1;
            }
            // The occupations start from a mark that a point which takes no part keeps.
            r.f_t.assign(n, 0.125);
            r.een_min_f_t.assign(n, 0.875);
            // Light on the first points only: the arrays end before the layer does.
            r.g_n_max.resize(lightEverywhere ? n : std::max(n - 2, 0));
            r.g_p_max.resize(lightEverywhere ? n : n / 2);
            for (int j = 0; j < static_cast<int>(r.g_n_max.size()); ++j) r.g_n_max[j] = 0.01 * (j + 1);
            for (int j = 0; j < static_cast<int>(r.g_p_max.size()); ++j) r.g_p_max[j] = 0.02 * (j + 1);
        }
        cp->srh_energy_axis[layer][d][0].dE[0] = 0.04;
        cp->srh_energy_axis[layer][d][0].dE[1] = 0.0;  // the last point weighs nothing
    }

    CarrierPoint carriers(int i) const {
        CarrierPoint c;
        c.Fn = cv->mat.n_coef_x[i];
        c.Fp = cv->mat.p_coef_x[i];
        c.expPsi = cv->exp_psi[i];
        c.expMinPsi = cv->exp_min_psi[i];
        c.u = cv->u[i];
        c.v = cv->v[i];
        c.u0 = cv->u0;
        c.v0 = cv->v0;
        return c;
    }

    // Every output of the bulk routines: the totals and their SRH copy, the stored terms of every
    // energy point of every defect, and the occupations those leave behind.
    std::vector<double> evaluateAll() {
        std::vector<double> out;
        const auto append = [&](const double* x, int count) { out.insert(out.end(), x, x + count); };
        const auto appendTerms = [&](const RecDCTerms& t) {
            for (const auto* a : {&t.Q, &t.Q_psi, &t.Q_u, &t.Q_v, &t.R, &t.R_psi, &t.R_u, &t.R_v})
                append(a->data(), points);
        };
        EXPECT_EQ(totale_rdcbijdrage_multilevel(*cv), 1);
        appendTerms(cv->rec_total);
        appendTerms(cv->rec_srh);
        auto stored = std::make_unique<RecDCTerms>();
        for (int l = 0; l < kLayers; ++l)
            for (int d = 0; d < cp->srhteller[l]; ++d)
                for (int m = 0; m < static_cast<int>(cv->rdata[l][d][0].size()); ++m) {
                    rdcbijdrage_een_niveau_multilevel(*cv, l, d, m, *stored);
                    appendTerms(*stored);
                }
        for (int l = 0; l < kLayers; ++l)
            for (int d = 0; d < cp->srhteller[l]; ++d)
                for (const RecData& r : cv->rdata[l][d][0]) {
                    append(r.f_t.data(), static_cast<int>(r.f_t.size()));
                    append(r.een_min_f_t.data(), static_cast<int>(r.een_min_f_t.size()));
                }
        return out;
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every energy point of every defect, stored by the layer loop, against the point model at each
// point on its own, bit for bit. With `knownDeclines` the device holds the points marked where
// the closed form must decline; otherwise only that it declines somewhere is not asked.
int expectThePointModelAtEveryPoint(Device& dev, bool knownDeclines = true) {
    auto stored = std::make_unique<RecDCTerms>();
    int declined = 0;
    for (int l = 0; l < kLayers; ++l)
        for (int d = 0; d < dev.cp->srhteller[l]; ++d)
            for (int m = 0; m < static_cast<int>(dev.cv->rdata[l][d][0].size()); ++m) {
                stored->R.fill(-7.0);
                rdcbijdrage_een_niveau_multilevel(*dev.cv, l, d, m, *stored);
                const RecData& r = dev.cv->rdata[l][d][0][m];
                bool charged = false;
                const int q0 = UpperChargeOfLevelType(r.aard, charged);
                const int i0 = dev.cv->mesh.first_point[l];
                for (int i = i0; i <= dev.cv->mesh.last_point[l]; ++i) {
                    const int j = i - i0;
                    const int gn = static_cast<int>(r.g_n_max.size());
                    const int gp = static_cast<int>(r.g_p_max.size());
                    const LevelRates rates{r.c_n[i], r.c_p[i], r.e_n[i], r.e_p[i],
                                           j < gn ? r.g_n_max[j] : 0.0, j < gp ? r.g_p_max[j] : 0.0};
                    const CarrierPoint c = dev.carriers(i);
                    const auto expected = MultilevelPoint(1, &rates, r.Nt[i], charged, q0, c);
                    PointTerms closed;
                    double f, fbar;
                    const bool holds = SingleLevelClosedForm(rates, r.Nt[i], charged, q0, c, closed, f, fbar);
                    declined += !holds;
                    if (knownDeclines) {
                        EXPECT_EQ(holds, dev.decline[i] == Decline::None) << "point " << i;
                        EXPECT_EQ(expected.active, dev.decline[i] != Decline::NoCapture) << "point " << i;
                    }
                    const std::string at = "layer " + std::to_string(l) + " defect " +
                                           std::to_string(d) + " energy " + std::to_string(m) +
                                           " point " + std::to_string(i);
                    const PointTerms& e = expected.terms;
                    const double want[] = {e.Q, e.Q_psi, e.Q_u, e.Q_v, e.R, e.R_psi, e.R_u, e.R_v};
                    const double got[] = {stored->Q[i], stored->Q_psi[i], stored->Q_u[i],
                                          stored->Q_v[i], stored->R[i],   stored->R_psi[i],
                                          stored->R_u[i], stored->R_v[i]};
                    for (int k = 0; k < 8; ++k)
                        EXPECT_TRUE(sameBits(got[k], want[k]))
                            << at << " term " << k << ": " << got[k] << " vs " << want[k];
                    const double f_t = expected.active ? expected.occupation[1] : 0.125;
                    const double fbar_t = expected.active ? expected.occupation[0] : 0.875;
                    EXPECT_TRUE(sameBits(r.f_t[j], f_t)) << at << ": " << r.f_t[j] << " vs " << f_t;
                    EXPECT_TRUE(sameBits(r.een_min_f_t[j], fbar_t))
                        << at << ": " << r.een_min_f_t[j] << " vs " << fbar_t;
                }
                EXPECT_EQ(stored->R[dev.cv->mesh.last_point[l] + 1], -7.0) << "beyond layer " << l;
            }
    if (knownDeclines) {
        EXPECT_GT(declined, 0);  // the fallback took part
    }
    return declined;
}

// The radiative and Auger records of the layer loop against the point models
// at each point on its own, and the total formed from them and the SRH copy, bit for bit.
void expectBandToBandPointModels() {
    Device dev;
    CalculationVariables& cv = *dev.cv;
    ASSERT_EQ(totale_rdcbijdrage_multilevel(cv), 1);
    int withRadiative = 0, withAuger = 0;
    for (int i = 0; i < dev.points; ++i) {
        const CarrierPoint c = dev.carriers(i);
        const double K = cv.mat.K_rad_x[i], Cn = cv.mat.c_n_auger_x[i], Cp = cv.mat.c_p_auger_x[i];
        const PointTerms rad = K != 0.0 ? RadiativePoint(K, c) : PointTerms{};
        const PointTerms aug = Cn != 0.0 || Cp != 0.0 ? AugerPoint(Cn, Cp, c) : PointTerms{};
        withRadiative += K != 0.0;
        withAuger += Cn != 0.0 || Cp != 0.0;
        const RecDCTerms::PointArray RecDCTerms::*fields[] = {
            &RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v,
            &RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v};
        const double PointTerms::*terms[] = {&PointTerms::Q, &PointTerms::Q_psi, &PointTerms::Q_u,
                                             &PointTerms::Q_v, &PointTerms::R, &PointTerms::R_psi,
                                             &PointTerms::R_u, &PointTerms::R_v};
        for (int k = 0; k < 8; ++k) {
            const double r = (cv.rec_rad.*fields[k])[i], a = (cv.rec_auger.*fields[k])[i];
            EXPECT_TRUE(sameBits(r, rad.*terms[k])) << "radiative term " << k << " point " << i;
            EXPECT_TRUE(sameBits(a, aug.*terms[k])) << "Auger term " << k << " point " << i;
            const double total = ((cv.rec_srh.*fields[k])[i] + r) + a;
            EXPECT_TRUE(sameBits((cv.rec_total.*fields[k])[i], total)) << "total " << k << " point " << i;
        }
    }
    EXPECT_GT(withRadiative, 0);
    EXPECT_GT(withAuger, 0);
    EXPECT_NE(cv.rec_auger.R_psi[1], 0.0);  // the Auger rate does depend on psi
}

TEST(SingleLevelLanes, BandToBandTermsAreThePointModelsBitForBit) {
    expectBandToBandPointModels();
}

TEST(SingleLevelLanes, LayerLoopGivesThePointModelBitForBit) {
    Device dev;
    expectThePointModelAtEveryPoint(dev);
}

// Random carrier states, rates and densities over many orders of magnitude, so that the closed
// form holds at most points and declines at some: the layer loop still gives each point the bits
// the point model gives it alone.
TEST(SingleLevelLanes, LayerLoopGivesThePointModelOnRandomPointsBitForBit) {
    std::mt19937_64 rng(58);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto logUniform = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * unit(rng)); };
    int compared = 0, declined = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Device dev;
        CalculationVariables& cv = *dev.cv;
        cv.u0 = logUniform(-3, 3);
        cv.v0 = logUniform(-3, 3);
        for (int i = 0; i < dev.points; ++i) {
            const double psi = 80.0 * unit(rng) - 40.0;
            cv.psi[i] = psi;
            cv.exp_psi[i] = std::exp(psi);
            cv.exp_min_psi[i] = std::exp(-psi);
            cv.u[i] = logUniform(-12, 12);
            cv.v[i] = logUniform(-12, 12);
            cv.mat.n_coef_x[i] = logUniform(-6, 2);
            cv.mat.p_coef_x[i] = logUniform(-6, 2);
        }
        for (int l = 0; l < kLayers; ++l)
            for (int d = 0; d < dev.cp->srhteller[l]; ++d)
                for (RecData& r : cv.rdata[l][d][0])
                    for (int i = cv.mesh.first_point[l]; i <= cv.mesh.last_point[l]; ++i) {
                        r.Nt[i] = logUniform(-3, 3);
                        r.c_n[i] = unit(rng) < 0.05 ? 0.0 : logUniform(-6, 6);
                        r.c_p[i] = unit(rng) < 0.05 ? 0.0 : logUniform(-6, 6);
                        r.e_n[i] = logUniform(-10, 10);
                        r.e_p[i] = logUniform(-10, 10);
                    }
        declined += expectThePointModelAtEveryPoint(dev, false);
        compared += dev.points;
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(declined, 0);        // the chain took some points
    EXPECT_LT(declined, compared); // and the closed form most
}

// The SRH total of every layer against the energy points' own terms summed as the energy grid
// weighs them (the first contribution 0 + w x, then + w x in turn; a point without weight adds
// nothing but still sets its occupations), bit for bit, and the occupations those leave behind:
// with optical emission everywhere, when all energy points of a defect go through the layer loops
// at once and the closed form declines at some points of some of them, and without.
TEST(SingleLevelLanes, TotalsAreTheEnergyPointsSummedInTurnBitForBit) {
    for (const bool lightEverywhere : {true, false}) {
        SCOPED_TRACE(lightEverywhere ? "optical emission everywhere" : "optical emission on the first points");
        Device dev(lightEverywhere), ref(lightEverywhere);
        ASSERT_EQ(totale_rdcbijdrage_multilevel(*dev.cv), 1);
        auto sum = std::make_unique<RecDCTerms>(), stored = std::make_unique<RecDCTerms>();
        RecDCTerms::PointArray RecDCTerms::* const fields[] = {
            &RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v,
            &RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v};
        for (int l = 0; l < kLayers; ++l) {
            const int i0 = ref.cv->mesh.first_point[l], i1 = ref.cv->mesh.last_point[l];
            bool first = true;
            for (int d = 0; d < ref.cp->srhteller[l]; ++d) {
                const bool distributed = ref.cp->srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE;
                const int energies = distributed ? static_cast<int>(ref.cv->rdata[l][d][0].size()) : 1;
                const EnergyGrid& grid = ref.cp->srh_energy_axis[l][d][0];
                for (int m = 0; m < energies; ++m) {
                    const double w = !distributed ? 1.0
                                                  : (m > 0 ? grid.dE[m - 1] / 2.0 : 0.0) +
                                                        (m + 1 < energies ? grid.dE[m] / 2.0 : 0.0);
                    rdcbijdrage_een_niveau_multilevel(*ref.cv, l, d, m, *stored);
                    if (w == 0.0) continue;
                    for (const auto f : fields)
                        for (int i = i0; i <= i1; ++i)
                            ((*sum).*f)[i] = (first ? 0.0 : ((*sum).*f)[i]) + w * ((*stored).*f)[i];
                    first = false;
                }
                for (int m = 0; m < energies; ++m) {
                    const RecData &got = dev.cv->rdata[l][d][0][m], &want = ref.cv->rdata[l][d][0][m];
                    for (int j = 0; j < kLayerPoints[l]; ++j) {
                        EXPECT_TRUE(sameBits(got.f_t[j], want.f_t[j])) << "layer " << l << " defect " << d
                                                                      << " energy " << m << " point " << j;
                        EXPECT_TRUE(sameBits(got.een_min_f_t[j], want.een_min_f_t[j]))
                            << "layer " << l << " defect " << d << " energy " << m << " point " << j;
                    }
                }
            }
            for (int k = 0; k < 8; ++k)
                for (int i = i0; i <= i1; ++i)
                    EXPECT_TRUE(sameBits((dev.cv->rec_srh.*fields[k])[i], ((*sum).*fields[k])[i]))
                        << "term " << k << " point " << i << ": " << (dev.cv->rec_srh.*fields[k])[i] << " vs "
                        << ((*sum).*fields[k])[i];
        }
        // Declined points lie in layers with distributed defects: the chain took part there.
        EXPECT_EQ(dev.decline[25], Decline::HugeN);
        EXPECT_NE(dev.cv->rec_srh.R[25], 0.0);
    }
}

TEST(SingleLevelLanes, EvaluationIsRepeatableBitForBit) {
    Device first, second;
    const std::vector<double> a = first.evaluateAll();
    EXPECT_NE(first.cv->rec_total.R[3], 0.0);  // the defects recombine
    const std::vector<double> b = second.evaluateAll();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

}  // namespace
