/*
 * Turns the capacitance-frequency curves of the results list into defect spectra, shows them on
 * one graph and writes them to a file. A committed control passes through CalculateAS, which first
 * brings the linked parameters into agreement, then analyses the whole list with the values read
 * back from the panel, and finally redraws. That order matters, because the analysis takes its
 * parameters from the controls. Results are kept in the list elements themselves, where an empty
 * array means not analysed; drawing and file output both test for that. Changing an axis or
 * filling in device values ends in the same recalculation.
 */
#include "results/aspanel.h"

#include <cmath>
#include <string>

#include "measure/admittance.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/nwsettings.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "results/resultout.h"

namespace {

// Slots count from 1, so the element's arrays are indexed with slot - 1.
constexpr int kASPlotSlot = 1;        // the element's plot handle of its admittance spectrum
constexpr int kCfColourSlot = 6;      // the colour of the element's C-f curves
constexpr int kThickLine = 5;
constexpr double kXiPerNu0 = 2.2222222222222223e-05;   // 2 / 300^2
constexpr double kNu0PerXi = 45000.0;                   // 300^2 / 2
constexpr double kBetaFactor = -0.08633333333333333;    // mV/K per ln r

int Int(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}
double Real(int panel, int control)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    return v;
}
void Dim(int panel, int control, bool dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed ? 1 : 0); }

// An element whose C-f sweep ran in full: its frequency and capacitance arrays hold every point.
bool HoldsCfCurve(const DataListElement& e)
{
    const SweepAction& s = e.actions.sweep[SWEEP_CF];
    // A negative request turns into a huge unsigned number here, which the size tests below
    // reject.
    const auto n = static_cast<std::size_t>(s.pointsRequested);
    // StoreCfCurve cuts the arrays to the points it received, so a sweep of 50 points that stopped
    // after 30 holds 30 values and fails the size test.
    return s.on && s.pointsComputed > 0 && n > 0 && e.cf_as.size() >= n && e.cfcap.size() >= n;
}

// The analysis of one simulated element, with the panel's parameters (-1 without a C-f curve).
int Calculate_AS_single(DataListElement& e, const ASParameters& p)
{
    if (!HoldsCfCurve(e)) return -1;
    // The curve refers to the element's own arrays by pointer, so these must not be resized while
    // the analysis runs.
    ASCurve curve{e.actions.sweep[SWEEP_CF].pointsRequested, e.cf_as.data(), e.cfcap.data(), e.workpoint.temperature,
                  e.workpoint.voltage};
    ASResult r;
    if (AnalyseASCurve(curve, p, NW, r) != 0) return -1;
    // Results are moved into the element after a successful analysis. On failure the element keeps
    // what it had, which is nothing when Calculate_AS has cleared it first.
    e.AS_Et = std::move(r.Et);
    e.AS_Nt = std::move(r.Nt);
    e.AS_deriv = std::move(r.deriv);
    e.AS_W = r.W;
    return 0;
}

// True when both the measured and the derived arrays have a value for each requested point;
// callers rely on this to index them up to pointsRequested.
bool Analysed(const DataListElement& e)
{
    const auto n = static_cast<std::size_t>(e.actions.sweep[SWEEP_CF].pointsRequested);
    return HoldsCfCurve(e) && e.AS_Et.size() >= n && e.AS_Nt.size() >= n && e.AS_deriv.size() >= n;
}

// Abscissa and ordinate of every analysed element, drawn on the panel's graph.
void DrawSpectra(int panel)
{
    const int abscissa = Int(panel, PANEL_AS_ABSCISSA);
    const int ordinate = Int(panel, PANEL_AS_ORDINATE);
    DeleteGraphPlot(panel, PANEL_AS_RESULTSGRAPH, -1, VAL_DELAYED_DRAW);
    for (DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        // Reset before the test below, so that a skipped element does not keep the handle of an
        // earlier plot.
        e->plothandles[kASPlotSlot - 1] = -2;
        if (!Analysed(*e)) continue;
        const int n = e->actions.sweep[SWEEP_CF].pointsRequested;
        // Thermal energy at the temperature of the sweep, scaled from its 300 K value: at 150 K it
        // is half as large.
        const double kT = kThermalEnergy300 * e->workpoint.temperature / 300.0;
        e->AS_as.assign(n, 0.0);
        e->AS_plot.assign(n, 0.0);
        for (int i = 0; i < n; ++i) {
            // Abscissa 1 is frequency, 2 angular frequency, anything else the energy. The ordinate
            // codes here and in the next statement have to agree with the axis names set in
            // ASaxisHasChanged.
            e->AS_as[i] = abscissa == 1 ? e->cf_as[i] : abscissa == 2 ? e->cf_as[i] * kTwoPi : e->AS_Et[i];
            e->AS_plot[i] = ordinate == 1   ? e->AS_deriv[i]
                            : ordinate == 2 ? e->cfcap[i]
                            : ordinate == 3 ? e->AS_deriv[i] / e->AS_W / kT
                                            : e->AS_Nt[i];
        }
        const int plot = PlotXY(panel, PANEL_AS_RESULTSGRAPH, e->AS_as.data(), e->AS_plot.data(), n, kThickLine, 0, 0,
                                e->curvecolours[kCfColourSlot - 1]);
        e->plothandles[kASPlotSlot - 1] = plot > 0 ? plot : -2;
    }
    ProcessDrawEvents();
}

}  // namespace

