// guideref <source folder> [--check <reference file>]
//
// Writes the reference part of the user's guide (docs/reference.md) from the program's own tables:
// every command and argument path of the script language as the language description lists it,
// the device quantities of the quantity table (definition-file key, units, range, script path,
// batch code) and the numerical settings and action-panel settings as the panel file defines them
// (label, unit, default, range). Only the meaning of a script path is written here, once per path
// or family of paths; a path the description gains without a meaning here, or a meaning whose path
// the description no longer has, stops the tool with a message, so the reference cannot fall
// behind the language.
//
// It also lists the keywords of batch and recorder settings files from the tables their readers use.
//
// With --check the tool compares what it would write with the file and ends with 1 when they
// differ (the test of the guide runs it so).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/sweep_record.h"
#include "app/workpoint_record.h"
#include "batch/batchkeys.h"
#include "batch/recorder.h"
#include "model/limits.h"
#include "model/numerical_settings.h"
#include "model/keywords.h"
#include "model/quantities.h"
#include "model/quantitylines.h"
#include "platform/fmtio.h"
#include "platform/ui_panelfile.h"
#include "solver/solver_constants.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The language description

struct Combination {
    std::vector<std::string> parts;   // command first, then up to four argument parts
    std::string type;                 // VALUE_TYPE_...
    std::string key;                  // the parts joined with '.'
};

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

bool ReadDescription(const std::string& path, std::vector<Combination>* out)
{
    std::ifstream in(path);
    if (!in) return false;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("VORNA Command-Argument combinations", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line.rfind("VORNA ", 0) == 0) break;
        const std::vector<std::string> f = Split(line, ';');
        if (f.size() != 6) continue;
        Combination c;
        for (int k = 0; k < 5; ++k)
            if (!f[static_cast<std::size_t>(k)].empty()) c.parts.push_back(f[static_cast<std::size_t>(k)]);
        c.type = f[5];
        for (std::size_t k = 0; k < c.parts.size(); ++k) c.key += (k ? "." : "") + c.parts[k];
        out->push_back(c);
    }
    return !out->empty();
}

// How the value of each value type is written on the line.
const std::map<std::string, std::string>& ValueTypes()
{
    static const std::map<std::string, std::string> types = {
        {"VALUE_TYPE_NONE", "nothing"},
        {"VALUE_TYPE_BINARY", "0 (off) or 1 (on)"},
        {"VALUE_TYPE_INTEGER", "a whole number, or a script variable"},
        {"VALUE_TYPE_NUMBER", "a number, or a script variable (xvalue, yvector[3], ...)"},
        {"VALUE_TYPE_NAME", "a text"},
        {"VALUE_TYPE_FILENAME", "a file name (its kind's folder of the program folder unless a full path)"},
        {"VALUE_TYPE_FILENAMELISTFILE", "the name of a list file (.bdf) of file names"},
        {"VALUE_TYPE_PNG_FILENAME", "a picture file name (.png)"},
        {"VALUE_TYPE_SYSTEMCOMMAND", "a command line of the operating system"},
        {"VALUE_TYPE_SCRIPT_SCALAR", "the scalar to receive it: xvalue ... wvalue"},
        {"VALUE_TYPE_SCRIPT_VECTORS", "two vector letters: abscissa, ordinate (xy, uv, ...)"},
        {"VALUE_TYPE_MATH_VVV", "letters R A B: result vector, two operand vectors"},
        {"VALUE_TYPE_MATH_sss", "letters r a b: result scalar, two operand scalars"},
        {"VALUE_TYPE_MATH_VVs", "letters R A b: result vector, operand vector, operand scalar"},
        {"VALUE_TYPE_MATH_VV", "letters R A: result vector, operand vector"},
        {"VALUE_TYPE_MATH_ss", "letters r a: result scalar, operand scalar"},
        {"VALUE_TYPE_MATH_sV", "letters r A: result scalar, operand vector"},
        {"VALUE_TYPE_MATH_V", "letter A: the vector worked on"},
        {"VALUE_TYPE_MATH_i", "letter i: the index (xindex ... windex) stepped"},
        {"VALUE_TYPE_MATH_Vxxn", "letter R, then three numbers: first, last, count or step"},
        {"VALUE_TYPE_MATH_Vxn", "letter R, then two numbers: value, count"},
        {"VALUE_TYPE_MATH_sxx", "letter r, then two numbers: lower and upper bound"},
        {"VALUE_TYPE_MATH_sVsV", "letters r Y a X: result scalar, ordinate vector, abscissa scalar, abscissa vector"},
        {"VALUE_TYPE_MATH_sVV", "letters r V J: result scalar, voltage vector (V), current vector (mA/cm2)"},
        {"VALUE_TYPE_MATH_sVVVV", "letters r X1 Y1 X2 Y2: result scalar, a curve, a reference curve"},
        {"VALUE_TYPE_MATH_isV", "letters i a X: result index, scalar looked for, vector"},
        {"VALUE_TYPE_MATH_VVii", "letters R A i j: result vector, source vector, first and last index"},
        {"VALUE_TYPE_MATH_VVVVVVn", "letters V J V1 J1 V2 J2, then the number of points"},
        {"VALUE_TYPE_MATH_VVVVVVnxx", "letters V J V1 J1 V2 J2, then the number of points, lowest and highest V"},
    };
    return types;
}

// ---------------------------------------------------------------------------------------------
// The panel file

const panelfile::Control* FindControl(const panelfile::File& f, const std::string& panel, const std::string& control)
{
    for (const panelfile::Panel& p : f.panels) {
        if (p.constant != "PANEL_" + panel) continue;
        for (const panelfile::Control& c : p.controls)
            if (c.name == control) return &c;
    }
    return nullptr;
}

std::string Unit(const std::string& u) { return u.empty() ? "-" : u; }


std::string ControlRange(const panelfile::Control& c)
{
    if (c.kind == "checkbox" || c.kind == "switch") return "0 or 1";
    if (c.kind == "ring") {
        std::string s;
        for (const panelfile::Item& i : c.items) s += (s.empty() ? "" : "; ") + i.value + " " + i.label;
        return s;
    }
    if (c.hasMin && c.hasMax) return c.minValue + " to " + c.maxValue;
    if (c.hasMin) return c.minValue + " or more";
    if (c.hasMax) return "up to " + c.maxValue;
    return "any";
}

// The numerical setting a control of one of the two numerical panels shows, if any: a control id is
// only one panel's.
const NumericalRow* NumericalRowOfControl(const std::string& panel, int id)
{
    for (const NumericalRow& r : NumericalRows())
        if ((panel == "NUMERICAL" && r.control == id) || (panel == "MORENUMERICAL" && r.moreControl == id)) return &r;
    return nullptr;
}

// A numerical setting's range, with the meaning of its values where a number range says too little:
// in the record's unit (the table of settings), or in the panel's, which the script takes.
std::string NumericalRangeWords(const NumericalRow& r, bool panelUnit = false)
{
    std::string range = panelUnit ? NumericalPanelRangeText(r) : NumericalRangeText(r);
    if (r.meaning[0]) range += ": " + std::string(r.meaning);
    return range;
}

// The default of a setting that a script path chooses along with its value (the QE light's power
// chooses the constant power): where the record's default chooses otherwise, the value is in force only
// once chosen, and the default in force is named ("0.1 once chosen; by default the QE calculation mode is 1:
// constant number of photons").
std::string ChosenDefault(const NumericalRow& r, const std::string& shown)
{
    if (r.scriptAlso == NumericalField::Count || shown.empty()) return shown;
    const NumericalSettings defaults{};
    const double chosen = NumericalValue(defaults, r.scriptAlso);
    if (chosen == r.scriptAlsoValue) return shown;
    const NumericalRow& also = NumericalRowOf(r.scriptAlso);
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", chosen);
    // The words of the default choice in the meaning of the choice's values ("1 constant number of photons; 0 ...").
    std::string words;
    const std::string meaning = also.meaning;
    for (std::size_t at = 0; at < meaning.size();) {
        std::size_t end = meaning.find("; ", at);
        if (end == std::string::npos) end = meaning.size();
        const std::string part = meaning.substr(at, end - at);
        if (part.rfind(std::string(number) + " ", 0) == 0) words = part.substr(std::string(number).size() + 1);
        at = end + 2;
    }
    return shown + " once chosen; by default the " + also.name + " is " + number + (words.empty() ? "" : ": " + words);
}

