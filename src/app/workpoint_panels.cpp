/*
 * Moves the values of two working points between their records and the controls of the action
 * panel and the second working-point panel. A panel handle or an `initial` flag selects one set of
 * control ids and records, so the same code serves both panels. TakeWorkPointDefaults fills the
 * records from the controls; after that a commit puts the entry into the record first, and
 * dependent controls are shown from the record. Callbacks that test eventData2 take a negative
 * value as a call from code: they leave the controls unread and refresh from the record. The
 * light-source switches also decide which controls are dimmed, when AllFilesFound is set again and
 * whether the spectrum is calculated.
 */
#include "app/workpoint_panels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/runstate.h"
#include "app/sweepcounts.h"
#include "problemfile/lifecycle.h"
#include "results/currents.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "model/generation_record.h"
#include "physics/spectrum.h"
#include "problemfile/problem_globals.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "model/globals.h"

namespace {

// The controls of the light-source block of one of the two working-point panels.
struct LightSourceControls {
    // kAction and kInitial fill this struct by position and every member is an int. A member added
    // or moved here must be added or moved in both lists, or a control is silently paired with the
    // wrong id.
    int dark, cutoff, shortCut, longCut, powerSpectrum, powerCutoff, powerIncident, nd, transmission;
    // The boxes show a file's path, the open controls react to a left click, and the blocks are
    // only dimmed along with them.
    int spectrumBox, spectrumOpen1, spectrumOpen2, spectrumBlock1, spectrumBlock2;
    int genFromFile, genBox, genOpen1, genOpen2, genBlock, attenuation, idealCurrent, attenuatedCurrent;
};

const LightSourceControls kAction{
    PANEL_ACTIE_DARK, PANEL_ACTIE_CUTOFF, PANEL_ACTIE_CUTOFFSHORT, PANEL_ACTIE_CUTOFFLONG,
    PANEL_ACTIE_POWERSPECTRUM, PANEL_ACTIE_POWERCUTOFF, PANEL_ACTIE_POWERINCIDENT, PANEL_ACTIE_ND,
    PANEL_ACTIE_TRANSMISSION, PANEL_ACTIE_SPECTRUMFILE, PANEL_ACTIE_SPECTRUMOPEN, PANEL_ACTIE_SPECTRUMOPEN2,
    PANEL_ACTIE_SPECTRUMBLOCK, PANEL_ACTIE_SPECTRUMBLOCK2, PANEL_ACTIE_GENFROMFILE, PANEL_ACTIE_GENERATIONFILE,
    PANEL_ACTIE_GENFILEOPEN, PANEL_ACTIE_GENFILEOPEN2, PANEL_ACTIE_GENFILEBLOCK, PANEL_ACTIE_ATTENUATION,
    PANEL_ACTIE_IDEALCURRENT, PANEL_ACTIE_ATTENUATEDCURRENT};
const LightSourceControls kInitial{
    PANEL_SECONDWP_DARK, PANEL_SECONDWP_CUTOFF, PANEL_SECONDWP_CUTOFFSHORT, PANEL_SECONDWP_CUTOFFLONG,
    PANEL_SECONDWP_POWERSPECTRUM, PANEL_SECONDWP_POWERCUTOFF, PANEL_SECONDWP_POWERINCIDENT, PANEL_SECONDWP_ND,
    PANEL_SECONDWP_TRANSMISSION, PANEL_SECONDWP_SPECTRUMFILE, PANEL_SECONDWP_SPECTRUMOPEN,
    PANEL_SECONDWP_SPECTRUMOPEN2, PANEL_SECONDWP_SPECTRUMBLOCK, PANEL_SECONDWP_SPECTRUMBLOCK2,
    PANEL_SECONDWP_GENFROMFILE, PANEL_SECONDWP_GENERATIONFILE, PANEL_SECONDWP_GENFILEOPEN,
    PANEL_SECONDWP_GENFILEOPEN2, PANEL_SECONDWP_GENFILEBLOCK, PANEL_SECONDWP_ATTENUATION,
    PANEL_SECONDWP_IDEALCURRENT, PANEL_SECONDWP_ATTENUATEDCURRENT};

// What a panel handle selects: its controls, working point, light-source mode and generation record.
struct Selection {
    // Stays null for a panel that is neither of the two; callers test it before they use the other
    // pointers.
    const LightSourceControls* c = nullptr;
    WorkPoint* workPoint = nullptr;
    int* generationMode = nullptr;
    GenerationParameters* generation = nullptr;
    // Its negation is the `initial` flag that the callbacks hand to the functions taking one.
    bool action = false;
};

// The pointers refer to the global records, so a write through the selection changes the working
// point itself and not a copy.
Selection Select(int panel)
{
    if (panel == PanelHandle(PanelId::actie)) return {&kAction, &wp, &Generation_Mode, &generatieparameters, true};
    if (panel == PanelHandle(PanelId::secondwp))
        return {&kInitial, &secondwp, &secondGeneration_Mode, &secondgeneratieparameters, false};
    return {};
}

void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed); }

