// Number of points of the measurement sweeps, the arrow step of numeric controls, and the MIS C-V mode.
#include "app/sweepcounts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/runstate.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "model/globals.h"

CtrlCallback logarithmicIncrementDensityUpdate = nullptr;
std::array<int, MAX_LAYERS> layerIsInsulator{};

namespace {

// A count from a real quotient: rounded to the nearest whole number, kept within what an int holds.
int RoundedCount(double q)
{
    if (!std::isfinite(q) || q > 1e9) return SWEEP_POINTS_MAX + 1;
    return static_cast<int>(std::lround(q));
}

bool RecomputesFromStep(int field)
{
    return field == SWEEPFIELD_START || field == SWEEPFIELD_STOP || field == SWEEPFIELD_STEP;
}
bool KnownField(int field) { return field >= SWEEPFIELD_START && field <= SWEEPFIELD_POINTS; }

// Start and stop equal to within 1e-15 relative (both zero included).
bool SameEnds(double s, double e) { return 1e-15 * (std::fabs(s) + std::fabs(e)) >= std::fabs(e - s); }

void LimitWarning()
{
    MessagePopup("Warning !", Fmt("%s[w255q]<Number of calculation points is limited to %i!", SWEEP_POINTS_MAX));
}

// The lower bound, and the upper one with its warning; the controls get their values before it is shown.
int BoundPoints(int n, bool* cut)
{
    *cut = false;
    if (n < SWEEP_POINTS_MIN) return SWEEP_POINTS_MIN;
    if (n > SWEEP_POINTS_MAX) {
        *cut = true;
        return SWEEP_POINTS_MAX;
    }
    return n;
}

struct SweepControls {
    int start, stop, step, points;
    bool logarithmic;
};
constexpr SweepControls kSweeps[] = {
    {PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_IV_STEP, PANEL_ACTIE_NPOINTS_IV, false},
    {PANEL_ACTIE_CV_START, PANEL_ACTIE_CV_STOP, PANEL_ACTIE_CV_STEP, PANEL_ACTIE_NPOINTS_CV, false},
    {PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_CF_PERDECADE, PANEL_ACTIE_NPOINTS_CF, true},
    {PANEL_ACTIE_QE_START, PANEL_ACTIE_QE_STOP, PANEL_ACTIE_QE_STEP, PANEL_ACTIE_NPOINTS_QE, false},
};

// The measurement switches that exclude the MIS C-V measurement.
constexpr int kMeasurementSwitches[] = {PANEL_ACTIE_IV_ON, PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON};

}  // namespace

void ChangeNumberOfPointsLin(int panel, int startControl, int stopControl, int incrementControl, int pointsControl,
                             int editedField)
{
    double d = AnyCtrlReal(panel, incrementControl);
    const double e = AnyCtrlReal(panel, stopControl);
    const double s = AnyCtrlReal(panel, startControl);
    int n = AnyCtrlInt(panel, pointsControl);
    bool cut = false;
    if (KnownField(editedField)) {
        if (RecomputesFromStep(editedField) && d > 0.0) n = RoundedCount(std::fabs((e - s) / d)) + 1;
        if (SameEnds(s, e)) n = 2;
        n = BoundPoints(n, &cut);
        d = std::fabs(e - s) / (n - 1);
    }
    SetCtrlVal(panel, incrementControl, d);
    SetCtrlVal(panel, pointsControl, n);
    if (cut) LimitWarning();
}

void ChangeNumberOfPointsLog(int panel, int startControl, int stopControl, int perDecadeControl, int pointsControl,
                             int editedField)
{
    int n = AnyCtrlInt(panel, pointsControl);
    const double s = AnyCtrlReal(panel, startControl);
    const double e = AnyCtrlReal(panel, stopControl);
    double p = AnyCtrlReal(panel, perDecadeControl);
    bool cut = false;
    if (KnownField(editedField)) {
        // Frequencies are positive; a zero or negative end has no logarithm, so the step is kept as it is.
        const bool logs = s > 0.0 && e > 0.0;
        const double decades = logs ? std::log10(e) - std::log10(s) : 0.0;
        if (RecomputesFromStep(editedField) && !SameEnds(s, e) && logs) n = RoundedCount(std::fabs(decades * p)) + 1;
        if (SameEnds(s, e)) {
            n = 2;
        } else {
            n = BoundPoints(n, &cut);
            if (logs && decades != 0.0) p = std::fabs((n - 1) / decades);
        }
    }
    SetCtrlVal(panel, perDecadeControl, p);
    SetCtrlVal(panel, pointsControl, n);
    if (cut) LimitWarning();
}

