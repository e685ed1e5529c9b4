// Drawing of the measured curves: black empty squares, not connected, on the graphs of their kind,
// and the solar-cell parameters of measured I-V curves on the I-V panel.
#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "fitting/measlist.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/ivlist.h"
#include "results/ivparameters_panel.h"
#include "results/panelhandles.h"

// Read by DrawQE at each drawing, so a new value shows only after the QE measurements are drawn
// again.
int measuredQEOrdinateMode = 0;

namespace {

constexpr int kScatter = 2;       // plot style: separate markers
constexpr int kEmptySquare = 0;   // point style
constexpr int kSolid = 0;         // line style

// The columns are passed as bare pointers, so both must hold at least n values. The returned
// handle has to be stored, as later removal and curve lookup depend on it.
int Scatter(int panel, int graph, const std::vector<double>& x, const std::vector<double>& y, int n)
{
    return PlotXY(panel, graph, x.data(), y.data(), n, kScatter, kEmptySquare, kSolid, VAL_BLACK);
}

// The value -2 marks a curve that is not drawn. Resetting the caller's handle makes a second call
// harmless, where a stale handle would be deleted twice.
void Remove(int panel, int graph, int& handle)
{
    if (handle != -2) DeleteGraphPlot(panel, graph, handle, VAL_IMMEDIATE_DRAW);
    handle = -2;
}

// Determines the solar-cell parameters first, since two of the current modes need Jsc, and then
// plots a transformed copy of J. May clear m.shown when the chosen mode cannot be drawn.
void DrawIV(Measurement& m)
{
    IVMeasData& d = *m.ivmeasdata;
    int mode = 0, absolute = 0;
    GetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE, &mode);
    GetCtrlVal(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ, &absolute);
    MeasuredIVConditions conditions;
    conditions.dark = d.dark;
    conditions.lightPower = d.Pin;
    // Cleared first so that no value or flag of an earlier drawing survives when the new
    // determination finds less.
    d.ivparameters = SolarCellParameters{};
    if (IVParameters(d.V.data(), d.J.data(), m.npoints, IVPARAMETERS_MEASURED, &d.ivparameters, &conditions) != 0) {
        // The item's value is m.index, by which SelectMeasuredIVParameters finds the record again.
        // The text counts from 1 within the kind, so kindIndex 0 reads "Measurement 1".
        InsertListItem(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST, -1, fmt::format("Measurement {}", m.kindIndex + 1), m.index);
        SelectMeasuredIVParameters(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST, EVENT_COMMIT, nullptr, 0, 0);
    }
    const SolarCellParameters& p = d.ivparameters;
    if (mode == 1 || mode == 2) {
        const char* what = mode == 1 ? "J/Jsc" : "J+Jsc";
        if (p.Jsc_determined != 1) {
            MessagePopup("IV-plot current mode",
                         fmt::format("{} plot of measurement cannot be shown:\n   Jsc not determined\n   choose "
                                     "direct J-mode to display measurement",
                                     what));
            // Clearing the flag makes showMeasurement return 0, so the curve is not counted as
            // drawn and the curve lookups pass over it. The handle is already -2 from the removal
            // before.
            m.shown = 0;
            return;
        }
        if (p.Jsc_extrapolated == 1)
            MessagePopup("IV-plot current mode",
                         fmt::format("Warning in drawing the {} plot of the measurement:\n   Jsc was obtained by "
                                     "extrapolation",
                                     what));
    }
    // Works on a copy so that the measured J stays unchanged for the fit and for the next change
    // of mode.
    std::vector<double> y(d.J);
    for (double& v : y) {
        if (mode == 1) v /= p.Jsc;
        if (mode == 2) v += p.Jsc;
        // The absolute value must come last. With J = -30 and Jsc = 20, J+Jsc is -10 and is drawn
        // as 10; taking it first would give 50.
        if (absolute == 1) v = std::fabs(v);
    }
    d.plot = Scatter(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, d.V, y, m.npoints);
}

