#include "results/ivcurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "results/panelhandles.h"
#include "results/ivlist.h"
#include "results/ivparameters_panel.h"
#include "measure/pointcurrents.h"
#include "model/datalist.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "platform/ui.h"
#include "results/axisscaling.h"
#include "results/currents.h"
#include "model/globals.h"
#include "panel_ids.h"

std::string J_ModeWarningText;
int kl = 0;

namespace {

constexpr int kThickLine = 5;
constexpr std::size_t kWarningCapacity = 193;
// Slot 3 of the element's plot handles is its I-V curve.
constexpr int kIVPlotSlot = 3;

// A component curve of the recombination graph: its check box, colour and place among the
// element's nine component handles (bulk, SRH, radiative, Auger, left, right, interfaces, total
// recombination, total generation).
struct Component {
    std::vector<double> SweepCurrents::*values;
    int checkbox;
    int colour;
    int handle;
};
// In drawing order.
const Component kComponents[9] = {
    {&SweepCurrents::recdcstroom, PANEL_IV_RECBULK, 0x00FF00, 0},
    {&SweepCurrents::left_contact_minority_current, PANEL_IV_RECLEFT, 0xFF0000, 4},
    {&SweepCurrents::right_contact_minority_current, PANEL_IV_RECRIGHT, 0x0000FF, 5},
    {&SweepCurrents::ifrdcstroom, PANEL_IV_RECIFR, 0xFF00FF, 6},
    {&SweepCurrents::recSRH, PANEL_IV_RECSRH, 0x808000, 1},
    {&SweepCurrents::recRadiative, PANEL_IV_RECRAD, 0x008000, 2},
    {&SweepCurrents::recAuger, PANEL_IV_RECAUGER, 0x800000, 3},
    {&SweepCurrents::TotalRec, PANEL_IV_RECTOTAL, 0x000000, 7},
    {&SweepCurrents::TotalGen, PANEL_IV_GENTOTAL, 0x00FFFF, 8},
};

int IntVal(int control) {
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::iv), control, &v);
    return v;
}

void StoreElementArrays(DataListElement& e, const SweepCurrents& s, int n, int nc) {
    const std::size_t size = static_cast<std::size_t>(n);
    for (std::vector<double>* a : {&e.iv_as, &e.rec_v_as, &e.ivcurrent, &e.ivleftcontact, &e.ivrightcontact,
                                   &e.ivbulk, &e.ivifr, &e.recSRH, &e.recRadiative, &e.recAuger, &e.TotalRec,
                                   &e.TotalGen})
        a->assign(size, 0.0);
    for (int i = 0; i < nc; ++i) {
        e.iv_as[i] = e.rec_v_as[i] = s.v_as[i];
        e.ivcurrent[i] = s.dcstroom[i];
        e.ivleftcontact[i] = s.left_contact_minority_current[i];
        e.ivrightcontact[i] = s.right_contact_minority_current[i];
        // The five recombination arrays are kept in A/m2.
        e.ivbulk[i] = s.recdcstroom[i];
        e.ivifr[i] = s.ifrdcstroom[i];
        e.recSRH[i] = s.recSRH[i];
        e.recRadiative[i] = s.recRadiative[i];
        e.recAuger[i] = s.recAuger[i];
    }
    e.nrecpoints = nc;
}

void ListSimulation(DataListElement& e) {
    std::string name;
    MakeShortcurvename(e, name);
    // A calculation that stores its I-V curve twice (its C-V sweep merges its points into the curve
    // its I-V sweep stored just before) is still one curve: the element listed last is not listed
    // again. Two elements of one name still get an item each.
    static const DataListElement* listedLast = nullptr;
    int count = 0;
    std::string lastValue;
    GetNumListItems(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, &count);
    if (count > 0) GetValueFromIndex(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, count - 1, &lastValue);
    if (!(count > 0 && listedLast == &e && lastValue == name))
        InsertListItem(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, -1, name, name);
    listedLast = &e;
    int index = -1;
    if (GetIndexFromValue(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, &index, name) >= 0)
        SetCtrlIndex(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, index);
    SelectSimulatedIVParameters(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST, EVENT_COMMIT, nullptr, 0, 0);
}

