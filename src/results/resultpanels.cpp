/*
 * Connects the buttons of the result panels to the code that does the work. A callback receives
 * the panel handle, control and event; bewaar compares the handle with the known panels to find
 * the writer and derives the mode from the control. Some writers are called directly, others
 * through the function pointers in resultPanelWriters, where a null pointer leads to a message
 * instead of a call. The legend popup works in the same way through legendHooks, but stays silent
 * when nothing is registered.
 */
#include "results/resultpanels.h"

#include "results/acprofiles.h"

#include <string>

#include "results/panelhandles.h"
#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/ebfile.h"
#include "results/sweepfiles.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"

// The small-signal profiles are written here; the other writers register themselves.
ResultPanelWriters resultPanelWriters = [] {
    ResultPanelWriters w;
    // A lambda without captures converts to the plain function pointer the struct holds. The
    // pointers not set here stay null until their owners register.
    w.ac = [](int mode, int handle, CalculationVariables* cv, RecordResults* record) {
        ac_naar_file(mode, handle, cv, record);
    };
    return w;
}();
LegendHooks legendHooks;
// Only ever set in this code, never cleared: the calculation that reads it has to reset it.
int userSwitchedPanelsDuringRun = 0;

namespace {

constexpr const char* kSaveTitle = "Function Save or Show";
constexpr const char* kPrintTitle = "Function Print Panel";
constexpr int kWhite = 0xFFFFFF;

// Called in place of a null writer pointer, so that the user's click still gets an answer.
void NoWriter(const std::string& what) {
    VORNAErrorMessage(kSaveTitle, what + " cannot be saved or shown yet: this version has no writer for them. "
                                         "Nothing was written.");
}

// Display the target, then hide the panel of the button: a button on the target panel itself thus leaves
// that panel hidden.
int SwitchTo(int target, int panel, int event) {
    if (event != EVENT_COMMIT) return 0;
    // Recorded before the panels change. Switching while no input is busy leaves the flag as it
    // was.
    if (UserInputBusy()) userSwitchedPanelsDuringRun = 1;
    DisplayPanel(target);
    HidePanel(panel);
    return 0;
}

// The mode chosen by a button: the save control writes a file, every other button shows the table.
int ModeOf(int control, int saveControl) { return control == saveControl ? 1 : 0; }

// Calls the recorder's writer once for each ticked box, in table order. The kind comes from the
// table and not from the position: the second box passes kind 5, not 1.
void SaveRecordedResults(int mode) {
    for (const RecordCheckBox& box : RECORD_CHECK_BOXES) {
        int on = 0;
        // A box that cannot be read counts as not ticked, and the loop goes on with the next one.
        if (GetCtrlVal(PanelHandle(PanelId::recresult), box.control, &on) < 0 || on == 0) continue;
        if (resultPanelWriters.record) {
            resultPanelWriters.record(mode, -1, box.kind);
        } else {
            NoWriter(Fmt("The recorded results of kind %i (\"%s\")", box.kind, box.extension));
        }
    }
}

}  // namespace

int show_action_panel(int panel, int, int event, void*, int, int) {
    // Tested here as well as in SwitchTo, because the control below would otherwise be enabled by
    // events that are not a commit.
    if (event != EVENT_COMMIT) return 0;
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_AFTERCALCULATE, CtrlAttr::Dimmed, 0);
    return SwitchTo(PanelHandle(PanelId::actie), panel, event);
}

// These six differ only in their target. SwitchTo filters the event, so they need no test of their
// own.
int show_eb_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::eb), panel, event); }
int show_ac_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::ac), panel, event); }
int show_cf_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::cf), panel, event); }
int show_cv_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::cv), panel, event); }
int show_iv_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::iv), panel, event); }
int show_qe_panel(int panel, int, int event, void*, int, int) { return SwitchTo(PanelHandle(PanelId::qe), panel, event); }

