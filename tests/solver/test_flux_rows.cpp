// VORNA - one-dimensional thin-film device simulator
// The photon fluxes of the shipped CdTe cell under AM1.5G, computed for the whole spectrum at once
// (with the depths of every wavelength summed together and the rows no layer absorbs filled per
// layer), against each row formed on its own and against light that crosses the cell unabsorbed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "model/parameters.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "shipped_cdte.h"
#include "solver/remesh.h"
#include "solver/solver.h"

namespace {

struct Cell {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool loaded = false;

    // R: the reflectance of the far contact, the left one when the light enters on the right
    // (side 1), else the right one.
    explicit Cell(double R, int side = 1)
    {
        loaded = shippedcdte::load(p, *gp, 0);
        if (!loaded) return;
        p.set3->settings.frontReflection = 0.2;
        gp->illuminationSide = side;
        (side == -1 ? gp->rightFilter : gp->leftFilter).assign(gp->numberOfWavelengths, R);
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
    }

    // The mesh with a point added in the middle of every third interval of each layer, among the
    // intervals that begin at a point of index from up to (not including) to.
    Mesh refined(int from = 0, int to = MAX_MESH_POINTS) const
    {
        const Mesh& m = cv->mesh;
        Mesh out = m;
        SizeMesh(out, MAX_MESH_POINTS);
        int k = 0;
        for (int L = 0; L < m.n_layers; ++L) {
            out.first_point[L] = k;
            for (int i = m.first_point[L]; i < m.last_point[L]; ++i) {
                out.x[k++] = m.x[i];
                if (i % 3 == 0 && i >= from && i < to) out.x[k++] = 0.5 * (m.x[i] + m.x[i + 1]);
            }
            out.x[k] = m.x[m.last_point[L]];
            out.last_point[L] = k++;
        }
        SizeMesh(out, k);
        return out;
    }
};

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The boxes' photons of the rows held in `box` (held per row as `held`) that differ from the row
// formed on its own, which replaces it.
int BoxesDifferingFromRowsAlone(CalculationVariables& cv, GenerationParameters& gp, const std::vector<double>& box,
                                const std::vector<unsigned char>& held)
{
    const int N = cv.mesh.n_points, nw = gp.numberOfWavelengths;
    int differing = 0;
    for (int a = 0; a < nw; ++a) {
        CalculateFluxesEverywhere(cv, gp, a, 0);
        // A row the whole calculation knows to absorb nothing it does not hold; alone it is zeros.
        const double* alone = gp.spectralBoxAbsorption.data() + static_cast<size_t>(a) * N;
        if (held[a] == 0) {
            if (gp.rowFacts.boxHeld[a] != 0)
                for (int k = 0; k < N; ++k) differing += alone[k] != 0.0;
            continue;
        }
        if (gp.rowFacts.boxHeld[a] == 0) {
            ++differing;
            continue;
        }
        for (int k = 0; k < N; ++k) differing += !SameBits(alone[k], box[static_cast<size_t>(a) * N + k]);
    }
    return differing;
}

// The fluxes of gp that differ from the row formed on its own (which then replaces them); and,
// where the record keeps every row of the boxes' photons, those that differ from the row formed on
// its own into boxDiffering: the whole calculation forms them together, from the half intervals'
// losses it keeps from mesh to mesh; a row alone reads the losses kept for its mesh (as a QE
// probe's does) and, with nothing kept, forms its own from the absorption.
int DifferingFromRowsAlone(CalculationVariables& cv, GenerationParameters& gp, int* boxDiffering = nullptr)
{
    const int N = cv.mesh.n_points, nw = gp.numberOfWavelengths;
    EXPECT_EQ(gp.flux.size(), static_cast<size_t>(N) * nw);
    if (gp.flux.size() != static_cast<size_t>(N) * nw) return -1;
    const std::vector<double> all(gp.flux.begin(), gp.flux.end());
    if (boxDiffering != nullptr) {
        *boxDiffering = -1;
        EXPECT_TRUE(gp.rowFacts.boxRowsKept);
        EXPECT_EQ(gp.spectralBoxAbsorption.size(), static_cast<size_t>(N) * nw);
        if (gp.spectralBoxAbsorption.size() != static_cast<size_t>(N) * nw) return -1;
        const std::vector<double> box(gp.spectralBoxAbsorption.begin(), gp.spectralBoxAbsorption.end());
        const std::vector<unsigned char> held = gp.rowFacts.boxHeld;
        *boxDiffering = BoxesDifferingFromRowsAlone(cv, gp, box, held);
        const BoxLossMemo kept = gp.work.boxLosses;
        gp.work.boxLosses = BoxLossMemo{};
        *boxDiffering += BoxesDifferingFromRowsAlone(cv, gp, box, held);
        gp.work.boxLosses = kept;
    }
    int differing = 0;
    for (int a = 0; a < nw; ++a) {
        CalculateFluxesEverywhere(cv, gp, a, 0);
        for (int k = 0; k < N; ++k) differing += !SameBits(gp.flux[a * N + k], all[a * N + k]);
    }
    return differing;
}

// The last layer that holds mesh point k (an interface point belongs to both; it takes the second).
int LayerOf(const CalculationVariables& cv, int k)
{
    int layer = 0;
    for (int L = 0; L < cv.mesh.n_layers; ++L)
        if (k >= cv.mesh.first_point[L] && k <= cv.mesh.last_point[L]) layer = L;
    return layer;
}

}  // namespace

