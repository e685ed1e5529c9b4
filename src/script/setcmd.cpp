// The set command: error and output-list modes, the quit request, external resistances, the
// internal front reflection, script variables, the illumination side, the QE probe, analysis
// and mesh settings, and device fields by argument path.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/numpanels.h"
#include "app/panels.h"
#include "app/workpoint_panels.h"
#include "model/limits.h"
#include "model/nwsettings.h"
#include "model/numerical_settings.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "physics/flatband.h"
#include "problemfile/contactupdate.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/globals.h"
#include "panel_ids.h"

using namespace script_detail;

extern double Tfront;

namespace {

const char* kSetTitle = "Error whilst processing set command in script";

int ToInt(double d)
{
    if (!std::isfinite(d)) return 0;
    if (d > 2147483647.0) return 2147483647;
    if (d < -2147483647.0) return -2147483647;
    return static_cast<int>(d);
}

void ProcessSetExternalCommand(const std::string& second, const std::string& value, ScriptVariables& script,
                               const std::string& line)
{
    // A path that names no resistance at all is refused; one that names another ('external.Rp')
    // changes nothing, as it always has.
    if (second.empty()) {
        ReportCommandFailure(kSetTitle, "Script command: " + line +
                                            "\nArgument not recognised: no resistance named (Rs, Rsh or Gsh): not set\n" +
                                            ScriptPlace());
        return;
    }
    const bool series = Begins(second, "Rs") && !ContainsNoCase(second, "Rsh");
    const bool shunt = Begins(second, "Rsh") || Begins(second, "Gsh");
    const WorkPointField field = series           ? WorkPointField::SeriesResistance
                                 : Begins(second, "Rsh") ? WorkPointField::ShuntResistance
                                                         : WorkPointField::ShuntConductance;
    // A value that could not be read (reported) leaves the setting as it was.
    const ScriptValueUnit unit(series || shunt ? WorkPointUnit(field) : "");
    const std::optional<double> given = ScriptSettingNumber(value, script, line);
    if (!given) return;
    const double v = *given;
    // Setting a resistance puts it in circuit, so a script gives one only above 0 (whatever it
    // names): a slip of a script never shorts the cell through a shunt of 0 nor puts a series
    // resistance of 0 in circuit. A value out of the quantity's range is named too, as every other
    // path names it.
    if (!(v > 0.0)) {
        std::string text = "Script command: " + line + "\nValue not recognised as a positive number";
        if (series || shunt)
            if (const auto why = WorkPointRefusal(field, v)) text += "\n" + *why + ": not set";
        ReportCommandFailure(kSetTitle, text);
        return;
    }
    if (!series && !shunt) return;
    if (const auto why = SetWorkPointValue(false, field, v)) {
        ReportCommandFailure(kSetTitle, "Script command: " + line + "\n" + *why + ": not set");
        return;
    }
    const WorkPointField on = series ? WorkPointField::SeriesOn : WorkPointField::ShuntOn;
    SetWorkPointValue(false, on, 1);
    ShowWorkPoint(false);
}

void ProcessSetInternalCommand(const std::string& second, const std::string& value, ScriptVariables& script,
                               const std::string& line)
{
    if (second.empty()) {
        ReportCommandFailure(kSetTitle, "Script command: " + line +
                                            "\nArgument not recognised: neither reflection nor transmission named: not "
                                            "set\n" + ScriptPlace());
        return;
    }
    const std::optional<double> given = ScriptSettingNumber(value, script, line);
    if (!given) return;
    const double v = *given;
    if (!(v > 0.0 && v <= 1.0)) {
        ReportCommandFailure(kSetTitle,
                             "Script command: " + line + "\nValue not recognised as a positive number <= 1.0");
        return;
    }
    const bool reflection = Begins(second, "reflection");
    if (!reflection && !Begins(second, "transmission")) return;
    const int control = reflection ? PANEL_CELL_RFRONT : PANEL_CELL_TFRONT;
    if (reflection) {
        Rfront = v;
        Tfront = 1.0 - v;
    } else {
        Tfront = v;
        Rfront = 1.0 - v;
    }
    SetCtrlVal(PanelHandle(PanelId::cell), control, v);
    if (!CommitCallback(PanelHandle(PanelId::cell), control, nullptr, 0, 0)) {
        SetCtrlVal(PanelHandle(PanelId::cell), reflection ? PANEL_CELL_TFRONT : PANEL_CELL_RFRONT, 1.0 - v);
    }
}

// A setting of the numerical record by its script path ("qe.photonflux",
// "numerical.recalculate_mesh.max_ratio"): the row that names the path takes the value in the panel's
// unit, with what the row sets beside it (the QE mode, the adaptive mesh), and the record's one check
// judges it as a file's value is judged. A value not above 0 is named so first. False when no row
// names the path.
bool SetNumericalByPath(const std::string& argument, const std::string parts[4], const std::string& value,
                        ScriptVariables& script, const std::string& line)
{
    const NumericalRow* row = NumericalRowOfScriptPath(parts);
    if (row == nullptr) return false;
    const std::string_view path = row->scriptPath;
    ReportPartsPassedOver(kSetTitle, line, argument, 1 + static_cast<int>(std::count(path.begin(), path.end(), '.')));
    const std::optional<double> given = ScriptSettingNumber(value, script, line);
    double v = given.value_or(-1.0);
    // A script switches re-meshing on with any number above 0 and off with any other, and gives a
    // whole number by its integer part; what is not finite is no number either way and is refused below.
    if (std::isfinite(v)) {
        if (row->field == NumericalField::RecalculateMesh) v = v > 0.0 ? 1.0 : 0.0;
        else if (row->whole) v = std::trunc(v);
    }
    const auto refuse = [&](const std::string& why) {
        ReportCommandFailure(kSetTitle, "Script command:  " + line + "\n" +
                                            (v > 0.0 ? "" : "Value not recognised as a positive number\n") + why +
                                            ": not set\n" + ScriptPlace());
    };
    if (const auto why = NumericalGivenRefusal(*row, value, v)) {
        refuse(*why);
        return true;
    }
    // A value given that could not be read (reported) leaves the setting as it was.
    if (!given) return true;
    // A setting of the mesh adaptation switches the adaptation on: from a script it takes a value
    // above 0 only, so that a limit of 0 (every interval with any rate refined) is never chosen by a
    // slip of a script; a file or the panel may give it.
    if (row->scriptAlso == NumericalField::RecalculateMesh && !(v > 0.0)) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", v);
        refuse(std::string(row->name) + ": " + shown + " is not above 0");
        return true;
    }
    NumericalSettings s = NumericalSettingsOf(parameterset1.conv, generatieparameters);
    if (row->scriptAlso != NumericalField::Count) PutNumericalValue(s, row->scriptAlso, row->scriptAlsoValue);
    if (const auto why = SetNumericalValue(s, row->field, v * (1.0 / row->panelFactor))) {
        refuse(*why);
        return true;
    }
    PutNumericalSettings(s, parameterset1.conv, generatieparameters);
    ShowNumericalSetting(row->field);
    if (row->scriptAlso != NumericalField::Count) {
        // The switch it set is shown and committed as the user's would be, so that the panel dims
        // what it no longer uses.
        const NumericalRow& also = NumericalRowOf(row->scriptAlso);
        ShowNumericalSetting(also.field);
        if (also.control != 0) CommitCallback(PanelHandle(PanelId::numerical), also.control, nullptr, 0, 0);
    }
    return true;
}

