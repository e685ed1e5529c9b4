// The absorption tables a generation record keeps: what comes out of them equals what is computed
// afresh, bit for bit, on every mesh; a change of an input builds them again; carrying them onto
// a new mesh computes no absorption.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "optics_fixture.h"
#include "model/errors.h"
#include "physics/absorption.h"
#include "physics/gradinglaws.h"
#include "model/globals.h"

namespace {

const std::vector<double> kWavelengths = {400.0, 500.0, 600.0, 700.0, 800.0, 900.0, 1000.0, 1100.0, 1200.0};
constexpr double kEgA = 1.0, kEgB = 1.6;   // eV

// The slab as a graded mixture: composition y = x from pure A at the left to pure B at the
// right, its gap linear in y, both pure materials absorbing by the model.
void MakeGraded(SlabDevice& dev)
{
    LayerParameters& layer = parameterset1.cellParas.layer[0];
    layer.compositionMode = 1;
    layer.composition.law = GRADING_LINEAR;
    MaterialParameters& mat = layer.material;
    mat.Eg.law = GRADING_LINEAR;
    mat.Eg.gradedOn = 0;
    mat.Eg.valueA = kEgA;
    mat.Eg.valueB = kEgB;
    mat.absorption.A_pureA = 1e7;
    mat.absorption.A_pureB = 3e7;
    mat.absorption.profile.par1 = 400.0;
    mat.absorption.profile.par2 = 300.0;
    dev.SetSpectrum(kWavelengths, std::vector<double>(kWavelengths.size(), 1.0));
}

// Puts the slab on the mesh of the given positions (0 .. 1), with the composition and gap there.
void PutOnMesh(SlabDevice& dev, const std::vector<double>& x)
{
    Mesh& m = dev.cv.mesh;
    dev.N = static_cast<int>(x.size());
    SizeMesh(m, dev.N);
    SizeToMesh(dev.cv);
    m.last_point[0] = dev.N - 1;
    m.layer_points[0] = dev.N;
    for (int k = 0; k < dev.N; ++k) {
        m.x[k] = x[k];
        m.x_m[k] = dev.d * x[k];
        m.x_um[k] = 1e6 * m.x_m[k];
        m.y[k] = x[k];
        dev.cv.mat.Eg_x[k] = kEgA + (kEgB - kEgA) * x[k];
    }
    for (int k = 0; k + 1 < dev.N; ++k) m.h[k] = m.x[k + 1] - m.x[k];
}

std::vector<double> Evenly(int n)
{
    std::vector<double> x(n);
    for (int k = 0; k < n; ++k) x[k] = static_cast<double>(k) / (n - 1);
    return x;
}

// The mesh with a point added in the middle of each of the first `count` intervals, the old
// points at their exact positions: what a re-mesh makes.
std::vector<double> Refined(const std::vector<double>& x, int count)
{
    std::vector<double> out;
    for (size_t k = 0; k < x.size(); ++k) {
        out.push_back(x[k]);
        if (static_cast<int>(k) < count && k + 1 < x.size()) out.push_back(0.5 * (x[k] + x[k + 1]));
    }
    return out;
}

// A record of the slab's light with nothing computed yet.
std::unique_ptr<GenerationParameters> FreshRecord(const SlabDevice& dev)
{
    auto gp = std::make_unique<GenerationParameters>();
    InitialiseGenerationParameters(*gp, nullptr);
    gp->wavelengths = dev.gp.wavelengths;
    gp->power = dev.gp.power;
    gp->numberOfWavelengths = dev.gp.numberOfWavelengths;
    return gp;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

// Every point's absorption and gap wavelength of the two records, bit for bit.
void ExpectSameAbsorption(const SlabDevice& dev, const GenerationParameters& got, const GenerationParameters& fresh)
{
    for (int k = 0; k < dev.N; ++k) {
        EXPECT_TRUE(SameBits(got.alfa_us[k], fresh.alfa_us[k])) << "point " << k;
        EXPECT_TRUE(SameBits(got.alfa[k], fresh.alfa[k])) << "point " << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.lambdaGap[k]), std::bit_cast<std::uint64_t>(fresh.lambdaGap[k]))
            << "point " << k;
    }
}

} // namespace

