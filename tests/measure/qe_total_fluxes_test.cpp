// VORNA - one-dimensional thin-film device simulator
// The QE sweep's total light forms again only the rows whose incoming flux changed, and puts a row
// back from its copy when its flux returns to what the copy was of. Every row it leaves must be the
// row formed anew from the incoming flux it has now: a copy of another flux, or of another mesh,
// never serves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../solver/shipped_cdte.h"
#include "measure/qe_total_fluxes.h"
#include "model/samebits.h"
#include "solver/calcvars.h"
#include "solver/remesh.h"

namespace {

struct LitCdTe {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<GenerationParameters> bias = std::make_unique<GenerationParameters>();
    bool loaded = false;

    LitCdTe()
    {
        loaded = shippedcdte::load(p, *gp, 0);
        if (!loaded) return;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        *bias = *gp;
        gp->keepSpectralBoxRows = true;
    }

    // The first wavelength the middle of the cell absorbs.
    int absorbed() const
    {
        int a = 0;
        while (a < gp->numberOfWavelengths && !(gp->alfa[cv->mesh.n_points / 2][a] > 0.0)) ++a;
        return a;
    }

    // Rows of every wavelength, as the update left them, against the same rows formed anew: the
    // number of wavelengths whose flux or boxes differ in any bit.
    int rowsNotFormedAnew()
    {
        GenerationParameters& g = *gp;
        const int N = cv->mesh.n_points, nw = g.numberOfWavelengths;
        const std::vector<double> flux(g.flux.begin(), g.flux.begin() + static_cast<std::ptrdiff_t>(nw) * N);
        const std::vector<double> box(g.spectralBoxAbsorption.begin(),
                                      g.spectralBoxAbsorption.begin() + static_cast<std::ptrdiff_t>(nw) * N);
        CalculateFluxes(*cv, g, 0);
        int differing = 0;
        for (int a = 0; a < nw; ++a) {
            bool same = true;
            for (int k = 0; k < N && same; ++k) {
                const std::size_t at = static_cast<std::size_t>(a) * N + k;
                same = SameBits(flux[at], g.flux[at]) && SameBits(box[at], g.spectralBoxAbsorption[at]);
            }
            differing += same ? 0 : 1;
        }
        return differing;
    }
};

TEST(TotalFluxes, EveryRowIsTheRowOfTheFluxItHasNow)
{
    LitCdTe cell;
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const int a = cell.absorbed();
    ASSERT_LT(a, gp.numberOfWavelengths);
    const double bias = gp.incomingFlux_us[a];

    TotalFluxes fluxes;
    fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
    EXPECT_EQ(cell.rowsNotFormedAnew(), 0);
    // The probe's line on the row, then a second probe power, then the bias light alone again: a
    // copy kept of one flux serves only that flux.
    for (const double light : {1.5 * bias, 1.25 * bias, bias, 2.0 * bias, bias}) {
        SCOPED_TRACE(light / bias);
        gp.incomingFlux_us[a] = light;
        fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
        EXPECT_EQ(cell.rowsNotFormedAnew(), 0);
    }
}

TEST(TotalFluxes, ACopyFromAnotherMeshIsNotPutBack)
{
    LitCdTe cell;
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const int N = cv.mesh.n_points, a = cell.absorbed();
    ASSERT_LT(a, gp.numberOfWavelengths);
    const double bias = gp.incomingFlux_us[a];

    TotalFluxes fluxes;
    fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
    gp.incomingFlux_us[a] = 1.5 * bias;
    fluxes.bringUpToDate(cv, gp, 0, *cell.bias);  // the bias light's row is copied
    // One point of the absorber moved along its interval: a mesh of as many points as the copy's.
    Mesh moved = cv.mesh;
    const int i = (moved.first_point[moved.n_layers - 1] + moved.last_point[moved.n_layers - 1]) / 2;
    moved.x[i] += 0.1 * (moved.x[i + 1] - moved.x[i]);
    ASSERT_EQ(CarryStateToMesh(cv, moved), 1);
    ASSERT_EQ(cv.mesh.n_points, N);
    fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
    EXPECT_EQ(cell.rowsNotFormedAnew(), 0);
    gp.incomingFlux_us[a] = bias;
    fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
    EXPECT_EQ(cell.rowsNotFormedAnew(), 0);
}

// Between two updates one input of the rows changes, on the same mesh, while a row's copy is kept
// and the probe's light returns to what the copy was of: every row the update leaves is the row
// formed anew from what the record holds now (neither a row of before nor the copy serves).
TEST(TotalFluxes, ARowOfBeforeOrItsCopyIsNotServedAfterAnInputChanged)
{
    struct Change {
        const char* what;
        void (*apply)(CalculationVariables&, GenerationParameters&, int row);
    };
    const Change changes[] = {
        {"one point's absorption", [](CalculationVariables& cv, GenerationParameters& gp, int row) {
             const int k = cv.mesh.n_points / 2;
             gp.alfa[k].Edit()[row] *= 1.5;
             gp.alfaSource[k] = AbsorptionRowSource{};
         }},
        {"one interval's middle absorption", [](CalculationVariables& cv, GenerationParameters& gp, int row) {
             const int k = cv.mesh.n_points / 2;
             std::vector<double> middle = gp.alfa[k].values();
             middle[row] *= 1.25;
             gp.alfaMid[k].row = AbsorptionRow(std::move(middle));
         }},
        {"the far contact's filter", [](CalculationVariables&, GenerationParameters& gp, int row) {
             gp.leftFilter[row] = 0.4;
         }},
        {"the front reflectance", [](CalculationVariables& cv, GenerationParameters&, int) {
             cv.cp->settings.frontReflection = 0.1;
         }},
        {"the side the light enters", [](CalculationVariables&, GenerationParameters& gp, int) {
             gp.illuminationSide = -1;
         }},
        {"one layer's density scale", [](CalculationVariables& cv, GenerationParameters&, int) {
             cv.cp->scales.density[1] *= 2.0;
         }},
        {"one position of the mesh", [](CalculationVariables& cv, GenerationParameters&, int) {
             const int i = cv.mesh.n_points / 2;
             cv.mesh.x[i] += 1e-3 * (cv.mesh.x[i + 1] - cv.mesh.x[i]);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        LitCdTe cell;
        ASSERT_TRUE(cell.loaded);
        CalculationVariables& cv = *cell.cv;
        GenerationParameters& gp = *cell.gp;
        const int a = cell.absorbed();
        ASSERT_LT(a, gp.numberOfWavelengths);
        const double bias = gp.incomingFlux_us[a];
        TotalFluxes fluxes;
        fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
        gp.incomingFlux_us[a] = 1.5 * bias;
        fluxes.bringUpToDate(cv, gp, 0, *cell.bias);   // the bias light's row is copied
        change.apply(cv, gp, a);
        gp.incomingFlux_us[a] = bias;
        fluxes.bringUpToDate(cv, gp, 0, *cell.bias);
        EXPECT_EQ(cell.rowsNotFormedAnew(), 0);
    }
}

}  // namespace