// The range an action's value is judged by: that of the working-point field or the sweep field it
// sets (a number the value cannot be read as is refused by that judgement too).
std::string JudgedActionRange(const std::string& key)
{
    using W = WorkPointField;
    static const std::map<std::string, W> points = {
        {"action.workingpoint.temperature", W::Temperature}, {"action.workingpoint.voltage", W::Voltage},
        {"action.workingpoint.frequency", W::Frequency},     {"action.workingpoint.numberofpoints", W::Steps},
        {"action.spectrumcutoff.shortlambda", W::CutoffShort}, {"action.spectrumcutoff.longlambda", W::CutoffLong},
        {"action.intensity.ND", W::NeutralDensity},          {"action.intensity.T", W::Transmission}};
    if (const auto it = points.find(key); it != points.end()) return WorkPointRangeText(it->second);
    struct SweepPath {
        const char* key;
        int sweep;
        SweepField field;
    };
    static const SweepPath sweeps[] = {
        {"action.iv.startV", SWEEP_IV, SweepField::Start},       {"action.iv.stopV", SWEEP_IV, SweepField::Stop},
        {"action.iv.increment", SWEEP_IV, SweepField::Step},     {"action.iv.points", SWEEP_IV, SweepField::Points},
        {"action.cv.startV", SWEEP_CV, SweepField::Start},       {"action.cv.stopV", SWEEP_CV, SweepField::Stop},
        {"action.cv.increment", SWEEP_CV, SweepField::Step},     {"action.cv.points", SWEEP_CV, SweepField::Points},
        {"action.cf.startf", SWEEP_CF, SweepField::Start},       {"action.cf.stopf", SWEEP_CF, SweepField::Stop},
        {"action.cf.pointsperdecade", SWEEP_CF, SweepField::Step}, {"action.cf.totalpoints", SWEEP_CF, SweepField::Points},
        {"action.qe.startlambda", SWEEP_QE, SweepField::Start},  {"action.qe.stoplambda", SWEEP_QE, SweepField::Stop},
        {"action.qe.increment", SWEEP_QE, SweepField::Step},     {"action.qe.points", SWEEP_QE, SweepField::Points}};
    for (const SweepPath& p : sweeps)
        if (key == p.key) return SweepRangeText(p.sweep, p.field);
    return "";
}

// What the solver reaches within a value's range: the exponentials of a state hold a potential
// span of kLargestPotentialSpan kT/q (a DC state and its capacitance alike), counted from the bias
// and from the bias against the contacts' work functions.
std::string SolvedSpan(double span)
{
    char b[160];
    std::snprintf(b, sizeof b, "%.0f kT/q (%.1f V at 300 K, %.1f V at 200 K)", span, span * kThermalEnergy300,
                  span * kThermalEnergy300 * 200.0 / kReferenceTemperature);
    return b;
}

std::string SolverReach(const std::string& key)
{
    const std::string dc = ": solved while |V| and |V - (W_left - W_right)| stay below " +
                           SolvedSpan(kLargestPotentialSpan) + ", beyond that refused with the limit named";
    if (key == "action.workingpoint.voltage" || key == "action.iv.startV" || key == "action.iv.stopV" ||
        key == "action.cv.startV" || key == "action.cv.stopV")
        return dc;
    if (key == "action.workingpoint.temperature")
        return ": a device whose contacts lie " + std::to_string(int(kLargestPotentialSpan)) +
               " kT/q or more apart at that temperature, or whose intrinsic density is not a number there, is "
               "refused at its equilibrium";
    return "";
}

// The range of an action's value with what of it the solver reaches.
std::string ActionRange(const std::string& key)
{
    const std::string range = JudgedActionRange(key);
    return range.empty() ? range : range + SolverReach(key);
}

// The working point's numbers are judged by their quantity rows, not by the controls that show them.
const DeviceQuantity* WorkPointRowOfControl(const std::string& control)
{
    static const std::map<std::string, QuantityRow> rows = {
        {"ACTIE.TEMPERATURE", QuantityRow::wp_T}, {"SECONDWP.TEMPERATURE", QuantityRow::wp_T},
        {"ACTIE.VOLTAGE", QuantityRow::wp_V},     {"SECONDWP.VOLTAGE", QuantityRow::wp_V},
        {"ACTIE.FREQUENCY", QuantityRow::wp_f},   {"ACTIE.RS", QuantityRow::wp_Rs},
        {"ACTIE.RSH", QuantityRow::wp_Rsh},       {"ACTIE.GSH", QuantityRow::wp_Gsh}};
    const auto it = rows.find(control);
    return it == rows.end() ? nullptr : &Quantity(it->second);
}