// A negative eventData2 carries the mode for CheckFiles: -3 gives 3, count only, and -1 gives 1. A
// user's event, zero or more, gives the interactive mode 1.
int CheckModeFromEventData(int eventData2) { return eventData2 < 0 ? -eventData2 : 1; }

// The check that every file the problem and both working points name exists (mode 1 interactive,
// 2 replace by fall-backs, 3 count only); 1 when all were found.
int CheckFiles(int mode) { return CanAllFilesBeFound(mode); }

}  // namespace

namespace {

// The panel of a record, and a record of a panel.
int PanelOfRecord(bool initial) { return initial ? PanelHandle(PanelId::secondwp) : PanelHandle(PanelId::actie); }
const LightSourceControls& ControlsOfRecord(bool initial) { return initial ? kInitial : kAction; }

// The controls a user types a working-point number into, with what each sets.
struct NumberControl {
    bool initial;
    int control;
    WorkPointField field;
};
// Drives both TakeNumberEntry and InstallWorkPointChecks: a number control without a row here gets
// no check from the one and is not stored by the other. Frequency and the resistances have rows
// for the action panel only.
constexpr NumberControl kNumberControls[] = {
    {false, PANEL_ACTIE_TEMPERATURE, WorkPointField::Temperature},
    {false, PANEL_ACTIE_VOLTAGE, WorkPointField::Voltage},
    {false, PANEL_ACTIE_NPOINTS_MIS, WorkPointField::Steps},
    {false, PANEL_ACTIE_FREQUENCY, WorkPointField::Frequency},
    {false, PANEL_ACTIE_RS, WorkPointField::SeriesResistance},
    {false, PANEL_ACTIE_RSH, WorkPointField::ShuntResistance},
    {false, PANEL_ACTIE_GSH, WorkPointField::ShuntConductance},
    {false, PANEL_ACTIE_CUTOFFSHORT, WorkPointField::CutoffShort},
    {false, PANEL_ACTIE_CUTOFFLONG, WorkPointField::CutoffLong},
    {false, PANEL_ACTIE_ND, WorkPointField::NeutralDensity},
    {false, PANEL_ACTIE_TRANSMISSION, WorkPointField::Transmission},
    {false, PANEL_ACTIE_ATTENUATION, WorkPointField::Attenuation},
    {true, PANEL_SECONDWP_TEMPERATURE, WorkPointField::Temperature},
    {true, PANEL_SECONDWP_VOLTAGE, WorkPointField::Voltage},
    {true, PANEL_SECONDWP_POINTS, WorkPointField::Steps},
    {true, PANEL_SECONDWP_CUTOFFSHORT, WorkPointField::CutoffShort},
    {true, PANEL_SECONDWP_CUTOFFLONG, WorkPointField::CutoffLong},
    {true, PANEL_SECONDWP_ND, WorkPointField::NeutralDensity},
    {true, PANEL_SECONDWP_TRANSMISSION, WorkPointField::Transmission},
    {true, PANEL_SECONDWP_ATTENUATION, WorkPointField::Attenuation},
};

// Panel and control must both match, because a control id alone does not tell which panel it is
// on. The handle is looked up at each call, since it is not known when the constexpr table is
// built.
const NumberControl* NumberControlOf(int panel, int control)
{
    for (const NumberControl& n : kNumberControls)
        if (PanelOfRecord(n.initial) == panel && n.control == control) return &n;
    return nullptr;
}

// A user's entry into a number control goes into the record; the check installed on the control
// has judged it already.
void TakeNumberEntry(int panel, int control)
{
    const NumberControl* n = NumberControlOf(panel, control);
    // A control without a row, such as a switch, leaves the record unchanged.
    if (!n) return;
    SetWorkPointValue(n->initial, n->field, CtrlReal(panel, control));
}

void ShowResistances()
{
    const int a = PanelHandle(PanelId::actie);
    SetCtrlVal(a, PANEL_ACTIE_SERIESON, wp.seriesResistanceOn);
    // The record holds resistance and conductance in square metres while the controls use square
    // centimetres, so these values go through WorkPointValue and are not copied from wp.
    SetCtrlVal(a, PANEL_ACTIE_RS, WorkPointValue(false, WorkPointField::SeriesResistance));
    SetCtrlVal(a, PANEL_ACTIE_SHUNTON, wp.shuntOn);
    SetCtrlVal(a, PANEL_ACTIE_GSH, WorkPointValue(false, WorkPointField::ShuntConductance));
    SetCtrlVal(a, PANEL_ACTIE_RSH, WorkPointValue(false, WorkPointField::ShuntResistance));
    DimResistanceBlocks();
}

}  // namespace

