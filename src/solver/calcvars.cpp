// VORNA - one-dimensional thin-film device simulator
#include "solver/calcvars.h"

#include <algorithm>

#include "solver/initial_mesh.h"

namespace {

int layers_of(const CalculationVariables& cv)
{
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

// Copies the first n entries of a fixed-capacity array: what lies beyond the mesh in use is
// never read, and copying it would cost the capacity rather than the mesh.
template <typename T, std::size_t M>
void copy_points(std::array<T, M>& dst, const std::array<T, M>& src, int n)
{
    std::copy_n(src.begin(), std::clamp(n, 0, static_cast<int>(M)), dst.begin());
}

void copy_material(PointMaterial& dst, const PointMaterial& src, int n)
{
    for (MeshArray PointMaterial::*a :
         {&PointMaterial::Eg_x, &PointMaterial::chi_x, &PointMaterial::eps_x, &PointMaterial::Dn_x,
          &PointMaterial::Dp_x, &PointMaterial::Nc_x, &PointMaterial::Nv_x, &PointMaterial::vth_n_x,
          &PointMaterial::vth_p_x, &PointMaterial::K_rad_x, &PointMaterial::c_n_auger_x,
          &PointMaterial::c_p_auger_x, &PointMaterial::m_e_x, &PointMaterial::m_h_x, &PointMaterial::Na_x,
          &PointMaterial::Nd_x, &PointMaterial::doping_x, &PointMaterial::n_coef_x, &PointMaterial::p_coef_x,
          &PointMaterial::theta_n_x, &PointMaterial::theta_p_x})
        copy_points(dst.*a, src.*a, n);
}

void copy_terms(RecDCTerms& dst, const RecDCTerms& src, int n)
{
    for (RecDCTerms::PointArray RecDCTerms::*a :
         {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v, &RecDCTerms::R, &RecDCTerms::R_psi,
          &RecDCTerms::R_u, &RecDCTerms::R_v})
        copy_points(dst.*a, src.*a, n);
}

// The interface arrays hold a few entries each and are copied whole; the trap-assisted tunnel
// currents run over the intervals.
void copy_interface_terms(IFRDCTerms& dst, const IFRDCTerms& src, int n)
{
    for (IFRDCTerms::InterfaceArray IFRDCTerms::*a :
         {&IFRDCTerms::Q_if,        &IFRDCTerms::Q_if_psi,     &IFRDCTerms::Rn_left,    &IFRDCTerms::Rn_left_tot,
          &IFRDCTerms::Rn_left_uL,  &IFRDCTerms::Rn_left_uR,   &IFRDCTerms::Rn_right,   &IFRDCTerms::Rn_right_tot,
          &IFRDCTerms::Rn_right_uL, &IFRDCTerms::Rn_right_uR,  &IFRDCTerms::Rp_left,    &IFRDCTerms::Rp_left_tot,
          &IFRDCTerms::Rp_left_vL,  &IFRDCTerms::Rp_left_vR,   &IFRDCTerms::Rp_right,   &IFRDCTerms::Rp_right_tot,
          &IFRDCTerms::Rp_right_vL, &IFRDCTerms::Rp_right_vR,  &IFRDCTerms::Rn_left_vL, &IFRDCTerms::Rn_left_vR,
          &IFRDCTerms::Rn_right_vL, &IFRDCTerms::Rn_right_vR,  &IFRDCTerms::Rp_left_uL, &IFRDCTerms::Rp_left_uR,
          &IFRDCTerms::Rp_right_uL, &IFRDCTerms::Rp_right_uR})
        dst.*a = src.*a;
    copy_points(dst.jn_trap, src.jn_trap, n - 1);
    copy_points(dst.jp_trap, src.jp_trap, n - 1);
}

// The values of one energy point of a level; its per-point arrays over the points of its layer.
void copy_record(RecData& dst, const RecData& src, const Mesh& mesh)
{
    const int l = std::clamp(src.layer, 0, MAX_LAYERS - 1);
    const int first = std::clamp(mesh.first_point[l], 0, MAX_MESH_POINTS);
    const int end = std::clamp(std::min(mesh.last_point[l] + 1, mesh.n_points), first, MAX_MESH_POINTS);
    dst.layer = src.layer;
    dst.defect = src.defect;
    dst.aard = src.aard;
    dst.defect_type = src.defect_type;
    dst.n_levels = src.n_levels;
    for (MeshArray RecData::*a : {&RecData::Nt, &RecData::c_n, &RecData::c_p, &RecData::e_n, &RecData::e_p})
        std::copy((src.*a).begin() + first, (src.*a).begin() + end, (dst.*a).begin() + first);
    dst.f_t = src.f_t;
    dst.een_min_f_t = src.een_min_f_t;
    dst.een_min_f_tOld = src.een_min_f_tOld;
    dst.f_tOld = src.f_tOld;
    dst.g_n_maxOld = src.g_n_maxOld;
    dst.g_p_maxOld = src.g_p_maxOld;
    dst.sigma_opt_p = src.sigma_opt_p;
    dst.sigma_opt_n = src.sigma_opt_n;
    dst.optcapt_p = src.optcapt_p;
    dst.optcapt_n = src.optcapt_n;
    dst.g_n_max = src.g_n_max;
    dst.g_p_max = src.g_p_max;
}

void copy_meta_record(MetaRecData& dst, const MetaRecData& src, const Mesh& mesh)
{
    const int l = std::clamp(src.layer, 0, MAX_LAYERS - 1);
    const int first = std::clamp(mesh.first_point[l], 0, MAX_MESH_POINTS);
    const int end = std::clamp(std::min(mesh.last_point[l] + 1, mesh.n_points), first, MAX_MESH_POINTS);
    dst.layer = src.layer;
    dst.active = src.active;
    dst.process_electrons = src.process_electrons;
    dst.process_holes = src.process_holes;
    dst.DonorDefect = src.DonorDefect;
    dst.AcceptorDefect = src.AcceptorDefect;
    dst.donor_charge_state = src.donor_charge_state;
    for (MeshArray MetaRecData::*a :
         {&MetaRecData::c_n_acc, &MetaRecData::c_p_acc, &MetaRecData::c_n_don, &MetaRecData::c_p_don,
          &MetaRecData::Eact_EE, &MetaRecData::Eact_HC, &MetaRecData::Eact_EC, &MetaRecData::Eact_HE,
          &MetaRecData::Eact_TR, &MetaRecData::Nt})
        std::copy((src.*a).begin() + first, (src.*a).begin() + end, (dst.*a).begin() + first);
    dst.fraction_acceptor = src.fraction_acceptor;
    dst.fraction_donor = src.fraction_donor;
    dst.phonon_frequency = src.phonon_frequency;
}

}  // namespace

void CopyMesh(Mesh& dst, const Mesh& src)
{
    const int n = std::clamp(src.n_points, 0, MAX_MESH_POINTS);
    dst.n_points = src.n_points;
    dst.layer_points = src.layer_points;
    dst.first_point = src.first_point;
    dst.last_point = src.last_point;
    dst.n_layers = src.n_layers;
    copy_points(dst.x, src.x, n);
    copy_points(dst.x_m, src.x_m, n);
    copy_points(dst.x_um, src.x_um, n);
    copy_points(dst.h, src.h, n - 1);
    copy_points(dst.y, src.y, n);
}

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
    auto clear_carrier = [&](IntervalArray& J, std::array<double, MAX_LAYERS>& last,
                             std::array<double, MAX_LAYERS>& first, double& left, double& right,
                             SparseList& sparse) {
        if (!clear_already) std::fill(J.begin(), J.begin() + std::max(N - 1, 0), 0.0);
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
    if (clear_already) {
        // Nothing is claimed beyond the mesh in use: a mesh that grows again is cleared anew.
        cv.tunnel_clear_points = N;
        return;
    }
    std::fill(cv.Jn_btb.begin(), cv.Jn_btb.begin() + std::max(N - 1, 0), 0.0);
    std::fill(cv.Jp_btb.begin(), cv.Jp_btb.begin() + std::max(N - 1, 0), 0.0);
    for (MeshArray* a : {&cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p, &cv.Gbtb_p_from_p})
        std::fill(a->begin(), a->begin() + N, 0.0);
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

namespace {

// The solution and everything the iteration derived from it, over the points of src's mesh.
void copy_solution(CalculationVariables& dst, const CalculationVariables& src)
{
    const int N = std::clamp(src.mesh.n_points, 0, MAX_MESH_POINTS);
    dst.iter_total = src.iter_total;
    dst.iter_psi = src.iter_psi;
    dst.iter_u = src.iter_u;
    dst.iter_v = src.iter_v;
    dst.iter_Ft = src.iter_Ft;
    dst.gp_bias = src.gp_bias;
    dst.gp_qe = src.gp_qe;
    dst.gp = src.gp;
    dst.cp = src.cp;

    copy_terms(dst.rec_total, src.rec_total, N);
    copy_terms(dst.rec_srh, src.rec_srh, N);
    copy_terms(dst.rec_rad, src.rec_rad, N);
    copy_terms(dst.rec_auger, src.rec_auger, N);
    copy_interface_terms(dst.ifrec, src.ifrec, N);

    for (MeshArray CalculationVariables::*a :
         {&CalculationVariables::psi, &CalculationVariables::exp_psi, &CalculationVariables::exp_min_psi,
          &CalculationVariables::Bn_plus, &CalculationVariables::Bn_min, &CalculationVariables::Bp_plus,
          &CalculationVariables::Bp_min, &CalculationVariables::dBn_plus, &CalculationVariables::dBn_min,
          &CalculationVariables::dBp_plus, &CalculationVariables::dBp_min, &CalculationVariables::u,
          &CalculationVariables::v, &CalculationVariables::phi_p, &CalculationVariables::phi_n})
        copy_points(dst.*a, src.*a, N);
    dst.u0 = src.u0;
    dst.v0 = src.v0;
    dst.V = src.V;
    dst.V_norm = src.V_norm;
    dst.exp_V = src.exp_V;
    dst.maxstep_psi = src.maxstep_psi;
    dst.maxstep_u = src.maxstep_u;
    dst.maxstep_v = src.maxstep_v;
    dst.current = src.current;
    dst.current_spread = src.current_spread;
    dst.current_uniform = src.current_uniform;
    CopyMesh(dst.mesh, src.mesh);
    // The material of the points goes with the mesh it was formed for.
    copy_material(dst.mat, src.mat, N);
}

void copy_tunnelling(CalculationVariables& dst, const CalculationVariables& src)
{
    const int N = std::clamp(src.mesh.n_points, 0, MAX_MESH_POINTS);
    copy_points(dst.Jn_tunnel, src.Jn_tunnel, N - 1);
    copy_points(dst.Jp_tunnel, src.Jp_tunnel, N - 1);
    copy_points(dst.Jn_btb, src.Jn_btb, N - 1);
    copy_points(dst.Jp_btb, src.Jp_btb, N - 1);
    copy_points(dst.Gbtb_n_from_n, src.Gbtb_n_from_n, N);
    copy_points(dst.Gbtb_p_from_n, src.Gbtb_p_from_n, N);
    copy_points(dst.Gbtb_n_from_p, src.Gbtb_n_from_p, N);
    copy_points(dst.Gbtb_p_from_p, src.Gbtb_p_from_p, N);
    // What is known of the copied points holds for the copy; beyond them it keeps its own values.
    dst.tunnel_clear_points = std::min(src.tunnel_clear_points, N);
}

}  // namespace

void CopyCalculationVariables(CalculationVariables& dst, const CalculationVariables& src)
{
    if (&dst == &src) return;
    FreeRecdataStructures(dst);
    FreeIFRecdataStructures(dst);
    FreeMetaRecDataStructure(dst);

    copy_solution(dst, src);

    CreateRecdataStructures(dst, &src.rdata);
    CreateIFRecdataStructures(dst, &src.ifrdata);
    CreateMetaRecDataStructure(dst, &src.mrdata);
    dst.n_energies = src.n_energies;

    copy_tunnelling(dst, src);
}

void CopyStateValues(CalculationVariables& dst, const CalculationVariables& src)
{
    if (&dst == &src) return;
    copy_solution(dst, src);
    CopyMesh(dst.initial_mesh, src.initial_mesh);
    for (int l = 0; l < MAX_LAYERS; ++l)
        for (int d = 0; d < MAX_BULK_DEFECTS; ++d)
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                const std::vector<RecData>& from = src.rdata[l][d][k];
                std::vector<RecData>& to = dst.rdata[l][d][k];
                to.resize(from.size());
                for (std::size_t e = 0; e < from.size(); ++e) copy_record(to[e], from[e], src.mesh);
            }
    for (int l = 0; l < MAX_LAYERS; ++l)
        for (int t = 0; t < MAX_METASTABLE; ++t)
            if (src.mrdata_built[l][t] || dst.mrdata_built[l][t]) copy_meta_record(dst.mrdata[l][t], src.mrdata[l][t], src.mesh);
    dst.mrdata_built = src.mrdata_built;
    dst.ifrdata = src.ifrdata;
    dst.n_energies = src.n_energies;
    dst.n_if_energies = src.n_if_energies;
    dst.tunnelling = src.tunnelling;
    copy_tunnelling(dst, src);
    dst.Jn_tunnel_last = src.Jn_tunnel_last;
    dst.Jn_tunnel_first = src.Jn_tunnel_first;
    dst.Jp_tunnel_last = src.Jp_tunnel_last;
    dst.Jp_tunnel_first = src.Jp_tunnel_first;
    dst.Jn_tunnel_left = src.Jn_tunnel_left;
    dst.Jn_tunnel_right = src.Jn_tunnel_right;
    dst.Jp_tunnel_left = src.Jp_tunnel_left;
    dst.Jp_tunnel_right = src.Jp_tunnel_right;
    dst.sparse_n = src.sparse_n;
    dst.sparse_p = src.sparse_p;
}
