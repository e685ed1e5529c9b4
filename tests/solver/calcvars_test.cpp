// VORNA - one-dimensional thin-film device simulator
// Calculation variables: set-up of the recombination structures, deep copy between stages
// (the per-point material going with its mesh), and the restore of a stored state.
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "device_fixture.h"
#include "model/defects.h"
#include "model/samebits.h"
#include "model/generation_record.h"
#include "physics/energygrid.h"
#include "physics/gradedmesh.h"
#include "physics/recombination_interface.h"
#include "solver/calcvars.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

using testdevice::Device;
using testdevice::Layer;

namespace {

// Two layers; layer 1 has a single-level defect (0) and a distributed one (1).
struct DefectDevice {
    std::unique_ptr<Device> dev;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();

    DefectDevice()
    {
        const Layer p{0.5e-6, 1e22, 0.0};
        const Layer n{1e-6, 0.0, 1e22};
        dev = std::make_unique<Device>(std::vector<Layer>{p, n}, 300.0, testdevice::flat_band_work_function(p, 300.0),
                                       testdevice::flat_band_work_function(n, 300.0));
        LayerParameters& layer = dev->set1->cellParas.layer[1];
        layer.srhteller = 2;
        for (int d = 0; d < 2; ++d) {
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) InitialiseBulkRecombinationParameters(layer.srh[d][k], 1, d);
            testdevice::set_uniform(layer.srh[d][0].Nt, 1e20);
        }
        // Defect 0: a single acceptor level (charged when filled); defect 1: a neutral band.
        layer.srh[0][0].type = DEFECTTYPE_ACCEPTOR;
        layer.srh[0][0].aard = DEFLEVTYPE_0_MIN;
        testdevice::set_uniform(layer.srh[0][0].Nt, 1e21);
        layer.srh[1][0].energy.distribution = 1;  // uniform band
        layer.srh[1][0].energy.Ekar = 0.2;
        dev->set1->conv.defectdiscretisations = 5;
        parameterset1_to_3(*dev->set1, *dev->set3, 300.0, nullptr, 0);
        CreateCalculationVariables(cv(), gp.get(), dev->set3.get(), 1, 1);
    }
    CalculationVariables& cv() { return *dev->cv; }
};

// Every per-point material array, by name.
struct MaterialArray {
    const char* name;
    PointValues PointMaterial::*array;
};
constexpr MaterialArray kMaterialArrays[] = {
    {"Eg", &PointMaterial::Eg_x},           {"chi", &PointMaterial::chi_x},
    {"eps", &PointMaterial::eps_x},         {"Dn", &PointMaterial::Dn_x},
    {"Dp", &PointMaterial::Dp_x},           {"Nc", &PointMaterial::Nc_x},
    {"Nv", &PointMaterial::Nv_x},           {"vth_n", &PointMaterial::vth_n_x},
    {"vth_p", &PointMaterial::vth_p_x},     {"K_rad", &PointMaterial::K_rad_x},
    {"c_n_auger", &PointMaterial::c_n_auger_x}, {"c_p_auger", &PointMaterial::c_p_auger_x},
    {"m_e", &PointMaterial::m_e_x},         {"m_h", &PointMaterial::m_h_x},
    {"Na", &PointMaterial::Na_x},           {"Nd", &PointMaterial::Nd_x},
    {"doping", &PointMaterial::doping_x},   {"n_coef", &PointMaterial::n_coef_x},
    {"p_coef", &PointMaterial::p_coef_x},   {"theta_n", &PointMaterial::theta_n_x},
    {"theta_p", &PointMaterial::theta_p_x},
};

}  // namespace

