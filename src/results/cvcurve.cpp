// VORNA - one-dimensional thin-film device simulator
#include "results/cvcurve.h"

#include <span>
#include <string>
#include <vector>

#include "measure/cvsweep.h"
#include "measure/mottschottky.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/analysis.h"
#include "platform/ui.h"
#include "results/ivcurve.h"
#include "results/panelhandles.h"

namespace {

constexpr int kThickLine = 5;
// Slots of the element's plots (plothandles[slot - 1]).
constexpr int kIVPlotSlot = 3;
constexpr int kCapacitanceSlot = 13, kConductanceSlot = 14, kMottSchottkySlot = 15, kDopingSlot = 16;

// Deletes the plot of an element's slot, if it has one, and forgets it.
void DeleteSlotPlot(DataListElement& e, int panel, int graph, int slot)
{
    int& handle = e.plothandles[slot - 1];
    if (handle > 0) DeleteGraphPlot(panel, graph, handle, VAL_DELAYED_DRAW);
    handle = -2;
}

// The merged I-V curve in the internal convention (what StoreIVCurve takes): the element's
// earlier curve (user convention, components in A/m2) and the C-V points (r.s, user convention
// after the signs were applied), as merge_IV_and_CV orders them.
void MergeIntoIV(DataListElement* e, const CVSweepResult& r, int nCV, SweepCurrents& merged, int& m)
{
    const double vsign = zonnecel.voltageSign, csign = zonnecel.currentSign;
    const int nIV = e != nullptr && !e->iv_as.empty()
                        ? std::min<int>(e->actions.sweep[SWEEP_IV].pointsComputed, int(e->iv_as.size()))
                        : 0;
    std::vector<int> index, origin;
    merge_IV_and_CV(nIV, nIV > 0 ? e->iv_as.data() : nullptr, nCV, r.s.v_as.data(), m, index, origin);
    AllocateSweepCurrents(merged, m);
    for (int k = 0; k < m; ++k) {
        const int i = index[k];
        if (origin[k] == 1) {
            auto at = [&](const std::vector<double>& a) { return i < int(a.size()) ? a[i] : 0.0; };
            merged.v_as[k] = merged.v_cell[k] = at(e->iv_as) * vsign;
            merged.dcstroom[k] = at(e->ivcurrent) * csign;
            merged.left_contact_minority_current[k] = at(e->ivleftcontact);
            merged.right_contact_minority_current[k] = at(e->ivrightcontact);
            merged.recdcstroom[k] = at(e->ivbulk);
            merged.ifrdcstroom[k] = at(e->ivifr);
            merged.recSRH[k] = at(e->recSRH);
            merged.recRadiative[k] = at(e->recRadiative);
            merged.recAuger[k] = at(e->recAuger);
        } else {
            const SweepCurrents& s = r.s;
            merged.v_as[k] = s.v_as[i] * vsign;
            merged.v_cell[k] = s.v_cell[i];
            merged.dcstroom[k] = s.dcstroom[i] * csign;
            merged.left_contact_minority_current[k] = s.left_contact_minority_current[i];
            merged.right_contact_minority_current[k] = s.right_contact_minority_current[i];
            merged.recdcstroom[k] = s.recdcstroom[i];
            merged.ifrdcstroom[k] = s.ifrdcstroom[i];
            merged.recSRH[k] = s.recSRH[i];
            merged.recRadiative[k] = s.recRadiative[i];
            merged.recAuger[k] = s.recAuger[i];
        }
    }
    // Ascending in the user's voltages (without an earlier curve the C-V order is the sweep's).
    if (m > 1) {
        std::vector<double> user(merged.v_as.begin(), merged.v_as.begin() + m);
        for (double& v : user) v *= vsign;
        const std::vector<int> order = ExchangeSortOrder(std::span<const double>(user.data(), user.size()));
        auto part = [m](std::vector<double>& a) { return std::span<double>(a.data(), static_cast<std::size_t>(m)); };
        for (auto* a : {&merged.v_as, &merged.v_cell, &merged.dcstroom, &merged.left_contact_minority_current,
                        &merged.right_contact_minority_current, &merged.recdcstroom, &merged.ifrdcstroom,
                        &merged.recSRH, &merged.recRadiative, &merged.recAuger})
            ApplyOrder(part(*a), order);
    }
}

int Plot(int graph, const std::vector<double>& x, const std::vector<double>& y, int n)
{
    if (n <= 0 || PanelHandle(PanelId::cv) <= 0) return -2;
    const int plot = PlotXY(PanelHandle(PanelId::cv), graph, x.data(), y.data(), n, kThickLine, 0, 0, kl);
    return plot > 0 ? plot : -2;
}

}  // namespace

