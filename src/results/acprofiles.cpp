// VORNA - one-dimensional thin-film device simulator
#include "results/legend.h"
#include "results/acprofiles.h"

#include <cmath>
#include <string>

#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "results/resultout.h"
#include "solver/smallsignal.h"

// Handles have to start at -2, the mark for no plot, where the header's empty initialiser would
// leave them at 0. The other members keep their defaults, so solution is null until a first
// solution is stored.
ACPlots ACplots = [] {
    ACPlots p;
    p.handles.fill(-2);
    return p;
}();

namespace {

constexpr int kThickLine = 5;
constexpr int kBlue = 0x0000FF, kRed = 0xFF0000, kBlack = 0x000000, kGreen = 0x00FF00;

// The position in kCurveSpecs is the curve number k, which also indexes kKeyNames, kCurveNames,
// ACPlots::curves and ACPlots::handles. extraheer_kleinsignaalstroom fills the curves at offsets
// 0, 4, 8 and 11, so a curve that is added or moved has to change in all of these together.
struct CurveSpec {
    int graph;
    int colour;
};
// Graph and colour of each curve, in drawing order.
const CurveSpec kCurveSpecs[ACPlots::kCurves] = {
    {PANEL_AC_CURRENTAMPLITUDEGRAPH, kBlue},   {PANEL_AC_CURRENTAMPLITUDEGRAPH, kRed},
    {PANEL_AC_CURRENTAMPLITUDEGRAPH, kBlack},  {PANEL_AC_CURRENTAMPLITUDEGRAPH, kGreen},
    {PANEL_AC_CURRENTPHASEGRAPH, kBlue},       {PANEL_AC_CURRENTPHASEGRAPH, kRed},
    {PANEL_AC_CURRENTPHASEGRAPH, kBlack},      {PANEL_AC_CURRENTPHASEGRAPH, kGreen},
    {PANEL_AC_POTENTIALAMPLITUDEGRAPH, kBlue}, {PANEL_AC_POTENTIALAMPLITUDEGRAPH, kRed},
    {PANEL_AC_POTENTIALAMPLITUDEGRAPH, kGreen}, {PANEL_AC_POTENTIALPHASEGRAPH, kBlue},
    {PANEL_AC_POTENTIALPHASEGRAPH, kRed},      {PANEL_AC_POTENTIALPHASEGRAPH, kGreen},
};

// The same curves in the colour key of their graph.
const char* const kKeyNames[ACPlots::kCurves] = {"jn", "jp", "jd", "jtot", "jn", "jp", "jd", "jtot",
                                                 "EFn", "EFp", "psi", "EFn", "EFp", "psi"};

const char* const kCurveNames[ACPlots::kCurves] = {
    "amplitude of the ac electron current density |jn|",
    "amplitude of the ac hole current density |jp|",
    "amplitude of the ac displacement current density |jd|",
    "amplitude of the ac total current density |j|",
    "phase of the ac electron current density arg(jn)",
    "phase of the ac hole current density arg(jp)",
    "phase of the ac displacement current density arg(jd)",
    "phase of the ac total current density arg(j)",
    "amplitude of the ac change of the electron quasi-Fermi level |dEFn|",
    "amplitude of the ac change of the hole quasi-Fermi level |dEFp|",
    "amplitude of the ac change of the electrostatic potential |dpsi|",
    "phase of the ac change of the electron quasi-Fermi level arg(dEFn)",
    "phase of the ac change of the hole quasi-Fermi level arg(dEFp)",
    "phase of the ac change of the electrostatic potential arg(dpsi)",
};

}  // namespace

int ACCurveGraph(int k)
{
    return k >= 0 && k < ACPlots::kCurves ? kCurveSpecs[k].graph : -1;
}

const char* ACCurveName(int k)
{
    return k >= 0 && k < ACPlots::kCurves ? kCurveNames[k] : "";
}

// The object belongs to ACplots. It is allocated once and later solutions are assigned into it, so
// a pointer obtained earlier then shows the newer solution.
const SmallSignalResult* LastSmallSignal()
{
    return ACplots.solution.get();
}

double ACAmplitude(double re, double im, bool current)
{
    // With re = 3 and im = 4, a is 5: a level stays 5, a current becomes 0.5.
    const double a = std::sqrt(re * re + im * im);
    return current ? 0.1 * a : a;
}

