// VORNA - one-dimensional thin-film device simulator
// The optics of a re-mesh of the shipped silicon diode: under a generation file the new mesh gets
// the file's profile and no absorption is computed; under a spectrum only what depends on the mesh
// is redone, and the result is what a record computed afresh on the new mesh holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definition_file.h"
#include "model/calcrecords.h"
#include "model/generation_record.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/gradinglaws.h"
#include "physics/spectrum.h"
#include "solver/remesh.h"
#include "solver/solver.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFileGeneration = 2.5e25;   // per m^3 per s, uniform through the device

// The shipped silicon diode in equilibrium on its initial mesh, lit by the AM1.5G spectrum or by a
// uniform generation file, its optics prepared as a calculation prepares them. Graded, each layer
// runs in composition from pure A to pure B, two materials of silicon's own gap and absorption:
// the same device, whose absorption is mixed at the composition of each point. The records are the
// test's own.
struct Silicon {
    std::unique_ptr<InputParameters> set1 = std::make_unique<InputParameters>();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    fs::path folder;
    bool ok = false;

    Silicon(bool fromFile, bool graded)
    {
        folder = fs::temp_directory_path() / ("vorna_remesh_optics_" + std::to_string(getpid()));
        fs::create_directories(folder);
        if (!testdevice::read_definition_file("Si_pn_homojunction.def", *set1)) return;
        testdevice::update_contacts(*set1);
        for (int L = 0; graded && L < set1->cellParas.numberOfLayers; ++L) {
            LayerParameters& layer = set1->cellParas.layer[L];
            layer.compositionMode = 1;
            layer.composition.law = GRADING_LINEAR;
            layer.composition.gradedOn = 1;
            layer.composition.left = 0.0;
            layer.composition.right = 1.0;
            layer.material.Eg.law = GRADING_LINEAR;
        }
        SolveSettings& settings = set3->settings;
        settings = SolveSettings{};
        WorkPoint& wp = settings.workPoint;
        wp.dark = 0;
        wp.temperature = 300.0;
        wp.spectrumFile = testdevice::program_root() + "/data/spectrum/AM1_5G 1 sun.spe";
        wp.generationFromFile = fromFile ? 1 : 0;
        wp.attenuation = 100.0;
        if (fromFile) {
            // Positions in um, over the 100 um base and the 0.5 um emitter and a little beyond.
            wp.generationFile = (folder / "uniform.gen").string();
            std::ofstream(wp.generationFile) << "0\t2.5e25\n50\t2.5e25\n101\t2.5e25\n";
        }
        InitialiseGenerationParameters(*gp, nullptr);
        gp->numberOfWavelengths = bepaal_spectrum(wp, gp->wavelengths, gp->power);
        BerekenFilterSpectra(*gp, *set1);
        parameterset1_to_3(*set1, *set3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
        CalculationVariables& c = *cv;
        CreateCalculationVariables(c, gp.get(), set3.get(), 1, 0);
        c.gp = gp.get();
        ForgetAbsorptionTables(*gp);
        if (bepaal_alfa(c, *gp) != 1) return;
        CalculateIncomingFluxes(c, *gp, kPhotonsPerJouleNm, 0);
        CalculateFluxes(c, *gp, wp.generationFromFile);
        CalculateGeneration(c, *gp);
        if (fromFile && bereken_generatie_uit_file(c, *gp) != 1) return;
        ok = equilibrium(c).converged();
    }
    ~Silicon() { fs::remove_all(folder); }

    // A re-mesh that changes the mesh: a step of 2 kT/q in the potential inside each layer asks for
    // new points around it.
    int remesh()
    {
        CalculationVariables& c = *cv;
        for (int L = 0; L < set3->number_of_layers; ++L) {
            const int middle = (c.mesh.first_point[L] + c.mesh.last_point[L]) / 2;
            for (int k = middle; k <= c.mesh.last_point[L]; ++k) c.psi[k] += 2.0;
        }
        update_psivar(c);
        return RecalculateIntervals(c);
    }
};

// Whether mesh point k of layer L lies where a point of the old mesh lay.
bool WasThere(const Mesh& old, const Mesh& m, int L, int k)
{
    for (int i = old.first_point[L]; i <= old.last_point[L]; ++i)
        if (old.x[i] == m.x[k]) return true;
    return false;
}

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <typename Array>
bool SameBits(const Array& a, const Array& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameBits(a[i], b[i])) return false;
    return true;
}

} // namespace