void ProcessSetNumericalCommand(const std::string& argument, const std::string& second, const std::string& third,
                                const std::string& value, ScriptVariables& script, const std::string& line)
{
    const auto unknown = [&] {
        ReportCommandFailure(kSetTitle, "Script command:  " + line + "\nNo setting has this path: not set\n" +
                                            ScriptPlace());
    };
    const bool analysis = Begins(second, "CV-analysis");
    if (!analysis || !(Begins(third, "layer") || Begins(third, "side") || Begins(third, "points") ||
                       Begins(third, "order_middle") || Begins(third, "order_edge"))) {
        unknown();
        return;
    }
    ReportPartsPassedOver(kSetTitle, line, argument, 3);
    const std::optional<double> given = ScriptSettingNumber(value, script, line);
    if (!given) return;
    const double v = *given;
    if (!Begins(third, "side") && !(v > 0.0)) {
        ReportCommandFailure(kSetTitle, "Script command:  " + line + "\nValue not recognised as a positive number");
        return;
    }
    const int layers = zonnecel.numberOfLayers;
    const auto permittivity = [&](int layerIndex, int side) {
        if (layerIndex < 0 || layerIndex >= layers) return;
        const Profile& eps = zonnecel.layer[static_cast<std::size_t>(layerIndex)].material.eps;
        NW.epsilon = side == -1 ? eps.left : eps.right;
    };
    if (Begins(third, "layer")) {
        int index = 0;
        if (v < 1.0) index = 0;
        else if (v <= layers) index = ToInt(v - 1.0);
        else index = layers - 1;
        NW.sheet = index;
        permittivity(index, NW.sheetSide);
    } else if (Begins(third, "side")) {
        NW.sheetSide = v >= 0.0 ? 1 : -1;
        permittivity(NW.sheet, NW.sheetSide);
    }
    // The layer and side are chosen for the device when nobody chose them, so the definition-file
    // writer cannot tell a choice from its defaults: the flag says it.
    if (Begins(third, "layer") || Begins(third, "side")) {
        DefaultParameters.mottSchottkySettingsUnchanged = 0;
        DefaultParameters.numericalSettingsUnchanged = 0;
    } else if (Begins(third, "points") || Begins(third, "order_middle") || Begins(third, "order_edge")) {
        // The window and orders size the analysis's fit scratch: refused outside their range.
        const bool window = Begins(third, "points");
        const int low = window ? MS_MIN_WINDOW : 1, high = window ? MS_MAX_WINDOW : MS_MAX_ORDER;
        if (!(v >= low && v <= high)) {
            ReportCommandFailure(kSetTitle, "Script command:  " + line + "\n" +
                                                Fmt("Value must lie between %i and %i", low, high) + "\n" +
                                                ScriptPlace());
            return;
        }
        (window ? NW.msPoints : Begins(third, "order_middle") ? NW.polyOrderMiddle : NW.polyOrderEdges) = ToInt(v);
    }
}

