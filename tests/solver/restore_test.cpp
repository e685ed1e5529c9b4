// VORNA - one-dimensional thin-film device simulator
// Restoring a stored state after another state's material was formed for another mesh: the
// material and the recombination data of the restored state belong to its own mesh.
#include <memory>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "physics/gradedmesh.h"
#include "solver/calcvars.h"
#include "solver/steady_state.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

}  // namespace

TEST(ReturnToAKnownStartingPoint, RebuildsRecombinationDataOnTheRestoredMesh)
{
    Layer p{0.5e-6, 1e22, 0.0};
    Layer n{1e-6, 0.0, 1e22};
    Device dev({p, n}, 300.0, testdevice::flat_band_work_function(p, 300.0),
               testdevice::flat_band_work_function(n, 300.0));
    // Different thermal velocities in the two layers, so that capture coefficients show which
    // layer's material a point was given; a defect in the second layer.
    CellParameters& cell = dev.set1->cellParas;
    testdevice::set_uniform(cell.layer[0].material.v_th_n, 1e5);
    testdevice::set_uniform(cell.layer[1].material.v_th_n, 3e5);
    LayerParameters& layer = cell.layer[1];
    layer.srhteller = 1;
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) InitialiseBulkRecombinationParameters(layer.srh[0][k], 1, 0);
    testdevice::set_uniform(layer.srh[0][0].Nt, 1e20);
    parameterset1_to_3(*dev.set1, *dev.set3, 300.0, nullptr, 0);
    auto gp = std::make_unique<GenerationParameters>();
    CalculationVariables& known = *dev.cv;
    CreateCalculationVariables(known, gp.get(), dev.set3.get(), 1, 0);
    ASSERT_EQ(known.rdata[1][0][0].size(), 1u);

    // Another record on another mesh, its material formed for that mesh: at the index of the
    // known mesh's first point of layer 1 it holds layer 0's material.
    auto other = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*other, known);
    other->mesh = testdevice::with_extra_point(known.mesh);
    Full_x_Dependence(*other);
    const int first1 = known.mesh.first_point[1];
    ASSERT_NE(other->mat.vth_n_x[first1], known.mat.vth_n_x[first1]);

    auto cv = std::make_unique<CalculationVariables>();
    ReturnToAKnownStartingPoint(*cv, known, 0);
    const RecData& restored = cv->rdata[1][0][0][0];
    const RecData& stored = known.rdata[1][0][0][0];
    for (int k = known.mesh.first_point[1]; k <= known.mesh.last_point[1]; ++k) {
        EXPECT_DOUBLE_EQ(restored.c_n[k], stored.c_n[k]) << k;
        EXPECT_DOUBLE_EQ(restored.Nt[k], stored.Nt[k]) << k;
    }
    // The restored material belongs to the restored mesh: layer 1 starts with its own velocity.
    EXPECT_EQ(cv->mat.vth_n_x[first1], cv->mat.vth_n_x[known.mesh.last_point[1]]);
    EXPECT_NE(cv->mat.vth_n_x[first1], cv->mat.vth_n_x[known.mesh.last_point[0]]);
    for (int k = 0; k < known.mesh.n_points; ++k) EXPECT_EQ(cv->mat.vth_n_x[k], known.mat.vth_n_x[k]) << k;
}
