// VORNA - one-dimensional thin-film device simulator
#include "solver/calcvars.h"

#include <algorithm>

#include "solver/initial_mesh.h"

namespace {

int layers_of(const CalculationVariables& cv)
{
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

}  // namespace

void ClearSparseList(SparseList& list)
{
    list.clear();
}

void InitialiseTunnelCurrent(CalculationVariables& cv, int carrier)
{
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int m = layers_of(cv);
    auto clear_carrier = [&](IntervalArray& J, std::array<double, MAX_LAYERS>& last,
                             std::array<double, MAX_LAYERS>& first, double& left, double& right,
                             SparseList& sparse) {
        std::fill(J.begin(), J.begin() + std::max(N - 1, 0), 0.0);
        for (int l = 0; l < m; ++l) last[l] = first[l] = 0.0;
        left = right = 0.0;
        ClearSparseList(sparse);
    };
    if (carrier != -1)
        clear_carrier(cv.Jp_tunnel, cv.Jp_tunnel_last, cv.Jp_tunnel_first, cv.Jp_tunnel_left,
                      cv.Jp_tunnel_right, cv.sparse_p);
    if (carrier != 1)
        clear_carrier(cv.Jn_tunnel, cv.Jn_tunnel_last, cv.Jn_tunnel_first, cv.Jn_tunnel_left,
                      cv.Jn_tunnel_right, cv.sparse_n);
    std::fill(cv.Jn_btb.begin(), cv.Jn_btb.begin() + std::max(N - 1, 0), 0.0);
    std::fill(cv.Jp_btb.begin(), cv.Jp_btb.begin() + std::max(N - 1, 0), 0.0);
    for (MeshArray* a : {&cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p, &cv.Gbtb_p_from_p})
        std::fill(a->begin(), a->begin() + N, 0.0);
}

void InitialiseCalculationVariables(CalculationVariables& cv)
{
    cv.iter_total = cv.iter_psi = cv.iter_u = cv.iter_v = cv.iter_Ft = 0;
    cv.gp_bias = cv.gp_qe = cv.gp = nullptr;
    cv.cp = nullptr;
    ClearSparseList(cv.sparse_n);
    ClearSparseList(cv.sparse_p);
    for (auto& row : cv.n_energies) row.fill(0);
    for (auto& row : cv.n_if_energies) row.fill(0);
    FreeRecdataStructures(cv);
    FreeIFRecdataStructures(cv);
}

void CreateCalculationVariables(CalculationVariables& cv, GenerationParameters* gp, CalculationParameters* cp,
                                int make_mesh, int keep_fractions)
{
    cv.iter_total = cv.iter_psi = cv.iter_u = cv.iter_v = cv.iter_Ft = 0;
    cv.gp_bias = gp;
    cv.cp = cp;
    cv.gp_qe = nullptr;
    cv.gp = nullptr;
    cv.tunnelling = 0;
    cv.mesh.n_layers = cp ? cp->number_of_layers : 0;
    if (make_mesh == 1) bepaal_intervallen(cv);

    FreeRecdataStructures(cv);
    CreateRecdataStructures(cv, nullptr);
    FreeIFRecdataStructures(cv);
    CreateIFRecdataStructures(cv, nullptr);
    FreeMetaRecDataStructure(cv);
    CreateMetaRecDataStructure(cv, nullptr);
    if (keep_fractions != 0) return;

    for (int l = 0; l < layers_of(cv); ++l) {
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            if (cp->metastable[l][t].allowmeta != 1) continue;
            MetaRecData& mr = cv.mrdata[l][t];
            const int acc = mr.AcceptorDefect;
            const int don = mr.DonorDefect;
            // A transition whose defects are not set keeps the fractions of the rebuild.
            if (acc < 0 || acc >= MAX_BULK_DEFECTS || don < 0 || don >= MAX_BULK_DEFECTS) continue;
            if (cv.rdata[l][acc][0].empty() || cv.rdata[l][don][0].empty()) continue;
            const int f = cv.mesh.first_point[l];
            for (int k = f; k <= cv.mesh.last_point[l]; ++k) {
                const int j = k - f;
                if (j >= int(mr.fraction_acceptor.size()) || j >= int(mr.fraction_donor.size())) break;
                // An empty transition (Nt = 0) keeps its fractions rather than dividing by zero.
                if (!(mr.Nt[k] != 0.0)) continue;
                mr.fraction_acceptor[j] = cv.rdata[l][acc][0][0].Nt[k] / mr.Nt[k];
                mr.fraction_donor[j] = cv.rdata[l][don][0][0].Nt[k] / mr.Nt[k];
            }
        }
    }
}