void SetOneElement(ScriptVariables& script, int l, const std::string& second, const std::string& value,
                   const std::string& line)
{
    const std::size_t b = second.find('[');
    const std::string indexText = b == std::string::npos ? "" : second.substr(b + 1);
    const int length = script.dimension[l];
    long long i = 0;
    if (LeadingInteger(indexText, &i)) {
        if (i == -1) {
            if (!VectorLengthAllowed(l, length + 1.0, "Command line: " + line)) return;
            const double v = ScriptNeededNumber(value, script, line);
            script.svector[l].push_back(v);
            script.dimension[l] = static_cast<int>(script.svector[l].size());
        } else if (i >= 0 && i < length) {
            script.svector[l][static_cast<std::size_t>(i)] = ScriptNeededNumber(value, script, line);
        } else {
            ReportCommandFailure("Error in interpreting target of Set scriptvariable command",
                                 Fmt("Command line: %s\nIndex of target %s out of range\nIndex = %i; min = 0; max = %i",
                                  line, SCRname[l], i, length - 1));
        }
        return;
    }
    if (Begins(indexText, "last")) {
        i = length - 1;
    } else {
        const double d = ScriptValueToNumerical(indexText, script, line);
        i = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<long long>(d) : -1;
    }
    if (i < 0 || i >= length) {
        ReportCommandFailure("Error in interpreting the vector-target of Set scriptvariable command", "Command line: " + line);
        return;
    }
    script.svector[l][static_cast<std::size_t>(i)] = ScriptNeededNumber(value, script, line);
}

