// The action-list file (".act") and the initial-state working-point file (".wp2"): the working
// points, the pause switch and the four sweeps of the action panel and the initial-state panel,
// one "key : value unit" line each. A working-point line is written from and read into its working
// point's record (judged by its quantity's range), a sweep line from and into the sweep record (judged
// by the sweep's ranges); the file names from and into their controls.
#include <cmath>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/panels.h"
#include "app/sweepcounts.h"
#include "app/workpoint_panels.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/workpoint.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/lifecycle.h"
#include "problemfile/linereader.h"
#include "problemfile/scan.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/globals.h"
#include "panel_ids.h"

using namespace script_detail;

// The generation mode of the initial-state working point (a global of the application).
extern int secondGeneration_Mode;

namespace {

enum class Form { Fixed, Exponent, Integer, Whole, Name };
enum class Refresh { None, Callback, GenFromFile, Spectrum, GenFile };

struct KeyRow {
    const char* key;
    Form form;
    int width;
    int precision;
    const char* unit;
    bool initial;   // on the initial-state panel
    int control;
    Refresh refresh;
    bool written;   // rows that are only read carry false
};

// The fifty lines in the order they are written; the five resistance keys are only read.
const std::vector<KeyRow>& ActionRows()
{
    static const std::vector<KeyRow> rows = {
        {"Temperature :", Form::Fixed, 8, 2, "K", false, PANEL_ACTIE_TEMPERATURE, Refresh::None, true},
        {"Voltage :", Form::Fixed, 10, 4, "V", false, PANEL_ACTIE_VOLTAGE, Refresh::None, true},
        {"Frequency :", Form::Exponent, 12, 4, "Hz", false, PANEL_ACTIE_FREQUENCY, Refresh::Callback, true},
        {"Number of points :", Form::Integer, 3, 0, "", false, PANEL_ACTIE_NPOINTS_MIS, Refresh::None, true},
        {"dark :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_DARK, Refresh::None, true},
        {"generation from file :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_GENFROMFILE, Refresh::GenFromFile, true},
        {"spectrum file :", Form::Name, 0, 0, "", false, PANEL_ACTIE_SPECTRUMFILE, Refresh::Spectrum, true},
        {"spectrum cut off :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_CUTOFF, Refresh::None, true},
        {"short wavelength cut off :", Form::Fixed, 8, 2, "nm", false, PANEL_ACTIE_CUTOFFSHORT, Refresh::None, true},
        {"long wavelength cut off :", Form::Fixed, 8, 2, "nm", false, PANEL_ACTIE_CUTOFFLONG, Refresh::None, true},
        {"neutral density :", Form::Fixed, 10, 4, "", false, PANEL_ACTIE_ND, Refresh::Callback, true},
        {"transmission :", Form::Fixed, 10, 4, "%", false, PANEL_ACTIE_TRANSMISSION, Refresh::Callback, true},
        {"generation file :", Form::Name, 0, 0, "", false, PANEL_ACTIE_GENERATIONFILE, Refresh::GenFile, true},
        {"attenuation :", Form::Fixed, 10, 4, "%", false, PANEL_ACTIE_ATTENUATION, Refresh::Callback, true},
        {"Secondworkpoint Temperature :", Form::Fixed, 8, 2, "K", true, PANEL_SECONDWP_TEMPERATURE, Refresh::None,
         true},
        {"Secondworkpoint Voltage :", Form::Fixed, 10, 4, "V", true, PANEL_SECONDWP_VOLTAGE, Refresh::None, true},
        {"Secondworkpoint Number of points :", Form::Integer, 3, 0, "", true, PANEL_SECONDWP_POINTS, Refresh::None,
         true},
        {"Secondworkpoint dark :", Form::Integer, 2, 0, "", true, PANEL_SECONDWP_DARK, Refresh::None, true},
        {"Secondworkpoint generation from file :", Form::Integer, 2, 0, "", true, PANEL_SECONDWP_GENFROMFILE,
         Refresh::GenFromFile, true},
        {"Secondworkpoint spectrum file :", Form::Name, 0, 0, "", true, PANEL_SECONDWP_SPECTRUMFILE, Refresh::Spectrum,
         true},
        {"Secondworkpoint spectrum cut off :", Form::Integer, 2, 0, "", true, PANEL_SECONDWP_CUTOFF, Refresh::None,
         true},
        {"Secondworkpoint short wavelength cut off :", Form::Fixed, 8, 2, "nm", true, PANEL_SECONDWP_CUTOFFSHORT,
         Refresh::None, true},
        {"Secondworkpoint long wavelength cut off :", Form::Fixed, 8, 2, "nm", true, PANEL_SECONDWP_CUTOFFLONG,
         Refresh::None, true},
        {"Secondworkpoint neutral density :", Form::Fixed, 10, 4, "", true, PANEL_SECONDWP_ND, Refresh::Callback, true},
        {"Secondworkpoint transmission :", Form::Fixed, 10, 4, "%", true, PANEL_SECONDWP_TRANSMISSION,
         Refresh::Callback, true},
        {"Secondworkpoint generation file :", Form::Name, 0, 0, "", true, PANEL_SECONDWP_GENERATIONFILE,
         Refresh::GenFile, true},
        {"Secondworkpoint attenuation :", Form::Fixed, 10, 4, "%", true, PANEL_SECONDWP_ATTENUATION, Refresh::Callback,
         true},
        {"Rs present :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_SERIESON, Refresh::None, false},
        {"Rs :", Form::Fixed, 10, 4, "", false, PANEL_ACTIE_RS, Refresh::None, false},
        {"Rsh present :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_SHUNTON, Refresh::None, false},
        {"Rsh :", Form::Fixed, 10, 4, "", false, PANEL_ACTIE_RSH, Refresh::Callback, false},
        {"Gsh :", Form::Fixed, 10, 4, "", false, PANEL_ACTIE_GSH, Refresh::Callback, false},
        {"pause :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_PAUSE, Refresh::None, true},
        {"IV_startV :", Form::Fixed, 10, 4, "V", false, PANEL_ACTIE_IV_START, Refresh::None, true},
        {"IV_stopV :", Form::Fixed, 10, 4, "V", false, PANEL_ACTIE_IV_STOP, Refresh::None, true},
        {"IV_points :", Form::Integer, 3, 0, "", false, PANEL_ACTIE_NPOINTS_IV, Refresh::Callback, true},
        {"IV_increment :", Form::Fixed, 12, 6, "V", false, PANEL_ACTIE_IV_STEP, Refresh::Callback, true},
        {"IV_calculate :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_IV_ON, Refresh::None, true},
        {"stop after Voc :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_STOPAFTERVOC, Refresh::None, true},
        {"CV_startV :", Form::Fixed, 10, 4, "V", false, PANEL_ACTIE_CV_START, Refresh::None, true},
        {"CV_stopV :", Form::Fixed, 10, 4, "V", false, PANEL_ACTIE_CV_STOP, Refresh::None, true},
        {"CV_points :", Form::Integer, 3, 0, "", false, PANEL_ACTIE_NPOINTS_CV, Refresh::Callback, true},
        {"CV_increment :", Form::Fixed, 12, 6, "V", false, PANEL_ACTIE_CV_STEP, Refresh::Callback, true},
        {"CV_calculate :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_CV_ON, Refresh::None, true},
        {"MIS CV_calculate :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_MIS_ON, Refresh::None, true},
        {"Cf_startf :", Form::Exponent, 12, 3, "Hz", false, PANEL_ACTIE_CF_START, Refresh::None, true},
        {"Cf_stopf :", Form::Exponent, 12, 3, "Hz", false, PANEL_ACTIE_CF_STOP, Refresh::None, true},
        {"Cf_total points :", Form::Integer, 3, 0, "", false, PANEL_ACTIE_NPOINTS_CF, Refresh::Callback, true},
        {"Cf_points per decade :", Form::Whole, 3, 0, "", false, PANEL_ACTIE_CF_PERDECADE, Refresh::Callback, true},
        {"Cf_calculate :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_CF_ON, Refresh::None, true},
        {"QE_startlambda :", Form::Fixed, 8, 2, "nm", false, PANEL_ACTIE_QE_START, Refresh::None, true},
        {"QE_stoplambda :", Form::Fixed, 8, 2, "nm", false, PANEL_ACTIE_QE_STOP, Refresh::None, true},
        {"QE_points :", Form::Integer, 3, 0, "", false, PANEL_ACTIE_NPOINTS_QE, Refresh::Callback, true},
        {"QE_increment :", Form::Fixed, 8, 2, "nm", false, PANEL_ACTIE_QE_STEP, Refresh::Callback, true},
        {"QE_calculate :", Form::Integer, 2, 0, "", false, PANEL_ACTIE_QE_ON, Refresh::None, true},
    };
    return rows;
}

int PanelOf(const KeyRow& r) { return r.initial ? PanelHandle(PanelId::secondwp) : PanelHandle(PanelId::actie); }
double ReadNumber(int panel, int control);

// The working-point number a row holds: the row reads and writes its working point's record, not the
// control that shows it. Nothing for the file names, the pause switch and the sweeps.
std::optional<WorkPointField> FieldOf(const KeyRow& r)
{
    using F = WorkPointField;
    struct Entry {
        int action, initial;
        F field;
    };
    static const Entry entries[] = {
        {PANEL_ACTIE_TEMPERATURE, PANEL_SECONDWP_TEMPERATURE, F::Temperature},
        {PANEL_ACTIE_VOLTAGE, PANEL_SECONDWP_VOLTAGE, F::Voltage},
        {PANEL_ACTIE_FREQUENCY, -1, F::Frequency},
        {PANEL_ACTIE_NPOINTS_MIS, PANEL_SECONDWP_POINTS, F::Steps},
        {PANEL_ACTIE_DARK, PANEL_SECONDWP_DARK, F::Dark},
        {PANEL_ACTIE_CUTOFF, PANEL_SECONDWP_CUTOFF, F::CutoffOn},
        {PANEL_ACTIE_CUTOFFSHORT, PANEL_SECONDWP_CUTOFFSHORT, F::CutoffShort},
        {PANEL_ACTIE_CUTOFFLONG, PANEL_SECONDWP_CUTOFFLONG, F::CutoffLong},
        {PANEL_ACTIE_ND, PANEL_SECONDWP_ND, F::NeutralDensity},
        {PANEL_ACTIE_TRANSMISSION, PANEL_SECONDWP_TRANSMISSION, F::Transmission},
        {PANEL_ACTIE_ATTENUATION, PANEL_SECONDWP_ATTENUATION, F::Attenuation},
        {PANEL_ACTIE_GENFROMFILE, PANEL_SECONDWP_GENFROMFILE, F::GenerationFromFile},
        {PANEL_ACTIE_SERIESON, -1, F::SeriesOn},
        {PANEL_ACTIE_RS, -1, F::SeriesResistance},
        {PANEL_ACTIE_SHUNTON, -1, F::ShuntOn},
        {PANEL_ACTIE_RSH, -1, F::ShuntResistance},
        {PANEL_ACTIE_GSH, -1, F::ShuntConductance},
    };
    for (const Entry& e : entries)
        if ((r.initial ? e.initial : e.action) == r.control) return e.field;
    return std::nullopt;
}

// The sweep value a row holds: the row reads and writes the sweep record.
std::optional<SweepPlace> SweepPlaceOf(const KeyRow& r)
{
    if (r.initial) return std::nullopt;
    return SweepPlaceOfControl(r.control);
}

// The record's switches a row holds: the MIS C-V measurement, "stop after Voc" and the pause.
std::optional<SweepSwitch> SweepSwitchOf(const KeyRow& r)
{
    if (r.initial) return std::nullopt;
    if (r.control == PANEL_ACTIE_MIS_ON) return SweepSwitch::MIS;
    if (r.control == PANEL_ACTIE_STOPAFTERVOC) return SweepSwitch::StopAfterVoc;
    if (r.control == PANEL_ACTIE_PAUSE) return SweepSwitch::Pause;
    return std::nullopt;
}

int SwitchValue(SweepSwitch which)
{
    const SweepSettings& s = SweepRecord();
    return which == SweepSwitch::MIS ? s.misOn : which == SweepSwitch::StopAfterVoc ? s.stopAfterVoc : s.pause;
}

// A row whose number only shows another row's in other terms: the transmission shows the neutral
// density, a sweep's step shows what its points make. Written in the row's own digits; the reader
// takes the other row where the two agree to those digits.
bool ShowsAnotherRow(const KeyRow& r)
{
    if (const auto place = SweepPlaceOf(r)) return place->field == SweepField::Step;
    const auto field = FieldOf(r);
    return field && *field == WorkPointField::Transmission;
}

double RowNumber(const KeyRow& r)
{
    if (const auto place = SweepPlaceOf(r)) {
        // The step the calculation's points make, whatever step was entered last.
        if (place->field == SweepField::Step) return SweepStepOfPoints(place->sweep) + 0.0;
        return SweepValue(place->sweep, place->field) + 0.0;
    }
    if (const auto which = SweepSwitchOf(r)) return SwitchValue(*which);
    // A negative zero (as -log10(1) gives) is written as 0.
    if (const auto field = FieldOf(r)) return WorkPointValue(r.initial, *field) + 0.0;
    return ReadNumber(PanelOf(r), r.control);
}

double ReadNumber(int panel, int control)
{
    double d = 0.0;
    // A negative zero (as -log10(1) gives) is written as 0.
    if (GetCtrlVal(panel, control, &d) >= 0) return d + 0.0;
    int i = 0;
    if (GetCtrlVal(panel, control, &i) >= 0) return i;
    return 0.0;
}

void WriteNumber(int panel, int control, double v)
{
    if (SetCtrlVal(panel, control, v) == UIE_WrongDataType)
        SetCtrlVal(panel, control, static_cast<int>(std::lround(v)));
}

void WriteInteger(int panel, int control, int v)
{
    if (SetCtrlVal(panel, control, v) == UIE_WrongDataType) SetCtrlVal(panel, control, static_cast<double>(v));
}

std::string KeyLine(const KeyRow& r)
{
    std::string value;
    switch (r.form) {
    // A setting of its own is written with the digits it takes to read back as it is (4e-5 V is no
    // 0.0000 V); a row that shows another in its own digits as the form has it.
    case Form::Fixed:
        value = ShowsAnotherRow(r) ? Fmt("%f[w*p*]", r.width, r.precision, RowNumber(r))
                                   : FmtRealThatReadsBack(RowNumber(r), r.width, r.precision);
        break;
    case Form::Exponent: value = FmtRealThatReadsBack(RowNumber(r), r.width, r.precision, true); break;
    case Form::Integer: value = Fmt("%i[w*]", r.width, static_cast<int>(std::lround(RowNumber(r)))); break;
    case Form::Whole: value = Fmt("%i[w*]", r.width, static_cast<int>(std::lround(RowNumber(r)))); break;
    case Form::Name: {
        // The working point's file, which its box only shows.
        const WorkPoint& point = r.initial ? secondwp : wp;
        const bool spectrum = r.refresh == Refresh::Spectrum;
        std::string name;
        CheckVORNAPaths(nullptr, &name, spectrum ? point.spectrumFile : point.generationFile,
                        spectrum ? FILEKIND_SPECTRUM : FILEKIND_GENERATION);
        return std::string(r.key) + name;
    }
    }
    std::string line = std::string(r.key) + " " + value;
    if (r.unit[0]) line += std::string(" ") + r.unit;
    return line;
}

// The number a line gives for its row, read as a whole number where the row takes one.
double RowValue(const KeyRow& r, const std::string& line)
{
    double v = 0.0;
    if (r.form == Form::Integer) {
        int i = 0;
        CheckedInt(line, i);
        v = i;
    } else {
        CheckedReal(line, v, InFileUnit(r.unit));
    }
    return v;
}

// A number read from a line whose meaning depends on a line beside it, kept until the whole file is
// read: a sweep's points and step, and the neutral density and its transmission.
struct HeldNumber {
    double value = 0.0;
    double slack = 0.0;  // how far the value may lie from the number its written digits round to
    std::string line;
    long number = 0;
};
struct HeldSweep {
    std::optional<HeldNumber> points, step;
    bool endsRead = false;  // a start or stop line was taken
};
struct HeldFilter {
    std::optional<HeldNumber> density, transmission;
};
struct HeldLines {
    std::array<HeldSweep, 4> sweep;
    std::array<HeldFilter, 2> filter;  // the action working point's, the initial state's
};

// The slack of a number written in the row's form: half a unit of its last digit.
double SlackOf(const KeyRow& r, double v)
{
    switch (r.form) {
    case Form::Fixed: return 0.5 * std::pow(10.0, -r.precision);
    case Form::Exponent: return 0.5 * std::pow(10.0, -r.precision) * std::fabs(v);
    default: return 0.5;
    }
}

// Applies a working-point line to its record, judged by the range of the quantity, and shows it. The
// neutral density and the transmission are held until the whole file is read.
void ApplyWorkPointRow(const KeyRow& r, WorkPointField field, const std::string& line, long number, HeldLines& held)
{
    const double v = RowValue(r, line);
    WorkPoint& point = r.initial ? secondwp : wp;
    if (r.refresh == Refresh::GenFromFile) {
        point.generationFromFile = static_cast<int>(v);
        if (point.generationFromFile == 1) {
            std::string shown, path, name;
            const int box = r.initial ? PANEL_SECONDWP_GENERATIONFILE : PANEL_ACTIE_GENERATIONFILE;
            GetCtrlVal(PanelOf(r), box, &shown);
            CheckVORNAPaths(&path, &name, shown, FILEKIND_GENERATION);
            point.generationFile = path;
            point.generationName = name;
        }
        ShowWorkPoint(r.initial);
        return;
    }
    if (field == WorkPointField::NeutralDensity || field == WorkPointField::Transmission) {
        HeldFilter& f = held.filter[r.initial ? 1 : 0];
        (field == WorkPointField::NeutralDensity ? f.density : f.transmission) =
            HeldNumber{v, SlackOf(r, v), line, number};
        return;
    }
    if (const auto why = SetWorkPointValue(r.initial, field, v)) RefuseValue(line, *why);
    ShowWorkPoint(r.initial);
    if (field == WorkPointField::Frequency && std::isfinite(v))
        SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, CtrlAttr::Increment, ArrowStepFor(v));
    if (field == WorkPointField::Attenuation)
        UpdateAttenuation(PanelOf(r), r.control, EVENT_COMMIT, nullptr, 0, -1);
}

// Applies a sweep line to the sweep record: a start or stop is taken as given; the points and the step
// are held until the whole file is read.
void ApplySweepRow(const KeyRow& r, const SweepPlace& place, const std::string& line, long number, HeldLines& held)
{
    double v = RowValue(r, line);
    HeldSweep& h = held.sweep[place.sweep];
    if (place.field == SweepField::Step || place.field == SweepField::Points) {
        (place.field == SweepField::Step ? h.step : h.points) = HeldNumber{v, SlackOf(r, v), line, number};
        return;
    }
    if (place.field == SweepField::On) v = v != 0.0 ? 1.0 : 0.0;
    if (const auto refused = SetSweepValue(place.sweep, place.field, v)) RefuseValue(line, *refused);
    if (place.field != SweepField::On) h.endsRead = true;
    ShowSweep(place.sweep);
}

using LineRefusal = std::function<void(const std::string& why, long number, const std::string& line)>;

// A sweep's points and step once its start and stop are read. A step that stands for what the points
// make to its written digits is their rounded view, and the points decide (21 points over six decades
// are 3.33 per decade, written 3); a step that says otherwise was given for itself and decides the
// points. With neither, new ends keep the points and the step follows.
void ApplyHeldSweep(int sweep, const HeldSweep& h, const LineRefusal& refuse)
{
    std::optional<int> points;
    if (h.points) {
        if (const auto why = SweepRefusal(sweep, SweepField::Points, h.points->value))
            refuse(BadNumber{KeyOfLine(h.points->line), *why}.What(), h.points->number, h.points->line);
        else
            points = static_cast<int>(h.points->value);
    }
    if (h.step && !(points && SweepStepAgrees(sweep, *points, h.step->value, h.step->slack))) {
        // A step that asks for more points than a sweep can have gives it its largest number of
        // points, with the warning, as the script's step does.
        std::string why;
        if (SetSweepPoints(sweep, SweepField::Step, h.step->value, &why)) return;
        refuse(BadNumber{KeyOfLine(h.step->line), why}.What(), h.step->number, h.step->line);
    }
    if (points || h.endsRead) SetSweepPoints(sweep, SweepField::Points, points ? *points : SweepRecord().sweep[sweep].points, nullptr);
    // A step the points do not make (C-f from 0 Hz, one frequency) is a setting of its own: the file's.
    if (h.step && !SweepPointsMakeStep(sweep) && !SetSweepValue(sweep, SweepField::Step, h.step->value))
        ShowSweep(sweep);
}

// The neutral density and its transmission once both may be read. A transmission that is what the
// density gives, to its four decimals, is the density's rounded view and the density decides (ND 30 is
// a transmission of 1e-28 %, written 0.0000); one that says otherwise decides the density.
void ApplyHeldFilter(bool initial, const HeldFilter& f, const LineRefusal& refuse)
{
    if (!f.density && !f.transmission) return;
    bool byTransmission = f.transmission.has_value();
    if (f.density && f.transmission) {
        const double shown = 100.0 * std::pow(10.0, -f.density->value);
        byTransmission = !(std::fabs(shown - f.transmission->value) <= f.transmission->slack * (1.0 + 1e-9));
    }
    const HeldNumber& h = byTransmission ? *f.transmission : *f.density;
    const WorkPointField field = byTransmission ? WorkPointField::Transmission : WorkPointField::NeutralDensity;
    if (const auto why = SetWorkPointValue(initial, field, h.value)) {
        refuse(BadNumber{KeyOfLine(h.line), *why}.What(), h.number, h.line);
        return;
    }
    ShowWorkPoint(initial);
    ShowNeutralDensity(initial, byTransmission);
}

// Applies one key line to its control. A number is read where the key's value stands, after
// the colon; one that cannot be read or is not finite ("3x", "1e", "nan", "1e999", a word, no
// value at all) throws BadNumber before anything is set, so that the control keeps its value.
void ApplyRow(const KeyRow& r, const std::string& line, long number, HeldLines& held)
{
    const int panel = PanelOf(r);
    WorkPoint& point = r.initial ? secondwp : wp;
    const std::size_t colon = line.find(':');
    if (r.form == Form::Name) {
        std::size_t b = colon == std::string::npos ? line.size() : colon + 1;
        while (b < line.size() && IsSpaceOrTab(line[b])) ++b;
        const std::string value = FileNameOfLine(std::string_view(line).substr(b));
        std::string path, name;
        if (r.refresh == Refresh::Spectrum) {
            CheckVORNAPaths(&path, &name, value, FILEKIND_SPECTRUM);
            point.spectrumFile = path;
            point.spectrumName = name;
            SetCtrlVal(panel, r.control, path);
        } else {
            CheckVORNAPaths(&path, &name, value, FILEKIND_GENERATION);
            if (point.generationFromFile == 1) {
                point.generationFile = path;
                point.generationName = name;
                SetCtrlVal(panel, r.control, path);
            }
        }
        return;
    }
    if (const auto field = FieldOf(r)) {
        ApplyWorkPointRow(r, *field, line, number, held);
        return;
    }
    if (const auto place = SweepPlaceOf(r)) {
        ApplySweepRow(r, *place, line, number, held);
        return;
    }
    if (const auto which = SweepSwitchOf(r)) {
        int v = 0;
        CheckedInt(line, v);
        // A switch is on or off: the MIS switch set from a file sets the switch alone, as the file holds
        // the four sweeps' own switches beside it.
        const int on = v != 0 ? 1 : 0;
        SweepSettings& s = SweepRecord();
        if (*which == SweepSwitch::MIS) s.misOn = on;
        else if (*which == SweepSwitch::StopAfterVoc) s.stopAfterVoc = on;
        else s.pause = on;
        ShowSweepSwitches();
        return;
    }
    const double before = ReadNumber(panel, r.control);
    double asked = 0.0;
    if (r.form == Form::Integer) {
        int v = 0;
        CheckedInt(line, v);
        WriteInteger(panel, r.control, v);
        asked = v;
    } else {
        double v = 0.0;
        CheckedReal(line, v, InFileUnit(r.unit));
        WriteNumber(panel, r.control, v);
        asked = v;
    }
    // The control brings a number outside its range to the nearest end without a word; the file's
    // number is refused instead and the setting keeps its value. (A whole-number control rounds.)
    const double now = ReadNumber(panel, r.control);
    if (now != asked && now != static_cast<double>(std::lround(asked))) {
        WriteNumber(panel, r.control, before);
        double lo = 0.0, hi = 0.0;
        GetCtrlAttribute(panel, r.control, CtrlAttr::MinValue, &lo);
        GetCtrlAttribute(panel, r.control, CtrlAttr::MaxValue, &hi);
        const auto g = [](double x) {
            char b[32];
            std::snprintf(b, sizeof b, "%.6g", x);
            return std::string(b);
        };
        RefuseValue(line, g(asked) + " lies outside its range, " + g(lo) + " .. " + g(hi) + (r.unit[0] ? " " : "") +
                              r.unit);
    }
    if (r.refresh == Refresh::Callback) CommitCallback(panel, r.control, nullptr, 0, 0);
}

// Reads a settings file of key lines (the initial-state rows only for a ".wp2" file), applying
// each line in turn once the whole file is read.
int ReadKeyFile(std::string& path, int kind, bool initialOnly)
{
    CheckVORNAPaths(&path, nullptr, path, kind);
    long long size = 0;
    const int status = GetFileSize(ToPlatformPath(path), size);
    if (status < 0) return status;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) return f;
    const char* title =
        initialOnly ? "Error whilst reading the second work point settings" : "Error whilst reading the action list";
    // A line the reader does not use (or reports) is passed over; the lines after it are still read.
    const LineRefusal refuse = [&](const std::string& why, long number, const std::string& line) {
        ReportInputRefused(title, why + "\nFile: " + path + ", line " + std::to_string(number) + "\nLine: \"" + line +
                                     "\"\nThe setting keeps its value.");
    };
    // Lines are held to SCRIPT_LINE_LENGTH characters. A longer key line is refused whole rather
    // than cut: what is left of it could still be a key line with another value or file name.
    constexpr int kReadLimit = 1024;
    std::vector<NumberedLine> lines;
    const bool whole = ReadSignificantLines(f, kReadLimit, -1, title, path, lines);
    CloseFile(f);
    if (!whole) return kSettingsFileRefused;
    HeldLines held;
    int keyLines = 0, unknownLines = 0;
    long firstUnknown = 0;
    std::string firstUnknownText;
    for (NumberedLine& read : lines) {
        std::string& line = read.text;
        const long lineNumber = read.number;
        const int n = static_cast<int>(line.size());
        const bool tooLong = n >= kReadLimit || (n > SCRIPT_LINE_LENGTH &&
                                                 line.find_first_not_of(" \t\r", SCRIPT_LINE_LENGTH) != std::string::npos);
        if (n > SCRIPT_LINE_LENGTH) line.resize(SCRIPT_LINE_LENGTH);
        bool known = false;
        for (const KeyRow& r : ActionRows()) {
            if (!Begins(line, r.key)) continue;
            known = true;
            // An initial-state file takes only the initial-state lines of an action list.
            if (initialOnly && !r.initial) break;
            if (tooLong) {
                refuse(Fmt("The line is longer than %i characters and was not read.", SCRIPT_LINE_LENGTH), lineNumber,
                       line + "...");
                break;
            }
            // A value that runs into text ("300K") is the number it begins with, said with the line;
            // a line refused for its value is reported once, for what refused it, naming the text.
            std::string runOn;
            try {
                const RunOnNumbersTaken taking([&](const std::string& what) { runOn += what + "\n"; });
                ApplyRow(r, line, lineNumber, held);
            } catch (const BadNumber& bad) {
                refuse(runOn + bad.What(), lineNumber, line);
                break;
            }
            if (!runOn.empty())
                ReportInputRefused(title, runOn + "File: " + path + ", line " + std::to_string(lineNumber) +
                                              "\nLine: \"" + line + "\"");
            break;
        }
        if (known) {
            ++keyLines;
        } else if (unknownLines++ == 0) {
            firstUnknown = lineNumber;
            firstUnknownText = line;
        }
    }
    for (int initial = 0; initial < 2; ++initial) ApplyHeldFilter(initial == 1, held.filter[initial], refuse);
    for (int sweep = 0; sweep < static_cast<int>(held.sweep.size()); ++sweep)
        ApplyHeldSweep(sweep, held.sweep[sweep], refuse);
    // Lines that are no key line are not read; the file is still taken for what it holds.
    const char* what = initialOnly ? "an initial-state working-point file" : "an action list";
    if (keyLines == 0)
        ReportInputRefused(title, std::string("The file holds no line of ") + what + ": nothing was set.\nFile: " + path);
    else if (unknownLines > 0)
        refuse(Fmt("%s<%i line(s) of the file are no lines of %s and were not read; the first:", unknownLines, what),
               firstUnknown, firstUnknownText.substr(0, SCRIPT_LINE_LENGTH));
    AllFilesFound = CanAllFilesBeFound(CHECKFILES_INTERACTIVE);
    if (!initialOnly) Generation_Mode = wp.generationFromFile;
    secondGeneration_Mode = secondwp.generationFromFile;
    if (AllFilesFound == 1) {
        // The light block of each panel read is refreshed from its record: a lit working point that takes
        // its light from the spectrum shows the spectrum's power, as the next calculation uses it. The
        // cut-off pair stays as the file writes it (the calculation takes the shorter as the short one),
        // so that a list loaded and saved again is the list it was.
        if (!initialOnly) CommitCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_CUTOFF, nullptr, 2, -3);
        CommitCallback(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_CUTOFF, nullptr, 2, -3);
        if (!initialOnly) CommitCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, nullptr, 0, -3);
        CommitCallback(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, nullptr, 0, -3);
    }
    return 0;
}

void WriteRows(int file, bool initialOnly)
{
    for (const KeyRow& r : ActionRows()) {
        if (!r.written || (initialOnly && !r.initial)) continue;
        WriteLine(file, KeyLine(r));
    }
}

}  // namespace

void SaveActionPanelInFile(int file, int header)
{
    if (file < 0) return;
    if (header == 1) WriteCommentLinesInFile(file, "Action List file");
    WriteRows(file, false);
}

int SetActionPanelFromFile(std::string& path) { return ReadKeyFile(path, FILEKIND_ACTION, false); }

void SaveWP2InFile(int file, int header)
{
    if (file < 0) return;
    if (header == 1) WriteCommentLinesInFile(file, "Second work point settings file");
    WriteRows(file, true);
}

int SetWP2FromFile(std::string& path) { return ReadKeyFile(path, FILEKIND_WORKPOINT, true); }

namespace {

std::string DefFolder() { return MakePathname(GetProjectDir(), "def"); }

}  // namespace

int LoadActionList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(DefFolder(), "*.act", "*.action; *.act", "Select a file with a VORNA action list",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    const std::string name = SplitPath(ToPlatformPath(path)).name;
    // The box names the list the panel holds: a refused file leaves the list and its name.
    if (SetActionPanelFromFile(path) != 0) return 0;
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME, name);
    return 0;
}

int SaveActionList(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    // The list's own name is offered again, so that saving twice writes the same file.
    std::string offered;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME, &offered);
    if (offered.empty()) offered = "*.act";
    std::string path;
    if (FileSelectPopup(DefFolder(), offered, "*.act; *.action", "Select a file to save the VORNA action list",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten("Error whilst saving the action list", path);
        return 0;
    }
    SaveActionPanelInFile(f, 1);
    if (CloseFile(f) != 0) ReportFileNotWritten("Error whilst saving the action list", path);
    // The box names the list the panel now holds: the file just written.
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ACTIONLISTNAME, SplitPath(ToPlatformPath(path)).name);
    return 0;
}

constexpr const char* kSaveWP2ErrorTitle = "Error whilst saving the second work point settings";

int SaveWP2Settings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(DefFolder(), "*.wp2", "*.wp2", "Select a file to save the VORNA second work point settings",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return 0;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten(kSaveWP2ErrorTitle, path);
        return 0;
    }
    SaveWP2InFile(f, 1);
    if (CloseFile(f) != 0) ReportFileNotWritten(kSaveWP2ErrorTitle, path);
    return 0;
}

int LoadWP2Settings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(DefFolder(), "*.wp2", "*.wp2", "Select a file with a VORNA second workpoint list",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return 0;
    SetWP2FromFile(path);
    return 0;
}