ASParameters ReadASParameters(int panel)
{
    // Values that belong to a switch are read when that switch is on; otherwise p keeps the
    // defaults of ASParameters for them.
    ASParameters p;
    p.nu0 = Real(panel, PANEL_AS_NU0);
    p.twoLevel = Int(panel, PANEL_AS_TWOLEVEL) != 0;
    if (p.twoLevel) {
        p.nuA = Real(panel, PANEL_AS_NUA);
        p.nuB = Real(panel, PANEL_AS_NUB);
        p.Es = Real(panel, PANEL_AS_ES);
    }
    p.Vbi = Real(panel, PANEL_AS_VBI);
    p.VbiOfT = Int(panel, PANEL_AS_VBIT) != 0;
    if (p.VbiOfT) {
        p.Eg = Real(panel, PANEL_AS_EG);
        p.r = Real(panel, PANEL_AS_R);
    }
    p.fW = Real(panel, PANEL_AS_FW);
    p.Ex = Real(panel, PANEL_AS_EX);
    p.formula = Int(panel, PANEL_AS_FORMULA);
    return p;
}

int Calculate_AS()
{
    if (pointer_naar_eerste == nullptr) return 0;
    const ASParameters p = ReadASParameters(PanelHandle(PanelId::AS));
    for (DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        // Old spectra are dropped before the new attempt. An element whose analysis fails then
        // counts as not analysed, instead of showing a spectrum made with earlier parameters; its
        // failure does not stop the loop.
        e->AS_Et.clear();
        e->AS_Nt.clear();
        e->AS_deriv.clear();
        Calculate_AS_single(*e, p);
    }
    return 0;
}

// Runs in two parts: first the values linked to the changed control are recalculated, then the
// dimming is set from the chosen axes and switches. Any other control may be passed as well.
void UpdateAspanel(int panel, int control)
{
    // Linked parameters.
    if (control == PANEL_AS_NU0) SetCtrlVal(panel, PANEL_AS_XI, Real(panel, PANEL_AS_NU0) * kXiPerNu0);
    // For example, nu0 = 9e11 belongs to xi = 2e7, and 2e7 * 45000 leads back to 9e11.
    if (control == PANEL_AS_XI) SetCtrlVal(panel, PANEL_AS_NU0, Real(panel, PANEL_AS_XI) * kNu0PerXi);
    const int Y = Int(panel, PANEL_AS_ORDINATE);
    const bool vbiOfT = Int(panel, PANEL_AS_VBIT) != 0;
    // The link between Vbi, Eg, r and beta is kept up when the defect density is shown and Vbi
    // depends on temperature, the case in which these controls are not dimmed.
    if (Y == 0 && vbiOfT && panel == PanelHandle(PanelId::AS)) {
        const double Eg = Real(panel, PANEL_AS_EG);
        double Vbi = Real(panel, PANEL_AS_VBI), r = Real(panel, PANEL_AS_R), beta = Real(panel, PANEL_AS_BETA);
        // K is the control treated as the changed one; it can differ from control after beta was
        // edited.
        int K = control;
        if (K == PANEL_AS_R) beta = kBetaFactor * std::log(r);
        if (K == PANEL_AS_BETA) {
            // Inverts the beta relation, with 0.001 turning mV into V. With 0.0259 eV at 300 K,
            // beta = 0.5 mV/K gives r of about 0.0031. Continuing as if r had changed makes Vbi
            // follow too.
            r = std::exp(300.0 * -0.001 * beta / kThermalEnergy300);
            K = PANEL_AS_R;
        }
        // After a change of Eg or r, Vbi is derived: Eg = 1.2 and r = 0.01 give about 1.081 V. For
        // any other control, including unrelated ones, Vbi is kept and r and beta are derived from
        // it.
        if (K == PANEL_AS_EG || K == PANEL_AS_R) {
            Vbi = Eg + kThermalEnergy300 * std::log(r);
        } else {
            r = std::exp((Vbi - Eg) / kThermalEnergy300);
            beta = kBetaFactor * std::log(r);
        }
        SetCtrlVal(panel, PANEL_AS_VBI, Vbi);
        SetCtrlVal(panel, PANEL_AS_R, r);
        SetCtrlVal(panel, PANEL_AS_BETA, beta);
    }
    // Dimming.
    const int F = Int(panel, PANEL_AS_FORMULA);
    const int X = Int(panel, PANEL_AS_ABSCISSA);
    const bool twoLevel = Int(panel, PANEL_AS_TWOLEVEL) != 0;
    Dim(panel, PANEL_AS_FORMULA, Y != 0);
    // The extra energy Ex is left open when a formula other than 0 is chosen.
    Dim(panel, PANEL_AS_EX, Y != 0 || F == 0);
    // fW stays available for ordinate 3 as well, since that curve is divided by the width W.
    Dim(panel, PANEL_AS_FW, Y != 0 && Y != 3);
    Dim(panel, PANEL_AS_VBI, Y != 0);
    Dim(panel, PANEL_AS_VBIT, Y != 0);
    for (int c : {PANEL_AS_EG, PANEL_AS_R, PANEL_AS_BETA}) Dim(panel, c, Y != 0 || !vbiOfT);
    // The escape frequency matters for the energy axis alone. There, either nu0 and xi or the
    // three two-level values are open, depending on the switch.
    for (int c : {PANEL_AS_NU0, PANEL_AS_XI}) Dim(panel, c, X != 0 || twoLevel);
    Dim(panel, PANEL_AS_TWOLEVEL, X != 0);
    for (int c : {PANEL_AS_NUA, PANEL_AS_NUB, PANEL_AS_ES}) Dim(panel, c, X != 0 || !twoLevel);
}