// Under a generation file a re-mesh builds no table and mixes no spectrum. The file's uniform
// generation holds at every new point and no spectral light enters (no spectral rows are kept). The points at a composition met
// before (a new point at the middle of an old interval among them) carry the absorption a fresh
// computation gives; any other new point of a graded layer is left without (the file's generation
// does not use it).
TEST(RemeshOptics, UnderAGenerationFileNoAbsorptionIsComputed)
{
    for (const bool graded : {false, true}) {
        SCOPED_TRACE(graded ? "graded" : "ungraded");
        Silicon si(true, graded);
        ASSERT_TRUE(si.ok);
        const AbsorptionTables& tables = si.gp->absorptionTables;
        const long built = tables.tablesBuilt, mixed = tables.spectraMixed;
        const Mesh old = si.cv->mesh;
        ASSERT_EQ(si.remesh(), 1);
        const CalculationVariables& cv = *si.cv;
        const int N = cv.mesh.n_points;
        ASSERT_GT(N, old.n_points);
        EXPECT_EQ(tables.tablesBuilt, built);
        EXPECT_EQ(tables.spectraMixed, mixed);

        const NormalisationScales& s = si.set3->scales;
        for (int L = 0; L < si.set3->number_of_layers; ++L)
            for (int k = cv.mesh.first_point[L]; k <= cv.mesh.last_point[L]; ++k) {
                const double G = si.gp->totalGeneration[k] * s.diffusion * s.density[L] / (s.length * s.length);
                EXPECT_NEAR(G, kFileGeneration, 1e-12 * kFileGeneration) << k;
            }
        // No spectral light: no spectral rows, and no optical rates from them.
        EXPECT_TRUE(si.gp->flux.empty());
        EXPECT_TRUE(si.gp->spectralGeneration.empty());

        auto fresh = std::make_unique<GenerationParameters>(*si.gp);
        ForgetAbsorptionTables(*fresh);
        ASSERT_EQ(bepaal_alfa(*si.cv, *fresh), 1);
        int without = 0;
        for (int L = 0; L < si.set3->number_of_layers; ++L)
            for (int k = cv.mesh.first_point[L]; k <= cv.mesh.last_point[L]; ++k) {
                EXPECT_TRUE(SameBits(si.gp->lambdaGap[k], fresh->lambdaGap[k])) << k;
                if (graded && !WasThere(old, cv.mesh, L, k) && si.gp->alfa_us[k].empty()) {
                    ++without;
                    continue;
                }
                EXPECT_TRUE(SameBits(si.gp->alfa_us[k], fresh->alfa_us[k])) << k;
                EXPECT_TRUE(SameBits(si.gp->alfa[k], fresh->alfa[k])) << k;
            }
        EXPECT_EQ(without > 0, graded);
    }
}

namespace {

// The rows one interval's optics are formed from: its points' absorption, its middle's and its
// halves' means.
struct IntervalRows {
    AbsorptionRow left, right, middle, halves;
};
using RowsByEnds = std::map<std::pair<std::uint64_t, std::uint64_t>, IntervalRows>;

RowsByEnds IntervalRowsByEnds(const CalculationVariables& cv, const GenerationParameters& gp)
{
    RowsByEnds rows;
    const Mesh& m = cv.mesh;
    for (int k = 0; k + 1 < m.n_points; ++k)
        rows[{std::bit_cast<std::uint64_t>(m.x[k]), std::bit_cast<std::uint64_t>(m.x[k + 1])}] = {
            gp.alfa[k], gp.alfa[k + 1], gp.alfaMid[k].row, gp.alfaMid[k].halves};
    return rows;
}

// Whether both are the very same row, or both hold none.
bool SameRow(const AbsorptionRow& a, const AbsorptionRow& b) { return a.SameRowAs(b); }

}  // namespace