// Writes the record to its panel and calculates no spectrum, so the powers and the ideal current
// shown are the ones last stored. The light-source block is not dimmed here; that is left to
// DimLightSourceBlocks.
void ShowWorkPoint(bool initial)
{
    const WorkPoint& w = WorkPointRecord(initial);
    const int panel = PanelOfRecord(initial);
    const LightSourceControls& k = ControlsOfRecord(initial);
    SetCtrlVal(panel, initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE, w.temperature);
    // The stored voltage and the shown one differ by the factor WorkPointVoltageSign, so the
    // member itself must not be written to the control.
    SetCtrlVal(panel, initial ? PANEL_SECONDWP_VOLTAGE : PANEL_ACTIE_VOLTAGE,
               WorkPointValue(initial, WorkPointField::Voltage));
    SetCtrlVal(panel, initial ? PANEL_SECONDWP_POINTS : PANEL_ACTIE_NPOINTS_MIS, w.steps);
    if (!initial) SetCtrlVal(panel, PANEL_ACTIE_FREQUENCY, w.frequency);
    SetCtrlVal(panel, k.nd, w.neutralDensity);
    SetCtrlVal(panel, k.transmission, WorkPointValue(initial, WorkPointField::Transmission));
    SetCtrlVal(panel, k.dark, w.dark);
    SetCtrlVal(panel, k.cutoff, w.cutoffOn);
    SetCtrlVal(panel, k.shortCut, w.cutoffShort);
    SetCtrlVal(panel, k.longCut, w.cutoffLong);
    SetCtrlVal(panel, k.genFromFile, w.generationFromFile);
    SetCtrlVal(panel, k.attenuation, w.attenuation);
    SetCtrlVal(panel, k.powerSpectrum, w.lampPower);
    SetCtrlVal(panel, k.powerCutoff, w.powerAfterCutoff);
    SetCtrlVal(panel, k.powerIncident, w.powerInCell);
    SetCtrlVal(panel, k.idealCurrent, w.genFilePower);
    SetCtrlVal(panel, k.spectrumBox, w.spectrumFile);
    SetCtrlVal(panel, k.genBox, w.generationFile);
    if (!initial) {
        // The illuminated side and the resistances live on the action and cell panels only.
        SetCtrlVal(panel, PANEL_ACTIE_ILLUMINATIONSIDE, w.illuminatedFrom);
        SetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, w.illuminatedFrom);
        ShowResistances();
        ShowIVRun();
    }
}

void ShowCellReferences()
{
    const CellReferences& r = CellReferenceRecord();
    const int cell = PanelHandle(PanelId::cell);
    SetCtrlVal(cell, PANEL_CELL_VOLTAGEAPPLIEDTO, r.voltageAppliedTo);
    SetCtrlVal(cell, PANEL_CELL_REFERENCESYSTEM, r.cellReference);
    // The two controls and their surrounding block appear and vanish together; their values are
    // set even while they are hidden.
    for (int c : {PANEL_CELL_REFERENCESBLOCK, PANEL_CELL_VOLTAGEAPPLIEDTO, PANEL_CELL_REFERENCESYSTEM})
        SetCtrlAttribute(cell, c, CtrlAttr::Visible, r.shown);
}

void TakeWorkPointDefaults()
{
    // Must come before the voltages are read below, since each of them is multiplied by
    // WorkPointVoltageSign.
    ResetWorkPointVoltageSign();
    {
        const int cell = PanelHandle(PanelId::cell);
        CellReferences& r = CellReferenceRecord();
        // The visibility of this one control stands for all three that ShowCellReferences shows or
        // hides.
        GetCtrlAttribute(cell, PANEL_CELL_VOLTAGEAPPLIEDTO, CtrlAttr::Visible, &r.shown);
        r.voltageAppliedTo = CtrlInt(cell, PANEL_CELL_VOLTAGEAPPLIEDTO);
        r.cellReference = CtrlInt(cell, PANEL_CELL_REFERENCESYSTEM);
    }
    for (const bool initial : {false, true}) {
        WorkPoint& r = WorkPointRecord(initial);
        // What the panels do not hold starts as a new record has it; the file names stay.
        WorkPoint fresh;
        fresh.problemname = r.problemname;
        fresh.spectrumFile = r.spectrumFile;
        fresh.spectrumName = r.spectrumName;
        fresh.generationFile = r.generationFile;
        fresh.generationName = r.generationName;
        // Replacing the whole record also drops calculated values such as lampPower. A member
        // added to WorkPoint is reset here unless it is copied above or read from a control below.
        r = fresh;
        const int panel = PanelOfRecord(initial);
        const LightSourceControls& k = ControlsOfRecord(initial);
        r.temperature = CtrlReal(panel, initial ? PANEL_SECONDWP_TEMPERATURE : PANEL_ACTIE_TEMPERATURE);
        r.voltage = CtrlReal(panel, initial ? PANEL_SECONDWP_VOLTAGE : PANEL_ACTIE_VOLTAGE) * WorkPointVoltageSign();
        r.steps = CtrlInt(panel, initial ? PANEL_SECONDWP_POINTS : PANEL_ACTIE_NPOINTS_MIS);
        if (!initial) r.frequency = CtrlReal(panel, PANEL_ACTIE_FREQUENCY);
        r.neutralDensity = CtrlReal(panel, k.nd);
        r.dark = CtrlInt(panel, k.dark);
        r.cutoffOn = CtrlInt(panel, k.cutoff);
        r.cutoffShort = CtrlReal(panel, k.shortCut);
        r.cutoffLong = CtrlReal(panel, k.longCut);
        // Needs both wavelengths, so it follows the two reads above.
        OrderCutoffWavelengths(r, 1);
        r.generationFromFile = CtrlInt(panel, k.genFromFile);
        r.attenuation = CtrlReal(panel, k.attenuation);
    }
    const int a = PanelHandle(PanelId::actie);
    // These lines follow the loop because it replaces each record whole and would wipe them out.
    wp.illuminatedFrom = CtrlInt(a, PANEL_ACTIE_ILLUMINATIONSIDE);
    wp.seriesResistanceOn = CtrlInt(a, PANEL_ACTIE_SERIESON);
    // Per-area values change unit in opposite directions: 2 Ohm cm2 is stored as 2e-4 Ohm m2,
    // while a conductance of 1e-3 per cm2 is stored as 10 per m2. Only the shunt conductance is
    // read; the shunt resistance control is filled from the record by ShowResistances.
    wp.seriesResistance = CtrlReal(a, PANEL_ACTIE_RS) * kSquareCentimetreToSquareMetre;
    wp.shuntOn = CtrlInt(a, PANEL_ACTIE_SHUNTON);
    wp.shuntConductance = CtrlReal(a, PANEL_ACTIE_GSH) * kPerSquareCentimetreToPerSquareMetre;
    // The second panel has no control for the illuminated side, so its record takes the side of
    // the action panel.
    secondwp.illuminatedFrom = wp.illuminatedFrom;
}

