/*
 * Defines the global parameter set and four device states, and keeps array sizes in step with a
 * mesh. SizeToMesh for a state reads the point count from its mesh, so SizeMesh has to run first;
 * it then sizes the material through the other overload.
 */
#include "model/calcrecords.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "model/globals.h"

// The solver's records are large; they live as globals of the shell for the whole run.
CalculationParameters parameterset3;
// An alias into parameterset3, not a copy: a change through either name shows in both.
NormalisationScales& schaal = parameterset3.scales;
CalculationVariables currentCalcVars;
CalculationVariables evenwichtcv;
CalculationVariables kortsluitcv;
CalculationVariables werkpuntcv;

bool SameMesh(const Mesh& a, const Mesh& b)
{
    if (a.n_points != b.n_points || a.n_layers != b.n_layers || a.first_point != b.first_point ||
        a.last_point != b.last_point)
        return false;
    // A negative count would become a huge size_t in the cast, so it is raised to 0 first.
    const std::size_t n = static_cast<std::size_t>(std::max(a.n_points, 0));
    return a.x.size() >= n && b.x.size() >= n && std::memcmp(a.x.data(), b.x.data(), sizeof(double) * n) == 0;
}

void SizeMesh(Mesh& mesh, int points)
{
    const std::size_t n = std::clamp(points, 0, MAX_MESH_POINTS);
    mesh.n_points = static_cast<int>(n);
    for (PointValues* a : {&mesh.x, &mesh.x_m, &mesh.x_um, &mesh.y}) a->resize(n);
    // 5 points give 4 intervals; n is unsigned, so without the test an empty mesh would wrap n - 1
    // round to a huge size.
    mesh.h.resize(n > 0 ? n - 1 : 0);
}

void SizeToMesh(PointMaterial& mat, int points)
{
    const std::size_t n = std::clamp(points, 0, MAX_MESH_POINTS);
    // Bound by structure, so that a member added to the material fails to compile here until it
    // is sized with the others (the flags per layer have their size).
    auto& [Eg, chi, eps, Dn, Dp, Nc, Nv, vth_n, vth_p, K_rad, c_n_auger, c_p_auger, m_e, m_h, Na, Nd, doping,
           n_coef, p_coef, theta_n, theta_p, per_layer] = mat;
    // The names bind by position, so this checks that the flags per layer are still the last
    // member.
    static_assert(std::is_same_v<decltype(per_layer), std::array<int, MAX_LAYERS>>);
    for (PointValues* a : {&Eg, &chi, &eps, &Dn, &Dp, &Nc, &Nv, &vth_n, &vth_p, &K_rad, &c_n_auger, &c_p_auger,
                           &m_e, &m_h, &Na, &Nd, &doping, &n_coef, &p_coef, &theta_n, &theta_p})
        a->resize(n);
}

void SizeToMesh(CalculationVariables& cv)
{
    const std::size_t n = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const std::size_t intervals = n > 0 ? n - 1 : 0;
    SizeToMesh(cv.mat, static_cast<int>(n));
    // The Bernoulli arrays belong to intervals yet get n entries, because each interval's value is
    // stored at its right point.
    for (PointValues* a : {&cv.psi, &cv.exp_psi, &cv.exp_min_psi, &cv.Bn_plus, &cv.Bn_min, &cv.Bp_plus,
                           &cv.Bp_min, &cv.dBn_plus, &cv.dBn_min, &cv.dBp_plus, &cv.dBp_min, &cv.u, &cv.v,
                           &cv.phi_p, &cv.phi_n, &cv.Gbtb_n_from_n, &cv.Gbtb_p_from_n, &cv.Gbtb_n_from_p,
                           &cv.Gbtb_p_from_p, &cv.Jn_tunnel_end, &cv.Jp_tunnel_end})
        a->resize(n);
    for (PointValues* a : {&cv.Jn_tunnel, &cv.Jp_tunnel, &cv.Jn_btb, &cv.Jp_btb}) a->resize(intervals);
}
