// VORNA - one-dimensional thin-film device simulator
// The four iteration methods started from the equilibrium state: on an illuminated
// heterojunction and on the shipped CdTe cell under AM1.5G they reach the same state and the
// same current, at short circuit and after a step into forward bias. The fully coupled method
// has to find its way from far off here: the light raises minority densities by many orders
// of magnitude in the first step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "model/generation_record.h"
#include "physics/spectrum.h"
#include "solver/calcvars.h"
#include "solver/solver.h"
#include "shipped_cdte.h"

namespace {


struct Outcome {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    double J = 0.0;  // mA/cm2
    bool ok = false;
};

double current_of(CalculationVariables& cv) { return testdevice::currents_of(cv)->current; }

double max_difference(const PointValues& a, const PointValues& b, int n)
{
    double d = 0.0;
    for (int i = 0; i < n; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Solves the illuminated state from equilibrium with the method, then steps to V.
void solve_from_equilibrium(CalculationVariables& cv, int method, double V, Outcome& out)
{
    cv.cp->convergence.iterationMethod = method;
    if (!onder_belichting(cv).converged()) return;
    if (V != 0.0 && !volgende_iv_punt(cv, 0.0, V, 5).converged()) return;
    out.ok = true;
    out.J = current_of(cv);
    CopyCalculationVariables(*out.cv, cv);
}

void expect_same(const std::vector<std::unique_ptr<Outcome>>& all, double state_tol, double current_rel)
{
    const CalculationVariables& ref = *all[0]->cv;
    const int n = ref.mesh.n_points;
    for (size_t k = 1; k < all.size(); ++k) {
        const CalculationVariables& cv = *all[k]->cv;
        ASSERT_EQ(cv.mesh.n_points, n) << k;
        EXPECT_LT(max_difference(cv.psi, ref.psi, n), state_tol) << "method " << 11 + k;
        EXPECT_LT(max_difference(cv.phi_n, ref.phi_n, n), state_tol) << "method " << 11 + k;
        EXPECT_LT(max_difference(cv.phi_p, ref.phi_p, n), state_tol) << "method " << 11 + k;
        EXPECT_NEAR(all[k]->J, all[0]->J, current_rel * std::fabs(all[0]->J)) << "method " << 11 + k;
    }
}

// A p-type absorber under a wider-gap n-type window (p on the left: forward bias positive).
struct Heterojunction {
    testdevice::Device device;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();

    static std::vector<testdevice::Layer> layers()
    {
        return {{1e-6, 1e21, 0.0, 1.3, 4.3, 10.0, 1e25, 1e25, 0.02, 0.005},
                {0.4e-6, 0.0, 1e22, 1.5, 4.2, 10.0, 1e25, 1e25, 0.01, 0.005}};
    }

    Heterojunction()
        : device(layers(), 300.0, testdevice::flat_band_work_function(layers()[0], 300.0),
                 testdevice::flat_band_work_function(layers()[1], 300.0))
    {
        CellParameters& cell = device.set1->cellParas;
        for (int i = 0; i < 2; ++i) {
            MaterialParameters& m = cell.layer[i].material;
            testdevice::set_uniform(m.K_rad, 1e-16);
            testdevice::set_uniform(m.c_n_auger, 1e-42);
            testdevice::set_uniform(m.c_p_auger, 1e-42);
        }
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        device.set3->convergence.recalculateMesh = 0;
        CalculationVariables& cv = *device.cv;
        cv.mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv);
        cv.gp = gp.get();
        equilibrium(cv);
        const NormalisationScales& scales = device.set3->scales;
        const double scale = scales.length * scales.length / scales.diffusion;
        for (int l = 0; l < cv.mesh.n_layers; ++l)
            for (int k = cv.mesh.first_point[l]; k <= cv.mesh.last_point[l]; ++k)
                gp->totalGeneration[k] = 1e27 * scale / scales.density[l];
    }
};

// The shipped CdTe cell under AM1.5G on its initial mesh, in equilibrium.
struct CdTeCell {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool ready = false;

    CdTeCell()
    {
        if (!shippedcdte::load(p, *gp, 0)) return;
        CalculationVariables& c = *cv;
        CreateCalculationVariables(c, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(c, *gp);
        ready = equilibrium(c).converged();
    }
};

}  // namespace

TEST(CoupledFromEquilibrium, FourMethodsAgreeOnAnIlluminatedHeterojunction)
{
    for (double V : {0.0, 0.4}) {
        std::vector<std::unique_ptr<Outcome>> all;
        for (int method : {11, 12, 13, 14}) {
            Heterojunction h;
            auto out = std::make_unique<Outcome>();
            solve_from_equilibrium(*h.device.cv, method, V, *out);
            ASSERT_TRUE(out->ok) << "method " << method << " at " << V << " V";
            all.push_back(std::move(out));
        }
        expect_same(all, 1e-2, 1e-3);
    }
}

TEST(CoupledFromEquilibrium, FourMethodsAgreeOnTheShippedCdTeCell)
{
    // The n layers are on the left: forward bias is a positive voltage of the right contact.
    for (double V : {0.0, 0.6}) {
        std::vector<std::unique_ptr<Outcome>> all;
        for (int method : {11, 12, 13, 14}) {
            CdTeCell cell;
            ASSERT_TRUE(cell.ready);
            auto out = std::make_unique<Outcome>();
            solve_from_equilibrium(*cell.cv, method, V, *out);
            ASSERT_TRUE(out->ok) << "method " << method << " at " << V << " V";
            all.push_back(std::move(out));
        }
        expect_same(all, 1e-2, 1e-3);
    }
}