void ComposeModeWarning(int mode, const SolarCellParameters& r) {
    J_ModeWarningText.clear();
    bool warning = false;
    if (mode > 0) {
        if (r.Jsc_determined == 0) {
            J_ModeWarningText += "Last simulation: Jsc was not determined:";
            J_ModeWarningText += "\n  thus (J/Jsc) or (J+Jsc) plot is not drawn";
            J_ModeWarningText += "\n  choose direct J-mode to show last simulation";
            warning = true;
        }
        if (r.Jsc_extrapolated == 1) {
            J_ModeWarningText += "\n\nThe last simulated Jsc-value was obtained by extrapolation !";
            warning = true;
        }
    }
    if (J_ModeWarningText.size() > kWarningCapacity) J_ModeWarningText.resize(kWarningCapacity);
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING, CtrlAttr::Visible, warning ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING, CtrlAttr::Dimmed, warning ? 0 : 1);
}

// The recombination graph is emptied before the components are drawn: no element may keep the
// handle of a plot that no longer exists (a later plot could be given the same handle).
void ForgetComponentPlots() {
    for (DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        e->recplothandles.fill(-2);
        for (int slot = 4; slot <= 12; ++slot) e->plothandles[slot - 1] = -2;
    }
}

// A lit cell whose forward current runs far above its short-circuit current would show its power quadrant
// as a flat line: the current axis then spans that quadrant and as much again beyond it. Every curve on the
// graph is kept in view, not only the one just drawn: the largest short-circuit current among them (the
// newest curve's, or a curve's current nearest to 0 V) sets the span, and the lowest and highest currents of
// all of them bound it.
void KeepPowerQuadrantsInView(double newestJsc) {
    std::vector<int> plots;
    GetGraphPlots(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, &plots);
    double jsc = newestJsc, low = 0.0, high = 0.0;
    bool any = false;
    for (int plot : plots) {
        std::vector<double> v, j;
        if (GetPlotData(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, plot, &v, &j) != 0 || v.empty() || v.size() != j.size())
            continue;
        std::size_t atZero = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!std::isfinite(j[i])) continue;
            if (std::fabs(v[i]) < std::fabs(v[atZero]) || !std::isfinite(j[atZero])) atZero = i;
            low = any ? std::min(low, j[i]) : j[i];
            high = any ? std::max(high, j[i]) : j[i];
            any = true;
        }
        if (std::isfinite(j[atZero])) jsc = std::max(jsc, std::fabs(j[atZero]));
    }
    if (any && jsc > AXIS_ZERO_THRESHOLD && (high > 3.0 * jsc || low < -3.0 * jsc))
        SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, VAL_MANUAL, std::max(low, -2.0 * jsc),
                           std::min(high, 2.0 * jsc));
}

}  // namespace

