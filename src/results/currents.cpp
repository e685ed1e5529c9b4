/*
 * Turns a solved state into current-density profiles and a generation profile, and draws the
 * currents on the energy-band panel. An extraction writes the chosen placement into the state's
 * settings, fills the shared ebCurrents and draws from it only on request. Drawing leaves its plot
 * handles in EBplots, by which a clicked curve is later recognised. The generation part works
 * apart from this: it scales normalised generation to physical units and integrates it over the
 * mesh to the ideal light current.
 */
#include "results/legend.h"
#include "results/currents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "results/panelhandles.h"
#include "model/records.h"
#include "model/generation_record.h"
#include "model/physical_constants.h"
#include "platform/analysis.h"
#include "platform/ui.h"
#include "results/axisscaling.h"
#include "results/plotrecords.h"
#include "model/calcrecords.h"
#include "solver/currents.h"
#include "model/globals.h"
#include "panel_ids.h"

CurrentProfiles ebCurrents;
int calculation_of_current = 1;
EBPlotHandles EBplots;
GenPlotHandles Genplots;

// A state without calculation parameters returns at once and leaves ebCurrents as the previous
// extraction filled it.
void extraheer_stroom(CalculationVariables* cvp, int redraw) {
    if (!cvp || !cvp->cp) return;
    CalculationVariables& cv = *cvp;
    // The placement chosen on the diagnostics panel is the one in force for every extraction.
    cv.cp->settings.currentPlacement = calculation_of_current;
    extraheer_stroom_into(cv, ebCurrents);
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, CtrlAttr(674), VAL_TRANSPARENT);
    if (!redraw) return;

    DrawCurrentProfiles(ebCurrents, cv.mesh.x_um.data(), N, cv.tunnelling);
}

void DrawCurrentProfiles(const CurrentProfiles& j, const double* x, int N, bool tunnelling) {
    int absolute = 0;
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_ABSOLUTEJ, &absolute);
    // The device's sign convention, as on the current-voltage curves.
    const double s = zonnecel.currentSign;
    // Sign and magnitude are applied to copies, so the profiles in j keep their extracted values.
    std::vector<double> pn(N), pp(N), pnt(N), ppt(N), pt(N);
    for (int i = 0; i < N; ++i) {
        auto f = [&](double v) { return s * (absolute ? std::fabs(v) : v); };
        pn[i] = f(j.j_n[i]);
        pp[i] = f(j.j_p[i]);
        pnt[i] = f(j.jn_tunnel[i]);
        ppt[i] = f(j.jp_tunnel[i]);
        pt[i] = f(j.j_tot[i]);
    }
    // Zeroed once, before the first of three scaling calls that share it. The tunnelling profiles
    // take no part in the scaling.
    int significant = 0;
    SetAutoYaxisScalingWithPrecaution(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, pn.data(), N, AXIS_ZERO_THRESHOLD,
                                      &significant);
    SetAutoYaxisScalingWithPrecaution(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, pp.data(), N, AXIS_ZERO_THRESHOLD,
                                      &significant);
    SetAutoYaxisScalingWithPrecaution(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, pt.data(), N, AXIS_ZERO_THRESHOLD,
                                      &significant);
    EBplots.jnplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, pn.data(), N, 5, 0, 0, VAL_BLUE);
    EBplots.jpplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, pp.data(), N, 5, 0, 0, VAL_RED);
    if (tunnelling) {
        EBplots.jntunnelplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, pnt.data(), N, 5, 0, 0, VAL_CYAN);
        EBplots.jptunnelplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, ppt.data(), N, 5, 0, 0, VAL_MAGENTA);
    }
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_JNTUNNELTEXT, CtrlAttr::Visible, tunnelling ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_JPTUNNELTEXT, CtrlAttr::Visible, tunnelling ? 1 : 0);
    EBplots.jtotplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, x, pt.data(), N, 5, 0, 0, VAL_GREEN);
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jnplot, "Jn");
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jpplot, "Jp");
    if (tunnelling) {
        NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jntunnelplot, "Jn tunnelling");
        NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jptunnelplot, "Jp tunnelling");
    }
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, EBplots.jtotplot, "Jtot");
}

