// The action panel's sweep controls as views of the sweep record, the number of points of the sweeps, the arrow step of numeric controls, and the MIS C-V mode.
#include "app/sweepcounts.h"

#include <string>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/runstate.h"
#include "app/sweep_record.h"
#include "app/workpoint_record.h"
#include "model/records.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "model/globals.h"

// LogarithmicIncrement calls this while a value is still changing, not on commit; null means that
// nothing is called.
CtrlCallback logarithmicIncrementDensityUpdate = nullptr;
// Filled anew by each call of IsMISModeAllowed, whatever it returns; entries past the cell's last
// layer are 0.
std::array<int, MAX_LAYERS> layerIsInsulator{};

namespace {

void LimitWarning()
{
    MessagePopup("Warning !", Fmt("%s[w255q]<Number of calculation points is limited to %i!", SWEEP_POINTS_MAX));
}

bool KnownField(int field) { return field >= SWEEPFIELD_START && field <= SWEEPFIELD_POINTS; }
bool RecomputesFromStep(int field)
{
    return field == SWEEPFIELD_START || field == SWEEPFIELD_STOP || field == SWEEPFIELD_STEP;
}

// The controls of each sweep, in the order of SweepIndex (QE, I-V, C-V, C-f).
struct SweepControls {
    // Control identifiers on the action panel; for C-f the per-decade control takes the place of
    // the step.
    int on, start, stop, step, points;
};
constexpr SweepControls kSweeps[] = {
    {PANEL_ACTIE_QE_ON, PANEL_ACTIE_QE_START, PANEL_ACTIE_QE_STOP, PANEL_ACTIE_QE_STEP, PANEL_ACTIE_NPOINTS_QE},
    {PANEL_ACTIE_IV_ON, PANEL_ACTIE_IV_START, PANEL_ACTIE_IV_STOP, PANEL_ACTIE_IV_STEP, PANEL_ACTIE_NPOINTS_IV},
    {PANEL_ACTIE_CV_ON, PANEL_ACTIE_CV_START, PANEL_ACTIE_CV_STOP, PANEL_ACTIE_CV_STEP, PANEL_ACTIE_NPOINTS_CV},
    {PANEL_ACTIE_CF_ON, PANEL_ACTIE_CF_START, PANEL_ACTIE_CF_STOP, PANEL_ACTIE_CF_PERDECADE, PANEL_ACTIE_NPOINTS_CF},
};
// The switch is left out because its callback, SetMISMode, also has to settle the MIS mode.
constexpr SweepField kValueFields[] = {SweepField::Start, SweepField::Stop, SweepField::Step, SweepField::Points};

int ControlOf(const SweepControls& c, SweepField field)
{
    switch (field) {
    case SweepField::On: return c.on;
    case SweepField::Start: return c.start;
    case SweepField::Stop: return c.stop;
    case SweepField::Step: return c.step;
    case SweepField::Points: return c.points;
    }
    return c.on;
}

// Takes what the user left in a sweep's value controls into the record (a value the record refuses
// leaves the record as it was).
void TakeSweepControls(int sweep)
{
    const int a = PanelHandle(PanelId::actie);
    for (SweepField f : kValueFields) {
        // All four are read, not just the one edited, so the rule works on what the panel shows.
        // The refusal can be dropped here because ShowSweep afterwards writes the record's old
        // value over the refused one.
        const int control = ControlOf(kSweeps[sweep], f);
        SetSweepValue(sweep, f, f == SweepField::Points ? AnyCtrlInt(a, control) : AnyCtrlReal(a, control));
    }
}

}  // namespace

// Works on whichever controls the caller names and does not touch the sweep record. The warning
// comes last, when the corrected numbers already stand in the controls.
void ChangeNumberOfPointsLin(int panel, int startControl, int stopControl, int incrementControl, int pointsControl,
                             int editedField)
{
    double d = AnyCtrlReal(panel, incrementControl);
    int n = AnyCtrlInt(panel, pointsControl);
    const bool cut =
        LinearPointsRule(AnyCtrlReal(panel, startControl), AnyCtrlReal(panel, stopControl), d, n, editedField);
    SetCtrlVal(panel, incrementControl, d);
    SetCtrlVal(panel, pointsControl, n);
    if (cut) LimitWarning();
}