TEST(CreateCalculationVariables, OneEnergyPointPerSingleLevelAndTheDiscretisationOtherwise)
{
    DefectDevice d;
    CalculationVariables& cv = d.cv();
    EXPECT_EQ(cv.n_energies[1][0], 1);
    EXPECT_EQ(cv.n_energies[1][1], 5);
    ASSERT_EQ(cv.rdata[1][0][0].size(), 1u);
    ASSERT_EQ(cv.rdata[1][1][0].size(), 5u);
    const int points = cv.mesh.layer_points[1];
    for (const RecData& rd : cv.rdata[1][1][0]) {
        ASSERT_EQ(int(rd.f_t.size()), points);
        EXPECT_EQ(rd.f_t[0], 0.5);
        EXPECT_EQ(rd.een_min_f_t[points - 1], 0.5);
    }
    EXPECT_TRUE(cv.rdata[0][0][0].empty());
    EXPECT_EQ(cv.gp_bias, d.gp.get());
    EXPECT_EQ(cv.gp, nullptr);
    EXPECT_TRUE(cv.mrdata_built[0][0] && cv.mrdata_built[1][1]);
}

TEST(CreateCalculationVariables, OneLayerHasNoInterfaceStructures)
{
    Device dev({Layer{1e-6, 0.0, 1e22}}, 300.0, 4.5, 4.5);
    dev.set3->number_of_ifr[0] = 2;  // stale slot of an earlier device: not read
    auto gp = std::make_unique<GenerationParameters>();
    CreateCalculationVariables(*dev.cv, gp.get(), dev.set3.get(), 0, 1);
    for (const auto& interface : dev.cv->ifrdata)
        for (const auto& defect : interface) EXPECT_TRUE(defect.empty());
}

TEST(CopyCalculationVariables, CarriesSolutionAndOccupationsButKeepsOwnTunnellingState)
{
    DefectDevice d;
    CalculationVariables& src = d.cv();
    ASSERT_TRUE(equilibrium(src).converged());
    const int points = src.mesh.layer_points[1];
    for (RecData& rd : src.rdata[1][1][0]) {
        rd.f_t.assign(points, 0.3);
        rd.een_min_f_t.assign(points, 0.7);
    }

    auto dst = std::make_unique<CalculationVariables>();
    dst->tunnelling = 1;
    dst->sparse_n.push_back(SparseElement{3, 7, 1.0});
    dst->initial_mesh.n_points = 17;
    CopyCalculationVariables(*dst, src);

    EXPECT_EQ(dst->mesh.n_points, src.mesh.n_points);
    for (int i = 0; i < src.mesh.n_points; ++i) ASSERT_EQ(dst->psi[i], src.psi[i]);
    EXPECT_EQ(dst->u0, src.u0);
    EXPECT_EQ(dst->iter_total, src.iter_total);
    EXPECT_EQ(dst->cp, src.cp);
    ASSERT_EQ(dst->rdata[1][1][0].size(), 5u);
    for (const RecData& rd : dst->rdata[1][1][0]) {
        for (int j = 0; j < points; ++j) {
            ASSERT_EQ(rd.f_t[j], 0.3);
            ASSERT_EQ(rd.een_min_f_t[j], 0.7);
        }
    }
    EXPECT_EQ(dst->n_energies[1][1], 5);
    // Not copied: the destination's own tunnelling flag, sparse lists and initial mesh.
    EXPECT_EQ(dst->tunnelling, 1);
    EXPECT_EQ(dst->sparse_n.size(), 1u);
    EXPECT_EQ(dst->initial_mesh.n_points, 17);
}

