// The action command: the working point, the initial-state working point and the four sweeps,
// set on their panels as the user would, each change followed by the panel's own callback.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/panels.h"
#include "app/workpoint_panels.h"
#include "app/sweepcounts.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/workpoint.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/globals.h"
#include "panel_ids.h"

using namespace script_detail;

namespace {

const char* kActionTitle = "Error whilst processing action command in script";

// One of the two working points: its record and where it is shown.
struct WorkPointPanel {
    bool initial;
    int panel;
    WorkPoint* point;
    int genFromFile, genFile, spectrumFile;
};

WorkPointPanel ActionPanel()
{
    return {false, PanelHandle(PanelId::actie), &wp, PANEL_ACTIE_GENFROMFILE, PANEL_ACTIE_GENERATIONFILE,
            PANEL_ACTIE_SPECTRUMFILE};
}

WorkPointPanel InitialStatePanel()
{
    return {true, PanelHandle(PanelId::secondwp), &secondwp, PANEL_SECONDWP_GENFROMFILE, PANEL_SECONDWP_GENERATIONFILE,
            PANEL_SECONDWP_SPECTRUMFILE};
}

// The light source of the record changed: its spectrum, powers and dims follow (a reversed cut-off
// pair given by a script stays reversed).
void RefreshSpectrum(const WorkPointPanel& p, bool darkChanged)
{
    RefreshWorkPointSpectrum(p.initial, darkChanged, 2, CHECKFILES_SILENT_FALLBACK);
}

void SpectrumFile(const WorkPointPanel& p, const std::string& argument, const std::string& value)
{
    std::string path, name;
    CheckVORNAPaths(&path, &name, value, FILEKIND_SPECTRUM);
    if (!GetFileInfo(ToPlatformPath(path))) {
        ReportCommandFailure(kActionTitle, "Action commant: action " + argument + " " + value + "\nSpectrumfile not found: " +
                                               path + "\nReplaced with a standard spectrum: AM1_5G 1 sun.spe");
        CheckVORNAPaths(&path, &name, STANDARD_SPECTRUM_FILE, FILEKIND_SPECTRUM);
    }
    p.point->spectrumFile = path;
    p.point->spectrumName = name;
    SetCtrlVal(p.panel, p.spectrumFile, path);
    RefreshSpectrum(p, true);
}

// Points the record's generation from file at `path`; a file that cannot be found is reported and leaves
// generation from the internal calculation (the switch off, no file).
void TakeGenerationFile(const WorkPointPanel& p, const std::string& argument, const std::string& value,
                        std::string path, std::string name)
{
    if (!GetFileInfo(ToPlatformPath(path))) {
        ReportCommandFailure(kActionTitle, "Script command: action " + argument + " " + value +
                                               "\nGeneration file not found: " + path +
                                               "\nSwitched to: generation from internal calculation");
        path.clear();
        name.clear();
        p.point->generationFromFile = 0;
    } else {
        p.point->generationFromFile = 1;
    }
    ApplyGenerationFromFile(p.initial, CHECKFILES_SILENT_FALLBACK);
    p.point->generationFile = path;
    p.point->generationName = name;
    SetCtrlVal(p.panel, p.genFile, path);
    // The file's ideal current, as every road that takes a generation file shows it.
    if (p.point->generationFromFile == 1 && problemLifecycleHooks.calculateIdealCurrentFromGenerationFile)
        problemLifecycleHooks.calculateIdealCurrentFromGenerationFile(p.panel, *p.point);
}

void GenerationFromFile(const WorkPointPanel& p, const std::string& argument, const std::string& value)
{
    std::string path, name;
    CheckVORNAPaths(&path, &name, p.point->generationFile, FILEKIND_GENERATION);
    TakeGenerationFile(p, argument, value, path, name);
}

// While generation from file is off the file is only named (the switch stays off): `action
// generationfromfile` then takes it. Without that a script could never reach a generation file, as
// the switch takes the named file and the file is taken only with the switch on.
void GenerationFile(const WorkPointPanel& p, const std::string& argument, const std::string& value)
{
    std::string path, name;
    CheckVORNAPaths(&path, &name, value, FILEKIND_GENERATION);
    if (!p.point->generationFromFile) {
        p.point->generationFile = path;
        p.point->generationName = name;
        SetCtrlVal(p.panel, p.genFile, path);
        return;
    }
    TakeGenerationFile(p, argument, value, path, name);
}

// A number of points read from the value text, its fraction cut off ("20.5" is 20); false (and a
// report) when it holds none. A number that runs into text is the number it begins with, reported.
bool IntegerValue(const std::string& value, const std::string& line, int* out)
{
    const WrittenNumber given = NumberAtStart(value);
    const double d = given.value;
    if (!NumberTaken(given) || !(std::fabs(d) < 2147483648.0)) {
        ReportCommandFailure(kActionTitle, "Script command: " + line + "\nValue not recognised as a whole number" +
                                               (given.Misspelt() ? ": the number is misspelt: " + MisspeltText(given) : "") +
                                               ": not set\n" + ScriptPlace());
        return false;
    }
    if (given.Misspelt())
        ReportTakenNumber(kActionTitle, "Script command: " + line + "\n" + ScriptTakenNumberText(given) + "\n" + ScriptPlace());
    *out = static_cast<int>(std::trunc(d));
    return true;
}

// Sets a number of the working point in its record. A number outside the quantity's range refuses the
// command and leaves the working point as it was: a value is never changed to another one behind the
// user's back, and no value is taken that the action-list and all-settings files could not hold.
bool SetWorkPointNumber(const WorkPointPanel& p, WorkPointField field, double number, const std::string& line)
{
    if (const auto why = SetWorkPointValue(p.initial, field, number)) {
        ReportCommandFailure(kActionTitle, "Script command: " + line + "\n" + *why + ": not set\n" + ScriptPlace());
        return false;
    }
    ShowWorkPoint(p.initial);
    return true;
}

// How many parts a keyword of a path holds ("intensity.T" 2).
int PartsOf(const std::string& keyword) { return 1 + static_cast<int>(std::count(keyword.begin(), keyword.end(), '.')); }

// The working-point rows, on the record given; "rest" is the argument after "initialwp." when
// the initial state is meant. Returns false when no row matched.
bool WorkPointRow(const WorkPointPanel& p, bool initial, const std::string& rest, const std::string& argument,
                  const std::string& value, double number, ScriptVariables& script, const std::string& line)
{
    using F = WorkPointField;
    int n = 0;
    const auto set = [&](F field, double v) { return SetWorkPointNumber(p, field, v, line); };
    // The keyword the argument begins with, kept so that what follows it past a dot can be said.
    std::string keyword;
    const auto is = [&](const std::string& k) { return Begins(rest, k) ? (keyword = k, true) : false; };
    if (is(initial ? "temperature" : "workingpoint.temperature")) {
        set(F::Temperature, number);
    } else if (is(initial ? "kT" : "workingpoint.kT")) {
        set(F::Temperature, 300.0 * number / kThermalEnergy300);
    } else if (is(initial ? "voltage" : "workingpoint.voltage")) {
        set(F::Voltage, number);
    } else if (!initial && is("workingpoint.frequency")) {
        if (set(F::Frequency, number))
            SetCtrlAttribute(p.panel, PANEL_ACTIE_FREQUENCY, CtrlAttr::Increment, ArrowStepFor(number));
    } else if (is(initial ? "numberofpoints" : "workingpoint.numberofpoints")) {
        if (IntegerValue(value, line, &n)) set(F::Steps, n);
    } else if (is("dark")) {
        p.point->dark = 1;
        RefreshSpectrum(p, true);
    } else if (is("light")) {
        p.point->dark = 0;
        RefreshSpectrum(p, true);
    } else if (!initial && is("illumination.fromleft")) {
        ProcessSetIlluminationCommand("fromleft", value, script, line);
    } else if (!initial && is("illumination.fromright")) {
        ProcessSetIlluminationCommand("fromright", value, script, line);
    } else if (is("generationfrominternalmodel")) {
        p.point->generationFromFile = 0;
        ApplyGenerationFromFile(p.initial, CHECKFILES_SILENT_FALLBACK);
    } else if (is("spectrumfile")) {
        SpectrumFile(p, argument, value);
    } else if (is("spectrumcutoff.on")) {
        p.point->cutoffOn = 1;
        RefreshSpectrum(p, false);
    } else if (is("spectrumcutoff.off")) {
        p.point->cutoffOn = 0;
        RefreshSpectrum(p, false);
    } else if (is("spectrumcutoff.shortlambda")) {
        if (set(F::CutoffShort, number)) RefreshSpectrum(p, false);
    } else if (is("spectrumcutoff.longlambda")) {
        if (set(F::CutoffLong, number)) RefreshSpectrum(p, false);
    } else if (is("intensity.ND")) {
        if (set(F::NeutralDensity, number)) ShowNeutralDensity(p.initial, false);
    } else if (is("intensity.T")) {
        if (set(F::Transmission, number)) ShowNeutralDensity(p.initial, true);
    } else if (is("generationfromfile.attenuation")) {
        if (set(F::Attenuation, number)) ShowWorkPoint(p.initial);
    } else if (is("generationfromfile")) {
        GenerationFromFile(p, argument, value);
    } else if (is("generationfile")) {
        GenerationFile(p, argument, value);
    } else {
        return false;
    }
    ReportPartsPassedOver(kActionTitle, line, argument, (initial ? 1 : 0) + PartsOf(keyword));
    return true;
}

// The sweep rows of the action panel, into the sweep record: the row the argument names, done; `keyword` receives the keyword it begins with.
bool SweepRowMatched(const std::string& a, const std::string& value, double number, const std::string& line,
                     std::string& keyword)
{
    const auto is = [&](const std::string& k) { return Begins(a, k) ? (keyword = k, true) : false; };
    const auto refuse = [&](const std::string& why) {
        ReportCommandFailure(kActionTitle, "Script command: " + line + "\n" + why + ": not set\n" + ScriptPlace());
    };
    // Start and stop are taken as given and keep the points the calculation takes, the step following
    // them; points and step are brought into agreement with the rest of the sweep, the one given last
    // deciding.
    const auto setReal = [&](int sweep, SweepField field) {
        if (auto why = SetSweepValue(sweep, field, number)) {
            refuse(*why);
            return;
        }
        AgreeSweepPoints(sweep, SweepField::Points);
        ShowSweep(sweep);
    };
    const auto setPoints = [&](int sweep) {
        int n = 0;
        if (!IntegerValue(value, line, &n)) return;
        std::string why;
        if (!SetSweepPoints(sweep, SweepField::Points, n, &why)) refuse(why);
    };
    // A step that asks for more points than a sweep can have gives the sweep its largest number of
    // points, with the warning that says so.
    const auto setStep = [&](int sweep, double step) {
        if (!(step > 0.0)) {
            ReportCommandFailure(kActionTitle, "Script command: " + line + "\n" + ShortNumber(step) +
                                                   " is no step: it must be more than 0: not set\n" + ScriptPlace());
            return;
        }
        std::string why;
        if (!SetSweepPoints(sweep, SweepField::Step, step, &why)) refuse(why);
    };
    const auto setSwitch = [&](int sweep) {
        int n = 1;
        const WrittenNumber given = NumberAtStart(value);
        const bool read = NumberTaken(given);
        if (read) n = given.value != 0.0 ? 1 : 0;
        // A switch given no number is switched on; one given a number with a mark between its digits
        // stays as it was; one whose number runs into text takes that number, reported.
        if (!read && given.Misspelt()) {
            refuse("Value not recognised: the number is misspelt: " + MisspeltText(given));
            return;
        }
        if (given.Misspelt())
            ReportTakenNumber(kActionTitle, "Script command: " + line + "\n" + ScriptTakenNumberText(given) + "\n" +
                                                ScriptPlace());
        SweepRecord().sweep[sweep].on = n;
        ShowSweepSwitches();
    };
    struct Sweep {
        const char* prefix;
        const char* start;
        const char* stop;
        int sweep;
        std::vector<const char*> switches;
    };
    const Sweep sweeps[] = {
        {"iv.", "iv.startV", "iv.stopV", SWEEP_IV, {"iv.checkaction", "iv.doiv", "iv.iv"}},
        {"cv.", "cv.startV", "cv.stopV", SWEEP_CV, {"cv.checkaction", "cv.docv", "cv.cv"}},
        {"cf.", "cf.startf", "cf.stopf", SWEEP_CF, {"cf.checkaction", "cf.docf", "cf.cf"}},
        {"qe.", "qe.startlambda", "qe.stoplambda", SWEEP_QE, {"qe.checkaction", "qe.doqe", "qe.qe"}},
    };
    for (const Sweep& s : sweeps) {
        if (!is(s.prefix)) continue;
        const bool cf = s.sweep == SWEEP_CF;
        if (is(s.start)) { setReal(s.sweep, SweepField::Start); return true; }
        if (is(s.stop)) { setReal(s.sweep, SweepField::Stop); return true; }
        if (!cf && is(std::string(s.prefix) + "points")) { setPoints(s.sweep); return true; }
        if (!cf && is(std::string(s.prefix) + "increment")) {
            setStep(s.sweep, number);
            return true;
        }
        if (cf && (is("cf.totalpoints") || is("cf.total_points") || is("cf.total.points"))) {
            setPoints(s.sweep);
            return true;
        }
        if (cf && (is("cf.pointsperdecade") || is("cf.points_per_decade") ||
                   is("cf.points.per.decade"))) {
            const WrittenNumber given = NumberAtStart(value);
            if (!NumberTaken(given)) {
                ReportCommandFailure(kActionTitle, "Script command: " + line + "\nValue not recognised as a number" +
                                                       (given.Misspelt() ? ": the number is misspelt: " + MisspeltText(given) : "") +
                                                       ": not set\n" + ScriptPlace());
                return true;
            }
            if (given.Misspelt())
                ReportTakenNumber(kActionTitle, "Script command: " + line + "\n" + ScriptTakenNumberText(given) +
                                                    "\n" + ScriptPlace());
            setStep(s.sweep, given.value);
            return true;
        }
        for (const char* k : s.switches) {
            if (is(k)) {
                setSwitch(s.sweep);
                return true;
            }
        }
        if (s.sweep == SWEEP_IV && is("iv.stopafterVoc")) {
            // Taken in the dark too, where it does nothing until the light is on.
            SetSweepSwitch(SweepSwitch::StopAfterVoc, 1);
            return true;
        }
        if (s.sweep == SWEEP_IV && is("iv.continueafterVoc")) {
            SetSweepSwitch(SweepSwitch::StopAfterVoc, 0);
            return true;
        }
        return false;
    }
    return false;
}


// The sweep row the argument names, done, and the parts past its keyword said; false when none.
bool SweepRow(const std::string& a, const std::string& value, double number, const std::string& line)
{
    std::string keyword;
    const bool found = SweepRowMatched(a, value, number, line, keyword);
    if (found) ReportPartsPassedOver(kActionTitle, line, a, PartsOf(keyword));
    return found;
}

}  // namespace

void ProcessActionCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                          const std::string& line)
{
    // The rows that take a number, with the unit a user gives it in (named when a value that runs on
    // is taken).
    using F = WorkPointField;
    const struct {
        const char* key;
        const char* unit;
    } kNumeric[] = {
        {"workingpoint.tempera", WorkPointUnit(F::Temperature)}, {"workingpoint.kT", "eV"},
        {"workingpoint.volta", WorkPointUnit(F::Voltage)}, {"workingpoint.fre", WorkPointUnit(F::Frequency)},
        {"spectrumcutoff.short", WorkPointUnit(F::CutoffShort)}, {"spectrumcutoff.long", WorkPointUnit(F::CutoffLong)},
        {"intensity.ND", WorkPointUnit(F::NeutralDensity)}, {"intensity.T", WorkPointUnit(F::Transmission)},
        {"generationfromfile.atten", WorkPointUnit(F::Attenuation)},
        {"initialwp.tempera", WorkPointUnit(F::Temperature)}, {"initialwp.kT", "eV"},
        {"initialwp.volta", WorkPointUnit(F::Voltage)}, {"initialwp.fre", WorkPointUnit(F::Frequency)},
        {"initialwp.spectrumcutoff.short", WorkPointUnit(F::CutoffShort)},
        {"initialwp.spectrumcutoff.long", WorkPointUnit(F::CutoffLong)},
        {"initialwp.intensity.ND", WorkPointUnit(F::NeutralDensity)},
        {"initialwp.intensity.T", WorkPointUnit(F::Transmission)},
        {"initialwp.generationfromfile.atten", WorkPointUnit(F::Attenuation)},
        {"iv.start", "V"}, {"iv.stop", "V"}, {"iv.incr", "V"}, {"cv.start", "V"}, {"cv.stop", "V"}, {"cv.incr", "V"},
        {"cf.start", "Hz"}, {"cf.stop", "Hz"}, {"qe.start", "nm"}, {"qe.stop", "nm"}, {"qe.incr", "nm"}};
    // A path that does not name a setting part by part changes nothing.
    if (const std::string fault = PathFormFault(argument); !fault.empty()) {
        ReportCommandFailure(kActionTitle, "Script command: action " + argument + " " + value +
                                               "\nCommand not recognised (" + fault + ")");
        return;
    }
    // The sweeps' frequencies and wavelengths must be positive; a working-point number is judged by its
    // quantity's range when it is set.
    static const char* const kPositive[] = {"cf.start", "cf.stop", "qe.start", "qe.stop"};
    double number = 0.0;
    // "iv.stop" begins "iv.stopafterVoc" too, which takes no value.
    const bool takesNoValue = Begins(argument, "iv.stopafterVoc");
    for (const auto& k : kNumeric) {
        if (!takesNoValue && Begins(argument, k.key)) {
            // A value that could not be read (reported) leaves the setting as it was.
            const ScriptValueUnit unit(k.unit);
            const std::optional<double> given = ScriptSettingNumber(value, script, line);
            if (!given) return;
            number = *given;
            break;
        }
    }
    for (const char* k : kPositive) {
        if (Begins(argument, k)) {
            if (number < 0.0 || std::isnan(number)) {
                ReportCommandFailure(kActionTitle, "Script command: " + line + "\nValue not recognised as a positive number");
                return;
            }
            break;
        }
    }
    if (!Begins(argument, "initialwp.")) {
        if (WorkPointRow(ActionPanel(), false, argument, argument, value, number, script, line)) return;
    } else {
        const std::string rest = argument.substr(10);
        if (WorkPointRow(InitialStatePanel(), true, rest, argument, value, number, script, line)) return;
    }
    if (SweepRow(argument, value, number, line)) return;
    ReportCommandFailure(kActionTitle, "Script command: action " + argument + " " + value + "\nCommand not recognised");
}
