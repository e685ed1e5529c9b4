// Script control commands: calculate, loop, clear, the nested script, the system command and the
// user function; and the dump of the script variables for the "show" line.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/panels.h"
#include "app/workpoint_panels.h"
#include "app/sweepcounts.h"
#include "app/runcontrol.h"
#include "app/runstate.h"
#include "batch/batchrun.h"
#include "app/solvestage.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/records.h"
#include "physics/flatband.h"
#include "problemfile/contactupdate.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "model/globals.h"
#include "panel_ids.h"

using namespace script_detail;

// The run is started by pressing the action panel's own button through CommitCallback, which does
// not tell how the run went. Whether a run started is therefore read from the run counters, taken
// before the call and compared after it. With no layers, no working callback or an unchanged
// counter the command ends as failed.
void ProcessCalculateCommand(const std::string& argument, const std::string& value, ScriptVariables& script,
                             const std::string& line)
{
    (void)value;
    (void)script;
    // Single shot is the default: an argument that begins with neither batch nor record, a
    // misspelt one included, starts a single calculation.
    int control = PANEL_ACTIE_SINGLESHOT;
    if (Begins(argument, "batch")) control = PANEL_ACTIE_BATCH;
    else if (Begins(argument, "record")) control = PANEL_ACTIE_RECORD;

    if (zonnecel.numberOfLayers < 1) {
        ReportCommandFailure("Error message from script calculate command",
                             "there is no cell defined yet: nothing to calculate");
        return;
    }
    BringContactsInLine(zonnecel);

    // A run that started counts itself; one refused before it started (another run going on, a
    // batch this build cannot run) leaves its counter as it was and has said why.
    const int singleShotsBefore = simulationNumbers.SingleShotSimulationNumber;
    // Batch and record runs share this counter, so it serves both. If it is 4 before the call and
    // still 4 after it, no run started; 5 means that one did, whatever its outcome.
    const int batchesBefore = simulationNumbers.BatchSimulationNumber;
    if (!CommitCallback(PanelHandle(PanelId::actie), control, nullptr, 0, -1)) {
        ReportNotAvailable("Error message from script calculate command", line,
                           control == PANEL_ACTIE_SINGLESHOT ? "The calculation" : "The batch run");
        return;
    }
    // Reached whenever the callback was carried out, so the control is enabled even when the
    // counters below show that no run started.
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_AFTERCALCULATE, CtrlAttr::Dimmed, 0);
    // A calculation that ran and failed has raised the run's outcome itself (a failed batch step
    // with its number); one that never started fails the command.
    if (control != PANEL_ACTIE_SINGLESHOT) {
        if (simulationNumbers.BatchSimulationNumber == batchesBefore) NoteScriptFailure(VORNA_EXIT_COMMAND_FAILED);
        return;
    }
    if (simulationNumbers.SingleShotSimulationNumber == singleShotsBefore) NoteScriptFailure(VORNA_EXIT_COMMAND_FAILED);
}

// The loop works by moving the caller's script position: start remembers it in rewind and stop
// writes it back. Position, rewind and passCounter belong to the caller and must survive between
// commands. There is one rewind and one counter, so a start given with the same pair overwrites
// the loop that was under way.
void ProcessLoopCommand(const std::string& argument, const std::string& value, int& position, int& rewind,
                        ScriptVariables& script, const std::string& line, int& passCounter)
{
    if (Begins(argument, "start")) {
        passCounter = 0;
        script.loopcounter = 0;
        rewind = position;
    } else if (Begins(argument, "stop")) {
        // A stop without a start has nowhere to go back to.
        if (rewind < 0) return;
        // The NaN test is needed because a comparison with NaN is false, so an undefined error
        // would otherwise count as converged. The sign of the error plays no part.
        const bool notConverged = std::isnan(script.looperror) || std::fabs(script.looperror) > script.maxerror;
        // The passes are counted from 0. With maxiteration 3 and no convergence the body runs with
        // loopcounter 0, 1 and 2; at the third stop 2 < 2 is false and the script goes on after
        // the loop. A maxiteration of 1 or less still gives one pass, since the test comes at the
        // end of the body.
        if (passCounter < script.maxiteration - 1 && notConverged) {
            ++passCounter;
            script.loopcounter = passCounter;
            position = rewind;
        }
    } else if (Begins(argument, "maxiteration")) {
        const double d = ScriptNeededNumber(value, script, line);
        // Converting a double outside the int range is undefined, so the size is checked first;
        // 2e9 lies just under the largest 32-bit int. A value that is not finite or too large
        // becomes 0, which gives a single pass. Fractions are cut off: 4.9 becomes 4.
        script.maxiteration = std::isfinite(d) && std::fabs(d) < 2e9 ? static_cast<int>(d) : 0;
    } else if (Begins(argument, "maxerror")) {
        script.maxerror = ScriptNeededNumber(value, script, line);
    } else {
        ReportCommandFailure("Error in Set loop command",
                             "Argument of loop command not recognised\nCommand line = " + line);
    }
}