// The copy is the source whole: over a destination that held another state on a mesh of one
// point more (so that whatever the copy left out would show), a solve from the copy takes the
// very steps of a solve from the source and ends on the same bits.
TEST(CopyCalculationVariables, ACopySolvesOnToTheBitsOfItsSource)
{
    DefectDevice d;
    CalculationVariables& src = d.cv();
    ASSERT_TRUE(equilibrium(src).converged());

    auto dst = std::make_unique<CalculationVariables>(src);
    dst->mesh = testdevice::with_extra_point(src.mesh);
    Full_x_Dependence(*dst);
    for (PointValues* a : {&dst->psi, &dst->u, &dst->v, &dst->phi_n, &dst->phi_p, &dst->exp_psi, &dst->Bn_plus})
        std::ranges::fill(*a, 0.25);
    for (RecData& rd : dst->rdata[1][1][0]) rd.f_t.assign(rd.f_t.size() + 1, 0.9);
    CopyCalculationVariables(*dst, src);
    ASSERT_EQ(dst->mesh, src.mesh);
    for (const PointValues* a : {&dst->psi, &dst->u, &dst->v, &dst->mat.Eg_x}) EXPECT_EQ(int(a->size()), src.mesh.n_points);
    EXPECT_EQ(int(dst->Jn_tunnel.size()), src.mesh.n_points - 1);

    const SolveReport fromSource = volgende_iv_punt(src, 0.0, 0.3, 2);
    const SolveReport fromCopy = volgende_iv_punt(*dst, 0.0, 0.3, 2);
    ASSERT_TRUE(fromSource.converged());
    ASSERT_TRUE(fromCopy.converged());
    EXPECT_EQ(fromCopy.iterations, fromSource.iterations);
    EXPECT_EQ(dst->mesh, src.mesh);
    // Bit for bit: the arrays compare as wholes, sizes included.
    EXPECT_EQ(dst->psi, src.psi);
    EXPECT_EQ(dst->u, src.u);
    EXPECT_EQ(dst->v, src.v);
    EXPECT_EQ(dst->rec_total.R, src.rec_total.R);
    for (int e = 0; e < 5; ++e) EXPECT_EQ(dst->rdata[1][1][0][e].f_t, src.rdata[1][1][0][e].f_t) << e;
    EXPECT_TRUE(SameBits(dst->current, src.current));
}

TEST(CopyCalculationVariables, EachStateOwnsTheMaterialOfItsMesh)
{
    DefectDevice d;
    CalculationVariables& src = d.cv();
    const int N = src.mesh.n_points;
    ASSERT_GT(N, 2);

    // A destination whose material is a mark that no array of the device holds, on more points.
    auto dst = std::make_unique<CalculationVariables>();
    for (const MaterialArray& a : kMaterialArrays) (dst->mat.*a.array).assign(N + 3, -7.0);
    CopyCalculationVariables(*dst, src);
    for (const MaterialArray& a : kMaterialArrays) {
        ASSERT_EQ(int((dst->mat.*a.array).size()), N) << a.name;
        for (int i = 0; i < N; ++i) ASSERT_EQ((dst->mat.*a.array)[i], (src.mat.*a.array)[i]) << a.name << " " << i;
    }

    // The copy moved to another mesh and its material formed there; the source keeps its own.
    const auto before = std::make_unique<PointMaterial>(src.mat);
    dst->mesh = testdevice::with_extra_point(src.mesh);
    Full_x_Dependence(*dst);
    for (const MaterialArray& a : kMaterialArrays) EXPECT_EQ(src.mat.*a.array, (*before).*a.array) << a.name;
    // The p layer's last point now sits at the index of the n layer's first: the copy's acceptors
    // are there, the source's are not (arrays shared by the two would show them in both).
    const int first1 = src.mesh.first_point[1];
    EXPECT_GT(dst->mat.Na_x[first1], 0.0);
    EXPECT_EQ(src.mat.Na_x[first1], 0.0);
    EXPECT_EQ(dst->mat.Na_x[first1], src.mat.Na_x[first1 - 1]);

    // And the other way round: forming the source's material again leaves the copy's alone.
    const auto moved = std::make_unique<PointMaterial>(dst->mat);
    Full_x_Dependence(src);
    for (const MaterialArray& a : kMaterialArrays) EXPECT_EQ(dst->mat.*a.array, (*moved).*a.array) << a.name;
}