void DrawQE(Measurement& m)
{
    QEMeasData& d = *m.qemeasdata;
    // Preset to wavelength; only a control value of 0 selects the photon energy.
    int abscissaMode = 1;
    GetCtrlVal(PanelHandle(PanelId::qe), PANEL_QE_ABSCISSA, &abscissaMode);
    const int ordinateMode = measuredQEOrdinateMode;
    const std::vector<double>& x = abscissaMode == 0 ? d.hv : d.lambda;
    std::vector<double> y(static_cast<std::size_t>(m.npoints));
    double largest = -1e99;
    // The maximum is taken over the whole IQE column and serves mode 6, which scales the curve so
    // that its highest point is 1.
    for (double q : d.IQE) largest = std::max(largest, q);
    for (std::size_t i = 0; i < y.size(); ++i) {
        // IQE and hv are indexed up to npoints, so neither column may be shorter than that.
        const double q = d.IQE[i];
        // The stored efficiency is in percent, and the factors turn it into a fraction. For q = 80
        // and hv = 1.5, mode 1 gives 0.64, mode 2 gives 1.2, mode 3 gives 1.44 and mode 5 gives
        // 0.8. Mode 4 has no case and draws the percentage as it is.
        switch (ordinateMode) {
        case 1: y[i] = 1e-4 * q * q; break;
        case 2: y[i] = 0.01 * q * d.hv[i]; break;
        case 3: y[i] = 1e-4 * (q * d.hv[i]) * (q * d.hv[i]); break;
        case 5: y[i] = 0.01 * q; break;
        case 6: y[i] = q / largest; break;
        default: y[i] = q; break;
        }
    }
    d.plot = Scatter(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, x, y, m.npoints);
}

}  // namespace

// Redraws one measurement by removing its old curves and then plotting anew. Returns 0 when
// nothing is to be shown, -1 for an unknown kind, and otherwise the shown flag.
int showMeasurement(Measurement* m)
{
    if (!m || m->index == -1) return 0;
    // Takes MEASUREMENT_QE as the lowest and MEASUREMENT_CF as the highest kind. A new kind
    // outside this range would be refused before its curves are removed.
    if (m->kind < MEASUREMENT_QE || m->kind > MEASUREMENT_CF) return -1;
    if (m->ivmeasdata) Remove(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, m->ivmeasdata->plot);
    if (m->cvmeasdata) {
        Remove(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, m->cvmeasdata->plotC);
        Remove(PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH, m->cvmeasdata->plotG);
        Remove(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, m->cvmeasdata->plotMott);
        Remove(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, m->cvmeasdata->plotNapp);
    }
    if (m->cfmeasdata) {
        Remove(PanelHandle(PanelId::cf), PANEL_CF_CAPACITANCEGRAPH, m->cfmeasdata->plotC);
        Remove(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, m->cfmeasdata->plotG);
        Remove(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, m->cfmeasdata->plotG_w);
        Remove(PanelHandle(PanelId::cf), PANEL_CF_NYQUISTGRAPH, m->cfmeasdata->plotZ);
    }
    if (m->qemeasdata) Remove(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, m->qemeasdata->plot);
    // Tested only after the removal, so setting shown to 0 and calling this function is enough to
    // hide a curve.
    if (m->shown == 0 || m->npoints < 1) return 0;
    switch (m->kind) {
    case MEASUREMENT_IV:
        if (m->ivmeasdata) DrawIV(*m);
        break;
    case MEASUREMENT_CV:
        // The pointer is null when the record has no data of its kind, and the drawing is then
        // skipped.
        if (CVMeasData* d = m->cvmeasdata ? &*m->cvmeasdata : nullptr) {
            d->plotC = Scatter(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, d->V, d->C, m->npoints);
            d->plotG = Scatter(PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH, d->V, d->G, m->npoints);
            d->plotMott = Scatter(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, d->V, d->Mott, m->npoints);
            // The doping profile is plotted against depth W, unlike the three other C-V curves,
            // which share V.
            d->plotNapp = Scatter(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, d->W, d->Napp, m->npoints);
        }
        break;
    case MEASUREMENT_CF:
        if (CfMeasData* d = m->cfmeasdata ? &*m->cfmeasdata : nullptr) {
            d->plotC = Scatter(PanelHandle(PanelId::cf), PANEL_CF_CAPACITANCEGRAPH, d->f, d->C, m->npoints);
            d->plotG = Scatter(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, d->f, d->G, m->npoints);
            d->plotG_w = Scatter(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, d->f, d->G_w, m->npoints);
            // The Nyquist curve has no frequency axis: it plots ImZ against ReZ, point by point.
            d->plotZ = Scatter(PanelHandle(PanelId::cf), PANEL_CF_NYQUISTGRAPH, d->ReZ, d->ImZ, m->npoints);
        }
        break;
    // The range check above leaves only QE for this branch.
    default:
        if (m->qemeasdata) DrawQE(*m);
        break;
    }
    // Read again from the record, because DrawIV may have set it to 0.
    return m->shown;
}

