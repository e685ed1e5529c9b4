// VORNA - one-dimensional thin-film device simulator
// Two-terminal tandems at short circuit under AM1.5G, held against fixed meshes.
//
// A tandem's three junctions ask the adaptive mesh for more points than it holds: the default run
// ends on a mesh of 957 to 1000 points, and a run refined to a neighbour ratio of 1.1 fills the mesh
// on its way and stalls on the light ramp near 5e-5 of the light. No mesh within the capacity is
// finer everywhere than the one the default ends on, so its error is bounded from that mesh the
// other way: the default's short circuit is carried onto the mesh itself and onto the mesh with
// every other point of one layer dropped, for each layer in turn, and solved on each with the mesh
// held. The discretisation error of a layer falls at least as the first power of its interval widths
// (in the 1.2 um stack, dropping three points of four moves the current 3.06 times as far as
// dropping every other one in the bottom absorber, an order of 1.04, and 3.96 times on the
// junction's n++ side, an order of 1.6), so halving a layer's
// intervals moves the current by at least that layer's share of the error, and the shares add
// (their moves sum to the move of halving every layer at once). Their moves, summed by size,
// bound the error of the mesh; the shares of the bottom absorber and of the n++ side have opposite
// signs, so the move of halving every layer at once would understate it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../app/shell_fixture.h"
#include "app/problem_commands.h"
#include "app/runstate.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "results/ebfile.h"
#include "script/script.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/solve_report.h"
#include "solver/remesh.h"
#include "solver/steady_state.h"
#include "solver/sweep_mesh.h"

namespace {

struct Tandem {
    const char* label;
    const char* def;  // the definition in the tests' data, without ".def"
    const char* set;  // script lines that make the device of the definition
    // The least share of the weaker sub-cell's generation the stack carries: a weaker cell that
    // limits the stack works near its own short circuit and collects what its diffusion lengths let
    // it (a thick bottom absorber some three quarters).
    double leastCollected;
    // The fixed meshes solved at terminations of 1e-7 kT, else at the definition's (1e-3 kT): in the
    // stacks the bottom cell limits the coupled loop stalls on the rounding of its carrier variables
    // short of 1e-4 kT, and ends as failed; the state it stalls on carries the current at the back
    // contact of the one solved at 1e-3 kT within 1e-5 of it.
    bool tight;
};

// Of the current: a contact's majority current is a difference of far larger fluxes, which
// terminations of 1e-3 kT resolve to a few 1e-4 of the current (up to 6e-4 seen, on a halved mesh).
constexpr double kSameAtContacts = 1e-3;

// The bottom cell is the first two layers, the top cell the last two; the junction lies between.
constexpr int kBottomLastLayer = 1, kTopFirstLayer = 4;

// The mesh with every other point of the layers `coarsened` says dropped; each layer's end points
// stay (a layer of an odd number of intervals loses the point before its last instead).
Mesh Halved(const Mesh& m, const std::array<bool, MAX_LAYERS>& coarsened)
{
    Mesh out = m;
    int k = 0;
    for (int L = 0; L < m.n_layers; ++L) {
        const int f = m.first_point[L], l = m.last_point[L], stride = coarsened[L] ? 2 : 1;
        out.first_point[L] = k;
        for (int i = f; i < l; i += stride) out.x[k++] = m.x[i];
        if ((l - f) % stride == 1) --k;
        out.x[k++] = m.x[l];
        out.last_point[L] = k - 1;
        out.layer_points[L] = k - out.first_point[L];
    }
    out.n_points = k;
    return out;
}

struct Contacts {
    double left = 0.0, right = 0.0;  // mA/cm2, the total current at either contact
    double terminal = 0.0;           // mA/cm2, the terminal current as the program extracts it
};

Contacts CurrentsOf(CalculationVariables& cv)
{
    auto profiles = std::make_unique<CurrentProfiles>();
    extraheer_stroom_into(cv, *profiles);
    return {profiles->j_tot[0], profiles->j_tot[cv.mesh.n_points - 1], profiles->current};
}

}  // namespace

class TandemMeshReference : public StartedShell, public ::testing::WithParamInterface<Tandem> {
protected:
    void Run(const std::string& lines)
    {
        const std::filesystem::path file = dir / "run.script";
        std::ofstream(file) << lines << "\n";
        std::string path = file.string();
        int flag = 1;
        RunScriptFile(path, &flag);
    }

    std::string Told() const
    {
        std::string s;
        for (const PopupRequest& r : popups) s += "[" + r.title + "] " + r.message + "\n";
        return s;
    }