// Every row of the spectrum's fluxes is the row formed on its own, to the bit: on the first mesh,
// after a re-mesh that keeps most points and back on the first mesh (whose fluxes were asked for
// twice, so that they were kept), without and with light returned by the back contact, for light
// entering through either contact; and so is every row of the boxes' photons, formed on each mesh
// from the half intervals' losses kept from the mesh before. The re-mesh adds points everywhere, or only in the first or
// the last third of the cell, so that the points on one side keep the light's depths there.
TEST(FluxRows, EveryRowIsTheRowFormedOnItsOwn)
{
    struct Case {
        double R;
        int side;
    };
    for (const Case c : {Case{0.0, 1}, Case{0.6, 1}, Case{0.0, -1}, Case{0.6, -1}}) {
        for (const int part : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "R " << c.R << " side " << c.side << " part " << part);
            Cell cell(c.R, c.side);
            ASSERT_TRUE(cell.loaded);
            CalculationVariables& cv = *cell.cv;
            GenerationParameters& gp = *cell.gp;
            const Mesh first = cv.mesh;
            const int N = first.n_points;
            const Mesh refined = part == 0 ? cell.refined() : part == 1 ? cell.refined(0, N / 3) : cell.refined(2 * N / 3);
            // Every row of the boxes' photons kept, to be compared too.
            gp.keepSpectralBoxRows = true;
            int boxes = -1;
            CalculateFluxes(cv, gp, 0);
            EXPECT_EQ(DifferingFromRowsAlone(cv, gp, &boxes), 0) << "first mesh";
            EXPECT_EQ(boxes, 0) << "first mesh";
            CalculateFluxes(cv, gp, 0);
            ASSERT_EQ(CarryStateToMesh(cv, refined), 1);
            EXPECT_EQ(DifferingFromRowsAlone(cv, gp, &boxes), 0) << "after a re-mesh";
            EXPECT_EQ(boxes, 0) << "after a re-mesh";
            ASSERT_EQ(CarryStateToMesh(cv, first), 1);
            EXPECT_EQ(DifferingFromRowsAlone(cv, gp, &boxes), 0) << "back on the first mesh";
            EXPECT_EQ(boxes, 0) << "back on the first mesh";
        }
    }
}

// A calculation after any of the numbers the fluxes are formed from changed forms them anew, even
// when the rest is as in the calculation before, and when they were asked for twice: with light
// returned by the back contact, and without, where the record keeps its fluxes for the next
// calculation. So are the boxes' photons, whose half intervals' losses every calculation keeps.
TEST(FluxRows, AChangedInputIsNotServedTheFluxesOfBefore)
{
    struct Change {
        const char* what;
        void (*apply)(CalculationVariables&, GenerationParameters&, int row);
    };
    const Change changes[] = {
        // A row written other than from a layer's spectrum has no known source.
        {"one absorption value", [](CalculationVariables&, GenerationParameters& gp, int row) {
             gp.alfa[5].Edit()[row] *= 1.5;
             gp.alfaSource[5] = AbsorptionRowSource{};
         }},
        // The kept fluxes ask nothing of where a row came from: its numbers tell.
        {"one absorption value, its source as before",
         [](CalculationVariables&, GenerationParameters& gp, int row) { gp.alfa[5].Edit()[row] *= 1.5; }},
        {"one entering flux", [](CalculationVariables&, GenerationParameters& gp, int row) { gp.incomingFlux_us[row] *= 0.5; }},
        {"one layer's density scale", [](CalculationVariables& cv, GenerationParameters&, int) { cv.cp->scales.density[1] *= 2.0; }},
        {"one back reflectance", [](CalculationVariables&, GenerationParameters& gp, int row) { gp.leftFilter[row] = 0.4; }},
        {"the front reflectance", [](CalculationVariables& cv, GenerationParameters&, int) { cv.cp->settings.frontReflection = 0.1; }},
        {"the side the light enters", [](CalculationVariables&, GenerationParameters& gp, int) { gp.illuminationSide = -1; }},
        {"one interval width", [](CalculationVariables& cv, GenerationParameters&, int) { cv.mesh.h[3] *= 1.001; }},
        // The numbers are as before, but one row of the record was formed since for other light.
        {"one row formed for other light", [](CalculationVariables& cv, GenerationParameters& gp, int row) {
             const double before = gp.incomingFlux_us[row];
             gp.incomingFlux_us[row] *= 0.5;
             CalculateFluxesEverywhere(cv, gp, row, 0);
             gp.incomingFlux_us[row] = before;
         }},
    };
    for (const Change& change : changes) {
        for (const bool kept : {false, true})
        for (const double R : {0.0, 0.3}) {
            SCOPED_TRACE(std::string(change.what) + (kept ? ", kept" : "") + ", R " + std::to_string(R));
            Cell cell(R);
            ASSERT_TRUE(cell.loaded);
            CalculationVariables& cv = *cell.cv;
            GenerationParameters& gp = *cell.gp;
            gp.keepSpectralBoxRows = true;
            if (kept) CalculateFluxes(cv, gp, 0);
            int row = 0;
            while (row < gp.numberOfWavelengths && gp.alfa[5][row] == 0.0) ++row;
            change.apply(cv, gp, row);
            CalculateFluxes(cv, gp, 0);
            int boxes = -1;
            EXPECT_EQ(DifferingFromRowsAlone(cv, gp, &boxes), 0);
            EXPECT_EQ(boxes, 0);
        }
    }
}