// A state kept by assignment over one that held other values on more points (as a kept state
// does after a sweep on a finer mesh) holds every value of the points in use, and a solve
// restored from it takes the very steps of one restored from a full copy.
TEST(KeptState, AStateKeptByAssignmentSolvesOnLikeAFullCopy)
{
    DefectDevice d;
    CalculationVariables& src = d.cv();
    ASSERT_TRUE(equilibrium(src).converged());
    ASSERT_TRUE(volgende_iv_punt(src, 0.0, 0.2, 2).converged());
    const int N = src.mesh.n_points;
    const int first = src.mesh.first_point[1], last = src.mesh.last_point[1];
    const auto full = std::make_unique<CalculationVariables>(src);

    auto kept = std::make_unique<CalculationVariables>(src);
    for (PointValues* a : {&kept->psi, &kept->u, &kept->v, &kept->exp_psi, &kept->Bn_plus, &kept->mesh.x,
                           &kept->mesh.h})
        a->assign(N + 5, -7.0);
    kept->rec_total.R.fill(-7.0);
    kept->rec_srh.Q.fill(-7.0);
    for (const MaterialArray& a : kMaterialArrays) (kept->mat.*a.array).assign(N + 5, -7.0);
    for (RecData& rd : kept->rdata[1][1][0]) {
        rd.e_n.assign(N + 5, -7.0);
        rd.f_t.assign(3, -7.0);
    }
    kept->rdata[1][0][0].clear();
    kept->mesh.n_points = N + 5;
    *kept = src;

    EXPECT_EQ(kept->mesh.n_points, N);
    EXPECT_EQ(kept->V, src.V);
    for (int i = 0; i < N; ++i) {
        ASSERT_EQ(kept->psi[i], src.psi[i]) << i;
        ASSERT_EQ(kept->u[i], src.u[i]) << i;
        ASSERT_EQ(kept->v[i], src.v[i]) << i;
        ASSERT_EQ(kept->mesh.x[i], src.mesh.x[i]) << i;
        ASSERT_EQ(kept->rec_total.R[i], src.rec_total.R[i]) << i;
        ASSERT_EQ(kept->rec_srh.Q[i], src.rec_srh.Q[i]) << i;
        for (const MaterialArray& a : kMaterialArrays) ASSERT_EQ((kept->mat.*a.array)[i], (src.mat.*a.array)[i]) << a.name;
    }
    for (int i = 0; i + 1 < N; ++i) ASSERT_EQ(kept->mesh.h[i], src.mesh.h[i]) << i;
    ASSERT_EQ(kept->rdata[1][0][0].size(), src.rdata[1][0][0].size());
    ASSERT_EQ(kept->rdata[1][1][0].size(), 5u);
    for (int e = 0; e < 5; ++e) {
        const RecData& k = kept->rdata[1][1][0][e];
        const RecData& s = src.rdata[1][1][0][e];
        EXPECT_EQ(k.f_t, s.f_t);
        EXPECT_EQ(k.een_min_f_t, s.een_min_f_t);
        for (int i = first; i <= last; ++i) ASSERT_EQ(k.e_n[i], s.e_n[i]) << e << " " << i;
    }

    // The sweep goes on from both, after the restore that follows a failure.
    auto fromFull = std::make_unique<CalculationVariables>();
    auto fromKept = std::make_unique<CalculationVariables>();
    ReturnToAKnownStartingPoint(*fromFull, *full, 0);
    ReturnToAKnownStartingPoint(*fromKept, *kept, 0);
    ASSERT_TRUE(volgende_iv_punt(*fromFull, 0.2, 0.4, 2).converged());
    ASSERT_TRUE(volgende_iv_punt(*fromKept, 0.2, 0.4, 2).converged());
    ASSERT_EQ(fromKept->mesh.n_points, fromFull->mesh.n_points);
    EXPECT_EQ(fromKept->iter_total, fromFull->iter_total);
    for (int i = 0; i < fromFull->mesh.n_points; ++i) {
        ASSERT_EQ(fromKept->psi[i], fromFull->psi[i]) << i;
        ASSERT_EQ(fromKept->u[i], fromFull->u[i]) << i;
        ASSERT_EQ(fromKept->v[i], fromFull->v[i]) << i;
    }
}

TEST(ReturnToAKnownStartingPoint, RestoresTheStoredStateAndItsFailureMark)
{
    DefectDevice d;
    CalculationVariables& stored = d.cv();
    equilibrium(stored);
    stored.iter_total = -1;  // a stored failed state keeps its mark
    auto cv = std::make_unique<CalculationVariables>();
    ReturnToAKnownStartingPoint(*cv, stored, 0);
    EXPECT_EQ(cv->iter_total, -1);
    for (int i = 0; i < stored.mesh.n_points; ++i) ASSERT_EQ(cv->psi[i], stored.psi[i]);
    // equilibrium starts afresh from the first estimate, also on a record marked failed.
    EXPECT_TRUE(equilibrium(*cv).converged());
    EXPECT_NE(cv->iter_total, -1);
}