void ProcessSetScriptvariableCommand(const std::string& second, const std::string& third, const std::string& value,
                                     ScriptVariables& script, const std::string& line)
{
    const auto letter = [&](int position) -> int {
        const int l = static_cast<int>(second.size()) > position ? GetSCRmode(second[static_cast<std::size_t>(position)]) : -1;
        if (l < 0)
            ReportCommandFailure("Error in interpreting target of Set scriptvariable command", "Command line: " + line);
        return l;
    };
    const auto number = [&] { return ScriptNeededNumber(value, script, line); };
    if (Begins(second, "maxiteration")) {
        script.maxiteration = ToInt(number());
    } else if (Begins(second, "status")) {
        script.status = ToInt(number());
    } else if (Begins(second, "mode")) {
        script.mode = ToInt(number());
    } else if (Begins(second, "looperror")) {
        script.looperror = number();
    } else if (Begins(second, "maxerror")) {
        script.maxerror = number();
    } else if (FindNoCase(second, "index") == 1) {
        const int l = letter(0);
        if (l >= 0) script.index[l] = ToInt(number());
    } else if (FindNoCase(second, "value") == 1) {
        const int l = letter(0);
        if (l >= 0) script.value[l] = number();
    } else if (FindNoCase(second, "vector[") == 1) {
        const int l = letter(0);
        if (l >= 0) SetOneElement(script, l, second, value, line);
    } else if (FindNoCase(second, "vector") == 1) {
        const int l = letter(0);
        if (l >= 0 && VectorLengthAllowed(l, script.dimension[l] + 1.0, "Command line: " + line)) {
            auto& v = script.svector[l];
            v.insert(v.begin(), number());
            script.dimension[l] = static_cast<int>(v.size());
        }
    } else if (second.size() >= 2 && second[0] == 'n' && GetSCRmode(second[1]) >= 0 &&
               std::islower(static_cast<unsigned char>(second[1]))) {
        const int l = GetSCRmode(second[1]);
        const double d = number();
        const int n = ToInt(d);
        // A vector of negative length does not exist.
        if (n < 0) {
            ReportCommandFailure("Error in interpreting argument of Set scriptvariable command",
                                 Fmt("Command line: %s\nA vector length cannot be negative: %i", line, n));
            return;
        }
        // Checked as given, before the conversion to a whole number could bring it into range.
        if (!VectorLengthAllowed(l, d, "Command line: " + line)) return;
        ResizeScriptVector(script, l, n);
    } else if (FindNoCase(second, "name") == 1) {
        const int l = letter(0);
        if (l >= 0) script.name[l] = value.substr(0, SCRIPT_PATH_LENGTH);
    } else if (Begins(second, "filename")) {
        if (Begins(third, "VORNA")) {
            if (!value.empty()) script.filename = value.substr(0, SCRIPT_PATH_LENGTH);
            CheckVORNAPaths(&script.filename, nullptr, script.filename, DetermineVORNAFiletype(script.filename));
        } else if (third.empty()) {
            script.filename = value.substr(0, SCRIPT_PATH_LENGTH);
        }
    } else {
        ReportCommandFailure("Error in interpreting argument of Set scriptvariable command",
                             "Command line: " + line + "\nSecond part of argument not recognised: " + second);
    }
}

}  // namespace

void ProcessSetIlluminationCommand(const std::string& second, const std::string& value, ScriptVariables& script,
                                   const std::string& line)
{
    (void)value;
    (void)script;
    int side = -1;
    if (Begins(second, "fromleft")) side = 0;
    else if (Begins(second, "fromright")) side = 1;
    if (side < 0) {
        ReportCommandFailure(kSetTitle, "Script command: " + line + "\nillumination variable not recognised");
        return;
    }
    SetWorkPointValue(false, WorkPointField::IlluminatedFrom, side);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE, side);
    if (!CommitCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_ILLUMINATIONSIDE, nullptr, 0, -1))
        generatieparameters.illuminationSide = side == 0 ? -1 : 1;
}

void ProcessSetCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                       const std::string& line)
{
    std::string first, second, third, fourth;
    InterpretScriptVariable(argument, first, second, third, fourth);
    // A path that does not name a setting part by part changes nothing.
    if (const std::string fault = PathFormFault(argument); !fault.empty()) {
        ReportCommandFailure(kSetTitle, "Script command: " + line + "\nArgument not recognised: " + argument + " (" +
                                            fault + "): not set\n" + ScriptPlace());
        return;
    }
    // A path that names its setting before its last parts sets it, and the parts passed over are said.
    const auto passedOver = [&](int used) { ReportPartsPassedOver(kSetTitle, line, argument, used); };
    if (Begins(first, "errorhandling")) {
        passedOver(Begins(second, "outputlist") ? 3 : 2);
        if (Begins(second, "toscreen")) SetErrorMessageMode(ERROR_MODE_SCREEN);
        else if (Begins(second, "overwritefile")) SetErrorMessageMode(ERROR_MODE_OVERWRITE);
        else if (Begins(second, "appendtofile")) SetErrorMessageMode(ERROR_MODE_APPEND);
        else if (Begins(second, "outputlist")) {
            if (Begins(third, "truncate")) ActionListMode = 0;
            else if (Begins(third, "fillzeros")) ActionListMode = 1;
            else if (Begins(third, "fillwhite")) ActionListMode = 2;
        }
        return;
    }
    if (Begins(first, "quitscript")) {
        passedOver(2);
        QuitScriptMode = Begins(second, "quitvorna") ? 1 : 0;
        return;
    }
    if (Begins(first, "external")) {
        passedOver(2);
        ProcessSetExternalCommand(second, value, script, line);
        return;
    }
    if (Begins(first, "internal")) {
        passedOver(2);
        ProcessSetInternalCommand(second, value, script, line);
        return;
    }
    if (Begins(first, "scriptvariable")) {
        // Only a file name takes a third part ('scriptvariable.filename.VORNA').
        passedOver(Begins(second, "filename") ? 3 : 2);
        ProcessSetScriptvariableCommand(second, third, value, script, line);
        return;
    }
    if (Begins(first, "illumination")) {
        passedOver(2);
        ProcessSetIlluminationCommand(second, value, script, line);
        return;
    }
    // The QE light and the mesh settings are rows of the numerical record, found by their paths.
    const std::string parts[4] = {first, second, third, fourth};
    if (Begins(first, "qe") || Begins(first, "numerical")) {
        if (!SetNumericalByPath(argument, parts, value, script, line) && Begins(first, "numerical"))
            ProcessSetNumericalCommand(argument, second, third, value, script, line);
        else if (Begins(first, "qe") && NumericalRowOfScriptPath(parts) == nullptr)
            ReportCommandFailure(kSetTitle, "Script command:  " + line + "\nNo setting has this path: not set\n" +
                                                ScriptPlace());
        return;
    }
    const bool layer = Begins(first, "layer");
    const bool iface = Begins(first, "interface");
    if (!Begins(first, "contact") && !layer && !iface) {
        ReportCommandFailure(kSetTitle, "Script command: set " + argument + " " + value + "\nFirst part not recognised" + first);
        return;
    }
    const bool layerOperation = layer && (Begins(second, "duplicate") || Begins(second, "split") ||
                                          Begins(second, "remove") || Begins(second, "add"));
    const bool defectOperation = (layer && Begins(second, "defect")) || (iface && Begins(second, "IFdefect"));
    const bool defectVerb = Begins(third, "add") || Begins(third, "duplicate") || Begins(third, "remove");
    if (layerOperation || (defectOperation && defectVerb)) {
        if (layerOperation) AddDuplicateSplitRemoveLayer(first, second, third, value);
        else if (layer) AddDuplicateRemoveDefect(first, second, third);
        else AddDuplicateRemoveIFDefect(first, second, third);
        Recalculate_Workfunctions();
        return;
    }
    passedOver(CellPathPartsTaken(first, second, third, fourth));
    int kind = CELLPAR_NONE, preset = -1, refresh = 0;
    const CellFieldRef field =
        ArgumentToCellParameter(kind, first, second, third, fourth, preset, PATH_SET, line, value, refresh);
    if (field.found()) SetValueToCellparameter(kind, field, preset, value, line, refresh);
    Recalculate_Workfunctions();
}