namespace {

// Shortens each script vector to at most count elements, from the front or from the back. With 10,
// 20, 30, 40, 50 and count 2, last leaves 40, 50 and otherwise 10, 20 remain.
void KeepFirstOrLast(ScriptVariables& script, int count, bool last)
{
    for (int i = 0; i < SCRIPT_VECTORS; ++i) {
        auto& v = script.svector[i];
        // A vector shorter than the count keeps what it has.
        if (static_cast<int>(v.size()) > count) {
            if (last) v.erase(v.begin(), v.end() - count);
            else v.resize(static_cast<std::size_t>(count));
        }
        // Written for the untouched vectors too, so that dimension agrees with the real length of
        // each vector afterwards. The user function is handed these dimensions as the vector
        // lengths.
        script.dimension[i] = static_cast<int>(v.size());
    }
}

void ClearAllSimulations()
{
    // The panel's own clear-all is tried first. The fallback resets the global theScript, not a
    // script handed in by the caller.
    if (!CommitCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL, nullptr, 0, -1)) {
        // Without the action panel's clear-all the results list and the script state still go.
        ClearDataList();
        InitialiseScriptVariables(theScript);
    }
}

}  // namespace

void ProcessClearScriptCommand(const std::string& argument, ScriptVariables& script)
{
    if (Begins(argument, "scriptvariables")) {
        std::string p1, p2, p3, p4;
        InterpretScriptVariable(argument, p1, p2, p3, p4);
        // "allbutfirst3" and its like also begin with "all", so they must be kept out here;
        // without the second test they would wipe all the variables.
        if (Begins(p2, "all") && !ContainsNoCase(p2, "allbut")) {
            InitialiseScriptVariables(script);
        } else if (Begins(p2, "allbutfirst3") || Begins(p2, "allbutfirst2")) {
            // The number is taken from the keyword itself: "first2" gives 2 and, as only two
            // keywords reach this line, anything else means 3.
            KeepFirstOrLast(script, ContainsNoCase(p2, "first2") ? 2 : 3, false);
        } else if (Begins(p2, "allbutlast3") || Begins(p2, "allbutlast2")) {
            KeepFirstOrLast(script, ContainsNoCase(p2, "last2") ? 2 : 3, true);
        }
    } else if (Begins(argument, "simulations")) {
        ClearAllSimulations();
    } else if (Begins(argument, "plot") || Begins(argument, "scriptgraph")) {
        ClearScriptGraph(script);
    } else if (Begins(argument, "action")) {
        // The switches are put off in the record before ShowSweepSwitches is called, so that the
        // display follows the new state.
        for (SweepSetting& s : SweepRecord().sweep) s.on = 0;
        ShowSweepSwitches();
        using F = WorkPointField;
        // Only these four fields of the action working point get their starting values; the
        // cut-offs, the transmission and the other fields keep what they have. The first argument,
        // false, selects the action working point and not the initial state.
        for (const auto& [field, value] : {std::pair{F::Temperature, 300.0}, {F::Voltage, 0.0}, {F::Frequency, 1e6},
                                           {F::Steps, 5.0}})
            SetWorkPointValue(false, field, value);
        ShowWorkPoint(false);
        // The arrow step of the frequency control depends on the frequency, so it is set again for
        // the 1e6 just stored.
        SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_FREQUENCY, CtrlAttr::Increment, ArrowStepFor(1e6));
    } else if (Begins(argument, "all")) {
        ClearScriptGraph(script);
        InitialiseScriptVariables(script);
        ClearAllSimulations();
    } else {
        ReportCommandFailure("Error in script clear statement",
                             "Argument of clear not recognised\nargument = " + argument);
    }
}

