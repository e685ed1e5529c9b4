/*
 * Keeps the quantum-efficiency curve of a finished sweep in the current results element and draws
 * it in the quantity and abscissa selected on the panel. The stored data stay in percent, with
 * both wavelength and photon energy, so a change of display needs no new calculation:
 * ChangeQEDisplay walks the list of elements, removes each simulated plot and draws it again.
 * QEOrdinate does the conversion without touching the panel. The plot handle in each element links
 * the two paths, with -2 meaning that no curve is drawn.
 */
#include "results/qecurve.h"

#include <algorithm>
#include <cmath>

#include "measure/qesweep.h"
#include "model/curves.h"
#include "model/datalist.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"
#include "model/globals.h"

namespace {

// Slots are counted from 1 and the arrays from 0, so slot 21 is plothandles[20] and colour slot 9
// is curvecolours[8].
constexpr int kQEPlotSlot = 21;     // the element's plot handle of its QE curve
constexpr int kQEColourSlot = 9;    // and its colour
constexpr int kConnectedPoints = 1;
constexpr int kThickLine = 5;

int IntVal(int control)
{
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::qe), control, &v);
    return v;
}

// The cases must stay in step with those of QEOrdinate, or the axis would name another quantity
// than the one plotted. Only the derivative's unit depends on the abscissa.
const char* OrdinateTitle(int quantity, bool wavelength)
{
    switch (quantity) {
    case QE_SHOW_SQUARE: return "(QE/100)^2";
    case QE_SHOW_ENERGY_TIMES: return "hv QE/100 (eV)";
    case QE_SHOW_ENERGY_TIMES_SQUARE: return "(hv QE/100)^2 (eV^2)";
    case QE_SHOW_FRACTION: return "QE/100";
    case QE_SHOW_NORMALISED: return "QE/QEmax";
    case QE_SHOW_DERIVATIVE:
    case QE_SHOW_DERIVATIVE_ALT: return wavelength ? "d(QE/100)/dlambda (1/nm)" : "d(QE/100)/d(hv) (1/eV)";
    default: return "QE (%)";
    }
}

void SetQEAxisTitles()
{
    const bool wavelength = IntVal(PANEL_QE_ABSCISSA) != 0;
    SetAxisName(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, Axis::X, wavelength ? "wavelength (nm)" : "photon energy (eV)");
    SetAxisName(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, Axis::Y, OrdinateTitle(IntVal(PANEL_QE_QUANTITY), wavelength));
}

}  // namespace

// For Q = 80 and E = 2 the square is 0.64, the energy product 1.6, its square 2.56 and the
// fraction 0.8. A d of zero or less gives an empty vector.
std::vector<double> QEOrdinate(int quantity, bool absolute, const double* Q, const double* E, const double* x, int d)
{
    std::vector<double> y(static_cast<std::size_t>(std::max(d, 0)), 0.0);
    // Starts far below real values so that a curve with only negative points still finds its own
    // largest one.
    double Qmax = -1e99;
    for (int i = 0; i < d; ++i) Qmax = std::max(Qmax, Q[i]);
    if (quantity == QE_SHOW_DERIVATIVE || quantity == QE_SHOW_DERIVATIVE_ALT) {
        // The derivative of the fraction, not of the percentage: the quantity is d(QE/100)/dx.
        std::vector<double> fraction(y.size());
        for (int i = 0; i < d; ++i) fraction[i] = Q[i] / 100.0;
        // A single point has no slope, so its ordinate stays 0.
        if (d > 1) MathDifferentiate(y.data(), x, fraction.data(), d);
    } else {
        for (int i = 0; i < d; ++i) {
            const double q = Q[i] / 100.0;
            switch (quantity) {
            case QE_SHOW_SQUARE: y[i] = q * q; break;
            case QE_SHOW_ENERGY_TIMES: y[i] = E[i] * q; break;
            case QE_SHOW_ENERGY_TIMES_SQUARE: y[i] = (E[i] * q) * (E[i] * q); break;
            case QE_SHOW_FRACTION: y[i] = q; break;
            case QE_SHOW_NORMALISED: y[i] = Q[i] / Qmax; break;
            default: y[i] = Q[i]; break;
            }
        }
    }
    if (absolute)
        for (double& v : y) v = std::fabs(v);
    return y;
}

void DrawQECurve(DataListElement& e)
{
    // The shortest length wins: with 50 points counted but 40 values in qe, 40 are drawn and no
    // array is read past its end.
    const int d = std::min({e.actions.sweep[SWEEP_QE].pointsComputed, static_cast<int>(e.qe.size()),
                            static_cast<int>(e.qe_as.size()), static_cast<int>(e.hv_as.size())});
    // Reset before the early return, so that an element without points does not keep the handle of
    // an earlier plot.
    e.plothandles[kQEPlotSlot - 1] = -2;
    if (d <= 0) return;
    const bool wavelength = IntVal(PANEL_QE_ABSCISSA) != 0;
    const std::vector<double>& x = wavelength ? e.qe_as : e.hv_as;
    // The photon energies are passed separately from the abscissa, because the energy products
    // need them even when the graph shows wavelength.
    const std::vector<double> y =
        QEOrdinate(IntVal(PANEL_QE_QUANTITY), IntVal(PANEL_QE_ABSOLUTE) != 0, e.qe.data(), e.hv_as.data(), x.data(), d);
    const int plot = PlotXY(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, x.data(), y.data(), d,
                            wavelength ? kThickLine : kConnectedPoints, 0, 0, e.curvecolours[kQEColourSlot - 1]);
    e.plothandles[kQEPlotSlot - 1] = plot > 0 ? plot : -2;
}

// The point count and the colour are stored before the drawing because DrawQECurve reads both from
// the element.
void StoreQECurve(const QESweepResult& result)
{
    DataListElement* e = pointer_naar_huidige;
    if (e == nullptr) return;
    e->qe_as = result.lambda;
    e->hv_as = result.hv;
    e->qe = result.qe;
    e->qeProbeMode = generatieparameters.qeMode;
    // Mode 1 keeps the photon number as the probe strength, other modes the power; qeProbeMode
    // tells a reader which of the two it is.
    e->qeProbe = generatieparameters.qeMode == 1 ? generatieparameters.qePhotons : generatieparameters.qePower;
    e->actions.sweep[SWEEP_QE].pointsComputed = result.nc;
    e->curvecolours[kQEColourSlot - 1] = kl;
    SetQEAxisTitles();
    DrawQECurve(*e);
    ProcessDrawEvents();
}

int ChangeQEDisplay(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    SetQEAxisTitles();
    // Only the simulated curves are drawn again; measured curves on the graph stay.
    for (DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        // A reference, so the reset to -2 below is written into the element itself.
        int& handle = e->plothandles[kQEPlotSlot - 1];
        // Only a positive handle may be passed on: -1 would delete all plots of the graph, the
        // measured curves included.
        if (handle > 0) DeleteGraphPlot(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, handle, VAL_DELAYED_DRAW);
        handle = -2;
        // An element whose QE sweep is off loses its plot and stays at -2.
        if (e->actions.sweep[SWEEP_QE].on) DrawQECurve(*e);
    }
    ProcessDrawEvents();
    return 0;
}
