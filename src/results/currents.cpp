#include "results/currents.h"

#include <algorithm>
#include <cmath>

#include "app/panels.h"
#include "model/records.h"
#include "physics/generation_record.h"
#include "platform/analysis.h"
#include "platform/ui.h"
#include "results/axisscaling.h"
#include "results/plotrecords.h"
#include "solver/calcrecords.h"
#include "solver/continuity.h"

std::array<double, MAX_MESH_POINTS> j_n{}, j_p{}, jn_tunnel{}, jp_tunnel{}, j_tot{};
std::array<double, MAX_MESH_POINTS> eb_jn{}, eb_jp{}, eb_jtot{}, eb_jntunnel{}, eb_jptunnel{};
int calculation_of_current = 1;
EBPlotHandles EBplots;
GenPlotHandles Genplots;

namespace {

constexpr double kQ = 1.602e-19;

double Interval(const IntervalArray& a, int i) { return i >= 0 && i < MAX_MESH_INTERVALS ? a[i] : 0.0; }

}  // namespace

void extraheer_stroom(CalculationVariables* cvp, int redraw) {
    if (!cvp || !cvp->cp) return;
    CalculationVariables& cv = *cvp;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(m.n_layers, 0, MAX_LAYERS);
    const double G_L = schaal.length;
    const double D = schaal.diffusion;

    std::array<double, MAX_MESH_POINTS> Uplus{}, Umin{};
    const bool corrected = calculation_of_current == 2;
    const std::array<double, MAX_MESH_POINTS>* G = cv.gp ? &cv.gp->totalGeneration : nullptr;
    auto RminG = [&](int i) { return cv.rec_total.R[i] - (G ? (*G)[i] : 0.0); };

    for (int L = 0; L < layers; ++L) {
        const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
        if (first < 0 || first > last) continue;
        const double JL = G_L > 0.0 ? kQ * D * schaal.density[L] / G_L : 0.0;
        if (corrected) {
            for (int i = first; i < last; ++i) Uplus[i] = m.h[i] / 8.0 * (3.0 * RminG(i) + RminG(i + 1)) * JL;
            Uplus[last] = 0.0;
            Umin[first] = 0.0;
            for (int i = first + 1; i <= last; ++i) Umin[i] = m.h[i - 1] / 8.0 * (3.0 * RminG(i) + RminG(i - 1)) * JL;
        }
        for (int i = first; i < last; ++i) {
            const double h = m.h[i];
            if (h == 0.0) {   // a double point: no current crosses it
                j_n[i] = j_p[i] = 0.0;
                continue;
            }
            j_n[i] = 0.5 * JL * (cp.Dn_x[i] + cp.Dn_x[i + 1]) * cv.exp_psi[i] * cv.Bn_min[i + 1] * cp.n_coef_x[i] *
                     u_difference(cv, i + 1, i) / h;
            j_p[i] = 0.5 * JL * (cp.Dp_x[i] + cp.Dp_x[i + 1]) * cv.exp_min_psi[i] * cv.Bp_plus[i + 1] *
                     cp.p_coef_x[i] * v_difference(cv, i, i + 1) / h;
        }
        for (int i = first; i <= last; ++i) {
            jn_tunnel[i] = -JL * (Interval(cv.Jn_tunnel, i) + Interval(cv.Jn_btb, i));
            jp_tunnel[i] = JL * (Interval(cv.Jp_tunnel, i) + Interval(cv.Jp_btb, i));
        }
        if (calculation_of_current == 0) {
            // each point carries the current of the interval to its right; the layer's last point
            // has none of its own and takes that of the interval before it
            if (last > first) {
                j_n[last] = j_n[last - 1];
                j_p[last] = j_p[last - 1];
            } else {
                j_n[last] = j_p[last] = 0.0;
            }
        }
    }
    if (calculation_of_current != 0) {
        for (int L = layers - 1; L >= 0; --L) {
            const int first = m.first_point[L], last = std::min(m.last_point[L], N - 1);
            if (first < 0 || first > last) continue;
            for (auto* a : {&j_n, &j_p, &jn_tunnel, &jp_tunnel}) {
                auto& v = *a;
                if (last > first) v[last] = v[last - 1];
                for (int i = last - 1; i > first; --i) v[i] = 0.5 * (v[i - 1] + v[i]);
            }
            if (last == first) j_n[last] = j_p[last] = 0.0;
            if (corrected) {
                j_n[first] -= 0.5 * Uplus[first];
                j_p[first] += 0.5 * Uplus[first];
                for (int i = first + 1; i < last; ++i) {
                    j_n[i] -= 0.5 * (Uplus[i] - Umin[i]);
                    j_p[i] += 0.5 * (Uplus[i] - Umin[i]);
                }
                if (last > first) {
                    j_n[last] += 0.5 * Umin[last];
                    j_p[last] -= 0.5 * Umin[last];
                }
            }
        }
    }
    for (int i = 0; i < N; ++i) {
        j_n[i] *= 0.1;
        j_p[i] *= 0.1;
        jn_tunnel[i] *= 0.1;
        jp_tunnel[i] *= 0.1;
        j_tot[i] = j_n[i] + j_p[i] + jn_tunnel[i] + jp_tunnel[i];
        eb_jn[i] = j_n[i];
        eb_jp[i] = j_p[i];
        eb_jntunnel[i] = jn_tunnel[i];
        eb_jptunnel[i] = jp_tunnel[i];
        eb_jtot[i] = j_tot[i];
    }
    double median = 0.0;
    if (N > 0) Median(std::span<const double>(j_tot.data(), static_cast<std::size_t>(N)), median);
    cv.current = median;
    // How far the total current strays from its median: a solved state carries one current
    // through the whole device, so a spread beyond the extraction tolerance marks a state that
    // is not a solution whatever its iteration steps said.
    double spread = 0.0;
    for (int i = 0; i < N; ++i) spread = std::max(spread, std::fabs(j_tot[i] - median));
    cv.current_spread = spread;
    const ConvergenceParameters& conv = cp.convergence;
    cv.current_uniform = spread <= std::max(conv.extractionLimitSmall, conv.extractionLimit * std::fabs(median)) ? 1 : 0;
    SetCtrlAttribute(ebpanelhandle, 10, CtrlAttr(674), VAL_TRANSPARENT);
    if (!redraw) return;

    DrawCurrentProfiles(m.x_um.data(), N, cv.tunnelling);
}