int WorkPointChanged(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The record has to be updated first: the run direction and the arrow step below both follow
    // from the new value.
    TakeNumberEntry(panel, control);
    // The I-V sweep may begin at the working point: which way it runs can change with its voltage.
    if (panel == PanelHandle(PanelId::actie) && control == PANEL_ACTIE_VOLTAGE) ShowIVRun();
    // The arrow step follows the size of the frequency: 5000 gives a step of 1000, but 1000 gives
    // 100, because twice 1000 exceeds the value. A frequency that is not finite leaves the step as
    // it was.
    if (panel == PanelHandle(PanelId::actie) && control == PANEL_ACTIE_FREQUENCY && std::isfinite(wp.frequency))
        SetCtrlAttribute(panel, control, CtrlAttr::Increment, ArrowStepFor(wp.frequency));
    return 0;
}

void InstallWorkPointChecks()
{
    for (const NumberControl& n : kNumberControls) {
        const WorkPointField field = n.field;
        // The lambda keeps its own copy of the field because it is called long after the loop has
        // ended. TakeNumberEntry relies on these checks and does not judge the value again.
        SetUserNumberCheck(PanelOfRecord(n.initial), n.control,
                           [field](double v) { return WorkPointRefusal(field, v); });
    }
}

// Works from the record's dark and cutoffOn members, so these must be set before the call. g and s
// are Dimmed values, 1 meaning dimmed, for the G(x) file group and the spectrum group. With mode 0
// and the light on, g is 1 and s is 0; with mode 1 they change places; in the dark both become 1.
// The dark switch itself is never dimmed here, so the light can be put on again.
void DimLightSourceBlocks(int generationMode, int panel)
{
    Selection sel = Select(panel);
    if (!sel.c) return;
    const LightSourceControls& c = *sel.c;
    const bool lit = sel.workPoint->dark != 1;
    const int cutoff = sel.workPoint->cutoffOn;
    int g = generationMode == 0 ? 1 : 0;
    int s = 1 - g;
    // Done before the dark case sets g to 1, so in file mode the G(x) file can still be chosen in
    // the dark.
    for (int id : {c.genBlock, c.genOpen1, c.genOpen2, c.genBox}) Dim(panel, id, g);
    if (lit) {
        // The attenuation is a percentage: an ideal current of 20 with an attenuation of 50 shows
        // 0.01 * 20 * 50 = 10.
        SetCtrlVal(panel, c.attenuatedCurrent, 0.01 * sel.workPoint->genFilePower * sel.workPoint->attenuation);
        if (sel.action) SetCtrlAttribute(panel, PANEL_ACTIE_STOPAFTERVOC, CtrlAttr::Visible, 1);
    } else {
        SetCtrlVal(panel, c.attenuatedCurrent, 0.0);
        // In the dark the switch is not offered; what it holds is kept (a script or a settings file may
        // have set it) and does nothing until the light is on.
        if (sel.action) SetCtrlAttribute(panel, PANEL_ACTIE_STOPAFTERVOC, CtrlAttr::Visible, 0);
        g = 1;
        s = 1;
    }
    for (int id : {c.attenuation, c.idealCurrent, c.attenuatedCurrent}) Dim(panel, id, g);
    Dim(panel, c.spectrumBlock1, s);
    Dim(panel, c.spectrumBlock2, s);
    Dim(panel, c.spectrumOpen2, s);
    if (sel.action) Dim(panel, PANEL_ACTIE_ILLUMINATIONSIDE, s);
    for (int id : {c.spectrumBox, c.spectrumOpen1, c.nd, c.transmission, c.powerSpectrum, c.powerIncident,
                   c.cutoff})
        Dim(panel, id, s);
    // The cut-off wavelengths and the power after cut-off need three things at once: spectrum
    // mode, light on and the cut-off switch on. This changes s for the last group only, so it has
    // to stay after the other uses of s.
    if (cutoff != 1 || !lit) s = 1;
    for (int id : {c.shortCut, c.longCut, c.powerCutoff}) Dim(panel, id, s);
}