    // The state carried onto `mesh` and solved there with the mesh held: its currents. Where the DC
    // iteration from the carried state fails, the solve under light with its ways of reaching a
    // state takes it, the mesh still held.
    Contacts SolvedOn(const CalculationVariables& from, const Mesh& mesh)
    {
        auto cv = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*cv, from);
        SolveReport report = SettleOnMesh(*cv, mesh);
        if (!report.converged()) {
            CopyCalculationVariables(*cv, from);
            const SolveHoldScope fixed(&cv->cp->holds, SolveHold::FixedMesh);
            if (CarryStateToMesh(*cv, mesh) >= 0) report = onder_belichting(*cv);
        }
        EXPECT_TRUE(report.converged()) << mesh.n_points << " points: " << FailureReport(report, 1.0);
        EXPECT_EQ(cv->mesh.n_points, mesh.n_points);
        const Contacts c = CurrentsOf(*cv);
        EXPECT_LT(c.left, 0.0);
        EXPECT_NEAR(c.right, c.left, kSameAtContacts * std::fabs(c.left)) << mesh.n_points << " points";
        return c;
    }
};

// The short circuit is reached on the default settings, it carries one current through the stack
// (the same at both contacts: the middle, held by no contact, passes it on by its junction's
// recombination), limited by the weaker sub-cell (below what either sub-cell's layers generate, and
// most of the weaker one's), and the terminal current is the continuous device's within 1e-3.
TEST_P(TandemMeshReference, ReachedWithOneCurrentWithinTheMeshErrorBound)
{
    const Tandem& t = GetParam();
    std::string def = std::string(VORNA_TEST_DATA) + "/def/" + t.def + ".def";
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, def.data(), 0, -1);
    Run(std::string(t.set) +
        "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
        "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
        "action illumination.fromright\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
        "calculate\n");
    ASSERT_EQ(runOutcome.ShortCircuitConvergenceFailure, 0) << Told();
    auto state = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*state, kortsluitcv);
    const Mesh& mesh = state->mesh;
    ASSERT_GT(mesh.n_points, 100);
    ASSERT_EQ(mesh.n_layers, 6);

    // The current that enters at the back contact leaves at the front one. Inside, the heavily
    // doped layers' majority fluxes are differences of densities far larger than the current,
    // which the profiles do not resolve; the contacts' rows do.
    const Contacts given = CurrentsOf(*state);
    const double J = runOutcome.JShortCircuit;
    EXPECT_LT(J, 0.0);
    EXPECT_NEAR(given.right, given.left, kSameAtContacts * std::fabs(given.left));

    // The cumulative generation runs from the lit (right) side: what each sub-cell's layers generate.
    auto bands = std::make_unique<BandProfiles>();
    ComputeBandProfiles(*state, *bands);
    const double bottom = bands->Gcumul[0] - bands->Gcumul[mesh.last_point[kBottomLastLayer]];
    const double top = bands->Gcumul[mesh.first_point[kTopFirstLayer]] - bands->Gcumul[mesh.n_points - 1];
    const double weaker = std::min(bottom, top);
    EXPECT_LT(-J, weaker) << "bottom " << bottom << ", top " << top << " mA/cm2";
    EXPECT_GT(-J, t.leastCollected * weaker) << "bottom " << bottom << ", top " << top << " mA/cm2";

    if (t.tight) {
        ConvergenceParameters& c = state->cp->convergence;
        c.termination_psi = c.termination_Fn = c.termination_Fp = 1e-7;
    }
    const Contacts fine = SolvedOn(*state, mesh);
    std::array<bool, MAX_LAYERS> coarsened{};
    coarsened.fill(true);
    const double all = SolvedOn(*state, Halved(mesh, coarsened)).left - fine.left;
    double sum = 0.0, bound = std::fabs(J - fine.left);
    for (int L = 0; L < mesh.n_layers; ++L) {
        coarsened.fill(false);
        coarsened[L] = true;
        const double move = SolvedOn(*state, Halved(mesh, coarsened)).left - fine.left;
        sum += move;
        bound += std::fabs(move);
    }
    EXPECT_NEAR(sum, all, 0.25 * (bound - std::fabs(J - fine.left))) << "the layers' moves do not add";
    EXPECT_LT(bound, 1e-3 * std::fabs(fine.left)) << "default " << J << ", on the held mesh " << fine.left
                                                  << " mA/cm2";
}

INSTANTIATE_TEST_SUITE_P(
    Tandems, TandemMeshReference,
    ::testing::Values(Tandem{"cigs_bottom", "tandem_cigs_bottom", "", 0.7, false},
                      Tandem{"si_top_0_2", "tandem_dense_defect",
                             "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal 1e20\n"
                             "set layer5.thickness 0.2\n",
                             0.8, true},
                      Tandem{"si_top_0_8", "tandem_dense_defect",
                             "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal 1e20\n"
                             "set layer5.thickness 0.8\n",
                             0.7, false},
                      Tandem{"si_top_1_2", "tandem_dense_defect",
                             "set layer3.defect1.Ntotal 1e20\nset layer4.defect1.Ntotal 1e20\n"
                             "set layer5.thickness 1.2\n",
                             0.7, false}),
    [](const ::testing::TestParamInfo<Tandem>& i) { return std::string(i.param.label); });
