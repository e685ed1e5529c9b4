// The legend of a result panel: a popup that lists the curves of the panel's first graph (on the
// energy-band panel its three profile graphs), each with its colour and the first line of its
// description, checked while the curve is shown. Selecting an item shows the whole description;
// the check marks show and hide the curves at once, together with the curves drawn from the same
// data on the panel's other graphs (C-V, C-f and ac panels).
#pragma once

// The first graph of a result panel, or -1 for a panel without a legend.
int SelectFirstGraphctrlFromGraphpanel(int panel);
// Fills the legend list for `panel`; -1 (nothing done) for a panel without a legend, else 0.
int FillLegendList(int panel);
// Appends one item per plot of `graph` to the legend list.
void AddListItemsToLegendList(int panel, int graph);
// Shows or hides every listed curve (and its siblings) as its check mark says. Returns 0.
int RefreshGraphsFromLegend(int panel);
// Shows or hides the curves drawn from the same data as `plot` on the other graphs of `panel`.
void SetGraphVisibilityOfSiblings(int panel, int graph, int plot, int visible);

// Callbacks of the legend list (a check mark toggled, or the selection moved) and of its three
// buttons (check all, uncheck all, invert). Return 0.
int LegendListClicking(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AutomatedLegendChecking(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Names a drawn curve in the colour key of its graph (a plot handle of 0 or less: nothing), and shows the key.
void NameInColourKey(int panel, int graph, int plot, const char* name);

// Hands the legend to the result panels' legend action.
void InstallLegend();
