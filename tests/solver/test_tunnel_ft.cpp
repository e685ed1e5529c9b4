// VORNA - one-dimensional thin-film device simulator
// The occupation iteration under sub-gap light: its counter and result in every mode, the
// generation it leaves, and the fixed point it reaches (occupations, sub-gap fluxes and optical
// emission rates that reproduce each other).
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "../common/slab_mesh.h"
#include "model/generation_record.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/recombination_bulk.h"
#include "results/refresh.h"
#include "solver/dc_driver.h"
#include "solver/iterate_ft.h"
#include "solver/tunnelling.h"

namespace {

// One layer of thickness d (m) on a uniform mesh of N points, in parameter sets of its own, with
// unit diffusion and density scales so that normalised rates convert to SI by 1 / L^2 and
// fluxes by 1 / L. The records live on the heap: they are large.
struct SlabDevice {
    std::unique_ptr<InputParameters> set1 = testdevice::new_parameter_set1();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv_owner = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp_owner = std::make_unique<GenerationParameters>();
    CalculationVariables& cv = *cv_owner;
    GenerationParameters& gp = *gp_owner;
    double d;
    int N;

    SlabDevice(double thickness, int points, double Eg = 1.2) : d(thickness), N(points)
    {
        EXPECT_LE(points, MAX_MESH_POINTS);
        CellParameters& cell = set1->cellParas;
        cell.numberOfLayers = 1;
        LayerParameters& layer = cell.layer[0];
        layer.material.thickness = d;
        layer.material.Eg.valueA = layer.material.Eg.valueB = Eg;
        layer.material.Eg.left = layer.material.Eg.right = Eg;

        CalculationParameters& cp = *set3;
        cv.cp = &cp;
        cp.settings.device = &cell;
        cp.number_of_layers = 1;
        cp.kT = 0.0259;
        cp.scales.length = d;
        cp.scales.diffusion = 1.0;
        cp.scales.velocity = 1.0 / d;
        cp.scales.density.fill(1.0);

        FillUniformSlabMesh(cv, d, N, Eg);
        InitialiseGenerationParameters(gp, nullptr);
        cv.gp = &gp;
    }

    void SetSpectrum(const std::vector<double>& w, const std::vector<double>& p)
    {
        gp.wavelengths = w;
        gp.power = p;
        gp.numberOfWavelengths = static_cast<int>(w.size());
    }
};

// A slab of 11 points under two wavelengths with a known absorption, flux and a stale
// generation profile; the generation recomputed from them is alfa x flux summed.
struct Lit {
    SlabDevice dev{1e-6, 11};
    Lit()
    {
        dev.SetSpectrum({500.0, 600.0}, {1.0, 1.0});
        dev.gp.flux.assign(2 * dev.N, 0.0);
        dev.gp.spectralGeneration.assign(2 * dev.N, 0.0);
        for (int k = 0; k < dev.N; ++k) {
            dev.gp.alfa[k] = {0.5, 0.25};
            dev.gp.flux[k] = 2.0;
            dev.gp.flux[dev.N + k] = 4.0;
            dev.gp.totalGeneration[k] = -1.0;
        }
    }
    bool generation_recomputed() const
    {
        for (int k = 0; k < dev.N; ++k)
            if (std::fabs(dev.gp.totalGeneration[k] - 2.0) > 1e-12) return false;
        return true;
    }
};

}  // namespace