// Takes its input from the record and only writes to the controls, so callers must store a user's
// entry first. darkChanged asks for the whole light-source block to be dimmed anew; without it
// only the cut-off and power controls below are brought up to date.
void RefreshWorkPointSpectrum(bool initial, bool darkChanged, int orderMode, int checkMode)
{
    const int panel = PanelOfRecord(initial);
    const Selection sel = Select(panel);
    if (!sel.c) return;
    const LightSourceControls& c = *sel.c;
    WorkPoint& w = *sel.workPoint;
    SetCtrlVal(panel, c.dark, w.dark);
    SetCtrlVal(panel, c.cutoff, w.cutoffOn);
    // Going dark puts the stop after Voc off, as the switch goes out of sight.
    if (darkChanged && sel.action && w.dark == 1) {
        SweepRecord().stopAfterVoc = 0;
        SetCtrlVal(panel, PANEL_ACTIE_STOPAFTERVOC, 0);
    }
    if (darkChanged) DimLightSourceBlocks(*sel.generationMode, panel);
    // Comes before the two wavelengths are shown and before the spectrum is calculated, so that
    // the panel and the calculation use the same ordered pair.
    OrderCutoffWavelengths(w, orderMode);
    SetCtrlVal(panel, c.shortCut, w.cutoffShort);
    SetCtrlVal(panel, c.longCut, w.cutoffLong);
    // Only for spectrum mode: with a G(x) file these controls stay dimmed as DimLightSourceBlocks
    // left them.
    if (*sel.generationMode == 0) {
        const int cutDim = (w.dark == 1 || w.cutoffOn != 1) ? 1 : 0;
        for (int id : {c.shortCut, c.longCut, c.powerCutoff}) Dim(panel, id, cutDim);
        const int darkDim = w.dark == 1 ? 1 : 0;
        for (int id : {c.powerSpectrum, c.powerIncident, c.spectrumBox}) Dim(panel, id, darkDim);
    }
    if (w.generationFromFile == 0) {
        AllFilesFound = CheckFiles(checkMode);
        // The check covers the files of the problem and of both working points, so a file missing
        // elsewhere also holds back this spectrum. The powers shown then stay as they were.
        if (AllFilesFound) {
            GenerationParameters& gp = *sel.generation;
            const int n = bepaal_spectrum(w, gp.wavelengths, gp.power);
            // A count of zero or less keeps the earlier number of wavelengths; the powers in the
            // record are shown in either case.
            if (n > 0) gp.numberOfWavelengths = n;
            SetCtrlVal(panel, c.powerSpectrum, w.lampPower);
            SetCtrlVal(panel, c.powerCutoff, w.powerAfterCutoff);
            SetCtrlVal(panel, c.powerIncident, w.powerInCell);
        }
    }
}

int DimCutoffWavelength(int panel, int control, int event, void*, int eventData1, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const LightSourceControls& c = *sel.c;
    // A user's switch or wavelength goes into the record; an explicit call refreshes from the record.
    if (eventData2 >= 0) {
        WorkPoint& w = *sel.workPoint;
        // Both switches and both wavelengths are read whichever control was changed, so the record
        // agrees with the whole block before the refresh.
        w.dark = CtrlInt(panel, c.dark);
        w.cutoffOn = CtrlInt(panel, c.cutoff);
        TakeNumberEntry(panel, c.shortCut);
        TakeNumberEntry(panel, c.longCut);
    }
    // eventData1 is handed on as the order mode for the cut-off wavelengths. Code that wants the
    // whole block dimmed anew passes the dark switch as the control, even when that switch did not
    // change.
    RefreshWorkPointSpectrum(!sel.action, control == c.dark, eventData1, CheckModeFromEventData(eventData2));
    return 0;
}