// The user-function library lies in the program folder; it is looked up there only, by its
// full path, so that no other library of that name elsewhere is ever loaded.
namespace {
using UserFunction = int (*)(int, double*, double*, double**, int*, double*, char*);
constexpr const char* kUserLibrary = "Vizoduzi.so";
}  // namespace

// Returns what the user function returns, or -1 when the library or its entry point cannot be
// found. A -1 from the user function itself looks the same to the caller. The function gets
// pointers into the script, so its changes to the first two values, the vectors and looperror take
// effect at once.
int ProcessRunDLLCommand(ScriptVariables& script)
{
    // Both statics last for the life of the program, so a library file replaced after a successful
    // call is not picked up. A failed lookup leaves function null and is tried again at the next
    // call, without reopening a library that did load.
    static void* library = nullptr;
    static UserFunction function = nullptr;
    if (!function) {
        const std::string path = MakePathname(GetProjectDir(), kUserLibrary);
        // RTLD_NOW resolves the library's symbols while loading, so an unresolved function makes
        // dlopen fail here and not in the middle of a call. RTLD_LOCAL keeps its names from being
        // used to resolve libraries loaded later.
        if (!library) library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // dlsym gives an untyped address, so nothing checks the signature: the library must export
        // the name unmangled, with just the parameters of UserFunction.
        if (library) function = reinterpret_cast<UserFunction>(dlsym(library, "VORNAUserFunction"));
        if (!function) {
            ReportCommandFailure("Error whilst calling the user function",
                                 "The user-function library with VORNAUserFunction was not found:\n" + path);
            return -1;
        }
    }
    // The function works on the script's own storage; what it leaves there is what the script reads.
    std::array<double*, SCRIPT_VECTORS> vectors{};
    // The lengths are copied before the call because dimension is handed over for writing; the
    // copy shows afterwards what changed and what to go back to.
    std::array<int, SCRIPT_VECTORS> sizes{};
    for (int i = 0; i < SCRIPT_VECTORS; ++i) {
        // These pointers hold only until a vector is resized, so they are collected anew for each
        // call. For an empty vector the pointer may be null.
        vectors[i] = script.svector[i].data();
        sizes[i] = static_cast<int>(script.svector[i].size());
    }
    // string::copy adds no terminator. The buffer starts zeroed and is one longer than the number
    // of characters copied, so the name ends properly even when it fills the whole length; a
    // longer name is cut.
    std::array<char, SCRIPT_PATH_LENGTH + 1> name{};
    script.filename.copy(name.data(), SCRIPT_PATH_LENGTH);
    const int result = function(script.mode, &script.value[0], &script.value[1], vectors.data(),
                                script.dimension.data(), &script.looperror, name.data());
    // The function may have filled the buffer to its end. The last byte is set to zero again
    // before the name is read back up to the first zero.
    name[SCRIPT_PATH_LENGTH] = '\0';
    script.filename = name.data();
    // The function cannot have moved the vectors; a length it changed resizes them (new elements 0).
    for (int i = 0; i < SCRIPT_VECTORS; ++i) {
        const int n = script.dimension[i];
        // An unchanged length needs no work and a successful resize ends the step; only a refused
        // length reaches the report. If a vector of 10 elements comes back with 20 and the resize
        // is refused, dimension returns to 10 and the script continues.
        if (n == sizes[i] || ResizeScriptVector(script, i, n)) continue;
        script.dimension[i] = sizes[i];
        ReportCommandFailure("Error whilst calling the user function",
                             Fmt("The user function gave %s a length of %i; a script vector holds at most %i "
                                 "elements: its length stays %i\n",
                                 SCRname[i], n, SCRIPT_VECTOR_CAPACITY, sizes[i]) +
                                 ScriptPlace());
    }
    return result;
}