// A calculation that moves to and fro between two meshes takes back the fluxes of the mesh before
// the last where their numbers are the same, and only there: after A, B, A and B, back on A, every
// row is the row formed on its own, with nothing changed and after a change of any number that
// survives the re-mesh (the entering light, a density scale, a reflectance) made on B.
TEST(FluxRows, TheFluxesOfTheMeshBeforeTheLastServeOnlyTheSameNumbers)
{
    struct Change {
        const char* what;
        void (*apply)(CalculationVariables&, GenerationParameters&);
    };
    const Change changes[] = {
        {"nothing", [](CalculationVariables&, GenerationParameters&) {}},
        {"one entering flux", [](CalculationVariables&, GenerationParameters& gp) { gp.incomingFlux_us[40] *= 0.5; }},
        {"one layer's density scale", [](CalculationVariables& cv, GenerationParameters&) { cv.cp->scales.density[1] *= 2.0; }},
        {"one back reflectance", [](CalculationVariables&, GenerationParameters& gp) { gp.leftFilter[40] = 0.4; }},
        {"the front reflectance", [](CalculationVariables& cv, GenerationParameters&) { cv.cp->settings.frontReflection = 0.1; }},
    };
    for (const Change& change : changes)
        for (const double R : {0.0, 0.3}) {
            SCOPED_TRACE(std::string(change.what) + ", R " + std::to_string(R));
            Cell cell(R);
            ASSERT_TRUE(cell.loaded);
            CalculationVariables& cv = *cell.cv;
            GenerationParameters& gp = *cell.gp;
            gp.keepSpectralBoxRows = true;
            const Mesh a = cv.mesh;
            const Mesh b = cell.refined();
            CalculateFluxes(cv, gp, 0);
            for (const Mesh* m : {&b, &a, &b}) ASSERT_EQ(CarryStateToMesh(cv, *m), 1);
            change.apply(cv, gp);
            ASSERT_EQ(CarryStateToMesh(cv, a), 1);
            int boxes = -1;
            EXPECT_EQ(DifferingFromRowsAlone(cv, gp, &boxes), 0);
            EXPECT_EQ(boxes, 0);
        }
}

// A record's flux workspace lent to another one (as the quantum-efficiency sweep lends the bias
// light's to the total light) brings the fluxes the first record kept: the second takes none of
// them where its light, mesh or absorption differ, and its fluxes are its rows formed on their own.
TEST(FluxRows, AWorkspaceLentByAnotherRecordServesOnlyTheSameNumbers)
{
    struct Difference {
        const char* what;
        void (*apply)(CalculationVariables&, GenerationParameters&);
    };
    const Difference differences[] = {
        {"none", [](CalculationVariables&, GenerationParameters&) {}},
        {"every other entering flux halved", [](CalculationVariables&, GenerationParameters& gp) {
             for (size_t a = 0; a < gp.incomingFlux_us.size(); a += 2) gp.incomingFlux_us[a] *= 0.5;
         }},
        {"every absorption a little stronger", [](CalculationVariables& cv, GenerationParameters& gp) {
             for (int k = 0; k < cv.mesh.n_points; ++k)
                 for (double& alpha : gp.alfa[k].Edit()) alpha *= 1.0 + 1e-12;
         }},
        {"light through the other contact", [](CalculationVariables&, GenerationParameters& gp) { gp.illuminationSide = -1; }},
    };
    for (const Difference& difference : differences) {
        SCOPED_TRACE(difference.what);
        Cell lender(0.0), borrower(0.0);
        ASSERT_TRUE(lender.loaded && borrower.loaded);
        CalculateFluxes(*lender.cv, *lender.gp, 0);
        difference.apply(*borrower.cv, *borrower.gp);
        std::swap(lender.gp->work, borrower.gp->work);
        CalculateFluxes(*borrower.cv, *borrower.gp, 0);
        EXPECT_EQ(DifferingFromRowsAlone(*borrower.cv, *borrower.gp), 0);
    }
}