void DrawCurrentProfiles(const double* x, int N, bool tunnelling) {
    int absolute = 0;
    GetCtrlVal(ebpanelhandle, 16, &absolute);
    // The device's sign convention, as on the current-voltage curves.
    const double s = zonnecel.currentSign;
    std::vector<double> pn(N), pp(N), pnt(N), ppt(N), pt(N);
    for (int i = 0; i < N; ++i) {
        auto f = [&](double v) { return s * (absolute ? std::fabs(v) : v); };
        pn[i] = f(eb_jn[i]);
        pp[i] = f(eb_jp[i]);
        pnt[i] = f(eb_jntunnel[i]);
        ppt[i] = f(eb_jptunnel[i]);
        pt[i] = f(eb_jtot[i]);
    }
    int significant = 0;
    SetAutoYaxisScalingWithPrecaution(ebpanelhandle, 10, pn.data(), N, AXIS_ZERO_THRESHOLD, &significant);
    SetAutoYaxisScalingWithPrecaution(ebpanelhandle, 10, pp.data(), N, AXIS_ZERO_THRESHOLD, &significant);
    SetAutoYaxisScalingWithPrecaution(ebpanelhandle, 10, pt.data(), N, AXIS_ZERO_THRESHOLD, &significant);
    EBplots.jnplot = PlotXY(ebpanelhandle, 10, x, pn.data(), N, 5, 0, 0, VAL_BLUE);
    EBplots.jpplot = PlotXY(ebpanelhandle, 10, x, pp.data(), N, 5, 0, 0, VAL_RED);
    if (tunnelling) {
        EBplots.jntunnelplot = PlotXY(ebpanelhandle, 10, x, pnt.data(), N, 5, 0, 0, VAL_CYAN);
        EBplots.jptunnelplot = PlotXY(ebpanelhandle, 10, x, ppt.data(), N, 5, 0, 0, VAL_MAGENTA);
    }
    SetCtrlAttribute(ebpanelhandle, 38, CtrlAttr::Visible, tunnelling ? 1 : 0);
    SetCtrlAttribute(ebpanelhandle, 39, CtrlAttr::Visible, tunnelling ? 1 : 0);
    EBplots.jtotplot = PlotXY(ebpanelhandle, 10, x, pt.data(), N, 5, 0, 0, VAL_GREEN);
}

void ExtractGeneration(const CalculationVariables* cv, GenerationParameters* gp, std::vector<double>* profile,
                       double factor) {
    if (!cv || !profile) return;
    const Mesh& m = cv->mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    profile->assign(static_cast<std::size_t>(N), 0.0);
    const double L = schaal.length;
    const double scale = L > 0.0 ? schaal.diffusion / (L * L) : 0.0;
    if (gp) {
        for (int layer = 0; layer < std::clamp(m.n_layers, 0, MAX_LAYERS); ++layer)
            for (int i = std::max(m.first_point[layer], 0); i <= std::min(m.last_point[layer], N - 1); ++i)
                (*profile)[i] = gp->totalGeneration[i] * schaal.density[layer] * scale * factor;
    }
    double S = 0.0;
    if (N >= 2) {
        const auto& x = m.x;
        const auto& g = *profile;
        S = (x[1] - x[0]) * g[0] + (x[N - 1] - x[N - 2]) * g[N - 1];
        for (int i = 1; i <= N - 2; ++i) S += (x[i + 1] - x[i - 1]) * g[i];
    }
    if (gp) gp->idealLightCurrent = factor != 0.0 ? 8.01e-15 * L * S * 1e-6 / factor : 0.0;
}