// On a first mesh and on a refined one, the kept tables give what a fresh record computes; the
// refined mesh mixes spectra only at its new compositions and builds no table again. The mixture
// meets its pure materials at the ends (y = 0 and 1: alpha = A sqrt(hv - Eg)).
TEST(AbsorptionTables, TheKeptTablesGiveWhatIsComputedAfreshOnEveryMesh)
{
    SlabDevice dev(1e-6, 21);
    MakeGraded(dev);
    const std::vector<double> coarse = Evenly(21);
    PutOnMesh(dev, coarse);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    const AbsorptionTables& tables = dev.gp.absorptionTables;
    EXPECT_EQ(tables.tablesBuilt, 1);
    EXPECT_EQ(tables.spectraMixed, 21);
    for (size_t i = 0; i < kWavelengths.size(); ++i) {
        const double hv = kHcOverQ / kWavelengths[i];
        const double pureA = hv > kEgA ? 1e7 * std::sqrt(hv - kEgA) : 0.0;
        const double pureB = hv > kEgB ? 3e7 * std::sqrt(hv - kEgB) : 0.0;
        EXPECT_NEAR(dev.gp.alfa_us[0][i], pureA, 1e-9 * pureA) << kWavelengths[i];
        EXPECT_NEAR(dev.gp.alfa_us[20][i], pureB, 1e-9 * pureB) << kWavelengths[i];
    }
    {
        auto fresh = FreshRecord(dev);
        ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
        ExpectSameAbsorption(dev, dev.gp, *fresh);
    }

    PutOnMesh(dev, Refined(coarse, 5));
    ASSERT_EQ(dev.N, 26);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    EXPECT_EQ(tables.tablesBuilt, 1);
    EXPECT_EQ(tables.spectraMixed, 21 + 5);
    auto fresh = FreshRecord(dev);
    ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
    ExpectSameAbsorption(dev, dev.gp, *fresh);
}

// A record that takes another's tables (a QE sweep's total light takes the bias light's) refers to
// their spectra rather than holding copies, and serves its points as computing afresh does; each
// record then goes on alone: a spectrum one mixes later is its own, and the spectra the other
// holds stay the numbers they were.
TEST(AbsorptionTables, ACopyOfTheTablesRefersToTheirSpectraAndGoesOnAlone)
{
    SlabDevice dev(1e-6, 21);
    MakeGraded(dev);
    PutOnMesh(dev, Evenly(21));
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    auto copy = FreshRecord(dev);
    copy->absorptionTables = dev.gp.absorptionTables;
    const auto& mine = dev.gp.absorptionTables.layer[0].byComposition;
    const auto& theirs = copy->absorptionTables.layer[0].byComposition;
    ASSERT_EQ(theirs.size(), mine.size());
    std::map<std::uint64_t, std::vector<double>> before;
    for (const auto& [key, spectrum] : mine) {
        const auto it = theirs.find(key);
        ASSERT_NE(it, theirs.end());
        EXPECT_EQ(&it->second.values(), &spectrum.values()) << "a copy, not the same numbers";
        before[key] = spectrum.values();
    }
    const long mixedAtCopy = copy->absorptionTables.spectraMixed;
    ASSERT_EQ(bepaal_alfa(dev.cv, *copy), 1);
    EXPECT_EQ(copy->absorptionTables.spectraMixed, mixedAtCopy);
    {
        auto fresh = FreshRecord(dev);
        ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
        ExpectSameAbsorption(dev, *copy, *fresh);
    }

    // A mesh of compositions neither record met: the first record mixes them into its own tables.
    PutOnMesh(dev, Evenly(31));
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    ASSERT_GT(dev.gp.absorptionTables.spectraMixed, mixedAtCopy);
    for (const auto& [key, spectrum] : mine)
        if (!before.contains(key)) EXPECT_FALSE(theirs.contains(key)) << "the other's new spectrum in the copy";
    ASSERT_EQ(theirs.size(), before.size());
    for (const auto& [key, spectrum] : theirs) EXPECT_TRUE(SameBits(spectrum.values(), before[key]));
    // The copy mixes its own on that mesh, and gives what a fresh record gives there.
    ASSERT_EQ(bepaal_alfa(dev.cv, *copy), 1);
    auto fresh = FreshRecord(dev);
    ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
    ExpectSameAbsorption(dev, *copy, *fresh);
    ExpectSameAbsorption(dev, dev.gp, *fresh);
}

