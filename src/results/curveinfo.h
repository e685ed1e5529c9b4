// Curve information: while it is switched on, a click on a result graph shows the panel "Graph, curve
// and point info" with what the graph shows, what the clicked curve is and where it comes from, and the
// clicked point with the axis names. The legend panel names its curves with the same identification.
#pragma once

#include <string>

// 1 while curve information is on (all curve-info switches of the result panels then read 1).
extern int CurveInformation;

// Callback of the curve-info switch of every result panel: on commit it takes the switch's value for
// all of them (red text when on, black when off) and hides the info panel when off. Returns 0.
int SetCurveInfo(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Callback of every result graph: on commit, while curve information is on and cursor 1 stands on a
// point of a curve, fills and shows the info panel. Returns 0.
int UpdateMarker(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Panel callback of the info panel: closing it switches curve information off everywhere. Returns 0.
int CurveInfoPanelCallBack(int panel, int event, void* callbackData, int eventData1, int eventData2);

// Describes the graph (its title, with the display switches that apply), hands back the graph's own
// axis names and places the info panel beside the graph.
void IdentifyGraph(int panel, int graph, std::string& title, std::string& xname, std::string& yname);
// Describes the curve with plot handle `plot` (replacing `curveText`) and appends point `p` with its
// coordinates and the axis names to `pointText`.
void IdentifyCurve(int panel, int graph, int plot, std::string& curveText, const std::string& xname,
                   const std::string& yname, std::string& pointText, int p);

// Installs the graph callbacks (UpdateMarker) on every result graph and the axis callbacks that the
// panel file binds to controls of other owners. Called once the panels are loaded.
void InstallResultDisplayCallbacks();