void ExtractGeneration(const CalculationVariables* cv, GenerationParameters* gp, std::vector<double>* profile,
                       double factor) {
    if (!cv || !cv->cp || !profile) return;
    const Mesh& m = cv->mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    // Points that belong to no layer keep this 0, as does the whole profile when there is no
    // generation record.
    profile->assign(static_cast<std::size_t>(N), 0.0);
    const NormalisationScales& scales = cv->cp->scales;
    const double L = scales.length;
    // Normalised rates are in units of density times D/L^2. A length that is not positive gives
    // scale 0, hence a zero profile instead of a division by zero.
    const double scale = L > 0.0 ? scales.diffusion / (L * L) : 0.0;
    if (gp) {
        // The density scale belongs to the layer, so the conversion goes layer by layer; a point
        // claimed by two layers ends with the later one's value.
        for (int layer = 0; layer < std::clamp(m.n_layers, 0, MAX_LAYERS); ++layer)
            for (int i = std::max(m.first_point[layer], 0); i <= std::min(m.last_point[layer], N - 1); ++i)
                (*profile)[i] = gp->totalGeneration[i] * scales.density[layer] * scale * factor;
    }
    // The ideal light current: each point's box (half the intervals beside it) times its
    // generation; where the boxes' photons are known (light from the spectrum) those are what a box
    // generates, so the current is the photon current the layers absorb, as the equations take it.
    std::vector<double> boxes(*profile);
    // Only the integrand is replaced; the profile handed back keeps its point values. The count
    // must equal N, or boxes would be paired with the points of another mesh.
    if (gp && gp->boxGenerationPoints == N) {
        for (int layer = 0; layer < std::clamp(m.n_layers, 0, MAX_LAYERS); ++layer)
            for (int i = std::max(m.first_point[layer], 0); i <= std::min(m.last_point[layer], N - 1); ++i)
                boxes[i] = gp->boxGeneration[i] * scales.density[layer] * scale * factor;
    }
    // The end points have one interval beside them, inner points two. With x = 0, 1, 3 and g = 2
    // everywhere, S = 1*2 + 2*2 + 3*2 = 12, and half of it, 6, is g times the full width 3. Fewer
    // than two points leave S at 0.
    double S = 0.0;
    if (N >= 2) {
        const auto& x = m.x;
        const auto& g = boxes;
        S = (x[1] - x[0]) * g[0] + (x[N - 1] - x[N - 2]) * g[N - 1];
        for (int i = 1; i <= N - 2; ++i) S += (x[i + 1] - x[i - 1]) * g[i];
    }
    // S sums each box's generation over twice its width (x[i+1] - x[i-1]): q times half of it, in
    // mA/cm2.
    if (gp)
        gp->idealLightCurrent = factor != 0.0 ? kElementaryCharge * kAmperePerSquareMetreToMilliamperePerSquareCentimetre *
                                                    0.5 * L * S / factor
                                              : 0.0;
}

double IdealLightCurrentOfState(const CalculationVariables& cv) {
    if (!cv.gp) return 0.0;
    std::vector<double> profile;
    // The profile itself is thrown away. Any factor but 0 would give the same current, because the
    // integral is divided by it again.
    ExtractGeneration(&cv, cv.gp, &profile, 1.0);
    return cv.gp->idealLightCurrent;
}

double FileIdealLightCurrent(double attenuatedIdealLightCurrent, double attenuationPercent) {
    // Written as a negated comparison so that a NaN percentage is refused along with zero and
    // negative ones. A current of 5 behind a 25 % filter gives 5 / 0.25 = 20.
    if (!(attenuationPercent > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return attenuatedIdealLightCurrent / (0.01 * attenuationPercent);
}
