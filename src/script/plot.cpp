// The script graph: the "plot" command that copies script vectors into curves, the curve list of
// the script plot panel with its check marks, the graph drawn from the checked curves, the script
// results file written from them, and the action panel's script controls.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/version.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"
#include "results/resultout.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

// Keeps the curves a script asks for in plotlist and mirrors them, position by position, in a
// check list on the panel. ProcessPlotCommand validates the vectors and hands copies to
// AppendCurve, which stores and lists a curve but draws nothing. RefreshScriptGraph later draws
// the checked entries, and scriptresults_naar_file writes the ones CheckedCurves returns. Item k
// of the check list must stay plotlist[k], so both are extended together and emptied together, the
// latter by ClearScriptGraph.
constexpr const char* kPlotTitle = "Error whilst processing plot command in script: ";
constexpr int kThickLine = 5;   // the style of every simulated curve

// Shifts the first letter of the vector's name by ASCII arithmetic, so 'c' gives 'C'. The name
// must start with a lower-case letter and the index must be valid, since neither is tested here.
std::string UpperLetter(int vector)
{
    return std::string(1, static_cast<char>(SCRname[static_cast<std::size_t>(vector)][0] - 'a' + 'A'));
}

std::string NotDefined(int vector) { return "Vector " + UpperLetter(vector) + " not defined or of zero length"; }

// The argument is the dimmed state: 0 makes both controls usable, 1 greys them out.
void EnableScriptControls(int dimmed)
{
    DimActionControl(PANEL_ACTIE_SCRIPTGRAPH, dimmed);
    DimActionControl(PANEL_ACTIE_SCRIPTVARIABLES, dimmed);
}

// Takes the vectors by value, so a curve owns its data and keeps it when the script later changes
// or drops the vectors. y needs at least as many points as x, because drawing and saving count by
// x.
void AppendCurve(ScriptVariables& script, std::vector<double> x, std::vector<double> y, const std::string& xName,
                 const std::string& yName)
{
    ScriptPlot p;
    // Taken before the push, so it equals the position the curve is about to get: 0 for the first,
    // 2 for the third.
    p.index = static_cast<int>(script.plotlist.size());
    p.x = std::move(x);
    p.y = std::move(y);
    p.xName = xName;
    p.yName = yName;
    p.label = yName + " vs. " + xName;
    script.plotlist.push_back(std::move(p));
    // p has been moved from by now, so the list item is filled from the stored curve.
    const ScriptPlot& added = script.plotlist.back();
    InsertListItem(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, added.index, added.label, added.index);
    // Every curve a script draws is shown (and saved with the graph): a script that draws two curves
    // has asked for both. The user unchecks what the graph is not to show.
    CheckListItem(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, added.index, 1);
    EnableScriptControls(0);
}

// Hands result back unchanged, so a failing check in ProcessPlotCommand can report and leave in
// one statement.
int Fail(const std::string& argument, const std::string& value, const std::string& reason, int result)
{
    ReportCommandFailure(kPlotTitle, "plot " + argument + " " + value + "\n" + reason + "\n" + ScriptPlace());
    return result;
}