// Light of a wavelength beyond every layer's absorption edge crosses the cell unattenuated: at
// every point its flux is the entering flux times (1 + R) / (1 - R Rfront), the light once in and
// once back with every round trip between the two contacts, and it generates nothing.
TEST(FluxRows, UnabsorbedLightCrossesUnattenuated)
{
    for (const double R : {0.0, 0.6}) {
        SCOPED_TRACE(R);
        Cell cell(R);
        ASSERT_TRUE(cell.loaded);
        const CalculationVariables& cv = *cell.cv;
        const GenerationParameters& gp = *cell.gp;
        const NormalisationScales& s = cell.p.set3->scales;
        const double Rfront = cell.p.set3->settings.frontReflection;
        const int N = cv.mesh.n_points;
        int transparent = 0;
        for (int a = 0; a < gp.numberOfWavelengths; ++a) {
            bool absorbed = false;
            for (int k = 0; k < N && !absorbed; ++k) absorbed = gp.alfa[k][a] != 0.0;
            if (absorbed) continue;
            ++transparent;
            const double expected = gp.incomingFlux_us[a] * (1.0 + R) / (1.0 - R * Rfront);
            for (int k = 0; k < N; ++k) {
                // Back from the normalised units of the point's layer to photons per m^2 per s.
                const double flux = gp.flux[a * N + k] * s.diffusion * s.density[LayerOf(cv, k)] / s.length;
                ASSERT_NEAR(flux, expected, 1e-13 * expected) << a << " " << k;
                ASSERT_EQ(SpectralGenerationAt(gp, a, k, N), 0.0) << a << " " << k;
            }
        }
        // CdTe absorbs below about 827 nm; the spectrum runs to 4000 nm.
        EXPECT_GT(transparent, gp.numberOfWavelengths / 2);
    }
}

// The generation of the cell's spectrum after a change of one row's incoming light, updated in that
// row only, is what a full pass gives to the bit, for a row the cell absorbs and one it does not.
// A row no point absorbs adds nothing, unless its light is not finite: then zero absorption times
// it is not a number, and so is every total, as a full sum of the products gives.
TEST(FluxRows, GenerationOfTheRowsNoPointAbsorbs)
{
    Cell cell(0.0);
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const int N = cv.mesh.n_points, nw = gp.numberOfWavelengths;
    auto absorbed = [&](int a) {
        for (int k = 0; k < N; ++k)
            if (gp.alfa[k][a] != 0.0) return true;
        return false;
    };
    int some = -1, none = -1;
    for (int a = 0; a < nw; ++a) (absorbed(a) ? some : none) = a;
    ASSERT_GE(some, 0);
    ASSERT_GE(none, 0);
    for (const int row : {some, none}) {
        SCOPED_TRACE(row);
        gp.incomingFlux_us[row] *= 1.37;
        CalculateFluxesEverywhere(cv, gp, row, 0);
        CalculateGenerationRows(cv, gp, {row});
        std::vector<double> spectral(static_cast<size_t>(nw) * N);
        for (size_t c = 0; c < spectral.size(); ++c) spectral[c] = SpectralGenerationAt(gp, c / N, c % N, N);
        const auto total = gp.totalGeneration;
        CalculateGeneration(cv, gp);
        int differing = 0;
        for (size_t c = 0; c < spectral.size(); ++c)
            differing += !SameBits(spectral[c], SpectralGenerationAt(gp, c / N, c % N, N));
        for (int k = 0; k < N; ++k) differing += !SameBits(total[k], gp.totalGeneration[k]);
        EXPECT_EQ(differing, 0);
    }
    gp.incomingFlux_us[none] = HUGE_VAL;
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
    for (int k = 0; k < N; ++k) ASSERT_TRUE(std::isnan(gp.totalGeneration[k])) << k;
    gp.incomingFlux_us[none] = 1.0;
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
    gp.incomingFlux_us[none] = HUGE_VAL;
    CalculateFluxesEverywhere(cv, gp, none, 0);
    CalculateGenerationRows(cv, gp, {none});
    for (int k = 0; k < N; ++k) ASSERT_TRUE(std::isnan(gp.totalGeneration[k])) << k;
}