void ChangeNumberOfPointsLog(int panel, int startControl, int stopControl, int perDecadeControl, int pointsControl,
                             int editedField)
{
    double p = AnyCtrlReal(panel, perDecadeControl);
    int n = AnyCtrlInt(panel, pointsControl);
    const bool cut =
        LogarithmicPointsRule(AnyCtrlReal(panel, startControl), AnyCtrlReal(panel, stopControl), p, n, editedField);
    SetCtrlVal(panel, perDecadeControl, p);
    SetCtrlVal(panel, pointsControl, n);
    if (cut) LimitWarning();
}

// Holds the start and makes the other three whole numbers that fit together, which may move the
// stop. From 0 to 10 with an edited step of 3, 3.33 rounds to 3 intervals: 4 points, step 3, and
// the stop becomes 9.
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
        if (RecomputesFromStep(editedField) && d > 0) n = RoundedSweepCount(std::fabs(double(e - s) / d)) + 1;
        n = BoundSweepPoints(n, cut);
        // A span of 10 holds only 11 whole values, so more points would need a step below 1.
        if (n > span + 1) n = static_cast<int>(span + 1);
        // Must come after the limit above, which leaves 1 point for a span of 0; the next line
        // would then divide by 0.
        if (e == s) n = 2;
        // The step keeps its sign so that a falling range stays falling. Rounding can also carry
        // the stop outward: 0 to 11 with 4 points gives step 4 and stop 12.
        const long long step = std::llround(double(static_cast<long long>(e) - s) / (n - 1));
        e = static_cast<int>(s + step * (n - 1));
        d = static_cast<int>(std::llabs(step));
    }
    SetCtrlVal(panel, incrementControl, d);
    SetCtrlVal(panel, pointsControl, n);
    SetCtrlVal(panel, stopControl, e);
    if (cut) LimitWarning();
}

namespace {

// After a change of one field in the record: step and points brought into agreement, the sweep shown, a
// warning when its points were cut, and the arrow step of a frequency following its new value.
void AgreeAndShowSweep(int sweep, SweepField field)
{
    const bool cut = AgreeSweepPoints(sweep, field);
    ShowSweep(sweep);
    if (cut) LimitWarning();
    // LogarithmicIncrement reads the control itself, so it must run after ShowSweep has written
    // the new frequency there.
    if (sweep == SWEEP_CF && (field == SweepField::Start || field == SweepField::Stop))
        LogarithmicIncrement(PanelHandle(PanelId::actie), ControlOf(kSweeps[sweep], field), EVENT_COMMIT, nullptr,
                             0, 0);
}

}  // namespace

std::optional<SweepPlace> SweepPlaceOfControl(int control)
{
    for (int sweep = 0; sweep < 4; ++sweep)
        for (SweepField field : {SweepField::On, SweepField::Start, SweepField::Stop, SweepField::Step, SweepField::Points})
            if (ControlOf(kSweeps[sweep], field) == control) return SweepPlace{sweep, field};
    return std::nullopt;
}

int UpdateNumberOfPoints(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const std::optional<SweepPlace> place = SweepPlaceOfControl(control);
    // The switches are left to SetMISMode, and a control outside the sweeps has no place in the
    // record.
    if (!place || place->field == SweepField::On) return 0;
    // The panel shows the record: what the user changed on it goes into the record, the record's rule
    // brings step and points into agreement, and the panel shows the outcome.
    TakeSweepControls(place->sweep);
    AgreeAndShowSweep(place->sweep, place->field);
    return 0;
}

// A refused value returns before the record or the panel is touched; refusal may be null when the
// caller does not want the reason.
bool SetSweepPoints(int sweep, SweepField field, double value, std::string* refusal)
{
    if (auto why = SetSweepValue(sweep, field, value)) {
        if (refusal) *refusal = *why;
        return false;
    }
    AgreeAndShowSweep(sweep, field);
    return true;
}