int CalculateAS(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    Dim(panel, PANEL_AS_FROMDEVICE, false);
    // Has to come before Calculate_AS, which reads the linked values from the panel.
    UpdateAspanel(panel, control);
    if (pointer_naar_eerste == nullptr) return 0;
    Calculate_AS();
    DrawSpectra(panel);
    return 0;
}

int ASaxisHasChanged(int panel, int control, int event, void*, int, int)
{
    // Both events are accepted because ASanalyse calls this directly with EVENT_VAL_CHANGED.
    if (event != EVENT_VAL_CHANGED && event != EVENT_COMMIT) return 0;
    const int X = Int(panel, PANEL_AS_ABSCISSA);
    const int Y = Int(panel, PANEL_AS_ORDINATE);
    const int graph = PANEL_AS_RESULTSGRAPH;
    if (X == 1 || X == 2) {
        SetAxisName(panel, graph, Axis::X, X == 1 ? "f (Hz)" : "w (1/s)");
        SetCtrlAttribute(panel, graph, CtrlAttr::XFormat, FMT_SCIENTIFIC);
        SetCtrlAttribute(panel, graph, CtrlAttr::XPrecision, 0);
        // Frequencies are shown on a logarithmic axis and energies on a linear one.
        SetAxisMapMode(panel, graph, Axis::X, VAL_LOG);
    } else {
        SetAxisName(panel, graph, Axis::X, "Et (eV)");
        SetCtrlAttribute(panel, graph, CtrlAttr::XFormat, FMT_FLOATING);
        SetCtrlAttribute(panel, graph, CtrlAttr::XPrecision, 1);
        SetAxisMapMode(panel, graph, Axis::X, VAL_LINEAR);
    }
    const char* y = Y == 1 ? "-w*dC/dw (nF/cm\xB2)" : Y == 2 ? "C (nF/cm\xB2)" : Y == 3 ? "-w/kT*dC/dw/W (nF/cm\xB3/eV)"
                                                                                       : "Nt (cm^-3/eV)";
    SetAxisName(panel, graph, Axis::Y, y);
    // Sent on as a commit whatever event came in, since CalculateAS ignores other events.
    return CalculateAS(panel, control, EVENT_COMMIT, nullptr, 0, 0);
}