// The absorption rows of a record carried onto a finer mesh, back onto the first and so on (the
// points after an inserted one move up, and across the interfaces into the next layer) are, to the
// bit, the rows of a record that holds no rows nor spectra yet, at every point of the mesh.
TEST(FluxRows, AbsorptionRowsOnMeshesThatGrowAndShrink)
{
    Cell cell(0.0);
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const Mesh first = cv.mesh, refined = cell.refined();
    for (const Mesh* m : {&refined, &first, &refined, &first}) {
        SCOPED_TRACE(m->n_points);
        ASSERT_EQ(CarryStateToMesh(cv, *m), 1);
        auto fresh = std::make_unique<GenerationParameters>(gp);
        for (int k = 0; k < MAX_MESH_POINTS; ++k) {
            fresh->alfa[k].clear();
            fresh->alfa_us[k].clear();
            fresh->alfaSource[k] = AbsorptionRowSource{};
        }
        ForgetAbsorptionTables(*fresh);
        ASSERT_EQ(bepaal_alfa(cv, *fresh), 1);
        int differing = 0;
        for (int k = 0; k < cv.mesh.n_points; ++k) {
            differing += gp.alfa[k].size() != fresh->alfa[k].size() || gp.alfa_us[k].size() != fresh->alfa_us[k].size();
            for (size_t a = 0; a < gp.alfa[k].size() && a < fresh->alfa[k].size(); ++a)
                differing += !SameBits(gp.alfa[k][a], fresh->alfa[k][a]) + !SameBits(gp.alfa_us[k][a], fresh->alfa_us[k][a]);
        }
        EXPECT_EQ(differing, 0);
    }
}

// The spectral generation of a record carried onto a finer mesh, back onto the first and so on
// is, to the bit, what a record that holds none yet is given on that mesh: the rows no point
// absorbs are +0 wherever they now lie, also where the rows of another mesh's layout held the
// generation of absorbed light. So it is after one such row, updated on its own under light that
// is not finite, held not a number (zero absorption times infinite light) and the light is
// finite again.
TEST(FluxRows, SpectralGenerationOnMeshesThatGrowAndShrink)
{
    Cell cell(0.0);
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const auto differingFromAFreshRecord = [&] {
        const size_t cells = static_cast<size_t>(gp.numberOfWavelengths) * cv.mesh.n_points;
        EXPECT_GE(gp.spectralGeneration.size(), cells);
        auto fresh = std::make_unique<GenerationParameters>(gp);
        fresh->spectralGeneration.clear();
        fresh->rowFacts = FluxRowFacts{};
        CalculateGeneration(cv, *fresh);
        int differing = 0;
        const int N = cv.mesh.n_points;
        for (size_t c = 0; c < cells && c < gp.spectralGeneration.size(); ++c)
            differing += !SameBits(SpectralGenerationAt(gp, c / N, c % N, N), SpectralGenerationAt(*fresh, c / N, c % N, N));
        return differing;
    };
    const Mesh first = cv.mesh, refined = cell.refined();
    for (const Mesh* m : {&refined, &first, &refined, &first}) {
        SCOPED_TRACE(m->n_points);
        ASSERT_EQ(CarryStateToMesh(cv, *m), 1);
        EXPECT_EQ(differingFromAFreshRecord(), 0);
    }
    const int none = gp.numberOfWavelengths - 1;   // far beyond every absorption edge
    const double light = gp.incomingFlux_us[none];
    gp.incomingFlux_us[none] = HUGE_VAL;
    CalculateFluxesEverywhere(cv, gp, none, 0);
    CalculateGenerationRows(cv, gp, {none});
    ASSERT_TRUE(std::isnan(gp.spectralGeneration[static_cast<size_t>(none) * cv.mesh.n_points]));
    gp.incomingFlux_us[none] = light;
    CalculateFluxes(cv, gp, 0);
    CalculateGeneration(cv, gp);
    EXPECT_EQ(differingFromAFreshRecord(), 0);
}

