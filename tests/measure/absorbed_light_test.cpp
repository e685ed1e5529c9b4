// VORNA - one-dimensional thin-film device simulator
// The light a cell absorbs is the light it generates, on any mesh. Each box of the continuity rows
// takes the photons it absorbs, so the generation current the rows take, summed over the boxes,
// is the photon current Lambert-Beer gives each layer (every wavelength's entering flux times
// 1 - exp(-its optical depth), the depth the integral of the absorption over the layer as its
// grading gives it, taken here on a grid of its own far finer than any mesh), whether the mesh is
// coarse or fine; and no probe wavelength of a QE sweep collects more photons than enter the cell.
// On graded absorbers, where the light decays fast within a box of the default mesh and the
// absorption changes across it: a straight grading, a notch, a grading read from a file and a
// band gap graded by the composition from 1.05 to 1.35 eV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../solver/shipped_cdte.h"
#include "measure/qesweep.h"
#include "model/actionsweeps.h"
#include "model/curves.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "physics/absorption.h"
#include "physics/grading.h"
#include "platform/util.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/steady_state.h"

namespace {

// The three meshes: the largest neighbour ratio the setting takes, the default one and the
// smallest.
constexpr double kCoarse = 3.0, kFine = 1.1;
// The photons the boxes absorb follow the absorption across each interval as the grading gives it
// there, bends and all (the mixed spectra of a graded layer bend wherever a wavelength of a pure
// material's table passes): on any of the meshes, the layers' absorbed light to this part of
// itself. The rule of three values across each interval, exact for an absorption that changes
// along it as a cubic, misses the bends by some 1e-5.
constexpr double kAbsorbedAccuracy = 1e-6;
// A probe's current difference is known to 1e-4 of its photon current: its QE to 0.01 points.
constexpr double kQEAccuracy = 0.01;   // percentage points

struct Case {
    const char* file;
    double ratio;            // 0: the file's own
    double reflector = 0.0;  // the far contact's reflectance at every wavelength
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.file << " at ratio " << c.ratio << " with a back reflector of " << c.reflector;
}

// The cell solved at short circuit under the AM1.5G spectrum, on the mesh its neighbour ratio gives.
struct LitCell {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    bool ok = false;

    explicit LitCell(const Case& c)
    {
        if (!shippedcdte::load(p, *gp, 1, c.file)) return;
        if (c.ratio > 0.0) p.set3->convergence.maxNeighbourRatio = c.ratio;
        p.set3->settings.frontReflection = 0.0;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        if (c.reflector > 0.0) {
            std::vector<double>& far = gp->illuminationSide == -1 ? gp->rightFilter : gp->leftFilter;
            far.assign(gp->numberOfWavelengths, c.reflector);
        }
        shippedcdte::illuminate(*cv, *gp);
        if (!equilibrium(*cv).converged() || !onder_belichting(*cv).converged()) return;
        CopyCalculationVariables(*sc, *cv);
        ok = true;
    }

    // The far contact's reflectance at wavelength a.
    double reflectance(int a) const
    {
        const std::vector<double>& far = gp->illuminationSide == -1 ? gp->rightFilter : gp->leftFilter;
        return a < static_cast<int>(far.size()) ? far[a] : 0.0;
    }