int showAllMeasurements()
{
    // DrawIV appends an item for each I-V curve with parameters, so without clearing, every redraw
    // would list the curves once more.
    ClearListCtrl(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST);
    int drawn = 0;
    for (Measurement& m : metingen)
        if (showMeasurement(&m) == 1) ++drawn;
    // Needed even when no I-V curve was drawn: it then finds the list empty and hides it together
    // with the parameter display.
    SelectMeasuredIVParameters(PanelHandle(PanelId::iv), PANEL_IV_MEASLIST, EVENT_COMMIT, nullptr, 0, 0);
    return drawn;
}

// Serves as the list's callback and is also called directly after the list or the curves change.
// Such callers must pass EVENT_COMMIT, or nothing is updated.
int SelectMeasuredIVParameters(int panel, int list, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int items = 0;
    GetNumListItems(panel, list, &items);
    SetCtrlAttribute(panel, list, CtrlAttr::Visible, items > 0 ? 1 : 0);
    SetCtrlAttribute(panel, PANEL_IV_MEASPARAMETERS, CtrlAttr::Visible, items > 0 ? 1 : 0);
    const Measurement* record = nullptr;
    if (items > 0) {
        int index = 0, value = -1;
        GetCtrlIndex(panel, list, &index);
        // A negative index, as for a list without a selection, is raised to 0 so that the first
        // item is used.
        GetValueFromIndex(panel, list, std::max(0, index), &value);
        for (const Measurement& m : metingen)
            if (m.index == value) record = &m;
    }
    // With an empty list or no matching record this passes null, which resets the display.
    VisibilityMeasuredIVParameters(record);
    return 0;
}

// A null record, or one without I-V data, shows the state of default-constructed parameters. The
// visibility of the parameter group set by the caller is overridden here, since a listed curve may
// have no determined parameter.
void VisibilityMeasuredIVParameters(const Measurement* record)
{
    SolarCellParameters p;
    if (record && record->ivmeasdata) p = record->ivmeasdata->ivparameters;
    struct Display {
        int value, indicator;
        int determined, extrapolated;
        double number;
    };
    const Display displays[] = {
        {PANEL_IV_MEASVOC, PANEL_IV_MEASVOCEXTRAPOLATED, p.Voc_determined, p.Voc_extrapolated, p.Voc},
        {PANEL_IV_MEASJSC, PANEL_IV_MEASJSCEXTRAPOLATED, p.Jsc_determined, p.Jsc_extrapolated, p.Jsc},
        {PANEL_IV_MEASFF, PANEL_IV_MEASFFEXTRAPOLATED, p.FF_determined, p.FF_extrapolated, p.FF},
        {PANEL_IV_MEASETA, PANEL_IV_MEASETAEXTRAPOLATED, p.eta_determined, p.eta_extrapolated, p.eta},
    };
    bool any = false;
    for (const Display& d : displays) {
        // The value and its extrapolation indicator appear together, and only for a determined
        // parameter. A curve with Voc but no Jsc thus shows the Voc pair and hides the Jsc pair.
        SetCtrlAttribute(PanelHandle(PanelId::iv), d.value, CtrlAttr::Visible, d.determined == 1 ? 1 : 0);
        SetCtrlAttribute(PanelHandle(PanelId::iv), d.indicator, CtrlAttr::Visible, d.determined == 1 ? 1 : 0);
        SetCtrlVal(PanelHandle(PanelId::iv), d.indicator, d.extrapolated);
        MarkExtrapolatedDisplay(PanelHandle(PanelId::iv), d.value, d.extrapolated == 1);
        any = any || d.determined == 1;
    }
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_MEASPARAMETERS, CtrlAttr::Visible, any ? 1 : 0);
    // Once one parameter is determined all four numbers are written; those not determined stay
    // hidden by the loop above.
    if (any)
        for (const Display& d : displays) SetCtrlVal(PanelHandle(PanelId::iv), d.value, d.number);
}