void ShowNeutralDensity(bool initial, bool transmissionTyped)
{
    const int panel = PanelOfRecord(initial);
    const LightSourceControls& c = ControlsOfRecord(initial);
    const WorkPoint& w = WorkPointRecord(initial);
    // Shown as the record holds it, with no new spectrum calculation, so the new density or
    // transmission must be in the record before this call.
    SetCtrlVal(panel, c.powerIncident, w.powerInCell);
    // The value the user typed stays as typed; the other one follows.
    if (transmissionTyped) SetCtrlVal(panel, c.nd, w.neutralDensity);
    else SetCtrlVal(panel, c.transmission, WorkPointValue(initial, WorkPointField::Transmission));
}

int UpdateIllumination(int panel, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    const LightSourceControls& c = *sel.c;
    if (control != c.transmission && control != c.nd) return 0;
    if (eventData2 >= 0) TakeNumberEntry(panel, control);
    ShowNeutralDensity(!sel.action, control == c.transmission);
    return 0;
}

// Ignores its panel and control arguments and works on the action panel only. Unlike
// UpdateIllumination it does not show the power in the cell again.
int UpdateTransmission(int, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    if (eventData2 >= 0) TakeNumberEntry(PanelHandle(PanelId::actie), PANEL_ACTIE_ND);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_TRANSMISSION, WorkPointValue(false, WorkPointField::Transmission));
    return 0;
}

// Integrates the generation over position, stores the resulting current in the working point and
// returns the integral itself, not the current. A panel without a light-source block gives -1 and
// changes nothing. A file that cannot be read, or one with fewer than two points, gives 0, and
// that 0 is stored and shown as the ideal current.
double CalculateIdealCurrentFromGenerationFile(int panel, WorkPoint* workPoint)
{
    Selection sel = Select(panel);
    if (!sel.c) return -1.0;
    WorkPoint& w = workPoint ? *workPoint : *sel.workPoint;
    std::vector<double> x, g;
    int n = 0;
    if (GetGenerationFromFile(w, x, g, n) != 0) n = 0;
    // Keeps the index within both arrays, whatever count the reader reported.
    n = std::min<int>(n, static_cast<int>(std::min(x.size(), g.size())));
    // Read from the control and not from w, so the control must show the attenuation the reader
    // applied to the values. An attenuation of 25 gives a restore factor of 4; at 0 nothing can be
    // restored and the factor is 1.
    const double a = CtrlReal(panel, sel.c->attenuation);
    // The file's own values: the reader applied the attenuation, which never changes the ideal current.
    const double restore = a > 0.0 ? 100.0 / a : 1.0;
    // Trapezoid weights over the file's positions; a single point has no width and adds nothing.
    double sum = 0.0;
    if (n >= 2) {
        // Each point stands for half the distance to each of its neighbours: positions 0, 1 and 3
        // get weights 0.5, 1.5 and 1, which add up to the full width of 3.
        for (int i = 0; i < n; ++i) {
            double weight = 0.0;
            if (i == 0)
                weight = (x[1] - x[0]) / 2.0;
            else if (i == n - 1)
                weight = (x[n - 1] - x[n - 2]) / 2.0;
            else
                weight = (x[i + 1] - x[i - 1]) / 2.0;
            sum += weight * g[i] * restore;
        }
    }
    // An integral of 1e21 per m2 and second, times the elementary charge, is about 160 A/m2, which
    // is 16 mA/cm2.
    const double j = kElementaryCharge * kAmperePerSquareMetreToMilliamperePerSquareCentimetre * sum;
    w.genFilePower = j;
    SetCtrlVal(panel, sel.c->idealCurrent, j);
    SetCtrlVal(panel, sel.c->attenuatedCurrent, 0.01 * a * j);
    return sum;
}

void TakeUsedIdealCurrent(double attenuatedIdealCurrent)
{
    // Only a lit working point with generation from file has such a current. The negated
    // comparison also turns away an attenuation that is not a number, and at 0 the current before
    // attenuation cannot be worked back.
    if (wp.generationFromFile != 1 || wp.dark == 1 || !(wp.attenuation > 0.0)) return;
    // The record keeps the current before attenuation, so the value received is converted back
    // before it is stored; the second control shows it as received.
    wp.genFilePower = FileIdealLightCurrent(attenuatedIdealCurrent, wp.attenuation);
    const int panel = PanelHandle(PanelId::actie);
    SetCtrlVal(panel, PANEL_ACTIE_IDEALCURRENT, wp.genFilePower);
    SetCtrlVal(panel, PANEL_ACTIE_ATTENUATEDCURRENT, attenuatedIdealCurrent);
}

int UpdateAttenuation(int panel, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    if (eventData2 >= 0 && control == sel.c->attenuation) TakeNumberEntry(panel, control);
    const WorkPoint& w = *sel.workPoint;
    // The attenuation scales only the current shown here. The stored ideal current does not depend
    // on it, so the generation file need not be read again.
    SetCtrlVal(panel, sel.c->attenuatedCurrent, w.dark == 1 ? 0.0 : 0.01 * w.genFilePower * w.attenuation);
    return 0;
}

