// The get command: single numbers of the panels, the last calculation, the mesh and the device,
// stored in the script variable that the value text names.
#include <algorithm>

#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/workpoint_record.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"

using namespace script_detail;

namespace {

// Thermal energy at 300 K divided by 300 gives the energy per kelvin; multiplied by the
// temperature it gives kT. At 150 K the result is half of kThermalEnergy300.
constexpr double kKTFactor = kThermalEnergy300 / 300.0;

// Working-point quantities of the action working point (second part) and of the initial state, from
// their records.
bool ActionQuantity(const std::string& second, const std::string& third, const std::string& fourth, double& got)
{
    using F = WorkPointField;
    // The cut-off wavelengths go by several names: this helper takes those of the short side and
    // the next one those of the long side. Both are used for the action and for the initial
    // working point.
    const auto shortCut = [](const std::string& t) {
        return Begins(t, "short") || Begins(t, "lambda1") || Begins(t, "lambdas");
    };
    const auto longCut = [](const std::string& t) {
        return Begins(t, "long") || Begins(t, "lambda2") || Begins(t, "lambdal");
    };
    // The flag of WorkPointValue selects the record: false reads the action working point, true
    // the initial one. The two helpers keep the flag out of the lines below.
    const auto action = [](F field) { return WorkPointValue(false, field); };
    const auto initial = [](F field) { return WorkPointValue(true, field); };
    if (Begins(second, "work")) {
        if (Begins(third, "temp") || BeginsExact(third, "T")) got = action(F::Temperature);
        else if (Begins(third, "kT")) got = action(F::Temperature) * kKTFactor;
        else if (Begins(third, "volt") || BeginsExact(third, "V")) got = action(F::Voltage);
        else if (Begins(third, "freq") || BeginsExact(third, "f")) got = action(F::Frequency);
        return true;
    }
    if (Begins(second, "spectrumc") && shortCut(third)) {
        got = action(F::CutoffShort);
        return true;
    }
    if (Begins(second, "spectrumc") && longCut(third)) {
        got = action(F::CutoffLong);
        return true;
    }
    if (Begins(second, "intensity") && Begins(third, "ND")) {
        got = action(F::NeutralDensity);
        return true;
    }
    // The same "T" means transmission here and temperature under "work"; the second part decides
    // which.
    if (Begins(second, "intensity") && (BeginsExact(third, "T") || Begins(third, "trans"))) {
        got = action(F::Transmission);
        return true;
    }
    if (Begins(second, "gen") && Begins(third, "att")) {
        got = action(F::Attenuation);
        return true;
    }
    if (Begins(second, "Pin")) {
        // The longer "after_cutoff_and_ND" has to be tested before "after_cutoff", which is its
        // beginning and would otherwise catch it. It gives the same value as "in_cell".
        if (Begins(third, "from_lamp")) got = wp.lampPower;
        else if (Begins(third, "after_cutoff_and_ND")) got = wp.powerInCell;
        else if (Begins(third, "after_cutoff")) got = wp.powerAfterCutoff;
        else if (Begins(third, "in_cell")) got = wp.powerInCell;
        return true;
    }
    if (Begins(second, "Jideal")) {
        // What the panel shows of the G(x) file's current: worked out from the record, no input.
        const int a = PanelHandle(PanelId::actie);
        if (Begins(third, "in_genfile")) got = AnyCtrlReal(a, PANEL_ACTIE_IDEALCURRENT);
        else if (Begins(third, "after_attenuation") || Begins(third, "in_cell"))
            got = AnyCtrlReal(a, PANEL_ACTIE_ATTENUATEDCURRENT);
        return true;
    }
    // The initial state has one level more in its path, so the third and fourth parts do here what
    // the second and third do above. Its voltage and temperature need only three parts, its
    // cut-offs four.
    if (Begins(second, "initialw")) {
        if (Begins(third, "temp") || BeginsExact(third, "T")) got = initial(F::Temperature);
        else if (Begins(third, "kT")) got = initial(F::Temperature) * kKTFactor;
        else if (Begins(third, "volt") || BeginsExact(third, "V")) got = initial(F::Voltage);
        else if (Begins(third, "spectrumc") && shortCut(fourth)) got = initial(F::CutoffShort);
        else if (Begins(third, "spectrumc") && longCut(fourth)) got = initial(F::CutoffLong);
        else if (Begins(third, "intensity") && Begins(fourth, "ND")) got = initial(F::NeutralDensity);
        else if (Begins(third, "intensity") && (BeginsExact(fourth, "T") || Begins(fourth, "trans")))
            got = initial(F::Transmission);
        else if (Begins(third, "gen") && Begins(fourth, "att")) got = initial(F::Attenuation);
        return true;
    }
    // False tells the caller that the path fits none of the groups; it then reports the failure
    // and stores nothing.
    return false;
}

// The solar-cell parameters of the newest calculation; false when nothing is to be stored.
bool Characteristics(const std::string& second, const std::string& getLine, double& got)
{
    const char* title = "Script command get characteristics";
    // Without a current calculation there is nothing to read: the failure is reported and the
    // script variable keeps its old value.
    if (!pointer_naar_huidige) {
        ReportCommandFailure(title, "No IV-calculation is made yet\ncell characteristics not defined");
        return false;
    }
    if (!pointer_naar_eerste) return false;
    // The list is linked from the oldest calculation to the newest, so the walk ends at the last
    // one made. The cost grows with the number of stored calculations.
    const DataListElement* e = pointer_naar_eerste;
    while (e->next) e = e->next;
    // The test looks at the settings stored with that calculation, not at the present panel
    // switches, which may have changed since. Either an IV or a CV sweep will do.
    if (!e->actions.sweep[SWEEP_IV].on && !e->actions.sweep[SWEEP_CV].on) {
        ReportCommandFailure(title, "The last calculation was not an IV or CV-calculation\ncell characteristics not defined");
        return false;
    }
    const SolarCellParameters& c = e->solarcell;
    struct Row {
        const char* key;
        double value;
        int determined;
        const char* message;
    };
    // Each row pairs a keyword with its value, the flag that says whether it was found, and the
    // message for when it was not. Vmpp and Jmpp share the flag of eta, as all three come from the
    // maximum power point.
    const Row rows[] = {
        {"eta", c.eta, c.eta_determined, "eta could not be determined from the last IV calculation; eta = 0 returned"},
        {"jsc", c.Jsc, c.Jsc_determined, "Jsc could not be determined from the last IV calculation; Jsc = 0 returned"},
        {"voc", c.Voc, c.Voc_determined, "Voc could not be determined from the last IV calculation; Voc = 0 returned"},
        {"ff", c.FF, c.FF_determined, "FF could not be determined from the last IV calculation; FF = 0 returned"},
        {"vmpp", c.Vmpp, c.eta_determined, "MPP could not be determined from the last IV calculation; Vmpp = 0 returned"},
        {"jmpp", c.Jmpp, c.eta_determined, "MPP could not be determined from the last IV calculation; Jmpp = 0 returned"},
    };
    for (const Row& r : rows) {
        // The first row whose key begins the second part wins. No key is the beginning of another,
        // so the order of the rows is free; a new key must keep to this.
        if (Begins(second, r.key)) {
            // An undetermined parameter reports a failure but still returns true, so that the
            // caller stores 0 and the variable does not keep a value from an earlier calculation.
            if (r.determined) {
                got = r.value;
            } else {
                ReportCommandFailure(title, r.message);
                got = 0.0;
            }
            return true;
        }
    }
    ReportCommandFailure("Error in interpreting a script get characteristics command",
                         getLine + "\nThe second part of the argument was not recognised");
    return false;
}

// The integer after the first run of non-digits ('layer2' -> 2); 0 without digits.
int LayerNumberOf(const std::string& first)
{
    // FirstInteger gives a negative number when there are no digits. It is turned into 0, which
    // the caller's range check refuses, so a bare "layer" is reported as layer 0.
    const int n = FirstInteger(first);
    return n < 0 ? 0 : n;
}

}  // namespace