// Under the spectrum a re-mesh builds no table; it mixes a spectrum only at each new composition
// (none in ungraded layers), at a point or at the middle of an interval, and redoes the fluxes and
// the generation (the boxes' too, from the half intervals' losses of the mesh before where they
// serve): bit for bit what a record computed afresh on the new mesh holds. An interval the re-mesh
// keeps (between the same ends) keeps its very rows, the new compositions mixed meanwhile
// notwithstanding, and takes its half intervals' losses from the mesh before: only the new
// intervals' are formed.
TEST(RemeshOptics, UnderASpectrumOnlyTheMeshDependentPartIsRedone)
{
    for (const bool graded : {false, true}) {
        SCOPED_TRACE(graded ? "graded" : "ungraded");
        Silicon si(false, graded);
        ASSERT_TRUE(si.ok);
        const AbsorptionTables& tables = si.gp->absorptionTables;
        const long built = tables.tablesBuilt, mixed = tables.spectraMixed;
        const Mesh old = si.cv->mesh;
        // One composition per ungraded layer; one per point of a graded one, and those of the
        // middles of its intervals, each mixed once.
        const int layers = si.set3->number_of_layers;
        const auto compositions = [&] {
            std::size_t n = 0;
            for (int L = 0; L < layers; ++L) n += tables.layer[L].byComposition.size();
            return n;
        };
        const std::size_t before = compositions();
        EXPECT_EQ(mixed, static_cast<long>(before));
        if (graded) {
            EXPECT_GT(mixed, old.n_points);
        } else {
            EXPECT_EQ(mixed, layers);
        }
        const RowsByEnds rowsBefore = IntervalRowsByEnds(*si.cv, *si.gp);
        ASSERT_EQ(si.remesh(), 1);
        const CalculationVariables& cv = *si.cv;
        const int N = cv.mesh.n_points;
        ASSERT_GT(N, old.n_points);
        // Kept intervals: their rows and losses are those of before; new ones: theirs are formed.
        int kept = 0, formed = 0;
        const std::vector<unsigned char>& lossFormed = si.gp->work.lossFormed;
        ASSERT_GE(lossFormed.size(), static_cast<size_t>(N - 1));
        for (const auto& [ends, rows] : IntervalRowsByEnds(cv, *si.gp)) {
            int k = 0;
            while (k + 1 < N && std::bit_cast<std::uint64_t>(cv.mesh.x[k]) != ends.first) ++k;
            const auto it = rowsBefore.find(ends);
            if (it == rowsBefore.end()) {
                ++formed;
                EXPECT_EQ(lossFormed[k], 1) << k;
                continue;
            }
            ++kept;
            const IntervalRows& was = it->second;
            EXPECT_TRUE(rows.left.SharesWith(was.left)) << k;
            EXPECT_TRUE(rows.right.SharesWith(was.right)) << k;
            EXPECT_TRUE(SameRow(rows.middle, was.middle)) << k;
            EXPECT_TRUE(SameRow(rows.halves, was.halves)) << k;
            EXPECT_EQ(lossFormed[k], 0) << k;
        }
        EXPECT_GT(kept, 0);
        EXPECT_GT(formed, 0);
        int added = 0;
        for (int L = 0; graded && L < si.set3->number_of_layers; ++L)
            for (int k = cv.mesh.first_point[L]; k <= cv.mesh.last_point[L]; ++k) added += !WasThere(old, cv.mesh, L, k);
        EXPECT_EQ(tables.tablesBuilt, built);
        // Every spectrum mixed is one of a composition not met before, and every new point has one.
        EXPECT_EQ(tables.spectraMixed, mixed + static_cast<long>(compositions() - before));
        EXPECT_GE(tables.spectraMixed, mixed + added);

        // The fresh record starts with a workspace of its own: nothing kept from a mesh before.
        auto fresh = std::make_unique<GenerationParameters>(*si.gp);
        fresh->work = OpticsWorkspace{};
        ForgetAbsorptionTables(*fresh);
        ASSERT_EQ(bepaal_alfa(*si.cv, *fresh), 1);
        CalculateFluxes(*si.cv, *fresh, 0);
        CalculateGeneration(*si.cv, *fresh);
        ASSERT_EQ(si.gp->boxGenerationPoints, N);
        ASSERT_EQ(fresh->boxGenerationPoints, N);
        for (int k = 0; k < N; ++k) {
            EXPECT_TRUE(SameBits(si.gp->alfa_us[k], fresh->alfa_us[k])) << k;
            EXPECT_TRUE(SameBits(si.gp->alfa[k], fresh->alfa[k])) << k;
            EXPECT_TRUE(SameBits(si.gp->totalGeneration[k], fresh->totalGeneration[k])) << k;
            EXPECT_TRUE(SameBits(si.gp->boxGeneration[k], fresh->boxGeneration[k])) << k;
        }
        EXPECT_TRUE(SameBits(si.gp->flux, fresh->flux));
        int differing = 0;
        for (int a = 0; a < si.gp->numberOfWavelengths; ++a)
            for (int k = 0; k < N; ++k)
                differing += !SameBits(SpectralGenerationAt(*si.gp, a, k, N), SpectralGenerationAt(*fresh, a, k, N));
        EXPECT_EQ(differing, 0);
    }
}