std::string OneLine(std::string s)
{
    for (std::size_t p; (p = s.find("\\n")) != std::string::npos;) s.replace(p, 2, " ");
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

// ---------------------------------------------------------------------------------------------
// The meanings of the paths

struct Meaning {
    const char* path;      // a combination's key, or a family of keys (every key that continues it with '.')
    const char* meaning;
    const char* control;   // "PANEL.CONTROL" whose unit, default and range apply; "" none
    const char* unit;      // where no control applies: the unit ("" none)
    // How the script interpreter takes the line where it does not take the description's own
    // spelling ("" the same): the reference gives this form, which the test of the guide runs;
    // "refused" for a line the interpreter refuses in any spelling.
    const char* works = "";
    // The range the command judges the value by, where it is not its control's ("" the control's).
    const char* range = "";
};

// The ranges of the Mott-Schottky window and orders, which size the analysis's fit scratch.
const std::string kWindowRange = std::to_string(MS_MIN_WINDOW) + " to " + std::to_string(MS_MAX_WINDOW);
const std::string kOrderRange = "1 to " + std::to_string(MS_MAX_ORDER);
// A peak density is judged as the defect's density is.
const std::string kDensityRange = ValueRangeText(Quantity(QuantityRow::defect_Nt).range);
// A script gives an external resistance or conductance above 0 only (its quantity takes 0 too).
const std::string kAbove0Range = ValueRangeText(ValueRange::Positive);

// What a generation file holds and what the calculation takes of it.
const std::string kGenerationFileText =
    "G(x), lines of a position (um, rising) and a rate (/m^3 s), at most " + std::to_string(MAX_GENERATION_POINTS) +
    " lines (a file of more is refused); no generation is taken outside its first and last positions, which is "
    "reported when the file does not span the cell";
const std::string kLoadGenerationText = "load a generation file (.gen) for the working point: " + kGenerationFileText;
const std::string kActionGenerationText = "the generation file (.gen): " + kGenerationFileText;

// The meanings, by path. A longer path wins over a shorter one that also matches.
const std::vector<Meaning>& Meanings()
{
    static const std::vector<Meaning> m = {
        // load
        {"load.definition", "load a definition file (.def) and make it the problem", "", ""},
        {"load.definition.filenamelist", "load the definition file named on line [index] of a list file: LIST[0], LIST[last], LIST[loopcounter]", "", ""},
        {"load.action", "load an action list (.act): working point and sweeps", "", ""},
        {"load.initialwp", "load an initial-state working point (.wp2)", "", ""},
        {"load.allvorna", "load an all-settings file (.vorna): definition, actions, numerical, batch, recorder, fit", "", ""},
        {"load.spectrum", "load a spectrum file (.spe) for the working point", "", ""},
        {"load.generation", kLoadGenerationText.c_str(), "", ""},
        {"load.batch", "load a batch settings file (.sbf)", "", ""},
        {"load.record", "load a recorder settings file (.srf)", "", ""},
        {"load.singleshotbatch", "make the batch a single step at the working point (no file is read)", "", ""},
        // save
        {"save.setting", "save the settings named: a definition file, action list, all-settings, batch or recorder file", "", ""},
        {"save.result.eb", "save the energy-band file (.eb) of the last solution", "", ""},
        {"save.result.genrec", "save the generation-recombination profiles (.gen)", "", ""},
        {"save.result.VORNAgenerationfile", "save the generation profile as a generation file that a working point can load", "", ""},
        {"save.result.ac", "save the small-signal (ac) profiles (.ac)", "", ""},
        {"save.result.iv", "save the I-V result file (.iv), with the solar-cell parameters", "", ""},
        {"save.result.iv.filenamelist", "save the I-V result under the name on line [index] of a list file", "", ""},
        {"save.result.cv", "save the C-V result file (.cv)", "", ""},
        {"save.result.cf", "save the C-f result file (.cf)", "", ""},
        {"save.result.qe", "save the QE result file (.qe)", "", ""},
        {"save.result.record", "save the recorder's table of recorded quantities", "", ""},
        {"save.result.script", "save the script graph's curves", "", ""},
        {"save.graph", "save a picture (PNG) of a result panel's graph (whole: the whole panel)", "", ""},
        {"save.scriptvar", "save every script variable (scalars, indexes, vectors) as a table", "", ""},
        // set: run control
        {"set.errorhandling.toscreen", "reports on the screen, each waiting for an answer (headless: written to the log)", "", ""},
        {"set.errorhandling.appendtofile", "reports appended to VORNAErrorLogFile.log in the working folder", "", ""},
        {"set.errorhandling.overwritefile", "reports to VORNAErrorLogFile.log, started anew", "", ""},
        {"set.errorhandling.outputlist", "what an output list holds for points after a convergence failure: truncated, zeros or blanks", "NUMERICAL.ACTIONLIST", ""},
        {"set.quitscript.quitvorna", "end the program when the script ends", "", ""},
        {"set.quitscript.stay", "keep the program open when the script ends", "", ""},
        {"set.scriptvariable", "set a script variable (xvalue ... wvalue, xindex ... windex)", "", "", "", "any number"},
        {"set.scriptvariable.xvector[index]", "set an element of a script vector; [-1] appends, [last] the last element", "", ""},
        {"set.scriptvariable.yvector[index]", "set an element of a script vector", "", ""},
        {"set.scriptvariable.zvector[index]", "set an element of a script vector", "", ""},
        {"set.scriptvariable.uvector[index]", "set an element of a script vector", "", ""},
        {"set.scriptvariable.vvector[index]", "set an element of a script vector", "", ""},
        {"set.scriptvariable.wvector[index]", "set an element of a script vector", "", ""},
        {"set.scriptvariable.mode", "the script's free mode variable", "", "", "", "any number"},
        {"set.scriptvariable.maxiteration", "passes of a loop at most", "", "", "", "any number"},
        {"set.scriptvariable.status", "the script's free status variable", "", "", "", "any number"},
        {"set.scriptvariable.looperror", "the error a loop compares with maxerror at loop stop", "", "", "", "any number"},
        {"set.scriptvariable.maxerror", "a loop ends when |looperror| is at most this", "", "", "", "any number"},
        {"set.scriptvariable.filename", "the script's file-name variable", "", ""},
        {"set.external.Rs", "series resistance, switched on; a script cannot switch it off (0 is refused): `set external.Rs 1e-100` leaves a resistance that changes no current, and a definition file loaded that leaves it off takes it away", "ACTIE.RS", "", "", kAbove0Range.c_str()},
        {"set.external.Rsh", "shunt resistance, switched on (the shunt is off at start-up), taken as given: the shunt of `set external.Gsh` 1/Rsh; a script cannot switch it off (0 is refused): `set external.Rsh 1e100` leaves a shunt that draws no current, and a definition file loaded that leaves it off takes it away", "ACTIE.RSH", "", "", kAbove0Range.c_str()},
        {"set.external.Gsh", "shunt conductance, switched on; `set external.Gsh 1e-100` leaves a shunt that draws no current", "ACTIE.GSH", "", "", kAbove0Range.c_str()},
        {"set.internal.reflection", "front reflection (more than 0, at most 1); transmission becomes 1 - R", "", "-", "", "above 0 to 1"},
        {"set.internal.transmission", "front transmission (more than 0, at most 1); reflection becomes 1 - T", "", "-", "", "above 0 to 1"},
        {"set.illumination", "the side the light enters", "", ""},
        {"set.qe.photonflux", "QE at a constant photon flux of this many photons (more than 0); setting it chooses the constant photon flux, the default probe", "NUMERICAL.QEPHOTONS", "/cm2 s"},
        {"set.qe.photonpower", "QE at a constant probe power (more than 0); setting it chooses the constant power", "NUMERICAL.QEPOWER", "mW/cm2"},
        {"set.numerical.recalculate_mesh", "adapt the mesh during a calculation (1) or keep it (0)", "NUMERICAL.RECALCULATEMESH", "",
         "", "any number: above 0 adaptive mesh (1), any other fixed mesh (0)"},
        {"set.numerical.recalculate_mesh.points", "most mesh changes per iteration step; switches adaptation on", "NUMERICAL.MAXMESHCHANGES", "",
         "", "a whole number 1 to 1000, a fraction taken by its integer part"},
        {"set.numerical.recalculate_mesh.max_ratio", "largest ratio of neighbouring mesh intervals; switches adaptation on", "NUMERICAL.MAXRATIO", ""},
        {"set.numerical.recalculate_mesh.min_ratio", "smallest ratio of neighbouring mesh intervals; switches adaptation on", "NUMERICAL.MINRATIO", ""},
        {"set.numerical.recalculate_mesh.generation_limit", "the mesh is refined where a mesh interval generates more current than this; switches adaptation on", "NUMERICAL.GENERATIONLIMIT", "", "", "above 0 to 1e+09 uA/cm2"},
        {"set.numerical.recalculate_mesh.recombination_limit", "the mesh is refined where a mesh interval recombines more current than this; switches adaptation on", "NUMERICAL.RECOMBINATIONLIMIT", "", "", "above 0 to 1e+09 uA/cm2"},
        {"set.numerical.CV-analysis.layer", "the layer whose permittivity the Mott-Schottky analysis uses (1 ... number of layers)", "", "", "", "above 0: below 1 the first layer, past the last the last"},
        {"set.numerical.CV-analysis.side", "the side of that layer whose permittivity is used: 0 or more right, below 0 left", "", "", "", "any number"},
        {"set.numerical.CV-analysis.points", "points of the Mott-Schottky window", "", "", "", kWindowRange.c_str()},
        {"set.numerical.CV-analysis.order_middle", "polynomial order of the Mott-Schottky fit in the middle", "", "", "", kOrderRange.c_str()},
        {"set.numerical.CV-analysis.order_edge", "polynomial order of the Mott-Schottky fit at the edges", "", "", "", kOrderRange.c_str()},
        // set/get: the device
        {"set.layer.name", "the layer's name", "", ""},
        {"set.layer.add", "add a default layer at the right of the stack (N names any existing layer)", "", ""},
        {"set.layer.duplicate", "duplicate layer N", "", ""},
        {"set.layer.remove", "remove layer N", "", ""},
        {"set.layer.split", "split layer N in two where the value says: leftfraction, rightfraction (0 to 1), leftthickness or rightthickness (um)", "", "", "", "a share of the layer: outside 0 to 1 the nearer end; each part at least 1e-5 um thick"},
        {"set.layer.defect.add", "add a defect to layer N (M: the number it gets, one more than the defects the layer has)", "", ""},
        {"set.layer.defect.duplicate", "duplicate defect M of layer N", "", ""},
        {"set.layer.defect.remove", "remove defect M of layer N", "", ""},
        {"set.interface.IFdefect.add", "add a defect to interface N (M: the number it gets)", "", "", "set interfaceN.ifdefectM.add"},
        {"set.interface.IFdefect.duplicate", "duplicate defect M of interface N", "", "", "set interfaceN.ifdefectM.duplicate"},
        {"set.interface.IFdefect.remove", "remove defect M of interface N", "", "", "set interfaceN.ifdefectM.remove"},
        {"set.layer", "set a quantity of layer N; a graded one takes the value over the whole layer, or with .file its grading file", "", ""},
        {"get.layer", "read a quantity of layer N", "", ""},
        {"set.layer.defect.Et", "energy of the level (from the reference level)", "", ""},
        {"get.layer.defect.Et", "energy of the level (from the reference level)", "", ""},
        {"set.interface.IFdefect.Et", "energy of the level (from the reference level)", "", "", "set interfaceN.ifdefectM.Et"},
        {"set.layer.tunneling.on", "intraband tunnelling in the layer on", "", ""},
        {"set.layer.tunneling.off", "intraband tunnelling in the layer off", "", ""},
        {"set.layer.defect.singlelevel", "energy distribution of the defect: a single level", "", ""},
        {"set.layer.defect.uniform", "energy distribution of the defect: uniform", "", ""},
        {"set.layer.defect.gauss", "energy distribution of the defect: Gaussian", "", ""},
        {"set.layer.defect.CBtail", "energy distribution of the defect: a conduction-band tail", "", ""},
        {"set.layer.defect.VBtail", "energy distribution of the defect: a valence-band tail", "", ""},
        {"set.layer.defect.neutral", "charge type of the defect: neutral", "", ""},
        {"set.layer.defect.singledonor", "charge type of the defect: single donor", "", ""},
        {"set.layer.defect.doubledonor", "charge type of the defect: double donor (two levels)", "", ""},
        {"set.layer.defect.singleacceptor", "charge type of the defect: single acceptor", "", ""},
        {"set.layer.defect.doubleacceptor", "charge type of the defect: double acceptor (two levels)", "", ""},
        {"set.layer.defect.amphoteric", "charge type of the defect: amphoteric (two levels)", "", ""},
        {"set.layer.defect.aboveEV", "Et counts from the valence band edge up", "", ""},
        {"set.layer.defect.belowEC", "Et counts from the conduction band edge down", "", ""},
        {"set.layer.defect.aboveEi", "Et counts from the intrinsic level up", "", ""},
        {"get.layer.defect.energydistribution", "energy distribution: 0 single level, 1 uniform, 2 Gaussian, 3 CB tail, 4 VB tail", "", "-"},
        {"get.layer.defect.chargetype", "charge type: 0 neutral, 1 acceptor, 2 donor, 3 double acceptor, 4 double donor, 5 amphoteric", "", "-"},
        {"get.layer.defect.referencelevel", "reference of Et: 0 above Ev, 1 above Ei, 2 below Ec", "", "-"},
        {"set.layer.defect.Npeak", "peak density of the defect's distribution (the total follows)", "", "/cm3", "", kDensityRange.c_str()},
        {"get.layer.defect.Npeak", "peak density of the defect's distribution", "", "/cm3"},
        {"set.layer.metadefect1", "set a quantity of metastable transition 1 of layer N", "", ""},
        {"get.layer.metadefect1", "read a quantity of metastable transition 1 of layer N", "", ""},
        {"set.layer.metadefect2", "set a quantity of metastable transition 2 of layer N", "", ""},
        {"get.layer.metadefect2", "read a quantity of metastable transition 2 of layer N", "", ""},
        {"set.layer.metadefect1.allowmeta", "1: the transition takes part; 0: it does not", "", "-", "", "any number: 0 off, another on"},
        {"get.layer.metadefect1.allowmeta", "1 when the transition takes part", "", "-"},
        {"set.layer.metadefect2.allowmeta", "1: the transition takes part; 0: it does not", "", "-", "", "any number: 0 off, another on"},
        {"get.layer.metadefect2.allowmeta", "1 when the transition takes part", "", "-"},
        {"set.interface", "set a quantity of interface N (between layer N and N+1)", "", ""},
        {"get.interface", "read a quantity of interface N", "", ""},
        {"set.interface.name", "the interface's name", "", ""},
        {"set.interface.IBtunneling.on", "intraband tunnelling across the interface on", "", ""},
        {"set.interface.IBtunneling.off", "intraband tunnelling across the interface off", "", ""},
        {"set.interface.IFdefect.singlelevel", "energy distribution of the interface defect: a single level", "", ""},
        {"set.interface.IFdefect.uniform", "energy distribution of the interface defect: uniform", "", ""},
        {"set.interface.IFdefect.gauss", "energy distribution of the interface defect: Gaussian", "", ""},
        {"set.interface.IFdefect.CBtail", "energy distribution of the interface defect: a conduction-band tail", "", ""},
        {"set.interface.IFdefect.VBtail", "energy distribution of the interface defect: a valence-band tail", "", ""},
        {"set.interface.IFdefect.neutral", "charge type of the interface defect: neutral", "", ""},
        {"set.interface.IFdefect.singledonor", "charge type of the interface defect: single donor", "", ""},
        {"set.interface.IFdefect.singleacceptor", "charge type of the interface defect: single acceptor", "", ""},
        {"set.interface.IFdefect.aboveHighestEV", "Et counts from the higher of the two valence band edges", "", ""},
        {"set.interface.IFdefect.aboveEVLEFT", "Et counts from the left layer's valence band edge", "", ""},
        {"set.interface.IFdefect.aboveEVRIGHT", "Et counts from the right layer's valence band edge", "", ""},
        {"set.interface.IFdefect.belowLowestEC", "Et counts down from the lower of the two conduction band edges", "", ""},
        {"set.interface.IFdefect.aboveEiLeft", "Et counts from the left layer's intrinsic level", "", ""},
        {"set.interface.IFdefect.aboveEiRight", "Et counts from the right layer's intrinsic level", "", ""},
        {"set.interface.IFdefect.aboveEiGap", "Et counts from the intrinsic level of the interface gap", "", ""},
        {"get.interface.IFdefect.energydistribution", "energy distribution: 0 single level, 1 uniform, 2 Gaussian, 3 CB tail, 4 VB tail", "", "-"},
        {"get.interface.IFdefect.chargetype", "charge type: 0 neutral, 1 acceptor, 2 donor", "", "-"},
        {"get.interface.IFdefect.referencelevel", "reference of Et (3 highest Ev, 4 lowest Ec, 5/6 Ei left/right, 7/8 Ev left/right, 9 Ei of the gap)", "", "-"},
        {"set.interface.IFdefect.Et", "energy of the level (from the reference level); it can be set but not read", "", "eV"},
        {"set.interface.IFdefect.capture.electron", "electron capture cross section, towards both neighbours", "", "cm2"},
        {"set.interface.IFdefect.capture.hole", "hole capture cross section, towards both neighbours", "", "cm2"},
        {"get.interface.IFdefect.capture.electron", "electron capture cross section towards the right neighbour", "", "cm2"},
        {"get.interface.IFdefect.capture.hole", "hole capture cross section towards the right neighbour", "", "cm2"},
        {"set.interface.IFdefect.Npeak", "peak sheet density of the distribution (the total follows)", "", "/cm2"},
        {"get.interface.IFdefect.Npeak", "peak sheet density of the distribution", "", "/cm2"},
        {"set.interface.IFdefect.tunneling.on", "tunnelling to the interface defect on", "", ""},
        {"set.interface.IFdefect.tunneling.off", "tunnelling to the interface defect off", "", ""},
        {"set.contact.flat.on", "flat-band contact: the work function follows the layer", "", ""},
        {"set.contact.flat.off", "the work function as given", "", ""},
        {"set.contact.flat.always", "a flat-band work function is found again at every batch step and after every set", "", ""},
        {"set.contact.flat.first", "a flat-band work function is kept as first found", "", ""},
        {"get.contact.flat", "1 for a flat-band contact", "", "-"},
        {"set.contact.tunneling.on", "tunnelling to the contact on", "", ""},
        {"set.contact.tunneling.off", "tunnelling to the contact off", "", ""},
        {"set.contact.optical.on", "the contact's optical filter on", "", ""},
        {"set.contact.optical.off", "the contact's optical filter off", "", ""},
        {"set.contact.optical.trans", "the filter is a transmission filter (and on)", "", ""},
        {"set.contact.optical.refl", "the filter is a reflection filter (and on)", "", ""},
        {"set.contact.optical.file", "the filter's file (the filter on, wavelength dependent)", "", ""},
        {"get.contact.optical.value", "the filter's value: the transmission or reflection of a filter independent of the wavelength", "", "-"},
        {"get.contact.optical", "1 when the contact has a filter", "", "-"},
        {"set.contact", "set a quantity of the left or right contact", "", ""},
        {"get.contact", "read a quantity of the left or right contact", "", ""},
        // get: results
        {"get.characteristics.voc", "open-circuit voltage of the last I-V curve", "", "V"},
        {"get.characteristics.jsc", "short-circuit current density of the last I-V curve", "", "mA/cm2"},
        {"get.characteristics.ff", "fill factor of the last I-V curve", "", "%"},
        {"get.characteristics.eta", "efficiency of the last I-V curve", "", "%"},
        {"get.characteristics.vmpp", "voltage at the maximum power point", "", "V"},
        {"get.characteristics.jmpp", "current density at the maximum power point", "", "mA/cm2"},
        {"get.action.workingpoint.temperature", "the working point's temperature", "ACTIE.TEMPERATURE", ""},
        {"get.action.workingpoint.voltage", "the working point's voltage", "ACTIE.VOLTAGE", ""},
        {"get.action.workingpoint.frequency", "the working point's frequency", "ACTIE.FREQUENCY", ""},
        {"get.action.Pin.from_lamp", "power of the whole spectrum", "ACTIE.POWERSPECTRUM", ""},
        {"get.action.Pin.after_cutoff", "power after the cut-off", "ACTIE.POWERCUTOFF", ""},
        {"get.action.Pin.in_cell", "power incident on the cell", "ACTIE.POWERINCIDENT", ""},
        {"get.action.Jideal.in_genfile", "ideal current of the generation file", "ACTIE.IDEALCURRENT", ""},
        {"get.action.Jideal.in_cell", "ideal current after the generation file's filter", "ACTIE.ATTENUATEDCURRENT", ""},
        {"get.external.Rs", "series resistance", "ACTIE.RS", ""},
        {"get.external.Rsh", "shunt resistance; 1e12 while the shunt is off (at start-up and after a load of a file that leaves it off)", "ACTIE.RSH", ""},
        {"get.external.Gsh", "shunt conductance", "ACTIE.GSH", ""},
        {"get.internal.reflection", "front reflection", "", "-"},
        {"get.internal.transmission", "front transmission", "", "-"},
        {"get.numberoflayers", "number of layers", "", "-"},
        {"get.celllength", "thickness of the whole cell", "", "um"},
        {"get.gx", "generation profile: x (um), G (/cm3 s)", "", ""},
        {"get.iv", "last I-V curve: V (V), J (mA/cm2)", "", ""},
        {"get.cv", "last C-V curve: V (V), C (nF/cm2)", "", ""},
        {"get.gv", "last G-V curve: V (V), G (S/cm2)", "", ""},
        {"get.cf", "last C-f curve: f (Hz), C (nF/cm2)", "", ""},
        {"get.gf", "last G-f curve: f (Hz), G (S/cm2)", "", ""},
        {"get.qe", "last QE curve: lambda (nm), QE (%)", "", ""},
        {"get.recorder", "the recorder's curve of the last batch", "", ""},
        {"get.meas", "a measured curve of the curve-fitting set-up", "", ""},
        {"get.recombination", "a recombination current against V of the last I-V curve (mA/cm2)", "", ""},
        {"get.energybands", "a profile of the last solution against x (um); energies in eV, densities /cm3, field V/cm, currents mA/cm2, rates /cm3 s", "", ""},
        {"get.energybands.Jtotal_scalar", "the total current of the last solution", "", "mA/cm2"},
        // action
        {"action.workingpoint.temperature", "working-point temperature", "ACTIE.TEMPERATURE", ""},
        {"action.workingpoint.voltage", "working-point voltage", "ACTIE.VOLTAGE", ""},
        {"action.workingpoint.frequency", "working-point frequency (C-V, ac)", "ACTIE.FREQUENCY", ""},
        {"action.workingpoint.numberofpoints", "steps from 0 V to the working-point voltage", "ACTIE.NPOINTS_MIS", ""},
        {"action.light", "illuminated", "", ""},
        {"action.dark", "dark", "", ""},
        {"action.generationfrominternalmodel", "generation computed from the spectrum and the optics", "", ""},
        {"action.generationfromfile", "generation read from the generation file", "", ""},
        {"action.spectrumfile", "the spectrum file (.spe, folder spectrum)", "", ""},
        {"action.generationfile", kActionGenerationText.c_str(), "", ""},
        {"action.spectrumcutoff.on", "cut the spectrum to a wavelength window", "", ""},
        {"action.spectrumcutoff.off", "use the whole spectrum", "", ""},
        {"action.spectrumcutoff.shortlambda", "shortest wavelength kept", "ACTIE.CUTOFFSHORT", ""},
        {"action.spectrumcutoff.longlambda", "longest wavelength kept", "ACTIE.CUTOFFLONG", ""},
        {"action.intensity.ND", "neutral-density filter (transmission 10^-ND)", "ACTIE.ND", ""},
        {"action.intensity.T", "neutral-density filter transmission", "ACTIE.TRANSMISSION", ""},
        {"action.illumination", "the side the light enters", "", ""},
        {"action.iv.doiv", "calculate the I-V sweep", "ACTIE.IV_ON", "", "", "any number: 0 off, another on"},
        {"action.iv.startV", "first voltage of the I-V sweep", "ACTIE.IV_START", ""},
        {"action.iv.stopV", "last voltage of the I-V sweep", "ACTIE.IV_STOP", ""},
        {"action.iv.increment", "voltage step of the I-V sweep", "ACTIE.IV_STEP", ""},
        {"action.iv.points", "points of the I-V sweep", "ACTIE.NPOINTS_IV", ""},
        {"action.iv.stopafterVoc", "end the I-V sweep past the open-circuit voltage", "ACTIE.STOPAFTERVOC", ""},
        {"action.iv.continueafterVoc", "sweep the whole I-V range", "ACTIE.STOPAFTERVOC", ""},
        {"action.cv.docv", "calculate the C-V sweep", "ACTIE.CV_ON", "", "", "any number: 0 off, another on"},
        {"action.cv.startV", "first voltage of the C-V sweep", "ACTIE.CV_START", ""},
        {"action.cv.stopV", "last voltage of the C-V sweep", "ACTIE.CV_STOP", ""},
        {"action.cv.increment", "voltage step of the C-V sweep", "ACTIE.CV_STEP", ""},
        {"action.cv.points", "points of the C-V sweep", "ACTIE.NPOINTS_CV", ""},
        {"action.cf.docf", "calculate the C-f sweep", "ACTIE.CF_ON", "", "", "any number: 0 off, another on"},
        {"action.cf.startf", "first frequency of the C-f sweep", "ACTIE.CF_START", ""},
        {"action.cf.stopf", "last frequency of the C-f sweep", "ACTIE.CF_STOP", ""},
        {"action.cf.pointsperdecade", "frequencies per decade of the C-f sweep", "ACTIE.CF_PERDECADE", ""},
        {"action.cf.totalpoints", "points of the C-f sweep", "ACTIE.NPOINTS_CF", ""},
        {"action.qe.doqe", "calculate the QE sweep", "ACTIE.QE_ON", "", "", "any number: 0 off, another on"},
        {"action.qe.startlambda", "first wavelength of the QE sweep", "ACTIE.QE_START", ""},
        {"action.qe.stoplambda", "last wavelength of the QE sweep", "ACTIE.QE_STOP", ""},
        {"action.qe.increment", "wavelength step of the QE sweep", "ACTIE.QE_STEP", ""},
        {"action.qe.points", "points of the QE sweep", "ACTIE.NPOINTS_QE", ""},
        // calculate, loop, clear, run, show
        {"calculate", "calculate the working point and the sweeps switched on (a single shot)", "", ""},
        {"calculate.singleshot", "the same as calculate", "", ""},
        {"calculate.batch", "run the batch loaded (one single shot per batch step)", "", ""},
        {"calculate.record", "run the batch with the recorder", "", ""},
        {"loop.start", "mark the start of a loop", "", ""},
        {"loop.stop", "go back to loop start unless |looperror| <= maxerror or maxiteration passes are done", "", ""},
        {"loop.maxiteration", "passes of the loop at most", "", ""},
        {"loop.maxerror", "the error at which the loop ends", "", ""},
        {"clear.scriptvariables.all", "reset every script variable: scalars and indexes to 0, each vector to three zeros", "", ""},
        {"clear.scriptvariables.allbutfirst3", "shorten every vector to its first 3 elements", "", ""},
        {"clear.scriptvariables.allbutlast3", "shorten every vector to its last 3 elements", "", ""},
        {"clear.simulations", "forget the calculated curves; resets the script variables too", "", ""},
        {"clear.plot", "empty the script graph", "", ""},
        {"clear.action", "switch every sweep off; working point back to 300 K, 0 V, 1 MHz, 5 steps", "", ""},
        {"clear.all", "forget the curves and empty the script variables", "", ""},
        {"run.script", "run another script file, then go on", "", ""},
        {"run.system", "run a command of the operating system", "", ""},
        {"run.dll", "call the user-function library beside the program; refused when there is none", "", ""},
        {"runscript", "run another script file, then go on", "", ""},
        {"runsystem", "run a command of the operating system", "", ""},
        {"rundll", "call the user-function library beside the program; refused when there is none", "", ""},
        {"show", "show the script variables: in their panel on the desktop, in the error log headless", "", ""},
        // math
        {"math.vectoradd", "R = A + B, element by element", "", ""},
        {"math.vectorsubtract", "R = A - B", "", ""},
        {"math.vectormultiply", "R = A * B", "", ""},
        {"math.vectordivide", "R = A / B", "", ""},
        {"math.push", "R = A followed by B", "", ""},
        {"math.integrate", "R = running integral of B over A", "", ""},
        {"math.differentiate", "R = dB/dA", "", ""},
        {"math.characteristics.all", "R = Voc, Jsc, FF, eta, Vmpp, Jmpp of the curve V=A, J=B", "", ""},
        {"math.scalaradd", "r = a + b", "", ""},
        {"math.scalarsubtract", "r = a - b", "", ""},
        {"math.scalarmultiply", "r = a * b", "", ""},
        {"math.scalardivide", "r = a / b", "", ""},
        {"math.scalarpower", "r = a ^ b", "", ""},
        {"math.vectorpower", "R = A ^ b", "", ""},
        {"math.constant", "R = b at every element of A", "", ""},
        {"math.vectorexp", "R = exp(A)", "", ""},
        {"math.vectorlog", "R = ln(A)", "", ""},
        {"math.vectorabs", "R = |A|", "", ""},
        {"math.vectorchange_sign", "R = -A", "", ""},
        {"math.vectorreciproque", "R = 1/A", "", ""},
        {"math.linear", "R = 0, 1, 2 ... as long as A", "", ""},
        {"math.scalarexp", "r = exp(a)", "", ""},
        {"math.scalarlog", "r = ln(a)", "", ""},
        {"math.scalarabs", "r = |a|", "", ""},
        {"math.scalarchange_sign", "r = -a", "", ""},
        {"math.scalarreciproque", "r = 1/a", "", ""},
        {"math.min", "r = smallest element of A", "", ""},
        {"math.max", "r = largest element of A", "", ""},
        {"math.sum", "r = sum of A", "", ""},
        {"math.sumofsq", "r = sum of squares of A", "", ""},
        {"math.product", "r = product of A", "", ""},
        {"math.average", "r = mean of A", "", ""},
        {"math.averageofsq", "r = mean square of A", "", ""},
        {"math.median", "r = median of A", "", ""},
        {"math.geometricaverage", "r = geometric mean of A", "", ""},
        {"math.rangeLin", "fill A linearly between its first and last element", "", ""},
        {"math.rangeLog", "fill A logarithmically between its first and last element", "", ""},
        {"math.increment", "i = i + 1", "", ""},
        {"math.decrement", "i = i - 1", "", ""},
        {"math.fillLinear", "R = count values from first to last, evenly spaced", "", ""},
        {"math.fillLinear.increment", "R = values from first to last in steps of the third number", "", ""},
        {"math.fillLogarithmic", "R = count values from first to last, logarithmically spaced", "", ""},
        {"math.fillLogarithmicperdecade", "R = values from first to last, the third number per decade", "", ""},
        {"math.fillConstant", "R = count copies of the value", "", ""},
        {"math.force_in_range", "bring r into the range", "", ""},
        {"math.interpolate", "r = Y at abscissa a, linear interpolation in X", "", ""},
        {"math.interpolate.linlog", "the same, linear in X and logarithmic in Y", "", ""},
        {"math.interpolate.loglin", "the same, logarithmic in X and linear in Y", "", ""},
        {"math.interpolate.loglog", "the same, logarithmic in X and Y", "", ""},
        {"math.characteristics", "r = the solar-cell parameter of the curve V, J", "", ""},
        {"math.Chi_sq", "r = chi-square of curve (X1, Y1) against the reference (X2, Y2)", "", ""},
        {"math.Chi_sq_log", "the same on the logarithms of Y", "", ""},
        {"math.closestindex", "i = index of the element of X closest to a", "", ""},
        {"math.extract", "R = the elements i to j of A", "", ""},
        {"math.series", "V, J = the two curves in series", "", ""},
        {"math.parallel", "V, J = the two curves in parallel", "", ""},
        // plot
        {"plot.clear", "empty the script graph", "", ""},
        {"plot.draw", "draw the second vector against the first in the script graph (`plot draw xy`: y against x, the first letter the abscissa); every curve drawn is shown, until it is unchecked in the graph's list of curves", "", ""},
        {"plot.drawversusindex", "draw vector A against its index in the script graph", "", ""},
    };
    return m;
}

bool Continues(const std::string& key, const std::string& path)
{
    return key == path || (key.size() > path.size() && key.compare(0, path.size(), path) == 0 && key[path.size()] == '.');
}

const Meaning* MeaningOf(const std::string& key)
{
    const Meaning* best = nullptr;
    for (const Meaning& m : Meanings())
        if (Continues(key, m.path) && (!best || std::string(m.path).size() > std::string(best->path).size())) best = &m;
    return best;
}


// The parts of the line as the interpreter takes it: the command, then the argument's parts with the
// families named by their word ("layer", "defect", ...).
std::vector<std::string> WorkingParts(const Combination& c, const Meaning& m)
{
    if (!m.works[0] || std::string(m.works) == "refused") return c.parts;
    const std::string w = m.works;
    const std::size_t space = w.find(' ');
    std::vector<std::string> parts = {w.substr(0, space)};
    for (std::string p : Split(w.substr(space + 1), '.')) {
        if (p == "layerN") p = "layer";
        else if (p == "interfaceN") p = "interface";
        else if (p == "contactleft|contactright") p = "contact";
        else if (p == "defectM") p = "defect";
        else if (p == "ifdefectM") p = "IFdefect";
        parts.push_back(p);
    }
    return parts;
}

// How a line is typed: the command, then its argument parts joined with dots, the families with
// their member number.
std::string Typed(const std::vector<std::string>& parts)
{
    std::string s = parts[0];
    for (std::size_t k = 1; k < parts.size(); ++k) {
        std::string p = parts[k];
        if (k == 1 && p == "layer") p = "layerN";
        else if (k == 1 && p == "interface") p = "interfaceN";
        else if (k == 1 && p == "contact") p = "contactleft|contactright";
        else if (k == 2 && p == "defect") p = "defectM";
        else if (k == 2 && p == "IFdefect") p = "ifdefectM";
        s += (k == 1 ? " " : ".") + p;
    }
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The quantity a device path names, by the record's script keys or its name; nullptr none.
const DeviceQuantity* DeviceQuantityOf(const std::vector<std::string>& parts)
{
    if (parts.size() < 3 || (parts[0] != "set" && parts[0] != "get")) return nullptr;
    QuantityRecord record;
    std::size_t first = 2;
    if (parts[1] == "layer" && parts[2] == "defect") {
        record = QuantityRecord::BulkDefect;
        first = 3;
    } else if (parts[1] == "layer" && parts[2].rfind("metadefect", 0) == 0) {
        record = QuantityRecord::Metastable;
        first = 3;
    } else if (parts[1] == "interface" && parts[2] == "IBtunneling") {
        record = QuantityRecord::Interface;
    } else if (parts[1] == "layer") {
        record = QuantityRecord::Material;
    } else if (parts[1] == "interface" && parts[2] == "IFdefect") {
        record = QuantityRecord::InterfaceDefect;
        first = 3;
    } else if (parts[1] == "contact") {
        record = QuantityRecord::Contact;
    } else {
        return nullptr;
    }
    if (parts.size() <= first) return nullptr;
    std::string path;
    for (std::size_t k = first; k < parts.size(); ++k) path += (k > first ? "." : "") + parts[k];
    const std::string key = Lower(parts[first]);
    path = Lower(path);
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == record && q.scriptKey && Lower(q.scriptKey) == path) return &q;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (q.record == record && ((q.scriptKey && Lower(q.scriptKey) == key) || Lower(q.name) == key)) return &q;
    return nullptr;
}

std::string QuantityUnit(const DeviceQuantity& q) { return q.userUnit[0] ? q.userUnit : "-"; }

std::string Escape(std::string s)
{
    std::string out;
    for (char c : s) {
        if (c == '|') out += "\\|";
        else out += c;
    }
    return out;
}

const char* RecordName(QuantityRecord r)
{
    switch (r) {
    case QuantityRecord::Material: return "layer";
    case QuantityRecord::Contact: return "contact";
    case QuantityRecord::BulkDefect: return "bulk defect";
    case QuantityRecord::Metastable: return "metastable transition";
    case QuantityRecord::InterfaceDefect: return "interface defect";
    case QuantityRecord::Interface: return "interface";
    case QuantityRecord::WorkPoint: return "working point";
    }
    return "";
}

const char* ScriptPrefix(QuantityRecord r)
{
    switch (r) {
    case QuantityRecord::Material: return "layerN.";
    case QuantityRecord::Contact: return "contactleft.";
    case QuantityRecord::BulkDefect: return "layerN.defectM.";
    case QuantityRecord::Metastable: return "layerN.metadefectM.";
    case QuantityRecord::InterfaceDefect: return "interfaceN.ifdefectM.";
    case QuantityRecord::Interface: return "interfaceN.";
    case QuantityRecord::WorkPoint: return "";
    }
    return "";
}

struct ScriptRow {
    std::vector<std::string> parts;
    std::string type;
    std::string def;
    bool refused;
};

// A member of each family for the script that tries the lines.
std::string Concrete(const std::vector<std::string>& parts)
{
    std::string s;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        std::string p = parts[k];
        if (k == 1 && (p == "layer" || p == "interface")) p += "1";
        else if (k == 1 && p == "contact") p = "contactleft";
        else if (k == 2 && (p == "defect" || p == "IFdefect")) p = (p == "defect" ? "defect1" : "ifdefect1");
        s += (k == 1 ? "" : ".") + p;
    }
    return s;
}