void ProcessRunSystemCommand(const std::string& argument, const std::string& value)
{
    // The two halves of the command line are joined again with one space; an empty argument adds
    // none.
    const std::string command = argument.empty() ? value : argument + " " + value;
    // The limit counts the joined text, space included. A command that is too long is refused
    // whole, because a cut one could do something different from what was written.
    if (static_cast<int>(command.size()) > SCRIPT_SYSTEM_COMMAND_LENGTH) {
        ReportCommandFailure("Error whilst running a system command from a script",
                             Fmt("The command is longer than %i characters and was not run:\n",
                                 SCRIPT_SYSTEM_COMMAND_LENGTH) +
                                 command);
        return;
    }
    // The script's own command: it runs to its end, and its exit code is not looked at.
    const int ignored = std::system(command.c_str());
    (void)ignored;
}

void ProcessRunScriptCommand(const std::string& argument, const std::string& value, int* runFlag)
{
    // Joining with a space restores a path that was split at a space. Unlike in the system
    // command, the space is added even when one half is empty.
    std::string path = argument + " " + value;
    RunScriptFile(path, runFlag);
}

namespace {

std::string S6(double v) { return Fmt("%f[w14p6e2]", v); }

// Items 1 to 7 of the dump.
std::string DumpHead(const ScriptVariables& s)
{
    return Fmt("status\t%i[w3]\nmode\t%i[w4]\nfilename: \t%s\nloopcounter\t%i[w4]\nmax. nr. of iterations\t%i[w3]\n"
               "looperror\t%s\nmaxerror\t%s\n",
               s.status, s.mode, s.filename, s.loopcounter, s.maxiteration, S6(s.looperror), S6(s.maxerror));
}

// Builds the index and value lines, then a table with one column for each vector and one row for
// each element number. The file form adds a line of dimensions; the short form leaves out middle
// rows and marks missing elements with a dash.
std::string DumpBody(const ScriptVariables& s, bool fileForm, bool shortForm)
{
    std::string t;
    for (int i = 0; i < SCRIPT_VECTORS; ++i) t += Fmt("%sindex\t%i[w4]\t\n", std::string(1, SCRname[i][0]), s.index[i]);
    for (int i = 0; i < SCRIPT_VECTORS; ++i) t += Fmt("%svalue\t%s\t\n", std::string(1, SCRname[i][0]), S6(s.value[i]));
    t += "\n";
    if (fileForm) {
        t += "dimension\t";
        for (int i = 0; i < SCRIPT_VECTORS; ++i) t += Fmt("%i\t", s.dimension[i]);
        t += "\n";
    }
    t += "index\t";
    for (int i = 0; i < SCRIPT_VECTORS; ++i) t += s.name[i] + "\t";
    t += "\n";
    int D = 0;
    // The longest vector sets the number of rows; when all are empty only the heading is written.
    for (int i = 0; i < SCRIPT_VECTORS; ++i) D = std::max(D, static_cast<int>(s.svector[i].size()));
    bool elided = false;
    for (int r = 0; r < D; ++r) {
        // The short form keeps the first six and the last five rows. With 20 rows, 0 to 5 are
        // printed, 6 to 14 become one line of dots and 15 to 19 follow. Up to 11 rows nothing is
        // left out.
        if (shortForm && r >= 6 && D - r >= 6) {
            if (!elided) t += "...\n";
            elided = true;
            continue;
        }
        t += Fmt("%i\t", r);
        for (int i = 0; i < SCRIPT_VECTORS; ++i) {
            // Shorter columns are filled up so that each row has the same number of tabs. The long
            // form fills with zeros, so a reader of the file cannot tell these from real elements
            // except by the dimension line.
            if (static_cast<int>(s.svector[i].size()) > r) t += S6(s.svector[i][static_cast<std::size_t>(r)]);
            else t += shortForm ? "-" : "0.000000";
            t += "\t";
        }
        t += "\n";
    }
    return t;
}

}  // namespace