// The mean absorption over the halves of a graded layer's intervals after a re-mesh: those of the
// intervals the re-mesh kept are the rows formed before, those of its new intervals are formed,
// and every one is, to the bit, what a record computed afresh on the new mesh holds. A change of
// the grading on the same mesh forms every one afresh.
TEST(RemeshOptics, GradedHalvesOfKeptIntervalsAreTakenAndEqualFreshOnes)
{
    Silicon si(false, true);
    ASSERT_TRUE(si.ok);
    const auto halvesByEnds = [&] {
        std::map<std::pair<double, double>, AbsorptionRow> rows;
        const Mesh& m = si.cv->mesh;
        for (int k = 0; k + 1 < m.n_points; ++k)
            if (!si.gp->alfaMid[k].halves.empty()) rows[{m.x[k], m.x[k + 1]}] = si.gp->alfaMid[k].halves;
        return rows;
    };
    // Every interval's halves as a record computed afresh on the mesh of the fixture gives them.
    const auto expectFresh = [&] {
        auto fresh = std::make_unique<GenerationParameters>(*si.gp);
        fresh->work = OpticsWorkspace{};
        ForgetAbsorptionTables(*fresh);
        for (MidAbsorption& m : fresh->alfaMid) m = MidAbsorption{};
        ASSERT_EQ(bepaal_alfa(*si.cv, *fresh), 1);
        int graded = 0;
        for (int k = 0; k + 1 < si.cv->mesh.n_points; ++k) {
            const AbsorptionRow& kept = si.gp->alfaMid[k].halves;
            EXPECT_TRUE(SameBits(kept.values(), fresh->alfaMid[k].halves.values())) << k;
            graded += !kept.empty();
        }
        EXPECT_GT(graded, 0);
    };
    const auto before = halvesByEnds();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(si.remesh(), 1);
    int taken = 0, formed = 0;
    for (const auto& [ends, row] : halvesByEnds()) {
        const auto it = before.find(ends);
        if (it != before.end() && row.SharesWith(it->second)) ++taken;
        else ++formed;
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(formed, 0);
    expectFresh();

    // The grading changes, the mesh stays: nothing formed under the old grading serves.
    const auto kept = halvesByEnds();
    for (int L = 0; L < si.set3->number_of_layers; ++L) si.set3->composition_profile[L].right = 0.5;
    ASSERT_EQ(bepaal_alfa(*si.cv, *si.gp), 1);
    for (const auto& [ends, row] : halvesByEnds()) {
        const auto it = kept.find(ends);
        EXPECT_FALSE(it != kept.end() && row.SharesWith(it->second));
    }
    expectFresh();
}

// The rows a graded cell keeps from one calculation to the next (the halves' means of its
// intervals, kept by their ends, and the half intervals' losses) after one input changed at a
// time: every row the calculation holds is, to the bit, what a record computed afresh holds. Each
// change but the meshes' leaves intervals between the same ends whose rows it changes, so a kept
// row served there would be stale; the meshes' keep intervals whose rows serve.
TEST(RemeshOptics, NoKeptRowIsServedAfterAnInputChanged)
{
    struct Change {
        const char* what;
        std::function<void(Silicon&)> apply;
        bool staleAtSameEnds;   // rows between the same ends change
    };
    const auto shiftFrom = [](Silicon& si, int from, double um) {
        Mesh m = si.cv->mesh;
        const double L = si.set3->scales.length;
        for (int k = from; k < m.n_points; ++k) {
            m.x_um[k] += um;
            m.x_m[k] = 1e-6 * m.x_um[k];
            m.x[k] = m.x_m[k] / L;
        }
        for (int k = 0; k + 1 < m.n_points; ++k) m.h[k] = m.x[k + 1] - m.x[k];
        si.cv->mesh = m;
    };
    const Change changes[] = {
        {"the length scale", [](Silicon& si) { si.set3->scales.length *= 1.25; }, true},
        // The first layer ends further on: its points before the end stay where they were.
        {"a layer's thickness",
         [&](Silicon& si) {
             const Mesh& m = si.cv->mesh;
             const int last = m.last_point[0];
             shiftFrom(si, last, 0.5 * (m.x_um[last] - m.x_um[last - 1]));
         },
         true},
        {"the composition's grading",
         [](Silicon& si) {
             for (int L = 0; L < si.set3->number_of_layers; ++L) si.set3->composition_profile[L].right = 0.5;
         },
         true},
        {"one wavelength",
         [](Silicon& si) {
             const int a = si.gp->numberOfWavelengths / 4;
             si.gp->wavelengths[a] *= 1.001;
         },
         true},
        {"a finer mesh", [](Silicon& si) { ASSERT_EQ(si.remesh(), 1); }, false},
        {"a coarser mesh",
         [](Silicon& si) {
             const Mesh first = si.cv->mesh;
             ASSERT_EQ(si.remesh(), 1);
             CalculateFluxes(*si.cv, *si.gp, 0);
             ASSERT_EQ(CarryStateToMesh(*si.cv, first), 1);
         },
         false},
    };
    using Rows = std::map<std::pair<std::uint64_t, std::uint64_t>, AbsorptionRow>;
    const auto halvesByEnds = [](const Silicon& si) {
        Rows rows;
        const Mesh& m = si.cv->mesh;
        for (int k = 0; k + 1 < m.n_points; ++k)
            if (!si.gp->alfaMid[k].halves.empty())
                rows[{std::bit_cast<std::uint64_t>(m.x_um[k]), std::bit_cast<std::uint64_t>(m.x_um[k + 1])}] =
                    si.gp->alfaMid[k].halves;
        return rows;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Silicon si(false, true);
        ASSERT_TRUE(si.ok);
        const Rows before = halvesByEnds(si);
        ASSERT_FALSE(before.empty());
        change.apply(si);
        ASSERT_EQ(bepaal_alfa(*si.cv, *si.gp), 1);
        CalculateFluxes(*si.cv, *si.gp, 0);
        CalculateGeneration(*si.cv, *si.gp);

        // Rows between ends of before: changed where the input changes them, taken where not.
        int changed = 0, taken = 0;
        for (const auto& [ends, row] : halvesByEnds(si)) {
            const auto it = before.find(ends);
            if (it == before.end()) continue;
            changed += !SameBits(row.values(), it->second.values());
            taken += row.SharesWith(it->second);
        }
        if (change.staleAtSameEnds) EXPECT_GT(changed, 0);
        else EXPECT_GT(taken, 0);

        auto fresh = std::make_unique<GenerationParameters>(*si.gp);
        fresh->work = OpticsWorkspace{};
        ForgetAbsorptionTables(*fresh);
        for (MidAbsorption& m : fresh->alfaMid) m = MidAbsorption{};
        ASSERT_EQ(bepaal_alfa(*si.cv, *fresh), 1);
        CalculateFluxes(*si.cv, *fresh, 0);
        CalculateGeneration(*si.cv, *fresh);
        const int N = si.cv->mesh.n_points;
        int differing = 0;
        for (int k = 0; k + 1 < N; ++k)
            differing += !SameBits(si.gp->alfaMid[k].halves.values(), fresh->alfaMid[k].halves.values());
        EXPECT_EQ(differing, 0) << "halves";
        differing = 0;
        for (int k = 0; k < N; ++k) differing += !SameBits(si.gp->boxGeneration[k], fresh->boxGeneration[k]);
        EXPECT_EQ(differing, 0) << "the boxes' generation";
        EXPECT_TRUE(SameBits(si.gp->flux, fresh->flux));
    }
}
