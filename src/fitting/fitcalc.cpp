// One evaluation of a curve fit through the application's calculation sequence: the fitted
// parameters go into the device by their batch keys, every fitted measurement is calculated with
// only the sweep of its kind switched on (its fixed parameter applied before and undone after), and
// the simulated curve of the newest results element is compared with the measured one.
#include "app/sweepcounts.h"
#include "fitting/fitcalc.h"
#include "model/errors.h"

#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/runcontrol.h"
#include "app/runstate.h"
#include "app/status.h"
#include "batch/batchkeys.h"
#include "batch/batchtext.h"
#include "fitting/fitrun.h"
#include "fitting/fitsearch.h"
#include "model/curves.h"
#include "model/datalist.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/contactupdate.h"
#include "results/panelhandles.h"

int curveFitStopRequested = 0;

namespace {


// A batch row that carries only the four key levels over its initial values; ChangeValue finds the
// quantity to write from these levels.
BatchParameter WorkingRow(const FitKey& key)
{
    BatchParameter row;
    InitialiseBatchParameters(row);
    row.label1 = key[0];
    row.label2 = key[1];
    row.label3 = key[2];
    row.label4 = key[3];
    return row;
}

// Leaves the device changed. The caller saves the calculation state before this and restores it
// after the calculation, so the value holds for one measurement row only.
void ApplyFixedParameter(const CurveFitMeasurement& m)
{
    BatchParameter row = WorkingRow(m.fixedKey);
    switch (m.fixedType) {
    case 1: ChangeValue(row, static_cast<double>(m.fixedInt)); break;
    case 2: ChangeValue(row, m.fixedValue); break;
    case 3:
        // A file name cannot travel in the number that ChangeValue takes, so the row carries it as
        // a list of one name, with stepindex 0 pointing at that name.
        row.fromList = 1;
        row.valuesAreFileNames = 1;
        row.valuelistChartype = {m.fixedFile};
        row.numberOfFileNames = 1;
        row.stepindex = 0;
        ChangeValue(row, 0.0);
        break;
    default: return;
    }
    // Work functions may depend on the value just written, so they are brought up to date before
    // the calculation. An unknown fixedType has returned above, with nothing changed.
    Recalculate_Workfunctions();
}

// Only the sweep of the row's kind, in the light or in the dark as the row says.
void SetSweepsFor(const CurveFitMeasurement& m)
{
    SweepSettings& sweeps = SweepRecord();
    // Everything is switched off first, so that a sweep left on by the user or by the previous row
    // is not calculated along with this one.
    for (SweepSetting& s : sweeps.sweep) s.on = 0;
    sweeps.misOn = 0;
    const int kind = CurveFitMeasurementTypeToSimulationMeasurementType(m.type);
    // Every kind other than 1, 2 and 3 ends at QE, also the -1 of a row without a type;
    // SimulatedCurve refuses such a row afterwards.
    const int sweep = kind == 1 ? SWEEP_IV : kind == 2 ? SWEEP_CV : kind == 3 ? SWEEP_CF : SWEEP_QE;
    sweeps.sweep[sweep].on = 1;
    sweeps.stopAfterVoc = 0;
    ShowSweepSwitches();
    wp.dark = m.illumination == 1 ? 0 : 1;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, wp.dark);
}