// Returns -1 when the user chose to stop and 0 otherwise. A file handle other than -1 takes
// precedence and gets the full table without any panel. Option 0 is the form in which the script
// can be stopped; other options only show the variables.
int ShowScriptVariables(ScriptVariables& script, int file, int option)
{
    const char* title = "Dump of the script variables";
    if (file != -1) {
        WriteText(file, std::string(title) + "\n" + DumpHead(script) + DumpBody(script, true, false));
        return 0;
    }
    const bool logForm = ErrorMessageMode != 0;
    if (!logForm) {
        // The panel form waits for continue or stop; with nobody to answer (a headless run) the
        // dump goes to the error reporter and the script goes on.
        const int p = PanelHandle(PanelId::scriptvariables);
        ResetTextBox(p, PANEL_SCRIPTVARIABLES_GENERAL, DumpHead(script));
        SetCtrlAttribute(p, PANEL_SCRIPTVARIABLES_CONTINUE, CtrlAttr::LabelText, option == 0 ? "Continue" : "OK");
        SetCtrlAttribute(p, PANEL_SCRIPTVARIABLES_STOP, CtrlAttr::Visible, option == 0 ? 1 : 0);
        struct VectorControls {
            int index, value, elements;
        };
        // Row i holds the controls of script vector i, so the order must match that of svector. A
        // further vector needs its own row, or its control numbers would be 0.
        static const VectorControls kVectors[SCRIPT_VECTORS] = {
            {PANEL_SCRIPTVARIABLES_XINDEX, PANEL_SCRIPTVARIABLES_XVALUE, PANEL_SCRIPTVARIABLES_XELEMENTS},
            {PANEL_SCRIPTVARIABLES_YINDEX, PANEL_SCRIPTVARIABLES_YVALUE, PANEL_SCRIPTVARIABLES_YELEMENTS},
            {PANEL_SCRIPTVARIABLES_ZINDEX, PANEL_SCRIPTVARIABLES_ZVALUE, PANEL_SCRIPTVARIABLES_ZELEMENTS},
            {PANEL_SCRIPTVARIABLES_UINDEX, PANEL_SCRIPTVARIABLES_UVALUE, PANEL_SCRIPTVARIABLES_UELEMENTS},
            {PANEL_SCRIPTVARIABLES_VINDEX, PANEL_SCRIPTVARIABLES_VVALUE, PANEL_SCRIPTVARIABLES_VELEMENTS},
            {PANEL_SCRIPTVARIABLES_WINDEX, PANEL_SCRIPTVARIABLES_WVALUE, PANEL_SCRIPTVARIABLES_WELEMENTS},
        };
        for (int i = 0; i < SCRIPT_VECTORS; ++i) {
            const VectorControls& c = kVectors[i];
            SetCtrlVal(p, c.index, script.index[i]);
            SetCtrlVal(p, c.value, script.value[i]);
            SetCtrlAttribute(p, c.elements, CtrlAttr::LabelText, script.name[i]);
            std::string elements;
            for (std::size_t k = 0; k < script.svector[i].size(); ++k)
                elements += Fmt("%i[w4]\t%f[w13p5e2]\n", static_cast<int>(k), script.svector[i][k]);
            ResetTextBox(p, c.elements, elements);
        }
        InstallPopup(p);
        // The value 1 stands for "no answer yet". It remains only if the event loop ends without a
        // button, and then the text dump below takes over.
        int result = 1;
        for (;;) {
            int panel = 0, control = 0;
            // Waits until one of the two buttons of this panel is pressed; other events are passed
            // over. A negative return means that no event can come and ends the wait.
            const int event = GetUserEvent(1, &panel, &control);
            if (event < 0) break;
            if (event == EVENT_COMMIT && panel == p &&
                (control == PANEL_SCRIPTVARIABLES_CONTINUE || control == PANEL_SCRIPTVARIABLES_STOP)) {
                result = control == PANEL_SCRIPTVARIABLES_STOP ? -1 : 0;
                break;
            }
        }
        RemovePopup(p);
        // An answer of 0 or -1 goes straight to the caller. Without one the popup has already been
        // removed and the dump is written as a notice.
        if (result <= 0) return result;
    }
    const bool shortForm = option == 0;
    VORNANotice(title, DumpHead(script) + DumpBody(script, false, shortForm));
    return 0;
}