TEST(EquilibriumWithDefects, NeutralIncludingTrappedCharge)
{
    DefectDevice d;
    CalculationVariables& cv = d.cv();
    ASSERT_TRUE(equilibrium(cv).converged());
    // In the field-free part of the n layer (between the junction and the contact, whose work
    // function ignores the defects) doping, carriers and trapped charge balance.
    const Mesh& mesh = cv.mesh;
    int j = mesh.first_point[1] + 10;
    for (int k = j; k < mesh.last_point[1] - 10; ++k) {
        const double field = std::fabs(cv.psi[k + 1] - cv.psi[k - 1]) / (mesh.x[k + 1] - mesh.x[k - 1]);
        const double best = std::fabs(cv.psi[j + 1] - cv.psi[j - 1]) / (mesh.x[j + 1] - mesh.x[j - 1]);
        if (field < best) j = k;
    }
    const PointMaterial& mat = cv.mat;
    const double rho = mat.p_coef_x[j] * (cv.v[j] + cv.v0) * cv.exp_min_psi[j]
                     - mat.n_coef_x[j] * (cv.u[j] + cv.u0) * cv.exp_psi[j] + mat.doping_x[j] + cv.rec_total.Q[j];
    EXPECT_LT(cv.rec_total.Q[j], -0.05 * mat.doping_x[j]);  // the filled acceptors count
    EXPECT_NEAR(rho, 0.0, 5e-5 * std::fabs(mat.doping_x[j]));  // the solver leaves about 1.2e-5
}

