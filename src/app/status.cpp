#include "app/status.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/runstate.h"
#include "app/panels.h"
#include "problemfile/lifecycle.h"
#include "results/ivcurve.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "model/globals.h"


namespace {

struct Console {
    bool on = false;
    bool terminal = false;   // standard output is a terminal: a line under way can be rewritten
    bool open = false;       // a line under way stands on the terminal, not ended
};

Console& TheConsole()
{
    static Console console;
    return console;
}

// A line on the console: on a terminal it takes the place of the line under way; `done` ends it.
void ConsoleLine(const std::string& text, bool done)
{
    Console& c = TheConsole();
    if (!c.on || (!done && !c.terminal)) return;
    std::string line = text.substr(0, text.find('\n'));
    line.erase(line.find_last_not_of(' ') + 1);
    if (c.terminal) std::fputs("\r\x1b[K", stdout);
    std::fputs(line.c_str(), stdout);
    if (done) std::fputc('\n', stdout);
    c.open = !done;
    std::fflush(stdout);
}

}  // namespace

void SetConsoleReport(bool on)
{
    Console& c = TheConsole();
    if (c.on && c.open) {
        std::fputs("\r\x1b[K", stdout);
        std::fflush(stdout);
    }
    c.on = on;
    c.terminal = on && isatty(fileno(stdout)) != 0;
    c.open = false;
}

void SweepConsoleLine(const std::string& text, bool done) { ConsoleLine(text, done); }

void StartRunStatus() { runOutcome.ended = 0; }

void StatusMessage(int code)
{
    // Once a run was stopped or has failed, its remaining steps (and the end of the run) do not report
    // "OK": the status keeps saying how the run ended until the next run starts.
    if (CalculationInProgress) {
        if (code == 5 || code == 6) runOutcome.ended = code;
        else if (code == 0 && runOutcome.ended != 0) code = runOutcome.ended;
    }
    const int black = MakeColor(0, 0, 0), red = MakeColor(255, 0, 0);
    int colour = black;
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::CtrlMode, CTRL_MODE_INDICATOR);
    InstallCtrlCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, nullptr, nullptr);
    std::string text;
    switch (code) {
    case 0: text = "OK"; break;
    case 1: text = "...calculating..."; break;
    case 2: text = "PAUSE"; break;
    case 3: text = "Set Problem"; break;
    case 4:
        text = "Unfound files in problem\nDouble click to check / correct";
        colour = red;
        SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::CtrlMode, CTRL_MODE_NORMAL);
        // While it shows the message, the status box takes a double click to the check of the files.
        InstallCtrlCallback(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CheckUnfoundFiles, nullptr);
        break;
    case 5: text = "FAILED: no convergence"; colour = red; break;
    case 6: text = "STOPPED"; break;
    default: text = "Status unknown"; colour = red; break;
    }
    // The band panels show it as their controls are built (see LoadPanel): until then only the last
    // status waits.
    for (auto [panel, control] : {std::pair{PanelHandle(PanelId::eb), PANEL_EB_STATUS}, std::pair{PanelHandle(PanelId::ac), PANEL_AC_STATUS}})
        WhenControlsBuilt(panel, [panel, control, colour, text] {
            SetCtrlAttribute(panel, control, CtrlAttr::TextColor, colour);
            SetCtrlVal(panel, control, text);
        }, "status");
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, CtrlAttr::TextColor, colour);
    ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, text);
    ProcessDrawEvents();
}

const char* const kNotSolvedMark = " (NOT SOLVED)";

void MarkBandGraphsSolved(bool solved)
{
    const std::string mark = kNotSolvedMark;
    for (int graph : {PANEL_EB_BANDGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_FTGRAPH}) {
        std::string title;
        GetCtrlAttribute(PanelHandle(PanelId::eb), graph, CtrlAttr::LabelText, &title);
        const bool marked = title.size() >= mark.size() && title.compare(title.size() - mark.size(), mark.size(), mark) == 0;
        if (solved && marked) title.erase(title.size() - mark.size());
        else if (!solved && !marked) title += mark;
        else continue;
        SetCtrlAttribute(PanelHandle(PanelId::eb), graph, CtrlAttr::LabelText, title);
    }
}

void IlluminationMessage(int panel, int dark)
{
    std::string shortLabel, longLabel;
    if (dark == 1) {
        shortLabel = "dark";
        longLabel = "last curve, dark";
    } else if (wp.illuminatedFrom != 0) {
        shortLabel = "<-light";
        longLabel = "last curve, <-light";
    } else {
        shortLabel = "light->";
        longLabel = "last curve, light->";
    }
    const double shownVoltage = wp.voltage * zonnecel.voltageSign;
    int control = 0;
    if (panel == 0) {
        control = 0;
    } else if (panel == PanelHandle(PanelId::iv)) {
        control = PANEL_IV_LASTCURVE;
    } else if (panel == PanelHandle(PanelId::cv)) {
        control = PANEL_CV_LASTCURVE;
        FmtInto(longLabel, "%s[a]< , %f[w9p2e2] Hz", wp.frequency);
    } else if (panel == PanelHandle(PanelId::cf)) {
        control = PANEL_CF_LASTCURVE;
        FmtInto(longLabel, "%s[a]< , %f[p3] Vdc", shownVoltage);
    } else if (panel == PanelHandle(PanelId::qe)) {
        control = PANEL_QE_LASTCURVE;
        FmtInto(longLabel, "%s[a]< , %f[p3] V", shownVoltage);
    }
    if (control != 0) {
        SetCtrlAttribute(panel, control, CtrlAttr::TextColor, kl);
        SetCtrlVal(panel, control, longLabel);
    }
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_ILLUMINATION, shortLabel);
    if (panel != 0 && (panel == PanelHandle(PanelId::cv) || panel == PanelHandle(PanelId::cf)))
        SetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_ILLUMINATION, shortLabel);
}

void ProgressText(const std::string& text)
{
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_PROGRESS, text);
    SetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_PROGRESS, text);
    ConsoleLine(text, false);
    ProcessDrawEvents();
}

void StageText(const std::string& text)
{
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_PROGRESS, text);
    SetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_PROGRESS, text);
    ConsoleLine(text, true);
    ProcessDrawEvents();
}