// The simulated curve a type is compared with, from the element; false when there is none.
bool SimulatedCurve(const DataListElement& e, int type, std::vector<double>& x, std::vector<double>& y)
{
    const auto points = [&](int sweep) { return e.actions.sweep[sweep].pointsComputed; };
    auto take = [&](const std::vector<double>& a, const std::vector<double>& b, int n) {
        // The count is held to the shorter of the two arrays, so x and y always come out equally
        // long: 50 points computed with 48 stored ordinates gives 48 pairs. A negative count gives
        // empty curves.
        n = std::min({n, static_cast<int>(a.size()), static_cast<int>(b.size())});
        x.assign(a.begin(), a.begin() + std::max(0, n));
        y.assign(b.begin(), b.begin() + std::max(0, n));
    };
    switch (type) {
    case 1: case 2: take(e.iv_as, e.ivcurrent, points(SWEEP_IV)); break;
    case 3: case 4: take(e.cv_as, e.cvcap, points(SWEEP_CV)); break;
    case 5: case 6: take(e.cv_as, e.cvcon, points(SWEEP_CV)); break;
    case 7: case 8: take(e.cv_as, e.cvMott, points(SWEEP_CV)); break;
    case 9: case 10: take(e.cf_as, e.cfcap, points(SWEEP_CF)); break;
    case 11: case 12: take(e.cf_as, e.cfcon, points(SWEEP_CF)); break;
    case 13: case 14:
        take(e.cf_as, e.cfcon, points(SWEEP_CF));
        // Conductance is divided by the angular frequency, not by the frequency itself: at 1000 Hz
        // the divisor is about 6283.
        for (std::size_t i = 0; i < y.size(); ++i) y[i] /= 2.0 * kPi * x[i];
        break;
    case 15: case 16: take(e.cfZre, e.cfZim, points(SWEEP_CF)); break;
    case 17: case 18: take(e.qe_as, e.qe, points(SWEEP_QE)); break;
    case 19: case 20: take(e.hv_as, e.qe, points(SWEEP_QE)); break;
    default: return false;
    }
    // A curve of fewer than two points counts as none, and the caller then reports NAN.
    return x.size() >= 2;
}

}  // namespace

// Needs a run state prepared by ResetCurveFitRunTime: the present step indexes the parameter
// histories, and -1, the step before any fit, would read outside them.
void LabelCurveFitElement(DataListElement& e, const CurveFitter& f, int j)
{
    e.nfitpara = f.numberOfParameters;
    e.fitstep = f.running.step;
    e.fitsteps = f.maxSteps;
    for (int i = 0; i < f.numberOfParameters; ++i) {
        e.fitparastrings[i] = f.name[i];
        e.fitparavalue[i] = f.running.parameter[i][f.running.step];
    }
    // For j outside the rows in use the parameter fields above are still filled, and the
    // measurement fields keep what they had.
    if (j < 0 || j >= f.numberOfMeasurements) return;
    e.fitmeasurement = j;
    e.fitmeasurementtype = f.measurement[j].type;
    e.fitmeasurementfile = f.measurement[j].file;
    e.fixedpara = f.measurement[j].fixed;
    e.fixedparastring = f.measurement[j].fixed ? f.measurement[j].fixedName : std::string();
}

namespace {

// "Curve fitting: parameterset 3/25 ; measurement # 1/2" and the values of the set, in the run boxes
// of both energy-band panels.
void ShowProgress(const CurveFitter& f, int j)
{
    std::string text = fmt::format("Curve fitting: parameterset {}/{} ; measurement # {}/{}\ncurve fitting parameter value(s):\n",
                                   f.running.step + 1, f.maxSteps, j + 1, f.numberOfMeasurements);
    for (int i = 0; i < f.numberOfParameters; ++i) text += fmt::format("{:12.2e}; ", f.running.parameter[i][f.running.step]);
    for (auto [panel, box] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT}, std::pair{PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT}}) {
        SetCtrlAttribute(panel, box, CtrlAttr::LabelText, "Curve fitting. Hold SHIFT pressed to stop");
        SetCtrlAttribute(panel, box, CtrlAttr::Visible, 1);
        ResetTextBox(panel, box, text);
    }
}

}  // namespace

// False when ChangeValue answers with a negative number. The display text is rebuilt and the work
// functions are recalculated in either case.
bool ApplyCurveFitParameter(CurveFitter& f, int i, double value)
{
    BatchParameter row = WorkingRow(f.key[i]);
    MakeBatchParasString(f.name[i], row, value, zonnecel, 1);
    const bool taken = ChangeValue(row, value) >= 0;
    Recalculate_Workfunctions();
    return taken;
}

