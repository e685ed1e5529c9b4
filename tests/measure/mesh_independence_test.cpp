// VORNA - one-dimensional thin-film device simulator
// Any mesh, the same answer: the short-circuit current of a cell and its quantum efficiency on the
// default mesh are those of a mesh refined to a neighbour ratio of 1.1, within what the mesh is
// meant to resolve. On the shipped cells and on an absorber whose band gap is graded by its
// composition (1.05 to 1.35 eV), where the absorption changes across every interval of the
// absorber and the light near the graded edge is absorbed within a few of them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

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

constexpr double kFineRatio = 1.1;

struct Case {
    const char* file;
    double currentAgreement;   // of the short-circuit current
    double lowest, highest;    // nm, the QE compared over this range (none where lowest > highest)
    double qeAgreement;        // percentage points
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

// The cell at short circuit under the AM1.5G spectrum, on the mesh of the neighbour ratio given
// (0: the file's own).
struct Cell {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    double current = 0.0;   // mA/cm2
    bool ok = false;

    Cell(const std::string& file, double ratio)
    {
        if (!shippedcdte::load(p, *gp, 1, file)) return;
        if (ratio > 0.0) p.set3->convergence.maxNeighbourRatio = ratio;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        if (!equilibrium(*cv).converged() || !onder_belichting(*cv).converged()) return;
        auto profiles = std::make_unique<CurrentProfiles>();
        ExtractCurrentProfiles(*cv, *profiles);
        current = profiles->current;
        CopyCalculationVariables(*sc, *cv);
        ok = true;
    }

    QESweepResult sweep(double first, double last, int n)
    {
        CopyCalculationVariables(*cv, *sc);
        cv->gp = cv->gp_bias = gp.get();
        gp->qeMode = 0;
        gp->qePower = 1.0;   // W/m^2
        SweepAction a{1, first, last, n, 0};
        QESweepSetup setup;
        setup.sign = current < 0.0 ? 1 : -1;
        setup.workPoint = sc.get();
        setup.set1 = p.set1.get();
        SweepControl quiet;
        QESweepResult result;
        EXPECT_EQ(calcqe(*cv, a, setup, quiet, result), 1);
        return result;
    }
};

class MeshIndependence : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { SetProjectDir(testdevice::program_root() + "/tests/data"); }
    void TearDown() override { SetProjectDir(""); }
};

TEST_P(MeshIndependence, TheDefaultMeshGivesTheFineMeshsCurrentAndQE)
{
    const Case& c = GetParam();
    Cell standard(c.file, 0.0), fine(c.file, kFineRatio);
    ASSERT_TRUE(standard.ok && fine.ok);
    ASSERT_LT(standard.cv->mesh.n_points, fine.cv->mesh.n_points);
    EXPECT_NEAR(standard.current, fine.current, c.currentAgreement * std::fabs(fine.current))
        << standard.cv->mesh.n_points << " and " << fine.cv->mesh.n_points << " points";
    if (c.lowest > c.highest) return;
    const int n = static_cast<int>((c.highest - c.lowest) / 20.0) + 1;
    const QESweepResult a = standard.sweep(c.lowest, c.highest, n), b = fine.sweep(c.lowest, c.highest, n);
    ASSERT_EQ(a.failed, 0) << a.failure;
    ASSERT_EQ(b.failed, 0) << b.failure;
    ASSERT_EQ(a.nc, n);
    ASSERT_EQ(b.nc, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(a.qe[i], b.qe[i], c.qeAgreement) << a.lambda[i] << " nm";
}

// The graded cell's QE from the blue to past its graded edge (1.05 eV: 1181 nm).
const Case kCases[] = {
    {"CdTe_SnO2_CdS_CdTe.def", 3e-4, 1.0, 0.0, 0.0},
    {"CIGS_ZnO_CdS_CIGS.def", 3e-4, 1.0, 0.0, 0.0},
    {"Si_pn_homojunction.def", 3e-4, 1.0, 0.0, 0.0},
    {"../../tests/data/def/graded_cigs.def", 5e-4, 330.0, 1250.0, 0.3},
};

INSTANTIATE_TEST_SUITE_P(Cells, MeshIndependence, ::testing::ValuesIn(kCases), [](const auto& info) {
    const std::string name = info.param.file;
    if (name.find("graded_cigs") != std::string::npos) return std::string("GradedByComposition");
    return name.substr(0, name.find('_'));
});

}  // namespace