std::string Now()
{
    // Local time. tm_mon counts from 0 and tm_year from 1900, so March 2024 arrives as 2 and 124
    // and is corrected to 3 and 2024.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FormatDateLong(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace

namespace script_detail {

// The checked curves in the order of the curve list.
std::vector<const ScriptPlot*> CheckedCurves(const ScriptVariables& script)
{
    // The pointers refer into script.plotlist and hold only until a curve is added or the list is
    // cleared.
    std::vector<const ScriptPlot*> checked;
    int items = 0;
    if (GetNumListItems(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, &items) < 0) return checked;
    // The smaller count keeps k inside plotlist even if the panel lists more items.
    const int n = std::min(items, static_cast<int>(script.plotlist.size()));
    for (int k = 0; k < n; ++k) {
        int on = 0;
        IsListItemChecked(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, k, &on);
        if (on) checked.push_back(&script.plotlist[static_cast<std::size_t>(k)]);
    }
    return checked;
}

}  // namespace script_detail

// Returns 1 when the command is carried out, 0 when it is not recognised, -1 for vectors of
// unequal length and -2 for an undefined or empty vector. The failures are reported through Fail
// before returning.
int ProcessPlotCommand(std::string argument, std::string value, ScriptVariables& script, const std::string& line)
{
    (void)line;
    if (Begins(argument, "clear")) {
        ClearScriptGraph(script);
        return 1;
    }
    if (Begins(argument, "drawversusindex")) {
        // An empty value has no letter to look up, so it takes the same route as an unknown one.
        const int l = value.empty() ? -1 : GetSCRmode(value[0]);
        if (l < 0) return Fail(argument, value, "Command not recognised", 0);
        const int n = script.dimension[static_cast<std::size_t>(l)];
        if (n <= 0) return Fail(argument, value, NotDefined(l), -2);
        std::vector<double> x(static_cast<std::size_t>(n));
        // The index counts from 0: a vector of 3 elements is plotted against 0, 1 and 2.
        for (int k = 0; k < n; ++k) x[static_cast<std::size_t>(k)] = k;
        AppendCurve(script, std::move(x), script.svector[static_cast<std::size_t>(l)], "index",
                    script.name[static_cast<std::size_t>(l)]);
        return 1;
    }
    RemoveCommentsFromValue(value);
    // Short form: "plot ab" arrives with "ab" as the argument and is turned into "draw" with value
    // "ab". The test follows the comment removal, so a value that held nothing but a comment also
    // counts as empty.
    if (value.empty()) {
        value = argument;
        argument = "draw";
    }
    // The first letter is the horizontal vector and the second the vertical one. The size tests
    // give -1 for a missing letter, so "a" alone ends as not recognised.
    const int lx = value.size() >= 1 ? GetSCRmode(value[0]) : -1;
    const int ly = value.size() >= 2 ? GetSCRmode(value[1]) : -1;
    if (lx < 0 || ly < 0) return Fail(argument, value, "Command not recognised", 0);
    const std::size_t ix = static_cast<std::size_t>(lx), iy = static_cast<std::size_t>(ly);
    if (script.dimension[ix] <= 0)
        return Fail(argument, value, NotDefined(lx), -2);
    // An undefined second vector is caught here too: lengths 10 and 0 give -1, not -2.
    if (script.dimension[ix] != script.dimension[iy])
        return Fail(argument, value,
                    "Vectors " + UpperLetter(lx) + " and " + UpperLetter(ly) + " don't have equal length", -1);
    AppendCurve(script, script.svector[ix], script.svector[iy], script.name[ix], script.name[iy]);
    return 1;
}

void ClearScriptGraph(ScriptVariables& script)
{
    // Without curves nothing is touched, neither the graph nor the state of the controls.
    if (script.plotlist.empty()) return;
    script.plotlist.clear();
    DeleteGraphPlot(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_RESULTSGRAPH, -1, VAL_IMMEDIATE_DRAW);
    ClearListCtrl(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES);
    EnableScriptControls(1);
}

int RefreshScriptGraph(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int p = PanelHandle(PanelId::scriptplot), g = PANEL_SCRIPTPLOT_RESULTSGRAPH;
    // The old plots go first, otherwise each refresh would draw over the previous one.
    DeleteGraphPlot(p, g, -1, VAL_IMMEDIATE_DRAW);
    int items = 0;
    GetNumListItems(p, PANEL_SCRIPTPLOT_CURVES, &items);
    const int n = std::min(items, static_cast<int>(theScript.plotlist.size()));
    int drawn = 0;
    for (int k = 0; k < n; ++k) {
        int on = 0;
        IsListItemChecked(p, PANEL_SCRIPTPLOT_CURVES, k, &on);
        if (!on) continue;
        ScriptPlot& c = theScript.plotlist[static_cast<std::size_t>(k)];
        // The colour follows the list position, not the number drawn, so a curve keeps its colour
        // when others are unchecked. Positions 0 to 14 use entries 1 to 15 and position 15 starts
        // again at 1; entry 0 is never used.
        c.plotHandle = PlotXY(p, g, c.x.data(), c.y.data(), static_cast<int>(c.x.size()), kThickLine, 0, 0,
                              kleur[static_cast<std::size_t>(k % 15 + 1)]);
        SetAxisName(p, g, Axis::X, c.xName.substr(0, 30));
        SetAxisName(p, g, Axis::Y, c.yName.substr(0, 30));
        ++drawn;
    }
    // Each drawn curve has set its own axis names, so the last would win. That is right for one
    // curve; with more, a general text replaces them.
    if (drawn > 1) {
        SetAxisName(p, g, Axis::X, "x-axis (see x-axis choice)");
        SetAxisName(p, g, Axis::Y, "y-axis (see y-axis choice)");
    }
    return 0;
}

int show_scriptresult_panel(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Curves added since the last refresh are only stored, so the graph is redrawn before the
    // panel appears. EVENT_COMMIT is passed to get through the callback's event test.
    RefreshScriptGraph(PanelHandle(PanelId::scriptplot), PANEL_SCRIPTPLOT_CURVES, EVENT_COMMIT, nullptr, 0, 0);
    (void)control;
    HidePanel(panel);
    DisplayPanel(PanelHandle(PanelId::scriptplot));
    return 0;
}

int show_script_variables(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    HidePanel(panel);
    ShowScriptVariables(theScript, -1, 1);
    DisplayPanel(panel);
    return 0;
}

int SaveScriptVariables(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const std::string folder = MakePathname(GetProjectDir(), "results");
    std::string shown, stem;
    GetCtrlVal(PanelHandle(PanelId::scripteditor), PANEL_SCRIPTEDITOR_FILENAME, &shown);
    ExtractFilename(shown, stem);
    // The script's file name serves as the proposal; without one the dialog starts with the bare
    // pattern.
    const std::string proposed = stem.empty() ? "*.xls" : stem + ".xls";
    std::string path;
    const int chosen = FileSelectPopup(folder, proposed, "*.xls", "Select a file to save the script variables",
                                       VAL_SAVE_BUTTON, 0, 0, 1, 1, &path);
    if (chosen != VAL_EXISTING_FILE_SELECTED && chosen != VAL_NEW_FILE_SELECTED) return 0;
    const int f = OpenFile(path, FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten("Script variables", path);
        return 0;
    }
    ShowScriptVariables(theScript, f, 0);
    // Buffered text may fail to reach the disk only at closing, so that result is checked as well.
    if (CloseFile(f) != 0) ReportFileNotWritten("Script variables", path);
    return 0;
}

void scriptresults_naar_file(int mode, int handle)
{
    const char* title = "Script Save or Show";
    if (theScript.plotlist.empty()) {
        VORNAErrorMessage(title, "No script variable plotted: nothing to save or to show !");
        return;
    }
    // Checked before the output is opened, so that no file is chosen or created when there is
    // nothing to write.
    const std::vector<const ScriptPlot*> curves = CheckedCurves(theScript);
    if (curves.empty()) {
        VORNAErrorMessage(title, "No script plots checked: nothing to save or to show !");
        return;
    }
    if (mode != WRITER_MODE_WINDOW && mode != WRITER_MODE_USERFILE && mode != WRITER_MODE_HANDLE) return;
    ResultOutput out = OpenResultOutput(mode, handle, "results", "*.xls", "Select a file to save script-data", title);
    if (!out.open) return;
    std::size_t longest = 0;
    for (const ScriptPlot* c : curves) longest = std::max(longest, c->x.size());
    std::string t = VERSION + "\nVisualised script variables\nData saved: \t" + Now() +
                    "\nWarning: it is possible that data shown here have already been removed from the script "
                    "memory!\n\n";
    for (const ScriptPlot* c : curves) t += c->xName + "\t" + c->yName + "\t";
    t += "\n\n";
    for (std::size_t r = 0; r < longest; ++r) {
        for (const ScriptPlot* c : curves) {
            // A shorter curve leaves two empty cells, which keeps later columns in place. With
            // curves of 2 and 3 points, the third row starts with two tabs for the first curve.
            if (c->x.size() > r) t += ResultNumber("%f[w16p8e2]", c->x[r]) + "\t" + ResultNumber("%f[w16p8e2]", c->y[r]) + "\t";
            else t += "\t\t";
        }
        t += "\n";
    }
    ResultWriteText(out.handle, t);
    CloseResultOutput(out);
}