// The generation at every point is the sum over the wavelengths, in their order, of the absorption
// there times the flux, to the bit, and each wavelength's share is its product: on the cell as
// loaded (the points of each layer hold copies of one spectrum) and with every third point given an
// absorption of its own, so that points holding copies alternate with points that do not. Points
// outside every layer generate nothing.
TEST(FluxRows, GenerationIsEveryWavelengthsAbsorbedFluxSummed)
{
    for (const bool ownRows : {false, true}) {
        SCOPED_TRACE(ownRows ? "own rows" : "as loaded");
        Cell cell(0.0);
        ASSERT_TRUE(cell.loaded);
        CalculationVariables& cv = *cell.cv;
        GenerationParameters& gp = *cell.gp;
        const int N = cv.mesh.n_points, nw = gp.numberOfWavelengths;
        std::vector<bool> inLayer(N, false);
        for (int L = 0; L < cv.mesh.n_layers; ++L)
            for (int k = cv.mesh.first_point[L]; k <= cv.mesh.last_point[L]; ++k) inLayer[k] = true;
        if (ownRows) {
            for (int k = 0; k < N; k += 3) {
                for (double& a : gp.alfa[k].Edit()) a *= 1.1;
                gp.alfaSource[k] = AbsorptionRowSource{};
            }
        }
        CalculateFluxes(cv, gp, 0);
        CalculateGeneration(cv, gp);
        int differing = 0;
        for (int k = 0; k < N; ++k) {
            double total = 0.0;
            for (int a = 0; a < nw; ++a) {
                const double flux = gp.flux[a * N + k];
                const int known = static_cast<int>(gp.alfa[k].size());
                const double g = !inLayer[k] ? 0.0 : a < known ? gp.alfa[k][a] * flux : 0.0 * flux;
                differing += !SameBits(SpectralGenerationAt(gp, a, k, N), g);
                total += g;
            }
            differing += !SameBits(gp.totalGeneration[k], total);
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(gp.totalGeneration[N / 2], 0.0);
    }
}

// The photons each box absorbs: a record that keeps only their sum over the spectrum gives the
// rows' generation of a record that keeps every wavelength's row, to the bit, and holds no row;
// one row formed again (a brighter line, as a QE probe) moves the boxes' generation, and the sum
// record then keeps its rows and follows as the other does. With light from either side and
// light returned by the far contact (two beams per box).
TEST(FluxRows, TheBoxesPhotonsSummedAreTheSumOfTheKeptRows)
{
    struct Case {
        double R;
        int side;
    };
    for (const Case c : {Case{0.0, 1}, Case{0.6, 1}, Case{0.0, -1}, Case{0.6, -1}}) {
        SCOPED_TRACE(testing::Message() << "R " << c.R << " side " << c.side);
        Cell summed(c.R, c.side), kept(c.R, c.side);
        ASSERT_TRUE(summed.loaded && kept.loaded);
        kept.gp->keepSpectralBoxRows = true;
        for (Cell* cell : {&summed, &kept}) {
            // The shipped cell's left contact lets no light in: here it lets all of it in.
            if (c.side == -1) {
                cell->gp->leftFilter.assign(cell->gp->numberOfWavelengths, 1.0);
                CalculateIncomingFluxes(*cell->cv, *cell->gp, kPhotonsPerJouleNm, 0);
            }
            CalculateFluxes(*cell->cv, *cell->gp, 0);
            CalculateGeneration(*cell->cv, *cell->gp);
        }
        const int N = summed.cv->mesh.n_points, nw = summed.gp->numberOfWavelengths;
        ASSERT_EQ(summed.gp->boxGenerationPoints, N);
        ASSERT_EQ(kept.gp->boxGenerationPoints, N);
        EXPECT_TRUE(summed.gp->spectralBoxAbsorption.empty());
        EXPECT_EQ(kept.gp->spectralBoxAbsorption.size(), static_cast<size_t>(nw) * N);
        const auto differing = [&] {
            int count = 0;
            for (int k = 0; k < N; ++k) count += !SameBits(summed.gp->boxGeneration[k], kept.gp->boxGeneration[k]);
            return count;
        };
        EXPECT_EQ(differing(), 0);
        // The brightest line of the spectrum that some point absorbs, made brighter still.
        int row = -1;
        for (int a = 0; a < nw; ++a) {
            bool absorbed = false;
            for (int k = 0; k < N && !absorbed; ++k) absorbed = a < static_cast<int>(summed.gp->alfa[k].size()) && summed.gp->alfa[k][a] > 0.0;
            if (absorbed && (row < 0 || summed.gp->incomingFlux_us[a] > summed.gp->incomingFlux_us[row])) row = a;
        }
        ASSERT_GE(row, 0);
        const auto before = summed.gp->boxGeneration;
        for (Cell* cell : {&summed, &kept}) {
            cell->gp->incomingFlux_us[row] *= 3.0;
            CalculateFluxesEverywhere(*cell->cv, *cell->gp, row, 0);
            CalculateGenerationRows(*cell->cv, *cell->gp, {row});
        }
        // Light only adds: no box takes less, and some take more.
        int more = 0, less = 0;
        for (int k = 0; k < N; ++k) {
            more += summed.gp->boxGeneration[k] > before[k];
            less += summed.gp->boxGeneration[k] < before[k];
        }
        EXPECT_GT(more, N / 4);
        EXPECT_EQ(less, 0);
        EXPECT_EQ(differing(), 0);
        EXPECT_TRUE(summed.gp->rowFacts.boxRowsKept);
    }
}

// A record's calculation given another record takes the other's kept half intervals' losses
// where it has the same numbers (as the QE sweep's total light takes the bias light's), and forms
// the rest. Both ways: with the other's losses made NaN after they were formed, each loss is
// either taken (NaN) where its interval and wavelength have the same positions, width and
// absorption in both, or formed (the loss of a calculation on its own, to the bit) where any of
// them differs or the other has no row of that wavelength; with the other's losses as formed,
// every loss and every row of the boxes' photons is what the calculation forms on its own.
TEST(FluxRows, AnotherRecordsKeptLossesServeOnlyTheSameNumbers)
{
    struct Difference {
        const char* what;
        // Applied to the record that takes the losses; to the one that gives them (other); and
        // whether interval k at row a of the taker has the giver's numbers.
        void (*mine)(CalculationVariables&, GenerationParameters&);
        void (*other)(CalculationVariables&, GenerationParameters&);
        bool (*same)(int k, int a);
    };
    static constexpr int kPoint = 5, kInterval = 3;
    const auto nothing = [](CalculationVariables&, GenerationParameters&) {};
    const Difference differences[] = {
        {"none", nothing, nothing, [](int, int) { return true; }},
        // A point's absorption differs at one wavelength: both intervals beside it are formed.
        {"one absorption value", [](CalculationVariables&, GenerationParameters& gp) {
             for (double& alpha : gp.alfa[kPoint].Edit())
                 if (alpha > 0.0) {
                     alpha *= 1.5;
                     break;
                 }
         },
         nothing, [](int k, int) { return k != kPoint - 1 && k != kPoint; }},
        {"every absorption a little stronger", [](CalculationVariables& cv, GenerationParameters& gp) {
             for (int k = 0; k < cv.mesh.n_points; ++k)
                 for (double& alpha : gp.alfa[k].Edit()) alpha *= 1.0 + 1e-12;
         },
         nothing, [](int, int) { return false; }},
        {"one interval's width", [](CalculationVariables& cv, GenerationParameters&) { cv.mesh.h[kInterval] *= 1.001; },
         nothing, [](int k, int) { return k != kInterval; }},
        // The giver's light has every other wavelength a quarter nm on: it holds no row there.
        {"the other's every other wavelength moved", nothing,
         [](CalculationVariables& cv, GenerationParameters& gp) {
             for (size_t a = 1; a < gp.wavelengths.size(); a += 2) gp.wavelengths[a] += 0.25;
             bepaal_alfa(cv, gp);
         },
         [](int, int a) { return a % 2 == 0; }},
    };
    for (const Difference& difference : differences) {
        for (const bool poisoned : {true, false}) {
            SCOPED_TRACE(testing::Message() << difference.what << (poisoned ? ", NaN given" : ""));
            Cell giver(0.3), taker(0.3), alone(0.3);
            ASSERT_TRUE(giver.loaded && taker.loaded && alone.loaded);
            difference.other(*giver.cv, *giver.gp);
            CalculateFluxes(*giver.cv, *giver.gp, 0);
            if (poisoned)
                for (double& l : giver.gp->work.boxLosses.loss) l = std::nan("");
            for (Cell* cell : {&taker, &alone}) {
                difference.mine(*cell->cv, *cell->gp);
                // The record keeps no losses of its own yet: every interval is formed or taken.
                cell->gp->work.boxLosses = BoxLossMemo{};
                cell->gp->keepSpectralBoxRows = true;
            }
            CalculateFluxes(*alone.cv, *alone.gp, 0);
            CalculateFluxes(*taker.cv, *taker.gp, 0, giver.gp.get());
            const BoxLossMemo& mine = taker.gp->work.boxLosses;
            const BoxLossMemo& own = alone.gp->work.boxLosses;
            ASSERT_EQ(mine.points, own.points);
            ASSERT_EQ(mine.rows, own.rows);
            ASSERT_GT(mine.rows, 0);
            const int rows = mine.rows;
            int taken = 0, takenWrongly = 0, differing = 0;
            for (int k = 0; k + 1 < mine.points; ++k)
                for (int half = 0; half < 2; ++half)
                    for (int a = 0; a < rows; ++a) {
                        const size_t at = static_cast<size_t>(k) * 2 * rows + static_cast<size_t>(half) * rows + a;
                        if (poisoned && std::isnan(mine.loss[at])) {
                            ++taken;
                            takenWrongly += difference.same(k, a) ? 0 : 1;
                            continue;
                        }
                        if (poisoned && difference.same(k, a)) ++differing;   // should have been taken
                        differing += SameBits(mine.loss[at], own.loss[at]) ? 0 : 1;
                    }
            EXPECT_EQ(takenWrongly, 0);
            EXPECT_EQ(differing, 0);
            if (poisoned) {
                // Some losses are taken wherever the two records share any numbers.
                int shared = 0;
                for (int k = 0; k + 1 < mine.points; ++k)
                    for (int a = 0; a < rows; ++a) shared += difference.same(k, a) ? 2 : 0;
                EXPECT_EQ(taken, shared);
                continue;
            }
            int boxes = -1;
            EXPECT_EQ(DifferingFromRowsAlone(*taker.cv, *taker.gp, &boxes), 0);
            EXPECT_EQ(boxes, 0);
        }
    }
}

// A row copied (CopyFluxRow), formed again for other light and put back (RestoreFluxRow) is the
// row as it was copied, to the bit (its fluxes, the photons its boxes absorb and what is known of
// both), which is the row formed again for its first light: the same fluxes and boxes' photons (a
// row the whole calculation knows to absorb nothing holds none; formed alone its boxes take
// zeros). For an absorbed row and one no layer absorbs. A copy is not put back on a mesh of
// another size, and a record that keeps only the sum of the boxes' photons gives no copy.
TEST(FluxRows, ARowPutBackIsTheRowFormedAgain)
{
    Cell cell(0.3);
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& cv = *cell.cv;
    GenerationParameters& gp = *cell.gp;
    const int N = cv.mesh.n_points, nw = gp.numberOfWavelengths;
    FluxRowCopy copy;
    CalculateFluxes(cv, gp, 0);
    EXPECT_FALSE(CopyFluxRow(cv, gp, 0, copy)) << "only the sum of the boxes' photons is held";
    EXPECT_EQ(copy.row, -1);
    gp.keepSpectralBoxRows = true;
    CalculateFluxes(cv, gp, 0);
    int absorbed = 0;
    while (absorbed < nw && !(gp.alfa[N / 2][absorbed] > 0.0)) ++absorbed;
    ASSERT_LT(absorbed, nw);
    const int unabsorbed = nw - 1;
    ASSERT_EQ(gp.alfa[N / 2][unabsorbed], 0.0);
    const auto row = [&](const WrittenWholeArray& table, int a) {
        return std::vector<double>(table.begin() + static_cast<std::ptrdiff_t>(a) * N,
                                   table.begin() + static_cast<std::ptrdiff_t>(a + 1) * N);
    };
    const auto sameBits = [](const std::vector<double>& x, const std::vector<double>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!SameBits(x[i], y[i])) return false;
        return true;
    };
    for (const int a : {absorbed, unabsorbed}) {
        SCOPED_TRACE(a == absorbed ? "absorbed" : "unabsorbed");
        const std::vector<double> flux = row(gp.flux, a), box = row(gp.spectralBoxAbsorption, a);
        const unsigned char plain = gp.rowFacts.fluxPlain[a], held = gp.rowFacts.boxHeld[a];
        EXPECT_EQ(held, a == absorbed ? 1 : 0);
        ASSERT_TRUE(CopyFluxRow(cv, gp, a, copy));
        const double light = gp.incomingFlux_us[a];
        gp.incomingFlux_us[a] = 2.0 * light;
        CalculateFluxesEverywhere(cv, gp, a, 0);
        EXPECT_FALSE(sameBits(row(gp.flux, a), flux));
        gp.incomingFlux_us[a] = light;
        ASSERT_TRUE(RestoreFluxRow(cv, gp, copy));
        EXPECT_TRUE(sameBits(row(gp.flux, a), flux));
        EXPECT_EQ(gp.rowFacts.boxHeld[a], held);
        if (held != 0) {
            EXPECT_TRUE(sameBits(row(gp.spectralBoxAbsorption, a), box));
        }
        EXPECT_EQ(gp.rowFacts.fluxPlain[a], plain);
        CalculateFluxesEverywhere(cv, gp, a, 0);
        EXPECT_TRUE(sameBits(row(gp.flux, a), flux));
        ASSERT_EQ(gp.rowFacts.boxHeld[a], 1);
        EXPECT_TRUE(sameBits(row(gp.spectralBoxAbsorption, a), held != 0 ? box : std::vector<double>(N, 0.0)));
    }
    // On a mesh of more points the copy is of no row.
    ASSERT_TRUE(CopyFluxRow(cv, gp, absorbed, copy));
    ASSERT_EQ(CarryStateToMesh(cv, cell.refined()), 1);
    CalculateFluxes(cv, gp, 0);
    const std::vector<double> before = row(gp.flux, absorbed);
    EXPECT_FALSE(RestoreFluxRow(cv, gp, copy));
    EXPECT_TRUE(sameBits(before, row(gp.flux, absorbed)));
}
