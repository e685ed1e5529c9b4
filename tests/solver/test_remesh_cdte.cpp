// VORNA - one-dimensional thin-film device simulator
// The adaptive mesh against a fixed fine mesh on the shipped CdTe cell under AM1.5G light.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/parameters.h"
#include "model/workpoint.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/gradedmesh.h"
#include "physics/spectrum.h"
#include "device_fixture.h"
#include "solver/remesh.h"
#include "solver/solver.h"
#include "shipped_cdte.h"

namespace {


struct CdTeCell {
    shippedcdte::Parameters p;
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    bool loaded = false;

    // refine: every interval of the generator's mesh cut into this many equal parts.
    CdTeCell(int remesh, int refine)
    {
        loaded = shippedcdte::load(p, *gp, remesh);
        if (!loaded) return;
        CalculationVariables& c = *cv;
        CreateCalculationVariables(c, gp.get(), p.set3.get(), 1, 0);
        if (refine > 1) {
            Mesh fine = c.mesh;
            SizeMesh(fine, MAX_MESH_POINTS);
            int k = 0;
            for (int L = 0; L < c.mesh.n_layers; ++L) {
                fine.first_point[L] = k;
                for (int i = c.mesh.first_point[L]; i < c.mesh.last_point[L]; ++i)
                    for (int j = 0; j < refine; ++j)
                        fine.x[k++] = c.mesh.x[i] + (c.mesh.x[i + 1] - c.mesh.x[i]) * j / refine;
                fine.x[k] = c.mesh.x[c.mesh.last_point[L]];
                fine.last_point[L] = k;
                fine.layer_points[L] = fine.last_point[L] - fine.first_point[L] + 1;
                ++k;
            }
            SizeMesh(fine, k);
            for (int i = 0; i < k; ++i) {
                fine.x_m[i] = p.set3->scales.length * fine.x[i];
                fine.x_um[i] = 1e6 * p.set3->scales.length * fine.x[i];
                if (i > 0) fine.h[i - 1] = fine.x[i] - fine.x[i - 1];
            }
            c.mesh = fine;
            c.initial_mesh = fine;
            Full_x_Dependence(c);
            CreateCalculationVariables(c, gp.get(), p.set3.get(), 0, 0);
        }
        shippedcdte::illuminate(c, *gp);
    }

    // Current density (mA/cm2) at the solver's voltage V (forward bias positive: the p-type CdTe
    // is on the left contact), -1e30 on failure.
    double current_at(double V)
    {
        CalculationVariables& c = *cv;
        if (!equilibrium(c).converged()) return -1e30;
        if (!onder_belichting(c).converged()) return -1e30;
        if (V != 0.0 && !volgende_iv_punt(c, 0.0, V, 7).converged()) return -1e30;
        return testdevice::currents_of(c)->current;
    }
};

// The solve at V (solver's voltage: forward bias positive) with re-meshing on the generator's
// mesh, against the generator's mesh with every interval cut in three, held fixed.
void expect_fine_mesh_current(double V)
{
    CdTeCell fine(0, 3);
    ASSERT_TRUE(fine.loaded);
    const double Jfine = fine.current_at(V);
    ASSERT_GT(Jfine, -1e29) << "the fine fixed mesh did not solve";
    CdTeCell coarse(0, 1);
    const double Jcoarse = coarse.current_at(V);
    CdTeCell adaptive(1, 1);
    const int before = adaptive.cv->mesh.n_points;
    const double Jadaptive = adaptive.current_at(V);
    // Every box generates the photons it absorbs on either mesh, so the generator's mesh alone is
    // near already (some 3e-5 of the current at short circuit, 4e-4 at 0.8 V); what re-meshing
    // resolves besides (the carriers' collection and recombination) takes the current several
    // times closer to the fine mesh's.
    EXPECT_GT(adaptive.cv->mesh.n_points, before);
    EXPECT_EQ(adaptive.cv->iter_total > 0, true);
    EXPECT_NEAR(Jadaptive, Jfine, 2e-4 * std::fabs(Jfine));
    EXPECT_GT(std::fabs(Jcoarse - Jfine), 4.0 * std::fabs(Jadaptive - Jfine));
}

TEST(RemeshCdTe, ShortCircuitCurrentOfTheFineMesh) { expect_fine_mesh_current(0.0); }

// Between the maximum-power point and open circuit, where the diode current takes a quarter of the
// light current.
TEST(RemeshCdTe, CurrentAtForwardBiasOfTheFineMesh) { expect_fine_mesh_current(0.8); }

// A solve with re-meshing ends on a mesh the re-mesh keeps but for the removals it lists, and those
// are the removals of the state it ends on, however its loops came to end (the corrections that
// resolve the current move the state after the loops' last re-mesh): otherwise the mesh a sweep
// prints on depends on the terminations, and so does the current (3e-4 of it near the open-circuit
// voltage). The cell lit, stepped from short circuit to -1 V and from there to 1 V, as the C-V and
// I-V sweeps go: after each step the re-mesh of a copy of the state cuts nothing and lists what the
// solve listed; a re-mesh that makes its removals removes just those.
TEST(RemeshCdTe, EverySolveEndsOnAMeshItsRemeshKeeps)
{
    CdTeCell cell(1, 1);
    ASSERT_TRUE(cell.loaded);
    CalculationVariables& c = *cell.cv;
    ASSERT_TRUE(equilibrium(c).converged());
    ASSERT_TRUE(onder_belichting(c).converged());
    const auto copy = std::make_unique<CalculationVariables>();
    double V = 0.0;
    int steps = 0;
    int removals = 0;
    const auto step_to = [&](double to) {
        SCOPED_TRACE(to);
        ASSERT_TRUE(volgende_iv_punt(c, V, to, 2).converged());
        V = to;
        ++steps;
        *copy = c;
        EXPECT_EQ(RecalculateIntervals(*copy, PointRemovals::Listed), 0)
            << "at " << to << " V, " << c.mesh.n_points << " points";
        EXPECT_EQ(copy->mesh, c.mesh);
        EXPECT_EQ(copy->listedRemovals, c.listedRemovals);
        removals += int(c.listedRemovals.size());
        *copy = c;
        EXPECT_EQ(RecalculateIntervals(*copy), c.listedRemovals.empty() ? 0 : 1);
        EXPECT_EQ(copy->mesh.n_points, c.mesh.n_points - int(c.listedRemovals.size()));
    };
    for (int k = 1; k <= 10; ++k) step_to(-0.1 * k);
    for (int k = -9; k <= 20; ++k) step_to(0.05 * k);
    EXPECT_EQ(steps, 40);
    EXPECT_GT(removals, 0);  // the sweep back from -1 V gives up points it refined
}

}  // namespace