int ASDataFromCellDefinition(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::AS)) return 0;
    int dimmed = 0;
    GetCtrlAttribute(panel, PANEL_AS_FROMDEVICE, CtrlAttr::Dimmed, &dimmed);
    if (dimmed) return 0;
    Dim(panel, PANEL_AS_FROMDEVICE, true);
    ASDeviceValues v;
    // Without device values the function leaves here, before any parameter on the panel has been
    // overwritten.
    if (ASValuesFromDevice(currentCalcVars, NW, v) != 0) return -1;
    SetCtrlVal(panel, PANEL_AS_NU0, v.nu0);
    SetCtrlVal(panel, PANEL_AS_EG, v.Eg);
    SetCtrlVal(panel, PANEL_AS_XI, v.xi);
    SetCtrlVal(panel, PANEL_AS_R, v.r);
    SetCtrlVal(panel, PANEL_AS_BETA, v.beta);
    int vbiDimmed = 0;
    GetCtrlAttribute(panel, PANEL_AS_VBIT, CtrlAttr::Dimmed, &vbiDimmed);
    // UpdateAspanel dims the temperature switch when the ordinate is not the defect density; Vbi
    // is then left as the user set it.
    if (!vbiDimmed) SetCtrlVal(panel, PANEL_AS_VBI, v.Vbi);
    // This control is none of the linked ones, so with a temperature-dependent Vbi, r and beta are
    // derived once more from the Vbi and Eg just filled in.
    return CalculateAS(panel, PANEL_AS_FROMDEVICE, EVENT_COMMIT, nullptr, 0, 0);
}

int ASanalyse(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    for (int c : {PANEL_AS_TWOLEVEL, PANEL_AS_NUA, PANEL_AS_NUB, PANEL_AS_ES})
        SetCtrlAttribute(PanelHandle(PanelId::AS), c, CtrlAttr::Visible, 0);
    // As from a control that is none of the linked parameters: the graph.
    ASDataFromCellDefinition(PanelHandle(PanelId::AS), PANEL_AS_RESULTSGRAPH, EVENT_COMMIT, nullptr, 0, 0);
    // Comes after the device values are filled in, so that the axes, the analysis and the curves
    // are up to date when the panel appears. The result of the filling is not checked: the panel
    // opens also when no device values were available.
    ASaxisHasChanged(PanelHandle(PanelId::AS), PANEL_AS_RESULTSGRAPH, EVENT_VAL_CHANGED, nullptr, 0, 0);
    DisplayPanel(PanelHandle(PanelId::AS));
    // The calling panel is hidden, unless the call came from this panel itself.
    if (panel != PanelHandle(PanelId::AS)) HidePanel(panel);
    return 0;
}

void AS_naar_file(int mode, int handle)
{
    if (pointer_naar_huidige == nullptr) {
        VORNAErrorMessage("Function Save or Show", "No C-f calculation is made yet: nothing to save or to show !");
        return;
    }
    if (pointer_naar_eerste == nullptr) return;
    // The tables are those of the panel's present parameters, also for elements added since the
    // panel last analysed them.
    Calculate_AS();
    ResultOutput out = OpenResultOutput(mode, handle, "results", "*.as", "Select a file to save AS-data",
                                        "Function Save or Show");
    if (!out.open) return;
    for (const DataListElement* e = pointer_naar_eerste; e != nullptr; e = e->next) {
        const SweepAction& s = e->actions.sweep[SWEEP_CF];
        if (!s.on) continue;
        WriteOutputHeader(out.handle, e, HEADER_ADMITTANCE, 1, 0);
        ResultWriteLine(out.handle, "       f(Hz)\t   C(nF/cm2)\t  Et(eV)\t-w*dC/dw(nF/cm\xB2)\tNt(cm^-3/eV)");
        ResultWriteLine(out.handle, "");
        // Rows need every array of the element; one without them (a sweep stopped before its
        // end) has only filler rows.
        const bool rows = Analysed(*e);
        for (int i = 0; i < s.pointsRequested; ++i) {
            // Analysed guarantees pointsRequested entries in each array, so i stays in range;
            // points beyond pointsComputed get a filler row.
            if (rows && i < s.pointsComputed) {
                std::string row;
                // The order has to match the five column titles written above.
                for (double v : {e->cf_as[i], e->cfcap[i], e->AS_Et[i], e->AS_deriv[i], e->AS_Nt[i]}) {
                    if (!row.empty()) row += "\t";
                    row += " " + ResultNumber("%f[w16p8e2]", v);
                }
                ResultWriteLine(out.handle, row);
            } else {
                // An empty filler means that no line is written for the missing point.
                const std::string filler = FillerRow(5);
                if (!filler.empty()) ResultWriteLine(out.handle, filler);
            }
        }
        for (int k = 0; k < 3; ++k) ResultWriteLine(out.handle, "");
    }
    CloseResultOutput(out);
}