// The order matters: state saved, fixed parameter applied, sweeps set, calculation run, state
// restored, and only then the curves compared. NAN stands for every way in which no comparison is
// possible, so the caller has one test to make.
double SimulateCurveFitMeasurement(CurveFitter& f, int j)
{
    const CurveFitMeasurement& m = f.measurement[j];
    ShowProgress(f, j);
    NameNoticeStep(fmt::format("fit step {} of {}, measurement {} of {}", f.running.step + 1, f.maxSteps, j + 1,
                               f.numberOfMeasurements));
    CalculationState state;
    if (m.fixed == 1) {
        SaveCurrentCalculationState(&state);
        ApplyFixedParameter(m);
    }
    SetSweepsFor(m);
    workpointFromPreviousBatch = 0;
    // Remembered to tell whether the calculation appended an element. Without it, a failed run
    // would have the newest curve of an earlier calculation compared in its place.
    const DataListElement* before = pointer_naar_huidige;
    // The calculation labels the element it appends with this row (see LabelCurveFitElement).
    f.running.currentMeasurement = j;
    const int result = calculate_withMeta(nullptr, &f);
    // Restored before any of the returns below, so a failed calculation cannot leave the fixed
    // value in the device for the next row.
    if (m.fixed == 1) RestoreCalculationState(&state);
    DataListElement* e = pointer_naar_huidige;
    if (e == nullptr || e == before) return NAN;
    std::vector<double> x, y;
    if (result != 0 || !SimulatedCurve(*e, m.type, x, y) || m.numberOfPoints < 1) return NAN;
    const int n = static_cast<int>(x.size());
    const double chi = m.linlog == 0 ? Chi_square(m.x.data(), m.y.data(), m.numberOfPoints, x.data(), y.data(), n)
                                     : Chi_square_log(m.x.data(), m.y.data(), m.numberOfPoints, x.data(), y.data(), n);
    // Chi-square functions report curves without a common range by a large number; turned into
    // NAN, it cannot enter the total as if it were a very bad fit.
    return chi >= CHI_SQUARE_NO_OVERLAP ? NAN : chi;
}

// The checks run from silent to interactive, and the popup is reached only while SHIFT is held.
// Declining it lets the fit go on until the next check.
bool CurveFitStopAsked()
{
    if (RunInterrupted() == 2) return true;
    if (curveFitStopRequested || StopRequested) {
        // Stopped from the fit's own Stop (or the action panel's): the status says how the fit ended.
        StatusMessage(6);
        return true;
    }
    if (IsShiftHeld() &&
        ConfirmPopup("Stop batch assignment", "Are you sure you want to stop this curve fitting calculation?") == 1) {
        StatusMessage(6);
        return true;
    }
    return false;
}

int DoCurveFittingCalculations()
{
    // Cleared first, since a stop request left over from an earlier fit would end this one at its
    // first check.
    curveFitStopRequested = 0;
    CurveFitter& f = theCurveFitter;
    // The search reaches the device and the calculation through these three functions only. They
    // refer to theCurveFitter, a global, so the references outlive the run.
    FitEvaluator ev;
    ev.apply = [&f](int i, double v) { return ApplyCurveFitParameter(f, i, v); };
    ev.evaluate = [&f](int j) { return SimulateCurveFitMeasurement(f, j); };
    ev.stop = CurveFitStopAsked;
    const int result = RunCurveFit(f, theBatch, ev);
    // Done for every ending of the fit, stopped or completed, so that no progress text stays on
    // the energy-band panels.
    for (auto [panel, box] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_RUNTEXT}, std::pair{PanelHandle(PanelId::ac), PANEL_AC_RUNTEXT}}) {
        SetCtrlAttribute(panel, box, CtrlAttr::Visible, 0);
        ResetTextBox(panel, box, "");
    }
    SetCtrlAttribute(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP, CtrlAttr::Dimmed, 1);
    return result;
}