double ACPhase(double re, double im)
{
    // The test matters for signed zeros: atan2(0, -0.0) is pi, which would show a vanishing
    // quantity at 180 degrees.
    if (re == 0.0 && im == 0.0) return 0.0;
    // The factor is 180 / pi. The result lies between -180 and 180 and is not unwrapped along the
    // device; re = 0, im = 1 gives 90.
    return std::atan2(im, re) * 57.29577951308232;
}

// Works in two stages: the solution and its profiles are stored in ACplots first, then the panel
// is redrawn from those stored arrays. LastSmallSignal and ac_naar_file depend on the first stage
// alone.
void extraheer_kleinsignaalstroom(const CalculationVariables& cv, const SmallSignalResult& s)
{
    if (!ACplots.solution) ACplots.solution = std::make_unique<SmallSignalResult>();
    *ACplots.solution = s;
    // The arrays of ACPlots hold MAX_MESH_POINTS values, so a larger count is cut off, and a
    // negative one becomes 0 and leaves the graphs empty.
    const int N = std::clamp(s.n_points, 0, MAX_MESH_POINTS);
    ACPlots& p = ACplots;
    p.n = N;
    // Angular frequency divided by 2 pi: 6283.185 rad/s gives 1000 Hz.
    p.frequency = s.omega_us / 6.283185307179586;
    p.voltage = cv.V * zonnecel.voltageSign;
    // The order electron, hole, displacement, total fixes the curve numbers below, and cim has to
    // list the same quantities in the same order.
    const std::array<const double*, 4> cre = {s.del_jn_re.data(), s.del_jp_re.data(), s.J_displ_re.data(),
                                              s.del_j_tot_re.data()};
    const std::array<const double*, 4> cim = {s.del_jn_im.data(), s.del_jp_im.data(), s.J_displ_im.data(),
                                              s.del_j_tot_im.data()};
    // Electron level, hole level, potential: again the order of the curves, not that of the
    // columns in the ".ac" table.
    const std::array<const double*, 3> lre = {s.del_u_re.data(), s.del_v_re.data(), s.del_Psi_re.data()};
    const std::array<const double*, 3> lim = {s.del_u_im.data(), s.del_v_im.data(), s.del_Psi_im.data()};
    for (int i = 0; i < N; ++i) {
        p.x_um[i] = cv.mesh.x_um[i];
        // Amplitude and phase of one current lie four curves apart: the displacement current, k =
        // 2, fills curves 2 and 6.
        for (int k = 0; k < 4; ++k) {
            p.curves[k][i] = ACAmplitude(cre[k][i], cim[k][i], true);
            p.curves[4 + k][i] = ACPhase(cre[k][i], cim[k][i]);
        }
        // Levels start at curve 8 and their phases at 11, so the hole level, k = 1, fills curves 9
        // and 12.
        for (int k = 0; k < 3; ++k) {
            p.curves[8 + k][i] = ACAmplitude(lre[k][i], lim[k][i], false);
            p.curves[11 + k][i] = ACPhase(lre[k][i], lim[k][i]);
        }
    }
    // Without a panel just the drawing is skipped; the stored solution and profiles can still be
    // written to a file.
    if (PanelHandle(PanelId::ac) <= 0) return;
    // The old curves go before the new ones are plotted. Their handles are then stale, which is
    // why the loop below assigns all of them, also when N is 0.
    for (int g : {PANEL_AC_POTENTIALPHASEGRAPH, PANEL_AC_CURRENTPHASEGRAPH, PANEL_AC_CURRENTAMPLITUDEGRAPH,
                  PANEL_AC_POTENTIALAMPLITUDEGRAPH})
        DeleteGraphPlot(PanelHandle(PanelId::ac), g, VAL_ALL_OBJECTS, VAL_DELAYED_DRAW);
    for (int k = 0; k < ACPlots::kCurves; ++k) {
        const int plot = N > 0 ? PlotXY(PanelHandle(PanelId::ac), kCurveSpecs[k].graph, p.x_um.data(), p.curves[k].data(), N,
                                        kThickLine, 0, 0, kCurveSpecs[k].colour)
                               : -2;
        p.handles[k] = plot > 0 ? plot : -2;
        NameInColourKey(PanelHandle(PanelId::ac), kCurveSpecs[k].graph, plot, kKeyNames[k]);
    }
}