    // Photons per m^2 and s that the boxes generate: the rows' generation of each box times its
    // width, in SI units of the box's layer.
    double generated() const
    {
        const Mesh& m = cv->mesh;
        const NormalisationScales& s = p.set3->scales;
        double sum = 0.0;
        for (int L = 0; L < m.n_layers; ++L)
            for (int k = m.first_point[L]; k <= m.last_point[L]; ++k) {
                const double width = 0.5 * ((k > m.first_point[L] ? m.h[k - 1] : 0.0) +
                                            (k < m.last_point[L] ? m.h[k] : 0.0));
                sum += gp->boxGeneration[k] * width * s.density[L] * s.diffusion / s.length;
            }
        return sum;
    }
    // The same of the rates at the points, each over its box (what the rows took before).
    double atThePoints() const
    {
        const Mesh& m = cv->mesh;
        const NormalisationScales& s = p.set3->scales;
        double sum = 0.0;
        for (int L = 0; L < m.n_layers; ++L)
            for (int k = m.first_point[L]; k <= m.last_point[L]; ++k) {
                const double width = 0.5 * ((k > m.first_point[L] ? m.h[k - 1] : 0.0) +
                                            (k < m.last_point[L] ? m.h[k] : 0.0));
                sum += gp->totalGeneration[k] * width * s.density[L] * s.diffusion / s.length;
            }
        return sum;
    }
    // Every layer's optical depth at every wavelength: the integral of its absorption over its
    // thickness, by Simpson's rule on kSamples intervals, each sample's absorption mixed from the
    // layer's pure materials at the composition its grading gives that position.
    std::vector<std::vector<double>> depths() const
    {
        // Its own error (the bends again, falling as the square of the step) some 1e-7 of the light.
        constexpr int kSamples = 8000;
        const Mesh& m = cv->mesh;
        const int nw = gp->numberOfWavelengths;
        const CellParameters& cell = *p.set3->settings.device;
        const GradingDevice device{&cell, kMetreToMicrometre, nullptr, &p.set3->gradingFiles};
        std::vector<std::vector<double>> out(m.n_layers, std::vector<double>(nw, 0.0));
        std::vector<double> at(kSamples + 1), y(kSamples + 1), alpha(nw);
        for (int L = 0; L < m.n_layers; ++L) {
            const double from = m.x_um[m.first_point[L]], to = m.x_um[m.last_point[L]];
            for (int j = 0; j <= kSamples; ++j) at[j] = from + (to - from) * j / kSamples;
            interpolation(p.set3->composition_profile[L], at.data(), y.data(), 0, kSamples + 1, device);
            const LayerAbsorption& t = gp->absorptionTables.layer[L];
            const LayerParameters& layer = cell.layer[L];
            const double step = (to - from) / kSamples / kMetreToMicrometre;   // m
            for (int j = 0; j <= kSamples; ++j) {
                if (j == 0 || y[j] != y[j - 1])
                    InterpolateAlpha(layer.material, layer.composition.law, t.absorption, gp->wavelengths.data(),
                                     alpha.data(), nw, t.lambdaA.data(), t.alphaA.data(), t.nA, t.lambdaB.data(),
                                     t.alphaB.data(), t.nB, y[j], device);
                const double weight = (j == 0 || j == kSamples ? 1.0 : j % 2 == 1 ? 4.0 : 2.0) * step / 3.0;
                for (int a = 0; a < nw; ++a) out[L][a] += weight * alpha[a];
            }
        }
        return out;
    }

    // Photons per m^2 and s absorbed by Lambert-Beer: per layer, the light entering it times
    // 1 - exp(-its depth); of the light that reaches the far contact its reflectance comes back
    // through the layers the other way, and what reaches the entrance again leaves the cell.
    double absorbed() const
    {
        const Mesh& m = cv->mesh;
        const bool fromLeft = gp->illuminationSide == -1;
        const std::vector<std::vector<double>> depth = depths();
        double sum = 0.0;
        for (int a = 0; a < gp->numberOfWavelengths; ++a) {
            double entering = gp->incomingFlux_us[a];
            for (int i = 0; i < 2 * m.n_layers; ++i) {
                if (i == m.n_layers) entering *= reflectance(a);
                const int j = i < m.n_layers ? i : 2 * m.n_layers - 1 - i;
                const int L = fromLeft ? j : m.n_layers - 1 - j;
                const double leaving = entering * std::exp(-depth[L][a]);
                sum += entering - leaving;
                entering = leaving;
            }
        }
        return sum;
    }