// The path is split and its form checked first; then its first part selects a branch, and each
// branch ends the command. Numbers found here go through PostProcesValue to the variable named in
// value, while cell parameters and curves have their own routines. A branch that fails reports it
// and leaves before anything is stored.
void ProcessGetCommand(const std::string& argument, const std::string& value, ScriptVariables& script)
{
    std::string first, second, third, fourth;
    InterpretScriptVariable(argument, first, second, third, fourth);
    const std::string getLine = "Get-command: get " + argument + " " + value;
    // Tells the two uses of "layer" apart: with left or right in the second part the mesh edges
    // are asked for, otherwise a parameter of the layer.
    const bool leftRight = ContainsNoCase(second, "left") || ContainsNoCase(second, "right");
    double got = 0.0;
    // A path that does not name a quantity part by part returns nothing.
    std::string fault = PathFormFault(argument);
    // InterpretScriptVariable delivers four parts, so a fifth would go unnoticed without this
    // test.
    if (fault.empty() && !PathPartsPast(argument, 4).empty()) fault = "the path has more than four parts";
    // Parts past those the setting takes are passed over with a report, and the setting's value is
    // returned, as a set sets it.
    const std::string getLineText = "get " + argument + " " + value;
    // "interface" also begins with "int", so the device paths must be known before the tests
    // below; otherwise the parts of an interface path would be counted as those of the internal
    // group.
    const bool device = Begins(first, "contact") || Begins(first, "interface") || Begins(first, "layer");
    // These groups use two parts. The later ones use a single part, except a layer edge, which
    // uses two: "numberoflayers.x" gets a report on x and still returns the number of layers.
    if (fault.empty() && !device && (Begins(first, "ext") || Begins(first, "int") || Begins(first, "characteristics")))
        ReportPartsPassedOver("Script get command", getLineText, argument, 2);
    else if (fault.empty() && (Begins(first, "numberoflayers") || Begins(first, "celllength") ||
                               Begins(first, "cellength") || (Begins(first, "layer") && leftRight)))
        ReportPartsPassedOver("Script get command", getLineText, argument, Begins(first, "layer") ? 2 : 1);
    if (!fault.empty()) {
        ReportCommandFailure("Script get command", "Script command: get " + argument + " " + value +
                                                       "\nargument of get not recognised (" + fault +
                                                       "); nothing returned\n" + ScriptPlace());
        return;
    }

    // Device parameters are looked up by ArgumentToCellParameter with PATH_GET, and the field it
    // finds is stored according to its kind. Requests for a layer's left or right edge skip this
    // branch and are answered from the mesh further down.
    if (Begins(first, "contact") || Begins(first, "interface") || (Begins(first, "layer") && !leftRight)) {
        const std::string line = "get " + argument + " " + value;
        int kind = CELLPAR_NONE, preset = -1, refresh = 0;
        const CellFieldRef field =
            ArgumentToCellParameter(kind, first, second, third, fourth, preset, PATH_GET, line, value, refresh);
        // The check relies on the numeric order of the CELLPAR constants: a kind that a get should
        // return must have a value from CELLPAR_INT to CELLPAR_TEXT.
        if (field.found() && kind >= CELLPAR_INT && kind <= CELLPAR_TEXT)
            CellparameterToGetVariable(kind, field, argument, value, script);
        return;
    }
    if (Begins(first, "action")) {
        if (!ActionQuantity(second, third, fourth, got)) {
            ReportCommandFailure("Error in interpreting a script get action command",
                                 getLine + "\nThe rest of the argument was not recognised");
            return;
        }
        PostProcesValue(got, value, script, argument);
        return;
    }
    if (Begins(first, "ext")) {
        using F = WorkPointField;
        // Rs is compared as a whole word, because as a beginning it would also match "Rsh" and
        // return the series resistance for the shunt.
        if (EqualNoCase(second, "Rs")) {
            // A resistance that is switched off does not act, whatever number the record still
            // holds, so the get returns the value of a cell without it: 0 in series.
            got = wp.seriesResistanceOn ? WorkPointValue(false, F::SeriesResistance) : 0.0;
        } else if (Begins(second, "Rsh")) {
            // A shunt that is switched off has no finite resistance, and 1e12 is returned in its
            // place. The conductance below can give the exact value, 0.
            got = wp.shuntOn ? WorkPointValue(false, F::ShuntResistance) : 1e12;
        } else if (Begins(second, "Gsh")) {
            got = wp.shuntOn ? WorkPointValue(false, F::ShuntConductance) : 0.0;
        } else {
            ReportCommandFailure("Error in interpreting a script get external command",
                                 getLine + "\nThe rest of the argument was not recognised");
            return;
        }
        PostProcesValue(got, value, script, argument);
        return;
    }
    // "interface" begins with "int" too, but it has already returned from the device branch above;
    // this test must stay below that one.
    if (Begins(first, "int")) {
        if (Begins(second, "refl") || BeginsExact(second, "R")) got = AnyCtrlReal(PanelHandle(PanelId::cell), PANEL_CELL_RFRONT);
        else if (Begins(second, "trans") || BeginsExact(second, "T"))
            got = AnyCtrlReal(PanelHandle(PanelId::cell), PANEL_CELL_TFRONT);
        else {
            ReportCommandFailure("Error in interpreting a script get internal command",
                                 getLine + "\nThe rest of the argument was not recognised");
            return;
        }
        PostProcesValue(got, value, script, argument);
        return;
    }
    if (Begins(first, "characteristics")) {
        // On false nothing is stored. An undetermined parameter comes back as true with 0 and is
        // stored like any other value.
        if (Characteristics(second, getLine, got)) PostProcesValue(got, value, script, argument);
        return;
    }
    if (Begins(first, "layer")) {
        const int n = LayerNumberOf(first);
        // The layer number in the script counts from 1, and the check comes before the mesh arrays
        // are touched. In a cell of 3 layers, layer 4 and layer 0 are both refused.
        if (n < 1 || n > zonnecel.numberOfLayers) {
            ReportCommandFailure("Script command get characteristics",
                                 Fmt("In this problem there are %i layers; layer %i is not defined", zonnecel.numberOfLayers, n));
            return;
        }
        const Mesh& mesh = currentCalcVars.mesh;
        // The arrays count from 0, so layer 3 is element 2. The upper limit keeps the index within
        // arrays of MAX_LAYERS elements.
        const std::size_t li = static_cast<std::size_t>(std::min(n - 1, MAX_LAYERS - 1));
        const int left = mesh.first_point[li];
        const int right = mesh.last_point[li];
        // An index outside the present mesh gives position 0, as happens when there are no mesh
        // points yet.
        const auto position = [&](int i) {
            return i >= 0 && i < mesh.n_points ? mesh.x_um[static_cast<std::size_t>(i)] : 0.0;
        };
        if (Begins(second, "leftindex")) got = left;
        else if (Begins(second, "leftx")) got = position(left);
        else if (Begins(second, "rightindex")) got = right;
        else if (Begins(second, "rightx")) got = position(right);
        PostProcesValue(got, value, script, argument);
        return;
    }
    if (Begins(first, "numberoflayers")) {
        PostProcesValue(zonnecel.numberOfLayers, value, script, argument);
        return;
    }
    // Both spellings of the keyword are accepted, with one l or two.
    if (Begins(first, "celllength") || Begins(first, "cellength")) {
        const Mesh& mesh = currentCalcVars.mesh;
        // The last point of the last layer; without a mesh the cell has no length yet.
        const int layers = std::clamp(zonnecel.numberOfLayers, 0, MAX_LAYERS);
        // With 3 layers this is last_point[2]; without layers, -1 makes the test below return 0.
        // The result is the coordinate of that point, so it equals the length only for a mesh that
        // starts at x = 0.
        const int last = layers > 0 ? mesh.last_point[static_cast<std::size_t>(layers - 1)] : -1;
        got = last >= 0 && last < mesh.n_points ? mesh.x_um[static_cast<std::size_t>(last)] : 0.0;
        PostProcesValue(got, value, script, argument);
        return;
    }
    // Curves are tried last, after all the single numbers. A true return means that the command
    // has been dealt with there; false leads to the report below.
    if (ProcessGetCurveCommand(first, second, argument, value, script)) return;
    // A get that names nothing would leave the script computing with stale vectors unawares.
    ReportCommandFailure("Script get command", "Script command: get " + argument + " " + value +
                                                   "\nargument of get not recognised; nothing returned\n" +
                                                   ScriptPlace());
}