// The recording mode is dealt with first because it needs neither a current results element nor an
// output. The other modes write a header, two lines with voltage and frequency, and then one row
// per mesh point.
int ac_naar_file(int mode, int handle, CalculationVariables* cv, RecordResults* record, ACRecordFunction store)
{
    const char* title = "Function Save or Show ac Energy Bands";
    const SmallSignalResult* s = LastSmallSignal();
    if (mode == WRITER_MODE_RECORD) {
        // A recording step that lacks its data returns -1 without a message, unlike the
        // interactive modes below.
        if (!record || !cv || !s) return -1;
        if (store) store(*s, *cv, record);
        return 0;
    }
    // The header is written from the current results element, so that element is required besides
    // the solution.
    if (pointer_naar_huidige == nullptr || !cv || !s) {
        VORNAErrorMessage(title, "No ac-calculation is made yet: nothing to save or to show !");
        return -1;
    }
    ResultOutput out = OpenResultOutput(mode, handle, "results", "*.ac", "Select a file to save ac-data", title);
    if (!out.open) return -1;
    const int h = out.handle;
    WriteOutputHeader(h, pointer_naar_huidige, HEADER_AC_BANDS, 1, 0);
    ResultWriteLine(h, "Calculation at actual bias voltage\t" + ResultNumber("%f[w10p4]", cv->V) + "\tVolt");
    ResultWriteLine(h, "Calculation at actual frequency\t" + ResultNumber("%f[w12p4e2]", s->omega_us / 6.283185307179586) +
                           "\tHz");
    ResultWriteLine(h, "");
    ResultWriteLine(h, "bulk");
    ResultWriteLine(h, "");
    // The titles have to follow the order of the two column loops below: four currents, then
    // potential, electron level and hole level, each as real and imaginary part.
    ResultWriteLine(h, "i\tx (\xB5m)\tjn.re(mA/cm2)\tjn.im(mA/cm2)\tjp.re(mA/cm2)\tjp.im(mA/cm2)\tjdispl.re(mA/cm2)\t"
                       "jdispl.im(mA/cm2)\t j.re (mA/cm2)\tj.im (mA/cm2)\tpsi.re(#kT/q)\t psi.im (#kT/q)\t Fn.re (#kT)\t"
                       " Fn.im (#kT)\t Fp.re (#kT)\t Fp.im (#kT)");
    ResultWriteLine(h, "");
    // The table belongs to the mesh of the solution (a later calculation may have another).
    const int N = std::clamp(s->n_points, 0, MAX_MESH_POINTS);
    const double L = cv->cp ? cv->cp->scales.length : 0.0;
    // Decides where x comes from. With 200 points in both, cv's scaled positions are multiplied by
    // the length scale; with 200 against 250, the micrometre positions stored with the curves are
    // used.
    const bool sameMesh = cv->mesh.n_points == N;
    for (int i = 0; i < N; ++i) {
        std::string row = Fmt("%i[w3]", i);
        const double x = sameMesh ? kMetreToMicrometre * L * cv->mesh.x[i] : ACplots.x_um[i];
        row += "\t" + ResultNumber("%f[w13p6]", x);
        // Real and imaginary parts are written here, not the amplitudes of the graphs, so the
        // factor 0.1 from A/m2 to mA/cm2 is applied again.
        for (const double* a : {s->del_jn_re.data(), s->del_jn_im.data(), s->del_jp_re.data(), s->del_jp_im.data(),
                                s->J_displ_re.data(), s->J_displ_im.data(), s->del_j_tot_re.data(),
                                s->del_j_tot_im.data()})
            row += "\t" + ResultNumber("%f[w15p6e2]", 0.1 * a[i]);
        for (const double* a : {s->del_Psi_re.data(), s->del_Psi_im.data(), s->del_u_re.data(), s->del_u_im.data(),
                                s->del_v_re.data(), s->del_v_im.data()})
            row += "\t" + ResultNumber("%f[w13p6]", a[i]);
        ResultWriteLine(h, row);
    }
    return CloseResultOutput(out);
}