void ShowSweep(int sweep)
{
    if (sweep < 0 || sweep >= 4) return;
    const int a = PanelHandle(PanelId::actie);
    const SweepSetting& s = SweepRecord().sweep[sweep];
    const SweepControls& c = kSweeps[sweep];
    SetCtrlVal(a, c.on, s.on);
    SetCtrlVal(a, c.start, s.start);
    SetCtrlVal(a, c.stop, s.stop);
    SetCtrlVal(a, c.step, s.step);
    SetCtrlVal(a, c.points, s.points);
    if (sweep == SWEEP_IV) ShowIVRun();
}

// The text depends on the working point's voltage and the voltage sign as well as on the range, so
// this has to be called again when any of them changes.
void ShowIVRun()
{
    const SweepSetting& iv = SweepRecord().sweep[SWEEP_IV];
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_RUN,
               SweepRunText(iv.start, iv.stop, WorkPointValue(false, WorkPointField::Voltage), zonnecel.voltageSign));
}

void ShowSweepSwitches()
{
    const int a = PanelHandle(PanelId::actie);
    const SweepSettings& r = SweepRecord();
    for (int sweep = 0; sweep < 4; ++sweep) SetCtrlVal(a, kSweeps[sweep].on, r.sweep[sweep].on);
    SetCtrlVal(a, PANEL_ACTIE_MIS_ON, r.misOn);
    SetCtrlVal(a, PANEL_ACTIE_STOPAFTERVOC, r.stopAfterVoc);
    SetCtrlVal(a, PANEL_ACTIE_PAUSE, r.pause);
}

void ShowSweeps()
{
    for (int sweep = 0; sweep < 4; ++sweep) ShowSweep(sweep);
    ShowSweepSwitches();
}

// Goes the other way from ShowSweeps: the panel's controls fill the record, without SweepRefusal.
// ShowSweeps must come last, because it overwrites the very controls that are read here.
void TakeSweepDefaults()
{
    const int a = PanelHandle(PanelId::actie);
    SweepSettings& r = SweepRecord();
    r = SweepSettings{};
    for (int sweep = 0; sweep < 4; ++sweep) {
        SweepSetting& s = r.sweep[sweep];
        const SweepControls& c = kSweeps[sweep];
        s.on = AnyCtrlInt(a, c.on);
        s.start = AnyCtrlReal(a, c.start);
        s.stop = AnyCtrlReal(a, c.stop);
        s.step = AnyCtrlReal(a, c.step);
        s.points = AnyCtrlInt(a, c.points);
        // The step shown is the one the points make (3.333 per decade is 21 points over six decades
        // rounded): the record keeps the points and the step they make.
        AgreeSweepPoints(sweep, SweepField::Points);
    }
    r.misOn = AnyCtrlInt(a, PANEL_ACTIE_MIS_ON);
    r.stopAfterVoc = AnyCtrlInt(a, PANEL_ACTIE_STOPAFTERVOC);
    r.pause = AnyCtrlInt(a, PANEL_ACTIE_PAUSE);
    ShowSweeps();
}

void InstallSweepChecks()
{
    const int a = PanelHandle(PanelId::actie);
    for (int sweep = 0; sweep < 4; ++sweep)
        for (SweepField field : kValueFields) {
            const int control = ControlOf(kSweeps[sweep], field);
            // The sweep and field are captured by value because the check is used after this loop
            // has ended. SweepEntryRefusal, rather than SweepRefusal, makes a typed step of 0
            // fail.
            SetUserNumberCheck(a, control, [sweep, field](double v) { return SweepEntryRefusal(sweep, field, v); });
            // A number misspelt in the field is refused naming the sweep, as its range is.
            SetCtrlAttribute(a, control, CtrlAttr::ValueName, SweepFieldName(sweep, field));
        }
}