void StoreIVCurve(SweepCurrents& s, int n, int nc, double idealLightCurrent) {
    if (nc > n) nc = n;
    if (nc < 0) nc = 0;
    DataListElement* e = pointer_naar_huidige;
    const double voltageSign = static_cast<double>(zonnecel.voltageSign);
    const double currentSign = static_cast<double>(zonnecel.currentSign);
    for (int i = 0; i < nc; ++i) {
        s.v_as[i] *= voltageSign;
        s.dcstroom[i] *= currentSign;
    }
    if (e != nullptr) StoreElementArrays(*e, s, n, nc);
    // The element keeps the ideal light current of its generation file as this calculation put it
    // on its mesh: its collection efficiency and its files' heads use this one value.
    if (e != nullptr && e->workpoint.generationFromFile == 1)
        e->workpoint.genFilePower = FileIdealLightCurrent(idealLightCurrent, e->workpoint.attenuation);

    for (int i = 0; i < nc; ++i) {
        s.ifrdcstroom[i] *= 0.1;
        s.recdcstroom[i] *= 0.1;
        s.recSRH[i] *= 0.1;
        s.recRadiative[i] *= 0.1;
        s.recAuger[i] *= 0.1;
        s.TotalRec[i] = ((s.recdcstroom[i] + s.ifrdcstroom[i]) + s.left_contact_minority_current[i]) +
                        s.right_contact_minority_current[i];
        s.TotalGen[i] = idealLightCurrent;
        if (e != nullptr) {
            e->TotalRec[i] = s.TotalRec[i];
            e->TotalGen[i] = s.TotalGen[i];
        }
    }

    if (e != nullptr && IVParameters(s.v_as.data(), s.dcstroom.data(), nc, IVPARAMETERS_SIMULATED, nullptr) != 0)
        ListSimulation(*e);

    SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::X, VAL_AUTOSCALE, 0.0, 0.0);
    SetAxisScalingMode(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, Axis::Y, VAL_AUTOSCALE, 0.0, 0.0);

    if (nc > 0) {
        const int mode = IntVal(PANEL_IV_CURRENTMODE);
        const bool absoluteCurrent = IntVal(PANEL_IV_ABSOLUTEJ) != 0;
        const bool absoluteComponents = IntVal(PANEL_IV_RECABSOLUTE) != 0;
        if (absoluteComponents) {
            for (const Component& c : kComponents)
                for (int i = 0; i < nc; ++i) (s.*c.values)[i] = std::fabs((s.*c.values)[i]);
        }
        const SolarCellParameters none{};
        const SolarCellParameters& r = e != nullptr ? e->solarcell : none;
        const bool draws = !(mode == 1 || mode == 2) || r.Jsc_determined != 0;
        for (int i = 0; i < nc; ++i) {
            double j = s.dcstroom[i];
            if (mode == 1) j = j / r.Jsc;
            if (mode == 2) j = j + r.Jsc;
            s.i_as[i] = absoluteCurrent ? std::fabs(j) : j;
        }
        if (draws) {
            int significant = 0;
            SetAutoYaxisScalingWithPrecaution(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, s.i_as.data(), nc, AXIS_ZERO_THRESHOLD,
                                              &significant);
            const int plot =
                PlotXY(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, s.v_as.data(), s.i_as.data(), nc, kThickLine, 0, 0, kl);
            if (e != nullptr) e->plothandles[kIVPlotSlot - 1] = plot > 0 ? plot : -2;
            if (mode == 0 && !absoluteCurrent && r.Jsc_determined != 0 && std::isfinite(r.Jsc))
                KeepPowerQuadrantsInView(std::fabs(r.Jsc));
        }
        ComposeModeWarning(mode, r);
    }

    if (nc > 0) {
        DeleteGraphPlot(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, VAL_ALL_OBJECTS, VAL_DELAYED_DRAW);
        ForgetComponentPlots();
        SetAxisRange(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, VAL_AUTOSCALE, 0.0, 0.0, VAL_AUTOSCALE, 0.0, 0.0);
        for (const Component& c : kComponents) {
            if (IntVal(c.checkbox) != 1) continue;
            const int plot = PlotXY(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, s.v_as.data(), (s.*c.values).data(), nc,
                                    kThickLine, 0, 0, c.colour);
            if (e != nullptr && plot > 0) {
                e->recplothandles[c.handle] = plot;
                e->plothandles[4 + c.handle - 1] = plot;
            }
        }
    }
    ProcessDrawEvents();
    ReleaseSweepCurrents(s);
}

void ShowContactMinorityCarriers(const CalculationParameters& cp)
{
    // Holes are the minority carriers at an n-type contact, electrons at a p-type one.
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_RECLEFT, CtrlAttr::LabelText,
                     cp.conduction_type_left_contact == -1 ? "At left contact (minority carrier = p)"
                                                           : "At left contact (minority carrier = n)");
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_RECRIGHT, CtrlAttr::LabelText,
                     cp.conduction_type_right_contact == 1 ? "At right contact (minority carrier = n)"
                                                           : "At right contact (minority carrier = p)");
}