void CopyCalculationVariables(CalculationVariables& dst, const CalculationVariables& src)
{
    if (&dst == &src) return;
    FreeRecdataStructures(dst);
    FreeIFRecdataStructures(dst);
    FreeMetaRecDataStructure(dst);

    dst.iter_total = src.iter_total;
    dst.iter_psi = src.iter_psi;
    dst.iter_u = src.iter_u;
    dst.iter_v = src.iter_v;
    dst.iter_Ft = src.iter_Ft;
    dst.gp_bias = src.gp_bias;
    dst.gp_qe = src.gp_qe;
    dst.gp = src.gp;
    dst.cp = src.cp;

    dst.rec_total = src.rec_total;
    dst.rec_srh = src.rec_srh;
    dst.rec_rad = src.rec_rad;
    dst.rec_auger = src.rec_auger;
    dst.ifrec = src.ifrec;

    dst.psi = src.psi;
    dst.exp_psi = src.exp_psi;
    dst.exp_min_psi = src.exp_min_psi;
    dst.Bn_plus = src.Bn_plus;
    dst.Bn_min = src.Bn_min;
    dst.Bp_plus = src.Bp_plus;
    dst.Bp_min = src.Bp_min;
    dst.dBn_plus = src.dBn_plus;
    dst.dBn_min = src.dBn_min;
    dst.dBp_plus = src.dBp_plus;
    dst.dBp_min = src.dBp_min;
    dst.u = src.u;
    dst.u0 = src.u0;
    dst.v = src.v;
    dst.v0 = src.v0;
    dst.phi_p = src.phi_p;
    dst.phi_n = src.phi_n;
    dst.V = src.V;
    dst.V_norm = src.V_norm;
    dst.exp_V = src.exp_V;
    dst.maxstep_psi = src.maxstep_psi;
    dst.maxstep_u = src.maxstep_u;
    dst.maxstep_v = src.maxstep_v;
    dst.current = src.current;
    dst.current_spread = src.current_spread;
    dst.current_uniform = src.current_uniform;
    dst.mesh = src.mesh;
    // The material of the points goes with the mesh it was formed for.
    dst.mat = src.mat;

    CreateRecdataStructures(dst, &src.rdata);
    CreateIFRecdataStructures(dst, &src.ifrdata);
    CreateMetaRecDataStructure(dst, &src.mrdata);
    dst.n_energies = src.n_energies;

    const int N = std::clamp(src.mesh.n_points, 0, MAX_MESH_POINTS);
    const int intervals = std::max(N - 1, 0);
    std::copy_n(src.Jn_tunnel.begin(), intervals, dst.Jn_tunnel.begin());
    std::copy_n(src.Jp_tunnel.begin(), intervals, dst.Jp_tunnel.begin());
    std::copy_n(src.Jn_btb.begin(), intervals, dst.Jn_btb.begin());
    std::copy_n(src.Jp_btb.begin(), intervals, dst.Jp_btb.begin());
    std::copy_n(src.Gbtb_n_from_n.begin(), N, dst.Gbtb_n_from_n.begin());
    std::copy_n(src.Gbtb_p_from_n.begin(), N, dst.Gbtb_p_from_n.begin());
    std::copy_n(src.Gbtb_n_from_p.begin(), N, dst.Gbtb_n_from_p.begin());
    std::copy_n(src.Gbtb_p_from_p.begin(), N, dst.Gbtb_p_from_p.begin());
}