// With every tunnelling mechanism switched off the clear of the tunnel arrays is skipped once
// they are known to be clear; whatever may have written them since must still be cleared.
TEST(InitialiseTunnelCurrent, ClearsWhateverWroteTheArraysSinceTheLastClear)
{
    const auto fill_all = [](CalculationVariables& cv, double value) {
        for (PointValues* a : {&cv.Jn_tunnel, &cv.Jp_tunnel, &cv.Jn_btb, &cv.Jp_btb, &cv.Gbtb_n_from_n,
                               &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p, &cv.Gbtb_p_from_p})
            std::ranges::fill(*a, value);
    };
    struct Case {
        const char* name;
        void (*between)(CalculationVariables& cv, const std::function<void(CalculationVariables&, double)>& fill);
    };
    const Case cases[] = {
        {"trap-assisted currents added",
         [](CalculationVariables& cv, const auto&) {
             cv.ifrec.jn_trap.fill(0.0);
             cv.ifrec.jp_trap.fill(0.0);
             cv.ifrec.jp_trap[3] = 2.0;
             AddTrapTunnelCurrents(cv);
             ASSERT_EQ(cv.Jp_tunnel[3], 2.0);
         }},
        {"a mechanism switched on and off again",
         [](CalculationVariables& cv, const auto& fill) {
             cv.cp->convergence.TunnelBtoB_allowed = 1;
             InitialiseTunnelCurrent(cv, 0);
             fill(cv, 3.0);  // as the mechanism writes them
             cv.cp->convergence.TunnelBtoB_allowed = 0;
         }},
        {"a state with currents copied in",
         [](CalculationVariables& cv, const auto& fill) {
             auto other = std::make_unique<CalculationVariables>(cv);
             other->tunnel_clear_points = 0;
             fill(*other, 4.0);
             cv = *other;
         }},
        {"the mesh grown beyond the points cleared",
         [](CalculationVariables& cv, const auto& fill) {
             const int N = cv.mesh.n_points;
             SizeMesh(cv.mesh, N - 5);
             SizeToMesh(cv);
             fill(cv, 0.0);
             InitialiseTunnelCurrent(cv, 0);
             SizeMesh(cv.mesh, N);
             SizeToMesh(cv);
             // Values written on the points gained since: intervals N-6.., points N-5..
             for (int i = N - 6; i < N - 1; ++i) cv.Jn_tunnel[i] = 5.0;
             for (int i = N - 5; i < N; ++i) cv.Gbtb_p_from_p[i] = 5.0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefectDevice d;
        CalculationVariables& cv = d.cv();
        ASSERT_FALSE(TunnellingSwitchedOn(cv));
        const int N = cv.mesh.n_points;
        fill_all(cv, 1.0);
        InitialiseTunnelCurrent(cv, 0);
        c.between(cv, fill_all);
        InitialiseTunnelCurrent(cv, 0);
        for (int i = 0; i < N; ++i) {
            for (const PointValues* a : {&cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p, &cv.Gbtb_p_from_p})
                ASSERT_EQ((*a)[i], 0.0) << i;
            if (i + 1 == N) continue;
            for (const PointValues* a : {&cv.Jn_tunnel, &cv.Jp_tunnel, &cv.Jn_btb, &cv.Jp_btb})
                ASSERT_EQ((*a)[i], 0.0) << i;
        }
    }
}

// Records formed again over ones that held other values everywhere (as after a finer mesh) hold
// what new records hold at every point of the mesh: the per-point rates and densities of a bulk
// level, and every array and value of a metastable transition.
TEST(RecombinationRecords, FormedAgainOverOldValuesTheyHoldWhatNewOnesHold)
{
    DefectDevice d;
    CalculationVariables& cv = d.cv();
    const int N = cv.mesh.n_points;
    using RecArray = PointValues RecData::*;
    const RecArray recArrays[] = {&RecData::Nt, &RecData::c_n, &RecData::c_p, &RecData::e_n, &RecData::e_p};
    for (int defect : {0, 1}) {
        SCOPED_TRACE(defect);
        const RecData& made = cv.rdata[1][defect][0][0];
        auto again = std::make_unique<RecData>(made);
        for (RecArray a : recArrays) ((*again).*a).assign(N + 3, -7.0);
        r_input_energie(cv, d.dev->set3->srh_energy_axis[1][defect][0].E[0], d.dev->set3->srh[1][defect][0], *again);
        for (RecArray a : recArrays) EXPECT_EQ((*again).*a, made.*a);
    }

    using MetaArray = PointValues MetaRecData::*;
    const MetaArray metaArrays[] = {&MetaRecData::c_n_acc, &MetaRecData::c_p_acc, &MetaRecData::c_n_don,
                                    &MetaRecData::c_p_don, &MetaRecData::Eact_EE, &MetaRecData::Eact_HC,
                                    &MetaRecData::Eact_EC, &MetaRecData::Eact_HE, &MetaRecData::Eact_TR,
                                    &MetaRecData::Nt};
    using MetaTable = std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS>;
    const auto made = std::make_unique<MetaTable>(cv.mrdata);
    for (auto& layer : cv.mrdata)
        for (MetaRecData& m : layer) {
            for (MetaArray a : metaArrays) (m.*a).assign(N + 3, -7.0);
            m.layer = m.active = m.process_electrons = m.process_holes = m.donor_charge_state = 5;
            m.DonorDefect = m.AcceptorDefect = 3;
            m.phonon_frequency = -7.0;
            m.fraction_acceptor.assign(N, -7.0);
        }
    CreateMetaRecDataStructure(cv, nullptr);
    for (int l = 0; l < 2; ++l)
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            const MetaRecData& m = cv.mrdata[l][t];
            const MetaRecData& w = (*made)[l][t];
            for (MetaArray a : metaArrays) EXPECT_EQ(m.*a, w.*a) << l << " " << t;
            EXPECT_EQ(m.layer, w.layer);
            EXPECT_EQ(m.active, w.active);
            EXPECT_EQ(m.process_electrons, w.process_electrons);
            EXPECT_EQ(m.DonorDefect, w.DonorDefect);
            EXPECT_EQ(m.donor_charge_state, w.donor_charge_state);
            EXPECT_EQ(m.phonon_frequency, w.phonon_frequency);
            EXPECT_EQ(m.fraction_acceptor, w.fraction_acceptor);
            EXPECT_EQ(m.fraction_donor, w.fraction_donor);
        }
}