void StoreCVCurve(CVSweepResult& r, int startCode, double idealLightCurrent)
{
    DataListElement* e = pointer_naar_huidige;
    const int n = std::clamp(r.nc, 0, int(r.s.v_as.size()));
    // 1. The C-V points in the user's convention, as the stored I-V curve is.
    for (int i = 0; i < n; ++i) {
        r.s.v_as[i] *= zonnecel.voltageSign;
        r.s.dcstroom[i] *= zonnecel.currentSign;
    }
    // 2. The merged I-V curve replaces the element's; its old plot goes first.
    SweepCurrents merged;
    int m = 0;
    MergeIntoIV(e, r, n, merged, m);
    if (e != nullptr) {
        DeleteSlotPlot(*e, PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, kIVPlotSlot);
        e->actions.sweep[SWEEP_IV].pointsRequested = m;
        e->actions.sweep[SWEEP_IV].pointsComputed = m;
    }
    StoreIVCurve(merged, m, m, idealLightCurrent);

    // 3. The C-V points in order of terminal voltage after a two-leg sweep.
    if (startCode == START_CODE_SHORT_CIRCUIT || startCode == START_CODE_WORKING_POINT) SortCVPoints(r, n);

    // 4. Depletion width and apparent doping (SI values), then the display units.
    std::vector<double> W, N;
    std::string refused;
    const int analysed = MottSchottkyAnalysis(r.s.v_cell.data(), r.Capaciteit.data(), r.een_op_C2.data(), n, NW, W,
                                              N, &refused);
    if (!refused.empty()) VORNAErrorMessage("N(W) analysis", refused + " No N(W) is calculated.");
    std::vector<double> v(r.s.v_as.begin(), r.s.v_as.begin() + n);
    std::vector<double> C(n), G(n), M(n);
    for (int i = 0; i < n; ++i) {
        C[i] = r.Capaciteit[i] * kFaradPerSquareMetreToNanofaradPerSquareCentimetre;
        G[i] = r.Geleidbaarheid[i] * kPerSquareMetreToPerSquareCentimetre;
        M[i] = r.een_op_C2[i] / (kFaradPerSquareMetreToNanofaradPerSquareCentimetre * kFaradPerSquareMetreToNanofaradPerSquareCentimetre);
    }

    // 5. The C-V panel: automatic scaling, the four curves in the calculation's colour.
    if (PanelHandle(PanelId::cv) > 0) {
        for (int g : {PANEL_CV_MOTTSCHOTTKYGRAPH, PANEL_CV_CAPACITANCEGRAPH, PANEL_CV_CONDUCTANCEGRAPH,
                      PANEL_CV_DOPINGGRAPH})
            SetAxisRange(PanelHandle(PanelId::cv), g, VAL_AUTOSCALE, 0.0, 0.0, VAL_AUTOSCALE, 0.0, 0.0);
    }
    const int capPlot = Plot(PANEL_CV_CAPACITANCEGRAPH, v, C, n);
    const int mottPlot = Plot(PANEL_CV_MOTTSCHOTTKYGRAPH, v, M, n);
    const int conPlot = Plot(PANEL_CV_CONDUCTANCEGRAPH, v, G, n);
    const int dopPlot = analysed ? Plot(PANEL_CV_DOPINGGRAPH, W, N, n) : -2;

    // 6. The element keeps the curves and their plots.
    if (e != nullptr) {
        e->cv_as = v;
        e->cvcap = C;
        e->cvcon = G;
        e->cvMott = M;
        e->cvW = analysed ? W : std::vector<double>(n, 0.0);
        e->cvN = analysed ? N : std::vector<double>(n, 0.0);
        e->plothandles[kCapacitanceSlot - 1] = capPlot;
        e->plothandles[kMottSchottkySlot - 1] = mottPlot;
        e->plothandles[kConductanceSlot - 1] = conPlot;
        e->plothandles[kDopingSlot - 1] = dopPlot;
        e->actions.sweep[SWEEP_CV].pointsComputed = n;
    }
    ProcessDrawEvents();
    ReleaseSweepCurrents(r.s);
    for (auto* a : {&r.mho_re, &r.mho_im, &r.Capaciteit, &r.Geleidbaarheid, &r.een_op_C2}) a->clear();
}