    QESweepResult sweep(double first, double last, int n)
    {
        CopyCalculationVariables(*cv, *sc);
        cv->gp = cv->gp_bias = gp.get();
        gp->qeMode = 0;
        gp->qePower = 1.0;   // W/m^2, 0.1 mW/cm^2
        SweepAction a{1, first, last, n, 0};
        QESweepSetup setup;
        auto profiles = std::make_unique<CurrentProfiles>();
        ExtractCurrentProfiles(*sc, *profiles);
        setup.sign = profiles->current < 0.0 ? 1 : -1;
        setup.workPoint = sc.get();
        setup.set1 = p.set1.get();
        SweepControl quiet;
        QESweepResult result;
        EXPECT_EQ(calcqe(*cv, a, setup, quiet, result), 1);
        return result;
    }
};

class AbsorbedLight : public ::testing::TestWithParam<Case> {
protected:
    WorkPoint savedWp;
    CellParameters savedCell;
    void SetUp() override
    {
        savedWp = wp;
        savedCell = zonnecel;
        // The grading file of the file-graded cell is named bare: it lies in the test data's
        // grading folder.
        SetProjectDir(testdevice::program_root() + "/tests/data");
    }
    void TearDown() override
    {
        SetProjectDir("");
        wp = savedWp;
        zonnecel = savedCell;
    }
};

TEST_P(AbsorbedLight, TheBoxesGenerateThePhotonsTheLayersAbsorbAndNoQEExceedsTheLightLetIn)
{
    LitCell cell(GetParam());
    ASSERT_TRUE(cell.ok);
    ASSERT_EQ(cell.gp->boxGenerationPoints, cell.cv->mesh.n_points);
    const double absorbed = cell.absorbed();
    ASSERT_GT(absorbed, 0.0);
    EXPECT_NEAR(cell.generated(), absorbed, kAbsorbedAccuracy * absorbed) << cell.cv->mesh.n_points << " points";
    // The rates at the points over their boxes miss the photons where the light decays within a
    // box: the check tells the two apart on the coarse mesh.
    if (GetParam().ratio == kCoarse) {
        EXPECT_GT(std::fabs(cell.atThePoints() - absorbed), 1e-4 * absorbed) << cell.cv->mesh.n_points << " points";
    }

    // From the blue, where the light is gone within the first boxes, to near the absorber's edge.
    const QESweepResult r = cell.sweep(400.0, 1000.0, 7);
    ASSERT_EQ(r.failed, 0) << r.failure;
    ASSERT_EQ(r.nc, 7);
    const double front = cell.p.set3->settings.frontReflection;
    for (int i = 0; i < r.nc; ++i) {
        EXPECT_GT(r.qe[i], 0.0) << r.lambda[i] << " nm";
        EXPECT_LE(r.qe[i], 100.0 * (1.0 - front) + kQEAccuracy) << r.lambda[i] << " nm";
    }
}

const Case kCases[] = {
    {"../../tests/data/def/cigs_graded_interface.def", kCoarse},
    {"../../tests/data/def/cigs_graded_interface.def", 0.0},
    {"../../tests/data/def/cigs_graded_interface.def", kFine},
    {"../../tests/data/def/cigs_notch.def", kCoarse},
    {"../../tests/data/def/cigs_notch.def", 0.0},
    {"../../tests/data/def/cigs_notch.def", kFine},
    {"../../tests/data/def/file_graded.def", kCoarse},
    {"../../tests/data/def/file_graded.def", 0.0},
    {"../../tests/data/def/file_graded.def", kFine},
    {"../../tests/data/def/graded_cigs.def", kCoarse},
    {"../../tests/data/def/graded_cigs.def", 0.0},
    {"../../tests/data/def/graded_cigs.def", kFine},
    {"../../tests/data/def/graded_cigs.def", 0.0, 0.9},
};

INSTANTIATE_TEST_SUITE_P(GradedAbsorbers, AbsorbedLight, ::testing::ValuesIn(kCases), [](const auto& info) {
    const std::string name = info.param.file;
    const std::string cell = name.find("notch") != std::string::npos    ? "Notch"
                             : name.find("file") != std::string::npos   ? "FromFile"
                             : name.find("graded_cigs") != std::string::npos ? "ByComposition"
                                                                        : "Straight";
    const std::string mesh = info.param.ratio == kCoarse ? "Coarse" : info.param.ratio == kFine ? "Fine" : "Default";
    return cell + mesh + (info.param.reflector > 0.0 ? "BackReflector" : "");
});

}  // namespace
