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

bool TunnellingSwitchedOn(const CalculationVariables& cv)
{
    if (!cv.cp) return true;
    const ConvergenceParameters& c = cv.cp->convergence;
    return c.TunnelBtoB_allowed != 0 || c.Tunnelcontact_allowed != 0 || c.Tunnelintraband_allowed != 0;
}

void InitialiseTunnelCurrent(CalculationVariables& cv, int carrier)
{
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int m = layers_of(cv);
    // With every tunnelling mechanism switched off nothing writes the arrays (the trap-assisted
    // currents added to them mark them written), so arrays cleared once over the mesh stay clear.
    const bool switched_on = TunnellingSwitchedOn(cv);
    const bool clear_already = !switched_on && cv.tunnel_clear_points >= N;
    auto clear_carrier = [&](PointValues& J, PointValues& ends, std::array<double, MAX_LAYERS>& last,
                             std::array<double, MAX_LAYERS>& first, double& left, double& right,
                             SparseList& sparse) {
        if (!clear_already) {
            std::fill(J.begin(), J.end(), 0.0);
            std::fill(ends.begin(), ends.end(), 0.0);
        }
        for (int l = 0; l < m; ++l) last[l] = first[l] = 0.0;
        left = right = 0.0;
        ClearSparseList(sparse);
    };
    if (carrier != -1)
        clear_carrier(cv.Jp_tunnel, cv.Jp_tunnel_end, cv.Jp_tunnel_last, cv.Jp_tunnel_first, cv.Jp_tunnel_left,
                      cv.Jp_tunnel_right, cv.sparse_p);
    if (carrier != 1)
        clear_carrier(cv.Jn_tunnel, cv.Jn_tunnel_end, cv.Jn_tunnel_last, cv.Jn_tunnel_first, cv.Jn_tunnel_left,
                      cv.Jn_tunnel_right, cv.sparse_n);
    if (clear_already) {
        // Nothing is claimed beyond the mesh in use: a mesh that grows again is cleared anew.
        cv.tunnel_clear_points = N;
        return;
    }
    for (PointValues* a : {&cv.Jn_btb, &cv.Jp_btb, &cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p,
                           &cv.Gbtb_p_from_p})
        std::fill(a->begin(), a->end(), 0.0);
    // A switched-on mechanism writes the arrays after this; a clear of one carrier leaves the
    // other's as it was.
    if (switched_on) cv.tunnel_clear_points = 0;
    else if (carrier == 0) cv.tunnel_clear_points = N;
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
    // Which scheme reaches a state is learnt anew for each device set up: a calculation's answers do
    // not depend on what an earlier calculation of another device needed.
    if (cp != nullptr) StartCalculationTaught(*cp->taught);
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
    // The destination keeps its own initial mesh (the re-mesher's floor, which every calculation
    // builds anew) and the tunnelling terms of its interface and contact rows with their sparse
    // lists, which a solve clears and forms again. Everything else is the source's, by one
    // assignment over the mesh: a member added to the state reaches the copy unnamed.
    struct Kept {
        Mesh initial_mesh;
        int tunnelling;
        std::array<double, MAX_LAYERS> Jn_last, Jn_first, Jp_last, Jp_first;
        double Jn_left, Jn_right, Jp_left, Jp_right;
        SparseList sparse_n, sparse_p;
    } kept{std::move(dst.initial_mesh), dst.tunnelling, dst.Jn_tunnel_last, dst.Jn_tunnel_first,
           dst.Jp_tunnel_last, dst.Jp_tunnel_first, dst.Jn_tunnel_left, dst.Jn_tunnel_right,
           dst.Jp_tunnel_left, dst.Jp_tunnel_right, std::move(dst.sparse_n), std::move(dst.sparse_p)};
    dst = src;
    dst.initial_mesh = std::move(kept.initial_mesh);
    dst.tunnelling = kept.tunnelling;
    dst.Jn_tunnel_last = kept.Jn_last;
    dst.Jn_tunnel_first = kept.Jn_first;
    dst.Jp_tunnel_last = kept.Jp_last;
    dst.Jp_tunnel_first = kept.Jp_first;
    dst.Jn_tunnel_left = kept.Jn_left;
    dst.Jn_tunnel_right = kept.Jn_right;
    dst.Jp_tunnel_left = kept.Jp_left;
    dst.Jp_tunnel_right = kept.Jp_right;
    dst.sparse_n = std::move(kept.sparse_n);
    dst.sparse_p = std::move(kept.sparse_p);

    // The recombination records are formed again from the parameters on the copied mesh and
    // take over the source's occupations.
    FreeRecdataStructures(dst);
    FreeIFRecdataStructures(dst);
    FreeMetaRecDataStructure(dst);
    CreateRecdataStructures(dst, &src.rdata);
    CreateIFRecdataStructures(dst, &src.ifrdata);
    CreateMetaRecDataStructure(dst, &src.mrdata);
    dst.n_energies = src.n_energies;
}