void ChangeNumberOfPointsLinInt(int panel, int startControl, int stopControl, int incrementControl,
                                int pointsControl, int editedField)
{
    int d = AnyCtrlInt(panel, incrementControl);
    int e = AnyCtrlInt(panel, stopControl);
    const int s = AnyCtrlInt(panel, startControl);
    int n = AnyCtrlInt(panel, pointsControl);
    bool cut = false;
    if (KnownField(editedField)) {
        const long long span = std::llabs(static_cast<long long>(e) - s);
        if (RecomputesFromStep(editedField) && d > 0) n = RoundedCount(std::fabs(double(e - s) / d)) + 1;
        n = BoundPoints(n, &cut);
        if (n > span + 1) n = static_cast<int>(span + 1);
        if (e == s) n = 2;
        const long long step = std::llround(double(static_cast<long long>(e) - s) / (n - 1));
        e = static_cast<int>(s + step * (n - 1));
        d = static_cast<int>(std::llabs(step));
    }
    SetCtrlVal(panel, incrementControl, d);
    SetCtrlVal(panel, pointsControl, n);
    SetCtrlVal(panel, stopControl, e);
    if (cut) LimitWarning();
}

int UpdateNumberOfPoints(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int a = PanelHandle(PanelId::actie);
    for (const SweepControls& sweep : kSweeps) {
        const int fields[] = {sweep.start, sweep.stop, sweep.step, sweep.points};
        for (int field = 0; field < 4; ++field) {
            if (fields[field] != control) continue;
            if (sweep.logarithmic) {
                ChangeNumberOfPointsLog(a, sweep.start, sweep.stop, sweep.step, sweep.points, field);
                // The arrow step of a frequency follows its new value.
                if (field == SWEEPFIELD_START || field == SWEEPFIELD_STOP)
                    LogarithmicIncrement(panel, control, EVENT_COMMIT, nullptr, 0, 0);
            } else {
                ChangeNumberOfPointsLin(a, sweep.start, sweep.stop, sweep.step, sweep.points, field);
            }
            return 0;
        }
    }
    return 0;
}

double ArrowStepFor(double value)
{
    const double l = value > 0.0 ? std::log10(value) : 1e-18;
    const double e = std::trunc(l);
    double step = std::pow(10.0, e);
    if (2.0 * step > value) step *= 0.1;
    return step;
}

int LogarithmicIncrement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if (event == EVENT_COMMIT) {
        const double v = AnyCtrlReal(panel, control);
        if (std::isfinite(v)) SetCtrlAttribute(panel, control, CtrlAttr::Increment, ArrowStepFor(v));
    } else if (event == EVENT_VAL_CHANGED && logarithmicIncrementDensityUpdate != nullptr) {
        logarithmicIncrementDensityUpdate(panel, control, event, callbackData, eventData1, eventData2);
    }
    return 0;
}

int IsMISModeAllowed()
{
    const int n = current_cell.numberOfLayers < 0 ? 0 : std::min(current_cell.numberOfLayers, MAX_LAYERS);
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const Profile& mu = current_cell.layer[i].material.mu_n;
        layerIsInsulator[i] = i < n && mu.left < 1e-15 && mu.right < 1e-15 ? 1 : 0;
    }
    if (n < 2) return 0;
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (!layerIsInsulator[i]) continue;
        if (++found == 2) return 0;
        if (i != 0 && i != n - 1) return 0;
    }
    return found == 1 ? 1 : 0;
}

int SetMISMode(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::actie)) return 0;
    int on = 0;
    GetCtrlVal(panel, control, &on);
    if (control == PANEL_ACTIE_MIS_ON) {
        MIS_mode = on ? 1 : 0;
        if (on)
            for (int c : kMeasurementSwitches) SetCtrlVal(panel, c, 0);
        SetCtrlAttribute(panel, PANEL_ACTIE_MISLED, CtrlAttr::Visible, on ? 1 : 0);
        return 0;
    }
    bool measurement = false;
    for (int c : kMeasurementSwitches) measurement = measurement || c == control;
    if (measurement && on == 1) {
        MIS_mode = 0;
        SetCtrlVal(panel, PANEL_ACTIE_MIS_ON, 0);
        SetCtrlAttribute(panel, PANEL_ACTIE_MISLED, CtrlAttr::Visible, 0);
    }
    return 0;
}