TEST(IterateFt, CounterAndResultInEveryMode)
{
    struct Case {
        const char* name;
        int ipv, generation_mode, maxiter;
        int result, counter;
        bool generation;
    };
    const Case cases[] = {
        {"sub-gap mode off", 0, 0, 50, 1, 0, false},
        {"generation from a file", 1, 1, 50, 1, 0, false},
        {"no levels: one round", 1, 0, 50, 1, 1, true},
        {"no round allowed", 1, 0, 0, 0, 0, true},
        {"negative limit", 1, 0, -3, 0, 0, true},
        {"converged in the last allowed round", 1, 0, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        Lit lit;
        lit.dev.set3->settings.subgapLight = c.ipv;
        lit.dev.set3->settings.generationMode = c.generation_mode;
        lit.dev.set3->convergence.ipvMaxiter = c.maxiter;
        lit.dev.cv.iter_Ft = 77;
        EXPECT_EQ(IterateFt(lit.dev.cv), c.result) << c.name;
        EXPECT_EQ(lit.dev.cv.iter_Ft, c.counter) << c.name;
        EXPECT_EQ(lit.generation_recomputed(), c.generation) << c.name;
    }
}

TEST(IterateFt, DefectOccupationsAndSubGapLightAgree)
{
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({1500.0, 1600.0}, {1.0, 1.0});
    dev.gp.incomingFlux_us = {1e20, 5e19};
    dev.gp.leftFilter = {0.0, 0.0};
    dev.gp.rightFilter = {1.0, 1.0};
    for (int k = 0; k < dev.N; ++k) dev.gp.alfa[k] = {0.0, 0.0};  // below the gap
    CalculationParameters& cp = *dev.set3;
    cp.srhteller[0] = 1;
    cp.srh[0][0][0].numberOfLevels = 1;
    cp.srh[0][0][0].energy.distribution = 0;
    OpticalCaptureProperties electrons, holes;
    AllocateOpticalCaptureProperties(electrons, 2);
    electrons.sigmas = {2.0, 1.0};
    AllocateOpticalCaptureProperties(holes, 2);
    holes.sigmas = {5.0, 3.0};
    std::vector<RecData>& rds = dev.cv.rdata[0][0][0];
    rds.assign(1, RecData{});
    RecData& rd = rds[0];
    rd.layer = 0;
    rd.n_levels = 1;
    for (PointValues* a : {&rd.Nt, &rd.c_n, &rd.c_p, &rd.e_n, &rd.e_p}) a->assign(dev.N, 0.0);
    // Thermal emission of the order of the optical rates, so that the occupation follows the
    // light and the light the occupation; a dense level that absorbs strongly.
    for (int k = 0; k < dev.N; ++k) {
        rd.Nt[k] = 20.0;
        rd.e_n[k] = 3e14;
        rd.e_p[k] = 1e14;
        rd.c_n[k] = rd.c_p[k] = 1.0;  // present; the slab holds no free carriers to capture
    }
    rd.f_t.assign(dev.N, 0.5);
    rd.een_min_f_t.assign(dev.N, 0.5);
    rd.g_n_max.assign(dev.N, 0.0);
    rd.g_p_max.assign(dev.N, 0.0);
    rd.optcapt_n = &electrons;
    rd.optcapt_p = &holes;
    cp.settings.subgapLight = 1;
    cp.settings.generationMode = 0;
    cp.convergence.ipvMaxiter = 200;
    cp.convergence.ipvTolerance = 1e-12;
    CalculateFluxes(dev.cv, dev.gp, 0);

    ASSERT_EQ(IterateFt(dev.cv), 1);
    EXPECT_GT(dev.cv.iter_Ft, 2);  // the occupations and the light did move each other
    // One more round from the end state changes nothing.
    const std::vector<double> f = rd.f_t, gn = rd.g_n_max, gp = rd.g_p_max, flux(dev.gp.flux.begin(), dev.gp.flux.end());
    auto terms = std::make_unique<RecDCTerms>();
    rdcbijdrage_een_niveau_multilevel(dev.cv, 0, 0, 0, *terms);
    for (int a = 0; a < 2; ++a) CalculateFluxesEverywhere(dev.cv, dev.gp, a, 0);
    CalculateGnpMax(dev.cv, 2, 0, rd);
    for (int k = 0; k < dev.N; ++k) {
        EXPECT_NEAR(rd.f_t[k], f[k], 1e-9 * f[k]) << k;
        EXPECT_NEAR(rd.g_n_max[k], gn[k], 1e-9 * gn[k]) << k;
        EXPECT_NEAR(rd.g_p_max[k], gp[k], 1e-9 * gp[k]) << k;
        EXPECT_NEAR(dev.gp.flux[k], flux[k], 1e-9 * flux[k]) << k;
    }
    // The light is absorbed on its way: the level takes photons in proportion to its
    // occupation (electrons 2, holes 5 at the first wavelength).
    EXPECT_LT(dev.gp.flux[0], dev.gp.flux[dev.N - 1]);
    // The working arrays are released.
    EXPECT_TRUE(rd.f_tOld.empty());
    EXPECT_TRUE(rd.g_n_maxOld.empty());
    dev.cv.rdata[0][0][0].clear();
}

// The completion of a solved state before the band diagram is drawn iterates the occupations with
// the sub-gap light as the solve does: its round is counted and the generation recomputed.
TEST(IterateFt, RunsInEveryDcSolveAndEveryBandDiagramRefresh)
{
    Lit lit;
    lit.dev.set3->settings.subgapLight = 1;
    lit.dev.set3->settings.generationMode = 0;
    lit.dev.set3->convergence.ipvMaxiter = 50;
    lit.dev.cv.iter_Ft = 77;
    CompleteSolvedState(lit.dev.cv);
    EXPECT_EQ(lit.dev.cv.iter_Ft, 1);
    EXPECT_TRUE(lit.generation_recomputed());
}