void DimResistanceBlocks()
{
    const int a = PanelHandle(PanelId::actie);
    const int series = wp.seriesResistanceOn, shunt = wp.shuntOn;
    Dim(a, PANEL_ACTIE_RS, series == 1 ? 0 : 1);
    for (int id : {PANEL_ACTIE_RSH, PANEL_ACTIE_GSH, PANEL_ACTIE_SHUNTBLOCK}) Dim(a, id, shunt == 1 ? 0 : 1);
    // The shared block stays enabled as long as either resistance is on.
    Dim(a, PANEL_ACTIE_RESISTANCEBLOCK, (series == 1 || shunt == 1) ? 0 : 1);
}

int DimSeriesresistance(int, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    const int a = PanelHandle(PanelId::actie);
    // Both switches are read whichever one was changed, as the shared block depends on the two
    // together.
    if (eventData2 >= 0) {
        wp.seriesResistanceOn = CtrlInt(a, PANEL_ACTIE_SERIESON);
        wp.shuntOn = CtrlInt(a, PANEL_ACTIE_SHUNTON);
    }
    DimResistanceBlocks();
    return 0;
}

int Rsh_Gsh(int, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    const int a = PanelHandle(PanelId::actie);
    if (eventData2 >= 0 && (control == PANEL_ACTIE_RSH || control == PANEL_ACTIE_GSH)) {
        // The value typed stays as typed (a resistance below 1e-6 Ohm cm2 is taken as 1e-6); the
        // other follows.
        double r = 0.0, g = 0.0;
        if (control == PANEL_ACTIE_RSH) {
            // The lower limit keeps the division below away from zero. The record gets the limited
            // value, not the typed one.
            r = std::max(CtrlReal(a, PANEL_ACTIE_RSH), 1e-6);
            SetWorkPointValue(false, WorkPointField::ShuntResistance, r);
            // The exact comparison works because std::max returns the limit itself when it
            // applies. For other entries the reciprocal is taken: 500 gives 0.002.
            g = r == 1e-6 ? 1e6 : 1.0 / r;
        } else {
            g = CtrlReal(a, PANEL_ACTIE_GSH);
            SetWorkPointValue(false, WorkPointField::ShuntConductance, g);
            // A conductance of 0 means no shunt, and the resistance is shown as 1e30 so that it
            // stays finite.
            r = g < 1e-30 ? 1e30 : 1.0 / g;
        }
        SetCtrlVal(a, PANEL_ACTIE_RSH, r);
        SetCtrlVal(a, PANEL_ACTIE_GSH, g);
        return 0;
    }
    // An explicit call, or one for another control, shows both values again from the record.
    SetCtrlVal(a, PANEL_ACTIE_GSH, WorkPointValue(false, WorkPointField::ShuntConductance));
    SetCtrlVal(a, PANEL_ACTIE_RSH, WorkPointValue(false, WorkPointField::ShuntResistance));
    return 0;
}

int SetSpectrumPath(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    Selection sel = Select(panel);
    if (!sel.c || (control != sel.c->spectrumOpen1 && control != sel.c->spectrumOpen2)) return 0;
    int dimmed = 0;
    // A dimmed box means the light is off or the generation comes from a file, so a click on
    // either opener is ignored.
    GetCtrlAttribute(panel, sel.c->spectrumBox, CtrlAttr::Dimmed, &dimmed);
    if (dimmed) return 0;
    std::string kept;
    GetCtrlVal(panel, sel.c->spectrumBox, &kept);
    std::string path;
    const int r = FileSelectPopup(MakePathname(GetProjectDir(), "spectrum"), "*.spe", "", "Select a Spectrum File",
                                  VAL_OK_DONE_BUTTON, 0, 0, 1, 0, &path);
    if (r == VAL_EXISTING_FILE_SELECTED) {
        sel.workPoint->spectrumFile = path;
        sel.workPoint->spectrumName = SplitPath(path).name;
        SetCtrlVal(panel, sel.c->spectrumBox, path);
        // The path is already in the record, from which the spectrum is calculated. Passing the
        // dark switch dims the block anew, 1 is the order mode, and -3 keeps the controls unread
        // and makes the file check count only.
        DimCutoffWavelength(panel, sel.c->dark, EVENT_COMMIT, nullptr, 1, -3);
    } else {
        SetCtrlVal(panel, sel.c->spectrumBox, kept);
    }
    return 0;
}