// The absorption edge follows the band gaps whatever gap wavelengths the device record carries,
// and the calculation leaves the record as it was entered.
TEST(AbsorptionTables, TheEdgeFollowsTheGapAndTheDeviceStaysAsEntered)
{
    SlabDevice dev(1e-6, 21);
    MakeGraded(dev);
    PutOnMesh(dev, Evenly(21));
    Absorption& entered = parameterset1.cellParas.layer[0].material.absorption;
    entered.profile.valueA = entered.profile.valueB = 5000.0;   // stale: not the gaps' wavelengths
    const Absorption before = entered;
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    EXPECT_TRUE(entered == before);
    for (size_t i = 0; i < kWavelengths.size(); ++i) {
        const double hv = kHcOverQ / kWavelengths[i];
        const double pureA = hv > kEgA ? 1e7 * std::sqrt(hv - kEgA) : 0.0;
        const double pureB = hv > kEgB ? 3e7 * std::sqrt(hv - kEgB) : 0.0;
        EXPECT_NEAR(dev.gp.alfa_us[0][i], pureA, 1e-9 * pureA) << kWavelengths[i];
        EXPECT_NEAR(dev.gp.alfa_us[20][i], pureB, 1e-9 * pureB) << kWavelengths[i];
    }
}

// Each input of the tables, changed after they were kept: the next call gives what a fresh record
// computes with the changed input, which differs from what was kept.
TEST(AbsorptionTables, AChangedInputIsComputedAgain)
{
    struct Case {
        const char* what;
        std::function<void(SlabDevice&, TempFolder&)> change;
    };
    const Case cases[] = {
        {"absorption coefficient of pure A", [](SlabDevice&, TempFolder&) {
             parameterset1.cellParas.layer[0].material.absorption.A_pureA *= 2.0;
         }},
        {"band gap of pure B", [](SlabDevice&, TempFolder&) {
             parameterset1.cellParas.layer[0].material.Eg.valueB = 1.5;
         }},
        {"anchor wavelength of pure A", [](SlabDevice&, TempFolder&) {
             parameterset1.cellParas.layer[0].material.absorption.profile.par1 = 450.0;
         }},
        {"composition law", [](SlabDevice&, TempFolder&) {
             parameterset1.cellParas.layer[0].composition.law = GRADING_UNIFORM_B;
         }},
        {"pure B from a file", [](SlabDevice&, TempFolder& dir) {
             Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
             abs.sourcePureB = 1;
             abs.filePureB = dir.Write("b.abs", "title\nlambda alpha\n300 5e7\n700 2e7\n900 1e6\n1000 0\n");
         }},
        {"wavelengths of the spectrum", [](SlabDevice& dev, TempFolder&) {
             dev.gp.wavelengths[3] = 650.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        SlabDevice dev(1e-6, 11);
        MakeGraded(dev);
        PutOnMesh(dev, Evenly(11));
        ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
        const std::vector<double> before = dev.gp.alfa_us[5];

        c.change(dev, dir);
        ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
        auto fresh = FreshRecord(dev);
        ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
        ExpectSameAbsorption(dev, dev.gp, *fresh);
        EXPECT_FALSE(SameBits(dev.gp.alfa_us[5], before));
    }
}

// Within a calculation an absorption file is read once; a new calculation forgets the tables and
// reads it again, so that a file edited in between is used. Another device builds its own.
TEST(AbsorptionTables, ANewCalculationOrAnotherDeviceBuildsThemAgain)
{
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({500.0, 600.0}, {1.0, 1.0});
    Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
    abs.sourcePureA = 1;
    abs.filePureA = dir.Write("a.abs", "title\nlambda alpha\n400 4e6\n700 1e6\n");
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    const AbsorptionTables& tables = dev.gp.absorptionTables;
    EXPECT_EQ(tables.tablesBuilt, 1);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    EXPECT_EQ(tables.tablesBuilt, 1);

    // Twice the absorption at every wavelength.
    dir.Write("a.abs", "title\nlambda alpha\n400 8e6\n700 2e6\n");
    const std::vector<double> before = dev.gp.alfa_us[3];
    ForgetAbsorptionTables(dev.gp);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    EXPECT_EQ(tables.tablesBuilt, 2);
    // (to the rounding of the logarithmic interpolation)
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(dev.gp.alfa_us[3][i], 2.0 * before[i], 1e-13 * before[i]);

    // The same layers in another device record.
    auto other = std::make_unique<CellParameters>(parameterset1.cellParas);
    dev.cv.cp->settings.device = other.get();
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    EXPECT_EQ(tables.tablesBuilt, 3);
    dev.cv.cp->settings.device = &parameterset1.cellParas;
}

// A layer whose file gives no data absorbs nothing and tells the stage so on every call, also
// when its (empty) table is kept.
TEST(AbsorptionTables, AnEmptyTableIsReportedOnEveryCall)
{
    TempFolder dir;
    SlabDevice dev(1e-6, 5);
    dev.SetSpectrum({500.0}, {1.0});
    Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
    abs.sourcePureA = 1;
    abs.filePureA = dir.Write("empty.abs", "title\nlambda alpha\n");
    ReportCapture reports;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(bepaal_alfa(dev.cv, dev.gp), 0);
        for (int k = 0; k < dev.N; ++k) EXPECT_EQ(dev.gp.alfa_us[k].values(), std::vector<double>{0.0});
    }
    EXPECT_EQ(dev.gp.absorptionTables.tablesBuilt, 1);
}

// Light is only absorbed: a file with a negative coefficient is refused whole, and the stage is
// told, rather than generating negative carriers.
TEST(AbsorptionTables, ANegativeCoefficientRefusesTheFile)
{
    TempFolder dir;
    SlabDevice dev(1e-6, 5);
    dev.SetSpectrum({500.0}, {1.0});
    Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
    abs.sourcePureA = 1;
    abs.filePureA = dir.Write("negative.abs", "title\nlambda alpha\n400 4e6\n500 -1e6\n700 1e6\n");
    ReportCapture reports;
    const int refusals = InputRefusals();
    EXPECT_EQ(bepaal_alfa(dev.cv, dev.gp), 0);
    EXPECT_GT(InputRefusals(), refusals);
    for (int k = 0; k < dev.N; ++k)
        for (double a : dev.gp.alfa_us[k]) EXPECT_GE(a, 0.0);
}

// Carrying the kept spectra onto a new mesh mixes nothing and reads nothing: the points at a
// composition met before take its spectrum exactly, the new compositions of a graded layer are
// left without absorption, and so is every point when the tables no longer fit the layer.
TEST(AbsorptionTables, CarryingOntoANewMeshComputesNoAbsorption)
{
    SlabDevice dev(1e-6, 21);
    MakeGraded(dev);
    const std::vector<double> coarse = Evenly(21);
    PutOnMesh(dev, coarse);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    const AbsorptionTables& tables = dev.gp.absorptionTables;
    const long built = tables.tablesBuilt, mixed = tables.spectraMixed;

    const std::vector<double> fine = Refined(coarse, 4);
    PutOnMesh(dev, fine);
    EXPECT_EQ(CarryAbsorptionToMesh(dev.cv, dev.gp), 4);
    EXPECT_EQ(tables.tablesBuilt, built);
    EXPECT_EQ(tables.spectraMixed, mixed);
    auto fresh = FreshRecord(dev);
    ASSERT_EQ(bepaal_alfa(dev.cv, *fresh), 1);
    for (int k = 0; k < dev.N; ++k) {
        const bool isNew = k < 8 && k % 2 == 1;   // every second point of the first four intervals
        SCOPED_TRACE(k);
        if (isNew) {
            EXPECT_TRUE(dev.gp.alfa_us[k].empty());
            EXPECT_TRUE(dev.gp.alfa[k].empty());
        } else {
            EXPECT_TRUE(SameBits(dev.gp.alfa_us[k], fresh->alfa_us[k]));
            EXPECT_TRUE(SameBits(dev.gp.alfa[k], fresh->alfa[k]));
        }
        EXPECT_EQ(dev.gp.lambdaGap[k], fresh->lambdaGap[k]);
    }

    // An ungraded layer has one composition: every point of any mesh takes its spectrum.
    parameterset1.cellParas.layer[0].compositionMode = 0;
    parameterset1.cellParas.layer[0].composition.law = GRADING_UNIFORM;
    PutOnMesh(dev, coarse);
    for (int k = 0; k < dev.N; ++k) dev.cv.mesh.y[k] = 0.0;
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    const long mixedUngraded = tables.spectraMixed;
    PutOnMesh(dev, fine);
    for (int k = 0; k < dev.N; ++k) dev.cv.mesh.y[k] = 0.0;
    EXPECT_EQ(CarryAbsorptionToMesh(dev.cv, dev.gp), 0);
    EXPECT_EQ(tables.spectraMixed, mixedUngraded);
    for (int k = 1; k < dev.N; ++k) EXPECT_TRUE(SameBits(dev.gp.alfa_us[k], dev.gp.alfa_us[0])) << k;

    // Tables of other inputs are not carried.
    parameterset1.cellParas.layer[0].material.absorption.A_pureA *= 2.0;
    EXPECT_EQ(CarryAbsorptionToMesh(dev.cv, dev.gp), dev.N);
    for (int k = 0; k < dev.N; ++k) EXPECT_TRUE(dev.gp.alfa_us[k].empty()) << k;
    EXPECT_EQ(tables.spectraMixed, mixedUngraded);
}

namespace {

// Point k's rows against rows formed for it alone from its composition's spectrum: per metre,
// and each value times the length scale.
void ExpectRowsOfItsComposition(const SlabDevice& dev, int k)
{
    const auto& byComposition = dev.gp.absorptionTables.layer[0].byComposition;
    const auto it = byComposition.find(std::bit_cast<std::uint64_t>(dev.cv.mesh.y[k]));
    ASSERT_NE(it, byComposition.end()) << "point " << k;
    const std::vector<double>& spectrum = it->second.values();
    std::vector<double> scaled(spectrum);
    for (double& a : scaled) a *= dev.cv.cp->scales.length;
    EXPECT_TRUE(SameBits(dev.gp.alfa_us[k], spectrum)) << "point " << k;
    EXPECT_TRUE(SameBits(dev.gp.alfa[k], scaled)) << "point " << k;
}

} // namespace

// The points of one composition refer to one pair of rows, which hold the numbers a row formed
// for one point alone holds; a re-mesh keeps referring to them; a point that writes its own
// numbers leaves the others' rows as they were.
TEST(AbsorptionTables, ThePointsOfOneCompositionShareOneRow)
{
    SlabDevice dev(1e-6, 21);
    MakeGraded(dev);
    parameterset1.cellParas.layer[0].compositionMode = 0;
    parameterset1.cellParas.layer[0].composition.law = GRADING_UNIFORM;
    const std::vector<double> coarse = Evenly(21);
    PutOnMesh(dev, coarse);
    for (int k = 0; k < dev.N; ++k) dev.cv.mesh.y[k] = 0.0;
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    ASSERT_FALSE(dev.gp.alfa[0].empty());
    for (int k = 0; k < dev.N; ++k) {
        EXPECT_TRUE(dev.gp.alfa_us[k].SharesWith(dev.gp.alfa_us[0])) << k;
        EXPECT_TRUE(dev.gp.alfa[k].SharesWith(dev.gp.alfa[0])) << k;
        ExpectRowsOfItsComposition(dev, k);
    }

    // A re-mesh, computed or carried, refers to the same rows.
    const AbsorptionRow perMetre = dev.gp.alfa_us[0], scaled = dev.gp.alfa[0];
    for (int carried = 0; carried < 2; ++carried) {
        PutOnMesh(dev, Refined(coarse, 5 + carried));
        for (int k = 0; k < dev.N; ++k) dev.cv.mesh.y[k] = 0.0;
        if (carried) EXPECT_EQ(CarryAbsorptionToMesh(dev.cv, dev.gp), 0);
        else ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
        for (int k = 0; k < dev.N; ++k) {
            EXPECT_TRUE(dev.gp.alfa_us[k].SharesWith(perMetre)) << k;
            EXPECT_TRUE(dev.gp.alfa[k].SharesWith(scaled)) << k;
        }
    }

    // One point's own numbers reach no other point.
    dev.gp.alfa[3].Edit()[0] *= 2.0;
    EXPECT_FALSE(dev.gp.alfa[3].SharesWith(scaled));
    EXPECT_TRUE(SameBits(dev.gp.alfa[4], scaled));
    EXPECT_FALSE(SameBits(dev.gp.alfa[3], scaled));

    // A graded layer: every point takes its own composition's numbers, and two points of the same
    // composition share their rows.
    MakeGraded(dev);
    PutOnMesh(dev, coarse);
    dev.cv.mesh.y[8] = dev.cv.mesh.y[7];
    dev.cv.mat.Eg_x[8] = dev.cv.mat.Eg_x[7];
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    for (int k = 0; k < dev.N; ++k) ExpectRowsOfItsComposition(dev, k);
    EXPECT_TRUE(dev.gp.alfa_us[8].SharesWith(dev.gp.alfa_us[7]));
    EXPECT_TRUE(dev.gp.alfa[8].SharesWith(dev.gp.alfa[7]));
    EXPECT_FALSE(dev.gp.alfa[9].SharesWith(dev.gp.alfa[7]));
    EXPECT_FALSE(SameBits(dev.gp.alfa[9], dev.gp.alfa[7]));
}

// A record of some of another's wavelengths (a probe beside the total light) takes the other's
// spectra and graded halves at those, where the other's were formed on this mesh from the same
// tables: it holds, bit for bit, what it forms alone. Where the other's tables are of other inputs,
// lack a wavelength or are of another mesh, it forms what differs: again what it forms alone.
TEST(AbsorptionTables, ARecordTakesAnotherRecordsAbsorptionAtItsWavelengthsBitForBit)
{
    const std::vector<double> coarse = Evenly(11);
    const auto recordOf = [](const SlabDevice& dev, const std::vector<double>& w) {
        auto gp = FreshRecord(dev);
        gp->wavelengths = w;
        gp->power.assign(w.size(), 1.0);
        gp->numberOfWavelengths = static_cast<int>(w.size());
        return gp;
    };
    struct Case {
        const char* what;
        std::vector<double> wavelengths;
        std::function<void(SlabDevice&)> change;   // after the other record's absorption is formed
    };
    const Case cases[] = {
        {"the other formed on this mesh", {1100.0, 500.0, 800.0, 700.0}, [](SlabDevice&) {}},
        {"a wavelength the other lacks", {650.0, 800.0}, [](SlabDevice&) {}},
        {"a layer input changed since", {1100.0, 500.0, 800.0},
         [](SlabDevice&) { parameterset1.cellParas.layer[0].material.absorption.A_pureA *= 2.0; }},
        {"another mesh since", {1100.0, 500.0, 800.0}, [&](SlabDevice& dev) { PutOnMesh(dev, Refined(coarse, 4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlabDevice dev(1e-6, 11);
        MakeGraded(dev);
        PutOnMesh(dev, coarse);
        ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
        c.change(dev);
        auto probe = recordOf(dev, c.wavelengths);
        auto alone = recordOf(dev, c.wavelengths);
        ASSERT_EQ(bepaal_alfa(dev.cv, *probe, &dev.gp), 1);
        ASSERT_EQ(bepaal_alfa(dev.cv, *alone), 1);
        ExpectSameAbsorption(dev, *probe, *alone);
        int graded = 0;
        for (int k = 0; k + 1 < dev.N; ++k) {
            EXPECT_TRUE(SameBits(probe->alfaMid[k].halves, alone->alfaMid[k].halves)) << "interval " << k;
            EXPECT_TRUE(SameBits(probe->alfaMid[k].row, alone->alfaMid[k].row)) << "interval " << k;
            graded += !alone->alfaMid[k].halves.empty();
        }
        EXPECT_GT(graded, 0);
    }

    // What is taken is the other's, each wavelength from its own place: numbered halves come back
    // as their numbers.
    SlabDevice dev(1e-6, 11);
    MakeGraded(dev);
    PutOnMesh(dev, coarse);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    std::vector<double>& theirs = dev.gp.alfaMid[3].halves.Edit();
    ASSERT_EQ(theirs.size(), 2 * kWavelengths.size());
    for (size_t i = 0; i < theirs.size(); ++i) theirs[i] = static_cast<double>(i);
    auto probe = recordOf(dev, {1100.0, 500.0, 800.0});
    ASSERT_EQ(bepaal_alfa(dev.cv, *probe, &dev.gp), 1);
    const std::vector<double> expected = {7.0, 1.0, 4.0, 16.0, 10.0, 13.0};
    EXPECT_EQ(probe->alfaMid[3].halves.values(), expected);
}

// The reach a row keeps with its numbers is never served stale: an edit forgets it, a copy that
// shared the numbers keeps the old ones' reach, and another length is measured anew.
TEST(AbsorptionRowReach, KeptReachFollowsEveryChangeOfItsNumbers)
{
    AbsorptionRow row(std::vector<double>{1.0, 2.0, 0.0, 0.0});
    const AbsorptionRow shared = row;
    EXPECT_EQ(row.ReachWithin(4).end, 2);
    EXPECT_TRUE(row.ReachWithin(4).plain);

    row.Edit()[3] = 5.0;   // written past the old end
    EXPECT_EQ(row.ReachWithin(4).end, 4);
    EXPECT_EQ(row.ReachWithin(2).end, 2);   // another length
    EXPECT_EQ(shared.ReachWithin(4).end, 2);   // the copy keeps its own numbers

    row.Edit()[0] = -1.0;   // a negative number within the reach
    EXPECT_FALSE(row.ReachWithin(4).plain);
    row.Edit()[0] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(row.ReachWithin(4).plain);
    row.Edit()[0] = 1.0;
    EXPECT_TRUE(row.ReachWithin(4).plain);

    row.Edit()[3] = -0.0;   // -0 is a number the optics read: it ends no row
    EXPECT_EQ(row.ReachWithin(4).end, 4);
    row.Edit()[3] = 0.0;
    EXPECT_EQ(row.ReachWithin(4).end, 2);
}