void SetSweepSwitch(SweepSwitch which, int on)
{
    SweepSettings& r = SweepRecord();
    // MIS_mode is compared with exactly 1 below, so any other non-zero value must become 1 first.
    on = on != 0 ? 1 : 0;
    switch (which) {
    case SweepSwitch::MIS:
        // misOn and MIS_mode are set together. Switching on clears all four sweeps; switching off
        // does not bring them back.
        r.misOn = on;
        MIS_mode = on;
        if (on)
            for (SweepSetting& s : r.sweep) s.on = 0;
        break;
    case SweepSwitch::StopAfterVoc: r.stopAfterVoc = on; break;
    case SweepSwitch::Pause: r.pause = on; break;
    }
    ShowSweepSwitches();
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_MISLED, CtrlAttr::Visible, MIS_mode == 1 ? 1 : 0);
}

// Writes nothing back to the panel, because the control already shows the state the user gave it.
int SweepSwitchChanged(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::actie)) return 0;
    if (control == PANEL_ACTIE_STOPAFTERVOC) SweepRecord().stopAfterVoc = AnyCtrlInt(panel, control) != 0 ? 1 : 0;
    if (control == PANEL_ACTIE_PAUSE) SweepRecord().pause = AnyCtrlInt(panel, control) != 0 ? 1 : 0;
    return 0;
}

// Finds a power of ten of which two steps do not exceed a positive value: 50 gives 10, while 15
// starts at 10 and drops to 1. Below 1, trunc rounds the exponent up and the same drop makes up
// for it: 0.05 starts at 0.1 and ends at 0.01.
double ArrowStepFor(double value)
{
    // Zero and negative values have no logarithm; the tiny number truncates to exponent 0, so
    // their step ends at 0.1.
    const double l = value > 0.0 ? std::log10(value) : 1e-18;
    const double e = std::trunc(l);
    double step = std::pow(10.0, e);
    if (2.0 * step > value) step *= 0.1;
    return step;
}

// A commit sets the arrow step from the new value, unless that is not finite; a change still in
// progress goes to the hook instead.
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

// Allows the mode for a cell of at least two layers with exactly one insulating layer, lying first
// or last. A layer counts as insulating when mu_n is below 1e-15 at both left and right.
int IsMISModeAllowed()
{
    const int n = current_cell.numberOfLayers < 0 ? 0 : std::min(current_cell.numberOfLayers, MAX_LAYERS);
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const Profile& mu = current_cell.layer[i].material.mu_n;
        // The whole array is written before the first return, so no flag of an earlier cell with
        // more layers remains.
        layerIsInsulator[i] = i < n && mu.left < 1e-15 && mu.right < 1e-15 ? 1 : 0;
    }
    if (n < 2) return 0;
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (!layerIsInsulator[i]) continue;
        // With three layers, the flags 1, 0, 0 give 1, while 0, 1, 0 and 1, 0, 1 give 0.
        if (++found == 2) return 0;
        if (i != 0 && i != n - 1) return 0;
    }
    return found == 1 ? 1 : 0;
}

// Serves the MIS switch and the four sweep switches, which exclude each other: MIS on clears the
// sweeps, and a sweep switched on ends MIS. Several sweeps may be on together.
int SetMISMode(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::actie)) return 0;
    const int on = AnyCtrlInt(panel, control) != 0 ? 1 : 0;
    SweepSettings& r = SweepRecord();
    if (control == PANEL_ACTIE_MIS_ON) {
        r.misOn = on;
        MIS_mode = on;
        if (on)
            for (SweepSetting& s : r.sweep) s.on = 0;
    } else {
        int sweep = -1;
        for (int i = 0; i < 4; ++i)
            if (kSweeps[i].on == control) sweep = i;
        if (sweep < 0) return 0;
        r.sweep[sweep].on = on;
        // A measurement switched on ends the MIS mode; one switched off changes nothing else.
        if (on == 1) {
            MIS_mode = 0;
            r.misOn = 0;
        }
    }
    // One change may have cleared other switches, so all of them are written again from the
    // record.
    ShowSweepSwitches();
    SetCtrlAttribute(panel, PANEL_ACTIE_MISLED, CtrlAttr::Visible, MIS_mode == 1 && r.misOn == 1 ? 1 : 0);
    return 0;
}
