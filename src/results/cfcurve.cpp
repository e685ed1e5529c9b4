// VORNA - one-dimensional thin-film device simulator
#include "results/cfcurve.h"

#include <algorithm>
#include <vector>

#include "measure/cfsweep.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"

namespace {

constexpr int kThickLine = 5;
constexpr double kSmallestShownConductance = 1e-12;   // S/cm2
// Slots of the element's plots (plothandles[slot - 1]) and of its C-f colour.
constexpr int kCapacitanceSlot = 17, kConductanceSlot = 18, kGOverOmegaSlot = 19, kNyquistSlot = 20;
constexpr int kCfColourSlot = 6;

// Returns -2 both when nothing can be drawn and when plotting fails, so a stored handle is either
// positive or -2.
int Plot(int graph, const std::vector<double>& x, const std::vector<double>& y, int n)
{
    if (n <= 0 || PanelHandle(PanelId::cf) <= 0) return -2;
    const int plot = PlotXY(PanelHandle(PanelId::cf), graph, x.data(), y.data(), n, kThickLine, 0, 0, kl);
    return plot > 0 ? plot : -2;
}

}  // namespace

// Copies a sweep into the current results element and draws it from there. Without points or
// without an element it returns before the graphs or the element are touched.
void StoreCfCurve(const CfSweepResult& r)
{
    // The shortest array sets the length, so the copies below cannot read past an end.
    const int n = std::min({r.nc, int(r.f.size()), int(r.C.size()), int(r.G.size()), int(r.Zre.size()),
                            int(r.Zim.size()), int(r.Zmagn.size()), int(r.Zphase.size())});
    DataListElement* e = pointer_naar_huidige;
    if (n <= 0 || e == nullptr) return;
    std::vector<double> shownG(n), shownGw(n);
    for (int i = 0; i < n; ++i) {
        // The floor applies to the plotted copies; the element keeps the conductance as computed.
        shownG[i] = std::max(r.G[i], kSmallestShownConductance);
        // Conductance over angular frequency: 6.283e-3 S/cm2 at 1000 Hz gives 1e-6.
        shownGw[i] = shownG[i] / (kTwoPi * r.f[i]);
    }
    if (PanelHandle(PanelId::cf) > 0) {
        for (int g : {PANEL_CF_CAPACITANCEGRAPH, PANEL_CF_CONDUCTANCEGRAPH, PANEL_CF_GOVERFGRAPH, PANEL_CF_NYQUISTGRAPH})
            SetAxisRange(PanelHandle(PanelId::cf), g, VAL_AUTOSCALE, 0.0, 0.0, VAL_AUTOSCALE, 0.0, 0.0);
    }
    const auto head = [n](const std::vector<double>& a) { return std::vector<double>(a.begin(), a.begin() + n); };
    // The admittance spectra are later drawn in this same colour.
    e->curvecolours[kCfColourSlot - 1] = kl;
    e->cf_as = head(r.f);
    e->cfcap = head(r.C);
    e->cfcon = head(r.G);
    e->cfZre = head(r.Zre);
    e->cfZim = head(r.Zim);
    e->cfZmagn = head(r.Zmagn);
    e->cfZphase = head(r.Zphase);
    // Keeping the requested number beside the stored one lets the admittance analysis recognise an
    // incomplete sweep.
    e->actions.sweep[SWEEP_CF].pointsRequested = r.n;
    e->actions.sweep[SWEEP_CF].pointsComputed = n;
    e->plothandles[kCapacitanceSlot - 1] = Plot(PANEL_CF_CAPACITANCEGRAPH, e->cf_as, e->cfcap, n);
    e->plothandles[kNyquistSlot - 1] = Plot(PANEL_CF_NYQUISTGRAPH, e->cfZre, e->cfZim, n);
    e->plothandles[kConductanceSlot - 1] = Plot(PANEL_CF_CONDUCTANCEGRAPH, e->cf_as, shownG, n);
    e->plothandles[kGOverOmegaSlot - 1] = Plot(PANEL_CF_GOVERFGRAPH, e->cf_as, shownGw, n);
    ProcessDrawEvents();
}
