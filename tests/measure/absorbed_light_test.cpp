// VORNA - one-dimensional thin-film device simulator
// The light a cell absorbs is the light it generates, on any mesh. Each box of the continuity rows
// takes the photons it absorbs, so the generation current the rows take, summed over the boxes,
// is the photon current Lambert-Beer gives each layer (every wavelength's entering flux times
// 1 - exp(-its optical depth), the depths summed over the layer's intervals from the absorption
// at the mesh points), whether the mesh is coarse or fine; and no probe wavelength of a QE sweep
// collects more photons than enter the cell. On graded absorbers, where the light decays fast
// within a box of the default mesh: a straight grading, a notch and a grading read from a file.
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
#include "platform/util.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/steady_state.h"

namespace {

// The three meshes: the largest neighbour ratio the setting takes, the default one and the
// smallest.
constexpr double kCoarse = 3.0, kFine = 1.1;
// A probe's current difference is known to 1e-4 of its photon current: its QE to 0.01 points.
constexpr double kQEAccuracy = 0.01;   // percentage points

struct Case {
    const char* file;
    double ratio;   // 0: the file's own
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file << " at ratio " << c.ratio; }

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
        shippedcdte::illuminate(*cv, *gp);
        if (!equilibrium(*cv).converged() || !onder_belichting(*cv).converged()) return;
        CopyCalculationVariables(*sc, *cv);
        ok = true;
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
    // Photons per m^2 and s absorbed by Lambert-Beer: per layer, the light entering it times
    // 1 - exp(-its depth); the light that reaches the far contact leaves the cell.
    double absorbed() const
    {
        const Mesh& m = cv->mesh;
        const bool fromLeft = gp->illuminationSide == -1;
        double sum = 0.0;
        for (int a = 0; a < gp->numberOfWavelengths; ++a) {
            double entering = gp->incomingFlux_us[a];
            for (int i = 0; i < m.n_layers; ++i) {
                const int L = fromLeft ? i : m.n_layers - 1 - i;
                double depth = 0.0;
                for (int k = m.first_point[L]; k < m.last_point[L]; ++k) {
                    // The light crossing an interval decays with the absorption of the point it
                    // comes from.
                    const auto& alpha = gp->alfa[fromLeft ? k : k + 1];
                    depth += (a < static_cast<int>(alpha.size()) ? alpha[a] : 0.0) * m.h[k];
                }
                const double leaving = entering * std::exp(-depth);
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
    EXPECT_NEAR(cell.generated(), absorbed, 1e-9 * absorbed) << cell.cv->mesh.n_points << " points";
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
};

INSTANTIATE_TEST_SUITE_P(GradedAbsorbers, AbsorbedLight, ::testing::ValuesIn(kCases), [](const auto& info) {
    const std::string name = info.param.file;
    const std::string cell = name.find("notch") != std::string::npos  ? "Notch"
                             : name.find("file") != std::string::npos ? "FromFile"
                                                                      : "Straight";
    const std::string mesh = info.param.ratio == kCoarse ? "Coarse" : info.param.ratio == kFine ? "Fine" : "Default";
    return cell + mesh;
});

}  // namespace