// A script that tries every device line of the reference in the form given there on the shipped
// CdTe cell (one interface defect added): each quantity read, then set to the value read, and
// every action line with its panel's default. A line the interpreter does not take ends the run
// with a non-zero status.
template <class RowAt>
std::string PathsScript(std::size_t n, RowAt rowAt)
{
    std::ostringstream s;
    s << "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\nset interface1.ifdefect1.add\n";
    // The lines whose value can be read back: their set takes the value read; the others a plain 0.
    std::set<std::string> readable;
    for (std::size_t k = 0; k < n; ++k) {
        const ScriptRow r = rowAt(k);
        if (!r.refused && r.parts[0] == "get") readable.insert(Concrete(r.parts));
    }
    for (std::size_t k = 0; k < n; ++k) {
        const ScriptRow r = rowAt(k);
        const std::string& cmd = r.parts[0];
        const std::string path = Concrete(r.parts);
        if (r.parts.size() < 2 || r.refused) continue;
        const std::string& family = r.parts[1];
        const bool device = family == "layer" || family == "interface" || family == "contact";
        if (device && cmd == "get") {
            s << "get " << path << " xvalue\n";
        } else if (device && cmd == "set" && r.type == "VALUE_TYPE_NUMBER") {
            // A split changes the stack the later lines name; the structure tests try it.
            if (r.parts.size() > 2 && r.parts[2] == "split") continue;
            if (readable.count(path)) s << "get " << path << " xvalue\nset " << path << " xvalue\n";
            else s << "set " << path << " 0\n";
        } else if (cmd == "action" && family != "generationfromfile" && family != "generationfile") {
            std::string value = r.def;
            if (family == "spectrumfile") value = "AM1_5G 1 sun.spe";
            if (r.type == "VALUE_TYPE_NONE") value.clear();
            s << "action " << path << (value.empty() ? "" : " " + value) << "\n";
            // Lit again after the dark line, so that the lines that need light (stop after Voc) are
            // tried as a user gives them.
            if (family == "dark") s << "action light\n";
        } else if (cmd == "get" && family == "action") {
            s << "get " << path << " xvalue\n";
        }
    }
    s << "set layer1.name CdTe\nset quitscript.quitvorna\n";
    return s.str();
}