// Handle -1 goes to every writer because no file is open yet: mode 1 lets the user choose one and
// mode 0 needs none. On the first four panels a control that is neither the show nor the save
// button does nothing.
int bewaar(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The writers check their own results and report what is missing; each call stands on its own, so a
    // cancelled file dialog ends only that writer.
    if (panel == PanelHandle(PanelId::iv)) {
        if (control == PANEL_IV_SHOWTABLE) iv_naar_file(0, -1);
        else if (control == PANEL_IV_SAVETABLE) iv_naar_file(1, -1);
    } else if (panel == PanelHandle(PanelId::cv)) {
        if (control == PANEL_CV_SHOWTABLE) cv_naar_file(0, -1);
        else if (control == PANEL_CV_SAVETABLE) cv_naar_file(1, -1);
    } else if (panel == PanelHandle(PanelId::cf)) {
        if (control == PANEL_CF_SHOWTABLE) cf_naar_file(0, -1);
        else if (control == PANEL_CF_SAVETABLE) cf_naar_file(1, -1);
    } else if (panel == PanelHandle(PanelId::qe)) {
        if (control == PANEL_QE_SHOWTABLE) qe_naar_file(0, -1);
        else if (control == PANEL_QE_SAVETABLE) qe_naar_file(1, -1);
    } else if (panel == PanelHandle(PanelId::actie)) {
        // The action panel has no table of its own, so its button saves the four result sets one
        // after another, each with its own call in mode 1.
        iv_naar_file(1, -1);
        cv_naar_file(1, -1);
        cf_naar_file(1, -1);
        qe_naar_file(1, -1);
    } else if (panel == PanelHandle(PanelId::eb)) {
        // Any control other than the save button shows the table here. The state written is the
        // global current one, and the null pointer means there is no record to fill.
        eb_naar_file(ModeOf(control, PANEL_EB_SAVETABLE), -1, &currentCalcVars, nullptr);
    } else if (panel == PanelHandle(PanelId::ac)) {
        // ModeOf takes every control but the save button for a request to show, so other controls
        // of this panel must be turned away first.
        if (control != PANEL_AC_SHOWTABLE && control != PANEL_AC_SAVETABLE) return 0;
        const int mode = ModeOf(control, PANEL_AC_SAVETABLE);
        if (resultPanelWriters.ac) resultPanelWriters.ac(mode, -1, &currentCalcVars, nullptr);
        else NoWriter("The ac small-signal profiles");
    } else if (panel == PanelHandle(PanelId::recresult)) {
        SaveRecordedResults(ModeOf(control, PANEL_RECRESULT_SAVETABLE));
    } else if (panel == PanelHandle(PanelId::AS)) {
        const int mode = ModeOf(control, PANEL_AS_SAVETABLE);
        if (resultPanelWriters.admittance) resultPanelWriters.admittance(mode, -1);
        else NoWriter("The admittance-spectroscopy results");
    } else if (panel == PanelHandle(PanelId::scriptplot)) {
        const int mode = ModeOf(control, PANEL_SCRIPTPLOT_SAVETABLE);
        if (resultPanelWriters.script) resultPanelWriters.script(mode, -1);
        else NoWriter("The script results");
    } else if (panel == PanelHandle(PanelId::curvefitplot)) {
        const int mode = ModeOf(control, PANEL_CURVEFITPLOT_SAVETABLE);
        if (resultPanelWriters.curveFitting) resultPanelWriters.curveFitting(mode, -1);
        else NoWriter("The curve-fitting results");
    }
    return 0;
}

int plotten(int panel, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        int background = kWhite;
        // The colour is put back only if it could be read; otherwise the panel would be given the
        // default white as if it were its own.
        const bool haveColour = GetPanelAttribute(panel, PanelAttr::BackColor, &background) >= 0;
        SetPanelAttribute(panel, PanelAttr::BackColor, kWhite);
        // The front end prints the whole panel scaled to the page, with its print dialog.
        const int result = PrintPanel(panel);
        // Restored before the result is examined, so the message boxes below appear with the panel
        // already in its own colour.
        if (haveColour) SetPanelAttribute(panel, PanelAttr::BackColor, background);
        if (result == UIE_NoFrontEnd) {
            VORNAErrorMessage(kPrintTitle, "Printing needs the desktop front end, which is not running: "
                                           "the panel was not printed.");
        } else if (result < 0 && result != UIE_Failure) {   // UIE_Failure: the print dialog was cancelled
            VORNAErrorMessage(kPrintTitle, Fmt("The panel could not be printed (error %i).", result));
        }
        return 0;
    }
    if (event != EVENT_RIGHT_CLICK) return 0;
    // The list is filled before the popup is shown, and a negative answer means the popup never
    // opens.
    if (!legendHooks.fill || legendHooks.fill(panel) < 0) return 0;
    InstallPopup(PanelHandle(PanelId::legend));
    // Holds the callback here until the close button is committed; other events are read and
    // dropped.
    for (;;) {
        int eventPanel = 0, eventControl = 0;
        const int e = GetUserEvent(1, &eventPanel, &eventControl);
        if (e < 0) break;   // nothing can answer the popup any more
        if (e == EVENT_COMMIT && eventControl == PANEL_LEGEND_CLOSE) break;
    }
    RemovePopup(PanelHandle(PanelId::legend));
    // Reached by both ways out of the loop, so the check marks are applied even when waiting for
    // events failed.
    if (legendHooks.refresh) legendHooks.refresh(panel);
    return 0;
}
