/*
 * Answers the result graphs' questions about measured curves by searching the measurement list
 * metingen for a plot handle. FindMeasured filters on kind and shown state, and Match then decides
 * by panel and graph which of a record's handles to compare and which data columns belong to it.
 * MeasuredSibling goes from a capacitance plot to the same record's plot on another graph. The
 * handles are those stored when the curves were drawn, so a lookup is only as current as the last
 * drawing.
 */
#include "fitting/meascurves.h"

#include <algorithm>
#include <vector>

#include "fitting/measlist.h"
#include "fitting/measurements.h"
#include "panel_ids.h"
#include "results/curvesources.h"
#include "results/panelhandles.h"

namespace {

// Hands out pointers into the record instead of copies. The result must not be used after the
// measurement is removed or its columns are resized.
void Take(const Measurement& m, const std::vector<double>& x, const std::vector<double>& y,
          const std::vector<double>* extra, MeasuredCurve* out) {
    out->index = m.kindIndex;
    out->path = m.path;
    out->points = m.npoints;
    out->x = &x;
    out->y = &y;
    out->extra = extra;
}

// Writes to out only on a match, so a failed lookup leaves the caller's structure as it was. The
// panel and graph are tested along with the handle, because a handle identifies a curve only
// within its own graph.
bool Match(const Measurement& m, int panel, int graph, int plot, MeasuredCurve* out) {
    if (m.kind == MEASUREMENT_IV && m.ivmeasdata && panel == PanelHandle(PanelId::iv) && graph == PANEL_IV_JVGRAPH) {
        const IVMeasData& d = *m.ivmeasdata;
        if (d.plot != plot) return false;
        Take(m, d.V, d.J, nullptr, out);
        // Only I-V curves fill the Jsc fields, which the J/Jsc and J+Jsc forms need. For the other
        // kinds these keep what the caller put there.
        out->Jsc = d.ivparameters.Jsc;
        out->Jsc_determined = d.ivparameters.Jsc_determined;
        out->Jsc_extrapolated = d.ivparameters.Jsc_extrapolated;
        return true;
    }
    if (m.kind == MEASUREMENT_CV && m.cvmeasdata && panel == PanelHandle(PanelId::cv)) {
        const CVMeasData& d = *m.cvmeasdata;
        if (graph == PANEL_CV_CAPACITANCEGRAPH && d.plotC == plot) Take(m, d.V, d.C, nullptr, out);
        else if (graph == PANEL_CV_CONDUCTANCEGRAPH && d.plotG == plot) Take(m, d.V, d.G, nullptr, out);
        else if (graph == PANEL_CV_MOTTSCHOTTKYGRAPH && d.plotMott == plot) Take(m, d.V, d.Mott, nullptr, out);
        else if (graph == PANEL_CV_DOPINGGRAPH && d.plotNapp == plot) Take(m, d.W, d.Napp, &d.V, out);
        else return false;
        return true;
    }
    if (m.kind == MEASUREMENT_CF && m.cfmeasdata) {
        const CfMeasData& d = *m.cfmeasdata;
        // A C-f record can have curves on two panels, so the admittance panel is tried before the
        // test for the cf panel below rejects the rest.
        if (panel == PanelHandle(PanelId::AS) && graph == PANEL_AS_RESULTSGRAPH && d.plotAS == plot) {
            Take(m, d.AS_as, d.AS_plot, nullptr, out);
            // The admittance analysis keeps its own point count.
            out->points = static_cast<int>(std::min(d.AS_as.size(), d.AS_plot.size()));
            return true;
        }
        if (panel != PanelHandle(PanelId::cf)) return false;
        if (graph == PANEL_CF_CAPACITANCEGRAPH && d.plotC == plot) Take(m, d.f, d.C, nullptr, out);
        else if (graph == PANEL_CF_CONDUCTANCEGRAPH && d.plotG == plot) Take(m, d.f, d.G, nullptr, out);
        else if (graph == PANEL_CF_GOVERFGRAPH && d.plotG_w == plot) Take(m, d.f, d.G_w, nullptr, out);
        else if (graph == PANEL_CF_NYQUISTGRAPH && d.plotZ == plot) Take(m, d.ReZ, d.ImZ, &d.f, out);
        else return false;
        return true;
    }
    if (m.kind == MEASUREMENT_QE && m.qemeasdata && panel == PanelHandle(PanelId::qe) && graph == PANEL_QE_QEGRAPH) {
        const QEMeasData& d = *m.qemeasdata;
        if (d.plot != plot) return false;
        Take(m, d.lambda, d.IQE, &d.hv, out);
        return true;
    }
    return false;
}

bool FindMeasured(int kind, int panel, int graph, int plot, MeasuredCurve* out) {
    // Handles of undrawn curves are -2, so without this test a query for -2 would match the first
    // undrawn curve.
    if (plot <= 0 || !out) return false;
    for (const Measurement& m : metingen)
        if (m.kind == kind && m.shown == 1 && Match(m, panel, graph, plot, out)) return true;
    return false;
}

// Returns the sibling's stored handle, which can itself be -2 when that curve is not drawn. A
// graph without a sibling, or an unknown capacitance plot, gives -1.
int MeasuredSibling(int kind, int capacitancePlot, int graph) {
    if (capacitancePlot <= 0) return -1;
    for (const Measurement& m : metingen) {
        if (m.kind != kind) continue;
        if (kind == MEASUREMENT_CV && m.cvmeasdata && m.cvmeasdata->plotC == capacitancePlot) {
            const CVMeasData& d = *m.cvmeasdata;
            if (graph == PANEL_CV_CONDUCTANCEGRAPH) return d.plotG;
            if (graph == PANEL_CV_MOTTSCHOTTKYGRAPH) return d.plotMott;
            if (graph == PANEL_CV_DOPINGGRAPH) return d.plotNapp;
            return -1;
        }
        if (kind == MEASUREMENT_CF && m.cfmeasdata && m.cfmeasdata->plotC == capacitancePlot) {
            const CfMeasData& d = *m.cfmeasdata;
            if (graph == PANEL_CF_CONDUCTANCEGRAPH) return d.plotG;
            if (graph == PANEL_CF_NYQUISTGRAPH) return d.plotZ;
            if (graph == PANEL_CF_GOVERFGRAPH) return d.plotG_w;
            return -1;
        }
    }
    return -1;
}

// Only I-V handles are reset; for other kinds the call changes nothing. With -2 stored, the next
// drawing skips the deletion of a plot that the graph no longer has.
void ForgetMeasuredPlots(int kind) {
    for (Measurement& m : metingen)
        if (m.kind == kind && kind == MEASUREMENT_IV && m.ivmeasdata) m.ivmeasdata->plot = -2;
}

}  // namespace

void InstallMeasuredCurveSources() {
    curveSourceHooks.findMeasured = FindMeasured;
    curveSourceHooks.measuredSibling = MeasuredSibling;
    curveSourceHooks.forgetMeasuredPlots = ForgetMeasuredPlots;
    curveSourceHooks.showAllMeasurements = showAllMeasurements;
}