std::string Generate(const std::string& source, std::string* error, std::string* pathsScript = nullptr)
{
    std::vector<Combination> combinations;
    if (!ReadDescription(source + "/data/scriptdescription3303.txt", &combinations)) {
        *error = "cannot read the language description in " + source + "/data";
        return {};
    }
    panelfile::File panels;
    {
        std::ifstream in(source + "/data/vorna.panels");
        std::string e;
        if (!in || !panelfile::Parse(in, "vorna.panels", &panels, &e)) {
            *error = "cannot read the panel file: " + e;
            return {};
        }
    }
    std::ostringstream o;
    o << "<!-- Written by tools/guideref.cpp from data/scriptdescription3303.txt, src/model/quantities.cpp\n"
         "     and data/vorna.panels; do not edit by hand: run build/guideref . > docs/reference.md -->\n"
         "# VORNA reference\n\n"
         "The tables of this page are written from the program's own tables, so they list what this build\n"
         "knows. The guide ([guide.md](guide.md)) explains how to use them.\n\n";

    // The script language.
    o << "## Script commands and argument paths\n\n"
         "A script line is `command argument value`: the argument's parts joined with dots, the value after a\n"
         "space. `layerN` is `layer1` ... `layer7`, `interfaceN` is `interface1` ... `interface6` (between\n"
         "layer N and N+1), `defectM` is `defect1` ... `defect7`, `ifdefectM` is `ifdefect1` ... `ifdefect3`.\n"
         "Device values are in the units of the editors (the \"unit\" column), never converted. A number may\n"
         "also be a script variable (`xvalue`, `yvector[2]`, ...). Default and range come from the program's\n"
         "panels where a panel control holds the setting.\n\n"
         "A value that runs into text is the number it begins with (`2.5abc` is 2.5, `300K` is 300), reported\n"
         "(exit status 1); one with a mark between its digits (`1,5`, `1'000`, `3/4`, `2*3`, `10^3`), too large\n"
         "(`1e400`) or `nan` is reported and leaves the setting as it was. A number of points and an index take\n"
         "the integer part of their number (`action iv.points 20.5` is 20, `LIST[1.5]` is entry 1). A path\n"
         "names its setting part by part: one with an empty part or a dot at its end (`external..Rs`,\n"
         "`external.Rs.`) is refused and changes nothing; a `set` or `action` path with parts past those its\n"
         "setting takes (`external.Rs.foo`, `layer1.Eg.foo`) sets the setting and reports the parts passed\n"
         "over (exit status 1), and a `get` of one returns nothing. The guide says what each file road takes\n"
         "([guide.md](guide.md#the-definition-file)).\n\n"
         "| line | value | meaning | unit | default | range |\n|---|---|---|---|---|---|\n";
    std::set<std::string> used;
    std::vector<std::string> missing;
    struct Row {
        std::string line, value, meaning, unit, def, range;
        std::vector<std::string> proposed;   // the editor's spellings the interpreter does not take
        std::vector<std::string> parts;
        std::string type;
        bool refused = false;
    };
    std::vector<Row> rows;
    for (const Combination& c : combinations) {
        const Meaning* m = MeaningOf(c.key);
        if (!m) {
            missing.push_back(c.key);
            continue;
        }
        used.insert(m->path);
        std::string unit = m->unit[0] ? m->unit : "", def = "", range = "";
        if (m->control[0]) {
            const std::string ctl = m->control;
            const std::size_t dot = ctl.find('.');
            const panelfile::Control* pc = FindControl(panels, ctl.substr(0, dot), ctl.substr(dot + 1));
            if (!pc) {
                *error = "the panel file has no control " + ctl + " (meaning of " + c.key + ")";
                return {};
            }
            if (unit.empty()) unit = pc->unit;
            def = pc->hasDefault ? pc->defaultValue : "";
            // A value read by get has no range of its own.
            if (c.parts[0] != "get") range = ControlRange(*pc);
            if (const DeviceQuantity* q = WorkPointRowOfControl(ctl); q && c.parts[0] != "get")
                range = ValueRangeText(q->range);
            // A numerical setting is judged by its row, not by the control that shows it, and the script
            // gives it in the panel's unit.
            if (const NumericalRow* r = NumericalRowOfControl(ctl.substr(0, dot), pc->id); r && c.parts[0] != "get") {
                range = NumericalRangeWords(*r, true);
                def = ChosenDefault(*r, def);
            }
            if (c.parts[0] == "action") range = ActionRange(c.key);
        }
        if (m->range[0] && c.parts[0] != "get") range = m->range;
        // Only a number has a range.
        if (c.type != "VALUE_TYPE_NUMBER" && c.type != "VALUE_TYPE_INTEGER" && c.type != "VALUE_TYPE_BINARY") range = "";
        const std::vector<std::string> parts = WorkingParts(c, *m);
        if (const DeviceQuantity* q = DeviceQuantityOf(parts)) {
            unit = QuantityUnit(*q);
            if (c.parts[0] != "get") range = ValueRangeText(q->range);
        }
        const auto vt = ValueTypes().find(c.type);
        if (vt == ValueTypes().end()) {
            *error = "value type " + c.type + " of " + c.key + " has no description";
            return {};
        }
        // The description gives `plot draw` the type of a two-vector operation, but its letters are a curve's:
        // the abscissa first, as the interpreter takes them.
        const std::string& takes = c.key == "plot.draw" ? ValueTypes().at("VALUE_TYPE_SCRIPT_VECTORS") : vt->second;
        const std::string line = Typed(parts), proposed = Typed(c.parts);
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.line == line; });
        if (same == rows.end()) {
            rows.push_back({line, takes, m->meaning, unit, def, range, {}, parts, c.type,
                            std::string(m->works) == "refused"});
            same = rows.end() - 1;
        }
        if (proposed != line) same->proposed.push_back(proposed);
    }
    if (!missing.empty()) {
        *error = "no meaning for the script path(s):";
        for (const std::string& k : missing) *error += " " + k;
        return {};
    }
    for (const Meaning& m : Meanings()) {
        if (!used.count(m.path)) {
            *error = std::string("a meaning for a path the language description does not have: ") + m.path;
            return {};
        }
    }
    if (pathsScript) {
        *pathsScript = PathsScript(rows.size(), [&](std::size_t k) {
            return ScriptRow{rows[k].parts, rows[k].type, rows[k].def, rows[k].refused};
        });
    }
    for (const Row& r : rows) {
        std::string meaning = r.meaning;
        for (const std::string& p : r.proposed)
            meaning += " (the script editor proposes `" + p + "`, which the interpreter does not take)";
        o << "| `" << Escape(r.line) << "` | " << r.value << " | " << Escape(meaning) << " | " << Escape(r.unit)
          << " | " << r.def << " | " << Escape(r.range) << " |\n";
    }

    // The device quantities.
    o << "\n## Device quantities\n\n"
         "Every quantity a definition file, an editor, a batch or a script can set. A definition file holds the\n"
         "value in SI units (the \"file unit\", written after the numbers); editors, batch keys and the script\n"
         "use the \"user unit\". A value outside its range is refused wherever it enters. The script path\n"
         "follows `set` or `get` (`contactright.` for the right contact). A graded quantity's line holds seven\n"
         "numbers and two codes (see the guide).\n\n"
         "| belongs to | quantity | file key | file unit | user unit | range | script path | graded |\n"
         "|---|---|---|---|---|---|---|---|\n";
    for (const DeviceQuantity& q : DeviceQuantities()) {
        const std::string fileUnit = q.fileLine ? FileUnit(q, QuantityWriter::SavedProblem) : "";
        const std::string script = q.scriptKey ? std::string(ScriptPrefix(q.record)) + q.scriptKey : "";
        o << "| " << RecordName(q.record) << " | " << Escape(q.name) << " | " << Escape(q.fileKey) << " | "
          << Escape(fileUnit.empty() ? (q.fileLine ? "-" : "(not written)") : fileUnit) << " | "
          << QuantityUnit(q) << " | " << ValueRangeText(q.range) << " | "
          << (script.empty() ? "" : "`" + Escape(script) + "`") << " | " << (IsGradedQuantity(q) ? "yes" : "")
          << " |\n";
    }

    // The numerical settings, from their rows.
    o << "\n## Numerical settings\n\n"
         "The settings of the numerical settings panels (Action panel, \"Numerical settings ...\", and in it\n"
         "\"More numerical settings ...\"), one row each: its member of the record, its key in the\n"
         "convergence section of a definition file (an all-settings file carries that section too), its\n"
         "script path after `set`, its controls on the two panels, its default and its range, in the unit\n"
         "given (the panel shows the QE light per cm2 and in mW/cm2, and the script takes it so). A value\n"
         "outside its range is refused wherever it enters, with the same words, and the settings keep\n"
         "their values; the minimum ratio between neighbouring points may not lie above the maximum.\n\n"
         "| setting | member | file key | script path | control | more settings control | unit | default | range |\n"
         "|---|---|---|---|---|---|---|---|---|\n";
    const auto controlName = [&](const char* panel, int id) -> std::string {
        if (id == 0) return "";
        for (const panelfile::Panel& p : panels.panels) {
            if (p.constant != std::string("PANEL_") + panel) continue;
            for (const panelfile::Control& c : p.controls)
                if (c.id == id) return c.name;
        }
        return "?";
    };
    const NumericalSettings defaults = [] {
        NumericalSettings d;
        return d;
    }();
    for (const NumericalRow& r : NumericalRows()) {
        char def[40];
        std::snprintf(def, sizeof def, "%.6g", NumericalValue(defaults, r.field));
        o << "| " << Escape(r.name) << " | `" << r.member << "` | " << (r.fileKey ? "`" + Escape(r.fileKey) + "`" : "")
          << " | " << (r.scriptPath ? "`" + std::string(r.scriptPath) + "`" : "") << " | "
          << controlName("NUMERICAL", r.control) << " | " << controlName("MORENUMERICAL", r.moreControl) << " | "
          << Unit(r.unit) << " | " << def << " | " << Escape(NumericalRangeWords(r)) << " |\n";
    }
    // The panels' other value controls: choices of the panels themselves, not numerical settings.
    o << "\nThe panels' other controls:\n\n| panel | setting | control | default | range |\n|---|---|---|---|---|\n";
    for (const char* panel : {"NUMERICAL", "MORENUMERICAL"}) {
        for (const panelfile::Panel& p : panels.panels) {
            if (p.constant != std::string("PANEL_") + panel) continue;
            for (const panelfile::Control& c : p.controls) {
                const bool value = c.kind == "numeric" || c.kind == "checkbox" || c.kind == "ring";
                if (!value || c.mode == "indicator" || !c.visible || c.name == "RESERVED") continue;
                bool row = c.name == "SPARSEP";   // the carrier loops' one sparse handling, as SPARSEN
                for (const NumericalRow& r : NumericalRows())
                    row = row || (std::string(panel) == "NUMERICAL" ? r.control : r.moreControl) == c.id;
                if (row || c.name.rfind("COPY", 0) == 0) continue;
                o << "| " << p.title << " | " << Escape(OneLine(c.label)) << " | " << c.name << " | "
                  << (c.hasDefault ? c.defaultValue : "") << " | " << Escape(ControlRange(c)) << " |\n";
            }
        }
    }
    o << "\n";

    // The keywords of batch settings files.
    o << "\n## Batch settings files\n\n"
         "A batch settings file (`.sbf`, folder `bdf`) holds one block per varied quantity, headed\n"
         "`Batch parameter N :` (N from 0). Its four lines `Label 1 :` ... `Label 4 :` name the quantity: where it\n"
         "is (label 1), which quantity (label 2), which property of a defect, metastable transition, cut-off or\n"
         "monochromator (label 3) and which part of it (label 4: a pure material, a side, a grading parameter,\n"
         "a grading file, a defect level or a working point). A label is read by the keyword below that begins\n"
         "the text after the colon, case ignored, the longest where two do (`Rsh` before `Rs`); `nihil` is\n"
         "none. A defect's density is `Label 2 : defect 1` with `Label 3 : Nt total` (`Label 2 : Nt` names\n"
         "no key). Then come `simultaneous :` (1: steps together with the block before it), `values from a\n"
         "list :`, `logarithmic variation :`, and `startvalue :`, `stopvalue :` and `number of steps :` in the\n"
         "user's unit of the quantity (the device quantities' table above), or the list of values. A key that the\n"
         "loaded cell does not have (a layer it lacks, a defect property of a layer without that defect) is\n"
         "refused when the file is loaded.\n\n";
    for (int level = 1; level <= 4; ++level) {
        static const char* const heading[] = {"", "where", "which quantity", "which property",
                                              "which part"};
        o << "### Label " << level << " (" << heading[level] << ")\n\n";
        const std::vector<int> codes = BatchKeyCodes(level);
        std::string line;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            std::string word = BP_constantToBatchKeyWord(codes[k], level);
            const bool tab = !word.empty() && word.back() == '\t';
            if (tab) word.pop_back();
            line += (k ? " · `" : "`") + Escape(word) + "`" + (tab ? " (a tab after it)" : "");
        }
        o << line << "\n\n";
    }

    // The keywords of recorder settings files.
    o << "## Recorder settings files\n\n"
         "A recorder settings file (`.srf`, folder `bdf`) holds one block per recorded item, headed\n"
         "`Recorder parameter N :` (N from 0), with the lines `recorder type :` and `recorder property :`\n"
         "followed by the keywords below, spelt exactly so (`recorder type :cell characterisctics`, as the\n"
         "program writes it): a text is read by the first keyword it begins with, case ignored, and a word\n"
         "that begins with none of them (`FF`, `Voc`, `cell characteristics`), or none, is reported with its\n"
         "line and the item is refused. An item of a profile\n"
         "along the device or of a defect takes further lines, numbers counted from 0: the generation and\n"
         "recombination rates through a defect level (`IPV`, capture, emission, net generation) and the\n"
         "occupation of defects take `recorder layer :`, `recorder defect :` and `recorder level :`; the cell\n"
         "definition's defect density takes `recorder layer :` and `recorder defect :`, its defect and\n"
         "activation energy `recorder level :` too; an ac function takes `recorder ac property :` (`"
      << REC_constantToRecorderKeyWord(REC_LAYER_REAL, 3) << "` or `" << REC_constantToRecorderKeyWord(REC_LAYER_IMAG, 3)
      << "`); an\n"
         "interface item takes `recorder interface :` and, for the occupations, `recorder defect :`. The column\n"
         "\"panel\" is the property's name on the Record Properties Panel; a property marked \"(several)\" is the\n"
         "panel's choice of all of its type at once, which the file lists one by one.\n\n"
         "| recorder type | recorder property | panel | unit |\n|---|---|---|---|\n";
    for (int type : RecorderKeyCodes(1)) {
        for (int code : RecorderKeyCodes(2)) {
            if (RecordPropertyType(code) != type) continue;
            RecorderParameter item;
            item.rectype = type;
            item.recprop = code;
            const bool composite = RecordItemText(item).empty();
            std::string panel = RecordPropertyRingLabel(type, code);
            if (composite) panel += " (several)";
            const std::string unit = Latin1ToUtf8(RecordPropertyUnit(code));
            o << "| `" << REC_constantToRecorderKeyWord(type, 1) << "` | `"
              << Escape(REC_constantToRecorderKeyWord(code, 2)) << "` | " << Escape(panel.empty() ? "-" : panel)
              << " | " << Escape(unit.empty() ? "-" : unit) << " |\n";
        }
    }

    // The lines of the files that take one of a list of words.
    o << "\n## Words of definition, material and grading files\n\n"
         "These lines take one of a list of words after the key and its colon (blanks after the colon or\n"
         "none; letter case is ignored). \"found anywhere\" means each word is sought anywhere after the key and\n"
         "the last of the list that is found decides, so `doubleacceptor` is not read as `acceptor`; \"begins\n"
         "the value\" means the value must begin with the word and a longer word still counts (`interpolation:\n"
         "linear` is `lin`); \"the first word\" means the first word after the colon must be the word itself. A\n"
         "line that gives a word not on its list, or none, is reported with the file and the line (the run\n"
         "ends with 1) and the line's value stays as the last column says. In a grading file the first line of\n"
         "a kind with a word of its list decides; a second line of the same kind is reported too.\n\n"
         "| file | key | words | read as | meaning |\n|---|---|---|---|---|\n";
    for (const KeywordLine& row : KeywordLines()) {
        std::string keys, words;
        for (const char* k : row.keys) keys += (keys.empty() ? "`" : " or `") + Escape(k) + "`";
        for (const char* w : row.words) words += (words.empty() ? "`" : " · `") + Escape(w) + "`";
        const char* how = row.match == WordMatch::Anywhere ? "found anywhere"
                          : row.match == WordMatch::Begins ? "begins the value"
                                                           : "the first word";
        o << "| " << row.files << " | " << keys << " | " << words << " | " << how << " | " << Escape(row.meaning)
          << " |\n";
    }

    // The numbers of the key-line files, as the one number rule reads them.
    o << "\n## Numbers in the files\n\n"
         "A key line's value is read where it stands, after the key's colon. A number written against text\n"
         "(`d : 2.5e-06m`, `Temperature : 310K`, `type : donor ( 1x level(s) )`) is the number it begins with,\n"
         "reported once with the file and the line (the run ends with 1), in definition, material, action-list,\n"
         "batch, recorder and all-settings files alike. A number with a mark between its digits (`1,5`,\n"
         "`1'000`, `3/4`, `2*3`, `10^3`), one too large (`1e400`) and `nan` are refused with the file and the\n"
         "line: a definition or material file is then not taken, an action-list line keeps its setting, and a\n"
         "batch row or recorder item that holds one is not run. The guide has the table of every road\n"
         "([guide.md](guide.md#the-definition-file)).\n";

    // The filter file, read like a grading file's points.
    o << "\n## Filter files\n\n"
         "A filter file (folder `filter`) holds one point on every line that begins with two numbers: the\n"
         "wavelength in nm and the transmission (or reflection) in percent, 0 to 100; the wavelengths rise.\n"
         "The points are interpolated linearly at the spectrum's wavelengths. Past its first or last point the\n"
         "file is carried along the straight line through its first or last two, held within 0 to 100 %, and\n"
         "where the light is used that is said once, naming the file's wavelengths and the spectrum's (the run\n"
         "ends with 1); a dark run uses no spectrum and says nothing of it. A filter file that is missing, holds\n"
         "no point or whose wavelengths do not rise gives way to the contact's filter value wherever its cell\n"
         "is loaded or checked, reported (1); a value outside 0 to 100 is reported and the file taken, each\n"
         "percentage it gives held at 100 % above 100 and at 0 % below 0.\n";

    // The spectrum file, whose format its readers alone define.
    o << "\n## Spectrum files\n\n"
         "A spectrum file (`.spe`, folder `spectrum`) is plain text. Every line that begins with two numbers is a\n"
         "point of the spectrum: the wavelength in nm, then the light power of that wavelength's bin in W/m2 (the\n"
         "power of the stretch of the spectrum the point stands for, not a power per nm; the powers add up to\n"
         "the whole spectrum's, 1000.37 W/m2 in `AM1_5G 1 sun.spe`). What follows the two numbers is ignored;\n"
         "every other line (a title, column heads, a blank line) is passed over, so a file has no keywords and\n"
         "no header of its own. At most "
      << MAX_DATA_LINES
      << " points are taken, the rest of a longer file is not read; that is said once, with the file and the\n"
         "lines taken and left (the run ends with 1).\n"
         "The wavelengths may stand in any order: without the spectrum cut-off the file's order is kept; with\n"
         "it the points are sorted and the two cut-off wavelengths become points of the spectrum. A missing\n"
         "spectrum is replaced by the standard one (reported); one without a point is refused by the\n"
         "calculation that needs it.\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 4 && std::string(argv[2]) == "--check";
    const bool paths = argc == 3 && std::string(argv[2]) == "--paths-script";
    if (argc != 2 && !check && !paths) {
        std::cerr << "usage: guideref <source folder> [--check <reference file> | --paths-script]\n";
        return 2;
    }
    std::string error, script;
    const std::string text = Generate(argv[1], &error, &script);
    if (!error.empty()) {
        std::cerr << "guideref: " << error << "\n";
        return 1;
    }
    if (argc == 2 || paths) {
        std::cout << (paths ? script : text);
        return 0;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str() != text) {
        std::cerr << "guideref: " << argv[3] << " is not what the program's tables give; "
                  << "write it anew with: build/guideref . > docs/reference.md\n";
        return 1;
    }
    return 0;
}