int SetGenerationPath(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    Selection sel = Select(panel);
    if (!sel.c || (control != sel.c->genOpen1 && control != sel.c->genOpen2)) return 0;
    std::string path;
    const int r = FileSelectPopup(MakePathname(GetProjectDir(), "generation"), "*.gen", "",
                                  "Select a generation file with G(x) data", VAL_OK_DONE_BUTTON, 0, 1, 1, 0, &path);
    // A cancelled dialog leaves the record and the box unchanged and returns -1, where the other
    // ways out return 0.
    if (r != VAL_EXISTING_FILE_SELECTED) return -1;
    sel.workPoint->generationFile = path;
    sel.workPoint->generationName = SplitPath(path).name;
    SetCtrlVal(panel, sel.c->genBox, path);
    sel.workPoint->generationFromFile = 1;
    // Reads the file named in the record, so the path has to be stored before this call.
    CalculateIdealCurrentFromGenerationFile(panel, sel.workPoint);
    // The file that was missing is there now: the calculation may run again.
    AllFilesFound = CheckFiles(CHECKFILES_COUNT_ONLY);
    return 0;
}

namespace {
// Until the user has chosen a G(x) file the working point names only the pattern the file dialog offers
// ("generation/*.gen"), or nothing.
bool GenerationFileChosen(const WorkPoint& point)
{
    return !point.generationFile.empty() && point.generationFile.find('*') == std::string::npos;
}
}  // namespace

int DimGenerationFile(int panel, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    Selection sel = Select(panel);
    if (!sel.c) return 0;
    if (eventData2 >= 0) sel.workPoint->generationFromFile = CtrlInt(panel, sel.c->genFromFile);
    ApplyGenerationFromFile(!sel.action, CheckModeFromEventData(eventData2));
    return 0;
}

// Treats generationFromFile in the record as a request and writes back what came of it: when the
// user declines to give up IPV it returns to 0. The generation mode, the switch on the panel and
// the dimming are set to match in each branch.
void ApplyGenerationFromFile(bool initial, int checkMode)
{
    const int panel = PanelOfRecord(initial);
    Selection sel = Select(panel);
    if (!sel.c) return;
    const int on = sel.workPoint->generationFromFile;
    SetCtrlVal(panel, sel.c->genFromFile, on);
    if (on == 0) {
        *sel.generationMode = 0;
        DimLightSourceBlocks(0, panel);
        AllFilesFound = CheckFiles(checkMode);
        return;
    }
    if (IPV_Mode == 1) {
        const char* title = "Warning: IPV and generation-input file cannot be active together";
        int yes = 1;
        // A question is put only when ErrorMessageMode is 0. Otherwise yes keeps its starting
        // value of 1, so the request is granted and the user is merely notified.
        if (ErrorMessageMode == 0) {
            yes = ConfirmPopup(title, "You intend to enter 'Generation from file'\nWhen doing so, the IPV properties "
                                      "of your present problem will be switched of.\nDo you want to set 'Generation "
                                      "from file'?");
        } else {
            VORNANotice(title,
                        "'Generation from file' was set, the IPV properties of the present problem are switched off");
        }
        if (yes == 1) {
            *sel.generationMode = 1;
            // Generation from file and IPV exclude each other, so the mode flag and the optical
            // capture in the cell parameters go off together.
            IPV_Mode = 0;
            SwitchOffOpticalCapture(parameterset1.cellParas);
            DimLightSourceBlocks(1, panel);
        } else {
            *sel.generationMode = 0;
            // The switch was shown as on at the start of this function, so a refusal has to set it
            // back.
            SetCtrlVal(panel, sel.c->genFromFile, 0);
            DimLightSourceBlocks(0, panel);
        }
    } else {
        *sel.generationMode = 1;
        IPV_Mode = 0;
        SwitchOffOpticalCapture(parameterset1.cellParas);
        DimLightSourceBlocks(1, panel);
    }
    sel.workPoint->generationFromFile = *sel.generationMode;
    if (*sel.generationMode == 1) {
        // Ticked by the user before any G(x) file was chosen: the file is chosen next with the opener the
        // switch has just enabled, so the check only counts the missing file (the calculation stays dimmed
        // until there is one) rather than listing it as lost.
        const bool choosing = checkMode == CHECKFILES_INTERACTIVE && !GenerationFileChosen(*sel.workPoint);
        AllFilesFound = CheckFiles(choosing ? CHECKFILES_COUNT_ONLY : checkMode);
    }
}

int GoToWP2Panel(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Brings the panel into line with its record before it is shown. The negative last argument
    // keeps the controls unread and asks for the interactive file check.
    DimCutoffWavelength(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_DARK, EVENT_COMMIT, nullptr, 1, -1);
    InstallPopup(PanelHandle(PanelId::secondwp));
    // Holds the caller until the close button is committed; other events do not end the loop.
    for (;;) {
        int p = 0, c = 0;
        const int e = GetUserEvent(1, &p, &c);
        if (e < 0) break;   // nothing can answer the popup (headless): close it
        if (e == EVENT_COMMIT && p == PanelHandle(PanelId::secondwp) && c == PANEL_SECONDWP_CLOSE) break;
    }
    RemovePopup(PanelHandle(PanelId::secondwp));
    return 0;
}

int GenerationOK(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Hides the panel the event came from, whichever that is, and returns to the action panel. No
    // value is stored here.
    HidePanel(panel);
    DisplayPanel(PanelHandle(PanelId::actie));
    return 0;
}
