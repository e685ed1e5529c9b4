// The buttons of the result panels: moving from one panel to another, showing a result table in the
// standard input/output window or saving it to a file, printing a panel and opening the legend of its
// graphs. The callbacks own no data: they hand each request to the writer, drawing or legend code that
// owns it.
#pragma once

#include "panel_ids.h"

struct CalculationVariables;
struct RecordResults;

// Panel switching: each displays its target panel and hides the panel of the button (show_action_panel
// first enables the action panel's AFTERCALCULATE control). The generation-recombination panel's own switch is
// show_gen_panel (results/genrec.h). Act on commit only; return 0.
// 1 once the user has switched panels while a calculation runs (set by the panel switches while user
// input is busy): the calculation then leaves the panels as the user put them, so that the panel he went
// to (the action panel with its Stop, say) is not taken from under him at the next step. The run resets
// it at its start and end.
extern int userSwitchedPanelsDuringRun;

int show_action_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_eb_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_ac_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_cf_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_cv_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_iv_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_qe_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Save or show: the panel of the button decides the writer, the button whether the table is shown in the
// window (mode 0) or written to a file the user chooses (mode 1). Acts on commit only; returns 0.
int bewaar(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// On commit prints the panel on a white background (its own colour restored afterwards, whatever the
// outcome); on a right click opens the legend popup of the panel's graphs. Returns 0.
int plotten(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Writers of result files kept by other parts of the program (the small-signal profiles, the recorder,
// the admittance analysis, the script and the curve fitter). Each registers its writer here; bewaar hands
// it its panel's requests with handle -1. A writer that is not registered is reported through the error
// reporter as not available: the request is never passed over in silence.
struct ResultPanelWriters {
    void (*ac)(int mode, int handle, CalculationVariables* cv, RecordResults* record) = nullptr;
    // One recorder result file of the given kind, from the recorded results of the latest recording.
    void (*record)(int mode, int handle, int kind) = nullptr;
    void (*admittance)(int mode, int handle) = nullptr;
    void (*script)(int mode, int handle) = nullptr;
    void (*curveFitting)(int mode, int handle) = nullptr;
};
extern ResultPanelWriters resultPanelWriters;

// The legend popup belongs to the legend code, which registers here. fill fills the popup's list with the
// curves of the panel's graphs and returns a negative value for a panel without a legend; refresh applies
// the popup's check marks to the visibility of the panel's curves. Unset: no panel has a legend.
struct LegendHooks {
    int (*fill)(int panel) = nullptr;
    void (*refresh)(int panel) = nullptr;
};
extern LegendHooks legendHooks;

// The recorder-results check boxes in the order they are read, with the recorder kind each one passes.
struct RecordCheckBox {
    int control;
    int kind;
    const char* extension;
};
inline constexpr RecordCheckBox RECORD_CHECK_BOXES[8] = {
    {PANEL_RECRESULT_SAVEIV, 0, ".iv"},   {PANEL_RECRESULT_SAVEGNR, 5, ".gnr"}, {PANEL_RECRESULT_SAVEEB, 1, ".eb"},
    {PANEL_RECRESULT_SAVERCD, 7, ".rcd"}, {PANEL_RECRESULT_SAVEIFR, 6, ".ifr"}, {PANEL_RECRESULT_SAVEGEN, 2, ".gen"},
    {PANEL_RECRESULT_SAVEOCC, 3, ".occ"}, {PANEL_RECRESULT_SAVEAC, 4, ".ac"},
};
